// The bot movement helpers: traversals, path following, wandering and the small move tests.
#include "ai/bots/bot_move_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ai/bots/agent_services.h"
#include "ai/bots/ai_state.h"
#include "ai/bots/bot_awareness.h"
#include "ai/bots/bot_clients.h"
#include "ai/bots/bot_difficulty.h"
#include "ai/bots/bot_fire.h"
#include "ai/bots/bot_grenade.h"
#include "ai/bots/bot_path_request.h"
#include "ai/bots/bot_think.h"
#include "ai/bots/bot_vocab.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/bad_place.h"
#include "ai/nav/path_node.h"
#include "ai/nav/sentient.h"
#include "core/math.h"
#include "game/players/p_player_words.h"
#include "game/shared/movement/bg_mantle.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/player_state.h"
#include "game/shared/user_cmd.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_random.h"
#include "game/world/g_trace.h"
#include "script/scr_string.h"

namespace {

// The world trace sweeps a box; a point trace sweeps an empty one.
const Bounds kPointBox{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};

// Serves both as the groundEntity value that means airborne and as the entity number passed to a
// trace that should skip nobody.
constexpr int32_t kNoEntity = ENTITY_COUNT - 1;
// These three bits belong to brainFlags, while the four on the next line belong to traversalFlags,
// so kPushMark and kGlassAhead can share the value 0x20. The traversalFlags marks must stay above
// 0x1f, because the low five bits hold the traversal kind.
constexpr uint32_t kPushMark = 0x20, kGoalPathWanted = 0x80000, kTraversalFailed = 0x100000;
constexpr uint32_t kGlassAhead = 0x20, kBlocked = 0x40, kJumped = 0x100, kLinedUp = 0x800;
// The middle sits 35 up with a half height of 35, so the box stands on the traced point and
// reaches 70 above it.
const Bounds kStandBox{{0.0f, 0.0f, 35.0f}, {15.0f, 15.0f, 35.0f}};

float Param(const AIState* ai, BotDifficultyParamName name) { return Bot_GetDifficultyParam(ai, name); }

const float* Origin(const AIState* ai) { return ai->head.entity->world.origin; }

float DistSq3(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}
float DistSq2(const float* a, const float* b) {
  const float d[2] = {a[0] - b[0], a[1] - b[1]};
  return d[0] * d[0] + d[1] * d[1];
}

// Truncates toward zero, so 57.6 becomes 57, and stops at 127 both ways so the result fits the
// signed byte.
int8_t MoveByte(float v) { return static_cast<int8_t>(std::clamp(static_cast<int32_t>(v), -127, 127)); }

void ViewAxes(const AIState* ai, float yaw, float* fwd, float* right) {
  (void)ai;
  Math_YawToVectors2D(yaw, fwd, right);
}

// Projects the world direction d on the two view axes. With a unit d straight along fwd and
// strength 64, the command gets 64 forward and 0 to the right.
void SetMove(UserCmd* cmd, const float* d, const float* fwd, const float* right, float strength) {
  cmd->moveForward = MoveByte((d[0] * fwd[0] + d[1] * fwd[1]) * strength);
  cmd->moveRight = MoveByte((d[0] * right[0] + d[1] * right[1]) * strength);
}

uint32_t Kind(const AIState* ai) { return ai->brain.traversalFlags & BOT_TRAVERSAL_KINDS; }

bool Contains(const char* text, const char* part) { return text && std::strstr(text, part) != nullptr; }

// Checks the index against the array capacity, not the path's count. Callers pass traversalIndex -
// 1, which is -1 when the index is 0, so the lower bound matters.
pathnode* WaypointNode(const AIPath& p, int32_t i) {
  if (i < 0 || i >= AI_PATH_MAX_WAYPOINTS) return nullptr;
  const int32_t n = p.waypoints[i].node;
  return n >= 0 ? PathNode_FromIndex(n) : nullptr;
}

// A bot without a player state counts as airborne.
bool OnGround(const AIState* ai) { return ai->brain.ps && ai->brain.ps->groundEntity != kNoEntity; }

// The brain drives the entity: a bot client, or an agent that is not run by an animation class.
bool BrainDriven(gentity* e) {
  if (e->gameClient) return Bot_IsBotEntity(e);
  return e->agentRec && Agent_IsBotBrainAgentNum(G_EntityNumber(e));
}

}  // namespace

// Sorts a begin node by parts of its animscript name and returns a single kind bit, or 0 when the
// node is null or starts no traversal. A name that matches nothing still yields
// BOT_TRAVERSAL_OTHER.
uint32_t Bot_GetNodeTraversalKinds(const pathnode* node) {
  if (!node || !PathNode_IsBeginNode(node)) return 0;
  const char* name = node->animscript ? ScrStr_ToText(node->animscript) : nullptr;
  if (Contains(name, "ladder_up")) return BOT_TRAVERSAL_LADDER_UP;
  if (Contains(name, "stepup_") || Contains(name, "step_up_") || Contains(name, "jump_up_")) {
    const char* last = std::strrchr(name, '_');
    // The height is the number after the last underscore: a name ending in "jump_up_48" gives 48.
    // Text that is not a number reads as 0 and falls into the other kind below.
    const float h = last ? static_cast<float>(std::atof(last + 1)) : 0.0f;
    if (h <= 18.0f || h >= BG_GetMaxJumpRise()) return BOT_TRAVERSAL_OTHER;
    return BOT_TRAVERSAL_STEP_UP;
  }
  if (Contains(name, "jump_across")) return BOT_TRAVERSAL_JUMP_ACROSS;
  if (Contains(name, "jump_standing")) return BOT_TRAVERSAL_JUMP_STANDING;
  return BOT_TRAVERSAL_OTHER;
}


