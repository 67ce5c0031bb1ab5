/*
 * Places a scene object in space as one of its components. The parent and child calls go through
 * the game object, which holds the tree, so there are no links here to keep in step. Setters for
 * world values convert to local ones and store just those.
 */
#pragma once
// Position, rotation and scale relative to the parent. Local values are plain fields; world
// values are derived through the parent chain on demand.
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

// Self moves or turns along the object's own rotated axes, World along the fixed ones.
enum class Space { Self, World };

class Transform : public Component {
public:
    // Can be written directly, since there is no cached matrix to refresh. With these defaults the
    // object coincides with its parent.
    Vector3 localPosition{0, 0, 0};
    Quaternion localRotation = Quaternion::identity();
    Vector3 localScale{1, 1, 1};

    Transform() = default;
    Transform(const Transform& o) = default;
    ~Transform() override;

    Vector3 position() const;
    void SetPosition(const Vector3& worldPosition);
    Quaternion rotation() const;
    void SetRotation(const Quaternion& worldRotation);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    // Replaces the whole rotation; the angles are relative to the world, not the parent.
    void SetEulerAngles(const Vector3& e) { SetRotation(Quaternion::Euler(e)); }
    Vector3 localEulerAngles() const { return localRotation.eulerAngles(); }
    void SetLocalEulerAngles(const Vector3& e) { localRotation = Quaternion::Euler(e); }
    Vector3 lossyScale() const;

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    Vector3 right() const { return rotation() * Vector3::right(); }

    Matrix4x4 localToWorldMatrix() const;
    // Builds and inverts the whole chain on each call; keep the result when converting many
    // points.
    Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }
    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 InverseTransformPoint(const Vector3& p) const;
    // Rotation only, so length is kept; TransformVector goes through the matrix and takes in scale
    // as well.
    Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(const Vector3& d) const { return Quaternion::Inverse(rotation()) * d; }
    Vector3 TransformVector(const Vector3& v) const;

    void Translate(const Vector3& delta, Space space = Space::Self);
    void Rotate(const Vector3& euler, Space space = Space::Self);
    void Rotate(const Vector3& axis, float angle, Space space = Space::Self);
    void RotateAround(const Vector3& point, const Vector3& axis, float angle);
    void LookAt(const Vector3& worldPosition, const Vector3& worldUp = Vector3::up());

    Transform* parent() const;
    // worldPositionStays keeps the world position, rotation and scale; false keeps the local ones.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const;
    Transform* GetChild(int index) const;
    // Slash path below this transform ("bg/btnLang"); inactive children are found too.
    Transform* Find(std::string_view path) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    Transform* root() const;
    bool IsChildOf(const Transform* other) const;
};

}  // namespace engine
