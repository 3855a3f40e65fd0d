/*
 * Builds a small running game for each test: SetUp resets the script system, level, server and
 * entity pool, writes one zone from what the derived class supplies, loads it, registers its
 * weapons and loads a script made from the call list. Run starts one function of that script on an
 * entity and counts the errors it raises, and Result reads the level field the function filled, so
 * a result belongs to the call's name and not to the entity. The calls and their function offsets
 * sit in two vectors of the same order. Most state lives in engine globals such as level, svs and
 * g_clients, so TearDown clears them and forgets the weapons before the zone goes.
 */
#pragma once
// Player methods called through assembled scripts and the real interpreter, on a client, an
// agent and a plain entity, with weapons, camouflage models and a perk table written into one
// zone by the fastfile writer and loaded through the real database.
//
// A method call is described once: its name, its id and its arguments (assembly push lines, in
// argument order). Every call becomes a script function that calls the method on self and
// stores what it returned in the level field of the call's name.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/bots/agent.h"
#include "common/fixture_resets.h"
#include "core/hunk.h"
#include "core/scratch.h"
#include "core/threads.h"
#include "database/fastfile_test_builder.h"
#include "fastfile_writer/zone_anim_builder.h"
#include "fastfile_writer/zone_assets_writer.h"
#include "fastfile_writer/zone_sample_weapons.h"
#include "fastfile_writer/zone_stream_writer.h"
#include "fastfile_writer/zone_weapon_builder.h"
#include "game/builtins/gscr_field_setters.h"
#include "game/builtins/gscr_player_resolve.h"
#include "game/builtins/gscr_tables.h"
#include "game/players/p_game_client.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_events.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_script_values.h"
#include "game/shared/weapons/bg_weapon_startup.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_services.h"
#include "game/world/g_weapon_names.h"
#include "script/scr_fields.h"
#include "script/scr_load.h"
#include "script/scr_memory_tree.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "script/script_test_support.h"
#include "script_asm/script_zone.h"
#include "server/sv_client.h"
#include "server/sv_local.h"

namespace playermethods {

// Names must differ within a test class, as Run takes the first entry that matches, and both the
// function and its level field are named after it.
struct MethodCall {
  std::string name;
  uint32_t method;
  std::vector<std::string> args;  // push lines, first argument first
};

// Weapons by the lists a camouflage looks in: entries that hold a model.
struct CamoLists {
  // The numbers are positions in the weapon's lists, so they must lie in 0..63 for models and
  // second and in 0..62 for overrides. A non-empty overrides list makes SetUp fail, since
  // AddCamoList builds no materials.
  std::vector<int32_t> models, second, overrides;
  bool sampleModel = false;  // the model the sample content's writer gives its weapons instead
  // Goes to the models of the first two lists alike.
  std::vector<std::string> bones;  // further bones of the models, below "tag_origin"
};

// Callers set clip sizes, ammo and attachments on the returned copy. Of the inventory types used
// by the tests, 0 is listed as a primary, 1 as an offhand and 2 as an item, while 3 cannot be
// given.
inline FFWWeaponDescription Weapon(const char* name, int32_t inventoryType) {
  FFWWeaponDescription w;
  w.name = name;
  FFW_PutF32(&w.def, FFW_WEAPDEF_FIRE_TIME_SCALE, 1.0f);
  FFW_PutF32(&w.def, FFW_WEAPDEF_RANGE_SCALE, 1.0f);
  FFW_PutI32(&w.def, FFW_WEAPDEF_INVENTORY_TYPE, inventoryType);
  return w;
}

inline FFWAttachmentDescription Attachment(const char* name, int32_t type = 1) {
  FFWAttachmentDescription a;
  a.name = name;
  FFW_PutI32(&a.bytes, FFW_ATTACH_TYPE, type);
  return a;
}

// SetUp asks each virtual for its content once, so a test can only run calls and give weapons that
// its class listed beforehand.
class PlayerMethodFixture : public fftest::FastFileFixture {
 protected:
  // SetUp turns this entity into an agent by hand, tied to g_agents[0].
  static constexpr int32_t kAgentEntity = 18;

