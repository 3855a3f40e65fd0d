// Physics items: an item whose model has a physics collision map tumbles as a physics object
// in the game entities' world until it rests, then lies suspended where it stopped; an item
// whose model has none falls on its gravity trajectory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "anim/anim_fixture.h"
#include "anim/dobj.h"
#include "collision/cm_world_sectors.h"
#include "collision_map_writer/cm_map_image.h"
#include "common/fixture_resets.h"
#include "core/dvar.h"
#include "core/hunk.h"
#include "core/math.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_trajectory.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_entity_services.h"
#include "game/world/items/g_item_motion.h"
#include "game/world/items/g_weapon_item.h"
#include "physics/dynamics/phys_world.h"
#include "physics/phys_object.h"
#include "physics/phys_settings.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"
#include "server/sv_world.h"

namespace {

using animtest::Bone;
using animtest::Model;

// A floor map and two models, one with a physics collision map and one without, show the two ways
// a thrown item can move. SetUp loads the models, registers their names, installs the map and sets
// the level clock to 1000; Thrown then places an item above the floor, and G_ItemStartPhysics
// chooses between a physics object and a trajectory. Frame advances the clock, the physics world
// and the item together. The entity pool, the level and the physics worlds are globals, so
// TearDown empties them again for the next test.
constexpr const char* kFloorMap = R"(
name maps/mp/item_physics.d3dbsp
world -1024 -1024 -128 1024 1024 512
material concrete 0x200000 1
box -1024 -1024 -128 1024 1024 0 mat concrete
entity classname worldspawn
)";

class ItemPhysics : public animtest::AnimFixture {
 protected:
  void SetUp() override {
    AnimFixture::SetUp();
    Dvar_AllowCreation();
    Phys_RegisterDvars();
    Phys_InitServerWorlds();
    // The hunk is set up only when it has no base yet, because TearDown leaves it in place and a
    // later test finds it ready.
    if (!g_hunk.base) Hunk_Init();
    FFWModelDescription solid = Model("gun_solid", {Bone("tag_origin", -1, {0, 0, 0})});
    solid.boundsHalf = {8, 2, 2};
    FFWCollmapPart box;
    // The part has the same 8, 2, 2 extents as the model's bounds and the item's box in Thrown, so
    // the item should settle with its origin about 2 units above the floor at z 0.
    box.sizes = {8.0f, 2.0f, 2.0f};
    solid.physCollmap.name = "gun_solid_collmap";
    solid.physCollmap.parts = {box};
    solid.physCollmap.inertiaDiag = {10.0f, 20.0f, 20.0f};
    FFWModelDescription hollow = Model("gun_hollow", {Bone("tag_origin", -1, {0, 0, 0})});
    hollow.boundsHalf = {8, 2, 2};
    LoadAssets({solid, hollow}, {});
    std::memset(&sv, 0, sizeof(sv));
    SV_InitConfigstrings();
    // Slots 1 and 2 are named before G_LoadLevelModels runs, and these are the names the tests
    // pass to Thrown.
    SV_SetConfigstring(CS_FAMILY_MODEL + 1, "gun_solid");
    SV_SetConfigstring(CS_FAMILY_MODEL + 2, "gun_hollow");
    G_ClearModelTable();
    G_LoadLevelModels();
    level = {};
    level.time = 1000;
    CmsMap map;
    std::string error;
    // A failed assertion returns from SetUp here, and the test body is skipped, but TearDown still
    // runs with image_ empty.
    ASSERT_TRUE(CMS_BuildFromText(kFloorMap, &map, &error)) << error;
    image_ = CMS_InstallImage(map);
    G_ResetEntityPool(0);
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    SV_SetWorldCentre(centre);
  }
  void TearDown() override {
    for (int32_t n = 0; n < ENTITY_COUNT; ++n) {
      gentity& e = g_entities[n];
      // Objects go while their physics world still exists; Phys_ShutdownServerWorlds comes only
      // after this loop.
      if (e.isLive && e.physObject) G_DestroyEntityPhysicsObject(&e);
      // Linking is tested apart from isLive, so a slot that is linked but no longer live is
      // unlinked too.
      if (e.world.linked) SV_UnlinkWorldEntity(&e.world);
      if (e.isLive) DObj_FreeForEntityNum(n);
    }
    QzTest_ClearWorldSectors();
    G_ResetEntityPool(0);
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    G_ClearModelTable();
    SV_ClearConfigstrings();
    Phys_ShutdownServerWorlds(false);
    image_.reset();
    AnimFixture::TearDown();
  }
  // A dropped item of the model, thrown from 40 units above the floor.
  gentity* Thrown(const char* model, const float* velocity) {
    gentity* item = G_Spawn();
    item->entityState.kind = ET_ITEM;
    item->world.type = ET_ITEM;
    item->handlerRow = ENT_HANDLER_ITEM;
    item->world.box = Bounds{{0.0f, 0.0f, 0.0f}, {8.0f, 2.0f, 2.0f}};
    item->moveClipMask = 0x491;
    // With no ground entity the item counts as airborne.
    item->entityState.typeWords[ITEM_GROUND_WORD] = NoEntityNumber;
    // The model its weapon's world model would give it.
    G_SetEntityModelName(item, model);
    // The entry reads item->model, so the model name has to be set first.
    const DObjModelEntry entry{G_GetModelForIndex(item->model), 0, 0};
    DObj_CreateForEntity(&entry, 1, nullptr, G_EntityNumber(item));
    const float at[3] = {0.0f, 0.0f, 40.0f};
    G_SetEntityOrigin(item, at);
    // The throw velocity is carried in the trajectory's delta, written after the origin has been
    // set.
    Math_Vec3Copy(velocity, item->entityState.positionTrajectory.delta);
    SV_LinkWorldEntity(&item->world);
    return item;
  }
  // One server frame: the entities' physics world steps, then the item runs.
  static void Frame(gentity* item) {
    level.previousTime = level.time;
    level.time += 50;
    // The step of 0.05 seconds must match the 50 ms added to level.time. Physics goes first so
    // that G_RunItem sees where the object is at the end of the frame.
    Phys_RunWorldFrame(PHYSICS_WORLD_ENTITIES, 0.05f);
    G_RunItem(item);
  }
  CmsImageHandle image_;
};

