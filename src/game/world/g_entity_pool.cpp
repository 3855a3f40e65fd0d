// The entity pool: records taken by G_Spawn with the reuse delay, and the release sequence
// that clears every reference the rest of the game holds to a record before it is freed.
#include <cstring>

#include "ai/bots/agent_services.h"
#include "ai/nav/ai_services.h"
#include "ai/nav/bad_place.h"
#include "anim/dobj.h"
#include "anim/xanim.h"
#include "core/error.h"
#include "game/builtins/gscr_mover.h"
#include "game/players/p_entity_services.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/shared/player_state.h"
#include "game/world/g_entity.h"

#include "game/world/g_entity_marks.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_omnvar_storage.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "script/scr_fields.h"
#include "script/scr_vm.h"
#include "game/world/missiles/g_missile_attractors.h"
#include "server/sv_world.h"
#include "vehicles/veh_services.h"

gentity g_entities[ENTITY_COUNT];
GameLevel level;

namespace {

constexpr int32_t kTrajectoryAnimated = 10;

// Gives the server the arrays' start, their counts and the record sizes it needs to step through
// them. It must run again whenever numEntities grows, as G_Spawn does.
void HandArraysToServer() {
  SV_RegisterGameArrays(&g_entities[0].world, level.numEntities, static_cast<int32_t>(sizeof(gentity)), level.clients,
                        static_cast<int32_t>(sizeof(GameClient)));
}

bool InGroup(const gentity* ent) { return G_EntityInMaskGroup(ent); }

}  // namespace

int32_t G_GetLevelTime() { return level.time; }

// Pointer difference within the pool, so ent must point into g_entities.
int32_t G_EntityNumber(const gentity* ent) { return static_cast<int32_t>(ent - g_entities); }

bool G_EntityIsPlayer(const gentity* ent) { return ent->gameClient != nullptr; }

void G_ResetEntityPool(int32_t levelIndexNames) {
  std::memset(static_cast<void*>(g_entities), 0, sizeof(g_entities));
  level.firstFreeEntity = level.lastFreeEntity = nullptr;
  level.playerCorpseNext = 0;
  level.gentities = g_entities;
  // The count starts beyond the fixed slots and the levelIndexNames reserved ones, so the first
  // record G_Spawn appends comes after them.
  level.numEntities = ENTITY_FIRST_GENERAL + levelIndexNames;
  EntHandle_Init();
  HandArraysToServer();
}

// Sets up a record that is already zeroed, by G_ResetEntityPool or G_ReleaseEntity; fields not
// named here are expected to be zero.
void G_InitEntityState(gentity* ent) {
  int32_t n = G_EntityNumber(ent);
  ent->nextReleased = nullptr;
  ent->isLive = 1;
  // Zero is a valid entity number, so an empty reference needs its own value.
  ent->entityState.typeWords[ES_REFERENCED_ENTITY_WORD] = NoEntityNumber;
  ent->lastEventTime = 0;
  ent->releaseAfterEvent = 0;
  ent->entityState.entityNum = n;
  ent->world.number = n;
  ent->birthtime = level.time;
}

gentity* G_Spawn() {
  gentity* ent = level.firstFreeEntity;
  // The list is in release order, so the head has waited longest: if it is too recent, so are the
  // rest. A new record is then appended instead, but once the pool is at its limit the head is
  // reused without waiting.
  if (ent && (level.time - ent->lastEventTime >= ENTITY_REUSE_DELAY_MS || level.numEntities >= ENTITY_SPAWN_LIMIT)) {
    level.firstFreeEntity = ent->nextReleased;
    // An emptied list must lose its tail too, or the next release would be chained to a record in
    // use.
    if (!level.firstFreeEntity) level.lastFreeEntity = nullptr;
  } else if (!ent && level.numEntities >= ENTITY_SPAWN_LIMIT) {
    Com_RaiseError(ERR_DROP, "G_Spawn: no free entities");
    return nullptr;
  } else {
    ent = &g_entities[level.numEntities++];
    HandArraysToServer();
  }
  G_InitEntityState(ent);
  return ent;
}

void G_ReleaseAfterEvent(gentity* ent) { ent->releaseAfterEvent = 1; }

// Removes what other entities, clients, agents, vehicles and missile attractors remember of this
// one. The flags record that such a reference was made, so the costly scans run only when needed;
// clients and agents are visited regardless.
void G_ClearEntityReferences(gentity* ent) {
  int32_t n = G_EntityNumber(ent);
  if (ent->gameFlags & GFL_STATE_REFERENCED) {
    for (int32_t i = 0; i < level.numEntities; ++i) {
      gentity* other = &g_entities[i];
      if (other->isLive && other->entityState.typeWords[ES_REFERENCED_ENTITY_WORD] == n)
        other->entityState.typeWords[ES_REFERENCED_ENTITY_WORD] = NoEntityNumber;
    }
  }
  bool referenced = (ent->gameFlags & GFL_CLIENT_REFERENCED) != 0;
  for (int32_t c = 0; c < ENTITY_CLIENT_COUNT; ++c)
    if (g_entities[c].isLive && g_entities[c].gameClient) G_ClientDropEntityReferences(c, n, referenced);
  for (int32_t a = ENTITY_FIRST_AGENT; a < ENTITY_FIRST_AGENT + ENTITY_AGENT_COUNT; ++a) {
    gentity* agent = &g_entities[a];
    if (agent->isLive && agent->entityState.kind == ET_AGENT) Agent_ClearRememberedEntity(agent, n);
  }
  if (ent->gameFlags & GFL_VEHICLE_TARGET) VEH_ClearEntityTargets(ent);
  if (ent->gameFlags & GFL_MISSILE_ATTRACTOR) G_ClearMissileAttractorsOfEntity(ent);
}

