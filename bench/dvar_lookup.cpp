// Finding a registered dvar by name among 4,000, against standard hash maps keyed by the same
// names, in the same run. The fair baselines do no allocation per lookup: a map searched with
// prebuilt keys, and a transparent map searched with the caller's text (what the registry is
// given). "Ratio" counters are registry time / baseline time (1: as fast).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/dvar.h"
#include "core/threads.h"

namespace {

constexpr int kDvarCount = 4000;

struct TransparentHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

struct Registry {
  std::vector<std::string> names;
  std::vector<const char*> order;  // lookup order: shuffled, every name once per pass
  std::vector<std::string> orderKeys;  // the same order as prebuilt keys
  std::unordered_map<std::string, const Dvar*> map;
  std::unordered_map<std::string, const Dvar*, TransparentHash, std::equal_to<>> textMap;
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
      r->textMap.emplace(name, d);
      r->order.push_back(name.c_str());
    }
    std::shuffle(r->order.begin(), r->order.end(), random);
    for (const char* name : r->order) r->orderKeys.emplace_back(name);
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

void BM_MapFindPrebuiltKey(benchmark::State& state) {
  Registry& r = Loaded();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(r.map.find(r.orderKeys[i]));
    if (++i == r.orderKeys.size()) i = 0;
  }
}
BENCHMARK(BM_MapFindPrebuiltKey);

void BM_TransparentMapFindText(benchmark::State& state) {
  Registry& r = Loaded();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(r.textMap.find(std::string_view(r.order[i])));
    if (++i == r.order.size()) i = 0;
  }
}
BENCHMARK(BM_TransparentMapFindText);

// The lookups over the same names in alternating passes; the counters are the time ratios.
void BM_DvarFindVersusMaps(benchmark::State& state) {
  Registry& r = Loaded();
  using Clock = std::chrono::steady_clock;
  Clock::duration registry{}, prebuilt{}, text{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (const char* name : r.order) benchmark::DoNotOptimize(Dvar_Find(name));
    auto t1 = Clock::now();
    for (const std::string& key : r.orderKeys) benchmark::DoNotOptimize(r.map.find(key));
    auto t2 = Clock::now();
    for (const char* name : r.order) benchmark::DoNotOptimize(r.textMap.find(std::string_view(name)));
    auto t3 = Clock::now();
    registry += t1 - t0;
    prebuilt += t2 - t1;
    text += t3 - t2;
  }
  state.counters["Ratio_prebuilt_keys"] = static_cast<double>(registry.count()) / static_cast<double>(prebuilt.count());
  state.counters["Ratio_transparent"] = static_cast<double>(registry.count()) / static_cast<double>(text.count());
}
BENCHMARK(BM_DvarFindVersusMaps)->Unit(benchmark::kMicrosecond);

}  // namespace
