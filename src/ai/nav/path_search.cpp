// The route search: one A* loop over a binary heap of node indices taken from the scratch
// area, instantiated with the bot, agent and path-length cost policies.
#include "ai/nav/path_search.h"

#include <cmath>
#include <cstring>

#include "ai/bots/agent_services.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/nav_pending.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/sentient.h"
#include "core/math.h"
#include "core/scratch.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/world/g_entity.h"
#include "game/world/g_random.h"
#include "script/scr_string.h"

namespace {

// Searches the node graph for a route or just its length. Each entry point resolves the two end
// nodes, fills a cost policy and calls the shared template, which picks that policy's LinkCost,
// NodeCost, IsGoal and Keep overloads at compile time. Costs and parents are written into the
// nodes themselves and tagged with s_pathSearchId, so a search must finish, and its parent chain
// be consumed, before another begins. On success the chain is turned into a path if the query has
// one.
constexpr int32_t kNoEntity = ENTITY_COUNT - 1;
constexpr uint16_t kClosed = 0xffff;
// Scaled by the query's penalty when that is below 1: a penalty of 0.25 adds 64000.
constexpr float kBadPlaceNodeCost = 256000.0f;

// Raised once per search. A node whose searchId differs has not been reached yet, which spares
// clearing every node beforehand.
int32_t s_pathSearchId;

// Heap of node indices plus the reverse map from node to slot. The block starts zeroed, so heapPos
// means something only for nodes reached in this search; a node never inserted also reads slot 0.
struct AIPathOpenHeap {
  uint16_t heapPos[PATH_NODE_MAX];  // by node index; kClosed once taken off the heap
  uint16_t heap[PATH_NODE_MAX];
  uint32_t count;
};

float Key(const pathnode* n) { return n->searchCost + n->searchGoalDist; }

// Every move in the heap goes through here to keep the two arrays inverse to each other; otherwise
// a decreased key would be sifted from the wrong slot.
void HeapPlace(AIPathOpenHeap* h, uint32_t slot, uint16_t index) {
  h->heap[slot] = index;
  h->heapPos[index] = static_cast<uint16_t>(slot);
}

pathnode* AIPath_HeapTop(const AIPathOpenHeap* h, pathnode* nodes) {
  return h->count ? &nodes[h->heap[0]] : nullptr;
}

// Inserted and decreased nodes rise above nodes of equal key.
uint32_t AIPath_HeapSiftUp(AIPathOpenHeap* h, pathnode* nodes, uint32_t slot) {
  const uint16_t index = h->heap[slot];
  const float key = Key(&nodes[index]);
  while (slot != 0) {
    const uint32_t parent = (slot - 1) / 2;
    // Stops only at a strictly smaller parent, so among equal keys the latest arrival is expanded
    // first. The moving index is held aside and written once at the end; slot 4 compares with slot
    // (4 - 1) / 2 = 1.
    if (key > Key(&nodes[h->heap[parent]])) break;
    HeapPlace(h, slot, h->heap[parent]);
    slot = parent;
  }
  HeapPlace(h, slot, index);
  return slot;
}

uint32_t AIPath_HeapSiftDown(AIPathOpenHeap* h, pathnode* nodes, uint32_t slot) {
  const uint16_t index = h->heap[slot];
  for (;;) {
    uint32_t best = slot;
    // Always the key of the node being sunk, whose index is not in the array while it moves.
    // Children replace it only when strictly smaller, so equal keys stop the descent.
    float bestKey = Key(&nodes[index]);
    for (uint32_t c = 2 * slot + 1; c <= 2 * slot + 2 && c < h->count; ++c) {
      const float k = Key(&nodes[h->heap[c]]);
      if (k < bestKey) {
        best = c;
        bestKey = k;
      }
    }
    if (best == slot) break;
    HeapPlace(h, slot, h->heap[best]);
    slot = best;
  }
  HeapPlace(h, slot, index);
  return slot;
}

// The new cost must be lower than the old, since the node is only sifted up. A closed node is left
// untouched and 0 is returned, so nodes are not reopened.
int32_t AIPath_HeapDecreaseKey(AIPathOpenHeap* h, pathnode* nodes, pathnode* node, pathnode* parent, float cost) {
  const uint16_t index = static_cast<uint16_t>(node - nodes);
  if (h->heapPos[index] == kClosed) return 0;
  node->searchParent = parent;
  // Parent and cost are stored before sifting because the key is read from the node.
  node->searchCost = cost;
  AIPath_HeapSiftUp(h, nodes, h->heapPos[index]);
  return 1;
}

void HeapInsert(AIPathOpenHeap* h, pathnode* nodes, uint16_t index) {
  HeapPlace(h, h->count, index);
  ++h->count;
  if (h->count > 1) AIPath_HeapSiftUp(h, nodes, h->count - 1);
}

void HeapRemoveTop(AIPathOpenHeap* h, pathnode* nodes) {
  // The top is marked closed before the last entry takes slot 0, while heap[0] still names it.
  h->heapPos[h->heap[0]] = kClosed;
  --h->count;
  // When the popped node was the only entry it stays closed; nothing moves into slot 0.
  if (h->count == 0) return;
  HeapPlace(h, 0, h->heap[h->count]);
  if (h->count > 1) AIPath_HeapSiftDown(h, nodes, 0);
}

float Dist(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float DistSq(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

bool IsJump(const pathnode* n) { return PathNode_IsJumpType(n); }

bool IsTraversalLink(const pathnode* n, const pathnode* m) {
  return PathNode_IsTraversalSource(n) && PathNode_IsTraversalDest(m) && m->targetname == n->target;
}

bool TextIs(uint32_t id, const char* text) {
  const char* s = ScrStr_ToText(id);
  return s && std::strcmp(s, text) == 0;
}

// A positive weight charges for having the trait, a negative one for lacking it, so with u from 0
// to 1 the cost does not drop below zero. For u = 0.25, weight 2 gives 128 and weight -2 gives 512
// * 0.75 = 384.
float WeightedTerm(float w, float u) {
  if (w == 0.0f) return 0.0f;
  return w >= 0.0f ? 256.0f * w * u : 256.0f * -w * (1.0f - u);
}

// The goal point of a search: the goal position in the moving-parent frame of the start node.
void GoalPoint(const AIPathQuery* q, float* out) {
  out[0] = out[1] = out[2] = 0.0f;
  if (q->goalPos) std::memcpy(out, q->goalPos, 3 * sizeof(float));
  PathNode_WorldToLocal(q->startNode, out);
}

// The random draws shared by the bot and agent policies.
void DrawPenalties(const AIPathQuery* q, float* jitter, float* dirPenalty) {
  const int32_t r = AIPathQuery_GetJitterRange(q);
  // Random numbers are drawn here only when the range is positive. A range of 200 gives at most
  // 199 * 5.12 = 1018.88.
  for (int32_t k = 0; k < 4; ++k) jitter[k] = r > 0 ? static_cast<float>(G_Random() % r) * 5.12f : 0.0f;
  if (q->randomizePenalties) {
    const int32_t b = G_Random();
    const int32_t j = G_Random() % 4;
    // Clears one random bit so at least one of the four slots is free of penalty: low bits 1111
    // with j = 2 become 1011, and slots 0, 1 and 3 cost 1024.
    const int32_t bits = b & ~(1 << j);
    for (int32_t k = 0; k < 4; ++k) dirPenalty[k] = (bits >> k) & 1 ? 1024.0f : 0.0f;
  } else {
    for (int32_t k = 0; k < 4; ++k) dirPenalty[k] = 0.0f;
  }
}

// The bot policy reads the weights, interest points, zone costs, centre, scale and layers
// straight from the query, which outlives the search.
struct AIPathBotCost {
  const AIPathQuery* q;
  int32_t team;
  // Slot of jitter and dirPenalty for the next node; it advances after each node costed.
  int32_t rotation;
  float jitter[4];
  float dirPenalty[4];
  float pathUseCost;
  float goal[3];
};

void AIPathBotCost_Init(AIPathBotCost* c, const AIPathQuery* q) {
  *c = {};
  c->q = q;
  // Without a path the team is 0, which leaves the recency share at 0 and turns off bad-place
  // checks in the search.
  c->team = q->path ? AIPath_GetTeam(q->path) : 0;
  c->pathUseCost = 300.0f;
  DrawPenalties(q, c->jitter, c->dirPenalty);
  GoalPoint(q, c->goal);
}

float AIPathBotCost_LinkCost(const AIPathBotCost* c, const pathnode* n, const pathlink& link, const pathnode* m) {
  // A scale of zero means no scaling, not free traversal.
  if (c->q->traversalScale == 0.0f) return link.dist;
  if (IsTraversalLink(n, m)) {
    float pn[3], pm[3];
    PathNode_GetOrigin(n, pn);
    PathNode_GetOrigin(m, pm);
    // Only climbs and drops smaller than the jump rise are scaled; a deeper drop keeps its plain
    // length.
    if (BG_GetMaxJumpRise() > pn[2] - pm[2]) return c->q->traversalScale * link.dist;
  }
  return link.dist;
}

// Adds up every node-based charge of the bot policy. It advances the rotation, so the search calls
// it once per node, on first reaching it, and keeps the result.
float AIPathBotCost_NodeCost(AIPathBotCost* c, const pathnode* node) {
  const AIPathQuery* q = c->q;
  float cost = 0.0f;
  // Jitter applies only to nodes more than 256 units from both ends, so the route near start and
  // goal stays undisturbed.
  if (DistSq(q->startPos, node->origin) > 65536.0f && DistSq(c->goal, node->origin) > 65536.0f)
    cost = c->jitter[c->rotation];
  cost += static_cast<float>(node->pathUseCount) * c->pathUseCost;
  // One extra use charge when the start lies inside the node's minusedistsq radius; values of 1 or
  // less turn it off.
  if (node->minusedistsq > 1.0f && node->minusedistsq > DistSq(q->startPos, node->origin)) cost += c->pathUseCost;
  if (node->spawnflags & PNF_DIR_PENALTY) cost += c->dirPenalty[c->rotation];
  // The node's data flag is its open-sky bit.
  cost += WeightedTerm(q->nodeFlagWeight, PathNode_IsOpenToSky(node) ? 1.0f : 0.0f);
  cost += WeightedTerm(q->totalExposureWeight,
                       static_cast<float>(PathNode_GetMaxExposure(node, q->exposureLayers)) / 2040.0f);
  cost += WeightedTerm(q->peakExposureWeight,
                       static_cast<float>(PathNode_GetPeakExposure(node, q->exposureLayers)) / 255.0f);
  cost += WeightedTerm(q->trafficWeight, static_cast<float>(PathNode_GetTraffic(node)) / 255.0f);
  if (q->interestWeights[0] != 0.0f) {
    float p[3];
    PathNode_GetOrigin(node, p);
    // The list ends at the first empty node or zero weight, so later entries behind a gap are not
    // read.
    for (int32_t k = 0; k < 5 && q->interestNodes[k] && q->interestWeights[k] != 0.0f; ++k) {
      float qpos[3];
      PathNode_GetOrigin(q->interestNodes[k], qpos);
      // A range of 0 means unlimited. Out of range the point adds nothing at all, not even the
      // charge a negative weight makes for u = 0.
      if (q->interestRangeSq[k] > 0.0f && !(DistSq(qpos, node->origin) < q->interestRangeSq[k])) continue;
      float u = 0.0f;
      if (PathNode_IsPointWithinExposure(node, qpos, q->exposureLayers)) {
        // The point's own node has no direction to compare, so it counts as inside the cone.
        if (q->interestNodes[k] == node) {
          u = 1.0f;
        } else {
          float d[3] = {p[0] - qpos[0], p[1] - qpos[1], p[2] - qpos[2]};
          const float lenSq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
          const float inv = lenSq > 0.0f ? Math_FastInvSqrt(lenSq) : 0.0f;
          const float dot =
              (d[0] * q->interestDirs[k][0] + d[1] * q->interestDirs[k][1] + d[2] * q->interestDirs[k][2]) * inv;
          if (dot >= q->interestMinDot[k]) u = 1.0f;
        }
      }
      cost += WeightedTerm(q->interestWeights[k], u);
    }
  }
  if (q->recencyWeight != 0.0f) {
    float u = 0.0f;
    if (c->team > 0) {
      // Fades from 1 to 0 over 10000 units of level.time since the team's path time at this node:
      // 2500 ago gives 0.75.
      u = 1.0f - static_cast<float>(level.time - PathNode_GetTeamPathTime(node, c->team)) / 10000.0f;
      u = u < 0.0f ? 0.0f : u > 1.0f ? 1.0f : u;
    }
    cost += WeightedTerm(q->recencyWeight, u);
  }
  // Distance is not capped at the radius: weight 1 at twice the radius adds 512.
  if (q->centerRadius > 0.0f) cost += WeightedTerm(q->centerWeight, Dist(node->origin, q->centerPos) / q->centerRadius);
  if (q->zoneCount != 0 && q->zoneCosts) {
    const int32_t zone = PathNode_GetZone(node);
    if (zone != 255 && zone < q->zoneCount) cost += q->zoneCosts[zone];
  }
  // Comes last so it doubles everything above, with a floor: a cost of 0 becomes 512 and 300
  // becomes 600.
  if ((node->spawnflags & PNF_DONT_STAND) && node->type == NODE_PATH) cost = (cost > 256.0f ? cost : 256.0f) * 2.0f;
  c->rotation = (c->rotation + 1) % 4;
  return cost;
}

struct AIPathAgentCost {
  const AIPathQuery* q;
  int32_t rotation;
  float jitter[4];  // drawn as the bot policy does; the agent node cost does not use them
  float dirPenalty[4];
  float pathUseCost;
  float jumpCost, runCost, traverseCost, jumpPairCost;
  float markCost;
};

void AIPathAgentCost_Init(AIPathAgentCost* c, const AIPathQuery* q) {
  *c = {};
  c->q = q;
  float scales[4];  // jump, run, traverse, jump pair
  Agent_GetPathCostScales(q->entityNum, scales);
  c->jumpCost = scales[0];
  c->runCost = scales[1];
  c->traverseCost = scales[2];
  c->jumpPairCost = scales[3];
  c->markCost = 750.0f;
  DrawPenalties(q, c->jitter, c->dirPenalty);
  c->pathUseCost = 1500.0f;
}

// Jump pairs are sorted out first because NODE_JUMP and NODE_JUMP_ATTACK pass both the source and
// destination tests and would otherwise take the traversal scale. The pair scale needs both
// targets set.
float AIPathAgentCost_LinkCost(const AIPathAgentCost* c, const pathnode* n, const pathlink& link, const pathnode* m) {
  if (IsJump(n) && IsJump(m)) {
    if (n->target && m->target && n->target == m->targetname) return link.dist * c->jumpPairCost;
    return link.dist * c->jumpCost;
  }
  if (PathNode_IsTraversalSource(n) && PathNode_IsTraversalDest(m)) return link.dist * c->traverseCost;
  return link.dist * c->runCost;
}

// Charges 1500 for each path using the node, the same again for an owner or for a start inside its
// minusedistsq radius, and 750 per mark when the flag allows. Two users and an owner come to 4500.
float AIPathAgentCost_NodeCost(AIPathAgentCost* c, const pathnode* node) {
  float cost = static_cast<float>(node->pathUseCount) * c->pathUseCost;
  if (node->minusedistsq > 1.0f && node->minusedistsq > DistSq(c->q->startPos, node->origin)) cost += c->pathUseCost;
  if (node->spawnflags & PNF_DIR_PENALTY) cost += c->dirPenalty[c->rotation];
  if (node->botFlags & 1) cost += static_cast<float>(node->markCount) * c->markCost;
  if (node->owner.number) cost += c->pathUseCost;
  if ((node->spawnflags & PNF_DONT_STAND) && node->type == NODE_PATH) cost = (cost > 256.0f ? cost : 256.0f) * 2.0f;
  c->rotation = (c->rotation + 1) % 4;
  return cost;
}

struct AIPathLengthQuery {
  pathnode* startNode;
  pathnode* goalNode;
  float startPos[3];
  float goalPos[3];  // the goal point: the to position in the start node's parent frame
  float maxDistSq;
  float length;
};

bool AIPathLengthQuery_IsGoal(AIPathLengthQuery* c, const pathnode* n) {
  if (n != c->goalNode) return false;
  // Adds the stretches off the graph to the link lengths: 30 from the start position to its node,
  // 400 along links and 20 from the goal node to the goal point give 450.
  c->length = Dist(c->goalPos, n->origin) + n->searchCost + Dist(c->startPos, c->startNode->origin);
  return true;
}

// The three policies as the search sees them: link cost, node cost, goal test, neighbour filter.
float LinkCost(const AIPathBotCost& c, const pathnode* n, const pathlink& l, const pathnode* m) {
  return AIPathBotCost_LinkCost(&c, n, l, m);
}
float LinkCost(const AIPathAgentCost& c, const pathnode* n, const pathlink& l, const pathnode* m) {
  return AIPathAgentCost_LinkCost(&c, n, l, m);
}
float LinkCost(const AIPathLengthQuery&, const pathnode*, const pathlink& l, const pathnode*) { return l.dist; }
float NodeCost(AIPathBotCost& c, const pathnode* m) { return AIPathBotCost_NodeCost(&c, m); }
float NodeCost(AIPathAgentCost& c, const pathnode* m) { return AIPathAgentCost_NodeCost(&c, m); }
float NodeCost(AIPathLengthQuery&, const pathnode*) { return 0.0f; }
bool IsGoal(AIPathBotCost& c, const pathnode* n) { return n == c.q->goalNode; }
bool IsGoal(AIPathAgentCost& c, const pathnode* n) { return n == c.q->goalNode; }
bool IsGoal(AIPathLengthQuery& c, const pathnode* n) { return AIPathLengthQuery_IsGoal(&c, n); }
bool Keep(const AIPathBotCost&, const pathnode*) { return true; }
bool Keep(const AIPathAgentCost&, const pathnode*) { return true; }
// Limits how far nodes may lie from the start in a straight line, not the route's length: with a
// limit of 500, a winding route of 900 is still found.
bool Keep(const AIPathLengthQuery& c, const pathnode* m) { return DistSq(c.startPos, m->origin) <= c.maxDistSq; }

// Releases the heap block on every exit.
struct ScratchBlock {
  ScratchHandle handle{};
  AIPathOpenHeap* heap;
  ScratchBlock() {
    Hunk_ScratchPush(&handle, sizeof(AIPathOpenHeap));
    heap = static_cast<AIPathOpenHeap*>(Hunk_ScratchGetPointer(&handle));
    std::memset(heap, 0, sizeof(AIPathOpenHeap));
  }
  ~ScratchBlock() { Hunk_ScratchPop(&handle); }
  // A copy would pop the same scratch handle a second time.
  ScratchBlock(const ScratchBlock&) = delete;
  ScratchBlock& operator=(const ScratchBlock&) = delete;
};

// Returns 0 when data or an end node is absent or no route exists, 1 when found without a path to
// fill, and otherwise the result of building the path.
template <class Cost>
int32_t AIPath_Search(AIPathQuery* q, int32_t team, int32_t exactGoal, Cost& cost) {
  PathData* data = PathNode_GetData();
  if (!data || !q->startNode || !q->goalNode) return 0;
  ScratchBlock block;
  AIPathOpenHeap* heap = block.heap;
  pathnode* nodes = data->nodes;
  if (q->path) AIPath_SetOwnerEntity(q->path, q->entityNum);
  // Teams 1 to 3 map to counters 0 to 2; other teams ignore bad places.
  const int32_t badTeam = team >= 1 && team <= 3 ? team - 1 : -1;
  float goal[3];
  GoalPoint(q, goal);

  ++s_pathSearchId;
  pathnode* start = q->startNode;
  start->searchId = s_pathSearchId;
  start->searchParent = nullptr;
  // Zero cost means no link back can improve on the start, and the start's own node cost is not
  // charged.
  start->searchCost = 0.0f;
  HeapInsert(heap, nodes, static_cast<uint16_t>(PathNode_GetIndex(start)));
  const int32_t spawned = PathNode_GetSpawnedCount();
  while (pathnode* n = AIPath_HeapTop(heap, nodes)) {
    // Tested when the goal is taken from the heap, not when first reached, so a cheaper way into
    // it can still replace the first one found.
    if (IsGoal(cost, n)) {
      if (q->path)
        return AIPath_BuildFromSearch(q->path, q->startPos, q->goalPos, q->startNode, q->goalNode, exactGoal,
                                      q->allowTraversals, q->randomizePenalties);
      return 1;
    }
    HeapRemoveTop(heap, nodes);
    // Concerns the node being left: an unusable node can be the goal but cannot be passed through.
    const bool usable = PathNode_IsUsableBy(n, q->entityNum);
    for (int32_t i = 0; i < n->activeLinkCount; ++i) {
      const pathlink& link = n->links[i];
      const bool marked = badTeam >= 0 && link.badPlaceCount[badTeam] != 0;
      // A full penalty closes marked links; a smaller one leaves them open and is charged further
      // down.
      if (q->badPlacePenalty >= 1.0f && marked) continue;
      if (link.nodeNum >= spawned) continue;
      pathnode* m = &nodes[link.nodeNum];
      if (!Keep(cost, m)) continue;
      if (!usable) continue;
      // Links outside traversals skip all these checks. Jump-to-jump links need allowJumps, and a
      // pair matched by name needs allowTraversals, plus allowLadders if its script is a ladder.
      if (PathNode_IsTraversalSource(n) && PathNode_IsTraversalDest(m)) {
        if (!q->allowJumps && IsJump(n) && IsJump(m)) continue;
        if (m->targetname == n->target) {
          if (!q->allowTraversals) continue;
          if (!q->allowLadders && (TextIs(n->animscript, "ladder_up") || TextIs(n->animscript, "ladder_down")))
            continue;
        }
        // A traversal claimed at either end by someone else is closed, but only for a search made
        // for an entity.
        if (q->entityNum != kNoEntity) {
          if (n->claimGroupUsers != 0 && PathNode_IsClaimedByOther(q->entityNum, n)) continue;
          if (m->claimGroupUsers != 0 && PathNode_IsClaimedByOther(q->entityNum, m)) continue;
        }
      }
      const float linkCost = LinkCost(cost, n, link, m);
      if (m->searchId == s_pathSearchId) {
        // Reuses the stored node cost, because costing the node again would use another random
        // slot. With 120 for the link, 300 so far and 50 for the node, 470 replaces a recorded
        // 500.
        const float g = linkCost + n->searchCost + m->searchNodeCost;
        if (g < m->searchCost) AIPath_HeapDecreaseKey(heap, nodes, m, n, g);
        continue;
      }
      m->searchId = s_pathSearchId;
      m->searchNodeCost = NodeCost(cost, m);
      if (q->badPlacePenalty < 1.0f && marked) m->searchNodeCost += kBadPlaceNodeCost * q->badPlacePenalty;
      // Both points are in the start node's parent frame, the goal having been converted by
      // GoalPoint.
      m->searchGoalDist = Dist(goal, m->origin);
      m->searchParent = n;
      m->searchCost = linkCost + n->searchCost + m->searchNodeCost;
      // Inserted last, since the heap reads the key from the fields just set.
      HeapInsert(heap, nodes, link.nodeNum);
    }
  }
  return 0;
}

// The agent-policy and length-policy instances of the search.
int32_t AIPath_SearchVariantB(AIPathQuery* q, int32_t team, int32_t exactGoal, AIPathAgentCost& cost) {
  return AIPath_Search(q, team, exactGoal, cost);
}

int32_t AIPath_SearchVariantC(AIPathQuery* q, int32_t team, int32_t exactGoal, AIPathLengthQuery& cost) {
  return AIPath_Search(q, team, exactGoal, cost);
}

}  // namespace

// Zeroed flags forbid jumps, ladders and traversals, and the full penalty closes bad places, so
// callers must switch on what they want.
AIPathQuery AIPathQuery_Neutral() {
  AIPathQuery q{};
  q.entityNum = kNoEntity;
  q.badPlacePenalty = 1.0f;
  return q;
}

bool PathNode_IsTraversalSource(const pathnode* n) {
  return n->type == NODE_BEGIN || n->type == NODE_BEGIN_3D || n->type == NODE_JUMP || n->type == NODE_JUMP_ATTACK;
}

bool PathNode_IsTraversalDest(const pathnode* n) {
  return n->type == NODE_END || n->type == NODE_END_3D || n->type == NODE_JUMP || n->type == NODE_JUMP_ATTACK;
}

bool PathNode_IsUsableBy(const pathnode* node, int32_t entityNum) {
  // No entity, a number out of range or an entity that is not live faces no restriction; this also
  // guards the array access.
  if (entityNum < 0 || entityNum >= kNoEntity || !g_entities[entityNum].isLive) return true;
  const gentity& ent = g_entities[entityNum];
  // Agents with a bot brain are held to the client flag, and the second flag applies to the
  // remaining agents.
  if ((node->spawnflags & PNF_NO_CLIENTS) && (ent.gameClient || Agent_IsBotBrainAgentNum(entityNum))) return false;
  if ((node->spawnflags & PNF_NO_AGENT_AI) && Agent_IsAgentEntityNum(entityNum) &&
      !Agent_IsBotBrainAgentNum(entityNum))
    return false;
  return true;
}

// Looks at the node and every member of its claim group; negative group entries are empty. An
// owner handle that no longer resolves to an entity does not count as a claim.
bool PathNode_IsClaimedByOther(int32_t entityNum, const pathnode* node) {
  auto other = [entityNum](const pathnode* n) {
    if (!n || !n->owner.number) return false;
    const Sentient* owner = Sentient_FromHandle(&n->owner);
    return owner && owner->ent && owner->ent->entityState.entityNum != entityNum;
  };
  if (other(node)) return true;
  for (int16_t g : node->claimGroup)
    if (g >= 0 && other(PathNode_FromIndex(g))) return true;
  return false;
}

int32_t AIPath_GetSearchId() { return s_pathSearchId; }

int32_t AIPathQuery_GetJitterRange(const AIPathQuery* q) {
  if (!q->path || !q->goalNode) return 0;
  float goal[3];
  PathNode_GetOrigin(q->goalNode, goal);
  // Jitter is used only when the goal node is more than 512 units from the start.
  return DistSq(goal, q->startPos) > 262144.0f ? AIPath_GetJitterRange(q->path) : 0;
}

// Keeps nodes the caller already set and writes found ones into the query. The goal goes first, so
// a goal without a node saves the start lookup.
int32_t AIPathQuery_ResolveEndNodes(AIPathQuery* q) {
  const int32_t mask = q->path ? AIPath_GetClipMask(q->path) : PATH_DEFAULT_CLIP_MASK;
  if (!q->goalNode && q->goalPos) q->goalNode = PathNode_FindNearest(q->goalPos, mask, nullptr);
  if (!q->goalNode) return 0;
  if (!q->startNode && q->startPos) q->startNode = PathNode_FindNearest(q->startPos, mask, nullptr);
  return q->startNode ? 1 : 0;
}

int32_t AIPath_RunQuery(AIPathQuery* q) {
  // Must precede the policy setup, which reads the goal node for the jitter range and the start
  // node for the goal's frame.
  if (!AIPathQuery_ResolveEndNodes(q)) return 0;
  AIPathBotCost cost;
  AIPathBotCost_Init(&cost, q);
  return AIPath_Search(q, cost.team, 1, cost);
}

int32_t AIPath_RunAgentQuery(AIPathQuery* q) {
  if (!AIPathQuery_ResolveEndNodes(q)) return 0;
  AIPathAgentCost cost;
  AIPathAgentCost_Init(&cost, q);
  return AIPath_SearchVariantB(q, q->path ? AIPath_GetTeam(q->path) : 0, 1, cost);
}

// Returns -1 when an end has no node or no route is found. The query carries no path, so nothing
// is built, and jump-to-jump links stay closed.
float AIPath_GetPathDistance(const float* from, const float* to, float maxDist) {
  AIPathQuery q = AIPathQuery_Neutral();
  q.allowTraversals = 1;
  q.allowLadders = 1;
  q.startPos = from;
  q.goalPos = to;
  if (!AIPathQuery_ResolveEndNodes(&q)) return -1.0f;
  AIPathLengthQuery length{};
  length.startNode = q.startNode;
  length.goalNode = q.goalNode;
  std::memcpy(length.startPos, from, sizeof(length.startPos));
  GoalPoint(&q, length.goalPos);
  length.maxDistSq = maxDist * maxDist;
  // Team 2 makes the search avoid links marked bad for that team, since the neutral penalty is 1.
  if (!AIPath_SearchVariantC(&q, 2, 0, length)) return -1.0f;
  return length.length;
}
