#pragma once
// Identifier texts of the server's connection and migration code.
#include <cstdint>

#include "net/net_address.h"

void Com_Hex64ToString(uint64_t value, char* buffer, int32_t size);
void Com_Hex64ToStringLowFirst(uint64_t value, char* buffer);  // 17-byte buffer
void Com_Hex64FromString(const char* text, uint64_t* out);
void Com_Hex320ToString(const uint32_t* words, char* buffer);  // ten words, 81-byte buffer
// The 37-byte serialised common address of the address's online peer.
bool NET_SerializeCommonAddr(const NetAddress* address, uint8_t* buffer, int32_t extra);
