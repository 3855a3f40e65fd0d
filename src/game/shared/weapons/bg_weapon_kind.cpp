// Weapon kind and flag accessors.
#include "game/shared/weapons/bg_weapon_kind.h"

#include <cstring>

#include "game/shared/bg_dvars.h"
#include "game/shared/bg_perks.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/world/g_script_constants.h"

namespace {

// Byte places in the groups.
namespace fire {
// Byte places within the attachment's fire group. The fire type is read as a 32-bit value and
// fills bytes 8 to 11, so the one-byte flags start at 12.
constexpr size_t kFireType = 8, kRifleBullets = 12, kBulletImpactFlag = 13;
}
namespace aim {
constexpr size_t kUsesAds = 0, kWaitsForAds = 1, kAdsWhileRechambering = 2, kAdsNeedsAmmo = 3, kCanHoldBreath = 4,
                 kHasVariableZoom = 5;
}
namespace reload {
constexpr size_t kWholeAdds = 0, kStyle = 1;
}
namespace usage {
constexpr size_t kHeartbeat = 0, kSilenced = 1, kRiotShield = 2;
}
namespace handling {
constexpr size_t kRechamber = 0, kFastReload = 1;
}

// Reduces the definition's flag to exactly 0 or 1, the form in which it is handed on as the
// fallback for attachment overrides.
uint8_t DefByte(uint32_t weapon, bool alt, wd::Flag f) { return BG_DefFlag(BG_GetWeaponDef(weapon, alt), f) ? 1 : 0; }

// For flags an attachment may replace: the definition's value is what the lookup falls back on.
// The group offset finds the attachment's record and valueAt the byte in it, so the two must
// belong together.
uint8_t First(uint32_t weapon, bool alt, wd::Flag f, size_t groupAt, size_t valueAt) {
  return BG_OverrideFirst<uint8_t>(BG_OverrideListFor(weapon, alt), groupAt, valueAt, DefByte(weapon, alt, f));
}
uint8_t Any(uint32_t weapon, bool alt, wd::Flag f, size_t groupAt, size_t valueAt) {
  return BG_OverrideFlag(BG_OverrideListFor(weapon, alt), groupAt, valueAt, DefByte(weapon, alt, f));
}

// The player's current weapon and the mode it is used in.
uint32_t CurrentWeapon(const PlayerState* ps, bool* alt) {
  *alt = (ps->weaponModeBits & 0x4000) != 0;
  return ps->currentWeapon;
}

}  // namespace

WeaponType BG_GetWeaponType(uint32_t weapon, bool alt) {
  for (const AttachmentDef* a : BG_OverrideListFor(weapon, alt).places) {
    if (!a) continue;
    // Zero means no override, so an attachment cannot turn a weapon into the type numbered 0; the
    // search just moves on to the next place.
    if (int32_t t = BG_RecordValue<int32_t>(a, ad::kWeaponTypeOverride)) return static_cast<WeaponType>(t);
  }
  return static_cast<WeaponType>(BG_WeaponDefValue<int32_t>(weapon, alt, wd::kWeaponType));
}

WeaponClass BG_GetWeaponClass(uint32_t weapon, bool alt) {
  // The index is tested first so that the toggle is not asked about weapon 0. Without a toggle,
  // alt is ignored and both the definition and the attachments are read for the normal mode.
  const bool toggle = BG_PackedWeaponIndex(weapon) != 0 && BG_WeaponHasAltToggle(weapon);
  const bool altEff = alt && toggle;
  const auto result = static_cast<WeaponClass>(BG_WeaponDefValue<int32_t>(weapon, altEff, wd::kWeaponClass));
  // A second mode of the host keeps the host's class.
  if (toggle && BG_AttachmentSharesAmmo(weapon)) return result;
  for (const AttachmentDef* a : BG_OverrideListFor(weapon, altEff).places) {
    if (!a) continue;
    // As with the type, a class of 0 means no override and the next attachment is tried.
    if (int32_t c = BG_RecordValue<int32_t>(a, ad::kWeaponClassOverride)) return static_cast<WeaponClass>(c);
  }
  return result;
}

WeaponFireType BG_GetWeaponFireType(uint32_t weapon, bool alt) {
  return static_cast<WeaponFireType>(
      BG_OverrideFirst<int32_t>(BG_OverrideListFor(weapon, alt), ad::kFireGroup, fire::kFireType,
          BG_WeaponDefValue<int32_t>(weapon, alt, wd::kFireType)));
}

