// Kinematic vehicle movement: the constrained path step, rotate-to-yaw, the player drive over
// the ground, and the wheels' ground following.
#include "vehicles/veh_kinematic.h"

#include <cmath>
#include <array>
#include <cstring>

#include "anim/dobj.h"
#include "anim/skeleton.h"
#include "anim/xmodel.h"
#include "core/error.h"
#include "core/math.h"
#include "game/shared/user_cmd.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_slide_move.h"
#include "game/world/g_tag_link.h"
#include "game/world/g_trace.h"
#include "server/sv_world.h"
#include "vehicles/veh_defs.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_script.h"
#include "vehicles/veh_seats.h"

namespace {

// Seconds per movement step, 20 steps a second. The literal 20.0f used below is its reciprocal and
// turns a change per step into a rate, so the two must change together.
constexpr float kStep = 0.05f;

// One ground result shared by all vehicles. VEH_GroundCheck fills it and the two flags, and the
// slide moves read them, so they describe the vehicle checked last.
TraceResult s_groundTrace;
bool s_onGround;
// Set when the ground normal's z is at least 0.7, which includes level ground; it selects the move
// that keeps speed along the surface.
bool s_steepGround;

// Turns an angle into its signed difference from zero, so a turn of 350 degrees is handled as -10.
float Wrap(float a) { return Math_AngleDiff180(a, 0.0f); }
float Clamp(float x, float limit) { return x > limit ? limit : (x < -limit ? -limit : x); }
// Moves by at most amount and returns target itself on arrival: from 3 toward 10 by 4 gives 7,
// then exactly 10. Callers may therefore compare the result with ==.
float StepToward(float target, float current, float amount) {
  if (current < target) return std::fmin(current + amount, target);
  return std::fmax(current - amount, target);
}

// Views the six floats in place, so Bounds must keep the same order, mid point before half size.
const Bounds* MoveBox(const VehicleInstance* veh) { return reinterpret_cast<const Bounds*>(veh->moveBounds); }

// Six per-wheel fall speeds live in the reserved words before the wheel heights.
float* FallSpeeds(VehicleInstance* veh) { return reinterpret_cast<float*>(veh->reserved380); }

// The move record points straight at the vehicle's origin and velocity, so the move changes them
// in place and nothing is copied back. The ground state must already be that of this vehicle. When
// hit is given, it receives NoEntityNumber for an unblocked move.
void SlideMove(gentity* ent, float step, bool gravity, int32_t* hit) {
  VehicleInstance* veh = ent->vehicleInstance;
  SlideMoveRecord m{};
  m.frameTime = step;
  m.origin = veh->origin;
  m.velocity = veh->velocity;
  m.bounds = MoveBox(veh);
  m.applyGravity = gravity ? 1 : 0;
  m.hasGroundPlane = s_onGround ? 1 : 0;
  m.groundNormal = s_groundTrace.normal;
  m.passEntity = ent->entityState.entityNum;
  m.clipMask = static_cast<int32_t>(ent->moveClipMask);
  m.clipVelocity = VEH_ClipVelocity;
  const bool blocked = G_BoxSlideMove(&m);
  if (hit) *hit = blocked ? m.hitEntity : NoEntityNumber;
}

bool Blocked(bool blocked) { return blocked; }

}  // namespace

// Resets the trace alone; the two ground flags keep their values until VEH_GroundCheck runs or
// VEH_ClearOnGround clears the first.
void VEH_ClearGroundTrace() { CM_ResetTraceResult(&s_groundTrace); }
const TraceResult* VEH_GroundTrace() { return &s_groundTrace; }
bool VEH_OnGround() { return s_onGround; }
bool VEH_OnSteepGround() { return s_steepGround; }
void VEH_ClearOnGround() { s_onGround = false; }