// Reduces the allowed stances to one answer. With stances 7, a kCoverStand node gives 1, a
// kCoverProne node gives 4, and a type outside the four constants gives 2, since bit 1 is dropped
// whenever bit 2 is also allowed. A null node gives 6.
int32_t Bot_GetNodeExposureLayers(const pathnode* node) {
  if (!node) return 6;
  int32_t s = PathNode_GetAllowedStances(node);
  const uint16_t t = node->type;
  constexpr uint16_t kCoverStand = 2, kCoverProne = 5, kConcealStand = 11, kConcealProne = 13;
  if ((s & 2) && t != kCoverStand && t != kConcealStand) s &= ~1;
  if (t == kCoverProne || t == kConcealProne) s &= ~3;
  if (s & 1) return 1;
  if (s & 2) return 2;
  return s;
}

float Bot_GetTraversalYaw(const pathnode* start, const pathnode* end) {
  const float y = PathNode_GetWorldYaw(end);
  float s[3], e[3];
  PathNode_GetOrigin(start, s);
  PathNode_GetOrigin(end, e);
  float d[2] = {e[0] - s[0], e[1] - s[1]};
  // Nodes straight above each other give no direction to take a yaw from, so the end node's own
  // yaw is used.
  if (d[0] == 0.0f && d[1] == 0.0f) return y;
  const float a = Math_VecToYaw(d);
  // With this spawnflag the end node's yaw wins, but only if it lies within about 45 degrees of
  // the line between the nodes. Otherwise the line decides, so the bot is not steered away from
  // the end.
  if (end->spawnflags & 0x8000) {
    float f[2], r[2];
    Math_YawToVectors2D(y, f, r);
    Math_Vec2Normalize(d);
    if (f[0] * d[0] + f[1] * d[1] > 0.7f) return y;
  }
  return a;
}

// The ban time is pushed 10 seconds ahead when a crossing is given up, in
// Bot_CheckTraversalProgress or Bot_MoveAcrossTraversal, which keeps the bot from going straight
// back.
bool Bot_ShouldAvoidTraversals(AIState* ai) {
  const PlayerState* ps = ai->brain.ps;
  return Bot_CanFightNow(ai) || (ps && PS_Word(ps, PS_DAMAGE_COUNT_OFFSET) != 0) || level.time <= ai->brain.traversalBanUntil;
}

