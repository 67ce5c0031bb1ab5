/*
 * Tests rays against boxes, spheres and triangle meshes, and keeps the list of live colliders, a
 * service of the current engine, that physics queries walk. Collider::Raycast takes the ray into
 * the object's local frame, lets the shape's LocalRaycast find the distance and local normal, then
 * finishes the hit in world terms; spheres skip this and cast in world space. Constructors and the
 * destructor keep the list current. A mesh collider without triangles of its own asks one shared
 * source for them when its shape is first needed.
 */
#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine {

// Live colliders with O(1) removal: each knows its slot.
struct ColliderRegistry {
    std::vector<Collider*> list;
    static std::vector<Collider*>& List() { return Engine::Current().Service<ColliderRegistry>().list; }
    static void Add(Collider* c) {
        // Taken before the push, so it is the slot the collider is about to fill.
        c->_registryIndex = List().size();
        List().push_back(c);
    }
    // Fills the gap with the last entry, so nothing shifts but the list order changes: removing B
    // from A B C D leaves A D C, and D's index becomes 1.
    static void Remove(Collider* c) {
        auto& l = List();
        size_t i = c->_registryIndex;
        // A collider that is not at its noted slot in this list is left alone, so another one's
        // entry is never removed in its place.
        if (i >= l.size() || l[i] != c) return;
        l[i] = l.back();
        l[i]->_registryIndex = i;
        l.pop_back();
    }
};

namespace {

struct MeshSourceSlot {
    MeshCollider::MeshSource source;
};

MeshCollider::MeshSource& Source() {
    return Engine::Current().Service<MeshSourceSlot>().source;
}

// n' = (M^-1)^T n: the normal of a surface carried by the matrix whose inverse is `worldToLocal`.
Vector3 NormalToWorld(const Matrix4x4& worldToLocal, Vector3 n) {
    // Indices run down the columns, which applies the transpose. With x scaled by 2, normal (1, 1,
    // 0) becomes (0.5, 1, 0), still at right angles to the stretched surface direction (2, -1, 0).
    // The length is not kept, so the caller normalises.
    const Matrix4x4& m = worldToLocal;
    return Vector3(m(0, 0) * n.x + m(1, 0) * n.y + m(2, 0) * n.z, m(0, 1) * n.x + m(1, 1) * n.y + m(2, 1) * n.z,
                   m(0, 2) * n.x + m(1, 2) * n.y + m(2, 2) * n.z);
}

// Slab test of origin + t * dir against the box. `enter` is where the ray comes in (negative
// when the origin is inside), `axis` and `sign` the face it comes through.
bool SlabTest(const Bounds& box, Vector3 origin, Vector3 dir, float& enter, float& exit, int& axis, float& sign) {
    const Vector3 lo = box.min(), hi = box.max();
    enter = -Mathf::Infinity;
    exit = Mathf::Infinity;
    axis = 0;
    sign = -1;
    for (int i = 0; i < 3; ++i) {
        // Parallel to this pair of faces: dividing would blow up, and the ray either lies between
        // them all along or misses the box.
        if (std::fabs(dir[i]) < 1e-12f) {
            if (origin[i] < lo[i] || origin[i] > hi[i]) return false;
            continue;
        }
        // For a side from -0.5 to 0.5, origin -2 and direction 1 give t1 = 1.5 and t2 = 2.5,
        // entered through the low face.
        float t1 = (lo[i] - origin[i]) / dir[i];
        float t2 = (hi[i] - origin[i]) / dir[i];
        float faceSign = -1;  // entering through the low face: its normal points down the axis
        if (t1 > t2) {
            std::swap(t1, t2);
            faceSign = 1;
        }
        // The ray is inside the box only once it is inside all three slabs, so the latest entry
        // and the earliest exit count. On equal entries, as at an edge, the earlier axis keeps the
        // face.
        if (t1 > enter) {
            enter = t1;
            axis = i;
            sign = faceSign;
        }
        exit = std::min(exit, t2);
        if (enter > exit) return false;
    }
    // A negative exit means the whole box lies behind the origin.
    return exit >= 0;
}

}  // namespace

