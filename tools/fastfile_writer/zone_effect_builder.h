#pragma once
// Effects described by the values the effect runtime reads, built into described headers
// (zone_layouts_common.h) for FFW_AddDescribedAsset: the fx header and its element definitions.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fastfile_writer/zone_layouts_common.h"

struct FFWEffectElem {
  uint8_t kind = 0;
  uint32_t flags = 0;
  int32_t spawn[2] = {1, 0};  // looping: period and count; one-shot: the count range
  int32_t lifeMsec[2] = {1000, 0};
  int32_t delayMsec[2] = {0, 0};
  float spawnOrigin[3][2] = {};
  float gravity[2] = {0, 0};
  float reflection[2] = {0, 0};
  // Velocity samples (24 floats each, the interval count is one less) and visual states (20).
  std::vector<std::array<float, 24>> velocity;
  std::vector<std::array<float, 20>> visual;
  float collisionBounds[6] = {};
  uint8_t sortOrder = 0;
  uint32_t seedOffset = 0;
  // What the drawing reads: one material visual by name (none when empty), the lighting mode,
  // the atlas (behaviour, start, rate, loops, column and row bits, entry count), the fade
  // ranges, the light-sample rate, the mark fade and the extension's bytes (by kind).
  std::string material;
  uint8_t lightingMode = 0;
  std::array<uint8_t, 8> atlas = {};
  float fadeRanges[4] = {};
  float lightSampleRate = 0.0f;
  uint8_t markFade = 0;
  std::vector<uint8_t> extension;
};

struct FFWEffect {
  std::string name;
  uint32_t flags = 0;
  int32_t loopingLifeMsec = 0;  // non-zero: a looping effect
  std::vector<FFWEffectElem> looping;
  std::vector<FFWEffectElem> oneShot;
};

FFWNode FFW_BuildEffect(const FFWEffect& effect);

// A surface effect table: 6 rows (by impact effect) of 31 effects (by surface type); each given
// entry's effect is written inline with the table, the others stay empty.
struct FFWSurfaceEffect {
  uint32_t row = 0;
  uint32_t surface = 0;
  FFWEffect effect;
};
// False (with the reason) for a row or surface outside the table, or one given twice.
bool FFW_BuildSurfaceEffectTable(const std::string& name, const std::vector<FFWSurfaceEffect>& entries, FFWNode* out,
                                 std::string* error);
