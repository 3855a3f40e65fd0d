#pragma once
// The build and protocol numbers: a client must match the network protocol to connect, and
// a saved game state is restored only by a server of the same save protocol.
#include <cstdint>

constexpr int32_t BUILD_NUMBER = 7;
constexpr int32_t BASE_PROTOCOL = 15215;
// The patch versions folded in when no patch fastfile is loaded.
constexpr int32_t NO_PATCH_NETWORK_VERSION = 32766;
constexpr int32_t NO_PATCH_SAVE_VERSION = 32767;

int32_t Com_GetBuildNumber();
// "7 Thu Jan 16 11:42:08 2014"
const char* Com_GetBuildString();
// "11:42:08Jan 16 2014": the build's time, then its date (19 characters).
const char* Com_GetBuildTimeAndDate();
int32_t Com_GetBaseProtocol();
// (patch version << 16) + base protocol; 2147367791 without a patch.
int32_t Com_GetNetworkProtocol();
// (patch version << 16) + base protocol; 2147433327 without a patch.
int32_t Com_GetSaveProtocol();
