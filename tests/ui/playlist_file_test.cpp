// The playlist file parser over small inline files: keywords with their clamps and defaults,
// sections, the language choice, include and rotation lines, the errors that end the parse,
// the top-category fill and the fatal end of a file with errors.
#include <gtest/gtest.h>

#include <string>

#include "core/print.h"
#include "ui/playlists/playlist.h"
#include "ui/ui_localization.h"
#include "ui_fixture.h"

namespace {

// A game type and a playlist with one rotation entry: a file without errors to build on.
const std::string kBase =
    "gametype war\nscript war\nname english \"Team\"\n"
    "playlist 1\nmp_a,war,1\n";

// The tests pass whole files as text to Parse and then read the shared tables through T(). Several
// tests parse more than once, so a result has to be checked before the next Parse replaces it.
class PlaylistFile : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // The language is set before the settings are registered, and the language test repeats this
    // order when it changes to language 1.
    Loc_SetCurrentLanguage(0);
    Loc_RegisterDvars();
  }
  // The parse's error count (the fatal end is trapped).
  int32_t Parse(const std::string& text) {
    // The trap turns a fatal end into text, and the count is read from the tables afterwards. The
    // text must be empty exactly when the count is 0, so each call also checks that errors and the
    // fatal end go together. The error state is then reset so that the same test can parse again.
    std::string fatal = QzTest_FatalMessage([&] { Playlist_ParseFile(text.c_str()); });
    int32_t errors = Playlist_GetTables()->parseErrors;
    EXPECT_EQ(fatal.empty(), errors == 0) << fatal;
    Com_ResetErrorStateForTest();
    return errors;
  }
  static const PlaylistTables& T() { return *Playlist_GetTables(); }
};

TEST_F(PlaylistFile, AFileWithoutErrorsFillsTheTables) {
  // kBase comes before the second game type, so war has index 0 and dom has index 1. Keywords and
  // game type names are matched without regard to case, as HardCore and the row with DOM show.
  EXPECT_EQ(Parse("protocol 0\nversion 7\n" + kBase +
                  "gametype dom\nscript dom\nname english Domination\nabbrv english DOM\nteambased\nHardCore\n"
                  "recipe 260\n"
                  "playlist 3\nname english \"Three\"\ndescription english \"line one\\nline two\"\n"
                  "\"mp_b\",dom,2 // a comment\nmp_a,DOM,3\nnojip\npartyteams\n"
                  "category A\nname english Group\ninclude 1, 3\n"),
            0);
  EXPECT_EQ(T().version, 7);
  ASSERT_EQ(T().gametypeCount, 2);
  const PlaylistGametype& dom = T().gametypes[1];
  EXPECT_STREQ(dom.abbrv, "DOM");
  EXPECT_EQ(dom.teambased, 1);
  EXPECT_EQ(dom.hardcore, 1);
  // 260 is 256 + 4, so 4 is left.
  EXPECT_EQ(dom.recipe, 4);  // the low 8 bits
  EXPECT_EQ(T().gametypes[0].recipe, PLAYLIST_NO_RECIPE);
  const Playlist& three = T().playlists[3];
  // The file text holds a backslash followed by the letter n, and the parser has to turn the pair
  // into a real line break.
  EXPECT_STREQ(three.description, "line one\nline two");
  EXPECT_EQ(three.flags, PLAYLIST_FLAG_NOJIP | PLAYLIST_FLAG_PARTYTEAMS);
  ASSERT_EQ(three.entryCount, 2);
  // The playlists share one rotation array; firstEntry and entryCount mark the part that belongs
  // to this one.
  const PlaylistRotationEntry& first = T().rotation[three.firstEntry];
  EXPECT_STREQ(T().mapNames[first.map], "mp_b");
  EXPECT_EQ(first.gametype, 1);
  EXPECT_EQ(first.weight, 2);
  EXPECT_EQ(T().rotation[three.firstEntry + 1].map, 0);  // mp_a again: one name
  EXPECT_EQ(T().mapNameCount, 2);
  // Playlist 1 stored mp_a first, so mp_b has index 1. The lookup ignores case.
  EXPECT_EQ(Playlist_FindMapName("MP_B"), 1);
  EXPECT_EQ(Playlist_FindMapName("mp_c"), PLAYLIST_NO_MAP);
  EXPECT_EQ(Playlist_FindGametype("WAR"), 0);
  // Category A lists playlists 1 and 3; the empty top category is filled with category A.
  EXPECT_EQ(T().categories[1].count, 2);
  // Index 0 is the top category and A is index 1. The ASSERT ends the test before entries[0] is
  // read from an empty list.
  ASSERT_EQ(T().categories[0].count, 1);
  EXPECT_EQ(T().categories[0].entries[0].kind, PLAYLIST_ENTRY_CATEGORY);
  EXPECT_EQ(T().categories[0].entries[0].index, 1);
  EXPECT_STREQ(T().categories[0].name, "MENU_PUBLIC_PLAYLISTS");
}

