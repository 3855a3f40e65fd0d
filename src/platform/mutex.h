#pragma once
// Recursive mutexes (the engine's critical sections are re-entrant for their owner).
#include <cstdint>
struct PlatMutex;  // opaque

PlatMutex* Plat_CreateMutex();
void Plat_DestroyMutex(PlatMutex* mutex);
void Plat_LockMutex(PlatMutex* mutex);
bool Plat_TryLockMutex(PlatMutex* mutex);
void Plat_UnlockMutex(PlatMutex* mutex);

// A recursive mutex that records its owner thread and nesting depth, so that the owner can be
// asked for (the render device lock).
struct PlatOwnedMutex {
  PlatMutex* mutex;
  int32_t owner;  // thread id, -1 when not owned
  int32_t depth;
};
// Creates the mutex on first use; the record starts as {nullptr, -1, 0}.
void Plat_LockOwnedMutex(PlatOwnedMutex* mutex);
void Plat_UnlockOwnedMutex(PlatOwnedMutex* mutex);
// Waits at most `milliseconds` for the mutex; true when it was taken (and recorded as above).
bool Plat_TimedLockOwnedMutex(PlatOwnedMutex* mutex, uint32_t milliseconds);
