// Players in the real server on the sample arena: a member is refused with the game's text when
// the server has a password it does not give, connects with it, chats with a second member and
// frees its slot when it leaves; a spectator's commands, short and in full, move it in its
// snapshots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/sample_back_end.h"
#include "common/server_process_fixture.h"
#include "platform/spawn.h"

namespace {

const std::string kProtocol = std::to_string((32766u << 16) | 15215u);

class PlayersProcess : public ServerProcessFixture {
 protected:
  PlayersProcess() : ServerProcessFixture("qz_players_process_") {}

  void Begin(const std::vector<std::string>& extra) {
    std::string why;
    if (!backEnd_.Start(home_, &why)) GTEST_SKIP() << why;
    std::vector<std::string> args = backEnd_.ServerArgs();
    args.insert(args.end(), extra.begin(), extra.end());
    StartProgram(std::string(QZ_BINARY_DIR) + "/bin/qz_ds", args);
    ASSERT_TRUE(WaitFor("Host called vlCreateSessionComplete and got sessionId ")) << Output();
    ASSERT_TRUE(backEnd_.SessionCredentials(&id_, &key_)) << Output();
    server_ = "127.0.0.1:" + std::to_string(gamePort_);
  }
  std::vector<std::string> PeerArgs(std::vector<std::string> more) const {
    std::vector<std::string> args = {"--connect", server_, "--id", id_, "--key", key_};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  void StartLobbyHost(ToolProcess* host, std::vector<std::string> more) {
    std::vector<std::string> args =
        PeerArgs({"--map", "mp_stadium", "--release-when", (home_ / "release").string(), "--seconds", "150"});
    args.insert(args.end(), more.begin(), more.end());
    ASSERT_TRUE(host->Start("qz_lobby_host", args, home_));
    ASSERT_TRUE(Await(*host, "ACQUIRED 0x", 60000)) << host->Output() << Output();
    std::string out = host->Output();
    size_t at = out.find("ACQUIRED ") + 9;
    challenge_ = out.substr(at, out.find('\n', at) - at);
    ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, war) complete.\n")) << Output();
  }
  void Release() { std::ofstream((home_ / "release").string()) << ""; }
  bool Await(ToolProcess& tool, const std::string& text, uint32_t timeoutMs = 20000) {
    return tool.WaitFor(text, timeoutMs, [this] { Plat_ReadChildOutput(child_, 10, output_.data(), output_.size()); });
  }
  std::string ExpectedChecksum() {
    const std::string marker = "rejected connect from checksum 0 (should be ";
    if (!WaitFor(marker)) return "";
    std::string out = Output();
    size_t at = out.rfind(marker) + marker.size();
    return out.substr(at, out.find(')', at) - at);
  }
  // A member of the slot introduced and through the challenge, ready to connect.
  void Introduce(ToolProcess* client, int32_t slot, const std::string& xuid, const std::string& name,
                 const std::string& checksum) {
    ASSERT_TRUE(client->Start("qz_test_client",
                              PeerArgs({"--seconds", "90", "--guid", "guid" + xuid, "--name", name, "--checksum",
                                        checksum, "--info", "xuid=" + xuid}),
                              home_));
    ASSERT_TRUE(Await(*client, "READY")) << client->Output();
    client->Send("intro " + challenge_ + " " + std::to_string(slot) + " " + xuid);
    ASSERT_TRUE(Await(*client, "LOBBY 8\n")) << client->Output() << Output();
    client->Send("challenge");
    ASSERT_TRUE(Await(*client, "CHALLENGE ")) << client->Output();
  }
  // The origin of the client's last SNAPSHOT line.
  static bool LastPosition(const std::string& out, float* p) {
    size_t at = out.rfind("pos=");
    return at != std::string::npos && std::sscanf(out.c_str() + at, "pos=%f,%f,%f", &p[0], &p[1], &p[2]) == 3;
  }

