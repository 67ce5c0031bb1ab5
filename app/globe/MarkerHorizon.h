#pragma once
// Keeps the markers on the globe's near side. A marker whose point has turned past the globe's
// edge would otherwise stick out beyond the limb (markers are turned towards the camera and
// stand a little above the surface). Each marker fades out over the last few degrees before its
// point reaches the limb and is not drawn beyond it; its collider follows the same rule, so a tap
// never lands on a marker the child cannot see.
//
// A marker that stands well above the surface (a high place) keeps a thin stalk down to its point,
// so it reads as standing on that place rather than floating over a neighbour.
//
// Sits on the marker container ("Img" of the globe) and looks after every marker under it.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {
class Transform;
class World;
}  // namespace engine

class MarkerHorizon : public engine::Behaviour {
public:
    // The globe's radius in its own frame: a marker's point is where the line from the globe's
    // centre to the marker meets the surface.
    float radius = 10;
    // Over this many degrees of the camera's height above a point's horizon the marker fades in.
    float fadeDegrees = 8;
    // Markers standing higher than this above the surface get a stalk of this width.
    float stalkMinHeight = 0.3f;
    float stalkWidth = 0.05f;
    // The stalk's child object under a marker.
    static constexpr const char* kStalkName = "stalk";

    // 1 while the camera is at least fadeDegrees above the horizon of the point of the globe
    // that lies under `markerWorld`, falling to 0 at the horizon; 0 on the far side.
    static float Visibility(engine::Vector3 globeCentre, float globeRadius, engine::Vector3 markerWorld,
                            engine::Vector3 eye, float fadeDegrees);

    void OnEnable() override;
    void OnDisable() override;

    // Fades, shows and hides every marker under this object for the main camera's position.
    void Apply();

private:
    engine::World* _hookWorld = nullptr;
    int _hook = 0;
};
