// HUD element records, their allocation and release, and the per-frame copy into each
// client's player state.
#include "game/world/items/g_hudelem.h"

#include <cstddef>
#include <cstring>

#include "game/players/p_game_client.h"
#include "game/shared/player_state.h"
#include "game/world/g_entity.h"
#include "game/world/g_module_services.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/players/p_client_life.h"
#include "script/scr_fields.h"
#include "script/scr_vm.h"
#include "server/sv_snapshot_archive.h"

// Holds the one table of HUD element records and decides what reaches each client. Scripts take a
// slot, change it and release it, and a type of HUD_FREE is what makes a slot available, so a
// zeroed table is an empty one. The per-frame copy walks the table in slot order, filters by team
// and owner, and packs the matches from the front of the two player state arrays. The tail left
// from an earlier frame is then zeroed, which works only while those arrays have no gaps.
hudelem g_hudelems[HUDELEM_COUNT];

static_assert(offsetof(hudelem, owner) == sizeof(HudElemState));

namespace {

// Owner and team are left alone for the caller to set. The nonzero type is what marks the slot as
// taken.
void NewElement(hudelem* e) {
  std::memset(&e->elem, 0, sizeof(e->elem));
  e->elem.type = HUD_TEXT;
  e->elem.targetEntity = NoEntityNumber;
  std::memset(e->elem.color, 255, sizeof(e->elem.color));
  e->archived = 1;
  e->showInKillcam = 1;
}

// Zeroes blocks from `from` up to the first one already free.
void ClearFrom(HudElemState* blocks, int32_t from, int32_t count) {
  // Stopping at the first free block relies on packed arrays: with five blocks last frame and
  // three now, blocks 3 and 4 are zeroed and the loop ends at 5.
  for (int32_t i = from; i < count && blocks[i].type != HUD_FREE; ++i) std::memset(&blocks[i], 0, sizeof(blocks[i]));
}

}  // namespace

// Sends "death" to the element's script object and lets the object go.
void G_FreeHudElemScriptData(hudelem* e) {
  const int32_t slot = G_HudElemSlot(e);
  // The notify goes out while the script object still exists, so it has to come before
  // Scr_FreeEntityObject.
  if (Scr_IsRunning()) Scr_NotifyEntity(slot, SOC_HUDELEM, G_ScrConstString("death"), 0);
  G_ReleaseHudElemStrings(e);
  Scr_FreeEntityObject(slot, SOC_HUDELEM);
}

HudElemState* G_PlayerHudCurrent(PlayerState* ps) {
  return reinterpret_cast<HudElemState*>(reinterpret_cast<uint8_t*>(ps) + PS_SUBRECORD_B_OFFSET);
}
HudElemState* G_PlayerHudArchived(PlayerState* ps) {
  return reinterpret_cast<HudElemState*>(reinterpret_cast<uint8_t*>(ps) + PS_HUD_ARCHIVED_OFFSET);
}

int32_t G_HudElemSlot(const hudelem* e) { return static_cast<int32_t>(e - g_hudelems); }

hudelem* G_AllocHudElem(int32_t owner, int32_t team) {
  for (hudelem& e : g_hudelems) {
    if (e.elem.type != HUD_FREE) continue;
    NewElement(&e);
    e.owner = owner;
    e.team = team;
    return &e;
  }
  // With all slots taken the creating script functions turn this null into a script error.
  return nullptr;
}

void G_ResetHudElem(hudelem* e) {
  const int32_t owner = e->owner, team = e->team;
  NewElement(e);
  e->owner = owner;
  e->team = team;
}

void G_ReleaseHudElemStrings(hudelem*) {
  // No field of the HUD table holds a script string.
}

void G_FreeHudElem(hudelem* e) {
  G_FreeHudElemScriptData(e);
  // Freed last, so the slot cannot be handed out again while its script object is still being let
  // go.
  e->elem.type = HUD_FREE;
}

void G_FreeClientHudElems(int32_t clientNum) {
  for (hudelem& e : g_hudelems)
    if (e.elem.type != HUD_FREE && e.owner == clientNum) G_FreeHudElem(&e);
}

void G_FreeAllHudElems() {
  for (hudelem& e : g_hudelems)
    if (e.elem.type != HUD_FREE) G_FreeHudElem(&e);
  // G_FreeHudElem resets only the type; this wipes the other values left in the slots.
  std::memset(g_hudelems, 0, sizeof(g_hudelems));
}

void G_FreeHudElems() { G_FreeAllHudElems(); }

void G_UpdateClientHudElemsFor(GameClient* client, int32_t clientNum, int32_t which) {
  PlayerState* ps = &client->playerState;
  HudElemState* current = G_PlayerHudCurrent(ps);
  HudElemState* archived = G_PlayerHudArchived(ps);
  const int32_t team = client->session.netInfo.team;
  const bool killcam = client->session.spectateKillcam != 0;
  int32_t currentCount = 0, archivedCount = 0;
  for (const hudelem& e : g_hudelems) {
    if (e.elem.type == HUD_FREE) continue;
    if (e.team != 0 && e.team != team) {
      // A client on team 3 matches no other team's elements by itself, so with spectateTeamHud set
      // it gets those of the team it views.
      const bool followsTeam = client->frame.spectateTeamHud != 0 && team == 3 &&
                               e.team == client->session.viewTeam;
      if (!followsTeam) continue;
    }
    if (e.owner != HUDELEM_ALL_CLIENTS && e.owner != clientNum) continue;
    if (e.archived) {
      // When an array is full, further matches are dropped, so lower slots win. The killcam test
      // applies to the current array alone.
      if ((which & 1) && archivedCount < HUDELEM_ARCHIVED) archived[archivedCount++] = e.elem;
    } else if ((which & 2) && currentCount < HUDELEM_CURRENT && !(killcam && !e.showInKillcam)) {
      current[currentCount++] = e.elem;
    }
  }
  if (which & 1) ClearFrom(archived, archivedCount, HUDELEM_ARCHIVED);
  if (which & 2) ClearFrom(current, currentCount, HUDELEM_CURRENT);
}

void G_UpdateClientHudElems(gentity* ent) {
  if (!ent->gameClient) return;
  G_UpdateClientHudElemsFor(ent->gameClient, G_EntityNumber(ent), 3);
}

void G_ClearClientHudElems(PlayerState* ps, int32_t which) {
  if (which & 2) ClearFrom(G_PlayerHudCurrent(ps), 0, HUDELEM_CURRENT);
  if (which & 1) ClearFrom(G_PlayerHudArchived(ps), 0, HUDELEM_ARCHIVED);
}
