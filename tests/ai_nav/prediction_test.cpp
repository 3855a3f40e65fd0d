// Reachable-node prediction: candidate weights worked from the distance and heading rules, and
// exit nodes too close to one already listed.
#include <gtest/gtest.h>

#include <map>

#include "ai/bots/bot_path_data.h"
#include "ai/nav/ai_predict.h"
#include "ai/nav/path_node.h"
#include "ai_nav/nav_fixture.h"
#include "ai_nav/path_data_builder.h"

namespace {

class Prediction : public NavFixture {
 protected:
  void TearDown() override {
    Bot_FreePathData();
    NavFixture::TearDown();
  }
};

// A corridor 0 -> 1 -> 2 -> 3 along x, 100 apart, and node 4 off to the side at 45 degrees.
constexpr const char* kFan = R"(
  node 1 0 0 0
  node 1 100 0 0
  node 1 200 0 0
  node 1 300 0 0
  node 1 100 100 0
  link2 0 1
  link2 1 2
  link2 2 3
  link2 0 4
)";

std::map<int32_t, int32_t> Weights(const AIPredictedNodes& rec) {
  std::map<int32_t, int32_t> w;
  for (int32_t i = 0; i < rec.liveCount; ++i) w[AIPredicted_Node(rec.entries[i])] = AIPredicted_Weight(rec.entries[i]);
  return w;
}

TEST_F(Prediction, CandidateWeightsFollowTheExpectedTravelAndTheHeading) {
  // Spread distances start at 0.5: node 1 at 100.5, node 2 at 200.5, node 3 at 300.5, node 4
  // at 141.92. Speed 100 for 2 s: near 200, far 340; base = 1 - |m - near| / (near or far -
  // near). With heading +x: h = clamp(dot - 0.7, 0, 1) x 3.3333333, s = (1 - 100/170) x 0.2,
  // w = (a - s) H + (s + b) w with (0.4, 0.6) for H > 0, else (0.55, 0.45).
  struct Case {
    const char* what;
    float speed;
    bool heading;
    std::map<int32_t, int32_t> weights;
  } cases[] = {
      {"no heading", 100.0f, false, {{0, 2}, {1, 502}, {2, 996}, {3, 282}, {4, 709}}},
      // 500 runs at 170: near = far = 340, every node on the near side.
      {"too fast", 500.0f, false, {{0, 1}, {1, 295}, {2, 589}, {3, 883}, {4, 417}}},
      {"heading +x", 100.0f, true, {{0, 1}, {1, 660}, {2, 997}, {3, 510}, {4, 491}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PathDataBuilder b(kFan);
    b.StartLevel();
    AIPredictedNodes rec{};
    rec.startNode = b.Node(0);
    rec.nearSpeedScale = rec.farSpeedScale = 1.0f;
    const float dir[3] = {1, 0, 0};
    AI_PredictReachableNodes(&rec, c.heading ? dir : nullptr, c.speed, 2000, nullptr, false, true);
    EXPECT_EQ(rec.originalCount, 5);
    const std::map<int32_t, int32_t> got = Weights(rec);
    ASSERT_EQ(got.size(), c.weights.size());
    for (const auto& [node, weight] : c.weights) EXPECT_NEAR(got.at(node), weight, 1) << node;
    PathNode_LevelShutdown();
  }
}

TEST_F(Prediction, AnExitWithin150OfAListedOneIsNotListed) {
  // Every node sees every other, so each node past the spread is its own exit; map start sizes
  // the map to 500 x 100, the spread to 0.8 x 300 = 240. Node 2 lies 100 from node 1.
  PathDataBuilder b(R"(
    node 1 0 0 0
    node 1 250 0 0
    node 1 250 100 0
    node 1 -250 0 0
    link2 0 1
    link2 0 2
    link2 0 3
    row 0 1 2 3
    row 1 0 2 3
    row 2 0 1 3
    row 3 0 1 2
  )");
  b.StartLevel();
  Bot_InitMapNodeData();
  const float at[3] = {0, 0, 0};
  pathnode* exits[4];
  ASSERT_EQ(AI_FindExitNodes(at, exits, 4), 2);
  EXPECT_EQ(exits[0], b.Node(1));
  EXPECT_EQ(exits[1], b.Node(3));
}

}  // namespace
