// The animation-class agent driver: state machine, goal, path progress and traversal start.
#include "ai/bots/agent_ai.h"

#include <cmath>
#include <cstring>

#include "ai/bots/agent.h"
#include "ai/bots/agent_life.h"
#include "ai/bots/ai_state.h"
#include "ai/nav/ai_ent_handle.h"
#include "ai/nav/ai_helpers.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/node_claim.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/path_search.h"
#include "ai/nav/sentient.h"
#include "anim/anim_class.h"
#include "anim/dobj.h"
#include "anim/xanim_play.h"
#include "core/math.h"
#include "database/assets/models.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_level_scripts.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_scriptable.h"
#include "game/world/g_trace.h"
#include "game/world/missiles/g_platform_carry.h"
#include "script/scr_fields.h"
#include "script/scr_vm.h"
#include "server/sv_world.h"

namespace {

// Also used as an exclusive upper bound: blocker numbers from 0 to 2046 index g_entities, and 2047
// means nobody is in the way.
constexpr int32_t kNoEntity = 2047;
constexpr int32_t kPathClipMask = 0x2820015;
constexpr float kVerticalWindow = 80.0f;

// Indexed directly by the AGENT_AI_* values, so the order here must match them. Scripts receive
// these strings in the state callback.
const char* const kStateNames[] = {"none", "idle", "move", "traverse", "melee", "scripted"};

// ---- Default script side ----

uint16_t DefaultStateCallback(gentity* ent, const char* newState, const char* oldState) {
  // Returning 0 means no thread: the driver then has nothing to release, and DefaultThreadAlive
  // reports it as finished.
  const uint32_t fn = g_scriptCallbacks.scriptedAgent1;
  if (!fn || !Scr_IsRunning()) return 0;
  // The first value pushed is the last argument: the script receives (old, new).
  Scr_ReturnText(newState);
  Scr_ReturnText(oldState);
  return G_RunScriptOnEntity(ent, fn, 2);
}

void DefaultReleaseCallback(gentity* ent) {
  const uint32_t fn = g_scriptCallbacks.scriptedAgent2;
  if (!fn || !Scr_IsRunning()) return;
  // Nothing keeps this thread's handle, so it is released as soon as it has been started.
  Scr_ReleaseThread(G_RunScriptOnEntity(ent, fn, 0));
}

bool DefaultThreadAlive(uint16_t thread) { return thread != 0 && Scr_IsThreadAlive(thread); }

void DefaultReleaseThread(uint16_t thread) {
  if (thread) Scr_ReleaseThread(thread);
}

// argKind selects the single optional argument: 1 pushes vec, 2 pushes arg, and any other value
// sends the bare notify. The argument has to be on the script stack before the notify, and count
// must match what was pushed.
void DefaultNotify(gentity* ent, const char* name, int32_t argKind, const float* vec, gentity* arg) {
  if (!Scr_IsRunning()) return;
  int32_t count = 0;
  if (argKind == 1) {
    Scr_ReturnVector(vec);
    count = 1;
  } else if (argKind == 2) {
    G_ScriptPushEntityOrUndefined(arg);
    count = 1;
  }
  G_EntityNotify(ent, G_ScrConstString(name), count);
}

// Returns false when the entity has no DObj, leaving both outputs untouched. The DObj call takes
// rotation before translation, the reverse of this hook's parameter order.
bool DefaultRootDelta(gentity* ent, float* translation, float* rotation) {
  const DObj* obj = DObj_GetForEntity(ent);
  if (!obj) return false;
  DObj_CalcAnimDeltaBetween(obj, 0, rotation, translation, false);
  return true;
}

bool DefaultAnimDelta(gentity* ent, uint16_t anim, float* translation, float* rotation) {
  const DObj* obj = DObj_GetForEntity(ent);
  if (!obj) return false;
  DObj_CalcAnimDelta(obj, anim, rotation, translation);
  return true;
}

const AgentAIScriptHooks kDefaultHooks = {DefaultStateCallback, DefaultReleaseCallback, DefaultThreadAlive,
                                          DefaultReleaseThread, DefaultNotify,          DefaultRootDelta,
                                          DefaultAnimDelta};
// One table shared by all agents. It starts as the defaults, so the driver can call any hook
// without a null check.
AgentAIScriptHooks s_hooks = kDefaultHooks;

AIState* StateOf(const gentity* ent) { return Agent_GetAIState(ent); }

// Needs a non-null agentRec; Agent_AIThink checks that before calling.
PlayerState* PsOf(gentity* ent) { return &ent->agentRec->ps; }

// A flat circle test with a separate height limit, both strict. With r = 2, a point 1.5 away on
// the ground and 79 higher passes, while one 80 higher fails.
bool Within2D(const float* a, const float* b, float r) {
  const float dx = a[0] - b[0], dy = a[1] - b[1];
  return dx * dx + dy * dy < r * r && std::fabs(a[2] - b[2]) < kVerticalWindow;
}

void Notify(gentity* ent, const char* name) { s_hooks.notify(ent, name, 0, nullptr, nullptr); }
void NotifyVec(gentity* ent, const char* name, const float* v) { s_hooks.notify(ent, name, 1, v, nullptr); }

// Zeroing the handle after the release keeps a later call from releasing the same thread twice.
void ReleaseStateThread(AgentAIFields& f) {
  if (f.stateThread) s_hooks.releaseThread(f.stateThread);
  f.stateThread = 0;
}

bool IsJumpOnItsSide(const pathnode* node) { return node && PathNode_IsJumpType(node) && !PathNode_IsUpright(node); }

void ForwardOf(const gentity* ent, float* out) {
  float right[3], up[3];
  Math_AnglesToVectors(ent->world.angles, out, right, up);
}

// Leaves a finished traversal or melee by looking for a path again. When Agent_AIUpdatePath
// returns true it has already entered the traverse state, so choosing move or idle afterwards
// would overwrite it.
void Resume(gentity* ent, AIState* ai) {
  AgentAIFields& f = ai->agentAI;
  ai->head.path.flags |= AIPATH_OWNER_START_FULL;
  if (Agent_AIUpdatePath(ent)) return;
  f.exactEnd = f.stopSoonSent = f.traverseSoonSent = 0;
  Agent_AISetState(ent, AIPath_HasPath(&ai->head.path) ? AGENT_AI_MOVE : AGENT_AI_IDLE);
}

void ClampLook(float* a) {
  if (*a > 70.0f) *a = 70.0f;
  if (*a < -70.0f) *a = -70.0f;
}

// The look angles live on the entity, where the anim class and the clients read them.
void SetLookAngles(gentity* ent, float pitch, float yaw) {
  // The entity state words are integers, so the float's bits are copied in unconverted.
  std::memcpy(BG_EntityWord(&ent->entityState, ES_WORD_AIM_OFFSET_A), &pitch, sizeof(float));
  std::memcpy(BG_EntityWord(&ent->entityState, ES_WORD_AIM_OFFSET_B), &yaw, sizeof(float));
}

}  // namespace

