// The menu expression evaluator over assembled statements, and the core functions by id.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "menu_builder.h"
#include "ui_fixture.h"
#include "ui/ui_localization.h"
#include "script/scr_string.h"
#include "ui/cg_dvars.h"
#include "ui/match_rules.h"
#include "ui/ui_db_services.h"
#include "ui/client/cg_client_state.h"
#include "ui/client/cl_state.h"

namespace {

// A row of the evaluator table. StatementsEvaluateByTable lets the builder fill a fresh assembler,
// evaluates the statement and checks the result twice, first by operand type and then as text. The
// two checks differ: 12 / 2 * 3 must be a float as well as read "2.000000".
struct Case {
  const char* what;
  // Appends operands and operators in reading order, so the evaluator and not the row decides
  // precedence. A function is written as its id, which opens its own argument list: max(1, 2) is
  // Op(33), 1, OP_COMMA, 2, OP_RIGHTPAREN, with no OP_LEFTPAREN.
  std::function<void(ExprAsm&)> build;
  int32_t type;  // -1: the evaluation fails
  // Floats are expected with six decimals. A row whose type is -1 leaves this empty, and the test
  // does not compare it.
  const char* text;
};

// Mixed operators of one level group from the right: 10 - 4 + 3 is 10 - 7 = 3, and 12 / 2 * 3 is
// 12 / 6 = 2. A repeated operator groups from the left, so 10 - 4 - 3 is 6 - 3 = 3. Division gives
// a float even for two integers, and dividing by zero gives 0. && and || yield the operand that
// decides them, as 1 && 5 gives 5. Id 319 fails when evaluated, so the rows that place it behind 0
// && or 1 || pass only if the right side is skipped.
const Case kCases[] = {
    {"1 + 2 * 3", [](ExprAsm& a) { a.Int(1).Op(OP_ADD).Int(2).Op(OP_MULTIPLY).Int(3); }, EXPR_VAL_INT, "7"},
    {"10 - 4 - 3", [](ExprAsm& a) { a.Int(10).Op(OP_SUBTRACT).Int(4).Op(OP_SUBTRACT).Int(3); }, EXPR_VAL_INT, "3"},
    {"10 - 4 + 3 runs right to left", [](ExprAsm& a) { a.Int(10).Op(OP_SUBTRACT).Int(4).Op(OP_ADD).Int(3); }, EXPR_VAL_INT, "3"},
    {"12 / 2 * 3 runs right to left", [](ExprAsm& a) { a.Int(12).Op(OP_DIVIDE).Int(2).Op(OP_MULTIPLY).Int(3); }, EXPR_VAL_FLOAT, "2.000000"},
    {"8 / 2 / 2", [](ExprAsm& a) { a.Int(8).Op(OP_DIVIDE).Int(2).Op(OP_DIVIDE).Int(2); }, EXPR_VAL_FLOAT, "2.000000"},
    {"5 / 2", [](ExprAsm& a) { a.Int(5).Op(OP_DIVIDE).Int(2); }, EXPR_VAL_FLOAT, "2.500000"},
    {"5 / 0", [](ExprAsm& a) { a.Int(5).Op(OP_DIVIDE).Int(0); }, EXPR_VAL_FLOAT, "0.000000"},
    {"7 % 0", [](ExprAsm& a) { a.Int(7).Op(OP_MODULUS).Int(0); }, EXPR_VAL_INT, "7"},
    {"7.6 % 2", [](ExprAsm& a) { a.Flt(7.6f).Op(OP_MODULUS).Int(2); }, EXPR_VAL_INT, "0"},
    {"-7 % 3 keeps the left sign", [](ExprAsm& a) { a.Int(-7).Op(OP_MODULUS).Int(3); }, EXPR_VAL_INT, "-1"},
    {"smallest % -1", [](ExprAsm& a) { a.Int(INT_MIN).Op(OP_MODULUS).Int(-1); }, EXPR_VAL_INT, "0"},
    {"largest + 1 wraps", [](ExprAsm& a) { a.Int(INT_MAX).Op(OP_ADD).Int(1); }, EXPR_VAL_INT, "-2147483648"},
    {"1 + 2.5", [](ExprAsm& a) { a.Int(1).Op(OP_ADD).Flt(2.5f); }, EXPR_VAL_FLOAT, "3.500000"},
    {"strings equal ignoring case", [](ExprAsm& a) { a.Str("abc").Op(OP_EQUALS).Str("ABC"); }, EXPR_VAL_INT, "1"},
    {"string 10 == 10", [](ExprAsm& a) { a.Str("10").Op(OP_EQUALS).Int(10); }, EXPR_VAL_INT, "1"},
    {"string 2 < 10", [](ExprAsm& a) { a.Str("2").Op(OP_LESS).Int(10); }, EXPR_VAL_INT, "1"},
    {"string 3 * 2", [](ExprAsm& a) { a.Str("3").Op(OP_MULTIPLY).Int(2); }, EXPR_VAL_FLOAT, "6.000000"},
    {"string 5 % 3", [](ExprAsm& a) { a.Str("5").Op(OP_MODULUS).Int(3); }, EXPR_VAL_INT, "2"},
    {"string + 1", [](ExprAsm& a) { a.Str("x").Op(OP_ADD).Int(1); }, EXPR_VAL_STRING, "x1"},
    {"1.5 + string", [](ExprAsm& a) { a.Flt(1.5f).Op(OP_ADD).Str("s"); }, EXPR_VAL_STRING, "1.500000s"},
    {"strings under &", [](ExprAsm& a) { a.Str("6.7").Op(OP_BITWISEAND).Str("3"); }, EXPR_VAL_INT, "2"},
    {"5 | 2.9", [](ExprAsm& a) { a.Int(5).Op(OP_BITWISEOR).Flt(2.9f); }, EXPR_VAL_INT, "7"},
    {"1 << 33 shifts by 1", [](ExprAsm& a) { a.Int(1).Op(OP_BITSHIFTLEFT).Int(33); }, EXPR_VAL_INT, "2"},
    {"-8 >> 1 is arithmetic", [](ExprAsm& a) { a.Int(-8).Op(OP_BITSHIFTRIGHT).Int(1); }, EXPR_VAL_INT, "-4"},
    {"NaN != NaN", [](ExprAsm& a) { a.Flt(NAN).Op(OP_NOTEQUAL).Flt(NAN); }, EXPR_VAL_INT, "1"},
    {"NaN < 1", [](ExprAsm& a) { a.Flt(NAN).Op(OP_LESS).Int(1); }, EXPR_VAL_INT, "0"},
    {"! of a string", [](ExprAsm& a) { a.Op(OP_NOT).Str(""); }, EXPR_VAL_INT, "0"},
    {"~ of a string", [](ExprAsm& a) { a.Op(OP_BITWISENOT).Str("5"); }, EXPR_VAL_INT, "0"},
    {"! 0.0", [](ExprAsm& a) { a.Op(OP_NOT).Flt(0.0f); }, EXPR_VAL_INT, "1"},
    {"leading minus keeps an integer", [](ExprAsm& a) { a.Op(OP_SUBTRACT).Int(5); }, EXPR_VAL_INT, "-5"},
    {"minus of a string fails", [](ExprAsm& a) { a.Op(OP_SUBTRACT).Str("5"); }, -1, ""},
    {"0 && X skips a call", [](ExprAsm& a) { a.Int(0).Op(OP_AND).Op(319).Op(OP_RIGHTPAREN); }, EXPR_VAL_INT, "0"},
    {"1 && 5", [](ExprAsm& a) { a.Int(1).Op(OP_AND).Int(5); }, EXPR_VAL_INT, "5"},
    {"1 || X", [](ExprAsm& a) { a.Int(1).Op(OP_OR).Op(319).Op(OP_RIGHTPAREN); }, EXPR_VAL_INT, "1"},
    {"0 || 7", [](ExprAsm& a) { a.Int(0).Op(OP_OR).Int(7); }, EXPR_VAL_INT, "7"},
    {"0 && A || B", [](ExprAsm& a) { a.Int(0).Op(OP_AND).Int(3).Op(OP_OR).Int(9); }, EXPR_VAL_INT, "9"},
    {"-0.0 is true for &&", [](ExprAsm& a) { a.Flt(-0.0f).Op(OP_AND).Int(4); }, EXPR_VAL_INT, "4"},
    {"( 1 + 2 ) * 3", [](ExprAsm& a) { a.Op(OP_LEFTPAREN).Int(1).Op(OP_ADD).Int(2).Op(OP_RIGHTPAREN).Op(OP_MULTIPLY).Int(3); }, EXPR_VAL_INT, "9"},
    {"a bare list fails", [](ExprAsm& a) { a.Int(1).Op(OP_COMMA).Int(2); }, -1, ""},
    {"an operator id outside the table does nothing", [](ExprAsm& a) { a.Op(-5).Int(2).Op(400).Op(OP_RIGHTPAREN); }, EXPR_VAL_INT, "2"},
    {"a DEPRECATED value fails", [](ExprAsm& a) { a.Op(319).Op(OP_RIGHTPAREN); }, -1, ""},
    {"int(2.9)", [](ExprAsm& a) { a.Op(27).Flt(2.9f).Op(OP_RIGHTPAREN); }, EXPR_VAL_INT, "2"},
    {"int(\"7x\")", [](ExprAsm& a) { a.Op(27).Str("7x").Op(OP_RIGHTPAREN); }, EXPR_VAL_INT, "7"},
    {"float(\"2.5\")", [](ExprAsm& a) { a.Op(29).Str("2.5").Op(OP_RIGHTPAREN); }, EXPR_VAL_FLOAT, "2.500000"},
    {"int(NaN) is 0", [](ExprAsm& a) { a.Op(27).Flt(NAN).Op(OP_RIGHTPAREN); }, EXPR_VAL_INT, "0"},
    {"int(1e20) saturates", [](ExprAsm& a) { a.Op(27).Flt(1e20f).Op(OP_RIGHTPAREN); }, EXPR_VAL_INT, "2147483647"},
    {"max(1, 5.5, \"3\")", [](ExprAsm& a) { a.Op(33).Int(1).Op(OP_COMMA).Flt(5.5f).Op(OP_COMMA).Str("3").Op(OP_RIGHTPAREN); }, EXPR_VAL_FLOAT, "5.500000"},
    {"min(4)", [](ExprAsm& a) { a.Op(32).Int(4).Op(OP_RIGHTPAREN); }, EXPR_VAL_FLOAT, "4.000000"},
    {"max(1, 2) + 1 runs the call first", [](ExprAsm& a) { a.Op(33).Int(1).Op(OP_COMMA).Int(2).Op(OP_RIGHTPAREN).Op(OP_ADD).Int(1); }, EXPR_VAL_FLOAT, "3.000000"},
    {"select(0, 1, \"b\")", [](ExprAsm& a) { a.Op(227).Int(0).Op(OP_COMMA).Int(1).Op(OP_COMMA).Str("b").Op(OP_RIGHTPAREN); }, EXPR_VAL_STRING, "b"},
    {"secondsascountdown(65)", [](ExprAsm& a) { a.Op(84).Int(65).Op(OP_RIGHTPAREN); }, EXPR_VAL_STRING, " 1:05"},
    {"secondsascountdown(-1)", [](ExprAsm& a) { a.Op(84).Int(-1).Op(OP_RIGHTPAREN); }, EXPR_VAL_STRING, ""},
    {"secondsastime(3599)", [](ExprAsm& a) { a.Op(74).Int(3599).Op(OP_RIGHTPAREN); }, EXPR_VAL_STRING,
     "0MENU_DAYS_ABBREVIATION 1MENU_HOURS_ABBREVIATION 0MENU_MINUTES_ABBREVIATION"},
    {"secondsastime(29)", [](ExprAsm& a) { a.Op(74).Int(29).Op(OP_RIGHTPAREN); }, EXPR_VAL_STRING,
     "0MENU_DAYS_ABBREVIATION 0MENU_HOURS_ABBREVIATION 0MENU_MINUTES_ABBREVIATION"},
    {"getIndexFromString without _", [](ExprAsm& a) { a.Op(290).Str("abc").Op(OP_RIGHTPAREN); }, EXPR_VAL_INT, "1"},
    {"getIndexFromString of _11", [](ExprAsm& a) { a.Op(290).Str("abc_11").Op(OP_RIGHTPAREN); }, EXPR_VAL_INT, "1"},
    {"getIndexFromString of _-3", [](ExprAsm& a) { a.Op(290).Str("abc_-3").Op(OP_RIGHTPAREN); }, EXPR_VAL_INT, "-3"},
    {"getStringWithoutIndex of _0", [](ExprAsm& a) { a.Op(291).Str("abc_0").Op(OP_RIGHTPAREN); }, EXPR_VAL_STRING, "abc_0"},
    {"getStringWithoutIndex of _4", [](ExprAsm& a) { a.Op(291).Str("abc_4").Op(OP_RIGHTPAREN); }, EXPR_VAL_STRING, "abc"},
    {"getcharbyindex at the length", [](ExprAsm& a) { a.Op(176).Str("ab").Op(OP_COMMA).Int(2).Op(OP_RIGHTPAREN); }, EXPR_VAL_STRING, ""},
    {"getcharbyindex of -1", [](ExprAsm& a) { a.Op(176).Str("ab").Op(OP_COMMA).Int(-1).Op(OP_RIGHTPAREN); }, EXPR_VAL_STRING, ""},
    {"getcharbyindex of 1", [](ExprAsm& a) { a.Op(176).Str("ab").Op(OP_COMMA).Int(1).Op(OP_RIGHTPAREN); }, EXPR_VAL_STRING, "b"},
    {"tablelookup of a missing table", [](ExprAsm& a) { a.Op(75).Str("mp/none.csv").Op(OP_COMMA).Int(0).Op(OP_COMMA).Str("x").Op(OP_COMMA).Int(1).Op(OP_RIGHTPAREN); }, EXPR_VAL_STRING, ""},
    {"tablegetrownum with two arguments", [](ExprAsm& a) { a.Op(77).Str("t").Op(OP_COMMA).Int(0).Op(OP_RIGHTPAREN); }, EXPR_VAL_STRING, ""},
    {"gettimeplayed plain", [](ExprAsm& a) { a.Op(174).Str("mp").Op(OP_RIGHTPAREN); }, EXPR_VAL_STRING, "0:00:00:00:00"},
    {"stripColorsFromString", [](ExprAsm& a) { a.Op(318).Str("^1red^7").Op(OP_RIGHTPAREN); }, EXPR_VAL_STRING, "red"},
    {"dvarbool of an unknown dvar", [](ExprAsm& a) { a.Op(37).Str("no_such_dvar").Op(OP_RIGHTPAREN); }, EXPR_VAL_INT, "0"},
    {"static dvar index outside the list", [](ExprAsm& a) { a.Op(23).Int(5).Op(OP_RIGHTPAREN); }, EXPR_VAL_INT, "0"},
    {"a fixed answer", [](ExprAsm& a) { a.Op(106).Op(OP_RIGHTPAREN); }, EXPR_VAL_INT, "1"},
    {"getfocuseditemname without focus", [](ExprAsm& a) { a.Op(151).Op(OP_RIGHTPAREN); }, EXPR_VAL_STRING, "none"},
    {"getperk without a game", [](ExprAsm& a) { a.Op(50).Str("primary").Op(OP_RIGHTPAREN); }, EXPR_VAL_STRING, "specialty_null"},
    {"team score without a game", [](ExprAsm& a) { a.Op(53).Str("score").Op(OP_RIGHTPAREN); }, EXPR_VAL_STRING, ""},
    {"gettime without a game", [](ExprAsm& a) { a.Op(237).Op(OP_RIGHTPAREN); }, EXPR_VAL_INT, "0"},
    {"hudfade scoreboard without a game", [](ExprAsm& a) { a.Op(94).Str("scoreboard").Op(OP_RIGHTPAREN); }, EXPR_VAL_FLOAT, "0.000000"},
    {"uploadwebm progress", [](ExprAsm& a) { a.Op(257).Str("uploadwebm").Op(OP_RIGHTPAREN); }, EXPR_VAL_INT, "0"},
    {"getplayercardinfo with two arguments", [](ExprAsm& a) { a.Op(168).Int(0).Op(OP_COMMA).Int(7).Op(OP_RIGHTPAREN); }, EXPR_VAL_INT, "0"},
    {"getplayercardinfo name of the empty card", [](ExprAsm& a) { a.Op(168).Int(13).Op(OP_COMMA).Int(7).Op(OP_COMMA).Int(0).Op(OP_RIGHTPAREN); }, EXPR_VAL_STRING, ""},
    {"getplayercardinfo field 0 of the empty card", [](ExprAsm& a) { a.Op(168).Int(0).Op(OP_COMMA).Int(7).Op(OP_COMMA).Int(0).Op(OP_RIGHTPAREN); }, EXPR_VAL_INT, "0"},
    {"unlockeditem of a number category", [](ExprAsm& a) { a.Op(136).Int(1).Op(OP_COMMA).Int(0).Op(OP_RIGHTPAREN); }, EXPR_VAL_STRING, ""},
    {"unlockeditemcount of a number", [](ExprAsm& a) { a.Op(134).Int(1).Op(OP_RIGHTPAREN); }, EXPR_VAL_INT, "0"},
    {"isitemunlockedsplitscreen pushes nothing", [](ExprAsm& a) { a.Op(114).Op(OP_RIGHTPAREN); }, -1, ""},
    {"getsortedchallengename", [](ExprAsm& a) { a.Op(203).Int(1).Op(OP_RIGHTPAREN); }, EXPR_VAL_STRING, ""},
    {"getsavedmatchrulesmetadata with one argument", [](ExprAsm& a) { a.Op(110).Str("save").Op(OP_RIGHTPAREN); }, EXPR_VAL_INT, "0"},
    {"customClassIsRestricted without match rules", [](ExprAsm& a) { a.Op(303).Str("a").Op(OP_COMMA).Int(1).Op(OP_COMMA).Str("b").Op(OP_COMMA).Int(0).Op(OP_RIGHTPAREN); }, EXPR_VAL_INT, "0"},
    {"getwaitpopupstatus of kind 5", [](ExprAsm& a) { a.Op(180).Int(5).Op(OP_RIGHTPAREN); }, EXPR_VAL_STRING, ""},
    {"coopplayer name", [](ExprAsm& a) { a.Op(170).Int(0).Op(OP_COMMA).Str("name").Op(OP_RIGHTPAREN); }, EXPR_VAL_STRING, ""},
    {"actionslotusable(5)", [](ExprAsm& a) { a.Op(93).Int(5).Op(OP_RIGHTPAREN); }, EXPR_VAL_INT, "0"},
    {"isitemunlockedbyclient", [](ExprAsm& a) { a.Op(307).Int(1).Op(OP_COMMA).Int(2).Op(OP_RIGHTPAREN); }, EXPR_VAL_INT, "0"},
};

// Base for the expression tests. The match-rule flag and the rules are global state, so what SetUp
// changes there is put back in TearDown; otherwise the next test in the same process would inherit
// it.
class MenuExprTest : public UiFixture {
 protected:
  // The base fixture is set up first and torn down last, so the string table, the localization
  // dvars and the match rules are prepared on top of it.
  void SetUp() override {
    UiFixture::SetUp();
    ScrStr_InitTable();
    Loc_RegisterDvars();
    // The match-rule functions build the current rules; no default recipe is loaded here.
    MatchRules_ResetForTest();
    // With this flag on, functions that ask for the rules get empty recipes instead of failing on
    // an absent default, which lets the customClassIsRestricted row answer 0.
    MatchRules_UseEmptyRecipesForTest(true);
  }
  // The flag goes off before the reset, so the rules are left reset with the normal recipe source
  // selected again.
  void TearDown() override {
    MatchRules_UseEmptyRecipesForTest(false);
    MatchRules_ResetForTest();
    UiFixture::TearDown();
  }
};

// Works through the lower entry point, which returns the raw operand, and then through the public
// ones, which convert it. A row therefore covers the evaluation and the conversion to text.
TEST_F(MenuExprTest, StatementsEvaluateByTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ExprAsm a;
    c.build(a);
    // The stack object only points at this array, so the array has to live as long as the result
    // is read. Declaring both inside the loop gives a row an empty stack, with nothing left over
    // from the row before.
    ExprOperandList lists[EXPR_STACK_CAPACITY];
    ExprOperandStack stack{lists, 0, EXPR_STACK_CAPACITY};
    ExprOperand* result = Expr_EvaluateStatement(0, a.Build(), &stack);
    // A failed evaluation shows as a null operand here and as the default value, 0 or an empty
    // string, from the typed entry points. The continue keeps such a row away from the checks
    // below, which read the operand.
    if (c.type < 0) {
      EXPECT_EQ(result, nullptr);
      EXPECT_EQ(Expr_EvaluateInt(0, a.Build()), 0);
      EXPECT_STREQ(Expr_EvaluateString(0, a.Build()), "");
      continue;
    }
    // ASSERT rather than EXPECT, because the next line dereferences the pointer. It leaves the
    // whole test, so the rows after a failing one are not run.
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->type, c.type);
    EXPECT_STREQ(Expr_EvaluateString(0, a.Build()), c.text);
  }
}

