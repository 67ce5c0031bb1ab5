// Scalars, vectors, colours and shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "engine/core/Math.h"
#include "tests/engine/math/MathExpect.h"

using namespace engine;

namespace {

TEST(MathScalar, AnglesAndRepeatsWrap) {
    // The meaning of a and b depends on the table: start and end angle for DeltaAngle, value and
    // length for Repeat and PingPong.
    struct Case {
        float a, b, expected;
    };
    // Results lie above -180 and up to 180 inclusive. From 10 to 350 is 340, less one turn gives
    // -20; an exact half turn stays +180; 1080 to -1080 is six whole turns and gives 0.
    const Case delta[] = {{10, 350, -20}, {350, 10, 20},  {0, 180, 180}, {0, 190, -170},
                          {-720, 30, 30}, {0, -181, 179}, {90, 90, 0},   {1080, -1080, 0}};
    for (const Case& c : delta) EXPECT_FLOAT_EQ(Mathf::DeltaAngle(c.a, c.b), c.expected) << c.a << " -> " << c.b;

    // The result runs from 0 up to but not including the length, also for negative input: -30
    // becomes 330 where fmod would give -30, and 720 becomes 0 rather than 360.
    const Case repeat[] = {{370, 360, 10}, {-30, 360, 330}, {-360, 360, 0}, {720, 360, 0}, {5.5f, 2, 1.5f}, {0, 3, 0}};
    for (const Case& c : repeat) EXPECT_FLOAT_EQ(Mathf::Repeat(c.a, c.b), c.expected) << c.a << " mod " << c.b;

    // The value climbs to the length and back, so one cycle is twice the length. With length 2, 3
    // is one step into the way back and gives 1, 4 is back at 0, and -1 mirrors to 1.
    const Case pingPong[] = {{0.5f, 2, 0.5f}, {3, 2, 1}, {5, 2, 1}, {4, 2, 0}, {-1, 2, 1}};
    for (const Case& c : pingPong) EXPECT_FLOAT_EQ(Mathf::PingPong(c.a, c.b), c.expected) << c.a << " over " << c.b;

    // The shorter way round, without wrapping the result.
    EXPECT_FLOAT_EQ(Mathf::LerpAngle(350, 10, 0.5f), 360.0f);
    // The short way from 10 to 350 is -20, and a quarter of that is -5, so the result is 5.
    EXPECT_FLOAT_EQ(Mathf::LerpAngle(10, 350, 0.25f), 5.0f);
    // The fraction is clamped to 1, so the angle stops at the target.
    EXPECT_FLOAT_EQ(Mathf::LerpAngle(0, 90, 2.0f), 90.0f);
    // Of the 30 degrees to go, 10 are taken, and the answer stays 360 instead of wrapping to 0.
    EXPECT_FLOAT_EQ(Mathf::MoveTowardsAngle(350, 20, 10), 360.0f);
}

TEST(MathScalar, SmoothDampSettlesOnTheTargetWithoutOvershoot) {
    struct Case {
        float from, to, smoothTime, deltaTime, velocity;
    };
    const Case cases[] = {
        {0, 10, 0.3f, 1.0f / 60, 0},  {5, -3, 1.0f, 1.0f / 60, 0},
        {0, 100, 0.1f, 1.0f / 30, 0}, {0, 1, 0.3f, 2.0f, 0},  // a frame longer than the whole approach
        {0, 1, 0.3f, 1.0f / 60, 50},                          // arriving fast: the spring alone would carry it past
        {0, -1, 0.3f, 0.5f, -20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.from << " -> " << c.to << " in " << c.smoothTime << "s at " << c.velocity);
        // SmoothDamp keeps its state in the caller's velocity, which it updates by reference. The
        // same variable must be passed on every frame; resetting it would restart the motion from
        // rest.
        float x = c.from, velocity = c.velocity;
        // Multiplying by +1 or -1 lets the two checks below serve rising and falling cases alike.
        const float direction = Mathf::Sign(c.to - c.from);
        for (int frame = 0; frame < 600; ++frame) {
            const float next = Mathf::SmoothDamp(x, c.to, velocity, c.smoothTime, c.deltaTime);
            // ASSERT rather than EXPECT, so one bad step does not produce hundreds of follow-up
            // failures.
            ASSERT_GE((next - x) * direction, 0.0f) << "moved backwards at frame " << frame;
            ASSERT_LE((next - c.to) * direction, 0.0f) << "overshot at frame " << frame;
            x = next;
        }
        // Even the shortest frames add up to 10 seconds here, ten times the longest smoothing time
        // in the table. The velocity must die out as well, or the value would drift off again.
        EXPECT_NEAR(x, c.to, 1e-3f);
        EXPECT_NEAR(velocity, 0.0f, 1e-2f);
    }

    // The speed cap holds the approach back: one second at 2 units/s covers about 2 units.
    float x = 0, velocity = 0;
    // Sixty frames of 1/60 make one second. The bounds are loose because the motion needs time to
    // reach the capped speed of 2.
    for (int frame = 0; frame < 60; ++frame) x = Mathf::SmoothDamp(x, 100, velocity, 0.5f, 1.0f / 60, 2.0f);
    EXPECT_GT(x, 1.0f);
    EXPECT_LT(x, 2.5f);

    // No time, no motion.
    velocity = 3;
    // A zero time step must return the current value and leave the stored velocity alone, so that
    // motion resumes unchanged afterwards.
    EXPECT_EQ(Mathf::SmoothDamp(1, 10, velocity, 0.3f, 0.0f), 1.0f);
    EXPECT_EQ(velocity, 3.0f);

    Vector3 p(0, 0, 0), v;
    for (int frame = 0; frame < 600; ++frame) p = Vector3::SmoothDamp(p, {3, -4, 12}, v, 0.4f, 1.0f / 60);
    EXPECT_VEC3_NEAR(p, Vector3(3, -4, 12), 1e-3f);
}

TEST(MathScalar, ScalarHelpers) {
    EXPECT_FLOAT_EQ(Mathf::Rad2Deg, 57.29578f);
    EXPECT_FLOAT_EQ(Mathf::PI * Mathf::Rad2Deg, 180.0f);

    // Mixed argument types resolve; all-integral arguments stay integral.
    static_assert(std::is_same_v<decltype(Mathf::Clamp(5, 0, 3)), int>);
    // Checked at compile time: one float among integer arguments makes the result a float, so 0.5
    // is not cut down to 0.
    static_assert(std::is_same_v<decltype(Mathf::Clamp(0.5f, 0, 1)), float>);
    EXPECT_EQ(Mathf::Clamp(5, 0, 3), 3);
    EXPECT_FLOAT_EQ(Mathf::Clamp(1.5f, 0, 1), 1.0f);
    EXPECT_FLOAT_EQ(Mathf::Clamp(-0.5f, 0.0, 1), 0.0f);
    EXPECT_EQ(Mathf::Max(2, 7), 7);
    EXPECT_FLOAT_EQ(Mathf::Min(2.5f, 1), 1.0f);

    // Halfway between 10 and 20 gives 0.5, and values beyond the end clamp to 1. With equal ends
    // there is no span to divide by, and the answer is defined as 0.
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(10, 20, 15), 0.5f);
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(10, 20, 25), 1.0f);
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(5, 5, 7), 0.0f);
    EXPECT_FLOAT_EQ(Mathf::Lerp(0, 10, 1.5f), 10.0f);
    // The one blend here that may leave the range: 1.5 times 10 is 15, where Lerp stops at 10.
    EXPECT_FLOAT_EQ(Mathf::LerpUnclamped(0, 10, 1.5f), 15.0f);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0, 10, 3), 3.0f);
    // A step of 3 with just 1 left lands on the target instead of passing it.
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(9, 10, 3), 10.0f);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0, -10, 3), -3.0f);
    EXPECT_FLOAT_EQ(Mathf::SmoothStep(0, 10, 0.5f), 5.0f);
    // The curve is 3t^2 - 2t^3. At t = 0.25 that is 0.1875 - 0.03125 = 0.15625, times 10 gives
    // 1.5625; a linear blend would give 2.5.
    EXPECT_FLOAT_EQ(Mathf::SmoothStep(0, 10, 0.25f), 1.5625f);

    // Negative rows matter because floor and ceil must not simply cut off the fraction: -1.2
    // floors to -2 but has its ceiling at -1.
    struct RoundCase {
        float value;
        int round, floor, ceil;
    };
    // Halves go to the even neighbour.
    const RoundCase rounds[] = {{2.5f, 2, 2, 3}, {3.5f, 4, 3, 4},   {-2.5f, -2, -3, -2},
                                {2.6f, 3, 2, 3}, {-0.5f, 0, -1, 0}, {-1.2f, -1, -2, -1}};
    for (const RoundCase& c : rounds) {
        EXPECT_EQ(Mathf::RoundToInt(c.value), c.round) << c.value;
        EXPECT_EQ(Mathf::FloorToInt(c.value), c.floor) << c.value;
        EXPECT_EQ(Mathf::CeilToInt(c.value), c.ceil) << c.value;
    }

    // Zero counts as positive, so the result can be used as a direction factor without ever
    // cancelling the product.
    EXPECT_EQ(Mathf::Sign(0), 1.0f);
    EXPECT_EQ(Mathf::Sign(-2), -1.0f);
    // The tolerance grows with the values: a gap of about 1e-7 passes next to 1, while 1e-6 fails
    // next to 0.
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_TRUE(Mathf::Approximately(0.0f, 0.0f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));
    EXPECT_FALSE(Mathf::Approximately(0.0f, 1e-6f));
}

