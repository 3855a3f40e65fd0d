// The render-thread hand-off on the main thread's side.
#include "renderer/backend/r_device_handoff.h"

#include <atomic>

#include "core/dvar.h"
#include "core/threads.h"
#include "core/win/console.h"
#include "core/worker.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "renderer/backend/r_shader_warmup.h"
#include "renderer/backend/r_db_services.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/backend/r_loading_hooks.h"
#include "renderer/backend/r_services.h"
#include "renderer/scene/r_frame_scratch.h"
#include "renderer/scene/r_world.h"

namespace {
// Written by the main thread only, except the acknowledgement (render thread sets, main clears).
bool s_renderThreadPresent;
// Read by other threads waiting in a suspend; written by the main thread only.
std::atomic<int32_t> s_remoteUpdateDepth;
// A flag, not a count: two acknowledgements before WaitForAck consumes one are seen as a single
// one.
std::atomic<int32_t> s_renderThreadAck;
// Set by a finished R_TakeRenderDeviceOwnership and cleared when the device goes back, either
// through R_GiveBackRenderDevice or through the first level of a remote update.
bool s_mainOwnsDevice;
// A mailbox for one frame: null means the slot is free, and R_IssueFrameToRenderThread waits for
// that before it stores the next frame.
std::atomic<FrameData*> s_pendingFrame;
uint32_t s_postedFrames;  // frames handed to the render thread
FrameData* s_currentFrame;
bool s_zoneLoadsSyncedAtIssue;

RenderThreadEvents s_events;

std::atomic<uint32_t> s_framesIssued;
std::atomic<uint32_t> s_framesCompleted;
std::atomic<uint32_t> s_framesCompletedSnapshot;

void CreateEvents() {
  // The wake event doubles as the mark that all four exist, so repeated calls create nothing.
  // deviceReturned differs in its first argument and is the one event reset by hand, in
  // R_TakeRenderDeviceOwnership.
  if (s_events.wake) return;
  s_events.wake = Plat_CreateEvent(false, false);
  s_events.deviceReturned = Plat_CreateEvent(true, false);
  s_events.idle = Plat_CreateEvent(false, false);
  s_events.deviceReleased = Plat_CreateEvent(false, false);
}

// A render thread that never acknowledges must not make the process deaf to a quit request;
// once the depth is 0 the window messages are dispatched as well.
void WaitForAck(bool pumpMessages) {
  while (!s_renderThreadAck.load(std::memory_order_acquire)) {
    if (pumpMessages) Sys_PumpMessages();
    Sys_CheckQuitRequest();
    Plat_Sleep(1);
  }
  // Consumes the acknowledgement, so that the second of two waits in a row, as in EndOneLevel,
  // needs a new one.
  s_renderThreadAck.store(0, std::memory_order_release);
}

// Levels nest and only the step from 0 to 1 signals: two begins in a row leave the depth at 2 with
// one wake.
void BeginOneLevel() {
  if (!Sys_OnMainThread() || !s_renderThreadPresent) return;
  if (s_remoteUpdateDepth.fetch_add(1) != 0) return;
  if (s_mainOwnsDevice) {
    Plat_SetEvent(s_events.deviceReturned);
    s_mainOwnsDevice = false;
  }
  Plat_SetEvent(s_events.wake);
}

// An inner end only lowers the depth. The outermost one waits for an acknowledgement, drops the
// depth to 0, which also frees threads waiting in R_SuspendRemoteScreenUpdates, then waits for a
// second acknowledgement.
void EndOneLevel() {
  if (!Sys_OnMainThread() || !s_renderThreadPresent) return;
  if (s_remoteUpdateDepth != 1) {
    --s_remoteUpdateDepth;
    return;
  }
  WaitForAck(false);
  s_remoteUpdateDepth = 0;
  WaitForAck(true);
}

// Moves the completed count up one by one: with 5 completed and a snapshot of 7 it stores 6, then
// 7. A failed exchange reloads the count, so threads can run this together. The loop ends on
// equality alone, so the count must start at or behind the snapshot.
void RaiseCompletedToSnapshot() {
  uint32_t snapshot = s_framesCompletedSnapshot.load(std::memory_order_acquire);
  uint32_t completed = s_framesCompleted.load(std::memory_order_acquire);
  while (completed != snapshot) {
    if (s_framesCompleted.compare_exchange_weak(completed, completed + 1, std::memory_order_acq_rel))
      completed = completed + 1;
    snapshot = s_framesCompletedSnapshot.load(std::memory_order_acquire);
  }
}

bool FrameSlotFree(const void*) { return s_pendingFrame.load(std::memory_order_acquire) == nullptr; }
}  // namespace

