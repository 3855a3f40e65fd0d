// One frame of sight and line tests between 18 players on the sample arena, made by a script
// through the trace builtins, against the same traces called directly, in the same run.
// "Ratio" (builtin time / direct time) should stay at or below 1.3.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_arena.h"
#include "collision/cm_world_sectors.h"
#include "core/hunk.h"
#include "core/scratch.h"
#include "core/threads.h"
#include "core/zone_memory.h"
#include "database/asset_link.h"
#include "database/asset_lock.h"
#include "database/asset_pools.h"
#include "database/assets/game_data.h"
#include "database/db_state.h"
#include "game/builtins/gscr_tables.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_services.h"
#include "game/world/g_trace.h"
#include "script/scr_builtin.h"
#include "script/scr_load.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "script/script.h"
#include "script_asm/script_asm.h"

namespace {

constexpr int32_t kPlayers = 18;
constexpr int32_t kSightMask = 0x280E831;  // the builtins' masks with characters hit
constexpr int32_t kLineMask = 0x2805803;

// The array is wrapped in a struct because a vector cannot hold bare arrays.
struct Eye {
  float at[3];
};

// Two rows of players on either side of the arena's middle, among its crates and walls.
std::vector<Eye> Eyes() {
  std::vector<Eye> eyes;
  // The x positions step by 275 from -1100 to 1100 in each row of nine. Player 10, for example,
  // stands at (-825, 360) with the eye at height 40.
  for (int32_t i = 0; i < kPlayers; ++i) {
    const float x = -1100.0f + 2200.0f * static_cast<float>(i % 9) / 8.0f;
    const float y = i < 9 ? -900.0f + 150.0f * static_cast<float>(i % 3) : 700.0f - 170.0f * static_cast<float>(i % 4);
    eyes.push_back({{x, y, 40.0f + 8.0f * static_cast<float>(i % 5)}});
  }
  return eyes;
}

// Every pair once: a sight test and a line test, the results dropped.
std::string Program(const std::vector<Eye>& eyes) {
  // The loops write 153 pairs with two builtin calls each, so one run of the function makes 306
  // traces with no loop in the script itself.
  std::string text = "function frame\n  50\n";
  char line[160];
  for (int32_t i = 0; i < kPlayers; ++i)
    for (int32_t j = i + 1; j < kPlayers; ++j)
      for (int32_t builtin : {130, 131}) {
        // The coordinates are whole numbers of at most four digits, so %g prints them exactly and
        // both sides trace the same points. A block takes at most 67 characters, well within the
        // buffer. Player j's eye is written before player i's, the reverse of the argument order
        // in DirectFrame.
        std::snprintf(line, sizeof(line), "  138\n  159 1\n  86 %g %g %g\n  86 %g %g %g\n  30 %d\n  105\n",
                      eyes[j].at[0], eyes[j].at[1], eyes[j].at[2], eyes[i].at[0], eyes[i].at[1], eyes[i].at[2],
                      builtin);
        text += line;
      }
  return text + "  52\n";
}

// Lives on the heap and is not freed, because the script file handed to the database points into
// it: file.buffer refers to compressed, which must stay unchanged while the script is in use.
struct Bench {
  ScriptFile file{};
  std::vector<uint8_t> compressed;
  uint32_t frame = 0;
  std::vector<Eye> eyes;
  CmsImageHandle arena;
};
Bench* s_bench;

// Builds everything on the first call and returns the same object afterwards. The pointer is set
// before the setup has finished, so the setup must not be entered from two threads. Memory comes
// first, then the database pools, then strings, variables and the script system that use them.
Bench& Loaded() {
  if (s_bench) return *s_bench;
  s_bench = new Bench;
  Sys_InitMainThread();
  Hunk_Init();
  Hunk_ScratchInit();
  Hunk_InitZoneMemory();
  Sys_CreateDatabaseEvents();
  DB_InitPools();
  DB_InitEntryPool();
  ScrStr_InitTable();
  Scr_InitVariables();
  Scr_InitSystem();
  Scr_CreateRootObjects();
  G_InitScriptConstants();
  level = {};
  G_ResetEntityPool(0);
  s_bench->arena = Bench_InstallSampleArena();
  CM_ClearWorldSectors();
  s_bench->eyes = Eyes();
  ScriptAssembly a = Scr_Assemble(Program(s_bench->eyes));
  // A program that does not assemble ends the run here, before any of its output is installed.
  if (!a.error.empty()) {
    std::fprintf(stderr, "%s\n", a.error.c_str());
    std::abort();
  }
  // The code goes into the second zone region and the file into the database, as a zone
  // load would put them.
  auto* code = static_cast<uint8_t*>(
      Hunk_AllocZoneMemory(a.bytecode.size() + 1, 1, ZONE_MEMORY_PROTECT_READWRITE, ZONE_ALLOC_SECOND_BY_RULE));
  // The block is one byte longer than the bytecode and the code starts at its second byte;
  // file.bytecode below must use the same shift.
  std::memcpy(code + 1, a.bytecode.data(), a.bytecode.size());
  // Copied because the assembly is a local that is gone when this function returns, while the file
  // keeps pointing at the bytes.
  s_bench->compressed = a.compressed;
  s_bench->file.name = "traces";
  // compressedLen is the size of the bytes in buffer, len the size of the same data before
  // compression.
  s_bench->file.compressedLen = static_cast<int32_t>(a.compressed.size());
  s_bench->file.len = static_cast<int32_t>(a.data.size());
  s_bench->file.bytecodeLen = static_cast<int32_t>(a.bytecode.size());
  s_bench->file.buffer = reinterpret_cast<const char*>(s_bench->compressed.data());
  s_bench->file.bytecode = code + 1;
  // The zone index is raised only around the link, which runs under the database's write lock, and
  // put back to 0 afterwards.
  g_loadingZoneIndex = 1;
  XAssetHeader header{};
  header.scriptfile = &s_bench->file;
  DB_LockWrite();
  DB_LinkXAssetEntry(ASSET_TYPE_SCRIPTFILE, &header);
  DB_UnlockWrite();
  g_loadingZoneIndex = 0;
  Scr_BeginLoadScripts();
  // The builtins are registered before the script that calls them by number is loaded.
  GScr_RegisterAllFunctions(nullptr, nullptr);
  GScr_RegisterAllMethods(nullptr, nullptr);
  Scr_LoadScript("traces");
  // The function is looked up once and kept as an offset, so timed frames do no lookup by name.
  s_bench->frame = Scr_GetFunctionOffset("traces", ScrStr_Canonical("frame"));
  Scr_EndLoadScripts();
  Scr_AllowLongLoops(true);
  return *s_bench;
}

void ScriptFrame() {
  // A call that raised a script error could skip its trace and make the builtins look faster than
  // they are, so the error count is compared around the run.
  const uint32_t before = Scr_GetScriptErrorCount();
  Scr_RunLevelFunction(Loaded().frame, 0);
  // The call leaves its result on the script stack; clearing it afterwards keeps results from
  // piling up from frame to frame.
  Scr_ClearPendingArgs();
  if (Scr_GetScriptErrorCount() != before) std::abort();  // every call must reach its trace
}

// Makes the script's 306 traces straight from C++. The count of clear results, 0 to 2 for a pair,
// is returned so that the caller can keep the compiler from dropping the work.
int32_t DirectFrame() {
  const std::vector<Eye>& eyes = Loaded().eyes;
  int32_t clear = 0;
  for (int32_t i = 0; i < kPlayers; ++i)
    for (int32_t j = i + 1; j < kPlayers; ++j) {
      clear += G_SightTraceClear(eyes[i].at, eyes[j].at, NoEntityNumber, NoEntityNumber, kSightMask, 0) ? 1 : 0;
      bool blocked = false;
      G_TraceBlocked(&blocked, eyes[i].at, eyes[j].at, NoEntityNumber, NoEntityNumber, kLineMask);
      clear += blocked ? 0 : 1;
    }
  return clear;
}

void TracesPerFrame(benchmark::State& state) {
  // The setup runs here, so the first timed script frame is not charged for it.
  Loaded();
  using Clock = std::chrono::steady_clock;
  Clock::duration scriptTime{}, directTime{};
  bool scriptFirst = true;
  for (auto _ : state) {
    for (int side = 0; side < 2; ++side) {
      // With scriptFirst true, side 0 runs the script and side 1 the direct traces; with it false,
      // side 0 compares unequal and runs the direct traces first. Swapping each iteration spreads
      // the benefit of a warm cache over both sides.
      const bool runScript = (side == 0) == scriptFirst;
      const auto t0 = Clock::now();
      if (runScript) ScriptFrame();
      else benchmark::DoNotOptimize(DirectFrame());
      (runScript ? scriptTime : directTime) += Clock::now() - t0;
    }
    scriptFirst = !scriptFirst;
  }
  // Times are summed over the whole run and then averaged per frame. The benchmark's own reported
  // time covers both sides together, so the counters carry the comparison.
  const double n = static_cast<double>(state.iterations());
  state.counters["builtin_us"] = std::chrono::duration<double, std::micro>(scriptTime).count() / n;
  state.counters["direct_us"] = std::chrono::duration<double, std::micro>(directTime).count() / n;
  // Both totals are in the same clock's ticks, so the unit cancels: 260 against 200 gives 1.3.
  state.counters["Ratio"] = static_cast<double>(scriptTime.count()) / static_cast<double>(directTime.count());
}

BENCHMARK(TracesPerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
