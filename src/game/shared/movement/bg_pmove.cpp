// The movement driver: command filters, the step split, the per-step dispatch on the move
// type, the movement traces and the touch list.
#include "game/shared/movement/bg_pmove.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/math.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_random.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/movement/bg_move_services.h"

// Advances a player by one command. BG_PlayerMove filters the command, splits the elapsed time and
// calls BG_PlayerMoveStep for each slice. A step restricts the command by the player's state,
// fills fresh locals, settles the view and branches on the move type, with ordinary play going
// through NormalBranch. The player state and the context carry results from step to step, while
// the locals live for one step. World and entity queries go through these rows, indexed by side,
// and a side's trace slot must be set before anything moves on that side.
EntitySideCallbacks g_entitySideCallbacks[2];
VehicleSideCallbacks g_vehicleSideCallbacks[2];

namespace {

constexpr uint32_t kNoSteerButtons = BUTTON_NO_MOVE_INPUT | BUTTON_CROUCH | BUTTON_PRONE;

void ClearMoveBytes(UserCmd* cmd) {
  cmd->moveForward = 0;
  cmd->moveRight = 0;
}

bool EitherHandInState(const PlayerState* ps, int32_t state) {
  return ps->weaponHands[0].state == state || ps->weaponHands[1].state == state;
}

// Tests the goal height, so a player counts as low while the eye is still on its way there.
bool IsLowStep(const PlayerState* ps) {
  return ps->eyeHeightGoal == VIEW_HEIGHT_LAST_STAND || ps->eyeHeightGoal == VIEW_HEIGHT_PRONE;
}

// Numbers below 18 are client slots, so a zero field also means not riding.
bool RidingVehicle(const PlayerState* ps) { return ps->vehicleEnt >= 18 && ps->vehicleEnt != ENTITYNUM_NONE; }

// MOVEF_OFF_LADDER is set only for a player who was on a ladder; other players' flags stay
// unchanged.
void LadderRule(PlayerState* ps) {
  if (ps->moveFlags & MOVEF_LADDER) ps->moveFlags = (ps->moveFlags & ~MOVEF_LADDER) | MOVEF_OFF_LADDER;
}

void FrontUpdates(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  BG_UpdateAdsFlag(pm);
  BG_RunSprintState(pm, pml);
  BG_UpdateSlowAimFlag(pm);
}

// The turret and linked branches use this in place of a ground trace.
void Airborne(PlayerState* ps, PlayerMoveLocals* pml) {
  ps->groundEntity = ENTITYNUM_NONE;
  pml->onGround = 0;
  pml->hitGroundPlane = 0;
  pml->nearGround = 0;
}

// A move blocked to less than half its planned speed keeps only the speed it really made.
void VelocityCleanUp(PlayerState* ps, const PlayerMoveLocals* pml) {
  float d[3];
  Math_Vec3Sub(ps->position, pml->startOrigin, d);
  float planned = Math_Vec3LengthSq(ps->velocity) * 0.25f;
  // Both sides are squared speeds, so the 0.25 above means half speed. With velocity 200 and 4
  // units covered in 0.05 s, planned is 10000 and made is 6400, so the velocity becomes 80 along
  // the path really taken.
  float made = Math_Vec3LengthSq(d) / (pml->stepSeconds * pml->stepSeconds);
  if (planned > made) Math_Vec3Scale(d, 1.0f / pml->stepSeconds, ps->velocity);
}

// Takes one of three paths: turret use, a mantle, or ordinary movement. The first two return early
// and so skip the velocity clean-up and the rounding at the end. The saved flags and sprint words
// are the values from before the view, vehicle and charge code ran, and are meant for
// BG_CheckMantle.
void NormalBranch(PlayerMoveContext* pm, PlayerMoveLocals* pml, uint32_t savedMoveFlags, const int32_t* savedSprint) {
  PlayerState* ps = pm->player;
  if (ps->entityFlags & PS_EFLAG_TURRET_MODES) {
    LadderRule(ps);
    Airborne(ps, pml);
    Math_Vec3Set(ps->velocity, 0.0f, 0.0f, 0.0f);
    FrontUpdates(pm, pml);
    // A user of the remote view runs the weapon step below, which toggles the goggles itself.
    if (!(ps->entityFlags & PS_EFLAG_TURRET_VIEW) && (pm->command.buttonBits & BUTTON_NIGHT_VISION) &&
        !(pm->previousCommand.buttonBits & BUTTON_NIGHT_VISION)) {
      // Only a fresh press gets here: previousCommand is refreshed after each step, so a button
      // held across a split command toggles once. The old bit is read before the flip because it
      // picks the event.
      bool wasOn = (ps->weaponModeBits & 0x40) != 0;
      ps->weaponModeBits ^= 0x40;
      BG_QueuePlayerEvent(wasOn ? EV_NIGHTVISION_REMOVE : EV_NIGHTVISION_WEAR, 0, ps);
    }
    BG_CountDownMoveTimer(pm->player, pml);
    BG_CheckStance(pm, pml);
    BG_UpdateAdsFraction(pm, pml->stepMsec);
    BG_AdvanceStepCycle(pm, pml);
    if (ps->entityFlags & PS_EFLAG_TURRET_VIEW) BG_RunWeapons(pm, pml);
    else BG_ClearBothHands(ps);
    BG_UpdateAnimTimers(pm, pml);
    return;
  }
  // A player already in a mantle skips these for now; the mantle block below runs the front
  // updates and the stance check if the mantle goes on.
  if (!(ps->moveFlags & MOVEF_MANTLE)) {
    FrontUpdates(pm, pml);
    BG_CheckStance(pm, pml);
    BG_TraceGround(pm, pml);
  }
  // The mantle flag is tested again after this call, so a mantle that begins here is moved as one
  // in the same step.
  BG_CheckMantle(pm, pml, savedMoveFlags, savedSprint);
  if (ps->moveFlags & MOVEF_MANTLE) {
    LadderRule(ps);
    ps->groundEntity = ENTITYNUM_NONE;
    pml->onGround = 0;
    pml->hitGroundPlane = 0;
    FrontUpdates(pm, pml);
    BG_CheckStance(pm, pml);
    BG_MantleMove(pm, pml);
    BG_RunWeapons(pm, pml);
    return;
  }
  BG_UpdateProneOrientation(pm, pml);
  BG_CountDownMoveTimer(pm->player, pml);
  if (BG_IsDeadMoveType(ps->moveType) && pml->onGround) {
    // Sliding bodies lose a flat 20 units of speed per step: 100 becomes 80, and 20 or less stops
    // dead, which also keeps a zero vector away from the normalize.
    float speed = Math_Vec3Length(ps->velocity) - 20.0f;
    if (speed <= 0.0f) {
      Math_Vec3Set(ps->velocity, 0.0f, 0.0f, 0.0f);
    } else {
      Math_Vec3Normalize(ps->velocity);
      Math_Vec3Scale(ps->velocity, speed, ps->velocity);
    }
  }
  BG_TryGrabLadder(pm, pml);
  BG_CheckSlide(pm, pml);
  // Vehicle riders were already moved by BG_VehicleMove earlier in the step. For the others the
  // ladder flag wins over ground contact.
  if (!RidingVehicle(ps)) {
    if (ps->moveFlags & MOVEF_LADDER) BG_MoveOnLadder(pm, pml);
    else if (pml->onGround) BG_MoveOnGround(pm, pml);
    else BG_MoveInAir(pm, pml);
  }
  // The move has changed the position, so the ground is traced again before the step cycle and the
  // weapons run.
  BG_TraceGround(pm, pml);
  BG_AdvanceStepCycle(pm, pml);
  BG_RunWeapons(pm, pml);
  BG_CheckFoliageSound(pm, pml);
  VelocityCleanUp(ps, pml);
  BG_UpdateAnimTimers(pm, pml);
  // Rounds to whole units with halves going up: 2.5 becomes 3 and -2.5 becomes -2.
  for (float& v : ps->velocity) v = std::floor(v + 0.5f);
}

}  // namespace

