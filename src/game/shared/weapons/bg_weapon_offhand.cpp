// Offhand weapons and grenades: lowering the current weapon, preparing, holding (cooking) and
// throwing the offhand, throwing a grenade back, the underbarrel used like an offhand, and the
// current weapon's return.
#include <vector>

#include "core/error.h"
#include "game/shared/bg_dvars.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_player_queries.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/weapons/bg_weapon_aim.h"
#include "game/shared/weapons/bg_weapon_anim_sets.h"
#include "game/shared/weapons/bg_weapon_anim_slots.h"
#include "game/shared/weapons/bg_weapon_animscript_calls.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_offhand.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/shared/weapons/bg_weapon_state_machine.h"
#include "game/shared/weapons/bg_weapon_timing.h"

namespace {

// Runs an offhand use as a sequence of states on hand 0: lower the current weapon, ready the
// offhand, hold it, prime it where it has a hold time, release it and recover. BG_CheckOffhand
// starts the sequence from a button press, the timeout handlers move it on, and BG_FinishOffhand
// brings the current weapon back. weaponModeBits tells the steps what is in use:
// WMB_OFFHAND_ACTIVE for the offhand weapon, WMB_UNDERBARREL_OFFHAND for an underbarrel
// attachment. fuseTimeLeft carries the cook between calls, with 0 for no running fuse and -1 for a
// grenade that went off in the hand.
constexpr uint32_t kOffhandButtons = WBUTTON_OFFHAND_PRIMARY | WBUTTON_OFFHAND_SECONDARY;
constexpr uint32_t kKeepVelocityFlag = 0x200000;
constexpr int32_t kClassThrowingKnife = WEAPCLASS_THROWINGKNIFE;
constexpr int32_t kNameBuffer = 1024;

bool HasWeapon(uint32_t w) { return BG_PackedWeaponIndex(w) != 0; }
bool Underbarrel(const PlayerState* ps) { return (ps->weaponModeBits & WMB_UNDERBARREL_OFFHAND) != 0; }
bool Throwback(const PlayerState* ps) { return ps->returnGrenadeOwner != ENTITYNUM_NONE; }
bool FastOffhand(const PlayerState* ps) { return BG_PlayerHasPerkBit(ps, PERKBIT_FASTOFFHAND); }
// Passes false for alt mode, so the lookup gives primary-mode values whatever mode the player is
// in. Flag() does the same.
int32_t DefInt(uint32_t w, size_t at) { return BG_WeaponDefValue<int32_t>(w, false, at); }
bool Flag(uint32_t w, wd::ActionFlag f) { return BG_WeaponHasActionFlag(w, false, f); }
// A held weapon of the offhand class with the detonator flag (it is used with no ammo left).
uint32_t DetonatorOfClass(const PlayerState* ps, int32_t offhandClass) {
  // Class 0 means that no offhand class is set. Searching for it would match a detonator weapon
  // that has no class.
  if (offhandClass == 0) return 0;
  for (uint32_t w : ps->heldWeapons)
    if (HasWeapon(w) && DefInt(w, wd::kOffhandClass) == offhandClass && Flag(w, wd::kDetonator)) return w;
  return 0;
}

// Compares the whole packed value, so the same weapon with other attachments does not match. Index
// 0 never counts as held, although an empty slot would compare equal to it.
bool IsHeld(const PlayerState* ps, uint32_t w) {
  for (uint32_t held : ps->heldWeapons) {
    if (HasWeapon(w) && held == w) return true;
  }
  return false;
}

// The slot's altMode and the player's WMB_ALT_MODE describe the same state, so both are cleared
// here. A current weapon without a slot still loses the mode bits.
void ClearUnderbarrelAlt(PlayerState* ps) {
  if (WeaponSlotState* slot = BG_GetWeaponSlotState(ps, ps->currentWeapon)) slot->altMode = 0;
  ps->weaponModeBits &= ~(WMB_UNDERBARREL_OFFHAND | WMB_ALT_MODE);
}

bool UnderbarrelUse(const PlayerMoveContext* pm, bool throwback) {
  const PlayerState* ps = pm->player;
  const uint32_t b = pm->command.buttonBits;
  return (b & kOffhandButtons) && !throwback && BG_UnderbarrelOffhandAllowed(ps) &&
         BG_UnderbarrelOffhandAvailable(ps, b);
}

// Types 9 and 17 are the ones BG_UpdateOffhandAnimEvents gives a prepare event, so a new type with
// its own prepare animation needs a case in both places.
int32_t FireAnimEvent(uint32_t offhand) {
  const int32_t type = DefInt(offhand, wd::kPlayerAnimType);
  return type == 9 ? ANIM_ET_THROW_GRENADE : (type == 17 ? ANIM_ET_THROW_THROWINGKNIFE : ANIM_ET_FIREWEAPON);
}

// Enters the release state with the offhand's fire time and fire delay. It takes no ammo; that is
// done by BG_ReleaseOffhand.
void Throw(PlayerMoveContext* pm, uint32_t* seed) {
  PlayerState* ps = pm->player;
  WeaponHandState& r = ps->weaponHands[0];
  const uint32_t o = ps->offhandWeapon;
  int32_t fireTime = 0, fireDelay = 0;
  BG_GetWeaponFireTime(ps, o, false, false, &fireTime, &fireDelay);
  // Both times are halved, which keeps the delay at the same fraction of the throw: 600 and 200
  // become 300 and 100.
  if (FastOffhand(ps)) {
    fireTime /= 2;
    fireDelay /= 2;
  }
  r.state = WS_OFFHAND_RELEASE;
  r.stateTimer = fireTime;
  r.delayTimer = fireDelay;
  ps->weaponModeBits |= WMB_OFFHAND_ACTIVE;
  BG_WriteHandAnim(ps, WANIM_FIRE, 0);
  BG_AnimScriptEventChoice(ps, FireAnimEvent(o), false, false, seed);
}

// Used once an offhand with a hold time has been held long enough or is let go early.
// BG_OffhandPrimedTimeout then decides on the throw.
void GoPrimed(PlayerState* ps) {
  WeaponHandState& r = ps->weaponHands[0];
  r.state = WS_OFFHAND_PRIMED;
  r.delayTimer = 0;
  r.stateTimer = DefInt(ps->offhandWeapon, wd::kPrimedHoldTime);
  ps->weaponModeBits |= WMB_OFFHAND_ACTIVE;
  BG_WriteHandAnim(ps, WANIM_PRIMED_HOLD, 0);
}

// An underbarrel use needs no offhand weapon, so the attachment or its mode bit is enough to
// begin.
bool BeginAllowed(const PlayerMoveContext* pm) {
  const PlayerState* ps = pm->player;
  return HasWeapon(ps->offhandWeapon) || BG_UnderbarrelOffhandAvailable(ps, pm->command.buttonBits) ||
         Underbarrel(ps);
}

}  // namespace

