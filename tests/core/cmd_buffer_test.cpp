/*
 * Drives console commands from text to effect: a test puts text in with Cmd_AppendText or
 * Cmd_InsertText, each Frame call runs what is due, and the log handler writes the words it was
 * given to g_log for comparison. Other cases skip the buffer and hand text straight to
 * Cmd_ExecuteTextNow, Cmd_ExecFilteredText or Cmd_ExecServerConfigText, then look at dvar values
 * or captured console output. g_log outlives a test, so the fixture empties it and links the
 * handler before each one.
 */
#include <string>
#include <vector>

#include "core/dvar_test_fixture.h"
#include "core/cmd_config.h"
#include "core/scratch.h"
#include "core/win/console.h"

namespace {

std::vector<std::string> g_log;

void LogCommand() {
  std::string line;
  // Words are joined by single spaces, so quotes and the original spacing are lost: log
  // "three;four" five is recorded as log three;four five. Word 0 is the name as typed, not as
  // linked.
  for (int32_t i = 0; i < Cmd_Argc(); ++i) line += (i ? " " : "") + std::string(Cmd_Argv(i));
  g_log.push_back(line);
}

void LogServerCommand() {
  std::string line = "server:";
  for (int32_t i = 0; i < Cmd_ServerArgc(); ++i) line += " " + std::string(Cmd_ServerArgv(i));
  g_log.push_back(line);
}

class CmdBufferTest : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    g_log.clear();
    Cmd_LinkCommand("log", LogCommand, &logRecord_);
  }
  // Waits count down by calls to this, so the number of Frame calls is the clock of a test.
  static void Frame() { Cmd_ExecuteBuffer(0, 0); }
  // Cmd_FindCommand returns this object's own address, so the record must stay alive while the
  // name can still be looked up.
  CmdRecord logRecord_{};
};

TEST_F(CmdBufferTest, SplitsAtSemicolonsOutsideQuotesAndAtLineEnds) {
  // The semicolon, \n and \r each end a command; a lone \r is what separates log one from log two.
  Cmd_AppendText(0, "set a 1; set b \"x;y\"\nlog one\rlog two;log \"three;four\" five\n");
  Frame();
  EXPECT_STREQ(Dvar_Find("a")->current.string, "1");
  EXPECT_STREQ(Dvar_Find("b")->current.string, "x;y");
  EXPECT_EQ(g_log, (std::vector<std::string>{"log one", "log two", "log three;four five"}));
  EXPECT_EQ(Cmd_GetBufferLength(0), 0);
}

TEST_F(CmdBufferTest, SplitRuleCutsLongCommands) {
  struct Case {
    std::string text;
    int32_t length;
    // Characters to take out of the buffer. It is one more than length when a separator or the
    // character at the cut goes too: abc;def gives 3 and 4, while abc ends with the text and gives
    // 3 and 3.
    int32_t consumed;
  } cases[] = {
      {"abc;def", 3, 4},
      {"abc", 3, 3},
      {"\"a;b\";c", 5, 6},
      {"a\"b;c", 5, 5},  // an odd quote count keeps ';' inside
      {"\n", 0, 1},
      {std::string(5000, 'x'), 4095, 4096},
      {std::string(4095, 'x'), 4095, 4095},
      {std::string(4095, 'x') + ";", 4095, 4096},
  };
  for (const Case& c : cases) {
    // No split consumes -1 characters, so a call that leaves the output unwritten fails the second
    // check.
    int32_t consumed = -1;
    EXPECT_EQ(Cmd_SplitCommand(c.text.data(), static_cast<int32_t>(c.text.size()), &consumed), c.length)
        << c.text.substr(0, 20);
    EXPECT_EQ(consumed, c.consumed) << c.text.substr(0, 20);
  }
}

TEST_F(CmdBufferTest, PrefixP0SelectsBufferZero) {
  // The prefix is stripped together with the blanks after it, in either case, and also when it is
  // glued to the command as in P0log.
  Cmd_AppendText(0, "p0   log quit\n");
  Cmd_AppendText(0, "P0log again\n");
  Frame();
  EXPECT_EQ(g_log, (std::vector<std::string>{"log quit", "log again"}));
}