// Starts from the defaults each time, so a partly filled table replaces just the hooks it sets,
// and null restores the defaults. Hooks from an earlier call do not carry over.
void Agent_AISetScriptHooks(const AgentAIScriptHooks* hooks) {
  s_hooks = kDefaultHooks;
  if (!hooks) return;
  if (hooks->stateCallback) s_hooks.stateCallback = hooks->stateCallback;
  if (hooks->releaseCallback) s_hooks.releaseCallback = hooks->releaseCallback;
  if (hooks->threadAlive) s_hooks.threadAlive = hooks->threadAlive;
  if (hooks->releaseThread) s_hooks.releaseThread = hooks->releaseThread;
  if (hooks->notify) s_hooks.notify = hooks->notify;
  if (hooks->rootDelta) s_hooks.rootDelta = hooks->rootDelta;
  if (hooks->animDelta) s_hooks.animDelta = hooks->animDelta;
}

// Internal to the motion file: the hooks in force.
const AgentAIScriptHooks& Agent_AIHooks() { return s_hooks; }

// Out-of-range values give "none", which keeps the table lookup in bounds.
const char* Agent_AIStateName(int32_t state) {
  return state >= 0 && state <= AGENT_AI_SCRIPTED ? kStateNames[state] : "none";
}

// Resets the agent part of an AI state and binds it to ent and, when there is one, to its
// sentient. It can run again on a used record: agentAIMark tells whether the handles in agentAI
// hold links that must be undone first.
void Agent_InitAgentAI(AIState* ai, gentity* ent) {
  if (ai->agentAIMark) {
    // Handles are unlinked before their bytes are cleared.
    EntHandle_Set(&ai->agentAI.goalEntity, nullptr);
    EntHandle_Set(&ai->agentAI.lookTarget, nullptr);
  }
  ai->agentAIMark = 1;
  AIStateHead& h = ai->head;
  // These handles are unlinked for the same reason, whatever the mark says, because the memset
  // below covers the head as well.
  EntHandle_SetSentient(&h.watchedSentient, -1);
  for (AIEntityWatch& w : h.watches) EntHandle_Set(&w.ent, nullptr);
  // Clears from the start of the record to the end of agentAI. The mark was set earlier, so it
  // must lie outside this span to survive.
  std::memset(static_cast<void*>(ai), 0, offsetof(AIState, agentAI) + sizeof(AgentAIFields));
  h.entity = ent;
  AIPath_InitRecord(&h.path);
  h.path.clipMask = kPathClipMask;
  AgentAIFields& f = ai->agentAI;
  // Done after the clear, which would otherwise wipe h.sentient. The link runs both ways: the head
  // points to the sentient and the sentient back to this state.
  if (Sentient* s = ent->sentientRec) {
    h.sentient = s;
    s->ai = ai;
    if (ent->agentRec) Sentient_SetTeam(s, ent->agentRec->state.team);
    Sentient_SetEnemy(s, nullptr, true);
    Sentient_InvalidateNearestNode(s);
    EntHandle_Set(&s->scriptTargetEnt, nullptr);
    s->scriptTargetHasTagEye = 0;
    s->entityTargetThread = 0.0f;
    s->iThreatBias = 0;
    s->iThreatBiasGroupIndex = 0;
    s->prevClaimedNode = nullptr;
    s->maxVisibleDist = 8192.0f;
    s->attackerAccuracy = 1.0f;
    Math_Vec3Copy(ent->world.origin, s->oldOrigin);
  }
  // This is 8192 squared, matching the sentient's maxVisibleDist above.
  h.maxSightDistSq = 67108864.0f;
  f.aiState = AGENT_AI_NONE;
  f.animMode = AGENT_ANIM_CODE_MOVE;
  f.physicsMode = AGENT_PHYS_GRAVITY;
  f.orientMode = AGENT_ORIENT_MOTION;
  f.stateThread = 0;
  f.animScaleXY = f.animScaleZ = 1.0f;
  f.turnRate = f.pathTurnRate = 0.17453f;
  // The goal starts at the agent's own position. With the goal radius of 4 set below, the first
  // path update finds it already there and searches for nothing.
  Math_Vec3Copy(ent->world.origin, f.goalPos);
  // Zero is a valid node index, so the cleared value would name a real node; -1 means no goal
  // node.
  f.goalNode = -1;
  EntHandle_Set(&f.goalEntity, nullptr);
  EntHandle_Set(&f.lookTarget, nullptr);
  f.stateLocked = 0;
  f.sharpTurnDist = 64;
  // Also not left at zero, since Agent_AIIsGoalBlocked would take 0 as a real entity number.
  f.blockingEntity = kNoEntity;
  f.goalRadius = 4.0f;
  f.traverseSoonDist = f.stopSoonDist = 100;
  f.jumpCost = 0.9f;
  f.traverseCost = 1.0f;
  f.runCost = 1.0f;
  f.jumpPairCost = 2.0f;
}

