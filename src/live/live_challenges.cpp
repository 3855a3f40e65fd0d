// Challenge rotation and the unlock predicates over the player data and the game's tables.
#include "live/live_challenges.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/dvar.h"
#include "core/error.h"
#include "core/string_table.h"
#include "core/threads.h"
#include "database/asset_hash.h"
#include "live/live_data_keys.h"
#include "live/live_player_arrays.h"
#include "live/live_storage.h"
#include "live/live_storage_modules.h"
#include "live/live_string_tables.h"
#include "ui/rank.h"
#include "ui/ui.h"
#include "ui/ui_menus.h"

namespace {

// Picks the daily and weekly challenges from server time and decides whether table rows, weapon
// items, camos, reticles, class items and purchases are open to a player. Functions that take a
// controller find the player's data under LiveStorageDataLock and wrap it in a buffer; those that
// take a buffer do no locking themselves and rely on their caller. A refresh request sets a flag,
// LiveStorage_IsChallengeRefreshDue reports it once the data is ready, and
// LiveStorage_UpdateChallenges clears it after rotating.
int32_t ReadInt(const StructuredDataBuffer* buffer, std::initializer_list<const char*> keys, int32_t kind) {
  LiveKeyPath path(keys);
  return LiveStorage_GetPlayerDataInt(path.data(), path.size(), buffer, kind);
}

// Numbers are passed as text too, so callers format them first.
void WriteText(const StructuredDataBuffer* buffer, std::initializer_list<const char*> keys, const char* value,
               int32_t kind) {
  LiveKeyPath path(keys);
  LiveStorage_SetPersistentFromText(path.data(), path.size(), value, buffer, nullptr, kind, LIVE_PLAYER_DATA_DEF,
                                    LIVE_PLAYER_DATA_SIZE);
}

const StringTable* Table(const char* name) {
  const StringTable* table = nullptr;
  StringTable_Lookup(name, &table);
  return table;
}

// Empty text for a null table lets callers use IsSet or atoi on the result without a check of
// their own.
const char* Cell(const StringTable* table, int32_t row, int32_t column) {
  return table ? StringTable_GetCell(table, row, column) : "";
}

// A null table and a table too narrow for the column both give -1, the same as no match.
int32_t FindRow(const StringTable* table, int32_t column, const char* value) {
  return table && column < table->columnCount ? StringTable_FindRow(table, column, value) : -1;
}

// The co-operative rank table has the layout of the main one; a missing table is rank 0.
int32_t CoopRankForXP(int32_t xp) {
  constexpr const char* kTable = "mp/alien/rankTable.csv";
  return Table(kTable) ? Rank_GetRankForXPInTable(kTable, xp) : 0;
}

// One rotation family: ids from the server day or week, cleared state and progress on change.
void Rotate(const StructuredDataBuffer* buffer, uint32_t now, const char* tableName, uint32_t period,
            const char* idKey, const char* entryFormat) {
  // A table the content does not hold has no rows either.
  const StringTable* table = Live_FindStringTable(tableName);
  uint32_t rows = table ? static_cast<uint32_t>(StringTable_GetRowCount(table)) : 0;
  // A table without rows has no challenge to pick.
  if (rows == 0) return;
  for (uint32_t i = 0; i < 3; ++i) {
    // Each period takes the next three rows, wrapping at the end. With 10 rows, day 100 gives 300
    // to 302, so ids 0, 1 and 2, and day 101 gives 3, 4 and 5. With fewer than three rows an id
    // repeats across slots.
    uint32_t id = (now / period * 3 + i) % rows;
    char index[4];
    std::snprintf(index, sizeof(index), "%u", i);
    // An unchanged id keeps its state and progress, so running this again within the same period
    // changes nothing.
    if (static_cast<uint32_t>(ReadInt(buffer, {idKey, index}, STATS_GROUP_ONLINE)) == id) continue;
    char value[16];
    std::snprintf(value, sizeof(value), "%u", id);
    WriteText(buffer, {idKey, index}, value, STATS_GROUP_ONLINE);
    char entry[32];
    std::snprintf(entry, sizeof(entry), entryFormat, static_cast<int32_t>(i));
    // State and progress are keyed by slot, such as ch_daily_0, and not by challenge id. Without
    // clearing them the new challenge would inherit what was earned on the old one.
    WriteText(buffer, {"challengeState", entry}, "0", STATS_GROUP_ONLINE);
    WriteText(buffer, {"challengeProgress", entry}, "0", STATS_GROUP_ONLINE);
  }
}

bool IsSet(const char* cell) { return cell && cell[0]; }

// Text that does not start with a number counts as 0.
bool AtLeast(int32_t have, const char* cell) { return have >= std::atoi(cell); }

}  // namespace

