// Firing: whether a hand fires this move, what a shot does to the hand, the trigger discipline
// of single-shot, burst and double-barrel weapons, rechambering, dry fire and detonation.
#include <cmath>
#include <cstring>

#include "core/dvar.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_perks.h"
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
#include "game/shared/weapons/bg_weapon_state_machine.h"
#include "game/shared/weapons/bg_weapon_timing.h"

namespace {

// Carries a weapon hand through a shot: BG_ShouldFireWeapon decides, and BG_FireWeapon checks the
// ammunition, starts the timers, spends the round and sends the animation and events. A weapon
// with a fire delay passes through BG_FireWeapon twice, first to start the delay and again with
// delayExpired set for the shot itself. Rechambering, the second barrel and the detonator work on
// the same hand records. State, stateTimer, delayTimer and burstShots of the hand tie these steps
// together, along with the mode bits of the player state.
constexpr uint32_t kLockHeld = 0x2, kLockTooClose = 0x10, kLockNoClearance = 0x20;
constexpr int32_t kDryFireHold = 500;
// The two weapons whose raise and last shot end at their "interruptible" note.
constexpr const char* kInterruptibleRaiseNames[] = {"qz9_aliendlc11_mp", "venomxgun_mp"};

bool IsGrenade(uint32_t weapon, bool alt) { return BG_GetWeaponType(weapon, alt) == WEAPTYPE_GRENADE; }

// A clip of -1 holds unlimited rounds.
bool HasRound(int32_t clip) { return clip > 0 || clip == -1; }

// The comparison is strict, so a hand exactly at the threshold still uses the hip animations.
bool AimedPastThreshold(const PlayerState* ps, uint32_t weapon, bool alt) {
  return ps->adsFraction > BG_GetWeaponAdsFireThreshold(ps, weapon, alt);
}

}  // namespace

bool BG_WeaponRaiseEndsAtInterruptible(const PlayerState* ps) {
  const WeaponCompleteDef* cd = BG_GetWeaponCompleteDef(ps->currentWeapon, BG_PlayerAltMode(ps));
  const char* name = cd && cd->name ? cd->name : "";
  for (const char* prefix : kInterruptibleRaiseNames) {
    // Only the length of the listed name is compared, so a weapon name with more text after it
    // matches too. A missing name was turned into an empty one above and matches neither.
    if (std::strncmp(name, prefix, std::strlen(prefix)) == 0) return true;
  }
  return false;
}

bool BG_ShotLimitReached(const PlayerState* ps, uint32_t weapon, int32_t hand) {
  // As unsigned, a negative count becomes very large and reads as limit reached, so a damaged
  // count cannot fire without end.
  const uint32_t shots = static_cast<uint32_t>(ps->weaponHands[hand].burstShots);
  switch (BG_GetWeaponFireType(weapon, BG_PlayerAltMode(ps))) {
    case WEAPON_FIRETYPE_SINGLESHOT:
    case WEAPON_FIRETYPE_DOUBLEBARREL: return shots >= 1;
    case WEAPON_FIRETYPE_BURST2: return shots >= 2;
    case WEAPON_FIRETYPE_BURST3: return shots >= 3;
    case WEAPON_FIRETYPE_BURST4: return shots >= 4;
    default: return false;
  }
}

// True between the first and the last shot of a burst, while rounds remain. A three-round burst
// gives true after shots 1 and 2 and false at 0 and 3. Single-shot weapons reach their limit with
// the first shot, so they never count.
bool BG_BurstInProgress(const PlayerState* ps, int32_t hand) {
  const uint32_t weapon = ps->currentWeapon;
  if (BG_PackedWeaponIndex(weapon) == 0) return false;
  if (BG_HandClip(ps, hand) == 0) return false;
  return BG_GetWeaponFireType(weapon, BG_PlayerAltMode(ps)) != WEAPON_FIRETYPE_FULLAUTO &&
         ps->weaponHands[hand].burstShots != 0 && !BG_ShotLimitReached(ps, weapon, hand);
}

bool BG_WeaponFiresBursts(uint32_t weapon, const PlayerState* ps) {
  const int32_t ft = BG_GetWeaponFireType(weapon, BG_PlayerAltMode(ps));
  return ft == WEAPON_FIRETYPE_BURST2 || ft == WEAPON_FIRETYPE_BURST3 || ft == WEAPON_FIRETYPE_BURST4;
}

