#pragma once
// The player state shared by server, game and movement. The delta coders address its fields
// by byte offset only; their meaning belongs to the game rules.
#include <cstdint>

struct PlayerState {
  int32_t commandTime;
  uint8_t fields[13052];
};
static_assert(sizeof(PlayerState) == 13056);

// Sub-records carried inside the player state.
constexpr int32_t PS_SUBRECORD_A_OFFSET = 3752;
constexpr int32_t PS_SUBRECORD_A_SIZE = 40;
constexpr int32_t PS_SUBRECORD_A_COUNT = 32;
constexpr int32_t PS_SUBRECORD_B_OFFSET = 5048;
constexpr int32_t PS_SUBRECORD_B_SIZE = 168;
constexpr int32_t PS_SUBRECORD_B_COUNT = 45;  // a list of 30, then a list of 15 at 10088
constexpr int32_t PS_PACKED_OMNVARS_OFFSET = 12608;
constexpr int32_t PS_PACKED_OMNVARS_MAX = 47;
static_assert(PS_SUBRECORD_B_OFFSET + PS_SUBRECORD_B_SIZE * PS_SUBRECORD_B_COUNT <= 13056);
static_assert(PS_PACKED_OMNVARS_OFFSET + 8 * PS_PACKED_OMNVARS_MAX <= 12992);
