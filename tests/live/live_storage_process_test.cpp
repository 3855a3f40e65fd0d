// The real server with the test lobby server's sample storage as its back end: it loads the
// sample playlist file once logged on, and gives up when the file is not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/server_process_fixture.h"
#include "lobby_server/auth_server.h"
#include "lobby_server/lobby_server.h"

namespace {

namespace fs = std::filesystem;

// Runs the server program as a child process against a lobby server and an auth server that live
// in the test, and judges it by its output and exit code. StartServer builds the child's arguments
// from the ports of those two servers, so each test calls StartBackEnd first.
class LiveStorageProcess : public ServerProcessFixture {
 protected:
  LiveStorageProcess() : ServerProcessFixture("qz_live_storage_") {}

  void StartBackEnd() {
    ASSERT_TRUE(lobbyServer_.start(lobby_));
    ASSERT_TRUE(authServer_.start(lobby_, auth_));
  }
  void StartServer() {
    StartProgram((fs::path(QZ_BINARY_DIR) / "bin" / "qz_ds").string(),
                 {"authAddr:127.0.0.1:" + std::to_string(authServer_.port()),
                  "lsgAddr:127.0.0.1:" + std::to_string(lobbyServer_.port())});
  }
  void TearDown() override {
    lobbyServer_.stop();
    authServer_.stop();
    ServerProcessFixture::TearDown();
  }

  lobby_server::Config lobby_;
  lobby_server::AuthConfig auth_;
  lobby_server::LobbyServer lobbyServer_;
  lobby_server::AuthServer authServer_;
};

TEST_F(LiveStorageProcess, TheServerLoadsTheSamplePlaylistFromTheSampleBackEnd) {
  StartBackEnd();
  StartServer();
  // The expected text stops at the opening bracket, so the check does not depend on the details
  // printed after it.
  ASSERT_TRUE(WaitFor("Loaded playlist file playlists_tu7.aggr (")) << Output();
  EXPECT_NE(Output().find("Fetching playlist file playlists_tu7.aggr (attempt 1)\n"), std::string::npos) << Output();
  EXPECT_EQ(Output().find("Unable to retrieve playlist"), std::string::npos) << Output();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(LiveStorageProcess, WithoutThePlaylistFileTheServerBails) {
  // Set before StartServer so that the child can inherit it; the last argument replaces a value
  // already present.
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // a dying process keeps its memory
  StartBackEnd();
  // Removed before the child runs, so its first request already finds no file.
  lobbyServer_.removePublisherFile("playlists_tu7.aggr");
  StartServer();
  EXPECT_NE(WaitExit(), 0);
  EXPECT_NE(Output().find("Unable to retrieve playlist [error code QV_NO_FILE]\n"), std::string::npos) << Output();
  EXPECT_NE(Output().find("Dedicated server bailing due to not being able to load playlist file: playlists_tu7.aggr\n"),
            std::string::npos)
      << Output();
}

}  // namespace
