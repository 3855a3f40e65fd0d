// Reloading: plain, segmented (open, one round per loop, close) and counted reloads, per hand.
#include "core/dvar.h"
#include "game/shared/bg_events.h"
#include "game/shared/movement/bg_pmove.h"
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

// Drives a reload for each hand through two countdowns: stateTimer for the current stage and
// delayTimer for the moment inside it when ammunition moves or a pending rechamber ejects.
// BG_CheckReload decides whether a reload begins or is cut short, BG_StartReload picks the kind,
// and BG_ReloadOpenTimeout and BG_ReloadTimeout advance it when a timer runs out. Segmented
// reloads repeat BG_StartReloadRound until the clip takes no more or fire asks for a stop, then go
// through EndReloadLoop. Counted reloads get their ammunition from BG_CheckReload instead of the
// delay step. The stop request lives in the state itself, as the _STOP variants.
constexpr float kOpenInterruptRatio = 0.4f;

bool IsOpenState(int32_t s) { return s == WS_RELOAD_OPEN || s == WS_RELOAD_OPEN_STOP; }

// The weapon's alt mode put aside while the underbarrel shotgun reloads.
struct SavedAlt {
  // Stays false when SaveAlt was not called, which turns RestoreAlt into a no-op.
  bool saved = false;
  uint8_t slotAlt = 0;
  uint32_t altBit = 0;
  uint32_t underbarrel = 0;
};

// The old values are recorded before they are cleared, so RestoreAlt can put back just what was
// set. A weapon without a slot only has its mode bits saved.
void SaveAlt(PlayerState* ps, SavedAlt* s) {
  WeaponSlotState* slot = BG_GetWeaponSlotState(ps, ps->currentWeapon);
  s->saved = true;
  s->slotAlt = slot ? slot->altMode : 0;
  s->altBit = ps->weaponModeBits & WMB_ALT_MODE;
  s->underbarrel = ps->weaponModeBits & WMB_UNDERBARREL_OFFHAND;
  if (slot) slot->altMode = 0;
  ps->weaponModeBits &= ~(WMB_UNDERBARREL_OFFHAND | WMB_ALT_MODE);
}

void RestoreAlt(PlayerState* ps, const SavedAlt& s) {
  if (!s.saved) return;
  if (WeaponSlotState* slot = BG_GetWeaponSlotState(ps, ps->currentWeapon)) {
    if (s.slotAlt == 1) slot->altMode = 1;
  }
  // The bits are only ORed in, so bits that were clear when saved are not touched.
  ps->weaponModeBits |= s.altBit | s.underbarrel;
}

// The add delay of the reload kind the hand is in (before any rechamber).
int32_t AddDelayBase(const PlayerState* ps, int32_t hand) {
  const uint32_t w = ps->currentWeapon;
  const bool alt = BG_PlayerAltMode(ps), dual = BG_PlayerDualActive(ps);
  if (IsOpenState(ps->weaponHands[hand].state)) {
    // An add time beyond the opening stage is pulled back to its end: add 900 with start 700 gives
    // 700. Zero stays zero and means no add during opening.
    int32_t b = BG_GetWeaponReloadStartAddTime(w, alt, dual);
    const int32_t start = BG_GetWeaponReloadStartTime(w, alt, dual);
    if (start != 0 && b > start) b = start;
    return b;
  }
  if (!BG_UseEmptyReload(ps, w, alt, hand)) {
    int32_t b = BG_GetWeaponReloadTime(w, alt, dual);
    const int32_t add = BG_GetWeaponReloadAddTime(w, alt, dual);
    // An add time of zero, or one past the end, means the ammunition arrives when the round ends:
    // reload 2000 gives 1400 with add 1400, but 2000 with add 0.
    if (add != 0 && add < b) b = add;
    return b;
  }
  int32_t b = BG_GetWeaponReloadEmptyTime(w, alt, dual);
  int32_t limit = BG_GetWeaponReloadEmptyAddTime(w, alt, dual);
  // An empty reload without its own add time borrows the plain one.
  if (limit == 0) limit = BG_GetWeaponReloadAddTime(w, alt, dual);
  if (limit != 0 && limit < b) b = limit;
  return b;
}