// Moves a vehicle one step along its path: settles the speed, turns it into cursor progress,
// blends position and angles between two cursor positions, then fits wheeled types to the ground.
// The cursor is advanced on a copy, so the record still holds the old one when
// VEH_PathCursorMoveTo is called.
void VEH_PathConstrainedStep(VehicleInstance* veh) {
  gentity* ent = veh->entity;
  const VehicleDef* def = VEH_DefOf(veh);
  VehiclePathCursor copy = veh->pathCursor;
  // A negative node means there is no path to follow, and the record is left untouched.
  if (copy.node < 0) return;
  const float oldSpeed = veh->pathSpeed;
  if (veh->speedMode == 0) {
    veh->pathSpeed = copy.speed;
  } else {
    const float target = veh->speedMode == 2 ? copy.speed : veh->scriptSpeed;
    veh->pathSpeed = StepToward(target, veh->pathSpeed, veh->scriptAccel * kStep);
    // Once the path's speed is met exactly, control goes back to the path, and later changes in
    // its speed apply at once.
    if (veh->speedMode == 2 && veh->pathSpeed == target) veh->speedMode = 0;
  }
  // Progress counts cursor positions, so travelling at the cursor's own speed advances one per
  // step. With cursor speed 20 and path speed 50, progress 0 becomes 2.5: two advances and 0.5
  // left to blend. A speed of zero or less skips the division.
  if (copy.speed > 0.0f)
    veh->pathProgress += veh->pathSpeed / copy.speed;
  else
    veh->pathProgress = 0.0f;
  while (veh->pathProgress >= 1.0f) {
    VEH_PathCursorAdvance(&copy, veh->pathDir);
    veh->pathProgress -= 1.0f;
  }
  const bool reachedWait = VEH_PathCursorMoveTo(veh, &copy);
  veh->pathCursor = copy;
  // Looks one position further for the blend. At zero progress both ends are the same and the
  // vehicle sits exactly on the cursor.
  VehiclePathCursor ahead = copy;
  if (veh->pathProgress > 0.0f) VEH_PathCursorAdvance(&ahead, veh->pathDir);
  const bool ended = (veh->pathCursor.flags & VEH_CURSOR_AT_END) != 0;
  // Done before the wait-speed test below, so stopping at the end counts as passing through the
  // speeds down to 0.
  if (ended) veh->pathSpeed = 0.0f;
  for (int32_t i = 0; i < 3; ++i)
    veh->origin[i] = copy.position[i] + (ahead.position[i] - copy.position[i]) * veh->pathProgress;
  // A vehicle turning on the spot takes its yaw from the rotation and ignores the path's angles
  // until that is finished.
  if (def->type == VEH_TURN_IN_PLACE && veh->rotatingToYaw) {
    VEH_RotateToYaw(veh, def);
  } else {
    static const float kRates[3] = {6.0f, 4.0f, 6.0f};
    for (int32_t i = 0; i < 3; ++i) {
      // Wrapping the difference takes the short way round: halfway from 350 to 10 is 350 + 20 *
      // 0.5 = 360, not 180.
      float a = copy.angles[i] + Wrap(ahead.angles[i] - copy.angles[i]) * veh->pathProgress;
      // In this transmission state the body faces away from the path's heading, so the vehicle
      // travels backwards.
      if (i == 1 && veh->transmission == 1) a += 180.0f;
      veh->angles[i] = Math_AngleDecayToward(a, veh->prevAngles[i], kRates[i], kStep);
    }
  }
  // Must follow the angle update, because the wheel positions are worked out from angles; it then
  // replaces pitch, roll and height. Vehicles with a physics body skip it.
  if ((def->type == VEH_WHEELED || def->type == VEH_TURN_IN_PLACE) && !veh->physVehicle)
    VEH_FollowGround(ent, veh, true);
  VEH_UpdateKinematics(veh);
  // Notifies go out last, when cursor, origin and angles already hold this step's result.
  if (reachedWait && veh->waitNode >= 0) VEH_Notify(ent, "reached_wait_node");
  if (ended) VEH_Notify(ent, "reached_end_node");
  if (veh->waitSpeed >= 0.0f) {
    // Tests the span between old and new speed, since a step can jump over the value: going from
    // 10 to 14 reports a wait for 12.
    const float lo = std::fmin(oldSpeed, veh->pathSpeed), hi = std::fmax(oldSpeed, veh->pathSpeed);
    if (veh->waitSpeed >= lo && veh->waitSpeed <= hi) VEH_Notify(ent, "reached_wait_speed");
  }
}

