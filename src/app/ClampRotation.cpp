/*
 * Limits rotations by working on quaternion components directly, without converting to Euler
 * angles. Each range form first divides the quaternion by w, then passes the chosen components
 * through one shared clamp that goes to degrees and back. The single-limit forms only mirror their
 * limit and delegate to the range forms. The 2D turn at the end is separate and shares only the
 * degree convention.
 */
#include "app/ClampRotation.h"

#include <cmath>

namespace {

// Twice the degrees in a radian, and half the radians in a degree: the axis angle of a
// quaternion with w = 1 is 2·atan(component), and its component is tan(angle / 2).
constexpr float TWO_DEGREES_PER_RADIAN = 114.59156f;
constexpr float HALF_RADIANS_PER_DEGREE = 0.008726646f;
constexpr float RADIANS_PER_DEGREE = 0.017453292f;

// Dividing by w also makes q and -q, which are the same rotation, give identical components, so
// the sign of w cannot flip the measured angle.
engine::Quaternion ScaledToUnitW(engine::Quaternion q) { return {q.x / q.w, q.y / q.w, q.z / q.w, 1.0f}; }

// The component of a w = 1 quaternion whose axis angle is clamped to min .. max.
float ClampComponent(float component, float min, float max) {
    // atan stays within ±90°, so the angle lies within ±180° and limits beyond that have no
    // effect.
    float angle = std::atan(component) * TWO_DEGREES_PER_RADIAN;
    if (angle < min) angle = min;
    else if (angle > max) angle = max;
    // For example, 0.268 reads as about 30°; with a maximum of 20° the result is tan(10°), about
    // 0.176.
    return std::tan(angle * HALF_RADIANS_PER_DEGREE);
}

}  // namespace

engine::Quaternion ClampRotationAroundXAxis(engine::Quaternion q, float clampAngleX) {
    return ClampRotationAroundXAxis(q, -clampAngleX, clampAngleX);
}
engine::Quaternion ClampRotationAroundXAxis(engine::Quaternion q, float clampAngleXMin, float clampAngleXMax) {
    q = ScaledToUnitW(q);
    q.x = ClampComponent(q.x, clampAngleXMin, clampAngleXMax);
    return q;
}

engine::Quaternion ClampRotationAroundYAxis(engine::Quaternion q, float clampAngleY) {
    return ClampRotationAroundYAxis(q, -clampAngleY, clampAngleY);
}
engine::Quaternion ClampRotationAroundYAxis(engine::Quaternion q, float clampAngleYMin, float clampAngleYMax) {
    q = ScaledToUnitW(q);
    q.y = ClampComponent(q.y, clampAngleYMin, clampAngleYMax);
    return q;
}

engine::Quaternion ClampRotationAroundZAxis(engine::Quaternion q, float clampAngleZ) {
    return ClampRotationAroundZAxis(q, -clampAngleZ, clampAngleZ);
}
engine::Quaternion ClampRotationAroundZAxis(engine::Quaternion q, float clampAngleZMin, float clampAngleZMax) {
    q = ScaledToUnitW(q);
    q.z = ClampComponent(q.z, clampAngleZMin, clampAngleZMax);
    return q;
}

engine::Quaternion ClampRotationAroundXYZAxis(engine::Quaternion q, float clampAngleX, float clampAngleY,
                                              float clampAngleZ) {
    return ClampRotationAroundXYZAxis(q, -clampAngleX, clampAngleX, -clampAngleY, clampAngleY, -clampAngleZ,
                                      clampAngleZ);
}
engine::Quaternion ClampRotationAroundXYZAxis(engine::Quaternion q, float clampAngleXMin, float clampAngleXMax,
                                              float clampAngleYMin, float clampAngleYMax, float clampAngleZMin,
                                              float clampAngleZMax) {
    q = ScaledToUnitW(q);
    // Each component is clamped independently, so the order of axes does not matter.
    return {ClampComponent(q.x, clampAngleXMin, clampAngleXMax), ClampComponent(q.y, clampAngleYMin, clampAngleYMax),
            ClampComponent(q.z, clampAngleZMin, clampAngleZMax), 1.0f};
}

engine::Vector2 RotateVec2OnAngle(engine::Vector2 vec, float angle) {
    const float r = angle * RADIANS_PER_DEGREE;
    const float c = std::cos(r), s = std::sin(r);
    // Both results need the original x and y; (1, 0) turned by 90° gives about (0, 1).
    return {vec.x * c - vec.y * s, vec.x * s + vec.y * c};
}
