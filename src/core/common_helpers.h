#pragma once
// Small helpers shared across subsystems: the weapon definition table's owner, 64-bit decimal
// text, entity-state time shifts, the map path, packed pairs, and a few renderer helpers that
// live in the core.
#include <cstdint>

struct EntityState;

// The game module that built the weapon definition table (0 none). Releasing with the owner's
// token forgets the owner and empties the table; any other token leaves both alone.
void Com_SetWeaponDefsOwner(uint32_t token);
void Com_ReleaseWeaponDefs(uint32_t token);
uint32_t Com_GetWeaponDefsOwner();

constexpr int32_t COM_UINT64_TEXT_SIZE = 21;
void Com_FormatUInt64(uint64_t value, char* out);
void Com_ParseInt64(const char* text, int64_t* out);

// Adds the offset to the state's non-zero times (position and angle trajectory start times, the
// second time field, and for types 0, 4 and 105 the third), as the delta coders need.
void Com_ShiftRecordTimes(EntityState* state, int32_t offset);

// "maps/mp/<name>.d3dbsp" in a static 64-byte buffer ("" for a name that is not a plain name).
const char* Com_GetMapPath(const char* mapName);
char Com_GetDecimalPoint();

// An atlas frame number as the column and row fractions of an atlas of 2^lowBits by 2^highBits.
float Com_DecodePackedPair(uint32_t value, uint32_t lowBits, uint32_t highBits, float* low, float* lowStep,
                           float* high, float* highStep);

// ---- Renderer helpers (the water animation and the light grid; unused by the server) ----

// Unscaled in-place radix-2 transform of 2^log2Count points (4 to 256): inputs gathered by the
// 256-entry table of 8-bit reversals, rotations from the 128-entry table of (re, im) pairs.
void R_WaterFFT(float* real, float* imag, int32_t log2Count, const uint8_t* bitReverse, const float (*twiddles)[2]);

struct WaterTexelGrid {
  int32_t width;
  int32_t height;
  float bias;    // added under the root
  float offset;  // added to the root
};
void R_PackWaterTexels(uint8_t* out, const float* real, const float* imag, const WaterTexelGrid* grid);

struct LightReachShape {
  uint8_t type;  // 3: omni
  float direction[3];
  float origin[3];
  float radius;
  float cosHalfAngle;
  float cosFalloff;
};
bool R_IsPointInLightVolume(const LightReachShape* light, const float* point);
