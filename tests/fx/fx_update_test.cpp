// Effect and element updates: spawning in the interval, elements advancing and dying, trails
// letting go of their dead, and the list helpers of the update pass.
#include <gtest/gtest.h>

#include <vector>

#include "core/math.h"
#include "fx/fx_elem_spawn.h"
#include "fx/fx_lifetime.h"
#include "fx/fx_motion.h"
#include "fx/fx_pass_cmds.h"
#include "fx/fx_runtime.h"
#include "fx/fx_system.h"
#include "fx/fx_update.h"
#include "fx_test_defs.h"

namespace {

// Each test gets a fresh system 0. Start creates an effect at msec 0, UpdateTo moves the clock and
// runs one update, and the counters walk the system's linked lists so that a test can compare them
// before and after.
class FxUpdateTest : public testing::Test {
 protected:
  void SetUp() override {
    FX_InitSystemForTest(0);
    system_ = FX_GetSystem(0);
    system_->spawnCamera.valid = 1;  // every spawn is in view
    system_->camera.valid = 1;
  }
  void TearDown() override { FX_ShutdownSystemForTest(0); }

  // Plays the effect at msec 0 and returns it once created.
  FxEffect* Start(const FxEffectDef* def) {
    const float origin[3] = {0, 0, 100};
    Axis3 axis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Playing only queues a request. The effect exists once the requests are processed, which
    // happens here under the write lock.
    FX_PlayEffect(0, def, 0, origin, axis);
    FX_LockWrite(system_->lock);
    FX_ProcessSpawnRequests(system_, nullptr, 0);
    FX_UnlockWrite(system_->lock);
    // This is slot 0 whatever was played, so a test should call Start once: a second call would
    // return the first effect again.
    return &system_->effects[0];
  }
  void UpdateTo(FxEffect* effect, int32_t msec) {
    system_->msecNow = msec;
    FX_UpdateEffect(system_, 0, effect, 0);
  }
  int32_t Count(const FxEffect* effect, int32_t list) const {
    int32_t n = 0;
    for (uint32_t e = effect->elemLists[list]; e != FX_HANDLE_NONE; e = system_->next[e]) ++n;
    return n;
  }
  int32_t PendingCount() const {
    int32_t n = 0;
    // The low 16 bits of the head word index the first request, with 0xffff for none. A request
    // ends the chain with a negative next, turned into 0xffff here so that one loop test covers
    // both ends.
    for (int32_t i = system_->pendingHeadWord & 0xffff; i != 0xffff; i = system_->requests[i].next < 0 ? 0xffff : system_->requests[i].next) ++n;
    return n;
  }

