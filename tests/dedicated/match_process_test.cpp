// A match in the real server: the sample back end, a lobby host and game clients as
// processes of their own, all over the online peer transport with the session's security id
// and key.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/sample_back_end.h"
#include "common/server_process_fixture.h"
#include "fastfile_writer/fastfile_container_writer.h"
#include "fastfile_writer/fastfile_keys.h"
#include "fastfile_writer/zone_assets_writer.h"
#include "net/net_trailer.h"
#include "platform/socket.h"
#include "platform/spawn.h"

namespace {

// The protocol of a client of this build without a patch of the day.
const std::string kProtocol = std::to_string((32766u << 16) | 15215u);

class MatchProcess : public ServerProcessFixture {
 protected:
  MatchProcess() : ServerProcessFixture("qz_match_process_") {}

  // The server with the back end, advertised and waiting to be acquired.
  void Begin(const std::vector<std::string>& extra) {
    std::string why;
    if (!backEnd_.Start(home_, &why)) GTEST_SKIP() << why;
    std::vector<std::string> args = backEnd_.ServerArgs();
    args.insert(args.end(), extra.begin(), extra.end());
    StartProgram(std::string(QZ_BINARY_DIR) + "/bin/qz_ds", args);
    ASSERT_TRUE(WaitFor("Changing state 'DSLStateInited' -> 'DSLStateSessionCreated'\n")) << Output();
    // The state changes as the creation starts; the server knows the session's key only once
    // it completes, and a peer that comes earlier is refused for good.
    ASSERT_TRUE(WaitFor("Host called vlCreateSessionComplete and got sessionId ")) << Output();
    ASSERT_TRUE(backEnd_.SessionCredentials(&id_, &key_)) << Output();
    server_ = "127.0.0.1:" + std::to_string(gamePort_);
  }

  std::vector<std::string> PeerArgs(std::vector<std::string> more) const {
    std::vector<std::string> args = {"--connect", server_, "--id", id_, "--key", key_};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  // A lobby host that acquires the server and starts a game on the sample arena; it
  // releases the server once the test calls Release.
  void StartLobbyHost(ToolProcess* host, std::vector<std::string> more) {
    std::vector<std::string> args =
        PeerArgs({"--map", "mp_stadium", "--release-when", ReleaseFile(), "--seconds", "150"});
    args.insert(args.end(), more.begin(), more.end());
    ASSERT_TRUE(host->Start("qz_lobby_host", args, home_));
    // The association and the acquire can take a while on a machine running every test at once.
    ASSERT_TRUE(Await(*host, "ACQUIRED 0x", 60000)) << host->Output() << Output();
    std::string out = host->Output();
    size_t at = out.find("ACQUIRED ") + 9;
    challenge_ = out.substr(at, out.find('\n', at) - at);
  }
  std::string ReleaseFile() const { return (home_ / "release").string(); }
  void Release() { std::ofstream(ReleaseFile()) << ""; }

  // The value in "(should be N)" of the server's last refusal of a data checksum.
  std::string ExpectedChecksum() {
    const std::string marker = "rejected connect from checksum 0 (should be ";
    if (!WaitFor(marker)) return "";
    std::string out = Output();
    size_t at = out.rfind(marker) + marker.size();
    return out.substr(at, out.find(')', at) - at);
  }

  // Waits for a tool's line while the server's output keeps being read (a server blocked on
  // a full pipe would stop answering).
  bool Await(ToolProcess& tool, const std::string& text, uint32_t timeoutMs = 20000) {
    return tool.WaitFor(text, timeoutMs, [this] { Plat_ReadChildOutput(child_, 10, output_.data(), output_.size()); });
  }

  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  SampleBackEnd backEnd_;
  std::string id_, key_, server_, challenge_;
};

TEST_F(MatchProcess, ALobbyHostAcquiresTheServerAndItsMembersPlayAMatch) {
  Begin({"+set", "sv_timeout", "3"});
  if (IsSkipped()) return;
  ToolProcess host;
  StartLobbyHost(&host, {"--member", "0:1001", "--member", "1:1002", "--member", "2:1003", "--send-id", "18",
                         "--send-id", "25"});
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(WaitFor("Changing state 'DSLStateSessionCreated' -> 'DSLStateAcquired'\n")) << Output();
  EXPECT_NE(Output().find("DS successfully acquired by '127.0.0.1:"), std::string::npos) << Output();

  // A second lobby host is turned away; the server stays with the first.
  ToolProcess second;
  ASSERT_TRUE(second.Start("qz_lobby_host", PeerArgs({"--member", "0:2001", "--seconds", "20"}), home_));
  EXPECT_EQ(second.WaitExit(), 1) << second.Output();
  EXPECT_TRUE(second.Has("REFUSED")) << second.Output();
  EXPECT_TRUE(WaitFor("when 'already assigned'\n")) << Output();

  // Ids without a handler (18 is named only, 25 is none) are passed over without a word,
  // and the game the lobby host asks for starts.
  ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, war) complete.\n")) << Output();
  EXPECT_NE(Output().find("Changing state 'DSLStateGameStarting' -> 'DSLStateWaitingForConnect'\n"), std::string::npos);
  EXPECT_EQ(Output().find("HostDisconnectedEvent"), std::string::npos) << Output();

  ToolProcess first;
  ASSERT_TRUE(first.Start("qz_test_client", PeerArgs({"--seconds", "120"}), home_));
  ASSERT_TRUE(Await(first, "READY")) << first.Output();
  first.Send("intro " + challenge_ + " 1 1002");
  EXPECT_TRUE(Await(first, "LOBBY 8\n")) << first.Output();  // MemberIntroResponse
  EXPECT_TRUE(WaitFor("Adding client 1 at address '127.0.0.1:")) << Output();

  // The same address and guid get the same challenge.
  first.Send("challenge");
  first.Send("challenge");
  ASSERT_TRUE(Await(first, "CHALLENGE ")) << first.Output();
  std::string out = first.Output();
  size_t at = out.find("CHALLENGE ");
  std::string line = out.substr(at, out.find('\n', at) - at + 1);
  ASSERT_TRUE(Await(first, line + line)) << first.Output();

