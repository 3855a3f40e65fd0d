#pragma once
// What perception, threat, damage, missile, script and movement code ask of the bot brain.
// Every hook finds the AI state of a bot-driven entity; callers test for a bot first.
#include <cstdint>

struct AIState;
struct Bounds;
struct gentity;
struct pathnode;
struct Sentient;

// Target eligibility and sighting.
// Whether a bot-brain AI takes bad places of the kind into account.
bool Bot_BadPlaceKindApplies(const AIState* ai, int32_t kind);
bool Bot_CanConsiderTarget(AIState* ai, gentity* ent);
bool Bot_IsTargetOutlined(AIState* ai, const gentity* ent);
bool Bot_IsInViewCone(AIState* ai, gentity* ent);
// Wider cones for targets close by; ent null: the bot's own cone.
float Bot_GetSightConeCos(AIState* ai, const gentity* ent);
bool Bot_IsUsingMountedWeapon(const gentity* ent);
// 0 refuses the notice.
int32_t Bot_OnNoticeSentient(gentity* ent, const Sentient* s, int32_t kind);
void Bot_UpdateEye(gentity* ent);
void Bot_AdvanceSightScore(const Sentient* self, const Sentient* s);
// Advances the sighting score when due; true once it reached its threshold.
bool Bot_UpdateSightScore(const Sentient* self, const Sentient* s);

// Threat selection.
void Bot_SetLastSeenTime(const Sentient* self, const Sentient* s, int32_t value);
bool Bot_KeepsRememberedThreat(const AIState* ai, int32_t bestScore);
// 0 refuses the candidate; avoid says whether the bot should keep away from it.
int32_t Bot_IsThreatCandidate(const Sentient* self, const Sentient* c, int32_t* avoid);
void Bot_AvoidThreat(int32_t avoid, const Sentient* self, const Sentient* c);

// Events from the game.
void Bot_OnEnemyKilled(gentity* dead);
void Bot_OnClientDied(int32_t slot);
void Bot_ClearSentientRecord(const Sentient* self, const Sentient* s);
void Bot_NoticeSentientsNearPoint(gentity* ent, const float* point, float radius, int32_t kind);
// A grenade or projectile warning reached a living bot: it keeps away from the spot.
void Bot_OnGrenadeDanger(AIState* ai, gentity* projectile, const float* position);
void Bot_OnMissileFired(gentity* ent, gentity* missile);
void Bot_OnLinkDisconnected(const pathnode* node, int32_t link);
// 1 when the weapon is carried (or 0 clears the request).
int32_t Bot_RequestWeapon(gentity* ent, uint32_t weapon);
void Bot_SetPendingKick(int32_t client, const float* kick);
AIState* Bot_MarkPushed(int32_t client, int32_t set, int32_t which);
// Breaks the glass the moving entity is about to run into; bounds null sweeps a point.
bool AI_SmashGlassAhead(gentity* ent, const float* direction, const Bounds* bounds = nullptr);
