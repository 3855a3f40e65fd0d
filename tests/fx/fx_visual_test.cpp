// Visual-state sampling, effect lighting and the lit-point lists.
#include <gtest/gtest.h>

#include <vector>

#include "database/assets/effects.h"
#include "fx/fx_motion.h"
#include "fx/fx_runtime.h"
#include "fx/fx_system.h"
#include "fx/fx_vector_field.h"
#include "fx/fx_visual.h"
#include "database/assets/materials.h"
#include "fx_test_defs.h"
#include "renderer/scene/r_material_fields.h"

namespace {

// Visual-state samples: colour A, rates and bases, colour B, amplitudes (20 floats each).
struct VisualStates {
  // The effect definitions point straight into this storage, so it must outlive them and must not
  // be resized while they are in use.
  std::vector<float> samples;
  // A life of n intervals needs n + 1 states, one at each end: five for the four intervals below.
  // All values start at zero.
  explicit VisualStates(int32_t count) : samples(static_cast<size_t>(count) * 20, 0.0f) {}
  float* At(int32_t k) { return &samples[static_cast<size_t>(k) * 20]; }
};

TEST(FxVisualSampler, SamplesAndFractionsAcrossTheLife) {
  TestEffectDef fx({0});
  VisualStates states(5);
  fx.elems[0].visStateIntervalCount = 4;
  fx.elems[0].visSamples = reinterpret_cast<uint8_t*>(states.samples.data());
  struct Case {
    float t;
    int32_t k;
    float f;
  } cases[] = {{0.0f, 0, 0.0f}, {0.3f, 1, 0.2f}, {0.75f, 3, 0.0f}, {1.0f, 3, 1.0f}};
  for (const Case& c : cases) {
    FxVisualSampler s;
    // The life fraction times 4 gives the state and the rest: 0.3 becomes 1.2, so state 1 and 0.2.
    // At 1.0 it would be state 4 with none after it, so state 3 is taken with a fraction of 1. The
    // return value is the weight of the earlier state.
    EXPECT_NEAR(FX_SetupVisualSampler(&fx.elems[0], nullptr, 0, c.t, &s), 1.0f - c.f, 1e-5f) << c.t;
    EXPECT_EQ(s.sample, states.At(c.k)) << c.t;
    EXPECT_NEAR(s.f, c.f, 1e-5f) << c.t;
  }
}

TEST(FxVisualSampler, ColourAndSizeBlendTheBracketingStates) {
  TestEffectDef fx({0});
  VisualStates states(2);
  for (int32_t k = 0; k < 2; ++k) {
    float* q = states.At(k);
    const float v = k == 0 ? 0.2f : 0.6f;
    for (int32_t i = 0; i < 5; ++i) q[i] = q[10 + i] = v;  // set A equals set B
    q[7] = k == 0 ? 10.0f : 30.0f;  // width
    q[8] = 99.0f;  // a height that only counts with its own flag
    q[9] = k == 0 ? 1.0f : 3.0f;  // scale
  }
  fx.elems[0].visStateIntervalCount = 1;
  fx.elems[0].visSamples = reinterpret_cast<uint8_t*>(states.samples.data());
  fx.elems[0].visualCount = 1;
  FxVisualSampler s;
  // Both colour sets are equal and the amplitudes stay zero, so the results depend on the fraction
  // 0.25 alone.
  FX_SetupVisualSampler(&fx.elems[0], nullptr, 17, 0.25f, &s);
  // Set after the setup, which fills the sampler and would otherwise be free to overwrite it.
  s.distanceFadeAlpha = 0.5f;
  FxVisualState state{};
  FX_SampleVisualColor(&s, 1.0f, &state);
  FX_SampleVisualSize(&s, &state);
  FX_SampleVisualScale(&s, &state);
  // 0.2 + 0.25 * 0.4 = 0.3. The alpha starts from the same 0.3 and is halved by the distance fade;
  // the lighting factor is not faded.
  EXPECT_NEAR(state.color[0], 0.3f, 1e-5f);
  EXPECT_NEAR(state.color[3], 0.15f, 1e-5f);  // faded alpha
  EXPECT_NEAR(state.lightingFactor[0], 0.3f, 1e-5f);
  // 10 + 0.25 * 20 = 15; the scale goes the same way, 1 + 0.25 * 2 = 1.5.
  EXPECT_NEAR(state.width, 15.0f, 1e-4f);
  EXPECT_FLOAT_EQ(state.height, state.width);  // square without a height of its own
  EXPECT_NEAR(state.scale, 1.5f, 1e-5f);
}

TEST(FxVisualSampler, APremultipliedMaterialFadesItsColourWithItsAlpha) {
  VisualStates states(2);
  for (int32_t k = 0; k < 2; ++k)
    for (int32_t i = 0; i < 5; ++i) states.At(k)[i] = states.At(k)[10 + i] = 0.8f;
  struct Case {
    uint8_t flags;
    float rgb;
  } cases[] = {{0x0, 0.8f}, {0x1, 0.2f}, {0x2, 0.8f}, {0x3, 0.2f}};
  // The two fades multiply to 0.25, so alpha is 0.8 * 0.25 = 0.2 for every material. The colour
  // follows it only where bit 0x1 is set; bit 0x2 changes nothing.
  for (const Case& c : cases) {
    Material material{};
    // The offset counts from the start of the material, while data8 begins 8 bytes in.
    material.data8[MATERIAL_FLAGS_OFFSET - 8] = c.flags;
    TestEffectDef fx({0});  // kind 0 draws with a material
    fx.elems[0].visStateIntervalCount = 1;
    fx.elems[0].visSamples = reinterpret_cast<uint8_t*>(states.samples.data());
    fx.elems[0].visualCount = 1;
    // With a single visual the field holds the material's address itself, not that of a list.
    fx.elems[0].visuals = reinterpret_cast<uint64_t>(&material);
    FxVisualSampler s;
    FX_SetupVisualSampler(&fx.elems[0], nullptr, 3, 0.5f, &s);
    s.distanceFadeAlpha = 0.5f;
    s.visibility = 0.5f;
    FxVisualState state{};
    FX_SampleVisualColor(&s, 1.0f, &state);
    EXPECT_NEAR(state.color[3], 0.2f, 1e-5f) << int(c.flags);
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(state.color[i], c.rgb, 1e-5f) << int(c.flags) << " " << i;
  }
}

TEST(FxLighting, SmoothingStepsTowardsTheSampleAndStartsAtIt) {
  // The largest step is 0.1. The marker in the first component says that there is no earlier
  // light, so the first sample is taken as it is instead of being approached in steps.
  FxLightingContext context{0.1f, {FX_NO_PREVIOUS_LIGHT, 0, 0}, 0};
  const float at[3] = {0, 0, 0};
  float out[3];
  FX_SampleLightingSmoothed(at, out, &context, false, 5);
  EXPECT_FLOAT_EQ(out[0], 0.0f);  // the light grid gives no light yet
  EXPECT_EQ(context.lastSampleTime, 5);
  context.previous[0] = 0.5f;
  context.previous[1] = -0.05f;
  FX_SampleLightingSmoothed(at, out, &context, false, 9);
  EXPECT_FLOAT_EQ(out[0], 0.4f);
  // -0.05 is less than one step from the sampled 0, so it lands there rather than overshooting to
  // 0.05.
  EXPECT_FLOAT_EQ(out[1], 0.0f);
  // The smoothed value is remembered, not the sample, so the next call goes on from 0.4.
  EXPECT_FLOAT_EQ(context.previous[0], 0.4f);
}

TEST(FxLighting, LitColourBlendsLightAndOwnColour) {
  const float light[3] = {2, 1, 0};
  const float color[3] = {0.5f, 0.5f, 0.5f};
  float out[3];
  FX_BlendLitColor(0.25f, 0.8f, 1.0f, 2.0f, 0.5f, light, color, out);
  // 0.25 * L * (c * 1) + c * 0.75 * 0.8
  EXPECT_FLOAT_EQ(out[0], 0.25f * 2 * 0.5f + 0.5f * 0.6f);
  EXPECT_FLOAT_EQ(out[2], 0.5f * 0.6f);
}

TEST(FxLitPoints, TheListKeeps255PointsAndNeverEntryZero) {
  FX_InitSystemForTest(0);
  FxSystem* system = FX_GetSystem(0);
  const float p[3] = {1, 2, 3};
  // Entries 1 to 255 take the first 255 points; the other 45 are dropped without writing past the
  // list.
  for (int32_t i = 0; i < 300; ++i) FX_AddLitPoint(system, p, 2.0f, 0.25f);
  const FxLitPointList& list = system->litPoints[system->litPointFill];
  EXPECT_FLOAT_EQ(list.points[0].position[0], 0.0f);
  EXPECT_FLOAT_EQ(list.points[255].position[2], 3.0f);
  // The radius 2 is stored as 32, that is in sixteenths, and 0.25 as (1 - 0.25) * 65536 = 49152.
  EXPECT_EQ(list.points[1].first, 32);
  EXPECT_EQ(list.points[1].second, 49152);
  const int32_t filled = system->litPointFill;
  FX_SwapLitPointLists(system);
  EXPECT_NE(system->litPointFill, filled);
  // The list swapped in has to start empty, so the next point lands in entry 1 again.
  EXPECT_EQ(system->litPoints[system->litPointFill].count, 0);
  FX_AddLitPoint(system, p, 1.0f, 0.0f);
  EXPECT_EQ(system->litPoints[system->litPointFill].points[1].second, 0);  // 65536 wraps
  FX_ShutdownSystemForTest(0);
}

TEST(FxVectorFieldElem, StrengthFollowsTheAlphaCurveAndTheFieldFollowsTheElement) {
  FX_ClearVectorFieldInstances();
  VectorField field{};
  TestEffectDef fx({15});
  VisualStates states(2);
  // Alpha is the fourth float of each colour set. Both sets get the same value, so the curve falls
  // from 1 to 0 whichever set is used.
  states.At(0)[3] = states.At(0)[13] = 1.0f;
  states.At(1)[3] = states.At(1)[13] = 0.0f;
  fx.elems[0].visStateIntervalCount = 1;
  fx.elems[0].visSamples = reinterpret_cast<uint8_t*>(states.samples.data());
  const float place[12] = {};
  // The owner 7 is what links the instance to the element: the update below is given the same
  // number, not the slot.
  ASSERT_GE(FX_AddVectorFieldInstance(&field, place, 7), 0);
  FxEffect effect{};
  FxElemUpdate u{};
  u.lifespan = 1000.0f;
  u.msecTo = 250;
  u.worldPos[0] = 12.0f;
  FX_UpdateVectorFieldElem(7, &effect, &fx.elems[0], &u);
  const FxVectorFieldInstance* instance = FX_GetVectorFieldInstance(0);
  // 250 of 1000 msec is a quarter of the life, so alpha has fallen from 1 to 0.75.
  EXPECT_NEAR(instance->strength, 0.75f, 1e-5f);
  EXPECT_FLOAT_EQ(instance->origin[0], 12.0f);
  FX_ClearVectorFieldInstances();
}

}  // namespace
