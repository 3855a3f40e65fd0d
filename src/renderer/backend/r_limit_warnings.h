#pragma once
// Rate-limited limit warnings. The renderer frame counter is advanced only by a drawn frame.
#include <cstdint>

struct Dvar;

constexpr int32_t R_WARNING_KIND_COUNT = 95;
constexpr int32_t R_WARNING_TEXT_SIZE = 1024;

extern const Dvar* r_warningRepeatDelay;

void R_RegisterWarningDvars();
// Frames per second measured over the last frame, 0 when it cannot be measured.
float R_EstimateFrameRate();
// R_ReportLimitWarning(kind, ...) is declared with the core's renderer services.
uint32_t R_GetFrameCount();
uint32_t R_GetNextAllowedWarningFrame(int32_t kind);
// Warnings composed so far (the suppressed path composes nothing).
uint32_t R_GetComposedWarningCount();

// Tests: the frame counter, the clock (null: Sys_Milliseconds) and a fresh state.
void R_SetFrameCountForTest(uint32_t frame);
void R_SetWarningClockForTest(int32_t (*clock)());
void R_ResetLimitWarningsForTest();
