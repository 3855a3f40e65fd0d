// Cell links through the BSP node stream, checked against a brute-force test of each cell's
// region, and the per-cell culling of dynamic brushes and models.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cmath>
#include <random>
#include <vector>

#include "core/worker_jobs.h"
#include "database/assets/world.h"
#include "fx/glass_panes.h"
#include "renderer/scene/r_cells.h"
#include "renderer/scene/r_fx_services.h"

namespace {

// Three cells: x > 0 splits on y (cell 0 above, cell 1 below); x < 0 is cell 2 in front of the
// slanted plane 0.6x + 0.8y = 0 and outside the world behind it.
struct TinyWorld {
  std::vector<uint16_t> nodes = {4, 8, 5, 4, 1, 0, 2, 0, 6, 4, 3, 0, 0, 0};
  CellNodePlane planes[3] = {{{1, 0, 0}, 0, 0, {}}, {{0, 1, 0}, 0, 1, {}}, {{0.6f, 0.8f, 0}, 0, 3, {}}};
  static constexpr uint32_t kThings = 40, kWords = 2;
  uint32_t rows[CELL_KIND_COUNT][3 * kWords]{};
  uint8_t bytes[CELL_KIND_COUNT][CELL_VIEW_COUNT][kThings]{};
  float brushes[kThings][15]{};  // 60-byte records, box first
  float spheres[kThings][4]{};
  CellWorld w{};
  TinyWorld() {
    w.cellCount = 3;
    w.nodes = nodes.data();
    w.nodeValueCount = static_cast<uint32_t>(nodes.size());
    w.planes = planes;
    w.planeCount = 3;
    for (int k = 0; k < CELL_KIND_COUNT; ++k) {
      w.rows[k] = rows[k];
      w.rowWords[k] = kWords;
      w.thingCount[k] = kThings;
      for (int v = 0; v < CELL_VIEW_COUNT; ++v) w.viewBytes[k][v] = bytes[k][v];
    }
    w.brushModels = reinterpret_cast<const uint8_t*>(brushes);
    w.brushModelStride = 60;
    w.modelSpheres = spheres;
    R_SetCellWorld(&w);
  }
  ~TinyWorld() { R_SetCellWorld(nullptr); }
  bool Linked(int kind, uint32_t thing, int cell) const {
    return (rows[kind][cell * kWords + thing / 32] & R_VisBit(thing)) != 0;
  }
};

// Brute force: the cells whose regions the box overlaps.
std::vector<int> CellsOfBox(const float* b) {
  const float lo[3] = {b[0] - b[3], b[1] - b[4], b[2] - b[5]}, hi[3] = {b[0] + b[3], b[1] + b[4], b[2] + b[5]};
  std::vector<int> cells;
  if (hi[0] > 0 && hi[1] > 0) cells.push_back(0);
  if (hi[0] > 0 && lo[1] < 0) cells.push_back(1);
  if (lo[0] < 0) {
    // The part of the box with x < 0 against the slanted plane: its best corner.
    const float x = std::min(hi[0], 0.0f);
    if (0.6f * x + 0.8f * hi[1] > 0) cells.push_back(2);
  }
  return cells;
}

bool NearAPlane(const float* b) {
  const float lo[3] = {b[0] - b[3], b[1] - b[4]}, hi[3] = {b[0] + b[3], b[1] + b[4]};
  const float x = std::min(hi[0], 0.0f);
  return std::fabs(lo[0]) < 0.05f || std::fabs(hi[0]) < 0.05f || std::fabs(lo[1]) < 0.05f ||
         std::fabs(hi[1]) < 0.05f || std::fabs(0.6f * x + 0.8f * hi[1]) < 0.05f;
}

TEST(SceneCells, LinksMatchBruteForce) {
  TinyWorld t;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-10, 10), half(0, 6);
  int checked = 0;
  for (uint32_t thing = 0; checked < 400; thing = (thing + 1) % TinyWorld::kThings) {
    const float box[6] = {pos(rng), pos(rng), pos(rng), half(rng), half(rng), half(rng)};
    if (NearAPlane(box)) continue;
    ++checked;
    R_LinkThingToCells(thing, box, t.rows[0], TinyWorld::kWords);
    const std::vector<int> want = CellsOfBox(box);
    for (int cell = 0; cell < 3; ++cell) {
      const bool expected = std::find(want.begin(), want.end(), cell) != want.end();
      EXPECT_EQ(t.Linked(0, thing, cell), expected) << checked << " cell " << cell;
      EXPECT_EQ(R_BoxReachesCell(box, cell), expected) << checked << " cell " << cell;
    }
    // No other thing's bit is touched.
    const uint32_t other = (thing + 1) % TinyWorld::kThings;
    for (int cell = 0; cell < 3; ++cell) EXPECT_FALSE(t.Linked(0, other, cell));
    R_UnlinkThingFromCells(thing, t.rows[0], TinyWorld::kWords);
    for (int cell = 0; cell < 3; ++cell) EXPECT_FALSE(t.Linked(0, thing, cell));
  }
}