  // What a test provides before SetUp runs the rest.
  virtual std::vector<MethodCall> Calls() = 0;
  // SetUp puts "none" and "defaultweapon_mp" in front of these, so an override leaves them out.
  // The order given here is also the order in which the weapons are registered.
  virtual std::vector<std::pair<FFWWeaponDescription, CamoLists>> Weapons() { return {}; }
  virtual std::string PerkTable() { return "1,specialty_fastreload,,,,perk1\n"; }
  // Further assets of the zone.
  virtual void AddZoneContent(FFWZone*) {}

  void SetUp() override {
    // The hunk is set up by the first test that needs it and kept for the later ones; TearDown
    // does not release it.
    if (!g_hunk.base) {
      Hunk_Init();
      Hunk_ScratchInit();
    }
    FastFileFixture::SetUp();
    // Comes after the base SetUp, so that raw files and string tables are read through the saved
    // readers again and not through what the base put in their place.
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
    // Empty player animation data: entity states pack no animations.
    animData_ = std::make_unique<AnimScriptData>();
    std::memset(static_cast<void*>(animData_.get()), 0, sizeof(AnimScriptData));
    // BG_SetContext keeps a plain pointer, and the context itself points to the animation data, so
    // both are held in members that outlive the test body.
    context_ = std::make_unique<BgContext>();
    std::memset(static_cast<void*>(context_.get()), 0, sizeof(BgContext));
    context_->animScriptData = animData_.get();
    context_->serverThread = true;
    BG_SetContext(context_.get());
    // Client 0 is active on the server, so the commands it is sent can be read back.
    std::memset(&svs, 0, sizeof(svs));
    svs.clientCount = SV_MAX_CLIENTS;
    svs.clients[0].state = CS_ACTIVE;
    G_ResetEntityPool(0);
    std::memset(&g_clients[0], 0, sizeof(GameClient));
    std::memset(&g_agents[0], 0, sizeof(Agent));
    // These links are what makes entity 0 a client and entity 18 an agent. A plain entity, which
    // tests get from G_Spawn, has neither.
    g_entities[0].gameClient = &g_clients[0];
    g_clients[0].playerState.entityNumber = 0;
    g_entities[0].health = 100;
    g_entities[kAgentEntity].agentRec = &g_agents[0];
    g_entities[kAgentEntity].entityState.kind = ET_AGENT;
    g_agents[0].ps.entityNumber = kAgentEntity;

    // Has to be filled before Assembly runs, which writes the script from calls_.
    calls_ = Calls();
    FFWZone zone;
    FFW_InitZone(&zone);
    std::string error;
    ASSERT_TRUE(Scr_AddAssembledScripts(&zone, {{"calls", Assembly()}}, &error)) << error;
    FFWStringTable perks;
    ASSERT_TRUE(FFW_ParseCsv(PerkTable(), "mp/perktable.csv", &perks, &error)) << error;
    ASSERT_TRUE(FFW_AddStringTable(&zone, perks, &error)) << error;
    AddZoneContent(&zone);
    // "none" gets no model lists. The vector is kept until the end of SetUp, because the weapons
    // are registered by the same names after the load.
    std::vector<std::pair<FFWWeaponDescription, CamoLists>> weapons = {{Weapon("none", 0), {}},
                                                                       {Weapon("defaultweapon_mp", 0), {{0}}}};
    for (auto& w : Weapons()) weapons.push_back(w);
    for (const auto& [w, camo] : weapons) {
      FFWNode header;
      ASSERT_TRUE(FFW_BuildWeapon(w, &header, &error)) << error;
      if (camo.sampleModel) {
        ASSERT_TRUE(FFW_AddSampleWeaponModel(&header, w.name, &error)) << error;
      }
      // A reference into header, so the model lists are added in place and must be complete before
      // header is handed to the zone.
      FFWNode& def = FFW_NodeField(&header, 8).records[0];
      // The suffix tells which list a model came from: entry 3 of rifle_mp is named rifle_mp_m3
      // here, and rifle_mp_s3 in the second list.
      ASSERT_TRUE(AddCamoList(&def, static_cast<uint32_t>(wd::kCamoModels), 64, camo.models, w.name + "_m", &error,
                              false, camo.bones));
      ASSERT_TRUE(AddCamoList(&def, static_cast<uint32_t>(wd::kSecondCamoModels), 64, camo.second, w.name + "_s", &error,
                              false, camo.bones));
      ASSERT_TRUE(AddCamoList(&def, static_cast<uint32_t>(wd::kCamoOverrides), 63, camo.overrides, w.name + "_o", &error,
                              true));
      ASSERT_TRUE(FFW_AddDescribedAsset(&zone, ASSET_TYPE_WEAPON, header, &error)) << error;
    }
    FFWLayout layout;
    ASSERT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
    stream_ = fftest::PlainStored(layout.stream);
    ASSERT_EQ(Fatal([&] { ReadFromMemory(stream_); }), "");
    BG_ClearWeaponRegistry();
    BG_InitWeaponRegistry();
    // Names enter the weapon table while this is set. Once it is back to 0, a weapon left out of
    // the table stays unknown and giving it is a script error.
    level.initializing = 1;
    for (const auto& [w, camo] : weapons)
      if (w.name != "none") G_WeaponIndexFromName(w.name.c_str());
    BG_RelinkWeaponDefs();
    level.initializing = 0;

    // The natives are registered before the script that calls them by id is loaded.
    Scr_BeginLoadScripts();
    GScr_RegisterAllFunctions(nullptr, nullptr);
    GScr_RegisterAllMethods(nullptr, nullptr);
    G_CreateScriptClassMaps();
    Scr_LoadScript("calls");
    // Looked up in the order of calls_, since Run uses one index for both vectors.
    for (const MethodCall& c : calls_) offsets_.push_back(Scr_GetFunctionOffset("calls", ScrStr_Canonical(c.name.c_str())));
    Scr_EndLoadScripts();
    // A function that was not found is reported here, before a test could start a thread at offset
    // 0.
    for (uint32_t offset : offsets_) ASSERT_NE(offset, 0u);
  }

