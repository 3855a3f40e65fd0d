// The script interpreter against Lua 5.4 (embedded here only) on the same micro-programs,
// in the same run: each iteration runs both sides, in alternating order, and "Ratio" is the
// interpreter's time over Lua's (the goal is no program above 2). The programs take the same
// steps on both sides: the same while loops, the same comparisons and the same calls.
//  - sum: a while loop summing 1..10^6. The script's integers are 32-bit and wrap (the sum
//    is 500,000,500,000 mod 2^32 there), Lua's are 64-bit; the steps are the same;
//  - fib: recursive fib(25);
//  - concat: 10,000 string concatenations of a text and a number;
//  - fields: 100,000 increments of a field of the level object (a global table in Lua);
//  - threads: 1,000 threads each waiting one frame, then woken by one notify.
#include <benchmark/benchmark.h>

#include <lua5.4/lua.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/hunk.h"
#include "core/scratch.h"
#include "core/threads.h"
#include "core/zone_memory.h"
#include "database/asset_link.h"
#include "database/asset_lock.h"
#include "database/asset_pools.h"
#include "database/assets/game_data.h"
#include "database/db_state.h"
#include "script/scr_load.h"
#include "script/scr_memory_tree.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "script/script.h"
#include "script_asm/script_asm.h"

namespace {

constexpr const char* kProgram = R"(
function sum
  50
  120
  23 1
  159 1
  23 2
sumloop:
  116 0
  128 1000000
  56
  175 sumdone
  116 1
  116 0
  70
  69 1
  116 0
  159 1
  70
  69 0
  145 sumloop
sumdone:
  116 1
  25
function fib
  23 1
  50
  116 0
  159 2
  97
  175 fibrec
  116 0
  25
fibrec:
  57
  116 0
  159 1
  122
  93 fib
  57
  116 0
  159 2
  122
  93 fib
  70
  25
function runfib
  50
  57
  159 25
  93 fib
  25
function concat
  50
  138
  23 1
  120
  23 2
catloop:
  116 0
  63 10000
  97
  175 catdone
  83 "item"
  116 0
  70
  69 1
  116 0
  159 1
  70
  69 0
  145 catloop
catdone:
  116 1
  25
function fields
  50
  120
  36 count
  120
  23 1
fieldloop:
  116 0
  128 100000
  97
  175 fielddone
  141
  82 count
  73
  60
  116 0
  159 1
  70
  69 0
  145 fieldloop
fielddone:
  85 count
  25
function spawn
  50
  120
  23 1
spawnloop:
  116 0
  63 1000
  97
  175 spawndone
  67 waiter 0
  105
  116 0
  159 1
  70
  69 0
  145 spawnloop
spawndone:
  52
function waiter
  50
  43 0.05
  121
  83 "go"
  103
  133
  77
  52
)";

constexpr const char* kLua = R"(
function sum()
  local s = 0
  local i = 1
  while i <= 1000000 do s = s + i i = i + 1 end
  return s
end
function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
function runfib() return fib(25) end
function concat()
  local s
  local i = 0
  while i < 10000 do s = "item" .. i i = i + 1 end
  return s
end
level = {}
function fields()
  level.count = 0
  local i = 0
  while i < 100000 do level.count = level.count + 1 i = i + 1 end
  return level.count
end
waiting = {}
function spawn()
  local i = 0
  while i < 1000 do
    local co = coroutine.create(function() coroutine.yield("frame") coroutine.yield("go") end)
    coroutine.resume(co)
    waiting[#waiting + 1] = co
    i = i + 1
  end
end
function frame()
  for i = 1, #waiting do coroutine.resume(waiting[i]) end
end
function notify()
  for i = 1, #waiting do coroutine.resume(waiting[i]) end
  waiting = {}
end
)";

struct Vm {
  ScriptFile file{};
  std::vector<uint8_t> compressed;
  std::map<std::string, uint32_t> offsets;
  lua_State* lua = nullptr;
};
Vm* s_vm;

