// The animation-class agent's own move: displacement from its animation or a code step along
// the path, the facing, the three physics modes and the special moves scripts start.
#include <cmath>
#include <cstring>

#include "ai/bots/agent.h"
#include "ai/bots/agent_ai.h"
#include "ai/bots/agent_frame.h"
#include "ai/bots/agent_life.h"
#include "ai/bots/ai_state.h"
#include "ai/bots/bot_hooks.h"
#include "ai/nav/ai_ent_handle.h"
#include "ai/nav/ai_helpers.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/path_node.h"
#include "ai/nav/sentient.h"
#include "anim/anim_class.h"
#include "core/math.h"
#include "database/assets/models.h"
#include "game/players/p_client_life.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_random.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_tag_link.h"
#include "game/world/g_level.h"
#include "game/world/g_trace.h"
#include "server/sv_world.h"

// Works out and carries out one update of an agent's move. Agent_AIMove gets a displacement and
// root rotation from Agent_AIComputeMove, lets Agent_AIUpdateOrientation turn the agent, and
// passes the displacement to Agent_AIPhysicsMove, which sweeps the PlayerState position. That
// order matters, because motion facing reads the displacement and animation deltas are turned by
// the new facing. The functions that start a jump, scripted move or aligned animation just record
// it in f.move and select its mode; later updates play it. AgentAIFields carries modes, target
// angles and move history from one update to the next.
const AgentAIScriptHooks& Agent_AIHooks();

namespace {

// Multiplies t squared with no factor of one half, so it stands for an acceleration of about 907
// units per second squared. Agent_AIStartJump solves the launch speed with the same term that
// Agent_AIComputeMove plays back; if the two differed, the arc would miss its end.
constexpr float kJumpGravity = 453.5147f;
constexpr int32_t kNoEntity = 2047;
constexpr int32_t kPitchTraceMask = 0x80a831;
constexpr uint32_t kNodeBreakGlass = 0x40000;
constexpr float kDegToRad = 0.017453292f;

AIState* StateOf(const gentity* ent) { return Agent_GetAIState(ent); }

void Identity(float* q) { q[0] = q[1] = q[2] = 0.0f, q[3] = 1.0f; }

bool IsZero(const float* v) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; }

void Notify(gentity* ent, const char* name) { Agent_AIHooks().notify(ent, name, 0, nullptr, nullptr); }

// Rotation axis of a quaternion composed on the local side of the frame.
void QuatFromAnglesTimes(const float* angles, const float* rotation, float* out) {
  Axis3 a, r, m;
  Math_AnglesToAxis(angles, a);
  float q[4] = {rotation[0], rotation[1], rotation[2], rotation[3]};
  // A zero quaternion cannot be normalized and counts as no rotation.
  if (Math_QuatNormalize(q) == 0.0f) Identity(q);
  Math_QuatToAxis(q, r);
  Math_AxisMultiply(r, a, m);
  Math_AxisToQuat(m, out);
}

// Drops old moves and seeds slot 0 with a unit vector, so the summed history has a direction at
// once. The seed then fades as Agent_AIRecordMove adds real steps.
void RestartHistory(AgentAIFields& f, const float* forward) {
  std::memset(f.moveHistory, 0, sizeof(f.moveHistory));
  Math_Vec3Copy(forward, f.moveHistory[0]);
  f.moveHistoryIndex = 1;
}

void EntityForward(const gentity* ent, float* out) {
  float right[3], up[3];
  Math_AnglesToVectors(ent->world.angles, out, right, up);
}

void RootDelta(gentity* ent, const AgentAIFields& f, float* t, float* q) {
  Math_Vec3Set(t, 0.0f, 0.0f, 0.0f);
  Identity(q);
  // The outputs are reset again on failure because the hook may have written part of them; the
  // agent then gets no root motion.
  if (!Agent_AIHooks().rootDelta(ent, t, q)) {
    Math_Vec3Set(t, 0.0f, 0.0f, 0.0f);
    Identity(q);
  }
  t[0] *= f.animScaleXY;
  t[1] *= f.animScaleXY;
  t[2] *= f.animScaleZ;
}

bool AnimClassIsFourLegged(gentity* ent) {
  const uint32_t word = static_cast<uint32_t>(*BG_EntityWord(&ent->entityState, ES_WORD_ANIMS));
  if (!(word & 1u)) return false;
  AnimClassEntity e{};
  e.entityNumber = G_EntityNumber(ent);
  e.entityType = ent->entityState.kind;
  e.packedAnimState = word;
  const AnimClass* cls = AnimClass_GetForEntity(&e);
  return cls && cls->poseControlKind == ANIMCLASS_POSE_BONE0;
}

}  // namespace

