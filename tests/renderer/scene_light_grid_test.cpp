// The light grid's lookups: rows of column runs, tree leaves and their bit streams, the two
// lock-word caches under contention, and the colour decoders.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "core/dvar_test_fixture.h"
#include "light_grid_writer.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/scene/r_light_grid.h"

namespace {

class LightGridLookup : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    R_RegisterLightDvars(0);
    R_ClearLightGridCaches();
  }
  void TearDown() override {
    R_ClearLightGridCaches();
    DvarFixture::TearDown();
  }
};

// ---- row-and-column form ----

struct RowCase {
  const char* what;
  int32_t cell[3];
  int32_t expect[4];  // entry numbers, -1 for none
  uint8_t inside;
  bool openBelow;
};

LightGridWriter RowGrid(bool openBelow) {
  LightGridWriter w;
  // Row x = 10: columns 20..24, z 4..9. Entries 0-5 in columns 20-21 (z 5..7), none in column
  // 22, entries 6-9 in columns 23-24 (z 4..5).
  w.AddRow(20, 5, 4, 6, {{2, 3, 1}, {1, 0, 0}, {2, 2, 0}});
  w.AddEmptyRow();  // x = 11
  // Row x = 12: column 0, a z range over 255 cells, so run z starts take two bytes.
  w.AddRow(0, 1, 0, 300, {{1, 2, 280}});
  w.FinishRows(10, 0, 0, 0, openBelow);
  return w;
}

TEST_F(LightGridLookup, RowEntriesFollowTheRunsOfTheirRow) {
  const RowCase cases[] = {
      {"inside a run, next column in the same run", {10, 20, 5}, {0, 1, 3, 4}, 1, false},
      {"last column of a run, next run holds none", {10, 21, 6}, {4, 5, -1, -1}, 1, false},
      {"empty column beside a stored one", {10, 22, 5}, {-1, -1, 7, -1}, 0, false},
      {"row's last column", {10, 24, 4}, {8, 9, -1, -1}, 1, false},
      {"one column before the row", {10, 19, 5}, {-1, -1, 0, 1}, 1, false},
      {"one column before the row, below the run", {10, 19, 4}, {-1, -1, -1, 0}, 0, false},
      {"past the row's columns", {10, 25, 5}, {-1, -1, -1, -1}, 1, false},
      {"below the row's z range", {10, 20, 2}, {-1, -1, -1, -1}, 0, false},
      {"below the row's z range, open below", {10, 20, 2}, {-1, -1, -1, -1}, 1, true},
      {"empty row", {11, 0, 0}, {-1, -1, -1, -1}, 1, false},
      {"before the first row", {9, 20, 5}, {-1, -1, -1, -1}, 1, false},
      {"after the last row", {13, 20, 5}, {-1, -1, -1, -1}, 1, false},
      {"two-byte run z start", {12, 0, 280}, {10, 11, -1, -1}, 1, false},
  };
  for (const RowCase& c : cases) {
    LightGridWriter w = RowGrid(c.openBelow);
    const LightGridEntry* out[4];
    uint8_t inside = 1;
    R_LightGridFetchRowEntries(&w.grid, c.cell, out, &inside);
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t got = out[i] ? static_cast<int32_t>(out[i] - w.entries.data()) : -1;
      EXPECT_EQ(got, c.expect[i]) << c.what << ", result " << i;
    }
    EXPECT_EQ(inside, c.inside) << c.what;
  }
}

TEST_F(LightGridLookup, RowAxisYSwapsTheHorizontalAxes) {
  LightGridWriter w;
  w.AddRow(3, 2, 0, 1, {{2, 1, 0}});
  w.FinishRows(7, 0, 0, 1, false);
  const int32_t cell[3] = {3, 7, 0};  // column x = 3 in row y = 7
  const LightGridEntry* out[4];
  uint8_t inside = 1;
  R_LightGridFetchRowEntries(&w.grid, cell, out, &inside);
  ASSERT_TRUE(out[0] && out[2]);
  EXPECT_EQ(out[0] - w.entries.data(), 0);
  EXPECT_EQ(out[2] - w.entries.data(), 1);
  EXPECT_EQ(out[1], nullptr);  // z + 1 is past the single z entry
}

