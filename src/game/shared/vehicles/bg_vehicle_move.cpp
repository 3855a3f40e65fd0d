// Ridden vehicle movement: dispatch by type, collision bounds, traces, the slide and step-slide
// moves, wheel alignment and the mounted turret's aim.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/skeleton.h"
#include "anim/xmodel.h"
#include "core/math.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_rules.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/vehicles/bg_vehicle.h"

namespace {

// Size of the plane and order arrays in the slide move. Up to two planes are entered at the start
// and at most one per bump, so four bumps need six places; raise this along with the bump count.
constexpr int32_t kMaxPlanes = 8;
constexpr int32_t kMaxBumps = 4;
constexpr int32_t kBodyMaskOff = static_cast<int32_t>(0xfdffbfffu);
constexpr int32_t kWheelProbeMask = static_cast<int32_t>(0xfd7fffffu);
constexpr int32_t kTurretAimMask = 0x280e091;

const VehicleSideCallbacks& Row(const PlayerMoveContext* pm) { return g_vehicleSideCallbacks[pm->side ? 1 : 0]; }

// Returns null without a context or a model callback; callers treat that as a vehicle with no
// wheels or turret.
const DObj* VehicleModel(const PlayerMoveContext* pm) {
  BgContext* ctx = BG_GetContext();
  if (!ctx || !ctx->entityModel) return nullptr;
  return ctx->entityModel(BG_SideLocalClient(pm), pm->player->vehicleEnt);
}

// Gives -1 without a callback, so callers must test for a negative index before using it as a
// bone.
int32_t TagIndex(const PlayerMoveContext* pm, int32_t kind) {
  const VehicleSideCallbacks& row = Row(pm);
  return row.boneIndex ? row.boneIndex(pm->player, kind) : -1;
}

// On false the axis and origin may not have been written and must not be read.
bool TagTransform(const PlayerMoveContext* pm, int32_t bone, Axis3 axis, float* origin) {
  const VehicleSideCallbacks& row = Row(pm);
  return row.tagTransform && row.tagTransform(pm->player, bone, axis, origin);
}

void Trace(PlayerMoveContext* pm, const VehicleMoveState* ms, TraceResult* r, const float* start, const float* end,
           int32_t mask) {
  BG_VehicleTrace(pm->side, r, start, end, &ms->bounds, ms->passEntity, mask);
}

void TracePoint(PlayerMoveContext* pm, TraceResult* r, const float* start, const float* end, int32_t pass,
                int32_t mask) {
  static const Bounds kPoint = {{0, 0, 0}, {0, 0, 0}};
  BG_VehicleTrace(pm->side, r, start, end, &kPoint, pass, mask);
}

// The velocity used for moving and the one kept for the end of the step must meet the same planes,
// or the vehicle would leave the move with speed into a wall it has just slid along.
void ClipBoth(const VehicleMoveDef* def, float* a, float* b, const float* normal) {
  BG_VehicleClipVelocity(def, a, normal, a);
  BG_VehicleClipVelocity(def, b, normal, b);
}

// Stable insertion order by dot, smallest first; among equal dots the later plane comes first.
float OrderPlanes(const float* v, int32_t count, const float (*planes)[3], int32_t* order) {
  float dots[kMaxPlanes];
  for (int32_t i = 0; i < count; ++i) {
    float d = Math_Vec3Dot(v, planes[i]);
    int32_t j = i;
    while (j > 0 && dots[j - 1] >= d) {
      dots[j] = dots[j - 1];
      order[j] = order[j - 1];
      --j;
    }
    dots[j] = d;
    order[j] = i;
  }
  // The smallest dot belongs to the plane the velocity runs into hardest. Dots of 0.5, -3 and 0.5
  // give the order 1, 2, 0 and return -3.
  return count > 0 ? dots[0] : 0.0f;
}

// Stick direction of the driver turned into the world by the view yaw (not normalised).
void StickInWorld(const PlayerMoveContext* pm, float* out) {
  // The length carries meaning for the caller: 1 for a full push along one axis, about 1.41 for a
  // full diagonal, 0 for a centred stick.
  float forward[3], right[3];
  Math_YawToVectors(pm->player->viewAngles[1], forward, right);
  const float f = static_cast<float>(pm->command.moveForward) / 127.0f;
  const float r = static_cast<float>(pm->command.moveRight) / 127.0f;
  for (int i = 0; i < 3; ++i) out[i] = forward[i] * f + right[i] * r;
}

}  // namespace

