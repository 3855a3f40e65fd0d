// Light grid sampling over grids written by the test: trilinear weights, blocked corners and the
// point visibility cache, the light-set choice, fallbacks, patches, hero and ambient terms, the
// light intensities and the integer blend of plain colours.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/fixture_resets.h"
#include "core/dvar.h"
#include "core/dvar_test_fixture.h"
#include "light_grid_writer.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/scene/r_light_cache.h"
#include "renderer/scene/r_light_grid_sample.h"
#include "renderer/scene/r_scene.h"

namespace {

// The sight seam: corners are told apart by the grid point the trace ends at.
uint8_t g_blockedCorners;
// Counts the traces, so a test can tell bits read from the visibility cache from corners traced
// again.
int g_sightCalls;
// A corner's number is 4 for x, 2 for y and 1 for z: an end point near (32, 0, 64) is corner 5.
// The limits lie half way between grid points, so it does not matter that a trace ends a little
// short of its corner. Returns true when the corner can be seen.
bool Sight(const float* from, const float* to) {
  ++g_sightCalls;
  // Corner points of base cell (4096, 4096, 2048) lie at 0 or 32 horizontally and 0 or 64 up.
  const int32_t a = to[0] > 16.0f ? 1 : 0, b = to[1] > 16.0f ? 1 : 0, c = to[2] > 32.0f ? 1 : 0;
  (void)from;
  return !((g_blockedCorners >> (4 * a + 2 * b + c)) & 1);
}

// Each weight is a product of 0.75 or 0.25 per axis. Corner 0 has 0.75 three times, 0.421875;
// corner 1 has 0.75 x 0.75 x 0.25 = 0.140625; corner 7 has 0.25 three times, 0.015625.
const float kWeightsAtQuarter[8] = {0.421875f, 0.140625f, 0.140625f, 0.046875f,
                                    0.140625f, 0.046875f, 0.046875f, 0.015625f};

// Writes small grids through w and samples them with Sight in place of real traces. A test builds
// its cells with Tree or rows, adds colours, fills in lights or heroes, and calls UseLights to
// make the lights current. The visibility cache and the patch list are shared by the whole
// process, so they are emptied on both sides of each test.
class LightGridSampling : public DvarFixture {
 protected:
  LightGridWriter w;
  std::vector<LightSetRecord> sets;
  std::vector<PrimaryLight> lights;
  std::vector<HeroLight> heroes;
  LightGridLights world{};

  void SetUp() override {
    DvarFixture::SetUp();
    Dvar_DefineBool("sys_smp_allowed", false, DVAR_WRITEPROTECTED, "");
    R_RegisterRendererDvars();
    R_RegisterLightDvars(0);
    R_ClearLightGridCaches();
    R_ResetLightGridPatches();
    R_ResetSceneWarningCounts();
    R_SetLightGridSightForTest(Sight);
    g_blockedCorners = 0;
    g_sightCalls = 0;
    // The position is the set number: set 1 holds light 1, set 2 light 2, set 3 both of these and
    // set 4 light 3. Set 0 is empty and means no light set.
    sets = {LightSetRecord{}, Set({1}), Set({2}), Set({1, 2}), Set({3})};
    lights.assign(4, PrimaryLight{});
  }
  void TearDown() override {
    R_SetLightGridSightForTest(nullptr);
    // The current lights point into this fixture, so they are taken away before its members are
    // destroyed.
    R_SetLightGridLights(nullptr);
    R_ClearLightGridCaches();
    R_ResetLightGridPatches();
    QzTest_ForgetRendererSettings();
    DvarFixture::TearDown();
  }
  static LightSetRecord Set(std::initializer_list<uint16_t> l) {
    LightSetRecord r{};
    int i = 0;
    for (uint16_t v : l) r.lights[i++] = v;
    r.count = static_cast<uint8_t>(l.size());
    return r;
  }
  // Passes on the vectors' storage and sizes as they are now. Call it after the last change of
  // size to lights, sets or heroes; later writes to single elements still show.
  void UseLights() {
    world = LightGridLights{lights.data(), static_cast<uint32_t>(lights.size()), sets.data(),
                            static_cast<uint32_t>(sets.size()), heroes.data(), static_cast<int32_t>(heroes.size())};
    R_SetLightGridLights(&world);
  }

