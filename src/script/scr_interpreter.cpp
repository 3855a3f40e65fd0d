// The script interpreter: value and local stacks, call frames, the opcode dispatch and the
// recovery of script errors.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/dvar.h"
#include "core/print.h"
#include "core/scratch.h"
#include "core/threads.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_load.h"
#include "script/scr_object_helpers.h"
#include "script/scr_operators.h"
#include "script/scr_variable.h"
#include "script/scr_vm_state.h"

// Runs compiled script code for a thread until that thread ends or suspends. Scr_ExecuteCall saves
// the caller's state, opens a frame and enters Scr_Interpret, which lets RunFastOpcodes take the
// common opcodes and executes the rest one at a time in its switch. Both loops share g_vm, the two
// stacks, the frames and the object and field registers, so the fast loop writes its local copies
// back before anything else reads them. An error throws to the catch in Scr_Interpret, where
// Recover gives the failed instruction a neutral result and execution goes on, or KillThread ends
// the thread. Scr_InitRuntime has to run first, because the stack loops rely on the marker it puts
// in the bottom slot.
ScrVmState g_vm;
// The top pointer addresses the last used slot, so a push increments first. Values and call
// markers share this stack: SCR_PRECODEPOS marks where a call's arguments begin, and it turns into
// SCR_CODEPOS once the parameters have been taken.
ScrValue g_stack[SCR_VALUE_STACK_SIZE];
// Holds variable ids, not values. Functions of nested calls stack their ids one above the other,
// and g_vm.localCount tells how many of the newest belong to the running function.
uint32_t g_localStack[SCR_LOCAL_STACK_SIZE];
// The entry at the current depth stores the running function's own return position and local count
// while it calls something else; entering writes the callee's localId one entry higher.
ScrCallFrame g_frames[SCR_MAX_CALL_DEPTH];

