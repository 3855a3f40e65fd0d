// Exit nodes: how far the spread goes follows the level's map size, which map start takes from
// the box of the path nodes (a box that always holds the world origin).
#include <gtest/gtest.h>

#include "ai/bots/bot_path_data.h"
#include "ai/nav/ai_predict.h"
#include "ai/nav/path_node.h"
#include "ai_nav/nav_fixture.h"
#include "ai_nav/path_data_builder.h"

namespace {

class ExitNodes : public NavFixture {
 protected:
  void TearDown() override {
    Bot_FreePathData();
    NavFixture::TearDown();
  }
};

// Nine nodes 100 apart from x = 1000, every one seeing every other.
const char* kFarCorridor = R"(
node 1 1000 0 0
node 1 1100 0 0
node 1 1200 0 0
node 1 1300 0 0
node 1 1400 0 0
node 1 1500 0 0
node 1 1600 0 0
node 1 1700 0 0
node 1 1800 0 0
link2 0 1
link2 1 2
link2 2 3
link2 3 4
link2 4 5
link2 5 6
link2 6 7
link2 7 8
row 0 1 2 3 4 5 6 7 8
row 1 0 2 3 4 5 6 7 8
row 2 0 1 3 4 5 6 7 8
row 3 0 1 2 4 5 6 7 8
row 4 0 1 2 3 5 6 7 8
row 5 0 1 2 3 4 6 7 8
row 6 0 1 2 3 4 5 7 8
row 7 0 1 2 3 4 5 6 8
row 8 0 1 2 3 4 5 6 7
)";

TEST_F(ExitNodes, TheSpreadReachesFourFifthsOfTheMapSizeThatMapStartTakesFromTheNodes) {
  PathDataBuilder b(kFarCorridor);
  b.StartLevel();
  const float at[3] = {1000, 0, 0};
  pathnode* exits[8];
  // Before map start has measured the map the spread goes 2000 units: no route leaves it.
  EXPECT_EQ(AI_FindExitNodes(at, exits, 8), 0);
  // The node box runs from the origin to x = 1800: the spread reaches 0.8 x 900 = 720 units,
  // so the first node at or past it, 800 units along, is where the routes leave.
  Bot_InitMapNodeData();
  ASSERT_EQ(AI_FindExitNodes(at, exits, 8), 1);
  EXPECT_EQ(exits[0], b.Node(8));
}

}  // namespace

namespace {

// The spread starts from the node the standing box reaches: a crouch-only node under a low
// ceiling, nearer the point, is not where a standing body can go from there.
TEST_F(ExitNodes, TheSpreadStartsFromTheNodeAStandingBoxReaches) {
  PathDataBuilder b(R"(
    node 1 50 0 0 flags=68
    node 1 100 0 0
    node 1 2200 0 0
    link2 0 1
    link2 1 2
  )");
  b.StartLevel();
  // A ceiling 60 above the floor between the point and node 0: the tall box (17 to 72 above
  // the node) meets it, the crouch box (9 to 58) passes under it.
  NavTestBlocker() = [](const float*, const float* end, const Bounds* box) {
    return end[0] == 50.0f && end[2] + box->midPoint[2] + box->halfSize[2] > 60.0f;
  };
  const float at[3] = {0, 0, 0};
  pathnode* exits[4];
  // Nothing is visible from the start, so every route leaves through the start itself.
  ASSERT_EQ(AI_FindExitNodes(at, exits, 4), 1);
  EXPECT_EQ(exits[0], b.Node(1));
}

}  // namespace