void R_BeginRemoteScreenUpdate() { BeginOneLevel(); }

void R_EndRemoteScreenUpdate() { EndOneLevel(); }

// Returns the depth found on entry, which R_ResumeRemoteScreenUpdates takes to reopen as many
// levels. Only the main thread closes levels here.
int32_t R_SuspendRemoteScreenUpdates() {
  if (!s_renderThreadPresent) return 0;
  int32_t depth = s_remoteUpdateDepth;
  if (!Sys_OnMainThread()) {
    // Off the main thread: wait for the main thread's own ends.
    while (s_remoteUpdateDepth.load() != 0) Plat_Sleep(1);
    return depth;
  }
  while (s_remoteUpdateDepth != 0) EndOneLevel();
  return depth;
}

// Off the main thread this changes nothing, because BeginOneLevel returns there.
void R_ResumeRemoteScreenUpdates(int32_t depth) {
  for (int32_t i = 0; i < depth; ++i) BeginOneLevel();
}

bool R_IsRemoteScreenUpdateActive() { return s_remoteUpdateDepth != 0; }

void R_GiveBackRenderDevice() {
  if (!s_renderThreadPresent || !s_mainOwnsDevice) return;
  Plat_SetEvent(s_events.deviceReturned);
  s_mainOwnsDevice = false;
}

// Waits until the render thread is idle, wakes it, then waits for it to release the device. The
// last wait runs in steps of 1 so that window messages are still handled.
void R_TakeRenderDeviceOwnership() {
  if (Sys_OnBackendThread() || !s_renderThreadPresent || s_mainOwnsDevice) return;
  Plat_WaitEvent(s_events.idle, PLAT_WAIT_INFINITE);
  // Must come before the wake: the event may still be set from an earlier return and would then
  // announce a device that the main thread is about to take.
  Plat_ResetEvent(s_events.deviceReturned);
  Plat_SetEvent(s_events.wake);
  while (!Plat_WaitEvent(s_events.deviceReleased, 1)) Sys_PumpMessages();
  s_mainOwnsDevice = true;
}

void R_WaitForAllWorkerCommands() { Worker_WaitAll(); }

void R_FlagFrameForSync() {
  if (s_currentFrame) s_currentFrame->syncRequested = 1;
}

void R_SyncRenderThread(bool force) {
  // The scratch reset and the warm-up switch come before the early return, so they happen on
  // unforced calls without a sync request too.
  R_ResetFrameScratch();
  R_SetShaderWarmUpEnabled(0);
  if (!force && (!s_currentFrame || !s_currentFrame->syncRequested)) return;
  R_EndSkinnedVertexWrites();
  // From here on the stage marks and R_FlagFrameForSync do nothing until a new current frame is
  // set.
  s_currentFrame = nullptr;
  R_TakeRenderDeviceOwnership();
  if (R_HasDevice()) {
    R_AcquireDeviceLock();
    R_FinishGpuWork();
    R_ReleaseDeviceLock();
  }
}

void R_IssueFrameToRenderThread(uint32_t flags) {
  // Without a render thread a frame is never posted, whatever r_smp_backend says.
  bool useRenderThread = s_renderThreadPresent && r_smp_backend && r_smp_backend->current.enabled &&
                         Dvar_GetBoolByName("sys_smp_allowed");
  if (s_currentFrame) {
    s_currentFrame->useRenderThread = useRenderThread ? 1 : 0;
    s_currentFrame->handoffFlags = flags;
  }
  // On a lost device the frame is neither counted nor posted, though its hand-off fields are
  // already filled in. Pacing by flag 2 comes next and also applies without a render thread.
  if (R_IsRenderDeviceLost()) return;
  if (flags & 2) R_WaitForFrameSlot();
  if (!useRenderThread) return;
  s_zoneLoadsSyncedAtIssue = Sys_AreZoneLoadsSynced();
  if (!s_zoneLoadsSyncedAtIssue) return;
  Worker_HelpUntil(&FrameSlotFree, nullptr, true);
  ++s_postedFrames;
  // The release store makes the frame's contents visible to a thread that loads the pointer with
  // acquire. It precedes the event so that the woken thread finds the frame.
  s_pendingFrame.store(s_currentFrame, std::memory_order_release);
  Plat_SetEvent(s_events.wake);
  Sys_WakeWorkers();
}