// ---- tree form ----

using BlockKey = std::tuple<uint32_t, uint32_t, uint32_t>;

LightGridBlock NumberedBlock(uint32_t n) {
  LightGridBlock b;
  for (uint32_t k = 0; k < 16; ++k) {
    b.colors[k] = k == 15 ? 0 : 16 * n + k + 1;  // cell 15 unlit
    b.lightSets[k] = static_cast<uint16_t>(n * 3 + k % 3);
  }
  b.lowFlags = static_cast<uint16_t>(0x0101u << n);
  b.highFlags = static_cast<uint16_t>(0x8000u >> n);
  return b;
}

constexpr uint8_t kCellOfPosition[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};

struct TreeFixture {
  LightGridWriter w;
  std::map<BlockKey, LightGridBlock> blocks;
  const int32_t minCell[3] = {4, 0, 2};
  const int32_t maxCell[3] = {19, 15, 5};
  TreeFixture() {
    const BlockKey keys[] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 1}, {3, 3, 3}, {0, 2, 3}};
    uint32_t n = 0;
    for (const BlockKey& k : keys) blocks[k] = NumberedBlock(n++);
    w.BuildTree(1, minCell, maxCell, blocks);
  }
  // What the cell should give, from the blocks as written.
  bool Expect(uint16_t x, uint16_t y, uint16_t z, LightGridTreeResult* r) const {
    *r = {};
    if (x < minCell[0] || x > maxCell[0] || y < minCell[1] || y > maxCell[1] || z < minCell[2] || z > maxCell[2])
      return false;
    const BlockKey key{(x - minCell[0]) >> 2, (y - minCell[1]) >> 2, z - minCell[2]};
    auto it = blocks.find(key);
    if (it == blocks.end()) return false;
    const uint32_t k = kCellOfPosition[(y & 3) * 4 + (x & 3)];
    r->colorIndex = it->second.colors[k];
    r->lightSet = it->second.lightSets[k];
    r->traceFlags = static_cast<uint8_t>(((it->second.lowFlags >> k) & 1) | (((it->second.highFlags >> k) & 1) << 1));
    return r->colorIndex != 0;
  }
};

void ExpectSame(const LightGridTreeResult& got, const LightGridTreeResult& want, const char* what) {
  EXPECT_EQ(got.colorIndex, want.colorIndex) << what;
  EXPECT_EQ(got.lightSet, want.lightSet) << what;
  EXPECT_EQ(got.traceFlags, want.traceFlags) << what;
}

TEST_F(LightGridLookup, TreeCellsComeFromTheirBlocksTwiceOverTheCache) {
  TreeFixture f;
  for (int pass = 0; pass < 2; ++pass) {  // the second pass is served by the block cache
    for (uint16_t z = 1; z <= 6; ++z)
      for (uint16_t y = 0; y <= 16; ++y)
        for (uint16_t x = 3; x <= 20; ++x) {
          LightGridTreeResult got, want;
          const bool lit = R_LightGridTreeLookup(&f.w.grid.tree, x, y, z, &got);
          EXPECT_EQ(lit, f.Expect(x, y, z, &want)) << x << "," << y << "," << z;
          ExpectSame(got, want, "cell");
        }
  }
}