  // A tree of the eight cells around the world origin's cell (4096, 4096, 2048); corner k gets
  // the given colour and light set, and trace flags on corner 0 when asked.
  void Tree(const uint32_t colors[8], const uint16_t setsOf[8], uint16_t lowFlags = 0) {
    // 4096 x 32 and 2048 x 64 are both 131072, the distance from cell zero to the world origin.
    // The box spans eight cells in x and y and two in z.
    const int32_t minCell[3] = {4096, 4096, 2048};
    const int32_t maxCell[3] = {4103, 4103, 2049};
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, LightGridBlock> blocks;
    // Cells in a block are not stored row by row: x = 1, y = 1 is position 5 and lands in cell 3.
    static constexpr uint8_t kCellOfPosition[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
    for (uint32_t z = 0; z < 2; ++z) {
      LightGridBlock b;
      for (int32_t k = 0; k < 8; ++k) {
        // Each block holds one z level here, and the lowest bit of a corner number is its z, so
        // the even corners go into the first block and the odd ones into the second.
        if ((k & 1) != static_cast<int32_t>(z)) continue;
        const uint32_t x = (k & 4) ? 1 : 0, y = (k & 2) ? 1 : 0;
        const uint32_t cell = kCellOfPosition[y * 4 + x];
        b.colors[cell] = colors[k];
        b.lightSets[cell] = setsOf[k];
        // Corner 0 lies in the lower block, so only that block gets the flags and the upper one
        // keeps its default.
        if (k == 0) b.lowFlags = lowFlags;
      }
      blocks[{0, 0, z}] = b;
    }
    w.BuildTree(0, minCell, maxCell, blocks);
  }
  // Compressed colours: colour index n decodes to a constant of n / 8 in red.
  void ShColors(uint32_t count) {
    for (uint32_t n = 0; n < count; ++n) {
      std::vector<uint8_t> body(27, 128);  // exponent 0, 8 bits: every higher term 0
      // Colour 1 stores 32, which decodes to 32 / 256 = 0.125. The byte holds n up to 7; n = 8
      // would wrap to 0.
      body[0] = static_cast<uint8_t>(n * 32);
      // Nine terms per channel, so 9 and 18 are the constant terms of green and blue. At 0 they
      // leave red as the only light in these colours.
      body[9] = body[18] = 0;
      w.AddSHBlock(8, 8, 8, body);
    }
    w.grid.shThreshold8 = 0;
    w.grid.shThreshold16 = 0;
  }
};

const float kQuarter[3] = {8.0f, 8.0f, 16.0f};  // fractions 0.25 in the base cell

TEST_F(LightGridSampling, CornersAreWeightedTrilinearly) {
  // Eight different colours, so that an entry's colour shows which corner it came from.
  const uint32_t colors[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint16_t s[8] = {};
  Tree(colors, s);
  UseLights();
  float weights[8];
  LightGridEntry entries[8];
  uint8_t open = 0;
  R_LightGridSampleTree(&w.grid, kQuarter, weights, entries, &open);
  for (int32_t k = 0; k < 8; ++k) {
    EXPECT_FLOAT_EQ(weights[k], kWeightsAtQuarter[k]) << k;
    EXPECT_EQ(entries[k].colorIndex, colors[k]) << k;
  }
  EXPECT_EQ(open, 1);
  EXPECT_EQ(g_sightCalls, 0);  // no corner asked for a trace
}

TEST_F(LightGridSampling, CornersOfOneColourGiveOneEntry) {
  // Colour 3 sits at corners 0, 1, 4 and 6, colour 4 at the rest. Entries keep the order in which
  // their colours first appear, and each sums the weights of its corners: 0.75 and 0.25.
  const uint32_t colors[8] = {3, 3, 4, 4, 3, 4, 3, 4};
  const uint16_t s[8] = {};
  Tree(colors, s);
  UseLights();
  uint32_t c[8];
  float wt[8], shared, reserved, total;
  uint8_t count, open;
  R_LightGridGatherCorners(&w.grid, kQuarter, -1, c, wt, &count, &open, &shared, &reserved, &total);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(c[0], 3u);
  EXPECT_EQ(c[1], 4u);
  EXPECT_FLOAT_EQ(wt[0], 0.421875f + 0.140625f + 0.140625f + 0.046875f);
  EXPECT_FLOAT_EQ(total, 1.0f);
}

TEST_F(LightGridSampling, BlockedCornersAndTheVisibilityCache) {
  const uint32_t colors[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Even corners have set 1 and odd ones set 2, so the set returned tells which corner led the
  // choice.
  const uint16_t s[8] = {1, 2, 1, 2, 1, 2, 1, 2};
  struct {
    const char* what;
    uint8_t blocked;
    uint16_t set;
    // Bit k is corner k, here and in blocked: with 0x0C corners 2 and 3 are dropped and 0xF3
    // remains. Blocking all eight would leave nothing to blend, and then all of them are kept.
    uint8_t kept;  // corners keeping colour and weight
  } const cases[] = {
      {"nothing blocked", 0x00, 1, 0xFF},
      {"corner 0 blocked: corner 1 leads, clears it and keeps its set", 0x01, 2, 0xFE},
      {"later blocked corners are dropped", 0x0C, 1, 0xF3},
      {"every corner blocked: all kept, the choice over all", 0xFF, 1, 0xFF},
  };
  for (const auto& c : cases) {
    // Each case samples the same point, so without this the visibility bits of the case before
    // would be used and nothing traced.
    R_ClearLightGridCaches();
    Tree(colors, s, 0xFFFF);  // corner 0's lookup asks every corner for a trace
    UseLights();
    g_blockedCorners = c.blocked;
    g_sightCalls = 0;
    float weights[8];
    LightGridEntry entries[8];
    uint8_t open;
    const uint16_t set = R_LightGridSampleTree(&w.grid, kQuarter, weights, entries, &open);
    EXPECT_EQ(g_sightCalls, 8) << c.what;
    EXPECT_EQ(set, c.set) << c.what;
    for (int32_t k = 0; k < 8; ++k) {
      const bool kept = (c.kept >> k) & 1;
      EXPECT_EQ(entries[k].colorIndex != 0, kept) << c.what << ", corner " << k;
      EXPECT_EQ(weights[k] != 0.0f, kept) << c.what << ", corner " << k;
    }
    // The same point again: the cached bits decide, with no trace.
    g_sightCalls = 0;
    // Nothing is blocked any more, so a fresh trace would keep every corner. Getting the old
    // result back shows that the cached bits were used.
    g_blockedCorners = 0;
    R_LightGridSampleTree(&w.grid, kQuarter, weights, entries, &open);
    EXPECT_EQ(g_sightCalls, 0) << c.what;
    for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(entries[k].colorIndex != 0, ((c.kept >> k) & 1) != 0) << c.what;
  }
}

TEST_F(LightGridSampling, TheHeaviestLitCornerChoosesTheLightSet) {
  const float p[3] = {24.0f, 24.0f, 48.0f};  // fractions 0.75: corner 7 weighs most
  struct {
    uint16_t sets[8];
    // The choice goes by single corners, not by sums. In the first case corner 7 alone has set 2
    // and weighs 0.421875; the seven corners of set 1 add up to 0.578125, but none of them weighs
    // more than 0.140625.
    uint16_t chosen;
  } const cases[] = {
      {{1, 1, 1, 1, 1, 1, 1, 2}, 2},
      {{2, 2, 2, 2, 2, 2, 2, 0}, 2},  // a set of 0 is never chosen over another
      {{0, 0, 0, 0, 0, 0, 0, 0}, 0},
  };
  const uint32_t colors[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  for (const auto& c : cases) {
    R_ClearLightGridCaches();  // the blocks are written anew
    Tree(colors, c.sets);
    UseLights();
    float weights[8];
    LightGridEntry entries[8];
    uint8_t open;
    EXPECT_EQ(R_LightGridSampleTree(&w.grid, p, weights, entries, &open), c.chosen);
  }
}

TEST_F(LightGridSampling, FallbacksForMissingLightAndColour) {
  const uint32_t colors[8] = {0, 0, 0, 0, 0, 0, 0, 9};
  const uint16_t s[8] = {};
  Tree(colors, s);
  ShColors(3);
  w.grid.fallbackFlag = 1;
  w.grid.defaultColorIndex = 2;
  UseLights();
  // Fractions of 0.05: the only lit corner weighs 0.000125 and is dropped.
  const float p[3] = {1.6f, 1.6f, 3.2f};
  LightGridRequest q{};
  q.fallbackLightSet = 4;
  q.flags = LIGHT_GRID_NO_PATCH;
  std::memcpy(q.position, p, sizeof(p));
  LightGridResult r;
  R_LightGridSample(&w.grid, &q, &r);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.colors[0], 1u);  // the open flag's colour: the grid has more compressed colours
  EXPECT_EQ(r.fallbackUsed, 0);
  EXPECT_EQ(r.lightSet, 0);
  EXPECT_FLOAT_EQ(r.sh.v[0][0], 32.0f / 256.0f);

  // With a lit corner the light set 0 it gives takes the caller's fallback.
  uint32_t c[8];
  float wt[8], shared, reserved, total;
  uint8_t count, open;
  // At kQuarter corner 7 weighs 0.015625, enough to count as lit, unlike at p. Its light set is 0,
  // so the caller's 4 is returned.
  EXPECT_EQ(R_LightGridGatherCorners(&w.grid, kQuarter, 4, c, wt, &count, &open, &shared, &reserved, &total), 4);
  w.grid.fallbackFlag = 0;
  // With fallbackFlag off the light set 0 stands and the caller's 4 is ignored.
  EXPECT_EQ(R_LightGridGatherCorners(&w.grid, kQuarter, 4, c, wt, &count, &open, &shared, &reserved, &total), 0);

  // No compressed colour above the open flag: the default colour, marked as a fallback.
  w.grid.shColorCount = 1;
  R_LightGridSample(&w.grid, &q, &r);
  // The open flag is still 1, which is no longer below the colour count, so defaultColorIndex is
  // taken.
  EXPECT_EQ(r.colors[0], 2u);
  EXPECT_EQ(r.fallbackUsed, 1);
}

TEST_F(LightGridSampling, ColoursBlendByWeightAndSharedLight) {
  const uint32_t colors[8] = {1, 2, 1, 2, 1, 2, 1, 2};  // z = 0 corners colour 1, z = 1 colour 2
  const uint16_t s[8] = {1, 2, 1, 2, 1, 2, 1, 2};
  Tree(colors, s);
  ShColors(3);
  lights[1].kind = 1;  // directional
  lights[1].dir[2] = 1.0f;
  lights[1].color[0] = 1.0f;
  UseLights();
  LightGridRequest q{};
  // A negative set means the caller offers no fallback.
  q.fallbackLightSet = -1;
  q.flags = LIGHT_GRID_NO_PATCH | LIGHT_GRID_ADD_LIGHT_COLOR;
  q.normalise = true;
  std::memcpy(q.position, kQuarter, sizeof(kQuarter));
  LightGridResult r;
  R_LightGridSample(&w.grid, &q, &r);
  ASSERT_EQ(r.count, 2);
  EXPECT_FLOAT_EQ(r.weights[0], 0.75f);
  EXPECT_FLOAT_EQ(r.weights[1], 0.25f);
  EXPECT_EQ(r.lightSet, 1);
  EXPECT_FLOAT_EQ(r.sharedFraction, 0.75f);  // the corners of set 1
  // Colour 1 is 0.125 and colour 2 is 0.25, so the blend is 0.09375 + 0.0625 = 0.15625.
  EXPECT_FLOAT_EQ(r.sh.v[0][0], 0.75f * 32 / 256 + 0.25f * 64 / 256);
  // One directional light shining straight down the normal: share = fraction / light count.
  EXPECT_FLOAT_EQ(r.lightShare, 0.75f);
  // The light's red of 1 is added at its share of 0.75, to the average only; the blended terms in
  // sh stay as they were.
  EXPECT_FLOAT_EQ(r.average[0], r.sh.v[0][0] + 0.75f);

  q.flags = LIGHT_GRID_NO_PATCH | LIGHT_GRID_NO_AVERAGE;
  R_LightGridSample(&w.grid, &q, &r);
  EXPECT_EQ(r.average[0], 0.0f);
  EXPECT_EQ(r.lightShare, 0.0f);
}

TEST_F(LightGridSampling, ModelSamplesOfPlainGridsAndWithoutOutVector) {
  const uint32_t colors[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  const uint16_t s[8] = {};
  Tree(colors, s);
  UseLights();
  // Filled with 9 so that the call below, which returns 0 for a grid without compressed colours,
  // can be seen to leave the output alone.
  float out[4] = {9, 9, 9, 9};
  EXPECT_EQ(R_LightGridSampleModel(&w.grid, kQuarter, -1, 0, 1, nullptr, nullptr, out), 0);  // plain colours
  EXPECT_EQ(out[0], 9.0f);
  ShColors(2);
  const float ambient[3] = {0.5f, 0.25f, 0.0f};
  R_LightGridSampleModel(&w.grid, kQuarter, -1, 0, 1, ambient, nullptr, out);
  EXPECT_FLOAT_EQ(out[0], 32.0f / 256 + 0.5f);
  // The grid colours have no green, so this is the ambient term alone.
  EXPECT_FLOAT_EQ(out[1], 0.25f);
  Dvar_SetBool(r_heroLighting, false);  // without hero lighting only ambient B is added
  R_LightGridSampleModel(&w.grid, kQuarter, -1, 0, 1, ambient, nullptr, out);
  EXPECT_FLOAT_EQ(out[0], 32.0f / 256);
  // The same vector now goes in as ambient B, which is added even with hero lighting off.
  R_LightGridSampleModel(&w.grid, kQuarter, -1, 0, 1, nullptr, ambient, out);
  EXPECT_FLOAT_EQ(out[0], 32.0f / 256 + 0.5f);
}

TEST_F(LightGridSampling, HeroLightsAddAsDirectionalLight) {
  const uint32_t colors[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  const uint16_t s[8] = {};
  Tree(colors, s);
  ShColors(2);
  HeroLight h{};
  h.kind = 3;
  h.color[0] = 1.0f;
  h.origin[0] = 8.0f, h.origin[1] = 8.0f, h.origin[2] = 116.0f;  // 100 above the sample
  h.radius = 200.0f;
  // Has to be filled before UseLights, which hands over the vector's data pointer and size.
  heroes = {h};
  UseLights();
  // A zero ambient adds nothing, so what the result gains over the grid colour is the hero light's
  // part.
  const float ambient[3] = {0.0f, 0.0f, 0.0f};
  float out[4];
  R_LightGridSampleModel(&w.grid, kQuarter, -1, 0, 1, ambient, nullptr, out);
  // Colour 1 - 100 / 200 = 0.5, straight up: the constant term gains 0.23529443 x 0.5.
  EXPECT_FLOAT_EQ(out[0], 32.0f / 256 + 0.23529443f * 0.5f);
}

TEST_F(LightGridSampling, APatchPerSampleAndTheThirdIsRefused) {
  const uint32_t colors[8] = {1, 2, 1, 2, 1, 2, 1, 2};
  const uint16_t s[8] = {};
  Tree(colors, s);
  ShColors(3);
  UseLights();
  const float ambient[3] = {0.1f, 0.2f, 0.3f};
  float out[4];
  // The fourth argument is stored as the patch's tag, so 7, 8 and 9 tell which of the three
  // samples were recorded.
  R_LightGridSampleModel(&w.grid, kQuarter, -1, 7, 1, nullptr, nullptr, out);
  R_LightGridSampleModel(&w.grid, kQuarter, -1, 8, 1, ambient, nullptr, out);
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_LIGHT_GRID_PATCHES), 0u);
  R_LightGridSampleModel(&w.grid, kQuarter, -1, 9, 1, nullptr, nullptr, out);
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_LIGHT_GRID_PATCHES), 1u);
  uint32_t count;
  const LightGridPatch* p = R_GetLightGridPatches(&count);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(p[0].tag, 7);
  // The corners alternate between colours 1 and 2, and the patch records the merged pair, not
  // eight corners.
  EXPECT_EQ(p[0].count, 2);
  // FLT_MAX marks a patch sampled without ambient A. The second patch was given one and records
  // the sample point instead.
  EXPECT_EQ(p[0].heroOrigin[0], FLT_MAX);
  EXPECT_EQ(p[0].hasAmbientA, 0);
  EXPECT_FLOAT_EQ(p[0].total, 1.0f);
  EXPECT_EQ(p[1].tag, 8);
  EXPECT_EQ(p[1].heroOrigin[2], kQuarter[2]);
  EXPECT_EQ(p[1].hasAmbientA, 1);
  EXPECT_FLOAT_EQ(p[1].ambientA[2], 0.3f);
  // While the light cache resets, nothing is recorded.
  R_ResetLightGridPatches();
  R_GetModelLightCache()->resetting = true;
  R_LightGridSampleModel(&w.grid, kQuarter, -1, 9, 1, nullptr, nullptr, out);
  // Put back at once: the light cache is shared by the process and this fixture does not reset it.
  R_GetModelLightCache()->resetting = false;
  R_GetLightGridPatches(&count);
  EXPECT_EQ(count, 0u);
}

TEST_F(LightGridSampling, RowFormUsesEachCornersOwnTraceMask) {
  // Rows x = 4096 and 4097, each with columns 4096..4097 and z 2048..2049.
  w.AddRow(4096, 2, 2048, 2, {{2, 2, 0}});
  w.AddRow(4096, 2, 2048, 2, {{2, 2, 0}});
  w.FinishRows(4096, 4096, 2048, 0, true);
  // One set for every corner, so dropping corner 0 cannot change the set returned.
  for (LightGridEntry& e : w.entries) e.lightSet = 1;
  w.entries[0].traceMask = 0x01;  // corner 0 must trace
  w.entries[5].traceMask = 0x01;  // corner 5's entry asks only for corner 0: no trace
  UseLights();
  // Blocks corners 0 and 5. In the tree form corner 0's flags could ask for all eight traces; here
  // each corner goes by its own entry, so 5 is never traced and stays although it is blocked.
  g_blockedCorners = 0x21;
  float weights[8];
  LightGridEntry entries[8];
  uint8_t open = 0;
  EXPECT_EQ(R_LightGridSampleRows(&w.grid, kQuarter, weights, entries, &open), 1);
  EXPECT_EQ(g_sightCalls, 1);
  EXPECT_EQ(entries[0].colorIndex, 0u);
  EXPECT_EQ(entries[5].colorIndex, 6u);
  EXPECT_FLOAT_EQ(weights[1], kWeightsAtQuarter[1]);
  EXPECT_EQ(open, 1);
}

TEST_F(LightGridSampling, CornerTraceEndsJustShortOfTheGridPoint) {
  const uint32_t colors[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  const uint16_t s[8] = {};
  Tree(colors, s);
  // Static, because only a lambda without captures converts to the plain function pointer the seam
  // takes.
  static float s_to[3];
  R_SetLightGridSightForTest([](const float*, const float* to) {
    std::memcpy(s_to, to, sizeof(s_to));
    return true;
  });
  const int32_t cell[3] = {4096, 4096, 2048};
  EXPECT_TRUE(R_LightGridCornerVisible(&w.grid, 7, cell, kQuarter));
  // Corner 7 lies at (32, 32, 64); moved 0.01 toward (8, 8, 16).
  const float d[3] = {-24.0f, -24.0f, -48.0f};
  const float len = std::sqrt(24.0f * 24.0f * 2 + 48.0f * 48.0f);
  // The direction is about 58.79 long, so x moves by 0.0041 and z by 0.0082. The tolerance is
  // smaller than both, so a trace ending exactly on the corner would fail.
  EXPECT_NEAR(s_to[0], 32.0f + d[0] / len * 0.01f, 1e-4f);
  EXPECT_NEAR(s_to[2], 64.0f + d[2] / len * 0.01f, 1e-4f);
}

TEST(LightGridLights, PrimaryLightIntensity) {
  PrimaryLight dir{};
  dir.kind = 1;
  // Not of unit length, so the product with the up normal is 0.5. Without a normal that factor is
  // left out and the intensity is 1.
  dir.dir[2] = 0.5f;
  PrimaryLight omni{};
  omni.kind = 3;
  omni.radius = 100.0f;
  PrimaryLight spot = omni;
  spot.kind = 2;
  spot.dir[0] = -1.0f;  // toward the light from points along +x
  spot.cosHalfFovOuter = 0.5f;
  spot.cosHalfFovInner = 0.9f;
  // The cone factor runs from 0 at the outer cosine to 1 at the inner one and is raised to this
  // power. At a cosine of 0.7 it is (0.7 - 0.5) / (0.9 - 0.5) = 0.5, squared 0.25.
  spot.exponent = 2;
  const float up[3] = {0, 0, 1};
  struct {
    const char* what;
    const PrimaryLight* light;
    float p[3];
    // False passes a null normal, which leaves only range and cone to decide.
    bool withNormal;
    float want;
  } const cases[] = {
      {"directional, with a normal", &dir, {0, 0, 0}, true, 0.5f},
      {"directional, no normal", &dir, {0, 0, 0}, false, 1.0f},
      {"omni beyond its radius", &omni, {101, 0, 0}, false, 0.0f},
      {"omni at its origin", &omni, {0, 0, 0.0001f}, true, 1.0f},
      {"omni half way", &omni, {50, 0, 0}, false, 0.5f},
      {"omni below a surface facing away", &omni, {0, 0, 50}, true, 0.0f},
      {"behind the spot", &spot, {-50, 0, 0}, false, 0.0f},
      {"spot, on its axis", &spot, {50, 0, 0}, false, 0.5f},
      // cosine 0.7: t = 0.5, squared 0.25, at distance 50.
      {"spot, in the penumbra", &spot, {35, 35.70714f, 0}, false, 0.25f * (1.0f - 50.0f / 100.0f)},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(R_PrimaryLightIntensityAt(c.light, c.p, c.withNormal ? up : nullptr), c.want, 1e-4f) << c.what;
}

TEST(LightGridLights, HeroLightRangeAndCone) {
  HeroLight h{};
  h.kind = 2;
  h.color[0] = 2.0f;
  h.radius = 100.0f;
  h.dir[0] = -1.0f;
  h.cosHalfFovOuter = 0.5f;
  h.cosHalfFovInner = 0.9f;
  h.exponent = 3;
  float d[3], c[3];
  // far lies beyond the radius of 100. side is within it but at a right angle to the axis, cosine
  // 0, below the outer 0.5. close is almost at the light itself and has a return value of its own,
  // 3. axis has cosine 1, above the inner 0.9, so only distance dims it.
  const float far[3] = {150, 0, 0}, close[3] = {0.0005f, 0, 0}, side[3] = {0, 50, 0}, axis[3] = {50, 0, 0};
  EXPECT_EQ(R_HeroLightAt(&h, far, d, c), 0);
  EXPECT_EQ(R_HeroLightAt(&h, close, d, c), 3);
  EXPECT_EQ(R_HeroLightAt(&h, side, d, c), 0);
  ASSERT_EQ(R_HeroLightAt(&h, axis, d, c), 2);
  // The direction runs from the sample point to the light: from (50, 0, 0) back along x.
  EXPECT_FLOAT_EQ(d[0], -1.0f);
  EXPECT_FLOAT_EQ(c[0], 1.0f);  // 2 x (1 - 50 / 100)
}

TEST(LightGridLights, IntegerBlendWeightsSumTo256) {
  struct {
    // Rounding each share alone could miss 256: thirds are 85.33 each, and three times 85 is 255,
    // so one weight becomes 86. Fifths give 51.2, 51.2 and 153.6, stored as 51, 51 and 154.
    std::vector<float> weights;
    std::vector<uint16_t> want;
  } const cases[] = {
      {{1, 1, 1}, {86, 85, 85}},
      {{1, 3}, {64, 192}},
      {{0.2f, 0.2f, 0.6f}, {51, 51, 154}},
      {{1}, {256}},
  };
  for (const auto& c : cases) {
    float total = 0;
    for (float v : c.weights) total += v;
    uint16_t out[8];
    R_LightGridBlendWeights(static_cast<uint32_t>(c.weights.size()), c.weights.data(), total, out);
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(out[i], c.want[i]) << i;
  }
}

TEST_F(LightGridSampling, PlainColourEffectsAverageTheBlend) {
  const uint32_t colors[8] = {0, 1, 0, 1, 0, 1, 0, 1};  // z = 1 corners colour 1, z = 0 unlit
  const uint16_t s[8] = {};
  Tree(colors, s);
  uint8_t a[168], b[168];
  std::memset(a, 0, sizeof(a));
  // A plain colour is 56 RGB triples in 168 bytes. Record a is pure red and b a dim green, so the
  // channel that comes out shows which record was used.
  for (int32_t i = 0; i < 168; i += 3) a[i] = 255, b[i] = 0, b[i + 1] = 51, b[i + 2] = 0, a[i + 1] = 0, a[i + 2] = 0;
  w.AddPlainColor(a);
  w.AddPlainColor(b);
  UseLights();
  float rgb[3];
  R_LightGridSampleFxColor(&w.grid, kQuarter, rgb);  // one colour: its record alone
  EXPECT_FLOAT_EQ(rgb[0], 0.0f);
  // The lit corners weigh only 0.25 together, yet record 1 comes through in full: the weights are
  // taken relative to their sum. 51 / 255 is 0.2, doubled to 0.4.
  EXPECT_FLOAT_EQ(rgb[1], 51.0f / 255 * 2);
  // Two colours blend with integer weights 64 and 192.
  const float wts[2] = {0.25f, 0.75f};
  const uint32_t idx[2] = {0, 1};
  uint8_t blended[168];
  R_LightGridBlendColors(&w.grid, 2, idx, wts, 1.0f, nullptr, nullptr, nullptr, blended);
  EXPECT_EQ(blended[0], 64);  // (64 x 255 + 127) >> 8
  EXPECT_EQ(blended[1], 38);  // (192 x 51 + 127) >> 8
}

TEST_F(LightGridSampling, TweaksScaleAndSpreadTheBlendAroundItsMean) {
  uint8_t record[168];
  for (int32_t i = 0; i < 168; ++i) record[i] = i < 84 ? 100 : 200;  // mean 150
  w.AddPlainColor(record);
  UseLights();
  Dvar_SetBool(r_lightGridEnableTweaks, true);
  struct {
    // Contrast scales the distance from the mean by 1 + contrast: at 0.5 the low half becomes 150
    // - 50 x 1.5 = 75 and the high half 225. Intensity scales the values themselves, 100 to 50 and
    // 200 to 100 at 0.5. The cases all stay within a byte, so clamping plays no part.
    float intensity, contrast;
    int low, high;
  } const cases[] = {
      {1.0f, 0.0f, 100, 200},   // no change
      {0.5f, 0.0f, 50, 100},    // intensity alone
      {1.0f, 0.5f, 75, 225},    // 1.5 x spread
      {1.0f, -0.5f, 125, 175},  // half the spread
      {1.0f, 1.0f, 50, 250},    // twice the spread
  };
  // The writer is new for each test, so the record added above is colour 0.
  const uint32_t idx[1] = {0};
  const float wts[1] = {1.0f};
  const float ambient[3] = {0.0f, 0.0f, 0.0f};
  for (const auto& c : cases) {
    Dvar_SetFloat(r_lightGridIntensity, c.intensity);
    Dvar_SetFloat(r_lightGridContrast, c.contrast);
    uint8_t out[168];
    R_LightGridBlendColors(&w.grid, 1, idx, wts, 1.0f, nullptr, ambient, nullptr, out);
    // One step of slack allows for rounding to bytes.
    EXPECT_NEAR(out[0], c.low, 1) << c.intensity << " " << c.contrast;
    EXPECT_NEAR(out[167], c.high, 1) << c.intensity << " " << c.contrast;
  }
}

}  // namespace
