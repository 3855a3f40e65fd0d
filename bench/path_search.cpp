// One bot-policy route search across a generated 8,192-node graph (a grid with diagonal links,
// some traversal pairs and claimed nodes) against a plain best-first search with a standard
// priority queue over the same adjacency, in the same run. frame_share_pct is one search as a
// share of the 50 ms server frame. The machine may be shared: compare within one run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <queue>
#include <vector>

#include "ai/nav/path_node.h"
#include "ai/nav/path_search.h"
#include "core/scratch.h"
#include "game/world/g_entity.h"
#include "script/scr_string.h"

namespace {

constexpr int32_t kSide = 90;  // 90 x 91 = 8,190 nodes
constexpr int32_t kRows = 91;
constexpr float kSpacing = 64.0f;

// links[i] owns the adjacency of nodes[i], whose links pointer aims into that vector's buffer, and
// data points at nodes in turn. None of these vectors may be resized once those pointers are set.
struct Graph {
  std::vector<pathnode> nodes;
  std::vector<std::vector<pathlink>> links;
  PathData data{};
};

// Built on the first call and shared by both benchmarks, so both search the same graph. The Graph
// is never freed, which keeps the addresses given to PathNode_Init valid until the process ends.
Graph& Built() {
  static Graph* g = [] {
    auto* graph = new Graph;
    Hunk_ScratchInit();
    ScrStr_InitTable();
    const int32_t count = kSide * kRows;
    graph->nodes.resize(static_cast<size_t>(count));
    graph->links.resize(static_cast<size_t>(count));
    const uint32_t pair = ScrStr_FromText("hop", 1);
    for (int32_t r = 0; r < kRows; ++r) {
      for (int32_t c = 0; c < kSide; ++c) {
        pathnode& n = graph->nodes[static_cast<size_t>(r * kSide + c)];
        n.type = NODE_PATH;
        n.origin[0] = static_cast<float>(c) * kSpacing;
        n.origin[1] = static_cast<float>(r) * kSpacing;
        n.claimGroup[0] = n.claimGroup[1] = -1;
        if ((r * kSide + c) % 97 == 0) n.claimGroupUsers = 1;
        // All pairs share the string "hop": a begin node's target equals the targetname of the end
        // node one column to its right. Columns 3, 18 ... 78 and rows 4, 13 ... 85 give 6 x 10 =
        // 60 pairs.
        if (c % 15 == 3 && r % 9 == 4) {
          n.type = NODE_BEGIN;
          n.target = pair;
        } else if (c % 15 == 4 && r % 9 == 4) {
          n.type = NODE_END;
          n.targetname = pair;
        }
        // Links go to the neighbours inside the grid: 3 at a corner, 5 on an edge, 8 elsewhere.
        // Straight links are 64 long and diagonal ones about 90.5, equal to the distance between
        // the two origins.
        for (int32_t dr = -1; dr <= 1; ++dr)
          for (int32_t dc = -1; dc <= 1; ++dc) {
            const int32_t rr = r + dr, cc = c + dc;
            if ((dr || dc) && rr >= 0 && rr < kRows && cc >= 0 && cc < kSide) {
              pathlink l{};
              l.dist = kSpacing * std::sqrt(static_cast<float>(dr * dr + dc * dc));
              l.nodeNum = static_cast<uint16_t>(rr * kSide + cc);
              graph->links[static_cast<size_t>(r * kSide + c)].push_back(l);
            }
          }
      }
    }
    for (size_t i = 0; i < graph->nodes.size(); ++i) {
      graph->nodes[i].links = graph->links[i].data();
      graph->nodes[i].totalLinkCount = static_cast<uint16_t>(graph->links[i].size());
    }
    graph->data.name = "bench_paths";
    graph->data.nodeCount = static_cast<uint32_t>(count);
    graph->data.nodes = graph->nodes.data();
    graph->data.version = 20;
    PathNode_Init(&graph->data);
    PathNode_ResetAll();
    for (int32_t i = 0; i < count; ++i) PathNode_SpawnNode();
    return graph;
  }();
  return *g;
}

void BM_BotPolicySearch(benchmark::State& state) {
  Graph& g = Built();
  pathnode* start = &g.nodes.front();
  pathnode* goal = &g.nodes.back();
  double total = 0.0;
  int64_t runs = 0;
  for (auto _ : state) {
    AIPathQuery q = AIPathQuery_Neutral();
    q.startPos = start->origin;
    q.goalPos = goal->origin;
    q.startNode = start;
    q.goalNode = goal;
    q.allowTraversals = 1;
    q.entityNum = 1;  // a mover: claims are looked at
    // The clock starts after the query is filled in, so frame_share_pct covers AIPath_RunQuery
    // alone: a mean of 0.5 ms gives 0.0005 / 0.050 * 100 = 1 percent.
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(AIPath_RunQuery(&q));
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++runs;
  }
  state.counters["frame_share_pct"] = runs ? total / static_cast<double>(runs) / 0.050 * 100.0 : 0.0;
}
BENCHMARK(BM_BotPolicySearch);

// The baseline: A* with std::priority_queue and a closed set over the same links.
void BM_PriorityQueueBaseline(benchmark::State& state) {
  Graph& g = Built();
  const size_t n = g.nodes.size();
  const float* goal = g.nodes.back().origin;
  std::vector<float> cost(n);
  std::vector<char> closed(n);
  for (auto _ : state) {
    std::fill(cost.begin(), cost.end(), 1e30f);
    std::fill(closed.begin(), closed.end(), 0);
    using Entry = std::pair<float, uint32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    // Straight-line distance to the goal. It does not exceed the length of a route over the links,
    // so the goal's cost is final when it is popped: from node 0 the estimate is about 8101, and
    // the best route, 89 diagonals and one straight link, about 8119.
    auto h = [&](uint32_t i) {
      const float* p = g.nodes[i].origin;
      return std::sqrt((p[0] - goal[0]) * (p[0] - goal[0]) + (p[1] - goal[1]) * (p[1] - goal[1]));
    };
    cost[0] = 0.0f;
    open.push({h(0), 0});
    while (!open.empty()) {
      const uint32_t i = open.top().second;
      open.pop();
      // The queue cannot lower an entry's key, so a cheaper way to a node pushes a second entry;
      // the older, dearer one is dropped here when it surfaces.
      if (closed[i]) continue;
      if (i == n - 1) break;
      closed[i] = 1;
      for (const pathlink& l : g.links[i]) {
        const float c = cost[i] + l.dist;
        if (c < cost[l.nodeNum]) {
          cost[l.nodeNum] = c;
          open.push({c + h(l.nodeNum), l.nodeNum});
        }
      }
    }
    benchmark::DoNotOptimize(cost[n - 1]);
  }
}
BENCHMARK(BM_PriorityQueueBaseline);

}  // namespace
