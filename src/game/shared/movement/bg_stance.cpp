// Stance: standing, crouched, prone and last stand from the buttons and the room around the
// player; the collision box, the stance flags and the view height with its transitions.
#include <algorithm>
#include <cmath>

#include "core/math.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_rules.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/movement/bg_prone_fit.h"

namespace {

// Each box is a centre offset and half sizes, so this one stands on the player's origin and
// reaches 70 units up, 30 wide.
const Bounds kStandBox = {{0.0f, 0.0f, 35.0f}, {15.0f, 15.0f, 35.0f}};
const Bounds kProneBox = {{0.0f, 0.0f, 15.0f}, {15.0f, 15.0f, 15.0f}};
// Reaches from 8 units below the origin to 16 above it.
const Bounds kSpectatorBox = {{0.0f, 0.0f, 4.0f}, {8.0f, 8.0f, 12.0f}};

// The values index kCurves, so the order here and the order of its rows must match.
enum Curve : int32_t {
  CURVE_STAND55_TO_CROUCH,
  CURVE_STAND60_TO_CROUCH,
  CURVE_CROUCH_TO_STAND55,
  CURVE_CROUCH_TO_STAND60,
  CURVE_CROUCH_TO_PRONE,
  CURVE_PRONE_TO_CROUCH,
  CURVE_COUNT,
};

// Rows differ in length, so count marks the used points. Percents must rise from 0 to 100 for the
// search in BG_ViewHeightCurveLerp to work.
struct CurvePoints {
  int32_t count;
  float points[10][2];  // percent, height
};

// Opposite curves between standing and crouching agree at mirrored percents near the middle: 30
// percent down from 55 and 70 percent up to it both give 51. The prone curves are not monotonic,
// since going down dips to 15 and rises to 18 before settling at 11.
const CurvePoints kCurves[CURVE_COUNT] = {
    {8, {{0, 55}, {1, 54.5f}, {4, 53.5f}, {30, 51}, {80, 43}, {90, 41.5f}, {95, 40.5f}, {100, 40}}},
    {8, {{0, 60}, {1, 59.5f}, {4, 58.5f}, {30, 56}, {80, 44}, {90, 41.5f}, {95, 40.5f}, {100, 40}}},
    {8, {{0, 40}, {5, 40.5f}, {10, 41.5f}, {20, 43}, {70, 51}, {96, 53.5f}, {99, 54.5f}, {100, 55}}},
    {8, {{0, 40}, {5, 40.5f}, {10, 41.5f}, {20, 44}, {70, 56}, {96, 58.5f}, {99, 59.5f}, {100, 60}}},
    {10, {{0, 40}, {11, 38}, {22, 33}, {34, 25}, {45, 16}, {50, 15}, {55, 16}, {70, 18}, {90, 17}, {100, 11}}},
    {7, {{0, 11}, {5, 10}, {30, 21}, {50, 25}, {67, 31}, {83, 34}, {100, 40}}},
};

// Picks the curves that start or end at 60. Any other standing height uses those for 55.
bool Coop() { return BG_GetStandingViewHeight() == 60; }

// The curve and duration of a transition toward goal.
int32_t TransitionCurve(int32_t goal, bool downward) {
  if (downward) return goal == VIEW_HEIGHT_PRONE ? CURVE_CROUCH_TO_PRONE
                                                 : (Coop() ? CURVE_STAND60_TO_CROUCH : CURVE_STAND55_TO_CROUCH);
  return goal == VIEW_HEIGHT_CROUCH ? CURVE_PRONE_TO_CROUCH
                                    : (Coop() ? CURVE_CROUCH_TO_STAND60 : CURVE_CROUCH_TO_STAND55);
}

// The leg between crouch and prone takes 400 ms and the one between standing and crouch 200 ms, in
// both directions, so a reversed leg keeps its length.
int32_t TransitionDuration(int32_t goal, bool downward) {
  if (downward) return goal == VIEW_HEIGHT_PRONE ? 400 : 200;
  return goal == VIEW_HEIGHT_CROUCH ? 400 : 200;
}

// Tells whether goal is the target or a stage on the way to it. Going down to crouch still leads
// toward prone, but going down to prone does not lead toward crouch.
bool LeadsToward(int32_t goal, bool downward, int32_t target) { return downward ? target <= goal : target >= goal; }

// The next stage of a transition in the given direction from goal.
int32_t NextStage(int32_t goal, bool downward) {
  if (downward) return goal == VIEW_HEIGHT_CROUCH ? VIEW_HEIGHT_PRONE : VIEW_HEIGHT_CROUCH;
  return goal == VIEW_HEIGHT_PRONE ? VIEW_HEIGHT_CROUCH : BG_GetStandingViewHeight();
}

int32_t TransitionPercent(const PlayerState* ps) {
  int32_t duration = TransitionDuration(ps->eyeBlendGoal, ps->eyeBlendDownward != 0);
  // May exceed 100 after a long step, so the caller tests for that. Only negative values are cut
  // off.
  int32_t percent = (ps->lastCommandTime - ps->eyeBlendStart) * 100 / duration;
  return percent < 0 ? 0 : percent;
}

// Replaces both stance bits in each word, so the prone and crouch bits cannot pile up. Button
// handling passes the current entity bits back in, leaving those to ApplyStance.
void SetStanceFlags(PlayerState* ps, uint32_t moveFlag, uint32_t entityBits) {
  ps->moveFlags = (ps->moveFlags & ~(MOVEF_PRONE | MOVEF_CROUCH)) | moveFlag;
  ps->entityFlags = (ps->entityFlags & ~(PS_EFLAG_PRONE | PS_EFLAG_CROUCHING)) | entityBits;
}

void Event(PlayerState* ps, int32_t event, int32_t parameter) { BG_QueuePlayerEvent(event, parameter, ps); }

void GoalChanged(PlayerMoveContext* pm) {
  pm->eyeGoalChanged = 1;
  BG_ClearTorsoAnim(pm->player);
}

// Sets only the wanted stance in moveFlags. ChooseTargetHeight turns it into a view goal, and
// ApplyStance then rewrites the flags from that goal, so a wish can take several steps to come
// true.
void StanceFromButtons(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  UserCmd* cmd = &pm->command;
  const bool noEvent = (cmd->buttonBits & BUTTON_NO_FORCED_STANCE) != 0;
  // On a ladder the buttons are removed from the command itself, so the tests below cannot act on
  // them.
  if ((ps->moveFlags & MOVEF_LADDER) && (cmd->buttonBits & (BUTTON_PRONE | BUTTON_CROUCH))) {
    cmd->buttonBits &= ~(BUTTON_PRONE | BUTTON_CROUCH);
    Event(ps, EV_STANCE_FORCE_STAND, 0);
  }
  const bool prone = (ps->moveFlags & MOVEF_PRONE) != 0;
  const bool crouched = (ps->moveFlags & MOVEF_CROUCH) != 0;
  if ((cmd->buttonBits & BUTTON_PRONE) && !(ps->moveFlags & MOVEF_SPAWN_HOLD)) {
    // The fit is checked before the flag changes. A refusal leaves the stance alone and, on the
    // ground, sends an event with the stance to fall back to.
    if (BG_CanGoProne(pm)) {
      SetStanceFlags(ps, MOVEF_PRONE, ps->entityFlags & (PS_EFLAG_PRONE | PS_EFLAG_CROUCHING));
    } else if (ps->groundEntity != ENTITYNUM_NONE && !noEvent) {
      Event(ps, (prone || crouched) ? EV_STANCE_FORCE_CROUCH : EV_STANCE_FORCE_STAND, 3);
    }
  } else if (cmd->buttonBits & BUTTON_CROUCH) {
    if (prone) {
      // Rising from prone needs room for the taller crouch box. Coming down from standing needs no
      // check, as the crouch box lies inside the standing one.
      if (BG_BoxFitsHere(pm, &BG_CROUCH_BOUNDS)) SetStanceFlags(ps, MOVEF_CROUCH, ps->entityFlags & 0xc);
      else if (!noEvent) Event(ps, EV_STANCE_FORCE_PRONE, 2);
    } else {
      SetStanceFlags(ps, MOVEF_CROUCH, ps->entityFlags & 0xc);
    }
  } else if (prone) {
    // With no stance button held, a prone player gets the tallest stance that fits: standing, then
    // crouched, then still prone with an event.
    if (BG_BoxFitsHere(pm, &kStandBox)) SetStanceFlags(ps, 0, ps->entityFlags & 0xc);
    else if (BG_BoxFitsHere(pm, &BG_CROUCH_BOUNDS)) SetStanceFlags(ps, MOVEF_CROUCH, ps->entityFlags & 0xc);
    else if (!noEvent) Event(ps, EV_STANCE_FORCE_PRONE, 1);
  } else if (crouched && !(ps->moveFlags & MOVEF_MANTLE)) {
    if (BG_BoxFitsHere(pm, &kStandBox)) SetStanceFlags(ps, 0, ps->entityFlags & 0xc);
    else if (!noEvent) Event(ps, EV_STANCE_FORCE_CROUCH, 1);
  }
}

// Goals move one stage at a time between standing and prone, with crouch in between.
// BG_CheckStance calls this only when no transition is running.
void ChooseTargetHeight(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  const int32_t standing = BG_GetStandingViewHeight();
  const int32_t before = ps->eyeHeightGoal;
  if (!BG_IsNotLastStand(ps)) {
    ps->eyeHeightGoal = VIEW_HEIGHT_LAST_STAND;
    if (before != VIEW_HEIGHT_LAST_STAND) GoalChanged(pm);
  } else if (ps->moveFlags & MOVEF_SLIDE) {
    BG_SetSlideViewHeight(pm);
  } else if (ps->moveFlags & MOVEF_PRONE) {
    // From standing, prone first aims for crouch. ApplyStance then marks the player crouched, and
    // a later step with prone still wanted goes on from there.
    if (before == standing) {
      ps->eyeHeightGoal = VIEW_HEIGHT_CROUCH;
    } else if (before != VIEW_HEIGHT_PRONE) {
      ps->eyeHeightGoal = VIEW_HEIGHT_PRONE;
      BG_StartProneSlowdown(pm);
      GoalChanged(pm);
    }
  } else {
    // Leaving prone passes through crouch even when the player wants to stand.
    if (before == VIEW_HEIGHT_PRONE) ps->eyeHeightGoal = VIEW_HEIGHT_CROUCH;
    else ps->eyeHeightGoal = (ps->moveFlags & MOVEF_CROUCH) ? VIEW_HEIGHT_CROUCH : standing;
    if (before == VIEW_HEIGHT_PRONE || before == VIEW_HEIGHT_LAST_STAND) GoalChanged(pm);
  }
}

void ApplyStance(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  // The stance comes from the view height goal, not from the buttons, so the box, move flags and
  // entity flags agree with each other.
  switch (BG_StanceIndex(ps)) {
    case STANCE_PRONE:
      pm->box = kProneBox;
      SetStanceFlags(ps, MOVEF_PRONE, PS_EFLAG_PRONE);
      break;
    case STANCE_CROUCH:
      pm->box = BG_CROUCH_BOUNDS;
      SetStanceFlags(ps, MOVEF_CROUCH, PS_EFLAG_CROUCHING);
      break;
    case STANCE_LAST_STAND:
      // Last stand pairs the crouch box with the prone flags.
      pm->box = BG_CROUCH_BOUNDS;
      SetStanceFlags(ps, MOVEF_PRONE, PS_EFLAG_PRONE);
      break;
    default:
      pm->box = kStandBox;
      SetStanceFlags(ps, 0, 0);
      break;
  }
}

// Without a ground plane the result is level, so the prone angles ease back to zero in the air.
float ProneSlopePitch(float yaw, const PlayerMoveLocals* pml) {
  return pml->hitGroundPlane ? Math_SlopeAngleAlongYaw(yaw, pml->groundHit.normal) : 0.0f;
}

}  // namespace

