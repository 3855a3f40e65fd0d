// Scene visibility merge, the camera and shadow surface passes, effect models, light culling
// and reflection probes.
#include "renderer/scene/r_scene_passes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "anim/xmodel.h"
#include "core/dvar.h"
#include "core/math.h"
#include "core/worker_jobs.h"
#include "database/assets/models.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/scene/r_cells.h"
#include "renderer/scene/r_entity_skeleton.h"
#include "renderer/scene/r_fx_services.h"
#include "renderer/scene/r_scene_ents.h"
#include "renderer/scene/r_scene_pending.h"
#include "ui/client/cg_pose.h"

// Camera slot 7 feeds list 11 and slots 5 and 6 feed none, so the camera pass hands emitters a
// null end and limit for those two. The lists named here are distinct, which the pass relies on:
// it opens and closes each one once per command.
const int8_t kCameraSlotLists[R_CAMERA_OUTPUT_SLOTS] = {0, 1, 2, 3, 4, -1, -1, 11};

namespace {
// An entity seen outside the cell-tested set gets its skeleton and surfaces now.
int32_t PrepareEntity(SceneEntity* ent) {
  R_SkinSceneEnt(ent);
  // The acquire load pairs with whichever worker published the state, so the surface data behind
  // it can be read afterwards. The merge keeps the entity's rows only for a value above 4, for
  // example 6 for two prepared surfaces.
  return ent->state.load(std::memory_order_acquire);
}

// Starts from the renderer's default table and replaces two entries with the functions used here.
// The passes test most of the pointers before calling, so an entry left null switches its step off
// or counts as a failure.
ScenePassServices Defaults() {
  ScenePassServices s = R_DefaultScenePassServices();
  s.prepareEntity = PrepareEntity;
  s.sortDrawSurfs = R_SortDrawSurfs;
  return s;
}
ScenePassServices s_services = Defaults();

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

bool SlotTested(const SceneVisibility* vis, uint32_t slot) {
  // Bits run from the top of each word: slot 33 is bit 30 of word 1. Without a table every slot
  // counts as untested.
  return vis->cellTested && ((vis->cellTested[slot / 32] >> (31 - slot % 32)) & 1);
}

// Rows 0-2 of a thing by its slot and masked flags; rows 3-6 copy the spot results.
void MergeRows(const SceneVisibility* vis, uint32_t slot, uint32_t maskedFlags, uint8_t* const rows[7], uint32_t at) {
  // Row values are 0 for not drawn, 1 for visible and 2 for tested but outside; the passes draw on
  // exactly 1. A tested slot takes its cell result as it stands. An untested slot is assumed
  // visible, so 0 becomes 1 while a 2 stays 2.
  const bool tested = SlotTested(vis, slot);
  for (int32_t v = 0; v < 3; ++v) {
    uint8_t value = 0;
    // Exclusion wins over the cell result and over the assumed visibility, but it covers only the
    // camera and the two sun views. The spot rows below are copied without it.
    if (!(vis->viewExclusion[v] & maskedFlags)) {
      const uint8_t cell = vis->cellResults[v] ? vis->cellResults[v][slot] : 0;
      value = tested ? cell : (cell > 1 ? cell : 1);
    }
    rows[v][at] = value;
  }
  for (int32_t s = 0; s < 4; ++s) rows[3 + s][at] = vis->spotResults[s] ? vis->spotResults[s][slot] : 0;
}

template <size_t N>
void RowPointers(uint8_t (&table)[R_SCENE_VIEW_ROWS][N], uint8_t* out[7]) {
  for (int32_t r = 0; r < R_SCENE_VIEW_ROWS; ++r) out[r] = table[r];
}

uint8_t RowsOr(uint8_t* const rows[7], uint32_t at, int32_t rowCount) {
  // Callers test bit 0 of the result, which is set when some row holds 1. Rows of 2 and 2 give 2
  // and fail the test; rows of 1 and 2 give 3 and pass it.
  uint8_t any = 0;
  for (int32_t r = 0; r < rowCount; ++r) any |= rows[r][at];
  return any;
}

DrawSurfOutput OutputOf(SceneDrawList& list) {
  // Writing begins after the entries already in the list, so successive passes append. The list's
  // count stays as it was until Close.
  return {list.base + list.count, list.base + list.capacity};
}
void Close(SceneDrawList& list, const DrawSurfOutput& out, bool sort) {
  // The count comes from how far the emitters moved the end pointer. A sort then covers the whole
  // list, including entries from earlier passes.
  list.count = static_cast<uint32_t>(out.end - list.base);
  if (sort && s_services.sortDrawSurfs) s_services.sortDrawSurfs(list.base, list.count);
}

bool SphereOutside(const CullPlane& p, const float* centre, float radius) {
  // Normals point inwards. A sphere that only touches the plane is already outside: at distance -5
  // with radius 5 the sum is 0.
  return Dot(p.normal, centre) + p.dist + radius <= 0.0f;
}

float DistanceSq(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return Dot(d, d);
}

int32_t Integer(const Dvar* dvar, int32_t fallback) { return dvar ? dvar->current.integer : fallback; }
}  // namespace

