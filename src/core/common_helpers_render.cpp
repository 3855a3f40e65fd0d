// Renderer helpers kept in the core: the water animation's transform and texel packing, and the
// light-grid volume test. The server never draws; these only have to be right.
#include <cmath>

#include "core/common_helpers.h"
#include "core/math.h"

// Computes an unnormalised FFT of 4 to 256 points in place; for other sizes it returns with both
// arrays untouched. The input is copied to work in reversed order first, so overwriting real and
// imag at the end loses nothing. Division by the texel count is left to R_PackWaterTexels.
void R_WaterFFT(float* real, float* imag, int32_t log2Count, const uint8_t* bitReverse, const float (*twiddles)[2]) {
  if (log2Count < 2 || log2Count > 8) return;
  const int32_t n = 1 << log2Count;
  float work[512];  // (re, im) pairs
  for (int32_t i = 0; i < n; ++i) {
    // The shift cuts an 8-bit reversal down to log2Count bits: for 8 points, index 1 reversed over
    // 8 bits is 128, and 128 >> 5 is 4.
    int32_t from = bitReverse[i] >> (8 - log2Count);
    work[2 * i] = real[from];
    work[2 * i + 1] = imag[from];
  }
  // The first two stages as one 4-point pass; its rotation is +i.
  for (int32_t j = 0; j < n; j += 4) {
    float* x = &work[2 * j];
    float b0r = x[0] + x[2], b0i = x[1] + x[3];
    float b1r = x[0] - x[2], b1i = x[1] - x[3];
    float b2r = x[4] + x[6], b2i = x[5] + x[7];
    float b3r = x[4] - x[6], b3i = x[5] - x[7];
    x[0] = b0r + b2r;
    x[1] = b0i + b2i;
    x[4] = b0r - b2r;
    x[5] = b0i - b2i;
    // i * b3 = (-b3i, b3r)
    x[2] = b1r - b3i;
    x[3] = b1i + b3r;
    x[6] = b1r + b3i;
    x[7] = b1i - b3r;
  }
  for (int32_t h = 4; h < n; h *= 2) {
    for (int32_t block = 0; block < n; block += 2 * h) {
      for (int32_t k = 0; k < h; ++k) {
        // The index spreads h rotations evenly over 128 table entries: h = 4 reads entries 0, 32,
        // 64 and 96, h = 128 reads them all.
        const float* w = twiddles[k * 128 / h];
        float* a = &work[2 * (block + k)];
        float* b = &work[2 * (block + k + h)];
        float tr = w[0] * b[0] - w[1] * b[1];
        float ti = w[0] * b[1] + w[1] * b[0];
        float ar = a[0], ai = a[1];
        a[0] = ar + tr;
        a[1] = ai + ti;
        b[0] = ar - tr;
        b[1] = ai - ti;
      }
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    real[i] = work[2 * i];
    imag[i] = work[2 * i + 1];
  }
}

void R_PackWaterTexels(uint8_t* out, const float* real, const float* imag, const WaterTexelGrid* grid) {
  const int32_t count = grid->width * grid->height;
  if (count <= 0) return;
  const float scale = 1.0f / static_cast<float>(count);
  for (int32_t i = 0; i < count; ++i) {
    float v = (std::sqrt(real[i] * real[i] + grid->bias + imag[i] * imag[i]) + grid->offset) * scale;
    // The negated test also turns NaN into 0, since NaN fails every > comparison.
    if (!(v > 0.0f)) v = 0.0f;
    if (v > 1.0f) v = 1.0f;
    // The cast truncates, so 1.0 gives 255 and still fits the byte, while 0.5 gives 127.
    out[i] = static_cast<uint8_t>(v * 255.999f);
  }
}

bool R_IsPointInLightVolume(const LightReachShape* light, const float* point) {
  float v[3];
  Math_Vec3Sub(light->origin, point, v);
  float distSq = Math_Vec3LengthSq(v);
  if (!(distSq < light->radius * light->radius)) return false;
  if (light->type == 3) return true;
  float a = light->cosHalfAngle;
  float b = light->cosFalloff;
  if (b <= -a) return true;
  float along = Math_Vec3Dot(v, light->direction);
  // Comparing squares avoids a root but loses the sign, hence the separate test of along. It
  // relies on direction having unit length.
  if (b == 1.0f) return along > 0.0f && a * a * distSq <= along * along;
  // This is cos(A + B) from the two cosines: 30 and 15 degrees give 0.8365 - 0.1294 = 0.7071, the
  // cosine of 45 degrees.
  float widened = a * b - std::sqrt((1.0f - a * a) * (1.0f - b * b));
  if (widened <= 0.0f) return along <= light->radius * widened;
  return along > 0.0f && widened * widened * distSq <= along * along;
}
