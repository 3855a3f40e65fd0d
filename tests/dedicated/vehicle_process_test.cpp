// The sample arena's vehicles in the real server, as a playing member sees them in its snapshots:
// the cart, which the map spawns and the level script runs along the arena's vehicle path,
// moving along the path's nodes and resting at its end; and the helicopter, which the level
// script spawns once a player is in and sends to a point, flying there and hovering over it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dedicated/sample_match_fixture.h"
#include "platform/spawn.h"

namespace {

constexpr int32_t kVehicleKind = 14;
constexpr int32_t kHelicopterKind = 12;

// The path's chain on the floor plan, start to end (its notify node is hung on the start and
// is no point of the chain).
const float kPath[][2] = {{-1000, 800}, {-400, 800}, {-400, 500}};

// Within the chain's bounds (the look-ahead rounds its corner inside them).
bool WithinPath(float x, float y) { return x >= -1008 && x <= -392 && y >= 492 && y <= 808; }

// Seen on the first leg (straight) or on the second (the rounded corner leads into it).
bool OnFirstLeg(float x, float y) { return std::fabs(y - 800) < 2 && x > -950 && x < -600; }
bool OnSecondLeg(float x, float y) { return std::fabs(x + 400) < 16 && y > 520 && y < 700; }

struct Sighting {
  int32_t time = 0;
  int32_t entity = -1;
  float x = 0, y = 0, z = 0;
};

class VehicleProcess : public SampleMatchFixture {
 protected:
  VehicleProcess() : SampleMatchFixture("qz_vehicle_process_") {}

  // The entities of the kind in the member's last snapshot (its time with each).
  std::vector<Sighting> Vehicles(ToolProcess& member, int32_t wanted = kVehicleKind) {
    const int32_t n = ++states_;
    member.Send("state");
    const std::string begin = "STATE " + std::to_string(n) + " ", end = "ENDSTATE " + std::to_string(n) + "\n";
    std::vector<Sighting> seen;
    if (!Await(member, end)) return seen;
    const std::string out = member.Output();
    const size_t from = out.find(begin);
    const std::string state = out.substr(from, out.find(end, from) - from);
    int32_t time = 0;
    std::sscanf(state.c_str() + begin.size(), "time=%d", &time);
    const std::string key = "\nENTITY ";
    for (size_t at = state.find(key); at != std::string::npos; at = state.find(key, at + 1)) {
      Sighting s;
      int32_t kind = -1;
      s.time = time;
      if (std::sscanf(state.c_str() + at + key.size(), "%d kind=%d pos=%f,%f,%f", &s.entity, &kind, &s.x, &s.y, &s.z) ==
              5 &&
          kind == wanted)
        seen.push_back(s);
    }
    return seen;
  }

