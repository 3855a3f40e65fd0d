// Persistent stat validation: walks the player-data definition over the changed byte ranges and
// checks each changed value against its member's rule, reverting or clamping what fails.
#include "core/stat_validation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/dvar.h"
#include "core/strings.h"
#include "ui/rank.h"

namespace {

constexpr const char* kPlayerDataDef = "mp/playerdata.def";

// Decides what happens to a value that failed its rule. revert is tested before clamp, so with
// both set the reference value wins; with neither set the failure is only reported and the
// candidate keeps its bytes.
struct StatFixPolicy {
  bool revert;
  bool clamp;
};

// State of one step of the walk. Struct and Array copy it for each child, so moving the child's
// cursor or giving it a rule cannot disturb its siblings; the buffers, ranges and policy are
// reached through pointers and shared by the whole walk.
struct StatValidateContext {
  StructuredDataCursor cursor;
  // STAT_VALIDATE_NONE until a struct member on the path names a rule; from then on everything
  // below inherits that rule.
  int32_t kind;
  uint8_t* const* reference;
  // The address of the buffer's data pointer. Fixes are written through it while the walk is still
  // running.
  uint8_t* const* candidate;
  const StatValidationRange* ranges;
  int32_t rangeCount;
  const StatFixPolicy* policy;
};

// hasFix matters only when passed is false: a failure without a fix leaves the candidate untouched
// under either policy.
struct StatVerdict {
  bool passed;
  bool hasFix;
};

// Declared ahead because the walk is mutually recursive: Node calls Struct and Array, which call
// Node for their children.
bool Node(const StatValidateContext& ctx, const char* name);

// The clamp dvar of the nearest enclosing member.
const Dvar* FindClamp(const char* name) {
  // A member called "kills" gets "validate_clamp_kills". The result is null when there is no such
  // dvar, and the rules then apply no limit.
  char dvarName[1024];
  Com_FormatInto(dvarName, sizeof(dvarName), "validate_clamp_%s", name);
  return Dvar_FindByName(dvarName);
}

// Both intervals are half-open. A value at 8 of size 4 is touched by the range [10, 20), since 10
// < 12 and 8 < 20, but a value starting at 20 is not.
bool Overlaps(const StatValidateContext& ctx, uint32_t start, uint32_t size) {
  for (int32_t i = 0; i < ctx.rangeCount; ++i) {
    const StatValidationRange& r = ctx.ranges[i];
    if (r.start < start + size && start < r.end) return true;
  }
  return false;
}

// Two totals that are both at or above the top rank's experience pass whatever their difference.
// Otherwise the gain may not exceed the clamp: from 1000 with a clamp of 65536, 66536 passes and
// 66537 fails, provided 1000 is below that top. Without the clamp dvar the gain has no limit.
bool ExperienceRule(int64_t oldValue, int64_t newValue) {
  int64_t maxXP = Rank_GetMaxRankXP();
  if (oldValue >= maxXP && newValue >= maxXP) return true;
  const Dvar* clamp = Dvar_FindByName("validate_clamp_experience");
  if (clamp && newValue > oldValue + clamp->current.integer) return false;
  if (newValue < oldValue) return newValue >= maxXP;
  return true;
}

// Clamp arithmetic is done in 64 bits so old +/- clamp cannot overflow; every fix lies between
// the old and the new value, so it fits the leaf.
StatVerdict IntRule(int32_t kind, const Dvar* clamp, int64_t oldValue, int64_t newValue, int64_t* fix) {
  // The 0 is only a filler: the cases test clamp itself, so a missing dvar means no limit rather
  // than a limit of zero.
  int64_t limit = clamp ? clamp->current.integer : 0;
  switch (kind) {
    case STAT_VALIDATE_UNCHANGED:
      *fix = oldValue;
      return {newValue == oldValue, true};
    case STAT_VALIDATE_RISE_CLAMPED:
      // With a clamp of 300, a rise from 100 to 500 fails with 400 as its fix. A fall goes past
      // this test and gets the old value as its fix, so it is undone under the clamp policy too.
      if (clamp && newValue > oldValue + limit) {
        *fix = oldValue + limit;
        return {false, true};
      }
      *fix = oldValue;
      return {newValue >= oldValue, true};
    case STAT_VALIDATE_NO_FALL:
      *fix = oldValue;
      return {newValue >= oldValue, true};
    // With a clamp of 300 and an old value of 100, a new 500 is fixed to 400 and a new -250 to
    // -200; anything from -200 to 400 passes.
    case STAT_VALIDATE_CHANGE_CLAMPED:
      if (clamp && newValue > oldValue + limit) {
        *fix = oldValue + limit;
        return {false, true};
      }
      if (clamp && newValue < oldValue - limit) {
        *fix = oldValue - limit;
        return {false, true};
      }
      return {true, false};
    // Allows the same span as STAT_VALIDATE_CHANGE_CLAMPED, but a change beyond it goes back to
    // the old value instead of stopping at the limit.
    case STAT_VALIDATE_CHANGE_REVERTED:
      *fix = oldValue;
      return {!clamp || std::llabs(newValue - oldValue) <= limit, true};
    case STAT_VALIDATE_EXPERIENCE:
      *fix = oldValue;
      return {ExperienceRule(oldValue, newValue), true};
    // A value that arrives without a known rule fails, and with no fix to offer it stays as it is.
    default:
      return {false, false};
  }
}

// clamp must not be null; FloatRule checks it before calling.
float FloatClamp(const Dvar* clamp) {
  // The clamp dvars are integers: take their number, not their bits.
  if (clamp->type == DVAR_TYPE_INT) return static_cast<float>(clamp->current.integer);
  return clamp->current.value;
}

// The float counterpart of IntRule. It has no experience case, so that rule on a float falls to
// the default: failed, without a fix.
StatVerdict FloatRule(int32_t kind, const Dvar* clamp, float oldValue, float newValue, float* fix) {
  float limit = clamp ? FloatClamp(clamp) : 0.0f;
  switch (kind) {
    case STAT_VALIDATE_UNCHANGED:
      *fix = oldValue;
      return {newValue == oldValue, true};
    case STAT_VALIDATE_RISE_CLAMPED:
      if (clamp && newValue > oldValue + limit) {
        *fix = oldValue + limit;
        return {false, true};
      }
      *fix = oldValue;
      return {newValue >= oldValue, true};
    case STAT_VALIDATE_NO_FALL:
      *fix = oldValue;
      return {newValue >= oldValue, true};
    case STAT_VALIDATE_CHANGE_CLAMPED:
      if (clamp && newValue > oldValue + limit) {
        *fix = oldValue + limit;
        return {false, true};
      }
      if (clamp && newValue < oldValue - limit) {
        *fix = oldValue - limit;
        return {false, true};
      }
      return {true, false};
    case STAT_VALIDATE_CHANGE_REVERTED: {
      *fix = oldValue;
      // The subtraction is done in double and the result rounded back to float, so that it is
      // compared with the limit in the limit's own precision.
      float change = static_cast<float>(std::fabs(static_cast<double>(newValue) - static_cast<double>(oldValue)));
      return {!clamp || change <= limit, true};
    }
    default:
      return {false, false};
  }
}

// Writes the reference value back (revert) or the rule's fix (clamp) into the candidate.
void ApplyIntFix(const StatValidateContext& ctx, int32_t category, int64_t oldValue, int64_t fix) {
  // Called only for a failed value that has a fix. category must be the one Leaf read the value
  // with, so that the write has the same width as the read.
  int64_t value;
  if (ctx.policy->revert) {
    value = oldValue;
  } else if (ctx.policy->clamp) {
    value = fix;
  } else {
    return;
  }
  // The narrowing casts lose nothing: the value is the old one or lies between the old and the
  // new, and both were read from a leaf of this width.
  switch (category) {
    case SD_VALUE_BOOL:
      StructuredData_SetBool(&ctx.cursor, ctx.candidate, value != 0);
      break;
    case SD_VALUE_SHORT:
      StructuredData_SetShort(&ctx.cursor, ctx.candidate, static_cast<int32_t>(value));
      break;
    default:
      StructuredData_SetInt(&ctx.cursor, ctx.candidate, static_cast<int32_t>(value));
      break;
  }
}

// Reads the same position in both buffers, judges the pair and, on failure, may rewrite the
// candidate. The result describes the value as it arrived, so a repaired value still returns
// false. name is that of the nearest enclosing struct member and selects the clamp dvar.
bool Leaf(const StatValidateContext& ctx, const char* name) {
  const StructuredDataCursor* cursor = &ctx.cursor;
  int32_t category = StructuredData_ValueCategory(cursor);
  switch (category) {
    case SD_VALUE_FLOAT: {
      float oldValue = StructuredData_ReadFloat(cursor, ctx.reference);
      float newValue = StructuredData_ReadFloat(cursor, ctx.candidate);
      float fix = 0.0f;
      StatVerdict verdict = FloatRule(ctx.kind, FindClamp(name), oldValue, newValue, &fix);
      if (!verdict.passed && verdict.hasFix) {
        if (ctx.policy->revert) {
          StructuredData_SetFloat(cursor, ctx.candidate, oldValue);
        } else if (ctx.policy->clamp) {
          StructuredData_SetFloat(cursor, ctx.candidate, fix);
        }
      }
      return verdict.passed;
    }
    case SD_VALUE_TEXT: {
      const char* oldText = StructuredData_ReadString(cursor, ctx.reference);
      const char* newText = StructuredData_ReadString(cursor, ctx.candidate);
      // Text can only be compared for equality. Under any other rule it fails and the candidate's
      // text is left alone.
      if (ctx.kind != STAT_VALIDATE_UNCHANGED) return false;
      if (std::strcmp(oldText, newText) == 0) return true;
      // The fix is the reference text under either policy.
      if (ctx.policy->revert || ctx.policy->clamp) StructuredData_SetString(cursor, ctx.candidate, oldText);
      return false;
    }
    default: {
      int64_t oldValue;
      int64_t newValue;
      // Bools become 0 or 1 so that the integer rules apply to them: false to true is a rise of 1,
      // true to false a fall.
      if (category == SD_VALUE_BOOL) {
        oldValue = StructuredData_ReadBool(cursor, ctx.reference) ? 1 : 0;
        newValue = StructuredData_ReadBool(cursor, ctx.candidate) ? 1 : 0;
      } else if (category == SD_VALUE_SHORT) {
        oldValue = StructuredData_ReadShort(cursor, ctx.reference);
        newValue = StructuredData_ReadShort(cursor, ctx.candidate);
      } else {
        oldValue = StructuredData_ReadInt(cursor, ctx.reference);
        newValue = StructuredData_ReadInt(cursor, ctx.candidate);
      }
      int64_t fix = 0;
      StatVerdict verdict = IntRule(ctx.kind, FindClamp(name), oldValue, newValue, &fix);
      if (!verdict.passed && verdict.hasFix) ApplyIntFix(ctx, category, oldValue, fix);
      return verdict.passed;
    }
  }
}

// Visits the members in order and carries on after a failure, so that later bad values are fixed
// in the same pass.
bool Struct(const StatValidateContext& ctx) {
  const StructuredDataStruct& st = ctx.cursor.def->structs[ctx.cursor.type->index];
  bool passed = true;
  for (int32_t p = 0; p < st.memberCount; ++p) {
    const StructuredDataMember& member = st.members[p];
    // A member is skipped only when no enclosing member set a rule and it names none itself, so
    // nested rules are reached only through members that carry one.
    if (ctx.kind == STAT_VALIDATE_NONE && member.validation == STAT_VALIDATE_NONE) continue;
    StatValidateContext child = ctx;
    StructuredData_StepByPosition(&child.cursor, p);
    // The outermost rule wins: under a member that already set one, the rules named by deeper
    // members are not looked at.
    if (ctx.kind == STAT_VALIDATE_NONE) child.kind = member.validation;
    // Each struct level replaces the name, so the clamp dvar follows the innermost member even
    // where the rule came from an outer one.
    const char* memberName = ScrStr_ToText(member.name);
    if (!Node(child, memberName ? memberName : "")) passed = false;
  }
  return passed;
}

// Works out which elements the ranges can touch and visits only those, so a small change in a long
// array does not cost a walk over all of it. The elements keep the array's own name and so share
// its clamp dvar.
bool Array(const StatValidateContext& ctx, const char* name) {
  const StructuredDataDef* def = ctx.cursor.def;
  const StructuredDataType* type = ctx.cursor.type;
  bool indexed = type->kind == DATA_INDEXED_ARRAY;
  uint32_t n;
  uint32_t z;
  // True for bool elements, whose elementSize the window arithmetic below counts in bits; for
  // other elements it counts in bytes.
  bool bits;
  if (indexed) {
    const StructuredDataIndexedArray& array = def->indexedArrays[type->index];
    // A negative count becomes 0 here, before the unsigned cast could turn it into a huge one.
    n = static_cast<uint32_t>(std::max(array.count, 0));
    z = array.elementSize;
    bits = array.elementType.kind == DATA_BOOL;
  } else {
    const StructuredDataEnumArray& array = def->enumArrays[type->index];
    n = static_cast<uint32_t>(std::max(def->enums[array.enumIndex].entryCount, 0));
    z = array.elementSize;
    bits = array.elementType.kind == DATA_BOOL;
  }
  // The window of elements that the ranges touch.
  uint64_t e = ctx.cursor.offset;
  // e and c are the array's start and size in bytes. They are 64-bit so that e + c and the
  // multiplication by 8 cannot wrap.
  uint64_t c = StructuredData_GetSize(&ctx.cursor);
  // Starts as an empty window (first past end), so if no range overlaps the array the loop below
  // does not run.
  uint64_t first = n;
  uint64_t end = 0;
  uint64_t scale = bits ? 8 : 1;
  // The window is one span from the lowest to the highest touched element. Elements in a gap
  // between two ranges fall inside it as well, and Node's own overlap test passes over them.
  for (int32_t i = 0; i < ctx.rangeCount; ++i) {
    const StatValidationRange& r = ctx.ranges[i];
    if (!(r.start < e + c && e < r.end)) continue;
    // Elements of size zero would make the divisions below divide by zero, so the window becomes
    // the whole array.
    if (z == 0) {
      first = 0;
      end = n;
      break;
    }
    // first rounds down and end rounds up, so partly touched elements are included. For an array
    // at byte 100 with 4-byte elements, the range [110, 113) gives first = 10 / 4 = 2 and end =
    // (13 + 3) / 4 = 4, which is elements 2 and 3. For bools of one bit, the range [101, 102)
    // gives elements 8 to 15.
    if (first != 0) first = r.start <= e ? 0 : std::min<uint64_t>(first, (r.start - e) * scale / z);
    if (end != n) end = r.end >= e + c ? n : std::max<uint64_t>(end, ((r.end - e) * scale + z - 1) / z);
  }
  // An enum array's slots may outnumber its entries: only entries are elements here.
  end = std::min<uint64_t>(end, n);
  bool passed = true;
  for (uint64_t i = first; i < end; ++i) {
    StatValidateContext child = ctx;
    if (indexed) {
      StructuredData_StepByIndex(&child.cursor, static_cast<int32_t>(i));
    } else {
      StructuredData_StepByPosition(&child.cursor, static_cast<int32_t>(i));
    }
    if (!Node(child, name)) passed = false;
  }
  return passed;
}

// Tests one position of the definition against the ranges and hands it on by its kind. An
// untouched position passes without a descent, which prunes its whole subtree.
bool Node(const StatValidateContext& ctx, const char* name) {
  const StructuredDataCursor* cursor = &ctx.cursor;
  bool isBool = cursor->type->kind == DATA_BOOL;
  // A bool's cursor offset counts bits while the ranges count bytes: bits 800 to 807 all lie in
  // byte 100, so a change to one of them gets all eight checked.
  uint32_t start = isBool ? cursor->offset / 8 : cursor->offset;
  uint32_t size = StructuredData_GetSize(cursor);
  if (!Overlaps(ctx, start, size)) return true;
  switch (StructuredData_NodeKind(cursor)) {
    case SD_NODE_LEAF:
      return Leaf(ctx, name);
    case SD_NODE_CONTAINER:
      if (cursor->type->kind == DATA_STRUCT) return Struct(ctx);
      return Array(ctx, name);
    // A position that is neither a value nor a container cannot be judged and counts as a failure.
    default:
      return false;
  }
}

// Accepts a bool or an integer dvar, since the two policy switches are registered as integers;
// fallback is used when the dvar does not exist.
bool DvarOn(const char* name, bool fallback) {
  const Dvar* dvar = Dvar_FindByName(name);
  if (!dvar) return fallback;
  return dvar->type == DVAR_TYPE_BOOL ? dvar->current.enabled : dvar->current.integer != 0;
}

}  // namespace