TEST_F(PlaylistFile, PlaylistNumbersAreClampedAndDefaulted) {
  // kBase ends inside playlist 1, so the added line belongs to that playlist. Each call parses a
  // new file, so no value carries over to the next check. The cast gives fields of different
  // integer types one type to compare.
  auto value = [&](const char* line, auto member) {
    // A number out of range is adjusted without counting as an error.
    EXPECT_EQ(Parse(kBase + line + "\n"), 0) << line;
    return static_cast<int64_t>(T().playlists[1].*member);
  };
  // 44 is 300 - 256, the low 8 bits of 300, while -5 gives the lower limit 1 and not its low 8
  // bits, 251.
  EXPECT_EQ(value("numrounds 300", &Playlist::numrounds), 44);
  EXPECT_EQ(value("numrounds -5", &Playlist::numrounds), 1);
  EXPECT_EQ(value("numrounds", &Playlist::numrounds), 1);
  EXPECT_EQ(value("maxparty 40", &Playlist::maxparty), 18);
  EXPECT_EQ(value("maxparty", &Playlist::maxparty), 1);
  EXPECT_EQ(value("minparty 0", &Playlist::minparty), 1);
  EXPECT_EQ(value("maxhumanplayers 30", &Playlist::maxhumanplayers), 17);
  // The keyword without a number gives 1, but a file without the keyword leaves 0, as checked
  // further down.
  EXPECT_EQ(value("maxhumanplayers", &Playlist::maxhumanplayers), 1);
  EXPECT_EQ(value("squad_mode 99", &Playlist::squadMode), 21);
  EXPECT_EQ(value("clan 5", &Playlist::clan), 1);
  EXPECT_EQ(value("clan -2", &Playlist::clan), 0);
  EXPECT_EQ(value("unlockxp -9", &Playlist::unlockxp), 0);
  // Only the lower end is limited here: 1200 is kept whole and not cut to 8 bits.
  EXPECT_EQ(value("unlockxp 1200", &Playlist::unlockxp), 1200);
  EXPECT_EQ(value("user_generated", &Playlist::userGenerated), 1);
  // Not given at all: the opening values.
  EXPECT_EQ(value("", &Playlist::maxhumanplayers), 0);
  EXPECT_EQ(value("", &Playlist::squadMode), 0);
  EXPECT_EQ(value("", &Playlist::maxparty), 1);
}

TEST_F(PlaylistFile, TheCurrentLanguageWinsAndEnglishIsTheFallback) {
  // English stands in the middle, so a parser that simply took the first or the last name would
  // give X or Z instead of Y.
  const std::string names = "name french X\nname english Y\nname german Z\n";
  EXPECT_EQ(Parse(kBase + names), 0);
  EXPECT_STREQ(T().playlists[1].name, "Y");
  // With neither the current language nor English present, the name stays empty, and this is no
  // error.
  EXPECT_EQ(Parse(kBase + "name german Z\n"), 0);
  EXPECT_STREQ(T().playlists[1].name, "");
  // The settings are torn down and registered again so that language 1 is in force for the
  // following parses.
  Dvar_Shutdown();
  Dvar_Init();
  Loc_SetCurrentLanguage(1);
  Loc_RegisterDvars();
  EXPECT_EQ(Parse(kBase + names), 0);
  EXPECT_STREQ(T().playlists[1].name, "X");
  // With the order reversed the result is the same: French replaces an English name already taken,
  // while in the parse before, the later English line did not replace the French one.
  EXPECT_EQ(Parse(kBase + "name english Y\nname french X\n"), 0);
  EXPECT_STREQ(T().playlists[1].name, "X");
}

