#pragma once
// Checks of the classes built in the companion application before they are merged into a
// player's data: names present, customisation parts and loadout items unlocked for that squad
// member, counts within their limits. One broken rule refuses the whole blob.
#include <cstdint>

#include "core/structured_data.h"

constexpr int32_t LIVE_CLASS_MAX_ABILITIES = 9;         // ten picked abilities are refused
constexpr int32_t LIVE_CLASS_MAX_BONUS_STREAKS = 10;    // eleven bonus streaks are refused

// members: the blob's "squadMembers"; extraLoadouts: its "squadMembers_ex" or null. Every field
// is checked against the blob's size before it is read; a field the definition lacks or that
// lies outside the blob counts as broken. True when the blob is rejected.
bool LiveStorage_ValidateClassBlob(const StructuredDataCursor* members, int32_t controller,
                                   const StructuredDataBuffer* blob, const StructuredDataCursor* extraLoadouts,
                                   const StructuredDataBuffer* playerData);
// True when loadout j of member m breaks a rule.
bool LiveStorage_ValidateLoadout(int32_t member, int32_t loadout, bool memberInUse,
                                 const StructuredDataCursor* loadoutCursor, int32_t controller,
                                 const StructuredDataBuffer* blob, const StructuredDataBuffer* playerData);