namespace {

// Compared with the time since loopTimerStart on backward jumps, so a thread that loops for 5
// seconds without a break is ended unless long loops are allowed.
constexpr int32_t kLoopLimitMs = 5000;
// Limit on Scr_Interpret invocations nested through builtins. The index is -1 when idle, so
// invocations use 0 to 31 and the next one raises.
constexpr int32_t kMaxRecovery = 32;

// Null selects Sys_Milliseconds. While a clock is set, the fast loop hands every backward jump to
// the full interpreter, which then reads the clock each time.
int32_t (*s_clock)() = nullptr;
// Registers of the running invocation that error recovery must see.
ScrVariableId s_objectReg;
// With s_fieldVar this forms the field register: the pool and variable that the next assignment,
// increment or array reference works on.
uint32_t s_fieldPool;
// Zero stands for the pending native field, which has no script variable and is read and written
// through the class handlers.
uint32_t s_fieldVar;
// True for object fields and array elements, where assigning undefined deletes the child. False
// for locals and other fixed variables, whose ids are still held elsewhere and must stay valid.
bool s_fieldRemovable;
uint32_t s_backJumps;  // backward jumps taken: the loop guard reads the clock every 256th

// Function ids start at 1 and are stored at id - 1; id 0 is not a function.
ScrBuiltinHandler s_functions[SCR_MAX_FUNCTION_BUILTINS];
// Method ids start at SCR_METHOD_BASE. Handlers are kept under the plain handler type and cast
// back to the method type just before the call, which is when they get their entity argument.
ScrBuiltinHandler s_methods[SCR_MAX_METHOD_BUILTINS];

// Setting killThread before the raise makes the catch in Scr_Interpret end the whole thread.
// Resuming at the next instruction would leave the stack just as full.
[[noreturn]] void Overflow() {
  Com_PrintErrorToConsole(24, "Internal script stack overflow\n");
  g_vm.killThread = true;
  Scr_RaiseError();
  throw ScrErrorUnwind{};  // a raise always leaves here: a call is active
}

// Takes over the value's reference. On a full stack the value has no slot that cleanup could find,
// so its reference is released here before the raise.
inline void Push(const ScrValue& v) {
  if (g_vm.top >= Scr_StackLimit()) {
    Scr_Release(v);
    Overflow();
  }
  *++g_vm.top = v;
}
inline void PushUndefinedForRecovery() {
  // Recovery never raises: at the limit the top slot itself takes the undefined.
  if (g_vm.top < Scr_StackLimit()) ++g_vm.top;
  else Scr_Release(*g_vm.top);
  *g_vm.top = Scr_MakeUndefined();
}
// Releases the slot's reference. Code that has moved the value elsewhere lowers top directly
// instead, since a release there would drop a reference the new owner counts on.
inline void Pop() { Scr_Release(*g_vm.top--); }

inline uint8_t ReadU8() { return *g_vm.pos++; }
// Operands follow the opcode byte without padding, so wider ones are copied out with memcpy rather
// than read through a possibly misaligned pointer.
inline uint16_t ReadU16() {
  uint16_t v;
  std::memcpy(&v, g_vm.pos, 2);
  g_vm.pos += 2;
  return v;
}
inline int32_t ReadI32() {
  int32_t v;
  std::memcpy(&v, g_vm.pos, 4);
  g_vm.pos += 4;
  return v;
}
// The decoder receives the address of the 3-byte field itself, and the position steps past those
// bytes whatever the target is.
inline const uint8_t* ReadTarget() {
  const uint8_t* field = g_vm.pos;
  g_vm.pos += 3;
  return Scr_DecodeCallTarget(field);
}

// The object a function runs on sits in the aux field of its local object. No reference is added,
// so callers that keep or push it add their own.
inline ScrVariableId Self() { return Scr_GetObject(g_vm.localId)->aux; }
inline uint32_t LocalPool() { return Scr_PoolOf(g_vm.localId); }
// Counts backwards from the newest local: after creating a, b and c in that order, 0 is c and 2 is
// a. Creating a local therefore shifts the numbers of the older ones.
inline uint32_t LocalVar(uint32_t k) { return g_vm.localStackPtr[-static_cast<int32_t>(k)]; }

// The id comes from get-or-add, so a name already present in the local object yields its existing
// variable, which can hold a value. localCount has to rise with the pointer, because a return
// drops exactly that many ids.
void CreateLocal(uint32_t name) {
  if (g_vm.localStackPtr >= &g_localStack[SCR_LOCAL_STACK_SIZE - 1]) Overflow();
  *++g_vm.localStackPtr = Scr_GetOrAddChild(g_vm.localId, name);
  ++g_vm.localCount;
}
// The reference moves from the stack slot into the variable, so top is lowered without a release.
void AssignTopTo(uint32_t pool, uint32_t c) {
  Scr_SetChildValue(pool, c, *g_vm.top);
  --g_vm.top;
}
// The variable keeps its own reference and the stack needs another. It is added before Push,
// because Push releases the value if the stack is full.
void PushChildValue(uint32_t pool, uint32_t c) {
  ScrValue v = Scr_GetChildScrValue(pool, c);
  Scr_AddRef(v);
  Push(v);
}

bool IsPlainObject(const ScrValue& v) { return v.type == SCR_OBJECT && Scr_GetObjectKind(v.u.objectValue) != SCR_KIND_ARRAY; }

void ClearScratch() { Scr_SetChildValue(0, g_vm.scratchVar, Scr_MakeUndefined()); }
// Used after a failed field or element lookup: the assignment that usually follows then lands in
// the scratch variable and changes no script data.
void FieldIsScratch() {
  ClearScratch();
  s_fieldPool = 0;
  s_fieldVar = g_vm.scratchVar;
  s_fieldRemovable = false;
}
// Gives the object register a fresh struct after a failed object lookup, so following field
// instructions have something to work on. The scratch variable keeps the struct; the register
// merely names it.
void ObjectIsNewScratchStruct() {
  ScrVariableId s = Scr_AllocStruct();
  Scr_SetChildValue(0, g_vm.scratchVar, Scr_MakeObject(s));
  s_objectReg = s;
}

// Raises for arrays as well as for values that are not objects. It adds no reference, so the
// value's owner must outlive the use of the returned id.
ScrVariableId ObjectOf(const ScrValue& v) {
  if (!IsPlainObject(v)) Scr_RaiseError();
  return v.u.objectValue;
}

// The field register's variable becomes an array and the key on top selects the element.
void ArrayReference() {
  // Works on the field register, so references chain: for a[1][2] the first call moves the
  // register from a to element 1, and the second turns that element into an array and moves on to
  // element 2.
  ScrVariableId array = Scr_EvalArrayRef(s_fieldPool, s_fieldVar);
  if (!array) Scr_RaiseError();
  ScrValue& key = *g_vm.top;
  uint32_t c = 0;
  if (key.type == SCR_INTEGER) {
    if (!Scr_IsValidArrayIndex(key.u.intValue)) Scr_RaiseError();
    c = Scr_GetOrAddArrayIndex(array, key.u.intValue);
  } else if (key.type == SCR_STRING) {
    c = Scr_GetOrAddChild(array, key.u.stringValue);
  } else {
    Scr_RaiseError();
  }
  s_fieldPool = Scr_PoolOf(array);
  s_fieldVar = c;
  s_fieldRemovable = true;
  s_objectReg = array;
  // The key leaves the stack last. A raise further up finds it still on top, where Recover expects
  // to pop it.
  Pop();
}

void AssignField() {
  ScrValue v = *g_vm.top;
  // Assigning undefined to a removable field deletes the child instead of storing undefined. The
  // undefined value holds no reference, so lowering top is enough.
  if (s_fieldVar && v.type == SCR_UNDEFINED && s_fieldRemovable) {
    ScrChild* child = Scr_GetChild(s_fieldPool, s_fieldVar);
    Scr_RemoveChildById(child->parent, s_fieldVar);
    s_fieldVar = 0;
    --g_vm.top;
    return;
  }
  if (!s_fieldVar) g_vm.argCount = 1;  // an interrupted native write releases the value
  Scr_SetFieldValue(s_fieldPool, s_fieldVar, v);
  g_vm.argCount = 0;
  --g_vm.top;
}

// The lookup comes first, so a raise leaves the old register contents in place. A zero result is
// kept as it is: it tells AssignField and the increment opcodes to go through the native handlers.
void FieldRef(ScrVariableId object, uint32_t name) {
  uint32_t c = Scr_FindObjectField(object, name);
  s_fieldPool = Scr_PoolOf(object);
  s_fieldVar = c;
  s_fieldRemovable = true;
  s_objectReg = object;
}

// Reserving the slot first has two uses: a full stack is noticed before a value with a reference
// exists, and a getter that raises leaves one slot for Recover to set to undefined.
void PushField(ScrVariableId object, uint32_t name) {
  Push(Scr_MakeUndefined());
  *g_vm.top = Scr_GetObjectFieldValue(object, name);
}

// The evaluator leaves its result in the left operand's slot. If it raises, top has not moved yet,
// so Recover still finds both operands: it pops the right one and makes the left undefined.
void Operator(void (*eval)(ScrValue*, ScrValue*)) {
  eval(g_vm.top - 1, g_vm.top);
  --g_vm.top;
}

// Pops to the pre-call marker, which then holds undefined (a failed call's result).
void PopToPreCallMarker() {
  while (g_vm.top > g_stack && g_vm.top->type != SCR_PRECODEPOS) Pop();
  *g_vm.top = Scr_MakeUndefined();
}

// Calls and returns are expanded in the threaded loop as well as in the full interpreter.
inline __attribute__((always_inline)) void EnterFunction(const uint8_t* target, ScrVariableId localId) {
  // The caller's position and local count go into the caller's entry, before depth moves.
  // ReturnFromFunction lowers depth and reads them back from the same entry.
  ScrCallFrame& frame = g_frames[g_vm.depth];
  frame.returnPos = g_vm.pos;
  frame.localCount = g_vm.localCount;
  ++g_vm.depth;
  g_frames[g_vm.depth].localId = localId;
  g_vm.localId = localId;
  g_vm.localCount = 0;
  g_vm.pos = target;
}

// A call or thread start one frame too deep fails before it consumes anything, so that the
// recovery finds the values it releases still on the stack.
inline bool AtCallDepthLimit() { return g_vm.depth >= SCR_MAX_CALL_DEPTH - 1; }

// The new local object takes the reference added for self and names the current local object as
// its parent. That parent link is what later tells a plain return from the end of a thread.
inline __attribute__((always_inline)) void CallFunction(const uint8_t* target, ScrVariableId self) {
  if (AtCallDepthLimit()) Scr_RaiseError();
  Scr_AddRefToObject(self);
  EnterFunction(target, Scr_AllocChildThread(self, g_vm.localId));
}

void StartThread(const uint8_t* target, ScrVariableId self, int32_t argCount, bool inherit) {
  if (AtCallDepthLimit()) Scr_RaiseError();
  Scr_AddRefToObject(self);
  ScrVariableId thread = inherit ? Scr_AllocThreadWithEndons(self, g_vm.localId) : Scr_AllocThread(self);
  // The slot under the first argument serves as the marker, so none is pushed. With 2 arguments
  // and top at slot 9, the arguments are in 8 and 9 and base is slot 7.
  ScrValue* base = g_vm.top - argCount;
  ScrCallFrame& frame = g_frames[g_vm.depth];
  frame.threadStartBase = base;
  frame.prevThreadStartBase = g_vm.threadStartBase;
  // Only the type of the base slot is overwritten. Its payload stays untouched, so restoring this
  // type later brings the starter's own value back whole.
  frame.savedBaseType = base->type;
  base->type = SCR_PRECODEPOS;
  g_vm.threadStartBase = base;
  ++g_vm.nestedThreadStarts;
  EnterFunction(target, thread);
}

// The thread's outermost function ended (result on top) or suspended: continue the starter
// or leave the invocation.
bool FinishThreadStart(ScrVariableId thread) {
  if (g_vm.nestedThreadStarts == 0) return true;
  --g_vm.nestedThreadStarts;
  Scr_RemoveRefToObject(thread);
  ScrCallFrame& frame = g_frames[g_vm.depth];
  // Copied before top moves down to the starter's base. The result then goes into the slot above
  // it, so a thread start replaces all its arguments with one value.
  ScrValue result = *g_vm.top;
  g_vm.pos = frame.returnPos;
  g_vm.localId = frame.localId;
  g_vm.localCount = frame.localCount;
  g_vm.top = frame.threadStartBase;
  g_vm.threadStartBase = frame.prevThreadStartBase;
  g_vm.top->type = frame.savedBaseType;
  *++g_vm.top = result;
  return false;
}

// Return from the current function: true when the invocation ends.
inline __attribute__((always_inline)) bool ReturnFromFunction(ScrValue result) {
  const ScrVariableId local = g_vm.localId;
  // Read before Scr_EndThreadObject ends the local object, since the rest of the return depends on
  // it.
  const ScrVariableId parent = Scr_GetParentThread(local);
  const bool child = parent != 0;  // a child thread's parent is a live local object
  Scr_EndThreadObject(local);
  // Drops the function's ids in one step. Any opcode that removes locals early has to lower
  // localCount too, or this would drop ids of the caller.
  g_vm.localStackPtr -= g_vm.localCount;
  while (g_vm.top > g_stack && g_vm.top->type != SCR_CODEPOS) Pop();
  --g_vm.depth;
  if (child) {
    ScrCallFrame& frame = g_frames[g_vm.depth];
    *g_vm.top = result;
    // Gives up the reference this call held on its local object. For a thread's outermost
    // function, FinishThreadStart or the code that started the invocation does that instead.
    Scr_RemoveRefToObject(local);
    g_vm.localId = parent;
    g_vm.pos = frame.returnPos;
    g_vm.localCount = frame.localCount;
    return false;
  }
  // The thread ends: its result lands just above the start base.
  g_vm.top = g_vm.threadStartBase + 1;
  *g_vm.top = result;
  return FinishThreadStart(local);
}

// Ends the running thread on the spot (loop guard, full stacks): every function of it
// ends from the innermost outwards.
bool KillThread() {
  for (;;) {
    // Asked before the return, because afterwards localId already names the caller. Functions
    // return undefined one by one until the thread's own object has been ended.
    const bool isThread = Scr_GetObjectKind(g_vm.localId) != SCR_KIND_CHILD_THREAD;
    const bool done = ReturnFromFunction(Scr_MakeUndefined());
    if (isThread) return done;
  }
}

// The arguments lie on the stack with the object above them for a method. Afterwards one value
// stands in their place, either what the handler pushed or undefined.
void CallBuiltin(uint32_t id, int32_t argCount, bool method) {
  // More arguments than the function's own slots only comes from damaged code.
  if (argCount + (method ? 1 : 0) > g_vm.top - g_vm.threadStartBase) Scr_RaiseError();
  uint32_t entityRef = 0;
  if (method) {
    ScrValue object = *g_vm.top--;
    // Set before the type check, so that a raise from here on lets Scr_ClearPendingArgs release
    // the arguments.
    g_vm.argCount = argCount;
    if (object.type != SCR_OBJECT || Scr_GetObjectKind(object.u.objectValue) != SCR_KIND_ENTITY) {
      Scr_Release(object);
      Scr_RaiseError();
    }
    entityRef = Scr_ObjectToEntityRef(object.u.objectValue);
    // The entity reference is a plain number by now, so the stack's reference to the object can go
    // before the handler runs.
    Scr_Release(object);
  }
  g_vm.argCount = argCount;
  g_vm.pushedCount = 0;
  // The position is parked in the current frame during the call. Scr_ExecuteCall steps over this
  // entry, so a handler that runs script does not overwrite it.
  g_frames[g_vm.depth].returnPos = g_vm.pos;
  if (method) {
    uint32_t slot = id - SCR_METHOD_BASE;
    ScrBuiltinMethodHandler h = slot < SCR_MAX_METHOD_BUILTINS ? reinterpret_cast<ScrBuiltinMethodHandler>(s_methods[slot]) : nullptr;
    if (!h) Scr_RaiseError();
    h(entityRef);
  } else {
    ScrBuiltinHandler h = id >= 1 && id <= SCR_MAX_FUNCTION_BUILTINS ? s_functions[id - 1] : nullptr;
    if (!h) Scr_RaiseError();
    h();
  }
  g_vm.pos = g_frames[g_vm.depth].returnPos;
  // A handler may leave arguments unread; they are released before the result is settled.
  if (g_vm.argCount) Scr_ClearPendingArgs();
  if (g_vm.pushedCount) {
    g_vm.pushedCount = 0;
  } else {
    Push(Scr_MakeUndefined());
  }
}

// The hot opcodes, run with the position and the top in registers. Most run here only on
// operands that need no reference counting and cannot fail, so nothing outside this loop can
// see the registers; the calls, returns and parameters write the registers back (with the
// opcode, for the recovery) before they call out and read them again after. Any other opcode
// or operand leaves the loop at its first byte, with the registers written back, for the
// full interpreter to execute.
#define QZ_FAST_OPCODES(X)                                                                        \
  X(23) X(25) X(40) X(43) X(45) X(46) X(50) X(52) X(56) X(57) X(60) X(63) X(64) X(68) X(69) X(70) \
  X(73) X(88) X(92) X(93) X(97) X(105) X(109) X(110) X(111) X(112) X(113) X(114) X(115) X(116)    \
  X(118) X(120) X(122) X(124) X(125) X(128) X(134) X(136) X(138) X(140) X(141) X(143) X(145)      \
  X(148) X(152) X(159) X(163) X(166) X(175)

// The same list generates this array, the label table and the fallback switch. A number added to
// it therefore needs an op_ label in RunFastOpcodes, or that function does not compile.
constexpr uint8_t kFastOpcodeList[] = {
#define QZ_FAST_NUMBER(n) n,
    QZ_FAST_OPCODES(QZ_FAST_NUMBER)
#undef QZ_FAST_NUMBER
};
// Opcode byte -> 1 + its place in the list above, 0 for the full interpreter.
constexpr struct FastIndex {
  // Places are stored plus one so that zero can mean absent. Opcode 23 comes first in the list, so
  // its entry is 1, and entry 0 of the label table is the slow exit.
  uint8_t of[256] = {};
  constexpr FastIndex() {
    for (size_t i = 0; i < sizeof kFastOpcodeList; ++i) of[kFastOpcodeList[i]] = static_cast<uint8_t>(i + 1);
  }
} kFastIndex;

// Objects, strings and vectors carry references.
inline bool Counted(int32_t type) { return static_cast<uint32_t>(type) - 1u < 4u; }
inline uint16_t U16At(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline int32_t I32At(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
// Arithmetic is done on unsigned values, where overflow is defined, and converted back: 2147483647
// + 1 becomes -2147483648.
inline int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }

// True when the invocation's outermost thread ended.
bool RunFastOpcodes() {
  const uint8_t* pos = g_vm.pos;
  ScrValue* top = g_vm.top;
  ScrValue* const limit = Scr_StackLimit();
  const uint32_t* locals = g_vm.localStackPtr;
  // Locals are addressed within one pool, that of the running local object. Each call or return
  // can change the pool, so this pointer has to be fetched again after both.
  ScrChild* children = g_scrChildren[Scr_PoolOf(g_vm.localId)];
// Sets what Recover and EnterFunction read. For a call of 4 bytes at position 100, opStart becomes
// 101 and the saved return position 104.
#define QZ_WRITE_BACK(length) \
  (g_vm.opcode = *pos, g_vm.opStart = pos + 1, g_vm.pos = pos + (length), g_vm.top = top)
#define QZ_RELOAD() \
  (pos = g_vm.pos, top = g_vm.top, locals = g_vm.localStackPtr, children = g_scrChildren[Scr_PoolOf(g_vm.localId)])
#define QZ_LOCAL(k) children[locals[-static_cast<int32_t>(k)]]
// A full stack goes to slow, where Push raises the overflow in the usual way.
#define QZ_PUSH(value)           \
  do {                           \
    if (top >= limit) goto slow; \
    *++top = (value);            \
  } while (0)
#if defined(__GNUC__)
  // Direct threading: every handler jumps straight to the next opcode's handler.
  static const void* s_table[256];
  // Label addresses are available only inside this function, so the table is filled on its first
  // run. Bytes outside the list get the slow label.
  if (!s_table[0]) {
#define QZ_FAST_LABEL(n) &&op_##n,
    static const void* const labels[] = {&&slow, QZ_FAST_OPCODES(QZ_FAST_LABEL)};
#undef QZ_FAST_LABEL
    for (int32_t i = 0; i < 256; ++i) s_table[i] = labels[kFastIndex.of[i]];
  }
#define QZ_NEXT() goto *s_table[*pos]
#else
#define QZ_NEXT() goto dispatch
dispatch:
  switch (*pos) {
#define QZ_FAST_CASE(n) case n: goto op_##n;
    QZ_FAST_OPCODES(QZ_FAST_CASE)
#undef QZ_FAST_CASE
    default: goto slow;
  }
#endif
  QZ_NEXT();

  // Locals.
op_110: op_111: op_112: op_113: op_114: op_115: {
    const ScrChild& c = QZ_LOCAL(*pos - 110);
    // Copying a counted value needs another reference, which is left to the full interpreter.
    if (top >= limit || Counted(c.type)) goto slow;
    ++top;
    top->u = c.value;
    top->type = c.type;
    pos += 1;
    QZ_NEXT();
  }
op_116: {
    const ScrChild& c = QZ_LOCAL(pos[1]);
    if (top >= limit || Counted(c.type)) goto slow;
    ++top;
    top->u = c.value;
    top->type = c.type;
    pos += 2;
    if (*pos == 159) goto op_159;  // a local and a constant: the commonest operands
    QZ_NEXT();
  }
op_68: {
    ScrChild& c = QZ_LOCAL(0);
    // An old counted value would have to be released first, so that case is left to the full
    // interpreter. The new value may be counted, as it merely moves.
    if (Counted(c.type)) goto slow;
    c.value = top->u;
    c.type = static_cast<uint8_t>(top->type);  // the value's reference, if any, moves in
    --top;
    pos += 1;
    QZ_NEXT();
  }
op_69: {
    ScrChild& c = QZ_LOCAL(pos[1]);
    if (Counted(c.type)) goto slow;
    c.value = top->u;
    c.type = static_cast<uint8_t>(top->type);
    --top;
    pos += 2;
    QZ_NEXT();
  }

op_23: {
    // The registers that follow are known here: the next dispatch need not wait for them.
    QZ_WRITE_BACK(2);
    CreateLocal(pos[1]);
    // Follows the increment CreateLocal made to g_vm.localStackPtr, so that local 0 is the one
    // just created.
    ++locals;
    ScrChild& c = QZ_LOCAL(0);
    // Reached when the name already had a variable with a counted value. AssignTopTo lowers
    // g_vm.top itself, and the decrement further down brings the register copy level with it.
    if (Counted(c.type)) {
      AssignTopTo(LocalPool(), *locals);
    } else {
      c.value = top->u;
      c.type = static_cast<uint8_t>(top->type);
    }
    --top;
    pos += 2;
    // The last parameter is followed by the end of the parameters.
    if (*pos == 50 && top->type == SCR_PRECODEPOS) {
      top->type = SCR_CODEPOS;
      pos += 1;
    }
    QZ_NEXT();
  }

  // Calls and returns.
op_45:
op_92: {
    // These two calls carry no arguments, so they push the marker themselves. After CallFunction
    // the copies of pos, top and children are updated by hand; locals stays, because the callee
    // has created none yet.
    QZ_WRITE_BACK(4);
    const uint8_t* target = Scr_DecodeCallTarget(pos + 1);
    ScrValue marker = Scr_MakeUndefined();
    marker.type = SCR_PRECODEPOS;
    Push(marker);
    CallFunction(target, Self());
    pos = target;
    ++top;
    children = g_scrChildren[Scr_PoolOf(g_vm.localId)];
    QZ_NEXT();
  }
op_46:
op_93: {
    // The marker and arguments are already on the stack, placed by opcode 57 or 136 and the pushes
    // after it.
    QZ_WRITE_BACK(4);
    const uint8_t* target = Scr_DecodeCallTarget(pos + 1);
    CallFunction(target, Self());
    pos = target;
    children = g_scrChildren[Scr_PoolOf(g_vm.localId)];
    QZ_NEXT();
  }
op_25: {
    QZ_WRITE_BACK(1);
    const ScrValue result = *g_vm.top--;
    if (ReturnFromFunction(result)) return true;
    QZ_RELOAD();
    QZ_NEXT();
  }
op_52:
  QZ_WRITE_BACK(1);
  if (ReturnFromFunction(Scr_MakeUndefined())) return true;
  QZ_RELOAD();
  QZ_NEXT();

  // A comparison's result, in the slot top points at, taken at once by a conditional jump
  // that follows it (the jump then pops it), or left on the stack. at: the comparison's byte.
#define QZ_COMPARED(result, at)                                          \
  do {                                                                   \
    const uint8_t* const compareAt = (at);                               \
    const uint8_t after = compareAt[1];                                  \
    if (after == 175 || after == 64) {                                   \
      --top;                                                             \
      pos = compareAt + 4;                                               \
      if (((result) != 0) == (after == 64)) pos += U16At(compareAt + 2); \
    } else {                                                             \
      *top = Scr_MakeInt(result);                                        \
      pos = compareAt + 1;                                               \
    }                                                                    \
    QZ_NEXT();                                                           \
  } while (0)
  // Constants. An integer constant followed by an operator with an integer on top is applied
  // at once, without being pushed.
#define QZ_INT_CONSTANT(valueExpr, length)                                           \
  {                                                                                  \
    const int32_t b = (valueExpr);                                                   \
    const uint8_t* const next = pos + (length);                                      \
    if (top->type == SCR_INTEGER && top < limit) { /* a full stack fails the push */ \
      const int32_t a = top->u.intValue;                                             \
      const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);   \
      switch (*next) {                                                               \
        case 70: top->u = Scr_MakeInt(Wrap(ua + ub)).u; pos = next + 1; QZ_NEXT();   \
        case 122: top->u = Scr_MakeInt(Wrap(ua - ub)).u; pos = next + 1; QZ_NEXT();  \
        case 125: top->u = Scr_MakeInt(Wrap(ua * ub)).u; pos = next + 1; QZ_NEXT();  \
        case 97: QZ_COMPARED(a < b, next);                                           \
        case 109: QZ_COMPARED(a > b, next);                                          \
        case 56: QZ_COMPARED(a <= b, next);                                          \
        case 88: QZ_COMPARED(a >= b, next);                                          \
        case 143: QZ_COMPARED(a == b, next);                                         \
        case 40: QZ_COMPARED(a != b, next);                                          \
        default: break;                                                              \
      }                                                                              \
    }                                                                                \
    QZ_PUSH(Scr_MakeInt(b));                                                         \
    pos = next;                                                                      \
    QZ_NEXT();                                                                       \
  }
op_120:
  QZ_INT_CONSTANT(0, 1)
op_148:
op_159:
  // With integer 3 on top, the bytes 159 5 70 turn it into 8 and the position moves past all
  // three. For 159 10 97 175, top 3 gives true and falls through, while top 12 gives false and
  // takes the jump.
  QZ_INT_CONSTANT(pos[1], 2)
op_152:
  // The operand is a magnitude, so a byte of 5 yields -5.
  QZ_INT_CONSTANT(-static_cast<int32_t>(pos[1]), 2)
op_63:
  QZ_INT_CONSTANT(U16At(pos + 1), 3)
op_166:
  QZ_INT_CONSTANT(-static_cast<int32_t>(U16At(pos + 1)), 3)
op_128:
  QZ_INT_CONSTANT(I32At(pos + 1), 5)
#undef QZ_INT_CONSTANT
op_43: {
    float f;
    std::memcpy(&f, pos + 1, 4);
    QZ_PUSH(Scr_MakeFloat(f));
    pos += 5;
    QZ_NEXT();
  }
op_138:
  QZ_PUSH(Scr_MakeUndefined());
  pos += 1;
  QZ_NEXT();
op_57:
op_136: {
    ScrValue marker = Scr_MakeUndefined();
    marker.type = SCR_PRECODEPOS;
    QZ_PUSH(marker);
    pos += 1;
    QZ_NEXT();
  }
op_105:
  // Dropping a counted value means releasing it, which the full interpreter does.
  if (Counted(top->type)) goto slow;
  --top;
  pos += 1;
  QZ_NEXT();

  // Operators on two integers or two floats. The whole payload is written (numbers keep its
  // upper half 0) so that the next read of the slot is served from the store.
#define QZ_ARITHMETIC(n, intExpr, floatOp)                               \
  op_##n: {                                                              \
    ScrValue* l = top - 1;                                               \
    if (l->type == SCR_INTEGER && top->type == SCR_INTEGER) {            \
      const uint32_t a = static_cast<uint32_t>(l->u.intValue);           \
      const uint32_t b = static_cast<uint32_t>(top->u.intValue);         \
      l->u = Scr_MakeInt(Wrap(intExpr)).u;                               \
    } else if (l->type == SCR_FLOAT && top->type == SCR_FLOAT) {         \
      l->u = Scr_MakeFloat(l->u.floatValue floatOp top->u.floatValue).u; \
    } else {                                                             \
      goto slow;                                                         \
    }                                                                    \
    --top;                                                               \
    pos += 1;                                                            \
    QZ_NEXT();                                                           \
  }
  QZ_ARITHMETIC(70, a + b, +)
  QZ_ARITHMETIC(122, a - b, -)
  QZ_ARITHMETIC(125, a * b, *)
#undef QZ_ARITHMETIC
  // The float forms keep the operators' own rules: <= is not (b < a), so NaN compares true
  // there, and == allows the operators' tolerance.
#define QZ_COMPARE(n, intExpr, floatExpr)                        \
  op_##n: {                                                      \
    ScrValue* l = top - 1;                                       \
    int32_t r;                                                   \
    if (l->type == SCR_INTEGER && top->type == SCR_INTEGER) {    \
      const int32_t a = l->u.intValue, b = top->u.intValue;      \
      r = (intExpr);                                             \
    } else if (l->type == SCR_FLOAT && top->type == SCR_FLOAT) { \
      const float a = l->u.floatValue, b = top->u.floatValue;    \
      r = (floatExpr);                                           \
    } else {                                                     \
      goto slow;                                                 \
    }                                                            \
    --top;                                                       \
    QZ_COMPARED(r, pos);                                         \
  }
  QZ_COMPARE(97, a < b, a < b)
  QZ_COMPARE(109, a > b, b < a)
  QZ_COMPARE(56, a <= b, !(b < a))
  QZ_COMPARE(88, a >= b, !(a < b))
  QZ_COMPARE(143, a == b, std::fabs(a - b) < 0.000001f)
  QZ_COMPARE(40, a != b, !(std::fabs(a - b) < 0.000001f))
