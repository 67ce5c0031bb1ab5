/*
 * Plays the narration of one place and shows its text, cover picture or small model, with buttons
 * to pause, seek, step to a neighbour or open the model full screen. Show and Step both go through
 * Play, which stores the list, key and id, starts the download and chooses model or picture; SetUI
 * then fills in the record's texts. The key finds the place again in its list, and the id labels
 * each listening record. playState (0 stopped, 1 playing, 2 paused) ties the buttons, the progress
 * tick and the records together. A record is sent under the current id, so the old time must be
 * reported before the id changes.
 */
#include "app/viewer/SidebarPanel_3D.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "app/assets/ResourceManager.h"
#include "app/browser/ClickShowOrHide.h"
#include "app/browser/CountryView.h"
#include "app/browser/SearchBtn.h"
#include "app/browser/UIContro.h"
#include "app/content/EarthWebRequest.h"
#include "app/globe/CamOp.h"
#include "app/globe/CamRotateControl.h"
#include "app/globe/EarthExtention.h"
#include "app/main/ViewSettings.h"
#include "app/ui/CanvasTip.h"
#include "app/viewer/ModelViewer.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSourceComponent.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/net/Network.h"
#include "engine/net/WebRequest.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"

using engine::Log;

namespace {

constexpr const char* kNoNetwork = "请检查网络";

bool Offline() {
    return engine::Network::Reachability() == engine::NetworkReachability::NotReachable;
}

// Adds to the button's listeners without clearing them, so it should run once for each button.
// Children that are missing are passed over.
void Bind(engine::SceneObject* root, const char* path, std::function<void()> fn) {
    engine::SceneObject* o = root->FindChildOptional(path);
    if (auto* b = o ? o->GetComponent<engine::Button>() : nullptr) b->onClick.AddListener(std::move(fn));
}

void Tip(const std::string& s) {
    CanvasTip::Show(s);
    Log::Info(s);
}

}  // namespace

// The lookup is repeated until it succeeds, so a call made before the Canvas exists gets null and
// a later one can still find the panel. Callers must check the result.
SidebarPanel_3D* SidebarPanel_3D::Instance() {
    static engine::Ref<SidebarPanel_3D> instance;
    if (!instance)
        if (engine::SceneObject* canvas = engine::SceneObject::Find("Canvas"))
            if (engine::SceneObject* o = canvas->FindChildOptional("SidebarPanel_3D"))
                instance = o->GetComponent<SidebarPanel_3D>();
    return instance.get();
}

void SidebarPanel_3D::OpenFromPopUp(const SidebarRequest& r) {
    if (SidebarPanel_3D* s = SidebarPanel_3D::Instance()) s->Show(r.record, r.listID, r.index);
}

void SidebarPanel_3D::Awake() {
    if (!audioSource) {
        // The source gets an object of its own instead of sitting on the panel, because the panel
        // is hidden in the model view and after RecoverBtn while the narration plays on.
        auto* o = engine::World::Current()->CreateObject("AudioSource");
        audioSource = o->AddComponent<engine::AudioSourceComponent>();
    }
}

void SidebarPanel_3D::Start() {
    engine::SceneObject* root = gameObject();
    // The panel is drawn over every camera, so the small model's camera draws into a picture
    // that the panel shows in its own place.
    auto* cam = smallModelCamera ? smallModelCamera->GetComponent<engine::Camera>() : nullptr;
    if (cam && modelView) {
        engine::Rect r = engine::RectTransform::Of(modelView->gameObject())->rect();
        // The picture has the size of its place on the panel, with at least one pixel each way: a
        // width of 0.6 would otherwise be cut to 0. Camera and view share the same texture.
        auto target =
            std::make_shared<engine::RenderTexture>(std::max(1, int(r.width)), std::max(1, int(r.height)), true);
        cam->targetTexture = target;
        modelView->texture = target;
    }
    if (SoundButton) SoundButton->onClick.AddListener([this] { SoundButtonPress(); });
    Bind(root, "UpperBtn", [this] { UpperClick(); });
    Bind(root, "NextBtn", [this] { NextClick(); });
    Bind(root, "CloseBtn", [this] { Close(); });
    Bind(root, "RecoverBtn", [this] { RecoverBtnClick(); });
    Bind(root, "BackBtn", [this] { BackBtnClick(); });
    if (ImgBtn) ImgBtn->onClick.AddListener([this] { ImgBtnClick(); });
    if (Full_screenBtn) Full_screenBtn->onClick.AddListener([this] { Full_screenBtnClick(); });
    if (slider) {
        slider->onValueChanged.AddListener([this](float v) { OnSliderValueChanged(v); });
        slider->onPointerDown.AddListener([this] { OnCliderPointerDown(); });
        slider->onPointerUp.AddListener([this] { OnCliderPointerUp(); });
    }
    // Five ticks a second move the slider and also notice the end of a narration.
    InvokeRepeating([this] { UpdateProgress(); }, 0.2f, 0.2f, "UpdateProgress");
}

