// Scriptable instances: built from the collision map, spawned as script movers, bound to
// agents and corpses, their collision and model kept in step with part 0's state.
#include "game/world/g_scriptable.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ai/nav/path_link_breaks.h"
#include "ai/nav/path_node.h"
#include "anim/xmodel.h"
#include "collision/cm_map.h"
#include "collision/cm_trace.h"
#include "core/error.h"
#include "core/math.h"
#include "database/assets/models.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_random.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/world/cg_scriptables.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_save.h"
#include "game/world/g_scriptable_replication.h"
#include "vehicles/veh_instance.h"

// Keeps one record per scriptable instance and ties it to a game entity. G_ScriptableInitInstances
// copies the map's templates and gives each its part states and runtime bytes; G_InitScriptables
// has to follow, as it hands out replicated slots and spawns movers for the instances past the
// reserved ones. Reserved slots wait for G_BindAgentScriptable. Part 0's state selects the model,
// the model selects the collision, and lookups lead from an entity back to its instance. The
// archive stores what changes during play and derives the model and slot numbers again on load.
ScriptableWorld g_scriptables;

namespace {

// When set, this block is used in place of the linked collision map's. Only the pointer is kept,
// so the data must still exist when G_ScriptableInitInstances runs.
const ScriptableMapData* g_mapData;
// The single allocation behind g_scriptables: the instance array, then the firstReplicated table,
// then each instance's part states and runtime bytes. Resetting it invalidates all of those
// pointers together.
std::unique_ptr<uint8_t[]> g_storage;

// A slot whose present definition has more runtime bytes than this is not rebound by
// G_BindAgentScriptable.
constexpr int32_t kRuntimeLimitForAgents = 128;

// Runtime data holds ints: every piece starts on a 4-byte boundary.
constexpr size_t Aligned4(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }

// Agents count from slot 0 and corpses continue behind them: the first corpse entity gives
// SCRIPTABLE_AGENT_SLOTS, which is 24. Other kinds give -1.
int32_t AgentSlotOf(const gentity* ent) {
  const int32_t n = G_EntityNumber(ent);
  if (ent->entityState.kind == ET_AGENT) return n - ENTITY_FIRST_AGENT;
  if (ent->entityState.kind == ET_AGENT_CORPSE) return n - (ENTITY_FIRST_AGENT_CORPSE - SCRIPTABLE_AGENT_SLOTS);
  return -1;
}

// The agent or corpse slot the entity holds (bound or not), -1 when none.
int32_t ReservedSlotOf(const gentity* ent) {
  const int32_t s = AgentSlotOf(ent);
  if (s < 0 || s >= g_scriptables.reserved) return -1;
  // Without the limits per kind, an agent numbered past the 24th would land in a corpse slot.
  if (ent->entityState.kind == ET_AGENT && s >= SCRIPTABLE_AGENT_SLOTS) return -1;
  if (ent->entityState.kind == ET_AGENT_CORPSE && s >= SCRIPTABLE_CORPSE_SLOTS_END) return -1;
  return s;
}

// Bit 0 is the highest bit of word 0. Bit 33 therefore goes to word 1 with mask 0x40000000.
void PutBit(uint32_t* mask, int32_t bit, bool on) {
  if (on) mask[bit >> 5] |= 0x80000000u >> (bit & 31);
  else mask[bit >> 5] &= ~(0x80000000u >> (bit & 31));
}

void SetEntityModelFrom(gentity* ent, const XModel* model) {
  G_SetEntityModelName(ent, model && model->name ? model->name : "");
}

// Resets every part and then runs the state 0 events of the server's parts. The instance needs its
// definition, model and entity number beforehand, because the hidden-part update reads them.
void StartPartsAtStateZero(ScriptableInstance* in, int32_t index, bool markReplicated) {
  const ScriptableDef* def = in->def;
  for (int32_t p = 0; p < def->partCount; ++p) {
    ScriptablePartState* s = &in->partStates[p];
    const ScriptablePartDef* part = &def->parts[p];
    // A part without states has no states[0] to read, so its health starts at 0.
    s->health = part->stateCount ? part->states[0].health : 0;
    s->previousState = 0;
    s->state = 0;
    ScriptablePartContext c{index, in, p, nullptr};
    if (p > 0 && in->currentModel) G_ScriptableUpdateHiddenParts(&c);
    // The seed comes from the instance index and level time alone, so all parts of one instance
    // started in the same call get the same seed.
    uint32_t seed = static_cast<uint32_t>(index + level.time);
    BG_RandomStep(&seed);
    if (p < def->serverPartCount) G_RunScriptableStateEvents(&c, seed);
    if (markReplicated) G_ScriptableMarkReplicated(&c);
  }
}

}  // namespace

void G_ScriptableSetMapData(const ScriptableMapData* data) { g_mapData = data; }

