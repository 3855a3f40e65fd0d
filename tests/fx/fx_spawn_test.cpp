// The effect system's ticket lock, the spawn-request stacks and effect creation.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "core/math.h"
#include "fx/fx_recovery.h"
#include "fx/fx_system.h"
#include "fx_test_defs.h"

namespace {

// Every case starts from a freshly initialised system 0, so the expected handles can be written as
// plain numbers: the first effect created gets handle 0, the next one 1. Queuing and processing
// are separate helpers so that a case can look at the system between the two.
class FxSpawnTest : public testing::Test {
 protected:
  void SetUp() override {
    FX_InitSystemForTest(0);
    system_ = FX_GetSystem(0);
  }
  void TearDown() override { FX_ShutdownSystemForTest(0); }

  void Play(const FxEffectDef* def, int32_t msec = 0) {
    const float origin[3] = {1, 2, 3};
    Axis3 axis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    FX_PlayEffect(0, def, msec, origin, axis);
  }
  // The 7 and the 3 are arbitrary but distinct; BoltsRunOutAfterTheLimit finds them again in the
  // packed bolt word.
  void QueueBolted(const FxEffectDef* def, int32_t parent = -1) {
    const float origin[3] = {0, 0, 0};
    Axis3 axis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    FX_QueueSpawn(system_, -1, -1, -1, -1, 0, 1, def, 0, origin, axis, 7, 3, parent, FX_DECAL_ENTITY_NONE, false,
                  false, 0, 0);
  }
  // Requests are processed under the system's write lock, taken here and released before any
  // checks run. With a null list the effects are created without being reported.
  int32_t Process() {
    FX_LockWrite(system_->lock);
    int32_t n = FX_ProcessSpawnRequests(system_, nullptr, 0);
    FX_UnlockWrite(system_->lock);
    return n;
  }
  // Counts ring entries handed out, including one-shot effects whose references have already
  // dropped to zero.
  int32_t ActiveCount() const { return system_->nextAlloc - system_->firstActive; }
  FxEffect* Effect(uint32_t handle) { return &system_->effects[handle]; }

