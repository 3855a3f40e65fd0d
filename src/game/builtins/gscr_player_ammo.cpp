// Player ammunition methods: clip contents per hand, reserves, refills and fill fractions.
#include <algorithm>
#include <cstring>

#include "game/builtins/gscr_handlers.h"
#include "game/builtins/gscr_player_resolve.h"
#include "game/shared/bg_packed_weapon.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_ammo.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_script_values.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "game/world/items/g_item_ammo.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"

namespace {

// "right" is hand 0 and "left" hand 1; anything else is a script error.
int32_t ArgHand(int32_t i) {
  const char* text = Scr_ArgText(i);
  if (std::strcmp(text, "right") == 0) return 0;
  if (std::strcmp(text, "left") == 0) return 1;
  Scr_RaiseError();
  return 0;
}

// Both tests are needed: the player must hold the weapon, and its slot must be marked dual-wield.
// The setters use this to decide whether the left-hand clip may be filled.
bool HeldDualWield(const PlayerState* ps, uint32_t weapon) {
  return GScr_PlayerHoldsWeapon(ps, weapon) && BG_WeaponSlotDualWield(ps, weapon) != 0;
}

// The capacity is tested first, so 0 of 0 counts as full and never divides by zero. There is no
// upper limit: 45 of 30 gives 1.5.
float Fraction(int32_t count, int32_t of) {
  if (of <= 0) return 1.0f;
  if (count <= 0) return 0.0f;
  return static_cast<float>(count) / static_cast<float>(of);
}

}  // namespace

// Sets one hand's clip, the right one unless a third argument names a hand. The weapon need not be
// held for the right hand; for the left, a weapon that is not held dual-wield gets 0 whatever
// count was passed.
void GScr_PlayerSetWeaponClipAmmo(uint32_t entityRef) {
  PlayerState* ps = GScr_PlayerStateOf(entityRef);
  const ScrWeaponArg arg = GScr_ArgWeapon(0);
  const int32_t count = Scr_ArgInt(1);
  const int32_t hand = Scr_ArgCount() > 2 ? ArgHand(2) : 0;
  const uint64_t key = BG_GetWeaponClipIndex(arg.weapon, arg.alternate);
  // Key 0 means the weapon has no clip entry to write, so the call ends without a script error.
  if (key == 0) return;
  // The count is limited to 0 up to the clip size: with a clip of 30, 45 stores 30 and -5 stores
  // 0.
  const int32_t n = std::min(std::max(count, 0), BG_GetWeaponClipSize(ps, arg.weapon, arg.alternate));
  // Only a dual-wielded weapon keeps a left-hand clip.
  if (hand == 1 && !HeldDualWield(ps, arg.weapon)) BG_SetClipAmmo(ps, key, 1, 0);
  else BG_SetClipAmmo(ps, key, hand, n);
}

// Sets the reserve, or the clip itself for weapons that keep all their ammunition there.
// GScr_PlayerGetWeaponAmmoStock makes the same split, so the two must keep using the same test.
void GScr_PlayerSetWeaponAmmoStock(uint32_t entityRef) {
  PlayerState* ps = GScr_PlayerStateOf(entityRef);
  if (Scr_ArgCount() > 2) Scr_RaiseError();
  const ScrWeaponArg arg = GScr_ArgWeapon(0);
  const int32_t count = Scr_ArgInt(1);
  if (BG_WeaponClipOnly(arg.weapon, arg.alternate)) {
    const uint64_t key = BG_GetWeaponClipIndex(arg.weapon, arg.alternate);
    if (key == 0) return;
    const int32_t n = std::min(std::max(count, 0), BG_GetWeaponClipSize(ps, arg.weapon, arg.alternate));
    BG_SetClipAmmo(ps, key, 0, n);
    // Each hand gets the full count, not half of it: 5 with a clip of 8 puts 5 in both.
    if (HeldDualWield(ps, arg.weapon)) BG_SetClipAmmo(ps, key, 1, n);
    return;
  }
  // Reserves are stored under the ammo index and clips under the clip index; the two keys are not
  // interchangeable.
  const uint64_t key = BG_GetWeaponAmmoIndex(arg.weapon, arg.alternate);
  if (key == 0) return;
  // The upper limit is the maximum for this player, which is why the player state is passed along
  // with the weapon.
  const int32_t n = std::min(std::max(count, 0), BG_GetPlayerMaxAmmo(ps, arg.weapon, arg.alternate, 0));
  BG_SetReserveAmmo(ps, key, n);
}

void GScr_PlayerGetWeaponClipAmmo(uint32_t entityRef) {
  const PlayerState* ps = GScr_PlayerStateOf(entityRef);
  const ScrWeaponArg arg = GScr_ArgWeapon(0);
  const int32_t hand = Scr_ArgCount() > 1 ? ArgHand(1) : 0;
  Scr_ReturnInt(BG_GetPlayerClipAmmo(ps, arg.weapon, arg.alternate, hand));
}

