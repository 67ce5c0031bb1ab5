// The main UI's frame: set-up, the topic switch, the category menus, the panel modes and the
// slide of the side list panel, the large lists and the back-to-top button.
#include "app/ui/UIMain.h"

#include "app/audio/AudioManager.h"
#include "app/globe/EarthPoints.h"
#include "app/globe/LineManager.h"
#include "app/main/MainManager.h"
#include "app/ui/CanvasOverlay.h"
#include "app/ui/CanvasTip.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/UITweens.h"

using engine::Log;
using engine::SceneObject;

// The UI atlas is named in the scene as an asset key ("@asset:saUI") and shared with every
// "@sprite:saUI/..." reference.
template <>
struct engine::FieldReader<std::shared_ptr<engine::SpriteAtlas>> {
    // A null in the scene clears the atlas and counts as success. An unknown key fails with a
    // message that names it, so a mistyped atlas shows up while the scene is read, not later as
    // missing sprites.
    static bool Read(const Json& v, std::shared_ptr<SpriteAtlas>& out, FieldContext&, std::string& err) {
        if (v.IsNull()) {
            out = nullptr;
            return true;
        }
        std::string key;
        if (!SplitPrefixed(v, "@asset:", key, err)) return false;
        out = SpriteAtlas::Find(key);
        if (!out) err = "no sprite atlas \"" + key + "\"";
        return out != nullptr;
    }
};

namespace {

// Horizontal anchor positions of the side list's `bg`: in view at 0, slid out at 600.
// IsPanelExpand compares with kShown exactly.
constexpr float kShown = 0;
constexpr float kHidden = 600;
constexpr float kMenu2Collapsed = -138;

// Indexed by the topic number that ChangeTopic stores in curIndex1, so the order has to match
// listTopicButtons.
const char* const kTopicNames[] = {"知识百科", "世界美景", "地球环游"};

AudioManager* Audio() {
    return AudioManager::Instance;
}

void ClickSound() {
    if (AudioManager* a = Audio()) a->PlayClickSound();
}

void SetActive(SceneObject* o, bool b) {
    if (o) o->SetActive(b);
}

engine::Button* ButtonAt(SceneObject* root, const char* path) {
    SceneObject* o = root ? root->FindChild(path) : nullptr;
    return o ? o->GetComponent<engine::Button>() : nullptr;
}

// A missing child or button is passed over without a message. When one is renamed in the scene,
// its path here must change too, or the button does nothing.
void OnClick(SceneObject* root, const char* path, std::function<void()> fn) {
    if (engine::Button* b = ButtonAt(root, path)) b->onClick.AddListener(std::move(fn));
}

}  // namespace

UIMain* UIMain::Instance = nullptr;

UIMain::UIMain()
    : lyric(std::make_unique<Lyric>()),
      _3DBgColors{engine::Color{0.8f, 0.9f, 1.0f, 1.0f}, engine::Color{0.62f, 0.95f, 0.95f, 1.0f},
                  engine::Color{1.0f, 0.87f, 0.8f, 1.0f}, engine::Color{0.72f, 0.9f, 0.78f, 1.0f},
                  engine::Color{1.0f, 0.98f, 0.9f, 1.0f}} {}

UIMain::~UIMain() = default;

void UIMain::Awake() {
    Instance = this;
    mm = MainManager::Instance;

    // The two route item styles: a warm gold from top to bottom, and a flat dark grey.
    _geSelect.enabled = true;
    _geSelect.rotation = -90;
    _geSelect.keys = {{0, engine::Color{1.0f, 0.9685535f, 0.740566f, 1}},
                      {1, engine::Color{1.0f, 0.8628414f, 0.240566f, 1}}};
    const engine::Color grey{38 / 255.0f, 38 / 255.0f, 38 / 255.0f, 1};
    _geNormal.enabled = false;
    _geNormal.rotation = -90;
    _geNormal.keys = {{0, grey}, {1, grey}};

    if (btnBackToTop) {
        if (auto* b = btnBackToTop->GetComponent<engine::Button>())
            b->onClick.AddListener([this] { btnBackToTopClick(); });
    }
    for (SceneObject* panel : {panelCommon.get(), panelCountry.get()}) {
        SceneObject* view = panel ? panel->FindChild("Scroll View") : nullptr;
        auto* sr = view ? view->GetComponent<engine::ScrollRect>() : nullptr;
        if (!sr) continue;
        // The listener holds an engine reference to the view and drops the call once the view is
        // gone.
        engine::Ref<SceneObject> viewRef = view;
        sr->onValueChanged.AddListener([this, viewRef](engine::Vector2 p) {
            if (viewRef) OnListScroll(viewRef.get(), p);
        });
    }
    if (panelDetail) {
        if (SceneObject* t = panelDetail->FindChild("Scroll View/Viewport/Content/Text"))
            _detailText = t->GetComponent<engine::Text>();
    }
    BindControls();
    AwakeDetail();
}

