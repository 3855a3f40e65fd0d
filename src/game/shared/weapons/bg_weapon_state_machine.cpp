// The weapon step: per-hand timers, the hand step, the timeout dispatch and the hand records'
// small writers.
#include "game/shared/weapons/bg_weapon_state_machine.h"

#include <cmath>

#include "anim/xanim_play.h"
#include "core/dvar.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_perks.h"
#include "game/shared/movement/bg_mantle.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/weapons/bg_weapon_aim.h"
#include "game/shared/weapons/bg_weapon_anim_sets.h"
#include "game/shared/weapons/bg_weapon_anim_slots.h"
#include "game/shared/weapons/bg_weapon_animscript_calls.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/shared/weapons/bg_weapon_timing.h"

namespace {

int32_t HandCount(const PlayerState* ps) { return BG_PlayerActiveWeaponDualWield(ps) ? 2 : 1; }

bool IsBurstFireType(int32_t ft) {
  return ft == WEAPON_FIRETYPE_BURST2 || ft == WEAPON_FIRETYPE_BURST3 || ft == WEAPON_FIRETYPE_BURST4;
}

// Right hand states in which a pending hit reaction is dropped.
bool BlocksHitReaction(int32_t s) {
  return (s >= WS_RAISE && s <= WS_LOWER_ALT) || (s >= WS_RELOAD && s <= WS_OFFHAND_RECOVER) || BG_IsBlockedState(s) ||
         s == WS_HIT_REACT;
}

// Ready without touching the animation (the detonator's end).
void ClearToReady(PlayerState* ps, WeaponHandState* w) {
  ps->weaponModeBits &= ~(WMB_UNDERBARREL_OFFHAND | WMB_OFFHAND_ACTIVE);
  ps->moveFlags &= ~MOVEF_PRONE_STILL;
  w->state = WS_IDLE;
  w->stateTimer = 0;
  w->delayTimer = 0;
  BG_RefreshWeaponAnimTables(ps, PMOVE_SIDE_SERVER);
}

// The full time of the hand's state and animation for the interruptible rule; 0 when the
// state has none.
int32_t InterruptibleSpan(const PlayerState* ps, int32_t hand, int32_t anim) {
  const uint32_t w = ps->currentWeapon;
  const bool alt = BG_PlayerAltMode(ps), dual = BG_PlayerDualActive(ps);
  const WeaponHandState& h = ps->weaponHands[hand];
  int32_t t = 0, d = 0;
  switch (h.state) {
    case WS_SHOOT:
      // Only a shot that leaves the clip empty and an underbarrel shotgun's shot have a span.
      // Other shots give 0, which BG_HandAnimInterruptible takes as not interruptible.
      if (BG_HandClip(ps, hand) == 0) {
        BG_GetWeaponAnimFireTime(w, alt, dual, BG_GetWeaponAnimSlot(ps, WANIM_LASTSHOT, w, alt, hand, 1), &t, &d);
        return t;
      }
      if ((ps->weaponModeBits & WMB_UNDERBARREL_OFFHAND) && BG_IsUnderbarrelShotgun(w)) {
        BG_GetWeaponAnimFireTime(w, true, dual, BG_GetWeaponAnimSlot(ps, anim, w, true, hand, 1), &t, &d);
        return t;
      }
      return 0;
    case WS_RAISE:
      switch (anim) {
        case WANIM_RAISE: return BG_GetWeaponRaiseTime(w, alt, dual);
        case WANIM_FIRST_RAISE: return BG_GetWeaponFirstRaiseTime(w, alt, dual);
        case WANIM_QUICK_RAISE: return BG_GetWeaponQuickRaiseTime(w, alt, dual);
        case WANIM_EMPTY_RAISE: return BG_GetWeaponEmptyRaiseTime(w, alt, dual);
        default: return 0;
      }
    case WS_RELOAD:
      if (anim == WANIM_RELOAD) return BG_GetWeaponReloadTime(w, alt, dual);
      if (anim == WANIM_RELOAD_EMPTY) return BG_GetWeaponReloadEmptyTime(w, alt, dual);
      return 0;
    case WS_MELEE_RECOVER: return BG_GetMeleeRecoverTime(ps);
    case WS_OFFHAND_RECOVER:
      return anim == WANIM_ALT_RAISE ? BG_GetWeaponAltRaiseTime(ps, w, alt, dual)
                                     : BG_GetWeaponQuickRaiseTime(w, alt, dual);
    case WS_SPRINT_EXIT: return BG_GetSprintOutTime(ps);
    case WS_SLIDE_EXIT: return anim == WANIM_SLIDE_OUT ? BG_GetWeaponSlideOutTime(w, alt, dual) : 0;
    case WS_OFFHAND_HELD: return BG_GetOffhandHeldTime(ps);
    case WS_OFFHAND_LOWER:
      return (anim == WANIM_SPRINT_OUT_SHORT || anim == WANIM_SPRINT_OUT) ? BG_GetSprintOutTime(ps) : 0;
    case WS_OFFHAND_READY:
      return (anim == WANIM_ALT_RAISE && (ps->weaponModeBits & WMB_UNDERBARREL_OFFHAND))
                 ? BG_GetWeaponAltRaiseTime(ps, w, true, dual)
                 : 0;
    default: return 0;
  }
}

}  // namespace

