// The load-progress meter.
#include "database/db_load_progress.h"

#include <algorithm>

namespace {
// Turns reports of done and total into a fraction that never falls until the reset. The first
// nonzero report more than 200 short of its total only sets the baseline.
bool s_hasBaseline;
uint32_t s_baseline;
float s_progress;
}  // namespace

void DB_ReportLoadProgress(uint32_t done, uint32_t total) {
  if (!s_hasBaseline) {
    // A report well short of its total starts the measure there.
    if (done != 0 && static_cast<uint64_t>(done) + 200 < total) {
      s_baseline = done;
      s_hasBaseline = true;
    }
    return;
  }
  // With a baseline of 500, a report of 1100 of 2000 counts as 600 of 1500, giving 0.4.
  if (s_baseline < done && s_baseline < total) {
    done -= s_baseline;
    total -= s_baseline;
  }
  if (total == 0) return;
  const float fraction = static_cast<float>(std::min(done, total)) / static_cast<float>(total);
  if (fraction > s_progress) s_progress = fraction;
}

float DB_GetLoadProgress() { return s_progress; }

void DB_ResetLoadProgress() {
  s_hasBaseline = false;
  s_baseline = 0;
  s_progress = 0.0f;
}
