#pragma once
// What the game module's start, frame and stop call in the rest of the game world and in the
// subsystems around it (players, bots and agents, navigation, vehicles).
#include <cstdint>

struct gentity;

// Game world.
void G_RegisterGlassDvars();
void G_LoadGlass();
void G_FreeGlass();
void G_UpdateGlass();
void G_ClearActorSoundQueues();
void G_RunActorSoundQueues();
void G_SpawnScriptables();
void G_MarkScriptableExplosionNodes();
void G_FreeHudElems();
void G_UpdateClientHudElems(gentity* ent);
void G_UpdateActorGroundEntities(gentity* ent, int32_t attach);
void G_UpdateAnimClassEntities();
// The saved history state of a migrated match: its level time, whether its script checksum
// matches the loaded scripts, and its restore.
int32_t G_OpenHistoryState();
bool G_HistoryScriptChecksumMatches();
void G_RestoreHistoryState();

// Players.
void G_PlayerTouchTriggers(gentity* ent);
void G_ClientEndFrame(gentity* ent);

// Bots and agents.
void Agent_RunThink(gentity* ent);
void Agent_RunEndFrame(gentity* ent);
void Bot_RunClientsFrame();
void Bot_InitLevel();
void Agent_InitSlots();
void Bot_LevelShutdown();
void Agent_LevelShutdown();
void Agent_FreeAnimData();

// Navigation.
void AI_RegisterAgentJumpDvars();
void PathNode_ResetEntityLinks();
void AI_FreePaths();

// Vehicles.
void VEH_RegisterDvars();
void VEH_ClearDefSlots();
void VEH_RegisterLevelDefs();
void VEH_ResetSpawnedVehicles();
void VEH_RunFrame();
void VEH_RunPhysicsStep(float seconds);
void VEH_LevelShutdown();