// Every typed row of the binary operator table: int 7, float 2.5, and the string "ab" ("3"
// under "&" and "|").
TEST_F(MenuExprTest, EachOperandTypeRowOfTheOperatorTable) {
  // A letter stands for an operand kind and both sides draw on the same values, so 'i','i' is 7
  // with 7 and 's','s' compares a text with itself. That is why the same-kind rows give 1 for ==
  // and 0 for - and %.
  struct Row {
    int32_t op;
    char left;
    char right;
    const char* result;
  };
  // Modulus rounds a float operand while the bitwise operators truncate it. 2.5 % 7 becomes 3 % 7
  // = 3, but 2.5 & 7 becomes 2 & 7 = 2. The row 7.6 % 2 in the first table agrees: 8 % 2 = 0.
  // Adding a text to a number joins the two, with the float spelled in six decimals, as in
  // "ab2.500000".
  const Row rows[] = {
      {OP_EQUALS, 's', 's', "1"}, {OP_EQUALS, 'i', 'i', "1"}, {OP_EQUALS, 'i', 'f', "0"}, {OP_EQUALS, 'f', 'i', "0"},
      {OP_EQUALS, 'f', 'f', "1"}, {OP_NOTEQUAL, 's', 's', "0"}, {OP_NOTEQUAL, 'i', 'i', "0"},
      {OP_NOTEQUAL, 'i', 'f', "1"}, {OP_NOTEQUAL, 'f', 'i', "1"}, {OP_NOTEQUAL, 'f', 'f', "0"},
      {OP_LESS, 'i', 'i', "0"}, {OP_LESS, 'i', 'f', "0"}, {OP_LESS, 'f', 'i', "1"}, {OP_LESS, 'f', 'f', "0"},
      {OP_LESSEQUAL, 'i', 'i', "1"}, {OP_LESSEQUAL, 'i', 'f', "0"}, {OP_LESSEQUAL, 'f', 'i', "1"},
      {OP_LESSEQUAL, 'f', 'f', "1"}, {OP_GREATER, 'i', 'i', "0"}, {OP_GREATER, 'i', 'f', "1"},
      {OP_GREATER, 'f', 'i', "0"}, {OP_GREATER, 'f', 'f', "0"}, {OP_GREATEREQUAL, 'i', 'i', "1"},
      {OP_GREATEREQUAL, 'i', 'f', "1"}, {OP_GREATEREQUAL, 'f', 'i', "0"}, {OP_GREATEREQUAL, 'f', 'f', "1"},
      {OP_ADD, 'i', 'i', "14"}, {OP_ADD, 'i', 'f', "9.500000"}, {OP_ADD, 'f', 'i', "9.500000"},
      {OP_ADD, 'f', 'f', "5.000000"}, {OP_ADD, 's', 's', "abab"}, {OP_ADD, 's', 'i', "ab7"}, {OP_ADD, 'i', 's', "7ab"},
      {OP_ADD, 's', 'f', "ab2.500000"}, {OP_ADD, 'f', 's', "2.500000ab"},
      {OP_SUBTRACT, 'i', 'i', "0"}, {OP_SUBTRACT, 'i', 'f', "4.500000"}, {OP_SUBTRACT, 'f', 'i', "-4.500000"},
      {OP_SUBTRACT, 'f', 'f', "0.000000"},
      {OP_MULTIPLY, 'i', 'i', "49"}, {OP_MULTIPLY, 'i', 'f', "17.500000"}, {OP_MULTIPLY, 'f', 'i', "17.500000"},
      {OP_MULTIPLY, 'f', 'f', "6.250000"},
      {OP_DIVIDE, 'i', 'i', "1.000000"}, {OP_DIVIDE, 'i', 'f', "2.800000"}, {OP_DIVIDE, 'f', 'i', "0.357143"},
      {OP_DIVIDE, 'f', 'f', "1.000000"},
      {OP_MODULUS, 'i', 'i', "0"}, {OP_MODULUS, 'i', 'f', "1"}, {OP_MODULUS, 'f', 'i', "3"}, {OP_MODULUS, 'f', 'f', "0"},
      {OP_BITWISEAND, 'i', 'i', "7"}, {OP_BITWISEAND, 'f', 'i', "2"}, {OP_BITWISEAND, 'i', 'f', "2"},
      {OP_BITWISEAND, 's', 'i', "3"}, {OP_BITWISEAND, 'i', 's', "3"}, {OP_BITWISEAND, 's', 'f', "2"},
      {OP_BITWISEAND, 'f', 's', "2"}, {OP_BITWISEAND, 'f', 'f', "2"},
      {OP_BITWISEOR, 'i', 'i', "7"}, {OP_BITWISEOR, 'f', 'i', "7"}, {OP_BITWISEOR, 'i', 'f', "7"},
      {OP_BITWISEOR, 's', 'i', "7"}, {OP_BITWISEOR, 'i', 's', "7"}, {OP_BITWISEOR, 's', 'f', "3"},
      {OP_BITWISEOR, 'f', 's', "3"}, {OP_BITWISEOR, 'f', 'f', "2"},
  };
  // Adding or dropping a row stops the build until this number is changed too, so coverage of the
  // operator table cannot shrink unnoticed.
  static_assert(sizeof(rows) / sizeof(rows[0]) == 67, "one case per row");
  for (const Row& row : rows) {
    // Starting from a std::string makes + append the two letters as characters. With a plain char
    // pointer on the left, adding a char would move the pointer instead.
    SCOPED_TRACE(std::string(Expr_OperatorName(row.op)) + " " + row.left + row.right);
    // The bitwise operators need a text that reads as a number: "3" & 7 is 3 and "3" | 2.5 is 3 |
    // 2 = 3. Elsewhere "ab" makes joining visible, because 7 + "ab" can only come out as "7ab".
    const char* text = row.op == OP_BITWISEAND || row.op == OP_BITWISEOR ? "3" : "ab";
    // Appends one operand for a letter. An unknown letter would append nothing and leave the
    // operator short of an operand, so new rows must keep to i, f and s.
    auto operand = [&](ExprAsm& a, char kind) {
      if (kind == 'i') a.Int(7);
      if (kind == 'f') a.Flt(2.5f);
      if (kind == 's') a.Str(text);
    };
    ExprAsm a;
    operand(a, row.left);
    a.Op(row.op);
    operand(a, row.right);
    EXPECT_STREQ(Expr_EvaluateString(0, a.Build()), row.result);
  }
}

