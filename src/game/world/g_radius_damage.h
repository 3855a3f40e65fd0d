#pragma once
// Blasts: damage over a radius for what sees the blast, how much of a target sees it, the push
// that damage gives a player, and flashbangs.
#include <cstdint>

#include "script/scr_string.h"

struct gentity;
struct PlayerState;

// While non-zero, entities with a client take no radius damage.
extern int32_t g_radiusDamageExcludeClients;
// The value scripts set; their radius damage puts it in force for the call.
extern int32_t g_radiusDamageScriptExclusion;

constexpr int32_t RADIUS_DAMAGE_CONTENTS = 0x802011;
constexpr int32_t FLASHBANG_EYE_CONTENTS = 0x80a831;
constexpr int32_t FLASHBANG_VISIBILITY_CONTENTS = 0x801;

// coneCos -1 or coneDir null: no cone.
void G_RadiusDamage(const float* origin, gentity* inflictor, gentity* attacker, float maxDamage, float minDamage,
                    float radius, float coneCos, const float* coneDir, gentity* ignore, int32_t meansOfDeath,
                    uint32_t weapon, bool alternate);
// 0..1: for players and agents the share of five body points the blast sees, else 0 or 1.
float G_DamageVisibility(gentity* targ, gentity* inflictor, const float* origin, float coneCos,
                         const float* coneDir, int32_t contentMask);
void G_ApplyKnockback(gentity* ent, int32_t damage, const float* dir, PlayerState* ps);
void G_FlashbangEntities(const float* origin, float radius, float innerRadius, gentity* attacker, int32_t teamKind);
// The entity notify a flashbang sends; tests put a recorder in its place.
extern void (*g_flashbangNotify)(gentity* ent, ScrStringId name, int32_t argCount);

float G_DistanceToEntity(const float* point, const gentity* ent);
bool G_IsWithinEntityBox(const float* point, float distSq, const gentity* ent);
// Squared distance from a point to the entity's linked box (0 inside).
float G_DistanceSqToEntityBox(const float* point, const gentity* ent);
