#pragma once
// Menu expressions: compiled statements (arrays of 16-byte entries inside menu assets), the
// values they compute, the operand and operator stacks of one evaluation and the typed entry
// points. Functions (ids 23 and above) plug in through the function table.
#include <cstddef>
#include <cstdint>

#include "database/assets/ui.h"

struct Dvar;
struct ExprStatement;

enum ExprValueType : int32_t {
  EXPR_VAL_INT = 0,
  EXPR_VAL_FLOAT = 1,
  EXPR_VAL_STRING = 2,
  EXPR_VAL_STATEMENT = 3,
};

// 12 bytes as stored in statements and operand lists (so packed to 4).
#pragma pack(push, 4)
struct ExprOperand {
  union {
    int32_t intVal;
    float floatVal;
    const char* stringVal;
    ExprStatement* statement;
  } value;
  int32_t type;
};
#pragma pack(pop)
static_assert(sizeof(ExprOperand) == 12, "expression operand size");

enum ExprEntryKind : int32_t { EXPR_ENTRY_OPERATOR = 0, EXPR_ENTRY_OPERAND = 1 };

struct ExprEntry {
  union {
    int32_t op;
    ExprOperand operand;
  } data;
  int32_t kind;
};
static_assert(sizeof(ExprEntry) == sizeof(MenuExpressionEntry), "expression entry size");

struct ExprStaticDvar {
  const Dvar* dvar;  // found on first use
  const char* name;
};
static_assert(sizeof(ExprStaticDvar) == 16, "static dvar record size");

// The supporting data of a menu file: statements, static dvars and texts.
struct ExprSupportingData {
  int32_t expressionCount;
  int32_t padding0;
  ExprStatement** expressions;
  int32_t staticDvarCount;
  int32_t padding1;
  ExprStaticDvar** staticDvars;
  int32_t textCount;
  int32_t padding2;
  const char** texts;
};
static_assert(sizeof(ExprSupportingData) == sizeof(MenuSupportingData), "supporting data size");

struct ExprStatement {
  int32_t numEntries;
  int32_t padding;
  ExprEntry* entries;
  ExprSupportingData* supportingData;
  int32_t lastExecuteTime;
  ExprOperand lastResult[1];  // one per local client
  uint8_t reserved[72];
};
static_assert(sizeof(ExprStatement) == sizeof(MenuExpression), "statement size");
static_assert(offsetof(ExprStatement, entries) == offsetof(MenuExpression, entries), "statement entries place");

constexpr int32_t EXPR_MAX_LIST_OPERANDS = 10;
constexpr int32_t EXPR_STACK_CAPACITY = 60;
constexpr int32_t EXPR_MAX_OPERATORS = 60;
constexpr int32_t EXPR_OPERATOR_COUNT = 362;

struct ExprOperandList {
  ExprOperand operands[EXPR_MAX_LIST_OPERANDS];
  int32_t count;
};

struct ExprOperandStack {
  ExprOperandList* lists;
  int32_t count;
  int32_t capacity;
};

struct ExprOperatorStack {
  int32_t ops[EXPR_MAX_OPERATORS];
  int32_t count;
  int32_t skipDepth;
  int32_t skipOp;
};

enum ExprOperatorId : int32_t {
  OP_NOOP = 0,
  OP_RIGHTPAREN = 1,
  OP_MULTIPLY = 2,
  OP_DIVIDE = 3,
  OP_MODULUS = 4,
  OP_ADD = 5,
  OP_SUBTRACT = 6,
  OP_NOT = 7,
  OP_LESS = 8,
  OP_LESSEQUAL = 9,
  OP_GREATER = 10,
  OP_GREATEREQUAL = 11,
  OP_EQUALS = 12,
  OP_NOTEQUAL = 13,
  OP_AND = 14,
  OP_OR = 15,
  OP_LEFTPAREN = 16,
  OP_COMMA = 17,
  OP_BITWISEAND = 18,
  OP_BITWISEOR = 19,
  OP_BITWISENOT = 20,
  OP_BITSHIFTLEFT = 21,
  OP_BITSHIFTRIGHT = 22,
  OP_FIRST_FUNCTION = 23,
};

// ---- Entry points ----
float Expr_EvaluateFloat(int32_t lc, ExprStatement* statement);
int32_t Expr_EvaluateInt(int32_t lc, ExprStatement* statement);
const char* Expr_EvaluateString(int32_t lc, ExprStatement* statement);
uint64_t Expr_EvaluateUInt64(int32_t lc, ExprStatement* statement);
bool Expr_EvaluateBool(int32_t lc, ExprStatement* statement);
ExprOperand* Expr_EvaluateStatement(int32_t lc, ExprStatement* statement, ExprOperandStack* stack);

// ---- Stack operations ----
void Expr_PushOperand(int32_t lc, ExprOperandStack* stack, const ExprOperand* operand);
bool Expr_PopOperand(ExprOperandStack* stack, ExprOperand* out);
bool Expr_PopOperandList(ExprOperandStack* stack, ExprOperandList* out);
void Expr_RunOperator(int32_t lc, ExprStatement* statement, ExprOperatorStack* ops, ExprOperandStack* stack);
void Expr_SetIntOperand(ExprOperand* operand, int32_t value);
void Expr_SetFloatOperand(ExprOperand* operand, float value);
void Expr_SetStringOperand(ExprOperand* operand, const char* text);
// A string operand pointing at text that outlives the evaluation (no copy).
void Expr_SetStaticStringOperand(ExprOperand* operand, const char* text);

// ---- Conversions ----
int32_t Expr_OperandToInt(const ExprOperand* operand);
float Expr_OperandToFloat(const ExprOperand* operand);
const char* Expr_OperandToString(const ExprOperand* operand);
const char* Expr_CopySubstring(const char* text, int32_t start, int32_t length);
// The next 256-byte buffer of the conversion ring.
char* Expr_NextConversionBuffer();
// Leading decimal number / integer of a text (blanks skipped; 0 when none).
float Expr_TextToFloat(const char* text);
int32_t Expr_TextToInt(const char* text);

// Resets the evaluator's shared state after an error unwound an evaluation.
void UI_ResetExpressionState();

// ---- Function table ----
// A function pops its arguments from the stack and pushes its result.
using ExprFunction = void (*)(int32_t lc, ExprStatement* statement, ExprOperandStack* stack);
struct ExprFunctionRow {
  int32_t id;
  const char* name;
  ExprFunction function;
};
// Each family's rows, ended by a row with id 0.
extern const ExprFunctionRow g_exprCoreFunctions[];
extern const ExprFunctionRow g_exprDataFunctions[];
extern const ExprFunctionRow g_exprGameFunctions[];
// The name of an operator or function id ("" when none).
const char* Expr_OperatorName(int32_t id);

// Helpers shared by the function families.
void Expr_PushInt(int32_t lc, ExprOperandStack* stack, int32_t value);
void Expr_PushFloat(int32_t lc, ExprOperandStack* stack, float value);
// The text must outlive the evaluation (a ring or static buffer, or asset data).
void Expr_PushString(int32_t lc, ExprOperandStack* stack, const char* text);

// Loc_FindAvailableLanguage: the first language row from index on with its available flag.
int32_t Loc_FindAvailableLanguage(int32_t index);