// The count covers follow-up lines too. A refused playlist 41 gives 3: its own line, then nojip
// and the map row, which have no open section. A game type lacking both script and name gives 2,
// one for each.
TEST_F(PlaylistFile, EachProblemCountsOneErrorAndWritesNothing) {
  struct Case {
    const char* what;
    std::string text;
    int32_t errors;
  } cases[] = {
      {"ranked anywhere", kBase + "ranked\n", 1},
      {"weight 0", kBase + "mp_b,war,0\n", 1},
      {"weight 256", kBase + "mp_b,war,256\n", 1},
      {"no weight", kBase + "mp_b,war\n", 1},
      {"unknown game type", kBase + "mp_b,tdm,1\n", 1},
      {"empty map name", kBase + ",war,1\n", 1},
      {"playlist 41", kBase + "playlist 41\nnojip\nmp_b,war,1\n", 3},
      {"category top in lower case", kBase + "category top\nname english T\n", 2},
      {"category past S", kBase + "category T\n", 1},
      {"include of a category outside the top", kBase + "category A\ninclude 1, 2, B\n", 1},
      {"include of playlist 41", kBase + "category A\ninclude 41\n", 1},
      {"abbrv before any game type", "abbrv english X\n" + kBase, 1},
      {"script outside a game type", kBase + "script war\n", 1},
      {"nojip outside a playlist", "nojip\n" + kBase, 1},
      {"description in a game type", "gametype war\nscript war\nname english T\ndescription english D\n"
                                     "playlist 1\nmp_a,war,1\n", 1},
      {"a game type without script and name", "gametype a\ngametype war\nscript war\nname english T\n"
                                              "playlist 1\nmp_a,war,1\n", 2},
      {"a negative version", kBase + "version -1\n", 1},
      {"no playlist at all", "version 5\n", 1},
  };
  // The record is linked by address, so it is static and outlives the test body.
  static CmdRecord quit;
  Cmd_LinkCommand("quit", Com_EmptyHandler, &quit);
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.errors) << c.what;
  // The dropped lines wrote nothing: playlist 1 keeps its one entry and no flag.
  EXPECT_EQ(Parse(kBase + "playlist 41\nnojip\nmp_b,war,1\n"), 3);
  // The one entry is the mp_a row of kBase. A refused playlist line closes the section before it;
  // otherwise nojip and the mp_b row would land in playlist 1.
  EXPECT_EQ(T().rotationCount, 1);
  EXPECT_EQ(T().playlists[1].flags, 0u);
}

TEST_F(PlaylistFile, AProtectedSettingIsNoRuleTarget) {
  Dvar_DefineInt("sv_locked", 1, 0, 9, DVAR_READONLY, "read-only");
  Dvar_DefineInt("sv_cheaty", 1, 0, 9, DVAR_CHEAT, "cheat");
  Dvar_DefineString("sv_secret", "", DVAR_PRIVATE, "secret");
  Dvar_DefineInt("scr_war_scorelimit", 1, 0, 99999, 0, "open");
  // Each line targets one protected setting, with and without the word set before its name. All
  // three are dropped without raising the error count.
  EXPECT_EQ(Parse(kBase + "rule set sv_locked 2\nrule sv_cheaty 2\ndsrule sv_secret x\n"), 0);
  EXPECT_STREQ(Playlist_GetRuleText(T().playlists[1].rules), "");
  EXPECT_EQ(Parse(kBase + "rule scr_war_scorelimit 7500\nset seta scr_war_scorelimit 10\n"), 0);
  // The leading keyword (rule or set) is removed and the remaining text is stored with a semicolon
  // after it, in file order.
  EXPECT_STREQ(Playlist_GetRuleText(T().playlists[1].rules), "scr_war_scorelimit 7500;seta scr_war_scorelimit 10;");
}

// A downloaded playlist may carry a rule that is no setting assignment: it is left out with a
// warning that names its line, and the rest of the file still loads.
TEST_F(PlaylistFile, ARuleThatIsNoAssignmentIsSkippedWithAWarningNamingItsLine) {
  struct Case {
    const char* what;
    const char* rule;
  } cases[] = {
      {"a command", "quit"},
      {"a setting without a value", "set g_x"},
      {"a second command", "\"g_x 1;quit\""},
  };
  static CmdRecord quit;
  Cmd_LinkCommand("quit", Com_EmptyHandler, &quit);
  for (const Case& c : cases) {
    const std::string text = kBase + "rule g_before 1\nrule " + c.rule + "\nrule g_after 2\nmp_b,war,1\n";
    testing::internal::CaptureStdout();
    const int32_t errors = Parse(text);
    const std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_EQ(errors, 0) << c.what;
    EXPECT_NE(shown.find("WARNING: Playlist line 7: rule '"), std::string::npos) << c.what << ": " << shown;
    EXPECT_STREQ(Playlist_GetRuleText(T().playlists[1].rules), "g_before 1;g_after 2;") << c.what;
    EXPECT_EQ(T().rotationCount, 2) << c.what;
  }
}

