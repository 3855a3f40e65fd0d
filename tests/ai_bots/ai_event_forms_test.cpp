// The hearing-scaled, line and bad-place broadcasts, the explosion and team-gunshot handlers
// and shared knowledge.
#include <gtest/gtest.h>

#include <cmath>

#include <cstring>

#include "ai/nav/ai_events.h"
#include "ai/nav/bad_place.h"
#include "ai/nav/nav_pending.h"
#include "ai_bots/bot_fixture.h"
#include "game/shared/bg_perks.h"
#include "game/world/g_combat_services.h"

namespace {

class EventForms : public BotFixture {
 protected:
  void SetUp() override {
    BotFixture::SetUp();
    BadPlace_ClearAll();
    const float o[3] = {0, 0, 0};
    Client(0, 1, CLIENT_BOT, o);
    bot = &g_botClientAI[0];
    Bot_ResetBrain(bot);
    savedVolume_ = g_perkDvars.footstepVolumeEnemy;
    g_perkDvars.footstepVolumeEnemy = Dvar_DefineFloat("perk_footstepVolumeEnemy", 2.0f, 0.0f, 10.0f, 0, "");
  }
  void TearDown() override {
    g_perkDvars.footstepVolumeEnemy = savedVolume_;
    BadPlace_ClearAll();
    BotFixture::TearDown();
  }
  gentity* Human(int32_t n, int32_t team, float x, float y = 0, float z = 0) {
    const float p[3] = {x, y, z};
    return Client(n, team, CLIENT_HUMAN, p);
  }
  SentientInfo* Info(const gentity* e) { return AI_GetSentientInfo(bot, e->sentientRec); }
  AIState* bot = nullptr;
  const Dvar* savedVolume_ = nullptr;
};

TEST_F(EventForms, FootstepsScaleWithTheHearingPerks) {
  constexpr uint32_t kQuieter = 0x20000000u, kSelectiveHearing = 0x100u;
  struct Case {
    float distance;
    bool quietWalker;
    bool keenListener;
    bool heard;
  } cases[] = {
      {120, false, false, true},  {200, false, false, false},  // 128 units by default
      {200, false, true, true},   {300, false, true, false},   // twice the radius with the perk
      {20, true, false, false},   {20, true, true, false},     // a silent walker is never heard
  };
  for (const Case& c : cases) {
    gentity* walker = Human(5, 2, c.distance);
    walker->gameClient->playerState.perks[0] = c.quietWalker ? kQuieter : 0;
    g_entities[0].gameClient->playerState.perks[1] = c.keenListener ? kSelectiveHearing : 0;
    AIEvent_Broadcast(walker, 2, 0, walker->world.origin);
    EXPECT_EQ(Info(walker)->lastNoticeTime != 0, c.heard) << c.distance << c.quietWalker << c.keenListener;
    std::memset(bot->head.sentientInfo, 0, sizeof(bot->head.sentientInfo));
    Sentient_Free(walker->sentientRec);
    walker->sentientRec = nullptr;
  }
}

TEST_F(EventForms, BulletLinesReachListenersBesideTheirPath) {
  gentity* shooter = Human(4, 2, -1000);
  struct Case {
    float start[3], end[3];
    bool heard;
  } cases[] = {
      {{-1000, 200, 30}, {1000, 200, 30}, true},    // passes 200 units beside the bot
      {{-1000, 300, 30}, {1000, 300, 30}, false},   // too far to the side
      {{-1000, 100, 120}, {1000, 100, 120}, false},  // passes overhead
      {{500, 0, 30}, {1000, 0, 30}, false},         // starts past the bot, going away
      {{-1000, 50, 30}, {-100, 50, 30}, true},      // ends short of the bot: the end point counts
  };
  for (const Case& c : cases) {
    std::memset(bot->head.sentientInfo, 0, sizeof(bot->head.sentientInfo));
    AIEvent_BroadcastAlongLine(shooter, 16, 0, c.start, c.end);
    EXPECT_EQ(Info(shooter)->noticeKind == 12, c.heard) << c.start[1] << "," << c.start[2];
    EXPECT_EQ(Info(shooter)->lastSightingTime == level.time, c.heard);
  }
  // The line must pass less than 45 units above or below the centre of the listener's bounds,
  // which for a standing player lies 36 units above its origin.
  g_entities[0].world.box.midPoint[2] = 36.0f;
  g_entities[0].world.box.halfSize[2] = 36.0f;
  const float bz = g_entities[0].world.origin[2] + g_entities[0].world.box.midPoint[2];
  for (const float dz : {44.0f, -44.0f, 46.0f, -46.0f}) {
    std::memset(bot->head.sentientInfo, 0, sizeof(bot->head.sentientInfo));
    const float start[3] = {-1000, 100, bz + dz}, end[3] = {1000, 100, bz + dz};
    AIEvent_BroadcastAlongLine(shooter, 16, 0, start, end);
    EXPECT_EQ(Info(shooter)->noticeKind == 12, std::fabs(dz) < 45.0f) << dz;
  }
}

// A rocket's impact reaches the AI along its flight from the shooter, as a bullet's does.
TEST_F(EventForms, AMissileImpactIsHeardAlongItsFlightByTheShootersEnemies) {
  gentity* enemy = Human(4, 2, -1000);
  gentity* mate = Human(5, 1, -1000, 10);
  const float from[3] = {-1000, 150, 30}, to[3] = {1000, 150, 30};
  G_AIMissileImpactEvent(enemy, 18, from, to);
  EXPECT_NE(Info(enemy)->lastNoticeTime, 0);
  G_AIMissileImpactEvent(mate, 18, from, to);
  EXPECT_EQ(Info(mate)->lastNoticeTime, 0);
}

TEST_F(EventForms, ExplosionsNearAndFar) {
  gentity* near = Human(4, 2, 300);
  gentity* far = Human(5, 2, 3000);
  gentity* mate = Human(6, 1, 100);
  const float blast[3] = {400, 400, 0};
  AIEvent_Broadcast(near, 8, 6, blast);
  EXPECT_EQ(Info(near)->noticeKind, 6);
  EXPECT_FLOAT_EQ(Info(near)->lastKnownPos[0], 300.0f);  // the thrower is seen where it stands
  // Beyond 512 units only the blast's position is learnt (the event still carries 1024 units).
  level.time += 20000;
  AIEvent_Broadcast(far, 8, 6, blast);
  EXPECT_EQ(Info(far)->noticeKind, 6);
  EXPECT_FLOAT_EQ(Info(far)->lastKnownPos[0], 400.0f);
  // A friendly thrower is not noticed.
  AIEvent_Broadcast(mate, 8, 6, blast);
  EXPECT_EQ(Info(mate)->noticeKind, AI_NOTICE_NONE);
}

TEST_F(EventForms, ATeammatesGunshotSharesItsNewerKnowledge) {
  const float p[3] = {200, 0, 0};
  gentity* shooterEnt = Client(3, 1, CLIENT_BOT, p);
  AIState* shooter = &g_botClientAI[3];
  gentity* enemy = Human(7, 2, 2000, 500);
  Sentient_SetEnemy(shooterEnt->sentientRec, enemy, false);
  SentientInfo* theirs = AI_GetSentientInfo(shooter, enemy->sentientRec);
  theirs->lastNoticeTime = level.time - 100;
  theirs->lastKnownPos[0] = 1900;
  theirs->lastKnownPos[1] = 450;
  AIEvent_Broadcast(shooterEnt, 12, 2, shooterEnt->world.origin);
  EXPECT_EQ(Info(enemy)->lastNoticeTime, level.time - 100);
  EXPECT_FLOAT_EQ(Info(enemy)->lastKnownPos[0], 1900.0f);
  EXPECT_EQ(Info(enemy)->noticeKind, 10);
  // Older knowledge than its own is not taken, and a fresh own notice blocks the share.
  Info(enemy)->lastNoticeTime = level.time - 5000;
  theirs->lastNoticeTime = level.time - 6000;
  Info(enemy)->noticeKind = 1;
  AIEvent_Broadcast(shooterEnt, 12, 2, shooterEnt->world.origin);
  EXPECT_EQ(Info(enemy)->noticeKind, 1);
  theirs->lastNoticeTime = level.time;
  Info(enemy)->lastNoticeTime = level.time - 500;
  AIEvent_Broadcast(shooterEnt, 12, 2, shooterEnt->world.origin);
  EXPECT_EQ(Info(enemy)->noticeKind, 1);
}

TEST_F(EventForms, BadPlaceEventsRaiseTheAlertOfBotsInsideOnly) {
  bot->head.badPlaceAwareness = 1.0f;
  const BadPlaceArc around{{0, 0, 0}, 200, 100, 0, 360};
  const BadPlaceArc away{{1000, 0, 0}, 200, 100, 0, 360};
  AIEvent_BroadcastInArc(21, 2, &away);
  EXPECT_EQ(bot->head.badPlaceAlert, 0);
  AIEvent_BroadcastInArc(21, 4, &around);  // another team's bad place
  EXPECT_EQ(bot->head.badPlaceAlert, 0);
  AIEvent_BroadcastInArc(21, 2, &around);
  EXPECT_EQ(bot->head.badPlaceAlert, 1);
  EXPECT_TRUE(bot->head.path.flags & 0x2000u);

  // Once no bad place of its team holds it, the recheck clears the alert.
  AI_RecheckBadPlaceState(bot);
  EXPECT_EQ(bot->head.badPlaceAlert, 0);
  EXPECT_FALSE(bot->head.path.flags & 0x2000u);
}

TEST_F(EventForms, MapWideBadPlacesNeedStrategy) {
  bot->head.badPlaceAwareness = 1.0f;
  const int32_t strategy = 42;  // the float index of "strategyLevel"
  bot->profile.params.values[strategy] = 0.0f;
  AIEvent_BroadcastGlobal(27, 2, 0);
  EXPECT_EQ(bot->head.badPlaceAlert, 0);
  bot->profile.params.values[strategy] = 1.0f;
  AIEvent_BroadcastGlobal(27, 2, 0);
  EXPECT_EQ(bot->head.badPlaceAlert, 1);
  // A live global bad place of its team keeps the alert through the recheck.
  ASSERT_TRUE(BadPlace_AddGlobal(0, 1000, 2, 0));
  AI_RecheckBadPlaceState(bot);
  EXPECT_EQ(bot->head.badPlaceAlert, 1);
  EXPECT_TRUE(AI_IsInGlobalBadPlace(bot, 0));
  bot->profile.params.values[strategy] = 0.0f;
  EXPECT_FALSE(AI_IsInGlobalBadPlace(bot, 0));
}

}  // namespace

