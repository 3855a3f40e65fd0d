#pragma once
// The asset hash's reader/writer spin lock: two counters changed with locked instructions and
// polled with a yield. Readers never back off; the writer runs at normal priority at least
// while it holds the lock.
#include <cstdint>

#include "platform/atomic.h"
#include "platform/thread.h"

extern volatile int32_t g_assetReaderCount;
extern volatile int32_t g_assetWriterCount;

// Inline: every asset lookup takes the reader side.
inline void DB_LockRead() {
  Plat_AtomicIncrement32(&g_assetReaderCount);
  while (Plat_AtomicLoad32(&g_assetWriterCount) != 0) Plat_Yield();
}

inline void DB_UnlockRead() { Plat_AtomicDecrement32(&g_assetReaderCount); }

void DB_LockWrite();
void DB_UnlockWrite();
// Drops the writer lock and raises a fatal error (errors under the lock must not keep it).
[[noreturn]] void DB_FatalUnderWriteLock(const char* format, ...) __attribute__((format(printf, 1, 2)));
