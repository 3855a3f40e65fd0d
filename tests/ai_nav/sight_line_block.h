#pragma once
// Sight-line variant data for the three-node test graph: one block on line 0 whose state
// selects the visibility pair (0, 1) and node 0's sky bit.
#include <cstdint>
#include <cstring>
#include <vector>

namespace sight_line_block {

// Three nodes; 1 and 2 see each other and node 2 is open to the sky.
constexpr const char* kGraph = "node 1 0 0 0\nnode 1 100 0 0\nnode 1 200 0 0\npair 1 2\nsky 2\n";

inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
  const size_t at = out.size();
  out.resize(at + 4);
  std::memcpy(out.data() + at, &v, 4);
}

struct Target {
  std::vector<uint16_t> runs;
  uint32_t variantBytes;
  std::vector<uint8_t> variants;  // variantBytes per variant
};

inline std::vector<uint8_t> Block(uint32_t lineMask, const std::vector<uint32_t>& keys, const Target (&targets)[3]) {
  std::vector<uint8_t> b;
  Put32(b, 0);  // size, filled below
  Put32(b, lineMask);
  Put32(b, static_cast<uint32_t>(keys.size()));
  for (uint32_t k : keys) Put32(b, k);
  for (const Target& t : targets) {
    Put32(b, static_cast<uint32_t>(t.runs.size() * 2));
    Put32(b, t.variantBytes);
    for (uint16_t r : t.runs) {
      b.push_back(static_cast<uint8_t>(r & 0xff));
      b.push_back(static_cast<uint8_t>(r >> 8));
    }
    b.insert(b.end(), t.variants.begin(), t.variants.end());
  }
  const uint32_t size = static_cast<uint32_t>(b.size());
  std::memcpy(b.data(), &size, 4);
  return b;
}

// Slot 0 decides: on, node 0 sees node 1 and node 0 is open to the sky; off, neither.
inline std::vector<uint8_t> WallBlock() {
  const Target targets[3] = {
      {{0, 1, 3}, 1, {0x04, 0x05}},  // pair bytes: bit 2 is (1, 2), bit 0 is (0, 1)
      {{}, 0, {}},                   // no visibility rows
      {{99, 1}, 1, {0x04, 0x05}},    // the sky byte after 3 x 33 exposure bytes
  };
  return Block(1, {0, 1}, targets);
}

}  // namespace sight_line_block
