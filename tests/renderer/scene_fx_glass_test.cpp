// The effects' glass pieces as glass draw surfaces, and a static piece's state read back for
// its marks.
#include <gtest/gtest.h>

#include <cstring>

#include "database/assets/materials.h"
#include "renderer/backend/r_glass_meshes.h"
#include "renderer/scene/r_fx_services.h"

namespace {

// The glass state is shared between tests. SetUp also clears the piece table by hand, so that no
// entry of an earlier test can answer a read-back, and TearDown empties the frame again.
struct EffectGlass : ::testing::Test {
  Material material{};
  uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  void SetUp() override {
    R_ResetGlassMeshFrame();
    std::memset(R_GetGlassMeshState()->table, 0, sizeof(R_GetGlassMeshState()->table));
    const uint64_t key = uint64_t{77} << 30;  // sort value 77
    std::memcpy(material.data8 + 8, &key, sizeof key);
  }
  void TearDown() override { R_ResetGlassMeshFrame(); }
};

TEST_F(EffectGlass, APieceBecomesASurfaceOfItsListWithItsLighting) {
  struct Case {
    bool opaque;
    uint32_t expectA, expectB;
  } cases[] = {{false, 1, 0}, {true, 0, 1}};
  for (const Case& c : cases) {
    R_ResetGlassMeshFrame();
    // The word 0x00050123 carries two values: the high half, 5, is the reflection probe and the
    // low half, 0x0123, the light set. Six indices make two triangles, and the last argument picks
    // list B over list A.
    R_AddGlassSurf(&material, 9, 0x00050123u, indices, 6, 4, true, c.opaque);
    const GlassMeshState* st = R_GetGlassMeshState();
    ASSERT_EQ(st->countA.load(), c.expectA);
    ASSERT_EQ(st->countB.load(), c.expectB);
    const GlassSurface& s = c.opaque ? st->listB[0] : st->listA[0];
    EXPECT_EQ(s.keyLow & 0x1FFFu, 77u);
    EXPECT_EQ(s.lightSet, 0x0123);
    EXPECT_EQ(s.reflectionProbe, 5);
    EXPECT_EQ(s.lightingSlot, 9);
    EXPECT_EQ(s.triCount, 2);
    EXPECT_EQ(s.indices, indices);
  }
}

TEST_F(EffectGlass, OnlyAStaticPiecesStateIsReadBack) {
  R_AddGlassSurf(&material, 9, 0x00050123u, indices, 6, 4, true, false);
  R_AddGlassSurf(&material, 7, 0x00020001u, indices, 6, 6, false, false);  // moving
  // Both outputs start with junk, so the zeros after the refused read of piece 6 prove that a
  // failure clears them.
  uint8_t byte = 0xEE;
  uint16_t value = 0xEEEE;
  ASSERT_TRUE(R_GlassPieceState(4, &byte, &value));
  EXPECT_EQ(byte, 5);
  EXPECT_EQ(value, 9);
  EXPECT_FALSE(R_GlassPieceState(6, &byte, &value));
  EXPECT_EQ(byte, 0);
  EXPECT_EQ(value, 0);
  EXPECT_FALSE(R_GlassPieceState(R_GLASS_TABLE_SIZE, &byte, &value));  // beyond the table
}

TEST_F(EffectGlass, APieceNotDrawnInANewFrameHasNoState) {
  R_AddGlassSurf(&material, 9, 0x00050123u, indices, 6, 4, true, false);
  uint8_t byte = 0;
  uint16_t value = 0;
  ASSERT_TRUE(R_GlassPieceState(4, &byte, &value));
  R_ResetGlassMeshFrame();
  // The table is not cleared here, so the frame reset alone must make piece 4's old entry stale.
  // Drawing it again has to give 2 and 3, not the former 5 and 9.
  EXPECT_FALSE(R_GlassPieceState(4, &byte, &value));
  R_AddGlassSurf(&material, 3, 0x00020001u, indices, 6, 4, true, false);  // drawn again
  ASSERT_TRUE(R_GlassPieceState(4, &byte, &value));
  EXPECT_EQ(byte, 2);
  EXPECT_EQ(value, 3);
}

}  // namespace
