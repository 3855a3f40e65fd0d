// Colour-blindness correction and colour grading, worked against hand-computed values, and the
// texture fills through a fake texture store.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/worker_jobs.h"

#include "renderer/scene/r_color_tables.h"

namespace {

TEST(Daltonize, ZeroStrengthKeepsTheColour) {
  const float colours[][3] = {{0, 0, 0}, {1, 1, 1}, {0.25f, 0.5f, 0.75f}, {1, 0, 0}};
  for (int32_t type = 1; type <= 3; ++type)
    for (const auto& c : colours) {
      float out[4];
      R_DaltonizeColor(c, type, 0.0f, out);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c[i], 2e-3) << type;
      EXPECT_EQ(out[3], 1.0f);
    }
}

TEST(Daltonize, ProtanopiaShiftOfPureRed) {
  // Red (1, 0, 0): LMS = (17.8824, 3.45565, 0.0299566). Protanopia simulates
  // L' = 2.02344 M - 2.52581 S = 6.91671, so the error is (10.96569, 0, 0) and the shift adds
  // (0, 0.5 e, 0.5 e) x strength to M and S.
  const double s = 0.5;
  const double L = 17.8824, M = 3.45565 + s * 0.5 * 10.965686, S = 0.0299566 + s * 0.5 * 10.965686;
  const double want[3] = {0.08094445 * L - 0.13050441 * M + 0.116721064 * S,
                          -0.010248533 * L + 0.05401933 * M - 0.11361471 * S,
                          -0.00036529693 * L - 0.0041216146 * M + 0.6935114 * S};
  const float red[3] = {1, 0, 0};
  float out[4];
  R_DaltonizeColor(red, 1, static_cast<float>(s), out);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], want[i], 1e-4) << i;
}

struct FakeTextures {
  std::vector<uint8_t> bytes;
  uint32_t rowPitch = 0, slicePitch = 0;
  int maps = 0, unmaps = 0, releases = 0, creates = 0;
  int32_t lastSlot = -1;
};
FakeTextures* g_tex;

const ColorTableTextures kFake{
    [](int32_t slot, const char*, int32_t) {
      ++g_tex->creates;
      g_tex->lastSlot = slot;
      return true;
    },
    [](int32_t slot, uint32_t* row, uint32_t* slice) {
      ++g_tex->maps;
      g_tex->lastSlot = slot;
      *row = g_tex->rowPitch;
      *slice = g_tex->slicePitch;
      return g_tex->bytes.data();
    },
    [](int32_t) { ++g_tex->unmaps; },
    [](int32_t) { ++g_tex->releases; },
};

class ColorTables : public ::testing::Test {
 protected:
  FakeTextures tex;
  void SetUp() override { g_tex = &tex; }
  void TearDown() override {
    R_ShutdownDaltonize();
    R_ResetColorGradingSlots();
    R_SetColorTableTexturesForTest(nullptr);
    g_tex = nullptr;
  }
};

TEST_F(ColorTables, NoDeviceBuildsNothing) {
  R_SetColorTableTexturesForTest(nullptr);
  R_InitDaltonize();
  EXPECT_EQ(R_GetDaltonizeKey(), -1);
  R_GetColorGradingSlot(0)->hasTexture = false;
  R_BuildColorGradingTable(0);
  R_BuildColorGradingTable(9);
  EXPECT_EQ(tex.maps, 0);
}

TEST_F(ColorTables, AForgottenDaltonizeTextureIsNotReleasedAndIsMadeAgain) {
  tex.rowPitch = 32 * 4;
  tex.slicePitch = tex.rowPitch * 32;
  tex.bytes.assign(tex.slicePitch * 32, 0);
  R_SetColorTableTexturesForTest(&kFake);
  R_InitDaltonize();
  ASSERT_EQ(tex.maps, 1);
  // A device release forgets it: no release, no key, and no table is written without it.
  R_ForgetDaltonizeImage();
  EXPECT_EQ(tex.releases, 0);
  EXPECT_EQ(R_GetDaltonizeKey(), -1);
  R_BuildDaltonizeTable(2, 0, 0.5f);
  EXPECT_EQ(tex.maps, 1);
  R_ShutdownDaltonize();
  EXPECT_EQ(tex.releases, 0);
  // The device set-up after the reset makes and fills it again with the same key.
  R_InitDaltonize();
  EXPECT_EQ(tex.creates, 2);
  EXPECT_EQ(tex.maps, 2);
  EXPECT_EQ(R_GetDaltonizeKey(), 1 + 38 * 16);
}

