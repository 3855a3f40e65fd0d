// Decal queries against brute force: every surface and static model whose bounds reach the
// sphere is collected, through the cell partition and the per-cell box trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "renderer/scene/r_cells.h"
#include "renderer/scene/r_decal_query.h"

namespace {

// Cells as in the cell-link tests: x > 0 split on y (0 above, 1 below); x < 0 in front of the
// slanted plane is cell 2, behind it is outside.
std::vector<uint16_t> g_nodes = {4, 8, 5, 4, 1, 0, 2, 0, 6, 4, 3, 0, 0, 0};
const CellNodePlane g_planes[3] = {{{1, 0, 0}, 0, 0, {}}, {{0, 1, 0}, 0, 1, {}}, {{0.6f, 0.8f, 0}, 0, 3, {}}};

// A point exactly on a plane belongs to its back side, since the comparisons are strict. With x <
// 0, (-5, 5) gives -3 + 4 = 1 and lies in cell 2, while (-5, 3) gives -3 + 2.4 = -0.6 and lies
// outside.
int CellOfPoint(const float* p) {
  if (p[0] > 0) return p[1] > 0 ? 0 : 1;
  return 0.6f * p[0] + 0.8f * p[1] > 0 ? 2 : -1;
}
// The cell holding the whole box, or -1.
int CellOf(const float* c, const float* h) {
  const int cell = CellOfPoint(c);
  // The cells are convex, so a box whose corners share a cell lies wholly in it. No plane depends
  // on z, so p keeps c[2] and corners 4 to 7 repeat 0 to 3. A box wholly outside gives -1 too, as
  // cell is then -1 itself.
  for (int corner = 0; corner < 8; ++corner) {
    const float p[3] = {c[0] + (corner & 1 ? h[0] : -h[0]), c[1] + (corner & 2 ? h[1] : -h[1]), c[2]};
    if (CellOfPoint(p) != cell) return -1;
  }
  return cell;
}

// Three cells, each with a root node over two leaves, filled with random boxes that lie wholly in
// one cell. The nodes, rootPtrs and world point into the fixture's own members, so a copy's
// pointers would still lead into the original.
struct Fixture {
  CellWorld cells{};
  std::vector<StaticModelBounds> smodels;
  std::vector<SurfaceBounds> surfaces;
  std::vector<uint32_t> surfaceLists[3][2];
  DecalTreeNode leaves[3][2]{};
  DecalTreeNode roots[3]{};
  const DecalTreeNode* rootPtrs[3];
  DecalWorld world{};

  // Widens the node's box to take in another box: [1, 3] grown by [2, 6] becomes [1, 6], centre
  // 3.5 and half size 2.5. While first is set the node's old box is ignored, because its zeroed
  // centre would otherwise pull the origin in.
  static void Grow(DecalTreeNode& n, const float* c, const float* h, bool& first) {
    for (int i = 0; i < 3; ++i) {
      float lo = c[i] - h[i], hi = c[i] + h[i];
      if (!first) {
        lo = std::min(lo, n.centre[i] - n.halfSize[i]);
        hi = std::max(hi, n.centre[i] + n.halfSize[i]);
      }
      n.centre[i] = 0.5f * (lo + hi);
      n.halfSize[i] = 0.5f * (hi - lo);
    }
    first = false;
  }

