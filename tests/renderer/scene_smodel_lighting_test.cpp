// Static-model lighting slots: fresh and recycled slots, exhaustion, the constant data with the
// atlas coordinates, the refresh of dirty models and the reset's slot fields.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "renderer/scene/r_light_cache.h"
#include "renderer/scene/r_light_grid.h"
#include "renderer/scene/r_light_grid_sample.h"
#include "renderer/scene/r_scene.h"
#include "renderer/scene/r_smodel_lighting.h"
#include "renderer/scene/r_world.h"

namespace {

// Checks how static models gain, keep and lose slots in the lighting atlas, with the renderer's
// shared lighting state pointed at small arrays owned by the fixture. Allocation records a slot's
// owner and frame and marks the model dirty; the refresh turns dirty bits into light-grid patches.
// SetUp must bind that state before each test and TearDown release it, because it outlives the
// fixture.
struct SmodelLightingFixture : ::testing::Test {
  static constexpr uint32_t kModels = 40;
  std::vector<StaticModelInst> insts = std::vector<StaticModelInst>(kModels);
  uint16_t recycled[8] = {};
  uint32_t owner[256] = {};
  uint32_t lastUsed[256] = {};
  uint32_t dirty[2] = {};
  uint8_t records[kModels][36] = {};
  uint8_t constants[kModels][R_SMODEL_CONSTANT_BYTES] = {};
  StaticModelLighting& L = *R_GetStaticModelLighting();

