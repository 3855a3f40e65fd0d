// Sprint, a timed state whose allowance regenerates after it ends, and the slide a sprinting
// player drops into, which eases out into the stance the held buttons choose.
#include <algorithm>
#include <cmath>

#include "core/dvar.h"
#include "core/math.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_perks.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/weapons/bg_weapon_ammo.h"
#include "game/shared/weapons/bg_weapon_kind.h"

namespace {

constexpr uint32_t kPerk0UnlimitedSprint = 0x4000;
constexpr uint32_t kSprintButtonMask = BUTTON_SPRINT;
constexpr int32_t kMaxSprintTime = 0x3fff;
constexpr float kSlideMinSpeed = 150.0f;
// Milliseconds. It is the longest grace left to a slide that gets cut short, and it also lengthens
// the time BG_CheckSlide keeps filtering movement input past slideEndTime.
constexpr int32_t kSlideSteerWindow = 150;

bool Hand0In(const PlayerState* ps, int32_t lo, int32_t hi) {
  const int32_t s = ps->weaponHands[0].state;
  return s >= lo && s <= hi;
}

// Buttons that refuse a new sprint. Bit 0x400 stops counting while the mantle flag is set, and bit
// 0 of the second perk word lifts 0x10.
uint32_t StartMask(const PlayerState* ps) {
  uint32_t mask = (ps->moveFlags & MOVEF_MANTLE) ? 0xc83du : 0xcc3du;
  if (ps->perks[1] & 0x1) mask &= ~0x10u;
  return mask;
}

// Buttons that end a running sprint. The set is wider than StartMask by 0x300, and jump is taken
// out so that jumping does not stop the sprint.
uint32_t ContinueMask(const PlayerState* ps) {
  uint32_t mask = (ps->perks[1] & 0x1) ? 0xcf0du : 0xcf3du;
  mask &= ~static_cast<uint32_t>(BUTTON_JUMP);
  // The crouch-sprint bit lets crouch be held on its own, as it lets the crouched stance sprint.
  if (ps->perks[1] & 0x2000) mask &= ~static_cast<uint32_t>(BUTTON_CROUCH);
  return mask;
}

bool Unlimited(const PlayerState* ps) { return (ps->perks[0] & kPerk0UnlimitedSprint) != 0; }

// Yields true when sprint is up, or is still held from before and waiting for its release. A false
// result therefore means a fresh press, which BG_UpdateSlide takes as a wish to leave the slide.
void SprintButtonReleasedOrLatched(const PlayerMoveContext* pm, bool* ok) {
  *ok = !(pm->command.buttonBits & kSprintButtonMask) || pm->player->sprint.sprintNeedsRelease;
}

// The slide path from the player along dir: clear, ending on a floor below, or against a wall.
bool BG_TraceSlidePath(PlayerMoveContext* pm, const float* dir, bool* open, float* end) {
  const PlayerState* ps = pm->player;
  static const Bounds kSlideBox = {{0.0f, 0.0f, 15.0f}, {10.0f, 10.0f, 15.0f}};
  // Raised 20 units, the 30-unit-high box covers heights 20 to 50 above the origin, so low steps
  // do not stop the trace.
  float start[3] = {ps->position[0], ps->position[1], ps->position[2] + 20.0f};
  float to[3];
  Math_Vec3MA(start, ps->scriptSpeedFactor * 270.0f, dir, to);
  TraceResult trace;
  BG_MoveTrace(pm, &trace, start, to, &kSlideBox, ps->entityNumber, pm->contentMask & ~0x2800000);
  if (trace.fraction == 1.0f) {
    // The trace reaches 270 units but a clear path reports 250, which keeps the end point short of
    // the space that was tested. Both scale with scriptSpeedFactor.
    Math_Vec3MA(start, ps->scriptSpeedFactor * 250.0f, dir, end);
    *open = true;
    return true;
  }
  for (int32_t i = 0; i < 3; ++i) end[i] = start[i] + (to[i] - start[i]) * trace.fraction;
  if (std::fabs(trace.normal[2]) > 0.7f) {
    *open = true;
    // A floor-like hit is accepted only when the box came down at least 20 units below the
    // player's origin, which is 40 below the trace start. end and open are filled in even when the
    // result is false.
    return end[2] <= ps->position[2] - 20.0f;
  }
  *open = false;
  return true;
}

void BG_StartSlide(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  BG_QueuePlayerEvent(EV_SLIDE_START, pm->groundMaterial, ps);
  ps->moveFlags |= MOVEF_SLIDE;
  pm->command.buttonBits |= BUTTON_SPRINT;
  float dir[3] = {pml->viewForward[0], pml->viewForward[1], 0.0f};
  Math_Vec3Normalize(dir);
  bool open = false;
  float end[3];
  bool done = false;
  // A positive dot product means the ground falls away in the view direction. The direction is
  // then flattened onto the ground plane and tried first, and it replaces dir only if the path is
  // accepted.
  if (pml->hitGroundPlane && Math_Vec3Dot(pml->groundHit.normal, dir) > 0.0f) {
    float along[3];
    Math_Vec3MA(dir, -Math_Vec3Dot(dir, pml->groundHit.normal), pml->groundHit.normal, along);
    Math_Vec3Normalize(along);
    if (BG_TraceSlidePath(pm, along, &open, end)) {
      Math_Vec3Copy(along, dir);
      done = true;
    }
  }
  // Overwrites whatever the rejected downhill attempt left in open and end. The result can be
  // ignored because both are set on each return path.
  if (!done) BG_TraceSlidePath(pm, dir, &open, end);
  float factor = 1.1f;
  if (open) {
    // Remembered until the slide ends, because BG_SlideFrictionScale brakes an open slide more
    // gently. A slide toward a wall gets 10 percent more speed here instead.
    ps->slideFlags |= 0x10;
    factor = 1.0f;
  }
  ps->velocity[2] = 0.0f;
  ps->velocity[0] *= factor;
  ps->velocity[1] *= factor;
  const float speed = std::sqrt(ps->velocity[0] * ps->velocity[0] + ps->velocity[1] * ps->velocity[1]);
  float stop[3];
  // The slide aims to stop 60 scaled units short of the end. With a factor of 1, level ground and
  // a clear path that leaves 190 units, so a speed of 200 gives 950 ms.
  Math_Vec3MA(end, -ps->scriptSpeedFactor * 60.0f, dir, stop);
  float rest[2] = {stop[0] - ps->position[0], stop[1] - ps->position[1]};
  const float d = std::sqrt(rest[0] * rest[0] + rest[1] * rest[1]);
  const float duration = speed > 0.0f ? d / speed : 0.0f;
  const int32_t msec = static_cast<int32_t>(duration * 1000.0f);
  // Marks a short slide, which BG_UpdateSlide does not let finish in prone.
  if (msec < 325) ps->slideFlags |= 0x8;
  ps->slideEndTime = pm->command.time + msec;
  // A negative product means the stopping point lies behind the player. With a wall 20 units ahead
  // it is 40 units back, so the slide proper lasts just 1 ms.
  if (rest[0] * (end[0] - ps->position[0]) + rest[1] * (end[1] - ps->position[1]) < 0.0f)
    ps->slideEndTime = pm->command.time + 1;
  ps->velocity[0] = dir[0] * speed;
  ps->velocity[1] = dir[1] * speed;
}

void BG_UpdateSlide(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  if (!(ps->moveFlags & MOVEF_SLIDE)) return;
  const UserCmd* cmd = &pm->command;
  const int32_t now = cmd->time;
  bool sprintOk;
  SprintButtonReleasedOrLatched(pm, &sprintOk);
  // With the hand in state 36 or 37 the slide can be cut short by certain buttons, backward input,
  // a fresh sprint press or too little speed along the view. BG_SlideBlocksWeapon tests the same
  // conditions in reverse, so change both together.
  if (Hand0In(ps, 36, 37) && (now >= ps->slideEndTime || (cmd->buttonBits & 0xc901) || cmd->moveForward < 0 ||
                              !sprintOk || !BG_SpeedAlongView(ps))) {
    // Only a slide with more than 150 ms left is shortened. One due at 1500 and cut at 1000 ends
    // at 1000 or, with the grace, at 1150. Later steps then fail this test, so the grace is not
    // renewed.
    if (now + kSlideSteerWindow < ps->slideEndTime) {
      ps->slideEndTime = now;
      if (cmd->moveForward >= 0 && !(cmd->buttonBits & BUTTON_PRONE) && sprintOk && BG_SpeedAlongView(ps))
        ps->slideEndTime += kSlideSteerWindow;
    }
  }
  if (now < ps->slideEndTime) return;
  // Bit 0x1 makes the ease-out event and the stance choice happen once per slide. It stays set
  // until slideFlags is cleared.
  if (!(ps->slideFlags & 0x1)) {
    ps->slideFlags |= 0x1;
    BG_QueuePlayerEvent(EV_SLIDE_EASE_OUT, pm->groundMaterial, ps);
    if ((cmd->buttonBits & BUTTON_SLIDE) && !(ps->slideFlags & 0x8) && !BG_WeaponBlocksProne(ps->currentWeapon)) {
      BG_QueuePlayerEvent(EV_STANCE_FORCE_PRONE, 0, ps);
      BG_PlayMoveTypeScript(ps, 0, ANIM_MT_IDLEPRONE, false, 0);
    } else if (cmd->buttonBits & BUTTON_SPRINT) {
      BG_QueuePlayerEvent(EV_STANCE_FORCE_STAND, 0, ps);
      BG_PlayMoveTypeScript(ps, 0, ANIM_MT_SPRINT, false, 0);
    } else {
      BG_QueuePlayerEvent(EV_STANCE_FORCE_CROUCH, 0, ps);
      BG_PlayMoveTypeScript(ps, 0, ANIM_MT_IDLECR, false, 0);
    }
    return;
  }
  // Holding sprint shortens the ease-out from 350 to 180 ms, except in prone, so the player can
  // run again sooner.
  const bool quick = (cmd->buttonBits & BUTTON_SPRINT) && BG_StanceIndex(ps) != STANCE_PRONE;
  if (now - ps->slideEndTime > (quick ? 180 : 350)) BG_EndSlide(pm);
}

}  // namespace