// Returns true when the tested node is reached or passed, or when there is nothing to test. False
// means still under way, but also that the crossing was just given up, in which case
// traversalFlags is 0 again. A positive checkEnd tests the end node, any other value the start
// node.
bool Bot_CheckTraversalProgress(AIState* ai, int32_t checkEnd, UserCmd* cmd) {
  BotBrain& b = ai->brain;
  AIPath& path = ai->head.path;
  const PlayerState* ps = b.ps;
  const int32_t now = level.time;
  const pathnode* S;
  const pathnode* E;
  // Once a crossing has begun, the nodes stored in the brain are used instead of the path's, so a
  // change of the path does not change what is being crossed.
  if (b.traversalFlags != 0) {
    S = b.traversalStartNode >= 0 ? PathNode_FromIndex(b.traversalStartNode) : nullptr;
    E = b.traversalEndNode >= 0 ? PathNode_FromIndex(b.traversalEndNode) : nullptr;
  } else {
    if (!AIPath_HasTraversalAhead(&path)) return true;
    S = WaypointNode(path, path.traversalIndex);
    // Waypoints are stored goal first, so the end of the traversal has the index one below its
    // start.
    E = WaypointNode(path, path.traversalIndex - 1);
  }
  if (!S || !E) return true;
  const uint32_t kind = Kind(ai);
  float T[3];
  if (checkEnd > 0) {
    // The path no longer holds this traversal: with traversalIndex 3, a count of 2 means even the
    // end waypoint is used up.
    if (path.traversalIndex == 0 || path.count <= path.traversalIndex - 1) return true;
    if (kind == BOT_TRAVERSAL_JUMP_STANDING && ps &&
        (reinterpret_cast<const MantleState*>(ps->mantleState)->flags & MANTLE_FLAG_FINISHED))
      return true;
    PathNode_GetOrigin(E, T);
  } else {
    PathNode_GetOrigin(S, T);
  }
  const float* o = Origin(ai);
  const float speedSq = ps ? ps->velocity[0] * ps->velocity[0] + ps->velocity[1] * ps->velocity[1] +
                                 ps->velocity[2] * ps->velocity[2]
                           : 0.0f;
  const float d2 = DistSq3(o, T);
  // Within 20 units is close enough, and a fast bot gets more room so it does not overshoot
  // between two calls: at 400 units per second, 0.005 * 160000 is 800, or about 28 units.
  const bool close = d2 <= 400.0f || d2 <= 0.005f * speedSq + 0.000001f;
  bool passed = false;
  if (b.traversalFlags != 0) {
    float s[3], e[3];
    PathNode_GetOrigin(S, s);
    PathNode_GetOrigin(E, e);
    float v[2] = {e[0] - s[0], e[1] - s[1]};
    const float len2 = v[0] * v[0] + v[1] * v[1];
    // A vertical traversal has no ground length, and dividing by it would fail, so it can finish
    // by distance alone.
    if (len2 > 0.01f) {
      const float len = std::sqrt(len2);
      // Measures how far along the line from start to end the bot has come. On a 100 unit
      // traversal, 101 units along counts as passed, however far to the side the bot is.
      passed = ((o[0] - s[0]) * v[0] + (o[1] - s[1]) * v[1]) / len > len;
    }
  }
  // Restarts the clock while the command holds no movement, so a deliberate wait is not taken for
  // being stuck. The standing jump is left out because it stands still by design.
  if (cmd->moveForward == 0 && cmd->moveRight == 0 && kind != BOT_TRAVERSAL_JUMP_STANDING) b.traversalIdleTime = now;
  if (close || passed) return true;
  if (b.traversalFlags == 0) return false;
  const bool onGround = OnGround(ai);
  const bool ladder = kind == BOT_TRAVERSAL_LADDER_UP;
  if (kind != BOT_TRAVERSAL_JUMP_STANDING && (b.brainFlags & kPushMark) && onGround && !(b.traversalFlags & kJumped)) {
    b.pendingPresses |= 0x10u;
    b.jumpAttempts += 1;
  }
  // Time spent trying to move without a restart of the clock. Up to 500 ms nothing is judged, from
  // there the bot is checked and may jump again, and past 1000 ms the crossing can be given up.
  const int32_t t = now - b.traversalIdleTime;
  // Crossings other than ladders also have a total limit of 4 seconds, which no clock restart
  // extends.
  const bool stale = !ladder && now - b.traversalStartTime > 4000;
  if (t <= 500 && !stale) return false;
  const bool mantling = ps && (ps->moveFlags & MOVEF_MANTLE);
  // A climb is mostly vertical, so ladders compare all three axes. The others compare the ground
  // plane, where jumping on the spot does not look like progress.
  const float moved = ladder ? DistSq3(b.stuckPos, o) : DistSq2(b.stuckPos, o);
  const bool stuck = !mantling && moved < 100.0f && !(b.traversalFlags & kGlassAhead);
  if (kind != BOT_TRAVERSAL_JUMP_STANDING) {
    // The bot has moved at least 10 units, or is excused by a mantle or glass, and has jumped
    // fewer than twice: take a new reference spot and let the clock run afresh.
    if (b.jumpAttempts < 2 && !stale && !stuck) {
      std::memcpy(b.stuckPos, o, sizeof(b.stuckPos));
      b.traversalIdleTime = now;
      return false;
    }
    if ((b.brainFlags & kPushMark) && onGround && !(b.traversalFlags & kJumped)) {
      // A press queued earlier in this same call is not counted a second time. kJumped then stops
      // further presses for the rest of this crossing.
      if (!(b.pendingPresses & 0x10u)) b.jumpAttempts += 1;
      b.pendingPresses |= 0x10u;
      b.traversalFlags |= kJumped;
    }
  }
  if (t <= 1000 && !stale) return false;
  // Giving up waits until a mantle is over and the bot has landed. A ladder climber is exempt from
  // the ground test, since it would otherwise hang there without ever giving up.
  if (mantling) return false;
  if (!onGround && !ladder) return false;
  b.brainFlags |= kGoalPathWanted;
  b.traversalFlags = 0;
  b.traversalBlockTime = 0;
  b.traversalJumpTime = 0;
  // Taking the larger time keeps a longer ban that is already running.
  b.traversalBanUntil = std::max(b.traversalBanUntil, now + 10000);
  // The first failure asks for a new path. If the mark is still set at the next failure, the path
  // is dropped altogether.
  if (!(b.brainFlags & kTraversalFailed)) {
    path.flags |= AIPATH_REPATH_REQUESTED;
    b.brainFlags |= kTraversalFailed;
  } else {
    Bot_AbandonPath(ai->head.entity);
  }
  return false;
}

