#pragma once
// The main thread's side of the render-thread hand-off: remote screen updates while the main
// thread is blocked, device hand-overs, frame posting and pacing. The server never starts a
// render thread, so every step of the protocol returns at once here.
#include <cstdint>

#include "renderer/scene/r_scene.h"  // FrameData, the front end's frame record

void R_BeginRemoteScreenUpdate();
void R_EndRemoteScreenUpdate();
// R_SuspendRemoteScreenUpdates / R_ResumeRemoteScreenUpdates are in r_services.h.
bool R_IsRemoteScreenUpdateActive();
void R_GiveBackRenderDevice();
void R_TakeRenderDeviceOwnership();
void R_WaitForAllWorkerCommands();
void R_FlagFrameForSync();
// Clears the per-frame scratch; unless forced, finishes a frame only when it asked for a sync.
void R_SyncRenderThread(bool force);
void R_IssueFrameToRenderThread(uint32_t flags);
void R_MarkFrameStage1Done();
void R_MarkFrameStage2Done();
void R_MarkFrameStage3Done();
void R_WaitForFrameSlot();
void R_FinishGpuWork();
// The first index from 1 whose bit is set among the indices the world in use covers; stores it
// (0 when none) in viewIndex when given.
bool R_FindFirstMarkedIndex(const FrameData* frame, uint32_t* viewIndex);
bool R_FindFirstMarkedIndexIn(const uint32_t* bits, uint32_t count, uint32_t* viewIndex);

FrameData* R_GetCurrentFrameData();
void R_SetCurrentFrameData(FrameData* frame);

// The render thread's side of the protocol, for a test thread that plays it.
struct RenderThreadEvents {
  struct PlatEvent* wake;
  struct PlatEvent* deviceReturned;
  struct PlatEvent* idle;
  struct PlatEvent* deviceReleased;
};
const RenderThreadEvents* R_GetRenderThreadEvents();
void R_AcknowledgeFromRenderThread();
int32_t R_GetRemoteUpdateDepth();
bool R_MainThreadOwnsDevice();
struct FrameCounters {
  uint32_t issued;
  uint32_t completed;
  uint32_t completedSnapshot;
};
FrameCounters R_GetFrameCounters();
// Tests: a render thread takes part (events created on first use), and the frame counters.
void R_SetRenderThreadPresentForTest(bool present);
// Whether a render thread takes part (never on the server).
bool R_HasRenderThread();
void R_SetFrameCountersForTest(uint32_t issued, uint32_t completed, uint32_t completedSnapshot);
void R_PublishCompletedFrames(uint32_t completedSnapshot);