TEST(MathVector3, DirectionsAnglesAndProjections) {
    // The left-handed frame: right x up is forward.
    EXPECT_EQ(Vector3::Cross(Vector3::right(), Vector3::up()), Vector3::forward());
    EXPECT_EQ(-Vector3::forward(), Vector3::back());

    EXPECT_FLOAT_EQ(Vector3::Angle(Vector3::right(), Vector3::forward()), 90.0f);
    EXPECT_FLOAT_EQ(Vector3::Angle({1, 0, 0}, {-2, 0, 0}), 180.0f);
    // A zero vector has no direction; the agreed answer is 0 rather than NaN.
    EXPECT_EQ(Vector3::Angle(Vector3::zero(), Vector3::up()), 0.0f);
    // Guards precision at tiny angles. The cosine of 0.0001 radians rounds to exactly 1 in a
    // float, so an arccosine of it would return 0 instead of about 0.0057 degrees.
    EXPECT_NEAR(Vector3::Angle({1, 0, 0}, {1, 0.0001f, 0}), 0.0001f * Mathf::Rad2Deg, 1e-6f);
    // A positive turn about up takes forward to right, as a positive Y rotation does.
    EXPECT_FLOAT_EQ(Vector3::SignedAngle(Vector3::forward(), Vector3::right(), Vector3::up()), 90.0f);
    // The third argument is the axis that decides the sign; the same quarter turn the other way
    // about it is negative.
    EXPECT_FLOAT_EQ(Vector3::SignedAngle(Vector3::forward(), Vector3::left(), Vector3::up()), -90.0f);

    // The target vector need not have unit length: the dot product 8 over the squared length 4 is
    // 2, times (0, 2, 0) gives (0, 4, 0). The next check expects what remains, so the two parts
    // add up to the input.
    EXPECT_VEC3_NEAR(Vector3::Project({3, 4, 0}, {0, 2, 0}), Vector3(0, 4, 0), 1e-6f);
    EXPECT_VEC3_NEAR(Vector3::ProjectOnPlane({3, 4, 0}, {0, 2, 0}), Vector3(3, 0, 0), 1e-6f);
    // Projecting onto a zero vector yields zero instead of dividing by its length.
    EXPECT_EQ(Vector3::Project({3, 4, 0}, Vector3::zero()), Vector3::zero());
    // The second argument is the surface normal. The part along it, -1, is flipped and the part
    // along the surface is kept.
    EXPECT_VEC3_NEAR(Vector3::Reflect({1, -1, 0}, Vector3::up()), Vector3(1, 1, 0), 1e-6f);

    EXPECT_VEC3_NEAR(Vector3::ClampMagnitude({3, 4, 0}, 1), Vector3(0.6f, 0.8f, 0), 1e-6f);
    // Length 0.5 is under the limit, so the vector is not stretched up to it.
    EXPECT_EQ(Vector3::ClampMagnitude({0.3f, 0.4f, 0}, 1), Vector3(0.3f, 0.4f, 0));
    EXPECT_VEC3_NEAR(Vector3::MoveTowards({0, 0, 0}, {0, 0, 10}, 4), Vector3(0, 0, 4), 1e-6f);
    EXPECT_EQ(Vector3::MoveTowards({0, 0, 9}, {0, 0, 10}, 4), Vector3(0, 0, 10));
    // Vectors this short normalize to zero, so callers must expect a zero result and not count on
    // unit length.
    EXPECT_EQ(Vector3::Normalize({1e-7f, 0, 0}), Vector3::zero());
    EXPECT_VEC3_NEAR(Vector3(0, 3, 4).normalized(), Vector3(0, 0.6f, 0.8f), 1e-6f);

    EXPECT_EQ(Vector3::Scale({1, 2, 3}, {4, 5, 6}), Vector3(4, 10, 18));
    EXPECT_EQ(Vector3::Min({1, 5, 3}, {4, 2, 6}), Vector3(1, 2, 3));
    EXPECT_EQ(Vector3::Max({1, 5, 3}, {4, 2, 6}), Vector3(4, 5, 6));
    Vector3 v(1, 2, 3);
    v[2] = 7;
    EXPECT_EQ(v[0] + v[1] + v[2], 10.0f);
}

