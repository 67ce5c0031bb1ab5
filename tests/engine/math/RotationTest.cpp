// Quaternions, Euler angles and matrices: the frame conventions every camera heading and
// marker orientation in the view is computed against.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Math.h"
#include "tests/engine/math/MathExpect.h"

using namespace engine;

namespace {

// Angles are in degrees, one per axis. The combined rows reveal the order: with {90, 90, 0}, X
// first sends forward to down, which Y leaves alone; Y first would send it to right, and X would
// leave it there.
struct TurnCase {
    Vector3 euler, input, expected;
};

// Each case names an axis image that only the Z-X-Y order, in this handedness, produces.
const TurnCase kTurnCases[] = {
    {{0, 90, 0}, {1, 0, 0}, {0, 0, -1}},
    {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},
    {{0, -90, 0}, {0, 0, 1}, {-1, 0, 0}},
    {{0, 180, 0}, {0, 0, 1}, {0, 0, -1}},
    {{90, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{90, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
    {{0, 0, 90}, {0, 1, 0}, {-1, 0, 0}},
    // Two angles at once: X before Y, Z before X, Z before Y.
    {{90, 90, 0}, {0, 0, 1}, {0, -1, 0}},
    {{90, 90, 0}, {1, 0, 0}, {0, 0, -1}},
    {{90, 0, 90}, {1, 0, 0}, {0, 0, 1}},
    {{0, 90, 90}, {1, 0, 0}, {0, 1, 0}},
};

TEST(MathEulerRotation, TurnsAxesInTheEngineFrame) {
    for (const TurnCase& c : kTurnCases) {
        SCOPED_TRACE(::testing::Message() << "Euler" << c.euler << " * " << c.input);
        // The quaternion and the matrix built from it are checked against the same expected
        // vector, so the two cannot drift apart in handedness or order.
        const Quaternion q = Quaternion::Euler(c.euler);
        EXPECT_VEC3_NEAR(q * c.input, c.expected, 1e-6f);
        EXPECT_VEC3_NEAR(Matrix4x4::Rotate(q).MultiplyVector(c.input), c.expected, 1e-6f);
    }
}

TEST(MathEulerRotation, ComposesZThenXThenY) {
    const Vector3 triples[] = {{30, 45, 60}, {-20, 170, -95}, {75, -30, 10}, {5, 300, 200}, {-60, 0, 45}};
    // All components are non-zero and of different size, so a swapped axis or sign cannot go
    // unnoticed.
    const Vector3 probe = Vector3(0.3f, -0.5f, 0.8f);
    for (Vector3 e : triples) {
        SCOPED_TRACE(::testing::Message() << "Euler" << e);
        const Quaternion q = Quaternion::Euler(e.x, e.y, e.z);
        // The rightmost factor acts first, so Z then X then Y is written in the opposite order, Y
        // * X * Z.
        const Quaternion product = Quaternion::AngleAxis(e.y, Vector3::up()) *
                                   Quaternion::AngleAxis(e.x, Vector3::right()) *
                                   Quaternion::AngleAxis(e.z, Vector3::forward());
        EXPECT_SAME_ROTATION(q, product);
        // Applying the three turns one after the other, Z first, lands in the same place.
        const Vector3 stepwise =
            Quaternion::AngleAxis(e.y, Vector3::up()) *
            (Quaternion::AngleAxis(e.x, Vector3::right()) * (Quaternion::AngleAxis(e.z, Vector3::forward()) * probe));
        // Compares one combined rotation with three single turns, which also checks that
        // multiplying quaternions means applying them in sequence.
        EXPECT_VEC3_NEAR(q * probe, stepwise, 1e-5f);
    }
}

struct ReadBackCase {
    Vector3 input, expected;
};

// Checks the range and the value separately. The value is compared as the shortest way round, so
// 359.9999 counts as close to 0 and an expected -85 matches 275; callers may therefore pass
// expected angles outside 0 to 360.
void ExpectAnglesNear(Vector3 actual, Vector3 expected, float tolerance) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(actual[i], 0.0f) << "component " << i << " of " << actual;
        // The upper end is excluded: a full turn has to be reported as 0, not 360.
        EXPECT_LT(actual[i], 360.0f) << "component " << i << " of " << actual;
        EXPECT_NEAR(Mathf::DeltaAngle(actual[i], expected[i]), 0.0f, tolerance)
            << "component " << i << ": " << actual << " vs " << expected;
    }
}

TEST(MathEulerRotation, ReadsBackInZeroTo360) {
    // Whole turns vanish: 370 reads as 10 and 725 as 5. In gimbal lock, Z and Y turn about the
    // same line, so Z is reported as 0 and folded into Y: at X = 90 it is subtracted, 0 - 30
    // giving 330, and at X = -90 it is added, 20 + 25 giving 45.
    const ReadBackCase cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{-30, 0, 0}, {330, 0, 0}},
        {{0, -30, 0}, {0, 330, 0}},
        {{0, 0, -30}, {0, 0, 330}},
        {{10, 20, 30}, {10, 20, 30}},
        {{-45, -120, -170}, {315, 240, 190}},
        {{0, -180, 0}, {0, 180, 0}},
        {{80, 370, 725}, {80, 10, 5}},
        {{0, 360, 0}, {0, 0, 0}},
        {{-89, 45, 10}, {271, 45, 10}},
        // Beyond +-90 on X the same rotation is read the other way round.
        {{120, 0, 0}, {60, 180, 180}},
        // Gimbal lock: Y carries the whole turn about the vertical.
        {{90, 30, 0}, {90, 30, 0}},
        {{90, 0, 30}, {90, 330, 0}},
        {{-90, 20, 25}, {270, 45, 0}},
    };
    for (const ReadBackCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "Euler" << c.input);
        const Quaternion q = Quaternion::Euler(c.input);
        const Vector3 e = q.eulerAngles();
        ExpectAnglesNear(e, c.expected, 1e-3f);
        // The angles read back may differ from the input, as 120 about X does, so this proves that
        // they still describe the same rotation.
        EXPECT_SAME_ROTATION(Quaternion::Euler(e), q);
    }
}