TEST(SceneCells, PointsAndEdges) {
  TinyWorld t;
  struct Case {
    float p[3];
    int32_t cell;
  } cases[] = {{{1, 1, 0}, 0}, {{1, -1, 0}, 1}, {{-1, 5, 0}, 2}, {{-1, -5, 0}, -1}, {{0, 1, 0}, 2}, {{1, 0, 0}, 1}};
  for (const Case& c : cases) EXPECT_EQ(R_FindCellForPoint(c.p), c.cell) << c.p[0] << " " << c.p[1];
  // A box must cross a plane by more than 0.001 to reach its other side.
  const float touching[6] = {5.0f, 5.0f, 0.0f, 5.002f, 1.0f, 1.0f};
  EXPECT_TRUE(R_BoxReachesCell(touching, 0));
  EXPECT_TRUE(R_BoxReachesCell(touching, 2));
  const float barely[6] = {5.0f, 5.0f, 0.0f, 5.0005f, 1.0f, 1.0f};
  EXPECT_TRUE(R_BoxReachesCell(barely, 0));
  EXPECT_FALSE(R_BoxReachesCell(barely, 2));
  // A damaged stream (back offset 0, plane out of range) ends the walk instead of looping.
  t.nodes[1] = 0;
  EXPECT_EQ(R_FindCellForPoint(cases[0].p), -1);
  EXPECT_FALSE(R_BoxReachesCell(touching, 0));
  t.nodes[1] = 8;
  t.nodes[0] = 40;
  EXPECT_EQ(R_FindCellForPoint(cases[0].p), -1);
}

TEST(SceneCells, DynEntFormsUseTheirRows) {
  TinyWorld t;
  const float box[6] = {5, 5, 0, 1, 1, 1};
  R_LinkDynEnt(3, 1, box);
  EXPECT_TRUE(t.Linked(CELL_KIND_DYN_BRUSH, 3, 0));
  EXPECT_FALSE(t.Linked(CELL_KIND_DYN_MODEL, 3, 0));
  R_LinkDynEnt(3, 0, box);
  EXPECT_TRUE(t.Linked(CELL_KIND_DYN_MODEL, 3, 0));
  R_UnlinkDynEnt(3, 1);
  EXPECT_FALSE(t.Linked(CELL_KIND_DYN_BRUSH, 3, 0));
  EXPECT_TRUE(t.Linked(CELL_KIND_DYN_MODEL, 3, 0));
  R_LinkDynEnt(3, 2, box);  // no such list
  R_LinkDynEnt(TinyWorld::kThings * 4, 0, box);  // past the rows
  R_MarkThingVisible(CELL_KIND_SCENE * 3 + 2, 7);
  EXPECT_EQ(t.bytes[CELL_KIND_SCENE][2][7], 1);
  R_MarkThingVisible(9, 7);
  R_MarkThingVisible(0, TinyWorld::kThings);
}