TEST(MathVector3, SlerpTurnsDirectionAndBlendsLength) {
    // Direction and length blend separately: halfway between lengths 2 and 4 is 3, and the
    // direction turns by 45 degrees.
    const Vector3 half = Vector3::Slerp(Vector3::right() * 2, Vector3::forward() * 4, 0.5f);
    EXPECT_VEC3_NEAR(half, Vector3(1, 0, 1).normalized() * 3, 1e-5f);
    EXPECT_VEC3_NEAR(Vector3::Slerp(Vector3::right(), Vector3::forward(), 2.0f), Vector3::forward(), 1e-6f);

    // Opposite directions still pass through a perpendicular one.
    const Vector3 across = Vector3::Slerp(Vector3::right(), Vector3::left(), 0.5f);
    // Opposite vectors do not define a plane to turn in, so the test fixes the length and the
    // right angle but leaves open which perpendicular is chosen.
    EXPECT_NEAR(across.magnitude(), 1.0f, 1e-5f);
    EXPECT_NEAR(Vector3::Dot(across, Vector3::right()), 0.0f, 1e-5f);

    // A zero end has no direction to turn from, so the result is the plain blend, half of (0, 0,
    // 2).
    EXPECT_VEC3_NEAR(Vector3::Slerp(Vector3::zero(), {0, 0, 2}, 0.5f), Vector3(0, 0, 1), 1e-6f);
}