// The dedicated server has no local client, so its connection state is always below 3.
void LiveStorage_UpdateChallenges(int32_t controller) {
  // Leaving early, here or for lack of player data, keeps the refresh flag set, so the rotation
  // remains due.
  if (!LiveStorage_HasServerTime()) return;
  // Taken before the lookup and held to the end, since the data pointer is used throughout.
  LiveStorageDataLock lock;
  uint8_t* data = LiveStorage_FindPlayerData(controller);
  if (!data) return;
  StructuredDataBuffer buffer{data, LIVE_PLAYER_DATA_SIZE};
  uint32_t now = static_cast<uint32_t>(LiveStorage_GetServerTime());
  Rotate(&buffer, now, "mp/dailyChallengesTable.csv", 86400, "dailyChallengeId", "ch_daily_%d");
  Rotate(&buffer, now, "mp/weeklyChallengesTable.csv", 604800, "weeklyChallengeId", "ch_weekly_%d");
  LiveStorage_SetChallengeRefreshFlag(controller, false);
}

void LiveStorage_ResetChallengeIds(int32_t controller) {
  LiveStorageDataLock lock;
  uint8_t* data = LiveStorage_FindPlayerData(controller);
  if (!data) return;
  StructuredDataBuffer buffer{data, LIVE_PLAYER_DATA_SIZE};
  for (const char* key : {"dailyChallengeId", "weeklyChallengeId"}) {
    // Read back as unsigned, -1 is larger than any row number, so the next rotation sees all slots
    // as changed and clears their progress.
    for (const char* index : {"0", "1", "2"}) WriteText(&buffer, {key, index}, "-1", STATS_GROUP_ONLINE);
  }
  LiveStorage_SetChallengeRefreshFlag(controller, true);
}

void LiveStorage_RequestChallengeRefresh(int32_t controller) { LiveStorage_SetChallengeRefreshFlag(controller, true); }

bool LiveStorage_IsChallengeRefreshDue(int32_t controller) {
  // A request made before the player data is ready stays pending until it is.
  return LiveStorage_GetChallengeRefreshFlag(controller) && LiveStorage_IsPlayerDataReady(controller);
}

// Text that is null, empty or only separators counts as met. Otherwise the first token names a
// challenge, with an optional tier at its end: name_2 looks up the state of "name" and asks for
// more than 2.
bool LiveStorage_IsChallengeRequirementMet(const StructuredDataBuffer* buffer, const char* text) {
  if (!text || !text[0]) return true;
  const char* p = text;
  while (*p && (*p == ';' || std::isspace(static_cast<unsigned char>(*p)))) ++p;
  if (!*p) return true;
  char token[64];
  uint32_t n = 0;
  // One byte is held back for the terminator, so at most 63 characters are taken.
  while (p[n] && p[n] != ';' && !std::isspace(static_cast<unsigned char>(p[n])) && n < sizeof(token) - 1) {
    token[n] = p[n];
    ++n;
  }
  token[n] = 0;
  int32_t tier = 1;
  // The length check leaves at least one character of name before the suffix. Only a single digit
  // is a tier: name_12 has no underscore two places from its end, so the whole token is the key
  // and the tier stays 1.
  if (n >= 3 && token[n - 2] == '_' && std::isdigit(static_cast<unsigned char>(token[n - 1]))) {
    tier = token[n - 1] - '0';
    token[n - 2] = 0;
  }
  // The state must pass the tier, not just reach it: a token without a suffix needs a state of 2
  // or more.
  return ReadInt(buffer, {"challengeState", token}, STATS_GROUP_ONLINE) > tier;
}