TEST_F(ColorTables, DaltonizeTableIsBuiltOncePerKey) {
  tex.rowPitch = 32 * 4 + 16;  // padded rows
  tex.slicePitch = tex.rowPitch * 32;
  tex.bytes.assign(tex.slicePitch * 32, 0xEE);
  R_SetColorTableTexturesForTest(&kFake);
  R_InitDaltonize();
  EXPECT_EQ(tex.creates, 1);
  EXPECT_EQ(tex.lastSlot, R_IMAGE_SLOT_DALTONIZE);
  EXPECT_EQ(tex.maps, 1);
  EXPECT_EQ(tex.unmaps, 1);
  EXPECT_EQ(R_GetDaltonizeKey(), 1 + 38 * 16);  // floor(0.15 x 255) = 38
  R_BuildDaltonizeTable(1, 0, 0.15f);
  EXPECT_EQ(tex.maps, 1);
  // The variant only enters the key, but a new key rebuilds.
  R_BuildDaltonizeTable(1, 1, 0.15f);
  EXPECT_EQ(tex.maps, 2);
  R_BuildDaltonizeTable(2, 0, 0.0f);
  EXPECT_EQ(tex.maps, 3);
  // Strength 0: texel (x, y, z) holds (x, y, z) / 32 in bytes; the row padding is untouched.
  const uint8_t* t = tex.bytes.data() + 5 * tex.slicePitch + 31 * tex.rowPitch + 16 * 4;
  EXPECT_NEAR(t[0], 128, 1);  // 16 / 32
  EXPECT_NEAR(t[1], 247, 1);  // 31 / 32
  EXPECT_NEAR(t[2], 40, 1);   // 5 / 32
  EXPECT_EQ(t[3], 255);
  EXPECT_EQ(tex.bytes[32 * 4], 0xEE);
  R_ShutdownDaltonize();
  EXPECT_EQ(tex.releases, 1);
  EXPECT_EQ(R_GetDaltonizeKey(), -1);
}

ColorGradingParams Identity() {
  ColorGradingParams p{};
  p.shadowScale = p.highlightScale = p.midScale = 1;
  p.midCentre = 0.5f;
  for (GradingZone& z : p.zones)
    for (int i = 0; i < 3; ++i) z.exponent[i] = z.gain[i] = 1;
  return p;
}

TEST(ColorGrading, WeightsOfTheThreeZones) {
  // Each zone paints one channel, so the result shows the normalised weights.
  ColorGradingParams p = Identity();
  for (int z = 0; z < 3; ++z) {
    for (int i = 0; i < 3; ++i) p.zones[z].gain[i] = 0;
    p.zones[z].offset[z] = 1;
  }
  struct Case {
    float grey;
    uint32_t packed;
  } cases[] = {
      // y = 0.5: q = h = 0.5 give 0.5 each, r = 0 gives 1.0001; sum 2.0001.
      {0.5f, 64u | 128u << 8 | 64u << 16},
      // y = 0: only the shadows (1) and the midtone at r = 0.5 (0.5001).
      {0.0f, 170u | 85u << 8},
      // y = 1: only the highlights (1) and the midtone at r = 0.5.
      {1.0f, 85u << 8 | 170u << 16},
  };
  for (const Case& c : cases) {
    const float in[1][3] = {{c.grey, c.grey, c.grey}};
    uint32_t out = 0xFFFFFFFF;
    R_GradeColors(&out, in, 1, p);
    EXPECT_EQ(out, c.packed) << c.grey;
  }
}

TEST(ColorGrading, ZoneTransformAndClamp) {
  ColorGradingParams p = Identity();
  for (GradingZone& z : p.zones) {
    z.exponent[0] = 2;    // 0.5 -> 0.25
    z.desaturation = 0;
    z.gain[1] = 4;        // 0.5 -> 2, clamped to 1
    z.offset[2] = -1;     // -> below 0, clamped
  }
  const float in[2][3] = {{0.5f, 0.5f, 0.5f}, {0, 0, 0}};
  uint32_t out[2];
  R_GradeColors(out, in, 2, p);
  EXPECT_EQ(out[0], 64u | 255u << 8);
  EXPECT_EQ(out[1], 0u);  // pow of 0 is 0
  // Full desaturation turns a colour into its luminance.
  for (GradingZone& z : p.zones) {
    z = Identity().zones[0];
    z.desaturation = 1;
  }
  const float red[1][3] = {{1, 0, 0}};
  R_GradeColors(out, red, 1, p);
  EXPECT_EQ(out[0], 76u | 76u << 8 | 76u << 16);  // 0.299
}

TEST_F(ColorTables, GradingTableFillsTheLattice) {
  for (bool packed : {true, false}) {
    SCOPED_TRACE(packed);
    tex.rowPitch = packed ? 64 : 80;
    tex.slicePitch = packed ? 1024 : 80 * 17;
    tex.bytes.assign(tex.slicePitch * 16, 0xEE);
    R_SetColorTableTexturesForTest(&kFake);
    ColorGradingSlot* s = R_GetColorGradingSlot(3);
    s->hasTexture = true;
    s->params = Identity();
    const uint8_t slot = 3;
    R_MacroClutJob(&slot);
    EXPECT_EQ(tex.lastSlot, R_IMAGE_SLOT_GRADING_FIRST + 3);
    // The identity grading reproduces the lattice: texel (r, g, b) = (r, g, b) x 17.
    for (int32_t b : {0, 7, 15})
      for (int32_t g : {0, 9, 15})
        for (int32_t r : {0, 4, 15}) {
          uint32_t v;
          std::memcpy(&v, tex.bytes.data() + b * tex.slicePitch + g * tex.rowPitch + r * 4, 4);
          EXPECT_EQ(v, static_cast<uint32_t>(r * 17 | g * 17 << 8 | b * 17 << 16)) << r << g << b;
        }
    if (!packed) {
      EXPECT_EQ(tex.bytes[64], 0xEE);
    }
  }
  R_ResetColorGradingSlots();
  EXPECT_EQ(R_GetColorGradingSlot(3)->key, 255);
  EXPECT_FALSE(R_GetColorGradingSlot(3)->hasTexture);
  EXPECT_EQ(tex.releases, 1);
}

}  // namespace
