// The sample game types' limits in the real server: the sample content gives them defaults that
// the command line and the server configuration replace, the game keeps the value when its game
// type defines the setting, and each game type's time limit ends its game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/server_process_fixture.h"
#include "platform/spawn.h"

namespace {

class GameLimitsProcess : public ServerProcessFixture {
 protected:
  GameLimitsProcess() : ServerProcessFixture("qz_game_limits_process_") {}

  // The setting's value as the console shows it: copied into the one text setting the console
  // prints by its bare name, then printed ("-" when there is no such setting).
  std::string Value(const std::string& name) {
    const std::string printed = "\"sv_config\" is: \"";
    const size_t before = Output().size();
    Plat_WriteChildInput(child_, ("set sv_config -\nsetfromdvar sv_config " + name + "\nsv_config\n").c_str());
    for (int slice = 0; slice < 100 && Output().find(printed, before) == std::string::npos; ++slice) WaitFor("\x01", 100);
    const std::string out = Output();
    const size_t at = out.find(printed, before);
    if (at == std::string::npos) return "<not printed>";
    const size_t from = at + printed.size();
    return out.substr(from, out.find_first_of("^\"", from) - from);
  }
};

struct LimitsCase {
  const char* name;
  std::vector<std::string> args;
  const char* dsCfg;  // the home's main/ds.cfg, none when null
  const char* scoreLimit;
  const char* timeLimit;
  const char* warTimeLimit;
};

// The server configuration runs after the command line's commands: its value holds.
const LimitsCase kLimitsCases[] = {
    {"the sample defaults", {}, nullptr, "30", "10", "10"},
    {"the command line", {"+set", "scr_dm_scorelimit", "5", "+set", "scr_war_timelimit", "0"}, nullptr, "5", "10", "0"},
    {"ds.cfg over the command line",
     {"+set", "scr_dm_timelimit", "7"},
     "seta scr_dm_timelimit 3\nseta scr_dm_scorelimit 0\n",
     "0",
     "3",
     "10"},
};

TEST_F(GameLimitsProcess, TheSampleLimitsAreDefaultsThatTheCommandLineAndTheConfigurationReplace) {
  for (const LimitsCase& c : kLimitsCases) {
    SCOPED_TRACE(c.name);
    if (child_) {
      Plat_ReleaseChild(child_);
      child_ = nullptr;
    }
    output_.assign(output_.size(), '\0');
    std::filesystem::remove_all(home_ / "main");
    if (c.dsCfg) {
      std::filesystem::create_directories(home_ / "main");
      std::ofstream(home_ / "main" / "ds.cfg") << c.dsCfg;
    }
    std::vector<std::string> args = {"+set", "g_gametype", "dm"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    StartProgram(std::string(QZ_BINARY_DIR) + "/bin/qz_ds", args);
    ASSERT_TRUE(WaitFor("Working directory: ")) << Output();
    // The free-for-all's game start defines its score limit (default 0): the value set before
    // holds in the game.
    Plat_WriteChildInput(child_, "map mp_stadium\n");
    ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, dm) complete.\n")) << Output();
    EXPECT_EQ(Value("scr_dm_scorelimit"), c.scoreLimit);
    EXPECT_EQ(Value("scr_dm_timelimit"), c.timeLimit);
    EXPECT_EQ(Value("scr_war_timelimit"), c.warTimeLimit);
    Plat_WriteChildInput(child_, "quit\n");
    EXPECT_EQ(WaitExit(), 0);
  }
}

// A game started from the console, with a time limit of three seconds and no other limit; the
// host logs the end of the game.
TEST_F(GameLimitsProcess, EachSampleGameTypeEndsOnItsTimeLimit) {
  for (const char* gameType : {"dm", "war"}) {
    SCOPED_TRACE(gameType);
    if (child_) {
      Plat_ReleaseChild(child_);
      child_ = nullptr;
    }
    output_.assign(output_.size(), '\0');
    const std::string type(gameType);
    StartProgram(std::string(QZ_BINARY_DIR) + "/bin/qz_ds",
                 {"+set", "g_gametype", type, "+set", "scr_" + type + "_scorelimit", "0", "+set",
                  "scr_" + type + "_timelimit", "0.05"});
    ASSERT_TRUE(WaitFor("Working directory: ")) << Output();
    Plat_WriteChildInput(child_, "map mp_stadium\n");
    ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, " + type + ") complete.\n")) << Output();
    EXPECT_TRUE(WaitFor("Server game ended: '", 30000)) << Output();
    Plat_WriteChildInput(child_, "quit\n");
    EXPECT_EQ(WaitExit(), 0);
  }
}

}  // namespace
