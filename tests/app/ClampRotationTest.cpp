/*
 * Checks the functions that limit a quaternion's angle about x, y or z, and the one that turns a
 * 2D vector. The clamps divide the quaternion by w, so each of x, y and z becomes the tangent of
 * half an axis angle, which AxisAngle turns back into degrees for comparison. The result keeps w
 * at 1 and is therefore not normalised, and the tests hold the functions to that.
 */
#include "app/ClampRotation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float EPS = 1e-4f;

// The angle about one axis of a quaternion scaled to w = 1, in degrees.
float AxisAngle(float component) { return 2.0f * std::atan(component) * 180.0f / 3.14159265f; }

engine::Quaternion About(float degrees, engine::Vector3 axis) { return engine::Quaternion::AngleAxis(degrees, axis); }

}  // namespace

TEST(ClampRotation, LimitsTheAngleAboutOneAxisAndLeavesWAtOne) {
    struct Case {
        const char* name;
        // This pointer type picks the overload with a lower and an upper limit; the one with a
        // single limit has another signature.
        engine::Quaternion (*clamp)(engine::Quaternion, float, float);
        engine::Vector3 axis;
        int component;  // 0 x, 1 y, 2 z
    } cases[] = {
        {"x", ClampRotationAroundXAxis, {1, 0, 0}, 0},
        {"y", ClampRotationAroundYAxis, {0, 1, 0}, 1},
        {"z", ClampRotationAroundZAxis, {0, 0, 1}, 2},
    };
    for (const auto& c : cases) {
        auto part = [&](engine::Quaternion q) { return c.component == 0 ? q.x : c.component == 1 ? q.y : q.z; };
        // 30° is over the upper limit and comes back as 20°. Below, -50° stops at -20° and 15° at
        // 10°, so the two limits are shown to work apart.
        engine::Quaternion above = c.clamp(About(30, c.axis), -20, 20);
        EXPECT_NEAR(AxisAngle(part(above)), 20, EPS) << c.name;
        EXPECT_FLOAT_EQ(above.w, 1) << c.name;
        EXPECT_NEAR(AxisAngle(part(c.clamp(About(-50, c.axis), -20, 10))), -20, EPS) << c.name;
        EXPECT_NEAR(AxisAngle(part(c.clamp(About(15, c.axis), -20, 10))), 10, EPS) << c.name;
    }
}

// For this product x / w is tan 5° and y / w is tan 20°. The x angle of 10° lies within ±20°, so
// nothing is cut, and the squared length is about 1.14.
TEST(ClampRotation, KeepsARotationInsideTheRangeScaledToWOne) {
    // 10° about x and 40° about y: only x is limited, y keeps its scaled value.
    engine::Quaternion q = About(40, {0, 1, 0}) * About(10, {1, 0, 0});
    engine::Quaternion r = ClampRotationAroundXAxis(q, 20);
    EXPECT_NEAR(r.x, q.x / q.w, EPS);
    EXPECT_NEAR(r.y, q.y / q.w, EPS);
    EXPECT_NEAR(r.z, q.z / q.w, EPS);
    EXPECT_FLOAT_EQ(r.w, 1);
    // Not of unit length any more.
    EXPECT_GT(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w, 1.01f);
}

// The axis angles of q are about 46.4°, -59.5° and 71.1°, beyond the limits used here, so the
// clamping really acts in each comparison.
TEST(ClampRotation, OneLimitActsAsASymmetricRange) {
    const engine::Quaternion q{0.3f, -0.4f, 0.5f, 0.7f};
    auto same = [](engine::Quaternion a, engine::Quaternion b) {
        return std::fabs(a.x - b.x) < EPS && std::fabs(a.y - b.y) < EPS && std::fabs(a.z - b.z) < EPS && a.w == b.w;
    };
    EXPECT_TRUE(same(ClampRotationAroundXAxis(q, 15), ClampRotationAroundXAxis(q, -15, 15)));
    EXPECT_TRUE(same(ClampRotationAroundYAxis(q, 15), ClampRotationAroundYAxis(q, -15, 15)));
    EXPECT_TRUE(same(ClampRotationAroundZAxis(q, 15), ClampRotationAroundZAxis(q, -15, 15)));
    EXPECT_TRUE(same(ClampRotationAroundXYZAxis(q, 15, 25, 35), ClampRotationAroundXYZAxis(q, -15, 15, -25, 25, -35, 35)));
}

TEST(ClampRotation, AllAxesAreLimitedFromTheSameScaledQuaternion) {
    const engine::Quaternion q{0.3f, -0.4f, 0.05f, 0.7f};  // axis angles about 46.4°, -59.5°, 8.2°
    // Each angle is outside its own range: 46.4° drops to 30°, -59.5° rises to -45° and 8.2° drops
    // to 5°.
    engine::Quaternion r = ClampRotationAroundXYZAxis(q, -10, 30, -45, 45, 0, 5);
    EXPECT_NEAR(AxisAngle(r.x), 30, EPS);
    EXPECT_NEAR(AxisAngle(r.y), -45, EPS);
    EXPECT_NEAR(AxisAngle(r.z), 5, EPS);
    EXPECT_FLOAT_EQ(r.w, 1);

    engine::Quaternion inside = ClampRotationAroundXYZAxis(q, 90, 90, 90);
    EXPECT_NEAR(inside.x, q.x / q.w, EPS);
    EXPECT_NEAR(inside.y, q.y / q.w, EPS);
    EXPECT_NEAR(inside.z, q.z / q.w, EPS);
}

// Angles are in degrees and the length is kept: (0, 2) turned by 90° gives (-2, 0).
TEST(RotateVec2OnAngle, TurnsCounterClockwise) {
    struct Case {
        engine::Vector2 in;
        float angle;
        engine::Vector2 out;
    } cases[] = {{{1, 0}, 90, {0, 1}}, {{1, 0}, -90, {0, -1}}, {{0, 2}, 90, {-2, 0}}, {{1, 1}, 180, {-1, -1}}, {{3, 4}, 0, {3, 4}}};
    for (const auto& c : cases) {
        engine::Vector2 v = RotateVec2OnAngle(c.in, c.angle);
        EXPECT_NEAR(v.x, c.out.x, EPS) << c.angle;
        EXPECT_NEAR(v.y, c.out.y, EPS) << c.angle;
    }
}
