#pragma once
// The game entities: one record per entity number in a fixed array of 2,048, the pool that
// hands them out and takes them back, and the level fields the pool keeps.
#include <cstddef>
#include <cstdint>

#include "ai/nav/ai_ent_handle.h"
#include "game/shared/entity_state.h"
#include "script/scr_string.h"
#include "game/world/g_level.h"
#include "server/sv_world.h"

struct GameClient;
struct Agent;
struct Sentient;
struct TurretInfo;
struct VehicleInstance;
struct TagLink;
struct PlayerState;

constexpr int32_t ENTITY_COUNT = 2048;
constexpr int32_t ENTITY_FIRST_CLIENT = 0;
constexpr int32_t ENTITY_CLIENT_COUNT = 18;
constexpr int32_t ENTITY_FIRST_AGENT = 18;
constexpr int32_t ENTITY_AGENT_COUNT = 24;
constexpr int32_t ENTITY_FIRST_CLONE = 42;
constexpr int32_t ENTITY_CLONE_COUNT = 8;
constexpr int32_t ENTITY_FIRST_AGENT_CORPSE = 50;
constexpr int32_t ENTITY_AGENT_CORPSE_COUNT = 8;
// Records below this are never put on the free list when released.
constexpr int32_t ENTITY_FIRST_GENERAL = 58;
constexpr int32_t WorldEntityNumber = 2046;
constexpr int32_t NoEntityNumber = 2047;
// The pool hands out records up to this count; a full pool reuses at once.
constexpr int32_t ENTITY_SPAWN_LIMIT = 2046;
constexpr int32_t ENTITY_REUSE_DELAY_MS = 500;
constexpr int32_t ENTITY_ATTACH_COUNT = 19;

// Game flags that release acts on.
constexpr uint32_t GFL_NO_ANIM_ADVANCE = 0x40;
constexpr uint32_t GFL_VEHICLE_TARGET = 0x400;
constexpr uint32_t GFL_STATE_REFERENCED = 0x800;
constexpr uint32_t GFL_CLIENT_REFERENCED = 0x1000;
constexpr uint32_t GFL_MISSILE_ATTRACTOR = 0x2000;
constexpr uint32_t GFL_AI_TRACKED = 0x80000000u;
// Entity flag (and player-state flag word bit) of an entity in a client-mask group.
constexpr uint32_t EF_IN_MASK_GROUP = 0x10000000u;
// linkFlags bit 1: never sent to clients.
constexpr uint8_t LINKF_NEVER_SENT = 0x01;

// The second referenced-entity word of the entity state (2047 none): the word that release
// clears in every entity that names the released one.
constexpr int32_t ES_REFERENCED_ENTITY_WORD = 1;
// Word 35, the model word a client draws: the model index of general entities, turrets, planes,
// script movers and vehicles, or the brush model number of "*N" and "?N".
constexpr int32_t ES_MODEL_WORD = 14;

// The per-kind area. Each kind lays out its own words in `words`.
struct EntityKindData {
  float slideVelocity[3];  // script field "slidevelocity"
  EntHandle target;        // a missile's target
  EntHandle occupant;      // a vehicle's occupant
  int32_t words[33];
};

// One game entity. `world` is the record the server's world links, traces and snapshots
// read: its linked, shape and serverFlags bytes are the entity's worldLinked, shapeKind and
// linkFlags, its box, contents and linkedBox the collision box, contents and absBox, and
// its origin and angles the script fields "origin" and "angles".
struct gentity {
  EntityState entityState;
  uint32_t hiddenFromClients[2];
  WorldEntity world;
  uint8_t isLive;
  EntHandle ownerHandle;
  int32_t serverEventTime;
  GameClient* gameClient;
  TurretInfo* turretInfo;
  Agent* agentRec;
  Sentient* sentientRec;
  VehicleInstance* vehicleInstance;
  void* physObject;
  uint16_t model;
  uint8_t animates;
  uint8_t damageable;
  uint8_t useState;
  uint8_t handlerRow;
  uint8_t useTeam;
  uint8_t releaseAfterEvent;
  uint8_t runsAsItem;  // falls and settles like an item whatever its type
  ScrStringId code_classname;
  ScrStringId classname;
  ScrStringId script_linkname;
  ScrStringId target;
  ScrStringId targetname;
  uint32_t attachIgnoreCollision;
  int32_t spawnflags;
  uint32_t gameFlags;
  int32_t lastEventTime;
  uint32_t moveClipMask;
  int32_t processedFrame;
  EntHandle sourceEntity;
  EntHandle carrierEntity;
  int32_t nextThinkTime;
  int32_t health;
  int32_t maxHealth;
  int32_t dmg;
  EntityKindData kindData;
  TagLink* tagLink;
  gentity* firstLinkedChild;
  uint16_t attachModels[ENTITY_ATTACH_COUNT];
  ScrStringId attachTags[ENTITY_ATTACH_COUNT];
  int32_t releaseCount;
  gentity* nextReleased;
  int32_t birthtime;
};
static_assert(offsetof(gentity, entityState) == 0);


extern gentity g_entities[ENTITY_COUNT];

// Game start's pool reset: every record cleared, the free list empty and numEntities set to
// 58 plus the collision map's level-index name count.
void G_ResetEntityPool(int32_t levelIndexNames);

gentity* G_Spawn();
void G_InitEntityState(gentity* ent);
int32_t G_ReleaseEntity(gentity* ent);
void G_ReleaseAfterEvent(gentity* ent);
gentity* G_SpawnCloneEntity();
void G_ClearEntityReferences(gentity* ent);
int32_t G_EntityNumber(const gentity* ent);
bool G_EntityIsPlayer(const gentity* ent);

void G_AddEntityEvent(gentity* ent, int32_t event, int32_t parameter);
void G_AddEntitySoundEvent(gentity* ent, uint16_t soundAlias);
gentity* G_SpawnEventEntity(const float* origin, int32_t event);

void G_SetEntityOrigin(gentity* ent, const float* origin);
void G_SetEntityAngles(gentity* ent, const float* angles);
void G_EntityLocalToWorld(const gentity* ent, const float* local, float* out);
void G_EntityBoxCenterWorld(const gentity* ent, float* out);
void G_EntityBoxPointToWorld(const gentity* ent, float fx, float fy, float fz, float* out);

// The client's or else the agent's record (each begins with its PlayerState), else null.
PlayerState* G_EntityClientOrAgent(const gentity* ent);
bool G_EntityHasClientOrAgent(const gentity* ent);
int32_t G_GetEntityTeam(const gentity* ent);
int32_t G_GetEntityAngles(int32_t entityNumber, float* out);
// field: the offset of a ScrStringId field of gentity.
gentity* G_FindEntityByField(const gentity* from, size_t field, ScrStringId value);
bool G_EntityInMaskGroup(const gentity* ent);

// The entity callbacks of the shared rules' server row.
int32_t G_GetEntityOrigin(int32_t context, int32_t entityNumber, float* out);
int32_t G_GetEntityVelocity(int32_t context, int32_t entityNumber, float* out);
int32_t G_GetEntityTagOrigin(int32_t context, int32_t entityNumber, ScrStringId tag, float* out);
gentity* G_GetEntityByNumber(int32_t context, int32_t entityNumber);
void G_BumpAICallback(const float* moveVelocity, const float* point, const PlayerState* ps, float fraction, bool flag);
// Installs the server row of the shared rules' entity side callbacks.
void G_InstallEntitySideCallbacks();