TEST(MathEulerRotation, RoundTripsAwayFromGimbalLock) {
    // X stays strictly between -90 and 90, where a rotation has a single reading in this order. At
    // or beyond those limits the input angles would not be expected to come back unchanged.
    for (float x : {-85.0f, -45.0f, -0.5f, 0.0f, 30.0f, 89.0f})
        for (float y : {-170.0f, -90.0f, 0.0f, 45.0f, 180.0f, 359.5f})
            for (float z : {-135.0f, 0.0f, 60.0f, 179.0f}) {
                SCOPED_TRACE(::testing::Message() << "Euler(" << x << ", " << y << ", " << z << ")");
                const Vector3 e = Quaternion::Euler(x, y, z).eulerAngles();
                // Twice the tolerance of the table test, as X = 89 comes close to gimbal lock,
                // where Y and Z are less well determined.
                ExpectAnglesNear(e, {x, y, z}, 2e-3f);
            }
}

TEST(MathLookRotation, AimsForwardAndKeepsUpUpright) {
    struct Case {
        // Neither vector needs unit length, as the rows with (-3, 0, -3) and (0, 2, 0) show.
        Vector3 forward, up;
        Vector3 euler;  // expected rotation as Euler angles
    };
    // The row with up along +X isolates roll: forward is unchanged, and turning by -90 about Z
    // brings the up axis onto +X. The last row looks straight up and therefore needs an up vector
    // other than the vertical.
    const Case cases[] = {
        {{0, 0, 1}, {0, 1, 0}, {0, 0, 0}},    {{1, 0, 0}, {0, 1, 0}, {0, 90, 0}},
        {{0, 0, -1}, {0, 1, 0}, {0, 180, 0}}, {{-3, 0, -3}, {0, 1, 0}, {0, 225, 0}},
        {{0, -1, 1}, {0, 1, 0}, {45, 0, 0}},  {{0, 0, 1}, {1, 0, 0}, {0, 0, -90}},
        {{0, 2, 0}, {0, 0, -1}, {-90, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "LookRotation" << c.forward << c.up);
        const Quaternion q = Quaternion::LookRotation(c.forward, c.up);
        EXPECT_SAME_ROTATION(q, Quaternion::Euler(c.euler));
        // Checked apart from the Euler comparison, so a failure tells a wrong aim from a wrong
        // roll.
        EXPECT_VEC3_NEAR(q * Vector3::forward(), c.forward.normalized(), 1e-6f);
    }

    // An oblique case: right is perpendicular to both, and up leans toward the requested up.
    const Vector3 f(2, 3, 4), up(0.2f, 1, 0.1f);
    // Up is not perpendicular to forward here. Forward must be met exactly and up gives way to it.
    const Quaternion q = Quaternion::LookRotation(f, up);
    EXPECT_VEC3_NEAR(q * Vector3::forward(), f.normalized(), 1e-6f);
    // The order of the cross product matters in this left-handed frame: up x forward is right, and
    // swapping the two would give left.
    EXPECT_VEC3_NEAR(q * Vector3::right(), Vector3::Cross(up, f).normalized(), 1e-6f);
    // Being perpendicular to forward leaves two opposite choices for up; the positive dot product
    // picks the upright one.
    EXPECT_GT(Vector3::Dot(q * Vector3::up(), up), 0.0f);
    EXPECT_NEAR(Vector3::Dot(q * Vector3::up(), f), 0.0f, 1e-6f);
}

TEST(MathLookRotation, DegenerateInputsStayUsable) {
    // With no direction to look along, the result is the identity rather than a quaternion full of
    // NaN.
    EXPECT_SAME_ROTATION(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity());
    // Looking straight along the up vector: forward still lands where asked.
    EXPECT_VEC3_NEAR(Quaternion::LookRotation(Vector3::up()) * Vector3::forward(), Vector3::up(), 1e-6f);
    // Up and forward are parallel, so the roll is undetermined. Just the aim is checked, which
    // leaves the choice of roll free.
    EXPECT_VEC3_NEAR(Quaternion::LookRotation({0, -5, 0}) * Vector3::forward(), Vector3::down(), 1e-6f);
}

TEST(MathQuaternion, FromToRotationIsTheShortestTurn) {
    struct Case {
        Vector3 from, to;
    };
    // Exactly opposite pairs are included because their cross product is zero and gives no turning
    // axis. Any perpendicular axis is a valid answer there, so the checks do not name one.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 0, -1}},    {{1, 1, 0}, {-1, -1, 0}},
        {{0, 2, 0}, {0, 3, 0}}, {{1, 2, 3}, {-3, 1, 0.5f}}, {{0, 1, 0}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "FromTo" << c.from << c.to);
        const Quaternion q = Quaternion::FromToRotation(c.from, c.to);
        EXPECT_VEC3_NEAR(q * c.from.normalized(), c.to.normalized(), 1e-5f);
        // Many rotations take one vector to the other, for example with an added twist about the
        // target. Requiring the turn to be no larger than the angle between the vectors rules
        // those out.
        EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), q), Vector3::Angle(c.from, c.to), 1e-3f);
    }
}