TEST(SceneCells, GlassPiecesUseTheLevelsGlassRows) {
  TinyWorld t;
  const float box[6] = {5, 5, 0, 1, 1, 1};
  R_LinkGlassPiece(3, box);  // no level glass: nothing
  auto world = std::make_unique<FxWorld>();
  uint32_t masks[3 * 2] = {};
  world->glassSys.cellMasks = masks;
  world->glassSys.pieceWordCount = 2;
  world->glassSys.cellCount = 2;  // fewer rows than the world has cells: left alone
  Glass_SetWorldForTest(world.get());
  R_LinkGlassPiece(3, box);
  EXPECT_EQ(masks[0], 0u);
  world->glassSys.cellCount = 3;
  const float across[6] = {5, 0, 0, 1, 1, 1};  // cells 0 and 1
  R_LinkGlassPiece(35, across);
  EXPECT_EQ(masks[0 * 2 + 1], R_VisBit(35));
  EXPECT_EQ(masks[1 * 2 + 1], R_VisBit(35));
  EXPECT_EQ(masks[2 * 2 + 1], 0u);
  R_LinkGlassPiece(35, box);  // moved: only cell 0 now
  EXPECT_EQ(masks[1 * 2 + 1], 0u);
  R_UnlinkGlassPiece(35);
  for (uint32_t m : masks) EXPECT_EQ(m, 0u);
  EXPECT_EQ(t.rows[CELL_KIND_SCENE][1], 0u) << "the scene rows are not the glass rows";
  Glass_SetWorldForTest(nullptr);
}

TEST(SceneCells, CellCommandsTestTheirPlanes) {
  TinyWorld t;
  // One plane x > 4 seen through. Brush 0 inside, 1 outside, 2 exactly on it (outside),
  // 3 inside but not linked in the cell, 4 already marked.
  const float boxes[5][6] = {{6, 1, 0, 1, 1, 1}, {2, 1, 0, 1, 1, 1}, {3, 1, 0, 1, 1, 1}, {8, 1, 0, 1, 1, 1},
                             {1, 1, 0, 1, 1, 1}};
  for (int i = 0; i < 5; ++i) {
    std::copy(boxes[i], boxes[i] + 6, t.brushes[i]);
    t.spheres[i][0] = boxes[i][0];
    t.spheres[i][1] = boxes[i][1];
    t.spheres[i][3] = 1;
    if (i != 3) {
      R_LinkThingToCells(i, boxes[i], t.rows[CELL_KIND_DYN_BRUSH], TinyWorld::kWords);
      R_LinkThingToCells(i, boxes[i], t.rows[CELL_KIND_DYN_MODEL], TinyWorld::kWords);
    }
  }
  t.bytes[CELL_KIND_DYN_BRUSH][1][4] = 1;
  const CullPlane planes[1] = {{{1, 0, 0}, -4}};
  CellDynCmd cmd{};
  cmd.planes = planes;
  cmd.planeCount = 1;
  cmd.cell = 0;
  cmd.view = 1;
  R_CellDynBrushes(&cmd);
  const uint8_t want[5] = {1, 0, 0, 0, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.bytes[CELL_KIND_DYN_BRUSH][1][i], want[i]) << i;
  R_CellDynModelJob(&cmd);
  const uint8_t wantModels[5] = {1, 0, 0, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.bytes[CELL_KIND_DYN_MODEL][1][i], wantModels[i]) << i;
  // Without planes every linked model of the cell is visible.
  cmd.planeCount = 0;
  cmd.view = 2;
  R_CellDynModels(&cmd);
  const uint8_t wantAll[5] = {1, 1, 1, 0, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.bytes[CELL_KIND_DYN_MODEL][2][i], wantAll[i]) << i;
  cmd.view = 7;  // no such view
  R_CellDynModels(&cmd);
  cmd.view = 0;
  cmd.cell = 99;
  R_CellDynBrushes(&cmd);
}

}  // namespace
