// Anim classes for players and agents: the script methods that switch an entity to anim-class
// mode, choose its class, state and alias and read the class tables, and the per-frame update
// that plays the states and reports animations about to end.
#include "game/world/items/g_anim_class.h"

#include <cstring>

#include "ai/bots/agent_life.h"
#include "anim/anim_class.h"
#include "anim/dobj.h"
#include "anim/xanim.h"
#include "database/assets/models.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_handlers.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_anim_side.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_random.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_main.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_scriptable.h"
#include "net/net_const_strings.h"
#include "script/scr_animtree.h"
#include "script/scr_builtin.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"

namespace {

// Entity-state words 52-54: the anim word, the state's start time and its rate.
constexpr int32_t kAnimWord = 1, kStartWord = 2, kRateWord = 3;
constexpr float kFinishWindow = 0.05f;
// The anim trees the game's scripts use are registered for this user.
constexpr int32_t kGameScriptAnimUser = 1;

AnimClassRecord s_records[ANIMCLASS_RECORD_COUNT];

uint32_t& Word(gentity* ent) { return reinterpret_cast<uint32_t&>(ent->entityState.words51[kAnimWord]); }

bool Fail() {
  Scr_RaiseError();
  return false;
}

bool PlayerOrAgent(const gentity* ent) {
  return ent->entityState.kind == ET_PLAYER || ent->entityState.kind == ET_AGENT;
}

const AnimClass* ClassOf(gentity* ent) { return AnimClass_GetByIndex(static_cast<int32_t>(PackedAnimState_Slot(Word(ent)))); }

const AnimClassStateTable* StatesOf(gentity* ent) {
  const AnimClass* c = ClassOf(ent);
  return c && c->stateTable && c->stateTable->stateCount ? c->stateTable : nullptr;
}

AnimClassEntity EntityView(gentity* ent) {
  AnimClassEntity view{};
  view.entityNumber = G_EntityNumber(ent);
  view.entityType = ent->entityState.kind;
  view.entityFlags = ent->entityState.stateFlags;
  view.packedAnimState = Word(ent);
  view.animStartTime = ent->entityState.words51[kStartWord];
  std::memcpy(&view.animRate, &ent->entityState.words51[kRateWord], sizeof(float));
  // An agent's head and aim follow its look angles (players keep other words there).
  if (view.entityType == ET_AGENT) {
    std::memcpy(&view.aimOffsetA, BG_EntityWord(&ent->entityState, ES_WORD_AIM_OFFSET_A), sizeof(float));
    std::memcpy(&view.aimOffsetB, BG_EntityWord(&ent->entityState, ES_WORD_AIM_OFFSET_B), sizeof(float));
  }
  return view;
}

// The state named by argument i; false (with a script error) when the class has no such state.
bool ArgState(const AnimClassStateTable* table, int32_t i, uint32_t* state) {
  const ScrStringId name = Scr_ArgStringId(i);
  for (uint32_t s = 0; s < table->stateCount; ++s) {
    if (table->states[s].name == name) {
      *state = s;
      return true;
    }
  }
  return Fail();
}

// The alias of argument i: an index below the count, or an alias name of the state.
bool ArgAlias(const AnimClassState& st, int32_t i, uint32_t* alias) {
  const int32_t type = Scr_ArgType(i);
  if (type == SCR_INTEGER) {
    const int32_t n = Scr_ArgInt(i);
    if (n < 0 || n >= st.aliasCount) return Fail();
    *alias = static_cast<uint32_t>(n);
    return true;
  }
  if (type == SCR_STRING) {
    const ScrStringId name = Scr_ArgStringId(i);
    for (uint32_t a = 0; a < st.aliasCount; ++a) {
      if (st.aliases[2 * a] == name) {
        *alias = a;
        return true;
      }
    }
  }
  return Fail();
}

struct StateArgs {
  const AnimClassStateTable* table;
  uint32_t state;
  uint32_t alias;
};

bool GetStateArgs(gentity* ent, StateArgs* out) {
  if (!PlayerOrAgent(ent)) return Fail();
  out->table = StatesOf(ent);
  if (!out->table) return Fail();
  if (Scr_ArgCount() == 0) {
    out->state = PackedAnimState_State(Word(ent));
    out->alias = PackedAnimState_Alias(Word(ent));
    if (out->state >= out->table->stateCount || out->alias >= out->table->states[out->state].aliasCount)
      return Fail();
    return true;
  }
  if (!ArgState(out->table, 0, &out->state)) return false;
  out->alias = 0;
  if (Scr_ArgCount() > 1) return ArgAlias(out->table->states[out->state], 1, &out->alias);
  return out->table->states[out->state].aliasCount > 0 || Fail();
}

gentity* Self(uint32_t ref) { return G_EntityByNumberChecked(ref); }

void DetachScriptable(gentity* ent) {
  if (G_ScriptableOwnsEntity(ent)) G_UnbindAgentScriptable(ent);
}

// The entity's animation record: clients 0-17, then the agents.
ClientAnimInfo* AnimInfoOf(const gentity* ent) {
  const int32_t n = G_EntityNumber(ent);
  return n >= 0 && n < ANIMCLASS_RECORD_COUNT ? BG_GetClientAnimInfo(n) : nullptr;
}

// Where the entity's class tree is held: an agent's record owns a script-owned tree; a
// client's record holds the level's player tree, which the class never replaces.
XAnimTree** TreeSlot(const gentity* ent) {
  if (ent->agentRec) {
    ClientAnimInfo* ci = AnimInfoOf(ent);
    return ci ? &ci->animTree : nullptr;
  }
  AnimClassRecord* rec = G_AnimClassRecord(ent);
  return rec ? &rec->tree : nullptr;
}

const XAnimSet* TreeSet(const gentity* ent, const XAnimTree* tree) {
  if (!tree) return nullptr;
  if (ent->agentRec) return tree->anims;
  const AnimClassRecord* rec = G_AnimClassRecord(ent);
  return rec ? rec->treeSet : nullptr;
}

// Gives the slot a tree for the set (none for no set), freeing one built for another.
void UseTree(gentity* ent, XAnimSet* set) {
  XAnimTree** slot = TreeSlot(ent);
  AnimClassRecord* rec = G_AnimClassRecord(ent);
  if (!slot || !rec) return;
  if (set && *slot && TreeSet(ent, *slot) == set) return;
  if (!set && !*slot) return;
  if (*slot) XAnimTree_FreeScriptOwned(*slot);
  *slot = set ? XAnimTree_CreateScriptOwned(set) : nullptr;
  if (!ent->agentRec) rec->treeSet = set;
  // What was started belongs to the old tree: the new one starts its state afresh.
  rec->instance = {};
}

void SetMode(gentity* ent, int32_t on) {
  if (ClientAnimInfo* ci = AnimInfoOf(ent)) ci->useAnimClass = on;
}

}  // namespace