// Turns toward targetYaw by one step and notifies "rotatedone" on arrival. With yawAccel set, the
// rate ramps up and then brakes; without it, the turn runs at constant maximum rate. rate refers
// to the record, so its value carries over to the next step.
void VEH_RotateToYaw(VehicleInstance* veh, const VehicleDef* def) {
  const float c = Wrap(veh->targetYaw - veh->angles[1]);
  float& rate = veh->angularVelocity[1];
  if (c != 0.0f && veh->yawAccel != 0.0f) {
    const float d = veh->yawAccel;
    const float s = c < 0.0f ? -1.0f : 1.0f;
    const float f = rate;
    // The right side is the stopping distance, rate squared over twice the acceleration: at 45
    // degrees a second and 90 per second squared it is 11.25 degrees. While more than that
    // remains, the turn keeps speeding up toward its limit.
    if (std::fabs(c) > (f / d) * (f / d) * d / 2.0f) {
      rate = StepToward(s * def->maxYawRate, rate, d * kStep);
      veh->angles[1] = Wrap(veh->angles[1] + rate * kStep);
      return;
    }
    // Braking picks the rate that runs out just at the target: with 5 degrees left and
    // acceleration 90, g is 0.333 and the rate 30, which is 1.5 degrees this step.
    const float g = std::sqrt(2.0f * std::fabs(c) / d);
    rate = s * g * d;
    veh->angles[1] = Math_AngleStepToward(veh->targetYaw, veh->angles[1], std::fabs(rate), kStep);
    if (veh->angles[1] != Wrap(veh->targetYaw) && rate != 0.0f) return;
  } else if (c != 0.0f) {
    rate = c < 0.0f ? -def->maxYawRate : def->maxYawRate;
    veh->angles[1] = Math_AngleStepToward(veh->targetYaw, veh->angles[1], def->maxYawRate, kStep);
    if (veh->angles[1] != Wrap(veh->targetYaw)) return;
  }
  veh->rotatingToYaw = 0;
  VEH_Notify(veh->entity, "rotatedone");
}