// The typed entry points evaluate in the same way and differ in how they convert the result and in
// the default they give on failure.
TEST_F(MenuExprTest, TypedEntryPointsConvertAndFailToDefaults) {
  ExprAsm point9;
  point9.Flt(0.9f);
  // The bool comes from the truncated integer, not from a comparison with 0.0: 0.9 becomes 0,
  // which is false.
  EXPECT_FALSE(Expr_EvaluateBool(0, point9.Build()));
  ExprAsm negative;
  negative.Flt(-2.7f);
  // Truncation is toward zero, so -2.7 gives -2 and not -3.
  EXPECT_EQ(Expr_EvaluateInt(0, negative.Build()), -2);
  ExprAsm text;
  // Text is read as a number from its start: the leading space is skipped, 12.5e1 gives 12.5 * 10
  // = 125, and reading stops at the x without an error.
  text.Str(" 12.5e1x");
  EXPECT_FLOAT_EQ(Expr_EvaluateFloat(0, text.Build()), 125.0f);
  // The -2.7 from above again. A negative float becomes 0 as an unsigned value, while the negative
  // integer below keeps its bits.
  EXPECT_EQ(Expr_EvaluateUInt64(0, negative.Build()), 0u);
  ExprAsm minusOne;
  minusOne.Int(-1);
  // An integer -1 is widened with its sign, so all 64 bits are set.
  EXPECT_EQ(Expr_EvaluateUInt64(0, minusOne.Build()), UINT64_MAX);

  // 61 pending operators fail instead of overflowing; the slot keeps its earlier value.
  ExprAsm deep;
  // No parenthesis is closed, so the loop leaves 61 operators waiting when the operand arrives.
  for (int i = 0; i < 61; ++i) deep.Op(OP_LEFTPAREN);
  deep.Int(1);
  EXPECT_EQ(Expr_EvaluateInt(0, deep.Build()), 0);
  // The same statement through the other entry points: a failure reads 0, 0.0 or false, so a
  // caller cannot tell it from a real zero.
  EXPECT_FLOAT_EQ(Expr_EvaluateFloat(0, deep.Build()), 0.0f);
  EXPECT_FALSE(Expr_EvaluateBool(0, deep.Build()));
  // A statement without entries has no result operand, and its text is the empty string.
  ExprAsm empty;
  EXPECT_STREQ(Expr_EvaluateString(0, empty.Build()), "");
}