// Undoes what the driver holds: handles, the state thread, the claimed node and the path. A null
// or no longer live ent is accepted, but then the script callback and the node release are
// skipped.
void Agent_ReleaseAgentAI(AIState* ai, gentity* ent) {
  if (ai->agentAIMark == 0) return;
  AgentAIFields& f = ai->agentAI;
  EntHandle_Set(&f.lookTarget, nullptr);
  EntHandle_Set(&f.goalEntity, nullptr);
  if (f.stateThread) {
    // The callback comes before the thread is released, and runs just for an agent that has a
    // state thread.
    if (ent && ent->isLive) s_hooks.releaseCallback(ent);
    ReleaseStateThread(f);
  }
  if (ent && ent->isLive && ai->head.sentient && ai->head.sentient->claimedNode)
    Sentient_ReleaseClaimedNode(ai->head.sentient);
  if (AIPath_HasPath(&ai->head.path)) AIPath_Clear(&ai->head.path);
}

// Switches state and starts its script thread, returning the handle, or 0 without a thread or
// agent state. Entering the current state again is not filtered out: the old thread is released
// and a new one started. The path is left alone, so callers that want it gone clear it themselves.
uint16_t Agent_AISetState(gentity* ent, int32_t n) {
  AIState* ai = StateOf(ent);
  if (!ai || !ai->agentAIMark) return 0;
  AgentAIFields& f = ai->agentAI;
  const int32_t old = f.aiState;
  ReleaseStateThread(f);
  f.aiState = n;
  f.stateLocked = 0;
  if (n == AGENT_AI_IDLE) {
    f.animMode = AGENT_ANIM_CODE_MOVE;
  } else if (n == AGENT_AI_MOVE) {
    f.animMode = AGENT_ANIM_CODE_MOVE;
    // Rearms the one-shot notifies and drops any pending exact end, so a fresh move heads for the
    // real goal.
    f.exactEnd = f.stopSoonSent = f.traverseSoonSent = 0;
    std::memset(f.moveHistory, 0, sizeof(f.moveHistory));
    f.moveHistoryIndex = 0;
  } else if (n == AGENT_AI_MELEE) {
    f.orientMode = AGENT_ORIENT_ANGLE_ABS;
    if (gentity* enemy = AI_GetEnemyEntity(ai)) {
      float dir[3];
      Math_Vec3Sub(enemy->world.origin, ent->world.origin, dir);
      // Flattening the direction turns the agent in yaw alone, with no tilt toward a higher or
      // lower enemy. Without an enemy, desiredAngles keeps its earlier value.
      dir[2] = 0.0f;
      Math_VecToAngles(dir, f.desiredAngles);
    }
    f.animMode = AGENT_ANIM_DELTAS;
    f.physicsMode = AGENT_PHYS_NOCLIP;
  }
  // Called last, so the mode changes above are already in place when the script side runs.
  f.stateThread = s_hooks.stateCallback(ent, Agent_AIStateName(n), Agent_AIStateName(old));
  return f.stateThread;
}

// Same as Agent_AISetState with the idle state, except that animMode is left as it is.
// Agent_AIThink uses it to leave the initial "none" state.
void Agent_AIEnterIdle(gentity* ent) {
  AIState* ai = StateOf(ent);
  if (!ai || !ai->agentAIMark) return;
  AgentAIFields& f = ai->agentAI;
  const int32_t old = f.aiState;
  ReleaseStateThread(f);
  f.aiState = AGENT_AI_IDLE;
  f.stateLocked = 0;
  f.stateThread = s_hooks.stateCallback(ent, Agent_AIStateName(AGENT_AI_IDLE), Agent_AIStateName(old));
}

