// The AI frame: the expensive-work token, the think variants and command delivery.
#include <gtest/gtest.h>

#include "ai/bots/agent.h"
#include "ai/bots/bot_think.h"
#include "ai_bots/bot_fixture.h"
#include "core/cmd_notify.h"
#include "core/info_string.h"
#include "game/shared/bg_events.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "core/hunk.h"
#include "core/print.h"

namespace {

class BotFrame : public BotFixture {};

TEST_F(BotFrame, TheTokenPassesToTheNextEligibleBotOnly) {
  Client(2, 1, CLIENT_BOT);
  Client(4, 2, CLIENT_HUMAN);  // not bot-driven
  Client(6, 2, CLIENT_BOT);
  Client(8, 0, CLIENT_BOT);  // team 0 takes no part
  struct Step {
    int32_t caller;
    bool searched;
    int32_t cursor;
  } steps[] = {
      {-1, false, 2},  // the frame moves it from 0 to the first candidate
      {5, false, 2},   // only the holder passes it on
      {2, true, 2},    // a full path search this frame keeps it where it is
      {2, false, 6},
      {6, false, 41},  // never past the last slot within a frame
      {-1, false, 2},  // the next frame wraps round
  };
  for (const Step& s : steps) {
    fullPathSearchDone = s.searched;
    Bot_NextExpensiveAI(s.caller);
    EXPECT_EQ(expensiveAICursor, s.cursor) << s.caller;
  }
  // With no candidate at all the cursor walks a full circle and stays.
  for (int32_t n : {2, 6}) g_entities[n].sentientRec->eTeam = 3;
  expensiveAICursor = 7;
  Bot_NextExpensiveAI(-1);
  EXPECT_EQ(expensiveAICursor, 7);
}

TEST_F(BotFrame, ThinkVariantsAndTheirCommands) {
  struct Case {
    const char* name;
    std::function<void(gentity*)> setup;
    uint32_t buttons;
    bool keepsWeapon;
    bool idle;
  };
  const Case cases[] = {
      {"inactive team", [](gentity* e) { e->sentientRec->eTeam = 0; }, 0, false, true},
      {"scripted", [](gentity* e) { e->gameClient->frame.controlFlags |= 0x10; }, 0x308, false, true},
      {"dead", [](gentity* e) { e->health = 0; }, 0, true, false},
      {"just spawned", [](gentity* e) { e->gameClient->playerState.moveFlags |= MOVEF_SPAWN_HOLD; }, 0, true, false},
      {"off the graph", [](gentity*) {}, 0, true, false},
  };
  for (const Case& c : cases) {
    gentity* ent = Client(1, 1, CLIENT_BOT);
    AIState* ai = &g_botClientAI[1];
    ServerClient* client = &svs.clients[1];
    client->lastCmd = {};
    client->lastCmd.buttonBits = 0xffffffffu;
    client->lastCmd.selectedWeapon = 9;
    client->lastCmd.selectedOffhand = 3;
    client->lastCmd.moveForward = 127;
    ent->gameClient->playerState.currentWeapon = 4;
    c.setup(ent);
    ai->brain.brainIdleTime = 0;
    UserCmd cmd;
    Bot_ClientThink(client, &cmd);
    EXPECT_EQ(cmd.time, svs.time) << c.name;
    EXPECT_EQ(cmd.buttonBits, c.buttons) << c.name;
    EXPECT_EQ(cmd.moveForward, 127) << c.name;  // kept from the last command
    EXPECT_EQ(cmd.selectedWeapon, c.keepsWeapon ? 4u : 9u) << c.name;
    EXPECT_EQ(cmd.selectedOffhand, c.keepsWeapon ? 0 : 3) << c.name;
    EXPECT_EQ(ai->brain.brainIdleTime, c.idle ? level.time : 0) << c.name;
    Bot_ClearClientAIArea(1);
    Sentient_Free(ent->sentientRec);
    ent->sentientRec = nullptr;
    g_clients[1] = {};
  }
}

std::vector<std::string>& SeenCommands() {
  static std::vector<std::string> seen;
  return seen;
}
void SeeCommand(int32_t, ScrStringId name) { SeenCommands().push_back(ScrStr_ToText(name)); }
void NoAbort() {}

// Scripts waiting on a bot's key commands hear them when the bot's command changes against its
// previous one: attack pressed and released, standing up, changing stance.
TEST_F(BotFrame, ABotsCommandChangesReachThePlayerCommandNotifies) {
  static const CmdNotifyTargets targets = {SeeCommand, NoAbort};
  Cmd_SetNotifyTargetsForTest(&targets);
  for (const char* c : {"+attack", "-attack", "+goStand", "+stance"}) Cmd_RegisterNotification(-1, c, c);
  gentity* ent = Client(1, 1, CLIENT_BOT);
  AIState* ai = &g_botClientAI[1];
  PlayerState& ps = ent->gameClient->playerState;
  struct Case {
    const char* what;
    uint32_t before, now, stance;
    std::vector<std::string> heard;
  } cases[] = {
      {"starts firing", 0, 0x1, 0, {"+attack"}},
      {"keeps firing", 0x1, 0x1, 0, {}},
      {"stops firing", 0x1, 0, 0, {"-attack"}},
      {"crouched, lets go", 0x200, 0, MOVEF_CROUCH, {"+goStand"}},
      {"crouched, holds crouch", 0x200, 0x200, MOVEF_CROUCH, {}},
      {"prone, goes to crouch", 0x100, 0x200, MOVEF_PRONE, {"+stance"}},
      {"standing, jumps while firing", 0, 0x401, 0, {"+attack", "+goStand"}},
      {"crouched, jumps holding crouch", 0x200, 0x600, MOVEF_CROUCH, {}},
      {"prone, jumps holding prone", 0x100, 0x500, MOVEF_PRONE, {}},
      {"standing, crouches", 0, 0x200, 0, {"+stance"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SeenCommands().clear();
    svs.clients[1].lastCmd.buttonBits = c.before;
    ps.moveFlags = c.stance;
    UserCmd cmd{};
    cmd.buttonBits = c.now;
    Bot_NotifyCommandChanges(ai, &cmd);
    EXPECT_EQ(SeenCommands(), c.heard);
  }
  Cmd_ClearNotifications();
  Cmd_SetNotifyTargetsForTest(nullptr);
}

TEST_F(BotFrame, PausedBotsSendCommandsWithoutButtons) {
  Client(1, 1, CLIENT_BOT);
  svs.clients[1].lastCmd.buttonBits = 0x401;
  Dvar_SetIntByName("sv_paused", 1);
  UserCmd cmd;
  Bot_ClientThink(&svs.clients[1], &cmd);
  EXPECT_EQ(cmd.buttonBits, 0u);
  EXPECT_EQ(cmd.time, svs.time);
  Dvar_SetIntByName("sv_paused", 0);
}

TEST_F(BotFrame, ABotWithoutABoundStateGetsNoCommand) {
  Client(1, 1, CLIENT_BOT);
  Bot_ClearClientAIArea(1);
  UserCmd cmd{};
  cmd.time = 123;
  Bot_ClientThink(&svs.clients[1], &cmd);
  EXPECT_EQ(cmd.time, 0);
}

TEST_F(BotFrame, SpectatingBotsPassButtonsOnly) {
  gentity* ent = Client(1, 1, CLIENT_BOT);
  ent->gameClient->session.sessionState = SESS_SPECTATOR;
  ent->gameClient->frame.heldButtons = 0x1;
  UserCmd cmd{};
  cmd.buttonBits = 0x5;
  cmd.moveForward = 100;
  Bot_SpectatorUsercmd(&svs.clients[1], &cmd);
  EXPECT_EQ(svs.clients[1].lastCmd.buttonBits, 0x5u);
  EXPECT_EQ(svs.clients[1].lastCmd.moveForward, 0);
  EXPECT_EQ(ent->gameClient->frame.previousButtons, 0x1u);
  EXPECT_EQ(ent->gameClient->frame.heldButtons, 0x5u);
  EXPECT_EQ(ent->gameClient->frame.newButtons & 0x4u, 0x4u);
}

TEST_F(BotFrame, PerceptionGivesEverySlotOneFullUpdateInFourteenFrames) {
  // The periodic update redraws the aim height bias; count the changes per slot.
  const int32_t slots[] = {0, 5, 13, 14, 17};
  for (int32_t n : slots) Client(n, 1 + (n & 1), CLIENT_BOT);
  int32_t updates[18] = {};
  for (int32_t f = 0; f < 28; ++f) {
    level.frameNum = f;
    for (int32_t n : slots) g_botClientAI[n].brain.aimHeightBias = -1.0f;
    AI_RunPerceptionFrame();
    for (int32_t n : slots)
      if (g_botClientAI[n].brain.aimHeightBias != -1.0f) ++updates[n];
  }
  for (int32_t n : slots) EXPECT_EQ(updates[n], 2) << n;
}

TEST_F(BotFrame, AHumanTakingABotsNameRenamesTheBotAtItsNextFullUpdate) {
  TextTable names("mp/namesTable.csv", "bot0,Ace\nbot1,Blitz\n");
  Link(&names);
  Client(0, 1, CLIENT_BOT);
  Client(3, 2, CLIENT_HUMAN);
  std::snprintf(svs.clients[0].name, sizeof(svs.clients[0].name), "Ace");
  std::snprintf(svs.clients[3].name, sizeof(svs.clients[3].name), "ace");
  SV_SetUserinfo(0, "\\name\\Ace");
  level.frameNum = 14;  // slot 0's full update
  AI_RunPerceptionFrame();
  char info[1024];
  SV_GetUserinfo(0, info, sizeof(info));
  EXPECT_STREQ(Info_ValueForKey(info, "name"), "Blitz");
}

// The frame asks every AI of a side whether its enemies are revealed to it; an agent under the
// animation-class AI keeps other words where the bot brain keeps its player-state pointer, so
// the answer must come from the agent's own player state.
TEST_F(BotFrame, AnAnimationClassAgentIsAskedAboutRevealedEnemiesThroughItsOwnState) {
  aiTeamModeFFA = 1;
  gentity* bot = Client(2, 1, CLIENT_BOT);
  gentity* agent = &g_entities[AI_FIRST_AGENT_ENTITY];
  agent->isLive = 1;
  agent->entityState.entityNum = AI_FIRST_AGENT_ENTITY;
  agent->entityState.kind = ET_AGENT;
  agent->agentRec = &g_agents[0];
  std::memset(static_cast<void*>(&g_agents[0]), 0, sizeof(Agent));
  AIState* ai = &g_agentAI[0];
  ai->head.entity = agent;
  ai->agentAIMark = 1;
  // What the agent AI's own fields leave in the brain's pointer word (a float's bits).
  const uintptr_t stray = 0x42b40124u;
  std::memcpy(static_cast<void*>(&ai->brain.ps), &stray, sizeof(stray));
  EXPECT_FALSE(Bot_IsTargetRevealed(ai, bot));
  // Its own state's reveal flag is what counts; no target is in the reveal mask yet.
  g_agents[0].ps.entityFlags |= 0x4000000u;
  EXPECT_FALSE(Bot_IsTargetRevealed(ai, bot));
  agent->agentRec = nullptr;
  agent->isLive = 0;
}

// The report of a sentient without an entity is on disk at once: the process may not live long
// enough for the console log's buffer to be written later.
TEST_F(BotFrame, TheOrphanSentientReportIsFlushedToTheConsoleLog) {
  if (!g_hunk.base) Hunk_Init();
  char folder[] = "/tmp/qz_bot_log_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  FS_Shutdown();
  FS_RegisterDvars();
  Dvar_SetFromString(Dvar_Find("fs_basepath"), folder);
  Dvar_SetFromString(Dvar_Find("fs_homepath"), folder);
  FS_SetupSearchPaths("main");
  Dvar_DefineInt("ds_logfile", 1, 0, 2, 0, "");
  Com_WriteConsoleLog(CON_CHANNEL_DEDICATED_SERVER, "start\n");
  ASSERT_TRUE(Com_IsConsoleLogOpen());

  Sentient* orphan = Sentient_Alloc(SENTIENT_NON_CLIENT);
  ASSERT_NE(orphan, nullptr);
  ASSERT_EQ(orphan->ent, nullptr);
  testing::internal::CaptureStdout();
  AI_RunPerceptionFrame();
  // Read while the console is still captured: ending the capture flushes every open stream.
  std::ifstream in(std::string(folder) + "/main/console_mp_dedicated.log");
  std::stringstream text;
  text << in.rdbuf();
  testing::internal::GetCapturedStdout();
  EXPECT_NE(text.str().find("*** Sentient found without an entity ***"), std::string::npos) << text.str();
  Com_CloseConsoleLog();
  FS_Shutdown();
  EXPECT_EQ(std::system((std::string("rm -rf '") + folder + "'").c_str()), 0);
}

}  // namespace