// Both cases push a statement operand into the entry list by hand: the first points at another
// statement, the second at its own.
TEST_F(MenuExprTest, NestedStatementsEvaluateAndASelfReferenceStops) {
  ExprAsm inner;
  inner.Int(4).Op(OP_MULTIPLY).Int(2);
  ExprAsm outer;
  // Left open after the +, because the entry pushed below is its right operand.
  outer.Int(1).Op(OP_ADD);
  ExprEntry nested{};
  nested.data.operand.type = EXPR_VAL_STATEMENT;
  // The operand holds a pointer to the inner statement, so inner has to stay alive until the outer
  // one has been evaluated.
  nested.data.operand.value.statement = inner.Build();
  nested.kind = EXPR_ENTRY_OPERAND;
  outer.entries.push_back(nested);
  // The inner statement is reduced to a value before the outer + uses it: 4 * 2 = 8, then 1 + 8 =
  // 9.
  EXPECT_EQ(Expr_EvaluateInt(0, outer.Build()), 9);

  // A damaged menu whose statement contains itself fails instead of recursing for ever.
  ExprAsm loop;
  ExprEntry self{};
  self.data.operand.type = EXPR_VAL_STATEMENT;
  self.kind = EXPR_ENTRY_OPERAND;
  loop.entries.push_back(self);
  // The address of the statement is known only after Build, so the entry is pushed without it and
  // patched on the next line. The evaluation then uses this same pointer, not a new Build.
  ExprStatement* st = loop.Build();
  loop.entries[0].data.operand.value.statement = st;
  EXPECT_EQ(Expr_EvaluateInt(0, st), 0);
}

