#pragma once
// What the game's entities need of the agents and bots.
#include <cstdint>

struct ClientAnimInfo;
struct gentity;

bool Agent_IsAgentEntityNum(int32_t entityNumber);
bool Agent_IsBotBrainAgentNum(int32_t entityNumber);
// Replaces the entity number by 2047 in the agent's two remembered-entity slots.
void Agent_ClearRememberedEntity(gentity* agent, int32_t entityNumber);
// Lets the agent use the entity again; false when nothing changed.
bool Agent_EnableEntityUse(gentity* agent, int32_t entityNumber);
// When flag is set, marks the agent (or bot client) bumped: bit 64 with flag2, else 32.
void Agent_MarkBumped(gentity* agent, bool flag, bool flag2);
void Bot_MarkBumped(int32_t clientNum, bool flag, bool flag2);
// The agent's path cost multipliers: jump, run, traverse and jump-pair.
void Agent_GetPathCostScales(int32_t entityNumber, float* out4);
// Deaths: the AI's death event, then the agent slot's and the bot's own death steps.
void AI_OnActorDeath(gentity* self, gentity* attacker, int32_t meansOfDeath);
void Agent_OnDeath(gentity* agent);
void Bot_OnDeath(gentity* bot);
// Copies the agent's model and attachment names into its character record.
void Agent_UpdateCharacter(gentity* agent);
// The same copy into a given record; true when the body's model name changed.
bool Agent_StoreCharacterNames(const gentity* agent, ClientAnimInfo* record);
