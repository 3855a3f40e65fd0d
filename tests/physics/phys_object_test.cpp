// Physics objects: the pools of each world, creation from parameters, geometry and mass set-ups,
// the settings and the server worlds' set-up and shutdown.
#include <cmath>
#include <string>
#include <vector>

#include "physics/phys_object_fixture.h"

namespace {

using physobj::PhysLayerTest;

// The inertia matrix is stored in rows of four floats, so its diagonal sits at entries 0, 5 and
// 10.
float Diag(const PhysBody* b, int32_t i) { return b->mass.inertia[i * 4 + i]; }

TEST_F(PhysLayerTest, VehicleWorldHasEightBodiesOfItsOwn) {
  std::vector<PhysBody*> vehicles;
  for (int32_t i = 0; i < 8; ++i) {
    vehicles.push_back(Create(PHYSICS_WORLD_VEHICLES, 0, 0, static_cast<float>(i)));
    ASSERT_NE(vehicles.back(), nullptr) << i;
  }
  // The ninth request gets null instead of borrowing from the shared pool.
  EXPECT_EQ(Create(PHYSICS_WORLD_VEHICLES, 0, 0, 0), nullptr);
  // The shared pool is untouched by world 3.
  EXPECT_EQ(Phys_FreeBodySlots(PHYSICS_WORLD_ENTITIES), PHYS_SHARED_BODIES);
  EXPECT_NE(Create(PHYSICS_WORLD_ENTITIES, 0, 0, 0), nullptr);
  EXPECT_NE(Create(PHYSICS_WORLD_DYNAMIC, 0, 0, 0), nullptr);

  // A freed slot is used again.
  Phys_DestroyObject(PHYSICS_WORLD_VEHICLES, vehicles[3]);
  EXPECT_EQ(Phys_FreeBodySlots(PHYSICS_WORLD_VEHICLES), 1);
  // The pool was full but for the slot just freed, so the new body must have the same address.
  EXPECT_EQ(Create(PHYSICS_WORLD_VEHICLES, 0, 0, 0), vehicles[3]);
}

// Worlds 0, 1, 2 and 4 draw in turn on one pool until it is used up. After that each of them gets
// null, while the vehicle world can still create a body.
TEST_F(PhysLayerTest, SharedPoolServesWorldsZeroToTwoAndFour) {
  const int32_t worlds[4] = {0, 1, 2, 4};
  for (int32_t i = 0; i < PHYS_SHARED_BODIES; ++i) {
    ASSERT_NE(Create(worlds[i % 4], 0, 0, 0), nullptr) << i;
  }
  for (int32_t w : worlds) EXPECT_EQ(Create(w, 0, 0, 0), nullptr) << w;
  EXPECT_NE(Create(PHYSICS_WORLD_VEHICLES, 0, 0, 0), nullptr);
  // The four counts must add up to the pool size, which shows that each body was counted in one
  // world only.
  EXPECT_EQ(Phys_GetWorld(0)->bodyCount + Phys_GetWorld(1)->bodyCount + Phys_GetWorld(2)->bodyCount +
                Phys_GetWorld(4)->bodyCount,
            PHYS_SHARED_BODIES);
}

TEST_F(PhysLayerTest, DestroyReturnsStorageToTheBodysOwnWorld) {
  PhysBody* vehicle = CreateBox(PHYSICS_WORLD_VEHICLES, 0, 0, 10, 4);
  ASSERT_NE(vehicle, nullptr);
  // A box body takes one body slot and one geometry slot from the vehicle world's eight of each.
  EXPECT_EQ(Phys_FreeBodySlots(PHYSICS_WORLD_VEHICLES), 7);
  EXPECT_EQ(Phys_FreeGeomSlots(PHYSICS_WORLD_VEHICLES), 7);
  // The caller names the wrong world: the slots still go home.
  Phys_DestroyObject(PHYSICS_WORLD_ENTITIES, vehicle);
  EXPECT_EQ(Phys_FreeBodySlots(PHYSICS_WORLD_VEHICLES), 8);
  EXPECT_EQ(Phys_FreeGeomSlots(PHYSICS_WORLD_VEHICLES), 8);
  EXPECT_EQ(Phys_FreeBodySlots(PHYSICS_WORLD_ENTITIES), PHYS_SHARED_BODIES);
  EXPECT_EQ(Phys_GetWorld(PHYSICS_WORLD_VEHICLES)->bodyCount, 0);
  // Eight vehicles still fit afterwards: no slot was lost or doubled.
  for (int32_t i = 0; i < 8; ++i) EXPECT_NE(Create(PHYSICS_WORLD_VEHICLES, 0, 0, 0), nullptr);
  EXPECT_EQ(Create(PHYSICS_WORLD_VEHICLES, 0, 0, 0), nullptr);
}

// If the second free put the slot on the free list again, the two allocations at the end would
// both return it, and two shapes would share one piece of storage.
TEST_F(PhysLayerTest, FreeingAFreeGeometrySlotChangesNothing) {
  void* slot = Phys_AllocGeom(PHYSICS_WORLD_ENTITIES);
  ASSERT_NE(slot, nullptr);
  Phys_FreeGeom(slot);
  const int32_t free = Phys_FreeGeomSlots(PHYSICS_WORLD_ENTITIES);
  Phys_FreeGeom(slot);
  EXPECT_EQ(Phys_FreeGeomSlots(PHYSICS_WORLD_ENTITIES), free);
  // The slot freed last is the first to be handed out, and the next allocation must be a different
  // one.
  EXPECT_EQ(Phys_AllocGeom(PHYSICS_WORLD_ENTITIES), slot);
  EXPECT_NE(Phys_AllocGeom(PHYSICS_WORLD_ENTITIES), slot);
}

TEST_F(PhysLayerTest, CreateObjectFillsBodyAndInfo) {
  const float origin[3] = {1, 2, 3};
  const float quat[4] = {0.0f, 0.0f, 0.7071068f, 0.7071068f};  // x, y, z, w
  const float velocity[3] = {4, 5, 6};
  PhysObjectParams params = {"crate", 0x80, 25.0f, 0.25f, 0.75f};
  PhysBody* b = Phys_CreateObject(PHYSICS_WORLD_ENTITIES, origin, quat, velocity, &params);
  ASSERT_NE(b, nullptr);
  // The caller gives the quaternion as x, y, z, w but the body stores w first. So entry 0 is w,
  // entry 3 is z, and the zero at entry 1 is x.
  EXPECT_FLOAT_EQ(b->quaternion[0], 0.7071068f);
  EXPECT_FLOAT_EQ(b->quaternion[3], 0.7071068f);
  EXPECT_FLOAT_EQ(b->quaternion[1], 0.0f);
  EXPECT_FLOAT_EQ(b->linearVelocity[1], 5.0f);
  EXPECT_FLOAT_EQ(b->mass.mass, 25.0f);
  // Before any geometry is added the body has the inertia of a solid sphere of radius 1: 0.4 * 25
  // = 10.
  EXPECT_FLOAT_EQ(Diag(b, 0), 0.4f * 25.0f);
  const PhysObjectInfo* info = Phys_GetObjectInfo(b);
  EXPECT_EQ(info->body, b);
  EXPECT_EQ(info->presetType, 0x80);
  EXPECT_FLOAT_EQ(info->friction, 0.75f);
  EXPECT_FLOAT_EQ(info->bounce, 0.25f);
  // The sweep point starts at the creation origin, here z = 3.
  EXPECT_FLOAT_EQ(info->sweepPoint[2], 3.0f);
  // prevAxis: a quarter turn about z, so the forward row points along y.
  EXPECT_NEAR(info->prevAxis[0][1], 1.0f, 1e-6f);
  EXPECT_TRUE(Phys_BodyIsEnabled(b));
  EXPECT_EQ(Phys_GetObjectIndex(b), 0u);
}

TEST_F(PhysLayerTest, RagdollBodiesUseFiniteRotation) {
  PhysBody* b = Create(PHYSICS_WORLD_RAGDOLLS, 0, 0, 0);
  ASSERT_NE(b, nullptr);
  // The flag depends on the world given at creation: the same parameters in the entities world
  // leave it clear.
  EXPECT_TRUE(b->flags & PHYS_BODY_FINITE_ROTATION);
  EXPECT_FALSE(Create(PHYSICS_WORLD_ENTITIES, 0, 0, 0)->flags & PHYS_BODY_FINITE_ROTATION);
}

TEST_F(PhysLayerTest, RecordRestoresSleepStateAndDisabled) {
  PhysBodyRecord r = {};
  // Records hold the quaternion as the body does, w first, so this is the identity rotation.
  r.quaternion[0] = 1.0f;
  r.mass = 2.0f;
  r.enabled = 0;
  r.hasSleepState = 1;
  r.sleepCountdown = 0.25f;
  r.sleepSteps = 3;
  r.sleepLinear = 4.0f;
  r.sleepAngular = 5.0f;
  r.sleepTime = 0.5f;
  Sys_EnterCritSect(CRITSECT_PHYSICS);
  PhysBody* b = Phys_CreateBodyFromRecord(PHYSICS_WORLD_ENTITIES, &r);
  // The section is left before the ASSERT, which returns from the test on failure and would
  // otherwise leave it held.
  Sys_LeaveCritSect(CRITSECT_PHYSICS);
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(Phys_BodyIsEnabled(b));
  EXPECT_FLOAT_EQ(b->idleTimeLeft, 0.25f);
  EXPECT_EQ(b->idleStepsLeft, 3);
  // The thresholds are copied from the record as they are. They are not taken from the sleep
  // settings and not squared again.
  EXPECT_FLOAT_EQ(b->autoDisable.linearThreshold, 4.0f);
  EXPECT_FLOAT_EQ(b->autoDisable.angularThreshold, 5.0f);
  EXPECT_FLOAT_EQ(b->autoDisable.idleTime, 0.5f);
}

TEST_F(PhysLayerTest, BodiesTakeTheSleepSettingsAtCreation) {
  SetFloat("phys_autoDisableLinear", 10.0f);
  SetFloat("phys_autoDisableAngular", 90.0f);
  PhysBody* b = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 0);
  // The linear setting is stored squared: 10 becomes 100. The angular one is turned into radians
  // first, so 90 degrees becomes about 1.571 and then 2.467.
  EXPECT_FLOAT_EQ(b->autoDisable.linearThreshold, 100.0f);
  const float rad = 90.0f * 0.017453292f;
  EXPECT_NEAR(b->autoDisable.angularThreshold, rad * rad, 1e-5f);
  EXPECT_FLOAT_EQ(b->autoDisable.idleTime, 0.9f);
}

