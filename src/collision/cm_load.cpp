// The collision map's load, release and accessors.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "collision/cm_map.h"
#include "collision/cm_map_ents.h"
#include "collision/cm_release.h"
#include "core/error.h"
#include "core/hunk.h"
#include "core/print.h"
#include "core/strings.h"
#include "database/asset_lookup.h"
#include "database/asset_types.h"
#include "script/scr_string.h"

// Keeps the loaded collision map in the single record of its asset pool, which every accessor here
// reads in place. Loading has the database fill that record, checks it, allocates the per-thread
// trace records from its counts and then bumps the generation; clearing empties it and bumps
// again. Trigger numbers run through the map's own set first and continue into the add-on set.
ClipMap& cm() { return *static_cast<ClipMap*>(DB_XAssetPools[ASSET_TYPE_COL_MAP_MP]); }

namespace {
std::atomic<uint32_t> s_mapGeneration{0};
}

// The acquire load pairs with the release half of the bump, so a thread that sees a new number
// also sees the record writes made before it.
uint32_t CM_MapGeneration() { return s_mapGeneration.load(std::memory_order_acquire); }
void CM_BumpMapGeneration() { s_mapGeneration.fetch_add(1, std::memory_order_acq_rel); }

// Must follow the load, since the stamp arrays are sized by the map's partition count: 1000
// partitions take 4000 bytes per slot. Check count and stamps restart from zero together.
void CM_AllocTraceThreadRecords() {
  const size_t stampBytes = static_cast<size_t>(cm().partitionCount) * sizeof(int32_t);
  for (int32_t slot = 0; slot < CM_TRACE_THREAD_RECORD_COUNT; ++slot) {
    auto* record = static_cast<TraceThreadRecord*>(Sys_GetSlotTraceRecord(static_cast<uint32_t>(slot)));
    record->checkCount = 0;
    auto* stamps = static_cast<int32_t*>(Hunk_AllocAlign(stampBytes, 32));
    if (stampBytes) std::memset(stamps, 0, stampBytes);
    record->partitionStamps = stamps;
    record->scratch = static_cast<uint8_t*>(Hunk_AllocAlign(48, 128));
  }
}

void CM_LoadMap(const char* name, uint32_t* checksum) {
  if (!name || !name[0]) Com_RaiseError(ERR_DROP, "CM_LoadMap: NULL name");
  DB_FindAssetHeader(ASSET_TYPE_COL_MAP_MP, name, 1);
  // Counts, indices or links that leave their arrays would make every trace read outside
  // them: such a map is refused like any other damaged zone.
  const ClipMap& map = cm();
  const char* why = nullptr;
  const TriggerSet* addon = CM_GetAddonTriggerSet();
  if (!CM_ValidateClipMap(&map, &why) || (map.mapEnts && !CM_ValidateTriggerSet(&map.mapEnts->trigger, &why)) ||
      (addon && !CM_ValidateTriggerSet(addon, &why))) {
    // The reason is printed separately because the raised error names only the map.
    Com_PrintErrorToConsole(CON_CHANNEL_ERROR, "collision map '%s': %s\n", name, why);
    Com_RaiseError(ERR_FATAL, "Disc read error '%s'", name);
  }
  CM_AllocTraceThreadRecords();
  CM_BumpMapGeneration();
  *checksum = cm().checksum;
}

void CM_ClearMapRecord() {
  ClipMap& map = cm();
  const char* name = map.name;
  // Zeroing makes the counts 0 and the pointers null, so the accessors that test them report an
  // empty map. The name pointer is saved first because it lies in the same record.
  std::memset(&map, 0, sizeof(map));
  map.name = name;
  CM_BumpMapGeneration();
}

void CM_ReleaseClipMap(ClipMap** clipMap) {
  (void)clipMap;
  CM_ClearMapRecord();
}

// The bounds, contents and model getters index without checking, so test a doubtful index here
// first. A negative number converted to unsigned becomes huge and is refused.
bool CM_IsInlineModelIndexValid(uint32_t index) { return index < cm().numSubModels; }

