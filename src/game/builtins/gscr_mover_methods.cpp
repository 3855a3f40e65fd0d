// The script mover methods (timed moves and rotations, gravity, slides, free motion, instant
// turns, solidity, physics launches, brush-model clones, script-model animations) and the
// spawn functions that make an entity a script mover.
#include <bit>
#include <cmath>
#include <cstdint>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "anim/xanim_play.h"
#include "core/math.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_field_setters.h"
#include "game/builtins/gscr_handlers.h"
#include "game/builtins/gscr_mover.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_trajectory.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_level.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/missiles/g_mover.h"
#include "physics/phys_object.h"
#include "physics/phys_preset.h"
#include "script/scr_builtin.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"

namespace {

// Phys_CreateObject, Phys_SetDObjGeom and Phys_ApplyImpulse must all be given this same world
// number, or the shape and the push would not go to the world that holds the body.
constexpr int32_t kPhysicsWorld = 4;
// The bit is a refusal: set means no radius damage, so GScr_MoverAllowRadiusDamage clears it to
// allow and sets it to forbid.
constexpr uint32_t kNoRadiusDamage = 0x10;
constexpr uint32_t kScriptMoverFlag = 0x20;
// A brush mover the map flags as cutting the AI paths (spawnflag value 2) cuts them from the start.
constexpr int32_t kSpawnFlagCutsPaths = 0x2;
// Two bits at once, 0x10000000 and 0x08000000. The lower one is the bit that the path builtins in
// gscr_nav.cpp call kDisconnectsPaths, so the two values have to stay in step.
constexpr uint32_t kBrushModelSpawnFlags = 0x18000000;
constexpr uint32_t kStateNotSolid = 0x1;
constexpr uint32_t kStateAnimLocked = 0x20000000;
constexpr int32_t kModelContents = 0x2080;
// This and kSliding are trajectory type values: they go into the same `type` field as the TRAJ_
// names and must not collide with them.
constexpr int32_t kFreeMotion = 9;
constexpr int32_t kSliding = 1;
constexpr uint8_t kLinkFlagModelLinked = 0x4;
// The float just above 1 (bits 0x3F800004): the room an acceleration and deceleration may
// take beyond the move time before they are refused.
const float kTimeStretch = std::bit_cast<float>(0x3F800004u);

// Compares string ids, not text, so it costs no more than an integer test and can be repeated
// freely.
bool IsClass(const gentity* ent, const char* name) { return ent->classname == G_ScrConstString(name); }

void Link(gentity* ent) { SV_LinkWorldEntity(&ent->world); }

// Gate for the methods that accept any of the four mover classes. It tests the class name only,
// not the entity kind, so callers that need a real ET_SCRIPTMOVER check that themselves. On
// nullptr the caller just returns; for a wrong class the script error has already been raised
// here.
gentity* Mover(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return nullptr;
  if (!IsClass(ent, "script_brushmodel") && !IsClass(ent, "script_model") && !IsClass(ent, "script_origin") &&
      !IsClass(ent, "light")) {
    Scr_RaiseError();
    return nullptr;
  }
  return ent;
}

// Stricter than Mover: the entity must have been through the mover set-up (kind ET_SCRIPTMOVER)
// and be a script_model, because its callers write the mover words of the entity state.
gentity* ScriptModel(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return nullptr;
  if (ent->entityState.kind != ET_SCRIPTMOVER || !IsClass(ent, "script_model")) {
    Scr_RaiseError();
    return nullptr;
  }
  return ent;
}

// Lets an argument check raise the script error and yield false in one expression, so callers can
// chain checks with || and simply return.
bool Fail() {
  Scr_RaiseError();
  return false;
}

// A point, angles or velocity: a NaN or infinity would be carried into the world's links.
bool FiniteVectorArg(int32_t i, float* out) {
  // The type is tested before the read, so a number or string in this place is a script error and
  // `out` is left unwritten.
  if (Scr_ArgType(i) != SCR_VECTOR) return Fail();
  Scr_ArgVector(i, out);
  for (int32_t k = 0; k < 3; ++k)
    if (!std::isfinite(out[k])) return Fail();
  return true;
}

bool FiniteFloatArg(int32_t i, float* out) {
  *out = Scr_ArgFloat(i);
  // The value is stored before it is tested, so after a false return `out` may hold a NaN or
  // infinity and must not be used.
  return std::isfinite(*out) || Fail();
}

struct MoveTimes {
  float total, accel, decel;
};

// The time argument at `first`, then optional acceleration and deceleration times.
bool TimedArgs(int32_t first, MoveTimes* t) {
  const int32_t count = Scr_ArgCount();
  if (!FiniteFloatArg(first, &t->total)) return false;
  // Written as a negated comparison so that zero and negative times both land in the error.
  if (!(t->total > 0.0f)) return Fail();
  // A positive time below one millisecond is raised to one, so 0.0002 becomes 0.001. This happens
  // before the phases are compared with the total, so an acceleration of 0.0008 still fits.
  if (t->total < 0.001f) t->total = 0.001f;
  t->accel = 0.0f;
  t->decel = 0.0f;
  if (count > first + 1) {
    if (!FiniteFloatArg(first + 1, &t->accel)) return false;
    if (t->accel < 0.0f) return Fail();
  }
  if (count > first + 2) {
    if (!FiniteFloatArg(first + 2, &t->decel)) return false;
    if (t->decel < 0.0f) return Fail();
  }
  // The phases may exceed the total only by float rounding. For a total of 2 seconds a sum up to
  // about 2.00000095 passes, and the total is stretched by the same factor to cover it, so the
  // time left for the cruise does not come out negative. Anything longer is an error.
  if (t->accel + t->decel > t->total) {
    if (t->accel + t->decel > t->total * kTimeStretch) return Fail();
    t->total *= kTimeStretch;
  }
  return true;
}

// Both helpers return references into the networked entity state, so assigning through them
// changes what the clients evaluate.
Trajectory& Pos(gentity* ent) { return ent->entityState.positionTrajectory; }
Trajectory& Ang(gentity* ent) { return ent->entityState.angleTrajectory; }

// Shared end of all timed position moves. The slide flag is dropped first, since a planned move
// replaces a slide and reuses the same record. Planning writes the present position into
// world.origin, so the link has to come after it.
void MoveTo(gentity* ent, const float* point, const MoveTimes& t) {
  ent->gameFlags &= ~GFL_SLIDING_MOVER;
  Mover_PlanMove(&Pos(ent), point, t.total, t.accel, t.decel, ent->world.origin, G_MoverPosState(ent));
  Link(ent);
}

// The distance counts from where the mover is now, not from the end of a move still running: at x
// 100 on the way to 200, a distance of 50 gives a destination of 150. Only the chosen axis
// changes; the other two keep their present values and so stop drifting towards an older goal.
void Mover_MoveAlongAxis(uint32_t entityRef, int32_t axis) {
  gentity* ent = Mover(entityRef);
  if (!ent) return;
  float distance;
  MoveTimes t;
  if (!FiniteFloatArg(0, &distance) || !TimedArgs(1, &t)) return;
  if (Pos(ent).type == TRAJ_ANIMATED) return Scr_RaiseError();
  float point[3] = {ent->world.origin[0], ent->world.origin[1], ent->world.origin[2]};
  point[axis] += distance;
  MoveTo(ent, point, t);
}

// Each component turns the short way round.
float ShortestTurnTarget(float current, float target) {
  // The difference is taken in turns and its nearest whole number removed. From 350 to 10, d is
  // about -0.944, the floor gives -1, and the remaining 0.056 turns are 20 degrees, so the result
  // is 370. The target may thus lie outside 0 to 360, which keeps the motion continuous. An exact
  // half turn goes in the negative direction.
  const float d = (target - current) * 0.0027777778f;
  return current + (d - std::floor(d + 0.5f)) * 360.0f;
}

void RotateTowards(gentity* ent, const float* destination, const MoveTimes& t) {
  Mover_PlanMove(&Ang(ent), destination, t.total, t.accel, t.decel, ent->world.angles, G_MoverAngleState(ent));
  Link(ent);
}

void Mover_RotateTo(uint32_t entityRef) {
  gentity* ent = Mover(entityRef);
  if (!ent) return;
  float target[3];
  MoveTimes t;
  if (!FiniteVectorArg(0, target) || !TimedArgs(1, &t)) return;
  if (Ang(ent).type == TRAJ_ANIMATED) return Scr_RaiseError();
  float destination[3];
  for (int32_t i = 0; i < 3; ++i) destination[i] = ShortestTurnTarget(ent->world.angles[i], target[i]);
  RotateTowards(ent, destination, t);
}

// The delta is added as it stands, with no short way round: a yaw of 720 makes two full turns,
// where Mover_RotateTo would make none.
void Mover_RotateBy(uint32_t entityRef) {
  gentity* ent = Mover(entityRef);
  if (!ent) return;
  float delta[3];
  MoveTimes t;
  if (!FiniteVectorArg(0, delta) || !TimedArgs(1, &t)) return;
  if (Ang(ent).type == TRAJ_ANIMATED) return Scr_RaiseError();
  float destination[3];
  Math_Vec3Add(ent->world.angles, delta, destination);
  RotateTowards(ent, destination, t);
}

void Mover_RotateAboutAxis(uint32_t entityRef, int32_t axis) {
  gentity* ent = Mover(entityRef);
  if (!ent) return;
  float angle;
  MoveTimes t;
  if (!FiniteFloatArg(0, &angle) || !TimedArgs(1, &t)) return;
  if (Ang(ent).type == TRAJ_ANIMATED) return Scr_RaiseError();
  float destination[3] = {ent->world.angles[0], ent->world.angles[1], ent->world.angles[2]};
  destination[axis] += angle;
  RotateTowards(ent, destination, t);
}

// An instant turn about one of the mover's own axes (0 forward, 1 left, 2 up).
void Mover_AddLocalRotation(uint32_t entityRef, int32_t b) {
  gentity* ent = Mover(entityRef);
  if (!ent) return;
  if (Scr_ArgCount() != 1) return Scr_RaiseError();
  float degrees;
  if (!FiniteFloatArg(0, &degrees)) return;
  if (Ang(ent).type == TRAJ_ANIMATED) return Scr_RaiseError();
  const float theta = degrees * 0.017453292f;
  const float s = std::sin(theta), c = std::cos(theta);
  Axis3 m, turned;
  Math_AnglesToAxisFast(ent->world.angles, m);
  // The two axes that turn are the ones that follow b cyclically; for b 2 (up) they are forward
  // and left.
  const int32_t b1 = (b + 1) % 3, b2 = (b + 2) % 3;
  for (int32_t i = 0; i < 3; ++i) {
    // Both old components are read before the rotation is written. With b 2 and 90 degrees,
    // forward becomes the old left and left becomes the old forward negated, so a positive angle
    // turns forward towards left.
    const float r = m[b1][i], q = m[b2][i];
    turned[b][i] = m[b][i];
    turned[b1][i] = r * c + q * s;
    turned[b2][i] = q * c - r * s;
  }
  float angles[3];
  Math_AxisToAngles(turned, angles);
  G_SetEntityAngles(ent, angles);
  Link(ent);
}

// Sets only the networked animation words; it does not touch the trajectories. The result tells
// GScr_MoverScriptModelPlayAnimDeltaMotion whether the entity was accepted and it may go on.
bool Mover_SetScriptModelAnim(uint32_t entityRef) {
  gentity* ent = ScriptModel(entityRef);
  if (!ent) return false;
  // The lock bit refuses a new animation once the level is running; during level initialization it
  // is ignored.
  if (!level.initializing && (ent->entityState.stateFlags & kStateAnimLocked)) return Fail();
  const int32_t index = G_MpAnimIndex(Scr_ArgText(0));
  // Index 0 in the word means no animation, as CommonSetUp and the clear method write it, so it
  // cannot be played.
  if (index == 0) return Fail();
  ent->entityState.typeWords[ES_MOVER_ANIM_INDEX_WORD] = index;
  ent->entityState.typeWords[ES_MOVER_ANIM_TIME_WORD] = level.time;
  return true;
}

// Yields the body of a mover that has already been launched. A mover without one is a script
// error, so the speed and velocity methods need no check beyond null.
PhysBody* PhysicsOf(uint32_t entityRef) {
  gentity* ent = Mover(entityRef);
  if (!ent) return nullptr;
  if (!ent->physObject) {
    Scr_RaiseError();
    return nullptr;
  }
  return static_cast<PhysBody*>(ent->physObject);
}

// The entity's physics object in the game-entity world, shaped by its animated model, at its
// origin and angles; both trajectories then follow the physics.
PhysBody* CreateEntityPhysics(gentity* ent, const DObj* obj) {
  PhysPresetValues values;
  const PhysPreset* preset = DObj_GetRootModelPhysicsPreset(obj);
  Phys_GetPresetValues(preset, &values);
  const PhysObjectParams params = {"script_model", 0, values.mass, values.bounce, values.friction};
  float quat[4];
  Math_AnglesToQuat(ent->world.angles, quat);
  const float still[3] = {0.0f, 0.0f, 0.0f};
  // The body starts from world.origin and world.angles, so callers settle the entity first;
  // otherwise a mover launched in mid-move would start from a stale place.
  PhysBody* body = Phys_CreateObject(kPhysicsWorld, ent->world.origin, quat, still, &params);
  if (!body) return nullptr;
  Phys_SetDObjGeom(kPhysicsWorld, body, obj, false);
  ent->physObject = body;
  // Changed only after the body exists, so a failed creation leaves both trajectories as they
  // were.
  Pos(ent).type = MOVER_TRAJ_INTERPOLATED;
  Ang(ent).type = MOVER_TRAJ_INTERPOLATED;
  return body;
}

// Both trajectories evaluated at now become the entity's placement.
void SettleAtCurrentPlacement(gentity* ent) {
  float origin[3], angles[3];
  BG_EvaluateTrajectory(&Pos(ent), level.time, origin);
  BG_EvaluateTrajectory(&Ang(ent), level.time, angles);
  // Both trajectories are sampled at the same level time before either setter runs, so neither
  // result depends on what a setter changes.
  G_SetEntityOrigin(ent, origin);
  G_SetEntityAngles(ent, angles);
}

// Shared by the three spawn functions and run before their own settings: it zeroes serverFlags, so
// a flag added earlier would be lost.
void CommonSetUp(gentity* ent) {
  ent->handlerRow = ENT_HANDLER_MOVER;
  ent->world.serverFlags = 0;
  ent->entityState.kind = ET_SCRIPTMOVER;
  ent->world.type = ET_SCRIPTMOVER;
  int32_t* words = ent->entityState.typeWords;
  // Zero would name entity 0, so "none" needs its own number here, unlike the animation and hint
  // words below, which are cleared to 0.
  words[ES_MOVER_GROUND_WORD] = NoEntityNumber;
  words[ES_MOVER_ANIM_INDEX_WORD] = 0;
  words[ES_MOVER_ANIM_TIME_WORD] = 0;
  words[ES_MOVER_HINT_TYPE_WORD] = 0;
  words[ES_MOVER_HINT_STRING_WORD] = 0;
  // The placement is copied out first because the setters are given the entity itself, and their
  // input should not alias fields they may write.
  const float origin[3] = {ent->world.origin[0], ent->world.origin[1], ent->world.origin[2]};
  const float angles[3] = {ent->world.angles[0], ent->world.angles[1], ent->world.angles[2]};
  G_SetEntityOrigin(ent, origin);
  G_SetEntityAngles(ent, angles);
  ent->gameFlags |= kScriptMoverFlag;
}

}  // namespace

