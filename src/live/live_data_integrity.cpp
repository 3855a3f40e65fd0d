// Whether downloaded player data can be used (checksum and version), its rebuild from the
// default scripts when it cannot, and the statistics and prestige resets.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cmd.h"
#include "core/error.h"
#include "core/error_recovery.h"
#include "core/string_table.h"
#include "core/structured_data_version.h"
#include "core/task_set.h"
#include "live/live.h"
#include "live/live_storage.h"
#include "live/live_storage_modules.h"
#include "live/live_task_helpers.h"
#include "ui/rank.h"
#include "ui/ui_localization.h"
#include "ui/ui_menus.h"

// Checks a downloaded slot's checksum and then its version, and rebuilds the slot when either
// fails. Both failures store the slot in s_resetTarget, record a warning key, open the reset menu
// and run LiveStorage_InitPlayerDataSlot, so the data is already rebuilt when the player answers;
// cancelling uses s_resetTarget to unload that slot before quitting. The statistics and prestige
// resets take another path: they pass the buffer through a smaller definition that keeps selected
// values, stamp the version, then run the default scripts. Buffer work happens under
// LiveStorageDataLock, while the scripts run between locked sections.
int32_t LiveStorage_DefaultExtraLoadoutsInUse();

namespace {

constexpr const char* kResetMenu = "menu_resetstats_warning";

// Slot of the last bad data, 0 for online and 1 for offline. LiveStorage_ResetStatsCancel indexes
// playerData with it, so it has to stay 0 or 1.
int32_t s_resetTarget = 0;
char s_lastWarning[64];

// The warning reaches a user interface where one exists; the server only keeps its key.
void WarningHook(const char* key) { std::snprintf(s_lastWarning, sizeof(s_lastWarning), "%s", key); }

void ResetHook() {}

void RunDefaultScripts(int32_t controller) {
  Cmd_ExecuteLine(0, controller, "exec mp/stats_init.cfg");
  Cmd_ExecuteLine(0, controller, "exec mp/stats_init_privatematch.cfg");
}

// Both definitions name a value: it survives the round trip through the projection.
void Project(const char* projection, uint8_t* data) {
  const StructuredDataDef* full = StructuredData_GetDefChecked(LIVE_PLAYER_DATA_DEF, LIVE_PLAYER_DATA_SIZE);
  const StructuredDataDef* part = StructuredData_GetDefChecked(projection, LIVE_PLAYER_DATA_SIZE);
  StructuredDataBuffer buffer{data, LIVE_PLAYER_DATA_SIZE};
  StructuredData_Translate(full, part, &buffer);
  StructuredData_Translate(part, full, &buffer);
}

// Finds the row by its name in column 0 and returns column 1 as a number, or -1 when the table or
// the row is missing.
int32_t TableMax(const char* table, const char* row) {
  const StringTable* found = nullptr;
  StringTable_Lookup(table, &found);
  if (!found || StringTable_FindRow(found, 0, row) < 0) return -1;
  return std::atoi(StringTable_LookupCell(found, 0, row, 1));
}

}  // namespace

int32_t LiveStorage_GetResetTargetSlot() { return s_resetTarget; }

const char* LiveStorage_GetLastDataWarning() { return s_lastWarning; }

bool LiveStorage_IsResetWarningOpen() { return UI_IsMenuOpenByName(0, kResetMenu); }

void LiveStorage_VerifyPlayerData(int32_t controller, int32_t slot) {
  PersistentDataBlock* block = LiveStorage_GetBlock(controller);
  if (!block || slot < 0 || slot > 1) return;
  PlayerDataSlot& data = block->playerData[slot];
  bool good;
  {
    LiveStorageDataLock lock;
    // The slot counts as loaded before its checksum is known: the version stamp and the clear in
    // LiveStorage_SetPersistentDataVersion skip a slot that is not loaded.
    data.loaded = 1;
    data.reset = 0;
    good = LiveStorage_Crc32(data.buffer, LIVE_PLAYER_DATA_SIZE) == LiveStorage_ReadLE32(data.checksum);
  }
  // The lock is released by now, since the rebuild runs scripts that must not run under it.
  if (!good) {
    LiveStorage_ReportBadPlayerData(controller, slot, slot == 0 ? LIVE_BAD_DATA_ONLINE : LIVE_BAD_DATA_OFFLINE, 0);
    return;
  }
  // True means the buffer is current or was upgraded in place, so there is nothing to rebuild. The
  // checksum has to be tested first, because an upgrade can change the bytes it covers.
  if (LiveStorage_CheckPersistentDataVersion(controller, slot)) return;
  s_resetTarget = slot;
  WarningHook("MENU_STATS_WRONG_VERSION_WARNING");
  UI_OpenMenuByName(controller, kResetMenu);
  LiveStorage_InitPlayerDataSlot(controller, slot);
  if (slot == 0) Squad_CheckOwnRating(controller);
}