int32_t BG_SideLocalClient(const PlayerMoveContext* pm) {
  return pm->side == PMOVE_SIDE_CLIENT ? pm->player->entityNumber : -1;
}

// A null state reads as false. BG_WeaponFreezesMovement passes this bit on as the alternate
// argument.
bool BG_PlayerFlagBit14(const PlayerState* ps) { return ps && (ps->weaponModeBits & 0x4000) != 0; }

void BG_SideTrace(int32_t side, TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                  int32_t passEntity, int32_t mask, const PlayerState* ps) {
  // Byte 0 stays 0, so this is never the trace against the pass entity's own model.
  uint8_t options[3] = {0, static_cast<uint8_t>((ps->statusFlags & PS_STATUS_TRACE_OPTION) ? 1 : 0), 0};
  g_entitySideCallbacks[side].trace(result, start, end, bounds, passEntity, mask, options);
}

void BG_MoveTraceRaw(PlayerMoveContext* pm, TraceResult* result, const float* start, const float* end,
                     const Bounds* bounds, int32_t passEntity, int32_t mask) {
  BG_SideTrace(pm->side, result, start, end, bounds, passEntity, mask, pm->player);
}

void BG_RecordTouch(PlayerMoveContext* pm, int32_t entity) {
  // World hits, repeats and anything beyond 32 entries are dropped silently. The count is reset
  // once per BG_PlayerMove, so the list covers all its steps.
  if (entity == ENTITYNUM_WORLD || pm->touchCount >= PMOVE_MAX_TOUCH) return;
  for (int32_t i = 0; i < pm->touchCount; ++i)
    if (pm->touchList[i] == entity) return;
  pm->touchList[pm->touchCount++] = entity;
}

