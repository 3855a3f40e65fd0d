// The bots' per-map data: the node box and edges, traversal classes, enclosed nodes, node
// marks, flagged entities, the random roaming node and the archive block.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../common/error_trap.h"
#include "ai/bots/bot_goal.h"
#include "ai/bots/bot_map_data.h"
#include "ai/bots/bot_map_marks.h"
#include "ai/bots/bot_memory.h"
#include "ai/bots/bot_move_helpers.h"
#include "ai/bots/bot_path_data.h"
#include "ai/bots/bot_think.h"
#include "ai/bots/bot_view.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai_bots/bot_fixture.h"
#include "ai_bots/bot_map_fixture.h"
#include "ai_nav/path_data_builder.h"
#include "game/world/g_random.h"

namespace {

using bot_map_fixture::BotMapData;
using bot_map_fixture::Open;

TEST_F(BotMapData, TheNodeBoxReachesTheOriginAndGivesTheEdges) {
  Map("node 1 1000 2000 100\nnode 1 3000 2500 300\nlink2 0 1\n");
  float size[3];
  EXPECT_FLOAT_EQ(Bot_GetMapSize(nullptr, size), 300.0f);
  EXPECT_FLOAT_EQ(size[0], 3000.0f);
  EXPECT_FLOAT_EQ(size[1], 2500.0f);
  float centre[3], radius = 0.0f;
  ASSERT_TRUE(Bot_GetNodeBoundsCenter(centre, &radius));
  EXPECT_FLOAT_EQ(centre[0], 1500.0f);
  EXPECT_FLOAT_EQ(centre[1], 1250.0f);
  EXPECT_FLOAT_EQ(radius, 1250.0f);
  struct Case {
    float x, y;
    float dist;
    float nx, ny;
  } cases[] = {{100, 1000, 100, -1, 0}, {2900, 1000, 100, 1, 0}, {1500, 50, 50, 0, -1}, {1500, 2400, 100, 0, 1}};
  for (const Case& c : cases) {
    const float p[3] = {c.x, c.y, 0};
    float nearest[3], normal[3];
    EXPECT_FLOAT_EQ(Bot_DistanceToMapEdge(nullptr, p, nearest, normal), c.dist) << c.x << " " << c.y;
    EXPECT_FLOAT_EQ(normal[0], c.nx);
    EXPECT_FLOAT_EQ(normal[1], c.ny);
    EXPECT_FLOAT_EQ(nearest[0], c.x + c.nx * c.dist);
  }
  const float inside[3] = {1500, 1250, 0}, nearEdge[3] = {50, 1250, 0};
  EXPECT_FALSE(Bot_IsNearMapEdge(inside, 128.0f));
  EXPECT_TRUE(Bot_IsNearMapEdge(nearEdge, 128.0f));
}

TEST_F(BotMapData, TraversalClassesAreKeptPerNodeIncludingLadders) {
  Map(R"(
    node 17 0 0 0 animscript=ladder_up_200
    node 17 50 0 0 animscript=stepup_24
    node 17 100 0 0 animscript=jump_across_100
    node 17 150 0 0 animscript=jump_standing
    node 17 200 0 0 animscript=slide_under
    node 1 250 0 0
  )");
  const uint32_t expected[] = {BOT_TRAVERSAL_LADDER_UP, BOT_TRAVERSAL_STEP_UP, BOT_TRAVERSAL_JUMP_ACROSS,
                               BOT_TRAVERSAL_JUMP_STANDING, BOT_TRAVERSAL_OTHER, 0};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(Bot_GetNodeTraversalClass(graph_->Node(i)), expected[i]) << i;
}

TEST_F(BotMapData, NodesWalledInOnEveryAxisAreEnclosedAndNeverARoamingPick) {
  // Node 0 lies in a corridor (walls close on the x axis), node 1 is open, node 2 is busy.
  Map("node 1 0 0 0\nnode 1 2000 0 0\nnode 1 4000 0 0\nlink2 0 1\nlink2 1 2\n"
      "expo 0 0 1 1 1 1 1 1 1 1\n" + Open(1) + "expo 2 0 1 1 1 1 1 1 1 1\ntraffic 2 20\n");
  EXPECT_TRUE(Bot_EnclosedNodeBitsBuilt());
  EXPECT_TRUE(Bot_IsNodeEnclosed(graph_->Node(0)));
  EXPECT_FALSE(Bot_IsNodeEnclosed(graph_->Node(1)));
  EXPECT_FALSE(Bot_IsNodeEnclosed(graph_->Node(2)));
  Bot_MarkEnclosedNodesStale();
  EXPECT_FALSE(Bot_EnclosedNodeBitsBuilt());
}

TEST_F(BotMapData, MarksNearAPointCountUpAndDown) {
  Map("node 1 0 0 0\nnode 1 100 0 0\nnode 1 150 0 0\nlink2 0 1\nlink2 1 2\npair 0 1\npair 0 0\n");
  const float at[3] = {0, 0, 0};
  Bot_MarkNodesNearPoint(at, 120.0f, true);
  Bot_MarkNodesNearPoint(at, 120.0f, true);
  Bot_MarkNodesNearPoint(at, 120.0f, false);
  EXPECT_EQ(graph_->Node(1)->markCount, 1);
  EXPECT_EQ(graph_->Node(1)->botFlags & 1, 1);
  EXPECT_EQ(graph_->Node(2)->markCount, 0);  // beyond the radius
  Bot_MarkNodesNearPoint(at, 120.0f, false);
  Bot_MarkNodesNearPoint(at, 120.0f, false);
  EXPECT_EQ(graph_->Node(1)->markCount, 0);
  EXPECT_EQ(graph_->Node(1)->botFlags & 1, 0);
}

TEST_F(BotMapData, ANodeNobodyLinksToIsMarkedAtGameStart) {
  // Node 2 links to 0, but no node links to 2.
  Map("node 1 0 0 0\nnode 1 100 0 0\nnode 1 200 0 0\nlink2 0 1\nlink 2 0\n");
  Bot_ResetMapDataForGame();
  EXPECT_EQ(graph_->Node(0)->botFlags & 2, 0);
  EXPECT_EQ(graph_->Node(1)->botFlags & 2, 0);
  EXPECT_EQ(graph_->Node(2)->botFlags & 2, 2);
  EXPECT_TRUE(PathNode_TestLinkedFlag2(graph_->Node(2)));
}

TEST_F(BotMapData, FlaggedEntitiesFillSixtyFourSlotsAndReuseFreedOnes) {
  Map("node 1 0 0 0\n");
  for (int32_t i = 0; i < 64; ++i) {
    g_entities[100 + i].isLive = 1;
    ASSERT_EQ(Bot_RegisterFlaggedEntity(&g_entities[100 + i]), 1);
  }
  EXPECT_EQ(Bot_RegisterFlaggedEntity(&g_entities[130]), 1);  // already listed
  g_entities[300].isLive = 1;
  EXPECT_EQ(Bot_RegisterFlaggedEntity(&g_entities[300]), 0);  // full of live entities
  g_entities[110].isLive = 0;                                 // freed: its slot is taken over
  EXPECT_EQ(Bot_RegisterFlaggedEntity(&g_entities[300]), 1);
  EXPECT_EQ(Bot_GetFlaggedEntity(10), 300);
  EXPECT_EQ(Bot_UnregisterFlaggedEntity(&g_entities[300]), 1);
  EXPECT_EQ(Bot_UnregisterFlaggedEntity(&g_entities[300]), 0);
  EXPECT_EQ(Bot_GetFlaggedEntity(10), ENTITY_COUNT - 1);
}

// The perception frame keeps every combatant's move mark, a human's as a bot's: a human who ran
// before killing a bot is not remembered as a killer who stood still; one who stood still for
// more than 5 s is.
TEST_F(BotMapData, AHumanKillerIsACamperOnlyWhenHeStoodStill) {
  Map("node 1 0 0 0\nnode 1 1000 0 0\nlink2 0 1\n");
  const float at[3] = {0, 0, 0};
  AIState* bot = Bot(at, 1, 1);
  gentity* human = Client(2, 2, CLIENT_HUMAN, at);
  auto killed = [&]() {
    const int32_t slot = bot->profile.memoryWriteIndex;
    Bot_AddMemoryEvent(bot, 1, 0, human->world.origin, at, 2);  // "death" at the human's hand
    return bot->profile.memoryEvents[slot].flags & 1;
  };
  level.time = 30000;
  human->world.origin[0] = g_clients[2].playerState.position[0] = 400.0f;  // ran 400 units
  AI_RunPerceptionFrame();
  EXPECT_EQ(Bot_GetSentientMoveMarkTime(human->sentientRec), level.time);
  level.time += 1000;
  EXPECT_EQ(killed(), 0) << "ran a second ago";
  level.time += 4000;
  EXPECT_EQ(killed(), 0) << "ran 5 s ago";
  level.time += 1000;
  ++level.frameNum;
  AI_RunPerceptionFrame();  // standing where he was: the mark stays
  EXPECT_NE(killed(), 0) << "stood still for 6 s";
}

TEST_F(BotMapData, TheArchiveBlockRoundTripsAndRefusesMalformedInput) {
  Map("node 1 0 0 0\nnode 1 100 0 0\nnode 1 0 0 0\nnode 1 100 0 0\nzones 2\nzone 0 0\nzone 1 1\nlink2 0 1\n");
  ASSERT_EQ(Bot_GetZoneRecordCount(), 2);
  EXPECT_EQ(Bot_MapDataArchiveSize(), 1056 + 2 * 2 + 256);
  Bot_GetZoneRecord(1)->value = 2;
  g_entities[77].isLive = 1;
  Bot_RegisterFlaggedEntity(&g_entities[77]);
  const float far[3] = {1000, 0, 0};
  AIState* ai = Bot(far);
  Bot_TrackSentientMove(ai->head.sentient);
  EXPECT_EQ(Bot_GetSentientMoveMarkTime(ai->head.sentient), level.time);
  std::vector<uint8_t> block(static_cast<size_t>(Bot_MapDataArchiveSize()));
  Bot_WriteMapDataArchive(block.data());
  Bot_ResetMapDataForGame();
  Bot_UnregisterFlaggedEntity(&g_entities[77]);
  EXPECT_EQ(Bot_GetZoneRecord(1)->value, 0);
  Bot_ReadMapDataArchive(block.data(), static_cast<int32_t>(block.size()));
  EXPECT_EQ(Bot_GetZoneRecord(1)->value, 2);
  EXPECT_EQ(Bot_GetFlaggedEntity(0), 77);
  EXPECT_EQ(Bot_GetSentientMoveMarkTime(ai->head.sentient), level.time);
  struct Case {
    const char* what;
    int32_t sizeDelta;
    int32_t entity;  // written into the first flagged slot
  } cases[] = {{"short block", -2, 77}, {"long block", 4, 77}, {"entity number past the pool", 0, 2048},
               {"negative entity number", 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = block;
    std::memcpy(bad.data() + 1056 + 4, &c.entity, 4);
    bad.resize(static_cast<size_t>(static_cast<int32_t>(bad.size()) + c.sizeDelta));
    Bot_GetZoneRecord(1)->value = 5;
    EXPECT_TRUE(QzTest_Unwound([&] { Bot_ReadMapDataArchive(bad.data(), static_cast<int32_t>(bad.size())); }));
    Com_ResetErrorStateForTest();
    EXPECT_EQ(Bot_GetZoneRecord(1)->value, 5);  // nothing read
  }
}

// Zone 0 holds nodes 0-3 near the bot, zone 1 nodes 4-7 further east; 8 and 9 widen the node
// box without links of their own (never picked); 10 and 11 are the zone nodes.
std::string TwoZones(const char* zone1Flags) {
  std::string s = R"(
    node 1 0 0 0
    node 1 100 0 0
    node 1 0 100 0
    node 1 100 100 0
    node 1 3000 0 0
    node 1 3100 0 0
    node 1 3000 100 0
    node 1 3100 100 0
    node 1 -5000 -5000 0
    node 1 8000 5000 0
    node 1 -9000 -9000 0
    node 1 9000 9000 0 flags=)";
  s += zone1Flags;
  s += "\n    zones 2\n";
  for (int32_t i = 0; i < 8; ++i) s += "zone " + std::to_string(i) + " " + std::to_string(i / 4) + "\n" + Open(i);
  for (int32_t i = 0; i < 8; ++i) s += "link2 " + std::to_string(i) + " " + std::to_string((i + 1) % 8) + "\n";
  return s;
}

// The perception frame keeps the move mark of every active combatant, humans included: a
// killer counts as a camper only when he has stayed within 300 units for more than 5 s.
TEST_F(BotMapData, AHumanKillerWhoKeptMovingIsNotRememberedAsACamper) {
  Map("node 1 0 0 0\n");
  const float here[3] = {-500, 0, 0}, start[3] = {1000, 0, 0};
  AIState* bot = Bot(here, 1, 1);
  gentity* human = Client(3, 2, CLIENT_HUMAN, start);
  auto frameAt = [&](int32_t time, float x) {
    level.time = time;
    human->world.origin[0] = human->gameClient->playerState.position[0] = x;
    AI_RunPerceptionFrame();
  };
  auto killedBy = [&](int32_t time) {
    level.time = time;
    Bot_AddMemoryEvent(bot, 1, 0, human->world.origin, here, 3);
    return bot->profile.memoryEvents[(bot->profile.memoryWriteIndex + 31) % 32].flags & 1;
  };
  frameAt(10000, 1000.0f);
  frameAt(14000, 1400.0f);  // 400 units on
  EXPECT_EQ(killedBy(18000), 0) << "moved 4 s before the kill";
  frameAt(19000, 1500.0f);  // within 300 units of the last mark
  EXPECT_EQ(killedBy(19500), 1) << "no move of 300 units for 5.5 s";
}

TEST_F(BotMapData, TheRoamingPickKeepsToZonesFewOfTheTeamUse) {
  struct Case {
    const char* what;
    const char* zone1Flags;
    bool ffa;
    int32_t crowdedZone;  // -1 none
    std::set<int32_t> zonesPicked;
  } cases[] = {
      {"both zones quiet", "0", false, -1, {0, 1}},
      {"the team crowds zone 0", "0", false, 0, {1}},
      {"the team crowds zone 1", "0", false, 1, {0}},
      {"free-for-all ignores crowding", "0", true, 1, {0, 1}},
      {"a flagged zone node drops its zone", "256", true, -1, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Map(TwoZones(c.zone1Flags));
    const float at[3] = {50, 50, 0};
    AIState* ai = Bot(at);
    aiTeamModeFFA = c.ffa ? 1 : 0;
    if (c.crowdedZone >= 0) Bot_GetZoneRecord(c.crowdedZone)->teams[0][BOT_ZONE_MEMBERS] = 3;
    std::set<int32_t> zones;
    G_SeedRandom(5);
    for (int32_t draw = 0; draw < 40; ++draw) {
      float radius = 0.0f;
      const float north = 90.0f;  // no node lies ahead: the pick is uniform over the accepted
      const int32_t node = SV_BotFindNodeRandom(ai, &radius, &north);
      ASSERT_GE(node, 0);
      ASSERT_LT(node, 8);
      EXPECT_FLOAT_EQ(radius, 128.0f);
      zones.insert(node / 4);
    }
    EXPECT_EQ(zones, c.zonesPicked);
    aiTeamModeFFA = 0;
    Bot_ClearClientAIArea(1);
    Sentient_InitAll();
    PathNode_LevelShutdown();
    Bot_FreePathData();
  }
}

TEST_F(BotMapData, TheRoamingPickPrefersFarNodesAheadAndSkipsClaimedOnes) {
  Map(TwoZones("0"));
  const float at[3] = {50, 50, 0};
  AIState* ai = Bot(at);
  G_SeedRandom(9);
  // Facing zone 1 (east): only its nodes lie ahead beyond 800 units.
  const float east = 0.0f, west = 180.0f;
  for (int32_t draw = 0; draw < 20; ++draw) EXPECT_GE(SV_BotFindNodeRandom(ai, nullptr, &east), 4);
  // Facing west nothing lies ahead; the far pick is beyond the larger half size of the box
  // (6500), which no node is: the pick is uniform over all accepted nodes.
  std::set<int32_t> picked;
  for (int32_t draw = 0; draw < 60; ++draw) picked.insert(SV_BotFindNodeRandom(ai, nullptr, &west));
  EXPECT_EQ(picked.size(), 8u);
  // A claimed node is never picked.
  EntHandle_SetSentient(&graph_->Node(5)->owner, Sentient_GetIndex(ai->head.sentient));
  for (int32_t draw = 0; draw < 40; ++draw) EXPECT_NE(SV_BotFindNodeRandom(ai, nullptr, &east), 5);
  EntHandle_SetSentient(&graph_->Node(5)->owner, -1);
}

// The pick keeps at most 2,000 usable nodes: a map with more is a drop error naming the map,
// and one with exactly that many still gives a pick.
TEST_F(BotMapData, MoreThanTwoThousandUsableNodesAreADropError) {
  struct Case {
    int32_t usable;
    bool fails;
  } cases[] = {{2000, false}, {2001, true}};
  for (const Case& c : cases) {
    // Rows of 50 inside a wider frame of two unlinked nodes; an extra linked pair when the row
    // grid falls short.
    std::string text;
    for (int32_t i = 0; i < 2000; ++i) {
      text += "node 1 " + std::to_string((i % 50) * 50) + " " + std::to_string((i / 50) * 50) + " 0\n" + Open(i);
      if (i % 50 > 0) text += "link2 " + std::to_string(i - 1) + " " + std::to_string(i) + "\n";
    }
    if (c.usable > 2000)
      text += "node 1 0 2050 0\n" + Open(2000) + "link2 1950 2000\n";
    text += "node 1 -1000 -1000 0\nnode 1 4000 3000 0\n";
    Map(text);
    const float at[3] = {0, 0, 0};
    AIState* ai = Bot(at);
    G_SeedRandom(3);
    const float north = 90.0f;
    int32_t node = -2;
    const bool unwound = QzTest_Unwound([&] { node = SV_BotFindNodeRandom(ai, nullptr, &north); });
    EXPECT_EQ(unwound, c.fails) << c.usable;
    if (c.fails) {
      EXPECT_NE(std::string(Com_GetErrorMessage()).find("SV_BotFindNodeRandom() 2000 valid nodes exceeded"),
                std::string::npos)
          << Com_GetErrorMessage();
      Com_ResetErrorStateForTest();
    } else {
      EXPECT_GE(node, 0);
      EXPECT_LT(node, 2000);
    }
    Bot_ClearClientAIArea(1);
    Sentient_InitAll();
    PathNode_LevelShutdown();
    Bot_FreePathData();
  }
}

}  // namespace
