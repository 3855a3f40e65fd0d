// Melee: the strike with the current weapon, a lunge toward a melee target in reach or a swing,
// and the follow-through the game's melee result asks for.
#include <cmath>

#include "anim/xanim_play.h"
#include "game/shared/bg_events.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/weapons/bg_weapon_aim.h"
#include "game/shared/weapons/bg_weapon_anim_slots.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/shared/weapons/bg_weapon_animscript_calls.h"
#include "game/shared/weapons/bg_weapon_damage.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_melee_calls.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_sights.h"
#include "game/shared/weapons/bg_weapon_state_machine.h"
#include "game/shared/weapons/bg_weapon_timing.h"

namespace {

// Floor for a lunge's delayTimer: a contact note at 150 still gives 200.
constexpr int32_t kMinLungeDelay = 200;
constexpr float kMaxLungeHeight = 36.0f;
// Added to both ends of the lunge trace, so the line runs above the two origins instead of through
// them.
constexpr float kLungeTraceRaise = 18.0f;
constexpr uint32_t kTargetCrouched = 0x4, kTargetProne = 0x8;

// Tests the eye height the player is heading for, so one still rising from a crouch already counts
// as standing.
bool Standing(const PlayerState* ps) {
  return ps->eyeHeightGoal != VIEW_HEIGHT_PRONE && ps->eyeHeightGoal != VIEW_HEIGHT_LAST_STAND &&
         ps->eyeHeightGoal != VIEW_HEIGHT_CROUCH;
}

// An entity without a state gives 0, which reads as neither crouched nor prone.
uint32_t TargetFlags(const PlayerMoveContext* pm) {
  const EntityState* es = BG_GetEntityStateForSide(pm->side, pm->player->chargeTarget);
  return es ? es->stateFlags : 0;
}

bool IsKnife(const PlayerState* ps) {
  return BG_WeaponHasActionFlag(ps->currentWeapon, BG_PlayerAltMode(ps), wd::kKnife);
}

// The alternate mode is kept both in the weapon's slot and in the mode bits, so both are cleared
// together. The bits are cleared even when the weapon has no slot.
void ClearUnderbarrelAlt(PlayerState* ps) {
  if (WeaponSlotState* slot = BG_GetWeaponSlotState(ps, ps->currentWeapon)) slot->altMode = 0;
  ps->weaponModeBits &= ~(WMB_UNDERBARREL_OFFHAND | WMB_ALT_MODE);
}

}  // namespace

// The weapon needs both a lunge animation for hand 0 and a lunge time above zero.
bool BG_LungeAnimAvailable(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  if (!BG_HandHasAnimForRequest(ps, WANIM_MELEE_LUNGE, 0, pm->side)) return false;
  int32_t time = 0, delay = 0;
  BG_GetWeaponLungeTimes(ps, BG_PlayerAltMode(ps), BG_PlayerDualActive(ps), &time, &delay, 10);
  return time > 0;
}

// Runs the cheap tests first and the world trace last. A failure at any step makes BG_StartMelee
// swing instead.
bool BG_CanLunge(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  const uint32_t w = ps->currentWeapon;
  const bool alt = BG_PlayerAltMode(ps);
  // 2047 stands for no target, so it is turned away here before TargetFlags looks the entity up.
  if (BG_IsWeaponRiotShield(w, alt) || !Standing(ps) || ps->chargeTarget > 2046) return false;
  if (TargetFlags(pm) & kTargetProne) return false;
  float target[3], velocity[3];
  if (!BG_GetChargeTarget(pm, target, velocity)) return false;
  // Height difference only, up or down: 36 units still pass, 37 do not.
  if (std::fabs(target[2] - ps->position[2]) > kMaxLungeHeight) return false;
  // The charge flag is only read here, so the charge has to be begun beforehand, as BG_CheckMelee
  // does before it calls BG_StartMelee.
  if (!(ps->moveFlags & MOVEF_MELEE_CHARGE) || !BG_LungeAnimAvailable(pm)) return false;
  // A distance equal to the range is still in reach: with a range of 100, a distance of 100 passes
  // and 101 fails.
  if (BG_GetWeaponLungeRange(ps->chargeTarget, w, alt) < static_cast<float>(ps->chargeDistance)) return false;
  const float start[3] = {ps->position[0], ps->position[1], ps->position[2] + kLungeTraceRaise};
  const float end[3] = {target[0], target[1], target[2] + kLungeTraceRaise};
  TraceResult tr{};
  // Zero bounds make the trace a line rather than a box.
  const Bounds point{};
  BG_SideTrace(pm->side, &tr, start, end, &point, ps->entityNumber, pm->contentMask, ps);
  if (tr.startSolid) return false;
  // Either nothing is in the way, or the first thing hit is the target itself.
  return tr.fraction >= 1.0f || tr.hitId == ps->chargeTarget;
}

