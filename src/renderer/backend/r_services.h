#pragma once
// Renderer services that the core calls. The server never creates a render device or a render
// thread, so most of these do nothing here.
#include <cstdint>

// The render thread's hand-off around long main-thread work.
int32_t R_SuspendRemoteScreenUpdates();
void R_ResumeRemoteScreenUpdates(int32_t depth);

// Rate-limited limit warning (index 60: "worker command size exceeded for %s\n").
void R_ReportLimitWarning(int32_t warning, ...);

// True while the render device is lost (until it has been reset).
bool R_IsRenderDeviceLost();
