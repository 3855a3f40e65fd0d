// What the game's entities ask of an agent record: whether an entity has one, and the entity
// numbers it remembers, dropped when those entities go.
#include "ai/bots/agent.h"
#include "ai/bots/agent_services.h"
#include "game/world/g_entity.h"

bool Agent_IsAgentEntityNum(int32_t entityNumber) {
  return entityNumber >= 0 && entityNumber < ENTITY_COUNT && g_entities[entityNumber].agentRec != nullptr;
}

void Agent_ClearRememberedEntity(gentity* agent, int32_t entityNumber) {
  if (!agent->agentRec) return;
  for (uint16_t& remembered : agent->agentRec->rememberedEntities)
    if (remembered == entityNumber) remembered = NoEntityNumber;
}