// Sweeps a standing box along the traversal and lets Bot_TraceBlockedByEnemy judge the hit. A
// ladder takes two sweeps, up and then over to the end, because a straight line between its nodes
// would not follow the climb.
bool Bot_IsTraversalBlocked(AIState* ai, bool* hostile) {
  const BotBrain& b = ai->brain;
  const pathnode* S = b.traversalStartNode >= 0 ? PathNode_FromIndex(b.traversalStartNode) : nullptr;
  const pathnode* E = b.traversalEndNode >= 0 ? PathNode_FromIndex(b.traversalEndNode) : nullptr;
  if (!S || !E) return false;
  float s[3], e[3];
  PathNode_GetOrigin(S, s);
  PathNode_GetOrigin(E, e);
  const int32_t self = AI_EntityNumber(ai);
  TraceResult tr{};
  if (Kind(ai) != BOT_TRAVERSAL_LADDER_UP) {
    G_TraceWorld(&tr, s, e, &kStandBox, self, 0x2004000);
    return Bot_TraceBlockedByEnemy(ai, &tr, e, hostile);
  }
  // Starts at the bot's own height once it is above the start node, so what is below it no longer
  // counts. The sweep reaches at most 105 units up.
  float A[3] = {s[0], s[1], std::max(s[2], Origin(ai)[2])};
  const float B[3] = {A[0], A[1], std::min(e[2], A[2] + 105.0f)};
  G_TraceWorld(&tr, A, B, &kStandBox, self, 0x2004000);
  if (Bot_TraceBlockedByEnemy(ai, &tr, e, hostile)) return true;
  // The top is still out of reach of the first sweep, so the way over to the end is left for a
  // later call. From height 0 with the end at 200, the sweep stops at 105.
  if (B[2] < e[2]) return false;
  tr = TraceResult{};
  G_TraceWorld(&tr, B, e, &kStandBox, self, 0x2004000);
  bool h = false;
  if (!Bot_TraceBlockedByEnemy(ai, &tr, e, &h)) return false;
  if (h) {
    if (hostile) *hostile = true;
    return true;
  }
  const float hit[3] = {B[0] + (e[0] - B[0]) * tr.fraction, B[1] + (e[1] - B[1]) * tr.fraction, 0.0f};
  // Someone who is not hostile blocks the top only if the hit is within 26.25 units of the ladder
  // on the ground plane (26.25 squared is 689.0625). The zero height in hit is not read.
  return DistSq2(hit, B) < 689.0625f;
}

void Bot_MoveAcrossTraversal(AIState* ai, UserCmd* cmd) {
  BotBrain& b = ai->brain;
  cmd->moveForward = cmd->moveRight = 0;
  // The mark describes this call alone, so it is cleared first and set again below if the ladder
  // is still blocked.
  b.traversalFlags &= ~kBlocked;
  const pathnode* S = b.traversalStartNode >= 0 ? PathNode_FromIndex(b.traversalStartNode) : nullptr;
  const pathnode* E = b.traversalEndNode >= 0 ? PathNode_FromIndex(b.traversalEndNode) : nullptr;
  bool hostile = false;
  if (Kind(ai) == BOT_TRAVERSAL_LADDER_UP && Bot_IsTraversalBlocked(ai, &hostile)) {
    if (hostile) {
      // A running look of higher priority than 3 is left alone.
      if (E && (b.lookPriority <= 3 || level.time >= b.lookUntil)) {
        PathNode_GetOrigin(E, b.lookPoint);
        b.lookUntil = level.time + 500;
        b.lookPriority = 3;
        b.traversalFlags &= ~BOT_TRAVERSAL_LADDER_UP;
      }
      if (S && ai->head.sentient) {
        BadPlaceArc arc{};
        PathNode_GetOrigin(S, arc.origin);
        arc.radius = 128.0f;
        arc.halfHeight = 64.0f;
        arc.yawStart = 0.0f;
        arc.yawEnd = 360.0f;
        // Marks a full circle of 128 units around the ladder's start for the bot's own team: team
        // 2 gives the mask 4.
        BadPlace_AddArc(0, 10000, 1 << ai->head.sentient->eTeam, 0, &arc);
      }
    }
    b.traversalFlags |= kBlocked;
    b.traversalBlockTime += level.frameTime;
    // A hostile blocker ends the path at once. Others get 2500 ms of blocked time, summed from
    // frame times and set back to 0 as soon as the way is free.
    if (b.traversalBlockTime > 2500 || hostile) {
      Bot_StopPath(ai);
      b.traversalBanUntil = std::max(b.traversalBanUntil, level.time + 10000);
    }
  } else {
    b.traversalBlockTime = 0;
  }
  if (!S || !E) return;
  float s[3], e[3];
  PathNode_GetOrigin(S, s);
  PathNode_GetOrigin(E, e);
  const float* o = Origin(ai);
  if (Sentient* me = ai->head.sentient) {
    // Between two nodes, the nearer end is forced as the sentient's nearest node.
    me->nearestNode = const_cast<pathnode*>(DistSq3(o, s) < DistSq3(o, e) ? S : E);
    me->bNearestNodeValid = 1;
  }
  float fwd[2], right[2];
  ViewAxes(ai, b.ps ? b.ps->viewAngles[1] : 0.0f, fwd, right);
  if (Kind(ai) == BOT_TRAVERSAL_JUMP_STANDING) {
    // A standing jump starts from the node itself: the bot shuffles there at strength 32 and
    // stands still once within 2 units.
    if (DistSq2(o, s) <= 4.0f) return;
    float d[2] = {s[0] - o[0], s[1] - o[1]};
    Math_Vec2Normalize(d);
    cmd->moveRight = MoveByte((d[0] * right[0] + d[1] * right[1]) * 32.0f);
    if (!(b.traversalFlags & kBlocked)) cmd->moveForward = MoveByte((d[0] * fwd[0] + d[1] * fwd[1]) * 32.0f);
    return;
  }
  const float yaw = Bot_GetTraversalYaw(S, E);
  float f[2], r[2];
  Math_YawToVectors2D(yaw, f, r);
  // Steers at a point 20 units ahead, moved sideways onto the line through the end node. For a
  // traversal along x ending at (100, 0) and a bot at (0, 10), t is -80 and q is (20, 0), so the
  // bot heads forward and slants back to the line instead of turning straight at the end.
  const float p[2] = {o[0] + 20.0f * f[0], o[1] + 20.0f * f[1]};
  const float t = (p[0] - e[0]) * f[0] + (p[1] - e[1]) * f[1];
  const float q[2] = {e[0] + f[0] * t, e[1] + f[1] * t};
  float d[2] = {q[0] - o[0], q[1] - o[1]};
  Math_Vec2Normalize(d);
  cmd->moveRight = MoveByte((d[0] * right[0] + d[1] * right[1]) * 127.0f);
  // Behind a blocker the bot still corrects sideways but does not press forward.
  if (b.traversalFlags & kBlocked) return;
  // A jump across needs a straight run-up. In the example above, facing along the traversal, the
  // side part is 56, so the bot creeps forward at 28 until it drops to 10 or less.
  if (Kind(ai) == BOT_TRAVERSAL_JUMP_ACROSS && !(b.traversalFlags & kLinedUp) && std::abs(cmd->moveRight) > 10) {
    cmd->moveForward = MoveByte((d[0] * fwd[0] + d[1] * fwd[1]) * 32.0f);
    return;
  }
  // Stays set until traversalFlags is cleared, so a later sideways correction does not break off
  // the run.
  b.traversalFlags |= kLinedUp;
  cmd->moveForward = MoveByte((d[0] * fwd[0] + d[1] * fwd[1]) * 127.0f);
  if (Kind(ai) == BOT_TRAVERSAL_JUMP_ACROSS) cmd->buttonBits |= 0x2u;
}