  FxSystem* system_ = nullptr;
};

// Bits 16 to 23 of the word count the tickets taken, and the two low bytes count the tickets
// served. This thread takes ticket 1, the second reader 2 and the writer 3.
TEST(FxTicketLock, ReadersShareAndWritersWaitForThem) {
  uint32_t word = 0;
  FX_LockRead(&word);
  std::atomic<bool> secondIn{false};
  std::thread reader([&] {
    FX_LockRead(&word);
    secondIn = true;
    FX_UnlockRead(&word);
  });
  reader.join();  // would hang if readers did not share
  EXPECT_TRUE(secondIn);
  std::atomic<bool> writerIn{false};
  std::thread writer([&] {
    FX_LockWrite(&word);
    writerIn = true;
    FX_UnlockWrite(&word);
  });
  while (((word >> 16) & 0xff) != 3) std::this_thread::yield();  // the writer holds its ticket
  // Must be checked before the unlock below: the read lock still held here is what keeps the
  // writer out.
  EXPECT_FALSE(writerIn);
  FX_UnlockRead(&word);
  writer.join();
  EXPECT_TRUE(writerIn);
  // Three tickets served: writers and readers counters agree again.
  EXPECT_EQ(word & 0xffff, 0x0303u);
}

TEST(FxTicketLock, WritersAreServedInTicketOrder) {
  uint32_t word = 0;
  // Holding ticket 1 makes the four threads queue up. Thread i then raises the ticket count to i +
  // 2, so thread 0 gives 2 and thread 3 gives 5.
  FX_LockWrite(&word);
  // Has no guard of its own; the lock being tested is what serialises the push_back calls.
  std::vector<int> order;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      FX_LockWrite(&word);
      order.push_back(i);
      FX_UnlockWrite(&word);
    });
    // Start the next one only once this one has its ticket.
    while (((word >> 16) & 0xff) != static_cast<uint32_t>(i + 2)) std::this_thread::yield();
  }
  FX_UnlockWrite(&word);
  for (auto& t : threads) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(FxTicketLock, MixedThreadsNeverOverlapAWriter) {
  uint32_t word = 0;
  // Deliberately not atomic: two writers inside at once could lose an increment, which the final
  // total would show.
  int32_t shared = 0;
  std::atomic<int32_t> readersInside{0};
  std::atomic<bool> overlap{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        // The 300 passes divide evenly by three, so whatever its offset t a thread writes 100
        // times and reads 200 times.
        if ((t + i) % 3 == 0) {
          FX_LockWrite(&word);
          if (readersInside.load()) overlap = true;
          ++shared;
          FX_UnlockWrite(&word);
        } else {
          FX_LockRead(&word);
          readersInside++;
          readersInside--;
          FX_UnlockRead(&word);
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(overlap);
  EXPECT_EQ(shared, 600);  // every third pass of 6 x 300 wrote, none lost
  // Only the low bytes are compared because 6 x 300 = 1800 tickets wrap an 8-bit counter; both
  // should end at 1800 mod 256 = 8.
  EXPECT_EQ(word & 0xff, (word >> 16) & 0xff);
}

// Pending requests form a stack, so c, queued last, is popped first and gets handle 0, while a
// ends up with handle 2.
TEST_F(FxSpawnTest, RequestsAreCreatedNewestFirstWithTheNextRingHandles) {
  TestEffectDef a({0}), b({0}), c({0});
  Play(&a.def);
  Play(&b.def);
  Play(&c.def);
  Process();
  EXPECT_EQ(ActiveCount(), 3);
  EXPECT_EQ(Effect(0)->def, &c.def);
  EXPECT_EQ(Effect(1)->def, &b.def);
  EXPECT_EQ(Effect(2)->def, &a.def);
  EXPECT_EQ(system_->lastActive, 3);
}

TEST_F(FxSpawnTest, ConcurrentQueuersLoseAndDoubleNoRequest) {
  TestEffectDef def({0});
  constexpr int kThreads = 4, kEach = 120;  // below the request pool, so none is refused
  std::vector<std::thread> threads;
  std::atomic<int> finished{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Gives each request its own begin time: thread 3's last one is 3119, and the ranges stay
      // apart while kEach is below 1000.
      for (int i = 0; i < kEach; ++i) Play(&def.def, t * 1000 + i);
      finished++;
    });
  }
  // Creating while the others queue puts request records back on the free stack under them.
  while (finished < kThreads) Process();
  for (auto& t : threads) t.join();
  // Picks up requests queued after the loop's last pass had already emptied the stack.
  Process();
  const int32_t created = ActiveCount();
  EXPECT_EQ(created, kThreads * kEach);
  std::set<int32_t> times;
  for (int32_t i = 0; i < created; ++i) times.insert(Effect(system_->ring[i])->msecBegin);
  // The count alone would miss one request lost and another doubled; distinct begin times rule
  // that out.
  EXPECT_EQ(times.size(), static_cast<size_t>(kThreads * kEach));
}

TEST_F(FxSpawnTest, AnEmptyRequestPoolDropsTheRequestAndKeepsThePendingOnes) {
  TestEffectDef def({0});
  for (int i = 0; i < FX_SPAWN_REQUEST_LIMIT + 5; ++i) Play(&def.def, i);
  Process();
  EXPECT_EQ(ActiveCount(), FX_SPAWN_REQUEST_LIMIT);
  // The records came back: the next request is taken again.
  Play(&def.def);
  Process();
  EXPECT_EQ(ActiveCount(), FX_SPAWN_REQUEST_LIMIT + 1);
}

TEST_F(FxSpawnTest, AFrozenSystemIgnoresRequests) {
  TestEffectDef def({0});
  system_->flags |= FX_SYSTEM_FROZEN;
  Play(&def.def);
  // Unfrozen before processing, so a count of zero shows the request was refused when queued
  // rather than skipped later.
  system_->flags &= ~FX_SYSTEM_FROZEN;
  Process();
  EXPECT_EQ(ActiveCount(), 0);
}

