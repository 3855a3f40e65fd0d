#pragma once
// One frame of client input: 15 words with the server time first. The coders address the
// rest by byte offset (16-bit and 8-bit values live at fixed offsets inside the words).
#include <cstdint>

struct UserCmd {
  int32_t serverTime;
  int32_t buttons;  // command flags
  uint8_t fields[52];
};
static_assert(sizeof(UserCmd) == 60);