// One geometry kind and the inertia it should give. The test multiplies the expected moments by
// the mass it uses, 3.
struct MassCase {
  const char* name;
  PhysGeomParams params;
  float expected[3];  // principal moments for a total mass of 1
};

PhysGeomParams Params(int32_t kind) {
  PhysGeomParams p;
  // Zeroing the whole structure leaves the fields that a case does not set at zero, among them
  // useTransform, so the shape is attached without a wrapper.
  std::memset(&p, 0, sizeof(p));
  p.kind = kind;
  return p;
}

TEST_F(PhysLayerTest, MassDistributionOfEachKind) {
  std::vector<MassCase> cases;
  {
    PhysGeomParams p = Params(GEOM_KIND_NONE);
    cases.push_back({"none", p, {0.4f, 0.4f, 0.4f}});
  }
  {
    PhysGeomParams p = Params(GEOM_KIND_BOX);
    p.boxSize[0] = 2;
    p.boxSize[1] = 4;
    p.boxSize[2] = 6;
    // The sizes are full edge lengths, and each moment uses the two edges across its axis: for x,
    // (4 * 4 + 6 * 6) / 12 = 4.33.
    cases.push_back({"box", p, {(16 + 36) / 12.0f, (4 + 36) / 12.0f, (4 + 16) / 12.0f}});
  }
  {
    PhysGeomParams p = Params(GEOM_KIND_CYLINDER);
    p.shape.axis = 3;
    p.shape.radius = 2;
    p.shape.halfHeight = 6;
    // Across the axis the moment is length squared / 12 plus radius squared / 4, here 3 + 1 = 4.
    // Along the axis it is radius squared / 2 = 2. The 6 in halfHeight counts as the whole length
    // in this sum.
    const float side = 36.0f / 12.0f + 4.0f / 4.0f;
    cases.push_back({"cylinder", p, {side, side, 0.5f * 4.0f}});
  }
  {
    PhysGeomParams p = Params(GEOM_KIND_INLINE_MODEL);
    p.inlineModel.inertiaDiag[0] = 0;
    p.inlineModel.inertiaDiag[1] = 2;
    p.inlineModel.inertiaDiag[2] = -1;
    // Moments that are zero or negative are replaced by 100 and the positive 2 is kept. With a
    // mass of 3 the body ends up with 300, 6 and 300.
    cases.push_back({"inline model", p, {100, 2, 100}});
  }
  const float mass = 3.0f;
  for (const MassCase& c : cases) {
    PhysBody* b = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 0, mass);
    ASSERT_NE(b, nullptr);
    const float com[3] = {0, 0, 0};
    Phys_AddObjectGeom(PHYSICS_WORLD_ENTITIES, b, mass, &c.params, com, false);
    // Adding geometry replaces the inertia but must leave the total mass as it was given.
    EXPECT_FLOAT_EQ(b->mass.mass, mass) << c.name;
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(Diag(b, i), mass * c.expected[i], 1e-4f) << c.name << " " << i;
    Phys_DestroyObject(PHYSICS_WORLD_ENTITIES, b);
  }
}

