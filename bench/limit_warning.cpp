// A limit warning on its suppressed path (no frame begun, or the kind inside its quiet window),
// reported from three threads at once like the server thread and two workers, against a fair
// baseline: an out-of-line variadic call that does one relaxed 32-bit load and compare with the
// same arguments. "Ratio" is the time of a report as the callers write it (its quiet test in
// line) / baseline time in the same run (goal: at most 2); "OutOfLineRatio" is the same for
// the out-of-line report alone; "Composed" counts warnings formatted during the run (must be 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <vector>

#include "core/threads.h"
#include "renderer/backend/r_limit_warnings.h"
#include "renderer/backend/r_services.h"

namespace {

std::atomic<uint32_t> g_baselineWord{0};
std::atomic<uint32_t> g_baselineHits{0};

__attribute__((noinline)) void BaselineReport(int32_t kind, ...) {
  if (g_baselineWord.load(std::memory_order_relaxed) >= static_cast<uint32_t>(kind)) return;
  g_baselineHits.fetch_add(1, std::memory_order_relaxed);
}

constexpr int kCallsPerPass = 4096;

// Both are reached through pointers the optimiser cannot see through, so each call is a real
// out-of-line call on either side.
using ReportFunction = void (*)(int32_t, ...);
ReportFunction volatile g_warning = &R_ComposeLimitWarning;
ReportFunction volatile g_baseline = &BaselineReport;

// range(0): 0 = frame counter unmoved, 1 = the kind inside its quiet window.
void Prepare(const benchmark::State& state) {
  R_ResetLimitWarningsForTest();
  if (state.range(0) == 1) {
    R_SetFrameCountForTest(10);
    R_ReportLimitWarning(60, "setup");  // composes once; quiet for the rest of frame 10
  }
}

void BM_SuppressedWarningVersusBaseline(benchmark::State& state) {
  g_baselineWord.store(0xFFFFFFFFu);
  const uint32_t composedBefore = R_GetComposedWarningCount();
  std::chrono::nanoseconds warning{0};
  std::chrono::nanoseconds outOfLine{0};
  std::chrono::nanoseconds baseline{0};
  const ReportFunction outOfLineCall = g_warning;
  const ReportFunction baselineCall = g_baseline;
  const char* volatile name = "gen drawsurfs";
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kCallsPerPass; ++i) R_ReportLimitWarning(60, name);
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < kCallsPerPass; ++i) baselineCall(60, name);
    auto t2 = std::chrono::steady_clock::now();
    for (int i = 0; i < kCallsPerPass; ++i) outOfLineCall(60, name);
    auto t3 = std::chrono::steady_clock::now();
    warning += t1 - t0;
    baseline += t2 - t1;
    outOfLine += t3 - t2;
  }
  const double base = static_cast<double>(baseline.count() ? baseline.count() : 1);
  state.counters["Ratio"] =
      benchmark::Counter(static_cast<double>(warning.count()) / base, benchmark::Counter::kAvgThreads);
  state.counters["OutOfLineRatio"] =
      benchmark::Counter(static_cast<double>(outOfLine.count()) / base, benchmark::Counter::kAvgThreads);
  state.counters["Composed"] =
      benchmark::Counter(static_cast<double>(R_GetComposedWarningCount() - composedBefore), benchmark::Counter::kAvgThreads);
  state.SetItemsProcessed(state.iterations() * kCallsPerPass);
}

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Max(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

BENCHMARK(BM_SuppressedWarningVersusBaseline)
    ->Arg(0)
    ->Arg(1)
    ->Setup(Prepare)
    ->Threads(3)
    ->Repetitions(7)
    ->ComputeStatistics("min", Min)
    ->ComputeStatistics("max", Max)
    ->UseRealTime();

// Main thread set-up once for the whole program.
const bool g_ready = [] {
  Sys_InitMainThread();
  return true;
}();

}  // namespace
