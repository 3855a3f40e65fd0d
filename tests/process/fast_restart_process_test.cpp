// A fast restart during the sample free-for-all: the game starts over on the loaded map with
// the players it has, and they play on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "dedicated/sample_match_fixture.h"

namespace {

class FastRestartProcess : public SampleMatchFixture {
 protected:
  FastRestartProcess() : SampleMatchFixture("qz_fast_restart_process_") {}

  // The member's view of the last snapshot: its state line and what it sees.
  std::string State(ToolProcess& member) {
    const int32_t n = ++states_[&member];
    member.Send("state");
    const std::string begin = "STATE " + std::to_string(n) + " ", end = "ENDSTATE " + std::to_string(n) + "\n";
    if (!Await(member, end)) return "";
    const std::string out = member.Output();
    const size_t from = out.find(begin);
    return out.substr(from, out.find(end) - from);
  }

  std::map<const ToolProcess*, int32_t> states_;
};

// A state line's snapshot time and own position.
struct Seen {
  int32_t time = -1;
  float x = 0, y = 0;
};

Seen Own(const std::string& state) {
  Seen s;
  const size_t at = state.find(" time=");
  if (at != std::string::npos) std::sscanf(state.c_str() + at, " time=%d entity=%*d pos=%f,%f", &s.time, &s.x, &s.y);
  return s;
}

bool AtSpawnPoint(const Seen& s) {
  return std::fabs(std::fabs(s.x) - 1200.0f) < 1.0f && std::fabs(std::fabs(s.y) - 1200.0f) < 1.0f;
}

// The restart keeps the map and the game type, so it is a fast one: no map spawn, the member is
// told "fastrestart" and spawns again at a free-for-all point; its commands then move it, under
// the server id the restart counted on.
TEST_F(FastRestartProcess, AFastRestartDuringTheMatchStartsItOverAndTheMemberPlaysOn) {
  if (!StartServer({"+set", "scr_dm_scorelimit", "0", "+set", "scr_dm_timelimit", "0"})) {
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    return;
  }
  ToolProcess host, member;
  ASSERT_TRUE(Acquire(&host, {"--until-game-ends", "1", "--seconds", "200", "--member", "0:1001", "--member", "1:1002"}));
  const int32_t client = Join(&member, 1, "1002", "150");
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(WaitFor("Client " + std::to_string(client) + " [Member1] changed teams (3->0)")) << Output();

  // Ten steps sideways move the member on: its snapshots go on and show it elsewhere.
  auto stepsMove = [&](const char* when) {
    const Seen before = Own(State(member));
    for (int32_t n = 0; n < 10; ++n) member.Send("input 0 127 0 0 0");
    member.Send("wait 1000");
    const Seen after = Own(State(member));
    EXPECT_GT(after.time, before.time) << when;
    EXPECT_GT(std::hypot(after.x - before.x, after.y - before.y), 20.0f) << when << "\n" << member.Output();
    return after;
  };
  const Seen moved = stepsMove("before the restart");
  EXPECT_FALSE(AtSpawnPoint(moved));

  const size_t echo = Output().size();
  Plat_WriteChildInput(child_, "fast_restart\n");
  ASSERT_TRUE(WaitFor("]fast_restart\n")) << Output();
  ASSERT_TRUE(Await(member, "OOB fastrestart\n")) << member.Output() << Output();
  // The level-running notice comes after the new server id.
  ASSERT_TRUE(Await(member, " k\n")) << member.Output();
  member.Send("wait 500");
  const Seen respawned = Own(State(member));
  EXPECT_TRUE(AtSpawnPoint(respawned)) << member.Output();
  EXPECT_EQ(Output().find("Spawning map: ", echo), std::string::npos) << Output();
  EXPECT_EQ(member.Output().find("OOB loadingnewmap"), std::string::npos) << member.Output();

  stepsMove("after the restart");

  member.Send("quit");
  member.WaitExit();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0) << Output();
}

}  // namespace