float BG_PerkDvarValue(const Dvar* dvar) { return dvar ? dvar->current.value : 1.0f; }

bool BG_HandIsDualWielded(const PlayerState* ps) { return BG_PlayerActiveWeaponDualWield(ps) != 0; }

void BG_WriteHandAnim(PlayerState* ps, int32_t anim, int32_t hand) {
  if (ps->moveType >= MOVE_DEAD) return;
  WeaponHandState& w = ps->weaponHands[hand];
  // The toggle bit flips on each write, so playing the same number again still changes the value.
  // anim must come without that bit: if it were set, the OR would keep it set and the flip would
  // be lost.
  w.anim = anim | (~w.anim & WANIM_TOGGLE);
}

// Compares the number without the toggle bit, so asking for the animation already set writes
// nothing and doesn't flip the toggle.
void BG_SetHandAnim(PlayerState* ps, int32_t anim, int32_t hand) {
  if ((ps->weaponHands[hand].anim & WANIM_NUMBER_MASK) != anim) BG_WriteHandAnim(ps, anim, hand);
}

void BG_ClearHandAnim(PlayerState* ps, int32_t hand) {
  if ((ps->weaponHands[hand].anim & WANIM_NUMBER_MASK) != 0) BG_WriteHandAnim(ps, 0, hand);
}

// Ends whatever the hand was doing, with both timers at 0 so that the next step can act at once.
// The mode and move bits belong to the player and not to the hand, so a call for either hand
// clears them for both.
void BG_SetHandReady(PlayerState* ps, int32_t hand) {
  WeaponHandState& w = ps->weaponHands[hand];
  ps->weaponModeBits &= ~(WMB_UNDERBARREL_OFFHAND | WMB_OFFHAND_ACTIVE);
  ps->moveFlags &= ~MOVEF_PRONE_STILL;
  w.state = WS_IDLE;
  w.stateTimer = 0;
  w.delayTimer = 0;
  BG_WriteHandAnim(ps, 0, hand);
  BG_RefreshWeaponAnimTables(ps, PMOVE_SIDE_SERVER);
}

// Leaves both timers alone, unlike BG_SetHandReady: BG_UpdateHandTimers sets stateTimer to 1 just
// before its call and needs it kept.
void BG_ResetHandState(PlayerState* ps, int32_t hand) {
  BG_ClearHandAnim(ps, hand);
  ps->weaponHands[hand].state = WS_IDLE;
}

