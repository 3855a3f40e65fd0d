// Water textures against a direct discrete transform computed here, refused grids, and the
// device steps against the recording device.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <set>
#include <vector>

#include "common/render_device_fake.h"
#include "renderer/backend/r_water.h"

namespace {

struct Grid {
  int32_t n;
  std::vector<float> a, b, omega;
  explicit Grid(int32_t size) : n(size), a(size * size), b(size * size), omega(size * size) {
    for (int32_t i = 0; i < size * size; ++i) {
      a[i] = 0.5f + 0.25f * static_cast<float>(i % 7);
      b[i] = 1.0f - 0.125f * static_cast<float>(i % 5);
      // Every ninth entry from index 4 is exactly zero, a quiet texel. Every third is shifted by
      // -1.5, which leaves it between -1.2 and -0.5, so negative phases are covered and no other
      // entry lands on zero.
      omega[i] = (i % 9 == 4) ? 0.0f : 0.3f + 0.07f * static_cast<float>(i % 11) - (i % 3 == 0 ? 1.5f : 0.0f);
    }
  }
  // The record points into this grid's vectors: the grid must outlive it, and later edits to the
  // vectors show through without a new record.
  WaterRecord Record(float time) {
    WaterRecord w{};
    w.lastTime = time;
    w.amplitudeA = a.data();
    w.amplitudeB = b.data();
    w.frequency = omega.data();
    w.width = n;
    w.height = n;
    return w;
  }
};

// The texels by the definition: spectrum, then out[r][c] = sum s[y][x] e^(2 pi i (c x + r y) / n).
std::vector<int32_t> Reference(const Grid& g, float time) {
  const double pi = 3.14159265358979323846;
  const int32_t n = g.n;
  std::vector<std::complex<double>> s(n * n);
  for (int32_t i = 0; i < n * n; ++i) {
    // A zero frequency silences the entry whatever its amplitudes; it stays 0 + 0i.
    if (g.omega[i] == 0.0f) continue;
    // The cast truncates toward zero: time 1.25 with frequency -1.2 gives -244.46, so k is -244.
    const int64_t k = static_cast<int64_t>(time * 162.97466f * g.omega[i]);
    // C++ remainders keep the sign, so the second step lifts them into 0..1023: -244 becomes 780.
    auto wave = [&](int64_t j) { return std::sin(2.0 * pi * static_cast<double>(((j % 1024) + 1024) % 1024) / 1024.0); };
    // A quarter turn is 256 steps; 255 stops one short, so at k = 0 the real part is slightly
    // below the amplitude.
    s[i] = {wave(k + 255) * g.a[i], wave(k) * g.b[i]};
  }
  // The direct sum costs n^4 terms, 65,536 for n = 16, so the grids under test stay small.
  std::vector<int32_t> texels(n * n);
  for (int32_t r = 0; r < n; ++r) {
    for (int32_t c = 0; c < n; ++c) {
      std::complex<double> sum = 0;
      for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) sum += s[y * n + x] * std::polar(1.0, 2.0 * pi * (c * x + r * y) / n);
      double v = std::sqrt(std::norm(sum) + FLT_MIN) / (n * n);
      v = std::min(std::max(v, 0.0), 1.0);
      // Truncation after scaling by 255.999 maps 1.0 to 255 without reaching 256, and 0.5 to 127.
      texels[r * n + c] = static_cast<int32_t>(v * 255.999);
    }
  }
  return texels;
}

TEST(Water, TexelsMatchADirectTransform) {
  for (int32_t n : {4, 8, 16}) {
    for (float time : {0.0f, 1.25f, -3.5f}) {
      Grid g(n);
      WaterRecord w = g.Record(time);
      R_UpdateWater(&w);
      const std::vector<int32_t> expected = Reference(g, time);
      // A nearly constant field could match even with rows and columns swapped.
      std::set<int32_t> distinct(expected.begin(), expected.end());
      EXPECT_GT(distinct.size(), 3u) << "the field is not flat";
      for (int32_t i = 0; i < n * n; ++i)
        ASSERT_NEAR(R_GetWaterTexels()[i], expected[i], 1) << "n " << n << " time " << time << " texel " << i;
    }
  }
}

