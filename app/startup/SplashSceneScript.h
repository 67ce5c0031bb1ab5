#pragma once
// The splash scene's only job: hand over to the globe scene as soon as the engine is up.
#include <vector>

#include "engine/assets/Handle.h"
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

namespace engine {
class Texture;
class SpriteAtlas;
}  // namespace engine

class SplashSceneScript : public engine::Behaviour {
public:
    // The splash label; set in the scene, read by nothing.
    engine::Ref<engine::SceneObject> tmp;

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override {}
    void OnDestroy() override;
    void Click() {}

    engine::Routine DelayLoad();

private:
    engine::Routine StartRoutineBody();
    void PrefetchGlobe();

    // The globe's first pictures, loading while the splash is up (see PrefetchGlobe).
    std::vector<engine::Handle<engine::Texture>> _textures;
    bool _warmingInBackground = false;  // the globe's program variants, on worker threads
    std::vector<engine::Handle<engine::SpriteAtlas>> _atlases;
};

// Developer scene: T releases unreferenced assets, P loads the globe scene.
class EmptyScene : public engine::Behaviour {
public:
    void Start() override {}
    void Update() override;
};