AnimClassRecord* G_AnimClassRecord(const gentity* ent) {
  const int32_t n = G_EntityNumber(ent);
  return n >= 0 && n < ANIMCLASS_RECORD_COUNT ? &s_records[n] : nullptr;
}

uint32_t G_EntityAnimWord(gentity* ent) { return Word(ent); }

bool G_AnimClassMode(const gentity* ent) {
  const ClientAnimInfo* ci = AnimInfoOf(ent);
  return ci && ci->useAnimClass == 1;
}

XAnimTree* G_AnimClassTree(const gentity* ent) {
  XAnimTree** slot = TreeSlot(ent);
  return slot ? *slot : nullptr;
}

void G_RestoreAnimClassRecord(gentity* ent) {
  ClientAnimInfo* ci = AnimInfoOf(ent);
  if (!ci) return;
  ci->useAnimClass = static_cast<int32_t>(Word(ent) & ANIMSTATE_BY_CLASS);
  if (ent->entityState.kind != ET_AGENT || !ent->agentRec) {
    // A client's record keeps the level's player tree; only a class tree kept aside goes.
    if (AnimClassRecord* rec = G_AnimClassRecord(ent); rec && !ent->agentRec) {
      if (rec->tree) XAnimTree_FreeScriptOwned(rec->tree);
      *rec = {};
    }
    return;
  }
  XAnimSet* set = nullptr;
  if (ci->useAnimClass) {
    const AnimSideContext* side = BG_GetAnimSideContext();
    const AnimClassEntity view = EntityView(ent);
    set = side ? AnimClass_GetEntityAnims(side, &view) : nullptr;
  } else if (const BgContext* bg = BG_GetContext()) {
    set = bg->animTree;
  }
  if (set) UseTree(ent, set);
}

