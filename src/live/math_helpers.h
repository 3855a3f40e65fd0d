#pragma once
// Small math routines other subsystems call: an integer power, the clip of a vector against
// a plane and a bounded step toward a target.
#include <cstdint>

// x to the power n by repeated squaring; a negative n inverts the finished product once.
float Math_PowInt(float x, int32_t n);
// v without its part that points into the plane of the unit normal n (out may be v).
void Math_Vec3ClipAgainstPlane(const float* v, const float* n, float* out);
// current moved toward target by rate * time, stopping at the target. (The core's
// Math_StepToward takes the target first and snaps within 0.001; this one does not.)
float Math_StepTowardValue(float current, float target, float rate, float time);
