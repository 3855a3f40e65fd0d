// Effect lifetime: references through children and parents, stop, kill, deferred element
// kills and the garbage collection that compacts the ring.
#include <gtest/gtest.h>

#include <vector>

#include "core/math.h"
#include "database/assets/effects.h"
#include "fx/fx_lifetime.h"
#include "fx/fx_motion.h"
#include "fx/fx_renderer.h"
#include "fx/fx_runtime.h"
#include "fx/fx_system.h"
#include "fx_test_defs.h"

namespace {

// Each test drives the real effect system through its public calls and then reads the raw ring,
// status words and free list, so the expected handles depend on a fresh system for each test.
class FxLifetimeTest : public testing::Test {
 protected:
  void SetUp() override {
    FX_InitSystemForTest(0);
    system_ = FX_GetSystem(0);
    system_->spawnCamera.valid = 1;
  }
  void TearDown() override { FX_ShutdownSystemForTest(0); }

  // Spawns at the world origin with identity axes. A parent of -1 means none, because 0 is a valid
  // handle. The tests read the ring only after Process has turned the request into an effect.
  void Queue(const FxEffectDef* def, int32_t parent = -1) {
    const float origin[3] = {0, 0, 0};
    Axis3 axis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    FX_QueueOneShotEffect(system_, parent, def, 0, origin, axis);
  }
  // Takes the write lock around the spawn pass itself, so call it without holding the lock.
  void Process() {
    FX_LockWrite(system_->lock);
    FX_ProcessSpawnRequests(system_, nullptr, 0);
    FX_UnlockWrite(system_->lock);
  }
  uint32_t Refs(uint32_t h) { return FX_GetStatus(system_, &system_->effects[h]) & FX_STATUS_REF_MASK; }
  // The child count sits above the reference count in the same status word, starting at bit 16, so
  // the masked value is shifted down: 0x00020000 reads as 2 children.
  uint32_t Children(uint32_t h) { return (FX_GetStatus(system_, &system_->effects[h]) & FX_STATUS_CHILD_MASK) >> 16; }
  FxEffect* E(uint32_t h) { return &system_->effects[h]; }
  std::vector<uint32_t> Active() {
    std::vector<uint32_t> out;
    // firstActive and lastActive are running positions, with lastActive exclusive, and only the
    // modulo turns them into ring slots: position 1030 is slot 6.
    for (int32_t i = system_->firstActive; i < system_->lastActive; ++i) out.push_back(system_->ring[i % 1024]);
    return out;
  }
  int32_t FreeElems() {
    int32_t n = 0;
    // A free element's first four bytes hold the index of the next free one, and a negative index
    // ends the list.
    for (int32_t e = system_->firstFreeElem; e >= 0; e = *reinterpret_cast<int32_t*>(&system_->elems[e])) ++n;
    return n;
  }