// ---- RaycastHit ----

Transform* RaycastHit::transform() const {
    return collider ? &collider->transform() : nullptr;
}
SceneObject* RaycastHit::gameObject() const {
    return collider ? collider->gameObject() : nullptr;
}

// ---- Collider ----

Collider::Collider() {
    ColliderRegistry::Add(this);
}
// The copy registers itself and gets its own slot; sharing the index of `o` would break removal.
Collider::Collider(const Collider& o) : Component(o), enabled(o.enabled) {
    ColliderRegistry::Add(this);
}
Collider::~Collider() {
    ColliderRegistry::Remove(this);
}

const std::vector<Collider*>& Collider::All() {
    return ColliderRegistry::List();
}

bool Collider::IsQueryable() const {
    if (!enabled) return false;
    SceneObject* go = gameObject();
    if (!go || !go->world()) return false;
    World* current = World::Current();
    // With no current world this check is skipped, and a collider in any world can pass.
    if (current && go->world() != current) return false;
    return go->activeInHierarchy();
}

bool Collider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
    // Written as a negation so that a NaN distance is refused too.
    if (!gameObject() || !(maxDistance >= 0)) return false;
    if (CastsInWorld()) {
        if (!WorldRaycast(ray, maxDistance, hit)) return false;
        hit.collider = const_cast<Collider*>(this);
        return true;
    }
    const Matrix4x4 localToWorld = transform().localToWorldMatrix();
    // Such a matrix has no inverse to take the ray through.
    if (localToWorld.determinant() == 0.0f) return false;  // flattened to nothing
    const Matrix4x4 worldToLocal = localToWorld.inverse();
    const Vector3 origin = worldToLocal.MultiplyPoint3x4(ray.origin);
    // Left unnormalised on purpose. Under a scale of 2 a unit direction shrinks to 0.5; from world
    // x = -5, local -2.5, a unit box is met at (-0.5 + 2.5) / 0.5 = 4, the true world distance to
    // its face at -1.
    const Vector3 dir = worldToLocal.MultiplyVector(ray.direction);
    // A separate hit leaves the caller's untouched on a miss and starts with triangleIndex at -1,
    // which boxes rely on.
    RaycastHit h;
    if (!LocalRaycast(origin, dir, maxDistance, h)) return false;
    h.point = ray.GetPoint(h.distance);
    h.normal = NormalToWorld(worldToLocal, h.normal).normalized();
    h.collider = const_cast<Collider*>(this);
    hit = h;
    return true;
}

Bounds Collider::bounds() const {
    const Bounds local = LocalBounds();
    if (!gameObject()) return local;
    const Matrix4x4 m = transform().localToWorldMatrix();
    const Vector3 lo = local.min(), hi = local.max();
    // Starts from the low corner and adds the other seven; the bits of i choose low or high per
    // axis, so i = 5 takes high x, low y, high z. Under rotation the result can be larger than the
    // shape.
    Bounds b(m.MultiplyPoint3x4(lo), Vector3::zero());
    for (int i = 1; i < 8; ++i)
        b.Encapsulate(m.MultiplyPoint3x4(Vector3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z)));
    return b;
}

// ---- BoxCollider ----

bool BoxCollider::LocalRaycast(Vector3 origin, Vector3 dir, float maxDistance, RaycastHit& hit) const {
    float enter, exit, sign;
    int axis;
    if (!SlabTest(LocalBounds(), origin, dir, enter, exit, axis, sign)) return false;
    // A ray that starts inside the box does not hit it.
    if (enter < 0 || enter > maxDistance) return false;
    hit.distance = enter;
    Vector3 n;
    n[axis] = sign;
    hit.normal = n;
    return true;
}

