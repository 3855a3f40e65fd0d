#pragma once
// The render device lock: one re-entrant lock for all device work. The main thread waits in
// 1 ms slices and pumps window messages between them; other threads simply wait. The release
// is R_ReleaseDeviceLock (renderer/backend/r_loading_hooks.h).

void R_LockDevice();
void R_LockDeviceOnMainThread();

// Clears the frame tables of the client-side rendering code (the renderer's reset runs it first).
void R_ResetFrameTables();
// Tests: the message pump of the main thread's wait (null: the real one), what the reset clears.
void R_SetDeviceLockPumpForTest(void (*pump)());
const unsigned char* R_GetFrameTablesForTest();
void R_FillFrameTablesForTest(unsigned char value);
