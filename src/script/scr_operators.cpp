// Script value conversions and operators.
#include "script/scr_operators.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "script/scr_builtin.h"
#include "script/scr_program.h"
#include "script/scr_variable.h"

namespace {

// Constant vectors point into bytecode, where their floats have no alignment: read bytewise.
struct Vec3 {
  float f[3];
  // Copies the three floats, so the caller's pointer is not needed once this returns.
  explicit Vec3(const float* v) { std::memcpy(f, v, sizeof(f)); }
  float operator[](int32_t i) const { return f[i]; }
};

// Read by Equal alone. While it is false, comparing an array is a script error. It keeps its value
// until the next Scr_SetArrayCompareById, so whoever turns it on must also turn it off.
bool s_arrayCompareById;

// Overwrites the slot without giving up a reference, so it suits only numbers and slots whose
// reference is already gone. Anything else goes through ReleaseToUndefined.
void SetUndefined(ScrValue* v) { *v = Scr_MakeUndefined(); }

void ReleaseToUndefined(ScrValue* v) {
  Scr_Release(*v);
  SetUndefined(v);
}

// Both slots are settled before the error is raised, so no operand reference is left behind
// whichever way the raise leaves. Callers here still return right after it.
void Fail(ScrValue* left, ScrValue* right) {
  ReleaseToUndefined(left);
  ReleaseToUndefined(right);
  Scr_RaiseError();
}

void FailOne(ScrValue* value) {
  ReleaseToUndefined(value);
  Scr_RaiseError();
}

// The old content is overwritten, not released: a slot that held a reference must have given it up
// first.
void SetVector(ScrValue* v, float x, float y, float z) { *v = Scr_MakeVectorValue(Scr_AllocVector(x, y, z)); }

// The number becomes a vector (n, n, n) in a new heap block.
void NumberToVector(ScrValue* v) {
  // The number is read out before SetVector overwrites the slot. Integers beyond 24 bits lose
  // precision here: 16777217 becomes 16777216.
  float n = v->type == SCR_FLOAT ? v->u.floatValue : static_cast<float>(v->u.intValue);
  SetVector(v, n, n, n);
}

bool IsNumber(const ScrValue* v) { return v->type == SCR_FLOAT || v->type == SCR_INTEGER; }

// Both tags equal afterwards, or both undefined after a failure; true on success.
bool Promote(ScrValue* left, ScrValue* right) {
  // Equal tags pass unseen, even two undefined values or two objects, so each caller still has to
  // reject the types it cannot handle.
  if (left->type == right->type) return true;
  Scr_PromoteOperands(left, right);
  // A failed promotion leaves both slots undefined, which makes the tags equal as well; the second
  // test tells that apart from success.
  return left->type == right->type && left->type != SCR_UNDEFINED;
}

// The interned string arrives with one reference, which the slot now owns. The old content is not
// released, so it must be a number, an animation or undefined.
void InternInto(ScrValue* v, const char* text) {
  *v = Scr_MakeString(ScrStr_FromTextWithCategory(text, 0, SCR_MEM_NUMBER_TEXT));
}

bool IsArray(const ScrValue* v) { return v->type == SCR_OBJECT && Scr_GetObjectKind(v->u.objectValue) == SCR_KIND_ARRAY; }

// Componentwise vector operation on two vector operands.
template <class Op>
void VectorOp(ScrValue* left, ScrValue* right, Op op) {
  const Vec3 a(left->u.vectorValue);
  const Vec3 b(right->u.vectorValue);
  // The result is computed and allocated before either operand is released, because a release may
  // free the block that the operand's vector lives in.
  const float* r = Scr_AllocVector(op(a[0], b[0]), op(a[1], b[1]), op(a[2], b[2]));
  ReleaseToUndefined(left);
  ReleaseToUndefined(right);
  *left = Scr_MakeVectorValue(r);
}

// Integer arithmetic goes through unsigned and back, so it wraps instead of overflowing, which is
// undefined for signed types: 2147483647 + 1 gives -2147483648.
uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }
int32_t S(uint32_t v) { return static_cast<int32_t>(v); }

