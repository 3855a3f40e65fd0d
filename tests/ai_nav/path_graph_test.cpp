// The live graph: level start over built path data, parent resolution, the data checks and the
// saved-node readers.
#include <gtest/gtest.h>

#include <string>

#include "ai/nav/path_node.h"
#include "ai_nav/nav_fixture.h"
#include "ai_nav/path_data_builder.h"
#include "core/error.h"

namespace {

class PathGraph : public NavFixture {};

// Covers a whole level start on four records, three ordinary and one zone node, with the run-time
// fields dirtied first.
TEST_F(PathGraph, LevelStartSpawnsNodesInRecordOrderAndZoneNodesAfterThem) {
  PathDataBuilder b(R"(
    node 1 0 0 0 yaw=90
    node 29 100 0 0 angles=10,45,5
    node 1 200 0 0
    node 0 0 0 0     # zone node
    zones 1
    link 0 2
    link 0 1
  )");
  // Run-time bytes arrive dirty: level start must clear them.
  b.Node(0)->searchCost = 5.0f;
  b.Node(0)->owner.number = 3;
  b.Node(0)->links[1].badPlaceCount[1] = 2;
  b.StartLevel();
  EXPECT_EQ(PathNode_GetSpawnedCount(), 4);
  EXPECT_EQ(PathNode_GetOrdinaryCount(), 3);
  // Zone node 0 is record 3, the first one after the three ordinary nodes.
  EXPECT_EQ(PathNode_GetZoneNode(0), b.Node(3));
  EXPECT_EQ(PathNode_GetZoneIndex(b.Node(3)), 0);
  const pathnode* n = b.Node(0);
  EXPECT_EQ(n->searchCost, 0.0f);
  EXPECT_EQ(n->owner.number, 0);
  EXPECT_EQ(n->reserved104, 0xffff);
  EXPECT_EQ(n->activeLinkCount, 2);
  // Links are sorted by target and their marks cleared.
  EXPECT_EQ(n->links[0].nodeNum, 1);
  EXPECT_EQ(n->links[1].nodeNum, 2);
  // Both links are checked because sorting may have moved the dirty mark from index 1 to index 0.
  EXPECT_EQ(n->links[0].badPlaceCount[1], 0);
  EXPECT_EQ(n->links[1].badPlaceCount[1], 0);
  // Facing of an ordinary node from its yaw; a jump node keeps its full angles.
  EXPECT_NEAR(n->angles[1], 0.0f, 1e-6f);
  // The two stored values are the cosine and sine of the yaw: 90 degrees gives 0 and 1.
  EXPECT_NEAR(n->angles[2], 1.0f, 1e-6f);
  float angles[3];
  PathNode_GetLocalAngles(b.Node(1), angles);
  EXPECT_EQ(angles[0], 10.0f);
  EXPECT_EQ(angles[2], 5.0f);
  // Here the angles are rebuilt from the stored facing, so the yaw comes back as 90 and the pitch
  // is 0.
  PathNode_GetLocalAngles(b.Node(0), angles);
  EXPECT_EQ(angles[0], 0.0f);
  EXPECT_EQ(angles[1], 90.0f);
  EXPECT_STREQ(PathNode_TypeName(b.Node(1)->type), "Jump");
  EXPECT_STREQ(PathNode_TypeName(200), "Error");
}

TEST_F(PathGraph, ExtraNodeEntitiesAndNoDataSpawnNothing) {
  PathDataBuilder b("node 1 0 0 0\nnode 1 10 0 0\n");
  b.StartLevel();
  PathNode_SpawnNode();  // a third "node_" entity has no record
  EXPECT_EQ(PathNode_GetSpawnedCount(), 2);
  // Null data is a valid state: the reset brings the spawned count from 2 back to 0, and spawning
  // and index lookups then find nothing.
  PathNode_Init(nullptr);
  PathNode_ResetAll();
  PathNode_SpawnNode();
  EXPECT_EQ(PathNode_GetSpawnedCount(), 0);
  EXPECT_EQ(PathNode_FromIndex(0), nullptr);
}

TEST_F(PathGraph, NodeNumbersOfSavedStateAreCheckedAgainstTheSpawnedNodes) {
  PathDataBuilder b("node 1 0 0 0\nnode 1 10 0 0\n");
  b.StartLevel();
  // Saved numbers are the node index plus one, which leaves 0 free to mean no node: node 1 is
  // saved as 2.
  EXPECT_EQ(PathNode_FromNumber(0), nullptr);
  EXPECT_EQ(PathNode_FromNumber(2), b.Node(1));
  EXPECT_EQ(PathNode_ToNumber(b.Node(1)), 2);
  EXPECT_EQ(PathNode_ToNumber(nullptr), 0);
  // With two nodes the valid numbers are 0 to 2, so 3 is the first one too high. The error leaves
  // the call by unwinding, and its state is reset before the next number is tried.
  for (int32_t bad : {3, -1}) {
    EXPECT_TRUE(QzTest_Unwound([&] { PathNode_FromNumber(bad); })) << bad;
    EXPECT_EQ(std::string(Com_GetErrorMessage()), "Path_LoadNode: node out of range (" + std::to_string(bad) + ")");
    Com_ResetErrorStateForTest();
  }
}

TEST_F(PathGraph, ParentsResolveToEntitiesAtEveryLevelStart) {
  PathDataBuilder b(R"(
    node 1 10 0 0 parent=train
    node 1 0 0 0
  )");
  // The entity has to exist with its targetname before the level start, which is when names are
  // matched.
  gentity* first = G_Spawn();
  first->targetname = ScrStr_FromText("train", 1);
  b.StartLevel();
  EXPECT_EQ(PathNode_GetParent(b.Node(0)), first);
  EXPECT_EQ(PathNode_GetParent(b.Node(1)), nullptr);
  EXPECT_EQ(b.Data()->parentsResolved, 1);
  EXPECT_TRUE(PathNode_IsParentEntity(G_EntityNumber(first)));
  // The node rides its parent: origin and yaw follow the entity.
  first->world.origin[0] = 500.0f;
  first->world.angles[1] = 90.0f;
  float pos[3];
  PathNode_GetOrigin(b.Node(0), pos);
  EXPECT_NEAR(pos[0], 500.0f, 1e-3f);
  // The node's local (10, 0, 0) turned by 90 degrees is (0, 10, 0), and the entity's origin then
  // moves it to (500, 10, 0). PathNode_WorldToLocal undoes this in place, hence the copy in back.
  EXPECT_NEAR(pos[1], 10.0f, 1e-3f);
  float back[3] = {pos[0], pos[1], pos[2]};
  PathNode_WorldToLocal(b.Node(0), back);
  EXPECT_NEAR(back[0], 10.0f, 1e-3f);
  EXPECT_NEAR(back[1], 0.0f, 1e-3f);

  // The next level on the same data has its own entity numbers.
  PathNode_LevelShutdown();
  G_ResetEntityPool(0);
  // This extra entity takes the first slot, so the new "train" gets another number than before. A
  // parent number kept from the first level, where parentsResolved was already 1, would then give
  // the wrong entity.
  G_Spawn();
  gentity* second = G_Spawn();
  second->targetname = ScrStr_FromText("train", 1);
  b.StartLevel();
  EXPECT_EQ(PathNode_GetParent(b.Node(0)), second);
}

TEST_F(PathGraph, MissingParentIsFatalAndOldDataIgnoresParents) {
  {
    PathDataBuilder b("node 1 0 0 0 parent=nowhere\n");
    EXPECT_EQ(QzTest_FatalMessage([&] { b.StartLevel(); }), "Could not find parent nowhere");
  }
  Com_ResetErrorStateForTest();
  // The same unknown parent name does not stop the start when the data says version 19; the node
  // simply has no parent.
  PathDataBuilder old("version 19\nnode 1 0 0 0 parent=nowhere\n");
  old.StartLevel();
  EXPECT_EQ(PathNode_GetParent(old.Node(0)), nullptr);
}

// Each corruption of the records is refused before any walk, naming the asset.
TEST_F(PathGraph, InconsistentRecordsAreADropError) {
  // The corruptions are lambdas without captures, so they convert to a plain function pointer;
  // what names the case when an expectation fails.
  struct Case {
    const char* what;
    void (*corrupt)(PathDataBuilder&);
  };
  // Every case starts from three nodes, so valid indices are 0 to 2 and a claim group of 3 is just
  // past the end. Pointing high back at the root makes a loop that a plain tree walk would not
  // leave. The missing links case keeps the link count but drops the array.
  const Case cases[] = {
      {"link target", [](PathDataBuilder& b) { b.Node(0)->links[0].nodeNum = 7; }},
      {"claim group", [](PathDataBuilder& b) { b.Node(1)->claimGroup[0] = 3; }},
      {"negative claim group", [](PathDataBuilder& b) { b.Node(1)->claimGroup[1] = -5; }},
      {"leaf index", [](PathDataBuilder& b) {
         for (auto& t : b.TreeRecords())
           if (t.axis < 0 && t.count > 0) t.nodeIndices[0] = 40;
       }},
      {"leaf count", [](PathDataBuilder& b) {
         for (auto& t : b.TreeRecords())
           if (t.axis < 0) t.count = -3;
       }},
      {"tree cycle", [](PathDataBuilder& b) {
         for (auto& t : b.TreeRecords())
           if (t.axis >= 0) t.high = b.Data()->tree;
       }},
      {"tree axis", [](PathDataBuilder& b) { b.Data()->tree->axis = 3; }},
      {"missing links", [](PathDataBuilder& b) { b.Node(0)->links = nullptr; }},
      {"zones", [](PathDataBuilder& b) { b.Data()->zoneCount = 9; }},
      {"node count", [](PathDataBuilder& b) { b.Data()->nodeCount = 9000; }},
  };
  for (const Case& c : cases) {
    // Built anew for each case, as the corruption changes the builder's own records.
    PathDataBuilder b("node 1 0 0 0\nnode 1 10 0 0\nnode 1 20 0 0\nlink 0 1\nlink2 1 2\n");
    c.corrupt(b);
    EXPECT_TRUE(QzTest_Unwound([&] { b.StartLevel(); })) << c.what;
    EXPECT_NE(std::string(Com_GetErrorMessage()).find("test_paths"), std::string::npos) << c.what;
    Com_ResetErrorStateForTest();
    // A refused asset must not stay installed: no data and no spawned nodes remain after the
    // error.
    EXPECT_EQ(PathNode_GetData(), nullptr) << c.what;
    EXPECT_EQ(PathNode_GetSpawnedCount(), 0) << c.what;
  }
}

TEST_F(PathGraph, AnEmptyParentTreeLeafIsAValidEmptyRange) {
  PathDataBuilder b("node 1 0 0 0 parent=lift\nnode 1 10 0 0\n");
  gentity* lift = G_Spawn();
  lift->targetname = ScrStr_FromText("lift", 1);
  // Cut after layout but before the start, so the data check sees the empty leaf. A count of 0
  // passes, unlike the -3 in the corruption cases.
  b.ParentTrees()[0].root->count = 0;
  b.StartLevel();
  EXPECT_EQ(PathNode_GetSpawnedCount(), 2);
  EXPECT_EQ(b.ParentTrees()[0].parentEntity, 0);
}

TEST_F(PathGraph, ClearSearchFieldsTouchesOnlyTheScratch) {
  PathDataBuilder b("node 1 0 0 0 flags=0x8000\n");
  b.StartLevel();
  b.Node(0)->searchCost = 3.0f;
  b.Node(0)->searchId = 9;
  // Run-time state that is not search scratch; it has to survive the clearing, as do the
  // spawnflags.
  b.Node(0)->freeTime = 44;
  PathNode_ClearSearchFields();
  EXPECT_EQ(b.Node(0)->searchCost, 0.0f);
  EXPECT_EQ(b.Node(0)->searchId, 0);
  EXPECT_EQ(b.Node(0)->freeTime, 44);
  EXPECT_EQ(b.Node(0)->spawnflags, 0x8000u);
}

TEST_F(PathGraph, AllowedStancesFromSpawnflags) {
  // Stances start as the mask 7, and the spawnflag bits 0x4, 0x8 and 0x10 take away stance bits 1,
  // 2 and 4. So 0xc removes 1 and 2 and leaves 4, and 0x1c leaves none.
  const struct {
    uint32_t flags;
    int32_t stances;
  } cases[] = {{0, 7}, {0x4, 6}, {0x8, 5}, {0xc, 4}, {0x10, 3}, {0x1c, 0}};
  for (const auto& c : cases) {
    // A bare node is enough, as the answer is expected to follow from its spawnflags without a
    // level.
    pathnode n{};
    n.spawnflags = c.flags;
    EXPECT_EQ(PathNode_GetAllowedStances(&n), c.stances) << c.flags;
  }
}

}  // namespace
