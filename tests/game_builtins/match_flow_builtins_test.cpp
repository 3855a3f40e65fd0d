// Level functions for published configstrings, team values, name rules and the match flow,
// called from an assembled script.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ai/nav/ai_threat.h"
#include "core/startup.h"
#include "core/strings.h"
#include "game/players/p_client_life.h"
#include "game_builtins/script_call_fixture.h"
#include "server/sv_local.h"
#include "server/sv_pending.h"

namespace {

// One call: arguments as assembly push lines in argument order; the result goes to level.r.
struct Call {
  std::vector<std::string> args;
  uint32_t id;
};

// Turns a list of calls into one function body. Arguments are pushed last to first, so "vector"
// becomes "43 -3", "159 2", "43 1.5", "29 65", "36 r". Every call stores into the same level.r, so
// after a function of several calls only the last result can be read.
std::string Assemble(const std::vector<Call>& calls) {
  std::string text = "  50\n";
  for (const Call& c : calls) {
    for (auto a = c.args.rbegin(); a != c.args.rend(); ++a) text += "  " + *a + "\n";
    const size_t n = c.args.size();
    // Up to five arguments the count is part of the opcode, 26 to 31. Six would give 32, which is
    // the form that takes the count as an operand of its own.
    text += n <= 5 ? "  " + std::to_string(26 + n) + " " + std::to_string(c.id) + "\n"
                   : "  32 " + std::to_string(n) + " " + std::to_string(c.id) + "\n";
    text += "  36 r\n";
  }
  return text + "  52\n";
}

// Configstring cases: a function of calls and the configstring it leaves, with the errors.
struct ConfigstringCase {
  // Serves as the script function's name and as the trace label, so it must be unique within the
  // script.
  const char* name;
  std::vector<Call> calls;
  int32_t index;
  // The test empties the slot first, so an empty text stands both for a call that was refused and
  // for one that wrote or left nothing.
  const char* text;
  uint32_t errors;
};

// Script() makes a function from each entry and the configstring test runs each entry, so a new
// case needs adding only here. The list is built once and shared by reference.
const std::vector<ConfigstringCase>& ConfigstringCases() {
  // The texts assume a level time of 1000, which the test sets. "namedtimer" with 2.5 seconds
  // gives 1000 + 2500 = 3500, while "timer" with 5 gives 5000 with no level time added.
  // "lastoutsideinit" is refused because the level is not starting at that point.
  static const std::vector<ConfigstringCase> cases = {
      {"vector", {{{"43 1.5", "159 2", "43 -3"}, 0x41}}, 2, "1.5 2 -3", 0},
      {"vectortwo", {{{"43 1.5", "159 2"}, 0x41}}, 2, "", 1},
      {"vectorclear", {{{"43 1", "43 2", "43 3"}, 0x41}, {{}, 0x42}}, 2, "", 0},
      {"timer", {{{"159 5"}, 0x139}}, 1053, "t\\5000", 0},
      {"timernone", {{{}, 0x139}}, 1053, "t\\0", 0},
      {"timertext", {{{"159 5", "83 \"x\""}, 0x139}}, 1053, "", 0},
      {"timeremptytext", {{{"159 5", "83 \"\""}, 0x139}}, 1053, "t\\5000", 0},
      {"timernegative", {{{"43 -1"}, 0x139}}, 1053, "", 1},
      {"namedtimer", {{{"83 \"bomb\"", "43 2.5"}, 0xEF}}, 1055, "n\\bomb\\t\\3500\\v\\1000\\e\\1", 0},
      {"namedtimerempty", {{{"83 \"\""}, 0xEF}}, 1055, "", 1},
      // The server keeps these slots in lower case.
      {"textslot1", {{{"83 \"Hold\""}, 0x136}}, 1091, "\"hold\" 1000", 0},
      {"textslot6", {{{"83 \"Go\"", "43 0.25"}, 0x255}}, 1096, "\"go\" 250", 0},
      {"levelangle", {{{"43 90"}, 0xA4}}, 1088, "90", 0},
      {"mapcenter", {{{"86 10 20 30"}, 0x134}}, 8, "10.000000 20.000000 30.000000", 0},
      {"lastoutsideinit", {{{"83 \"late\""}, 0x142}}, 3434, "", 1},
  };
  return cases;
}

// Each test runs functions from one script and then checks level.r, the level's own fields or the
// server's configstrings. Much of that state is global, so the tests and TearDown put back by hand
// what they change.
class MatchFlowBuiltins : public ScriptCallFixture {
 protected:
  std::string Script() const override {
    std::ostringstream s;
    for (const ConfigstringCase& c : ConfigstringCases()) s << "function " << c.name << "\n" << Assemble(c.calls);
    // The getter comes last so that level.r ends up with the axis score. The allies' score covers
    // a negative value.
    s << "function scores\n"
      << Assemble({{{"83 \"axis\"", "159 7"}, 0x151},
                   {{"83 \"allies\"", "152 2"}, 0x151},
                   {{"83 \"axis\""}, 0x150}});
    // Each of the four calls is refused for its own reason. An error does not end the function, so
    // the test expects exactly four.
    s << "function badteams\n"
      << Assemble({{{"83 \"none\"", "159 1"}, 0x151},
                   {{"83 \"martians\""}, 0x120},
                   {{"83 \"none\"", "159 4"}, 0x16D},
                   {{"83 \"solo\""}, 0x14F}});
    // The last call reads back what the second one stored for the allies. Given 5, it reads 1: the
    // table keeps a flag, not the number.
    s << "function teamtables\n"
      << Assemble({{{"83 \"none\"", "152 3"}, 0x16D},
                   {{"83 \"allies\"", "159 5"}, 0x16B},
                   {{"83 \"axis\""}, 0x11E},
                   {{"83 \"ffa\""}, 0x14F},
                   {{"83 \"allies\""}, 0x16C}});
    s << "function teammode\n" << Assemble({{{"83 \"axis_allies\""}, 0x14F}});
    s << "function valuethree\n" << Assemble({{{"83 \"axis\"", "159 3"}, 0x16D}});
    s << "function activeclients\n" << Assemble({{{}, 0x252}});
    s << "function readvalue\n" << Assemble({{{"83 \"none\""}, 0x16E}});
    s << "function countliving\n" << Assemble({{{"83 \"allies\""}, 0x154}});
    s << "function levelangleget\n" << Assemble({{{}, 0x89}});
    // Written out by hand because Assemble would store all three results in level.r, and this
    // function needs them apart in a, b and c.
    s << "function consts\n"
      << "  50\n  26 " << 0x16F << "\n  36 a\n  26 " << 0x11D << "\n  36 b\n  26 " << 0x11C << "\n  36 c\n  52\n";
    s << "function lastconfig\n" << Assemble({{{"83 \"kept\""}, 0x142}});
    // Both functions first choose the name mode and then ask for the pending names to be applied.
    // They differ only in the mode.
    s << "function names\n" << Assemble({{{"83 \"manual_change\""}, 0x152}, {{}, 0x153}});
    s << "function autonames\n" << Assemble({{{"83 \"auto_change\""}, 0x152}, {{}, 0x153}});
    s << "function restart\n" << Assemble({{{"159 4"}, 0x15F}});
    s << "function endgame\n" << Assemble({{{}, 0x160}});
    s << "function squadmode\n" << Assemble({{{}, 0x253}});
    return s.str();
  }
  void SetUp() override {
    ScriptCallFixture::SetUp();
    // Must come before SV_InitConfigstrings, since clearing the server state afterwards would wipe
    // what that call sets up.
    std::memset(&sv, 0, sizeof(sv));
    SV_InitConfigstrings();
  }
  // These are process-wide flags that the restart, end, name and team mode tests leave behind.
  // Without the resets a later test could start with an end or restart already pending, or with
  // the AI in free-for-all.
  void TearDown() override {
    SV_ClearConfigstrings();
    SV_ClearEndRequest();
    SV_ForgetPendingMapRestart();
    g_manualNameChange = false;
    aiTeamModeFFA = 0;
    ScriptCallFixture::TearDown();
  }
  static std::string Configstring(int32_t index) {
    char text[1100];
    SV_GetConfigstring(index, text, sizeof(text));
    return text;
  }
};

TEST_F(MatchFlowBuiltins, ConfigstringsThePublishingBuiltinsWrite) {
  level.time = 1000;
  for (const ConfigstringCase& c : ConfigstringCases()) {
    SCOPED_TRACE(c.name);
    // Several cases share a slot. Without this, "vectortwo" would find the "1.5 2 -3" that
    // "vector" left in slot 2 and fail, though its call was rightly refused.
    SV_SetConfigstring(c.index, "");
    EXPECT_EQ(RunOnLevel(c.name), c.errors);
    EXPECT_EQ(Configstring(c.index), c.text);
  }
  // The level keeps the angle's direction; the getter reads the configstring back.
  EXPECT_NEAR(level.northCos, 0.0f, 1e-6);
  // 90 degrees has cosine 0 and sine 1. The small tolerance covers float rounding, as the cosine
  // need not come out as exactly 0.
  EXPECT_NEAR(level.northSin, 1.0f, 1e-6);
  ASSERT_EQ(RunOnLevel("levelangleget"), 0u);
  EXPECT_EQ(Level("r"), "float 90");
  // Only a level that is starting may write the last configstring.
  level.initializing = 1;
  // The same builtin was refused in the loop above as "lastoutsideinit"; the starting level is
  // what makes it succeed here.
  EXPECT_EQ(RunOnLevel("lastconfig"), 0u);
  EXPECT_EQ(Configstring(3434), "kept");
}

TEST_F(MatchFlowBuiltins, TimerTextIsNotSetWhenASecondTextIsGiven) {
  // The table's "timertext" case starts from an empty slot and so cannot tell a slot left alone
  // from one that was cleared. A text already in place can.
  SV_SetConfigstring(1053, "t\\42");
  EXPECT_EQ(RunOnLevel("timertext"), 0u);
  EXPECT_EQ(Configstring(1053), "t\\42");
}

TEST_F(MatchFlowBuiltins, TeamScoresAndTablesByTeamName) {
  EXPECT_EQ(RunOnLevel("scores"), 0u);
  EXPECT_EQ(level.teamScores[TEAM_AXIS], 7);
  EXPECT_EQ(level.teamScores[TEAM_ALLIES], -2);
  EXPECT_EQ(Level("r"), "int 7");

  EXPECT_EQ(RunOnLevel("teamtables"), 0u);
  // The name "none" is accepted for this table and lands in entry 0.
  EXPECT_EQ(level.teamValues[0], -3);
  EXPECT_EQ(level.teamHasRadar[TEAM_ALLIES], 1);
  EXPECT_EQ(level.teamFlags[TEAM_AXIS], 1);
  EXPECT_EQ(level.freeForAll, 1);
  // The AI's copy of the mode follows: in a free-for-all every side is every side's enemy.
  EXPECT_EQ(aiTeamModeFFA, 1);
  EXPECT_EQ(Level("r"), "int 1");
  // Reads the -3 that "teamtables" stored, so it has to run after that function and before
  // anything changes entry 0.
  EXPECT_EQ(RunOnLevel("readvalue"), 0u);
  EXPECT_EQ(Level("r"), "int -3");
  EXPECT_EQ(RunOnLevel("valuethree"), 0u);  // both ends of -3..3 are values
  EXPECT_EQ(level.teamValues[TEAM_AXIS], 3);
  EXPECT_EQ(RunOnLevel("consts"), 0u);
  EXPECT_EQ(Level("a"), "int -3");
  EXPECT_EQ(Level("b"), "int 3");
  EXPECT_EQ(Level("c"), "int 2");

  // Scores take no "none"; unknown names, a value past 3 and an unknown mode are refused.
  const GameLevel before = level;
  EXPECT_EQ(RunOnLevel("badteams"), 4u);
  EXPECT_EQ(std::memcmp(before.teamScores, level.teamScores, sizeof(level.teamScores)), 0);
  EXPECT_EQ(level.teamValues[0], -3);
  EXPECT_EQ(level.freeForAll, 1);
  EXPECT_EQ(aiTeamModeFFA, 1);
  // A known team mode clears both the level's flag and the AI's copy, which the unknown mode above
  // had left at 1.
  EXPECT_EQ(RunOnLevel("teammode"), 0u);
  EXPECT_EQ(level.freeForAll, 0);
  EXPECT_EQ(aiTeamModeFFA, 0);
}

TEST_F(MatchFlowBuiltins, LivingTeamPlayersAreInUseWithHealth) {
  level.maxClients = 4;
  // Only the first player counts. Each of the others fails one condition: no health, the other
  // team, or an entity not in use.
  struct {
    int32_t team, health;
    bool live;
  } players[] = {{TEAM_ALLIES, 100, true}, {TEAM_ALLIES, 0, true}, {TEAM_AXIS, 50, true}, {TEAM_ALLIES, 80, false}};
  for (int32_t i = 0; i < 4; ++i) {
    g_entities[i].gameClient = &g_clients[i];
    g_clients[i].session.netInfo.team = players[i].team;
    g_entities[i].health = players[i].health;
    g_entities[i].isLive = players[i].live;
  }
  EXPECT_EQ(RunOnLevel("countliving"), 0u);
  EXPECT_EQ(Level("r"), "int 1");
  // Puts the shared slots back. Entity 0 keeps its client pointer, while the other three lose the
  // ones given above.
  for (int32_t i = 0; i < 4; ++i) {
    g_clients[i] = {};
    g_entities[i].health = 0;
    g_entities[i].isLive = false;
    if (i) g_entities[i].gameClient = nullptr;
  }
}

// Only slots in the active state count; connected or loading clients do not.
TEST_F(MatchFlowBuiltins, ActiveClientsAreTheSlotsInTheActiveState) {
  // The server's client count outlives the test, so it is saved here and restored at the end.
  const int32_t saved = svs.clientCount;
  svs.clientCount = 4;
  // Two of the four slots are active. The connected one and the free one must both be left out for
  // the answer to be 2.
  const int32_t states[4] = {CS_ACTIVE, CS_CONNECTED, CS_FREE, CS_ACTIVE};
  for (int32_t i = 0; i < 4; ++i) svs.clients[i].state = states[i];
  EXPECT_EQ(RunOnLevel("activeclients"), 0u);
  EXPECT_EQ(Level("r"), "int 2");
  for (int32_t i = 0; i < 4; ++i) svs.clients[i].state = CS_FREE;
  svs.clientCount = saved;
}

TEST_F(MatchFlowBuiltins, PendingNamesApplyOnlyInManualMode) {
  level.maxClients = 2;
  svs.clientCount = 2;
  for (int32_t i = 0; i < 2; ++i) {
    g_clients[i].session.connectState = CON_CONNECTED;
    std::strcpy(g_clients[i].session.netInfo.name, "Old");
  }
  std::strcpy(g_clients[0].session.requestedName, "New");
  std::strcpy(g_clients[1].session.requestedName, "Old");
  // Any state other than CON_CONNECTED keeps the requested name waiting, so this client has a
  // different name pending and must still be "Old" afterwards.
  g_clients[1].session.connectState = 1;
  std::strcpy(g_clients[1].session.requestedName, "Other");
  EXPECT_EQ(RunOnLevel("names"), 0u);
  EXPECT_TRUE(g_manualNameChange);
  EXPECT_STREQ(g_clients[0].session.netInfo.name, "New");
  EXPECT_STREQ(g_clients[1].session.netInfo.name, "Old");  // not connected yet
  // In automatic mode there is nothing pending to apply.
  EXPECT_EQ(RunOnLevel("autonames"), 1u);
  EXPECT_FALSE(g_manualNameChange);
  g_clients[0] = {};
  g_clients[1] = {};
  svs.clientCount = 0;
}

TEST_F(MatchFlowBuiltins, RestartAndEndAreTakenOncePerLevel) {
  EXPECT_EQ(RunOnLevel("restart"), 0u);
  EXPECT_EQ(level.exitState, 1);
  EXPECT_EQ(level.exitArgument, 4);
  EXPECT_TRUE(SV_IsMapRestartPending());
  EXPECT_EQ(RunOnLevel("endgame"), 1u);  // a restart is already pending
  EXPECT_EQ(level.exitState, 1);
  EXPECT_FALSE(SV_IsEndRequestPending());

  // Both traces of the restart, the server's pending request and the level's exit state, are wiped
  // so that the end can be tried as the level's first exit.
  SV_ForgetPendingMapRestart();
  level.exitState = 0;
  level.maxClients = 2;
  // The score and the mode get values other than zero so that their reset by the end of the game
  // can be seen.
  level.teamScores[TEAM_AXIS] = 5;
  level.freeForAll = 1;
  g_clients[0].session.connectState = CON_CONNECTED;
  EXPECT_EQ(RunOnLevel("endgame"), 0u);
  EXPECT_EQ(level.exitState, 3);
  EXPECT_EQ(level.exitArgument, 0);
  EXPECT_TRUE(SV_IsEndRequestPending());
  EXPECT_EQ(level.teamScores[TEAM_AXIS], 0);
  EXPECT_EQ(level.freeForAll, 0);
  EXPECT_EQ(g_clients[0].session.connectState, 1);
  // The refusal works the other way round too: once the end is taken, a restart raises an error
  // and leaves nothing pending.
  EXPECT_EQ(RunOnLevel("restart"), 1u);
  EXPECT_FALSE(SV_IsMapRestartPending());
  g_clients[0] = {};
}

TEST_F(MatchFlowBuiltins, TheSquadModeQueryFollowsTheGameModeOfTheCommandLine) {
  // Replays the start of the program for one command line. The line is copied into a static
  // buffer, so the splitter gets writable text that stays in place after the lambda returns. The
  // reset comes first so that arguments of the previous case do not carry over.
  const auto selectMode = [](const char* line) {
    static char buffer[COMMAND_LINE_SIZE];
    I_CopyTerminated(buffer, line, sizeof(buffer));
    Com_ResetCommandLineForTest();
    Com_SplitAndFilterCommandLine(buffer);
    Com_SelectGameMode();
  };
  // The third case shows that the query answers for the squad mode alone and not for just any
  // special mode.
  const struct {
    const char* line;
    const char* answer;
  } cases[] = {
      {"", "int 0"},
      {"+squadVsSquadMode 1", "int 1"},
      {"+aliensMode 1", "int 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    selectMode(c.line);
    ASSERT_EQ(RunOnLevel("squadmode"), 0u);
    EXPECT_EQ(Level("r"), c.answer);
  }
  // Goes back to the mode of an empty command line, so later tests do not inherit the last case's
  // mode.
  selectMode("");
}

}  // namespace
