#pragma once
// Animated water textures: the magnitude of a wave field rebuilt from per-texel spectra by a
// two-dimensional transform whenever the water time moves.
#include <cstdint>

#include "platform/render_device.h"

constexpr int32_t R_WATER_MAX_TEXELS = 4096;
constexpr int32_t R_WATER_WAVE_TABLE_SIZE = 1024;

struct WaterStaging {
  DeviceObject* texture;
  uint16_t rowBytes;
  uint16_t rows;
};

struct WaterRecord {
  float lastTime;
  const float* amplitudeA;
  const float* amplitudeB;
  const float* frequency;  // angular frequency per texel
  int32_t width;
  int32_t height;
  DeviceObject* imageTexture;
  DeviceObject* imageView;
  WaterStaging staging;
  struct RenderImage* image;  // what materials sample
};

// False for a grid the transform cannot take: not square, not a power of two, smaller than
// 4 x 4 or larger than 64 x 64. Such a record is not updated and keeps its texture.
bool R_IsWaterGridUsable(const WaterRecord* water);
void R_UpdateWater(WaterRecord* water);
void R_Fft2D(float* real, float* imag, const WaterRecord* water);
void R_TransposeSquare(float* values, int32_t width);
// The texels of the last update (width x height bytes).
const uint8_t* R_GetWaterTexels();
const float* R_GetWaveTable();
