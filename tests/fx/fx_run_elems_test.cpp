// Run elements queue their effect at the element's spawn point with the spawning effect's
// parent and sort order.
#include <gtest/gtest.h>

#include "core/math.h"
#include "fx/fx_system.h"
#include "fx_test_defs.h"

namespace {

TEST(FxRunElems, ARunElementQueuesItsEffectWhereItSpawns) {
  FX_InitSystemForTest(0);
  FxSystem* system = FX_GetSystem(0);
  system->spawnCamera.valid = system->camera.valid = 1;
  TestEffectDef child({0});
  TestEffectDef runner({FX_ELEM_TYPE_RUNNER});
  FxElemDef& run = runner.elems[0];
  run.spawn[0] = 2;
  run.visualCount = 1;
  run.visuals = reinterpret_cast<uint64_t>(&child.def);
  run.spawnOrigin[2] = {5.0f, 0.0f};
  run.sortOrder = 9;
  const float origin[3] = {10, 20, 30};
  Axis3 axis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  FX_PlayEffect(0, &runner.def, 0, origin, axis);
  FX_LockWrite(system->lock);
  FX_ProcessSpawnRequests(system, nullptr, 0);
  FX_UnlockWrite(system->lock);
  // The requests were created in the same processing, after the runner.
  ASSERT_EQ(system->nextAlloc, 3);
  const uint32_t runnerHandle = system->ring[0];
  for (int32_t i = 1; i < 3; ++i) {
    const FxEffect& e = system->effects[system->ring[i]];
    EXPECT_EQ(e.def, &child.def);
    EXPECT_FLOAT_EQ(e.spawnFrame.origin[2], 35.0f);
    EXPECT_EQ(e.sortKey, 9);
    EXPECT_EQ(e.bolt, FX_HANDLE16_NONE);
    EXPECT_EQ(e.parent, system->effects[runnerHandle].parent);
  }
  FX_ShutdownSystemForTest(0);
}

}  // namespace
