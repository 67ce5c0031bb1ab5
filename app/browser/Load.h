#pragma once
// The category browser's start: waits for the packaged data folder, loads the globe and the
// picture and model bundles from it, builds the globe and hands it to the cameras, the markers
// and the controller, lets the browser read its files, then hides the loading screen. The
// progress bar runs over a fixed time; it does not measure the loads.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/routine/Routine.h"
#include "engine/scene/AssetRefs.h"
#include "engine/tween/Tween.h"

namespace engine {
class SceneObject;
class Slider;
class Transform;
}  // namespace engine

class Load : public engine::Behaviour {
public:
    engine::TemplateRef spriteTemplate;
    engine::TemplateRef rimLightTemplate;
    engine::TemplateRef gjxqTemplate;
    engine::Ref<engine::Slider> slider;
    engine::Ref<engine::SceneObject> loadingPanel;
    engine::Ref<engine::Transform> earthParent;
    std::string rimShader;  // the shader a rim-lit globe is drawn with instead
    engine::WaitInstruction wait = engine::Wait(0.01f);
    engine::TweenHandle t;

    // Set when the last step is through (the loading screen is hidden).
    bool done = false;

    void Awake() override;
    void Start() override;

private:
    engine::Routine Sequence();
    bool BuildEarth();
    void Done();
};