// A scale of zero or less counts as unset and becomes 1, so callers can divide by the result.
float BG_GetFuseTimeScale(const PlayerState* ps) { return ps->fuseTimeScale > 0.0f ? ps->fuseTimeScale : 1.0f; }

int32_t BG_GetInitialFuseTime(const PlayerState* ps) {
  const uint32_t o = ps->offhandWeapon;
  const float scale = BG_GetFuseTimeScale(ps);
  const int32_t fuse = DefInt(o, wd::kFuseTime), hold = DefInt(o, wd::kOffhandHoldTime);
  // The scale shortens the hold part and leaves the fuse whole. With hold 1000, fuse 3000 and
  // scale 2 the countdown starts at 500 + 3000 = 3500; with no hold time it starts at 3000 / 2 =
  // 1500.
  if (hold) return static_cast<int32_t>(static_cast<float>(hold) / scale) + fuse;
  return static_cast<int32_t>(static_cast<float>(fuse) / scale);
}

// Time already spent in the hand: a countdown that began at 1500 and stands at 1000 gives 500.
int32_t BG_GetOffhandHeldTime(const PlayerState* ps) { return BG_GetInitialFuseTime(ps) - ps->fuseTimeLeft; }

int32_t BG_GetThrownGrenadeFuse(const PlayerState* ps) {
  const uint32_t o = ps->offhandWeapon;
  // The countdown of such an offhand stops at the fuse time while it is held, so the grenade
  // leaves with its full fuse.
  if (DefInt(o, wd::kOffhandHoldTime)) return DefInt(o, wd::kFuseTime);
  // Undoes the division made at the start. With fuse 3000 and scale 2 the count begins at 1500;
  // after 500 in the hand 1000 is left, and the grenade carries 2000.
  return static_cast<int32_t>(static_cast<float>(ps->fuseTimeLeft) * BG_GetFuseTimeScale(ps));
}

// Returns true when it has taken over the button press, so the caller must not start the player's
// own offhand as well. It needs the primary offhand button, a fuse still running, a grenade entity
// and a valid weapon.
bool BG_StartThrowback(PlayerMoveContext* pm, uint32_t* seed) {
  PlayerState* ps = pm->player;
  if (!(pm->command.buttonBits & WBUTTON_OFFHAND_PRIMARY) || ps->returnGrenadeFuse <= 0 ||
      BG_ReturnGrenadeEnt(ps) == ENTITYNUM_NONE || !HasWeapon(ps->returnGrenadeWeapon))
    return false;
  // The grenade takes the place of a pending underbarrel use, whose mode bits would otherwise
  // steer the later steps to the attachment.
  if (Underbarrel(ps)) ClearUnderbarrelAlt(ps);
  BG_QueuePlayerEvent(EV_SWITCH_OFFHAND, static_cast<int32_t>(ps->returnGrenadeWeapon), ps);
  ps->offhandWeapon = ps->returnGrenadeWeapon;
  BG_BeginOffhand(pm, seed, true);
  return true;
}