  FxSystem* system_ = nullptr;
};

// Creates the effect directly instead of queueing it, so the creation reference is still held. The
// count of 2 is that reference plus the one for looping; a stop takes away only the latter,
// together with the looping flag.
TEST_F(FxLifetimeTest, AStopLeavesTheCreationReferenceOfALoopingEffect) {
  TestEffectDef def({0}, 1, 1000);
  FxSpawnRequest request{};
  request.def = &def.def;
  request.quat[3] = 1;
  request.entity = FX_ENTITY_NONE;
  request.bone = FX_BONE_NONE;
  // The zeroed request would otherwise name handle 0 as the parent, and 0 is a real effect.
  request.parent = -1;
  FxEffect* e = FX_CreateEffect(system_, &request);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(FX_GetStatus(system_, e), FX_STATUS_ROOT | FX_STATUS_LOOPING | 2u);
  FX_StopEffect(system_, e);
  EXPECT_EQ(FX_GetStatus(system_, e), FX_STATUS_ROOT | 1u);
  FX_StopEffect(system_, e);  // stopping again changes nothing
  EXPECT_EQ(FX_GetStatus(system_, e), FX_STATUS_ROOT | 1u);
  FX_StartLooping(system_, e);
  EXPECT_EQ(FX_GetStatus(system_, e), FX_STATUS_ROOT | FX_STATUS_LOOPING | 2u);
}

// The kept effect takes handle 0 in slot 0, ahead of the parent in slot 1 and the child in slot 2,
// so the collection has to move a live entry past two dead ones.
TEST_F(FxLifetimeTest, TheLastReferenceOfAChildReleasesItsParentAndOneCollectionTakesBoth) {
  TestEffectDef parentDef({0}, 1, 1000), childDef({0}), keep({0}, 1, 1000);
  Queue(&keep.def);
  Process();
  Queue(&parentDef.def);
  Process();
  const uint32_t parent = system_->ring[1];
  // A looping child keeps its count on the parent until it ends.
  Queue(&parentDef.def, static_cast<int32_t>(parent));
  Process();
  const uint32_t child = system_->ring[2];
  EXPECT_EQ(Children(parent), 1u);
  EXPECT_EQ(Refs(parent), 2u);  // looping, and the reference the child holds
  // The parent falls from 2 to 0 in this one call: its own looping reference goes, and the child,
  // left with none, gives back the reference and child count it held.
  FX_StopEffect(system_, E(parent));  // stops the child too
  EXPECT_EQ(Refs(child), 0u);
  EXPECT_EQ(Refs(parent), 0u);
  EXPECT_EQ(Children(parent), 0u);
  EXPECT_TRUE(system_->flags & FX_SYSTEM_GARBAGE_PENDING);
  FX_CollectGarbage(system_);
  // Only one entry is active now, and it has moved from slot 0 to slot 2, the end of the old
  // active range.
  EXPECT_EQ(Active(), (std::vector<uint32_t>{system_->ring[2]}));
  EXPECT_EQ(system_->ring[2], 0u);  // the kept effect
  EXPECT_FALSE(system_->flags & FX_SYSTEM_GARBAGE_PENDING);
  (void)childDef;
}

// Builds a root with two children and one grandchild, each owning one live element, so the kill
// has to reach two levels down.
TEST_F(FxLifetimeTest, AKillTakesTheChildrenAndTheirChildrenAndFreesTheElements) {
  TestEffectDef looping({0}, 1, 100000);
  looping.elems[0].spawn[0] = 100;
  looping.elems[0].spawn[1] = 10;
  looping.elems[0].lifeSpanMsec = {1000, 0};
  Queue(&looping.def);
  Process();
  const uint32_t root = system_->ring[0];
  Queue(&looping.def, static_cast<int32_t>(root));
  Queue(&looping.def, static_cast<int32_t>(root));
  Process();
  const uint32_t a = system_->ring[1], b = system_->ring[2];
  Queue(&looping.def, static_cast<int32_t>(a));
  Process();
  const uint32_t grandchild = system_->ring[3];
  EXPECT_EQ(Children(root), 2u);
  // One element for each of the four effects, which shows there is something to free before the
  // kill.
  EXPECT_EQ(FreeElems(), FX_ELEM_LIMIT - 4);
  FX_KillEffect(system_, E(root), root, true);
  for (uint32_t h : {root, a, b, grandchild}) {
    EXPECT_EQ(Refs(h), 0u) << h;
    EXPECT_EQ(E(h)->elemLists[0], FX_HANDLE_NONE) << h;
  }
  EXPECT_EQ(Children(root), 0u);
  // These elements carry no child effect, so they return to the free list at once, without a run
  // of the deferred kills.
  EXPECT_EQ(FreeElems(), FX_ELEM_LIMIT);
  FX_CollectGarbage(system_);
  EXPECT_TRUE(Active().empty());
}

// With handles 0 to 3 in slots 0 to 3 and 1 and 3 dead, the ring becomes 1, 3, 0, 2 and the active
// range starts at slot 2.
TEST_F(FxLifetimeTest, CollectionKeepsTheLiveOrderAndPutsTheDeadJustBeforeIt) {
  TestEffectDef live({0}, 1, 1000), dead({0});
  const FxEffectDef* order[] = {&live.def, &dead.def, &live.def, &dead.def};
  for (const FxEffectDef* def : order) {
    Queue(def);
    // One pass per effect keeps the ring in queue order. The dead ones stay in the active range
    // until the collection.
    Process();
  }
  const std::vector<uint32_t> before = Active();  // A, B, C, D
  FX_CollectGarbage(system_);
  EXPECT_EQ(Active(), (std::vector<uint32_t>{before[0], before[2]}));
  EXPECT_EQ(system_->firstActive, 2);
  EXPECT_EQ(system_->ring[0], before[1]);
  EXPECT_EQ(system_->ring[1], before[3]);
  EXPECT_EQ(E(before[1])->def, nullptr);  // cleared
  // The freed handles come round again only after the ones that were free already.
  Queue(&live.def);
  Process();
  // The slot just before nextAlloc holds the handle given out last. Handle 4 had never been used,
  // while 1 and 3 now lie behind the active range and wait for the ring to wrap.
  EXPECT_EQ(system_->ring[system_->nextAlloc - 1], 4u);
}

// The closeProbe hooks are lambdas without captures, so what they record has to live outside the
// tests. Both tests that share it clear it first.
std::vector<int32_t> g_closedProbes;

TEST_F(FxLifetimeTest, CollectionGivesBackTheLightingProbeOfAnEffectThatGoes) {
  // Copies the current services and replaces a single hook, so all other renderer calls behave as
  // before. Passing nullptr later ends the substitution.
  FxRendererServices services = *FX_Renderer();
  services.closeProbe = [](int32_t probe) { g_closedProbes.push_back(probe); };
  FX_SetRendererForTest(&services);
  g_closedProbes.clear();
  TestEffectDef live({0}, 1, 1000), dead({0});
  Queue(&dead.def);
  Process();
  Queue(&live.def);
  Process();
  const uint32_t gone = system_->ring[0], kept = system_->ring[1];
  E(gone)->lightingHandle = 7;  // opened for an element outside list 0, which never closes it
  E(kept)->lightingHandle = 9;
  FX_CollectGarbage(system_);
  FX_SetRendererForTest(nullptr);
  EXPECT_EQ(g_closedProbes, std::vector<int32_t>{7});
  EXPECT_EQ(E(kept)->lightingHandle, 9);
  EXPECT_EQ(Active(), std::vector<uint32_t>{kept});
}

// The busy effect has a live element that uses the probe and keeps handle 3. The quiet one has
// none, so its probe 4 is closed and its handle becomes -1.
TEST_F(FxLifetimeTest, ADeferredKillOfTheEffectAloneClosesItsProbeOnceNoElementUsesIt) {
  FxRendererServices services = *FX_Renderer();
  services.closeProbe = [](int32_t probe) { g_closedProbes.push_back(probe); };
  FX_SetRendererForTest(&services);
  g_closedProbes.clear();
  TestEffectDef probed({0}), idle({0}, 1, 1000);
  probed.elems[0].spawn[0] = 1;
  probed.elems[0].lifeSpanMsec = {1000, 0};
  probed.elems[0].flags = FX_ELEM_USE_LIGHTING_PROBE;
  Queue(&probed.def);
  Process();
  Queue(&idle.def);
  Process();
  const uint32_t busy = system_->ring[0], quiet = system_->ring[1];
  // Without a live element the busy effect would be no different from the quiet one.
  ASSERT_NE(E(busy)->elemLists[0], FX_HANDLE_NONE);
  E(busy)->lightingHandle = 3;
  E(quiet)->lightingHandle = 4;
  const int32_t freeBefore = FreeElems();
  for (uint32_t h : {busy, quiet}) {
    FxDeferredKill* kill = FX_AddDeferredKill(system_);
    ASSERT_NE(kill, nullptr);
    kill->effect = static_cast<int32_t>(h);
    // An element of -1 makes the entry concern the effect alone, which is why the free element
    // count must not change.
    kill->elem = -1;
    kill->extra = 0;
  }
  FX_RunDeferredElemKills(system_);
  FX_SetRendererForTest(nullptr);
  EXPECT_EQ(g_closedProbes, std::vector<int32_t>{4});
  EXPECT_EQ(E(busy)->lightingHandle, 3);
  EXPECT_EQ(E(quiet)->lightingHandle, -1);
  EXPECT_EQ(FreeElems(), freeBefore);  // no element record was handed back
  EXPECT_EQ(system_->deferredKillCount, 0);
}

// Freeing such an element acts on the child at once, but the element's record joins the free list
// only when the deferred kills run.
TEST_F(FxLifetimeTest, AnElementCarryingAChildIsReusableOnlyAfterTheDeferredKills) {
  TestEffectDef child({0}, 1, 1000), def({0});
  def.elems[0].spawn[0] = 1;
  def.elems[0].lifeSpanMsec = {1000, 0};
  def.elems[0].flags = 0x80000000u;
  def.elems[0].effectEmitted = &child.def;
  Queue(&def.def);
  Process();
  const uint32_t h = system_->ring[0], c = system_->ring[1];
  const uint32_t elem = E(h)->elemLists[0];
  ASSERT_NE(elem, FX_HANDLE_NONE);
  // The extra array is indexed by element and here holds the handle of the child effect the
  // element carries.
  EXPECT_EQ(system_->extra[elem], c);
  EXPECT_EQ(Refs(c), 2u);  // looping, and the element's
  const int32_t freeBefore = FreeElems();
  // Takes the child from 2 references to 0: one goes with the stop, the other with the element.
  FX_FreeElem(system_, elem, E(h), h, 0);
  EXPECT_EQ(Refs(c), 0u);  // stopped, and the element's reference dropped
  EXPECT_TRUE(E(c)->effectFlags & FX_EFFECT_ENDING);
  EXPECT_EQ(FreeElems(), freeBefore);
  EXPECT_EQ(system_->deferredKillCount, 1);
  FX_RunDeferredElemKills(system_);
  EXPECT_EQ(FreeElems(), freeBefore + 1);
  EXPECT_EQ(system_->deferredKillCount, 0);
}

// The reference count is the low part of the status word, so a plain decrement at zero would
// borrow from the child count and flags above it. The call must return and leave the status
// unchanged.
TEST_F(FxLifetimeTest, DroppingAReferenceOfAnEffectWithoutAnyLeavesItsFlagsAlone) {
  TestEffectDef def({0});
  Queue(&def.def);
  Process();
  const uint32_t h = system_->ring[0];
  const uint32_t status = FX_GetStatus(system_, E(h));
  EXPECT_EQ(FX_DelRef(system_, E(h)), status);
  EXPECT_EQ(FX_GetStatus(system_, E(h)), status);
}

}  // namespace
