// Agent slots and their life from allocation to the next game start.
#include "ai/bots/agent_life.h"

#include <cctype>
#include <cstring>

#include "ai/bots/agent.h"
#include "ai/bots/agent_frame.h"
#include "ai/bots/ai_state.h"
#include "ai/bots/agent_services.h"
#include "ai/bots/bot_difficulty.h"
#include "ai/bots/bot_think.h"
#include "ai/bots/bot_memory.h"
#include "ai/nav/ai_events.h"
#include "ai/nav/sentient.h"
#include "anim/anim_class.h"
#include "anim/dobj.h"
#include "anim/xmodel.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/print.h"
#include "core/strings.h"
#include "database/assets/models.h"
#include "game/players/p_client_life.h"
#include "game/players/p_player_words.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_anim_side.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_rules.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/world/g_actor_sounds.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_level.h"
#include "game/world/g_level_scripts.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_scriptable.h"
#include "net/net_const_strings.h"
#include "script/scr_string.h"
#include "server/sv_past_positions.h"
#include "server/sv_world.h"
#include "ui/match_rules.h"

// Holds the fixed pool of agent slots and takes agents through allocation, spawn, change of
// driver, death, reset and shutdown. Slot i pairs with g_agents[i] and entity
// AI_FIRST_AGENT_ENTITY + i, and is free while its entityNumber is NoEntityNumber. Agent_Alloc
// binds a free slot and gives it a sentient and a bot brain; Agent_Spawn then wipes entity and
// record, restores what must survive and starts the agent AI for an animation class or the bot
// brain otherwise. Death strips the entity but leaves the slot bound, so the agent can be spawned
// again; Agent_ResetAll frees the slots.
AgentSlot g_agentSlots[AGENT_COUNT];

