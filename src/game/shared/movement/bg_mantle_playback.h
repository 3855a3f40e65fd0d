#pragma once
// What a client needs of a running mantle to play its animation: the mantle block of the player
// state in units and rates.
#include <cstdint>

struct MantlePlayback {
  int32_t netFlags;
  float speedScale;
  float distances[4];  // ledge xy, over xy, ledge z, over z
  int32_t endKind;
};