// Remembers a press of the trigger in bit 0 of the hand's flags, so one made while the hand cannot
// fire is not lost. BG_StartFiring clears the bit with the first shot of a burst.
void BG_LatchBurstTrigger(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  if (!BG_WeaponFiresBursts(ps->currentWeapon, ps)) return;
  const uint32_t now = pm->command.buttonBits, before = pm->previousCommand.buttonBits;
  if (BG_CommandPressed(now, before, WBUTTON_ATTACK)) ps->weaponHands[0].triggerFlags |= 1u;
  if (BG_HandIsDualWielded(ps) && BG_CommandPressed(now, before, WBUTTON_ATTACK_LEFT))
    ps->weaponHands[1].triggerFlags |= 1u;
}

// Dual wielding is excluded because the left attack button then belongs to the left hand and
// cannot stand for a barrel.
bool BG_IsSingleDoubleBarrel(const PlayerState* ps, uint32_t weapon) {
  return BG_GetWeaponFireType(weapon, BG_PlayerAltMode(ps)) == WEAPON_FIRETYPE_DOUBLEBARREL &&
         !BG_PlayerDualActive(ps);
}

// The early returns come before the trigger is considered, so they hold back an expired delay and
// a running burst as well. When the hand does not fire, this call also lets it settle back to
// idle.
bool BG_ShouldFireWeapon(PlayerMoveContext* pm, int32_t delayExpired, int32_t hand, bool clearAnim, bool allowBurst) {
  PlayerState* ps = pm->player;
  const uint32_t weapon = ps->currentWeapon;
  const bool alt = BG_PlayerAltMode(ps);
  if (BG_WeaponHasActionFlag(weapon, alt, wd::kNoFire)) return false;
  // While another weapon is selected, the left hand stops firing.
  if (BG_PlayerDualActive(ps) && hand == 1 && weapon != pm->command.selectedWeapon) return false;
  bool pressed = (pm->command.buttonBits & BG_GetFireButtonMask(ps, weapon, hand)) != 0;
  const int32_t right = ps->weaponHands[0].state;
  if (BG_IsBusyState(right) || (BG_IsRaisingState(right) && BG_WeaponRaiseEndsAtInterruptible(ps))) return false;
  // This only drops the button. A delay that has run out or a burst already begun still fires in
  // the air.
  if (BG_WeaponHasActionFlag(weapon, alt, wd::kFireOnlyOnGround) && ps->groundEntity == ENTITYNUM_NONE) pressed = false;
  if (pressed || delayExpired || (allowBurst && BG_BurstInProgress(ps, hand))) return true;
  WeaponHandState& w = ps->weaponHands[hand];
  // Leaving the shooting state drops the fire animation, except after a shot of both barrels.
  if (clearAnim && w.state == WS_SHOOT && !(ps->weaponModeBits & WMB_BOTH_BARRELS)) BG_SetHandAnim(ps, 0, hand);
  // The hand becomes idle only once its timer has run out, so letting go of the trigger does not
  // shorten the fire time.
  if (w.stateTimer < 1) w.state = WS_IDLE;
  return false;
}

void BG_PlayFireAnimEvent(const WeaponDef* def, PlayerState* ps, uint32_t* seed) {
  const int32_t type = def ? BG_RecordValue<int32_t>(def, wd::kPlayerAnimType) : 0;
  const int32_t event =
      type == 9 ? ANIM_ET_THROW_GRENADE : (type == 17 ? ANIM_ET_THROW_THROWINGKNIFE : ANIM_ET_FIREWEAPON);
  BG_AnimScriptEventChoice(ps, event, false, false, seed);
}