  // Refusals, each with its text, in the order the server checks.
  first.Send("info protocol=1");
  first.Send("connect");
  EXPECT_TRUE(Await(first, "ERROR EXE_SERVER_IS_DIFFERENT_VER\\x1f3.8\\n\n")) << first.Output();
  EXPECT_TRUE(WaitFor("    rejected connect from protocol version 1 (should be " + kProtocol + ")\n")) << Output();
  first.Send("info protocol=" + kProtocol);
  first.Send("connect");
  EXPECT_TRUE(Await(first, "ERROR \\x1fCouldn't connect to server because the data is incompatible.\\n\n"))
      << first.Output();
  std::string checksum = ExpectedChecksum();
  ASSERT_FALSE(checksum.empty()) << Output();
  first.Send("info checksum=" + checksum);
  first.Send("connect");
  EXPECT_TRUE(Await(first, "ERROR EXE_ERR_UNREGISTERED_CONNECTION\n")) << first.Output();
  EXPECT_TRUE(WaitFor("directConnect - xuid was 0, we don't know about this user.")) << Output();

  // The member the lobby registered connects within the window and gets the game.
  first.Send("info xuid=1002");
  first.Send("connect");
  ASSERT_TRUE(Await(first, "CONNECT_RESPONSE\n")) << first.Output() << Output();
  EXPECT_TRUE(Await(first, "GAMESTATE map=mp_stadium gametype=war client=1 ")) << first.Output();
  // Each snapshot carries a glass section the client decodes; nothing has broken yet.
  EXPECT_TRUE(Await(first, "GLASS section pieces=0\n")) << first.Output();
  EXPECT_TRUE(Await(first, "SNAPSHOT 10 ")) << first.Output();
  // The game module's start wrote its configstrings: the time-scale change and the weapon count.
  EXPECT_TRUE(first.Has("CS 10 0 0 0 1\n")) << first.Output();
  EXPECT_TRUE(first.Has("CS 3433 ")) << first.Output();
  EXPECT_NE(Output().find("gamename: QZ9\ngamedate: Jan 16 2014\n"), std::string::npos) << Output();
  EXPECT_TRUE(WaitFor("Changing state 'DSLStateWaitingForConnect' -> 'DSLStateGameStarted'\n")) << Output();
  EXPECT_TRUE(WaitFor("Client 1 connected to server (tester)\n")) << Output();
  EXPECT_TRUE(Await(host, "CONNECTED 1\n")) << host.Output();
  EXPECT_TRUE(WaitFor("Going from CS_CLIENTLOADING to CS_ACTIVE for tester\n")) << Output();

  // A second member connects, then goes silent: it times out, and the first hears of it.
  ToolProcess other;
  ASSERT_TRUE(other.Start("qz_test_client",
                          PeerArgs({"--seconds", "60", "--guid", "otherguid", "--name", "other", "--checksum", checksum,
                                    "--info", "xuid=1003"}),
                          home_));
  ASSERT_TRUE(Await(other, "READY")) << other.Output() << Output();
  other.Send("intro " + challenge_ + " 2 1003");
  other.Send("challenge");
  ASSERT_TRUE(Await(other, "CHALLENGE ")) << other.Output();
  other.Send("connect");
  ASSERT_TRUE(Await(other, "SNAPSHOT 1 ")) << other.Output() << Output();
  EXPECT_TRUE(other.Has("GAMESTATE map=mp_stadium gametype=war client=2 ")) << other.Output();
  other.Release();
  EXPECT_TRUE(Await(first, "other ^7\\x1eEXE_TIMEDOUT\"\n", 20000)) << first.Output();
  EXPECT_TRUE(WaitFor("Removing xuid 3eb (clientNum 2) from session gameSession\n")) << Output();

  // Reliable commands both ways: the client's command makes the server send one back.
  first.Send("cmd partybackout");
  EXPECT_TRUE(Await(first, " Y 1\n")) << first.Output();

  // The first member is kicked from the console.
  Plat_WriteChildInput(child_, "dropClient 1\n");
  EXPECT_TRUE(Await(first, " r \"EXE_PLAYERKICKED\"\n")) << first.Output();
  EXPECT_TRUE(WaitFor("Removing xuid 3ea (clientNum 1) from session gameSession\n")) << Output();
  EXPECT_TRUE(WaitFor("Changing state 'DSLStateGameStarted' -> 'DSLStateWaitingForConnect'\n")) << Output();
  first.Send("quit");
  EXPECT_EQ(first.WaitExit(), 0) << first.Output();

  // The release returns the server to the back end, where it is advertised again.
  Release();
  EXPECT_EQ(host.WaitExit(), 0) << host.Output();
  EXPECT_TRUE(host.Has("RELEASED\n")) << host.Output();
  EXPECT_TRUE(WaitFor("Resetting server due to 'release request'\n")) << host.Output() << Output();
  EXPECT_TRUE(WaitFor("Changing state 'DSLStateCreatingSession' -> 'DSLStateSessionCreated'\n")) << Output();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

// Every member knows the session's key, the lobby's challenge and the others' xuids: a
// member claiming another's slot, by introduction or by connect, is refused while that one
// plays, and the player plays on. A member whose console died comes back on a new
// association and, once its old client has gone silent, gets its slot again.
TEST_F(MatchProcess, AMemberCannotTakeAPlayingMembersSlotButARestartedMemberGetsItsOwnBack) {
  Begin({});
  if (IsSkipped()) return;
  ToolProcess host;
  StartLobbyHost(&host, {"--member", "0:1001", "--member", "1:1002", "--member", "2:1003"});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, war) complete.\n")) << Output();

  ToolProcess first;
  ASSERT_TRUE(first.Start("qz_test_client", PeerArgs({"--seconds", "120", "--info", "xuid=1002"}), home_));
  ASSERT_TRUE(Await(first, "READY")) << first.Output();
  first.Send("intro " + challenge_ + " 1 1002");
  ASSERT_TRUE(Await(first, "LOBBY 8\n")) << first.Output();
  first.Send("challenge");
  ASSERT_TRUE(Await(first, "CHALLENGE ")) << first.Output();
  first.Send("connect");
  const std::string checksum = ExpectedChecksum();
  ASSERT_FALSE(checksum.empty()) << Output();
  first.Send("info checksum=" + checksum);
  first.Send("connect");
  ASSERT_TRUE(Await(first, "SNAPSHOT 1 ")) << first.Output() << Output();
  EXPECT_TRUE(first.Has("GAMESTATE map=mp_stadium gametype=war client=1 ")) << first.Output();