TEST_F(CmdBufferTest, WaitHoldsTheRestOfTheBuffer) {
  Cmd_AppendText(0, "log a; wait 3; log b\n");
  Frame();  // the wait is read and holds this frame's rest: the first of three
  EXPECT_EQ(g_log, (std::vector<std::string>{"log a"}));
  // These are the second and third frames of the wait; only the frame after them may run log b.
  Frame();
  Frame();
  EXPECT_EQ(g_log.size(), 1u);
  Frame();
  EXPECT_EQ(g_log, (std::vector<std::string>{"log a", "log b"}));

  g_log.clear();
  // Without a number, wait holds one frame, the one that reads it, so log c runs in the next.
  Cmd_AppendText(0, "wait; log c\n");
  Frame();
  EXPECT_TRUE(g_log.empty());
  Frame();
  EXPECT_EQ(g_log, (std::vector<std::string>{"log c"}));

  // Empty frames do not count down: a wait at the end holds back what comes later.
  g_log.clear();
  Cmd_AppendText(0, "wait\n");
  Frame();
  Frame();
  Frame();
  Cmd_AppendText(0, "log d\n");
  // The first frame that has text to hold uses up the pending wait, so log d runs one frame later.
  Frame();
  EXPECT_TRUE(g_log.empty());
  Frame();
  EXPECT_EQ(g_log, (std::vector<std::string>{"log d"}));
}