const Bounds BG_CROUCH_BOUNDS = {{0.0f, 0.0f, 25.0f}, {15.0f, 15.0f, 25.0f}};

// Start and end coincide, which makes the trace an overlap test at the player's position. Body
// contents are masked out, so other bodies do not block a stance.
bool BG_BoxFitsHere(PlayerMoveContext* pm, const Bounds* box) {
  PlayerState* ps = pm->player;
  TraceResult trace;
  BG_MoveTrace(pm, &trace, ps->position, ps->position, box, ps->entityNumber, pm->contentMask & ~CONTENTS_BODY_BITS);
  return !trace.allSolid;
}

// Reads the goal rather than the current eye height, so the stance switches when a transition
// begins. A slide counts as crouched, and unlisted heights, zero included, count as standing.
int32_t BG_StanceIndex(const PlayerState* ps) {
  switch (ps->eyeHeightGoal) {
    case VIEW_HEIGHT_LAST_STAND:
      return STANCE_LAST_STAND;
    case VIEW_HEIGHT_CROUCH:
    case VIEW_HEIGHT_SLIDE:
      return STANCE_CROUCH;
    case VIEW_HEIGHT_PRONE:
      return STANCE_PRONE;
    default:
      return STANCE_STAND;
  }
}

float BG_ViewHeightCurveLerp(float percent, int32_t curve) {
  const CurvePoints& c = kCurves[curve];
  if (percent <= c.points[0][0]) return c.points[0][1];
  for (int32_t i = 1; i < c.count; ++i) {
    if (percent <= c.points[i][0]) {
      const float* a = c.points[i - 1];
      const float* b = c.points[i];
      // Linear between neighbouring points. On the curve from crouch to prone, 40 percent lies
      // between 34 and 45, giving 25 - 9 * 6 / 11, or about 20.1.
      return a[1] + (b[1] - a[1]) * (percent - a[0]) / (b[0] - a[0]);
    }
  }
  return c.points[0][1];
}