bool Bot_IsLookingAtGlass(AIState* ai, float distance) {
  if (!ai->head.sentient || !ai->head.entity) return false;
  float eye[3], fwd[3], right[3], up[3];
  Sentient_GetEyePosition(ai->head.sentient, eye);
  Math_AnglesToVectors(ai->head.entity->world.angles, fwd, right, up);
  const float end[3] = {eye[0] + fwd[0] * distance, eye[1] + fwd[1] * distance, eye[2] + fwd[2] * distance};
  TraceResult tr{};
  G_TraceWorld(&tr, eye, end, &kPointBox, kNoEntity, 0x10);
  constexpr int32_t kGlassSurface = 9;
  const uint16_t hit = CM_TraceHitEntityNum(&tr);
  // The surface type sits in five bits from bit 20. The hit must also carry a glass id and one of
  // the two last entity numbers, which rules out ordinary entities.
  return ((tr.surfaceFlags >> 20) & 0x1f) == kGlassSurface && (hit == ENTITY_COUNT - 2 || hit == kNoEntity) &&
         CM_TraceHitGlassId(&tr) != 0;
}

// Finds the farthest waypoint before the traversal that the bot can walk to in a straight line and
// writes the flat unit direction to it. It returns false when none is found or the bot already
// stands on it.
bool Bot_GetPathMoveDir(AIState* ai, float* out) {
  const AIPath& p = ai->head.path;
  const PlayerState* ps = ai->brain.ps;
  // The highest built index is the waypoint nearest the bot, and the loop counts down toward the
  // goal.
  int32_t i = std::min<int32_t>(p.builtCount, p.count) - 1;
  if (i < p.traversalIndex) return false;
  const float* o = Origin(ai);
  const int32_t mask = static_cast<int32_t>(p.clipMask & ~(0x2000000u | 0x4000u));
  // On a moving platform the sweeps allow for the platform's own motion.
  int32_t parent = ps ? ps->groundEntity : 0;
  if (ps && ps->moverEnt >= ENTITY_FIRST_GENERAL && ps->moverEnt <= 2045) parent = ps->moverEnt;
  bool found = false;
  bool stopped = false;
  for (; i >= p.traversalIndex; --i) {
    float P[3];
    AIPath_GetWaypointPos(&p, i, P);
    // Waypoints more than about 362 units away are not swept. The search falls back to the one
    // before.
    if (DistSq3(o, P) > 131072.0f) {
      i = std::min(i + 1, p.count - 1);
      stopped = true;
      break;
    }
    const bool clear = AI_StraightMoveTest(o, P, AI_EntityNumber(ai), mask, nullptr, nullptr, false, nullptr, parent);
    if (clear) {
      found = true;
    } else if (found) {
      // Blocked waypoints are skipped until a clear one is found, and the first blocked one after
      // that ends the search. If 5 is blocked, 4 and 3 are clear and 2 is blocked, i becomes 3.
      i = std::min(i + 1, p.count - 1);
      stopped = true;
      break;
    }
  }
  (void)stopped;
  if (!found) return false;
  // With traversalIndex 0, a loop that runs out leaves i at -1, and the clamp turns that into
  // waypoint 0, the goal.
  const int32_t j = std::max(std::min<int32_t>(i, p.builtCount - 1), 0);
  float W[3];
  AIPath_GetWaypointPos(&p, j, W);
  out[0] = W[0] - o[0];
  out[1] = W[1] - o[1];
  out[2] = 0.0f;
  if (Math_Vec2Normalize(out) <= 0.0f) return false;
  return true;
}