TEST_F(ItemPhysics, AnItemWithCollisionTumblesAsAPhysicsObjectUntilItRestsSuspended) {
  // This throw has a speed of about 1118 units a second, far above 200, so the limit checked below
  // really applies.
  const float velocity[3] = {1000.0f, 0.0f, 500.0f};
  gentity* item = Thrown("gun_solid", velocity);
  G_ItemStartPhysics(item, nullptr);
  // Started again, it still has one object in the world.
  G_ItemStartPhysics(item, nullptr);
  EXPECT_EQ(Phys_GetWorld(PHYSICS_WORLD_ENTITIES)->bodyCount, 1);
  ASSERT_NE(item->physObject, nullptr);
  PhysBody* body = static_cast<PhysBody*>(item->physObject);
  // The owner is stored as the entity number plus one: entity 70 would be stored as 71.
  EXPECT_EQ(Phys_GetObjectInfo(body)->ownerData, G_EntityNumber(item) + 1);
  float start[3];
  Phys_GetObjectLinearVelocity(body, start);
  EXPECT_NEAR(Math_Vec3Length(start), 200.0f, 0.5f) << "a throw starts at most at 200 units a second";
  EXPECT_EQ(item->entityState.positionTrajectory.type, 1);
  EXPECT_EQ(item->entityState.angleTrajectory.type, 1);
  int32_t frames = 0;
  // 400 frames of 50 ms give the item 20 seconds of game time to come to rest before the test
  // fails.
  for (; frames < 400 && item->physObject; ++frames) {
    Frame(item);
    ASSERT_TRUE(item->isLive);
    // The object goes away inside the frame in which the item comes to rest, so physObject is read
    // again after each frame and the earlier body pointer is not reused.
    if (!item->physObject) break;
    // While the object moves, the item is wherever the object is, and so is what the
    // snapshots send of it.
    float origin[3], axis[3][3], sent[3];
    Phys_GetObjectOriginAndAxis(static_cast<PhysBody*>(item->physObject), origin, axis);
    BG_EvaluateTrajectory(&item->entityState.positionTrajectory, level.time, sent);
    for (int32_t i = 0; i < 3; ++i) {
      ASSERT_NEAR(item->world.origin[i], origin[i], 1e-3f) << "frame " << frames;
      ASSERT_NEAR(sent[i], origin[i], 1e-3f) << "frame " << frames;
    }
  }
  ASSERT_EQ(item->physObject, nullptr) << "never came to rest";
  EXPECT_TRUE(item->spawnflags & ITEM_SPAWN_SUSPENDED);
  EXPECT_GT(item->world.origin[0], 0.0f);
  // The tolerance accepts heights from 0.5 to 3.5, since a tumbling box can end up slightly
  // tilted.
  EXPECT_NEAR(item->world.origin[2], 2.0f, 1.5f) << "lying on the floor";
  // Suspended, it stays where it lies.
  const float rest[3] = {item->world.origin[0], item->world.origin[1], item->world.origin[2]};
  Frame(item);
  EXPECT_NEAR(item->world.origin[0], rest[0], 1e-3f);
  EXPECT_NEAR(item->world.origin[2], rest[2], 1e-3f);
}

TEST_F(ItemPhysics, AnItemWithoutCollisionFallsOnItsGravityTrajectory) {
  const float velocity[3] = {100.0f, 0.0f, 0.0f};
  gentity* item = Thrown("gun_hollow", velocity);
  G_ItemStartPhysics(item, nullptr);
  EXPECT_EQ(item->physObject, nullptr);
  EXPECT_EQ(item->entityState.positionTrajectory.type, TRAJ_GRAVITY);
  // No frame has run since the throw, so the trajectory must start at the current time of 1000.
  EXPECT_EQ(item->entityState.positionTrajectory.startTime, level.time);
  EXPECT_EQ(item->entityState.angleTrajectory.type, TRAJ_STATIONARY);
}

}  // namespace