// Moves eyeHeight toward eyeHeightGoal one leg at a time. An eyeBlendStart of zero means no leg is
// running, and the start, goal and direction fields describe the current one.
void BG_BlendViewHeight(PlayerMoveContext* pm, const PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  const int32_t target = ps->eyeHeightGoal;
  const int32_t standing = BG_GetStandingViewHeight();
  // With no goal or no height yet there is nothing to blend from, so the height is set at once.
  if (target == 0 || ps->eyeHeight == 0.0f) {
    ps->eyeHeight = ps->moveType == MOVE_SPECTATE ? 0.0f : static_cast<float>(target);
    return;
  }
  if (ps->eyeHeight == static_cast<float>(target) && ps->eyeBlendStart == 0) return;
  // Goals without a curve, and anything during a slide, move at a steady 180 units per second, or
  // 1.8 units in a 10 ms step. Clearing the start drops a leg in progress.
  if ((target != VIEW_HEIGHT_PRONE && target != VIEW_HEIGHT_CROUCH && target != standing) ||
      (ps->moveFlags & MOVEF_SLIDE)) {
    ps->eyeBlendStart = 0;
    ps->eyeHeight = Math_StepToward(static_cast<float>(target), ps->eyeHeight, 180.0f, pml->stepSeconds);
    return;
  }
  if (ps->eyeBlendStart != 0) {
    // The running transition moves the eye first; one that no longer leads toward the target
    // is then turned back from the mirrored percent, taking effect from the next step.
    bool downward = ps->eyeBlendDownward != 0;
    const int32_t percent = TransitionPercent(ps);
    if (percent >= 100) {
      ps->eyeBlendStart = 0;
      ps->eyeHeight = static_cast<float>(ps->eyeBlendGoal);
    } else {
      ps->eyeHeight =
          BG_ViewHeightCurveLerp(static_cast<float>(percent), TransitionCurve(ps->eyeBlendGoal, downward));
      if (!LeadsToward(ps->eyeBlendGoal, downward, target)) {
        // Standing to crouch turned back at 30 percent becomes crouch to standing at 70. Its start
        // is set 140 ms into the past, so the height carries on from about the same place.
        const int32_t reversed = 100 - percent;
        downward = !downward;
        ps->eyeBlendDownward = downward ? 1 : 0;
        ps->eyeBlendGoal = NextStage(ps->eyeBlendGoal, downward);
        // Reached when the leg had made no progress, so the eye is already where the reversed leg
        // would end.
        if (reversed >= 100) {
          ps->eyeBlendStart = 0;
          ps->eyeHeight = static_cast<float>(ps->eyeBlendGoal);
        } else {
          const int32_t duration = TransitionDuration(ps->eyeBlendGoal, downward);
          ps->eyeBlendStart =
              ps->lastCommandTime - static_cast<int32_t>(static_cast<float>(reversed) * 0.01f * duration);
        }
      }
    }
  }
  // Also reached right after a leg finishes above, so the next one can begin in the same call. The
  // eye itself does not move here, as the new leg starts at zero percent.
  if (ps->eyeBlendStart == 0 && ps->eyeHeight != static_cast<float>(target)) {
    int32_t goal;
    bool downward;
    if (target == VIEW_HEIGHT_PRONE) {
      goal = ps->eyeHeight > VIEW_HEIGHT_CROUCH ? VIEW_HEIGHT_CROUCH : VIEW_HEIGHT_PRONE;
      downward = true;
    } else if (target == VIEW_HEIGHT_CROUCH) {
      goal = VIEW_HEIGHT_CROUCH;
      downward = ps->eyeHeight > VIEW_HEIGHT_CROUCH;
    } else {
      // Standing up from below crouch height goes to crouch first, because no curve runs straight
      // from prone to standing.
      goal = ps->eyeHeight < VIEW_HEIGHT_CROUCH ? VIEW_HEIGHT_CROUCH : standing;
      downward = false;
    }
    ps->eyeBlendStart = ps->lastCommandTime;
    ps->eyeBlendGoal = goal;
    ps->eyeBlendDownward = downward ? 1 : 0;
  }
}