// Runs one agent's frame. Thinking comes first, so the head look and the scriptable copy below
// work from where the agent stands after its move.
void Agent_AIFrame(gentity* ent) {
  AIState* ai = StateOf(ent);
  if (!ai || !ai->agentAIMark || !ent->agentRec) return;
  Agent_AIThink(ent);
  AgentAIFields& f = ai->agentAI;
  const uint32_t word = static_cast<uint32_t>(*BG_EntityWord(&ent->entityState, ES_WORD_ANIMS));
  const AnimClass* cls = nullptr;
  // Without the low bit no anim class is looked up; cls stays null and the body takes the ordinary
  // head-look branches below.
  if (word & 1u) {
    AnimClassEntity e{};
    e.entityNumber = G_EntityNumber(ent);
    e.entityType = ent->entityState.kind;
    e.packedAnimState = word;
    cls = AnimClass_GetForEntity(&e);
  }
  if (cls && cls->poseControlKind == ANIMCLASS_POSE_BONE0) {
    // Four-legged bodies follow the ground's pitch; the ground probe lives with the shared
    // movement rules, so only the sentient's last origin is kept here.
    if (ai->head.sentient) Math_Vec3Copy(ent->world.origin, ai->head.sentient->oldOrigin);
  } else if (gentity* target = EntHandle_Get(&f.lookTarget)) {
    // A target out of sight leaves the head where it last looked.
    if (AI_CanSeeEntityDefault(ai, target)) {
      float dir[3], angles[3];
      Math_Vec3Sub(target->world.origin, ent->world.origin, dir);
      Math_VecToAngles(dir, angles);
      // The look is stored relative to the body and held within 70 degrees on each axis. A body at
      // yaw 10 with a target at yaw 100 is 90 degrees off, so the head stops at 70.
      float pitch = Math_AngleDiff180(angles[0], ent->world.angles[0]);
      float yaw = Math_AngleDiff180(angles[1], ent->world.angles[1]);
      ClampLook(&pitch);
      ClampLook(&yaw);
      SetLookAngles(ent, pitch, yaw);
    }
  } else {
    // With no look target the head returns to straight ahead.
    SetLookAngles(ent, 0.0f, 0.0f);
  }
  if (G_ScriptableOwnsEntity(ent)) {
    G_CopyEntityPoseToScriptable(ent);
    G_ScriptableThink(ent);
  }
}

// One step of the state machine: perception, then state changes, then Agent_AIMove. Path work goes
// through Agent_AIUpdatePath, whose true result means a traversal has just begun and the state is
// already traverse. Dead agents leave before any of it.
void Agent_AIThink(gentity* ent) {
  AIState* ai = StateOf(ent);
  if (!ai || !ai->agentAIMark || !ent->agentRec) return;
  if (ent->agentRec->controlFlags & AGENT_DEAD) return;
  AgentAIFields& f = ai->agentAI;
  AIPath& path = ai->head.path;
  PlayerState* ps = PsOf(ent);
  // On the first think the agent just enters idle; sight and threats are first updated on the next
  // one. The switch below then sees the idle state in this same call.
  if (f.aiState == AGENT_AI_NONE) {
    Agent_AIEnterIdle(ent);
  } else {
    AI_UpdateSight(ai);
    AI_UpdateThreats(ai);
  }
  // This comes from the player state's frozen flag, not from the AGENT_AI_SCRIPTED state.
  const bool scripted = (ps->moveFlags & MOVEF_FROZEN) != 0;
  switch (f.aiState) {
    case AGENT_AI_IDLE:
      if (!scripted && !f.stateLocked) {
        // A traversal has started, so switching to move here would cancel it.
        if (Agent_AIUpdatePath(ent)) break;
        if (AIPath_HasPath(&path)) Agent_AISetState(ent, AGENT_AI_MOVE);
      }
      break;
    case AGENT_AI_MOVE: {
      // The path is kept, so once the flag clears the idle case can pick it up and move on.
      if (scripted) {
        Agent_AISetState(ent, AGENT_AI_IDLE);
        break;
      }
      const bool t = Agent_AIUpdatePath(ent);
      if (!AIPath_HasPath(&path)) {
        // The search failed or the path was dropped. If t is set the state has already changed and
        // must stay.
        if (!t && !f.stateLocked) Agent_AISetState(ent, AGENT_AI_IDLE);
        break;
      }
      float g[3], goal[3];
      AIPath_GetGoalWorldPos(&path, g);
      // Measured to the end of the path, which can differ from the goal when the goal has moved.
      const float d2 = Math_Vec3DistanceSq(ent->world.origin, g);
      const bool blocked = Agent_AIIsGoalBlocked(ent, ai, g);
      // An exact end is an intermediate stop: within 2 units it reports the waypoint and stays in
      // move, and the next path update aims at the real goal again.
      if (f.exactEnd) {
        if (d2 < 4.0f) {
          f.exactEnd = 0;
          Notify(ent, "waypoint_reached");
        } else if (blocked) {
          Agent_AINotifyPathBlocked(ent, ai);
        }
      } else if (!t && !f.stateLocked) {
        Agent_AIGetGoalPosition(ai, goal);
        // Three ways to finish: close to the path's end, close to the goal itself, or an entity
        // standing on the path's end. A blocked end counts as arrival here, while an exact end
        // reports "path_blocked" instead.
        if (Within2D(ent->world.origin, g, 2.0f) || blocked || Within2D(ent->world.origin, goal, 2.0f)) {
          Notify(ent, "goal_reached");
          AIPath_Clear(&path);
          Agent_AISetState(ent, AGENT_AI_IDLE);
        }
      }
      // Sent once per path, on the last leg: waypoints are indexed back from the goal, so
      // lookIndex 0 is the goal end. With the default of 100 it fires below a squared distance of
      // 10000.
      if (!f.stopSoonSent && d2 < static_cast<float>(f.stopSoonDist) * f.stopSoonDist && path.lookIndex == 0) {
        Notify(ent, "stop_soon");
        f.stopSoonSent = 1;
      }
      // The same kind of one-shot cue for a traversal still ahead. A traverseSoonDist of 0 turns
      // it off.
      if (path.traversalIndex > 0 && !f.traverseSoonSent && f.traverseSoonDist > 0) {
        float w[3];
        AIPath_GetWaypointPos(&path, path.traversalIndex, w);
        if (Math_Vec3DistanceSq(ent->world.origin, w) < static_cast<float>(f.traverseSoonDist) * f.traverseSoonDist) {
          Notify(ent, "traverse_soon");
          f.traverseSoonSent = 1;
        }
      }
      break;
    }
    case AGENT_AI_TRAVERSE: {
      // The script thread drives the traversal; the state ends when that thread does.
      if (f.stateThread && s_hooks.threadAlive(f.stateThread)) break;
      // Waypoints count down toward the goal, so traversalIndex - 1 is the far side of the
      // traversal. An oriented agent within 16 units of it is placed exactly there.
      if (f.oriented && path.traversalIndex > 0) {
        float w[3];
        AIPath_GetWaypointPos(&path, path.traversalIndex - 1, w);
        if (Math_Vec3DistanceSq(ent->world.origin, w) < 256.0f) Agent_SetOrigin(ent, w, false);
      }
      float g[3];
      AIPath_GetGoalWorldPos(&path, g);
      if (AIPath_HasPath(&path) && Math_Vec3DistanceSq(ent->world.origin, g) < 64.0f) {
        Notify(ent, "goal_reached");
        AIPath_Clear(&path);
        Agent_AISetState(ent, AGENT_AI_IDLE);
      } else {
        // Agent_AIUpdatePath keeps an existing path while the state is traverse, and Resume calls
        // it before the state changes. Without this clear the old path would be reused.
        AIPath_Clear(&path);
        Resume(ent, ai);
      }
      break;
    }
    case AGENT_AI_MELEE:
      if (f.animScaleXY == 0.0f || scripted) Math_Vec3Set(ps->velocity, 0.0f, 0.0f, 0.0f);
      // Melee lasts until its thread has ended and the state is unlocked; then the agent looks for
      // a path again.
      if (!f.stateLocked && !(f.stateThread && s_hooks.threadAlive(f.stateThread))) Resume(ent, ai);
      break;
    default:
      break;
  }
  // Moves in whatever state the switch left, idle and scripted included.
  Agent_AIMove(ent);
}

