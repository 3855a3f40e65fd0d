#pragma once
// What the entity state coders share: the offsets they test, the field tables' indexes built
// at start-up and the gap codes of chunk width 3.
#include <cstdint>

#include "net/delta.h"
#include "net/delta_tables.h"

constexpr int32_t kEntityTypeOffset = 4;
constexpr int32_t kEntityFlagsOffset = 8;
constexpr int32_t kEntityParentOffset = 220;
constexpr int32_t kEntityPositionFlagsOffset = 112;
constexpr int32_t kEntityChunkWidth = 3;

inline bool IsLinkedPositionCode(int32_t code) {
  return code == DF_LINKED_FLOAT || code == DF_LINKED_REL_X || code == DF_LINKED_REL_Y || code == DF_LINKED_REL_Z ||
         code == DF_LINKED_ANGLE;
}

// Fields coded against zero when the entity lost its parent.
inline bool IsParentRelativeCode(int32_t code) {
  return code == DF_LINKED_FLOAT || (code >= DF_LINKED_REL_X && code <= DF_LINKED_LONG_78);
}


// Per entity table: the bit of the field of each word of the entity state (0 when not coded;
// both words of an event field map to it) and masks of fields by their codes.
struct EntityTableIndex {
  uint64_t fieldBitOfWord[64];  // the bit of the field of each word (none when not coded)
  uint64_t secondPass;
  uint64_t linked;   // linked position codes: unchanged while the entity has a parent
  uint64_t ruled;    // codes whose differing words may still code the same value
  uint64_t parentRelative;  // coded against zero when the entity lost its parent
};

struct EntityTableIndexes {
  EntityTableIndex rows[DELTA_ROW_EVENT_ENTITY + 1];
  EntityTableIndexes();
};

// Built at start-up from the constant tables (no guard to test on every record).
extern const EntityTableIndexes g_entityTableIndexes;

inline const EntityTableIndex& EntityIndexOfRow(int32_t row) { return g_entityTableIndexes.rows[row]; }

// The gap codes of chunk width 3 for gaps 1..63: "1", or "0", the full chunks and the rest.
struct EntityGapCodes {
  uint32_t code[64]{};
  uint8_t bits[64]{};
  constexpr EntityGapCodes() {
    code[0] = 0;
    bits[0] = 0;
    for (int32_t gap = 1; gap < 64; ++gap) {
      int32_t rest = gap - 1;
      int32_t fullChunks = rest / 7;
      if (gap == 1) {
        code[gap] = 1;
        bits[gap] = 1;
        continue;
      }
      uint32_t ones = (1u << (3 * fullChunks)) - 1u;
      code[gap] = (ones << 1) | (static_cast<uint32_t>(rest - 7 * fullChunks) << (1 + 3 * fullChunks));
      bits[gap] = static_cast<uint8_t>(1 + 3 * (fullChunks + 1));
    }
  }
};
inline constexpr EntityGapCodes kEntityGapCodes{};