void CM_GetInlineModelBounds(uint32_t index, Bounds* out) { *out = cm().cmodels[index].bounds; }

int32_t CM_GetInlineModelContents(uint32_t index) {
  const ClipLeaf& leaf = cm().cmodels[index].leaf;
  return leaf.brushContents | leaf.terrainContents;
}

const ClipModel* CM_GetInlineModel(uint32_t index) { return &cm().cmodels[index]; }

namespace {
const TriggerSet* AddonTriggerSet() { return CM_GetAddonTriggerSet(); }

const TriggerSet* MapTriggerSet() { return cm().mapEnts ? &cm().mapEnts->trigger : nullptr; }
}  // namespace

// Chooses the set only; n is not rebased. The result may be null when the number is past the map's
// own models and there is no add-on.
const TriggerSet* CM_GetTriggerSet(uint32_t n) {
  const TriggerSet* own = MapTriggerSet();
  if (own && n < own->count) return own;
  return AddonTriggerSet();
}

const TriggerModel* CM_GetTriggerModel(uint32_t n) {
  const TriggerSet* own = MapTriggerSet();
  const uint32_t ownCount = own ? own->count : 0;
  if (n < ownCount) return &own->models[n];
  // With 5 models in the map's own set, number 7 is model 2 of the add-on. The number must lie
  // within both counts together.
  return &AddonTriggerSet()->models[n - ownCount];
}

int32_t CM_GetTriggerModelContents(uint32_t n) { return CM_GetTriggerModel(n)->contents; }

// Needs a model with at least one hull. firstHull counts within its own set, so model and set are
// both looked up by the same n.
void CM_GetTriggerModelBounds(uint32_t n, Bounds* out) {
  const TriggerModel* model = CM_GetTriggerModel(n);
  const TriggerSet* set = CM_GetTriggerSet(n);
  const TriggerHull* hulls = set->hulls + model->firstHull;
  *out = hulls[0].bounds;
  for (uint32_t h = 1; h < model->hullCount; ++h) {
    const Bounds& b = hulls[h].bounds;
    for (int i = 0; i < 3; ++i) {
      // Midpoints and half sizes cannot be merged directly, so each axis goes through its edges: 0
      // ± 2 and 5 ± 1 span -2 to 6, giving midpoint 2 and half size 4.
      const float lo = std::min(out->midPoint[i] - out->halfSize[i], b.midPoint[i] - b.halfSize[i]);
      const float hi = std::max(out->midPoint[i] + out->halfSize[i], b.midPoint[i] + b.halfSize[i]);
      out->midPoint[i] = (lo + hi) * 0.5f;
      out->halfSize[i] = (hi - lo) * 0.5f;
    }
  }
}

const char* CM_GetMapEntityString() { return cm().mapEnts ? cm().mapEnts->entityString : nullptr; }

const MapEnts* CM_GetMapEnts() { return reinterpret_cast<const MapEnts*>(cm().mapEnts); }

uint32_t CM_GetSpawnPointCount() { return cm().mapEnts ? cm().mapEnts->spawnPointCount : 0; }

// Valid only for n below CM_GetSpawnPointCount, which is 0 when there are no map entities to read.
const MapSpawnPoint* CM_GetSpawnPoint(uint32_t n) { return &cm().mapEnts->spawnPoints[n]; }

uint32_t CM_GetReservedEntityNameCount() { return cm().reservedNameCount; }

int32_t CM_FindReservedEntityName(const char* text) {
  const ClipMap& map = cm();
  if (map.reservedNameCount == 0) return -1;
  // Looked up through the lower-case text without creating a script string.
  const ScrStringId id = ScrStr_FindLowercase(text);
  // The reserved names are script-string ids, so a text without an id cannot be among them.
  if (!id) return -1;
  for (uint32_t i = 0; i < map.reservedNameCount; ++i) {
    if (map.reservedNames[i] == id) return static_cast<int32_t>(i);
  }
  return -1;
}