void G_FreeAnimClassRecords() {
  for (int32_t n = 0; n < ANIMCLASS_RECORD_COUNT; ++n) {
    AnimClassRecord& rec = s_records[n];
    if (rec.tree) XAnimTree_FreeScriptOwned(rec.tree);
    rec = {};
    if (ClientAnimInfo* ci = BG_GetClientAnimInfo(n)) ci->useAnimClass = 0;
  }
}

bool G_SetEntityAnimClass(gentity* ent, const char* name) {
  int32_t slot = 0;
  if (!NCS_FindAnimClassIndex(name, &slot) || slot < 0 || slot >= ANIMCLASS_SLOT_COUNT) {
    DetachScriptable(ent);
    return false;
  }
  Word(ent) = (Word(ent) & ~(0x7u << 13)) | (static_cast<uint32_t>(slot) << 13);
  // The class's scriptable takes over the entity's instance; a class without one lets it go.
  const AnimClass* cls = ClassOf(ent);
  if (cls && cls->scriptable) G_BindAgentScriptable(ent, cls->scriptable);
  else DetachScriptable(ent);
  const AnimClassEntity view = EntityView(ent);
  // Before the game starts there is no side to hold the classes' anim sets.
  const AnimSideContext* side = BG_GetAnimSideContext();
  UseTree(ent, side ? AnimClass_GetEntityAnims(side, &view) : nullptr);
  G_InitEntityModel(ent, false);
  return true;
}

void G_CheckAnimWillFinish(gentity* ent) {
  XAnimTree* tree = G_AnimClassTree(ent);
  DObj* obj = DObj_GetForEntityNum(G_EntityNumber(ent));
  const AnimClass* c = ClassOf(ent);
  if (!tree || !obj || !c) return;
  const AnimClassEntity view = EntityView(ent);
  const ScrStringId notify = AnimClass_GetStateNotifyName(c, &view);
  if (!notify) return;
  const uint16_t anim = AnimClass_GetEntityAnimIndex(c, &view);
  const float t = XAnimTree_GetAnimTime(tree, anim);
  const float length = XAnim_GetLengthSeconds(TreeSet(ent, tree), anim);
  if (length - length * t < kFinishWindow) {
    Scr_ReturnText("anim_will_finish");
    G_NotifyByName(ent, ScrStr_ToText(notify), 1);
    G_RunCurrentWaits();
  }
}

void G_UpdateEntityAnimClass(gentity* ent, XAnimTree* tree, AnimClassInstance* instance) {
  AnimSideContext* side = BG_GetAnimSideContext();
  if (!side || !tree) return;
  const AnimClassEntity view = EntityView(ent);
  instance->tree = tree;
  AnimClass_UpdateEntityAnims(side, -1, &view, instance, 0);
}

void G_UpdateAnimClassEntities() {
  AnimSideContext* side = BG_GetAnimSideContext();
  if (!side) return;
  const auto update = [&](int32_t n) {
    gentity* ent = &g_entities[n];
    AnimClassRecord* rec = G_AnimClassRecord(ent);
    XAnimTree* tree = G_AnimClassTree(ent);
    if (!ent->isLive || !rec || !G_AnimClassMode(ent) || !tree) return;
    const AnimClassEntity view = EntityView(ent);
    rec->instance.tree = tree;
    rec->instance.aimOffsetA = view.aimOffsetA;  // the pose control's copy
    AnimClass_UpdateEntityAnims(side, -1, &view, &rec->instance, 0);
    G_CheckAnimWillFinish(ent);
  };
  for (int32_t n = 0; n < level.maxClients && n < ENTITY_CLIENT_COUNT; ++n) update(n);
  for (int32_t i = 0; i < level.maxAgents && i < ENTITY_AGENT_COUNT; ++i) update(ENTITY_FIRST_AGENT + i);
}

// ---------------------------------------------------------------- methods

void setAnimClass(uint32_t ref) {
  gentity* ent = Self(ref);
  if (!ent) return;
  if (!PlayerOrAgent(ent) || !G_AnimClassMode(ent)) return Scr_RaiseError();
  if (!G_SetEntityAnimClass(ent, Scr_ArgText(0))) Scr_RaiseError();
}

