#include "core/error.h"

#include <cstdio>
#include <cstring>

#include "core/print.h"
#include "core/strings.h"
#include "core/threads.h"
#include "core/win/console.h"
#include "core/win/msgbox.h"
#include "core/win/startup_texts.h"
#include "core/worker.h"
#include "platform/atomic.h"
#include "platform/process.h"
#include "renderer/backend/r_device_handoff.h"
#include "renderer/backend/r_services.h"
#include "ui/ui_localization.h"

namespace {
char s_errorMessage[4096];
volatile int32_t s_errorEntryDepth;
volatile int32_t s_errorActiveCount;
int32_t s_errorKind;
SysErrorTrap s_errorTrap;
thread_local bool t_trappedFatalExit;

ComRecoveryRecord* CurrentRecoveryRecord() {
  return static_cast<ComRecoveryRecord*>(Sys_GetThreadValue(THREAD_VALUE_ERROR));
}

// A fatal exit from inside the guard: with a test trap installed the guard is left first so
// the trapped test can go on.
[[noreturn]] void FatalFromGuard(const char* message) {
  if (s_errorTrap) {
    Plat_AtomicDecrement32(&s_errorEntryDepth);
    Sys_LeaveCritSect(CRITSECT_ERROR);
  }
  Sys_Error("%s", message);
}
}  // namespace

namespace {
// Remote screen updates suspended by the main thread's error guard, resumed when it is left.
int32_t s_guardRemoteUpdateDepth;
}  // namespace

void Com_EnterErrorGuard() {
  Plat_AtomicIncrement32(&s_errorEntryDepth);
  if (Sys_OnMainThread()) {
    // Worker jobs may still use what the error is about to tear down.
    Worker_WaitAllButPhysicsAndDraw();
    R_WaitForAllWorkerCommands();
    s_guardRemoteUpdateDepth = R_SuspendRemoteScreenUpdates();
    R_FlagFrameForSync();
  }
  Sys_EnterCritSect(CRITSECT_ERROR);
  R_GiveBackRenderDevice();
}

void Com_LeaveErrorGuard() {
  Sys_LeaveCritSect(CRITSECT_ERROR);
  if (Sys_OnMainThread()) {
    R_SyncRenderThread(false);
    R_ResumeRemoteScreenUpdates(s_guardRemoteUpdateDepth);
    s_guardRemoteUpdateDepth = 0;
  }
  Plat_AtomicDecrement32(&s_errorEntryDepth);
}

bool Com_IsErrorActive() { return Plat_AtomicLoad32(&s_errorActiveCount) > 0; }
bool Com_IsInErrorGuard() { return Plat_AtomicLoad32(&s_errorEntryDepth) > 0; }
const char* Com_GetErrorMessage() { return s_errorMessage; }
int32_t Com_GetErrorKind() { return s_errorKind; }

void Com_EndErrorRecovery() {
  if (Plat_AtomicLoad32(&s_errorActiveCount) > 0) Plat_AtomicDecrement32(&s_errorActiveCount);
}

void Com_RaiseError(int32_t kind, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Com_ErrorV(kind, format, args);
  va_end(args);
}

void Com_ErrorV(int32_t kind, const char* format, va_list args) {
  if (Plat_AtomicLoad32(&s_errorEntryDepth) > 0) {
    char message[4096];
    va_list copy;
    va_copy(copy, args);
    Com_FormatIntoV(message, sizeof(message), format, copy);
    va_end(copy);
    Sys_Error("%s", message);
  }
  Com_EnterErrorGuard();
  if (Plat_AtomicLoad32(&s_errorActiveCount) > 0) FatalFromGuard(s_errorMessage);
  if (kind == ERR_MESSAGE && s_errorMessage[0]) {
    Com_LeaveErrorGuard();
    return;
  }
  {
    va_list copy;
    va_copy(copy, args);
    Com_FormatIntoV(s_errorMessage, sizeof(s_errorMessage), format, copy);
    va_end(copy);
  }
  // Every error on the database thread or a worker is fatal: nothing recovers there.
  if (Sys_OnDatabaseThread()) {
    const char* localised = Loc_LocalizeMessage(s_errorMessage, "error message", 1);
    FatalFromGuard(localised ? localised : s_errorMessage);
  }
  if (kind >= ERR_DROP_4 && kind <= ERR_DROP_6) kind = ERR_DROP;
  if (kind == ERR_MESSAGE) {
    Sys_ConsoleOutput("\n==========================\n");
    Sys_ConsoleOutput(s_errorMessage);
    Sys_ConsoleOutput("\n==========================\n");
    Com_LeaveErrorGuard();
    return;
  }
  Plat_AtomicIncrement32(&s_errorActiveCount);
  s_errorKind = kind;
  Com_LeaveErrorGuard();
  Com_UnwindToRecoveryPoint();
}