// m and the result are quaternion angles, half the turn in space. For a 90 degree turn theta is
// 0.785; with m at 0.1, f is 0.127 and one call turns about 11.5 degrees, so eight calls finish
// it. The result is the angle before this turn, not what is left.
float Math_QuatRotateTowards(const float* a, const float* b, float m, float* out) {
  const float dot = Math_Vec4Dot(a, b);
  const float c = std::fabs(dot);
  // q and -q are the same rotation, so a negative dot flips b's weight to take the shorter way
  // round.
  const float s = dot < 0.0f ? -1.0f : 1.0f;
  // Rounding can push the dot of two unit quaternions past 1, where acos gives NaN.
  if (c >= 1.0f) {
    std::memcpy(out, b, 4 * sizeof(float));
    return 0.0f;
  }
  const float theta = std::acos(c);
  if (theta <= m) {
    std::memcpy(out, b, 4 * sizeof(float));
    return theta;
  }
  const float f = m / theta;
  float wa, wb;
  // Below about 0.318 radians linear weights are close enough. Neither pair is divided by
  // sin(theta), since the normalize below sets the length.
  if (c > 0.95f) {
    wa = 1.0f - f;
    wb = f;
  } else {
    wa = std::sin(theta - f * theta);
    wb = std::sin(f * theta);
  }
  wb *= s;
  for (int32_t i = 0; i < 4; ++i) out[i] = a[i] * wa + b[i] * wb;
  Math_QuatNormalize(out);
  return theta;
}

void Math_Vec3ApplyClamped(float* point, float* d, float maxLength) {
  const float lenSq = Math_Vec3LengthSq(d);
  if (lenSq <= 1.0f) return;
  // With d 5 long and maxLength 1, k is 0.2: the point moves one unit and d keeps the other four.
  const float k = maxLength / std::sqrt(lenSq);
  if (k < 1.0f) {
    for (int32_t i = 0; i < 3; ++i) {
      const float step = d[i] * k;
      point[i] += step;
      d[i] -= step;
    }
  } else {
    for (int32_t i = 0; i < 3; ++i) point[i] += d[i], d[i] = 0.0f;
  }
}

void Agent_AIRecordMove(AIState* ai, const float* v) {
  AgentAIFields& f = ai->agentAI;
  // The double modulo also brings a negative index into the ring.
  const int32_t i = ((f.moveHistoryIndex % AGENT_MOVE_HISTORY) + AGENT_MOVE_HISTORY) % AGENT_MOVE_HISTORY;
  Math_Vec3Copy(v, f.moveHistory[i]);
  const int32_t p1 = (i + AGENT_MOVE_HISTORY - 1) % AGENT_MOVE_HISTORY;
  const int32_t p2 = (i + AGENT_MOVE_HISTORY - 2) % AGENT_MOVE_HISTORY;
  const float* m1 = f.moveHistory[p1];
  const float* m2 = f.moveHistory[p2];
  // A zig-zag (the newest and the one before last on different sides of the middle one)
  // collapses onto the newest, so the average does not wobble.
  const float crossNew = m1[0] * v[1] - m1[1] * v[0];
  const float crossOld = m1[0] * m2[1] - m1[1] * m2[0];
  if (crossNew * crossOld < 0.0f && Math_Vec3Dot(m1, v) >= 0.0f && Math_Vec3Dot(m1, m2) >= 0.0f)
    Math_Vec3Copy(v, f.moveHistory[p2]);
  // Starts at the oldest entry (scale 1/2) and ends at the one before the newest. The scales
  // multiply up over calls into evenly falling weights: with four slots, entries weigh 1, 3/4, 1/2
  // and 1/4 from newest to oldest.
  int32_t j = 1;
  for (int32_t k = (i + 1) % AGENT_MOVE_HISTORY; k != i; k = (k + 1) % AGENT_MOVE_HISTORY, ++j) {
    const float scale = static_cast<float>(j) / static_cast<float>(j + 1);
    Math_Vec3Scale(f.moveHistory[k], scale, f.moveHistory[k]);
  }
  f.moveHistoryIndex = (i + 1) % AGENT_MOVE_HISTORY;
}

// This is a weighted sum that is not divided by the count. Agent_AIComputeFacing needs just its
// direction, in which longer steps pull harder.
void Agent_AIAverageMove(const AIState* ai, float* out) {
  Math_Vec3Set(out, 0.0f, 0.0f, 0.0f);
  for (const auto& v : ai->agentAI.moveHistory) Math_Vec3Add(out, v, out);
}

float Agent_AITurnRate(const AIState* ai, const float* position) {
  const AIPath& path = ai->head.path;
  const float base = ai->agentAI.pathTurnRate;
  if (path.count < 1 || path.traversalIndex < 0 || path.traversalIndex >= path.count) return base;
  if (path.lookIndex - path.traversalIndex > 1) return base;
  float w[3];
  AIPath_GetWaypointPos(&path, path.traversalIndex, w);
  const float d2 = Math_Vec3DistanceSq(position, w);
  if (d2 >= 14400.0f) return base;
  // Within 120 units of the traversal the limit grows as the agent closes in. At 60 units it is
  // (14400 - 3600) * pi / 14400, about 2.36, which is already more than the largest angle
  // Math_QuatRotateTowards can measure (pi / 2), so the turn completes at once.
  return std::fmax(base, (14400.0f - d2) * static_cast<float>(M_PI) / 14400.0f);
}

