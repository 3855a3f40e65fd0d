/*
 * Builds a complete script environment for each test and takes it down again. SetUp resets the
 * shared engine state, writes the derived suite's script and extra assets into a zone, reads that
 * zone back from memory, loads the script and turns each name from ProbeFunctions into a code
 * offset. RunOnLevel and RunOn start one function by name and return how many script errors it
 * raised. Results travel through level fields, which Level reads back as text.
 */
#pragma once
// A zone of assembled probe scripts (and whatever else a test adds to it), loaded after the
// game's builtin registration, with helpers that run one probe function on the level or on an
// entity and read back the level fields it stored.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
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

// A derived SetUp does its own work after calling this one, when the scripts are loaded; a derived
// TearDown does its own work before, while the entities still exist.
class ScriptProbeFixture : public fftest::FastFileFixture {
 protected:
  // The probe script's text and the names of its functions; further zone contents.
  virtual const char* ProbeScript() const = 0;
  // Called again on every lookup, so it must return the same names in the same order: offsets_ is
  // matched to it by position.
  virtual std::vector<std::string> ProbeFunctions() const = 0;
  virtual void AddToZone(FFWZone*) {}

  void SetUp() override {
    // Hunk memory is set up once per process and then reused.
    if (!g_hunk.base) {
      Hunk_Init();
      Hunk_ScratchInit();
    }
    FastFileFixture::SetUp();
    for (int32_t type : {ASSET_TYPE_RAWFILE, ASSET_TYPE_STRINGTABLE, ASSET_TYPE_STRUCTUREDDATADEF})
      DB_XAssetStreamReaders[type] = savedReaders_[type];
    Sys_SetDatabaseIdle(true);
    QzTest_FreshScriptStrings();
    Scr_InitVariables();
    // Entity fields such as "origin" read from the entity records.
    G_InstallScriptFieldHandlers();
    MT_ResetHints();
    Scr_InitSystem();
    Scr_CreateRootObjects();
    G_InitScriptConstants();
    level = {};
    G_ResetEntityPool(0);
    std::memset(&g_clients[0], 0, sizeof(GameClient));
    g_entities[0].gameClient = &g_clients[0];
    // Entity 0 becomes a live player by hand, without G_Spawn, so tests can use it at once.
    g_entities[0].isLive = 1;

    FFWZone zone;
    FFW_InitZone(&zone);
    std::string error;
    ASSERT_TRUE(Scr_AddAssembledScripts(&zone, {{"probe", ProbeScript()}}, &error)) << error;
    AddToZone(&zone);
    FFWLayout layout;
    ASSERT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
    stream_ = fftest::PlainStored(layout.stream);
    ASSERT_EQ(Fatal([&] { ReadFromMemory(stream_); }), "");

    Scr_BeginLoadScripts();
    GScr_RegisterAllFunctions(nullptr, nullptr);
    GScr_RegisterAllMethods(nullptr, nullptr);
    G_CreateScriptClassMaps();
    Scr_LoadScript("probe");
    for (const std::string& name : ProbeFunctions())
      offsets_.push_back(Scr_GetFunctionOffset("probe", ScrStr_Canonical(name.c_str())));
    Scr_EndLoadScripts();
    // Zero means the script has no such function. The check waits until loading is closed.
    for (size_t i = 0; i < offsets_.size(); ++i) ASSERT_NE(offsets_[i], 0u) << ProbeFunctions()[i];
  }
  // Entities and class maps go while the script runtime still exists; strings are renewed last.
  void TearDown() override {
    g_entities[0].gameClient = nullptr;
    G_ResetEntityPool(0);
    for (int32_t c = 0; c < SCR_CLASS_COUNT; ++c) Scr_FreeClassMaps(c);
    Scr_ShutdownRuntime();
    Scr_FreeScripts();
    Scr_ShutdownSystem();
    Scr_InitVariables();
    Scr_ClearBuiltins();
    Scr_SetNativeFieldHandlers(nullptr);
    FastFileFixture::TearDown();
    QzTest_FreshScriptStrings();
  }

  uint32_t Offset(const std::string& name) const {
    const std::vector<std::string> names = ProbeFunctions();
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return offsets_[i];
    // ADD_FAILURE, because ASSERT cannot be used in a function that returns a value.
    ADD_FAILURE() << "no probe function " << name;
    return 0;
  }
  // Script errors the call raised.
  uint32_t RunOnLevel(const std::string& name) {
    // The counter keeps running across calls, so the difference is taken. One run can count
    // several errors, since a function goes on after a failed builtin.
    const uint32_t before = Scr_GetScriptErrorCount();
    Scr_ReleaseThread(Scr_StartLevelThread(Offset(name), 0));
    return Scr_GetScriptErrorCount() - before;
  }
  uint32_t RunOn(int32_t entity, const std::string& name) {
    const uint32_t before = Scr_GetScriptErrorCount();
    Scr_ReleaseThread(Scr_StartEntityThread(entity, 0, Offset(name), 0));
    return Scr_GetScriptErrorCount() - before;
  }
  // A level field as "type value" ("entity N" for entities, "array [..]" listing elements).
  static std::string Describe(const ScrValue& v) {
    // The low 16 bits of the reference are the entity number.
    if (v.type == SCR_OBJECT && Scr_GetObjectKind(v.u.objectValue) == SCR_KIND_ENTITY)
      return "entity " + std::to_string(Scr_ObjectToEntityRef(v.u.objectValue) & 0xFFFF);
    if (v.type == SCR_OBJECT && Scr_GetObjectKind(v.u.objectValue) == SCR_KIND_ARRAY) {
      std::string text = "array [";
      const uint32_t pool = Scr_PoolOf(v.u.objectValue);
      // Oldest element first.
      for (uint32_t c = Scr_LastChild(v.u.objectValue); c; c = Scr_PrevSibling(pool, c)) {
        // "array [" is 7 characters long, so only a longer text already holds an element and needs
        // a comma.
        if (text.size() > 7) text += ", ";
        text += Describe(Scr_GetChildScrValue(pool, c));
      }
      return text + "]";
    }
    return SvDescribe(v);
  }
  static std::string Level(const char* field) {
    ScrValue v = Scr_GetObjectFieldValue(Scr_GetLevelObject(), ScrStr_Canonical(field));
    std::string text = Describe(v);
    // Released only after the text is made, because the text is read from the value.
    Scr_Release(v);
    return text;
  }

  std::vector<uint32_t> offsets_;
  fftest::Bytes stream_;
};
