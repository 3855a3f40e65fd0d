// Feeds arbitrary leaf streams, child masks, index widths, cells and coefficient blocks to the
// light grid's tree lookup and colour decoder, as a damaged world asset would hold them.
#include <cstdint>
#include <cstring>
#include <vector>

// The grid writer of the test tree.
#include "../tests/renderer/light_grid_writer.h"
#include "renderer/scene/r_light_grid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Header: child mask, colour width, light-set width (4 bytes each), two thresholds, a cell
  // (x, y, z bytes); the leaf stream follows, and doubles as a coefficient block.
  constexpr size_t kHeader = 1 + 8 + 2 + 3;
  if (size < kHeader) return 0;
  uint32_t colorBits, lightSetBits;
  std::memcpy(&colorBits, data + 1, 4);
  std::memcpy(&lightSetBits, data + 5, 4);
  const int8_t threshold8 = static_cast<int8_t>(data[9]), threshold16 = static_cast<int8_t>(data[10]);
  const uint16_t x = data[11] % 8, y = data[12] % 8, z = data[13] % 2;
  // Exact-size leaf data, so a read past it is reported.
  const std::vector<uint8_t> leaf(data + kHeader, data + size);
  LightGridWriter w;
  w.RawLeaf(data[0], leaf, colorBits, lightSetBits);
  R_ClearLightGridCaches();
  LightGridTreeResult r;
  R_LightGridTreeLookup(&w.grid.tree, x, y, z, &r);
  R_LightGridTreeLookup(&w.grid.tree, x, y, z, &r);  // again through the block cache
  // A coefficient block takes at most 2 + 3 x 18 bytes.
  if (leaf.size() >= 56) {
    LightGridSH sh;
    const uint32_t used = R_DecodeSHColor(threshold8, threshold16, leaf.data(), &sh);
    if (used > 56 || (used & 1)) __builtin_trap();
    uint8_t out[LIGHT_GRID_COLOR_BYTES];
    R_EvaluateSHDirections(&sh, out);
  }
  return 0;
}
