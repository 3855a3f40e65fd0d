// Match-rule queries over the mode, the private-match setting and the match rules; perk names.
#include <gtest/gtest.h>

#include <string>

#include "common/error_trap.h"
#include "core/cmd.h"
#include "core/dvar.h"
#include "core/startup.h"
#include "core/strings.h"
#include "game/shared/bg_dvars.h"
#include "game/shared/bg_perks.h"
#include "game/shared/bg_rules.h"
#include "ui/match_rules.h"

namespace {

// Shutting the dvars down leaves the game's dvar pointers aimed at pool records that the next
// registration hands to other dvars; other tests in this program read them, so they are made
// live again, at their defaults.
void ShutDownDvarsAndRegisterTheGamesAgain() {
  // The order matters: the shutdown clears out the test's own dvars, and the system must be
  // initialised again before the two registrations can put the game's dvars back.
  Dvar_Shutdown();
  Dvar_Init();
  BG_RegisterDvars();
  BG_RegisterTeamDvars();
}

// Gives each test an empty dvar and command system and puts back the shared state afterwards. The
// match rules are one global record, so a copy is taken in SetUp and written back in TearDown;
// without it, one test's bot settings would leak into the next.
class MatchQueries : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    Dvar_Shutdown();
    Cmd_Shutdown();
    Cmd_Init();
    Dvar_Init();
    Dvar_AllowCreation();
    saved_ = *MatchRules_GetCurrent();
  }
  void TearDown() override {
    *MatchRules_GetCurrent() = saved_;
    // An empty command line selects the default mode again, so a mode chosen by the last table row
    // doesn't outlive the test.
    SelectMode("");
    ShutDownDvarsAndRegisterTheGamesAgain();
    ErrorTrapFixture::TearDown();
  }
  // Selects a mode the way startup does, from command line text. The earlier command line is reset
  // first so that the previous row's mode setting doesn't remain. The buffer is static, so the
  // split text stays valid after the function returns.
  static void SelectMode(const char* line) {
    static char buffer[COMMAND_LINE_SIZE];
    I_CopyTerminated(buffer, line, sizeof(buffer));
    Com_ResetCommandLineForTest();
    Com_SplitAndFilterCommandLine(buffer);
    Com_SelectGameMode();
  }
  MatchRulesData saved_{};
};

// Outside aliens mode, bots are on if the match is private, the bots flag is set or the connect
// type is not 0; connect type 2 also means fireteam. Aliens mode turns all of that off and raises
// the view height from 55 to 60. Agents depend only on maxAgents being above 0, whatever the mode.
// Bot data is loaded for bots or agents, but not in aliens mode, as the last row shows.
TEST_F(MatchQueries, BotsAgentsAndViewHeightByMode) {
  struct Case {
    const char* mode;
    bool privateMatch;
    int32_t botsFlag;
    uint8_t connectType;
    uint8_t agents;
    bool bots, botsOrAgents, loadBotData, fireteam, agentsOn;
    int32_t viewHeight;
  } cases[] = {
      {"", false, 0, 0, 0, false, false, false, false, false, 55},
      {"", true, 0, 0, 0, true, true, true, false, false, 55},
      {"", false, 1, 0, 0, true, true, true, false, false, 55},
      {"", false, 0, 2, 0, true, true, true, true, false, 55},
      {"", false, 0, 1, 0, true, true, true, false, false, 55},
      {"", false, 0, 0, 3, false, true, true, false, true, 55},
      {"+squadVsSquadMode 1", false, 0, 2, 0, true, true, true, true, false, 55},
      {"+aliensMode 1", true, 1, 2, 0, false, false, false, false, false, 60},
      {"+aliensMode 1", false, 0, 0, 4, false, true, false, false, true, 60},
  };
  // Defined here because SetUp leaves the dvar system without it.
  const Dvar* privateMatch = Dvar_DefineBool("xblive_privatematch", false, 0, "Current game is a private match");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.privateMatch ? " private" : ""));
    SelectMode(c.mode);
    DvarValue v{};
    v.enabled = c.privateMatch ? 1 : 0;
    Dvar_SetWithSource(privateMatch, v, DVAR_SOURCE_INTERNAL);
    MatchRulesData* rules = MatchRules_GetCurrent();
    rules->botsFlag = c.botsFlag;
    rules->botConnectType = c.connectType;
    rules->maxAgents = c.agents;
    EXPECT_EQ(BG_IsPrivateMatch(), c.privateMatch);
    EXPECT_EQ(BG_BotsEnabled(), c.bots);
    EXPECT_EQ(BG_BotsOrAgentsEnabled(), c.botsOrAgents);
    EXPECT_EQ(BG_ShouldLoadBotData(), c.loadBotData);
    EXPECT_EQ(BG_BotsFireteamMode(), c.fireteam);
    EXPECT_EQ(BG_AgentsEnabled(), c.agentsOn);
    EXPECT_EQ(BG_GetStandingViewHeight(), c.viewHeight);
    // The connect type is reported as stored, even when the mode turns bots off: the first aliens
    // row still reads 2.
    EXPECT_EQ(BG_GetBotsConnectType(), c.connectType);
  }
}

// SetUp has just rebuilt the dvar system and nothing here defines the setting, so the query has to
// cope with a failed lookup.
TEST_F(MatchQueries, PrivateMatchSettingMissingMeansPublic) { EXPECT_FALSE(BG_IsPrivateMatch()); }

