// The ground trace of a step: standing, near the ground or airborne; movers' up axes; the way
// out of solid.
#include <cmath>

#include "core/math.h"
#include "game/shared/bg_events.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/movement/bg_pmove.h"

// Decides where the player stands relative to the ground and leaves the answer in ps->groundEntity
// and in onGround, hitGroundPlane and nearGround of the move locals. BG_TraceGround sweeps the
// body box a short way down and sorts the result: solid goes to the nudge and unstick helpers, a
// miss to BG_HandleGroundMiss, and a walkable hit counts as standing. A player who was airborne
// passes through BG_ResolveLanding before the new ground entity is stored. While ps->moverEnt is a
// mover, pml->moverUp stands in for world up, so it must be filled in before the trace runs.
const float OffsetTable26[26][3] = {
    {0, 0, 1},   {-1, 0, 1},  {0, -1, 1},  {1, 0, 1},   {0, 1, 1},   {-1, 0, 0},  {0, -1, 0},
    {1, 0, 0},   {0, 1, 0},   {0, 0, -1},  {-1, 0, -1}, {0, -1, -1}, {1, 0, -1},  {0, 1, -1},
    {-1, -1, 1}, {1, -1, 1},  {1, 1, 1},   {-1, 1, 1},  {-1, -1, 0}, {1, -1, 0},  {1, 1, 0},
    {-1, 1, 0},  {-1, -1, -1}, {1, -1, -1}, {1, 1, -1},  {-1, 1, -1},
};

namespace {

// Leaves pml->groundHit alone, so the surface and normal of the last kept trace stay readable
// after the player loses the ground.
void NoGround(PlayerState* ps, PlayerMoveLocals* pml) {
  ps->groundEntity = ENTITYNUM_NONE;
  pml->onGround = 0;
  pml->hitGroundPlane = 0;
  pml->nearGround = 0;
}

// Also played when the player walks off a drop or is thrown off the ground, so it does not imply
// that the jump button was pressed.
void PlayJumpEvent(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  BG_AnimScriptEventChoice(pm->player, pm->command.moveForward < 0 ? ANIM_ET_JUMPBK : ANIM_ET_JUMP, false, false,
                           &pml->stepSeed);
}

bool OnMover(const PlayerState* ps) { return BG_IsMover(ps->moverEnt); }

bool MoverTransform(const PlayerMoveContext* pm, int32_t kind, EntityTransform* out) {
  auto slot = g_entitySideCallbacks[pm->side].entityTransform;
  out->kind = kind;
  return slot && slot(BG_SideLocalClient(pm), pm->player->moverEnt, out);
}

void KeepGroundHit(PlayerMoveLocals* pml, const TraceResult* trace) { pml->groundHit = *trace; }

}  // namespace

int32_t BG_SurfaceMaterial(int32_t surfaceFlags) {
  // The material is the five bits from bit 20 up, so 0x500000 gives 5. The mask also drops copies
  // of the sign bit after the shift. Zero means no material, and the jump code queues no step
  // sound for it.
  return (surfaceFlags & SURF_NO_MATERIAL) ? 0 : (surfaceFlags >> 20) & 0x1F;
}

void BG_OffsetAlongUp(const PlayerMoveContext* pm, const PlayerMoveLocals* pml, float* point, float distance) {
  if (OnMover(pm->player)) Math_Vec3MA(point, distance, pml->moverUp, point);
  else point[2] += distance;
}

// Picks whichever of the mover's three axes is closest to vertical and flips it if it points down,
// so a mover rolled onto its side still yields a usable up. On failure up holds world up, so
// callers may read it either way.
bool BG_GetMoverUpAxis(const PlayerState* ps, int32_t side, float* up) {
  Math_Vec3Set(up, 0.0f, 0.0f, 1.0f);
  if (!BG_IsMover(ps->moverEnt)) return false;
  auto slot = g_entitySideCallbacks[side].entityTransform;
  EntityTransform transform{};
  if (!slot || !slot(side == PMOVE_SIDE_CLIENT ? ps->entityNumber : -1, ps->moverEnt, &transform)) return false;
  Axis3 axis;
  Math_AnglesToAxis(transform.angles, axis);
  int32_t best = 0;
  for (int32_t i = 1; i < 3; ++i)
    if (std::fabs(axis[i][2]) > std::fabs(axis[best][2])) best = i;
  float sign = axis[best][2] < 0.0f ? -1.0f : 1.0f;
  Math_Vec3Scale(axis[best], sign, up);
  return true;
}