// ---- SphereCollider ----

Vector3 SphereCollider::worldCenter() const {
    return gameObject() ? transform().localToWorldMatrix().MultiplyPoint3x4(center) : center;
}

float SphereCollider::worldRadius() const {
    if (!gameObject()) return radius;
    const Vector3 s = transform().localToWorldMatrix().lossyScale();
    // Absolute values keep a mirrored object's radius positive: radius 0.5 under scale (2, -3, 1)
    // gives 1.5.
    return radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
}

Bounds SphereCollider::LocalBounds() const {
    // Bounds takes a full size, hence the diameter.
    return Bounds(center, Vector3::one() * (2.0f * radius));
}

bool SphereCollider::WorldRaycast(const Ray& ray, float maxDistance, RaycastHit& hit) const {
    const Vector3 c = worldCenter();
    const float r = worldRadius();
    // Also refuses NaN, and protects the division by r below.
    if (!(r > 0)) return false;
    const Vector3 oc = ray.origin - c;
    const float cc = oc.sqrMagnitude() - r * r;
    if (cc < 0) return false;  // the ray starts inside
    // Solves t² + 2bt + cc = 0, which holds only for a unit direction. With radius 1 and the
    // centre 5 ahead, b = -5, cc = 24 and disc = 1, so the nearer root is t = 4.
    const float b = Vector3::Dot(oc, ray.direction);
    const float disc = b * b - cc;
    if (disc < 0) return false;
    const float t = -b - std::sqrt(disc);
    if (t < 0 || t > maxDistance) return false;
    hit.distance = t;
    hit.point = ray.GetPoint(t);
    hit.normal = ((hit.point - c) / r).normalized();
    // `hit` is filled in place and may still hold a mesh's index from an earlier cast.
    hit.triangleIndex = -1;
    return true;
}

// ---- MeshCollider ----

void MeshCollider::SetMesh(std::vector<Vector3> positions, std::vector<uint32_t> indices) {
    _positions = std::move(positions);
    _indices.clear();
    _indices.reserve(indices.size() - indices.size() % 3);
    const size_t n = _positions.size();
    // An incomplete triple at the end is ignored: 7 indices give two triangles. Dropped triangles
    // shift later ones down, so a hit's triangleIndex counts the kept ones.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        if (indices[i] >= n || indices[i + 1] >= n || indices[i + 2] >= n) continue;
        _indices.insert(_indices.end(), {indices[i], indices[i + 1], indices[i + 2]});
    }
    _bounds = Bounds();
    if (!_positions.empty()) {
        // Grown from the first point, since an empty box at the origin would stretch the bounds to
        // include it.
        _bounds = Bounds(_positions[0], Vector3::zero());
        for (const Vector3& p : _positions) _bounds.Encapsulate(p);
    }
    _askedSource = true;  // triangles of its own: the source is not asked
}

void MeshCollider::SetTriangles(const std::vector<Vector3>& corners) {
    const size_t n = corners.size() - corners.size() % 3;
    std::vector<uint32_t> idx(n);
    for (size_t i = 0; i < n; ++i) idx[i] = uint32_t(i);
    SetMesh(std::vector<Vector3>(corners.begin(), corners.begin() + std::ptrdiff_t(n)), std::move(idx));
}

void MeshCollider::SetMeshSource(MeshSource source) {
    Source() = std::move(source);
}

void MeshCollider::EnsureMesh() const {
    if (_askedSource) return;
    // Set before asking, so a source that returns false is not asked again at every cast;
    // RefreshFromSource clears it.
    _askedSource = true;
    if (!Source() || !gameObject()) return;
    std::vector<Vector3> pos;
    std::vector<uint32_t> idx;
    if (Source()(*gameObject(), pos, idx)) const_cast<MeshCollider*>(this)->SetMesh(std::move(pos), std::move(idx));
}

