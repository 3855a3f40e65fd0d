// Switching and raising: the put-away of the current weapon, the change when it is down, the
// raise of the new one, alt-mode toggles and the re-raise of a weapon selected again.
#include "game/shared/bg_events.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/weapons/bg_weapon_aim.h"
#include "game/shared/weapons/bg_weapon_anim_sets.h"
#include "game/shared/weapons/bg_weapon_animscript_calls.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/shared/weapons/bg_weapon_state_machine.h"
#include "game/shared/weapons/bg_weapon_timing.h"

namespace {

// Index into mantleState of the word that holds the finished bit below; BG_CheckWeaponChange uses
// that bit to ask for a quick put-away.
constexpr int32_t kMantleFlagsWord = 3;
constexpr int32_t kMantleFinished = 0x10;
constexpr uint32_t kKeepVelocityFlag = 0x200000;  // entityFlags: weapons put away

// An index of 0 means empty hands, which is why 0 is passed as the new weapon to put everything
// away.
bool HasWeapon(uint32_t w) { return BG_PackedWeaponIndex(w) != 0; }
// Compares the whole packed value, so a held weapon with the same index but other bits different
// does not match. Index 0 is never held, even if a held entry is 0.
bool IsHeld(const PlayerState* ps, uint32_t w) {
  for (uint32_t held : ps->heldWeapons) {
    if (HasWeapon(w) && held == w) return true;
  }
  return false;
}
// The index must be below the weapon count; one equal to the count is already refused. This bounds
// the selection that arrives in the command.
bool IsRegistered(uint32_t w) { return BG_PackedWeaponIndex(w) < BG_GetWeaponCount(); }

bool WeaponsPutAway(const PlayerState* ps) {
  return (ps->weaponModeBits & WMB_WEAPONS_DISABLED) || (ps->entityFlags & kKeepVelocityFlag);
}

// Clears the mode in both places that store it. With the slot left set, BG_FinishWeaponChange
// would copy it back into WMB_ALT_MODE the next time this weapon came up.
void ClearUnderbarrelAlt(PlayerState* ps) {
  if (WeaponSlotState* slot = BG_GetWeaponSlotState(ps, ps->currentWeapon)) slot->altMode = 0;
  ps->weaponModeBits &= ~(WMB_UNDERBARREL_OFFHAND | WMB_ALT_MODE);
}

int32_t InventoryType(uint32_t w) { return BG_WeaponDefValue<int32_t>(w, false, wd::kInventoryType); }

// Needs the perk and the pair bit together. The division drops the remainder, so 601 becomes 300.
int32_t HalvedForQuickSwap(const PlayerState* ps, int32_t t) {
  if (BG_PlayerHasPerkBit(ps, PERKBIT_QUICKSWAP) && (ps->weaponModeBits & WMB_QUICK_SWAP_PAIR)) return t / 2;
  return t;
}

}  // namespace

bool BG_WeaponUnselectableEmpty(const PlayerState* ps, uint32_t weapon) {
  return BG_WeaponHasActionFlag(weapon, false, wd::kUnselectableEmpty) &&
         BG_GetPlayerTotalAmmo(ps, weapon, false) == 0;
}

