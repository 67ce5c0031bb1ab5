// What the main UI asks of the globe scene: sprites by name, clips and lyrics, the marker pulse,
// route stops, the spoken English name, and the model view with its 3D panel.
#include <string>

#include "app/assets/AAManager.h"
#include "app/globe/CamOp.h"
#include "app/globe/CamRotateControl.h"
#include "app/globe/LineManager.h"
#include "app/main/MainManager.h"
#include "app/ui/CanvasOverlay.h"
#include "app/ui/UIMain.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraPathRig.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/tween/TweenManager.h"

using engine::Log;
using engine::SceneObject;

namespace {
// Without an atlas the result is null, so a caller of the five getters below has to be ready for a
// missing sprite.
std::shared_ptr<engine::Sprite> SpriteOf(const std::shared_ptr<engine::SpriteAtlas>& atlas, const std::string& name) {
    return atlas ? atlas->GetSprite(name) : nullptr;
}
}  // namespace

std::shared_ptr<engine::Sprite> MainManager::GetCountrySprite(const std::string& name) const {
    return SpriteOf(saCountry, name);
}
std::shared_ptr<engine::Sprite> MainManager::GetCommonSprite(const std::string& name) const {
    return SpriteOf(saCommon, name);
}
std::shared_ptr<engine::Sprite> MainManager::Get3DSprite(const std::string& name) const {
    return SpriteOf(sa3D, name);
}
std::shared_ptr<engine::Sprite> MainManager::GetLineSprite(const std::string& name) const {
    return SpriteOf(saLine, name);
}
std::shared_ptr<engine::Sprite> MainManager::GetEarthCommonSprite(const std::string& name) const {
    return SpriteOf(saEarthCommon, name);
}

// One of the two outcomes is reported even without a loader: onFailed then runs at once, inside
// this call. EnAudio depends on that, since it waits until one of its callbacks has fired.
void MainManager::GetAudioClip(const std::string& s, AAManager::ClipCallback onSuccess, std::function<void()> onFailed,
                               float delay) {
    if (aAManager)
        aAManager->GetAudioClip(s, std::move(onSuccess), std::move(onFailed), delay);
    else {
        Log::Error("AAManager 为空！无法加载 " + s);
        if (onFailed) onFailed();
    }
}

// Pulses an object without end: up to scale times its size in duration seconds, back in the same
// time. With scale 1.2 and duration 0.5, a marker at {-2, 2, 1} swells to {-2.4, 2.4, 1.2} and is
// back after one second. The minus sign that mirrors a marker survives because the scale is
// multiplied, not replaced.
void MainManager::ImgScale(engine::SceneObject* go, float scale, float duration) {
    // Must come before the scale is read. Killing the old pulse puts its object back to the
    // resting size; if the same object is pulsed again, reading first would take a half-swollen
    // size for the original, and the marker would grow with each call.
    sequence.Kill();
    if (!go) return;
    engine::Transform* t = &go->transform();
    const engine::Vector3 original = t->localScale;
    engine::Ref<engine::SpriteRenderer> sr = go->GetComponent<engine::SpriteRenderer>();
    // While it pulses, the sprite sorts at 20; the kill handler sets it to 10, a fixed value and
    // not the one found here.
    if (sr) sr->sortingOrder = 20;
    // Both lambdas hold a bare Transform pointer, so the sequence must not outlive the object. The
    // SetLink below ties it to the object's life token for that reason.
    auto get = [t] { return t->localScale; };
    auto set = [t](engine::Vector3 v) { t->localScale = v; };
    engine::Ref<engine::SceneObject> target = go;
    sequence = engine::Tweens::CreateSequence()
                   .Append(engine::Tweens::To(get, set, original * scale, duration))
                   .Append(engine::Tweens::To(get, set, original, duration))
                   .SetLoops(-1)
                   .SetLink(go->LifeToken())
                   .OnKill([target, original, sr] {
                       // The handler can run when the object is already gone, hence the Refs,
                       // which are tested before use.
                       if (target) target->transform().localScale = original;
                       if (sr) sr->sortingOrder = 10;
                   });
}

// Stopping is enough to tidy up: the kill handler set in ImgScale restores size and sorting order.
void MainManager::StopImgScale() {
    sequence.Kill();
}

void MainManager::StopEarthHint() {
    StopImgScale();
    SetEarthTex("");
}

// ---- the model view ----

