#pragma once
// The globe's registry for what stands on its surface: the marker template and the marker
// container the loading code hands it, the country shapes under "Gjxq", and the marker of the
// user's own position. It also offers scene controls a walk through the country shapes and a
// flight to China.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/routine/Routine.h"
#include "engine/scene/AssetRefs.h"

namespace engine {
class SceneObject;
class Transform;
}  // namespace engine

class EarthPoints : public engine::Behaviour {
public:
    engine::TemplateRef SpriteTemplate;
    engine::Ref<engine::Transform> Parent;
    std::vector<engine::Ref<engine::Transform>> transCountries;
    engine::Ref<engine::SceneObject> myLocation;

    // Set in Awake and never cleared by this object's own end: the globe lives as long as the scene.
    static EarthPoints* Instance;

    // One reusable 0.01 s wait between the steps of the routines.
    engine::WaitInstruction waitS = engine::Wait(0.01f);
    // The longest marker name met while loading the category browser's markers.
    std::string maxname;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Shows the country outlines under "Gjxq" one after another, 0.01 s apart: each country
    // object active, its outline drawn.
    engine::Routine ShowCountries();
    void MoveToChina1();
    engine::Routine MoveToChina();
    // Puts the position marker inside the globe, out of sight; it stays active.
    void HideMyLocaion();

    // The category browser's featured places as markers, from its featured file: pictures from
    // the preloaded globe-picture atlas, or each fetched on its own (defined with the browser).
    engine::Routine LoadJingXuan();
    engine::Routine LoadImages();

    // The point of the globe frame for a longitude and latitude, longitude first.
    engine::Vector3 Conversion(float lng, float lat);
};