// Order of preference: a goal entity, then a valid goal node, then the fixed goalPos. The entity's
// position is read afresh on each call, so a moving goal is followed.
void Agent_AIGetGoalPosition(const AIState* ai, float* out) {
  const AgentAIFields& f = ai->agentAI;
  if (const gentity* e = EntHandle_Get(&f.goalEntity)) {
    Math_Vec3Copy(e->world.origin, out);
  } else if (const pathnode* n = Agent_AIGetGoalNode(ai)) {
    PathNode_GetOrigin(n, out);
  } else {
    Math_Vec3Copy(f.goalPos, out);
  }
}

// Gives null for -1 and for an index beyond the spawned nodes.
pathnode* Agent_AIGetGoalNode(const AIState* ai) {
  const int32_t n = ai->agentAI.goalNode;
  return n >= 0 && n < PathNode_GetSpawnedCount() ? PathNode_FromIndex(n) : nullptr;
}

// Decides whether the current path still serves, searches for a new one if not, then starts a
// traversal or smooths the path. It returns true just when a traversal began; false covers
// success, arrival and failure alike, so callers test AIPath_HasPath to tell them apart.
bool Agent_AIUpdatePath(gentity* ent) {
  AIState* ai = StateOf(ent);
  if (!ai || !ai->agentAIMark) return false;
  AgentAIFields& f = ai->agentAI;
  AIPath& path = ai->head.path;
  float target[3];
  if (f.exactEnd)
    Math_Vec3Copy(f.exactEndPos, target);
  else
    Agent_AIGetGoalPosition(ai, target);
  const float* o = ent->world.origin;
  const float d2 = Math_Vec3DistanceSq(o, target);
  bool need = true;
  bool searched = false;
  if (f.exactEnd && d2 < 1.0f) {
    need = false;
  } else if (!f.exactEnd && Within2D(o, target, f.goalRadius)) {
    // Sent on each update made inside the goal radius, not once per arrival. The path is not
    // cleared here.
    Notify(ent, "goal_reached");
    need = false;
  } else if (AIPath_HasPath(&path)) {
    float g[3];
    AIPath_GetGoalWorldPos(&path, g);
    const float g2 = Math_Vec3DistanceSq(g, target);
    const bool entityOrNode = EntHandle_Get(&f.goalEntity) != nullptr || Agent_AIGetGoalNode(ai) != nullptr;
    // Keeps the path when its end is within 2 units of the target, during a traversal, or when an
    // entity or node goal is less than 128 from the path's end while the agent is over 256 away. A
    // goal that drifted 100 units keeps the path for an agent 300 away, but causes a new search at
    // 200.
    if (g2 < 4.0f || f.aiState == AGENT_AI_TRAVERSE || (entityOrNode && g2 < 16384.0f && d2 > 65536.0f)) {
      need = false;
    } else {
      float dropped[3];
      // The target may be above the floor while the path ends on it, so a copy dropped to the
      // ground is compared before giving the path up.
      Math_Vec3Copy(target, dropped);
      AI_DropPointToGround(dropped, nullptr);
      if (Math_Vec3DistanceSq(g, dropped) < 1.0f) need = false;
    }
  }
  if (AIPath_HasPath(&path) && path.lookArea < 1.0f && f.aiState != AGENT_AI_TRAVERSE) {
    NotifyVec(ent, "bad_path", target);
    need = true;
  }
  // Once a path is more than 500 old, it is rebuilt if another entity has claimed the node being
  // headed for. Waypoints beyond a pending traversal are not checked.
  if (AIPath_HasPath(&path) && path.lookIndex >= path.traversalIndex && level.time - path.buildTime > 500 &&
      f.aiState != AGENT_AI_TRAVERSE && path.lookIndex >= 0 && path.lookIndex < path.count) {
    const int32_t node = path.waypoints[path.lookIndex].node;
    if (node >= 0 && node < PathNode_GetSpawnedCount() && PathNode_IsClaimedByOther(G_EntityNumber(ent), PathNode_FromIndex(node)))
      need = true;
  }
  bool force = false;
  if (need) {
    // The old path goes before the search, so on failure the agent is left with none and the move
    // state falls back to idle.
    AIPath_Clear(&path);
    path.team = ai->head.sentient ? ai->head.sentient->eTeam : 0;
    AIPathQuery q = AIPathQuery_Neutral();
    Agent_AIBuildPathQuery(ent, &q, target);
    if (!q.startNode || !q.goalNode) {
      NotifyVec(ent, "bad_path", target);
      return false;
    }
    if (AIPath_IsLookAreaOutOfRange(&path)) path.flags |= AIPATH_OWNER_START_FULL;
    // Read before the search runs, because the smoothing step afterwards depends on it.
    force = (path.flags & AIPATH_OWNER_START_FULL) != 0;
    // Bit 0 of allowFlags, the one that allows jumps, also selects the agent form of the search.
    const int32_t ok = (f.allowFlags & 1) ? AIPath_RunAgentQuery(&q) : AIPath_RunQuery(&q);
    searched = true;
    if (ok) {
      if (!f.exactEnd) {
        // A new path may send its one-shot cues again. Paths to an exact end stay silent and leave
        // the flags alone.
        f.stopSoonSent = f.traverseSoonSent = 0;
        Notify(ent, "path_set");
      }
      // A value no valid lookIndex can equal, so Agent_AISmoothPath does not treat the new path's
      // first waypoint as already handled.
      path.agentMark = path.count;
    } else {
      NotifyVec(ent, "bad_path", target);
    }
  }
  if (AIPath_HasPath(&path)) {
    if (!f.stateLocked && Agent_AIStartTraversal(ent, &path)) return true;
    Agent_AISmoothPath(ai, searched && force && !f.exactEnd);
  }
  return false;
}