  FxSystem* system_ = nullptr;
};

TEST_F(FxUpdateTest, AnEffectUpToDateIsLeftAlone) {
  TestEffectDef def({0});
  // Without looping, spawn[0] is the number of elements: one here, three in the pass test below.
  def.elems[0].spawn[0] = 1;
  def.elems[0].lifeSpanMsec = {1000, 0};
  FxEffect* effect = Start(&def.def);
  ASSERT_EQ(Count(effect, 0), 1);
  UpdateTo(effect, 0);
  EXPECT_EQ(effect->updateCount, 0);
  UpdateTo(effect, 500);
  EXPECT_EQ(effect->updateCount, 1);
  EXPECT_EQ(effect->msecLastUpdate, 500);
  EXPECT_EQ(Count(effect, 0), 1);
  UpdateTo(effect, 1000);  // its death time
  EXPECT_EQ(Count(effect, 0), 0);
  // The low bits of the status count references. The element held the last one, so its death at
  // exactly 1000 brings the count to zero.
  EXPECT_EQ(FX_GetStatus(system_, effect) & FX_STATUS_REF_MASK, 0u);
}

TEST_F(FxUpdateTest, AnElementBornLaterWaitsWithoutMoving) {
  TestEffectDef def({0});
  def.elems[0].spawn[0] = 1;
  def.elems[0].lifeSpanMsec = {1000, 0};
  def.elems[0].spawnDelayMsec = {300, 0};
  def.elems[0].flags = FX_ELEM_HAS_GRAVITY;
  def.elems[0].gravity = {1.0f, 0.0f};
  FxEffect* effect = Start(&def.def);
  ASSERT_EQ(Count(effect, 0), 1);
  FxElem* elem = &system_->elems[effect->elemLists[0]];
  EXPECT_EQ(elem->msecBegin, 300);
  UpdateTo(effect, 200);
  EXPECT_FLOAT_EQ(elem->origin[2], 100.0f);
  UpdateTo(effect, 400);
  // 0.5 * g * 0.1^2 = 4 puts g at 800 for a gravity of 1. Falling since the update at 200 would
  // give 16 units, and since msec 0 it would give 64.
  EXPECT_NEAR(elem->origin[2], 100.0f - 4.0f, 1e-3f);  // 100 ms of falling
}

TEST_F(FxUpdateTest, AnEmitterEmitsUpToItsDeathAndThenDies) {
  TestEffectDef emitted({0});
  TestEffectDef def({0});
  FxElemDef& e = def.elems[0];
  e.spawn[0] = 1;
  e.lifeSpanMsec = {100, 0};
  e.flags = FX_ELEM_HAS_GRAVITY;
  e.gravity = {1.0f, 0.0f};  // falls 4 units in its 100 ms
  e.effectEmitted = &emitted.def;
  e.emitDist = {1.5f, 0.0f};
  FxEffect* effect = Start(&def.def);
  ASSERT_EQ(Count(effect, 0), 1);
  const int32_t before = PendingCount();
  // One update jumps from 0 past the death at 100, so the path must be cut there: 4 units leave
  // room for 1.5 and 3 but not 4.5. Falling on until 250 would cover 25 units and emit 16 times.
  UpdateTo(effect, 250);
  EXPECT_EQ(PendingCount() - before, 2);  // at 1.5 and 3 units
  for (int32_t i = system_->pendingHeadWord & 0xffff; i != 0xffff; i = system_->requests[i].next < 0 ? 0xffff : system_->requests[i].next)
    EXPECT_LE(system_->requests[i].msec, 100);
  EXPECT_EQ(Count(effect, 0), 0);
}

TEST_F(FxUpdateTest, AnEmitterStandingStillStillDiesAtItsDeathTime) {
  TestEffectDef emitted({0});
  TestEffectDef def({0});
  FxElemDef& e = def.elems[0];
  e.spawn[0] = 1;
  e.lifeSpanMsec = {100, 0};
  e.effectEmitted = &emitted.def;  // nothing moves it: no path to emit along
  e.emitDist = {1.5f, 0.0f};
  FxEffect* effect = Start(&def.def);
  ASSERT_EQ(Count(effect, 0), 1);
  const int32_t before = PendingCount();
  UpdateTo(effect, 250);
  // With a path of zero length there is nothing to emit, but the death check still has to run, or
  // the element would keep its effect referenced for good.
  EXPECT_EQ(Count(effect, 0), 0);
  EXPECT_EQ(PendingCount(), before);
  UpdateTo(effect, 400);
  EXPECT_EQ(FX_GetStatus(system_, effect) & FX_STATUS_REF_MASK, 0u);
}

TEST_F(FxUpdateTest, LoopingStopsOnceItsLifeIsOverAndItsElementsLiveOn) {
  TestEffectDef def({0}, 1, 250);
  def.elems[0].spawn[0] = 100;
  // When looping, spawn[0] is the interval in msec and spawn[1] the number of spawns. The count is
  // out of reach here, so only the effect's life of 250 can end the loop.
  def.elems[0].spawn[1] = 2147483647;
  def.elems[0].lifeSpanMsec = {1000, 0};
  FxEffect* effect = Start(&def.def);
  EXPECT_EQ(Count(effect, 0), 1);
  UpdateTo(effect, 200);
  EXPECT_TRUE(FX_GetStatus(system_, effect) & FX_STATUS_LOOPING);
  EXPECT_EQ(Count(effect, 0), 3);
  UpdateTo(effect, 300);
  EXPECT_FALSE(FX_GetStatus(system_, effect) & FX_STATUS_LOOPING);
  EXPECT_EQ(Count(effect, 0), 4);  // the one due at 300 still came
  UpdateTo(effect, 600);
  // Spawns at 400, 500 and 600 would have made seven. The four present were born at 0 to 300 and
  // die from 1000 on.
  EXPECT_EQ(Count(effect, 0), 4);
}

TEST_F(FxUpdateTest, ATrailLetsGoOfItsDeadButKeepsTheLastBeforeTheLiving) {
  TestEffectDef def({FX_ELEM_TYPE_TRAIL});
  def.elems[0].lifeSpanMsec = {100, 0};
  FxEffect* effect = &system_->effects[0];
  effect->def = &def.def;
  // Zero would be read as a handle, so an empty list has to be marked before records are linked to
  // it.
  effect->trailList = FX_HANDLE_NONE;
  FX_IdentityFrame(&effect->frame);
  FX_AllocEffectRecords(system_, effect);
  ASSERT_NE(effect->trailList, FX_HANDLE_NONE);
  FxTrail* trail = &system_->trails[effect->trailList];
  // The clock stands before the first birth, so no element is past its life when it is spawned.
  system_->msecNow = -1000;
  const int32_t births[] = {-300, -250, -200, -20};
  for (int32_t t : births) FX_SpawnTrailElem(system_, effect, 0, trail, &effect->frame, t, 0.0f);
  ASSERT_EQ(FX_GetStatus(system_, effect) & FX_STATUS_REF_MASK, 4u);
  // Looked up before the update, because freeing the first two elements breaks the links that lead
  // here.
  const int32_t third = system_->trailElems[system_->trailElems[trail->firstElem].next].next;
  system_->msecNow = 0;
  // With a life of 100 the deaths fall at -200, -150, -100 and 80, so three are dead at 0. The
  // third stays because a living element follows it, which leaves two references.
  FX_UpdateTrailElems(system_, effect, 0, trail, -1000, 0, 0.0f, -1, -1, &effect->frame);
  EXPECT_EQ(trail->firstElem, third);
  EXPECT_EQ(FX_GetStatus(system_, effect) & FX_STATUS_REF_MASK, 2u);
  // All dead: the last one goes too.
  FX_UpdateTrailElems(system_, effect, 0, trail, 0, 500, 0.0f, -1, -1, &effect->frame);
  // Both ends go back to -1 together; an end left behind would name a freed element.
  EXPECT_EQ(trail->firstElem, -1);
  EXPECT_EQ(trail->lastElem, -1);
  EXPECT_EQ(FX_GetStatus(system_, effect) & FX_STATUS_REF_MASK, 0u);
}

TEST_F(FxUpdateTest, TheUpdatePassDefersElementsAndFinishesTheList) {
  TestEffectDef def({0});
  def.elems[0].spawn[0] = 3;
  def.elems[0].lifeSpanMsec = {100, 0};
  FxEffect* effect = Start(&def.def);
  ASSERT_EQ(Count(effect, 0), 3);
  // Moved after creation, so that framePrev matches only if the pass copies the current frame into
  // it.
  effect->frame.origin[0] = 50.0f;
  uint32_t list[4] = {0, FX_HANDLE_NONE, FX_HANDLE_NONE, FX_HANDLE_NONE};
  FxUpdateCmd cmd{};
  cmd.header.system = system_;
  cmd.effects = list;
  cmd.defer = 1;
  system_->msecNow = 150;
  FX_UpdateEffectsPass(&cmd);
  EXPECT_EQ(Count(effect, 0), 0);
  // Deferred elements must be worked off before the pass returns; at 150 all three are past their
  // death at 100.
  EXPECT_EQ(system_->deferredElemCount, 0);
  EXPECT_EQ(effect->msecLastUpdate, 150);
  EXPECT_FLOAT_EQ(effect->framePrev.origin[0], 50.0f);
  EXPECT_EQ(list[0], FX_HANDLE_NONE);
}

TEST_F(FxUpdateTest, FinishingKeepsBoltedEffectsAtTheFront) {
  TestEffectDef def({0});
  for (uint32_t h = 0; h < 3; ++h) {
    system_->effects[h].def = &def.def;
    // Effect 1 is bolted to effect 0; the other two are bolted to nothing.
    system_->effects[h].bolt = h == 1 ? 0 : FX_HANDLE16_NONE;
  }
  system_->effects[2].effectFlags = FX_EFFECT_FRAME_SET_BY_PARENT;
  system_->effects[2].frame.origin[0] = 9.0f;
  system_->msecNow = 70;
  uint32_t list[5] = {0, 1, 2, FX_HANDLE_NONE, FX_HANDLE_NONE};
  // The result is the number of effects kept. Only handle 1 remains, moved to the front with the
  // end mark after it, and it is not yet stamped with the new time.
  EXPECT_EQ(FX_FinishEffectList(system_, list, 0, true), 1);
  EXPECT_EQ(list[0], 1u);
  EXPECT_EQ(list[1], FX_HANDLE_NONE);
  EXPECT_EQ(system_->effects[0].msecLastUpdate, 70);
  EXPECT_EQ(system_->effects[1].msecLastUpdate, 0);
  EXPECT_FLOAT_EQ(system_->effects[2].framePrev.origin[0], 0.0f);  // its parent sets its frames
}

TEST(FxFrameRotation, AngleBetweenTheFrames) {
  FxEffect effect{};
  const float a[3] = {0, 30, 0}, b[3] = {0, 100, 0}, c[3] = {0, 320, 0};
  Math_AnglesToQuat(a, effect.framePrev.quat);
  Math_AnglesToQuat(b, effect.frame.quat);
  EXPECT_NEAR(FX_FrameRotationAngle(&effect), 70.0f * MATH_DEG2RAD, 1e-3f);
  Math_AnglesToQuat(c, effect.frame.quat);  // the short way round
  // From 30 to 320 degrees is 290 one way and 70 the other, and the smaller angle is expected.
  EXPECT_NEAR(FX_FrameRotationAngle(&effect), 70.0f * MATH_DEG2RAD, 1e-3f);
}

}  // namespace