// Leaves the loop through a closing stage when the weapon has an end time; otherwise the hand is
// idle at once and its animation is reset.
void EndReloadLoop(PlayerState* ps, int32_t hand) {
  WeaponHandState& w = ps->weaponHands[hand];
  const int32_t end = BG_GetWeaponReloadEndTime(ps->currentWeapon, BG_PlayerAltMode(ps), BG_PlayerDualActive(ps));
  if (end != 0) {
    w.state = WS_RELOAD_CLOSE;
    BG_WriteHandAnim(ps, WANIM_RELOAD_END, hand);
    w.stateTimer = end;
    BG_AddPlayerEvent(ps, EV_RELOAD_END);
  } else {
    w.state = WS_IDLE;
    BG_WriteHandAnim(ps, 0, hand);
  }
}

bool UnderbarrelShotgunActive(const PlayerState* ps) {
  return (ps->weaponModeBits & WMB_UNDERBARREL_OFFHAND) && BG_IsUnderbarrelShotgun(ps->currentWeapon);
}

}  // namespace

// Judged per hand and only for bullet weapons; other types use the plain reload even with an empty
// clip.
bool BG_UseEmptyReload(const PlayerState* ps, uint32_t weapon, bool alt, int32_t hand) {
  return BG_GetPlayerClipAmmo(ps, weapon, alt, hand) == 0 && BG_GetWeaponType(weapon, alt) == WEAPTYPE_BULLET;
}

bool BG_CanReload(const PlayerState* ps, int32_t hand) {
  const uint32_t w = ps->currentWeapon;
  const bool alt = BG_PlayerAltMode(ps);
  if (BG_GetReserveAmmo(ps, w, alt) == 0) return false;
  const int32_t clipSize = BG_GetWeaponClipSize(ps, w, alt);
  const int32_t clip = BG_GetPlayerClipAmmo(ps, w, alt, hand);
  if (clip >= clipSize) return false;
  // Such weapons reload only if a whole add fits. With clip size 6 and add 3, a clip of 3 may
  // reload and a clip of 4 may not. An add of zero, or one as large as the clip, needs an empty
  // clip.
  if (BG_WeaponReloadsWholeAdds(w, alt)) {
    const int32_t add = BG_GetWeaponReloadAmmoAdd(w, alt);
    if (add == 0 || add >= clipSize) return clip == 0;
    return clipSize - clip >= add;
  }
  return true;
}

// Does not clamp: the caller must keep count within both the clip's room and the reserve, as
// BG_AddReloadAmmo does.
void BG_MoveAmmoToClip(PlayerState* ps, int32_t hand, int32_t count) {
  const uint32_t w = ps->currentWeapon;
  const bool alt = BG_PlayerAltMode(ps);
  BG_AddClipAmmo(ps, BG_GetWeaponClipIndex(w, alt), hand, count);
  BG_AddReserveAmmo(ps, BG_GetWeaponAmmoIndex(w, alt), -count);
}

// Moves the smallest of the reserve, the room in the clip and the weapon's add amount. With clip
// size 8, clip 5, reserve 20 and add 1, the room is 3 and one round moves. The opening stage adds
// nothing unless the weapon has a start amount.
void BG_AddReloadAmmo(PlayerState* ps, int32_t hand) {
  const uint32_t w = ps->currentWeapon;
  const bool alt = BG_PlayerAltMode(ps);
  const bool open = IsOpenState(ps->weaponHands[hand].state);
  const int32_t startAdd = BG_GetWeaponReloadStartAmmoAdd(w, alt);
  if (open && startAdd == 0) return;
  const int32_t clipSize = BG_GetWeaponClipSize(ps, w, alt);
  const int32_t reserve = BG_GetReserveAmmo(ps, w, alt);
  const int32_t room = clipSize - BG_GetPlayerClipAmmo(ps, w, alt, hand);
  int32_t m = reserve < room ? reserve : room;
  if (open || BG_WeaponCountedReload(w, alt)) {
    if (startAdd != 0 && startAdd < clipSize && startAdd < m) m = startAdd;  // 0 fills
  } else {
    const int32_t add = BG_GetWeaponReloadAmmoAdd(w, alt);
    if (add != 0 && add < clipSize && add < m) m = add;
  }
  // Nothing to move also means no add event.
  if (m <= 0) return;
  BG_MoveAmmoToClip(ps, hand, m);
  BG_AddPlayerEvent(ps, EV_RELOAD_ADDAMMO);
}