// Decides whether this bot must let another go first at the traversal from source to dest. On
// true, a zero push means stand and wait, and any other push points away from the lane between the
// nodes.
bool Bot_FindBotAtTraversal(AIState* ai, int32_t source, int32_t dest, float* push) {
  const pathnode* N = PathNode_FromIndex(source);
  const pathnode* M = PathNode_FromIndex(dest);
  if (!N || !M || !ai->head.sentient) return false;
  float P[3], B[3];
  PathNode_GetOrigin(N, P);
  PathNode_GetOrigin(M, B);
  // A drop of more than 20 units needs no waiting.
  if (P[2] - B[2] > 20.0f) return false;
  push[0] = push[1] = push[2] = 0.0f;
  // The direction runs from the end back to the start, so distances along it count from the end
  // node.
  float dir[3] = {P[0] - B[0], P[1] - B[1], P[2] - B[2]};
  const float L = Math_Vec3Normalize(dir);
  const gentity* answer = nullptr;
  float best = 0.0f;
  for (int32_t n = 0; n < AI_SLOT_COUNT; ++n) {
    gentity* e = &g_entities[n];
    if (!Bot_IsActiveCombatant(e) || e->health <= 0 || !BrainDriven(e)) continue;
    if (!Sentient_IsFriendlyTo(ai->head.sentient, e->sentientRec)) continue;
    const AIState* r = Bot_GetAIState(e);
    if (!r) continue;
    const float* ro = e->world.origin;
    if (r->brain.traversalFlags != 0) {
      // A bot already crossing and not yet past the middle has the right of way, whatever the
      // distances of the others. One that is past it no longer holds anyone up.
      if (r->brain.traversalStartNode == source && DistSq3(ro, B) >= DistSq3(ro, P)) {
        answer = e;
        break;
      }
      continue;
    }
    const AIPath& rp = r->head.path;
    // Only bots about to start count: the traversal must still be ahead and at most two waypoints
    // may remain up to and including its start.
    if (rp.traversalIndex == 0 || rp.count > rp.traversalIndex + 2 || rp.traversalIndex >= rp.count) continue;
    if (rp.waypoints[rp.traversalIndex].node != source) continue;
    const float t =
        std::clamp((ro[0] - B[0]) * dir[0] + (ro[1] - B[1]) * dir[1] + (ro[2] - B[2]) * dir[2], 0.0f, L);
    const float c[3] = {B[0] + dir[0] * t, B[1] + dir[1] * t, B[2] + dir[2] * t};
    const float e2 = DistSq2(ro, c);
    // The bot nearest the lane on the ground plane goes first. On a tie, the lower slot keeps it.
    if (!answer || e2 < best) {
      answer = e;
      best = e2;
    }
  }
  // The loop does not leave out the asking bot, so it may win the turn itself and then does not
  // wait.
  if (!answer || answer == ai->head.entity) return false;
  const float* o = Origin(ai);
  const float t = (o[0] - B[0]) * dir[0] + (o[1] - B[1]) * dir[1] + (o[2] - B[2]) * dir[2];
  const float tc = std::clamp(t, 0.0f, L);
  const float c[3] = {B[0] + dir[0] * tc, B[1] + dir[1] * tc, B[2] + dir[2] * tc};
  const float e2 = DistSq2(o, c);
  // Farther than 70 units from the lane or beyond its ends, the bot may keep walking up. Within 35
  // units it is in the way and gets pushed out, and in between it waits with a zero push.
  if (e2 >= 4900.0f || t <= -70.0f || t >= L + 70.0f) return false;
  if (e2 < 1225.0f && t > -35.0f && t < L + 35.0f)
    for (int32_t i = 0; i < 3; ++i) push[i] = o[i] - c[i];
  return true;
}

