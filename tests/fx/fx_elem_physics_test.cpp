// Model elements with a rigid body: made at spawn from the model's preset, moved by physics,
// destroyed with the element; without a preset the element is not kept.
#include <gtest/gtest.h>

#include "core/dvar_test_fixture.h"
#include "core/math.h"
#include "database/assets/models.h"
#include "fx/fx_motion.h"
#include "fx/fx_system.h"
#include "fx/fx_update.h"
#include "fx_test_defs.h"
#include "physics/collide/phys_geom.h"
#include "physics/dynamics/phys_world.h"
#include "physics/phys_object.h"

namespace {

// Plays one-element model effects through the normal queue and checks the rigid body that each
// element gets, or the lack of an element. SetUp registers the physics dvars before it starts the
// effect system, and TearDown stops that system before the base fixture takes the dvars down. Play
// queues the effect, processes the queue under the write lock and returns the newest effect. The
// tests then follow element list 1, where models are linked, to the body. Definitions point to
// presets and models on the test's stack, so these must outlive every use of the element.
class FxElemPhysicsTest : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    Phys_RegisterDvars();
    FX_InitSystemForTest(0);
    system_ = FX_GetSystem(0);
    // An element is refused while the camera it is tested against is not valid.
    system_->spawnCamera.valid = system_->camera.valid = 1;
  }
  void TearDown() override {
    FX_ShutdownSystemForTest(0);
    DvarFixture::TearDown();
  }
  FxEffect* Play(const FxEffectDef* def) {
    const float origin[3] = {0, 0, 50};
    Axis3 axis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    FX_PlayEffect(0, def, 0, origin, axis);
    FX_LockWrite(system_->lock);
    FX_ProcessSpawnRequests(system_, nullptr, 0);
    FX_UnlockWrite(system_->lock);
    // nextAlloc is one past the newest ring entry. The index is not wrapped, which is enough for
    // the single effect each test plays.
    return &system_->effects[system_->ring[system_->nextAlloc - 1]];
  }
  FxSystem* system_ = nullptr;
};

TEST_F(FxElemPhysicsTest, ABodyIsMadeFromThePresetAndGoesWithTheElement) {
  PhysPreset preset{};
  preset.name = "physics_brick";
  XModel model{};
  model.physPreset = &preset;
  model.boundsHalfSize[0] = model.boundsHalfSize[1] = model.boundsHalfSize[2] = 4.0f;
  TestEffectDef fx({FX_ELEM_TYPE_MODEL});
  fx.elems[0].spawn[0] = 1;
  fx.elems[0].lifeSpanMsec = {100, 0};
  fx.elems[0].flags = FX_ELEM_USE_MODEL_PHYSICS;
  fx.elems[0].visualCount = 1;
  fx.elems[0].visuals = reinterpret_cast<uint64_t>(&model);
  FxEffect* effect = Play(&fx.def);
  ASSERT_NE(effect->elemLists[1], FX_HANDLE_NONE);
  const FxElem* elem = &system_->elems[effect->elemLists[1]];
  PhysBody* body = FX_GetElemPhysics(elem);
  ASSERT_NE(body, nullptr);
  float at[3];
  Phys_GetObjectPosition(body, at);
  EXPECT_NEAR(at[2], 50.0f, 1e-3f);
  // Counted while the body exists, so the check below needs only the difference and not the size
  // of the pool.
  const int32_t freeBodies = Phys_FreeBodySlots(PHYSICS_WORLD_EFFECTS);
  system_->msecNow = 200;  // past its life: freed, and its body with it
  // The first effect of a fresh system has its handle in ring[0], the same one that Play looked
  // up.
  FX_UpdateEffect(system_, 0, effect, system_->ring[0]);
  EXPECT_EQ(effect->elemLists[1], FX_HANDLE_NONE);
  EXPECT_EQ(Phys_FreeBodySlots(PHYSICS_WORLD_EFFECTS), freeBodies + 1);
}

TEST_F(FxElemPhysicsTest, AModelWithoutBoundsGetsTheDefaultBox) {
  PhysPreset preset{};
  preset.name = "physics_brick";
  XModel model{};  // no collision map, no bounds
  model.physPreset = &preset;
  TestEffectDef fx({FX_ELEM_TYPE_MODEL});
  fx.elems[0].spawn[0] = 1;
  fx.elems[0].lifeSpanMsec = {100, 0};
  fx.elems[0].flags = FX_ELEM_USE_MODEL_PHYSICS;
  fx.elems[0].visualCount = 1;
  fx.elems[0].visuals = reinterpret_cast<uint64_t>(&model);
  FxEffect* effect = Play(&fx.def);
  ASSERT_NE(effect->elemLists[1], FX_HANDLE_NONE);
  PhysBody* body = FX_GetElemPhysics(&system_->elems[effect->elemLists[1]]);
  ASSERT_NE(body, nullptr);
  const PhysGeom* geom = body->firstGeom;
  ASSERT_NE(geom, nullptr);
  // The box may be wrapped in a transform, so the type is tested before the cast and the child is
  // looked at instead.
  if (geom->type == PHYS_GEOM_TRANSFORM) geom = static_cast<const PhysGeomTransform*>(geom)->child;
  ASSERT_EQ(geom->type, PHYS_GEOM_BOX);
  for (float length : static_cast<const PhysBoxGeom*>(geom)->lengths) EXPECT_FLOAT_EQ(length, 100.0f);
}

TEST_F(FxElemPhysicsTest, AModelWithoutAPresetKeepsNoElement) {
  XModel model{};
  TestEffectDef fx({FX_ELEM_TYPE_MODEL});
  fx.elems[0].spawn[0] = 1;
  fx.elems[0].lifeSpanMsec = {100, 0};
  fx.elems[0].flags = FX_ELEM_USE_MODEL_PHYSICS;
  fx.elems[0].visualCount = 1;
  fx.elems[0].visuals = reinterpret_cast<uint64_t>(&model);
  // The pointer leads into the system's own pool, so it can be read even if no element holds the
  // effect.
  FxEffect* effect = Play(&fx.def);
  EXPECT_EQ(effect->elemLists[1], FX_HANDLE_NONE);
}

}  // namespace