// Sets delayTimer for the stage just entered and returns 1 if a rechamber is to be ejected first.
// The state and stateTimer must already be set, since the base delay depends on the state and
// stateTimer is the limit when that base is zero.
int32_t BG_SetReloadAddDelay(PlayerState* ps, int32_t hand) {
  WeaponHandState& w = ps->weaponHands[hand];
  const uint32_t weapon = ps->currentWeapon;
  const bool alt = BG_PlayerAltMode(ps);
  const int32_t b = AddDelayBase(ps, hand);
  if (BG_WeaponNeedsRechamber(weapon, alt) && BG_GetWeaponSlotByte(ps, weapon, hand)) {
    int32_t d = BG_GetWeaponRechamberEjectTime(weapon, alt, BG_PlayerDualActive(ps));
    const int32_t limit = b != 0 ? b : w.stateTimer;
    if (limit < d) d = limit;
    // Kept at 1 or more so that the delay still runs when the eject time is zero.
    w.delayTimer = d != 0 ? d : 1;
    return 1;
  }
  if (b != 0) w.delayTimer = b;
  return 0;
}

// Begins one round, which is the whole reload for plain weapons and one pass of the loop for
// segmented ones. The empty variant is chosen from the clip as it is now, so only a round begun on
// an empty clip uses it.
void BG_StartReloadRound(PlayerState* ps, int32_t hand) {
  WeaponHandState& w = ps->weaponHands[hand];
  const uint32_t weapon = ps->currentWeapon;
  const bool alt = BG_PlayerAltMode(ps), dual = BG_PlayerDualActive(ps);
  if (BG_UseEmptyReload(ps, weapon, alt, hand)) {
    BG_WriteHandAnim(ps, WANIM_RELOAD_EMPTY, hand);
    w.stateTimer = BG_GetWeaponReloadEmptyTime(weapon, alt, dual);
    BG_AddPlayerEvent(ps, EV_RELOAD_FROM_EMPTY);
  } else {
    BG_WriteHandAnim(ps, WANIM_RELOAD, hand);
    w.stateTimer = BG_GetWeaponReloadTime(weapon, alt, dual);
    BG_AddPlayerEvent(ps, EV_RELOAD);
  }
  // A stop asked for during opening is carried over, so the loop ends after this round. This must
  // come before the delay is set, or the delay would be worked out for the opening stage.
  w.state = w.state == WS_RELOAD_OPEN_STOP ? WS_RELOAD_STOP : WS_RELOAD;
  BG_SetReloadAddDelay(ps, hand);
}

