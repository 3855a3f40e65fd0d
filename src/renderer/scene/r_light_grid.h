#pragma once
// The light grid's lookups: the row-and-column form, the tree form with its leaf bit streams,
// the two small lock-word caches and the colour decoders. The grid belongs to the world asset
// and is read-only; only the caches are shared between the threads that sample it.
#include <cstdint>

#include "database/assets/world.h"

constexpr int32_t LIGHT_GRID_CACHE_BUCKETS = 509;
constexpr int32_t LIGHT_GRID_DIRECTIONS = 56;
constexpr int32_t LIGHT_GRID_COLOR_BYTES = 168;

// One cell of a tree lookup.
struct LightGridTreeResult {
  uint32_t colorIndex;
  uint16_t lightSet;
  uint8_t traceFlags;  // bit 0 and bit 1
  uint8_t pad;
};
static_assert(sizeof(LightGridTreeResult) == 8, "light grid tree result");

// Nine spherical-harmonic vectors (red, green, blue, unused) in the order constant, x, y, z,
// xz, yz, xy, 3z^2-1, x^2-y^2.
struct LightGridSH {
  float v[9][4];
};

// The entries at (row, column, z), (row, column, z+1), (row, column+1, z), (row, column+1, z+1),
// each null when absent; clears *inside when the cell lies below a stored column.
void R_LightGridFetchRowEntries(const LightGrid* grid, const int32_t cell[3], const LightGridEntry* out[4],
                                uint8_t* inside);
// True when the cell's colour index is not 0.
bool R_LightGridTreeLookup(const LightGridTree* tree, uint16_t x, uint16_t y, uint16_t z, LightGridTreeResult* out);

void R_ClearLightGridCaches();
bool R_GridPointVisCacheFind(const float* position, uint8_t* bits);
void R_GridPointVisCacheStore(const float* position, uint8_t bits);

// The 168-byte record of a plain colour index.
const uint8_t* R_LightGridGetColorBytes(const LightGrid* grid, uint32_t colorIndex);
// Decodes one coefficient block; returns the bytes it takes (even).
uint32_t R_DecodeSHColor(int8_t threshold8, int8_t threshold16, const uint8_t* block, LightGridSH* out);
void R_EvaluateSHDirections(const LightGridSH* sh, uint8_t out[LIGHT_GRID_COLOR_BYTES]);

// The renderer's lighting directions; nothing in this program fills them, so they stay zero.
extern float g_lightGridDirections[LIGHT_GRID_DIRECTIONS][3];

// Grid coordinates of a position (clamped to the grid's range) and the fractions in its cell.
void R_LightGridCell(const float* position, int32_t cell[3], float fraction[3]);
