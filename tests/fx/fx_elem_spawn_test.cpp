// Element spawning: lifetimes, looping periods and limits, one-shot counts, the element lists
// by kind, trails, the flush of a finite emitter and child effects.
#include <gtest/gtest.h>

#include <vector>

#include "core/math.h"
#include "database/assets/effects.h"
#include "fx/fx_elem_spawn.h"
#include "fx/fx_elem_timing.h"
#include "fx/fx_lifetime.h"
#include "fx/fx_motion.h"
#include "fx/fx_renderer.h"
#include "fx/fx_runtime.h"
#include "fx/fx_system.h"
#include "fx_draw_fake_renderer.h"
#include "fx_test_defs.h"

namespace {

// Spawns elements through the play queue and then reads the pools directly. Create queues an
// effect, processes the queue under the write lock and returns the newest handle; List and Refs
// show which elements it got and how many references they hold. The looping, trail and flush tests
// first use Create for the elements due at the start and then call the spawn function themselves
// with a later time span. The system's current time is shared state: it decides which elements
// would be dead already, so tests that depend on it set it before Create.
class FxElemSpawnTest : public testing::Test {
 protected:
  void SetUp() override {
    FX_InitSystemForTest(0);
    system_ = FX_GetSystem(0);
    system_->spawnCamera.valid = 1;  // every spawn is in view
    system_->camera.valid = 1;
  }
  void TearDown() override { FX_ShutdownSystemForTest(0); }

  // Creates the effect at msec and returns its handle.
  uint32_t Create(const FxEffectDef* def, int32_t msec) {
    const float origin[3] = {0, 0, 0};
    Axis3 axis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    FX_PlayEffect(0, def, msec, origin, axis);
    FX_LockWrite(system_->lock);
    FX_ProcessSpawnRequests(system_, nullptr, 0);
    FX_UnlockWrite(system_->lock);
    // The newest entry is the effect just played, unless one of its elements queued a child, which
    // then takes the last place. The child test therefore reads the ring itself.
    return system_->ring[system_->nextAlloc - 1];
  }
  // The sequences and birth times of a list, head first.
  std::vector<std::pair<int, int>> List(uint32_t effect, int list) {
    std::vector<std::pair<int, int>> out;
    // New elements are linked in at the head, so the result runs from newest to oldest.
    for (uint32_t e = system_->effects[effect].elemLists[list]; e != FX_HANDLE_NONE; e = system_->next[e])
      out.push_back({system_->elems[e].sequence, system_->elems[e].msecBegin});
    return out;
  }
  // The status word holds other fields beside the reference count, so the count is masked out.
  uint32_t Refs(uint32_t effect) { return FX_GetStatus(system_, &system_->effects[effect]) & FX_STATUS_REF_MASK; }

