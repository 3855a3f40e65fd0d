// The step-slide move: sliding along up to eight planes in four bumps, climbing steps,
// staying on stairs and slopes going down, the stair slowdown, and the AI's blocked feedback.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/math.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/movement/bg_pmove.h"

namespace {

constexpr int32_t kMaxBumps = 4;
constexpr int32_t kMaxPlanes = 8;
// Height above the start of a jump up to which the jump may still step onto something.
constexpr float kJumpStepLimit = 39.0f;

bool RunningJumpTimer(const PlayerState* ps) { return (ps->moveFlags & MOVEF_JUMPED) && ps->moveTimer != 0; }

// Clips the velocity used for moving and the one at the end of the frame by the same plane, so
// that the two stay consistent.
void ClipBoth(float* v, float* endV, const float* plane) {
  BG_ClipAgainstPlane(v, plane, v);
  BG_ClipAgainstPlane(endV, plane, endV);
}

// The direction is not normalized, so results can be compared only when they use the same dir.
float GainAlong(const float* from, const float* to, const float* dir, bool flat) {
  float d[3];
  Math_Vec3Sub(to, from, d);
  return flat ? d[0] * dir[0] + d[1] * dir[1] : Math_Vec3Dot(d, dir);
}

void MoveFeedback(PlayerMoveContext* pm, const PlayerMoveLocals* pml, const float* startVelocity,
                  const float* startOrigin) {
  auto slot = g_entitySideCallbacks[pm->side].moveFeedback;
  if (!slot) return;
  // Only the first recorded touch is looked at.
  bool touchedPlayer = pm->touchCount > 0 && pm->touchList[0] < 42;
  slot(startVelocity, startOrigin, pm->player, pml->stepSeconds, touchedPlayer);
}

// Settles a walking player onto ground up to 9 units below.
void SettleDown(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  float below[3] = {ps->position[0], ps->position[1], ps->position[2] - 9.0f};
  TraceResult trace;
  BG_MoveTrace(pm, &trace, ps->position, below, &pm->box, ps->entityNumber, pm->contentMask);
  // Without ground in range, position and velocity stay as they are.
  if (trace.fraction < 1.0f) {
    ps->position[2] -= 9.0f * trace.fraction;
    BG_ClipAgainstPlane(ps->velocity, trace.normal, ps->velocity);
  }
}

}  // namespace

// An insertion sort that fills order with plane indices, the plane most opposed to v first; equal
// dots keep their input order. Dots of 3, -5 and 1 give the order 1, 2, 0 and return -5. No planes
// give 0.
float BG_SortPlanesByDot(const float* v, int32_t count, const float (*planes)[3], int32_t* order) {
  float dots[kMaxPlanes + 1];
  for (int32_t i = 0; i < count; ++i) {
    float d = Math_Vec3Dot(v, planes[i]);
    int32_t j = i;
    while (j > 0 && dots[j - 1] > d) {
      dots[j] = dots[j - 1];
      order[j] = order[j - 1];
      --j;
    }
    dots[j] = d;
    order[j] = i;
  }
  return count > 0 ? dots[0] : 0.0f;
}

