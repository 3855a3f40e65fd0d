// The in-process match: the server starts on the sample content, the free-for-all on the
// sample arena fills with the stand-ins, the bots of its bot step and the agents of the arena's
// script, a fight runs for a while, with the AI's frame steps on and then off, and the server
// shuts down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/match_harness.h"
#include "core/cmd.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/print.h"

namespace {

TEST(MatchHarness, TheSampleMatchFillsFightsAndShutsDown) {
  MatchHarness::Options options;
  std::string why;
  ASSERT_TRUE(MatchHarness::Start(options, &why)) << why;

  // Everyone comes in within the first seconds of play; the agents all spawn at once and may
  // fall in the fight before the last bot is in.
  int32_t mostAgents = 0;
  for (int32_t frame = 0; frame < 200; ++frame) {
    MatchHarness::DriveStandIns(true);
    MatchHarness::Frame();
    mostAgents = std::max(mostAgents, MatchHarness::LivingAgents());
  }
  EXPECT_EQ(MatchHarness::ActiveStandIns(), options.standIns);
  EXPECT_EQ(MatchHarness::ActiveBots(), options.maxPlayers - options.standIns);
  EXPECT_EQ(mostAgents, options.agents);

  // A fight, then the same match without the AI's frame steps; the match keeps running.
  const int32_t before = svs.time;
  for (int32_t i = 0; i < 200; ++i) {
    MatchHarness::DriveStandIns(true);
    MatchHarness::Frame();
  }
  // The fight is real: someone scored or an agent fell.
  EXPECT_TRUE(MatchHarness::ScoresSeen() > 0 || MatchHarness::LivingAgents() < options.agents);
  // Without the AI's frame steps the bots stand where they are.
  SV_SetAIFramesOn(false);
  auto frames = [](int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      MatchHarness::DriveStandIns(false);
      MatchHarness::Frame();
    }
  };
  frames(5);
  // (a bot dead at the start may respawn elsewhere: only those alive throughout count)
  float origins[18][2] = {};
  bool alive[18] = {};
  for (int32_t n = 0; n < 18; ++n) {
    std::memcpy(origins[n], g_entities[n].world.origin, sizeof(origins[n]));
    alive[n] = g_entities[n].health > 0;
  }
  frames(45);
  int32_t stood = 0;
  for (int32_t n = 0; n < svs.clientCount && n < 18; ++n) {
    if (svs.clients[n].botKind != CLIENT_BOT || !alive[n] || g_entities[n].health <= 0) continue;
    ++stood;
    EXPECT_NEAR(g_entities[n].world.origin[0], origins[n][0], 1.0f) << n;
    EXPECT_NEAR(g_entities[n].world.origin[1], origins[n][1], 1.0f) << n;
  }
  EXPECT_GT(stood, 0);
  SV_SetAIFramesOn(true);
  EXPECT_EQ(svs.time - before, 250 * 50);
  EXPECT_TRUE(SV_IsRunning());
  EXPECT_FALSE(Com_IsErrorActive());
  EXPECT_EQ(MatchHarness::ActiveStandIns(), options.standIns);

  // Plays on for a while, then everyone is in and every agent has been alive at once.
  auto everyoneBack = [&](int32_t frames) {
    int32_t most = 0;
    for (int32_t frame = 0; frame < frames; ++frame) {
      MatchHarness::DriveStandIns(true);
      MatchHarness::Frame();
      most = std::max(most, MatchHarness::LivingAgents());
    }
    EXPECT_EQ(MatchHarness::ActiveStandIns(), options.standIns);
    EXPECT_EQ(MatchHarness::ActiveBots(), options.maxPlayers - options.standIns);
    EXPECT_EQ(most, options.agents);
    EXPECT_FALSE(Com_IsErrorActive());
  };

  // A restarted match begins again with everyone in and every agent alive.
  MatchHarness::Restart();
  everyoneBack(100);

  // A full restart that keeps the clients, as an operator's map_restart after a change of game
  // type makes it: the map spawns again on a fresh game, the players stay and play on.
  const uint8_t serverId = SV_GetServerIdByte();
  SV_MapRestart(1, true);
  ASSERT_TRUE(SV_IsRunning());
  EXPECT_NE(SV_GetServerIdByte(), serverId);
  everyoneBack(200);

  // The operator's next map after the game folder changed reads that folder's files and runs
  // its config; the players come back and play on.
  const std::filesystem::path mod = MatchHarness::detail::Home() / "mods" / "testmod";
  std::filesystem::create_directories(mod);
  std::ofstream(mod / "qz_mod_note.txt") << "from the mod";
  std::ofstream(mod / "config_mp.cfg") << "seta qz_mod_config 7\n";
  void* text = nullptr;
  EXPECT_LT(FS_ReadFile("qz_mod_note.txt", &text), 0) << "the mod folder is read before the change";
  // The console log goes on in the same file across the change.
  Dvar_SetIntByName("ds_logfile", 1);
  Com_PrintToChannel(CON_CHANNEL_SERVER, "qz line before the change\n");
  ASSERT_TRUE(Com_IsConsoleLogOpen());
  Dvar_SetFromString(Dvar_Find("fs_game"), "mods/testmod");
  Cmd_ExecuteTextNow(0, 0, "map mp_stadium\n");
  ASSERT_TRUE(SV_IsRunning());
  Com_PrintToChannel(CON_CHANNEL_SERVER, "qz line after the change\n");
  Com_FlushConsoleLog();
  {
    std::ifstream in(MatchHarness::detail::Home() / "main" / "console_mp_dedicated.log");
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_NE(log.str().find("qz line before the change"), std::string::npos);
    EXPECT_NE(log.str().find("Spawn map (mp_stadium, dm) complete."), std::string::npos);
    EXPECT_NE(log.str().find("qz line after the change"), std::string::npos);
  }
  ASSERT_EQ(FS_ReadFile("qz_mod_note.txt", &text), 12);
  EXPECT_STREQ(static_cast<const char*>(text), "from the mod");
  FS_FreeFile(text);
  Cmd_ExecuteBuffer(0, 0);
  const Dvar* modConfig = Dvar_Find("qz_mod_config");
  ASSERT_NE(modConfig, nullptr) << "the mod's config did not run";
  EXPECT_STREQ(Dvar_CurrentToString(modConfig), "7");
  everyoneBack(200);

  MatchHarness::Stop();
  EXPECT_FALSE(SV_IsRunning());
}

}  // namespace
