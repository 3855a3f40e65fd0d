#pragma once
// The main thread's frame loop, frame time and timescale.
#include <cstdint>

void Com_MainLoop [[noreturn]] ();
void Com_RunFrame();
// How long the main loop may wait beyond its fixed sleep (0: not at all).
uint32_t Com_IdleWaitMsec();
void Com_RunFrameBody();
void Com_EventLoop();
void Com_DispatchPackets();
void SV_ReadNetworkPackets();
// Server-bound loopback packets are read up to this server time at least.
void Com_RaiseLoopbackReadDeadline(int32_t time);
int32_t Com_GetLoopbackReadDeadline();

int32_t Com_ComputeFrameMsec();  // step 5 of the frame: measured, clamped milliseconds
int32_t Com_ScaleFrameTime(int32_t msec);
void Com_SetTimescaleRamp(float from, float to, int32_t msec);
void Com_StepTimescaleRamp(int32_t msec);
void Com_SetTimescale(float timescale);
float Com_GetTimescale();
float Com_GetTimescaleFactor();
bool Com_IsTimescaleRampActive();
void Com_StopTimescaleRamp();
void Com_ResetFrameTime();
int32_t Com_GetLastFrameTime();
void Com_SetLastFrameTimeForTest(int32_t time);
void Com_SyncDatabase();
int64_t Com_GetFrameCount();