// Takes the record apart while its fields can still be read, and zeroes it last. Any new cleanup
// that needs the kind, the flags or a pointer must come before the memset.
int32_t G_ReleaseEntity(gentity* ent) {
  int32_t n = G_EntityNumber(ent);
  // Sent first, while the entity's script data still exists; G_FreeEntityScriptData removes it
  // further down.
  if (Scr_IsRunning()) G_EntityNotify(ent, g_scriptConstants[SCR_CONST_ENTITYDELETED], 0);
  if (PathNode_EntityDisconnectsPaths(ent)) PathNode_ReconnectEntityLinks(ent);
  if (ent->gameFlags & GFL_AI_TRACKED) BadPlace_DeleteForEntity(ent);

  // A script model's animated motion owns a single-animation tree that freeing the model
  // would only forget: stop it as its end would.
  if (ent->entityState.positionTrajectory.type == kTrajectoryAnimated) Mover_StopScriptModelAnim(ent);

  G_EntityUnlinkIfLinked(ent);
  // Each pass reads the head again, because unlinking a child changes the list.
  while (gentity* child = ent->firstLinkedChild) {
    if (Scr_IsRunning())
      G_EntityNotify(child, g_scriptConstants[SCR_CONST_INVALID_PARENT], 0);
    G_EntityUnlinkIfLinked(child);
    // A child that stayed first would loop for ever: drop it from the list.
    if (ent->firstLinkedChild == child) ent->firstLinkedChild = nullptr;
  }

  SV_UnlinkWorldEntity(&ent->world);
  DObj* obj = DObj_GetForEntityNum(n);
  if (obj) {
    // The tree is reached through the instance, so it is cleared before the instance is freed.
    if (obj->tree) DObj_ClearAnimTree(obj);
    DObj_FreeForEntityNum(n);
  }

  if (ent->sentientRec) Sentient_Free(ent->sentientRec);
  else G_ClearEntityReferences(ent);
  AIEvent_RemoveEntity(n);
  // Again without the mark: a player's or agent's spawn resets its game flags while a volume
  // bad place may still name it.
  BadPlace_DeleteForEntity(ent);
  if (ent->turretInfo) G_FreeTurret(ent);
  if (ent->vehicleInstance) {
    VEH_FreeVehicle(ent);
  } else if ((ent->entityState.kind == ET_ITEM || ent->entityState.kind == ET_SCRIPTMOVER) && ent->physObject) {
    G_DestroyEntityPhysicsObject(ent);
    ent->physObject = nullptr;
  }
  if (ent->entityState.kind == ET_PLAYER_CORPSE) G_ClearPlayerCorpseSlot(ent);
  if (ent->entityState.kind == ET_AGENT_CORPSE) G_ClearAgentCorpseSlot(ent);
  // The set index is stored in the entity, so the shared set must be left before the memset wipes
  // it; otherwise its reference count would stay too high.
  if (InGroup(ent)) G_LeaveMaskGroup(ent);

  // First the handles that name this entity, then the ones it holds itself. The latter go through
  // EntHandle_Set because the memset would only blank them.
  EntHandle_ClearAllForEntity(ent);
  EntHandle_Set(&ent->ownerHandle, nullptr);
  EntHandle_Set(&ent->sourceEntity, nullptr);
  EntHandle_Set(&ent->kindData.target, nullptr);
  EntHandle_Set(&ent->kindData.occupant, nullptr);
  EntHandle_Set(&ent->carrierEntity, nullptr);

  G_FreeEntityScriptData(ent);

  // The release count is the one value carried over the memset. It grows by one per release, so 4
  // becomes 5, and a slot number with its count tells one use of the slot from the next.
  int32_t kept = ent->releaseCount;
  std::memset(static_cast<void*>(ent), 0, sizeof(gentity));
  // Starts the reuse delay that G_Spawn checks.
  ent->lastEventTime = level.time;
  // Slots below ENTITY_FIRST_GENERAL have fixed uses and stay off the free list. Others join at
  // the tail, which keeps the list oldest first.
  if (n >= ENTITY_FIRST_GENERAL) {
    if (level.lastFreeEntity) level.lastFreeEntity->nextReleased = ent;
    else level.firstFreeEntity = ent;
    level.lastFreeEntity = ent;
  }
  ent->releaseCount = kept + 1;
  return ent->releaseCount;
}

// The clone slots form a ring: each call takes the next one, and after a full round the oldest
// clone is released to make room.
gentity* G_SpawnCloneEntity() {
  gentity* ent = &g_entities[ENTITY_FIRST_CLONE + level.playerCorpseNext];
  level.playerCorpseNext = (level.playerCorpseNext + 1) % ENTITY_CLONE_COUNT;
  // Read before the release, which zeroes the record.
  uint32_t previous = ent->entityState.stateFlags;
  if (ent->isLive) G_ReleaseEntity(ent);
  // Only the toggle bit survives, flipped, so clients see a new entity in the old slot.
  ent->entityState.stateFlags = (previous & 2u) ^ 2u;
  G_InitEntityState(ent);
  return ent;
}

bool G_EntityInMaskGroup(const gentity* ent) {
  // The group is the entity's mark set.
  return G_GetEntityMarkSet(ent) >= 0;
}
