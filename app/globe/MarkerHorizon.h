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
// A marker stands on its place: the lower edge of its picture at the point where it was placed,
// the picture above it, whichever way the camera turns it. Markers draw over the globe and its
// shells (their material has no depth test), so the sphere never cuts one; this rule alone decides
// which are seen.
//
// Sits on the marker container ("Img" of the globe) and looks after every marker under it. When
// the container also carries a MarkerDeclutter, the shown markers are handed to it each frame and
// shown as it decides.
#include <vector>

#include "app/globe/MarkerDeclutter.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {
class Collider;
class SceneObject;
class SpriteRenderer;
class Transform;
class World;
}  // namespace engine

// Where a marker was placed (its parent's frame): the point its picture stands on. Kept on the
// marker because the picture's own position moves with the camera.
class MarkerStand : public engine::Component {
public:
    engine::Vector3 foot;
    engine::Vector3 placed;  // the local position written last; anything else is a new placement
    bool known = false;
    // A picked marker pulses (and draws in front): while it does, its room among the others is
    // the one it had at rest, so its neighbours do not come and go with the pulse.
    int restOrder = 0;
    engine::Vector3 restScale;
};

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

    // The point a marker stands on, in the world; false for an object this has not placed.
    static bool FootOf(const engine::SceneObject& marker, engine::Vector3& world);

private:
    struct Walked {
        engine::SceneObject* object;
        engine::SpriteRenderer* sprite;
        engine::Collider* collider;
        engine::Vector3 foot;  // world
        float alpha;
        int view;  // index into _views, -1 when not judged by the declutter
    };
    void Walk(engine::Transform& t, engine::Vector3 centre, float radius, const ScreenProjector& view);

    engine::Matrix4x4 _globeFrame;  // world to the globe's frame, this frame
    std::vector<Walked> _walked;
    std::vector<MarkerView> _views;
    engine::World* _hookWorld = nullptr;
    int _hook = 0;
};
