#pragma once
// What a bot knows of its enemies from its perception memory: sight and reaction tests,
// facing, last known and target positions, dropping and forgetting, noticing without sight
// and the combatant searches.
#include <cstdint>

struct AIState;
struct Sentient;
struct gentity;
struct pathnode;
struct PlayerState;
struct ServerClient;

bool Bot_CanSeeSentient(AIState* ai, const Sentient* s);
bool Bot_CanSeeEnemy(AIState* ai);
bool Bot_EnemyVisiblePastReaction(AIState* ai);
bool Bot_EnemySightingRecent(AIState* ai);
bool Bot_IsSentientForgotten(AIState* ai, const gentity* ent);
bool Bot_CanSeeNodeOfPoint(AIState* ai, const float* point);
bool Bot_CanSeeNodeOfSentient(AIState* ai, Sentient* s);
bool Bot_CanSeeNodeOrNeighbour(AIState* ai, const pathnode* node, float* outPoint);
bool Bot_CanSeePointArea(AIState* ai, const float* point, const pathnode* node, float* outPoint);

bool Bot_IsEntityFacingMe(AIState* ai, gentity* ent);
bool Bot_IsEnemyFacingMe(AIState* ai);
bool Bot_IsShieldFighting(AIState* ai);
bool Bot_HasRiotShieldOut(const gentity* ent);
// The time of the knowledge (0 never); out may be null.
int32_t Bot_GetLastKnownPosition(AIState* ai, const gentity* ent, float* out);
bool Bot_GetEnemyTargetPosition(AIState* ai, const gentity* ent, float* out);
bool Bot_EnemyLastSeenLongAfterOthers(AIState* ai);
void Bot_DropEnemy(AIState* ai);
void Bot_ForgetEnemy(AIState* ai);
void Bot_EndEnemySearch(AIState* ai);
void Bot_AddDangerArcBadPlace(gentity* ent, gentity* source, const float* point, float radius, int32_t durationMs);

void Bot_SenseNearbyEnemies(AIState* ai);
// Enemies within 700 units of the bot's own watched devices are noticed.
void Bot_NoticeNearOwnDevices(AIState* ai);
// Distance to the nearest hostile jamming device plus 0.001; 0 when there is none.
float Bot_NearestHostileDeviceDistance(AIState* ai);
bool Bot_IsTargetMarked(AIState* ai, const gentity* ent);
bool Bot_RollHardwareNotice(AIState* ai, const gentity* ent);
bool Bot_ShouldIgnoreNotice(AIState* ai, const Sentient* s, const float* position, const pathnode* node, int32_t kind);

bool Bot_IsActiveSentientEntity(const gentity* ent);
bool Bot_IsClientPlaying(const ServerClient* client);
bool Bot_IsVehicleTarget(const gentity* ent);
int32_t Bot_FindCombatants(gentity* ent, const float* point, float maxDist, bool botsOnly, bool exclude, bool seenOnly,
                           int32_t teamMask, gentity** out, int32_t capacity);
gentity* Bot_FindNearestCombatant(gentity* ent, const float* point, bool botsOnly, int32_t teamMask);
bool Bot_HasCombatantNear(AIState* ai, float distance, bool alliesOnly);

// The mark entry the player state holds for the target's mark set: the value + 1 in bits 0..2
// and the flag in bit 3; 0 when the target is in no set.
int32_t Bot_GetTargetMark(const PlayerState* ps, const gentity* target);
// Player-state facts the brain reads that the shared rules do not keep yet.
uint32_t Bot_GetRevealMask(const PlayerState* ps);
