#pragma once
// The load-progress meter: a fraction that only grows, measured from a baseline.
#include <cstdint>

void DB_ReportLoadProgress(uint32_t done, uint32_t total);
float DB_GetLoadProgress();
// A fresh meter (no baseline, no progress).
void DB_ResetLoadProgress();
