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
#include "ai_nav/sight_line_block.h"
#include "game/shared/bg_events.h"

namespace {

using namespace sight_line_block;

// Runs the sight-line collection over spawned movers and a hand-built variant block, then reads
// the outcome through the pair and sky queries. Movers have to exist before Start, because
// collection happens there.
class SightLines : public NavFixture {
 protected:
  gentity* Mover(const char* classname, int32_t spawnflags) {
    gentity* e = G_Spawn();
    e->entityState.kind = ET_SCRIPTMOVER;
    e->classname = ScrStr_FromText(classname, 1);
    e->spawnflags = spawnflags;
    return e;
  }
  // The level data keeps a bare pointer into the vector, so the caller's variants must stay alive
  // and must not be resized while the level is in use.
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
  // Neither of the next two is collected: the first lacks spawnflag 2, the second has another
  // classname. The count therefore stays at 2.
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
  // Clearing bit 0 of 3 leaves 2. Masked with 1 that gives key 0, whose pair byte 0x04 drops (0,
  // 1) but keeps (1, 2).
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
    // Damages a good block in place. Words are little-endian: size at byte 0, line mask at 4,
    // variant count at 8, two keys from 12. Setting byte 9 to 0x40 turns the count 2 into 16386;
    // byte 30 is the low byte of the pairs' second run.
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
    // The mover is still registered as a line when its data is refused, so setting its state
    // succeeds without patching anything.
    EXPECT_TRUE(AISightLines_SetEntityState(wall, true)) << c.what;
    EXPECT_FALSE(PathNode_CanSeePair(b.Node(0), b.Node(1))) << c.what;
    EXPECT_FALSE(PathNode_IsOpenToSky(b.Node(0))) << c.what;
    PathNode_LevelShutdown();
    // Without this the earlier walls would be collected again and the count would exceed 1.
    G_ResetEntityPool(0);
  }
}

TEST_F(SightLines, AThirtyThirdSightLineIsADropError) {
  PathDataBuilder b(kGraph);
  b.StartLevel();
  for (int32_t i = 0; i < AI_SIGHT_LINE_MAX; ++i) Mover("script_brushmodel", 2);
  PathNode_CollectSightLines();
  // Exactly 32 lines still fit, one for each bit of a block's 32-bit line mask.
  EXPECT_EQ(AISightLines_Get()->count, AI_SIGHT_LINE_MAX);
  Mover("script_brushmodel", 2);
  EXPECT_TRUE(QzTest_Unwound([] { PathNode_CollectSightLines(); }));
  EXPECT_EQ(std::string(Com_GetErrorMessage()), "Too many AI_SIGHT_LINE entities. (limited to 32)");
}

}  // namespace
