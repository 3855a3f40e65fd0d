// One small program per group of opcodes, each recording what it computed.
#include <cmath>
#include <limits>

#include "script/scr_operators.h"
#include "vm_test_support.h"

namespace {

// One generated test: a piece of script code and the text it has to record. The body must record
// exactly once and leave the script stack empty.
struct OpcodeCase {
  const char* name;
  const char* body;  // main's code between its parameters' end and its end; records once
  // The recorded values, joined by commas, with the topmost first: pushing 1 and then 2 reads "int
  // 2, int 1".
  const char* recorded;
};

// Functions the cases call: self's field, and a method-style call's self.
constexpr const char* kHelpers = R"(
function selfvalue
  50
  24 tag
  25
function addtwo
  23 1
  23 2
  50
  116 0
  116 1
  70
  25
function opt
  44 1
  50
  116 0
  25
)";

// Joins the script machine fixture with the parameter, so that every case runs in a fixture object
// of its own.
class Opcodes : public ScriptVm, public ::testing::WithParamInterface<OpcodeCase> {};

TEST_P(Opcodes, ComputeWhatTheyShould) {
  // The body becomes the middle of main, and the helpers follow main's end. A case can therefore
  // call selfvalue, addtwo or opt by bare name without defining them.
  const uint32_t errors = ErrorsOf([&] { Run(std::string("function main\n  50\n") + GetParam().body + "\n  52\n" + kHelpers); });
  EXPECT_EQ(errors, 0u);
  // Stops here when the count is wrong, since records_[0] does not exist if the program recorded
  // nothing.
  ASSERT_EQ(records_.size(), 1u);
  EXPECT_EQ(records_[0], GetParam().recorded);
  // A body that pushes more than it consumes may still record the right text; the depth check
  // catches it.
  EXPECT_EQ(Scr_GetStackDepth(), 0);
}