TEST_F(PlaylistFile, RulesJoinTheirSectionsTextAndThreeErrorsEndTheParse) {
  // The first rule stands before any section and goes to the global text; the second follows
  // playlist 1 and goes there. The quotes group the two words and are not stored.
  EXPECT_EQ(Parse("rule g_global 1\n" + kBase + "rule set g_playlist \"two words\"\n"), 0);
  EXPECT_STREQ(Playlist_GetRuleText(T().globalRules), "g_global 1;");
  EXPECT_STREQ(Playlist_GetRuleText(T().playlists[1].rules), "set g_playlist two words;");
  EXPECT_STREQ(Playlist_GetRuleText(T().gametypes[0].rules), "");

  // ranked would count as a second error if it were still read.
  EXPECT_EQ(Parse(kBase + "category A\nrule g_x 1\nranked\n"), 1);  // the parse ended at the rule
  // After a protocol other than 0 nothing more is read, and the top category stays empty.
  EXPECT_EQ(Parse("protocol 1\nranked\n" + kBase), 2);
  // The count of 2 above is the refused protocol plus the missing playlist, which is an error by
  // itself; kBase was not read.
  EXPECT_EQ(T().gametypeCount, 0);
  EXPECT_EQ(Parse("protocol 0\n" + kBase), 0);
}

TEST_F(PlaylistFile, IncludesStopAtTwentyEntriesAndTheTopTakesCategories) {
  std::string text = kBase + "category A\ninclude";
  // Entries 21 to 25 are dropped without an error, and so is the comma after the last number.
  // Playlists 2 to 25 have no section in this file, which include accepts.
  for (int32_t i = 1; i <= 25; ++i) text += " " + std::to_string(i) + ",";
  text += "\ncategory TOP\ninclude A, B\n";
  EXPECT_EQ(Parse(text), 0);
  EXPECT_EQ(T().categories[1].count, 20);
  EXPECT_EQ(T().categories[1].entries[19].index, 20);
  // Category B is not opened in this file either, yet its entry counts.
  EXPECT_EQ(T().categories[0].count, 2);
  // Without categories the top takes the playlists that have rotations.
  EXPECT_EQ(Parse(kBase + "playlist 4\nmp_b,war,1\nplaylist 5\n"), 0);
  // Playlists 1 and 4 have map rows; 5 has none and is left out without being an error.
  ASSERT_EQ(T().categories[0].count, 2);
  EXPECT_EQ(T().categories[0].entries[1].kind, PLAYLIST_ENTRY_PLAYLIST);
  EXPECT_EQ(T().categories[0].entries[1].index, 4);
}

TEST_F(PlaylistFile, TheSummaryIsPrintedAndErrorsAreFatal) {
  // Parse would swallow the message, so the parser is called directly, and this test has to reset
  // the error state itself before it parses again.
  std::string fatal = QzTest_FatalMessage([] { Playlist_ParseFile("version 5\n"); });
  EXPECT_NE(fatal.find("There were 1 error(s) parsing the playlist."), std::string::npos) << fatal;
  EXPECT_EQ(T().version, 5);
  Com_ResetErrorStateForTest();
  // A file without a version line keeps the version.
  EXPECT_EQ(Parse(kBase), 0);
  EXPECT_EQ(T().version, 5);
}

TEST_F(PlaylistFile, MapNamesPastTheTableAreErrors) {
  std::string text = kBase;
  // With mp_a there are 131 names for 128 places: map0 to map126 fit, and map127 to map129 give
  // the 3 errors. Their rows are dropped as well, so the playlist has 128 entries.
  for (int32_t i = 0; i < 130; ++i) text += "map" + std::to_string(i) + ",war,1\n";
  EXPECT_EQ(Parse(text), 3);  // mp_a and 127 more fit
  EXPECT_EQ(T().mapNameCount, PLAYLIST_MAX_MAP_NAMES);
  EXPECT_EQ(T().playlists[1].entryCount, 128);
}

}  // namespace