void UIMain::BindControls() {
    // Called once, from Awake. Listeners add up, so a second run would call each handler twice per
    // click, and a toggle such as btnShowPanelMenu2Click would undo itself.
    if (btnMenuTopic) btnMenuTopic->onClick.AddListener([this] { btnMenuTopicClick(); });
    if (panelTopic) {
        if (auto* trigger = panelTopic->GetComponent<engine::EventTrigger>()) {
            // The press itself goes on to the category menus under the panel (pointer down,
            // through NextEvent); the click that completes it closes the panel.
            trigger->onPointerClick.AddListener([this](engine::PointerEventData&) { panelTopicClick(); });
            trigger->onPointerDown.AddListener([this](engine::PointerEventData& e) { panelTopicPointerDown(e); });
        }
    }
    OnClick(Menu2Panel(), "btnShowPanelMenu2", [this] { btnShowPanelMenu2Click(); });
    SceneObject* list = panelList.get();
    OnClick(list, "btnShowPanelList", [this] { btnShowPanelListClick(); });
    OnClick(list, "bg/btnHidePanelList", [this] { btnHidePanelListClick(true); });
    OnClick(list, "bg/btnLargeList", [this] { btnLargeListClick(); });
    OnClick(panelDetail.get(), "btnBack", [this] { btnDetailBackClick(); });
    OnClick(panelLine.get(), "btn3D", [this] { btn3DClick(); });
    OnClick(panel3D.get(), "btnBack", [this] { btn3DBackClick(); });
    for (const char* name : {"panelCountry", "panelCommon"}) {
        SceneObject* large = LargeList(name);
        OnClick(large, "bg/btnLargeListOff", [this] { btnLargeListOffClick(); });
        OnClick(large, "bg/btnClose", [this] { LargePanelClose(); });
    }
    OnClick(popDetail.get(), "btnIcon", [this] { btnIconClick(); });
    OnClick(list, "bg/btnShowEarthImg", [this] { btnShowEarthImgClick(); });
    SceneObject* toolbar = gameObject()->FindChild("toolbar");
    OnClick(toolbar, "btnBack", [this] { btnBackClick(); });
    OnClick(toolbar, "btnLocation", [this] { btnLocationClick(); });
    OnClick(toolbar, "btnQuiz", [this] { btnQuizClick(); });
    OnClick(toolbar, "btnSetting", [this] { btnSettingClick(); });
    SceneObject* setting = panelSetting.get();
    OnClick(setting, "bg/btnBgm", [this] { btnBgmClick(); });
    OnClick(setting, "bg/btnSound", [this] { btnSoundClick(); });
    OnClick(setting, "bg/btnClose", [this] { btnSettingCloseClick(); });
    OnClick(setting, "backdrop", [this] { btnSettingCloseClick(); });
    OnClick(setting, "bg/btnCredits", [this] { btnCreditsClick(); });
    OnClick(panelCredits.get(), "bg/btnClose", [this] { btnCreditsCloseClick(); });
    if (panelCommon) {
        SceneObject* field = panelCommon->FindChild("InputField");
        if (auto* input = field ? field->GetComponent<engine::InputField>() : nullptr)
            input->onEndEdit.AddListener([this](const std::string& s) { OnEndEdit(s); });
    }
}

void UIMain::Start() {
    // Read again because Awake may have run before the manager set its Instance.
    mm = MainManager::Instance;
}

void UIMain::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void UIMain::Init() {
    // The category data in `mm` must be loaded by now, since the menus are built from it and stay
    // empty otherwise. Init must also run only once: another run would append a second set of menu
    // entries and listeners.
    InitMenuKn();
    InitMenuSc();
    InitMenuLine();
    for (auto& ref : listTopicButtons) {
        engine::Button* b = ref.get();
        if (!b) continue;
        engine::Ref<engine::Button> self = b;
        b->onClick.AddListener([this, self] {
            if (self) TopicButtonClick(self.get());
        });
    }
    // The first update comes after 0.1 s and the next ones 0.1 s apart; ProgressHasWork goes along
    // as the test of whether there is anything to update.
    InvokeRepeating([this] { UpdateAudioProgress(); }, 0.1f, 0.1f, "UpdateAudioProgress",
                    [this] { return ProgressHasWork(); });
    InitSetting();
    if (AudioManager* a = Audio(); a && a->Bgm) a->PlayBgm(true);
}

