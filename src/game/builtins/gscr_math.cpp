// Math, vector and random builtins. The script language has no arithmetic library of its own;
// these have no side effects apart from advancing the game's seeded generator, so a replayed
// seed replays the same numbers.
#include <cmath>
#include <cstdlib>

#include "core/math.h"
#include "game/builtins/gscr_handlers.h"
#include "game/world/g_random.h"
#include "script/scr_builtin.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"

namespace {

// Raises the script error itself on a mismatch, so a caller only has to return at once when this
// is false.
bool ExactArgs(int32_t n) {
  if (Scr_ArgCount() == n) return true;
  Scr_RaiseError();
  return false;
}

void ArgVec(int32_t i, float* out) {
  out[0] = out[1] = out[2] = 0.0f;
  Scr_ArgVector(i, out);
}

// Rows forward, left, up and the origin of a pose given as (origin, angles) arguments.
void ArgPose(int32_t first, Mat43 pose) {
  // A pose takes two consecutive arguments, so builtins with several poses read them at 0, 2 and
  // 4. The origin goes to row 3 and the axis to rows 0 to 2.
  float angles[3];
  ArgVec(first, pose[3]);
  ArgVec(first + 1, angles);
  Math_AnglesToAxis(angles, pose);
}

// Makes the vector the current return value, then moves it into a field of the struct being
// returned, so Scr_ReturnNewStruct has to come first.
void ReturnField(const char* name, const float* v) {
  Scr_ReturnVector(v);
  Scr_SetReturnedObjectField(ScrStr_Canonical(name));
}

}  // namespace

// ---------------------------------------------------------------- random

void GScr_RandomIntBelow() {
  if (!ExactArgs(1)) return;
  const int32_t n = Scr_ArgInt(0);
  if (n <= 0) return Scr_RaiseError();
  Scr_ReturnInt(G_RandomIntRange(0, n));
}

void GScr_RandomFloatBelow() {
  if (!ExactArgs(1)) return;
  Scr_ReturnFloat(G_RandomFloatRange(0.0f, Scr_ArgFloat(0)));
}

void GScr_RandomIntInRange() {
  const int32_t a = Scr_ArgInt(0);
  const int32_t b = Scr_ArgInt(1);
  if (a >= b) return Scr_RaiseError();
  Scr_ReturnInt(G_RandomIntRange(a, b));
}

void GScr_RandomFloatInRange() {
  const float a = Scr_ArgFloat(0);
  const float b = Scr_ArgFloat(1);
  // Written as a negated less-than so that a NaN bound is rejected along with equal or reversed
  // ones; a >= b would be false for NaN and let it through.
  if (!(a < b)) return Scr_RaiseError();
  Scr_ReturnFloat(G_RandomFloatRange(a, b));
}

// ---------------------------------------------------------------- scalar

void GScr_SinDegrees() { Scr_ReturnFloat(std::sin(Scr_ArgFloat(0) * MATH_DEG2RAD)); }
void GScr_CosDegrees() { Scr_ReturnFloat(std::cos(Scr_ArgFloat(0) * MATH_DEG2RAD)); }

void GScr_TanDegrees() {
  const float radians = Scr_ArgFloat(0) * MATH_DEG2RAD;
  const float c = std::cos(radians);
  if (c == 0.0f) return Scr_RaiseError();
  Scr_ReturnFloat(std::sin(radians) / c);
}

void GScr_AsinDegrees() {
  const float x = Scr_ArgFloat(0);
  if (x < -1.0f || x > 1.0f) return Scr_RaiseError();
  Scr_ReturnFloat(std::asin(x) * MATH_RAD2DEG);
}

void GScr_AcosDegrees() {
  const float x = Scr_ArgFloat(0);
  if (x < -1.0f || x > 1.0f) return Scr_RaiseError();
  Scr_ReturnFloat(std::acos(x) * MATH_RAD2DEG);
}

void GScr_AtanDegrees() { Scr_ReturnFloat(std::atan(Scr_ArgFloat(0)) * MATH_RAD2DEG); }

void GScr_Power() { Scr_ReturnFloat(std::pow(Scr_ArgFloat(0), Scr_ArgFloat(1))); }

