// Held weapons, their slots and the ammunition they carry.
#include "game/shared/weapons/bg_weapon_slots.h"

#include <cstring>

#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_ammo.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"

namespace {

// Index i in the held weapons and in the slot states refers to the same weapon, so a position
// found in one array is used directly in the other.
constexpr int32_t kSlots = 15;

bool Empty(uint32_t weapon) { return BG_PackedWeaponIndex(weapon) == 0; }

// First slot holding exactly this value; a value of 0 finds the first empty slot.
int32_t FindSlot(const PlayerState* ps, uint32_t weapon) {
  for (int32_t i = 0; i < kSlots; ++i) {
    if (ps->heldWeapons[i] == weapon) return i;
  }
  return -1;
}

// A held weapon's slot; weapon 0 is never held.
int32_t HeldSlot(const PlayerState* ps, uint32_t weapon) { return Empty(weapon) ? -1 : FindSlot(ps, weapon); }

// Returns a pointer into the player state, or null when the key has no entry. ReserveOfKey turns
// that null into a count of 0.
const AmmoEntry* FindReserve(const PlayerState* ps, uint64_t key) {
  for (const AmmoEntry& e : ps->ammo) {
    if (e.key == key) return &e;
  }
  return nullptr;
}

const ClipEntry* FindClip(const PlayerState* ps, uint64_t key) {
  for (const ClipEntry& e : ps->clips) {
    if (e.key == key) return &e;
  }
  return nullptr;
}

int32_t ReserveOfKey(const PlayerState* ps, uint64_t key) {
  const AmmoEntry* e = FindReserve(ps, key);
  return e ? e->count : 0;
}

int32_t SharedCapIndex(uint32_t weapon, bool alt) {
  const WeaponDef* d = BG_GetWeaponDef(weapon, alt);
  // A negative index means the weapon belongs to no shared group, and a missing definition is
  // treated the same way.
  return d ? BG_RecordValue<int32_t>(d, wd::kSharedAmmoCapIndex) : -1;
}

// The weapon's key in the mode, when it has that mode.
bool KeyInMode(uint32_t weapon, bool alt, uint64_t* key) {
  // On false the key is left unset, so callers must test the result before comparing it.
  if (alt && !BG_WeaponHasAltToggle(weapon)) return false;
  *key = BG_GetWeaponAmmoIndex(weapon, alt);
  return true;
}

uint32_t FindByOffhandClass(const PlayerState* ps, int32_t offhandClass, bool needsAmmo) {
  // Class 0 is refused because it would otherwise match held weapons that have no offhand class.
  // For other classes the first match in slot order wins.
  if (offhandClass == 0) return 0;
  for (uint32_t w : ps->heldWeapons) {
    if (Empty(w) || BG_WeaponDefValue<int32_t>(w, false, wd::kOffhandClass) != offhandClass) continue;
    if (!needsAmmo) return w;
    const ClipEntry* clip = FindClip(ps, BG_GetWeaponClipIndex(w, false));
    // A grenade picked up to be thrown back counts while its fuse runs.
    if ((clip && clip->amounts[0] > 0) || (offhandClass == 1 && ps->returnGrenadeFuse > 0)) return w;
  }
  return 0;
}

}  // namespace

// Uses the first empty slot. With all fifteen taken it returns false and changes nothing.
bool BG_GivePlayerWeapon(PlayerState* ps, uint32_t weapon) {
  for (int32_t i = 0; i < kSlots; ++i) {
    if (Empty(ps->heldWeapons[i])) return BG_SetPlayerWeaponSlot(ps, weapon, i);
  }
  return false;
}

bool BG_SetPlayerWeaponSlot(PlayerState* ps, uint32_t weapon, int32_t slot) {
  // Clears what the slot's previous weapon left behind, such as its zoom level, sight toggles and
  // dual-wield mark. The slot number is not checked here, so callers must pass 0 to 14.
  std::memset(&ps->weaponSlots[slot], 0, sizeof(ps->weaponSlots[slot]));
  ps->heldWeapons[slot] = weapon;
  // Each of the weapon's keys gets a reserve entry, keeping a count already there.
  const uint64_t key = BG_GetWeaponAmmoIndex(weapon, false);
  BG_SetReserveAmmo(ps, key, ReserveOfKey(ps, key));
  if (BG_WeaponHasAltToggle(weapon)) {
    const uint64_t altKey = BG_GetWeaponAmmoIndex(weapon, true);
    BG_SetReserveAmmo(ps, altKey, ReserveOfKey(ps, altKey));
  }
  return true;
}

bool BG_TakePlayerWeapon(PlayerState* ps, uint32_t weapon) {
  // Matches the whole packed value, not just the weapon index, so the same weapon with other
  // attachments does not count as held. Nothing changes when it returns false.
  if (HeldSlot(ps, weapon) < 0) return false;
  BG_RemovePlayerWeaponAndAmmo(ps, weapon);
  if (ps->currentWeapon == weapon) ps->currentWeapon = 0;
  if (ps->offhandWeapon == weapon) ps->offhandWeapon = 0;
  if (BG_DefFlag(BG_GetWeaponDef(weapon, false), wd::kUsesChargeValue)) ps->commandExtraValue = 0;
  return true;
}