#undef QZ_COMPARE
#undef QZ_COMPARED

  // Control flow.
op_175:
op_64: {
    // Other types need Scr_CastBool and possibly an error, so they go to the full interpreter.
    if (top->type != SCR_INTEGER) goto slow;
    // Opcode 64 jumps on true and 175 on false. The distance counts from the end of the 3-byte
    // instruction.
    const bool jumpWhen = *pos == 64;
    const bool truth = top->u.intValue != 0;
    --top;
    const uint16_t d = U16At(pos + 1);
    pos += 3;
    if (truth == jumpWhen) pos += d;
    QZ_NEXT();
  }
op_145:
  // The loop guard's clock reading stays with the full interpreter.
  if (s_clock || ((s_backJumps + 1) & 255) == 0) goto slow;
  ++s_backJumps;
  // The distance is subtracted from the end of the instruction: a jump at 200 with distance 50
  // lands on 153.
  pos = pos + 3 - U16At(pos + 1);
  QZ_NEXT();
op_118:
  pos = pos + 5 + I32At(pos + 1);
  QZ_NEXT();
op_60:
op_124:
op_163:
  pos += 1;
  QZ_NEXT();
op_50:
  // Anything but the marker on top means the call passed more arguments than the function has
  // parameters. The full interpreter raises for it.
  if (top->type != SCR_PRECODEPOS) goto slow;
  top->type = SCR_CODEPOS;
  pos += 1;
  QZ_NEXT();

  // Fields.