// Splits the text into a weapon, copied out, and an item, returned as a pointer into the text and
// so valid only as long as it. "qz8_abc acog" gives "qz8_abc" and "acog".
const char* LiveStorage_ParseWeaponItem(const char* text, char* weapon, uint32_t weaponSize) {
  size_t stop = std::strcspn(text, "_ ");
  if (stop == 3 && std::strncmp(text, "qz8", 3) == 0 && text[3] == '_') {
    // The weapon ends at the first blank, not at the next underscore, so its name may hold further
    // underscores.
    const char* blank = std::strchr(text + 4, ' ');
    if (blank) {
      std::snprintf(weapon, weaponSize, "%.*s", static_cast<int>(blank - text), text);
      return blank + 1;
    }
  } else if (stop == 10 && std::strncmp(text, "riotshield", 10) == 0 && text[10]) {
    // The character after the ten-letter name is the separator, so the item starts at offset 11.
    std::snprintf(weapon, weaponSize, "%s", "riotshield");
    return text + 11;
  }
  Com_RaiseError(ERR_DROP,
                 "Incorrect format for unlockable weapon item -- must be in the form of qz8_<weapon> <item>, input "
                 "was %s\n",
                 text);
  return "";
}

// Follows a chain through two tables. The weapon's stats row gives a reference, which selects a
// row of the rank table; the cell at typeColumn there holds the number of another column of that
// same table. The item is sought in that column, and column 4 of the row found holds the weapon
// rank needed. A cell of "7", for instance, means the item is searched for in column 7.
bool LiveStorage_IsWeaponItemUnlocked(const StructuredDataBuffer* buffer, const char* weapon, const char* item,
                                      int32_t typeColumn) {
  const StringTable* stats = Table("mp/statstable.csv");
  int32_t statsRow = FindRow(stats, 4, weapon);
  if (statsRow < 0)
    Com_RaiseError(ERR_DROP, "Unknown weapon specified for unlockable weapon item -- weapon is %s, item is %s\n",
                   weapon, item);
  const char* reference = Cell(stats, statsRow, 2);
  const StringTable* ranks = Table("mp/weaponRankTable.csv");
  int32_t rankRow = FindRow(ranks, 0, reference);
  int32_t listColumn = rankRow < 0 ? -1 : std::atoi(Cell(ranks, rankRow, typeColumn));
  // An empty cell would read as column 0, hence the separate test for text. A missing rank table
  // gives row -1, which ends the condition before columnCount is read.
  if (rankRow < 0 || !IsSet(Cell(ranks, rankRow, typeColumn)) || listColumn < 0 ||
      listColumn >= ranks->columnCount)
    Com_RaiseError(ERR_DROP,
                   "Unknown column specified for unlockable weapon item -- weapon is %s, item is %s, type col is %d\n",
                   weapon, item, typeColumn);
  int32_t itemRow = FindRow(ranks, listColumn, item);
  if (itemRow < 0)
    Com_RaiseError(ERR_DROP,
                   "Unknown item specified for unlockable weapon item -- weapon is %s, item is %s, type col is %d\n",
                   weapon, item, typeColumn);
  int32_t required = std::atoi(Cell(ranks, itemRow, 4));
  // The player's rank is stored under the weapon name itself, not under the reference used for the
  // table.
  return ReadInt(buffer, {"weaponRank", weapon}, STATS_GROUP_ONLINE) >= required;
}

int32_t LiveStorage_GetSarnithPrestige(const StructuredDataBuffer* buffer) {
  return ReadInt(buffer, {"alienPlayerStats", "prestige"}, STATS_GROUP_COOP);
}

