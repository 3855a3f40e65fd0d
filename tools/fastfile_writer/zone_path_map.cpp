// Path data computed on a collision map built in memory.
#include "fastfile_writer/zone_path_map.h"

#include "collision/cm_trace.h"
#include "collision_map_writer/cm_map_image.h"
#include "collision_map_writer/cm_map_source.h"
#include "core/hunk.h"
#include "game/players/p_player_words.h"
#include "script/scr_string.h"

namespace {

// Computes a map's path data against collision built in memory and adds the result to a zone as an
// aipaths asset. FFW_AddMapPathData parses the node text, builds and installs the collision map,
// then gives FFW_ComputePathData two trace callbacks and the map's extent. The callbacks take no
// map of their own and trace the installed one, so installation must come before the computation.
Bounds BoxBounds(const float* mins, const float* maxs) {
  Bounds b{};
  for (int k = 0; k < 3; ++k) {
    b.midPoint[k] = (mins[k] + maxs[k]) * 0.5f;
    b.halfSize[k] = (maxs[k] - mins[k]) * 0.5f;
  }
  return b;
}

bool BoxBlocked(void*, const float* start, const float* end, const float* mins, const float* maxs) {
  const Bounds b = BoxBounds(mins, maxs);
  TraceResult r;
  CM_ResetTraceResult(&r);
  // Glass stands until it breaks: the pane blocks walking.
  CM_TraceWorldBox(&r, start, end, &b, PLAYER_CLIP_MASK, nullptr, nullptr);
  return r.fraction < 1.0f || r.startSolid || r.allSolid;
}

float RayClear(void*, const float* start, const float* end) {
  // A box of zero size makes the trace a ray. A ray that starts in solid counts as fully blocked,
  // whatever fraction the trace reports.
  const Bounds b{};
  TraceResult r;
  CM_ResetTraceResult(&r);
  CM_TraceWorldBox(&r, start, end, &b, CONTENTS_SOLID, nullptr, nullptr);
  return r.startSolid ? 0.0f : r.fraction;
}

}  // namespace

FFWPathWorld FFW_InstalledMapWorld(const CmsMap& map) {
  FFWPathWorld world{};
  world.boxBlocked = BoxBlocked;
  world.rayClear = RayClear;
  // Model 0 must exist. A midpoint of 100 with a half size of 300 gives an extent of -200 to 400
  // on that axis.
  const Bounds& extent = map.models[0].bounds;
  for (int k = 0; k < 3; ++k) {
    world.mins[k] = extent.midPoint[k] - extent.halfSize[k];
    world.maxs[k] = extent.midPoint[k] + extent.halfSize[k];
  }
  return world;
}

bool FFW_AddMapPathData(FFWZone* zone, const char* name, const std::string& pathText, const std::string& mapText,
                        std::string* error) {
  PathDescription d;
  if (!PathDesc_Parse(pathText, &d, error)) return false;
  CmsMap map;
  std::string mapError;
  if (!CMS_BuildFromText(mapText, &map, &mapError)) {
    *error = "map: " + mapError;
    return false;
  }
  // The installed map takes its trace records from the hunk and its names from the string table.
  if (!g_hunk.base) Hunk_Init();
  if (!ScrStr_IsTableReady()) ScrStr_InitTable();
  CmsImageHandle image = CMS_InstallImage(map);
  if (!FFW_ComputePathData(&d, FFW_InstalledMapWorld(map), error)) return false;
  if (!FFW_CheckNodeEntities(d, FFW_MapNodeEntities(mapText), error)) return false;
  FFWNode header;
  // The zone is first touched here, so a failure in any earlier step leaves it as it was.
  if (!FFW_BuildPathAsset(zone, d, name, &header, error)) return false;
  return FFW_AddDescribedAsset(zone, ASSET_TYPE_AIPATHS, header, error);
}
