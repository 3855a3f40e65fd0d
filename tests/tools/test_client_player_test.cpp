// The test client's scripted player: its route argument, the choice between walking and
// fighting from one snapshot, and what it counts and prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/players/p_player_words.h"
#include "test_client/test_client_player.h"

namespace {

using TestClient::ParseRoute;
using TestClient::RoutePoint;
using TestClient::ScriptedPlayer;
using TestClient::Snapshot;

TEST(TestClientRoute, PointsAreReadInTurnAndMalformedRoutesAreRefused) {
  std::vector<RoutePoint> route;
  ASSERT_TRUE(ParseRoute("-1200,5.5;0,0", &route));
  ASSERT_EQ(route.size(), 2u);
  EXPECT_FLOAT_EQ(route[0].x, -1200.0f);
  EXPECT_FLOAT_EQ(route[0].y, 5.5f);
  EXPECT_FLOAT_EQ(route[1].x, 0.0f);
  for (const char* bad : {"", ";", "1,2;", "1", "1,2,3", "1,x", "a,b", "1,2;3", "nan,1", "1,inf"}) {
    std::vector<RoutePoint> kept = route;
    EXPECT_FALSE(ParseRoute(bad, &kept)) << bad;
    EXPECT_EQ(kept.size(), 2u) << bad;  // a refused route leaves the old one
  }
}

// A snapshot of player 3 at the origin with full health; other players are added by the cases.
Snapshot At(float x, float y, int32_t health = 100) {
  Snapshot s;
  s.valid = true;
  s.playerState.entityNumber = 3;
  s.playerState.position[0] = x;
  s.playerState.position[1] = y;
  PS_SetWord(&s.playerState, PS_HEALTH_OFFSET, health);
  return s;
}

void AddPlayer(Snapshot* s, int32_t number, float x, float y, bool dead = false, int32_t kind = 1) {
  EntityState e{};
  e.entityNum = number;
  e.kind = kind;
  e.stateFlags = dead ? 0x40000 : 0;
  e.positionTrajectory.base[0] = x;
  e.positionTrajectory.base[1] = y;
  s->entities[number] = e;
}

// The yaw of a command in degrees, 0..360.
double YawOf(const TestClient::UserCommand& c) { return (static_cast<uint16_t>(c.yaw)) * 360.0 / 65536.0; }

TEST(TestClientPlayer, ItWalksTheRouteWithoutEnemiesAndFightsTheNearestLivingOne) {
  ScriptedPlayer player({{0, 1000}});
  std::vector<std::string> lines;

  // Nobody in view: straight on towards the route's point, no attack.
  TestClient::UserCommand walk = player.Think(At(0, 0), &lines);
  EXPECT_EQ(walk.forward, 127);
  EXPECT_EQ(walk.buttons, 0u);
  EXPECT_NEAR(YawOf(walk), 90.0, 0.1);

  // A dead player nearby, a living one farther off: it turns to the living one and fires in
  // turn, still walking towards the point (the point lies to the aim's left).
  Snapshot fight = At(0, 0);
  AddPlayer(&fight, 5, 100, 0, true);
  AddPlayer(&fight, 7, 500, 0);
  lines.clear();
  TestClient::UserCommand first = player.Think(fight, &lines);
  TestClient::UserCommand second = player.Think(fight, &lines);
  EXPECT_NE(first.buttons & 1u, second.buttons & 1u) << "attack is pressed every other frame";
  EXPECT_NEAR(YawOf(first), 0.0, 0.1);
  EXPECT_EQ(first.forward, 0);
  EXPECT_EQ(first.right, -127);
  EXPECT_EQ(lines.front().substr(0, 8), "TARGET 7");
}

TEST(TestClientPlayer, AgentsAreEnemiesAndOtherEntitiesAreNot) {
  // The nearer entity of each case stands at 100 units, a living player at 500.
  struct Case {
    int32_t kind;
    bool dead;
    const char* target;
  } cases[] = {
      {18, false, "TARGET 9"},  // a living agent
      {18, true, "TARGET 7"},   // a dead agent is passed over
      {4, false, "TARGET 7"},   // any other kind (a missile) is no enemy
  };
  for (const Case& c : cases) {
    ScriptedPlayer player({{0, 1000}});
    std::vector<std::string> lines;
    Snapshot s = At(0, 0);
    AddPlayer(&s, 9, 100, 0, c.dead, c.kind);
    AddPlayer(&s, 7, 500, 0);
    player.Think(s, &lines);
    auto target = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("TARGET", 0) == 0; });
    ASSERT_NE(target, lines.end()) << c.kind;
    EXPECT_EQ(*target, c.target) << c.kind << (c.dead ? " dead" : "");
  }
}