Vm& Loaded() {
  if (s_vm) return *s_vm;
  s_vm = new Vm;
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
  ScriptAssembly a = Scr_Assemble(kProgram);
  // The code goes into the second zone region and the file into the database, as a zone
  // load would put them.
  auto* code = static_cast<uint8_t*>(
      Hunk_AllocZoneMemory(a.bytecode.size() + 1, 1, ZONE_MEMORY_PROTECT_READWRITE, ZONE_ALLOC_SECOND_BY_RULE));
  std::memcpy(code + 1, a.bytecode.data(), a.bytecode.size());
  s_vm->compressed = a.compressed;
  s_vm->file.name = "bench";
  s_vm->file.compressedLen = static_cast<int32_t>(a.compressed.size());
  s_vm->file.len = static_cast<int32_t>(a.data.size());
  s_vm->file.bytecodeLen = static_cast<int32_t>(a.bytecode.size());
  s_vm->file.buffer = reinterpret_cast<const char*>(s_vm->compressed.data());
  s_vm->file.bytecode = code + 1;
  g_loadingZoneIndex = 1;
  XAssetHeader header{};
  header.scriptfile = &s_vm->file;
  DB_LockWrite();
  DB_LinkXAssetEntry(ASSET_TYPE_SCRIPTFILE, &header);
  DB_UnlockWrite();
  g_loadingZoneIndex = 0;
  Scr_BeginLoadScripts();
  Scr_LoadScript("bench");
  for (const char* f : {"sum", "runfib", "concat", "fields", "spawn"}) {
    s_vm->offsets[f] = Scr_GetFunctionOffset("bench", ScrStr_Canonical(f));
  }
  Scr_EndLoadScripts();
  Scr_AllowLongLoops(true);
  s_vm->lua = luaL_newstate();
  luaL_openlibs(s_vm->lua);
  luaL_dostring(s_vm->lua, kLua);
  return *s_vm;
}

// Runs a function of the script and returns its result as text (an int or a string).
std::string RunScript(const char* function) {
  Scr_RunLevelFunction(Loaded().offsets[function], 0);
  const ScrValue& v = *g_vm.top;
  std::string out = v.type == SCR_INTEGER ? std::to_string(v.u.intValue)
                    : v.type == SCR_STRING ? ScrStr_ToText(v.u.stringValue)
                                           : "";
  Scr_ClearPendingArgs();
  return out;
}
std::string RunLua(const char* function) {
  lua_State* L = Loaded().lua;
  lua_getglobal(L, function);
  lua_call(L, 0, 1);
  std::string out = lua_isinteger(L, -1) ? std::to_string(static_cast<int32_t>(lua_tointeger(L, -1)))
                    : lua_isstring(L, -1) ? lua_tostring(L, -1)
                                          : "";
  lua_pop(L, 1);
  return out;
}

void ScriptThreads() {
  static const ScrStringId go = ScrStr_FromText("go", 1);
  RunScript("spawn");
  Scr_RunFrameWaits();
  Scr_RunFrameWaits();
  Scr_NotifyLevel(go, 0);
  Scr_RunFrameWaits();
}
void LuaThreads() {
  RunLua("spawn");
  RunLua("frame");
  RunLua("notify");
}

// Both sides per iteration, the order alternating so that neither always runs on a warm cache.
template <class ScriptSide, class LuaSide>
void Versus(benchmark::State& state, ScriptSide script, LuaSide lua) {
  using Clock = std::chrono::steady_clock;
  Clock::duration scriptTime{}, luaTime{};
  bool scriptFirst = true;
  for (auto _ : state) {
    for (int side = 0; side < 2; ++side) {
      const bool runScript = (side == 0) == scriptFirst;
      auto t0 = Clock::now();
      if (runScript) script(); else lua();
      (runScript ? scriptTime : luaTime) += Clock::now() - t0;
    }
    scriptFirst = !scriptFirst;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["script_ms"] = std::chrono::duration<double, std::milli>(scriptTime).count() / n;
  state.counters["lua_ms"] = std::chrono::duration<double, std::milli>(luaTime).count() / n;
  state.counters["Ratio"] = static_cast<double>(scriptTime.count()) / static_cast<double>(luaTime.count());
}

void Program(benchmark::State& state, const char* function) {
  // Both sides must compute the same result (the sum's differs only by the width of the
  // integers: Lua's 64-bit sum is cut to 32 bits for the comparison).
  const std::string s = RunScript(function), l = RunLua(function);
  if (s != l) {
    std::fprintf(stderr, "%s: the script gives '%s', Lua '%s'\n", function, s.c_str(), l.c_str());
    std::abort();
  }
  Versus(state, [&] { RunScript(function); }, [&] { RunLua(function); });
}
void Threads(benchmark::State& state) {
  Loaded();
  Versus(state, ScriptThreads, LuaThreads);
}

BENCHMARK_CAPTURE(Program, sum, "sum")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Program, fib, "runfib")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Program, concat, "concat")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Program, fields, "fields")->Unit(benchmark::kMillisecond);
BENCHMARK(Threads)->Unit(benchmark::kMillisecond);

}  // namespace
