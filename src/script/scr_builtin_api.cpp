// The builtin calling interface: argument getters, result pushers, notifies and field
// assignment from native code.
#include <cctype>
#include <cstring>

#include "core/error.h"
#include "script/scr_animtree.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_object_helpers.h"
#include "script/scr_operators.h"
#include "script/scr_string.h"
#include "script/scr_variable.h"
#include "script/scr_vm_state.h"

namespace {

// Gives native builtins their view of the script stack: reading arguments, pushing results,
// storing fields and sending notifies. Arguments lie at the top of the stack and are counted by
// argCount; the first push releases them and from then on values are counted by pushedCount, so a
// builtin has to read its arguments before it pushes a result. Getters raise a script error on a
// bad index or type, and their fallback return values matter when that raise returns, as it does
// outside a script call. Ids and text they hand out are borrowed from the argument slot.
ScrValue* Arg(int32_t i) {
  if (i < 0 || i >= g_vm.argCount) {
    Scr_RaiseError();
    return nullptr;
  }
  // Argument 0 is the top of the stack and higher numbers lie deeper: with argCount 3, argument 2
  // is at top - 2.
  return g_vm.top - i;
}
ScrValue* ArgOfType(int32_t i, int32_t type) {
  ScrValue* v = Arg(i);
  if (v && v->type != type) {
    Scr_RaiseError();
    return nullptr;
  }
  return v;
}

}  // namespace

// Releases each argument before its slot is given up. Afterwards argCount is 0, so a later getter
// call raises an error instead of reading a result as an argument.
void Scr_ClearPendingArgs() {
  while (g_vm.argCount > 0) {
    Scr_Release(*g_vm.top--);
    --g_vm.argCount;
  }
  g_vm.argCount = 0;
}

// Takes over the reference held by v. Pending arguments go first, so results start where the
// arguments began and the limit check sees the space they gave back.
void Scr_PushChecked(const ScrValue& v) {
  if (g_vm.argCount) Scr_ClearPendingArgs();
  if (g_vm.top >= Scr_StackLimit()) {
    // The value never reaches the stack on this path, so its reference is dropped here.
    Scr_Release(v);
    Sys_Error("Internal script stack overflow");
  }
  *++g_vm.top = v;
  ++g_vm.pushedCount;
}

