#pragma once
// Validation of changes to a player's persistent data: every changed value must respect the
// rule that its definition member names; values that break it are reverted or clamped.
#include <cstdint>

#include "core/structured_data.h"

enum StatValidationKind : int32_t {
  STAT_VALIDATE_NONE = 0,
  STAT_VALIDATE_UNCHANGED = 1,
  STAT_VALIDATE_RISE_CLAMPED = 2,  // may rise by at most the clamp, must not fall
  STAT_VALIDATE_NO_FALL = 3,
  STAT_VALIDATE_CHANGE_CLAMPED = 4,  // either way by at most the clamp, clamped
  STAT_VALIDATE_CHANGE_REVERTED = 5, // either way by at most the clamp, reverted
  STAT_VALIDATE_EXPERIENCE = 6,
};

// A changed byte range [start, end) of the buffer.
struct StatValidationRange {
  uint32_t start;
  uint32_t end;
};

constexpr uint32_t STAT_PLAYERDATA_BYTES = 37884;

void StatValidate_RegisterDvars();
// True when every validated value that the ranges touch passed.
bool StatValidate_PlayerData(const StructuredDataBuffer* reference, const StructuredDataBuffer* candidate,
                             const StatValidationRange* ranges, int32_t rangeCount);
bool StatValidate_WholePlayerData(uint8_t* reference, uint8_t* candidate);