bool BG_IsWeaponRiotShield(uint32_t weapon, bool alt) {
  // Compares the definition's own type, not the result of BG_GetWeaponType, so an attachment's
  // type override does not count here. An attachment makes the weapon a shield through its usage
  // group.
  const bool shield = BG_WeaponDefValue<int32_t>(weapon, alt, wd::kWeaponType) == WEAPTYPE_RIOTSHIELD;
  return shield || BG_OverrideFirst<uint8_t>(BG_OverrideListFor(weapon, alt), ad::kUsageGroup, usage::kRiotShield,
      0) != 0;
}

bool BG_WeaponIsSilenced(uint32_t weapon, bool alt) {
  uint8_t result = Any(weapon, alt, wd::kIsSilenced, ad::kUsageGroup, usage::kSilenced);
  // A second chance for the alternate mode: when the usual lookup finds no silencer, the usage
  // group of the attachment that provides the mode is asked directly. Without such a group the
  // answer stays no.
  if (!result && alt) {
    if (const AttachmentDef* b = BG_GetAltModeAttachment(weapon)) {
      if (const uint8_t* g = BG_RecordPointer<const uint8_t>(b, ad::kUsageGroup)) result = g[usage::kSilenced];
    }
  }
  return result != 0;
}

ScrStringId BG_GetWeaponFlashTag(uint32_t weapon, bool alt) {
  const bool silencedTag = !useTagFlashSilenced || useTagFlashSilenced->current.enabled;  // on by default
  if (silencedTag && BG_WeaponIsSilenced(weapon, alt)) return g_scriptConstants[SCR_CONST_TAG_FLASH_SILENCED];
  return g_scriptConstants[SCR_CONST_TAG_FLASH];
}

bool BG_WeaponHasHeartbeatSensor(uint32_t weapon, bool alt) {
  const WeaponCompleteDef* cd = BG_GetWeaponCompleteDef(weapon, alt);
  // This flag lies in the complete definition, so DefByte, which reads the weapon definition,
  // cannot supply the fallback.
  const uint8_t own = cd ? BG_RecordValue<uint8_t>(cd, wcd::kHeartbeatSensor) : 0;
  return BG_OverrideFlag(BG_OverrideListFor(weapon, alt), ad::kUsageGroup, usage::kHeartbeat, own) != 0;
}

// Found by attachment name, as an exact, case-sensitive match; renaming that attachment in the
// data would silently turn this off. The mode in use plays no part.
bool BG_WeaponHasAkimbo(uint32_t weapon) {
  WeaponOverrideList list;
  BG_CollectWeaponAttachments(weapon, &list);
  for (const AttachmentDef* a : list.places) {
    if (a && std::strcmp(BG_RecordText(a, ad::kName), "akimbo") == 0) return true;
  }
  return false;
}

int32_t BG_GetExtendedMagRounds(uint32_t weapon) {
  const Dvar* d = nullptr;
  // The class is that of the normal mode with attachment overrides applied, so an attachment that
  // changes the class also changes which setting gives the rounds. Rifles and snipers share one.
  switch (BG_GetWeaponClass(weapon, false)) {
    case WEAPCLASS_RIFLE:
    case WEAPCLASS_SNIPER: d = g_perkDvars.extendedMagsRifleAmmo; break;
    case WEAPCLASS_MG: d = g_perkDvars.extendedMagsMGAmmo; break;
    case WEAPCLASS_SMG: d = g_perkDvars.extendedMagsSMGAmmo; break;
    case WEAPCLASS_SPREAD: d = g_perkDvars.extendedMagsSpreadAmmo; break;
    case WEAPCLASS_PISTOL: d = g_perkDvars.extendedMagsPistolAmmo; break;
    default: break;
  }
  // Classes outside the switch and settings that are not registered both add no rounds.
  return d ? d->current.integer : 0;
}

