/*
 * Checks that setting a slot effect stores the value and the effect pointer in the pose of the
 * entity named and leaves the neighbouring record as it was. The poses outlive a test, so the
 * first one ends by setting its slot back to 0 and null.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "ui/cg_entity_pose.h"
#include "ui/client/cg_pose.h"

namespace {

// Made-up addresses that are compared but not dereferenced here.
FxEffect* FakeEffect(int n) { return reinterpret_cast<FxEffect*>(static_cast<uintptr_t>(0x1000 * n)); }

TEST(SlotEffect, AnEffectIsPublishedIntoItsEntitysPoseOnly) {
  EntityPose* target = CG_GetEntityPose(0, 17);
  EntityPose* neighbour = CG_GetEntityPose(0, 18);
  unsigned char neighbourBefore[sizeof(EntityPose)];
  std::memcpy(neighbourBefore, neighbour, sizeof neighbourBefore);
  CG_SetEntitySlotEffect(0, 17, 5, FakeEffect(1));
  EXPECT_EQ(target->slotEffectValue, 5);
  EXPECT_EQ(target->slotEffect, FakeEffect(1));
  EXPECT_EQ(std::memcmp(neighbour, neighbourBefore, sizeof neighbourBefore), 0);
  // A later request for the slot replaces the earlier one.
  CG_SetEntitySlotEffect(0, 17, 2, FakeEffect(2));
  EXPECT_EQ(target->slotEffectValue, 2);
  EXPECT_EQ(target->slotEffect, FakeEffect(2));
  CG_SetEntitySlotEffect(0, 17, 0, nullptr);
}

TEST(SlotEffect, ANumberWithoutAClientEntityChangesNoRecord) {
  const int32_t numbers[] = {-1, CG_MAX_ENTITIES, CG_MAX_ENTITIES + 9};
  for (int32_t n : numbers) {
    SCOPED_TRACE(n);
    // Out-of-range numbers still resolve to a pose, so that record is compared byte by byte.
    EntityPose* shared = CG_GetEntityPose(0, n);
    unsigned char before[sizeof(EntityPose)];
    std::memcpy(before, shared, sizeof before);
    CG_SetEntitySlotEffect(0, n, 3, FakeEffect(3));
    EXPECT_EQ(std::memcmp(shared, before, sizeof before), 0);
  }
}

}  // namespace