bool BG_WeaponChangeAllowed(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  const WeaponHandState& r = ps->weaponHands[0];
  const bool i = BG_HandAnimInterruptible(ps, 0, pm->side);
  // Mantling refuses a change whatever the hand is doing, even in an interruptible animation.
  if (ps->moveFlags & MOVEF_MANTLE) return false;
  // An interruptible animation lifts the block of the melee, offhand and blocked states, with one
  // exception: a grenade held in an underbarrel launcher still refuses the change, unless the
  // player is on a ladder.
  if (i) {
    if (r.state == WS_OFFHAND_HELD && (ps->weaponModeBits & WMB_UNDERBARREL_OFFHAND) &&
        BG_IsUnderbarrelGrenadeLauncher(ps->currentWeapon) && !(ps->moveFlags & MOVEF_LADDER))
      return false;
  } else if ((r.state >= WS_MELEE_LUNGE && r.state <= WS_OFFHAND_RECOVER) || BG_IsBlockedState(r.state)) {
    return false;
  }
  // Only a running timer can refuse here, and cycling and reloading are exempt. A shot with 50
  // left blocks the change, and a reload with 900 left does not. In other states, such as idle or
  // raising, the timer blocks only while delayTimer runs as well.
  if (r.stateTimer != 0 && !(r.state >= WS_CYCLE && r.state <= WS_RELOAD_CLOSE) &&
      (r.state == WS_SHOOT || BG_IsMeleeState(r.state) || r.delayTimer != 0)) {
    // An active underbarrel shotgun may be left during its shot, but only once the animation is
    // interruptible.
    const bool shotgunOffhand =
        (ps->weaponModeBits & WMB_UNDERBARREL_OFFHAND) && BG_IsUnderbarrelShotgun(ps->currentWeapon) && i;
    if (!shotgunOffhand) return false;
  }
  return true;
}

void BG_StartRaise(PlayerMoveContext* pm, int32_t anim, int32_t time, float spread, bool altSwitch, int32_t hand) {
  PlayerState* ps = pm->player;
  WeaponHandState& w = ps->weaponHands[hand];
  w.state = altSwitch ? WS_RAISE_ALT : WS_RAISE;
  ps->spreadScale = spread;
  w.stateTimer = time;
  // The hand is given the whole animation, while its timer may be cut to the interruptible note.
  // The alt mode is read here, so callers have to settle WMB_ALT_MODE first.
  if (BG_WeaponRaiseEndsAtInterruptible(ps))
    w.stateTimer = BG_TimeToInterruptible(ps, hand, BG_PlayerAltMode(ps), anim, pm->side, time);
  BG_SetProneStill(ps);
  BG_WriteHandAnim(ps, anim, hand);
}

void BG_FinishRaise(PlayerMoveContext* pm, PlayerState* ps, uint32_t* seed) {
  // The raise was the last time that this bit could halve. Left set, it would affect how the next
  // change is judged as a pair.
  ps->weaponModeBits &= ~WMB_QUICK_SWAP_PAIR;
  ps->weaponHands[0].state = WS_IDLE;
  ps->weaponHands[1].state = WS_IDLE;
  BG_WriteHandAnim(ps, 0, 0);
  // A second hand not in use gets a plain 0, which also clears its toggle bit, where
  // BG_WriteHandAnim would flip it.
  if (BG_PlayerDualActive(ps)) BG_WriteHandAnim(ps, 0, 1);
  else ps->weaponHands[1].anim = 0;
  // The underbarrel flag survives the raise only while an offhand button is held and the active
  // weapon can serve it. Then the offhand check runs at once instead of waiting for the next move.
  if (ps->weaponModeBits & WMB_UNDERBARREL_OFFHAND) {
    const uint32_t buttons = pm->command.buttonBits;
    if ((buttons & (WBUTTON_OFFHAND_PRIMARY | WBUTTON_OFFHAND_SECONDARY)) &&
        BG_UnderbarrelOffhandAvailable(ps, buttons) && BG_WeaponHasSpecialAltAttachment(BG_GetPlayerActiveWeapon(ps)))
      BG_CheckOffhand(pm, seed);
    else
      ps->weaponModeBits &= ~WMB_UNDERBARREL_OFFHAND;
  }
}

// Both clips and the reserve must be at zero. A weapon with the detonator flag stays held even
// then.
void BG_DropEmptyWeapon(PlayerState* ps, uint32_t weapon, bool alt) {
  if (!HasWeapon(weapon) || !BG_WeaponClipOnly(weapon, alt)) return;
  if (BG_GetPlayerClipAmmo(ps, weapon, alt, 0) != 0 || BG_GetPlayerClipAmmo(ps, weapon, alt, 1) != 0 ||
      BG_GetReserveAmmo(ps, weapon, alt) != 0 || BG_WeaponHasActionFlag(weapon, alt, wd::kDetonator))
    return;
  BG_TakePlayerWeapon(ps, weapon);
}

