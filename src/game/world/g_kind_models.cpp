// The animated models that an entity's kind builds instead of its plain model fields.
#include "game/players/p_client_life.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_services.h"

bool G_CreateKindEntityModel(gentity* ent) {
  // A player's body is built from its animation record: the body, its attachments and the
  // weapons it holds.
  if (ent->gameClient) {
    G_CreatePlayerModel(ent);
    return true;
  }
  return G_CreateOtherKindEntityModel(ent);
}