void BG_VehicleTraceEnd(const TraceResult* r, const float* start, const float* end, float* out) {
  // Reads and writes one component at a time, so out may be the same array as start. The slide and
  // step moves rely on this when they advance the origin in place.
  for (int i = 0; i < 3; ++i) out[i] = start[i] + (end[i] - start[i]) * r->fraction;
}

// May return null, which callers have to allow for; without a callback there is no definition.
const VehicleMoveDef* BG_GetRiddenVehicleDef(PlayerMoveContext* pm) {
  const VehicleSideCallbacks& row = Row(pm);
  return row.vehicleDef ? row.vehicleDef(pm->player) : nullptr;
}

void BG_VehicleTrace(int32_t side, TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                     int32_t passEntity, int32_t mask) {
  const VehicleSideCallbacks& row = g_vehicleSideCallbacks[side ? 1 : 0];
  // The reset has to come first: without a trace callback it is all that fills the result.
  CM_ResetTraceResult(result);
  if (row.trace) row.trace(result, start, end, bounds, passEntity, mask, nullptr);
}

void BG_VehicleMove(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  const VehicleMoveDef* def = BG_GetRiddenVehicleDef(pm);
  // The drive models divide by or scale with the step, so a zero, negative or NaN step ends here
  // with the player state unchanged.
  if (!def || !(pml->stepSeconds > 0.0f)) return;
  switch (def->type) {
    case VEH_TYPE_STEERED:
      BG_VehicleDriveSteered(pm, pml);
      break;
    case VEH_TYPE_DIRECTIONAL:
      BG_VehicleDriveDirectional(pm, pml);
      break;
    case VEH_TYPE_HELICOPTER:
      BG_HelicopterMove(pm, pml);
      break;
    default:
      break;
  }
  // Runs after the drive so that the turret is aimed from the vehicle's new angles, and also for
  // types that are not driven here.
  BG_VehicleTurretAim(pm, pml);
  PlayerState* ps = pm->player;
  if (def->flagWord != 0)
    ps->vehicleFlags &= ~VEHF_DEF_FLAG_CLEAR;
  else
    ps->vehicleFlags |= VEHF_DEF_FLAG_CLEAR;
  ps->vehicleFlags |= VEHF_MOVED;
}

void BG_VehicleGetBounds(PlayerMoveContext* pm, Bounds* out) {
  Math_Vec3Set(out->midPoint, 0.0f, 0.0f, 0.0f);
  // Negative half sizes mark an empty box, which is what a missing definition and types 2 and 4
  // get.
  Math_Vec3Set(out->halfSize, -131072.0f, -131072.0f, -131072.0f);
  const VehicleMoveDef* def = BG_GetRiddenVehicleDef(pm);
  if (!def || def->type == 2 || def->type == 4) return;
  if (def->type == VEH_TYPE_STEERED || def->type == VEH_TYPE_DIRECTIONAL) {
    const float h = def->boxHalfHeight;
    const float w = def->boxHalfWidth;
    // The box stands on the origin: with a half height of 40 it reaches from 0 to 80.
    Math_Vec3Set(out->midPoint, 0.0f, 0.0f, h);
    Math_Vec3Set(out->halfSize, w, w, h);
    return;
  }
  const float r = def->collisionRadius;
  // A cube around a point 9 units below the origin, for the helicopter and the remaining types.
  Math_Vec3Set(out->midPoint, 0.0f, 0.0f, -9.0f);
  Math_Vec3Set(out->halfSize, r, r, r);
}

// Probes half a unit, from just above to just below the origin, and reports what the vehicle
// stands on. The normal goes into the move state, not the result, and is left unchanged when no
// plane is hit.
void BG_VehicleGroundTrace(PlayerMoveContext* pm, VehicleMoveState* ms, VehicleGroundTrace* out) {
  float start[3], end[3];
  Math_Vec3Copy(ms->origin, start);
  Math_Vec3Copy(ms->origin, end);
  start[2] += 0.25f;
  end[2] -= 0.25f;
  Trace(pm, ms, &out->trace, start, end, ms->contentMask & kBodyMaskOff);
  BG_VehicleTraceEnd(&out->trace, start, end, out->endPosition);
  out->hasGround = 0;
  out->groundPlane = 0;
  out->walkable = 0;
  if (out->trace.allSolid) {
    // Stuck: a free spot nearby brings its own trace one unit down, which finds the ground below.
    if (!BG_VehicleNudgeOutOfSolid(pm, ms, out)) {
      // Still stuck: there may be ground but there is no plane, so callers must not take hasGround
      // as proof of a fresh normal.
      if (out->trace.walkable) out->hasGround = 1;
      return;
    }
  }
  if (out->trace.fraction < 1.0f) {
    out->groundPlane = 1;
    out->hasGround = 1;
    // A normal of 0.7 is a slope of about 45 degrees; steeper ground still counts as ground, but
    // not as walkable unless the trace says so.
    out->walkable = (out->trace.walkable || out->trace.normal[2] >= 0.7f) ? 1 : 0;
    Math_Vec3Copy(out->trace.normal, ms->groundNormal);
  }
}

