#pragma once
// Scriptables: placed map objects made of parts, each part a small state machine whose states
// carry events. The collision map brings the instance array; map instances get a script-mover
// entity at game start, and the slots at the front serve agents and agent corpses.
#include <cstddef>
#include <cstdint>

#include "ai/nav/ai_ent_handle.h"
#include "database/assets/game_data.h"
#include "script/scr_string.h"

struct gentity;
struct Bounds;
struct MemFile;

constexpr uint16_t SCRIPTABLE_NO_ENTITY = 2047;
constexpr uint16_t SCRIPTABLE_NO_CLIENT_LINK = 65000;
constexpr uint32_t SCRIPTABLE_NO_INSTANCE = 65000;
constexpr int32_t SCRIPTABLE_AGENT_SLOTS = 24;
constexpr int32_t SCRIPTABLE_CORPSE_SLOTS_END = 32;
// The entity-state word a bound script mover carries its instance index + 1 in.
constexpr int32_t ES_WORD_SCRIPTABLE_INDEX = 38;
// The entity-state word of a turret, vehicle or agent that names its owning player.
constexpr int32_t ES_WORD_OWNER_NUMBER = 36;

// Damage kinds and sources of a state's damage mask.
constexpr uint8_t SCRIPTABLE_DAMAGE_KIND_MASK = 0x07;
constexpr uint8_t SCRIPTABLE_DAMAGE_SOURCE_MASK = 0x38;
constexpr uint8_t SCRIPTABLE_DAMAGE_BULLET = 1;
constexpr uint8_t SCRIPTABLE_DAMAGE_SPLASH = 2;
constexpr uint8_t SCRIPTABLE_DAMAGE_MELEE = 4;
constexpr uint8_t SCRIPTABLE_PART_REPLICATED = 0x02;

struct ScriptablePartState {
  int16_t health;
  uint8_t previousState;
  uint8_t state;
};
static_assert(sizeof(ScriptablePartState) == 4, "part state size");

struct ScriptableInstance {
  ScriptableDef* def;
  uint8_t* instanceBytes;  // client copies only
  float origin[3];
  float angles[3];
  ScrStringId targetname;
  uint16_t intactBrushModel;
  uint16_t brokenBrushModel;
  uint8_t stateByte;  // kept across archive save and load
  uint8_t pad49[7];
  XModel* currentModel;
  ScriptablePartState* partStates;
  uint8_t* runtimeData;
  uint32_t hiddenParts[8];
  EntHandle owner;
  uint16_t clientLink;
  uint16_t entityNumber;
};
static_assert(sizeof(ScriptableInstance) == 120, "scriptable instance size");
static_assert(offsetof(ScriptableInstance, targetname) == 40 && offsetof(ScriptableInstance, currentModel) == 56 &&
                  offsetof(ScriptableInstance, partStates) == 64 && offsetof(ScriptableInstance, runtimeData) == 72 &&
                  offsetof(ScriptableInstance, owner) == 112 && offsetof(ScriptableInstance, entityNumber) == 118,
              "scriptable instance layout");

// The collision map's scriptable block.
struct ScriptableMapData {
  uint32_t stateBytes;
  uint32_t instanceCount;
  uint32_t reservedCount;  // agent and corpse slots at the front
  uint32_t clientInstanceCount;
  ScriptableInstance* instances;
  uint32_t namedCount;
  uint8_t pad28[4];
  void* named;
  uint8_t pad40[8];
};
// A copy of the map's instance template i. The zone keeps the array 4-byte aligned, so its
// records are read as bytes, never in place.
ScriptableInstance G_ScriptableTemplate(const ScriptableMapData* map, int32_t i);
static_assert(sizeof(ScriptableMapData) == 48, "scriptable map block size");

// The server's instances: built from the linked collision map.
struct ScriptableWorld {
  ScriptableInstance* instances;
  int32_t count;
  int32_t reserved;
  uint16_t* firstReplicated;  // per instance: its first replicated slot
};
extern ScriptableWorld g_scriptables;

// One hit on one instance, as the part state machine reads it.
struct ScriptableDamage {
  int32_t target;
  int32_t inflictor;
  int32_t attacker;
  uint32_t inflictorInstance;  // SCRIPTABLE_NO_INSTANCE when the inflictor is no scriptable
  float point[3];
  float sourcePoint[3];
  ScrStringId hitTag;
  int32_t damage;
  int32_t meansOfDeath;
  uint32_t weapon;
  bool alternate;
  int32_t word1;
  int32_t word2;
};

// One part of one instance in the state machine's hands; damage is null for timers.
struct ScriptablePartContext {
  int32_t index;
  ScriptableInstance* instance;
  int32_t part;
  const ScriptableDamage* damage;
};