#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai_nav/path_data_builder.h"

namespace {

TEST_F(EventForms, ANewBadPlaceCutsThePathsOfBotsThatHeedItsKind) {
  PathDataBuilder graph("node 1 0 0 0\nnode 1 100 0 0\nnode 1 200 0 0\nlink2 0 1\nlink2 1 2\n");
  graph.StartLevel();
  const int32_t strategy = 42;  // the float index of "strategyLevel"
  struct Case {
    int32_t kind;
    float strategy;
    bool cut;
  } cases[] = {{BAD_PLACE_GLOBAL, 0.0f, false}, {BAD_PLACE_GLOBAL, 1.0f, true}, {BAD_PLACE_ARC, 0.0f, true}};
  for (const Case& c : cases) {
    AIPath& p = bot->head.path;
    AIPath_InitRecord(&p);
    p.team = 1;
    p.count = p.builtCount = 3;
    p.waypoints[0].node = 0;  // the goal end
    p.waypoints[1].node = 1;
    p.waypoints[2].node = 2;  // the mover's end
    graph.Node(1)->links[0].badPlaceCount[0] = 1;  // node 1 to node 0 is bad for team 1
    bot->profile.params.values[strategy] = c.strategy;
    AI_CutPathAtBadPlace(bot, c.kind);
    EXPECT_EQ(p.count < 3, c.cut) << c.kind << " " << c.strategy;
  }
  PathNode_LevelShutdown();
}

// Bot 0 stops listening while the footstep reaches it (here: from inside the nearest-node
// lookup its notice makes), which moves the table's last entry, bot 2, into its place. Every
// bot that was listening still hears the step; bot 0 hears it too, being reached first.
bool s_leaveOnTrace = false;
bool LeaveWhileTracing(const float*, const float*, const Bounds*, int32_t) {
  if (s_leaveOnTrace) {
    s_leaveOnTrace = false;
    Bot_UnsubscribeEvents(&g_botClientAI[0]);
  }
  return false;
}

TEST_F(EventForms, AListenerLeavingDuringABroadcastMakesNoOtherMissIt) {
  PathDataBuilder graph("node 1 200 0 0\nnode 1 300 0 0\nlink2 0 1\n");
  graph.StartLevel();
  PathNode_SetTraceFunction(LeaveWhileTracing);
  for (int32_t n : {1, 2}) {
    const float at[3] = {10.0f * static_cast<float>(n), 0, 0};
    Client(n, 1, CLIENT_BOT, at);
    Bot_ResetBrain(&g_botClientAI[n]);
  }
  ASSERT_EQ(AIEvent_ListenerCount(), 3);
  ASSERT_EQ(AIEvent_GetListener(2)->entityNum, 2);
  gentity* walker = Human(5, 2, 60);
  s_leaveOnTrace = true;
  AIEvent_Broadcast(walker, 2, 0, walker->world.origin);
  EXPECT_FALSE(s_leaveOnTrace);  // the lookup ran
  EXPECT_EQ(AIEvent_ListenerCount(), 2);
  for (int32_t n : {0, 1, 2})
    EXPECT_NE(AI_GetSentientInfo(&g_botClientAI[n], walker->sentientRec)->lastNoticeTime, 0) << "bot " << n;
  // A listener that left before the event does not hear it.
  std::memset(g_botClientAI[0].head.sentientInfo, 0, sizeof(g_botClientAI[0].head.sentientInfo));
  level.time += 5000;
  AIEvent_Broadcast(walker, 2, 0, walker->world.origin);
  EXPECT_EQ(AI_GetSentientInfo(&g_botClientAI[0], walker->sentientRec)->lastNoticeTime, 0);
  PathNode_SetTraceFunction(nullptr);
  PathNode_LevelShutdown();
}

}  // namespace
