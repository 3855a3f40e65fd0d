// The sample arena's cart in the real server: the map spawns it, the level script runs it along
// the arena's vehicle path, and a playing member sees it in its snapshots as a vehicle entity of
// the cart's definition, moving along the path's nodes and resting at its end.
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

  // The vehicle entities of the member's last snapshot (its time with each).
  std::vector<Sighting> Vehicles(ToolProcess& member) {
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
          kind == kVehicleKind)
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

}  // namespace