TEST_F(PhysLayerTest, CapsuleMassMatchesTheSolversCapsuleScaledToTheTotal) {
  PhysBody* b = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 0, 7.0f);
  const float centre[3] = {0, 0, 0};
  // This call counts axes from 0, so 2 means z. The solver's mass function and the stored shape
  // count from 1, so the same axis is 3 there.
  Phys_AddCapsuleGeom(PHYSICS_WORLD_ENTITIES, b, 2, 3.0f, 5.0f, centre, false);
  PhysMass expected;
  Phys_MassSetCapsuleTotal(&expected, 7.0f, 3, 3.0f, 5.0f);
  for (int32_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(Diag(b, i), expected.inertia[i * 4 + i]) << i;
  ASSERT_NE(b->firstGeom, nullptr);
  EXPECT_EQ(b->firstGeom->type, PHYS_GEOM_CAPSULE);
  EXPECT_EQ(static_cast<PhysShapeGeomData*>(Phys_GeomClassData(b->firstGeom))->axis, 3);
}

TEST_F(PhysLayerTest, CylinderFromBoundsStandsOnZ) {
  PhysBody* b = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 0);
  const float centre[3] = {0, 0, 1};
  const float half[3] = {4, 10, 30};
  Phys_AddCylinderGeomFromBounds(PHYSICS_WORLD_ENTITIES, b, centre, half, true);
  ASSERT_NE(b->firstGeom, nullptr);
  const auto* shape = static_cast<PhysShapeGeomData*>(Phys_GeomClassData(b->firstGeom));
  EXPECT_EQ(shape->axis, 3);
  // The radius comes from the larger of the two horizontal half sizes, 10 and not 4, and the half
  // length comes from z.
  EXPECT_FLOAT_EQ(shape->radius, 10.0f);
  EXPECT_FLOAT_EQ(shape->halfLength, 30.0f);
  // The bounds centre becomes the centre of mass; the body stays where it was.
  EXPECT_FLOAT_EQ(Phys_GetObjectInfo(b)->originOffset[2], -1.0f);
  EXPECT_FLOAT_EQ(b->position[2], 0.0f);
}

