// The effects' lighting probes over the occlusion-query table: open, move and read, close, and
// handles that name no slot.
#include <gtest/gtest.h>

#include "renderer/backend/r_occlusion_queries.h"
#include "renderer/scene/r_fx_services.h"

namespace {

// The probe table is set up once per process: each test starts from, and leaves, an empty one.
class EffectProbes : public ::testing::Test {
 protected:
  void SetUp() override {
    R_ForgetOcclusionQueriesForTest();
    R_InitOcclusionQueries();
  }
  void TearDown() override {
    R_ForgetOcclusionQueriesForTest();
    R_InitOcclusionQueries();
  }
};

TEST_F(EffectProbes, AProbeIsASlotThatFollowsItsEffectAndIsGivenBack) {
  const int32_t probe = R_OpenLightingProbe(0, 12.0f);
  ASSERT_GE(probe, 0);
  const OcclusionQuery* q = R_GetOcclusionQuery(static_cast<uint16_t>(probe));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->inUse, 1);
  EXPECT_FLOAT_EQ(q->radius, 12.0f);
  EXPECT_EQ(q->hasOrigin, 0);
  R_GetOcclusionQuery(static_cast<uint16_t>(probe))->visibility = 0.25f;
  const float at[3] = {1, 2, 3};
  EXPECT_FLOAT_EQ(R_LightingProbeVisibility(probe, at), 0.25f);
  EXPECT_EQ(q->hasOrigin, 1);
  EXPECT_FLOAT_EQ(q->origin[2], 3.0f);
  R_CloseLightingProbe(probe);
  EXPECT_EQ(q->inUse, 0);
}

TEST_F(EffectProbes, AFullTableOpensNoneAndStrayHandlesAreHarmless) {
  for (int32_t i = 0; i < R_OCCLUSION_SLOTS; ++i) ASSERT_GE(R_OpenLightingProbe(0, 1.0f), 0);
  EXPECT_EQ(R_OpenLightingProbe(0, 1.0f), -1);
  const float at[3] = {0, 0, 0};
  for (int32_t stray : {-1, R_OCCLUSION_SLOTS, 0x7fff}) {
    EXPECT_FLOAT_EQ(R_LightingProbeVisibility(stray, at), 1.0f);
    R_CloseLightingProbe(stray);
  }
}

}  // namespace
