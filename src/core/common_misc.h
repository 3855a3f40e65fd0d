#pragma once
// Small helpers of the common core: the built-in map table, the weighted sound alias pick,
// the packed normal decode, a string hash, local time, easing curves, the roll offset, the
// server frame-time statistics and the shared fill and copy.
#include <cstddef>
#include <cstdint>
#include <ctime>

struct BuiltinMap {
  const char* name;
  int32_t id;
  int32_t packBit;
};
constexpr int32_t BUILTIN_MAP_COUNT = 21;
// BUILTIN_MAP_COUNT rows and a last row with an empty name and -1 in both numbers.
extern const BuiltinMap g_builtinMaps[BUILTIN_MAP_COUNT + 1];

// The first map of the pack bit that is (or, with aliens false, is not) an aliens map; "".
const char* Com_GetFirstMapOfPack(int32_t packBit, bool aliens);
int32_t Com_GetMapCount();
// 0-based row of the name (case ignored), -1 when absent.
int32_t Com_GetMapIndex(const char* name);

// The weighted pick among sound alias entries: each entry's chance follows its weight, and
// with three or more entries the one played last is avoided. entries is an array of count
// records of stride bytes, each with a signed 32-bit play counter and a float weight at the
// given offsets. The pick's counter becomes the highest counter plus one. Null when count
// is 0.
uint8_t* Com_PickSoundAliasEntry(uint8_t* entries, int32_t count, size_t stride, size_t counterOffset,
                                 size_t weightOffset);
void Com_SetSoundAliasRandomState(uint32_t state);
// The zone loader's step for a sound alias field once the 8-byte name record it points to
// has been read: the field becomes the sound alias of that name (the sound type's default
// when no zone has one). A null field stays null.
void Com_ResolveSoundAliasRef(void** field);

// Bits 0-9, 10-19, 20-29 give x, y, z in -1..1; bits 30-31 give w = value / 3 (returned).
float Com_DecodePackedNormal(uint32_t packed, float* out, float* w);
int32_t Com_HashStringN(const char* text, int32_t maxLength);
// The local time of t (now when 0) into out; returns the time used.
int64_t Com_GetLocalTime(int64_t t, std::tm* out);
float Com_ParabolicEase(float x);
float Com_EaseOutSqrt(float x);
// Moves position along the right vector of (0, yaw, ease(fraction) * rollScale) by
// ease(fraction) * distance; returns the new z (0 and no change for fraction 0).
float Com_AddRollOffset(float* position, float yaw, float fraction, float rollScale, float distance);

struct FrameTimeStats {
  float totalMsec;
  int32_t frameCount;
  float longestMsec;
  int32_t overThresholdCount;
  float overThresholdMsec;
};
void Com_TrackFrameTime(float msec);
void Com_GetFrameTimeStats(FrameTimeStats* out);
void Com_ResetFrameTimeStats();

bool Com_IntsEqual(int32_t a, int32_t b);
void Com_FillBytes(void* dest, int32_t value, size_t count);
void Com_CopyBytes(void* dest, const void* src, size_t count);