  ToolProcess second;
  ASSERT_TRUE(second.Start("qz_test_client",
                           PeerArgs({"--seconds", "60", "--guid", "otherguid", "--name", "other", "--checksum", checksum,
                                     "--info", "xuid=1002"}),
                           home_));
  ASSERT_TRUE(Await(second, "READY")) << second.Output();
  second.Send("intro " + challenge_ + " 1 1002");
  EXPECT_TRUE(WaitFor("when 'slot played on another peer'\n")) << Output();
  second.Send("challenge");
  ASSERT_TRUE(Await(second, "CHALLENGE ")) << second.Output();
  const std::string refused = "ERROR \\x1fThis player's slot is in use by another connection.\\n\n";
  second.Send("connect");
  second.Send("connect");
  EXPECT_TRUE(Await(second, refused + refused)) << second.Output() << Output();
  EXPECT_TRUE(WaitFor("DirectConnect(): refused 'other' at ")) << Output();
  EXPECT_EQ(Count(Output(), "DirectConnect(): refused 'other' at "), 1u) << Output();
  EXPECT_EQ(Output().find("FreeClient"), std::string::npos) << Output();
  second.Send("quit");
  EXPECT_EQ(second.WaitExit(), 0) << second.Output();

  // The first member plays on: ten more snapshots come, and no disconnect.
  auto lastSnapshot = [](const std::string& out) {
    const size_t at = out.rfind("SNAPSHOT ");
    return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 9);
  };
  const int next = (lastSnapshot(first.Output()) / 10 + 2) * 10;
  EXPECT_TRUE(Await(first, "SNAPSHOT " + std::to_string(next) + " ")) << first.Output();
  EXPECT_FALSE(first.Has("DISCONNECT")) << first.Output();

  // Its console dies and comes back on a new association.
  first.Release();
  ToolProcess again;
  ASSERT_TRUE(again.Start("qz_test_client", PeerArgs({"--seconds", "90", "--checksum", checksum, "--info", "xuid=1002"}),
                          home_));
  ASSERT_TRUE(Await(again, "READY")) << again.Output();
  again.Send("challenge");
  ASSERT_TRUE(Await(again, "CHALLENGE ")) << again.Output();
  // While the old client was heard from in the last seconds the connect is refused; the
  // console tries again, as a real one does.
  bool connected = false;
  for (int attempt = 0; attempt < 60 && !connected; ++attempt) {
    const size_t errors = Count(again.Output(), "ERROR ");
    again.Send("connect");
    for (int slice = 0; slice < 200 && !connected && Count(again.Output(), "ERROR ") == errors; ++slice)
      connected = Await(again, "CONNECT_RESPONSE\n", 100);
    if (!connected) again.Send("wait 250");
  }
  ASSERT_TRUE(connected) << again.Output() << Output();
  EXPECT_TRUE(Await(again, "GAMESTATE map=mp_stadium gametype=war client=1 ")) << again.Output() << Output();
  EXPECT_TRUE(WaitFor("FreeClient 'tester' for slot 1 because a player is connecting via session.\n")) << Output();
  EXPECT_TRUE(Await(again, "SNAPSHOT 1 ")) << again.Output();
  // Its introduction from the new association is taken as well.
  again.Send("intro " + challenge_ + " 1 1002");
  EXPECT_TRUE(Await(again, "LOBBY 8\n")) << again.Output() << Output();
  for (int slice = 0; slice < 100 && Count(Output(), "Adding client 1 at address") < 2; ++slice) WaitFor("\x01", 100);
  EXPECT_EQ(Count(Output(), "Adding client 1 at address"), 2u) << Output();

  again.Send("quit");
  EXPECT_EQ(again.WaitExit(), 0) << again.Output();
  Release();
  EXPECT_EQ(host.WaitExit(), 0) << host.Output();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

// A console that died takes its slot back once its old client has been quiet for a while,
// and that while is shorter than the time-out: with a time-out of 4 s (under the usual quiet
// time of 5 s) the member comes back on a new association before its old client is dropped,
// and plays on in its own slot.
TEST_F(MatchProcess, ARestartedMemberGetsItsSlotBackBeforeAShortTimeOutDropsItsOldClient) {
  Begin({"+set", "sv_timeout", "4"});
  if (IsSkipped()) return;
  ToolProcess host;
  StartLobbyHost(&host, {"--member", "0:1001", "--member", "1:1002"});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, war) complete.\n")) << Output();

  ToolProcess first;
  ASSERT_TRUE(first.Start("qz_test_client", PeerArgs({"--seconds", "120", "--info", "xuid=1002"}), home_));
  ASSERT_TRUE(Await(first, "READY")) << first.Output();
  first.Send("intro " + challenge_ + " 1 1002");
  ASSERT_TRUE(Await(first, "LOBBY 8\n")) << first.Output();
  first.Send("challenge");
  ASSERT_TRUE(Await(first, "CHALLENGE ")) << first.Output();
  first.Send("connect");
  const std::string checksum = ExpectedChecksum();
  ASSERT_FALSE(checksum.empty()) << Output();
  first.Send("info checksum=" + checksum);
  first.Send("connect");
  ASSERT_TRUE(Await(first, "SNAPSHOT 10 ")) << first.Output() << Output();
  EXPECT_TRUE(first.Has("GAMESTATE map=mp_stadium gametype=war client=1 ")) << first.Output();

