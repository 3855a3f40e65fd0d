// Links disconnected by blocking entities and by scripts, their reconnection, the pool and
// pair limits and the archive blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/nav/path_link_breaks.h"
#include "ai/nav/path_node.h"
#include "ai_nav/nav_fixture.h"
#include "ai_nav/path_data_builder.h"
#include "core/error.h"
#include "game/world/g_level.h"

namespace {

constexpr uint32_t kDisconnects = 0x8000000u, kAtStart = 0x10000000u, kConnected = 0x20000000u;

bool g_blockAll = false;

// An entity blocks the links that cross the plane x = its origin's x within 50 units of it.
bool CrossesEntity(const float* from, const float* to, const Bounds*, const gentity* ent) {
  if (g_blockAll) return true;
  const float* o = ent->world.origin;
  return std::fmin(from[0], to[0]) < o[0] && o[0] < std::fmax(from[0], to[0]) && std::fabs(from[1] - o[1]) < 50.0f;
}

// 0 - 1 - 2 in a row, 3 beside 1.
constexpr const char* kRow = R"(
  node 1 0 0 0
  node 1 100 0 0
  node 1 200 0 0
  node 1 100 100 0
  link2 0 1
  link2 1 2
  link2 1 3
)";

class LinkBreaks : public NavFixture {
 protected:
  void SetUp() override {
    NavFixture::SetUp();
    PathNode_InitLinkBreaks();
    PathNode_SetLinkBlockFunction(CrossesEntity);
    g_blockAll = false;
    level.numEntities = 300;
  }
  void TearDown() override {
    PathNode_SetLinkBlockFunction(nullptr);
    PathNode_LevelShutdown();  // gives back the pairs while the graph is still there
    graph_.reset();
    NavFixture::TearDown();
  }
  void Graph(const std::string& text) {
    graph_ = std::make_unique<PathDataBuilder>(text);
    graph_->StartLevel();
  }
  gentity* Blocker(int32_t n, float x, uint32_t flags = kDisconnects) {
    gentity* e = &g_entities[n];
    e->isLive = 1;
    e->entityState.entityNum = n;
    e->gameFlags = flags;
    e->world.origin[0] = x;
    return e;
  }
  // The node's links as "target" for connected ones and "(target)" for disconnected ones.
  std::string Links(int32_t node) {
    const pathnode* n = graph_->Node(node);
    std::string s;
    for (int32_t i = 0; i < n->totalLinkCount; ++i) {
      const std::string t = std::to_string(n->links[i].nodeNum);
      s += (i ? " " : "") + (i < n->activeLinkCount ? t : "(" + t + ")");
    }
    return s;
  }
  std::unique_ptr<PathDataBuilder> graph_;
};

TEST_F(LinkBreaks, OverlappingBlockersKeepALinkCutUntilBothReconnect) {
  Graph(kRow);
  gentity* door = Blocker(100, 150.0f);
  gentity* crate = Blocker(101, 160.0f);
  EXPECT_EQ(Links(1), "0 2 3");
  PathNode_DisconnectEntityLinks(door);
  EXPECT_EQ(Links(1), "0 3 (2)");
  EXPECT_EQ(Links(2), "(1)");
  EXPECT_EQ(door->gameFlags & kConnected, 0u);
  PathNode_DisconnectEntityLinks(crate);
  EXPECT_EQ(graph_->Node(1)->links[2].disconnectCount, 2);
  EXPECT_EQ(PathNode_GetFreeLinkBreakCount(), PATH_LINK_BREAK_POOL - 1 - 4);
  PathNode_ReconnectEntityLinks(door);
  EXPECT_EQ(Links(1), "0 3 (2)");
  EXPECT_NE(door->gameFlags & kConnected, 0u);
  PathNode_ReconnectEntityLinks(crate);
  EXPECT_EQ(Links(1), "0 2 3");
  EXPECT_EQ(Links(2), "1");
  EXPECT_EQ(PathNode_GetFreeLinkBreakCount(), PATH_LINK_BREAK_POOL - 1);
  // Disconnecting again first gives back what the entity held.
  PathNode_DisconnectEntityLinks(door);
  PathNode_DisconnectEntityLinks(door);
  EXPECT_EQ(graph_->Node(1)->links[2].disconnectCount, 1);
  // An entity that never cut anything only becomes connected.
  gentity* idle = Blocker(102, 5000.0f, 0);
  PathNode_ReconnectEntityLinks(idle);
  EXPECT_EQ(idle->gameFlags, kConnected);
  EXPECT_EQ(idle->entityState.stateFlags, 0u);  // the networked flags keep their own meanings
}

