// Script strings and object fields against a standard hash map doing the same work, in the
// same run. "Ratio" (runtime time / map time) should stay at or below 1.
//  - interned lookups: finding each of 4,000 names' script string from its text, against a
//    map from the same texts looked up by the text itself (a transparent hash: no string is
//    built per lookup);
//  - field get/set: a struct of 64 fields written and read back by name key, against a map
//    keyed by the same integer ids (compiled code carries names as numbers).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/threads.h"
#include "script/scr_string.h"
#include "script/scr_variable.h"
#include "script/script.h"

namespace {

constexpr int kNameCount = 4000;
constexpr int kFieldCount = 64;

// Finds std::string keys from a text without building a string.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using TextMap = std::unordered_map<std::string, int, TextHash, std::equal_to<>>;

struct Names {
  std::vector<std::string> texts;
  std::vector<const char*> order;  // shuffled, every name once per pass
  TextMap map;
  ScrVariableId object = 0;
  std::vector<uint32_t> fieldKeys;
};

Names& Loaded() {
  static Names* names = [] {
    auto* n = new Names;
    Sys_InitMainThread();
    ScrStr_InitTable();
    Scr_InitVariables();
    const char* words[] = {"origin", "angles", "team", "health", "weapon", "tag", "j_spine", "killcam",
                           "notify", "spawn", "objective", "flag", "trigger", "script_noteworthy"};
    std::mt19937 random(4321);
    while (static_cast<int>(n->texts.size()) < kNameCount) {
      std::string text = words[random() % 14];
      if (random() % 2) text += std::string("_") + words[random() % 14];
      text += std::to_string(n->texts.size());
      n->texts.push_back(text);
    }
    for (int i = 0; i < kNameCount; ++i) {
      ScrStr_FromText(n->texts[i].c_str(), 1);
      n->map.emplace(n->texts[i], i);
      n->order.push_back(n->texts[i].c_str());
    }
    std::shuffle(n->order.begin(), n->order.end(), random);
    n->object = Scr_AllocStruct();
    for (int i = 0; i < kFieldCount; ++i) n->fieldKeys.push_back(100 + static_cast<uint32_t>(i) * 13);  // canonical ids of the names
    return n;
  }();
  return *names;
}

void SetAndGetFields(Names& n, int32_t round) {
  const uint32_t pool = Scr_PoolOf(n.object);
  for (int i = 0; i < kFieldCount; ++i)
    Scr_SetChildValue(pool, Scr_GetOrAddChild(n.object, n.fieldKeys[i]), Scr_MakeInt(round + i));
  int32_t sum = 0;
  for (int i = 0; i < kFieldCount; ++i) sum += Scr_GetChild(pool, Scr_FindChild(n.object, n.fieldKeys[i]))->value.intValue;
  benchmark::DoNotOptimize(sum);
}

void SetAndGetMap(std::unordered_map<uint32_t, int32_t>& map, const std::vector<uint32_t>& keys, int32_t round) {
  for (int i = 0; i < kFieldCount; ++i) map[keys[i]] = round + i;
  int32_t sum = 0;
  for (int i = 0; i < kFieldCount; ++i) sum += map.find(keys[i])->second;
  benchmark::DoNotOptimize(sum);
}

void BM_ScrStrFindText(benchmark::State& state) {
  Names& n = Loaded();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ScrStr_FindText(n.order[i]));
    if (++i == n.order.size()) i = 0;
  }
}
BENCHMARK(BM_ScrStrFindText);

void BM_ScrStrFindVersusMap(benchmark::State& state) {
  Names& n = Loaded();
  using Clock = std::chrono::steady_clock;
  Clock::duration strings{}, map{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (const char* name : n.order) benchmark::DoNotOptimize(ScrStr_FindText(name));
    auto t1 = Clock::now();
    for (const char* name : n.order) benchmark::DoNotOptimize(n.map.find(std::string_view(name)));
    auto t2 = Clock::now();
    strings += t1 - t0;
    map += t2 - t1;
  }
  state.counters["Ratio"] = static_cast<double>(strings.count()) / static_cast<double>(map.count());
}
BENCHMARK(BM_ScrStrFindVersusMap)->Unit(benchmark::kMicrosecond);

void BM_ObjectFieldsVersusMap(benchmark::State& state) {
  Names& n = Loaded();
  std::unordered_map<uint32_t, int32_t> fields;
  using Clock = std::chrono::steady_clock;
  Clock::duration object{}, map{};
  int32_t round = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int pass = 0; pass < 16; ++pass) SetAndGetFields(n, round + pass);
    auto t1 = Clock::now();
    for (int pass = 0; pass < 16; ++pass) SetAndGetMap(fields, n.fieldKeys, round + pass);
    auto t2 = Clock::now();
    object += t1 - t0;
    map += t2 - t1;
    ++round;
  }
  state.counters["Ratio"] = static_cast<double>(object.count()) / static_cast<double>(map.count());
}
BENCHMARK(BM_ObjectFieldsVersusMap)->Unit(benchmark::kMicrosecond);

}  // namespace