  // The console dies; its restart asks for its slot again and again, as a real one does.
  first.Release();
  ToolProcess again;
  ASSERT_TRUE(again.Start("qz_test_client", PeerArgs({"--seconds", "90", "--checksum", checksum, "--info", "xuid=1002"}),
                          home_));
  ASSERT_TRUE(Await(again, "READY")) << again.Output();
  again.Send("challenge");
  ASSERT_TRUE(Await(again, "CHALLENGE ")) << again.Output();
  bool connected = false;
  for (int attempt = 0; attempt < 60 && !connected; ++attempt) {
    const size_t errors = Count(again.Output(), "ERROR ");
    again.Send("connect");
    for (int slice = 0; slice < 200 && !connected && Count(again.Output(), "ERROR ") == errors; ++slice)
      connected = Await(again, "CONNECT_RESPONSE\n", 100);
    if (!connected) again.Send("wait 250");
  }
  ASSERT_TRUE(connected) << again.Output() << Output();
  EXPECT_TRUE(Await(again, "GAMESTATE map=mp_stadium gametype=war client=1 ")) << again.Output() << Output();
  EXPECT_TRUE(WaitFor("FreeClient 'tester' for slot 1 because a player is connecting via session.\n")) << Output();
  EXPECT_TRUE(Await(again, "SNAPSHOT 10 ")) << again.Output() << Output();
  // The old client gave its slot up to the new one: it was never timed out, and the member
  // is still in the session.
  EXPECT_EQ(Output().find("EXE_TIMEDOUT"), std::string::npos) << Output();
  EXPECT_EQ(Output().find("Removing xuid 3ea"), std::string::npos) << Output();

  again.Send("quit");
  EXPECT_EQ(again.WaitExit(), 0) << again.Output();
  Release();
  EXPECT_EQ(host.WaitExit(), 0) << host.Output();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

// Rounds of peers that associate with the server, ask for a challenge and die. The online
// memory holds only so many associations at once: past that new ones are refused (told once
// per interval), never fatal; once the dead peers' associations time out their memory is
// back, and a whole new round gets in.
TEST_F(MatchProcess, PeersThatAssociateAndDieInRoundsNeitherEndTheServerNorKeepItsMemory) {
  Begin({});
  if (IsSkipped()) return;
  // A running map answers the peers' challenge requests.
  Plat_WriteChildInput(child_, "map mp_stadium\n");
  ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, war) complete.\n")) << Output();
  constexpr int kRounds = 5;
  constexpr int kPeers = 15;
  int ready = 0;
  int next = 0;
  // One round: every peer that gets its association asks for a challenge; then all die.
  auto round = [&]() {
    std::vector<std::unique_ptr<ToolProcess>> peers;
    for (int i = 0; i < kPeers; ++i, ++next) {
      peers.emplace_back(new ToolProcess());
      EXPECT_TRUE(peers.back()->Start("qz_test_client", PeerArgs({"--seconds", "60", "--guid", "churn" + std::to_string(next)}),
                                      home_));
    }
    int got = 0;
    std::vector<bool> seen(kPeers, false);
    // A refused peer never hears back: a round ends once none has got through for a while.
    auto last = std::chrono::steady_clock::now();
    while (got < kPeers && std::chrono::steady_clock::now() - last < std::chrono::seconds(6)) {
      Plat_ReadChildOutput(child_, 10, output_.data(), output_.size());
      for (int i = 0; i < kPeers; ++i) {
        if (seen[i]) continue;
        peers[i]->WaitFor("READY", 1);
        if (!peers[i]->Has("READY")) continue;
        seen[i] = true;
        ++got;
        last = std::chrono::steady_clock::now();
        peers[i]->Send("challenge");
      }
    }
    for (int i = 0; i < kPeers; ++i) {
      if (!seen[i]) continue;
      EXPECT_TRUE(Await(*peers[i], "CHALLENGE ")) << peers[i]->Output();
    }
    return got;  // the peers die as they go out of scope
  };
  for (int r = 0; r < kRounds; ++r) ready += round();
  // More peers came than the memory holds at once; the server is still there.
  EXPECT_LT(ready, kRounds * kPeers);
  EXPECT_GE(ready, kPeers);
  EXPECT_TRUE(WaitFor("Online memory is full: refused ")) << Output();
  EXPECT_LE(Count(Output(), "Online memory is full: refused "), 8u) << Output();
  EXPECT_EQ(Output().find("Sys_OutOfMemoryError"), std::string::npos);
  Plat_WriteChildInput(child_, "set churn_done 1\n");
  ASSERT_TRUE(WaitFor("]set churn_done 1\n")) << Output();