// Turns stick input into local linear acceleration a (forward, left, up) and angular acceleration
// w without changing the record. moves holds forward, right and the face-view switch, with 127 as
// full deflection. A target speed is chosen first, and the acceleration that would reach it in one
// step is then capped.
void VEH_DriveAccel(gentity* ent, const int32_t* moves, float* a, float* w) {
  VehicleInstance* veh = ent->vehicleInstance;
  const VehicleDef* def = VEH_DefOf(veh);
  // While recoil lasts, its own speed and acceleration limits replace those of the definition.
  const bool recoil = veh->recoilTime > 0.0f;
  const float b = recoil ? veh->recoilSpeedLimit : def->topSpeed;
  const float c = recoil ? veh->recoilAccelLimit : def->maxAccel;
  const int32_t forwardMove = moves[0], rightMove = moves[1], faceView = moves[2];
  const float fwd = std::fabs(static_cast<float>(forwardMove)) / 127.0f;
  const float side = std::fabs(static_cast<float>(rightMove)) / 127.0f;
  const float* v = veh->localVelocity;
  const float* r = veh->angularVelocity;
  const gentity* driver = VEH_Owner(ent);
  const float* view = driver ? VEH_ViewAngles(driver) : nullptr;
  // Without a driver the view counts as the vehicle's own heading, so l is 0 and no turn is asked
  // for.
  const float viewYaw = view ? view[1] : veh->prevAngles[1];
  const float l = Wrap(viewYaw - veh->prevAngles[1]);

  float t = 0.0f;
  if (!def->cameraRelativeControl) {
    if (forwardMove >= 1)
      t = (c * kStep + v[0]) * fwd;
    else if (forwardMove < 0)
      t = (v[0] - c * kStep) * fwd;
  } else if (fwd > side) {
    // Forward means along the view, not the hull: with the view turned 120 degrees away, pushing
    // forward drives the hull backward, and pulling back drives it ahead.
    if ((forwardMove > 0 && std::fabs(l) < 105.0f) || (forwardMove < 0 && std::fabs(l) > 90.0f))
      t = (v[0] + c * kStep) * fwd;
    else if (forwardMove != 0)
      t = (v[0] - c * kStep) * fwd;
  } else if (rightMove != 0) {
    // Positive l is a view turned left of the hull. At 90 degrees left, the view's right is the
    // hull's front, so right stick drives ahead.
    if ((l <= 0.0f && rightMove < 0) || (l >= 0.0f && rightMove > 0))
      t = (v[0] + c * kStep) * side;
    else
      t = (v[0] - c * kStep) * side;
  }
  // With c 200, speed 100 and full stick, t is 110 and the result (110 - 100) * 20 = 200. A
  // released stick leaves t at 0, so the vehicle brakes at up to c.
  a[0] = Clamp((Clamp(t, b) - v[0]) * 20.0f, c);
  // The sideways target is zero, which makes the vehicle grip instead of drifting.
  a[1] = Clamp(-v[1] * 20.0f, c);
  a[2] = Clamp((Clamp(v[2], b) - v[2]) * 20.0f, c);

  if (def->cameraRelativeControl) {
    // Turn toward the view, reversed while the stick points backward, plus the stick's own
    // direction relative to the view; scaled by the deflection.
    float heading = l;
    // Pulling back with the view 170 degrees off gives -10, so the hull swings its rear into line
    // rather than turning nearly all the way round.
    if (forwardMove < 0 && std::fabs(l) > 90.0f) heading = Wrap(l - 180.0f);
    const float stickYaw =
        (forwardMove != 0 || rightMove != 0)
            ? Math_VecToYawSigned(std::array<float, 3>{static_cast<float>(forwardMove), static_cast<float>(-rightMove), 0.0f}.data())
            : 0.0f;
    // The cap matters for an input of -128, which would otherwise scale to slightly more than 1.
    const float deflection = std::fmin(fwd > side ? fwd : side, 1.0f);
    const float target = Clamp((heading + (fwd > side ? 0.0f : stickYaw)) * 20.0f * deflection, def->maxYawRate);
    w[1] = Clamp((target - r[1]) * 20.0f, def->maxYawAccel);
  } else if (faceView) {
    // Aims to close the whole gap in one step: 3 degrees asks for 60 a second, which is 3 in 0.05
    // s. This branch caps the rate but not the acceleration.
    const float target = Clamp(l * 20.0f, def->maxYawRate);
    w[1] = (target - r[1]) * 20.0f;
  } else {
    float target = 0.0f;
    if (rightMove < 0)
      target = (r[1] + def->maxYawAccel * kStep) * side;
    else if (rightMove > 0)
      target = (r[1] - def->maxYawAccel * kStep) * side;
    w[1] = Clamp((Clamp(target, def->maxYawRate) - r[1]) * 20.0f, def->maxYawAccel);
  }
  w[0] = Clamp(-r[0] * 20.0f, def->maxYawAccel);
  w[2] = Clamp(-r[2] * 20.0f, def->maxYawAccel);
}

