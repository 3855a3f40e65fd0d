// A free-for-all on the sample arena in the real server: the lobby host starts the sample game
// type, two members join and spawn at the arena's free-for-all points, and the game ends on its
// time limit and is reported to the lobby host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "common/sample_back_end.h"
#include "common/server_process_fixture.h"
#include "platform/spawn.h"

namespace {

class FreeForAllProcess : public ServerProcessFixture {
 protected:
  FreeForAllProcess() : ServerProcessFixture("qz_free_for_all_process_") {}

  bool Await(ToolProcess& tool, const std::string& text, uint32_t timeoutMs = 20000) {
    return tool.WaitFor(text, timeoutMs, [this] { Plat_ReadChildOutput(child_, 10, output_.data(), output_.size()); });
  }
  std::vector<std::string> PeerArgs(std::vector<std::string> more) const {
    std::vector<std::string> args = {"--connect", server_, "--id", id_, "--key", key_};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  // The text after `key` on the last line of `out` that holds it, up to the next space or end
  // of line.
  static std::string LastValue(const std::string& out, const std::string& key) {
    const size_t at = out.rfind(key);
    if (at == std::string::npos) return "";
    const size_t from = at + key.size();
    return out.substr(from, out.find_first_of(" \n", from) - from);
  }

  // A member of the lobby's slot connects and plays; returns its client number.
  int32_t Join(ToolProcess* member, int32_t slot, const std::string& xuid) {
    const std::string name = "Member" + std::to_string(slot);
    EXPECT_TRUE(member->Start("qz_test_client",
                              PeerArgs({"--seconds", "120", "--guid", "guid" + xuid, "--name", name, "--checksum",
                                        checksum_, "--info", "xuid=" + xuid}),
                              home_));
    EXPECT_TRUE(Await(*member, "READY")) << member->Output();
    member->Send("intro " + challenge_ + " " + std::to_string(slot) + " " + xuid);
    EXPECT_TRUE(Await(*member, "LOBBY 8\n")) << member->Output() << Output();
    member->Send("challenge");
    EXPECT_TRUE(Await(*member, "CHALLENGE ")) << member->Output();
    member->Send("connect");
    if (checksum_ == "0") {
      // The first attempt learns the data checksum of this build from its refusal.
      const std::string marker = "rejected connect from checksum 0 (should be ";
      EXPECT_TRUE(WaitFor(marker)) << Output();
      const std::string out = Output();
      const size_t from = out.rfind(marker) + marker.size();
      checksum_ = out.substr(from, out.find(')', from) - from);
      member->Send("info checksum=" + checksum_);
      member->Send("connect");
    }
    EXPECT_TRUE(Await(*member, "GAMESTATE map=mp_stadium gametype=dm client=")) << member->Output() << Output();
    EXPECT_TRUE(Await(*member, "SNAPSHOT 10 ")) << member->Output() << Output();
    return std::atoi(LastValue(member->Output(), "gametype=dm client=").c_str());
  }

  // The member's view of the last snapshot: its state line and the players it sees.
  std::string State(ToolProcess& member) {
    const int32_t n = ++states_[&member];
    member.Send("state");
    const std::string begin = "STATE " + std::to_string(n) + " ", end = "ENDSTATE " + std::to_string(n) + "\n";
    if (!Await(member, end)) return "";
    const std::string out = member.Output();
    const size_t from = out.find(begin);
    return out.substr(from, out.find(end) - from);
  }

  SampleBackEnd backEnd_;
  std::string id_, key_, server_, challenge_, checksum_ = "0";
  std::map<const ToolProcess*, int32_t> states_;
};

// Whether a state line's origin is one of the arena's free-for-all spawn points (dropped to
// the floor).
bool AtSpawnPoint(const std::string& state) {
  for (const char* point : {"pos=-1200.0,-1200.0,", "pos=1200.0,1200.0,", "pos=-1200.0,1200.0,", "pos=1200.0,-1200.0,"})
    if (state.find(point) != std::string::npos) return true;
  return false;
}

TEST_F(FreeForAllProcess, MembersSpawnAtFreeForAllPointsAndTheGameEndsOnTheTimeLimit) {
  std::string why;
  if (!backEnd_.Start(home_, &why)) GTEST_SKIP() << why;
  std::vector<std::string> args = backEnd_.ServerArgs();
  // A quarter of a minute: time for both members to join.
  args.insert(args.end(), {"+set", "scr_dm_scorelimit", "1", "+set", "scr_dm_timelimit", "0.25"});
  StartProgram(std::string(QZ_BINARY_DIR) + "/bin/qz_ds", args);
  ASSERT_TRUE(WaitFor("Host called vlCreateSessionComplete and got sessionId ")) << Output();
  ASSERT_TRUE(backEnd_.SessionCredentials(&id_, &key_)) << Output();
  server_ = "127.0.0.1:" + std::to_string(gamePort_);

  // The sample playlist's second rotation entry is the free-for-all on the sample arena.
  ToolProcess host;
  ASSERT_TRUE(host.Start("qz_lobby_host",
                         PeerArgs({"--map", "mp_stadium", "--rotation", "1", "--until-game-ends", "1", "--seconds",
                                   "150", "--member", "0:1001", "--member", "1:1002", "--member", "2:1003"}),
                         home_));
  ASSERT_TRUE(Await(host, "ACQUIRED 0x", 60000)) << host.Output() << Output();
  challenge_ = LastValue(host.Output(), "ACQUIRED ");
  ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, dm) complete.\n")) << Output();

  ToolProcess first, second;
  const int32_t firstClient = Join(&first, 1, "1002");
  ASSERT_FALSE(HasFailure());
  const int32_t secondClient = Join(&second, 2, "1003");
  ASSERT_FALSE(HasFailure());
  ASSERT_NE(firstClient, secondClient);
  // Both joined the free team (team 0) at their begin.
  EXPECT_TRUE(WaitFor("Client " + std::to_string(secondClient) + " [Member2] changed teams (3->0)")) << Output();

  // Each is spawned at one of the free-for-all points, as its own player entity.
  for (ToolProcess* member : {&first, &second}) {
    const std::string state = State(*member);
    EXPECT_TRUE(AtSpawnPoint(state)) << state;
  }
  const std::string before = State(first);
  EXPECT_EQ(LastValue(before, " entity="), std::to_string(firstClient)) << before;

  // No-one scores; the time limit ends the game, the lobby host gets the results (slot, score,
  // deaths) and releases the server.
  EXPECT_TRUE(Await(host, "GOT ServerGameEndedEvent\n", 60000)) << host.Output() << Output();
  EXPECT_TRUE(Await(host, "RELEASED\n")) << host.Output();
  EXPECT_TRUE(host.Has("RESULT 1 0 0\n")) << host.Output();
  EXPECT_EQ(host.WaitExit(), 0) << host.Output();

  first.Send("quit");
  second.Send("quit");
  first.WaitExit();
  second.WaitExit();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

}  // namespace