op_141:
  s_objectReg = Scr_GetLevelObject();
  pos += 1;
  QZ_NEXT();
op_140:
  s_objectReg = Scr_GetGlobalObject();
  pos += 1;
  QZ_NEXT();
op_73:
op_134: {
    // Variable 0 needs the native handlers. The stack check is there because the full interpreter
    // uses a temporary slot for this opcode, so both paths overflow under the same condition.
    if (!s_fieldVar || top >= limit) goto slow;
    ScrChild& c = g_scrChildren[s_fieldPool][s_fieldVar];
    if (c.type != SCR_INTEGER) goto slow;
    // Adding ~0u to an unsigned value subtracts 1, so both opcodes share one wrapping addition.
    c.value.intValue = Wrap(static_cast<uint32_t>(c.value.intValue) + (*pos == 73 ? 1u : ~0u));
    pos += 2;  // the opcode and the byte it skips
    QZ_NEXT();
  }

slow:
  // Only position and top are handed back: Scr_Interpret sets the opcode and its start itself when
  // it reads the byte again.
  g_vm.pos = pos;
  g_vm.top = top;
  return false;
#undef QZ_WRITE_BACK
#undef QZ_RELOAD
#undef QZ_LOCAL
#undef QZ_PUSH
#undef QZ_NEXT
}

// Integer operand sizes for recovery: where the instruction's operands end.
int32_t OperandSize(uint8_t op) { return Scr_OpcodeOperandSize(op, g_vm.opStart); }

// Gives a failed thread start the same stack effect as a successful one, its arguments replaced by
// one value. The bottom slot is never popped.
void PopCountAndPushUndefined(int32_t n) {
  for (int32_t i = 0; i < n && g_vm.top > g_stack; ++i) Pop();
  PushUndefinedForRecovery();
}

