// Starts the real server binary, talks to it through its console and checks what it prints
// and how it ends.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lobby_server/auth_server.h"
#include "lobby_server/lobby_server.h"
#include "platform/socket.h"
#include "platform/spawn.h"

namespace {

namespace fs = std::filesystem;

class ServerProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("qz_process_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                         "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home_);
    fs::create_directories(home_);
    output_.assign(1 << 20, '\0');
  }
  void TearDown() override {
    if (child_) Plat_ReleaseChild(child_);
    fs::remove_all(home_);
  }

  static int32_t FreeUdpPort() {
    PlatSocket s = Plat_SocketCreate(PLAT_SOCKET_UDP, PLAT_AF_INET);
    const uint8_t loopback[4] = {127, 0, 0, 1};
    PlatSocketAddress a = Plat_SocketAddressIPv4(loopback, 0);
    PlatSocketAddress bound{};
    Plat_SocketBind(s, &a);
    Plat_SocketGetLocalAddress(s, &bound);
    Plat_SocketClose(s);
    return bound.port;
  }

  void Start(std::vector<std::string> args) {
    std::string binary = std::string(QZ_BINARY_DIR) + "/bin/qz_ds";
    // The sample zones beside the program are signed with the key pair of this build.
    argStore_ = {binary, "+set", "sys_fastfileKeyFile", QZ_PUBLIC_KEY};
    // Servers of tests running side by side each bind a game port of their own.
    argStore_.push_back("+set");
    argStore_.push_back("net_port");
    argStore_.push_back(std::to_string(FreeUdpPort()));
    for (auto& a : args) argStore_.push_back(a);
    argv_.clear();
    for (auto& a : argStore_) argv_.push_back(a.c_str());
    argv_.push_back(nullptr);
    child_ = Plat_SpawnChild(argv_.data(), home_.c_str());
    ASSERT_NE(child_, nullptr);
  }

  // Reads output until it contains text or the time runs out.
  bool WaitFor(const std::string& text, uint32_t timeoutMs = 20000) {
    for (uint32_t waited = 0; waited < timeoutMs; waited += 100) {
      if (Output().find(text) != std::string::npos) return true;
      Plat_ReadChildOutput(child_, 100, output_.data(), output_.size());
    }
    return Output().find(text) != std::string::npos;
  }

  int32_t WaitExit(uint32_t timeoutMs = 20000) {
    int32_t code = -1000;
    EXPECT_TRUE(Plat_WaitChild(child_, timeoutMs, output_.data(), output_.size(), &code)) << Output();
    return code;
  }

  std::string Output() const { return std::string(output_.c_str()); }

  std::string FindLog() const {
    for (const auto& entry : fs::recursive_directory_iterator(home_))
      if (entry.path().filename() == "console_mp_dedicated.log") {
        std::ifstream in(entry.path());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
      }
    return "<no log>";
  }

  fs::path home_;
  PlatChild* child_ = nullptr;
  std::vector<std::string> argStore_;
  std::vector<const char*> argv_;
  std::string output_;
};

TEST_F(ServerProcess, StartsRunsConsoleLinesAndQuitsWithZero) {
  Start({"+set", "ds_logfile", "1"});
  ASSERT_TRUE(WaitFor("Working directory: ")) << Output();
  EXPECT_NE(Output().find("version 3.8.7\n"), std::string::npos) << Output();
  EXPECT_NE(Output().find("Working directory: " + home_.string() + "\n"), std::string::npos) << Output();
  Plat_WriteChildInput(child_, "set sv_hostname \"lobby one\"\n");
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_NE(Output().find("]set sv_hostname \"lobby one\"\n"), std::string::npos) << Output();
  EXPECT_NE(Output().find("]quit\n"), std::string::npos) << Output();
  std::string log = FindLog();
  EXPECT_NE(log.find("] Working directory: "), std::string::npos) << log;
  EXPECT_EQ(log.rfind("[", 0), 0u) << log;
}

// The online endpoints are settings: pointed at the test lobby and its authentication
// service, the server logs on in its first frames.
TEST_F(ServerProcess, LogsOnToTheLobbyNamedByItsSettings) {
  lobby_server::Config config;
  lobby_server::LobbyServer lobby;
  lobby_server::AuthServer auth;
  ASSERT_TRUE(lobby.start(config));
  ASSERT_TRUE(auth.start(config, lobby_server::AuthConfig()));
  Start({"+set", "vl_development_servers", "1", "+set", "vl_auth_development_server",
         "127.0.0.1:" + std::to_string(auth.port()), "+set", "vl_lobby_development_server",
         "127.0.0.1:" + std::to_string(lobby.port())});
  ASSERT_TRUE(WaitFor("VL_LOGON_COMPLETE\n")) << Output();
  EXPECT_NE(Output().find("Starting VL connect: attempt 0"), std::string::npos) << Output();
  EXPECT_EQ(lobby.stats().logins, 1);
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(ServerProcess, QuitSignalsEndItCleanly) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    Start({});
    ASSERT_TRUE(WaitFor("Working directory: ")) << Output();
    Plat_SignalChild(child_, sig);
    EXPECT_EQ(WaitExit(), 0) << "signal " << sig;
    Plat_ReleaseChild(child_);
    child_ = nullptr;
    output_.assign(1 << 20, '\0');
  }
}