TEST_F(CmdBufferTest, CallbacksRunFirstEvenWhileWaiting) {
  // Static storage lets the lambdas use the vector without capturing it, but it also keeps old
  // entries, hence the clear.
  static std::vector<int32_t> calls;
  calls.clear();
  Cmd_AppendText(0, "wait 2; log after\n");
  Frame();
  // Buffer 0 gives 1 here and 2 in the next callback, so one comparison checks both the buffer
  // number and the queueing order.
  Cmd_QueueCallback(0, [](int32_t buffer) { calls.push_back(buffer + 1); });
  Cmd_QueueCallback(0, [](int32_t buffer) { calls.push_back(buffer + 2); });
  Frame();
  EXPECT_EQ(calls, (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(g_log.empty());
  // 40 are queued but 32 run. The frame below is also the first after the two held by wait 2, so
  // log after runs in it.
  for (int i = 0; i < 40; ++i) Cmd_QueueCallback(0, [](int32_t) { calls.push_back(0); });
  calls.clear();
  Frame();
  EXPECT_EQ(calls.size(), static_cast<size_t>(CMD_MAX_CALLBACKS)) << "a 33rd callback is dropped";
  EXPECT_EQ(g_log, (std::vector<std::string>{"log after"}));
}

TEST_F(CmdBufferTest, CapacityAndInsertion) {
  std::string fits(65535, ' ');
  fits[0] = '\n';
  Cmd_AppendText(0, fits.c_str());
  EXPECT_EQ(Cmd_GetBufferLength(0), 65535);
  Cmd_AppendText(0, "x");
  EXPECT_EQ(Cmd_GetBufferLength(0), 65535) << "text that would reach 65536 is dropped whole";
  // Without this reset the next append would be refused because the buffer is full, not because of
  // its own length.
  Cmd_ResetBuffer();
  Cmd_AppendText(0, std::string(65536, ' ').c_str());
  EXPECT_EQ(Cmd_GetBufferLength(0), 0);

  Cmd_AppendText(0, "log second\n");
  // Insertion adds a separator after its text, so log first needs no newline to stay apart from
  // log second.
  Cmd_InsertText(0, "log first");
  Frame();
  EXPECT_EQ(g_log, (std::vector<std::string>{"log first", "log second"}));
  Cmd_AppendText(0, std::string(65534, ' ').c_str());
  // 1 inserted, 1 separator and 65534 held make 65536. An insertion may thus fill the last place,
  // which an append has to leave free.
  Cmd_InsertText(0, "x");
  EXPECT_EQ(Cmd_GetBufferLength(0), 65536) << "text, separator and buffer fill the capacity exactly";
  Cmd_ResetBuffer();
  Cmd_AppendText(0, std::string(65535, ' ').c_str());
  // Here the sum is 1 + 1 + 65535 = 65537, one too many, and the held text stays as it was.
  Cmd_InsertText(0, "x");
  EXPECT_EQ(Cmd_GetBufferLength(0), 65535) << "an insertion that does not fit is dropped";
}

TEST_F(CmdBufferTest, CommandsMayAppendWhileTheBufferRuns) {
  static CmdRecord chain{};
  Cmd_LinkCommand("chain", [] { Cmd_AppendText(0, "log appended\n"); }, &chain);
  // Text appended by a running command is executed in the same frame, so the run cannot stop at a
  // length taken before it began.
  Cmd_AppendText(0, "chain\n");
  Frame();
  EXPECT_EQ(g_log, (std::vector<std::string>{"log appended"}));
}

TEST_F(CmdBufferTest, LinkingKeepsTheFirstRecordAndUnlinkIsExact) {
  static CmdRecord second{};
  // Linking a name that is taken leaves the first record in place, so LOG x below still reaches
  // LogCommand. Lookup ignores case, unlike unlinking.
  Cmd_LinkCommand("log", [] { g_log.push_back("impostor"); }, &second);
  Cmd_ExecuteTextNow(0, 0, "LOG x\n");
  EXPECT_EQ(g_log, (std::vector<std::string>{"LOG x"}));
  EXPECT_EQ(Cmd_FindCommand("Log"), &logRecord_);
  Cmd_UnlinkCommand("LOG");
  EXPECT_NE(Cmd_FindCommand("log"), nullptr) << "unlinking compares case";
  Cmd_UnlinkCommand("log");
  EXPECT_EQ(Cmd_FindCommand("log"), nullptr);
  g_log.clear();
  Cmd_ExecuteTextNow(0, 0, "log y\n");
  EXPECT_TRUE(g_log.empty()) << "an unknown command is ignored";
}

TEST_F(CmdBufferTest, ServerCommandsRunFromTheServerList) {
  static CmdRecord console{};
  static CmdRecord server{};
  // With Com_EmptyHandler linked under the same name, the line ends up at the server list's
  // handler, which reads its words from the separate server stack.
  Cmd_LinkCommand("kick", Com_EmptyHandler, &console);
  Cmd_LinkServerCommand("kick", LogServerCommand, &server);
  Cmd_ExecuteTextNow(0, 0, "KICK \"some player\" 5\n");
  EXPECT_EQ(g_log, (std::vector<std::string>{"server: KICK some player 5"}));
  EXPECT_EQ(Cmd_ServerArgc(), 0) << "the server level is popped";
  EXPECT_EQ(Cmd_FindServerCommand("Kick"), &server);
}

TEST_F(CmdBufferTest, ExecutedLinesRecordTheirClientAndPopTheirLevel) {
  // Neither result is -5 in this test, so a handler that never ran cannot pass.
  static int32_t seenClient = -5;
  static int32_t seenController = -5;
  static CmdRecord who{};
  Cmd_LinkCommand("who", [] {
    seenClient = Cmd_LocalClientNum();
    seenController = Cmd_ControllerIndex();
  }, &who);
  Cmd_ExecuteTextNow(0, 2, "who\n");
  EXPECT_EQ(seenClient, 0);
  EXPECT_EQ(seenController, 2);
  EXPECT_EQ(Cmd_Argc(), 0);
}

TEST_F(CmdBufferTest, WaitCommandWordCount) {
  // If the 2 were taken as a count, the second Frame below would still log nothing.
  Cmd_ExecuteTextNow(0, 0, "wait 2 extra\n");  // not exactly one argument: one frame
  Cmd_AppendText(0, "log x\n");
  Frame();
  EXPECT_TRUE(g_log.empty());
  Frame();
  EXPECT_EQ(g_log.size(), 1u);
}

// The filter that confines configuration files (config_mp.cfg, keys_mp.cfg, ds.cfg).
TEST_F(CmdBufferTest, ConfigurationFilter) {
  const Dvar* plain = Dvar_DefineInt("plain", 0, 0, 9, DVAR_ARCHIVE, "");
  const Dvar* config = Dvar_DefineInt("cfg", 0, 0, 9, DVAR_CONFIG, "");
  // The configuration flag gets its lines past the filter, so a value that stays 0 is due to the
  // cheat protection alone.
  const Dvar* cheat = Dvar_DefineInt("cheat", 0, 0, 9, DVAR_CONFIG | DVAR_CHEAT | DVAR_ARCHIVE, "");
  static CmdRecord bind{}, unbindall{};
  Cmd_LinkCommand("bind", LogCommand, &bind);
  Cmd_LinkCommand("unbindall", LogCommand, &unbindall);
  // The cases run in order on the same dvars, so a value can come from an earlier line: set cfg 5
  // is skipped and leaves the 4 set by cfg 4.
  struct Case {
    const char* line;
    const Dvar* dvar;
    int32_t value;  // afterwards; -1 = no dvar
    const char* logged;
  } cases[] = {
      {"set plain 5", plain, 0, nullptr},    // not a configuration dvar: skipped
      {"plain 5", plain, 0, nullptr},
      {"seta plain 5", plain, 5, nullptr},   // seta always runs
      {"SETA plain 6", plain, 6, nullptr},
      {"cfg 4", config, 4, nullptr},         // a line naming a configuration dvar runs
      {"set cfg 5", config, 4, nullptr},     // set is not a configuration dvar's name
      {"seta cheat 3", cheat, 0, nullptr},   // cheat-protected dvars cannot be changed
      {"cheat 3", cheat, 0, nullptr},
      {"set newdvar 1", nullptr, -1, nullptr},
      {"log x", nullptr, -1, nullptr},
      {"bind k +attack", nullptr, -1, "bind k +attack"},
      {"unbindall", nullptr, -1, "unbindall"},
      {"bindlist", nullptr, -1, nullptr},
  };
  for (const Case& c : cases) {
    g_log.clear();
    Cmd_ExecFilteredText(0, 0, (std::string(c.line) + "\n").c_str());
    if (c.dvar) {
      EXPECT_EQ(c.dvar->current.integer, c.value) << c.line;
    }
    // For log x the empty log is telling: that command is linked and would have written an entry
    // had the filter let it run.
    if (c.logged)
      EXPECT_EQ(g_log, (std::vector<std::string>{c.logged})) << c.line;
    else
      EXPECT_TRUE(g_log.empty()) << c.line;
  }
  EXPECT_EQ(Dvar_Find("newdvar"), nullptr);
  EXPECT_TRUE(Dvar_GetCheatPermission()) << "the permission is back on afterwards";
  // Several commands in one file, with creation blocked as for the server configuration.
  Dvar_BlockCreation();
  // Text is split first and each command is then judged alone: cfg 7 and seta plain 8 run, while
  // set plain 9 is skipped and leaves 8. With creation blocked, seta does not create unknown_name
  // here, unlike in Cmd_ExecServerConfigText.
  Cmd_ExecFilteredText(0, 0, "cfg 7;seta plain 8\nseta unknown_name 1\n set plain 9\n");
  Dvar_AllowCreation();
  EXPECT_EQ(config->current.integer, 7);
  EXPECT_EQ(plain->current.integer, 8);
  EXPECT_EQ(Dvar_Find("unknown_name"), nullptr);
  // Unfiltered text runs everything.
  Cmd_ExecuteTextNow(0, 0, "set plain 1; set cheat 2\n");
  EXPECT_EQ(plain->current.integer, 1);
  EXPECT_EQ(cheat->current.integer, 2);
}

std::string s_shown;
// The sink is given only the text, so the output gathers in a global, which the test clears before
// installing it.
void Shown(const char* text) { s_shown += text; }

// The server configuration runs with creation blocked: its seta lines still create settings that
// nothing has registered yet (a game type registers its limits at its game start, over the
// value), and each line that cannot take effect is named once.
TEST_F(CmdBufferTest, TheServerConfigurationKeepsItsSettingsAndNamesWhatItCannotApply) {
  const Dvar* plain = Dvar_DefineInt("plain", 2, 0, 9, 0, "");
  const Dvar* locked = Dvar_DefineInt("locked", 1, 0, 9, DVAR_WRITEPROTECTED, "");
  const Dvar* fixed = Dvar_DefineInt("fixed", 1, 0, 9, DVAR_READONLY, "");
  const Dvar* slots = Dvar_DefineInt("sv_maxclients", 18, 1, 18, DVAR_LATCH, "");
  s_shown.clear();
  Sys_SetConsoleSinkForTest(Shown);
  Dvar_BlockCreation();
  Cmd_ExecServerConfigText(0, 0,
                           "// a comment\nseta gt_timelimit 15\nseta locked 3\nseta fixed 4\nset plain 4\nkick all\n"
                           "seta plain 5\nseta sv_maxclients 4\n",
                           "ds.cfg");
  // The run has created gt_timelimit, yet the caller's block must still be in force afterwards.
  EXPECT_FALSE(Dvar_IsCreationAllowed());
  Dvar_AllowCreation();
  Sys_SetConsoleSinkForTest(nullptr);
  // The game type's registration keeps the configured value.
  const Dvar* limit = Dvar_DefineInt("gt_timelimit", 0, 0, 100, DVAR_EXTERNAL | DVAR_SAVED, "");
  ASSERT_NE(limit, nullptr);
  // Registration passes 0 as its value, but the 15 from the file lies within 0 to 100 and is kept.
  EXPECT_EQ(limit->current.integer, 15);
  EXPECT_EQ(locked->current.integer, 1);
  EXPECT_EQ(fixed->current.integer, 1);
  EXPECT_EQ(plain->current.integer, 5);
  EXPECT_EQ(slots->current.integer, 18);
  for (const char* line : {"\"seta sv_maxclients 4\" ignored: the host sets sv_maxclients from party_maxplayers","\"seta locked 3\" ignored: locked is write-protected", "\"seta fixed 4\" ignored: fixed is read-only",
                           "\"set plain 4\" ignored", "\"kick all\" ignored"}) {
    const size_t at = s_shown.find(line);
    EXPECT_NE(at, std::string::npos) << line << "\n" << s_shown;
    // The search from at + 1 finds a second copy, so each line must appear exactly once. If the
    // first search failed, at is npos and at + 1 wraps to 0, which is still a valid start.
    EXPECT_EQ(s_shown.find(line, at + 1), std::string::npos) << line << "\n" << s_shown;
  }
  EXPECT_EQ(s_shown.find("comment"), std::string::npos) << s_shown;
  EXPECT_EQ(s_shown.find("gt_timelimit"), std::string::npos) << s_shown;
  // seta plain 5 took effect and must not be reported, although set plain 4 for the same dvar is.
  EXPECT_EQ(s_shown.find("seta plain 5"), std::string::npos) << s_shown;
}

TEST_F(CmdBufferTest, CheatPermissionReturnsWhenAFilteredCommandUnwinds) {
  static CmdRecord boom{};
  Cmd_LinkCommand("boom", [] { Com_RaiseError(ERR_DROP, "boom"); }, &boom);
  Dvar_DefineInt("boom", 0, 0, 1, DVAR_CONFIG, "");  // so that the filter lets the line run
  // The error leaves Cmd_ExecFilteredText by unwinding, so a restore placed only before its normal
  // return would be skipped and cheats would stay off.
  EXPECT_TRUE(QzTest_Unwound([] { Cmd_ExecFilteredText(0, 0, "boom\n"); }));
  Com_ResetErrorStateForTest();
  Cmd_ResetArgStacks();
  EXPECT_TRUE(Dvar_GetCheatPermission());
}

TEST_F(CmdBufferTest, ExecNeedsOneArgumentAndMissingFilesDoNothing) {
  // Files are read into temporary memory, which has to be set up before exec can look for one.
  Hunk_ScratchInit();
  Cmd_ExecuteTextNow(0, 0, "exec\nexec a b\nexec missing_script\nexec config_mp.cfg\nexec keys_mp\n");
  EXPECT_TRUE(g_log.empty());
  EXPECT_FALSE(Cmd_ExecConfigFile(0, 0, "no_such_file.cfg"));
}

TEST_F(CmdBufferTest, UnknownLinesGoToTheDvarCommand) {
  Dvar_DefineInt("known", 1, 0, 9, 0, "");
  // A first word that names no command is tried as a dvar: known 4 sets the value, while
  // not_a_thing 4 is ignored and creates nothing.
  Cmd_ExecuteTextNow(0, 0, "known 4\nnot_a_thing 4\n");
  EXPECT_EQ(Dvar_Find("known")->current.integer, 4);
  EXPECT_EQ(Dvar_Find("not_a_thing"), nullptr);
}

}  // namespace