TEST(Water, SaturationQuietTexelsAndTheWaveTable) {
  Grid g(4);
  for (float& o : g.omega) o = 0.0f;
  WaterRecord w = g.Record(2.0f);
  R_UpdateWater(&w);
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(R_GetWaterTexels()[i], 0) << i;
  // One texel of a huge amplitude at t = 0: every output magnitude is far above 16.
  g.omega[0] = 1.0f;
  // Only entry 0 contributes now, and its factor is 1 for every output. At time 2, k is 325 and
  // the magnitude about 405,000; divided by 16 it still clamps to 1.
  g.a[0] = 1.0e6f;
  R_UpdateWater(&w);
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(R_GetWaterTexels()[i], 255) << i;
  EXPECT_FLOAT_EQ(R_GetWaveTable()[0], 0.0f);
  EXPECT_NEAR(R_GetWaveTable()[256], 1.0f, 1e-6f);
}

TEST(Water, GridsTheTransformCannotTakeAreLeftAlone) {
  // In turn: not square, not a power of two, too small, too large, empty, and negative, where
  // width times height would still be a positive 16.
  struct Case {
    int32_t width, height;
  } refused[] = {{8, 4}, {6, 6}, {2, 2}, {128, 128}, {0, 0}, {-4, -4}};
  Grid g(4);
  WaterRecord usable = g.Record(1.0f);
  R_UpdateWater(&usable);
  const std::vector<uint8_t> before(R_GetWaterTexels(), R_GetWaterTexels() + 16);
  for (const Case& c : refused) {
    // Time 5 instead of 1, so an update that ran anyway would change the texels.
    WaterRecord w = g.Record(5.0f);
    w.width = c.width;
    w.height = c.height;
    EXPECT_FALSE(R_IsWaterGridUsable(&w)) << c.width << "x" << c.height;
    R_UpdateWater(&w);
    EXPECT_EQ(std::vector<uint8_t>(R_GetWaterTexels(), R_GetWaterTexels() + 16), before);
  }
}

TEST(Water, TransposeInBlocks) {
  for (int32_t n : {4, 8, 64}) {
    std::vector<float> v(n * n);
    // Each value is its own index, so a misplaced element shows where it came from.
    for (int32_t i = 0; i < n * n; ++i) v[i] = static_cast<float>(i);
    R_TransposeSquare(v.data(), n);
    for (int32_t r = 0; r < n; ++r)
      for (int32_t c = 0; c < n; ++c) ASSERT_EQ(v[r * n + c], static_cast<float>(c * n + r)) << n;
  }
}

TEST(Water, TheTextureIsCopiedAndItsMipsMadeUnderTheDeviceLock) {
  FakeRenderDevice fake;
  fake.Install();
  Grid g(4);
  WaterRecord w = g.Record(0.5f);
  FakeRenderDevice::Object* staging = fake.NewObject("staging");
  // One byte per texel of the 4 x 4 grid.
  staging->memory.resize(16);
  w.staging = {&staging->base, 4, 4};
  w.imageTexture = &fake.NewObject("water image")->base;
  w.imageView = &fake.NewObject("water view")->base;
  R_UpdateWater(&w);
  // The order matters: the copy needs the staging texture unmapped, and the mips are built from
  // the copied image.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"map staging 2", "unmap staging", "copy staging to water image",
                                                  "generateMips water view"}));
  EXPECT_EQ(std::vector<uint8_t>(staging->memory.begin(), staging->memory.end()),
            std::vector<uint8_t>(R_GetWaterTexels(), R_GetWaterTexels() + 16));
}

}  // namespace