TEST_F(ServerProcess, EndOfInputDoesNotQuit) {
  Start({});
  ASSERT_TRUE(WaitFor("Working directory: ")) << Output();
  Plat_CloseChildInput(child_);
  int32_t code = 0;
  EXPECT_FALSE(Plat_WaitChild(child_, 500, output_.data(), output_.size(), &code)) << "exited with " << code;
  Plat_SignalChild(child_, SIGTERM);
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(ServerProcess, AFatalErrorPrintsTheBannerAndExitsWithMinusOne) {
  // A server configuration whose path cannot be built is a fatal error during start-up.
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // a dying process keeps its memory
  Start({"+set", "sv_config", std::string(300, 'a') + ".cfg"});
  EXPECT_EQ(WaitExit(), 255);
  EXPECT_NE(Output().find("-----------\nSys_Error: Error during initialization:\n"), std::string::npos) << Output();
  EXPECT_EQ(Output().find("Working directory: "), std::string::npos) << "start-up must not go on";
}

TEST_F(ServerProcess, RunsTheSampleServerConfiguration) {
  fs::create_directories(home_ / "main");
  fs::copy_file(fs::path(QZ_SOURCE_DIR) / "content" / "main" / "ds.cfg", home_ / "main" / "ds.cfg");
  Start({"+set", "ds_logfile", "1"});
  ASSERT_TRUE(WaitFor("Working directory: ")) << Output();
  EXPECT_NE(Output().find("Executing server config \"ds.cfg\"\n"), std::string::npos) << Output();
  EXPECT_EQ(Output().find("could not be read"), std::string::npos) << Output();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_NE(FindLog().find("Working directory: "), std::string::npos);
}

TEST_F(ServerProcess, AMissingServerConfigurationIsReported) {
  Start({"+set", "sv_config", "missing.cfg"});
  ASSERT_TRUE(WaitFor("Working directory: ")) << Output();
  EXPECT_NE(Output().find("Executing server config \"missing.cfg\"\n"), std::string::npos) << Output();
  EXPECT_NE(Output().find("Error: Dedicated Server Config \"missing.cfg\" could not be read\n"), std::string::npos)
      << Output();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(ServerProcess, NoLogWithoutDsLogfile) {
  Start({});
  ASSERT_TRUE(WaitFor("Working directory: ")) << Output();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_EQ(FindLog(), "<no log>");
}

TEST_F(ServerProcess, MapsSpawnAndShutDownWithTheirLogLines) {
  Start({"+set", "ds_logfile", "1"});
  ASSERT_TRUE(WaitFor("Working directory: ")) << Output();
  Plat_WriteChildInput(child_, "map ../mp_sample\n");
  ASSERT_TRUE(WaitFor("WARNING: invalid map name")) << Output();
  Plat_WriteChildInput(child_, "map mp_nowhere\n");
  ASSERT_TRUE(WaitFor("Can't find map: mp_nowhere\n")) << Output();
  Plat_WriteChildInput(child_, "map maps/mp/MP_Sample.d3dbsp\n");
  ASSERT_TRUE(WaitFor("Spawn map (mp_sample, war) complete.\n")) << Output();
  EXPECT_NE(Output().find("Spawning map: mp_sample, gametype war\nServer: mp_sample\n"), std::string::npos) << Output();
  Plat_WriteChildInput(child_, "map mp_sample\n");
  ASSERT_TRUE(WaitFor("Spawning map: mp_sample, gametype war\nServer: mp_sample\nSpawn map (mp_sample, war) complete.\n"
                      "-----------------------------------\n"))
      << Output();
  Plat_WriteChildInput(child_, "killserver\n");
  ASSERT_TRUE(WaitFor("----- Server Shutdown -----\n---------------------------\n")) << Output();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
  std::string log = FindLog();
  EXPECT_NE(log.find("Spawn map (mp_sample, war) complete."), std::string::npos) << log;
  EXPECT_NE(log.find("----- Server Shutdown -----"), std::string::npos) << log;
}

}  // namespace