// Tests a prone position not yet taken, so it uses the current box and the view yaw. The pitches
// found are written to the move context.
bool BG_CheckProneHere(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  return BG_CheckProneFit(ps->entityNumber, ps->position, pm->box.halfSize[0], 30.0f, ps->viewAngles[1],
                          &pm->proneUpperPitch, &pm->proneLowerPitch, false, ps->groundEntity != ENTITYNUM_NONE,
                          true, pm->side, false, 50.0f, BG_IsNotLastStand(ps), nullptr);
}

// Tests the prone position already held, using the body yaw and a fixed radius of 15. It can also
// report which entity is in the way.
bool BG_CheckProneAtStep(PlayerMoveContext* pm, const PlayerMoveLocals* pml, int32_t* blockingEntity) {
  PlayerState* ps = pm->player;
  // With no ground plane there is no slope to object to, so the ground counts as usable.
  bool groundUsable = pml->hitGroundPlane ? pml->groundHit.walkable != 0 : true;
  return BG_CheckProneFit(ps->entityNumber, ps->position, 15.0f, 30.0f, ps->proneBodyYaw, &pm->proneUpperPitch,
                          &pm->proneLowerPitch, true, ps->groundEntity != ENTITYNUM_NONE, groundUsable, pm->side,
                          false, 50.0f, BG_IsNotLastStand(ps), blockingEntity);
}

