// Player card values from controller 0's player data, and the card records menus ask for.
#include "live/live_player_cards.h"

#include <cstdio>
#include <cstring>

#include "core/dvar.h"
#include "core/startup.h"
#include "core/threads.h"
#include "database/asset_hash.h"
#include "live/live.h"
#include "live/live_connection_history.h"
#include "live/live_storage.h"
#include "ui/rank.h"
#include "ui/ui_menus.h"

namespace {

constexpr const char* kGettingData = "popup_gettingdata";

PlayerCardRecord s_localCard;
const PlayerCardRecord s_emptyCard{};
PlayerCardRecord s_lists[LIVE_CARD_LISTS][LIVE_CARD_LIST_ENTRIES];
int32_t s_look[3];

bool DvarOn(const char* name) { return Dvar_FindByName(name) && Dvar_GetBoolByName(name); }

bool SquadsMode() { return Com_GetGameMode() == GAME_MODE_SQUAD_VS_SQUAD; }

// The group the squad member reads open.
int32_t SquadGroup() {
  if (SquadsMode()) return STATS_GROUP_COOP;
  return !DvarOn("onlinegame") || DvarOn("xblive_privatematch") ? STATS_GROUP_PRIVATE : STATS_GROUP_ONLINE;
}

// Copy 0's number at the path, 0 (and the getting-data popup) while it is not loaded.
int32_t ReadOrAsk(int32_t controller, int32_t kind, const char* path) {
  if (controller != 0 || !LiveStorage_FindPlayerData(0)) {
    LiveStorage_ShowGettingDataPopup();
    return 0;
  }
  return Live_GetPlayerDataNumber(kind, path, 0);
}

// The active squad member's path prefix in `kind` ("squadMembers.3"), false when it is unknown.
bool ActiveMember(int32_t controller, int32_t kind, char* out, size_t size) {
  static const char* const kActive[3] = {"activeSquadMember", "privateMatchActiveSquadMember", "coopActiveSquadMember"};
  static const char* const kArrays[3] = {"squadMembers", "privateMatchSquadMembers", "coopSquadMembers"};
  if (controller != 0 || kind < 0 || kind > 2 || !LiveStorage_FindPlayerData(0)) return false;
  int32_t active = Live_GetPlayerDataNumber(kind, kActive[kind], 0);
  std::snprintf(out, size, "%s.%d", kArrays[kind], active);
  StructuredDataCursor cursor;
  return Live_OpenPlayerDataNode(kind, out, &cursor, nullptr) && StructuredData_NodeKind(&cursor) == SD_NODE_CONTAINER;
}

int32_t MemberValue(int32_t controller, int32_t mode, const char* field) {
  int32_t kind = mode == LIVE_CARD_MODE_COOP ? STATS_GROUP_COOP : SquadGroup();
  char member[64], path[96];
  LiveStorageDataLock lock;
  if (!ActiveMember(controller, kind, member, sizeof(member))) return 0;
  std::snprintf(path, sizeof(path), "%s.%s", member, field);
  return Live_GetPlayerDataNumber(kind, path, 0);
}

// A 16-bit leaf's value.
bool ReadShortLeaf(int32_t kind, const char* path, int32_t* out) {
  StructuredDataCursor cursor;
  uint8_t* data = nullptr;
  if (!Live_OpenPlayerDataNode(kind, path, &cursor, &data) || StructuredData_NodeKind(&cursor) != SD_NODE_LEAF ||
      cursor.type->kind != DATA_SHORT)
    return false;
  return Live_ReadPlayerDataNumber(&cursor, data, out);
}

}  // namespace

int32_t LiveStorage_GetPrestigeLevel(int32_t controller) {
  if (controller != 0 || !LiveStorage_FindPlayerData(0)) return 0;
  return Live_GetPlayerDataNumber(SquadGroup(), "prestigeLevel", 0);
}

int32_t LiveStorage_GetExperience(int32_t controller) { return ReadOrAsk(controller, SquadGroup(), "experience"); }

// Content without the table has no ranks to give (its lookup would raise).
static int32_t RankIn(const char* table, int32_t xp) {
  return DB_AssetExists(ASSET_TYPE_STRINGTABLE, table) ? Rank_GetRankForXPInTable(table, xp) : 0;
}

int32_t LiveStorage_GetRank(int32_t controller) {
  int32_t xp = LiveStorage_GetExperience(controller);
  return LiveStorage_FindPlayerData(controller) ? RankIn("mp/rankTable.csv", xp) : 0;
}

int32_t LiveStorage_GetCoopExperience(int32_t controller) {
  return ReadOrAsk(controller, STATS_GROUP_COOP, "alienPlayerStats.experience");
}

int32_t LiveStorage_GetCoopPrestige(int32_t controller) {
  return ReadOrAsk(controller, STATS_GROUP_COOP, "alienPlayerStats.prestige");
}

int32_t LiveStorage_GetCoopRank(int32_t controller) {
  int32_t xp = LiveStorage_GetCoopExperience(controller);
  return LiveStorage_FindPlayerData(controller) ? RankIn("mp/alien/rankTable.csv", xp) : 0;
}

