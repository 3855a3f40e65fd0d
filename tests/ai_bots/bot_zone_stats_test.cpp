// Zone counters recounted per frame, the predicted-enemy spread, path counts and zone searches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/bots/bot_clients.h"
#include "ai/bots/bot_goal.h"
#include "ai/bots/bot_zone_stats.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/ai_threat.h"
#include "ai_bots/bot_map_fixture.h"

namespace {

using bot_map_fixture::BotMapData;

// Three zones in a row, 1000 units apart; nodes 3 to 5 are their zone nodes, linked in a line.
constexpr const char* kThreeZones = R"(
  node 1 0 0 0
  node 1 1000 0 0
  node 1 2000 0 0
  node 1 0 0 0
  node 1 1000 0 0
  node 1 2000 0 0
  zones 3
  zone 0 0
  zone 1 1
  zone 2 2
  zone 3 0
  zone 4 1
  zone 5 2
  link2 0 1
  link2 1 2
  link2 3 4
  link2 4 5
)";

class BotZones : public BotMapData {
 protected:
  void SetUp() override {
    BotMapData::SetUp();
    Map(kThreeZones);
  }
  // A client of the team standing on the node.
  gentity* Member(int32_t slot, int32_t team, int32_t node, int32_t kind = CLIENT_BOT) {
    float at[3];
    PathNode_GetOrigin(graph_->Node(node), at);
    gentity* e = Client(slot, team, kind, at);
    e->sentientRec->nearestNode = graph_->Node(node);
    e->sentientRec->bNearestNodeValid = 1;
    return e;
  }
  static std::vector<int32_t> Row(int32_t block, int32_t kind) {
    std::vector<int32_t> v;
    for (int32_t z = 0; z < 3; ++z) v.push_back(Bot_GetZoneCounter(z, block, kind));
    return v;
  }
  using V = std::vector<int32_t>;
};

TEST_F(BotZones, TheRecountCountsLivingMembersAndSpreadsPredictionTowardsUnseenEnemies) {
  Member(1, 1, 0);
  Member(2, 2, 2);
  Member(3, 1, 0, CLIENT_HUMAN)->health = 0;  // dead: counted as a member, not as present
  Bot_UpdateZoneStats();
  EXPECT_EQ(Row(0, BOT_ZONE_MEMBERS), (V{1, 0, 0}));
  EXPECT_EQ(Row(1, BOT_ZONE_ENEMIES), (V{1, 0, 0}));
  EXPECT_EQ(Row(1, BOT_ZONE_MEMBERS), (V{0, 0, 1}));
  EXPECT_EQ(Row(0, BOT_ZONE_ENEMIES), (V{0, 0, 1}));
  EXPECT_EQ(Row(0, BOT_ZONE_KNOWN_ENEMIES), (V{0, 0, 0}));
  // Nobody is seen and nobody holds a zone: each side predicts the other in the zone farthest
  // from its own members, spreading one hop less per link passed, never into its own zones.
  EXPECT_EQ(Row(0, BOT_ZONE_ENEMY_INTEREST), (V{0, 1, 1}));
  EXPECT_EQ(Row(1, BOT_ZONE_ENEMY_INTEREST), (V{2, 1, 0}));
  // Free-for-all keeps every counter at 0.
  aiTeamModeFFA = 1;
  Bot_UpdateZoneStats();
  for (int32_t b = 0; b < 2; ++b)
    for (int32_t k = 0; k < BOT_ZONE_COUNTERS; ++k) EXPECT_EQ(Row(b, k), (V{0, 0, 0})) << b << " " << k;
  aiTeamModeFFA = 0;
}

