// Asset lookup by type and name against a standard hash map over the same names, in the same
// run. Every asset has been looked up once before timing, as the game's lookups find them.
// The second pair asks for names too long for the copy each entry's key keeps, which are
// compared through the asset's header. The machine may be shared: compare the ratio within
// one run, best with --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/threads.h"
#include "database/asset_hash.h"
#include "database/asset_link.h"
#include "database/asset_lock.h"
#include "database/asset_pools.h"
#include "database/db_state.h"
#include "database/zone_table.h"

namespace {

struct Catalogue {
  std::vector<std::string> names;        // the names asked for
  std::deque<std::string> storedNames;   // the loaded records' own copies, as in zone memory
  std::vector<XAssetType> types;
  std::deque<std::vector<uint8_t>> records;
  size_t longFrom = 0;  // names from here on are the long ones
};

// Names shaped like the game's: folders, underscores, mixed lengths.
Catalogue& Loaded() {
  static Catalogue* catalogue = [] {
    auto* c = new Catalogue;
    Sys_InitMainThread();
    Sys_CreateDatabaseEvents();
    DB_InitPools();
    DB_InitEntryPool();
    std::strcpy(g_zones[1].name, "common_mp");
    g_zones[1].flags = 1;
    g_loadingZoneIndex = 1;
    const struct {
      XAssetType type;
      const char* pattern;
      int count;
    } groups[] = {{ASSET_TYPE_XMODEL, "mp_body_infected_%d_lod", 1500},
                  {ASSET_TYPE_IMAGE, "~env_%d_spec-rgb&~-r", 3000},
                  {ASSET_TYPE_SOUND, "weap_ak47_fire_plr_%d", 3000},
                  {ASSET_TYPE_LOCALIZE, "MENU_OPTION_%d", 2000},
                  {ASSET_TYPE_RAWFILE, "maps/mp/gametypes/_script_%d.gsc", 500}};
    for (const auto& g : groups) {
      for (int i = 0; i < g.count; ++i) {
        char name[96];
        std::snprintf(name, sizeof(name), g.pattern, i);
        c->names.emplace_back(name);
        c->types.push_back(g.type);
      }
    }
    c->longFrom = c->names.size();
    for (int i = 0; i < 2000; ++i) {
      char name[96];
      std::snprintf(name, sizeof(name), "mp_stand_run_forward_infected_heavy_armor_cycle_loop_%04d_blend", i);
      c->names.emplace_back(name);
      c->types.push_back(ASSET_TYPE_XANIM);
    }
    for (size_t i = 0; i < c->names.size(); ++i) {
      c->records.emplace_back(static_cast<size_t>(DB_GetXAssetTypeSize(c->types[i])), 0);
      XAssetHeader loaded{c->records.back().data()};
      c->storedNames.push_back(c->names[i]);
      DB_SetXAssetHeaderName(c->types[i], loaded, c->storedNames.back().c_str());
      DB_LockWrite();
      DB_LinkXAssetEntry(c->types[i], &loaded);
      DB_UnlockWrite();
    }
    for (size_t i = 0; i < c->names.size(); ++i) DB_FindAssetHeader(c->types[i], c->names[i].c_str(), 0);
    return c;
  }();
  return *catalogue;
}

// A fixed shuffled visiting order of the names [from, to), shared by both sides of a pair.
std::vector<uint32_t> Shuffled(size_t from, size_t to) {
  std::vector<uint32_t> o(to - from);
  uint32_t x = 12345;
  for (uint32_t i = 0; i < o.size(); ++i) o[i] = static_cast<uint32_t>(from) + i;
  for (uint32_t i = static_cast<uint32_t>(o.size()) - 1; i > 0; --i) {
    x = x * 214013u + 2531011u;
    std::swap(o[i], o[(x >> 8) % (i + 1)]);
  }
  return o;
}

const std::vector<uint32_t>& Order() {
  static std::vector<uint32_t> order = Shuffled(0, Loaded().longFrom);
  return order;
}

const std::vector<uint32_t>& LongOrder() {
  static std::vector<uint32_t> order = Shuffled(Loaded().longFrom, Loaded().names.size());
  return order;
}

void DbFind(benchmark::State& state, const std::vector<uint32_t>& order) {
  const Catalogue& c = Loaded();
  size_t k = 0;
  for (auto _ : state) {
    uint32_t i = order[k];
    k = k + 1 == order.size() ? 0 : k + 1;
    benchmark::DoNotOptimize(DB_FindAssetHeader(c.types[i], c.names[i].c_str(), 0).data);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// A map over exactly the names the order visits.
void MapFind(benchmark::State& state, const std::vector<uint32_t>& order) {
  const Catalogue& c = Loaded();
  std::unordered_map<std::string, void*> map;
  std::vector<uint32_t> inserted = order;
  std::sort(inserted.begin(), inserted.end());
  for (uint32_t i : inserted) map.emplace(c.names[i], const_cast<uint8_t*>(c.records[i].data()));
  size_t k = 0;
  for (auto _ : state) {
    uint32_t i = order[k];
    k = k + 1 == order.size() ? 0 : k + 1;
    benchmark::DoNotOptimize(map.find(c.names[i])->second);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_DbFindAssetHeader(benchmark::State& state) { DbFind(state, Order()); }
BENCHMARK(BM_DbFindAssetHeader);

void BM_UnorderedMapFind(benchmark::State& state) { MapFind(state, Order()); }
BENCHMARK(BM_UnorderedMapFind);

void BM_DbFindAssetHeaderLongNames(benchmark::State& state) { DbFind(state, LongOrder()); }
BENCHMARK(BM_DbFindAssetHeaderLongNames);

void BM_UnorderedMapFindLongNames(benchmark::State& state) { MapFind(state, LongOrder()); }
BENCHMARK(BM_UnorderedMapFindLongNames);

// Both lookups over the same names in alternating passes, so that both see the same machine;
// "ratio" is the database's time over the map's (1: as fast). The map is searched with
// prebuilt keys, as the database is searched with the callers' texts without copies.
void Versus(benchmark::State& state, const std::vector<uint32_t>& order) {
  const Catalogue& c = Loaded();
  std::unordered_map<std::string, void*> map;
  for (uint32_t i : order) map.emplace(c.names[i], const_cast<uint8_t*>(c.records[i].data()));
  using Clock = std::chrono::steady_clock;
  Clock::duration database{}, baseline{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (uint32_t i : order) benchmark::DoNotOptimize(DB_FindAssetHeader(c.types[i], c.names[i].c_str(), 0).data);
    auto t1 = Clock::now();
    for (uint32_t i : order) benchmark::DoNotOptimize(map.find(c.names[i])->second);
    auto t2 = Clock::now();
    database += t1 - t0;
    baseline += t2 - t1;
  }
  state.counters["ratio"] = static_cast<double>(database.count()) / static_cast<double>(baseline.count());
}

void BM_DbFindVersusMap(benchmark::State& state) { Versus(state, Order()); }
BENCHMARK(BM_DbFindVersusMap)->Unit(benchmark::kMicrosecond);

void BM_DbFindVersusMapLongNames(benchmark::State& state) { Versus(state, LongOrder()); }
BENCHMARK(BM_DbFindVersusMapLongNames)->Unit(benchmark::kMicrosecond);

}  // namespace
