#pragma once
// Model assets: header accessors, level-of-detail choice, bone tables and surface walks.
#include <cstdint>

#include "anim/bone_mask.h"
#include "anim/xmodel_static_trace.h"
#include "collision/cm_trace.h"
#include "database/assets/models.h"
#include "script/scr_string.h"

// One bone's pose: unnormalised rotation, translation and 2/|q|^2 once calculated (while a local
// pose is being built the fourth float carries the translation weight instead).
struct DObjBoneMatrix {
  float quat[4];
  float trans[3];
  float transWeight;  // rotation scale once the bone is calculated
};
static_assert(sizeof(DObjBoneMatrix) == 32, "bone matrix size");

// Collision entry of a model (36 bytes).
struct XModelCollisionEntry {
  float midPoint[3];
  float halfSize[3];
  int32_t boneIndex;
  uint32_t contents;
  uint32_t surfaceFlags;
};
static_assert(sizeof(XModelCollisionEntry) == 36, "collision entry size");

// Hit volume of one bone (28 bytes): box in the bone's frame and the squared radius of a
// sphere around its centre (all-zero bits: no hit box).
struct XModelHitVolume {
  float midPoint[3];
  float halfSize[3];
  float radiusSquared;
};
static_assert(sizeof(XModelHitVolume) == 28, "hit volume size");

// Per collision entry of a surface: its triangle run and optional quantised tree. The stream
// places these records on 4-byte boundaries only.
#pragma pack(push, 4)
struct XSurfaceCollisionEntry {
  uint8_t data0[4];
  uint16_t firstTriangle;
  uint16_t triangleCount;
  const uint8_t* tree;  // XSurfaceCollisionTree, null for none
};
#pragma pack(pop)
static_assert(sizeof(XSurfaceCollisionEntry) == 16, "surface collision entry size");

// Node of a quantised surface tree: box, then children (count < 0x8000) or a leaf range.
struct XSurfaceTreeNode {
  uint16_t mins[3];
  uint16_t maxs[3];
  uint16_t first;
  uint16_t count;
};
static_assert(sizeof(XSurfaceTreeNode) == 16, "surface tree node size");

constexpr uint16_t XSURFACE_TREE_LEAF = 0x8000;

// Fields of a surface's tree (world = quantised / scale - offset per axis).
struct XSurfaceTreeView {
  const float* offset;
  const float* scale;
  const XSurfaceTreeNode* nodes;
  const uint16_t* leaves;
  uint32_t nodeCount;
  uint32_t leafCount;
};
// Whether a surface's triangle (and its corners) lie inside its arrays; a damaged asset's
// trees and runs may name others, which the walks and traces skip.
bool XSurface_IsTriangleValid(const XSurface* surface, uint32_t triangle);
XSurfaceTreeView XSurface_GetTree(const uint8_t* tree);

XModel* XModel_GetByName(const char* name, void* (*alloc)(int32_t), void* (*allocAlt)(int32_t));
void XModel_GetBounds(const XModel* model, Bounds* out);
float XModel_GetRadius(const XModel* model);
const DObjBoneMatrix* XModel_GetBaseMatrices(const XModel* model);
int32_t XModel_GetLodForDistance(const XModel* model, float distance, float lastLodDistance);
int32_t XModel_GetLodSurfaces(const XModel* model, const XSurface** surfaces, int32_t lod);
int32_t XModel_GetLodSurfaceCount(const XModel* model, int32_t lod);
Material* const* XModel_GetLodSurfaceList(const XModel* model, int32_t lod);
// The model's reactive-motion control points (model space, 4 floats each) and its extent; the
// point count.
uint32_t XModel_GetReactiveMotionPoints(const XModel* model, const float (**points)[4], float* extent);
const XModelCollisionEntry* XModel_GetCollisionEntries(const XModel* model);
const XModelHitVolume* XModel_GetHitVolumes(const XModel* model);
inline uint32_t XModel_BoneName(const XModel* model, int32_t bone) { return model->boneNames[bone]; }

// Bone tables (bones below numRootBones are roots; parent of k = k - parentList[k - roots]).
bool XModel_FindBoneIndex(const XModel* model, ScrStringId name, uint32_t base, uint8_t* out);
int32_t XModel_GetParentBone(const XModel* model, int32_t bone);  // -1 for a root
bool XModel_IsDescendant(const XModel* model, int32_t ancestor, int32_t bone);
bool XModel_FindNextDescendant(const XModel* model, int32_t ancestor, uint32_t base, uint8_t* cursor);
// Stored rest rotation of a non-root bone, / 32767.
void XModel_GetRestRotation(const XModel* model, int32_t bone, float* quat);

// Triangle walk over a surface entry's tree inside a box.
struct XSurfaceWalkVertex {
  float position[3];
  float normal[3];
};
using XSurfaceTriangleCallback = bool (*)(void* user, const XSurfaceWalkVertex* corners);
bool XSurface_ForEachTriangleInBox(const XSurface* surface, int32_t entry, const float* mins, const float* maxs,
                                   XSurfaceTriangleCallback callback, void* user);
void XSurface_UnpackNormal(uint32_t packed, float* out);
void XSurfaceCollisionTree_QuantizeBox(const XSurfaceTreeView& tree, const float* mins, const float* maxs,
                                       int32_t* low, int32_t* high);
