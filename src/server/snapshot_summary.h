#pragma once
// The per-frame summary record of a snapshot: two words, then 18 entries of 18 bytes.
#include <cstdint>

struct SnapshotSummaryEntry {
  uint16_t value0;
  uint8_t value2;
  uint8_t pad3;
  uint16_t values[7];  // the shorts at 4, 6, 8, 10, 12, 14, 16
};
static_assert(sizeof(SnapshotSummaryEntry) == 18);

struct SnapshotSummaryRecord {
  int32_t words[2];
  SnapshotSummaryEntry entries[18];
};
static_assert(sizeof(SnapshotSummaryRecord) == 332);