// The four values differ, so a query that reads the wrong position or the wrong list can't pass.
TEST_F(MatchQueries, BotSettingsPerTeamPosition) {
  MatchRulesData* rules = MatchRules_GetCurrent();
  rules->botDifficulty[0] = 1;
  rules->botDifficulty[1] = 3;
  rules->botTeamSize[0] = 9;
  rules->botTeamSize[1] = 4;
  EXPECT_EQ(BG_GetBotsDifficulty(0), 1);
  EXPECT_EQ(BG_GetBotsDifficulty(1), 3);
  EXPECT_EQ(BG_GetBotsTeamSetting(0), 9);
  EXPECT_EQ(BG_GetBotsTeamSetting(1), 4);
}

// Positions 0 and 1 are the valid ones. Writes to 2 and -1 are dropped, leaving the difficulties
// at 1 and 3.
TEST_F(MatchQueries, SettersWriteTheCurrentRulesAndIgnoreOtherTeamPositions) {
  BG_SetMatchRulesBotConnectType(2);
  BG_SetMatchRulesBotDifficulty(0, 1);
  BG_SetMatchRulesBotDifficulty(1, 3);
  BG_SetMatchRulesBotDifficulty(2, 7);   // past the list
  BG_SetMatchRulesBotDifficulty(-1, 7);
  EXPECT_EQ(BG_GetBotsConnectType(), 2);
  EXPECT_TRUE(BG_BotsFireteamMode());
  EXPECT_EQ(BG_GetBotsDifficulty(0), 1);
  EXPECT_EQ(BG_GetBotsDifficulty(1), 3);
  EXPECT_EQ(MatchRules_GetCurrent()->botTeamSize[0], saved_.botTeamSize[0]);  // the byte after the list
}

// Valid slots run from 0 to SHELLSHOCK_SLOT_COUNT - 1. The count itself and -1 give null, so a
// caller with an unchecked slot number must test the result.
TEST(ShellshockSlots, OneRecordPerSlotAndNoneOutOfRange) {
  ASSERT_NE(BG_GetShellshockParams(0), nullptr);
  ASSERT_NE(BG_GetShellshockParams(SHELLSHOCK_SLOT_COUNT - 1), nullptr);
  EXPECT_NE(BG_GetShellshockParams(0), BG_GetShellshockParams(1));
  EXPECT_EQ(BG_GetShellshockParams(SHELLSHOCK_SLOT_COUNT), nullptr);
  EXPECT_EQ(BG_GetShellshockParams(-1), nullptr);
}

// Lookups ignore case. An unknown, empty or null perk name gives 53, and an unknown slot name
// gives 9, one past the last slot: "perk5" fails because only four perk slots exist.
TEST(Perks, NamesAndSlots) {
  struct Case {
    const char* name;
    int32_t id;
  } cases[] = {
      {"specialty_bulletaccuracy", 0}, {"specialty_noscopeoutline", 52}, {"SPECIALTY_Marathon", 14},
      {"specialty_coldblooded", 36},   {"specialty_unknown", 53},       {"", 53},
      {nullptr, 53},
  };
  for (const Case& c : cases) EXPECT_EQ(BG_PerkIndexForName(c.name), c.id) << (c.name ? c.name : "null");
  // The round trip also shows that no two perks share a name, since a lookup can return only one
  // index for it.
  for (int32_t i = 0; i < PERK_COUNT; ++i) EXPECT_EQ(BG_PerkIndexForName(BG_PerkName(i)), i);
  struct SlotCase {
    const char* name;
    int32_t slot;
  } slots[] = {{"perk1", 0}, {"PERK4", 3}, {"upgrade3", 6}, {"Equipment", 7}, {"proficiency", 8}, {"perk5", 9}};
  for (const SlotCase& c : slots) EXPECT_EQ(BG_PerkSlotIndexForName(c.name), c.slot) << c.name;
}

// Starts from an empty dvar system, so the perk dvars found in the test come from its own
// registration call. TearDown rebuilds the game's dvars for the tests that follow.
class PerkDvars : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    Dvar_Shutdown();
    Dvar_Init();
    Dvar_AllowCreation();
  }
  void TearDown() override {
    ShutDownDvarsAndRegisterTheGamesAgain();
    ErrorTrapFixture::TearDown();
  }
};

TEST_F(PerkDvars, RegisteredWithDefaultsAndOneRifleSetting) {
  BG_RegisterPerkDvars();
  const Dvar* rifle = Dvar_Find("perk_extendedMagsRifleAmmo");
  ASSERT_NE(rifle, nullptr);
  // Finding the dvar by name must lead to the very record the global struct points at, so a change
  // made through one is seen through the other.
  EXPECT_EQ(rifle, g_perkDvars.extendedMagsRifleAmmo);
  EXPECT_EQ(rifle->current.integer, 10);
  EXPECT_EQ(g_perkDvars.weapSpreadMultiplier->current.value, 0.65f);
  // Masked with DVAR_CHEAT because the dvar may carry other flags too.
  EXPECT_EQ(g_perkDvars.weapSpreadMultiplier->flags & DVAR_CHEAT, DVAR_CHEAT);
  EXPECT_STREQ(g_perkDvars.grenadeDeath->current.string, "frag_grenade_short_mp");
  EXPECT_EQ(g_perkDvars.parabolicAngle->domain.value.max, 180.0f);
  EXPECT_EQ(g_perkDvars.quickDrawSpeedScale->domain.value.min, 0.1f);
  EXPECT_EQ(g_perkDvars.footstepVolumeEnemy->current.value, 2.0f);
}

}  // namespace