// Arithmetic shared by minus and times (plus has its own promotion and string rule).
template <class FloatOp, class IntOp>
void Arithmetic(ScrValue* left, ScrValue* right, FloatOp fop, IntOp iop) {
  if (!Promote(left, right)) {
    // Scr_PromoteOperands has normally cleaned up and raised the error already, leaving both slots
    // undefined. The test avoids raising it a second time.
    if (left->type != SCR_UNDEFINED || right->type != SCR_UNDEFINED) Fail(left, right);
    return;
  }
  switch (left->type) {
    case SCR_VECTOR:
      // A number operand has been spread over three components by now, so (1, 2, 3) * 2 is
      // computed as (1, 2, 3) * (2, 2, 2) and gives (2, 4, 6). Two vectors multiply componentwise;
      // this is no dot product.
      VectorOp(left, right, fop);
      return;
    case SCR_FLOAT:
      left->u.floatValue = fop(left->u.floatValue, right->u.floatValue);
      SetUndefined(right);
      return;
    case SCR_INTEGER:
      left->u.intValue = iop(left->u.intValue, right->u.intValue);
      SetUndefined(right);
      return;
    default:
      // Reached by equal tags without arithmetic, such as two strings or two undefined values,
      // which Promote lets through.
      Fail(left, right);
  }
}

// Integer-only operators.
template <class IntOp>
void IntegerOp(ScrValue* left, ScrValue* right, IntOp op) {
  // There is no promotion here: a float operand fails even when its value is whole.
  if (left->type != SCR_INTEGER || right->type != SCR_INTEGER) {
    Fail(left, right);
    return;
  }
  left->u.intValue = op(left->u.intValue, right->u.intValue);
  SetUndefined(right);
}

// 1, 0, or -1 after a failure.
int32_t Equal(ScrValue* left, ScrValue* right) {
  if (left->type != right->type) {
    // Undefined equals undefined, but comparing it with a value of another type is an error and
    // not simply unequal.
    if (left->type == SCR_UNDEFINED || right->type == SCR_UNDEFINED) {
      Fail(left, right);
      return -1;
    }
    if (!Promote(left, right)) {
      if (left->type != SCR_UNDEFINED || right->type != SCR_UNDEFINED) Fail(left, right);
      return -1;
    }
  }
  int32_t equal;
  switch (left->type) {
    case SCR_UNDEFINED:
      equal = 1;
      break;
    case SCR_STRING:
    case SCR_ISTRING:
      // Texts are interned, so equal ids mean equal texts and no characters need comparing. A
      // string against a localized one has different tags and fails in Promote.
      equal = left->u.stringValue == right->u.stringValue;
      break;
    case SCR_VECTOR: {
      const Vec3 a(left->u.vectorValue);
      const Vec3 b(right->u.vectorValue);
      // Components must match exactly, without the tolerance that plain floats get below. A number
      // is spread first, so 1 equals (1, 1, 1).
      equal = a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
      break;
    }
    case SCR_FLOAT:
      // The tolerance is absolute. It absorbs rounding in small values, but from 16 upwards
      // neighbouring floats lie further apart than this, so only identical ones are equal.
      equal = std::fabs(left->u.floatValue - right->u.floatValue) < 0.000001f;
      break;
    case SCR_INTEGER:
    case SCR_BUILTIN_FUNCTION:
    case SCR_BUILTIN_METHOD:
    case SCR_ANIMATION:
      equal = left->u.intValue == right->u.intValue;
      break;
    case SCR_FUNCTION:
      equal = left->u.codePosValue == right->u.codePosValue;
      break;
    case SCR_OBJECT:
      // One array on either side is enough to fail. With the switch on, two arrays are equal only
      // when they are the same object; their contents are not looked at.
      if (!s_arrayCompareById && (IsArray(left) || IsArray(right))) {
        Fail(left, right);
        return -1;
      }
      equal = left->u.objectValue == right->u.objectValue;
      break;
    default:
      Fail(left, right);
      return -1;
  }
  ReleaseToUndefined(left);
  ReleaseToUndefined(right);
  *left = Scr_MakeInt(equal);
  return equal;
}

