// The server row of the shared rules' entity callbacks: traces, entity positions, tags, the
// player events, the used entity's weapon, the entity record and the AI bump.
#include <cmath>

#include "ai/bots/agent_services.h"
#include "core/math.h"
#include "game/players/p_client_life.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/player_state.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_trace.h"
#include "game/world/missiles/g_mover_riders.h"
#include "server/sv_client.h"

namespace {

bool ValidNumber(int32_t n) { return n >= 0 && n < ENTITY_COUNT; }

// Option byte 0 = 1 traces the pass entity's own collision model alone (a mover the player
// stands in, to find the way out); otherwise the world and the entities without the pass
// entity.
void Trace(TraceResult* result, const float* start, const float* end, const Bounds* bounds, int32_t passEntity,
           int32_t contentMask, const uint8_t* options) {
  if (options && options[0] && ValidNumber(passEntity)) {
    const gentity* ent = &g_entities[passEntity];
    if (ent->world.shape == WORLD_SHAPE_INLINE) {
      CM_TraceInlineModelAt(result, start, end, bounds, static_cast<ClipHandle>(ent->world.modelIndex), contentMask,
                            ent->world.origin, ent->world.angles, nullptr);
      return;
    }
  }
  G_TraceWorld(result, start, end, bounds, passEntity, contentMask);
}

bool Origin(int32_t context, int32_t entity, float* out) {
  return ValidNumber(entity) && G_GetEntityOrigin(context, entity, out);
}

bool Velocity(int32_t context, int32_t entity, float* out) {
  return ValidNumber(entity) && G_GetEntityVelocity(context, entity, out);
}

bool TagPosition(int32_t context, int32_t entity, uint32_t tag, float* out) {
  return ValidNumber(entity) && G_GetEntityTagOrigin(context, entity, tag, out);
}

const void* Record(int32_t context, int32_t entity) {
  return ValidNumber(entity) ? G_GetEntityByNumber(context, entity) : nullptr;
}

// Only slots the server has set up are asked.
bool IsBotClient(int32_t clientNum) {
  if (clientNum < 0 || clientNum >= SV_GetClientCount()) return false;
  const ServerClient* client = SV_GetClient(clientNum);
  return client && client->botKind == CLIENT_BOT;
}

void MoveFeedback(const float* plannedVelocity, const float* startOrigin, const PlayerState* ps, float seconds,
                  bool touchedPlayer) {
  G_BumpAICallback(plannedVelocity, startOrigin, ps, seconds, touchedPlayer);
}

}  // namespace

int32_t G_GetEntityOrigin(int32_t, int32_t entityNumber, float* out) {
  Math_Vec3Copy(g_entities[entityNumber].world.origin, out);
  return 1;
}

int32_t G_GetEntityVelocity(int32_t, int32_t entityNumber, float* out) {
  Math_Vec3Copy(g_entities[entityNumber].entityState.positionTrajectory.delta, out);
  return 1;
}

int32_t G_GetEntityTagOrigin(int32_t, int32_t entityNumber, ScrStringId tag, float* out) {
  return G_EntityTagOrigin(&g_entities[entityNumber], tag, out) ? 1 : 0;
}

gentity* G_GetEntityByNumber(int32_t, int32_t entityNumber) { return &g_entities[entityNumber]; }

void G_BumpAICallback(const float* moveVelocity, const float* point, const PlayerState* ps, float fraction,
                      bool flag) {
  int32_t n = ps->entityNumber;
  bool agent = Agent_IsAgentEntityNum(n) && Agent_IsBotBrainAgentNum(n);
  if (!agent && !(n >= 0 && n < ENTITY_CLIENT_COUNT && IsBotClient(n))) return;
  float horizontal = std::sqrt(moveVelocity[0] * moveVelocity[0] + moveVelocity[1] * moveVelocity[1]);
  if (horizontal == 0.0f) return;
  float u[2] = {moveVelocity[0] / horizontal, moveVelocity[1] / horizontal};
  float d[2] = {moveVelocity[0] * fraction, moveVelocity[1] * fraction};
  float ahead = 0.25f * (d[0] * u[0] + d[1] * u[1]);
  float toMover = (ps->position[0] - point[0]) * u[0] + (ps->position[1] - point[1]) * u[1];
  if (ahead <= toMover) return;
  if (agent) Agent_MarkBumped(&g_entities[n], true, flag);
  else Bot_MarkBumped(n, true, flag);
}

void G_InstallEntitySideCallbacks() {
  EntitySideCallbacks& row = g_entitySideCallbacks[PMOVE_SIDE_SERVER];
  row.trace = Trace;
  row.entityTransform = G_ServerEntityTransform;
  row.entityOrigin = Origin;
  row.entityVelocity = Velocity;
  row.tagPosition = TagPosition;
  row.playerEvent = G_OnFireWeaponEvent;
  row.usedEntityWeapon = G_GetUsedEntityWeapon;
  row.entityRecord = Record;
  row.moveFeedback = MoveFeedback;
  // Ridden vehicles trace the same world; their definitions and tags are the vehicles' own.
  g_vehicleSideCallbacks[PMOVE_SIDE_SERVER].trace = Trace;
}