// Moves the player for one step of time, and after each hit turns the velocity along the planes
// met so far. It returns false only when the first trace ran free, which is how BG_SlideAndStep
// knows whether a step is worth trying.
bool BG_SlideAlongPlanes(PlayerMoveContext* pm, PlayerMoveLocals* pml, bool gravity) {
  PlayerState* ps = pm->player;
  float startVelocity[3], endVelocity[3];
  Math_Vec3Copy(ps->velocity, startVelocity);
  Math_Vec3Copy(ps->velocity, endVelocity);
  if (gravity && BG_IsNotLastStand(ps)) {
    endVelocity[2] -= static_cast<float>(ps->gravityAccel) * pml->stepSeconds;
    // Moving with the mean of start and end velocity makes the fall independent of the step's
    // length: from 0 with gravity 800 over 0.05 seconds the end is -40 and the move uses -20.
    ps->velocity[2] = (ps->velocity[2] + endVelocity[2]) * 0.5f;
    if (pml->hitGroundPlane) BG_ClipAgainstPlane(ps->velocity, pml->groundHit.normal, ps->velocity);
  }
  float timeLeft = pml->stepSeconds;
  float planes[kMaxPlanes + 1][3];
  int32_t planeCount = 0;
  if (pml->hitGroundPlane) Math_Vec3Copy(pml->groundHit.normal, planes[planeCount++]);
  // The direction of travel counts as a plane too, so that clipping cannot turn the player back
  // against the original motion.
  Math_Vec3NormalizeTo(ps->velocity, planes[planeCount++]);

  int32_t bump = 0;
  for (; bump < kMaxBumps; ++bump) {
    float end[3];
    Math_Vec3MA(ps->position, timeLeft, ps->velocity, end);
    TraceResult trace;
    BG_MoveTrace(pm, &trace, ps->position, end, &pm->box, ps->entityNumber, pm->contentMask);
    // A player stuck in solid who cannot be nudged out loses vertical speed, so falling speed does
    // not build up while stuck.
    if (trace.allSolid && !BG_NudgeOutOfSolid(pm, &trace)) {
      ps->velocity[2] = 0.0f;
      return true;
    }
    const int32_t hit = CM_TraceHitEntityNum(&trace);
    if (trace.fraction > 0.0f) {
      float reached[3];
      for (int32_t i = 0; i < 3; ++i) reached[i] = ps->position[i] + (end[i] - ps->position[i]) * trace.fraction;
      Math_Vec3Copy(reached, ps->position);
      if (hit != ENTITYNUM_WORLD && hit != ENTITYNUM_NONE) pm->blockingEnt = hit;
    }
    if (trace.fraction == 1.0f) break;
    BG_RecordTouch(pm, hit);
    // Keeps the unused share for the next bump: 0.05 seconds with a fraction of 0.4 leaves 0.03.
    timeLeft -= timeLeft * trace.fraction;
    if (planeCount >= kMaxPlanes) {
      Math_Vec3Set(ps->velocity, 0.0f, 0.0f, 0.0f);
      return true;
    }
    bool same = false;
    for (int32_t i = 0; i < planeCount && !same; ++i) {
      // Hitting a known plane again means that clipping left the player touching it. One unit of
      // speed along the normal moves the player off it, and the plane is not stored twice.
      if (Math_Vec3Dot(trace.normal, planes[i]) > 0.999f) {
        BG_ClipAgainstPlane(ps->velocity, trace.normal, ps->velocity);
        Math_Vec3Add(ps->velocity, trace.normal, ps->velocity);
        same = true;
      }
    }
    if (same) continue;
    Math_Vec3Copy(trace.normal, planes[planeCount++]);
    int32_t order[kMaxPlanes + 1];
    float smallest = BG_SortPlanesByDot(ps->velocity, planeCount, planes, order);
    // The velocity already leads away from every plane, so nothing needs clipping.
    if (smallest >= 0.1f) continue;
    const float* first = planes[order[0]];
    // Keeps the greatest speed into a plane seen so far, also across the second slide of a step.
    if (-smallest > pml->planeHitSpeed) pml->planeHitSpeed = -smallest;
    float clip[3], endClip[3];
    Math_Vec3Copy(ps->velocity, clip);
    Math_Vec3Copy(endVelocity, endClip);
    ClipBoth(clip, endClip, first);
    for (int32_t a = 1; a < planeCount; ++a) {
      const float* second = planes[order[a]];
      if (Math_Vec3Dot(clip, second) >= 0.1f) continue;
      ClipBoth(clip, endClip, second);
      // Clipping by the second plane may turn the velocity back into the first; only then is the
      // crease needed.
      if (Math_Vec3Dot(clip, first) >= 0.0f) continue;
      // Two planes meet: slide along their crease.
      float crease[3];
      Math_Vec3Cross(first, second, crease);
      Math_Vec3Normalize(crease);
      // Projects the unclipped velocity. The dot product carries the sign, so the order of the
      // cross product does not matter.
      Math_Vec3Scale(crease, Math_Vec3Dot(crease, ps->velocity), clip);
      Math_Vec3Scale(crease, Math_Vec3Dot(crease, endVelocity), endClip);
      for (int32_t b = 1; b < planeCount; ++b) {
        if (b == a) continue;
        // A third plane also blocks the crease, so the player is in a corner and stops dead.
        if (Math_Vec3Dot(clip, planes[order[b]]) < 0.1f) {
          Math_Vec3Set(ps->velocity, 0.0f, 0.0f, 0.0f);
          return true;
        }
      }
    }
    Math_Vec3Copy(clip, ps->velocity);
    Math_Vec3Copy(endClip, endVelocity);
  }
  // The mean velocity served only to move; what remains is the clipped velocity at the end of the
  // frame.
  if (gravity) Math_Vec3Copy(endVelocity, ps->velocity);
  // While the timer runs, hits change the position but not the velocity.
  if (ps->moveTimer != 0) Math_Vec3Copy(startVelocity, ps->velocity);
  return bump != 0;
}