// Chooses lunge or swing, sets up hand 0, then copies its state and timers to the other hand when
// two weapons are held.
void BG_StartMelee(PlayerMoveContext* pm, int32_t msec, PlayerState* ps, uint32_t* seed) {
  BG_FetchMeleeChargeTarget(pm);
  // A result left from an earlier strike would otherwise steer this one's follow-through in
  // BG_MeleeLungeTimeout.
  ps->meleeResult = 0;
  const bool alt = BG_PlayerAltMode(ps), dual = BG_PlayerDualActive(ps);
  WeaponHandState& r = ps->weaponHands[0];
  int32_t anim, time = 0, delay = 0;
  bool lungeLow = false;
  const bool lunge = BG_CanLunge(pm);
  if (lunge) {
    const uint32_t flags = TargetFlags(pm);
    lungeLow = (flags & kTargetCrouched) && !(flags & kTargetProne);
    anim = lungeLow ? WANIM_MELEE_LUNGE_LOW : WANIM_MELEE_LUNGE;
    const int32_t slot = BG_GetWeaponAnimSlot(ps, anim, ps->currentWeapon, alt, 0, pm->side);
    BG_GetWeaponLungeTimes(ps, alt, dual, &time, &delay, slot);
    const int32_t contact = BG_GetWeaponAnimNotetrackTime(ps, 0, alt, slot, pm->side, "contact", nullptr);
    // A contact note replaces the weapon's own delay, and a negative time means there is none. A
    // note at 320 gives 320; no note and an own delay of 120 gives 200.
    if (contact >= 0) delay = contact;
    if (delay < kMinLungeDelay) delay = kMinLungeDelay;
    r.state = WS_MELEE_LUNGE;
    BG_AddPlayerEvent(ps, lungeLow ? EV_FIRE_MELEE_CROUCH : EV_FIRE_MELEE_STAND);
  } else {
    anim = WANIM_MELEE_SWING;
    BG_GetWeaponMeleeTimes(ps, alt, dual, &time, &delay);
    // Only the swing's duration is kept; the delay just fetched is dropped.
    delay = 0;
    r.state = WS_MELEE_SWING;
    BG_AddPlayerEvent(ps, EV_FIRE_MELEE_SWIPE);
  }
  r.stateTimer = time;
  r.delayTimer = delay;
  BG_WriteHandAnim(ps, anim, 0);
  if (BG_HandIsDualWielded(ps)) {
    WeaponHandState& l = ps->weaponHands[1];
    l.stateTimer = r.stateTimer;
    l.delayTimer = r.delayTimer;
    l.state = r.state;
    BG_WriteHandAnim(ps, anim, 1);
  } else {
    ps->weaponHands[1].anim = 0;
  }
  int32_t event = ANIM_ET_MELEEATTACK;
  if (IsKnife(ps)) {
    if (!lunge) event = ANIM_ET_KNIFE_MELEE;
    else if (lungeLow || (TargetFlags(pm) & kTargetProne)) event = ANIM_ET_KNIFE_MELEE_CHARGE_LOW;
    else event = ANIM_ET_KNIFE_MELEE_CHARGE_HIGH;
  }
  BG_AnimScriptEventChoice(ps, event, false, false, seed);
  BG_SetProneStill(ps);
  BG_UpdateAdsFraction(pm, msec);
  // Comes last, so that the times, animation and knife test above use the mode the melee was
  // started in.
  if (ps->weaponModeBits & WMB_UNDERBARREL_OFFHAND) ClearUnderbarrelAlt(ps);
}

// Each early return leaves the hands as they were; the melee starts only when every test has
// passed.
void BG_CheckMelee(PlayerMoveContext* pm, PlayerMoveLocals* pml, int32_t delayExpired, uint32_t* seed) {
  PlayerState* ps = pm->player;
  const uint32_t w = ps->currentWeapon;
  const bool alt = BG_PlayerAltMode(ps);
  if ((ps->entityFlags & PS_EFLAG_TURRET_MODES) || ps->vehicleEnt != ENTITYNUM_NONE) return;
  const int32_t r = ps->weaponHands[0].state;
  // The range test relies on the order of the state values: a state added between these two would
  // block melee as well.
  if ((r >= WS_MELEE_LUNGE && r <= WS_OFFHAND_RECOVER) || r == WS_FLINCH_ENTER || r == WS_FLINCH_HOLD ||
      BG_IsBlockedState(r) || (ps->moveFlags & MOVEF_MANTLE))
    return;
  if (BG_PackedWeaponIndex(w) == 0 || BG_GetWeaponMeleeDamage(w, alt) == 0 || delayExpired) return;
  if (!BG_CommandPressed(pm->command.buttonBits, pm->previousCommand.buttonBits, WBUTTON_MELEE)) return;
  // Only a fully aimed weapon is held back; at 0.99 the melee goes ahead.
  if (ps->adsFraction == 1.0f && !BG_WeaponMeleeWhileAimed(ps)) return;
  // With attack held in the same command, a nonzero fire time result gives the shot precedence.
  // The two times filled in are not used.
  if (pm->command.buttonBits & WBUTTON_ATTACK) {
    int32_t fireTime = 0, fireDelay = 0;
    if (BG_GetWeaponFireTime(ps, w, alt, BG_PlayerDualActive(ps), &fireTime, &fireDelay) != 0) return;
  }
  const bool interruptible = BG_HandAnimInterruptible(ps, 0, pm->side);
  // With two weapons, either busy hand stops the melee.
  for (int32_t h = 0; h < (BG_HandIsDualWielded(ps) ? 2 : 1); ++h) {
    const WeaponHandState& hand = ps->weaponHands[h];
    // A running timer blocks unless it belongs to a reload, which melee may cut short.
    if (hand.stateTimer != 0 && !BG_IsReloadingState(hand.state)) return;
    if (hand.state >= WS_RAISE && hand.state <= WS_LOWER_ALT && !interruptible) return;
  }
  // Both sides take the distance the command asks for: an honest client may ask past the lunge
  // range (its charge range can be longer), and the lunge test then makes it a swing on both.
  BG_BeginMeleeCharge(pm, pml, &pm->command);
  BG_StartMelee(pm, pml->stepMsec, ps, seed);
}

