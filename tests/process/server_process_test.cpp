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
#include "fastfile_writer/fastfile_container_writer.h"
#include "fastfile_writer/fastfile_keys.h"
#include "fastfile_writer/zone_assets_writer.h"
#include "platform/spawn.h"
#include "common/server_process_fixture.h"

namespace {

namespace fs = std::filesystem;

class ServerProcess : public ServerProcessFixture {
 protected:
  ServerProcess() : ServerProcessFixture("qz_process_") {}

  void Start(std::vector<std::string> args) { StartProgram(std::string(QZ_BINARY_DIR) + "/bin/qz_ds", args); }

  void Restart() {
    if (child_) Plat_ReleaseChild(child_);
    child_ = nullptr;
    output_.assign(1 << 20, '\0');
  }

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

// Pointed at the test lobby and its authentication service, by the endpoint settings or by
// the command-line keys authAddr and lsgAddr, the server logs on in its first frames.
TEST_F(ServerProcess, LogsOnToTheLobbyItIsPointedAt) {
  lobby_server::Config config;
  lobby_server::LobbyServer lobby;
  lobby_server::AuthServer auth;
  ASSERT_TRUE(lobby.start(config));
  ASSERT_TRUE(auth.start(config, lobby_server::AuthConfig()));
  const std::string authAddr = "127.0.0.1:" + std::to_string(auth.port());
  const std::string lsgAddr = "127.0.0.1:" + std::to_string(lobby.port());
  const std::vector<std::string> cases[] = {
      {"+set", "vl_development_servers", "1", "+set", "vl_auth_development_server", authAddr, "+set",
       "vl_lobby_development_server", lsgAddr},
      {"authAddr:" + authAddr, "lsgAddr:" + lsgAddr},
  };
  int logins = 0;
  for (const std::vector<std::string>& args : cases) {
    output_.assign(output_.size(), '\0');
    Start(args);
    ASSERT_TRUE(WaitFor("VL_LOGON_COMPLETE\n")) << Output();
    EXPECT_NE(Output().find("Starting VL connect: attempt 0"), std::string::npos) << Output();
    EXPECT_NE(Output().find("Online endpoints: authentication " + authAddr + ", lobby " + lsgAddr), std::string::npos)
        << Output();
    EXPECT_EQ(lobby.stats().logins, ++logins);
    Plat_WriteChildInput(child_, "quit\n");
    EXPECT_EQ(WaitExit(), 0);
    Plat_ReleaseChild(child_);
    child_ = nullptr;
  }
}

// An authentication service that takes the request and then stays silent, or stops in the
// middle of the ticket, costs the server one attempt: the retry logs on.
TEST_F(ServerProcess, AStalledAuthenticationServiceIsRetried) {
  struct Case {
    const char* name;
    bool silent;
    int32_t replyBytes;
  } cases[] = {{"silent", true, -1}, {"result and a cut record", false, 4 + 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    lobby_server::Config config;
    lobby_server::LobbyServer lobby;
    lobby_server::AuthServer auth;
    lobby_server::AuthConfig stalled;
    stalled.silent = c.silent;
    stalled.replyBytes = c.replyBytes;
    stalled.stalledRequests = 1;
    ASSERT_TRUE(lobby.start(config));
    ASSERT_TRUE(auth.start(config, stalled));
    Start({"authAddr:127.0.0.1:" + std::to_string(auth.port()), "lsgAddr:127.0.0.1:" + std::to_string(lobby.port())});
    ASSERT_TRUE(WaitFor("VL_AUTH_FAILED: no ticket from 127.0.0.1:", 40000)) << Output();
    ASSERT_TRUE(WaitFor("Starting VL connect: attempt 1")) << Output();
    ASSERT_TRUE(WaitFor("VL_LOGON_COMPLETE\n", 40000)) << Output();
    EXPECT_EQ(auth.requests(), 2);
    EXPECT_EQ(lobby.stats().logins, 1);
    Plat_WriteChildInput(child_, "quit\n");
    EXPECT_EQ(WaitExit(), 0);
  }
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

// A fault leaves a crash report with a backtrace in the server's dumps folder, where the
// fixture finds it and shows it (and fails the test) before the home goes.
TEST_F(ServerProcess, AFaultLeavesACrashReportThatTheFixtureFinds) {
  Start({});
  ASSERT_TRUE(WaitFor("Working directory: ")) << Output();
  Plat_SignalChild(child_, SIGSEGV);
  EXPECT_EQ(WaitExit(), 128 + SIGSEGV) << Output();
  const std::vector<std::string> reports = CrashReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find(home_.string() + "/dumps/qz_ds.CL#"), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find("signal: 11 (SIGSEGV)\n"), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find("backtrace:\n"), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find("\nend\n"), std::string::npos) << reports[0];
  // With addr2line at hand the frames are read out as functions of the server.
  if (fs::exists("/usr/bin/addr2line")) {
    EXPECT_NE(reports[0].find("CrashHandler(int, siginfo_t*, void*) at "), std::string::npos) << reports[0];
  }
  // This crash is the test's own: the fixture's check stays for every other test.
  fs::remove_all(home_ / "dumps");
  signalExit_ = 0;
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

// A home folder the log cannot be made in (a plain file stands where it should be): the
// operator is told once, and the server runs on.
TEST_F(ServerProcess, ALogFileThatCannotBeOpenedIsReportedOnce) {
  std::ofstream(home_ / "main") << "not a folder";
  Start({"+set", "ds_logfile", "1"});
  ASSERT_TRUE(WaitFor("Working directory: ")) << Output();
  Plat_WriteChildInput(child_, "set after_start 1\n");
  ASSERT_TRUE(WaitFor("]set after_start 1\n")) << Output();
  const std::string report =
      "WARNING: could not open the console log console_mp_dedicated.log in \"" + home_.string() + "\": nothing is logged\n";
  std::string out = Output();
  size_t first = out.find(report);
  EXPECT_NE(first, std::string::npos) << out;
  EXPECT_EQ(out.find(report, first + 1), std::string::npos) << out;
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
  Plat_WriteChildInput(child_, "map ../mp_stadium\n");
  ASSERT_TRUE(WaitFor("WARNING: invalid map name")) << Output();
  Plat_WriteChildInput(child_, "map mp_nowhere\n");
  ASSERT_TRUE(WaitFor("Can't find map: mp_nowhere\n")) << Output();
  Plat_WriteChildInput(child_, "map maps/mp/MP_Stadium.d3dbsp\n");
  ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, war) complete.\n")) << Output();
  // The first spawn builds the match rules (for the game's agent count) before its "Server:" line.
  EXPECT_NE(Output().find("Spawning map: mp_stadium, gametype war\n[InitializeMatchRules] Attempting to load war.recipe "
                          "defaults\nServer: mp_stadium\n"),
            std::string::npos)
      << Output();
  // The arena's light entity names a light of the map's list, so it stays.
  EXPECT_EQ(Output().find("names primary light"), std::string::npos) << Output();
  Plat_WriteChildInput(child_, "map mp_stadium\n");
  ASSERT_TRUE(WaitFor("Spawning map: mp_stadium, gametype war\nServer: mp_stadium\ngamename: QZ9\n")) << Output();
  ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, war) complete.\n-----------------------------------\n")) << Output();
  Plat_WriteChildInput(child_, "killserver\n");
  ASSERT_TRUE(WaitFor("----- Server Shutdown -----\n---------------------------\n")) << Output();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
  std::string log = FindLog();
  EXPECT_NE(log.find("Spawn map (mp_stadium, war) complete."), std::string::npos) << log;
  EXPECT_NE(log.find("----- Server Shutdown -----"), std::string::npos) << log;
}

// The sample arena's zone holds a real collision map: the map spawn loads and checks it.
TEST_F(ServerProcess, TheSampleArenaSpawns) {
  Start({});
  ASSERT_TRUE(WaitFor("Working directory: ")) << Output();
  Plat_WriteChildInput(child_, "map mp_stadium\n");
  // The first game builds the match rules on the way: their line comes between.
  ASSERT_TRUE(WaitFor("Spawning map: mp_stadium, gametype war\n")) << Output();
  ASSERT_TRUE(WaitFor("defaults\nServer: mp_stadium\n")) << Output();
  ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, war) complete.\n")) << Output();
  EXPECT_EQ(Output().find("Disc read error"), std::string::npos) << Output();
  // The game module started on the arena and ran its settle frames.
  EXPECT_NE(Output().find("gamename: QZ9\ngamedate: Jan 16 2014\n"), std::string::npos) << Output();
  Plat_WriteChildInput(child_, "killserver\n");
  ASSERT_TRUE(WaitFor("----- Server Shutdown -----\n")) << Output();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

// A zone cut to one byte is fatal on the database thread while the main thread is still
// starting: the process must end with the fatal banner, without destroying what the main
// thread still uses (the sanitizer reports such a use) and without hanging.
TEST_F(ServerProcess, ADamagedStartUpZoneEndsTheProcessCleanly) {
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // a dying process keeps its memory
  fs::path program = MakeProgramFolder();
  for (const char* zone : {"ui_mp", "common_mp"}) {
    fs::path file = program / (std::string(zone) + ".ff");
    fs::resize_file(file, 1);
    for (int run = 0; run < 8; ++run) {
      SCOPED_TRACE(std::string(zone) + " run " + std::to_string(run));
      Restart();
      StartProgram((program / "qz_ds").string(), {});
      EXPECT_EQ(WaitExit(), 255);
      EXPECT_NE(Output().find("Sys_Error: Disc read error '" + std::string(zone) + "'"), std::string::npos) << Output();
      EXPECT_EQ(Output().find("AddressSanitizer"), std::string::npos) << Output();
    }
    fs::copy_file(fs::path(QZ_BINARY_DIR) / "bin" / (std::string(zone) + ".ff"), file,
                  fs::copy_options::overwrite_existing);
  }
}

TEST_F(ServerProcess, AZoneThatIsNotARegularFileIsRefusedWithoutBlocking) {
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  fs::path program = MakeProgramFolder();
  fs::remove(program / "ui_mp.ff");
  std::string fifo = (program / "ui_mp.ff").string();
  const char* mkfifo[] = {"/usr/bin/mkfifo", fifo.c_str(), nullptr};
  PlatChild* maker = Plat_SpawnChild(mkfifo, nullptr);
  ASSERT_NE(maker, nullptr);
  char ignored[256] = {};
  int32_t made = -1;
  ASSERT_TRUE(Plat_WaitChild(maker, 10000, ignored, sizeof(ignored), &made));
  Plat_ReleaseChild(maker);
  ASSERT_EQ(made, 0);
  StartProgram((program / "qz_ds").string(), {});
  EXPECT_EQ(WaitExit(), 255);
  EXPECT_NE(Output().find("Could not find zone 'ui_mp'\n"), std::string::npos) << Output();
}

// A signal's quit does not queue behind a "wait" that holds command buffer 0.
TEST_F(ServerProcess, QuitSignalsEndItWhileAWaitHoldsTheCommandBuffer) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    Restart();
    Start({});
    ASSERT_TRUE(WaitFor("Working directory: ")) << Output();
    Plat_WriteChildInput(child_, "wait 2147483647\nset after_wait 1\n");
    ASSERT_TRUE(WaitFor("]set after_wait 1\n")) << Output();
    Plat_SignalChild(child_, sig);
    EXPECT_EQ(WaitExit(10000), 0) << "signal " << sig << Output();
  }
}

