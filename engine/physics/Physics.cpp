/*
 * Casts a ray against the live colliders that are queryable and on a wanted layer. The nearest-hit
 * search shortens its range with every hit it accepts, while RaycastAll keeps the full range,
 * gathers the hits and sorts them; the other overloads forward to these two.
 */
#include "engine/physics/Physics.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"

namespace engine {

namespace {
[[maybe_unused]] const bool kPhysicsScoped = EngineScoped(Physics::queriesHitBackfaces);
}  // namespace
namespace {

// Needs a collider with an object, so IsQueryable must be checked first. The range check keeps the
// shift valid; layer 2 tests bit value 4, which DefaultRaycastLayers leaves out.
bool OnLayers(const Collider& c, int layerMask) {
    const int layer = c.gameObject()->layer;
    return layer >= 0 && layer < 32 && (layerMask & (1 << layer)) != 0;
}

}  // namespace

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask) {
    bool found = false;
    float best = maxDistance;
    RaycastHit h;
    for (Collider* c : Collider::All()) {
        if (!c->IsQueryable() || !OnLayers(*c, layerMask)) continue;
        // Only something nearer than the best so far can win; a tie keeps the earlier collider.
        if (c->Raycast(ray, h, best) && (!found || h.distance < best)) {
            // Written only on a win, so a cast that finds nothing leaves the caller's hit
            // unchanged.
            hit = h;
            best = h.distance;
            found = true;
        }
    }
    return found;
}

bool Physics::Raycast(const Ray& ray, float maxDistance, int layerMask) {
    RaycastHit hit;
    return Raycast(ray, hit, maxDistance, layerMask);
}

int Physics::RaycastAll(const Ray& ray, std::vector<RaycastHit>& results, float maxDistance, int layerMask) {
    results.clear();
    RaycastHit h;
    for (Collider* c : Collider::All()) {
        if (!c->IsQueryable() || !OnLayers(*c, layerMask)) continue;
        if (c->Raycast(ray, h, maxDistance)) results.push_back(h);
    }
    // Stable, so equal distances stay in list order.
    std::stable_sort(results.begin(), results.end(),
                     [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return int(results.size());
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, int layerMask) {
    std::vector<RaycastHit> results;
    RaycastAll(ray, results, maxDistance, layerMask);
    return results;
}

}  // namespace engine
