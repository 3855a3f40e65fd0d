#pragma once
// Threads of the platform layer: created held (they start on resume) and named.
#include <cstdint>

using PlatThreadEntry = void (*)(void* arg);

struct PlatThread;  // opaque

enum PlatThreadPriority : int32_t {
  PLAT_PRIORITY_BELOW_NORMAL = -1,
  PLAT_PRIORITY_NORMAL = 0,
  PLAT_PRIORITY_ABOVE_NORMAL = 1,
  PLAT_PRIORITY_TIME_CRITICAL = 15,
};

// Creates a thread that waits until Plat_ResumeThread; stackBytes 0 = default.
PlatThread* Plat_CreateThread(PlatThreadEntry entry, void* arg, const char* name, uint32_t stackBytes,
                              uint32_t* outThreadId);
void Plat_ResumeThread(PlatThread* thread);
bool Plat_IsThreadResumed(const PlatThread* thread);
// Waits for the thread to end and frees the handle (tests and short-lived threads only).
void Plat_JoinThread(PlatThread* thread);
uint32_t Plat_GetThreadId(const PlatThread* thread);

// The calling thread's id is asked of the system once and then read from thread-local
// storage: the main-thread tests on the scratch and temporary-memory paths run per push.
extern constinit thread_local uint32_t t_platThreadId;
uint32_t Plat_FetchCurrentThreadId();
inline uint32_t Plat_CurrentThreadId() {
  uint32_t id = t_platThreadId;
  return id != 0 ? id : Plat_FetchCurrentThreadId();
}
void Plat_SetCurrentThreadName(const char* name);
void Plat_SetThreadPriority(PlatThread* thread, int32_t priority);
int32_t Plat_GetCurrentThreadPriority();
void Plat_SetCurrentThreadPriority(int32_t priority);

void Plat_Sleep(uint32_t ms);
void Plat_Yield();

// Linux cannot suspend another thread: the fatal path raises a halt flag instead and
// every thread parks itself at its next safe point (sleeps, event waits, explicit checks).
void Plat_HaltOtherThreads();
bool Plat_IsHalting();
// Parks the calling thread forever when a halt was requested by another thread.
void Plat_HaltPoint();
