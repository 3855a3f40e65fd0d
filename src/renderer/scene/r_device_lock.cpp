/*
 * Takes the device lock in a way that suits the calling thread, and keeps a block of frame tables
 * that is zeroed as a whole, flag byte included.
 */
#include "renderer/scene/r_device_lock.h"

#include <cstring>

#include "core/threads.h"
#include "core/win/console.h"
#include "platform/mutex.h"
#include "renderer/backend/r_loading_hooks.h"

namespace {
constexpr int kFrameTableSize = 256;
unsigned char s_frameTables[kFrameTableSize + 1];  // the table, then its flag byte
void PumpWindowMessages() { Sys_PumpMessages(); }
void (*s_pump)() = PumpWindowMessages;
}  // namespace

void R_SetDeviceLockPumpForTest(void (*pump)()) { s_pump = pump ? pump : PumpWindowMessages; }

void R_LockDeviceOnMainThread() {
  // Never more than one slice without dispatching window messages.
  while (!Plat_TimedLockOwnedMutex(R_GetDeviceLockRecord(), 1)) s_pump();
}

void R_LockDevice() {
  // A main thread that simply blocked would leave its windows unresponsive for as long as another
  // thread held the lock.
  if (Sys_OnMainThread()) {
    R_LockDeviceOnMainThread();
    return;
  }
  R_AcquireDeviceLock();
}

void R_ResetFrameTables() { std::memset(s_frameTables, 0, sizeof s_frameTables); }
const unsigned char* R_GetFrameTablesForTest() { return s_frameTables; }
void R_FillFrameTablesForTest(unsigned char value) { std::memset(s_frameTables, value, sizeof s_frameTables); }
