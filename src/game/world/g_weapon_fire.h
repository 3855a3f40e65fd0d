#pragma once
// The server's side of a shot: the fire events of players turned into bullets, launches,
// thrown grenades and melee swings, the shot's start and direction, the riot-shield blast
// protection and the reliable commands that tell a client about its weapons.
#include <cstdint>

#include "game/world/g_bullet.h"
#include "game/world/g_damage_services.h"
#include "game/world/missiles/g_missile_spawn.h"

struct gentity;
struct PlayerState;
struct WeaponDef;
struct WeaponCompleteDef;


void G_ComputeShotStart(gentity* ent, WeaponFireParams* fire, int32_t time);
gentity* G_FireGrenadeProjectile(gentity* ent, uint32_t weapon, WeaponFireParams* fire);
gentity* G_FireRocketProjectile(gentity* ent, uint32_t weapon, float spread, WeaponFireParams* fire,
                                const float* extraVelocity, const RocketLaunchParams* guidance, bool suppressDelay);
gentity* G_FireThrownGrenade(gentity* ent, WeaponFireParams* fire);
// The thrower's two grenade throw multipliers (speed, upward speed), from its client record or
// else its agent record; 0 each for any other thrower. Only positive ones apply.
void G_GetGrenadeThrowScales(const gentity* ent, float* speedScale, float* upScale);
void G_AddFireWeaponEvent(gentity* ent, int32_t event, int32_t hitCount);
float G_GetRiotShieldFacing(gentity* ent, const float* point);
float G_GetRiotShieldBlastScale(gentity* ent, const float* point);
void G_AddShieldSplashEvent(gentity* ent, float a, float b);
// The world axes (forward, right, up) and origin of the shield tag named in the client record.
bool G_GetRiotShieldTagTransform(gentity* ent, float axis[3][3], float* origin);
void G_SendWeaponSwitchCommand(int32_t clientNum, uint32_t weapon);
void G_SendOffhandWeaponCommand(int32_t clientNum, uint32_t weapon);
void G_SendWeaponCommandO(int32_t clientNum, uint32_t weapon);
bool G_AddWeaponToPlayer(PlayerState* ps, uint32_t weapon, bool dualWield, bool flagB, bool flagC);
bool G_RemoveWeaponFromPlayer(PlayerState* ps, uint32_t weapon);
bool G_IsMeleeLungeVictim(int32_t meansOfDeath, const gentity* attacker, int32_t entityNumber);
// A swing's axes turned toward the neck of a player or agent target.
void G_AimMeleeAtTarget(const gentity* target, WeaponFireParams* fire);
// The two ray passes of a swing, its event and damage: the entity hit (or none) and the health
// it lost.
gentity* G_MeleeTrace(gentity* attacker, gentity* target, WeaponFireParams* fire, float range, float width,
                      float height, int32_t* damageDealt);
// The swing's outcome on the attacker's melee state and on the victim's motion and facing.
void G_ApplyMeleeResult(const WeaponFireParams* fire, gentity* attacker, gentity* victim, int32_t damage);
bool G_WorldToScreen(const float* eye, const float axis[3][3], float fov, const float* point, float* out);
void G_PrecacheRiotShieldRumble();

// What the fire paths need of the bullet and missile code of the game world.