  // The dead peers' associations time out (two minutes of silence), and their handles go
  // until every slot is free again. The count of time-outs is no measure: a peer of a later
  // round can get a dead one's port from the system and so take over its association.
  const size_t mark = Output().find("]set churn_done 1\n");
  auto allFree = [&]() {
    static const std::regex freed("of ([0-9]+); ([0-9]+) remain\n");
    const std::string after = Output().substr(mark);
    bool all = false;
    for (std::sregex_iterator it(after.begin(), after.end(), freed), end; it != end; ++it) all = (*it)[1] == (*it)[2];
    return all;
  };
  for (int waited = 0; waited < 200 && !allFree(); ++waited) WaitFor("\x01", 1000);
  ASSERT_TRUE(allFree()) << Output();
  EXPECT_GE(Count(Output(), "vlCheckConnections() Secure socket timed out."), static_cast<size_t>(kPeers)) << Output();
  EXPECT_EQ(round(), kPeers);
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

// A lobby host names 18 members for a party of 16: the server says at the start which two
// get no place, and the member in slot 17 is refused as from a full server.
// Between its steps a test client sends one packet a 50 ms frame, as it says: what one client
// costs the server is measured with such clients. Counted against the server's own clock (its
// snapshots' times), however slowly the machine runs.
TEST_F(MatchProcess, BetweenStepsATestClientSendsOnePacketEveryFiftyMilliseconds) {
  Begin({});
  if (IsSkipped()) return;
  ToolProcess host;
  StartLobbyHost(&host, {"--member", "0:1001", "--member", "1:1002"});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, war) complete.\n")) << Output();
  ToolProcess client;
  ASSERT_TRUE(client.Start("qz_test_client", PeerArgs({"--seconds", "90", "--info", "xuid=1002"}), home_));
  ASSERT_TRUE(Await(client, "READY")) << client.Output();
  // An introduction goes as one datagram: one that gets no answer is sent again.
  for (int i = 0; i < 10 && !client.Has("LOBBY 8\n"); ++i) {
    client.Send("intro " + challenge_ + " 1 1002");
    Await(client, "LOBBY 8\n", 2000);
  }
  ASSERT_TRUE(client.Has("LOBBY 8\n")) << client.Output() << Output();
  client.Send("challenge");
  ASSERT_TRUE(Await(client, "CHALLENGE ")) << client.Output();
  client.Send("connect");
  const std::string checksum = ExpectedChecksum();
  ASSERT_FALSE(checksum.empty()) << Output();
  client.Send("info checksum=" + checksum);
  client.Send("connect");
  ASSERT_TRUE(Await(client, "SNAPSHOT 10 ", 60000)) << client.Output() << Output();
  // Sent packets and the last snapshot's time, twice, 50 snapshots apart.
  const std::regex bytes("BYTES received=[0-9]+ packets=[0-9]+ sent=([0-9]+) time=(-?[0-9]+)\n");
  auto read = [&](size_t which, long long* sent, long long* time) {
    // Reads on (a text it never prints) until the line has come.
    for (int i = 0; i < 400 && Count(client.Output(), "BYTES ") < which; ++i) Await(client, "\x7f", 50);
    const std::string out = client.Output();
    size_t n = 0;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), bytes); it != std::sregex_iterator(); ++it) {
      if (++n == which) {
        *sent = std::stoll((*it)[1]);
        *time = std::stoll((*it)[2]);
        return true;
      }
    }
    return false;
  };
  long long sent0 = 0, time0 = 0, sent1 = 0, time1 = 0;
  client.Send("bytes");
  ASSERT_TRUE(read(1, &sent0, &time0)) << client.Output();
  ASSERT_TRUE(Await(client, "SNAPSHOT 60 ", 60000)) << client.Output();
  client.Send("bytes");
  ASSERT_TRUE(read(2, &sent1, &time1)) << client.Output();
  const double frames = static_cast<double>(time1 - time0) / 50.0;
  ASSERT_GE(frames, 40.0) << client.Output();
  const double perFrame = static_cast<double>(sent1 - sent0) / frames;
  EXPECT_GE(perFrame, 0.6) << sent1 - sent0 << " packets over " << frames << " frames";
  EXPECT_LE(perFrame, 1.5) << sent1 - sent0 << " packets over " << frames << " frames";
}

TEST_F(MatchProcess, MembersBeyondThePartySizeAreNamedAndRefusedAsFromAFullServer) {
  Begin({});
  if (IsSkipped()) return;
  std::vector<std::string> members;
  for (int slot = 0; slot < 18; ++slot) members.insert(members.end(), {"--member", std::to_string(slot) + ":" + std::to_string(1001 + slot)});
  ToolProcess host;
  StartLobbyHost(&host, members);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, war) complete.\n")) << Output();
  for (const char* line : {"Member 3f9 in slot 16 gets no place: the game has 16 client slots\n",
                           "Member 3fa in slot 17 gets no place: the game has 16 client slots\n"})
    EXPECT_NE(Output().find(line), std::string::npos) << Output();
  EXPECT_EQ(Output().find("in slot 15 gets no place"), std::string::npos) << Output();

  ToolProcess late;
  ASSERT_TRUE(late.Start("qz_test_client", PeerArgs({"--seconds", "60", "--info", "xuid=1018"}), home_));
  ASSERT_TRUE(Await(late, "READY")) << late.Output();
  late.Send("intro " + challenge_ + " 17 1018");
  late.Send("challenge");
  ASSERT_TRUE(Await(late, "CHALLENGE ")) << late.Output();
  late.Send("connect");
  std::string checksum = ExpectedChecksum();
  ASSERT_FALSE(checksum.empty()) << Output();
  late.Send("info checksum=" + checksum);
  late.Send("connect");
  EXPECT_TRUE(Await(late, "ERROR EXE_SERVERISFULL\n")) << late.Output() << Output();
  EXPECT_FALSE(late.Has("EXE_ERR_UNREGISTERED_CONNECTION")) << late.Output();
  late.Send("quit");
  EXPECT_EQ(late.WaitExit(), 0) << late.Output();
  Release();
  EXPECT_EQ(host.WaitExit(), 0) << host.Output();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

// Nobody connects: once the window (sv_connectTimeout seconds) has passed the game is
// killed, the host is back in the lobby, and the server's end of the map releases it.
TEST_F(MatchProcess, WithoutAConnectTheWindowExpiresAndTheServerIsAdvertisedAgain) {
  Begin({"+set", "sv_connectTimeout", "2"});
  if (IsSkipped()) return;
  ToolProcess host;
  StartLobbyHost(&host, {"--member", "0:1001"});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitFor("Changing state 'DSLStateGameStarting' -> 'DSLStateWaitingForConnect'\n")) << Output();
  ASSERT_TRUE(WaitFor("WARN]: Client connect window expired -- killing game server\n", 10000)) << Output();
  EXPECT_TRUE(WaitFor("Changing state 'DSLStateWaitingForConnect' -> 'DSLStateAcquired'\n")) << Output();
  EXPECT_TRUE(WaitFor("Resetting server due to 'clients disconnected'\n")) << Output();
  EXPECT_TRUE(Await(host, "GOT ServerReleasedEvent\n")) << host.Output();
  EXPECT_TRUE(WaitFor("Changing state 'DSLStateCreatingSession' -> 'DSLStateSessionCreated'\n")) << Output();
  EXPECT_EQ(Count(Output(), "-> 'DSLStateSessionCreated'\n"), 2u) << Output();
  Release();
  EXPECT_EQ(host.WaitExit(), 0) << host.Output();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}


