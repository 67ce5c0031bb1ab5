/*
 * Controls the category browser. LoadData starts requests that are answered later and in no fixed
 * order; OnListText and FetchCategory store each answer in _roots, or in ModelRootModel for list
 * -1, and set the list view's totalCount. Cells are filled later, when a tab or panel button calls
 * RefillCells, and a list that has not arrived reads as empty through RootModelOf. Everything that
 * moves the globe marker shares the tween in t, which must be completed before the marker is given
 * a new place. A repeating SoundCheck follows the narration's state, so code that starts or stops
 * it need not touch the music.
 */
#include "app/browser/UIContro.h"

#include <algorithm>

#include "app/assets/AssetMgr.h"
#include "app/assets/ResourceManager.h"
#include "app/browser/ClickShowOrHide.h"
#include "app/browser/CountryView.h"
#include "app/browser/ExplainPanel.h"
#include "app/browser/PinyinInitials.h"
#include "app/browser/SpriteListID.h"
#include "app/globe/CamOp.h"
#include "app/globe/CamRotateControl.h"
#include "app/globe/EarthExtention.h"
#include "app/main/ViewSettings.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSourceComponent.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/net/WebRequest.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraPathRig.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollRect.h"

using engine::Log;

UIContro* UIContro::Instance = nullptr;

namespace {

engine::AudioSourceComponent* SourceNamed(const char* name) {
    engine::SceneObject* o = engine::SceneObject::Find(name);
    return o ? o->GetComponent<engine::AudioSourceComponent>() : nullptr;
}

// Gives null for a null root, a missing path or an object without a button. Bind ignores null, so
// a layout that lacks one of the buttons just leaves that action unbound.
engine::Button* ButtonAt(engine::SceneObject* root, const char* path) {
    engine::SceneObject* o = root ? root->FindChild(path) : nullptr;
    return o ? o->GetComponent<engine::Button>() : nullptr;
}

void Bind(engine::Button* b, std::function<void()> fn) {
    if (b) b->onClick.AddListener(std::move(fn));
}

}  // namespace

void UIContro::Awake() {
    Instance = this;
    // A drag or pinch of the orbit camera is not a tap on a place.
    CamRotateControl::markBrowserMove = [] {
        // The hook is static and captures nothing; it looks Instance up on each call, so it
        // reaches the current controller.
        if (Instance) Instance->isMove = true;
    };
    // The narration's play and pause.
    Bind(ButtonAt(ModelPanel.get(), "Play_StopBtn"), [this] {
        // Until PlayAudio has delivered a first clip there is nothing to pause or resume.
        if (!narration || !narration->source().clip) return;
        if (narration->source().IsPlaying())
            narration->source().Pause();
        else
            narration->source().UnPause();
    });
}

void UIContro::OnDestroy() {
    // Only the controller that is still Instance clears the hook. If a newer one has taken over in
    // its Awake, the hook already belongs to that one.
    if (Instance == this) {
        Instance = nullptr;
        CamRotateControl::markBrowserMove = nullptr;
    }
    // The bounce loops without end, so it has to be stopped here.
    t.Kill();
}