int32_t BG_GetMaxSprintTime(const PlayerState* ps) {
  const uint32_t weapon = ps->currentWeapon;
  float t = BG_GetWeaponSprintDurationScale(weapon, BG_PlayerFlagBit14(ps)) * 4000.0f;
  // The multiplier falls back to 1 when its dvar is not registered. A weapon scale of 1 with a
  // multiplier of 2 gives 8000 ms.
  if ((ps->perks[PERK_LONGERSPRINT / 32] >> (PERK_LONGERSPRINT % 32)) & 1)
    t *= g_perkDvars.sprintMultiplier ? g_perkDvars.sprintMultiplier->current.value : 1.0f;
  int32_t ms = static_cast<int32_t>(t);
  return std::min(ms, kMaxSprintTime);
}

// No separate flag is consulted: a sprint runs while its start is later than its last stop. Equal
// times count as stopped.
bool BG_IsSprinting(const PlayerState* ps) {
  return ps->sprint.sprintBegan != 0 && ps->sprint.sprintStopped < ps->sprint.sprintBegan;
}

int32_t BG_GetSprintTimeLeft(const PlayerState* ps, int32_t time) {
  const int32_t max = BG_GetMaxSprintTime(ps);
  if (Unlimited(ps) || ps->sprint.sprintBegan == 0) return max;
  const SprintRecord& s = ps->sprint;
  // After a stop, the time left then grows by one millisecond per millisecond. Began 10000,
  // allowance 4000 and stopped 12000 leave 2000, and at 13000 the formula gives 3000.
  int32_t left = BG_IsSprinting(ps) ? s.sprintBegan + s.sprintAllowance - time
                                    : s.sprintBegan + s.sprintAllowance + time - 2 * s.sprintStopped;
  // The inner max keeps the upper bound from falling below zero, since std::clamp needs ordered
  // bounds.
  return std::clamp(left, 0, std::max(max, 0));
}