void BG_ClearBothHands(PlayerState* ps) {
  for (int32_t h = 0; h < 2; ++h) {
    WeaponHandState& w = ps->weaponHands[h];
    w.state = WS_IDLE;
    w.stateTimer = 0;
    w.delayTimer = 0;
    BG_WriteHandAnim(ps, 0, h);
  }
  // WMB_UNDERBARREL_OFFHAND stays as it is here, whereas BG_SetHandReady clears it too.
  ps->weaponModeBits &= ~WMB_OFFHAND_ACTIVE;
  ps->moveFlags &= ~MOVEF_PRONE_STILL;
  BG_RefreshWeaponAnimTables(ps, PMOVE_SIDE_SERVER);
}

// Builds both tables from the active weapon, whichever side is passed. Without a valid weapon
// index each entry becomes null, which BG_CheckWeaponAnimTables reads as not filled.
void BG_RefreshWeaponAnimTables(PlayerState* ps, int32_t) {
  const uint32_t weapon = BG_GetPlayerActiveWeapon(ps);
  if (BG_PackedWeaponIndex(weapon) == 0 || BG_PackedWeaponIndex(weapon) >= BG_GetWeaponCount()) {
    for (auto& table : ps->weaponAnimTables)
      for (const void*& e : table) e = nullptr;
    return;
  }
  BG_BuildWeaponAnimTables(weapon, BG_PlayerActiveWeaponDualWield(ps) != 0, ps->weaponAnimTables[0],
                           ps->weaponAnimTables[1]);
}

void BG_CheckWeaponAnimTables(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  const bool active = BG_PackedWeaponIndex(BG_GetPlayerActiveWeapon(ps)) != 0;
  const bool filled = ps->weaponAnimTables[0][0] != nullptr;
  // Compares only whether there is a weapon with whether there are tables. A change from one
  // weapon to another doesn't show here, so the tables have to be refreshed where that change is
  // made.
  if (active != filled) BG_RefreshWeaponAnimTables(ps, pm->side);
}

uint32_t BG_GetFireButtonMask(const PlayerState* ps, uint32_t weapon, int32_t hand) {
  if (hand == 1) return WBUTTON_ATTACK_LEFT;
  const bool alt = BG_PlayerAltMode(ps);
  // A grenade weapon with the detonator flag fires on the left attack button even in the right
  // hand.
  if (BG_GetWeaponType(weapon, alt) == WEAPTYPE_GRENADE && BG_WeaponHasActionFlag(weapon, alt, wd::kDetonator))
    return WBUTTON_ATTACK_LEFT;
  return WBUTTON_ATTACK;
}

// Returns the time to take off the hand's timers in this step, not a duration. The perk value is a
// divisor: 50 ms at 0.5 takes off 100, so the reload or shot is over in half the time.
int32_t BG_ScaleWeaponMsec(const PlayerState* ps, int32_t msec, int32_t hand, uint32_t weapon) {
  const WeaponHandState& w = ps->weaponHands[hand];
  const Dvar* divisor = nullptr;
  if (BG_IsReloadingState(w.state) && BG_PlayerHasPerkBit(ps, PERKBIT_FASTRELOAD) &&
      BG_WeaponAllowsFastReload(weapon, BG_PlayerAltMode(ps)))
    divisor = g_perkDvars.weapReloadMultiplier;
  else if ((w.state == WS_SHOOT || w.state == WS_CYCLE) && BG_PlayerHasPerkBit(ps, PERKBIT_ROF))
    divisor = g_perkDvars.weapRateMultiplier;
  if (!divisor) return msec;
  const float d = divisor->current.value;
  const int32_t longest = w.delayTimer > w.stateTimer ? w.delayTimer : w.stateTimer;
  // A divisor of 0 gives the longer of the two timers, which is enough to end both in this step.
  if (d == 0.0f) return longest;
  // A multiplier so small that the quotient leaves the timers' range ends them at once too;
  // rounded as it stands the quotient would wrap and hold the weapon for weeks.
  const float scaled = static_cast<float>(msec) / d;
  // The limit is the largest float below 2^31, and the negated test also sends a NaN to the early
  // return.
  if (!(scaled < 2147483520.0f)) return longest;
  return static_cast<int32_t>(std::lround(scaled));
}