// ---- helpers ----

SceneObject* UIMain::Menu2Panel() const {
    // Climbs three levels from the parent of the encyclopedia entries to the panel that slides.
    // ChangeTopic takes the object two levels up as the container of those entries, so the nesting
    // in the scene has to stay as it is. A shorter chain gives null.
    engine::Transform* t = knMenu2Parent.get();
    for (int i = 0; i < 3 && t; ++i) t = t->parent();
    return t ? t->gameObject() : nullptr;
}

SceneObject* UIMain::LargeList(const char* name) const {
    return gameObject()->FindChild(name);
}

SceneObject* UIMain::ListPart(const char* path) const {
    return panelList ? panelList->FindChild(path) : nullptr;
}

std::shared_ptr<engine::Sprite> UIMain::GetUISprite(const std::string& name) const {
    return saUI ? saUI->GetSprite(name) : nullptr;
}

// ---- detail flag ----

void UIMain::isDetailOn(bool value) {
    _isDetailOn = value;
    // Turning the detail on only sets the flag. Turning it off clears up each time, even when the
    // flag was already false, so callers can use it as a reset without asking first.
    if (value) return;
    Log::Info("Set IsDetailOn false");
    SetActive(popDetail.get(), false);
    if (mm) {
        mm->SetEarthTex("");
        mm->StopImgScale();
    }
}

// ---- panels ----

void UIMain::ShowPanel(int32_t f) {
    // `f` picks one panel: 0 countries, 1 common list, 2 detail, 3 the 3D view, 4 routes. -1
    // matches none and so closes all five. For 0, 1 and 3 the side list stays where it is, and the
    // caller starts any slide.
    Log::Info("ShowPanel:" + std::to_string(f));
    SetActive(panelCountry.get(), f == 0);
    SetActive(panelCommon.get(), f == 1);
    SetActive(panelDetail.get(), f == 2);
    SetActive(panel3D.get(), f == 3);
    SetActive(panelLine.get(), f == 4);
    // Route details have no language switch: with f = 2 it shows in topics 0 and 1 but not in
    // topic 2.
    SetActive(ListPart("bg/btnLang"), f == 2 && curIndex1 != 2);
    SetActive(ListPart("bg/btnLargeList"), f == 0 || f == 1);
    if (f == -1) {
        SetActive(ListPart("bg/btnHidePanelList"), false);
        SetActive(ListPart("btnShowPanelList"), false);
        ShowPanelList(
            false, [] {}, 0);
    } else if (f == 2) {
        // The snap waits a frame so that it comes after a slide the caller starts right behind
        // ShowPanel, as btnIconClick does. Run at once, it would be replaced by that slower slide.
        StartRoutine(SlideInNextFrame());
    } else if (f == 4) {
        SetActive(ListPart("btnShowPanelList"), false);
    }
}

engine::Routine UIMain::SlideInNextFrame() {
    co_await engine::NextFrame();
    ShowPanelList(
        true, [] {}, 0);
}

void UIMain::ShowPanelList(bool b, std::function<void()> onComplete, float d) {
    // A slide the same way that replaces a running one (a detail snaps the list in a frame after
    // its opener started sliding it) takes over what the running one was to do at its end, or
    // the opener's buttons would never show.
    std::function<void()> pending;
    if (bgTweener.IsPlaying()) {
        // Only a slide the same way inherits the old completion. When a show interrupts a hide,
        // the hide's completion is dropped; otherwise it would switch off btnHidePanelList on a
        // list that is open.
        if (_bgTweenShows == b) pending = std::move(_bgOnComplete);
        bgTweener.Kill();
    }
    _bgOnComplete = nullptr;
    SceneObject* bg = ListPart("bg");
    auto* rt = bg ? engine::RectTransform::Of(bg) : nullptr;
    // Without the `bg` rectangle nothing slides, and onComplete is not called.
    if (!rt) return;
    // The earth image button appears as the list starts to slide in and goes only when it has slid
    // out completely, so it is there during both movements.
    if (b) ShowBtnShowEarthImg(true);
    if (pending)
        _bgOnComplete = [first = std::move(pending), then = std::move(onComplete)] {
            // The older completion runs first, so where both switch the same button the newer one
            // has the last word.
            first();
            if (then) then();
        };
    else
        _bgOnComplete = std::move(onComplete);
    _bgTweenShows = b;
    bgTweener = engine::DOAnchorPosX(rt, b ? kShown : kHidden, d).OnComplete([this, b] {
        if (!b) ShowBtnShowEarthImg(false);
        // Taken out first: the completion may start the next slide.
        std::function<void()> fn = std::move(_bgOnComplete);
        _bgOnComplete = nullptr;
        if (fn) fn();
    });
}