// Fills the query and picks its start and goal nodes, either of which may come back null; the
// caller must check. The positions are stored as pointers into ent and target, so both must stay
// alive until the search is done. In allowFlags, 1 allows jumps, 2 ladders, 4 a crouch box and 8 a
// prone box.
void Agent_AIBuildPathQuery(gentity* ent, AIPathQuery* q, const float* target) {
  AIState* ai = StateOf(ent);
  AgentAIFields& f = ai->agentAI;
  AIPath& path = ai->head.path;
  q->path = &path;
  q->startPos = ent->world.origin;
  q->goalPos = target;
  q->allowTraversals = 1;
  q->allowJumps = f.allowFlags & 1;
  q->allowLadders = (f.allowFlags >> 1) & 1;
  q->randomizePenalties = 0;
  q->entityNum = G_EntityNumber(ent);
  q->badPlacePenalty = 1.0f;
  const Bounds& box = ent->world.box;
  // The search half-height is the body's plus 17, capped at 36: a half-height of 15 gives 32,
  // while 36 would give 53 and is cut to 36.
  const float window = std::fmin(box.halfSize[2] + 17.0f, 36.0f);
  Bounds queryBox = box;
  queryBox.halfSize[2] = window;
  PathNodeQuery nq{};
  nq.clipMask = path.clipMask ? static_cast<int32_t>(path.clipMask) : kPathClipMask;
  nq.typeMask = -2;
  nq.radius = 192.0f;
  nq.box = &queryBox;
  nq.entityNum = q->entityNum;
  nq.allowCrouchBox = (f.allowFlags & 4) ? 1 : 0;
  nq.allowProneBox = (f.allowFlags & 8) ? 1 : 0;
  NodeQueryHit hits[64];
  int32_t count = 0;
  pathnode* start = nullptr;
  if (f.oriented) {
    float forward[3];
    ForwardOf(ent, forward);
    start = PathNode_FindNearestFacing(ent->world.origin, nq.clipMask, hits, 64, -2, 192.0f, window, forward, &count);
  } else {
    nq.origin = ent->world.origin;
    start = PathNode_QueryNearest(&nq, hits, 64, &count);
  }
  // Nodes were found but none was accepted. An agent in solid or without a path then takes the
  // first listed node it may use, skipping jump nodes lying on their side.
  if (!start && count > 0 && (f.inSolid || !AIPath_HasPath(&path))) {
    for (int32_t i = 0; i < count; ++i) {
      pathnode* n = hits[i].node;
      if (IsJumpOnItsSide(n) || !PathNode_IsUsableBy(n, q->entityNum)) continue;
      start = n;
      break;
    }
  }
  pathnode* goal = nullptr;
  pathnode* goalNode = Agent_AIGetGoalNode(ai);
  count = 0;
  // A goal on a sideways jump node is matched by the way that node faces. An exact end ignores the
  // goal node, as its target is a different point.
  if (!f.exactEnd && IsJumpOnItsSide(goalNode)) {
    float forward[3];
    PathNode_GetForward2D(goalNode, forward);
    forward[2] = 0.0f;
    goal = PathNode_FindNearestFacing(target, nq.clipMask, hits, 64, -2, 192.0f, window, forward, &count);
  } else {
    // The start's query is reused with another origin; overwriting hits is fine because start
    // points at the node itself, not into the array.
    nq.origin = target;
    goal = PathNode_QueryNearest(&nq, hits, 64, &count);
  }
  q->startNode = start;
  q->goalNode = goal;
}