float BG_GetFireInterruptibleFraction(const PlayerState* ps, int32_t hand, bool alt, int32_t animIndex, int32_t side) {
  const int32_t slot = BG_GetWeaponAnimSlot(ps, animIndex, ps->currentWeapon, alt, hand, side);
  const XAnim* anim = BG_GetHandWeaponAnim(ps, hand, alt, slot, side);
  if (!anim) return 0.0f;
  const float f = XAnim_GetNoteTimeByText(anim, "interruptible");
  return f > 0.0f ? f : 0.0f;
}

int32_t BG_TimeToInterruptible(const PlayerState* ps, int32_t hand, bool alt, int32_t animIndex, int32_t side,
                               int32_t time) {
  const float f = BG_GetFireInterruptibleFraction(ps, hand, alt, animIndex, side);
  if (f <= 0.0f) return time;
  // The fraction counts from the start of the animation, and the result is rounded to the nearest:
  // a time of 850 at 0.25 gives 212.5, which becomes 213.
  return static_cast<int32_t>(std::floor(static_cast<float>(time) * f + 0.5f));
}

bool BG_HandAnimInterruptible(const PlayerState* ps, int32_t hand, int32_t side) {
  const WeaponHandState& w = ps->weaponHands[hand];
  const int32_t anim = w.anim & WANIM_NUMBER_MASK;
  const float f = BG_GetFireInterruptibleFraction(ps, hand, BG_PlayerAltMode(ps), anim, side);
  // While mantling, any state but shooting can be cut short, with or without a note in the
  // animation.
  if ((ps->moveFlags & MOVEF_MANTLE) && w.state != WS_SHOOT) return true;
  if (f <= 0.0f) return false;
  const int32_t span = InterruptibleSpan(ps, hand, anim);
  if (span < 1) return false;
  // stateTimer counts down, so it is compared with the time left after the note: with a span of
  // 1000 and f at 0.75, the hand is free once 250 or less remains.
  return (1.0f - f) * static_cast<float>(span) >= static_cast<float>(w.stateTimer);
}