// Returns true when the stair effects may follow: the player is not prone, the body fits, or a
// mover blocks it. Otherwise it returns false and usually puts the player back to the start of the
// move.
bool BG_ProneStepCheck(PlayerMoveContext* pm, PlayerMoveLocals* pml, const float* startOrigin,
                       const float* startVelocity) {
  PlayerState* ps = pm->player;
  if (!(ps->moveFlags & MOVEF_PRONE)) return true;
  int32_t blocking = ENTITYNUM_NONE;
  if (BG_CheckProneAtStep(pm, pml, &blocking) || BG_IsMover(blocking)) return true;
  bool keep = false;
  if (!BG_IsNotLastStand(ps)) {
    float moved[3];
    Math_Vec3Sub(ps->position, startOrigin, moved);
    moved[2] = 0.0f;
    if (Math_Vec3Normalize(moved) == 0.0f) {
      keep = true;
    } else {
      float forward[3], right[3];
      Math_YawToVectors(ps->proneBodyYaw, forward, right);
      // Without a fit, a move within 60 degrees of straight backwards is kept when
      // BG_IsNotLastStand is false, as is one without horizontal motion. The result is still
      // false.
      keep = moved[0] * forward[0] + moved[1] * forward[1] <= -0.5f;
    }
  }
  if (!keep) {
    Math_Vec3Copy(startOrigin, ps->position);
    Math_Vec3Copy(startVelocity, ps->velocity);
  }
  return false;
}

