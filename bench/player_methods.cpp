// A game type's per-frame player loop through the interpreter: for each of 18 players the
// current weapon, its clip, a weapon given and taken again, a perk test and an origin set, against
// the same calls (same arguments) of an empty method in the same run.
//  - "Ratio" (methods time / empty-method time) should stay at or below 3;
//  - "frame_pct" (the methods' loop as a share of the 50 ms frame) below 1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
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
#include "game/builtins/gscr_field_setters.h"
#include "game/builtins/gscr_tables.h"
#include "game/players/p_game_client.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_perks.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_script_values.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_services.h"
#include "script/scr_builtin.h"
#include "script/scr_load.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "script/script.h"
#include "script_asm/script_asm.h"
#include "server/sv_game_services.h"

namespace {

constexpr int32_t kPlayers = 18;
// Builtin method ids as the script calls them; they must match what GScr_RegisterAllMethods
// registers, or the check at the start of PlayerLoop aborts the run.
constexpr uint32_t kCurrentWeapon = 0x8305, kClipAmmo = 0x82EE, kGive = 0x8302, kTake = 0x8303, kHasPerk = 0x829C,
                   kSetOrigin = 0x832C;

// One player's frame; NAME's calls go to the ids given, the same arguments either way.
std::string PlayerFrame(const char* name, uint32_t current, uint32_t clip, uint32_t give, uint32_t take, uint32_t perk,
                        uint32_t origin) {
  auto id = [](uint32_t n) { return std::to_string(n); };
  // Only the function name and the six ids differ between the two programs, so the interpreter
  // does the same work around the calls and the difference is the methods' own cost. The weapon is
  // taken again after it is given, so a frame leaves the player's weapons as it found them for the
  // next one.
  return std::string("function ") + name + "\n  50\n" +
         "  65\n  168 " + id(current) + "\n  65\n  169 " + id(clip) + "\n  105\n" +
         "  83 \"smg_mp\"\n  65\n  169 " + id(give) + "\n  105\n" +
         "  83 \"smg_mp\"\n  65\n  169 " + id(take) + "\n  105\n" +
         "  159 1\n  83 \"specialty_fastreload\"\n  65\n  170 " + id(perk) + "\n  105\n" +
         "  86 100 200 0\n  65\n  169 " + id(origin) + "\n  105\n  52\n";
}

void EmptyMethod(uint32_t) {}

// A weapon record and its definition as a zone would hold them: a name, a clip and reserve,
// the primary inventory type and a model for camouflage 0.
struct BenchWeapon {
  // Zero-filled bytes of the record's size, which MakeWeapon views as the struct; any field it
  // does not set reads as 0.
  std::vector<uint8_t> complete = std::vector<uint8_t>(sizeof(WeaponCompleteDef));
  std::vector<uint8_t> def = std::vector<uint8_t>(sizeof(WeaponDef));
  const void* camoModels[wd::kCamoModelCount] = {};
  std::string name;
};

struct Bench {
  // The linked assets and the BG context point into this object, so it is allocated once by Loaded
  // and stays for the life of the process.
  ScriptFile file{};
  RawFile keyTypes{};  // the compiled scripts' field key types: none here
  std::vector<uint8_t> compressed;
  uint32_t methods = 0, empty = 0;
  // Held by pointer because the records keep addresses inside a BenchWeapon (its name's
  // characters, its camoModels table); growing the vector moves the pointers and leaves the
  // weapons in place.
  std::vector<std::unique_ptr<BenchWeapon>> weapons;
  AnimScriptData animData{};
  BgContext context{};
};
Bench* s_bench;

WeaponCompleteDef* MakeWeapon(Bench* b, const char* name, int32_t clip) {
  auto w = std::make_unique<BenchWeapon>();
  w->name = name;
  auto* cd = reinterpret_cast<WeaponCompleteDef*>(w->complete.data());
  auto* def = reinterpret_cast<WeaponDef*>(w->def.data());
  cd->name = w->name.c_str();
  cd->weapDef = def;
  def->name = w->name.c_str();
  BG_SetRecordValue<int32_t>(cd, wcd::kClipSize, clip);
  // Reserve sizes follow from the clip: 30 rounds give a maximum of 120 and a cap of 240.
  BG_SetRecordValue<int32_t>(def, wd::kMaxAmmo, clip * 4);
  BG_SetRecordValue<int32_t>(def, wd::kAmmoCap, clip * 8);
  BG_SetRecordValue<int32_t>(def, wd::kSharedAmmoCapIndex, -1);
  BG_SetRecordValue<uint8_t>(def, wd::kFlags + wd::kNoAttachments, 1);
  // The address is the BenchWeapon's own: it makes slot 0 non-null, but there is no model data
  // behind it to read.
  w->camoModels[0] = w.get();
  BG_SetRecordValue<const void* const*>(def, wd::kCamoModels, w->camoModels);
  b->weapons.push_back(std::move(w));
  return cd;
}

Bench& Loaded() {
  if (s_bench) return *s_bench;
  s_bench = new Bench;
  Bench& b = *s_bench;
  // Order matters from here on: memory comes before the pools and the string table, those before
  // the script system, and all of it before weapons, players and scripts are set up.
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
  b.context.animScriptData = &b.animData;
  b.context.serverThread = true;
  BG_SetContext(&b.context);
  const float centre[3] = {0.0f, 0.0f, 0.0f};
  SV_SetWorldCentre(centre);

  BG_ClearWeaponRegistry();
  // The "none" weapon is written straight into slot 0 of both registry tables, which must agree;
  // the other two get their index from BG_RegisterWeaponDef.
  bg_weaponRegistry.completeDefs[0] = MakeWeapon(&b, "none", 0);
  bg_weaponRegistry.defs[0] = bg_weaponRegistry.completeDefs[0]->weapDef;
  const int32_t rifle = BG_RegisterWeaponDef(MakeWeapon(&b, "rifle_mp", 30), nullptr, false);
  BG_RegisterWeaponDef(MakeWeapon(&b, "smg_mp", 20), nullptr, false);
  for (int32_t n = 0; n < kPlayers; ++n) {
    std::memset(&g_clients[n], 0, sizeof(GameClient));
    g_entities[n].gameClient = &g_clients[n];
    g_entities[n].health = 100;
    PlayerState& ps = g_clients[n].playerState;
    ps.entityNumber = n;
    ps.heldWeapons[0] = static_cast<uint32_t>(rifle);
    ps.currentWeapon = static_cast<uint32_t>(rifle);
    // One bit per perk, with index 3 giving the mask 8. This word holds indices 0 to 31, so the
    // perk tested here has to be among them.
    ps.perks[0] = 1u << BG_PerkIndexForName("specialty_fastreload");
  }

  Scr_BeginLoadScripts();
  GScr_RegisterAllFunctions(nullptr, nullptr);
  GScr_RegisterAllMethods(nullptr, nullptr);
  // The baseline's empty method takes the first free method id.
  uint32_t emptyId = 0x8000;
  while (Scr_GetBuiltinHandler(emptyId)) ++emptyId;
  // Registration has to follow the search for a free id, and that search has to follow the two
  // calls that register the real builtins, or the empty method could occupy an id one of them
  // needs. The cast fits the registry's common handler type.
  Scr_RegisterBuiltin(reinterpret_cast<void (*)()>(EmptyMethod), 0, emptyId);
  b.keyTypes.name = "*";
  // The zone index is set to 1 just for the link and put back to 0 afterwards, and the link itself
  // runs under the database write lock. The script file further down goes through the same
  // sequence.
  g_loadingZoneIndex = 1;
  XAssetHeader keyTypes{};
  keyTypes.rawfile = &b.keyTypes;
  DB_LockWrite();
  DB_LinkXAssetEntry(ASSET_TYPE_RAWFILE, &keyTypes);
  DB_UnlockWrite();
  g_loadingZoneIndex = 0;
  G_CreateScriptClassMaps();
  const std::string program =
      PlayerFrame("methods", kCurrentWeapon, kClipAmmo, kGive, kTake, kHasPerk, kSetOrigin) +
      PlayerFrame("empty", emptyId, emptyId, emptyId, emptyId, emptyId, emptyId);
  ScriptAssembly a = Scr_Assemble(program);
  if (!a.error.empty()) {
    std::fprintf(stderr, "%s\n", a.error.c_str());
    std::abort();
  }
  // The bytecode starts one byte into the block, hence the extra byte: 100 bytes of code take 101
  // and fill positions 1 to 100. The copy and b.file.bytecode must use the same offset.
  auto* code = static_cast<uint8_t*>(
      Hunk_AllocZoneMemory(a.bytecode.size() + 1, 1, ZONE_MEMORY_PROTECT_READWRITE, ZONE_ALLOC_SECOND_BY_RULE));
  std::memcpy(code + 1, a.bytecode.data(), a.bytecode.size());
  // Copied into the Bench because b.file.buffer points at these bytes, while the assembly result
  // is a local that ends with this function.
  b.compressed = a.compressed;
  b.file.name = "players";
  b.file.compressedLen = static_cast<int32_t>(a.compressed.size());
  b.file.len = static_cast<int32_t>(a.data.size());
  b.file.bytecodeLen = static_cast<int32_t>(a.bytecode.size());
  b.file.buffer = reinterpret_cast<const char*>(b.compressed.data());
  b.file.bytecode = code + 1;
  g_loadingZoneIndex = 1;
  XAssetHeader header{};
  header.scriptfile = &b.file;
  DB_LockWrite();
  DB_LinkXAssetEntry(ASSET_TYPE_SCRIPTFILE, &header);
  DB_UnlockWrite();
  g_loadingZoneIndex = 0;
  // The script is found by name, so it must already be linked; the two offsets are read once it
  // has loaded.
  Scr_LoadScript("players");
  b.methods = Scr_GetFunctionOffset("players", ScrStr_Canonical("methods"));
  b.empty = Scr_GetFunctionOffset("players", ScrStr_Canonical("empty"));
  Scr_EndLoadScripts();
  return b;
}

void Frame(uint32_t offset) {
  // Releasing each thread handle straight away keeps threads from piling up over the iterations.
  for (int32_t n = 0; n < kPlayers; ++n) Scr_ReleaseThread(Scr_StartEntityThread(n, 0, offset, 0));
}

void PlayerLoop(benchmark::State& state) {
  Bench& b = Loaded();
  // Every call must succeed: a script error would make the loop cheaper than the game's.
  const uint32_t errors = Scr_GetScriptErrorCount();
  // An untimed trial run. The script sets the origin to 100 200 0 and a working call leaves z at
  // 1, while the cleared client starts at 0, so a call that silently did nothing shows up too.
  Frame(b.methods);
  if (Scr_GetScriptErrorCount() != errors || g_clients[0].playerState.position[2] != 1.0f) {
    std::fprintf(stderr, "the player methods failed in the loop (%u script errors)\n", Scr_GetScriptErrorCount() - errors);
    std::abort();
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration methodsTime{}, emptyTime{};
  bool methodsFirst = true;
  for (auto _ : state) {
    for (int side = 0; side < 2; ++side) {
      // With methodsFirst true, side 0 runs the methods and side 1 the empty calls; with it false
      // the order is reversed.
      const bool methods = (side == 0) == methodsFirst;
      const auto t0 = Clock::now();
      Frame(methods ? b.methods : b.empty);
      (methods ? methodsTime : emptyTime) += Clock::now() - t0;
    }
    // Swapping the order each iteration spreads the effect of caches warmed by the preceding side
    // over both totals.
    methodsFirst = !methodsFirst;
  }
  const double n = static_cast<double>(state.iterations());
  const double methodsMs = std::chrono::duration<double, std::milli>(methodsTime).count() / n;
  state.counters["methods_ms"] = methodsMs;
  state.counters["empty_ms"] = std::chrono::duration<double, std::milli>(emptyTime).count() / n;
  // The library's own time covers both sides together, so the results to read are these counters.
  // At 0.25 ms per methods loop, frame_pct is 0.25 / 50 * 100 = 0.5.
  state.counters["Ratio"] = static_cast<double>(methodsTime.count()) / static_cast<double>(emptyTime.count());
  state.counters["frame_pct"] = methodsMs / 50.0 * 100.0;
}

BENCHMARK(PlayerLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