// Traces once with the full mask and keeps that result unless it hit a body that must not block.
// Such a body is recorded, the body bits leave the context's mask so that later traces using it
// pass through bodies too, and a second trace overwrites the result. A mask of 0x2004001 is
// retried as 0x1.
void BG_MoveTrace(PlayerMoveContext* pm, TraceResult* result, const float* start, const float* end,
                  const Bounds* bounds, int32_t passEntity, int32_t mask) {
  BG_MoveTraceRaw(pm, result, start, end, bounds, passEntity, mask);
  int32_t hit = CM_TraceHitEntityNum(result);
  if (hit >= ENT_FIRST_AGENT && hit <= ENT_LAST_AGENT) {
    // A player walks out of his own agent, and out of any agent he starts inside.
    bool own = false;
    // An agent hit from outside is let through only when its owner is passEntity. A null slot or
    // record leaves it blocking.
    if (!result->startSolid) {
      auto record = g_entitySideCallbacks[pm->side].entityRecord;
      const void* agent = record ? record(BG_SideLocalClient(pm), hit) : nullptr;
      own = agent && G_AgentEntityOwner(agent) == passEntity;
      if (!own) return;
    }
  } else if (!result->startSolid) {
    return;
  }
  // Starting inside something that is not a body, such as a wall, keeps the first result.
  if (!(result->contents & CONTENTS_BODY_BITS)) return;
  BG_RecordTouch(pm, hit);
  pm->contentMask &= ~CONTENTS_BODY_BITS;
  BG_MoveTraceRaw(pm, result, start, end, bounds, passEntity, mask & ~CONTENTS_BODY_BITS);
}

int32_t BG_GetUsedEntityWeapon(int32_t side, const PlayerState* ps) {
  auto slot = g_entitySideCallbacks[side].usedEntityWeapon;
  // A side without this slot reports 0, which BG_UpdateSlowAimFlag takes as no entity weapon in
  // use.
  return slot ? slot(ps, side == PMOVE_SIDE_CLIENT ? ps->entityNumber : -1) : 0;
}

