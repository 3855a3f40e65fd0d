// Player ammo grants. A grant adds to the stock, tops up the clips, and only then limits the
// stock by the cap: the clips take their share before the cap applies.
#include "game/world/items/g_item_ammo.h"

#include <algorithm>

#include "game/shared/bg_packed_weapon.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_ammo.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/world/g_weapon_fire.h"

namespace {

// Moves ammunition between a player's stock, which weapons with the same ammunition key share, and
// the clips of one weapon. A grant notes the old counts, adds to the stock, may let the clip fill
// draw on it, then trims and reports the difference. The refill goes through both firing modes: it
// passes what is missing to the grant, or just fills the clips when nothing is.
bool Holds(const PlayerState* ps, uint32_t weapon) { return weapon && BG_GetWeaponSlotState(ps, weapon) != nullptr; }

bool HasSharedCap(uint32_t weapon, bool alt) {
  // A negative index means no shared cap; a missing definition counts the same.
  const WeaponDef* d = BG_GetWeaponDef(weapon, alt);
  return d && BG_RecordValue<int32_t>(d, wd::kSharedAmmoCapIndex) >= 0;
}

bool Dual(const PlayerState* ps, uint32_t weapon) { return BG_WeaponSlotDualWield(ps, weapon) != 0; }

}  // namespace

int32_t G_GivePlayerAmmo(PlayerState* ps, uint32_t weapon, bool alt, int32_t amount, bool fillClips) {
  // A weapon the player does not hold can still receive ammunition when another held weapon uses
  // the same key.
  if (!Holds(ps, weapon) && !BG_PlayerHasWeaponWithAmmoKey(ps, weapon, alt)) return 0;
  const bool clipOnly = BG_WeaponClipOnly(weapon, alt);
  const int32_t cap = BG_GetPlayerMaxAmmo(ps, weapon, alt, 0);
  const uint64_t ammoKey = BG_GetWeaponAmmoIndex(weapon, alt);
  const uint64_t clipKey = BG_GetWeaponClipIndex(weapon, alt);
  // Read before the stock changes, since the return value is measured against it.
  const int32_t oldStock = BG_GetReserveAmmo(ps, weapon, alt);
  AmmoEntry* stock = BG_AddReserveAmmo(ps, ammoKey, amount);
  const int32_t oldRight = BG_GetPlayerClipAmmo(ps, weapon, alt, 0);
  const int32_t oldLeft = BG_GetPlayerClipAmmo(ps, weapon, alt, 1);
  if (fillClips || clipOnly) G_FillPlayerClipFromStock(ps, weapon, alt);
  // What the clips took counts as given too, also when the cap cuts the stock.
  const auto clipGain = [&] {
    return BG_GetPlayerClipAmmo(ps, weapon, alt, 0) - oldRight + BG_GetPlayerClipAmmo(ps, weapon, alt, 1) - oldLeft;
  };
  if (!clipOnly) {
    if (stock->count > cap) {
      stock->count = cap;
      // With a cap of 90, a stock of 80, a grant of 30 and 10 rounds taken by the clip, the stock
      // goes 110, 100, then 90, and the result is 10 + 10 = 20.
      return std::max(0, cap - oldStock) + clipGain();
    }
  } else {
    // A clip-only weapon keeps no stock: what did not fit the clip is dropped.
    stock->count = 0;
  }
  if (HasSharedCap(weapon, alt)) {
    const int32_t room = BG_GetPlayerAmmoRoom(ps, weapon, alt);
    if (room < 0) {
      if (!clipOnly) {
        // Room is negative here, so adding it takes the excess off.
        stock->count += room;
        if (stock->count < 0) stock->count = 0;
      } else {
        BG_AddClipAmmo(ps, clipKey, 0, room);
        if (BG_GetPlayerClipAmmo(ps, weapon, alt, 0) <= 0) {
          G_RemoveWeaponFromPlayer(ps, weapon);
          return 0;
        }
      }
    }
  }
  return std::max(0, stock->count - oldStock) + clipGain();
}

void G_FillPlayerClipFromStock(PlayerState* ps, uint32_t weapon, bool alt) {
  const int32_t index = BG_PackedWeaponIndex(weapon);
  if (index == 0 || index >= BG_GetWeaponCount()) return;
  const int32_t clipSize = BG_GetWeaponClipSize(ps, weapon, alt);
  const int32_t hands = Dual(ps, weapon) ? 2 : 1;
  const uint64_t ammoKey = BG_GetWeaponAmmoIndex(weapon, alt);
  const uint64_t clipKey = BG_GetWeaponClipIndex(weapon, alt);
  for (int32_t hand = 0; hand < hands; ++hand) {
    // Read again for each hand, because the first may have drained it: with 20 in stock, a clip
    // size of 15 and clips of 5 and 0, both hands take 10.
    const int32_t stock = BG_GetReserveAmmo(ps, weapon, alt);
    // A clip above its size gives the excess back to the stock.
    const int32_t take = std::min(stock, clipSize - BG_GetPlayerClipAmmo(ps, weapon, alt, hand));
    if (take == 0) continue;
    BG_AddReserveAmmo(ps, ammoKey, -take);
    BG_AddClipAmmo(ps, clipKey, hand, take);
  }
}

int32_t G_GetPlayerAmmoNeeded(const PlayerState* ps, uint32_t weapon, bool alt) {
  if (alt && !BG_WeaponHasAltToggle(weapon)) return 0;
  int32_t d = BG_GetReserveAmmo(ps, weapon, alt);
  const uint64_t key = BG_GetWeaponAmmoIndex(weapon, alt);
  // Other held weapons on the same ammunition reserve what they lack. With a stock of 50 and
  // another weapon at 10 of 40, 20 are left for this one.
  for (uint32_t h : ps->heldWeapons) {
    if (!h || h == weapon || (alt && !BG_WeaponHasAltToggle(h))) continue;
    if (BG_GetWeaponAmmoIndex(h, alt) != key) continue;
    const int32_t max = BG_GetWeaponMaxAmmo(h, alt);
    d -= max - BG_GetPlayerClipAmmo(ps, h, alt, 0);
    if (Dual(ps, h)) d -= max - BG_GetPlayerClipAmmo(ps, h, alt, 1);
  }
  int32_t m = BG_GetPlayerClipAmmo(ps, weapon, alt, 0);
  // A stock the others use up entirely counts as nothing, not as a debt against this weapon's
  // clip.
  if (d >= 0) m += d;
  if (Dual(ps, weapon)) m += BG_GetPlayerClipAmmo(ps, weapon, alt, 1);
  return BG_GetWeaponMaxAmmo(weapon, alt) - m;
}

int32_t G_RefillPlayerWeaponAmmo(PlayerState* ps, uint32_t weapon, bool stockOnly) {
  int32_t result = 0;
  for (const bool alt : {false, true}) {
    if (alt && !BG_WeaponHasAltToggle(weapon)) break;
    const int32_t need = G_GetPlayerAmmoNeeded(ps, weapon, alt);
    if (need > 0) result = G_GivePlayerAmmo(ps, weapon, alt, need, !stockOnly);
    else if (!stockOnly) G_FillPlayerClipFromStock(ps, weapon, alt);
  }
  return result;
}