void R_SetScenePassServicesForTest(const ScenePassServices* services) {
  // The table is copied, so the caller's may go away afterwards; null restores the defaults. The
  // copy is not synchronised with the passes, so it has to be made while none are running.
  s_services = services ? *services : Defaults();
}

bool R_SlotHasSceneEntity(uint32_t slot) {
  const SceneSlots* slots = R_GetSceneSlots();
  return slots && slot < slots->slotCount && slots->entityOf && slots->entityOf[slot] != 0xFFFF;
}

bool R_EntityHasSceneEntity(int32_t localClient, int32_t entity) {
  const SceneSlots* slots = R_GetSceneSlots();
  if (!slots || !slots->entityOf || !slots->entities) return false;
  // A scene entity stands for the game entity whose client pose it draws.
  const EntityPose* pose = CG_GetEntityPose(localClient, entity);
  if (!pose) return false;
  // No index leads from a pose to its slot, so this walks the whole slot table and compares pose
  // pointers. Its cost grows with the slot count.
  for (uint32_t slot = 0; slot < slots->slotCount; ++slot) {
    const uint16_t index = slots->entityOf[slot];
    if (index != 0xFFFF && slots->entities[index].pose == pose) return true;
  }
  return false;
}

void R_MergeSceneVisibility(SceneVisibility* vis, SceneRange entities, SceneRange models, SceneRange brushes) {
  uint8_t* rows[7];
  RowPointers(vis->entityRows, rows);
  for (uint32_t i = entities.first; i < entities.first + entities.count && i < R_SCENE_ENTITY_ROW; ++i) {
    // The rows are cleared before any of the early exits, so an entity past the count, or in a
    // state that is skipped below, cannot keep last frame's values.
    for (int32_t r = 0; r < R_SCENE_VIEW_ROWS; ++r) rows[r][i] = 0;
    if (i >= vis->entityCount) continue;
    SceneEntity* ent = &vis->entities[i];
    const int32_t state = ent->state.load(std::memory_order_acquire);
    if (state == SCENE_ENT_NOTHING || state == SCENE_ENT_PREPARED) continue;
    const uint32_t slot = R_SceneEntitySlot(ent);
    MergeRows(vis, slot, ent->renderFlags & 0x820u, rows, i);
    // Cell commands prepare the entities they test; one in an untested slot that came out visible
    // in some row must be prepared here before a pass draws it.
    if (!SlotTested(vis, slot) && (RowsOr(rows, i, R_SCENE_VIEW_ROWS) & 1)) {
      const int32_t prepared = s_services.prepareEntity ? s_services.prepareEntity(ent) : SCENE_ENT_PREPARED;
      // A state of 4 means prepared with nothing to draw and lower values mean not prepared, so
      // the rows are cleared; 5 is the first value with a surface. A null service counts as 4.
      if (prepared <= SCENE_ENT_PREPARED)
        for (int32_t r = 0; r < R_SCENE_VIEW_ROWS; ++r) rows[r][i] = 0;
    }
  }

  RowPointers(vis->modelRows, rows);
  for (uint32_t i = models.first; i < models.first + models.count && i < R_SCENE_MODEL_ROW; ++i) {
    // Rows past the model count are left as they were, so readers must stop at the count too, as
    // the camera and shadow passes do.
    if (i >= vis->modelCount.load(std::memory_order_relaxed)) break;
    SceneModel* model = &vis->models[i];
    const uint32_t slot = R_SceneModelSlot(model);
    // The effect slot number is only a marker and has no cell result of its own, so these models
    // must not go through MergeRows. Their bytes come from the plane tests made at admission.
    if (slot == R_EFFECT_MODEL_SLOT) {
      // Admitted by an effect: its rows were set then, and a view that excludes its flags still
      // leaves it out.
      const uint32_t masked = model->flags & 0x820u;
      for (int32_t v = 0; v < 3; ++v) rows[v][i] = (vis->viewExclusion[v] & masked) ? 0 : model->viewBytes[v];
      // Admission tests the camera and sun plane sets but no spot light, so effect models stay out
      // of the spot shadow lists.
      for (int32_t s = 0; s < 4; ++s) rows[3 + s][i] = 0;
    } else {
      MergeRows(vis, slot, model->flags & 0x820u, rows, i);
    }
    // Lighting is requested only for a model with a 1 in some row, and a missing service counts as
    // a failure.
    if ((RowsOr(rows, i, R_SCENE_VIEW_ROWS) & 1) && !(s_services.modelLighting && s_services.modelLighting(model))) {
      for (int32_t r = 0; r < 4; ++r) rows[r][i] = 0;
      std::memset(vis->modelExtra[i], 0, 3);
    }
  }

  RowPointers(vis->brushRows, rows);
  for (uint32_t i = brushes.first; i < brushes.first + brushes.count && i < R_SCENE_BRUSH_ROW; ++i) {
    if (i >= vis->brushCount) break;
    SceneBrush* brush = &vis->brushes[i];
    // The flags are passed as 0, so view exclusion never drops a brush.
    MergeRows(vis, (brush->slotWord >> 7) & 0xFFF, 0, rows, i);
    // A selected brush gets its surface record even when neither the camera nor a sun view shows
    // it.
    const bool selected = s_services.brushSelected && s_services.brushSelected(brush);
    if (!(RowsOr(rows, i, 3) & 1) && !selected) continue;
    const void* surfaces[1] = {brush->brushModel};
    uint32_t position = 0;
    const float* previous = (brush->flags & 0x200) ? brush->previousPlacement : nullptr;
    float placement[7];
    // Copies 28 bytes, the quaternion followed by the origin, so those two members of
    // ScenePlacement must stay adjacent and in this order. The scale is not passed on.
    std::memcpy(placement, brush->placement.quat, sizeof placement);
    if (!R_AddSurfaceRecordToPool(surfaces, 1, placement, &position, previous)) {
      // The spot pass chooses brushes by light and not by row, so clearing the rows would not stop
      // it; it reads this bit instead. Brush 33 is bit 30 of word 1. The bit is never cleared
      // here, so the array must start the frame zeroed.
      vis->failedBrushBits[i / 32] |= 1u << (31 - i % 32);
      for (int32_t r = 0; r < R_SCENE_VIEW_ROWS; ++r) rows[r][i] = 0;
    }
  }
}

