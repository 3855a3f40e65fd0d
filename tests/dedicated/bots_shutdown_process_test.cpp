// The game server shut down under bots and agents that are alive: when the last member leaves
// after the host's connect window, the host ends the game server while the bots that fill the
// open slots and the agents of the sample script still play, and the server then quits cleanly.
#include <gtest/gtest.h>

#include <string>

#include "dedicated/sample_match_fixture.h"

namespace {

class BotsShutdownProcess : public SampleMatchFixture {
 protected:
  BotsShutdownProcess() : SampleMatchFixture("qz_bots_shutdown_") {}
};

TEST_F(BotsShutdownProcess, TheHostEndsTheGameUnderLiveBotsAndAgentsAndTheServerQuitsCleanly) {
  ToolProcess host, member;
  // The connect window (counted from the game's start) is over while the member plays.
  constexpr int32_t kWindowSeconds = 30;
  if (!StartServer({"+set", "party_maxplayers", "8", "+set", "bot_AutoConnectDefault", "fill_open", "+set",
                    "bot_DifficultyDefault", "regular", "+set", "scr_dm_scorelimit", "100", "+set", "scr_dm_timelimit",
                    "10", "+set", "scr_dm_maxagents", "4", "+set", "sv_connectTimeout",
                    std::to_string(kWindowSeconds)})) {
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    return;
  }
  ASSERT_TRUE(Acquire(&host, {"--until-game-ends", "1", "--seconds", "200", "--member", "0:1001", "--member", "1:1002"}));
  Join(&member, 1, "1002", "180");
  ASSERT_FALSE(HasFailure());
  // Ten sentients and more: the four agents, the member and the bots that filled the open slots.
  EXPECT_TRUE(WaitFor("Sentient 9 allocated", 60000)) << Output();
  member.Send("wait " + std::to_string(kWindowSeconds * 1000 + 2000));
  member.Send("state");
  ASSERT_TRUE(Await(member, "ENDSTATE 1\n", 120000)) << member.Output();
  member.Send("quit");
  member.WaitExit();

  // The last member gone after the window: the host ends the game server with the bots and
  // agents in it, and goes back to offering itself.
  ASSERT_TRUE(WaitFor("Client connect window expired -- killing game server\n", 30000)) << Output();
  ASSERT_TRUE(WaitFor("Resetting server due to 'clients disconnected'\n", 30000)) << Output();
  EXPECT_EQ(Output().find("Sentient found without an entity"), std::string::npos) << Output();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0) << Output();
}

}  // namespace
