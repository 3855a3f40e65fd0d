#pragma once
// Scriptable definitions described by their parts, states and events, built into described
// headers (zone_layouts_common.h) for FFW_AddDescribedAsset as ASSET_TYPE_SCRIPTABLE.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fastfile_writer/zone_anim_builder.h"
#include "fastfile_writer/zone_layouts_common.h"

// One event of a state. Model events (kinds 0 and 6) carry their model, written inline; text
// events (3 and 9) their text; sound events (2) the alias name in `text`; the other kinds
// only the 32 data bytes (explosion, periodic damage, timed transition). Effect events need an
// effect asset and are refused.
struct FFWScriptableEvent {
  int32_t kind = 0;
  std::array<uint8_t, 32> data{};
  std::optional<FFWModelDescription> model;
  std::string text;
};

struct FFWScriptableState {
  std::string name;
  std::string tag;  // empty: none
  uint8_t damageMask = 0;
  uint8_t passToBase = 0;
  uint8_t passFromBase = 0;
  int16_t health = 0;
  std::vector<FFWScriptableEvent> events;
};

struct FFWScriptablePart {
  std::string name;
  uint8_t flags = 0;  // bit 0: client state events off; bit 1: replicated
  uint8_t latenessOffset = 0;
  uint8_t earliestOffset = 4;
  std::vector<FFWScriptableState> states;
};

struct FFWScriptableDescription {
  std::string name;
  std::optional<FFWModelDescription> model;
  uint8_t flags = 0;
  uint8_t serverPartCount = 0;
  uint8_t replicatedPartCount = 0;
  uint8_t runtimeSize = 16;      // the instance's runtime bytes
  uint8_t instanceBytes = 0;     // per-instance byte count read with the map
  std::vector<FFWScriptablePart> parts;
};

bool FFW_BuildScriptable(const FFWScriptableDescription& s, FFWNode* header, std::string* error);
// Explosion, periodic-damage and timed-transition events from their values.
FFWScriptableEvent FFW_ScriptableExplosion(uint16_t radius, uint16_t minDamage, uint16_t maxDamage, bool markBotNodes);
FFWScriptableEvent FFW_ScriptablePeriodicDamage(uint16_t damage, uint16_t intervalMs, uint16_t badPlaceRadius,
                                                uint8_t dueOffset);
FFWScriptableEvent FFW_ScriptableTimedTransition(uint8_t targetState, uint8_t dueOffset, uint16_t minDelayMs,
                                                 uint16_t maxDelayMs);
