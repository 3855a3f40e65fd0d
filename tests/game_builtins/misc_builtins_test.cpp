// Precaches that load nothing, asserts, the level time, the stubs and the lobby data flags the
// host's frame sends, called from an assembled script.
#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "dedicated/ds_slots.h"
#include "net/ncs_test_lists.h"
#include "net/net_const_strings.h"
#include "game_builtins/script_call_fixture.h"

namespace {

// Each call's result goes into r, so after several calls only the last one can be read. The count
// is always folded into the opcode: one argument for id 0x220 gives "27 544", and none gives
// opcode 26. This holds for up to five arguments, as many as the short call form takes. Nothing is
// stored in r ahead of the call.
std::string Calls(std::initializer_list<std::pair<std::vector<std::string>, uint32_t>> calls) {
  std::string text = "  50\n";
  for (const auto& [args, id] : calls) {
    for (auto a = args.rbegin(); a != args.rend(); ++a) text += "  " + *a + "\n";
    text += "  " + std::to_string(26 + args.size()) + " " + std::to_string(id) + "\n  36 r\n";
  }
  return text + "  52\n";
}

class MiscBuiltins : public ScriptCallFixture {
 protected:
  std::string Script() const override {
    std::ostringstream s;
    // Two calls in one function: an error in either would show in the count the test expects to be
    // 0.
    s << "function precache\n" << Calls({{{"83 \"no_such_model\""}, 0x13A}, {{"83 \"no_such_gun\""}, 0x1}});
    s << "function assertok\n" << Calls({{{"159 1"}, 0x1A}});
    s << "function assertfails\n" << Calls({{{"120"}, 0x2B}});
    s << "function time\n" << Calls({{{}, 0x3B}});
    s << "function query\n" << Calls({{{"83 \"anything\""}, 0x220}});
    s << "function querytwo\n" << Calls({{{"83 \"a\"", "83 \"b\""}, 0x220}});
    s << "function emptytext\n" << Calls({{{"159 3"}, 0x1C9}});
    // The two lobby flags have separate ids, 0x23A for the first and 0x23B for the second. Each
    // takes the new state as its argument.
    s << "function flagon\n" << Calls({{{"159 1"}, 0x23A}});
    s << "function flagboff\n" << Calls({{{"120"}, 0x23B}});
    s << "function flagnone\n" << Calls({{{}, 0x23A}});
    s << "function luiknown\n" << Calls({{{"83 \"MENU_B\""}, 0xC4}});
    s << "function luiunknown\n" << Calls({{{"83 \"menu_b\""}, 0xC4}});
    s << "function print\n" << Calls({{{"83 \"quiet\"", "159 2"}, 0x11}});
    s << "function producttag\n" << Calls({{{}, 0x12D}});
    s << "function buildnumber\n" << Calls({{{}, 0x12E}});
    s << "function optionalnone\n" << Calls({{{}, 0x223}});
    s << "function optionalone\n" << Calls({{{"83 \"said\""}, 0x223}});
    s << "function optionaltwo\n" << Calls({{{"83 \"a\"", "83 \"b\""}, 0x223}});
    s << "function zeroa\n" << Calls({{{}, 0x1C8}});
    s << "function zerob\n" << Calls({{{}, 0x257}});
    s << "function zeroc\n" << Calls({{{}, 0x11B}});
    s << "function zerod\n" << Calls({{{}, 0x121}});
    s << "function zeroe\n" << Calls({{{}, 0x133}});
    s << "function one\n" << Calls({{{}, 0x24F}});
    s << "function mapnone\n" << Calls({{{}, 0x166}});
    s << "function mapunknown\n" << Calls({{{"83 \"mp_nowhere\""}, 0x166}});
    s << "function gametypenone\n" << Calls({{{}, 0x167}});
    s << "function gametypeunknown\n" << Calls({{{"83 \"nosuchtype\""}, 0x167}});
    s << "function arenanone\n" << Calls({{{}, 0xF0}});
    s << "function precache0\n" << Calls({{{"83 \"anything\""}, 0x13C}});
    s << "function precache1\n" << Calls({{{"83 \"anything\""}, 0x13D}});
    s << "function precache2\n" << Calls({{{"83 \"anything\""}, 0x13E}});
    s << "function precache3\n" << Calls({{{"83 \"anything\""}, 0x13F}});
    s << "function precache4\n" << Calls({{{"83 \"anything\""}, 0x140}});
    s << "function precache5\n" << Calls({{{"83 \"anything\""}, 0x15B}});
    s << "function precache6\n" << Calls({{{"83 \"anything\""}, 0x15C}});
    s << "function precache7\n" << Calls({{{"83 \"anything\""}, 0x15D}});
    s << "function precache8\n" << Calls({{{"83 \"anything\""}, 0x15E}});
    s << "function precache9\n" << Calls({{{"83 \"anything\""}, 0x207}});
    s << "function utctime\n" << Calls({{{}, 0x12F}});
    return s.str();
  }
  // The data event lives outside the fixture, so flags set by one test would still be set in the
  // next if they were not cleared here.
  void TearDown() override {
    DS_ClearDataEvent();
    ScriptCallFixture::TearDown();
  }
};

TEST_F(MiscBuiltins, PrecachesAssertsTimeAndStubs) {
  EXPECT_EQ(RunOnLevel("precache"), 0u);  // names no level holds are no error
  EXPECT_EQ(RunOnLevel("assertok"), 0u);
  EXPECT_EQ(RunOnLevel("assertfails"), 1u);
  // Set before the run because the builtin reports the level's clock as it stands when called. An
  // unusual value shows that the answer is really read from there.
  level.time = 12345;
  ASSERT_EQ(RunOnLevel("time"), 0u);
  EXPECT_EQ(Level("r"), "int 12345");
  ASSERT_EQ(RunOnLevel("query"), 0u);
  EXPECT_EQ(Level("r"), "int 0");
  // The query takes one argument; a second is refused, not ignored.
  EXPECT_EQ(RunOnLevel("querytwo"), 1u);
  ASSERT_EQ(RunOnLevel("emptytext"), 0u);
  EXPECT_EQ(Level("r"), "string ''");
  EXPECT_EQ(RunOnLevel("print"), 0u);
}

TEST_F(MiscBuiltins, LobbyDataFlagsAskForAnEventOnlyWhenTheyChange) {
  // Starts with the flags off, so that the first "flagon" counts as a change.
  DS_ClearDataEvent();
  ASSERT_EQ(RunOnLevel("flagon"), 0u);
  // This is a copy of the event, so it has to be fetched again after the flush and the second run
  // to show their effect.
  DSDataEvent e = DSGame_GetDataEvent();
  EXPECT_EQ(e.flags[0], 1);
  EXPECT_EQ(e.changed, 1);
  EXPECT_EQ(e.pending, 1);
  // Taking the event ends the request but leaves the flag's value alone. That is why the next
  // "flagon" finds it already on and raises no new request.
  DS_FlushDataEvent();  // the host's frame takes it
  ASSERT_EQ(RunOnLevel("flagon"), 0u);
  e = DSGame_GetDataEvent();
  EXPECT_EQ(e.flags[0], 1);
  EXPECT_EQ(e.pending, 0);  // already on: nothing to send
  // The second flag was not turned on in this test, so turning it off changes nothing either.
  ASSERT_EQ(RunOnLevel("flagboff"), 0u);
  EXPECT_EQ(DSGame_GetDataEvent().pending, 0);
  // The new state must be given; a call without it is a script error.
  EXPECT_EQ(RunOnLevel("flagnone"), 1u);
}

// A text is looked up among the interface's net-constant strings (exactly); one that is not
// there gives the index of "unknown", and without that entry nothing is returned.
TEST_F(MiscBuiltins, InterfaceStringIdsFallBackToUnknown) {
  NcsTestList withUnknown{"ncs_lui_level", NCS_CAT_LUI_STRING, 0, {"MENU_A", "unknown", "MENU_B"}};
  // Drops lists left by earlier code, so both indices below come from this list alone.
  NCS_Clear();
  ASSERT_TRUE(NCS_AddStringList(&withUnknown.record));
  int32_t b = -1, unknown = -1;
  ASSERT_TRUE(NCS_FindStringIndex(NCS_CAT_LUI_STRING, "MENU_B", &b));
  ASSERT_TRUE(NCS_FindStringIndex(NCS_CAT_LUI_STRING, "unknown", &unknown));
  // If the two indices were equal, a lookup that always fell back to "unknown" would pass the
  // first check.
  ASSERT_NE(b, unknown);
  ASSERT_EQ(RunOnLevel("luiknown"), 0u);
  EXPECT_EQ(Level("r"), "int " + std::to_string(b));
  ASSERT_EQ(RunOnLevel("luiunknown"), 0u);  // the case differs: not the same text
  EXPECT_EQ(Level("r"), "int " + std::to_string(unknown));

  NcsTestList without{"ncs_lui_level", NCS_CAT_LUI_STRING, 0, {"MENU_A", "MENU_B"}};
  // The first list has to go before the second is added, or its "unknown" entry would still be
  // found.
  NCS_Clear();
  ASSERT_TRUE(NCS_AddStringList(&without.record));
  ASSERT_EQ(RunOnLevel("luiunknown"), 0u);
  // r held the index from the run before, so reading undefined here shows that the call itself
  // returned nothing without raising an error.
  EXPECT_EQ(Level("r"), "undefined");
  // The string table is shared by the whole process, so the test's list is taken out again.
  NCS_Clear();
}

// The product and build answers, the constants, the optional text, the map and game type
// questions asked of nothing, and the precaches that do nothing and answer nothing.
TEST_F(MiscBuiltins, BuildAnswersConstantsAndQuestionsOfNothing) {
  struct Case {
    const char* function;
    // The text Level("r") must give. It is compared only in rows without errors, so the
    // "undefined" of optionaltwo and arenanone is never looked at.
    const char* result;
    uint32_t errors;
  } cases[] = {
      {"producttag", "string 'QZ9 MP'", 0},
      {"buildnumber", "int 7", 0},
      {"optionalnone", "undefined", 0},
      {"optionalone", "undefined", 0},
      {"optionaltwo", "undefined", 1},
      {"zeroa", "int 0", 0},
      {"zerob", "int 0", 0},
      {"zeroc", "int 0", 0},
      {"zerod", "int 0", 0},
      {"zeroe", "int 0", 0},
      {"one", "int 1", 0},
      {"mapnone", "undefined", 0},
      {"mapunknown", "int 0", 0},
      {"gametypenone", "undefined", 0},
      {"gametypeunknown", "int 0", 0},
      {"arenanone", "undefined", 1},
      {"precache0", "undefined", 0},
      {"precache1", "undefined", 0},
      {"precache2", "undefined", 0},
      {"precache3", "undefined", 0},
      {"precache4", "undefined", 0},
      {"precache5", "undefined", 0},
      {"precache6", "undefined", 0},
      {"precache7", "undefined", 0},
      {"precache8", "undefined", 0},
      {"precache9", "undefined", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunOnLevel(c.function), c.errors) << c.function;
    // After an error r may still hold what an earlier function stored, since Calls writes it only
    // after a call.
    if (c.errors == 0) {
      EXPECT_EQ(Level("r"), c.result) << c.function;
    }
  }
  // The clock is read on both sides of the call, so the answer may fall on either side of a
  // second's tick and still pass.
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  ASSERT_EQ(RunOnLevel("utctime"), 0u);
  const int64_t after = static_cast<int64_t>(std::time(nullptr));
  const std::string utc = Level("r");
  // Checked before parsing: with a result such as "undefined", std::stoll would throw on the text
  // after the fourth character instead of reporting a readable failure.
  ASSERT_EQ(utc.rfind("int ", 0), 0u) << utc;
  const int64_t seconds = std::stoll(utc.substr(4));
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
}

}  // namespace