// On a mover the segment is laid again through origin: start goes its distance from origin along
// moverUp, end its distance the other way. Ends 0.25 above and below become 0.25 along the tilted
// axis. Distances carry no sign, so the vertical order of the inputs is not looked at.
void BG_TraceAlongMoverUp(PlayerMoveContext* pm, const PlayerMoveLocals* pml, TraceResult* result, const float* start,
                          const float* end, const float* origin, bool useMover) {
  float s[3], e[3];
  Math_Vec3Copy(start, s);
  Math_Vec3Copy(end, e);
  if (useMover && OnMover(pm->player)) {
    Math_Vec3MA(origin, Math_Vec3Distance(start, origin), pml->moverUp, s);
    Math_Vec3MA(origin, -Math_Vec3Distance(end, origin), pml->moverUp, e);
  }
  BG_MoveTrace(pm, result, s, e, &pm->box, pm->player->entityNumber, pm->contentMask);
}

// Tests the box against the mover alone, at one point. Only a trace that starts solid writes push,
// whose length along the normal is the trace's fraction.
bool BG_TraceMoverAtPoint(const PlayerState* ps, int32_t side, const float* point, const Bounds* bounds, int32_t mask,
                          float* push) {
  if (!BG_IsMover(ps->moverEnt)) return false;
  auto slot = g_entitySideCallbacks[side].entityTransform;
  EntityTransform transform{};
  transform.kind = 1;
  if (!slot || !slot(side == PMOVE_SIDE_CLIENT ? ps->entityNumber : -1, ps->moverEnt, &transform)) return false;
  TraceResult result;
  uint8_t options[3] = {1, static_cast<uint8_t>((ps->statusFlags & PS_STATUS_TRACE_OPTION) ? 1 : 0), 0};
  g_entitySideCallbacks[side].trace(&result, point, point, bounds, ps->moverEnt, mask, options);
  if (!result.startSolid) return false;
  Math_Vec3Scale(result.normal, result.fraction, push);
  return true;
}

bool BG_NudgeOutOfSolid(PlayerMoveContext* pm, TraceResult* result) {
  PlayerState* ps = pm->player;
  float push[3];
  if (!BG_TraceMoverAtPoint(ps, pm->side, ps->position, &pm->box, pm->contentMask, push)) return false;
  // A push nearly as deep as the box itself is refused: with a half size of 15 the limit on that
  // axis is 14.875.
  for (int32_t i = 0; i < 3; ++i)
    if (std::fabs(push[i]) > pm->box.halfSize[i] - 0.125f) return false;
  float dir[3];
  float length = Math_Vec3NormalizeTo(push, dir);
  float point[3];
  // The test point lies 0.001 beyond the push to get clear of the touching surface, while the
  // player is moved by the push alone.
  Math_Vec3MA(ps->position, length + 0.001f, dir, point);
  TraceResult trace;
  BG_MoveTrace(pm, &trace, point, point, &pm->box, ps->entityNumber, pm->contentMask);
  if (trace.allSolid) return false;
  Math_Vec3Add(ps->position, push, ps->position);
  *result = trace;
  return true;
}

bool BG_UnstickFromSolid(PlayerMoveContext* pm, PlayerMoveLocals* pml, TraceResult* result, float scale) {
  PlayerState* ps = pm->player;
  // The first free neighbour wins, so the table's order is the preference, and straight up comes
  // first. Offsets are not normalised: a corner lies about 1.73 times scale away.
  for (const float* offset : OffsetTable26) {
    float point[3];
    Math_Vec3MA(ps->position, scale, offset, point);
    TraceResult trace;
    BG_MoveTrace(pm, &trace, point, point, &pm->box, ps->entityNumber, pm->contentMask);
    if (trace.startSolid) continue;
    float below[3] = {point[0], point[1], point[2] - 1.25f};
    BG_MoveTrace(pm, &trace, point, below, &pm->box, ps->entityNumber, pm->contentMask);
    if (trace.startSolid) continue;
    *result = trace;
    pml->groundHit = trace;
    // Settles the player back onto whatever the drop trace met. With scale 1, the upward offset
    // and a fraction of 0.4, the net move is 1 - 0.5 = 0.5 up.
    point[2] -= 1.25f * trace.fraction;
    Math_Vec3Copy(point, ps->position);
    return true;
  }
  return false;
}

void BG_HandleGroundMiss(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  float below[3];
  TraceResult trace;
  // The old ground entity selects the case, so it may only be overwritten at the end. Already
  // airborne means a quiet probe of 1 unit; just leaving the ground means a long probe that
  // decides on the jump animation.
  if (ps->groundEntity == ENTITYNUM_NONE) {
    Math_Vec3Copy(ps->position, below);
    below[2] -= 1.0f;
    BG_MoveTrace(pm, &trace, ps->position, below, &pm->box, ps->entityNumber, pm->contentMask);
    pml->nearGround = trace.fraction != 1.0f;
  } else {
    Math_Vec3Copy(ps->position, below);
    below[2] -= 64.0f;
    BG_MoveTrace(pm, &trace, ps->position, below, &pm->box, ps->entityNumber, pm->contentMask);
    if (trace.fraction == 1.0f) {
      PlayJumpEvent(pm, pml);
      pml->nearGround = 0;
    } else {
      // 0.015625 of 64 is 1 unit, the same limit as the airborne case. A drop of 18 gives a
      // fraction of about 0.28: no jump animation, but not near the ground either.
      pml->nearGround = trace.fraction < 0.015625f;
    }
  }
  ps->groundEntity = ENTITYNUM_NONE;
  pml->onGround = 0;
  pml->hitGroundPlane = 0;
}

