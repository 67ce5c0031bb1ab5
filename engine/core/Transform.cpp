/*
 * Turns local values into world values and back by walking up the parents, which it finds through
 * the scene objects. Nothing is cached: a world read goes through the chain again, so a write to a
 * local field shows at once in the whole subtree.
 */
#include "engine/core/Transform.h"

#include <algorithm>

#include "engine/core/SceneObject.h"

namespace engine {

Transform::~Transform() = default;

Transform* Transform::parent() const {
    auto* p = gameObject() ? gameObject()->parent() : nullptr;
    return p ? &p->transform() : nullptr;
}

Matrix4x4 Transform::localToWorldMatrix() const {
    Matrix4x4 local = Matrix4x4::TRS(localPosition, localRotation, localScale);
    if (auto* p = parent()) return p->localToWorldMatrix() * local;
    return local;
}

Vector3 Transform::position() const {
    // Only the parent's matrix counts: local x 1 under an unrotated parent at x 10 with scale 2
    // gives 12, whatever the object's own rotation and scale.
    if (auto* p = parent()) return p->TransformPoint(localPosition);
    return localPosition;
}

void Transform::SetPosition(const Vector3& worldPosition) {
    if (auto* p = parent())
        localPosition = p->InverseTransformPoint(worldPosition);
    else
        localPosition = worldPosition;
}

Quaternion Transform::rotation() const {
    if (auto* p = parent()) return p->rotation() * localRotation;
    return localRotation;
}

void Transform::SetRotation(const Quaternion& worldRotation) {
    if (auto* p = parent())
        localRotation = Quaternion::Inverse(p->rotation()) * worldRotation;
    else
        localRotation = worldRotation;
}

Vector3 Transform::lossyScale() const {
    Vector3 s = localScale;
    // A per-axis product that leaves rotation out, so a rotated child of an unevenly scaled parent
    // gets an approximation.
    for (auto* p = parent(); p; p = p->parent()) s = Vector3::Scale(s, p->localScale);
    return s;
}

Vector3 Transform::TransformPoint(const Vector3& p) const {
    return localToWorldMatrix().MultiplyPoint3x4(p);
}

Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
    return worldToLocalMatrix().MultiplyPoint3x4(p);
}

Vector3 Transform::TransformVector(const Vector3& v) const {
    return localToWorldMatrix().MultiplyVector(v);
}

void Transform::Translate(const Vector3& delta, Space space) {
    if (space == Space::Self)
        SetPosition(position() + TransformDirection(delta));
    else
        SetPosition(position() + delta);
}

void Transform::Rotate(const Vector3& euler, Space space) {
    Quaternion q = Quaternion::Euler(euler);
    // On the right, q turns about the object's own axes; on the left, as below, about the world's.
    if (space == Space::Self)
        localRotation = localRotation * q;
    else
        SetRotation(q * rotation());
}

void Transform::Rotate(const Vector3& axis, float angle, Space space) {
    if (space == Space::Self)
        localRotation = localRotation * Quaternion::AngleAxis(angle, axis);
    else
        SetRotation(Quaternion::AngleAxis(angle, axis) * rotation());
}

void Transform::RotateAround(const Vector3& point, const Vector3& axis, float angle) {
    Quaternion q = Quaternion::AngleAxis(angle, axis);
    // The offset from point is turned and added back: a half turn about y takes x 3 around x 1 to
    // -1.
    SetPosition(point + q * (position() - point));
    SetRotation(q * rotation());
}

void Transform::LookAt(const Vector3& worldPosition, const Vector3& worldUp) {
    Vector3 dir = worldPosition - position();
    // Closer than about 1e-6 units there is no usable direction, so the rotation stays.
    if (dir.sqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(dir, worldUp));
}

void Transform::SetParent(Transform* p, bool worldPositionStays) {
    gameObject()->SetParent(p ? p->gameObject() : nullptr, worldPositionStays);
}

int Transform::childCount() const {
    return gameObject()->childCount();
}

Transform* Transform::GetChild(int index) const {
    auto* c = gameObject()->GetChild(index);
    return c ? &c->transform() : nullptr;
}

Transform* Transform::Find(std::string_view path) const {
    auto* c = gameObject()->FindChild(path);
    return c ? &c->transform() : nullptr;
}

int Transform::GetSiblingIndex() const {
    return gameObject()->GetSiblingIndex();
}
void Transform::SetSiblingIndex(int index) {
    gameObject()->SetSiblingIndex(index);
}

void Transform::SetAsLastSibling() {
    auto* p = gameObject()->parent();
    // SceneObject removes the object before clamping the index, so with 3 children 2 is the end; a
    // root passes a huge index and relies on the clamp.
    SetSiblingIndex(p ? p->childCount() - 1 : 1 << 30);
}

Transform* Transform::root() const {
    const SceneObject* o = gameObject();
    while (o->parent()) o = o->parent();
    return &o->transform();
}

bool Transform::IsChildOf(const Transform* other) const {
    // Starts at this transform, so it counts as its own child; a null other gives false.
    for (const Transform* t = this; t; t = t->parent())
        if (t == other) return true;
    return false;
}

}  // namespace engine
