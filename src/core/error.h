#pragma once
// Error raising and the per-thread recovery points.
//
// An error that unwinds is a C++ exception (ComErrorUnwind) thrown by the raise and caught
// at the raising thread's recovery point; a thread arms its point with ComRecoveryScope
// (or Com_RunWithRecovery) so the raise knows whether anything can catch it.
#include <cstdarg>
#include <cstdint>

enum ErrorKind : int32_t {
  ERR_FATAL = 0,
  ERR_DROP = 1,
  ERR_SERVERDISCONNECT = 2,
  ERR_DROP_KEEP_COMMANDS = 3,
  ERR_DROP_4 = 4,
  ERR_DROP_5 = 5,
  ERR_DROP_6 = 6,
  ERR_MESSAGE = 7,
};

// Marks an error text as literal (not a localisation key).
#define ERR_LITERAL "\x1f"

struct ComErrorUnwind {
  int32_t value;  // -1, as the non-local jump's value
};

// The per-thread recovery record kept as thread value 2.
struct ComRecoveryRecord {
  int32_t armedDepth;
};

void Com_RaiseError(int32_t kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Com_ErrorV(int32_t kind, const char* format, va_list args);
[[noreturn]] void Sys_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void Sys_OutOfMemoryError(int32_t code);
// The graphics set-up failed: the start-up texts' box, then the exit with -1.
[[noreturn]] void Sys_DirectXInitError();
// The orderly exit with code 0.
[[noreturn]] void Sys_ExitProcess();
bool Com_IsErrorActive();
bool Com_IsInErrorGuard();
void Com_EnterErrorGuard();
void Com_LeaveErrorGuard();
void Com_CheckPendingError();
// Forgets an error that was raised and never handled, so that it neither fires later nor turns
// the next error into a fatal one (a history load starts clean).
void Com_ClearPendingError();
[[noreturn]] void Com_FatalErrorFromMessage();
const char* Com_GetErrorMessage();
int32_t Com_GetErrorKind();
// Recovery has handled the active error (the count drops by one).
void Com_EndErrorRecovery();

// Recovery points.
bool Com_IsRecoveryArmed();
[[noreturn]] void Com_UnwindToRecoveryPoint();

class ComRecoveryScope {
 public:
  ComRecoveryScope();
  ~ComRecoveryScope();
  ComRecoveryScope(const ComRecoveryScope&) = delete;
  ComRecoveryScope& operator=(const ComRecoveryScope&) = delete;
};

// Runs body at an armed recovery point; false when an error unwound to it.
template <class Body>
bool Com_RunWithRecovery(Body&& body) {
  try {
    ComRecoveryScope scope;
    body();
    return true;
  } catch (const ComErrorUnwind&) {
    return false;
  }
}

// Tests trap the fatal exit: when set, Sys_Error and Sys_OutOfMemoryError call the trap with
// the message (the trap must not return, typically it throws) instead of ending the process.
using SysErrorTrap = void (*)(const char* message);
void Sys_SetErrorTrap(SysErrorTrap trap);
// True (once) when the calling thread's last fatal exit went to the trap: a thread that
// catches what unwinds through it tells the trap's exception from a stray one by this.
bool Sys_TakeTrappedFatalExit();
// Clears the error state (tests only, after a trapped fatal error).
void Com_ResetErrorStateForTest();