void BG_TraceGround(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  float start[3], end[3];
  Math_Vec3Copy(ps->position, start);
  Math_Vec3Copy(ps->position, end);
  if (ps->entityFlags & PS_EFLAG_TURRET_MODES) {
    end[2] -= 1.0f;
  } else {
    start[2] += 0.25f;
    end[2] -= 0.25f;
  }
  TraceResult trace;
  BG_MoveTrace(pm, &trace, start, end, &pm->box, ps->entityNumber, pm->contentMask);
  if (trace.startSolid || trace.allSolid || !trace.walkable)
    BG_TraceAlongMoverUp(pm, pml, &trace, start, end, ps->position, true);
  // Saved before the new trace replaces it. On a ladder these flags are the ones BG_TryGrabLadder
  // stored, and a ground miss puts them back so that a ladder jump still finds the ladder's
  // material.
  const int32_t earlierSurface = pml->groundHit.surfaceFlags;
  KeepGroundHit(pml, &trace);

  if (trace.allSolid) {
    if (!BG_NudgeOutOfSolid(pm, &trace) && !BG_UnstickFromSolid(pm, pml, &trace, 1.0f)) {
      NoGround(ps, pml);
      BG_ClearJumpState(ps);
      int32_t hit = CM_TraceHitEntityNum(&trace);
      if (BG_IsMover(hit)) pm->blockingEnt = hit;
      return;
    }
  }
  if (trace.startSolid) {
    float lower[3] = {ps->position[0], ps->position[1], ps->position[2] - 0.001f};
    BG_TraceAlongMoverUp(pm, pml, &trace, lower, end, ps->position, true);
    if (trace.startSolid) {
      NoGround(ps, pml);
      return;
    }
    KeepGroundHit(pml, &trace);
  }
  if (trace.fraction == 1.0f) {
    BG_HandleGroundMiss(pm, pml);
    if (ps->moveFlags & MOVEF_LADDER) pml->groundHit.surfaceFlags = earlierSurface;
    return;
  }
  bool upright = !OnMover(ps) || Math_Vec3Dot(trace.normal, pml->moverUp) > 0.7f;
  // Leaves the ground when moving up and away from the plane faster than 10. Running up a slope
  // has almost no speed along the normal, so it stays grounded.
  if (!(ps->moveFlags & MOVEF_LADDER) && ps->velocity[2] > 0.0f && Math_Vec3Dot(ps->velocity, trace.normal) > 10.0f &&
      upright) {
    PlayJumpEvent(pm, pml);
    NoGround(ps, pml);
    return;
  }
  const int32_t hit = CM_TraceHitEntityNum(&trace);
  bool vehicleHit = false;
  if (trace.contents & CONTENTS_VEHICLE_CLIP) {
    auto record = g_entitySideCallbacks[pm->side].entityRecord;
    const void* entity = record ? record(BG_SideLocalClient(pm), hit) : nullptr;
    if (entity) {
      int32_t kind = static_cast<const EntityState*>(entity)->kind;
      vehicleHit = kind == ET_TURRET || kind == ET_HELICOPTER || kind == ET_VEHICLE;
    }
  }
  bool walkable = trace.walkable != 0;
  // A floor too steep for the world may be level for its mover. A deck tilted 50 degrees has a
  // normal z of about 0.64, yet its dot with the deck's own up axis is 1, so it is walkable.
  if (trace.normal[2] < 0.7f && OnMover(ps)) {
    EntityTransform transform{};
    if (MoverTransform(pm, 0, &transform)) {
      Axis3 axis;
      Math_AnglesToAxis(transform.angles, axis);
      if (Math_Vec3Dot(axis[2], trace.normal) >= 0.7f) walkable = true;
    }
  }
  if (walkable && trace.contents != CONTENTS_PLAYER_BODY && !vehicleHit) {
    pml->hitGroundPlane = 1;
    pml->nearGround = 1;
    pml->onGround = 1;
    pml->groundHit.walkable = 1;
    // Runs while groundEntity still says airborne, because that old value is what marks a landing.
    if (ps->groundEntity == ENTITYNUM_NONE) BG_ResolveLanding(pm, pml);
    ps->groundEntity = hit;
    pm->groundMaterial = BG_SurfaceMaterial(trace.surfaceFlags);
    BG_RecordTouch(pm, hit);
    return;
  }
  // Touching a plane without standing on it: too steep, a player's body or a vehicle.
  ps->groundEntity = ENTITYNUM_NONE;
  pml->hitGroundPlane = 1;
  pml->nearGround = 1;
  pml->onGround = 0;
  BG_ClearJumpState(ps);
}
