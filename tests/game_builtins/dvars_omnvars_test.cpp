// Dvar and global omnvar builtins from assembled scripts: names, value clean-up, defaults,
// the dvar system's own refusals, omnvar ranges and change stamps.
#include <gtest/gtest.h>

#include <string>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/omnvars.h"
#include "fastfile_writer/zone_assets_writer.h"
#include "script_probe_fixture.h"

namespace {

// setomnvar 48, getomnvar 49, setdvar 50, setdvarifempty 52, getdvar 55, getdvarint 56,
// getdvarfloat 57, getdvarvector 58.
const char* kScript = R"(
function sets
  50
  83 "probe_quote_src"
  27 55
  83 "probe_text"
  28 50
  105
  83 "probe_long_src"
  27 55
  83 "probe_long"
  28 50
  105
  83 "5"
  83 "probe_zero"
  28 52
  105
  83 "filled"
  83 "probe_empty"
  28 52
  105
  83 "changed"
  83 "probe_locked"
  28 50
  105
  83 "x"
  83 ""
  28 50
  105
  52
function badsets
  50
  83 "x"
  83 "probe-bad"
  28 50
  105
  83 "x"
  27 52
  105
  52
function gets
  50
  83 "probe_missing"
  27 55
  36 missing
  83 "fallback"
  83 "probe_missing"
  28 55
  36 fallback
  83 "probe_num"
  27 56
  36 number
  83 "probe_missing"
  27 56
  36 nonumber
  83 "probe_float"
  27 57
  36 float
  83 "probe_vec1"
  27 58
  36 vecparen
  83 "probe_vec2"
  27 58
  36 vecplain
  83 "probe_missing"
  27 58
  36 vecdefault
  52
function badgets
  50
  83 "probe_vec3"
  27 58
  36 vecshort
  83 "c"
  83 "b"
  83 "a"
  29 55
  36 three
  26 55
  36 none
  52
function omnvars
  50
  159 10
  83 "ui_round"
  28 48
  105
  159 1
  83 "ui_flag"
  28 48
  105
  43 0.5
  83 "ui_ratio"
  28 48
  105
  63 900
  83 "ui_end"
  28 48
  105
  83 "ui_round"
  27 49
  36 round
  83 "ui_flag"
  27 49
  36 flag
  83 "ui_ratio"
  27 49
  36 ratio
  83 "ui_end"
  27 49
  36 end
  52
function omnvaroffsets
  50
  159 17
  83 "ui_player"
  28 48
  105
  159 7
  83 "ui_level"
  28 48
  105
  83 "ui_player"
  27 49
  36 player
  83 "ui_level"
  27 49
  36 levelvalue
  52
function badoffsets
  50
  159 4
  83 "ui_level"
  28 48
  105
  128 -2
  83 "ui_player"
  28 48
  105
  52
function badomnvars
  50
  159 11
  83 "ui_round"
  28 48
  105
  152 1
  83 "ui_end"
  28 48
  105
  159 1
  83 "ui_mine"
  28 48
  105
  159 1
  83 "ui_nosuch"
  28 48
  105
  83 "ui_mine"
  27 49
  105
  52
)";

// Runs the functions of kScript against real dvars and against omnvars defined by a string table
// in the probe zone. Results come back through level fields, through the dvars themselves and
// through the omnvar slots held in the fixture.
class DvarsOmnvars : public ScriptProbeFixture {
 protected:
  // In the script, arguments are pushed last first, so the name stands right above its call.
  // Opcodes 26 to 29 call a builtin with none to three arguments, and 36 stores the result in the
  // named level field.
  const char* ProbeScript() const override { return kScript; }
  // These names have to match the function lines of the script, since the tests run them by name.
  std::vector<std::string> ProbeFunctions() const override {
    return {"sets", "badsets", "gets", "badgets", "omnvars", "badomnvars", "omnvaroffsets", "badoffsets"};
  }
  void AddToZone(FFWZone* zone) override {
    // The fourth column is the scope, g for global and c for client, and the fifth the type. An
    // integer row ends in its lowest and highest value: ui_round takes 0 to 10 and ui_level 5 to
    // 20.
    FFWStringTable table;
    std::string error;
    ASSERT_TRUE(FFW_ParseCsv("ui_round,0,0,g,i,0,0,10\nui_flag,0,0,g,b,0\nui_ratio,0,0,g,f,0\n"
                             "ui_end,0,0,g,t,0\nui_mine,0,0,c,i,0,0,5\nui_player,0,0,g,p,0\nui_level,0,0,g,i,0,5,20\n",
                             "mp/omnvars.csv", &table, &error))
        << error;
    ASSERT_TRUE(FFW_AddStringTable(zone, table, &error)) << error;
  }
  // Runs at both ends of a test, so that dvars defined by one test do not change what the next one
  // finds.
  static void ResetDvars() {
    Cmd_Shutdown();
    Cmd_Init();
    QzTest_FreshSettings();
  }
  void SetUp() override {
    ScriptProbeFixture::SetUp();
    ResetDvars();
    // The definitions come from the string table in the zone, so they can be loaded only after the
    // base fixture has set the zone up.
    Omnvar_LoadDefinitions();
    // The level only borrows the fixture's array, which starts zeroed for each test.
    level.levelOmnvars = omnvars_;
  }
  void TearDown() override {
    ScriptProbeFixture::TearDown();
    Omnvar_LoadDefinitions();  // the table is gone: no definitions are left behind
    ResetDvars();
  }
  static std::string Text(const char* name) {
    const Dvar* dvar = Dvar_FindByName(name);
    return dvar ? Dvar_ValueToString(dvar, dvar->current) : "<none>";
  }
  OmnvarEntry omnvars_[OMNVAR_MAX_DEFS] = {};
  // The name has to be a defined omnvar, since its index goes straight into the array.
  static const OmnvarEntry& Slot(const char* name) { return level.levelOmnvars[Omnvar_FindIndex(name)]; }
};