void UIContro::Start() {
    // Tabs, in tab-index order; the countries' tab belongs to the country list.
    using Handler = void (UIContro::*)();
    // The position in this table is the child index in the tab row and must agree with the tab
    // numbers in kLists. For example, index 2 is OnMonumentBtn, which opens list 6, and kLists
    // gives list 6 tab 2. The null at index 1 stands for the countries' tab.
    static constexpr Handler kTabs[] = {&UIContro::OnJingXuanBtn, nullptr,
                                        &UIContro::OnMonumentBtn, &UIContro::OnNaturalBtn,
                                        &UIContro::OnAnimalBtn,   &UIContro::OnMemorialBtn,
                                        &UIContro::OnVacationBtn, &UIContro::OnParkBtn,
                                        &UIContro::OnMuseumBtn,   &UIContro::OnRedBtn,
                                        &UIContro::OnFilmBtn,     &UIContro::OnReligioustBtn};
    // Stops at the shorter of the table and the row, so a row with fewer tabs is accepted and
    // extra children stay unbound.
    for (int i = 0; tabs && i < int(std::size(kTabs)) && i < tabs->gameObject()->childCount(); ++i) {
        auto* b = tabs->gameObject()->GetChild(i)->GetComponent<engine::Button>();
        if (!kTabs[i]) {
            Bind(b, [] {
                if (CountryView* cv = CountryView::Instance()) cv->OnCountryBtn();
            });
            continue;
        }
        // The handler is copied into the lambda because i has moved on by the time of a click.
        Bind(b, [this, h = kTabs[i]] { (this->*h)(); });
    }
    Bind(ButtonAt(EarthPanel.get(), "Model3DBtn"), [this] { OnModel3DPanelBtn(); });
    // The argument tells ExpandBtnClick which panel to bring back: 0 for the explain panel, 1 for
    // the model list.
    Bind(ButtonAt(ExplainPanel.get(), "HideBtn"), [this] { RecoverBtnClick(0); });
    Bind(ButtonAt(Model3DPanel.get(), "HideBtn"), [this] { RecoverBtnClick(1); });
    // ModelBackBtn swaps the panels and shows the globe but leaves the camera controls alone, so
    // CamToEarth has to be called as well. OnExplainPanelBtn comes last and leaves the explain
    // panel open, not the model list.
    Bind(ButtonAt(ModelPanel.get(), "BackBtn"), [this] {
        ModelBackBtn();
        CamToEarth();
        OnExplainPanelBtn();
    });
    Bind(ExpandBtn ? ExpandBtn->GetComponent<engine::Button>() : nullptr, [this] { ExpandBtnClick(); });
    InvokeRepeating([this] { SoundCheck(); }, 0.2f, 0.2f, "SoundCheck");
}

void UIContro::PlayClick() {
    if (auto* click = SourceNamed("ClickSound")) click->source().Play();
}

// The empty record is static so that the returned reference stays valid. Callers can therefore
// take the size of a list that has not arrived and get 0.
const RootModel& UIContro::RootModelOf(int listId) const {
    static const RootModel kEmpty;
    auto it = _roots.find(listId);
    return it == _roots.end() ? kEmpty : it->second;
}

// Null for an id that is not in kLists, such as -1 for the model list, whose view is
// ModelListView, and null while lists is unset.
engine::RecyclingList* UIContro::ListViewOf(int listId) const {
    for (const BrowserList& l : kLists)
        if (l.id == listId && lists)
            if (engine::SceneObject* o = lists->gameObject()->FindChild(l.scroll))
                return o->GetComponent<engine::RecyclingList>();
    return nullptr;
}

void UIContro::LoadData() {
    AssetMgr* loader = AssetMgr::Instance();
    auto request = [this, loader](int listId, const std::string& file) {
        // The answer may come after this controller is gone, so the callbacks hold a Ref and test
        // it instead of using this.
        engine::Ref<UIContro> self = this;
        loader->GetText(
            file,
            [self, listId](std::string text) {
                if (self) self->OnListText(listId, text);
            },
            [self, listId, file](std::string error) {
                // A failed list counts as answered too, so code that waits on the set is not held
                // up by an error.
                if (self) self->answered.insert(listId);
                Log::Error(file + ": " + Log::Outside(error));
            });
    };
    const std::string& base = ViewSettings::Current().categoryBase;
    // An empty base address selects the local files; otherwise each category runs its own
    // FetchCategory routine.
    if (base.empty())
        request(0, CategoryFile(0));
    else
        StartRoutine(FetchCategory(base, 0));
    request(-1, kModelFile);
    // With list 0 above, this covers the ids in kLists except 1, which CountryView builds.
    for (int id = 3; id <= 12; ++id) {
        if (base.empty())
            request(id, CategoryFile(id));
        else
            StartRoutine(FetchCategory(base, id));
    }
}

