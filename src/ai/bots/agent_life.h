#pragma once
// Agent slots and their life: the per-map limit, allocation, spawn under either driver, the
// sentient, death and the clearing of all agents at game start and end.
#include <cstdint>

#include "game/shared/user_cmd.h"

struct AIState;
struct Bounds;
struct gentity;

// One per agent: entity number 18 + slot while allocated, 2047 while free.
struct AgentSlot {
  int32_t entityNumber;
  gentity* entity;
  UserCmd cmd;  // the latest command; the think starts from it
};
extern AgentSlot g_agentSlots[24];

// The agent limit for the current map: "scr_<gametype>_maxagents", else
// "scr_default_maxagents", as 0..24.
int32_t Agent_GetMaxAgents();
// Stores the limit into the current match rules.
void Agent_StoreMaxAgents();
// Slots below this are used; never more than the 24 records.
int32_t Agent_MaxAgents();

gentity* Agent_Alloc();
// shape: centre offset then half extents, null for the standing player box; animClass null
// for the bot brain.
void Agent_Spawn(gentity* ent, const float* origin, const float* angles, const char* animClass, const float* shape,
                 int32_t owner);
void Agent_UseBotBrain(gentity* ent);
void Agent_UseAgentAI(gentity* ent);
void SV_AgentSentientInit(gentity* ent);
void Agent_Killed(int32_t slot);
void Agent_ResetAll();
void Agent_ShutdownAll();
void Agent_BindScriptable(gentity* ent);
void Agent_SetEyeViewHeight(gentity* ent);

int32_t Agent_SlotOf(const gentity* ent);
AIState* Agent_GetAIState(const gentity* ent);
bool Agent_UsesAgentAI(int32_t entityNumber);
bool Agent_EntityUsesAgentAI(const gentity* ent);
bool Agent_IsAgentEntity(const gentity* ent);
bool Agent_IsScriptControlled(const gentity* ent);
bool Agent_IsRememberedEntity(const gentity* ent, int32_t entityNumber);
bool Agent_RememberEntity(gentity* ent, int32_t entityNumber);
int32_t Agent_GetVisibleClients(gentity* ent, gentity** out, int32_t capacity);
void Agent_StoreShotKick(gentity* ent, const float* kick);
AIState* Agent_MarkPushed(gentity* ent, bool set, bool which);
void Agent_SetOrigin(gentity* ent, const float* origin, bool teleport);

// The animation-class driver (declared with the rest of it in agent_ai.h).
void Agent_InitAgentAI(AIState* ai, gentity* ent);
void Agent_ReleaseAgentAI(AIState* ai, gentity* ent);
void Agent_AIFrame(gentity* ent);