ScriptableInstance G_ScriptableTemplate(const ScriptableMapData* map, int32_t i) {
  ScriptableInstance in;
  std::memcpy(static_cast<void*>(&in), reinterpret_cast<const uint8_t*>(map->instances) + static_cast<size_t>(i) * sizeof(in),
              sizeof(in));
  return in;
}

// The old storage is dropped and the world zeroed first, so an early return for a map without
// instances leaves count at 0 and the index checks below refuse every index.
void G_ScriptableInitInstances() {
  g_storage.reset();
  g_scriptables = {};
  const ScriptableMapData* data = g_mapData;
  if (!data) {
    const ClipMap& map = cm();
    data = reinterpret_cast<const ScriptableMapData*>(map.further480);
  }
  CG_AllocScriptables(data);
  if (!data->instanceCount || !data->instances) return;
  const int32_t count = static_cast<int32_t>(data->instanceCount);
  // Each instance's pieces are sized from its own definition, not from the map's stated total,
  // so a map whose total is short cannot make the pieces overlap.
  size_t pieces = 0;
  for (int32_t i = 0; i < count; ++i) {
    const ScriptableDef* def = G_ScriptableTemplate(data, i).def;
    // Part states are 4 bytes each and runtime bytes are rounded up, so each piece ends on a
    // 4-byte boundary: 5 runtime bytes take 8.
    if (def) pieces += static_cast<size_t>(def->partCount) * sizeof(ScriptablePartState) + Aligned4(def->collision57);
  }
  const size_t head = static_cast<size_t>(count) * sizeof(ScriptableInstance);
  // The table holds 16-bit entries, so an odd count needs padding before the pieces: 3 instances
  // use 6 bytes and reserve 8.
  const size_t slots = Aligned4(static_cast<size_t>(count) * sizeof(uint16_t));
  g_storage = std::make_unique<uint8_t[]>(head + slots + pieces + 8);
  uint8_t* at = g_storage.get();
  g_scriptables.instances = reinterpret_cast<ScriptableInstance*>(at);
  g_scriptables.firstReplicated = reinterpret_cast<uint16_t*>(at + head);
  uint8_t* piece = at + head + slots;
  std::memcpy(g_scriptables.instances, data->instances, head);
  for (int32_t i = 0; i < count; ++i) {
    ScriptableInstance* in = &g_scriptables.instances[i];
    g_scriptables.firstReplicated[i] = SCRIPTABLE_NO_SLOT;
    // The block copy above also brought the map's own pointer values. They are cleared so that an
    // instance without a definition keeps none of them.
    in->partStates = nullptr;
    in->runtimeData = nullptr;
    in->instanceBytes = nullptr;
    if (!in->def) continue;
    in->partStates = reinterpret_cast<ScriptablePartState*>(piece);
    // These steps must match the sizes summed above, or the last pieces would run past the
    // allocation.
    piece += static_cast<size_t>(in->def->partCount) * sizeof(ScriptablePartState);
    in->runtimeData = piece;
    piece += Aligned4(in->def->collision57);
  }
  g_scriptables.count = count;
  // Capped at the instance count, so a slot below reserved is also a valid array index.
  g_scriptables.reserved = static_cast<int32_t>(data->reservedCount < data->instanceCount ? data->reservedCount
                                                                                          : data->instanceCount);
}

// Replication is cleared before the spawn, which then stores the new slot count in it.
void G_InitScriptables() {
  G_ClearScriptableReplication();
  G_SpawnScriptables();
}

// Makes a script mover that belongs to no instance yet. The caller has to write the instance index
// + 1 into its state word, which is what the lookup from entity to instance reads.
gentity* G_SpawnScriptableEntity() {
  gentity* ent = G_Spawn();
  // Counted references: the entity's release gives one back for each field.
  const ScrStringId name = ScrStr_FromTextUser1("scriptable");
  ScrStr_SetField(&ent->code_classname, name);
  ScrStr_SetField(&ent->classname, name);
  ent->entityState.kind = ET_SCRIPTMOVER;
  ent->world.type = ET_SCRIPTMOVER;
  ent->entityState.typeWords[ES_REFERENCED_ENTITY_WORD] = NoEntityNumber;
  G_SetEntityOrigin(ent, ent->world.origin);
  G_SetEntityAngles(ent, ent->world.angles);
  ent->world.serverFlags = 4;
  ent->world.contents = 0x2080;
  ent->damageable = 1;
  ent->handlerRow = ENT_HANDLER_SCRIPTABLE;
  ent->nextThinkTime = 0;
  return ent;
}