// True means a sidestep round a blocking entity was found, and the caller then doubles lookArea.
// With false, out is either dir itself or a direction part way from the present facing to dir.
bool Agent_AISteer(gentity* ent, AIState* ai, const float* dir, float* out) {
  AgentAIFields& f = ai->agentAI;
  Math_Vec3Copy(dir, out);
  if (Sentient* s = ai->head.sentient) {
    if (gentity* blocker = Sentient_FindBlockingEntity(s, dir, 100.0f, EntHandle_Get(&f.goalEntity), false)) {
      // Recorded even when no sidestep is found; Agent_AIComputeMove clears it at the start of
      // each call.
      f.blockingEntity = G_EntityNumber(blocker);
      float side[3];
      Math_Vec3Copy(dir, side);
      if (Sentient_FindSidestep(s, blocker, side)) {
        Math_Vec3Copy(side, out);
        return true;
      }
    }
  }
  float wanted[3];
  Math_VecToAngles(dir, wanted);
  float sum = 0.0f;
  for (int32_t i = 0; i < 3; ++i) {
    const float d = Math_AngleDiff180(wanted[i], ent->world.angles[i]);
    sum += d * d;
  }
  // The sum is in squared degrees. Up to 0.1 degree there is nothing to smooth, and from 110
  // degrees on (110 * 110 = 12100) dir is taken at once instead of walking a wide arc.
  if (sum <= 0.01f || sum >= 12100.0f) return false;
  float from[4], to[4], turned[4];
  Math_AnglesToQuat(ent->world.angles, from);
  Math_AnglesToQuat(wanted, to);
  Math_QuatRotateTowards(from, to, Agent_AITurnRate(ai, ent->world.origin), turned);
  float n[3];
  Math_QuatToForward(turned, n);
  float end[3];
  Math_Vec3MA(ent->world.origin, 36.0f, n, end);
  // The turned direction leaves the path's line, so it is used only if its next 36 units can be
  // walked; otherwise out keeps dir.
  if (AI_WalkTest(ent->world.origin, end, kNoEntity, static_cast<int32_t>(ai->head.path.clipMask), nullptr, 10.0f, false,
                  &ent->world.box, 0, false))
    Math_Vec3Copy(n, out);
  return false;
}

void Agent_AIUpdateLookahead(gentity* ent) {
  AIState* ai = StateOf(ent);
  const PlayerState* ps = &ent->agentRec->ps;
  float dir[3];
  Math_Vec3Copy(ps->velocity, dir);
  if (Math_Vec3Normalize(dir) == 0.0f) Math_Vec3Set(dir, 0.0f, 0.0f, 0.0f);
  AIPath_Update(&ai->head.path, ent->world.origin, false, true, false, dir, &ent->world.box);
}

// Serves moves that the path does not lead. A step shorter than one unit leaves the look point
// alone.
void Agent_AIRaiseLookahead(gentity* ent, const float* d) {
  AIState* ai = StateOf(ent);
  if (Math_Vec3LengthSq(d) < 1.0f) return;
  if (ai->head.path.lookArea < 1024.0f) ai->head.path.lookArea = 1024.0f;
  Agent_AIUpdateLookahead(ent);
}

