// The model light cache: slot allocation and reuse, the less-frequent rule, exhaustion with its
// warning, the lighting word and the reset.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <vector>

#include "common/fixture_resets.h"
#include "core/dvar.h"
#include "core/dvar_test_fixture.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/scene/r_light_cache.h"
#include "renderer/scene/r_scene.h"

namespace {

// Counts the calls to Sample, which is how the tests tell lighting taken from the cache from
// lighting sampled anew. They drive R_AllocLightCacheSlot over a cache of 64 slots whose arrays
// belong to the fixture, so positions, masks and dirty bits can be read or changed directly
// between calls.
int g_samples;
// The result encodes its inputs: light set 5 at x = 7 gives 5 + 0x100 + 7 = 0x10C. The record is
// filled with the low byte of the slot, so a copied record shows which slot it was sampled for.
uint16_t Sample(const float* p, uint16_t lightSet, uint32_t slot, uint32_t, uint32_t, uint8_t record[16]) {
  ++g_samples;
  std::memset(record, static_cast<int>(slot & 0xFF), 16);
  return static_cast<uint16_t>(lightSet + 0x100 + static_cast<uint16_t>(p[0]));
}
uint8_t Environment(const float*) { return 3; }
uint16_t Query(const void* data) { return *static_cast<const uint16_t*>(data); }

class LightCache : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    Dvar_DefineBool("sys_smp_allowed", false, DVAR_WRITEPROTECTED, "");
    R_RegisterRendererDvarsOnce();
    ModelLightCache& c = *R_GetModelLightCache();
    c = ModelLightCache{};
    c.slotCount = 64;
    // One bit per slot: 64 slots need two words of 32 bits.
    c.wordCount = 2;
    // A handle is base + slot + 1, so slot 0 has handle 101, and 0 is left to mean no slot.
    c.base = 100;
    // The cache works in the fixture's own arrays, which is why TearDown replaces it with an empty
    // one before they are destroyed.
    c.positions = positions_;
    c.records = records_;
    c.cachedWords = cached_;
    for (int i = 0; i < 3; ++i) c.masks[i] = masks_[i];
    c.dirty = dirty_;
    const LightCacheServices services{Sample, Environment};
    R_SetLightCacheServicesForTest(&services);
    // Must come after the arrays are attached, since it writes the free masks and positions
    // through those pointers.
    R_ResetLightCache();
    R_ResetSceneWarningCounts();
    g_samples = 0;
  }
  void TearDown() override {
    R_SetLightCacheServicesForTest(nullptr);
    *R_GetModelLightCache() = ModelLightCache{};
    QzTest_ForgetRendererSettings();
    DvarFixture::TearDown();
  }
  uint32_t Alloc(const float* p, uint32_t handle, bool lessFrequent = false, uint32_t extra = 0) {
    return R_AllocLightCacheSlot(p, handle, Query, &lightSet_, &word_, extra, 0, lessFrequent);
  }

  float positions_[64][3] = {};
  uint8_t records_[64][16] = {};
  uint32_t cached_[64] = {};
  uint32_t masks_[3][2] = {};
  uint32_t dirty_[2] = {};
  uint16_t lightSet_ = 5;
  uint32_t word_ = 0;
};

TEST_F(LightCache, ResetFreesEverySlot) {
  // The last slot and the second mask word are checked, to show that the reset reaches the end of
  // the table. A set bit means a free slot.
  EXPECT_EQ(positions_[63][0], FLT_MAX);
  for (auto& mask : masks_) EXPECT_EQ(mask[1], 0xFFFFFFFFu);
}