TEST(MathQuaternion, InverseAngleAndInterpolation) {
    const Quaternion q = Quaternion::Euler(25, -70, 140);
    EXPECT_SAME_ROTATION(q * Quaternion::Inverse(q), Quaternion::identity());
    // Undoing the turn on a vector also checks that the inverse is applied after q, from the left.
    EXPECT_VEC3_NEAR(Quaternion::Inverse(q) * (q * Vector3(1, 2, 3)), Vector3(1, 2, 3), 1e-5f);

    // The short way across zero is 20 degrees, not 340.
    EXPECT_NEAR(Quaternion::Angle(Quaternion::Euler(0, 10, 0), Quaternion::Euler(0, 350, 0)), 20.0f, 1e-3f);
    // Small angles stay exact (acos of a dot close to 1 would not).
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::Euler(0.01f, 0, 0)), 0.01f, 1e-4f);

    // The two headings lie 10 degrees either side of zero, so a blend along the long way round
    // would pass through 180 and be easy to spot.
    const Quaternion a = Quaternion::Euler(0, 350, 0), b = Quaternion::Euler(0, 10, 0);
    EXPECT_SAME_ROTATION(Quaternion::Slerp(Quaternion::identity(), Quaternion::Euler(0, 90, 0), 0.5f),
                         Quaternion::Euler(0, 45, 0));
    EXPECT_SAME_ROTATION(Quaternion::Slerp(a, b, 0.5f), Quaternion::identity());  // across 0, not 180
    // At the midpoint both kinds of blend agree by symmetry. At other fractions Lerp and Slerp may
    // differ, so this check does not carry over to them.
    EXPECT_SAME_ROTATION(Quaternion::Lerp(a, b, 0.5f), Quaternion::identity());
    EXPECT_SAME_ROTATION(Quaternion::Slerp(a, b, 3.0f), b);  // clamped
    // Without clamping, a fraction of 2 continues past the end: twice 20 degrees is 40.
    EXPECT_SAME_ROTATION(Quaternion::SlerpUnclamped(Quaternion::identity(), Quaternion::Euler(0, 20, 0), 2.0f),
                         Quaternion::Euler(0, 40, 0));

    const Quaternion target = Quaternion::Euler(0, 90, 0);
    // The step is in degrees, and 30 of the 90 are covered.
    EXPECT_SAME_ROTATION(Quaternion::RotateTowards(Quaternion::identity(), target, 30), Quaternion::Euler(0, 30, 0));
    // A step larger than the remaining angle stops at the target.
    EXPECT_SAME_ROTATION(Quaternion::RotateTowards(Quaternion::identity(), target, 200), target);

    float angle;
    Vector3 axis;
    // The axis is passed in with length 2 and has to come back with unit length, without scaling
    // the angle. Both results are written through reference arguments.
    Quaternion::AngleAxis(70, Vector3(0, 0, 2)).ToAngleAxis(angle, axis);
    EXPECT_NEAR(angle, 70.0f, 1e-4f);
    EXPECT_VEC3_NEAR(axis, Vector3::forward(), 1e-6f);
}

