// The weapon poses of movement: sprint, slide, mantle, flinch and hit reactions.
#include <cmath>

#include "core/dvar.h"
#include "core/math.h"
#include "anim/xanim_play.h"
#include "game/shared/bg_perks.h"
#include "game/shared/movement/bg_mantle.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/weapons/bg_weapon_anim_slots.h"
#include "game/shared/weapons/bg_weapon_animscript_calls.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_state_machine.h"
#include "game/shared/weapons/bg_weapon_timing.h"

namespace {

constexpr int32_t kPerkFastSprintRecovery = 17;
constexpr uint32_t kFiringWithAmmo = 0x800000;
constexpr int32_t kMantleFlagsWord = 3;

// Pose loops run from 0 up to this count, so hand 0 is handled in both cases and hand 1 joins in
// only while dual wielding.
int32_t Hands(const PlayerState* ps) { return BG_HandIsDualWielded(ps) ? 2 : 1; }
// The mantle animations are 14 consecutive numbers with both ends included, so the caller must
// first mask the number out of a hand's animation word.
bool IsMantleAnim(int32_t anim) { return anim >= WANIM_MANTLE_FIRST && anim <= WANIM_MANTLE_FIRST + 13; }

// The three arguments the pose time lookups share, read once on construction. A later change of
// weapon or mode in the player state does not reach an existing copy, so build it right where the
// times are needed.
struct Times {
  uint32_t w;
  bool alt, dual;
  explicit Times(const PlayerState* ps)
      : w(ps->currentWeapon), alt(BG_PlayerAltMode(ps)), dual(BG_PlayerDualActive(ps)) {}
};

// State, timer and animation are replaced together, and the delay timer is cleared so that nothing
// left from the interrupted action holds up the new pose. The last argument picks the animation
// writer: the slide poses pass true, the sprint, flinch and hit poses false.
void EnterPose(PlayerState* ps, int32_t hand, int32_t state, int32_t time, int32_t anim, bool keepSameAnim) {
  WeaponHandState& w = ps->weaponHands[hand];
  w.state = state;
  w.stateTimer = time;
  w.delayTimer = 0;
  if (keepSameAnim) BG_SetHandAnim(ps, anim, hand);
  else BG_WriteHandAnim(ps, anim, hand);
}

}  // namespace

// The perk's multiplier is applied in float and the result cut toward zero: a time of 301 with a
// multiplier of 0.5 gives 150.
int32_t BG_GetSprintOutTime(const PlayerState* ps) {
  const Times t(ps);
  int32_t time = BG_GetWeaponSprintOutTime(t.w, t.alt, t.dual);
  if (BG_PlayerHasPerkBit(ps, kPerkFastSprintRecovery))
    time = static_cast<int32_t>(static_cast<float>(time) *
                                BG_PerkDvarValue(g_perkDvars.sprintRecoveryMultiplierActual));
  return time;
}

void BG_StartSprintHand(PlayerState* ps, int32_t hand) {
  const Times t(ps);
  EnterPose(ps, hand, WS_SPRINT_ENTER, BG_GetWeaponSprintInTime(t.w, t.alt, t.dual), WANIM_SPRINT_IN, false);
}

void BG_StartSprint(PlayerState* ps) {
  for (int32_t h = 0; h < Hands(ps); ++h) BG_StartSprintHand(ps, h);
}

// A hand still raising into the sprint takes the short way out if it has that animation. The
// choice changes the animation only; the time is the same for both.
void BG_StartSprintExit(PlayerMoveContext* pm, int32_t hand) {
  PlayerState* ps = pm->player;
  int32_t anim = WANIM_SPRINT_OUT;
  if (ps->weaponHands[hand].state == WS_SPRINT_ENTER &&
      BG_HandHasAnimForRequest(ps, WANIM_SPRINT_OUT_SHORT, hand, pm->side))
    anim = WANIM_SPRINT_OUT_SHORT;
  int32_t time = BG_GetSprintOutTime(ps);
  // A jump counts as airborne while the move timer is 0, even if a ground entity is still set.
  const bool airborne = ps->groundEntity == ENTITYNUM_NONE || ((ps->moveFlags & MOVEF_JUMPED) && ps->moveTimer == 0);
  // This cut comes on top of the perk's and truncates again: 301 becomes 150 with a multiplier of
  // 0.5, then 112 here.
  if (airborne && (ps->entityFlags & kFiringWithAmmo)) time = static_cast<int32_t>(0.75f * static_cast<float>(time));
  EnterPose(ps, hand, WS_SPRINT_EXIT, time, anim, false);
}