// Starts lowering the current weapon and sets the timer for each hand in use. The throwback
// argument keeps a returned grenade from being treated as an underbarrel use.
void BG_BeginOffhand(PlayerMoveContext* pm, uint32_t* seed, bool throwback) {
  PlayerState* ps = pm->player;
  if (!BeginAllowed(pm)) return;
  const bool u = UnderbarrelUse(pm, throwback);
  WeaponHandState& r = ps->weaponHands[0];
  BG_QueuePlayerEvent(EV_WEAPON_SWITCH_STARTED_OFFHAND,
                      static_cast<int32_t>(u ? ps->currentWeapon : ps->offhandWeapon), ps);
  // Saved before the state is overwritten below. The loop still needs to know whether the player
  // was sprinting and how much of the sprint exit was left.
  const int32_t s = r.state, t0 = r.stateTimer;
  const bool sightsAtStart = (ps->moveFlags & MOVEF_SIGHTS) != 0;
  r.state = WS_OFFHAND_LOWER;
  r.delayTimer = 0;
  ps->weaponModeBits &= ~WMB_OFFHAND_ACTIVE;
  ps->returnGrenadeOwner = ENTITYNUM_NONE;
  // A -1 left by a grenade that went off would make BG_UpdateGrenadeCook finish this new use at
  // once if the weapon is cookable.
  if (ps->fuseTimeLeft < 0) ps->fuseTimeLeft = 0;
  const uint32_t cur = ps->currentWeapon;
  // Sights stay up only for an underbarrel use whose alt mode can aim too.
  if (!(u && BG_WeaponUsesAds(cur, true))) {
    BG_AddPlayerEvent(ps, EV_RESET_ADS);
    ps->moveFlags &= ~MOVEF_SIGHTS;
  }
  if (!HasWeapon(cur)) {
    // There is nothing to lower, so a fixed short wait stands in for the drop time.
    r.stateTimer = 100;
  } else if (!BG_IsDroppingState(s)) {
    // A weapon that was already dropping does not get here: it keeps its running timer and is not
    // marked for underbarrel use.
    if (u) ps->weaponModeBits |= WMB_UNDERBARREL_OFFHAND;
    const bool alt = BG_PlayerAltMode(ps), dual = BG_PlayerDualActive(ps);
    const int32_t hands = BG_HandIsDualWielded(ps) ? 2 : 1;
    for (int32_t h = 0; h < hands; ++h) {
      WeaponHandState& w = ps->weaponHands[h];
      int32_t time = 0;
      if (BG_IsSprintState(s)) {
        // Coming out of a sprint needs no drop time, since the weapon is not in its firing pose.
        // The exception is below.
        w.stateTimer = 0;
        if (u) {
          const int32_t anim = (s == WS_SPRINT_ENTER && BG_HandHasAnimForRequest(ps, WANIM_SPRINT_OUT_SHORT, h, pm->side))
                                   ? WANIM_SPRINT_OUT_SHORT
                                   : WANIM_SPRINT_OUT;
          // A timer equal to the full sprint-out time means that the exit has only just begun, so
          // it is played out before the underbarrel is raised.
          if (s == WS_SPRINT_EXIT && t0 == BG_GetSprintOutTime(ps)) {
            w.stateTimer = t0;
            w.delayTimer = 0;
            BG_WriteHandAnim(ps, anim, h);
          }
        }
        time = w.stateTimer;
      } else if (u) {
        if (BG_IsUnderbarrelShotgun(cur)) {
          time = 0;
        } else {
          BG_AddPlayerEvent(ps, EV_WEAPON_ALT);
          time = BG_GetWeaponAltDropTime(cur, alt, dual);
          // The first pass writes the animation for both hands, so the second pass only sets its
          // timer.
          if (h == 0) {
            BG_WriteHandAnim(ps, WANIM_ALT_DROP, 0);
            if (BG_HandIsDualWielded(ps)) BG_WriteHandAnim(ps, WANIM_ALT_DROP, 1);
            else ps->weaponHands[1].anim = 0;
          }
          // An alt drop time of zero would skip the lowering for a player who was aiming, so the
          // quick drop time is used instead.
          if (sightsAtStart && time == 0) time = BG_GetWeaponQuickDropTime(cur, alt, dual);
        }
      } else {
        time = BG_GetWeaponQuickDropTime(cur, false, false);
        BG_WriteHandAnim(ps, WANIM_QUICK_DROP, h);
      }
      if (FastOffhand(ps)) time /= 2;
      w.stateTimer = time;
    }
  }
  const uint32_t o = ps->offhandWeapon;
  if (DefInt(o, wd::kPlayerAnimType) == 28) BG_AnimScriptEventChoice(ps, ANIM_ET_PULLOUT_TROPHYSYSTEM, false, false, seed);
  // A throwing knife does not wait for the lowering: this call replaces the state and timer set
  // above with those of the ready state.
  if (BG_GetWeaponClass(o, false) == kClassThrowingKnife) BG_PrepareOffhand(pm);
}