void SidebarPanel_3D::OnDestroy() {}

engine::AudioSource* SidebarPanel_3D::Source() {
    return audioSource ? &audioSource->source() : nullptr;
}

// Minutes and seconds below an hour, with hours in front from 3600 on: 75 gives 01:15, 3599 gives
// 59:59 and 3725 gives 01:02:05.
std::string SidebarPanel_3D::GetFormatTime(int sec) {
    char buf[32];
    if (sec < 3600)
        std::snprintf(buf, sizeof buf, "%02d:%02d", sec / 60, sec % 60);
    else
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", sec / 3600, sec / 60 % 60, sec % 60);
    return buf;
}

// Uses explainId as it is at the moment of the call, so callers report before SetValue moves on to
// another place. Without a content client the record is only logged.
void SidebarPanel_3D::Report(int seconds) {
    // Always as the Chinese narration's time: the panel has no English narration.
    if (EarthWebRequest::Instance)
        EarthWebRequest::Instance->UploadExploreRecord(explainId, seconds, 0);
    else
        Log::Error("SidebarPanel_3D: no content client for the listening record of " + std::to_string(explainId));
}

// When the sprite cannot be resolved the button keeps its present picture.
void SidebarPanel_3D::SetIcon(bool playing) {
    auto* img = SoundButton ? SoundButton->GetComponent<engine::UIImage>() : nullptr;
    if (!img) return;
    if (auto s = engine::SpriteAtlas::Resolve(playing ? soundOn : soundOff)) img->SetSprite(s);
}

void SidebarPanel_3D::Show(const EarthExplainList& record, int list, int) {
    // The sidebar takes the place of the category panel and of the model list.
    if (UIContro* ui = UIContro::Instance) {
        if (ui->ExplainPanel) ui->ExplainPanel->SetActive(false);
        if (ui->Model3DPanel) ui->Model3DPanel->SetActive(false);
    }
    // Shown before Play, because Play runs the download as a routine of this panel.
    gameObject()->SetActive(true);
    // The key has to be the field that Step compares: modelUrl for the countries of list 1, the
    // name for the other lists.
    const std::string placeKey = list == 1 ? record.modelUrl : record.name;
    Play(record.audioUrl, 1, list, placeKey, record.explainId);
    // Comes after Play, since it picks model or picture by the listID and key that Play has just
    // stored.
    SetUI(record);
}

void SidebarPanel_3D::SetValue(int list, const std::string& placeKey, int id) {
    listID = list;
    key = placeKey;
    explainId = id;
}

void SidebarPanel_3D::Play(const std::string& url, int flag, int list, const std::string& placeKey, int id) {
    engine::AudioSource* src = Source();
    // Closes the record of the narration being replaced, while explainId still names its place. A
    // paused one was already reported when it was paused.
    if (playState == 1 && src) Report(int(src->GetTime()));
    // Models of the last place are hidden under both parents, the full-screen one and the small
    // one; SetButtonActiveByListID below brings up the new place's model if it has one.
    for (const char* parent : {"Model", "ModelControl"})
        if (engine::SceneObject* o = engine::SceneObject::Find(parent))
            for (const auto& child : o->children()) child->SetActive(false);
    ShowSmallModel(false);
    SetValue(list, placeKey, id);
    StartRoutine(PlayAudio(url));
    if (flag == 1) {
        playState = 1;
        SetIcon(true);
    } else {
        playState = 0;
        SetIcon(false);
        Invoke([this] { InitProgress(); }, 0.3f);
    }
    SetButtonActiveByListID();
}