// Begins the traversal once the waypoint being headed for is the traversal's own. Returns true
// after the state has changed.
bool Agent_AIStartTraversal(gentity* ent, AIPath* path) {
  AIState* ai = StateOf(ent);
  if (!ai || path->traversalIndex < 1 || path->traversalIndex != path->lookIndex) return false;
  AgentAIFields& f = ai->agentAI;
  pathnode* node = AIPath_GetTraversalNode(path);
  if (!node) return false;
  float p[3];
  PathNode_GetOrigin(node, p);
  // A walking agent must come within 8 units of the node, reporting a blocked path if something
  // stands there. A jumping agent waits to land instead, with no distance check.
  if (f.animMode != AGENT_ANIM_JUMP) {
    if (Math_Vec3DistanceSq(ent->world.origin, p) >= 64.0f) {
      if (Agent_AIIsGoalBlocked(ent, ai, p)) Agent_AINotifyPathBlocked(ent, ai);
      return false;
    }
  } else if (!f.move.jump.landed) {
    return false;
  }
  // Puts the agent exactly on the node before the state callback runs, so the traversal script
  // starts from a fixed spot.
  Agent_SetOrigin(ent, p, false);
  Agent_AISetState(ent, AGENT_AI_TRAVERSE);
  return true;
}

// Looks for a coming turn and sends "path_dir_change" for it; returns true just when it did. With
// force it first moves lookIndex, and that change stays even when a later test returns false.
bool Agent_AISmoothPath(AIState* ai, bool force) {
  AIPath& path = ai->head.path;
  gentity* ent = ai->head.entity;
  AgentAIFields& f = ai->agentAI;
  if (!ent || path.count < 1) return false;
  // The cue has already been sent for this waypoint.
  if (path.lookIndex == path.agentMark) return false;
  if (!force && path.lastClearTarget[0] == 0.0f && path.lastClearTarget[1] == 0.0f && path.lastClearTarget[2] == 0.0f)
    return false;
  float o[3];
  AIPath_WorldToLocal(&path, ent->world.origin, o);
  // No cue when a traversal point is within 64 units of the segment start on the flat and less
  // than 80 above or below it.
  if (path.traversalIndex > 0 && path.traversalIndex < path.count) {
    const float* t = path.waypoints[path.traversalIndex].pos;
    const float dx = t[0] - path.segStart[0], dy = t[1] - path.segStart[1];
    if (dx * dx + dy * dy < 64.0f * 64.0f && std::fabs(t[2] - path.segStart[2]) < kVerticalWindow) return false;
  }
  if (!force && path.lookDist > 100.0f) return false;
  const Bounds* box = &ent->world.box;
  float c[3], h[3], e[3];
  if (force) {
    int32_t last = -1;
    // Starts at the waypoint nearest the agent and works toward the goal until one cannot be
    // reached in a straight line. With count 6 and lookIndex 1 it tries 4, 3, 2, 1; if 2 is
    // blocked, 3 is used. If even the first fails, count - 2 is taken anyway.
    for (int32_t i = path.count - 2; i >= path.lookIndex && i >= 0; --i) {
      if (!AI_StraightMoveTest(o, path.waypoints[i].pos, path.ownerEntity, static_cast<int32_t>(path.clipMask),
                               nullptr, nullptr, false, box))
        break;
      last = i;
    }
    const int32_t F = last >= 0 ? last : path.count - 2;
    if (F < path.lookIndex || F < 0) return false;
    Math_Vec3Copy(path.waypoints[F].pos, c);
    Math_Vec3Sub(c, o, path.lookDir);
    path.lookIndex = static_cast<int8_t>(F);
    Math_Vec3Copy(c, path.lastClearTarget);
    float fw[3];
    ForwardOf(ent, fw);
    AIPath_WorldDirToLocal(&path, fw, h);
    Math_Vec3Sub(c, o, e);
  } else {
    if (path.lookIndex < 0 || path.lookIndex >= path.count) return false;
    Math_Vec3Copy(path.waypoints[path.lookIndex].pos, c);
    Math_Vec3Copy(path.lookDir, h);
    if (Math_VecNearEqual(c, path.lastClearTarget, 0.0f, 3)) {
      Math_Vec3Copy(path.lookDir, e);
    } else {
      Math_Vec3Sub(c, path.lastClearTarget, e);
      Math_Vec3Normalize(e);
    }
  }
  if (Math_Vec3Dot(e, h) > 0.866f) return false;
  if (path.lookIndex == 0) {
    const float* ref = force ? o : path.lastClearTarget;
    if (Math_Vec3DistanceSq(c, ref) < 32.0f * 32.0f) return false;
  }
  // H is the expected turning point, ahead along h by lookDist but no more than sharpTurnDist: a
  // lookDist of 80 with the default 64 gives 64. L lies 64 units from H toward the waypoint, and
  // the stretch between them must be walkable.
  const float F2 = std::fmin(path.lookDist, static_cast<float>(f.sharpTurnDist));
  float H[3], n[3], L[3];
  Math_Vec3MA(o, F2, h, H);
  Math_Vec3Sub(c, H, n);
  Math_Vec3Normalize(n);
  Math_Vec3MA(H, 64.0f, n, L);
  if (!force && (path.turnPoint[0] != 0.0f || path.turnPoint[1] != 0.0f)) {
    const PlayerState* ps = ent->agentRec ? &ent->agentRec->ps : nullptr;
    const float speed = ps ? static_cast<float>(ps->runSpeed) : 0.0f;
    // Skips a turn too close to the last one reported, within a radius that grows with speed: a
    // runSpeed of 150 gives 10 units, 300 gives 20.
    const float r = speed / 150.0f * 10.0f;
    const float dx = path.turnPoint[0] - H[0], dy = path.turnPoint[1] - H[1];
    if (dx * dx + dy * dy <= r * r) return false;
  }
  float Hw[3], Lw[3];
  AIPath_LocalToWorld(&path, H, Hw);
  AIPath_LocalToWorld(&path, L, Lw);
  bool clear = false;
  if (!AI_StraightMoveTest(Hw, Lw, path.ownerEntity, static_cast<int32_t>(path.clipMask), nullptr, &clear, false, box))
    return false;
  if (std::fabs(c[2] - H[2]) > 64.0f && !clear) return false;
  path.turnPoint[0] = H[0];
  path.turnPoint[1] = H[1];
  float ew[3];
  AIPath_LocalDirToWorld(&path, e, ew);
  NotifyVec(ent, "path_dir_change", ew);
  // Marks this waypoint as handled, so no further cue is sent until lookIndex changes or a new
  // path resets the mark.
  path.agentMark = static_cast<uint8_t>(path.lookIndex);
  return true;
}