void R_AddSceneEntsCamera(const AddSceneEntCmd* cmd) {
  SceneVisibility* vis = cmd->vis;
  // The ends are local copies, written back to the lists only when the function finishes. Two
  // commands that feed the same lists must therefore not overlap, or the later write-back would
  // hide the other's entries.
  DrawSurfOutput outputs[R_CAMERA_OUTPUT_SLOTS] = {};
  for (int32_t s = 0; s < R_CAMERA_OUTPUT_SLOTS; ++s)
    if (kCameraSlotLists[s] >= 0) outputs[s] = OutputOf(vis->lists[kCameraSlotLists[s]]);

  // Entities are only lit here, with the result stored on the entity; no surfaces are emitted for
  // them. A failure clears the camera row alone, so the entity can still cast shadows.
  for (uint32_t i = cmd->entities.first; i < cmd->entities.first + cmd->entities.count && i < vis->entityCount; ++i) {
    if (vis->entityRows[0][i] != 1) continue;
    SceneEntity* ent = &vis->entities[i];
    uint8_t byte = 0;
    uint16_t value = 0;
    if (s_services.lightEntity && s_services.lightEntity(ent, ent->renderFlags & 0x81u, &byte, &value)) {
      ent->lightingByte = byte;
      ent->lightingValue = value;
    } else {
      vis->entityRows[0][i] = 0;
    }
  }
  const uint32_t modelCount = vis->modelCount.load(std::memory_order_relaxed);
  for (uint32_t i = cmd->models.first; i < cmd->models.first + cmd->models.count && i < modelCount; ++i) {
    if (vis->modelRows[0][i] != 1) continue;
    SceneModel* model = &vis->models[i];
    uint8_t byte = 0;
    uint16_t value = 0;
    // Without lighting the model leaves the camera view, while its shadow rows stay. On success
    // the values are stored on the model and also passed to the emitter, with flag bit 0 and bits
    // 10-11 split out: flags of 0x0C01 give special 1 and field 3.
    if (!s_services.lightModel || !s_services.lightModel(model->model, &model->placement, &byte, &value)) {
      vis->modelRows[0][i] = 0;
      continue;
    }
    model->lightingByte = byte;
    model->lightingValue = value;
    if (s_services.addXModelSurfacesCamera)
      s_services.addXModelSurfacesCamera(model->model, &model->placement, byte, value, model->flags & 1u,
                                         (model->flags >> 10) & 3u, outputs);
  }
  const CellWorld* cells = R_GetCellWorld();
  // Dynamic models have no row in the scene tables; their visibility is in the cell world's bytes,
  // view 0 being the camera. Without a cell world none are added.
  uint8_t* dynModelBytes = cells ? cells->viewBytes[CELL_KIND_DYN_MODEL][0] : nullptr;
  for (uint32_t i = cmd->dynModels.first; dynModelBytes && vis->dynModels && i < cmd->dynModels.first + cmd->dynModels.count &&
                                          i < vis->dynModelCount;
       ++i) {
    if (dynModelBytes[i] != 1) continue;
    const SceneDynModel& dyn = vis->dynModels[i];
    // The model's centre offset turned into the world.
    Axis3 axis;
    Math_QuatToAxis(dyn.quat, axis);
    ScenePlacement placement{{dyn.quat[0], dyn.quat[1], dyn.quat[2], dyn.quat[3]}, {}, 1.0f};
    // The offset is in the model's frame, so each component is scaled along its rotated axis. With
    // no rotation, an offset of (0, 0, 10) simply raises the origin by 10.
    for (int32_t c = 0; c < 3; ++c)
      placement.origin[c] = dyn.origin[c] + dyn.centreOffset[0] * axis[0][c] + dyn.centreOffset[1] * axis[1][c] +
                            dyn.centreOffset[2] * axis[2][c];
    uint8_t byte = 0;
    uint16_t value = 0;
    if (!s_services.lightModel || !s_services.lightModel(dyn.model, &placement, &byte, &value)) {
      // This clears the cell world's own byte, so anything that reads the camera bytes later also
      // sees the model as not drawn.
      dynModelBytes[i] = 0;
      continue;
    }
    if (s_services.addXModelSurfacesCamera)
      s_services.addXModelSurfacesCamera(dyn.model, &placement, byte, value, 0, 0, outputs);
  }
  for (uint32_t i = cmd->brushes.first; i < cmd->brushes.first + cmd->brushes.count && i < vis->brushCount; ++i) {
    if (vis->brushRows[0][i] != 1) continue;
    SceneBrush* brush = &vis->brushes[i];
    // The probe is picked before the emitter runs, since the emitter receives the brush and can
    // read it from there. It is stored in one byte, so probe indices must stay below 256.
    brush->reflectionProbe = static_cast<uint8_t>(R_PickReflectionProbe(vis->probes, brush->placement.origin));
    if (s_services.addBModelSurfacesCamera) s_services.addBModelSurfacesCamera(brush, outputs);
  }
  uint8_t* dynBrushBytes = cells ? cells->viewBytes[CELL_KIND_DYN_BRUSH][0] : nullptr;
  for (uint32_t i = cmd->dynBrushes.first; dynBrushBytes && i < cmd->dynBrushes.first + cmd->dynBrushes.count &&
                                           i < vis->dynBrushCount;
       ++i)
    if (dynBrushBytes[i] == 1 && s_services.addDynBrushSurfacesCamera) s_services.addDynBrushSurfacesCamera(i, outputs);

  // Publishes the new counts. The slot test has to match the one that opened the outputs, because
  // a slot of -1 has no list to close.
  for (int32_t s = 0; s < R_CAMERA_OUTPUT_SLOTS; ++s)
    if (kCameraSlotLists[s] >= 0) Close(vis->lists[kCameraSlotLists[s]], outputs[s], cmd->sort != 0);
}

