// Breadth-first spreads in discovery order over the node graph, with the nodes' search fields
// as scratch: searchCost is the spread distance (0 or less: not reached), searchNodeCost the
// exit index, nextInList the queue.
#include "ai/nav/ai_predict.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/bots/ai_state.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/sentient.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"

namespace {

// Caps the subject's speed for the near distance and alone sets the far one.
constexpr float kMaxSpeed = 170.0f;
// Must be above 0, because a positive searchCost is the mark for reached; otherwise a neighbour
// would queue the start again.
constexpr float kStartDistance = 0.5f;

void WorldOrigin(const pathnode* n, float* out) { PathNode_GetOrigin(n, out); }

// The horizontal unit vector from a to b, or false when they share x and y.
bool Flat(const float* a, const float* b, float* out) {
  out[0] = b[0] - a[0];
  out[1] = b[1] - a[1];
  const float len = std::sqrt(out[0] * out[0] + out[1] * out[1]);
  // out is then (0, 0), so callers that ignore the result get a dot product of 0.
  if (len <= 0.0f) return false;
  out[0] /= len;
  out[1] /= len;
  return true;
}

// A FIFO over the nodes' list links, starting from a cleared scratch.
struct Spread {
  // The links live in the nodes themselves, so a node can sit in one queue at a time and two
  // spreads must not overlap.
  pathnode* head = nullptr;
  pathnode* tail = nullptr;
  void Push(pathnode* n) {
    n->nextInList = nullptr;
    if (tail) tail->nextInList = n;
    else head = n;
    tail = n;
  }
  pathnode* Pop() {
    pathnode* n = head;
    if (n) head = n->nextInList;
    // Without this reset the next Push would hang its node on one already popped, and head would
    // stay null.
    if (!head) tail = nullptr;
    return n;
  }
};

void ExpandLinks(pathnode* n, Spread* q, float m) {
  for (int32_t l = 0; l < n->totalLinkCount; ++l) {
    const pathlink& link = n->links[l];
    if (link.disconnectCount != 0) continue;
    pathnode* t = PathNode_FromIndex(link.nodeNum);
    // The first arrival wins: a shorter route found later does not lower the cost. This also ends
    // loops in the graph.
    if (!t || t->searchCost > 0.0f) continue;
    t->searchCost = m + link.dist;
    // The exit index passes down the route, so it must be final on n before its links are
    // expanded.
    t->searchNodeCost = n->searchNodeCost;
    q->Push(t);
  }
}

// The last live entry moves into slot i, so order is lost and a loop must look at i again.
void RemoveEntry(AIPredictedNodes* rec, int32_t i) {
  --rec->liveCount;
  rec->entries[i] = rec->entries[rec->liveCount];
}

}  // namespace

