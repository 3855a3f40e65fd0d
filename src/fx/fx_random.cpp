// The fixed random table, made once from a fixed generator so that every run sees the same
// values, and the seeds that index it.
#include "fx/fx_random.h"

#include <cmath>
#include <cstring>

#include "database/assets/effects.h"

namespace {

struct Table {
  float values[FX_RANDOM_TABLE_SIZE];
  Table() {
    uint64_t state = 0x2545f4914f6cdd1dull;
    for (float& value : values) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      uint32_t r = static_cast<uint32_t>(state >> 32);
      // The full 32 bits reach the mantissa, so its low 16 bits are as uniform as the value.
      float v = static_cast<float>(static_cast<double>(r) * (1.0 / 4294967296.0));
      value = v < 1.0f ? v : std::nextafter(1.0f, 0.0f);
    }
  }
};

const Table& GetTable() {
  static const Table table;
  return table;
}

uint32_t Index(uint32_t seed, int32_t slot) {
  return (seed % FX_RANDOM_SEED_COUNT) + static_cast<uint32_t>(slot) % FX_RANDOM_SLOT_COUNT;
}

}  // namespace

const float* FX_RandomTable() { return GetTable().values; }

float FX_RandomEntry(uint32_t seed, int32_t slot) { return GetTable().values[Index(seed, slot)]; }

uint32_t FX_Random16(uint32_t seed, int32_t slot) {
  uint32_t bits;
  std::memcpy(&bits, &GetTable().values[Index(seed, slot)], sizeof(bits));
  return bits & 0xffffu;
}

int32_t FX_RandomIntRange(const FxIntRange& range, uint32_t seed, int32_t slot) {
  int64_t spread = (static_cast<int64_t>(range.amplitude) + 1) * FX_Random16(seed, slot);
  return static_cast<int32_t>(range.base + (spread >> 16));
}

float FX_RandomFloatRange(const FxFloatRange& range, uint32_t seed, int32_t slot) {
  return range.base + range.amplitude * FX_RandomEntry(seed, slot);
}

uint32_t FX_ElemSeed(uint32_t sequence, uint32_t effectSeed, uint32_t seedOffset, int32_t msec) {
  // A birth time before zero still gives a seed within the table.
  int64_t sum = int64_t{sequence & 0xffu} * 10111 + effectSeed + seedOffset + msec;
  return static_cast<uint32_t>(((sum % FX_RANDOM_SEED_COUNT) + FX_RANDOM_SEED_COUNT) % FX_RANDOM_SEED_COUNT);
}

uint32_t FX_TrailElemSeed(uint32_t sequence, uint32_t effectSeed, uint32_t seedOffset) {
  return FX_ElemSeed(sequence, effectSeed, seedOffset, 0);
}