  // googletest also calls this when an assertion ended SetUp early, so each step has to cope with
  // a half-built state.
  void TearDown() override {
    // The links are cut first, so the pool is reset with no entity still tied to a client or an
    // agent.
    g_entities[0].gameClient = nullptr;
    g_entities[kAgentEntity].agentRec = nullptr;
    G_ResetEntityPool(0);
    std::memset(&g_clients[0], 0, sizeof(GameClient));
    std::memset(&g_agents[0], 0, sizeof(Agent));
    for (int32_t c = 0; c < SCR_CLASS_COUNT; ++c) Scr_FreeClassMaps(c);
    Scr_ShutdownRuntime();
    Scr_FreeScripts();
    Scr_ShutdownSystem();
    Scr_InitVariables();
    Scr_ClearBuiltins();
    QzTest_ForgetWeapons();  // the zone goes with the test
    level = {};
    std::memset(&svs, 0, sizeof(svs));
    // The context is freed together with the fixture, so the global pointer must not outlast it.
    BG_SetContext(nullptr);
    FastFileFixture::TearDown();
    QzTest_FreshScriptStrings();
  }

  // Runs the call on the entity; the script errors it raised.
  uint32_t Run(const std::string& name, int32_t entity = 0) {
    for (size_t i = 0; i < calls_.size(); ++i) {
      if (calls_[i].name != name) continue;
      // The count runs on over the whole test; the difference leaves out errors raised by earlier
      // runs.
      const uint32_t before = Scr_GetScriptErrorCount();
      Scr_ReleaseThread(Scr_StartEntityThread(entity, 0, offsets_[i], 0));
      return Scr_GetScriptErrorCount() - before;
    }
    // The returned 0 would pass as a run without errors, so the failure is recorded here.
    ADD_FAILURE() << "no call " << name;
    return 0;
  }

  // What the last run of the call returned, as the script value describes itself.
  static std::string Result(const std::string& name) {
    ScrValue v = Scr_GetObjectFieldValue(Scr_GetLevelObject(), ScrStr_Canonical(name.c_str()));
    std::string text = SvDescribe(v);
    if (v.type == SCR_OBJECT && Scr_GetObjectKind(v.u.objectValue) == SCR_KIND_ARRAY) {
      text = "[";
      const ScrVariableId array = v.u.objectValue;
      // Elements are read by index from 0 and joined with spaces, such as "[frag_mp gadget_mp]",
      // or "[]" for an empty array. A missing index or an element that is no string shows as "?".
      for (int32_t i = 0; i < static_cast<int32_t>(Scr_GetArraySize(array)); ++i) {
        const uint32_t c = Scr_FindArrayIndex(array, i);
        const ScrValue e = c ? Scr_GetChildScrValue(Scr_PoolOf(array), c) : Scr_MakeUndefined();
        text += (i ? " " : "") + std::string(e.type == SCR_STRING ? ScrStr_ToText(e.u.stringValue) : "?");
      }
      text += "]";
    }
    // Released only now, because the array is walked through this value.
    Scr_Release(v);
    return text;
  }