void BG_BeginWeaponChange(PlayerMoveContext* pm, uint32_t n, bool altToggle, bool quick, uint32_t* seed) {
  PlayerState* ps = pm->player;
  WeaponHandState& r = ps->weaponHands[0];
  // The refusals come before any write, so a refused change leaves the player as it was.
  if (HasWeapon(n) && !IsHeld(ps, n)) return;
  // A hand already on its way down needs no restart, because BG_FinishWeaponChange reads the
  // selection afresh at the end.
  if (BG_IsDroppingState(r.state)) return;
  if (HasWeapon(n) && BG_WeaponUnselectableEmpty(ps, n)) return;
  // Also holds back an alt toggle during a raise. The button and the mode bit still differ
  // afterwards, so the toggle is asked for again on a later move.
  if (BG_IsRaisingState(r.state) && n == ps->currentWeapon) return;
  bool toggle = altToggle && BG_WeaponHasAltToggle(n);
  if (HasWeapon(n) && BG_GetWeaponClass(n, false) == WEAPCLASS_PISTOL) quick = true;
  const uint32_t cur = ps->currentWeapon;
  const bool alt = BG_PlayerAltMode(ps);
  if (ps->weaponModeBits & WMB_UNDERBARREL_OFFHAND) {
    // Leaving the attachment's weapon, or leaving alt mode without a toggle, clears the whole alt
    // state. A toggle out of alt mode on the same weapon clears only the offhand bit:
    // BG_FinishWeaponChange flips WMB_ALT_MODE with an exclusive or, and a bit cleared here would
    // come back on.
    const bool activeHas = BG_WeaponHasSpecialAltAttachment(BG_GetPlayerActiveWeapon(ps)) != 0;
    if ((activeHas && !BG_WeaponHasSpecialAltAttachment(n)) || (!toggle && alt)) ClearUnderbarrelAlt(ps);
    else if (toggle && n == cur && alt) ps->weaponModeBits &= ~WMB_UNDERBARREL_OFFHAND;
  }
  if (BG_IsReloadingState(r.state)) BG_QueuePlayerEvent(EV_STOP_WEAPON_SOUND, r.state, ps);
  const WeaponSlotState* next = BG_GetWeaponSlotState(ps, n);
  BG_SetNextWeaponConditions(ps, n, next && HasWeapon(n) && next->dualWield);
  ps->weaponHands[0].delayTimer = 0;
  ps->weaponHands[1].delayTimer = 0;
  // Decides whether there is a weapon to lower visibly. It must be computed before fuseTimeLeft is
  // reset below, since a fuse still running, say 1200, means that no drop is played.
  const bool drop = HasWeapon(cur) && IsHeld(ps, cur) && ps->fuseTimeLeft < 1;
  // Starts at 1 so that a current weapon without a slot counts as raised. With a slot, the old
  // value is kept before being overwritten, because the toggle test below needs it.
  uint8_t raisedBefore = 1;
  if (WeaponSlotState* slot = BG_GetWeaponSlotState(ps, cur); slot && HasWeapon(cur)) {
    raisedBefore = slot->raisedBefore;
    slot->raisedBefore = 1;
  }
  if (toggle && raisedBefore == 0) {
    ps->weaponModeBits |= WMB_ALT_MODE;
    return;
  }
  const bool dual = BG_PlayerDualActive(ps);
  // With nothing to lower, the hands still enter a lowering state, but with a zero timer, so the
  // change goes through the same states without the wait, sounds or animations.
  if (!drop) {
    r.stateTimer = 0;
    r.state = quick ? WS_LOWER_QUICK : WS_LOWER;
    if (dual) {
      ps->weaponHands[1].stateTimer = 0;
      ps->weaponHands[1].state = r.state;
    }
    ps->fuseTimeLeft = 0;
    BG_SetProneStill(ps);
    return;
  }
  ps->fuseTimeLeft = 0;
  // A toggle asked for during a sprint is carried out as an ordinary put-away, with the animation
  // and time of a normal or quick drop.
  if (ps->moveFlags & MOVEF_SPRINT) toggle = false;
  BG_QueuePlayerEvent(EV_WEAPON_SWITCH_STARTED, static_cast<int32_t>(n), ps);
  if (!toggle) {
    BG_AddPlayerEvent(ps, EV_PUTAWAY_WEAPON);
    // Each hand looks at its own clip, so one of a dual pair can play the empty drop while the
    // other does not.
    for (int32_t h = 0; h < (dual ? 2 : 1); ++h) {
      const int32_t anim =
          BG_HandClip(ps, h) == 0 ? WANIM_EMPTY_DROP : (quick ? WANIM_QUICK_DROP : WANIM_DROP);
      BG_WriteHandAnim(ps, anim, h);
    }
    // The drop event is matched against the weapon being put away.
    if (!(ps->moveFlags & MOVEF_MANTLE)) {
      BG_UpdateConditionsFromPlayerState(pm);
      BG_AnimScriptEventChoice(ps, ANIM_ET_DROPWEAPON, false, false, seed);
    }
    r.state = quick ? WS_LOWER_QUICK : WS_LOWER;
  } else {
    BG_AddPlayerEvent(ps, EV_WEAPON_ALT);
    BG_WriteHandAnim(ps, WANIM_ALT_DROP, 0);
    if (dual) BG_WriteHandAnim(ps, WANIM_ALT_DROP, 1);
    else ps->weaponHands[1].anim = 0;
    r.state = WS_LOWER_ALT;
  }
  if (HasWeapon(cur) && HasWeapon(n) && !toggle) {
    const int32_t a = InventoryType(cur), b = InventoryType(n);
    // Two primaries always count as a pair. A primary and an alt-mode weapon count only if the bit
    // is not yet set, so a second such change before the raise has finished clears it. This has to
    // be settled before the timers below, which are halved by it.
    const bool pair = (a == WEAPINVENTORY_PRIMARY && b == WEAPINVENTORY_PRIMARY) ||
                      (!(ps->weaponModeBits & WMB_QUICK_SWAP_PAIR) &&
                       ((a == WEAPINVENTORY_PRIMARY && b == WEAPINVENTORY_ALTMODE) ||
                        (a == WEAPINVENTORY_ALTMODE && b == WEAPINVENTORY_PRIMARY)));
    if (pair) ps->weaponModeBits |= WMB_QUICK_SWAP_PAIR;
    else ps->weaponModeBits &= ~WMB_QUICK_SWAP_PAIR;
  } else {
    ps->weaponModeBits &= ~WMB_QUICK_SWAP_PAIR;
  }
  // The second hand takes its state only now, after either branch above has chosen it.
  if (dual) ps->weaponHands[1].state = r.state;
  BG_SetProneStill(ps);
  for (int32_t h = 0; h < (dual ? 2 : 1); ++h) {
    int32_t t;
    if (toggle) t = BG_GetWeaponAltDropTime(cur, alt, dual);
    else if (quick) t = BG_GetWeaponQuickDropTime(cur, alt, dual);
    else if (BG_HandClip(ps, h) == 0) t = BG_GetWeaponEmptyDropTime(cur, alt, dual);
    else t = BG_GetWeaponDropTime(cur, alt, dual);
    ps->weaponHands[h].stateTimer = HalvedForQuickSwap(ps, t);
  }
}

