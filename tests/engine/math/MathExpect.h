#pragma once
// Tolerant comparisons for the math tests, printing both sides on failure.
#include <gtest/gtest.h>

#include "engine/core/Math.h"

namespace engine::testing_math {

inline ::testing::AssertionResult Vec3Near(const char* aExpr, const char* bExpr, const char*, Vector3 a, Vector3 b,
                                           float tolerance) {
    if (Vector3::ApproxEqual(a, b, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << aExpr << " = " << a << " is not within " << tolerance << " of " << bExpr
                                         << " = " << b;
}

// Same rotation: compares what the two do to the three axes, so q and -q agree and a
// wrong component shows up as a turned axis rather than a dot product.
inline ::testing::AssertionResult SameRotation(const char* aExpr, const char* bExpr, Quaternion a, Quaternion b) {
    const Vector3 axes[] = {Vector3::right(), Vector3::up(), Vector3::forward()};
    for (Vector3 v : axes) {
        if (!Vector3::ApproxEqual(a * v, b * v, 1e-5f))
            return ::testing::AssertionFailure() << aExpr << " = " << a << " and " << bExpr << " = " << b << " turn "
                                                 << v << " to " << (a * v) << " and " << (b * v);
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult MatrixNear(const char* aExpr, const char* bExpr, const char*, const Matrix4x4& a,
                                             const Matrix4x4& b, float tolerance) {
    for (int i = 0; i < 16; ++i) {
        if (std::fabs(a.m[i] - b.m[i]) > tolerance)
            return ::testing::AssertionFailure() << aExpr << " =\n"
                                                 << a << "\nis not within " << tolerance << " of " << bExpr << " =\n"
                                                 << b;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace engine::testing_math

#define EXPECT_VEC3_NEAR(a, b, tol) EXPECT_PRED_FORMAT3(::engine::testing_math::Vec3Near, a, b, tol)
#define EXPECT_SAME_ROTATION(a, b) EXPECT_PRED_FORMAT2(::engine::testing_math::SameRotation, a, b)
#define EXPECT_MATRIX_NEAR(a, b, tol) EXPECT_PRED_FORMAT3(::engine::testing_math::MatrixNear, a, b, tol)