// Gathers a category's pages into one record and publishes it only after the last page. The base
// is taken by value because the routine runs on after the call that started it has returned.
engine::Routine UIContro::FetchCategory(std::string base, int listId) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    // Trailing slashes were stripped above, so a base with or without one gives the same address.
    const std::string url = base + "/learning/earth/getExploreContentByCategoey";
    const std::string what = "category " + std::to_string(listId);
    // Pages collect here and not in _roots, so a failure on page 3 drops pages 1 and 2 and leaves
    // the stored list as it was. The loop ends after 50 pages even if the service keeps reporting
    // more; at 100 items a page that is 5000 items.
    RootModel all;
    // A page at a time, as the service hands them out, until it says there is no more.
    for (int page = 1; page <= 50; ++page) {
        engine::WebForm form;
        form.AddField("categoryId", listId).AddField("page", page).AddField("pageSize", 100);
        auto req = engine::WebRequest::Post(url, form);
        req->Send();
        co_await req;
        if (req->result() != engine::WebResult::Success) {
            answered.insert(listId);
            Log::Error(what + ": " + Log::Outside(req->error()));
            co_return;
        }
        std::string error;
        std::optional<RootModel> root = DecodeRootModel(req->text(), &error);
        if (!root || !root->success) {
            answered.insert(listId);
            // Without a decoded root the reason is the decoder's error; with one, the service
            // refused the request and its own message is logged.
            Log::Error(what + ": " + (root ? Log::Outside(root->message) : error));
            co_return;
        }
        auto& items = root->content.EarthExplainList;
        // Only the items are moved out of the page; hasMore is still read from it below.
        all.content.EarthExplainList.insert(all.content.EarthExplainList.end(), std::make_move_iterator(items.begin()),
                                            std::make_move_iterator(items.end()));
        all.success = true;
        if (!root->content.hasMore) break;
    }
    // Counted before the record is moved into _roots, because all must not be relied on
    // afterwards.
    int count = int(all.content.EarthExplainList.size());
    answered.insert(listId);
    _roots[listId] = std::move(all);
    if (engine::RecyclingList* view = ListViewOf(listId)) view->totalCount = count;
    // Bound only once the featured list is stored, so the first click finds its records in place.
    if (listId == 0) Bind(ButtonAt(EarthPanel.get(), "ExplainBtn"), [this] { FirstLoadJingXuan(); });
}

// Takes the text of a local file. Lists with an id of 0 or more go to _roots; -1 is the model
// list, which is sorted and kept in ModelRootModel. Text that does not decode is logged and leaves
// the earlier data alone, but the list still counts as answered.
void UIContro::OnListText(int listId, const std::string& text) {
    answered.insert(listId);
    std::string error;
    std::optional<RootModel> root = DecodeRootModel(text, &error);
    const std::string file = listId < 0 ? std::string(kModelFile) : CategoryFile(listId);
    if (!root) {
        Log::Error(file + ": " + error);
        return;
    }
    if (listId < 0) {
        // Ordered by sound, as a child looks a name up: the initials of its pinyin.
        auto& items = root->content.EarthExplainList;
        std::vector<std::pair<std::string, EarthExplainList>> keyed;
        // The name is still whole when Get reads it: std::move by itself moves nothing, and the
        // pair is built only after both arguments are evaluated. Keeping the key beside the item
        // also means the initials are worked out once per item, not in every comparison.
        for (auto& item : items) keyed.emplace_back(PinyinInitials::Get(item.name), std::move(item));
        // Stable, so items with the same initials keep their order from the file.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        items.clear();
        for (auto& k : keyed) items.push_back(std::move(k.second));
        ModelRootModel = std::move(*root);
        if (ModelListView) ModelListView->totalCount = int(ModelRootModel.content.EarthExplainList.size());
        return;
    }
    int count = int(root->content.EarthExplainList.size());
    _roots[listId] = std::move(*root);
    if (engine::RecyclingList* view = ListViewOf(listId)) view->totalCount = count;
    if (listId == 0) Bind(ButtonAt(EarthPanel.get(), "ExplainBtn"), [this] { FirstLoadJingXuan(); });
}

void UIContro::ShowCount(int count) {
    if (ExplainPanel::Instance) ExplainPanel::Instance->SetCountText(count);
}

// An id that is not in kLists hides all the category lists.
void UIContro::ShowOnly(int listId) {
    if (!lists) return;
    for (const BrowserList& l : kLists)
        if (engine::SceneObject* o = lists->gameObject()->FindChild(l.scroll)) o->SetActive(l.id == listId);
}

