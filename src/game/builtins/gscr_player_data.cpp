// Persistent player data from script: each data set and stats group by path, the reserved
// integers, the active squad member's loadouts, the enemy squad's data, unlocks and trackers.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/dvar.h"
#include "core/string_table.h"
#include "database/asset_hash.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_handlers.h"
#include "game/builtins/gscr_structured_data.h"
#include "game/players/p_game_client.h"
#include "game/players/p_services.h"
#include "dedicated/ds_slots.h"
#include "game/world/g_entity.h"
#include "live/live_challenges.h"
#include "live/live_player_arrays.h"
#include "live/live_session.h"
#include "live/live_squads.h"
#include "live/live_storage.h"
#include "live/live_trackers.h"
#include "script/scr_builtin.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "server/sv_stats.h"

namespace {

// Counts the two keys GetCacPlayerData puts in front, which leaves the script at most 13.
constexpr int32_t kMaxCacKeys = 15;
// Loadouts 0 to 5 are in the main data; 6 and up are in the extended data.
constexpr int32_t kLoadoutsInMainData = 6;
constexpr int32_t kTrackerColumns = 100;
constexpr int32_t kSquadRecordValues = 6;

// The "loadouts" key, kept from its first use until the scripts are freed.
ScrStringId s_loadoutsKey;

// Temporary keys of one path, released on every way out (script errors unwind through here).
struct TempKeys {
  // Three is the most one path needs: the squad list name, the member number and a renumbered
  // loadout. Add does not check the count, so a path with more temporary keys needs a larger
  // array.
  ScrStringId ids[3] = {};
  int32_t count = 0;
  ScrStringId Add(const char* text) {
    ids[count] = ScrStr_FromText(text, 0);
    return ids[count++];
  }
  // Releases only the keys made by Add. Keys taken straight from script arguments are not recorded
  // here and must not be released.
  ~TempKeys() {
    for (int32_t i = 0; i < count; ++i) ScrStr_ReleaseReference(ids[i]);
  }
};

// The calling player's client number; a script error for any entity without a client.
int32_t SelfClient(uint32_t self) {
  // Returns -1 on failure, and callers must stop on it, since the number is used as an index into
  // client data. For players the entity number and the client number are the same.
  gentity* ent = G_EntityByNumberChecked(self);
  if (!ent) return -1;
  if (!ent->gameClient) {
    Scr_RaiseError();
    return -1;
  }
  return G_EntityNumber(ent);
}

bool ExactArgs(int32_t count) {
  // Raises the error and also returns false, so callers can leave without a second check.
  if (Scr_ArgCount() != count) Scr_RaiseError();
  return Scr_ArgCount() == count;
}

// The value category picks the reader, because each type is stored differently. Booleans reach the
// script as 0 or 1, and a category not listed is read as a string.
void ReturnLeaf(const StructuredDataCursor* cursor, const uint8_t* data) {
  switch (StructuredData_ValueCategory(cursor)) {
    case SD_VALUE_INT: Scr_ReturnInt(StructuredData_ReadInt(cursor, &data)); break;
    case SD_VALUE_BOOL: Scr_ReturnInt(StructuredData_ReadBool(cursor, &data) ? 1 : 0); break;
    case SD_VALUE_FLOAT: Scr_ReturnFloat(StructuredData_ReadFloat(cursor, &data)); break;
    case SD_VALUE_SHORT: Scr_ReturnInt(StructuredData_ReadShort(cursor, &data)); break;
    default: Scr_ReturnText(StructuredData_ReadString(cursor, &data)); break;
  }
}

const uint8_t* EnemySquadData() {
  const uint8_t* file = Squad_GetOpponentFile();
  // The opponent's player data is the last LIVE_PLAYER_DATA_SIZE bytes of the file, so the offset
  // is the file size minus that block. Null means no opponent file is loaded.
  return file ? file + (SQUAD_OPPONENT_FILE_SIZE - LIVE_PLAYER_DATA_SIZE) : nullptr;
}

// Null when no zone provides the table.
const StringTable* FindTable(const char* name) {
  // Checked before the lookup, so that a default asset standing in for a missing table is not
  // taken for real data.
  if (DB_IsAssetMissingOrDefault(ASSET_TYPE_STRINGTABLE, name)) return nullptr;
  const StringTable* table = nullptr;
  StringTable_Lookup(name, &table);
  return table;
}

}  // namespace

