#pragma once
// Conversions of script values and the operators the interpreter applies. Binary operators
// take the left and the right operand slot; the result replaces the left operand and the
// right operand's reference has been given up (its slot left undefined) when they return.
// A failure releases both operands, leaves them undefined and raises a script error.
#include <cstdint>

#include "script/scr_value.h"

constexpr int32_t SCR_MAX_CONCAT_LENGTH = 8192;  // bytes of a concatenation, zero included

void Scr_CastBool(ScrValue* value);
bool Scr_CastString(ScrValue* value);
void Scr_CastDisplayString(ScrValue* value);
// Three consecutive slots (z lowest, x topmost) become one vector in the lowest slot.
void Scr_MakeVector(ScrValue* slots);
void Scr_PromoteOperands(ScrValue* left, ScrValue* right);
void Scr_PromoteForAdd(ScrValue* left, ScrValue* right);

void Scr_EvalPlus(ScrValue* left, ScrValue* right);
void Scr_EvalMinus(ScrValue* left, ScrValue* right);
void Scr_EvalMultiply(ScrValue* left, ScrValue* right);
void Scr_EvalDivide(ScrValue* left, ScrValue* right);
void Scr_EvalMod(ScrValue* left, ScrValue* right);
void Scr_EvalBitAnd(ScrValue* left, ScrValue* right);
void Scr_EvalBitOr(ScrValue* left, ScrValue* right);
void Scr_EvalBitXor(ScrValue* left, ScrValue* right);
void Scr_EvalShiftLeft(ScrValue* left, ScrValue* right);
void Scr_EvalShiftRight(ScrValue* left, ScrValue* right);
void Scr_EvalEquality(ScrValue* left, ScrValue* right);
void Scr_EvalInequality(ScrValue* left, ScrValue* right);
void Scr_EvalLess(ScrValue* left, ScrValue* right);
void Scr_EvalGreater(ScrValue* left, ScrValue* right);
void Scr_EvalLessEqual(ScrValue* left, ScrValue* right);
void Scr_EvalGreaterEqual(ScrValue* left, ScrValue* right);
void Scr_EvalBitNot(ScrValue* value);
void Scr_EvalBoolNot(ScrValue* value);
void Scr_EvalSize(ScrValue* value);
// container[key]: the result replaces the key's slot; the container slot is given up.
void Scr_EvalIndex(ScrValue* key, ScrValue* container);

// While a notify's match values are compared, arrays compare by id instead of failing.
void Scr_SetArrayCompareById(bool byId);
