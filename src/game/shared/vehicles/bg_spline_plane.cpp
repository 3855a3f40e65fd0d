// The spline plane: a helicopter definition that flies on rails along a spline of the level at
// its maximum speed; the stick only moves it inside a corridor around the path, and heading,
// bank and pitch are steered toward the path ahead by a rate controller.
#include <algorithm>
#include <cmath>

#include "core/math.h"
#include "core/spline.h"
#include "game/shared/vehicles/bg_vehicle.h"

namespace {

// Null until a callback is set; labelled nodes are then passed without being announced.
BgSplineNodeNotify g_nodeNotify = nullptr;

float Wrap180(float a) { return Math_AngleDiff180(a, 0.0f); }
// Turns an acceleration into a rate per second for the speed smoothing: 10 over a speed of 20
// gives 0.5. A speed of zero gives 1 so that nothing is divided by zero.
float Ratio(float accel, float speed) { return speed > 0.0f ? accel / speed : 1.0f; }

struct PathPoint {
  float point[3];
  float dir[3];
  // Full width, then full height, centred on the path; the flight model halves both.
  float corridor[2];
};

void NodePoint(int32_t spline, int32_t node, PathPoint* out) {
  CSpline_GetNodeOrigin(spline, node, out->point);
  CSpline_GetNodeVector(spline, node, out->dir);
  CSpline_GetNodeCorridor(spline, node, out->corridor);
}

void PointAt(int32_t spline, int32_t node, float fraction, int32_t last, PathPoint* out) {
  // The last node starts no segment, so there is nothing to interpolate: its own values are taken
  // and the fraction is ignored.
  if (node >= last) {
    NodePoint(spline, node, out);
    return;
  }
  CSpline_EvalSegmentPoint(spline, node, fraction, out->point);
  CSpline_EvalSegmentDir(spline, node, fraction, out->dir);
  CSpline_LerpNodeCorridor(spline, node, fraction, out->corridor);
}

}  // namespace

void BG_SetSplineNodeNotify(BgSplineNodeNotify notify) { g_nodeNotify = notify; }

void BG_SplinePlaneShapeStick(bool scale, const int8_t* bytes, float* stick) {
  for (int i = 0; i < 4; ++i) stick[i] = static_cast<float>(bytes[i]) / 127.0f;
  if (bytes[1] == 0 && bytes[2] == 0) return;
  const float b2 = static_cast<float>(bytes[1]), b3 = static_cast<float>(bytes[2]);
  const float s = std::max(std::fabs(b2), std::fabs(b3)) / std::sqrt(b2 * b2 + b3 * b3);
  stick[1] *= s;
  stick[2] *= s;
  if (std::fabs(stick[1]) < 0.3f) stick[1] = 0.0f;
  if (scale) {
    const float a = std::fabs(stick[1]), b = std::fabs(stick[2]);
    if (a < b)
      stick[1] *= 1.0f - (b - a);
    else if (b < a)
      stick[2] *= 1.0f - (a - b);
  }
}