// Zeroing the id makes GetCacPlayerData create the key again on its next use and makes a repeated
// call harmless. Keeping the old id would leave a reference that has already been given up.
void GScr_ReleasePlayerDataString() {
  if (s_loadoutsKey) ScrStr_ReleaseReference(s_loadoutsKey);
  s_loadoutsKey = 0;
}

// The last argument picks the stats group: 0 for the plain and ranked names, 1 private, 2 coop, 3
// common. The plain and ranked pairs therefore work on the same group and differ only in the name
// passed along.
void GetPlayerData(uint32_t self) { GScr_PlayerDataGetByPath(self, "GetPlayerData", 0); }
void SetPlayerData(uint32_t self) { GScr_PlayerDataSetByPath(self, "SetPlayerData", 0); }
void GetRankedPlayerData(uint32_t self) { GScr_PlayerDataGetByPath(self, "GetRankedPlayerData", 0); }
void SetRankedPlayerData(uint32_t self) { GScr_PlayerDataSetByPath(self, "SetRankedPlayerData", 0); }
void GetPrivatePlayerData(uint32_t self) { GScr_PlayerDataGetByPath(self, "GetPrivatePlayerData", 1); }
void SetPrivatePlayerData(uint32_t self) { GScr_PlayerDataSetByPath(self, "SetPrivatePlayerData", 1); }
void GetCoopPlayerData(uint32_t self) { GScr_PlayerDataGetByPath(self, "GetCoopPlayerData", 2); }
void SetCoopPlayerData(uint32_t self) { GScr_PlayerDataSetByPath(self, "SetCoopPlayerData", 2); }
void GetCommonPlayerData(uint32_t self) { GScr_PlayerDataGetByPath(self, "GetCommonPlayerData", 3); }
void SetCommonPlayerData(uint32_t self) { GScr_PlayerDataSetByPath(self, "SetCommonPlayerData", 3); }

namespace {

// The argument count is checked before the key is read. The kind numbers are the same group
// numbers as in the path builtins.
void GetReservedInt(uint32_t self, const char* builtin, int32_t kind) {
  if (!ExactArgs(1)) return;
  GScr_PlayerDataGetReservedInt(self, builtin, kind, Scr_ArgText(0));
}
void SetReservedInt(uint32_t self, const char* builtin, int32_t kind) {
  if (!ExactArgs(2)) return;
  const char* key = Scr_ArgText(0);
  GScr_PlayerDataSetReservedInt(self, builtin, kind, key, Scr_ArgInt(1));
}

}  // namespace

void GetRankedPlayerDataReservedInt(uint32_t self) { GetReservedInt(self, "GetRankedPlayerDataReservedInt", 0); }
void SetRankedPlayerDataReservedInt(uint32_t self) { SetReservedInt(self, "SetRankedPlayerDataReservedInt", 0); }
void GetCoopPlayerDataReservedInt(uint32_t self) { GetReservedInt(self, "GetCoopPlayerDataReservedInt", 2); }
void SetCoopPlayerDataReservedInt(uint32_t self) { SetReservedInt(self, "SetCoopPlayerDataReservedInt", 2); }
void GetCommonPlayerDataReservedInt(uint32_t self) { GetReservedInt(self, "GetCommonPlayerDataReservedInt", 3); }
void SetCommonPlayerDataReservedInt(uint32_t self) { SetReservedInt(self, "SetCommonPlayerDataReservedInt", 3); }

