#pragma once
// Byte-order hooks of the message coders (the host is little-endian).
#include <cstdint>

struct SwapHooks {
  int16_t (*bigShort)(int16_t);
  int16_t (*littleShort)(int16_t);
  int32_t (*bigLong)(int32_t);
  int32_t (*littleLong)(int32_t);
  int64_t (*bigLong64)(int64_t);
  int64_t (*littleLong64)(int64_t);
  float (*bigFloat)(float);
  float (*littleFloat)(float);
};
extern SwapHooks g_swap;

void Swap_Init();
int64_t Com_LittleLong64(int64_t value);