// Returns 1 only in the step in which delayTimer runs out, the signal that the state's delayed act
// is due; a delay already at 0 gives 0.
int32_t BG_UpdateHandTimers(PlayerMoveContext* pm, PlayerMoveLocals* pml, int32_t hand) {
  PlayerState* ps = pm->player;
  WeaponHandState& w = ps->weaponHands[hand];
  const int32_t msec = pml->stepMsec;
  if (w.kickTimer > 0) {
    w.kickTimer -= msec;
    if (w.kickTimer < 0) w.kickTimer = 0;
  }
  const uint32_t weapon = ps->currentWeapon;
  const bool alt = BG_PlayerAltMode(ps);
  const int32_t m = BG_ScaleWeaponMsec(ps, msec, hand, weapon);
  if (w.stateTimer == 0) {
    w.burstShots = 0;
  } else {
    w.stateTimer -= m;
    if (w.stateTimer <= 0) {
      const int32_t ft = BG_GetWeaponFireType(weapon, alt);
      // A finished burst turns the timer into its cooldown. The state is idle, but the timer keeps
      // the hand busy until it runs out, and delayTimer isn't advanced in this step.
      if (w.state == WS_SHOOT && IsBurstFireType(ft) && !BG_BurstInProgress(ps, hand)) {
        w.stateTimer = static_cast<int32_t>(std::lround(BG_GetWeaponBurstCooldown(weapon, alt)));
        BG_ClearHandAnim(ps, hand);
        w.state = WS_IDLE;
        return 0;
      }
      if ((ps->weaponModeBits & WMB_UNDERBARREL_OFFHAND) && w.state == WS_SHOOT) {
        if (BG_HandClip(ps, hand) == 0 && BG_CurrentReserve(ps) > 0) {
          BG_StartReload(ps, pm, &pml->stepSeed, hand);
        } else {
          w.burstShots = 0;
          BG_EndUnderbarrelOffhand(pm, pml);
        }
        return 0;
      }
      const uint32_t buttons = pm->command.buttonBits;
      bool limit = BG_ShotLimitReached(ps, weapon, hand) && !(w.triggerFlags & 1u);
      const bool holdable =
          BG_GetWeaponType(weapon, alt) == WEAPTYPE_GRENADE && BG_WeaponHasActionFlag(weapon, alt, wd::kHoldFire);
      const uint32_t mask = BG_GetFireButtonMask(ps, weapon, hand);
      bool pressed = (buttons & mask) != 0;
      // Either of two buttons counts as the trigger here. The shot limit is lifted by the hand's
      // own button while WMB_BOTH_BARRELS is set, and by the left attack button while it isn't.
      if (ft == WEAPON_FIRETYPE_DOUBLEBARREL && !BG_PlayerDualActive(ps)) {
        if ((ps->weaponModeBits & WMB_BOTH_BARRELS) && pressed) limit = false;
        else if (!(ps->weaponModeBits & WMB_BOTH_BARRELS) && (buttons & WBUTTON_ATTACK_LEFT)) limit = false;
        pressed = pressed || (buttons & WBUTTON_ATTACK_LEFT);
      }
      // Any one of these lets the timer end normally. The hand is held busy only for a trigger
      // still down, on the selected weapon, with rounds in the clip.
      if (BG_IsOffhandState(w.state) || !(limit || holdable) || !pressed || weapon != pm->command.selectedWeapon ||
          BG_HandClip(ps, hand) == 0) {
        // The shot count starts over only when the trigger is up or its flag bit is set, and not
        // in the middle of a burst.
        if ((!(buttons & mask) || (w.triggerFlags & 1u)) && !BG_BurstInProgress(ps, hand)) w.burstShots = 0;
        w.stateTimer = 0;
      } else {
        // The trigger is still held after the limit: the weapon stays busy until it is let go.
        w.stateTimer = 1;
        // The 1 runs out in the next step and brings the same test again; a 0 would make that step
        // clear burstShots with the trigger still down. A reload is the exception and gets its 0,
        // so that its timeout can run.
        if (BG_IsReloadingState(w.state)) {
          w.stateTimer = 0;
          w.burstShots = 0;
        } else if (w.state == WS_CYCLE) {
          BG_ResetHandState(ps, hand);
        } else if (w.state == WS_SHOOT || BG_IsMeleeState(w.state)) {
          BG_ClearHandAnim(ps, hand);
          w.state = WS_IDLE;
        }
      }
    }
  }
  if (w.delayTimer != 0) {
    w.delayTimer -= m;
    if (w.delayTimer <= 0) {
      w.delayTimer = 0;
      return 1;
    }
  }
  return 0;
}