namespace {
// One shadow list: things of the row in order, each kind through its emitter.
void AddShadowPass(SceneVisibility* vis, int32_t row, int32_t list, const uint8_t* dynModelBytes,
                   const uint8_t* dynBrushBytes, bool spot, uint32_t light) {
  SceneDrawList& target = vis->lists[list];
  DrawSurfOutput out = OutputOf(target);
  // For a spot the row is 3 to 6 and for a sun partition 1 or 2; entities and models are treated
  // the same way in both cases.
  for (uint32_t i = 0; i < vis->entityCount && i < R_SCENE_ENTITY_ROW; ++i)
    if (vis->entityRows[row][i] == 1 && s_services.addDObjSurfaces) s_services.addDObjSurfaces(&vis->entities[i], &out);
  const uint32_t modelCount = vis->modelCount.load(std::memory_order_relaxed);
  for (uint32_t i = 0; i < modelCount && i < R_SCENE_MODEL_ROW; ++i)
    if (vis->modelRows[row][i] == 1 && s_services.addXModelSurfaces) s_services.addXModelSurfaces(&vis->models[i], &out);
  // The cell bytes cover only the camera and sun views, so a spot asks the light service about
  // each dynamic model instead. If the shadow-casting service is missing, every lit model is taken
  // to cast.
  for (uint32_t i = 0; i < vis->dynModelCount; ++i) {
    const bool lit = spot ? s_services.dynModelLitByLight && s_services.dynModelLitByLight(i, light)
                          : dynModelBytes && dynModelBytes[i] == 1;
    if (!lit || (s_services.dynModelCastsShadow && !s_services.dynModelCastsShadow(i))) continue;
    if (s_services.addDynModelSurfaces) s_services.addDynModelSurfaces(i, &out);
  }
  for (uint32_t i = 0; i < vis->brushCount && i < R_SCENE_BRUSH_ROW; ++i) {
    // A sun view needs no failure test because the merge zeroed the rows of a failed brush. A spot
    // ignores the rows and must check the bit, or it would emit a brush that has no surface
    // record.
    const bool failed = (vis->failedBrushBits[i / 32] >> (31 - i % 32)) & 1;
    const bool lit = spot ? s_services.brushLitByLight && s_services.brushLitByLight(&vis->brushes[i], light) && !failed
                          : vis->brushRows[row][i] == 1;
    if (lit && s_services.addBModelSurfaces) s_services.addBModelSurfaces(&vis->brushes[i], &out);
  }
  // Spots pass null here, so dynamic brushes enter only the sun lists.
  for (uint32_t i = 0; dynBrushBytes && i < vis->dynBrushCount; ++i)
    if (dynBrushBytes[i] == 1 && s_services.addDynBrushSurfaces) s_services.addDynBrushSurfaces(i, &out);
  Close(target, out, true);
}
}  // namespace

