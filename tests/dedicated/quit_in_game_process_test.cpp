// A server stopped during a game, by its console's quit or by a signal, tells its lobby host
// that it is released instead of leaving it to wait for its time-out.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "dedicated/sample_match_fixture.h"

namespace {

struct StopCase {
  const char* name;
  int signal;  // 0: the console's quit
};

class QuitInGameProcess : public SampleMatchFixture, public ::testing::WithParamInterface<StopCase> {
 protected:
  QuitInGameProcess() : SampleMatchFixture("qz_quit_in_game_") {}
};

TEST_P(QuitInGameProcess, TheLobbyHostHearsTheReleaseWhenTheServerStopsDuringAGame) {
  const StopCase& c = GetParam();
  ToolProcess host, member;
  if (!StartServer({"+set", "scr_dm_scorelimit", "100", "+set", "scr_dm_timelimit", "10"})) {
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    return;
  }
  ASSERT_TRUE(Acquire(&host, {"--playlist", "2", "--rotation", "0", "--until-game-ends", "1", "--seconds", "120",
                              "--member", "0:1001", "--member", "1:1002"}));
  Join(&member, 1, "1002", "60");
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(WaitFor("Changing state 'DSLStateWaitingForConnect' -> 'DSLStateGameStarted'\n")) << Output();
  if (c.signal)
    Plat_SignalChild(child_, c.signal);
  else
    Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0) << Output();
  EXPECT_TRUE(host.WaitFor("GOT ServerReleasedEvent\n", 10000)) << host.Output() << Output();
  EXPECT_NE(Output().find("Resetting server due to 'shutdown'\n"), std::string::npos) << Output();
  member.Send("quit");
  member.WaitExit();
}

INSTANTIATE_TEST_SUITE_P(Stops, QuitInGameProcess,
                         ::testing::Values(StopCase{"Quit", 0}, StopCase{"Sigterm", SIGTERM}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
