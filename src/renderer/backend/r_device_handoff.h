#pragma once
// The render thread's hand-off around long main-thread waits. The server never starts a
// render thread, so these return at once.
void R_BeginRemoteScreenUpdate();
void R_EndRemoteScreenUpdate();
void R_GiveBackRenderDevice();
void R_TakeRenderDeviceOwnership();
