// Context resets of the immediate context and the random-rotation image.
#include "renderer/backend/r_immediate.h"

#include <cmath>
#include <cstring>

#include "renderer/backend/r_device.h"
#include "renderer/backend/r_render_targets.h"

namespace {
ImmediateShaders s_shaders;
RenderImage* s_randomRotationImage;

// Round to nearest: the 16-bit float of a value of magnitude at most 1.
uint16_t ToHalf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const uint32_t sign = (bits >> 16) & 0x8000u;
  const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127 + 15;
  uint32_t mantissa = bits & 0x7FFFFFu;
  if (exponent <= 0) return static_cast<uint16_t>(sign);  // too small for these unit vectors' parts
  uint32_t half = (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13);
  if (mantissa & 0x1000u) ++half;  // carries into the exponent when the mantissa overflows
  return static_cast<uint16_t>(sign | half);
}

// 64 unit vectors: the four given ones first, then fixed turns of the golden angle.
struct RotationData {
  uint16_t values[2 * 64];
  RotationData() {
    const float first[4][2] = {{0.31885f, 0.94775f}, {0.81445f, -0.58008f}, {0.96533f, 0.26147f}, {0.65723f, 0.75342f}};
    for (int32_t i = 0; i < 64; ++i) {
      float c, s;
      if (i < 4) {
        c = first[i][0];
        s = first[i][1];
      } else {
        const double angle = 2.399963229728653 * i;
        c = static_cast<float>(std::cos(angle));
        s = static_cast<float>(std::sin(angle));
      }
      values[2 * i] = ToHalf(c);
      values[2 * i + 1] = ToHalf(s);
    }
  }
};
const RotationData& Rotations() {
  static const RotationData data;
  return data;
}

void Unbind(int32_t stage) {
  if (r_dx.immediateContext) r_dx.immediateContext->functions->setShader(r_dx.immediateContext, stage, nullptr);
  s_shaders.stages[stage] = nullptr;
}
}  // namespace

ImmediateShaders* R_GetImmediateShaders() { return &s_shaders; }

void R_UnbindVertexShader() { Unbind(R_SHADER_STAGE_VERTEX); }
void R_UnbindHullShader() { Unbind(R_SHADER_STAGE_HULL); }
void R_UnbindDomainShader() { Unbind(R_SHADER_STAGE_DOMAIN); }
void R_UnbindPixelShader() { Unbind(R_SHADER_STAGE_PIXEL); }

void R_UnbindInputLayout() {
  if (r_dx.immediateContext) r_dx.immediateContext->functions->setInputLayout(r_dx.immediateContext, nullptr);
  s_shaders.inputLayout = nullptr;
}

void R_CreateRandomRotationImage() {
  if (!r_dx.device) return;
  RenderImage* image = R_GetRenderImage(31, 4, 1);
  s_randomRotationImage = image;
  // The image set-up step has no body in this program: the record keeps its size.
  image->width = R_RANDOM_ROTATION_SIZE;
  image->height = R_RANDOM_ROTATION_SIZE;
  image->depth = 1;
}

void R_ForgetRandomRotationImage() { s_randomRotationImage = nullptr; }
RenderImage* R_GetRandomRotationImage() { return s_randomRotationImage; }
const uint16_t* R_GetRandomRotationData() { return Rotations().values; }
bool R_IsTechniqueType100(int32_t type) { return type == 100; }
