/*
 * Maps pack names to mask bits, works out which packs are on offer from a dvar, and keeps a store
 * offer flag per controller. The pack mask is computed afresh on each call, while an offer flag,
 * once set, stays until the test reset clears it. Readiness is never raised here, and opening a
 * pack file always yields the invalid handle.
 */
#include "core/content_packs.h"

#include "core/dvar.h"
#include "core/strings.h"
#include "live/live_tasks.h"

// Row i has mask 2 << i, the same bit that Content_GetAvailablePackMask sets for i.
const ContentPack g_contentPacks[CONTENT_PACK_COUNT] = {
    {"MP_ORIGINAL_MAPS", nullptr, 2}, {"DLC_1", "dlc1", 4},   {"DLC_2", "dlc2_ignored", 8},
    {"DLC_3", "dlc3", 16},            {"DLC_4", "dlc4", 32},  {"DLC_5", "dlc5", 64},
    {"DLC_6", "dlc6", 128},           {"DLC_7", "seasonpass", 256},
};

namespace {
bool s_contentReady;  // nothing in this program mounts content
constexpr int32_t kControllers = 4;
bool s_storeOffer[kControllers];
}

uint32_t Content_GetPackMask(const char* packName) {
  if (!packName) return CONTENT_PACK_NONE;
  for (const ContentPack& pack : g_contentPacks) {
    if (pack.mask == CONTENT_PACK_BASE_MAPS || !pack.packName) continue;
    if (I_CompareNoCase(pack.packName, packName) == 0) return pack.mask;
  }
  return CONTENT_PACK_NONE;
}

uint32_t Content_GetAvailablePackMask() {
  if (!Live_HasSocialConfig()) return 0;
  const Dvar* dvar = Dvar_FindByName("num_available_map_packs");
  // Without the dvar only the base bit is offered. A value of 2 gives 2 | 4 | 8 = 14, and a
  // negative value gives 0.
  int32_t last = dvar ? dvar->current.integer : 0;
  uint32_t mask = 0;
  // Only 31 bits exist above the base bit; a larger setting means every pack.
  for (int32_t i = 0; i <= last && i < 31; ++i) mask |= 2u << i;
  return mask;
}

bool Content_IsReady() { return s_contentReady; }

void Content_SetStoreOfferFlag(int32_t controller) {
  if (controller < 0 || controller >= kControllers) return;
  const Dvar* dvar = Dvar_FindByName("igs_td");
  if (dvar && dvar->current.integer != 0) s_storeOffer[controller] = true;
}

bool Content_HasStoreOffer(int32_t controller) {
  return controller >= 0 && controller < kControllers && s_storeOffer[controller];
}

void Content_ResetStoreOffersForTest() {
  for (bool& offer : s_storeOffer) offer = false;
}

PlatFileHandle Content_OpenPackFile(int32_t zoneIndex, const char* fileName) { return PLAT_INVALID_FILE; }