// left < right: 1, 0, or -1 after a failure.
int32_t Less(ScrValue* left, ScrValue* right) {
  if (!Promote(left, right)) {
    if (left->type != SCR_UNDEFINED || right->type != SCR_UNDEFINED) Fail(left, right);
    return -1;
  }
  int32_t less;
  if (left->type == SCR_FLOAT) {
    less = left->u.floatValue < right->u.floatValue;
  } else if (left->type == SCR_INTEGER) {
    less = left->u.intValue < right->u.intValue;
  } else {
    // Vectors, strings and objects have no order. A vector with a number is promoted successfully
    // and still ends here.
    Fail(left, right);
    return -1;
  }
  *left = Scr_MakeInt(less);
  SetUndefined(right);
  return less;
}

// A result of -1 means the operands are undefined and must stay so. Otherwise the left slot
// already holds an integer, and only its number has to change.
void Negate(ScrValue* left, int32_t result) {
  if (result >= 0) left->u.intValue = !result;
}

}  // namespace

void Scr_SetArrayCompareById(bool byId) { s_arrayCompareById = byId; }

void Scr_CastBool(ScrValue* value) {
  // Integers are not reduced to 0 or 1: a 5 stays 5, so users of the result must test for nonzero.
  if (value->type == SCR_INTEGER) return;
  if (value->type == SCR_FLOAT) {
    *value = Scr_MakeInt(value->u.floatValue != 0.0f);  // a NaN is not equal to 0: true
    return;
  }
  FailOne(value);
}

// On false the slot is undefined but no error has been raised; that is left to the caller.
// Localized strings count as not convertible here, unlike in Scr_CastDisplayString.
bool Scr_CastString(ScrValue* value) {
  char text[160];
  switch (value->type) {
    case SCR_STRING:
      return true;
    case SCR_VECTOR: {
      const float* v = value->u.vectorValue;
      const Vec3 xyz(v);
      // The text is made before the vector's reference is dropped, and that must happen before the
      // slot loses the pointer.
      ScrStringId id = ScrStr_FromVector(xyz[0], xyz[1], xyz[2]);
      Scr_RemoveRefToVector(v);
      *value = Scr_MakeString(id);
      return true;
    }
    case SCR_FLOAT:
      // This keeps six significant digits, so 1234567.0 becomes 1.23457e+06 and the text need not
      // convert back to the same float.
      std::snprintf(text, sizeof(text), "%g", static_cast<double>(value->u.floatValue));
      InternInto(value, text);
      return true;
    case SCR_INTEGER:
      std::snprintf(text, sizeof(text), "%i", value->u.intValue);
      InternInto(value, text);
      return true;
    default:
      ReleaseToUndefined(value);
      return false;
  }
}

void Scr_CastDisplayString(ScrValue* value) {
  switch (value->type) {
    case SCR_ISTRING:
      // Only the tag changes; the slot's string reference carries over.
      value->type = SCR_STRING;
      return;
    case SCR_STRING:
    case SCR_VECTOR:
    case SCR_FLOAT:
    case SCR_INTEGER:
      Scr_CastString(value);
      return;
    case SCR_ANIMATION:
      InternInto(value, Scr_GetAnimDisplayName(value->u.animValue));
      return;
    default:
      // Type names are all empty texts in this system: other values display as "".
      ReleaseToUndefined(value);
      InternInto(value, "");
      return;
  }
}