// On return d is in world space for path, jump and scripted moves, but still in animation space
// for AGENT_ANIM_DELTAS until Agent_AIRotateAnimDelta turns it. Code moves leave rotation at
// identity.
void Agent_AIComputeMove(gentity* ent, float* d, float* rotation) {
  AIState* ai = StateOf(ent);
  AgentAIFields& f = ai->agentAI;
  AIPath& path = ai->head.path;
  f.blockingEntity = kNoEntity;
  Math_Vec3Set(d, 0.0f, 0.0f, 0.0f);
  Identity(rotation);
  switch (f.animMode) {
    case AGENT_ANIM_CODE_MOVE:
    case AGENT_ANIM_CODE_MOVE_SLIDE: {
      if (!AIPath_HasPath(&path)) {
        // With no path the history restarts from the present facing, so a later path does not
        // begin turning from an old direction.
        float fw[3];
        EntityForward(ent, fw);
        RestartHistory(f, fw);
        return;
      }
      Agent_AIUpdateLookahead(ent);
      // Asked again after the update, so the waypoint reads below do not run without a path.
      if (!AIPath_HasPath(&path)) return;
      float dir[3];
      if (f.inSolid) {
        float w[3];
        AIPath_GetWaypointPos(&path, path.count - 1, w);
        Math_Vec3Sub(w, ent->world.origin, dir);
        Math_Vec3Normalize(dir);
      } else {
        AIPath_GetLookDirWorld(&path, dir);
      }
      float steered[3];
      if (Agent_AISteer(ent, ai, dir, steered)) path.lookArea *= 2.0f;
      float unit[3];
      // The direction climbs at more than about 53 degrees (asin 0.8). The script is told, with
      // the goal position, but the step is still made.
      if (Math_Vec3NormalizeTo(steered, unit) > 0.0f && unit[2] > 0.8f) {
        float g[3];
        AIPath_GetGoalWorldPos(&path, g);
        Agent_AIHooks().notify(ent, "bad_path", 1, g, nullptr);
      }
      float a[3];
      if (f.animMode == AGENT_ANIM_CODE_MOVE) {
        float q[4];
        RootDelta(ent, f, a, q);
      } else {
        Math_Vec3Set(a, 3.0f, 0.0f, 0.0f);
      }
      const float len = Math_Vec3Length(a);
      // Keeps the step from passing the look point: a step of 12 with lookDist 9 is scaled by
      // 0.75.
      if (len > path.lookDist && len > 0.0f) Math_Vec3Scale(a, path.lookDist / len, a);
      // The step's frame: forward along the steered direction, left beside it, world up.
      float fw[3] = {steered[0], steered[1], steered[2]};
      if (Math_Vec3Normalize(fw) == 0.0f) return;
      float left[3] = {-fw[1], fw[0], 0.0f};
      // A vertical direction has no side of its own, so a fixed one is used.
      if (Math_Vec2Normalize(left) == 0.0f) left[0] = 0.0f, left[1] = 1.0f;
      float up[3];
      Math_Vec3Cross(fw, left, up);
      for (int32_t i = 0; i < 3; ++i) d[i] = fw[i] * a[0] + left[i] * a[1] + up[i] * a[2];
      return;
    }
    case AGENT_ANIM_DELTAS:
      RootDelta(ent, f, d, rotation);
      break;
    case AGENT_ANIM_ANGLE_DELTA: {
      float t[3];
      // The translation is thrown away: this mode turns the agent and leaves d at zero.
      RootDelta(ent, f, t, rotation);
      return;
    }
    case AGENT_ANIM_JUMP: {
      AgentJumpMove& j = f.move.jump;
      float p[3];
      if (level.time < j.endTime) {
        const float t = static_cast<float>(level.time - j.startTime) * 0.001f;
        float h[3] = {j.end[0] - j.start[0], j.end[1] - j.start[1], 0.0f};
        Math_Vec2Normalize(h);
        p[0] = j.start[0] + h[0] * j.speed * t;
        p[1] = j.start[1] + h[1] * j.speed * t;
        p[2] = j.start[2] + j.upSpeed * t - kJumpGravity * t * t;
      } else {
        // A landed jump holds the agent at its end and says so every update until a script
        // moves it on.
        Math_Vec3Copy(j.end, p);
        j.landed = 1;
        Notify(ent, "traverse_complete");
      }
      // Measured from where the agent really is, so distance lost to a collision is made up by the
      // next update.
      Math_Vec3Sub(p, ent->world.origin, d);
      break;
    }
    case AGENT_ANIM_SCRIPTED: {
      AgentScriptedMove& m = f.move.scripted;
      float t[3];
      RootDelta(ent, f, t, rotation);
      float p[3];
      if (level.time < m.endTime) {
        // Vertical root motion adds up and is laid over the straight line from start to end. At
        // 500 ms of a 2000 ms move frac is 0.25. Once time is up the end point is used exactly and
        // the rise no longer counts.
        m.rise += t[2];
        const int32_t span = m.endTime - m.startTime;
        const float frac = span > 0 ? static_cast<float>(level.time - m.startTime) / static_cast<float>(span) : 1.0f;
        for (int32_t i = 0; i < 3; ++i) p[i] = m.start[i] + (m.end[i] - m.start[i]) * frac;
        p[2] += m.rise;
      } else {
        Math_Vec3Copy(m.end, p);
      }
      Math_Vec3Sub(p, ent->world.origin, d);
      break;
    }
    default:
      return;
  }
  if (AIPath_HasPath(&path)) Agent_AIRaiseLookahead(ent, d);
}

// Picks desiredAngles without turning the agent. fromMotion becomes true only when the move
// history or the displacement gave the direction.
void Agent_AIComputeFacing(gentity* ent, const float* d, const float* rotation, bool* fromMotion) {
  AIState* ai = StateOf(ent);
  AgentAIFields& f = ai->agentAI;
  const AIPath& path = ai->head.path;
  *fromMotion = false;
  switch (f.orientMode) {
    case AGENT_ORIENT_MOTION: {
      // Steps of a tenth of a unit or less keep the old target, so jitter does not turn a standing
      // agent.
      if (Math_Vec3LengthSq(d) <= 0.01f) return;
      // Less than 60 units from a traversal that is also the look point, the node sets the facing.
      // Jump types face from the node to the waypoint one index lower; others use the node's own
      // angles.
      if (path.traversalIndex > 0 && path.traversalIndex == path.lookIndex && path.lookDist < 60.0f) {
        if (const pathnode* node = AIPath_GetTraversalNode(&path)) {
          if (PathNode_IsJumpType(node) && path.traversalIndex >= 1) {
            float o[3], w[3], dir[3];
            PathNode_GetOrigin(node, o);
            AIPath_GetWaypointPos(&path, path.traversalIndex - 1, w);
            Math_Vec3Sub(w, o, dir);
            Math_VecToAngles(dir, f.desiredAngles);
          } else {
            PathNode_GetLocalAngles(node, f.desiredAngles);
          }
          return;
        }
      }
      float v[3];
      Agent_AIAverageMove(ai, v);
      v[2] = 0.0f;
      if (v[0] == 0.0f && v[1] == 0.0f) Math_Vec3Copy(d, v);
      // An oriented agent builds its side axis from its present up vector, so its roll carries
      // into the target; other agents take yaw alone.
      if (f.oriented) {
        float right[3], up[3], fw[3];
        float cur[3];
        Math_AnglesToVectors(ent->world.angles, cur, right, up);
        Math_Vec3NormalizeTo(v, fw);
        Axis3 axis;
        Math_Vec3Copy(fw, axis[0]);
        Math_Vec3Cross(up, fw, axis[1]);
        if (Math_Vec3Normalize(axis[1]) == 0.0f) Math_Vec3Set(axis[1], -fw[1], fw[0], 0.0f);
        Math_Vec3Cross(axis[0], axis[1], axis[2]);
        Math_AxisToAngles(axis, f.desiredAngles);
      } else {
        Math_VecToAngles(v, f.desiredAngles);
        f.desiredAngles[0] = 0.0f;
        f.desiredAngles[2] = 0.0f;
      }
      *fromMotion = true;
      return;
    }
    case AGENT_ORIENT_ANGLE_ABS:
    case AGENT_ORIENT_ANGLE_REL: {
      float q[4];
      // The result goes back into desiredAngles, so root rotation builds up there and the target
      // turns along with the animation.
      QuatFromAnglesTimes(f.desiredAngles, rotation, q);
      Math_QuatToAngles(q, f.desiredAngles);
      return;
    }
    case AGENT_ORIENT_ENEMY:
      if (gentity* enemy = AI_GetEnemyEntity(ai)) {
        float dir[3];
        Math_Vec3Sub(enemy->world.origin, ent->world.origin, dir);
        dir[2] = 0.0f;
        Math_VecToAngles(dir, f.desiredAngles);
        f.desiredAngles[0] = f.desiredAngles[2] = 0.0f;
      }
      return;
    default:
      return;
  }
}