namespace {

constexpr int32_t kDiagChannel = 0x800F;
constexpr int32_t kBotBrainClipMask = 0x2814011;
constexpr int32_t kBotBrainContents = 0x2000000;
constexpr int32_t kAgentAIClipMask = 0x2820015;
constexpr int32_t kAgentAIContents = 0x4000;
constexpr uint32_t kSecondFlagRespawn = EF_TELEPORT;

// "agent%i" into 7 bytes: two-digit slots lose their last digit (slot 10 reads agent1).
constexpr size_t kDisplayNameBytes = 7;
static_assert(sizeof(Agent::displayName) >= kDisplayNameBytes);
void FormatDisplayName(Agent* a, int32_t slot) { Com_FormatInto(a->displayName, kDisplayNameBytes, "agent%i", slot); }

// The low byte of the string's leading integer, capped at the slot count.
int32_t ParseMaxAgents(const char* text) {
  // Digits are read into an unsigned value, which wraps on overflow, and reading stops at the
  // first other character. "12x" gives 12, "256" gives 0, and "-1" gives 255, which the cap brings
  // down to AGENT_COUNT.
  const char* p = text;
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10u + static_cast<uint32_t>(*p++ - '0');
  if (negative) v = 0u - v;
  const int32_t low = static_cast<int32_t>(v & 0xffu);
  return low < AGENT_COUNT ? low : AGENT_COUNT;
}

void SetStandingViewHeight(PlayerState* ps) {
  const int32_t h = BG_GetStandingViewHeight();
  ps->eyeHeightGoal = h;
  ps->eyeHeight = static_cast<float>(h);
}

// The clip mask stays until the driver changes, but Agent_EndFrame writes its own contents for an
// active agent, so the contents set here last until then.
void UseBotBrainCollision(gentity* ent) {
  ent->moveClipMask = kBotBrainClipMask;
  ent->world.contents = kBotBrainContents;
}

// Ties the slot to its one possible entity and resets the slot's command. Agent_Spawn has to call
// it again because its wipe clears the entity number.
void Bind(int32_t slot) {
  AgentSlot& s = g_agentSlots[slot];
  s.entityNumber = AI_FIRST_AGENT_ENTITY + slot;
  s.cmd = {};
  s.entity = &g_entities[s.entityNumber];
  s.entity->entityState.entityNum = s.entityNumber;
}

// Brings the slot's animation records, entity and agent record to a blank state, so a caller must
// first save what should survive. The wipe covers ci->animTree too: FreeCharacterTree has to run
// before a used slot is set up again, as it does on death and reset.
void InitEntity(int32_t slot) {
  const int32_t n = AI_FIRST_AGENT_ENTITY + slot;
  gentity* ent = &g_entities[n];
  if (ClientAnimInfo* ci = BG_GetClientAnimInfo(n)) {
    std::memset(static_cast<void*>(ci), 0, sizeof(*ci));
    ci->clientNumber = n;
    ci->modelValid = 1;
    ci->rebuildModel = 1;
  }
  // The game's character record, whose team "agentteam" keeps beside the agent's own.
  GameClientAnimInfo& gi = g_clientAnimInfo[n];
  void* model = gi.animModel;
  std::memset(static_cast<void*>(&gi), 0, sizeof(gi));
  gi.animModel = model;
  gi.entityNumber = n;
  gi.inUse = gi.flag = 1;
  gi.team = 3;
  G_InitEntityState(ent);
  ent->handlerRow = 0;
  *BG_EntityWord(&ent->entityState, ES_WORD_CLIENT_NUMBER) = n;
  Agent* a = &g_agents[slot];
  ent->agentRec = a;
  std::memset(static_cast<void*>(a), 0, sizeof(*a));
  EntHandle_Set(&ent->ownerHandle, nullptr);
  ent->world.owner = 0;
  a->state.entityNumber = n;
  a->state.team = 3;
  a->state.name = 0;
  a->ps.entityNumber = n;
  PS_SetWord(&a->ps, PS_BODY_CLONE_SLOT_OFFSET, -1);
  PS_SetWord(&a->ps, PS_ATTACKER_OFFSET, NoEntityNumber);
  // The wipe leaves 0 here, which would multiply the damage kicks in Agent_DamageFeedback down to
  // nothing.
  PS_SetFloat(&a->ps, PS_DAMAGE_KICK_SCALE_OFFSET, 1.0f);
}

void FreeCharacterTree(int32_t n) {
  ClientAnimInfo* ci = BG_GetClientAnimInfo(n);
  if (!ci || !ci->animTree) return;
  XAnimTree_FreeScriptOwned(ci->animTree);
  // Cleared so that a second call finds nothing to free; death and Agent_ResetAll can both reach
  // the same slot.
  ci->animTree = nullptr;
}

XAnimSet* AnimClassSet(int32_t index) {
  const AnimSideContext* side = BG_GetAnimSideContext();
  return side ? side->classAnims[index & 7] : nullptr;
}

XAnimSet* PlayerAnimSet() {
  const BgContext* bg = BG_GetContext();
  return bg ? bg->animTree : nullptr;
}

// Agents of an animation class are set up and driven by the agent AI.
void RunDriver(gentity* ent, AIState* ai, int32_t slot, bool animClass) {
  if (animClass) {
    // The mark is 0 while the bot brain drives, so its path is stopped before the agent AI takes
    // over the same AIState.
    if (ai->agentAIMark == 0) Bot_StopPath(ai);
    Agent_InitAgentAI(ai, ent);
    Agent_SetEyeViewHeight(ent);
    ent->moveClipMask = kAgentAIClipMask;
    ent->world.contents = kAgentAIContents;
    Agent_AIFrame(ent);
  } else {
    Agent_ReleaseAgentAI(ai, ent);
    Bot_InitBrain(ai, ent);
    Bot_ResetBrain(ai);
    SetStandingViewHeight(&ent->agentRec->ps);
    UseBotBrainCollision(ent);
    // Makes the first move at once. Agent_Spawn has set the command time to now and the last move
    // to 100 ms ago, so this move covers 100 ms.
    Agent_ClientThink(ent, &ent->agentRec->cmd);
  }
  (void)slot;
}

}  // namespace