  explicit Fixture(uint32_t seed) {
    cells.cellCount = 3;
    cells.nodes = g_nodes.data();
    cells.nodeValueCount = static_cast<uint32_t>(g_nodes.size());
    cells.planes = g_planes;
    cells.planeCount = 3;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-20, 20), half(0.1f, 1.5f);
    // Static models are grouped per cell leaf by contiguous ranges, so they are made cell by cell.
    bool firstLeaf[3][2] = {{true, true}, {true, true}, {true, true}};
    for (int cell = 0; cell < 3; ++cell)
      for (int leaf = 0; leaf < 2; ++leaf) {
        // The range starts at the next index to be pushed. With six models to a leaf that is 12 *
        // cell + 6 * leaf, so leaf 1 of cell 1 begins at 18.
        leaves[cell][leaf].smodelFirst = static_cast<uint16_t>(smodels.size());
        // made counts accepted boxes alone: one that straddles a plane or falls in another cell is
        // thrown away and drawn again.
        for (int made = 0; made < 6;) {
          StaticModelBounds b{};
          for (int i = 0; i < 3; ++i) b.centre[i] = pos(rng), b.halfSize[i] = half(rng);
          if (CellOf(b.centre, b.halfSize) != cell) continue;
          ++made;
          smodels.push_back(b);
          Grow(leaves[cell][leaf], b.centre, b.halfSize, firstLeaf[cell][leaf]);
        }
        leaves[cell][leaf].smodelCount = 6;
      }
    for (int made = 0; made < 60;) {
      SurfaceBounds b{};
      for (int i = 0; i < 3; ++i) b.centre[i] = pos(rng), b.halfSize[i] = half(rng);
      const int cell = CellOf(b.centre, b.halfSize);
      if (cell < 0) continue;
      // made equals the new surface's index here, so even surfaces go to leaf 0 and odd ones to
      // leaf 1. A leaf's indices therefore have gaps and need a list, not a first index and a
      // count.
      const int leaf = made % 2;
      surfaceLists[cell][leaf].push_back(static_cast<uint32_t>(surfaces.size()));
      surfaces.push_back(b);
      // Sharing firstLeaf with the model loop makes the leaf's box enclose its models and its
      // surfaces together.
      Grow(leaves[cell][leaf], b.centre, b.halfSize, firstLeaf[cell][leaf]);
      ++made;
    }
    // The surface lists are complete by now; a data() pointer taken earlier could dangle after the
    // next push_back. The roots also need the finished leaf boxes.
    for (int cell = 0; cell < 3; ++cell) {
      bool first = true;
      for (int leaf = 0; leaf < 2; ++leaf) {
        leaves[cell][leaf].surfaces = surfaceLists[cell][leaf].data();
        leaves[cell][leaf].surfaceCount = static_cast<uint16_t>(surfaceLists[cell][leaf].size());
        Grow(roots[cell], leaves[cell][leaf].centre, leaves[cell][leaf].halfSize, first);
      }
      roots[cell].childCount = 2;
      roots[cell].children = leaves[cell];
      rootPtrs[cell] = &roots[cell];
    }
    world = {&cells, rootPtrs, static_cast<uint32_t>(smodels.size()), smodels.data(),
             static_cast<uint32_t>(surfaces.size()), surfaces.data()};
  }
};

// Squared distance from a point to a box, 0 inside it. On one axis, a point at 0 and a box centred
// at 3 with half size 1 are 2 apart and add 4.
float DistSq(const float* c, const float* bc, const float* h) {
  float s = 0;
  for (int i = 0; i < 3; ++i) {
    const float d = std::max(std::fabs(c[i] - bc[i]) - h[i], 0.0f);
    s += d * d;
  }
  return s;
}

bool AcceptAll(uint32_t, void*) { return true; }
bool AcceptEven(uint32_t n, void*) { return n % 2 == 0; }

