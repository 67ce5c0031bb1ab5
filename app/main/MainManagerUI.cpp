// What the main UI asks of the globe scene: sprites by name, clips, the marker pulse, and the
// way into the 3D view.
#include "app/assets/AAManager.h"
#include "app/main/MainManager.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/tween/TweenManager.h"

using engine::Log;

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
    else
        Log::Error("AAManager 为空！");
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