uint8_t BG_WeaponAllowsFastReload(uint32_t w, bool alt) {
  return First(w, alt, wd::kFastReloadAllowed, ad::kHandlingGroup, handling::kFastReload);
}
uint8_t BG_WeaponFiresRifleBullets(uint32_t w, bool alt) {
  return First(w, alt, wd::kRifleBullets, ad::kFireGroup, fire::kRifleBullets);
}
uint8_t BG_WeaponBulletImpactFlag(uint32_t w, bool alt) {
  return First(w, alt, wd::kBulletImpactFlag, ad::kFireGroup, fire::kBulletImpactFlag);
}
uint8_t BG_WeaponNeedsRechamber(uint32_t w, bool alt) {
  return First(w, alt, wd::kRechamberAfterShot, ad::kHandlingGroup, handling::kRechamber);
}
uint8_t BG_WeaponUsesAds(uint32_t w, bool alt) { return First(w, alt, wd::kUsesAds, ad::kAimGroup, aim::kUsesAds); }
uint8_t BG_WeaponWaitsForAds(uint32_t w, bool alt) {
  return First(w, alt, wd::kWaitsForAds, ad::kAimGroup, aim::kWaitsForAds);
}
uint8_t BG_WeaponAdsWhileRechambering(uint32_t w, bool alt) {
  return First(w, alt, wd::kAdsWhileRechambering, ad::kAimGroup, aim::kAdsWhileRechambering);
}
uint8_t BG_WeaponAdsNeedsAmmo(uint32_t w, bool alt) {
  return First(w, alt, wd::kAdsNeedsAmmo, ad::kAimGroup, aim::kAdsNeedsAmmo);
}
uint8_t BG_WeaponHasVariableZoom(uint32_t w, bool alt) {
  return First(w, alt, wd::kHasVariableZoom, ad::kAimGroup, aim::kHasVariableZoom);
}
uint8_t BG_WeaponReloadsWholeAdds(uint32_t w, bool alt) {
  return First(w, alt, wd::kReloadsWholeAdds, ad::kReloadGroup, reload::kWholeAdds);
}
// The segmented and the counted reload look at the same attachment byte; what differs between the
// two calls is the definition's flag used as the fallback.
uint8_t BG_WeaponSegmentedReload(uint32_t w, bool alt) {
  return Any(w, alt, wd::kSegmentedReload, ad::kReloadGroup, reload::kStyle);
}
uint8_t BG_WeaponCountedReload(uint32_t w, bool alt) {
  return Any(w, alt, wd::kCountedReload, ad::kReloadGroup, reload::kStyle);
}

int32_t BG_WeaponCanHoldBreath(const PlayerState* ps) {
  // Comes first so that neither the perk nor the weapon can allow holding breath in the turret
  // modes.
  if (ps->entityFlags & PS_EFLAG_TURRET_MODES) return 0;
  bool alt = false;
  const uint32_t w = CurrentWeapon(ps, &alt);
  const int32_t perk = BG_PerkIndexForName("specialty_holdbreathwhileads");
  // The range check keeps a name that was not found, or an index past the perks, from reading
  // outside the perk words. Index 37 is bit 5 of word 1. The perk grants the ability whatever the
  // weapon says.
  if (perk >= 0 && perk < PERK_COUNT && (ps->perks[perk >> 5] & (1u << (perk & 31)))) return 1;
  return First(w, alt, wd::kCanHoldBreath, ad::kAimGroup, aim::kCanHoldBreath) ? 1 : 0;
}

bool BG_WeaponAltAnimSelect(const PlayerState*, uint32_t weapon, bool alt) { return DefByte(weapon, alt,
    wd::kAltAnimSelect); }

// Reads the definition alone: attachments have no say in this one.
bool BG_WeaponBlocksProne(uint32_t weapon, bool alt) { return DefByte(weapon, alt, wd::kBlocksProne); }

bool BG_WeaponHasAttachmentSightToggle(const PlayerState* ps, uint32_t weapon, bool alt) {
  bool mode = alt;
  // In this state the sight is looked up among the normal mode's attachments although alt is set.
  // A null ps is accepted and leaves the mode as passed.
  if (ps && alt && (ps->weaponModeBits & 0x80000) && BG_WeaponHasSpecialAltAttachment(weapon)) mode = false;
  for (const AttachmentDef* a : BG_OverrideListFor(weapon, mode).places) {
    // Only the first attachment of type 0 decides: if it has no sight group the answer is no, and
    // later places are not looked at.
    if (!a || BG_RecordValue<int32_t>(a, ad::kAttachmentType) != 0) continue;
    const uint8_t* sight = BG_RecordPointer<const uint8_t>(a, ad::kSightGroup);
    return sight && sight[wsp::kSwitchable];
  }
  return false;
}

// The movement code asks about the weapon in its normal mode.
bool BG_WeaponBlocksProne(uint32_t weapon) { return BG_WeaponBlocksProne(weapon, false); }
