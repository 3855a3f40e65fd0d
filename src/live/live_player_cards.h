#pragma once
// Player cards for menus: rank and prestige in both modes, the active squad member's look,
// patch, background and primary weapon, read from controller 0's player data.
#include <cstdint>

constexpr int32_t LIVE_CARD_NAME_CHARS = 32;
constexpr int32_t LIVE_CARD_LIST_ENTRIES = 42;
constexpr int32_t LIVE_CARD_LISTS = 4;

struct PlayerCardRecord {
  int32_t assembledMs;
  int32_t rank;
  int32_t prestige;
  int32_t coopRank;
  int32_t coopPrestige;
  int32_t zero;
  int32_t one;
  char name[LIVE_CARD_NAME_CHARS + 1];
  int32_t patch;
  int32_t background;
  int32_t coopPatch;
  int32_t coopBackground;
  int32_t head;
  int32_t helmet;
  int32_t spare;
  uint8_t weapon[5];  // weapon, three attachments, camo
};

// Which squad members a mode reads: 2 is the co-operative mode's.
constexpr int32_t LIVE_CARD_MODE_COOP = 2;

int32_t LiveStorage_GetPrestigeLevel(int32_t controller);
int32_t LiveStorage_GetExperience(int32_t controller);
int32_t LiveStorage_GetRank(int32_t controller);
int32_t LiveStorage_GetCoopExperience(int32_t controller);
int32_t LiveStorage_GetCoopPrestige(int32_t controller);
int32_t LiveStorage_GetCoopRank(int32_t controller);
int32_t LiveStorage_GetSquadMemberBackground(int32_t controller, int32_t mode);
int32_t LiveStorage_GetSquadMemberPatch(int32_t controller, int32_t mode);
// head, helmet, body; the last complete read is kept and answered when a read fails.
void LiveStorage_GetSquadMemberLook(int32_t controller, int32_t out[3]);
// weapon, three attachments, camo of the active member's loadout; zeros when unknown.
void LiveStorage_GetSquadMemberWeapon(int32_t controller, int32_t out[5]);
// On the main thread: opens "popup_gettingdata" unless it is open; whether it opened it.
bool LiveStorage_ShowGettingDataPopup();

// Card sources.
const PlayerCardRecord* Live_GetLocalPlayerCard(int32_t flag);
const PlayerCardRecord* Live_GetLocalPlayerCardByIndex(int32_t index);
const PlayerCardRecord* Live_GetListCard(int32_t list, int32_t index);
const PlayerCardRecord* Live_GetFriendsPageCard(int32_t controller);
const PlayerCardRecord* Live_GetEmptyCard();

// Tests: the kept looks and the card records cleared.
void Live_ResetPlayerCardsForTest();