void R_AddSceneEntsSun(SceneVisibility* vis, int32_t partition, int32_t list) {
  if (partition < 0 || partition > 1 || list < 0 || list >= R_SCENE_DRAW_LISTS) return;
  const CellWorld* cells = R_GetCellWorld();
  // Partition 0 is view 1 and partition 1 is view 2, both in the merged rows and in the cell
  // world's bytes, as view 0 is the camera. An index out of range adds nothing.
  const int32_t view = 1 + partition;
  AddShadowPass(vis, view, list, cells ? cells->viewBytes[CELL_KIND_DYN_MODEL][view] : nullptr,
                cells ? cells->viewBytes[CELL_KIND_DYN_BRUSH][view] : nullptr, false, 0);
}

void R_AddSceneEntsSpot(SceneVisibility* vis, int32_t spot, uint32_t light, int32_t list) {
  if (spot < 0 || spot > 3 || list < 0 || list >= R_SCENE_DRAW_LISTS) return;
  // The spot chooses the row, so spot 2 reads row 5, while the light number goes only to the
  // services that test dynamic models and brushes.
  AddShadowPass(vis, 3 + spot, list, nullptr, nullptr, true, light);
}

// Runs the tests that can reject the model first and only then takes a special record and a model
// index from the shared counters, so a culled or too distant model uses up neither.
bool R_AddEffectSceneModel(SceneVisibility* vis, const ClientViewPlanes* view, const XModel* model,
                           const ScenePlacement* placement, uint16_t flags, int32_t callerValue) {
  if (!model) return false;
  // With the first setting off or the second at 0, bit 0x200 is cleared. Otherwise 1 keeps the
  // caller's bit, 2 forces it on and any other value flips it: with 3, a model that came with the
  // bit loses it.
  if (!r_mbEnableA || !r_mbEnableA->current.enabled || Integer(r_mbEnable, 0) == 0) {
    flags &= ~0x200;
  } else {
    const int32_t mode = Integer(r_mbEnable, 0);
    if (mode == 2)
      flags |= 0x200;
    else if (mode != 1)
      flags ^= 0x200;
  }
  const float radius = XModel_GetRadius(model) * placement->scale;
  uint8_t bytes[3];
  bool anyInside = false;
  // Each view gets 1 when the sphere is in front of all its planes and 2 at the first plane it
  // lies behind. A null view skips the planes, so all three stay 1. The model is rejected only if
  // no view holds 1, so one outside the camera may still be kept for a sun shadow.
  for (int32_t v = 0; v < R_VIEW_PLANE_SETS; ++v) {
    bytes[v] = 1;
    for (uint32_t p = 0; view && p < view->count[v] && p < R_VIEW_MAX_PLANES; ++p) {
      if (SphereOutside(view->planes[v][p], placement->origin, radius)) {
        bytes[v] = 2;
        break;
      }
    }
    anyInside |= bytes[v] == 1;
  }
  if (!anyInside) return false;

  const float d = std::sqrt(DistanceSq(placement->origin, vis->effectLodOrigin));
  // Dividing by the scale makes a larger model count as nearer: at 200 units with scale 2 it is
  // judged as if at 100. A zero scale uses the plain distance.
  const float scaled = placement->scale != 0.0f ? d / placement->scale : d;
  const int32_t level = XModel_GetLodForDistance(model, scaled * vis->effectLodScale + vis->effectLodBias,
                                                 scaled * vis->effectDistanceScale);
  if (level < 0) return false;

  uint32_t special = 0;
  if (flags & 1) {
    // The fetch-add gives concurrent callers different records. The 129th request gets 128, which
    // is over the limit, so the counter is put back to 128 and the model is refused.
    special = vis->specialCount.fetch_add(1, std::memory_order_relaxed);
    if (special >= R_SPECIAL_MODELS) {
      vis->specialCount.store(R_SPECIAL_MODELS, std::memory_order_relaxed);
      R_SceneLimitWarning(R_WARN_SPECIAL_MODELS, R_SPECIAL_MODELS);
      return false;
    }
  }
  // The count rises before the record is filled, and with relaxed ordering, so passes that read
  // the models must be synchronised to start after all admissions have finished. An index of 1024
  // or more is refused and the count is held at 1024, the width of a model row.
  const uint32_t index = vis->modelCount.fetch_add(1, std::memory_order_relaxed);
  if (!vis->models || index >= R_SCENE_MODEL_ROW) {
    vis->modelCount.store(R_SCENE_MODEL_ROW, std::memory_order_relaxed);
    return false;
  }
  SceneModel* m = &vis->models[index];
  std::memset(m, 0, sizeof *m);
  m->model = model;
  // Special record 5 gives 0x7FF85, from which R_SceneModelSlot reads back 0xFFF, the value the
  // merge looks for. A model that is not special also has 0 in the low bits, so flag bit 0 must be
  // used to tell it from record 0.
  m->packed = (special & 0x7F) | (R_EFFECT_MODEL_SLOT << 7);
  m->flags = flags & 0x3FFF;
  m->placement = *placement;
  std::memcpy(m->sphere, placement->origin, 12);
  m->sphere[3] = radius;
  std::memcpy(m->lightingOrigin, placement->origin, 12);
  m->lightingOrigin[2] += 4.0f;
  m->callerValue = callerValue;
  m->level = level;
  // Kept on the model because the merge writes the rows later and takes these bytes for them.
  std::memcpy(m->viewBytes, bytes, 3);
  return true;
}