TEST_F(LightCache, AModelThatStaysKeepsItsSlotAndLighting) {
  const float p[3] = {7, 0, 0};
  const uint32_t handle = Alloc(p, 0);
  EXPECT_EQ(handle, 101u) << "the highest free bit of the first word: slot 0";
  EXPECT_EQ(word_, (3u << 16) | (5 + 0x100 + 7));
  EXPECT_EQ(g_samples, 1);
  uint8_t record[16];
  R_CopyLightingRecord(handle, record);
  EXPECT_EQ(record[0], 100) << "sampled for slot base + 0";

  // Cleared so that the value expected next can only come from the second call.
  word_ = 0;
  EXPECT_EQ(Alloc(p, handle), handle);
  EXPECT_EQ(word_, (3u << 16) | (5 + 0x100 + 7)) << "the cached word, no new sample";
  EXPECT_EQ(g_samples, 1);
  const float moved[3] = {7, 0, 0.5f};
  EXPECT_EQ(Alloc(moved, handle), 102u) << "moved: a new slot";
  EXPECT_EQ(g_samples, 2);
}

TEST_F(LightCache, LessFrequentModels) {
  const float p[3] = {0, 0, 0};
  const uint32_t handle = Alloc(p, 0);  // slot 0
  const float near[3] = {50, 0, 0};
  struct Case {
    uint32_t frame;
    const float* at;
    bool reused;
  };
  const float far[3] = {64, 0, 0};
  // From the same slot, a model 50 away keeps its handle at frames 1 and 9 but not at frame 10,
  // and one 64 away loses it at frame 3.
  for (const Case& c : {Case{1, near, true}, Case{9, near, true}, Case{10, near, false}, Case{3, far, false}}) {
    R_GetModelLightCache()->lightingFrame = c.frame;
    // A case may change the stored position, so slot 0 is put back at p and each case measures its
    // distance from the same point.
    std::memcpy(positions_[0], p, 12);
    const uint32_t got = Alloc(c.at, handle, true);
    EXPECT_EQ(got == handle, c.reused) << "frame " << c.frame << " x " << c.at[0];
  }
}

TEST_F(LightCache, ExhaustionStopsTheFrame) {
  for (int i = 0; i < 64; ++i) {
    // A new position with handle 0 each time, so each call takes a fresh slot and the 64 calls use
    // up the table.
    const float p[3] = {static_cast<float>(i), 1, 0};
    ASSERT_NE(Alloc(p, 0), 0u) << i;
  }
  const float p[3] = {99, 0, 0};
  EXPECT_EQ(Alloc(p, 0), 0u);
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_LIGHT_CACHE), 1u);
  const int samples = g_samples;
  // After one failure the allocator gives up until the next reset: no sample is taken and no
  // second warning is counted.
  EXPECT_EQ(Alloc(p, 0), 0u);
  EXPECT_EQ(g_samples, samples);
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_LIGHT_CACHE), 1u) << "no second search";
  R_ResetLightCache();
  EXPECT_NE(Alloc(p, 0), 0u);
}

TEST_F(LightCache, ExtraInputsMarkTheSlotDirtyAndTheFastCheck) {
  const float p[3] = {1, 0, 0};
  Alloc(p, 0, false, 1);
  // Slot 0 is the top bit of the first word, the same order as in the free masks.
  EXPECT_EQ(dirty_[0], 1u << 31);
  Dvar_SetWithSource(r_fastModelPrimaryLightCheck, DvarValue{.integer = 2}, DVAR_SOURCE_INTERNAL);
  const float q[3] = {2, 0, 0};
  Alloc(q, 0);
  // 0 + 0x100 + 2. Had Query been called, its light set 5 would make this 0x107.
  EXPECT_EQ(word_ & 0xFFFF, 0x100u + 2) << "the light set is not queried";
}

TEST(LightCacheEmpty, TheServersCacheHasNoSlot) {
  *R_GetModelLightCache() = ModelLightCache{};
  R_ResetLightCache();
  const float p[3] = {};
  uint32_t word = 0;
  // The null query and light set are never reached, because a cache without slots gives handle 0
  // first.
  EXPECT_EQ(R_AllocLightCacheSlot(p, 0, nullptr, nullptr, &word, 0, 0, false), 0u);
  // Starts at 1 so that the 0 expected below proves the record is cleared for a handle that names
  // no slot.
  uint8_t record[16] = {1};
  R_CopyLightingRecord(5, record);
  EXPECT_EQ(record[0], 0);
  *R_GetModelLightCache() = ModelLightCache{};
}

}  // namespace
