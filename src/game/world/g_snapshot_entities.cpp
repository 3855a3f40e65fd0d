// What the server's snapshots read of the game's entities.
#include "game/world/g_snapshot_entities.h"

#include "game/world/g_entity.h"
#include "server/sv_game.h"

// Hands the snapshot code a count to walk and a view of a live entity by number, with unused
// numbers refused.
int32_t G_GetEntityCount() { return level.numEntities; }

bool G_GetSnapshotEntity(int32_t num, GameSnapshotEntity* out) {
  if (num < 0 || num >= level.numEntities || num >= ENTITY_COUNT) return false;
  const gentity* ent = &g_entities[num];
  if (!ent->isLive) return false;
  // The state is pointed to, not copied, so later changes to the entity show through it.
  out->state = &ent->entityState;
  out->linked = ent->world.linked;
  out->serverFlags = ent->world.serverFlags;
  out->hiddenClients = ent->hiddenFromClients[0];
  for (int32_t i = 0; i < 3; ++i) {
    out->absMin[i] = ent->world.linkedBox.midPoint[i] - ent->world.linkedBox.halfSize[i];
    out->absMax[i] = ent->world.linkedBox.midPoint[i] + ent->world.linkedBox.halfSize[i];
  }
  return true;
}