TEST_F(BotZones, ANoticeCountsAsKnownForTwoSecondsBesideTeammatesAndTenElsewhere) {
  struct Case {
    int32_t node;  // where the enemy noticed the team 1 bot
    int32_t age;
    bool known;
  } cases[] = {{1, 5000, true}, {1, 10000, false}, {0, 5000, false}, {0, 1500, true}};
  for (const Case& c : cases) {
    gentity* a = Member(1, 1, 0);
    gentity* b = Member(2, 2, 2);
    SentientInfo* info = AI_GetSentientInfo(b->sentientRec->ai, a->sentientRec);
    info->nearestNodeAtNotice = graph_->Node(c.node);
    info->lastNoticeTime = level.time - c.age;
    Bot_UpdateZoneStats();
    V expected{0, 0, 0};
    if (c.known) expected[static_cast<size_t>(c.node)] = 1;
    EXPECT_EQ(Row(1, BOT_ZONE_KNOWN_ENEMIES), expected) << c.node << " " << c.age;
    // With the bot known, team 2 has no unseen enemy: prediction equals knowledge.
    if (c.known) {
      EXPECT_EQ(Row(1, BOT_ZONE_ENEMY_INTEREST), expected);
    }
    for (int32_t slot : {1, 2}) Bot_ClearClientAIArea(slot);
    Sentient_InitAll();
  }
}

TEST_F(BotZones, PathsCountEachZoneOnceAndNeverBelowZero) {
  gentity* a = Member(1, 1, 0);
  AIState* ai = Bot_GetAIState(a);
  AIPath& p = ai->head.path;
  p.count = p.builtCount = 3;
  p.waypoints[0].node = 2;  // the goal end is not counted
  p.waypoints[1].node = 1;
  p.waypoints[2].node = 1;
  Bot_CountPathZones(ai, 1);
  EXPECT_EQ(Row(0, BOT_ZONE_PATHS), (V{0, 1, 0}));
  EXPECT_EQ(Bot_GetZonePathCount(1, 1), 1);
  Bot_CountPathZones(ai, -1);
  Bot_CountPathZones(ai, -1);
  EXPECT_EQ(Row(0, BOT_ZONE_PATHS), (V{0, 0, 0}));
  // The recount counts the bot's path again; stopping the path takes it off.
  Bot_UpdateZoneStats();
  EXPECT_EQ(Row(0, BOT_ZONE_PATHS), (V{0, 1, 0}));
  Bot_StopPath(ai);
  EXPECT_EQ(Row(0, BOT_ZONE_PATHS), (V{0, 0, 0}));
  // Only the goal end, or free-for-all: nothing changes.
  p.count = 1;
  Bot_CountPathZones(ai, 1);
  p.count = 3;
  aiTeamModeFFA = 1;
  Bot_CountPathZones(ai, 1);
  aiTeamModeFFA = 0;
  EXPECT_EQ(Row(0, BOT_ZONE_PATHS), (V{0, 0, 0}));
}

TEST_F(BotZones, FindZoneWalksZoneLinksWithinItsHopsForTheNearestMatch) {
  Bot_GetZoneRecord(0)->teams[0][BOT_ZONE_MEMBERS] = 1;
  Bot_GetZoneRecord(2)->teams[0][BOT_ZONE_ENEMIES] = 3;
  const BotZoneCondition enemies{BOT_ZONE_ENEMIES, 0, 0}, noAllies{BOT_ZONE_MEMBERS, 1, 1};
  struct Case {
    int32_t start, hops;
    BotZoneCondition condition;
    int32_t conditions;
    int32_t found;
  } cases[] = {
      {0, 0, enemies, 0, 0},         // no condition: the start zone itself
      {0, 0, enemies, 1, BOT_NO_ZONE},
      {0, 1, enemies, 1, BOT_NO_ZONE},
      {0, 2, enemies, 1, 2},
      {0, -1, enemies, 1, 2},        // unlimited
      {0, -1, noAllies, 1, 1},       // the nearest zone without members
      {2, -1, {BOT_ZONE_ENEMIES, 1, 1}, 1, 1},
      {7, -1, enemies, 1, BOT_NO_ZONE},  // no such start zone
  };
  for (const Case& c : cases)
    EXPECT_EQ(Bot_FindZone(c.start, 0, c.hops, &c.condition, c.conditions), c.found) << c.start << " " << c.hops;
}