// Starts a shot or finishes a delayed one. Grenades, shots whose delay has run out and fresh shots
// take separate paths. The first and last join again at the bottom, where the hand enters the
// shooting state and the shot is counted.
void BG_StartFiring(PlayerState* ps, int32_t delayExpired, uint32_t* seed, int32_t hand) {
  WeaponHandState& w = ps->weaponHands[hand];
  const uint32_t weapon = ps->currentWeapon;
  const bool alt = BG_PlayerAltMode(ps), dual = BG_PlayerDualActive(ps);
  const WeaponDef* def = BG_GetWeaponDef(weapon, alt);
  if (IsGrenade(weapon, alt)) {
    if (delayExpired) {
      BG_PlayFireAnimEvent(def, ps, seed);
    } else {
      // The first press on a grenade only prepares it: the fuse time is set and the prepare time
      // becomes the delay. The throw comes with the later call that has delayExpired set.
      if (HasRound(BG_HandClip(ps, hand))) {
        ps->fuseTimeLeft = BG_GetWeaponFuseTime(weapon, alt);
        BG_WriteHandAnim(ps, WANIM_OFFHAND_PREPARE, hand);
        BG_QueuePlayerEvent(EV_PULLBACK_WEAPON, static_cast<int32_t>(weapon), ps);
      }
      w.delayTimer = BG_GetWeaponOffhandPrepareTime(weapon, alt);
      w.stateTimer = 0;
    }
  } else if (delayExpired && (w.state == WS_SHOOT || w.state == WS_IDLE)) {
    // The shot of a fire delay: the press already set the timers and counted the shot. A delay
    // as long as the fire time finds the hand already set idle by its held trigger.
    BG_PlayFireAnimEvent(def, ps, seed);
    return;
  } else {
    int32_t fireTime = 0, fireDelay = 0;
    BG_GetWeaponFireTime(ps, weapon, alt, dual, &fireTime, &fireDelay);
    w.delayTimer = fireDelay;
    w.stateTimer = fireTime;
    // The delay becomes the time still needed to finish aiming, replacing the fire delay. A rate
    // of 1/256 means 256 for the whole move, so half aimed leaves 128, and a quickdraw scale of 2
    // leaves 64. A rate of 0 gives no delay.
    if (BG_WeaponWaitsForAds(weapon, alt)) {
      float in = 0.0f, out = 0.0f;
      BG_GetWeaponAdsTransitionRates(ps, weapon, alt, &in, &out);
      float g = in > 0.0f ? 1.0f / in : 0.0f;
      if (BG_PlayerHasPerkBit(ps, PERKBIT_QUICKDRAW)) {
        const float s = BG_PerkDvarValue(BG_GetWeaponClass(weapon, alt) == WEAPCLASS_SNIPER
                                             ? g_perkDvars.quickDrawSpeedScaleSniper
                                             : g_perkDvars.quickDrawSpeedScale);
        if (s != 0.0f) g /= s;
      }
      w.delayTimer = static_cast<int32_t>((1.0f - ps->adsFraction) * g);
    }
    if (BG_WeaponNeedsRechamber(weapon, alt)) BG_SetRechamberPending(ps, weapon, hand);
    // The kick timer starts only when the hand comes from another state, so continued fire does
    // not restart it. Factor 2, fire time 100 and delay 20 give 220.
    if (w.state != WS_SHOOT) {
      const int32_t factor =
          ps->adsFraction >= 1.0f ? BG_GetWeaponAdsKickFactor(weapon, alt) : BG_GetWeaponHipKickFactor(weapon, alt);
      w.kickTimer = factor * fireTime + fireDelay;
    }
    // With a delay the event waits for the call that ends it. Playing it here too would show the
    // shot twice.
    if (w.delayTimer == 0) BG_PlayFireAnimEvent(def, ps, seed);
  }
  // A right hand that fires during the raise ends the left hand's raise as well. This must come
  // before the state is set below, because the test needs the right hand's old state.
  if (hand == 0 && BG_IsRaisingState(ps->weaponHands[0].state) && BG_IsRaisingState(ps->weaponHands[1].state)) {
    ps->weaponHands[1].state = WS_IDLE;
    ps->weaponHands[1].stateTimer = 0;
  }
  w.state = WS_SHOOT;
  BG_SetProneStill(ps);
  if (BG_GetWeaponFireType(weapon, alt) != WEAPON_FIRETYPE_FULLAUTO) {
    // The first shot uses up the remembered press, so one press gives one burst.
    if (w.burstShots == 0) w.triggerFlags &= ~1u;
    // The count stops at 4, the longest burst, and full-auto weapons are not counted at all.
    w.burstShots = w.burstShots + 1 < 4 ? w.burstShots + 1 : 4;
  }
}