TEST_F(PhysLayerTest, TransformFlagWrapsTheGeometry) {
  PhysBody* b = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 0);
  PhysGeomParams p = Params(GEOM_KIND_BOX);
  // With this flag the box is placed inside a transform geometry, which carries its offset and
  // rotation relative to the body.
  p.useTransform = 1;
  p.boxSize[0] = p.boxSize[1] = p.boxSize[2] = 2;
  p.axis[0][0] = p.axis[1][1] = p.axis[2][2] = 1;
  const int32_t before = Phys_FreeGeomSlots(PHYSICS_WORLD_ENTITIES);
  const float com[3] = {0, 0, 0};
  Phys_AddObjectGeom(PHYSICS_WORLD_ENTITIES, b, 1.0f, &p, com, false);
  ASSERT_NE(b->firstGeom, nullptr);
  EXPECT_EQ(b->firstGeom->type, PHYS_GEOM_TRANSFORM);
  // One slot goes to the transform and one to the box inside it. Destroying the body must give
  // back both, although only the transform is on the body's list.
  EXPECT_EQ(Phys_FreeGeomSlots(PHYSICS_WORLD_ENTITIES), before - 2);
  Phys_DestroyObject(PHYSICS_WORLD_ENTITIES, b);
  EXPECT_EQ(Phys_FreeGeomSlots(PHYSICS_WORLD_ENTITIES), before);
}

TEST_F(PhysLayerTest, GeometryPoolExhaustionKeepsOnlyTheMass) {
  PhysBody* b = Create(PHYSICS_WORLD_VEHICLES, 0, 0, 0, 2.0f);
  std::vector<void*> taken;
  while (void* slot = Phys_AllocGeom(PHYSICS_WORLD_VEHICLES)) taken.push_back(slot);
  // The body itself used no geometry slot, so all eight could be taken.
  EXPECT_EQ(taken.size(), 8u);
  const float centre[3] = {0, 0, 0};
  const float half[3] = {1, 2, 3};
  Phys_AddBoxGeom(PHYSICS_WORLD_VEHICLES, b, centre, half, false);
  EXPECT_EQ(b->firstGeom, nullptr);
  // The mass is still set from the box when no slot is left. Half sizes 1, 2, 3 are edges 2, 4, 6,
  // so the x moment is 2 / 12 * (16 + 36) = 8.67.
  EXPECT_NEAR(Diag(b, 0), 2.0f / 12.0f * (16 + 36), 1e-4f);
  // The slots were taken without a geometry or body to own them, so destroying the body would not
  // return them.
  for (void* slot : taken) Phys_FreeGeom(slot);
}

