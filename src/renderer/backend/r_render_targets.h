#pragma once
// Render targets, the images behind them and the format helpers. Targets are made after the
// device and after every reset; the server has no device, so none is ever made.
#include <cstdint>

#include "platform/render_device.h"

constexpr int32_t R_RENDER_IMAGE_COUNT = 396;
constexpr int32_t R_RENDER_TARGET_COUNT = 384;
constexpr int32_t R_RENDER_TARGET_NONE = 385;

enum RenderTargetId : int32_t {
  R_RENDERTARGET_SAVED_SCREEN = 0,
  R_RENDERTARGET_FRAME_BUFFER = 1,
  R_RENDERTARGET_SCENE = 2,
  R_RENDERTARGET_SCENE_PINGPONG = 3,
  R_RENDERTARGET_RESOLVED_POST_SUN = 4,
  R_RENDERTARGET_RESOLVED_SCENE = 5,
  R_RENDERTARGET_FLOAT_Z = 6,
  R_RENDERTARGET_PINGPONG_0 = 7,
  R_RENDERTARGET_PINGPONG_1 = 8,
  R_RENDERTARGET_FRAME_BUFFER_PINGPONG = 9,
  R_RENDERTARGET_SMAA_EDGES = 10,
  R_RENDERTARGET_SMAA_BLEND = 11,
  R_RENDERTARGET_PIP_SCENE = 12,
  R_RENDERTARGET_PIP_SCENE_FLOAT_Z = 13,
  R_RENDERTARGET_PIP_SCENE_PINGPONG = 14,
  R_RENDERTARGET_PIP_FINAL_SCENE = 15,
  R_RENDERTARGET_PIP_SCENE_NODEPTH = 16,
  R_RENDERTARGET_PIP_SCENE_PINGPONG_NODEPTH = 17,
  R_RENDERTARGET_PIP_FINAL_SCENE_NODEPTH = 18,
  R_RENDERTARGET_POST_EFFECT_0 = 19,
  R_RENDERTARGET_POST_EFFECT_1 = 20,
  R_RENDERTARGET_SHADOWMAP_LARGE = 21,
  R_RENDERTARGET_SHADOWMAP_SMALL = 22,
  R_RENDERTARGET_SSAO_LUMINANCE = 23,
  R_RENDERTARGET_SSAO_LUMINANCE_VBLUR = 24,
  R_RENDERTARGET_HDR_POSTFX_0 = 25,
  R_RENDERTARGET_HDR_POSTFX_1 = 26,
  R_RENDERTARGET_HDR_PINGPONG = 27,
  R_RENDERTARGET_HDR_POSTFX_FP32_0 = 28,
  R_RENDERTARGET_HDR_POSTFX_FP32_1 = 29,
  R_RENDERTARGET_SCENE_R16G16F = 30,
  R_RENDERTARGET_SCENE_R16F_MIP1_PING = 31,
  R_RENDERTARGET_SCENE_R16F_MIP1_PONG = 32,
  R_RENDERTARGET_HDR_SCENE_MIPMAP = 33,
  R_RENDERTARGET_HDR_SCENE_MIP0 = 34,
  R_RENDERTARGET_HDR_SCENE_MIP1_TEMP = 38,
  R_RENDERTARGET_GLARE_MIP1_PING = 41,
  R_RENDERTARGET_GLARE_MIP1_PONG = 42,
  R_RENDERTARGET_HDR_SCENE_R11G11B10_MIPMAP = 43,
  R_RENDERTARGET_HDR_SCENE_R11G11B10_MIP2 = 44,
  R_RENDERTARGET_HDR_SCENE_R11G11B10_MIP2_TEMP = 50,
  R_RENDERTARGET_DEPTH_BLUR_0 = 56,
  R_RENDERTARGET_DEPTH_BLUR_1 = 57,
  R_RENDERTARGET_SCENE_LUMINANCE_64 = 58,
  R_RENDERTARGET_SCENE_LUMINANCE = 61,
  R_RENDERTARGET_SCENE_VELOCITY = 62,
  R_RENDERTARGET_SCENE_VELOCITY_PASS0_TEMP = 63,
  R_RENDERTARGET_SCENE_VELOCITY_PASS0 = 64,
  R_RENDERTARGET_SCENE_VELOCITY_PASS1 = 65,
  R_RENDERTARGET_DYNAMIC_IRIS_EXPOSURE_0 = 66,
  R_RENDERTARGET_DYNAMIC_IRIS_EXPOSURE_1_PIP = 69,
  R_RENDERTARGET_SCENE_NODEPTH = 70,
  R_RENDERTARGET_SCENE_PINGPONG_NODEPTH = 71,
  R_RENDERTARGET_CACHED_SPOT_BSP_ONLY_0 = 72,
  R_RENDERTARGET_CACHED_SPOT_0 = 88,
  R_RENDERTARGET_CACHED_SUN_0 = 104,
};

// One entry of the image name table.
struct RenderImage {
  DeviceObject* texture;
  DeviceObject* view;
  uint8_t categoryA;
  uint8_t categoryB;
  uint16_t width;
  uint16_t height;
  uint16_t depth;
  const char* name;
};

struct RenderTarget {
  RenderImage* image;
  DeviceObject* renderTargetView;
  DeviceObject* depthStencilView;
  DeviceObject* secondView;
  uint32_t width;
  uint32_t height;
  uint32_t format;
};

const char* R_GetRenderImageName(int32_t index);
RenderImage* R_GetRenderImage(int32_t index, uint8_t categoryA, uint8_t categoryB);
// The record of a target id 0..384 (384 is never a target); null for any other value.
RenderTarget* R_GetRenderTarget(int32_t id);

uint32_t R_GetImageByteSize(uint32_t format, uint32_t width, uint32_t height, uint32_t depth);
uint32_t R_GetSrgbFormat(uint32_t format);
uint32_t R_GetTypedFormat(uint32_t format);

// The image set-up calls of the creation kinds: flag word = caller flags | the kind's bits.
void R_SetupRenderImage(RenderImage* image, uint32_t width, uint32_t height, uint32_t flags, uint32_t format);
void R_SetupDepthImage(RenderImage* image, uint32_t width, uint32_t height, uint32_t flags, uint32_t format);
void R_SetupResolveImage(RenderImage* image, uint32_t width, uint32_t height, uint32_t flags, uint32_t format);
void R_SetupMipChainImage(RenderImage* image, uint32_t width, uint32_t height, uint32_t format);
// Creation kinds: 0 depth, 1-3 render, 4-5 resolve (a second view in the sRGB format), 6 mip chain.
void R_CreateRenderTarget(RenderTarget* target, int32_t imageIndex, uint32_t width, uint32_t height,
                          uint32_t mipFlags, uint32_t format, int32_t kind);
void R_CreateRenderTargets();
void R_ReleaseRenderTargets();
void R_CreateDefaultDepthImage();
void R_ForgetDefaultDepthImage();
bool R_SpotShadowCacheCreated();
bool R_SunShadowCacheCreated();
RenderImage* R_GetDefaultDepthImage();
