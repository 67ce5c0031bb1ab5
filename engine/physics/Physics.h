#pragma once
// Ray casts against the colliders of the current world. A ray from the screen comes from the
// camera (Camera::ScreenPointToRay) and is cast here:
//
//     RaycastHit hit;
//     if (Physics::Raycast(Camera::main()->ScreenPointToRay(Input::mousePosition()), hit)) ...
#include <vector>

#include "engine/core/Math.h"
#include "engine/physics/Collider.h"

namespace engine {

class Physics {
public:
    static constexpr int IgnoreRaycastLayer = 2;
    static constexpr int AllLayers = -1;
    // Every layer but "Ignore Raycast".
    static constexpr int DefaultRaycastLayers = ~(1 << IgnoreRaycastLayer);

    // Whether triangles of mesh colliders that face away from the ray are hit.
    static inline bool queriesHitBackfaces = false;

    // The nearest hit within maxDistance on the layers of layerMask.
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = Mathf::Infinity,
                        int layerMask = DefaultRaycastLayers);
    static bool Raycast(const Ray& ray, float maxDistance = Mathf::Infinity, int layerMask = DefaultRaycastLayers);
    // Every collider hit (its nearest point each), nearest first.
    static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = Mathf::Infinity,
                                              int layerMask = DefaultRaycastLayers);
    // The same into a caller's list (cleared first); returns the count.
    static int RaycastAll(const Ray& ray, std::vector<RaycastHit>& results, float maxDistance = Mathf::Infinity,
                          int layerMask = DefaultRaycastLayers);
};

}  // namespace engine