// startNode, subjectPos and the two speed scales must be set beforehand; the entries, counts and
// choice are reset here.
void AI_PredictReachableNodes(AIPredictedNodes* rec, const float* moveDir, float speed, int32_t timeMs, AIState* ai,
                              bool awayFromAI, bool revisitLooked) {
  std::memset(rec->entries, 0, sizeof(rec->entries));
  rec->chosenNode = -1;
  rec->revisitLooked = revisitLooked ? 1 : 0;
  rec->giveUpRatio = 0.9f;
  rec->originalCount = rec->liveCount = 0;

  float heading[2] = {0.0f, 0.0f};
  bool hasHeading = false;
  if (moveDir) {
    const float len = std::sqrt(moveDir[0] * moveDir[0] + moveDir[1] * moveDir[1]);
    // A movement of 0.1 or less gives no heading, and the weights then rest on distance alone.
    if (len > 0.1f) {
      hasHeading = true;
      heading[0] = moveDir[0];
      heading[1] = moveDir[1];
      if (std::fabs(len - 1.0f) > 0.01f) {
        heading[0] /= len;
        heading[1] /= len;
      }
    }
  }
  const float s = std::min(speed, kMaxSpeed);
  const float t = static_cast<float>(timeMs) * 0.001f;
  // For 3000 ms at speed 100 with both scales 1, near is 300 and far is 510.
  const float nearDist = t * s * rec->nearSpeedScale;
  const float farDist = t * kMaxSpeed * rec->farSpeedScale;
  const gentity* self = ai ? ai->head.entity : nullptr;
  float away[2] = {0.0f, 0.0f};
  const bool useAway = awayFromAI && self && Flat(self->world.origin, rec->subjectPos, away);

  // The record is already empty here, so AI_RefinePredictedNodes answers -1.
  if (!rec->startNode) return;
  PathNode_ClearSearchFields();
  Spread q;
  rec->startNode->searchCost = kStartDistance;
  q.Push(rec->startNode);
  while (pathnode* n = q.Pop()) {
    const float m = n->searchCost;
    if (m >= farDist) continue;
    float p[3];
    WorldOrigin(n, p);
    bool acceptable = true;
    if (useAway) {
      float dir[2];
      // Rejects nodes more than about 96 degrees off the line from the AI to the subject. They are
      // still expanded below, so nodes behind them can qualify.
      acceptable = !Flat(self->world.origin, p, dir) || dir[0] * away[0] + dir[1] * away[1] > -0.1f;
    }
    if (rec->originalCount < AI_PREDICTED_MAX && acceptable) {
      // The weight peaks at the near distance and falls off both ways. With near 300 and far 510,
      // costs of 150 and 405 both give 0.5, hence 500.
      const float span = m <= nearDist ? nearDist : farDist - nearDist;
      float base = span > 0.0f ? 1.0f - std::fabs(m - nearDist) / span : 0.0f;
      base = std::clamp(base, 0.0f, 1.0f);
      int32_t w = static_cast<int32_t>(base * 1000.0f);
      if (hasHeading) {
        float dir[2] = {0.0f, 0.0f};
        Flat(rec->subjectPos, p, dir);
        // Maps a cosine of 0.7 to 0 and 1.0 to 1; 0.85 gives about 0.5.
        float h = std::clamp(dir[0] * heading[0] + dir[1] * heading[1] - 0.7f, 0.0f, 1.0f) * 3.3333333f;
        h = std::clamp(h, 0.0f, 1.0f);
        const int32_t H = static_cast<int32_t>(h * 1000.0f);
        const float a = H > 0 ? 0.4f : 0.55f, b = H > 0 ? 0.6f : 0.45f;
        // Slower subjects shift weight from heading to distance. At speed 85 slow is 0.1, so H 500
        // and w 400 give 0.3 * 500 + 0.7 * 400 = 430.
        const float slow = (1.0f - s / kMaxSpeed) * 0.2f;
        w = static_cast<int32_t>((a - slow) * static_cast<float>(H) + (slow + b) * static_cast<float>(w));
      }
      const uint32_t weight = static_cast<uint32_t>(std::max(w, 1)) & 0x1fffu;
      // An entry packs the node index in the low 14 bits, the weight in the next 13 and the look
      // count from bit 27, which starts at 0. Indices must stay below 16384.
      rec->entries[rec->originalCount] = static_cast<uint32_t>(PathNode_GetIndex(n)) | (weight << 14);
      ++rec->originalCount;
      ++rec->liveCount;
    }
    ExpandLinks(n, &q, m);
  }
}

pathnode* AI_GetBestPredictedNode(const AIPredictedNodes* rec) {
  int32_t best = -1, bestWeight = -1;
  for (int32_t i = 0; i < rec->liveCount; ++i)
    if (AIPredicted_Weight(rec->entries[i]) > bestWeight) {
      bestWeight = AIPredicted_Weight(rec->entries[i]);
      best = AIPredicted_Node(rec->entries[i]);
    }
  return best >= 0 ? PathNode_FromIndex(best) : nullptr;
}

