// AI sight lines: collection of the sight-line movers, the variant patches their states select in
// the visibility pairs and sky bits, and variant data that does not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/nav/ai_sight_lines.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai_nav/nav_fixture.h"
#include "ai_nav/path_data_builder.h"
#include "game/shared/bg_events.h"

namespace {

// Three nodes; 1 and 2 see each other and node 2 is open to the sky.
constexpr const char* kGraph = "node 1 0 0 0\nnode 1 100 0 0\nnode 1 200 0 0\npair 1 2\nsky 2\n";

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  const size_t at = out.size();
  out.resize(at + 4);
  std::memcpy(out.data() + at, &v, 4);
}

struct Target {
  std::vector<uint16_t> runs;
  uint32_t variantBytes;
  std::vector<uint8_t> variants;  // variantBytes per variant
};

std::vector<uint8_t> Block(uint32_t lineMask, const std::vector<uint32_t>& keys, const Target (&targets)[3]) {
  std::vector<uint8_t> b;
  Put32(b, 0);  // size, filled below
  Put32(b, lineMask);
  Put32(b, static_cast<uint32_t>(keys.size()));
  for (uint32_t k : keys) Put32(b, k);
  for (const Target& t : targets) {
    Put32(b, static_cast<uint32_t>(t.runs.size() * 2));
    Put32(b, t.variantBytes);
    for (uint16_t r : t.runs) {
      b.push_back(static_cast<uint8_t>(r & 0xff));
      b.push_back(static_cast<uint8_t>(r >> 8));
    }
    b.insert(b.end(), t.variants.begin(), t.variants.end());
  }
  const uint32_t size = static_cast<uint32_t>(b.size());
  std::memcpy(b.data(), &size, 4);
  return b;
}

// Slot 0 decides: on, node 0 sees node 1 and node 0 is open to the sky; off, neither.
std::vector<uint8_t> WallBlock() {
  const Target targets[3] = {
      {{0, 1, 3}, 1, {0x04, 0x05}},  // pair bytes: bit 2 is (1, 2), bit 0 is (0, 1)
      {{}, 0, {}},                   // no visibility rows
      {{99, 1}, 1, {0x04, 0x05}},    // the sky byte after 3 x 33 exposure bytes
  };
  return Block(1, {0, 1}, targets);
}

class SightLines : public NavFixture {
 protected:
  gentity* Mover(const char* classname, int32_t spawnflags) {
    gentity* e = G_Spawn();
    e->entityState.kind = ET_SCRIPTMOVER;
    e->classname = ScrStr_FromText(classname, 1);
    e->spawnflags = spawnflags;
    return e;
  }
  void Start(PathDataBuilder& b, std::vector<uint8_t>& variants) {
    b.StartLevel();
    b.Data()->sightLineData = variants.data();
    b.Data()->sightLineBytes = static_cast<uint32_t>(variants.size());
    PathNode_CollectSightLines();
  }
};

TEST_F(SightLines, TheWallsStateSelectsItsVariant) {
  PathDataBuilder b(kGraph);
  gentity* wall = Mover("script_brushmodel", 2);
  gentity* other = Mover("script_brushmodel", 2);
  Mover("script_brushmodel", 0);
  Mover("script_model", 2);
  std::vector<uint8_t> variants = WallBlock();
  Start(b, variants);
  ASSERT_EQ(AISightLines_Get()->count, 2);
  EXPECT_EQ(AISightLines_Get()->entities[0], G_EntityNumber(wall));
  EXPECT_EQ(AISightLines_GetState(), 3u);
  // Collection applied the all-on variant.
  EXPECT_TRUE(PathNode_CanSeePair(b.Node(0), b.Node(1)));
  EXPECT_TRUE(PathNode_CanSeePair(b.Node(1), b.Node(2)));
  EXPECT_TRUE(PathNode_IsOpenToSky(b.Node(0)));

  EXPECT_TRUE(AISightLines_SetEntityState(wall, false));
  EXPECT_EQ(AISightLines_GetState(), 2u);
  EXPECT_FALSE(PathNode_CanSeePair(b.Node(0), b.Node(1)));
  EXPECT_TRUE(PathNode_CanSeePair(b.Node(1), b.Node(2)));
  EXPECT_FALSE(PathNode_IsOpenToSky(b.Node(0)));
  EXPECT_TRUE(PathNode_IsOpenToSky(b.Node(2)));
  // A line the block does not depend on changes nothing.
  EXPECT_TRUE(AISightLines_SetEntityState(other, false));
  EXPECT_FALSE(PathNode_CanSeePair(b.Node(0), b.Node(1)));
  EXPECT_TRUE(AISightLines_SetEntityState(wall, true));
  EXPECT_TRUE(PathNode_CanSeePair(b.Node(0), b.Node(1)));
  // Not a sight line.
  EXPECT_FALSE(AISightLines_SetEntityState(G_Spawn(), true));
}

TEST_F(SightLines, VariantDataThatDoesNotFitIsLeftAlone) {
  struct Case {
    const char* what;
    void (*spoil)(std::vector<uint8_t>&);
  } cases[] = {
      {"block past the data", [](std::vector<uint8_t>& v) { v[0] = 0xff; v[1] = 0xff; }},
      {"block shorter than its header", [](std::vector<uint8_t>& v) { std::memset(v.data(), 0, 4); v[0] = 4; }},
      {"variant count past the block", [](std::vector<uint8_t>& v) { v[9] = 0x40; }},
      {"trailing bytes", [](std::vector<uint8_t>& v) { v.resize(v.size() + 5); }},
      {"runs take more than a variant", [](std::vector<uint8_t>& v) {
         // The pairs' replaced run (second run) grows to 2 bytes while a variant holds 1.
         v[12 + 8 + 8 + 2] = 2;
       }},
  };
  for (const Case& c : cases) {
    PathDataBuilder b(kGraph);
    gentity* wall = Mover("script_brushmodel", 2);
    std::vector<uint8_t> variants = WallBlock();
    c.spoil(variants);
    Start(b, variants);
    EXPECT_EQ(AISightLines_Get()->count, 1) << c.what;
    EXPECT_FALSE(PathNode_CanSeePair(b.Node(0), b.Node(1))) << c.what;
    EXPECT_TRUE(AISightLines_SetEntityState(wall, true)) << c.what;
    EXPECT_FALSE(PathNode_CanSeePair(b.Node(0), b.Node(1))) << c.what;
    EXPECT_FALSE(PathNode_IsOpenToSky(b.Node(0))) << c.what;
    PathNode_LevelShutdown();
    G_ResetEntityPool(0);
  }
}

TEST_F(SightLines, AThirtyThirdSightLineIsADropError) {
  PathDataBuilder b(kGraph);
  b.StartLevel();
  for (int32_t i = 0; i < AI_SIGHT_LINE_MAX; ++i) Mover("script_brushmodel", 2);
  PathNode_CollectSightLines();
  EXPECT_EQ(AISightLines_Get()->count, AI_SIGHT_LINE_MAX);
  Mover("script_brushmodel", 2);
  EXPECT_TRUE(QzTest_Unwound([] { PathNode_CollectSightLines(); }));
  EXPECT_EQ(std::string(Com_GetErrorMessage()), "Too many AI_SIGHT_LINE entities. (limited to 32)");
}

}  // namespace