void BG_UpdateSlowAimFlag(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  // Cleared first, so each early return below leaves the flag off.
  ps->moveFlags &= ~MOVEF_SLOW_AIM;
  if (BG_IsDeadMoveType(ps->moveType) || !(pm->command.buttonBits & BUTTON_ADS)) return;
  if ((ps->moveFlags & MOVEF_PRONE) || !(ps->moveFlags & MOVEF_SIGHTS)) return;
  if ((ps->entityFlags & PS_EFLAG_TURRET_MODES) || BG_GetUsedEntityWeapon(pm->side, ps) != 0) return;
  int32_t state = ps->weaponHands[0].state;
  if (state >= 8 && state <= 12) return;
  if (ps->perks[0] & 0x100000) return;
  ps->moveFlags |= MOVEF_SLOW_AIM;
}

bool BG_WeaponFreezesMovement(const PlayerState* ps) {
  int32_t hand0 = ps->weaponHands[0].state;
  // When the offhand weapon does not freeze movement, the current weapon is still tested below.
  if (hand0 >= 16 && hand0 <= 21 && BG_WeaponDefFreezesMovement(ps->offhandWeapon, false)) return true;
  return EitherHandInState(ps, 6) && BG_WeaponDefFreezesMovement(ps->currentWeapon, BG_PlayerFlagBit14(ps));
}

void BG_FadeProneAngles(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  if (!IsLowStep(ps)) {
    pm->proneUpperPitch = 0.0f;
    pm->proneLowerPitch = 0.0f;
    return;
  }
  // Weight of the prone pitches. Without a running blend it stays 1; 100 ms into a 400 ms blend it
  // is 0.25 going down and 0.75 going up.
  float c = 1.0f;
  if (ps->eyeBlendStart != 0) {
    int32_t duration = 200;
    if (ps->eyeBlendGoal == VIEW_HEIGHT_PRONE) duration = 400;
    else if (ps->eyeBlendGoal == VIEW_HEIGHT_CROUCH) duration = ps->eyeBlendDownward ? 200 : 400;
    c = static_cast<float>(ps->lastCommandTime - ps->eyeBlendStart) / static_cast<float>(duration);
    if (c < 0.0f) c = 0.0f;
    if (c > 1.0f) c = 1.0f;
    if (!ps->eyeBlendDownward) c = 1.0f - c;
  }
  for (float* pitch : {&pm->proneUpperPitch, &pm->proneLowerPitch}) {
    // The angle is wrapped to the range around zero before scaling, so it fades the short way: 350
    // at weight 0.5 becomes -10, then -5, rather than 175.
    float turns = *pitch * (1.0f / 360.0f);
    *pitch = (turns - std::floor(turns + 0.5f)) * 360.0f * c;
  }
}

void BG_UpdateAnimTimers(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  int32_t msec = pml->stepMsec;
  if (ps->lowerAnimTimer > 0) {
    // The timers count ten units per millisecond, so a 50 ms step takes 500, or 250 at a playback
    // rate of 0.5.
    int32_t drop = msec * 10;
    int32_t anim = ps->lowerAnim & ~0x800;
    if (BG_IsSpeedScaledMovingAnim(anim)) {
      // Uses the distance really covered, not the velocity, so a blocked player gives a low speed.
      // It needs startOrigin and stepSeconds from this step.
      float moved = Math_Vec3Distance(ps->position, pml->startOrigin) / pml->stepSeconds;
      float rate = BG_GetAnimPlaybackRate(moved, anim, BG_GetLegsAnimElapsed(ps->lowerAnimTimer, anim));
      drop = static_cast<int32_t>(static_cast<float>(msec * 10) * rate);
    }
    ps->lowerAnimTimer = ps->lowerAnimTimer > drop ? ps->lowerAnimTimer - drop : 0;
  }
  if (ps->upperAnimTimer > 0) ps->upperAnimTimer = ps->upperAnimTimer > msec * 10 ? ps->upperAnimTimer - msec * 10 : 0;
}