TEST(MathQuaternion, EqualityMeansSameRotation) {
    const Quaternion q = Quaternion::Euler(10, 20, 30);
    // Negating all four components leaves the rotation as it is, so equality must not compare
    // component by component.
    EXPECT_TRUE(q == Quaternion(-q.x, -q.y, -q.z, -q.w));
    // Equality has a tolerance: a thousandth of a degree counts as equal, a whole degree does not.
    EXPECT_TRUE(q == Quaternion::Euler(10, 20, 30.001f));
    EXPECT_FALSE(q == Quaternion::Euler(10, 20, 31));
    EXPECT_TRUE(Quaternion() == Quaternion::identity());
}

TEST(MathMatrix4x4, TRSAgreesWithQuaternionAndScale) {
    struct Case {
        // The last row has a different scale on each axis, which exposes scaling done after the
        // rotation instead of before it.
        Vector3 pos, euler, scale, point;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 90, 0}, {1, 1, 1}, {1, 0, 0}},
        {{1, 2, 3}, {30, -45, 10}, {2, 2, 2}, {0.5f, -1, 4}},
        {{-5, 0, 10}, {80, 200, -30}, {1, 3, 0.5f}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "TRS" << c.pos << c.euler << c.scale);
        const Quaternion q = Quaternion::Euler(c.euler);
        const Matrix4x4 m = Matrix4x4::TRS(c.pos, q, c.scale);
        // The reference result is computed without a matrix: scale, then rotate, then translate.
        const Vector3 expected = c.pos + q * Vector3::Scale(c.scale, c.point);
        EXPECT_VEC3_NEAR(m.MultiplyPoint3x4(c.point), expected, 1e-5f);
        EXPECT_VEC3_NEAR(m.MultiplyPoint(c.point), expected, 1e-5f);
        // Directions ignore the translation, so the position is left out of the expected value.
        EXPECT_VEC3_NEAR(m.MultiplyVector(c.point), q * Vector3::Scale(c.scale, c.point), 1e-5f);
        EXPECT_VEC3_NEAR(Vector3(m * Vector4(c.point, 1)), expected, 1e-5f);
        // GL layout: translation in the last column, elements 12 to 14.
        EXPECT_EQ(Vector3(m.m[12], m.m[13], m.m[14]), c.pos);
        EXPECT_EQ(m.GetColumn(3), Vector4(c.pos, 1));
        // Reading the parts back works for these rows because their scales are positive; a
        // mirrored scale could not be told apart from a rotation so simply.
        EXPECT_SAME_ROTATION(m.rotation(), q);
        EXPECT_VEC3_NEAR(m.lossyScale(), c.scale, 1e-5f);
        // Composed from parts, scale applies first and translation last.
        EXPECT_MATRIX_NEAR(Matrix4x4::Translate(c.pos) * Matrix4x4::Rotate(q) * Matrix4x4::Scale(c.scale), m, 1e-5f);
    }
}

