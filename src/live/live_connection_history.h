#pragma once
// The connection history kept in the player data (this machine's device slot, its bandwidth
// figures and host failures, quits) and the XP multiplier time left for menus. Every read and
// write goes to controller 0's loaded player data; without it, or when the loaded definition
// lacks a field, nothing is written and nothing raises.
#include <cstdint>

#include "core/structured_data.h"

constexpr int32_t LIVE_DEVICE_SLOTS = 3;
constexpr uint8_t LIVE_NO_DEVICE_SLOT = 255;
// Bandwidth figures are stored in units of 16,384 in one byte.
constexpr int32_t LIVE_BANDWIDTH_UNIT = 16384;
constexpr int32_t LIVE_BANDWIDTH_CAP = 255 * LIVE_BANDWIDTH_UNIT;
constexpr int32_t LIVE_BANDWIDTH_HISTORY = 16;

// A cursor at a node of controller 0's player data, from the root of group `kind`, by a
// dotted path of member names and array numbers ("deviceConnectionHistory.1.onWifi"). False,
// without raising, when no player data is loaded, the content defines none or a step fails.
bool Live_OpenPlayerDataNode(int32_t kind, const char* path, StructuredDataCursor* cursor, uint8_t** data);
// Reads an int, byte, short or bool leaf as a number; false for other nodes.
bool Live_ReadPlayerDataNumber(const StructuredDataCursor* cursor, const uint8_t* data, int32_t* out);
// Writes an int, byte, short or bool leaf; false when the node is none of those or the value
// does not fit. A changed value marks the player data for upload.
bool Live_WritePlayerDataNumber(const StructuredDataCursor* cursor, uint8_t* data, int32_t value);
// Both by path from group `kind`; the read answers `fallback` when the node is missing.
int32_t Live_GetPlayerDataNumber(int32_t kind, const char* path, int32_t fallback);
bool Live_SetPlayerDataNumber(int32_t kind, const char* path, int32_t value);

// This machine's slot among the three device slots (0..2), or 255 while it cannot be known.
int32_t Live_GetDeviceSlot();
void Live_ResetDeviceSlot(int32_t slot);
void Live_ClearHostFailureBit(int32_t bit);
// Live_RecordBandwidth (download, upload) is declared in live/live_stats_layer.h.
void Live_RecordQuit(int32_t controller);
// Seconds of XP (and weapon XP) multiplier time left for the local player of that name; 0 for
// any other name or without player data.
int32_t Live_GetRemainingXpMultiplierTime(const char* playerName);
int32_t Live_GetRemainingWeaponXpMultiplierTime(const char* playerName);
// Asks for the adapter address of that index (the answer is not needed); always 0.
int32_t Live_QueryAdapterInfo(int32_t index);

// Tests: forget the device slot found so far.
void Live_ForgetDeviceSlotForTest();