void BG_PlayerMove(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  UserCmd* cmd = &pm->command;
  // The filters edit the context's command in place before the split, so every step inherits them.
  if ((ps->moveFlags & MOVEF_NO_STEER) || (cmd->buttonBits & BUTTON_NO_MOVE_INPUT)) {
    cmd->buttonBits &= kNoSteerButtons;
    ClearMoveBytes(cmd);
  }
  if (ps->controlFlags & PS_CONTROL_REMOTE) {
    cmd->buttonBits &= ~(BUTTON_SPRINT | BUTTON_MELEE | BUTTON_JUMP);
    ClearMoveBytes(cmd);
  }
  const int32_t target = cmd->time;
  // An older command is ignored. One with an equal time runs no step but still clears the touch
  // list and fades the prone pitches.
  if (target < ps->lastCommandTime) return;
  // At most one second is simulated and the rest is skipped: from 5000 to a target of 7500,
  // movement starts at 6500.
  if (target > ps->lastCommandTime + 1000) ps->lastCommandTime = target - 1000;
  pm->touchCount = 0;
  // Each step sets lastCommandTime to cmd->time, which ends the loop with the command back at its
  // target time. A gap of 150 ms runs as 66, 66 and 18.
  while (ps->lastCommandTime != target) {
    int32_t step = target - ps->lastCommandTime;
    if (step > PMOVE_MAX_STEP_MSEC) step = PMOVE_MAX_STEP_MSEC;
    cmd->time = ps->lastCommandTime + step;
    BG_PlayerMoveStep(pm);
    // Keeps the time at which the sights were first fully up; later steps leave it alone until the
    // fraction drops below 1.
    if (ps->adsFraction == 1.0f && ps->adsFullTime == 0) ps->adsFullTime = ps->lastCommandTime;
    if (ps->adsFraction != 1.0f) ps->adsFullTime = 0;
    // Copies the command as the step left it, so the next step compares against the restricted
    // input.
    pm->previousCommand = *cmd;
  }
  BG_FadeProneAngles(pm);
}