void GScr_MoverMoveTo(uint32_t entityRef) {
  gentity* ent = Mover(entityRef);
  if (!ent) return;
  float point[3];
  MoveTimes t;
  if (!FiniteVectorArg(0, point) || !TimedArgs(1, &t)) return;
  if (Pos(ent).type == TRAJ_ANIMATED) return Scr_RaiseError();
  MoveTo(ent, point, t);
}

void GScr_MoverMoveX(uint32_t entityRef) { Mover_MoveAlongAxis(entityRef, 0); }
void GScr_MoverMoveY(uint32_t entityRef) { Mover_MoveAlongAxis(entityRef, 1); }
void GScr_MoverMoveZ(uint32_t entityRef) { Mover_MoveAlongAxis(entityRef, 2); }

void GScr_MoverMoveGravity(uint32_t entityRef) {
  gentity* ent = Mover(entityRef);
  if (!ent) return;
  float velocity[3], time;
  if (!FiniteVectorArg(0, velocity) || !FiniteFloatArg(1, &time)) return;
  if (Pos(ent).type == TRAJ_ANIMATED) return Scr_RaiseError();
  Trajectory& p = Pos(ent);
  p.type = TRAJ_GRAVITY;
  p.startTime = level.time;
  p.duration = Mover_Msec(time);
  // The base has to be taken before the evaluation below, which writes its result over
  // world.origin.
  Math_Vec3Copy(ent->world.origin, p.base);
  Math_Vec3Copy(velocity, p.delta);
  BG_EvaluateTrajectory(&p, level.time, ent->world.origin);
  Link(ent);
}

