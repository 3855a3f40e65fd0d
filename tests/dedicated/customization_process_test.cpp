// The real server on the sample content loads the customisation tables at start-up, and a
// member that connects with head and body keys finds its parts in the streamed-part lists of
// its connect response.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/sample_back_end.h"
#include "common/server_process_fixture.h"
#include "platform/spawn.h"

namespace {

// Runs the real server as the child process, with the sample back end beside it, and the lobby
// host and member as further tool processes. The helpers read the member's printed lines, so the
// test checks what reached the client as well as what the server logged.
class CustomizationProcess : public ServerProcessFixture {
 protected:
  CustomizationProcess() : ServerProcessFixture("qz_customization_process_") {}

  // Reads the server's output into output_ for as long as the tool is waited on, so lines the
  // server prints meanwhile are there for later Output() checks.
  bool Await(ToolProcess& tool, const std::string& text, uint32_t timeoutMs = 20000) {
    return tool.WaitFor(text, timeoutMs, [this] { Plat_ReadChildOutput(child_, 10, output_.data(), output_.size()); });
  }

  // The ids of one list of the STREAMSYNC line ("heads", "bodies" or "arms").
  static std::vector<std::string> List(const std::string& line, const std::string& name) {
    std::vector<std::string> ids;
    // The leading space and the equals sign make this match a whole field name. With " heads=3,7
    // bodies=3" and "heads", at is 0 and from is 0 + 5 + 2 = 7, which gives "3" and "7".
    const size_t at = line.find(" " + name + "=");
    if (at == std::string::npos) return ids;
    const size_t from = at + name.size() + 2;
    // A list that ends the text has no delimiter after it; the length is then huge and substr cuts
    // it to what is left. An empty list yields no ids.
    std::stringstream items(line.substr(from, line.find_first_of(" \n", from) - from));
    for (std::string id; std::getline(items, id, ',');) ids.push_back(id);
    return ids;
  }
  static bool Holds(const std::vector<std::string>& ids, const std::string& id) {
    for (const std::string& i : ids)
      if (i == id) return true;
    return false;
  }

  SampleBackEnd backEnd_;
};

TEST_F(CustomizationProcess, AMembersPartsReachItsConnectResponse) {
  std::string why;
  if (!backEnd_.Start(home_, &why)) GTEST_SKIP() << why;
  StartProgram(std::string(QZ_BINARY_DIR) + "/bin/qz_ds", backEnd_.ServerArgs());
  ASSERT_TRUE(WaitFor("Host called vlCreateSessionComplete and got sessionId ")) << Output();
  std::string id, key;
  ASSERT_TRUE(backEnd_.SessionCredentials(&id, &key)) << Output();
  const std::string server = "127.0.0.1:" + std::to_string(gamePort_);
  // Both tools connect with the same session id and key, so these can be built only after
  // SessionCredentials has filled them.
  auto peerArgs = [&](std::vector<std::string> more) {
    std::vector<std::string> args = {"--connect", server, "--id", id, "--key", key};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };

  ToolProcess host;
  ASSERT_TRUE(host.Start("qz_lobby_host",
                         peerArgs({"--map", "mp_stadium", "--release-when", (home_ / "release").string(), "--seconds",
                                   "120", "--member", "0:1001", "--member", "1:1002"}),
                         home_));
  ASSERT_TRUE(Await(host, "ACQUIRED 0x", 60000)) << host.Output() << Output();
  std::string out = host.Output();
  // The 9 skips "ACQUIRED " itself; the challenge keeps its 0x prefix and runs to the end of the
  // line.
  const size_t at = out.find("ACQUIRED ") + 9;
  const std::string challenge = out.substr(at, out.find('\n', at) - at);
  ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, war) complete.\n")) << Output();

  // Body 3 of the sample tables wears the second view hands.
  ToolProcess member;
  // Checksum 0 is meant to be refused: the server's rejection names the value it expects, which
  // the second connect then uses.
  ASSERT_TRUE(member.Start("qz_test_client",
                           peerArgs({"--seconds", "60", "--guid", "guid1002", "--name", "Pat", "--checksum", "0",
                                     "--info", "xuid=1002", "--info", "ctzHead=3", "--info", "ctzBody=3"}),
                           home_));
  ASSERT_TRUE(Await(member, "READY")) << member.Output();
  member.Send("intro " + challenge + " 1 1002");
  ASSERT_TRUE(Await(member, "LOBBY 8\n")) << member.Output() << Output();
  member.Send("challenge");
  ASSERT_TRUE(Await(member, "CHALLENGE ")) << member.Output();
  member.Send("connect");
  const std::string marker = "rejected connect from checksum 0 (should be ";
  ASSERT_TRUE(WaitFor(marker)) << Output();
  out = Output();
  // The last rejection counts; "(should be 77)" would give "77".
  const size_t c = out.rfind(marker) + marker.size();
  member.Send("info checksum=" + out.substr(c, out.find(')', c) - c));
  member.Send("challenge");
  member.Send("connect");
  ASSERT_TRUE(Await(member, "STREAMSYNC ")) << member.Output() << Output();
  ASSERT_TRUE(Await(member, "\n", 2000));
  out = member.Output();
  const std::string line = out.substr(out.find("STREAMSYNC "));
  ASSERT_EQ(line.find("STREAMSYNC off"), std::string::npos) << line;
  EXPECT_TRUE(Holds(List(line, "heads"), "3")) << line;
  EXPECT_TRUE(Holds(List(line, "bodies"), "3")) << line;
  const std::vector<std::string> arms = List(line, "arms");
  // Must stop the test on failure, since the next check indexes the first entry.
  ASSERT_EQ(arms.size(), 1u) << line;
  // Arms are listed as an index, a colon and more text; only the index is checked, and counting
  // from zero the second view hands are 1.
  EXPECT_EQ(arms[0].substr(0, 2), "1:") << line;
  EXPECT_TRUE(WaitFor("SV_StreamSync: ClientConnect: Initializing client 1 [Pat]. isReconnectingClient = 0, Body = 3, "
                      "Head = 3, Arms = 1.\n"))
      << Output();

  member.Send("quit");
  EXPECT_EQ(member.WaitExit(), 0) << member.Output();
  // Creating this empty file is the signal named by --release-when, so it must exist before the
  // wait for the host to exit.
  std::ofstream((home_ / "release").string()) << "";
  host.WaitExit();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

}  // namespace