void UIMain::ShowPanelList(bool show) {
    // This overload switches the whole panel object, without a slide and without touching a
    // running one.
    SetActive(panelList.get(), show);
}

bool UIMain::IsPanelExpand() const {
    SceneObject* bg = ListPart("bg");
    auto* rt = bg ? engine::RectTransform::Of(bg) : nullptr;
    // While the list is still sliding this is false, even on the way in: only the exact end
    // position counts.
    return rt && rt->anchoredPosition().x == kShown;
}

void UIMain::btnShowPanelListClick() {
    ClickSound();
    // The hide button is switched on before the slide, and btnHidePanelListClick takes it away
    // only after its own, so it moves with the list both ways.
    SetActive(ListPart("btnShowPanelList"), false);
    SetActive(ListPart("bg/btnHidePanelList"), true);
    ShowPanelList(
        true, [] {}, duration);
}

void UIMain::btnHidePanelListClick(bool /*showBtnShow*/) {
    ClickSound();
    ShowPanelList(
        false,
        [this] {
            SetActive(ListPart("bg/btnHidePanelList"), false);
            AudioManager* a = Audio();
            // Read when the slide ends, not at the click. The mini player appears only if a detail
            // is still open and its narration has moved off 0 or is playing. ChangeTopic clears
            // the detail flag first, so the hide it starts does not bring the mini player up.
            const bool heard = (slider && slider->value() != 0) || (a && a->IsItemPlaying());
            if (_isDetailOn && heard) SetActive(popDetail.get(), true);
            // In the route topic the category menu is hidden, so the list needs its own button to
            // come back; in the others a category click reopens it.
            if (curIndex1 == 2) SetActive(ListPart("btnShowPanelList"), true);
        },
        duration);
}

void UIMain::btnIconClick() {
    ShowPanel(2);
    btnShowPanelListClick();
}

void UIMain::btnDetailBackClick() {
    ClickSound();
    if (mm) mm->StopEarthHint();
    AudioManager* a = Audio();
    if (a) a->PauseItem();
    // Route music goes on when a route's detail is closed; in the other topics the background
    // music ends with the detail.
    if (a && curIndex1 != 2) a->StopItemBg();
    isDetailOn(false);
    Log::Info(std::string(IsClickFromEarth ? "True" : "False") + "," + std::to_string(curIndex1) + "," +
              std::to_string(curIndex2));
    // A detail opened from the globe, or with no category chosen, has no list to go back to, so
    // everything closes. Otherwise the two indexes decide: topic 0 with category 0 returns to the
    // countries, topic 1 with category 3 to the common list.
    if (IsClickFromEarth || curIndex2 == -1) {
        ShowPanel(-1);
        return;
    }
    if (curIndex1 == 2) {
        ShowPanel(4);
        return;
    }
    if (curIndex1 == 99) {
        ShowPanel(-1);
        return;
    }
    ShowPanel(curIndex1 == 0 && curIndex2 == 0 ? 0 : 1);
    if (isLargeListOn) ShowLargeList(true);
}

void UIMain::btn3DClick() {
    // While a route is animating the click only shows a tip; audio and panels stay as they are.
    if (LineManager::Instance && LineManager::Instance->IsLineAni()) {
        CanvasTip::Show("结束动画后可查看3D");
        return;
    }
    AudioManager* a = Audio();
    // Saved before StopItemBg below, because btn3DBackClick starts this clip again when the route
    // panel returns.
    if (curIndex1 == 2 && a) _audioClipItemBg = a->GetItemBgClicp();
    ClickSound();
    if (a) {
        a->PauseItem();
        a->StopItemBg();
        a->PauseItemName();
    }
    isDetailOn(false);
    ShowPanel(3);
    ShowPanelList(
        false, [this] { SetActive(ListPart("bg/btnHidePanelList"), false); }, duration);
}

