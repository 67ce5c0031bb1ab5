#pragma once
// Shapes that ray casts can hit. A collider's shape is given in its object's local frame and
// follows the object's world matrix, scale and rotation included. Disabled colliders, colliders
// on inactive objects and colliders outside the current world are never hit.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class Collider;
class SceneObject;

struct RaycastHit {
    Vector3 point;       // world
    Vector3 normal;      // world, unit length: the outward normal of the surface hit
    float distance = 0;  // world units along the ray
    Ref<Collider> collider;
    int triangleIndex = -1;  // mesh colliders: the triangle hit, else -1
    Vector3 barycentricCoordinate;

    Transform* transform() const;
    SceneObject* gameObject() const;
};

class Collider : public Component {
public:
    bool enabled = true;

    Collider();
    Collider(const Collider& o);
    ~Collider() override;

    // The ray against this shape alone (layers and other colliders play no part). False when
    // the ray starts inside a box or a sphere, misses, or meets the shape beyond maxDistance.
    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const;

    // True when ray casts can hit this collider now: enabled, on an object that is active in
    // the hierarchy of the current world.
    bool IsQueryable() const;

    // World-space box around the shape.
    Bounds bounds() const;

    // Every live collider (in or out of a world), in no particular order.
    static const std::vector<Collider*>& All();

protected:
    // The test in the object's frame. `dir` is the world ray's unit direction taken into the
    // local frame and not normalised again, so the parameter t of origin + t * dir is the world
    // distance. Fills hit.distance with t and hit.normal with the local normal (any length);
    // the caller finishes the hit.
    virtual bool LocalRaycast(Vector3 origin, Vector3 dir, float maxDistance, RaycastHit& hit) const = 0;
    virtual Bounds LocalBounds() const = 0;
    // Spheres keep their shape under non-uniform scale, so they cast in world space.
    virtual bool CastsInWorld() const { return false; }
    virtual bool WorldRaycast(const Ray&, float, RaycastHit&) const { return false; }

private:
    friend struct ColliderRegistry;
    size_t _registryIndex = 0;
};

class BoxCollider : public Collider {
public:
    Vector3 center{0, 0, 0};
    Vector3 size{1, 1, 1};

protected:
    bool LocalRaycast(Vector3 origin, Vector3 dir, float maxDistance, RaycastHit& hit) const override;
    Bounds LocalBounds() const override { return Bounds(center, size); }
};

// Radius in local units, scaled by the largest absolute scale of the object, so the shape stays
// a sphere.
class SphereCollider : public Collider {
public:
    Vector3 center{0, 0, 0};
    float radius = 0.5f;

    Vector3 worldCenter() const;
    float worldRadius() const;

protected:
    bool LocalRaycast(Vector3, Vector3, float, RaycastHit&) const override { return false; }
    bool CastsInWorld() const override { return true; }
    bool WorldRaycast(const Ray& ray, float maxDistance, RaycastHit& hit) const override;
    Bounds LocalBounds() const override;
};

// A triangle list in the object's local frame. A triangle's front is the side from which its
// corners run clockwise (its normal is Cross(b - a, c - a), as for Plane(a, b, c)). The sides
// are those of the local frame: a mirroring scale does not swap them, as the renderer does not
// turn a mirrored model inside out. Back faces are hit only when Physics::queriesHitBackfaces
// is set.
class MeshCollider : public Collider {
public:
    // Copies the mesh's CPU data; indices in threes. Indices out of range drop their triangle.
    void SetMesh(std::vector<Vector3> positions, std::vector<uint32_t> indices);
    // One triangle per three points.
    void SetTriangles(const std::vector<Vector3>& cornerTriples);
    const std::vector<Vector3>& positions() const { return _positions; }
    const std::vector<uint32_t>& indices() const { return _indices; }
    int triangleCount() const { return int(_indices.size() / 3); }

    // Where a collider without triangles of its own gets them: the renderer's mesh on the same
    // object. Asked once, at the first ray cast that reaches the collider.
    using MeshSource = std::function<bool(const SceneObject&, std::vector<Vector3>&, std::vector<uint32_t>&)>;
    static void SetMeshSource(MeshSource source);
    // Asks the mesh source again at the next ray cast (after the renderer's mesh changed).
    void RefreshFromSource() { _askedSource = false; }

protected:
    bool LocalRaycast(Vector3 origin, Vector3 dir, float maxDistance, RaycastHit& hit) const override;
    Bounds LocalBounds() const override;

private:
    // Filled from the mesh source on first use; ray casts are const, so these are mutable.
    void EnsureMesh() const;

    mutable std::vector<Vector3> _positions;
    mutable std::vector<uint32_t> _indices;
    mutable Bounds _bounds;
    mutable bool _askedSource = false;
};

// Makes sure the colliders are known to scene files even when nothing else pulls in their code.
void RegisterPhysicsComponents();

}  // namespace engine
