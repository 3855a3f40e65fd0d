#pragma once
// Recursive mutexes (the engine's critical sections are re-entrant for their owner).
struct PlatMutex;  // opaque

PlatMutex* Plat_CreateMutex();
void Plat_DestroyMutex(PlatMutex* mutex);
void Plat_LockMutex(PlatMutex* mutex);
bool Plat_TryLockMutex(PlatMutex* mutex);
void Plat_UnlockMutex(PlatMutex* mutex);