// Reads one value of the active squad member; the script leaves out the squad list and the member.
// With group 0, active member 2 and the arguments "loadouts", 7, "x", the path becomes
// squadMembers, 2, loadouts, 1, x in the extended data, because 7 - 6 = 1.
void GetCacPlayerData(uint32_t self) {
  static const char* const kSquadLists[] = {"squadMembers", "privateMatchSquadMembers", "coopSquadMembers"};
  const int32_t client = SelfClient(self);
  if (client < 0) return;
  StructuredDataBuffer buffer{SV_GetClientPlayerData(client), LIVE_PLAYER_DATA_SIZE};
  const char* defName = LIVE_PLAYER_DATA_DEF;
  uint32_t defSize = LIVE_PLAYER_DATA_SIZE;
  const int32_t kind = LiveStorage_GetActiveStatsGroup();
  // Groups past coop have no entry in kSquadLists, so they are refused before the list is indexed.
  if (!buffer.data || kind > STATS_GROUP_COOP) {
    Scr_RaiseError();
    return;
  }
  const int32_t argc = Scr_ArgCount();
  if (argc + 2 > kMaxCacKeys) {
    Scr_RaiseError();
    return;
  }
  // The loadout number is read before the keys: taking an argument as a key turns it into text.
  if (!s_loadoutsKey) s_loadoutsKey = ScrStr_FromText("loadouts", 0);
  int32_t loadout = -1;
  // Argument 1 is read as a number only when argument 0 is the loadouts key; in other paths it may
  // be a name. -1 keeps the main data selected.
  if (argc >= 2 && Scr_ArgType(0) == SCR_STRING && Scr_ArgStringId(0) == s_loadoutsKey) loadout = Scr_ArgInt(1);

  TempKeys temp;
  ScrStringId keys[kMaxCacKeys];
  keys[0] = temp.Add(kSquadLists[kind]);
  char number[16];
  // The active member is looked up in the main data, so this must happen before buffer is switched
  // to the extended data.
  std::snprintf(number, sizeof(number), "%d", LiveStorage_GetActiveSquadMember(kind, &buffer));
  keys[1] = temp.Add(number);
  // The script's keys start at index 2, so its loadout number lands in keys[3], the entry replaced
  // below for extended loadouts.
  for (int32_t i = 0; i < argc; ++i) keys[2 + i] = Scr_ArgStringId(i);
  if (loadout >= kLoadoutsInMainData) {
    // Loadouts past the main data's six live in the extended data, numbered from 0 there.
    buffer = {SV_GetClientStatsExtended(client), LIVE_PLAYER_DATA_EX_SIZE};
    // Definition, size and buffer must change together; walking one layout over the other's bytes
    // would read unrelated values.
    defName = LIVE_PLAYER_DATA_EX_DEF;
    defSize = LIVE_PLAYER_DATA_EX_SIZE;
    std::snprintf(number, sizeof(number), "%d", loadout - kLoadoutsInMainData);
    keys[3] = temp.Add(number);
    if (!buffer.data) {
      Scr_RaiseError();
      return;
    }
  }

  StructuredDataCursor cursor;
  LiveStorage_OpenStatsGroup(StructuredData_GetDefChecked(defName, defSize), &cursor, kind);
  int32_t consumed = 0;
  // A leaf reached before the last key would answer for a path the script did not name.
  if (!StructuredData_WalkPath(&cursor, keys, argc + 2, &consumed) || consumed != argc + 2) {
    Scr_RaiseError();
    return;
  }
  ReturnLeaf(&cursor, buffer.data);
}

// Returns 1 for unlocked, 0 for locked and 2 when the table or the item's row is not found.
// Missing player data counts as locked.
void GScr_PlayerIsItemUnlocked(uint32_t self) {
  const int32_t client = SelfClient(self);
  if (client < 0) return;
  if (Dvar_GetBoolByName("xblive_privatematch")) {
    Scr_ReturnInt(1);  // everything counts as unlocked in private matches
    return;
  }
  // This comes after the private-match answer, so a client still connecting gets 1 there but a
  // script error elsewhere.
  if (g_entities[client].gameClient->session.connectState != CON_CONNECTED) {
    Scr_RaiseError();
    return;
  }
  const char* item = Scr_ArgText(0);
  const StringTable* table = FindTable("mp/unlocktable.csv");
  const int32_t row = table ? StringTable_FindRow(table, 0, item) : -1;
  if (row < 0) {
    Scr_ReturnInt(2);
    return;
  }
  const StructuredDataBuffer buffer{SV_GetClientPlayerData(client), LIVE_PLAYER_DATA_SIZE};
  Scr_ReturnInt(buffer.data && LiveStorage_IsUnlockRowUnlockedFor(&buffer, table, row) ? 1 : 0);
}

// Wrong argument counts, unknown columns and unusable table cells end the call without a script
// error.
void GScr_PlayerSetTrackerStat(uint32_t self) {
  const int32_t client = SelfClient(self);
  if (client < 0 || Scr_ArgCount() != 2) return;
  const char* column = Scr_ArgText(0);
  const int32_t value = Scr_ArgInt(1);
  const uint64_t owner = Session_GetSlotXuid(client);
  const StringTable* table = FindTable("mp/trackercolumns.csv");
  if (!table) return;
  // The script passes the name in column 1; column 0 of the same row holds the tracker's number.
  const int32_t row = StringTable_FindRow(table, 1, column);
  if (row < 0) return;
  const char* cell = StringTable_GetCell(table, row, 0);
  char* end = nullptr;
  const long number = std::strtol(cell, &end, 10);
  // Rejects an empty cell, a cell that does not start with a number, and numbers outside 0 to 99.
  // end == cell is how strtol reports that it found no digits.
  if (!cell[0] || end == cell || number < 0 || number >= kTrackerColumns) return;
  Live_UpdateTracker(static_cast<int32_t>(number), owner, value);
}

