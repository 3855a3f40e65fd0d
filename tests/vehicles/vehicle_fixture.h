/*
 * Builds a fresh, complete vehicle level for each test and takes it down again. SetUp installs the
 * collision map, writes models, weapons and vehicle definitions into a zone in memory and loads it
 * back, then fills the config strings and empties the entity, sector and vehicle tables. Spawn
 * places a vehicle in that level by definition and model name. Notifies sent through
 * g_vehScriptCalls land in one process-wide list that tests read and clear. The second fixture
 * adds two playing clients on top. Nearly all of this is global state, so each fixture calls its
 * base first in SetUp and last in TearDown.
 */
#pragma once
// A level with vehicles: a collision map with a floor, a ramp and a wall; a zone written by the
// fastfile writer with vehicle models and definitions; the vehicle config strings; and the
// vehicle notifies recorded in order.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim/anim_fixture.h"
#include "collision/cm_world_sectors.h"
#include "collision_map_writer/cm_map_image.h"
#include "collision_map_writer/cm_map_source.h"
#include "core/dvar.h"
#include "core/hunk.h"
#include "core/scratch.h"
#include "fastfile_writer/zone_assets_writer.h"
#include "core/math.h"
#include "database/assets/weapons.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_script_fields.h"
#include "fastfile_writer/zone_vehicle_builder.h"
#include "fastfile_writer/zone_weapon_builder.h"
#include "game/players/p_game_client.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_events.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_startup.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_services.h"
#include "script/scr_fields.h"
#include "script/scr_memory_tree.h"
#include "script/scr_object_helpers.h"
#include "script/script.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"
#include "vehicles/veh_defs.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_script.h"

namespace vehtest {

// Floor at z 0 out to 2000; a wall across x = 600 with a low ledge before it at y 900..1100; a
// ramp rising along -x from x = -200.
constexpr const char* kMap = R"(
name maps/mp/vehicles.d3dbsp
world -2048 -2048 -256 2048 2048 1024
material asphalt 0x200000 1
box -2048 -2048 -64 2048 2048 0 mat asphalt
box 600 -2048 0 700 2048 400 mat asphalt
box 560 900 25 600 1100 45 mat asphalt
brush -800 -400 0 -200 400 300 cut 0.4472136 0 0.8944272 -89.44272 mat asphalt
entity classname worldspawn
)";

struct Notify {
  int32_t entity;
  std::string name;
  // The full argument count, even above four; types and vectors describe only the first four, and
  // entries without an argument stay 0.
  int32_t args;
  // The arguments as the script receives them, first first: their types and, for vectors,
  // their components.
  int32_t types[4] = {};
  float vectors[4][3] = {};
};

// A function-local static in an inline function is one list for the whole test program, so it
// outlives each test and has to be cleared between them.
inline std::vector<Notify>& Notifies() {
  static std::vector<Notify> list;
  return list;
}

// Takes the place of g_vehScriptCalls.notify. The caller must have pushed argCount values, with
// g_vm.top on the last one. For a notify that pushes a normal and then a velocity, i = 0 reads the
// velocity at top and i = 1 the normal at top - 1, which gives the script's order (velocity,
// normal).
inline void RecordNotify(gentity* ent, ScrStringId name, int32_t argCount) {
  // A name without text is recorded as an empty string, since a std::string can't be built from a
  // null pointer.
  Notify n{G_EntityNumber(ent), ScrStr_ToText(name) ? ScrStr_ToText(name) : "", argCount};
  // The last value pushed is the script's first argument.
  for (int32_t i = 0; i < argCount && i < 4; ++i) {
    const ScrValue& v = *(g_vm.top - i);
    n.types[i] = v.type;
    // The components are copied out now because the stack value is dropped below, while the test
    // looks at the record later.
    if (v.type == SCR_VECTOR)
      for (int32_t k = 0; k < 3; ++k) n.vectors[i][k] = v.u.vectorValue[k];
  }
  Notifies().push_back(n);
  // Takes off all argCount values, not just the four recorded; otherwise the stack would grow with
  // every notify.
  g_vm.top -= argCount;  // drops the arguments
}