TEST_F(ServerProcess, NoConsoleLineIsLostAndOverlongLinesAreRefused) {
  Start({});
  ASSERT_TRUE(WaitFor("Working directory: ")) << Output();
  // More lines in one write than one frame takes, a line far past the limit, and a line just
  // past it: every ordinary line runs, in order; the long ones are refused by name.
  std::string text;
  for (int i = 0; i < 100; ++i) text += "set console_line_" + std::to_string(i) + " " + std::to_string(i) + "\n";
  text += "set overlong " + std::string(100000, 'x') + "\n";
  text += "set just_over " + std::string(506 - 14 + 1, 'y') + "\n";
  text += "set just_fits " + std::string(506 - 14, 'z') + "\n";
  text += "set console_line_last 1\n";
  Plat_WriteChildInput(child_, text.c_str());
  ASSERT_TRUE(WaitFor("]set console_line_last 1\n")) << Output().substr(0, 4000);
  std::string out = Output();
  size_t at = 0;
  for (int i = 0; i < 100; ++i) {
    std::string echo = "]set console_line_" + std::to_string(i) + " " + std::to_string(i) + "\n";
    size_t found = out.find(echo, at);
    ASSERT_NE(found, std::string::npos) << echo;
    at = found;
  }
  EXPECT_NE(out.find("Console line of 100013 characters refused: at most 506 are allowed\n"), std::string::npos);
  EXPECT_NE(out.find("Console line of 507 characters refused: at most 506 are allowed\n"), std::string::npos);
  EXPECT_NE(out.find("]set just_fits " + std::string(506 - 14, 'z') + "\n"), std::string::npos);
  EXPECT_EQ(out.find("]set overlong"), std::string::npos);
  EXPECT_EQ(out.find("]set just_over"), std::string::npos);
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

// A start-up zone holding an asset without a name is damaged wherever it comes in the
// start-up order.
TEST_F(ServerProcess, AStartUpZoneWithANamelessAssetIsADiscReadError) {
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  fs::path program = MakeProgramFolder();
  std::string error;
  FFWFileOptions options;
  ASSERT_TRUE(FFW_ReadWholeFile((fs::path(QZ_PUBLIC_KEY).parent_path() / "fastfile_private.der").c_str(),
                                &options.privateKey, &error))
      << error;
  for (const char* zoneName : {"code_post_gfx_mp", "ui_mp", "common_mp"}) {
    SCOPED_TRACE(zoneName);
    FFWZone zone;
    ASSERT_TRUE(FFW_AddRawFile(&zone, "before.cfg", "set before 1\n", 13, &error)) << error;
    FFWRecord header = FFW_MakeRecord(FFW_RAWFILE_HEADER_SIZE);
    FFW_SetU64(&header, 0, 0);  // no name
    FFW_SetU32(&header, 8, 1);
    FFW_SetU64(&header, 16, FFW_PTR_FOLLOWS);
    FFWPieces body;
    FFW_EnterBlock(&body, FFW_BLOCK_MAIN);
    const uint8_t byte = 0x78;
    FFW_AddBytes(&body, &byte, 1, 1);
    FFW_LeaveBlock(&body);
    FFW_AddAsset(&zone, ASSET_TYPE_RAWFILE, FFW_AssetReferencePieces(ASSET_TYPE_RAWFILE, header, body));
    fs::path file = program / (std::string(zoneName) + ".ff");
    fs::path saved = program / "saved.ff";
    fs::rename(file, saved);
    ASSERT_TRUE(FFW_WriteFastFile(program.c_str(), zoneName, zone, options, &error)) << error;
    Restart();
    StartProgram((program / "qz_ds").string(), {});
    EXPECT_EQ(WaitExit(), 255);
    EXPECT_NE(Output().find("Sys_Error: Disc read error '" + std::string(zoneName) + "'"), std::string::npos)
        << Output();
    fs::remove(file);
    fs::rename(saved, file);
  }
}

TEST_F(ServerProcess, AnInvalidFastfileKeyIsNamedAsSuch) {
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  fs::path key = home_ / "garbage.der";
  std::ofstream(key) << std::string(300, '\x5a');
  Start({"+set", "sys_fastfileKeyFile", key.string()});
  EXPECT_EQ(WaitExit(), 255);
  EXPECT_NE(Output().find("Sys_Error: The fastfile public key '" + key.string() + "' is invalid"), std::string::npos)
      << Output();
  EXPECT_EQ(Output().find("Disc read error"), std::string::npos) << Output();
}

}  // namespace

