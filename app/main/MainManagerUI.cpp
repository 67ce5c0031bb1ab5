// What the main UI asks of the globe scene: sprites by name, clips and lyrics, the marker pulse,
// route stops, the spoken English name, and the way into the 3D view.
#include <string>

#include "app/assets/AAManager.h"
#include "app/globe/LineManager.h"
#include "app/main/MainManager.h"
#include "app/ui/UIMain.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/tween/TweenManager.h"

using engine::Log;
using engine::SceneObject;

namespace {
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

void MainManager::GetAudioClip(const std::string& s, AAManager::ClipCallback onSuccess, std::function<void()> onFailed,
                               float delay) {
    if (aAManager)
        aAManager->GetAudioClip(s, std::move(onSuccess), std::move(onFailed), delay);
    else {
        Log::Error("AAManager 为空！无法加载 " + s);
        if (onFailed) onFailed();
    }
}

void MainManager::ImgScale(engine::SceneObject* go, float scale, float duration) {
    sequence.Kill();
    if (!go) return;
    engine::Transform* t = &go->transform();
    const engine::Vector3 original = t->localScale;
    engine::Ref<engine::SpriteRenderer> sr = go->GetComponent<engine::SpriteRenderer>();
    if (sr) sr->sortingOrder = 20;
    auto get = [t] { return t->localScale; };
    auto set = [t](engine::Vector3 v) { t->localScale = v; };
    engine::Ref<engine::SceneObject> target = go;
    sequence = engine::Tweens::CreateSequence()
                   .Append(engine::Tweens::To(get, set, original * scale, duration))
                   .Append(engine::Tweens::To(get, set, original, duration))
                   .SetLoops(-1)
                   .SetLink(go->LifeToken())
                   .OnKill([target, original, sr] {
                       if (target) target->transform().localScale = original;
                       if (sr) sr->sortingOrder = 10;
                   });
}

void MainManager::StopImgScale() {
    sequence.Kill();
}

void MainManager::StopEarthHint() {
    StopImgScale();
    SetEarthTex("");
}

// The 3D view comes with the 3D panel; until then the way in says what it was asked.
void MainManager::Show3DModel(const Entities::_3D::Content& c) {
    Log::Info("MainManager.Show3DModel (stand-in): " + c.name.value_or(""));
}
void MainManager::Show3DModel(const Entities::AllData& c) {
    Log::Info("MainManager.Show3DModel (stand-in): " + c.name.value_or(""));
}
void MainManager::Load3DData(const Entities::_3D::Content& c) {
    Log::Info("MainManager.Load3DData (stand-in): " + c.name.value_or(""));
}
void MainManager::Load3DData(const Entities::AllData& c) {
    Log::Info("MainManager.Load3DData (stand-in): " + c.name.value_or(""));
}

std::string MainManager::GetAudioLyricPath(const std::string& s) const {
    return aAManager ? aAManager->GetAudioLyricPath(s) : s;
}

float MainManager::GetAudioItemPos() const {
    return audioManager ? audioManager->GetItemPos() : 0.0f;
}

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
    // Called ten times a second: said once, not every tick.
    if (_3dLyricNoted) return;
    _3dLyricNoted = true;
    Log::Info("MainManager.Update3DLyric (stand-in): the 3D panel has no lyric yet");
}

void MainManager::ShowPanelTop(const Entities::CountryList& c) {
    Log::Info("ShowPanelTop: " + c.name.value_or(""));
    if (audioManager) audioManager->PauseItem();
    if (UIMain::Instance) UIMain::Instance->ShowPanelTop(c);
}

void MainManager::ShowPanelTop(const Entities::AllData& c) {
    Log::Info("ShowPanelTop: " + c.name.value_or(""));
    if (audioManager) audioManager->PauseItem();
    if (UIMain::Instance) UIMain::Instance->ShowPanelTop(c);
}

void MainManager::PlayEnAudio(const std::string& path, float dur) {
    StopEnAudio();
    routineEnAudio = StartRoutine(EnAudio(path, dur));
}

void MainManager::StopEnAudio() {
    if (routineEnAudio.IsRunning()) StopRoutine(routineEnAudio);
}

engine::Routine MainManager::EnAudio(std::string path, float dur) {
    co_await engine::Wait(dur);
    // The clip is awaited here rather than played from the loader's callback, so that stopping
    // this routine also drops a clip that is still on the way.
    auto arrived = std::make_shared<std::shared_ptr<engine::AudioClip>>();
    auto failed = std::make_shared<bool>(false);
    GetAudioClip(
        path, [arrived](std::shared_ptr<engine::AudioClip> clip) { *arrived = std::move(clip); },
        [failed] { *failed = true; }, 0);
    // Polled frame by frame: a capturing predicate inside the co_await expression is a
    // temporary that this compiler's coroutines have been seen to destroy twice.
    while (!*arrived && !*failed) co_await engine::NextFrame();
    if (*arrived && audioManager) audioManager->PlayItemName(*arrived);
}
