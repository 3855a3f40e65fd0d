#pragma once
// Calls player methods through assembled scripts and the real interpreter after the game's own
// registration. Each case is a script function that calls one method on its thread's self
// and stores the result in the level field "r" (undefined first, so a script error leaves it
// undefined).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/fixture_resets.h"
#include "core/hunk.h"
#include "core/scratch.h"
#include "core/threads.h"
#include "database/fastfile_test_builder.h"
#include "fastfile_writer/zone_assets_writer.h"
#include "fastfile_writer/zone_stream_writer.h"
#include "game/builtins/gscr_field_setters.h"
#include "game/builtins/gscr_tables.h"
#include "game/players/p_game_client.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_services.h"
#include "script/scr_fields.h"
#include "script/scr_load.h"
#include "script/scr_memory_tree.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "script/script_test_support.h"
#include "script_asm/script_zone.h"
#include "server/sv_client.h"
#include "server/sv_local.h"

namespace pmt {

// Argument lines of the assembler.
inline std::string Int(int32_t n) { return "128 " + std::to_string(n); }
inline std::string Flt(float f) { return "43 " + std::to_string(f); }
inline std::string Str(const std::string& s) { return "83 \"" + s + "\""; }
inline std::string Loc(const std::string& s) { return "149 \"" + s + "\""; }
inline std::string Vec(float x, float y, float z) {
  return "86 " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z);
}
inline std::string Undef() { return "138"; }
// A field of the level object.
inline std::string Level(const std::string& name) { return "85 " + name; }
// The fixture's own function (a free id) that gives the entity of a number.
constexpr uint32_t kEntityProbe = 0x5;
inline void EntityProbe() { Scr_ReturnEntityRef(Scr_ArgInt(0), 0); }
// The entity of that number.
inline std::string Ent(int32_t n) { return Int(n) + "\n27 " + std::to_string(kEntityProbe); }

struct Case {
  std::string name;
  uint32_t id;
  std::vector<std::string> args;
};

// The method called on self with the arguments in order; the result goes to level.r.
inline std::string MethodBody(uint32_t id, const std::vector<std::string>& args) {
  std::string body = "  50\n  138\n  36 r\n";
  for (auto it = args.rbegin(); it != args.rend(); ++it) body += "  " + *it + "\n";
  body += "  65\n";
  if (args.size() <= 3)
    body += "  " + std::to_string(168 + args.size()) + " " + std::to_string(id) + "\n";
  else
    body += "  174 " + std::to_string(args.size()) + " " + std::to_string(id) + "\n";
  body += "  36 r\n  52\n";
  return body;
}

class PlayerMethodFixture : public fftest::FastFileFixture {
 protected:
  // The calls the test runs, by name.
  virtual std::vector<Case> Cases() = 0;
  // Further assets for the zone (string tables, raw files).
  virtual void AddZoneContent(FFWZone*) {}
  // The test's own builtins, registered after the game's.
  virtual void RegisterProbes() {}