  FxSystem* system_ = nullptr;
};

TEST_F(FxElemSpawnTest, ElementsAlreadyDeadAreNotSpawnedUnlessTheyLeaveSomethingBehind) {
  TestEffectDef plain({0}), dying({0});
  for (TestEffectDef* d : {&plain, &dying}) {
    d->elems[0].spawn[0] = 1;
    d->elems[0].spawnDelayMsec = {0, 100};
    d->elems[0].lifeSpanMsec = {500, 0};
  }
  TestEffectDef after({0});
  dying.elems[0].effectOnDeath = &after.def;
  // The latest possible birth is 1000 + 100 and the latest end 1100 + 500 = 1600, so at 1700 the
  // element is dead whatever delay was drawn.
  system_->msecNow = 1700;
  EXPECT_TRUE(List(Create(&plain.def, 1000), 0).empty());
  // The element is made although its life is over, because its death still has an effect to play.
  EXPECT_EQ(List(Create(&dying.def, 1000), 0).size(), 1u);
  system_->msecNow = 1000;
  const uint32_t alive = Create(&plain.def, 1000);
  ASSERT_EQ(List(alive, 0).size(), 1u);
  EXPECT_GE(List(alive, 0)[0].second, 1000);
  EXPECT_LE(List(alive, 0)[0].second, 1100);
  EXPECT_EQ(Refs(alive), 1u);  // the element's; the creation reference is gone
}

TEST_F(FxElemSpawnTest, ALoopingDefinitionSpawnsItsPeriodUpToItsLimit) {
  TestEffectDef def({0}, 1, 10000);
  // For a looping definition spawn[0] is the period in milliseconds and spawn[1] the number of
  // elements. For a one-shot definition the same two fields are the base and amplitude of a random
  // count.
  def.elems[0].spawn[0] = 100;
  def.elems[0].spawn[1] = 5;
  def.elems[0].lifeSpanMsec = {1000, 0};
  const uint32_t h = Create(&def.def, 1000);
  ASSERT_EQ(List(h, 0), (std::vector<std::pair<int, int>>{{0, 1000}}));
  FxEffect* e = &system_->effects[h];
  // The span leaves out its start, so the element born at 1000 is not made twice. The period alone
  // would give births up to 2000, but the limit of 5 ends them at sequence 4, born at 1400.
  FX_SpawnLoopingElems(system_, 0, e, h, 0, &e->frame, &e->frame, e->msecBegin, 1000, 2000);
  EXPECT_EQ(List(h, 0),
            (std::vector<std::pair<int, int>>{{4, 1400}, {3, 1300}, {2, 1200}, {1, 1100}, {0, 1000}}));
}

TEST_F(FxElemSpawnTest, AfterALongGapOnlyElementsThatCanStillLiveAreSpawned) {
  TestEffectDef def({0}, 1, 100000);
  def.elems[0].spawn[0] = 100;
  def.elems[0].spawn[1] = FX_DURATION_FOREVER;
  def.elems[0].lifeSpanMsec = {250, 0};
  system_->msecNow = 0;
  const uint32_t h = Create(&def.def, 0);
  FxEffect* e = &system_->effects[h];
  system_->msecNow = 5000;
  FX_SpawnLoopingElems(system_, 0, e, h, 0, &e->frame, &e->frame, 0, 0, 5000);
  // Births in (5000 - 251, 5000]: 4800, 4900 and 5000, after the one from the creation.
  const auto list = List(h, 0);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].second, 5000);
  EXPECT_EQ(list[2].second, 4800);
  // Births that were skipped still count in the sequence: 4800 / 100 = 48.
  EXPECT_EQ(list[2].first, 48);
  // The first element is long past its life but still linked, since spawning frees nothing and no
  // update has run.
  EXPECT_EQ(list[3].second, 0);
}

TEST_F(FxElemSpawnTest, OneShotCountsAndTheListOfEachKind) {
  TestEffectDef def({0, 6, 10, 9});
  for (auto& elem : def.elems) {
    elem.spawn[0] = 3;
    elem.lifeSpanMsec = {1000, 0};
  }
  const uint32_t h = Create(&def.def, 0);
  EXPECT_EQ(List(h, 0).size(), 3u);
  EXPECT_EQ(List(h, 2).size(), 3u);
  EXPECT_EQ(List(h, 1).size(), 6u);  // omni lights and models
  // Each element holds one reference to its effect: 4 definitions with 3 elements each.
  EXPECT_EQ(Refs(h), 12u);

  // Each spot light replaces the last; it joins no list.
  TestEffectDef spot({FX_ELEM_TYPE_SPOT_LIGHT});
  spot.elems[0].spawn[0] = 2;
  spot.elems[0].lifeSpanMsec = {1000, 0};
  const uint32_t s = Create(&spot.def, 0);
  // Both elements are spawned, with sequences 0 and 1, but there is one place for a spot light, so
  // the count stays 1 and the second one remains.
  EXPECT_EQ(system_->spotLightElemCount, 1);
  EXPECT_EQ(system_->elems[system_->spotLightElem].sequence, 1);
  for (int list = 0; list < 3; ++list) EXPECT_TRUE(List(s, list).empty());

  TestEffectDef ranged({0});
  ranged.elems[0].spawn[0] = 2;
  ranged.elems[0].spawn[1] = 3;  // 2..5
  ranged.elems[0].lifeSpanMsec = {1000, 0};
  // Both ends of the range are allowed. The rounds check the bounds only, not that each count
  // turns up.
  for (int i = 0; i < 20; ++i) {
    const size_t n = List(Create(&ranged.def, 0), 0).size();
    EXPECT_GE(n, 2u);
    EXPECT_LE(n, 5u);
  }
}

