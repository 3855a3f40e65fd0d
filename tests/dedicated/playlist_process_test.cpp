// The playlist steps of the real server: the sample playlist parsed from the sample back end,
// a lobby host's start naming a playlist and rotation offset, a start with an offset the
// playlist lacks, and an acquire naming another playlist version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/sample_back_end.h"
#include "common/server_process_fixture.h"

namespace {

// Runs the real server binary against the sample back end, lets a lobby host tool join it, and
// judges the outcome by the lines the server prints and by the query tool's reply. Begin comes
// first in each test: it fills the session id and key that StartLobbyHost passes on and picks the
// query port that QueryInfo asks. From there the tests wait for log lines instead of sleeping, so
// the exact wording of those lines is part of what they check.
class PlaylistProcess : public ServerProcessFixture {
 protected:
  PlaylistProcess() : ServerProcessFixture("qz_playlist_process_") {}

  void Begin() {
    std::string why;
    // The skip returns only from Begin, not from the test that called it, which is why each test
    // asks IsSkipped() right afterwards.
    if (!backEnd_.Start(home_, &why)) GTEST_SKIP() << why;
    std::vector<std::string> args = backEnd_.ServerArgs();
    queryPort_ = FreeUdpPort();
    args.insert(args.end(), {"+set", "query_port", std::to_string(queryPort_), "+set", "query_address", "127.0.0.1",
                             "+set", "query_challenge", "Plword"});
    StartProgram(std::string(QZ_BINARY_DIR) + "/bin/qz_ds", args);
    // The credentials are asked for only once the server has reported its session, because the
    // lobby host must present that session's id and key.
    ASSERT_TRUE(WaitFor("Host called vlCreateSessionComplete and got sessionId ", 60000)) << Output();
    ASSERT_TRUE(backEnd_.SessionCredentials(&id_, &key_)) << Output();
  }

  void StartLobbyHost(ToolProcess* host, std::vector<std::string> more) {
    std::vector<std::string> args = {"--connect", "127.0.0.1:" + std::to_string(gamePort_), "--id", id_,
                                     "--key", key_, "--map", "mp_stadium", "--member", "0:1001",
                                     "--game-seconds", "60", "--seconds", "90"};
    // The caller's options come last, after the common ones. A failed assertion below leaves only
    // this helper, so callers check HasFatalFailure().
    args.insert(args.end(), more.begin(), more.end());
    ASSERT_TRUE(host->Start("qz_lobby_host", args, home_));
    ASSERT_TRUE(Await(*host, "ACQUIRED 0x", 60000)) << host->Output() << Output();
  }

  // Waits for the tool's text and keeps reading the server's output meanwhile, so what the server
  // prints during a long wait does not pile up unread.
  bool Await(ToolProcess& tool, const std::string& text, uint32_t timeoutMs = 20000) {
    return tool.WaitFor(text, timeoutMs, [this] { Plat_ReadChildOutput(child_, 10, output_.data(), output_.size()); });
  }

  // The query tool's info reply.
  std::string QueryInfo() {
    // The strings in store own the text that argv points to, so store must stay alive and
    // unchanged until the tool has been spawned.
    std::vector<std::string> store = {std::string(QZ_BINARY_DIR) + "/bin/qz_query", "--server",
                                      "127.0.0.1:" + std::to_string(queryPort_), "--word", "Plword", "info"};
    std::vector<const char*> argv;
    for (auto& a : store) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    PlatChild* tool = Plat_SpawnChild(argv.data(), home_.c_str());
    if (!tool) return "";
    std::string out(1 << 16, '\0');
    int32_t code = -1000;
    Plat_WaitChild(tool, 30000, out.data(), out.size(), &code);
    Plat_ReleaseChild(tool);
    // The buffer starts as 65536 zero bytes. Building the result from c_str() ends it at the first
    // zero, which drops the unused tail.
    return std::string(out.c_str());
  }

  int32_t queryPort_ = 0;

  SampleBackEnd backEnd_;
  std::string id_, key_;
};

TEST_F(PlaylistProcess, TheLobbysPlaylistEntryIsAppliedWhenTheGameStarts) {
  Begin();
  if (IsSkipped()) return;
  EXPECT_TRUE(WaitFor("Playlist: 1/64 gametypes, 3/41 playlists, 0/20 categories (0 parse errors)\n")) << Output();
  ToolProcess host;
  // Names entry 0 of playlist 0 together with version 1, the version that is already loaded.
  StartLobbyHost(&host, {"--playlist", "0", "--rotation", "0", "--playlist-version", "1"});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, war) complete.\n", 60000)) << Output();
  // The acquire named the loaded version: no other file is asked for.
  EXPECT_EQ(Output().find("Fetching playlist file playlists_tu7.aggr1"), std::string::npos) << Output();
  // The query port tells the entry's map and game type.
  std::string info = QueryInfo();
  EXPECT_NE(info.find("  mapname = mp_stadium\n"), std::string::npos) << info;
  EXPECT_NE(info.find("  g_gametype = war\n"), std::string::npos) << info;
}

TEST_F(PlaylistProcess, AStartNamingAnOffsetThePlaylistLacksIsRefusedAndTheNextIsTaken) {
  Begin();
  if (IsSkipped()) return;
  ToolProcess host;
  // The first start names offset 5 and is refused. The same host then starts again with offset 0,
  // so one run covers both the refusal and the recovery.
  StartLobbyHost(&host, {"--rotation", "5", "--restart-after", "3", "--restart-rotation", "0"});
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(WaitFor("Game start refused: the playlist entry cannot be applied\n", 30000)) << Output();
  // The refusal takes the server back to the acquired state and not out of the session, which is
  // what lets the second start be taken.
  EXPECT_TRUE(WaitFor("Changing state 'DSLStateGameStarting' -> 'DSLStateAcquired'\n")) << Output();
  EXPECT_TRUE(Await(host, "RESTARTED 0")) << host.Output();
  EXPECT_TRUE(WaitFor("Spawn map (mp_stadium, war) complete.\n", 60000)) << Output();
}

TEST_F(PlaylistProcess, AnAcquireNamingAnotherVersionAsksForThatVersionsFile) {
  Begin();
  if (IsSkipped()) return;
  // Waits until the playlists are parsed, so that the acquire below meets a loaded version that
  // differs from 2.
  ASSERT_TRUE(WaitFor("(0 parse errors)\n")) << Output();
  ToolProcess host;
  StartLobbyHost(&host, {"--playlist-version", "2"});
  ASSERT_FALSE(HasFatalFailure());
  // The requested version becomes the suffix of the file name: version 2 asks for
  // playlists_tu7.aggr2.
  EXPECT_TRUE(WaitFor("Fetching playlist file playlists_tu7.aggr2", 30000)) << Output();
  // The back end has no such file: the loaded playlists stay.
  EXPECT_TRUE(WaitFor("Playlist version change refused: playlists_tu7.aggr2 is not available, keeping "
                      "playlists_tu7.aggr\n",
                      30000))
      << Output();
}

}  // namespace
