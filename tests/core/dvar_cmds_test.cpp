/*
 * Runs console lines that set, reset, copy, toggle and query dvars, then compares the printed text
 * and the stored values. Run executes a line, Output returns what was printed meanwhile, and
 * ResetAll empties the registry where a table reuses a name. The behaviour of seta depends on
 * shared state: between Dvar_BeginArchiveScripts and Dvar_EndArchiveScripts it marks and guards
 * archived dvars, and outside that window it acts as set. The last tests build info strings from
 * the dvars that carry a given flag.
 */
#include <cstring>
#include <string>

#include "core/dvar_test_fixture.h"
#include "core/info_string.h"

namespace {

class DvarCommands : public DvarFixture {};

// The null ends the list. An enum dvar stores the index into it, so "high" is 2.
const char* const kLevels[] = {"low", "medium", "high", nullptr};

TEST_F(DvarCommands, UsageTexts) {
  struct Case {
    const char* line;
    const char* text;
  } cases[] = {
      {"set", "USAGE: set <variable> <value>\n"},
      {"set x", "USAGE: set <variable> <value>\n"},
      {"reset", "USAGE: reset <variable>\n"},
      {"reset a b", "USAGE: reset <variable>\n"},
      {"setfromdvar a", "USAGE: setfromdvar <dest_dvar> <source_dvar>\n"},
      {"toggle", "USAGE: toggle <variable> <optional value sequence>\n"},
      {"togglep", "USAGE: togglep <variable> <optional value sequence>\n"},
      {"seta x", "USAGE: set <variable> <value>\n"},  // outside the archive window seta is set
  };
  for (const Case& c : cases) EXPECT_EQ(Output([&] { Run(c.line); }), c.text) << c.line;
  // The window opens only after the loop, since the table's "seta x" row expects the usage text of
  // set.
  Dvar_BeginArchiveScripts();
  EXPECT_EQ(Output([] { Run("seta x"); }), "USAGE: seta <variable> <value>\n");
}

TEST_F(DvarCommands, QueryPrintsValueDefaultLatchedAndDomain) {
  // The latch flag makes a console set wait instead of changing the value, and the configuration
  // flag is what lets the query print.
  Dvar_DefineInt("sv_slots", 4, 0, 18, DVAR_LATCH | DVAR_CONFIG, "");
  // The terminal console shows the text without its colour codes (the "^7" after each value).
  EXPECT_EQ(Output([] { Run("sv_slots"); }),
            "\"sv_slots\" is: \"4\" default: \"4\"\n  Domain is any integer from 0 to 18\n");
  Run("set sv_slots 9");
  // Lookup ignores case, but the output keeps the registered spelling. The value is still 4, with
  // the 9 shown as latched.
  EXPECT_EQ(Output([] { Run("SV_SLOTS"); }),
            "\"sv_slots\" is: \"4\" default: \"4\"\nlatched: \"9\"\n  Domain is any integer from 0 to 18\n");
  Dvar_DefineEnum("r_mode", kLevels, 1, 0, "");
  EXPECT_EQ(Output([] { Run("r_mode"); }), "") << "a dvar without the configuration flag prints nothing";
}

TEST_F(DvarCommands, BareLineSetsFromTheJoinedWords) {
  const Dvar* d = Dvar_DefineString("sv_hostname", "", DVAR_CONFIG, "");
  // The words are joined by single spaces and the quotes are dropped, so the run of three blanks
  // does not survive.
  Run("sv_hostname my   little \"server\" here");
  EXPECT_STREQ(d->current.string, "my little server here");
}

TEST_F(DvarCommands, SetCreatesExternalDvarsAndIgnoresInvalidNames) {
  Run("set foo 5");
  const Dvar* foo = Dvar_Find("foo");
  ASSERT_NE(foo, nullptr);
  EXPECT_EQ(foo->type, DVAR_TYPE_STRING);
  // Comparing the whole flags word shows that a dvar made by set is external and nothing else; in
  // particular it is not archived.
  EXPECT_EQ(foo->flags, DVAR_EXTERNAL);
  EXPECT_STREQ(foo->current.string, "5");
  Run("set bar two words");
  EXPECT_STREQ(Dvar_Find("bar")->current.string, "two words");
  Run("set bad-name 1");
  Run("set \"bad name\" 1");
  // Just foo and bar exist: a name with a hyphen or a space creates nothing.
  EXPECT_EQ(Dvar_GetCount(), 2);
}

TEST_F(DvarCommands, JoinStopsBeforeTheTotalReaches4094) {
  // Longer than one buffered command may be: tokenise directly and call the handler.
  auto set = [](const std::string& line) {
    Cmd_TokenizeString(line.c_str());
    Dvar_SetCommand();
    Cmd_EndTokenizedString();
  };
  // 11 words of 399 characters (400 with the separator): 10 fit (4000), the 11th would make 4400.
  std::string line = "set long";
  std::string word(399, 'w');
  for (int i = 0; i < 11; ++i) line += " " + word;
  set(line);
  ASSERT_NE(Dvar_Find("long"), nullptr);
  EXPECT_EQ(std::strlen(Dvar_Find("long")->current.string), 10u * 400u);  // each word followed by a space
  set("set exact " + std::string(4092, 'e'));
  // The separator counts towards the total: 4092 + 1 = 4093 stays below 4094 and fits, while 4093
  // + 1 = 4094 does not.
  EXPECT_EQ(std::strlen(Dvar_Find("exact")->current.string), 4092u);
  set("set over " + std::string(4093, 'o'));
  // When even the first word is too long the dvar is still created, with an empty value.
  EXPECT_STREQ(Dvar_Find("over")->current.string, "");
}

TEST_F(DvarCommands, SetaInsideTheArchiveWindow) {
  Dvar_DefineInt("cg_internal", 1, 0, 9, DVAR_CONFIG, "");
  Dvar_DefineInt("cg_archived", 1, 0, 9, DVAR_ARCHIVE, "");
  Dvar_BeginArchiveScripts();
  // A dvar defined by code without the archive flag is refused inside the window and keeps its
  // value.
  EXPECT_EQ(Output([] { Run("seta cg_internal 5"); }),
            "Command \"seta\" tried to modify non-archive internal dvar \"cg_internal\".\n");
  EXPECT_EQ(Dvar_Find("cg_internal")->current.integer, 1);
  Run("seta cg_archived 5");
  EXPECT_EQ(Dvar_Find("cg_archived")->current.integer, 5);
  Run("seta new_thing 3");
  const Dvar* created = Dvar_Find("new_thing");
  ASSERT_NE(created, nullptr);
  // Inside the window an unknown name is created as external and archived at once.
  EXPECT_EQ(created->flags, DVAR_EXTERNAL | DVAR_ARCHIVE);
  // Non-archive external dvars: refused unless one of the accepted names.
  Dvar_EndArchiveScripts();
  // Both are created outside the window, so they start as external dvars without the archive flag.
  Run("set ext_plain 1");
  Run("set SENSITIVITY 1");
  Dvar_BeginArchiveScripts();
  Run("seta ext_plain 2");
  Run("seta sensitivity 2");
  EXPECT_STREQ(Dvar_Find("ext_plain")->current.string, "1");
  EXPECT_STREQ(Dvar_Find("sensitivity")->current.string, "2");
  // An accepted name is not just let through; seta also gives it the archive flag.
  EXPECT_TRUE(Dvar_Find("sensitivity")->flags & DVAR_ARCHIVE);
  // A configuration dvar is not marked archive by seta.
  Dvar_DefineInt("cfg_arch", 1, 0, 9, DVAR_ARCHIVE | DVAR_CONFIG, "");
  Run("seta cfg_arch 4");
  EXPECT_EQ(Dvar_Find("cfg_arch")->current.integer, 4);
  Dvar_EndArchiveScripts();
  // Outside the window seta is set: no refusal, no archive flag.
  Run("seta cg_internal 6");
  EXPECT_EQ(Dvar_Find("cg_internal")->current.integer, 6);
  EXPECT_FALSE(Dvar_Find("cg_internal")->flags & DVAR_ARCHIVE);
}

TEST_F(DvarCommands, ResetAndSetFromDvar) {
  const Dvar* d = Dvar_DefineInt("d", 3, 0, 9, 0, "");
  Dvar_SetInt(d, 7);
  Run("reset d");
  EXPECT_EQ(d->current.integer, 3);
  // Resetting an unknown name must not create it as a side effect.
  Run("reset unknown");
  EXPECT_EQ(Dvar_Find("unknown"), nullptr);
  Dvar_DefineString("src", "8", 0, "");
  // The source is a string dvar, so its text "8" is converted to the integer type of the
  // destination.
  Run("setfromdvar d src");
  EXPECT_EQ(d->current.integer, 8);
  // A missing destination is created, whereas a missing source, below, leaves the destination
  // alone.
  Run("setfromdvar copy src");
  EXPECT_STREQ(Dvar_Find("copy")->current.string, "8");
  Run("setfromdvar d missing");
  EXPECT_EQ(d->current.integer, 8);
  // Console source: read-only dvars stay.
  const Dvar* ro = Dvar_DefineInt("ro", 3, 0, 9, DVAR_READONLY, "");
  Run("set ro 5");
  Run("reset ro");
  EXPECT_EQ(ro->current.integer, 3);
}

// Without a sequence a bool flips and an enum steps to the next entry, wrapping from "high" to
// "low". A number whose range holds 0 and 1 goes to 0, or to 1 if it was 0. With another range it
// goes to the minimum, or to the maximum if it was at the minimum: in 2..8, 5 becomes 2 and 2
// becomes 8.
TEST_F(DvarCommands, ToggleWithoutSequence) {
  struct Case {
    const Dvar* (*define)();
    const char* start;
    const char* after;
  } cases[] = {
      {[] { return Dvar_DefineBool("t", false, 0, ""); }, "0", "1"},
      {[] { return Dvar_DefineBool("t", false, 0, ""); }, "1", "0"},
      {[] { return Dvar_DefineInt("t", 0, 0, 5, 0, ""); }, "3", "0"},
      {[] { return Dvar_DefineInt("t", 0, 0, 5, 0, ""); }, "0", "1"},
      {[] { return Dvar_DefineInt("t", 2, 2, 8, 0, ""); }, "2", "8"},
      {[] { return Dvar_DefineInt("t", 2, 2, 8, 0, ""); }, "5", "2"},
      {[] { return Dvar_DefineFloat("t", 2, 2, 8, 0, ""); }, "2", "8"},
      {[] { return Dvar_DefineFloat("t", 2, 2, 8, 0, ""); }, "5", "2"},
      {[] { return Dvar_DefineFloat("t", 0, 0, 1, 0, ""); }, "0.5", "0"},
      {[] { return Dvar_DefineFloat("t", 0, -1, 1, 0, ""); }, "0", "1"},
      {[] { return Dvar_DefineEnum("t", kLevels, 0, 0, ""); }, "high", "low"},
      {[] { return Dvar_DefineEnum("t", kLevels, 0, 0, ""); }, "low", "medium"},
  };
  for (const Case& c : cases) {
    // The rows define "t" with different types, so the registry is emptied before each one.
    ResetAll();
    const Dvar* d = c.define();
    Dvar_SetFromText(d, c.start);
    Run("toggle t");
    EXPECT_STREQ(Dvar_CurrentToString(d), c.after) << c.start;
  }
  ResetAll();
  Dvar_DefineString("t", "text", DVAR_CONFIG, "");
  EXPECT_EQ(Output([] { Run("toggle t"); }), "'toggle' with no arguments makes no sense for dvar 't'\n");
  // An enum with an empty list has no next entry to step to, and its index must stay 0.
  static const char* const none[] = {nullptr};
  Dvar_DefineEnum("empty", none, 0, 0, "");
  Run("toggle empty");
  EXPECT_EQ(Dvar_Find("empty")->current.integer, 0);
  Run("toggle missing");
  EXPECT_EQ(Dvar_Find("missing"), nullptr);
}

// The step goes to the word after the one that equals the current value, ignoring case. After the
// last word, or when no word matches, it goes to the first: "c" and "x" both become "a".
TEST_F(DvarCommands, ToggleThroughASequence) {
  struct Case {
    const char* start;
    const char* line;
    const char* after;
  } cases[] = {
      {"a", "toggle s a b c", "b"},  {"c", "toggle s a b c", "a"}, {"x", "toggle s a b c", "a"},
      {"B", "toggle s a b c", "c"},  {"b", "togglep s a b", "a"},
  };
  for (const Case& c : cases) {
    ResetAll();
    const Dvar* s = Dvar_DefineString("s", "", 0, "");
    Dvar_SetFromString(s, c.start);
    Run(c.line);
    EXPECT_STREQ(s->current.string, c.after) << c.start << " / " << c.line;
  }
  // Enum values may be given as indices.
  ResetAll();
  const Dvar* e = Dvar_DefineEnum("e", kLevels, 2, 0, "");
  // The current index 2 matches the word "2", so the next word, "1", is taken. In the second line
  // index 1 matches "1" and leads to "high", which is 2.
  Run("toggle e 0 2 1");
  EXPECT_EQ(e->current.integer, 1);
  Run("toggle e low 1 high");
  EXPECT_EQ(e->current.integer, 2);
}

TEST_F(DvarCommands, InfoStringsListDvarsInNameOrder) {
  Dvar_DefineString("z_last", "zz", DVAR_SERVERINFO, "");
  Dvar_DefineInt("A_first", 1, 0, 9, DVAR_SERVERINFO, "");
  Dvar_DefineInt("hidden", 1, 0, 9, DVAR_ARCHIVE, "");
  // The semicolon and the quote are removed from the value in the info string. Two flags put this
  // dvar into both listings.
  Dvar_DefineString("m_mid", "a;b\"c", DVAR_SERVERINFO | DVAR_THREAD_1000, "");
  EXPECT_STREQ(Dvar_InfoString(DVAR_SERVERINFO), "\\A_first\\1\\m_mid\\abc\\z_last\\zz");
  EXPECT_STREQ(Dvar_InfoStringLarge(DVAR_THREAD_1000), "\\m_mid\\abc");
  EXPECT_STREQ(Dvar_InfoString(DVAR_CHEAT), "");
}

TEST_F(DvarCommands, InfoStringStaysWithinItsLimit) {
  // The registry keeps the pointer to a code dvar's name, so the strings are static and outlive
  // the test body.
  static std::string names[40];
  std::string value(100, 'v');
  for (int i = 0; i < 40; ++i) {
    names[i] = "info_" + std::to_string(i);
    Dvar_DefineString(names[i].c_str(), value.c_str(), DVAR_SERVERINFO, "");
  }
  EXPECT_LT(std::strlen(Dvar_InfoString(DVAR_SERVERINFO)), static_cast<size_t>(MAX_INFO_STRING));
  size_t big = std::strlen(Dvar_InfoStringLarge(DVAR_SERVERINFO));
  // The 40 pairs come to 4350 characters: ten of 108 and thirty of 109. That is more than the
  // small string may hold, while the large one has to go beyond the small limit.
  EXPECT_GT(big, static_cast<size_t>(MAX_INFO_STRING));
  EXPECT_LT(big, static_cast<size_t>(BIG_INFO_STRING));
}

}  // namespace