// Runs one player-driven step: input to accelerations, yaw, velocity, ground check, move, then
// wheel fitting. Angles must be set before the axes are built, and the ground check must precede
// the move that uses its result.
void VEH_KinematicPlayerDrive(VehicleInstance* veh) {
  gentity* ent = veh->entity;
  const VehicleDef* def = VEH_DefOf(veh);
  int32_t moves[3] = {0, 0, 0};
  const gentity* driver = VEH_Owner(ent);
  // A missing or blocked driver leaves the moves at zero, so the vehicle brakes instead of keeping
  // its last input.
  if (driver && !(VEH_DriverBlockFlags(driver) & 0xc00)) {
    if (const UserCmd* cmd = VEH_CurrentCmd(driver)) {
      moves[0] = cmd->moveForward;
      moves[1] = cmd->moveRight;
      moves[2] = (cmd->buttonBits & 0x800) ? 127 : 0;
    }
  }
  float angularAccel[3];
  VEH_DriveAccel(ent, moves, veh->localAccel, angularAccel);
  Math_Vec3MA(veh->angularVelocity, kStep, angularAccel, veh->angularVelocity);
  // Driving is worked out in a level frame; VEH_FollowGround puts pitch and roll back afterwards
  // from the wheels.
  Math_Vec3Set(veh->angles, 0.0f, Wrap(veh->prevAngles[1] + veh->angularVelocity[1] * kStep), 0.0f);
  Axis3 axis;
  Math_AnglesToAxisFast(veh->angles, axis);
  for (int32_t i = 0; i < 3; ++i)
    veh->accel[i] = axis[0][i] * veh->localAccel[0] + axis[1][i] * veh->localAccel[1] + axis[2][i] * veh->localAccel[2];
  Math_Vec3MA(veh->velocity, kStep, veh->accel, veh->velocity);
  // At zero velocity there is no move, and the shared ground state is not refreshed.
  if (Math_Vec3LengthSq(veh->velocity) != 0.0f) {
    VEH_GroundCheck(ent);
    if (s_steepGround) {
      VEH_GroundMove(ent, kStep);
    } else {
      if (s_onGround) VEH_ClipVelocity(veh->velocity, s_groundTrace.normal, veh->velocity);
      SlideMove(ent, kStep, true, nullptr);
    }
  }
  if (def->type == VEH_WHEELED || def->type == VEH_TURN_IN_PLACE) VEH_FollowGround(ent, veh, true);
  // Uses the level axes built above, not the tilted angles that ground following has just written.
  for (int32_t a = 0; a < 3; ++a) veh->localVelocity[a] = Math_Vec3Dot(axis[a], veh->velocity);
  veh->speed = std::fabs(veh->localVelocity[0]);
}

// Looks for ground from 0.25 above to 0.25 below the origin. Returns 0 when stuck in solid, 1 when
// there is no ground or the vehicle is leaving it, and 0.7 when it is on ground.
float VEH_GroundCheck(gentity* ent) {
  VehicleInstance* veh = ent->vehicleInstance;
  const float start[3] = {veh->origin[0], veh->origin[1], veh->origin[2] + 0.25f};
  const float end[3] = {veh->origin[0], veh->origin[1], veh->origin[2] - 0.25f};
  G_TraceWorld(&s_groundTrace, start, end, MoveBox(veh), ent->entityState.entityNum,
               static_cast<int32_t>(ent->moveClipMask));
  // Cleared before the early returns, so a stuck or airborne vehicle ends with both flags false.
  s_onGround = false;
  s_steepGround = false;
  if (s_groundTrace.startSolid) {
    // A successful nudge replaces the trace with a new one from the freed position, and the tests
    // below use that.
    if (!VEH_NudgeOutOfSolid(ent, &s_groundTrace)) return 0.0f;
  }
  if (s_groundTrace.fraction == 1.0f) return 1.0f;
  // Leaving the ground: as for no ground, the vehicle is not on it.
  if (veh->velocity[2] > 0.0f && Math_Vec3Dot(s_groundTrace.normal, veh->velocity) > 10.0f) return 1.0f;
  s_onGround = true;
  // A normal z of 0.7 is a slope of about 45.6 degrees; level ground has 1.
  if (s_groundTrace.normal[2] >= 0.7f) s_steepGround = true;
  return 0.7f;
}

// Removes the part of v that runs into the surface with normal n. Results are computed before out
// is written, so v and out may be the same array, as callers here do.
void VEH_ClipVelocity(const float* v, const float* n, float* out) {
  if (n[2] >= 0.7f && v[0] * v[0] + v[1] * v[1] >= v[2] * v[2]) {
    // For mostly horizontal motion on gentle ground, height is rebuilt from the slope and the old
    // vertical speed dropped. Climbing n = (-0.6, 0, 0.8) at (100, 0, 0) gives (80, 0, 60), which
    // lies in the surface.
    const float x = v[0] * n[2], y = v[1] * n[2], z = -(v[0] * n[0] + v[1] * n[1]);
    Math_Vec3Set(out, x, y, z);
    return;
  }
  float d = Math_Vec3Dot(v, n);
  // Leaves a slight outward push so the next trace does not start in contact: an inward speed of
  // 100 is corrected by 101, leaving 1 away from the surface.
  d = d < 0.0f ? d * 1.01f : d / 1.01f;
  const float o[3] = {v[0] - n[0] * d, v[1] - n[1] * d, v[2] - n[2] * d};
  Math_Vec3Copy(o, out);
}

