#pragma once
// Projectile, explosion and rumble values of a weapon. The projectile values of a value with
// an alt-mode attachment are read as in the alternate mode, so that an underbarrel launcher's
// projectile follows its attachment.
#include <cstdint>

struct XModel;
struct FxEffectDef;

int32_t BG_GetWeaponExplosionRadius(uint32_t weapon, bool alt);
void BG_GetWeaponExplosionDamage(uint32_t weapon, bool alt, int32_t* inner, int32_t* outer);
float BG_GetWeaponExplosionConeAngle(uint32_t weapon, bool alt);
void BG_GetWeaponProjectileSpeed(uint32_t weapon, bool alt, int32_t* speed, int32_t* upSpeed);
int32_t BG_GetWeaponArmingDistance(uint32_t weapon, bool alt);
float BG_GetWeaponProjectileLifetime(uint32_t weapon, bool alt);
const char* BG_GetWeaponProjectileWeaponName(uint32_t weapon, bool alt);
const XModel* BG_GetWeaponProjectileModel(uint32_t weapon, bool alt);
int32_t BG_GetWeaponExplosionKind(uint32_t weapon, bool alt);
const FxEffectDef* BG_GetWeaponLingeringEffect(uint32_t weapon, bool alt);
bool BG_WeaponExplosionFacesUp(uint32_t weapon, bool alt);
bool BG_WeaponExplosionAlongTravel(uint32_t weapon, bool alt);
bool BG_WeaponExplodesOnImpact(uint32_t weapon, bool alt);
float BG_GetWeaponWanderInterval(uint32_t weapon, bool alt);
float BG_GetWeaponWanderAmplitude(uint32_t weapon, bool alt);
int32_t BG_GetWeaponWanderStartDistance(uint32_t weapon, bool alt);
int32_t BG_GetWeaponTopAttackDelay(uint32_t weapon, bool alt);
const char* BG_GetWeaponFireRumble(uint32_t weapon, bool alt);
const char* BG_GetWeaponMeleeImpactRumble(uint32_t weapon, bool alt);
