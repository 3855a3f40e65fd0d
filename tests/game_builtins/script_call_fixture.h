#pragma once
// A fixture that assembles one script file, registers the game's builtins and runs the
// script's functions on the level or on an entity, so builtins are reached the way compiled
// scripts reach them. Results are read back from level fields.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "common/fixture_resets.h"
#include "core/hunk.h"
#include "core/scratch.h"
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
#include "script/scr_load.h"
#include "script/scr_memory_tree.h"
#include "script/scr_vm.h"
#include "script/script_test_support.h"
#include "script_asm/script_zone.h"

class ScriptCallFixture : public fftest::FastFileFixture {
 protected:
  // The assembly text of the script "probe"; every "function NAME" is made callable.
  virtual std::string Script() const = 0;
  // Further assets for the zone before it is laid out.
  virtual void AddAssets(FFWZone*) {}
  // Runs while the loaded scripts' function tables still exist (they go at the end of loading).
  virtual void BeforeEndLoad() {}

  void SetUp() override {
    if (!g_hunk.base) Hunk_Init();
    Hunk_ScratchInit();  // a fresh scratch area whatever earlier tests left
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
    std::memset(&g_clients[0], 0, sizeof(GameClient));
    g_entities[0].gameClient = &g_clients[0];

    const std::string script = Script();
    FFWZone zone;
    FFW_InitZone(&zone);
    std::string error;
    ASSERT_TRUE(Scr_AddAssembledScripts(&zone, {{"probe", script}}, &error)) << error;
    AddAssets(&zone);
    FFWLayout layout;
    ASSERT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
    stream_ = fftest::PlainStored(layout.stream);
    ASSERT_EQ(Fatal([&] { ReadFromMemory(stream_); }), "");

    Scr_BeginLoadScripts();
    GScr_RegisterAllFunctions(nullptr, nullptr);
    GScr_RegisterAllMethods(nullptr, nullptr);
    G_CreateScriptClassMaps();
    Scr_LoadScript("probe");
    std::istringstream lines(script);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind("function ", 0) != 0) continue;
      const std::string name = line.substr(9);
      names_.push_back(name);
      offsets_.push_back(Scr_GetFunctionOffset("probe", ScrStr_Canonical(name.c_str())));
      ASSERT_NE(offsets_.back(), 0u) << name;
    }
    BeforeEndLoad();
    Scr_EndLoadScripts();
  }
  void TearDown() override {
    g_entities[0].gameClient = nullptr;
    G_ResetEntityPool(0);
    for (int32_t c = 0; c < SCR_CLASS_COUNT; ++c) Scr_FreeClassMaps(c);
    Scr_ShutdownRuntime();
    Scr_FreeScripts();
    Scr_ShutdownSystem();
    Scr_InitVariables();
    Scr_ClearBuiltins();
    FastFileFixture::TearDown();
    QzTest_FreshScriptStrings();
  }

  uint32_t Offset(const std::string& name) const {
    for (size_t i = 0; i < names_.size(); ++i)
      if (names_[i] == name) return offsets_[i];
    ADD_FAILURE() << "no function " << name;
    return 0;
  }
  // Script errors the call raised.
  uint32_t RunOnLevel(const std::string& name) {
    const uint32_t before = Scr_GetScriptErrorCount();
    Scr_ReleaseThread(Scr_StartLevelThread(Offset(name), 0));
    return Scr_GetScriptErrorCount() - before;
  }
  uint32_t RunOnEntity(int32_t number, const std::string& name) {
    const uint32_t before = Scr_GetScriptErrorCount();
    Scr_ReleaseThread(Scr_StartEntityThread(number, 0, Offset(name), 0));
    return Scr_GetScriptErrorCount() - before;
  }
  // The level field's value (the caller releases it).
  static ScrValue LevelValue(const char* field) {
    return Scr_GetObjectFieldValue(Scr_GetLevelObject(), ScrStr_Canonical(field));
  }
  static std::string Level(const char* field) {
    ScrValue v = LevelValue(field);
    std::string text = SvDescribe(v);
    if (v.type == SCR_OBJECT && Scr_GetObjectKind(v.u.objectValue) == SCR_KIND_ENTITY)
      text = "entity " + std::to_string(Scr_ObjectToEntityRef(v.u.objectValue) & 0xFFFF);
    Scr_Release(v);
    return text;
  }
  // A field of the record held in a level field.
  static std::string LevelRecordField(const char* field, const char* name) {
    ScrValue v = LevelValue(field);
    std::string text = "not a record";
    if (v.type == SCR_OBJECT) {
      ScrValue f = Scr_GetObjectFieldValue(v.u.objectValue, ScrStr_Canonical(name));
      text = SvDescribe(f);
      Scr_Release(f);
    }
    Scr_Release(v);
    return text;
  }

  std::vector<std::string> names_;
  std::vector<uint32_t> offsets_;
  fftest::Bytes stream_;
};
