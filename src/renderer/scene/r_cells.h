#pragma once
// Moving things in the world's cells: every dynamic model, dynamic brush and scene thing is
// linked into the cells its box touches (one bit per thing per cell), found through the BSP node
// stream, and each visible cell's command tests the things linked there against its planes.
#include <cstdint>

#include "renderer/scene/r_scene.h"

constexpr int32_t CELL_KIND_DYN_MODEL = 0;
constexpr int32_t CELL_KIND_DYN_BRUSH = 1;
constexpr int32_t CELL_KIND_SCENE = 2;
constexpr int32_t CELL_KIND_COUNT = 3;
constexpr int32_t CELL_VIEW_COUNT = 3;

// Point p is in front when normal . p - dist > 0. type 0-2: perpendicular to that axis.
struct CellNodePlane {
  float normal[3];
  float dist;
  uint8_t type;
  uint8_t pad[3];
};
static_assert(sizeof(CellNodePlane) == 20);

struct CellWorld {
  int32_t cellCount;
  // Node: id, then the offset (in values) to the back child; the front child follows. Ids of at
  // least cellCount + 1 are inner nodes (plane id - cellCount - 1); smaller ids are leaves (0:
  // outside, k: cell k - 1).
  const uint16_t* nodes;
  uint32_t nodeValueCount;
  const CellNodePlane* planes;
  uint32_t planeCount;
  uint32_t* rows[CELL_KIND_COUNT];  // cellCount rows of rowWords[kind] words
  uint32_t rowWords[CELL_KIND_COUNT];
  uint32_t thingCount[CELL_KIND_COUNT];
  uint8_t* viewBytes[CELL_KIND_COUNT][CELL_VIEW_COUNT];  // one byte per thing, 1 = visible
  const uint8_t* brushModels;  // records of brushModelStride bytes, box (centre, half-size) first
  uint32_t brushModelStride;
  const float (*modelSpheres)[4];  // centre, radius per dynamic model
};
void R_SetCellWorld(CellWorld* world);
CellWorld* R_GetCellWorld();

int32_t R_FindCellForPoint(const float* point);
// box: centre, then half-size.
void R_LinkThingToCells(uint32_t thing, const float* box, uint32_t* rows, uint32_t rowWords);
void R_UnlinkThingFromCells(uint32_t thing, uint32_t* rows, uint32_t rowWords);
bool R_BoxReachesCell(const float* box, int32_t cell);
// arrayIndex: kind x 3 + view.
void R_MarkThingVisible(int32_t arrayIndex, uint32_t thing);

// "cell dyn brush" and "cell dyn model" command data.
struct CellDynCmd {
  const CullPlane* planes;  // the frame's planes of the cell, alive until the frame ends
  uint32_t cell;
  uint8_t planeCount;
  uint16_t view;
};
static_assert(sizeof(CellDynCmd) == 16);
void R_CellDynBrushes(const CellDynCmd* cmd);
void R_CellDynModels(const CellDynCmd* cmd);
