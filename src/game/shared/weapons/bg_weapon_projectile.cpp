// Projectile, explosion and rumble accessors.
#include "game/shared/weapons/bg_weapon_projectile.h"

#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"

namespace {

// Places in the definition and in the attachment's projectile group.
struct Place {
  // Both are byte offsets, but from different bases: the group offset counts from the record that
  // the attachment's projectile reference points to, not from the attachment itself.
  size_t def, group;
};
// The value's type is not kept here, so each accessor must name the right one. References take 8
// bytes, as the step from 1808 to 1816 shows, the numbers 4.
constexpr Place kExplosionRadius{1768, 0}, kInnerDamage{1772, 4}, kOuterDamage{1776, 8}, kConeAngle{1780, 12},
    kSpeed{1792, 16}, kUpSpeed{1796, 20}, kArmingDistance{1800, 24}, kLifetime{1804, 28}, kWeaponName{1808, 32},
    kModel{1816, 40}, kExplosionKind{1824, 48}, kLingeringEffect{1832, 56}, kTopAttackDelay{1864, 108},
    kWanderInterval{2168, 96}, kWanderAmplitude{2172, 100}, kWanderStartDistance{2176, 104};
// These are single bytes in the group, while the definition's side of each comes from its byte
// flags, so they have no Place.
constexpr size_t kGroupFacesUp = 64, kGroupExplodesOnImpact = 65;
constexpr size_t kRumbleFire = 0, kRumbleMeleeImpact = 8;
constexpr size_t kDefFireRumble = 2352, kDefMeleeImpactRumble = 2360;

// True for a packed value that carries an alt mode even when the caller passes false, so the
// definition and the override list are then both taken for the alternate mode.
bool ProjectileMode(uint32_t weapon, bool alt) { return alt || BG_PackedAltMode(weapon) != 0; }

// The first attachment with a projectile group decides, even if its value is 0: a definition speed
// of 800 and a group speed of 0 give 0. The definition is just the default, and without one the
// default is zero or null. The mode is used exactly as passed.
template <class T>
T Read(uint32_t weapon, bool alt, Place p) {
  const WeaponDef* d = BG_GetWeaponDef(weapon, alt);
  WeaponOverrideList list;
  BG_GetWeaponOverrideList(weapon, alt, &list);
  return BG_OverrideFirst<T>(list, ad::kProjectileGroup, p.group, d ? BG_RecordValue<T>(d, p.def) : T{});
}
template <class T>
T Projectile(uint32_t weapon, bool alt, Place p) {
  return Read<T>(weapon, ProjectileMode(weapon, alt), p);
}

// Follows the first-attachment rule rather than the raising one, so an attachment can also clear a
// flag: a definition's 1 with a group byte of 0 gives false.
bool Flag(uint32_t weapon, bool alt, wd::Flag f, size_t groupAt) {
  const bool mode = ProjectileMode(weapon, alt);
  WeaponOverrideList list;
  BG_GetWeaponOverrideList(weapon, mode, &list);
  const uint8_t own = BG_DefFlag(BG_GetWeaponDef(weapon, mode), f) ? 1 : 0;
  return BG_OverrideFirst<uint8_t>(list, ad::kProjectileGroup, groupAt, own) != 0;
}

// Uses the caller's mode as it is, without ProjectileMode. An attachment whose rumble group holds
// a null name gives an empty text and does not fall back to the definition's name.
const char* Rumble(uint32_t weapon, bool alt, size_t groupAt, size_t defAt) {
  WeaponOverrideList list;
  BG_GetWeaponOverrideList(weapon, alt, &list);
  const WeaponDef* d = BG_GetWeaponDef(weapon, alt);
  const char* text = BG_OverrideFirst<const char*>(list, ad::kRumbleGroup, groupAt, d ? BG_RecordText(d, defAt) : "");
  return text ? text : "";
}

}  // namespace

int32_t BG_GetWeaponExplosionRadius(uint32_t w, bool alt) { return Projectile<int32_t>(w, alt, kExplosionRadius); }
void BG_GetWeaponExplosionDamage(uint32_t w, bool alt, int32_t* inner, int32_t* outer) {
  *inner = Read<int32_t>(w, alt, kInnerDamage);
  *outer = Read<int32_t>(w, alt, kOuterDamage);
}
float BG_GetWeaponExplosionConeAngle(uint32_t w, bool alt) { return Projectile<float>(w, alt, kConeAngle); }
// Both results are written on every call, so neither pointer may be null.
void BG_GetWeaponProjectileSpeed(uint32_t w, bool alt, int32_t* speed, int32_t* upSpeed) {
  *speed = Projectile<int32_t>(w, alt, kSpeed);
  *upSpeed = Projectile<int32_t>(w, alt, kUpSpeed);
}
int32_t BG_GetWeaponArmingDistance(uint32_t w, bool alt) { return Projectile<int32_t>(w, alt, kArmingDistance); }
float BG_GetWeaponProjectileLifetime(uint32_t w, bool alt) { return Projectile<float>(w, alt, kLifetime); }
const char* BG_GetWeaponProjectileWeaponName(uint32_t w, bool alt) {
  const char* name = Projectile<const char*>(w, alt, kWeaponName);
  // Null can come from the definition or from an attachment's group; callers get an empty text for
  // both.
  return name ? name : "";
}
// Unlike the names, a missing model stays null, so the caller has to check for it.
const XModel* BG_GetWeaponProjectileModel(uint32_t w, bool alt) { return Projectile<const XModel*>(w, alt, kModel); }
int32_t BG_GetWeaponExplosionKind(uint32_t w, bool alt) { return Projectile<int32_t>(w, alt, kExplosionKind); }
const FxEffectDef* BG_GetWeaponLingeringEffect(uint32_t w, bool alt) {
  return Projectile<const FxEffectDef*>(w, alt, kLingeringEffect);
}
bool BG_WeaponExplosionFacesUp(uint32_t w, bool alt) { return Flag(w, alt, wd::kExplosionFacesUp, kGroupFacesUp); }
// Attachments have no say here: they matter only through the mode that selects the definition, and
// without a definition the answer is false.
bool BG_WeaponExplosionAlongTravel(uint32_t w, bool alt) {
  return BG_DefFlag(BG_GetWeaponDef(w, ProjectileMode(w, alt)), wd::kExplosionAlongTravel);
}
bool BG_WeaponExplodesOnImpact(uint32_t w, bool alt) {
  return Flag(w, alt, wd::kExplodesOnImpact, kGroupExplodesOnImpact);
}
float BG_GetWeaponWanderInterval(uint32_t w, bool alt) { return Projectile<float>(w, alt, kWanderInterval); }
float BG_GetWeaponWanderAmplitude(uint32_t w, bool alt) { return Projectile<float>(w, alt, kWanderAmplitude); }
int32_t BG_GetWeaponWanderStartDistance(uint32_t w, bool alt) { return Projectile<int32_t>(w, alt,
    kWanderStartDistance); }
int32_t BG_GetWeaponTopAttackDelay(uint32_t w, bool alt) { return Projectile<int32_t>(w, alt, kTopAttackDelay); }
const char* BG_GetWeaponFireRumble(uint32_t w, bool alt) { return Rumble(w, alt, kRumbleFire, kDefFireRumble); }
const char* BG_GetWeaponMeleeImpactRumble(uint32_t w, bool alt) {
  return Rumble(w, alt, kRumbleMeleeImpact, kDefMeleeImpactRumble);
}