void BG_PlayerMoveStep(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  UserCmd* cmd = &pm->command;
  BG_UpdateConditionsFromPlayerState(pm);
  if (ps->moveFlags & MOVEF_MELEE_CHARGE) {
    cmd->moveForward = 127;
    cmd->moveRight = 0;
  }
  // The first matching state wins. These come after the melee charge so that they cancel its
  // forced forward input.
  if (ps->moveFlags & MOVEF_FROZEN) {
    cmd->buttonBits &= BUTTON_NO_FORCED_STANCE | BUTTON_CROUCH | BUTTON_PRONE;
    ps->weaponModeBits &= ~0x1u;
    ClearMoveBytes(cmd);
    Math_Vec3Set(ps->velocity, 0.0f, 0.0f, 0.0f);
    if (RidingVehicle(ps)) Math_Vec3Set(ps->vehicleMove, 0.0f, 0.0f, 0.0f);
  } else if (ps->moveFlags & MOVEF_SPAWN_HOLD) {
    // Fire is let through here because the test that releases the hold, further down, waits for
    // fire and prone to be up.
    cmd->buttonBits &= BUTTON_NO_FORCED_STANCE | BUTTON_CROUCH | BUTTON_PRONE | BUTTON_FIRE;
    ClearMoveBytes(cmd);
    Math_Vec3Set(ps->velocity, 0.0f, 0.0f, 0.0f);
  } else if (BG_WeaponFreezesMovement(ps)) {
    cmd->buttonBits &= ~0x4c0u;
    ClearMoveBytes(cmd);
    Math_Vec3Set(ps->velocity, 0.0f, 0.0f, 0.0f);
  }
  if (cmd->buttonBits & BUTTON_HOLD) {
    ClearMoveBytes(cmd);
    cmd->buttonBits &= 0xc01b02u;
  }
  if (ps->moveType >= MOVE_DEAD) pm->contentMask &= ~CONTENTS_BODY_BITS;

  // MOVEF_PRONE_STILL survives only for a prone player who passes the tests below; in all other
  // cases it is cleared.
  bool proneHoldKept = false;
  if ((ps->moveFlags & MOVEF_PRONE) && !BG_IsAdsViewFlagActive(ps) && !RidingVehicle(ps)) {
    const UserCmd* prev = &pm->previousCommand;
    // Compares magnitudes: going from 60 to 100 counts as new input, while easing off or flipping
    // from 100 to -100 does not.
    bool grew = std::abs(cmd->moveForward) > std::abs(prev->moveForward) ||
                std::abs(cmd->moveRight) > std::abs(prev->moveRight);
    if (grew) {
      if (BG_CanProneInterruptWeapon(ps)) {
        ps->moveFlags &= ~MOVEF_PRONE_STILL;
        BG_ResetAds(ps);
      }
    } else if (!(ps->moveFlags & MOVEF_SIGHTS)) {
      int32_t a = ps->weaponHands[0].state, b = ps->weaponHands[1].state;
      if ((a <= 5 || a == 8) && (b <= 5 || b == 8)) ps->moveFlags &= ~MOVEF_PRONE_STILL;
    }
    proneHoldKept = true;
  }
  if (!proneHoldKept) ps->moveFlags &= ~MOVEF_PRONE_STILL;
  if (IsLowStep(ps) && (ps->moveFlags & MOVEF_SIGHTS) && !BG_IsAdsViewFlagActive(ps) && !RidingVehicle(ps))
    ClearMoveBytes(cmd);
  // Restamped on every step at zero, so once aiming begins it holds the last time the fraction was
  // zero.
  if (ps->adsFraction == 0.0f) ps->adsZeroTime = cmd->time;

  if (cmd->buttonBits & BUTTON_HOLD) ps->entityFlags |= PS_EFLAG_HOLD;
  else ps->entityFlags &= ~PS_EFLAG_HOLD;
  ps->entityFlags &= ~PS_EFLAG_FIRING;
  if (ps->moveType != MOVE_FROZEN && !(ps->moveFlags & MOVEF_SPAWN_HOLD) &&
      (EitherHandInState(ps, 0) || EitherHandInState(ps, 6)) && BG_IsFiringWithAmmo(ps, cmd))
    ps->entityFlags |= PS_EFLAG_FIRING;
  if (ps->moveType < MOVE_DEAD && !(cmd->buttonBits & (BUTTON_FIRE | BUTTON_PRONE)))
    ps->moveFlags &= ~MOVEF_SPAWN_HOLD;

  PlayerMoveLocals locals;
  // The zeroes matter: a path that skips the ground trace reads onGround as 0.
  std::memset(&locals, 0, sizeof(locals));
  PlayerMoveLocals* pml = &locals;
  uint32_t yawBits;
  // The raw bits of the yaw, taken before this step's view update, are added to the time, so equal
  // time and yaw give an equal seed.
  std::memcpy(&yawBits, &ps->viewAngles[1], sizeof(yawBits));
  pml->stepSeed = static_cast<uint32_t>(cmd->time) + yawBits;
  BG_RandomStep(&pml->stepSeed);
  int32_t msec = cmd->time - ps->lastCommandTime;
  // BG_PlayerMove passes 1 to 66 here; the limits serve direct callers. The lower one keeps
  // divisions by stepSeconds finite, and beyond 200 ms the clock still jumps to the full command
  // time.
  if (msec < 1) msec = 1;
  if (msec > 200) msec = 200;
  pml->stepMsec = msec;
  ps->lastCommandTime = cmd->time;
  Math_Vec3Copy(ps->position, pml->startOrigin);
  Math_Vec3Copy(ps->velocity, pml->startVelocity);

  // World up stays in place when there is no mover, no slot, or no transform to be had.
  Math_Vec3Set(pml->moverUp, 0.0f, 0.0f, 1.0f);
  if (BG_IsMover(ps->moverEnt)) {
    auto slot = g_entitySideCallbacks[pm->side].entityTransform;
    EntityTransform transform{};
    if (slot && slot(BG_SideLocalClient(pm), ps->moverEnt, &transform)) {
      Axis3 axis;
      Math_AnglesToAxis(transform.angles, axis);
      Math_Vec3Copy(axis[2], pml->moverUp);
    }
  }

  int32_t savedSprint[5];
  // Copies five consecutive words starting at ps->sprint, so the layout of that part of the player
  // state must match.
  std::memcpy(savedSprint, &ps->sprint, sizeof(savedSprint));
  const uint32_t savedMoveFlags = ps->moveFlags;
  pml->stepSeconds = static_cast<float>(pml->stepMsec) * 0.001f;

  BG_UpdateSpreadScale(pm, pml);
  // The target is fetched before the view angles and the charge update, so both run with this
  // step's values.
  if (ps->moveType == MOVE_NORMAL && !(ps->entityFlags & PS_EFLAG_TURRET_MODES) &&
      !(ps->moveFlags & (MOVEF_MANTLE | MOVEF_LADDER | MOVEF_SLIDE)) && !(ps->weaponModeBits & 0x2) &&
      BG_IsNotLastStand(ps) && (ps->moveFlags & MOVEF_MELEE_CHARGE))
    BG_FetchMeleeChargeTarget(pm);
  BG_ComputeViewAngles(pm, pml);
  Math_AnglesToVectors(ps->viewAngles, pml->viewForward, pml->viewRight, pml->viewUp);

  // With no move input the flag keeps its last value; forward or purely sideways input clears it.
  if (cmd->moveForward < 0) ps->moveFlags |= MOVEF_BACKPEDAL;
  else if (cmd->moveForward > 0 || cmd->moveRight != 0) ps->moveFlags &= ~MOVEF_BACKPEDAL;
  if (ps->moveType >= MOVE_DEAD || (IsLowStep(ps) && (ps->moveFlags & MOVEF_PRONE_STILL))) ClearMoveBytes(cmd);

  if (RidingVehicle(ps)) BG_VehicleMove(pm, pml);
  BG_MantleClearStepFlags(pm);
  BG_UpdateMeleeCharge(pm, pml);

  switch (ps->moveType) {
    case MOVE_LINKED:
    case MOVE_DEAD_LINKED:
      LadderRule(ps);
      Airborne(ps, pml);
      if (!(ps->entityFlags & PS_EFLAG_KEEP_VELOCITY)) Math_Vec3Set(ps->velocity, 0.0f, 0.0f, 0.0f);
      FrontUpdates(pm, pml);
      BG_CountDownMoveTimer(pm->player, pml);
      BG_CheckStance(pm, pml);
      BG_AdvanceStepCycle(pm, pml);
      BG_RunWeapons(pm, pml);
      if (ps->moveType == MOVE_LINKED && (ps->moveFlags & MOVEF_SLIDE)) BG_ClearSlide(pm);
      BG_UpdateAnimTimers(pm, pml);
      return;
    case MOVE_GHOST:
      LadderRule(ps);
      FrontUpdates(pm, pml);
      BG_CountDownMoveTimer(pm->player, pml);
      BG_GhostMove(pm, pml);
      BG_UpdateAdsFraction(pm, pml->stepMsec);
      BG_UpdateAnimTimers(pm, pml);
      return;
    case MOVE_GHOST_FAST:
      LadderRule(ps);
      FrontUpdates(pm, pml);
      BG_CountDownMoveTimer(pm->player, pml);
      BG_GhostFastMove(pm, pml);
      BG_UpdateAdsFraction(pm, pml->stepMsec);
      // Written back after the calls above, so the next step starts in this move type whatever
      // they did to it.
      ps->moveType = MOVE_GHOST_FAST;
      BG_UpdateAnimTimers(pm, pml);
      return;
    case MOVE_SPECTATE:
      LadderRule(ps);
      BG_MantleCancel(pm);
      FrontUpdates(pm, pml);
      BG_CheckStance(pm, pml);
      BG_CountDownMoveTimer(pm->player, pml);
      BG_MoveSpectatorFlight(pm, pml);
      BG_UpdateAdsFraction(pm, pml->stepMsec);
      BG_UpdateAnimTimers(pm, pml);
      return;
    // Only the aim and sprint state advance here: no stance check, weapon step or animation
    // timers.
    case MOVE_FROZEN:
      LadderRule(ps);
      BG_UpdateAdsFlag(pm);
      BG_RunSprintState(pm, pml);
      BG_UpdateAdsFraction(pm, pml->stepMsec);
      return;
    // Dead move types without a case of their own also come here, where NormalBranch slows them on
    // the ground.
    default:
      NormalBranch(pm, pml, savedMoveFlags, savedSprint);
      return;
  }
}