// Readies one of four things, tested in this order: a returned grenade, a detonator with no ammo
// left, the underbarrel attachment, or an ordinary offhand.
void BG_PrepareOffhand(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  if (!BeginAllowed(pm)) return;
  WeaponHandState& r = ps->weaponHands[0];
  const uint32_t b = pm->command.buttonBits;
  // BG_CheckOffhand can come straight here without BG_BeginOffhand, so the underbarrel bit has to
  // be set here as well.
  if ((b & kOffhandButtons) && BG_UnderbarrelOffhandAllowed(ps) && BG_UnderbarrelOffhandAvailable(ps, b) &&
      !BG_IsOffhandState(r.state))
    ps->weaponModeBits |= WMB_UNDERBARREL_OFFHAND;
  const uint32_t o = ps->offhandWeapon;
  r.state = WS_OFFHAND_READY;
  r.stateTimer = DefInt(o, wd::kOffhandPrepareTime);
  r.delayTimer = 0;
  ps->weaponModeBits |= WMB_OFFHAND_ACTIVE;
  if (Throwback(ps)) {
    BG_WriteHandAnim(ps, WANIM_ALT_RAISE, 0);
    ps->weaponModeBits &= ~WMB_UNDERBARREL_OFFHAND;
  } else if (Flag(o, wd::kDetonator) && BG_GetPlayerTotalAmmo(ps, o, false) == 0) {
    // With no ammo left the press sets off what was placed earlier, so the hand goes to the
    // trigger state with the detonate times instead of preparing a throw.
    r.state = WS_OFFHAND_TRIGGER;
    BG_GetWeaponDetonateTimes(o, false, &r.stateTimer, &r.delayTimer);
    ps->weaponModeBits |= WMB_OFFHAND_ACTIVE;
    BG_WriteHandAnim(ps, WANIM_DETONATE, 0);
  } else if (Underbarrel(ps)) {
    const uint32_t cur = ps->currentWeapon;
    if (WeaponSlotState* slot = BG_GetWeaponSlotState(ps, cur)) slot->altMode = 1;
    // What is being used is the current weapon in alt mode. WMB_OFFHAND_ACTIVE must be off,
    // because BG_UpdateGrenadeCook picks the weapon by that bit.
    ps->weaponModeBits = (ps->weaponModeBits & ~WMB_OFFHAND_ACTIVE) | WMB_ALT_MODE;
    // Switching modes costs accuracy: the spread is raised to at least 128, and a larger value is
    // kept.
    if (ps->spreadScale < 128.0f) ps->spreadScale = 128.0f;
    BG_RefreshWeaponAnimTables(ps, pm->side);
    BG_SetProneStill(ps);
    if (BG_IsUnderbarrelShotgun(cur)) {
      r.stateTimer = 0;
    } else {
      r.stateTimer = BG_GetWeaponAltRaiseTime(ps, cur, true, BG_PlayerDualActive(ps));
      for (int32_t h = 0; h < (BG_HandIsDualWielded(ps) ? 2 : 1); ++h) BG_WriteHandAnim(ps, WANIM_ALT_RAISE, h);
    }
  } else {
    BG_QueuePlayerEvent(EV_PREP_OFFHAND, static_cast<int32_t>(o), ps);
    BG_WriteHandAnim(ps, WANIM_OFFHAND_PREPARE, 0);
  }
  // Placed after the branches so that it halves whichever timer was chosen. The detonate delay is
  // left as it is.
  if (FastOffhand(ps)) r.stateTimer /= 2;
  BG_SetProneStill(ps);
  BG_RefreshWeaponAnimTables(ps, pm->side);
}

// Enters the held state and starts the fuse. pml may be null, in which case a reload started here
// gets no seed.
void BG_OffhandPrepared(PlayerMoveContext* pm, PlayerMoveLocals* pml, PlayerState* ps) {
  WeaponHandState& r = ps->weaponHands[0];
  r.state = WS_OFFHAND_HELD;
  r.stateTimer = 0;
  r.delayTimer = 0;
  ps->weaponModeBits |= WMB_OFFHAND_ACTIVE;
  // A returned grenade is already burning, so its fuse must not be restarted below.
  if (Throwback(ps)) return;
  if (Underbarrel(ps)) {
    // Zero means no fuse, which makes BG_UpdateGrenadeCook leave the underbarrel weapon alone.
    ps->fuseTimeLeft = 0;
    ps->weaponModeBits = (ps->weaponModeBits & ~WMB_OFFHAND_ACTIVE) | WMB_ALT_MODE;
    // An empty underbarrel with rounds in reserve is reloaded first.
    if (BG_HandClip(ps, 0) == 0 && BG_CurrentReserve(ps) > 0) BG_StartReload(ps, pm, pml ? &pml->stepSeed : nullptr, 0);
    return;
  }
  // From here BG_UpdateGrenadeCook counts this value down and BG_OffhandHeldTimeout compares it
  // with the fuse time.
  ps->fuseTimeLeft = BG_GetInitialFuseTime(ps);
  if (DefInt(ps->offhandWeapon, wd::kOffhandHoldTime)) BG_WriteHandAnim(ps, WANIM_HOLD, 0);
}

