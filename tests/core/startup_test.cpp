/*
 * Checks how a command line is cut into entries at plus signs and newlines, filtered by prefix,
 * and then read for the game mode and for early dvar values. Split() loads one line into a shared
 * entry list, and the functions under test read that list afterwards. Since this state outlives a
 * test, Split() clears the list before filling it, and the fixture rebuilds the commands and dvars
 * around its tests. The last test checks the player and bandwidth steps at their thresholds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/error_trap.h"
#include "core/cmd.h"
#include "core/dvar.h"
#include "core/startup.h"
#include "core/strings.h"
#include "core/threads.h"

namespace {

std::vector<std::string> Split(const std::string& line) {
  // Static, so the split text outlives the call: tests run Com_SelectGameMode() or
  // Com_ApplyStartupVariable() after Split() has returned.
  static char buffer[COMMAND_LINE_SIZE];
  I_CopyTerminated(buffer, line.c_str(), sizeof(buffer));
  Com_ResetCommandLineForTest();
  Com_SplitAndFilterCommandLine(buffer);
  std::vector<std::string> entries;
  for (int32_t i = 0; i < Com_GetCommandLineEntryCount(); ++i) entries.push_back(Com_GetCommandLineEntry(i));
  return entries;
}

// A rejected piece stays in the list as an empty entry, and the text before the first plus sign is
// entry 0, so "+safe+dvar_restart" gives three empty entries. A newline ends an entry too, so a
// newline followed by a plus sign leaves an extra empty one.
TEST(CommandLine, SplitAndPrefixFilter) {
  struct Case {
    std::string line;
    std::vector<std::string> entries;
  } cases[] = {
      {"a+b+c", {"", "", ""}},
      {"+set net_port 28961+map_rotate", {"", "set net_port 28961", ""}},
      {"+SET x 1\n+coreMode 1+start_map_rotate", {"", "SET x 1", "", "coreMode 1", "start_map_rotate"}},
      {"+connect_lobby 1+aliensMode 1+squadVsSquadMode 0", {"", "connect_lobby 1", "aliensMode 1", "squadVsSquadMode 0"}},
      {"+setx 1+set", {"", "", ""}},  // the prefix includes its trailing blank
      {"+safe+dvar_restart", {"", "", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.line), c.entries) << c.line;
}

TEST(CommandLine, AtMostThirtyTwoEntries) {
  std::string line;
  for (int i = 0; i < 40; ++i) line += "+set a" + std::to_string(i) + " 1";
  auto entries = Split(line);
  // Entry 0 is the empty text before the first plus sign, so entry 30 holds a29. Entry 31 is the
  // last slot and keeps the uncut rest from a30 on.
  ASSERT_EQ(entries.size(), 32u);
  EXPECT_EQ(entries[30], "set a29 1");
  EXPECT_EQ(entries[31].rfind("set a30 1+set a31 1+", 0), 0u) << entries[31];
}

TEST(CommandLine, GameModeLastChangingCommandWins) {
  Cmd_Init();
  struct Case {
    std::string line;
    int32_t mode;
  } cases[] = {
      {"+aliensMode 1+squadVsSquadMode 1", GAME_MODE_SQUAD_VS_SQUAD},
      {"+squadVsSquadMode 1+aliensMode 1", GAME_MODE_ALIENS},
      {"+coreMode 1", GAME_MODE_CORE},
      {"+aliensMode 0", GAME_MODE_CORE},
      {"+aliensMode 1+coreMode 1", GAME_MODE_CORE},
  };
  for (const Case& c : cases) {
    Split(c.line);
    Com_SelectGameMode();
    EXPECT_EQ(Com_GetGameMode(), c.mode) << c.line;
  }
  Com_ResetCommandLineForTest();
}

class StartupVariables : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    Dvar_Shutdown();
    Cmd_Shutdown();
    Cmd_Init();
    Dvar_Init();
    Dvar_AllowCreation();
  }
  void TearDown() override {
    Com_ResetCommandLineForTest();
    Dvar_Shutdown();
    ErrorTrapFixture::TearDown();
  }
};

TEST_F(StartupVariables, OnlyExactNamesGivenWithSetApplyEarly) {
  Split("+set net_port 28961+set NET_IP 1.2.3.4+seta net_queryPort 5+set query_port");
  for (const char* name : {"net_port", "net_ip", "net_queryPort", "query_port"}) Com_ApplyStartupVariable(name);
  const Dvar* port = Dvar_Find("net_port");
  ASSERT_NE(port, nullptr);
  EXPECT_STREQ(Dvar_CurrentToString(port), "28961");
  EXPECT_TRUE(port->flags & DVAR_EXTERNAL) << "created from text before its registration";
  EXPECT_EQ(Dvar_Find("net_ip"), nullptr) << "the name comparison keeps case";
  EXPECT_EQ(Dvar_Find("net_queryPort"), nullptr) << "only set counts";
  // A later registration takes the early value over.
  const Dvar* registered = Dvar_DefineInt("net_port", 28960, 0, 65535, 0, "Network port");
  // The default given here is 28960, so 28961 can only come from the early set.
  EXPECT_EQ(registered->current.integer, 28961);
}

TEST_F(StartupVariables, SafeModeIsNeverSeenThroughTheFilter) {
  // "+safe" matches no accepted prefix and is blanked during the split, so the later check finds
  // nothing.
  Split("+safe+set a 1");
  EXPECT_FALSE(Com_IsSafeMode());
}

TEST(CoreDvars, PlayerCountsAndBandwidthFollowTheirDvars) {
  Dvar_Init();
  Com_RegisterCoreDvars();
  // Pairs such as 5.69 and 5.7 show that the threshold itself already belongs to the higher step.
  struct {
    float ghz;
    int32_t players;
  } speeds[] = {{1.0f, 2}, {5.69f, 2}, {5.7f, 8}, {6.0f, 12}, {8.99f, 12}, {9.0f, 18}};
  for (auto& s : speeds) EXPECT_EQ(Com_PlayersForCpuSpeed(s.ghz), s.players) << s.ghz;
  struct {
    int32_t players;
    int32_t bandwidth;
  } bands[] = {{1, 100000}, {2, 100000}, {3, 200000}, {8, 400000}, {12, 600000}, {13, 900000}, {18, 900000}};
  for (auto& b : bands) EXPECT_EQ(Com_BandwidthForPlayers(b.players), b.bandwidth) << b.players;
  const Dvar* cfg = Dvar_Find("sv_config");
  ASSERT_NE(cfg, nullptr);
  EXPECT_STREQ(cfg->current.string, "ds.cfg");
  EXPECT_EQ(cfg->flags, static_cast<uint32_t>(DVAR_CONFIG));
  Dvar_Shutdown();
}

}  // namespace