void Scr_MakeVector(ScrValue* slots) {
  float xyz[3];
  for (int32_t i = 0; i < 3; ++i) {
    if (!IsNumber(&slots[i])) {
      // No slot has been changed while the loop runs, so a bad one at any position lets all three
      // be released alike.
      for (int32_t j = 0; j < 3; ++j) ReleaseToUndefined(&slots[j]);
      Scr_RaiseError();
      return;
    }
    xyz[i] = slots[i].type == SCR_FLOAT ? slots[i].u.floatValue : static_cast<float>(slots[i].u.intValue);
  }
  SetUndefined(&slots[1]);
  SetUndefined(&slots[2]);
  // Compiled code pushes z first: the topmost slot is x.
  SetVector(&slots[0], xyz[2], xyz[1], xyz[0]);
}

// Expects different tags: two equal ones would fall through to the failure, which is why Promote
// filters them out first.
void Scr_PromoteOperands(ScrValue* left, ScrValue* right) {
  if (left->type == SCR_FLOAT && right->type == SCR_INTEGER) {
    *right = Scr_MakeFloat(static_cast<float>(right->u.intValue));
  } else if (left->type == SCR_INTEGER && right->type == SCR_FLOAT) {
    *left = Scr_MakeFloat(static_cast<float>(left->u.intValue));
  } else if (left->type == SCR_VECTOR && IsNumber(right)) {
    NumberToVector(right);
  } else if (IsNumber(left) && right->type == SCR_VECTOR) {
    NumberToVector(left);
  } else {
    Fail(left, right);
  }
}

void Scr_PromoteForAdd(ScrValue* left, ScrValue* right) {
  // Limited to the types Scr_CastString can convert, so the casts below cannot fail. Undefined,
  // objects and localized strings end in Fail. A vector plus a number fails too, although minus
  // and times accept that pair.
  auto convertible = [](const ScrValue* v) { return v->type == SCR_VECTOR || IsNumber(v); };
  if (left->type == SCR_STRING && convertible(right)) {
    Scr_CastString(right);
  } else if (right->type == SCR_STRING && convertible(left)) {
    Scr_CastString(left);
  } else if (left->type == SCR_FLOAT && right->type == SCR_INTEGER) {
    *right = Scr_MakeFloat(static_cast<float>(right->u.intValue));
  } else if (left->type == SCR_INTEGER && right->type == SCR_FLOAT) {
    *left = Scr_MakeFloat(static_cast<float>(left->u.intValue));
  } else {
    Fail(left, right);
  }
}

void Scr_EvalPlus(ScrValue* left, ScrValue* right) {
  if (left->type != right->type) {
    Scr_PromoteForAdd(left, right);
    if (left->type == SCR_UNDEFINED && right->type == SCR_UNDEFINED) return;
  }
  switch (left->type) {
    case SCR_STRING: {
      int32_t a = ScrStr_Length(left->u.stringValue), b = ScrStr_Length(right->u.stringValue);
      // The 1 is the closing zero: lengths 4096 and 4095 just fit into 8192 bytes, 4096 and 4096
      // do not.
      if (a + b + 1 > SCR_MAX_CONCAT_LENGTH) {
        Fail(left, right);
        return;
      }
      char text[SCR_MAX_CONCAT_LENGTH];
      std::memcpy(text, ScrStr_ToText(left->u.stringValue), static_cast<size_t>(a));
      std::memcpy(text + a, ScrStr_ToText(right->u.stringValue), static_cast<size_t>(b));
      text[a + b] = 0;
      // Interned before the operands are released: joining with an empty text yields the other
      // operand's own id, and the new reference keeps that string alive.
      ScrStringId joined = ScrStr_Intern(text, 0, a + b + 1, SCR_MEM_TEXT);
      ReleaseToUndefined(left);
      ReleaseToUndefined(right);
      *left = Scr_MakeString(joined);
      return;
    }
    case SCR_VECTOR:
      VectorOp(left, right, [](float x, float y) { return x + y; });
      return;
    case SCR_FLOAT:
      left->u.floatValue += right->u.floatValue;
      SetUndefined(right);
      return;
    case SCR_INTEGER:
      left->u.intValue = S(U(left->u.intValue) + U(right->u.intValue));
      SetUndefined(right);
      return;
    default:
      Fail(left, right);
  }
}