// Tries the 26 neighbouring points one unit away, lowest x first, and takes the first that is
// free. On success the origin moves there and then down by up to one unit, and the ground trace is
// replaced. On failure both are left as they were.
bool BG_VehicleNudgeOutOfSolid(PlayerMoveContext* pm, VehicleMoveState* ms, VehicleGroundTrace* gt) {
  for (int a = -1; a <= 1; ++a) {
    for (int b = -1; b <= 1; ++b) {
      for (int c = -1; c <= 1; ++c) {
        if (a == 0 && b == 0 && c == 0) continue;
        float point[3] = {ms->origin[0] + a, ms->origin[1] + b, ms->origin[2] + c};
        TraceResult r;
        // A trace with equal start and end simply tests whether the box fits at that point.
        Trace(pm, ms, &r, point, point, ms->contentMask);
        if (r.startSolid) continue;
        Math_Vec3Copy(point, ms->origin);
        float down[3] = {point[0], point[1], point[2] - 1.0f};
        Trace(pm, ms, &gt->trace, point, down, ms->contentMask);
        BG_VehicleTraceEnd(&gt->trace, point, down, gt->endPosition);
        Math_Vec3Copy(gt->endPosition, ms->origin);
        return true;
      }
    }
  }
  return false;
}

void BG_VehicleClipVelocity(const VehicleMoveDef* def, const float* in, const float* normal, float* out) {
  float backoff = Math_Vec3Dot(in, normal);
  // Removes the part along the normal and leaves a thousandth of it pointing away from the plane.
  // A dot of -100 gives a backoff of 100.1 and so a remainder of 0.1; a dot of 100 also ends at
  // 0.1, so motion off the plane is flattened too. The backoff is complete before out is written,
  // so in and out may be the same vector.
  backoff = -(backoff - std::fabs(backoff) * 0.001f);
  Math_Vec3MA(in, backoff, normal, out);
  if (def && def->type == VEH_TYPE_HELICOPTER) {
    const float limit = def->maxSpeed;
    const float h = std::sqrt(out[0] * out[0] + out[1] * out[1]);
    if (h > limit) {
      const float s = h > 0.0f ? std::max(limit, 0.0f) / h : 0.0f;
      out[0] *= s;
      out[1] *= s;
    }
  }
}