// Returns false without changing anything when the hand's state refuses or the weapon index is 0
// or outside the table. It does not check ammunition; BG_CheckReload does that before calling.
bool BG_StartReload(PlayerState* ps, PlayerMoveContext* pm, uint32_t* seed, int32_t hand) {
  WeaponHandState& w = ps->weaponHands[hand];
  const int32_t s = w.state;
  const bool allowed = s == WS_IDLE || s == WS_SHOOT || s == WS_CYCLE || s == WS_OFFHAND_HELD ||
                       s == WS_OFFHAND_PRIMED || BG_IsSprintState(s) ||
                       BG_HandAnimInterruptible(ps, hand, pm ? pm->side : PMOVE_SIDE_SERVER);
  const uint32_t weapon = ps->currentWeapon;
  if (!allowed || BG_PackedWeaponIndex(weapon) == 0 || BG_PackedWeaponIndex(weapon) >= BG_GetWeaponCount())
    return false;
  const bool alt = BG_PlayerAltMode(ps), dual = BG_PlayerDualActive(ps);
  if (!BG_WeaponClipOnly(weapon, alt)) BG_AnimScriptEventChoice(ps, ANIM_ET_RELOAD, false, false, seed);
  w.burstShots = 0;
  BG_AddPlayerEvent(ps, EV_RESET_ADS);
  BG_AddPlayerEvent(ps, EV_RELOAD_START_NOTIFY);
  const int32_t start = BG_GetWeaponReloadStartTime(weapon, alt, dual);
  // A segmented weapon with no start time skips the opening stage and takes one of the branches
  // below.
  if (BG_WeaponSegmentedReload(weapon, alt) && start != 0) {
    BG_WriteHandAnim(ps, WANIM_RELOAD_START, hand);
    w.stateTimer = start;
    w.state = WS_RELOAD_OPEN;
    BG_AddPlayerEvent(ps, EV_RELOAD_START);
    BG_SetReloadAddDelay(ps, hand);
  } else if (BG_WeaponCountedReload(weapon, alt)) {
    BG_WriteHandAnim(ps, WANIM_RELOAD, hand);
    w.stateTimer = BG_GetCountedReloadTime(ps, weapon, alt);
    w.state = s == WS_RELOAD_OPEN_STOP ? WS_RELOAD_STOP : WS_RELOAD;
    // Counted reloads set the delay directly, with no rechamber step; BG_CheckReload watches it
    // and adds the ammunition.
    w.delayTimer = BG_GetWeaponReloadStartAddTime(weapon, alt, false);
    BG_AddPlayerEvent(ps, BG_UseEmptyReload(ps, weapon, alt, hand) ? EV_RELOAD_FROM_EMPTY : EV_RELOAD);
  } else {
    BG_StartReloadRound(ps, hand);
  }
  return true;
}

// Handles an expired delayTimer. Without a pending rechamber the ammunition moves now; with one,
// the brass is ejected and the delay is set again for what is left of the add time.
void BG_ReloadDelayStep(PlayerState* ps, int32_t hand) {
  WeaponHandState& w = ps->weaponHands[hand];
  const uint32_t weapon = ps->currentWeapon;
  const bool alt = BG_PlayerAltMode(ps);
  if (BG_WeaponCountedReload(weapon, alt)) return;
  if (!BG_GetWeaponSlotByte(ps, weapon, hand)) {
    BG_AddReloadAmmo(ps, hand);
    return;
  }
  // A pending rechamber ejects its brass first; the rounds come at the next expiry.
  BG_ClearRechamberPending(ps, weapon, hand);
  BG_AddPlayerEvent(ps, hand == 1 ? EV_EJECT_BRASS_LEFT : EV_EJECT_BRASS);
  const bool dual = BG_PlayerDualActive(ps);
  // With no add time in the opening stage, this expiry was for the brass alone.
  if (IsOpenState(w.state) && BG_GetWeaponReloadStartAddTime(weapon, alt, dual) == 0) return;
  if (w.stateTimer != 0) {
    int32_t e = AddDelayBase(ps, hand);
    const int32_t eject = BG_GetWeaponRechamberEjectTime(weapon, alt, dual);
    // The eject delay already used part of the wait: base 1400 and eject 300 leave 1100, so the
    // ammunition still arrives at 1400. If eject takes up the whole base, 1 is used.
    e = eject < e ? e - eject : 1;
    if (e > 0) {
      w.delayTimer = e;
      return;
    }
  }
  // Reached when the stage time has run out, so there is no later expiry to wait for.
  BG_AddReloadAmmo(ps, hand);
}