bool BG_HasStandingRoom(const PlayerState* ps, PlayerMoveContext* pm) {
  const int32_t stance = BG_StanceIndex(ps);
  if (stance != STANCE_CROUCH && stance != STANCE_PRONE) return true;
  static const Bounds kStand = {{0.0f, 0.0f, 35.0f}, {15.0f, 15.0f, 35.0f}};
  TraceResult trace;
  // Start and end are the same point, so this is a pure overlap test of the 70-unit-high box.
  BG_MoveTraceRaw(pm, &trace, ps->position, ps->position, &kStand, ps->entityNumber,
                  pm->contentMask & ~CONTENTS_BODY_BITS);
  return !trace.startSolid && !trace.allSolid;
}

void BG_EndSprint(PlayerState* ps, PlayerMoveContext* pm) {
  // Returning here protects sprintStopped, from which regeneration is measured, when callers end a
  // sprint that is not running.
  if (!BG_IsSprinting(ps)) return;
  ps->sprint.sprintRanOut = 0;
  ps->sprint.sprintStopped = pm->command.time;
  ps->moveFlags &= ~MOVEF_SPRINT;
  // A button still held must be let go before the next sprint, or the player would start again as
  // soon as enough time had regenerated.
  if (pm->command.buttonBits & BUTTON_SPRINT) ps->sprint.sprintNeedsRelease = 1;
}