// Moves for the given time, turning the velocity along whatever it hits, and returns true if
// something was in the way. The step move uses that answer to decide on a second try.
bool BG_VehicleSlideMove(PlayerMoveContext* pm, VehicleMoveState* ms, const VehicleGroundTrace* gt, bool gravity,
                         float time) {
  const VehicleMoveDef* def = BG_GetRiddenVehicleDef(pm);
  const bool heli = def && def->type == VEH_TYPE_HELICOPTER;
  const float speedLimit = def ? def->groundSpeed : 0.0f;
  PlayerState* ps = pm->player;
  float endVelocity[3];
  Math_Vec3Copy(ms->velocity, endVelocity);
  if (gravity) {
    endVelocity[2] = ms->velocity[2] - VEH_GRAVITY * time;
    // Moves with the mean of the velocities before and after gravity, while the full change is
    // kept for the end. From rest in 0.05 s the end velocity is -49.25, the mean -24.6 and the
    // drop 1.23 units.
    ms->velocity[2] = (ms->velocity[2] + endVelocity[2]) * 0.5f;
    if (heli) ms->velocity[2] = std::clamp(ms->velocity[2], -def->maxVerticalSpeed, def->maxVerticalSpeed);
    if (gt->groundPlane) BG_VehicleClipVelocity(def, ms->velocity, ms->groundNormal, ms->velocity);
  }
  if (!(ps->entityFlags & 0x20)) {
    float d[3];
    Math_Vec3Sub(ms->origin, ps->position, d);
    if (heli) d[2] -= 40.0f;
    const float len = Math_Vec3Length(d);
    // Within this distance of the player's position, velocity toward it is clipped away. A length
    // of zero has no direction and must not become a divisor.
    if (len > 0.0f && len < ms->bounds.halfSize[0] + 30.0f) {
      Math_Vec3Scale(d, 1.0f / len, d);
      if (Math_Vec3Dot(d, ms->velocity) < 0.1f) BG_VehicleClipVelocity(def, ms->velocity, d, ms->velocity);
    }
  }

  float planes[kMaxPlanes][3];
  int32_t planeCount = 0;
  const bool groundPlane = gt->groundPlane != 0;
  // The ground plane, when there is one, must be entry 0, as the tests on the second plane below
  // depend on it. The direction of travel follows as a plane of its own, so that clipping does not
  // turn the vehicle back against its first motion.
  if (groundPlane) Math_Vec3Copy(ms->groundNormal, planes[planeCount++]);
  Math_Vec3NormalizeTo(ms->velocity, planes[planeCount++]);

  float timeLeft = time;
  bool collided = false;
  for (int32_t bump = 0; bump < kMaxBumps; ++bump) {
    float end[3];
    Math_Vec3MA(ms->origin, timeLeft, ms->velocity, end);
    TraceResult r;
    Trace(pm, ms, &r, ms->origin, end, ms->contentMask);
    // When the box starts inside a body, the trace is repeated with those contents masked out, so
    // overlapping one does not hold the vehicle fast.
    if (r.allSolid && (r.contents & CONTENTS_BODY_BITS)) Trace(pm, ms, &r, ms->origin, end, ms->contentMask & kBodyMaskOff);
    if (r.allSolid) {
      // Stuck in something else: the horizontal move is carried out regardless of the trace, so
      // the vehicle can work its way out, but it does not sink or rise.
      ms->velocity[2] = 0.0f;
      Math_Vec3MA(ms->origin, timeLeft, ms->velocity, ms->origin);
      return true;
    }
    if (r.fraction > 0.0f) BG_VehicleTraceEnd(&r, ms->origin, end, ms->origin);
    if (r.fraction == 1.0f) break;
    collided = true;
    if (planeCount >= kMaxPlanes) {
      Math_Vec3Set(ms->velocity, 0.0f, 0.0f, 0.0f);
      return true;
    }
    // Leaves the unused part of the time: 0.05 s with a fraction of 0.4 leaves 0.03 s.
    timeLeft -= timeLeft * r.fraction;

    bool known = false;
    for (int32_t i = 0; i < planeCount; ++i) {
      // Meeting nearly the same plane again, within about 8 degrees, means that clipping alone did
      // not free the vehicle. One unit per second along the normal pushes it off, and the plane is
      // not entered twice.
      if (Math_Vec3Dot(r.normal, planes[i]) > 0.99f) {
        BG_VehicleClipVelocity(def, ms->velocity, r.normal, ms->velocity);
        Math_Vec3Add(ms->velocity, r.normal, ms->velocity);
        known = true;
        break;
      }
    }
    if (known) continue;
    Math_Vec3Copy(r.normal, planes[planeCount++]);

    int32_t order[kMaxPlanes];
    // The velocity leads away from every known plane by enough, so it needs no change.
    if (OrderPlanes(ms->velocity, planeCount, planes, order) >= 0.1f) continue;
    const int32_t first = order[0];
    float clip[3], endClip[3];
    Math_Vec3Copy(ms->velocity, clip);
    Math_Vec3Copy(endVelocity, endClip);
    ClipBoth(def, clip, endClip, planes[first]);
    for (int32_t a = 1; a < planeCount; ++a) {
      const int32_t second = order[a];
      // The ground is clipped against even when the velocity does not run into it, which keeps the
      // vehicle on the surface as it slides along a wall.
      const bool isGround = groundPlane && second == 0;
      if (Math_Vec3Dot(clip, planes[second]) >= 0.1f && !isGround) continue;
      ClipBoth(def, clip, endClip, planes[second]);
      // Clipping to the second plane can turn the velocity back into the first. If it has not,
      // this pair is settled.
      if (Math_Vec3Dot(clip, planes[first]) >= 0.0f) continue;
      // Two planes meet: slide along their crease, pushed by the stick when driving along the
      // ground so that a vehicle wedged against a wall keeps some way.
      float crease[3];
      Math_Vec3Cross(planes[first], planes[second], crease);
      Math_Vec3Normalize(crease);
      float scale = 1.0f;
      if (second == 0 && !heli) {
        float stick[3];
        StickInWorld(pm, stick);
        const float stickLen = Math_Vec3Length(stick);
        float dir[3], vel[3];
        Math_Vec3NormalizeTo(stick, dir);
        Math_Vec3NormalizeTo(ms->velocity, vel);
        // When the stick agrees with the motion, a full push triples the speed along the crease:
        // 50 becomes 150, subject to the ground speed limit.
        if (Math_Vec3Dot(dir, vel) >= 0.1f) scale = stickLen * 3.0f;
      }
      Math_Vec3Scale(crease, std::clamp(Math_Vec3Dot(crease, ms->velocity) * scale, -speedLimit, speedLimit), clip);
      Math_Vec3Scale(crease, std::clamp(Math_Vec3Dot(crease, endVelocity) * scale, -speedLimit, speedLimit),
                     endClip);
      // A third plane that blocks the crease means a corner with no way out, so the vehicle stops.
      // Entry 0 of the order is the first plane, which the crease already runs along.
      for (int32_t b = 1; b < planeCount; ++b) {
        if (b == a) continue;
        if (Math_Vec3Dot(clip, planes[order[b]]) < 0.1f) {
          Math_Vec3Set(ms->velocity, 0.0f, 0.0f, 0.0f);
          return true;
        }
      }
    }
    Math_Vec3Copy(clip, ms->velocity);
    Math_Vec3Copy(endClip, endVelocity);
  }
  // Hands back the velocity after the whole step of gravity. Keeping the mean instead would lose
  // half of the fall speed gained.
  if (gravity) Math_Vec3Copy(endVelocity, ms->velocity);
  return collided;
}