TEST_F(PhysLayerTest, ShutdownEmptiesTheServerWorldsOnce) {
  CreateBox(PHYSICS_WORLD_ENTITIES, 0, 0, 50, 4);
  CreateBox(PHYSICS_WORLD_VEHICLES, 0, 0, 50, 4);
  // The effects world is not a server world. Its body has to survive each shutdown and set-up in
  // this test.
  PhysBody* client = Create(PHYSICS_WORLD_EFFECTS, 0, 0, 0);
  Phys_ShutdownServerWorlds(true);  // keep: nothing is emptied
  EXPECT_EQ(Phys_GetWorld(PHYSICS_WORLD_ENTITIES)->bodyCount, 1);
  Phys_InitServerWorlds();
  EXPECT_EQ(Phys_GetWorld(PHYSICS_WORLD_ENTITIES)->bodyCount, 0);  // set-up starts the worlds empty
  CreateBox(PHYSICS_WORLD_ENTITIES, 0, 0, 50, 4);
  Phys_ShutdownServerWorlds(false);
  EXPECT_EQ(Phys_GetWorld(PHYSICS_WORLD_ENTITIES)->bodyCount, 0);
  EXPECT_EQ(Phys_GetWorld(PHYSICS_WORLD_VEHICLES)->bodyCount, 0);
  EXPECT_EQ(Phys_FreeBodySlots(PHYSICS_WORLD_VEHICLES), 8);
  EXPECT_FALSE(Phys_ServerWorldsReady());
  // A second call finds nothing set up and leaves the client world alone.
  Phys_ShutdownServerWorlds(false);
  EXPECT_EQ(Phys_GetWorld(PHYSICS_WORLD_EFFECTS)->bodyCount, 1);
  EXPECT_EQ(Phys_GetWorld(PHYSICS_WORLD_EFFECTS)->firstBody, client);
}

TEST_F(PhysLayerTest, ServerWorldSetUp) {
  const PhysWorldState* veh = Phys_GetWorldState(PHYSICS_WORLD_VEHICLES);
  const PhysWorldState* ent = Phys_GetWorldState(PHYSICS_WORLD_ENTITIES);
  EXPECT_EQ(veh->contentsMask, 0x800211);
  EXPECT_EQ(ent->contentsMask, 0x280E491);
  // Each world's jitter seed is a common base plus the world's index, and the entities world is
  // number 4.
  EXPECT_EQ(ent->jitterSeed, 0x89ABCDEFu + 4u);
  EXPECT_FLOAT_EQ(ent->gravityDir[2], -1.0f);
  EXPECT_NE(ent->impactHook, nullptr);
  EXPECT_NE(ent->glassContactHook, nullptr);
  // Set-up gives the vehicle world no impact hook. Loading an archive does install one there, as
  // the save tests check.
  EXPECT_EQ(veh->impactHook, nullptr);
  EXPECT_EQ(Phys_GetWorld(PHYSICS_WORLD_ENTITIES)->worldIndex, 4);
  EXPECT_TRUE(Phys_ServerWorldsReady());
}

TEST_F(PhysLayerTest, BodiesInEveryWorldKeepASpin) {
  // A box high in the air spun at 5 radians per second; the step's spin limit must not stop it.
  for (int32_t world : {PHYSICS_WORLD_DYNAMIC, PHYSICS_WORLD_EFFECTS, PHYSICS_WORLD_RAGDOLLS, PHYSICS_WORLD_ENTITIES}) {
    SCOPED_TRACE(world);
    // At this height the floor plays no part: under the default gravity of -800 the box falls only
    // about one unit in a frame of 0.05 seconds.
    PhysBody* b = CreateBox(world, 0.0f, 0.0f, 5000.0f, 4.0f);
    ASSERT_NE(b, nullptr);
    const float spin[3] = {0.0f, 0.0f, 5.0f};
    Phys_SetObjectAngularVelocity(b, spin);
    Phys_RunWorldFrame(world, 0.05f);
    float w[3];
    Phys_GetObjectAngularVelocity(b, w);
    // The tolerance leaves room for some loss of spin during the frame, but a spin that was
    // stopped or cut hard fails.
    EXPECT_NEAR(w[2], 5.0f, 0.5f);
    Phys_DestroyObject(world, b);
  }
}

