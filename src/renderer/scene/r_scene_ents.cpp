/*
 * Decides which scene entities, models and boxed things in a cell are visible to a view, and gets
 * visible entities skinned. R_CellSceneEnts walks the cell's slot bits, culls against the planes
 * and marks models and boxes directly. Entities go on to R_DpvsEnt, queued or called in place,
 * which prepares the skeleton, tests the box again, also against the cell, and skins through
 * R_SkinEntityOnce. The entity's atomic state lets parallel views share that work, and a set view
 * byte keeps a slot from being visited again.
 */
#include "renderer/scene/r_scene_ents.h"

#include <cmath>
#include <cstring>

#include "anim/skeleton.h"
#include "core/worker.h"
#include "core/worker_jobs.h"
#include "renderer/scene/r_cells.h"
#include "renderer/scene/r_entity_skeleton.h"
#include "renderer/scene/r_entity_surfaces.h"
#include "ui/client/cg_pose.h"

namespace {
SceneSlots* s_slots;

void QueueDpvsEnt(const DpvsEntCmd* cmd) { Worker_QueueCmd(WRKCMD_DPVS_ENT, cmd); }
void MarkSkinned(EntityPose* pose) { CG_PoseMarkSkinned(pose); }
void MarkAttempted(EntityPose* pose) { CG_PoseMarkSkinAttempted(pose); }
const SceneEntityServices kServices{R_PrepareSceneEntSkeleton, R_PrepareEntitySurfaces, QueueDpvsEnt, MarkSkinned,
                                    MarkAttempted};
SceneEntityServices s_services = kServices;

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// Tests planes from up to but not including to; an empty range passes. A sphere that only touches
// a plane from outside is rejected.
bool SphereInside(const CullPlane* planes, uint32_t from, uint32_t to, const float* c, float r) {
  for (uint32_t i = from; i < to; ++i)
    if (Dot(planes[i].normal, c) + planes[i].dist + r <= 0.0f) return false;
  return true;
}
bool BoxInside(const CullPlane* planes, uint32_t from, uint32_t to, const float* c, const float* h) {
  for (uint32_t i = from; i < to; ++i) {
    const CullPlane& p = planes[i];
    // The half sizes projected on the normal give the box's reach towards the plane. For normal
    // (1,0,0), dist -10 and centre x 8, a half size of 3 gives 1 and passes; 2 gives 0 and fails.
    if (Dot(p.normal, c) + p.dist + std::fabs(p.normal[0]) * h[0] + std::fabs(p.normal[1]) * h[1] +
            std::fabs(p.normal[2]) * h[2] <=
        0.0f)
      return false;
  }
  return true;
}
// The low 32 bits of the entry are the float's bit pattern, so they are copied, not converted.
float EntryRadius(uint64_t entry) {
  float r;
  const uint32_t low = static_cast<uint32_t>(entry);
  std::memcpy(&r, &low, sizeof r);
  return r;
}

// Slots set in the row and not yet marked, most-significant bit first.
template <typename Fn>
void ForEachSlot(const uint32_t* row, uint32_t words, uint32_t slotCount, const uint8_t* bytes, Fn fn) {
  for (uint32_t w = 0; w < words; ++w) {
    uint32_t bits = row[w];
    while (bits) {
      const uint32_t bit = 31u - static_cast<uint32_t>(__builtin_clz(bits));
      bits &= ~(1u << bit);
      // Bit 31 is the word's first slot: bit 29 of word 1 is slot 34.
      const uint32_t slot = w * 32 + (31 - bit);
      if (slot < slotCount && !bytes[slot]) fn(slot);
    }
  }
}
}  // namespace

void R_SetSceneSlots(SceneSlots* slots) { s_slots = slots; }
SceneSlots* R_GetSceneSlots() { return s_slots; }
void R_SetSceneEntityServicesForTest(const SceneEntityServices* services) {
  s_services = services ? *services : kServices;
}

// Exactly one caller moves the state from skeleton done to busy and prepares the surfaces. Others
// return the state they saw, which may still be busy, so a result below SCENE_ENT_PREPARED means
// the surfaces are not ready; above it, the excess is the surface count.
int32_t R_SkinEntityOnce(SceneEntity* ent, EntityPose*, void* skeleton) {
  int32_t state = ent->state.load(std::memory_order_acquire);
  if (state >= SCENE_ENT_PREPARED) return state;
  int32_t expected = SCENE_ENT_SKELETON_DONE;
  if (!ent->state.compare_exchange_strong(expected, SCENE_ENT_SURFACES_BUSY, std::memory_order_acq_rel))
    return expected;
  int32_t n = s_services.prepareSurfaces(ent, skeleton);
  if (n < 0) n = 0;
  // Keep this frame's skeleton where later users of the same model find it.
  if (ent->dobj) DObj_SaveSkeletonCache(static_cast<const DObj*>(ent->dobj));
  // The release store comes last, so a thread that reads the prepared state with acquire also sees
  // the finished surfaces.
  ent->state.store(SCENE_ENT_PREPARED + n, std::memory_order_release);
  return SCENE_ENT_PREPARED + n;
}

