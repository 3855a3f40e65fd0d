// The static cull tree against a plain box test of every static model and surface, over one
// world and one five-plane view: the tree marks wholly-inside subtrees through their lists.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "renderer/scene/r_cull_static.h"
#include "renderer/scene/r_scene.h"

namespace {

// A three-level tree over one fixed world: a root, 16 inner nodes and 256 leaves holding 4,096
// static models and as many surfaces. The seed is constant, so both benchmarks get the same boxes.
// The view structures point into this object's own members, so a copied BenchWorld would still
// refer to the first one.
struct BenchWorld {
  static constexpr int kSide = 16;      // 16 x 16 leaves under 4 x 4 inner nodes
  static constexpr int kPerLeaf = 16;   // static models and surfaces per leaf
  static constexpr uint32_t kCount = kSide * kSide * kPerLeaf;
  std::vector<StaticModelBounds> smodels{kCount};
  std::vector<SurfaceBounds> surfaces{kCount};
  std::vector<uint32_t> bits[R_VIS_SET_TABLE_SIZE];
  std::vector<CullTreeNode> nodes;
  std::vector<std::vector<uint16_t>> lists;
  std::vector<uint32_t> surfaceList;
  VisSetTable table{};
  WorldDpvs dpvs{};
  SceneWorld world{};

  BenchWorld() {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0, 1);
    // 4,096 / 32 + 1 gives 129 words a set, one more than the indices reach.
    for (auto& b : bits) b.assign(kCount / 32 + 1, 0);
    for (int i = 0; i < R_VIS_SET_TABLE_SIZE; ++i) table.sets[i] = bits[i].data();
    // Leaf (x, y) covers [100x, 100x + 100) x [100y, 100y + 100); inner node (X, Y) 4 x 4 leaves.
    for (uint32_t n = 0; n < kCount; ++n) {
      // Item 600 falls in leaf 37, which is column 5 of row 2, so its corner is (500, 200).
      const int leaf = static_cast<int>(n / kPerLeaf);
      const float x0 = 100.0f * static_cast<float>(leaf % kSide), y0 = 100.0f * static_cast<float>(leaf / kSide);
      for (float* c : {smodels[n].centre, surfaces[n].centre}) {
        // Centres keep 10 units from the leaf's edges and half sizes are 5, so no box leaves its
        // leaf. In height the boxes stay within -5 to 55, just what the nodes' 25 plus or minus 30
        // covers.
        c[0] = x0 + 10 + 80 * u(rng);
        c[1] = y0 + 10 + 80 * u(rng);
        c[2] = 50 * u(rng);
      }
      for (float* h : {smodels[n].halfSize, surfaces[n].halfSize}) h[0] = h[1] = h[2] = 5;
    }
    lists.reserve(1 + 16 + kSide * kSide);
    // Appends a node that lists everything beneath it, not only its own leaf's items. Surfaces are
    // recorded as a start index because surfaceList may still move as it grows; models are pointed
    // to in a list of their own.
    auto add = [&](float cx, float cy, float hx, std::vector<uint16_t> sm) {
      CullTreeNode node{};
      node.centre[0] = cx;
      node.centre[1] = cy;
      node.centre[2] = 25;
      node.halfSize[0] = node.halfSize[1] = hx;
      node.halfSize[2] = 30;
      node.firstSurface = static_cast<uint32_t>(surfaceList.size());
      for (uint16_t s : sm) surfaceList.push_back(s);
      // The size is read before the next line moves sm away.
      node.surfaceCount = static_cast<uint16_t>(sm.size());
      lists.push_back(std::move(sm));
      node.smodelCount = static_cast<uint16_t>(lists.back().size());
      node.smodels = lists.back().data();
      nodes.push_back(node);
    };
    auto leafItems = [&](int lx, int ly) {
      std::vector<uint16_t> v;
      const int leaf = ly * kSide + lx;
      for (int k = 0; k < kPerLeaf; ++k) v.push_back(static_cast<uint16_t>(leaf * kPerLeaf + k));
      return v;
    };
    std::vector<uint16_t> all;
    for (uint32_t n = 0; n < kCount; ++n) all.push_back(static_cast<uint16_t>(n));
    add(800, 800, 800, all);
    for (int q = 0; q < 16; ++q) {
      std::vector<uint16_t> items;
      for (int k = 0; k < 16; ++k) {
        // For q = 6 and k = 9 this is leaf (9, 6), inside the node spanning x 800 to 1200 and y
        // 400 to 800.
        auto l = leafItems((q % 4) * 4 + k % 4, (q / 4) * 4 + k / 4);
        items.insert(items.end(), l.begin(), l.end());
      }
      add(200.0f + 400.0f * static_cast<float>(q % 4), 200.0f + 400.0f * static_cast<float>(q / 4), 200, items);
    }
    // Leaves are appended parent by parent rather than row by row, so the 16 children of an inner
    // node lie side by side.
    for (int q = 0; q < 16; ++q) {
      for (int k = 0; k < 16; ++k) {
        const int lx = (q % 4) * 4 + k % 4, ly = (q / 4) * 4 + k / 4;
        add(50.0f + 100.0f * static_cast<float>(lx), 50.0f + 100.0f * static_cast<float>(ly), 50, leafItems(lx, ly));
      }
    }
    nodes[0].childCount = 16;
    nodes[0].childOffset = static_cast<int32_t>(sizeof(CullTreeNode));
    for (int q = 0; q < 16; ++q) {
      nodes[1 + q].childCount = 16;
      // Offsets count bytes from the node itself. For q = 3 the node is at index 4 and its leaves
      // begin at 65, so 61 nodes ahead.
      nodes[1 + q].childOffset = (17 + 16 * q - (1 + q)) * static_cast<int32_t>(sizeof(CullTreeNode));
    }
    dpvs.smodelCount = kCount;
    dpvs.smodelBounds = smodels.data();
    dpvs.surfaceBounds = surfaces.data();
    // Taken only after the last add, since a growing vector would leave this pointer stale.
    dpvs.cullTreeSurfaces = surfaceList.data();
    world.dpvs = &dpvs;
    world.visSets = &table;
  }
  // Empties the two sets the baseline marks: models in set 0, surfaces in set R_VIS_SET_COUNT.
  // Both benchmarks pay for it inside the timed loop.
  void Clear() {
    std::fill(bits[0].begin(), bits[0].end(), 0u);
    std::fill(bits[R_VIS_SET_COUNT].begin(), bits[R_VIS_SET_COUNT].end(), 0u);
  }
};