TEST_F(LightGridLookup, TreeBlockCornersAndMissingBlocks) {
  TreeFixture f;
  LightGridTreeResult r;
  // Cell (0,0) of a block is block cell 0; (1,1) is position 5 of the cell table (block (0,0,0)
  // starts at x = 4).
  ASSERT_TRUE(R_LightGridTreeLookup(&f.w.grid.tree, 4, 0, 2, &r));
  EXPECT_EQ(r.colorIndex, 1u);
  ASSERT_TRUE(R_LightGridTreeLookup(&f.w.grid.tree, 5, 1, 2, &r));
  EXPECT_EQ(r.colorIndex, 4u);  // position 5 of the cell table holds cell 3
  // Block (1,1,0): its first-level child exists, its last-level child does not.
  EXPECT_FALSE(R_LightGridTreeLookup(&f.w.grid.tree, 8, 4, 2, &r));
  EXPECT_EQ(r.colorIndex, 0u);
  EXPECT_EQ(r.lightSet, 0u);
  // Outside the tree's range: empty, even with a leftover record in the cache.
  EXPECT_FALSE(R_LightGridTreeLookup(&f.w.grid.tree, 20, 0, 2, &r));
  EXPECT_FALSE(R_LightGridTreeLookup(&f.w.grid.tree, 4, 0, 6, &r));
  EXPECT_EQ(r.colorIndex, 0u);
}

