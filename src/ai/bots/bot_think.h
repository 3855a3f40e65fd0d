#pragma once
// One bot think: the step sequence that turns an AI state into one user command, and the
// frame driver that runs perception and the bot clients' thinks.
#include <cstdint>

struct AIState;
struct gentity;
struct ServerClient;
struct UserCmd;
struct PlayerState;

// The think steps, in the order the think runs them.
void Bot_ThinkSense(AIState* ai);
void Bot_ThinkSeeSentients(AIState* ai);
void Bot_ThinkAimError(AIState* ai, UserCmd* cmd);
void Bot_ThinkEnemy(AIState* ai);
void Bot_ThinkAim(AIState* ai);
void Bot_ThinkEnemyDistance(AIState* ai);
void Bot_ThinkShieldNeed(AIState* ai);
void Bot_ThinkWeaponSwitch(AIState* ai, UserCmd* cmd);
void Bot_ThinkMovement(AIState* ai, UserCmd* cmd);
void Bot_ThinkWeaponRange(AIState* ai, UserCmd* cmd);
void Bot_ThinkFire(AIState* ai, UserCmd* cmd);
void Bot_ThinkReload(AIState* ai, UserCmd* cmd);
void Bot_ThinkAdsButton(AIState* ai, UserCmd* cmd);
void Bot_ThinkScriptButtons(AIState* ai, UserCmd* cmd);
void Bot_ThinkVisibleEnemyList(AIState* ai);
void Bot_ThinkMeleeTarget(AIState* ai, UserCmd* cmd);
void Bot_ThinkSightToggle(AIState* ai, UserCmd* cmd);
bool Bot_IsOnZoomTurret(const AIState* ai);
bool Bot_IsFiring(const AIState* ai, const UserCmd* cmd);
void Bot_UpdateStrafe(AIState* ai);
bool Bot_ApplyStrafeMove(AIState* ai, UserCmd* cmd);
void Bot_TrackSentientMove(const struct Sentient* s);
bool Bot_IsTargetRevealed(const AIState* ai, const gentity* target);
void Bot_ReactToKillerMemory(AIState* ai);
// Movement and goal answers the perception steps ask.
bool Bot_IsCamping(const AIState* ai);
bool Bot_WantsSlide(AIState* ai);
void Bot_UpdateZoneStats();
void Bot_BuildEnclosedNodeBits();

void Bot_KeepCurrentWeapon(UserCmd* cmd, const PlayerState* ps);
void Bot_NotifyCommandChanges(AIState* ai, const UserCmd* cmd);
void Bot_UpdatePerception(gentity* ent, bool full);
// Runs the sixteen steps in order (and, for bot clients, the sight toggle).
void Bot_RunThinkSteps(AIState* ai, UserCmd* cmd, bool client);
// The agents' sequence: the use think, when enabled, comes before the visible-enemy list.
void Bot_RunAgentThinkSteps(AIState* ai, UserCmd* cmd, bool useEnabled);

// In use, has a sentient, playing (clients) or an agent entity, visible, team 1 or 2.
bool Bot_IsActiveCombatant(const gentity* ent);

extern int32_t aiGameTypeIndex;
void AI_RunPerceptionFrame();
void Bot_RunClientsFrame();
void Bot_ClientThink(ServerClient* client, UserCmd* cmd);
void Bot_SubmitClientCmds(UserCmd* cmds);
void Bot_SpectatorUsercmd(ServerClient* client, const UserCmd* cmd);