TEST(TestClientPlayer, ItGivesUpATargetItCannotKillAndComesBackToItLater) {
  ScriptedPlayer player({{0, 1000}});
  Snapshot fight = At(0, 0);
  AddPlayer(&fight, 7, 500, 0);
  std::vector<std::string> lines;
  int32_t fired = 0, firstWalk = -1;
  for (int32_t frame = 0; frame < 200; ++frame) {
    const TestClient::UserCommand c = player.Think(fight, &lines);
    if (c.buttons & 1u) ++fired;
    if (firstWalk < 0 && fired > 0 && c.forward == 127) firstWalk = frame;
  }
  EXPECT_GT(firstWalk, 20) << "it fought for a while first";
  EXPECT_GT(fired, 30) << "it came back to the target after leaving it alone";
}

TEST(TestClientPlayer, DamageKillsAndDeathsAreCountedAndPrinted) {
  ScriptedPlayer player({{0, 0}});
  std::vector<std::string> lines;
  player.Think(At(0, 0, 100), &lines);
  player.Think(At(0, 0, 70), &lines);
  player.Think(At(0, 0, -5), &lines);      // the killing hit counts only down to 0
  player.Think(At(0, 0, 100), &lines);     // spawned again: no damage
  player.Obituary(3, 9, 3, &lines);
  player.Obituary(3, 3, 9, &lines);
  player.Obituary(3, 8, 9, &lines);        // someone else's kill
  EXPECT_EQ(player.damage(), 100);
  EXPECT_EQ(player.kills(), 1);
  EXPECT_EQ(player.deaths(), 1);
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  EXPECT_NE(all.find("DAMAGE taken=30 health=70\n"), std::string::npos) << all;
  EXPECT_NE(all.find("DAMAGE taken=70 health=-5\n"), std::string::npos) << all;
  EXPECT_NE(all.find("KILL victim=9\n"), std::string::npos) << all;
  EXPECT_NE(all.find("DEATH attacker=9\n"), std::string::npos) << all;
  EXPECT_EQ(player.Summary(), "PLAYED kills=1 deaths=1 damage=100");
}

TEST(TestClientPlayer, ScoresArePrintedWhenTheyChange) {
  ScriptedPlayer player({{0, 0}});
  Snapshot s = At(0, 0);
  std::vector<std::string> lines;
  player.Think(s, &lines);
  s.clientTable.entries[5].values[0] = 2;
  s.clientTable.entries[6].values[2] = 1;
  player.Think(s, &lines);
  player.Think(s, &lines);
  std::vector<std::string> scores;
  for (const std::string& l : lines)
    if (l.rfind("SCORES", 0) == 0) scores.push_back(l);
  ASSERT_EQ(scores.size(), 2u);
  EXPECT_EQ(scores[0], "SCORES 3:0/0");
  EXPECT_EQ(scores[1], "SCORES 3:0/0 5:2/0 6:0/1");
}

// The server traces a shot where the target is at the command's time, past the snapshot's: a
// target seen moving over the last two snapshots is aimed ahead by its speed, one that jumped
// or was seen too long ago is not.
TEST(TestClientPlayer, AMovingTargetIsLedToTheCommandsTime) {
  struct Case {
    const char* name;
    int32_t secondTime;  // the first snapshot is at 1000 ms, the target at (500, 0)
    float secondY;       // where the second one shows it
    int32_t leadMs;
    float aimedY;        // where the aim passes x = 500
  } cases[] = {
      {"moving, led", 1100, 20, 100, 40},
      {"moving, no lead asked", 1100, 20, 0, 20},
      {"faster than anyone runs", 1100, 300, 100, 300},
      {"seen too long ago", 2000, 20, 100, 20},
  };
  for (const Case& c : cases) {
    ScriptedPlayer player({{0, 1000}});
    std::vector<std::string> lines;
    Snapshot first = At(0, 0);
    first.serverTime = 1000;
    AddPlayer(&first, 7, 500, 0);
    player.Think(first, &lines, c.leadMs);
    Snapshot second = At(0, 0);
    second.serverTime = c.secondTime;
    AddPlayer(&second, 7, 500, c.secondY);
    const TestClient::UserCommand aim = player.Think(second, &lines, c.leadMs);
    EXPECT_NEAR(YawOf(aim), std::atan2(c.aimedY, 500.0) * 180.0 / 3.14159265358979323846, 0.02) << c.name;
  }
}

}  // namespace