// Hands out replicated slots in array order and spawns movers for instances past the reserved
// ones. Instances with 2, 0 and 3 replicated parts get first slots 0, none and 2, and the slot
// count becomes 5.
void G_SpawnScriptables() {
  int32_t total = 0;
  for (int32_t i = 0; i < g_scriptables.count; ++i) {
    ScriptableInstance* in = &g_scriptables.instances[i];
    const ScriptableDef* def = in->def;
    std::memset(in->hiddenParts, 0, sizeof(in->hiddenParts));
    if (!def) {
      in->entityNumber = SCRIPTABLE_NO_ENTITY;
      continue;
    }
    std::memset(in->runtimeData, 0, def->collision57);
    if (def->replicatedPartCount) {
      // Checked before the slot number is stored, so first slots stay within the replication
      // limit.
      if (total + def->replicatedPartCount > SCRIPTABLE_MAX_REPLICATED)
        Com_RaiseError(ERR_DROP, "Too many server-side scriptable replicated parts (%i) in map, max allowed is %i",
                  total + def->replicatedPartCount, SCRIPTABLE_MAX_REPLICATED);
      g_scriptables.firstReplicated[i] = static_cast<uint16_t>(total);
      total += def->replicatedPartCount;
    }
    // Reserved instances have taken their replicated slots above, even though no entity is
    // attached until an agent is bound.
    if (i < g_scriptables.reserved) {
      in->entityNumber = SCRIPTABLE_NO_ENTITY;
      continue;
    }
    gentity* ent = G_SpawnScriptableEntity();
    G_SetEntityOrigin(ent, in->origin);
    G_SetEntityAngles(ent, in->angles);
    ScrStr_SetField(&ent->targetname, in->targetname);
    if (Scriptable_HasBrushCollision(in)) ent->gameFlags |= 0x18000000u;
    else ent->entityState.stateFlags |= 0x20000000u;
    // Set before the model update below, which takes both the entity's model name and its
    // collision from currentModel.
    in->currentModel = def->model;
    in->clientLink = SCRIPTABLE_NO_CLIENT_LINK;
    // Needed before the parts start, since G_ScriptableUpdateHiddenParts finds the entity through
    // this number.
    in->entityNumber = static_cast<uint16_t>(G_EntityNumber(ent));
    EntHandle_Set(&in->owner, nullptr);
    *BG_EntityWord(&ent->entityState, ES_WORD_SCRIPTABLE_INDEX) = i + 1;
    G_UpdateScriptableEntityModel(i, in->entityNumber);
    StartPartsAtStateZero(in, i, false);
  }
  g_scriptableReplication.slotCount = static_cast<uint16_t>(total);
}

// Takes bounds and contents from the inline model but does not link the entity; the caller does
// that. Shape 4 is also what G_SetScriptableEntityCollision tests to decide whether paths close or
// open.
void G_SetEntityBrushModel(gentity* ent, uint32_t inlineModel) {
  ent->world.shape = 4;
  ent->world.modelIndex = static_cast<int32_t>(inlineModel);
  CM_GetInlineModelBounds(inlineModel, &ent->world.box);
  ent->world.contents = CM_GetInlineModelContents(inlineModel) | 0x2080;
}

// Chooses between no collision, the intact or broken brush, and the model's box. The intact brush
// belongs to the definition's own model and the broken brush to any other; when the matching brush
// is missing or invalid, the box is used.
void G_SetScriptableEntityCollision(ScriptableInstance* in, gentity* ent) {
  // Remembered before the unlink, so that the first link of a fresh entity leaves the path links
  // alone.
  const bool wasLinked = ent->world.linked != 0;
  // Shape and bounds change only while the entity is out of the world, since linking places it by
  // its bounds.
  SV_UnlinkWorldEntity(&ent->world);
  uint32_t brush = 0;
  if (!in->currentModel) {
    ent->world.shape = 0;
    ent->world.modelIndex = 0;
    ent->world.contents = 0;
  } else if ((in->currentModel == in->def->model && Scriptable_GetIntactBrushModel(in, &brush)) ||
             (in->currentModel != in->def->model && Scriptable_GetBrokenBrushModel(in, &brush))) {
    G_SetEntityBrushModel(ent, brush);
  } else {
    ent->world.shape = 0;
    ent->world.modelIndex = 0;
    // The box is the definition's model's, even when a broken model is the current one.
    if (in->def->model) XModel_GetBounds(in->def->model, &ent->world.box);
    ent->world.contents = 0x2080;
  }
  SV_LinkWorldEntity(&ent->world);
  // A wall's brush closes the paths through it; once broken to a model those paths open again.
  if (wasLinked && PathNode_GetData() && Scriptable_HasBrushCollision(in) && !(in->def->flags & 1)) {
    if (ent->world.shape == 4) PathNode_DisconnectEntityLinks(ent);
    else PathNode_ReconnectEntityLinks(ent);
  }
}