void GScr_ToInt() {
  const ScrValue* v = Scr_ArgValue(0);
  if (!v) return;
  switch (v->type) {
    // std::atoi reads the leading digits and stops at the first other character: "12abc" gives 12
    // and "abc" gives 0, without an error.
    case SCR_STRING: return Scr_ReturnInt(std::atoi(ScrStr_ToText(v->u.stringValue)));
    case SCR_FLOAT: {
      // Out-of-range floats would be undefined behaviour in the conversion; they saturate.
      const float f = std::trunc(v->u.floatValue);
      // The negated test catches NaN as well as values at or below -2^31; f != f then singles out
      // NaN, which becomes 0.
      if (!(f > -2147483648.0f)) return Scr_ReturnInt(f != f ? 0 : INT32_MIN);
      // A float cannot hold 2147483647, so the bound is 2^31; the next float below it is
      // 2147483520, which still converts.
      if (f >= 2147483648.0f) return Scr_ReturnInt(INT32_MAX);
      return Scr_ReturnInt(static_cast<int32_t>(f));
    }
    case SCR_INTEGER: return Scr_ReturnInt(v->u.intValue);
    default: return Scr_RaiseError();
  }
}

void GScr_ToFloat() {
  const ScrValue* v = Scr_ArgValue(0);
  if (!v) return;
  switch (v->type) {
    case SCR_STRING: return Scr_ReturnFloat(static_cast<float>(std::atof(ScrStr_ToText(v->u.stringValue))));
    case SCR_FLOAT: return Scr_ReturnFloat(v->u.floatValue);
    case SCR_INTEGER: return Scr_ReturnFloat(static_cast<float>(v->u.intValue));
    default: return Scr_RaiseError();
  }
}

void GScr_Abs() { Scr_ReturnFloat(std::fabs(Scr_ArgFloat(0))); }

void GScr_Min() {
  const float a = Scr_ArgFloat(0);
  const float b = Scr_ArgFloat(1);
  Scr_ReturnFloat(b < a ? b : a);
}

void GScr_Max() {
  const float a = Scr_ArgFloat(0);
  const float b = Scr_ArgFloat(1);
  Scr_ReturnFloat(b > a ? b : a);
}

void GScr_Floor() { Scr_ReturnFloat(std::floor(Scr_ArgFloat(0))); }
void GScr_Ceil() { Scr_ReturnFloat(std::ceil(Scr_ArgFloat(0))); }
void GScr_Exp() { Scr_ReturnFloat(std::exp(Scr_ArgFloat(0))); }
void GScr_Log() { Scr_ReturnFloat(std::log(Scr_ArgFloat(0))); }
void GScr_Sqrt() { Scr_ReturnFloat(std::sqrt(Scr_ArgFloat(0))); }

void GScr_Square() {
  const float x = Scr_ArgFloat(0);
  Scr_ReturnFloat(x * x);
}

void GScr_Clamp() {
  const float value = Scr_ArgFloat(0);
  const float min = Scr_ArgFloat(1);
  const float max = Scr_ArgFloat(2);
  // The lower bound is tested first, so it wins when the bounds are reversed: value 5 with min 10
  // and max 0 gives 10.
  if (min >= value) return Scr_ReturnFloat(min);
  if (value >= max) return Scr_ReturnFloat(max);
  Scr_ReturnFloat(value);
}

void GScr_AngleWrap360() { Scr_ReturnFloat(Math_AngleWrap360(Scr_ArgFloat(0))); }

void GScr_AngleWrap180() {
  // Works in whole turns: subtracting the nearest turn leaves -0.5 up to but not including 0.5.
  // For 270 degrees a is 0.75, floor(1.25) is 1, and the remaining -0.25 turns give -90.
  const float a = Scr_ArgFloat(0) * MATH_INV_360;
  Scr_ReturnFloat((a - std::floor(a + 0.5f)) * 360.0f);
}

// ---------------------------------------------------------------- vectors

void GScr_Distance() {
  float a[3], b[3];
  ArgVec(0, a);
  ArgVec(1, b);
  Scr_ReturnFloat(Math_Vec3Distance(a, b));
}

void GScr_Distance2D() {
  float a[3], b[3];
  ArgVec(0, a);
  ArgVec(1, b);
  Scr_ReturnFloat(Math_Vec2Distance(a, b));
}

void GScr_Distance2DSquared() {
  float a[3], b[3];
  ArgVec(0, a);
  ArgVec(1, b);
  Scr_ReturnFloat(Math_Vec2DistanceSq(a, b));
}

void GScr_DistanceSquared() {
  float a[3], b[3];
  ArgVec(0, a);
  ArgVec(1, b);
  Scr_ReturnFloat(Math_Vec3DistanceSq(a, b));
}

void GScr_Length() {
  float v[3];
  ArgVec(0, v);
  Scr_ReturnFloat(Math_Vec3Length(v));
}

