// The zone-change hooks: only root effects are paused, killed and started again with fresh
// initial elements; a system that was never set up is left alone.
#include <gtest/gtest.h>

#include "core/math.h"
#include "database/assets/effects.h"
#include "fx/fx_asset_change.h"
#include "fx/fx_system.h"
#include "fx_test_defs.h"

namespace {

class FxZoneChangeTest : public testing::Test {
 protected:
  void SetUp() override {
    FX_InitSystemForTest(0);
    system_ = FX_GetSystem(0);
    system_->spawnCamera.valid = 1;
  }
  void TearDown() override { FX_ShutdownSystemForTest(0); }
  void Queue(const FxEffectDef* def, int32_t msec, int32_t parent = -1) {
    const float origin[3] = {0, 0, 0};
    Axis3 axis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    FX_QueueOneShotEffect(system_, parent, def, msec, origin, axis);
  }
  int ListSize(uint32_t h) {
    int n = 0;
    for (uint32_t e = system_->effects[h].elemLists[0]; e != FX_HANDLE_NONE; e = system_->next[e]) ++n;
    return n;
  }
  FxSystem* system_ = nullptr;
};

TEST_F(FxZoneChangeTest, ThePauseKillsOnlyRootsAndTheResumeSpawnsThemAgain) {
  TestEffectDef def({0}, 1, 100000);
  def.elems[0].spawn[0] = 100;
  def.elems[0].spawn[1] = 10;
  def.elems[0].lifeSpanMsec = {100000, 0};
  system_->msecNow = 500;
  Queue(&def.def, 500);
  FX_SyncBeforeZoneChange();  // creates the pending effect
  const uint32_t root = system_->ring[0];
  Queue(&def.def, 600, static_cast<int32_t>(root));
  FX_SyncBeforeZoneChange();
  const uint32_t child = system_->ring[1];
  ASSERT_EQ(ListSize(root), 1);
  ASSERT_EQ(ListSize(child), 1);

  FX_PauseEffectsForZoneChange();
  EXPECT_EQ(system_->pausedEffectCount, 1u);
  EXPECT_EQ(system_->pausedEffects[0], &system_->effects[root]);
  EXPECT_EQ(ListSize(root), 0);
  EXPECT_EQ(FX_GetStatus(system_, &system_->effects[root]) & FX_STATUS_REF_MASK, 1u);  // the pause's
  EXPECT_EQ(FX_GetStatus(system_, &system_->effects[child]) & FX_STATUS_REF_MASK, 0u);  // killed with its root

  FX_ResumeEffectsAfterZoneChange();
  EXPECT_EQ(system_->pausedEffectCount, 0u);
  const FxEffect& resumed = system_->effects[root];
  EXPECT_EQ(resumed.msecBegin, 500);
  EXPECT_EQ(resumed.msecLastUpdate, 500);
  EXPECT_EQ(ListSize(root), 1);
  EXPECT_EQ(FX_GetStatus(system_, &resumed), FX_STATUS_ROOT | FX_STATUS_LOOPING | 2u);  // looping and its element
}

TEST_F(FxZoneChangeTest, ASystemThatWasNeverSetUpIsLeftAlone) {
  TestEffectDef def({0});
  Queue(&def.def, 0);
  system_->flags &= ~FX_SYSTEM_INITIALISED;
  FX_SyncBeforeZoneChange();
  FX_PauseEffectsForZoneChange();
  FX_ResumeEffectsAfterZoneChange();
  EXPECT_EQ(system_->nextAlloc, 0);  // the request was not created
  EXPECT_EQ(system_->lockWord, 0u);  // and no ticket was taken
}

}  // namespace
