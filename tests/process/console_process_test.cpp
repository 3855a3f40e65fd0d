// The server console commands typed into the real server's console.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/server_process_fixture.h"
#include "platform/spawn.h"

namespace {

class ConsoleProcess : public ServerProcessFixture {
 protected:
  ConsoleProcess() : ServerProcessFixture("qz_console_") {}

  void Start() { StartProgram(std::string(QZ_BINARY_DIR) + "/bin/qz_ds", {}); }

  // Types the line and waits for what it must print right after its echo.
  bool Expect(const std::string& line, const std::string& printed) {
    Plat_WriteChildInput(child_, (line + "\n").c_str());
    return WaitFor("]" + line + "\n" + printed);
  }
};

TEST_F(ConsoleProcess, CommandsPrintTheirTexts) {
  Start();
  ASSERT_TRUE(WaitFor("Working directory: ")) << Output();
  for (const char* line : {"status", "kickClient 1", "ban Someone", "dumpuser Someone", "unban Someone"})
    EXPECT_TRUE(Expect(line, "Server is not running.\n")) << line << "\n" << Output();
  EXPECT_TRUE(Expect("map", "Usage: map <map name>\n")) << Output();

  Plat_WriteChildInput(child_, "map mp_stadium\n");
  ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, war) complete.\n")) << Output();
  EXPECT_TRUE(Expect("status",
                     "map: mp_stadium\n"
                     "num score ping guid                             name            lastmsg address               "
                     "qport rate\n"
                     "--- ----- ---- -------------------------------- --------------- ------- --------------------- "
                     "----- -----\n"
                     "\n"))
      << Output();
  EXPECT_TRUE(Expect("serverinfo", "Server info settings:\n")) << Output();
  EXPECT_NE(Output().find("\nsv_hostname         "), std::string::npos) << Output();
  EXPECT_TRUE(Expect("kickClient 3", "Client 3 is not active\n")) << Output();
  EXPECT_TRUE(Expect("kickClient 3x", "Bad slot number: 3x\n")) << Output();
  EXPECT_TRUE(Expect("banClient 40", "Bad client slot: 40\n")) << Output();
  EXPECT_TRUE(Expect("kick Nobody", "Player \"Nobody\" is not on the server.\n")) << Output();
  EXPECT_TRUE(Expect("dumpuser", "Usage: dumpuser \"user name\"\n")) << Output();
  EXPECT_TRUE(Expect("drop", "Usage: drop \"player name\" <optional reason>\ndrop all = kick everyone\n")) << Output();
  EXPECT_TRUE(Expect("tempBanClient", "Usage: tempBanClient <client number> <optional reason>\n")) << Output();

  // A fast restart keeps the map; killserver ends it.
  Plat_WriteChildInput(child_, "fast_restart\n");
  Plat_WriteChildInput(child_, "status\n");
  ASSERT_TRUE(WaitFor("]fast_restart\n")) << Output();
  ASSERT_TRUE(WaitFor("]status\nmap: mp_stadium\n")) << Output();
  EXPECT_EQ(Output().find("gametype war\nServer: mp_stadium\n", Output().find("]fast_restart\n")), std::string::npos)
      << "a fast restart spawns nothing";
  // Another game type makes the restart a full one; the running game keeps its own type
  // through the spawn.
  Plat_WriteChildInput(child_, "set g_gametype dm\n");
  Plat_WriteChildInput(child_, "fast_restart\n");
  ASSERT_TRUE(WaitFor("Spawning map: mp_stadium, gametype dm\n")) << Output();
  ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, war) complete.\n")) << Output();
  Plat_WriteChildInput(child_, "killserver\n");
  ASSERT_TRUE(WaitFor("----- Server Shutdown -----\n")) << Output();
  EXPECT_TRUE(Expect("status", "Server is not running.\n")) << Output();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

// A ban file left by an earlier run is read by the next one: unban rewrites it.
TEST_F(ConsoleProcess, UnbanRewritesTheBanFileOfTheHomeFolder) {
  namespace fs = std::filesystem;
  Start();
  ASSERT_TRUE(WaitFor("Working directory: ")) << Output();
  Plat_WriteChildInput(child_, "map mp_stadium\n");
  ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, war) complete.\n")) << Output();
  // The game folder below the home folder is where the server writes.
  fs::path folder;
  for (const auto& entry : fs::recursive_directory_iterator(home_))
    if (entry.is_directory() && entry.path().filename() == "main") folder = entry.path();
  if (folder.empty()) folder = home_ / "main";
  fs::create_directories(folder);
  std::ofstream(folder / "permanent.ban", std::ios::binary) << "g1 Cheater\r\ng2 Other\r\n";
  EXPECT_TRUE(Expect("unban cheater", "")) << Output();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
  std::ifstream in(folder / "permanent.ban", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "g2 Other\r\n");
}

// The sample key-binding script runs at start-up, and the bind commands typed on the console
// take any arguments quietly.
TEST_F(ConsoleProcess, TheSampleKeyBindingScriptAndTypedBindsRunQuietly) {
  namespace fs = std::filesystem;
  fs::create_directories(home_ / "main");
  fs::copy_file(fs::path(QZ_SOURCE_DIR) / "content" / "main" / "keys_mp.cfg", home_ / "main" / "keys_mp.cfg");
  Start();
  ASSERT_TRUE(WaitFor("Working directory: ")) << Output();
  const std::vector<std::string> lines = {"bind TAB", "bind TAB +nosuch", "bind_swap TAB MOUSE1", "bind_swap TAB",
                                          "unbind", "unbind 0x", "bindaxis A_NOSUCH",
                                          "bindaxis A_LSTICK_X VA_SIDE MAP_NOSUCH", "unbindallaxis", "unbindall",
                                          "exec keys_mp.cfg", "quit"};
  std::string echoes;
  for (const std::string& line : lines) {
    Plat_WriteChildInput(child_, (line + "\n").c_str());
    echoes += "]" + line + "\n";
  }
  EXPECT_EQ(WaitExit(), 0);
  // Nothing but the echoes: no usage, warning or error line between them.
  EXPECT_NE(Output().find(echoes), std::string::npos) << Output();
}

}  // namespace
