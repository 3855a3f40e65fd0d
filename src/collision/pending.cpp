// Placeholders for the collision model's parts that are not built yet.
#include "collision/cm_map.h"

// not built yet: the collision map record lays out no list of streamed entries, so the list
// is empty.
const CollisionStreamEntry* CM_GetStreamEntries(int32_t* count) {
  *count = 0;
  return nullptr;
}