  void SetUp() override {
    L = StaticModelLighting{};
    // With the first fresh slot at 1, a capacity of 3 leaves just slots 1 and 2 to hand out.
    L.capacity = 3;
    L.nextFreshSlot = 1;
    L.recycled = recycled;
    L.owner = owner;
    L.lastUsedFrame = lastUsed;
    L.dirtyBits = dirty;
    L.atlasRowScale = 0.25f;
    L.staticModelCount = kModels;
    L.insts = insts.data();
    L.lightingRecords = &records[0][0];
    L.constants = constants;
    R_GetModelLightCache()->lightingFrame = 7;
    std::memset(lastUsed, 0xFF, sizeof(lastUsed));
    for (uint32_t i = 0; i < kModels; ++i) {
      StaticModelInst& s = insts[i];
      s = StaticModelInst{};
      s.origin[0] = static_cast<float>(i), s.origin[1] = 2, s.origin[2] = 3;
      s.axis[0][0] = s.axis[1][1] = s.axis[2][2] = 1.0f;
      s.scale = 2.0f;
    }
  }
  void TearDown() override {
    L = StaticModelLighting{0, 1};
    R_GetModelLightCache()->lightingFrame = 0;
    // The refresh test's world is freed when its body ends, before this runs, so its pointer must
    // not reach the next test.
    R_SetWorldInUseForTest(nullptr);
    R_ResetLightGridPatches();
  }
  const float* Constants(uint32_t i) const { return reinterpret_cast<const float*>(constants[i]); }
};

TEST_F(SmodelLightingFixture, FreshSlotsWriteTheirConstants) {
  ASSERT_TRUE(R_AllocStaticModelLightingSlot(&insts[5], 5));
  // The field holds the slot plus one, which leaves 0 to mean no slot.
  EXPECT_EQ(insts[5].lightingSlot, 2);  // slot 1
  const float* c = Constants(5);
  // Three rows of scaled axis and origin, then the atlas coordinates: model 5 at scale 2 starts
  // with 2, 0, 0, 5, and slot 1 gives x = (1 * 4 + 2) / 512.
  const float want[16] = {2, 0, 0, 5, 0, 2, 0, 2, 0, 0, 2, 3, 6.0f / 512, 2 * 0.25f, 0.5f, 1.0f};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(c[i], want[i]) << i;
  for (int i = 16; i < 20; ++i) EXPECT_EQ(c[i], 0.0f) << i;
  EXPECT_EQ(owner[1], 5u);
  EXPECT_EQ(lastUsed[1], 7u);
  EXPECT_TRUE(L.dirty);
  EXPECT_EQ(dirty[0], 0x80000000u >> 5);

  // A model with its slot only refreshes the slot's frame.
  std::memset(constants[5], 0, sizeof(constants[5]));
  R_GetModelLightCache()->lightingFrame = 8;
  EXPECT_TRUE(R_AllocStaticModelLightingSlot(&insts[5], 5));
  EXPECT_EQ(lastUsed[1], 8u);
  EXPECT_EQ(Constants(5)[0], 0.0f);
}

TEST_F(SmodelLightingFixture, RecycledSlotsAndExhaustion) {
  ASSERT_TRUE(R_AllocStaticModelLightingSlot(&insts[0], 0));  // slot 1
  ASSERT_TRUE(R_AllocStaticModelLightingSlot(&insts[1], 1));  // slot 2
  EXPECT_FALSE(R_AllocStaticModelLightingSlot(&insts[2], 2)) << "no fresh slot and none given back";
  EXPECT_EQ(insts[2].lightingSlot, 0);
  // Slot 2 was given back long ago, slot 1 only this frame: slot 1 is dropped, slot 2 taken from
  // its owner.
  lastUsed[2] = 3;
  // Entries are taken from the end, so slot 1, stamped with the current frame 7, comes up before
  // slot 2. The count of 0 below shows that both left the list.
  recycled[0] = 2, recycled[1] = 1;
  L.recycledCount = 2;
  ASSERT_TRUE(R_AllocStaticModelLightingSlot(&insts[3], 3));
  EXPECT_EQ(insts[3].lightingSlot, 3);
  EXPECT_EQ(insts[1].lightingSlot, 0) << "the previous owner lost it";
  EXPECT_EQ(owner[2], 3u);
  EXPECT_EQ(L.recycledCount, 0u);
  EXPECT_FALSE(R_AllocStaticModelLightingSlot(&insts[4], 4));
}

TEST_F(SmodelLightingFixture, OwnAtlasCoordinatesAndAtlasRows) {
  insts[9].flags = SMODEL_FLAG_OWN_ATLAS_COORDS;
  const float own[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  // The raw offsets 104 and 112 tie this test to the layout of StaticModelInst.
  std::memcpy(reinterpret_cast<uint8_t*>(&insts[9]) + 104, own, 8);
  std::memcpy(reinterpret_cast<uint8_t*>(&insts[9]) + 112, own + 2, 8);
  ASSERT_TRUE(R_AllocStaticModelLightingSlot(&insts[9], 9));
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(Constants(9)[12 + i], own[i]);

  // A row holds 128 slots, 4 units apart: slot 130 is column 2 of row 1, so x = (2 * 4 + 2) / 512
  // and y = (1 * 4 + 2) * 0.25 = 1.5.
  struct {
    uint32_t slot;
    float x, y;
  } const cases[] = {{0, 2.0f / 512, 0.5f}, {127, 510.0f / 512, 0.5f}, {130, 10.0f / 512, 1.5f}};
  for (const auto& c : cases) {
    float out[4];
    R_GetLightingAtlasCoords(c.slot + 1, out);
    EXPECT_FLOAT_EQ(out[0], c.x) << c.slot;
    EXPECT_FLOAT_EQ(out[1], c.y) << c.slot;
    EXPECT_EQ(out[2], 0.5f);
    EXPECT_EQ(out[3], 1.0f);
  }
}

TEST_F(SmodelLightingFixture, RefreshSamplesTheDirtyGridLitModels) {
  auto world = std::make_unique<GfxMap>();
  world->lightGrid.treeForm = 1;
  world->lightGrid.shColors = 1;  // no tree data: every sample takes the fallback colour
  R_SetWorldInUseForTest(world.get());
  R_ResetLightGridPatches();
  insts[33].flags = 0x40;
  insts[2].flags = 0x200;
  ASSERT_TRUE(R_AllocStaticModelLightingSlot(&insts[33], 33));  // slot 1
  ASSERT_TRUE(R_AllocStaticModelLightingSlot(&insts[2], 2));    // slot 2
  // Slots 1 and 2 are taken, so model 4 needs one more. The refresh clears its dirty bit too but
  // makes no patch for it.
  L.capacity = 4;
  ASSERT_TRUE(R_AllocStaticModelLightingSlot(&insts[4], 4));    // slot 3, not grid-lit
  R_RefreshDirtyStaticModelLighting();
  EXPECT_FALSE(L.dirty);
  EXPECT_EQ(dirty[0], 0u);
  EXPECT_EQ(dirty[1], 0u);
  uint32_t count;
  const LightGridPatch* p = R_GetLightGridPatches(&count);
  ASSERT_EQ(count, 2u);
  // The tag is the slot, not the model: model 33 took slot 1 but its bit lies in the second word.
  EXPECT_EQ(p[0].tag, 2) << "model 2 first: the highest bit of each word first";
  EXPECT_EQ(p[1].tag, 1);
  // Nothing dirty: nothing sampled.
  R_ResetLightGridPatches();
  R_RefreshDirtyStaticModelLighting();
  R_GetLightGridPatches(&count);
  EXPECT_EQ(count, 0u);
}

TEST_F(SmodelLightingFixture, TheCacheResetGivesUngridLitModelsSlotZero) {
  // Either flag alone makes a model grid-lit and leaves it at 0, without a slot; model 2 has
  // neither, so its old 9 becomes 1, meaning slot 0.
  insts[0].flags = 0x40;
  insts[1].flags = 0x200;
  insts[2].lightingSlot = 9;
  L.nextFreshSlot = 3;
  R_ResetLightCache();
  EXPECT_EQ(insts[0].lightingSlot, 0);
  EXPECT_EQ(insts[1].lightingSlot, 0);
  EXPECT_EQ(insts[2].lightingSlot, 1);
  EXPECT_EQ(L.nextFreshSlot, 1u);
  // With no instance array the counter restarts at 0 instead of 1, so slot 0 is not set aside.
  L.insts = nullptr;
  R_ResetLightCache();
  EXPECT_EQ(L.nextFreshSlot, 0u);
}

}  // namespace