void GScr_Length2D() {
  float v[3];
  ArgVec(0, v);
  Scr_ReturnFloat(std::sqrt(v[0] * v[0] + v[1] * v[1]));
}

void GScr_LengthSquared() {
  float v[3];
  ArgVec(0, v);
  Scr_ReturnFloat(Math_Vec3LengthSq(v));
}

void GScr_Length2DSquared() {
  float v[3];
  ArgVec(0, v);
  Scr_ReturnFloat(v[0] * v[0] + v[1] * v[1]);
}

void GScr_IsCloser() {
  float reference[3], a[3], b[3];
  ArgVec(0, reference);
  ArgVec(1, a);
  ArgVec(2, b);
  // Squared distances compare in the same order as distances, without two square roots. Equal
  // distances return 0.
  Scr_ReturnInt(Math_Vec3DistanceSq(a, reference) < Math_Vec3DistanceSq(b, reference) ? 1 : 0);
}

void GScr_Dot() {
  float a[3], b[3];
  ArgVec(0, a);
  ArgVec(1, b);
  Scr_ReturnFloat(Math_Vec3Dot(a, b));
}

void GScr_Cross() {
  float a[3], b[3], out[3];
  ArgVec(0, a);
  ArgVec(1, b);
  Math_Vec3Cross(a, b, out);
  Scr_ReturnVector(out);
}

void GScr_Normalize() {
  if (!ExactArgs(1)) return;
  float v[3];
  ArgVec(0, v);
  float length = Math_Vec3Length(v);
  // A zero vector is divided by 1 and comes back as zero rather than as NaNs.
  if (length == 0.0f) length = 1.0f;
  const float out[3] = {v[0] / length, v[1] / length, v[2] / length};
  Scr_ReturnVector(out);
}

void GScr_VectorLerp() {
  if (!ExactArgs(3)) return;
  float a[3], b[3], out[3];
  ArgVec(0, a);
  ArgVec(1, b);
  const float t = Scr_ArgFloat(2);
  // t is not clamped, so values outside 0 to 1 extrapolate: going from 0 to 10 with t at 1.5 gives
  // 15.
  for (int32_t i = 0; i < 3; ++i) out[i] = a[i] + (b[i] - a[i]) * t;
  Scr_ReturnVector(out);
}

// Returns the vector to p from the nearest point on the infinite line through a and b. With a at
// the origin, b (10, 0, 0) and p (3, 4, 0), t is 30 / 100 = 0.3 and the result is (0, 4, 0).
void GScr_PointOffsetFromLine() {
  float a[3], b[3], p[3], d[3], ap[3];
  ArgVec(0, a);
  ArgVec(1, b);
  ArgVec(2, p);
  Math_Vec3Sub(b, a, d);
  const float lengthSq = Math_Vec3LengthSq(d);
  if (lengthSq == 0.0f) return Scr_RaiseError();
  Math_Vec3Sub(p, a, ap);
  const float t = Math_Vec3Dot(ap, d) / lengthSq;
  float out[3];
  for (int32_t i = 0; i < 3; ++i) out[i] = ap[i] - d[i] * t;
  Scr_ReturnVector(out);
}

// Projects as GScr_PointOffsetFromLine does, but returns a position and stops at the ends. From
// (0, 0, 0) to (10, 0, 0), p (13, 4, 0) gives t 1.3 and returns b, while (3, 4, 0) returns (3, 0,
// 0).
void GScr_ClosestPointOnSegment() {
  float a[3], b[3], p[3], d[3], ap[3];
  ArgVec(0, a);
  ArgVec(1, b);
  ArgVec(2, p);
  Math_Vec3Sub(b, a, d);
  const float lengthSq = Math_Vec3LengthSq(d);
  if (lengthSq == 0.0f) return Scr_RaiseError();
  Math_Vec3Sub(p, a, ap);
  const float t = Math_Vec3Dot(ap, d) / lengthSq;
  if (t < 0.0f) return Scr_ReturnVector(a);
  if (t > 1.0f) return Scr_ReturnVector(b);
  float out[3];
  Math_Vec3MA(a, t, d, out);
  Scr_ReturnVector(out);
}

// ---------------------------------------------------------------- angles and frames

void GScr_VectorToAngles() {
  if (!ExactArgs(1)) return;
  float dir[3], angles[3];
  ArgVec(0, dir);
  Math_VecToAngles(dir, angles);
  Scr_ReturnVector(angles);
}

