// Placeholders for the collision model's parts that are not built yet.
#include "collision/cm_map.h"

// not built yet: no add-on map-entities record is held, so there is no add-on entity text.
const char* CM_GetAddonEntityString() { return nullptr; }

// not built yet: the map's primary light list is not read, so the map has no lights.
const PrimaryLight* CM_GetPrimaryLight(int32_t) { return nullptr; }