// Leaves the stack, registers and position as the failed instruction would have, with undefined as
// its result. Each case depends on what the opcode still had on the stack when it raised, so
// moving a pop across a raise in Scr_Interpret means changing the matching case here.
void Recover() {
  const uint8_t op = g_vm.opcode;
  const uint8_t* end = g_vm.opStart + OperandSize(op);
  switch (op) {
    case 24: case 81:
      Scr_Release(*g_vm.top);
      *g_vm.top = Scr_MakeUndefined();
      break;
    case 26: case 27: case 28: case 29: case 30: case 31: case 32: case 39: case 154:
    case 168: case 169: case 170: case 171: case 172: case 173: case 174:
      // Values a failed builtin had already pushed lie above its arguments, so they go first; then
      // the arguments are released and undefined becomes the result.
      while (g_vm.pushedCount > 0) {
        Pop();
        --g_vm.pushedCount;
      }
      Scr_ClearPendingArgs();
      PushUndefinedForRecovery();
      break;
    case 34: case 47: case 62: case 66: case 67: case 107: case 108: case 127:
      // The argument count is the byte after the 3-byte target, hence index 3. The starts through
      // a function value have no target bytes and read index 0.
      PopCountAndPushUndefined(g_vm.opStart[3]);
      break;
    case 35: case 64: case 75: case 175:
      // The condition is dropped and the position stays at the end of the operands, so a failed
      // conditional jump is not taken.
      Pop();
      break;
    case 38: case 94: case 95: case 150:
      FieldIsScratch();
      Pop();
      break;
    case 40: case 55: case 56: case 61: case 70: case 88: case 97: case 106: case 109: case 122:
    case 125: case 129: case 142: case 143: case 161: case 167:
      Pop();
      Scr_Release(*g_vm.top);
      *g_vm.top = Scr_MakeUndefined();
      break;
    case 42:
      g_vm.argCount = 0;
      break;
    case 45: case 46: case 80: case 92: case 93: case 157: case 72: case 84:
      // The failed call's object, function value and arguments all lie above the marker, so
      // popping down to it covers every form of call.
      PopToPreCallMarker();
      break;
    case 50:
      while (g_vm.top > g_stack && g_vm.top->type != SCR_PRECODEPOS) Pop();
      g_vm.top->type = SCR_CODEPOS;
      break;
    case 51:
      ClearScratch();
      ObjectIsNewScratchStruct();
      Pop();
      break;
    case 58: case 102:
      PopCountAndPushUndefined(g_vm.opStart[0]);
      break;
    case 73: case 134:
      // These opcodes skip one further byte after themselves, and recovery has to skip it as well.
      // The popped slot is the temporary one they push first.
      ++end;
      Pop();
      break;
    case 76: {
      // Walk the table to its end, taking a final default entry.
      int32_t dist;
      std::memcpy(&dist, g_vm.opStart, 4);
      const uint8_t* table = g_vm.opStart + 4 + dist;
      uint16_t count;
      std::memcpy(&count, table + 1, 2);
      const uint8_t* entry = table + 3;
      end = entry + 7 * count;
      if (count) {
        const uint8_t* last = entry + 7 * (count - 1);
        uint32_t value;
        std::memcpy(&value, last, 4);
        if (value == 0) end = Scr_DecodeCallTarget(last + 4);
      }
      Pop();
      break;
    }
    case 82: case 151:
      FieldIsScratch();
      break;
    case 87: case 133: case 164:
      // The object and the name are still on the stack, because these opcodes check both before
      // removing either.
      Pop();
      Pop();
      break;
    case 89:
      ObjectIsNewScratchStruct();
      break;
    case 91:
      if (g_vm.argCount) {
        g_vm.argCount = 0;
      }
      Pop();
      break;
    case 104:
      while (g_vm.top > g_stack && g_vm.top->type != SCR_PRECODEPOS) Pop();
      // The marker holds no value, so it is dropped without a release; a notify leaves nothing on
      // the stack.
      --g_vm.top;
      break;
    case 119: case 160:
      // Here the function value is still on the stack when the raise happens, unlike opcodes 58
      // and 102, which pop it before raising.
      Pop();
      PopCountAndPushUndefined(g_vm.opStart[0]);
      break;
    case 121: case 144:
      Pop();
      break;
    case 123:
      g_vm.argCount = 0;
      Pop();
      break;
    case 135:
      ObjectIsNewScratchStruct();
      break;
    case 145: {
      uint16_t back;
      std::memcpy(&back, g_vm.opStart, 2);
      // A backward jump is still carried out after an error. The target is the same as in normal
      // execution, the end of the 2-byte operand minus the distance.
      end = g_vm.opStart + 2 - back;
      break;
    }
    case 155: case 158:
      Pop();
      Scr_Release(*g_vm.top);
      *g_vm.top = Scr_MakeUndefined();
      break;
    default:
      break;
  }
  g_vm.pos = end;
}

// Converts seconds to frames at 20 per second. The value stays on the stack until all checks have
// passed, since Recover pops it after a raise.
void Wait() {
  ScrValue& v = *g_vm.top;
  int64_t frames = 0;
  if (v.type == SCR_FLOAT) {
    float s = v.u.floatValue;
    // Written as a negated comparison so that NaN is refused together with negative values.
    if (!(s >= 0.0f)) Scr_RaiseError();
    // Rounds to the nearest frame: 0.12 seconds is 2.4 frames and waits 2. The upper bound is
    // tested on the double, because converting one that is too large to an integer is undefined.
    double f = std::floor(static_cast<double>(s) * 20.0 + 0.5);
    if (f >= static_cast<double>(SCR_TIME_MASK)) Scr_RaiseError();
    frames = static_cast<int64_t>(f);
    // A small positive wait such as 0.01 seconds rounds to 0 frames and is raised to 1, while an
    // exact 0 stays 0.
    if (frames == 0 && s != 0.0f) frames = 1;
  } else if (v.type == SCR_INTEGER) {
    if (v.u.intValue < 0) Scr_RaiseError();
    // Computed in 64 bits, since a large 32-bit second count times 20 would overflow before the
    // limit check below.
    frames = static_cast<int64_t>(v.u.intValue) * 20;
  } else {
    Scr_RaiseError();
  }
  if (frames >= SCR_TIME_MASK) Scr_RaiseError();
  --g_vm.top;
  Scr_SuspendForWait(static_cast<uint32_t>(frames), false);
}

}  // namespace

int32_t Scr_LoopClock() { return s_clock ? s_clock() : Sys_Milliseconds(); }
void Scr_SetLoopClock(int32_t (*milliseconds)()) { s_clock = milliseconds; }
void Scr_ResetLoopTimer() { g_vm.loopTimerStart = Scr_LoopClock(); }
void Scr_AllowLongLoops(bool allow) { g_vm.allowLongLoops = allow; }
int32_t Scr_GetStackDepth() { return static_cast<int32_t>(g_vm.top - g_stack); }
int32_t Scr_GetCallDepth() { return g_vm.depth; }

// Ids outside both ranges are ignored, and registering an id again replaces its handler.
void Scr_RegisterBuiltin(void (*handler)(), uint32_t developer, uint32_t id) {
  (void)developer;
  if (id >= 1 && id <= SCR_MAX_FUNCTION_BUILTINS) {
    s_functions[id - 1] = handler;
  } else if (id >= SCR_METHOD_BASE && id < SCR_METHOD_BASE + SCR_MAX_METHOD_BUILTINS) {
    s_methods[id - SCR_METHOD_BASE] = handler;
  }
}
// Returns null both for an id outside the ranges and for one that has no handler.
ScrBuiltinHandler Scr_GetBuiltinHandler(uint32_t id) {
  if (id >= 1 && id <= SCR_MAX_FUNCTION_BUILTINS) return s_functions[id - 1];
  if (id >= SCR_METHOD_BASE && id < SCR_METHOD_BASE + SCR_MAX_METHOD_BUILTINS) return s_methods[id - SCR_METHOD_BASE];
  return nullptr;
}
void Scr_ClearBuiltins() {
  std::memset(s_functions, 0, sizeof(s_functions));
  std::memset(s_methods, 0, sizeof(s_methods));
}

void Scr_AbandonScriptCall() {
  // Throws only while an invocation is there to catch it. During loading or a notify, or with no
  // script running, it returns normally, so callers have to cope with getting control back.
  if (g_vm.loading || g_vm.notifying || g_vm.recoveryIndex < 0 || g_vm.depth == 0) return;
  throw ScrErrorUnwind{};
}

void Scr_InitRuntime() {
  g_vm = ScrVmState{};
  g_stack[0] = Scr_MakeUndefined();
  // Loops that pop down to a marker stop here at the latest, and the bottom slot also serves as
  // the first thread start base.
  g_stack[0].type = SCR_CODEPOS;
  g_vm.top = g_stack;
  g_vm.threadStartBase = g_stack;
  g_vm.localStackPtr = g_localStack;
  // Minus one means no invocation is active, which Scr_AbandonScriptCall tests before it throws.
  g_vm.recoveryIndex = -1;
  std::memset(g_frames, 0, sizeof(g_frames));
  g_vm.scratchVar = Scr_AllocDetachedVariable(0);
  Scr_ResetLoopTimer();
  // Registered for the tools that set it; no behaviour of the server depends on it.
  Dvar_DefineBool("loading_sre_fatal", true, 0, "Loading errors prevent level from loading.");
}