TEST(MathVector2, BasicsAndAngles) {
    EXPECT_FLOAT_EQ(Vector2(3, 4).magnitude(), 5.0f);
    EXPECT_EQ(Vector2(3, 4).sqrMagnitude(), 25.0f);
    EXPECT_EQ(Vector2(3, 4) * 2 - Vector2(1, 1), Vector2(5, 7));
    EXPECT_EQ(Vector2::Lerp({0, 0}, {10, 20}, 2), Vector2(10, 20));
    EXPECT_FLOAT_EQ(Vector2::Distance({1, 1}, {4, 5}), 5.0f);
    EXPECT_EQ(Vector2(1e-7f, 0).normalized(), Vector2::zero());
    // Counter-clockwise from right to up is positive.
    EXPECT_FLOAT_EQ(Vector2::SignedAngle(Vector2::right(), Vector2::up()), 90.0f);
    EXPECT_FLOAT_EQ(Vector2::SignedAngle(Vector2::up(), Vector2::right()), -90.0f);
    EXPECT_FLOAT_EQ(Vector2::Angle(Vector2::right(), Vector2::left()), 180.0f);
    // Converting from three dimensions drops z; the line below supplies it explicitly on the way
    // back.
    EXPECT_EQ(Vector2(Vector3(1, 2, 3)), Vector2(1, 2));
    EXPECT_EQ(Vector3(Vector2(1, 2), 5), Vector3(1, 2, 5));
}