// Expected texts read from the last pushed value back to the first. In ShiftsRemainderAndQuotient
// the program computes 1 << 4 = 16, 32 >> 2 = 8, 7 % 3 = 1 and 7 / 2 = 3.5, and the record lists
// 3.5, 1, 8, 16. BitwiseOperators works on 6 and 3: and gives 2, or gives 7, exclusive or gives 5,
// listed as 5, 7, 2. A new case needs a name that is unique and valid in a test name, and a body
// whose labels do not clash within main.
INSTANTIATE_TEST_SUITE_P(
    Groups, Opcodes,
    ::testing::Values(
        OpcodeCase{"ConstantsOfEverySize", "  152 5\n  63 300\n  166 2\n  128 -70000\n  43 0.5\n  31 1\n  105",
                   "float 0.5, int -70000, int -2, int 300, int -5"},
        OpcodeCase{"UnaryOperators", "  120\n  33\n  159 6\n  71\n  43 2.0\n  37\n  29 1\n  105", "int 1, int -7, int 1"},
        // z is pushed first: the topmost number is x.
        OpcodeCase{"VectorFromThreeNumbersAndItsIndex", "  159 1\n  159 2\n  159 3\n  156\n  23 1\n  116 0\n  159 0\n  116 0\n  155\n  28 1\n  105",
                   "float 3, vector (3, 2, 1)"},
        OpcodeCase{"ShortCircuitKeepsTheDecidingValue", "  120\n  75 a\n  159 9\na:\n  159 4\n  35 b\n  159 8\nb:\n  28 1\n  105", "int 1, int 0"},
        OpcodeCase{"JumpIfTrueAndLongJump", "  159 1\n  64 yes\n  159 7\n  118 out\nyes:\n  159 8\nout:\n  27 1\n  105", "int 8"},
        OpcodeCase{"MethodCallGivesSelf", "  83 \"me\"\n  90 tag\n  57\n  137\n  80 selfvalue\n  27 1\n  105", "string 'me'"},
        OpcodeCase{"FunctionPointerCall", "  57\n  159 2\n  159 3\n  165 addtwo\n  84\n  27 1\n  105", "int 5"},
        OpcodeCase{"MethodPointerCall", "  57\n  159 2\n  159 3\n  103\n  165 addtwo\n  72\n  27 1\n  105", "int 5"},
        OpcodeCase{"GlobalObjectFields", "  159 6\n  90 g\n  140\n  82 g\n  134\n  60\n  147 g\n  27 1\n  105", "int 5"},
        OpcodeCase{"DeleteFieldAndElement",
                   "  159 1\n  36 f\n  141\n  42 f\n  54\n  23 1\n  159 1\n  159 0\n  79 0\n  150\n  91\n  159 0\n  79 0\n  144\n  116 0\n  53\n  85 f\n  28 1\n  105",
                   "undefined, int 0"},
        OpcodeCase{"LocalsClearedAndRemoved", "  159 3\n  23 1\n  159 4\n  23 2\n  48\n  116 1\n  116 0\n  74 1\n  28 1\n  105", "undefined, int 3"},
        OpcodeCase{"ObjectRegisterFromTopAndLocal",
                   "  54\n  105\n  137\n  51\n  159 2\n  91\n  137\n  23 1\n  135 0\n  81 #0\n  27 1\n  105", "undefined"},
        OpcodeCase{"BuiltinPointers", "  159 4\n  131 3\n  39 1\n  27 1\n  105", "int 4"},
        OpcodeCase{"LocalizedStringAndSelf", "  149 \"HELLO\"\n  65\n  103\n  143\n  28 1\n  105", "int 1, istring 'HELLO'"},
        OpcodeCase{"ThreadOfFunctionValueWithObject", "  159 2\n  159 3\n  103\n  165 addtwo\n  58 2\n  27 1\n  105", "int 5"},
        OpcodeCase{"ThreadOfFunctionValue", "  159 2\n  159 3\n  165 addtwo\n  119 2\n  27 1\n  105", "int 5"},
        OpcodeCase{"ThreadOnObject", "  159 2\n  159 3\n  103\n  107 addtwo 2\n  27 1\n  105", "int 5"},
        OpcodeCase{"GlobalArrayVariableIsAbsent", "  132\n  27 1\n  105", "undefined"},
        OpcodeCase{"ArrayElementOfNewLocal", "  159 7\n  159 2\n  38 1\n  91\n  159 2\n  158 0\n  27 1\n  105", "int 7"},
        OpcodeCase{"ParameterFormsOfOptionalLocals", "  57\n  159 5\n  100\n  105\n  159 1\n  27 1\n  105", "int 1"},
        OpcodeCase{"OptionalParameterTakesItsArgumentOrStaysUndefined", "  57\n  159 9\n  93 opt\n  57\n  93 opt\n  28 1\n  105",
                   "undefined, int 9"},
        OpcodeCase{"ParameterByIndexOnlyWhileArgumentsRemain", "  57\n  126 1\n  159 4\n  101 0\n  101 0\n  116 0\n  27 1\n  105\n  105",
                   "int 4"},
        OpcodeCase{"LocalClearedWhenNoNotifyArgumentIsLeft", "  159 5\n  23 1\n  117 0\n  116 0\n  159 8\n  117 0\n  116 0\n  28 1\n  105",
                   "int 8, undefined"},
        OpcodeCase{"NewestLocalAssignedAndIncremented", "  120\n  23 1\n  159 3\n  68\n  78\n  73\n  60\n  110\n  27 1\n  105", "int 4"},
        OpcodeCase{"LevelAndGlobalFieldReferences",
                   "  159 4\n  36 f\n  139 f\n  73\n  91\n  159 2\n  130 g\n  91\n  147 g\n  85 f\n  28 1\n  105", "int 5, int 2"},
        OpcodeCase{"AppendIndexAndSize", "  120\n  54\n  159 5\n  162\n  159 6\n  162\n  155\n  54\n  159 5\n  162\n  53\n  28 1\n  105",
                   "int 1, int 5"},
        OpcodeCase{"LocalObjectAndSelf", "  41\n  65\n  28 1\n  105", "object kind 19, object kind 15"},
        OpcodeCase{"FunctionAndBuiltinValues", "  131 3\n  153 32768\n  165 addtwo\n  29 1\n  105", "tag 9, tag 11, tag 10"},
        OpcodeCase{"PopDownToTheFrameMarker", "  159 1\n  159 2\n  77\n  159 3\n  27 1\n  105", "int 3"},
        OpcodeCase{"VectorConstant", "  86 1 2 3\n  27 1\n  105", "vector (1, 2, 3)"},
        OpcodeCase{"LongBuiltinForm", "  159 1\n  159 2\n  32 2 1\n  105", "int 2, int 1"},
        OpcodeCase{"BitwiseOperators", "  159 6\n  159 3\n  55\n  159 6\n  159 3\n  161\n  159 6\n  159 3\n  142\n  29 1\n  105",
                   "int 5, int 7, int 2"},
        OpcodeCase{"ShiftsRemainderAndQuotient",
                   "  159 1\n  159 4\n  106\n  159 32\n  159 2\n  167\n  159 7\n  159 3\n  129\n  159 7\n  159 2\n  61\n  30 1\n  105",
                   "float 3.5, int 1, int 8, int 16"}),
    [](const ::testing::TestParamInfo<OpcodeCase>& info) { return std::string(info.param.name); });