// Slides once as it is; if that was blocked, slides again from up to one step higher, sets the
// vehicle down and keeps the second result only if it got further. Origin and velocity are kept or
// restored together.
void BG_VehicleStepSlideMove(PlayerMoveContext* pm, VehicleMoveState* ms, const VehicleGroundTrace* gt, bool gravity,
                             float stepHeight, float time) {
  float startOrigin[3], startVelocity[3];
  Math_Vec3Copy(ms->origin, startOrigin);
  Math_Vec3Copy(ms->velocity, startVelocity);
  if (BG_VehicleSlideMove(pm, ms, gt, gravity, time)) {
    float plainOrigin[3], plainVelocity[3];
    Math_Vec3Copy(ms->origin, plainOrigin);
    Math_Vec3Copy(ms->velocity, plainVelocity);

    float up[3] = {startOrigin[0], startOrigin[1], startOrigin[2] + stepHeight};
    TraceResult r;
    Trace(pm, ms, &r, startOrigin, up, ms->contentMask);
    BG_VehicleTraceEnd(&r, startOrigin, up, ms->origin);
    // May be less than the step height under a low ceiling, so the way down has to use this value.
    const float raised = ms->origin[2] - startOrigin[2];
    // The second try needs the velocity from before the first one, which has been clipped by the
    // obstacle.
    Math_Vec3Copy(startVelocity, ms->velocity);
    BG_VehicleSlideMove(pm, ms, gt, gravity, time);

    float down[3];
    Math_Vec3Copy(ms->origin, down);
    // On the ground it reaches half a step further than it was raised, 6 units for a step of 12,
    // to find ground that falls away.
    down[2] -= raised + (gt->groundPlane ? stepHeight * 0.5f : 0.0f);
    Trace(pm, ms, &r, ms->origin, down, ms->contentMask);
    const int32_t hit = CM_TraceHitEntityNum(&r);
    bool revert = false;
    // A step onto an agent, or one that ends inside something solid, is refused.
    if ((r.fraction < 1.0f && hit >= 0 && hit <= ENT_LAST_AGENT) || r.startSolid) {
      revert = true;
    } else if (r.fraction == 1.0f) {
      // Nothing is below: the raise is taken back and the result of the second slide stands.
      ms->origin[2] -= raised;
      // Leaves before the ground search at the end, which is for the unstepped result.
      return;
    } else if (!r.walkable && r.normal[2] < 0.4f) {
      revert = true;
    } else {
      BG_VehicleTraceEnd(&r, ms->origin, down, ms->origin);
      // Compares progress along the original horizontal velocity, so sliding far sideways does not
      // win. The small margin lets the plain move win a tie.
      const float stepped = (ms->origin[0] - startOrigin[0]) * startVelocity[0] +
                            (ms->origin[1] - startOrigin[1]) * startVelocity[1];
      const float plain = (plainOrigin[0] - startOrigin[0]) * startVelocity[0] +
                          (plainOrigin[1] - startOrigin[1]) * startVelocity[1];
      if (stepped > plain + 0.001f) return;
      revert = true;
    }
    if (revert) {
      Math_Vec3Copy(plainOrigin, ms->origin);
      Math_Vec3Copy(plainVelocity, ms->velocity);
    }
  }
  if (gt->groundPlane) {
    // Follows ground that drops by up to one step. If nothing is hit the origin stays, and the
    // vehicle leaves the edge.
    float down[3] = {ms->origin[0], ms->origin[1], ms->origin[2] - stepHeight};
    TraceResult r;
    Trace(pm, ms, &r, ms->origin, down, ms->contentMask);
    if (r.fraction < 1.0f) BG_VehicleTraceEnd(&r, ms->origin, down, ms->origin);
  }
}

