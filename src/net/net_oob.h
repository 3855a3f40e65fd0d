#pragma once
// Out-of-band packets: the 32-bit value -1, then a text command or a raw payload, outside
// any net channel; at most 2048 bytes.
#include <cstdint>

#include "net/net_address.h"

constexpr int32_t NET_MAX_OOB_PACKET = 2048;

bool NET_SendOutOfBandData(int32_t source, const NetAddress* to, const uint8_t* bytes, int32_t length);
// The text with its terminator is the payload.
bool NET_SendOutOfBandText(int32_t source, const NetAddress* to, const char* text);