// Returns nonzero when the state has used up the hand's step, which ends it in BG_RunHandWeapon; 0
// lets the caller go on to the firing test. Weapon changes and offhand throws are carried out for
// hand 0 only, so that two wielded weapons don't make them happen twice.
int32_t BG_RunWeaponStateTimeout(PlayerMoveContext* pm, PlayerMoveLocals* pml, int32_t delayExpired, int32_t hand) {
  PlayerState* ps = pm->player;
  WeaponHandState& w = ps->weaponHands[hand];
  uint32_t* seed = &pml->stepSeed;
  switch (w.state) {
    case WS_RAISE:
    case WS_RAISE_ALT:
      // A raise comes here with time left when its animation has become interruptible or its delay
      // has run out; returning 0 then lets a shot cut it short.
      if (w.stateTimer > 0) return 0;
      if (hand == 0) BG_FinishRaise(pm, ps, seed);  // the left hand waits for the right
      return 1;
    case WS_LOWER:
    case WS_LOWER_QUICK:
    case WS_LOWER_ALT:
      if (hand == 0) BG_FinishWeaponChange(pm, w.state, seed);
      return 1;
    case WS_RELOAD:
    case WS_RELOAD_STOP: return BG_ReloadTimeout(pm, pml, delayExpired, hand);
    case WS_RELOAD_OPEN:
    case WS_RELOAD_OPEN_STOP: BG_ReloadOpenTimeout(pm, delayExpired, hand); return 1;
    case WS_RELOAD_CLOSE:
      if (ps->weaponModeBits & WMB_UNDERBARREL_OFFHAND) {
        BG_EndUnderbarrelOffhand(pm, pml);
      } else {
        w.state = WS_IDLE;
        BG_WriteHandAnim(ps, 0, hand);
      }
      return 1;
    case WS_MELEE_LUNGE: BG_MeleeLungeTimeout(pm, pml, delayExpired, hand); return 1;
    case WS_MELEE_SWING: BG_MeleeSwingTimeout(pm, hand); return 1;
    case WS_MELEE_RECOVER: BG_SetHandReady(ps, hand); return 1;
    case WS_OFFHAND_LOWER:
      if (hand == 0) BG_PrepareOffhand(pm);
      return 1;
    case WS_OFFHAND_READY:
      if (hand == 0) BG_OffhandPrepared(pm, pml, ps);
      return 1;
    case WS_OFFHAND_HELD:
      if (hand == 0) {
        if (ps->fuseTimeLeft < 0) BG_FinishOffhand(pm, ps);
        else BG_OffhandHeldTimeout(pm, pml, delayExpired);
      }
      return 1;
    case WS_OFFHAND_PRIMED:
      if (hand == 0) BG_OffhandPrimedTimeout(pm, pml, delayExpired);
      return 1;
    case WS_OFFHAND_RELEASE:
      if (hand == 0) {
        // The release happens on the visit at which the delay ends; a later visit, without an
        // expired delay, finishes the offhand.
        if (delayExpired) BG_ReleaseOffhand(pm);
        else BG_FinishOffhand(pm, ps);
      }
      return 1;
    case WS_OFFHAND_TRIGGER:
      if (hand == 0) {
        if (delayExpired) BG_AddPlayerEvent(ps, EV_DETONATE);
        else BG_FinishOffhand(pm, ps);
      }
      return 1;
    case WS_OFFHAND_RECOVER: BG_SetHandReady(ps, hand); return 1;
    case WS_TRIGGER_DETONATOR:
      // Always the right hand's fields, whichever hand reached it.
      if (delayExpired && BG_PackedWeaponIndex(ps->currentWeapon) != 0) BG_AddPlayerEvent(ps, EV_DETONATE);
      else ClearToReady(ps, &ps->weaponHands[0]);
      return 1;
    case WS_SPRINT_ENTER:
      w.state = WS_SPRINT_HOLD;
      w.stateTimer = 0;
      w.delayTimer = 0;
      BG_WriteHandAnim(ps, WANIM_SPRINT_LOOP, hand);
      return 1;
    case WS_SPRINT_HOLD:
    case WS_FLINCH_HOLD:
    // Held states have no end of their own. With both timers at 0 they come here each step, and
    // the 1 keeps the hand from firing until something else changes the state.
    case WS_SLIDE_HOLD: return 1;
    case WS_SPRINT_EXIT:
    case WS_FLINCH_EXIT:
    case WS_HIT_REACT:
    case WS_SLIDE_EXIT: BG_SetHandReady(ps, hand); return 1;
    case WS_FLINCH_ENTER:
      w.state = WS_FLINCH_HOLD;
      w.stateTimer = 0;
      w.delayTimer = 0;
      BG_WriteHandAnim(ps, WANIM_FLINCH_LOOP, hand);
      return 1;
    case WS_BLOCKED:
    case WS_BLOCKED_ALT:
      if (w.stateTimer != 0) return 1;
      w.state = WS_IDLE;
      BG_WriteHandAnim(ps, 0, hand);
      return 1;
    case WS_MANTLE:
    case WS_MANTLE_ALT: return BG_MantleTimeout(pm, pml, hand);
    case WS_SLIDE_ENTER: BG_HoldSlideWeapon(ps); return 1;
    default: return 0;  // idle, shooting, rechambering and values past the table
  }
}

