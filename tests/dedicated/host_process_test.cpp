// The real server's host: its start-up lines and the shutdown marker, at start and while idle.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lobby_server/auth_server.h"
#include "lobby_server/lobby_server.h"
#include "platform/socket.h"
#include "platform/spawn.h"
#include "common/server_process_fixture.h"

namespace {

namespace fs = std::filesystem;

class HostProcess : public ServerProcessFixture {
 protected:
  HostProcess() : ServerProcessFixture("qz_host_process_") {}

  void SetUp() override {
    ServerProcessFixture::SetUp();
    // The marker is looked for beside the program: each test has a program folder of its own.
    program_ = MakeProgramFolder();
    fs::create_directories(program_ / "machinecfg");
  }

  void Start(std::vector<std::string> args) { StartProgram((program_ / "qz_ds").string(), args); }

  void CreateMarker() { std::ofstream(program_ / "machinecfg" / "k7shutdown.dat") << ""; }

  fs::path program_;
};

TEST_F(HostProcess, StartsInitedWithItsStartUpLines) {
  Start({});
  ASSERT_TRUE(WaitFor("Changing state 'DSLStateNone' -> 'DSLStateInited'\n")) << Output();
  std::string out = Output();
  EXPECT_NE(out.find("gentity=15008B, player state=13056B, client session=928B\n"), std::string::npos) << out;
  EXPECT_NE(out.find("svs=39681B, svs.archive=4105kB, "), std::string::npos) << out;
  EXPECT_NE(out.find("Build number is "), std::string::npos) << out;
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(HostProcess, AMarkerAtStartEndsTheProcessWithZeroBeforeTheHostStarts) {
  CreateMarker();
  Start({});
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_EQ(Output().find("DSLStateInited"), std::string::npos) << Output();
}

TEST_F(HostProcess, AMarkerWhileIdleIsSeenWithinAboutFiveSeconds) {
  Start({});
  ASSERT_TRUE(WaitFor("Changing state 'DSLStateNone' -> 'DSLStateInited'\n")) << Output();
  CreateMarker();
  ASSERT_TRUE(WaitFor("Shutdown requested, we're idle, we're outta here\n", 12000)) << Output();
  EXPECT_NE(Output().find("Shutdown requested at "), std::string::npos) << Output();
  EXPECT_EQ(WaitExit(), 0);
}

// The real server with the test lobby server as its back end (and a discovery server, which
// the online network needs before it starts) logs on and creates its session.
TEST_F(HostProcess, WithABackEndTheServerLogsOnAndCreatesItsSession) {
  lobby_server::Config lobby;
  lobby_server::AuthConfig auth;
  lobby_server::LobbyServer lobbyServer;
  lobby_server::AuthServer authServer;
  ASSERT_TRUE(lobbyServer.start(lobby));
  ASSERT_TRUE(authServer.start(lobby, auth));
  // The network looks for discovery on its fixed port of each named host.
  std::string discoveryOutput(4096, '\0');
  std::string discoveryBin = (fs::path(QZ_BINARY_DIR) / "bin" / "qz_discovery_server").string();
  const char* discoveryArgs[] = {discoveryBin.c_str(), "--primary", "127.0.0.1:3074", "--alternate", "127.0.0.2:3075",
                                 "--seconds", "60", nullptr};
  PlatChild* discovery = Plat_SpawnChild(discoveryArgs, home_.c_str());
  ASSERT_NE(discovery, nullptr);
  for (int i = 0; i < 50 && std::string(discoveryOutput.c_str()).find("READY") == std::string::npos; ++i)
    Plat_ReadChildOutput(discovery, 100, discoveryOutput.data(), discoveryOutput.size());
  if (std::string(discoveryOutput.c_str()).find("READY") == std::string::npos) {
    Plat_ReleaseChild(discovery);
    GTEST_SKIP() << "the discovery port 3074 on loopback is taken: " << discoveryOutput.c_str();
  }

  std::vector<std::string> args;
  for (const char* dvar : {"vl_stun_server_us", "vl_stun_server_eu", "vl_stun_server_jp", "vl_stun_server_au"})
    args.insert(args.end(), {"+set", dvar, "127.0.0.1"});
  args.push_back("authAddr:127.0.0.1:" + std::to_string(authServer.port()));
  args.push_back("lsgAddr:127.0.0.1:" + std::to_string(lobbyServer.port()));
  args.push_back("dcid:105");
  Start(args);
  bool created = WaitFor("Changing state 'DSLStateInited' -> 'DSLStateSessionCreated'\n") &&
                 WaitFor("Host called vlCreateSessionComplete and got sessionId ");
  EXPECT_TRUE(created) << Output();
  std::vector<lobby_server::PublishedSession> sessions = lobbyServer.publishedSessions();
  ASSERT_EQ(sessions.size(), 1u) << Output();
  EXPECT_EQ(sessions[0].buildNumber, 15215);
  EXPECT_EQ(sessions[0].dataCentreId, 105u);
  EXPECT_EQ(sessions[0].parkList, 9000);
  EXPECT_NE(Output().find("No parklist supplied - defaulting to 9000\n"), std::string::npos) << Output();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
  Plat_ReleaseChild(discovery);
  lobbyServer.stop();
  authServer.stop();
}

}  // namespace
