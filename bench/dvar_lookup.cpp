// Finding a registered dvar by name among 4,000, against a standard hash map keyed by the
// same names, in the same run. "Ratio" (registry time / map time) should stay at or below 1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/dvar.h"
#include "core/threads.h"

namespace {

constexpr int kDvarCount = 4000;

struct Registry {
  std::vector<std::string> names;
  std::vector<const char*> order;  // lookup order: shuffled, every name once per pass
  std::unordered_map<std::string, const Dvar*> map;
};

// Names shaped like the system's own: subsystem prefixes, words, underscores, numbers.
Registry& Loaded() {
  static Registry* registry = [] {
    auto* r = new Registry;
    Sys_InitMainThread();
    Dvar_Init();
    const char* prefixes[] = {"sv_", "g_", "cg_", "r_", "ui_", "bot_", "net_", "com_", "fx_", "phys_", "ai_", "ds_"};
    const char* words[] = {"maxclients", "gametype", "timeout", "fps", "drawDistance", "playerName", "scoreLimit",
                           "allowVote",  "debug",    "spawn",   "Rate", "friction",     "teamColor",  "showHud"};
    std::mt19937 random(1234);
    r->names.reserve(kDvarCount);
    while (static_cast<int>(r->names.size()) < kDvarCount) {
      std::string name = prefixes[random() % 12];
      name += words[random() % 14];
      if (random() % 2) name += std::string("_") + words[random() % 14];
      name += std::to_string(r->names.size());
      r->names.push_back(name);
    }
    for (const std::string& name : r->names) {
      const Dvar* d = Dvar_DefineInt(name.c_str(), 0, 0, 10, 0, "");
      r->map.emplace(name, d);
      r->order.push_back(name.c_str());
    }
    std::shuffle(r->order.begin(), r->order.end(), random);
    return r;
  }();
  return *registry;
}

void BM_DvarFind(benchmark::State& state) {
  Registry& r = Loaded();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Dvar_Find(r.order[i]));
    if (++i == r.order.size()) i = 0;
  }
}
BENCHMARK(BM_DvarFind);

void BM_UnorderedMapFind(benchmark::State& state) {
  Registry& r = Loaded();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(r.map.find(r.order[i]));
    if (++i == r.order.size()) i = 0;
  }
}
BENCHMARK(BM_UnorderedMapFind);

// Both lookups over the same names in alternating passes; the counter is the time ratio.
void BM_DvarFindVersusMap(benchmark::State& state) {
  Registry& r = Loaded();
  using Clock = std::chrono::steady_clock;
  Clock::duration registry{}, map{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (const char* name : r.order) benchmark::DoNotOptimize(Dvar_Find(name));
    auto t1 = Clock::now();
    for (const char* name : r.order) benchmark::DoNotOptimize(r.map.find(name));
    auto t2 = Clock::now();
    registry += t1 - t0;
    map += t2 - t1;
  }
  state.counters["Ratio"] = static_cast<double>(registry.count()) / static_cast<double>(map.count());
}
BENCHMARK(BM_DvarFindVersusMap)->Unit(benchmark::kMicrosecond);

}  // namespace