// The player's party for one entry of the match data's party report: its lobby slot's session
// key id and the party flag of its networked client info.
void GScr_PlayerReportParty(uint32_t self) {
  // With reporting turned off the call does nothing, before any argument or player check can raise
  // an error.
  if (!Dvar_GetBoolByName("enableReportingRegisteredParties")) return;
  const int32_t client = SelfClient(self);
  if (client < 0 || !ExactArgs(1)) return;
  if (!Dvar_GetBoolByName("onlinegame")) return Scr_RaiseError();
  const int32_t entry = Scr_ArgInt(0);
  const uint8_t* id = DSGame_GetSlotXnkid(client);
  uint64_t party = 0;
  // Joins the eight id bytes with the lowest first: 01 02 followed by zeros gives 0x0201. The cast
  // comes before the shift because shifts reach 56 bits, more than an int holds.
  for (int32_t i = 0; id && i < 8; ++i) party |= static_cast<uint64_t>(id[i]) << (8 * i);
  // A zero id means there is no party to report, and a missing id leaves it zero too. Entries run
  // from 0 to 29.
  if (!party || entry < 0 || entry >= 30) return;
  const gentity* ent = G_EntityByNumberChecked(self);
  // SelfClient has already confirmed that this entity exists and has a game client, so neither
  // pointer is tested again.
  Session_ReportParty(entry, party, ent->gameClient->session.netInfo.partyFlag != 0);
}

void GetEnemySquadData() {
  const uint8_t* data = EnemySquadData();
  if (!data) {
    Scr_RaiseError();
    return;
  }
  // The const is cast away only because StructuredDataBuffer holds a writable pointer; this
  // builtin just reads a value by path.
  const StructuredDataBuffer buffer{const_cast<uint8_t*>(data), LIVE_PLAYER_DATA_SIZE};
  GScr_StructuredDataReturnByPath(StructuredData_GetDefChecked(LIVE_PLAYER_DATA_DEF, LIVE_PLAYER_DATA_SIZE), &buffer,
                                  "GetEnemySquadData", 0);
}

void GScr_GetEnemySquadDogType() {
  const uint8_t* data = EnemySquadData();
  const StructuredDataBuffer buffer{const_cast<uint8_t*>(data), LIVE_PLAYER_DATA_SIZE};
  // Without an opponent file the answer is 0, not an error as in GetEnemySquadData. The buffer may
  // hold a null pointer then, but it is read only when data is set.
  Scr_ReturnInt(data ? LiveStorage_GetReservedField(&buffer, "mp_dog_type", STATS_GROUP_COMMON) : 0);
}

void GScr_GetEnemySquadPrestige() {
  const uint8_t* data = EnemySquadData();
  // Stricter than the dog type: the opponent must be reported ready as well as loaded, otherwise
  // it is a script error.
  if (!Squad_IsOpponentReady() || !data) {
    Scr_RaiseError();
    return;
  }
  const StructuredDataBuffer buffer{const_cast<uint8_t*>(data), LIVE_PLAYER_DATA_SIZE};
  Scr_ReturnInt(LiveStorage_GetReservedField(&buffer, "prestigeLevel", STATS_GROUP_ONLINE));
}

// Script integers have 32 bits, so only the low half of the id is returned. It can come out
// negative: a low half of 0xFFFFFFFF reads as -1.
void GScr_GetEnemySquadIdLow() { Scr_ReturnInt(static_cast<int32_t>(Squad_GetEnemySquadId() & 0xFFFFFFFFu)); }

void GScr_GetSquadRecordValue() {
  if (!ExactArgs(1)) return;
  const int32_t index = Scr_ArgInt(0);
  // Valid indices are 0 to 5; the check keeps any other number away from the record lookup.
  if (index < 0 || index >= kSquadRecordValues) {
    Scr_RaiseError();
    return;
  }
  Scr_ReturnInt(Squad_GetCurrentRecordValue(index));
}

void GScr_PlayerHasCoopPurchase(uint32_t self) {
  if (!ExactArgs(1)) return;
  const int32_t client = SelfClient(self);
  if (client < 0) return;
  const char* item = Scr_ArgText(0);
  const StructuredDataBuffer buffer{SV_GetClientPlayerData(client), LIVE_PLAYER_DATA_SIZE};
  // If the client has no player data the item counts as not purchased, and no error is raised.
  Scr_ReturnInt(buffer.data && LiveStorage_IsSarnithItemPurchased(&buffer, item) ? 1 : 0);
}