Bounds MeshCollider::LocalBounds() const {
    EnsureMesh();
    return _bounds;
}

bool MeshCollider::LocalRaycast(Vector3 o, Vector3 d, float maxDistance, RaycastHit& hit) const {
    EnsureMesh();
    if (_indices.empty()) return false;
    {
        float enter, exit, sign;
        int axis;
        // A flat mesh has a flat box; widen it a hair so the slab test does not lose it to rounding.
        Bounds b = _bounds;
        b.Expand(1e-4f * std::max(1.0f, b.size().magnitude()));
        // Unlike a box collider, a negative `enter` is accepted: a ray may start within the bounds
        // and still meet a triangle.
        if (!SlabTest(b, o, d, enter, exit, axis, sign) || enter > maxDistance) return false;
    }
    const bool backfaces = Physics::queriesHitBackfaces;
    float best = maxDistance;
    int bestTri = -1;
    float bu = 0, bv = 0;
    Vector3 bestNormal;
    const size_t count = _indices.size();
    for (size_t i = 0; i < count; i += 3) {
        const Vector3 a = _positions[_indices[i]], b = _positions[_indices[i + 1]], c = _positions[_indices[i + 2]];
        const Vector3 e1 = b - a, e2 = c - a;
        const Vector3 p = Vector3::Cross(d, e2);
        const float det = Vector3::Dot(e1, p);
        // det equals -Dot(d, n), so it nears zero as the ray runs along the triangle's plane.
        if (std::fabs(det) < 1e-12f) continue;  // edge-on
        const Vector3 n = Vector3::Cross(e1, e2);
        // In front when the ray runs against the normal.
        if (!backfaces && Vector3::Dot(d, n) >= 0) continue;
        const float inv = 1.0f / det;
        const Vector3 s = o - a;
        // u is the weight of corner b and v that of c; a negative weight or a sum above 1 puts the
        // point outside the triangle.
        const float u = Vector3::Dot(s, p) * inv;
        if (u < 0 || u > 1) continue;
        const Vector3 q = Vector3::Cross(s, e1);
        const float v = Vector3::Dot(d, q) * inv;
        if (v < 0 || u + v > 1) continue;
        const float t = Vector3::Dot(e2, q) * inv;
        // A first hit exactly at maxDistance counts; after that a tie, as on a shared edge, keeps
        // the earlier triangle.
        if (t < 0 || t > best || (t == best && bestTri >= 0)) continue;
        best = t;
        bestTri = int(i / 3);
        bu = u;
        bv = v;
        bestNormal = n;
    }
    if (bestTri < 0) return false;
    hit.distance = best;
    hit.normal = bestNormal;
    hit.triangleIndex = bestTri;
    // Weights of a, b and c in that order, summing to 1: u = 0.25 and v = 0.5 give (0.25, 0.25,
    // 0.5).
    hit.barycentricCoordinate = Vector3(1 - bu - bv, bu, bv);
    return true;
}

// ---- registration ----

// `enabled` lives on the base class, so its field is named with its type spelled out.
#define GLOBE_COLLIDER_ENABLED ::engine::MakeField<Self, bool>("enabled", &Self::enabled)
GLOBE_COMPONENT(BoxCollider, GLOBE_COLLIDER_ENABLED, FIELD(center), FIELD(size));
GLOBE_COMPONENT(SphereCollider, GLOBE_COLLIDER_ENABLED, FIELD(center), FIELD(radius));
// Only `enabled` is listed; triangles come from SetMesh or the mesh source.
GLOBE_COMPONENT(MeshCollider, GLOBE_COLLIDER_ENABLED);
#undef GLOBE_COLLIDER_ENABLED

void RegisterPhysicsComponents() {
    GlobeRegister_BoxCollider();
    GlobeRegister_SphereCollider();
    GlobeRegister_MeshCollider();
}

}  // namespace engine