namespace {
// Both pointers are borrowed, so the scene and view must outlive every effect that may still add
// models.
std::atomic<SceneVisibility*> s_effectModelVis{nullptr};
std::atomic<const ClientViewPlanes*> s_effectModelView{nullptr};
}  // namespace

void R_SetEffectModelScene(SceneVisibility* vis, const ClientViewPlanes* view) {
  // The view is stored before the scene and read after it, so a caller that sees the new scene
  // also sees its view.
  s_effectModelView.store(view, std::memory_order_release);
  s_effectModelVis.store(vis, std::memory_order_release);
}

// Adapts loose effect values to the admission above. Flags are cut to their low 16 bits, a null
// instance pointer gives a caller value of 0, and a refused model is dropped without telling the
// caller.
void R_AddEffectSceneModel(const XModel* model, const float* quat, const float* position, float scale, uint32_t flags,
                           uint16_t* instanceSlot) {
  SceneVisibility* vis = s_effectModelVis.load(std::memory_order_acquire);
  if (!vis) return;
  ScenePlacement placement;
  std::memcpy(placement.quat, quat, sizeof placement.quat);
  std::memcpy(placement.origin, position, sizeof placement.origin);
  placement.scale = scale;
  // The element's instance word travels with the model as its caller value.
  R_AddEffectSceneModel(vis, s_effectModelView.load(std::memory_order_acquire), model, &placement,
                        static_cast<uint16_t>(flags), instanceSlot ? *instanceSlot : 0);
}

