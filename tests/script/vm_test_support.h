#pragma once
// Test support for the interpreter: scripts assembled from text, their code put into the
// second zone region as a zone load would and their files entered into the asset database,
// loaded through the loader, run with the runtime's root objects, and a recording builtin.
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
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "script_asm/script_asm.h"
#include "script_test_support.h"

constexpr uint32_t kRecordBuiltin = 1;     // record(args...): notes its arguments, returns 7
constexpr uint32_t kTimeBuiltin = 2;       // record the script time
constexpr uint32_t kIntArgBuiltin = 3;     // ArgInt(0), then returns it
constexpr uint32_t kStringArgBuiltin = 4;  // ArgStringId(0), then returns its text

// Scripts assembled from text, their code put into the second zone region and their files
// entered into the asset database as a zone load would; the loader finds them by name.
class ScriptPrograms {
 public:
  // Zone memory and the asset pools must be set up first.
  void Install() {
    // The data section of a file inflates into temporary hunk memory.
    if (!g_hunk.base) {
      Hunk_Init();
      Hunk_ScratchInit();
    }
    // No code starts at the region's first byte.
    Hunk_AllocZoneMemory(1, 1, ZONE_MEMORY_PROTECT_READWRITE, ZONE_ALLOC_SECOND_BY_RULE);
  }
  void Uninstall() { files_.clear(); }
  // Assembles a file into the program region and enters it into the database; the next Load
  // finds it by name (a second file of the same name replaces the first's contents).
  void Add(const std::string& name, const std::string& text) {
    ScriptAssembly a = Scr_Assemble(text);
    ASSERT_EQ(a.error, "");
    const bool known = files_.count(name) != 0;
    File& f = files_[name];
    f.name = name;
    f.compressed = a.compressed;
    auto* code = static_cast<uint8_t*>(
        Hunk_AllocZoneMemory(a.bytecode.size(), 1, ZONE_MEMORY_PROTECT_READWRITE, ZONE_ALLOC_SECOND_BY_RULE));
    std::memcpy(code, a.bytecode.data(), a.bytecode.size());
    f.header = ScriptFile{};
    f.header.name = f.name.c_str();
    f.header.compressedLen = static_cast<int32_t>(f.compressed.size());
    f.header.len = static_cast<int32_t>(a.data.size());
    f.header.bytecodeLen = static_cast<int32_t>(a.bytecode.size());
    f.header.buffer = reinterpret_cast<const char*>(f.compressed.data());
    f.header.bytecode = code;
    if (known) {
      *f.linked = f.header;
      return;
    }
    // Linked as a zone's asset, not as a default.
    g_loadingZoneIndex = 1;
    XAssetHeader header{};
    header.scriptfile = &f.header;
    DB_LockWrite();
    DB_LinkXAssetEntry(ASSET_TYPE_SCRIPTFILE, &header);
    DB_UnlockWrite();
    g_loadingZoneIndex = 0;
    f.linked = header.scriptfile;
  }
  // Loads the file, with the builtins registerBuiltins registers, and returns the offsets of
  // the named functions.
  std::map<std::string, uint32_t> Load(const std::string& name, const std::vector<std::string>& functions,
                                       void (*registerBuiltins)()) {
    Scr_BeginLoadScripts();
    registerBuiltins();
    Scr_LoadScript(name.c_str());
    std::map<std::string, uint32_t> out;
    for (const std::string& f : functions) out[f] = Scr_GetFunctionOffset(name.c_str(), ScrStr_Canonical(f.c_str()));
    Scr_EndLoadScripts();
    return out;
  }
  // The database's copy of the named file's header (null when none was added).
  ScriptFile* Find(const char* name) {
    auto it = files_.find(name);
    return it == files_.end() ? nullptr : it->second.linked;
  }

 private:
  struct File {
    ScriptFile header;
    ScriptFile* linked = nullptr;  // the database's copy of the header
    std::string name;
    std::vector<uint8_t> compressed;
  };
  std::map<std::string, File> files_;
};

class ScriptVm : public ScriptRuntime {
 protected:
  void SetUp() override {
    ScriptRuntime::SetUp();
    if (!g_hunk.base) {
      Hunk_Init();
      Hunk_ScratchInit();
    }
    Hunk_InitZoneMemory();
    Sys_CreateDatabaseEvents();
    Sys_SetDatabaseIdle(false);
    DB_InitPools();
    DB_InitEntryPool();
    MT_ResetHints();
    Scr_InitSystem();
    Scr_CreateRootObjects();
    programs_.Install();
    records_.clear();
    s_records = &records_;
  }
  void TearDown() override {
    Scr_ShutdownRuntime();
    Scr_FreeScripts();
    Scr_ShutdownSystem();
    Scr_SetLoopClock(nullptr);
    programs_.Uninstall();
    s_records = nullptr;
    ScriptRuntime::TearDown();
  }

  void Add(const std::string& name, const std::string& text) { programs_.Add(name, text); }
  std::map<std::string, uint32_t> Load(const std::string& name, const std::vector<std::string>& functions) {
    return programs_.Load(name, functions, &RegisterBuiltins);
  }
  // Assembles, loads and runs main of a single file on the level object.
  void Run(const std::string& text) {
    Add("test", text);
    uint32_t main = Load("test", {"main"})["main"];
    ASSERT_NE(main, 0u);
    Scr_ReleaseThread(Scr_StartLevelThread(main, 0));
  }
  static void RegisterBuiltins() {
    Scr_RegisterBuiltin(&Record, 0, kRecordBuiltin);
    Scr_RegisterBuiltin(&RecordTime, 0, kTimeBuiltin);
    Scr_RegisterBuiltin(&IntArg, 0, kIntArgBuiltin);
    Scr_RegisterBuiltin(&StringArg, 0, kStringArgBuiltin);
  }
  static void Record() {
    std::string line;
    for (int32_t i = 0; i < Scr_ArgCount(); ++i) line += (i ? ", " : "") + SvDescribe(*Scr_ArgValue(i));
    s_records->push_back(line);
    Scr_ReturnInt(7);
  }
  static void RecordTime() { s_records->push_back("time " + std::to_string(Scr_GetTime())); }
  static void IntArg() {
    int32_t n = Scr_ArgInt(0);
    Scr_ReturnInt(n);
  }
  static void StringArg() {
    const char* text = Scr_ArgText(0);
    Scr_ReturnText(text);
  }
  ScriptFile* Find(const char* name) { return programs_.Find(name); }

  std::vector<std::string> records_;
  inline static std::vector<std::string>* s_records = nullptr;

 private:
  ScriptPrograms programs_;
};
