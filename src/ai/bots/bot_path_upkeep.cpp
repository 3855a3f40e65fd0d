// The path upkeep every bot runs each think, token or not: the node marks and team path times
// of its path, the look ahead along it, and the progress check that schedules retries.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_awareness.h"
#include "ai/bots/bot_difficulty.h"
#include "ai/bots/bot_goal.h"
#include "ai/bots/bot_grenade.h"
#include "ai/bots/bot_path_request.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/path_node.h"
#include "ai/nav/sentient.h"
#include "game/shared/player_state.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_random.h"

namespace {

// Either pushed bit makes Bot_CheckStuck treat the bot as stuck at once, without waiting for the
// progress clock. kLookBlocked stops the look ahead while lookPriority is below 5.
constexpr uint32_t kPushed = 0x20 | 0x40, kLookBlocked = 0x200;
constexpr int32_t kMarkedNodes = 4096;

}  // namespace

// The marks are rebuilt from nothing on each call. With time 0 they stay empty and the path's
// nodes get team time 0.
void Bot_MarkPathNodes(AIState* ai, int32_t time) {
  BotBrain& b = ai->brain;
  // Cleared ahead of the early return, so a bot that lost its path or has no team keeps no old
  // marks.
  std::memset(b.pathNodeMarks, 0, sizeof(b.pathNodeMarks));
  const AIPath& p = ai->head.path;
  const int32_t team = ai->head.sentient ? ai->head.sentient->eTeam : 0;
  if (!AIPath_HasPath(&p) || (team != 1 && team != 2)) return;
  for (int32_t i = 1; i < p.count; ++i) {
    const int32_t n = p.waypoints[i].node;
    pathnode* node = n >= 0 ? PathNode_FromIndex(n) : nullptr;
    if (!node) continue;
    // One bit per node: node 70 is bit 6 of word 2. A node at or past kMarkedNodes gets no mark
    // but still gets its team time.
    if (time != 0 && n < kMarkedNodes) b.pathNodeMarks[n / 32] |= 1u << (n % 32);
    if (aiTeamModeFFA) continue;
    PathNode_SetTeamPathTime(node, team, time);
    // Directly linked nodes get the same team time, so the trace left for the team is wider than
    // the path itself.
    for (int32_t l = 0; l < node->activeLinkCount && l < node->totalLinkCount; ++l)
      if (pathnode* t = PathNode_FromIndex(node->links[l].nodeNum)) PathNode_SetTeamPathTime(t, team, time);
  }
}

void Bot_LookAheadOnPath(AIState* ai) {
  BotBrain& b = ai->brain;
  if (b.lookPriority < 5 && (Bot_CanSeeEnemy(ai) || Bot_IsThrowingGrenade(ai) ||
                             (b.ps && (b.ps->moveFlags & MOVEF_SPRINT)) || (b.brainFlags & kLookBlocked)))
    return;
  const AIPath& p = ai->head.path;
  // Needs a look distance under twice sprintDistance, and a lookIndex of at least 1 because the
  // walk below reads waypoint i - 1.
  if (!AIPath_HasPath(&p) || !(2.0f * Bot_GetDifficultyParam(ai, "sprintDistance") > p.lookDist) || p.lookIndex < 1 ||
      !ai->head.sentient)
    return;
  float r = 150.0f, point[3];
  bool set = false;
  // Indices fall towards the path's end at waypoint 0, and r is what is left of 150 units. With
  // segments of 60 and 200, the first leaves r at 90 and the second puts the point at 90 / 200 =
  // 0.45 of its length. The walk does not go past traversalIndex.
  for (int32_t i = p.lookIndex; i >= std::max<int32_t>(1, p.traversalIndex) && i < p.count; --i) {
    float a[3], c[3];
    AIPath_GetWaypointPos(&p, i, a);
    AIPath_GetWaypointPos(&p, i - 1, c);
    const float L = std::sqrt((c[0] - a[0]) * (c[0] - a[0]) + (c[1] - a[1]) * (c[1] - a[1]) + (c[2] - a[2]) * (c[2] - a[2]));
    if (L > r || i == 1) {
      // The clamp ends a short last segment at waypoint 0, and a zero length gives 0 instead of a
      // division by zero.
      const float f = L > 0.0f ? std::clamp(r / L, 0.0f, 1.0f) : 0.0f;
      for (int32_t k = 0; k < 3; ++k) point[k] = a[k] + (c[k] - a[k]) * f;
      set = true;
    }
    r -= L;
    if (r <= 0.0f) break;
  }
  if (!set) return;
  point[2] += 50.0f;
  float eye[3], look[3];
  Sentient_GetEyePosition(ai->head.sentient, eye);
  AIPath_GetLookDirWorld(&p, look);
  float d[3] = {point[0] - eye[0], point[1] - eye[1], point[2] - eye[2]};
  const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (len <= 0.0f) return;
  const float dot = (d[0] * look[0] + d[1] * look[1] + d[2] * look[2]) / len;
  // A look of higher priority is replaced only once it has run out, and then only by a point
  // roughly in the path's look direction.
  if (dot > 0.7f && (b.lookPriority <= 0 || level.time >= b.lookUntil)) {
    std::memcpy(b.lookPoint, point, sizeof(point));
    b.lookPriority = 0;
    b.lookUntil = level.time + 500;
  }
}

