#pragma once
// Vehicle turrets, damage and impulses.
#include <cstdint>

#include "script/scr_string.h"

struct gentity;
struct VehicleDef;
struct VehicleInstance;

// Turret yaw stays within [-turretRightArc, turretLeftArc]; positive yaw turns left.
void VEH_ClampTurretYaw(const VehicleDef* def, float* yaw, bool* clamped);
void VEH_FireWeapon(gentity* driver, gentity* vehicle, const float* forward, const float* right, const float* up);
void VEH_DriverFire(gentity* vehicle);
bool VEH_AcceptsDamage(const gentity* vehicle, int32_t meansOfDeath, int32_t dflags, uint32_t weapon, bool alternate);
bool VEH_DamageCallback(gentity* vehicle, gentity* inflictor, gentity* attacker, const float* dir, const float* point,
                        int32_t damage, int32_t dflags, int32_t meansOfDeath, uint32_t weapon, bool alternate,
                        int32_t hitLocation, int32_t value1, ScrStringId partName, int32_t value2);
void VEH_DamageVehicle(gentity* vehicle, gentity* inflictor, gentity* attacker, const float* dir, const float* point,
                       int32_t damage, int32_t dflags, int32_t meansOfDeath, uint32_t weapon, bool alternate,
                       int32_t hitLocation, int32_t value, ScrStringId partName);
bool VEH_DriverImmune(const gentity* player);
void VEH_ApplyRecoil(gentity* vehicle, const float* dir, float strength, float speedFactor, float accelLimit);
void VEH_ApplyRadiusImpulse(const float* point, float inner, float outer, bool flat, float force, const float* dir);
void VEH_ApplyExplosionImpulse(VehicleInstance* veh, const float* dir, int32_t meansOfDeath, float scale,
                               const float* point);
// True when a vehicle destroyed the missile.
bool VEH_TryInterceptMissile(gentity* missile, const float* next);

// Of the neighbours: a weapon's missile kind (6: the special grenades) and a missile's explosion.
int32_t BG_GetWeaponMissileKind(uint32_t weapon);
void G_ExplodeMissile(gentity* missile, const float* dir, gentity* destroyer);
