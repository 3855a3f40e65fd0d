// Flare builds: the guard, the buffer limits and window, the pending limit and the material sort.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "database/assets/materials.h"
#include "renderer/scene/r_flares.h"
#include "renderer/scene/r_scene.h"

namespace {

// Zeroes the material except for its sort index, which sits from bit 30 up in the 64-bit word at
// byte 16. The cast widens before the shift, as 4 << 30 already needs 33 bits.
Material MaterialWithSortIndex(uint32_t sortIndex) {
  Material m{};
  const uint64_t key = static_cast<uint64_t>(sortIndex) << 30;
  std::memcpy(reinterpret_cast<uint8_t*>(&m) + 16, &key, sizeof key);
  return m;
}

// Gives each test room for 16 vertices of 20 bytes and 24 indices. The installed buffer is a
// member, so TearDown detaches it before its arrays go away.
class Flares : public ::testing::Test {
 protected:
  uint8_t verts[16 * 20]{};
  uint16_t indices[24]{};
  FlareBuffer buffer{verts, indices, 0, sizeof verts, 0, 24, 20, 0};
  void SetUp() override {
    R_ResetFlares();
    R_ResetSceneWarningCounts();
    R_SetFlareBuffer(&buffer);
  }
  void TearDown() override { R_SetFlareBuffer(nullptr); }
};

TEST_F(Flares, BuildGuardLimitsAndWriteBack) {
  FlareBuildState* st = R_BeginFlares();
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(R_BeginFlares(), nullptr);
  EXPECT_EQ(st->maxVerts, 16u);
  FlarePlacement p{};
  ASSERT_TRUE(R_ReserveFlareGeometry(&p, st, 4, 6));
  ASSERT_TRUE(R_ReserveFlareGeometry(&p, st, 4, 6));
  EXPECT_EQ(p.indexOffset, 4);
  EXPECT_EQ(p.indices, indices + 6);
  EXPECT_EQ(R_GetFlareVertex(st, 5), verts + 100);
  // Eight vertices and twelve indices are taken: 8 + 9 passes 16, and below 12 + 13 passes 24. A
  // refused request takes nothing, so 8 and 12 still fit afterwards.
  EXPECT_FALSE(R_ReserveFlareGeometry(&p, st, 9, 6));
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_FLARE_VERTS), 1u);
  EXPECT_FALSE(R_ReserveFlareGeometry(&p, st, 8, 13));
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_FLARE_INDICES), 1u);
  ASSERT_TRUE(R_ReserveFlareGeometry(&p, st, 8, 12));  // exactly full
  R_PushFlareElement(nullptr, 0, 6, 0);
  R_EndFlares(st);
  EXPECT_EQ(buffer.vertBytes, 16u * 20u);
  EXPECT_EQ(buffer.indexCount, 24u);
  EXPECT_EQ(buffer.elementCount, 1u);
  st = R_BeginFlares();
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->vertCount, 16u);
  EXPECT_EQ(st->vertBase, 16u);
  // The 16-bit window moves its base once a span would reach 0x10000 above it.
  st->maxVerts = 0x30000;
  st->vertBase = 0;
  // Four vertices from 0xFFFC reach 0x10000, so the base moves up to 0xFFFC and the offset
  // restarts at 0.
  st->vertCount = 0xFFFC;
  st->indexCount = 0;
  ASSERT_TRUE(R_ReserveFlareGeometry(&p, st, 4, 6));
  EXPECT_EQ(p.vertBase, 0xFFFCu);
  EXPECT_EQ(p.indexOffset, 0);
  R_EndFlares(st);
}

TEST_F(Flares, PendingLimitAndSortByMaterial) {
  Material mats[3] = {MaterialWithSortIndex(30), MaterialWithSortIndex(4), MaterialWithSortIndex(17)};
  // One push more than the pending list holds, and the extra is dropped with a single warning.
  // Materials rotate, so push 1 is the first with the lowest sort index, 4, and must lead the
  // sorted list.
  for (uint32_t i = 0; i < R_MAX_PENDING_FLARES + 1; ++i) R_PushFlareElement(&mats[i % 3], i, 6, 0);
  EXPECT_EQ(R_PendingFlareCount(), R_MAX_PENDING_FLARES);
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_FLARE_ELEMENTS), 1u);
  auto list = std::make_unique<FlareFrameList>();
  R_AddFlaresToFrame(list.get());
  EXPECT_EQ(R_PendingFlareCount(), 0u);
  ASSERT_EQ(list->count, R_MAX_PENDING_FLARES);
  EXPECT_EQ(list->first, 0u);
  // Ascending sort index, push order within one material.
  uint32_t prevKey = 0, prevIndex = 0;
  for (uint32_t i = 0; i < list->count; ++i) {
    const FlareElement& e = list->elements[i];
    const uint32_t key = e.material == &mats[1] ? 4 : e.material == &mats[2] ? 17 : 30;
    ASSERT_GE(key, prevKey) << i;
    if (key == prevKey) {
      EXPECT_GT(e.firstIndex, prevIndex) << i;
    }
    prevKey = key;
    prevIndex = e.firstIndex;
  }
  EXPECT_EQ(list->elements[0].firstIndex, 1u);
}

TEST_F(Flares, FrameListKeepsToItsSize) {
  Material mat = MaterialWithSortIndex(1);
  auto list = std::make_unique<FlareFrameList>();
  // Slots 760 to 767 are left of 768, so pushes 0 to 7 land and two are lost under one warning.
  list->total = 760;
  for (uint32_t i = 0; i < 10; ++i) R_PushFlareElement(&mat, i, 6, 0);
  R_AddFlaresToFrame(list.get());
  EXPECT_EQ(list->first, 760u);
  EXPECT_EQ(list->count, 8u);
  EXPECT_EQ(list->total, 768u);
  EXPECT_EQ(list->elements[767].firstIndex, 7u);
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_FLARE_ELEMENTS), 1u);
  // A full list takes nothing more.
  R_PushFlareElement(&mat, 0, 6, 0);
  R_AddFlaresToFrame(list.get());
  EXPECT_EQ(list->count, 0u);
  EXPECT_EQ(list->total, 768u);
}

}  // namespace
