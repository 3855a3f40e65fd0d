/*
 * Looks up built-in maps, picks sound alias entries by weight, decodes packed normals, hashes
 * text, and computes easing curves and frame-time totals. Two pieces of state outlive a call. The
 * random state is advanced by each draw of the alias pick and can be set from outside to repeat a
 * sequence. The frame statistics grow with every tracked frame until they are reset; reading them
 * hands out a copy and clears nothing.
 */
#include "core/common_misc.h"

#include <cmath>
#include <cstring>

#include "core/dvar.h"
#include "core/math.h"
#include "core/strings.h"
#include "database/asset_lookup.h"

// Row order matters: Com_GetFirstMapOfPack returns the first match, so pack bit 16 gives
// mp_scrapyard_ns without aliens and mp_alien_bunker with them. Its loop ends only at the empty
// name, which therefore has to stay last.
const BuiltinMap g_builtinMaps[BUILTIN_MAP_COUNT + 1] = {
    {"mp_quarry", 1, 2},      {"mp_depot", 2, 2},          {"mp_islet", 3, 2},         {"mp_foundry", 4, 2},
    {"mp_outpost", 5, 2},     {"mp_ravine", 6, 2},         {"mp_refinery", 7, 2},      {"mp_ruins", 8, 2},
    {"mp_glacier", 9, 2},     {"mp_stadium", 10, 2},       {"mp_lowtown", 11, 2},      {"mp_tower", 12, 2},
    {"mp_village", 13, 2},    {"mp_factory", 14, 2},       {"mp_alien_harbor", 15, 2}, {"mp_summit_new", 16, 2},
    {"mp_alien_bunker", 17, 16}, {"mp_scrapyard_ns", 18, 16}, {"mp_fl_delta", 19, 16}, {"mp_fl_thunder", 20, 16},
    {"mp_marsh", 21, 16},     {"", -1, -1},
};

namespace {
uint32_t s_aliasRandomState;
FrameTimeStats s_frameStats;
constexpr float kDefaultFrameThreshold = 50.0f;

// Aliens maps are named with this prefix (the file system's rule).
bool IsAliensMapName(const char* name) { return I_CompareNoCaseN(name, "mp_alien_", 9) == 0; }

// A linear congruential step that relies on unsigned wrap-around. Bits 16 to 30 are returned, so
// the range is 0 to 32767; state 0 gives 38.
int32_t AliasRandom() {
  s_aliasRandomState = s_aliasRandomState * 214013u + 2531011u;
  return static_cast<int32_t>((s_aliasRandomState >> 16) & 0x7FFF);
}

int32_t& CounterOf(uint8_t* entry, size_t offset) { return *reinterpret_cast<int32_t*>(entry + offset); }
// Copying the bytes reads the weight without needing the record to be aligned for a float.
float WeightOf(const uint8_t* entry, size_t offset) {
  float w;
  std::memcpy(&w, entry + offset, sizeof(w));
  return w;
}
}  // namespace

const char* Com_GetFirstMapOfPack(int32_t packBit, bool aliens) {
  for (int32_t i = 0; g_builtinMaps[i].name[0]; ++i) {
    if (g_builtinMaps[i].packBit == packBit && IsAliensMapName(g_builtinMaps[i].name) == aliens)
      return g_builtinMaps[i].name;
  }
  return "";
}

int32_t Com_GetMapCount() { return BUILTIN_MAP_COUNT; }

int32_t Com_GetMapIndex(const char* name) {
  for (int32_t i = 0; i < BUILTIN_MAP_COUNT; ++i) {
    if (I_CompareNoCase(g_builtinMaps[i].name, name) == 0) return i;
  }
  return -1;
}

void Com_SetSoundAliasRandomState(uint32_t state) { s_aliasRandomState = state; }

uint8_t* Com_PickSoundAliasEntry(uint8_t* entries, int32_t count, size_t stride, size_t counterOffset,
                                 size_t weightOffset) {
  if (!entries || count <= 0) return nullptr;
  uint8_t* pick = entries;
  float sum = WeightOf(entries, weightOffset);
  int32_t top = CounterOf(entries, counterOffset);
  // One pass makes the weighted choice: each entry replaces the pick with chance weight / sum so
  // far. With weights 1 and 3 the second wins when r < 24576, which is 3/4 of the draws. An entry
  // of weight 0 never replaces the pick.
  for (int32_t i = 1; i < count; ++i) {
    uint8_t* entry = entries + static_cast<size_t>(i) * stride;
    float weight = WeightOf(entry, weightOffset);
    sum += weight;
    int32_t r = AliasRandom();
    if (weight * 32768.0f > static_cast<float>(r) * sum) pick = entry;
    if (CounterOf(entry, counterOffset) > top) top = CounterOf(entry, counterOffset);
  }
  // The highest counter marks the latest pick. If it was chosen again, the draw is repeated over
  // the entries below that counter. When all counters are equal, as before any play, every entry
  // is skipped and the first pick stands.
  if (count > 2 && CounterOf(pick, counterOffset) == top) {
    sum = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
      uint8_t* entry = entries + static_cast<size_t>(i) * stride;
      if (CounterOf(entry, counterOffset) == top) continue;
      float weight = WeightOf(entry, weightOffset);
      sum += weight;
      int32_t r = AliasRandom();
      if (weight * 32768.0f > static_cast<float>(r) * sum) pick = entry;
    }
  }
  CounterOf(pick, counterOffset) = top + 1;
  return pick;
}