void BG_SplinePlaneFlightModel(PlayerMoveContext* pm, const PlayerMoveLocals* pml, VehicleMoveState* ms,
                               const float* stick, float* accel, float* angularAccel) {
  // Needs a ridden definition and a step above zero, since the step is a divisor throughout. The
  // definition's limits must not be negative, because std::clamp requires its low bound not to
  // exceed its high one.
  const VehicleMoveDef* def = BG_GetRiddenVehicleDef(pm);
  const float t = pml->stepSeconds;
  const float speed = std::max(def->maxSpeed * VEH_MPH, 0.0f);
  const float advance = speed * t;
  const float latSpeed = def->corridorSpeed[0] * VEH_MPH, vertSpeed = def->corridorSpeed[1] * VEH_MPH;
  float latRatio = Ratio(def->corridorAccel[0] * VEH_MPH, latSpeed);
  float vertRatio = Ratio(def->corridorAccel[1] * VEH_MPH, vertSpeed);
  const float stickLat = stick[1], stickVert = stick[2];

  // Path points: where the plane is, where it goes this frame, and the heading ahead.
  const int32_t spline = ms->splineIndex;
  // The spline accessors trust their arguments: a spline the level lacks holds the plane still.
  if (spline < 1 || spline > CSpline_GetCount() || CSpline_GetNodeCount(spline) < 1) {
    // Cancels the present velocity and turn rate within this one step.
    for (int i = 0; i < 3; ++i) {
      accel[i] = -ms->velocity[i] / t;
      angularAccel[i] = -ms->angularVelocity[i] / t;
    }
    return;
  }
  const int32_t last = CSpline_GetNodeCount(spline) - 1;
  // A node kept from before may lie past the end of this spline; it has to be brought back before
  // it is used as an index.
  if (ms->splineNode > last) ms->splineNode = static_cast<uint16_t>(last);
  const int32_t oldNode = ms->splineNode;
  const float oldFraction = ms->splineFraction;
  PathPoint current, next, ahead;
  // At the end of the path the three points coincide, so the goal stops moving and the plane is
  // held at the last node.
  if (oldNode >= last) {
    NodePoint(spline, oldNode, &current);
    next = current;
    ahead = current;
  } else {
    PointAt(spline, oldNode, ms->splineFraction, last, &current);
    int32_t node = oldNode;
    float fraction = ms->splineFraction;
    // Moves along by distance, not by time: 100 mph is 1760 units per second, or 88 units in a
    // step of 0.05 s. The stored node and fraction are the plane's progress and carry over to the
    // next step.
    CSpline_Advance(spline, advance, oldNode, ms->splineFraction, &node, &fraction, 3, 0.5f);
    ms->splineNode = static_cast<uint16_t>(node);
    ms->splineFraction = fraction;
    PointAt(spline, node, fraction, last, &next);
    int32_t aheadNode = oldNode;
    float aheadFraction = oldFraction;
    // Looks three seconds ahead but at most 1000 units, starting from the old position because the
    // stored one has already moved on. At 10 mph that is 528 units; from about 19 mph the cap
    // decides.
    CSpline_Advance(spline, std::min(speed * 3.0f, 1000.0f), oldNode, oldFraction, &aheadNode, &aheadFraction, 3,
                    0.5f);
    PointAt(spline, aheadNode, aheadFraction, last, &ahead);
  }

  if (pm->side == PMOVE_SIDE_SERVER && g_nodeNotify) {
    // Starts after the old node and includes the new one, so a step that crosses several nodes
    // announces them in order and none twice: from node 4 to node 6 it reports 5 and 6.
    for (int32_t n = oldNode + 1; n <= ms->splineNode; ++n) {
      const char* label = CSpline_GetNodeLabel(spline, n);
      if (label && label[0]) g_nodeNotify(pm->player->vehicleEnt, label);
    }
  }

  const float worldUp[3] = {0.0f, 0.0f, 1.0f};
  float right[3], up[3];
  Math_Vec3Cross(next.dir, worldUp, right);
  Math_Vec3Normalize(right);
  Math_Vec3Cross(right, next.dir, up);
  Math_Vec3Normalize(up);

  // Offsets inside the corridor.
  float rel[3];
  Math_Vec3Sub(ms->startOrigin, current.point, rel);
  const float lateral = Math_Vec3Dot(rel, right);
  const float vertical = ms->startOrigin[2] - current.point[2];
  // Asks for the offset the stick would reach in this step, then cuts it to the corridor of the
  // next point. The edge flags are taken before the cut and are used again for the tilt below.
  float wantLat = lateral + latSpeed * stickLat * t;
  float wantVert = vertical + vertSpeed * stickVert * t;
  const float halfW = next.corridor[0] * 0.5f, halfH = next.corridor[1] * 0.5f;
  const bool latHigh = wantLat >= halfW, latLow = wantLat <= -halfW;
  const bool vertHigh = wantVert >= halfH, vertLow = wantVert <= -halfH;
  // The upper bound is raised to the lower one when a corridor has a negative size, which keeps
  // the std::clamp call valid.
  wantLat = std::clamp(wantLat, -halfW, std::max(halfW, -halfW));
  wantVert = std::clamp(wantVert, -halfH, std::max(halfH, -halfH));

  // Drops speed that points out of the corridor at once, as the smoothing alone would let it run
  // on past the edge. Speed back toward the middle is kept.
  if ((latHigh && ms->lateralSpeed > 0.0f) || (latLow && ms->lateralSpeed < 0.0f)) ms->lateralSpeed = 0.0f;
  if ((vertHigh && ms->verticalSpeed > 0.0f) || (vertLow && ms->verticalSpeed < 0.0f)) ms->verticalSpeed = 0.0f;
  // The speed that reaches the cut offset in exactly one step: with 5 units left to the edge and a
  // step of 0.05 s it is 100, however hard the stick is pushed.
  const float wantLatSpeed = (wantLat - lateral) / t;
  // Slowing down, or holding the same speed, uses the rate scaled by the deceleration factor.
  if (!(std::fabs(ms->lateralSpeed) < std::fabs(wantLatSpeed))) latRatio *= def->decelSide;
  ms->lateralSpeed = Math_DecayToward(wantLatSpeed, ms->lateralSpeed, latRatio, t);
  const float wantVertSpeed = (wantVert - vertical) / t;
  if (!(std::fabs(ms->verticalSpeed) < std::fabs(wantVertSpeed))) vertRatio *= def->decelUp;
  ms->verticalSpeed = Math_DecayToward(wantVertSpeed, ms->verticalSpeed, vertRatio, t);

  // Heading toward the path ahead, smoothed (radians in the last two tilt words).
  const float aheadPitch = std::atan2(ahead.dir[2], std::sqrt(ahead.dir[0] * ahead.dir[0] + ahead.dir[1] * ahead.dir[1]));
  const float aheadYaw = std::atan2(ahead.dir[1], ahead.dir[0]);
  // Zero in both words counts as not yet set. Starting from the path's own heading avoids a slow
  // sweep round from yaw 0.
  if (ms->tilt[2] == 0.0f && ms->tilt[3] == 0.0f) {
    ms->tilt[2] = aheadPitch;
    ms->tilt[3] = aheadYaw;
  }
  ms->tilt[2] = Math_AngleDecayToward(aheadPitch * MATH_RAD2DEG, ms->tilt[2] * MATH_RAD2DEG, def->headingSmoothing, t) *
                MATH_DEG2RAD;
  ms->tilt[3] = Math_AngleDecayToward(aheadYaw * MATH_RAD2DEG, ms->tilt[3] * MATH_RAD2DEG, def->headingSmoothing, t) *
                MATH_DEG2RAD;

  // Rate controller.
  const float roll0 = ms->startAngles[2] - ms->tilt[0];
  const float pitch0 = ms->startAngles[0] - ms->tilt[1];
  const float bankLimitSin = std::sin(def->bankLimit * MATH_DEG2RAD);
  const float yawError = Wrap180(ms->tilt[3] * MATH_RAD2DEG - ms->startAngles[1]);
  const float e = def->yawErrorScale != 0.0f ? std::clamp(yawError / def->yawErrorScale, -1.0f, 1.0f) : 0.0f;
  const float yawLimit = def->rateLimit[1];
  // With an error of 10 degrees, a scale of 20, a lead of 5 and a gain of 2, the share is 0.5 and
  // the wanted rate (10 + 2.5) * 2 = 25 degrees per second, before the limit.
  const float wantYawRate = std::clamp((yawError + def->yawLead * e) * def->yawGain, -yawLimit, yawLimit);
  const float bankDen = yawLimit * def->yawRateToBank;
  const float bankShare = bankDen != 0.0f ? std::clamp(wantYawRate / bankDen, -1.0f, 1.0f) : 0.0f;
  // The share scales the sine of the bank limit, not the angle: a share of 0.83 with a limit of 45
  // degrees gives about 36 degrees.
  const float bank =
      std::clamp(std::asin(std::clamp(bankShare * bankLimitSin, -1.0f, 1.0f)) * MATH_RAD2DEG, -def->bankLimit, def->bankLimit);
  const float rollError = Wrap180(bank - roll0);
  const float bankFull = def->bankLimit != 0.0f ? std::clamp(std::fabs(roll0) / def->bankLimit, 0.0f, 1.0f) : 0.0f;
  const float pitchTarget = def->pitchOffset +
                            std::clamp(ms->tilt[2] * MATH_RAD2DEG, -def->pitchLimit, def->pitchLimit) -
                            bankFull * def->pitchDropFullBank;
  const float pitchError = Wrap180(pitchTarget - pitch0);
  const float rollGain = std::fabs(roll0) > std::fabs(bank) ? def->rollGainEaseOut : def->rollGain;
  const float rollRate = std::clamp(rollError * rollGain, -def->rateLimit[2], def->rateLimit[2]);
  const float pitchRate = std::clamp(pitchError * def->pitchGain, -def->rateLimit[0], def->rateLimit[0]);
  const float vDen = def->pitchLimit * def->bankFractionScale;
  const float v = vDen != 0.0f ? std::clamp(std::fabs(roll0) / vDen, 0.0f, 1.0f) : 0.0f;
  const float blend = v * def->bankBlendFullBank + (1.0f - v);
  // The yaw rate follows the bank the plane has now, not the one it wants, so it must roll before
  // it can turn. With a blend of 1, a limit of 30 and a bank limit of 45, a roll of 20 degrees
  // yields 14.5 degrees per second.
  const float yawRate = bankLimitSin != 0.0f
                            ? std::clamp(yawLimit * std::sin(blend * roll0 * MATH_DEG2RAD) / bankLimitSin, -yawLimit, yawLimit)
                            : 0.0f;
  const float wanted[3] = {pitchRate, yawRate, rollRate};
  for (int i = 0; i < 3; ++i)
    angularAccel[i] =
        std::clamp((wanted[i] - ms->angularVelocity[i]) / t, -def->accelLimit[i], def->accelLimit[i]);

  // Stick tilt, held back at a reached corridor edge.
  float latTilt = def->tiltFromStickLateral * stickLat;
  float vertTilt = -(def->tiltFromStickVertical * stickVert);
  // At an edge the plane cannot move further out, so it does not lean that way either.
  if ((latHigh && stickLat > 0.0f) || (latLow && stickLat < 0.0f)) latTilt = 0.0f;
  if ((vertHigh && stickVert > 0.0f) || (vertLow && stickVert < 0.0f)) vertTilt = 0.0f;
  ms->tilt[0] = Math_AngleDecayToward(latTilt, ms->tilt[0], def->tiltRateLateral, t);
  ms->tilt[1] = Math_AngleDecayToward(vertTilt, ms->tilt[1], def->tiltRateVertical, t);
  // Puts the new tilt back on the start angles. The caller integrates from these, so it must do so
  // after this call.
  ms->startAngles[2] = roll0 + ms->tilt[0];
  ms->startAngles[0] = pitch0 + ms->tilt[1];

  // The acceleration that carries the plane to the path point plus its offsets; the offsets
  // change only through their smoothed speeds.
  for (int i = 0; i < 3; ++i) {
    // Old offsets are applied to the new path point; the offset speeds are added as velocity. If
    // the goal is 88 units off along an axis, the step 0.05 s and the velocity 1700, the result is
    // (1760 - 1700) / 0.05 = 1200.
    const float goal = next.point[i] + right[i] * lateral + up[i] * vertical;
    accel[i] = ((goal - ms->startOrigin[i]) / t + right[i] * ms->lateralSpeed + up[i] * ms->verticalSpeed -
                ms->velocity[i]) /
               t;
  }
}