// Returns 1 when the hand's work for this move is done and 0 when the caller may carry on.
// Ammunition is added before the loop test, so a clip filled by this round ends the loop.
int32_t BG_ReloadTimeout(PlayerMoveContext* pm, PlayerMoveLocals* pml, int32_t delayExpired, int32_t hand) {
  PlayerState* ps = pm->player;
  WeaponHandState& w = ps->weaponHands[hand];
  const uint32_t weapon = ps->currentWeapon;
  const bool alt = BG_PlayerAltMode(ps);
  if (delayExpired) {
    BG_ReloadDelayStep(ps, hand);
    if (w.stateTimer != 0) return 1;
  }
  // An interruptible animation lets the code below act before the stage time is over.
  if (w.stateTimer != 0 && !BG_HandAnimInterruptible(ps, hand, pm->side)) return 0;
  const bool segmented = BG_WeaponSegmentedReload(weapon, alt);
  // Holding fire is enough here; a new press is not needed.
  if (segmented && (pm->command.buttonBits & BG_GetFireButtonMask(ps, weapon, hand))) w.state = WS_RELOAD_STOP;
  BG_ClearRechamberPending(ps, weapon, hand);
  if (!segmented) {
    if (ps->weaponModeBits & WMB_UNDERBARREL_OFFHAND) {
      // The underbarrel shotgun has to finish its full reload time; other underbarrel weapons may
      // end early.
      if (BG_IsUnderbarrelShotgun(weapon) && w.stateTimer != 0) return 0;
      BG_EndUnderbarrelOffhand(pm, pml);
      return 1;
    }
    // A plain reload still waits for its timer, even when the animation could be interrupted.
    if (w.stateTimer != 0) return 0;
    w.state = WS_IDLE;
  } else if (w.state != WS_RELOAD_STOP && BG_CanReload(ps, hand)) {
    // Next pass of the loop. With clip size 8, clip 6 and add 1, two rounds run, and then
    // BG_CanReload fails and the closing stage follows.
    BG_StartReloadRound(ps, hand);
    return 1;
  } else {
    const int32_t end = BG_GetWeaponReloadEndTime(weapon, alt, BG_PlayerDualActive(ps));
    if (end != 0) {
      EndReloadLoop(ps, hand);
      return 1;
    }
    w.state = WS_IDLE;
  }
  BG_WriteHandAnim(ps, 0, hand);
  return 0;  // the hand step goes on and may fire in this move
}

void BG_ReloadOpenTimeout(PlayerMoveContext* pm, int32_t delayExpired, int32_t hand) {
  PlayerState* ps = pm->player;
  WeaponHandState& w = ps->weaponHands[hand];
  const uint32_t weapon = ps->currentWeapon;
  const bool alt = BG_PlayerAltMode(ps);
  // Runs before the timer test, so ammunition due at the very end of the opening stage is counted
  // when deciding on a further round.
  if (delayExpired) BG_ReloadDelayStep(ps, hand);
  if (w.stateTimer != 0) return;
  if (BG_WeaponSegmentedReload(weapon, alt) && (pm->command.buttonBits & BG_GetFireButtonMask(ps, weapon, hand)))
    w.state = WS_RELOAD_OPEN_STOP;
  if (w.state == WS_RELOAD_OPEN_STOP) {
    // Even after a stop request an empty clip gets one round, so there is something to fire;
    // BG_StartReloadRound marks that round as the last.
    if (BG_GetPlayerClipAmmo(ps, weapon, alt, hand) == 0 && BG_CanReload(ps, hand)) {
      BG_StartReloadRound(ps, hand);
      return;
    }
  } else if (BG_CanReload(ps, hand)) {
    BG_StartReloadRound(ps, hand);
    return;
  }
  BG_ClearRechamberPending(ps, weapon, hand);
  EndReloadLoop(ps, hand);
}