// Elements that use the lighting probe share one per effect, opened with the effect's parameter
// by the first and given back by the last; with every probe taken the effect goes without.
TEST_F(FxElemSpawnTest, ProbeElementsShareOneProbeThatTheLastGivesBack) {
  FakeFxRenderer& fake = FakeFxRenderer::Get();
  fake.Reset();
  FX_SetRendererForTest(FakeFxRenderer::Services());
  TestEffectDef def({0, 0});
  def.def.lightingParam = 0.5f;
  // Two elements use the probe and the one from the second definition does not, so the loop below
  // also shows that freeing a plain element leaves the probe alone.
  def.elems[0].flags = FX_ELEM_USE_LIGHTING_PROBE;
  def.elems[0].spawn[0] = 2;
  def.elems[1].spawn[0] = 1;
  for (auto& elem : def.elems) elem.lifeSpanMsec = {1000, 0};
  const uint32_t h = Create(&def.def, 0);
  FxEffect* effect = &system_->effects[h];
  // The first handle the fake gives out after a Reset is 3.
  EXPECT_EQ(effect->lightingHandle, 3);
  EXPECT_EQ(fake.probesOpen, 1);
  // Free the list head first until nothing is left; the probe goes with the last probe element.
  std::vector<bool> usedProbe;
  while (effect->elemLists[0] != FX_HANDLE_NONE) {
    const uint32_t e = effect->elemLists[0];
    // Read before the element is freed. Definition 0 is the one with the probe flag.
    usedProbe.push_back((system_->elems[e].defIndexAndFlags & FX_ELEM_DEF_INDEX_MASK) == 0);
    const int32_t before = fake.probesOpen;
    FX_FreeElem(system_, e, effect, h, 0);
    const bool probeElemsLeft = FX_CountProbeElems(system_, effect) > 0;
    // The number of open probes drops by one only when the freed element used the probe and no
    // other such element is left; in every other step it must not change.
    EXPECT_EQ(fake.probesOpen, before - (usedProbe.back() && !probeElemsLeft ? 1 : 0));
  }
  EXPECT_EQ(usedProbe.size(), 3u);
  EXPECT_EQ(fake.closedProbes, std::vector<int32_t>{3});
  EXPECT_EQ(effect->lightingHandle, -1);

  fake.Reset();
  fake.probeLimit = 0;
  const uint32_t without = Create(&def.def, 0);
  // A handle of -1 means that the effect has no probe.
  EXPECT_EQ(system_->effects[without].lightingHandle, -1);
  // Takes the fake out again so that later tests do not draw on it.
  FX_SetRendererForTest(nullptr);
}

TEST_F(FxElemSpawnTest, ARunOutElementPoolSkipsElementsWithoutFault) {
  TestEffectDef def({0});
  // Asks for ten elements more than the whole pool holds. Those ten are dropped and take no
  // reference, so the list and the reference count both stop at the pool's size, and -1 marks the
  // end of the free chain.
  def.elems[0].spawn[0] = FX_ELEM_LIMIT + 10;
  def.elems[0].lifeSpanMsec = {1000, 0};
  const uint32_t h = Create(&def.def, 0);
  EXPECT_EQ(List(h, 0).size(), static_cast<size_t>(FX_ELEM_LIMIT));
  EXPECT_EQ(system_->firstFreeElem, -1);
  EXPECT_EQ(Refs(h), static_cast<uint32_t>(FX_ELEM_LIMIT));
}