void UIMain::btn3DBackClick() {
    // Only the route topic is handled here: its panel and the list return at once, without a
    // visible slide, and the music saved by btn3DClick plays again.
    if (curIndex1 != 2) return;
    ShowPanel(4);
    ShowPanelList(
        true, [this] { SetActive(ListPart("bg/btnHidePanelList"), true); }, 0);
    if (AudioManager* a = Audio()) a->PlayItemBg(_audioClipItemBg);
}

// ---- large lists and back to top ----

void UIMain::ShowLargeList(bool b) {
    // A topic without a large list leaves this null, which SetActive ignores. In topic 0, category
    // 0 gives the country list and any other, such as 3, the common one.
    SceneObject* large = nullptr;
    if (curIndex1 == 1)
        large = LargeList("panelCommon");
    else if (curIndex1 == 0)
        large = LargeList(curIndex2 == 0 ? "panelCountry" : "panelCommon");
    SetActive(large, b);
}

void UIMain::btnLargeListClick() {
    // The flag outlives the panel: both category handlers and btnDetailBackClick read it and open
    // the large list again, until btnLargeListOffClick clears it. LargePanelClose closes the list
    // but leaves the flag as it was.
    isLargeListOn = true;
    ShowLargeList(true);
}

void UIMain::btnLargeListOffClick() {
    isLargeListOn = false;
    ShowLargeList(false);
}

void UIMain::LargePanelClose() {
    ShowPanel(-1);
    ShowLargeList(false);
}

void UIMain::ShowBackToTop(bool b) {
    SetActive(btnBackToTop.get(), b);
}

void UIMain::OnListScroll(SceneObject* scrollView, engine::Vector2 position) {
    auto* sr = scrollView->GetComponent<engine::ScrollRect>();
    if (!sr || !sr->content) return;
    // Rows cleared this frame are still children until the frame ends.
    int n = 0;
    for (int i = 0; i < sr->content->childCount(); ++i)
        if (!sr->content->GetChild(i)->gameObject()->IsDestroyQueued()) ++n;
    if (n < 12) {
        ShowBackToTop(false);
        return;
    }
    // The position runs from 1 at the top to 0 at the bottom. With 48 rows the limit is 36 / 48 =
    // 0.75, so the button shows once a quarter of the way is scrolled. With exactly 12 rows the
    // limit is 0, and only a position below 0 would show it.
    ShowBackToTop(position.y < float(n - 12) / float(n));
}

void UIMain::btnBackToTopClick() {
    for (SceneObject* panel : {panelCommon.get(), panelCountry.get(), panel3D.get()}) {
        SceneObject* view = panel ? panel->FindChild("Scroll View") : nullptr;
        if (auto* sr = view ? view->GetComponent<engine::ScrollRect>() : nullptr) sr->SetNormalizedPosition({1, 1});
    }
    ShowBackToTop(false);
}

// ---- topics ----