bool BG_CanGoProne(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  // Both the weapon in hand and the one being switched to must allow prone.
  if (BG_WeaponBlocksProne(ps->currentWeapon) || BG_WeaponBlocksProne(pm->command.selectedWeapon)) return false;
  // A player already prone passes without a new fit test. BG_UpdateProneOrientation handles a body
  // that no longer fits.
  if (ps->moveFlags & MOVEF_PRONE) return true;
  return ps->groundEntity != ENTITYNUM_NONE && BG_CheckProneHere(pm);
}

void BG_SetProneStill(PlayerState* ps) {
  if (ps->moveFlags & MOVEF_PRONE) ps->moveFlags |= MOVEF_PRONE_STILL;
}

// The low slide height holds only until slideEndTime. During the ease-out the goal follows the
// stance flags, while the slide flag is still set.
void BG_SetSlideViewHeight(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  if ((ps->moveFlags & MOVEF_SLIDE) && ps->lastCommandTime < ps->slideEndTime) ps->eyeHeightGoal = VIEW_HEIGHT_SLIDE;
  else ps->eyeHeightGoal = (ps->moveFlags & MOVEF_PRONE) ? VIEW_HEIGHT_PRONE : VIEW_HEIGHT_CROUCH;
}

void BG_CheckStance(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  UserCmd* cmd = &pm->command;
  // Taken before anything changes the flags, so that the end of the function can tell a new prone
  // from a continued one.
  const bool proneBefore = (ps->moveFlags & MOVEF_PRONE) != 0;
  pm->eyeGoalChanged = 0;
  if (ps->moveType == MOVE_SPECTATE) {
    pm->box = kSpectatorBox;
    ps->moveFlags &= ~(MOVEF_PRONE | MOVEF_CROUCH);
    if (cmd->buttonBits & BUTTON_PRONE) {
      cmd->buttonBits &= ~BUTTON_PRONE;
      Event(ps, EV_STANCE_FORCE_STAND, 0);
    }
    ps->eyeHeightGoal = 0;
    ps->eyeHeight = 0.0f;
    return;
  }
  // The branches that return early keep this box, because they never reach ApplyStance.
  pm->box = kStandBox;
  if (BG_IsDeadMoveType(ps->moveType)) {
    ps->eyeHeightGoal = VIEW_HEIGHT_DEAD;
    BG_BlendViewHeight(pm, pml);
    return;
  }
  const bool lowered = (ps->moveFlags & (MOVEF_PRONE | MOVEF_CROUCH)) != 0;
  const bool turretView = (ps->entityFlags & PS_EFLAG_TURRET_VIEW) != 0;
  const bool crouchSprintPerk = (ps->perks[1] & 0x2000) != 0;
  // Sprinting while lowered forces the player upright, unless the crouch-sprint perk bit or a
  // turret view applies. The goal is set directly, which can turn back a transition already
  // running.
  if (lowered && ((ps->entityFlags & PS_EFLAG_KEEP_VELOCITY) ||
                  ((ps->moveFlags & MOVEF_SPRINT) && !turretView && !crouchSprintPerk))) {
    ps->eyeHeightGoal = BG_GetStandingViewHeight();
    SetStanceFlags(ps, 0, 0);
    Event(ps, EV_STANCE_FORCE_STAND, 0);
    BG_BlendViewHeight(pm, pml);
    return;
  }
  // With the perk bit set, sprinting from prone rises only to crouch.
  if ((ps->moveFlags & MOVEF_SPRINT) && (ps->moveFlags & MOVEF_PRONE) && crouchSprintPerk && !turretView) {
    SetStanceFlags(ps, MOVEF_CROUCH, PS_EFLAG_CROUCHING);
    ps->eyeHeightGoal = VIEW_HEIGHT_CROUCH;
    Event(ps, EV_STANCE_FORCE_CROUCH, 0);
    BG_BlendViewHeight(pm, pml);
    return;
  }
  // Bit 0x800 alone asks for prone, 0x1000 alone for crouch, and both together for standing. The
  // buttons are not consulted.
  const uint32_t turretModes = ps->entityFlags & (0x800 | 0x1000);
  if (turretModes && !turretView) {
    if (turretModes == 0x800) SetStanceFlags(ps, MOVEF_PRONE, ps->entityFlags & 0xc);
    else if (turretModes == 0x1000) SetStanceFlags(ps, MOVEF_CROUCH, ps->entityFlags & 0xc);
    else SetStanceFlags(ps, 0, ps->entityFlags & 0xc);
  } else if ((ps->moveFlags & (MOVEF_SPAWN_HOLD | MOVEF_FROZEN)) || BG_WeaponFreezesMovement(ps) ||
             (ps->vehicleEnt >= 18 && ps->vehicleEnt != ENTITYNUM_NONE) || turretView) {
    // The stance stays as it is.
  } else if (!BG_IsNotLastStand(ps)) {
    ps->moveFlags = (ps->moveFlags | MOVEF_PRONE) & ~MOVEF_CROUCH;
  } else {
    StanceFromButtons(pm);
  }
  // A leg in progress keeps its goal until it finishes, so button changes in the middle wait for
  // the next free step.
  if (ps->eyeBlendStart == 0) ChooseTargetHeight(pm);
  BG_BlendViewHeight(pm, pml);
  ApplyStance(pm);
  // Comes after ApplyStance because BG_StartProne traces with pm->box, which must be the prone box
  // by then.
  if ((ps->moveFlags & MOVEF_PRONE) && !proneBefore) BG_StartProne(pm, pml);
}

