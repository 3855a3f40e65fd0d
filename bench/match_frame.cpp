// The whole server frame of the sample free-for-all on the sample arena: 18 players (12 bots and
// 6 scripted client stand-ins) and 24 agents fighting, each frame with its packets, the AI's
// perception and thinks, the game frame (movement, weapons, missiles, the agents' AI frames)
// and the snapshots for the clients. Beside it the same match with the AI's frame steps
// switched off, everyone standing still, as the baseline; each run starts from a restarted
// match. Counters: the frame's share of the 50 ms server frame (median, min and max of the
// run's frames; goal: median below 0.25 and max below 0.5), the agents alive when the measured
// frames begin and end, and in the baseline run ai_ratio, the median AI-on frame over the
// median baseline frame.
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

double g_medianOn = 0.0;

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
  if (ai) g_medianOn = median;
  else if (median > 0.0 && g_medianOn > 0.0) state.counters["ai_ratio"] = g_medianOn / median;
}
// Over the runs: the least and the greatest of each figure beside the library's mean and median.
BENCHMARK(BM_MatchFrame)
    ->ArgName("ai")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(200)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });

}  // namespace
