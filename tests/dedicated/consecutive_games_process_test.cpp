// Games in a row on one server for one lobby host: each game takes its own playlist entry's
// rules (bots or none, whatever the game before had), is played to its end, and the next one
// starts on the same acquisition.
#include <gtest/gtest.h>

#include <string>

#include "dedicated/sample_match_fixture.h"

namespace {

class ConsecutiveGamesProcess : public SampleMatchFixture {
 protected:
  ConsecutiveGamesProcess() : SampleMatchFixture("qz_consecutive_games_") {}

  static int32_t Count(const std::string& text, const std::string& what) {
    int32_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(ConsecutiveGamesProcess, GamesWithoutBotsWithBotsAndWithoutBotsEachPlayToTheirEnd) {
  ToolProcess host;
  // Short games: the time limit (in minutes) ends each one.
  if (!StartServer({"+set", "party_maxplayers", "6", "+set", "scr_dm_timelimit", "0.2", "+set", "scr_dm_scorelimit",
                    "100"})) {
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    return;
  }
  // The sample playlists: number 2 has no bots, number 1 fills the open slots with them.
  // Each game's member plays from a slot of its own: a console that left keeps its association a
  // while, and a slot stays with the console that was introduced into it.
  ASSERT_TRUE(Acquire(&host, {"--playlist", "2", "--rotation", "0", "--then-playlist", "1", "--then-playlist", "2",
                              "--until-game-ends", "1", "--seconds", "280", "--member", "0:1001", "--member", "1:1002",
                              "--member", "2:1003", "--member", "3:1004"}));
  const int32_t kOpenSlots = 2;  // six less the lobby's four
  for (int32_t game = 1; game <= 3; ++game) {
    SCOPED_TRACE("game " + std::to_string(game));
    size_t from = Output().size();
    if (game > 1) {
      ASSERT_TRUE(Await(host, "STARTED " + std::to_string(game) + " ", 60000)) << host.Output() << Output();
      const std::string spawned = "Spawn map (mp_stadium, dm) complete.\n";
      for (int32_t waited = 0; waited < 600 && Count(Output(), spawned) < game; ++waited)
        Plat_ReadChildOutput(child_, 100, output_.data(), output_.size());
      ASSERT_EQ(Count(Output(), spawned), game) << Output();
      from = Output().rfind(spawned);
    }
    ToolProcess member;
    Join(&member, game, std::to_string(1001 + game), "120");
    ASSERT_FALSE(HasFailure());
    // The member's output is read all along, so that its pipe never fills.
    const bool ended = host.WaitFor("ENDED " + std::to_string(game) + "\n", 120000, [&] {
      Plat_ReadChildOutput(child_, 10, output_.data(), output_.size());
      member.WaitFor("\x01", 1);
    });
    ASSERT_TRUE(ended) << host.Output() << Output();
    const std::string played = Output().substr(from);
    // Bots join the free team as they come in; the member is the only other player.
    const int32_t others = Count(played, "] changed teams (3->0)") -
                           Count(played, "[Member" + std::to_string(game) + "] changed teams (3->0)");
    if (game == 2)
      EXPECT_EQ(others, kOpenSlots) << played;
    else
      EXPECT_EQ(others, 0) << played;
    member.Send("quit");
    member.WaitExit();
  }
  EXPECT_TRUE(Await(host, "RELEASED\n", 30000)) << host.Output();
  const std::string out = Output();
  EXPECT_EQ(Count(out, "ERROR: "), 0) << out;
  // The lobby host kept the server in its lobby alive between the games and sent nothing the
  // server refused during them.
  EXPECT_EQ(Count(out, "when 'not in acquired state'"), 0) << out;
  // Each game's end shuts its map down; nothing else did.
  EXPECT_EQ(Count(out, "----- Server Shutdown -----"), 3) << out;
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0) << Output();
}

// A member's console that quits as its game ends and comes back at once is introduced again
// straight away: its old client left with the game, so nothing plays its slot any more, even
// within the quiet time that keeps a playing member's slot from other peers (a minute here).
// It then plays the next game from the same slot.
TEST_F(ConsecutiveGamesProcess, AMemberThatRejoinsRightAfterItsGameEndsIsIntroducedAndPlaysTheNext) {
  ToolProcess host;
  if (!StartServer({"+set", "party_maxplayers", "6", "+set", "scr_dm_timelimit", "0.2", "+set", "scr_dm_scorelimit",
                    "100", "+set", "sv_rejoinTimeout", "60", "+set", "sv_timeout", "150"})) {
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    return;
  }
  ASSERT_TRUE(Acquire(&host, {"--playlist", "2", "--rotation", "0", "--then-playlist", "2", "--until-game-ends", "1",
                              "--seconds", "200", "--member", "0:1001", "--member", "1:1002"}));
  ToolProcess first;
  Join(&first, 1, "1002", "120");
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(host.WaitFor("ENDED 1\n", 120000, [&] {
    Plat_ReadChildOutput(child_, 10, output_.data(), output_.size());
    first.WaitFor("\x01", 1);
  })) << host.Output() << Output();
  first.Send("quit");
  EXPECT_EQ(first.WaitExit(), 0) << first.Output();

  ToolProcess again;
  ASSERT_TRUE(again.Start("qz_test_client",
                          PeerArgs({"--seconds", "120", "--guid", "guid1002", "--name", "Member1", "--checksum", checksum_,
                                    "--info", "xuid=1002"}),
                          home_));
  ASSERT_TRUE(Await(again, "READY")) << again.Output();
  again.Send("intro " + challenge_ + " 1 1002");
  EXPECT_TRUE(Await(again, "LOBBY 8\n")) << again.Output() << Output();
  EXPECT_EQ(Output().find("'slot played on another peer'"), std::string::npos) << Output();

  ASSERT_TRUE(Await(host, "STARTED 2 ", 60000)) << host.Output() << Output();
  const std::string spawned = "Spawn map (mp_stadium, dm) complete.\n";
  for (int32_t waited = 0; waited < 600 && Count(Output(), spawned) < 2; ++waited)
    Plat_ReadChildOutput(child_, 100, output_.data(), output_.size());
  again.Send("challenge");
  ASSERT_TRUE(Await(again, "CHALLENGE ")) << again.Output();
  again.Send("connect");
  EXPECT_TRUE(Await(again, "GAMESTATE map=mp_stadium gametype=dm client=1 ")) << again.Output() << Output();
  EXPECT_TRUE(Await(again, "SNAPSHOT 10 ")) << again.Output();
  again.Send("quit");
  EXPECT_EQ(again.WaitExit(), 0) << again.Output();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0) << Output();
}

// A game start naming a map this server does not have fails that start only: the reason is
// logged, the lobby host hears the release at once and the server is advertised again.
TEST_F(ConsecutiveGamesProcess, AStartOnAMapTheServerLacksReleasesTheHostAndTheServerGoesOn) {
  ToolProcess host;
  if (!StartServer({})) {
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    return;
  }
  ASSERT_TRUE(host.Start("qz_lobby_host", PeerArgs({"--map", "mp_nowhere", "--playlist", "2", "--rotation", "0",
                                                    "--seconds", "60", "--member", "0:1001"}),
                         home_));
  EXPECT_TRUE(Await(host, "GOT ServerReleasedEvent\n", 60000)) << host.Output() << Output();
  EXPECT_TRUE(WaitFor("ERROR: Can't find map: mp_nowhere\n")) << Output();
  EXPECT_TRUE(WaitFor("Resetting server due to 'server error'\n")) << Output();
  EXPECT_TRUE(WaitFor("Changing state 'DSLStateCreatingSession' -> 'DSLStateSessionCreated'\n", 30000)) << Output();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0) << Output();
}

}  // namespace