void GScr_VectorToYaw() {
  if (!ExactArgs(1)) return;
  float dir[3];
  ArgVec(0, dir);
  Scr_ReturnFloat(Math_VecToYaw(dir));
}

void GScr_AnglesToForward() {
  float angles[3];
  Axis3 axis;
  ArgVec(0, angles);
  Math_AnglesToAxis(angles, axis);
  Scr_ReturnVector(axis[0]);
}

void GScr_AnglesToRight() {
  float angles[3];
  Axis3 axis;
  ArgVec(0, angles);
  Math_AnglesToAxis(angles, axis);
  // Row 1 of the axis points left, so right is its negation.
  const float right[3] = {-axis[1][0], -axis[1][1], -axis[1][2]};
  Scr_ReturnVector(right);
}

void GScr_AnglesToUp() {
  if (!ExactArgs(1)) return;
  float angles[3];
  Axis3 axis;
  ArgVec(0, angles);
  Math_AnglesToAxis(angles, axis);
  Scr_ReturnVector(axis[2]);
}

void GScr_AnglesToAxis() {
  float angles[3];
  Axis3 axis;
  ArgVec(0, angles);
  Math_AnglesToAxis(angles, axis);
  const float right[3] = {-axis[1][0], -axis[1][1], -axis[1][2]};
  Scr_ReturnNewStruct();
  ReturnField("forward", axis[0]);
  ReturnField("right", right);
  ReturnField("up", axis[2]);
}

void GScr_AxisToAngles() {
  if (!ExactArgs(3)) return;
  Axis3 axis;
  float right[3], angles[3];
  ArgVec(0, axis[0]);
  ArgVec(1, right);
  ArgVec(2, axis[2]);
  // Right is turned back into the left row that the axis holds; without the negation the three
  // rows would form a mirrored frame, not a rotation.
  Math_Vec3Scale(right, -1.0f, axis[1]);
  Math_AxisToAngles(axis, angles);
  Scr_ReturnVector(angles);
}

void GScr_AnglesDifference() {
  float a[3], b[3], qa[4], qb[4];
  ArgVec(0, a);
  ArgVec(1, b);
  Math_AnglesToQuat(a, qa);
  Math_AnglesToQuat(b, qb);
  const float q = Math_Vec4Dot(qa, qb);
  if (q > 1.0f) return Scr_RaiseError();
  // A quaternion and its negative stand for the same orientation, so the sign of the dot product
  // is dropped before the arccosine.
  Scr_ReturnFloat(std::acos(std::fabs(q)) * MATH_RAD2DEG);
}

void GScr_CombineAngles() {
  float a[3], b[3], angles[3];
  Axis3 axisA, axisB, combined;
  ArgVec(0, a);
  ArgVec(1, b);
  Math_AnglesToAxis(a, axisA);
  Math_AnglesToAxis(b, axisB);
  // Rotations do not commute, so the operand order is part of the result: swapping axisA and axisB
  // gives other angles in general.
  Math_AxisMultiply(axisB, axisA, combined);
  Math_AxisToAngles(combined, angles);
  Scr_ReturnVector(angles);
}

void GScr_RotateVector() {
  float v[3], angles[3], out[3];
  Axis3 axis;
  ArgVec(0, v);
  ArgVec(1, angles);
  Math_AnglesToAxis(angles, axis);
  // The components of v weight the forward, left and up rows, which takes it from the local frame
  // to the outer one. With a yaw of 90, (1, 0, 0) becomes (0, 1, 0).
  for (int32_t i = 0; i < 3; ++i) out[i] = v[0] * axis[0][i] + v[1] * axis[1][i] + v[2] * axis[2][i];
  Scr_ReturnVector(out);
}

void GScr_InvertAngles() {
  float angles[3];
  Axis3 axis, inverse;
  ArgVec(0, angles);
  Math_AnglesToAxis(angles, axis);
  // The transpose of a rotation matrix is its inverse. Negating the three angles would not do in
  // general, since they apply in a fixed order.
  Math_AxisTranspose(axis, inverse);
  Math_AxisToAngles(inverse, angles);
  Scr_ReturnVector(angles);
}

void GScr_UnrotateVector() {
  float v[3], angles[3];
  Axis3 axis;
  ArgVec(0, v);
  ArgVec(1, angles);
  Math_AnglesToAxis(angles, axis);
  // Dotting with each row applies the transpose, so this undoes GScr_RotateVector for the same
  // angles: (0, 1, 0) at yaw 90 returns to (1, 0, 0).
  const float out[3] = {Math_Vec3Dot(v, axis[0]), Math_Vec3Dot(v, axis[1]), Math_Vec3Dot(v, axis[2])};
  Scr_ReturnVector(out);
}