namespace {
engine::SceneObject* ObjectOf(engine::Component* c) {
    return c ? c->gameObject() : nullptr;
}
// The fallback stands in for an object that does not exist when the view is recorded.
// EnterModelView passes the globe view's usual state, so that Hide3DModel has a sensible value to
// write if the object is there by then.
bool ActiveSelf(engine::SceneObject* o, bool otherwise) {
    return o ? o->activeSelf() : otherwise;
}
void SetActive(engine::SceneObject* o, bool b) {
    if (o) o->SetActive(b);
}
engine::SceneObject* MainUIObject() {
    return UIMain::Instance ? UIMain::Instance->gameObject() : nullptr;
}
engine::SceneObject* GlobeCameraObject() {
    return CamOp::Intance ? CamOp::Intance->gameObject() : nullptr;
}
// The canvas of the routes' full-screen picture.
engine::SceneObject* RouteOverlayObject() {
    return CanvasOverlay::Instance ? CanvasOverlay::Instance->gameObject() : nullptr;
}
// The orbit control of the camera that draws the model view.
CamRotateControl* ModelRotateControl() {
    engine::Camera* cam = engine::Camera::main();
    return cam ? cam->gameObject()->GetComponent<CamRotateControl>() : nullptr;
}
}  // namespace

// Records how the globe view looks, then turns the main camera over to the orbit control. It must
// run before anything is hidden for the model; after ShowModelScene it would record the globe as
// switched off, and Hide3DModel would bring back an empty view.
void MainManager::EnterModelView(float distance, float pitch) {
    engine::Camera* cam = engine::Camera::main();
    engine::CameraDirector* director = cam ? cam->gameObject()->GetComponent<engine::CameraDirector>() : nullptr;
    CamRotateControl* rotate = ModelRotateControl();
    if (!cam || !rotate) Log::Error("主相机或 CamRotateControl 为空！模型视图无法转动");
    // A second way in while the model view is open must not take the model view for the globe's.
    if (!_inModelView) {
        _inModelView = true;
        // Everything stored here is written back by Hide3DModel. An object that the model view
        // newly switches needs a line in both places, and its state has to be read before the
        // changes further down.
        GlobeViewState& g = _globeView;
        if (cam) g.clearFlags = int(cam->clearFlags);
        if (director) g.director = director->enabled();
        if (rotate) g.rotateControl = rotate->enabled();
        g.globeCamera = ActiveSelf(GlobeCameraObject(), true);
        g.globe = ActiveSelf(earth.get(), true);
        g.mainUI = ActiveSelf(MainUIObject(), true);
        g.moon = ActiveSelf(goMoon.get(), true);
        g.panel = ActiveSelf(ObjectOf(uI3D.get()), false);
        g.modelLight = ActiveSelf(modelLight.get(), false);
        g.postProcessing = ActiveSelf(postProcessing.get(), true);
        g.routeOverlay = ActiveSelf(RouteOverlayObject(), true);
    }
    SetActive(GlobeCameraObject(), false);
    if (cam) cam->clearFlags = engine::CameraClearFlags::SolidColor;
    if (director) director->SetEnabled(false);
    // A zoom-in left from the previous model writes to the same distance field and would override
    // the value set below.
    _tModelDistance.Kill();
    if (rotate) {
        rotate->SetEnabled(true);
        rotate->IsModleContinuousRotate = true;
        rotate->distance = distance;
        rotate->velocityX = 180;
        rotate->velocityY = pitch;
    }
}

// The globe, the main UI and the Moon make way for the 3D panel and the model's own light;
// post-processing is the globe's look and stays off.
void MainManager::ShowModelScene() {
    SetActive(earth.get(), false);
    // An ended route leaves its picture over the whole screen; it belongs to the globe view.
    SetActive(RouteOverlayObject(), false);
    SetActive(MainUIObject(), false);
    SetActive(goMoon.get(), false);
    SetActive(ObjectOf(uI3D.get()), true);
    SetActive(modelLight.get(), true);
    SetActive(postProcessing.get(), false);
}

// The order matters. The loading display goes on first, because Load3DModel turns it off again
// when it cannot load. EnterModelView comes before the tween, since it kills a running one and
// sets the start distance: the camera begins at 60 and closes in to 29 within 0.8 seconds.
void MainManager::Show3DModel(const Entities::_3D::Content& c) {
    if (UI3DAni::Instance) UI3DAni::Instance->Show(true);
    EnterModelView(60, 20);
    // The tween writes through a raw pointer into the control, so it is linked to the control's
    // life.
    if (CamRotateControl* rotate = ModelRotateControl())
        _tModelDistance = engine::Tweens::To(&rotate->distance, 29.0f, 0.8f).SetLink(rotate->LifeToken());
    Load3DModel(c);
    ShowModelScene();
}

