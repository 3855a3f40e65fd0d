// The add-on map-entities record: the one addon_map_ents asset the database holds, whose
// trigger models are numbered after the map's own and whose entity text follows the map's.
#include <cstddef>

#include "collision/cm_map.h"
#include "database/asset_enum.h"
#include "database/asset_types.h"

namespace {

// Its first part has the shape of the map's own entity record: name, entity text, triggers.
struct AddonMapEntities {
  const char* name;
  char* entityString;
  int32_t numEntityChars;
  uint8_t pad20[4];
  TriggerSet trigger;
  uint8_t further72[32];
};
static_assert(sizeof(AddonMapEntities) == 104 && offsetof(AddonMapEntities, entityString) == 8 &&
                  offsetof(AddonMapEntities, trigger) == 24,
              "addon_map_ents layout");

void KeepFirst(XAssetHeader header, void* out) {
  auto** held = static_cast<const AddonMapEntities**>(out);
  if (!*held) *held = static_cast<const AddonMapEntities*>(header.data);
}

// The type's pool has a single record, so at most one is held.
const AddonMapEntities* HeldRecord() {
  const AddonMapEntities* held = nullptr;
  DB_EnumXAssets(ASSET_TYPE_ADDON_MAP_ENTS, &KeepFirst, &held, 0);
  return held;
}

}  // namespace

const TriggerSet* CM_GetAddonTriggerSet() {
  const AddonMapEntities* record = HeldRecord();
  return record ? &record->trigger : nullptr;
}

const char* CM_GetAddonEntityString() {
  const AddonMapEntities* record = HeldRecord();
  return record ? record->entityString : nullptr;
}
