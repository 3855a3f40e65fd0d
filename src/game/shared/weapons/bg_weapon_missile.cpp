// Missile values of the weapon definition.
#include "game/shared/weapons/bg_weapon_missile.h"

#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_projectile.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "vehicles/veh_contact.h"
#include "vehicles/veh_weapons.h"

namespace {

// The flag can only add the alternate mode: with alt false, a nonzero BG_PackedAltMode still
// selects it.
const WeaponDef* Def(uint32_t weapon, bool alt) { return BG_GetWeaponDef(weapon, alt || BG_PackedAltMode(weapon) != 0); }

// T has to match the type stored at that place in the definition. A weapon without a definition
// reads as zero: 0, 0.0f, false or a null pointer.
template <class T>
T Value(uint32_t weapon, bool alt, size_t at) {
  const WeaponDef* d = Def(weapon, alt);
  return d ? BG_RecordValue<T>(d, at) : T{};
}

// The flags are single bytes in a row, and the enum value is the distance from the first.
bool MissileFlag(uint32_t weapon, bool alt, wd::MissileFlag f) {
  return Value<uint8_t>(weapon, alt, wd::kMissileFlags + f) != 0;
}

float Bounce(uint32_t weapon, bool alt, size_t at, int32_t surfaceType) {
  // The surface type indexes the table directly, so it is checked first: -1 or the count itself
  // gives 0.
  if (surfaceType < 0 || surfaceType >= wd::kBounceSurfaceCount) return 0.0f;
  // The definition holds a pointer to the table, not the table, and that pointer may be null.
  const float* table = Value<const float*>(weapon, alt, at);
  return table ? table[surfaceType] : 0.0f;
}

}  // namespace

bool BG_WeaponTimedDetonation(uint32_t w, bool alt) { return MissileFlag(w, alt, wd::kTimedDetonation); }
bool BG_WeaponSpinsWhenThrown(uint32_t w, bool alt) { return MissileFlag(w, alt, wd::kSpinsWhenThrown); }
float BG_GetWeaponAccelerationTime(uint32_t w, bool alt) { return Value<float>(w, alt, wd::kAccelerationTime); }
float BG_GetWeaponDriftAcceleration(uint32_t w, bool alt) { return Value<float>(w, alt, wd::kDriftAcceleration); }
// A missing definition also gives 0, the value for no guidance.
int32_t BG_GetWeaponGuidanceType(uint32_t w, bool alt) { return Value<int32_t>(w, alt, wd::kGuidanceType); }
float BG_GetWeaponSteeringAcceleration(uint32_t w, bool alt) {
  return Value<float>(w, alt, wd::kSteeringAcceleration);
}
// 0 is a kind of its own as well as the answer for a missing definition, so a caller can't tell
// the two apart.
int32_t BG_GetWeaponStickiness(uint32_t w, bool alt) { return Value<int32_t>(w, alt, wd::kStickiness); }
bool BG_WeaponSticksToPlayers(uint32_t w, bool alt) { return MissileFlag(w, alt, wd::kSticksToPlayers); }
bool BG_WeaponSticksToVehicles(uint32_t w, bool alt) { return MissileFlag(w, alt, wd::kSticksToVehicles); }
bool BG_WeaponSticksToTurrets(uint32_t w, bool alt) { return MissileFlag(w, alt, wd::kSticksToTurrets); }
bool BG_WeaponRandomStickAxis(uint32_t w, bool alt) { return MissileFlag(w, alt, wd::kRandomStickAxis); }
bool BG_WeaponRolls(uint32_t w, bool alt) { return MissileFlag(w, alt, wd::kRolls); }
bool BG_WeaponShieldImpactBonus(uint32_t w, bool alt) { return MissileFlag(w, alt, wd::kShieldImpactBonus); }
bool BG_WeaponAlwaysBreaksGlass(uint32_t w, bool alt) { return MissileFlag(w, alt, wd::kAlwaysBreaksGlass); }
// The parallel and perpendicular factors have separate tables, so one can be present while the
// other reads as 0.
float BG_GetWeaponParallelBounce(uint32_t w, bool alt, int32_t s) { return Bounce(w, alt, wd::kParallelBounce, s); }
float BG_GetWeaponPerpendicularBounce(uint32_t w, bool alt, int32_t s) {
  return Bounce(w, alt, wd::kPerpendicularBounce, s);
}
float BG_GetWeaponRicochetChance(uint32_t w, bool alt) { return Value<float>(w, alt, wd::kRicochetChance); }
int32_t BG_GetWeaponFlashInnerRadius(uint32_t w, bool alt) { return Value<int32_t>(w, alt, wd::kFlashInnerRadius); }

// The vehicles ask by the weapon alone: the normal mode's values.
int32_t BG_GetWeaponMissileKind(uint32_t w) { return BG_GetWeaponExplosionKind(w, false); }
// Goes through the same lookup as the functions above, so an alternate mode carried in the packed
// value still applies.
int32_t BG_GetWeaponStickKind(uint32_t w) { return BG_GetWeaponStickiness(w, false); }