void BG_RemovePlayerWeaponAndAmmo(PlayerState* ps, uint32_t weapon) {
  const bool hasAlt = BG_WeaponHasAltToggle(weapon);
  // The normal mode first: it empties the slot before the alternate key is looked at.
  BG_RemoveWeaponAmmoKey(ps, weapon, false);
  if (hasAlt) BG_RemoveWeaponAmmoKey(ps, weapon, true);
  BG_ClearClipEntry(ps, weapon, false);
  if (hasAlt) BG_ClearClipEntry(ps, weapon, true);
}

// Drops the reserve entry only when no remaining weapon uses its key in either mode. If two rifles
// share a key, taking one keeps the reserve and taking the second clears it.
void BG_RemoveWeaponAmmoKey(PlayerState* ps, uint32_t weapon, bool alt) {
  const uint64_t key = BG_GetWeaponAmmoIndex(weapon, alt);
  bool shared = false;
  for (uint32_t& held : ps->heldWeapons) {
    // The weapon must leave its slot before the others are checked, or it would find its own key
    // and the reserve would never be cleared. The alternate pass skips this step and relies on the
    // normal pass having emptied the slot.
    if (!alt && held == weapon) {
      held = 0;
      continue;
    }
    if (Empty(held)) continue;
    uint64_t other = 0;
    if (BG_GetWeaponAmmoIndex(held, false) == key || (KeyInMode(held, true, &other) && other == key)) shared = true;
  }
  if (shared) return;
  for (AmmoEntry& e : ps->ammo) {
    if (e.key == key) {
      e.key = 0;
      e.count = 0;
    }
  }
}

AmmoEntry* BG_SetPlayerAmmo(PlayerState* ps, uint32_t weapon, bool alt, int32_t count) {
  return BG_SetReserveAmmo(ps, BG_GetWeaponAmmoIndex(weapon, alt), count);
}

// Compares keys in the given mode only, unlike the removal above, which looks at both modes of
// each held weapon.
bool BG_PlayerHasWeaponWithAmmoKey(const PlayerState* ps, uint32_t weapon, bool alt) {
  const uint64_t key = BG_GetWeaponAmmoIndex(weapon, alt);
  for (uint32_t held : ps->heldWeapons) {
    uint64_t other = 0;
    if (!Empty(held) && KeyInMode(held, alt, &other) && other == key) return true;
  }
  return false;
}

uint32_t BG_FindOffhandWeaponOfClass(const PlayerState* ps, int32_t offhandClass) {
  return FindByOffhandClass(ps, offhandClass, true);
}

uint32_t BG_FindWeaponOfOffhandClass(const PlayerState* ps, int32_t offhandClass) {
  return FindByOffhandClass(ps, offhandClass, false);
}

// The value 0 is not rejected: it matches the first empty slot and returns that slot's state.
// Callers that mean a held weapon must rule out weapon 0 first.
WeaponSlotState* BG_GetWeaponSlotState(PlayerState* ps, uint32_t weapon) {
  if (BG_PackedWeaponIndex(weapon) >= BG_GetWeaponCount()) return nullptr;
  const int32_t slot = FindSlot(ps, weapon);
  return slot < 0 ? nullptr : &ps->weaponSlots[slot];
}

const WeaponSlotState* BG_GetWeaponSlotState(const PlayerState* ps, uint32_t weapon) {
  // The cast only lets both overloads share one lookup, which does not write; the result is const
  // again on return.
  return BG_GetWeaponSlotState(const_cast<PlayerState*>(ps), weapon);
}

int32_t BG_WeaponSlotDualWield(const PlayerState* ps, uint32_t weapon) {
  const int32_t slot = HeldSlot(ps, weapon);
  return slot >= 0 && ps->weaponSlots[slot].dualWield ? 1 : 0;
}

uint8_t BG_GetWeaponSlotByte(const PlayerState* ps, uint32_t weapon, int32_t hand) {
  const int32_t slot = HeldSlot(ps, weapon);
  // The mask keeps the hand index within the two entries, and a weapon that is not held reads as
  // 0.
  return slot < 0 ? 0 : ps->weaponSlots[slot].rechamberPending[hand & 1];
}

int32_t BG_CurrentWeaponDualWield(const PlayerState* ps) { return BG_WeaponSlotDualWield(ps, ps->currentWeapon); }

int32_t BG_PlayerActiveWeaponDualWield(const PlayerState* ps) {
  return BG_WeaponSlotDualWield(ps, BG_GetPlayerActiveWeapon(ps));
}

int32_t BG_CountPrimaryWeapons(const PlayerState* ps) {
  int32_t count = 0;
  for (uint32_t held : ps->heldWeapons) {
    if (!Empty(held) && BG_WeaponDefValue<int32_t>(held, false, wd::kInventoryType) == WEAPINVENTORY_PRIMARY) ++count;
  }
  return count;
}

bool BG_HasTwoPrimaryWeapons(const PlayerState* ps) { return BG_CountPrimaryWeapons(ps) > 1; }