// Looks for the limit of the current game type, as in scr_dm_maxagents, then for the default one.
// A missing or empty value counts as unset, and with neither set there are no agents.
int32_t Agent_GetMaxAgents() {
  char name[256];
  Com_FormatInto(name, sizeof(name), "scr_%s_maxagents", Dvar_GetStringByName("g_gametype"));
  const Dvar* d = Dvar_FindByName(name);
  if (!d || !d->current.string || !*d->current.string) d = Dvar_FindByName("scr_default_maxagents");
  if (!d || !d->current.string || !*d->current.string) return 0;
  return ParseMaxAgents(d->current.string);
}

void Agent_StoreMaxAgents() {
  if (MatchRulesData* rules = MatchRules_GetCurrent()) rules->maxAgents = static_cast<uint8_t>(Agent_GetMaxAgents());
}

// The limit the loops here use. It comes from the level, not from the dvars, and is 0 while the
// level has no agents array.
int32_t Agent_MaxAgents() {
  if (!level.agents) return 0;
  const int32_t n = level.maxAgents;
  return n < 0 ? 0 : (n > AGENT_COUNT ? AGENT_COUNT : n);
}

int32_t Agent_SlotOf(const gentity* ent) {
  if (!ent || !ent->agentRec) return -1;
  const int32_t slot = static_cast<int32_t>(ent->agentRec - g_agents);
  return slot >= 0 && slot < AGENT_COUNT ? slot : -1;
}

AIState* Agent_GetAIState(const gentity* ent) { return Agent_GetAIStateBySlot(Agent_SlotOf(ent)); }

bool Agent_UsesAgentAI(int32_t entityNumber) {
  const AIState* ai = Agent_GetAIStateBySlot(entityNumber - AI_FIRST_AGENT_ENTITY);
  return ai && ai->agentAIMark != 0;
}

bool Agent_EntityUsesAgentAI(const gentity* ent) {
  const AIState* ai = Agent_GetAIState(ent);
  return ai && ai->agentAIMark != 0;
}

bool Agent_IsAgentEntity(const gentity* ent) { return ent && ent->agentRec; }

bool Agent_IsBotBrainAgentNum(int32_t entityNumber) {
  if (!Agent_IsAgentEntityNum(entityNumber)) return false;
  const AIState* ai = Agent_GetAIStateBySlot(entityNumber - AI_FIRST_AGENT_ENTITY);
  return ai && ai->agentAIMark == 0;
}

bool Agent_IsScriptControlled(const gentity* ent) {
  return ent && ent->agentRec && (ent->agentRec->controlFlags & AGENT_SCRIPTED);
}

void SV_AgentSentientInit(gentity* ent) {
  Sentient* s = Sentient_Alloc(SENTIENT_CLIENT_LIKE);
  if (!s) {
    Com_RaiseError(ERR_DROP, "SV_AgentSentientInit(): Couldn't allocate sentient\n");
    return;
  }
  ent->sentientRec = s;
  Com_PrintToChannel(kDiagChannel, "Sentient %d allocated for agent %d\n", Sentient_GetIndex(s), G_EntityNumber(ent));
  Sentient_Attach(s, ent, 0);
}

