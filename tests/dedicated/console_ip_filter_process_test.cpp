// The game's console commands in the real server: the IP filter list kept in "g_banIPs", a
// member whose address is listed refused at connect, and "say" reaching a playing client.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/sample_back_end.h"
#include "common/server_process_fixture.h"
#include "platform/spawn.h"

namespace {

class ConsoleIPFilterProcess : public ServerProcessFixture {
 protected:
  ConsoleIPFilterProcess() : ServerProcessFixture("qz_console_ip_") {}

  void Begin() {
    std::string why;
    if (!backEnd_.Start(home_, &why)) GTEST_SKIP() << why;
    StartProgram(std::string(QZ_BINARY_DIR) + "/bin/qz_ds", backEnd_.ServerArgs());
    ASSERT_TRUE(WaitFor("Host called vlCreateSessionComplete and got sessionId ")) << Output();
    ASSERT_TRUE(backEnd_.SessionCredentials(&id_, &key_)) << Output();
    server_ = "127.0.0.1:" + std::to_string(gamePort_);
  }

  std::vector<std::string> PeerArgs(std::vector<std::string> more) const {
    std::vector<std::string> args = {"--connect", server_, "--id", id_, "--key", key_};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  bool Await(ToolProcess& tool, const std::string& text, uint32_t timeoutMs = 20000) {
    return tool.WaitFor(text, timeoutMs, [this] { Plat_ReadChildOutput(child_, 10, output_.data(), output_.size()); });
  }

  void Console(const std::string& line) { Plat_WriteChildInput(child_, (line + "\n").c_str()); }

  SampleBackEnd backEnd_;
  std::string id_, key_, server_;
};

TEST_F(ConsoleIPFilterProcess, ListedAddressesAreRefusedAndSayReachesTheClients) {
  Begin();
  if (IsSkipped()) return;
  const std::string release = (home_ / "release").string();
  ToolProcess host;
  ASSERT_TRUE(host.Start("qz_lobby_host",
                         PeerArgs({"--map", "mp_stadium", "--release-when", release, "--seconds", "150", "--member",
                                   "0:1001", "--member", "1:1002"}),
                         home_));
  ASSERT_TRUE(Await(host, "ACQUIRED 0x", 60000)) << host.Output() << Output();
  std::string out = host.Output();
  const size_t at = out.find("ACQUIRED ") + 9;
  const std::string challenge = out.substr(at, out.find('\n', at) - at);
  ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, war) complete.\n")) << Output();

  // The member is introduced first: the lobby's connect window runs from the game's start.
  ToolProcess member;
  ASSERT_TRUE(member.Start("qz_test_client", PeerArgs({"--seconds", "120", "--info", "xuid=1002"}), home_));
  ASSERT_TRUE(Await(member, "READY")) << member.Output();
  member.Send("intro " + challenge + " 1 1002");
  ASSERT_TRUE(Await(member, "LOBBY 8\n")) << member.Output() << Output();
  member.Send("challenge");
  ASSERT_TRUE(Await(member, "CHALLENGE ")) << member.Output();

  // "listip" queues the setting's name, whose print this server keeps to configuration
  // settings; the list itself shows in what the commands say and in who is refused.
  Console("addip 127.0.0.1");
  Console("addip 10.20");
  Console("listip");
  Console("removeip 10.20.0.1");
  EXPECT_TRUE(WaitFor("Didn't find 10.20.0.1.\n")) << Output();
  Console("removeip 10.20");
  Console("removeip 10.20");
  EXPECT_TRUE(WaitFor("Didn't find 10.20.\n")) << Output();
  Console("addip");
  EXPECT_TRUE(WaitFor("Usage:  addip <ip-mask>\n")) << Output();
  Console("removeip");
  EXPECT_TRUE(WaitFor("Usage:  sv removeip <ip-mask>\n")) << Output();

  // A member from a listed address passes every other check and is refused by the list.
  member.Send("connect");
  const std::string marker = "rejected connect from checksum 0 (should be ";
  ASSERT_TRUE(WaitFor(marker)) << Output();
  out = Output();
  const size_t c = out.rfind(marker) + marker.size();
  member.Send("info checksum=" + out.substr(c, out.find(')', c) - c));
  member.Send("connect");
  EXPECT_TRUE(Await(member, "ERROR EXE_ERR_BANNED_PERM\n")) << member.Output() << Output();
  EXPECT_TRUE(WaitFor("Refused a connection from filtered address 127.0.0.1\n")) << Output();

  // Off the list, the same member plays and hears the console's "say", its marker bytes scrubbed.
  Console("removeip 127.0.0.1");
  Console("removeip 127.0.0.1");
  EXPECT_TRUE(WaitFor("Didn't find 127.0.0.1.\n")) << Output();
  member.Send("connect");
  ASSERT_TRUE(Await(member, "CONNECT_RESPONSE\n")) << member.Output() << Output();
  ASSERT_TRUE(Await(member, "SNAPSHOT 10 ")) << member.Output();
  // A marker byte inside a quoted word would open a key of its own in the client's text.
  Console("say \"hello\x1fthere\" all");
  EXPECT_TRUE(Await(member, " e \"GAME_SERVER\\x1f: hello.there all\"\n")) << member.Output();

  member.Send("quit");
  EXPECT_EQ(member.WaitExit(), 0) << member.Output();
  std::ofstream(release) << "";
  EXPECT_EQ(host.WaitExit(), 0) << host.Output();
  Console("quit");
  WaitExit();
}

}  // namespace
