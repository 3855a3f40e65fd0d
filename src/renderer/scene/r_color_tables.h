#pragma once
// Colour look-up tables of the post stage: the colour-blindness correction volume (32^3) and six
// colour-grading volumes (16^3). The colours are worked out here; only the upload needs a device.
#include <cstdint>

constexpr int32_t R_DALTONIZE_SIZE = 32;
constexpr int32_t R_GRADING_SIZE = 16;
constexpr int32_t R_GRADING_SLOTS = 6;
constexpr int32_t R_GRADING_TEXELS = R_GRADING_SIZE * R_GRADING_SIZE * R_GRADING_SIZE;
constexpr int32_t R_IMAGE_SLOT_DALTONIZE = 24;
constexpr int32_t R_IMAGE_SLOT_GRADING_FIRST = 25;  // "$macroclut0".."$macroclut5": 25-30

struct GradingZone {
  float exponent[3];
  float desaturation;
  float gain[3];
  float offset[3];
};
struct ColorGradingParams {
  float shadowStart, shadowScale;
  float highlightStart, highlightScale;
  float midCentre, midHalfWidth, midScale;
  GradingZone zones[3];  // shadows, midtones, highlights
};
struct ColorGradingSlot {
  bool hasTexture;
  ColorGradingParams params;
  uint8_t key;  // 255 after a reset
};

// type 1 protanopia, 2 deuteranopia, 3 tritanopia; out holds red, green, blue and alpha.
void R_DaltonizeColor(const float* colour, int32_t type, float strength, float* out);
int32_t R_DaltonizeKey(int32_t type, int32_t variant, float strength);
// 32^3 RGBA8 texels, x fastest, with the given row and slice pitches (bytes).
void R_FillDaltonizeTexels(uint8_t* texels, uint32_t rowPitch, uint32_t slicePitch, int32_t type, float strength);
void R_InitDaltonize();
void R_BuildDaltonizeTable(int32_t type, int32_t variant, float strength);
void R_ShutdownDaltonize();
// A device release forgets the texture without releasing it: the image's own release frees it.
void R_ForgetDaltonizeImage();
int32_t R_GetDaltonizeKey();

// Packed colours: red bits 0-7, green 8-15, blue 16-23.
void R_GradeColors(uint32_t* out, const float (*colours)[3], int32_t count, const ColorGradingParams& params);
// The 4,096 lattice colours in texel order (red fastest), filled once at start.
const float (*R_GetGradingLattice())[3];
ColorGradingSlot* R_GetColorGradingSlot(int32_t slot);
void R_BuildColorGradingTable(int32_t slot);
void R_ResetColorGradingSlots();

// The textures the tables are written into. Without a device nothing is created or mapped;
// tests install their own.
struct ColorTableTextures {
  bool (*create)(int32_t imageSlot, const char* name, int32_t size);
  uint8_t* (*map)(int32_t imageSlot, uint32_t* rowPitch, uint32_t* slicePitch);
  void (*unmap)(int32_t imageSlot);
  void (*release)(int32_t imageSlot);
};
void R_SetColorTableTexturesForTest(const ColorTableTextures* textures);
