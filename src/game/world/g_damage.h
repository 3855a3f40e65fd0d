#pragma once
// Entity damage: the one entry point that hurts an entity, the player and agent branches that
// hand the decision to the game scripts, the "damage" notify, and the death callbacks of
// players and agents with their death animation conditions and dropped grenades.
#include <cstdint>

#include "script/scr_string.h"

struct gentity;
struct PlayerState;

// Damage flags.
constexpr int32_t DFLAGS_RADIUS = 0x1;
constexpr int32_t DFLAGS_RADIUS_DAMAGE = 0x5;
constexpr int32_t DFLAGS_SHIELD_BLOCKED_RADIUS = 0x85;

// Entity game flags that damage reads.
constexpr uint32_t GFL_NO_DAMAGE = 0x1;
constexpr uint32_t GFL_HEALTH_FLOOR = 0x2;
constexpr uint32_t GFL_NO_RADIUS_DAMAGE = 0x10;

// A player's weapon-mode bits: a hit reaction is pending; the alternate variant is on.
constexpr uint32_t WMB_HIT_REACTION_PENDING = 0x2000;
constexpr uint32_t WMB_ALTERNATE = 0x4000;

constexpr int32_t DEATH_HEALTH_FLOOR = -999;
// The contents a dead player or agent keeps (a corpse that bullets still meet).
constexpr int32_t CONTENTS_CORPSE = 0x4000000;

// The damage code's way into the scripts. Tests put recorders in its place.
struct DamageScriptCalls {
  void (*notifyEntity)(gentity* ent, ScrStringId name, int32_t argCount);
  void (*playerDamage)(gentity* player, gentity* inflictor, gentity* attacker, int32_t damage, int32_t damageFlags,
                       int32_t meansOfDeath, uint32_t weapon, bool alternate, const float* point,
                       const float* direction, int32_t hitLocation, int32_t timeOffset);
  void (*agentDamage)(gentity* agent, gentity* inflictor, gentity* attacker, int32_t damage, int32_t damageFlags,
                      int32_t meansOfDeath, uint32_t weapon, bool alternate, const float* point,
                      const float* direction, int32_t hitLocation, int32_t timeOffset);
  void (*playerKilled)(gentity* player, gentity* inflictor, gentity* attacker, int32_t damage, int32_t meansOfDeath,
                       uint32_t weapon, bool alternate, const float* direction, int32_t hitLocation,
                       int32_t timeOffset, int32_t deathAnimDuration);
  void (*agentKilled)(gentity* agent, gentity* inflictor, gentity* attacker, int32_t damage, int32_t meansOfDeath,
                      uint32_t weapon, bool alternate, const float* direction, int32_t hitLocation,
                      int32_t timeOffset, int32_t deathAnimDuration);
};
extern DamageScriptCalls g_damageScriptCalls;
// Puts the real script paths back.
void G_ResetDamageScriptCalls();

// dir and point may be null; attachSlot is 1-based into the target's attached models (0 none);
// partName 0 none.
void G_DamageEntity(gentity* targ, gentity* inflictor, gentity* attacker, const float* dir, const float* point,
                    int32_t damage, int32_t dflags, int32_t meansOfDeath, uint32_t weapon, bool alternate,
                    int32_t hitLocation, int32_t attachSlot, ScrStringId partName, int32_t timeOffset);
void G_DamageClient(gentity* targ, gentity* inflictor, gentity* attacker, const float* dir, const float* point,
                    int32_t damage, int32_t dflags, int32_t meansOfDeath, uint32_t weapon, bool alternate,
                    int32_t hitLocation, int32_t timeOffset);
void G_DamageAgent(gentity* targ, gentity* inflictor, gentity* attacker, const float* dir, const float* point,
                   int32_t damage, int32_t dflags, int32_t meansOfDeath, uint32_t weapon, bool alternate,
                   int32_t hitLocation, int32_t timeOffset);
void G_NotifyDamage(ScrStringId notify, gentity* targ, gentity* attacker, const float* dir, const float* point,
                    int32_t damage, int32_t meansOfDeath, int32_t dflags, int32_t attachSlot, ScrStringId partName,
                    uint32_t weapon, bool alternate);
void G_WeaponOfInflictor(const gentity* inflictor, uint32_t* weapon, bool* alternate);
// Damage a riot shield took: straight to the scripts with hit location "shield".
void G_DamageShieldedPlayer(gentity* self, gentity* inflictor, gentity* attacker, const float* dir,
                            const float* point, int32_t damage, int32_t dflags, int32_t meansOfDeath,
                            uint32_t weapon, bool alternate, int32_t timeOffset);

void G_PlayerDie(gentity* self, gentity* inflictor, gentity* attacker, int32_t damage, int32_t meansOfDeath,
                 uint32_t weapon, bool alternate, const float* dir, int32_t hitLocation, int32_t timeOffset);
void G_AgentDie(gentity* self, gentity* inflictor, gentity* attacker, int32_t damage, int32_t meansOfDeath,
                uint32_t weapon, bool alternate, const float* dir, int32_t hitLocation, int32_t timeOffset);
void G_DropDeathGrenades(gentity* self, int32_t meansOfDeath);
// The three death conditions, then the death event; the death animation's duration (0 none).
int32_t G_SetDeathAnimConditions(gentity* self, gentity* inflictor, gentity* attacker, int32_t meansOfDeath,
                                 int32_t hitLocation, const float* dir, uint32_t weapon);
// The same conditions and event for a script: the event's own result, -1 when no animation
// was chosen.
int32_t G_PlayDeathAnimScript(gentity* self, gentity* attacker, int32_t meansOfDeath, uint32_t weapon,
                              int32_t hitLocation, const float* dir);
// Shocked by a shock whose parameters say kind 1, and the shock still runs.
bool G_IsShockedOfKind1(const PlayerState* ps);

// The death conditions alone, for the animation record of one player or agent.
int32_t G_DeathKindCondition(const gentity* self, const gentity* attacker, int32_t meansOfDeath, uint32_t weapon,
                             bool alternate);
int32_t G_HitZoneCondition(int32_t hitLocation);
int32_t G_HitSideCondition(const float* viewAngles, const float* dir, int32_t meansOfDeath);

// A float damage or knockback value as an int32, saturated at the type's ends (NaN gives 0).
int32_t G_SaturateToInt(double value);
