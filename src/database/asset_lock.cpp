/*
 * Takes and drops the writer's side of the asset hash lock by spinning on the two counters, and
 * raises fatal errors only after letting the lock go.
 */
#include "database/asset_lock.h"

#include <cstdarg>
#include <cstdlib>

#include "core/error.h"
#include "core/strings.h"
#include "core/threads.h"
#include "platform/atomic.h"
#include "platform/thread.h"

volatile int32_t g_assetReaderCount;
volatile int32_t g_assetWriterCount;

namespace {
ThreadPrioritySave s_writerPriority;
}  // namespace

void DB_LockWrite() {
  ThreadPrioritySave saved;
  Sys_BoostThreadPriority(&saved);
  for (;;) {
    if (Plat_AtomicLoad32(&g_assetReaderCount) == 0) {
      // A reader counts itself before it looks at the writer count, so checking the readers again
      // after the increment leaves no gap between the two.
      if (Plat_AtomicIncrement32(&g_assetWriterCount) == 1 && Plat_AtomicLoad32(&g_assetReaderCount) == 0) break;
      Plat_AtomicDecrement32(&g_assetWriterCount);
    }
    Plat_Yield();
  }
  s_writerPriority = saved;
}

void DB_UnlockWrite() {
  // Copied out first: once the count drops, the next writer may overwrite the shared save.
  ThreadPrioritySave saved = s_writerPriority;
  Plat_AtomicDecrement32(&g_assetWriterCount);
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