  SampleBackEnd backEnd_;
  std::string id_, key_, server_, challenge_;
};

TEST_F(PlayersProcess, MembersConnectWithThePasswordChatAndLeave) {
  Begin({"+set", "g_password", "letmein"});
  if (IsSkipped()) return;
  ToolProcess host;
  StartLobbyHost(&host, {"--member", "0:1001", "--member", "1:1002", "--member", "2:1003"});
  ASSERT_FALSE(HasFatalFailure());

  // The first member learns the data checksum of this build from a refusal.
  ToolProcess first;
  Introduce(&first, 1, "1002", "First", "0");
  ASSERT_FALSE(HasFatalFailure());
  first.Send("connect");
  std::string checksum = ExpectedChecksum();
  ASSERT_FALSE(checksum.empty()) << Output();
  first.Send("info checksum=" + checksum);
  first.Send("info password=wrong");
  first.Send("connect");
  EXPECT_TRUE(Await(first, "ERROR GAME_INVALIDPASSWORD\n")) << first.Output() << Output();
  EXPECT_TRUE(WaitFor("Game rejected a connection: GAME_INVALIDPASSWORD.\n")) << Output();
  EXPECT_EQ(Output().find("wrong"), std::string::npos) << Output();

  first.Send("challenge");
  first.Send("info password=letmein");
  first.Send("connect");
  ASSERT_TRUE(Await(first, "CONNECT_RESPONSE\n")) << first.Output() << Output();
  ASSERT_TRUE(Await(first, "SNAPSHOT 10 ")) << first.Output() << Output();
  EXPECT_EQ(Output().find("letmein"), std::string::npos) << Output();

  // A second member; both chat.
  ToolProcess second;
  Introduce(&second, 2, "1003", "Second", checksum);
  ASSERT_FALSE(HasFatalFailure());
  second.Send("info password=letmein");
  second.Send("connect");
  ASSERT_TRUE(Await(second, "SNAPSHOT 1 ")) << second.Output() << Output();
  second.Send("cmd say hello\x1e" "there");
  // The lobby put the two on different teams; neither plays yet, so both lines carry the
  // dead mark, and the marker byte of the text arrives scrubbed.
  EXPECT_TRUE(Await(first, "(\\x1eGAME_DEAD\\x1f)Second^7: ^7hello.there\"\n")) << first.Output();
  first.Send("cmd say_team psst");
  EXPECT_TRUE(Await(first, "U \"\\x1f\\x1f^8(\\x1eGAME_DEAD\\x1f)(\\x1eGAME_")) << first.Output();
  EXPECT_TRUE(Await(first, "First^7: ^5psst\"\n")) << first.Output();
  first.Send("cmd say all of you");
  EXPECT_TRUE(Await(second, "First^7: ^7all of you\"\n")) << second.Output();
  EXPECT_FALSE(second.Has("psst")) << second.Output();

  // Leaving frees the slot for the lobby.
  second.Send("quit");
  EXPECT_EQ(second.WaitExit(), 0) << second.Output();
  EXPECT_TRUE(WaitFor("Removing xuid 3eb (clientNum 2) from session gameSession\n")) << Output();
  first.Send("quit");
  EXPECT_EQ(first.WaitExit(), 0) << first.Output();
  Release();
  host.WaitExit();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(PlayersProcess, ASpectatorMovesWithItsCommands) {
  Begin({});
  if (IsSkipped()) return;
  ToolProcess host;
  StartLobbyHost(&host, {"--member", "0:1001", "--member", "1:1002"});
  ASSERT_FALSE(HasFatalFailure());
  ToolProcess first;
  Introduce(&first, 1, "1002", "First", "0");
  ASSERT_FALSE(HasFatalFailure());
  first.Send("connect");
  std::string checksum = ExpectedChecksum();
  ASSERT_FALSE(checksum.empty()) << Output();
  first.Send("info checksum=" + checksum);
  first.Send("connect");
  ASSERT_TRUE(Await(first, "SNAPSHOT 10 ")) << first.Output() << Output();
  // A spectator flies where its commands take it.
  float before[3];
  ASSERT_TRUE(LastPosition(first.Output(), before)) << first.Output();
  for (int32_t i = 0; i < 20; ++i) first.Send("move 127 0");
  // Snapshots taken after the moves.
  std::string out = first.Output();
  int32_t count = 0;
  std::sscanf(out.c_str() + out.rfind("SNAPSHOT ") + 9, "%d", &count);
  ASSERT_TRUE(Await(first, "SNAPSHOT " + std::to_string((count / 10 + 3) * 10) + " ", 30000)) << first.Output();
  float after[3];
  ASSERT_TRUE(LastPosition(first.Output(), after));
  EXPECT_GT(after[0] - before[0], 50.0f) << first.Output();

  // Commands in full (the long form, with buttons): a sideways move takes it along the other axis.
  for (int32_t i = 0; i < 20; ++i) first.Send("input 0 127 0 0 0x400");
  out = first.Output();
  std::sscanf(out.c_str() + out.rfind("SNAPSHOT ") + 9, "%d", &count);
  ASSERT_TRUE(Await(first, "SNAPSHOT " + std::to_string((count / 10 + 3) * 10) + " ", 30000)) << first.Output();
  float aside[3];
  ASSERT_TRUE(LastPosition(first.Output(), aside));
  EXPECT_GT(std::fabs(aside[1] - after[1]), 50.0f) << first.Output();
  EXPECT_LT(std::fabs(aside[0] - after[0]), std::fabs(aside[1] - after[1])) << first.Output();

  first.Send("quit");
  first.WaitExit();
  Release();
  host.WaitExit();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

// A member's name with terminal escapes, and then one with a line feed and a forged log line
// behind it, reach the server's output and its console log escaped: no line is forged and no
// escape reaches the terminal.
TEST_F(PlayersProcess, ANameWithALineFeedOrTerminalEscapesForgesNoLineOfTheLog) {
  Begin({"+set", "ds_logfile", "2"});
  if (IsSkipped()) return;
  ToolProcess host;
  StartLobbyHost(&host, {"--member", "0:1001", "--member", "1:1002"});
  ASSERT_FALSE(HasFatalFailure());
  ToolProcess first;
  Introduce(&first, 1, "1002", "First\x1b[2J\x07\x1b[31m", "0");
  ASSERT_FALSE(HasFatalFailure());
  first.Send("connect");
  std::string checksum = ExpectedChecksum();
  ASSERT_FALSE(checksum.empty()) << Output();
  first.Send("info checksum=" + checksum);
  first.Send("connect");
  ASSERT_TRUE(Await(first, "SNAPSHOT 10 ")) << first.Output() << Output();
  const std::string escapes = "First\\x1b[2J\\x07\\x1b[31m";
  EXPECT_TRUE(WaitFor("Client 1 connected to server (" + escapes + ")\n")) << Output();
  EXPECT_TRUE(WaitFor("Going from CS_CLIENTLOADING to CS_ACTIVE for " + escapes + "\n")) << Output();

  // A new userinfo whose name carries a line feed and a line in the host's format behind it.
  first.Send("rawcmd userinfo \"\\name\\E\\x0a[00:00:00.000 info]: FORGED\"");
  const std::string shown = "E\\x0a[00:00:00.000 info]: FORGED";
  bool listed = false;
  for (int32_t i = 0; i < 20 && !listed; ++i) {
    Plat_WriteChildInput(child_, "status\n");
    listed = WaitFor(shown, 1000);
  }
  EXPECT_TRUE(listed) << Output();

  first.Send("quit");
  first.WaitExit();
  Release();
  host.WaitExit();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
  std::string log;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home_))
    if (entry.path().filename() == "console_mp_dedicated.log") {
      std::ifstream in(entry.path());
      log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  EXPECT_NE(log.find(shown), std::string::npos) << log;
  for (const std::string& out : {Output(), log}) {
    EXPECT_EQ(out.find("\n[00:00:00.000 info]: FORGED"), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    EXPECT_EQ(out.find('\x07'), std::string::npos) << out;
  }
}

}  // namespace
