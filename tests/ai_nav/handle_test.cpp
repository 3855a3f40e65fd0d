// Safe entity and sentient handles over the shared slot pool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/nav/ai_ent_handle.h"
#include "ai_nav/nav_fixture.h"
#include "core/error.h"
#include "game/world/g_entity.h"

namespace {

class Handles : public NavFixture {};

TEST_F(Handles, SentientHandlesClearWhenTheirSentientGoes) {
  SentientHandle a{}, b{}, c{};
  EntHandle_SetSentient(&a, 5);
  EntHandle_SetSentient(&b, 5);
  EntHandle_SetSentient(&c, 6);
  const uint16_t slot = a.slot;
  EntHandle_SetSentient(&a, 5);  // same target: same slot
  EXPECT_EQ(a.slot, slot);
  EXPECT_EQ(EntHandle_UsedSlotCount(), 3);
  EntHandle_ClearAllForSentient(5);
  EXPECT_EQ(a.number, 0);
  EXPECT_EQ(b.number, 0);
  EXPECT_EQ(EntHandle_GetSentientIndex(&c), 6);
  EXPECT_EQ(EntHandle_UsedSlotCount(), 1);
  // Moving a handle to another sentient, then clearing it, frees its slot.
  EntHandle_SetSentient(&c, 7);
  EXPECT_EQ(EntHandle_GetSentientIndex(&c), 7);
  EntHandle_SetSentient(&c, -1);
  EXPECT_EQ(EntHandle_GetSentientIndex(&c), -1);
  EXPECT_EQ(EntHandle_UsedSlotCount(), 0);
  SentientHandle empty{};
  EntHandle_SetSentient(&empty, -1);
  EntHandle_SetSentient(&empty, SENTIENT_COUNT);  // out of range: stays empty
  EXPECT_EQ(empty.number, 0);
  EXPECT_EQ(EntHandle_UsedSlotCount(), 0);
}

TEST_F(Handles, LevelStartEmptiesSentientRingsThatWereNeverCleared) {
  SentientHandle stale{};
  EntHandle_SetSentient(&stale, 3);
  EntHandle_Init();
  // Had the ring survived, clearing it would write through the stale registration.
  SentientHandle fresh{};
  EntHandle_SetSentient(&fresh, 4);
  stale = {9, 9};
  EntHandle_ClearAllForSentient(3);
  EXPECT_EQ(stale.number, 9);
  EXPECT_EQ(EntHandle_GetSentientIndex(&fresh), 4);
  EXPECT_EQ(EntHandle_UsedSlotCount(), 1);
}

TEST_F(Handles, ThePoolHolds4095LiveHandles) {
  std::vector<SentientHandle> handles(ENT_HANDLE_COUNT);
  for (int32_t i = 0; i < ENT_HANDLE_COUNT - 1; ++i) EntHandle_SetSentient(&handles[static_cast<size_t>(i)], i % SENTIENT_COUNT);
  EXPECT_EQ(EntHandle_UsedSlotCount(), ENT_HANDLE_COUNT - 1);
  EXPECT_TRUE(QzTest_Unwound([&] { EntHandle_SetSentient(&handles.back(), 0); }));
  EXPECT_EQ(std::string(Com_GetErrorMessage()), "ENT_HANDLE_COUNT exceeded - increase size");
  Com_ResetErrorStateForTest();
  // Releasing a target returns every slot of its ring.
  EntHandle_ClearAllForSentient(0);
  EXPECT_EQ(EntHandle_UsedSlotCount(), ENT_HANDLE_COUNT - 1 - (ENT_HANDLE_COUNT - 1 + SENTIENT_COUNT - 1) / SENTIENT_COUNT);
  EntHandle_SetSentient(&handles.back(), 1);
  EXPECT_EQ(EntHandle_GetSentientIndex(&handles.back()), 1);
  EntHandle_Init();
}

// A released entity zeroes every handle pointing at it, in whatever record it lives, and each
// of their slots goes back to the pool: afterwards 4,095 handles fit again.
TEST_F(Handles, AReleasedEntityZeroesItsHandlesAndEverySlotComesBack) {
  gentity* target = G_Spawn();
  gentity* holder = G_Spawn();
  std::vector<EntHandle> handles(ENT_HANDLE_COUNT);
  for (int32_t i = 0; i < 100; ++i) EntHandle_Set(&handles[static_cast<size_t>(i)], target);
  EntHandle_Set(&holder->ownerHandle, target);
  const uint16_t slot = holder->ownerHandle.slot;
  EntHandle_Set(&holder->ownerHandle, target);  // the same target: the same slot
  EXPECT_EQ(holder->ownerHandle.slot, slot);
  EXPECT_EQ(EntHandle_UsedSlotCount(), 101);
  G_ReleaseEntity(target);
  EXPECT_EQ(EntHandle_Get(&holder->ownerHandle), nullptr);
  EXPECT_EQ(holder->ownerHandle.slot, 0);
  for (int32_t i = 0; i < 100; ++i) EXPECT_EQ(handles[static_cast<size_t>(i)].number, 0) << i;
  EXPECT_EQ(EntHandle_UsedSlotCount(), 0);
  EntHandle empty{};
  EntHandle_Set(&empty, nullptr);
  EXPECT_EQ(EntHandle_UsedSlotCount(), 0);
  for (int32_t i = 0; i < ENT_HANDLE_COUNT - 1; ++i) EntHandle_Set(&handles[static_cast<size_t>(i)], holder);
  EXPECT_EQ(EntHandle_UsedSlotCount(), ENT_HANDLE_COUNT - 1);
  EXPECT_TRUE(QzTest_Unwound([&] { EntHandle_Set(&handles.back(), holder); }));
  EXPECT_EQ(std::string(Com_GetErrorMessage()), "ENT_HANDLE_COUNT exceeded - increase size");
  Com_ResetErrorStateForTest();
  EntHandle_ClearAllForEntity(holder);
  EXPECT_EQ(handles[4000].number, 0);
  EntHandle_Init();
}

}  // namespace