// Takes the lowest free slot within the level's limit and returns null when there is none. The
// agent is not yet active; Agent_Spawn sees to that. The script callback comes last, so script
// gets an agent whose sentient and brain are set up.
gentity* Agent_Alloc() {
  const int32_t count = Agent_MaxAgents();
  int32_t slot = -1;
  for (int32_t i = 0; i < count && slot < 0; ++i)
    if (g_agentSlots[i].entityNumber == NoEntityNumber) slot = i;
  if (slot < 0) return nullptr;
  Bind(slot);
  InitEntity(slot);
  gentity* ent = g_agentSlots[slot].entity;
  AIState* ai = Agent_GetAIStateBySlot(slot);
  Bot_ApplyMatchDifficulty(ai);
  SV_AgentSentientInit(ent);
  Agent_ReleaseAgentAI(ai, ent);
  Bot_InitBrain(ai, ent);
  Bot_ResetBrain(ai);
  SetStandingViewHeight(&ent->agentRec->ps);
  UseBotBrainCollision(ent);
  G_RunAgentSpawnedCallback(ent);
  return ent;
}

// Saves what must survive, wipes the entity and agent record, then rebuilds both. The shape holds
// six floats, box centre then half sizes, and may be null; an owner of NoEntityNumber means none.
// An entity that is no agent is ignored.
void Agent_Spawn(gentity* ent, const float* origin, const float* angles, const char* animClass, const float* shape,
                 int32_t owner) {
  const int32_t slot = Agent_SlotOf(ent);
  if (slot < 0) return;
  const int32_t n = AI_FIRST_AGENT_ENTITY + slot;
  // Both unlinks must come before the wipe, which would erase the entity's own links while its
  // parent and the world still refer to it.
  G_EntityUnlinkIfLinked(ent);
  if (ent->world.linked) SV_UnlinkWorldEntity(&ent->world);

  Agent* a = &g_agents[slot];
  const int32_t keptCmdTime = a->lastCmdTime;
  Sentient* keptSentient = ent->sentientRec;
  const uint16_t keptModel = ent->model;
  const int32_t keptSpawnCount = PS_Word(&a->ps, PS_SPAWN_COUNT_OFFSET);
  const uint32_t keptRespawnBit = a->ps.entityFlags & kSecondFlagRespawn;
  uint16_t keptAttachModels[ENTITY_ATTACH_COUNT];
  ScrStringId keptAttachTags[ENTITY_ATTACH_COUNT];
  std::memcpy(keptAttachModels, ent->attachModels, sizeof(keptAttachModels));
  std::memcpy(keptAttachTags, ent->attachTags, sizeof(keptAttachTags));
  const int32_t keptName = a->state.name;
  // Script sets "agenthealth" before the spawn; the record is cleared below.
  const int32_t keptMaxHealth = a->maxHealth;

  std::memset(static_cast<void*>(ent), 0, sizeof(*ent));
  Bind(slot);
  InitEntity(slot);
  ent->isLive = 1;
  ent->sentientRec = keptSentient;
  ent->model = keptModel;
  std::memcpy(ent->attachModels, keptAttachModels, sizeof(keptAttachModels));
  std::memcpy(ent->attachTags, keptAttachTags, sizeof(keptAttachTags));
  // The world's word is what traces read: an owner and the agent it owns pass through each other.
  if (owner != NoEntityNumber && owner >= 0 && owner < ENTITY_COUNT) {
    EntHandle_Set(&ent->ownerHandle, &g_entities[owner]);
    // Stored one higher because 0 means no owner: entity 5 is kept as 6.
    ent->world.owner = static_cast<uint16_t>(owner + 1);
  }

  ent->entityState.typeWords[ES_WORD_GROUND - 21] = NoEntityNumber;
  *BG_EntityWord(&ent->entityState, ES_WORD_BODY_KIND) = ES_BODY_KIND_ACTOR;
  UseBotBrainCollision(ent);

  // This word carries the animation class: bit 0 says that one is used and bits 13 to 15 hold its
  // index, so index 3 on a cleared word gives 0x6001. Agent_UpdateModelInfo and
  // Agent_BindScriptable read bit 0 back. Without a class the low 21 bits are cleared.
  uint32_t* animWord = reinterpret_cast<uint32_t*>(BG_EntityWord(&ent->entityState, ES_WORD_ANIMS));
  ClientAnimInfo* ci = BG_GetClientAnimInfo(n);
  bool usesAnimClass = false;
  if (animClass) {
    int32_t index = 0;
    if (!NCS_FindAnimClassIndex(animClass, &index)) {
      Com_RaiseError(ERR_DROP, "Trying to spawn agent with unknown animation class %s\n", animClass);
      return;
    }
    usesAnimClass = true;
    if (ci) {
      if (XAnimSet* set = AnimClassSet(index)) ci->animTree = XAnimTree_CreateScriptOwned(set);
      ci->useAnimClass = 1;
      ci->lowerAnim = 0;
    }
    *animWord = (*animWord & 0xffffu & ~(7u << 13)) | (static_cast<uint32_t>(index & 7) << 13) | 1u;
  } else {
    if (ci) {
      if (XAnimSet* set = PlayerAnimSet()) ci->animTree = XAnimTree_CreateScriptOwned(set);
      ci->useAnimClass = 0;
    }
    *animWord &= ~0x1fffffu;
  }
  if (ci) std::memset(&ci->mantle, 0, sizeof(ci->mantle));

  G_InitEntityModel(ent, false);
  SV_LinkWorldEntity(&ent->world);
  const ScrStringId agentName = G_ScrConstString("agent");
  ScrStr_SetField(&ent->code_classname, agentName);
  ScrStr_SetField(&ent->classname, agentName);
  ent->handlerRow = 0;
  ent->gameFlags = 0x20;
  // The default box is 30 units wide and 70 high with its bottom at the origin. The link above
  // came before this box; Agent_EndFrame links the entity again with it.
  if (shape)
    ent->world.box = Bounds{{shape[0], shape[1], shape[2]}, {shape[3], shape[4], shape[5]}};
  else
    ent->world.box = Bounds{{0.0f, 0.0f, 35.0f}, {15.0f, 15.0f, 35.0f}};

  PlayerState* ps = &a->ps;
  a->state.name = keptName;
  FormatDisplayName(a, slot);
  a->controlFlags |= AGENT_ACTIVE;
  a->lastCmdTime = keptCmdTime;
  // Flips the bit against its value before the wipe, so that each spawn shows as a change: it is
  // set if it was clear and cleared if it was set. Agent_SetOrigin flips the same bit for a
  // teleport.
  ps->entityFlags = (ps->entityFlags & ~kSecondFlagRespawn) | (keptRespawnBit ^ kSecondFlagRespawn);
  a->state.team = 3;
  a->state.entityNumber = n;
  ps->entityNumber = n;
  PS_SetWord(ps, PS_SPAWN_COUNT_OFFSET, keptSpawnCount + 1);
  ps->turretEnt = NoEntityNumber;
  ps->moverEnt = NoEntityNumber;
  ps->groundEntity = NoEntityNumber;
  ps->useEnt = NoEntityNumber;
  ps->chargeTarget = NoEntityNumber;
  ps->vehicleEnt = NoEntityNumber;
  PS_SetWord(ps, PS_VIEW_LINK_ENTITY_OFFSET, NoEntityNumber);
  ps->scriptSpeedFactor = 1.0f;
  a->weaponScales[0] = a->weaponScales[1] = 1.0f;

  // Bind has just reset the slot's command. This copy has to come before Agent_SetViewAngles,
  // which works out the angle offsets from a->cmd.
  a->cmd = g_agentSlots[slot].cmd;
  a->cmd.buttonBits &= ~0x300u;
  a->rememberedEntities[0] = a->rememberedEntities[1] = NoEntityNumber;

  G_SetEntityOrigin(ent, origin);
  std::memcpy(ps->position, origin, sizeof(ps->position));
  Agent_SetViewAngles(ent, angles);

  a->cmd.time = level.time;
  ps->lastCommandTime = level.time - 100;
  ent->lastEventTime = level.time;
  ps->moveType = 0;
  a->maxHealth = keptMaxHealth;
  // Without a health set by script beforehand, the entity starts with 100.
  ent->health = ent->maxHealth = a->maxHealth > 0 ? a->maxHealth : 100;

  // Agent_EndFrame activates the entity and fills its state, whose kind Agent_BindScriptable
  // reads. The driver comes last because it sets its own contents, which Agent_EndFrame would
  // otherwise overwrite.
  Agent_EndFrame(ent);
  Agent_BindScriptable(ent);
  RunDriver(ent, Agent_GetAIStateBySlot(slot), slot, usesAnimClass);
  SV_ClearArchivedClientPositions(n);
}