// Takes a vector, a number and a velocity. While the mover slides, its position record is not a
// phase plan: the fields are storage for these values, and the phase names do not describe them. A
// later timed move plans over the record and clears the slide flag.
void GScr_MoverStartSlide(uint32_t entityRef) {
  gentity* ent = Mover(entityRef);
  if (!ent) return;
  float a[3], b, velocity[3];
  if (!FiniteVectorArg(0, a) || !FiniteFloatArg(1, &b) || !FiniteVectorArg(2, velocity)) return;
  if (Pos(ent).type == TRAJ_ANIMATED) return Scr_RaiseError();
  ent->gameFlags |= GFL_SLIDING_MOVER;
  MoverMoveState* record = G_MoverPosState(ent);
  record->decelTime = a[0];
  record->topSpeed = a[1];
  record->cruiseTime = a[2];
  // The one number fills all three components.
  for (float& v : record->cruiseStart) v = b;
  Math_Vec3Copy(velocity, record->decelStart);
  // The velocity is held twice, in the record and in the entity's own slide velocity; both start
  // out equal.
  Math_Vec3Copy(velocity, ent->kindData.slideVelocity);
  Pos(ent).type = kSliding;
}

// Works on any mover whose position is not animated, sliding or not, so it also freezes a timed
// move at the present world.origin.
void GScr_MoverStopSlide(uint32_t entityRef) {
  gentity* ent = Mover(entityRef);
  if (!ent) return;
  if (Pos(ent).type == TRAJ_ANIMATED) return Scr_RaiseError();
  ent->gameFlags &= ~GFL_SLIDING_MOVER;
  // The slide moved the origin itself: the stationary trajectory holds where it ended.
  Math_Vec3Copy(ent->world.origin, Pos(ent).base);
  Pos(ent).type = TRAJ_STATIONARY;
}