void Bot_MoveAlongPath(AIState* ai, UserCmd* cmd, float speed) {
  BotBrain& b = ai->brain;
  AIPath& path = ai->head.path;
  const float* o = Origin(ai);
  float yaw = b.ps ? b.ps->viewAngles[1] : 0.0f;
  float face[3];
  Bot_GetFacePoint(ai, face);
  // A face point of zero length means there is none, and the view yaw stays. The move bytes are
  // relative to this yaw, so it must match the way the bot will face.
  if (std::sqrt(Math_Vec3Dot(face, face)) > 0.1f) {
    const float d[2] = {face[0] - o[0], face[1] - o[1]};
    yaw = Math_VecToYaw(d);
  }
  float fwd[2], right[2];
  Math_YawToVectors2D(yaw, fwd, right);
  // Waiting applies before the crossing begins and within the last two waypoints up to its start.
  // Later on, stopping would leave the bot standing in the traversal.
  if ((b.botFlags & Bot_FlagBit(BOT_FLAG_PATH_TRAVERSE_WAIT)) && AIPath_HasTraversalAhead(&path) &&
      b.traversalFlags == 0 && path.count <= path.traversalIndex + 2) {
    const int32_t n = path.waypoints[path.traversalIndex].node;
    const int32_t m = path.traversalIndex > 0 ? path.waypoints[path.traversalIndex - 1].node : -1;
    float push[3];
    if (n >= 0 && m >= 0 && Bot_FindBotAtTraversal(ai, n, m, push)) {
      if (push[0] == 0.0f && push[1] == 0.0f && push[2] == 0.0f) {
        cmd->moveForward = cmd->moveRight = 0;
      } else {
        float p[2] = {push[0], push[1]};
        Math_Vec2Normalize(p);
        SetMove(cmd, p, fwd, right, 64.0f);
      }
      return;
    }
  }
  float d[3] = {0.0f, 0.0f, 0.0f};
  // While the repath time runs, or after two counted repaths, the bot looks for a reachable
  // waypoint itself. If there is none, a random direction may work it loose.
  if (level.time < b.repathTime || b.repathCount >= 2) {
    if (!Bot_GetPathMoveDir(ai, d)) {
      d[0] = G_RandomFloatRange(-1.0f, 1.0f);
      d[1] = G_RandomFloatRange(-1.0f, 1.0f);
    }
  } else {
    AIPath_GetLookDirWorld(&path, d);
    if (ai->head.sentient) {
      const gentity* blocker =
          Sentient_FindBlockingEntity(ai->head.sentient, d, std::max(path.lookDist, 100.0f), nullptr, true);
      if (blocker && blocker->sentientRec && !aiTeamModeFFA) {
        const int32_t team = blocker->sentientRec->eTeam;
        // The range test keeps the shift valid for odd team numbers. Enemies are not sidestepped,
        // and in free-for-all nobody is.
        const bool enemy = team >= 0 && team < 32 && (AI_EnemyTeamMask(ai->head.sentient->eTeam) & (1 << team));
        if (!enemy) Sentient_FindSidestep(ai->head.sentient, blocker, d);
      }
    }
  }
  d[2] = 0.0f;
  Math_Vec2Normalize(d);
  SetMove(cmd, d, fwd, right, speed);
  if (speed > 0.0f) {
    const float k = (b.stanceBits & 1u) ? -50.0f : (b.stanceBits & 2u) ? -16.0f : -5.0f;
    // The factor is negative, so progress grows: at full speed by 51 with stance bit 1, by 17 with
    // bit 2 and by 6 otherwise. Half speed 64 without either bit adds 3, as the cast cuts 2.52 to
    // 2.
    b.pathProgress += 1 - static_cast<int32_t>(std::fabs(speed) / 127.0f * k);
  }
}

void Bot_WanderMove(AIState* ai, UserCmd* cmd) {
  BotBrain& b = ai->brain;
  // Until the time is up the command is left as the caller passed it, so a drawn move lasts only
  // if the caller keeps it.
  if (level.time < b.wanderMoveTime) return;
  static const int8_t kForward[6] = {-64, 64, 127, 127, 127, -127};
  static const int8_t kRight[9] = {-127, -64, 64, 127, 0, 0, 0, 0, 0};
  // The upper bounds 6 and 9 are the table lengths and must change together with them.
  cmd->moveForward = kForward[G_RandomIntRange(0, 6)];
  cmd->moveRight = kRight[G_RandomIntRange(0, 9)];
  b.wanderMoveTime = level.time + G_RandomIntRange(1500, 3000);
}

bool Bot_IsPointNearEntity(const gentity* ent, const float* point, float scale) {
  const Bounds& box = ent->world.box;
  if (std::fabs(ent->world.origin[2] - point[2]) > 2.0f * box.halfSize[2]) return false;
  // For a half width of 15, scale 1 gives a radius of 60 units and scale 0.45 gives 27.
  const float r = 4.0f * box.halfSize[0] * scale;
  return DistSq2(ent->world.origin, point) < r * r;
}