  int32_t states_ = 0;
};

TEST_F(VehicleProcess, TheCartFollowsTheArenaPathAndRestsAtItsEnd) {
  ToolProcess host;
  if (!StartServer({})) {
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    return;
  }
  ASSERT_TRUE(Acquire(&host, {"--until-game-ends", "1", "--seconds", "180", "--member", "0:1001", "--member", "1:1002"}));
  ToolProcess member;
  Join(&member, 1, "1002", "150");
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(Output().find("Non-precached vehicle"), std::string::npos) << Output();

  // Watched until the cart has been seen on the way and then at rest on the end node for a
  // second (the level script holds it there three seconds before it starts again).
  int32_t cart = -1;
  bool firstLeg = false, secondLeg = false, rested = false;
  Sighting prev;
  int32_t restStart = -1;
  for (int32_t look = 0; look < 240 && !(firstLeg && secondLeg && rested); ++look) {
    member.Send("wait 200");
    const std::vector<Sighting> seen = Vehicles(member);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(seen.size(), 1u) << member.Output();
    const Sighting& s = seen[0];
    if (cart < 0) cart = s.entity;
    ASSERT_EQ(s.entity, cart);
    EXPECT_TRUE(WithinPath(s.x, s.y)) << s.x << "," << s.y;
    const bool atEnd = std::hypot(s.x - kPath[2][0], s.y - kPath[2][1]) < 8.0f;
    firstLeg = firstLeg || OnFirstLeg(s.x, s.y);
    // The second leg after the first: the cart goes the chain's way.
    secondLeg = secondLeg || (firstLeg && OnSecondLeg(s.x, s.y));
    // At rest: the same place on the end node in snapshots a second apart and between.
    const bool still = atEnd && prev.entity == s.entity && std::fabs(s.x - prev.x) < 0.05f &&
                       std::fabs(s.y - prev.y) < 0.05f;
    if (!still) restStart = -1;
    else if (restStart < 0) restStart = prev.time;
    else if (secondLeg && s.time - restStart >= 1000) rested = true;
    prev = s;
  }
  EXPECT_TRUE(firstLeg) << member.Output();
  EXPECT_TRUE(secondLeg) << member.Output();
  EXPECT_TRUE(rested) << Output();

  // Its vehicle words: record 0 (the low three bits) of the cart's definition slot, 2 (the
  // level's vehicle list holds the default in slot 1, then the cart).
  member.Send("entity " + std::to_string(cart));
  const std::string line = "ENTITYSTATE " + std::to_string(cart) + " kind=14 ";
  ASSERT_TRUE(Await(member, line)) << member.Output();
  const std::string rest = member.Output().substr(member.Output().rfind(line));
  const size_t w = rest.find("words=");
  ASSERT_NE(w, std::string::npos) << rest;
  EXPECT_EQ(std::atoi(rest.c_str() + w + 6), 2 << 3) << rest;

  member.Send("quit");
  member.WaitExit();
  host.Release();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

// The level script's helicopter: where it appears and the point it is sent to. It has arrived
// once within reach of the point; hovering, it wanders about it by up to twice its hover
// radius (30) on each axis, and never further than the bound.
const float kHeliStart[3] = {800, 800, 300};
const float kHeliGoal[3] = {-300, -300, 300};
constexpr float kArrivedReach = 48.0f;
constexpr float kHoverBound = 120.0f;

// How far a point is from the straight flight between the two (the helicopter starts at rest,
// so it flies that line).
float OffFlightLine(const Sighting& s) {
  const float d[3] = {kHeliGoal[0] - kHeliStart[0], kHeliGoal[1] - kHeliStart[1], kHeliGoal[2] - kHeliStart[2]};
  const float p[3] = {s.x - kHeliStart[0], s.y - kHeliStart[1], s.z - kHeliStart[2]};
  const float len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  const float t = std::fmax(0.0f, std::fmin(1.0f, (p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / len2));
  return std::hypot(p[0] - t * d[0], p[1] - t * d[1], p[2] - t * d[2]);
}

float FromGoal(const Sighting& s) { return std::hypot(s.x - kHeliGoal[0], s.y - kHeliGoal[1], s.z - kHeliGoal[2]); }

TEST_F(VehicleProcess, TheHelicopterFliesToItsGoalAndHoversThere) {
  ToolProcess host;
  if (!StartServer({})) {
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    return;
  }
  ASSERT_TRUE(Acquire(&host, {"--until-game-ends", "1", "--seconds", "180", "--member", "0:1001", "--member", "1:1002"}));
  ToolProcess member;
  Join(&member, 1, "1002", "150");
  ASSERT_FALSE(HasFailure());

  // Watched from its first sighting until it has been seen on the way and then over the goal
  // for three seconds on end.
  int32_t heli = -1;
  bool onTheWay = false, hovered = false;
  int32_t arrived = -1;
  for (int32_t look = 0; look < 240 && !hovered; ++look) {
    member.Send("wait 200");
    const std::vector<Sighting> seen = Vehicles(member, kHelicopterKind);
    ASSERT_FALSE(HasFailure());
    ASSERT_LE(seen.size(), 1u) << member.Output();
    if (seen.empty()) {
      // Once there, it stays.
      ASSERT_LT(heli, 0) << member.Output();
      continue;
    }
    const Sighting& s = seen[0];
    if (heli < 0) heli = s.entity;
    ASSERT_EQ(s.entity, heli);
    const float left = FromGoal(s);
    if (arrived < 0 && left > kArrivedReach) {
      EXPECT_LT(OffFlightLine(s), 16.0f) << s.x << "," << s.y << "," << s.z;
      onTheWay = onTheWay || (left > 200.0f && left < 1300.0f);
      continue;
    }
    // Arrived: it hovers about the point from then on.
    EXPECT_LT(left, kHoverBound) << s.x << "," << s.y << "," << s.z;
    if (arrived < 0) arrived = s.time;
    else if (onTheWay && s.time - arrived >= 3000) hovered = true;
  }
  EXPECT_GE(heli, 0) << Output();
  EXPECT_TRUE(onTheWay) << member.Output();
  EXPECT_TRUE(hovered) << member.Output();

  // Of the helicopter's definition: slot 3 of the level's vehicle list (after the default and
  // the cart), above the low three bits of the instance.
  if (heli >= 0) {
    member.Send("entity " + std::to_string(heli));
    const std::string line = "ENTITYSTATE " + std::to_string(heli) + " kind=12 ";
    ASSERT_TRUE(Await(member, line)) << member.Output();
    const std::string rest = member.Output().substr(member.Output().rfind(line));
    const size_t w = rest.find("words=");
    ASSERT_NE(w, std::string::npos) << rest;
    EXPECT_EQ(std::atoi(rest.c_str() + w + 6) >> 3, 3) << rest;
  }

  member.Send("quit");
  member.WaitExit();
  host.Release();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

}  // namespace