int32_t Scr_ArgCount() { return g_vm.argCount; }
int32_t Scr_ArgType(int32_t i) {
  ScrValue* v = Arg(i);
  return v ? v->type : SCR_UNDEFINED;
}
const char* Scr_ArgTypeName(int32_t i) {
  Arg(i);
  return "";
}
ScrValue* Scr_ArgValue(int32_t i) { return Arg(i); }
int32_t Scr_ArgInt(int32_t i) {
  ScrValue* v = ArgOfType(i, SCR_INTEGER);
  return v ? v->u.intValue : 0;
}
// Integers are accepted too and converted, so 3 reads as 3.0f, while the slot itself keeps its
// integer.
float Scr_ArgFloat(int32_t i) {
  ScrValue* v = Arg(i);
  if (!v) return 0.0f;
  if (v->type == SCR_FLOAT) return v->u.floatValue;
  if (v->type == SCR_INTEGER) return static_cast<float>(v->u.intValue);
  Scr_RaiseError();
  return 0.0f;
}
// On a wrong type out is left as it was, so a caller that can get here outside a script call
// should fill it beforehand.
void Scr_ArgVector(int32_t i, float out[3]) {
  if (ScrValue* v = ArgOfType(i, SCR_VECTOR)) std::memcpy(out, v->u.vectorValue, 12);
}
ScrStringId Scr_ArgStringId(int32_t i) {
  ScrValue* v = Arg(i);
  if (!v) return 0;
  if (v->type == SCR_STRING) return v->u.stringValue;
  // The cast rewrites the argument slot in place, so the new string is owned by the slot and
  // released with it. The caller gets no reference of its own.
  if ((v->type == SCR_VECTOR || v->type == SCR_FLOAT || v->type == SCR_INTEGER) && Scr_CastString(v)) return v->u.stringValue;
  Scr_RaiseError();
  return 0;
}
// Tolerates an argument passed as undefined, but not one left out: an index past the count still
// raises in Arg.
ScrStringId Scr_ArgStringIdOrNone(int32_t i) {
  ScrValue* v = Arg(i);
  if (!v || v->type == SCR_UNDEFINED) return 0;
  return Scr_ArgStringId(i);
}
const char* Scr_ArgText(int32_t i) {
  ScrStringId id = Scr_ArgStringId(i);
  return id ? ScrStr_ToText(id) : "";
}
const char* Scr_ArgDisplayText(int32_t i) {
  ScrValue* v = Arg(i);
  if (!v) return "";
  Scr_CastDisplayString(v);
  // The type is tested after the cast rather than its result, and localized strings count as text
  // here, unlike in Scr_ArgText.
  return v->type == SCR_STRING || v->type == SCR_ISTRING ? ScrStr_ToText(v->u.stringValue) : "";
}
ScrStringId Scr_ArgLowerStringId(int32_t i) {
  ScrStringId id = Scr_ArgStringId(i);
  if (!id) return 0;
  // The intern lowercases into its own bounded buffer: a longer text is its drop error.
  ScrStringId lower = ScrStr_InternLowercase(ScrStr_ToText(id), 0, ScrStr_Length(id) + 1, SCR_MEM_TEXT);
  // The old string is released after the lowercase one is interned, because the intern reads its
  // text. Storing the new id in the slot hands over its reference, so clearing the arguments
  // releases it.
  ScrValue* v = g_vm.top - i;
  ScrStr_Release(v->u.stringValue);
  v->u.stringValue = lower;
  return lower;
}
ScrStringId Scr_ArgLocalizedId(int32_t i) {
  ScrValue* v = ArgOfType(i, SCR_ISTRING);
  return v ? v->u.stringValue : 0;
}
const char* Scr_ArgLocalizedText(int32_t i) {
  ScrStringId id = Scr_ArgLocalizedId(i);
  return id ? ScrStr_ToText(id) : "";
}
ScrVariableId Scr_ArgObject(int32_t i) {
  ScrValue* v = ArgOfType(i, SCR_OBJECT);
  return v ? v->u.objectValue : 0;
}
uint8_t Scr_ArgObjectKind(int32_t i) {
  ScrVariableId o = Scr_ArgObject(i);
  return o ? Scr_GetObjectKind(o) : 0;
}
uint32_t Scr_ArgEntityRef(int32_t i) {
  ScrVariableId o = Scr_ArgObject(i);
  if (!o) return 0;
  if (Scr_GetObjectKind(o) != SCR_KIND_ENTITY) {
    Scr_RaiseError();
    return 0;
  }
  // Scr_ObjectToEntityRef packs the number in the low 16 bits and the class above them.
  return Scr_ObjectToEntityRef(o);
}
uint32_t Scr_ArgAnim(int32_t i, const XAnimTree* tree) {
  ScrValue* v = Arg(i);
  if (!v) return 0;
  // The upper 16 bits of an animation value select its tree: 0x00020005 belongs to tree 2. A null
  // tree skips the ownership test and accepts an animation from any tree.
  if (v->type != SCR_ANIMATION ||
      (tree && Scr_GetAnimTreeAnims(static_cast<int32_t>(v->u.animValue >> 16)) != tree->anims)) {
    // The slot is emptied before the raise, which may not return, so clearing the arguments later
    // does not release the value a second time.
    Scr_Release(*v);
    *v = Scr_MakeUndefined();
    Scr_RaiseError();
    return 0;
  }
  return v->u.animValue;
}