TEST_F(BotZones, ZoneValuesAreCheckedAgainstTheZoneCountAndHeldZonesFeedThePrediction) {
  EXPECT_TRUE(Bot_SetZoneValue(1, 2));
  EXPECT_FALSE(Bot_SetZoneValue(3, 1));
  EXPECT_FALSE(Bot_SetZoneValue(-1, 1));
  EXPECT_EQ(Bot_GetZoneCounter(3, 0, 0), 0);
  EXPECT_EQ(Bot_GetZoneCounter(0, 2, 0), 0);
  // Team 2 holds zone 1, so its unseen member is not all it has: no farthest-zone source, but
  // the held zone pushes the prediction into itself and behind it.
  Member(1, 1, 0);
  Member(2, 2, 2);
  Bot_UpdateZoneStats();
  EXPECT_EQ(Row(0, BOT_ZONE_ENEMY_INTEREST), (V{0, 1, 1}));
  EXPECT_EQ(Bot_GetZoneRecord(1)->value, 2);  // the recount keeps the value
}

TEST_F(BotZones, ANeverAThreatEntityIsLeftOutOfTheRecount) {
  Member(1, 1, 0);
  Member(2, 2, 2)->entityState.stateFlags |= 4u;
  Bot_UpdateZoneStats();
  EXPECT_EQ(Row(1, BOT_ZONE_MEMBERS), (V{0, 0, 0}));
  EXPECT_EQ(Row(0, BOT_ZONE_ENEMIES), (V{0, 0, 0}));
  // Team 2 has nobody counted, so team 1 has no unseen enemy to predict.
  EXPECT_EQ(Row(0, BOT_ZONE_ENEMY_INTEREST), (V{0, 0, 0}));
  // Team 1's member is unseen, but team 2 has no counted member to measure "farthest" from.
  EXPECT_EQ(Row(1, BOT_ZONE_ENEMY_INTEREST), (V{0, 0, 0}));
}

TEST_F(BotZones, TheNoticeWindowCountsOnlyTheTeammatesCountedEarlierInThePass) {
  // The enemy noticed the slot 1 bot in zone 1 five seconds ago; a teammate stands in zone 1.
  // When the teammate's slot comes later, zone 1 is still empty at slot 1's turn: ten seconds.
  for (int32_t mateSlot : {3, 0}) {
    gentity* a = Member(1, 1, 0);
    Member(mateSlot, 1, 1, mateSlot == 0 ? CLIENT_HUMAN : CLIENT_BOT);
    gentity* b = Member(2, 2, 2);
    SentientInfo* info = AI_GetSentientInfo(b->sentientRec->ai, a->sentientRec);
    info->nearestNodeAtNotice = graph_->Node(1);
    info->lastNoticeTime = level.time - 5000;
    Bot_UpdateZoneStats();
    EXPECT_EQ(Row(1, BOT_ZONE_KNOWN_ENEMIES), (V{0, mateSlot == 3 ? 1 : 0, 0})) << mateSlot;
    for (int32_t slot : {mateSlot, 1, 2}) Bot_ClearClientAIArea(slot);
    Sentient_InitAll();
  }
}

// Four zones in a row, 1000 units apart; nodes 4 to 7 are their zone nodes, linked in a line.
constexpr const char* kFourZones = R"(
  node 1 0 0 0
  node 1 1000 0 0
  node 1 2000 0 0
  node 1 3000 0 0
  node 1 0 0 0
  node 1 1000 0 0
  node 1 2000 0 0
  node 1 3000 0 0
  zones 4
  zone 0 0
  zone 1 1
  zone 2 2
  zone 3 3
  zone 4 0
  zone 5 1
  zone 6 2
  zone 7 3
  link2 0 1
  link2 1 2
  link2 2 3
  link2 4 5
  link2 5 6
  link2 6 7
)";

class BotFourZones : public BotZones {
 protected:
  void SetUp() override {
    BotMapData::SetUp();
    Map(kFourZones);
  }
  static V Row4(int32_t block, int32_t kind) {
    V v;
    for (int32_t z = 0; z < 4; ++z) v.push_back(Bot_GetZoneCounter(z, block, kind));
    return v;
  }
};