void Agent_BindScriptable(gentity* ent) {
  const uint32_t word = static_cast<uint32_t>(*BG_EntityWord(&ent->entityState, ES_WORD_ANIMS));
  if (word & 1u) {
    AnimClassEntity e{};
    e.entityNumber = G_EntityNumber(ent);
    e.entityType = ent->entityState.kind;
    e.packedAnimState = word;
    if (const AnimClass* cls = AnimClass_GetForEntity(&e))
      if (cls->scriptable) {
        G_BindAgentScriptable(ent, cls->scriptable);
        return;
      }
  }
  // Also reached by a class that has no scriptable, so a binding left from an earlier class is
  // dropped.
  if (G_ScriptableOwnsEntity(ent)) G_UnbindAgentScriptable(ent);
}

// Switches a living agent over without respawning it. The agent AI is released first, since the
// bot brain is set up in the same AIState.
void Agent_UseBotBrain(gentity* ent) {
  AIState* ai = Agent_GetAIState(ent);
  if (!ai) return;
  Agent_ReleaseAgentAI(ai, ent);
  Bot_InitBrain(ai, ent);
  Bot_ResetBrain(ai);
  SetStandingViewHeight(&ent->agentRec->ps);
  UseBotBrainCollision(ent);
}

void Agent_UseAgentAI(gentity* ent) {
  AIState* ai = Agent_GetAIState(ent);
  if (!ai) return;
  if (ai->agentAIMark == 0) Bot_StopPath(ai);
  Agent_InitAgentAI(ai, ent);
  Agent_SetEyeViewHeight(ent);
  ent->moveClipMask = kAgentAIClipMask;
  ent->world.contents = kAgentAIContents;
}