// Decides whether a held offhand goes on waiting, is primed, thrown or put away. Where it waits,
// it sets delayTimer to 1 and leaves the state unchanged.
void BG_OffhandHeldTimeout(PlayerMoveContext* pm, PlayerMoveLocals* pml, int32_t) {
  PlayerState* ps = pm->player;
  WeaponHandState& r = ps->weaponHands[0];
  const uint32_t b = pm->command.buttonBits, before = pm->previousCommand.buttonBits;
  // Two commands in a row without the button are needed, so one missing press does not throw the
  // grenade.
  const bool released = !(b & kOffhandButtons) && !(before & kOffhandButtons);
  if (Underbarrel(ps)) {
    const bool shotgun = BG_IsUnderbarrelShotgun(ps->currentWeapon) != 0;
    if (!shotgun && (b & WBUTTON_CANCEL_OFFHAND)) {
      BG_FinishOffhand(pm, ps);
    } else if (shotgun || released) {
      if (!BG_WeaponHasSpecialAltAttachment(BG_GetPlayerActiveWeapon(ps))) {
        // The active weapon has neither a launcher nor a shotgun underneath, so the request is
        // dropped without firing.
        ps->weaponModeBits &= ~WMB_UNDERBARREL_OFFHAND;
        return;
      }
      ps->weaponModeBits |= WMB_ALT_MODE;
      const int32_t clip = BG_HandClip(ps, 0);
      if (clip > 0 || clip == -1) {  // -1: unlimited
        BG_FireWeapon(pm, 0, &pml->stepSeed, 0);
      } else {
        BG_AddPlayerEvent(ps, EV_NOAMMO);
        BG_FinishOffhand(pm, ps);
      }
    } else {
      r.delayTimer = 1;
    }
    return;
  }
  const uint32_t o = ps->offhandWeapon;
  const int32_t fuse = DefInt(o, wd::kFuseTime), hold = DefInt(o, wd::kOffhandHoldTime);
  int32_t g = 0;
  if (hold) {
    // With this flag the offhand also waits for its animation to become interruptible, even if the
    // button is already released.
    if (Flag(o, wd::kWaitForHold) && ps->fuseTimeLeft > fuse && !BG_HandAnimInterruptible(ps, 0, pm->side)) {
      r.delayTimer = 1;
      return;
    }
    // A nonzero g sends an early release through the primed state rather than straight to the
    // throw.
    g = hold;
    // The hold time has run out. With hold 1000, fuse 3000 and scale 1 the count starts at 4000
    // and this is reached at 3000.
    if (ps->fuseTimeLeft <= fuse) {
      GoPrimed(ps);
      return;
    }
  }
  // Losing the use of weapons or offhands ends the hold just as a release does, so the grenade is
  // not kept in the hand. This is tested before the cancel button and wins over it.
  if (Flag(o, wd::kHoldFire) || (ps->weaponModeBits & (WMB_WEAPONS_DISABLED | WMB_OFFHANDS_DISABLED)) || released) {
    if (g == 0) Throw(pm, &pml->stepSeed);
    else GoPrimed(ps);
  } else if (Flag(o, wd::kCancelable) && (b & WBUTTON_CANCEL_OFFHAND)) {
    BG_FinishOffhand(pm, ps);
    // Stops the cook. A fuse left running could still be counted down after the offhand has been
    // put away.
    ps->fuseTimeLeft = 0;
  } else {
    r.delayTimer = 1;
  }
}

void BG_OffhandPrimedTimeout(PlayerMoveContext* pm, PlayerMoveLocals* pml, int32_t) {
  PlayerState* ps = pm->player;
  const uint32_t o = ps->offhandWeapon;
  const uint32_t b = pm->command.buttonBits, before = pm->previousCommand.buttonBits;
  // The hold goes on while the button is down in both the current and the previous command. One
  // command without it throws, unlike the two needed in BG_OffhandHeldTimeout.
  if (!Flag(o, wd::kHoldFire) && !(ps->weaponModeBits & (WMB_WEAPONS_DISABLED | WMB_OFFHANDS_DISABLED)) &&
      (b & kOffhandButtons) && (before & kOffhandButtons)) {
    if (Flag(o, wd::kCancelable) && (b & WBUTTON_CANCEL_OFFHAND)) {
      BG_FinishOffhand(pm, ps);
      ps->fuseTimeLeft = 0;
    } else {
      ps->weaponHands[0].delayTimer = 1;
    }
    return;
  }
  Throw(pm, &pml->stepSeed);
}

void BG_ReleaseOffhand(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  const uint32_t o = ps->offhandWeapon;
  BG_QueuePlayerEvent(EV_USE_OFFHAND, static_cast<int32_t>(o), ps);
  // A returned grenade was never in the player's ammo, so none is taken for it.
  if (!Throwback(ps)) {
    if (BG_GetPlayerClipAmmo(ps, o, false, 0) == 0) BG_AddPlayerEvent(ps, EV_EMPTY_OFFHAND_PRIMARY);
    else BG_UseClipAmmo(ps, o, false, 1, 0);
  }
  ps->weaponModeBits |= WMB_OFFHAND_ACTIVE;
}