// Returns the local object of the thread that ended or suspended. The frame, position and thread
// start base have to be set up beforehand, as Scr_ExecuteCall does.
ScrVariableId Scr_Interpret() {
  if (g_vm.recoveryIndex + 1 >= kMaxRecovery) Scr_RaiseError();
  const int32_t savedRecovery = g_vm.recoveryIndex;
  g_vm.recoveryIndex = savedRecovery < 0 ? 0 : savedRecovery + 1;
  // Restores the index on every way out, including an exception that passes through to an outer
  // invocation.
  struct Restore {
    int32_t index;
    ~Restore() { g_vm.recoveryIndex = index; }
  } restore{savedRecovery};
  // A builtin abandoned by an error leaves its scratch blocks behind.
  const uint64_t scratchMark = Hunk_ScratchGetMark();
  // The outer loop re-enters the try block after a handled error; the inner one alternates between
  // the fast loop and a single opcode from the switch.
  for (;;) {
    try {
      for (;;) {
        if (RunFastOpcodes()) return g_vm.localId;
        const uint8_t op = *g_vm.pos++;
        g_vm.opcode = op;
        g_vm.opStart = g_vm.pos;
        switch (op) {
          // Variables and locals.
          case 23: CreateLocal(ReadU8()); AssignTopTo(LocalPool(), *g_vm.localStackPtr); break;
          case 44:
            CreateLocal(ReadU8());
            // The marker on top means the caller passed no further argument. The local is created
            // all the same, so the numbering of locals does not depend on the argument count.
            if (g_vm.top->type != SCR_PRECODEPOS) AssignTopTo(LocalPool(), *g_vm.localStackPtr);
            break;
          case 126: CreateLocal(ReadU8()); break;
          case 100:
            if (g_vm.top->type != SCR_PRECODEPOS) AssignTopTo(LocalPool(), LocalVar(0));
            break;
          case 101: {
            uint8_t k = ReadU8();
            if (g_vm.top->type != SCR_PRECODEPOS) AssignTopTo(LocalPool(), LocalVar(k));
            break;
          }
          case 68: AssignTopTo(LocalPool(), LocalVar(0)); break;
          case 69: AssignTopTo(LocalPool(), LocalVar(ReadU8())); break;
          case 117: {
            uint8_t k = ReadU8();
            if (g_vm.top->type == SCR_CODEPOS) Scr_ClearVariableValue(LocalPool(), LocalVar(k));
            else AssignTopTo(LocalPool(), LocalVar(k));
            break;
          }
          case 48: Scr_ClearVariableValue(LocalPool(), LocalVar(0)); break;
          case 49: Scr_ClearVariableValue(LocalPool(), LocalVar(ReadU8())); break;
          case 74: {
            uint8_t n = ReadU8();
            for (uint8_t i = 0; i < n; ++i) {
              // Removes the newest locals first. The count is lowered afterwards so that the
              // return does not drop the same ids again.
              uint32_t c = *g_vm.localStackPtr--;
              Scr_RemoveChildById(g_vm.localId, c);
            }
            g_vm.localCount -= n;
            break;
          }
          case 110: case 111: case 112: case 113: case 114: case 115: PushChildValue(LocalPool(), LocalVar(op - 110)); break;
          case 116: PushChildValue(LocalPool(), LocalVar(ReadU8())); break;
          case 158:
            // The key is already on the stack, so the local goes above it as the indexed value,
            // the order Scr_EvalIndex also gets from opcode 155.
            PushChildValue(LocalPool(), LocalVar(ReadU8()));
            Scr_EvalIndex(g_vm.top - 1, g_vm.top);
            --g_vm.top;
            break;
          // Marked as not removable: deleting the child on an undefined assignment would leave its
          // id behind on the local stack.
          case 78: s_fieldPool = LocalPool(); s_fieldVar = LocalVar(0); s_fieldRemovable = false; break;
          case 79: s_fieldPool = LocalPool(); s_fieldVar = LocalVar(ReadU8()); s_fieldRemovable = false; break;
          case 38:
            CreateLocal(ReadU8());
            s_fieldPool = LocalPool(); s_fieldVar = *g_vm.localStackPtr; s_fieldRemovable = false;
            ArrayReference();
            break;
          case 94: s_fieldPool = LocalPool(); s_fieldVar = LocalVar(0); s_fieldRemovable = false; ArrayReference(); break;
          case 95: s_fieldPool = LocalPool(); s_fieldVar = LocalVar(ReadU8()); s_fieldRemovable = false; ArrayReference(); break;
          case 135: {
            uint8_t k = ReadU8();
            ScrValue v = Scr_GetChildScrValue(LocalPool(), LocalVar(k));
            // The register holds no reference of its own; the local variable keeps the object
            // alive.
            s_objectReg = ObjectOf(v);
            break;
          }

          // Objects and fields.
          case 89: s_objectReg = ObjectOf(Scr_MakeObject(Self())); break;
          case 141: s_objectReg = Scr_GetLevelObject(); break;
          case 140: s_objectReg = Scr_GetGlobalObject(); break;
          case 51: {
            ScrVariableId o = ObjectOf(*g_vm.top);
            // Moves the object's reference from the stack into the scratch variable, which keeps a
            // temporary such as a call result alive while the object register names it.
            Scr_SetChildValue(0, g_vm.scratchVar, *g_vm.top);
            --g_vm.top;
            s_objectReg = o;
            break;
          }
          case 81: PushField(s_objectReg, ReadU16()); break;
          case 24: {
            uint16_t name = ReadU16();
            Push(Scr_MakeUndefined());
            ObjectOf(Scr_MakeObject(Self()));
            *g_vm.top = Scr_GetObjectFieldValue(Self(), name);
            break;
          }
          case 85: PushField(Scr_GetLevelObject(), ReadU16()); break;
          case 147: PushField(Scr_GetGlobalObject(), ReadU16()); break;
          case 82: FieldRef(s_objectReg, ReadU16()); break;
          case 151: {
            uint16_t name = ReadU16();
            FieldRef(ObjectOf(Scr_MakeObject(Self())), name);
            break;
          }
          case 139: FieldRef(Scr_GetLevelObject(), ReadU16()); break;
          case 130: FieldRef(Scr_GetGlobalObject(), ReadU16()); break;
          case 98: s_fieldPool = 0; s_fieldVar = Scr_GetGlobalArrayVariable(); s_fieldRemovable = false; break;
          case 132:
            if (uint32_t g = Scr_GetGlobalArrayVariable()) PushChildValue(0, g);
            else Push(Scr_MakeUndefined());
            break;
          case 91: AssignField(); break;
          case 123: {
            uint16_t name = ReadU16();
            FieldRef(ObjectOf(Scr_MakeObject(Self())), name);
            AssignField();
            break;
          }
          case 36: FieldRef(Scr_GetLevelObject(), ReadU16()); AssignField(); break;
          case 90: FieldRef(Scr_GetGlobalObject(), ReadU16()); AssignField(); break;
          case 42: {
            uint16_t name = ReadU16();
            ScrValue undefined = Scr_MakeUndefined();
            Scr_ClearField(s_objectReg, name, &undefined);
            break;
          }
          case 73: case 134: {
            const uint32_t step = op == 73 ? 1u : ~0u;
            // Overflow is raised here before the field changes. The slot also gives recovery
            // something to pop in both branches.
            Push(Scr_MakeUndefined());
            if (s_fieldVar) {
              ScrChild* child = Scr_GetChild(s_fieldPool, s_fieldVar);
              if (child->type != SCR_INTEGER) Scr_RaiseError();
              child->value.intValue = Wrap(static_cast<uint32_t>(child->value.intValue) + step);
            } else {
              // An entity's native field: read through its class getter, written back through
              // its setter. The read value sits on top so that a failure releases it.
              const ScrVariableId object = Scr_GetPendingFieldObject();
              if (!object || Scr_GetObjectKind(object) != SCR_KIND_ENTITY) Scr_RaiseError();
              *g_vm.top = Scr_GetNativeFieldValue(object, Scr_GetPendingFieldName());
              if (g_vm.top->type != SCR_INTEGER) Scr_RaiseError();
              g_vm.top->u.intValue = Wrap(static_cast<uint32_t>(g_vm.top->u.intValue) + step);
              Scr_SetFieldValue(s_fieldPool, 0, *g_vm.top);
            }
            --g_vm.top;
            ++g_vm.pos;
            break;
          }
          case 150: ArrayReference(); break;
          case 144: {
            ScrValue key = *g_vm.top;
            *g_vm.top = Scr_MakeUndefined();
            Scr_RemoveArrayElement(s_fieldPool, s_fieldVar, key);
            --g_vm.top;
            break;
          }
          case 162: {
            ScrValue array = *(g_vm.top - 1);
            if (array.type != SCR_OBJECT || Scr_GetObjectKind(array.u.objectValue) != SCR_KIND_ARRAY) Scr_RaiseError();
            ScrVariableId a = array.u.objectValue;
            // Appends at the index equal to the current size: an array with 3 elements gets the
            // value at index 3. The array itself stays on the stack for the next append.
            uint32_t c = Scr_GetOrAddArrayIndex(a, static_cast<int32_t>(Scr_GetArraySize(a)));
            Scr_SetChildValue(Scr_PoolOf(a), c, *g_vm.top);
            --g_vm.top;
            break;
          }
          case 155: Scr_EvalIndex(g_vm.top - 1, g_vm.top); --g_vm.top; break;
          case 53: Scr_EvalSize(g_vm.top); break;

          // Constants.
          case 138: Push(Scr_MakeUndefined()); break;
          case 120: Push(Scr_MakeInt(0)); break;
          case 159: Push(Scr_MakeInt(ReadU8())); break;
          case 152: Push(Scr_MakeInt(-static_cast<int32_t>(ReadU8()))); break;
          case 63: Push(Scr_MakeInt(ReadU16())); break;
          case 166: Push(Scr_MakeInt(-static_cast<int32_t>(ReadU16()))); break;
          case 128: Push(Scr_MakeInt(ReadI32())); break;
          case 43: {
            float f;
            std::memcpy(&f, g_vm.pos, 4);
            g_vm.pos += 4;
            Push(Scr_MakeFloat(f));
            break;
          }
          case 83: case 149: {
            ScrStringId id = static_cast<ScrStringId>(ReadI32());
            ScrValue v = Scr_MakeString(id);
            if (op == 149) v.type = SCR_ISTRING;
            // The stack's copy needs its own reference, because popping it releases one.
            ScrStr_AddRef(id);
            Push(v);
            break;
          }
          case 86:
            Push(Scr_MakeVectorValue(reinterpret_cast<const float*>(g_vm.pos)));
            g_vm.pos += 12;
            break;
          case 146: {
            ScrValue v = Scr_MakeUndefined();
            std::memcpy(&v.u.raw, g_vm.pos, 8);
            g_vm.pos += 8;
            // The full 8 bytes are consumed from the code, but only the low 32 bits are kept as
            // the value.
            v.u.raw &= 0xFFFFFFFFu;
            v.type = SCR_ANIMATION;
            Push(v);
            break;
          }
          case 148: Push(Scr_MakeInt(ReadU8())); break;
          case 96: case 165: {
            ScrValue v = Scr_MakeUndefined();
            v.u.codePosValue = ReadTarget();
            v.type = SCR_FUNCTION;
            Push(v);
            break;
          }
          case 131: case 153: {
            ScrValue v = Scr_MakeInt(ReadU16());
            v.type = op == 131 ? SCR_BUILTIN_FUNCTION : SCR_BUILTIN_METHOD;
            Push(v);
            break;
          }
          case 103: Push(Scr_MakeObject(Scr_AddRefToObject(Scr_GetLevelObject()))); break;
          case 137: Push(Scr_MakeObject(Scr_AddRefToObject(Scr_GetGlobalObject()))); break;
          case 65: {
            ScrVariableId self = Self();
            Push(self ? Scr_MakeObject(Scr_AddRefToObject(self)) : Scr_MakeUndefined());
            break;
          }
          case 41: Push(Scr_MakeObject(Scr_AddRefToObject(g_vm.localId))); break;
          case 54: Push(Scr_MakeObject(Scr_AllocArray())); break;
          case 156:
            // Takes the three topmost values and builds the vector in the lowest of their slots.
            Scr_MakeVector(g_vm.top - 2);
            g_vm.top -= 2;
            break;
          case 57: case 136: {
            ScrValue v = Scr_MakeUndefined();
            v.type = SCR_PRECODEPOS;
            Push(v);
            break;
          }
          case 105: Pop(); break;
          case 77:
            while (g_vm.top > g_stack && g_vm.top->type != SCR_CODEPOS) Pop();
            break;

          // Operators.
          case 70: Operator(Scr_EvalPlus); break;
          case 122: Operator(Scr_EvalMinus); break;
          case 125: Operator(Scr_EvalMultiply); break;
          case 61: Operator(Scr_EvalDivide); break;
          case 129: Operator(Scr_EvalMod); break;
          case 55: Operator(Scr_EvalBitAnd); break;
          case 161: Operator(Scr_EvalBitOr); break;
          case 142: Operator(Scr_EvalBitXor); break;
          case 106: Operator(Scr_EvalShiftLeft); break;
          case 167: Operator(Scr_EvalShiftRight); break;
          case 143: Operator(Scr_EvalEquality); break;
          case 40: Operator(Scr_EvalInequality); break;
          case 97: Operator(Scr_EvalLess); break;
          case 109: Operator(Scr_EvalGreater); break;
          case 56: Operator(Scr_EvalLessEqual); break;
          case 88: Operator(Scr_EvalGreaterEqual); break;
          case 33: Scr_EvalBoolNot(g_vm.top); break;
          case 71: Scr_EvalBitNot(g_vm.top); break;
          case 37: Scr_CastBool(g_vm.top); break;

          // Control flow.
          case 118: {
            int32_t d = ReadI32();
            g_vm.pos += d;
            break;
          }
          case 145: {
            uint16_t back = ReadU16();
            // The clock is read every 256th backward jump (a test clock every time): the
            // guard's 5 s is far coarser than that many iterations.
            int32_t now = (++s_backJumps & 255) == 0 || s_clock ? Scr_LoopClock() : g_vm.loopTimerStart;
            if (now - g_vm.loopTimerStart >= kLoopLimitMs) {
              // The timer restarts at the limit in either case, so after a kill the thread that
              // continues gets a full 5 seconds of its own.
              g_vm.loopTimerStart = now;
              if (!g_vm.allowLongLoops) {
                if (KillThread()) return g_vm.localId;
                break;
              }
            }
            g_vm.pos -= back;
            break;
          }
          case 175: case 64: {
            uint16_t d = ReadU16();
            Scr_CastBool(g_vm.top);
            if (g_vm.top->type != SCR_INTEGER) Scr_RaiseError();
            bool truth = g_vm.top->u.intValue != 0;
            --g_vm.top;
            if (truth == (op == 64)) g_vm.pos += d;
            break;
          }
          case 75: case 35: {
            uint16_t d = ReadU16();
            Scr_CastBool(g_vm.top);
            if (g_vm.top->type != SCR_INTEGER) Scr_RaiseError();
            bool truth = g_vm.top->u.intValue != 0;
            // The jump keeps the tested value as 0 or 1 and skips the right operand: opcode 35
            // when it is true, 75 when it is false. Otherwise the value is dropped and the right
            // operand decides.
            if (truth == (op == 35)) {
              *g_vm.top = Scr_MakeInt(truth ? 1 : 0);
              g_vm.pos += d;
            } else {
              --g_vm.top;
            }
            break;
          }
          case 76: {
            int32_t d = ReadI32();
            const uint8_t* table = g_vm.pos + d;
            uint32_t value = 0;
            if (g_vm.top->type == SCR_INTEGER && Scr_IsValidArrayIndex(g_vm.top->u.intValue)) {
              // Integers are turned into their key form, so integer and string cases can be
              // compared as plain 32-bit numbers in one table.
              value = Scr_IntKey(g_vm.top->u.intValue);
            } else if (g_vm.top->type == SCR_STRING) {
              value = g_vm.top->u.stringValue;
            } else {
              Scr_RaiseError();
            }
            uint16_t count;
            std::memcpy(&count, table + 1, 2);
            // One leading byte and a 2-byte count precede the entries. Each entry is 7 bytes, a
            // 4-byte value and a 3-byte target; without a match execution continues after the last
            // one.
            const uint8_t* entry = table + 3;
            const uint8_t* next = entry + 7 * count;
            for (uint16_t i = 0; i < count; ++i, entry += 7) {
              uint32_t cv;
              std::memcpy(&cv, entry, 4);
              // A zero value counts as the default only in the last entry, so the default is taken
              // after all other cases have been compared.
              if (cv == value || (cv == 0 && i + 1 == count)) {
                next = Scr_DecodeCallTarget(entry + 4);
                break;
              }
            }
            Pop();
            g_vm.pos = next;
            break;
          }
          case 59: {
            uint16_t count = ReadU16();
            // Steps over a table of 7-byte entries when execution runs into it rather than jumping
            // through it.
            g_vm.pos += 7 * count;
            break;
          }
          case 60: case 124: case 163: break;
          case 50:
            if (g_vm.top->type != SCR_PRECODEPOS) Scr_RaiseError();
            g_vm.top->type = SCR_CODEPOS;
            break;
          case 25: {
            ScrValue result = *g_vm.top--;
            if (ReturnFromFunction(result)) return g_vm.localId;
            break;
          }
          case 52:
            if (ReturnFromFunction(Scr_MakeUndefined())) return g_vm.localId;
            break;

          // Calls.
          case 45: case 92: {
            ScrValue marker = Scr_MakeUndefined();
            marker.type = SCR_PRECODEPOS;
            Push(marker);
            const uint8_t* t = ReadTarget();
            CallFunction(t, Self());
            break;
          }
          case 46: case 93: {
            const uint8_t* t = ReadTarget();
            CallFunction(t, Self());
            break;
          }
          case 80: case 157: {
            const uint8_t* t = ReadTarget();
            ScrValue object = *g_vm.top;
            // The depth is tested here as well as in CallFunction, because a raise there would
            // come after the object had left the stack and its reference would be lost.
            if (object.type != SCR_OBJECT || AtCallDepthLimit()) Scr_RaiseError();
            --g_vm.top;
            CallFunction(t, object.u.objectValue);
            // Released after the call has added its own reference, so the object cannot be freed
            // in between.
            Scr_RemoveRefToObject(object.u.objectValue);
            break;
          }
          case 84: {
            ScrValue f = *g_vm.top;
            if (f.type != SCR_FUNCTION) Scr_RaiseError();
            // No depth check is needed before this step: a function value carries no reference, so
            // nothing is lost if CallFunction raises.
            --g_vm.top;
            CallFunction(f.u.codePosValue, Self());
            break;
          }
          case 72: {
            ScrValue f = *g_vm.top;
            ScrValue object = *(g_vm.top - 1);
            if (f.type != SCR_FUNCTION || object.type != SCR_OBJECT || AtCallDepthLimit()) Scr_RaiseError();
            g_vm.top -= 2;
            CallFunction(f.u.codePosValue, object.u.objectValue);
            Scr_RemoveRefToObject(object.u.objectValue);
            break;
          }

          // Thread starts.
          case 66: case 67: case 47: case 127: {
            const uint8_t* t = ReadTarget();
            uint8_t n = ReadU8();
            StartThread(t, Self(), n, op == 47 || op == 127);
            break;
          }
          case 34: case 107: case 62: case 108: {
            const uint8_t* t = ReadTarget();
            uint8_t n = ReadU8();
            ScrValue object = *g_vm.top;
            // The recovery pops only the arguments.
            if (object.type != SCR_OBJECT || AtCallDepthLimit()) {
              Pop();
              Scr_RaiseError();
            }
            --g_vm.top;
            StartThread(t, object.u.objectValue, n, op == 62 || op == 108);
            Scr_RemoveRefToObject(object.u.objectValue);
            break;
          }
          case 119: case 160: {
            uint8_t n = ReadU8();
            ScrValue f = *g_vm.top;
            if (f.type != SCR_FUNCTION || AtCallDepthLimit()) Scr_RaiseError();
            --g_vm.top;
            StartThread(f.u.codePosValue, Self(), n, op == 160);
            break;
          }
          case 58: case 102: {
            uint8_t n = ReadU8();
            ScrValue f = *g_vm.top;
            ScrValue object = *(g_vm.top - 1);
            // The recovery pops only the arguments.
            if (f.type != SCR_FUNCTION || object.type != SCR_OBJECT || AtCallDepthLimit()) {
              Pop();
              Pop();
              Scr_RaiseError();
            }
            g_vm.top -= 2;
            StartThread(f.u.codePosValue, object.u.objectValue, n, op == 102);
            Scr_RemoveRefToObject(object.u.objectValue);
            break;
          }

          // Builtins.
          case 26: case 27: case 28: case 29: case 30: case 31: CallBuiltin(ReadU16(), op - 26, false); break;
          case 32: {
            uint8_t n = ReadU8();
            CallBuiltin(ReadU16(), n, false);
            break;
          }
          case 39: {
            uint8_t n = ReadU8();
            ScrValue f = *g_vm.top;
            if (f.type != SCR_BUILTIN_FUNCTION) {
              Pop();
              // Tells Scr_ClearPendingArgs during recovery how many arguments still lie under the
              // popped function value.
              g_vm.argCount = n;
              Scr_RaiseError();
            }
            --g_vm.top;
            CallBuiltin(static_cast<uint32_t>(f.u.intValue), n, false);
            break;
          }
          case 168: case 169: case 170: case 171: case 172: case 173: CallBuiltin(ReadU16(), op - 168, true); break;
          case 174: {
            uint8_t n = ReadU8();
            CallBuiltin(ReadU16(), n, true);
            break;
          }
          case 154: {
            uint8_t n = ReadU8();
            ScrValue f = *g_vm.top;
            if (f.type != SCR_BUILTIN_METHOD) {
              Pop();
              Pop();
              g_vm.argCount = n;
              Scr_RaiseError();
            }
            --g_vm.top;
            CallBuiltin(static_cast<uint32_t>(f.u.intValue), n, true);
            break;
          }

          // Waits and notifies.
          case 121:
            Wait();
            // The suspended thread hands control back like one that has returned. If it was
            // started from script in this invocation, the starter continues with its next
            // instruction.
            if (FinishThreadStart(g_vm.localId)) return g_vm.localId;
            break;
          case 99:
            Scr_SuspendForWait(0, true);
            if (FinishThreadStart(g_vm.localId)) return g_vm.localId;
            break;
          case 133: case 164: {
            // Opcode 164 carries a 2-byte operand that is not used here.
            if (op == 164) g_vm.pos += 2;
            ScrValue object = *g_vm.top;
            ScrValue name = *(g_vm.top - 1);
            if (!IsPlainObject(object) || name.type != SCR_STRING) Scr_RaiseError();
            g_vm.top -= 2;
            Scr_SuspendForNotify(object.u.objectValue, name.u.stringValue);
            Scr_RemoveRefToObject(object.u.objectValue);
            if (FinishThreadStart(g_vm.localId)) return g_vm.localId;
            break;
          }
          case 87: {
            ScrValue object = *g_vm.top;
            ScrValue name = *(g_vm.top - 1);
            if (!IsPlainObject(object) || name.type != SCR_STRING) Scr_RaiseError();
            g_vm.top -= 2;
            Scr_RegisterEndTrigger(object.u.objectValue, g_vm.localId, name.u.stringValue);
            break;
          }
          case 104: {
            ScrValue object = *g_vm.top;
            ScrValue name = *(g_vm.top - 1);
            if (!IsPlainObject(object) || name.type != SCR_STRING) Scr_RaiseError();
            // Points at the argument just below the name; the arguments continue downwards to the
            // marker. All of them stay on the stack during delivery and are released afterwards.
            ScrValue* args = g_vm.top - 2;
            g_frames[g_vm.depth].returnPos = g_vm.pos;
            Scr_DeliverNotify(object.u.objectValue, name.u.stringValue, args);
            g_vm.pos = g_frames[g_vm.depth].returnPos;
            Pop();
            Pop();
            while (g_vm.top > g_stack && g_vm.top->type != SCR_PRECODEPOS) Pop();
            // Drops the marker without a release.
            --g_vm.top;
            break;
          }
          default:
            break;  // bytes outside the opcode set step over themselves
        }
      }
    } catch (const ScrErrorUnwind&) {
      // Takes back scratch blocks that an interrupted builtin had no chance to free.
      Hunk_ScratchSetMark(scratchMark);
      if (g_vm.killThread) {
        // Cleared first, so that a later ordinary error is recovered from and does not end another
        // thread.
        g_vm.killThread = false;
        if (KillThread()) return g_vm.localId;
        continue;
      }
      Recover();
    }
  }
}