// For a clip-only weapon the stock is its clip total, since the setter writes the count into the
// clips; otherwise it is the reserve.
void GScr_PlayerGetWeaponAmmoStock(uint32_t entityRef) {
  const PlayerState* ps = GScr_PlayerStateOf(entityRef);
  if (Scr_ArgCount() > 1) Scr_RaiseError();
  const ScrWeaponArg arg = GScr_ArgWeapon(0);
  if (BG_WeaponClipOnly(arg.weapon, arg.alternate)) Scr_ReturnInt(BG_GetClipTotal(ps, arg.weapon, arg.alternate));
  else Scr_ReturnInt(BG_GetReserveAmmo(ps, arg.weapon, arg.alternate));
}

void GScr_PlayerHasWeaponAmmo(uint32_t entityRef) {
  const PlayerState* ps = GScr_PlayerStateOf(entityRef);
  const ScrWeaponArg arg = GScr_ArgWeapon(0);
  // A request for the alternate mode counts only if the weapon has an alternate weapon. Without
  // one, the main mode's ammunition is tested.
  const bool alt = arg.alternate && BG_GetWeaponAltWeapon(arg.weapon) != 0;
  Scr_ReturnInt(BG_GetPlayerTotalAmmo(ps, arg.weapon, alt) != 0 ? 1 : 0);
}

// The hand name is read before the check for an empty weapon, so a misspelt hand is a script error
// even when the player holds nothing.
void GScr_PlayerGetCurrentWeaponClipAmmo(uint32_t entityRef) {
  const PlayerState* ps = GScr_PlayerStateOf(entityRef);
  const int32_t hand = Scr_ArgCount() > 0 ? ArgHand(0) : 0;
  // Weapon index 0 means no weapon in hand, and the answer is then 0 rather than a lookup.
  if (BG_PackedWeaponIndex(ps->currentWeapon) == 0) {
    Scr_ReturnInt(0);
    return;
  }
  // No mode is passed by the script here; the alternate flag comes from the mode the player is in
  // at the moment.
  Scr_ReturnInt(BG_GetPlayerClipAmmo(ps, ps->currentWeapon, (ps->weaponModeBits & WMB_ALT_MODE) != 0, hand));
}

// Does nothing for a weapon the player does not hold. The alternate flag of the argument is not
// used.
void GScr_PlayerGiveMaxAmmo(uint32_t entityRef) {
  PlayerState* ps = GScr_PlayerStateOf(entityRef);
  const ScrWeaponArg arg = GScr_ArgWeapon(0);
  if (GScr_PlayerHoldsWeapon(ps, arg.weapon)) G_RefillPlayerWeaponAmmo(ps, arg.weapon, false);
}

// Tops up the reserve only. With a maximum of 120 and 90 in reserve it gives 30; a reserve at or
// above the maximum is left alone, so the call never takes ammunition away.
void GScr_PlayerGiveMaxAmmoStock(uint32_t entityRef) {
  PlayerState* ps = GScr_PlayerStateOf(entityRef);
  const ScrWeaponArg arg = GScr_ArgWeapon(0);
  if (!GScr_PlayerHoldsWeapon(ps, arg.weapon)) return;
  const int32_t missing = BG_GetPlayerMaxAmmo(ps, arg.weapon, arg.alternate, 0) -
                          BG_GetReserveAmmo(ps, arg.weapon, arg.alternate);
  if (missing > 0) G_GivePlayerAmmo(ps, arg.weapon, arg.alternate, missing, false);
}

// A weapon the player does not hold reports 1.0, the same as a full one. The divisor is the
// weapon's own maximum, not the per-player one used by GScr_PlayerGiveMaxAmmoStock, and Fraction
// does not cap the result at 1.
void GScr_PlayerGetFractionMaxAmmo(uint32_t entityRef) {
  const PlayerState* ps = GScr_PlayerStateOf(entityRef);
  const ScrWeaponArg arg = GScr_ArgWeapon(0);
  if (!GScr_PlayerHoldsWeapon(ps, arg.weapon)) {
    Scr_ReturnFloat(1.0f);
    return;
  }
  Scr_ReturnFloat(Fraction(BG_GetReserveAmmo(ps, arg.weapon, arg.alternate),
                           BG_GetWeaponMaxAmmo(arg.weapon, arg.alternate)));
}

// Measures against one of two references. Weapons whose definition asks for a clip fraction
// compare the right-hand clip with the clip size; the others compare the reserve with the weapon's
// ammo reference. As above, a weapon not held gives 1.0.
void GScr_PlayerGetFractionStartAmmo(uint32_t entityRef) {
  const PlayerState* ps = GScr_PlayerStateOf(entityRef);
  const ScrWeaponArg arg = GScr_ArgWeapon(0);
  if (!GScr_PlayerHoldsWeapon(ps, arg.weapon)) {
    Scr_ReturnFloat(1.0f);
    return;
  }
  // The alternate mode's own definition when it names one.
  if (BG_WeaponDefClipFraction(BG_GetWeaponDef(arg.weapon, arg.alternate))) {
    Scr_ReturnFloat(Fraction(BG_GetPlayerClipAmmo(ps, arg.weapon, arg.alternate, 0),
                             BG_GetWeaponClipSize(ps, arg.weapon, arg.alternate)));
    return;
  }
  Scr_ReturnFloat(Fraction(BG_GetReserveAmmo(ps, arg.weapon, arg.alternate),
                           BG_GetWeaponAmmoReference(arg.weapon, arg.alternate)));
}
