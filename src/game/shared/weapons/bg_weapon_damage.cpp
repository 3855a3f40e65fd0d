// Weapon damage over distance and bullet penetration depths.
#include "game/shared/weapons/bg_weapon_damage.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/error.h"
#include "core/fields.h"
#include "core/startup.h"
#include "core/surface_types.h"
#include "game/shared/bg_dvars.h"
#include "game/shared/bg_melee.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_mode_values.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "live/live_raw_info.h"

// Works out what a hit is worth: damage and its falloff, penetration depth, explosion size,
// location multipliers and melee values. Damage, ranges, penetration and location multipliers take
// an attachment's group before the weapon definition, while the melee reach and assist values use
// the definition or a built-in number. Penetration also needs the shared depth table, which has to
// be loaded before depths are asked for, since its rows are zero until then. The bullet functions
// sort a shot into a means of death, which in turn selects the hit events.
BulletPenetrationTable bg_penetrationTable;

// Of the movement code (its header also carries the collision world's surface constants).
int32_t BG_StanceIndex(const PlayerState* ps);

namespace {

constexpr uint32_t kLongerRangeBit = 1u << 22;  // "specialty_longerrange", first perk word
constexpr size_t kFirePenetrateType = 0, kFirePenetrationScale = 4;

// The first attachment in place order that has the group supplies all of it. Groups of later
// attachments are not merged in, and empty places or attachments without the group are passed
// over.
const uint8_t* FirstGroup(const WeaponOverrideList& list, size_t groupAt) {
  for (const AttachmentDef* a : list.places) {
    if (!a) continue;
    if (const uint8_t* g = BG_RecordPointer<const uint8_t>(a, groupAt)) return g;
  }
  return nullptr;
}

}  // namespace

void BG_ParseBulletPenetrationInfo(const char* info) {
  // Row 0 is cleared here and the loop below starts at row 1, so a weapon of penetrate type 0 gets
  // depth 0 on each surface.
  std::memset(bg_penetrationTable.depth, 0, sizeof(bg_penetrationTable.depth));
  static const char* const kRows[] = {"small", "medium", "large"};
  for (int32_t row = 1; row <= 3; ++row) {
    const char* rowName = kRows[row - 1];
    char keys[31][256];
    InfoFieldDef fields[31];
    // Each surface becomes one float field whose offset is its column. In the "small" row, surface
    // 3 is written at byte 12, which is depth[1][3].
    for (int32_t s = 0; s < 31; ++s) {
      const char* surface = Com_SurfaceTypeName(s);
      const int n = std::snprintf(keys[s], sizeof(keys[s]), "%s_%s", rowName, surface);
      // snprintf returns the length it wanted to write, so a result of 256 or more means the key
      // was cut off and would match the wrong name or none.
      if (n < 0 || n >= static_cast<int>(sizeof(keys[s])))
        Com_RaiseError(ERR_DROP, ERR_LITERAL "Bullet penetration table param name [%s_%s] is to long.\n", rowName,
            surface);
      fields[s] = {keys[s], static_cast<int32_t>(s * sizeof(float)), IFK_FLOAT, 0};
    }
    auto* record = reinterpret_cast<uint8_t*>(bg_penetrationTable.depth[row]);
    if (!Com_SetFieldsFromInfoString(record, sizeof(bg_penetrationTable.depth[row]), fields, 31, info, 0, nullptr, nullptr))
      Com_RaiseError(ERR_DROP, ERR_LITERAL "Error parsing bullet penetration table [%s].\n", rowName);
  }
  // Set only after the three rows are through, because BG_LoadBulletPenetrationTable skips its
  // work once it sees the flag.
  bg_penetrationTable.loaded = true;
}

void BG_LoadBulletPenetrationTable() {
  if (bg_penetrationTable.loaded) return;
  char buffer[LIVE_RAW_INFO_BUFFER_SIZE];
  const char* info = Com_LoadRawInfoString("info/bullet_penetration_mp", "bullet penetration table",
      "BULLET_PEN_TABLE", buffer);
  BG_ParseBulletPenetrationInfo(info);
}

float BG_GetBulletPenetrationDepth(uint32_t weapon, bool alt, int32_t surfaceType) {
  // Surface 0 has no depth, and a type above 30 would read past the end of a row.
  if (surfaceType <= 0 || surfaceType > 30) return 0.0f;
  int32_t type;
  float scale;
  // Type and scale are taken together from one source, so an attachment's type is never paired
  // with the definition's scale. The depth is their product with the table: type 2, scale 0.5 and
  // a table value of 40 give 20.
  if (const uint8_t* fire = FirstGroup(BG_OverrideListFor(weapon, alt), ad::kFireGroup)) {
    type = BG_RecordValue<int32_t>(fire, kFirePenetrateType);
    scale = BG_RecordValue<float>(fire, kFirePenetrationScale);
  } else {
    type = BG_WeaponDefValue<int32_t>(weapon, alt, wd::kPenetrateType);
    const WeaponCompleteDef* cd = BG_GetWeaponCompleteDef(weapon, alt);
    scale = cd ? BG_RecordValue<float>(cd, wcd::kPenetrationScale) : 0.0f;
  }
  if (type < 0 || type > 3) return 0.0f;  // a row beyond the table has no depth
  return scale * bg_penetrationTable.depth[type][surfaceType];
}