namespace {
size_t CountOf(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// Renderer settings exist on the server: a value given on the command line survives their
// registration, and the map changes and shutdown release the zones' renderer data cleanly.
TEST_F(ServerProcess, RendererSettingsAndMapChanges) {
  Start({"+set", "r_ssaoScriptScale", "0.5"});
  ASSERT_TRUE(WaitFor("Working directory: ")) << Output();
  Plat_WriteChildInput(child_, "r_ssaoScriptScale\n");
  ASSERT_TRUE(WaitFor("\"r_ssaoScriptScale\" is: \"0.5\" default: \"1\"\n")) << Output();
  for (int round = 0; round < 2; ++round) {
    Plat_WriteChildInput(child_, "map mp_stadium\n");
    // Reads on in 100 ms slices until the round's line has arrived.
    auto waitCount = [&](const std::string& line) {
      for (int slice = 0; slice < 300 && CountOf(Output(), line) < static_cast<size_t>(round + 1); ++slice)
        WaitFor("\x01", 100);
      return CountOf(Output(), line) >= static_cast<size_t>(round + 1);
    };
    ASSERT_TRUE(waitCount("Spawn map (mp_stadium, war) complete.\n")) << Output();
    Plat_WriteChildInput(child_, "killserver\n");
    ASSERT_TRUE(waitCount("----- Server Shutdown -----\n")) << Output();
  }
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_EQ(Output().find("ERROR"), std::string::npos) << Output();
  EXPECT_EQ(Output().find("WARNING: "), std::string::npos) << Output();
}

// A change to another map unloads the last map's zones (what they held that others still point
// at becomes its type's default) and loads the next map's; back again works the same way.
TEST_F(ServerProcess, AMapChangeUnloadsTheLastMapAndPlaysTheNext) {
  Start({});
  ASSERT_TRUE(WaitFor("Working directory: ")) << Output();
  const char* const maps[] = {"mp_stadium", "mp_stadium2", "mp_stadium"};
  for (size_t i = 0; i < std::size(maps); ++i) {
    Plat_WriteChildInput(child_, (std::string("map ") + maps[i] + "\n").c_str());
    const std::string line = std::string("Spawn map (") + maps[i] + ", war) complete.\n";
    const size_t wanted = i == 2 ? 2 : 1;
    for (int slice = 0; slice < 300 && CountOf(Output(), line) < wanted; ++slice) WaitFor("\x01", 100);
    ASSERT_GE(CountOf(Output(), line), wanted) << Output();
  }
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0) << Output();
  EXPECT_EQ(Output().find("ERROR"), std::string::npos) << Output();
}
}  // namespace