void G_UpdateScriptableEntityModel(int32_t index, int32_t entityNumber) {
  if (index < 0 || index >= g_scriptables.count || entityNumber < 0 || entityNumber >= ENTITY_COUNT) return;
  ScriptableInstance* in = &g_scriptables.instances[index];
  gentity* ent = &g_entities[entityNumber];
  if (Scriptable_HasModel(in)) {
    SetEntityModelFrom(ent, in->currentModel);
    G_InitEntityModel(ent, false);
  }
  // An entity that is already linked and has no brush collision keeps the collision it has. Only
  // brush instances swap theirs with the model.
  if (!ent->world.linked || Scriptable_HasBrushCollision(in)) G_SetScriptableEntityCollision(in, ent);
}

// Puts a new definition into the agent's or corpse's slot and restarts its parts. A definition
// that does not fit is refused silently, and the slot keeps what it had.
void G_BindAgentScriptable(gentity* ent, ScriptableDef* def) {
  const int32_t s = ReservedSlotOf(ent);
  if (s < 0 || !def) return;
  ScriptableInstance* in = &g_scriptables.instances[s];
  const ScriptableDef* cur = in->def;
  // A slot that came from the map without a definition got no part or runtime storage, so nothing
  // can be bound to it.
  if (!cur || def->collision58 || def->model) return;
  // The part states and replicated slots were laid out for the slot's definition, so a new one
  // must have exactly the same part counts.
  if (def->partCount != cur->partCount || def->replicatedPartCount != cur->replicatedPartCount ||
      def->serverPartCount != cur->serverPartCount || cur->collision57 > kRuntimeLimitForAgents)
    return;
  in->def = def;
  in->entityNumber = static_cast<uint16_t>(G_EntityNumber(ent));
  // The slot's runtime buffer was sized for its first definition; the new one may not ask more.
  std::memset(in->runtimeData, 0, def->collision57 < cur->collision57 ? def->collision57 : cur->collision57);
  in->currentModel = nullptr;
  in->clientLink = SCRIPTABLE_NO_CLIENT_LINK;
  EntHandle_Set(&in->owner, nullptr);
  std::memcpy(in->origin, ent->world.origin, sizeof(in->origin));
  std::memcpy(in->angles, ent->world.angles, sizeof(in->angles));
  // Runs last because it reads the new definition and entity number. Unlike the spawn at game
  // start, it also marks the replicated parts.
  StartPartsAtStateZero(in, s, true);
}

// Clears only the entity number. Definition and part states stay in the slot, but the entity no
// longer resolves to it.
void G_UnbindAgentScriptable(gentity* ent) {
  const int32_t s = ReservedSlotOf(ent);
  if (s >= 0) g_scriptables.instances[s].entityNumber = SCRIPTABLE_NO_ENTITY;
}

// A player becomes the owner directly, while the listed kinds pass on the player they belong to.
// If no live player results, the previous owner stays.
void G_SetScriptableOwner(int32_t index, gentity* ent) {
  if (index < 0 || index >= g_scriptables.count || !ent) return;
  ScriptableInstance* in = &g_scriptables.instances[index];
  if (ent->gameClient) {
    EntHandle_Set(&in->owner, ent);
    return;
  }
  const int32_t kind = ent->entityState.kind;
  if (kind == ET_TURRET || kind == ET_HELICOPTER || kind == ET_PLANE || kind == ET_VEHICLE || kind == ET_AGENT) {
    // An agent's state word 36 carries its own number; its owner is its owner handle's. A
    // vehicle's or helicopter's state names the player that made it in its creator word.
    int32_t owner = BG_EntityWordValue(&ent->entityState, ES_WORD_OWNER_NUMBER);
    if (kind == ET_AGENT) owner = G_AgentEntityOwner(ent);
    else if (kind == ET_VEHICLE || kind == ET_HELICOPTER) owner = ent->entityState.typeWords[VEH_ES_CREATOR];
    // A player who has left is no owner: the freed record would name entity 0 to the handle.
    if (owner >= 0 && owner < ENTITY_CLIENT_COUNT && g_entities[owner].isLive)
      EntHandle_Set(&in->owner, &g_entities[owner]);
  }
}

// Agents and corpses are found by slot, script movers by the index word in their state. On failure
// the result is SCRIPTABLE_NO_INSTANCE, so it is set even when false is returned.
bool G_GetEntityScriptableIndex(const gentity* ent, uint32_t* index) {
  *index = SCRIPTABLE_NO_INSTANCE;
  if (!ent || !g_scriptables.count) return false;
  const int32_t kind = ent->entityState.kind;
  if (kind == ET_AGENT || kind == ET_AGENT_CORPSE) {
    const int32_t s = ReservedSlotOf(ent);
    // The slot must name this very entity: an agent that holds a slot but was never bound, or was
    // unbound, is not found.
    if (s >= 0 && g_scriptables.instances[s].entityNumber == G_EntityNumber(ent)) {
      *index = static_cast<uint32_t>(s);
      return true;
    }
    return false;
  }
  if (kind == ET_SCRIPTMOVER) {
    // The word holds index + 1, so 0 means no instance and 5 means instance 4.
    const int32_t word = BG_EntityWordValue(&ent->entityState, ES_WORD_SCRIPTABLE_INDEX);
    if (word > 0 && word <= g_scriptables.count) {
      *index = static_cast<uint32_t>(word - 1);
      return true;
    }
  }
  return false;
}