void Scr_EvalMinus(ScrValue* left, ScrValue* right) {
  Arithmetic(left, right, [](float x, float y) { return x - y; }, [](int32_t x, int32_t y) { return S(U(x) - U(y)); });
}

void Scr_EvalMultiply(ScrValue* left, ScrValue* right) {
  Arithmetic(left, right, [](float x, float y) { return x * y; }, [](int32_t x, int32_t y) { return S(U(x) * U(y)); });
}

void Scr_EvalDivide(ScrValue* left, ScrValue* right) {
  if (!Promote(left, right)) {
    if (left->type != SCR_UNDEFINED || right->type != SCR_UNDEFINED) Fail(left, right);
    return;
  }
  switch (left->type) {
    case SCR_VECTOR: {
      const Vec3 b(right->u.vectorValue);
      // A zero in any component fails the whole division. Unlike other failures, division by zero
      // leaves a zero of the result's type in the left slot, not undefined.
      if (b[0] == 0.0f || b[1] == 0.0f || b[2] == 0.0f) {
        ReleaseToUndefined(left);
        ReleaseToUndefined(right);
        SetVector(left, 0, 0, 0);
        Scr_RaiseError();
        return;
      }
      VectorOp(left, right, [](float x, float y) { return x / y; });
      return;
    }
    case SCR_FLOAT:
    case SCR_INTEGER: {
      // Integers divide as floats: 7 / 2 is 3.5, and INT_MIN / -1 cannot trap.
      float a = left->type == SCR_FLOAT ? left->u.floatValue : static_cast<float>(left->u.intValue);
      float b = right->type == SCR_FLOAT ? right->u.floatValue : static_cast<float>(right->u.intValue);
      SetUndefined(right);
      if (b == 0.0f) {
        *left = Scr_MakeFloat(0.0f);
        Scr_RaiseError();
        return;
      }
      *left = Scr_MakeFloat(a / b);
      return;
    }
    default:
      Fail(left, right);
  }
}

void Scr_EvalMod(ScrValue* left, ScrValue* right) {
  if (left->type != SCR_INTEGER || right->type != SCR_INTEGER) {
    Fail(left, right);
    return;
  }
  int32_t b = right->u.intValue;
  SetUndefined(right);
  if (b == 0) {
    left->u.intValue = 0;
    Scr_RaiseError();
    return;
  }
  // The sign follows the left operand: -7 % 3 is -1.
  left->u.intValue = b == -1 ? 0 : left->u.intValue % b;  // INT_MIN % -1 would trap
}

void Scr_EvalBitAnd(ScrValue* left, ScrValue* right) {
  IntegerOp(left, right, [](int32_t x, int32_t y) { return x & y; });
}
void Scr_EvalBitOr(ScrValue* left, ScrValue* right) {
  IntegerOp(left, right, [](int32_t x, int32_t y) { return x | y; });
}
void Scr_EvalBitXor(ScrValue* left, ScrValue* right) {
  IntegerOp(left, right, [](int32_t x, int32_t y) { return x ^ y; });
}
void Scr_EvalShiftLeft(ScrValue* left, ScrValue* right) {
  // Only the low five bits of the count are used, so 1 << 33 gives 2, and a shift by 32 changes
  // nothing.
  IntegerOp(left, right, [](int32_t x, int32_t y) { return S(U(x) << (U(y) & 31)); });
}
void Scr_EvalShiftRight(ScrValue* left, ScrValue* right) {
  // The left operand stays signed, so the sign bit is copied in: -8 >> 1 is -4.
  IntegerOp(left, right, [](int32_t x, int32_t y) { return x >> (U(y) & 31); });
}