// The arithmetic and comparison opcodes give what the operator functions give, for the
// number operands the interpreter handles in line (overflow, NaN, signed zeros, the equality
// tolerance) and for mixed ones it promotes; a comparison decides a conditional jump that
// follows it the same way.
TEST_F(ScriptVm, NumberOperatorsAgreeWithTheOperatorFunctions) {
  // Pairs an opcode with the function that must agree with it. The function is the reference:
  // expected results are computed by calling it, not written down.
  struct Operator {
    int opcode;
    void (*eval)(ScrValue*, ScrValue*);
  };
  const Operator operators[] = {{70, Scr_EvalPlus},      {122, Scr_EvalMinus},        {125, Scr_EvalMultiply},
                                {97, Scr_EvalLess},      {109, Scr_EvalGreater},      {56, Scr_EvalLessEqual},
                                {88, Scr_EvalGreaterEqual}, {143, Scr_EvalEquality},  {40, Scr_EvalInequality}};
  // One operand in two forms, which must mean the same number: code goes into the script text,
  // value goes to the operator function.
  struct Operand {
    const char* code;  // the push instruction
    ScrValue value;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int literal.
  // Opcode 152 pushes the negative of its operand, so "152 3" stands beside SvInt(-3). The pairs
  // include sums and products that overflow an int, a float sum past the largest float, and int
  // with float in both orders.
  const std::pair<Operand, Operand> pairs[] = {
      {{"128 2147483647", SvInt(2147483647)}, {"159 1", SvInt(1)}},
      {{"128 -2147483648", SvInt(-2147483647 - 1)}, {"159 1", SvInt(1)}},
      {{"128 65536", SvInt(65536)}, {"128 65536", SvInt(65536)}},
      {{"152 3", SvInt(-3)}, {"159 3", SvInt(3)}},
      {{"159 4", SvInt(4)}, {"159 4", SvInt(4)}},
      {{"43 nan", SvFloat(nan)}, {"43 1", SvFloat(1.0f)}},
      {{"43 nan", SvFloat(nan)}, {"43 nan", SvFloat(nan)}},
      {{"43 -0", SvFloat(-0.0f)}, {"43 0", SvFloat(0.0f)}},
      {{"43 1", SvFloat(1.0f)}, {"43 1.0000001", SvFloat(1.0000001f)}},
      {{"43 0.1", SvFloat(0.1f)}, {"43 3.5", SvFloat(3.5f)}},
      {{"43 3e38", SvFloat(3e38f)}, {"43 3e38", SvFloat(3e38f)}},
      {{"159 2", SvInt(2)}, {"43 2.5", SvFloat(2.5f)}},
      {{"43 2", SvFloat(2.0f)}, {"159 2", SvInt(2)}},
  };
  // body and expected grow together: each record added to the script gets its text in the same
  // step. The whole run is one main function, so a mismatch in number or order shows in a single
  // comparison.
  std::string body;
  std::vector<std::string> expected;
  int label = 0;
  for (const Operator& op : operators) {
    // All but plus, minus and multiply are comparisons, which are also tested in front of a jump.
    const bool comparison = op.opcode != 70 && op.opcode != 122 && op.opcode != 125;
    for (const auto& [left, right] : pairs) {
      // The left operand is pushed first. The text is used again for each jump because the
      // operator consumes its operands.
      const std::string operands = "  " + std::string(left.code) + "\n  " + right.code + "\n  " + std::to_string(op.opcode) + "\n";
      body += operands + "  27 1\n  105\n";
      // Works on copies, because the operator writes its result over the left operand and clears
      // the right one, while the pairs are needed again for the next operator.
      ScrValue l = left.value, r = right.value;
      op.eval(&l, &r);
      expected.push_back(SvDescribe(l));
      if (!comparison) continue;
      // Records the branch taken: 175 jumps when false, 64 when true.
      for (const char* jump : {"175", "64"}) {
        // Labels share one function and so need a number of their own. The counter is raised in
        // the second initializer, which runs after the first, so both names get the same number.
        const std::string taken = "taken" + std::to_string(label), done = "done" + std::to_string(label++);
        // The path that does not jump records 0 and then leaps over the other one; the path at the
        // taken label records 1. Exactly one record is made whichever way the jump goes.
        body += operands + "  " + jump + " " + taken + "\n  159 0\n  27 1\n  105\n  118 " + done + "\n" + taken +
                ":\n  159 1\n  27 1\n  105\n" + done + ":\n";
        const bool truth = l.u.intValue != 0;
        // A jump is taken when the truth of the comparison matches its sense. For 4 < 4 the truth
        // is false, so 175 jumps and records 1, while 64 falls through and records 0.
        expected.push_back(truth == (std::string(jump) == "64") ? "int 1" : "int 0");
      }
    }
  }
  // Nine operators over 13 pairs give 117 plain records, and the six comparisons add two jumps for
  // each pair, 156 more, so 273 records are compared.
  EXPECT_EQ(ErrorsOf([&] { Run("function main\n  50\n" + body + "  52\n"); }), 0u);
  EXPECT_EQ(records_, expected);
  EXPECT_EQ(Scr_GetStackDepth(), 0);
}

}  // namespace