bool G_ScriptableOwnsEntity(const gentity* ent) {
  uint32_t index;
  return G_GetEntityScriptableIndex(ent, &index);
}

// True only for a bound agent or corpse, or a mover whose index lies among the reserved slots.
bool G_ScriptableIsAgentSlot(const gentity* ent) {
  uint32_t index;
  return G_GetEntityScriptableIndex(ent, &index) && static_cast<int32_t>(index) < g_scriptables.reserved;
}

// The index pointer may be null when only the instance is wanted.
ScriptableInstance* G_ScriptableForEntity(int32_t entityNumber, uint32_t* index) {
  if (entityNumber < 0 || entityNumber >= ENTITY_COUNT) return nullptr;
  uint32_t i;
  if (!G_GetEntityScriptableIndex(&g_entities[entityNumber], &i)) return nullptr;
  if (index) *index = i;
  return &g_scriptables.instances[i];
}

XModel* G_GetScriptableModel(int32_t index) {
  if (index < 0 || index >= g_scriptables.count) return nullptr;
  return g_scriptables.instances[index].currentModel;
}

// False when no owner is set or the handle no longer resolves; the output is then left untouched.
bool G_GetScriptableOwner(int32_t index, int32_t* entityNumber) {
  if (index < 0 || index >= g_scriptables.count) return false;
  const gentity* owner = EntHandle_Get(&g_scriptables.instances[index].owner);
  if (!owner) return false;
  *entityNumber = G_EntityNumber(owner);
  return true;
}

void G_ScriptableThink(gentity* ent) {
  uint32_t index;
  if (!G_GetEntityScriptableIndex(ent, &index)) return;
  ScriptableInstance* in = &g_scriptables.instances[index];
  if (!in->def) return;
  // Only the server's parts have their timers checked here, and the second bound keeps the index
  // inside the parts array.
  for (int32_t p = 0; p < in->def->serverPartCount && p < in->def->partCount; ++p) {
    ScriptablePartContext c{static_cast<int32_t>(index), in, p, nullptr};
    G_CheckScriptablePartTimers(&c);
  }
}

// The bounds functions below read the instance's origin and angles, so a moved entity has to pass
// its pose on here for them to follow.
void G_CopyEntityPoseToScriptable(gentity* ent) {
  uint32_t index;
  if (!G_GetEntityScriptableIndex(ent, &index)) return;
  ScriptableInstance* in = &g_scriptables.instances[index];
  std::memcpy(in->origin, ent->world.origin, sizeof(in->origin));
  std::memcpy(in->angles, ent->world.angles, sizeof(in->angles));
}

int32_t Scriptable_GetPartCount(const ScriptableInstance* in) { return in->def ? in->def->partCount : 0; }
// This and the next two accessors check neither the definition nor the part number; the caller
// must know that both are valid.
ScriptablePartDef* Scriptable_GetPartDef(const ScriptableInstance* in, int32_t part) { return &in->def->parts[part]; }
ScriptablePartState* Scriptable_GetPartState(ScriptableInstance* in, int32_t part) { return &in->partStates[part]; }
ScriptableStateDef* Scriptable_GetCurrentState(const ScriptableInstance* in, int32_t part) {
  const ScriptablePartDef* p = &in->def->parts[part];
  return &p->states[in->partStates[part].state];
}
// The offset counts bytes, not ints. The buffer starts on a 4-byte boundary, so an offset that is
// a multiple of 4 stays aligned.
int32_t* Scriptable_GetRuntimeData(ScriptableInstance* in, int32_t offset) {
  return reinterpret_cast<int32_t*>(in->runtimeData + offset);
}
// G_ScriptableInitInstances leaves instanceBytes null, so this is no use on the server's own
// instances.
uint8_t* Scriptable_GetInstanceBytes(ScriptableInstance* in, int32_t offset) { return in->instanceBytes + offset; }
bool Scriptable_HasModel(const ScriptableInstance* in) { return in->def && in->def->model; }

namespace {
// A name that matches none reads as a decimal index: non-zero, or exactly "0".
int32_t NameOrNumber(ScrStringId name) {
  const char* text = ScrStr_ToText(name);
  if (!text) return -1;
  // "12" gives 12 and "0" gives 0, while "door" also reads as 0 but is told apart by its text and
  // gives -1. The number is not compared with the part or state count.
  const int32_t n = std::atoi(text);
  if (n != 0 || std::strcmp(text, "0") == 0) return n;
  return -1;
}
}  // namespace

// Names are tried first, so a part actually named "2" wins over part number 2.
int32_t Scriptable_FindPart(const ScriptableInstance* in, ScrStringId name) {
  for (int32_t p = 0; p < in->def->partCount; ++p)
    if (in->def->parts[p].name == name) return p;
  return NameOrNumber(name);
}

