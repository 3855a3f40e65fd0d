// Versions of the persistent data: stamping fresh data, upgrading stored data to the current
// definitions, the changed flag, the mounted content-pack bits and the defaultStatsInit command.
#include <cstdio>
#include <cstring>

#include "core/content_packs.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/print.h"
#include "core/structured_data_version.h"
#include "live/live.h"
#include "live/live_storage.h"
#include "live/live_storage_modules.h"
#include "live/live_tasks.h"
#include "ui/client/cl_state.h"

namespace {

// The definition set of a name, after the lookup's own drop errors for a missing one.
const StructuredDataDefSet* DefSet(const char* name, uint32_t size) {
  StructuredData_GetDefChecked(name, size);
  return StructuredData_FindDefSet(name);
}

// On only with a social config and a dvar that exists and is not 0. Both the refresh and the fresh
// defaults ask here, so they agree on the in-use value.
bool ExtendedLoadoutsOn() {
  return Live_HasSocialConfig() && Dvar_FindByName("extendedLoadoutsEnable") &&
         Dvar_GetIntByName("extendedLoadoutsEnable") != 0;
}

}  // namespace

// Raises a drop error for connection states above 2. The functions here call it before they touch
// the buffer, so a refusal leaves the data as it was.
void LiveStorage_GuardNotConnected(const char* operation) {
  int32_t state = CL_GetConnectionState();
  if (state > 2)
    Com_RaiseError(ERR_DROP,
                   ERR_LITERAL "Trying to set persistent player data while connected to a server (%s, clcState = %i)!",
                   operation, state);
}

// Stamps slot 0 with the current version, after wiping it if clear is set, then writes the default
// names and refreshes the challenges. A slot that is not loaded is neither wiped nor stamped.
void LiveStorage_SetPersistentDataVersion(int32_t controller, bool clear) {
  PersistentDataBlock* block = LiveStorage_GetBlock(controller);
  if (!block) return;
  {
    LiveStorageDataLock lock;
    PlayerDataSlot& slot = block->playerData[0];
    // Refused before the clear: a refused reset must not have wiped the data.
    LiveStorage_GuardNotConnected("LiveStorage_SetPersistentDataVersion");
    if (clear && slot.loaded) std::memset(slot.buffer, 0, LIVE_PLAYER_DATA_SIZE);
    const StructuredDataDef* def = StructuredData_GetDefChecked(LIVE_PLAYER_DATA_DEF, LIVE_PLAYER_DATA_SIZE);
    // Must follow the clear, which would wipe the version along with the rest of the buffer.
    if (slot.loaded) StructuredData_StampVersion(def, slot.buffer);
  }
  // Also reached when clear is false, so a reset that keeps other values still returns squad and
  // loadout names to their defaults.
  LiveStorage_ApplyDefaultSquadNames(controller);
  LiveStorage_ApplyDefaultLoadoutNames(controller);
  if (Live_IsOnline()) Live_GetXuid(controller);
  LiveStorage_ResetChallengeIds(controller);
  LiveStorage_UpdateChallenges(controller);
}

// Upgrades the stored copy in place and returns whether it can be used.
// LiveStorage_VerifyPlayerData takes false as a wrong version and rebuilds the slot; missing data
// gives false too.
bool LiveStorage_CheckPersistentDataVersion(int32_t controller, int32_t copy) {
  LiveStorage_GuardNotConnected("LiveStorage_CheckPersistentDataVersion");
  uint8_t* data = LiveStorage_GetPlayerDataSlot(controller, copy);
  const StructuredDataDefSet* set = DefSet(LIVE_PLAYER_DATA_DEF, LIVE_PLAYER_DATA_SIZE);
  if (!data || !set) return false;
  LiveStorageDataLock lock;
  StructuredDataBuffer buffer{data, LIVE_PLAYER_DATA_SIZE};
  return StructuredData_UpgradeBuffer(set, &buffer);
}

bool LiveStorage_UpdatePersistentLoadoutDataVersion(int32_t controller, int32_t copy) {
  LiveStorage_GuardNotConnected("LiveStorage_UpdatePersistentLoadoutDataVersion");
  // Extended data is handled for copy 0 alone; another copy gives false and nothing is upgraded.
  uint8_t* data = copy == 0 ? LiveStorage_FindPlayerDataEx(controller) : nullptr;
  const StructuredDataDefSet* set = DefSet(LIVE_PLAYER_DATA_EX_DEF, LIVE_PLAYER_DATA_EX_SIZE);
  if (!data || !set) return false;
  LiveStorageDataLock lock;
  StructuredDataBuffer buffer{data, LIVE_PLAYER_DATA_EX_SIZE};
  return StructuredData_UpgradeBuffer(set, &buffer);
}

void LiveStorage_MarkPlayerDataChanged(int32_t controller) {
  if (PersistentDataBlock* block = LiveStorage_GetBlock(controller)) block->playerData[0].changed = 1;
}

void LiveStorage_ClearPlayerDataChanged(int32_t controller) { LiveStorage_ClearChangedFlag(controller); }

// Brings the in-use flags of the extra loadouts in line with the current setting, and returns the
// combined results of the writes.
int32_t LiveStorage_RefreshLoadoutSlots(int32_t controller) {
  return LiveStorage_SetExtraLoadoutsInUse(controller, 0, ExtendedLoadoutsOn() ? 1 : 0);
}

void LiveStorage_WriteMountedContentBits(int32_t controller) {
  uint8_t* data = LiveStorage_FindPlayerData(controller);
  if (!data) return;
  char value[16];
  // The base maps count as mounted whatever the pack mask says. The three lowest bits are dropped,
  // so a combined mask of 40 is stored as "5".
  std::snprintf(value, sizeof(value), "%u", (Content_GetAvailablePackMask() | CONTENT_PACK_BASE_MAPS) >> 3);
  const char* key = "common_mounted_dlc_bits";
  LiveStorage_SetByTextPath(&key, 1, value, data, LIVE_PLAYER_DATA_SIZE, STATS_GROUP_COMMON, LIVE_PLAYER_DATA_DEF);
}

// Writes fresh defaults for controller 0 without running the default scripts. The definitions are
// tested first because the lookups further down raise a drop error when one is missing.
void LiveStorage_DefaultStatsInitCmd() {
  if (!LiveStorage_HasDataDefinitions()) {
    Com_PrintToChannel(LIVE_STORAGE_NOTICE, "defaultStatsInit: the content has no player data definitions\n");
    return;
  }
  LiveStorage_SetPersistentDataVersion(0, true);
  PersistentDataBlock* block = LiveStorage_GetBlock(0);
  {
    LiveStorageDataLock lock;
    PlayerDataExSlot& ex = block->playerDataEx[0];
    std::memset(ex.checksum, 0, sizeof(ex.checksum));
    std::memset(ex.buffer, 0, sizeof(ex.buffer));
  }
  // The order matters: the clear above wiped the stored version, so the stamp comes after it,
  // followed by the names and the in-use flags.
  LiveStorage_SetPersistentLoadoutDataVersion(0, 0);
  LiveStorage_ApplyDefaultExLoadoutNames(0, 0);
  LiveStorage_RefreshLoadoutSlots(0);
}

// The in-use value of the extra loadouts that fresh defaults get.
int32_t LiveStorage_DefaultExtraLoadoutsInUse() { return ExtendedLoadoutsOn() ? 1 : 0; }