// SetUp interns these names before it installs the recorder. A test that waits for another name,
// such as veh_collision, interns it itself.
inline const char* const kNotifyNames[] = {
    "turret_pitch_clamped", "turret_yaw_clamped", "turret_rotate_stopped", "turret_on_target",
    "turret_on_vistarget",  "turret_no_vis",      "turret_not_on_target",  "turret_fire",
    "vehicle_mount",        "vehicle_dismount",   "first_person",          "third_person",
    "touch",                "death",              "damage",                "rotatedone",
    "veh_boost_activated",  "veh_boost_deactivated", "reached_end_node",   "veh_boatbounce",
};

// The sample definitions: slot order follows the config strings.
inline const char* const kDefNames[] = {"defaultvehicle", "jeep", "tank", "boat", "heli", "physjeep", "turner"};

// A parse error fails the test with the parser's text but does not stop it; the description is
// returned as far as it was filled.
inline FFWVehicleDescription Describe(const std::string& text) {
  FFWVehicleDescription d;
  std::string error;
  EXPECT_TRUE(FFW_ParseVehicleDescription(text, &d, &error)) << error;
  return d;
}



// A changed copy of a slot's definition for the scope of a test step.
struct DefOverride {
  // The slot must already hold a definition, because it is copied here. The members are
  // initialised in the order they are declared, so saved has the old pointer before def copies
  // from it and before the slot is turned to the copy. The table then points into this object: it
  // must stay where it is, and two overrides of one slot must end in reverse order.
  explicit DefOverride(int32_t s) : slot(s), saved(g_vehicleDefs[s]), def(*saved) { g_vehicleDefs[s] = &def; }
  ~DefOverride() { g_vehicleDefs[slot] = saved; }
  int32_t slot;
  // Not owned; the destructor only puts the pointer back. Pointers inside the copied definition
  // are still shared with this one.
  VehicleDef* saved;
  VehicleDef def;
};

// The vehicle settings registered afresh.
inline void ResetVehicleDvars() {
  // Drops every dvar, not only the vehicle ones. Tests that need the vehicle settings call
  // VEH_DefineDvars afterwards to register them again at their defaults.
  Dvar_Shutdown();
  Dvar_Init();
  Dvar_AllowCreation();
  Dvar_SetCheatPermission(true);
}