// Takes the eye height from the tag_eye bone in its model's base pose, truncated to a whole unit,
// and falls back to the standing height if a lookup fails. The bone number counts across the whole
// DObj, so the model's first bone is subtracted: bone 12 in a model starting at 10 is its bone 2.
void Agent_SetEyeViewHeight(gentity* ent) {
  int32_t h = BG_GetStandingViewHeight();
  if (const DObj* obj = DObj_GetForEntity(ent)) {
    uint8_t bone = 0xff;
    int32_t first = 0;
    if (DObj_FindBoneByName(obj, G_ScrConstString("tag_eye"), &bone)) {
      const int32_t model = DObj_ModelOfBone(obj, bone, &first);
      const XModel* m = model >= 0 ? DObj_GetModel(obj, model) : nullptr;
      const DObjBoneMatrix* base = m ? XModel_GetBaseMatrices(m) : nullptr;
      if (base) h = static_cast<int32_t>(base[bone - first].trans[2]);
    }
  }
  ent->agentRec->ps.eyeHeightGoal = h;
  ent->agentRec->ps.eyeHeight = static_cast<float>(h);
}

namespace {

// What the entity loses when its agent dies: children, model, agent AI, handles, classnames,
// scriptable binding, use state; it stays allocated and invisible.
void ReleaseOnDeath(gentity* e) {
  const int32_t n = G_EntityNumber(e);
  while (gentity* child = e->firstLinkedChild) {
    G_EntityNotify(child, G_ScrConstString("invalid_parent"), 0);
    G_EntityUnlinkIfLinked(child);
    // Each pass expects the unlink to bring up the next child. If the head of the list has not
    // moved, stopping here prevents an endless loop.
    if (e->firstLinkedChild == child) break;
  }
  if (DObj_GetForEntity(e)) DObj_FreeForEntityNum(n);
  AIState* ai = Agent_GetAIState(e);
  if (ai && ai->agentAIMark) {
    Agent_ReleaseAgentAI(ai, e);
    G_FreeEntityScriptData(e);
  }
  FreeCharacterTree(n);
  EntHandle_ClearAllForEntity(e);
  ScrStr_SetField(&e->code_classname, 0);
  ScrStr_SetField(&e->classname, 0);
  if (G_ScriptableOwnsEntity(e)) G_UnbindAgentScriptable(e);
  G_ClearActorRecord(e);
  Agent* a = e->agentRec;
  a->controlFlags = 0;
  EntHandle_Set(&a->useEntity, nullptr);
  ScrStr_SetField(&a->riotShieldTag, 0);
  e->world.serverFlags = static_cast<uint8_t>((e->world.serverFlags & ~0x0au) | 0x01u);
  e->damageable = 0;
  e->world.contents = 0;
  e->entityState.kind = ET_INVISIBLE;
  SV_LinkWorldEntity(&e->world);
}

}  // namespace