// The path is taken by value because the routine goes on after its caller has returned, when a
// reference to the caller's string might no longer hold. Each failure ends the routine before the
// source is touched, so the earlier clip stays in place.
engine::Routine SidebarPanel_3D::PlayAudio(std::string path) {
    if (Offline()) {
        Tip(kNoNetwork);
        co_return;
    }
    // The local category files name a narration by its file; it lives in the audio storage.
    if (path.find("://") == std::string::npos) {
        // Slashes at the end of the base are dropped so that exactly one joins the parts: "a/b//"
        // and "x.mp3" give "a/b/x.mp3". A path that has a scheme is used as it stands.
        std::string base = ViewSettings::Current().audioBase;
        while (!base.empty() && base.back() == '/') base.pop_back();
        path = base + "/" + path;
    }
    auto req = engine::WebRequest::Get(path);
    req->Send();
    co_await req;
    if (req->result() != engine::WebResult::Success) {
        Log::Error(path + ": " + Log::Outside(req->error()));
        co_return;
    }
    const std::string& body = req->text();
    // The span only views the reply's bytes, which stay alive because `req` is held until the
    // routine ends.
    engine::AudioClipResult decoded = engine::AudioClip::FromMpegBytes(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body.data()), body.size()), path);
    if (!decoded.clip) {
        Log::Error(path + ": " + (decoded.error.empty() ? std::string("no sound in the reply") : decoded.error));
        co_return;
    }
    engine::AudioSource* src = Source();
    if (!src) co_return;
    // The old narration is heard until the new one has been downloaded and decoded, and is stopped
    // just before its clip is replaced.
    if (src->IsPlaying()) {
        Log::Info("停止播放音乐");
        src->Stop();
    }
    src->clip = decoded.clip;
    src->SetTime(0);
    src->Play();
    // Set here as well as in Play, since the model list starts this routine directly and never
    // passes through Play.
    playState = 1;
    SetIcon(true);
}

void SidebarPanel_3D::InitProgress() {
    engine::AudioSource* src = Source();
    // Without a clip yet there is nothing to show; the progress tick fills the times later.
    if (!src || !src->clip) return;
    if (UnplayedTex) UnplayedTex->SetText(GetFormatTime(int(src->GetLength())));
    if (PlayedTex) PlayedTex->SetText(GetFormatTime(0));
    // Set without notifying, or OnSliderValueChanged would run as if the user had moved the
    // slider.
    if (slider) slider->SetValueWithoutNotify(0);
}

void SidebarPanel_3D::UpdateProgress() {
    engine::AudioSource* src = Source();
    // While a finger holds the slider the tick keeps off, or it would pull the handle back to the
    // playing position. A paused narration also ends here, so it cannot be taken for a finished
    // one below.
    if (playState != 1 || isSliderInUse || !src || !src->clip) return;
    const float played = src->GetTime(), length = src->GetLength();
    if (PlayedTex) PlayedTex->SetText(GetFormatTime(int(played)));
    if (UnplayedTex) UnplayedTex->SetText(GetFormatTime(int(length)));
    // 30 seconds of 120 put the slider at 0.25. A length of 0 gives 0 and avoids the division.
    const float v = length > 0 ? std::clamp(played / length, 0.0f, 1.0f) : 0.0f;
    if (slider) slider->SetValueWithoutNotify(v);
    // A narration that has run out shows as a stopped source whose time is back at 0 while
    // playState still says playing. Its position is lost by then, so the full length is reported;
    // playState 0 keeps the next tick from reporting it again.
    if (v == 0 && played == 0 && !src->IsPlaying()) {
        playState = 0;
        SetIcon(false);
        if (slider) slider->SetValueWithoutNotify(0);
        Report(int(length));
    }
}

void SidebarPanel_3D::SoundButtonPress() {
    engine::AudioSource* src = Source();
    if (!src) return;
    switch (playState) {
        case 1:
            // Each pause sends the position reached so far, read before the source is paused.
            Report(int(src->GetTime()));
            SetIcon(false);
            playState = 2;
            src->Pause();
            break;
        case 2:
            SetIcon(true);
            src->UnPause();
            playState = 1;
            break;
        // From the stopped state the loaded clip starts again at its beginning, without a new
        // download.
        default:
            SetIcon(true);
            src->SetTime(0);
            src->Play();
            playState = 1;
            break;
    }
}

// Goes by the source itself and not by playState. The model view's button calls it while this
// panel is hidden, so the icon is left alone; Stop resets it on the way back to the globe.
void SidebarPanel_3D::PlayOrPause() {
    engine::AudioSource* src = Source();
    if (!src) return;
    if (src->IsPlaying()) {
        Report(int(src->GetTime()));
        playState = 2;
        src->Pause();
    } else {
        playState = 1;
        src->Play();
    }
}

void SidebarPanel_3D::Stop() {
    engine::AudioSource* src = Source();
    if (!src) return;
    // The position is read before the source stops, since stopping would lose it.
    Report(int(src->GetTime()));
    playState = 0;
    SetIcon(false);
    src->Stop();
}