// Ends an offhand or underbarrel use from any of its states and raises the current weapon. pm may
// be null; the server side is then assumed.
void BG_FinishOffhand(PlayerMoveContext* pm, PlayerState* ps) {
  const bool underbarrel = Underbarrel(ps);
  if (!underbarrel) BG_ClearTorsoPrepareThrowAnim(ps);
  const uint32_t cur = ps->currentWeapon;
  if (HasWeapon(cur)) {
    // Read before the alt mode is cleared below, so the raise time is looked up for the mode being
    // left.
    const bool alt = BG_PlayerAltMode(ps), dual = BG_PlayerDualActive(ps);
    const bool shotgun = BG_IsUnderbarrelShotgun(cur) != 0;
    if (underbarrel) {
      if (WeaponSlotState* slot = BG_GetWeaponSlotState(ps, cur)) slot->altMode = 0;
      // WMB_UNDERBARREL_OFFHAND stays set here. BG_CheckOffhand clears it when an ordinary offhand
      // is used next.
      ps->weaponModeBits &= ~WMB_ALT_MODE;
      if (ps->spreadScale < 128.0f) ps->spreadScale = 128.0f;
      BG_SetProneStill(ps);
    }
    for (int32_t h = 0; h < (BG_HandIsDualWielded(ps) ? 2 : 1); ++h) {
      WeaponHandState& w = ps->weaponHands[h];
      const int32_t was = w.state;
      int32_t time = BG_GetWeaponQuickRaiseTime(cur, alt, dual);
      if (FastOffhand(ps)) time /= 2;
      w.stateTimer = time;
      w.delayTimer = 0;
      w.state = WS_OFFHAND_RECOVER;
      if (underbarrel) {
        if (!shotgun) {
          w.stateTimer = BG_GetWeaponAltRaiseTime(ps, cur, true, dual);
          BG_WriteHandAnim(ps, WANIM_ALT_RAISE, h);
        } else if (was == WS_RELOAD) {
          // A shotgun hand that was reloading is made ready at once instead of passing through the
          // recover state set above.
          BG_SetHandReady(ps, h);
        } else {
          w.stateTimer = 0;
          BG_WriteHandAnim(ps, 0, h);
        }
      } else {
        BG_WriteHandAnim(ps, WANIM_QUICK_RAISE, h);
      }
    }
  } else {
    WeaponHandState& r = ps->weaponHands[0];
    // With no weapon to raise, the recover state is given the shortest delay.
    r.stateTimer = 0;
    r.delayTimer = 1;
    r.state = WS_OFFHAND_RECOVER;
  }
  ps->weaponModeBits &= ~WMB_OFFHAND_ACTIVE;
  ps->moveFlags &= ~MOVEF_PRONE_STILL;
  // Forgets the returned grenade. A fuse left here would let BG_StartThrowback accept it again.
  ps->returnGrenadeFuse = 0;
  ps->returnGrenadeWeapon = 0;
  ps->returnGrenadeOwner = ENTITYNUM_NONE;
  if (HasWeapon(cur)) BG_RefreshWeaponAnimTables(ps, pm ? pm->side : PMOVE_SIDE_SERVER);
  BG_AddPlayerEvent(ps, EV_OFFHAND_END_NOTIFY);
}

void BG_EndUnderbarrelOffhand(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  // A launcher with the button still down goes back to the held state for another shot, which also
  // reloads it if needed. A shotgun or a released button ends the use.
  if (!BG_IsUnderbarrelShotgun(ps->currentWeapon) && (pm->command.buttonBits & kOffhandButtons))
    BG_OffhandPrepared(pm, pml, ps);
  else
    BG_FinishOffhand(pm, ps);
}

// Burns msec off the fuse. Returns true when the grenade goes off in the hand, and once more on
// the following call for a cookable one, when the offhand is put away.
bool BG_UpdateGrenadeCook(PlayerMoveContext* pm, PlayerState* ps, int32_t msec) {
  const uint32_t w = (ps->weaponModeBits & WMB_OFFHAND_ACTIVE) ? ps->offhandWeapon : ps->currentWeapon;
  if (BG_GetWeaponType(w, false) != WEAPTYPE_GRENADE || ps->fuseTimeLeft == 0) return false;
  const bool cookable = Flag(w, wd::kCookable);
  if (ps->fuseTimeLeft < 0) {
    if (cookable) {
      BG_FinishOffhand(pm, ps);
      return true;
    }
    ps->fuseTimeLeft = 0;
    return false;
  }
  if (cookable || Throwback(ps)) {
    // An offhand with a hold time stops counting at its fuse time, so it does not go off in the
    // hand. Others count down to 0.
    const int32_t floor = DefInt(w, wd::kOffhandHoldTime) ? DefInt(w, wd::kFuseTime) : 0;
    const int32_t left = ps->fuseTimeLeft - msec;
    ps->fuseTimeLeft = left > floor ? left : floor;
  }
  if (ps->fuseTimeLeft >= 1) return false;
  // Marks the explosion as done, so the next call cleans up instead of raising the event again.
  ps->fuseTimeLeft = -1;
  BG_QueuePlayerEvent(EV_GRENADE_SUICIDE, static_cast<int32_t>(ps->offhandWeapon), ps);
  if (!Throwback(ps) && BG_GetPlayerClipAmmo(ps, w, false, 0) > 0) BG_UseClipAmmo(ps, w, false, 1, 0);
  return true;
}