// Ignores slots out of range, which covers the -1 that Agent_SlotOf gives for a non-agent. The
// team event goes out before the release, and the slot stays bound, so Agent_Alloc will not hand
// it out again.
void Agent_Killed(int32_t slot) {
  if (slot < 0 || slot >= AGENT_COUNT) return;
  gentity* e = &g_entities[AI_FIRST_AGENT_ENTITY + slot];
  Agent* a = &g_agents[slot];
  a->controlFlags = (a->controlFlags & ~AGENT_ACTIVE) | AGENT_DEAD;
  AIEvent_BroadcastToTeam(e->sentientRec, 7);
  ReleaseOnDeath(e);
  // The death state must survive the release, which clears the control word.
  a->controlFlags = AGENT_DEAD;
  // An agent never given a brain (allocated outside Agent_Alloc) has none to reset.
  AIState* ai = Agent_GetAIStateBySlot(slot);
  if (ai->agentAIMark == 0 && ai->head.entity) Bot_ResetBrain(ai);
}

// The die handler's call.
void Agent_OnDeath(gentity* e) { Agent_Killed(Agent_SlotOf(e)); }

// Frees the slots and drops what their AI states still hold: the agent AI or a path, and the
// memory events with their write index. Agent_ShutdownAll, by contrast, only stops the drivers and
// leaves the slots bound.
void Agent_ResetAll() {
  const int32_t count = Agent_MaxAgents();
  for (int32_t i = 0; i < count; ++i) {
    g_agentSlots[i].entityNumber = NoEntityNumber;
    g_agents[i].controlFlags = 0;
    g_agents[i].state.entityNumber = NoEntityNumber;
    FreeCharacterTree(AI_FIRST_AGENT_ENTITY + i);
    AIState* ai = Agent_GetAIStateBySlot(i);
    if (ai->agentAIMark)
      Agent_ReleaseAgentAI(ai, &g_entities[AI_FIRST_AGENT_ENTITY + i]);
    else if (AIPath_HasPath(&ai->head.path))
      AIPath_Clear(&ai->head.path);
    std::memset(ai->profile.memoryEvents, 0, sizeof(ai->profile.memoryEvents));
    ai->profile.memoryWriteIndex = 0;
  }
  // Slots past the limit stay free too, so no loop over all 24 finds a stale one.
  for (int32_t i = count; i < AGENT_COUNT; ++i) g_agentSlots[i].entityNumber = NoEntityNumber;
}

