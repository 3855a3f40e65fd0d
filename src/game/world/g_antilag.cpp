// Players and agents moved back to where a shooter saw them while its shot is traced, and put
// back where they are now afterwards.
#include "game/world/g_antilag.h"

#include <algorithm>
#include <cstring>

#include "ai/bots/agent.h"
#include "core/dvar.h"
#include "game/players/p_game_client.h"
#include "game/world/g_entity.h"
#include "server/sv_past_positions.h"
#include "server/sv_world.h"

namespace {

// Swaps the archived positions of a past time into the live entities and later swaps the saved
// ones back. G_AntilagRewind records in the caller's AntilagState which slots it moved, and
// G_AntilagRestore undoes just those. Rewinds may nest, as a ricochet fired during a shot does, as
// long as each state is restored in the reverse order. The limit on how far back a rewind reaches
// comes from a dvar, or from the default when the dvar does not exist.
int32_t MaxRewindMs() {
  const Dvar* d = Dvar_FindByName("sv_testValue");
  return d ? d->current.integer : ANTILAG_DEFAULT_MAX_MS;
}

bool Rewindable(int32_t slot) {
  const gentity& ent = g_entities[slot];
  if (!ent.isLive) return false;
  if (slot < ENTITY_CLIENT_COUNT) {
    // A maxClients outside 1 to ENTITY_CLIENT_COUNT falls back to the full client range.
    int32_t count = level.maxClients > 0 && level.maxClients <= ENTITY_CLIENT_COUNT ? level.maxClients
                                                                                     : ENTITY_CLIENT_COUNT;
    const GameClient* c = ent.gameClient;
    return slot < count && c && c->session.connectState == CON_CONNECTED && c->session.sessionState == SESS_PLAYING;
  }
  return ent.agentRec != nullptr;
}

}  // namespace

void G_AntilagRewind(int32_t time, AntilagState* state) {
  // Cleared before the early return below, so restoring after a failed rewind moves nothing.
  std::memset(state, 0, sizeof(*state));
  // Limits only the past: at level time 10000 with 400 ms allowed, a request for 9500 becomes
  // 9600.
  time = std::max(time, level.time - MaxRewindMs());
  static float origins[SV_ARCHIVED_SLOTS][3];
  static float angles[SV_ARCHIVED_SLOTS][3];
  uint8_t valid[SV_ARCHIVED_SLOTS] = {};
  if (!SV_GetClientPositionsAtTime(time, origins, angles, valid)) return;
  for (int32_t slot = 0; slot < ANTILAG_SLOTS; ++slot) {
    if (!valid[slot] || !Rewindable(slot)) continue;
    gentity& ent = g_entities[slot];
    // The current place is saved before it is overwritten; in a nested rewind that is the outer
    // rewind's place, not the present one.
    std::memcpy(state->origins[slot], ent.world.origin, sizeof(state->origins[slot]));
    std::memcpy(state->angles[slot], ent.world.angles, sizeof(state->angles[slot]));
    std::memcpy(ent.world.origin, origins[slot], sizeof(ent.world.origin));
    std::memcpy(ent.world.angles, angles[slot], sizeof(ent.world.angles));
    // Linked again after the move, since the link was made for the old place.
    SV_LinkWorldEntity(&ent.world);
    state->moved[slot] = 1;
  }
}

void G_AntilagRestore(AntilagState* state) {
  for (int32_t slot = 0; slot < ANTILAG_SLOTS; ++slot) {
    if (!state->moved[slot]) continue;
    gentity& ent = g_entities[slot];
    std::memcpy(ent.world.origin, state->origins[slot], sizeof(ent.world.origin));
    std::memcpy(ent.world.angles, state->angles[slot], sizeof(ent.world.angles));
    SV_LinkWorldEntity(&ent.world);
    // Clearing the mark makes a second restore of the same state do nothing.
    state->moved[slot] = 0;
  }
}

void G_AntilagRewindForEntity(int32_t entityNumber, AntilagState* state) {
  if (entityNumber >= 0 && entityNumber < ENTITY_CLIENT_COUNT) {
    G_AntilagRewind(g_clients[entityNumber].frame.commandServerTime, state);
    return;
  }
  // An agent sees the world as of its last command, as a client does.
  const gentity* ent = entityNumber >= 0 && entityNumber < ENTITY_COUNT ? &g_entities[entityNumber] : nullptr;
  G_AntilagRewind(ent && ent->agentRec ? ent->agentRec->lastCmdTime : level.time, state);
}