int32_t BG_GetWeaponDamage(uint32_t weapon, bool alt) {
  return BG_OverrideFirst<int32_t>(BG_OverrideListFor(weapon, alt), ad::kDamageGroup, adg::kDamage,
      BG_WeaponDefValue<int32_t>(weapon, alt, wd::kDamage));
}
int32_t BG_GetWeaponMinDamage(uint32_t weapon, bool alt) {
  return BG_OverrideFirst<int32_t>(BG_OverrideListFor(weapon, alt), ad::kDamageGroup, adg::kMinDamage,
                                   BG_WeaponDefValue<int32_t>(weapon, alt, wd::kMinDamage));
}
int32_t BG_GetWeaponMeleeDamage(uint32_t weapon, bool alt) {
  return BG_OverrideFirst<int32_t>(BG_OverrideListFor(weapon, alt), ad::kDamageGroup, adg::kMeleeDamage,
                                   BG_WeaponDefValue<int32_t>(weapon, alt, wd::kMeleeDamage));
}
void BG_GetWeaponPlayerDamage(uint32_t weapon, bool alt, int32_t* playerDamage, int32_t* minPlayerDamage) {
  // Both values come from the same group, or both from the definition below. The two pointers are
  // written without a check and must not be null.
  if (const uint8_t* g = FirstGroup(BG_OverrideListFor(weapon, alt), ad::kDamageGroup)) {
    *playerDamage = BG_RecordValue<int32_t>(g, adg::kPlayerDamage);
    *minPlayerDamage = BG_RecordValue<int32_t>(g, adg::kMinPlayerDamage);
    return;
  }
  *playerDamage = BG_WeaponDefValue<int32_t>(weapon, alt, wd::kPlayerDamage);
  *minPlayerDamage = BG_WeaponDefValue<int32_t>(weapon, alt, wd::kMinPlayerDamage);
}

// Each range passes through three steps: the base from the definition or the attachment's damage
// group, the attachment scale, then the scale for the player's current mode. The near range is
// also the return value.
float BG_GetWeaponDamageRangesRaw(const PlayerState* ps, uint32_t weapon, bool alt, float* farRange, float* nearRange) {
  float far = BG_WeaponDefValue<float>(weapon, alt, wd::kFarRange);
  float near = BG_WeaponDefValue<float>(weapon, alt, wd::kNearRange);
  const WeaponOverrideList list = BG_OverrideListFor(weapon, alt);
  const float nearScale = BG_OverrideScale(list, ad::kNearRangeScale);
  const float farScale = BG_OverrideScale(list, ad::kFarRangeScale);
  // The group replaces the base ranges but not the scales read above. A definition range of 1000,
  // a group range of 1200 and a far scale of 1.5 give 1800 before the mode scale.
  if (const uint8_t* g = FirstGroup(list, ad::kDamageGroup)) {
    far = BG_RecordValue<float>(g, adg::kFarRange);
    near = BG_RecordValue<float>(g, adg::kNearRange);
  }
  far = far * farScale;
  near = near * nearScale;
  const float mode = BG_GetWeaponRangeScale(ps, weapon, alt);
  *farRange = far * mode;
  *nearRange = near * mode;
  return *nearRange;
}

void BG_GetWeaponDamageRanges(const PlayerState* ps, uint32_t weapon, bool alt, float* farRange, float* nearRange) {
  BG_GetWeaponDamageRangesRaw(ps, weapon, alt, farRange, nearRange);
  // The perk stretches both ranges by a quarter, so 800 becomes 1000. Without a player the raw
  // ranges stand.
  if (ps && (ps->perks[0] & kLongerRangeBit)) {
    *farRange *= 1.25f;
    *nearRange *= 1.25f;
  }
}