void Agent_ShutdownAll() {
  const int32_t count = Agent_MaxAgents();
  for (int32_t i = 0; i < count; ++i) {
    if (g_agentSlots[i].entityNumber == NoEntityNumber) continue;
    AIState* ai = Agent_GetAIStateBySlot(i);
    if (ai->agentAIMark)
      Agent_ReleaseAgentAI(ai, &g_entities[AI_FIRST_AGENT_ENTITY + i]);
    else
      Bot_StopPath(ai);
  }
}

bool Agent_IsRememberedEntity(const gentity* ent, int32_t k) {
  if (!ent || !ent->agentRec) return false;
  for (uint16_t r : ent->agentRec->rememberedEntities)
    if (r == k) return true;
  return false;
}

// Keeps two entities without duplicates. A slot already holding k wins over a free one; otherwise
// slot 0 is preferred, being looked at last. A slot whose entity is no longer live counts as free,
// and false means both hold other live entities.
bool Agent_RememberEntity(gentity* ent, int32_t k) {
  if (!ent || !ent->agentRec) return false;
  uint16_t* slots = ent->agentRec->rememberedEntities;
  int32_t found = -1;
  for (int32_t i = 1; i >= 0; --i) {
    if (slots[i] == k) {
      found = i;
      break;
    }
    const bool stale = slots[i] >= ENTITY_COUNT || !g_entities[slots[i]].isLive;
    if (slots[i] == NoEntityNumber || stale) found = i;
  }
  if (found < 0) return false;
  slots[found] = static_cast<uint16_t>(k);
  return true;
}

// Reads the visibility already recorded in the agent's AI state, without tracing anew. Entities 0
// to 17 are tried in order, so a small capacity keeps the lowest numbers, and out is written only
// up to the returned count.
int32_t Agent_GetVisibleClients(gentity* ent, gentity** out, int32_t capacity) {
  AIState* ai = Agent_GetAIState(ent);
  if (!ai) return 0;
  int32_t count = 0;
  for (int32_t c = 0; c < 18 && count < capacity; ++c) {
    gentity* other = &g_entities[c];
    if (!Bot_IsActiveCombatant(other) || !other->gameClient || !other->sentientRec) continue;
    if (ai->head.sentientInfo[Sentient_GetIndex(other->sentientRec)].visible) out[count++] = other;
  }
  return count;
}

// A new kick replaces one still pending; the two are not added. Dead agents store none.
void Agent_StoreShotKick(gentity* ent, const float* kick) {
  AIState* ai = Agent_GetAIState(ent);
  // The pending kick that the bot aim turns into the next command's view.
  if (ai && ent->health > 0) std::memcpy(ai->brain.viewKickPending, kick, sizeof(ai->brain.viewKickPending));
}

// Sets bit 0x40 or 0x20 as which says. Agent_Think clears both at the end of its next think. The
// AI state is returned even if nothing was set.
AIState* Agent_MarkPushed(gentity* ent, bool set, bool which) {
  AIState* ai = Agent_GetAIState(ent);
  if (ai && set) ai->brain.brainFlags |= which ? 0x40u : 0x20u;
  return ai;
}

void Agent_MarkBumped(gentity* ent, bool flag, bool flag2) { Agent_MarkPushed(ent, flag, flag2); }

// Places the agent one unit above the given point, so a height of 100 becomes 101. The teleport
// bit is flipped before the conversion so that the entity state carries it too.
void Agent_SetOrigin(gentity* ent, const float* origin, bool teleport) {
  if (!ent || !ent->agentRec) return;
  PlayerState* ps = &ent->agentRec->ps;
  ps->position[0] = origin[0];
  ps->position[1] = origin[1];
  ps->position[2] = origin[2] + 1.0f;
  if (teleport) ps->entityFlags ^= kSecondFlagRespawn;
  BG_PlayerStateToEntityState(ps, &ent->entityState, true);
  std::memcpy(ent->world.origin, ps->position, sizeof(ent->world.origin));
}