// Tries the 26 neighbouring points one unit away per axis, straight up first, and takes the first
// free one. If none is free, it returns false with origin and trace unchanged.
bool VEH_NudgeOutOfSolid(gentity* ent, TraceResult* trace) {
  static const int8_t kOffsets[26][3] = {
      {0, 0, 1},   {-1, 0, 1},  {0, -1, 1},  {1, 0, 1},   {0, 1, 1},    {-1, 0, 0},  {0, -1, 0},
      {1, 0, 0},   {0, 1, 0},   {0, 0, -1},  {-1, 0, -1}, {0, -1, -1},  {1, 0, -1},  {0, 1, -1},
      {-1, -1, 1}, {1, -1, 1},  {1, 1, 1},   {-1, 1, 1},  {-1, -1, 0},  {1, -1, 0},  {1, 1, 0},
      {-1, 1, 0},  {-1, -1, -1}, {1, -1, -1}, {1, 1, -1},  {-1, 1, -1},
  };
  VehicleInstance* veh = ent->vehicleInstance;
  const int32_t pass = ent->entityState.entityNum;
  const int32_t mask = static_cast<int32_t>(ent->moveClipMask);
  for (const auto& o : kOffsets) {
    const float point[3] = {veh->origin[0] + o[0], veh->origin[1] + o[1], veh->origin[2] + o[2]};
    TraceResult test;
    // With equal end points the trace is a pure overlap test, read through startSolid.
    G_TraceWorld(&test, point, point, MoveBox(veh), pass, mask);
    if (test.startSolid) continue;
    const float below[3] = {point[0], point[1], point[2] - 1.0f};
    G_TraceWorld(trace, point, below, MoveBox(veh), pass, mask);
    // Settles the box back down by up to one unit, so an upward nudge does not leave it hovering;
    // trace now describes that ground.
    for (int32_t i = 0; i < 3; ++i) veh->origin[i] = point[i] + (below[i] - point[i]) * trace->fraction;
    return true;
  }
  return false;
}

// Moves along the ground at unchanged speed. Crossing n = (0, -0.6, 0.8) at (100, 0, 0) clips to
// 80, which is scaled back to 100.
void VEH_GroundMove(gentity* ent, float step) {
  VehicleInstance* veh = ent->vehicleInstance;
  const float length = Math_Vec3Length(veh->velocity);
  float clipped[3];
  VEH_ClipVelocity(veh->velocity, s_groundTrace.normal, clipped);
  // Skips the rescale when clipping left nothing or turned the motion back, which also avoids
  // normalising a zero vector.
  if (Math_Vec3Dot(clipped, veh->velocity) > 0.0f) {
    Math_Vec3Normalize(clipped);
    Math_Vec3Scale(clipped, length, clipped);
  }
  Math_Vec3Copy(clipped, veh->velocity);
  // Without horizontal speed no move is made, so gravity does not creep the vehicle down a slope.
  if (veh->velocity[0] == 0.0f && veh->velocity[1] == 0.0f) return;
  SlideMove(ent, step, true, nullptr);
}