TEST(MathColor, ParsesHexAndConvertsToBytes) {
    struct Case {
        const char* text;
        std::optional<Color32> expected;
    };
    // Accepted is a '#' followed by exactly six or eight hex digits in either case; without the
    // last pair, alpha is 255. "#FF 000" has the right length, so it shows that a blank is not
    // taken for a digit.
    const Case cases[] = {
        {"#FF0000", Color32(255, 0, 0, 255)},
        {"#BFBFBF", Color32(191, 191, 191, 255)},
        {"#00ff0080", Color32(0, 255, 0, 128)},
        {"#12aBcD", Color32(0x12, 0xAB, 0xCD, 255)},
        {"FF0000", std::nullopt},
        {"#FF00", std::nullopt},
        {"#FF0000F", std::nullopt},
        {"#GG0000", std::nullopt},
        {"#FF 000", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Color> parsed = Color::FromHex(c.text);
        // Must be an ASSERT: once both sides agree on having a value, the dereferences below are
        // valid.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (parsed) {
            EXPECT_EQ(Color32(*parsed), *c.expected);
        }
    }
    EXPECT_FLOAT_EQ(Color::FromHex("#BFBFBF")->r, 191.0f / 255.0f);
    EXPECT_EQ(Color::FromHex("#BFBFBF")->a, 1.0f);

    // Bytes round to nearest and clamp out-of-range channels.
    EXPECT_EQ(Color32(Color(0.5f, 1.5f, -0.2f, 0.999f)), Color32(128, 255, 0, 255));
    // Going from bytes to floats and back must not shift a channel, which rounding to nearest
    // ensures and truncation might not.
    EXPECT_EQ(Color32(Color(Color32(1, 2, 254, 7))), Color32(1, 2, 254, 7));

    EXPECT_EQ(Color::Lerp(Color::black(), Color::white(), 0.5f), Color(0.5f, 0.5f, 0.5f, 1));
    // A fraction of 4 is clamped to 1 and gives the end colour, alpha included.
    EXPECT_EQ(Color::Lerp(Color::clear(), Color::red(), 4), Color::red());
    EXPECT_EQ(Color(0.2f, 0.4f, 0.6f).a, 1.0f);
    EXPECT_EQ(Color::white() * Color(0.5f, 0.25f, 1, 0.5f), Color(0.5f, 0.25f, 1, 0.5f));
}

TEST(MathShapes, PlaneRaycast) {
    // The plane is given by its normal and one point on it, here the level y = -2.
    const Plane ground(Vector3::up(), Vector3(0, -2, 0));
    struct Case {
        Ray ray;
        bool hit;
        // Distance along the ray in world units, whatever the length of the direction given: from
        // y = 3 down to -2 is 5 although the direction has length 10. It is compared for misses
        // too: negative when the plane lies behind, 0 when parallel.
        float enter;
    };
    const Case cases[] = {
        {Ray({0, 3, 0}, {0, -10, 0}), true, 5},
        {Ray({1, 0, 1}, {1, -1, 0}), true, 2 * std::sqrt(2.0f)},
        {Ray({0, 3, 0}, {0, 1, 0}), false, -5},  // plane behind the ray
        {Ray({0, 3, 0}, {1, 0, 0}), false, 0},   // parallel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ray.origin << " along " << c.ray.direction);
        // An arbitrary start value that no row expects, so a Raycast that leaves it unwritten
        // fails.
        float enter = 123;
        EXPECT_EQ(ground.Raycast(c.ray, enter), c.hit);
        EXPECT_NEAR(enter, c.enter, 1e-5f);
        if (c.hit) {
            EXPECT_NEAR(c.ray.GetPoint(enter).y, -2.0f, 1e-5f);
        }
    }
    EXPECT_NEAR(ground.GetDistanceToPoint({5, 1, 5}), 3.0f, 1e-6f);
    EXPECT_FALSE(ground.GetSide({0, -3, 0}));
}

