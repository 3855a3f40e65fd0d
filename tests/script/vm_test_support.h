#pragma once
// Test support for the interpreter: scripts assembled from text into a program region,
// loaded through the loader, run with the runtime's root objects, and a recording builtin.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "database/assets/game_data.h"
#include "script/scr_load.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "script_asm/script_asm.h"
#include "script_test_support.h"

constexpr uint32_t kRecordBuiltin = 1;     // record(args...): notes its arguments, returns 7
constexpr uint32_t kTimeBuiltin = 2;       // record the script time
constexpr uint32_t kIntArgBuiltin = 3;     // ArgInt(0), then returns it
constexpr uint32_t kStringArgBuiltin = 4;  // ArgStringId(0), then returns its text

// Scripts assembled from text into one program region, found by name when loaded. One set is
// installed at a time (the loader's file finder is a plain function).
class ScriptPrograms {
 public:
  void Install() {
    Scr_SetProgramRegion(region_.data(), static_cast<uint32_t>(region_.size()));
    Scr_SetScriptFileFinder(&Find);
    s_current = this;
  }
  void Uninstall() {
    Scr_SetScriptFileFinder(nullptr);
    s_current = nullptr;
  }
  // Assembles a file into the program region; the next Load finds it by name.
  void Add(const std::string& name, const std::string& text) {
    ScriptAssembly a = Scr_Assemble(text);
    ASSERT_EQ(a.error, "");
    File& f = files_[name];
    f.name = name;
    f.compressed = a.compressed;
    std::memcpy(region_.data() + used_, a.bytecode.data(), a.bytecode.size());
    f.header = ScriptFile{};
    f.header.name = f.name.c_str();
    f.header.compressedLen = static_cast<int32_t>(f.compressed.size());
    f.header.len = static_cast<int32_t>(a.data.size());
    f.header.bytecodeLen = static_cast<int32_t>(a.bytecode.size());
    f.header.buffer = reinterpret_cast<const char*>(f.compressed.data());
    f.header.bytecode = region_.data() + used_;
    used_ += a.bytecode.size();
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
  // The installed set's file of that name (null when none).
  static ScriptFile* Find(const char* name) {
    if (s_current == nullptr) return nullptr;
    auto it = s_current->files_.find(name);
    return it == s_current->files_.end() ? nullptr : &it->second.header;
  }

 private:
  struct File {
    ScriptFile header;
    std::string name;
    std::vector<uint8_t> compressed;
  };

  inline static ScriptPrograms* s_current = nullptr;
  std::map<std::string, File> files_;
  std::vector<uint8_t> region_ = std::vector<uint8_t>(1 << 16);
  size_t used_ = 1;
};

class ScriptVm : public ScriptRuntime {
 protected:
  void SetUp() override {
    ScriptRuntime::SetUp();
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
    programs_.Uninstall();
    Scr_SetLoopClock(nullptr);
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
  static ScriptFile* Find(const char* name) { return ScriptPrograms::Find(name); }

  std::vector<std::string> records_;
  inline static std::vector<std::string>* s_records = nullptr;

 private:
  ScriptPrograms programs_;
};