void GScr_MoverRotateTo(uint32_t entityRef) { Mover_RotateTo(entityRef); }
void GScr_MoverRotateBy(uint32_t entityRef) { Mover_RotateBy(entityRef); }
void GScr_MoverRotatePitch(uint32_t entityRef) { Mover_RotateAboutAxis(entityRef, 0); }
void GScr_MoverRotateYaw(uint32_t entityRef) { Mover_RotateAboutAxis(entityRef, 1); }
void GScr_MoverRotateRoll(uint32_t entityRef) { Mover_RotateAboutAxis(entityRef, 2); }
// These pass an axis number (left 1, up 2, forward 0), while the Rotate methods above pass an
// index into the angle triple (pitch 0, yaw 1, roll 2). The numbers are not interchangeable.
void GScr_MoverAddPitch(uint32_t entityRef) { Mover_AddLocalRotation(entityRef, 1); }
void GScr_MoverAddYaw(uint32_t entityRef) { Mover_AddLocalRotation(entityRef, 2); }
void GScr_MoverAddRoll(uint32_t entityRef) { Mover_AddLocalRotation(entityRef, 0); }

void GScr_MoverStartSineRotation(uint32_t entityRef) {
  gentity* ent = Mover(entityRef);
  if (!ent) return;
  if (Scr_ArgCount() != 4) return Scr_RaiseError();
  float axis[3], amplitude, period, phase;
  if (!FiniteVectorArg(0, axis) || !FiniteFloatArg(1, &amplitude) || !FiniteFloatArg(2, &period) ||
      !FiniteFloatArg(3, &phase))
    return;
  if (Ang(ent).type == TRAJ_ANIMATED) return Scr_RaiseError();
  // The period divides the phase of the trajectory.
  if (!(period > 0.0f)) return Scr_RaiseError();
  // Unit length leaves the size of the swing to the amplitude alone: axes (1,0,0) and (2,0,0)
  // behave alike.
  Math_Vec3Normalize(axis);
  float v[3];
  Math_Vec3Scale(axis, amplitude, v);
  Axis3 m;
  Math_AnglesToAxisFast(ent->world.angles, m);
  Math_Vec3Copy(ent->world.angles, G_MoverAngleState(ent)->endPoint);
  Trajectory& a = Ang(ent);
  a.type = TRAJ_SINE;
  a.duration = Mover_Msec(period);
  a.startTime = level.time + Mover_Msec(phase);
  Math_Vec3Copy(ent->world.angles, a.base);
  // The swing is split into pitch along the mover's forward axis and roll against its left axis,
  // with no yaw. For a mover at zero angles and amplitude 10, axis (1,0,0) gives a delta of (10,
  // 0, 0) and axis (0,1,0) gives (0, 0, -10).
  a.delta[0] = Math_Vec3Dot(m[0], v);
  a.delta[1] = 0.0f;
  a.delta[2] = -Math_Vec3Dot(m[1], v);
}