void R_DpvsEnt(const DpvsEntCmd* cmd) {
  SceneEntity* ent = cmd->ent;
  EntityPose* pose = ent->pose;
  // The call receives the address of pose and can change it, hence the null checks that follow.
  void* skeleton = s_services.prepareSkeleton(ent, &pose, true);
  if (!skeleton) {
    if (pose) s_services.markAttempted(pose);
    return;
  }
  const uint32_t planeCount = cmd->planes ? cmd->planeCount : 0;
  const float box[6] = {ent->boxCentre[0],   ent->boxCentre[1],   ent->boxCentre[2],
                        ent->boxHalfSize[0], ent->boxHalfSize[1], ent->boxHalfSize[2]};
  if (!BoxInside(cmd->planes, 0, planeCount, box, box + 3) || !R_BoxReachesCell(box, cmd->cell)) {
    if (pose) s_services.markAttempted(pose);
    return;
  }
  if (pose) s_services.markSkinned(pose);
  R_SkinEntityOnce(ent, pose, skeleton);
  const uint32_t slot = R_SceneEntitySlot(ent);
  if (cmd->viewBytes && s_slots && slot < s_slots->slotCount) cmd->viewBytes[slot] = 1;
}

void R_CellSceneEnts(const CellSceneEntCmd* cmd) {
  const CellWorld* w = R_GetCellWorld();
  const SceneSlots* slots = s_slots;
  if (!w || !slots || cmd->cell < 0 || cmd->cell >= w->cellCount || cmd->view >= CELL_VIEW_COUNT) return;
  uint32_t* rows = w->rows[CELL_KIND_SCENE];
  uint8_t* bytes = w->viewBytes[CELL_KIND_SCENE][cmd->view];
  if (!rows || !bytes) return;
  const uint32_t words = w->rowWords[CELL_KIND_SCENE];
  const uint32_t g = cmd->planes ? cmd->planeCount : 0;
  // Planes before h are skipped by the sphere tests; entities still meet them in the box test. A
  // start beyond the plane count leaves no sphere planes.
  const uint32_t h = cmd->firstSpherePlane < g ? cmd->firstSpherePlane : g;
  const uint32_t slotCount = slots->slotCount < w->thingCount[CELL_KIND_SCENE] ? slots->slotCount
                                                                              : w->thingCount[CELL_KIND_SCENE];
  const uint32_t cell = static_cast<uint32_t>(cmd->cell);
  ForEachSlot(rows + cell * words, words, slotCount, bytes, [&](uint32_t slot) {
    const float radius = EntryRadius(slots->frameEntries[slot]);
    if (slots->entityOf[slot] != 0xFFFF) {
      SceneEntity* ent = &slots->entities[slots->entityOf[slot]];
      if (!ent->pose || !SphereInside(cmd->planes, h, g, ent->sphereCentre, radius) ||
          !BoxInside(cmd->planes, 0, g, ent->boxCentre, ent->boxHalfSize))
        return;
      // Planes and view bytes travel as pointers, so both arrays must outlive a queued job.
      const DpvsEntCmd dpvs{ent, cmd->planes, static_cast<uint16_t>(g), static_cast<uint16_t>(cell), bytes};
      if (ent->state.load(std::memory_order_acquire) < SCENE_ENT_SKELETON_DONE) {
        s_services.queueDpvsEnt(&dpvs);
      } else {
        R_DpvsEnt(&dpvs);
      }
    } else if (slots->modelOf[slot] != 0xFFFF) {
      float centre[3];
      // Model records are 128 bytes apart and begin with the centre.
      std::memcpy(centre, slots->models + 128u * slots->modelOf[slot], sizeof centre);
      if (SphereInside(cmd->planes, h, g, centre, radius)) bytes[slot] = 1;
    }
  });
  // The second table: things known by their box alone.
  ForEachSlot(rows + (w->cellCount + cell) * words, words, slotCount, bytes, [&](uint32_t slot) {
    // In this table the entry holds a pointer to six floats, centre then half sizes, instead of a
    // radius. Its rows follow the first table's: with 10 cells of 4 words, cell 3 starts at word
    // 52, not 12.
    const float* box = nullptr;
    std::memcpy(&box, &slots->frameEntries[slot], sizeof box);
    if (box && BoxInside(cmd->planes, h, g, box, box + 3)) bytes[slot] = 1;
  });
}

// The job entry points cast an untyped command, so the queued data must be of exactly that struct.
void R_CellSceneEntJob(const void* cmd) { R_CellSceneEnts(static_cast<const CellSceneEntCmd*>(cmd)); }
void R_DpvsEntJob(const void* cmd) { R_DpvsEnt(static_cast<const DpvsEntCmd*>(cmd)); }