// Returns 1 when the hand has a round. Otherwise it waits for the running timer, starts a reload
// from the reserve, or ends in a dry fire, and returns 0 in each case.
int32_t BG_CheckFireAmmo(PlayerState* ps, PlayerMoveContext* pm, uint32_t* seed, int32_t hand) {
  WeaponHandState& w = ps->weaponHands[hand];
  if (HasRound(BG_HandClip(ps, hand))) return 1;
  if (w.stateTimer > 0) return 0;
  const uint32_t weapon = ps->currentWeapon;
  const bool alt = BG_PlayerAltMode(ps);
  const int32_t reserve = BG_CurrentReserve(ps);
  const bool grenade = IsGrenade(weapon, alt);
  if (!grenade || reserve > 0) {
    if (reserve > 0 && !(ps->weaponModeBits & WMB_NO_AUTO_RELOAD)) {
      BG_StartReload(ps, pm, seed, hand);
      return 0;
    }
    // The event needs an empty reserve and a weapon with a clip, so a player who merely has
    // automatic reload turned off does not get it.
    if (reserve <= 0 && BG_GetWeaponClipSize(ps, weapon, alt) > 0) BG_AddPlayerEvent(ps, EV_NOAMMO);
  }
  BG_ClearRechamberPending(ps, weapon, hand);
  BG_ClearHandAnim(ps, hand);
  // The hold keeps a pressed trigger from repeating the dry fire each move, since the timer check
  // above returns early while it runs.
  if (!grenade) w.stateTimer += kDryFireHold;
  return 0;
}

void BG_AddFireEvent(PlayerState* ps, int32_t hand) {
  int32_t event = hand == 1 ? EV_SV_FIRE_WEAPON_LEFT : EV_SV_FIRE_WEAPON;
  // The round has already been spent when this runs, so an empty clip means this shot was the
  // last. The increment relies on each last-shot event following its plain event in the list.
  if (BG_HandClip(ps, hand) == 0 &&
      BG_GetWeaponFireType(ps->currentWeapon, BG_PlayerAltMode(ps)) != WEAPON_FIRETYPE_DOUBLEBARREL)
    ++event;  // the last-shot variant
  BG_AddPlayerEvent(ps, event);
}

// Like the event, this must be asked after the round is spent, or the last shot would get the
// ordinary animation.
int32_t BG_GetFireAnim(const PlayerState* ps, int32_t hand) {
  const bool empty = BG_HandClip(ps, hand) == 0;
  if (AimedPastThreshold(ps, ps->currentWeapon, BG_PlayerAltMode(ps)))
    return empty ? WANIM_ADS_LASTSHOT : WANIM_ADS_FIRE;
  return empty ? WANIM_LASTSHOT : WANIM_FIRE;
}

void BG_SetFireAnim(PlayerMoveContext* pm, int32_t hand) {
  PlayerState* ps = pm->player;
  if ((ps->moveFlags & MOVEF_MANTLE) && !BG_MantleAnimAtBlend(pm, hand)) return;
  BG_WriteHandAnim(ps, BG_GetFireAnim(ps, hand), hand);
}

void BG_NotifyOutOfAmmo(PlayerState* ps) {
  const uint32_t weapon = ps->currentWeapon;
  const bool alt = BG_PlayerAltMode(ps);
  // Looks at both hands and the reserve, so emptying one of two weapons stays silent. An unlimited
  // clip of -1 is not 0 and never triggers it.
  if (BG_GetPlayerClipAmmo(ps, weapon, alt, 0) == 0 && BG_GetPlayerClipAmmo(ps, weapon, alt, 1) == 0 &&
      BG_GetReserveAmmo(ps, weapon, alt) == 0 && !BG_WeaponHasActionFlag(weapon, alt, wd::kDetonator))
    BG_AddPlayerEvent(ps, EV_NOAMMO);
}