void UIMain::ChangeTopic(int32_t index) {
    // First clears what the old topic left on the globe, in the panels and in the audio, then sets
    // up the new one. An index other than 0, 1 or 2 gets only the clearing, and false for both
    // globe pictures at the end.
    if (EarthPoints::Instance) EarthPoints::Instance->HideMyLocaion();
    ShowBackToTop(false);
    _canAniSprite = false;
    SetActive(ListPart("btnShowPanelList"), false);
    if (mm) mm->SetAllEarthSpritesEnabled();
    isDetailOn(false);
    if (AudioManager* a = Audio()) {
        a->PauseItem();
        a->PauseItemName();
        a->StopItemBg();
    }
    // Both indexes must be set before the slides below, whose completions read curIndex1. With -1
    // no category is chosen yet, so btnDetailBackClick closes everything instead of returning to a
    // list.
    curIndex1 = index;
    curIndex2 = -1;

    SceneObject* menu2 = Menu2Panel();
    SceneObject* knContainer = knMenu2Parent && knMenu2Parent->parent() && knMenu2Parent->parent()->parent()
                                   ? knMenu2Parent->parent()->parent()->gameObject()
                                   : nullptr;
    SceneObject* label = btnMenuTopic ? btnMenuTopic->gameObject()->FindChild("Text (LBL)") : nullptr;
    auto setLabel = [label](const char* s) {
        if (auto* t = label ? label->GetComponent<engine::Text>() : nullptr) t->SetText(s);
    };
    if (index == 2) {
        IsClickFromEarth = false;
        SetActive(menu2, false);
        SetActive(knContainer, false);
        SetActive(scMenu2Parent ? scMenu2Parent->gameObject() : nullptr, false);
        setLabel(kTopicNames[2]);
        CanvasTip::Show("已切换至地球环游");
        ShowPanel(4);
        ShowPanelList(
            true,
            [this] {
                SetActive(ListPart("btnShowPanelList"), false);
                SetActive(ListPart("bg/btnHidePanelList"), true);
            },
            0);
        // The first route starts at once; without routes the panel says there are none.
        if (!listLine.empty() && listLine[0]) {
            // Invoking the button runs the same handlers as a tap, so the first route needs no
            // starting code of its own here.
            if (auto* b = listLine[0]->GetComponent<engine::Button>()) b->onClick.Invoke();
        }
    } else if (index == 0 || index == 1) {
        SetActive(menu2, true);
        SetActive(knContainer, index == 0);
        SetActive(scMenu2Parent ? scMenu2Parent->gameObject() : nullptr, index == 1);
        setLabel(kTopicNames[index]);
        if (index == 1)
            ResetMenuSc();
        else
            ResetMenuKn();
        // This also gives the click sound. Its completion would switch the hide button off only
        // after the slide, so the next line does it at once.
        btnHidePanelListClick();
        SetActive(ListPart("bg/btnHidePanelList"), false);
        CanvasTip::Show(index == 1 ? "已切换至世界美景" : "已切换至知识百科");
        // The other topics use the same globe, so everything the routes drew goes: the animations,
        // the lines, the route mesh and the overlay picture.
        StopAnimateSprite();
        StopLine();
        if (LineManager::Instance) LineManager::Instance->HideAllLine();
        if (mm && mm->earthLine) {
            if (auto* r = mm->earthLine->GetComponent<engine::MeshRenderer>()) r->SetEnabled(false);
        }
        if (CanvasOverlay::Instance && CanvasOverlay::Instance->rawImage)
            CanvasOverlay::Instance->rawImage->SetEnabled(false);
    }
    if (mm) mm->ShowEarthImage(curIndex1 == 0, curIndex1 == 1);
}

void UIMain::ResetTopic() {
    ChangeTopic(1);
    // Skips a slot that is empty or beyond the end of the list, so a scene with fewer topic
    // buttons can still be reset.
    auto mark = [this](size_t i, bool shown, float outline) {
        engine::Button* b = i < listTopicButtons.size() ? listTopicButtons[i].get() : nullptr;
        if (!b) return;
        SetActive(b->gameObject()->FindChild("select"), shown);
        if (auto* img = b->GetComponent<engine::RoundedImage>()) img->outlineWidth = outline;
    };
    mark(0, true, 6);
    mark(1, false, 0);
    SetActive(panelTopic.get(), false);
}

void UIMain::TopicButtonClick(engine::Button* clicked) {
    ClickSound();
    // A button's place in the list is its topic number: the third one, j = 2, opens the routes.
    // Empty slots are skipped but keep their number.
    for (size_t j = 0; j < listTopicButtons.size(); ++j) {
        engine::Button* b = listTopicButtons[j].get();
        if (!b) continue;
        const bool mine = b == clicked;
        if (mine) ChangeTopic(int32_t(j));
        SetActive(b->gameObject()->FindChild("select"), mine);
        if (auto* img = b->GetComponent<engine::RoundedImage>()) img->color = mine ? cSelect : cUnSelect;
    }
    SetActive(panelTopic.get(), false);
}

void UIMain::btnMenuTopicClick() {
    ClickSound();
    SetActive(panelTopic.get(), true);
}

void UIMain::panelTopicClick() {
    SetActive(panelTopic.get(), false);
}

void UIMain::panelTopicPointerDown(engine::PointerEventData& e) {
    NextEvent(e);
}

void UIMain::NextEvent(engine::PointerEventData& e) {
    engine::EventSystem* es = engine::EventSystem::current();
    if (!es) return;
    std::vector<engine::RaycastResult> hits;
    // Asks for all objects under the pointer, not just the front one, because the topic panel that
    // received the press can cover the menu entry.
    es->RaycastAll(e, hits);
    auto clickIn = [](const std::vector<engine::Ref<SceneObject>>& menu, const SceneObject* hit) {
        for (auto& m : menu) {
            // Entries are matched by object name, which InitMenuKn and InitMenuSc set to the
            // category name. The encyclopedia menu is tried first; the scenery menu gets its turn
            // only when nothing there matched.
            if (!m || m->name != hit->name) continue;
            Log::Info(m->name);
            if (auto* b = m->GetComponent<engine::Button>()) b->onClick.Invoke();
            return true;
        }
        return false;
    };
    for (auto& hit : hits) {
        if (!hit.gameObject) continue;
        if (!clickIn(listMenuKn, hit.gameObject)) clickIn(listMenuSc, hit.gameObject);
    }
}