// Handles stop requests, counted ammunition, requested reloads and automatic ones for each hand.
// The early exit looks at the right hand only but covers both.
void BG_CheckReload(PlayerMoveContext* pm, uint32_t* seed) {
  PlayerState* ps = pm->player;
  const int32_t right = ps->weaponHands[0].state;
  if ((right >= WS_MELEE_LUNGE && right <= WS_OFFHAND_RECOVER) || BG_IsMantleState(right) ||
      (ps->moveFlags & MOVEF_NO_STEER))
    return;
  const uint32_t buttons = pm->command.buttonBits, before = pm->previousCommand.buttonBits;
  const bool want = (buttons & WBUTTON_RELOAD) || (ps->weaponModeBits & WMB_RELOAD_REQUEST);
  const bool special = UnderbarrelShotgunActive(ps);
  SavedAlt saved;
  // Alternate mode is put aside before the loop because the checks and the reload start below read
  // the player's mode again for each hand.
  if (want && special) SaveAlt(ps, &saved);
  bool startedByWant = false;
  const int32_t hands = BG_HandIsDualWielded(ps) ? 2 : 1;
  for (int32_t h = 0; h < hands; ++h) {
    WeaponHandState& w = ps->weaponHands[h];
    const uint32_t weapon = ps->currentWeapon;
    const bool alt = BG_PlayerAltMode(ps);
    const bool segmented = BG_WeaponSegmentedReload(weapon, alt);
    if (segmented && (w.state == WS_RELOAD || w.state == WS_RELOAD_OPEN) &&
        BG_CommandPressed(buttons, before, BG_GetFireButtonMask(ps, weapon, h))) {
      if (w.state == WS_RELOAD_OPEN) {
        const int32_t t = BG_GetWeaponReloadStartTime(weapon, alt, BG_PlayerDualActive(ps));
        // Fire can stop the opening only after more than 0.4 of it has passed: with t at 1000, a
        // stateTimer of 500 gives 0.5 and stops, while 700 gives 0.3 and the press is ignored
        // here.
        if (t != 0 && static_cast<float>(t - w.stateTimer) / static_cast<float>(t) > kOpenInterruptRatio)
          w.state = WS_RELOAD_OPEN_STOP;
      } else {
        w.state = WS_RELOAD_STOP;
      }
    }
    const int32_t s = w.state;
    const bool interruptible = BG_HandAnimInterruptible(ps, h, pm->side);
    if ((BG_IsRaisingState(s) && !interruptible) || BG_IsDroppingState(s)) {
      // A hand being raised or lowered ends the check for both hands, so the saved mode has to be
      // given back before leaving.
      RestoreAlt(ps, saved);
      return;
    }
    if (BG_IsReloadingState(s)) {
      if ((s == WS_RELOAD || s == WS_RELOAD_STOP) && BG_WeaponCountedReload(weapon, alt) && BG_CanReload(ps, h) &&
          w.delayTimer < 1) {
        BG_AddReloadAmmo(ps, h);
        const int32_t add = BG_GetWeaponReloadAddTime(weapon, alt, false);
        // The next delay is set only if it ends before the stage does: add 500 fits into a
        // stateTimer of 1200 but not into 400.
        if (add < w.stateTimer) w.delayTimer = add;
      }
      if (pm->eyeGoalChanged && !BG_WeaponClipOnly(weapon, alt))
        BG_AnimScriptEventChoice(ps, ANIM_ET_RELOAD, false, false, seed);
      continue;
    }
    if (want) {
      // A reload the hand's state refuses gives the alternate mode back.
      if (BG_CanReload(ps, h) && BG_StartReload(ps, pm, seed, h)) startedByWant = true;
    } else if (BG_GetPlayerClipAmmo(ps, weapon, alt, h) == 0 && BG_GetReserveAmmo(ps, weapon, alt) > 0 &&
               (s != WS_SHOOT || interruptible) &&
               (!BG_IsSprintState(s) || BG_PlayerHasPerkBit(ps, PERKBIT_SPRINTRELOAD)) && !special &&
               !(ps->weaponModeBits & WMB_NO_AUTO_RELOAD)) {
      // Automatic reload of an empty clip with reserve left. It does not interrupt a shot that
      // cannot be interrupted, and during a sprint it needs the perk. The result is ignored
      // because nothing was saved on this path.
      BG_StartReload(ps, pm, seed, h);
    }
  }
  // Only a requested reload that really started keeps the alternate mode off.
  if (!startedByWant) RestoreAlt(ps, saved);
}
