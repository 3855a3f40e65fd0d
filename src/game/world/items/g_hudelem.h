#pragma once
// HUD elements: 1,024 records that scripts create and change, and the per-frame copy of what
// each client may see into the two arrays of its player state. The first 42 words of a record
// are the client-visible block the player state carries.
#include <cstdint>

#include "game/shared/bg_hud_elem.h"

struct gentity;
struct PlayerState;
struct GameClient;

constexpr int32_t HUDELEM_COUNT = 1024;
constexpr int32_t HUDELEM_CURRENT = 30;
constexpr int32_t HUDELEM_ARCHIVED = 15;
constexpr int32_t HUDELEM_ALL_CLIENTS = 2047;

enum HudElemType : int32_t {
  HUD_FREE = 0,
  HUD_TEXT = 1,
  HUD_VALUE = 2,
  HUD_PLAYER_NAME = 3,
  HUD_MATERIAL = 4,
  HUD_TIMER_KIND5 = 5,
  HUD_TIMER_KIND10 = 10,
  HUD_CLOCK = 11,
  HUD_CLOCK_UP = 12,
  HUD_WORLD_MARKER = 13,
};

enum HudElemFlags : int32_t {
  HUDF_FOREGROUND = 0x1,
  HUDF_HIDE_WHEN_DEAD = 0x2,
  HUDF_HIDE_WHEN_IN_MENU = 0x4,
  HUDF_MARKER_8 = 0x8,
  HUDF_MARKER_10 = 0x10,
  HUDF_MARKER_20 = 0x20,
  HUDF_MARKER_40 = 0x40,
  HUDF_LOWRES_BACKGROUND = 0x100,
  HUDF_MARKER_POSITIVE = 0x200,
  HUDF_MARKER_400 = 0x400,
  HUDF_HIDE_IN_3RD_PERSON = 0x800,
  HUDF_MARKER_TARGET = 0x2000,
  HUDF_HUD_LIGHTING = 0x4000,
};

struct hudelem {
  HudElemState elem;  // what clients are sent
  int32_t owner;      // client number, 2047 every client
  int32_t team;       // 0 every team
  int32_t archived;
  int32_t showInKillcam;
};
static_assert(sizeof(hudelem) == 184);

extern hudelem g_hudelems[HUDELEM_COUNT];

hudelem* G_AllocHudElem(int32_t owner, int32_t team);
void G_FreeHudElem(hudelem* e);
void G_FreeHudElemScriptData(hudelem* e);
void G_FreeClientHudElems(int32_t clientNum);
void G_FreeAllHudElems();
void G_ReleaseHudElemStrings(hudelem* e);
// A new element's values, keeping owner and team.
void G_ResetHudElem(hudelem* e);
int32_t G_HudElemSlot(const hudelem* e);

// which: bit 0 the archival array, bit 1 the current array.
void G_UpdateClientHudElemsFor(GameClient* client, int32_t clientNum, int32_t which);
void G_ClearClientHudElems(PlayerState* ps, int32_t which);

// The two arrays of a player state.
HudElemState* G_PlayerHudCurrent(PlayerState* ps);
HudElemState* G_PlayerHudArchived(PlayerState* ps);

// Script side: the field table and the fields' read and write.
void G_RegisterHudElemFields();