// Tests (and the one caller that links the collision map) hand the server its instances.
void G_ScriptableSetMapData(const ScriptableMapData* data);
void G_ScriptableInitInstances();
void G_InitScriptables();
void G_SpawnScriptables();
gentity* G_SpawnScriptableEntity();
void G_BindAgentScriptable(gentity* ent, ScriptableDef* def);
void G_UnbindAgentScriptable(gentity* ent);
void G_SetScriptableOwner(int32_t index, gentity* ent);
void G_ScriptableThink(gentity* ent);
void G_CopyEntityPoseToScriptable(gentity* ent);
void G_UpdateScriptableEntityModel(int32_t index, int32_t entityNumber);
void G_SetScriptableEntityCollision(ScriptableInstance* instance, gentity* ent);
void G_SetEntityBrushModel(gentity* ent, uint32_t inlineModel);

bool G_GetEntityScriptableIndex(const gentity* ent, uint32_t* index);
bool G_ScriptableOwnsEntity(const gentity* ent);
bool G_ScriptableIsAgentSlot(const gentity* ent);
ScriptableInstance* G_ScriptableForEntity(int32_t entityNumber, uint32_t* index);
XModel* G_GetScriptableModel(int32_t index);
bool G_GetScriptableOwner(int32_t index, int32_t* entityNumber);

int32_t Scriptable_GetPartCount(const ScriptableInstance* instance);
ScriptablePartDef* Scriptable_GetPartDef(const ScriptableInstance* instance, int32_t part);
ScriptablePartState* Scriptable_GetPartState(ScriptableInstance* instance, int32_t part);
ScriptableStateDef* Scriptable_GetCurrentState(const ScriptableInstance* instance, int32_t part);
int32_t* Scriptable_GetRuntimeData(ScriptableInstance* instance, int32_t offset);
uint8_t* Scriptable_GetInstanceBytes(ScriptableInstance* instance, int32_t offset);
bool Scriptable_HasModel(const ScriptableInstance* instance);
int32_t Scriptable_FindPart(const ScriptableInstance* instance, ScrStringId name);
int32_t Scriptable_FindState(const ScriptableInstance* instance, int32_t part, ScrStringId name);
bool Scriptable_UpdateModel(ScriptableInstance* instance);
void Scriptable_GetWorldBounds(const ScriptableInstance* instance, Bounds* out);
void Scriptable_GetCullBounds(const ScriptableInstance* instance, Bounds* out);
bool Scriptable_GetIntactBrushModel(const ScriptableInstance* instance, uint32_t* index);
bool Scriptable_GetBrokenBrushModel(const ScriptableInstance* instance, uint32_t* index);
bool Scriptable_HasBrushCollision(const ScriptableInstance* instance);
void Scriptable_UpdatePartHiddenMask(ScriptableInstance* instance, int32_t part);

// Part states, damage and timers.
void G_DamageScriptable(gentity* targ, gentity* inflictor, gentity* attacker, const float* point, const float* dir,
                        int32_t meansOfDeath, uint32_t weapon, bool alternate, ScrStringId hitTag, int32_t word1,
                        int32_t word2);
int32_t Scriptable_GetWeaponDamage(uint32_t weapon, bool alternate, int32_t meansOfDeath);
void Scriptable_ApplyDamage(ScriptableInstance* instance, int32_t index, const ScriptableDamage* damage);
bool Scriptable_DamagePart(const ScriptablePartContext* c, uint32_t kindMask, int32_t amount);
void Scriptable_SetPartState(const ScriptablePartContext* c, int32_t state, int32_t* carried);
bool G_SetScriptablePartState(gentity* ent, ScrStringId partName, ScrStringId stateName);
void G_RunScriptableStateEvents(const ScriptablePartContext* c, uint32_t seed);
void G_ScriptableExplode(const ScriptableEventDef* ev, const ScriptablePartContext* c);
void G_MarkScriptableExplosionNodes();
void G_CheckScriptablePartTimers(const ScriptablePartContext* c);
int32_t Scriptable_StartRandomTimer(const ScriptableEventDef* event, const ScriptablePartContext* c, int32_t now,
                                    uint32_t* seed);
void G_ScriptableUpdateHiddenParts(const ScriptablePartContext* c);
void G_ScriptableMarkReplicated(const ScriptablePartContext* c);

// Radius damage: called at the end of an entity radius-damage pass.
void G_ScriptableRadiusDamage(gentity* inflictor, gentity* attacker, uint32_t weapon, bool alternate,
                              const float* origin, float radius, float maxDamage, float minDamage);
int32_t G_CollectScriptableEntities(const Bounds* box, int32_t* out, int32_t maximum);
// The box centre and up to four corners across the line of sight (keep says which count); false
// when the origin lies within 1 unit of the centre.
bool Scriptable_GetVisibilityPoints(const float* origin, const Bounds* box, float points[5][3], bool keep[5]);
bool Scriptable_IsVisibleFromPoint(const Bounds* box, const float* origin, float coneCos, const float* coneDir,
                                   int32_t mask);

void G_ArchiveScriptables(MemFile* file);
