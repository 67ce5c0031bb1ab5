/*
 * Implements the vector, rotation, matrix, intersection and colour arithmetic as functions on
 * plain values, with no shared state; only the damping functions carry something between calls, in
 * the caller's velocity. Angles are degrees at the interface and radians or half angles inside.
 * Rotations built from axes go through FromRotationColumns, and both the inverse and the
 * determinant come from Invert. Matrices act on column vectors, with the translation in column 3.
 * Many degenerate inputs, such as a zero axis or a singular matrix, are caught early and get a
 * fixed result instead of a division by zero.
 */
#include "engine/core/Math.h"

#include <ostream>
#include <utility>

namespace engine {

namespace {

// Kept in double so that eulerAngles loses no precision before WrapDegrees narrows the result to
// float.
constexpr double kRad2DegD = 180.0 / 3.14159265358979323846;

// Degrees in double into [0, 360) as a float. A value just under 360 that rounds up to 360
// in float is 0, so a rotation that is numerically a hair below zero never reads back as 360.
float WrapDegrees(double degrees) {
    // fmod keeps the sign of its first argument, so -30 stays -30 and needs the added turn to
    // become 330, while 450 becomes 90.
    double d = std::fmod(degrees, 360.0);
    if (d < 0.0) d += 360.0;
    float f = static_cast<float>(d) + 0.0f;  // + 0 turns -0 into 0
    return f >= 360.0f ? 0.0f : f;
}

// Rotation matrix with the given orthonormal columns (images of +X, +Y, +Z) to a quaternion.
Quaternion FromRotationColumns(Vector3 c0, Vector3 c1, Vector3 c2) {
    const float m00 = c0.x, m10 = c0.y, m20 = c0.z;
    const float m01 = c1.x, m11 = c1.y, m21 = c1.z;
    const float m02 = c2.x, m12 = c2.y, m22 = c2.z;
    const float trace = m00 + m11 + m22;
    Quaternion q;
    // Divide by the largest of the four candidates so that no step loses precision.
    if (trace > 0.0f) {
        // For a unit quaternion the trace is 4w² - 1, so s is 4w, and a difference such as m21 -
        // m12 is 4xw, which leaves x after the division. The identity has trace 3, giving s = 4
        // and w = 1.
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        // Here s is 4x, and the other components come from sums such as m01 + m10 = 4xy. A half
        // turn about X has the diagonal (1, -1, -1): s = 4 and x = 1, where the first branch would
        // have divided by zero.
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    // Columns that are slightly off orthonormal through rounding would otherwise give a quaternion
    // that is not of unit length.
    return q.normalized();
}

// Some unit vector at right angles to the unit vector v.
Vector3 AnyPerpendicular(Vector3 v) {
    // The cross product with the X axis vanishes when v lies along X; in that case the Y axis is
    // certain to be far from v.
    Vector3 axis = Vector3::Cross(v, Vector3::right());
    if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(v, Vector3::up());
    return axis.normalized();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Mathf

float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float deltaTime,
                        float maxSpeed) {
    // Written as a negated comparison so that NaN also returns here. The velocity is left as it
    // was, so a paused frame does not disturb the motion.
    if (!(deltaTime > 0.0f)) return current;
    // Critically damped spring, integrated with a Taylor approximation of exp(-omega * dt).
    smoothTime = Max(0.0001f, smoothTime);
    // With smoothTime 0.5 and deltaTime 0.1, omega is 4, x is 0.4 and decay is about 0.670, which
    // matches exp(-0.4).
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float originalTarget = target;
    // The speed limit works by shortening the distance the spring sees: at maxSpeed 10 and
    // smoothTime 0.5 it never acts on more than 5 units. The target is moved to match, which is
    // why the real one is saved first.
    const float maxChange = maxSpeed * smoothTime;
    const float change = Clamp(current - target, -maxChange, maxChange);
    target = current - change;
    const float temp = (currentVelocity + omega * change) * deltaTime;
    // temp must be computed from the old velocity before this line replaces it. The caller has to
    // pass the same velocity variable back on the next call, one for each value being damped.
    currentVelocity = (currentVelocity - omega * temp) * decay;
    float output = target + (change + temp) * decay;
    // Never step past the target: a large deltaTime would otherwise overshoot.
    const float toTarget = originalTarget - current;
    // Compares with the saved target, not the shortened one. Clearing the velocity keeps the next
    // call from carrying on past the target.
    if ((toTarget > 0.0f && output > originalTarget) || (toTarget < 0.0f && output < originalTarget)) {
        output = originalTarget;
        currentVelocity = 0.0f;
    }
    return output;
}

// ---------------------------------------------------------------------------------------------
// Vector2

Vector2 Vector2::MoveTowards(Vector2 current, Vector2 target, float maxDistanceDelta) {
    Vector2 d = target - current;
    float dist = d.magnitude();
    // The zero test matters for a negative maxDistanceDelta, which moves away from the target and
    // would otherwise divide by zero when the points coincide. From (0, 0) to (3, 4) with a delta
    // of 2 the distance is 5 and the result (1.2, 1.6).
    if (dist <= maxDistanceDelta || dist == 0.0f) return target;
    return current + d / dist * maxDistanceDelta;
}

Vector2 Vector2::ClampMagnitude(Vector2 v, float maxLength) {
    // Comparing squares spares the square root for vectors that are already short enough.
    if (v.sqrMagnitude() > maxLength * maxLength) return v.normalized() * maxLength;
    return v;
}

float Vector2::Angle(Vector2 from, Vector2 to) {
    // atan2 of cross and dot stays accurate for tiny angles, where acos of the dot does not.
    float cross = from.x * to.y - from.y * to.x;
    // Dropping the sign of the cross product gives 0 to 180 degrees. Neither vector needs unit
    // length, since both arguments scale by the same product of lengths.
    return std::atan2(std::fabs(cross), Dot(from, to)) * Mathf::Rad2Deg;
}

float Vector2::SignedAngle(Vector2 from, Vector2 to) {
    // Positive when the turn goes from +X towards +Y: from (1, 0) to (0, 1) the cross term is 1
    // and the result +90.
    return Angle(from, to) * Mathf::Sign(from.x * to.y - from.y * to.x);
}

// ---------------------------------------------------------------------------------------------
// Vector3

Vector3 Vector3::Slerp(Vector3 a, Vector3 b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

Vector3 Vector3::SlerpUnclamped(Vector3 a, Vector3 b, float t) {
    const float ma = a.magnitude(), mb = b.magnitude();
    // A vector of almost no length has no usable direction to turn, so the blend is linear.
    if (ma < 1e-6f || mb < 1e-6f) return LerpUnclamped(a, b, t);
    const Vector3 da = a / ma, db = b / mb;
    // Length and direction are blended separately. Halfway from (2, 0, 0) to (0, 4, 0) the length
    // is 3 and the direction has turned by 45 degrees, giving about (2.12, 2.12, 0).
    const float length = ma + (mb - ma) * t;
    const float theta = std::atan2(Cross(da, db).magnitude(), Dot(da, db));
    // For almost equal directions the cross product is too short to give a reliable axis, and a
    // normalized linear blend differs from the arc by next to nothing.
    if (theta < 1e-5f) return LerpUnclamped(da, db, t).normalized() * length;
    Vector3 axis = Cross(da, db);
    // Opposite directions: every great circle joins them; take any.
    axis = axis.sqrMagnitude() < 1e-12f ? AnyPerpendicular(da) : axis.normalized();
    return (Quaternion::AngleAxis(theta * t * Mathf::Rad2Deg, axis) * da) * length;
}

Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta) {
    Vector3 d = target - current;
    float dist = d.magnitude();
    if (dist <= maxDistanceDelta || dist == 0.0f) return target;
    return current + d / dist * maxDistanceDelta;
}

Vector3 Vector3::SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime,
                            float deltaTime, float maxSpeed) {
    // The steps mirror Mathf::SmoothDamp, so a change to the integration belongs in both.
    if (!(deltaTime > 0.0f)) return current;
    smoothTime = Mathf::Max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const Vector3 originalTarget = target;
    // The speed limit applies to the length of the change, not to each axis.
    const Vector3 change = ClampMagnitude(current - target, maxSpeed * smoothTime);
    target = current - change;
    const Vector3 temp = (currentVelocity + omega * change) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * decay;
    Vector3 output = target + (change + temp) * decay;
    // The dot product is positive once the output lies beyond the plane through the target at
    // right angles to the approach. Sideways velocity alone therefore does not trigger the stop.
    if (Dot(originalTarget - current, output - originalTarget) > 0.0f) {
        output = originalTarget;
        currentVelocity = zero();
    }
    return output;
}

Vector3 Vector3::ClampMagnitude(Vector3 v, float maxLength) {
    if (v.sqrMagnitude() > maxLength * maxLength) return v.normalized() * maxLength;
    return v;
}

Vector3 Vector3::Project(Vector3 v, Vector3 onNormal) {
    // Dividing by the squared length lets onNormal have any length: (3, 4, 0) onto (2, 0, 0) gives
    // the factor 6 / 4 = 1.5 and the result (3, 0, 0).
    float sqr = Dot(onNormal, onNormal);
    // With a zero normal the projection is zero, so ProjectOnPlane returns its vector unchanged.
    if (sqr < 1e-30f) return zero();
    return onNormal * (Dot(v, onNormal) / sqr);
}

Vector3 Vector3::ProjectOnPlane(Vector3 v, Vector3 planeNormal) {
    return v - Project(v, planeNormal);
}

float Vector3::Angle(Vector3 from, Vector3 to) {
    return std::atan2(Cross(from, to).magnitude(), Dot(from, to)) * Mathf::Rad2Deg;
}

float Vector3::SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
    // The axis only chooses the sign; the size is the full angle between the vectors, not the
    // angle seen along the axis.
    return Angle(from, to) * Mathf::Sign(Dot(axis, Cross(from, to)));
}

bool Vector3::ApproxEqual(Vector3 a, Vector3 b, float tolerance) {
    // The tolerance holds for each axis, so the distance between accepted points can exceed it. A
    // NaN component makes the result false.
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// ---------------------------------------------------------------------------------------------
// Color

std::optional<Color> Color::FromHex(std::string_view text) {
    // Accepts '#' with six or eight hex digits. The size is tested first, so text[0] is not read
    // from an empty view.
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Alpha starts at 255, so the six-digit form is opaque.
    std::uint8_t bytes[4] = {0, 0, 0, 255};
    // Runs three times for 7 characters and four times for 9, with each pass reading one pair of
    // digits. In "#FF8000" the second pair is 8 and 0, giving 128.
    for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
        int hi = nibble(text[1 + i * 2]), lo = nibble(text[2 + i * 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return Color(Color32(bytes[0], bytes[1], bytes[2], bytes[3]));
}

// ---------------------------------------------------------------------------------------------
// Quaternion

Quaternion Quaternion::Euler(float x, float y, float z) {
    // Closed form of AngleAxis(y, up) * AngleAxis(x, right) * AngleAxis(z, forward).
    const float hx = x * Mathf::Deg2Rad * 0.5f, hy = y * Mathf::Deg2Rad * 0.5f, hz = z * Mathf::Deg2Rad * 0.5f;
    // A quaternion stores the sine and cosine of half the angle: y = 90 alone gives (0, 0.707, 0,
    // 0.707).
    const float sx = std::sin(hx), cx = std::cos(hx);
    const float sy = std::sin(hy), cy = std::cos(hy);
    const float sz = std::sin(hz), cz = std::cos(hz);
    // Applied to a vector, this turns about Z first, then X, then Y. eulerAngles takes the same
    // order apart, so the two must change together.
    return {cy * sx * cz + sy * cx * sz, sy * cx * cz - cy * sx * sz, cy * cx * sz - sy * sx * cz,
            cy * cx * cz + sy * sx * sz};
}

Vector3 Quaternion::eulerAngles() const {
    // Work in double: the angles come from matrix entries that are differences of products.
    double qx = x, qy = y, qz = z, qw = w;
    const double n = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
    if (n < 1e-12) return Vector3::zero();
    qx /= n;
    qy /= n;
    qz /= n;
    qw /= n;
    // Entries of R = Ry * Rx * Rz that isolate each angle: m12 = -sin X, (m10, m11) = cos X *
    // (sin Z, cos Z), (m02, m22) = cos X * (sin Y, cos Y).
    const double m12 = 2.0 * (qy * qz - qw * qx);
    const double m10 = 2.0 * (qx * qy + qw * qz);
    const double m11 = 1.0 - 2.0 * (qx * qx + qz * qz);
    const double m02 = 2.0 * (qx * qz + qw * qy);
    const double m22 = 1.0 - 2.0 * (qx * qx + qy * qy);
    // Never negative, so X comes out between -90 and 90 before wrapping, and other triples return
    // in an equivalent form: Euler(120, 0, 0) reads back as about (60, 180, 180).
    const double cosX = std::hypot(m10, m11);
    const double ax = std::atan2(-m12, cosX);
    double ay, az;
    // Below this limit, about 0.006 degrees from straight up or down, the entries used for Y and Z
    // are mostly rounding noise.
    if (cosX > 1e-4) {
        ay = std::atan2(m02, m22);
        az = std::atan2(m10, m11);
    } else {
        // Gimbal lock: Y and Z turn about the same axis; give it all to Y.
        const double m00 = 1.0 - 2.0 * (qy * qy + qz * qz);
        const double m20 = 2.0 * (qx * qz - qw * qy);
        // With Z taken as 0, m00 is cos Y and m20 is -sin Y. At X = 90 only the difference of Y
        // and Z matters, so Euler(90, 30, 10) reads back as about (90, 20, 0).
        ay = std::atan2(-m20, m00);
        az = 0.0;
    }
    return {WrapDegrees(ax * kRad2DegD), WrapDegrees(ay * kRad2DegD), WrapDegrees(az * kRad2DegD)};
}

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
    const float m = axis.magnitude();
    if (m < 1e-6f) return identity();
    const float half = degrees * Mathf::Deg2Rad * 0.5f;
    // Dividing by the length here means the axis need not be normalized: 90 degrees about (0, 2,
    // 0) gives s = 0.354 and y = 0.707.
    const float s = std::sin(half) / m;
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

void Quaternion::ToAngleAxis(float& degrees, Vector3& axis) const {
    Quaternion q = normalized();
    const float s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    // s is not negative, so the angle lies between 0 and 360, and a negative w gives more than
    // 180.
    degrees = 2.0f * std::atan2(s, q.w) * Mathf::Rad2Deg;
    // Without a rotation the axis is undefined; X stands in so that the caller still gets a unit
    // vector.
    axis = s < 1e-7f ? Vector3::right() : Vector3(q.x, q.y, q.z) / s;
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 upwards) {
    const Vector3 f = forward.normalized();
    if (f == Vector3::zero()) return identity();
    // upwards is only a hint: the side axis comes from it, and the true up axis is rebuilt as f x
    // r so that the three columns are orthonormal.
    Vector3 r = Vector3::Cross(upwards.normalized(), f);
    // If upwards is zero or parallel to the view direction there is no side axis, so the shortest
    // turn from +Z is used and the roll is whatever that gives.
    if (r.sqrMagnitude() < 1e-12f) return FromToRotation(Vector3::forward(), f);
    r = r.normalized();
    return FromRotationColumns(r, Vector3::Cross(f, r), f);
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    const Vector3 a = from.normalized(), b = to.normalized();
    if (a == Vector3::zero() || b == Vector3::zero()) return identity();
    const float d = Vector3::Dot(a, b);
    if (d >= 1.0f - 1e-7f) return identity();
    // For opposite vectors the cross product and 1 + d both vanish, so the construction below
    // would fail. Any perpendicular axis serves for the half turn, whose w is cos 90 = 0.
    if (d <= -1.0f + 1e-6f) {
        const Vector3 axis = AnyPerpendicular(a);
        return {axis.x, axis.y, axis.z, 0.0f};
    }
    // Half-way construction: the quaternion (a x b, 1 + a.b) scaled to unit length.
    const Vector3 c = Vector3::Cross(a, b);
    // 1 + d equals 2cos² of half the angle, so s is twice that cosine. At a right angle d is 0, s
    // is 1.414 and w is 0.707.
    const float s = std::sqrt((1.0f + d) * 2.0f);
    return Quaternion(c.x / s, c.y / s, c.z / s, s * 0.5f).normalized();
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
    float d = Dot(a, b);
    // q and -q are the same rotation; flipping one of them makes the blend take the shorter way
    // round.
    if (d < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    float wa, wb;
    if (d > 0.9995f) {
        // Nearly the same rotation: the sine weights lose precision, the chord does not.
        wa = 1.0f - t;
        wb = t;
    } else {
        // d lies between 0 and 0.9995 here, so acos is defined and sinTheta is at least about
        // 0.03. Inputs whose dot product rounds above 1 have taken the other branch.
        const float theta = std::acos(d);
        const float sinTheta = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / sinTheta;
        wb = std::sin(t * theta) / sinTheta;
    }
    return Quaternion(a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb).normalized();
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::LerpUnclamped(Quaternion a, Quaternion b, float t) {
    // Same flip as in SlerpUnclamped. The blend follows the chord, so the turning speed varies
    // along the way.
    if (Dot(a, b) < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
    return Quaternion(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t)
        .normalized();
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta) {
    const float angle = Angle(from, to);
    // Keeps the division below from dividing by zero. With 90 degrees left and a step of 30, t is
    // 1/3; a negative step gives a negative t and turns away from the goal.
    if (angle == 0.0f) return to;
    return SlerpUnclamped(from, to, Mathf::Min(1.0f, maxDegreesDelta / angle));
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    // The angle of the relative rotation; atan2 keeps small angles exact.
    const Quaternion r = Inverse(a.normalized()) * b.normalized();
    const float s = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    // The absolute value treats q and -q alike and keeps the result between 0 and 180.
    return 2.0f * std::atan2(s, std::fabs(r.w)) * Mathf::Rad2Deg;
}

// ---------------------------------------------------------------------------------------------
// Matrix4x4

Matrix4x4 Matrix4x4::Perspective(float fovYDegrees, float aspect, float zNear, float zFar) {
    // The field of view is vertical: 90 degrees gives f = 1, and aspect then scales X only. The
    // planes must differ, or depth is zero.
    const float f = 1.0f / std::tan(fovYDegrees * Mathf::Deg2Rad * 0.5f);
    const float depth = zFar - zNear;
    Matrix4x4 r = zero();
    r(0, 0) = f / aspect;
    r(1, 1) = f;
    // Together with the next entry and the division by w, this maps zNear to -1 and zFar to 1. For
    // planes 1 and 3 the entries are 2 and -3: depth 1 gives -1 / 1 and depth 3 gives 3 / 3.
    r(2, 2) = (zFar + zNear) / depth;
    r(2, 3) = -2.0f * zFar * zNear / depth;
    r(3, 2) = 1.0f;  // clip w = view depth along +Z
    return r;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    // Only scale and offset are set below; the bottom row has to come from the constructor as (0,
    // 0, 0, 1) for w to stay 1.
    Matrix4x4 r;
    r(0, 0) = 2.0f / (right - left);
    r(1, 1) = 2.0f / (top - bottom);
    r(2, 2) = 2.0f / (zFar - zNear);
    // Moves the middle of the range to 0: for 0 to 800 the scale is 0.0025 and the offset -1, so 0
    // maps to -1 and 800 to 1.
    r(0, 3) = -(right + left) / (right - left);
    r(1, 3) = -(top + bottom) / (top - bottom);
    r(2, 3) = -(zFar + zNear) / (zFar - zNear);
    return r;
}

Matrix4x4 Matrix4x4::LookAt(Vector3 from, Vector3 to, Vector3 up) {
    // Places an object at `from` with its +Z towards `to`, so it maps local to world; LookAtView
    // is the opposite mapping.
    return TRS(from, Quaternion::LookRotation(to - from, up), Vector3::one());
}

Matrix4x4 Matrix4x4::LookAtView(Vector3 from, Vector3 to, Vector3 up) {
    // The inverse of a rigid transform: rotate back, then undo the translation.
    const Quaternion back = Quaternion::Inverse(Quaternion::LookRotation(to - from, up));
    // TRS rotates before it translates, so the offset must be rotated as well; `from` then lands
    // exactly on the origin.
    return TRS(-(back * from), back, Vector3::one());
}

namespace {

// The inverse by cofactors from 2x2 minors, in double. Returns the determinant.
double Invert(const Matrix4x4& src, Matrix4x4* out) {
    auto a = [&src](int row, int col) { return static_cast<double>(src(row, col)); };
    // s0 to s5 are the 2x2 minors of the upper two rows, c0 to c5 those of the lower two. Each is
    // shared by several cofactors.
    const double s0 = a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1);
    const double s1 = a(0, 0) * a(1, 2) - a(1, 0) * a(0, 2);
    const double s2 = a(0, 0) * a(1, 3) - a(1, 0) * a(0, 3);
    const double s3 = a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2);
    const double s4 = a(0, 1) * a(1, 3) - a(1, 1) * a(0, 3);
    const double s5 = a(0, 2) * a(1, 3) - a(1, 2) * a(0, 3);
    const double c5 = a(2, 2) * a(3, 3) - a(3, 2) * a(2, 3);
    const double c4 = a(2, 1) * a(3, 3) - a(3, 1) * a(2, 3);
    const double c3 = a(2, 1) * a(3, 2) - a(3, 1) * a(2, 2);
    const double c2 = a(2, 0) * a(3, 3) - a(3, 0) * a(2, 3);
    const double c1 = a(2, 0) * a(3, 2) - a(3, 0) * a(2, 2);
    const double c0 = a(2, 0) * a(3, 1) - a(3, 0) * a(2, 1);
    // Laplace expansion along the upper two rows: each minor is paired with the one from the
    // complementary columns, under alternating sign.
    const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // On a zero or non-finite determinant `out` is left unwritten, so the caller must check the
    // returned value before using it.
    if (!out || det == 0.0 || !std::isfinite(det)) return det;
    const double inv = 1.0 / det;
    Matrix4x4& b = *out;
    // Scales each cofactor by 1 / det while storing it. Since `a` still reads the source during
    // these writes, `out` must not be the source matrix.
    auto set = [&b, inv](int row, int col, double v) { b(row, col) = static_cast<float>(v * inv); };
    set(0, 0, a(1, 1) * c5 - a(1, 2) * c4 + a(1, 3) * c3);
    set(0, 1, -a(0, 1) * c5 + a(0, 2) * c4 - a(0, 3) * c3);
    set(0, 2, a(3, 1) * s5 - a(3, 2) * s4 + a(3, 3) * s3);
    set(0, 3, -a(2, 1) * s5 + a(2, 2) * s4 - a(2, 3) * s3);
    set(1, 0, -a(1, 0) * c5 + a(1, 2) * c2 - a(1, 3) * c1);
    set(1, 1, a(0, 0) * c5 - a(0, 2) * c2 + a(0, 3) * c1);
    set(1, 2, -a(3, 0) * s5 + a(3, 2) * s2 - a(3, 3) * s1);
    set(1, 3, a(2, 0) * s5 - a(2, 2) * s2 + a(2, 3) * s1);
    set(2, 0, a(1, 0) * c4 - a(1, 1) * c2 + a(1, 3) * c0);
    set(2, 1, -a(0, 0) * c4 + a(0, 1) * c2 - a(0, 3) * c0);
    set(2, 2, a(3, 0) * s4 - a(3, 1) * s2 + a(3, 3) * s0);
    set(2, 3, -a(2, 0) * s4 + a(2, 1) * s2 - a(2, 3) * s0);
    set(3, 0, -a(1, 0) * c3 + a(1, 1) * c1 - a(1, 2) * c0);
    set(3, 1, a(0, 0) * c3 - a(0, 1) * c1 + a(0, 2) * c0);
    set(3, 2, -a(3, 0) * s3 + a(3, 1) * s1 - a(3, 2) * s0);
    set(3, 3, a(2, 0) * s3 - a(2, 1) * s1 + a(2, 2) * s0);
    return det;
}

}  // namespace

Matrix4x4 Matrix4x4::inverse() const {
    Matrix4x4 r;
    const double det = Invert(*this, &r);
    // A singular matrix gives the zero matrix. The test is for exactly zero, so a nearly singular
    // one is still inverted, with very large entries.
    if (det == 0.0 || !std::isfinite(det)) return zero();
    return r;
}

float Matrix4x4::determinant() const {
    return static_cast<float>(Invert(*this, nullptr));
}

Quaternion Matrix4x4::rotation() const {
    // Normalizing the columns strips positive scale only; the matrix must have no shear or
    // mirroring for them to form a rotation.
    return FromRotationColumns(Vector3(GetColumn(0)).normalized(), Vector3(GetColumn(1)).normalized(),
                               Vector3(GetColumn(2)).normalized());
}

Vector3 Matrix4x4::lossyScale() const {
    // Column lengths carry no sign, so a scale of -2 reads as 2.
    return {Vector3(GetColumn(0)).magnitude(), Vector3(GetColumn(1)).magnitude(), Vector3(GetColumn(2)).magnitude()};
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    const Vector4 v = *this * Vector4(p, 1.0f);
    // A point with w = 0 has no finite image and is returned undivided. For an affine matrix w is
    // 1 and the division changes nothing.
    if (v.w == 0.0f) return Vector3(v);
    return Vector3(v) / v.w;
}

// ---------------------------------------------------------------------------------------------
// Shapes

bool Plane::Raycast(const Ray& ray, float& enter) const {
    const float along = Vector3::Dot(ray.direction, normal);
    // The plane is the set of points with Dot(p, normal) + distance = 0. A ray from (0, 5, 0)
    // straight down onto the plane y = 0 has along = -1 and toPlane = -5, so enter is 5.
    const float toPlane = -Vector3::Dot(ray.origin, normal) - distance;
    if (std::fabs(along) < 1e-7f) {
        enter = 0.0f;
        return false;
    }
    enter = toPlane / along;
    // A plane behind the ray returns false but still leaves its negative distance in `enter`. An
    // origin lying on the plane also counts as no hit.
    return enter > 0.0f;
}

bool Bounds::IntersectRay(const Ray& ray, float& distance) const {
    // Slabs: the ray is inside the box between the latest entry and the earliest exit.
    const Vector3 lo = min(), hi = max();
    float tEnter = -Mathf::Infinity, tExit = Mathf::Infinity;
    for (int i = 0; i < 3; ++i) {
        const float o = ray.origin[i], d = ray.direction[i];
        // A ray parallel to this pair of faces cannot cross them: it misses if it starts outside
        // them, and otherwise the other axes decide.
        if (std::fabs(d) < 1e-12f) {
            if (o < lo[i] || o > hi[i]) return false;
            continue;
        }
        float t1 = (lo[i] - o) / d, t2 = (hi[i] - o) / d;
        // With a negative direction the ray meets the upper face first, so the two are swapped to
        // keep t1 the entry.
        if (t1 > t2) std::swap(t1, t2);
        tEnter = Mathf::Max(tEnter, t1);
        tExit = Mathf::Min(tExit, t2);
        if (tEnter > tExit) return false;
    }
    // The whole box lies behind the origin. As on every miss, `distance` is left untouched.
    if (tExit < 0.0f) return false;
    // An origin inside the box has a negative entry and reports 0. For a box from -1 to 1 and a
    // ray from x = -5 along +X, the entry is 4 and the exit 6.
    distance = tEnter > 0.0f ? tEnter : 0.0f;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Printing

std::ostream& operator<<(std::ostream& os, Vector2 v) {
    return os << '(' << v.x << ", " << v.y << ')';
}
std::ostream& operator<<(std::ostream& os, Vector3 v) {
    return os << '(' << v.x << ", " << v.y << ", " << v.z << ')';
}
std::ostream& operator<<(std::ostream& os, Vector4 v) {
    return os << '(' << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ')';
}
std::ostream& operator<<(std::ostream& os, Quaternion q) {
    return os << '(' << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ')';
}
std::ostream& operator<<(std::ostream& os, Color c) {
    return os << "RGBA(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ')';
}
std::ostream& operator<<(std::ostream& os, Color32 c) {
    // Without the casts the stream would print the 8-bit channels as characters.
    return os << "RGBA(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ')';
}
std::ostream& operator<<(std::ostream& os, const Matrix4x4& m) {
    for (int row = 0; row < 4; ++row) {
        // The space on later rows lines them up under the bracket of the first.
        os << (row == 0 ? "[" : " ");
        for (int col = 0; col < 4; ++col) os << m(row, col) << (col < 3 ? "\t" : "");
        os << (row == 3 ? "]" : "\n");
    }
    return os;
}
std::ostream& operator<<(std::ostream& os, const Bounds& b) {
    return os << "Center: " << b.center << ", Extents: " << b.extents;
}
std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(x:" << r.x << ", y:" << r.y << ", width:" << r.width << ", height:" << r.height << ')';
}

}  // namespace engine