TEST_F(BotFourZones, EachSourcePushesItsBudgetLessTheLinkCountsPassedCappedAtKnownPlusUnseen) {
  // Team 2 holds zones 2 and 3 and has three unseen members in zone 3; team 1 stands in zone 0.
  EXPECT_TRUE(Bot_SetZoneValue(2, 2));
  EXPECT_TRUE(Bot_SetZoneValue(3, 2));
  Member(1, 1, 0);
  for (int32_t slot : {2, 3, 4}) Member(slot, 2, 3);
  Bot_UpdateZoneStats();
  // Source zone 2 (two links): budget 3 into itself, max(3 - 2, 0) = 0 raised to 1 at a held
  // start into zones 1 and 3. Source zone 3 (one link): 3 into itself, 2 into zone 2; zones 2
  // and 3 stop at known 0 + 3 unseen.
  EXPECT_EQ(Row4(0, BOT_ZONE_ENEMY_INTEREST), (V{0, 1, 3, 3}));
  // Team 1's one member is unseen and team 1 holds nothing: the zone farthest from team 2's
  // members (zone 0) is the source; one link, so the budget 1 goes on into zone 1 and stops.
  EXPECT_EQ(Row4(1, BOT_ZONE_ENEMY_INTEREST), (V{1, 1, 0, 0}));
}

TEST_F(BotFourZones, OnEqualDistanceTheZoneFoundLaterWins) {
  // From zone 1, zones 0 and 2 are both one link of 1000 away; zone 0's link comes first.
  Bot_GetZoneRecord(0)->teams[0][BOT_ZONE_ENEMIES] = 1;
  Bot_GetZoneRecord(2)->teams[0][BOT_ZONE_ENEMIES] = 1;
  Bot_GetZoneRecord(3)->teams[0][BOT_ZONE_ENEMIES] = 1;
  const BotZoneCondition enemies{BOT_ZONE_ENEMIES, 0, 0};
  EXPECT_EQ(Bot_FindZone(1, 0, -1, &enemies, 1), 2);
  // A budget of 1 from zone 0 reaches zone 1 and no farther.
  EXPECT_EQ(Bot_FindZone(0, 0, 1, &enemies, 1), 0);
  Bot_GetZoneRecord(0)->teams[0][BOT_ZONE_ENEMIES] = 0;
  EXPECT_EQ(Bot_FindZone(0, 0, 1, &enemies, 1), BOT_NO_ZONE);
  EXPECT_EQ(Bot_FindZone(0, 0, 2, &enemies, 1), 2);
}

TEST_F(BotZones, APeriodicUpdateMarksPredictedEnemiesWithinTwoZoneHopsOfTheBot) {
  constexpr uint32_t kEnemiesNear = 0x8000;
  // Interest predicted for team 1's enemies in the far zone only.
  Bot_GetZoneRecord(2)->teams[0][BOT_ZONE_ENEMY_INTEREST] = 1;
  struct Case {
    const char* what;
    int32_t team, node;
    int32_t ffa;
    bool onNode;
    uint32_t before, after;
  } cases[] = {
      {"team 1 two hops away", 1, 0, 0, true, 0, kEnemiesNear},
      {"team 2 reads its own block", 2, 0, 0, true, kEnemiesNear, 0},
      {"free-for-all leaves the mark", 2, 0, 1, true, kEnemiesNear, kEnemiesNear},
      {"no nearest node leaves the mark", 1, 0, 0, false, kEnemiesNear, kEnemiesNear},
  };
  for (const Case& c : cases) {
    gentity* e = Member(1, c.team, c.node);
    if (!c.onNode) {
      e->world.origin[0] = e->world.origin[1] = 5000.0f;  // no node within reach
      e->sentientRec->nearestNode = nullptr;
      e->sentientRec->bNearestNodeValid = 0;
    }
    aiTeamModeFFA = c.ffa;
    AIState* ai = &g_botClientAI[1];
    ai->brain.brainFlags = c.before;
    Bot_PeriodicUpdate(ai);
    EXPECT_EQ(ai->brain.brainFlags & kEnemiesNear, c.after) << c.what;
  }
  aiTeamModeFFA = 0;
}

}  // namespace