bool BG_WeaponClipOnly(uint32_t weapon, bool alt) { return BG_DefFlag(BG_GetWeaponDef(weapon, alt), wd::kClipOnly); }

bool BG_WeaponRefillable(uint32_t weapon, bool alt) {
  return BG_DefFlag(BG_GetWeaponDef(weapon, alt), wd::kRefillable);
}

int32_t BG_GetPlayerTotalAmmo(const PlayerState* ps, uint32_t weapon, bool alt) {
  int32_t total = BG_GetReserveAmmo(ps, weapon, alt) + BG_GetPlayerClipAmmo(ps, weapon, alt, 0);
  // The second hand's clip counts only for a weapon marked dual wield in its slot: 90 in reserve
  // with two clips of 30 gives 150.
  if (BG_WeaponSlotDualWield(ps, weapon)) total += BG_GetPlayerClipAmmo(ps, weapon, alt, 1);
  return total;
}

bool BG_ClipEmpty(const PlayerState* ps, int32_t hand) {
  const bool alt = (ps->weaponModeBits & 0x4000) != 0;
  const ClipEntry* e = FindClip(ps, BG_GetWeaponClipIndex(ps->currentWeapon, alt));
  // A weapon without a clip entry counts as empty.
  return !e || e->amounts[hand & 1] == 0;
}

bool BG_CurrentClipsEmpty(const PlayerState* ps) {
  const bool alt = (ps->weaponModeBits & 0x4000) != 0;
  const ClipEntry* e = FindClip(ps, BG_GetWeaponClipIndex(ps->currentWeapon, alt));
  return !e || e->amounts[0] + e->amounts[1] == 0;
}

int32_t BG_GetPlayerMaxAmmo(const PlayerState* ps, uint32_t weapon, bool alt, uint32_t exclude) {
  // The rules go from most to least specific: a shared group's cap, then the clip size for
  // clip-only weapons, then the cap of the first held weapon using the same key. If no such weapon
  // is held, the answer is 0.
  if (SharedCapIndex(weapon, alt) >= 0) return BG_WeaponDefValue<int32_t>(weapon, alt, wd::kSharedAmmoCap);
  if (BG_WeaponClipOnly(weapon, alt)) return BG_GetWeaponClipSize(ps, weapon, alt);
  const uint64_t key = BG_GetWeaponAmmoIndex(weapon, alt);
  for (uint32_t held : ps->heldWeapons) {
    // Passing 0 as the excluded weapon excludes nothing, since empty slots are skipped anyway.
    if (Empty(held) || held == exclude || BG_GetWeaponAmmoIndex(held, alt) != key) continue;
    if (SharedCapIndex(held, alt) >= 0) return BG_WeaponDefValue<int32_t>(held, alt, wd::kSharedAmmoCap);
    if (!alt || BG_WeaponHasAltToggle(held)) return BG_GetWeaponAmmoCap(held, alt);
  }
  return 0;
}

// The result is not clamped, so carrying more than the cap gives a negative number. Without a
// shared group, a clip-only weapon is measured by its clips and any other by its reserve.
int32_t BG_GetPlayerAmmoRoom(const PlayerState* ps, uint32_t weapon, bool alt) {
  const int32_t capIndex = SharedCapIndex(weapon, alt);
  if (capIndex < 0) {
    if (BG_WeaponClipOnly(weapon, alt)) {
      const int32_t clip = BG_GetWeaponClipSize(ps, weapon, alt);
      if (ps->dualWieldActive) return 2 * clip - BG_GetClipTotal(ps, weapon, alt);
      return clip - BG_GetPlayerClipAmmo(ps, weapon, alt, 0);
    }
    return BG_GetPlayerMaxAmmo(ps, weapon, alt, 0) - BG_GetReserveAmmo(ps, weapon, alt);
  }
  // The group's cap, less what every weapon of the group carries; a shared key counts once.
  int32_t room = BG_WeaponDefValue<int32_t>(weapon, alt, wd::kSharedAmmoCap);
  uint64_t counted[kSlots];
  int32_t countedKeys = 0;
  for (uint32_t held : ps->heldWeapons) {
    // The weapon asked about is counted too if it is held. With a cap of 10, a clip-only weapon
    // holding 4 and two others sharing a reserve of 3, the room is 10 - 4 - 3 = 3.
    if (Empty(held) || SharedCapIndex(held, alt) != capIndex) continue;
    if (BG_WeaponClipOnly(held, alt)) {
      room -= BG_GetPlayerClipAmmo(ps, held, alt, 0);
      if (BG_WeaponSlotDualWield(ps, held)) room -= BG_GetPlayerClipAmmo(ps, held, alt, 1);
      continue;
    }
    const uint64_t key = BG_GetWeaponAmmoIndex(held, alt);
    bool seen = false;
    for (int32_t i = 0; i < countedKeys; ++i) seen = seen || counted[i] == key;
    if (seen) continue;
    // Each held weapon adds at most one key, so an array with one place per slot cannot overflow.
    counted[countedKeys++] = key;
    room -= ReserveOfKey(ps, key);
  }
  return room;
}