void Com_ResolveSoundAliasRef(void** field) {
  if (!*field) return;
  struct SoundAliasName {
    const char* name;
  };
  // The name has to be read before the assignment below overwrites the pointer to its record.
  const char* name = static_cast<const SoundAliasName*>(*field)->name;
  *field = DB_FindAssetHeader(ASSET_TYPE_SOUND, name ? name : "", 1).data;
}

// Field value 0 decodes to -1 and 1023 to 1. No value gives exactly 0: 511 and 512 land about
// 0.001 to either side.
float Com_DecodePackedNormal(uint32_t packed, float* out, float* w) {
  for (int32_t i = 0; i < 3; ++i) {
    uint32_t v = (packed >> (10 * i)) & 0x3FF;
    out[i] = static_cast<float>(v) / 1023.0f * 2.0f - 1.0f;
  }
  float value = static_cast<float>(packed >> 30) / 3.0f;
  if (w) *w = value;
  return value;
}

// Case counts here, and each character's weight grows with its position from 119. For "ab" the sum
// is 97 * 119 + 98 * 120 = 23303, and folding in 23303 >> 10 = 22 gives 23313.
int32_t Com_HashStringN(const char* text, int32_t maxLength) {
  uint32_t sum = 0;
  uint32_t weight = 119;
  for (int32_t i = 0; i < maxLength && text[i]; ++i, ++weight) {
    sum += static_cast<uint32_t>(static_cast<int32_t>(text[i])) * weight;
  }
  return static_cast<int32_t>((sum >> 10) ^ (sum >> 20) ^ sum);
}

int64_t Com_GetLocalTime(int64_t t, std::tm* out) {
  std::time_t value = t ? static_cast<std::time_t>(t) : std::time(nullptr);
  // A time that cannot be converted leaves a zeroed structure, not stale fields.
  if (!localtime_r(&value, out)) std::memset(out, 0, sizeof(*out));
  return static_cast<int64_t>(value);
}

// Odd in x: 0.5 gives 0.75 and -0.5 gives -0.75. The curve peaks at 1 and falls again beyond it.
float Com_ParabolicEase(float x) { return x * (2.0f - std::fabs(x)); }

// x must not exceed 1, or the root is NaN; 0.75 gives 0.5.
float Com_EaseOutSqrt(float x) { return 1.0f - std::sqrt(1.0f - x); }

float Com_AddRollOffset(float* position, float yaw, float fraction, float rollScale, float distance) {
  if (fraction == 0.0f) return 0.0f;
  float e = Com_ParabolicEase(fraction);
  // The eased fraction scales both roll and distance: fraction 0.5, rollScale 10 and distance 8
  // give a roll of 7.5 and a move of 6.
  float angles[3] = {0.0f, yaw, e * rollScale};
  float right[3];
  Math_AnglesToVectors(angles, nullptr, right, nullptr);
  float scale = e * distance;
  for (int32_t i = 0; i < 3; ++i) position[i] += right[i] * scale;
  return position[2];
}

void Com_TrackFrameTime(float msec) {
  const Dvar* dvar = Dvar_FindByName("sv_trackFrameMsecThreshold");
  float threshold = kDefaultFrameThreshold;
  // The setting is read anew for each frame and may be a float or an integer dvar; with any other
  // type the default threshold stays.
  if (dvar && dvar->type == DVAR_TYPE_FLOAT) threshold = dvar->current.value;
  if (dvar && dvar->type == DVAR_TYPE_INT) threshold = static_cast<float>(dvar->current.integer);
  s_frameStats.totalMsec += msec;
  ++s_frameStats.frameCount;
  if (msec > s_frameStats.longestMsec) s_frameStats.longestMsec = msec;
  if (msec > threshold) {
    ++s_frameStats.overThresholdCount;
    // The whole frame time is added, not the excess: 60 ms against a threshold of 50 adds 60.
    s_frameStats.overThresholdMsec += msec;
  }
}

void Com_GetFrameTimeStats(FrameTimeStats* out) { *out = s_frameStats; }

void Com_ResetFrameTimeStats() { s_frameStats = {}; }

bool Com_IntsEqual(int32_t a, int32_t b) { return a == b; }

void Com_FillBytes(void* dest, int32_t value, size_t count) { std::memset(dest, value, count); }

void Com_CopyBytes(void* dest, const void* src, size_t count) { std::memcpy(dest, src, count); }