TEST_F(LinkBreaks, LinksOfTheEntitysOwnNodesAndTargetLinkedPairsSurvive) {
  struct Case {
    const char* what;
    bool targetLinked;  // node 2 targets node 1, which carries the keep-linked flag
    bool riding;        // node 2 rides the door, 50 units past its origin
    std::string row1;
  } cases[] = {
      {"plain nodes", false, false, "0 3 (2)"},
      {"target-linked and flagged", true, false, "0 2 3"},
      {"a node riding the blocker", false, true, "0 2 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = kRow;
    const std::string n1 = "node 1 100 0 0", n2 = "node 1 200 0 0";
    text.replace(text.find(n1), n1.size(), n1 + (c.targetLinked ? " flags=524288 targetname=b" : ""));
    text.replace(text.find(n2), n2.size(),
                 c.riding ? "node 1 50 0 0 parent=door" : n2 + (c.targetLinked ? " target=b" : ""));
    gentity* door = Blocker(100, 150.0f);
    door->targetname = c.riding ? ScrStr_FromText("door", 1) : 0;
    Graph(text);
    PathNode_DisconnectEntityLinks(door);
    EXPECT_EQ(Links(1), c.row1);
    PathNode_ReconnectEntityLinks(door);
    PathNode_LevelShutdown();
  }
}

TEST_F(LinkBreaks, MapStartDisconnectsOnlyEntitiesFlaggedForIt) {
  Graph(kRow);
  Blocker(100, 150.0f, kDisconnects);           // not at start
  Blocker(101, 50.0f, kDisconnects | kAtStart);  // cuts 0 - 1
  gentity* freed = Blocker(102, 150.0f, kDisconnects | kAtStart);
  freed->isLive = 0;
  PathNode_DisconnectFlaggedEntities();
  EXPECT_EQ(Links(0), "(1)");
  EXPECT_EQ(Links(1), "2 3 (0)");
}

TEST_F(LinkBreaks, ANodeCutTwiceFromOneSourceKeepsOneEntryAndOneReconnectRestoresIt) {
  Graph(kRow);
  pathnode* n1 = graph_->Node(1);
  pathnode* n2 = graph_->Node(2);
  ASSERT_TRUE(PathNode_DisconnectNode(n2, n1));
  ASSERT_TRUE(PathNode_DisconnectNode(n2, n1));
  EXPECT_EQ(PathNode_GetPairCount(), 1);
  EXPECT_EQ(PathNode_GetPair(0)->fromNode, 1);
  EXPECT_EQ(Links(1), "0 3 (2)");
  EXPECT_EQ(Links(2), "1");  // only the links into the node
  EXPECT_FALSE(PathNode_ReconnectNode(n2, nullptr));  // no entry for every source
  EXPECT_TRUE(PathNode_ReconnectNode(n2, n1));
  EXPECT_EQ(Links(1), "0 2 3");
  EXPECT_EQ(PathNode_GetPairCount(), 0);
  // Without a source every nearby node loses its links into the node, in one entry.
  ASSERT_TRUE(PathNode_DisconnectNode(n1, nullptr));
  EXPECT_EQ(PathNode_GetPairCount(), 1);
  EXPECT_EQ(PathNode_GetPair(0)->fromNode, 0xffff);
  EXPECT_EQ(Links(0), "(1)");
  EXPECT_EQ(Links(2), "(1)");
  EXPECT_EQ(Links(3), "(1)");
  PathNode_ReconnectAllPairs();
  EXPECT_EQ(Links(0), "1");
  EXPECT_EQ(PathNode_GetFreeLinkBreakCount(), PATH_LINK_BREAK_POOL - 1);
}

// Cuts of one node from two different sources are two entries: each source's reconnect restores
// its own link only.
TEST_F(LinkBreaks, CutsFromTwoSourcesAreUndoneOneByOne) {
  Graph(kRow);
  pathnode* n0 = graph_->Node(0);
  pathnode* n1 = graph_->Node(1);
  pathnode* n2 = graph_->Node(2);
  ASSERT_TRUE(PathNode_DisconnectNode(n1, n0));
  ASSERT_TRUE(PathNode_DisconnectNode(n1, n2));
  ASSERT_EQ(PathNode_GetPairCount(), 2);
  EXPECT_EQ(PathNode_GetPair(1)->fromNode, 2);
  EXPECT_EQ(Links(0), "(1)");
  EXPECT_EQ(Links(2), "(1)");
  EXPECT_EQ(Links(3), "1");
  EXPECT_TRUE(PathNode_ReconnectNode(n1, n2));
  EXPECT_EQ(Links(2), "1");
  EXPECT_EQ(Links(0), "(1)");
  ASSERT_EQ(PathNode_GetPairCount(), 1);
  EXPECT_EQ(PathNode_GetPair(0)->fromNode, 0);
}

// A hub with spokes on a circle of 200 units, each linked both ways.
std::string Star(int32_t spokes) {
  std::string s = "node 1 0 0 0\n";
  for (int32_t i = 0; i < spokes; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(spokes);
    s += "node 1 " + std::to_string(200.0f * std::cos(a)) + " " + std::to_string(200.0f * std::sin(a)) + " 0\n";
    s += "link2 0 " + std::to_string(i + 1) + "\n";
  }
  return s;
}

TEST_F(LinkBreaks, AHundredAndTwentyNinthPairIsADropError) {
  Graph(Star(130));
  pathnode* hub = graph_->Node(0);
  for (int32_t i = 1; i <= PATH_NODE_PAIR_MAX; ++i) ASSERT_TRUE(PathNode_DisconnectNode(graph_->Node(i), hub)) << i;
  EXPECT_EQ(PathNode_GetPairCount(), PATH_NODE_PAIR_MAX);
  EXPECT_TRUE(QzTest_Unwound([&] { PathNode_DisconnectNode(graph_->Node(129), hub); }));
  EXPECT_EQ(std::string(Com_GetErrorMessage()), "Max number of disconnected paths exceeded");
  EXPECT_EQ(PathNode_GetPairCount(), PATH_NODE_PAIR_MAX);
  EXPECT_EQ(Links(129), "0");  // nothing was cut
}

TEST_F(LinkBreaks, AnExhaustedPoolIsADropError) {
  Graph(Star(130));  // 260 links: seven blockers of everything fit in the pool, the eighth does not
  g_blockAll = true;
  for (int32_t e = 0; e < 7; ++e) PathNode_DisconnectEntityLinks(Blocker(100 + e, 0.0f));
  EXPECT_EQ(PathNode_GetFreeLinkBreakCount(), PATH_LINK_BREAK_POOL - 1 - 7 * 260);
  EXPECT_TRUE(QzTest_Unwound([&] { PathNode_DisconnectEntityLinks(Blocker(107, 0.0f)); }));
  EXPECT_EQ(std::string(Com_GetErrorMessage()), "Max number of disconnected paths exceeded");
}

TEST_F(LinkBreaks, ArchiveBlocksRoundTripAndMalformedOnesAreRefused) {
  Graph(kRow);
  ASSERT_TRUE(PathNode_DisconnectNode(graph_->Node(2), nullptr));
  ASSERT_TRUE(PathNode_DisconnectNode(graph_->Node(3), graph_->Node(1)));
  gentity* door = Blocker(100, 50.0f);
  PathNode_DisconnectEntityLinks(door);
  std::vector<uint8_t> pairs(static_cast<size_t>(PathNode_WritePairDisconnections(nullptr)));
  EXPECT_EQ(PathNode_WritePairDisconnections(pairs.data()), static_cast<int32_t>(pairs.size()));
  EXPECT_EQ(pairs.size(), 2u + 2 * 6 + 2 * 8);
  std::vector<uint8_t> ring(static_cast<size_t>(PathNode_WriteEntityLinkBreaks(door, nullptr)));
  PathNode_WriteEntityLinkBreaks(door, ring.data());
  EXPECT_EQ(ring.size(), 2u + 2 * 8);
  // A fresh level start, then the archive is read back.
  PathNode_LevelShutdown();
  PathNode_InitLinkBreaks();
  graph_->StartLevel();
  PathNode_ReadPairDisconnections(pairs.data(), static_cast<int32_t>(pairs.size()));
  PathNode_ReadEntityLinkBreaks(door, ring.data(), static_cast<int32_t>(ring.size()));
  EXPECT_EQ(PathNode_GetPairCount(), 2);
  EXPECT_EQ(PathNode_GetFreeLinkBreakCount(), PATH_LINK_BREAK_POOL - 1 - 4);
  EXPECT_EQ(graph_->Node(1)->links[1].disconnectCount, 1);  // 1 -> 2, counted in place
  // Reconnecting what was read gives every record back.
  PathNode_ReconnectEntityLinks(door);
  PathNode_ReconnectAllPairs();
  EXPECT_EQ(PathNode_GetFreeLinkBreakCount(), PATH_LINK_BREAK_POOL - 1);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  auto patched = [&](size_t at, std::vector<uint8_t> with) {
    std::vector<uint8_t> b = pairs;
    for (size_t i = 0; i < with.size(); ++i) b[at + i] = with[i];
    return b;
  };
  std::vector<uint8_t> truncated(pairs.begin(), pairs.end() - 3);
  std::vector<uint8_t> trailing = pairs;
  trailing.push_back(0);
  const Case cases[] = {
      {"more than 128 pairs", patched(0, {129, 0})},
      {"a ring head outside the pool", patched(2 + 4, {0x00, 0x08})},
      {"a ring head of the sentinel", patched(2 + 4, {0, 0})},
      {"a node past the spawned ones", patched(2 + 6, {50, 0})},
      {"a target past the spawned ones", patched(2 + 6 + 2, {50, 0})},
      {"a ring that never closes", patched(2 + 6 + 6, {0xff, 0x07})},
      {"a block cut short", truncated},
      {"bytes after the last pair", trailing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(QzTest_Unwound(
        [&] { PathNode_ReadPairDisconnections(c.bytes.data(), static_cast<int32_t>(c.bytes.size())); }));
    Com_ResetErrorStateForTest();
    EXPECT_EQ(PathNode_GetPairCount(), 0);
    EXPECT_EQ(PathNode_GetFreeLinkBreakCount(), PATH_LINK_BREAK_POOL - 1);
  }
}

}  // namespace