void R_CullLightsForView(SceneCullLight* lights, uint32_t count, const ClientViewPlanes* view) {
  for (uint32_t i = 0; i < count; ++i) {
    SceneCullLight& l = lights[i];
    l.culled = 0;
    // Only the camera's plane set is used, and unlike effect admission the view must not be null.
    // A light that just touches a plane is kept: with radius 10, distance -10 stays and -10.5 is
    // culled.
    for (uint32_t p = 0; p < view->count[0] && p < R_VIEW_MAX_PLANES; ++p) {
      const CullPlane& plane = view->planes[0][p];
      if (-l.radius > Dot(plane.normal, l.origin) + plane.dist) {
        l.culled = 1;
        break;
      }
    }
  }
}

uint8_t R_GetEnvironmentAtPoint(const float* position) {
  const SceneWorld* world = R_GetSceneWorld();
  return static_cast<uint8_t>(R_PickReflectionProbe(world ? world->probes : nullptr, position));
}

// A probe volume that contains the point wins over any distance, and the lowest probe index wins
// where volumes overlap. Otherwise the nearest candidate of the point's cell is taken, or of the
// whole set when the point is in no cell. The result is 0 when nothing qualifies.
uint32_t R_PickReflectionProbe(const ReflectionProbeSet* set, const float* point) {
  if (!set || !set->probes) return 0;
  for (uint32_t i = 1; i < set->count; ++i) {
    const ReflectionProbe& probe = set->probes[i];
    for (uint32_t v = 0; probe.volumes && v < probe.volumeCount; ++v) {
      bool inside = true;
      // All six planes must accept the point. The margin of 0.5 keeps points slightly outside a
      // face, so one lying on a boundary still counts as inside.
      for (const CullPlane& plane : probe.volumes[v]) inside &= Dot(plane.normal, point) + plane.dist >= -0.5f;
      if (inside) return i;
    }
  }
  const int32_t cell = R_FindCellForPoint(point);
  uint32_t best = 0;
  float bestDistance = 0.0f;
  // A best of 0 doubles as the mark for none found yet, which works because probe 0 is never
  // accepted. The comparison is strict, so the earlier of two equally near probes stays.
  auto consider = [&](uint32_t probe) {
    if (probe == 0 || probe >= set->count) return;
    const float d = DistanceSq(point, set->probes[probe].origin);
    if (best == 0 || d < bestDistance) {
      best = probe;
      bestDistance = d;
    }
  };
  if (cell < 0) {
    // The excluded mark matters only in this search of the whole set; volumes and the cell's own
    // lists do not look at it.
    for (uint32_t i = 1; i < set->count; ++i)
      if (!set->probes[i].excluded) consider(i);
    return best;
  }
  if (set->cellProbes && set->cellProbeCounts)
    for (uint32_t k = 0; k < set->cellProbeCounts[cell]; ++k) consider(set->cellProbes[cell][k]);
  if (set->cellPoints && set->cellPointCounts) {
    const ProbePoint* points = set->cellPoints[cell];
    // Points compete with the probes already considered, but by their own position and not that of
    // the probe they name. If the best probe is 200 away (40000 squared) and a point 50 away
    // (2500) names probe 7, then 7 wins.
    for (uint32_t k = 0; points && k < set->cellPointCounts[cell]; ++k) {
      const float d = DistanceSq(point, points[k].origin);
      if ((best == 0 || d < bestDistance) && points[k].probe != 0 && points[k].probe < set->count) {
        best = points[k].probe;
        bestDistance = d;
      }
    }
  }
  return best;
}


// Gives the camera pass the untyped signature of a job; the pointer must refer to an
// AddSceneEntCmd that stays valid until the pass returns.
void R_AddSceneEntJob(const void* cmd) { R_AddSceneEntsCamera(static_cast<const AddSceneEntCmd*>(cmd)); }