void BG_SplinePlaneMove(PlayerMoveContext* pm, PlayerMoveLocals* pml, VehicleMoveState* ms) {
  const float t = pml->stepSeconds;
  float forward[3], right[3], up[3];
  Math_AnglesToVectors(ms->startAngles, forward, right, up);
  ms->localVelocity[0] = Math_Vec3Dot(ms->velocity, forward);
  ms->localVelocity[1] = Math_Vec3Dot(ms->velocity, right);
  ms->localVelocity[2] = Math_Vec3Dot(ms->velocity, up);

  // The forward axis goes into the slot read as vertical, so pushing forward raises the plane in
  // its corridor.
  const int8_t bytes[4] = {0, pm->command.moveRight, pm->command.moveForward, 0};
  float stick[4];
  BG_SplinePlaneShapeStick(true, bytes, stick);
  float accel[3], angular[3];
  BG_SplinePlaneFlightModel(pm, pml, ms, stick, accel, angular);
  for (int i = 0; i < 3; ++i) {
    // The rate is updated first and the angles use the new rate, which lets the controller's
    // correction act in the same step.
    ms->angularVelocity[i] += angular[i] * t;
    ms->angles[i] = Wrap180(ms->startAngles[i] + ms->angularVelocity[i] * t);
  }
  Math_Vec3Copy(accel, ms->acceleration);
  BG_HelicopterCollisionMove(pm, pml, ms, accel);
  PlayerState* ps = pm->player;
  for (int i = 0; i < 3; ++i) ps->viewAngles[i] = ms->angles[i];
}