void Agent_AIUpdateOrientation(gentity* ent, PlayerMoveContext*, const float* d, const float* rotation) {
  AIState* ai = StateOf(ent);
  AgentAIFields& f = ai->agentAI;
  PlayerState* ps = &ent->agentRec->ps;
  bool fromMotion = false;
  Agent_AIComputeFacing(ent, d, rotation, &fromMotion);
  float delta[3];
  for (int32_t i = 0; i < 3; ++i) delta[i] = Math_AngleDiff180(f.desiredAngles[i], ent->world.angles[i]);
  if (180.0f - std::fabs(delta[1]) < 1.0f) f.desiredAngles[2] += delta[2] < 0.0f ? -1.0f : 1.0f;
  // Once the remaining error is within one degree the target is taken exactly.
  if (Math_Vec3LengthSq(delta) <= 1.0f) {
    Math_Vec3Copy(f.desiredAngles, ent->world.angles);
    Math_Vec3Copy(f.desiredAngles, ps->viewAngles);
    return;
  }
  float q[4], target[4], turned[4];
  // Root rotation is applied in full first; turnRate limits just the correction that remains after
  // it.
  QuatFromAnglesTimes(ent->world.angles, rotation, q);
  Math_AnglesToQuat(f.desiredAngles, target);
  Math_QuatRotateTowards(q, target, f.turnRate, turned);
  if (Math_Vec4Dot(turned, turned) == 0.0f)
    Math_Vec3Copy(f.desiredAngles, ent->world.angles);
  else
    Math_QuatToAngles(turned, ent->world.angles);
  Math_Vec3Copy(ent->world.angles, ps->viewAngles);
  if (!fromMotion) {
    float fw[3];
    EntityForward(ent, fw);
    RestartHistory(f, fw);
  }
}

// Has to run after Agent_AIUpdateOrientation, which may change desiredAngles. When reference
// angles are set, root motion travels along them while the body faces desiredAngles.
void Agent_AIRotateAnimDelta(gentity* ent, float* d) {
  AIState* ai = StateOf(ent);
  const AgentAIFields& f = ai->agentAI;
  if (f.animMode != AGENT_ANIM_DELTAS) return;
  Axis3 axis;
  Math_AnglesToAxis(f.orientRefSet ? f.orientRefAngles : f.desiredAngles, axis);
  float out[3];
  Math_AxisLocalToWorld(d, axis, out);
  Math_Vec3Copy(out, d);
}

void Agent_AIPitchToGround(gentity* ent) {
  AIState* ai = StateOf(ent);
  const float flat[3] = {0.0f, ent->world.angles[1], ent->world.angles[2]};
  float fw[3], right[3], up[3];
  Math_AnglesToVectors(flat, fw, right, up);
  float start[3], end[3];
  // A negative offset puts the trace behind the origin, so v points forwards. A hit 40 units back
  // and 10 lower gives c 0.970 and a pitch of 14 degrees, stored as -14 because v rises.
  Math_Vec3MA(ent->world.origin, ai->agentAI.hindLegsTraceOffset, fw, start);
  Math_Vec3Copy(start, end);
  start[2] += 18.0f;
  end[2] -= 18.0f;
  TraceResult tr{};
  G_TraceWorld(&tr, start, end, &ent->world.box, kNoEntity, kPitchTraceMask);
  float pitch = 0.0f;
  // Starting in solid, or finding no ground in the 36 unit sweep, leaves the pitch level.
  if (!tr.startSolid && !tr.allSolid && tr.fraction < 1.0f) {
    float hit[3], v[3];
    for (int32_t i = 0; i < 3; ++i) hit[i] = start[i] + (end[i] - start[i]) * tr.fraction;
    Math_Vec3Sub(ent->world.origin, hit, v);
    if (Math_Vec3Normalize(v) > 0.0f) {
      float c = Math_Vec3Dot(v, fw);
      c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
      pitch = std::acos(c) / kDegToRad;
      if (v[2] > fw[2]) pitch = -pitch;
    }
  }
  ent->world.angles[0] = pitch;
  ent->world.angles[2] = 0.0f;
}

