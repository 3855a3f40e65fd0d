// Ammunition counts, keys and the player's entries.
#include "game/shared/weapons/bg_weapon_ammo.h"

#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"

namespace {

constexpr uint32_t kExtendedMagsBit = 1u << 12;  // "specialty_extendedmags", first perk word

// Rule 3 with the ammo scale: truncated toward zero.
int32_t ScaledCount(uint32_t weapon, bool alt, int32_t defValue, size_t groupAt) {
  // The ammo scale multiplies an overriding count as well as the definition's: 25 at a scale of
  // 1.5 is 37.5 and becomes 37.
  const WeaponOverrideList list = BG_OverrideListFor(weapon, alt);
  const float scale = BG_OverrideScale(list, ad::kAmmoScale);
  return static_cast<int32_t>(static_cast<float>(BG_OverrideFirst<int32_t>(list, ad::kAmmoGroup, groupAt,
      defValue)) * scale);
}

// Builds the 64-bit key by which the player's entries are matched. A nonzero index in the
// definition wins, so weapons with the same index draw on one entry; otherwise the weapon value is
// the key, with 1 << 32 added when the alternate mode keeps its own count.
uint64_t Key(uint32_t weapon, bool alt, size_t indexAt) {
  // The cast to uint32_t keeps a negative index from sign-extending into the upper half, where bit
  // 32 marks the alternate mode.
  if (const int32_t index = BG_WeaponDefValue<int32_t>(weapon, alt, indexAt)) return static_cast<uint32_t>(index);
  if (!alt || !BG_WeaponHasAltToggle(weapon)) return weapon;
  if (BG_PackedWeaponIndex(weapon) == 0) return weapon + (1ull << 32);
  const WeaponCompleteDef* cd = bg_weaponRegistry.completeDefs[BG_PackedWeaponIndex(weapon)];
  const bool ownAltWeapon = BG_CompleteDefAltWeaponIndex(cd) != 0;
  // Past the toggle check, the alternate mode shares the primary's entry only if the complete
  // definition names no alternate weapon and the attachment shares ammo.
  if (!ownAltWeapon && BG_AttachmentSharesAmmo(weapon)) return weapon;
  return weapon + (1ull << 32);  // the alternate mode's own count
}

// A read-only search that claims no entry; null means the key has none.
const ClipEntry* FindClip(const PlayerState* ps, uint64_t key) {
  for (const ClipEntry& e : ps->clips) {
    if (e.key == key) return &e;
  }
  return nullptr;
}

// The entry of the key, else the first free one (counts cleared), else entry 0 taken over
// with its counts kept.
ClipEntry* ClipFor(PlayerState* ps, uint64_t key) {
  // The whole array is searched for the key before a free entry is taken. A single pass could stop
  // at a gap left by BG_ClearClipEntry and make a second entry for a key stored further on.
  for (ClipEntry& e : ps->clips) {
    if (e.key == key) return &e;
  }
  for (ClipEntry& e : ps->clips) {
    if (e.key == 0) {
      e = {key, {0, 0}};
      return &e;
    }
  }
  ps->clips[0].key = key;
  return &ps->clips[0];
}

// Unlike a free clip entry, a newly claimed reserve entry keeps its old count. The existing flag
// tells the caller whether that count belongs to the key, and the caller has to write the count.
AmmoEntry* ReserveFor(PlayerState* ps, uint64_t key, bool* existing) {
  *existing = false;
  for (AmmoEntry& e : ps->ammo) {
    if (e.key == key) {
      *existing = true;
      return &e;
    }
  }
  for (AmmoEntry& e : ps->ammo) {
    if (e.key == 0) {
      e.key = key;
      return &e;
    }
  }
  ps->ammo[0].key = key;
  return &ps->ammo[0];
}

}  // namespace

// A null ps is accepted and leaves out the perk's extra rounds.
int32_t BG_GetWeaponClipSize(const PlayerState* ps, uint32_t weapon, bool alt) {
  const WeaponCompleteDef* cd = BG_GetWeaponCompleteDef(weapon, alt);
  const int32_t own = cd ? BG_RecordValue<int32_t>(cd, wcd::kClipSize) : 0;
  int32_t size = ScaledCount(weapon, alt, own, adg::kClipSize);
  // A single-round clip never grows. The extra rounds are a console setting that reaches the
  // int range; the clip stays small enough that twice of it (a dual-wielded clip-only
  // weapon's room) is still a count.
  if (size > 1 && ps && (ps->perks[0] & kExtendedMagsBit)) {
    constexpr int64_t kLargestClip = 0x3FFFFFFF;
    // The sum is taken in 64 bits so that it cannot overflow before the cap; twice 0x3FFFFFFF is
    // 0x7FFFFFFE, which still fits an int32_t.
    const int64_t grown = static_cast<int64_t>(size) + BG_GetExtendedMagRounds(weapon);
    size = static_cast<int32_t>(grown < kLargestClip ? grown : kLargestClip);
  }
  return size;
}