// Brings the hands in line with the movement's sprint flag. Hand 0 decides whether a sprint may
// start, and then both hands start together; leaving is decided for each hand by its own state.
void BG_CheckSprintWeapon(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  if (BG_PackedWeaponIndex(pm->command.selectedWeapon) == 0) return;
  const int32_t r = ps->weaponHands[0].state, l = ps->weaponHands[1].state;
  const bool special = BG_IsReloadingState(r) && BG_WeaponRaiseEndsAtInterruptible(ps);
  // The range tests rely on the order of the weapon states. The left hand blocks only while
  // shooting, cycling or in melee.
  const bool free = !(r >= WS_RAISE && r <= WS_CYCLE) && !(r >= WS_MELEE_LUNGE && r <= WS_OFFHAND_RECOVER) &&
                    !BG_IsBlockedState(r) && !BG_IsSlideState(r) && l != WS_SHOOT && l != WS_CYCLE &&
                    !BG_IsMeleeState(l) && !special;
  // A busy hand may still go on once its animation can be interrupted. A reload that counts as
  // special is never free, so this is its one way through.
  if (!free && !BG_HandAnimInterruptible(ps, 0, pm->side)) return;
  if (ps->moveFlags & MOVEF_MANTLE) return;
  // With the sprint reload perk a running reload is kept instead of being replaced by the sprint
  // pose, unless it is the special kind.
  const bool enter = !(BG_PlayerHasPerkBit(ps, PERKBIT_SPRINTRELOAD) && BG_IsReloadingState(r)) || special;
  if ((ps->moveFlags & MOVEF_SPRINT) && !BG_IsSprintState(r) && enter) {
    BG_StartSprint(ps);
    return;
  }
  for (int32_t h = 0; h < Hands(ps); ++h) {
    const int32_t s = ps->weaponHands[h].state;
    // A hand already in the exit state matches neither test, so repeated calls do not restart its
    // exit.
    if (!(ps->moveFlags & MOVEF_SPRINT) && (s == WS_SPRINT_ENTER || s == WS_SPRINT_HOLD)) BG_StartSprintExit(pm, h);
  }
}

void BG_StartSlideWeapon(PlayerState* ps) {
  const Times t(ps);
  for (int32_t h = 0; h < Hands(ps); ++h)
    EnterPose(ps, h, WS_SLIDE_ENTER, BG_GetWeaponSlideInTime(t.w, t.alt, t.dual), WANIM_SLIDE_IN, true);
}

// The hold has no time of its own: the timer stays 0, and BG_CheckSlideWeapon ends the pose from
// the movement's state.
void BG_HoldSlideWeapon(PlayerState* ps) {
  for (int32_t h = 0; h < Hands(ps); ++h) EnterPose(ps, h, WS_SLIDE_HOLD, 0, WANIM_SLIDE_LOOP, true);
}

void BG_EndSlideWeapon(PlayerState* ps) {
  const Times t(ps);
  for (int32_t h = 0; h < Hands(ps); ++h)
    EnterPose(ps, h, WS_SLIDE_EXIT, BG_GetWeaponSlideOutTime(t.w, t.alt, t.dual), WANIM_SLIDE_OUT, true);
}

// The exit is tested before the firing and melee checks, so a busy left hand cannot delay it. Hand
// 0 decides for both hands.
void BG_CheckSlideWeapon(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  const int32_t r = ps->weaponHands[0].state, l = ps->weaponHands[1].state;
  // The hold ends with the slide's main phase (or a cancelled slide), not only when the
  // movement has cleared the slide after its ease-out.
  if (r == WS_SLIDE_HOLD && BG_SlideBlocksWeapon(pm)) {
    BG_EndSlideWeapon(ps);
    return;
  }
  auto firingOrMelee = [](int32_t s) { return s == WS_SHOOT || s == WS_CYCLE || BG_IsMeleeState(s); };
  if (firingOrMelee(r) || firingOrMelee(l)) return;
  if ((r >= WS_RAISE && r <= WS_LOWER_ALT) || (r >= WS_MELEE_LUNGE && r <= WS_OFFHAND_RECOVER) || BG_IsSlideState(r))
    return;
  // The slide pose is entered only out of a sprint state; a slide begun from another state leaves
  // the weapon as it is.
  if ((ps->moveFlags & MOVEF_SLIDE) && BG_IsSprintState(r)) BG_StartSlideWeapon(ps);
}

