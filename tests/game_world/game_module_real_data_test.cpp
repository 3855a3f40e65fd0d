// The game module over real data: a zone written by the fastfile writer with the collision
// map and its entity text, the scripts, the player animation set and its anim tree, the
// mantle animations, the hit-location and penetration tables and the weapons, read through
// the real database; game start, frames, a restart and the full stop.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "collision/cm_map.h"
#include "collision_map_writer/cm_map_zone.h"
#include "common/fixture_resets.h"
#include "core/cmd_notify.h"
#include "core/dvar.h"
#include "core/hunk.h"
#include "core/scratch.h"
#include "core/threads.h"
#include "database/assets/models.h"
#include "database/fastfile_test_builder.h"
#include "fastfile_writer/zone_anim_builder.h"
#include "fastfile_writer/zone_assets_writer.h"
#include "fastfile_writer/zone_const_strings.h"
#include "fastfile_writer/zone_layouts_common.h"
#include "fastfile_writer/zone_stream_writer.h"
#include "fastfile_writer/zone_sample_weapons.h"
#include "fastfile_writer/zone_weapon_builder.h"
#include "anim/dobj.h"
#include "anim/hand_ik.h"
#include "game/players/p_client.h"
#include "game/players/p_client_life.h"
#include "game/shared/anim/bg_player_model.h"
#include "game/shared/movement/bg_mantle.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/world/g_bullet.h"
#include "game/world/g_weapon_fire.h"
#include "core/math.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_startup.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_entity.h"
#include "game/world/g_hit_locations.h"
#include "game/world/g_random.h"
#include "game/world/g_save.h"
#include "game/world/items/g_hudelem.h"
#include "game/world/items/g_weapon_item.h"
#include "game/world/g_level_scripts.h"
#include "game/world/g_main.h"
#include "game/world/g_services.h"
#include "game/world/g_settings.h"
#include "game/world/g_spawn_vars.h"
#include "game/world/g_weapon_configstrings.h"
#include "game/world/g_weapon_names.h"
#include "game/shared/bg_events.h"
#include "game/world/missiles/g_missile.h"
#include "game/world/missiles/g_missile_spawn.h"
#include "script/scr_fields.h"
#include "script/scr_load.h"
#include "script/scr_memory_tree.h"
#include "script/scr_object_helpers.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "script/script.h"
#include "script/script_test_support.h"
#include "net/net_const_strings.h"
#include "script_asm/script_zone.h"
#include "server/sv_client.h"
#include "server/sv_game_services.h"
#include "server/sv_history_block.h"
#include "server/sv_local.h"
#include "ui/client/con_channels.h"