void BG_StartProne(PlayerMoveContext* pm, PlayerMoveLocals*) {
  PlayerState* ps = pm->player;
  if (pm->command.moveForward != 0 || pm->command.moveRight != 0) {
    ps->moveFlags &= ~MOVEF_PRONE_STILL;
    BG_ResetAds(ps);
  }
  // Placed after the movement check, so this weapon mode sets the still flag again even when the
  // player is moving.
  if (ps->weaponModeBits & 0x2) BG_SetProneStill(ps);
  const int32_t mask = pm->contentMask & ~CONTENTS_BODY_BITS;
  float up[3] = {ps->position[0], ps->position[1], ps->position[2] + 10.0f};
  TraceResult trace;
  // Lifts the new box by up to 10 units and lowers it back toward the old position, so it comes to
  // rest on whatever it meets. With nothing in the way the position is unchanged.
  BG_MoveTrace(pm, &trace, ps->position, up, &pm->box, ps->entityNumber, mask);
  float reached[3];
  for (int32_t i = 0; i < 3; ++i) reached[i] = ps->position[i] + (up[i] - ps->position[i]) * trace.fraction;
  BG_MoveTrace(pm, &trace, reached, ps->position, &pm->box, ps->entityNumber, mask);
  for (int32_t i = 0; i < 3; ++i) ps->position[i] = reached[i] + (ps->position[i] - reached[i]) * trace.fraction;

  ps->proneBodyYaw = ps->viewAngles[1];
  // A quarter unit down is enough to find the floor being lain on. Without a usable hit the body
  // starts level.
  float below[3] = {ps->position[0], ps->position[1], ps->position[2] - 0.25f};
  BG_MoveTrace(pm, &trace, ps->position, below, &pm->box, ps->entityNumber, pm->contentMask);
  if (trace.fraction < 1.0f && !trace.startSolid)
    ps->proneBodyPitch = Math_SlopeAngleAlongYaw(ps->proneBodyYaw, trace.normal);
  else
    ps->proneBodyPitch = 0.0f;
  // Keeps the chest within 45 degrees of the view pitch. A body pitch of -30 with a view pitch of
  // 40 differs by -70, so the chest gets -5.
  float d = Math_AngleDiff180(ps->proneBodyPitch, ps->viewAngles[0]);
  if (d < -45.0f) ps->proneChestPitch = ps->viewAngles[0] - 45.0f;
  else if (d > 45.0f) ps->proneChestPitch = ps->viewAngles[0] + 45.0f;
  else ps->proneChestPitch = ps->proneBodyPitch;
}