void BG_VehicleGroundSlide(PlayerMoveContext* pm, VehicleMoveState* ms, const VehicleGroundTrace* gt, bool gravity,
                           float time) {
  const VehicleMoveDef* def = BG_GetRiddenVehicleDef(pm);
  const float speed = std::sqrt(ms->velocity[0] * ms->velocity[0] + ms->velocity[1] * ms->velocity[1]);
  float old[3];
  Math_Vec3Copy(ms->velocity, old);
  BG_VehicleClipVelocity(def, ms->velocity, ms->groundNormal, ms->velocity);
  if (Math_Vec3Dot(ms->velocity, old) > 0.0f) {
    const float h = std::sqrt(ms->velocity[0] * ms->velocity[0] + ms->velocity[1] * ms->velocity[1]);
    if (h > 0.0f) {
      // Clipping to a slope shortens the horizontal part. Scaling it back keeps the ground speed
      // uphill: 100 against a normal of (-0.6, 0, 0.8) drops to about 64 and returns to 100. It is
      // skipped if the clip stopped or reversed the motion.
      ms->velocity[0] *= speed / h;
      ms->velocity[1] *= speed / h;
    }
  }
  // A resting vehicle needs no slide, except where gravity has to move it.
  if (ms->velocity[0] == 0.0f && ms->velocity[1] == 0.0f && !gravity) return;
  BG_VehicleStepSlideMove(pm, ms, gt, gravity, VEH_STEP_HEIGHT, time);
}

// Decides by number, not position. With the centre, the wheel pairs 0 and 3 or 1 and 2 are
// refused; without it, three wheels that are all even or all odd. So 0, 2, 4 is refused and 0, 1,
// 2 accepted. The order of the arguments does not matter.
bool BG_VehicleWheelTripleRejected(int32_t a, int32_t b, int32_t c) {
  const int32_t ids[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    if (ids[i] != VEH_CONTACT_CENTRE) continue;
    const int32_t p = ids[(i + 1) % 3];
    const int32_t q = ids[(i + 2) % 3];
    const int32_t lo = std::min(p, q), hi = std::max(p, q);
    return (lo == 0 && hi == 3) || (lo == 1 && hi == 2);
  }
  return (a & 1) == (b & 1) && (b & 1) == (c & 1);
}

// Reads the base pose, so wheel animation does not move the probe points. False means this wheel
// is left out of the alignment.
bool BG_VehicleGetWheelBasePosition(PlayerMoveContext* pm, int32_t wheel, float* out) {
  if (wheel < 0 || wheel >= VEH_WHEEL_COUNT) return false;
  const int32_t bone = TagIndex(pm, VEH_TAG_WHEEL + wheel);
  // The bone is narrowed to eight bits below, so larger indexes must be turned away first.
  if (bone < 0 || bone > 255) return false;
  const DObj* model = VehicleModel(pm);
  if (!model || bone >= DObj_GetBoneCount(model)) return false;
  DObjBoneMatrix m;
  DObj_GetBoneBasePose(model, static_cast<uint8_t>(bone), &m);
  Math_Vec3Copy(m.trans, out);
  return true;
}