// A wedge from (100, 100) looking along +x+y, 60 degrees wide, up to 1200 units deep.
const CullPlane kPlanes[5] = {
    {{0.866f, -0.5f, 0}, -36.6f}, {{-0.5f, 0.866f, 0}, -36.6f}, {{-0.7071f, -0.7071f, 0}, 1200},
    {{0, 0, 1}, 10},              {{0, 0, -1}, 100},
};

void BM_CullTree(benchmark::State& state) {
  BenchWorld w;
  R_SetSceneWorld(&w.world);
  CellStaticCmd cmd{kPlanes, w.nodes.data(), 5, 0};
  for (auto _ : state) {
    w.Clear();
    R_CellStaticCull(&cmd);
    benchmark::DoNotOptimize(w.bits[0].data());
  }
  // w is destroyed on return, so the renderer must not keep its address.
  R_SetSceneWorld(nullptr);
}
BENCHMARK(BM_CullTree);

// Baseline: every element's box against every plane.
void BM_EveryElementBoxTest(benchmark::State& state) {
  BenchWorld w;
  for (auto _ : state) {
    w.Clear();
    auto test = [](const float* c, const float* h) {
      for (const CullPlane& p : kPlanes) {
        // Distance of the box's corner furthest along the normal. A box at (1000, 100) against the
        // second plane gives -450 + 6.83, below zero, so it is outside; a box that only straddles
        // a plane passes.
        const float d = p.normal[0] * c[0] + p.normal[1] * c[1] + p.normal[2] * c[2] + p.dist +
                        std::fabs(p.normal[0]) * h[0] + std::fabs(p.normal[1]) * h[1] + std::fabs(p.normal[2]) * h[2];
        if (d <= 0) return false;
      }
      return true;
    };
    for (uint32_t n = 0; n < BenchWorld::kCount; ++n) {
      // Item 100 goes to word 3, which holds items 96 to 127.
      if (test(w.smodels[n].centre, w.smodels[n].halfSize)) w.bits[0][n >> 5] |= R_VisBit(n);
      if (test(w.surfaces[n].centre, w.surfaces[n].halfSize)) w.bits[R_VIS_SET_COUNT][n >> 5] |= R_VisBit(n);
    }
    benchmark::DoNotOptimize(w.bits[0].data());
  }
}
BENCHMARK(BM_EveryElementBoxTest);

}  // namespace