void BG_FireWeapon(PlayerMoveContext* pm, int32_t delayExpired, uint32_t* seed, int32_t hand) {
  PlayerState* ps = pm->player;
  WeaponHandState& w = ps->weaponHands[hand];
  if (!BG_CheckFireAmmo(ps, pm, seed, hand)) return;
  const uint32_t weapon = ps->currentWeapon;
  const bool alt = BG_PlayerAltMode(ps), dual = BG_PlayerDualActive(ps);
  int32_t fireTime = 0, fireDelay = 0;
  BG_GetWeaponFireTime(ps, weapon, alt, dual, &fireTime, &fireDelay);
  // A weapon without a fire time does not shoot, and its hand is left untouched.
  if (fireTime == 0) return;
  BG_StartFiring(ps, delayExpired, seed, hand);
  if (w.delayTimer != 0) return;  // the shot itself comes when the delay runs out
  // The lock checks come after BG_StartFiring, so a refused shot keeps its timers and the shooting
  // state but spends no round.
  const uint32_t lock = static_cast<uint32_t>(ps->lockOn[0]);
  if (BG_WeaponHasActionFlag(weapon, alt, wd::kLockOnRequired) && !(lock & kLockHeld)) {
    BG_AddPlayerEvent(ps, EV_LOCKON_REQUIRED_HINT);
    return;
  }
  if (BG_WeaponHasActionFlag(weapon, alt, wd::kClearanceRequired)) {
    if ((lock & kLockHeld) && (lock & kLockTooClose)) {
      BG_AddPlayerEvent(ps, EV_TARGET_TOO_CLOSE_HINT);
      return;
    }
    if (lock & kLockNoClearance) {
      BG_AddPlayerEvent(ps, EV_TARGET_NOT_ENOUGH_CLEARANCE_HINT);
      return;
    }
  }
  // An unlimited clip is not counted down. The spending has to come before the animation, the
  // event and the empty-clip test below, which all read the clip as it is after the shot.
  if (BG_HandClip(ps, hand) != -1 && !(ps->entityFlags & PS_EFLAG_TURRET_MODES))
    BG_UseClipAmmo(ps, weapon, alt, 1, hand);
  // BG_StartFiring leaves the fire time out for grenades, so it starts here with the throw.
  if (IsGrenade(weapon, alt)) w.stateTimer = fireTime;
  // Records for this shot whether the left attack button was held. The bit is cleared otherwise,
  // so it does not carry over from an earlier shot.
  if (BG_IsSingleDoubleBarrel(ps, weapon)) {
    if (pm->command.buttonBits & WBUTTON_ATTACK_LEFT) ps->weaponModeBits |= WMB_BOTH_BARRELS;
    else ps->weaponModeBits &= ~WMB_BOTH_BARRELS;
  }
  BG_SetFireAnim(pm, hand);
  BG_AddFireEvent(ps, hand);
  if (BG_HandClip(ps, hand) == 0 ||
      ((ps->weaponModeBits & WMB_UNDERBARREL_OFFHAND) && BG_IsUnderbarrelShotgun(weapon))) {
    int32_t t = 0, d = 0;
    const int32_t anim = w.anim & WANIM_NUMBER_MASK;
    // The last shot lasts as long as its own animation asks. A time of 0 keeps the timer that was
    // set from the ordinary fire time.
    BG_GetWeaponAnimFireTime(weapon, alt, dual, BG_GetWeaponAnimSlot(ps, anim, weapon, alt, hand, pm->side), &t, &d);
    if (t != 0) {
      if (BG_CurrentReserve(ps) == 0 && BG_WeaponRaiseEndsAtInterruptible(ps))
        t = BG_TimeToInterruptible(ps, hand, alt, anim, pm->side, t);
      w.stateTimer = t;
    }
  }
  if (BG_WeaponCanHoldBreath(ps)) {
    if (BG_PlayerHasPerkBit(ps, PERKBIT_FASTSNIPE)) {
      const float s = BG_PerkDvarValue(g_perkDvars.fastSnipeScale);
      // A scale of 2 turns 3000 of held breath into 1500. The test for 0 avoids a division by
      // zero.
      if (s != 0.0f)
        ps->breathHeldTime = static_cast<int32_t>(std::lround(static_cast<float>(ps->breathHeldTime) / s));
    }
    ps->weaponModeBits &= ~WMB_HOLD_BREATH;
  }
  // Spread grows on a 0 to 255 scale unless the player is fully aimed. A weapon value of 0.5 adds
  // 127.5, and the total stops at 255.
  if (ps->adsFraction != 1.0f) {
    ps->spreadScale += BG_GetWeaponHipSpreadFireAdd(weapon, alt) * 255.0f;
    if (ps->spreadScale > 255.0f) ps->spreadScale = 255.0f;
  }
  BG_NotifyOutOfAmmo(ps);
}