int32_t LiveStorage_GetSquadMemberBackground(int32_t controller, int32_t mode) {
  return MemberValue(controller, mode, "background");
}

int32_t LiveStorage_GetSquadMemberPatch(int32_t controller, int32_t mode) {
  return MemberValue(controller, mode, "patch");
}

void LiveStorage_GetSquadMemberLook(int32_t controller, int32_t out[3]) {
  static const char* const kFields[3] = {"head", "helmet", "body"};
  int32_t kind = SquadGroup();
  char member[64], path[96];
  LiveStorageDataLock lock;
  if (ActiveMember(controller, kind, member, sizeof(member))) {
    int32_t read[3];
    int32_t i = 0;
    for (; i < 3; ++i) {
      std::snprintf(path, sizeof(path), "%s.%s", member, kFields[i]);
      if (!ReadShortLeaf(kind, path, &read[i])) break;
    }
    if (i == 3) std::memcpy(s_look, read, sizeof(s_look));
  }
  std::memcpy(out, s_look, sizeof(s_look));
}

void LiveStorage_GetSquadMemberWeapon(int32_t controller, int32_t out[5]) {
  for (int32_t i = 0; i < 5; ++i) out[i] = 0;
  if (SquadsMode()) return;
  int32_t kind = SquadGroup();
  char member[64], setup[128], path[160];
  LiveStorageDataLock lock;
  if (!ActiveMember(controller, kind, member, sizeof(member))) return;
  std::snprintf(path, sizeof(path), "%s.ai_loadout", member);
  int32_t loadout = Live_GetPlayerDataNumber(kind, path, 0);
  std::snprintf(setup, sizeof(setup), "%s.loadouts.%d.weaponSetups.0", member, loadout);
  StructuredDataCursor cursor;
  if (!Live_OpenPlayerDataNode(kind, setup, &cursor, nullptr)) return;
  static const char* const kFields[5] = {"weapon", "attachment.0", "attachment.1", "attachment.2", "camo"};
  for (int32_t i = 0; i < 5; ++i) {
    std::snprintf(path, sizeof(path), "%s.%s", setup, kFields[i]);
    out[i] = Live_GetPlayerDataNumber(kind, path, 0);
  }
}

bool LiveStorage_ShowGettingDataPopup() {
  if (!Sys_OnMainThread() || UI_IsMenuOpenByName(0, kGettingData)) return false;
  UI_OpenMenuByName(0, kGettingData);
  return true;
}

const PlayerCardRecord* Live_GetLocalPlayerCard(int32_t flag) {
  if (flag != 0) return &s_emptyCard;
  PlayerCardRecord& card = s_localCard;
  card = PlayerCardRecord{};
  card.assembledMs = Sys_Milliseconds();
  card.rank = LiveStorage_GetRank(0);
  card.prestige = LiveStorage_GetPrestigeLevel(0);
  card.coopRank = LiveStorage_GetCoopRank(0);
  card.coopPrestige = LiveStorage_GetCoopPrestige(0);
  card.zero = 0;
  card.one = 1;
  std::snprintf(card.name, sizeof(card.name), "%s", Live_GetLocalPlayerName());
  card.patch = LiveStorage_GetSquadMemberPatch(0, 0);
  card.background = LiveStorage_GetSquadMemberBackground(0, 0);
  card.coopPatch = LiveStorage_GetSquadMemberPatch(0, LIVE_CARD_MODE_COOP);
  card.coopBackground = LiveStorage_GetSquadMemberBackground(0, LIVE_CARD_MODE_COOP);
  int32_t look[3];
  LiveStorage_GetSquadMemberLook(0, look);
  card.head = look[0];
  card.helmet = look[1];
  card.spare = 0;
  int32_t weapon[5];
  LiveStorage_GetSquadMemberWeapon(0, weapon);
  for (int32_t i = 0; i < 5; ++i) card.weapon[i] = static_cast<uint8_t>(weapon[i]);
  return &card;
}

const PlayerCardRecord* Live_GetLocalPlayerCardByIndex(int32_t index) {
  return index == 0 ? Live_GetLocalPlayerCard(0) : &s_emptyCard;
}

const PlayerCardRecord* Live_GetListCard(int32_t list, int32_t index) {
  if (list < 0 || list >= LIVE_CARD_LISTS || index < 0 || index >= LIVE_CARD_LIST_ENTRIES) return &s_emptyCard;
  return &s_lists[list][index];
}

const PlayerCardRecord* Live_GetFriendsPageCard(int32_t controller) {
  static const char* const kPages[] = {"page_friends", "page_recent", "page_party", "page_facebook",
                                       "page_ostrel_clan"};
  for (const char* page : kPages)
    if (UI_IsMenuOpenByName(controller, page)) break;
  return &s_emptyCard;
}

const PlayerCardRecord* Live_GetEmptyCard() { return &s_emptyCard; }

void Live_ResetPlayerCardsForTest() {
  s_localCard = PlayerCardRecord{};
  std::memset(s_lists, 0, sizeof(s_lists));
  std::memset(s_look, 0, sizeof(s_look));
}
