// The whole server frame of the sample free-for-all on the sample arena: 18 players (12 bots and
// 6 scripted client stand-ins) and 24 agents fighting, each frame with its packets, the AI's
// perception and thinks, the game frame (movement, weapons, missiles, the agents' AI frames)
// and the snapshots for the clients. Beside it the same match with the AI's frame steps
// switched off, everyone standing still, as the baseline; each run starts from a restarted
// match. Counters: the frame's share of the 50 ms server frame (median, min and max of the
// run's frames; goal: median below 0.25 and max below 0.5), the agents alive when the measured
// frames begin and end, and in each baseline run pair_ratio, its AI-on partner's median frame
// over its own. The AI-on and baseline runs take turns (on, off, on, off, ...), so a slow spell
// of the machine lands on both sides, and the last baseline run carries ai_ratio: the median of
// every AI-on frame of all runs over the median of every baseline frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/match_harness.h"

namespace {

// Each run restarts the match (the sample script's agents do not come back once killed) and
// plays this long with the AI on before its frames are measured: everyone is in and the fights
// are under way.
constexpr int32_t kWarmUpFrames = 100;
constexpr double kFrameMs = 50.0;

constexpr int32_t kRuns = 5;

double g_medianOn = 0.0;
std::vector<double> g_allOn;
std::vector<double> g_allOff;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

void EnsureMatch() {
  static bool started = false;
  if (started) return;
  started = true;
  std::string why;
  if (!MatchHarness::Start(MatchHarness::Options{}, &why)) {
    std::fprintf(stderr, "match harness: %s\n", why.c_str());
    std::exit(1);
  }
}

void Play(int32_t frames, bool ai) {
  for (int32_t i = 0; i < frames; ++i) {
    MatchHarness::DriveStandIns(ai);
    MatchHarness::Frame();
  }
}

void BM_MatchFrame(benchmark::State& state) {
  EnsureMatch();
  const bool ai = state.range(0) != 0;
  MatchHarness::Restart();
  Play(kWarmUpFrames, true);
  SV_SetAIFramesOn(ai);
  const int32_t agentsAtStart = MatchHarness::LivingAgents();
  std::vector<double> ms;
  for (auto _ : state) {
    MatchHarness::DriveStandIns(ai);
    const auto start = std::chrono::steady_clock::now();
    MatchHarness::Frame();
    const double spent = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(spent / 1000.0);
    ms.push_back(spent);
  }
  SV_SetAIFramesOn(true);
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2];
  state.counters["median_share"] = median / kFrameMs;
  state.counters["min_share"] = ms.front() / kFrameMs;
  state.counters["max_share"] = ms.back() / kFrameMs;
  state.counters["bots"] = MatchHarness::ActiveBots();
  state.counters["stand_ins"] = MatchHarness::ActiveStandIns();
  state.counters["agents_first"] = agentsAtStart;
  state.counters["agents_last"] = MatchHarness::LivingAgents();
  std::vector<double>& all = ai ? g_allOn : g_allOff;
  all.insert(all.end(), ms.begin(), ms.end());
  if (ai) {
    g_medianOn = median;
  } else {
    if (median > 0.0 && g_medianOn > 0.0) state.counters["pair_ratio"] = g_medianOn / median;
    const double off = Median(g_allOff);
    if (state.range(1) == kRuns - 1 && off > 0.0) state.counters["ai_ratio"] = Median(g_allOn) / off;
  }
}
BENCHMARK(BM_MatchFrame)
    ->ArgNames({"ai", "run"})
    ->Apply([](benchmark::internal::Benchmark* b) {
      for (int32_t run = 0; run < kRuns; ++run) {
        b->Args({1, run});
        b->Args({0, run});
      }
    })
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