bool AI_IsCandidateObservable(AIState*, const pathnode* candidate, const pathnode* node) {
  if (!candidate || !node) return false;
  if (PathNode_CanSee(candidate, node)) return true;
  bool any = false;
  for (int32_t l = 0; l < candidate->totalLinkCount; ++l) {
    const pathlink& link = candidate->links[l];
    if (link.disconnectCount != 0) continue;
    const pathnode* nb = PathNode_FromIndex(link.nodeNum);
    // Unless the candidate itself is seen, all its connected neighbours must be. One hidden
    // neighbour fails it, and so does having none.
    if (!nb || !PathNode_CanSee(nb, node)) return false;
    any = true;
  }
  return any;
}

int32_t AI_RefinePredictedNodes(AIPredictedNodes* rec, AIState* ai, bool useView, bool choose) {
  const pathnode* own = ai->head.sentient ? Sentient_GetNearestNode(ai->head.sentient) : nullptr;
  // An empty record (nothing was spread) has nothing to refine.
  if (rec->originalCount == 0) {
    rec->liveCount = 0;
    rec->chosenNode = -1;
    return -1;
  }
  // Gives up once more than the ratio is gone: at 0.9, 1 left of 20 empties the record, while 3
  // left keeps it.
  if (1.0f - static_cast<float>(rec->liveCount) / static_cast<float>(rec->originalCount) > rec->giveUpRatio) {
    rec->chosenNode = -1;
    rec->liveCount = 0;
  }
  const gentity* self = ai->head.entity;
  float forward[2] = {1.0f, 0.0f};
  if (useView && self) {
    const float yaw = self->world.angles[1] * 0.017453292f;
    forward[0] = std::cos(yaw);
    forward[1] = std::sin(yaw);
  }
  int32_t result = -1, resultWeight = -1;
  int32_t classBest[3] = {-1, -1, -1}, classWeight[3] = {-1, -1, -1};
  bool fixed = false;
  for (int32_t i = 0; i < rec->liveCount;) {
    uint32_t& e = rec->entries[i];
    const int32_t index = AIPredicted_Node(e);
    const pathnode* n = PathNode_FromIndex(index);
    float p[3] = {0.0f, 0.0f, 0.0f};
    if (n) WorldOrigin(n, p);
    int32_t looks = AIPredicted_Looks(e);
    if (n && self && AI_IsCandidateObservable(ai, n, own)) {
      const float dx = p[0] - self->world.origin[0], dy = p[1] - self->world.origin[1], dz = p[2] - self->world.origin[2];
      // Within 45 units the node counts as fully searched at once. Otherwise a call adds one look
      // while the point 40 units above it is in the view cone.
      if (dx * dx + dy * dy + dz * dz < 2025.0f) {
        looks = 7;
      } else {
        const float raised[3] = {p[0], p[1], p[2] + 40.0f};
        if (AI_IsPointInViewCone(ai, raised)) looks = std::min(looks + 1, 7);
      }
      e = (e & 0x07ffffffu) | (static_cast<uint32_t>(looks) << 27);
    }
    // Seven looks remove an entry. i is not advanced, because another entry now fills the slot.
    if (!n || looks > 6) {
      RemoveEntry(rec, i);
      continue;
    }
    if (choose && !fixed) {
      // A node chosen earlier stays the choice while its entry lives. The loop still runs on, so
      // the other entries keep gathering looks.
      if (index == rec->chosenNode) {
        result = index;
        fixed = true;
      } else if (!((rec->revisitLooked == 0 && looks != 0) || (own && PathNode_CanSeePair(n, own)))) {
        const int32_t w = AIPredicted_Weight(e);
        if (useView && self) {
          float dir[2] = {0.0f, 0.0f};
          Flat(self->world.origin, p, dir);
          const float d = forward[0] * dir[0] + forward[1] * dir[1];
          // Classes by angle from the facing: up to about 40 degrees, 84 and 114. Nodes farther
          // behind get no class but still compete for the overall best.
          const int32_t cls = d > 0.77f ? 0 : (d > 0.1f ? 1 : (d > -0.4f ? 2 : -1));
          if (cls >= 0 && w > classWeight[cls]) {
            classWeight[cls] = w;
            classBest[cls] = index;
          }
        }
        if (w > resultWeight) {
          resultWeight = w;
          result = index;
        }
      }
    }
    ++i;
  }
  if (!choose) return result;
  if (!fixed) {
    // The chosen node has left the list, meaning it was searched. Without revisiting, the hunt
    // ends here instead of moving to another node.
    if (rec->revisitLooked == 0 && rec->chosenNode >= 0) {
      rec->liveCount = 0;
      rec->chosenNode = -1;
      return -1;
    }
    if (useView)
      for (int32_t c = 0; c < 3; ++c)
        if (classBest[c] >= 0) {
          result = classBest[c];
          break;
        }
  }
  if (result < 0) rec->liveCount = 0;
  rec->chosenNode = result;
  return result;
}