// The script event is raised once, after the loop, so dual wielding does not play it twice.
void BG_StartFlinch(PlayerState* ps, uint32_t* seed) {
  const Times t(ps);
  for (int32_t h = 0; h < Hands(ps); ++h)
    EnterPose(ps, h, WS_FLINCH_ENTER, BG_GetWeaponFlinchInTime(t.w, t.alt, t.dual), WANIM_FLINCH_START, false);
  BG_AnimScriptEventChoice(ps, ANIM_ET_FLINCH, false, false, seed);
}

void BG_EndFlinch(PlayerState* ps) {
  const Times t(ps);
  for (int32_t h = 0; h < Hands(ps); ++h)
    EnterPose(ps, h, WS_FLINCH_EXIT, BG_GetWeaponFlinchOutTime(t.w, t.alt, t.dual), WANIM_FLINCH_END, false);
}

// The early return leaves the end time untouched, so a flinch held back by a raise or an offhand
// action can still start afterwards if its time has not run out.
void BG_CheckFlinch(PlayerMoveContext* pm, uint32_t* seed) {
  PlayerState* ps = pm->player;
  const int32_t r = ps->weaponHands[0].state;
  if ((r >= WS_RAISE && r <= WS_LOWER_ALT) || (r >= WS_OFFHAND_LOWER && r <= WS_OFFHAND_RECOVER) ||
      BG_IsBlockedState(r))
    return;
  const int32_t end = BG_PlayerStateWord(ps, PS_WEAPON_FLINCH_END_OFFSET);
  const bool flinching = r == WS_FLINCH_ENTER || r == WS_FLINCH_HOLD;
  // The end time itself still counts: with an end of 1000 the flinch can start at command time
  // 1000, and it is ended from 1001 on. A hand in the exit state is not flinching, so a new end
  // time can start the pose again.
  if (end >= pm->command.time && !flinching) BG_StartFlinch(ps, seed);
  else if (end < pm->command.time && flinching) BG_EndFlinch(ps);
}

void BG_StartHitReaction(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  // The factor is 360/256, so the stored yaw counts 256 steps to a turn. A stored 64 is 90
  // degrees; with a view yaw of 0 that picks the second quarter, FIRST + 3.
  const float a = Math_AngleWrap360(static_cast<float>(ps->lastDamageYaw) * 1.40625f -
                                    Math_AngleWrap360(ps->viewAngles[1]));
  int32_t anim;
  // The quarters are centred on 0, 90, 180 and 270 degrees. The one around 0 is split by the wrap,
  // which is why the first and last cases give the same animation.
  if (a < 45.0f) anim = WANIM_HIT_REACT_FIRST + 2;
  else if (a < 135.0f) anim = WANIM_HIT_REACT_FIRST + 3;
  else if (a < 225.0f) anim = WANIM_HIT_REACT_FIRST;
  else if (a < 315.0f) anim = WANIM_HIT_REACT_FIRST + 1;
  else anim = WANIM_HIT_REACT_FIRST + 2;
  const Times t(ps);
  for (int32_t h = 0; h < Hands(ps); ++h) {
    // A hand without the animation keeps its current state and drops the pending bit, while the
    // other hand may still react.
    if (BG_HandHasAnimForRequest(ps, anim, h, pm->side))
      EnterPose(ps, h, WS_HIT_REACT, BG_GetWeaponHitReactionTime(t.w, t.alt, t.dual), anim, false);
    else
      ps->weaponModeBits &= ~WMB_HIT_REACT_PENDING;
  }
}