int32_t BG_GetWeaponAmmoCap(uint32_t weapon, bool alt) {
  return ScaledCount(weapon, alt, BG_WeaponDefValue<int32_t>(weapon, alt, wd::kAmmoCap), adg::kAmmoCap);
}
int32_t BG_GetWeaponMaxAmmo(uint32_t weapon, bool alt) {
  return ScaledCount(weapon, alt, BG_WeaponDefValue<int32_t>(weapon, alt, wd::kMaxAmmo), adg::kMaxAmmo);
}
// The ammo scale is left out here and in BG_GetWeaponReloadStartAmmoAdd: the override or
// definition value is returned as it stands.
int32_t BG_GetWeaponShotCount(uint32_t weapon, bool alt) {
  return BG_OverrideFirst<int32_t>(BG_OverrideListFor(weapon, alt), ad::kAmmoGroup, adg::kShotCount,
      BG_WeaponDefValue<int32_t>(weapon, alt, wd::kShotCount));
}
int32_t BG_GetWeaponReloadAmmoAdd(uint32_t weapon, bool alt) {
  return ScaledCount(weapon, alt, BG_WeaponDefValue<int32_t>(weapon, alt, wd::kReloadAmmoAdd), adg::kReloadAmmoAdd);
}
int32_t BG_GetWeaponReloadStartAmmoAdd(uint32_t weapon, bool alt) {
  return BG_OverrideFirst<int32_t>(BG_OverrideListFor(weapon, alt), ad::kAmmoGroup, adg::kReloadStartAdd,
                                   BG_WeaponDefValue<int32_t>(weapon, alt, wd::kReloadStartAdd));
}

// Both keys follow the same rules but read different index fields, so weapons can share a reserve
// while keeping separate clips.
uint64_t BG_GetWeaponAmmoIndex(uint32_t weapon, bool alt) { return Key(weapon, alt, wd::kAmmoIndex); }
uint64_t BG_GetWeaponClipIndex(uint32_t weapon, bool alt) { return Key(weapon, alt, wd::kClipIndex); }

// Claims an entry if the key has none. The mask maps the hand onto the two counts, and the sum is
// not clamped to zero or to the clip size.
void BG_AddClipAmmo(PlayerState* ps, uint64_t clipKey, int32_t hand, int32_t delta) {
  ClipFor(ps, clipKey)->amounts[hand & 1] += delta;
}
void BG_SetClipAmmo(PlayerState* ps, uint64_t clipKey, int32_t hand, int32_t value) {
  ClipFor(ps, clipKey)->amounts[hand & 1] = value;
}
void BG_UseClipAmmo(PlayerState* ps, uint32_t weapon, bool alt, int32_t count, int32_t hand) {
  BG_AddClipAmmo(ps, BG_GetWeaponClipIndex(weapon, alt), hand, -count);
}
void BG_ClearClipEntry(PlayerState* ps, uint32_t weapon, bool alt) {
  const uint64_t key = BG_GetWeaponClipIndex(weapon, alt);
  for (ClipEntry& e : ps->clips) {
    if (e.key == key) {
      // Key 0 marks the entry as free for ClipFor to claim.
      e = {0, {0, 0}};
      return;
    }
  }
}
int32_t BG_GetPlayerClipAmmo(const PlayerState* ps, uint32_t weapon, bool alt, int32_t hand) {
  const ClipEntry* e = FindClip(ps, BG_GetWeaponClipIndex(weapon, alt));
  return e ? e->amounts[hand & 1] : 0;
}
int32_t BG_GetClipTotal(const PlayerState* ps, uint32_t weapon, bool alt) {
  const ClipEntry* e = FindClip(ps, BG_GetWeaponClipIndex(weapon, alt));
  return e ? e->amounts[0] + e->amounts[1] : 0;
}
int32_t BG_GetReserveAmmo(const PlayerState* ps, uint32_t weapon, bool alt) {
  const uint64_t key = BG_GetWeaponAmmoIndex(weapon, alt);
  for (const AmmoEntry& e : ps->ammo) {
    if (e.key == key) return e.count;
  }
  // A key without an entry reads the same as an entry holding 0.
  return 0;
}
// Looks at the primary mode only. A weapon with no definition, or one flagged as using no ammo, is
// never out; a reserve of 0 with clips of 0 and 3 sums to 3, so that weapon is not out either.
bool BG_WeaponOutOfAmmo(const PlayerState* ps, uint32_t weapon) {
  const WeaponDef* def = BG_GetWeaponDef(weapon, false);
  if (!def || BG_RecordValue<uint8_t>(def, wd::kNoAmmo) != 0) return false;
  const ClipEntry* clip = FindClip(ps, BG_GetWeaponClipIndex(weapon, false));
  int32_t rounds = BG_GetReserveAmmo(ps, weapon, false);
  if (clip) {
    // An unlimited clip (-1) is never empty, and must not cancel out a round in the other hand.
    if (clip->amounts[0] < 0 || clip->amounts[1] < 0) return false;
    rounds += clip->amounts[0] + clip->amounts[1];
  }
  return rounds == 0;
}
AmmoEntry* BG_SetReserveAmmo(PlayerState* ps, uint64_t ammoKey, int32_t count) {
  bool existing = false;
  AmmoEntry* e = ReserveFor(ps, ammoKey, &existing);
  e->count = count;
  return e;
}
AmmoEntry* BG_AddReserveAmmo(PlayerState* ps, uint64_t ammoKey, int32_t amount) {
  bool existing = false;
  AmmoEntry* e = ReserveFor(ps, ammoKey, &existing);
  // A newly claimed entry may hold a leftover count, so it is replaced, not added to: adding 30 to
  // an existing 40 gives 70, but claiming an entry with 40 left in it gives 30.
  e->count = existing ? e->count + amount : amount;
  return e;
}
