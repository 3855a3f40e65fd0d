// Trace jobs over the sample arena with the dynamic-prop pass asked for, against the same jobs
// without it, as a ratio: with no prop trees (as on the server) and with trees over 512
// brush-shaped props.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench_arena.h"
#include "collision/cm_trace_job.h"
#include "collision_map_writer/cm_map_image.h"
#include "core/hunk.h"
#include "fx/dynent_test_loader.h"  // tests/fx: the props a level loader would place

namespace {

// Shared by both benchmarks in the process; a handle that tests true means the arena is already in
// place.
CmsImageHandle s_arena;

// Can be called at the start of each benchmark: later calls return at once, and the hunk is set up
// only if nothing has given it a base yet.
void InstallArena() {
  if (s_arena) return;
  if (!g_hunk.base) Hunk_Init();
  s_arena = Bench_InstallSampleArena();
}

// The generator is seeded the same on each call, so the two job sets have identical rays and
// differ only in the dynamic-entity flag. Each job points into results, which must therefore
// outlive the jobs and not be resized while they are in use.
std::vector<TraceJob> Jobs(bool dynents, std::vector<TraceJobResult>* results) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> xy(-1400.0f, 1400.0f), z(10.0f, 200.0f), dir(-1.0f, 1.0f);
  std::vector<TraceJob> jobs(512);
  results->assign(jobs.size(), TraceJobResult{});
  for (size_t i = 0; i < jobs.size(); ++i) {
    TraceJob& job = jobs[i];
    std::memset(static_cast<void*>(&job), 0, sizeof(job));
    job.destination = &(*results)[i];
    job.flags = static_cast<uint8_t>(TRACE_JOB_WORLD | (dynents ? TRACE_JOB_DYNAMIC_ENTITIES : 0));
    job.targetEntity = -1;
    job.contentMask = 1;
    job.query.contentMask = 1;
    const float start[3] = {xy(rng), xy(rng), z(rng)};
    float d[3] = {dir(rng), dir(rng), dir(rng) * 0.2f};
    // The small addend keeps the division below finite if all three components come out zero.
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + 1e-6f;
    for (int a = 0; a < 3; ++a) {
      job.start[a] = start[a];
      // Normalizing first makes each ray about 256 units long, whatever direction was drawn.
      job.end[a] = start[a] + d[a] / len * 256.0f;
      job.query.extents.start[a] = job.start[a];
      job.query.extents.end[a] = job.end[a];
    }
    CM_SetupTraceExtents(&job.query.extents);
  }
  return jobs;
}

double RunJobs(const std::vector<TraceJob>& jobs) {
  const auto t0 = std::chrono::steady_clock::now();
  for (const TraceJob& job : jobs) CM_RunTraceJob(&job);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Alternates the two job sets so that both see the same machine state.
void Ratio(benchmark::State& state, bool trees) {
  InstallArena();
  // Declared outside the branch so that the props stay loaded through the timed loop.
  std::unique_ptr<DynEntTestLoader> load;
  if (trees) {
    load = std::make_unique<DynEntTestLoader>(0, 512, 2048.0f, 1024);
    for (uint32_t i = 0; i < 512; ++i) {
      // Matches the jobs' contentMask of 1.
      load->defs_[1][i].contents = 1;
      load->poses_[1][i].radius = 24.0f;
      // A grid of 23 columns, 122 units apart: prop 511 is in column 5, row 22, at x -790, y 1284.
      // The grid thus spans nearly the whole area the rays start in.
      load->Place(1, i, -1400.0f + 122.0f * static_cast<float>(i % 23), -1400.0f + 122.0f * static_cast<float>(i / 23),
                  0.0f, 16.0f);
    }
  }
  std::vector<TraceJobResult> plainResults, dynResults;
  const std::vector<TraceJob> plain = Jobs(false, &plainResults);
  const std::vector<TraceJob> withDynents = Jobs(true, &dynResults);
  double base = 0.0, with = 0.0;
  for (auto _ : state) {
    base += RunJobs(plain);
    with += RunJobs(withDynents);
  }
  // Sums over all iterations are divided, rather than averaging a ratio per pass; 0 stands for no
  // measured base time.
  state.counters["ratio"] = base > 0.0 ? with / base : 0.0;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2 * 512);
}

void BM_DynEntPassWithoutTrees(benchmark::State& state) { Ratio(state, false); }
void BM_DynEntPassWith512Props(benchmark::State& state) { Ratio(state, true); }

}  // namespace

BENCHMARK(BM_DynEntPassWithoutTrees)->MinTime(0.5);
BENCHMARK(BM_DynEntPassWith512Props)->MinTime(0.5);
