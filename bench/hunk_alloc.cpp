// Hunk temporary blocks and scratch pushes against malloc/free of the same sizes, nested and
// released in reverse order as the engine uses them. BM_HunkVersusMalloc times both in one
// run and reports malloc's time over the hunk's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "core/hunk.h"
#include "core/scratch.h"
#include "core/threads.h"

namespace {
// A nesting of mixed sizes: small records, text lines, a few file-sized buffers.
constexpr size_t kSizes[] = {48, 200, 16, 1024, 96, 4000, 64, 300, 12000, 32, 640, 128, 2048, 24, 800, 256};
constexpr int kDepth = static_cast<int>(sizeof(kSizes) / sizeof(kSizes[0]));

void SetUpMemory() {
  static bool s_ready = false;
  if (s_ready) return;
  Sys_InitMainThread();  // scratch pushes of the main thread take the bottom
  Hunk_Init();
  Hunk_ScratchInit();
  s_ready = true;
}

void HunkTempRound() {
  void* blocks[kDepth];
  for (int i = 0; i < kDepth; ++i) {
    blocks[i] = Hunk_AllocateTempMemory(kSizes[i]);
    benchmark::DoNotOptimize(blocks[i]);
  }
  for (int i = kDepth - 1; i >= 0; --i) Hunk_FreeTempMemory(blocks[i]);
}

void ScratchRound() {
  ScratchHandle handles[kDepth];
  for (int i = 0; i < kDepth; ++i) {
    Hunk_ScratchPush(&handles[i], kSizes[i]);
    benchmark::DoNotOptimize(Hunk_ScratchGetPointer(&handles[i]));
  }
  for (int i = kDepth - 1; i >= 0; --i) Hunk_ScratchPop(&handles[i]);
}

void MallocRound() {
  void* blocks[kDepth];
  for (int i = 0; i < kDepth; ++i) {
    blocks[i] = std::malloc(kSizes[i]);
    benchmark::DoNotOptimize(blocks[i]);
  }
  for (int i = kDepth - 1; i >= 0; --i) std::free(blocks[i]);
}

void BM_HunkTempMemory(benchmark::State& state) {
  SetUpMemory();
  for (auto _ : state) HunkTempRound();
  state.SetItemsProcessed(state.iterations() * kDepth);
}
BENCHMARK(BM_HunkTempMemory);

void BM_ScratchPushPop(benchmark::State& state) {
  SetUpMemory();
  for (auto _ : state) ScratchRound();
  state.SetItemsProcessed(state.iterations() * kDepth);
}
BENCHMARK(BM_ScratchPushPop);

void BM_MallocFree(benchmark::State& state) {
  for (auto _ : state) MallocRound();
  state.SetItemsProcessed(state.iterations() * kDepth);
}
BENCHMARK(BM_MallocFree);

// Alternates the allocators round by round so that both see the same machine state.
void BM_HunkVersusMalloc(benchmark::State& state) {
  SetUpMemory();
  using Clock = std::chrono::steady_clock;
  Clock::duration temp{};
  Clock::duration scratch{};
  Clock::duration heap{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    HunkTempRound();
    auto t1 = Clock::now();
    ScratchRound();
    auto t2 = Clock::now();
    MallocRound();
    auto t3 = Clock::now();
    temp += t1 - t0;
    scratch += t2 - t1;
    heap += t3 - t2;
  }
  auto ns = [](Clock::duration d) { return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()); };
  state.counters["malloc_over_temp"] = ns(heap) / (ns(temp) > 0 ? ns(temp) : 1);
  state.counters["malloc_over_scratch"] = ns(heap) / (ns(scratch) > 0 ? ns(scratch) : 1);
}
BENCHMARK(BM_HunkVersusMalloc);
}  // namespace