  void SetUp() override {
    if (!g_hunk.base) {
      Hunk_Init();
      Hunk_ScratchInit();
    }
    FastFileFixture::SetUp();
    DB_XAssetStreamReaders[ASSET_TYPE_RAWFILE] = savedReaders_[ASSET_TYPE_RAWFILE];
    DB_XAssetStreamReaders[ASSET_TYPE_STRINGTABLE] = savedReaders_[ASSET_TYPE_STRINGTABLE];
    Sys_SetDatabaseIdle(true);
    QzTest_FreshScriptStrings();
    Scr_InitVariables();
    Scr_SetNativeFieldHandlers(nullptr);
    MT_ResetHints();
    Scr_InitSystem();
    Scr_CreateRootObjects();
    G_InitScriptConstants();
    level = {};
    G_ResetEntityPool(0);
    for (int32_t n = 0; n < 2; ++n) {
      std::memset(&g_clients[n], 0, sizeof(GameClient));
      g_clients[n].session.connectState = CON_CONNECTED;
      g_entities[n].gameClient = &g_clients[n];
      g_entities[n].isLive = 1;
    }
    std::memset(&sv, 0, sizeof(sv));
    SV_InitConfigstrings();
    svs.clientCount = 2;
    for (int32_t n = 0; n < 2; ++n) {
      svs.clients[n] = ServerClient{};
      svs.clients[n].state = CS_ACTIVE;
    }

    cases_ = Cases();
    std::string script;
    for (const Case& c : cases_) script += "function " + c.name + "\n" + MethodBody(c.id, c.args);
    FFWZone zone;
    FFW_InitZone(&zone);
    std::string error;
    ASSERT_TRUE(Scr_AddAssembledScripts(&zone, {{"cases", script}}, &error)) << error;
    AddZoneContent(&zone);
    FFWLayout layout;
    ASSERT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
    stream_ = fftest::PlainStored(layout.stream);
    ASSERT_EQ(Fatal([&] { ReadFromMemory(stream_); }), "");

    Scr_BeginLoadScripts();
    GScr_RegisterAllFunctions(nullptr, nullptr);
    GScr_RegisterAllMethods(nullptr, nullptr);
    Scr_RegisterBuiltin(EntityProbe, 0, kEntityProbe);
    RegisterProbes();
    G_CreateScriptClassMaps();
    Scr_LoadScript("cases");
    for (const Case& c : cases_) offsets_.push_back(Scr_GetFunctionOffset("cases", ScrStr_Canonical(c.name.c_str())));
    Scr_EndLoadScripts();
    for (uint32_t offset : offsets_) ASSERT_NE(offset, 0u);
  }
  void TearDown() override {
    for (int32_t n = 0; n < 2; ++n) g_entities[n].gameClient = nullptr;
    G_ResetEntityPool(0);
    svs.clientCount = 0;
    SV_ClearConfigstrings();
    for (int32_t c = 0; c < SCR_CLASS_COUNT; ++c) Scr_FreeClassMaps(c);
    Scr_ShutdownRuntime();
    Scr_FreeScripts();
    Scr_ShutdownSystem();
    Scr_InitVariables();
    Scr_ClearBuiltins();
    FastFileFixture::TearDown();
    QzTest_FreshScriptStrings();
  }

  // Runs the case on the entity (or another object class); the script errors it raised.
  uint32_t Run(const std::string& name, int32_t number = 0, int32_t objectClass = 0) {
    size_t i = 0;
    while (i < cases_.size() && cases_[i].name != name) ++i;
    EXPECT_LT(i, cases_.size()) << name;
    if (i == cases_.size()) return ~0u;
    const uint32_t before = Scr_GetScriptErrorCount();
    Scr_ReleaseThread(Scr_StartEntityThread(number, objectClass, offsets_[i], 0));
    return Scr_GetScriptErrorCount() - before;
  }
  // What the last case returned, described.
  static std::string Result() {
    ScrValue v = Scr_GetObjectFieldValue(Scr_GetLevelObject(), ScrStr_Canonical("r"));
    std::string text = SvDescribe(v);
    if (v.type == SCR_OBJECT && Scr_GetObjectKind(v.u.objectValue) == SCR_KIND_ENTITY)
      text = "entity " + std::to_string(Scr_ObjectToEntityRef(v.u.objectValue) & 0xFFFF);
    Scr_Release(v);
    return text;
  }
  // A keyed element of the array the last case returned ("absent" when it has no such key).
  static std::string ResultField(const char* key) {
    ScrValue v = Scr_GetObjectFieldValue(Scr_GetLevelObject(), ScrStr_Canonical("r"));
    std::string text = "not an array";
    if (v.type == SCR_OBJECT && Scr_GetObjectKind(v.u.objectValue) == SCR_KIND_ARRAY) {
      const uint32_t c = Scr_FindChild(v.u.objectValue, ScrStr_FindText(key));
      text = c ? SvDescribe(Scr_GetChildScrValue(Scr_PoolOf(v.u.objectValue), c)) : "absent";
    }
    Scr_Release(v);
    return text;
  }
  // The commands queued for the client since the last call, oldest first; the queue is emptied.
  static std::vector<std::string> Commands(int32_t client = 0) {
    ServerClient& c = svs.clients[client];
    std::vector<std::string> out;
    for (int32_t seq = c.serverCmdAcked + 1; seq <= c.serverCmdSeq; ++seq)
      out.emplace_back(c.serverCmds[seq & (SV_RELIABLE_COMMANDS - 1)].text);
    c.serverCmdAcked = c.serverCmdSent = c.serverCmdSeq;
    return out;
  }

  std::vector<Case> cases_;
  std::vector<uint32_t> offsets_;
  fftest::Bytes stream_;
};

}  // namespace pmt