int32_t Scriptable_FindState(const ScriptableInstance* in, int32_t part, ScrStringId name) {
  const ScriptablePartDef* p = &in->def->parts[part];
  for (int32_t s = 0; s < p->stateCount; ++s)
    if (p->states[s].name == name) return s;
  return NameOrNumber(name);
}

// Finds the model for part 0's state and returns true only when it differs from the current one.
// The caller then has to bring the entity's model and collision up to date.
bool Scriptable_UpdateModel(ScriptableInstance* in) {
  XModel* model = in->def->model;
  if (!model) return false;
  if (in->def->partCount) {
    const ScriptablePartDef* part = &in->def->parts[0];
    // Walks back to the latest state that begins with a model event: in state 3, with such events
    // on states 1 and 2, state 2 decides. State 0 is not looked at and stands for the definition's
    // own model.
    for (int32_t s = in->partStates[0].state; s >= 1; --s) {
      const ScriptableStateDef* state = &part->states[s];
      if (state->eventCount && state->events[0].kind == SCRIPTABLE_EVENT_MODEL) {
        // A model event without a model still ends the search, which leaves the definition's
        // model.
        if (state->events[0].data.model) model = state->events[0].data.model;
        break;
      }
    }
  }
  if (model == in->currentModel) return false;
  in->currentModel = model;
  return true;
}

// Fits an upright box around the definition's model box after rotation. Without a model it has
// zero size and sits at the origin.
void Scriptable_GetWorldBounds(const ScriptableInstance* in, Bounds* out) {
  Bounds local{};
  if (in->def && in->def->model) XModel_GetBounds(in->def->model, &local);
  float axis[3][3];
  Math_AnglesToAxis(in->angles, axis);
  for (int32_t i = 0; i < 3; ++i) {
    out->midPoint[i] = in->origin[i];
    out->halfSize[i] = 0.0f;
    for (int32_t k = 0; k < 3; ++k) {
      out->midPoint[i] += axis[k][i] * local.midPoint[k];
      // Absolute values let every rotated side add to the extent: half sizes 10, 2, 5 turned 90
      // degrees about the vertical axis become 2, 10, 5.
      out->halfSize[i] += std::fabs(axis[k][i]) * local.halfSize[k];
    }
  }
}

// Uses the model's radius on every axis, so the angles don't matter and the box is looser than the
// world bounds.
void Scriptable_GetCullBounds(const ScriptableInstance* in, Bounds* out) {
  const float r = in->def && in->def->model ? XModel_GetRadius(in->def->model) : 0.0f;
  for (int32_t i = 0; i < 3; ++i) {
    out->midPoint[i] = in->origin[i];
    out->halfSize[i] = r;
  }
}

// Index 0 means no brush, and an index the collision map does not accept counts as none. The
// output is written only on success.
bool Scriptable_GetIntactBrushModel(const ScriptableInstance* in, uint32_t* index) {
  if (!in->intactBrushModel || !CM_IsInlineModelIndexValid(in->intactBrushModel)) return false;
  *index = in->intactBrushModel;
  return true;
}

bool Scriptable_GetBrokenBrushModel(const ScriptableInstance* in, uint32_t* index) {
  if (!in->brokenBrushModel || !CM_IsInlineModelIndexValid(in->brokenBrushModel)) return false;
  *index = in->brokenBrushModel;
  return true;
}

// Equal indices, both 0 included, mean the brush never changes and count as no brush collision.
// With 0 and 7, a valid 7 is enough for true.
bool Scriptable_HasBrushCollision(const ScriptableInstance* in) {
  if (in->intactBrushModel == in->brokenBrushModel) return false;
  uint32_t index;
  return Scriptable_GetIntactBrushModel(in, &index) || Scriptable_GetBrokenBrushModel(in, &index);
}

// Of the bones named by the part's states, only the current state's stays visible. With tags A and
// B on states 0 and 1 and none on state 2, state 1 hides A, and state 2 hides both.
void Scriptable_UpdatePartHiddenMask(ScriptableInstance* in, int32_t part) {
  if (!in->currentModel) return;
  const ScriptablePartDef* p = &in->def->parts[part];
  const ScrStringId current = p->states[in->partStates[part].state].tag;
  for (int32_t s = 0; s < p->stateCount; ++s) {
    const ScrStringId tag = p->states[s].tag;
    uint8_t bone;
    // A state without a tag, or with one the current model lacks, leaves the mask as it was.
    if (!tag || !XModel_FindBoneIndex(in->currentModel, tag, 0, &bone)) continue;
    PutBit(in->hiddenParts, bone, tag != current);
  }
}