TEST_F(FxElemSpawnTest, ALoopingTrailStartsWithTwoElementsAndFillsItsPath) {
  TestEffectDef def({FX_ELEM_TYPE_TRAIL}, 1, 10000);
  float trailDef[12] = {0, 0, 0.5f, 0, 0.01f};  // one segment per 2 units, per 100 ms
  def.elems[0].extended = reinterpret_cast<uint8_t*>(trailDef);
  def.elems[0].lifeSpanMsec = {1000, 0};
  const uint32_t h = Create(&def.def, 0);
  FxEffect* e = &system_->effects[h];
  ASSERT_NE(e->trailList, FX_HANDLE_NONE);
  FxTrail* trail = &system_->trails[e->trailList];
  auto count = [&] {
    int n = 0;
    // Trail elements are linked by signed index and a negative one ends the chain, unlike the
    // element lists, which end at FX_HANDLE_NONE.
    for (int32_t t = trail->firstElem; t >= 0; t = system_->trailElems[t].next) ++n;
    return n;
  };
  // Two points are the fewest that span a segment.
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(trail->sequence, 2);
  // 10 units and 200 ms: 5 + 2 segments.
  FX_SpawnTrailElemsAlongPath(system_, e, h, trail, &e->frame, &e->frame, 0, 200, 0.0f, 10.0f, 0.0f);
  EXPECT_EQ(count(), 9);
  EXPECT_NEAR(system_->trailElems[trail->lastElem].texCoord, 10.0f, 1e-4f);
  EXPECT_EQ(system_->trailElems[trail->lastElem].msecBegin, 200);
  EXPECT_NEAR(trail->spawnCarry, 0.0f, 1e-4f);
  // A part of a segment is carried to the next step.
  FX_SpawnTrailElemsAlongPath(system_, e, h, trail, &e->frame, &e->frame, 200, 250, 10.0f, 10.0f, 0.0f);
  EXPECT_EQ(count(), 9);
  EXPECT_NEAR(trail->spawnCarry, 0.5f, 1e-4f);
}

TEST_F(FxElemSpawnTest, FlushingAFiniteEmitterSpawnsTheRestAtTheirBirthTimes) {
  TestEffectDef def({0, 0}, 2, 10000);
  def.elems[0].spawn[0] = 100;
  def.elems[0].spawn[1] = 4;
  def.elems[0].lifeSpanMsec = {1000, 0};
  def.elems[1].spawn[0] = 100;
  def.elems[1].spawn[1] = FX_DURATION_FOREVER;  // endless: not flushed
  def.elems[1].lifeSpanMsec = {0, 0};
  const uint32_t h = Create(&def.def, 0);
  FxEffect* e = &system_->effects[h];
  // Births up to 150 count as handled, so the one due at 100 is not made up for and is missing
  // from the list. The flush goes on with 200 and 300, where the limit of 4 ends it, and keeps
  // those birth times although they lie ahead of the last update.
  e->msecLastUpdate = 150;
  FX_FlushLoopingElems(system_, 0, e, h);
  EXPECT_EQ(List(h, 0), (std::vector<std::pair<int, int>>{{3, 300}, {2, 200}, {0, 0}}));
}

TEST_F(FxElemSpawnTest, AnEmittedChildTravelsWithItsElement) {
  TestEffectDef child({0}, 1, 1000), def({0});
  def.elems[0].spawn[0] = 1;
  def.elems[0].lifeSpanMsec = {1000, 0};
  def.elems[0].flags = 0x80000000u;
  def.elems[0].effectEmitted = &child.def;
  Create(&def.def, 0);
  // The child was queued by the spawn and created in the same processing run.
  ASSERT_EQ(system_->nextAlloc, 2);
  // The parent was created first, so it comes before its child in the ring.
  const uint32_t h = system_->ring[0];
  const FxEffect* created = &system_->effects[system_->ring[1]];
  EXPECT_EQ(created->def, &child.def);
  EXPECT_EQ(created->parent, h);
  // The parent counts its children in a field of the status word apart from the element
  // references, while the child names its parent by handle.
  EXPECT_EQ(FX_GetStatus(system_, &system_->effects[h]) & FX_STATUS_CHILD_MASK, FX_STATUS_CHILD_ONE);
}

}  // namespace