pathnode* AI_FindSpreadStartNode(const float* point, float maxDist) {
  // The standard query with the standing box for every node, wider than the default query's
  // 64 candidates.
  static NodeQueryHit hits[768];
  // A box 30 units wide that reaches from the point to 72 units above it.
  static const Bounds kStanding = {{0, 0, 36}, {15, 15, 36}};
  PathNodeQuery q{};
  q.origin = point;
  q.clipMask = PATH_DEFAULT_CLIP_MASK;
  q.typeMask = -2;
  q.radius = 192.0f;
  q.box = &kStanding;
  q.entityNum = ENTITY_COUNT - 1;
  q.deferUnusable = 1;
  int32_t count = 0;
  if (pathnode* n = PathNode_QueryNearest(&q, hits, 768, &count)) return n;
  // maxDist matters only in this fallback; the query above looks 192 units around.
  return PathNode_FindNearestWithin(point, maxDist);
}

// Keeps exits at least 150 units apart by leaving count unchanged for a closer one. The caller
// must make sure that out has room for one more.
int32_t AI_AddExitNode(pathnode* exit, pathnode** out, int32_t count) {
  float eo[3];
  WorldOrigin(exit, eo);
  for (int32_t k = 0; k < count; ++k) {
    float lo[3];
    WorldOrigin(out[k], lo);
    const float d[3] = {eo[0] - lo[0], eo[1] - lo[1], eo[2] - lo[2]};
    if (out[k] == exit || d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < 22500.0f) return count;
  }
  out[count] = exit;
  return count + 1;
}

int32_t AI_SpreadForExitNodes(pathnode* start, float r, pathnode** out, int32_t max) {
  PathNode_ClearSearchFields();
  Spread q;
  start->searchCost = kStartDistance;
  // The start is its own exit even where the visibility data leaves a node unseen by itself.
  start->searchNodeCost = static_cast<float>(PathNode_GetIndex(start));
  q.Push(start);
  int32_t count = 0;
  while (count < max) {
    pathnode* n = q.Pop();
    if (!n) break;
    const float m = n->searchCost;
    // A node in sight of the start becomes its own exit; a hidden one keeps the last visible node
    // on its route. If the start sees B but not C behind it, the route through C has exit B.
    if (PathNode_CanSee(start, n)) n->searchNodeCost = static_cast<float>(PathNode_GetIndex(n));
    // A route that reaches the radius reports its exit and goes no further. Routes that end sooner
    // report none.
    if (m >= r) {
      if (pathnode* exit = PathNode_FromIndex(static_cast<int32_t>(n->searchNodeCost)))
        count = AI_AddExitNode(exit, out, count);
      continue;
    }
    ExpandLinks(n, &q, m);
  }
  return count;
}

int32_t AI_FindExitNodes(const float* point, pathnode** out, int32_t max) {
  // Four fifths of the level's mean horizontal size; 2000 until map start has measured it.
  float r = 0.8f * 0.5f * (level.mapSize[0] + level.mapSize[1]);
  // A level of 1000 by 2000 gives 1200. The negated test also catches a value that is not a
  // number.
  if (!(r > 0.0f) || r > 2000.0f) r = 2000.0f;
  pathnode* start = AI_FindSpreadStartNode(point, r);
  if (!start || max <= 0) return 0;
  return AI_SpreadForExitNodes(start, r, out, max);
}
