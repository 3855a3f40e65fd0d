#pragma once
// Renderer services that the core calls. The server never creates a render device or a render
// thread, so most of these do nothing here.
#include <atomic>
#include <cstdint>

// The render thread's hand-off around long main-thread work.
int32_t R_SuspendRemoteScreenUpdates();
void R_ResumeRemoteScreenUpdates(int32_t depth);

// The part of the limit-warning state that a report reads before anything else: the renderer
// frame counter, the frame last seen by the rate estimate and each kind's next allowed frame.
constexpr int32_t R_LIMIT_WARNING_KINDS = 95;
struct LimitWarningGate {
  std::atomic<uint32_t> frameCount;
  std::atomic<uint32_t> lastSeenFrame;
  std::atomic<uint32_t> nextAllowedFrame[R_LIMIT_WARNING_KINDS];
};
extern LimitWarningGate g_limitWarningGate;

// The whole report: frame-rate estimate, quiet-window test and composing.
void R_ComposeLimitWarning(int32_t kind, ...);

// Rate-limited limit warning (kind 60: "worker command size exceeded for %s\n"). A report in
// its quiet window is decided at the call site: with the estimate's frame unmoved the estimate
// changes nothing, so two loads settle it without a call. Kinds outside 0..94 are ignored.
template <typename... Args>
inline void R_ReportLimitWarning(int32_t kind, Args... args) {
  if (static_cast<uint32_t>(kind) >= static_cast<uint32_t>(R_LIMIT_WARNING_KINDS)) return;
  const uint32_t frame = g_limitWarningGate.frameCount.load(std::memory_order_relaxed);
  if (frame == g_limitWarningGate.lastSeenFrame.load(std::memory_order_relaxed) &&
      g_limitWarningGate.nextAllowedFrame[kind].load(std::memory_order_relaxed) >= frame)
    return;
  R_ComposeLimitWarning(kind, args...);
}

// True while the render device is lost (until it has been reset).
bool R_IsRenderDeviceLost();