void LiveStorage_ReportBadPlayerData(int32_t controller, int32_t slot, int32_t kind, int32_t code) {
  s_resetTarget = slot;
  switch (kind) {
    case LIVE_BAD_DATA_OFFLINE: WarningHook("MENU_CORRUPT_STATS_WARNING_OFFLINE"); break;
    case LIVE_BAD_DATA_ONLINE: WarningHook("MENU_CORRUPT_STATS_WARNING_ONLINE"); break;
    case LIVE_BAD_DATA_RESET_CODE:
      WarningHook("MENU_ONLINE_STATS_RESET");
      // This kind is the one that uses code: the number is formatted into the localized message
      // for the error dvars, while the recorded warning stays the bare key.
      Com_RegisterErrorDvars(UI_LocalizeWithIntArg(UI_GetLocalizedOrRawText("MENU_ONLINE_STATS_RESET"), code), "MENU_ERROR");
      break;
    default: WarningHook("MENU_STATS_WRONG_VERSION_WARNING"); break;
  }
  UI_OpenMenuByName(controller, kResetMenu);
  LiveStorage_InitPlayerDataSlot(controller, slot);
  if (slot == 0) Squad_CheckOwnRating(controller);
}

// Rebuilds a slot from zero: clear, version stamp, default scripts, loadout defaults, checksum. A
// missing block or a slot other than 0 or 1 returns before LiveStorage_BeginStatsInit, so begin
// and end stay paired.
void LiveStorage_InitPlayerDataSlot(int32_t controller, int32_t slot) {
  PersistentDataBlock* block = LiveStorage_GetBlock(controller);
  if (!block || slot < 0 || slot > 1) return;
  LiveStorage_BeginStatsInit(controller, slot);
  if (slot == 0) LiveStorage_WaitForTitleFiles(controller);
  PlayerDataSlot& data = block->playerData[slot];
  {
    LiveStorageDataLock lock;
    std::memset(data.checksum, 0, sizeof(data.checksum));
    std::memset(data.buffer, 0, sizeof(data.buffer));
    // Takes LiveStorageDataLock again while it is held here, so the lock must stay recursive.
    LiveStorage_SetPersistentDataVersion(controller, true);
  }
  // Not under the lock: a script line may be a server command, which waits for the server
  // thread, and that thread may be waiting for the lock. Each of its writes locks by itself.
  RunDefaultScripts(controller);
  {
    LiveStorageDataLock lock;
    LiveStorage_ApplyLoadoutDefaults(controller, slot);
    // Computed last, over the finished buffer and in the little-endian form that
    // LiveStorage_VerifyPlayerData reads; a later write to the buffer makes it stale.
    LiveStorage_WriteLE32(data.checksum, LiveStorage_Crc32(data.buffer, LIVE_PLAYER_DATA_SIZE));
    data.changed = 0;
  }
  LiveStorage_EndStatsInit(controller);
}

// Console command without arguments, for controller 0. Values named by the reset definition
// survive, the default scripts run over them, and changed is set at the end, unlike a rebuild,
// which clears it.
void LiveStorage_StatsResetCmd() {
  if (Cmd_Argc() != 1 || !LiveStorage_IsPlayerDataReady(0)) return;
  PersistentDataBlock* block = LiveStorage_GetBlock(0);
  {
    LiveStorageDataLock lock;
    Project(LIVE_RESET_DATA_DEF, block->playerData[0].buffer);
    LiveStorage_SetPersistentDataVersion(0, false);
  }
  RunDefaultScripts(0);
  {
    LiveStorageDataLock lock;
    LiveStorage_ApplyLoadoutDefaults(0, 0);
    block->playerData[0].changed = 1;
  }
  if (!LiveStorage_IsResetWarningOpen()) ResetHook();
}