// Same order as the overload above, but the camera starts at 35 and stays there, with no tween.
void MainManager::Show3DModel(const Entities::AllData& c) {
    if (UI3DAni::Instance) UI3DAni::Instance->Show(true);
    EnterModelView(35, 20);
    Load3DModel(c);
    ShowModelScene();
}

// Loads nothing: it picks among the models already under modelParent by object name. Each child
// whose name differs is hidden, so an unknown name leaves none visible. The model light and
// post-processing keep their state here, which is why ShowModelScene is not used.
void MainManager::Show3DModel(const std::string& modelurl) {
    CamRotateControl* rotate = ModelRotateControl();
    // The fallback of 15 only fills the argument; with no orbit control, EnterModelView has
    // nothing to apply it to.
    EnterModelView(rotate ? rotate->distanceMax : 15, 30);
    if (engine::Transform* parent = modelParent.get())
        for (int i = 0; i < parent->gameObject()->childCount(); ++i) {
            SceneObject* child = parent->gameObject()->GetChild(i);
            child->SetActive(child->name == modelurl);
        }
    SetActive(earth.get(), false);
    SetActive(RouteOverlayObject(), false);
    SetActive(MainUIObject(), false);
    SetActive(goMoon.get(), false);
    SetActive(ObjectOf(uI3D.get()), true);
}

// Undoes EnterModelView and ShowModelScene from the recorded state. It expects an earlier
// EnterModelView, as it writes _globeView back without looking at _inModelView.
void MainManager::Hide3DModel() {
    _tModelDistance.Kill();
    // Back while the model is still on its way: the globe is not to sit under a loading bar.
    if (UI3DAni::Instance) UI3DAni::Instance->Show(false);
    const GlobeViewState& g = _globeView;
    engine::Camera* cam = engine::Camera::main();
    if (cam) {
        cam->clearFlags = engine::CameraClearFlags(g.clearFlags);
        if (CamRotateControl* rotate = ModelRotateControl()) rotate->SetEnabled(g.rotateControl);
        if (auto* director = cam->gameObject()->GetComponent<engine::CameraDirector>())
            director->SetEnabled(g.director);
    }
    SetActive(earth.get(), g.globe);
    SetActive(MainUIObject(), g.mainUI);
    if (uI3D) {
        // The model is only deactivated and stays under modelParent, found by the address the
        // panel holds as its name.
        if (modelParent && !uI3D->modelUrl.empty())
            if (SceneObject* model = modelParent->gameObject()->FindChildOptional(uI3D->modelUrl))
                model->SetActive(false);
        uI3D->gameObject()->SetActive(g.panel);
    }
    SetActive(GlobeCameraObject(), g.globeCamera);
    SetActive(goMoon.get(), g.moon);
    SetActive(postProcessing.get(), g.postProcessing);
    SetActive(modelLight.get(), g.modelLight);
    SetActive(RouteOverlayObject(), g.routeOverlay);
    // From here on the next EnterModelView records the globe view afresh.
    _inModelView = false;
}

void MainManager::Load3DModel(const Entities::_3D::Content& c) {
    if (!aAManager || !modelParent) {
        Log::Error("AAManager 或 modelParent 为空！无法加载模型 " + c.modelUrl.value_or(""));
        // Show3DModel has already put up the loading display; with no load started, nothing else
        // would take it down.
        if (UI3DAni::Instance) UI3DAni::Instance->Show(false);
        return;
    }
    aAManager->Load3Dmodel(c, modelParent.get());
}

void MainManager::Load3DModel(const Entities::AllData& c) {
    if (!aAManager || !modelParent) {
        Log::Error("AAManager 或 modelParent 为空！无法加载模型 " + c.modelUrl.value_or(""));
        if (UI3DAni::Instance) UI3DAni::Instance->Show(false);
        return;
    }
    aAManager->Load3Dmodel(c, modelParent.get());
}

void MainManager::Load3DData(const Entities::_3D::Content& c) {
    if (uI3D) uI3D->LoadData(c);
}

void MainManager::Load3DData(const Entities::AllData& c) {
    if (uI3D) uI3D->LoadData(c);
}

