// Pane origin and axis of the loaded level's fx_map. The fx_map has the name of the level's
// collision map.
#include "fx/glass_panes.h"

#include <cstring>

#include "collision/cm_map.h"
#include "database/asset_hash.h"
#include "database/asset_types.h"
#include "database/assets/world.h"

namespace {

// Finds the level's fx_map anew for each query, unless a test world is set, and reads panes from
// it. The getters all go through one bounds-checked lookup and fill their output even when it
// fails, so a caller gets defined values along with false.
FxWorld* s_testWorld;

FxWorld* LoadedWorld() {
  if (s_testWorld) return s_testWorld;
  const char* name = cm().name;
  // The existence check comes first, so the find runs only for a name the database holds.
  if (!name || !name[0] || !DB_AssetExists(ASSET_TYPE_FX_MAP, name)) return nullptr;
  return DB_FindAssetHeader(ASSET_TYPE_FX_MAP, name, 0).fxWorld;
}

const GlassPane* FindPane(int32_t pane) {
  const FxWorld* world = LoadedWorld();
  if (!world || pane < 0 || static_cast<uint32_t>(pane) >= world->glassSys.paneCount || !world->glassSys.panes)
    return nullptr;
  return &world->glassSys.panes[pane];
}

}  // namespace

FxWorld* Glass_GetLoadedWorld() { return LoadedWorld(); }

void Glass_SetWorldForTest(FxWorld* world) { s_testWorld = world; }

bool Glass_GetPaneOrigin(int32_t pane, float* out) {
  const GlassPane* p = FindPane(pane);
  if (!p) {
    out[0] = out[1] = out[2] = 0.0f;
    return false;
  }
  std::memcpy(out, p->origin, sizeof(p->origin));
  return true;
}

bool Glass_GetPaneAxis(int32_t pane, Axis3 out) {
  const GlassPane* p = FindPane(pane);
  if (!p) {
    std::memset(out, 0, sizeof(Axis3));
    out[0][0] = out[1][1] = out[2][2] = 1.0f;
    return false;
  }
  Math_QuatToAxis(p->quat, out);
  return true;
}

// Both getters look up the same pane and fail together, so the result of the first one speaks for
// both.
bool FX_GetGlassPieceGeometry(int32_t piece, float* origin, Axis3 axes) {
  const bool known = Glass_GetPaneOrigin(piece, origin);
  Glass_GetPaneAxis(piece, axes);
  return known;
}