void BG_RunHandWeapon(PlayerMoveContext* pm, PlayerMoveLocals* pml, int32_t delayExpired, int32_t hand) {
  PlayerState* ps = pm->player;
  WeaponHandState& w = ps->weaponHands[hand];
  uint32_t* seed = &pml->stepSeed;
  if (BG_UpdateRechamber(pm, delayExpired, hand)) return;
  BG_UpdateOffhandAnimEvents(pm, pml, hand);
  // With a timer running, the hand goes on only if its delay has just ended or its animation can
  // be interrupted.
  if (!delayExpired && !(w.stateTimer == 0 && w.delayTimer == 0) && !BG_HandAnimInterruptible(ps, hand, pm->side))
    return;
  // A reload's delay brings its rounds, not a shot: once the reload hands the move on, only a
  // held trigger fires.
  const bool reloading = BG_IsReloadingState(w.state);
  if (BG_RunWeaponStateTimeout(pm, pml, delayExpired, hand)) return;
  if (reloading) delayExpired = 0;
  const uint32_t weapon = ps->currentWeapon;
  if (BG_PackedWeaponIndex(weapon) == 0) {
    w.state = WS_IDLE;
    return;
  }
  const bool alt = BG_PlayerAltMode(ps);
  if (delayExpired && BG_GetWeaponType(weapon, alt) == WEAPTYPE_GRENADE &&
      !BG_WeaponHasActionFlag(weapon, alt, wd::kHoldFire) &&
      (pm->command.buttonBits & BG_GetFireButtonMask(ps, weapon, hand))) {
    // A delay of 1 expires again in the next step, so the right hand comes back here until the
    // button is up and the code below can fire.
    ps->weaponHands[0].delayTimer = 1;  // the throw waits for the release
    if (BG_GetWeaponPlayerAnimType(weapon, alt) == 9)
      BG_AnimScriptEventChoice(ps, ANIM_ET_PREPARE_GRENADE, false, false, seed);
    return;
  }
  if ((ps->moveFlags & MOVEF_FROZEN) || !BG_MantleWeaponMayFire(pm, hand != 0)) return;
  // The underbarrel offhand's shots use the plain weapon.
  const bool latched = (ps->weaponModeBits & WMB_UNDERBARREL_OFFHAND) != 0;
  WeaponSlotState* slot = latched ? BG_GetWeaponSlotState(ps, weapon) : nullptr;
  const uint8_t savedSlotAlt = slot ? slot->altMode : 0;
  const uint32_t savedAltBit = ps->weaponModeBits & WMB_ALT_MODE;
  // The alternate mode is recorded both in the slot and in the player's bits, so the two are
  // cleared together before the firing calls. The slot is null for a weapon that isn't held, and
  // then only the bits change.
  if (latched) {
    if (slot) slot->altMode = 0;
    ps->weaponModeBits &= ~(WMB_UNDERBARREL_OFFHAND | WMB_ALT_MODE);
  }
  BG_FireSecondBarrel(pm, delayExpired, seed);
  if (BG_ShouldFireWeapon(pm, delayExpired, hand, !latched, !latched)) {
    if (latched && w.state == WS_SHOOT) w.burstShots = 0;
    BG_FireWeapon(pm, delayExpired, seed, hand);
  } else if (latched) {
    // Only a step without a shot puts the mode back; once the shot is fired, the saved values are
    // dropped.
    if (slot && savedSlotAlt == 1) slot->altMode = 1;
    ps->weaponModeBits |= savedAltBit | WMB_UNDERBARREL_OFFHAND;
  }
}

