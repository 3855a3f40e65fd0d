#pragma once
// The interpreter's state as its own parts (interpreter, threads, builtin interface) share it.
#include "script/scr_vm.h"

struct ScrVmState {
  const uint8_t* pos;
  const uint8_t* opStart;  // just after the current opcode byte
  uint8_t opcode;
  ScrVariableId localId;
  int32_t localCount;
  ScrValue* top;
  ScrValue* threadStartBase;
  int32_t nestedThreadStarts;
  uint32_t* localStackPtr;  // the newest local's entry
  int32_t depth;
  int32_t argCount;
  int32_t pushedCount;
  int32_t recoveryIndex;
  int32_t loopTimerStart;
  bool allowLongLoops;
  bool killThread;  // the pending error ends the thread (a stack ran full)
  int32_t loading;
  int32_t notifying;
  uint32_t scratchVar;
};

extern ScrVmState g_vm;
extern ScrValue g_stack[SCR_VALUE_STACK_SIZE];
extern uint32_t g_localStack[SCR_LOCAL_STACK_SIZE];
extern ScrCallFrame g_frames[SCR_MAX_CALL_DEPTH];

// Thrown by a script error inside an active call; caught at the invocation's recovery point.
struct ScrErrorUnwind {};

ScrVariableId Scr_Interpret();
int32_t Scr_LoopClock();
void Scr_PushChecked(const ScrValue& v);  // the native pushers' push
inline ScrValue* Scr_StackLimit() { return &g_stack[SCR_VALUE_STACK_SIZE - 1]; }

// Threads (scr_threads.cpp) used by the interpreter.
ScrSavedStack* Scr_SaveThreadStack(ScrValue* top, const uint8_t* resumePos);
void Scr_RestoreThreadStack(ScrVariableId thread, ScrSavedStack* block);
void Scr_SuspendForWait(uint32_t frames, bool endOfFrame);
void Scr_SuspendForNotify(ScrVariableId object, ScrStringId name);
void Scr_RegisterEndTrigger(ScrVariableId object, ScrVariableId localId, ScrStringId name);
void Scr_FreeSavedStack(ScrSavedStack* block);
const uint8_t* Scr_EndOpcodePosition();

// The runtime's roots for the archive: 0 level, 1 global, 2 time-wait, 3 owner, 4 notify,
// 5 parked-thread map.
ScrVariableId* Scr_RuntimeRoot(int32_t which);
void Scr_SetTime(uint32_t time);
// Code positions the loader saw: function starts and instruction boundaries.
bool Scr_IsFunctionStart(const uint8_t* pos);
bool Scr_IsInstructionBoundary(const uint8_t* pos);
