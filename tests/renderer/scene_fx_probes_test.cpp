// The effects' lighting probes over the occlusion-query table: open, move and read, close, and
// handles that name no slot.
#include <gtest/gtest.h>

#include "renderer/backend/r_occlusion_queries.h"
#include "renderer/scene/r_fx_services.h"

namespace {

TEST(EffectProbes, AProbeIsASlotThatFollowsItsEffectAndIsGivenBack) {
  R_InitOcclusionQueries();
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

TEST(EffectProbes, AFullTableOpensNoneAndStrayHandlesAreHarmless) {
  R_InitOcclusionQueries();
  for (int32_t i = 0; i < R_OCCLUSION_SLOTS; ++i) ASSERT_GE(R_OpenLightingProbe(0, 1.0f), 0);
  EXPECT_EQ(R_OpenLightingProbe(0, 1.0f), -1);
  const float at[3] = {0, 0, 0};
  for (int32_t stray : {-1, R_OCCLUSION_SLOTS, 0x7fff}) {
    EXPECT_FLOAT_EQ(R_LightingProbeVisibility(stray, at), 1.0f);
    R_CloseLightingProbe(stray);
  }
  R_InitOcclusionQueries();
}

}  // namespace