void BG_CheckOffhandRelease(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  const WeaponHandState& r = ps->weaponHands[0];
  const uint32_t b = pm->command.buttonBits;
  const uint32_t o = ps->offhandWeapon;
  if (r.state == WS_OFFHAND_READY) {
    // Letting go early skips the rest of the raise once the animation allows it, and the held
    // state then handles the shot.
    if (Underbarrel(ps) && !(b & kOffhandButtons) && BG_HandAnimInterruptible(ps, 0, pm->side)) {
      BG_OffhandPrepared(pm, pml, ps);
      return;
    }
    // A hold-fire offhand may be cancelable too: its cancel button counts while it is held.
    if (Flag(o, wd::kHoldFire) && !(b & kOffhandButtons)) {
      // A hold-fire offhand released before it is ready is put away, not thrown.
      BG_FinishOffhand(pm, ps);
      return;
    }
    if (Flag(o, wd::kCancelable) && (b & WBUTTON_CANCEL_OFFHAND)) BG_FinishOffhand(pm, ps);
    return;
  }
  if (r.state == WS_OFFHAND_LOWER) {
    if (Flag(o, wd::kCancelable) && (b & WBUTTON_CANCEL_OFFHAND)) BG_FinishOffhand(pm, ps);
    return;
  }
  const uint32_t cur = ps->currentWeapon;
  const bool alt = BG_PlayerAltMode(ps);
  // This part concerns a grenade that is the current weapon: releasing attack during its shot
  // returns the hand to idle.
  if (BG_GetWeaponType(cur, alt) == WEAPTYPE_GRENADE && BG_WeaponHasActionFlag(cur, alt, wd::kHoldFire) &&
      r.state == WS_SHOOT && !(b & WBUTTON_ATTACK)) {
    BG_SetHandReady(ps, 0);
    BG_WriteHandAnim(ps, WANIM_IDLE, 0);
  }
}

void BG_UpdateOffhandAnimEvents(PlayerMoveContext* pm, PlayerMoveLocals* pml, int32_t hand) {
  PlayerState* ps = pm->player;
  const int32_t s = ps->weaponHands[hand].state;
  uint32_t* seed = &pml->stepSeed;
  // The range test relies on the offhand states being consecutive from WS_OFFHAND_LOWER to
  // WS_OFFHAND_PRIMED; a state added between them is included.
  if (!Underbarrel(ps) && s >= WS_OFFHAND_LOWER && s <= WS_OFFHAND_PRIMED) {
    const uint32_t o = ps->offhandWeapon;
    const int32_t type = DefInt(o, wd::kPlayerAnimType);
    if (Flag(o, wd::kDetonator) && BG_GetPlayerTotalAmmo(ps, o, false) == 0)
      BG_AnimScriptEventChoice(ps, ANIM_ET_DETONATE, false, false, seed);
    else if (type == 9)
      BG_AnimScriptEventChoice(ps, ANIM_ET_PREPARE_GRENADE, false, false, seed);
    else if (type == 17)
      BG_AnimScriptEventChoice(ps, ANIM_ET_PREPARE_THROWINGKNIFE, false, false, seed);
    return;
  }
  if (BG_GetWeaponPlayerAnimType(ps->currentWeapon, BG_PlayerAltMode(ps)) == 9 && (s == WS_IDLE || s == WS_RAISE))
    BG_AnimScriptEventChoice(ps, ANIM_ET_PREPARE_GRENADE, false, false, seed);
}