void LiveStorage_PrestigeResetCmd() {
  if (Cmd_Argc() != 1) return;
  int32_t experience = LiveStorage_GetControllerIntByKey(0, "experience", STATS_GROUP_ONLINE);
  LiveStorage_PrestigeReset(0, Rank_GetRankForXP(experience));
}

// Does nothing below the top rank. Otherwise it resets the data, raises prestige by one up to the
// table's maximum and sets experience to 0. With a maximum of 10, prestige 9 becomes 10 and 10
// stays 10.
void LiveStorage_PrestigeReset(int32_t controller, int32_t rank) {
  if (!LiveStorage_IsPlayerDataReady(controller)) return;
  int32_t maxRank = TableMax("mp/rankTable.csv", "maxrank");
  if (rank < maxRank) return;
  int32_t maxPrestige = TableMax("mp/rankIconTable.csv", "maxprestige");
  // Read before the reset, which rewrites the buffer holding it; the new value is written back
  // afterwards.
  int32_t prestige = LiveStorage_GetControllerIntByKey(controller, "prestige", STATS_GROUP_ONLINE);
  LiveStorage_ApplyPrestigeReset(controller);
  if (prestige < maxPrestige) ++prestige;
  LiveStorage_SetControllerInt(controller, "prestige", prestige, STATS_GROUP_ONLINE);
  LiveStorage_SetControllerInt(controller, "experience", 0, STATS_GROUP_ONLINE);
  if (!LiveStorage_IsResetWarningOpen()) ResetHook();
  if (Live_IsOnline()) LiveStorage_ReportPrestige(controller, Live_GetXuid(controller), prestige);
}

void LiveStorage_ApplyPrestigeReset(int32_t controller) {
  PersistentDataBlock* block = LiveStorage_GetBlock(controller);
  if (!block) return;
  {
    LiveStorageDataLock lock;
    Project(LIVE_PRESTIGE_DATA_DEF, block->playerData[0].buffer);
    // Passing false keeps the projected values, but the call still writes the default squad and
    // loadout names over the stored ones.
    LiveStorage_SetPersistentDataVersion(controller, false);
  }
  RunDefaultScripts(controller);
  LiveStorageDataLock lock;
  PlayerDataExSlot& ex = block->playerDataEx[0];
  // Cleared before the version stamp below, because the stamp lives in this buffer and would be
  // wiped.
  std::memset(ex.checksum, 0, sizeof(ex.checksum));
  std::memset(ex.buffer, 0, sizeof(ex.buffer));
  LiveStorage_SetPersistentLoadoutDataVersion(controller, 0);
  LiveStorage_ApplyDefaultExLoadoutNames(controller, 0);
  LiveStorage_SetExtraLoadoutsInUse(controller, 0, LiveStorage_DefaultExtraLoadoutsInUse());
}

// Sends the player's id and new prestige as text, such as "1234 5" for id 1234 and prestige 5.
// Without a task slot the report is dropped.
void LiveStorage_ReportPrestige(int32_t controller, uint64_t xuid, int32_t prestige) {
  TaskSlot* slot = TaskManager_StartTask(LiveStorage_GetTaskSet(), static_cast<uint8_t>(controller),
                                         LIVE_STORAGE_TASK_PRESTIGE_REPORT);
  if (!slot) return;
  char text[256];
  std::snprintf(text, sizeof(text), "%llu %d", static_cast<unsigned long long>(xuid), prestige);
  Live_StartEventLogText(slot, text, 3);
}

// The slot was rebuilt by the function that opened the warning, so confirming just drops with a
// message.
void LiveStorage_ResetStatsConfirm() { Com_RaiseError(ERR_DROP, "MENU_RESETCUSTOMCLASSES"); }

// Marks the rebuilt slot as neither loaded nor changed before quitting, so the defaults in memory
// no longer count as the player's data. Slot 0 also unloads the extended data, which is rebuilt
// together with it.
void LiveStorage_ResetStatsCancel() {
  PersistentDataBlock* block = LiveStorage_GetBlock(0);
  {
    LiveStorageDataLock lock;
    PlayerDataSlot& data = block->playerData[s_resetTarget];
    data.changed = 0;
    data.reset = 0;
    data.loaded = 0;
    if (s_resetTarget == 0) block->playerDataEx[0].loaded = 0;
  }
  Cmd_ExecuteLine(0, 0, "quit");
}

void LiveStorage_ResetIntegrityForTest() {
  s_resetTarget = 0;
  s_lastWarning[0] = 0;
}