void Bot_CheckStuck(AIState* ai) {
  BotBrain& b = ai->brain;
  gentity* self = ai->head.entity;
  if (!self || !b.ps) return;
  if (b.ps->groundEntity != NoEntityNumber)
    b.groundTime = level.time;
  else if (level.time - b.groundTime < 2000)
    return;
  // A bot slowed by its move-speed scale is given longer to make progress; one that cannot
  // move at all is never stuck by the clock.
  const float scale = b.ps->scriptSpeedFactor;
  // A scale of 1 allows 500, a scale of 0.5 allows 1000.
  const float limit = scale > 0.0f ? 500.0f / scale : std::numeric_limits<float>::infinity();
  const bool drop = Bot_PathEndsAtDrop(ai);
  const bool atNode = Bot_IsAtGoalNode(ai);
  bool stuck = (b.brainFlags & kPushed) && !atNode;
  const int32_t wait = std::max(b.repathTime - level.time, 0);
  const AIPath& p = ai->head.path;
  const bool has = AIPath_HasPath(&p);
  const float* o = self->world.origin;
  if (has && !atNode && b.traversalFlags == 0) {
    const float* q = b.positionAtPathRequest;
    const float dSq = (o[0] - q[0]) * (o[0] - q[0]) + (o[1] - q[1]) * (o[1] - q[1]) + (o[2] - q[2]) * (o[2] - q[2]);
    // Moving 50 units from the stored position counts as progress and restarts the clock from
    // here.
    if (dSq >= 50.0f * 50.0f) {
      std::memcpy(b.positionAtPathRequest, o, sizeof(b.positionAtPathRequest));
      b.pathProgress = 0;
    }
    if (static_cast<float>(b.pathProgress) > limit) stuck = true;
  } else {
    // Without a path, at the goal node or in a traversal the stored position follows the bot, so
    // that time is not held against it later.
    std::memcpy(b.positionAtPathRequest, o, sizeof(b.positionAtPathRequest));
    b.pathProgress = 0;
  }
  // One check that finds the bot free resets the count, so a retry needs two stuck checks in a
  // row.
  if (!has || (!stuck && !drop)) {
    b.repathCount = 0;
    return;
  }
  float g[3];
  AIPath_GetGoalWorldPos(&p, g);
  ++b.repathCount;
  const bool due = b.repathCount >= 2 && wait == 0;
  if (!drop && !due) return;
  const float* rg = b.repathGoalPos;
  // The last retry led to the same waypoint count and a goal within 0.1 units, so another would
  // not help and the path is given up.
  const bool same = level.time - b.repathTime < 2000 && b.repathWaypointCount == p.count &&
                    (g[0] - rg[0]) * (g[0] - rg[0]) + (g[1] - rg[1]) * (g[1] - rg[1]) + (g[2] - rg[2]) * (g[2] - rg[2]) <
                        0.01f;
  if (drop || same) {
    Bot_AbandonPath(self);
    return;
  }
  // The waypoint count and goal are kept for the comparison above when the next retry falls due.
  b.repathTime = level.time + G_RandomIntRange(300, 400);
  b.repathWaypointCount = p.count;
  std::memcpy(b.repathGoalPos, g, sizeof(g));
  std::memcpy(b.positionAtPathRequest, o, sizeof(b.positionAtPathRequest));
  b.pathProgress = 0;
}
