#pragma once
// The immediate context's resets before zones unload, and the random-rotation image.
#include <cstdint>

#include "platform/render_device.h"

struct RenderImage;

constexpr int32_t R_SHADER_STAGE_VERTEX = 0;
constexpr int32_t R_SHADER_STAGE_HULL = 1;
constexpr int32_t R_SHADER_STAGE_DOMAIN = 2;
constexpr int32_t R_SHADER_STAGE_PIXEL = 3;

// The shaders and layout last set on the immediate context (null once unbound).
struct ImmediateShaders {
  DeviceObject* stages[4];
  DeviceObject* inputLayout;
};
ImmediateShaders* R_GetImmediateShaders();

void R_UnbindVertexShader();
void R_UnbindHullShader();
void R_UnbindDomainShader();
void R_UnbindPixelShader();
void R_UnbindInputLayout();

constexpr int32_t R_RANDOM_ROTATION_SIZE = 8;
void R_CreateRandomRotationImage();
void R_ForgetRandomRotationImage();
RenderImage* R_GetRandomRotationImage();
// The 64 (cos, sin) pairs of the image as 16-bit floats.
const uint16_t* R_GetRandomRotationData();
bool R_IsTechniqueType100(int32_t type);