// Probes the ground under the wheels and the centre, lays a plane through three contacts and eases
// pitch and roll toward it. Returns false when the ground is too far below, which the directional
// drive uses to decide whether it is airborne.
bool BG_VehicleAlignToWheels(PlayerMoveContext* pm, VehicleMoveState* ms, const VehicleGroundTrace* gt, float time) {
  const VehicleMoveDef* def = BG_GetRiddenVehicleDef(pm);
  float forward[3], right[3];
  Math_YawToVectors(ms->angles[1], forward, right);
  const float base[3] = {ms->origin[0], ms->origin[1], ms->startOrigin[2]};

  float points[VEH_WHEEL_COUNT + 1][3];
  int32_t ids[VEH_WHEEL_COUNT + 1];
  int32_t count = 0;
  for (int32_t w = 0; w < VEH_WHEEL_COUNT; ++w) {
    float local[3];
    if (!BG_VehicleGetWheelBasePosition(pm, w, local)) continue;
    // Uses yaw alone, so the probes do not depend on the tilt being corrected. The model's second
    // axis points left, hence the minus.
    for (int i = 0; i < 3; ++i) points[count][i] = base[i] + forward[i] * local[0] - right[i] * local[1];
    points[count][2] += local[2];
    ids[count++] = w;
  }
  Math_Vec3Copy(base, points[count]);
  ids[count++] = VEH_CONTACT_CENTRE;

  const float hx = ms->bounds.halfSize[0], hy = ms->bounds.halfSize[1];
  // Twice the half diagonal of the box: half sizes of 60 by 60 give about 170 units of search
  // depth.
  const float depth = 2.0f * std::sqrt(hx * hx + hy * hy);
  float contacts[VEH_WHEEL_COUNT + 1][3];
  for (int32_t i = 0; i < count; ++i) {
    float start[3], end[3];
    Math_Vec3Copy(points[i], start);
    Math_Vec3Copy(points[i], end);
    start[2] += 12.0f;
    end[2] -= depth;
    TraceResult r;
    TracePoint(pm, &r, start, end, ms->passEntity, ms->contentMask & kWheelProbeMask);
    BG_VehicleTraceEnd(&r, start, end, contacts[i]);
  }
  // Highest first; equal heights keep their probe order.
  int32_t order[VEH_WHEEL_COUNT + 1];
  for (int32_t i = 0; i < count; ++i) order[i] = i;
  std::stable_sort(order, order + count, [&](int32_t a, int32_t b) { return contacts[a][2] > contacts[b][2]; });

  const float tolerance = def ? def->wheelTolerance : 0.0f;
  // The gap is measured from the ground trace's end to the highest contact. With a tolerance of 5,
  // a gap of 17 or more leaves pitch and roll alone.
  if (!(gt->endPosition[2] - contacts[order[0]][2] < tolerance + 12.0f)) return false;

  const float* c0 = contacts[order[0]];
  const float* c1 = contacts[order[1 < count ? 1 : 0]];
  // The two highest contacts are fixed; the third is the next highest that the number test accepts
  // and that is not in line with them.
  for (int32_t k = 2; k < count; ++k) {
    if (BG_VehicleWheelTripleRejected(ids[order[0]], ids[order[1]], ids[order[k]])) continue;
    const float* c2 = contacts[order[k]];
    float a[3], b[3], normal[3];
    Math_Vec3Sub(c2, c0, a);
    Math_Vec3Sub(c1, c0, b);
    Math_Vec3Cross(a, b, normal);
    if (Math_Vec3Normalize(normal) == 0.0f) continue;
    // Which way the normal points depends on the order of the contacts, so it is turned to face
    // up.
    if (normal[2] < 0.0f) Math_Vec3Scale(normal, -1.0f, normal);

    Axis3 axis;
    // The left axis comes from the yaw heading and the forward axis is then laid into the plane,
    // so the angles describe a tilt at the present yaw.
    Math_Vec3Cross(normal, forward, axis[1]);
    Math_Vec3Normalize(axis[1]);
    Math_Vec3Cross(axis[1], normal, axis[0]);
    Math_Vec3Normalize(axis[0]);
    Math_Vec3Copy(normal, axis[2]);
    float angles[3];
    Math_AxisToAngles(axis, angles);
    // Eased rather than set, to smooth out jumps between contact sets, and held within 20 degrees.
    // Yaw belongs to the drive model and is not touched.
    ms->angles[0] = std::clamp(Math_AngleDecayToward(angles[0], ms->angles[0], 2.0f, time), -20.0f, 20.0f);
    ms->angles[2] = std::clamp(Math_AngleDecayToward(angles[2], ms->angles[2], 2.0f, time), -20.0f, 20.0f);
    return true;
  }
  // Fewer than three usable contacts define no plane: the current pitch and roll stay.
  return true;
}

