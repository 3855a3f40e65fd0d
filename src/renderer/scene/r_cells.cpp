/*
 * Keeps bit rows of which things reach which cell of a plane tree, and turns them into per-view
 * visibility bytes. Linking clears a thing's old bits, walks its box down the tree and sets its
 * bit for the cells the walk visits. A cull call later reads one cell's row, tests the linked
 * things whose byte is still 0 against the command's planes and sets the byte of those that pass.
 * Nothing here clears these bytes, and a byte left at 1 makes later culls skip the thing. All of
 * it works on the world given to R_SetCellWorld; while that is null, lookups fail and the other
 * calls do nothing.
 */
#include "renderer/scene/r_cells.h"

#include <cmath>
#include <cstring>

#include "core/worker_jobs.h"
#include "database/assets/world.h"
#include "fx/glass_panes.h"
#include "renderer/scene/r_fx_services.h"

namespace {
CellWorld* s_cells;
constexpr int32_t kMaxWalkDepth = 256;  // a damaged node stream cannot recurse without end

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Walks the box down the tree; visit(cell) returns true to end the whole walk.
template <typename Visit>
bool WalkBox(const CellWorld* w, uint32_t node, float c[3], float h[3], int32_t depth, Visit& visit) {
  while (depth < kMaxWalkDepth && node < w->nodeValueCount) {
    const uint32_t id = w->nodes[node];
    // Values up to cellCount end the branch: 0 is no cell, n is cell n - 1. Larger values name a
    // plane. With 10 cells, 4 is cell 3 and 13 is plane 2.
    if (id < static_cast<uint32_t>(w->cellCount) + 1) {
      return id != 0 && visit(static_cast<int32_t>(id) - 1);
    }
    if (node + 1 >= w->nodeValueCount) return false;
    const uint32_t planeIndex = id - static_cast<uint32_t>(w->cellCount) - 1;
    if (planeIndex >= w->planeCount) return false;
    const CellNodePlane& p = w->planes[planeIndex];
    // The front child follows the node's two values directly; the back child is found by an offset
    // relative to the node. Node 6 with offset 5 has its front at 8 and its back at 11.
    const uint32_t front = node + 2, back = node + w->nodes[node + 1];
    // An offset of 0 would lead back to this same node.
    if (back <= node) return false;
    const float s = Dot(p.normal, c) - p.dist;
    // The 0.001 slack keeps a box that barely crosses the plane on one side. It also makes m
    // negative for a box of zero size, so such a box never splits.
    const float m = std::fabs(p.normal[0]) * h[0] + std::fabs(p.normal[1]) * h[1] + std::fabs(p.normal[2]) * h[2] -
                    0.001f;
    ++depth;
    if (s > m) {
      node = front;
    } else if (s < -m) {
      node = back;
    } else if (p.type <= 2) {
      // An axis plane cuts the box in two, so each side goes on with only its own part. Centre 10
      // and half-size 4 span 6 to 14; a plane at 12 gives the front centre 13, half-size 1, and
      // the back centre 9, half-size 3.
      const int a = p.type;
      const float k = c[a], e = h[a], lo = k - e, hi = k + e;
      if (p.dist < hi) {
        float fc[3] = {c[0], c[1], c[2]}, fh[3] = {h[0], h[1], h[2]};
        fc[a] = 0.5f * (p.dist + hi);
        fh[a] = 0.5f * (hi - p.dist);
        if (WalkBox(w, front, fc, fh, depth, visit)) return true;
      }
      c[a] = 0.5f * (lo + p.dist);
      h[a] = 0.5f * (p.dist - lo);
      node = back;
    } else {
      // A slanted cut leaves no box, so both sides get the whole one and may reach cells the box
      // only comes near. The copies are needed because the walk shrinks its arrays in place.
      float fc[3] = {c[0], c[1], c[2]}, fh[3] = {h[0], h[1], h[2]};
      if (WalkBox(w, front, fc, fh, depth, visit)) return true;
      node = back;
    }
  }
  return false;
}

// These planes add dist where the tree's subtract it, and their normals point inwards. A box that
// only touches the plane from outside counts as outside.
bool BoxOutside(const CullPlane& p, const float* c, const float* h) {
  return Dot(p.normal, c) + p.dist + std::fabs(p.normal[0]) * h[0] + std::fabs(p.normal[1]) * h[1] +
             std::fabs(p.normal[2]) * h[2] <=
         0.0f;
}

const uint32_t* CellRow(const CellWorld* w, int32_t kind, uint32_t cell) {
  if (!w->rows[kind] || cell >= static_cast<uint32_t>(w->cellCount)) return nullptr;
  return w->rows[kind] + cell * w->rowWords[kind];
}

// Every thing linked in the cell and not yet visible in the view, most-significant bit first.
template <typename Test>
void ForEachUnmarked(const CellWorld* w, int32_t kind, uint32_t cell, uint32_t view, Test test) {
  const uint32_t* row = CellRow(w, kind, cell);
  if (!row || view >= static_cast<uint32_t>(CELL_VIEW_COUNT)) return;
  uint8_t* bytes = w->viewBytes[kind][view];
  if (!bytes) return;
  for (uint32_t word = 0; word < w->rowWords[kind]; ++word) {
    uint32_t bits = row[word];
    while (bits) {
      const uint32_t bit = 31u - static_cast<uint32_t>(__builtin_clz(bits));
      bits &= ~(1u << bit);
      // The top bit is the word's first thing: bit 30 of word 1 is thing 33.
      const uint32_t thing = word * 32 + (31 - bit);
      // A thing linked in several cells is tested again from each until one test passes. The count
      // check drops the spare bits of the last word.
      if (thing >= w->thingCount[kind] || bytes[thing]) continue;
      if (test(thing)) bytes[thing] = 1;
    }
  }
}
}  // namespace