// Runs the weapon step in a fixed order: aim, the hands' timers, the checks that can start a new
// state, then the hands themselves. Because the timers come before the checks, a state started in
// this step keeps its full time.
void BG_RunWeapons(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  const UserCmd& cmd = pm->command;
  uint32_t* seed = &pml->stepSeed;
  bool skipped = false;
  if (ps->moveType >= MOVE_DEAD) {
    ps->weaponModeBits &= ~(WMB_ALT_MODE | WMB_OFFHAND_ACTIVE);
    ps->currentWeapon = 0;
    skipped = true;
  } else if ((ps->moveFlags & MOVEF_SPAWN_HOLD) ||
             ((ps->entityFlags & PS_EFLAG_TURRET_MODES) && !(ps->entityFlags & PS_EFLAG_TURRET_VIEW))) {
    skipped = true;
  }
  if (skipped) {
    // The aim fraction still moves on for a player in a turret mode, even though the rest of the
    // step is left out.
    if (ps->entityFlags & PS_EFLAG_TURRET_MODES) BG_UpdateAdsFraction(pm, pml->stepMsec);
    return;
  }
  BG_CheckWeaponAnimTables(pm);
  BG_PredictTurretFire(pm, pml);
  BG_UpdateAdsFraction(pm, pml->stepMsec);
  BG_UpdateWeaponSights(pm, pml);
  if (BG_UpdateGrenadeCook(pm, ps, pml->stepMsec)) return;
  BG_LatchBurstTrigger(pm);
  int32_t delay[2] = {0, 0};
  const int32_t hands = HandCount(ps);
  for (int32_t h = 0; h < hands; ++h) delay[h] = BG_UpdateHandTimers(pm, pml, h);
  // While either hand is in a burst, the checks below don't run, so a reload, sprint or weapon
  // change can't break it off. A pending hit reaction keeps its flag until the burst is over.
  const bool bursting = BG_BurstInProgress(ps, 0) || (hands == 2 && BG_BurstInProgress(ps, 1));
  if (!bursting) {
    if (ps->weaponModeBits & WMB_HIT_REACT_PENDING) {
      ps->weaponModeBits &= ~WMB_HIT_REACT_PENDING;
      if (!BlocksHitReaction(ps->weaponHands[0].state)) BG_StartHitReaction(pm);
    }
    if (BG_PackedWeaponIndex(cmd.selectedWeapon) != 0) {
      BG_CheckSlideWeapon(pm);
      BG_CheckFlinch(pm, seed);
    }
    if (BG_CommandPressed(cmd.buttonBits, pm->previousCommand.buttonBits, WBUTTON_NIGHT_VISION)) {
      // Only the press flips the bit, not holding the button, and the event is chosen from the new
      // value.
      ps->weaponModeBits ^= WMB_NIGHT_VISION;
      BG_AddPlayerEvent(ps, (ps->weaponModeBits & WMB_NIGHT_VISION) ? EV_NIGHTVISION_WEAR : EV_NIGHTVISION_REMOVE);
    }
    BG_CheckSprintWeapon(pm);
    BG_CheckOffhand(pm, seed);
    BG_CheckWeaponChange(pm, seed);
    BG_CheckReload(pm, seed);
    BG_CheckMelee(pm, pml, delay[0] > delay[1] ? delay[0] : delay[1], seed);
    BG_CheckDetonate(pm);
    BG_CheckOffhandRelease(pm, pml);
    if (cmd.buttonBits & WBUTTON_CHARGE_WORD) ps->commandExtraValue = cmd.extra16;
  }
  // Moving while prone without full aim, or a melee in the right hand, opens the spread fully in
  // each such step, so it can't settle until that ends.
  if (((ps->moveFlags & MOVEF_PRONE) && (cmd.moveForward != 0 || cmd.moveRight != 0) && ps->adsFraction != 1.0f) ||
      BG_IsMeleeState(ps->weaponHands[0].state))
    ps->spreadScale = 255.0f;
  // The checks above may have changed the weapon, so the hands are counted again. A second hand
  // that has only now joined runs with a delay of 0.
  const int32_t running = HandCount(ps);
  for (int32_t h = 0; h < running; ++h) BG_RunHandWeapon(pm, pml, delay[h], h);
}

// The turret fire prediction belongs to the predicting client; the server has nothing to do.
void BG_PredictTurretFire(PlayerMoveContext*, PlayerMoveLocals*) {}