void BG_FinishWeaponChange(PlayerMoveContext* pm, int32_t droppingState, uint32_t* seed) {
  PlayerState* ps = pm->player;
  const uint32_t selected = pm->command.selectedWeapon;
  // Stays 0, for empty hands, if the player is on a ladder, has weapons put away, or selects
  // something not held or not registered. The checks are repeated because the command may have
  // changed during the lowering.
  uint32_t n = 0;
  if (!(ps->moveFlags & MOVEF_LADDER) && HasWeapon(selected) && IsHeld(ps, selected) && !WeaponsPutAway(ps) &&
      IsRegistered(selected))
    n = selected;
  const uint32_t o = ps->currentWeapon;
  ps->currentWeapon = n;
  WeaponSlotState* slot = BG_GetWeaponSlotState(ps, n);
  // Without a slot the change ends here: currentWeapon is already written, but no raise starts and
  // the old weapon is not considered for removal.
  if (!slot) return;
  ps->dualWieldActive = slot->dualWield;
  // Read before the slot is marked as raised. A 0 here selects the first-raise animation, time and
  // event.
  const uint8_t r = slot->raisedBefore;
  const uint8_t a = slot->altMode;
  slot->raisedBefore = 1;
  const bool cmdAlt = (pm->command.buttonBits & WBUTTON_ALT_MODE) != 0;
  // True only when the same weapon comes back and its stored mode differs from the button. An
  // altMode of 0 with the button held switches; with the button up, it is a plain raise.
  const bool altSwitch = n == o && (a != 0) != cmdAlt;
  BG_RefreshWeaponAnimTables(ps, pm->side);
  const bool dual = BG_PlayerDualActive(ps);
  int32_t time, anim;
  float spread;
  if (altSwitch) {
    // Takes the mode being entered, as the stored mode is flipped only on the next lines.
    time = BG_GetWeaponAltRaiseTime(ps, n, cmdAlt, dual);
    slot->altMode = slot->altMode ? 0 : 1;
    ps->weaponModeBits ^= WMB_ALT_MODE;
    anim = WANIM_ALT_RAISE;
    // An alt switch lifts the spread to at least 128 but never lowers it: 40 becomes 128 and 200
    // stays 200. Raising another weapon sets 255.
    spread = ps->spreadScale > 128.0f ? ps->spreadScale : 128.0f;
  } else {
    if (slot->altMode) ps->weaponModeBits |= WMB_ALT_MODE;
    else ps->weaponModeBits &= ~WMB_ALT_MODE;
    const bool alt = BG_PlayerAltMode(ps);
    // An empty clip in hand 0 outranks the first raise and the quick raise, and the choice then
    // applies to both hands.
    if (BG_HandClip(ps, 0) == 0) {
      anim = WANIM_EMPTY_RAISE;
      time = BG_GetWeaponEmptyRaiseTime(n, alt, dual);
    } else if (r == 0) {
      anim = WANIM_FIRST_RAISE;
      time = BG_GetWeaponFirstRaiseTime(n, alt, dual);
    } else if (droppingState == WS_LOWER_QUICK) {
      anim = WANIM_QUICK_RAISE;
      time = BG_GetWeaponQuickRaiseTime(n, alt, dual);
    } else {
      anim = WANIM_RAISE;
      time = BG_GetWeaponRaiseTime(n, alt, dual);
    }
    // Coming from empty hands plays neither the raise event nor the script animation.
    if (HasWeapon(o)) {
      BG_QueuePlayerEvent(r == 0 ? EV_FIRST_RAISE_WEAPON : EV_RAISE_WEAPON, 0, ps);
      BG_AnimScriptEventChoice(ps, ANIM_ET_RAISEWEAPON, false, false, seed);
    }
    spread = 255.0f;
  }
  time = HalvedForQuickSwap(ps, time);
  for (int32_t h = 0; h < (dual ? 2 : 1); ++h) BG_StartRaise(pm, anim, time, spread, altSwitch, h);
  BG_SetRaisedWeaponConditions(ps, n, BG_PlayerAltMode(ps));
  // Runs last because the lowering needed the old weapon still held; BG_BeginWeaponChange skips
  // the drop animation for one that is not.
  BG_DropEmptyWeapon(ps, o, false);
}