// The patch of the day the acquire names comes from the back end's publisher storage: a
// signed patch zone is downloaded and taken, and the protocol the server asks of its clients
// carries the patch's version from then on.
TEST_F(MatchProcess, ThePatchOfTheDayTheAcquireNamesIsDownloaded) {
  Begin({});
  if (IsSkipped()) return;
  FFWFileOptions options;
  std::string error;
  ASSERT_TRUE(FFW_ReadWholeFile((std::filesystem::path(QZ_PUBLIC_KEY).parent_path() / "fastfile_private.der").c_str(),
                                &options.privateKey, &error))
      << error;
  FFWZone zone;
  ASSERT_TRUE(FFW_AddRawFile(&zone, "maps/mp/patch_note.txt", "patched\n", 8, &error)) << error;
  std::vector<uint8_t> zoneFile;
  ASSERT_TRUE(FFW_BuildZoneFastFile("ffotd_mp", zone, options, &zoneFile, &error)) << error;
  // Version 40 with an empty header, then the zone; the lobby host names version 5 of build 0.
  lobby_wire::Bytes patch(4 + zoneFile.size(), 0);
  patch[0] = 40;
  std::copy(zoneFile.begin(), zoneFile.end(), patch.begin() + 4);
  backEnd_.lobby().putPublisherFile("ffotd-ds-3.8.0-5.ff", patch);

  ToolProcess host;
  StartLobbyHost(&host, {"--member", "0:1001", "--member", "1:1002", "--ffotd", "5"});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitFor("Fetched FFotD\n")) << Output();
  EXPECT_TRUE(WaitFor("FFotD segment was " + std::to_string(patch.size()) + " bytes of ")) << Output();
  EXPECT_EQ(Output().find("FFotD is not a signed fastfile"), std::string::npos) << Output();
  ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, war) complete.\n")) << Output();

  ToolProcess client;
  ASSERT_TRUE(client.Start("qz_test_client", PeerArgs({"--seconds", "60"}), home_));
  ASSERT_TRUE(Await(client, "READY")) << client.Output();
  client.Send("intro " + challenge_ + " 1 1002");
  client.Send("challenge");
  ASSERT_TRUE(Await(client, "CHALLENGE ")) << client.Output();
  client.Send("info protocol=" + kProtocol);
  client.Send("connect");
  const std::string patched = std::to_string((40u << 16) | 15215u);
  EXPECT_TRUE(WaitFor("    rejected connect from protocol version " + kProtocol + " (should be " + patched + ")\n"))
      << Output();
  client.Send("quit");
  EXPECT_EQ(client.WaitExit(), 0) << client.Output();
  Release();
  EXPECT_EQ(host.WaitExit(), 0) << host.Output();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

// A patch of the day that publisher storage does not hold is reported once and not asked for
// again, and the game goes on unpatched: clients of the build without a patch pass the
// protocol check.
TEST_F(MatchProcess, AMissingPatchOfTheDayIsReportedAndTheGameGoesOnWithoutIt) {
  Begin({});
  if (IsSkipped()) return;
  backEnd_.lobby().removePublisherFile("ffotd-ds-3.8.0-6.ff");
  ToolProcess host;
  StartLobbyHost(&host, {"--member", "0:1001", "--member", "1:1002", "--ffotd", "6"});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitFor("No FFotD\n")) << Output();
  ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, war) complete.\n")) << Output();

  ToolProcess client;
  ASSERT_TRUE(client.Start("qz_test_client", PeerArgs({"--seconds", "60"}), home_));
  ASSERT_TRUE(Await(client, "READY")) << client.Output();
  client.Send("intro " + challenge_ + " 1 1002");
  client.Send("challenge");
  ASSERT_TRUE(Await(client, "CHALLENGE ")) << client.Output();
  client.Send("info protocol=" + kProtocol);
  client.Send("connect");
  EXPECT_FALSE(ExpectedChecksum().empty()) << Output();
  EXPECT_EQ(Output().find("rejected connect from protocol version"), std::string::npos) << Output();
  EXPECT_EQ(Output().find("Unable to retrieve FFotD"), std::string::npos) << Output();
  EXPECT_EQ(Output().find("Fetched FFotD"), std::string::npos) << Output();
  client.Send("quit");
  EXPECT_EQ(client.WaitExit(), 0) << client.Output();
  Release();
  EXPECT_EQ(host.WaitExit(), 0) << host.Output();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

// The lobby migrates to the member in slot 1 during the game: its console tells the server,
// which releases the old lobby host, tells the members, and takes no more orders from the old one.
TEST_F(MatchProcess, TheLobbyHostMigratesToAMemberInTheGame) {
  Begin({});
  if (IsSkipped()) return;
  ToolProcess host;
  StartLobbyHost(&host, {"--member", "0:1001", "--member", "1:1002"});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, war) complete.\n")) << Output();

  ToolProcess member;
  ASSERT_TRUE(member.Start("qz_test_client", PeerArgs({"--seconds", "120", "--info", "xuid=1002"}), home_));
  ASSERT_TRUE(Await(member, "READY")) << member.Output();
  member.Send("intro " + challenge_ + " 1 1002");
  ASSERT_TRUE(Await(member, "LOBBY 8\n")) << member.Output();
  member.Send("challenge");
  ASSERT_TRUE(Await(member, "CHALLENGE ")) << member.Output();
  member.Send("connect");
  std::string checksum = ExpectedChecksum();
  ASSERT_FALSE(checksum.empty()) << Output();
  member.Send("info checksum=" + checksum);
  member.Send("connect");
  ASSERT_TRUE(Await(member, "SNAPSHOT 1 ")) << member.Output() << Output();
  ASSERT_TRUE(Await(host, "JOINED 1\n")) << host.Output() << Output();

  // A stale index changes nothing; the right one makes the member's console the lobby host.
  member.Send("migrated 1 " + challenge_ + " 1");
  EXPECT_TRUE(WaitFor("when 'migration index 1 did not match expected 0'\n")) << Output();
  member.Send("migrated 0 " + challenge_ + " 1");
  EXPECT_TRUE(WaitFor("Starting in-game host migration\n")) << Output();
  EXPECT_TRUE(WaitFor("Migrated host from client 0 to 1\n")) << Output();
  EXPECT_TRUE(Await(host, "GOT ServerReleasedEvent\n")) << host.Output();
  EXPECT_TRUE(Await(member, "LOBBY 16\n")) << member.Output();
  EXPECT_TRUE(Await(member, "LOBBY 17\n")) << member.Output();

  Release();
  EXPECT_EQ(host.WaitExit(), 0) << host.Output();
  EXPECT_TRUE(WaitFor("Received 'release request' from invalid lobby host address")) << Output();
  EXPECT_EQ(Output().find("Resetting server due to 'release request'"), std::string::npos) << Output();
  member.Send("quit");
  EXPECT_EQ(member.WaitExit(), 0) << member.Output();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