// The text after "validate_clamp_" must equal a member's name for FindClamp to find the dvar, so a
// new limit needs only a new definition here. The lower bound of 0 keeps the limits from being
// negative.
void StatValidate_RegisterDvars() {
  Dvar_DefineInt("validate_apply_clamps", 0, 0, 1, 0,
                 "True if individual stat validation failure results in clamping the value");
  Dvar_DefineInt("validate_apply_revert", 1, 0, 1, 0, "True if individual stat validation failure reverts the value");
  Dvar_DefineBool("validate_apply_revert_full", false, 0,
                  "True if any individual stat validation failure causes a full stats revert");
  Dvar_DefineBool("validate_drop_on_fail", false, 0, "True if stats validation failure results in dropping from the match");
  Dvar_DefineInt("validate_clamp_experience", 65536, 0, 2147483647, 0, "The maximum experience a player can gain in a match");
  Dvar_DefineInt("validate_clamp_weaponXP", 65536, 0, 2147483647, 0, "The maximum experience a weapon can gain in a match");
  Dvar_DefineInt("validate_clamp_kills", 300, 0, 2147483647, 0, "The maximum number of kills a player can make in a match");
  Dvar_DefineInt("validate_clamp_assists", 300, 0, 2147483647, 0,
                 "The maximum number of assists a player can make in a match");
  Dvar_DefineInt("validate_clamp_headshots", 300, 0, 2147483647, 0,
                 "The maximum number of headshots a player can make in a match");
  Dvar_DefineInt("validate_clamp_wins", 1, 0, 2147483647, 0, "The maximum number of wins a player can make in a match");
  Dvar_DefineInt("validate_clamp_losses", 1, 0, 2147483647, 0, "The maximum number of losses a player can make in a match");
  Dvar_DefineInt("validate_clamp_ties", 1, 0, 2147483647, 0, "The maximum number of ties a player can make in a match");
  Dvar_DefineInt("validate_clamp_hits", 2500, 0, 2147483647, 0, "The maximum number of hits player can make in a match");
  Dvar_DefineInt("validate_clamp_misses", 2500, 0, 2147483647, 0, "The maximum number of misses player can make in a match");
  Dvar_DefineInt("validate_clamp_totalshots", 5000, 0, 2147483647, 0,
                 "The maximum number of totalshots player can make in a match");
}