bool BG_VehicleTurretAimAt(int32_t, PlayerMoveContext* pm, const PlayerMoveLocals* pml, const float* aimPoint) {
  const VehicleMoveDef* def = BG_GetRiddenVehicleDef(pm);
  if (!def || def->turretWeapon == 0 || !VehicleModel(pm)) return false;
  Axis3 barrelAxis;
  float barrel[3];
  const int32_t barrelTag = TagIndex(pm, VEH_TAG_BARREL);
  if (barrelTag < 0 || !TagTransform(pm, barrelTag, barrelAxis, barrel)) return false;
  PlayerState* ps = pm->player;
  Axis3 base;
  float baseOrigin[3];
  const int32_t baseTag = TagIndex(pm, VEH_TAG_TURRET_BASE);
  // Without a turret base tag the limits are taken relative to the vehicle's own angles.
  if (baseTag < 0 || !TagTransform(pm, baseTag, base, baseOrigin)) Math_AnglesToAxis(ps->vehicleAngles, base);

  float dir[3], dirAngles[3];
  Math_Vec3Sub(aimPoint, barrel, dir);
  Math_Vec3Normalize(dir);
  Math_VecToAngles(dir, dirAngles);
  Axis3 world, baseT, local;
  Math_AnglesToAxis(dirAngles, world);
  Math_AxisTranspose(base, baseT);
  // Turns the wanted world direction into the turret base's frame, in which the stored angles and
  // their limits are kept.
  Math_AxisMultiply(world, baseT, local);
  float localAngles[3];
  Math_AxisToAngles(local, localAngles);

  const float t = pml->stepSeconds;
  float pitch = Math_AngleStepToward(localAngles[0], ps->vehicleTurretAngles[0], def->turretTurnRate, t);
  float yaw = Math_AngleStepToward(localAngles[1], ps->vehicleTurretAngles[1], def->turretTurnRate, t);
  // The limits are magnitudes and swap sides: pitch runs from -A to B, yaw from -B to A. With yaw
  // limits A = 90 and B = 45 the range is -45 to 90.
  ps->vehicleTurretAngles[0] = std::clamp(pitch, -def->turretPitchLimitA, def->turretPitchLimitB);
  ps->vehicleTurretAngles[1] = std::clamp(yaw, -def->turretYawLimitB, def->turretYawLimitA);
  return true;
}

void BG_VehicleTurretAim(PlayerMoveContext* pm, const PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  const VehicleMoveDef* def = BG_GetRiddenVehicleDef(pm);
  if (!def || def->turretWeapon == 0) {
    ps->vehicleTurretAngles[0] = 0.0f;
    ps->vehicleTurretAngles[1] = 0.0f;
    return;
  }
  // Without a model or seat tag the angles from the last step stay, unlike a vehicle without a
  // turret, whose angles go to zero.
  if (!VehicleModel(pm)) return;
  const int32_t seat = TagIndex(pm, VEH_TAG_PLAYER);
  Axis3 axis;
  float eye[3];
  if (seat < 0 || !TagTransform(pm, seat, axis, eye)) return;
  // Raised along the seat's own up axis, so the eye leans with the vehicle.
  Math_Vec3MA(eye, static_cast<float>(BG_GetStandingViewHeight()), axis[2], eye);
  float forward[3], right[3], up[3];
  BG_GetPlayerViewVectors(ps, forward, right, up);
  float end[3];
  Math_Vec3MA(eye, 10000.0f, forward, end);
  TraceResult r;
  TracePoint(pm, &r, eye, end, ps->entityNumber, kTurretAimMask);
  float aim[3];
  // When nothing is hit this is the far end, 10000 units out, so the turret still gets a point to
  // aim at.
  BG_VehicleTraceEnd(&r, eye, end, aim);
  if (!BG_VehicleTurretAimAt(BG_SideLocalClient(pm), pm, pml, aim)) {
    ps->vehicleTurretAngles[0] = 0.0f;
    ps->vehicleTurretAngles[1] = 0.0f;
  }
}

void BG_VehicleStateToEntity(const PlayerState* ps, EntityState* vehicle) {
  Trajectory& pos = vehicle->positionTrajectory;
  pos.type = 1;
  pos.startTime = 0;
  pos.duration = 0;
  Math_Vec3Copy(ps->vehicleOrigin, pos.base);
  // The delta is cleared so that no old motion remains beside the new base position.
  Math_Vec3Set(pos.delta, 0.0f, 0.0f, 0.0f);
  Trajectory& ang = vehicle->angleTrajectory;
  ang.type = 1;
  ang.startTime = 0;
  ang.duration = 0;
  Math_Vec3Copy(ps->vehicleAngles, ang.base);
  Math_Vec3Set(ang.delta, 0.0f, 0.0f, 0.0f);
  vehicle->typeWords[VEH_WORD_FLAGS] = static_cast<int32_t>(ps->vehicleFlags);
  vehicle->typeWords[VEH_WORD_BODY_PITCH] = 0;
  vehicle->typeWords[VEH_WORD_BODY_ROLL] = 0;
  vehicle->typeWords[VEH_WORD_STEER_YAW] = 0;
  // The words are integers but these two hold the bits of a float. Assigning the value would cut
  // 12.5 to 12; whoever reads them must copy the bits back the same way.
  std::memcpy(&vehicle->typeWords[VEH_WORD_GUN_PITCH], &ps->vehicleTurretAngles[0], sizeof(float));
  std::memcpy(&vehicle->typeWords[VEH_WORD_GUN_YAW], &ps->vehicleTurretAngles[1], sizeof(float));
}