void R_SetCellWorld(CellWorld* world) { s_cells = world; }
CellWorld* R_GetCellWorld() { return s_cells; }

int32_t R_FindCellForPoint(const float* point) {
  const CellWorld* w = s_cells;
  if (!w || !w->nodes) return -1;
  uint32_t node = 0;
  for (int32_t depth = 0; depth < kMaxWalkDepth && node < w->nodeValueCount; ++depth) {
    const uint32_t id = w->nodes[node];
    if (id < static_cast<uint32_t>(w->cellCount) + 1) return static_cast<int32_t>(id) - 1;
    if (node + 1 >= w->nodeValueCount) return -1;
    const uint32_t planeIndex = id - static_cast<uint32_t>(w->cellCount) - 1;
    if (planeIndex >= w->planeCount) return -1;
    const CellNodePlane& p = w->planes[planeIndex];
    const uint32_t back = node + w->nodes[node + 1];
    if (back <= node) return -1;
    // A point exactly on the plane goes to the back, whereas WalkBox sends a box of zero size
    // there to the front.
    node = Dot(p.normal, point) - p.dist <= 0.0f ? back : node + 2;
  }
  return -1;
}

void R_UnlinkThingFromCells(uint32_t thing, uint32_t* rows, uint32_t rowWords) {
  const CellWorld* w = s_cells;
  // A thing past the row width would otherwise touch the next cell's row.
  if (!w || !rows || thing / 32 >= rowWords) return;
  for (int32_t cell = 0; cell < w->cellCount; ++cell) rows[cell * rowWords + thing / 32] &= ~R_VisBit(thing);
}

void R_LinkThingToCells(uint32_t thing, const float* box, uint32_t* rows, uint32_t rowWords) {
  const CellWorld* w = s_cells;
  if (!w || !rows || !w->nodes || thing / 32 >= rowWords) return;
  R_UnlinkThingFromCells(thing, rows, rowWords);
  float c[3] = {box[0], box[1], box[2]}, h[3] = {box[3], box[4], box[5]};
  auto set = [&](int32_t cell) {
    rows[cell * rowWords + thing / 32] |= R_VisBit(thing);
    // Returning false keeps the walk going, so the remaining cells are linked too.
    return false;
  };
  WalkBox(w, 0, c, h, 0, set);
}

bool R_BoxReachesCell(const float* box, int32_t cell) {
  const CellWorld* w = s_cells;
  if (!w || !w->nodes) return false;
  float c[3] = {box[0], box[1], box[2]}, h[3] = {box[3], box[4], box[5]};
  // Returning true at the wanted cell ends the walk early.
  auto reach = [cell](int32_t reached) { return reached == cell; };
  return WalkBox(w, 0, c, h, 0, reach);
}

