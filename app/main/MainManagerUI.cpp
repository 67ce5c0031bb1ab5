// What the main UI asks of the main controller while it shows a place: narration and lyric
// files, content pictures, the marker pulse, route stops, the spoken English name, and the way
// into the close-up model view.
#include <string>

#include "app/globe/LineManager.h"
#include "app/main/MainManager.h"
#include "app/ui/UIMain.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Sprite.h"
#include "engine/tween/TweenManager.h"

using engine::Log;
using engine::SceneObject;

namespace {

std::shared_ptr<engine::Sprite> SpriteOf(const std::shared_ptr<engine::SpriteAtlas>& atlas, const std::string& name) {
    return atlas ? atlas->GetSprite(name) : nullptr;
}

}  // namespace

void MainManager::GetAudioClip(const std::string& s, AAManager::ClipCallback onSuccess, std::function<void()> onFailed,
                               float delay) {
    if (!aAManager) {
        Log::Error("AAManager 为空！无法加载 " + s);
        if (onFailed) onFailed();
        return;
    }
    aAManager->GetAudioClip(s, std::move(onSuccess), std::move(onFailed), delay);
}

std::string MainManager::GetAudioLyricPath(const std::string& s) const {
    return aAManager ? aAManager->GetAudioLyricPath(s) : s;
}

std::shared_ptr<engine::Sprite> MainManager::GetCountrySprite(const std::string& name) const {
    return SpriteOf(saCountry, name);
}

std::shared_ptr<engine::Sprite> MainManager::GetCommonSprite(const std::string& name) const {
    return SpriteOf(saCommon, name);
}

std::shared_ptr<engine::Sprite> MainManager::GetLineSprite(const std::string& name) const {
    return SpriteOf(saLine, name);
}

float MainManager::GetAudioItemPos() const {
    return audioManager ? audioManager->GetItemPos() : 0.0f;
}

void MainManager::ImgScale(SceneObject* go, float scale, float duration) {
    // The kill action of the running pulse puts its marker back first.
    sequence.Kill();
    if (!go) return;
    engine::Ref<SceneObject> marker = go;
    const engine::Vector3 rest = go->transform().localScale;
    auto* sr = go->GetComponent<engine::SpriteRenderer>();
    if (sr) sr->sortingOrder = 20;
    auto scaleTo = [marker](engine::Vector3 to, float seconds) {
        return engine::Tweens::To([marker] { return marker ? marker->transform().localScale : engine::Vector3{}; },
                                  [marker](engine::Vector3 v) {
                                      if (marker) marker->transform().localScale = v;
                                  },
                                  to, seconds);
    };
    sequence = engine::Tweens::CreateSequence()
                   .Append(scaleTo(rest * scale, duration))
                   .Append(scaleTo(rest, duration))
                   .SetLoops(-1)
                   .OnKill([marker, rest] {
                       if (!marker) return;
                       marker->transform().localScale = rest;
                       if (auto* r = marker->GetComponent<engine::SpriteRenderer>()) r->sortingOrder = 10;
                   });
}

void MainManager::StopImgScale() {
    sequence.Kill();
}

void MainManager::StopEarthHint() {
    StopImgScale();
    SetEarthTex("");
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

// The close-up model view and its panel come with the 3D panel; until then the request is
// only logged, so the detail's model button is visibly wired.
void MainManager::Show3DModel(const Entities::AllData& c) {
    Log::Info("MainManager.Show3DModel (stand-in): " + c.modelUrl.value_or(""));
}

void MainManager::Load3DData(const Entities::AllData& c) {
    Log::Info("MainManager.Load3DData (stand-in): " + c.name.value_or(""));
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
    co_await engine::WaitUntil([arrived, failed] { return *arrived || *failed; });
    if (*arrived && audioManager) audioManager->PlayItemName(*arrived);
}
