#include "database/asset_lock.h"

#include <cstdarg>
#include <cstdlib>

#include "core/error.h"
#include "core/strings.h"
#include "core/threads.h"
#include "platform/atomic.h"
#include "platform/thread.h"

namespace {
volatile int32_t s_readerCount;
volatile int32_t s_writerCount;
ThreadPrioritySave s_writerPriority;
}  // namespace

void DB_LockRead() {
  Plat_AtomicIncrement32(&s_readerCount);
  while (Plat_AtomicLoad32(&s_writerCount) != 0) Plat_Yield();
}

void DB_UnlockRead() { Plat_AtomicDecrement32(&s_readerCount); }

void DB_LockWrite() {
  ThreadPrioritySave saved;
  Sys_BoostThreadPriority(&saved);
  for (;;) {
    if (Plat_AtomicLoad32(&s_readerCount) == 0) {
      if (Plat_AtomicIncrement32(&s_writerCount) == 1 && Plat_AtomicLoad32(&s_readerCount) == 0) break;
      Plat_AtomicDecrement32(&s_writerCount);
    }
    Plat_Yield();
  }
  s_writerPriority = saved;
}

void DB_UnlockWrite() {
  ThreadPrioritySave saved = s_writerPriority;
  Plat_AtomicDecrement32(&s_writerCount);
  Sys_RestoreThreadPriority(&saved);
}

void DB_FatalUnderWriteLock(const char* format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  Com_FormatIntoV(message, sizeof(message), format, args);
  va_end(args);
  DB_UnlockWrite();
  Com_RaiseError(ERR_FATAL, "%s", message);
  std::abort();  // a fatal error does not come back
}