// Covers both ways to a dvar: by name as a string argument, and by index into the list attached to
// the statement.
TEST_F(MenuExprTest, DvarFunctionsReadByNameAndStaticList) {
  // A string dvar is read as a number here, so "5" comes back as 5 and is not reduced to 1.
  Dvar_DefineString("ui_test_text", "5", 0, "");
  Dvar_DefineFloat("ui_test_small", 0.005f, -10.0f, 10.0f, 0, "");
  // Paired with the small one above to show how a float dvar becomes 0 or 1: 0.005 counts as zero,
  // while -0.5 gives 1 although truncation would make it 0. The integer dvar below passes its 7
  // through unchanged.
  Dvar_DefineFloat("ui_test_negative", -0.5f, -10.0f, 10.0f, 0, "");
  Dvar_DefineInt("ui_test_int", 7, 0, 100, 0, "");
  ExprAsm byName;
  byName.Op(37).Str("ui_test_text").Op(OP_RIGHTPAREN);
  EXPECT_EQ(Expr_EvaluateInt(0, byName.Build()), 5);

  // The dvar pointers start out null with just the names filled in, so the first evaluation has to
  // find the dvar by name. The last check of this test relies on that.
  ExprStaticDvar records[3] = {{nullptr, "ui_test_small"}, {nullptr, "ui_test_negative"}, {nullptr, "ui_test_int"}};
  // The supporting data wants an array of pointers to records, not the records themselves. The
  // order here is the index that the statements below pass in.
  ExprStaticDvar* pointers[3] = {&records[0], &records[1], &records[2]};
  ExprSupportingData data{};
  // The count has to match the array, since it bounds the index. In the first table, index 5 on a
  // statement without such a list gives 0.
  data.staticDvarCount = 3;
  data.staticDvars = pointers;
  const int32_t expected[3] = {0, 1, 7};
  for (int32_t i = 0; i < 3; ++i) {
    ExprAsm a;
    a.Op(24).Int(i).Op(OP_RIGHTPAREN);
    ExprStatement* st = a.Build();
    // Attached to the built statement, so the evaluation must use this st; the assembler was given
    // no list.
    st->supportingData = &data;
    EXPECT_EQ(Expr_EvaluateInt(0, st), expected[i]) << i;
  }
  // The evaluation stored the dvar it found in the record, so a later read of that entry has the
  // pointer at hand.
  EXPECT_NE(records[2].dvar, nullptr);
}