TEST(MathMatrix4x4, InverseRoundTrips) {
    // Mixes affine and projection matrices, since a shortcut that assumes a last row of (0, 0, 0,
    // 1) would fail for the perspective one.
    const Matrix4x4 matrices[] = {
        Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(30, -45, 10), {2, 0.5f, 3}),
        Matrix4x4::TRS({-100, 0, 7}, Quaternion::Euler(89, 10, 170), {1, 1, 1}),
        Matrix4x4::Perspective(60, 16.0f / 9.0f, 0.3f, 1000),
        Matrix4x4::Ortho(-4, 6, -2, 3, 0.1f, 50),
    };
    for (const Matrix4x4& m : matrices) {
        SCOPED_TRACE(::testing::Message() << "matrix\n" << m);
        // Both orders are checked, as an error may show up more strongly on one side.
        EXPECT_MATRIX_NEAR(m * m.inverse(), Matrix4x4::identity(), 1e-4f);
        EXPECT_MATRIX_NEAR(m.inverse() * m, Matrix4x4::identity(), 1e-4f);
        const Vector3 p(0.5f, -2, 9);
        // For the perspective matrix this holds because MultiplyPoint divides by w each way.
        EXPECT_VEC3_NEAR(m.inverse().MultiplyPoint(m.MultiplyPoint(p)), p, 1e-3f);
    }
    const Matrix4x4 flat = Matrix4x4::TRS({1, 2, 3}, Quaternion::identity(), {1, 0, 1});
    EXPECT_EQ(flat.determinant(), 0.0f);
    // Scaling y by 0 flattens space, which cannot be undone. The zero matrix is the signal for
    // that, so callers can detect it instead of receiving infinities.
    EXPECT_EQ(flat.inverse(), Matrix4x4::zero());

    const Matrix4x4 a = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(10, 20, 30), {1, 2, 3});
    EXPECT_EQ(a.transpose().GetColumn(1), a.GetRow(1));
    // Rotation and translation do not change volume, so the determinant is the product of the
    // scales, 1 * 2 * 3.
    EXPECT_NEAR(a.determinant(), 6.0f, 1e-4f);
}

