// Platform carrying of missiles and items. The motion is the platform's trajectory rate over
// one fixed step (or the rider motion recorded for a player), not a measured displacement.
#include "game/world/missiles/g_platform_carry.h"

#include <cmath>

#include "collision/cm_trace.h"
#include "core/math.h"
#include "game/shared/bg_events.h"
#include "game/shared/movement/bg_rider.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_entity.h"
#include "game/world/g_tag_link.h"
#include "game/world/g_trace.h"
#include "game/world/missiles/g_mover.h"
#include "game/world/missiles/g_mover_riders.h"
#include "server/sv_world.h"
#include "vehicles/veh_instance.h"

namespace {

// Carries an entity along with the script mover, vehicle or player held in its carrier handle.
// G_FollowMovingPlatform gets this frame's shift and turn from G_GetPlatformFrameMotion, applies
// them to the origin, then traces along the path and a little below the end of it to decide
// whether the platform is kept, swapped or dropped. G_FindPlatformBelow takes over when the
// carrying player stands on no mover. The rider records must already hold this frame's motion when
// a player is the carrier.
constexpr float kStep = 0.05f;
constexpr int32_t kCarryMask = 0x2001;

// The upper bound keeps out 2046 and 2047, the second being the value for no mover in the rider
// table.
bool IsMoverNumber(int32_t n) { return n >= ENTITY_FIRST_GENERAL && n <= 2045; }
bool IsPlatformKind(const gentity* ent) {
  return ent->entityState.kind == ET_SCRIPTMOVER || ent->entityState.kind == ET_VEHICLE;
}

// Tested per axis. With the 0.05 s step, 0.001 matches a rate of 0.02 units per second, so slower
// platforms count as resting.
bool NearZero(const float* v) {
  return std::fabs(v[0]) <= 0.001f && std::fabs(v[1]) <= 0.001f && std::fabs(v[2]) <= 0.001f;
}

void ClearPlatform(gentity* ent) { EntHandle_Set(&ent->carrierEntity, nullptr); }

}  // namespace

bool G_TraceHitMovingPlatform(const TraceResult* trace) {
  // The negated comparison also rejects a NaN fraction. The hit type comes first because hitId is
  // an entity number only for entity hits.
  if (!(trace->fraction < 1.0f) || trace->hitType != TRACE_HITTYPE_ENTITY) return false;
  const int32_t n = trace->hitId;
  return IsMoverNumber(n) && IsPlatformKind(&g_entities[n]);
}

// A result of 1 means the platform can carry, not that it moves: a vehicle entity without an
// instance gives 1 with zero motion.
int32_t G_GetPlatformFrameMotion(gentity* p, float* move, float* rotation) {
  Math_Vec3Set(move, 0.0f, 0.0f, 0.0f);
  Math_Vec3Set(rotation, 0.0f, 0.0f, 0.0f);
  switch (p->entityState.kind) {
    case ET_PLAYER: {
      const PlayerState* ps = G_EntityClientOrAgent(p);
      const int32_t n = G_EntityNumber(p);
      // The entity number indexes the rider table directly, so numbers from 42 up must be turned
      // away before the read.
      if (!ps || !IsMoverNumber(ps->moverEnt) || n >= RIDER_RECORD_COUNT) return 0;
      Math_Vec3Copy(g_riderRecords[n].move, move);
      Math_Vec3Copy(g_riderRecords[n].rotation, rotation);
      return 1;
    }
    case ET_SCRIPTMOVER: {
      // A linked mover is read at the top of its tag chain. A delta of 100 units per second there
      // becomes 5 units for the step.
      const gentity* top = G_TopmostTagParent(p);
      Math_Vec3Scale(top->entityState.positionTrajectory.delta, kStep, move);
      Math_Vec3Scale(top->entityState.angleTrajectory.delta, kStep, rotation);
      return 1;
    }
    case ET_VEHICLE:
      // The vehicle record holds the rates; the entity state's trajectories hold only where
      // the vehicle stands.
      if (const VehicleInstance* veh = p->vehicleInstance) {
        Math_Vec3Scale(veh->velocity, kStep, move);
        Math_Vec3Scale(veh->angularVelocity, kStep, rotation);
      }
      return 1;
    default:
      return 0;
  }
}