void MainManager::SetSSAO(bool b) {
    engine::RenderPipeline* pipeline = engine::RenderPipeline::Instance();
    if (!pipeline) return;  // a world without a renderer has nothing to shade
    auto& features = pipeline->features();
    Log::Info("渲染特性数量: " + std::to_string(features.size()));
    // The effect is found by position alone: it has to be the second entry in the pipeline's
    // feature list. Reordering that list would make this switch act on another feature.
    if (features.size() < 2 || !features[1]) {
        Log::Error("渲染管线没有环境光遮蔽");
        return;
    }
    features[1]->SetActive(b);
}

std::shared_ptr<engine::Sprite> MainManager::GetUISprite(const std::string& name) const {
    return UIMain::Instance ? UIMain::Instance->GetUISprite(name) : nullptr;
}

int MainManager::GetLang() const {
    return UIMain::Instance ? UIMain::Instance->GetLang() : 0;
}

std::string MainManager::GetAudioLyricPath(const std::string& s) const {
    return aAManager ? aAManager->GetAudioLyricPath(s) : s;
}

float MainManager::GetAudioItemPos() const {
    return audioManager ? audioManager->GetItemPos() : 0.0f;
}

// Finds a stop's object on the route now selected in the UI. Stops are direct children of the
// route's "explain" object, named by their id in decimal, so id 305 matches the child "305". No UI
// gives route -1, which ends in null like an index past the last line.
SceneObject* MainManager::FineLineSprite(int32_t id) {
    LineManager* lines = LineManager::Instance;
    const int route = UIMain::Instance ? UIMain::Instance->GetCurIndex(2) : -1;
    if (!lines || route < 0 || route >= lines->LineCount() || !lines->_lines[size_t(route)]) return nullptr;
    SceneObject* explain = lines->_lines[size_t(route)]->FindChildOptional("explain");
    if (!explain) return nullptr;
    const std::string name = std::to_string(id);
    for (int i = 0; i < explain->childCount(); ++i)
        if (explain->GetChild(i)->name == name) return explain->GetChild(i);
    return nullptr;
}

void MainManager::Update3DLyric() {
    if (uI3D) uI3D->UpdateLyric();
}

void MainManager::ShowPanelTop(const Entities::CountryList& c) {
    Log::Info("ShowPanelTop: " + c.name.value_or(""));
    // Paused before the panel opens, so that this call cannot silence something the panel itself
    // starts.
    if (audioManager) audioManager->PauseItem();
    if (UIMain::Instance) UIMain::Instance->ShowPanelTop(c);
}

void MainManager::ShowPanelTop(const Entities::AllData& c) {
    Log::Info("ShowPanelTop: " + c.name.value_or(""));
    if (audioManager) audioManager->PauseItem();
    if (UIMain::Instance) UIMain::Instance->ShowPanelTop(c);
}

// Replaces a name still waiting or loading, so at most one such routine runs. The argument dur is
// the pause before loading begins, not the clip's length.
void MainManager::PlayEnAudio(const std::string& path, float dur) {
    StopEnAudio();
    routineEnAudio = StartRoutine(EnAudio(path, dur));
}

// Reaches only a name that has not started yet. Once the clip is handed to audioManager the
// routine is over, and this call leaves the sound alone.
void MainManager::StopEnAudio() {
    if (routineEnAudio.IsRunning()) StopRoutine(routineEnAudio);
}

// The path is taken by value because the routine lives on after PlayEnAudio has returned, when a
// reference to the caller's string could dangle.
engine::Routine MainManager::EnAudio(std::string path, float dur) {
    co_await engine::Wait(dur);
    // The clip is awaited here rather than played from the loader's callback, so that stopping
    // this routine also drops a clip that is still on the way.
    auto arrived = std::make_shared<std::shared_ptr<engine::AudioClip>>();
    // Both results live in shared storage: a loader callback may still fire after the routine was
    // stopped and its locals are gone.
    auto failed = std::make_shared<bool>(false);
    GetAudioClip(
        path, [arrived](std::shared_ptr<engine::AudioClip> clip) { *arrived = std::move(clip); },
        [failed] { *failed = true; }, 0);
    // Polled frame by frame: a capturing predicate inside the co_await expression is a
    // temporary that this compiler's coroutines have been seen to destroy twice.
    while (!*arrived && !*failed) co_await engine::NextFrame();
    // A failed load ends the routine quietly, with nothing played.
    if (*arrived && audioManager) audioManager->PlayItemName(*arrived);
}
