// What the entity pool asks of a client record: its session team, and the references it holds
// to entities and script strings, dropped when an entity or the client goes.
#include "game/players/p_entity_services.h"
#include "game/players/p_game_client.h"
#include "ai/nav/ai_ent_handle.h"
#include "game/world/g_entity.h"

namespace {
// Set in the player state's status flags while it uses the entity named by useEnt (a turret
// mounted by script), and in its entity flags while it sits in the vehicle useEnt names.
constexpr uint32_t kUsingEntity = 0x200000;
}  // namespace

int32_t G_GetClientTeam(const GameClient* client) { return client->session.netInfo.team; }

// The record's referenced-entity slot has no place in it yet, so `referenced` drops nothing more.
void G_ClientDropEntityReferences(int32_t clientNum, int32_t entityNumber, bool) {
  GameClient& client = g_clients[clientNum];
  // The vehicle he sits in goes: he is in no vehicle any more. The seat's number may have been
  // replaced by a use target meanwhile, so his owner names it as well; a use target that goes
  // leaves a seated player seated.
  const gentity* released = &g_entities[entityNumber];
  if (released->vehicleInstance && (client.playerState.useEnt == entityNumber ||
                                    EntHandle_Get(&g_entities[clientNum].ownerHandle) == released))
    client.playerState.entityFlags &= ~kUsingEntity;
  if (client.playerState.useEnt == entityNumber) {
    client.playerState.statusFlags &= ~kUsingEntity;
    client.playerState.useEnt = NoEntityNumber;
  }
  // A later entity of this number is usable again.
  client.session.unusableEntities[entityNumber >> 5] &= ~(1u << (entityNumber & 31));
}

void G_ReleaseClientReferences(GameClient* client) {
  ScrStr_SetField(&client->frame.riotShieldTag, 0);
  EntHandle_Set(&client->frame.useHoldEntity, nullptr);
}