bool SidebarPanel_3D::IsPlaying() const {
    return audioSource && audioSource->HasSource() && audioSource->source().IsPlaying();
}

// Ends the narration as well as hiding the panel; Hide and RecoverBtnClick only hide it and let
// the sound go on.
void SidebarPanel_3D::Close() {
    Stop();
    if (UIContro* ui = UIContro::Instance) {
        ui->PlayClick();
        if (ui->ExpandBtn) ui->ExpandBtn->SetActive(false);
    }
    gameObject()->SetActive(false);
}

void SidebarPanel_3D::Hide() {
    if (UIContro::Instance) UIContro::Instance->PlayClick();
    gameObject()->SetActive(false);
}

void SidebarPanel_3D::RecoverBtnClick() {
    UIContro* ui = UIContro::Instance;
    if (ui) ui->RecoverIndex = 2;
    // No Stop here: the narration and its state are kept while ExpandBtn stands in for the panel.
    gameObject()->SetActive(false);
    if (ui && ui->ExpandBtn) ui->ExpandBtn->SetActive(true);
}

void SidebarPanel_3D::BackBtnClick() {
    UIContro* ui = UIContro::Instance;
    if (!ui) return;
    ui->PlayClick();
    // Stops first, so the record is sent while the place's id is still in force.
    Stop();
    if (ui->ExplainPanel) ui->ExplainPanel->SetActive(true);
    if (ui->Model3DPanel) ui->Model3DPanel->SetActive(false);
    if (engine::Camera* cam = engine::Camera::main()) cam->clearFlags = engine::CameraClearFlags::Depth;
    if (ui->Earth) ui->Earth->SetActive(true);
    ui->HideModel();
    ShowSmallModel(false);
    // The full-screen button is active just for places with a model, so its own flag tells whether
    // one was open. activeSelf ignores the parents, so a hidden panel does not change the answer.
    if (Full_screenBtn && Full_screenBtn->gameObject()->activeSelf()) {
        CamRotateControl* rc = CamRotateControl::Instance;
        if (rc && rc->lastVelocityX != 0)
            ui->ModelBackRecoverCam();
        else
            ui->OnJingXuanBtn();
    }
    gameObject()->SetActive(false);
}

// Searches list 0 alone, by name, and takes the first match. An empty result means no model,
// either because nothing matched or because the record names none.
std::string SidebarPanel_3D::ModelUrlOfKey() const {
    if (!UIContro::Instance) return {};
    for (const auto& e : UIContro::Instance->RootModelOf(0).content.EarthExplainList)
        if (e.name == key) return e.modelUrl;
    return {};
}

// Decides between the small model and the picture from listID and key, so both must be current.
// Play calls it and SetUI calls it again, with the same outcome for the same place. A place of
// list 5, for example, has no model here: the picture shows and both model buttons are hidden.
void SidebarPanel_3D::SetButtonActiveByListID() {
    const std::string model = listID == 0 ? ModelUrlOfKey() : std::string();
    const bool hasModel = !model.empty() && ResourceManager::Instance;
    if (hasModel) ResourceManager::Instance->LoadModel(model, false, true);
    // Must be set before SetToggleIcon, which reads it to choose the button's face.
    _picturesShown = !hasModel;
    // A featured place opens on its model whatever the last place's toggle showed.
    if (hasModel) SetToggleIcon();
    if (image) image->gameObject()->SetActive(!hasModel);
    if (Full_screenBtn) Full_screenBtn->gameObject()->SetActive(hasModel);
    if (ImgBtn) ImgBtn->gameObject()->SetActive(hasModel);
    ShowSmallModel(hasModel);
}

// Camera and view are switched together, so the camera does not draw into a picture that is not on
// the panel.
void SidebarPanel_3D::ShowSmallModel(bool show) {
    if (smallModelCamera) smallModelCamera->SetActive(show);
    if (modelView) modelView->gameObject()->SetActive(show);
}

void SidebarPanel_3D::SetUI(const EarthExplainList& record) {
    if (NameTex) NameTex->SetText(record.name);
    if (image)
        image->SetSprite(ResourceManager::Instance ? ResourceManager::Instance->GetCoverImg(StemOf(record.coverImg))
                                                   : nullptr);
    // The lines are joined with nothing between them, so any break has to be part of the lines
    // themselves.
    std::string all;
    for (const auto& line : record.audioText) all += line;
    if (sliderTex) sliderTex->SetText(all);
    SetButtonActiveByListID();
}