TEST(DecalQuery, CollectsWhatBruteForceFinds) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    Fixture f(seed);
    std::mt19937 rng(seed * 31);
    std::uniform_real_distribution<float> pos(-20, 20), rad(0.5f, 8);
    for (int q = 0; q < 20; ++q) {
      // These start uninitialised, so the exact comparisons below rely on R_DecalQueryCells to set
      // them up. Four words give 128 bits, enough for the 36 models and 60 surfaces.
      uint32_t modelBits[4], surfaceBits[4], cellBits[1];
      DecalQuery query{modelBits, surfaceBits, {pos(rng), pos(rng), pos(rng)}, rad(rng), 0, cellBits};
      // The radius is drawn inside the initialiser, so its square can be filled in only
      // afterwards.
      query.radiusSq = query.radius * query.radius;
      R_DecalQueryCells(&f.world, &query);
      uint32_t out[128];
      const uint32_t n = R_DecalCollectSurfaces(&f.world, &query, AcceptAll, nullptr, out, 128);
      std::set<uint32_t> got(out, out + n), want;
      for (uint32_t s = 0; s < f.surfaces.size(); ++s)
        if (DistSq(query.centre, f.surfaces[s].centre, f.surfaces[s].halfSize) <= query.radiusSq) want.insert(s);
      EXPECT_EQ(got, want) << seed << " " << q;
      EXPECT_TRUE(std::is_sorted(out, out + n));

      uint32_t listA[64], listB[64], counts[2];
      uint32_t* const lists[2] = {listA, listB};
      // One call fills both lists from the same query, with one filter for each list.
      const DecalAccept accepts[2] = {AcceptAll, AcceptEven};
      R_DecalCollectModels(&f.world, &query, accepts, nullptr, lists, 64, counts, 2);
      std::set<uint32_t> wantModels;
      for (uint32_t m = 0; m < f.smodels.size(); ++m)
        if (DistSq(query.centre, f.smodels[m].centre, f.smodels[m].halfSize) <= query.radiusSq) wantModels.insert(m);
      EXPECT_EQ(std::set<uint32_t>(listA, listA + counts[0]), wantModels);
      for (uint32_t i = 0; i < counts[1]; ++i) EXPECT_EQ(listB[i] % 2, 0u);
      EXPECT_EQ(counts[1], static_cast<uint32_t>(std::count_if(wantModels.begin(), wantModels.end(),
                                                               [](uint32_t m) { return m % 2 == 0; })));
    }
  }
}

TEST(DecalQuery, EdgesCapacityAndModes) {
  Fixture f(3);
  uint32_t modelBits[4], surfaceBits[4], cellBits[1];
  // A sphere across x = 0 and y = 0 marks every cell it may reach on both sides.
  DecalQuery query{modelBits, surfaceBits, {0.5f, 0.5f, 0}, 1, 1, cellBits};
  // R_DecalMarkCells is called directly here and the whole word is compared, so the word has to
  // start at 0.
  cellBits[0] = 0;
  R_DecalMarkCells(&f.cells, 0, &query);
  // Three cells take the top three bits, so cell bits are numbered from the high end of the word.
  EXPECT_EQ(cellBits[0], 0xE0000000u);
  // Exactly touching a node's box counts as inside.
  DecalTreeNode leaf{};
  // The box spans 2 to 4 on x and -1 to 1 on y and z, so its nearest point to the origin is 2
  // away: a squared distance of 4, equal to touch.radiusSq.
  leaf.centre[0] = 3;
  leaf.halfSize[0] = leaf.halfSize[1] = leaf.halfSize[2] = 1;
  leaf.smodelFirst = 2;
  leaf.smodelCount = 1;
  DecalQuery touch{modelBits, surfaceBits, {0, 0, 0}, 2, 4, cellBits};
  std::fill(modelBits, modelBits + 4, 0u);
  R_DecalWalkCellTree(&f.world, &leaf, &touch);
  EXPECT_EQ(modelBits[0], R_VisBit(2));
  // radius stays at 2, so the changed outcome shows that the walk goes by radiusSq.
  touch.radiusSq = 3.99f;
  modelBits[0] = 0;
  R_DecalWalkCellTree(&f.world, &leaf, &touch);
  EXPECT_EQ(modelBits[0], 0u);
  // A big sphere takes everything; the capacity stops the lists.
  DecalQuery all{modelBits, surfaceBits, {0, 0, 0}, 100, 10000, cellBits};
  R_DecalQueryCells(&f.world, &all);
  uint32_t out[8];
  EXPECT_EQ(R_DecalCollectSurfaces(&f.world, &all, AcceptAll, nullptr, out, 8), 8u);
  EXPECT_EQ(out[0], 0u);
  uint32_t listA[5], listB[5], counts[2];
  uint32_t* const lists[2] = {listA, listB};
  // The last argument below asks for one list, so the null second filter must not be called, yet
  // counts[1] is still expected to be set to 0.
  const DecalAccept accepts[2] = {AcceptEven, nullptr};
  R_DecalCollectModels(&f.world, &all, accepts, nullptr, lists, 5, counts, 1);
  EXPECT_EQ(counts[0], 5u);
  EXPECT_EQ(counts[1], 0u);
  // Rejected models use up no capacity: the five slots hold 0, 2, 4, 6 and 8.
  EXPECT_EQ(listA[4], 8u);
}

}  // namespace