// Runs localId with the topmost argCount values as arguments and leaves one result in their place.
// The invocation state saved below is put back afterwards, so builtins can call this while a
// script is running.
ScrVariableId Scr_ExecuteCall(ScrVariableId localId, const uint8_t* pos, int32_t argCount) {
  if (g_vm.argCount) Scr_ClearPendingArgs();
  // A nested call uses two frame entries, the separator and its own, so the limit lies one lower
  // than for a call from script. The arguments are still consumed and undefined is left as the
  // result.
  if (g_vm.depth >= SCR_MAX_CALL_DEPTH - 2) {
    Scr_EndThreadObject(localId);
    for (int32_t i = 0; i < argCount; ++i) Pop();
    g_vm.pushedCount -= argCount;
    PushUndefinedForRecovery();
    ++g_vm.pushedCount;
    return localId;
  }
  const uint8_t* savedPos = g_vm.pos;
  const ScrVariableId savedLocal = g_vm.localId;
  const int32_t savedLocalCount = g_vm.localCount;
  ScrValue* const savedBase = g_vm.threadStartBase;
  const int32_t savedNested = g_vm.nestedThreadStarts;
  const int32_t savedPushed = g_vm.pushedCount;
  // A builtin keeps its return position in the current entry. The separator moves the write of
  // returnPos below to the next entry, so that position survives.
  const bool separator = g_vm.depth != 0;
  if (separator) {
    g_frames[g_vm.depth].localCount = g_vm.localCount;
    ++g_vm.depth;
    g_frames[g_vm.depth].localId = 0;
  }
  g_frames[g_vm.depth].returnPos = pos;
  ++g_vm.depth;
  g_frames[g_vm.depth].localId = localId;
  g_vm.localId = localId;
  g_vm.localCount = 0;
  // Counting starts afresh, so that FinishThreadStart recognises the end of this thread as the end
  // of this invocation.
  g_vm.nestedThreadStarts = 0;
  g_vm.pos = pos;
  ScrValue* base = g_vm.top - argCount;
  // The slot under the arguments belongs to the caller. It serves as the marker during the run and
  // gets its type back afterwards.
  const int32_t savedTag = base->type;
  base->type = SCR_PRECODEPOS;
  g_vm.threadStartBase = base;
  g_vm.pushedCount = 0;
  ScrVariableId thread = Scr_Interpret();
  base->type = savedTag;
  g_vm.top = base + 1;
  // The arguments are gone and one result has been added: with 2 values pushed and 2 arguments the
  // count becomes 1.
  g_vm.pushedCount = savedPushed - argCount + 1;
  g_vm.pos = savedPos;
  g_vm.localId = savedLocal;
  g_vm.localCount = savedLocalCount;
  g_vm.threadStartBase = savedBase;
  g_vm.nestedThreadStarts = savedNested;
  ClearScratch();
  if (separator) --g_vm.depth;
  return thread;
}

