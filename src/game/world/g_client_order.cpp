// Client order, restart reset, action notifies and the weapon registration hooks.
#include "game/world/g_client_order.h"

#include <algorithm>

#include "ai/bots/agent.h"
#include "anim/xmodel.h"
#include "core/dvar.h"
#include "game/players/p_game_client.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "game/world/g_client_bookkeeping.h"
#include "game/world/g_entity.h"
#include "game/world/g_main.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_settings.h"
#include "script/scr_vm.h"

namespace {

// Keeps the sorted client list, resets clients for a restart, and turns player state changes into
// script notifies. Players and agents share ActionNotifies, which compares the current state with
// the weapon and action bits stored at the last report, so a notify goes out only on a change. The
// client list takes its ranking from G_CompareClientRank and must be rebuilt to reflect later
// score or connection changes.
constexpr uint32_t kNightVisionBit = 0x40;
constexpr int32_t kFirstDeadMoveType = 7;

void Notify(gentity* ent, const char* name) { G_NotifyByName(ent, name, 0); }

// One action bit: on a change, the start or end notify, then the stored bit.
void ReportBit(gentity* ent, uint32_t* state, uint32_t bit, bool now, const char* onName, const char* offName) {
  if (((*state & bit) != 0) == now) return;
  Notify(ent, now ? onName : offName);
  if (now) *state |= bit;
  else *state &= ~bit;
}

// Writes slot only when the weapon is found.
bool HoldsWeapon(const PlayerState* ps, uint32_t weapon, int32_t* slot) {
  for (int32_t i = 0; i < 15; ++i)
    if (ps->heldWeapons[i] == weapon) {
      *slot = i;
      return true;
    }
  return false;
}

void ActionNotifies(gentity* ent, const PlayerState* ps, uint32_t* lastWeapon, uint32_t* state) {
  const uint32_t weapon = ps->currentWeapon;
  uint32_t alt = 0;
  int32_t slot = 0;
  if (weapon && HoldsWeapon(ps, weapon, &slot) && BG_WeaponHasAltToggle(weapon)) alt = ps->weaponSlots[slot].altMode ? 1u : 0u;
  // alt is 0 or 1 and is compared directly with the masked bit, so this relies on ACTION_ALT_MODE
  // being 1. Switching the alternate mode alone also counts as a weapon change.
  if (weapon != *lastWeapon || alt != (*state & ACTION_ALT_MODE)) {
    char name[1024];
    // The first value is 1 when only the mode changed and 0 for a different weapon. Both values
    // must be pushed before the notify, which is told to expect two.
    Scr_ReturnInt(weapon == *lastWeapon ? 1 : 0);
    Scr_ReturnText(BG_GetWeaponFullName(weapon, alt != 0, name, sizeof(name)));
    G_NotifyByName(ent, "weapon_change", 2);
    *lastWeapon = weapon;
    *state = (*state & ~ACTION_ALT_MODE) | alt;
  }
  // Death turns both firing bits off, so an actor who dies while shooting still gets the end
  // notify. The other actions don't depend on this test.
  const bool alive = ps->moveType < kFirstDeadMoveType;
  ReportBit(ent, state, ACTION_FIRING_RIGHT, alive && ps->weaponHands[0].state == WS_SHOOT, "begin_firing",
            "end_firing");
  ReportBit(ent, state, ACTION_FIRING_LEFT, alive && ps->weaponHands[1].state == WS_SHOOT, "begin_firing_left",
            "end_firing_left");
  ReportBit(ent, state, ACTION_NIGHT_VISION, (ps->weaponModeBits & kNightVisionBit) != 0, "night_vision_on",
            "night_vision_off");
  ReportBit(ent, state, ACTION_SPRINTING, BG_IsSprinting(ps), "sprint_begin", "sprint_end");
  ReportBit(ent, state, ACTION_SLIDING, (ps->moveFlags & MOVEF_SLIDE) != 0, "sprint_slide_begin", "sprint_slide_end");
}

// Looks the setting up by name while the dvar pointer is null, and clamps it so that loops over
// g_clients stay in bounds.
int32_t ServerMaxClients() {
  const int32_t n = sv_maxclients ? sv_maxclients->current.integer : Dvar_GetIntByName("sv_maxclients");
  return n < 0 ? 0 : n > GAME_CLIENT_COUNT ? GAME_CLIENT_COUNT : n;
}

}  // namespace

void G_RebuildClientOrder() {
  int32_t count = 0;
  const int32_t limit = level.maxClients > GAME_CLIENT_COUNT ? GAME_CLIENT_COUNT : level.maxClients;
  for (int32_t c = 0; c < limit; ++c)
    if (g_clients[c].session.connectState != CON_DISCONNECTED) level.clientOrder[count++] = c;
  level.clientOrderCount = count;
  // std::sort needs a strict ordering, hence the test for a negative rank. It isn't stable, so
  // fully tied clients may end up in either order.
  if (count >= 2)
    std::sort(level.clientOrder, level.clientOrder + count,
              [](int32_t a, int32_t b) { return G_CompareClientRank(a, b) < 0; });
}

void G_ResetClientsForRestart() {
  level.teamScores[TEAM_AXIS] = 0;
  level.teamScores[TEAM_ALLIES] = 0;
  level.freeForAll = 0;
  level.clientBits = 0;
  const int32_t limit = ServerMaxClients();
  for (int32_t c = 0; c < limit; ++c)
    if (g_clients[c].session.connectState == CON_CONNECTED) g_clients[c].session.score = 0;
  // Runs after the score loop because that loop selects clients by CON_CONNECTED; changing the
  // state first would leave their scores untouched. Until they connect again, these clients rank
  // last.
  for (int32_t c = 0; c < limit; ++c)
    if (g_clients[c].session.connectState == CON_CONNECTED) g_clients[c].session.connectState = CON_CONNECTING;
}

void G_ClientActionNotifies(gentity* ent) {
  GameClient* client = ent->gameClient;
  if (!client) return;
  ActionNotifies(ent, &client->playerState, &client->frame.lastReportedWeapon, &client->frame.actionState);
}

void G_AgentActionNotifies(gentity* ent) {
  Agent* agent = ent->agentRec;
  if (!agent) return;
  ActionNotifies(ent, &agent->ps, &agent->lastReportedWeapon, &agent->actionState);
}

void G_OnWeaponRegistered(int32_t weapon) {
  // The definitions carry no hint texts that this server reads, so only the precache is left.
  G_PrecacheWeaponAssets(weapon);
}

void G_PrecacheWeaponAssets(int32_t) {
  // Configstrings are never created during a game here (every family is filled from the
  // net-constant strings), so a weapon's rumbles have nothing to register.
}

// The slot isn't range-checked, so the caller must keep it inside the table. The returned number
// can be passed to the next call: filling row 3 returns 4.
int32_t G_RegisterModelSlot(ModelSlotRow* table, int32_t slot, int32_t, int32_t, const char* modelName) {
  ModelSlotRow& row = table[slot];
  row.model = XModel_GetByName(modelName, nullptr, nullptr);
  row.words[0] = row.words[1] = 0;
  return slot + 1;
}
