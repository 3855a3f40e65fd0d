// The menu expression evaluator: operand and operator stacks, precedence, short-circuit
// "&&" and "||", the typed binary operator table and the conversions between value types.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/strings.h"
#include "ui/menus/expr.h"

namespace {

// A text from either ring stays intact until its ring has been advanced sixteen more times;
// operands hold bare pointers into these buffers.
constexpr int32_t kRingSize = 16;
constexpr int32_t kRingBufferSize = 256;
// Statements nest through operands; a damaged menu could make one contain itself.
constexpr int32_t kMaxNesting = 32;

char s_concatRing[kRingSize][kRingBufferSize];
int32_t s_concatIndex;
char s_conversionRing[kRingSize][kRingBufferSize];
int32_t s_conversionIndex;
char s_stringResult[4096];
// Number of statement evaluations now running inside each other, checked against kMaxNesting.
int32_t s_nesting;

using BinaryHandler = void (*)(const ExprOperand* left, const ExprOperand* right, ExprOperand* result);
// Indexed by operator, left type and right type; null means the pair has no handler. The three
// types are int, float and string, so a statement operand must be resolved before it is used as an
// index.
BinaryHandler s_binary[EXPR_OPERATOR_COUNT][3][3];
ExprFunction s_functions[EXPR_OPERATOR_COUNT];
const char* s_names[EXPR_OPERATOR_COUNT];
bool s_tablesBuilt;

char* NextConcatBuffer() {
  s_concatIndex = (s_concatIndex + 1) % kRingSize;
  return s_concatRing[s_concatIndex];
}

// A lower number binds tighter and runs earlier: `*` is 11, `+` is 13, `&&` is 25. Right bracket
// has 0, so it never pushes out a waiting operator but runs before nearly anything that follows
// it. Left bracket has 99, so ordinary operators leave it waiting.
int32_t Precedence(int32_t op) {
  static const int32_t kPrecedence[OP_FIRST_FUNCTION] = {
      2147483647, 0, 11, 11, 11, 13, 13, 9, 15, 15, 15, 15, 16, 16, 25, 25, 99, 80, 17, 18, 9, 14, 14};
  if (op >= OP_FIRST_FUNCTION) return 5;
  if (op < 0) return 2147483647;
  return kPrecedence[op];
}

// Float to integer: NaN gives 0, values outside the range saturate.
int32_t FloatToIntSaturated(float value) {
  if (std::isnan(value)) return 0;
  // The largest int32_t has no exact float, so the test is against 2^31, which does. Converting a
  // value outside the range would be undefined behaviour.
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Halves go up, not away from zero: 2.5 gives 3 and -2.5 gives -2.
int32_t RoundToInt(float value) { return FloatToIntSaturated(std::floor(value + 0.5f)); }

// For int and float operands only; for a string this would read pointer bytes as a float.
float ToFloatNumeric(const ExprOperand* operand) {
  return operand->type == EXPR_VAL_INT ? static_cast<float>(operand->value.intVal) : operand->value.floatVal;
}

void SetInt(ExprOperand* result, int32_t value) { Expr_SetIntOperand(result, value); }
void SetFloat(ExprOperand* result, float value) { Expr_SetFloatOperand(result, value); }

// ---- Binary handlers ----
void EqualsStrings(const ExprOperand* l, const ExprOperand* r, ExprOperand* out) {
  SetInt(out, I_CompareNoCase(l->value.stringVal, r->value.stringVal) == 0);
}
void NotEqualStrings(const ExprOperand* l, const ExprOperand* r, ExprOperand* out) {
  SetInt(out, I_CompareNoCase(l->value.stringVal, r->value.stringVal) != 0);
}

bool BothInts(const ExprOperand* l, const ExprOperand* r) { return l->type == EXPR_VAL_INT && r->type == EXPR_VAL_INT; }

void Equals(const ExprOperand* l, const ExprOperand* r, ExprOperand* out) {
  // Two ints are compared as ints because a float holds only 24 significant bits: 16777216 and
  // 16777217 would compare equal as floats.
  SetInt(out, BothInts(l, r) ? l->value.intVal == r->value.intVal : ToFloatNumeric(l) == ToFloatNumeric(r));
}
void NotEqual(const ExprOperand* l, const ExprOperand* r, ExprOperand* out) {
  // Written as the negation of the equality test, so NaN is unequal to everything, itself
  // included.
  SetInt(out, BothInts(l, r) ? l->value.intVal != r->value.intVal : !(ToFloatNumeric(l) == ToFloatNumeric(r)));
}
void Less(const ExprOperand* l, const ExprOperand* r, ExprOperand* out) {
  SetInt(out, BothInts(l, r) ? l->value.intVal < r->value.intVal : ToFloatNumeric(l) < ToFloatNumeric(r));
}
void LessEqual(const ExprOperand* l, const ExprOperand* r, ExprOperand* out) {
  SetInt(out, BothInts(l, r) ? l->value.intVal <= r->value.intVal : ToFloatNumeric(l) <= ToFloatNumeric(r));
}
void Greater(const ExprOperand* l, const ExprOperand* r, ExprOperand* out) {
  SetInt(out, BothInts(l, r) ? l->value.intVal > r->value.intVal : ToFloatNumeric(l) > ToFloatNumeric(r));
}
void GreaterEqual(const ExprOperand* l, const ExprOperand* r, ExprOperand* out) {
  SetInt(out, BothInts(l, r) ? l->value.intVal >= r->value.intVal : ToFloatNumeric(l) >= ToFloatNumeric(r));
}

// Going through unsigned makes overflow wrap, where signed overflow would be undefined: 2147483647
// + 1 gives -2147483648.
int32_t WrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t WrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t WrapMul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

void Add(const ExprOperand* l, const ExprOperand* r, ExprOperand* out) {
  if (BothInts(l, r)) return SetInt(out, WrapAdd(l->value.intVal, r->value.intVal));
  SetFloat(out, ToFloatNumeric(l) + ToFloatNumeric(r));
}
void Subtract(const ExprOperand* l, const ExprOperand* r, ExprOperand* out) {
  if (BothInts(l, r)) return SetInt(out, WrapSub(l->value.intVal, r->value.intVal));
  SetFloat(out, ToFloatNumeric(l) - ToFloatNumeric(r));
}
void Multiply(const ExprOperand* l, const ExprOperand* r, ExprOperand* out) {
  if (BothInts(l, r)) return SetInt(out, WrapMul(l->value.intVal, r->value.intVal));
  SetFloat(out, ToFloatNumeric(l) * ToFloatNumeric(r));
}
void Divide(const ExprOperand* l, const ExprOperand* r, ExprOperand* out) {
  float right = ToFloatNumeric(r);
  // The result is a float even for two ints, so 7 / 2 is 3.5. A zero divisor gives 0 rather than
  // infinity or NaN.
  SetFloat(out, right == 0.0f ? 0.0f : ToFloatNumeric(l) / right);
}
void Modulus(const ExprOperand* l, const ExprOperand* r, ExprOperand* out) {
  // Floats are rounded, not truncated, before the remainder: 7.5 % 4 becomes 8 % 4, which is 0.
  // The result takes the sign of the left side, so -7 % 3 is -1.
  int32_t left = l->type == EXPR_VAL_INT ? l->value.intVal : RoundToInt(l->value.floatVal);
  int32_t right = r->type == EXPR_VAL_INT ? r->value.intVal : RoundToInt(r->value.floatVal);
  // A zero divisor hands back the left value, as an integer division by zero must not be reached.
  if (right == 0) return SetInt(out, left);
  if (right == -1) return SetInt(out, 0);  // also the smallest integer, which would trap
  SetInt(out, left % right);
}

// Strings are cut to 255 characters before they are joined.
void Concat(const ExprOperand* l, const ExprOperand* r, ExprOperand* out) {
  char* buffer = NextConcatBuffer();
  auto piece = [](const ExprOperand* o, char* text, size_t size) {
    if (o->type == EXPR_VAL_STRING) {
      snprintf(text, size, "%.255s", o->value.stringVal ? o->value.stringVal : "");
    } else if (o->type == EXPR_VAL_INT) {
      snprintf(text, size, "%i", o->value.intVal);
    } else {
      snprintf(text, size, "%f", static_cast<double>(o->value.floatVal));
    }
  };
  // Both sides are formatted into local arrays first, because an operand may itself point at the
  // ring buffer that is about to be written.
  char left[256];
  char right[256];
  piece(l, left, sizeof(left));
  piece(r, right, sizeof(right));
  size_t leftLength = std::strlen(left);
  // The joined text shares one 256-byte buffer, so the right side gives way: with 200 characters
  // on the left, at most 55 of the right are kept.
  size_t rightLength = std::min(std::strlen(right), static_cast<size_t>(kRingBufferSize - 1) - leftLength);
  std::memcpy(buffer, left, leftLength);
  std::memcpy(buffer + leftLength, right, rightLength);
  buffer[leftLength + rightLength] = 0;
  out->type = EXPR_VAL_STRING;
  out->value.stringVal = buffer;
}

void BitAnd(const ExprOperand* l, const ExprOperand* r, ExprOperand* out) {
  // Conversion here truncates floats (2.9 counts as 2), unlike Modulus, which rounds them, and
  // reads strings as decimal integers.
  SetInt(out, Expr_OperandToInt(l) & Expr_OperandToInt(r));
}
void BitOr(const ExprOperand* l, const ExprOperand* r, ExprOperand* out) {
  SetInt(out, Expr_OperandToInt(l) | Expr_OperandToInt(r));
}

struct ExprOperatorRow {
  int32_t op;
  int32_t left;
  int32_t right;
  BinaryHandler handler;
};

constexpr int32_t I = EXPR_VAL_INT;
constexpr int32_t F = EXPR_VAL_FLOAT;
constexpr int32_t S = EXPR_VAL_STRING;

// Type pairs that have a handler of their own. A pair with a string that is not listed, such as
// string with int for `==`, is retried by RunBinary with the string turned into a float. The list
// ends at the null handler.
const ExprOperatorRow kOperatorRows[] = {
    {OP_EQUALS, S, S, EqualsStrings},
    {OP_EQUALS, I, I, Equals}, {OP_EQUALS, I, F, Equals}, {OP_EQUALS, F, I, Equals}, {OP_EQUALS, F, F, Equals},
    {OP_NOTEQUAL, S, S, NotEqualStrings},
    {OP_NOTEQUAL, I, I, NotEqual}, {OP_NOTEQUAL, I, F, NotEqual}, {OP_NOTEQUAL, F, I, NotEqual},
    {OP_NOTEQUAL, F, F, NotEqual},
    {OP_LESS, I, I, Less}, {OP_LESS, I, F, Less}, {OP_LESS, F, I, Less}, {OP_LESS, F, F, Less},
    {OP_LESSEQUAL, I, I, LessEqual}, {OP_LESSEQUAL, I, F, LessEqual}, {OP_LESSEQUAL, F, I, LessEqual},
    {OP_LESSEQUAL, F, F, LessEqual},
    {OP_GREATER, I, I, Greater}, {OP_GREATER, I, F, Greater}, {OP_GREATER, F, I, Greater},
    {OP_GREATER, F, F, Greater},
    {OP_GREATEREQUAL, I, I, GreaterEqual}, {OP_GREATEREQUAL, I, F, GreaterEqual},
    {OP_GREATEREQUAL, F, I, GreaterEqual}, {OP_GREATEREQUAL, F, F, GreaterEqual},
    {OP_ADD, I, I, Add}, {OP_ADD, I, F, Add}, {OP_ADD, F, I, Add}, {OP_ADD, F, F, Add},
    {OP_ADD, S, S, Concat}, {OP_ADD, S, I, Concat}, {OP_ADD, I, S, Concat}, {OP_ADD, S, F, Concat},
    {OP_ADD, F, S, Concat},
    {OP_SUBTRACT, I, I, Subtract}, {OP_SUBTRACT, I, F, Subtract}, {OP_SUBTRACT, F, I, Subtract},
    {OP_SUBTRACT, F, F, Subtract},
    {OP_MULTIPLY, I, I, Multiply}, {OP_MULTIPLY, I, F, Multiply}, {OP_MULTIPLY, F, I, Multiply},
    {OP_MULTIPLY, F, F, Multiply},
    {OP_DIVIDE, I, I, Divide}, {OP_DIVIDE, I, F, Divide}, {OP_DIVIDE, F, I, Divide}, {OP_DIVIDE, F, F, Divide},
    {OP_MODULUS, I, I, Modulus}, {OP_MODULUS, I, F, Modulus}, {OP_MODULUS, F, I, Modulus},
    {OP_MODULUS, F, F, Modulus},
    {OP_BITWISEAND, I, I, BitAnd}, {OP_BITWISEAND, F, I, BitAnd}, {OP_BITWISEAND, I, F, BitAnd},
    {OP_BITWISEAND, S, I, BitAnd}, {OP_BITWISEAND, I, S, BitAnd}, {OP_BITWISEAND, S, F, BitAnd},
    {OP_BITWISEAND, F, S, BitAnd}, {OP_BITWISEAND, F, F, BitAnd},
    {OP_BITWISEOR, I, I, BitOr}, {OP_BITWISEOR, F, I, BitOr}, {OP_BITWISEOR, I, F, BitOr},
    {OP_BITWISEOR, S, I, BitOr}, {OP_BITWISEOR, I, S, BitOr}, {OP_BITWISEOR, S, F, BitOr},
    {OP_BITWISEOR, F, S, BitOr}, {OP_BITWISEOR, F, F, BitOr},
    {0, 0, 0, nullptr},
};
static_assert(sizeof(kOperatorRows) / sizeof(kOperatorRows[0]) == 68, "67 operator rows and the end row");

// Fills the operator, function and name tables on first use. The entry points that read these
// tables call it first, and later calls return at once.
void BuildTables() {
  if (s_tablesBuilt) return;
  for (const ExprOperatorRow* row = kOperatorRows; row->handler; ++row) s_binary[row->op][row->left][row->right] = row->handler;
  static const char* const kOperatorNames[OP_FIRST_FUNCTION] = {
      "NOOP", ")", "*", "/", "%", "+", "-", "!", "<", "<=", ">", ">=", "==", "!=", "&&", "||", "(", ",",
      "&", "|", "~", "<<", ">>"};
  for (int32_t i = 0; i < OP_FIRST_FUNCTION; ++i) s_names[i] = kOperatorNames[i];
  for (const ExprFunctionRow* family : {g_exprCoreFunctions, g_exprDataFunctions, g_exprGameFunctions}) {
    for (const ExprFunctionRow* row = family; row->id != 0; ++row) {
      // Ids below 23 would replace the built-in operator names, and ids from 362 on would write
      // past the arrays. For a repeated id the later row wins.
      if (row->id < OP_FIRST_FUNCTION || row->id >= EXPR_OPERATOR_COUNT) continue;
      s_functions[row->id] = row->function;
      s_names[row->id] = row->name;
    }
  }
  s_tablesBuilt = true;
}

// Pushes a whole operand list as one stack slot; on a full stack nothing changes and false is
// returned.
bool PushList(ExprOperandStack* stack, const ExprOperandList* list) {
  if (stack->count >= stack->capacity) return false;
  stack->lists[stack->count++] = *list;
  return true;
}

// The result of a statement-type operand, evaluated on the stack above its top; false when the
// evaluation fails.
bool ResolveStatement(int32_t lc, ExprOperandStack* stack, ExprOperand* operand) {
  while (operand->type == EXPR_VAL_STATEMENT) {
    // The result lives in the nested statement's own record, so it is copied into the operand
    // before that statement can be evaluated again.
    ExprOperand* result = Expr_EvaluateStatement(lc, operand->value.statement, stack);
    if (!result) return false;
    *operand = *result;
  }
  return true;
}

// Applies the handler for the two types and pushes its result. The operands are taken by value
// because a string may be converted in place. Since `+` has a string and int row, "5" + 5 joins to
// "55", while "5" == 5 has none and compares 5.0 with 5, giving 1.
void RunBinary(int32_t lc, int32_t op, ExprOperandStack* stack, ExprOperand left, ExprOperand right) {
  auto lookup = [op](const ExprOperand& l, const ExprOperand& r) -> BinaryHandler {
    // The second index range of the table is three wide, so other type numbers must be turned away
    // here.
    if (l.type < 0 || l.type > 2 || r.type < 0 || r.type > 2) return nullptr;
    return s_binary[op][l.type][r.type];
  };
  BinaryHandler handler = lookup(left, right);
  if (!handler && (left.type == EXPR_VAL_STRING || right.type == EXPR_VAL_STRING)) {
    if (left.type == EXPR_VAL_STRING) Expr_SetFloatOperand(&left, Expr_OperandToFloat(&left));
    if (right.type == EXPR_VAL_STRING) Expr_SetFloatOperand(&right, Expr_OperandToFloat(&right));
    handler = lookup(left, right);
  }
  ExprOperand result;
  // Without a handler even after conversion the result stays the int 0, so the operator still
  // yields one value.
  Expr_SetIntOperand(&result, 0);
  if (handler) handler(&left, &right, &result);
  if (!ResolveStatement(lc, stack, &result)) return;
  Expr_PushOperand(lc, stack, &result);
}

void JoinLists(int32_t lc, ExprOperandStack* stack) {
  ExprOperandList later;
  ExprOperandList earlier;
  // The right-hand list is on top of the stack and comes off first. If either pop fails, the join
  // ends with the 0 that Expr_PopOperandList left on the stack.
  if (!Expr_PopOperandList(stack, &later)) return;
  if (!Expr_PopOperandList(stack, &earlier)) return;
  ExprOperandList joined;
  joined.count = 0;
  // More than ten operands do not fit in one list; the whole list is then replaced by a single 0,
  // not cut short.
  if (earlier.count + later.count > EXPR_MAX_LIST_OPERANDS) {
    Expr_SetIntOperand(&joined.operands[0], 0);
    joined.count = 1;
    PushList(stack, &joined);
    return;
  }
  // Copy through a slot above the new list so nested statements have room to evaluate.
  ExprOperandStack above{stack->lists + stack->count + 1, 0, stack->capacity - stack->count - 1};
  for (const ExprOperandList* part : {&earlier, &later}) {
    for (int32_t i = 0; i < part->count; ++i) {
      ExprOperand operand = part->operands[i];
      if (operand.type == EXPR_VAL_STATEMENT && (above.capacity <= 0 || !ResolveStatement(lc, &above, &operand))) continue;
      joined.operands[joined.count++] = operand;
    }
  }
  PushList(stack, &joined);
}

// Decides `&&` and `||` from the left side alone, before the right side has been read. If the left
// side settles the answer, it pushes 0 or 1 and sets the skip fields, which make
// Expr_EvaluateStatement pass over the right side.
void RunShortCircuit(int32_t lc, ExprStatement* statement, int32_t op, ExprOperatorStack* ops, ExprOperandStack* stack) {
  while (ops->count > 0) {
    int32_t top = ops->ops[ops->count - 1];
    // Finishes the operators still waiting for the left side, but stops at the bracket or function
    // that encloses it.
    if (top == OP_LEFTPAREN || top >= OP_FIRST_FUNCTION) break;
    Expr_RunOperator(lc, statement, ops, stack);
  }
  ExprOperand left;
  if (!Expr_PopOperand(stack, &left)) return;
  bool truth = false;
  switch (left.type) {
    case EXPR_VAL_INT:
      truth = left.value.intVal != 0;
      break;
    case EXPR_VAL_FLOAT: {
      uint32_t bits;
      // Tests the bits and not the value, so -0.0 counts as true here although it equals 0.
      std::memcpy(&bits, &left.value.floatVal, sizeof(bits));
      truth = bits != 0;
      break;
    }
    case EXPR_VAL_STRING:
      // A string is true when it is not empty, so "0" is true.
      truth = left.value.stringVal && left.value.stringVal[0] != 0;
      break;
    default:
      break;
  }
  // When the left side does not settle it, nothing is pushed and the right side alone becomes the
  // result: 2 && 5 gives 5, not 1.
  if (op == OP_AND && !truth) {
    Expr_PushInt(lc, stack, 0);
    ops->skipDepth = 1;
    ops->skipOp = OP_AND;
  } else if (op == OP_OR && truth) {
    Expr_PushInt(lc, stack, 1);
    ops->skipDepth = 1;
    ops->skipOp = OP_OR;
  }
}

// Decimal prefix of a text: blanks, sign, digits, fraction, exponent.
size_t DecimalPrefix(const char* text, bool allowFraction) {
  size_t i = 0;
  if (text[i] == '+' || text[i] == '-') ++i;
  size_t digits = 0;
  while (text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (allowFraction && text[i] == '.') {
    ++i;
    while (text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (allowFraction && (text[i] == 'e' || text[i] == 'E')) {
    // The exponent is looked at through a second index and accepted only if it has digits, so "1e"
    // has length 1.
    size_t j = i + 1;
    if (text[j] == '+' || text[j] == '-') ++j;
    if (text[j] >= '0' && text[j] <= '9') {
      while (text[j] >= '0' && text[j] <= '9') ++j;
      i = j;
    }
  }
  return i;
}

const char* SkipBlanks(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v') ++text;
  return text;
}

}  // namespace

float Expr_TextToFloat(const char* text) {
  if (!text) return 0.0f;
  text = SkipBlanks(text);
  size_t length = DecimalPrefix(text, true);
  if (length == 0) return 0.0f;
  // Only the decimal prefix is handed to strtof, which would otherwise also accept forms such as
  // hexadecimal, "inf" and "nan"; "0x10" therefore gives 0.
  char number[128];
  if (length >= sizeof(number)) length = sizeof(number) - 1;
  std::memcpy(number, text, length);
  number[length] = 0;
  return std::strtof(number, nullptr);
}

int32_t Expr_TextToInt(const char* text) {
  if (!text) return 0;
  text = SkipBlanks(text);
  // The prefix is only a test that a digit is present. Neither fraction nor exponent is read:
  // "2.9" gives 2, and "1e3" gives 1 where Expr_TextToFloat gives 1000.
  if (DecimalPrefix(text, false) == 0) return 0;
  // strtoll saturates at its own wider limits, so even very long numbers end up clamped to the
  // int32_t range below.
  long long value = std::strtoll(text, nullptr, 10);
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

char* Expr_NextConversionBuffer() {
  s_conversionIndex = (s_conversionIndex + 1) % kRingSize;
  return s_conversionRing[s_conversionIndex];
}

const char* Expr_OperatorName(int32_t id) {
  // The names are filled in with the other tables, so this also works before the first evaluation.
  BuildTables();
  if (id < 0 || id >= EXPR_OPERATOR_COUNT || !s_names[id]) return "";
  return s_names[id];
}

void Expr_SetIntOperand(ExprOperand* operand, int32_t value) {
  operand->type = EXPR_VAL_INT;
  // Clears all eight bytes of the union first, as the int written next covers only four of them.
  operand->value.stringVal = nullptr;
  operand->value.intVal = value;
}

void Expr_SetFloatOperand(ExprOperand* operand, float value) {
  operand->type = EXPR_VAL_FLOAT;
  operand->value.stringVal = nullptr;
  operand->value.floatVal = value;
}

void Expr_SetStringOperand(ExprOperand* operand, const char* text) {
  char* buffer = Expr_NextConversionBuffer();
  // The operand gets its own copy, cut to 255 bytes; a null text becomes an empty one.
  snprintf(buffer, kRingBufferSize, "%s", text ? text : "");
  operand->type = EXPR_VAL_STRING;
  operand->value.stringVal = buffer;
}

void Expr_SetStaticStringOperand(ExprOperand* operand, const char* text) {
  operand->type = EXPR_VAL_STRING;
  operand->value.stringVal = text ? text : "";
}

int32_t Expr_OperandToInt(const ExprOperand* operand) {
  switch (operand->type) {
    case EXPR_VAL_INT:
      return operand->value.intVal;
    case EXPR_VAL_FLOAT:
      // Truncates toward zero, so -2.9 gives -2.
      return FloatToIntSaturated(operand->value.floatVal);
    case EXPR_VAL_STRING:
      return Expr_TextToInt(operand->value.stringVal);
    default:
      return 0;
  }
}

float Expr_OperandToFloat(const ExprOperand* operand) {
  switch (operand->type) {
    case EXPR_VAL_INT:
      return static_cast<float>(operand->value.intVal);
    case EXPR_VAL_FLOAT:
      return operand->value.floatVal;
    case EXPR_VAL_STRING:
      return Expr_TextToFloat(operand->value.stringVal);
    default:
      return 0.0f;
  }
}

const char* Expr_OperandToString(const ExprOperand* operand) {
  // A string is handed back as it is, without a copy, so it lives as long as the operand's own
  // text; numbers are written into the conversion ring.
  if (operand->type == EXPR_VAL_STRING) return operand->value.stringVal ? operand->value.stringVal : "";
  char* buffer = Expr_NextConversionBuffer();
  if (operand->type == EXPR_VAL_INT) {
    snprintf(buffer, kRingBufferSize, "%i", operand->value.intVal);
  } else if (operand->type == EXPR_VAL_FLOAT) {
    snprintf(buffer, kRingBufferSize, "%f", static_cast<double>(operand->value.floatVal));
  }
  return buffer;
}

const char* Expr_CopySubstring(const char* text, int32_t start, int32_t length) {
  char* buffer = Expr_NextConversionBuffer();
  buffer[0] = 0;
  // A bad range gives an empty text and never null. For "hello" with start 1 and length 3 the
  // result is "ell".
  if (!text || start < 0 || length <= 0) return buffer;
  size_t textLength = std::strlen(text);
  if (static_cast<size_t>(start) >= textLength) return buffer;
  // The smallest of the wanted length, the rest of the text and the buffer's 255 usable bytes.
  size_t count = std::min<size_t>({static_cast<size_t>(length), textLength - start, kRingBufferSize - 1});
  std::memcpy(buffer, text + start, count);
  buffer[count] = 0;
  return buffer;
}

void Expr_PushOperand(int32_t lc, ExprOperandStack* stack, const ExprOperand* operand) {
  // Works on a copy, so a statement operand stored in a menu entry is not replaced by the value it
  // had this time.
  ExprOperand value = *operand;
  if (!ResolveStatement(lc, stack, &value)) return;
  // A full stack or a failed nested statement pushes nothing and reports nothing; it shows only in
  // the number of values left at the end.
  if (stack->count >= stack->capacity) return;
  ExprOperandList& list = stack->lists[stack->count++];
  list.operands[0] = value;
  list.count = 1;
}

void Expr_PushInt(int32_t lc, ExprOperandStack* stack, int32_t value) {
  ExprOperand operand;
  Expr_SetIntOperand(&operand, value);
  Expr_PushOperand(lc, stack, &operand);
}

void Expr_PushFloat(int32_t lc, ExprOperandStack* stack, float value) {
  ExprOperand operand;
  Expr_SetFloatOperand(&operand, value);
  Expr_PushOperand(lc, stack, &operand);
}

void Expr_PushString(int32_t lc, ExprOperandStack* stack, const char* text) {
  ExprOperand operand;
  Expr_SetStaticStringOperand(&operand, text);
  Expr_PushOperand(lc, stack, &operand);
}

// Takes the top list if it holds exactly one operand. A list of another size stays on the stack
// and out becomes 0. On an empty stack out is also 0, and that 0 is placed in the first slot as
// well, so a following push lands in the second.
bool Expr_PopOperand(ExprOperandStack* stack, ExprOperand* out) {
  if (stack->count > 0) {
    ExprOperandList& top = stack->lists[stack->count - 1];
    if (top.count == 1) {
      *out = top.operands[0];
      --stack->count;
      return true;
    }
    Expr_SetIntOperand(out, 0);
    return false;
  }
  Expr_SetIntOperand(out, 0);
  if (stack->capacity != 0) {
    stack->lists[0].operands[0] = *out;
    stack->lists[0].count = 1;
    stack->count = 1;
  }
  return false;
}

// Takes the top list whatever its size, which is how joined arguments come off in one step. An
// empty stack gives one 0 and keeps a copy of it, as in Expr_PopOperand.
bool Expr_PopOperandList(ExprOperandStack* stack, ExprOperandList* out) {
  if (stack->count > 0) {
    *out = stack->lists[--stack->count];
    return true;
  }
  out->count = 1;
  Expr_SetIntOperand(&out->operands[0], 0);
  if (stack->capacity != 0) {
    stack->lists[0] = *out;
    stack->count = 1;
  }
  return false;
}

// Takes the topmost waiting operator off and applies it to the operand stack. It calls itself for
// brackets and, through RunShortCircuit, for the left side of `&&` and `||`.
void Expr_RunOperator(int32_t lc, ExprStatement* statement, ExprOperatorStack* ops, ExprOperandStack* stack) {
  BuildTables();
  if (ops->count <= 0) return;
  int32_t op = ops->ops[--ops->count];
  // Ids outside the table (a damaged menu) do nothing.
  if (op < 0) return;
  if (op >= OP_FIRST_FUNCTION) {
    // An id without a function leaves its arguments on the stack.
    if (op < EXPR_OPERATOR_COUNT && s_functions[op]) s_functions[op](lc, statement, stack);
    return;
  }
  ExprOperand left;
  ExprOperand right;
  switch (op) {
    case OP_RIGHTPAREN:
      while (ops->count > 0) {
        // Read before the call, because running the operator removes it. The loop ends once the
        // opening bracket has been taken off. A function id serves as its own opening bracket: for
        // function, 1, comma, 2, right bracket, the comma joins 1 and 2 into one list and then the
        // function runs on it.
        int32_t next = ops->ops[ops->count - 1];
        Expr_RunOperator(lc, statement, ops, stack);
        if (next == OP_LEFTPAREN || next >= OP_FIRST_FUNCTION) break;
      }
      return;
    case OP_LEFTPAREN:
    case OP_NOOP:
      return;
    case OP_COMMA:
      JoinLists(lc, stack);
      return;
    case OP_NOT:
      Expr_PopOperand(stack, &right);
      if (right.type == EXPR_VAL_INT) {
        Expr_PushInt(lc, stack, right.value.intVal == 0);
      } else if (right.type == EXPR_VAL_FLOAT) {
        Expr_PushInt(lc, stack, right.value.floatVal == 0.0f);
      } else {
        // A string gives 0 even when it is empty, so `!` does not mirror the truth that `&&` and
        // `||` see.
        Expr_PushInt(lc, stack, 0);
      }
      return;
    case OP_BITWISENOT:
      Expr_PopOperand(stack, &right);
      if (right.type == EXPR_VAL_INT) {
        Expr_PushInt(lc, stack, ~right.value.intVal);
      } else if (right.type == EXPR_VAL_FLOAT) {
        // The float is truncated first: ~2.9 is ~2, which is -3.
        Expr_PushInt(lc, stack, ~FloatToIntSaturated(right.value.floatVal));
      } else {
        Expr_PushInt(lc, stack, 0);
      }
      return;
    case OP_BITSHIFTLEFT:
    case OP_BITSHIFTRIGHT: {
      // The right operand was pushed last, so it has to come off first.
      Expr_PopOperand(stack, &right);
      Expr_PopOperand(stack, &left);
      int32_t value = Expr_OperandToInt(&left);
      // The amount is taken modulo 32, since shifting by 32 or more is undefined: 33 shifts by 1,
      // and -1 shifts by 31.
      uint32_t shift = static_cast<uint32_t>(Expr_OperandToInt(&right)) % 32u;
      int32_t result = op == OP_BITSHIFTLEFT ? static_cast<int32_t>(static_cast<uint32_t>(value) << shift) : value >> shift;
      Expr_PushInt(lc, stack, result);
      return;
    }
    case OP_SUBTRACT:
      if (!Expr_PopOperand(stack, &right)) return;
      // With nothing left below, the minus is a sign: 5 alone becomes -5. A string in this place
      // pushes nothing.
      if (stack->count == 0) {
        if (right.type == EXPR_VAL_INT) {
          Expr_PushInt(lc, stack, WrapSub(0, right.value.intVal));
        } else if (right.type == EXPR_VAL_FLOAT) {
          Expr_PushFloat(lc, stack, -right.value.floatVal);
        }
        return;
      }
      Expr_PopOperand(stack, &left);
      RunBinary(lc, op, stack, left, right);
      return;
    case OP_AND:
    case OP_OR:
      RunShortCircuit(lc, statement, op, ops, stack);
      return;
    default:
      Expr_PopOperand(stack, &right);
      Expr_PopOperand(stack, &left);
      RunBinary(lc, op, stack, left, right);
      return;
  }
}

// Runs the entries left to right with one stack for values and one for waiting operators. The
// result is stored in the statement, so the returned pointer holds its value until that statement
// runs again. Null means no result: an empty statement, nesting too deep, a full stack, or
// anything but one single value at the end.
ExprOperand* Expr_EvaluateStatement(int32_t lc, ExprStatement* statement, ExprOperandStack* parent) {
  BuildTables();
  if (!statement || statement->numEntries <= 0 || !statement->entries) return nullptr;
  // lastResult has one slot, so any other client number is treated as 0.
  if (lc < 0 || lc >= 1) lc = 0;
  if (s_nesting >= kMaxNesting) return nullptr;
  // Counts down again on every return path below.
  struct NestingGuard {
    NestingGuard() { ++s_nesting; }
    ~NestingGuard() { --s_nesting; }
  } guard;

  // Works in the free slots above the caller's values, in the same array. The caller's count is
  // not touched, so its values stay and the slots are free again on return.
  ExprOperandStack stack{parent->lists + parent->count, 0, parent->capacity - parent->count};
  ExprOperatorStack ops{};
  for (int32_t i = 0; i < statement->numEntries; ++i) {
    const ExprEntry& entry = statement->entries[i];
    // `&&` and `||` run as soon as the entry after them is reached, before that entry is handled;
    // this is what allows the right side to be skipped.
    if (ops.count > 0 && (ops.ops[ops.count - 1] == OP_AND || ops.ops[ops.count - 1] == OP_OR)) {
      Expr_RunOperator(lc, statement, &ops, &stack);
    }
    // The depth starts at 1, grows with each opening bracket or function and falls with each right
    // bracket. The entry that brings it to 0 is not skipped but handled below: a right bracket
    // still has to close the one opened before the skip.
    if (ops.skipDepth > 0) {
      if (entry.kind != EXPR_ENTRY_OPERATOR) continue;
      int32_t op = entry.data.op;
      if (op == OP_RIGHTPAREN) {
        --ops.skipDepth;
      } else if (op == OP_LEFTPAREN || op >= OP_FIRST_FUNCTION) {
        // Comma ends the skip at the outer level, and so does `||` after a false `&&`. In 0 && a
        // || b, a is skipped, then `||` sees the pushed 0 and the result is b. In 1 || a && b the
        // rest is skipped and 1 remains.
        ++ops.skipDepth;
      } else if (ops.skipDepth == 1 && (op == OP_COMMA || (op == OP_OR && ops.skipOp == OP_AND))) {
        ops.skipDepth = 0;
      }
      if (ops.skipDepth > 0) continue;
    }
    if (entry.kind == EXPR_ENTRY_OPERAND) {
      if (stack.count >= stack.capacity) return nullptr;
      Expr_PushOperand(lc, &stack, &entry.data.operand);
    } else if (entry.kind == EXPR_ENTRY_OPERATOR) {
      int32_t op = entry.data.op;
      // A left bracket is stacked at once, as it must not run anything that waits outside it.
      if (op != OP_LEFTPAREN) {
        int32_t incoming = Precedence(op);
        while (ops.count > 0) {
          int32_t top = ops.ops[ops.count - 1];
          int32_t waiting = Precedence(top);
          // In 2 * 3 + 4 the waiting 11 is below 13, so the product runs first; in 2 + 3 * 4 the
          // sum keeps waiting. Precedence 5 belongs to functions, which must wait for their right
          // bracket.
          bool tighter = waiting < incoming && waiting != 5;
          // Equal precedence alone does not run the waiting operator. For these three a repeat of
          // the same operator must: 10 - 4 - 3 is then 3, where grouping from the right would give
          // 9.
          bool sameLeftToRight = (op == OP_DIVIDE || op == OP_MODULUS || op == OP_SUBTRACT) && top == op;
          if (!tighter && !sameLeftToRight) break;
          Expr_RunOperator(lc, statement, &ops, &stack);
        }
      }
      if (ops.count >= EXPR_MAX_OPERATORS) return nullptr;
      ops.ops[ops.count++] = op;
    }
  }
  while (ops.count > 0) Expr_RunOperator(lc, statement, &ops, &stack);
  // More than one value left, none at all, or an argument list that no function took means the
  // statement has no single result.
  if (stack.count != 1 || stack.lists[0].count != 1) return nullptr;
  statement->lastResult[lc] = stack.lists[0].operands[0];
  return &statement->lastResult[lc];
}

namespace {

ExprOperand* EvaluateFresh(int32_t lc, ExprStatement* statement) {
  // This array is gone after the return, but the result is not in it: it sits in the statement's
  // lastResult.
  ExprOperandList lists[EXPR_STACK_CAPACITY];
  ExprOperandStack stack{lists, 0, EXPR_STACK_CAPACITY};
  return Expr_EvaluateStatement(lc, statement, &stack);
}

}  // namespace

float Expr_EvaluateFloat(int32_t lc, ExprStatement* statement) {
  ExprOperand* result = EvaluateFresh(lc, statement);
  return result ? Expr_OperandToFloat(result) : 0.0f;
}

int32_t Expr_EvaluateInt(int32_t lc, ExprStatement* statement) {
  ExprOperand* result = EvaluateFresh(lc, statement);
  return result ? Expr_OperandToInt(result) : 0;
}

// Writes to one static buffer, cut to 4095 bytes, so the next call overwrites the text. A
// statement without a result gives an empty text and never null.
const char* Expr_EvaluateString(int32_t lc, ExprStatement* statement) {
  ExprOperand* result = EvaluateFresh(lc, statement);
  s_stringResult[0] = 0;
  if (!result) return s_stringResult;
  if (result->type == EXPR_VAL_INT) {
    snprintf(s_stringResult, sizeof(s_stringResult), "%i", result->value.intVal);
  } else if (result->type == EXPR_VAL_FLOAT) {
    snprintf(s_stringResult, sizeof(s_stringResult), "%f", static_cast<double>(result->value.floatVal));
  } else if (result->type == EXPR_VAL_STRING) {
    snprintf(s_stringResult, sizeof(s_stringResult), "%s", result->value.stringVal ? result->value.stringVal : "");
  }
  return s_stringResult;
}

uint64_t Expr_EvaluateUInt64(int32_t lc, ExprStatement* statement) {
  ExprOperand* result = EvaluateFresh(lc, statement);
  if (!result) return 0;
  switch (result->type) {
    case EXPR_VAL_INT:
      // Sign-extended first, so -1 becomes 18446744073709551615.
      return static_cast<uint64_t>(static_cast<int64_t>(result->value.intVal));
    case EXPR_VAL_FLOAT: {
      float v = result->value.floatVal;
      // Negative floats and NaN give 0 and values from 2^64 on saturate, as converting them
      // directly would be undefined.
      if (std::isnan(v) || v <= 0.0f) return 0;
      if (v >= 18446744073709551616.0f) return std::numeric_limits<uint64_t>::max();
      return static_cast<uint64_t>(v);
    }
    case EXPR_VAL_STRING:
      // Strings pass through the 32-bit reader, so "5000000000" gives 2147483647.
      return static_cast<uint64_t>(static_cast<int64_t>(Expr_TextToInt(result->value.stringVal)));
    default:
      return 0;
  }
}

bool Expr_EvaluateBool(int32_t lc, ExprStatement* statement) {
  ExprOperand* result = EvaluateFresh(lc, statement);
  if (!result) return false;
  // Truth is that of the integer value: 0.5 is false, and so is a text without a leading number.
  // `&&` and `||` would treat both as true.
  return Expr_OperandToInt(result) != 0;
}

void UI_ResetExpressionState() {
  // An unwind that passes over the guard in Expr_EvaluateStatement leaves the count too high; once
  // it reached 32, every evaluation would return null. The ring texts and the built tables are
  // kept.
  s_nesting = 0;
  s_concatIndex = 0;
  s_conversionIndex = 0;
  s_stringResult[0] = 0;
}