void R_MarkThingVisible(int32_t arrayIndex, uint32_t thing) {
  const CellWorld* w = s_cells;
  if (!w || arrayIndex < 0 || arrayIndex >= CELL_KIND_COUNT * CELL_VIEW_COUNT) return;
  // The index packs kind * CELL_VIEW_COUNT + view.
  const int32_t kind = arrayIndex / CELL_VIEW_COUNT;
  uint8_t* bytes = w->viewBytes[kind][arrayIndex % CELL_VIEW_COUNT];
  if (bytes && thing < w->thingCount[kind]) bytes[thing] = 1;
}

void R_CellDynBrushes(const CellDynCmd* cmd) {
  const CellWorld* w = s_cells;
  // Without planes the count is 0, and what is linked in the cell becomes visible untested.
  if (!w || !w->brushModels) return;
  const uint32_t planeCount = cmd->planes ? cmd->planeCount : 0;
  ForEachUnmarked(w, CELL_KIND_DYN_BRUSH, cmd->cell, cmd->view, [&](uint32_t brush) {
    float box[6];
    std::memcpy(box, w->brushModels + brush * w->brushModelStride, sizeof box);
    for (uint32_t i = 0; i < planeCount; ++i)
      if (BoxOutside(cmd->planes[i], box, box + 3)) return false;
    return true;
  });
}

void R_CellDynModels(const CellDynCmd* cmd) {
  const CellWorld* w = s_cells;
  if (!w || !w->modelSpheres) return;
  const uint32_t planeCount = cmd->planes ? cmd->planeCount : 0;
  ForEachUnmarked(w, CELL_KIND_DYN_MODEL, cmd->cell, cmd->view, [&](uint32_t model) {
    // Centre in the first three values, radius in the fourth.
    const float* s = w->modelSpheres[model];
    for (uint32_t i = 0; i < planeCount; ++i)
      if (Dot(cmd->planes[i].normal, s) + cmd->planes[i].dist + s[3] <= 0.0f) return false;
    return true;
  });
}

void R_CellDynBrushJob(const void* cmd) { R_CellDynBrushes(static_cast<const CellDynCmd*>(cmd)); }
void R_CellDynModelJob(const void* cmd) { R_CellDynModels(static_cast<const CellDynCmd*>(cmd)); }

// Dynents: list 0 are the dynamic models, list 1 the dynamic brushes.
void R_LinkDynEnt(uint32_t dynEntIndex, int32_t list, const float* box) {
  const CellWorld* w = s_cells;
  // The list number is used directly as the cell kind, so the two orders must match.
  if (!w || list < 0 || list > 1) return;
  R_LinkThingToCells(dynEntIndex, box, w->rows[list], w->rowWords[list]);
}
void R_UnlinkDynEnt(uint32_t dynEntIndex, int32_t list) {
  const CellWorld* w = s_cells;
  if (!w || list < 0 || list > 1) return;
  R_UnlinkThingFromCells(dynEntIndex, w->rows[list], w->rowWords[list]);
}

namespace {
// The loaded level's glass rows, when they cover every cell of the world in use.
GlassSystem* GlassRows() {
  const CellWorld* w = s_cells;
  FxWorld* world = Glass_GetLoadedWorld();
  if (!w || !world) return nullptr;
  GlassSystem* glass = &world->glassSys;
  // Linking and unlinking step over the world's cell count, so fewer glass rows than that would be
  // overrun.
  if (!glass->cellMasks || glass->cellCount < static_cast<uint32_t>(w->cellCount)) return nullptr;
  return glass;
}
}  // namespace

void R_LinkGlassPiece(uint32_t pieceIndex, const float* box) {
  if (GlassSystem* glass = GlassRows()) R_LinkThingToCells(pieceIndex, box, glass->cellMasks, glass->pieceWordCount);
}
void R_UnlinkGlassPiece(uint32_t pieceIndex) {
  if (GlassSystem* glass = GlassRows()) R_UnlinkThingFromCells(pieceIndex, glass->cellMasks, glass->pieceWordCount);
}