class VehicleFixture : public animtest::AnimFixture {
 protected:
  // The order matters: the map and zone come first, then the config strings that name their
  // contents, then the entity and vehicle tables, and the recorder last. An ASSERT that fails here
  // leaves SetUp at once, so the later steps are not done.
  void SetUp() override {
    AnimFixture::SetUp();
    // The notifies' arguments go on the script stack, which the recorder drops again.
    g_vm.top = g_stack;
    Scr_InitVariables();  // entity arguments are script objects
    if (!g_hunk.base) Hunk_Init();
    // The static's initialiser runs the first time only, so the scratch is set up once per process
    // however many tests use the fixture.
    static bool scratch = (Hunk_ScratchInit(), true);  // raw files inflate through the scratch
    (void)scratch;
    CmsMap map;
    std::string error;
    ASSERT_TRUE(CMS_BuildFromText(kMap, &map, &error)) << error;
    image_ = CMS_InstallImage(map);

    std::vector<FFWModelDescription> models = {FFW_VehicleModel("defaultvehicle"), FFW_VehicleModel("veh_jeep")};
    // Three wheels in a row: the fourth tag is renamed.
    FFWModelDescription three = FFW_VehicleModel("veh_three");
    // The bone is renamed, not removed, so the bone count and the indices of the other bones stay
    // as they were.
    for (FFWModelBone& b : three.bones)
      if (b.name == "tag_wheel_back_right") b.name = "tag_spare_wheel";
    models.push_back(three);
    // Four flash tags: a quad-barrel turret's two pairs.
    FFWModelDescription quad = FFW_VehicleModel("veh_quad");
    // Walks a temporary copy, since push_back on quad.bones may reallocate the vector being read.
    // The twins are named tag_flash_11 and tag_flash_22 and sit 5 units above their originals.
    for (const FFWModelBone& b : FFWModelDescription(quad).bones) {
      if (b.name != "tag_flash" && b.name != "tag_flash_2") continue;
      FFWModelBone twin = b;
      twin.name += b.name == "tag_flash" ? "_11" : "2";
      twin.translation[2] += 5.0f;
      quad.bones.push_back(twin);
    }
    models.push_back(quad);
    // Five wheels in a row (the middle right one missing) and six.
    FFWModelDescription five = FFW_VehicleModel("veh_five", 6);
    for (FFWModelBone& b : five.bones)
      if (b.name == "tag_wheel_middle_right") b.name = "tag_spare_wheel";
    models.push_back(five);
    models.push_back(FFW_VehicleModel("veh_six", 6));
    // A seat without an exit tag.
    FFWModelDescription noDetach = FFW_VehicleModel("veh_nodetach");
    for (FFWModelBone& b : noDetach.bones)
      if (b.name == "tag_detach") b.name = "tag_spare_door";
    models.push_back(noDetach);
    // The asset database's stand-in for a missing model: no tags.
    FFWModelDescription stand = FFW_VehicleModel("void");
    stand.bones.resize(1);
    // Only bone 0 is left after the resize, so the lod's bone list is cut to it as well and names
    // no bone that is gone.
    stand.lods[0].bones = {0};
    models.push_back(stand);
    std::vector<std::pair<XAssetType, FFWNode>> others;
    for (const char* weapon : {"none", "defaultweapon_mp"}) {
      FFWWeaponDescription w;
      w.name = weapon;
      FFW_PutF32(&w.def, FFW_WEAPDEF_FIRE_TIME_SCALE, 1.0f);
      FFW_PutF32(&w.def, FFW_WEAPDEF_RANGE_SCALE, 1.0f);
      FFWNode header;
      ASSERT_TRUE(FFW_BuildWeapon(w, &header, &error)) << error;
      others.emplace_back(ASSET_TYPE_WEAPON, header);
    }
    for (const FFWVehicleDescription& d : Definitions()) {
      FFWNode header;
      ASSERT_TRUE(FFW_BuildVehicleDef(d, &header, &error)) << error;
      others.emplace_back(ASSET_TYPE_VEHICLE, header);
    }
    // The zone: the models, the weapons and definitions, and the physics jeep's torque curve.
    {
      FFWZone zone;
      // The definition physjeep asks for this curve by curveName jeep_torque. The size passed
      // below is sizeof, so it counts the terminating null too.
      static const char kCurve[] = "GRAPH_FLOAT_FILE\n3\n0 1\n0.5 0.8\n1 0.2\n";
      ASSERT_TRUE(FFW_AddRawFile(&zone, "vehicle/jeep_torque", kCurve, sizeof(kCurve), &error)) << error;
      for (const FFWModelDescription& m : models) {
        FFWNode header;
        ASSERT_TRUE(FFW_BuildXModel(m, &header, &error)) << error;
        ASSERT_TRUE(FFW_AddDescribedAsset(&zone, ASSET_TYPE_XMODEL, header, &error)) << error;
      }
      for (const auto& [type, header] : others) ASSERT_TRUE(FFW_AddDescribedAsset(&zone, type, header, &error)) << error;
      FFWLayout layout;
      ASSERT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
      stream_ = fftest::PlainStored(layout.stream);
      // An empty text means the load ended without a fatal error; otherwise the comparison prints
      // the message.
      ASSERT_EQ(Fatal([&] { ReadFromMemory(stream_); }), "");
    }
    BG_ClearWeaponRegistry();
    BG_InitWeaponRegistry();

    std::memset(&sv, 0, sizeof(sv));
    SV_InitConfigstrings();
    const char* modelNames[] = {"defaultvehicle", "veh_jeep", "veh_three", "veh_quad", "veh_five", "veh_six",
                                "veh_nodetach"};
    // Entry 0 of both families is left unset, so defaultvehicle is 1 and jeep is 2. The 7 in these
    // two loops is the length of both name lists: a new definition needs an entry in Definitions()
    // and in kDefNames, and a higher count here. The model "void" is in the zone but gets no
    // config string.
    for (int32_t i = 0; i < 7; ++i) SV_SetConfigstring(CS_FAMILY_MODEL + 1 + i, modelNames[i]);
    for (int32_t i = 0; i < 7; ++i) SV_SetConfigstring(VEH_CONFIGSTRING_BASE + 1 + i, kDefNames[i]);
    G_ClearModelTable();
    G_LoadLevelModels();
    level = {};
    level.time = 1000;
    level.initializing = 1;  // turret weapons register as at level start
    G_ResetEntityPool(0);
    CM_ClearWorldSectors();
    EntHandle_Init();
    VEH_ClearDefTable();
    VEH_InitLevelInstances();
    for (const char* n : kNotifyNames) ScrStr_FromText(n, 0);
    // Drops what an earlier test recorded, as the list is shared by the whole process.
    Notifies().clear();
    g_vehScriptCalls.notify = RecordNotify;
  }