// The shared path of the category tabs. The id is turned into a tab through kLists, for example 12
// into tab 3. The count is read from _roots again before the refill, so a list that has not
// arrived is refilled with 0 cells and shown as 0.
void UIContro::OnCategoryBtn(int listId) {
    for (const BrowserList& l : kLists)
        if (l.id == listId) SelectTitle(l.tab);
    PlayClick();
    ShowOnly(listId);
    if (engine::RecyclingList* view = ListViewOf(listId)) {
        view->totalCount = int(RootModelOf(listId).content.EarthExplainList.size());
        view->RefillCells(0);
    }
    ShowCount(int(RootModelOf(listId).content.EarthExplainList.size()));
}

void UIContro::OnJingXuanBtn() {
    OnCategoryBtn(0);
    isJingXunLoaded = true;
}

// Fills the featured list on the first press of the explain button, without the click sound of
// OnCategoryBtn. Later presses return at once, so the tab chosen since then stays selected.
void UIContro::FirstLoadJingXuan() {
    if (!isFirst) return;
    isFirst = false;
    ShowOnly(0);
    SelectTitle(0);
    if (engine::RecyclingList* view = ListViewOf(0)) view->RefillCells(0);
    ShowCount(int(RootModelOf(0).content.EarthExplainList.size()));
}

// Colours the chosen tab and turns the others white; an index outside the row leaves none chosen.
void UIContro::SelectTitle(int index) {
    if (!tabs) return;
    engine::SceneObject* row = tabs->gameObject();
    for (int i = 0; i < row->childCount(); ++i)
        if (auto* g = row->GetChild(i)->GetComponent<engine::Graphic>())
            g->color = i == index ? selectedColor : engine::Color::white();
}

void UIContro::SetClickToDefault() {
    // Completing the bounce puts the marker back on its place.
    t.Kill(true);
    if (ClickShowOrHide::Instance) ClickShowOrHide::Instance->SwitchNull();
    // Hidden, not destroyed: PlaceHighlight uses the same object again for the next place.
    if (sprite) sprite->SetActive(false);
}

void UIContro::OnExplainPanelBtn() {
    SetClickToDefault();
    PlayClick();
    if (ExplainPanel) ExplainPanel->SetActive(true);
    if (Model3DPanel) Model3DPanel->SetActive(false);
    // Stops the narration and brings the globe back, so this handler also works when the model
    // view is open.
    ModelBackBtn();
}

void UIContro::OnModel3DPanelBtn() {
    SetClickToDefault();
    PlayClick();
    if (Model3DPanel) Model3DPanel->SetActive(true);
    if (ModelListView) {
        ModelListView->totalCount = int(ModelRootModel.content.EarthExplainList.size());
        ModelListView->RefillCells(0);
    }
    if (ExplainPanel) ExplainPanel->SetActive(false);
}

// Closes the browser altogether. Unlike RecoverBtnClick it hides the expand button as well, stops
// the narration and leaves RecoverIndex unchanged.
void UIContro::HidePage() {
    if (ExpandBtn) ExpandBtn->SetActive(false);
    PlayClick();
    if (ExplainPanel) ExplainPanel->SetActive(false);
    if (Model3DPanel) Model3DPanel->SetActive(false);
    if (narration) narration->source().Stop();
}

// Folds the panels away and remembers in RecoverIndex which one ExpandBtnClick is to reopen.
void UIContro::RecoverBtnClick(int index) {
    if (ExpandBtn) ExpandBtn->SetActive(true);
    RecoverIndex = index;
    PlayClick();
    if (ExplainPanel) ExplainPanel->SetActive(false);
    if (Model3DPanel) Model3DPanel->SetActive(false);
}

void UIContro::ExpandBtnClick() {
    PlayClick();
    switch (RecoverIndex) {
        case 2:
            // The narration sidebar folded away last; without one the model list comes back.
            if (engine::SceneObject* c = engine::SceneObject::Find("Canvas"))
                if (engine::SceneObject* side = c->FindChildOptional("SidebarPanel_3D")) {
                    side->SetActive(true);
                    // Leaves the switch, so the sidebar opens without the model list and the
                    // expand button is still hidden below.
                    break;
                }
            [[fallthrough]];
        case 1:
            if (Model3DPanel) Model3DPanel->SetActive(true);
            break;
        case 0:
            if (ExplainPanel) ExplainPanel->SetActive(true);
            break;
        default:
            // An unknown index opens nothing, so the expand button has to stay visible.
            return;
    }
    if (ExpandBtn) ExpandBtn->SetActive(false);
}

