#pragma once
// A gallery of the parks of the browser's folder: one card per picture, in the order the
// pictures arrive. The gallery button shows it, its own button folds it away.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/routine/Routine.h"
#include "engine/scene/AssetRefs.h"

namespace engine {
class Button;
class SceneObject;
class Transform;
}  // namespace engine

class Park : public engine::Behaviour {
public:
    engine::TemplateRef Parkperfab;
    engine::Ref<engine::Transform> ParkParent;
    engine::Ref<engine::SceneObject> ParkScrollView;
    engine::Ref<engine::Button> ParkBtn;  // the globe mode's gallery button

    void Start() override;
    void OnParkBtn();

private:
    engine::Routine Fill();
};