void GScr_RotatePointAroundAxis() {
  float axis[3], point[3];
  ArgVec(0, axis);
  ArgVec(1, point);
  const float radians = Scr_ArgFloat(2) * MATH_DEG2RAD;
  const float c = std::cos(radians), s = std::sin(radians), t = 1.0f - c;
  const float x = axis[0], y = axis[1], z = axis[2];
  // Rodrigues' rotation matrix, about an axis through the origin. It is a pure rotation only for
  // an axis of unit length, which the script must supply as nothing normalises it here. Axis (0,
  // 0, 1), point (1, 0, 0) and 90 degrees give (0, 1, 0).
  const float r[3][3] = {{x * x * t + c, x * y * t - z * s, x * z * t + y * s},
                         {x * y * t + z * s, y * y * t + c, y * z * t - x * s},
                         {x * z * t - y * s, y * z * t + x * s, z * z * t + c}};
  const float out[3] = {Math_Vec3Dot(point, r[0]), Math_Vec3Dot(point, r[1]), Math_Vec3Dot(point, r[2])};
  Scr_ReturnVector(out);
}

void GScr_RelativeTransform() {
  Mat43 a, b, inverse, p;
  ArgPose(0, a);
  ArgPose(2, b);
  // A rigid inverse holds for rotation plus translation without scale, which is what ArgPose
  // builds. Equal poses cancel to a zero origin and zero angles.
  Math_Mat43InvertRigid(a, inverse);
  Math_Mat43Multiply(inverse, b, p);
  float angles[3];
  Math_AxisToAngles(p, angles);
  Scr_ReturnNewArray();
  // Each append takes the value returned just before it, so the calls must stay paired. Scripts
  // find the origin first and the angles second.
  Scr_ReturnVector(p[3]);
  Scr_AppendToReturnedArray();
  Scr_ReturnVector(angles);
  Scr_AppendToReturnedArray();
}

void GScr_TransformBetweenFrames() {
  Mat43 a, b, c, inverse, cb, r;
  ArgPose(0, a);
  ArgPose(2, b);
  ArgPose(4, c);
  Math_Mat43InvertRigid(b, inverse);
  // Combines c with the inverse of b, then with a. If b equals c the two cancel and a comes back;
  // if a equals b the result is c.
  Math_Mat43Multiply(c, inverse, cb);
  Math_Mat43Multiply(cb, a, r);
  float angles[3];
  Math_AxisToAngles(r, angles);
  Scr_ReturnNewStruct();
  ReturnField("origin", r[3]);
  ReturnField("angles", angles);
}

// ---------------------------------------------------------------- ballistics

void GScr_BallisticLaunchVelocity() {
  if (!ExactArgs(4)) return;
  float start[3], end[3], gravity[3], out[3];
  ArgVec(0, start);
  ArgVec(1, end);
  ArgVec(2, gravity);
  Math_BallisticLaunchVelocity(start, end, gravity, Scr_ArgFloat(3), out);
  Scr_ReturnVector(out);
}

void GScr_BallisticMinSpeed() {
  if (!ExactArgs(3)) return;
  float start[3], end[3];
  ArgVec(0, start);
  ArgVec(1, end);
  Scr_ReturnFloat(Math_BallisticMinSpeed(start, end, Scr_ArgFloat(2)));
}

void GScr_BallisticLaunchAngleFromSpeed() {
  if (!ExactArgs(4)) return;
  Scr_ReturnFloat(Math_BallisticLowAngle(Scr_ArgFloat(0), Scr_ArgFloat(1), Scr_ArgFloat(2), Scr_ArgFloat(3)));
}

void GScr_BallisticLaunchAngle() {
  if (!ExactArgs(4)) return;
  float start[3], end[3];
  ArgVec(0, start);
  ArgVec(1, end);
  // Reduces the two points to a horizontal distance and a height difference, then solves as
  // GScr_BallisticLaunchAngleFromSpeed does. The height is positive when end lies above start.
  Scr_ReturnFloat(
      Math_BallisticLowAngle(Scr_ArgFloat(2), Scr_ArgFloat(3), Math_Vec2Distance(start, end), end[2] - start[2]));
}

void GScr_BallisticHeight() {
  if (!ExactArgs(3)) return;
  Scr_ReturnFloat(Math_BallisticHeight(Scr_ArgFloat(0), Scr_ArgFloat(1), Scr_ArgFloat(2)));
}