int32_t BG_GetWeaponDamageAtDistance(const PlayerState* ps, uint32_t weapon, bool alt, const float* from,
    const float* to) {
  const int32_t d0 = BG_GetWeaponDamage(weapon, alt);
  const int32_t d1 = BG_GetWeaponMinDamage(weapon, alt);
  // Equal damages need no distance, so the ranges are not even resolved.
  if (d0 == d1) return d0;
  float far = 0.0f, near = 0.0f;
  BG_GetWeaponDamageRangesRaw(ps, weapon, alt, &far, &near);
  const float dx = to[0] - from[0], dy = to[1] - from[1], dz = to[2] - from[2];
  const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Full damage holds below the near range and the minimum from the far range on. Past both tests
  // near <= dist < far, so the division below cannot be by zero even when the two ranges are
  // equal.
  if (dist < near) return d0;
  if (dist >= far) return d1;
  // Linear falloff, cut down to a whole number. With damage 40 to 20 over 500 to 1500, a distance
  // of 1000 gives f = 0.5 and 30 damage.
  const float f = (dist - near) / (far - near);
  return static_cast<int32_t>((1.0f - f) * static_cast<float>(d0) + f * static_cast<float>(d1));
}

namespace {

constexpr uint32_t kExplosiveBulletsBit = 1u << 2;  // "specialty_explosivebullets", second perk word
constexpr size_t kBulletExplosionScale = 1784, kBulletExplosionRadiusScale = 1788;
constexpr size_t kLocationDamage = 2344;  // reference to 22 floats
constexpr size_t kHasMeleeValues = 2376, kMeleeAssistRate = 2380, kMeleeRange = 2384, kMeleeBoxExtentB = 2388,
                 kLungeRange = 2392, kMeleeBoxExtentA = 2396;
constexpr int32_t kMeleeGroupLimbs = 19, kLocationCount = 22;

// A null perk array means no perks. Otherwise it must have at least two words, as the bit is in
// the second.
bool HasPerk(const uint32_t* perks) { return perks && (perks[1] & kExplosiveBulletsBit); }

// Uses the same order as BG_GetBulletPenetrationDepth, so both agree on the type of a shot.
int32_t PenetrateType(uint32_t weapon, bool alt) {
  if (const uint8_t* fire = FirstGroup(BG_OverrideListFor(weapon, alt), ad::kFireGroup))
    return BG_RecordValue<int32_t>(fire, kFirePenetrateType);
  return BG_WeaponDefValue<int32_t>(weapon, alt, wd::kPenetrateType);
}

// The definition's melee value, or the built-in one when it has none.
float Melee(uint32_t weapon, bool alt, size_t at, float builtIn) {
  // One flag decides for all melee values of the definition. Once it is set, a stored 0 is used as
  // it is and does not fall back to the built-in number.
  if (!BG_WeaponDefValue<uint8_t>(weapon, alt, kHasMeleeValues)) return builtIn;
  return BG_WeaponDefValue<float>(weapon, alt, at);
}

}  // namespace

bool BG_WeaponFiresExplosiveBullets(const uint32_t* perks, uint32_t weapon, bool alt) {
  return BG_DefFlag(BG_GetWeaponDef(weapon, alt), wd::kExplosiveBullets) || HasPerk(perks);
}

// Explosive bullets stop at the first surface whatever their penetrate type, whether the weapon or
// the perk makes them explosive.
bool BG_BulletCanPenetrate(const uint32_t* perks, uint32_t weapon, bool alt) {
  return PenetrateType(weapon, alt) != 0 && !BG_DefFlag(BG_GetWeaponDef(weapon, alt), wd::kExplosiveBullets) &&
         !HasPerk(perks);
}

int32_t BG_GetBulletMeansOfDeath(const uint32_t* perks, uint32_t weapon, bool alt) {
  // Explosive is tested first, so a rifle fired with the perk gives 3 and not 2.
  if (BG_WeaponFiresExplosiveBullets(perks, weapon, alt)) return 3;
  return BG_WeaponFiresRifleBullets(weapon, alt) ? 2 : 1;
}

bool BG_BulletUsesSpreadRules(const uint32_t* perks, uint32_t weapon, bool alt) {
  return BG_GetWeaponClass(weapon, alt) == WEAPCLASS_SPREAD && !BG_WeaponFiresExplosiveBullets(perks, weapon, alt);
}

// Small and large bullets share one event here. BG_GetVictimBulletHitEvent keeps them apart.
int32_t BG_GetBulletHitEventForDamageKind(int32_t meansOfDeath) {
  switch (meansOfDeath) {
    case 1:
    case 2:
    case 9: return 64;  // EV_BULLET_HIT
    case 3: return 65;  // EV_BULLET_HIT_EXPLODE
    default: return 0;
  }
}

int32_t BG_GetVictimBulletHitEvent(int32_t meansOfDeath) {
  switch (meansOfDeath) {
    case 1:
    case 9: return 67;  // EV_BULLET_HIT_CLIENT_SMALL
    case 2: return 68;  // EV_BULLET_HIT_CLIENT_LARGE
    case 3: return 69;  // EV_BULLET_HIT_CLIENT_EXPLODE
    default: return 0;
  }
}