TEST(MathMatrix4x4, PerspectiveMapsTheForwardFrustumIntoClipSpace) {
    const float aspect = 16.0f / 9.0f, zNear = 0.3f, zFar = 1000.0f;
    const Matrix4x4 p = Matrix4x4::Perspective(60, aspect, zNear, zFar);
    // MultiplyPoint includes the division by w, so this returns screen-space coordinates from -1
    // to 1 for points in view.
    auto ndc = [&p](Vector3 v) { return p.MultiplyPoint(v); };

    // Looks at the point before the division: it lies inside the view volume when w is positive
    // and x, y and z are all smaller than w in size.
    const Vector4 clip = p * Vector4(Vector3(0, 0, 10), 1);
    EXPECT_GT(clip.w, 0.0f);
    EXPECT_LT(std::fabs(clip.x), clip.w);
    EXPECT_LT(std::fabs(clip.y), clip.w);
    EXPECT_LT(std::fabs(clip.z), clip.w);

    // Depth follows the GL range, from -1 at the near plane to +1 at the far plane.
    EXPECT_NEAR(ndc({0, 0, zNear}).z, -1.0f, 1e-5f);
    EXPECT_NEAR(ndc({0, 0, zFar}).z, 1.0f, 1e-4f);
    EXPECT_LT(ndc({0, 0, 5}).z, ndc({0, 0, 50}).z);  // farther is deeper

    // Frustum edges at depth 10, and no mirroring: right stays right, up stays up.
    const float halfHeight = 10 * std::tan(30 * Mathf::Deg2Rad);
    // The 60 degrees are the full vertical angle, so half of it gives the top edge: 10 * tan(30)
    // is about 5.77. The side edge is that times the aspect, about 10.26.
    EXPECT_NEAR(ndc({0, halfHeight, 10}).y, 1.0f, 1e-5f);
    EXPECT_NEAR(ndc({halfHeight * aspect, 0, 10}).x, 1.0f, 1e-5f);
    EXPECT_GT(ndc({1, 0, 10}).x, 0.0f);
    EXPECT_GT(ndc({0, 1, 10}).y, 0.0f);

    // Behind the camera clips away.
    EXPECT_LT((p * Vector4(Vector3(0, 0, -10), 1)).w, 0.0f);

    const Matrix4x4 o = Matrix4x4::Ortho(-4, 6, -2, 3, 0.1f, 50);
    // The arguments are left, right, bottom, top, near and far. The two opposite corners of that
    // box must land on the opposite corners of the clip cube, which fixes scale and offset on each
    // axis.
    EXPECT_VEC3_NEAR(o.MultiplyPoint({-4, -2, 0.1f}), Vector3(-1, -1, -1), 1e-5f);
    EXPECT_VEC3_NEAR(o.MultiplyPoint({6, 3, 50}), Vector3(1, 1, 1), 1e-5f);
}

TEST(MathMatrix4x4, LookAtPlacesTheCameraAndItsView) {
    const Vector3 eye(3, 4, -10), target(1, 2, 5);
    const Matrix4x4 cameraToWorld = Matrix4x4::LookAt(eye, target);
    // The view matrix goes the other way, from world to camera, and is checked below as the
    // inverse of the camera's own placement.
    const Matrix4x4 view = Matrix4x4::LookAtView(eye, target);
    EXPECT_VEC3_NEAR(cameraToWorld.GetPosition(), eye, 0.0f);
    EXPECT_VEC3_NEAR(cameraToWorld.MultiplyVector(Vector3::forward()), (target - eye).normalized(), 1e-6f);
    EXPECT_MATRIX_NEAR(view, cameraToWorld.inverse(), 1e-5f);
    // The camera looks along +z, so the target has no sideways offset and its depth is its
    // distance from the eye, the square root of 4 + 4 + 225, about 15.26.
    EXPECT_VEC3_NEAR(view.MultiplyPoint(target), Vector3(0, 0, Vector3::Distance(eye, target)), 1e-4f);

    // The whole chain: the target lands in the middle of the screen, inside the depth range.
    const Vector3 ndc = (Matrix4x4::Perspective(60, 1.5f, 0.3f, 100) * view).MultiplyPoint(target);
    // The view acts first and the projection second, hence the order of the product above. A
    // target straight ahead has to end up at the centre.
    EXPECT_NEAR(ndc.x, 0.0f, 1e-5f);
    EXPECT_NEAR(ndc.y, 0.0f, 1e-5f);
    EXPECT_GT(ndc.z, -1.0f);
    EXPECT_LT(ndc.z, 1.0f);
}

}  // namespace