TEST_F(LightGridLookup, TreeLookupsFromSeveralThreadsAgree) {
  TreeFixture f;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3000; ++i) {
        const uint16_t x = static_cast<uint16_t>(4 + (i * 7 + t) % 16);
        const uint16_t y = static_cast<uint16_t>((i * 5 + 3 * t) % 16);
        const uint16_t z = static_cast<uint16_t>(2 + (i + t) % 4);
        LightGridTreeResult got, want;
        const bool lit = R_LightGridTreeLookup(&f.w.grid.tree, x, y, z, &got);
        if (lit != f.Expect(x, y, z, &want) || got.colorIndex != want.colorIndex || got.lightSet != want.lightSet ||
            got.traceFlags != want.traceFlags)
          ++wrong;
        if (i % 500 == 0 && t == 0) R_ClearLightGridCaches();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

// A leaf with a palette of 15 listed colours (the most a 4-bit count gives), indexed at 4 bits.
TEST_F(LightGridLookup, PaletteLeafWithAFullList) {
  LightGridBitWriter h;
  h.Put(1 | 4, 8);  // colour base and width, colour list
  LightGridBitWriter b;
  b.Put(4, 8);  // colour runs
  b.Put(0, 2);
  for (uint32_t k = 0; k < 16; ++k) b.Put(15 - k, 4);
  b.Align();
  h.Put(static_cast<uint32_t>(b.bytes.size()), 6);
  h.Put(10, 16);  // base 10
  h.Put(7, 4);    // width 8
  h.Put(15, 4);   // 15 listed values
  for (uint32_t i = 1; i <= 15; ++i) h.Put(20 + i, 8);
  h.Align();
  std::vector<uint8_t> leaf = h.bytes;
  leaf.insert(leaf.end(), b.bytes.begin(), b.bytes.end());
  LightGridWriter w;
  w.RawLeaf(1, leaf, 16, 16);

  struct {
    uint16_t x, y;
    uint32_t color;
  } const cases[] = {
      {0, 0, 44},  // cell 0: index 15, the last listed value (35 + 10 - 1)
      {1, 1, 41},  // cell 3: index 12
      {2, 0, 40},  // cell 4: index 11
      {3, 3, 0},   // cell 15: index 0, the list's leading 0
  };
  for (const auto& c : cases) {
    LightGridTreeResult r;
    EXPECT_EQ(R_LightGridTreeLookup(&w.grid.tree, c.x, c.y, 0, &r), c.color != 0);
    EXPECT_EQ(r.colorIndex, c.color) << c.x << "," << c.y;
    EXPECT_EQ(r.lightSet, 0u);
  }
}

// Without header flags colours are 16 bits wide and stored one above their index; every run
// kind and mask kind is met on the way.
TEST_F(LightGridLookup, LeafRunsAndMasksWithDefaultWidths) {
  LightGridBitWriter b;
  b.Put(4 | 0x40 | 0x80, 8);
  b.Put(1, 2), b.Put(1, 1), b.Put(2, 4), b.Put(7, 4), b.Put(9, 4), b.Put(501, 16), b.Put(1, 1);  // 3 cells
  b.Put(3, 2), b.Put(0, 1), b.Put(0xF000, 16), b.Put(601, 16), b.Put(1, 1);  // raw mask, one value
  b.Put(3, 2), b.Put(1, 1), b.Put(3, 4), b.Put(0, 1), b.Put(999, 16), b.Put(1, 1);  // table mask: no cell
  b.Put(2, 2), b.Put(0, 1), b.Put(0x0003, 16), b.Put(701, 16), b.Put(702, 16);  // a value per cell, last
  b.Put(1, 2);                      // low flags: every cell
  b.Put(0, 2), b.Put(0x0002, 16);   // high flags: cell 1
  b.Align();
  LightGridBitWriter h;
  h.Put(0, 8);
  h.Put(static_cast<uint32_t>(b.bytes.size()), 6);
  h.Align();
  std::vector<uint8_t> leaf = h.bytes;
  leaf.insert(leaf.end(), b.bytes.begin(), b.bytes.end());
  LightGridWriter w;
  w.RawLeaf(2, leaf, 16, 16);  // only block (1, 0, 0): x 4..7

  struct {
    uint16_t x, y;
    uint32_t color;
    uint8_t flags;
  } const cases[] = {
      {4, 0, 700, 1}, {5, 0, 701, 3}, {4, 1, 500, 1}, {7, 1, 500, 1}, {5, 2, 500, 1},
      {6, 2, 600, 1}, {7, 3, 600, 1}, {5, 1, 0, 1},   {7, 0, 0, 1},
  };
  for (const auto& c : cases) {
    LightGridTreeResult r;
    R_LightGridTreeLookup(&w.grid.tree, c.x, c.y, 0, &r);
    EXPECT_EQ(r.colorIndex, c.color) << c.x << "," << c.y;
    EXPECT_EQ(r.traceFlags, c.flags) << c.x << "," << c.y;
    EXPECT_EQ(r.lightSet, 0u);  // one-bit light sets stored one above their index are all 0
  }
  LightGridTreeResult r;
  EXPECT_FALSE(R_LightGridTreeLookup(&w.grid.tree, 0, 0, 0, &r));  // block 0 does not exist
}

// Header constants, a block without bytes that takes them, and a block with its own base.
TEST_F(LightGridLookup, LeafConstantsAndBlockBases) {
  LightGridBitWriter b1;
  b1.Put(1 | 2, 8);
  b1.Put(20, 8), b1.Put(2, 3);  // block base 20, width 3
  b1.Put(6, 3);                 // block constant
  b1.Align();
  LightGridBitWriter h;
  h.Put(1 | 2 | 8 | 0x10, 8);
  h.Put(0, 6);  // block 0 has no bytes
  h.Put(static_cast<uint32_t>(b1.bytes.size()), 6);
  h.Put(5, 16), h.Put(7, 4), h.Put(3, 8);   // colours: base 5, width 8, constant 3
  h.Put(2, 16), h.Put(3, 4), h.Put(4, 4);   // light sets: base 2, width 4, constant 4
  h.Align();
  std::vector<uint8_t> leaf = h.bytes;
  leaf.insert(leaf.end(), b1.bytes.begin(), b1.bytes.end());
  LightGridWriter w;
  w.RawLeaf(3, leaf, 16, 16);

  LightGridTreeResult r;
  ASSERT_TRUE(R_LightGridTreeLookup(&w.grid.tree, 2, 3, 0, &r));
  EXPECT_EQ(r.colorIndex, 7u);
  EXPECT_EQ(r.lightSet, 5u);
  ASSERT_TRUE(R_LightGridTreeLookup(&w.grid.tree, 6, 1, 0, &r));
  EXPECT_EQ(r.colorIndex, 29u);  // 6 + (20 + 5 - 1) - 1
  EXPECT_EQ(r.lightSet, 5u);
}

TEST_F(LightGridLookup, DamagedTreesGiveNoLight) {
  LightGridWriter w;
  w.RawLeaf(1, {0xFF}, 16, 16);  // a header cut short reads zeros past its end
  LightGridTreeResult r;
  EXPECT_FALSE(R_LightGridTreeLookup(&w.grid.tree, 0, 0, 0, &r));
  w.grid.tree.depth = 200;
  EXPECT_FALSE(R_LightGridTreeLookup(&w.grid.tree, 1, 1, 0, &r));
}

// ---- point visibility cache ----

TEST_F(LightGridLookup, PointVisibilityCacheKeysOnEightUnitCells) {
  const float a[3] = {100.0f, -40.0f, 3.0f};
  const float sameCell[3] = {103.9f, -33.0f, 7.5f};
  const float otherCell[3] = {108.0f, -40.0f, 3.0f};
  uint8_t bits = 0;
  EXPECT_FALSE(R_GridPointVisCacheFind(a, &bits));
  R_GridPointVisCacheStore(a, 0x5A);
  ASSERT_TRUE(R_GridPointVisCacheFind(sameCell, &bits));
  EXPECT_EQ(bits, 0x5A);
  EXPECT_FALSE(R_GridPointVisCacheFind(otherCell, &bits));
  R_ClearLightGridCaches();
  EXPECT_FALSE(R_GridPointVisCacheFind(a, &bits));
}

TEST_F(LightGridLookup, PointVisibilityCacheUnderContentionNeverMixesKeys) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20000; ++i) {
        const int n = (i * 13 + t * 7) % 4000;  // far more keys than buckets
        const float p[3] = {8.0f * n, 0.0f, 8.0f * (n % 5)};
        const uint8_t mine = static_cast<uint8_t>(n * 31 + 1);
        uint8_t bits;
        if (R_GridPointVisCacheFind(p, &bits) && bits != mine) ++wrong;
        R_GridPointVisCacheStore(p, mine);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

// ---- colours ----

TEST_F(LightGridLookup, CoefficientBlocksOfEachWidth) {
  LightGridWriter w;
  std::vector<uint8_t> body;
  // Red, exponent 0 (at the 8-bit threshold): 9 bytes.
  const uint8_t red[9] = {128, 192, 64, 0, 255, 128, 128, 128, 128};
  body.insert(body.end(), red, red + 9);
  body.push_back(0xEE);  // to an even position
  // Green, exponent 1: 14 bytes of 12-bit coefficients.
  const uint8_t green[14] = {0x00, 0x40, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0xF0, 0x00, 0x00, 0x00, 0x5A};
  body.insert(body.end(), green, green + 14);
  // Blue, exponent 11 (above the 16-bit threshold): nine 16-bit values.
  const uint16_t blue[9] = {0x8000, 0xC000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000};
  for (uint16_t v : blue) body.push_back(static_cast<uint8_t>(v)), body.push_back(static_cast<uint8_t>(v >> 8));
  w.AddSHBlock(8, 9, 19, body);

  LightGridSH sh;
  EXPECT_EQ(R_DecodeSHColor(0, 10, w.shData.data(), &sh), 44u);
  const float wantRed[9] = {0.5f, 0.5f, -0.5f, -1.0f, 0.9921875f, 0, 0, 0, 0};
  // Coefficient 1 takes the high nibble of byte 9, the high byte of coefficient 8; the high
  // nibble of byte 13 is not read.
  const float wantGreen[9] = {0.5f, 0.0146484375f, 0, 0, 0, 0, 0, 0, 1.759765625f};
  const float wantBlue[9] = {1024.0f, 1024.0f, 0, 0, 0, 0, 0, 0, 0};
  for (int32_t j = 0; j < 9; ++j) {
    EXPECT_FLOAT_EQ(sh.v[j][0], wantRed[j]) << j;
    EXPECT_FLOAT_EQ(sh.v[j][1], wantGreen[j]) << j;
    EXPECT_FLOAT_EQ(sh.v[j][2], wantBlue[j]) << j;
    EXPECT_EQ(sh.v[j][3], 0.0f);
  }
}

TEST_F(LightGridLookup, CoefficientBlockSizeIsRoundedUpToEven) {
  std::vector<uint8_t> block = {static_cast<uint8_t>((8 << 10) | (8 << 5) | 8), static_cast<uint8_t>(((8 << 10) | (8 << 5) | 8) >> 8)};
  block.resize(2 + 27, 0);
  LightGridSH sh;
  EXPECT_EQ(R_DecodeSHColor(0, 0, block.data(), &sh), 30u);  // 2 + 3 x 9 bytes
  EXPECT_FLOAT_EQ(sh.v[1][0], -1.0f);
}

TEST_F(LightGridLookup, DirectionEvaluation) {
  LightGridSH sh{};
  sh.v[0][0] = 0.5f;                    // red: constant only
  sh.v[0][1] = 0.25f, sh.v[7][1] = 0.25f;  // green: constant and the (3z^2 - 1) term
  sh.v[0][2] = 9.0f;                    // blue: saturates
  uint8_t out[LIGHT_GRID_COLOR_BYTES];
  // The table is never filled: every direction is the zero vector.
  R_EvaluateSHDirections(&sh, out);
  for (int32_t d = 0; d < LIGHT_GRID_DIRECTIONS; ++d) {
    EXPECT_EQ(out[3 * d], 90) << d;  // sqrt(0.5) x 127.5
    EXPECT_EQ(out[3 * d + 1], 0) << d;  // 0.25 - 0.25, floored at 2^-18
    EXPECT_EQ(out[3 * d + 2], 255) << d;
  }
  const float saved[3] = {g_lightGridDirections[0][0], g_lightGridDirections[0][1], g_lightGridDirections[0][2]};
  g_lightGridDirections[0][2] = 1.0f;  // straight up: the z term counts, (3z^2 - 1) is 2
  sh.v[3][0] = 0.5f;
  R_EvaluateSHDirections(&sh, out);
  std::memcpy(g_lightGridDirections[0], saved, sizeof(saved));
  EXPECT_EQ(out[0], 127);  // sqrt(1) x 127.5
  EXPECT_EQ(out[1], 110);  // sqrt(0.25 + 0.5) x 127.5
}

TEST_F(LightGridLookup, PlainColourRecords) {
  LightGridWriter w;
  uint8_t a[168], b[168];
  std::memset(a, 1, sizeof(a));
  std::memset(b, 2, sizeof(b));
  w.AddPlainColor(a);
  EXPECT_EQ(R_LightGridGetColorBytes(&w.grid, 5)[0], 1);  // a single record serves every index
  w.AddPlainColor(b);
  EXPECT_EQ(R_LightGridGetColorBytes(&w.grid, 1)[0], 2);
  EXPECT_EQ(R_LightGridGetColorBytes(&w.grid, 0)[0], 1);
  EXPECT_EQ(R_LightGridGetColorBytes(&w.grid, 7)[0], 1);  // past the records: the first, not beyond
}

TEST_F(LightGridLookup, CellsAndFractionsOfPositions) {
  struct {
    float p[3];
    int32_t cell[3];
    float fraction[3];
  } const cases[] = {
      {{0.0f, 0.0f, 0.0f}, {4096, 4096, 2048}, {0, 0, 0}},
      {{40.0f, -8.0f, 96.0f}, {4097, 4095, 2049}, {0.25f, 0.75f, 0.5f}},
      {{-200000.0f, 131072.0f, 1e30f}, {0, 8192, 4096}, {0, 0, 0}},  // clamped to the grid's range
  };
  for (const auto& c : cases) {
    int32_t cell[3];
    float f[3];
    R_LightGridCell(c.p, cell, f);
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(cell[i], c.cell[i]) << i;
      EXPECT_FLOAT_EQ(f[i], c.fraction[i]) << i;
    }
  }
}

}  // namespace