void UIContro::ModelBackBtn() {
    PlayClick();
    HideModel();
    if (engine::Camera* cam = engine::Camera::main()) cam->clearFlags = engine::CameraClearFlags::Depth;
    if (Earth) Earth->SetActive(true);
    if (EarthPanel) EarthPanel->SetActive(true);
    if (ModelPanel) ModelPanel->SetActive(false);
    if (narration) narration->source().Stop();
}

void UIContro::HideModel() {
    PlayClick();
    // The models are only switched off and remain children of "Model".
    if (engine::SceneObject* model = engine::SceneObject::Find("Model"))
        for (const auto& child : model->children()) child->SetActive(false);
}

namespace {
engine::CameraDirector* Director() {
    engine::Camera* cam = engine::Camera::main();
    return cam ? cam->gameObject()->GetComponent<engine::CameraDirector>() : nullptr;
}
}  // namespace

// Hands the camera from the director to the orbit control. The director is switched off first, and
// CamToEarth works in the opposite order, so the two are not enabled together during the change.
void UIContro::CamToModel() {
    if (auto* d = Director()) d->SetEnabled(false);
    if (CamRotateControl* rc = CamRotateControl::Instance) {
        rc->SetEnabled(true);
        rc->isClamp = true;
        // These values replace those used for the globe; ModelBackRecoverCam later takes distance
        // and both velocities back from the control's last* fields.
        rc->distance = 35;
        rc->distanceMin = 20;
        rc->velocityX = 180;
        rc->velocityY = 30;
        rc->IsModleContinuousRotate = true;
    }
    if (goRimLight) goRimLight->SetActive(false);
}

void UIContro::CamToEarth() {
    if (CamRotateControl* rc = CamRotateControl::Instance) rc->SetEnabled(false);
    if (auto* d = Director()) d->SetEnabled(true);
    if (goRimLight) goRimLight->SetActive(true);
}

void UIContro::ModelBackRecoverCam() {
    // When the model was opened from full screen, the list panel stays closed on the way back.
    if (!isFullScreenClick && Model3DPanel) Model3DPanel->SetActive(true);
    if (CamRotateControl* rc = CamRotateControl::Instance) {
        rc->isClamp = false;
        rc->distance = rc->lastDistance;
        rc->velocityX = rc->lastVelocityX;
        rc->velocityY = rc->lastVelocityY;
    }
}

void UIContro::PlayAudio(const std::string& url) {
    engine::Ref<UIContro> self = this;
    AssetMgr::Instance()->GetAudioClip(
        url,
        [self](std::shared_ptr<engine::AudioClip> clip) {
            // The clip arrives later, when the controller or its narration source may no longer
            // exist.
            if (!self || !self->narration) return;
            self->narration->source().clip = std::move(clip);
            self->narration->source().Play();
        },
        [url](std::string error) { Log::Error(url + ": " + Log::Outside(error)); });
}

void UIContro::EarthContinuousMove() {
    if (CamOp::Intance) CamOp::Intance->IsModleContinuousRotate = true;
}

bool UIContro::NarrationPlaying() const {
    return narration && narration->HasSource() && narration->source().IsPlaying();
}

// Polls instead of reacting to events, so the button icon and the music follow the narration
// within about 0.2 s whoever started or stopped it.
void UIContro::SoundCheck() {
    bool playing = NarrationPlaying();
    if (ModelPanel)
        if (engine::SceneObject* b = ModelPanel->FindChild("Play_StopBtn"))
            if (auto* img = b->GetComponent<engine::UIImage>())
                if (auto s = engine::SpriteAtlas::Resolve(playing ? soundOn : soundOff)) img->SetSprite(s);
    engine::AudioSourceComponent* bgm = SourceNamed("Bgm");
    if (!bgm) return;
    // The music is started only if it is not already playing; otherwise Play would be called again
    // on every tick.
    if (playing)
        bgm->source().Stop();
    else if (!bgm->source().IsPlaying())
        bgm->source().Play();
}

