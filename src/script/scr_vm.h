#pragma once
// The script interpreter, its threads, waits and notifies, and the builtin calling interface.
// Everything runs on the server thread.
#include <cstdint>

#include "script/scr_value.h"

struct XAnimTree;

using ScrThreadHandle = uint16_t;
using ScrBuiltinHandler = void (*)();
using ScrBuiltinMethodHandler = void (*)(uint32_t entityRef);

constexpr int32_t SCR_VALUE_STACK_SIZE = 2048;
constexpr int32_t SCR_LOCAL_STACK_SIZE = 2045;
constexpr int32_t SCR_MAX_CALL_DEPTH = 32;
constexpr int32_t SCR_MAX_FUNCTION_BUILTINS = 605;
constexpr int32_t SCR_MAX_METHOD_BUILTINS = 1066;
constexpr uint32_t SCR_METHOD_BASE = 0x8000;
constexpr uint32_t SCR_TIME_MASK = 0xFFFFFF;

struct ScrCallFrame {
  const uint8_t* returnPos;
  ScrVariableId localId;
  int32_t localCount;
  ScrValue* threadStartBase;
  ScrValue* prevThreadStartBase;
  int32_t savedBaseType;
};

// A suspended thread's stack: a memory-tree block of 15 + 9 * count bytes.
struct ScrSavedStack {
  const uint8_t* resumePos;
  uint16_t count;
  uint16_t size;
  uint16_t localId;
  uint8_t time;
  uint8_t entries[1];  // count * (type byte, 8-byte payload)
};

// Interpreter entry points.
ScrVariableId Scr_ExecuteCall(ScrVariableId localId, const uint8_t* pos, int32_t argCount);
ScrThreadHandle Scr_StartThread(uint32_t offset, ScrVariableId self, int32_t argCount);
ScrThreadHandle Scr_StartLevelThread(uint32_t offset, int32_t argCount);
ScrThreadHandle Scr_StartEntityThread(int32_t number, int32_t objectClass, uint32_t offset, int32_t argCount);
void Scr_RunFunction(uint32_t offset, ScrVariableId self, int32_t argCount);
void Scr_RunLevelFunction(uint32_t offset, int32_t argCount);
void Scr_ReleaseThread(ScrThreadHandle handle);
void Scr_ResetLoopTimer();
void Scr_AllowLongLoops(bool allow);
void Scr_InitRuntime();
// Tests and the bench read the clock of the loop guard through this seam (null: the system's).
void Scr_SetLoopClock(int32_t (*milliseconds)());

// Threads, waits and notifies.
void Scr_CreateRootObjects();
void Scr_ShutdownRuntime();
void Scr_InitSystem();
void Scr_ShutdownSystem();
bool Scr_IsRunning();
void Scr_RunFrameWaits();
void Scr_RunCurrentWaits();
uint32_t Scr_GetTime();
ScrVariableId Scr_GetLevelObject();
ScrVariableId Scr_GetGlobalObject();
void Scr_DeliverNotify(ScrVariableId object, ScrStringId name, ScrValue* top);
void Scr_EndThreadObject(ScrVariableId localId);

// Builtin registration.
void Scr_RegisterBuiltin(void (*handler)(), uint32_t developer, uint32_t id);
void Scr_ClearBuiltins();
// The handler in the slot of an id (null when empty or out of range), for inspection.
ScrBuiltinHandler Scr_GetBuiltinHandler(uint32_t id);

// Builtin calling interface.
int32_t Scr_ArgCount();
int32_t Scr_ArgType(int32_t i);
const char* Scr_ArgTypeName(int32_t i);
ScrValue* Scr_ArgValue(int32_t i);
int32_t Scr_ArgInt(int32_t i);
float Scr_ArgFloat(int32_t i);
void Scr_ArgVector(int32_t i, float out[3]);
ScrStringId Scr_ArgStringId(int32_t i);
ScrStringId Scr_ArgStringIdOrNone(int32_t i);
const char* Scr_ArgText(int32_t i);
const char* Scr_ArgDisplayText(int32_t i);
ScrStringId Scr_ArgLowerStringId(int32_t i);
ScrStringId Scr_ArgLocalizedId(int32_t i);
const char* Scr_ArgLocalizedText(int32_t i);
ScrVariableId Scr_ArgObject(int32_t i);
uint8_t Scr_ArgObjectKind(int32_t i);
uint32_t Scr_ArgEntityRef(int32_t i);
// With a tree, the animation must come from the tree's anim set.
uint32_t Scr_ArgAnim(int32_t i, const XAnimTree* tree = nullptr);

void Scr_ReturnUndefined();
void Scr_ReturnInt(int32_t n);
void Scr_ReturnFloat(float x);
void Scr_ReturnVector(const float v[3]);
void Scr_ReturnStringId(ScrStringId id);
void Scr_ReturnText(const char* text);
void Scr_ReturnLocalizedText(const char* text);
void Scr_ReturnEntityRef(int32_t number, int32_t objectClass);
void Scr_ReturnAnim(uint32_t value);
void Scr_ReturnNewArray();
void Scr_ReturnNewStruct();
void Scr_AppendToReturnedArray();
void Scr_SetReturnedArrayField(ScrStringId key);
void Scr_SetReturnedObjectField(uint32_t name);
void Scr_ClearPendingArgs();

// Array helpers: the elements' object ids from the array's first child on; 1 on success,
// else 0 with the position reached and the failing element's tag.
int32_t Scr_ArrayToObjects(ScrVariableId array, int32_t max, ScrVariableId* out, int32_t* count, int32_t* failPosition,
                           int32_t* failTag);
// As above, skipping dead entity objects and taking only entity objects.
int32_t Scr_ArrayToEntityObjects(ScrVariableId array, int32_t max, ScrVariableId* out, int32_t* count,
                                 int32_t* failPosition, int32_t* failTag);
// 1 when the object's "origin" field (canonical id 430) holds a vector, copied out.
int32_t Scr_GetObjectVectorField(ScrVariableId object, float out[3]);
void Scr_ResetVectorFieldName();

void Scr_NotifyObject(ScrVariableId object, ScrStringId name, int32_t argCount);
void Scr_NotifyLevel(ScrStringId name, int32_t argCount);
void Scr_NotifyEntity(int32_t number, int32_t objectClass, ScrStringId name, int32_t argCount);
void Scr_SetEntityFieldFromStack(int32_t number, int32_t objectClass, uint32_t name);
void Scr_SetObjectFieldFromStack(ScrVariableId object, uint32_t name);

// Inspection for tests and diagnostics.
int32_t Scr_GetStackDepth();  // occupied slots above slot 0
int32_t Scr_GetCallDepth();