TEST_F(FxSpawnTest, StatusOfLoopingAndOneShotEffects) {
  TestEffectDef looping({0}, 1, 500), oneShot({0});
  Play(&looping.def);
  Process();
  // Created with the looping and the creation reference; the creation one is dropped.
  EXPECT_EQ(FX_GetStatus(system_, Effect(0)), FX_STATUS_ROOT | FX_STATUS_LOOPING | 1u);
  EXPECT_EQ(Effect(0)->parent, 0u);
  EXPECT_FALSE(system_->flags & FX_SYSTEM_GARBAGE_PENDING);
  Play(&oneShot.def);
  Process();
  // The zeroed element spawns nothing and there is no looping reference, so dropping the creation
  // reference leaves none and marks garbage as pending.
  EXPECT_EQ(FX_GetStatus(system_, Effect(1)) & FX_STATUS_REF_MASK, 0u);
  EXPECT_TRUE(system_->flags & FX_SYSTEM_GARBAGE_PENDING);
  EXPECT_EQ(Effect(1)->bolt, FX_HANDLE16_NONE);
  EXPECT_EQ(Effect(1)->scale, 1.0f);
  EXPECT_EQ(Effect(1)->lighting[0], 255.0f);
}

TEST_F(FxSpawnTest, AChildCountsOnItsParentAndTakesOverTheRequestsReference) {
  TestEffectDef parentDef({0}, 1, 500), childDef({0}, 1, 500);  // a looping child stays
  Play(&parentDef.def);
  Process();
  const float origin[3] = {0, 0, 0};
  Axis3 axis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  FX_QueueOneShotEffect(system_, 0, &childDef.def, 0, origin, axis);
  // One looping reference plus one held by the queued request, which keeps the parent alive until
  // the child exists.
  EXPECT_EQ(FX_GetStatus(system_, Effect(0)) & FX_STATUS_REF_MASK, 2u);
  Process();
  EXPECT_EQ(Effect(1)->parent, 0u);
  EXPECT_FALSE(FX_GetStatus(system_, Effect(1)) & FX_STATUS_ROOT);
  // Still 2: the child inherits the request's reference instead of adding a third, and the child
  // count rises to one.
  EXPECT_EQ(FX_GetStatus(system_, Effect(0)) & (FX_STATUS_CHILD_MASK | FX_STATUS_REF_MASK),
            FX_STATUS_CHILD_ONE | 2u);
}

TEST_F(FxSpawnTest, LimitsFailTheCreationAndReleaseWhatTheRequestHeld) {
  TestEffectDef parentDef({0}, 1, 500), spot({FX_ELEM_TYPE_SPOT_LIGHT}, 1, 500), plain({0});
  Play(&parentDef.def);
  Play(&spot.def);
  Process();
  EXPECT_EQ(system_->spotLightEffectCount, 1);
  // A second spot-light effect is refused, and the reference it held on its parent dropped.
  const uint32_t parentHandle = Effect(1)->def == &parentDef.def ? 1u : 0u;
  // Read before queuing, because the request itself raises the parent's reference count. Equality
  // afterwards proves that reference was released.
  const uint32_t before = FX_GetStatus(system_, Effect(parentHandle));
  const float origin[3] = {0, 0, 0};
  Axis3 axis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  FX_QueueOneShotEffect(system_, static_cast<int32_t>(parentHandle), &spot.def, 0, origin, axis);
  Process();
  EXPECT_EQ(ActiveCount(), 2);
  EXPECT_EQ(FX_GetStatus(system_, Effect(parentHandle)), before);

  // With every slot active, a bolted request fails and gives its bolt back.
  while (ActiveCount() < FX_EFFECT_LIMIT) {
    // Processed one by one so that filling the effect slots never runs into the smaller request
    // pool.
    Play(&plain.def);
    Process();
  }
  const int32_t freeBolt = system_->firstFreeBolt;
  QueueBolted(&plain.def);
  Process();
  EXPECT_EQ(ActiveCount(), FX_EFFECT_LIMIT);
  EXPECT_EQ(system_->firstFreeBolt, freeBolt);
}

TEST_F(FxSpawnTest, BoltsRunOutAfterTheLimit) {
  TestEffectDef def({0});
  for (int i = 0; i < FX_BOLT_LIMIT + 3; ++i) QueueBolted(&def.def);
  Process();
  EXPECT_EQ(ActiveCount(), FX_BOLT_LIMIT);
  EXPECT_EQ(system_->firstFreeBolt, -1);
  const FxEffect* e = Effect(0);
  ASSERT_NE(e->bolt, FX_HANDLE16_NONE);
  // The low 12 bits hold the 7 and the 11 bits from bit 13 hold the 3, together 0x6007; the
  // remaining bits are not checked.
  const uint32_t packed = system_->bolts[e->bolt].packed;
  EXPECT_EQ(packed & 0xfffu, 7u);
  EXPECT_EQ((packed >> 13) & 0x7ffu, 3u);
  EXPECT_FALSE(e->effectFlags & FX_EFFECT_BOLTED_TO_ENTITY);
}