// Swaps the lunge animation for its hit version: result 1 gives the hit, 3 the killing hit. A
// swing, or a player no longer standing, keeps the current animation.
void BG_SetMeleeHitAnim(PlayerMoveContext* pm, int32_t hand) {
  PlayerState* ps = pm->player;
  // The field holds more than the animation number, so it is masked before comparing.
  const int32_t anim = ps->weaponHands[hand].anim & WANIM_NUMBER_MASK;
  if (anim == WANIM_MELEE_SWING || !Standing(ps)) return;
  if (ps->meleeResult != 1 && ps->meleeResult != 3) return;
  int32_t next;
  if (anim == WANIM_MELEE_LUNGE_LOW) next = ps->meleeResult == 1 ? WANIM_MELEE_LOW_HIT : WANIM_MELEE_LOW_HIT_KILL;
  else next = ps->meleeResult == 1 ? WANIM_MELEE_HIT : WANIM_MELEE_HIT_KILL;
  if (BG_HandHasAnimForRequest(ps, next, hand, pm->side)) BG_WriteHandAnim(ps, next, hand);
}

// Acts on meleeResult when the lunge's delay ends: 0 changes no animation, 1 plays the hit, 2 adds
// blood, 3 does both.
void BG_MeleeLungeTimeout(PlayerMoveContext* pm, PlayerMoveLocals*, int32_t, int32_t hand) {
  PlayerState* ps = pm->player;
  WeaponHandState& w = ps->weaponHands[hand];
  // Chosen before the switch, because BG_SetMeleeHitAnim can replace the animation that tells a
  // low lunge from a high one.
  const int32_t blood = (w.anim & WANIM_NUMBER_MASK) == WANIM_MELEE_LUNGE_LOW ? EV_MELEE_BLOOD_CROUCH
                                                                              : EV_MELEE_BLOOD_STAND;
  switch (ps->meleeResult) {
    case 0: break;
    case 1:
      BG_SetMeleeHitAnim(pm, hand);
      BG_ClearMeleeCharge(ps);
      break;
    case 2:
      BG_AddPlayerEvent(ps, blood);
      BG_ClearMeleeCharge(ps);
      break;
    // The charge stays on here until BG_MeleeSwingTimeout clears it.
    case 3:
      BG_AddPlayerEvent(ps, blood);
      BG_SetMeleeHitAnim(pm, hand);
      break;
    // Returns at once, since the lines after the switch would overwrite the state that
    // BG_MeleeSwingTimeout has just set.
    default: BG_MeleeSwingTimeout(pm, hand); return;
  }
  // The swing runs out the lunge's remaining time.
  BG_SetProneStill(ps);
  w.state = WS_MELEE_SWING;
}

// Ends the strike: a knife goes through a timed recovery with the quick raise animation, while
// other weapons are made ready directly.
void BG_MeleeSwingTimeout(PlayerMoveContext* pm, int32_t hand) {
  PlayerState* ps = pm->player;
  WeaponHandState& w = ps->weaponHands[hand];
  if (IsKnife(ps)) {
    w.state = WS_MELEE_RECOVER;
    w.delayTimer = 0;
    w.stateTimer = BG_GetMeleeRecoverTime(ps);
    BG_WriteHandAnim(ps, WANIM_QUICK_RAISE, hand);
    BG_SetProneStill(ps);
  } else {
    BG_SetHandReady(ps, hand);
  }
  BG_ClearMeleeCharge(ps);
  ps->meleeResult = 0;
}

// A null result writes the "none" pair, 2047 and 0. The parameter has to fit 0 to 255, as it is
// stored in one byte.
void BG_CopyMeleeChargeToCmd(const MeleeChargeResult* result, UserCmd* cmd) {
  cmd->meleeTarget = static_cast<uint16_t>(result ? result->target : ENTITYNUM_NONE);
  cmd->meleeParam = static_cast<uint8_t>(result ? result->param : 0);
}
