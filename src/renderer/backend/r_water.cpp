// Water surface simulation.
#include "renderer/backend/r_water.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/common_helpers.h"
#include "renderer/backend/r_device.h"
#include "renderer/backend/r_loading_hooks.h"

namespace {
float s_real[R_WATER_MAX_TEXELS];
float s_imag[R_WATER_MAX_TEXELS];
uint8_t s_texels[R_WATER_MAX_TEXELS];

// One period of the sine: the entry 255 past a phase is (nearly) its cosine. The transform's
// tables are the 8-bit bit reversal and the rotations e^(+2 pi i m / 256) that it expects.
struct WaterTables {
  float wave[R_WATER_WAVE_TABLE_SIZE];
  uint8_t bitReverse[256];
  float twiddles[128][2];
  WaterTables() {
    const double pi = 3.14159265358979323846;
    for (int32_t i = 0; i < R_WATER_WAVE_TABLE_SIZE; ++i)
      wave[i] = static_cast<float>(std::sin(2.0 * pi * i / R_WATER_WAVE_TABLE_SIZE));
    for (int32_t i = 0; i < 256; ++i) {
      uint8_t r = 0;
      for (int32_t b = 0; b < 8; ++b)
        if (i & (1 << b)) r = static_cast<uint8_t>(r | (0x80 >> b));
      bitReverse[i] = r;
    }
    for (int32_t m = 0; m < 128; ++m) {
      twiddles[m][0] = static_cast<float>(std::cos(2.0 * pi * m / 256.0));
      twiddles[m][1] = static_cast<float>(std::sin(2.0 * pi * m / 256.0));
    }
  }
};
const WaterTables& Tables() {
  static const WaterTables tables;
  return tables;
}

int32_t Log2(int32_t width) {
  int32_t n = 0;
  while ((1 << n) < width) ++n;
  return n;
}

// A non-negative remainder, for negative times and frequencies too.
int32_t Phase(int64_t k) {
  int64_t r = k % R_WATER_WAVE_TABLE_SIZE;
  return static_cast<int32_t>(r < 0 ? r + R_WATER_WAVE_TABLE_SIZE : r);
}
}  // namespace

const uint8_t* R_GetWaterTexels() { return s_texels; }
const float* R_GetWaveTable() { return Tables().wave; }

bool R_IsWaterGridUsable(const WaterRecord* water) {
  const int32_t w = water->width;
  return w == water->height && w >= 4 && w <= 64 && (w & (w - 1)) == 0;
}

void R_TransposeSquare(float* values, int32_t width) {
  // Four-by-four blocks: the diagonal blocks in place, the others swapped with their mirrors.
  for (int32_t by = 0; by < width; by += 4) {
    for (int32_t bx = by; bx < width; bx += 4) {
      for (int32_t y = 0; y < 4 && by + y < width; ++y) {
        for (int32_t x = 0; x < 4 && bx + x < width; ++x) {
          const int32_t r = by + y, c = bx + x;
          if (bx == by && c <= r) continue;
          float t = values[r * width + c];
          values[r * width + c] = values[c * width + r];
          values[c * width + r] = t;
        }
      }
    }
  }
}

void R_Fft2D(float* real, float* imag, const WaterRecord* water) {
  const WaterTables& t = Tables();
  const int32_t n = Log2(water->width);
  for (int32_t pass = 0; pass < 2; ++pass) {
    for (int32_t row = 0; row < water->height; ++row)
      R_WaterFFT(real + row * water->width, imag + row * water->width, n, t.bitReverse, t.twiddles);
    R_TransposeSquare(real, water->width);
    R_TransposeSquare(imag, water->width);
  }
}

void R_UpdateWater(WaterRecord* water) {
  if (!R_IsWaterGridUsable(water)) return;
  const WaterTables& t = Tables();
  const int32_t count = water->width * water->height;
  const float time = water->lastTime;
  for (int32_t i = 0; i < count; ++i) {
    const float omega = water->frequency[i];
    if (omega == 0.0f) {
      s_real[i] = 0.0f;
      s_imag[i] = 0.0f;
      continue;
    }
    const int64_t k = static_cast<int64_t>(time * 162.97466f * omega);
    s_real[i] = t.wave[Phase(k + 255)] * water->amplitudeA[i];
    s_imag[i] = t.wave[Phase(k)] * water->amplitudeB[i];
  }
  R_Fft2D(s_real, s_imag, water);
  const WaterTexelGrid grid = {water->width, water->height, FLT_MIN, 0.0f};
  R_PackWaterTexels(s_texels, s_real, s_imag, &grid);

  if (!r_dx.device || !water->staging.texture) return;
  RenderContext* context = r_dx.immediateContext;
  R_AcquireDeviceLock();
  auto* mapped = static_cast<uint8_t*>(context->functions->map(context, water->staging.texture, 2));
  // Rows past the grid's texels are not copied from beyond the buffer.
  const int32_t rows = water->staging.rowBytes ? std::min<int32_t>(water->staging.rows, count / water->staging.rowBytes) : 0;
  if (mapped) {
    // The staging rows are packed: the mapped pitch is the row's byte count.
    for (int32_t r = 0; r < rows; ++r)
      std::memcpy(mapped + r * water->staging.rowBytes, s_texels + r * water->staging.rowBytes, water->staging.rowBytes);
  }
  context->functions->unmap(context, water->staging.texture);
  context->functions->copyResource(context, water->imageTexture, water->staging.texture);
  context->functions->generateMips(context, water->imageView);
  R_ReleaseDeviceLock();
}
