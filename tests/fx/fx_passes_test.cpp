// The effect passes: ticket order, the frozen bolt pass, new effects created and updated in
// one frame pass, bolted effects following or losing their entity, and the update lists.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/math.h"
#include "fx/fx_lifetime.h"
#include "fx/fx_passes.h"
#include "fx/fx_system.h"
#include "fx_test_defs.h"
#include "ui/cg_dvars.h"
#include "ui/client/cg_pose.h"
#include "ui/client/cg_reactions.h"

namespace {

// Sets up the system of client 0 and clears the pose of entity 7, which the bolted tests share,
// both before and after each test.
class FxPassesTest : public testing::Test {
 protected:
  void SetUp() override {
    FX_InitSystemForTest(0);
    system_ = FX_GetSystem(0);
    system_->spawnCamera.valid = 1;
    system_->camera.valid = 1;
    *CG_GetEntityPose(0, 7) = EntityPose{};
  }
  void TearDown() override {
    *CG_GetEntityPose(0, 7) = EntityPose{};
    FX_ShutdownSystemForTest(0);
  }
  // Takes a ticket when the command is built, so commands run in the order they were built. Each
  // one must then be run, because later tickets wait until this one is served.
  FxFrameCmd FrameCmd(uint32_t* list) {
    FxFrameCmd cmd{};
    cmd.header.system = system_;
    cmd.header.lock = system_->lock;
    cmd.header.ticket = FX_TakeTicket(system_->lock);
    cmd.newEffects = list;
    cmd.firstActiveOut = &firstActive_;
    return cmd;
  }
  void Play(const FxEffectDef* def, int32_t msec) {
    const float origin[3] = {0, 0, 0};
    Axis3 axis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    FX_PlayEffect(0, def, msec, origin, axis);
  }
  // Queues an effect on entity 7 without a bone and creates it at once, under the write lock.
  // Other requests still pending are created by the same call.
  FxEffect* Bolted(const FxEffectDef* def) {
    const float origin[3] = {0, 0, 0};
    Axis3 axis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    FX_QueueSpawn(system_, -1, -1, -1, -1, 0, 1, def, 0, origin, axis, 7, FX_BONE_NONE, -1, FX_DECAL_ENTITY_NONE,
                  false, false, 0, 0);
    FX_LockWrite(system_->lock);
    FX_ProcessSpawnRequests(system_, nullptr, 0);
    FX_UnlockWrite(system_->lock);
    // The ring holds effect handles in order of creation, so the entry before nextAlloc is the
    // newest. This holds as long as the definition does not make further effects while it is
    // created.
    return &system_->effects[system_->ring[system_->nextAlloc - 1]];
  }