  // Runs the call and gives what it returned; a script error reads "error".
  std::string Call(const std::string& name, int32_t entity = 0) {
    // Errors are checked first, so whatever a failed run left in the level field is not taken for
    // its result.
    const uint32_t errors = Run(name, entity);
    return errors ? "error" : Result(name);
  }

  // How Result shows a float.
  static std::string FloatText(float f) {
    // Nine significant digits are enough to tell any two single-precision values apart.
    char text[64];
    std::snprintf(text, sizeof(text), "float %.9g", static_cast<double>(f));
    return text;
  }
  // Looks the name up in the current weapon table, so a value taken before the table is rebuilt
  // can differ from one taken after.
  static uint32_t Packed(const char* name) { return G_WeaponIndexFromName(name); }
  // This is client 0's state even when the call ran on the agent, whose state is g_agents[0].ps.
  static PlayerState& Player() { return g_clients[0].playerState; }
  // The server commands queued for client 0, oldest first.
  static std::vector<std::string> Commands() {
    std::vector<std::string> out;
    const ServerClient& c = svs.clients[0];
    // The sequence numbers keep growing while the texts sit in a ring, hence the remainder. With 3
    // acknowledged and 5 sent, commands 4 and 5 are returned.
    for (int32_t s = c.serverCmdAcked + 1; s <= c.serverCmdSeq; ++s)
      out.emplace_back(c.serverCmds[s % SV_RELIABLE_COMMANDS].text);
    return out;
  }

  std::vector<MethodCall> calls_;
  std::vector<uint32_t> offsets_;
  std::unique_ptr<AnimScriptData> animData_;
  std::unique_ptr<BgContext> context_;
  fftest::Bytes stream_;

 private:
  std::string Assembly() const {
    std::string text;
    for (const MethodCall& c : calls_) {
      text += "function " + c.name + "\n  50\n";
      // Arguments are pushed last to first, which leaves the first one on top when the method is
      // called.
      for (auto it = c.args.rbegin(); it != c.args.rend(); ++it) text += "  " + *it + "\n";
      text += "  65\n";
      const size_t n = c.args.size();
      // Up to five arguments the count is part of the opcode, above that it is an operand. Five
      // arguments to method 0x8302 give "173 33538"; eleven to 0x8260 give "174 11 33376".
      if (n <= 5) text += "  " + std::to_string(168 + n) + " " + std::to_string(c.method) + "\n";
      else text += "  174 " + std::to_string(n) + " " + std::to_string(c.method) + "\n";
      text += "  36 " + c.name + "\n  52\n";
    }
    return text;
  }

  static bool AddCamoList(FFWNode* def, uint32_t at, int32_t count, const std::vector<int32_t>& entries,
                          const std::string& prefix, std::string* error, bool materials = false,
                          const std::vector<std::string>& bones = {}) {
    // With no entries the field gets no records at all, which differs from a list whose records
    // are empty.
    if (entries.empty()) return true;
    FFWField& list = FFW_NodeField(def, at);
    // The list always has its full length, and only the chosen records get an asset. Entries 0 and
    // 3 of 64 leave 62 records without a model.
    for (int32_t k = 0; k < count; ++k) list.records.push_back(FFW_MakeNode(8));
    for (int32_t k : entries) {
      FFWNode asset;
      if (materials) {
        *error = "material camouflage entries are not written by this fixture";
        return false;
      }
      FFWModelDescription model;
      model.name = prefix + std::to_string(k);
      FFWModelBone bone;
      bone.name = "tag_origin";
      model.bones = {bone};
      model.lods.push_back(FFWModelLod{});
      model.lods[0].bones = {0};
      for (const std::string& name : bones) {
        FFWModelBone child;
        child.name = name;
        child.parent = 0;
        // The index is taken before the bone is appended: the first extra bone gets 1, as
        // tag_origin holds 0.
        model.lods[0].bones.push_back(static_cast<int32_t>(model.bones.size()));
        model.bones.push_back(child);
      }
      if (!FFW_BuildXModel(model, &asset, error)) return false;
      FFW_NodeField(&list.records[static_cast<size_t>(k)], 0).records.push_back(asset);
    }
    return true;
  }
};

}  // namespace playermethods
