// What the game's entities ask of an agent record: whether an entity has one, and the entity
// numbers it remembers, dropped when those entities go.
#include "ai/bots/agent.h"
#include "ai/bots/agent_life.h"
#include "ai/bots/agent_services.h"
#include "ai/bots/bot_think.h"
#include "game/world/g_entity.h"

bool Agent_IsAgentEntityNum(int32_t entityNumber) {
  return entityNumber >= 0 && entityNumber < ENTITY_COUNT && g_entities[entityNumber].agentRec != nullptr;
}

void Agent_ClearRememberedEntity(gentity* agent, int32_t entityNumber) {
  if (!agent->agentRec) return;
  for (uint16_t& remembered : agent->agentRec->rememberedEntities)
    if (remembered == entityNumber) remembered = NoEntityNumber;
}

// The entities an agent may use are the ones it remembers; false when both slots hold
// entities still in use.
bool Agent_EnableEntityUse(gentity* agent, int32_t entityNumber) { return Agent_RememberEntity(agent, entityNumber); }

#include "ai/bots/agent_frame.h"
#include "ai/bots/agent_life.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/world/g_module_services.h"
#include "server/sv_local.h"

int32_t G_AgentEntityOwner(const void* entityRecord) {
  const gentity* ent = static_cast<const gentity*>(entityRecord);
  if (!ent || !ent->agentRec) return NoEntityNumber;
  const gentity* owner = EntHandle_Get(&ent->ownerHandle);
  return owner ? G_EntityNumber(owner) : NoEntityNumber;
}

// The game frame's steps for one agent: its trigger touches, then, for an agent of an
// animation class, its agent-AI frame.
void Agent_RunThink(gentity* ent) {
  Agent_TouchTriggers(ent);
  const int32_t n = G_EntityNumber(ent);
  if (SV_AIFramesOn() && Agent_UsesAgentAI(n) && Bot_IsActiveCombatant(ent) && Agent_SlotOf(ent) < Agent_MaxAgents())
    Agent_AIFrame(ent);
}

void Agent_RunEndFrame(gentity* ent) { Agent_EndFrame(ent); }
void Agent_InitSlots() { Agent_ResetAll(); }
void Agent_LevelShutdown() { Agent_ShutdownAll(); }
