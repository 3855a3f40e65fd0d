// Node queries: gathering, the nearest-node acceptance rules, visibility, exposure, traffic, sky
// and zones, with and without the optional arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai_nav/nav_fixture.h"
#include "ai_nav/path_data_builder.h"

namespace {

class PathQuery : public NavFixture {};

TEST_F(PathQuery, GatheringHonoursRadiusTypesHiddenNodesHeightAndCapacity) {
  PathDataBuilder b(R"(
    node 1 0 0 0
    node 1 50 0 0
    node 2 0 60 0 yaw=180
    node 1 0 -40 0 flags=1
    node 1 30 30 500
    node 1 300 0 0
  )");
  // Around the origin with radius 100, the last node is too far at 300. The node at height 500 is
  // only about 42 away horizontally, so it counts until the height window of 100 drops it. The
  // node with flags=1 is the hidden one.
  b.StartLevel();
  NodeQueryHit hits[8];
  const float origin[3] = {0, 0, 0};
  // typeMask has one bit per node type. The value -2 sets every bit except bit 0, and -1 adds bit
  // 0, which also lets hidden nodes in. The capacity caps the result even when more nodes match.
  struct Case {
    const char* what;
    float height;
    int32_t capacity;
    int32_t typeMask;
    int32_t expected;
  } cases[] = {
      {"every type but 0, hidden nodes out", 1e9f, 8, -2, 4},
      {"hidden nodes in with mask bit 0", 1e9f, 8, -1, 5},
      {"path type only", 1e9f, 8, 1 << 1, 3},
      {"height window", 100.0f, 8, -2, 3},
      {"capacity", 1e9f, 2, -2, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PathNode_GetNodesInRadius(origin, nullptr, 100.0f, c.height, hits, c.capacity, c.typeMask), c.expected)
        << c.what;
  // A facing point behind a node leaves it out: node 2 faces -x, the others +x.
  const float ahead[3] = {1000, 0, 0};
  EXPECT_EQ(PathNode_GetNodesInRadius(origin, ahead, 100.0f, 1e9f, hits, 8, -2), 3);
}

// The cases pin down when a trace is needed. At height 60, almost over the node, it is accepted
// although every trace is blocked; at 80 the same node needs a trace and is lost. In the unlinked
// case node 0 is nearest to (10, 0, 20), yet linked node 1 wins because linked nodes are tried
// first.
TEST_F(PathQuery, NearestNodeAcceptance) {
  struct Case {
    const char* what;
    const char* graph;
    float origin[3];
    bool blockAll;
    int32_t expected;  // node index, -1 none
  } cases[] = {
      {"standing on the node needs no trace", "node 1 0 0 0\nnode 1 100 0 0\nlink2 0 1\n", {4, 4, 60}, true, 0},
      {"too high above the node needs a trace", "node 1 0 0 0\nnode 1 100 0 0\nlink2 0 1\n", {4, 4, 80}, true, -1},
      {"clear trace accepts the nearer linked node", "node 1 0 0 0\nnode 1 100 0 0\nlink2 0 1\n", {40, 0, 0}, false, 0},
      {"an unlinked node is only tried after linked ones", "node 1 0 0 0\nnode 1 100 0 0\nnode 1 120 0 0\nlink2 1 2\n",
       {10, 0, 20}, false, 1},
      {"blocked everywhere gives none", "node 1 0 0 0\nnode 1 100 0 0\nlink2 0 1\n", {40, 0, 0}, true, -1},
  };
  for (const Case& c : cases) {
    PathDataBuilder b(c.graph);
    b.StartLevel();
    // The blocker returns true for a blocked trace, and an empty function leaves all traces clear.
    // The empty one is spelled out as std::function to give both branches a common type.
    NavTestBlocker() = c.blockAll ? [](const float*, const float*, const Bounds*) { return true; }
                                  : std::function<bool(const float*, const float*, const Bounds*)>();
    pathnode* found = PathNode_FindNearest(c.origin, PATH_DEFAULT_CLIP_MASK, nullptr);
    EXPECT_EQ(found ? PathNode_GetIndex(found) : -1, c.expected) << c.what;
    // Ends the level before the builder goes out of scope, so the path code does not keep pointers
    // into its freed records between cases.
    PathNode_LevelShutdown();
  }
}

TEST_F(PathQuery, BlockedCandidateStillCountsAndHalfPlanesDefer) {
  PathDataBuilder b("node 1 0 0 0\nnode 1 100 0 0\nlink2 0 1\n");
  b.StartLevel();
  // Only the trace towards node 0 is blocked.
  NavTestBlocker() = [](const float*, const float* end, const Bounds*) { return end[0] < 50.0f; };
  PathNodeQuery q{};
  // Node 0 is 40 away and node 1 is 60 away, so node 0 is the first choice and only its blocked
  // trace can make node 1 win.
  const float origin[3] = {40, 0, 0};
  q.origin = origin;
  q.clipMask = PATH_DEFAULT_CLIP_MASK;
  q.typeMask = -2;
  q.radius = 192.0f;
  q.entityNum = ENTITY_COUNT - 1;
  NodeQueryHit hits[8];
  int32_t count = 0;
  EXPECT_EQ(PathNode_QueryNearest(&q, hits, 8, &count), b.Node(1));
  // The count covers gathered candidates, not accepted ones, so blocked node 0 is still in it.
  EXPECT_EQ(count, 2);
  // A half-plane beyond which node 1 lies defers it; the relaxed pass still takes it.
  NavTestBlocker() = nullptr;
  // The plane puts everything with x above 20 beyond it, which includes node 1 at 100. The query
  // keeps only a pointer to the planes and to the origin, so both must live until the call
  // returns.
  PathNodePlanes planes{};
  planes.normal[0][0] = 1.0f;
  planes.dist[0] = 20.0f;
  planes.count = 1;
  q.planes = &planes;
  q.origin = origin;
  // From x = 70 node 1 is nearer, 30 against 70, so an answer of node 0 shows that the plane held
  // node 1 back.
  const float nearOne[3] = {70, 0, 0};
  q.origin = nearOne;
  EXPECT_EQ(PathNode_QueryNearest(&q, hits, 8, &count), b.Node(0));
}

// The box traced toward a node: a query's own box raised to start 17 above the node, and for
// 3D nodes centred on the node with half height 36, whichever box was chosen.
TEST_F(PathQuery, TheTracedBoxIsTheRaisedQueryBoxOrTheThreeDBox) {
  // This box spans 0 to 49 in height. Raising its bottom to 17 while keeping its top leaves 17 to
  // 49, which is a midpoint of 33 and a half height of 16. The 3D box spans -36 to 36 around the
  // node instead.
  const Bounds crouching = {{0, 0, 24.5f}, {15, 15, 24.5f}};
  struct Case {
    const char* what;
    int32_t type;
    bool queryBox;
    float midZ, halfZ;
  } cases[] = {
      {"query box on a Path node", 1, true, 33.0f, 16.0f},
      {"node box on a Path 3D node", 21, false, 0.0f, 36.0f},
      {"query box on a Path 3D node", 21, true, 0.0f, 36.0f},
  };
  for (const Case& c : cases) {
    const std::string graph = "node " + std::to_string(c.type) + " 0 0 0\nnode 1 100 0 0\nlink2 0 1\n";
    PathDataBuilder b(graph.c_str());
    b.StartLevel();
    // Starting at -1, a value that no expected box has, makes the case fail if no trace is run at
    // all.
    float midZ = -1.0f, halfZ = -1.0f;
    NavTestBlocker() = [&](const float*, const float*, const Bounds* box) {
      midZ = box->midPoint[2];
      halfZ = box->halfSize[2];
      return false;
    };
    PathNodeQuery q{};
    // Far enough from node 0 that it is not taken as standing on it, which would skip the trace,
    // and still nearer to it than to node 1.
    const float origin[3] = {40, 0, 0};
    q.origin = origin;
    q.clipMask = PATH_DEFAULT_CLIP_MASK;
    q.typeMask = -2;
    q.radius = 192.0f;
    q.entityNum = ENTITY_COUNT - 1;
    q.box = c.queryBox ? &crouching : nullptr;
    NodeQueryHit hits[8];
    int32_t count = 0;
    EXPECT_EQ(PathNode_QueryNearest(&q, hits, 8, &count), b.Node(0)) << c.what;
    EXPECT_EQ(midZ, c.midZ) << c.what;
    EXPECT_EQ(halfZ, c.halfZ) << c.what;
    // The blocker holds references to midZ and halfZ, which end with this iteration, so it is
    // removed first.
    NavTestBlocker() = nullptr;
    PathNode_LevelShutdown();
  }
}

// Without 3D the candidates lie from 304 below to 64 above the point.
TEST_F(PathQuery, TheNearestNodeCandidatesComeFromTheHeightWindow) {
  // The four heights sit on and just past each limit: -304 and 64 are inside the window, -305 and
  // 65 are outside. Horizontally they all lie well within the radius of 192.
  PathDataBuilder b(R"(
    node 1 60 0 -304
    node 1 60 10 -305
    node 1 60 20 64
    node 1 60 30 65
    link2 0 1
    link2 2 3
  )");
  b.StartLevel();
  // With every trace blocked no node is accepted, so the result is null and the hits show what was
  // gathered.
  NavTestBlocker() = [](const float*, const float*, const Bounds*) { return true; };
  PathNodeQuery q{};
  const float origin[3] = {0, 0, 0};
  q.origin = origin;
  q.clipMask = PATH_DEFAULT_CLIP_MASK;
  q.typeMask = -2;
  q.radius = 192.0f;
  q.entityNum = ENTITY_COUNT - 1;
  NodeQueryHit hits[8];
  int32_t count = 0;
  EXPECT_EQ(PathNode_QueryNearest(&q, hits, 8, &count), nullptr);
  // Fatal on purpose: the next check reads hits[0] and hits[1], which are only filled when the
  // count is 2. Their order is left open.
  ASSERT_EQ(count, 2);
  EXPECT_TRUE((hits[0].node == b.Node(0) && hits[1].node == b.Node(2)) ||
              (hits[0].node == b.Node(2) && hits[1].node == b.Node(0)));
}

TEST_F(PathQuery, CrouchOnlyPathNodeUsesTheTallBoxUnlessAllowed) {
  PathDataBuilder b("node 1 0 0 0 flags=0x44\nnode 1 100 0 0\nlink2 0 1\n");
  b.StartLevel();
  // The blocker records the box of the trace and reports it clear, so the values belong to the
  // node that was accepted.
  float seenHalfZ = 0.0f, seenMidZ = 0.0f;
  NavTestBlocker() = [&](const float*, const float*, const Bounds* box) {
    seenHalfZ = box->halfSize[2];
    seenMidZ = box->midPoint[2];
    return false;
  };
  PathNodeQuery q{};
  const float origin[3] = {50, 0, 0};
  q.origin = origin;
  q.clipMask = PATH_DEFAULT_CLIP_MASK;
  q.typeMask = -2;
  q.radius = 192.0f;
  q.entityNum = ENTITY_COUNT - 1;
  NodeQueryHit hits[8];
  int32_t count = 0;
  // At x = 50 both nodes would be equally far. At 45 node 0 is clearly the nearer one, and it is
  // the one with the crouch flags.
  const float origin2[3] = {45, 0, 0};  // nearer node 0
  q.origin = origin2;
  ASSERT_EQ(PathNode_QueryNearest(&q, hits, 8, &count), b.Node(0));
  // The tall box reaches from 17 to 72 above the node.
  EXPECT_EQ(seenHalfZ, 27.5f);
  EXPECT_EQ(seenMidZ, 44.5f);
  q.allowCrouchBox = 1;
  ASSERT_EQ(PathNode_QueryNearest(&q, hits, 8, &count), b.Node(0));
  // With allowCrouchBox set the box is lower and spans 9 to 58.
  EXPECT_EQ(seenHalfZ, 24.5f);
  EXPECT_EQ(seenMidZ, 33.5f);
}

TEST_F(PathQuery, ParentedNodeIsFoundWhereItsParentIsNow) {
  PathDataBuilder b("node 1 0 0 0 parent=boat\nnode 1 0 0 0 parent=boat\nlink2 0 1\n");
  gentity* boat = G_Spawn();
  boat->targetname = ScrStr_FromText("boat", 1);
  b.StartLevel();
  // Moved after the level start, so the search must take the node positions from the entity as it
  // is now. The place where the nodes began then has nothing within reach.
  boat->world.origin[0] = 1000.0f;
  const float atBoat[3] = {1000, 0, 10};
  const float atStart[3] = {0, 0, 10};
  EXPECT_NE(PathNode_FindNearest(atBoat, PATH_DEFAULT_CLIP_MASK, nullptr), nullptr);
  EXPECT_EQ(PathNode_FindNearest(atStart, PATH_DEFAULT_CLIP_MASK, nullptr), nullptr);
}

// The facing search compares the direction with where a node faces in the world: a node facing
// +x on a boat turned a quarter left faces +y.
TEST_F(PathQuery, TheFacingSearchTakesARidingNodesFacingInTheWorld) {
  PathDataBuilder b("node 1 0 0 0 yaw=0 parent=boat\nnode 1 0 100 0 yaw=0 parent=boat\nlink2 0 1\n");
  gentity* boat = G_Spawn();
  boat->targetname = ScrStr_FromText("boat", 1);
  b.StartLevel();
  // With the quarter turn node 0 lies at (1000, 0) and node 1 at (900, 0). Both are within 192 of
  // the search origin, which gives the count of 2, and node 0 is the nearer one at 30.
  boat->world.origin[0] = 1000.0f;
  boat->world.angles[1] = 90.0f;
  const float origin[3] = {1000, 30, 10};
  const float north[3] = {0, 1, 0};
  const float east[3] = {1, 0, 0};
  NodeQueryHit hits[8];
  int32_t count = 0;
  EXPECT_EQ(PathNode_FindNearestFacing(origin, PATH_DEFAULT_CLIP_MASK, hits, 8, -2, 192.0f, 64.0f, north, &count),
            b.Node(0));
  EXPECT_EQ(count, 2);
  // Both nodes now face +y, so neither suits +x. The search has no fallback to a node that faces
  // elsewhere and gives null.
  EXPECT_EQ(PathNode_FindNearestFacing(origin, PATH_DEFAULT_CLIP_MASK, hits, 8, -2, 192.0f, 64.0f, east, &count),
            nullptr);
  // A jump node faces by its full angles, its yaw turned with the boat as well.
  PathDataBuilder jump("node 29 0 0 0 angles=0,0,0 parent=boat\nnode 1 0 100 0 parent=boat\nlink2 0 1\n");
  // Starting a level on the second builder replaces the first one's data, and the boat entity is
  // found again by its targetname.
  jump.StartLevel();
  EXPECT_EQ(PathNode_FindNearestFacing(origin, PATH_DEFAULT_CLIP_MASK, hits, 8, -2, 192.0f, 64.0f, north, &count),
            jump.Node(0));
  EXPECT_EQ(PathNode_FindNearestFacing(origin, PATH_DEFAULT_CLIP_MASK, hits, 8, -2, 192.0f, 64.0f, east, &count),
            nullptr);
  // Unparented nodes face their stored yaw.
  PathDataBuilder still("node 1 0 0 0 yaw=90\nnode 1 300 0 0 yaw=0\nlink2 0 1\n");
  still.StartLevel();
  const float near0[3] = {10, 0, 10};
  EXPECT_EQ(PathNode_FindNearestFacing(near0, PATH_DEFAULT_CLIP_MASK, hits, 8, -2, 192.0f, 64.0f, north, &count),
            still.Node(0));
  // Node 1 does face +x, but at 290 away it lies outside the radius of 192, so it cannot answer.
  EXPECT_EQ(PathNode_FindNearestFacing(near0, PATH_DEFAULT_CLIP_MASK, hits, 8, -2, 192.0f, 64.0f, east, &count),
            nullptr);
}

TEST_F(PathQuery, VisibilityFromRowsThenPairs) {
  PathDataBuilder b(R"(
    node 1 0 0 0
    node 1 10 0 0
    node 1 20 0 0
    row 0 2
    pair 1 2
  )");
  b.StartLevel();
  // Only node 0 has a row, and it lists node 2 alone. A row of either node decides the question,
  // and the pairs are asked only when neither has one.
  pathnode *n0 = b.Node(0), *n1 = b.Node(1), *n2 = b.Node(2);
  EXPECT_TRUE(PathNode_CanSee(n0, n2));
  EXPECT_TRUE(PathNode_CanSee(n2, n0));   // node 2 has no row: node 0's row answers
  EXPECT_FALSE(PathNode_CanSee(n0, n1));  // the row rules over the pairs
  EXPECT_TRUE(PathNode_CanSee(n1, n2));   // neither has a row: pairs
  // A node sees itself through the pairs without being listed.
  EXPECT_TRUE(PathNode_CanSeePair(n1, n1));
  // The pair lookup does not consult rows, so 0 and 2, visible through the row, are not a pair.
  EXPECT_FALSE(PathNode_CanSeePair(n0, n2));
}

// Unlike damaged node records, bad optional arrays do not stop the level start: each query on them
// falls back to a fixed answer.
TEST_F(PathQuery, MissingOrInconsistentArraysGiveNeutralAnswers) {
  struct Case {
    const char* what;
    void (*corrupt)(PathDataBuilder&);
  } cases[] = {
      {"absent", [](PathDataBuilder& b) {
         PathData* d = b.Data();
         d->exposure = d->visRows = d->visPairs = d->zones = nullptr;
         d->exposureBytes = d->visRowBytes = d->visPairBytes = d->zoneBytes = 0;
       }},
      {"too small", [](PathDataBuilder& b) {
         // The pointers stay valid and only the sizes shrink, so the queries have to go by the
         // sizes.
         PathData* d = b.Data();
         d->exposureBytes = 40;
         d->visPairBytes = 3;
         d->zoneBytes = 2;
         d->visRowBytes = 5;
       }},
      {"row index beyond the rows", [](PathDataBuilder& b) {
         // The first two bytes of the rows hold node 0's row index. They are overwritten in place,
         // by memcpy as the bytes need not be aligned for an int16_t, so data_ still points at
         // them.
         const int16_t far = 500;
         std::memcpy(b.VisRowBytes().data(), &far, 2);
         b.Data()->visPairs = nullptr;
         b.Data()->visPairBytes = 0;
         b.Data()->exposureBytes = 33 * 3;  // no room for the sky bits
         b.Data()->zoneBytes = 2;
       }},
  };
  for (const Case& c : cases) {
    PathDataBuilder b(R"(
      node 1 0 0 0
      node 1 10 0 0
      node 1 20 0 0
      row 0 1
      pair 0 2
      expo 0 0 9 9 9 9 9 9 9 9
      traffic 0 7
      sky 0
      zone 0 3
    )");
    // Done before the level start, so the checks made there see the damaged sizes as well.
    c.corrupt(b);
    b.StartLevel();
    pathnode* n0 = b.Node(0);
    EXPECT_FALSE(PathNode_CanSee(n0, b.Node(1))) << c.what;
    EXPECT_FALSE(PathNode_CanSee(n0, b.Node(2))) << c.what;
    // The graph text gives node 0 real values for each of these queries, so a damaged array that
    // was read anyway would show. In the last case the exposure bytes lack only the room for the
    // sky bits, and still the whole array is turned down.
    EXPECT_EQ(PathNode_GetExposureToward(n0, 0.0f, 1), 0) << c.what;
    EXPECT_EQ(PathNode_GetTraffic(n0), 0) << c.what;
    EXPECT_FALSE(PathNode_IsOpenToSky(n0)) << c.what;
    // 255 stands for no zone, which keeps it apart from zone 0.
    EXPECT_EQ(PathNode_GetZone(n0), 255) << c.what;
    PathNode_LevelShutdown();
  }
}

TEST_F(PathQuery, ExposureBySectorAndLayers) {
  PathDataBuilder b(R"(
    node 1 0 0 0
    node 1 10 0 0
    expo 0 0 1 2 3 4 5 6 7 8
    expo 0 2 0 0 0 0 50 0 0 0
    traffic 0 7
    sky 1
    zone 0 3
  )");
  b.StartLevel();
  // A sector is 45 degrees wide and sector 0 starts at -180: add 180, divide by 45, round down and
  // wrap at 8. So -1 gives 179 / 45, sector 3, while 180 and 540 wrap round to sector 0.
  const struct {
    float yaw;
    int32_t sector;
  } sectors[] = {{-180.0f, 0}, {179.0f, 7}, {0.0f, 4}, {-1.0f, 3}, {180.0f, 0}, {540.0f, 0}, {90.0f, 6}, {44.5f, 4}};
  for (const auto& s : sectors) EXPECT_EQ(PathNode_YawToSector(s.yaw), s.sector) << s.yaw;
  pathnode* n0 = b.Node(0);
  // Yaw 0 is sector 4, the fifth value of layer 0.
  EXPECT_EQ(PathNode_GetExposureToward(n0, 0.0f, 1), 5);
  // The last argument is a mask of layers, so 1 | 4 picks layers 0 and 2. The larger of 5 and 50
  // is returned, not their sum, and an empty mask gives 0.
  EXPECT_EQ(PathNode_GetExposureToward(n0, 0.0f, 1 | 4), 50);
  EXPECT_EQ(PathNode_GetExposureToward(n0, 0.0f, 0), 0);
  // This one takes a layer number, not a mask: 1 to 8 add up to 36.
  EXPECT_EQ(PathNode_GetLayerExposureSum(n0, 0), 36);
  EXPECT_EQ(PathNode_GetMaxExposure(n0, 1 | 4), 50);
  EXPECT_EQ(PathNode_GetMaxExposureInArc(n0, -180.0f, 45.0f, 1), 8);  // sectors 7, 0, 1
  // The arc reaches 45 degrees to both sides and wraps past -180, so sectors 7, 0 and 1 add up to
  // 11.
  EXPECT_EQ(PathNode_SumExposureInArc(n0, -180.0f, 45.0f, 1), 8 + 1 + 2);
  EXPECT_EQ(PathNode_GetTraffic(n0), 7);
  EXPECT_FALSE(PathNode_IsOpenToSky(n0));
  EXPECT_TRUE(PathNode_IsOpenToSky(b.Node(1)));
  EXPECT_EQ(PathNode_GetZone(n0), 3);
  EXPECT_EQ(PathNode_GetZone(b.Node(1)), 255);
  // Both points lie along +x, where layer 0 holds 5, and the limit falls between 499 and 501,
  // which fits a reach of 100 units per exposure step.
  const float near[3] = {499, 0, 0}, far[3] = {501, 0, 0};
  EXPECT_TRUE(PathNode_IsPointWithinExposure(n0, near, 1));
  EXPECT_FALSE(PathNode_IsPointWithinExposure(n0, far, 1));
}

}  // namespace
