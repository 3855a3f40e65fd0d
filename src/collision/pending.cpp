// Placeholders for the collision model's parts that are not built yet.
#include "collision/cm_map.h"

// not built yet: no add-on map-entities record is held, so there is no add-on entity text.
const char* CM_GetAddonEntityString() { return nullptr; }

// not built yet: the map's streamed entries are not loaded, so the list is empty.
const CollisionStreamEntry* CM_GetStreamEntries(int32_t* count) {
  *count = 0;
  return nullptr;
}