void G_ScriptableUpdateHiddenParts(const ScriptablePartContext* c) {
  ScriptableInstance* in = c->instance;
  if (!Scriptable_HasModel(in) || in->entityNumber >= ENTITY_COUNT) return;
  gentity* ent = &g_entities[in->entityNumber];
  if (!ent->model) return;
  // Starts from the entity's present mask, so bits for bones outside this part survive the update.
  std::memcpy(in->hiddenParts, ent->entityState.partMask, sizeof(in->hiddenParts));
  Scriptable_UpdatePartHiddenMask(in, c->part);
  G_SetEntityPartMask(ent, in->hiddenParts);
}

// Replicated parts are the first ones of a definition, and a part's slot is the instance's first
// slot plus its number: first slot 4 and part 1 give slot 5.
void G_ScriptableMarkReplicated(const ScriptablePartContext* c) {
  const ScriptableDef* def = c->instance->def;
  if (c->part >= def->replicatedPartCount) return;
  const uint16_t first = g_scriptables.firstReplicated[c->index];
  if (first == SCRIPTABLE_NO_SLOT) return;
  const int32_t slot = first + c->part;
  // The state is stored before the link step, which needs the store's result.
  const bool was = G_StoreReplicatedPartState(slot, c->instance->partStates[c->part].state);
  G_LinkChangedReplicatedPart(slot, was);
}

namespace {

// A loaded number that picks an array element is checked before it is used.
[[noreturn]] void RefuseArchive(const char* what, int32_t index, int32_t value) {
  // Faults that concern no single instance are reported with index -1.
  G_SaveError(0, "scriptable %i: bad %s %i in the game-state archive", index, what, value);
  std::abort();  // G_SaveError does not return
}

// Map instances with a definition are always written, corpse slots never, and the other reserved
// slots only while bound. The loader refuses a set flag where this could not have produced one.
bool WrittenSlot(int32_t i) {
  const ScriptableInstance* in = &g_scriptables.instances[i];
  if (!in->def) return false;
  if (i >= g_scriptables.reserved) return true;
  if (i >= SCRIPTABLE_AGENT_SLOTS && i < SCRIPTABLE_CORPSE_SLOTS_END) return false;
  return in->entityNumber != SCRIPTABLE_NO_ENTITY;
}

void CheckEntityNumber(int32_t i, int32_t n) {
  if (n == SCRIPTABLE_NO_ENTITY) return;
  if (n < 0 || n >= ENTITY_COUNT) RefuseArchive("entity number", i, n);
  // Reads the live entity's kind, so the entities must already have their loaded state when this
  // block is read.
  const int32_t kind = g_entities[n].entityState.kind;
  const bool agentSlot = i < g_scriptables.reserved;
  if (agentSlot ? kind != ET_AGENT : kind != ET_SCRIPTMOVER) RefuseArchive("entity number", i, n);
}

}  // namespace

