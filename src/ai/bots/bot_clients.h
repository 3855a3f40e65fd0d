#pragma once
// Bot clients: telling bots apart, brain set-up and release with the client slot, names,
// the bot settings and the sentient dump.
#include <cstdint>

struct gentity;
struct ServerClient;
struct Sentient;
struct AIState;

bool SV_IsBotClientNum(int32_t clientNum);
bool SV_IsBotEntity(const gentity* ent);
bool Bot_IsBotEntity(const gentity* ent);
void Bot_InitClientBrain(ServerClient* client);
void Bot_OnClientDisconnect(int32_t clientNum);
void Bot_ClearClientAIArea(int32_t clientNum);
void Bot_PeriodicUpdate(AIState* ai);
bool Bot_IsNameInUse(const char* name);
void Bot_RegisterDvars();
void Bot_DumpSentient(const Sentient* s);
// Forgets the names table's rows (tests load tables of their own).
void Bot_ResetNameTable();