namespace {

constexpr const char* kBody = "mp_body_us_rangers_assault_a";

std::string Content(const std::string& path) {
  std::ifstream in(std::string(QZ_SOURCE_DIR) + "/content/" + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A function that sets level.<field> = 1.
std::string Marker(const std::string& function, const std::string& field) {
  return "function " + function + "\n  50\n  159 1\n  36 " + field + "\n  52\n";
}

std::vector<ScriptSource> Scripts() {
  const std::string keys = "keytype targetname string\n";
  std::string callbacks;
  for (const char* id : {"#7654", "#7648", "#7650", "#7649", "#7651", "#7655", "#7645", "#7652", "#7653", "#7646"})
    callbacks += Marker(id, std::string("cb") + (id + 1));
  return {
      {"912", keys + Marker("#20445", "triggered")},
      {"913", keys + Marker("#18005", "prepared") + Marker("#8482", "created")},
      {"maps/mp/gametypes/dm", keys + Marker("#20445", "gametypemain")},
      {"1467", keys + callbacks},
      {"maps/mp/mp_test", keys + Marker("#20445", "levelmain")},
  };
}

const char* kMap = R"(
name maps/mp/mp_test.d3dbsp
world -1024 -1024 -128 1024 1024 1024
box -1024 -1024 -128 1024 1024 0
entity 97 worldspawn
entity 97 info_notnull 430 "100 200 16" 642 marker
entity 97 info_notnull 430 "-100 0 16"
)";

class GameModuleRealData : public fftest::FastFileFixture {
 protected:
  void SetUp() override {
    if (!g_hunk.base) Hunk_Init();
    // The game start takes scratch memory: a fresh area whatever earlier tests left.
    Hunk_ScratchInit();
    // The start empties the world sectors but not the entities' links into them, which a
    // server's stop has unlinked: an earlier test's entity left linked would leave the player of
    // its number out of the sectors.
    QzTest_ClearWorldSectors();
    FastFileFixture::SetUp();
    DB_XAssetStreamReaders[ASSET_TYPE_RAWFILE] = savedReaders_[ASSET_TYPE_RAWFILE];
    Sys_SetDatabaseIdle(true);
    // The settings that the game start and its frames read through setting pointers: an earlier
    // test's registry may have gone, and with it what those pointers named. The registry starts
    // empty: settings an earlier test left hold texts of a string table since reset, and setting
    // one releases whatever string took that text's place.
    QzTest_FreshSettings();
    QzTest_RegisterGameSettings();
    QzTest_FreshScriptStrings();
    Scr_InitVariables();
    Scr_SetNativeFieldHandlers(nullptr);
    MT_ResetHints();
    Scr_InitSystem();
    std::memset(&sv, 0, sizeof(sv));
    SV_InitConfigstrings();
    QzTest_ForgetWeapons();
    for (const char* value : {"x", "dm"}) SetDvar("g_gametype", value);
    for (const char* value : {"x", "mp_test"}) SetDvar("mapname", value);
    LoadZone();
  }
  void TearDown() override {
    // A test stopped by a failed assertion leaves its game running: stop it as a server does at
    // map end. The scripts' hunk areas empty as well (a start that dropped half-way filled them):
    // left full, every later start would run out of room in them.
    if (Scr_IsRunning()) G_ShutdownGameModule(1);
    Scr_FreeScripts();
    // The start named the hit locations with this test's script strings and registered the
    // weapons of this test's zone: both go with the test, as does a runtime left running.
    G_FreeHitLocationTable();
    QzTest_ForgetWeapons();
    Scr_ShutdownRuntime();
    NCS_Clear();
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    Scr_ShutdownSystem();
    Scr_InitVariables();
    SV_ClearConfigstrings();
    std::memset(&cm(), 0, sizeof(ClipMap));
    FastFileFixture::TearDown();
    QzTest_FreshScriptStrings();
  }
  static void SetDvar(const char* name, const char* value) {
    Dvar_DefineString(name, "", 0, "");
    ThreadContext* context = Sys_GetThreadContext();
    const uint32_t mask = context->dvarChangeMask;
    context->dvarChangeMask = 0xFFFFFFFFu;
    Dvar_SetStringByName(name, value);
    context->dvarChangeMask = mask;
  }
  void LoadZone() {
    FFWZone zone;
    FFW_InitZone(&zone);
    std::string error;
    ASSERT_TRUE(Scr_AddAssembledScripts(&zone, Scripts(), &error)) << error;
    const std::pair<const char*, const char*> raws[] = {
        {"info/mp_lochit_dmgtable", "raw/mp_lochit_dmgtable.txt"},
        {"info/bullet_penetration_mp", "raw/bullet_penetration_mp.txt"},
        {"mp/playeranimtypes.txt", "anim/playeranimtypes.txt"},
        {"animtrees/multiplayer.atr", "anim/multiplayer.atr"},
        {"mp/playeranim_mp_defines.script", "anim/playeranim_mp_defines.script"},
        {"mp/playeranim_mp_states_0.script", "anim/playeranim_mp_states_0.script"},
        {"mp/playeranim_mp_states_1.script", "anim/playeranim_mp_states_1.script"},
        {"mp/playeranim_mp_events.script", "anim/playeranim_mp_events.script"},
    };
    for (const auto& [name, file] : raws) {
      const std::string text = Content(file);
      ASSERT_FALSE(text.empty()) << file;
      ASSERT_TRUE(FFW_AddRawFile(&zone, name, text.data(), text.size() + 1, &error)) << error;
    }
    // Every animation the tree names, holding one pose.
    std::set<std::string> names;
    std::istringstream lines(Content("anim/multiplayer.atr"));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string word;
      if (words >> word && word != "{" && word != "}" && word.rfind("//", 0) != 0) names.insert(word);
    }
    for (const std::string& name : names) AddAnim(&zone, name, 30, 0.0f);
    // The mantle animations: up by the row's height, over ending 18 units below.
    for (int32_t height = 16; height <= 64; height += 8) {
      AddAnim(&zone, "mp_mantle_" + std::to_string(height) + "_up", 24, static_cast<float>(height));
      AddAnim(&zone, "mp_mantle_" + std::to_string(height) + "_over", 30, -18.0f);
    }
    for (const char* name : {"none", "defaultweapon_mp", "m4_mp", "frag_grenade_mp", "rpg_mp", "rifle_mp"}) {
      const FFWWeaponDescription weapon = FFW_SampleWeapon(name);
      FFWNode header;
      ASSERT_TRUE(FFW_BuildWeapon(weapon, &header, &error)) << error;
      // With their gun and world models, as the content build writes them.
      if (weapon.name != "none") {
        ASSERT_TRUE(FFW_AddSampleWeaponModel(&header, weapon.name, &error)) << error;
      }
      ASSERT_TRUE(FFW_AddDescribedAsset(&zone, ASSET_TYPE_WEAPON, header, &error)) << error;
    }
    // A riot shield whose world model stands 12 units in front of its holder (inside the body's
    // box, before the torso's hit boxes) and hits as the shield.
    {
      FFWWeaponDescription shield = FFW_SampleWeapon("rifle_mp");
      shield.name = shield.ammoName = shield.clipName = "riotshield_mp";
      FFWNode header;
      ASSERT_TRUE(FFW_BuildWeapon(shield, &header, &error)) << error;
      ASSERT_TRUE(FFW_AddSampleWeaponModel(&header, shield.name, &error)) << error;
      FFWModelDescription model;
      model.name = "riotshield_mp_world";
      FFWModelBone plate;
      plate.name = "tag_origin";
      plate.hitMid = {12.0f, 0.0f, 36.0f};
      plate.partClass = HITLOC_SHIELD;
      plate.hitBox = true;
      plate.hitHalf = {2.0f, 12.0f, 30.0f};
      model.bones = {plate};
      // The plate's surface, which a hit on the shield's box must also cross.
      FFWModelCollisionGroup surface;
      surface.vertices = {{12.0f, -12.0f, 6.0f}, {12.0f, 12.0f, 6.0f}, {12.0f, 12.0f, 66.0f}, {12.0f, -12.0f, 66.0f}};
      surface.triangles = {{0, 1, 2}, {0, 2, 3}, {0, 2, 1}, {0, 3, 2}};
      model.collision = {surface};
      model.lods.push_back(FFWModelLod{});
      model.lods[0].bones = {0};
      model.radius = 40.0f;
      model.boundsMid = {12.0f, 0.0f, 36.0f};
      model.boundsHalf = {2.0f, 12.0f, 30.0f};
      FFWNode node;
      ASSERT_TRUE(FFW_BuildXModel(model, &node, &error)) << error;
      constexpr uint32_t kWorldModels = 840;  // the definition's world model per camouflage
      FFWField& list = FFW_NodeField(&FFW_NodeField(&header, 8).records[0], kWorldModels);
      FFW_NodeField(&list.records[0], 0).records = {node};
      ASSERT_TRUE(FFW_AddDescribedAsset(&zone, ASSET_TYPE_WEAPON, header, &error)) << error;
    }
    // The sample player body and the level's model names, as the sample zones carry them, with
    // the two tags carried weapons hang from: the right hand's on the root bone (so a held
    // weapon's model stands where an unattached one would), the back's behind the chest.
    FFWModelDescription bodyModel = FFW_SamplePlayerModel(kBody);
    FFWModelBone hand;
    hand.name = "tag_weapon_right";
    hand.parent = 0;
    hand.translation = {0.0f, 0.0f, 0.0f};
    FFWModelBone back;
    back.name = "tag_stowed_back";
    back.parent = 1;
    back.translation = {-8.0f, 0.0f, 0.0f};
    bodyModel.bones.push_back(hand);
    bodyModel.bones.push_back(back);
    bodyModel.lods[0].bones.push_back(static_cast<int32_t>(bodyModel.bones.size()) - 2);
    bodyModel.lods[0].bones.push_back(static_cast<int32_t>(bodyModel.bones.size()) - 1);
    FFWNode body;
    ASSERT_TRUE(FFW_BuildXModel(bodyModel, &body, &error)) << error;
    ASSERT_TRUE(FFW_AddDescribedAsset(&zone, ASSET_TYPE_XMODEL, body, &error)) << error;
    ASSERT_TRUE(FFW_AddLevelConstStrings(&zone, {{"mdl", {kBody}}}, &error)) << error;
    CmsMap map;
    ASSERT_TRUE(CMS_BuildFromText(kMap, &map, &error)) << error;
    ASSERT_TRUE(CMS_AddToZone(&zone, map, &error)) << error;
    FFWLayout layout;
    ASSERT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
    stream_ = fftest::PlainStored(layout.stream);
    ASSERT_EQ(Fatal([&] { ReadFromMemory(stream_); }), "");
    uint32_t checksum = 0;
    CM_LoadMap("maps/mp/mp_test.d3dbsp", &checksum);
    BG_InitWeaponRegistry();
  }
  static void AddAnim(FFWZone* zone, const std::string& name, uint16_t frames, float rise) {
    FFWAnimDescription anim;
    anim.name = name;
    anim.frameCount = frames;
    FFWAnimBoneTrack track;
    track.bone = "j_spine";
    track.rotation = FFW_ROT_NONE;
    track.translation = FFW_POS_NONE;
    anim.bones = {track};
    if (rise != 0.0f) {
      anim.flags = XANIM_FLAG_DELTA_YAW;
      anim.hasDelta = true;
      anim.deltaTranslation = true;
      anim.deltaTrans.frames = {0, frames};
      anim.deltaTrans.translations = {{0.0f, 0.0f, 0.0f}, {16.0f, 0.0f, rise}};
      anim.deltaYaw = true;
      anim.deltaYawTrack.rotations = {{0, 0, 0, 32767}};
    }
    FFWNode header;
    std::string error;
    ASSERT_TRUE(FFW_BuildXAnim(anim, &header, &error)) << error;
    ASSERT_TRUE(FFW_AddDescribedAsset(zone, ASSET_TYPE_XANIM, header, &error)) << error;
  }
  static std::string Configstring(int32_t index) {
    char text[1024];
    SV_GetConfigstring(index, text, sizeof(text));
    return text;
  }
  // The start's drop error, "" when it ran through.
  static std::string Start(int32_t restart, int32_t seed = 4711) {
    std::string text;
    if (QzTest_Unwound([&] { G_InitGameModule(1000, seed, restart, 1, 0); })) {
      text = Com_GetErrorMessage();
      Com_ResetErrorStateForTest();
    }
    return text;
  }
  // Client 0 connected, begun and spawned at (0, 0, 16) with the sample body's animated model,
  // as the script's spawn and set model make it.
  static gentity* SpawnPlayer() {
    svs.clientCount = SV_MAX_CLIENTS;
    ServerClient& slot = svs.clients[0];
    slot.state = CS_CONNECTED;
    std::strncpy(slot.userinfo, "\\name\\player", sizeof(slot.userinfo) - 1);
    slot.channel.remoteAddress.kind = NA_IP;
    SV_SetFirstAdmission(0);
    const char* refused = ClientConnect(0, 0);
    SV_SetFirstAdmission(-1);
    if (refused) return nullptr;
    G_ClientBegin(0);
    slot.state = CS_ACTIVE;
    gentity* player = &g_entities[0];
    G_LevelThreadScope scope;
    g_clients[0].session.sessionState = SESS_PLAYING;
    const float origin[3] = {0.0f, 0.0f, 16.0f}, angles[3] = {0.0f, 90.0f, 0.0f};
    G_ClientSpawn(player, origin, angles);
    player->health = 100;
    G_SetEntityModelName(player, kBody);
    G_InitEntityModel(player, true);
    return player;
  }
  static int32_t LiveEntities() {
    int32_t n = 0;
    for (int32_t i = 0; i < level.numEntities; ++i) n += g_entities[i].isLive ? 1 : 0;
    return n;
  }
  fftest::Bytes stream_;
};

TEST_F(GameModuleRealData, StartsRunsFramesRestartsAndStops) {
  ASSERT_EQ(Start(0), "");
  EXPECT_EQ(level.initializing, 0);
  EXPECT_EQ(level.time, 1000);
  EXPECT_EQ(level.startTime, 1000);
  EXPECT_GE(level.maxClients, 1);
  // The scripts ran: the game type's main, the level's main and the start callback.
  EXPECT_NE(g_scriptCallbacks.gameTypeMain, 0u);
  EXPECT_NE(g_scriptCallbacks.levelMain, 0u);
  // The map's three entities spawned beside the world; the table files were read.
  const int32_t spawned = LiveEntities();
  EXPECT_EQ(spawned, 2);  // the world entity is not below numEntities; two markers are
  EXPECT_FLOAT_EQ(G_HitLocationMultiplier(HITLOC_HEAD, 0, false), 1.4f);
  EXPECT_EQ(Configstring(CS_TIMESCALE_CHANGE), "0 0 0 1");
  EXPECT_EQ(Configstring(CS_WEAPON_COUNT), std::to_string(BG_GetWeaponCount()));
  EXPECT_NE(G_GetDefaultWeapon(), 0);
  // The shared rules reach the game's entities through the server rows.
  EXPECT_NE(g_entitySideCallbacks[PMOVE_SIDE_SERVER].trace, nullptr);
  EXPECT_NE(g_vehicleSideCallbacks[PMOVE_SIDE_SERVER].trace, nullptr);

  for (int32_t t = 1050; t <= 1200; t += 50) G_RunLevelFrame(t);
  EXPECT_EQ(level.frameNum, 4);
  EXPECT_EQ(level.previousTime, 1150);
  EXPECT_EQ(level.frameTime, 50);
  EXPECT_EQ(level.currentEntityNum, -1);
  Dvar_SetBool(g_listEntity, true);
  G_RunLevelFrame(1250);
  EXPECT_FALSE(g_listEntity->current.enabled);

  // A restart keeps the configstrings and starts the entities and scripts again.
  SV_SetConfigstring(CS_FAMILY_MODEL + 5, "kept_model");
  G_ShutdownGameModule(0);
  EXPECT_EQ(level.numEntities, 0);
  ASSERT_EQ(Start(1), "");
  EXPECT_EQ(Configstring(CS_FAMILY_MODEL + 5), "kept_model");
  EXPECT_EQ(LiveEntities(), spawned);
  EXPECT_EQ(level.frameNum, 0);
  G_RunLevelFrame(1050);
  G_ShutdownGameModule(1);
  // Nothing is left reading the map's entity text, which goes with the map's zone.
  EXPECT_FALSE(G_ParseSpawnVars(&g_spawnVars));
}

// The hand IK definition lives from a game start to its shutdown: a stopped module leaves no
// definition, and starts and restarts do not pile up holds on its bone names.
TEST_F(GameModuleRealData, TheHandIkDefinitionLivesFromTheStartToTheShutdown) {
  ASSERT_EQ(Start(0), "");
  const XAnimHandIKDef* def = XAnim_GetHandIKDef();
  ASSERT_NE(def->sideName, nullptr);
  ASSERT_NE(def->shoulderName, 0u);
  const uint32_t held = ScrStr_GetRefCount(def->shoulderName);
  for (int32_t i = 0; i < 3; ++i) {
    G_ShutdownGameModule(0);
    EXPECT_EQ(def->sideName, nullptr);
    EXPECT_EQ(def->shoulderName, 0u);
    ASSERT_EQ(Start(1), "");
  }
  EXPECT_EQ(ScrStr_GetRefCount(def->shoulderName), held);
  G_ShutdownGameModule(1);
  EXPECT_EQ(def->sideName, nullptr);
}

// The scripts' game[] array exists from the game start on, keeps what a round stored in it
// across a restart and goes with the full stop.
TEST_F(GameModuleRealData, TheGlobalArrayLivesFromTheStartToTheFullStop) {
  ASSERT_EQ(Start(0), "");
  uint32_t variable = Scr_GetGlobalArrayVariable();
  ASSERT_NE(variable, 0u);
  ScrValue held = Scr_GetChildScrValue(0, variable);
  ASSERT_EQ(held.type, SCR_OBJECT);
  const ScrVariableId array = held.u.objectValue;
  ASSERT_EQ(Scr_GetObjectKind(array), SCR_KIND_ARRAY);
  EXPECT_EQ(Scr_GetArraySize(array), 0u);
  Scr_SetChildValue(Scr_PoolOf(array), Scr_GetOrAddArrayIndex(array, 7), Scr_MakeInt(3));

  G_ShutdownGameModule(0);
  ASSERT_EQ(Start(1), "");
  EXPECT_EQ(Scr_GetGlobalArrayVariable(), variable);
  held = Scr_GetChildScrValue(0, variable);
  ASSERT_EQ(held.type, SCR_OBJECT);
  ASSERT_EQ(held.u.objectValue, array);
  const uint32_t element = Scr_FindArrayIndex(array, 7);
  ASSERT_NE(element, 0u);
  EXPECT_EQ(Scr_GetChildScrValue(Scr_PoolOf(array), element).u.intValue, 3);

  const int32_t used = Scr_GetChildCount(0);
  G_ShutdownGameModule(1);
  EXPECT_EQ(Scr_GetGlobalArrayVariable(), 0u);
  EXPECT_EQ(Scr_GetObjectKind(array), SCR_KIND_FREE);
  EXPECT_LT(Scr_GetChildCount(0), used);
}

// The full stop frees structs that only hold each other; a struct a client slot's script array
// still holds keeps its fields, since the slot's array outlives the game.
TEST_F(GameModuleRealData, TheFullStopFreesStructCyclesButKeepsWhatAClientSlotHolds) {
  ASSERT_EQ(Start(0), "");
  const int32_t savedCount = svs.clientCount;
  const auto savedState = svs.clients[0].state;
  const uint16_t savedObject = svs.clients[0].scriptObject;
  svs.clientCount = 1;
  svs.clients[0].state = CS_ACTIVE;
  const ScrVariableId slotArray = Scr_AllocArray();
  svs.clients[0].scriptObject = static_cast<uint16_t>(slotArray);
  const ScrVariableId kept = Scr_AllocStruct();
  Scr_SetChildValue(Scr_PoolOf(kept), Scr_GetOrAddChild(kept, 5), Scr_MakeInt(9));
  Scr_SetChildValue(Scr_PoolOf(slotArray), Scr_GetOrAddArrayIndex(slotArray, 0), Scr_MakeObject(kept));
  const ScrVariableId a = Scr_AllocStruct(), b = Scr_AllocStruct();
  Scr_SetChildValue(Scr_PoolOf(a), Scr_GetOrAddChild(a, 1), Scr_MakeObject(b));
  Scr_SetChildValue(Scr_PoolOf(b), Scr_GetOrAddChild(b, 1), Scr_MakeObject(Scr_AddRefToObject(a)));
  Scr_RemoveRefToObject(a);  // only the cycle holds them now

  G_ShutdownGameModule(1);
  EXPECT_EQ(Scr_GetObjectKind(a), SCR_KIND_FREE);
  EXPECT_EQ(Scr_GetObjectKind(b), SCR_KIND_FREE);
  ASSERT_EQ(Scr_GetObjectKind(kept), SCR_KIND_STRUCT);
  const uint32_t field = Scr_FindChild(kept, 5);
  ASSERT_NE(field, 0u);
  EXPECT_EQ(Scr_GetChildScrValue(Scr_PoolOf(kept), field).u.intValue, 9);

  Scr_RemoveRefToObject(slotArray);
  svs.clients[0].scriptObject = savedObject;
  svs.clients[0].state = savedState;
  svs.clientCount = savedCount;
}

// The start seeds the game's generator with the server's value once: the seed it leaves is the
// closed form 159719620 - seed * 570470319 (this start draws nothing after seeding).
TEST_F(GameModuleRealData, TheStartSeedsTheGeneratorWithTheServersValueOnce) {
  for (const uint32_t seed : {4711u, 3000000017u}) {
    ASSERT_EQ(Start(0, static_cast<int32_t>(seed)), "");
    EXPECT_EQ(*G_GetRandomSeed(), 159719620u - seed * 570470319u) << seed;
    G_ShutdownGameModule(1);
  }
}

// A full stop leaves the game-message windows empty for the next map; a restart keeps them.
TEST_F(GameModuleRealData, AFullStopEmptiesTheGameMessageWindows) {
  Con_RegisterGameMessageDvars();
  Con_InitChannels();
  Con_InitMessageWindows();
  ASSERT_EQ(Start(0), "");
  Con_AddToGameMessageWindows(0, 2, "kill feed", 0, 0, '7', 0);  // gamenotify
  const GameMessageWindow* window = Con_GetMessageWindow(0, 0);
  ASSERT_NE(window, nullptr);
  ASSERT_GT(window->activeLines, 0);
  G_ShutdownGameModule(0);
  EXPECT_GT(window->activeLines, 0);
  ASSERT_EQ(Start(1), "");
  G_ShutdownGameModule(1);
  EXPECT_EQ(window->activeLines, 0);
  Con_ClearChannels();
}

// The key-command notifications that a game's scripts asked for end with the game: a restart's
// scripts ask again, and no name outlives the script strings it holds.
TEST_F(GameModuleRealData, TheGameShutdownDropsTheCommandNotifications) {
  ASSERT_EQ(Start(0), "");
  const ScrStringId name = ScrStr_FromText("attack_pressed", 0);  // kept alive by the test
  const uint32_t held = ScrStr_GetRefCount(name);
  Cmd_RegisterNotification(-1, "+attack", "attack_pressed");
  Cmd_RegisterNotification(0, "+melee", "melee_pressed");
  ASSERT_EQ(Cmd_GetNotificationCount(), 2);
  ASSERT_EQ(ScrStr_GetRefCount(name), held + 1);
  G_ShutdownGameModule(0);
  EXPECT_EQ(Cmd_GetNotificationCount(), 0);
  EXPECT_EQ(ScrStr_GetRefCount(name), held);
  ScrStr_ReleaseReference(name);
  ASSERT_EQ(Start(1), "");
  Cmd_RegisterNotification(0, "+melee", "melee_pressed");
  G_ShutdownGameModule(1);
  EXPECT_EQ(Cmd_GetNotificationCount(), 0);
}

// The game's scripts read and write the entities' native fields (a player's session state, an
// entity's health and origin): the game start must connect them to the entity records.
TEST_F(GameModuleRealData, ScriptsReachTheEntitiesNativeFieldsOnceTheGameStarted) {
  ASSERT_EQ(Start(0), "");
  int32_t marker = -1;
  for (int32_t i = 0; i < level.numEntities; ++i)
    if (g_entities[i].isLive && g_entities[i].world.origin[0] == 100.0f && g_entities[i].world.origin[1] == 200.0f)
      marker = i;
  ASSERT_GE(marker, 0);
  const int32_t origin = Scr_FindClassField(SCR_CLASS_ENTITY, "origin");
  const int32_t health = Scr_FindClassField(SCR_CLASS_ENTITY, "health");
  ASSERT_GE(origin, 0);
  ASSERT_GE(health, 0);
  ScrValue read = Scr_ReadNativeField(SCR_CLASS_ENTITY, marker, origin);
  ASSERT_EQ(read.type, SCR_VECTOR);
  EXPECT_FLOAT_EQ(read.u.vectorValue[0], 100.0f);
  EXPECT_FLOAT_EQ(read.u.vectorValue[2], 16.0f);
  Scr_Release(read);
  ScrValue value = Scr_MakeInt(75);
  EXPECT_TRUE(Scr_WriteNativeField(SCR_CLASS_ENTITY, marker, health, &value));
  EXPECT_EQ(g_entities[marker].health, 75);
  G_ShutdownGameModule(1);
}

// The server fires a weapon by its type and refuses (ending the map) one of type 0: each
// sample weapon has the type its firing needs.
TEST_F(GameModuleRealData, TheSampleWeaponsHaveTheTypesTheirFiringNeeds) {
  ASSERT_EQ(Start(0), "");
  struct Case {
    const char* name;
    WeaponType type;
  };
  const Case cases[] = {
      {"rifle_mp", WEAPTYPE_BULLET},
      {"defaultweapon_mp", WEAPTYPE_BULLET},
      {"frag_grenade_mp", WEAPTYPE_GRENADE},
      {"rpg_mp", WEAPTYPE_PROJECTILE}};
  level.initializing = 1;
  for (const Case& c : cases) {
    const uint32_t weapon = G_WeaponIndexFromName(c.name);
    ASSERT_NE(weapon, 0u) << c.name;
    EXPECT_EQ(BG_GetWeaponType(weapon, false), c.type) << c.name;
  }
  level.initializing = 0;
  G_ShutdownGameModule(1);
}

TEST_F(GameModuleRealData, TheSampleGrenadeAndRocketFlyLandAndExplode) {
  ASSERT_EQ(Start(0), "");
  // Registered as a level script's precache would during the start.
  level.initializing = 1;
  const uint32_t frag = G_WeaponIndexFromName("frag_grenade_mp");
  const uint32_t rpg = G_WeaponIndexFromName("rpg_mp");
  level.initializing = 0;
  ASSERT_NE(frag, 0u);
  ASSERT_NE(rpg, 0u);
  const float start[3] = {0.0f, 0.0f, 60.0f}, throwVelocity[3] = {300.0f, 0.0f, 250.0f};
  gentity* grenade = G_SpawnGrenade(nullptr, start, throwVelocity, frag, true, 0);
  const int32_t grenadeNumber = G_EntityNumber(grenade);
  EXPECT_EQ(grenade->nextThinkTime, level.time + 3500);  // the weapon's lifetime
  const float from[3] = {-500.0f, 300.0f, 200.0f}, down[3] = {1.0f, 0.0f, -0.4f}, still[3] = {0.0f, 0.0f, 0.0f};
  gentity* rocket = G_LaunchRocket(nullptr, rpg, from, down, still, nullptr, true);
  const int32_t rocketNumber = G_EntityNumber(rocket);
  bool rocketExploded = false, grenadeLanded = false;
  int32_t t = level.time;
  for (int32_t i = 0; i < 60; ++i) {
    t += 50;
    G_RunLevelFrame(t);
    const gentity* r = &g_entities[rocketNumber];
    for (const EventSlot& slot : r->entityState.events) rocketExploded = rocketExploded || slot.event == EV_ROCKET_EXPLODE;
    const gentity* g = &g_entities[grenadeNumber];
    if (g->isLive && g->entityState.kind == ET_MISSILE && g->entityState.positionTrajectory.type != 5 &&
        g->world.origin[2] < 5.0f)
      grenadeLanded = true;
  }
  EXPECT_TRUE(rocketExploded);
  EXPECT_TRUE(grenadeLanded);
  // Past the fuse the grenade has exploded and is gone.
  for (int32_t i = 0; i < 20; ++i) G_RunLevelFrame(t += 50);
  EXPECT_FALSE(g_entities[grenadeNumber].isLive && g_entities[grenadeNumber].entityState.kind == ET_MISSILE);
  G_ShutdownGameModule(1);
}

// A host migration's archive written by the running level and read back by a fresh game start
// on the same map: the level resumes with its entities, HUD elements, objectives and
// configstrings.
TEST_F(GameModuleRealData, AFreshStartResumesTheLevelOfAHistoryState) {
  ASSERT_EQ(Start(0), "");
  for (int32_t t = 1050; t <= 1200; t += 50) G_RunLevelFrame(t);
  const int32_t spawned = LiveEntities();
  std::vector<std::string> classnames;
  for (int32_t i = 0; i < level.numEntities; ++i)
    if (g_entities[i].isLive) classnames.push_back(ScrStr_ToText(g_entities[i].classname));
  g_hudelems[7].elem.type = 1;
  level.objectives[3].state = 1;
  level.teamScores[1] = 17;
  SV_SetConfigstring(CS_FAMILY_MODEL + 6, "carried_model");
  const int32_t frames = level.frameNum;

  MemFile file;
  MemFile_InitForWriting(&file, SAVE_BODY_CAPACITY, G_SaveBodyBuffer(), true, false);
  SV_WriteHistoryState(&file);
  ASSERT_FALSE(file.error);
  G_WriteSaveHeader(nullptr, nullptr, nullptr, static_cast<int32_t>(file.size), level.time, 1,
                    G_GetSaveBuffer(false)->header, &file);
  G_ShutdownGameModule(1);
  SV_SetConfigstring(CS_FAMILY_MODEL + 6, "");

  std::string error;
  if (QzTest_Unwound([&] { G_InitGameModule(1000, 4711, 0, 1, 1); })) {
    error = Com_GetErrorMessage();
    Com_ResetErrorStateForTest();
  }
  ASSERT_EQ(error, "");
  EXPECT_EQ(level.initializing, 0);
  EXPECT_EQ(level.frameNum, frames);
  EXPECT_EQ(level.teamScores[1], 17);
  EXPECT_EQ(LiveEntities(), spawned);
  std::vector<std::string> back;
  for (int32_t i = 0; i < level.numEntities; ++i)
    if (g_entities[i].isLive) back.push_back(ScrStr_ToText(g_entities[i].classname));
  EXPECT_EQ(back, classnames);
  EXPECT_EQ(g_hudelems[7].elem.type, 1);
  EXPECT_EQ(level.objectives[3].state, 1);
  EXPECT_EQ(Configstring(CS_FAMILY_MODEL + 6), "carried_model");
  G_RunLevelFrame(level.time + 50);
  G_ShutdownGameModule(1);
}

// A player's body: the level's model names give it an index, the script's set model builds the
// player's animated model from it, and a lethal hit then kills the player.
TEST_F(GameModuleRealData, APlayersBodyGetsItsAnimatedModelAndALethalHitKillsIt) {
  ASSERT_FALSE(QzTest_Unwound([] { NCS_LoadLevelConstStrings(); })) << Com_GetErrorMessage();
  ASSERT_EQ(Start(0), "");
  const int32_t index = G_ModelIndex(kBody);
  ASSERT_NE(index, 0);
  EXPECT_EQ(Configstring(CS_FAMILY_MODEL + index), kBody);
  EXPECT_EQ(G_ModelIndex("not_a_level_model"), 0);

  svs.clientCount = SV_MAX_CLIENTS;
  ServerClient& slot = svs.clients[0];
  slot.state = CS_CONNECTED;
  std::strncpy(slot.userinfo, "\\name\\shooter", sizeof(slot.userinfo) - 1);
  slot.channel.remoteAddress.kind = NA_IP;
  SV_SetFirstAdmission(0);
  const char* refused = ClientConnect(0, 0);
  ASSERT_EQ(refused, nullptr) << refused;
  SV_SetFirstAdmission(-1);
  G_ClientBegin(0);
  slot.state = CS_ACTIVE;
  gentity* player = &g_entities[0];
  {
    // The script's spawn runs inside the level's frame or a command, with the level's context.
    G_LevelThreadScope scope;
    g_clients[0].session.sessionState = SESS_PLAYING;
    const float origin[3] = {0.0f, 0.0f, 16.0f}, angles[3] = {0.0f, 90.0f, 0.0f};
    G_ClientSpawn(player, origin, angles);
    player->health = 100;
    EXPECT_EQ(DObj_GetForEntityNum(0), nullptr);

    // As the script's set model does it.
    G_SetEntityModelName(player, kBody);
    G_InitEntityModel(player, true);
  }
  const DObj* obj = DObj_GetForEntityNum(0);
  ASSERT_NE(obj, nullptr);
  EXPECT_STREQ(DObj_GetModel(obj, 0)->name, kBody);
  // The end of each frame keeps the body while its names stay.
  G_RunLevelFrame(level.time + 50);
  G_RunLevelFrame(level.time + 50);
  ASSERT_NE(DObj_GetForEntityNum(0), nullptr);
  EXPECT_STREQ(DObj_GetModel(DObj_GetForEntityNum(0), 0)->name, kBody);

  // The damage the script applies lands in the living player's death handler.
  {
    G_LevelThreadScope scope;
    player->health = 0;
    ASSERT_NE(g_entityHandlers[player->handlerRow].onDeath, nullptr);
    g_entityHandlers[player->handlerRow].onDeath(player, player, player, 50, MOD_RIFLE_BULLET, 0, false, nullptr,
                                                 HITLOC_TORSO_UPPER, 0);
  }
  EXPECT_EQ(g_clients[0].playerState.moveType, MOVE_DEAD);
  EXPECT_EQ(g_clients[0].session.deathTime, level.time);

  slot.state = CS_FREE;
  G_ShutdownGameModule(1);
}

// The scripts' mask queries read, for each player, the other clients the server holds active:
// every frame names them anew, so a slot that leaves the active state drops out at once.
TEST_F(GameModuleRealData, EveryFrameGivesEachPlayerTheOtherActiveClients) {
  ASSERT_EQ(Start(0), "");
  svs.clientCount = SV_MAX_CLIENTS;
  for (int32_t n = 0; n < 3; ++n) {
    ServerClient& slot = svs.clients[n];
    slot.state = CS_CONNECTED;
    std::snprintf(slot.userinfo, sizeof(slot.userinfo), "\\name\\player%d", n);
    slot.channel.remoteAddress.kind = NA_IP;
    SV_SetFirstAdmission(n);
    const char* refused = ClientConnect(n, 0);
    ASSERT_EQ(refused, nullptr) << refused;
    G_ClientBegin(n);
    slot.state = CS_ACTIVE;
  }
  SV_SetFirstAdmission(-1);
  svs.clients[1].state = CS_CLIENTLOADING;  // still loading the level
  for (int32_t n = 0; n < 3; ++n) g_clients[n].session.frameClientMask = 0xFFFFFFFFu;
  G_RunLevelFrame(level.time + 50);
  EXPECT_EQ(g_clients[0].session.frameClientMask, 0x4u);
  EXPECT_EQ(g_clients[1].session.frameClientMask, 0x5u);
  EXPECT_EQ(g_clients[2].session.frameClientMask, 0x1u);

  svs.clients[1].state = CS_ACTIVE;
  G_RunLevelFrame(level.time + 50);
  EXPECT_EQ(g_clients[0].session.frameClientMask, 0x6u);
  svs.clients[2].state = CS_ZOMBIE;
  G_RunLevelFrame(level.time + 50);
  EXPECT_EQ(g_clients[0].session.frameClientMask, 0x2u);
  EXPECT_EQ(g_clients[1].session.frameClientMask, 0x1u);

  for (int32_t n = 0; n < 3; ++n) svs.clients[n].state = CS_FREE;
  G_ShutdownGameModule(1);
}

// The weapon a player holds is part of its animated model, so that the server's hit traces and
// tag queries see it; a change of weapon rebuilds the model with the new one.
TEST_F(GameModuleRealData, APlayersAnimatedModelHoldsTheWorldModelOfItsWeapon) {
  ASSERT_FALSE(QzTest_Unwound([] { NCS_LoadLevelConstStrings(); })) << Com_GetErrorMessage();
  ASSERT_EQ(Start(0), "");
  level.initializing = 1;
  const uint32_t m4 = G_WeaponIndexFromName("m4_mp");
  const uint32_t rifle = G_WeaponIndexFromName("rifle_mp");
  level.initializing = 0;
  ASSERT_NE(m4, 0u);
  ASSERT_NE(rifle, 0u);
  gentity* player = SpawnPlayer();
  ASSERT_NE(player, nullptr);
  PlayerState* ps = &g_clients[0].playerState;
  // Only the weapons given here.
  for (uint32_t& held : ps->heldWeapons) held = 0;
  ASSERT_TRUE(BG_GivePlayerWeapon(ps, m4));
  ps->currentWeapon = m4;
  auto models = [] {
    std::vector<std::string> names;
    if (const DObj* obj = DObj_GetForEntityNum(0))
      for (int32_t i = 0; i < DObj_GetModelCount(obj); ++i) names.push_back(DObj_GetModel(obj, i)->name);
    return names;
  };
  G_RunLevelFrame(level.time + 50);
  EXPECT_EQ(models(), (std::vector<std::string>{kBody, "m4_mp_world"}));

  // The rifle in the hands, the m4 now the second primary weapon, stowed.
  ASSERT_TRUE(BG_GivePlayerWeapon(ps, rifle));
  ps->currentWeapon = rifle;
  G_RunLevelFrame(level.time + 50);
  EXPECT_EQ(models(), (std::vector<std::string>{kBody, "rifle_mp_world", "m4_mp_world"}));
  // The weapon in the hands hangs from the right hand, the stowed one from the back.
  const DObj* obj = DObj_GetForEntityNum(0);
  ASSERT_NE(obj, nullptr);
  ASSERT_EQ(DObj_GetModelCount(obj), 3);
  const char* handTag = DObj_GetModelParentBoneName(obj, 1);
  const char* backTag = DObj_GetModelParentBoneName(obj, 2);
  EXPECT_STREQ(handTag ? handTag : "(none)", "tag_weapon_right");
  EXPECT_STREQ(backTag ? backTag : "(none)", "tag_stowed_back");
  svs.clients[0].state = CS_FREE;
  G_ShutdownGameModule(1);
}

// The model build gives the hands and the second weapon the models from their start up to the
// other one's start or the list's end, and hides each weapon's tags only there: the weapon on the
// back, which has no start, must not fall inside either run.
TEST_F(GameModuleRealData, EachCarriedWeaponsModelRunHoldsOnlyItsOwnModel) {
  ASSERT_FALSE(QzTest_Unwound([] { NCS_LoadLevelConstStrings(); })) << Com_GetErrorMessage();
  ASSERT_EQ(Start(0), "");
  level.initializing = 1;
  const uint32_t m4 = G_WeaponIndexFromName("m4_mp");
  const uint32_t rifle = G_WeaponIndexFromName("rifle_mp");
  const uint32_t rpg = G_WeaponIndexFromName("rpg_mp");
  level.initializing = 0;
  ASSERT_NE(m4, 0u);
  ASSERT_NE(rifle, 0u);
  ASSERT_NE(rpg, 0u);
  struct Case {
    uint32_t hands, second, back;
  } cases[] = {{m4, rifle, rpg}, {m4, 0, rpg}, {0, rifle, rpg}, {m4, rifle, 0}};
  for (const Case& c : cases) {
    DObjModelEntry list[PLAYER_MODEL_MAX_MODELS] = {};
    list[0].model = const_cast<XModel*>(G_GetWeaponItemWorldModel(m4));  // stands in for the body
    int32_t handsStart = -2, secondStart = -2;
    const int32_t count =
        G_PlayerWeaponModels(c.hands, c.second, c.back, list, 1, PLAYER_MODEL_MAX_MODELS, &handsStart, &secondStart);
    const auto run = [&](int32_t start, int32_t other) {
      std::vector<std::string> names;
      for (int32_t i = start; i < (other > start ? other : count); ++i) names.push_back(list[i].model->name);
      return names;
    };
    const auto world = [](uint32_t w) { return std::vector<std::string>{G_GetWeaponItemWorldModel(w)->name}; };
    SCOPED_TRACE(testing::Message() << "hands " << c.hands << " second " << c.second << " back " << c.back);
    EXPECT_EQ(count, 1 + (c.hands != 0) + (c.second != 0) + (c.back != 0));
    if (c.hands) {
      ASSERT_GE(handsStart, 1);
      EXPECT_EQ(run(handsStart, secondStart), world(c.hands));
    } else {
      EXPECT_EQ(handsStart, -1);
    }
    if (c.second) {
      ASSERT_GE(secondStart, 1);
      EXPECT_EQ(run(secondStart, handsStart), world(c.second));
    } else {
      EXPECT_EQ(secondStart, -1);
    }
  }
  G_ShutdownGameModule(1);
}

// A riot shield held in the hands stops bullets: its world model is part of the holder's
// animated model, and a bullet into it hits the shield, not the body behind it.
TEST_F(GameModuleRealData, ABulletIntoAHeldRiotShieldHitsTheShield) {
  ASSERT_FALSE(QzTest_Unwound([] { NCS_LoadLevelConstStrings(); })) << Com_GetErrorMessage();
  ASSERT_EQ(Start(0), "");
  level.initializing = 1;
  const uint32_t shield = G_WeaponIndexFromName("riotshield_mp");
  const uint32_t rifle = G_WeaponIndexFromName("rifle_mp");
  level.initializing = 0;
  ASSERT_NE(shield, 0u);
  gentity* player = SpawnPlayer();
  ASSERT_NE(player, nullptr);
  PlayerState* ps = &g_clients[0].playerState;
  for (uint32_t& held : ps->heldWeapons) held = 0;
  ASSERT_TRUE(BG_GivePlayerWeapon(ps, shield));
  ps->currentWeapon = shield;
  G_RunLevelFrame(level.time + 50);
  ASSERT_NE(DObj_GetForEntityNum(0), nullptr);
  // The player faces +y (yaw 90): the shield stands between it and a shooter 200 units ahead.
  const float yaw = player->world.angles[1] * (MATH_PI / 180.0f);
  const float ahead[2] = {std::cos(yaw), std::sin(yaw)};
  BulletRecord bullet{};
  bullet.ignoreNum = bullet.passNum = ENTITYNUM_NONE;
  bullet.damageScale = 1.0f;
  const float z = player->world.origin[2] + 36.0f;
  Math_Vec3Set(bullet.start, player->world.origin[0] + ahead[0] * 200.0f, player->world.origin[1] + ahead[1] * 200.0f,
               z);
  Math_Vec3Set(bullet.end, player->world.origin[0] - ahead[0] * 200.0f, player->world.origin[1] - ahead[1] * 200.0f,
               z);
  Math_Vec3Copy(bullet.start, bullet.origin);
  Math_Vec3Set(bullet.dir, -ahead[0], -ahead[1], 0.0f);
  BulletHit hit{};
  ASSERT_TRUE(G_BulletTrace(&bullet, rifle, false, nullptr, &hit, 0));
  EXPECT_EQ(hit.hitEntity, player);
  EXPECT_EQ(hit.trace.partClass, HITLOC_SHIELD);
  EXPECT_EQ(hit.surfaceType, SURF_TYPE_RIOTSHIELD);
  svs.clients[0].state = CS_FREE;
  G_ShutdownGameModule(1);
}

// A melee swing at a player turns toward the player's neck, found through the server's tag
// query (the sample body has no "j_neck": its "j_spine4" stands in).
TEST_F(GameModuleRealData, AMeleeSwingAtAPlayerAimsAtItsNeck) {
  ASSERT_FALSE(QzTest_Unwound([] { NCS_LoadLevelConstStrings(); })) << Com_GetErrorMessage();
  ASSERT_EQ(Start(0), "");
  gentity* player = SpawnPlayer();
  ASSERT_NE(player, nullptr);
  G_RunLevelFrame(level.time + 50);
  ASSERT_NE(DObj_GetForEntityNum(0), nullptr);
  float neck[3];
  ASSERT_TRUE(G_EntityTagOrigin(player, g_scriptConstants[SCR_CONST_J_SPINE4], neck));
  WeaponFireParams fire{};
  // A swing from 100 units in front of the player, at its height, looking straight along +x.
  Math_Vec3Set(fire.muzzle, neck[0] - 100.0f, neck[1] + 30.0f, neck[2] - 20.0f);
  Math_Vec3Set(fire.forward, 1.0f, 0.0f, 0.0f);
  G_AimMeleeAtTarget(player, &fire);
  float toNeck[3] = {neck[0] - fire.muzzle[0], neck[1] - fire.muzzle[1], neck[2] - fire.muzzle[2]};
  Math_Vec3Normalize(toNeck);
  for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(fire.forward[i], toNeck[i], 1e-5f) << i;
  EXPECT_NEAR(fire.right[0], toNeck[1], 1e-5f);
  EXPECT_NEAR(fire.right[1], -toNeck[0], 1e-5f);
  svs.clients[0].state = CS_FREE;
  G_ShutdownGameModule(1);
}

// The mantle set lives on the hunk, which a new map clears and hands out again: the next start
// builds the set anew, so a mantle on the second map reads its own animations.
TEST_F(GameModuleRealData, TheNextMapsStartBuildsTheMantleSetAnew) {
  PlayerState ps{};
  ps.moveFlags = MOVEF_MANTLE;
  MantleState* ms = BG_GetMantleState(&ps);
  ms->row = 6;  // the 16-unit up mantle
  ms->ledgeDistXY = 4;
  ms->ledgeDistZ = 8;
  const uint64_t mark = g_hunk.highPermanent;
  ASSERT_EQ(Start(0), "");
  const int32_t duration = BG_MantleGetDuration(&ps);
  EXPECT_EQ(duration, 800);  // 24 frames at the sample's 30 per second
  G_ShutdownGameModule(1);
  // The map change gives the game's hunk memory back; other data takes it over.
  g_hunk.highPermanent = g_hunk.highTemp = mark;
  auto* reused = static_cast<uint8_t*>(Hunk_AllocAlign(0x40000, 32));
  std::memset(reused, 0xA5, 0x40000);
  ASSERT_EQ(Start(0), "");
  EXPECT_EQ(BG_MantleGetDuration(&ps), duration);
  float delta[3];
  BG_MantleGetDelta(ms, duration, delta);
  EXPECT_FLOAT_EQ(delta[2], 8.0f * MANTLE_QUANTUM);
  G_ShutdownGameModule(1);
}

}  // namespace
