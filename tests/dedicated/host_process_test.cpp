// The real server's host: its start-up lines and the shutdown marker, at start and while idle.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/socket.h"
#include "platform/spawn.h"
#include "common/sample_back_end.h"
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
  SampleBackEnd backEnd;
  std::string why;
  if (!backEnd.Start(home_, &why)) GTEST_SKIP() << why;
  Start(backEnd.ServerArgs(105));
  bool created = WaitFor("Changing state 'DSLStateInited' -> 'DSLStateSessionCreated'\n") &&
                 WaitFor("Host called vlCreateSessionComplete and got sessionId ");
  EXPECT_TRUE(created) << Output();
  std::vector<lobby_server::PublishedSession> sessions = backEnd.lobby().publishedSessions();
  ASSERT_EQ(sessions.size(), 1u) << Output();
  EXPECT_EQ(sessions[0].buildNumber, 15215);
  EXPECT_EQ(sessions[0].dataCentreId, 105u);
  EXPECT_EQ(sessions[0].parkList, 9000);
  EXPECT_NE(Output().find("No parklist supplied - defaulting to 9000\n"), std::string::npos) << Output();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

}  // namespace