void BG_StartMantleWeapon(PlayerState* ps, int32_t time, int32_t anim) {
  // The low bit of the flags word selects between two neighbouring states, so WS_MANTLE and the
  // state after it must stay adjacent.
  const int32_t state = WS_MANTLE + (ps->mantleState[kMantleFlagsWord] & 1);
  const bool keepBurst = BG_WeaponFiresBursts(BG_GetPlayerActiveWeapon(ps), ps);
  for (int32_t h = 0; h < Hands(ps); ++h) {
    WeaponHandState& w = ps->weaponHands[h];
    w.stateTimer = time;
    w.delayTimer = 0;
    w.state = state;
    // A burst that has not reached its shot limit keeps its count through the climb; in other
    // cases the count starts again from 0.
    if (!(keepBurst && !BG_ShotLimitReached(ps, BG_GetPlayerActiveWeapon(ps), h))) w.burstShots = 0;
  }
  BG_WriteHandAnim(ps, anim, 0);
  if (BG_HandIsDualWielded(ps)) BG_WriteHandAnim(ps, anim, 1);
  else ps->weaponHands[1].anim = 0;
}

// Tells whether the climb has reached the point where the next animation may blend in. With no
// mantle animation running there is nothing to wait for, hence true; a missing animation or note
// gives false, which leaves the climb to its timer.
bool BG_MantleAnimAtBlend(PlayerMoveContext* pm, int32_t hand) {
  const PlayerState* ps = pm->player;
  const WeaponHandState& w = ps->weaponHands[hand];
  const int32_t anim = w.anim & WANIM_NUMBER_MASK;
  if (w.stateTimer <= 0 || !IsMantleAnim(anim)) return true;
  const bool alt = BG_PlayerAltMode(ps);
  const int32_t slot = BG_GetWeaponAnimSlot(ps, anim, BG_GetPlayerActiveWeapon(ps), alt, hand, pm->side);
  // An empty slot would play the idle in its place, whose notes say nothing about the climb.
  if (!BG_HandHasWeaponAnim(ps, slot, hand, pm->side)) return false;
  const XAnim* xanim = BG_GetHandWeaponAnim(ps, hand, alt, slot, pm->side);
  if (!xanim) return false;
  const float d = XAnim_GetNoteTimeByText(xanim, "start_blend");
  if (d < 0.0f) return false;
  // The note's time is a fraction of the mantle's duration: a note at 0.75 in a climb of 1000 is
  // reached at 750 elapsed.
  return BG_MantleElapsed(pm) >= static_cast<int32_t>(d * static_cast<float>(BG_MantleGetDuration(ps)));
}

// Returns 0 while the timer runs and 1 once the hand has been given its next state. The animation
// may change before the state does, so the hand can show idle or sprint while still in the mantle
// state.
int32_t BG_MantleTimeout(PlayerMoveContext* pm, PlayerMoveLocals* pml, int32_t hand) {
  PlayerState* ps = pm->player;
  WeaponHandState& w = ps->weaponHands[hand];
  const bool sprint = (ps->moveFlags & MOVEF_SPRINT) != 0;
  if (w.stateTimer > 0) {
    // The first test matters because the blend check also returns true for other animations;
    // without it the animation would be set again on each call after the change.
    if (IsMantleAnim(w.anim & WANIM_NUMBER_MASK) && BG_MantleAnimAtBlend(pm, hand))
      BG_SetHandAnim(ps, sprint ? WANIM_SPRINT_LOOP : WANIM_IDLE, hand);
    return 0;
  }
  if (sprint) {
    // If the blend has already brought in the sprint loop, the hand goes straight to the hold; the
    // sprint-in would otherwise play after the loop.
    if ((w.anim & WANIM_NUMBER_MASK) == WANIM_SPRINT_LOOP) {
      w.state = WS_SPRINT_HOLD;
      w.stateTimer = 0;
      w.delayTimer = 0;
    } else {
      BG_StartSprintHand(ps, hand);
    }
  } else if (ps->weaponModeBits & WMB_UNDERBARREL_OFFHAND) {
    // Reached only without the sprint flag, since a sprint takes precedence over ending the
    // underbarrel offhand.
    BG_EndUnderbarrelOffhand(pm, pml);
  } else {
    BG_SetHandReady(ps, hand);
  }
  return 1;
}