void BG_UpdateProneOrientation(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  if (!(ps->moveFlags & MOVEF_PRONE)) return;
  int32_t blocking = ENTITYNUM_NONE;
  // On the ground a failed fit raises the player only if a mover is in the way, while in the air
  // any failure does. Ground too steep to walk on also forces crouch.
  if (ps->groundEntity != ENTITYNUM_NONE) {
    if (pml->hitGroundPlane && !pml->groundHit.walkable) Event(ps, EV_STANCE_FORCE_CROUCH, 0);
    else if (!BG_CheckProneAtStep(pm, pml, &blocking) && BG_IsMover(blocking)) Event(ps, EV_STANCE_FORCE_CROUCH, 3);
  } else if (!BG_CheckProneAtStep(pm, pml, &blocking)) {
    Event(ps, EV_STANCE_FORCE_CROUCH, 3);
  }
  // The body follows the slope along its own yaw and the chest along the view yaw. Both turn at
  // most 70 degrees per second, or 1.4 in a 20 ms step, so uneven ground does not snap the pose.
  ps->proneBodyPitch = Math_AngleStepToward(ProneSlopePitch(ps->proneBodyYaw, pml), ps->proneBodyPitch, 70.0f,
                                            pml->stepSeconds);
  ps->proneChestPitch = Math_AngleStepToward(ProneSlopePitch(ps->viewAngles[1], pml), ps->proneChestPitch, 70.0f,
                                             pml->stepSeconds);
}