// A member in the game: the query port's player list shows the round trip its acknowledgements
// measure, not the unknown value, and the server's log shows the member's own port.
TEST_F(MatchProcess, AConnectedClientsPingOnTheQueryPortIsItsRoundTripAndItsPortIsLoggedInHostOrder) {
  // The query port is the one the fixture claimed for this server.
  Begin({"+set", "query_address", "127.0.0.1", "+set", "query_challenge", "PingWord"});
  if (IsSkipped()) return;
  ToolProcess host;
  StartLobbyHost(&host, {"--member", "0:1001", "--member", "1:1002"});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, war) complete.\n")) << Output();

  // The member listens on a port whose two bytes differ, so that the server's log shows
  // whether it prints the port the right way round.
  int32_t port = 0;
  for (int32_t tries = 0; tries < 20 && !port; ++tries) {
    PlatSocket probe = Plat_SocketCreate(PLAT_SOCKET_UDP, PLAT_AF_INET);
    const uint8_t loopback[4] = {127, 0, 0, 1};
    PlatSocketAddress any = Plat_SocketAddressIPv4(loopback, 0);
    PlatSocketAddress bound{};
    if (probe != PLAT_INVALID_SOCKET && Plat_SocketBind(probe, &any) && Plat_SocketGetLocalAddress(probe, &bound) &&
        (bound.port >> 8) != (bound.port & 0xff))
      port = bound.port;
    if (probe != PLAT_INVALID_SOCKET) Plat_SocketClose(probe);
  }
  ASSERT_NE(port, 0);
  ToolProcess member;
  ASSERT_TRUE(member.Start("qz_test_client", PeerArgs({"--seconds", "120", "--info", "xuid=1002", "--listen",
                                                       "127.0.0.1:" + std::to_string(port)}),
                           home_));
  ASSERT_TRUE(Await(member, "READY")) << member.Output();
  member.Send("intro " + challenge_ + " 1 1002");
  ASSERT_TRUE(Await(member, "LOBBY 8\n")) << member.Output();
  EXPECT_TRUE(WaitFor("Adding client 1 at address '127.0.0.1:" + std::to_string(port) + " (")) << Output();
  member.Send("challenge");
  ASSERT_TRUE(Await(member, "CHALLENGE ")) << member.Output();
  member.Send("connect");
  std::string checksum = ExpectedChecksum();
  ASSERT_FALSE(checksum.empty()) << Output();
  member.Send("info checksum=" + checksum);
  member.Send("connect");
  // Twenty snapshots read means twenty acknowledged on the way: samples enough for a ping.
  ASSERT_TRUE(Await(member, "SNAPSHOT 20 ")) << member.Output() << Output();

  // A reply lost on a loaded machine is asked for again; each attempt waits for the reply.
  const std::string marker = "  player team=";
  std::string out;
  for (int32_t attempt = 0; attempt < 3 && out.find(marker) == std::string::npos; ++attempt) {
    std::vector<std::string> store = {(std::filesystem::path(QZ_BINARY_DIR) / "bin" / "qz_query").string(),
                                      "--server", "127.0.0.1:" + std::to_string(queryPort_),
                                      "--timeout", "1500", "--word", "PingWord", "players"};
    std::vector<const char*> argv;
    for (auto& a : store) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    PlatChild* tool = Plat_SpawnChild(argv.data(), home_.c_str());
    ASSERT_NE(tool, nullptr);
    std::string text(1 << 16, '\0');
    int32_t code = -1000;
    // The server's output is read while the tool waits, so that it never blocks on a full pipe.
    bool ended = false;
    for (int32_t waited = 0; waited < 30000 && !ended; waited += 50) {
      ended = Plat_WaitChild(tool, 50, text.data(), text.size(), &code);
      Plat_ReadChildOutput(child_, 0, output_.data(), output_.size());
    }
    Plat_ReleaseChild(tool);
    ASSERT_TRUE(ended) << text.c_str();
    out = text.c_str();
  }
  size_t at = out.find(marker);
  ASSERT_NE(at, std::string::npos) << out << Output();
  size_t pingAt = out.find("ping=", at);
  ASSERT_NE(pingAt, std::string::npos) << out;
  const int32_t ping = std::atoi(out.c_str() + pingAt + 5);
  EXPECT_GE(ping, 0) << out;
  EXPECT_LT(ping, 999) << out;
  EXPECT_NE(out.find("name=\"tester\""), std::string::npos) << out;

  member.Send("quit");
  EXPECT_EQ(member.WaitExit(), 0) << member.Output();
  Release();
  EXPECT_EQ(host.WaitExit(), 0) << host.Output();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

// Datagrams at a steady rate from a thread of the test to the server's query port on
// loopback, for a bounded time.
class QueryPortFlood {
 public:
  QueryPortFlood(int32_t port, std::vector<uint8_t> datagram, int32_t perSecond, int32_t milliseconds)
      : thread_([=, this] { Run(port, datagram, perSecond, milliseconds); }) {}
  ~QueryPortFlood() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  bool Running() const { return !done_.load(); }
  int32_t Sent() const { return sent_.load(); }