// The first argument names the text through a leading @, and the arguments after it fill the
// numbered places of that text.
TEST_F(MenuExprTest, LocStringComposesAndRejectsOverlongText) {
  // &&1 marks the place of the first argument after the reference, so the 5 passed below gives
  // "Score 5".
  AddLocalize("MENU_SCORE", "Score &&1");
  ExprAsm a;
  a.Op(78).Str("@MENU_SCORE").Op(OP_COMMA).Int(5).Op(OP_RIGHTPAREN);
  EXPECT_STREQ(Expr_EvaluateString(0, a.Build()), "Score 5");

  // 1100 characters lie beyond the limit of 1024 that the message names. The text comes in through
  // the reference itself, with no localized entry added for it.
  std::string longText(1100, 'x');
  ExprAsm tooLong;
  tooLong.Op(78).Str(("@" + longText).c_str()).Op(OP_RIGHTPAREN);
  // Overlong text raises an error instead of being cut. DropMessage catches it and hands back its
  // text, so the test can go on.
  std::string message = DropMessage([&] { Expr_EvaluateString(0, tooLong.Build()); });
  EXPECT_NE(message.find("is too long. Max length is 1024"), std::string::npos) << message;
}

}  // namespace

namespace {

// The three lookups differ in what they take and return: 75 searches a column and returns a cell,
// 76 takes the row number directly, and 77 searches a column and returns the row number.
TEST_F(MenuExprTest, TableFunctionsLookUpRowsAndCells) {
  AddTable("mp/ranks.csv", {{"r0", "Private", "0"}, {"r1", "Corporal", "800"}});
  // Wraps the arguments in a call of the function. The result is copied into a std::string, so a
  // later evaluation cannot change a value that is still being compared.
  auto call = [](int32_t id, std::function<void(ExprAsm&)> args) {
    ExprAsm a;
    a.Op(id);
    args(a);
    a.Op(OP_RIGHTPAREN);
    return std::string(Expr_EvaluateString(0, a.Build()));
  };
  // Column 0 is searched for R1, which matches r1 without regard to case, and column 1 of that row
  // is returned.
  EXPECT_EQ(call(75, [](ExprAsm& a) { a.Str("mp/ranks.csv").Op(OP_COMMA).Int(0).Op(OP_COMMA).Str("R1").Op(OP_COMMA).Int(1); }),
            "Corporal");
  // A search column outside the table finds nothing instead of raising.
  EXPECT_EQ(call(75, [](ExprAsm& a) { a.Str("mp/ranks.csv").Op(OP_COMMA).Int(9).Op(OP_COMMA).Str("r1").Op(OP_COMMA).Int(1); }),
            "");
  // Rows and columns count from 0: row 1, column 2 is the cell "800".
  EXPECT_EQ(call(76, [](ExprAsm& a) { a.Str("mp/ranks.csv").Op(OP_COMMA).Int(1).Op(OP_COMMA).Int(2); }), "800");
  EXPECT_EQ(call(77, [](ExprAsm& a) { a.Str("mp/ranks.csv").Op(OP_COMMA).Int(1).Op(OP_COMMA).Str("private"); }), "0");
  // A miss has to be -1, because 0 is a real row, as the line above shows.
  EXPECT_EQ(call(77, [](ExprAsm& a) { a.Str("mp/ranks.csv").Op(OP_COMMA).Int(1).Op(OP_COMMA).Str("general"); }), "-1");
}

// The client game records the game-state functions read; zero and "nobody" between tests.
void ResetClientGame() {
  // Clears the record as raw bytes, padding included, and has to come before the next line, which
  // replaces one of the zeros.
  std::memset(static_cast<void*>(CG_GetPredictedState(0)), 0, sizeof(CgPredictedState));
  // Zero would count as an entity number, so the field needs a value of its own for nobody. With
  // 2047, inkillcamnpc answers 0 even during a killcam.
  CG_GetPredictedState(0)->killcamEntity = 2047;
  *CG_GetClientGame(0) = CgClientGame{};
  *CG_GetMutableGameState() = CgGameState{};
}

// The client game records are global, so they are cleared before a test and again after it.
// Without the second reset, tests of the base fixture that expect no running game could see an
// active one.
class MenuGameStateExprTest : public MenuExprTest {
 protected:
  void SetUp() override {
    MenuExprTest::SetUp();
    ResetClientGame();
  }
  void TearDown() override {
    ResetClientGame();
    MenuExprTest::TearDown();
  }
};

// A row changes the records, calls one function without arguments and compares its text.
TEST_F(MenuGameStateExprTest, KillcamSpectatingAndStateFunctionsReadTheClientGame) {
  struct StateCase {
    const char* what;
    int32_t id;
    // Gets the predicted state and the client game. Rows that need the third record reach it
    // through CG_GetMutableGameState() themselves.
    std::function<void(CgPredictedState&, CgClientGame&)> set;
    const char* text;
  };
  // Many rows sit beside a near miss that changes one condition, such as status bit 0x2000 against
  // 0x4000, or a killcam with and without a running game. The spectating and direction rows leave
  // gameActive at 0, so those functions answer without a running game.
  const StateCase cases[] = {
      {"inkillcam needs a running game", 47, [](CgPredictedState&, CgClientGame& g) { g.killcam = 1; }, "0"},
      {"inkillcam", 47, [](CgPredictedState&, CgClientGame& g) { g.gameActive = 1; g.killcam = 1; }, "1"},
      {"inkillcamnpc without a killcam entity", 48,
       [](CgPredictedState&, CgClientGame& g) { g.gameActive = 1; g.killcam = 1; }, "0"},
      {"inkillcamnpc", 48,
       [](CgPredictedState& p, CgClientGame& g) { g.gameActive = 1; g.killcam = 1; p.killcamEntity = 5; }, "1"},
      {"inkillcamnpc outside a killcam", 48,
       [](CgPredictedState& p, CgClientGame& g) { g.gameActive = 1; p.killcamEntity = 5; }, "0"},
      {"spectatingclient", 90, [](CgPredictedState& p, CgClientGame&) { p.ps.statusFlags = 0x2000; }, "1"},
      {"spectatingclient of another bit", 90, [](CgPredictedState& p, CgClientGame&) { p.ps.statusFlags = 0x4000; }, "0"},
      {"spectatingfree", 91, [](CgPredictedState& p, CgClientGame&) { p.ps.moveType = MOVE_SPECTATE; }, "1"},
      {"spectatingfree while frozen", 91, [](CgPredictedState& p, CgClientGame&) { p.ps.moveType = MOVE_FROZEN; }, "0"},
      {"selecting_direction", 52,
       [](CgPredictedState&, CgClientGame&) { CG_GetMutableGameState()->stateWord = 0x80; }, "1"},
      {"timeleft", 83,
       [](CgPredictedState&, CgClientGame& g) {
         // The times are in milliseconds and the answer in whole seconds: 65500 - 4000 = 61500,
         // which gives 61.
         g.gameActive = 1;
         g.gameEndTime = 65500;
         CG_GetMutableGameState()->time = 4000;
       },
       "61"},
      {"timeleft past the end truncates toward zero", 83,
       [](CgPredictedState&, CgClientGame& g) {
         g.gameActive = 1;
         // The end lies 1999 ms back: 1000 - 2999 = -1999, and dividing by 1000 toward zero gives
         // -1, where rounding down would give -2.
         g.gameEndTime = 1000;
         CG_GetMutableGameState()->time = 2999;
       },
       "-1"},
      {"timeleft without a game", 83,
       [](CgPredictedState&, CgClientGame& g) {
         // Same times as in the first timeleft row but with gameActive left at 0, so the 61 turns
         // into 0.
         g.gameEndTime = 65500;
         CG_GetMutableGameState()->time = 4000;
       },
       "0"},
      {"gameendtime", 238, [](CgPredictedState&, CgClientGame& g) { g.gameActive = 1; g.gameEndTime = 900; }, "900"},
      {"gameendtime without a game", 238, [](CgPredictedState&, CgClientGame& g) { g.gameEndTime = 900; }, "0"},
      {"selecting_direction of another bit", 52,
       [](CgPredictedState&, CgClientGame&) { CG_GetMutableGameState()->stateWord = 0x40; }, "0"},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Has to run before the setter. Otherwise the gameActive and killcam flags of one row would
    // still be set in the next and hide a missing condition.
    ResetClientGame();
    c.set(*CG_GetPredictedState(0), *CG_GetClientGame(0));
    ExprAsm a;
    a.Op(c.id).Op(OP_RIGHTPAREN);
    EXPECT_STREQ(Expr_EvaluateString(0, a.Build()), c.text);
  }
}

// Some elements read a stored fade and others derive it from the time. The element name is matched
// without regard to case.
TEST_F(MenuGameStateExprTest, HudFadeReadsTheClientGameFades) {
  CgClientGame* g = CG_GetClientGame(0);
  g->gameActive = 1;
  // 0.25 and 0.75 are exact in binary, so the checks below can compare floats with plain equality.
  g->weaponNameFade = 0.25f;
  g->compassFade = 0.75f;
  // Equal to the current time, to test the edge: the warning still shows at 500 and is gone at
  // 501.
  g->stuckWarningTime = 500;
  CG_GetMutableGameState()->time = 500;
  auto fade = [](const char* element) {
    ExprAsm a;
    a.Op(94).Str(element).Op(OP_RIGHTPAREN);
    return Expr_EvaluateFloat(0, a.Build());
  };
  EXPECT_EQ(fade("WEAPONNAME"), 0.25f);
  EXPECT_EQ(fade("compass"), 0.75f);
  EXPECT_EQ(fade("stuckwarning"), 1.0f);
  CG_GetMutableGameState()->time = 501;
  EXPECT_EQ(fade("stuckwarning"), 0.0f);
  // No field was set for the scoreboard. It reads 1 because a game is running; the first table
  // expects 0 without one.
  EXPECT_EQ(fade("scoreboard"), 1.0f);
  EXPECT_EQ(fade("other"), 0.0f);
}

// The dvar says dm and the running game says war, so an answer shows by itself which source was
// used.
TEST_F(MenuGameStateExprTest, GameTypesComeFromTheRunningGameOnceConnected) {
  Dvar_DefineString("ui_gametype", "dm", 0, "test");
  Dvar_DefineBool("squad_match", false, 0, "test");
  // Game types without their own text files show their names.
  AddRawFile("maps/mp/gametypes/_gametypes.txt", "dm war");
  // Marks the list of game types as outdated after the raw file is added, so it is read again with
  // dm and war. The same call at the end keeps this list out of later tests.
  UI_MarkGametypesDirty();
  CgClientGame* g = CG_GetClientGame(0);
  std::strcpy(g->gametype, "war");
  g->gametypeValid = 1;
  auto text = [](int32_t id) {
    ExprAsm a;
    a.Op(id).Op(OP_RIGHTPAREN);
    return std::string(Expr_EvaluateString(0, a.Build()));
  };
  // The functions change source at different connection states. Function 87 (gametype) and 259
  // (abbreviated) answer from the running game from state 8 on, but 86 (name) still gives dm there
  // and follows at 9.
  const struct {
    int32_t state;
    const char* gametype;
    const char* name;
    const char* abbreviated;
  } cases[] = {{7, "dm", "dm", "dm"}, {8, "war", "dm", "war"}, {9, "war", "war", "war"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    CL_SetConnectionState(c.state);
    EXPECT_EQ(text(87), c.gametype);
    EXPECT_EQ(text(86), c.name);
    EXPECT_EQ(text(259), c.abbreviated);
  }
  // The connection state is still 9 from the last row, so this isolates the valid flag: without it
  // the names fall back to the dvar even when connected.
  g->gametypeValid = 0;
  EXPECT_EQ(text(86), "dm");
  EXPECT_EQ(text(259), "dm");
  // The connection state is global too and has to go back to 0 for the tests that follow.
  CL_SetConnectionState(0);
  UI_MarkGametypesDirty();
}

// A slot name picks an entry of the perk array, and the number found there is looked up in column
// 0 of the perk table to give the name in column 1.
TEST_F(MenuGameStateExprTest, PerksAreNamedFromTheLocalPlayersSlots) {
  AddTable("mp/perktable.csv", {{"12", "specialty_quickdraw"}, {"30", "specialty_stalker"}});
  CgClientGame* g = CG_GetClientGame(0);
  g->perks[1] = 12;  // perk2
  g->perks[7] = 99;  // equipment: not in the table
  auto perk = [](std::function<void(ExprAsm&)> arg) {
    ExprAsm a;
    a.Op(50);
    arg(a);
    a.Op(OP_RIGHTPAREN);
    return std::string(Expr_EvaluateString(0, a.Build()));
  };
  // Returns a builder that pushes the name. The pointer is captured by value, which works because
  // the callers pass string literals.
  auto slot = [](const char* name) { return [name](ExprAsm& a) { a.Str(name); }; };
  EXPECT_EQ(perk(slot("PERK2")), "specialty_null");  // no game runs
  g->gameActive = 1;
  EXPECT_EQ(perk(slot("PERK2")), "specialty_quickdraw");
  // Slot 0 holds 0, which counts as no perk.
  EXPECT_EQ(perk(slot("perk1")), "specialty_null");
  // 99 is set but has no row in the table, so the answer is empty text rather than specialty_null,
  // which stands for no perk.
  EXPECT_EQ(perk(slot("equipment")), "");
  EXPECT_EQ(perk(slot("perk9")), "specialty_null");
  // A number is not accepted as a slot, although entry 1 of the array does hold a perk.
  EXPECT_EQ(perk([](ExprAsm& a) { a.Int(1); }), "specialty_null");
}

// 53 and 54 depend on the local player, giving their own team and the opposing one, while 55 and
// 56 stand for fixed teams.
TEST_F(MenuGameStateExprTest, TeamFieldsReadTheLocalPlayersTeamAndTheScores) {
  CgClientGame* g = CG_GetClientGame(0);
  // The client number is the index into clientInfo, so the entry filled below has to be number 3
  // as well.
  g->clientNum = 3;
  g->clientInfo[3].valid = 1;
  g->clientInfo[3].team = 1;
  // The scores differ so that a mixed-up team shows. The player is on team 1, so 53 reads 40 and
  // 54 reads 75; 55 reads 75 too, as it names team 2.
  g->teamScores[1] = 40;
  g->teamScores[2] = 75;
  auto field = [](int32_t id, const char* name) {
    ExprAsm a;
    a.Op(id).Str(name).Op(OP_RIGHTPAREN);
    return std::string(Expr_EvaluateString(0, a.Build()));
  };
  EXPECT_EQ(field(53, "score"), "");  // no game runs
  g->gameActive = 1;
  EXPECT_EQ(field(53, "SCORE"), "40");
  EXPECT_EQ(field(54, "score"), "75");
  EXPECT_EQ(field(54, "name"), "TEAM_ALLIES");
  EXPECT_EQ(field(55, "score"), "75");
  EXPECT_EQ(field(56, "name"), "TEAM_AXIS");
  // With a game running an unknown field reads "0"; without one even a known field is empty.
  EXPECT_EQ(field(53, "other"), "0");
  g->clientInfo[3].valid = 0;  // team 0, whose other team is 0 as well
  EXPECT_EQ(field(53, "name"), "TEAM_FREE");
  EXPECT_EQ(field(54, "name"), "TEAM_FREE");
}

// A slot holds a row number of the splash table and a value, and the functions return the texts
// and the icon of that row for a slot.
TEST_F(MenuGameStateExprTest, SplashSlotsReadTheSplashTable) {
  // The row position is the splash number, so s1 is splash 1. Row 0 is left blank because the
  // cleared slots point at it.
  AddTable("mp/splashTable.csv", {{"s0", "", "", ""}, {"s1", "Kills: &&1", "desc &&1", "icon_kill"}});
  CgClientGame* g = CG_GetClientGame(0);
  // Slot 6 is the last of the seven. It names row 1 and carries 5, which replaces &&1 in the name
  // and the description.
  g->splashes[6] = CgSplashSlot{1, 5};
  auto call = [](int32_t id, int32_t slot) {
    ExprAsm a;
    a.Op(id).Int(slot).Op(OP_RIGHTPAREN);
    return std::string(Expr_EvaluateString(0, a.Build()));
  };
  EXPECT_EQ(call(146, 6), "");  // no game runs
  // Without a game the text functions give empty text, but this one yields a number and gives 0.
  EXPECT_EQ(call(150, 6), "0");
  g->gameActive = 1;
  EXPECT_EQ(call(146, 6), "Kills: 5");
  EXPECT_EQ(call(147, 6), "desc 5");
  EXPECT_EQ(call(148, 6), "icon_kill");
  EXPECT_EQ(call(149, 6), "1");
  EXPECT_EQ(call(150, 6), "1");
  EXPECT_EQ(call(149, 0), "0");  // row 0 has no icon
  EXPECT_EQ(call(150, 7), "0");  // outside the seven slots
  // The lower bound of the slot index, matching the check for slot 7 above.
  EXPECT_EQ(call(148, -1), "");
}

TEST_F(MenuGameStateExprTest, SpectatingThirdAndTheCrosshairDistanceInMeters) {
  // gameActive stays at 0 here, so neither function needs a running game.
  CgClientGame* g = CG_GetClientGame(0);
  g->spectatingThird = 1;
  // 1000 units read as inches: 1000 * 0.0254 = 25.4 meters.
  g->crosshairTraceDistance = 1000.0f;
  ExprAsm third;
  third.Op(351).Op(OP_RIGHTPAREN);
  EXPECT_EQ(Expr_EvaluateInt(0, third.Build()), 1);
  ExprAsm meters;
  meters.Op(220).Op(OP_RIGHTPAREN);
  EXPECT_FLOAT_EQ(Expr_EvaluateFloat(0, meters.Build()), 25.4f);
}

// The answer depends on the processor of the machine that runs the test, so the limits are pushed
// to the two ends of their range, where the outcome is the same everywhere.
TEST_F(MenuGameStateExprTest, RecommendedPlayersFollowTheProcessorSpeedSettings) {
  Dvar_DefineFloat("cpu_speed_8players", 5.7f, 0.0f, 1000.0f, 0, "test");
  Dvar_DefineFloat("cpu_speed_12players", 6.0f, 0.0f, 1000.0f, 0, "test");
  Dvar_DefineFloat("cpu_speed_18players", 9.0f, 0.0f, 1000.0f, 0, "test");
  ExprAsm a;
  a.Op(95).Op(OP_RIGHTPAREN);
  // No processor reaches 1000 GHz; every one reaches 0.
  Dvar_SetFloat(Dvar_Find("cpu_speed_8players"), 1000.0f);
  // Missing the limit for 8 players leaves the lowest answer, 2.
  EXPECT_EQ(Expr_EvaluateInt(0, a.Build()), 2);
  Dvar_SetFloat(Dvar_Find("cpu_speed_8players"), 0.0f);
  Dvar_SetFloat(Dvar_Find("cpu_speed_12players"), 0.0f);
  Dvar_SetFloat(Dvar_Find("cpu_speed_18players"), 0.0f);
  // With the three limits reached, the largest group wins.
  EXPECT_EQ(Expr_EvaluateInt(0, a.Build()), 18);
}

}  // namespace