void GScr_MoverRotateVelocity(uint32_t entityRef) {
  gentity* ent = Mover(entityRef);
  if (!ent) return;
  float velocity[3];
  MoveTimes t;
  if (!FiniteVectorArg(0, velocity) || !TimedArgs(1, &t)) return;
  if (Ang(ent).type == TRAJ_ANIMATED) return Scr_RaiseError();
  Mover_PlanVelocityRotation(&Ang(ent), velocity, t.total, t.accel, t.decel, ent->world.angles,
                             G_MoverAngleState(ent));
  Link(ent);
}

// A script_origin is passed over without an error. A script_model gets its own contents mask;
// brush models and lights get contents 1 and lose the not-solid state bit that GScr_MoverNotSolid
// sets.
void GScr_MoverSolid(uint32_t entityRef) {
  gentity* ent = Mover(entityRef);
  if (!ent || IsClass(ent, "script_origin")) return;
  if (IsClass(ent, "script_model")) {
    ent->world.contents = kModelContents;
  } else {
    ent->world.contents = 1;
    ent->entityState.stateFlags &= ~kStateNotSolid;
  }
  Link(ent);
}

void GScr_MoverNotSolid(uint32_t entityRef) {
  gentity* ent = Mover(entityRef);
  if (!ent || IsClass(ent, "script_origin")) return;
  ent->world.contents = 0;
  // Script models are left out here just as in GScr_MoverSolid, so the bit is set and cleared for
  // the same classes.
  if (!IsClass(ent, "script_model")) ent->entityState.stateFlags |= kStateNotSolid;
  Link(ent);
}