void Scr_ReturnUndefined() { Scr_PushChecked(Scr_MakeUndefined()); }
void Scr_ReturnInt(int32_t n) { Scr_PushChecked(Scr_MakeInt(n)); }
void Scr_ReturnFloat(float x) { Scr_PushChecked(Scr_MakeFloat(x)); }
void Scr_ReturnVector(const float v[3]) { Scr_PushChecked(Scr_MakeVectorValue(Scr_AllocVector(v[0], v[1], v[2]))); }
void Scr_ReturnStringId(ScrStringId id) {
  // The reference is taken before the push, since the push clears the arguments and one of them
  // may be the last holder of this string.
  ScrStr_AddRef(id);
  Scr_PushChecked(Scr_MakeString(id));
}
void Scr_ReturnText(const char* text) { Scr_PushChecked(Scr_MakeString(ScrStr_FromTextWithCategory(text, 0, SCR_MEM_TEXT))); }
void Scr_ReturnLocalizedText(const char* text) {
  ScrValue v = Scr_MakeString(ScrStr_FromTextWithCategory(text, 0, SCR_MEM_TEXT));
  v.type = SCR_ISTRING;
  Scr_PushChecked(v);
}
void Scr_ReturnObject(ScrVariableId object) { Scr_PushChecked(Scr_MakeObject(Scr_AddRefToObject(object))); }
void Scr_ReturnEntityRef(int32_t number, int32_t objectClass) { Scr_ReturnObject(Scr_GetEntityObject(number, objectClass)); }
void Scr_ReturnAnim(uint32_t value) {
  ScrValue v = Scr_MakeUndefined();
  v.u.animValue = value;
  v.type = SCR_ANIMATION;
  Scr_PushChecked(v);
}
void Scr_ReturnValue(const ScrValue& value) {
  Scr_AddRef(value);
  Scr_PushChecked(value);
}
// No reference is added, unlike in Scr_ReturnObject: the new array's initial reference becomes the
// one on the stack.
void Scr_ReturnNewArray() { Scr_PushChecked(Scr_MakeObject(Scr_AllocArray())); }
void Scr_ReturnNewStruct() { Scr_PushChecked(Scr_MakeObject(Scr_AllocStruct())); }

// Expects the array just below the value on the stack. The array's size is used as the next index,
// so an array with elements 0 to 2 receives index 3. The value's reference moves into the element,
// which is why it is popped without a release.
void Scr_AppendToReturnedArray() {
  ScrVariableId array = (g_vm.top - 1)->u.objectValue;
  uint32_t c = Scr_GetOrAddArrayIndex(array, static_cast<int32_t>(Scr_GetArraySize(array)));
  Scr_SetChildValue(Scr_PoolOf(array), c, *g_vm.top--);
  --g_vm.pushedCount;
}
void Scr_SetReturnedArrayField(ScrStringId key) {
  ScrVariableId array = (g_vm.top - 1)->u.objectValue;
  uint32_t c = Scr_GetOrAddChild(array, key);
  Scr_SetChildValue(Scr_PoolOf(array), c, *g_vm.top--);
  --g_vm.pushedCount;
}
// Unlike the two array variants, this may reach a native field: a lookup result of 0 on an entity
// makes Scr_SetFieldValue use the pending object and name.
void Scr_SetReturnedObjectField(uint32_t name) {
  ScrVariableId object = (g_vm.top - 1)->u.objectValue;
  ScrValue v = *g_vm.top--;
  --g_vm.pushedCount;
  uint32_t c = Scr_FindObjectField(object, name);
  Scr_SetFieldValue(Scr_PoolOf(object), c, v);
}