// Works by priority, and the first case that applies ends the call: ladder, weapons put away, a
// new selection or toggle, the same weapon selected again while lowering, and last a current
// weapon that is no longer held.
void BG_CheckWeaponChange(PlayerMoveContext* pm, uint32_t* seed) {
  PlayerState* ps = pm->player;
  const UserCmd& cmd = pm->command;
  const uint32_t cur = ps->currentWeapon;
  bool altToggle =
      ((cmd.buttonBits & WBUTTON_ALT_MODE) != 0) != ((ps->weaponModeBits & WMB_ALT_MODE) != 0) && cmd.selectedWeapon == cur;
  // While an underbarrel offhand is available, the alt button does not switch the weapon, except
  // during a reload of something other than an underbarrel shotgun.
  if (BG_UnderbarrelOffhandAvailable(ps, cmd.buttonBits))
    altToggle = altToggle && !BG_IsUnderbarrelShotgun(cur) && BG_IsReloadingState(ps->weaponHands[0].state);
  if (!BG_WeaponChangeAllowed(pm)) return;
  if (ps->moveFlags & MOVEF_LADDER) {
    // On a ladder the weapon goes away with the quick drop; with empty hands there is nothing to
    // do.
    if (HasWeapon(cur)) BG_BeginWeaponChange(pm, 0, false, true, seed);
    return;
  }
  if (WeaponsPutAway(ps)) {
    if (HasWeapon(cur)) BG_BeginWeaponChange(pm, 0, false, false, seed);
    return;
  }
  const uint32_t n = cmd.selectedWeapon;
  // A spawn hold or freeze stops a change only while a weapon is in hand, so a player with empty
  // hands can still be given one. The selection must be empty or both held and registered.
  if ((n != cur || altToggle) && (!(ps->moveFlags & (MOVEF_SPAWN_HOLD | MOVEF_FROZEN)) || !HasWeapon(cur)) &&
      (!HasWeapon(n) || (IsHeld(ps, n) && IsRegistered(n)))) {
    if ((ps->weaponModeBits & WMB_UNDERBARREL_OFFHAND) && BG_IsUnderbarrelShotgun(cur)) ClearUnderbarrelAlt(ps);
    BG_BeginWeaponChange(pm, n, altToggle, (ps->mantleState[kMantleFlagsWord] & kMantleFinished) != 0, seed);
    return;
  }
  // currentWeapon changes only when the lowering ends, so it can be brought back up directly,
  // without BG_FinishWeaponChange. Spread is set to 0 here, unlike in a full change.
  if (n == cur && BG_IsDroppingState(ps->weaponHands[0].state)) {
    if ((ps->weaponModeBits & WMB_UNDERBARREL_OFFHAND) &&
        !BG_WeaponHasSpecialAltAttachment(BG_GetPlayerActiveWeapon(ps)))
      ps->weaponModeBits &= ~WMB_UNDERBARREL_OFFHAND;
    BG_RefreshWeaponAnimTables(ps, pm->side);
    const int32_t t = BG_GetWeaponQuickRaiseTime(cur, BG_PlayerAltMode(ps), BG_PlayerDualActive(ps));
    for (int32_t h = 0; h < (BG_PlayerDualActive(ps) ? 2 : 1); ++h) BG_StartRaise(pm, WANIM_QUICK_RAISE, t, 0.0f, false, h);
    BG_ClearTorsoDropWeaponAnim(ps);
    return;
  }
  // Nothing is left to do for empty hands or a weapon still held, apart from dropping the
  // underbarrel mode as a sprint begins.
  if (!HasWeapon(cur) || IsHeld(ps, cur)) {
    if (ps->weaponHands[0].state == WS_SPRINT_ENTER && (ps->weaponModeBits & WMB_UNDERBARREL_OFFHAND))
      ClearUnderbarrelAlt(ps);
    return;
  }
  // Reached when the current weapon is no longer held and no valid new one was chosen. The drop
  // test then fails, so the hands are lowered with a zero timer.
  BG_BeginWeaponChange(pm, 0, false, false, seed);
}