// ---------------------------------------------------------------- settings

struct SettingCase {
  const char* name;
  float def;
  float min;
  float max;
  uint32_t flags;
};

TEST_F(PhysLayerTest, SettingsRegisteredWithDefaultsAndRanges) {
  // The largest finite float, used as the bound where a setting has no practical limit on that
  // side.
  const float big = 3.4028235e38f;
  const SettingCase cases[] = {
      {"phys_cfm", 0.0001f, 0, 1, 0},
      {"phys_mcv_vehicle", 300, -big, big, DVAR_CHEAT},
      {"phys_gravity", -800, -big, big, DVAR_CHEAT},
      {"phys_bulletSpinScale", 3, -1, 100, DVAR_CHEAT | DVAR_FLAG_40},
      {"phys_contact_cfm", 0.00001f, 0, 1, 0},
      {"phys_contact_erp_vehicleSoft", 0.05f, 0, 1, DVAR_CHEAT},
      {"phys_jitterMaxMass", 200, 0.1f, big, 0},
      {"phys_gravityChangeWakeupRadius", 120, 0, big, DVAR_FLAG_40},
      {"phys_jointPullThreshold", 4, 0, big, DVAR_CHEAT},
      {"physVeh_minImpactMomentum", 17.6f, 0, big, DVAR_CHEAT},
      {"physVeh_pathConstraintCfm", 0.000001f, 0, big, DVAR_CHEAT},
  };
  for (const SettingCase& c : cases) {
    const Dvar* d = Dvar_FindByName(c.name);
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_EQ(d->type, DVAR_TYPE_FLOAT) << c.name;
    EXPECT_FLOAT_EQ(d->current.value, c.def) << c.name;
    EXPECT_FLOAT_EQ(d->domain.value.min, c.min) << c.name;
    EXPECT_FLOAT_EQ(d->domain.value.max, c.max) << c.name;
    // Other flag bits are masked off, so a setting may carry them. An expected value of 0 means
    // that neither of these two is set.
    EXPECT_EQ(d->flags & (DVAR_CHEAT | DVAR_FLAG_40), c.flags) << c.name;
  }
  const Dvar* qsi = Dvar_FindByName("phys_qsi");
  ASSERT_NE(qsi, nullptr);
  // Integer and boolean settings are checked apart from the table because their values sit in
  // other members than the float ones.
  EXPECT_EQ(qsi->current.integer, 15);
  EXPECT_EQ(qsi->domain.integer.min, 1);
  const Dvar* steps = Dvar_FindByName("physVeh_StepsPerFrame");
  ASSERT_NE(steps, nullptr);
  EXPECT_EQ(steps->domain.integer.min, 1);
  EXPECT_EQ(steps->domain.integer.max, 50);
  EXPECT_TRUE(Dvar_FindByName("phys_reorderConst")->current.enabled);
  EXPECT_FALSE(Dvar_FindByName("phys_noIslands")->current.enabled);
}

}  // namespace

namespace {

using physobj::PhysLayerTest;

TEST_F(PhysLayerTest, ModelWithoutShapeGetsAHundredUnitBox) {
  PhysBody* b = CreateBox(PHYSICS_WORLD_ENTITIES, 0, 0, 0, 2);
  const int32_t free = Phys_FreeGeomSlots(PHYSICS_WORLD_ENTITIES);
  // Model 7 has no collision shape here, so the body gets the default box in place of its old
  // geometry.
  Phys_SetObjectModelGeom(7, PHYSICS_WORLD_ENTITIES, b, 1.0f, true);
  ASSERT_NE(b->firstGeom, nullptr);
  EXPECT_EQ(b->firstGeom->bodyNext, nullptr);  // the old box is gone
  // The count is unchanged because the old box gives back one slot and the new one takes one. A
  // leaked box would leave one slot fewer.
  EXPECT_EQ(Phys_FreeGeomSlots(PHYSICS_WORLD_ENTITIES), free);
  const float* l = Phys_BoxGetLengths(b->firstGeom);
  // These are full edge lengths, so the box reaches 50 units to each side of its centre.
  for (int32_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(l[i], 100.0f);
}

}  // namespace