void GScr_MoverSetDamageable(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return;
  if (Scr_ArgCount() != 1) return Scr_RaiseError();
  const int32_t value = Scr_ArgInt(0);
  // Only the low byte is kept: 1 stays 1, but 256 is stored as 0.
  ent->damageable = static_cast<uint8_t>(value & 0xFF);
}

void GScr_MoverAllowRadiusDamage(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return;
  if (Scr_ArgCount() != 1) return Scr_RaiseError();
  if (Scr_ArgInt(0))
    ent->gameFlags &= ~kNoRadiusDamage;
  else
    ent->gameFlags |= kNoRadiusDamage;
}

void GScr_MoverStartFreeMotion(uint32_t entityRef) {
  gentity* ent = Mover(entityRef);
  if (!ent) return;
  float velocity[3] = {0.0f, 0.0f, 0.0f}, angular[3] = {0.0f, 0.0f, 0.0f};
  // Velocities are read only when there are exactly two arguments; with any other count the motion
  // starts with both at zero.
  if (Scr_ArgCount() == 2 && (!FiniteVectorArg(0, velocity) || !FiniteVectorArg(1, angular))) return;
  Trajectory& p = Pos(ent);
  Trajectory& a = Ang(ent);
  if (p.type == TRAJ_ANIMATED || p.type == kFreeMotion) return Scr_RaiseError();
  float origin[3], angles[3];
  // Sampled while the old trajectories are still whole; the writes below replace the very fields
  // this reads.
  BG_EvaluateTrajectory(&p, level.time, origin);
  BG_EvaluateTrajectory(&a, level.time, angles);
  // Only the position is timed: the angle trajectory keeps the times the clients already have.
  p.startTime = level.time;
  p.duration = 2147483647;
  Math_Vec3Copy(origin, p.base);
  Math_Vec3Copy(angles, a.base);
  Math_Vec3Copy(velocity, p.delta);
  Math_Vec3Copy(angular, a.delta);
  p.type = kFreeMotion;
  a.type = kFreeMotion;
  // Free motion also takes away solidity and damage. GScr_MoverSolid and GScr_MoverSetDamageable
  // are the methods that set them again.
  ent->world.contents = 0;
  ent->damageable = 0;
  Link(ent);
}