void R_MarkFrameStage1Done() {
  if (s_currentFrame) s_currentFrame->stageDone[0] = 1;
}
void R_MarkFrameStage2Done() {
  if (s_currentFrame) s_currentFrame->stageDone[1] = 1;
}
void R_MarkFrameStage3Done() {
  if (s_currentFrame) s_currentFrame->stageDone[2] = 1;
}

void R_WaitForFrameSlot() {
  for (;;) {
    RaiseCompletedToSnapshot();
    // Unsigned subtraction stays right when the counters wrap: issued 1 and completed 0xFFFFFFFF
    // give 2. With 10 issued and 7 completed the caller sleeps; at 8 completed it goes on and its
    // frame becomes number 11.
    uint32_t inFlight = s_framesIssued.load(std::memory_order_acquire) - s_framesCompleted.load(std::memory_order_acquire);
    // Frames complete only on the device side (the render thread publishes them); without
    // either nothing would ever complete, so the frame is counted and nothing waits.
    if (inFlight <= 2 || (!R_HasDevice() && !s_renderThreadPresent)) break;
    Plat_Sleep(1);
  }
  uint32_t issued = s_framesIssued.fetch_add(1, std::memory_order_acq_rel) + 1;
  if (s_currentFrame) s_currentFrame->issuedFrame = issued;
}

// The first wait is for a fence issued earlier, the second for a new one issued behind the work
// submitted so far. After that every issued frame counts as completed.
void R_FinishGpuWork() {
  R_LockGpuFence();
  R_WaitForGpuFence();
  R_IssueGpuFence();
  R_WaitForGpuFence();
  R_UnlockGpuFence();
  RaiseCompletedToSnapshot();
  uint32_t issued = s_framesIssued.load(std::memory_order_acquire);
  s_framesCompletedSnapshot.store(issued, std::memory_order_release);
  s_framesCompleted.store(issued, std::memory_order_release);
}

// Index 0 is never tested and count itself is included, so bits needs count / 32 + 1 words. Index
// 33 is bit 1 of bits[1]. Null bits give no match.
bool R_FindFirstMarkedIndexIn(const uint32_t* bits, uint32_t count, uint32_t* viewIndex) {
  for (uint32_t i = 1; bits && i <= count; ++i) {
    if (bits[i / 32] & (1u << (i % 32))) {
      if (viewIndex) *viewIndex = i;
      return true;
    }
  }
  if (viewIndex) *viewIndex = 0;
  return false;
}

bool R_FindFirstMarkedIndex(const FrameData* frame, uint32_t* viewIndex) {
  return R_FindFirstMarkedIndexIn(frame ? frame->markedIndexBits : nullptr, R_WorldMarkedIndexCount(), viewIndex);
}

FrameData* R_GetCurrentFrameData() { return s_currentFrame; }
void R_SetCurrentFrameData(FrameData* frame) { s_currentFrame = frame; }

const RenderThreadEvents* R_GetRenderThreadEvents() { return &s_events; }
void R_AcknowledgeFromRenderThread() { s_renderThreadAck.store(1, std::memory_order_release); }
int32_t R_GetRemoteUpdateDepth() { return s_remoteUpdateDepth; }
bool R_MainThreadOwnsDevice() { return s_mainOwnsDevice; }

FrameCounters R_GetFrameCounters() {
  return {s_framesIssued.load(), s_framesCompleted.load(), s_framesCompletedSnapshot.load()};
}

bool R_HasRenderThread() { return s_renderThreadPresent; }
void R_SetRenderThreadPresentForTest(bool present) {
  if (present) CreateEvents();
  s_renderThreadPresent = present;
  s_remoteUpdateDepth.store(0);
  s_mainOwnsDevice = false;
  s_renderThreadAck.store(0);
}

void R_SetFrameCountersForTest(uint32_t issued, uint32_t completed, uint32_t completedSnapshot) {
  s_framesIssued.store(issued);
  s_framesCompleted.store(completed);
  s_framesCompletedSnapshot.store(completedSnapshot);
}

// Moves only the snapshot; the completed count follows in the next R_WaitForFrameSlot or
// R_FinishGpuWork.
void R_PublishCompletedFrames(uint32_t completedSnapshot) {
  s_framesCompletedSnapshot.store(completedSnapshot, std::memory_order_release);
}