TEST_F(FxSpawnTest, TimeSeededEffectsOfOneTimeShareTheirSeed) {
  TestEffectDef def({0, 0});
  // Set on the second element, so looking at the first one alone would not find it.
  def.elems[1].flags = 0x1000;
  // Reached through an impact effect of another definition, the flag counts as well.
  TestEffectDef outer({0});
  outer.elems[0].effectOnImpact = &def.def;
  EXPECT_TRUE(FX_EffectDefUsesTimeSeed(&outer.def));
  Play(&outer.def, 0);
  Play(&def.def, 0);
  Play(&def.def, 50);
  Process();
  // Newest first: the effect at 50 ms has handle 0, the two at 0 ms handles 1 and 2.
  EXPECT_EQ(Effect(1)->randomSeed, 9u);  // ((2531011 >> 17) * 16361) >> 15
  EXPECT_EQ(Effect(2)->randomSeed, 9u);
  EXPECT_NE(Effect(0)->randomSeed, 9u);
  // A 15-bit value times 16361, shifted right by 15, is at most 16360.
  for (uint32_t h = 0; h < 3; ++h) EXPECT_LE(Effect(h)->randomSeed, 16360u);
}

TEST_F(FxSpawnTest, CreationTakesTrailsAndOneSparkFountain) {
  TestEffectDef def({FX_ELEM_TYPE_TRAIL, FX_ELEM_TYPE_SPARK_FOUNTAIN, FX_ELEM_TYPE_TRAIL, FX_ELEM_TYPE_SPARK_FOUNTAIN});
  FxSparkFountainDef fountainDef{};
  fountainDef.particleCount = 130;  // three chunks of 64
  def.elems[1].extended = reinterpret_cast<uint8_t*>(&fountainDef);
  Play(&def.def);
  Process();
  const FxEffect* e = Effect(0);
  ASSERT_NE(e->trailList, FX_HANDLE_NONE);
  const FxTrail& first = system_->trails[e->trailList];
  EXPECT_EQ(first.defIndex, 2);  // pushed on the front
  ASSERT_GE(first.nextTrail, 0);
  EXPECT_EQ(system_->trails[first.nextTrail].defIndex, 0);
  EXPECT_EQ(system_->trails[first.nextTrail].nextTrail, -1);
  ASSERT_NE(e->fountainList, FX_HANDLE_NONE);
  const FxSparkFountain& fountain = system_->fountains[e->fountainList];
  EXPECT_EQ(fountain.defIndex, 1);
  EXPECT_EQ(fountain.chunkCount, 3);
  EXPECT_EQ(fountain.nextFountain, -1);
  // Only record 0 was taken, so the second fountain element, at index 3, got none.
  EXPECT_EQ(system_->firstFreeFountain, 1);
}

TEST_F(FxSpawnTest, TheListTakesOnlyEffectsThatAreDue) {
  TestEffectDef def({0});
  uint32_t list[FX_EFFECT_LIMIT];
  // A marker that differs from handle 0, so the check below proves the entry was written.
  list[0] = 77;
  system_->msecNow = 100;
  Play(&def.def, 200);
  Play(&def.def, 100);
  FX_LockWrite(system_->lock);
  // Returns the number of effects listed, not created. The request for 100 ms is popped first,
  // gets handle 0 and is due at 100; the one for 200 ms is created as handle 1 but left out.
  EXPECT_EQ(FX_ProcessSpawnRequests(system_, list, 0), 1);
  FX_UnlockWrite(system_->lock);
  EXPECT_EQ(list[0], 0u);
  EXPECT_EQ(list[1], FX_HANDLE_NONE);
  EXPECT_EQ(ActiveCount(), 2);
}

TEST_F(FxSpawnTest, ErrorRecoveryClearsOnlyItsFlag) {
  system_->flags = FX_SYSTEM_INITIALISED | FX_SYSTEM_ERROR_FLAG | FX_SYSTEM_FROZEN;
  FX_OnErrorRecovery();
  EXPECT_EQ(system_->flags, FX_SYSTEM_INITIALISED | FX_SYSTEM_FROZEN);
}

}  // namespace