// Reading must follow the written order exactly. Each slot begins with a flag byte, and an
// unwritten slot has nothing more; with 8 runtime bytes and 2 server parts a written one takes 1 +
// 8 + 8 + 2 + 1 + 2 = 22 bytes.
void G_ArchiveScriptables(MemFile* file) {
  if (MemFile_IsWriting(file)) {
    MemFile_WriteData(file, sizeof(g_scriptableReplication), &g_scriptableReplication);
    MemFile_WriteData(file, sizeof(g_scriptableChanges.links), g_scriptableChanges.links);
    MemFile_WriteData(file, sizeof(g_scriptableChanges.heads), g_scriptableChanges.heads);
    MemFile_WriteData(file, 1, &g_scriptableChanges.position);
    for (int32_t i = 0; i < g_scriptables.count; ++i) {
      const uint8_t written = WrittenSlot(i) ? 1 : 0;
      MemFile_WriteData(file, 1, &written);
      if (!written) continue;
      ScriptableInstance* in = &g_scriptables.instances[i];
      MemFile_WriteData(file, in->def->collision57, in->runtimeData);
      // Only the server's parts are saved; later parts keep the state they have when the archive
      // is loaded.
      MemFile_WriteData(file, in->def->serverPartCount * 4, in->partStates);
      MemFile_WriteData(file, 2, &in->entityNumber);
      MemFile_WriteData(file, 1, &in->stateByte);
      const gentity* owner = EntHandle_Get(&in->owner);
      const uint16_t ownerNumber = owner ? static_cast<uint16_t>(G_EntityNumber(owner)) : SCRIPTABLE_NO_ENTITY;
      MemFile_WriteData(file, 2, &ownerNumber);
    }
    return;
  }
  // Everything is read and checked into a copy first; the live records change only when the
  // whole block was sound.
  ScriptableReplication replication;
  ScriptableChangeRing ring;
  G_SaveReadBytes(&replication, sizeof(replication), file);
  G_SaveReadBytes(ring.links, sizeof(ring.links), file);
  G_SaveReadBytes(ring.heads, sizeof(ring.heads), file);
  G_SaveReadBytes(&ring.position, 1, file);
  if (replication.slotCount > SCRIPTABLE_MAX_REPLICATED) RefuseArchive("replicated slot count", -1, replication.slotCount);
  if (ring.position >= SCRIPTABLE_CHANGE_FRAMES) RefuseArchive("change ring position", -1, ring.position);
  for (const ScriptableChangeLink& link : ring.links)
    if (link.next > SCRIPTABLE_NO_SLOT || link.prev > SCRIPTABLE_NO_SLOT) RefuseArchive("change link", -1, link.next);
  for (uint16_t head : ring.heads)
    if (head > SCRIPTABLE_NO_SLOT) RefuseArchive("change head", -1, head);

  // Holds a slot's fields until the whole block has been checked.
  struct Loaded {
    uint8_t written;
    uint8_t stateByte;
    uint16_t entityNumber;
    uint16_t owner;
  };
  const int32_t count = g_scriptables.count;
  std::unique_ptr<Loaded[]> loaded = std::make_unique<Loaded[]>(static_cast<size_t>(count) + 1);
  size_t pieceBytes = 0;
  for (int32_t i = 0; i < count; ++i) {
    const ScriptableDef* def = g_scriptables.instances[i].def;
    // The same sizes are used while reading, so the cursor can't pass the end. No rounding is
    // needed, because the bytes are only copied out again.
    if (def) pieceBytes += def->collision57 + def->serverPartCount * 4u;
  }
  std::unique_ptr<uint8_t[]> pieces = std::make_unique<uint8_t[]>(pieceBytes + 1);
  uint8_t* at = pieces.get();
  for (int32_t i = 0; i < count; ++i) {
    ScriptableInstance* in = &g_scriptables.instances[i];
    Loaded& l = loaded[static_cast<size_t>(i)];
    G_SaveReadBytes(&l.written, 1, file);
    if (l.written > 1) RefuseArchive("flag", i, l.written);
    if (!l.written) continue;
    if (!in->def || (i < g_scriptables.reserved && i >= SCRIPTABLE_AGENT_SLOTS && i < SCRIPTABLE_CORPSE_SLOTS_END))
      RefuseArchive("flag", i, l.written);
    G_SaveReadBytes(at, in->def->collision57, file);
    at += in->def->collision57;
    for (int32_t p = 0; p < in->def->serverPartCount; ++p, at += 4) {
      G_SaveReadBytes(at, 4, file);
      // Bytes 2 and 3 of a part state are the previous and the current state. Both pick an element
      // of the part's states, so a part with 3 states accepts 0 to 2.
      if (p >= in->def->partCount || at[3] >= in->def->parts[p].stateCount || at[2] >= in->def->parts[p].stateCount)
        RefuseArchive("part state", i, at[3]);
    }
    G_SaveReadBytes(&l.entityNumber, 2, file);
    G_SaveReadBytes(&l.stateByte, 1, file);
    G_SaveReadBytes(&l.owner, 2, file);
    CheckEntityNumber(i, l.entityNumber);
    // Owners are only ever players.
    if (l.owner != SCRIPTABLE_NO_ENTITY && l.owner >= ENTITY_CLIENT_COUNT) RefuseArchive("owner", i, l.owner);
  }

  // Nothing below reads from the file any more, so a refused archive has not touched the live
  // records.
  std::memcpy(&g_scriptableReplication, &replication, sizeof(replication));
  std::memcpy(&g_scriptableChanges, &ring, sizeof(ring));
  at = pieces.get();
  int32_t total = 0;
  for (int32_t i = 0; i < count; ++i) {
    ScriptableInstance* in = &g_scriptables.instances[i];
    // Slot numbers are not saved. They are counted again in the same order as in
    // G_SpawnScriptables, so they agree with the loaded replication data.
    g_scriptables.firstReplicated[i] = SCRIPTABLE_NO_SLOT;
    if (in->def && in->def->replicatedPartCount) {
      g_scriptables.firstReplicated[i] = static_cast<uint16_t>(total);
      total += in->def->replicatedPartCount;
    }
    const Loaded& l = loaded[static_cast<size_t>(i)];
    if (!l.written) continue;
    // The cursor goes through the pieces a second time, skipping the same slots and using the same
    // sizes as the read loop.
    std::memcpy(in->runtimeData, at, in->def->collision57);
    at += in->def->collision57;
    std::memcpy(in->partStates, at, in->def->serverPartCount * 4u);
    at += in->def->serverPartCount * 4u;
    in->entityNumber = l.entityNumber;
    in->stateByte = l.stateByte;
    EntHandle_Set(&in->owner, l.owner < SCRIPTABLE_NO_ENTITY ? &g_entities[l.owner] : nullptr);
    // Comes after the part states are restored, because the model follows from part 0's state.
    // This sets only the instance's model, not the entity's.
    Scriptable_UpdateModel(in);
  }
}
