// The script interpreter against Lua 5.4 (embedded here only) on the same micro-programs,
// in the same run. Report the ratio per program (interpreter time / Lua time); the goal is
// no program above 2.
//  - sum: an integer loop summing 1..10^6;
//  - fib: recursive fib(25);
//  - concat: 10,000 string concatenations of a text and a number;
//  - fields: 100,000 increments of an object's field;
//  - threads: 1,000 threads each waiting one frame, then woken by one notify.
#include <benchmark/benchmark.h>

#include <lua5.4/lua.hpp>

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
function sum() local s = 0 for i = 1, 1000000 do s = s + i end return s end
function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
function runfib() return fib(25) end
function concat() local s for i = 0, 9999 do s = "item" .. i end return s end
function fields() local o = {count = 0} for i = 0, 99999 do o.count = o.count + 1 end return o.count end
waiting = {}
function spawn()
  for i = 1, 1000 do
    local co = coroutine.create(function() coroutine.yield("frame") coroutine.yield("go") end)
    coroutine.resume(co)
    waiting[#waiting + 1] = co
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

void RunScript(const char* function) {
  Scr_RunLevelFunction(Loaded().offsets[function], 0);
  Scr_ClearPendingArgs();
}
void RunLua(const char* function) {
  lua_State* L = Loaded().lua;
  lua_getglobal(L, function);
  lua_call(L, 0, 1);
  lua_pop(L, 1);
}

void Script(benchmark::State& state, const char* function) {
  Loaded();
  for (auto _ : state) RunScript(function);
}
void Lua(benchmark::State& state, const char* function) {
  Loaded();
  for (auto _ : state) RunLua(function);
}

void ScriptThreads(benchmark::State& state) {
  Loaded();
  ScrStringId go = ScrStr_FromText("go", 1);
  for (auto _ : state) {
    RunScript("spawn");
    Scr_RunFrameWaits();
    Scr_RunFrameWaits();
    Scr_NotifyLevel(go, 0);
    Scr_RunFrameWaits();
  }
}
void LuaThreads(benchmark::State& state) {
  Loaded();
  for (auto _ : state) {
    RunLua("spawn");
    RunLua("frame");
    RunLua("notify");
  }
}

BENCHMARK_CAPTURE(Script, sum, "sum")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lua, sum, "sum")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Script, fib, "runfib")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lua, fib, "runfib")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Script, concat, "concat")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lua, concat, "concat")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Script, fields, "fields")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lua, fields, "fields")->Unit(benchmark::kMillisecond);
BENCHMARK(ScriptThreads)->Unit(benchmark::kMillisecond);
BENCHMARK(LuaThreads)->Unit(benchmark::kMillisecond);

}  // namespace
