// Rotation clamping: limit a rotation, given as a quaternion, to an angle range about the
// x, y or z axis (or all three), and turn a 2D vector by an angle. Angles are degrees.
//
//     // A head turned 30° about x, held to ±20°:
//     engine::Quaternion q = ClampRotationAroundXAxis(head->LocalRotation(), 20);
//     head->LocalRotation(q.Normalized());
//
// The axis angle is read from the quaternion scaled to w = 1 (angle = 2·atan(x/w)) and the
// result keeps that scale: its w is 1 and it is not of unit length, so a consumer that
// needs a unit quaternion normalizes it. Components about the other axes keep their scaled
// values. A quaternion with w = 0 (a half turn) has no such scale: the division then yields
// infinities or not-a-number values, and nothing here guards against it.
//
// The forms with one limit `a` clamp to -a .. a. Stateless; safe on any thread.
#pragma once

#include "engine/Math.h"

engine::Quaternion ClampRotationAroundXAxis(engine::Quaternion q, float clampAngleX);
engine::Quaternion ClampRotationAroundXAxis(engine::Quaternion q, float clampAngleXMin, float clampAngleXMax);
engine::Quaternion ClampRotationAroundYAxis(engine::Quaternion q, float clampAngleY);
engine::Quaternion ClampRotationAroundYAxis(engine::Quaternion q, float clampAngleYMin, float clampAngleYMax);
engine::Quaternion ClampRotationAroundZAxis(engine::Quaternion q, float clampAngleZ);
engine::Quaternion ClampRotationAroundZAxis(engine::Quaternion q, float clampAngleZMin, float clampAngleZMax);

// All three axes at once, each from the same scaled quaternion.
engine::Quaternion ClampRotationAroundXYZAxis(engine::Quaternion q, float clampAngleX, float clampAngleY,
                                              float clampAngleZ);
engine::Quaternion ClampRotationAroundXYZAxis(engine::Quaternion q, float clampAngleXMin, float clampAngleXMax,
                                              float clampAngleYMin, float clampAngleYMax, float clampAngleZMin,
                                              float clampAngleZMax);

// `vec` turned counter-clockwise by `angle` degrees.
engine::Vector2 RotateVec2OnAngle(engine::Vector2 vec, float angle);