void Scr_NotifyObject(ScrVariableId object, ScrStringId name, int32_t argCount) {
  // Arguments pushed by native code are counted by the pushed-value count, not as pending.
  if (g_vm.argCount) Scr_ClearPendingArgs();
  // The slot just under the arguments: with two pushed, top - 2. Its type is overwritten during
  // delivery to mark where the arguments end, and restored afterwards because it belongs to
  // another value.
  ScrValue* base = g_vm.top - argCount;
  if (object) {
    const int32_t tag = base->type;
    base->type = SCR_PRECODEPOS;
    const int32_t pushed = g_vm.pushedCount;
    // Hides the values pushed so far while the notify is delivered; the count is put back before
    // the arguments are taken off.
    g_vm.pushedCount = 0;
    Scr_DeliverNotify(object, name, g_vm.top);
    g_vm.pushedCount = pushed;
    base->type = tag;
  }
  while (g_vm.top > base) Scr_Release(*g_vm.top--);
  g_vm.pushedCount -= argCount;
}
void Scr_NotifyLevel(ScrStringId name, int32_t argCount) { Scr_NotifyObject(Scr_GetLevelObject(), name, argCount); }
// Looks the entity object up without creating it. If there is none, the arguments are released and
// no notify is delivered.
void Scr_NotifyEntity(int32_t number, int32_t objectClass, ScrStringId name, int32_t argCount) {
  Scr_NotifyObject(Scr_FindEntityObject(number, objectClass), name, argCount);
}

void Scr_SetObjectFieldFromStack(ScrVariableId object, uint32_t name) {
  uint32_t c = Scr_FindObjectField(object, name);
  // The count is reset, not decremented, so the value to store must be the only one pushed.
  g_vm.pushedCount = 0;
  ScrValue v = *g_vm.top--;
  Scr_SetFieldValue(Scr_PoolOf(object), c, v);
}
void Scr_SetEntityFieldFromStack(int32_t number, int32_t objectClass, uint32_t name) {
  Scr_SetObjectFieldFromStack(Scr_GetEntityObject(number, objectClass), name);
}

namespace {
// Stops at the first element that does not qualify, with the ids before it already written to out.
// No references are added, so the ids rely on the array's hold.
int32_t CollectObjects(ScrVariableId array, int32_t max, bool entities, ScrVariableId* out, int32_t* count,
                       int32_t* failPosition, int32_t* failTag) {
  const uint32_t pool = Scr_PoolOf(array);
  int32_t n = 0;
  for (uint32_t c = Scr_FirstChild(array); c; c = Scr_NextSibling(pool, c)) {
    ScrValue v = Scr_GetChildScrValue(pool, c);
    const uint8_t kind = v.type == SCR_OBJECT ? Scr_GetObjectKind(v.u.objectValue) : 0;
    // Dead entities are passed over without failing or being counted. After two live entities and
    // one dead, a bad element is therefore reported at position 2, not 3.
    if (entities && kind == SCR_KIND_DEAD_ENTITY) continue;
    // Exactly max objects succeed; one more fails, and the tag reported is then SCR_OBJECT.
    if (v.type != SCR_OBJECT || (entities && kind != SCR_KIND_ENTITY) || n >= max) {
      *count = n;
      *failPosition = n;
      *failTag = v.type;
      return 0;
    }
    out[n++] = v.u.objectValue;
  }
  *count = n;
  return 1;
}
constexpr uint32_t kVectorFieldName = 430;
// The field Scr_GetObjectVectorField reads; back to its fixed name whenever a load ends.
uint32_t s_vectorFieldName = kVectorFieldName;
}  // namespace

void Scr_ResetVectorFieldName() { s_vectorFieldName = kVectorFieldName; }

int32_t Scr_ArrayToObjects(ScrVariableId array, int32_t max, ScrVariableId* out, int32_t* count, int32_t* failPosition,
                           int32_t* failTag) {
  return CollectObjects(array, max, false, out, count, failPosition, failTag);
}
int32_t Scr_ArrayToEntityObjects(ScrVariableId array, int32_t max, ScrVariableId* out, int32_t* count,
                                 int32_t* failPosition, int32_t* failTag) {
  return CollectObjects(array, max, true, out, count, failPosition, failTag);
}
int32_t Scr_GetObjectVectorField(ScrVariableId object, float out[3]) {
  ScrValue v = Scr_GetObjectFieldValue(object, s_vectorFieldName);
  const bool vector = v.type == SCR_VECTOR;
  // The copy comes before the release, which may free the vector. If the field holds another type,
  // out stays untouched and 0 is returned.
  if (vector) std::memcpy(out, v.u.vectorValue, 12);
  Scr_Release(v);
  return vector ? 1 : 0;
}
