/*
 * Tests the script operators directly, without running any script code. A binary operator takes
 * two values, puts its result in the left one and leaves the right one undefined; on a kind
 * mismatch it raises a script error and leaves both undefined. The first test sweeps all pairs of
 * operand kinds against sets of accepted pairs, and the others pin exact results, limits, indexing
 * and conversions through tables. Operands own references which the operators consume, so tests
 * release only the result. They then compare live objects or free allocator nodes with the
 * starting state to find leaks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>

#include "script/scr_operators.h"
#include "script_test_support.h"

namespace {

using Operators = ScriptRuntime;
using BinaryOp = void (*)(ScrValue*, ScrValue*);

// One value of every kind an operand can have.
enum Kind { U, I, F, S, L, V, STRUCT, ARRAY, FUNC, BUILTIN, ANIM, KIND_COUNT };
// Indexed by Kind, so the order must follow the enumerators. The texts only label failures.
const char* const kKindNames[KIND_COUNT] = {"undefined", "int", "float", "string", "istring", "vector",
                                            "struct", "array", "function", "builtin", "animation"};
// Gives function values an address to point at. Both operands of a pair get the same one.
const uint8_t kCode[4] = {1, 2, 3, 4};

// Builds a new value on each call, and strings and objects come with a reference that the caller
// must consume or release. Two STRUCT operands are therefore two different objects. The numbers
// and vector components are not zero, so an accepted division or remainder does not fail on its
// divisor.
ScrValue Make(Kind kind) {
  ScrValue v = Scr_MakeUndefined();
  switch (kind) {
    case U:
      return v;
    case I:
      return SvInt(2);
    case F:
      return SvFloat(2.0f);
    case S:
      return SvString("s");
    case L:
      return SvLocalized("LOC_KEY");
    case V:
      return SvVector(1, 2, 4);
    case STRUCT:
      return Scr_MakeObject(Scr_AllocStruct());
    case ARRAY:
      return Scr_MakeObject(Scr_AllocArray());
    case FUNC:
      v.type = SCR_FUNCTION;
      v.u.codePosValue = kCode;
      return v;
    case BUILTIN:
      v.type = SCR_BUILTIN_FUNCTION;
      v.u.intValue = 12;
      return v;
    case ANIM:
      v.type = SCR_ANIMATION;
      v.u.animValue = 0x10002;
      return v;
    default:
      return v;
  }
}

// An operator with the complete set of kind pairs it takes; a pair missing from the set is
// expected to fail.
struct OpRule {
  const char* name;
  BinaryOp op;
  std::set<std::pair<Kind, Kind>> accepted;
};

std::set<std::pair<Kind, Kind>> Numeric() { return {{I, I}, {I, F}, {F, I}, {F, F}}; }
// Adds vectors to the numbers: with each other, and with an int or float on either side.
std::set<std::pair<Kind, Kind>> Arithmetic() {
  auto s = Numeric();
  s.insert({{V, V}, {V, I}, {I, V}, {V, F}, {F, V}});
  return s;
}

// Every operator over every pair of operand kinds: the accepted pairs give a value, every
// other pair fails with both operands undefined and exactly one script error; no pair leaks
// or over-releases a reference.
TEST_F(Operators, EveryPairOfKindsIsAcceptedOrFails) {
  // Plus differs from the other arithmetic: a vector and a number cannot be added, but a string
  // joins with a string, int, float or vector on either side. That leaves 4 + 1 + 7 = 12 accepted
  // pairs.
  std::set<std::pair<Kind, Kind>> plus = Arithmetic();
  plus.erase({V, I});
  plus.erase({I, V});
  plus.erase({V, F});
  plus.erase({F, V});
  plus.insert({{S, S}, {S, I}, {I, S}, {S, F}, {F, S}, {S, V}, {V, S}});
  // Besides numbers and vectors, equality takes two values of the same kind. Two arrays are left
  // out on purpose: they compare only while the switch used in
  // ArraysCompareByIdOnlyWhileMatchingNotifies is on.
  std::set<std::pair<Kind, Kind>> equality = Arithmetic();
  equality.insert({{U, U}, {S, S}, {L, L}, {STRUCT, STRUCT}, {FUNC, FUNC}, {BUILTIN, BUILTIN}, {ANIM, ANIM}});
  std::set<std::pair<Kind, Kind>> integers = {{I, I}};
  const OpRule rules[] = {
      {"+", Scr_EvalPlus, plus},
      {"-", Scr_EvalMinus, Arithmetic()},
      {"*", Scr_EvalMultiply, Arithmetic()},
      {"/", Scr_EvalDivide, Arithmetic()},
      {"%", Scr_EvalMod, integers},
      {"&", Scr_EvalBitAnd, integers},
      {"|", Scr_EvalBitOr, integers},
      {"^", Scr_EvalBitXor, integers},
      {"<<", Scr_EvalShiftLeft, integers},
      {">>", Scr_EvalShiftRight, integers},
      {"==", Scr_EvalEquality, equality},
      {"!=", Scr_EvalInequality, equality},
      {"<", Scr_EvalLess, Numeric()},
      {">", Scr_EvalGreater, Numeric()},
      {"<=", Scr_EvalLessEqual, Numeric()},
      {">=", Scr_EvalGreaterEqual, Numeric()},
  };
  // 16 operators over 11 by 11 kinds make 1936 evaluations. Operands are built anew for each one
  // because the operator consumes them.
  for (const OpRule& rule : rules) {
    for (int32_t a = 0; a < KIND_COUNT; ++a) {
      for (int32_t b = 0; b < KIND_COUNT; ++b) {
        ScrValue left = Make(static_cast<Kind>(a)), right = Make(static_cast<Kind>(b));
        uint32_t errors = ErrorsOf([&] { rule.op(&left, &right); });
        std::string where = std::string(kKindNames[a]) + " " + rule.name + " " + kKindNames[b];
        // The right operand is used up whether the pair is accepted or not.
        EXPECT_EQ(right.type, SCR_UNDEFINED) << where;
        if (rule.accepted.count({static_cast<Kind>(a), static_cast<Kind>(b)})) {
          EXPECT_EQ(errors, 0u) << where;
          EXPECT_NE(left.type, SCR_UNDEFINED) << where;
        } else {
          EXPECT_EQ(errors, 1u) << where;
          EXPECT_EQ(left.type, SCR_UNDEFINED) << where;
        }
        // Releasing the result must bring everything back to the start. Checking inside the loop
        // ties a leak to the pair that caused it.
        Scr_Release(left);
        EXPECT_EQ(Scr_CountLiveObjects(), 0) << where;
        EXPECT_EQ(MT_CountFreeNodes(), baseFreeNodes_) << where;
      }
    }
  }
}

struct Case {
  const char* expression;
  // Functions instead of values: the operands are created when the case runs, so building the
  // table allocates no strings or objects that would have to be released.
  std::function<ScrValue()> left, right;
  BinaryOp op;
  const char* result;  // SvDescribe of the result
  // Kept apart from the result because an error may still leave a value: 1 / 0 raises one error
  // and gives float 0.
  uint32_t errors;
};

TEST_F(Operators, ResultsAtTheEdges) {
  // Each helper returns a function that holds its arguments by copy, so the entry still works
  // after the helper call has ended. The string helper copies only the pointer, which is enough
  // for literals.
  auto i = [](int32_t v) { return [v] { return SvInt(v); }; };
  auto f = [](float v) { return [v] { return SvFloat(v); }; };
  auto s = [](const char* t) { return [t] { return SvString(t); }; };
  auto vec = [](float x, float y, float z) { return [x, y, z] { return SvVector(x, y, z); }; };
  auto undef = [] { return Scr_MakeUndefined(); };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Dividing two ints gives a float, so 7 / 2 is 3.5 and INT_MIN / -1 does not overflow. Int sums
  // and products wrap. Shift counts use their low five bits: 33 acts as 1, and -1 acts as 31. A
  // remainder takes the sign of its left operand, so -7 % 3 is -1. Float equality accepts
  // 1.0000005 as 1 but not 1.00001, while vectors must match exactly. A number beside a vector is
  // applied to each component. Comparing unlike kinds such as '5' and 5 is an error, not false.
  const Case cases[] = {
      {"7 / 2", i(7), i(2), Scr_EvalDivide, "float 3.5", 0},
      {"6 / 3", i(6), i(3), Scr_EvalDivide, "float 2", 0},
      {"INT_MIN / -1", i(INT32_MIN), i(-1), Scr_EvalDivide, "float 2.14748365e+09", 0},
      {"1 / 0", i(1), i(0), Scr_EvalDivide, "float 0", 1},
      {"1.5 / 0.0", f(1.5f), f(0.0f), Scr_EvalDivide, "float 0", 1},
      {"1 / NaN", i(1), f(nan), Scr_EvalDivide, "float nan", 0},
      {"(2,4,6) / 2", vec(2, 4, 6), i(2), Scr_EvalDivide, "vector (1, 2, 3)", 0},
      {"(2,4,6) / (1,0,1)", vec(2, 4, 6), vec(1, 0, 1), Scr_EvalDivide, "vector (0, 0, 0)", 1},
      {"-7 % 3", i(-7), i(3), Scr_EvalMod, "int -1", 0},
      {"7 % -3", i(7), i(-3), Scr_EvalMod, "int 1", 0},
      {"5 % 0", i(5), i(0), Scr_EvalMod, "int 0", 1},
      {"INT_MIN % -1", i(INT32_MIN), i(-1), Scr_EvalMod, "int 0", 0},
      {"INT_MAX + 1", i(INT32_MAX), i(1), Scr_EvalPlus, "int -2147483648", 0},
      {"INT_MIN - 1", i(INT32_MIN), i(1), Scr_EvalMinus, "int 2147483647", 0},
      {"65536 * 65536", i(65536), i(65536), Scr_EvalMultiply, "int 0", 0},
      {"1 << 33", i(1), i(33), Scr_EvalShiftLeft, "int 2", 0},
      {"1 << 31", i(1), i(31), Scr_EvalShiftLeft, "int -2147483648", 0},
      {"-8 >> 1", i(-8), i(1), Scr_EvalShiftRight, "int -4", 0},
      {"-1 >> 31", i(-1), i(31), Scr_EvalShiftRight, "int -1", 0},
      {"8 >> -1", i(8), i(-1), Scr_EvalShiftRight, "int 0", 0},
      {"12 & 10", i(12), i(10), Scr_EvalBitAnd, "int 8", 0},
      {"12 | 3", i(12), i(3), Scr_EvalBitOr, "int 15", 0},
      {"12 ^ 10", i(12), i(10), Scr_EvalBitXor, "int 6", 0},
      {"'a' + 1", s("a"), i(1), Scr_EvalPlus, "string 'a1'", 0},
      {"1 + 'a'", i(1), s("a"), Scr_EvalPlus, "string '1a'", 0},
      {"0.5 + 'x'", f(0.5f), s("x"), Scr_EvalPlus, "string '0.5x'", 0},
      {"(1,2,3) + ''", vec(1, 2, 3), s(""), Scr_EvalPlus, "string '(1, 2, 3)'", 0},
      {"1 + 0.5", i(1), f(0.5f), Scr_EvalPlus, "float 1.5", 0},
      {"(1,2,3) + (1,1,1)", vec(1, 2, 3), vec(1, 1, 1), Scr_EvalPlus, "vector (2, 3, 4)", 0},
      {"(1,2,3) + 1", vec(1, 2, 3), i(1), Scr_EvalPlus, "undefined", 1},
      {"(1,2,3) * 2", vec(1, 2, 3), i(2), Scr_EvalMultiply, "vector (2, 4, 6)", 0},
      {"2 - (1,1,1)", i(2), vec(1, 1, 1), Scr_EvalMinus, "vector (1, 1, 1)", 0},
      {"1.0 == 1.0000005", f(1.0f), f(1.0000005f), Scr_EvalEquality, "int 1", 0},
      {"1.0 == 1.00001", f(1.0f), f(1.00001f), Scr_EvalEquality, "int 0", 0},
      {"1 == 1.0", i(1), f(1.0f), Scr_EvalEquality, "int 1", 0},
      {"(0,0,0) == (0,0,1e-7)", vec(0, 0, 0), vec(0, 0, 0.0000001f), Scr_EvalEquality, "int 0", 0},
      {"(2,2,2) == 2", vec(2, 2, 2), i(2), Scr_EvalEquality, "int 1", 0},
      {"undefined == undefined", undef, undef, Scr_EvalEquality, "int 1", 0},
      {"undefined != undefined", undef, undef, Scr_EvalInequality, "int 0", 0},
      {"5 == undefined", i(5), undef, Scr_EvalEquality, "undefined", 1},
      {"'5' == 5", s("5"), i(5), Scr_EvalEquality, "undefined", 1},
      {"'5' != 5", s("5"), i(5), Scr_EvalInequality, "undefined", 1},
      {"'ab' == 'ab'", s("ab"), s("ab"), Scr_EvalEquality, "int 1", 0},
      {"'ab' != 'aB'", s("ab"), s("aB"), Scr_EvalInequality, "int 1", 0},
      {"NaN == NaN", f(nan), f(nan), Scr_EvalEquality, "int 0", 0},
      {"1 < 2", i(1), i(2), Scr_EvalLess, "int 1", 0},
      {"2 < 1.5", i(2), f(1.5f), Scr_EvalLess, "int 0", 0},
      {"2 > 1.5", i(2), f(1.5f), Scr_EvalGreater, "int 1", 0},
      {"2 <= 2", i(2), i(2), Scr_EvalLessEqual, "int 1", 0},
      {"3 <= 2", i(3), i(2), Scr_EvalLessEqual, "int 0", 0},
      {"2 >= 2.5", i(2), f(2.5f), Scr_EvalGreaterEqual, "int 0", 0},
      {"'a' < 'b'", s("a"), s("b"), Scr_EvalLess, "undefined", 1},
  };
  for (const Case& c : cases) {
    // Separate initializers run from left to right, so the left operand is always created first.
    ScrValue left = c.left(), right = c.right();
    uint32_t errors = ErrorsOf([&] { c.op(&left, &right); });
    EXPECT_EQ(SvDescribe(left), c.result) << c.expression;
    EXPECT_EQ(errors, c.errors) << c.expression;
    EXPECT_EQ(right.type, SCR_UNDEFINED) << c.expression;
    Scr_Release(left);
  }
  // Checked once for the whole table, so a leak here does not tell which case caused it.
  EXPECT_EQ(MT_CountFreeNodes(), baseFreeNodes_);
}

TEST_F(Operators, ConcatenationLimit) {
  // 4000 + 4191 = 8191 characters is the longest joined string accepted. One more b makes 8192,
  // and the operator fails.
  std::string a(4000, 'a'), b(4191, 'b');
  ScrValue left = SvString(a.c_str()), right = SvString(b.c_str());
  EXPECT_EQ(ErrorsOf([&] { Scr_EvalPlus(&left, &right); }), 0u);
  ASSERT_EQ(left.type, SCR_STRING);
  EXPECT_EQ(ScrStr_Length(left.u.stringValue), 8191);
  EXPECT_EQ(ScrStr_ToText(left.u.stringValue), a + b);
  Scr_Release(left);
  // The first result has been released and right was cleared by the operator, so both variables
  // can take new values.
  left = SvString(a.c_str());
  right = SvString((b + "b").c_str());
  EXPECT_EQ(ErrorsOf([&] { Scr_EvalPlus(&left, &right); }), 1u);
  EXPECT_EQ(left.type, SCR_UNDEFINED);
  EXPECT_EQ(ScrStr_FindText(a.c_str()), 0u);  // both operands were released
  EXPECT_EQ(MT_CountFreeNodes(), baseFreeNodes_);
}

TEST_F(Operators, ArraysCompareByIdOnlyWhileMatchingNotifies) {
  ScrVariableId array = Scr_AllocArray();
  // The operator releases both operands, so each needs a reference of its own. The one from the
  // allocation stays with the test and keeps the array alive between comparisons.
  ScrValue left = Scr_MakeObject(Scr_AddRefToObject(array)), right = Scr_MakeObject(Scr_AddRefToObject(array));
  EXPECT_EQ(ErrorsOf([&] { Scr_EvalEquality(&left, &right); }), 1u);
  Scr_SetArrayCompareById(true);
  left = Scr_MakeObject(Scr_AddRefToObject(array));
  right = Scr_MakeObject(Scr_AddRefToObject(array));
  Scr_EvalEquality(&left, &right);
  // The switch is state outside the operands, so it is put back before anything else is compared.
  Scr_SetArrayCompareById(false);
  EXPECT_EQ(SvDescribe(left), "int 1");
  // The count leaves out the first reference: 0 means that one holder remains, here the test
  // itself.
  EXPECT_EQ(Scr_GetObjectRefCount(array), 0u);
  // Two structs are compared by identity even with the switch off; being separate objects, they
  // are unequal.
  ScrVariableId a = Scr_AllocStruct(), b = Scr_AllocStruct();
  left = Scr_MakeObject(a);
  right = Scr_MakeObject(b);
  Scr_EvalEquality(&left, &right);
  EXPECT_EQ(SvDescribe(left), "int 0");
  // Both structs went away with their operands. The one object left is the array, still held by
  // the reference from its allocation.
  EXPECT_EQ(Scr_CountLiveObjects(), 1);
}

TEST_F(Operators, UnaryOperators) {
  struct Unary {
    const char* expression;
    std::function<ScrValue()> operand;
    void (*op)(ScrValue*);
    const char* result;
    uint32_t errors;
  };
  // NaN is not zero, so !NaN is 0. Not accepts only numbers here; a string or undefined raises an
  // error. Size gives the length of a string and the element count of an array, and a lone struct
  // counts as 1.
  const Unary cases[] = {
      {"~5", [] { return SvInt(5); }, Scr_EvalBitNot, "int -6", 0},
      {"~1.0", [] { return SvFloat(1); }, Scr_EvalBitNot, "undefined", 1},
      {"!0", [] { return SvInt(0); }, Scr_EvalBoolNot, "int 1", 0},
      {"!7", [] { return SvInt(7); }, Scr_EvalBoolNot, "int 0", 0},
      {"!0.0", [] { return SvFloat(0); }, Scr_EvalBoolNot, "int 1", 0},
      {"!NaN", [] { return SvFloat(std::numeric_limits<float>::quiet_NaN()); }, Scr_EvalBoolNot, "int 0", 0},
      {"!'x'", [] { return SvString("x"); }, Scr_EvalBoolNot, "undefined", 1},
      {"!undefined", [] { return Scr_MakeUndefined(); }, Scr_EvalBoolNot, "undefined", 1},
      {"size ''", [] { return SvString(""); }, Scr_EvalSize, "int 0", 0},
      {"size 'abc'", [] { return SvString("abc"); }, Scr_EvalSize, "int 3", 0},
      {"size struct", [] { return Scr_MakeObject(Scr_AllocStruct()); }, Scr_EvalSize, "int 1", 0},
      {"size 3 elements",
       [] {
         ScrVariableId a = Scr_AllocArray();
         for (int32_t k = 0; k < 3; ++k) Scr_AddArrayIndexLast(a, k);
         return Scr_MakeObject(a);
       },
       Scr_EvalSize, "int 3", 0},
      {"size 5", [] { return SvInt(5); }, Scr_EvalSize, "undefined", 1},
      {"size (1,2,3)", [] { return SvVector(1, 2, 3); }, Scr_EvalSize, "undefined", 1},
  };
  // These operators work in place: v is both operand and result, so one release at the end covers
  // it.
  for (const Unary& c : cases) {
    ScrValue v = c.operand();
    uint32_t errors = ErrorsOf([&] { c.op(&v); });
    EXPECT_EQ(SvDescribe(v), c.result) << c.expression;
    EXPECT_EQ(errors, c.errors) << c.expression;
    Scr_Release(v);
  }
  EXPECT_EQ(Scr_CountLiveObjects(), 0);
  EXPECT_EQ(MT_CountFreeNodes(), baseFreeNodes_);
}

TEST_F(Operators, Indexing) {
  ScrVariableId array = Scr_AllocArray();
  ScrStringId name = ScrStr_FromText("name", 0);
  // The array's element key takes its own reference to the name, in addition to the one this test
  // holds.
  Scr_SetChildValue(Scr_PoolOf(array), Scr_GetOrAddChild(array, name), SvInt(42));
  Scr_SetChildValue(Scr_PoolOf(array), Scr_GetOrAddArrayIndex(array, -3), SvString("minus three"));
  struct Index {
    const char* expression;
    std::function<ScrValue()> container, key;
    const char* result;
    uint32_t errors;
  };
  // Hands out a new reference for each case, since evaluating the index consumes the container and
  // the array is needed again.
  auto arr = [array] { return Scr_MakeObject(Scr_AddRefToObject(array)); };
  // A missing array element gives undefined without an error, while an index past the end of a
  // string or vector is an error. Array keys may be strings or negative ints, but a float key is
  // refused, and so is 8388608, which is 2^23.
  const Index cases[] = {
      {"'abc'[1]", [] { return SvString("abc"); }, [] { return SvInt(1); }, "string 'b'", 0},
      {"'abc'[3]", [] { return SvString("abc"); }, [] { return SvInt(3); }, "undefined", 1},
      {"'abc'[-1]", [] { return SvString("abc"); }, [] { return SvInt(-1); }, "undefined", 1},
      {"(1,2,3)[2]", [] { return SvVector(1, 2, 3); }, [] { return SvInt(2); }, "float 3", 0},
      {"(1,2,3)[3]", [] { return SvVector(1, 2, 3); }, [] { return SvInt(3); }, "undefined", 1},
      {"a['name']", arr, [] { return SvString("name"); }, "int 42", 0},
      {"a[-3]", arr, [] { return SvInt(-3); }, "string 'minus three'", 0},
      {"a[7]", arr, [] { return SvInt(7); }, "undefined", 0},
      {"a[8388608]", arr, [] { return SvInt(8388608); }, "undefined", 1},
      {"a[1.0]", arr, [] { return SvFloat(1); }, "undefined", 1},
      {"struct[0]", [] { return Scr_MakeObject(Scr_AllocStruct()); }, [] { return SvInt(0); }, "undefined", 1},
      {"5[0]", [] { return SvInt(5); }, [] { return SvInt(0); }, "undefined", 1},
  };
  for (const Index& c : cases) {
    ScrValue container = c.container(), key = c.key();
    // The key comes first and receives the result, while the container is released and left
    // undefined.
    uint32_t errors = ErrorsOf([&] { Scr_EvalIndex(&key, &container); });
    EXPECT_EQ(SvDescribe(key), c.result) << c.expression;
    EXPECT_EQ(errors, c.errors) << c.expression;
    EXPECT_EQ(container.type, SCR_UNDEFINED) << c.expression;
    Scr_Release(key);
  }
  // Five cases borrowed the array and all gave their reference back, so only the first holder
  // remains.
  EXPECT_EQ(Scr_GetObjectRefCount(array), 0u);
  EXPECT_EQ(ScrStr_GetRefCount(name), 2u);  // the caller's and the key's
  // Drops the last reference, and the array must then go away even though it still holds two
  // elements.
  Scr_RemoveRefToObject(array);
  EXPECT_EQ(Scr_CountLiveObjects(), 0);
}

TEST_F(Operators, Conversions) {
  struct Conversion {
    std::function<ScrValue()> value;
    const char* asString;    // after Scr_CastString; "undefined" when it fails
    const char* asDisplay;   // after Scr_CastDisplayString
  };
  // The strict cast turns numbers, vectors and strings into text and fails for the rest. The
  // display cast has an answer for each row: a localized string gives its key, and a struct or
  // undefined gives an empty string.
  const Conversion cases[] = {
      {[] { return SvInt(-12); }, "string '-12'", "string '-12'"},
      {[] { return SvFloat(0.25f); }, "string '0.25'", "string '0.25'"},
      {[] { return SvFloat(1e-7f); }, "string '1e-07'", "string '1e-07'"},
      {[] { return SvVector(1, 2.5f, -3); }, "string '(1, 2.5, -3)'", "string '(1, 2.5, -3)'"},
      {[] { return SvString("same"); }, "string 'same'", "string 'same'"},
      {[] { return SvLocalized("LOC"); }, "undefined", "string 'LOC'"},
      {[] { return Scr_MakeObject(Scr_AllocStruct()); }, "undefined", "string ''"},
      {[] { return Scr_MakeUndefined(); }, "undefined", "string ''"},
  };
  for (const Conversion& c : cases) {
    ScrValue v = c.value();
    bool ok = Scr_CastString(&v);
    // The return value and the type must agree, since a failed cast leaves the value undefined.
    EXPECT_EQ(ok, v.type != SCR_UNDEFINED);
    EXPECT_EQ(SvDescribe(v), c.asString);
    Scr_Release(v);
    // Made again because the first cast replaced the value it was given.
    v = c.value();
    Scr_CastDisplayString(&v);
    EXPECT_EQ(SvDescribe(v), c.asDisplay);
    Scr_Release(v);
  }
  EXPECT_EQ(Scr_CountLiveObjects(), 0);
  EXPECT_EQ(MT_CountFreeNodes(), baseFreeNodes_);
  // The lowest slot (pushed first) is z, the topmost x.
  ScrValue slots[3] = {SvInt(1), SvFloat(2.5f), SvInt(-3)};
  // The result replaces the lowest slot, so that is the only one read and released afterwards.
  Scr_MakeVector(slots);
  EXPECT_EQ(SvDescribe(slots[0]), "vector (-3, 2.5, 1)");
  Scr_Release(slots[0]);
  ScrValue bad[3] = {SvInt(1), SvString("x"), SvInt(3)};
  // One slot that is not a number spoils the whole vector: a single error is raised and the lowest
  // slot becomes undefined.
  EXPECT_EQ(ErrorsOf([&] { Scr_MakeVector(bad); }), 1u);
  EXPECT_EQ(bad[0].type, SCR_UNDEFINED);
  // The string is no longer found, so the failed call released the slot that held it.
  EXPECT_EQ(ScrStr_FindText("x"), 0u);
}

}  // namespace