void SidebarPanel_3D::ImgBtnClick() {
    if (listID != 0) return;
    const std::string model = ModelUrlOfKey();
    engine::SceneObject* parent = engine::SceneObject::Find("ModelControl");
    // Loaded small models are looked up under "ModelControl" by their url, which serves as the
    // object's name. If none is found, the view, icon and picture still switch.
    engine::SceneObject* small = parent && !model.empty() ? parent->FindChildOptional(model) : nullptr;
    _picturesShown = !_picturesShown;
    if (small) small->SetActive(!_picturesShown);
    ShowSmallModel(!_picturesShown);
    SetToggleIcon();
    if (image) image->gameObject()->SetActive(_picturesShown);
}

void SidebarPanel_3D::SetToggleIcon() {
    auto* icon = ImgBtn ? ImgBtn->GetComponent<engine::UIImage>() : nullptr;
    // Entry 0 is the face while the model shows, entry 1 while the picture shows. A shorter list
    // leaves the icon as it is.
    const size_t which = _picturesShown ? 1 : 0;
    if (icon && which < spritesImageBtn.size())
        if (auto s = engine::SpriteAtlas::Resolve(spritesImageBtn[which])) icon->SetSprite(s);
}

void SidebarPanel_3D::Full_screenBtnClick() {
    UIContro* ui = UIContro::Instance;
    if (!ui || listID != 0) return;
    ui->isFullScreenClick = true;
    if (ui->Earth) ui->Earth->SetActive(false);
    const std::string model = ModelUrlOfKey();
    // Leaves just the child named after this place's model active, so other loaded models do not
    // show with it.
    if (engine::SceneObject* parent = engine::SceneObject::Find("Model"))
        for (const auto& child : parent->children()) child->SetActive(child->name == model);
    if (engine::Camera* cam = engine::Camera::main()) cam->clearFlags = engine::CameraClearFlags::SolidColor;
    if (ui->ModelPanel) {
        // 1 makes the back button return to this sidebar instead of the model list.
        if (auto* panel = ui->ModelPanel->GetComponent<ModelPanel>()) panel->index = 1;
        ui->ModelPanel->SetActive(true);
    }
    if (ui->EarthPanel) ui->EarthPanel->SetActive(false);
    ShowSmallModel(false);
    // The narration is not stopped, so it plays on over the full-screen model, where PlayOrPause
    // controls it.
    gameObject()->SetActive(false);
    if (ui->ExpandBtn) ui->ExpandBtn->SetActive(false);
    ui->CamToModel();
}

void SidebarPanel_3D::OnSliderValueChanged(float v) {
    engine::AudioSource* src = Source();
    if (!src || !src->clip || !PlayedTex) return;
    // Only previews the time under the finger, 01:00 for the middle of a 120 second clip; the
    // sound itself moves when the finger is lifted.
    PlayedTex->SetText(GetFormatTime(int(src->GetLength() * v)));
}

void SidebarPanel_3D::OnCliderPointerDown() {
    isSliderInUse = true;
}

void SidebarPanel_3D::OnCliderPointerUp() {
    engine::AudioSource* src = Source();
    // Released before the early return, or without a clip the progress tick would stay blocked.
    isSliderInUse = false;
    if (!src || !src->clip) return;
    // Play first: a source started from its stop would begin again at 0.
    if (!src->IsPlaying()) src->Play();
    // The slider holds a fraction of the length: 0.25 of 120 seconds seeks to 30.
    src->SetTime((slider ? slider->value() : 0) * src->GetLength());
    playState = 1;
    SetIcon(true);
}