bool VEH_SlideMoveCheck(gentity* ent, bool gravity, float step, int32_t* hitEntity) {
  int32_t hit = NoEntityNumber;
  VehicleInstance* veh = ent->vehicleInstance;
  SlideMoveRecord m{};
  m.frameTime = step;
  m.origin = veh->origin;
  m.velocity = veh->velocity;
  m.bounds = MoveBox(veh);
  m.applyGravity = gravity ? 1 : 0;
  m.hasGroundPlane = s_onGround ? 1 : 0;
  m.groundNormal = s_groundTrace.normal;
  m.passEntity = ent->entityState.entityNum;
  m.clipMask = static_cast<int32_t>(ent->moveClipMask);
  m.clipVelocity = VEH_ClipVelocity;
  const bool blocked = G_BoxSlideMove(&m);
  // Copied whether or not the move was blocked, unlike SlideMove, which reports NoEntityNumber for
  // a free move.
  hit = m.hitEntity;
  if (hitEntity) *hitEntity = hit;
  return Blocked(blocked);
}

// Finds the ground under the wheels, lets them rise at once but fall gradually if allowFalling is
// set, then fits a plane through the first four for pitch, roll and, outside player mode, height.
// It blends from prevAngles and starts from the stored wheel heights, so both must be valid.
void VEH_FollowGround(gentity* ent, VehicleInstance* veh, bool allowFalling) {
  const VehicleDef* def = VEH_DefOf(veh);
  const int32_t n = VEH_CountWheelTags(ent);
  const DObj* model = DObj_GetForEntity(ent);
  Axis3 axis;
  Math_AnglesToAxisFast(veh->angles, axis);
  // Player-driven vehicles collide with one more content bit, 0x10000, than the rest.
  const int32_t mask = veh->moveMode == VEH_MOVE_PLAYER ? 0x10211 : 0x211;
  float points[VEH_WHEELS][3] = {};
  float* fall = FallSpeeds(veh);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t bone = veh->tagBones[VEH_SLOT_WHEEL0 + i];
    // The first n wheel tags must exist; a gap or a missing model raises a drop error naming the
    // vehicle and the tag.
    if (bone < 0 || !model)
      Com_RaiseError(ERR_DROP, "\x1fScript vehicle [%s] needs [%s]\n", ScrStr_ToTextOrNull(ent->targetname),
                     g_vehTagNames[VEH_SLOT_WHEEL0 + i]);
    DObjBoneMatrix pose;
    DObj_GetBoneBasePose(model, static_cast<uint8_t>(bone), &pose);
    float p[3];
    for (int32_t k = 0; k < 3; ++k)
      p[k] = veh->origin[k] + axis[0][k] * pose.trans[0] + axis[1][k] * pose.trans[1] + axis[2][k] * pose.trans[2];
    // Starting 64 units above the wheel still finds ground that the wheel has sunk into.
    float start[3] = {p[0], p[1], p[2] + 64.0f};
    const float end[3] = {p[0], p[1], p[2] - 256.0f};
    TraceResult tr;
    G_TraceWorldPoint(&tr, start, end, ent->entityState.entityNum, mask, nullptr);
    const gentity* parent = ent->tagLink ? ent->tagLink->parent : nullptr;
    // When the wheel stands on the brush model it is linked to, the start is lowered to 7/8 of the
    // clear height above the hit and the trace repeated. If 32 units are clear, the new start is
    // 28 above.
    if (parent && parent->world.shape == WORLD_SHAPE_INLINE && tr.fraction < 1.0f &&
        CM_TraceHitEntityNum(&tr) == parent->entityState.entityNum) {
      float hit[3];
      for (int32_t k = 0; k < 3; ++k) hit[k] = start[k] + (end[k] - start[k]) * tr.fraction;
      TraceResult up;
      G_TraceWorldPoint(&up, hit, start, ent->entityState.entityNum, mask, nullptr);
      for (int32_t k = 0; k < 3; ++k) start[k] = hit[k] + (start[k] - hit[k]) * up.fraction * (1.0f - 0.125f);
      G_TraceWorldPoint(&tr, start, end, ent->entityState.entityNum, mask, nullptr);
    }
    float ground[3];
    if (tr.fraction < 1.0f) {
      veh->wheelSurface[i] = (tr.surfaceFlags >> 20) & 0x1f;
      for (int32_t k = 0; k < 3; ++k) ground[k] = start[k] + (end[k] - start[k]) * tr.fraction;
    } else {
      veh->wheelSurface[i] = 0;
      Math_Vec3Copy(end, ground);
    }
    float height = ground[2];
    if (allowFalling) {
      // Gravity of 40 a step is 800 units per second squared: from rest a wheel drops 2 units in
      // the first step and 4 in the second. Ground above that height stops the fall and resets the
      // speed.
      fall[i] -= 40.0f;
      height = fall[i] * kStep + veh->wheelHeight[i];
      if (ground[2] > height) {
        height = ground[2];
        fall[i] = 0.0f;
      }
    } else {
      fall[i] = 0.0f;
    }
    veh->wheelHeight[i] = height;
    Math_Vec3Set(points[i], p[0], p[1], height);
  }
  // Heights and surfaces are stored by now, but with fewer than four wheels the body's angles and
  // height are left alone.
  if (n < 4) return;
  // Wheels 0 front left, 1 front right, 2 back left, 3 back right.
  float forward[3], left[3];
  for (int32_t k = 0; k < 3; ++k) {
    forward[k] = (points[0][k] + points[1][k]) * 0.5f - (points[2][k] + points[3][k]) * 0.5f;
    left[k] = (points[0][k] + points[2][k]) * 0.5f - (points[1][k] + points[3][k]) * 0.5f;
  }
  // A zero length means the wheel points coincide; a fixed axis keeps the cross product usable.
  if (Math_Vec3Normalize(forward) == 0.0f) forward[0] = 1.0f;
  if (Math_Vec3Normalize(left) == 0.0f) left[1] = 1.0f;
  float up[3];
  Math_Vec3Cross(forward, left, up);
  Math_Vec3Normalize(up);
  float plane = Math_Vec3Dot(up, points[0]);
  for (int32_t i = 0; i < n; ++i) {
    const float above = Math_Vec3Dot(up, points[i]) - plane;
    // Raises the plane for a wheel pushed beyond its travel: 12 above with a travel of 8 lifts it
    // by 4, and later wheels are measured against the new plane.
    if (above > def->suspensionTravel) plane += above - def->suspensionTravel;
  }
  // Forward re-orthogonalised against up.
  float f2[3];
  Math_Vec3MA(forward, -Math_Vec3Dot(forward, up), up, f2);
  Math_Vec3Normalize(f2);
  Axis3 ground;
  Math_Vec3Copy(f2, ground[0]);
  Math_Vec3Cross(up, f2, ground[1]);
  Math_Vec3Copy(up, ground[2]);
  float angles[3];
  Math_AxisToAngles(ground, angles);
  // Yaw is skipped because driving or the path has already set it; pitch and roll are eased and
  // held within 60 degrees.
  for (int32_t k : {0, 2}) {
    float a = Math_AngleDecayToward(angles[k], veh->prevAngles[k], 6.0f, kStep);
    veh->angles[k] = a > 60.0f ? 60.0f : (a < -60.0f ? -60.0f : a);
  }
  // Solves the plane equation for z at the origin's x and y. In player mode the slide move has
  // already set the height.
  if (veh->moveMode != VEH_MOVE_PLAYER && up[2] != 0.0f)
    veh->origin[2] = -(up[0] * veh->origin[0] + up[1] * veh->origin[1] - plane) / up[2];
  // Replaces the angular velocity with the turn actually made: 1.5 degrees in this step becomes 30
  // a second.
  Math_AnglesDiff180(veh->angles, veh->prevAngles, veh->angularVelocity);
  Math_Vec3Scale(veh->angularVelocity, 20.0f, veh->angularVelocity);
}

// Takes wheel heights from the bones' current world positions, giving ground following a starting
// point for its falls. Wheels without a bone keep their old height.
void VEH_UpdateWheelHeights(gentity* ent, VehicleInstance* veh) {
  for (int32_t w = 0; w < VEH_WHEELS; ++w) {
    const int32_t bone = veh->tagBones[VEH_SLOT_WHEEL0 + w];
    if (bone < 0) continue;
    float axis[3][3], origin[3];
    G_EntityBoneTransform(ent, bone, axis, origin);
    veh->wheelHeight[w] = origin[2];
  }
}
