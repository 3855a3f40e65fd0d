#pragma once
// The scripts the engine calls by name at game start and the callbacks it runs: the engine
// scripts, the game type's, the level's and, when enabled, the bots' and agents' scripts.
#include <cstdint>

#include "script/scr_string.h"

struct gentity;

// Code positions of the callbacks (0 absent).
struct GameScriptCallbacks {
  uint32_t triggerFired;
  uint32_t structPreparation;
  uint32_t structCreation;
  uint32_t gameTypeMain;
  uint32_t startGameType;
  uint32_t playerConnect;
  uint32_t playerDisconnect;
  uint32_t playerDamage;
  uint32_t playerKilled;
  uint32_t vehicleDamage;
  uint32_t keptUnused;
  uint32_t playerLastStand;
  uint32_t playerResume;
  uint32_t gameRestored;
  uint32_t levelMain;
  uint32_t botsGameTypeMain;
  uint32_t botsMain;
  uint32_t botsEntityCallback;
  uint32_t agentsGameTypeMain;
  uint32_t agentsMain;
  uint32_t agentSpawned;
  uint32_t agentDamage;
  uint32_t agentKilled;
  uint32_t scriptedAgent1;
  uint32_t scriptedAgent2;
};
extern GameScriptCallbacks g_scriptCallbacks;

// Game start: every script and callback, in order; a missing required one is a drop error.
void G_LoadLevelScripts();
void G_LoadGameTypeScripts();
void G_LoadBotScripts();
void G_LoadAgentScripts();

void G_RunGameTypeMain();
void G_RunStartGameTypeCallback();
// The level script's main thread (nothing when the map has no script).
void G_RunLevelMain();
void G_RunGameRestoredCallback();
void G_RunBotsMain();
void G_RunAgentsMain();
void G_RunBotsGameTypeMain();
void G_RunAgentsGameTypeMain();
void G_RunPlayerConnectCallback(gentity* player);
void G_RunPlayerResumeCallback(gentity* player);
void G_RunPlayerDisconnectCallback(gentity* player, const char* reason);
// Entities may be null (undefined); direction and point may be null.
void G_RunPlayerDamageCallback(gentity* player, gentity* inflictor, gentity* attacker, int32_t damage,
                               int32_t damageFlags, int32_t meansOfDeath, uint32_t weapon, bool alternate,
                               const float* point, const float* direction, int32_t hitLocation, int32_t timeOffset);
void G_RunAgentDamageCallback(gentity* agent, gentity* inflictor, gentity* attacker, int32_t damage,
                              int32_t damageFlags, int32_t meansOfDeath, uint32_t weapon, bool alternate,
                              const float* point, const float* direction, int32_t hitLocation, int32_t timeOffset);
void G_RunPlayerKilledCallback(gentity* player, gentity* inflictor, gentity* attacker, int32_t damage,
                               int32_t meansOfDeath, uint32_t weapon, bool alternate, const float* direction,
                               int32_t hitLocation, int32_t timeOffset, int32_t deathAnimDuration);
void G_RunAgentKilledCallback(gentity* agent, gentity* inflictor, gentity* attacker, int32_t damage,
                              int32_t meansOfDeath, uint32_t weapon, bool alternate, const float* direction,
                              int32_t hitLocation, int32_t timeOffset, int32_t deathAnimDuration);
void G_RunPlayerSecondDeathCallback(gentity* player, gentity* inflictor, gentity* attacker, int32_t damage,
                                    int32_t meansOfDeath, uint32_t weapon, bool alternate, const float* direction,
                                    int32_t hitLocation, int32_t timeOffset);
void G_RunAgentSpawnedCallback(gentity* agent);
void G_RunBotsEntityCallback(gentity* ent, ScrStringId text, const float* point);
void G_RunTriggerFiredCallback(gentity* trigger);