void GScr_MoverPhysicsLaunch(uint32_t entityRef) {
  gentity* ent = Mover(entityRef);
  if (!ent) return;
  // A mover can be launched only once: an existing body is an error, not a second push as in
  // GScr_ItemPhysicsLaunch.
  if (ent->physObject || ent->entityState.kind != ET_SCRIPTMOVER || !IsClass(ent, "script_model"))
    return Scr_RaiseError();
  const DObj* obj = DObj_GetForEntity(ent);
  if (!obj || Pos(ent).type == TRAJ_ANIMATED) return Scr_RaiseError();
  const int32_t count = Scr_ArgCount();
  float point[3] = {0.0f, 0.0f, 0.0f}, force[3] = {0.0f, 0.0f, 0.0f}, maxLinear = 0.0f, maxAngular = 0.0f;
  // All arguments are read and checked before the entity is touched, so a bad one leaves the mover
  // in its old motion. With fewer than two, the point and force are zero; missing speed limits are
  // passed on as 0.
  if (count >= 2 && (!FiniteVectorArg(0, point) || !FiniteVectorArg(1, force))) return;
  if (count >= 3 && !FiniteFloatArg(2, &maxLinear)) return;
  if (count >= 4 && !FiniteFloatArg(3, &maxAngular)) return;
  SettleAtCurrentPlacement(ent);
  PhysBody* body = CreateEntityPhysics(ent, obj);
  if (!body) return Scr_RaiseError();
  Phys_SetObjectBreaksGlass(body);
  Phys_ApplyImpulse(kPhysicsWorld, body, point, force);
  Phys_SetObjectMaxLinearSpeed(body, maxLinear);
  Phys_SetObjectMaxAngularSpeed(body, maxAngular);
  Link(ent);
}

// Differs from the mover launch in that a body the item already has is used again and receives
// another impulse, and no speed limits are set. The point and force count only when exactly two
// arguments are given.
void GScr_ItemPhysicsLaunch(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return;
  const DObj* obj = DObj_GetForEntity(ent);
  if (ent->entityState.kind != ET_ITEM || !obj || Pos(ent).type == TRAJ_ANIMATED) return Scr_RaiseError();
  float point[3] = {0.0f, 0.0f, 0.0f}, force[3] = {0.0f, 0.0f, 0.0f};
  if (Scr_ArgCount() == 2 && (!FiniteVectorArg(0, point) || !FiniteVectorArg(1, force))) return;
  SettleAtCurrentPlacement(ent);
  auto* body = static_cast<PhysBody*>(ent->physObject);
  // The item's model is the one its weapon gives it; an item of no weapon has none.
  if (!body && (ent->entityState.weapon & 0xFF) != 0) body = CreateEntityPhysics(ent, obj);
  if (!body) return Scr_RaiseError();
  Phys_SetObjectBreaksGlass(body);
  Phys_ApplyImpulse(kPhysicsWorld, body, point, force);
  Link(ent);
}

void GScr_MoverCloneBrushModel(uint32_t entityRef) {
  gentity* ent = ScriptModel(entityRef);
  if (!ent) return;
  gentity* source = G_ScriptArgEntity(0);
  if (!source) return;
  // The source must have an inline brush model, and index 0 is refused as well.
  if (source->world.shape != WORLD_SHAPE_INLINE || source->world.modelIndex == 0) return Scr_RaiseError();
  // Taken out of the world before its model, shape and bounds change, and linked again once they
  // are complete.
  SV_UnlinkWorldEntity(&ent->world);
  const int32_t contents = ent->world.contents;
  ent->world.modelIndex = source->world.modelIndex;
  ent->entityState.typeWords[ES_MODEL_WORD] = source->world.modelIndex;
  ent->world.shape = WORLD_SHAPE_INLINE;
  SV_ApplyBrushModelBounds(&ent->world);
  // The contents from before the bounds call are merged back, so the clone keeps its own bits
  // along with those it has after that call.
  ent->world.contents |= contents;
  Link(ent);
}

void GScr_MoverScriptModelPlayAnim(uint32_t entityRef) {
  gentity* ent = Mover(entityRef);
  if (!ent) return;
  // A delta-motion animation in progress blocks this method; GScr_MoverScriptModelClearAnim ends
  // it first. The delta-motion method below stops the old motion itself.
  if (Ang(ent).type == TRAJ_ANIMATED) return Scr_RaiseError();
  Mover_SetScriptModelAnim(entityRef);
}

void GScr_MoverScriptModelClearAnim(uint32_t entityRef) {
  gentity* ent = ScriptModel(entityRef);
  if (!ent) return;
  ent->entityState.typeWords[ES_MOVER_ANIM_INDEX_WORD] = 0;
  ent->entityState.typeWords[ES_MOVER_ANIM_TIME_WORD] = 0;
  Mover_StopScriptModelAnim(ent);
}

