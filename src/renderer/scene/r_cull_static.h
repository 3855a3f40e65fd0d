#pragma once
// The "cell static" command: the world's static cull tree against a plane set marks the
// visible static models and world surfaces of one visibility set.
#include <cstdint>

#include "renderer/scene/r_scene.h"

struct CellStaticCmd {
  const CullPlane* planes;
  const CullTreeNode* root;  // null: nothing to do
  uint8_t planeCount;        // at most 16
  uint16_t setIndex;
};
static_assert(sizeof(CellStaticCmd) == 24);

// The bit arrays the calling worker marks.
struct WorkerCullContext {
  uint32_t* smodelBits;
  uint32_t* surfaceBits;
};
WorkerCullContext* R_GetWorkerCullContext();

// A plane and the signs of its normal's components (+1 where >= 0, -1 below), w 0.
struct CullPlanePair {
  float plane[4];
  float sign[4];
};

void R_CellStaticCull(const CellStaticCmd* cmd);
void R_CullTreeBuildSigns(const CellStaticCmd* cmd);
void R_CullTreeNode(const CullTreeNode* node, const CullPlanePair* const* planes, int32_t planeCount);