// True when both the blocking entity and the agent are near point, so a blocker met elsewhere on
// the way does not count. With half-widths of 15 for both, the radius is 30 + 15 + 2 = 47.
bool Agent_AIIsGoalBlocked(gentity* ent, AIState* ai, const float* point) {
  const int32_t b = ai->agentAI.blockingEntity;
  if (b < 0 || b >= kNoEntity) return false;
  const gentity* other = &g_entities[b];
  if (!other->isLive) return false;
  const float r = 2.0f * other->world.box.halfSize[0] + ent->world.box.halfSize[0] + 2.0f;
  return Within2D(other->world.origin, point, r) && Within2D(ent->world.origin, point, r);
}

// The notify goes out even without a usable blocker; the entity argument is then null.
void Agent_AINotifyPathBlocked(gentity* ent, AIState* ai) {
  const int32_t b = ai->agentAI.blockingEntity;
  gentity* other = b >= 0 && b < kNoEntity && g_entities[b].isLive ? &g_entities[b] : nullptr;
  s_hooks.notify(ent, "path_blocked", 2, nullptr, other);
}

// Entering idle or move through Agent_AISetState sets animMode back to code movement, so a mode
// chosen here lasts until then at most.
void Agent_AISetAnimMode(AIState* ai, int32_t mode) { ai->agentAI.animMode = mode; }
void Agent_AISetOrientMode(AIState* ai, int32_t mode) { ai->agentAI.orientMode = mode; }
void Agent_AISetPhysicsMode(AIState* ai, int32_t mode) { ai->agentAI.physicsMode = mode; }

// Does nothing, and reports nothing, when there is no sentient or the node cannot be claimed.
void Agent_AIClaimNode(AIState* ai, pathnode* node) {
  Sentient* s = ai->head.sentient;
  if (s && node && PathNode_CanClaim(node, s)) PathNode_Claim(s, node);
}

// Leaves a claim on any other node in place.
void Agent_AIReleaseNodeIfClaimed(AIState* ai, pathnode* node) {
  Sentient* s = ai->head.sentient;
  if (s && node && s->claimedNode == node) Sentient_ReleaseClaimedNode(s);
}

// Tells whether the spot at the second-highest waypoint rests on a moving platform. An agent that
// is not traversing, or has no path, gets 1 rather than 0.
int32_t Agent_AITraversalLandingIsMover(gentity* ent) {
  AIState* ai = ent && ent->agentRec ? StateOf(ent) : nullptr;
  if (!ai || !ai->agentAIMark) return 1;
  const AIPath& path = ai->head.path;
  if (ai->agentAI.aiState != AGENT_AI_TRAVERSE || path.count < 1) return 1;
  const PlayerState* ps = &ent->agentRec->ps;
  if (ps->entityFlags & 0x1000000u) return 0;
  const int32_t i = path.count >= 2 ? path.count - 2 : 0;
  float w[3];
  AIPath_GetWaypointPos(&path, i, w);
  // Sweeps the agent's box from 10 above the waypoint to 50 below it to find what lies underneath.
  const float start[3] = {w[0], w[1], w[2] + 10.0f};
  const float end[3] = {w[0], w[1], w[2] - 50.0f};
  TraceResult tr{};
  // Falls back to the path mask when the entity has none, then strips two bits: 0x2820015 becomes
  // 0x820015.
  const int32_t mask = static_cast<int32_t>(ent->moveClipMask ? ent->moveClipMask : kPathClipMask) & ~0x2004000;
  G_TraceWorld(&tr, start, end, &ent->world.box, G_EntityNumber(ent), mask);
  return G_TraceHitMovingPlatform(&tr) ? 1 : 0;
}
