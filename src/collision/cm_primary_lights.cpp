// The map's primary lights: the light list of the common world that loads with the collision map.
#include "collision/cm_map.h"
#include "database/asset_hash.h"
#include "database/asset_types.h"
#include "database/assets/world.h"

const PrimaryLight* CM_GetPrimaryLight(int32_t index) {
  // The common world carries the collision map's name; a map without one has no lights.
  const char* name = cm().name;
  if (index < 0 || !name || !name[0] || !DB_AssetExists(ASSET_TYPE_COM_MAP, name)) return nullptr;
  const ComWorld* world = DB_FindAssetHeader(ASSET_TYPE_COM_MAP, name, 0).comWorld;
  if (!world || !world->primaryLights || static_cast<uint32_t>(index) >= world->primaryLightCount) return nullptr;
  return &world->primaryLights[index];
}