  void TearDown() override {
    // Put back first, so that nothing sent during the teardown is recorded.
    g_vehScriptCalls.notify = G_EntityNotify;
    // Instances are freed while their entities still point to them; resetting the pool first would
    // lose those pointers.
    for (int32_t n = 0; n < ENTITY_COUNT; ++n)
      if (g_entities[n].vehicleInstance) VEH_FreeInstance(&g_entities[n]);
    for (int32_t n = 0; n < level.numEntities; ++n) {
      G_FreeEntityModel(&g_entities[n]);
      if (g_entities[n].world.linked) SV_UnlinkWorldEntity(&g_entities[n].world);
    }
    std::memset(static_cast<void*>(g_vehicleInstances), 0, sizeof(g_vehicleInstances));
    VEH_ClearDefTable();
    G_ResetEntityPool(0);
    BG_ClearWeaponRegistry();
    // Both tables are nulled for every weapon index, so the next test can't reach a definition
    // from this test's zone.
    for (int32_t i = 0; i < MAX_WEAPONS; ++i) {
      bg_weaponRegistry.completeDefs[i] = nullptr;
      bg_weaponRegistry.defs[i] = nullptr;
    }
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    G_ClearModelTable();
    SV_ClearConfigstrings();
    // The map goes only after the entities have been unlinked from the world above.
    image_.reset();
    AnimFixture::TearDown();
  }

  // In the order of kDefNames. Tests rely on these numbers: the jeep's suspensionTravel 8 is
  // published as 8000, and its maxSteerAngle 30 caps the steering of a 5 degree turn. The boat's
  // bobSpinPeriod 8 turns its sway by 360 / 8 x 0.05 = 2.25 degrees a think, and at speed 50 of
  // bobMaxSpeed 200 a bobAmplitude of 4 leaves 4 x (1 - 50 / 200) = 3.
  static std::vector<FFWVehicleDescription> Definitions() {
    std::vector<FFWVehicleDescription> defs;
    defs.push_back(Describe("name defaultvehicle\ntype 0\nmaxHealth 100\n"));
    defs.push_back(Describe(
        "name jeep\ntype 0\nmaxHealth 500\ntopSpeed 400\nmaxAccel 200\nmaxYawRate 90\nmaxYawAccel 180\n"
        "maxBodyPitch 5\nmaxBodyRoll 5\nsuspensionTravel 8\nmaxSteerAngle 30\nsteerSpeed 4\n"
        "touchDamage 200\ntouchDamageSpeed 300\ntakeBulletDamage 0\ntakePiercingDamage 1\ntakeGrenadeDamage 1\n"
        "takeProjectileDamage 1\ntakeProjectileSplashDamage 0\nuseHintString PRESS_TO_DRIVE\n"));
    defs.push_back(Describe(
        "name tank\ntype 0\nmaxHealth 2000\ntopSpeed 200\nmaxAccel 100\nmaxYawRate 45\nmaxYawAccel 90\n"
        "turretWeapon tankgun_mp\nturretLeftArc 90\nturretRightArc 30\nturretTopArc 10\nturretBottomArc 20\n"
        "turretRotateRate 40\ndualFireMode 2\ndriverImmune 1\ntakeBulletDamage 1\n"));
    defs.push_back(Describe("name boat\ntype 3\nmaxHealth 300\nbobAmplitude 4\nbobPeriod 2\nbobSpinPeriod 8\n"
                            "bobMaxSpeed 200\n"));
    defs.push_back(Describe("name heli\ntype 5\nmaxHealth 800\n"));
    defs.push_back(Describe("name physjeep\ntype 0\nmaxHealth 500\nphysicsEnabled 1\ncurveName jeep_torque\n"
                            "maxSteerAngle 30\nsteerSpeed 4\nhighSpeedSteerScale 1\n"));
    defs.push_back(Describe("name turner\ntype 1\nmaxHealth 500\nmaxYawRate 60\nmaxYawAccel 0\nmaxSteerAngle 45\n"
                            "steerSpeed 10\nboostDuration 2\nboostRecharge 3\nboostSpeedOverride 900\n"));
    return defs;
  }