void setAnimClassMode(uint32_t ref) {
  gentity* ent = Self(ref);
  if (!ent) return;
  if (!AnimInfoOf(ent) || !G_EntityHasClientOrAgent(ent)) return Scr_RaiseError();
  if (Scr_ArgInt(0)) {
    SetMode(ent, 1);
    Word(ent) = (Word(ent) & (0x7u << 13)) | ANIMSTATE_BY_CLASS;
    if (!G_SetEntityAnimClass(ent, "default_anim")) return Scr_RaiseError();
    if (ent->agentRec) Agent_UseAgentAI(ent);
    return;
  }
  SetMode(ent, 0);
  Word(ent) &= ~ANIMSTATE_BY_CLASS;
  if (const PlayerState* ps = G_EntityClientOrAgent(ent)) BG_PackPlayerAnimsIntoEntity(ps, &ent->entityState);
  DetachScriptable(ent);
  if (ent->agentRec) Agent_UseBotBrain(ent);
}

void setAnimState(uint32_t ref) {
  gentity* ent = Self(ref);
  if (!ent) return;
  if (!PlayerOrAgent(ent)) return Scr_RaiseError();
  const AnimClassStateTable* table = StatesOf(ent);
  if (!table) return Scr_RaiseError();
  uint32_t state = 0;
  if (!ArgState(table, 0, &state)) return;
  const AnimClassState& st = table->states[state];
  uint32_t alias = 0;
  if (Scr_ArgCount() < 2 || Scr_ArgType(1) == SCR_UNDEFINED) {
    // The same entity at the same time picks the same alias. Unsigned, the product wraps
    // where a long match's time would overflow it, and is the same below that.
    const uint32_t n = static_cast<uint32_t>(G_EntityNumber(ent));
    uint32_t seed = (static_cast<uint32_t>(level.time) + n) * n;
    alias = static_cast<uint32_t>(BG_RandomInt(0, st.aliasCount, &seed));
  } else if (!ArgAlias(st, 1, &alias)) {
    return;
  }
  const float rate = Scr_ArgCount() > 2 ? Scr_ArgFloat(2) : 1.0f;
  Word(ent) = (Word(ent) & ~(0x7Fu << 1 | 0x1Fu << 8)) | (state & 0x7Fu) << 1 | (alias & 0x1Fu) << 8;
  ent->entityState.words51[kStartWord] = level.time;
  std::memcpy(&ent->entityState.words51[kRateWord], &rate, sizeof(float));
  Scr_ReturnInt(static_cast<int32_t>(alias));
}

void getAnimEntry(uint32_t ref) {
  gentity* ent = Self(ref);
  StateArgs a{};
  if (!ent || !GetStateArgs(ent, &a)) return;
  // The value names the class's anim tree too, so that the anim builtins take it.
  const AnimSideContext* side = BG_GetAnimSideContext();
  const AnimClassEntity view = EntityView(ent);
  const XAnimSet* set = side ? AnimClass_GetEntityAnims(side, &view) : nullptr;
  const uint32_t tree = set ? static_cast<uint32_t>(Scr_FindAnimTreeIndex(set, kGameScriptAnimUser)) : 0u;
  Scr_ReturnAnim(tree << 16 | static_cast<uint32_t>(a.table->states[a.state].entries[a.alias] & 0xFFFFu));
}

void getAnimAliasSecondName(uint32_t ref) {
  gentity* ent = Self(ref);
  StateArgs a{};
  if (!ent || !GetStateArgs(ent, &a)) return;
  Scr_ReturnText(ScrStr_ToText(a.table->states[a.state].aliases[2 * a.alias + 1]));
}

void getAnimAliasName(uint32_t ref) {
  gentity* ent = Self(ref);
  StateArgs a{};
  if (!ent || !GetStateArgs(ent, &a)) return;
  Scr_ReturnText(ScrStr_ToText(a.table->states[a.state].aliases[2 * a.alias]));
}

void getAnimStateAliasCount(uint32_t ref) {
  gentity* ent = Self(ref);
  if (!ent) return;
  if (!PlayerOrAgent(ent)) return Scr_RaiseError();
  const AnimClassStateTable* table = StatesOf(ent);
  if (!table) return Scr_RaiseError();
  uint32_t state = 0;
  if (!ArgState(table, 0, &state)) return;
  Scr_ReturnInt(table->states[state].aliasCount);
}