void UIContro::StartPunch(engine::SceneObject* marker) {
    // The old bounce is completed before the new one reads a position, so the new one starts from
    // the resting place and not from mid-swing. With a null marker this is all the method does.
    t.Kill(true);
    if (!marker) return;
    // The tween repeats until it is killed and may outlast the marker, so both callbacks test this
    // Ref.
    engine::Ref<engine::Transform> tr = &marker->transform();
    t = engine::Tweens::Punch([tr] { return tr ? tr->localPosition : engine::Vector3{}; },
                              [tr](engine::Vector3 v) {
                                  if (tr) tr->localPosition = v;
                              },
                              engine::Vector3{0, 0.2f, 0}, 1.0f, 1, 5.0f)
            .SetLoops(-1);
}

void UIContro::Highlight(const EarthExplainList& item, int listId, bool popUp) {
    SetClickToDefault();
    PlaceHighlight(item, listId, markerTemplate, popUp);
}

void UIContro::PlaceHighlight(const EarthExplainList& item, int listId, const engine::TemplateRef& from, bool popUp) {
    std::optional<float> lng = Degrees(item.lng), lat = Degrees(item.lat);
    // Checked before anything is changed, so a place with unreadable coordinates leaves the marker
    // untouched. The optionals are tested, not their values, so a longitude or latitude of 0 is
    // accepted.
    if (!lng || !lat) {
        Log::Error(item.name + ": lat/lng is not a number");
        return;
    }
    engine::Vector3 p = EarthExtention::Conversion({*lng, *lat});
    // The template matters only for the first highlight; afterwards the same marker is moved and
    // relabelled, and from is ignored.
    if (!sprite) {
        const engine::TemplateRef& markerTemplate = from ? from : this->markerTemplate;
        if (!markerTemplate) {
            Log::Error("UIContro: no marker template for the highlight");
            return;
        }
        // Under the globe's markers, so that it turns with the globe and stays on its place.
        engine::SceneObject* parent = Earth ? Earth->FindChild("Img") : nullptr;
        sprite = engine::Instantiate(*markerTemplate.get(), parent ? parent : Earth.get(), false);
    }
    // Has to come before the new position is written: completing the bounce writes the old resting
    // place, which would otherwise overwrite the new one.
    t.Kill(true);
    sprite->name = item.name;
    sprite->transform().localPosition = EarthExtention::ToExtendPos(p);
    if (auto* tag = sprite->GetComponent<SpriteListID>()) tag->ListID = listId;
    // The cover is looked up by the stem of its file name; without a ResourceManager the previous
    // place's picture is cleared.
    if (auto* r = sprite->GetComponent<engine::SpriteRenderer>())
        r->sprite = ResourceManager::Instance ? ResourceManager::Instance->GetCoverImg(StemOf(item.coverImg)) : nullptr;
    if (auto* box = sprite->GetComponent<engine::BoxCollider>()) {
        // With height 4 and centre 2 the box runs from 0 to 4 above the marker's origin. The scale
        // of 0.1 set below makes it 0.7 wide and 0.4 high in the parent's space.
        box->size = {7, 4, 0.02f};
        box->center = {0, 2, 0};
    }
    sprite->transform().localScale = {0.1f, 0.1f, 0.1f};
    // Turns the marker's up axis to point along p, so that it stands upright on the globe at that
    // place.
    sprite->transform().localRotation = engine::Quaternion::FromToRotation(engine::Vector3::up(), p.normalized());
    sprite->SetActive(true);
    // Started after the position is set, because the bounce takes its resting place from
    // localPosition.
    StartPunch(sprite.get());
    if (CamOp::Intance && !popUp) {
        CamOp::Intance->Move(p, nullptr);
    } else if (CamOp::Intance) {
        // The name is copied because the flight ends after this call has returned, when item may
        // no longer exist.
        std::string name = item.name;
        CamOp::Intance->Move(p, [name, listId] {
            if (ClickShowOrHide::Instance) ClickShowOrHide::Instance->OnSpriteShowBtn(name, listId);
        });
    }
}

GLOBE_COMPONENT(UIContro, FIELD(ExplainPanel), FIELD(Model3DPanel), FIELD(EarthPanel), FIELD(ModelPanel),
                FIELD(ExpandBtn), FIELD(lists), FIELD(tabs), FIELD(ModelListView), FIELD(soundOn), FIELD(soundOff),
                FIELD(narration), FIELD(RecoverIndex), FIELD(markerTemplate));