TEST_F(DvarsOmnvars, SetsCleanTheValueAndCreateMissingDvars) {
  // The hexadecimal escape ends before the s, which is no hex digit, so the text holds the single
  // byte 0x92 followed by an s.
  Dvar_DefineString("probe_quote_src", "say \"hi\" now\x92s", 0, "");
  Dvar_DefineString("probe_zero", "0", 0, "");
  Dvar_DefineString("probe_empty", "", 0, "");
  Dvar_DefineString("probe_locked", "kept", DVAR_READONLY, "");
  Dvar_DefineString("probe_long_src", std::string(2000, 'a').c_str(), 0, "");
  EXPECT_EQ(RunOnLevel("sets"), 0u);  // the read-only dvar refuses on its own, not as an error
  EXPECT_EQ(Text("probe_text"), "say 'hi' now's");  // the typographic apostrophe too
  // The script copies the 2000 characters from one dvar to the other, and setting cuts them to
  // 1023.
  EXPECT_EQ(Text("probe_long"), std::string(1023, 'a'));
  EXPECT_EQ(Text("probe_zero"), "0");  // "0" is not empty
  EXPECT_EQ(Text("probe_empty"), "filled");
  EXPECT_EQ(Text("probe_locked"), "kept");

  EXPECT_EQ(RunOnLevel("badsets"), 2u);  // a hyphen in the name; one argument
  EXPECT_EQ(Text("probe-bad"), "<none>");
}

TEST_F(DvarsOmnvars, GetsWithDefaultsAndConversions) {
  // Reading an integer takes the leading digits and stops at the first other character, so "42abc"
  // gives 42. A missing dvar gives 0.
  Dvar_DefineString("probe_num", "42abc", 0, "");
  Dvar_DefineString("probe_float", "2.5", 0, "");
  Dvar_DefineString("probe_vec1", "(1, 2, 3)", 0, "");
  Dvar_DefineString("probe_vec2", "4 5 6", 0, "");
  // Two numbers do not make a vector. That is an error, unlike a missing dvar, which quietly gives
  // (0, 0, 0).
  Dvar_DefineString("probe_vec3", "7 8", 0, "");
  EXPECT_EQ(RunOnLevel("gets"), 0u);
  const std::pair<const char*, const char*> expected[] = {
      {"missing", "string ''"},         {"fallback", "string 'fallback'"},
      {"number", "int 42"},             {"nonumber", "int 0"},
      {"float", "float 2.5"},           {"vecparen", "vector (1, 2, 3)"},
      {"vecplain", "vector (4, 5, 6)"}, {"vecdefault", "vector (0, 0, 0)"}};
  for (const auto& [field, value] : expected) EXPECT_EQ(Level(field), value) << field;
  EXPECT_EQ(RunOnLevel("badgets"), 3u);  // two numbers; three arguments; none
  // The failed call never reaches the store that follows it, so the field stays unset.
  EXPECT_EQ(Level("vecshort"), "undefined");
}

TEST_F(DvarsOmnvars, GlobalOmnvarsWithinTheirRangesAndStamped) {
  level.time = 0;
  EXPECT_EQ(RunOnLevel("omnvars"), 0u);
  EXPECT_EQ(Level("round"), "int 10");
  EXPECT_EQ(Level("flag"), "int 1");
  EXPECT_EQ(Level("ratio"), "float 0.5");
  EXPECT_EQ(Level("end"), "int 900");
  EXPECT_EQ(Slot("ui_round").time, 1);  // never 0, which marks a default

  level.time = 5000;
  // Copied by value, so the refused calls can be checked against the old state. Its stamp is still
  // 1 from the first run, and a write at time 5000 would show.
  const OmnvarEntry before = Slot("ui_round");
  EXPECT_EQ(RunOnLevel("badomnvars"), 5u);  // above the maximum; a negative time; client scope
                                            // twice; an unknown name
  EXPECT_EQ(Slot("ui_round").time, before.time);
  EXPECT_EQ(Slot("ui_round").value.integer, before.value.integer);
  EXPECT_EQ(RunOnLevel("omnvars"), 0u);
  // The flag already held 1 and is set to 1 again, so setting an omnvar to the value it has still
  // renews its stamp.
  EXPECT_EQ(Slot("ui_flag").time, 5000);
}

// Integer omnvars keep their value less the definition's lowest value (a player number from
// -1); scripts read back what they set, and values below the lowest are refused.
TEST_F(DvarsOmnvars, IntegerOmnvarsAreStoredFromTheirLowestValue) {
  level.time = 700;
  EXPECT_EQ(RunOnLevel("omnvaroffsets"), 0u);
  EXPECT_EQ(Level("player"), "int 17");
  EXPECT_EQ(Level("levelvalue"), "int 7");
  // 17 less the lowest player number -1 is stored as 18, and 7 less the lowest level 5 is stored
  // as 2. Reading adds the lowest value back, which is why the script saw 17 and 7.
  EXPECT_EQ(Slot("ui_player").value.integer, 18);
  EXPECT_EQ(Slot("ui_level").value.integer, 2);
  // The script tries 4 where the lowest is 5, and -2 where it is -1. Both are refused before the
  // slot changes, as the values below show.
  EXPECT_EQ(RunOnLevel("badoffsets"), 2u);
  EXPECT_EQ(Slot("ui_level").value.integer, 2);
  EXPECT_EQ(Slot("ui_player").value.integer, 18);
}

}  // namespace