void GScr_MoverScriptModelPlayAnimDeltaMotion(uint32_t entityRef) {
  if (!Mover_SetScriptModelAnim(entityRef)) return;
  // Indexed without a further check because the call above has already accepted this reference as
  // a script model.
  gentity* ent = &g_entities[entityRef & 0xFFFF];
  DObj* obj = DObj_GetForEntity(ent);
  if (!obj) return Scr_RaiseError();
  Mover_StopScriptModelAnim(ent);
  XAnimTree* tree = XAnim_CreateSingleAnimTree(Scr_ArgText(0));
  if (!tree) return Scr_RaiseError();
  DObj_SetAnimTree(obj, tree);
  DObj_SetSingleAnimTime(obj, 0.0f, 1.0f, 0);
  const int32_t length = XAnim_GetLengthMsec(tree->anims, 1);
  Trajectory& p = Pos(ent);
  Trajectory& a = Ang(ent);
  p.type = TRAJ_ANIMATED;
  a.type = TRAJ_ANIMATED;
  // The start position is rounded to whole units, halves upwards: 10.5 becomes 11 and -10.5
  // becomes -10. The angles are kept exact.
  for (int32_t i = 0; i < 3; ++i) p.base[i] = std::floor(ent->world.origin[i] + 0.5f);
  Math_Vec3Copy(ent->world.angles, a.base);
  // Position and angles get the same length and start time, so both are read from the same moment
  // of the animation.
  p.duration = length;
  a.duration = length;
  p.startTime = level.time;
  a.startTime = level.time;
}

void GScr_MoverSetPhysicsMaxLinearSpeed(uint32_t entityRef) {
  PhysBody* body = PhysicsOf(entityRef);
  if (!body) return;
  // Without exactly one argument the limit passed on is 0. The angular method below follows the
  // same rule.
  float speed = 0.0f;
  if (Scr_ArgCount() == 1 && !FiniteFloatArg(0, &speed)) return;
  Phys_SetObjectMaxLinearSpeed(body, speed);
}

void GScr_MoverSetPhysicsMaxAngularSpeed(uint32_t entityRef) {
  PhysBody* body = PhysicsOf(entityRef);
  if (!body) return;
  float speed = 0.0f;
  if (Scr_ArgCount() == 1 && !FiniteFloatArg(0, &speed)) return;
  Phys_SetObjectMaxAngularSpeed(body, speed);
}

void GScr_MoverGetPhysicsLinearVelocity(uint32_t entityRef) {
  PhysBody* body = PhysicsOf(entityRef);
  if (!body) return;
  float v[3];
  Phys_GetObjectLinearVelocity(body, v);
  Scr_ReturnVector(v);
}

void GScr_MoverGetPhysicsSpeed(uint32_t entityRef) {
  PhysBody* body = PhysicsOf(entityRef);
  if (!body) return;
  float v[3];
  Phys_GetObjectLinearVelocity(body, v);
  // Speed is the length of the velocity vector, so (3, 4, 0) returns 5.
  Scr_ReturnFloat(Math_Vec3Length(v));
}

void GScr_MoverGetPhysicsAngularVelocity(uint32_t entityRef) {
  PhysBody* body = PhysicsOf(entityRef);
  if (!body) return;
  float v[3];
  Phys_GetObjectAngularVelocity(body, v);
  Scr_ReturnVector(v);
}

void GScr_MoverGetPhysicsAngularSpeed(uint32_t entityRef) {
  PhysBody* body = PhysicsOf(entityRef);
  if (!body) return;
  float v[3];
  Phys_GetObjectAngularVelocity(body, v);
  Scr_ReturnFloat(Math_Vec3Length(v));
}

void SP_ScriptBrushModel(gentity* ent) {
  // An entity whose brush bounds cannot be applied is released before any set-up, so it must not
  // be used after this call.
  if (!SV_ApplyBrushModelBounds(&ent->world)) {
    G_ReleaseEntity(ent);
    return;
  }
  CommonSetUp(ent);
  Link(ent);
  if (ent->spawnflags & kSpawnFlagCutsPaths) ent->gameFlags |= kBrushModelSpawnFlags;
}

void SP_ScriptModel(gentity* ent) {
  CommonSetUp(ent);
  // Added after CommonSetUp, which has just zeroed the server flags, and together with the
  // contents put in place before the model is initialized.
  ent->world.serverFlags |= kLinkFlagModelLinked;
  ent->world.contents = kModelContents;
  G_InitEntityModel(ent, true);
}

// A point with no contents. It is still linked into the world, but flagged as never sent to
// clients.
void SP_ScriptOrigin(gentity* ent) {
  CommonSetUp(ent);
  ent->world.contents = 0;
  Link(ent);
  ent->world.serverFlags |= LINKF_NEVER_SENT;
}