// Runs the rechamber as a cycle with two timers: the delay timer marks when the brass leaves, the
// state timer when the hand is free again. Returns 1 only for moves in which the delay ran out
// during a cycle.
int32_t BG_UpdateRechamber(PlayerMoveContext* pm, int32_t delayExpired, int32_t hand) {
  PlayerState* ps = pm->player;
  WeaponHandState& w = ps->weaponHands[hand];
  const uint32_t weapon = ps->currentWeapon;
  const bool alt = BG_PlayerAltMode(ps), dual = BG_PlayerDualActive(ps);
  if (BG_IsOffhandState(w.state) || !BG_WeaponNeedsRechamber(weapon, alt)) return 0;
  if (!BG_GetWeaponSlotByte(ps, weapon, hand)) {
    if (w.state == WS_CYCLE && w.stateTimer == 0 && w.delayTimer == 0) BG_ResetHandState(ps, hand);
    return 0;
  }
  // The pending mark goes when the brass is ejected, not at the end of the cycle. A cycle broken
  // off before that point still has to be done.
  if (w.state == WS_CYCLE && delayExpired) {
    BG_ClearRechamberPending(ps, weapon, hand);
    BG_AddPlayerEvent(ps, hand == 1 ? EV_EJECT_BRASS_LEFT : EV_EJECT_BRASS);
    if (w.stateTimer != 0) return 1;
  }
  bool interruptible = false;
  // A raise normally holds the rechamber back, but one whose animation may be interrupted is cut
  // short and goes straight into the cycle.
  if (w.state == WS_RAISE) {
    interruptible = BG_HandAnimInterruptible(ps, hand, pm->side);
    if (!interruptible) return 0;
  }
  if (w.stateTimer != 0 && !interruptible &&
      (w.state == WS_SHOOT || w.state == WS_CYCLE || BG_IsMeleeState(w.state) || w.delayTimer != 0))
    return 0;
  if (w.state == WS_CYCLE) {
    BG_ResetHandState(ps, hand);
    return delayExpired ? 1 : 0;
  }
  if (w.state == WS_IDLE || w.state == WS_SHOOT || interruptible) {
    BG_WriteHandAnim(ps, AimedPastThreshold(ps, weapon, alt) ? WANIM_ADS_RECHAMBER : WANIM_RECHAMBER, hand);
    w.stateTimer =
        dual ? BG_GetWeaponRechamberTimeB(weapon, alt, true) : BG_GetWeaponRechamberTime(weapon, alt, false);
    const int32_t eject = BG_GetWeaponRechamberEjectTime(weapon, alt, dual);
    // The delay has to run out inside the cycle, because only then is the pending mark cleared. In
    // a cycle of 400 an eject time of 150 is kept, while 0 or 400 becomes 1.
    w.delayTimer = (eject == 0 || eject >= w.stateTimer) ? 1 : eject;
    w.state = WS_CYCLE;
    BG_AddPlayerEvent(ps, EV_RECHAMBER_WEAPON);
  }
  return 0;
}

void BG_FireSecondBarrel(PlayerMoveContext* pm, int32_t delayExpired, uint32_t* seed) {
  PlayerState* ps = pm->player;
  const bool single = BG_IsSingleDoubleBarrel(ps, ps->currentWeapon);
  // Cleared before the weapon is tested, so the bit does not survive a change to another kind of
  // weapon.
  ps->weaponModeBits &= ~WMB_SECOND_BARREL;
  if (!single) return;
  const uint32_t buttons = pm->command.buttonBits;
  if (!(buttons & WBUTTON_ATTACK_LEFT)) return;
  // Both buttons and more than one round are needed for a second shot. The clip is read before
  // BG_FireWeapon spends from it, so with a single round left only one barrel fires.
  if ((buttons & WBUTTON_ATTACK) && BG_HandClip(ps, 0) > 1) ps->weaponModeBits |= WMB_SECOND_BARREL;
  BG_FireWeapon(pm, delayExpired, seed, 0);
}

bool BG_GrenadeFireHeld(const PlayerMoveContext* pm) {
  const PlayerState* ps = pm->player;
  const uint32_t weapon = ps->currentWeapon;
  const bool alt = BG_PlayerAltMode(ps);
  return IsGrenade(weapon, alt) && !BG_WeaponHasActionFlag(weapon, alt, wd::kHoldFire) &&
         (pm->command.buttonBits & BG_GetFireButtonMask(ps, weapon, 0));
}

void BG_CheckDetonate(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  const uint32_t weapon = ps->currentWeapon;
  const bool alt = BG_PlayerAltMode(ps);
  const int32_t right = ps->weaponHands[0].state;
  if (!IsGrenade(weapon, alt) || !BG_WeaponHasActionFlag(weapon, alt, wd::kDetonator)) return;
  // The range includes the detonator state itself, so a held button does not start the detonation
  // over. It relies on the order of the state values.
  if ((right >= WS_RAISE && right <= WS_TRIGGER_DETONATOR) || BG_IsBlockedState(right)) return;
  if (!(pm->command.buttonBits & WBUTTON_ATTACK)) return;
  WeaponHandState& w = ps->weaponHands[0];
  w.state = WS_TRIGGER_DETONATOR;
  // Fills both timers of the hand: the state timer for the whole action and the delay timer for
  // the moment within it.
  BG_GetWeaponDetonateTimes(weapon, alt, &w.stateTimer, &w.delayTimer);
  BG_WriteHandAnim(ps, WANIM_DETONATE, 0);
}