namespace {
// Runs the function at offset on a new thread of self; its result is left on top.
ScrVariableId RunOnNewThread(uint32_t offset, ScrVariableId self, int32_t argCount) {
  // Only an outermost call restarts the loop timer. Script started from a builtin shares the time
  // of the script that called it.
  if (g_vm.depth == 0) Scr_ResetLoopTimer();
  ScrVariableId thread = Scr_AllocThread(Scr_AddRefToObject(self));
  Scr_ExecuteCall(thread, Scr_ProgramAddress(offset), argCount);
  return thread;
}
}  // namespace

// Discards the result. The returned handle stands for a reference to the thread, to be given back
// through Scr_ReleaseThread.
ScrThreadHandle Scr_StartThread(uint32_t offset, ScrVariableId self, int32_t argCount) {
  ScrVariableId thread = RunOnNewThread(offset, self, argCount);
  Pop();
  --g_vm.pushedCount;
  return static_cast<ScrThreadHandle>(thread);
}
ScrThreadHandle Scr_StartLevelThread(uint32_t offset, int32_t argCount) { return Scr_StartThread(offset, Scr_GetLevelObject(), argCount); }
ScrThreadHandle Scr_StartEntityThread(int32_t number, int32_t objectClass, uint32_t offset, int32_t argCount) {
  return Scr_StartThread(offset, Scr_GetEntityObject(number, objectClass), argCount);
}
void Scr_RunFunction(uint32_t offset, ScrVariableId self, int32_t argCount) {
  Scr_RemoveRefToObject(RunOnNewThread(offset, self, argCount));
  // Turns the result from a pushed value into a pending argument, so the caller reads it the way a
  // builtin reads its arguments. The thread's reference is already released by then.
  ++g_vm.argCount;
  --g_vm.pushedCount;
}
void Scr_RunLevelFunction(uint32_t offset, int32_t argCount) { Scr_RunFunction(offset, Scr_GetLevelObject(), argCount); }
void Scr_ReleaseThread(ScrThreadHandle handle) { Scr_RemoveRefToObject(handle); }
