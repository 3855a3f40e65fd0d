// The game entity that the server binds a client slot to: the entity of the same number.
#include "game/players/p_client.h"
#include "game/world/g_entity.h"

void* G_GetClientEntity(int32_t clientNum) {
  if (clientNum < 0 || clientNum >= ENTITY_CLIENT_COUNT) return nullptr;
  return &g_entities[ENTITY_FIRST_CLIENT + clientNum];
}