// Finds the current place in its list by key, moves one place on in `direction`, wrapping at the
// ends, and plays what it lands on. Each kind of list has its own branch, and other list numbers,
// such as 2, do nothing.
void SidebarPanel_3D::Step(int direction) {
    if (Offline()) {
        Tip(kNoNetwork);
        return;
    }
    UIContro* ui = UIContro::Instance;
    if (!ui) return;
    // Points into the list itself, not at a copy, so that list must not change before the end of
    // this method.
    const EarthExplainList* next = nullptr;
    int found = -1;
    if (listID == 1) {
        CountryView* cv = CountryView::Instance();
        if (!cv || cv->countries.empty()) return;
        const auto& groups = cv->countries;
        int g = -1, i = -1;
        for (int a = 0; a < int(groups.size()) && g < 0; ++a)
            for (int b = 0; b < int(groups[size_t(a)].countryList.size()); ++b)
                if (groups[size_t(a)].countryList[size_t(b)].modelUrl == key) {
                    g = a;
                    i = b;
                    break;
                }
        // An unknown key leaves i at -1 in the first group, so a step forward lands on that
        // group's first country.
        if (g < 0) g = 0;
        const int n = int(groups.size());
        i += direction;
        // Empty groups have nothing to step onto; skip them as the child would not see them.
        for (int guard = 0; guard <= n; ++guard) {
            const int size = int(groups[size_t(g)].countryList.size());
            if (i >= 0 && i < size) break;
            g = ((direction > 0 ? g + 1 : g - 1) % n + n) % n;
            i = direction > 0 ? 0 : int(groups[size_t(g)].countryList.size()) - 1;
        }
        if (i < 0 || i >= int(groups[size_t(g)].countryList.size())) return;
        next = &groups[size_t(g)].countryList[size_t(i)];
        Play(next->audioUrl, 1, 1, next->modelUrl, next->explainId);
    } else if (listID == 0 || (listID >= 3 && listID <= 12)) {
        const auto& items = ui->RootModelOf(listID).content.EarthExplainList;
        if (items.empty()) return;
        const int n = int(items.size());
        int at = listID == 0 ? -1 : 0;
        // Equal names are settled differently: for A, B, A list 0 takes the first A, as
        // ModelUrlOfKey does, and the other lists take the last.
        if (listID == 0) {
            for (int a = 0; a < n; ++a)
                if (items[size_t(a)].name == key) {
                    at = a;
                    break;
                }
        } else {
            for (int a = n - 1; a >= 0; --a)
                if (items[size_t(a)].name == key) {
                    at = a;
                    break;
                }
        }
        // In C++ the remainder of a negative number is negative, hence the added n: with 5 items,
        // one back from 0 gives -1, then 4, and one on from 4 gives 0.
        const int to = ((at + direction) % n + n) % n;
        next = &items[size_t(to)];
        Play(next->audioUrl, 1, listID, next->name, next->explainId);
    } else if (listID == 99) {
        // The places the last search found, as their cells show them.
        if (!SearchBtn::Instance || SearchBtn::Instance->attractions.empty()) return;
        const auto& items = SearchBtn::Instance->attractions;
        const int n = int(items.size());
        int at = -1;
        for (int a = 0; a < n; ++a)
            if (items[size_t(a)].name == key) {
                at = a;
                break;
            }
        // Kept beyond this branch because the pop-up needs the position as well as the record.
        found = ((at + direction) % n + n) % n;
        next = &items[size_t(found)];
        Play(next->audioUrl, 1, 99, next->name, next->explainId);
    } else {
        return;
    }
    // Needs the listID and key that Play stored in the branch above.
    SetUI(*next);
    // The globe goes with the narration to the new place.
    if ((listID >= 3 && listID <= 12) || listID == 99) {
        ui->Highlight(*next, listID, false);
        // The marker's pop-up and its listen button take the place by its position.
        if (listID == 99 && ClickShowOrHide::Instance) ClickShowOrHide::Instance->index = found;
    } else if (auto lng = Degrees(next->lng), lat = Degrees(next->lat); lng && lat && CamOp::Intance) {
        ui->SetClickToDefault();
        CamOp::Intance->Move(EarthExtention::Conversion({*lng, *lat}), nullptr);
    }
    // The scroll view sits three levels above the text. Position 1 is its top, so the new text is
    // shown from its beginning. Each level is checked, so a text placed elsewhere is left as it
    // is.
    if (sliderTex)
        if (engine::Transform* p = sliderTex->transform().parent())
            if (p->parent() && p->parent()->parent())
                if (auto* scroll = p->parent()->parent()->gameObject()->GetComponent<engine::ScrollRect>())
                    scroll->SetVerticalNormalizedPosition(1);
}

// Lists what the panel is wired to; playback state such as playState, key and listID is left out,
// as Play and SetValue set it while running.
GLOBE_COMPONENT(SidebarPanel_3D, FIELD(slider), FIELD(PlayedTex), FIELD(UnplayedTex), FIELD(SoundButton),
                FIELD(soundOn), FIELD(soundOff), FIELD(spritesImageBtn), FIELD(audioSource), FIELD(image),
                FIELD(NameTex), FIELD(sliderTex), FIELD(Full_screenBtn), FIELD(ImgBtn), FIELD(smallModelCamera),
                FIELD(modelView));