  // A vehicle of the definition on the named model, standing at the point.
  gentity* Spawn(const char* def, const char* model, float x = 0, float y = 0, float z = 0, int32_t spawnflags = 1) {
    gentity* ent = G_Spawn();
    const float origin[3] = {x, y, z};
    G_SetEntityOrigin(ent, origin);
    G_SetEntityModelName(ent, model);
    ent->spawnflags = spawnflags;
    // Comes last, so the vehicle is initialised on an entity that already has its origin, model
    // and spawnflags.
    VEH_InitVehicle(ent, def, nullptr, false);
    return ent;
  }

  // The names in the order they were sent, from every entity since the last clear; a test that
  // checks several steps clears the list between them or expects the whole run.
  static std::vector<std::string> NotifyNames() {
    std::vector<std::string> names;
    for (const Notify& n : Notifies()) names.push_back(n.name);
    return names;
  }

  // Keeps the collision map installed; a derived fixture can reset it and install another, then
  // clear the world sectors again.
  CmsImageHandle image_;
};



// Two connected, playing clients, entities 0 and 1, whose entity state is packed from their
// player state with the animation data.
class VehiclePlayersFixture : public VehicleFixture {
 protected:
  void SetUp() override {
    // The base resets the entity pool, so it has to run before entities 0 and 1 are filled in.
    VehicleFixture::SetUp();
    animData_ = std::make_unique<AnimScriptData>();
    std::memset(static_cast<void*>(animData_.get()), 0, sizeof(AnimScriptData));
    context_ = std::make_unique<BgContext>();
    std::memset(static_cast<void*>(context_.get()), 0, sizeof(BgContext));
    context_->animScriptData = animData_.get();
    context_->serverThread = true;
    // Kept so TearDown can put it back before context_ is destroyed with the fixture; the global
    // context would otherwise point to freed memory.
    previous_ = BG_GetContext();
    BG_SetContext(context_.get());
    for (int32_t c = 0; c < 2; ++c) {
      gentity* p = &g_entities[c];
      p->isLive = 1;
      p->gameClient = &g_clients[c];
      p->entityState.entityNum = c;
      p->entityState.kind = ET_PLAYER;
      p->health = 100;
      GameClient& client = g_clients[c];
      client.playerState = PlayerState{};
      // The reset above leaves these fields at 0, which is a real entity number, that of the first
      // player. They have to be set to NoEntityNumber after it, or both players would seem to be
      // using or riding entity 0.
      client.playerState.useEnt = NoEntityNumber;
      client.playerState.vehicleEnt = NoEntityNumber;
      client.playerState.vehicleTargetEnt = NoEntityNumber;
      client.playerState.entityNumber = c;
      client.session.connectState = CON_CONNECTED;
      client.session.sessionState = SESS_PLAYING;
      client.session.currentCmd = UserCmd{};
      client.frame.controlFlags = 0;
    }
  }
  void TearDown() override {
    for (int32_t c = 0; c < 2; ++c) {
      // Done while the entity still has its client; the links, owner and session are then cleared
      // so no later test finds a connected player in these slots.
      G_EntityUnlinkIfLinked(&g_entities[c]);
      EntHandle_Set(&g_entities[c].ownerHandle, nullptr);
      g_entities[c].gameClient = nullptr;
      g_entities[c].isLive = 0;
      g_clients[c].session = ClientSession{};
    }
    BG_SetContext(previous_);
    VehicleFixture::TearDown();
  }
  // A player's entity and client share one number, so the same c, 0 or 1, works for all three
  // accessors.
  static gentity* Player(int32_t c) { return &g_entities[c]; }
  static GameClient& Client(int32_t c) { return g_clients[c]; }
  static PlayerState& State(int32_t c) { return g_clients[c].playerState; }

  std::unique_ptr<AnimScriptData> animData_;
  std::unique_ptr<BgContext> context_;
  BgContext* previous_ = nullptr;
};

}  // namespace vehtest
