#pragma once
// The content packs (base-game maps and the map packs) as bit masks; mask 1 means no pack.
#include <cstdint>

#include "platform/fastfile_io.h"

struct ContentPack {
  const char* label;
  const char* packName;  // null for the base-game maps
  uint32_t mask;
};
constexpr int32_t CONTENT_PACK_COUNT = 8;
constexpr uint32_t CONTENT_PACK_NONE = 1;
constexpr uint32_t CONTENT_PACK_BASE_MAPS = 2;
extern const ContentPack g_contentPacks[CONTENT_PACK_COUNT];

// The mask of the pack of that name (case ignored), CONTENT_PACK_NONE when there is none.
uint32_t Content_GetPackMask(const char* packName);
// The packs offered to players: 2 << i for i = 0 .. num_available_map_packs once the social
// configuration has been applied, else 0.
uint32_t Content_GetAvailablePackMask();
bool Content_IsReady();
// The store's offer flag of a controller: set when the back end's igs_td switch is on, and
// kept for the process.
void Content_SetStoreOfferFlag(int32_t controller);
bool Content_HasStoreOffer(int32_t controller);
void Content_ResetStoreOffersForTest();
// The fastfile opener's last resort for a file that is not on disk: no content package is
// ever mounted, so there is never a file.
PlatFileHandle Content_OpenPackFile(int32_t zoneIndex, const char* fileName);