  FxSystem* system_ = nullptr;
  int32_t firstActive_ = -1;
};

TEST_F(FxPassesTest, PassesRunInTicketOrderWhateverOrderTheyStartIn) {
  constexpr int kPasses = 4;
  std::vector<uint32_t> lists[kPasses];
  FxUpdateCmd cmds[kPasses] = {};
  for (int i = 0; i < kPasses; ++i) {
    // A list with only the end marker gives the pass no effects to update, which leaves the ticket
    // order as the one thing tested.
    lists[i] = {FX_HANDLE_NONE};
    cmds[i].header.system = system_;
    cmds[i].header.lock = system_->lock;
    cmds[i].header.ticket = FX_TakeTicket(system_->lock);
    cmds[i].effects = lists[i].data();
  }
  std::mutex m;
  std::vector<int> order;
  std::vector<std::thread> threads;
  // The threads start in reverse, so running in starting order would give 3, 2, 1, 0.
  for (int i = kPasses - 1; i >= 0; --i) {
    threads.emplace_back([&, i] {
      while (!FX_PassTicketReady(&cmds[i].header)) std::this_thread::yield();
      {
        std::lock_guard<std::mutex> g(m);
        // The index is noted before the pass runs, because the end of the pass serves the ticket
        // and lets the next thread go on.
        order.push_back(i);
      }
      FX_RunPass0(&cmds[i]);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(FX_ServedWriters(system_->lock), kPasses);
}

TEST_F(FxPassesTest, AFrozenBoltPassOnlyTakesTheCameraAndReleasesBothTickets) {
  FX_GetDrawSystem()->clients[0].camera.origin[2] = 77.0f;
  system_->flags |= FX_SYSTEM_FROZEN;
  uint32_t bolted[2] = {FX_HANDLE_NONE, FX_HANDLE_NONE};
  FxBoltCmd cmd{};
  cmd.header.system = system_;
  cmd.header.lock = system_->lock;
  cmd.header.ticket = FX_TakeTicket(system_->lock);
  cmd.update.header = cmd.header;
  // The command carries a second ticket for the update nested in it. Even when frozen the pass
  // must serve both, or the passes queued behind it would wait forever.
  cmd.update.header.ticket = FX_TakeTicket(system_->lock);
  cmd.update.effects = bolted;
  FX_RunPass2(&cmd);
  EXPECT_FLOAT_EQ(system_->camera.origin[2], 77.0f);
  EXPECT_EQ(FX_ServedWriters(system_->lock), 2);
  // The draw client is not part of what the fixture sets up, so the camera is put back by hand.
  FX_GetDrawSystem()->clients[0].camera = FxCamera{};
}

TEST_F(FxPassesTest, TheFramePassCreatesAndUpdatesWhatItsNewEffectsRequest) {
  TestEffectDef after({0});
  after.elems[0].spawn[0] = 1;
  after.elems[0].lifeSpanMsec = {1000, 0};
  TestEffectDef first({0});
  first.elems[0].spawn[0] = 1;
  first.elems[0].lifeSpanMsec = {10, 0};
  first.elems[0].effectOnDeath = &after.def;
  Play(&first.def, 0);
  // At 100 ms the first element, which lives 10 ms, is long dead. Its death effect is queued
  // during this pass and has to be created and brought up to date by it as well.
  system_->msecNow = 100;
  // Only the first entry gets the end marker, which is enough for an empty list; the remaining
  // entries are zero.
  uint32_t list[FX_EFFECT_LIMIT] = {FX_HANDLE_NONE};
  FxFrameCmd cmd = FrameCmd(list);
  FX_RunPass4(&cmd);
  ASSERT_EQ(system_->nextAlloc, 2);
  const FxEffect* created = &system_->effects[system_->ring[1]];
  EXPECT_EQ(created->def, &after.def);
  // The new effect was caught up to the present within the pass, not left at the time of the death
  // that caused it.
  EXPECT_EQ(created->msecLastUpdate, 100);
  EXPECT_EQ(created->updateCount, 1);
  EXPECT_EQ(system_->effects[system_->ring[0]].elemLists[0], FX_HANDLE_NONE);  // the first one's element died
  EXPECT_EQ(firstActive_, system_->firstActive);
  EXPECT_EQ(FX_ServedWriters(system_->lock), 1);
}

TEST_F(FxPassesTest, ABoltedEffectFollowsItsEntityUntilTheEntityStateChanges) {
  EntityPose* pose = CG_GetEntityPose(0, 7);
  pose->recordFlags = 1;
  TestEffectDef def({0}, 1, 100000);
  def.elems[0].spawn[0] = 1000;
  def.elems[0].spawn[1] = 2147483647;
  def.elems[0].lifeSpanMsec = {100, 0};
  FxEffect* effect = Bolted(&def.def);
  ASSERT_NE(effect->bolt, FX_HANDLE16_NONE);
  system_->bolts[effect->bolt].offset.origin[0] = 2.0f;
  pose->origin[1] = 10.0f;
  pose->angles[1] = 90.0f;
  FX_UpdateBoltedEffect(system_, effect);
  EXPECT_NEAR(effect->frame.origin[0], 0.0f, 1e-4f);  // the offset turned with the entity
  // The entity's turn takes the offset (2, 0, 0) to (0, 2, 0), and its origin adds 10 in y.
  EXPECT_NEAR(effect->frame.origin[1], 12.0f, 1e-4f);
  EXPECT_TRUE(FX_GetStatus(system_, effect) & FX_STATUS_LOOPING);
  // The entity's state bit is not the one the effect was bolted in: it stops and lets go.
  system_->bolts[effect->bolt].packed ^= 0x1000;
  // The head of the free list is kept so that a change after the update shows the bolt was given
  // back.
  const int32_t freeBolts = system_->firstFreeBolt;
  FX_UpdateBoltedEffect(system_, effect);
  EXPECT_EQ(effect->bolt, FX_HANDLE16_NONE);
  EXPECT_NE(system_->firstFreeBolt, freeBolts);
  EXPECT_FALSE(FX_GetStatus(system_, effect) & FX_STATUS_LOOPING);
  EXPECT_NE(effect->elemLists[0], FX_HANDLE_NONE);  // stopped, not killed
}

TEST_F(FxPassesTest, AnEntityNumberTakenByANewLifeStopsTheEffectsBoltedToTheOldOne) {
  EntityPose* pose = CG_GetEntityPose(0, 7);
  pose->recordFlags = 1;
  // This is the state bit remembered when the effect is bolted; it appears as 0x1000 in the bolt's
  // packed word.
  pose->state.stateFlags = 0x2;
  TestEffectDef def({0}, 1, 100000);
  def.elems[0].spawn[0] = 1000;
  def.elems[0].spawn[1] = 2147483647;
  def.elems[0].lifeSpanMsec = {100, 0};
  FxEffect* effect = Bolted(&def.def);
  ASSERT_NE(effect->bolt, FX_HANDLE16_NONE);
  EXPECT_TRUE(system_->bolts[effect->bolt].packed & 0x1000);  // the bit it was bolted in
  // Other flags of the entity may change freely.
  pose->state.stateFlags |= 0x100;
  FX_UpdateBoltedEffect(system_, effect);
  ASSERT_NE(effect->bolt, FX_HANDLE16_NONE);
  // Flipping the remembered bit stands for a new life under the same entity number, although the
  // pose itself is still in use.
  pose->state.stateFlags ^= 0x2;
  FX_UpdateBoltedEffect(system_, effect);
  EXPECT_EQ(effect->bolt, FX_HANDLE16_NONE);
  EXPECT_FALSE(FX_GetStatus(system_, effect) & FX_STATUS_LOOPING);
}

TEST_F(FxPassesTest, TheFramePassRetiresTheClientsExpiredTracers) {
  CG_InitLocalEntities(0);
  CG_GetMutableGameState()->time = 1000;
  // With the time at 1000, the tracer ending at 900 is over and the one ending at 1500 is not.
  for (int32_t end : {900, 1500}) {
    CgTracer* t = CG_AllocLocalEntity(0);
    ASSERT_NE(t, nullptr);
    t->trajectory.type = 2;
    t->trajectory.startTime = 900;
    t->trajectory.delta[0] = 1000.0f;
    t->endTime = end;
    t->length = 100.0f;
    t->maxLength = 50.0f;
  }
  uint32_t list[FX_EFFECT_LIMIT] = {FX_HANDLE_NONE};
  FxFrameCmd cmd = FrameCmd(list);
  FX_RunPass4(&cmd);
  EXPECT_EQ(CG_CountActiveTracers(0), 1);
  *CG_GetMutableGameState() = CgGameState{};
  // The game state and the local entities are not reset by the fixture, so the remaining tracer is
  // cleared here.
  CG_InitLocalEntities(0);
}

TEST_F(FxPassesTest, AnEntityGoneKillsItsBoltedEffect) {
  EntityPose* pose = CG_GetEntityPose(0, 7);
  pose->recordFlags = 1;
  TestEffectDef def({0}, 1, 100000);
  def.elems[0].spawn[0] = 1000;
  def.elems[0].spawn[1] = 2147483647;
  def.elems[0].lifeSpanMsec = {100, 0};
  FxEffect* effect = Bolted(&def.def);
  ASSERT_NE(effect->elemLists[0], FX_HANDLE_NONE);
  // Clearing the record flags takes the entity away. Unlike a changed state bit, which only stops
  // the effect, this also frees its living elements.
  pose->recordFlags = 0;
  FX_UpdateBoltedEffect(system_, effect);
  EXPECT_EQ(effect->bolt, FX_HANDLE16_NONE);
  EXPECT_EQ(effect->elemLists[0], FX_HANDLE_NONE);
}

TEST_F(FxPassesTest, UpdateListsSplitBoltedEffectsAndListEachOncePerFrame) {
  EntityPose* pose = CG_GetEntityPose(0, 7);
  pose->recordFlags = 1;
  TestEffectDef def({0}, 1, 100000);
  def.elems[0].spawn[0] = 1000;
  def.elems[0].spawn[1] = 2147483647;
  def.elems[0].lifeSpanMsec = {100, 0};
  Play(&def.def, 0);
  Play(&def.def, 500);  // not begun yet
  FX_LockWrite(system_->lock);
  FX_ProcessSpawnRequests(system_, nullptr, 0);
  FX_UnlockWrite(system_->lock);
  Bolted(&def.def);
  system_->msecNow = 100;
  // The effects are marked with this counter when they are listed. A second build under the same
  // value finds them marked and skips them.
  system_->updateCounter = 3;
  FX_BuildUpdateLists(system_);
  const FxDrawClient& client = FX_GetDrawSystem()->clients[0];
  EXPECT_EQ(client.updateCount, 1);
  EXPECT_EQ(client.boltedCount, 1);
  // The bolted effect was created after the two played ones, so it is third in the ring.
  EXPECT_EQ(client.boltedList[0], system_->ring[2]);
  FX_BuildUpdateLists(system_);  // same frame: nothing again
  // The client is held by reference, so these are the counts of the second build. They show that
  // the lists start again from empty and are not appended to.
  EXPECT_EQ(client.updateCount, 0);
  EXPECT_EQ(client.boltedCount, 0);
}

TEST_F(FxPassesTest, RetriggerRestartsTheEffectAtItsNewTime) {
  TestEffectDef def({0});
  def.elems[0].spawn[0] = 2;
  def.elems[0].lifeSpanMsec = {1000, 0};
  Play(&def.def, 0);
  FX_LockWrite(system_->lock);
  FX_ProcessSpawnRequests(system_, nullptr, 0);
  FX_UnlockWrite(system_->lock);
  const uint32_t handle = system_->ring[0];
  FxEffect* effect = &system_->effects[handle];
  system_->msecNow = 300;
  const FxRetrigger pair{handle, 200};
  FX_RetriggerEffects(system_, &pair, 1);
  EXPECT_EQ(effect->msecBegin, 200);
  // The effect stands at the retrigger time and not at the present 300; the remaining 100 ms are
  // left to a later update.
  EXPECT_EQ(effect->msecLastUpdate, 200);
  int32_t n = 0, newer = 0;
  for (uint32_t e = effect->elemLists[0]; e != FX_HANDLE_NONE; e = system_->next[e], ++n)
    if (system_->elems[e].msecBegin == 200) ++newer;
  // The two elements from time 0 live for 1000 ms and survive the retrigger, which adds two more.
  EXPECT_EQ(n, 4);
  EXPECT_EQ(newer, 2);
}

TEST_F(FxPassesTest, RetriggerToAnEarlierTimeBringsAnEmptyTrailsNewElementsForward) {
  TestEffectDef def({FX_ELEM_TYPE_TRAIL}, 1);
  FxTrailDef trailDef{};
  def.elems[0].extended = reinterpret_cast<uint8_t*>(&trailDef);
  def.elems[0].lifeSpanMsec = {1000, 0};
  def.elems[0].flags = 0x4000000;  // falls by the gravity step
  def.elems[0].gravity = {0.1f, 0.0f};
  Play(&def.def, 0);
  FX_LockWrite(system_->lock);
  FX_ProcessSpawnRequests(system_, nullptr, 0);
  FX_UnlockWrite(system_->lock);
  const uint32_t handle = system_->ring[0];
  FxEffect* effect = &system_->effects[handle];
  // An index below the limit shows that the effect really has a trail, so the lookup after it
  // stays within the array.
  ASSERT_LT(effect->trailList, static_cast<uint32_t>(FX_TRAIL_LIMIT));
  FxTrail* trail = &system_->trails[effect->trailList];
  // The trail's elements of the creation have died out.
  while (trail->firstElem >= 0) FX_FreeTrailElem(system_, trail->firstElem, effect, trail);
  // Puts the effect's last update later than the retrigger time, so the new elements are born 300
  // ms in its past.
  effect->msecLastUpdate = 500;
  system_->msecNow = 500;
  const FxRetrigger pair{handle, 200};
  FX_RetriggerEffects(system_, &pair, 1);
  // The last update is not moved back to 200; the new elements are brought forward to meet it.
  EXPECT_EQ(effect->msecLastUpdate, 500);
  int32_t n = 0;
  for (int32_t e = trail->firstElem; e >= 0; e = system_->trailElems[e].next, ++n) {
    EXPECT_EQ(system_->trailElems[e].msecBegin, 200);
    // 300 ms of gravity 0.1 * 800: 24 units per second downwards, in thousandths.
    EXPECT_NEAR(system_->trailElems[e].velocityZ, -24000, 2);
  }
  EXPECT_EQ(n, 2);
}

}  // namespace