// ---- category menus ----

namespace {

void SetMenuSprite(UIMain& ui, SceneObject* m, bool selected) {
    if (auto* img = m ? m->GetComponent<engine::UIImage>() : nullptr)
        img->SetSprite(ui.GetUISprite(selected ? "矩形@2x" : "矩形@2x(1)"));
}

// "pictures/sc_ziranqiguan.png" -> "sc_ziranqiguan".
std::string BaseName(const std::string& path) {
    // The folder is cut off first, so a dot in a folder name is not taken for the extension. Only
    // the last dot counts: "a.b.png" gives "a.b", and a name without a dot comes back whole.
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

void UIMain::InitMenuKn() {
    // Without the data, the template or the parent the menu stays empty, and nothing is logged.
    if (!mm || !mm->knRoot.content || !btnMenu2Template || !knMenu2Parent) return;
    const auto& content = *mm->knRoot.content;
    for (size_t i = 0; i < content.size(); ++i) {
        const std::string name = content[i].categoryName.value_or("");
        SceneObject* go = gameObject()->world()->Instantiate(*btnMenu2Template.root, knMenu2Parent->gameObject());
        // Entries are added in the order of the data, so entry i here is category i there;
        // MenuKnClick finds both with one index.
        listMenuKn.push_back(go);
        // The name is more than a label: NextEvent matches presses by it, and MenuKnClick
        // recognises the country category by it.
        go->name = name;
        // The template must have children named "Image" and "Text (LBL)". The icon follows the
        // category name, so "国家" uses the sprite "国家@2x".
        if (auto* icon = go->FindChild("Image")->GetComponent<engine::UIImage>())
            icon->SetSprite(GetUISprite(name + "@2x"));
        if (auto* t = go->FindChild("Text (LBL)")->GetComponent<engine::Text>()) t->SetText(name);
        SetMenuSprite(*this, go, false);
        if (auto* b = go->GetComponent<engine::Button>())
            b->onClick.AddListener([this, i] { MenuKnClick(int32_t(i)); });
    }
}

void UIMain::InitMenuSc() {
    if (!mm || !mm->scRoot.content || !btnMenu2Template || !scMenu2Parent) return;
    const auto& content = *mm->scRoot.content;
    for (size_t i = 0; i < content.size(); ++i) {
        const std::string name = content[i].categoryName.value_or("");
        SceneObject* go = gameObject()->world()->Instantiate(*btnMenu2Template.root, scMenu2Parent->gameObject());
        listMenuSc.push_back(go);
        go->name = name;
        // Here the icon comes from the path in the data, not from the category name; BaseName
        // reduces it to the name used in the atlas.
        if (auto* icon = go->FindChild("Image")->GetComponent<engine::UIImage>())
            icon->SetSprite(GetUISprite(BaseName(content[i].icon.value_or(""))));
        if (auto* t = go->FindChild("Text (LBL)")->GetComponent<engine::Text>()) t->SetText(name);
        SetMenuSprite(*this, go, false);
        if (auto* b = go->GetComponent<engine::Button>())
            b->onClick.AddListener([this, i] { MenuScClick(int32_t(i)); });
    }
}

void UIMain::SelectMenuKn(SceneObject* m) {
    // A null `m` matches no live entry, so it leaves the whole menu unselected.
    for (auto& b : listMenuKn) SetMenuSprite(*this, b.get(), b.get() == m);
}

void UIMain::SelectMenuAt(SceneObject* m) {
    for (auto& b : listMenuSc) SetMenuSprite(*this, b.get(), b.get() == m);
}

void UIMain::ResetMenuKn() {
    for (auto& b : listMenuKn) SetMenuSprite(*this, b.get(), false);
}

void UIMain::ResetMenuSc() {
    for (auto& b : listMenuSc) SetMenuSprite(*this, b.get(), false);
}

void UIMain::ResetMenu2() {
    ResetMenuSc();
    ResetMenuKn();
}

void UIMain::MenuKnClick(int32_t i) {
    // The cast turns a negative index into a huge one, so -1 fails the same test as an index past
    // the end.
    if (!mm || !mm->knRoot.content || size_t(i) >= mm->knRoot.content->size()) return;
    if (EarthPoints::Instance) EarthPoints::Instance->HideMyLocaion();
    curIndex1 = 0;
    IsClickFromEarth = false;
    curIndex2 = i;
    ClickSound();
    isDetailOn(false);
    if (AudioManager* a = Audio()) {
        a->PauseItem();
        a->StopItemBg();
    }
    SceneObject* button = size_t(i) < listMenuKn.size() ? listMenuKn[size_t(i)].get() : nullptr;
    SelectMenuKn(button);
    // Starts the animated slide in. ShowPanel(0) or ShowPanel(1) below changes the content without
    // disturbing it.
    btnShowPanelListClick();
    // Tested by name here, while ShowLargeList and btnDetailBackClick take category 0 of topic 0
    // for the countries. This category therefore has to stay first in the data.
    if (button && button->name == "国家") {
        // The country lists were built once at load.
        ShowPanel(0);
    } else {
        const Entities::Content& c = (*mm->knRoot.content)[size_t(i)];
        // Both lists are filled now because btnLargeListClick only switches the large one on and
        // loads nothing.
        LoadCommonList(c);
        LoadCommonLargeList(c);
        ShowPanel(1);
    }
    if (isLargeListOn) ShowLargeList(true);
    SetBtnShowEarthImgSprite();
}

void UIMain::MenuScClick(int32_t i) {
    if (!mm || !mm->scRoot.content || size_t(i) >= mm->scRoot.content->size()) return;
    if (EarthPoints::Instance) EarthPoints::Instance->HideMyLocaion();
    curIndex1 = 1;
    curIndex2 = i;
    IsClickFromEarth = false;
    ClickSound();
    AudioManager* a = Audio();
    if (a) a->StopItemBg();
    isDetailOn(false);
    if (a) a->PauseItem();
    SelectMenuAt(size_t(i) < listMenuSc.size() ? listMenuSc[size_t(i)].get() : nullptr);
    btnShowPanelListClick();
    const Entities::Content& c = (*mm->scRoot.content)[size_t(i)];
    LoadCommonList(c);
    LoadCommonLargeList(c);
    // Each category of this topic uses the common list; the country panel belongs to topic 0.
    ShowPanel(1);
    if (isLargeListOn) ShowLargeList(true);
    SetBtnShowEarthImgSprite();
}

void UIMain::btnShowPanelMenu2Click() {
    ClickSound();
    // The flag flips even when the panel is missing. The toggle's picture follows it at the start
    // of the slide, not at its end.
    isMenu2Expand = !isMenu2Expand;
    SceneObject* menu2 = Menu2Panel();
    if (!menu2) return;
    if (auto* rt = engine::RectTransform::Of(menu2))
        engine::DOAnchorPosX(rt, isMenu2Expand ? 0.0f : kMenu2Collapsed, duration);
    if (SceneObject* toggle = menu2->FindChild("btnShowPanelMenu2")) {
        if (auto* img = toggle->GetComponent<engine::UIImage>())
            img->SetSprite(GetUISprite(isMenu2Expand ? "展开-28＊44@2x(1)" : "展开-28＊44@2x(1) 1"));
    }
}

// Names the fields offered to the scene. The menu entries, the lyric and the state of the running
// slide are made in code and so are not listed.
GLOBE_COMPONENT(UIMain, FIELD(btnMenu2Template), FIELD(knMenu2Parent), FIELD(scMenu2Parent), FIELD(lineParent),
                FIELD(saUI), FIELD(panelTopic), FIELD(listTopicButtons), FIELD(btnMenuTopic), FIELD(panelList),
                FIELD(panel3D), FIELD(panelCountry), FIELD(panelCommon), FIELD(panelLine), FIELD(panelDetail),
                FIELD(panelTop), FIELD(countryTitleTemplate), FIELD(panelItemTemplate), FIELD(itemTemplate),
                FIELD(lineItemTemplate), FIELD(slider), FIELD(btnBackToTop), FIELD(popDetail), FIELD(panelSetting),
                FIELD(panelCredits), FIELD(isMenu2Expand), FIELD(duration), FIELD(_linePrompt), FIELD(curIndex1),
                FIELD(curIndex2), FIELD(cSelect), FIELD(cUnSelect), FIELD(_btnEndAni));