TEST(MathShapes, BoundsContainsEncapsulatesAndIntersectsRays) {
    // The arguments are centre and full size, so a size of 2 reaches from -1 to 1.
    Bounds b({0, 0, 0}, {2, 2, 2});
    EXPECT_TRUE(b.Contains({1, 1, 1}));  // faces are inside
    EXPECT_FALSE(b.Contains({1.01f, 0, 0}));
    // The box grows just enough: x now runs from -1 to 3, which moves the centre to 1. The other
    // axes stay as they were.
    b.Encapsulate(Vector3(3, 0, 0));
    EXPECT_EQ(b.min(), Vector3(-1, -1, -1));
    EXPECT_EQ(b.max(), Vector3(3, 1, 1));
    EXPECT_EQ(b.center, Vector3(1, 0, 0));
    // The added box spans 4.5 to 5.5 in y, so its far face and not its centre sets the new
    // maximum.
    b.Encapsulate(Bounds({0, 5, 0}, {1, 1, 1}));
    EXPECT_EQ(b.max(), Vector3(3, 5.5f, 1));

    const Bounds box({0, 0, 0}, {2, 2, 2});
    struct Case {
        Ray ray;
        bool hit;
        float distance;
    };
    // In the corner case the ray is within the x range from step 4 to 6 but within the z range
    // from 2 to 3. The intervals do not overlap, so it misses although it crosses both.
    const Case cases[] = {
        {Ray({0, 0, -5}, {0, 0, 1}), true, 4},
        {Ray({-5, 0.5f, 0}, {1, 0, 0}), true, 4},
        {Ray({0, 0, 0}, {0, 1, 0}), true, 0},     // starts inside
        {Ray({0, 0, -5}, {0, 0, -1}), false, 0},  // pointing away
        {Ray({0, 3, -5}, {0, 0, 1}), false, 0},   // parallel to a slab, outside it
        {Ray({-5, -5, -5}, {1, 1, 1}), true, 4 * std::sqrt(3.0f)},
        {Ray({-5, 0, -5}, {1, 0, 2}), false, 0},  // passes beside a corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ray.origin << " along " << c.ray.direction);
        float distance = -1;
        EXPECT_EQ(box.IntersectRay(c.ray, distance), c.hit);
        // The distance has a defined meaning just for hits, so the zeros in the miss rows are not
        // compared.
        if (c.hit) {
            EXPECT_NEAR(distance, c.distance, 1e-5f);
        }
    }
    EXPECT_VEC3_NEAR(Ray({1, 2, 3}, {0, 0, 5}).GetPoint(2), Vector3(1, 2, 5), 1e-6f);
}

TEST(MathShapes, RectEdgesAndHalfOpenContains) {
    // Position first, then width and height, so the far edges are 110 and 70.
    const Rect r(10, 20, 100, 50);
    EXPECT_EQ(r.xMin(), 10.0f);
    EXPECT_EQ(r.xMax(), 110.0f);
    EXPECT_EQ(r.yMin(), 20.0f);
    EXPECT_EQ(r.yMax(), 70.0f);
    EXPECT_EQ(r.center(), Vector2(60, 45));
    // The near edges belong to the rectangle and the far ones do not, so adjoining rectangles
    // never both claim a point.
    EXPECT_TRUE(r.Contains(Vector2(10, 20)));
    EXPECT_FALSE(r.Contains(Vector2(110, 45)));  // the far edge belongs to the next rectangle
    EXPECT_FALSE(r.Contains(Vector2(60, 70)));
    EXPECT_TRUE(r.Contains(Vector3(109.9f, 69.9f, -4)));
    // Negative sizes span the same area from the opposite corner, and Contains has to accept them.
    EXPECT_TRUE(Rect(110, 70, -100, -50).Contains(Vector2(60, 45)));

    Rect edited = r;
    // Moving the left edge keeps the right one in place, so the width grows from 100 to 110.
    edited.SetXMin(0);
    EXPECT_EQ(edited.xMax(), 110.0f);
    EXPECT_EQ(edited.width, 110.0f);
    EXPECT_TRUE(r.Overlaps(Rect::MinMaxRect(100, 60, 200, 200)));
    // Sharing the edge x = 110 does not count as overlapping, in line with the half-open Contains.
    EXPECT_FALSE(r.Overlaps(Rect::MinMaxRect(110, 20, 200, 70)));
}

}  // namespace