bool BG_CanStartSprint(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  const UserCmd* cmd = &pm->command;
  if (!(cmd->buttonBits & BUTTON_SPRINT)) return false;
  if (ps->moveFlags & (MOVEF_NO_SPRINT | MOVEF_LADDER | MOVEF_SHOCKED | MOVEF_SIGHTS)) return false;
  if (ps->sprint.sprintNeedsRelease) return false;
  if (cmd->moveForward <= 105 || (cmd->buttonBits & StartMask(ps))) return false;
  // Landing from a jump with the move timer at zero waives the hand-state and slide checks below.
  const bool jumpLanding = (ps->moveFlags & MOVEF_JUMPED) && ps->moveTimer == 0;
  if (!jumpLanding && (Hand0In(ps, 13, 22) || (ps->moveFlags & MOVEF_SLIDE))) return false;
  if (!BG_HasStandingRoom(ps, pm)) return false;
  return BG_GetSprintTimeLeft(ps, cmd->time) > 1000;
}

void BG_RunSprintState(PlayerMoveContext* pm, PlayerMoveLocals*) {
  PlayerState* ps = pm->player;
  const UserCmd* cmd = &pm->command;
  if (ps->sprint.sprintNeedsRelease && !(cmd->buttonBits & BUTTON_SPRINT)) ps->sprint.sprintNeedsRelease = 0;
  if (!BG_IsNotLastStand(ps) || ps->moveType > MOVE_LINKED || BG_GetMaxSprintTime(ps) <= 0) {
    BG_EndSprint(ps, pm);
    return;
  }
  if (!BG_IsSprinting(ps)) {
    if (ps->sprint.sprintRanOut && cmd->time < ps->sprint.sprintStopped) return;
    if (BG_CanStartSprint(pm)) {
      // Must be read before sprintBegan changes, because the time left is worked out from the
      // previous sprint's start, stop and allowance.
      ps->sprint.sprintAllowance = BG_GetSprintTimeLeft(ps, cmd->time);
      ps->sprint.sprintBegan = cmd->time;
      ps->moveFlags |= MOVEF_SPRINT;
      BG_ClearTorsoReloadAnim(ps);
    }
    return;
  }
  if (ps->moveFlags & MOVEF_NO_SPRINT) {
    BG_EndSprint(ps, pm);
    return;
  }
  if (!Unlimited(ps) && cmd->time - ps->sprint.sprintBegan >= ps->sprint.sprintAllowance) {
    BG_EndSprint(ps, pm);
    // Set after BG_EndSprint, which clears it.
    ps->sprint.sprintRanOut = 1;
    return;
  }
  if ((ps->moveFlags & (MOVEF_SHOCKED | MOVEF_SIGHTS | MOVEF_LADDER | MOVEF_SLIDE)) || cmd->moveForward <= 105 ||
      (cmd->buttonBits & ContinueMask(ps)) || Hand0In(ps, 13, 22) || Hand0In(ps, 30, 31))
    BG_EndSprint(ps, pm);
}

bool BG_IsFiringWithAmmo(const PlayerState* ps, const UserCmd* cmd) {
  const uint64_t key = BG_GetWeaponClipIndex(ps->currentWeapon, BG_PlayerFlagBit14(ps));
  const ClipEntry* entry = nullptr;
  for (const ClipEntry& c : ps->clips)
    if (c.key == key) {
      entry = &c;
      break;
    }
  if (!entry) return false;
  if ((cmd->buttonBits & BUTTON_FIRE) && entry->amounts[0] != 0) return true;
  // The left trigger counts only for dual wielding or a double-barrel weapon, and it draws on the
  // second ammo amount.
  return (cmd->buttonBits & BUTTON_FIRE_LEFT) && entry->amounts[1] != 0 &&
         (ps->dualWieldActive == 1 ||
          BG_GetWeaponFireType(ps->currentWeapon, BG_PlayerFlagBit14(ps)) == WEAPON_FIRETYPE_DOUBLEBARREL);
}

bool BG_SpeedAlongView(const PlayerState* ps) {
  float forward[3], right[3], up[3];
  Math_AnglesToVectors(ps->viewAngles, forward, right, up);
  forward[2] = 0.0f;
  Math_Vec3Normalize(forward);
  // Only the part of the velocity along the level view counts. Moving at 200 but 45 degrees off
  // the view gives about 141 and fails.
  return ps->velocity[0] * forward[0] + ps->velocity[1] * forward[1] >= kSlideMinSpeed;
}