// Turns d into a velocity and sweeps ps->position. Returns 1 when the gravity branch finds the
// agent stuck, otherwise 0. Gravity mode does not move the agent by the height in d unless it is
// stuck, so a jump arc needs one of the other two modes.
int32_t Agent_AIPhysicsMove(gentity* ent, PlayerMoveContext* pm, const float* d, int32_t kind, int32_t time,
                            bool breakGlass, uint16_t* surface) {
  PlayerState* ps = pm->player;
  Math_Vec3Copy(ent->world.angles, ps->viewAngles);
  PlayerMoveLocals pml{};
  uint32_t yawBits;
  std::memcpy(&yawBits, &ps->viewAngles[1], sizeof(yawBits));
  pml.stepSeed = yawBits + static_cast<uint32_t>(time);
  BG_RandomStep(&pml.stepSeed);
  int32_t msec = time - ps->lastCommandTime;
  // The lower bound keeps ft above zero for the divisions below, even on a second call with the
  // same time. A displacement of 10 units over 50 ms becomes 200 units per second.
  msec = msec < 1 ? 1 : (msec > 200 ? 200 : msec);
  const float ft = static_cast<float>(msec) * 0.001f;
  pml.stepMsec = msec;
  pml.stepSeconds = ft;
  Math_Vec3Set(pml.moverUp, 0.0f, 0.0f, 1.0f);
  ps->lastCommandTime = time;
  Math_Vec3Copy(ps->position, pml.startOrigin);
  Math_Vec3Copy(ps->velocity, pml.startVelocity);
  BG_TraceGround(pm, &pml);
  *surface = static_cast<uint16_t>((static_cast<uint32_t>(pml.groundHit.surfaceFlags) >> 20) & 0x1f);
  // The glass test reaches a tenth of the move ahead, so a step stopped just short of a pane
  // still finds it.
  if (kind == AGENT_PHYS_GRAVITY) {
    if (pml.onGround) {
      // The projection works in place (it leaves a vector that needs no change as it is).
      Math_Vec3Set(ps->velocity, d[0] / ft, d[1] / ft, 0.0f);
      BG_ProjectOnSlope(ps->velocity, pml.groundHit.normal, ps->velocity);
      if ((pml.groundHit.surfaceFlags & 0x2) || (ps->moveFlags & MOVEF_KNOCKBACK)) {
        // Gravity is added and projected onto the slope again, so the agent slides down it instead
        // of being pushed into it.
        ps->velocity[2] -= static_cast<float>(ps->gravityAccel) * ft;
        BG_ProjectOnSlope(ps->velocity, pml.groundHit.normal, ps->velocity);
      }
      if (ps->velocity[0] != 0.0f || ps->velocity[1] != 0.0f) {
        if (breakGlass) AI_SmashGlassAhead(ent, d, &pm->box);
        BG_SlideAlongPlanes(pm, &pml, false);
      }
    } else {
      if (pml.nearGround) {
        // Near the ground without standing on it, a 12 unit trace upwards tells whether the box is
        // stuck. If so, d is applied without collision so the agent can work its way out; if not,
        // it is lifted 3 units before the sweep.
        float up[3] = {ps->position[0], ps->position[1], ps->position[2] + 12.0f};
        TraceResult tr{};
        BG_MoveTrace(pm, &tr, ps->position, up, &pm->box, ps->entityNumber, pm->contentMask);
        if (tr.startSolid || tr.allSolid) {
          for (int32_t i = 0; i < 3; ++i) ps->velocity[i] = d[i] / ft, ps->position[i] += d[i];
          return 1;
        }
        ps->position[2] += 3.0f;
      }
      float wish[3] = {d[0], d[1], 0.0f};
      const float speed = std::sqrt(wish[0] * wish[0] + wish[1] * wish[1]) / ft;
      Math_Vec3Normalize(wish);
      BG_AccelerateToward(ps, &pml, wish, speed, 1.0f);
      if (pml.hitGroundPlane) {
        float clipped[3];
        BG_ClipAgainstPlane(ps->velocity, pml.groundHit.normal, clipped);
        Math_Vec3Copy(clipped, ps->velocity);
      }
      if (breakGlass) AI_SmashGlassAhead(ent, d, &pm->box);
      BG_SlideAndStep(pm, &pml, true, false);
      BG_TraceGround(pm, &pml);
    }
  } else if (kind == AGENT_PHYS_NOCLIP) {
    for (int32_t i = 0; i < 3; ++i) ps->velocity[i] = d[i] / ft, ps->position[i] += d[i];
    if (breakGlass) AI_SmashGlassAhead(ent, d, &pm->box);
  } else {
    for (int32_t i = 0; i < 3; ++i) ps->velocity[i] = d[i] / ft;
    if (!IsZero(ps->velocity)) {
      if (breakGlass) AI_SmashGlassAhead(ent, d, &pm->box);
      BG_SlideAlongPlanes(pm, &pml, false);
    }
  }
  // Rounded after the position has moved, so storing 200.4 as 200 does not shorten this step.
  for (float& v : ps->velocity) v = std::round(v);
  return 0;
}