void Scr_EvalEquality(ScrValue* left, ScrValue* right) { Equal(left, right); }
void Scr_EvalInequality(ScrValue* left, ScrValue* right) { Negate(left, Equal(left, right)); }
void Scr_EvalLess(ScrValue* left, ScrValue* right) { Less(left, right); }
void Scr_EvalGreater(ScrValue* left, ScrValue* right) {
  // left > right is right < left; the result still goes to the left slot.
  std::swap(*left, *right);
  int32_t r = Less(left, right);
  if (r < 0) return;
  *left = Scr_MakeInt(r);
}
void Scr_EvalLessEqual(ScrValue* left, ScrValue* right) {
  // left <= right is computed as not (right < left). For 2 <= 2 the swapped test 2 < 2 gives 0,
  // and the result is 1.
  std::swap(*left, *right);
  int32_t r = Less(left, right);
  if (r >= 0) *left = Scr_MakeInt(!r);
}
void Scr_EvalGreaterEqual(ScrValue* left, ScrValue* right) { Negate(left, Less(left, right)); }

void Scr_EvalBitNot(ScrValue* value) {
  if (value->type != SCR_INTEGER) {
    FailOne(value);
    return;
  }
  value->u.intValue = ~value->u.intValue;
}

void Scr_EvalBoolNot(ScrValue* value) {
  Scr_CastBool(value);
  // A failed cast has left the slot undefined, and the tag check keeps it that way.
  if (value->type == SCR_INTEGER) value->u.intValue = !value->u.intValue;
}

void Scr_EvalSize(ScrValue* value) {
  int32_t size;
  if (value->type == SCR_OBJECT) {
    ScrVariableId o = value->u.objectValue;
    // An object that is not an array counts as one element.
    size = Scr_GetObjectKind(o) == SCR_KIND_ARRAY ? static_cast<int32_t>(Scr_GetArraySize(o)) : 1;
  } else if (value->type == SCR_STRING) {
    size = ScrStr_Length(value->u.stringValue);
  } else {
    FailOne(value);
    return;
  }
  // The size is read first because this release may free the array or string.
  ReleaseToUndefined(value);
  *value = Scr_MakeInt(size);
}

void Scr_EvalIndex(ScrValue* key, ScrValue* container) {
  ScrValue result = Scr_MakeUndefined();
  if (IsArray(container)) {
    ScrVariableId array = container->u.objectValue;
    uint32_t k;
    if (key->type == SCR_INTEGER && Scr_IsValidArrayIndex(key->u.intValue)) {
      k = Scr_IntKey(key->u.intValue);
    } else if (key->type == SCR_STRING) {
      k = key->u.stringValue;
    } else {
      // Also reached by an integer outside the valid index range, so that is an error, while a
      // valid key that is absent yields undefined.
      Fail(key, container);
      return;
    }
    if (uint32_t c = Scr_FindChild(array, k)) {
      result = Scr_GetChildScrValue(Scr_PoolOf(array), c);
      // The result needs its own reference before the container is released below, since that may
      // free the array along with its elements.
      Scr_AddRef(result);
    }
  } else if (container->type == SCR_STRING && key->type == SCR_INTEGER && key->u.intValue >= 0 &&
             key->u.intValue < ScrStr_Length(container->u.stringValue)) {
    char one[2] = {ScrStr_ToText(container->u.stringValue)[key->u.intValue], 0};
    result = Scr_MakeString(ScrStr_FromTextWithCategory(one, 0, SCR_MEM_NUMBER_TEXT));
  } else if (container->type == SCR_VECTOR && key->type == SCR_INTEGER && key->u.intValue >= 0 && key->u.intValue <= 2) {
    result = Scr_MakeFloat(Vec3(container->u.vectorValue)[key->u.intValue]);
  } else {
    Fail(key, container);
    return;
  }
  ReleaseToUndefined(container);
  ReleaseToUndefined(key);
  *key = result;
}