int32_t LiveStorage_CountMaxedSquadMembers(const StructuredDataBuffer* buffer) {
  int32_t maxXP = Rank_GetMaxRankXP();
  int32_t count = 0;
  // Slots are path keys and therefore text. A member exactly at the maximum counts.
  for (const char* i : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"})
    count += ReadInt(buffer, {"squadMembers", i, "squadMemXP"}, STATS_GROUP_ONLINE) >= maxXP;
  return count;
}

// The order of the tests decides. An owned title or icon opens the row at once, a weapon item is
// settled by weapon rank alone, and a met challenge in column 7 opens any other row. Failing
// these, each filled requirement cell must be met while empty ones are skipped.
bool LiveStorage_IsUnlockRowUnlockedFor(const StructuredDataBuffer* buffer, const StringTable* table, int32_t row) {
  const char* name = Cell(table, row, 0);
  const char* type = Cell(table, row, 1);
  bool title = std::strcmp(type, "title") == 0;
  if (title || std::strcmp(type, "icon") == 0) {
    const StringTable* cards = Table(title ? "mp/cardTitleTable.csv" : "mp/cardIconTable.csv");
    int32_t cardRow = FindRow(cards, 0, name);
    // The card's row number is also its index in the unlocked array. A card not owned is not
    // refused here but goes on to the general requirements.
    if (cardRow >= 0 &&
        LiveStorage_GetBoolArrayEntry(buffer, title ? "titleUnlocked" : "iconUnlocked", cardRow, STATS_GROUP_COMMON))
      return true;
  } else {
    static const char* const kItemTypes[] = {"weaponAttachment", "weaponCamo", "weaponBuff", "weaponReticle"};
    for (int32_t t = 0; t < 4; ++t) {
      if (std::strcmp(type, kItemTypes[t]) != 0) continue;
      char weapon[64];
      const char* item = LiveStorage_ParseWeaponItem(name, weapon, sizeof(weapon));
      // The type's place in kItemTypes selects the rank table column, from 2 for weaponAttachment
      // to 5 for weaponReticle, so the order of that array must match the table.
      return LiveStorage_IsWeaponItemUnlocked(buffer, weapon, item, 2 + t);
    }
  }
  // The test for text is essential: an empty requirement counts as met and would open every row
  // that leaves this column blank.
  if (IsSet(Cell(table, row, 7)) && LiveStorage_IsChallengeRequirementMet(buffer, Cell(table, row, 7))) return true;
  const char* cell = Cell(table, row, 2);
  if (IsSet(cell) && !AtLeast(Rank_GetRankForXP(ReadInt(buffer, {"experience"}, STATS_GROUP_ONLINE)), cell))
    return false;
  int32_t coopPrestige = LiveStorage_GetSarnithPrestige(buffer);
  cell = Cell(table, row, 8);
  // One co-operative prestige or more waives the co-operative rank requirement, whatever the
  // present experience.
  if (IsSet(cell) && coopPrestige < 1 &&
      !AtLeast(CoopRankForXP(ReadInt(buffer, {"alienPlayerStats", "experience"}, STATS_GROUP_COOP)), cell))
    return false;
  cell = Cell(table, row, 10);
  if (IsSet(cell) && !AtLeast(coopPrestige, cell)) return false;
  static const char* const kCoopCounts[] = {"escaped", "headShots", "kills", "revives"};
  for (int32_t c = 0; c < 4; ++c) {
    // Columns 11 to 14 follow the order of kCoopCounts, so headShots is checked against column 12.
    cell = Cell(table, row, 11 + c);
    if (IsSet(cell) && !AtLeast(ReadInt(buffer, {"alienPlayerStats", kCoopCounts[c]}, STATS_GROUP_COOP), cell))
      return false;
  }
  cell = Cell(table, row, 15);
  if (IsSet(cell) && !AtLeast(LiveStorage_CountMaxedSquadMembers(buffer), cell)) return false;
  // Columns 16 and 18 work as switches: any text in them asks for a nonzero value, and the text
  // itself is not compared. Columns 17 and 19 hold minimum numbers.
  if (IsSet(Cell(table, row, 16)) && ReadInt(buffer, {"pastTitleData", "playedhm3"}, STATS_GROUP_COMMON) == 0)
    return false;
  cell = Cell(table, row, 17);
  if (IsSet(cell) && !AtLeast(ReadInt(buffer, {"pastTitleData", "hm3prestige"}, STATS_GROUP_COMMON), cell))
    return false;
  if (IsSet(Cell(table, row, 18)) && ReadInt(buffer, {"pastTitleData", "playedironveil2"}, STATS_GROUP_COMMON) == 0)
    return false;
  cell = Cell(table, row, 19);
  if (IsSet(cell) && !AtLeast(ReadInt(buffer, {"pastTitleData", "ironveil2prestige"}, STATS_GROUP_COMMON), cell))
    return false;
  // An empty column 3 passes, so a row without any requirement is open.
  return LiveStorage_IsChallengeRequirementMet(buffer, Cell(table, row, 3));
}

bool LiveStorage_IsUnlockRowUnlocked(const StringTable* table, int32_t row) {
  // A filled column 21 or 9 opens the row before player data is looked at, so such rows are open
  // even while the data is still absent.
  if (IsSet(Cell(table, row, 21)) || IsSet(Cell(table, row, 9))) return true;
  int32_t controller = CL_GetActiveController();
  LiveStorageDataLock lock;
  uint8_t* data = LiveStorage_FindPlayerData(controller);
  if (data) {
    StructuredDataBuffer buffer{data, LIVE_PLAYER_DATA_SIZE};
    return LiveStorage_IsUnlockRowUnlockedFor(&buffer, table, row);
  }
  // Without data the row counts as locked. The popup is opened from the main thread only, and not
  // again while it is open, since rows may be asked about many times meanwhile.
  if (Sys_OnMainThread() && !UI_IsMenuOpenByName(controller, "popup_gettingdata"))
    UI_OpenMenuByName(controller, "popup_gettingdata");
  return false;
}

bool LiveStorage_IsReticleAttachment(const char* name) {
  for (const char* a : {"acog", "reflex", "eotech", "hybrid"})
    if (std::strcmp(name, a) == 0) return true;
  return false;
}

// Two names are built. The table key joins the weapon's column 2 reference and the camo, while the
// challenge joins "ch_", the weapon name and the suffix in column 1 of the unlock row. With
// reference r, weapon w, camo c and suffix _s these are r_c and ch_w_s. Column 2 of the unlock row
// holds the state to reach.
bool LiveStorage_IsCamoUnlocked(const StringTable* weaponTable, const char* weapon, const char* camo,
                                const StructuredDataBuffer* buffer) {
  if (std::strcmp(camo, "none") == 0) return true;
  int32_t weaponRow = FindRow(weaponTable, 4, weapon);
  char key[128];
  std::snprintf(key, sizeof(key), "%s_%s", Cell(weaponTable, weaponRow, 2), camo);
  const StringTable* unlocks = Table("mp/camo_reticle_unlockTable.csv");
  int32_t row = FindRow(unlocks, 0, key);
  char challenge[128];
  std::snprintf(challenge, sizeof(challenge), "ch_%s%s", weapon, Cell(unlocks, row, 1));
  return ReadInt(buffer, {"challengeState", challenge}, STATS_GROUP_ONLINE) >= std::atoi(Cell(unlocks, row, 2));
}

// Shares the unlock table with the camos, but column 1 is here the complete challenge name and not
// a suffix.
bool LiveStorage_IsReticleUnlocked(const StringTable* weaponTable, const char* attachment, const char* reticle,
                                   const StructuredDataBuffer* buffer) {
  if (std::strcmp(reticle, "none") == 0 || std::strcmp(attachment, "none") == 0) return true;
  char key[128];
  std::snprintf(key, sizeof(key), "%s_%s", attachment, reticle);
  const StringTable* unlocks = Table("mp/camo_reticle_unlockTable.csv");
  int32_t row = FindRow(unlocks, 0, key);
  return ReadInt(buffer, {"challengeState", Cell(unlocks, row, 1)}, STATS_GROUP_ONLINE) >=
         std::atoi(Cell(unlocks, row, 2));
}

bool LiveStorage_IsClassItemUnlocked(const StringTable* itemTable, const char* item,
                                     const StructuredDataBuffer* buffer, int32_t squadMember, int32_t tier) {
  if (std::strstr(item, "knifeonly")) return true;
  int32_t row = FindRow(itemTable, 0, item);
  // An item the table does not list carries no requirement and is open.
  if (row < 0) return true;
  char member[12];
  std::snprintf(member, sizeof(member), "%d", squadMember);
  const char* challenge = Cell(itemTable, row, 3);
  bool challengeMet = false;
  // Progress is read for this squad member, not for the player as a whole, and reaching the tier
  // is enough.
  if (IsSet(challenge))
    challengeMet = ReadInt(buffer, {"squadMembers", member, "challengeState", challenge}, STATS_GROUP_ONLINE) >= tier;
  int32_t required = std::atoi(Cell(itemTable, row, 2));
  if (required > 0) {
    int32_t rank = Rank_GetRankForXP(ReadInt(buffer, {"squadMembers", member, "squadMemXP"}, STATS_GROUP_ONLINE));
    // Ranks count from 0 and the table from 1, so a requirement of 5 is met at rank 4. A met
    // challenge opens the item even below that rank.
    return rank + 1 >= required || challengeMet;
  }
  // Without a rank requirement the challenge alone decides, and with neither the item is open.
  return IsSet(challenge) ? challengeMet : true;
}

bool LiveStorage_IsSarnithItemPurchased(const StructuredDataBuffer* buffer, const char* item) {
  // With the dvar absent or 0, no item counts as purchased, whatever the stored flags say.
  if (!Dvar_FindByName("sarnith_tokens_enabled") || Dvar_GetIntByName("sarnith_tokens_enabled") == 0) return false;
  uint32_t flags =
      buffer ? static_cast<uint32_t>(LiveStorage_GetReservedField(buffer, "sarnith_purchase_flags", STATS_GROUP_COOP))
             : 0;
  int32_t row = FindRow(Table("mp/alien/alien_purchasable_items.csv"), 1, item);
  if (row < 0)
    Com_RaiseError(ERR_DROP, "Unknown itemName specified for sarnith purchasable item -- itemName is %s\n", item);
  // The item's row number is its bit in the stored flags: row 3 tests the value 8. The order of
  // the table's rows is thus part of the saved data, and moving a row would give its purchase to
  // another item. The range check keeps the shift within 32 bits.
  return row >= 0 && row < 32 && (flags & (1u << row)) != 0;
}

void LiveStorage_SetCommonInt(int32_t controller, const char* key, int32_t value) {
  LiveStorageDataLock lock;
  uint8_t* data = LiveStorage_FindPlayerData(controller);
  if (!data) return;
  StructuredDataBuffer buffer{data, LIVE_PLAYER_DATA_SIZE};
  LiveKeyPath path({key});
  StructuredDataCursor cursor;
  LiveStorage_OpenStatsGroup(StructuredData_GetDefChecked(LIVE_PLAYER_DATA_DEF, LIVE_PLAYER_DATA_SIZE), &cursor,
                             STATS_GROUP_COMMON);
  int32_t consumed = 0;
  // The key is first walked through the definition of the common group. One it does not hold is
  // dropped silently, before any read or write.
  if (!StructuredData_WalkPath(&cursor, path.data(), 1, &consumed) || consumed != 1) return;
  // An equal value returns here, so the player data is not marked changed for nothing.
  if (LiveStorage_GetPlayerDataInt(path.data(), 1, &buffer, STATS_GROUP_COMMON) == value) return;
  char text[16];
  std::snprintf(text, sizeof(text), "%d", value);
  LiveStorage_SetPersistentFromText(path.data(), 1, text, &buffer, nullptr, STATS_GROUP_COMMON, LIVE_PLAYER_DATA_DEF,
                                    LIVE_PLAYER_DATA_SIZE);
  LiveStorage_MarkPlayerDataChanged(controller);
}

void LiveStorage_SetCommonBoolArrayEntry(int32_t controller, const char* array, int32_t index, bool value) {
  LiveStorageDataLock lock;
  uint8_t* data = LiveStorage_FindPlayerData(controller);
  if (!data) return;
  StructuredDataBuffer buffer{data, LIVE_PLAYER_DATA_SIZE};
  // Compared first for the same reason; the mark follows the write while the lock is still held.
  if (LiveStorage_GetBoolArrayEntry(&buffer, array, index, STATS_GROUP_COMMON) == value) return;
  LiveStorage_SetBoolArrayEntry(&buffer, array, index, value, STATS_GROUP_COMMON);
  LiveStorage_MarkPlayerDataChanged(controller);
}
