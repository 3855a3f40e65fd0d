// The sample arena run on its collision map, entity text and path data through the real database
// and game start: the north door, a script brush model that the arena's own level script opens
// and closes and that carries a player standing on it; and the path nodes, which spawn from the
// map's node entities and route over the ramp and off the ledge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ai/nav/ai_path.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/path_search.h"
#include "collision/cm_map.h"
#include "collision_map_writer/cm_map_zone.h"
#include "common/fixture_resets.h"
#include "core/dvar.h"
#include "core/hunk.h"
#include "core/scratch.h"
#include "core/threads.h"
#include "database/assets/models.h"
#include "database/fastfile_test_builder.h"
#include "fastfile_writer/zone_anim_builder.h"
#include "fastfile_writer/zone_assets_writer.h"
#include "fastfile_writer/zone_path_map.h"
#include "fastfile_writer/zone_const_strings.h"
#include "fastfile_writer/zone_sample_weapons.h"
#include "fastfile_writer/zone_stream_writer.h"
#include "fastfile_writer/zone_vehicle_builder.h"
#include "fastfile_writer/zone_weapon_builder.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_startup.h"
#include "game/world/g_entity.h"
#include "game/world/g_hit_locations.h"
#include "game/world/g_main.h"
#include "game/world/g_services.h"
#include "game/world/g_settings.h"
#include "game/world/g_script_constants.h"
#include "net/net_const_strings.h"
#include "script/scr_fields.h"
#include "script/scr_memory_tree.h"
#include "script/scr_vm.h"
#include "script/script.h"
#include "script_asm/script_zone.h"
#include "server/sv_local.h"