// Drops the bot's path when it stands still and its moving owner is close and heading for it.
void Bot_YieldToOwner(AIState* ai) {
  gentity* self = ai->head.entity;
  gentity* owner = EntHandle_Get(&self->ownerHandle);
  if (!owner || level.time - ai->brain.lastBadPathTime <= 1000) return;
  float c = 1.0f;
  if (Bot_CanSeeEnemy(ai)) {
    c = 0.45f;
  } else {
    float fwd[3];
    Math_AnglesToVectors(self->world.angles, fwd, nullptr, nullptr);
    float to[3] = {owner->world.origin[0] - self->world.origin[0], owner->world.origin[1] - self->world.origin[1],
                   owner->world.origin[2] - self->world.origin[2]};
    Math_Vec3Normalize(to);
    // An owner well behind the bot, more than about 117 degrees off its facing, has to come closer
    // before it gives way, as when an enemy is in sight.
    if (Math_Vec3Dot(fwd, to) < -0.45f) c = 0.45f;
  }
  if (!Bot_IsPointNearEntity(owner, self->world.origin, c)) return;
  const PlayerState* ps = ai->brain.ps;
  const PlayerState* ops = G_EntityClientOrAgent(owner);
  if (!ps || !ops) return;
  const float mySpeed = std::sqrt(Math_Vec3Dot(ps->velocity, ps->velocity));
  const float theirSpeed = std::sqrt(Math_Vec3Dot(ops->velocity, ops->velocity));
  if (mySpeed >= 10.0f || theirSpeed <= 10.0f) return;
  float v[3];
  Math_Vec3NormalizeTo(ops->velocity, v);
  float to[3] = {self->world.origin[0] - owner->world.origin[0], self->world.origin[1] - owner->world.origin[1],
                 self->world.origin[2] - owner->world.origin[2]};
  Math_Vec3Normalize(to);
  // Above 0.5 means the owner's course points within 60 degrees of the bot.
  if (Math_Vec3Dot(v, to) > 0.5f) Bot_AbandonPath(self);
}

bool Bot_MoveLeadsOffLedge(AIState* ai, const UserCmd* cmd) {
  if (cmd->moveForward == 0 && cmd->moveRight == 0) return false;
  const PlayerState* ps = ai->brain.ps;
  float fwd[3], right[3], up[3];
  Math_AnglesToVectors(ps ? ps->viewAngles : ai->head.entity->world.angles, fwd, right, up);
  const float* o = Origin(ai);
  const float f = cmd->moveForward, r = cmd->moveRight;
  // Looks ahead by a quarter of the move bytes, so a full 127 forward on level view tests about 32
  // units ahead. No floor within 54 units below that point counts as a ledge.
  const float p[3] = {o[0] + (fwd[0] * f + right[0] * r) * 0.25f, o[1] + (fwd[1] * f + right[1] * r) * 0.25f, o[2]};
  const float down[3] = {p[0], p[1], p[2] - 54.0f};
  TraceResult tr{};
  const int32_t mask = static_cast<int32_t>(ai->head.entity->moveClipMask & ~(0x2000000u | 0x4000u));
  G_TraceWorld(&tr, p, down, &kStandBox, AI_EntityNumber(ai), mask);
  return tr.fraction >= 1.0f;
}

bool Bot_WantsSlide(AIState* ai) {
  const PlayerState* ps = ai->brain.ps;
  if (!ps) return false;
  // A slide under way is kept without a new draw, otherwise the chance below could break it off.
  if (ps->moveFlags & MOVEF_SLIDE) return true;
  if (G_RandomFloat() > Param(ai, "slideChance")) return false;
  static PlayerMoveContext pm;
  static PlayerMoveLocals pml;
  // The contexts are static and shared by all bots, so they are cleared before each use to keep
  // one bot's values out of the next test.
  pm = PlayerMoveContext{};
  pml = PlayerMoveLocals{};
  pm.command.time = level.time;
  pml.onGround = ps->groundEntity != kNoEntity;
  return BG_CanStartSlide(ps, &pm, &pml);
}

bool Bot_ShouldStayStanding(AIState* ai) {
  const BotBrain& b = ai->brain;
  if (Bot_CanSeeEnemy(ai) && Param(ai, "meleeDist") > b.enemyDist) return true;
  const AIPath& path = ai->head.path;
  // The next waypoint is the start of a traversal.
  if (path.traversalIndex != 0 && path.traversalIndex == path.lookIndex) return true;
  if (level.time < b.brainIdleTime + 10000) return true;
  if (aiTeamModeFFA || !ai->head.sentient || !AIPath_HasPath(&path)) return false;
  float P[3];
  AIPath_GetWaypointPos(&path, std::clamp<int32_t>(path.lookIndex, 0, path.count - 1), P);
  gentity* found[42];
  // Everyone who is not an enemy, so the box below is built from the bot's own side.
  const int32_t mask = ~AI_EnemyTeamMask(ai->head.sentient->eTeam);
  const int32_t n = Bot_FindCombatants(ai->head.entity, P, 1000.0f, false, true, false, mask, found, 42);
  if (n == 0) return false;
  // The box spans the teammates' origins across the ground and 200 units up and down: the
  // point must lie among them, not merely near one.
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (int32_t i = 0; i < n; ++i) {
    const float* q = found[i]->world.origin;
    for (int32_t k = 0; k < 3; ++k) {
      const float reach = k == 2 ? 200.0f : 0.0f;
      lo[k] = std::min(lo[k], q[k] - reach);
      hi[k] = std::max(hi[k], q[k] + reach);
    }
  }
  // The comparison is strict, so a single teammate gives a box without width that no point lies
  // in. With teammates at (0, 0) and (100, 200), the point (50, 50) passes and (150, 50) does not.
  for (int32_t k = 0; k < 3; ++k)
    if (!(P[k] > lo[k] && P[k] < hi[k])) return false;
  return true;
}