 private:
  void Run(int32_t port, const std::vector<uint8_t>& datagram, int32_t perSecond, int32_t milliseconds) {
    PlatSocket s = Plat_SocketCreate(PLAT_SOCKET_UDP, PLAT_AF_INET);
    const uint8_t loopback[4] = {127, 0, 0, 1};
    PlatSocketAddress to = Plat_SocketAddressIPv4(loopback, static_cast<uint16_t>(port));
    auto start = std::chrono::steady_clock::now();
    const int64_t total = static_cast<int64_t>(perSecond) * milliseconds / 1000;
    for (int64_t sent = 0; sent < total;) {
      int64_t elapsed =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      if (elapsed > milliseconds + 5000) break;  // a machine too busy to keep the rate ends it late, not never
      int64_t due = std::min(total, perSecond * elapsed / 1000);
      for (; sent < due; ++sent) {
        Plat_SocketSendTo(s, datagram.data(), datagram.size(), &to);
        sent_.fetch_add(1);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Plat_SocketClose(s);
    done_.store(true);
  }

  std::atomic<int32_t> sent_{0};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// The count and server time of the client's last SNAPSHOT line.
struct SnapshotMark {
  int32_t count = 0;
  int32_t time = 0;
};
SnapshotMark LastSnapshot(const std::string& out) {
  SnapshotMark mark;
  size_t at = out.rfind("SNAPSHOT ");
  if (at != std::string::npos) std::sscanf(out.c_str() + at, "SNAPSHOT %d time=%d", &mark.count, &mark.time);
  return mark;
}

class FloodedMatchProcess : public MatchProcess {
 protected:
  // A map with one member playing on it; the query port is the test's to flood.
  void BeginWithAPlayingMember() {
    queryPort_ = FreeUdpPort();
    Begin({"+set", "query_port", std::to_string(queryPort_)});
    if (IsSkipped()) return;
    StartLobbyHost(&host_, {"--member", "0:1001", "--member", "1:1002"});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, war) complete.\n")) << Output();
    ASSERT_TRUE(member_.Start("qz_test_client", PeerArgs({"--seconds", "150", "--info", "xuid=1002"}), home_));
    ASSERT_TRUE(Await(member_, "READY")) << member_.Output();
    member_.Send("intro " + challenge_ + " 1 1002");
    ASSERT_TRUE(Await(member_, "LOBBY 8\n")) << member_.Output();
    member_.Send("challenge");
    ASSERT_TRUE(Await(member_, "CHALLENGE ")) << member_.Output();
    member_.Send("connect");
    std::string checksum = ExpectedChecksum();
    ASSERT_FALSE(checksum.empty()) << Output();
    member_.Send("info checksum=" + checksum);
    member_.Send("connect");
    ASSERT_TRUE(Await(member_, "SNAPSHOT 10 ", 60000)) << member_.Output() << Output();
  }
  // Reads both outputs while the flood runs.
  void ReadWhile(const QueryPortFlood& flood) {
    while (flood.Running()) Await(member_, "\nnever printed\n", 100);
  }
  void End() {
    member_.Send("quit");
    EXPECT_EQ(member_.WaitExit(), 0) << member_.Output();
    Release();
    EXPECT_EQ(host_.WaitExit(), 0) << host_.Output();
    Plat_WriteChildInput(child_, "quit\n");
    EXPECT_EQ(WaitExit(), 0) << Output();
  }
  // A lobby message as a plain UDP datagram with a valid packet trailer.
  static std::vector<uint8_t> PlainLobbyDatagram(uint8_t id) {
    std::vector<uint8_t> d = {0xFF, 0xFF, 0xFF, 0xFF, 'd', 's', 'p', 'r', 'e', 0, id, 1, 2, 3, 4, 0xFF};
    size_t n = d.size();
    d.resize(n + NET_TRAILER_SIZE);
    NET_WriteTrailer(d.data(), static_cast<int32_t>(n), 0, 0);
    return d;
  }

  int32_t queryPort_ = 0;
  ToolProcess host_;
  ToolProcess member_;
};

// Every such datagram is tokenized on the server thread and again on the main thread: the two
// must not share their argument words.
TEST_F(FloodedMatchProcess, LobbyDatagramsFloodingTheQueryPortLeaveTheServerRunning) {
  BeginWithAPlayingMember();
  if (IsSkipped() || HasFatalFailure()) return;
  {
    // Intro requests (id 5) and keep-alives (id 4) with wrong challenges.
    QueryPortFlood intro(queryPort_, PlainLobbyDatagram(5), 2500, 4000);
    QueryPortFlood keepAlive(queryPort_, PlainLobbyDatagram(4), 2500, 4000);
    while (intro.Running() || keepAlive.Running()) Await(member_, "\nnever printed\n", 100);
  }
  SnapshotMark after = LastSnapshot(member_.Output());
  ASSERT_TRUE(Await(member_, "SNAPSHOT " + std::to_string(after.count + 20) + " ", 30000))
      << member_.Output() << Output();
  EXPECT_FALSE(member_.Has("DISCONNECT")) << member_.Output();
  // The flood's warnings are held back and counted.
  EXPECT_TRUE(WaitFor(" lines held back in the last 10 seconds\n", 30000)) << Output();
  End();
}

// Junk at the query port must not keep the member's packets waiting: its connection holds and
// its snapshots keep their rate, measured against the server's own clock.
TEST_F(FloodedMatchProcess, JunkFloodingTheQueryPortLeavesAMemberItsSnapshotRate) {
  BeginWithAPlayingMember();
  if (IsSkipped() || HasFatalFailure()) return;
  SnapshotMark first = LastSnapshot(member_.Output());
  ASSERT_TRUE(Await(member_, "SNAPSHOT " + std::to_string(first.count + 40) + " ", 60000)) << member_.Output();
  SnapshotMark before = LastSnapshot(member_.Output());
  double quietRate = static_cast<double>(before.count - first.count) / std::max(1, before.time - first.time);

  std::vector<uint8_t> junk(40, 0x5A);  // 5,000 a second: 200 KB/s
  QueryPortFlood flood(queryPort_, junk, 5000, 10000);
  ReadWhile(flood);
  flood.Join();
  SnapshotMark during = LastSnapshot(member_.Output());
  EXPECT_GE(flood.Sent(), 50000);
  int32_t serverMs = during.time - before.time;
  ASSERT_GT(serverMs, 5000) << member_.Output();
  double floodRate = static_cast<double>(during.count - before.count) / serverMs;
  EXPECT_GE(floodRate, 0.5 * quietRate) << "snapshots " << before.count << " -> " << during.count << " over "
                                        << serverMs << " ms of server time";
  EXPECT_FALSE(member_.Has("DISCONNECT")) << member_.Output();
  EXPECT_EQ(Output().find("EXE_TIMEDOUT"), std::string::npos) << Output();
  End();
}

}  // namespace