void Com_CheckPendingError() {
  if (Plat_AtomicLoad32(&s_errorActiveCount) == 0) return;
  Com_EnterErrorGuard();
  Com_LeaveErrorGuard();
  Com_UnwindToRecoveryPoint();
}

void Com_ClearPendingError() {
  s_errorMessage[0] = 0;
  Plat_AtomicStore32(&s_errorActiveCount, 0);
  s_errorKind = 0;
}

void Com_FatalErrorFromMessage() { Sys_Error("%s", s_errorMessage); }

bool Com_IsRecoveryArmed() {
  ComRecoveryRecord* record = CurrentRecoveryRecord();
  return record && record->armedDepth > 0;
}

void Com_UnwindToRecoveryPoint() {
  if (!Com_IsRecoveryArmed()) {
    // Nothing on this thread can catch the error: it cannot be recovered from.
    Sys_Error("%s", s_errorMessage);
  }
  throw ComErrorUnwind{-1};
}

ComRecoveryScope::ComRecoveryScope() {
  ComRecoveryRecord* record = CurrentRecoveryRecord();
  if (!record) {
    // Threads without a slot keep their record in thread-local storage.
    static thread_local ComRecoveryRecord t_record;
    Sys_SetThreadValue(THREAD_VALUE_ERROR, &t_record);
    record = &t_record;
  }
  ++record->armedDepth;
}

ComRecoveryScope::~ComRecoveryScope() {
  ComRecoveryRecord* record = CurrentRecoveryRecord();
  if (record && record->armedDepth > 0) --record->armedDepth;
}

void Sys_SetErrorTrap(SysErrorTrap trap) { s_errorTrap = trap; }

bool Sys_TakeTrappedFatalExit() {
  bool trapped = t_trappedFatalExit;
  t_trappedFatalExit = false;
  return trapped;
}

void Com_ResetErrorStateForTest() {
  s_errorMessage[0] = 0;
  Plat_AtomicStore32(&s_errorActiveCount, 0);
  Plat_AtomicStore32(&s_errorEntryDepth, 0);
  s_errorKind = 0;
}

void Sys_Error(const char* format, ...) {
  char message[4096];
  va_list args;
  va_start(args, format);
  Com_FormatIntoV(message, sizeof(message), format, args);
  va_end(args);
  if (s_errorTrap) {
    t_trappedFatalExit = true;
    s_errorTrap(message);
    Plat_AbortProcess(-1);  // a trap must not return
  }
  Sys_EnterCritSect(CRITSECT_ERROR);  // never left
  Sys_SuspendOtherThreads();
  Com_PrintToChannel(CON_CHANNEL_ERROR, "-----------\nSys_Error: %s\n", message);
  // The text that other threads queued, the banner among them when this is not the main
  // thread, must reach the operator before the process ends.
  Sys_FlushConsoleQueueForExit();
  if (Sys_OnMainThread()) {
    Sys_ConsoleOutput("\n\n");
    Sys_ConsoleOutput(message);
    Sys_ConsoleOutput("\n");
  }
  Sys_SetConsoleReadOnly();
  Plat_ExitProcess(-1);
}

void Sys_DirectXInitError() {
  const char* body = Sys_GetStartupText("WIN_DIRECTX_INIT_BODY");
  if (s_errorTrap) {
    t_trappedFatalExit = true;
    s_errorTrap(body);
    Plat_AbortProcess(-1);
  }
  Sys_EnterCritSect(CRITSECT_FATAL_MSGBOX);  // never left
  Sys_MessageBox(body, Sys_GetStartupText("WIN_DIRECTX_INIT_TITLE"), 0x10, 0);
  Plat_ExitProcess(-1);
}

void Sys_OutOfMemoryError(int32_t code) {
  char text[1024];
  Com_FormatInto(text, sizeof(text), "%s (%d)", Sys_GetStartupText("WIN_OUT_OF_MEM_BODY"), code);
  if (s_errorTrap) {
    t_trappedFatalExit = true;
    s_errorTrap(text);
    Plat_AbortProcess(-1);
  }
  Sys_EnterCritSect(CRITSECT_FATAL_MSGBOX);  // never left
  Sys_MessageBox(text, Sys_GetStartupText("WIN_OUT_OF_MEM_TITLE"), 0x10, 0);
  Plat_ExitProcess(-1);
}
