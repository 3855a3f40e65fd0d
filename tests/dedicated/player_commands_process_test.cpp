// Texts the game scripts send one player, as the player's client receives them: the sample
// game's greeting in the first text slot reaches the connecting member as a server command.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/sample_back_end.h"
#include "common/server_process_fixture.h"
#include "platform/spawn.h"

namespace {

// Holds what both peer tools need to reach the server; the test fills `id_`, `key_` and `server_`
// once the session exists, and only then may it call `PeerArgs`.
class PlayerCommandsProcess : public ServerProcessFixture {
 protected:
  PlayerCommandsProcess() : ServerProcessFixture("qz_player_commands_process_") {}

  // While it waits on the tool, the callback keeps reading the server's output into `output_`, so
  // server lines printed meanwhile are collected too.
  bool Await(ToolProcess& tool, const std::string& text, uint32_t timeoutMs = 20000) {
    return tool.WaitFor(text, timeoutMs, [this] { Plat_ReadChildOutput(child_, 10, output_.data(), output_.size()); });
  }
  // The connection options come first and the caller's follow; `more` is taken by value and copied
  // onto the end.
  std::vector<std::string> PeerArgs(std::vector<std::string> more) const {
    std::vector<std::string> args = {"--connect", server_, "--id", id_, "--key", key_};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  SampleBackEnd backEnd_;
  std::string id_, key_, server_;
};

TEST_F(PlayerCommandsProcess, AConnectingMemberIsSentTheGreetingTextSlot) {
  std::string why;
  // A back end that cannot start skips the test with its reason instead of failing it.
  if (!backEnd_.Start(home_, &why)) GTEST_SKIP() << why;
  StartProgram(std::string(QZ_BINARY_DIR) + "/bin/qz_ds", backEnd_.ServerArgs());
  ASSERT_TRUE(WaitFor("Host called vlCreateSessionComplete and got sessionId ")) << Output();
  ASSERT_TRUE(backEnd_.SessionCredentials(&id_, &key_)) << Output();
  server_ = "127.0.0.1:" + std::to_string(gamePort_);

  ToolProcess host;
  ASSERT_TRUE(host.Start("qz_lobby_host",
                         PeerArgs({"--map", "mp_stadium", "--release-when", (home_ / "release").string(), "--seconds",
                                   "150", "--member", "0:1001", "--member", "1:1002"}),
                         home_));
  ASSERT_TRUE(Await(host, "ACQUIRED 0x", 60000)) << host.Output() << Output();
  std::string out = host.Output();
  // The 9 is the length of "ACQUIRED ", so the cut begins at "0x": a line "ACQUIRED 0x1f" yields
  // "0x1f", prefix included.
  const size_t at = out.find("ACQUIRED ") + 9;
  const std::string challenge = out.substr(at, out.find('\n', at) - at);
  ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, war) complete.\n")) << Output();

  ToolProcess member;
  // The checksum 0 is deliberate: the refusal awaited below is matched by the text "checksum 0".
  ASSERT_TRUE(member.Start("qz_test_client",
                           PeerArgs({"--seconds", "90", "--guid", "guid1002", "--name", "Member", "--checksum", "0",
                                     "--info", "xuid=1002"}),
                           home_));
  ASSERT_TRUE(Await(member, "READY")) << member.Output();
  // Slot 1 and id 1002 repeat the host's "--member 1:1002".
  member.Send("intro " + challenge + " 1 1002");
  ASSERT_TRUE(Await(member, "LOBBY 8\n")) << member.Output() << Output();
  member.Send("challenge");
  ASSERT_TRUE(Await(member, "CHALLENGE ")) << member.Output();
  // The first attempt learns the data checksum of this build from its refusal.
  member.Send("connect");
  const std::string marker = "rejected connect from checksum 0 (should be ";
  ASSERT_TRUE(WaitFor(marker)) << Output();
  out = Output();
  // Takes the text between the last refusal's marker and its closing bracket: "(should be 123)"
  // gives "123".
  const size_t from = out.rfind(marker) + marker.size();
  member.Send("info checksum=" + out.substr(from, out.find(')', from) - from));
  member.Send("connect");
  ASSERT_TRUE(Await(member, "SNAPSHOT 1 ")) << member.Output() << Output();
  // An expectation, not an assertion, so a missing greeting still lets the shutdown below run.
  EXPECT_TRUE(Await(member, " J \"Welcome\" 5000\n")) << member.Output();

  member.Send("quit");
  member.WaitExit();
  // Creates the file named to the host by --release-when, which has to come before the wait for
  // the host's exit.
  std::ofstream((home_ / "release").string()) << "";
  host.WaitExit();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

}  // namespace