int32_t G_FollowMovingPlatform(gentity* e) {
  gentity* p = EntHandle_Get(&e->carrierEntity);
  if (!p) return 0;
  // A tag link and a carrier exclude each other, otherwise both could move the entity in one
  // frame.
  if (e->tagLink) {
    ClearPlatform(e);
    return 0;
  }
  const bool rocket = e->entityState.kind == ET_MISSILE &&
                      BG_GetWeaponClass(e->entityState.weapon, e->entityState.weaponAlternate != 0) ==
                          WEAPCLASS_ROCKETLAUNCHER;
  float move[3], rotation[3];
  if (!G_GetPlatformFrameMotion(p, move, rotation)) {
    // The player stands on no mover, so a platform is sought below the entity itself. A rocket
    // only has its handle changed, anything else is linked; neither is moved by platform motion in
    // this call.
    if (p->entityState.kind == ET_PLAYER) G_FindPlatformBelow(e, rocket ? 0 : 1);
    return 0;
  }
  if (p->entityState.kind == ET_PLAYER) {
    const PlayerState* ps = G_EntityClientOrAgent(p);
    // From here on the player's mover is the platform, as the turn needs its placement. The player
    // state and mover number were checked by the call that returned 1.
    p = &g_entities[ps->moverEnt];
  }
  // The handle stays set here, so a result of 0 does not by itself mean the platform was lost.
  if (NearZero(move) && NearZero(rotation)) return 0;
  float old[3], moved[3];
  Math_Vec3Copy(e->world.origin, old);
  // A rocket takes only the shift, never the platform's turn.
  if (rocket) {
    Math_Vec3Add(old, move, moved);
  } else {
    float platformAngles[3], platformOrigin[3];
    // The platform has already moved: its current placement is the end of this frame's motion.
    Math_Vec3Copy(p->world.angles, platformAngles);
    Math_Vec3Copy(p->world.origin, platformOrigin);
    BG_TransformByMoverDelta(moved, old, platformAngles, rotation, platformOrigin, move);
  }
  const Bounds point{};
  const int32_t self = G_EntityNumber(e);
  TraceResult tr;
  G_TraceWorld(&tr, old, moved, &point, self, kCarryMask);
  // Only the world ends the ride here. The entity stops at the contact point: a fraction of 0.5 on
  // a 10-unit shift leaves it 5 units along, and its trajectory restarts from there.
  if (tr.fraction < 1.0f && CM_TraceHitEntityNum(&tr) == WorldEntityNumber) {
    for (int32_t i = 0; i < 3; ++i) e->world.origin[i] = old[i] + (moved[i] - old[i]) * tr.fraction;
    Math_Vec3Copy(e->world.origin, e->entityState.positionTrajectory.base);
    ClearPlatform(e);
    return 0;
  }
  const float down[3] = {moved[0], moved[1], moved[2] - 10.0f};
  G_TraceWorld(&tr, moved, down, &point, self, kCarryMask);
  if (tr.fraction < 1.0f) {
    const int32_t hit = CM_TraceHitEntityNum(&tr);
    if (hit == WorldEntityNumber) {
      for (int32_t i = 0; i < 3; ++i) e->world.origin[i] = moved[i] + (down[i] - moved[i]) * tr.fraction;
      Math_Vec3Copy(e->world.origin, e->entityState.positionTrajectory.base);
      ClearPlatform(e);
      return 0;
    }
    // Another live mover underfoot takes over from the next call; this frame still uses the old
    // platform's motion. When a player is the carrier, hitting that player's own mover leaves the
    // handle on the player.
    if (IsMoverNumber(hit) && g_entities[hit].isLive && &g_entities[hit] != p)
      EntHandle_Set(&e->carrierEntity, &g_entities[hit]);
  }
  float shift[3];
  Math_Vec3Sub(moved, old, shift);
  Math_Vec3Copy(moved, e->world.origin);
  // The base is shifted by the same amount instead of being set to the origin, so an entity under
  // way keeps the progress of its own trajectory.
  Math_Vec3Add(e->entityState.positionTrajectory.base, shift, e->entityState.positionTrajectory.base);
  return 1;
}

int32_t G_FindPlatformBelow(gentity* e, int32_t attach) {
  if (e->tagLink) return 0;
  const float* o = e->world.origin;
  // Starting one unit higher lets an entity resting exactly on a surface still hit it.
  const float start[3] = {o[0], o[1], o[2] + 1.0f};
  const float end[3] = {o[0], o[1], o[2] - 200.0f};
  TraceResult tr;
  G_TraceWorldPoint(&tr, start, end, G_EntityNumber(e), kCarryMask, nullptr);
  // Nothing within reach leaves the present handle alone, whereas a hit on something that is no
  // platform clears it below.
  if (tr.fraction == 1.0f) return 0;
  if (!G_TraceHitMovingPlatform(&tr)) {
    ClearPlatform(e);
    return 0;
  }
  gentity* q = &g_entities[tr.hitId];
  if (attach) {
    float hit[3];
    for (int32_t i = 0; i < 3; ++i) hit[i] = start[i] + (end[i] - start[i]) * tr.fraction;
    Math_Vec3Copy(hit, e->world.origin);
    Math_Vec3Copy(hit, e->entityState.positionTrajectory.base);
    // The snapped origin is stored and relinked before the tag link is made, so the link starts
    // from the contact point.
    SV_LinkWorldEntity(&e->world);
    G_EntityLinkToKeepTransform(e, q, 0);
    ClearPlatform(e);
  } else if (q->entityState.positionTrajectory.type <= 1 && q->entityState.angleTrajectory.type <= 1) {
    // A platform on a trajectory is followed through its rates already held; a resting one is
    // taken as the new platform.
    EntHandle_Set(&e->carrierEntity, q);
  }
  // Also reached when the platform was on a trajectory and the handle was left as it was.
  return 1;
}