// Turns a button press into an offhand use. It picks the weapon, raises the hints for an empty
// class and then starts either the lowering or the preparation.
void BG_CheckOffhand(PlayerMoveContext* pm, uint32_t* seed) {
  PlayerState* ps = pm->player;
  const UserCmd& cmd = pm->command;
  const WeaponHandState& r = ps->weaponHands[0];
  const int32_t curType = BG_GetWeaponPlayerAnimType(ps->currentWeapon, BG_PlayerAltMode(ps));
  switch (curType) {
    case 10: case 11: case 13: case 18: case 20: case 22: case 23: case 28:
      // While a weapon of these types is in hand the player can throw a grenade back but cannot
      // use an offhand of their own.
      if (!(ps->weaponModeBits & (WMB_WEAPONS_DISABLED | WMB_OFFHANDS_DISABLED))) BG_StartThrowback(pm, seed);
      return;
    case 14: case 16: case 27: return;
    default: break;
  }
  const bool interruptible = BG_HandAnimInterruptible(ps, 0, pm->side);
  // Conditions under which no offhand may start. Melee blocks it until the hit of a charge, and
  // slides and blocked states do so until the animation can be interrupted.
  if ((ps->entityFlags & PS_EFLAG_TURRET_MODES) || (ps->weaponModeBits & (WMB_WEAPONS_DISABLED | WMB_OFFHANDS_DISABLED)) ||
      (ps->entityFlags & kKeepVelocityFlag) || (ps->moveFlags & (MOVEF_SPRINT | MOVEF_MANTLE)) ||
      (BG_IsMeleeState(r.state) && BG_MeleeChargeBeforeHit(ps, pm->side)) ||
      (BG_IsSlideState(r.state) && !interruptible) || BG_GrenadeFireHeld(pm) ||
      (r.state >= WS_OFFHAND_LOWER && r.state <= WS_OFFHAND_TRIGGER) || (BG_IsBlockedState(r.state) && !interruptible))
    return;
  const uint32_t chosen = static_cast<uint32_t>(cmd.selectedOffhand) & 0xFFFF;
  // A selection that is not held is ignored, and the previous offhand stays chosen.
  if (IsHeld(ps, chosen)) ps->offhandWeapon = chosen;
  // Comes before the player's own offhand, so the primary button returns a nearby grenade first.
  if (BG_StartThrowback(pm, seed)) return;
  const uint32_t b = cmd.buttonBits, before = pm->previousCommand.buttonBits;
  int32_t c;
  // Only a fresh press counts, and the primary button wins if both go down in the same command.
  if (BG_CommandPressed(b, before, WBUTTON_OFFHAND_PRIMARY)) c = ps->firstOffhandClass;
  else if (BG_CommandPressed(b, before, WBUTTON_OFFHAND_SECONDARY)) c = ps->secondOffhandClass;
  else return;
  if (BG_UnderbarrelOffhandAvailable(ps, b)) {
    if (BG_IsReloadingState(r.state) || r.state == WS_SHOOT || r.state == WS_CYCLE || BG_IsMeleeState(r.state) ||
        (BG_IsRaisingState(r.state) && !interruptible) || BG_IsDroppingState(r.state) ||
        !BG_UnderbarrelOffhandAllowed(ps))
      return;
    // The attachment is on another held weapon, not the active one, so the request is only
    // recorded in the mode bit.
    if (!BG_WeaponHasSpecialAltAttachment(BG_GetPlayerActiveWeapon(ps))) {
      ps->weaponModeBits |= WMB_UNDERBARREL_OFFHAND;
      return;
    }
  } else {
    if (Underbarrel(ps)) ClearUnderbarrelAlt(ps);
    uint32_t offhand = BG_FindOffhandWeaponOfClass(ps, c);
    if (!HasWeapon(offhand)) {
      // A detonator stays usable at zero ammo, so it is looked for before the class is reported
      // empty.
      const uint32_t detonator = DetonatorOfClass(ps, c);
      if (HasWeapon(detonator)) {
        offhand = detonator;
      } else {
        BG_AddPlayerEvent(ps, c == ps->secondOffhandClass ? EV_EMPTY_OFFHAND_SECONDARY : EV_EMPTY_OFFHAND_PRIMARY);
        if (HasWeapon(BG_FindWeaponOfOffhandClass(ps, c))) {
          // The two buttons may share a class: each one's hint is raised.
          if (c == ps->firstOffhandClass) BG_AddPlayerEvent(ps, EV_NO_PRIMARY_GRENADE_HINT);
          if (c == ps->secondOffhandClass) BG_AddPlayerEvent(ps, EV_NO_SECONDARY_GRENADE_HINT);
        }
        return;
      }
    }
    if (Flag(offhand, wd::kFireOnlyOnGround) && ps->groundEntity == ENTITYNUM_NONE) return;
    BG_QueuePlayerEvent(EV_SWITCH_OFFHAND, static_cast<int32_t>(offhand), ps);
    ps->offhandWeapon = offhand;
    char name[kNameBuffer];
    if (BG_GetWeaponType(offhand, false) != WEAPTYPE_GRENADE)
      Com_RaiseError(ERR_DROP, ERR_LITERAL "[%s] Only grenades are currently supported for off hand use\n",
                     BG_GetWeaponName(offhand, name, sizeof name));
    if (DefInt(offhand, wd::kOffhandClass) == 0)
      Com_RaiseError(ERR_DROP, ERR_LITERAL "[%s] No offhand class set\n", BG_GetWeaponName(offhand, name, sizeof name));
  }
  // The lowering is skipped when no weapon is in the hands or when the current one is still coming
  // back up, unless there is a grenade to return.
  if (BG_ReturnGrenadeEnt(ps) == ENTITYNUM_NONE && (!HasWeapon(ps->currentWeapon) || r.state == WS_OFFHAND_RECOVER))
    BG_PrepareOffhand(pm);
  else
    BG_BeginOffhand(pm, seed, false);
}
