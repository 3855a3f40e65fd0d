// The shared normalisers, the exact 4-vector equality and the quaternion point rotation against
// their formulas computed here in double precision or with plain float steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/math.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(MathSharedHelpers, NormalizeTable) {
  const struct {
    float in[3];
    float length;
    float out[3];
  } cases[] = {
      {{3, 0, 4}, 5, {0.6f, 0, 0.8f}},
      {{0, 0, 0}, 0, {0, 0, 0}},
      {{-0.0f, 0, -0.0f}, 0, {-0.0f, 0, -0.0f}},  // signed zeros kept: scale 1
      {{0, -2, 0}, 2, {0, -1, 0}},
      {{1e-30f, 0, 0}, 0, {1e-30f, 0, 0}},         // the square underflows to 0: unchanged
  };
  for (const auto& c : cases) {
    float v[3] = {c.in[0], c.in[1], c.in[2]};
    EXPECT_EQ(Math_Vec3Normalize(v), c.length);
    float to[3] = {9, 9, 9};
    EXPECT_EQ(Math_Vec3NormalizeTo(c.in, to), c.length);
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(SameBits(v[i], c.out[i])) << c.in[0] << " " << i;
      EXPECT_TRUE(SameBits(to[i], c.out[i]));
    }
    // In place through the copying form gives the same bits.
    float self[3] = {c.in[0], c.in[1], c.in[2]};
    Math_Vec3NormalizeTo(self, self);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(SameBits(self[i], v[i]));
  }
}

TEST(MathSharedHelpers, NormalizeSumsInOrder) {
  // x*x + y*y + z*z in single precision, left to right, then one reciprocal.
  const float in[][3] = {{1e20f, 1, -1e20f}, {0.1f, 0.2f, 0.3f}, {16777216.0f, 1, 1}, {-7.5f, 1e-3f, 3.25f}};
  for (const auto& v : in) {
    float sum = v[0] * v[0];
    sum = sum + v[1] * v[1];
    sum = sum + v[2] * v[2];
    const float length = std::sqrt(sum);
    float copy[3] = {v[0], v[1], v[2]};
    EXPECT_TRUE(SameBits(Math_Vec3Normalize(copy), length));
    const float scale = length == 0.0f ? 1.0f : 1.0f / length;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(SameBits(copy[i], v[i] * scale));
  }
}

TEST(MathSharedHelpers, NormalizeNaN) {
  float v[3] = {kNaN, 1, 0};
  EXPECT_TRUE(std::isnan(Math_Vec3Normalize(v)));
  for (float f : v) EXPECT_TRUE(std::isnan(f));
}

TEST(MathSharedHelpers, Vec4EqualTable) {
  const struct {
    float a[4];
    float b[4];
    int32_t equal;
  } cases[] = {
      {{0, 1, 2, 3}, {-0.0f, 1, 2, 3}, 1},
      {{0, 1, 2, 3}, {0, 1, 2, 3.0000005f}, 0},
      {{kNaN, 1, 2, 3}, {kNaN, 1, 2, 3}, 0},
      {{0, 1, 2, kNaN}, {0, 1, 2, kNaN}, 0},
      {{1, 2, 3, 4}, {1, 2, 3, 5}, 0},
      {{-0.0f, -0.0f, -0.0f, -0.0f}, {0, 0, 0, 0}, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Math_Vec4Equal(c.a, c.b), c.equal);
    EXPECT_EQ(Math_Vec4Equal(c.b, c.a), c.equal);
  }
}

TEST(MathSharedHelpers, QuatRotatePointTable) {
  const float s = std::sin(static_cast<float>(M_PI) / 4), co = std::cos(static_cast<float>(M_PI) / 4);
  const struct {
    float q[4];
    float p[3];
  } cases[] = {
      {{0, 0, s, co}, {1, 0, 0}},
      {{0, 0, 0, 1}, {1.5f, -2, 3}},
      {{0.5f, 0.5f, 0.5f, 0.5f}, {1, 2, 3}},
      {{1, 2, 3, 4}, {1, -1, 0.5f}},      // not of unit length: used as passed
      {{0, 0, 0, 0}, {-0.0f, 0, 7}},
      {{0.1f, -0.7f, 0.3f, 0.6f}, {100, 1e-3f, -50}},
  };
  for (const auto& c : cases) {
    float out[3];
    Math_QuatRotatePoint(c.q, c.p, out);
    const double x = c.q[0], y = c.q[1], z = c.q[2], w = c.q[3];
    const double vx = c.p[0], vy = c.p[1], vz = c.p[2];
    const double e[3] = {
        vx + 2 * ((-(y * y) - z * z) * vx + (x * y - w * z) * vy + (w * y + x * z) * vz),
        vy + 2 * ((w * z + x * y) * vx + (-(x * x) - z * z) * vy + (y * z - w * x) * vz),
        vz + 2 * ((x * z - w * y) * vx + (y * z + w * x) * vy + (-(x * x) - y * y) * vz),
    };
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], e[i], 1e-4 * (1 + std::fabs(e[i])));
  }
  // The quarter turn about z takes x to y; the identity leaves the point's bits alone.
  float out[3];
  Math_QuatRotatePoint(cases[0].q, cases[0].p, out);
  EXPECT_NEAR(out[0], 0, 1e-6);
  EXPECT_NEAR(out[1], 1, 1e-6);
  EXPECT_EQ(out[2], 0);
  Math_QuatRotatePoint(cases[1].q, cases[1].p, out);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(SameBits(out[i], cases[1].p[i]));
  const float nanQ[4] = {kNaN, 0, 0, 1};
  Math_QuatRotatePoint(nanQ, cases[1].p, out);
  for (float f : out) EXPECT_TRUE(std::isnan(f));
}

}  // namespace
