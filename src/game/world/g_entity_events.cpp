// Entity events, temporary event entities, the origin and angle setters and the small
// accessors other code uses on entities.
#include <cmath>

#include "core/math.h"
#include "game/players/p_entity_services.h"
#include "game/shared/bg_events.h"
#include "game/shared/player_state.h"
#include "game/world/g_entity.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"
#include "ai/nav/ai_services.h"

namespace {

// Type 0 with zero delta, start time and duration makes the base the whole trajectory, so nothing
// of an earlier movement is left over.
void SetStationary(Trajectory* tr, const float* at) {
  tr->type = 0;
  tr->startTime = 0;
  tr->duration = 0;
  for (int32_t i = 0; i < 3; ++i) {
    tr->base[i] = at[i];
    tr->delta[i] = 0.0f;
  }
}

}  // namespace

// Only a client's event goes into its player state, which is the first part of the client record.
// An agent has no gameClient, so its events go into the entity state like those of other entities.
void G_AddEntityEvent(gentity* ent, int32_t event, int32_t parameter) {
  if (ent->gameClient) BG_QueuePlayerEvent(event, parameter, reinterpret_cast<PlayerState*>(ent->gameClient));
  else BG_QueueEntityEvent(event, parameter, &ent->entityState);
  ent->lastEventTime = level.time;
  ent->serverEventTime = level.time;
}

void G_AddEntitySoundEvent(gentity* ent, uint16_t soundAlias) {
  if (soundAlias) G_AddEntityEvent(ent, EV_SOUND_ALIAS, soundAlias);
}

// The event is carried by the entity's kind, ET_EVENTS plus the event number, and not by the event
// queue that G_AddEntityEvent uses.
gentity* G_SpawnEventEntity(const float* origin, int32_t event) {
  float at[3] = {origin[0], origin[1], origin[2]};
  SV_ClampToWorldBounds(at);
  gentity* ent = G_Spawn();
  ent->entityState.kind = ET_EVENTS + event;
  ent->world.type = ent->entityState.kind;
  ent->lastEventTime = ent->serverEventTime = level.time;
  ent->releaseAfterEvent = 1;
  // Drops the fraction toward zero, so 10.7 becomes 10 and -10.7 becomes -10. It runs before both
  // copies below, so the trajectory and the world record hold the same point.
  for (float& v : at) v = std::trunc(v);
  SetStationary(&ent->entityState.positionTrajectory, at);
  Math_Vec3Copy(at, ent->world.origin);
  SV_LinkWorldEntity(&ent->world);
  return ent;
}

// Writes the origin in both places that hold it, the entity state and the world record. It does
// not link the entity; callers do that afterwards, as the effect builtins do.
void G_SetEntityOrigin(gentity* ent, const float* origin) {
  SetStationary(&ent->entityState.positionTrajectory, origin);
  Math_Vec3Copy(origin, ent->world.origin);
}

void G_SetEntityAngles(gentity* ent, const float* angles) {
  SetStationary(&ent->entityState.angleTrajectory, angles);
  Math_Vec3Copy(angles, ent->world.angles);
}

// Adds the entity's axes, weighted by the local coordinates, to its origin: local (10, 0, 0) gives
// origin + 10 * axis[0]. `out` must not be the same array as `local`, because every component
// reads all three local values.
void G_EntityLocalToWorld(const gentity* ent, const float* local, float* out) {
  Axis3 axis;
  Math_AnglesToAxisFast(ent->world.angles, axis);
  for (int32_t i = 0; i < 3; ++i)
    out[i] = ent->world.origin[i] + local[0] * axis[0][i] + local[1] * axis[1][i] + local[2] * axis[2][i];
}

void G_EntityBoxCenterWorld(const gentity* ent, float* out) { G_EntityLocalToWorld(ent, ent->world.box.midPoint, out); }

// The factors run from -1 to 1 across the box, with 0 at its middle. With a midpoint z of 36 and a
// half size of 36, fz = 1 gives local z 72 and fz = -1 gives 0.
void G_EntityBoxPointToWorld(const gentity* ent, float fx, float fy, float fz, float* out) {
  const Bounds& b = ent->world.box;
  float local[3] = {b.midPoint[0] + fx * b.halfSize[0], b.midPoint[1] + fy * b.halfSize[1],
                    b.midPoint[2] + fz * b.halfSize[2]};
  G_EntityLocalToWorld(ent, local, out);
}

PlayerState* G_EntityClientOrAgent(const gentity* ent) {
  if (ent->gameClient) return reinterpret_cast<PlayerState*>(ent->gameClient);
  if (ent->agentRec) return reinterpret_cast<PlayerState*>(ent->agentRec);
  return nullptr;
}

bool G_EntityHasClientOrAgent(const gentity* ent) { return ent->gameClient || ent->agentRec; }

// An agent's team is read from its sentient record, so an agent without one counts as team 0, like
// a plain entity.
int32_t G_GetEntityTeam(const gentity* ent) {
  if (ent->gameClient) return G_GetClientTeam(ent->gameClient);
  if (ent->agentRec && ent->sentientRec) return Sentient_GetTeam(ent->sentientRec);
  return 0;
}

// The number indexes the array directly and must be within 0 to 2047. The result is 1 even for a
// record that is not live.
int32_t G_GetEntityAngles(int32_t entityNumber, float* out) {
  Math_Vec3Copy(g_entities[entityNumber].world.angles, out);
  return 1;
}

// Starts just after `from`, so passing each result back in walks through all matches until null; a
// null `from` starts at entity 0.
gentity* G_FindEntityByField(const gentity* from, size_t field, ScrStringId value) {
  int32_t start = from ? G_EntityNumber(from) + 1 : 0;
  for (int32_t i = start; i < level.numEntities; ++i) {
    gentity* ent = &g_entities[i];
    if (!ent->isLive) continue;
    ScrStringId held = *reinterpret_cast<const ScrStringId*>(reinterpret_cast<const uint8_t*>(ent) + field);
    // An unset field holds 0 and is skipped, so searching for the value 0 finds nothing.
    if (held && held == value) return ent;
  }
  return nullptr;
}