// Over 300 units flat and 50 up at speed 300, t is 1, upSpeed is 50 + 453.5 = 503.5 and endTime
// lies 1000 ms ahead; half way the arc is about 138 units above the start. Returns the flight time
// in seconds.
float Agent_AIStartJump(gentity* ent, const float* start, const float* end, float speed) {
  AIState* ai = StateOf(ent);
  AgentAIFields& f = ai->agentAI;
  AgentJumpMove& j = f.move.jump;
  Math_Vec3Copy(start, j.start);
  Math_Vec3Copy(end, j.end);
  j.speed = speed;
  const float dist = Math_Vec2Distance(start, end);
  const float t = speed > 0.0f ? dist / speed : 0.0f;
  // A jump with no horizontal distance lands at once (no division by a zero flight time).
  j.upSpeed = t > 0.0f ? (end[2] - start[2] + kJumpGravity * t * t) / t : 0.0f;
  j.startTime = level.time;
  j.endTime = level.time + static_cast<int32_t>(t * 1000.0f);
  j.reserved = 0;
  j.landed = 0;
  f.animMode = AGENT_ANIM_JUMP;
  return t;
}

void Agent_AIStartScriptedMove(gentity* ent, const float* start, const float* end, float seconds) {
  AIState* ai = StateOf(ent);
  AgentAIFields& f = ai->agentAI;
  f.animMode = AGENT_ANIM_SCRIPTED;
  AgentScriptedMove& m = f.move.scripted;
  Math_Vec3Copy(start, m.start);
  Math_Vec3Copy(end, m.end);
  m.startTime = level.time;
  // A duration of zero or less is over at once, and the next update heads straight for the end
  // point.
  m.endTime = level.time + static_cast<int32_t>(seconds * 1000.0f);
  m.rise = 0.0f;
}

void Agent_AIStartAnimAlign(gentity* ent, uint16_t anim, const float* origin, const float* angles) {
  AIState* ai = StateOf(ent);
  AgentAIFields& f = ai->agentAI;
  f.animMode = AGENT_ANIM_ALIGNED;
  f.orientMode = AGENT_ORIENT_ANGLE_ABS;
  Math_Vec3Copy(angles, f.desiredAngles);
  AgentAlignMove& a = f.move.align;
  a.anim = anim;
  Math_AnglesToAxis(angles, a.axis);
  Math_Vec3Copy(origin, a.origin);
  float t[3] = {0.0f, 0.0f, 0.0f}, q[4];
  Identity(q);
  if (!Agent_AIHooks().animDelta(ent, anim, t, q)) Math_Vec3Set(t, 0.0f, 0.0f, 0.0f);
  float w[3];
  Math_AxisLocalToWorld(t, a.axis, w);
  for (int32_t i = 0; i < 3; ++i) a.correction[i] = ent->world.origin[i] - (a.origin[i] + w[i]);
}

// Uses the animation's whole delta since its start rather than adding up frame steps, so the
// position does not drift. angles is both input and output; the result is the angle to the target
// before this turn.
float Agent_AIAnimAlignMove(gentity* ent, AIState* ai, float* p, float* angles) {
  AgentAIFields& f = ai->agentAI;
  AgentAlignMove& a = f.move.align;
  float t[3] = {0.0f, 0.0f, 0.0f}, r[4];
  Identity(r);
  if (!Agent_AIHooks().animDelta(ent, a.anim, t, r)) {
    Math_Vec3Set(t, 0.0f, 0.0f, 0.0f);
    Identity(r);
  }
  float w[3];
  Math_AxisLocalToWorld(t, a.axis, w);
  Math_Vec3Add(a.origin, w, p);
  Math_Vec3ApplyClamped(p, a.correction, 1.0f);
  float alignQuat[4], target[4], frameT[3], frameQ[4], current[4], turned[4];
  Math_AxisToQuat(a.axis, alignQuat);
  {
    Axis3 ra, aa, m;
    float rn[4] = {r[0], r[1], r[2], r[3]};
    if (Math_QuatNormalize(rn) == 0.0f) Identity(rn);
    Math_QuatToAxis(rn, ra);
    Math_AxisCopy(a.axis, aa);
    Math_AxisMultiply(ra, aa, m);
    Math_AxisToQuat(m, target);
  }
  RootDelta(ent, f, frameT, frameQ);
  QuatFromAnglesTimes(angles, frameQ, current);
  const float angle = Math_QuatRotateTowards(current, target, f.turnRate, turned);
  (void)alignQuat;
  // A parent that was freed under the agent lets it go.
  if (ent->tagLink && ent->tagLink->parent && !ent->tagLink->parent->isLive) G_EntityUnlinkIfLinked(ent);
  Math_QuatToAngles(turned, angles);
  return angle;
}