bool BG_CanStartSlide(const PlayerState* ps, const PlayerMoveContext* pm, const PlayerMoveLocals* pml) {
  const int32_t now = pm->command.time;
  // The 1200 ms pause works because slideEndTime survives both BG_EndSlide and BG_ClearSlide.
  return pml->onGround && !(ps->moveFlags & MOVEF_HARD_LANDING) && now - ps->sprint.sprintBegan >= 200 &&
         now - ps->slideEndTime >= 1200 && BG_SpeedAlongView(ps) && Hand0In(ps, 24, 26) &&
         BG_GetWeaponPlayerAnimType(ps->currentWeapon, BG_PlayerFlagBit14(ps)) != 21;
}

void BG_CheckSlide(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  UserCmd* cmd = &pm->command;
  if ((ps->moveFlags & MOVEF_SLIDE) && cmd->time < ps->slideEndTime + kSlideSteerWindow) {
    // Backward input is kept as -1 so that BG_UpdateSlide, called below, still sees it as a
    // cancel. Forward input is dropped.
    cmd->moveForward = (cmd->moveForward < 0 && Hand0In(ps, 36, 37)) ? -1 : 0;
    // The first sideways push beyond 30 picks a side for the whole slide: 0x4 for right, 0x2 for
    // left. Later pushes the other way are zeroed.
    if (ps->slideFlags & 0x2) {
      if (cmd->moveRight > 30) cmd->moveRight = 0;
    } else if (ps->slideFlags & 0x4) {
      if (cmd->moveRight < -30) cmd->moveRight = 0;
    } else if (cmd->moveRight > 30) {
      ps->slideFlags |= 0x4;
    } else if (cmd->moveRight < -30) {
      ps->slideFlags |= 0x2;
    }
  }
  if (!(ps->moveFlags & MOVEF_SLIDE) && (cmd->buttonBits & BUTTON_SLIDE) && pml->hitGroundPlane &&
      BG_CanStartSlide(ps, pm, pml))
    BG_StartSlide(pm, pml);
  BG_UpdateSlide(pm);
}

// Drops the slide without an ease-out event and without touching the sprint times, unlike
// BG_EndSlide.
void BG_ClearSlide(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  ps->moveFlags &= ~MOVEF_SLIDE;
  ps->slideFlags = 0;
  ps->sprint.sprintNeedsRelease = 0;
}

void BG_EndSlide(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  ps->moveFlags &= ~MOVEF_SLIDE;
  ps->slideFlags = 0;
  ps->sprint.sprintNeedsRelease = BG_StanceIndex(ps) == STANCE_PRONE ? 1 : 0;
  const int32_t now = pm->command.time;
  const int32_t lastEnd = ps->sprint.sprintStopped;
  // Moving the stop to now charges the slide as sprint time and starts regeneration here.
  ps->sprint.sprintStopped = now;
  const int32_t left = BG_GetSprintTimeLeft(ps, now);
  if (left > 1000 && left - 1500000 > 1000) ps->sprint.sprintBegan -= 1500000;
  // When that charge leaves a second or less, the start moves forward by the same span and cancels
  // it. Began 10000, allowance 4000, stopped 12000 and now 13500 leave 500. The start becomes
  // 11500, and 2000 is left again, as at 12000.
  if (left <= 1000) ps->sprint.sprintBegan += now - lastEnd;
}

// Call it only during a slide, because 350 ms past slideEndTime it ends the slide itself and
// rewrites the sprint record.
float BG_SlideFrictionScale(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  const int32_t now = pm->command.time;
  if (now < ps->slideEndTime) return 0.0f;
  const int32_t elapsed = now - ps->slideEndTime;
  // Friction ramps up from zero. After 175 ms the scale is 0.5 for an open slide and 0.85
  // otherwise.
  if (elapsed < 350) return static_cast<float>(elapsed) / 350.0f * ((ps->slideFlags & 0x10) ? 1.0f : 1.7f);
  BG_EndSlide(pm);
  return 1.0f;
}

// Also true when no slide is running or the hand is outside states 36 and 37. It is false only
// while BG_UpdateSlide would let the slide go on uncut.
bool BG_SlideBlocksWeapon(const PlayerMoveContext* pm) {
  const PlayerState* ps = pm->player;
  const UserCmd* cmd = &pm->command;
  if (!(ps->moveFlags & MOVEF_SLIDE) || !Hand0In(ps, 36, 37)) return true;
  const bool sprintOk = !(cmd->buttonBits & BUTTON_SPRINT) || ps->sprint.sprintNeedsRelease;
  return !(cmd->time < ps->slideEndTime && !(cmd->buttonBits & 0xc901) && cmd->moveForward >= 0 && sprintOk &&
           BG_SpeedAlongView(ps));
}