namespace {

std::string Content(const std::string& path) {
  std::ifstream in(std::string(QZ_SOURCE_DIR) + "/content/" + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class SampleDoor : public fftest::FastFileFixture {
 protected:
  void SetUp() override {
    if (!g_hunk.base) Hunk_Init();
    Hunk_ScratchInit();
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
    // The dvars still hold texts of the table an earlier test cleared: they are replaced
    // before this test's strings take that memory, so that no live string is released.
    for (const char* value : {"x", "dm"}) SetDvar("g_gametype", value);
    for (const char* value : {"x", "mp_stadium"}) SetDvar("mapname", value);
    Scr_InitVariables();
    Scr_SetNativeFieldHandlers(nullptr);
    MT_ResetHints();
    Scr_InitSystem();
    std::memset(&sv, 0, sizeof(sv));
    SV_InitConfigstrings();
    QzTest_ForgetWeapons();
    LoadZone();
  }
  void TearDown() override {
    // The start named the hit locations with this test's script strings and registered the
    // weapons of this test's zone: both go with the test, as does a runtime left running.
    G_FreeHitLocationTable();
    QzTest_ForgetWeapons();
    Scr_ShutdownRuntime();
    std::memset(&g_clients[0], 0, sizeof(GameClient));
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    Scr_ShutdownSystem();
    Scr_InitVariables();
    SV_ClearConfigstrings();
    NCS_Clear();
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
    // The path data as the content build writes it into the arena's path zone, where it is the
    // first and only asset: first here too, so its records lie where they lie there.
    ASSERT_TRUE(FFW_AddMapPathData(&zone, "maps/mp/mp_stadium.d3dbsp", Content("maps/mp_stadium_nodes.txt"),
                                   Content("maps/mp_stadium.map"), &error))
        << error;
    // The arena's scripts as the content build assembles them.
    const std::vector<ScriptSource> scripts = {
        {"912", Content("scripts/trigger.asm")},
        {"913", Content("scripts/structs.asm")},
        {"1467", Content("scripts/callbacks.asm")},
        {"maps/mp/gametypes/dm", Content("scripts/dm.asm")},
        {"maps/mp/mp_stadium", Content("scripts/mp_stadium.asm")},
    };
    ASSERT_TRUE(Scr_AddAssembledScripts(&zone, scripts, &error)) << error;
    // The player animation set and its tree, every animation it names holding one pose.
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
    // The weapons with their models, as the content build writes them.
    for (const char* name : {"none", "defaultweapon_mp"}) {
      const FFWWeaponDescription weapon = FFW_SampleWeapon(name);
      FFWNode header;
      ASSERT_TRUE(FFW_BuildWeapon(weapon, &header, &error)) << error;
      if (weapon.name != "none") {
        ASSERT_TRUE(FFW_AddSampleWeaponModel(&header, weapon.name, &error)) << error;
      }
      ASSERT_TRUE(FFW_AddDescribedAsset(&zone, ASSET_TYPE_WEAPON, header, &error)) << error;
    }
    // The arena's cart and helicopter: the vehicle definitions and models, and the level's lists that
    // precache them.
    for (const char* file : {"vehicles/defaultvehicle.txt", "vehicles/sample_cart.txt", "vehicles/sample_heli.txt"}) {
      FFWVehicleDescription vehicle;
      ASSERT_TRUE(FFW_ParseVehicleDescription(Content(file), &vehicle, &error)) << error;
      FFWNode header;
      ASSERT_TRUE(FFW_BuildVehicleDef(vehicle, &header, &error)) << error;
      ASSERT_TRUE(FFW_AddDescribedAsset(&zone, ASSET_TYPE_VEHICLE, header, &error)) << error;
    }
    for (const char* model : {"defaultvehicle", "veh_sample_cart", "veh_sample_heli"}) {
      FFWNode header;
      ASSERT_TRUE(FFW_BuildXModel(FFW_VehicleModel(model), &header, &error)) << error;
      ASSERT_TRUE(FFW_AddDescribedAsset(&zone, ASSET_TYPE_XMODEL, header, &error)) << error;
    }
    ASSERT_TRUE(FFW_AddLevelConstStrings(
        &zone,
        {{"mdl", {"defaultvehicle", "veh_sample_cart", "veh_sample_heli"}},
         {"veh", {"defaultvehicle", "sample_cart", "sample_heli"}}},
        &error))
        << error;
    CmsMap map;
    ASSERT_TRUE(CMS_BuildFromText(Content("maps/mp_stadium.map"), &map, &error)) << error;
    ASSERT_TRUE(CMS_AddToZone(&zone, map, &error)) << error;
    FFWLayout layout;
    ASSERT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
    stream_ = fftest::PlainStored(layout.stream);
    ASSERT_EQ(Fatal([&] { ReadFromMemory(stream_); }), "");
    uint32_t checksum = 0;
    CM_LoadMap("maps/mp/mp_stadium.d3dbsp", &checksum);
    NCS_LoadLevelConstStrings();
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
  static std::string Start() {
    std::string text;
    if (QzTest_Unwound([&] { G_InitGameModule(1000, 4711, 0, 1, 0); })) {
      text = Com_GetErrorMessage();
      Com_ResetErrorStateForTest();
    }
    return text;
  }
  static gentity* Door() {
    const ScrStringId name = ScrStr_FindText("door_north");
    for (int32_t n = 0; n < level.numEntities; ++n)
      if (g_entities[n].isLive && name && g_entities[n].targetname == name) return &g_entities[n];
    return nullptr;
  }
  // A player standing with its feet at the point, not yet in the game.
  static gentity* Player(const float* feet) {
    std::memset(&g_clients[0], 0, sizeof(GameClient));
    gentity* e = &g_entities[0];
    e->isLive = 1;
    e->entityState.entityNum = 0;
    e->entityState.kind = ET_PLAYER;
    e->world.number = 0;
    e->world.type = ET_PLAYER;
    e->world.box = Bounds{{0.0f, 0.0f, 35.0f}, {15.0f, 15.0f, 35.0f}};
    e->world.contents = CONTENTS_PLAYER_BODY;
    e->moveClipMask = 0x2810011;
    e->gameClient = &g_clients[0];
    PlayerState& ps = g_clients[0].playerState;
    ps.entityNumber = 0;
    ps.moverEnt = NoEntityNumber;
    ps.groundEntity = NoEntityNumber;
    G_SetEntityOrigin(e, feet);
    for (int32_t i = 0; i < 3; ++i) ps.position[i] = feet[i];
    SV_LinkWorldEntity(&e->world);
    return e;
  }
  fftest::Bytes stream_;
};

TEST_F(SampleDoor, TheLevelScriptOpensAndClosesTheDoorCarryingWhoStandsOnIt) {
  ASSERT_EQ(Start(), "");
  gentity* door = Door();
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(door->entityState.kind, ET_SCRIPTMOVER);
  EXPECT_EQ(door->world.shape, WORLD_SHAPE_INLINE);
  EXPECT_EQ(door->world.origin[2], 0.0f);
  const float feet[3] = {0.0f, -900.0f, 128.0f};
  gentity* player = Player(feet);

  // Shut for five seconds, then up 112 units over two.
  int32_t t = level.time;
  int32_t opened = -1;
  for (int32_t frame = 0; frame < 200 && opened < 0; ++frame) {
    G_RunLevelFrame(t += 50);
    if (door->entityState.positionTrajectory.type != 0) opened = t;
  }
  ASSERT_GT(opened, 0);
  EXPECT_GE(opened - 1000, 5000);
  EXPECT_LE(opened - 1000, 5100);
  EXPECT_EQ(door->entityState.positionTrajectory.type, 7);  // it eases in
  for (int32_t frame = 0; frame < 45; ++frame) G_RunLevelFrame(t += 50);
  EXPECT_FLOAT_EQ(door->world.origin[2], 112.0f);
  EXPECT_EQ(door->entityState.positionTrajectory.type, 0);
  EXPECT_NEAR(player->world.origin[2], 240.0f, 2.0f);
  EXPECT_FLOAT_EQ(player->world.origin[1], -900.0f);

  // Open for five seconds, then back down.
  for (int32_t frame = 0; frame < 150; ++frame) G_RunLevelFrame(t += 50);
  EXPECT_FLOAT_EQ(door->world.origin[2], 0.0f);
  G_ShutdownGameModule(1);
}

// The spawned node at the origin, or -1.
int32_t NodeAt(float x, float y, float z) {
  for (int32_t i = 0; i < PathNode_GetOrdinaryCount(); ++i) {
    const float* o = PathNode_FromIndex(i)->origin;
    if (o[0] == x && o[1] == y && o[2] == z) return i;
  }
  return -1;
}

// The nodes of the route the bot policy finds, from start to goal; empty when there is none.
std::vector<int32_t> Route(const float* from, const float* to) {
  AIPath path;
  AIPath_InitRecord(&path);
  path.clipMask = PATH_DEFAULT_CLIP_MASK;
  AIPathQuery q = AIPathQuery_Neutral();
  q.path = &path;
  q.startPos = from;
  q.goalPos = to;
  q.allowTraversals = 1;
  std::vector<int32_t> nodes;
  if (!AIPath_RunQuery(&q)) return nodes;
  for (int32_t i = path.count - 1; i >= 0; --i)
    if (path.waypoints[i].node >= 0) nodes.push_back(path.waypoints[i].node);
  return nodes;
}

bool Has(const std::vector<int32_t>& route, int32_t node) {
  return node >= 0 && std::find(route.begin(), route.end(), node) != route.end();
}

TEST_F(SampleDoor, EveryPathNodeSpawnsAndRoutesTakeTheRampAndTheDropOffTheLedge) {
  ASSERT_EQ(Start(), "");
  // Found under the map's name and passed the level-start checks.
  const PathData* data = PathNode_GetData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(PathNode_GetSpawnedCount(), static_cast<int32_t>(data->nodeCount));
  EXPECT_EQ(PathNode_GetOrdinaryCount(), 40);
  EXPECT_EQ(PathNode_GetZoneCount(), 5);
  ASSERT_NE(PathNode_Arrays().visPairs, nullptr);
  ASSERT_NE(PathNode_Arrays().exposure, nullptr);
  ASSERT_NE(PathNode_Arrays().zones, nullptr);

  // Spawn points in opposite corners are joined across the open floor.
  const float southWest[3] = {-1200, -1200, 16}, northEast[3] = {1200, 1200, 16};
  const float southEast[3] = {1200, -1200, 16}, northWest[3] = {-1200, 1200, 16};
  EXPECT_FALSE(Route(southWest, northEast).empty());
  EXPECT_FALSE(Route(northWest, southEast).empty());

  // Up to the ledge the only way is the ramp; off it the jump down is shorter than the ramp back.
  const float ledge[3] = {1350, -220, 160};
  const std::vector<int32_t> up = Route(southEast, ledge);
  EXPECT_TRUE(Has(up, NodeAt(650, -100, 0)));  // the foot of the ramp
  EXPECT_TRUE(Has(up, NodeAt(1090, -100, 156)));  // its top
  const std::vector<int32_t> down = Route(ledge, northEast);
  const int32_t begin = NodeAt(1300, 60, 160), end = NodeAt(1300, 220, 0);
  const auto at = std::find(down.begin(), down.end(), begin);
  ASSERT_NE(at, down.end());
  ASSERT_NE(at + 1, down.end());
  EXPECT_EQ(*(at + 1), end);
  EXPECT_FALSE(Has(down, NodeAt(650, -100, 0)));

  // The glass pane parts the nodes on its two sides: the way between them goes round an end.
  const int32_t west = NodeAt(520, 330, 0), east = NodeAt(700, 330, 0);
  const int32_t north = NodeAt(600, 540, 0), south = NodeAt(600, 140, 0);
  ASSERT_GE(west, 0);
  const pathnode* from = PathNode_FromIndex(west);
  for (uint32_t k = 0; k < from->totalLinkCount; ++k) EXPECT_NE(from->links[k].nodeNum, east);
  const float w[3] = {520, 330, 0}, e[3] = {700, 330, 0};
  const std::vector<int32_t> round = Route(w, e);
  EXPECT_TRUE(Has(round, north) || Has(round, south));
  G_ShutdownGameModule(1);
}

}  // namespace