void Agent_AIMove(gentity* ent) {
  AIState* ai = StateOf(ent);
  AgentAIFields& f = ai->agentAI;
  AIPath& path = ai->head.path;
  PlayerState* ps = &ent->agentRec->ps;
  PlayerMoveContext pm{};
  pm.player = ps;
  pm.box = ent->world.box;
  // The fallback is the mask GScr_Method838A sets for "agent".
  pm.contentMask = static_cast<int32_t>(ent->moveClipMask ? ent->moveClipMask : 0x2820015u);
  pm.side = PMOVE_SIDE_SERVER;
  const int32_t oldSequence = ps->events.sequence;
  // Physics works on ps->position, so it must start from the entity's origin; the last line of
  // this function copies the result back.
  Math_Vec3Copy(ent->world.origin, ps->position);

  float d[3] = {0.0f, 0.0f, 0.0f};
  int32_t kind = f.physicsMode;
  // An aligned animation ignores the frozen flag and the script's physics mode, because collision
  // would pull the agent off its marks.
  if (f.animMode == AGENT_ANIM_ALIGNED) {
    float p[3];
    Agent_AIAnimAlignMove(ent, ai, p, ent->world.angles);
    Math_Vec3Copy(ent->world.angles, f.desiredAngles);
    Math_Vec3Copy(ent->world.angles, ps->viewAngles);
    Math_Vec3Sub(p, ent->world.origin, d);
    kind = AGENT_PHYS_NOCLIP;
  } else if (!(ps->moveFlags & MOVEF_FROZEN)) {
    float rotation[4];
    Agent_AIComputeMove(ent, d, rotation);
    Agent_AIUpdateOrientation(ent, &pm, d, rotation);
    Agent_AIRotateAnimDelta(ent, d);
  }

  bool breakGlass = false;
  if (AIPath_HasPath(&path)) {
    if (f.aiState == AGENT_AI_TRAVERSE) {
      breakGlass = true;
    } else if ((path.flags & AIPATH_WALKED) && path.lookDist < 100.0f && path.lookIndex >= 0 &&
               path.lookIndex < path.count) {
      // Outside a traversal, glass breaks only on a walked path whose look point is under 100
      // units away and whose node carries the flag. Waypoints may have no node, hence the range
      // check.
      const int32_t node = path.waypoints[path.lookIndex].node;
      if (node >= 0 && node < PathNode_GetSpawnedCount() && (PathNode_FromIndex(node)->spawnflags & kNodeBreakGlass))
        breakGlass = true;
    }
  }
  const int32_t r = Agent_AIPhysicsMove(ent, &pm, d, kind, level.time, breakGlass, &f.surfaceType);
  if (kind != AGENT_PHYS_NOCLIP) {
    // Scripts hear only the change into or out of solid. Getting out also drops the path and
    // returns to idle, since that path was followed without collision. Noclip moves leave inSolid
    // as it was.
    if (!f.inSolid && r == 1) {
      Notify(ent, "insolid");
    } else if (f.inSolid && r == 0) {
      AIPath_Clear(&path);
      Agent_AISetState(ent, AGENT_AI_IDLE);
      Notify(ent, "notinsolid");
    }
    f.inSolid = r == 1 ? 1 : 0;
  }
  if (f.animMode == AGENT_ANIM_CODE_MOVE || f.animMode == AGENT_ANIM_CODE_MOVE_SLIDE) {
    float v[3];
    Math_Vec3Copy(ps->velocity, v);
    if (Math_Vec3Normalize(v) == 0.0f) Math_Vec3Set(v, 0.0f, 0.0f, 0.0f);
    // Direction comes from the velocity after collision and length from the step that was asked
    // for, so an agent sliding along a wall comes to face along it.
    Math_Vec3Scale(v, Math_Vec3Length(d), v);
    Agent_AIRecordMove(ai, v);
  }
  if (f.hindLegsTraceOffset != 0.0f && !f.oriented && ps->groundEntity != kNoEntity &&
      f.physicsMode == AGENT_PHYS_GRAVITY && !AnimClassIsFourLegged(ent)) {
    Agent_AIPitchToGround(ent);
    Math_Vec3Copy(ent->world.angles, ps->viewAngles);
  }
  if (ps->events.sequence != oldSequence) ent->lastEventTime = ent->serverEventTime = level.time;
  // The facing is settled by now, so it is kept across the copy from PlayerState and put back.
  const float angles[3] = {ent->world.angles[0], ent->world.angles[1], ent->world.angles[2]};
  G_UpdateEntityFromPlayerState(ps, ent, ps->lastCommandTime, true);
  Math_Vec3Copy(ent->entityState.positionTrajectory.base, ent->world.origin);
  Math_Vec3Copy(angles, ent->world.angles);
  ent->world.box = pm.box;
  Agent_ProcessEvents(ent, oldSequence);
  // Linked after origin and box are final, and before the search for touched entities.
  SV_LinkWorldEntity(&ent->world);
  G_TouchEntitiesFromMove(ent, &pm);
  Math_Vec3Copy(ps->position, ent->world.origin);
}
