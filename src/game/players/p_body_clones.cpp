// The level's two tables of body clones: releasing every clone a table still holds (a host
// hand-over starts without them).
#include "game/players/p_client_life.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"

namespace {

void ReleaseTable(BodyCloneRecord* table) {
  for (int32_t i = 0; i < LEVEL_BODY_CLONES; ++i) {
    BodyCloneRecord& r = table[i];
    if (!r.inUse) continue;
    const int32_t n = r.entityNumber;
    // Only the clone ring's own entities are released: a record names nothing else.
    if (n >= ENTITY_FIRST_CLONE && n < ENTITY_FIRST_CLONE + ENTITY_CLONE_COUNT && g_entities[n].isLive)
      G_ReleaseEntity(&g_entities[n]);
    r = BodyCloneRecord{};
  }
}

}  // namespace

void G_ReleaseCloneTableA() { ReleaseTable(level.bodyClonesA); }
void G_ReleaseCloneTableB() { ReleaseTable(level.bodyClonesB); }