// The means of death follows from the weapon class alone. Classes outside the two tests below
// count as an impact and do full damage at any distance.
int32_t BG_GetWeaponDamageForDistance(const PlayerState* ps, uint32_t weapon, bool alt, const float* from,
                                      const float* to, int32_t* meansOfDeath) {
  const int32_t weaponClass = BG_WeaponDefValue<int32_t>(weapon, alt, wd::kWeaponClass);
  // The range test relies on the order of the class values, so a class added between rifle and
  // spread would be treated as a rifle bullet.
  if (weaponClass >= WEAPCLASS_RIFLE && weaponClass <= WEAPCLASS_SPREAD) {
    *meansOfDeath = 2;
    return BG_GetWeaponDamageAtDistance(ps, weapon, alt, from, to);
  }
  if (weaponClass == WEAPCLASS_PISTOL) {
    *meansOfDeath = 1;
    return BG_GetWeaponDamageAtDistance(ps, weapon, alt, from, to);
  }
  *meansOfDeath = 17;  // MOD_IMPACT
  return BG_GetWeaponDamage(weapon, alt);
}

float BG_GetBulletExplosionDamage(uint32_t weapon, bool alt) {
  // Without the dvar the factor is 1. Damage 40, factor 1 and a weapon scale of 0.5 give an
  // explosion of 20.
  const float factor = bg_bulletExplDmgFactor ? bg_bulletExplDmgFactor->current.value : 1.0f;
  return static_cast<float>(BG_GetWeaponDamage(weapon, alt)) * factor *
         BG_WeaponDefValue<float>(weapon, alt, kBulletExplosionScale);
}

float BG_GetBulletExplosionRadius(uint32_t weapon, bool alt) {
  const bool coop = Com_GetGameMode() == GAME_MODE_ALIENS;
  const Dvar* dvar = coop ? bg_alienBulletExplRadius : bg_bulletExplRadius;
  // The fallback radius depends on the mode as the dvar does: 75 in the aliens mode, 250
  // elsewhere. The weapon's scale then multiplies either.
  const float radius = dvar ? dvar->current.value : (coop ? 75.0f : 250.0f);
  return BG_WeaponDefValue<float>(weapon, alt, kBulletExplosionRadiusScale) * radius;
}

// The result is either the definition's own table or a buffer that each thread has once. A caller
// that compares two weapons must copy the first result before asking for the second.
const float* BG_GetWeaponLocationDamage(uint32_t weapon, bool alt) {
  static thread_local float buffer[kLocationCount];
  const float* own = BG_WeaponDefValue<const float*>(weapon, alt, kLocationDamage);
  if (const uint8_t* g = FirstGroup(BG_OverrideListFor(weapon, alt), ad::kLocationDamageGroup)) {
    // The attachment group holds only the first 19 multipliers. The last three come from the
    // definition, or are 1 without a table there.
    std::memcpy(buffer, g, sizeof(float) * kMeleeGroupLimbs);
    for (int32_t i = kMeleeGroupLimbs; i < kLocationCount; ++i) buffer[i] = own ? own[i] : 1.0f;
    return buffer;
  }
  if (own) return own;
  for (float& v : buffer) v = 1.0f;  // a definition without a table hurts everywhere alike
  return buffer;
}

float BG_GetWeaponMeleeAssistRate(uint32_t w, bool alt) { return Melee(w, alt, kMeleeAssistRate, 10.0f); }
float BG_GetWeaponMeleeRange(const PlayerState* ps, uint32_t w, bool alt) {
  // Stance only matters for the built-in reach: 60 when low, 100 when standing. No player counts
  // as standing.
  const int32_t stance = ps ? BG_StanceIndex(ps) : 0;
  return Melee(w, alt, kMeleeRange, stance == 1 || stance == 2 ? 60.0f : 100.0f);  // prone or crouched
}
float BG_GetWeaponMeleeBoxExtentB(uint32_t w, bool alt) { return Melee(w, alt, kMeleeBoxExtentB, 12.0f); }
float BG_GetWeaponLungeRange(int32_t target, uint32_t w, bool alt) {
  // The target number only chooses between the built-in reaches, 54 above 2046 and 128 otherwise.
  // A definition with melee values ignores it.
  return Melee(w, alt, kLungeRange, target > 2046 ? 54.0f : 128.0f);
}
float BG_GetWeaponMeleeBoxExtentA(uint32_t w, bool alt) { return Melee(w, alt, kMeleeBoxExtentA, 12.0f); }

// The melee charge reaches as far as a melee target search and turns at the assist rate.
float BG_GetWeaponMeleeChargeRange(const PlayerState* ps, int32_t weapon, bool alternate) {
  return BG_GetWeaponMeleeRange(ps, static_cast<uint32_t>(weapon), alternate);
}
float BG_GetWeaponMeleeTurnRate(int32_t weapon, bool alternate) {
  return BG_GetWeaponMeleeAssistRate(static_cast<uint32_t>(weapon), alternate);
}