bool StatValidate_PlayerData(const StructuredDataBuffer* reference, const StructuredDataBuffer* candidate,
                             const StatValidationRange* ranges, int32_t rangeCount) {
  // No changes means nothing to validate, so the definition is not even looked up.
  if (rangeCount <= 0) return true;
  // The definition must fit both buffers, not only the size they are meant to have.
  uint32_t available = std::min({STAT_PLAYERDATA_BYTES, reference->size, candidate->size});
  const StructuredDataDef* def = StructuredData_GetDefChecked(kPlayerDataDef, available);
  // If the dvars are not registered, failures are reverted and not clamped. ctx points at this
  // local, so it must not outlive the call.
  StatFixPolicy policy{DvarOn("validate_apply_revert", true), DvarOn("validate_apply_clamps", false)};
  StatValidateContext ctx{};
  StructuredData_BeginPath(def, &ctx.cursor);
  // With no rule at the root, checking begins only below members that name one.
  ctx.kind = STAT_VALIDATE_NONE;
  ctx.reference = &reference->data;
  ctx.candidate = &candidate->data;
  ctx.ranges = ranges;
  ctx.rangeCount = rangeCount;
  ctx.policy = &policy;
  // "Root" is a placeholder: the first struct member on the way down replaces it.
  return Node(ctx, "Root");
}

// Treats every byte as changed. Both blocks must hold at least STAT_PLAYERDATA_BYTES, and the
// candidate may be modified in place.
bool StatValidate_WholePlayerData(uint8_t* reference, uint8_t* candidate) {
  StructuredDataBuffer ref{reference, STAT_PLAYERDATA_BYTES};
  StructuredDataBuffer cand{candidate, STAT_PLAYERDATA_BYTES};
  StatValidationRange range{0, STAT_PLAYERDATA_BYTES};
  return StatValidate_PlayerData(&ref, &cand, &range, 1);
}