// Slides once from the start, then tries the same move raised by a step and lowered again, and
// keeps whichever got further along the starting velocity. Each exit calls MoveFeedback with the
// starting velocity and origin, so a new return needs the call too.
void BG_SlideAndStep(PlayerMoveContext* pm, PlayerMoveLocals* pml, bool gravity, bool stepBob) {
  PlayerState* ps = pm->player;
  bool groundedBefore = false;
  if (ps->moveFlags & MOVEF_LADDER) {
    BG_ClearJumpState(ps);
  } else if (pml->hitGroundPlane) {
    groundedBefore = true;
  } else if (RunningJumpTimer(ps)) {
    BG_ClearJumpState(ps);
  }
  float startOrigin[3], startVelocity[3];
  Math_Vec3Copy(ps->position, startOrigin);
  Math_Vec3Copy(ps->velocity, startVelocity);
  const bool clipped = BG_SlideAlongPlanes(pm, pml, gravity);
  float stepSize = (ps->moveFlags & MOVEF_PRONE) ? 10.0f : 18.0f;
  bool jumpStep = false;

  if (ps->groundEntity == ENTITYNUM_NONE) {
    if (RunningJumpTimer(ps)) BG_ClearJumpState(ps);
    // A jump that began at height 100 can step only while the move starts below 139.
    if (clipped && (ps->moveFlags & MOVEF_JUMPED) && startOrigin[2] < ps->jumpStartHeight + kJumpStepLimit) {
      stepSize = BG_JumpStepHeight(pm, startOrigin);
      if (stepSize < 1.0f) {
        MoveFeedback(pm, pml, startVelocity, startOrigin);
        return;
      }
      jumpStep = true;
    } else if (!((ps->moveFlags & MOVEF_LADDER) && ps->velocity[2] > 0.0f)) {
      MoveFeedback(pm, pml, startVelocity, startOrigin);
      return;
    }
  }

  // The plain slide's result is kept as the fallback for every way in which the raised attempt can
  // fail.
  float downPos[3], downVel[3];
  Math_Vec3Copy(ps->position, downPos);
  Math_Vec3Copy(ps->velocity, downVel);
  const bool onMover = BG_IsMover(ps->moverEnt);

  float up = 0.0f;
  // Also tries the step without a hit when the ground is steeper than about 26 degrees.
  if (clipped || (pml->hitGroundPlane && pml->groundHit.normal[2] < 0.9f)) {
    float from[3], to[3];
    Math_Vec3Copy(startOrigin, from);
    Math_Vec3Copy(startOrigin, to);
    BG_OffsetAlongUp(pm, pml, to, stepSize + 1.0f);
    TraceResult trace;
    BG_MoveTrace(pm, &trace, from, to, &pm->box, ps->entityNumber, pm->contentMask);
    // On a mover the box may already touch it and not rise at all, so the trace is repeated from
    // 0.1 units off the surface.
    if (onMover && trace.fraction < 0.001f) {
      Math_Vec3MA(startOrigin, 0.1f, trace.normal, from);
      Math_Vec3Copy(from, to);
      BG_OffsetAlongUp(pm, pml, to, stepSize + 1.0f);
      BG_MoveTrace(pm, &trace, from, to, &pm->box, ps->entityNumber, pm->contentMask);
    }
    // Traces one unit more than the step and takes it off again, leaving a gap to the ceiling. For
    // a step of 18, a free trace gives 18 and a fraction of 0.5 gives 8.5.
    up = (stepSize + 1.0f) * trace.fraction - 1.0f;
    if (up >= 1.0f) {
      Math_Vec3Copy(from, ps->position);
      BG_OffsetAlongUp(pm, pml, ps->position, up);
      // The first slide changed the velocity, so the raised one must start from the original for
      // the two to be comparable.
      Math_Vec3Copy(startVelocity, ps->velocity);
      BG_SlideAlongPlanes(pm, pml, gravity);
    } else {
      up = 0.0f;
    }
  }

  if (!groundedBefore && up == 0.0f) {
    MoveFeedback(pm, pml, startVelocity, startOrigin);
    return;
  }

  float down[3];
  Math_Vec3Copy(ps->position, down);
  // Undoes the lift and, for a player who was on the ground, searches 9 units further, which keeps
  // the player on stairs and slopes going down. A lift of 18 gives a trace of 27.
  BG_OffsetAlongUp(pm, pml, down, -(up + (groundedBefore ? 9.0f : 0.0f)));
  TraceResult trace;
  BG_MoveTrace(pm, &trace, ps->position, down, &pm->box, ps->entityNumber, pm->contentMask);
  const int32_t hit = CM_TraceHitEntityNum(&trace);
  if (trace.fraction == 1.0f) {
    // With nothing below, only the lift is taken back; the extra 9 units are not, so the player
    // can walk off a ledge.
    if (up != 0.0f) BG_OffsetAlongUp(pm, pml, ps->position, -up);
  } else {
    // A jump may land only on walkable ground, while other steps accept any surface whose normal
    // rises by at least 0.3.
    bool acceptable = trace.walkable || (!jumpStep && trace.normal[2] >= 0.3f);
    bool restore = hit < 42 || !acceptable;
    if (!restore) {
      for (int32_t i = 0; i < 3; ++i) ps->position[i] += (down[i] - ps->position[i]) * trace.fraction;
      if (hit != ENTITYNUM_WORLD && hit != ENTITYNUM_NONE) pm->blockingEnt = hit;
      float climbed = ps->position[2] - std::max(downPos[2], startOrigin[2]);
      // The steeper the landing surface, the less climb is allowed: for a step of 18 it is 36
      // units on level ground and 10.8 at a normal of 0.3.
      restore = up != 0.0f && climbed > stepSize * 2.0f * trace.normal[2];
    }
    if (restore) {
      Math_Vec3Copy(downPos, ps->position);
      Math_Vec3Copy(downVel, ps->velocity);
      MoveFeedback(pm, pml, startVelocity, startOrigin);
      return;
    }
    BG_ProjectOnSlope(ps->velocity, trace.normal, ps->velocity);
  }

  float steppedGain = GainAlong(startOrigin, ps->position, startVelocity, !onMover);
  // Off movers the step has to win by more than 0.001, so rounding alone cannot choose it. On
  // movers height counts in both gains.
  float slideGain = GainAlong(startOrigin, downPos, startVelocity, !onMover) + (onMover ? 0.0f : 0.001f);
  if (steppedGain <= slideGain || (jumpStep && ps->position[2] >= ps->jumpStartHeight + kJumpStepLimit)) {
    Math_Vec3Copy(downPos, ps->position);
    Math_Vec3Copy(downVel, ps->velocity);
    // Going back to the slide also discards the trace down, so the player is settled onto the
    // ground separately.
    if (groundedBefore) SettleDown(pm);
  }
  if (jumpStep) BG_ClampJumpRise(pm, startOrigin);

  // Comes after the choice because the prone check can put the player back to the start, and it
  // has to judge the final position.
  if (stepBob && groundedBefore && !BG_IsDeadMoveType(ps->moveType) &&
      BG_ProneStepCheck(pm, pml, startOrigin, startVelocity)) {
    float dz = ps->position[2] - downPos[2];
    // Rounds to the nearest whole unit; the sign tells climbing from descending.
    int32_t n = static_cast<int32_t>(std::floor(dz + 0.5f));
    if (std::fabs(dz) > 0.5f && n != 0) {
      // Adds the height only once per command time, so running the same command again does not
      // count the stair twice.
      if (pm->stairTime < pm->command.time) {
        pm->stairHeightSum += dz;
        pm->stairTime = pm->command.time;
      }
      // A height change of 9 with a step of 18 keeps 60 percent of the speed, and a full step
      // keeps 20 percent.
      float scale = (1.0f - std::fabs(ps->position[2] - startOrigin[2]) / stepSize) * 0.8f + 0.2f;
      Math_Vec3Scale(ps->velocity, scale, ps->velocity);
      pm->moveSpeed = Math_Vec3Length(ps->velocity);
      int32_t steps = std::abs(n);
      if (steps > 3 && ps->groundEntity != ENTITYNUM_NONE && BG_FootstepsAudible(ps)) {
        int32_t h = steps / 2;
        // A change of 4 units advances the cycle by 9 after truncation; from 8 units on it is 12,
        // the most possible.
        float advance = static_cast<float>(std::min(h, 4)) * 1.25f + 7.0f;
        int32_t oldCycle = ps->stepCycle;
        // The cycle wraps at 256. The old value is kept so that the footstep check sees the whole
        // interval passed over.
        ps->stepCycle = (ps->stepCycle + static_cast<int32_t>(advance)) & 0xff;
        BG_CheckFootstep(pm, pml, oldCycle, ps->stepCycle, true);
      }
    }
  }
  MoveFeedback(pm, pml, startVelocity, startOrigin);
}
