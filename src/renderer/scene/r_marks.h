#pragma once
// Decal mark fragments: an effect's mark is an oriented box; the geometry inside it is cut out
// of world surfaces, brush models, static models, animated models (bone by bone) and shattered
// glass, clipped to the box's six planes and handed to the effects in batches, one per source.
#include <cstddef>
#include <cstdint>

#include "renderer/scene/r_scene.h"

struct Material;
struct XModel;
struct EntityPose;

constexpr int32_t R_MARK_MAX_STATIC_MODELS = 32;
constexpr int32_t R_MARK_MAX_DOBJS = 32;
constexpr int32_t R_MARK_MAX_BRUSHES = 32;
constexpr uint32_t R_MARK_MAX_WORLD_SURFS = 256;
constexpr int32_t R_MARK_MAX_GLASS_PIECES = 32;
constexpr uint32_t R_MARK_GLASS_TRIS = 64;
constexpr uint32_t R_MARK_GLASS_VERTS = 256;
constexpr int32_t R_WARN_MARK_STATIC_MODELS = 19;
constexpr int32_t R_MARK_LAYERS = 8;
constexpr int32_t R_LAYER_FORMATS = 234;

enum MarkSource : uint8_t {
  MARK_SOURCE_WORLD = 0,
  MARK_SOURCE_LAYERED = 1,
  MARK_SOURCE_STATIC_MODEL = 2,
  MARK_SOURCE_BRUSH = 3,
  MARK_SOURCE_ANIMATED = 4,
  MARK_SOURCE_GLASS = 5,
};

struct MarkVertex {
  float xyz[3];
  float texCoord[2];
  float normal[3];
  float layerScale[R_MARK_LAYERS];
  float layerCoord[R_MARK_LAYERS][2];
  uint8_t layerBlend[R_MARK_LAYERS];
};
static_assert(sizeof(MarkVertex) == 136);

struct MarkLayerRecord {
  uint64_t value;
  float params[4];
};
struct MarkSurfaceInfo {
  MarkLayerRecord layers[R_MARK_LAYERS];
  uint8_t source;  // MarkSource
  uint8_t surfaceType;
  uint16_t sourceIndex;
  uint8_t subIndex;
  uint8_t flags;
  uint16_t value;
};
static_assert(sizeof(MarkSurfaceInfo) == 200 && offsetof(MarkSurfaceInfo, source) == 192);

struct MarkTriangle {
  uint16_t indices[3];
  MarkSurfaceInfo info;
};

using MarkBatchCallback = void (*)(void* user, uint32_t triCount, MarkTriangle* tris, uint32_t vertCount,
                                   MarkVertex* verts, const float* origin, const float* secondAxis);

struct MarkEntity {
  const void* obj;  // the brush-model record or the animated model instance
  const EntityPose* pose;
  int32_t entnum;
};

// A point is inside a plane when normal . p - dist > -0.5.
struct MarkPlane {
  float normal[3];
  float dist;
};

struct MarkFragmentContext {
  float origin[3];
  float radius;
  float radiusSq;
  const uint32_t* candidateSurfaces;  // R_VisTest numbering
  const uint32_t* candidateSmodels;
  float localOrigin[3];
  float localAxis1[3];
  float axis[3][3];  // axis 0 is the projection direction
  const Material* material;
  uint8_t reserved[8];
  uint32_t triCapacity;
  MarkTriangle* tris;
  uint32_t vertCapacity;
  MarkVertex* verts;
  MarkPlane planes[6];
  float viewOrigin[3];
  uint8_t skipType31;
  uint8_t flaggedOnly;
  int32_t kind;  // 0 world mark, else model mark
  uint16_t smodels[R_MARK_MAX_STATIC_MODELS];
  int32_t smodelCount;
  MarkEntity dobjs[R_MARK_MAX_DOBJS];
  int32_t dobjCount;
  MarkEntity brushes[R_MARK_MAX_BRUSHES];
  int32_t brushCount;
  MarkEntity special;
  int32_t specialCount;
  int32_t tag;
  uint32_t triCount;
  uint32_t vertCount;
  MarkBatchCallback callback;
  void* user;
  // The batch being written.
  MarkSurfaceInfo info;
  bool layerFound;
};

// The world's data as marks read it.
struct MarkWorldVertex {
  float xyz[3];
  float baseScale;  // its magnitude is the base layer's scale
  float baseTexCoord[2];
  float texCoord[2];
  uint32_t packedNormal;
  uint8_t rest[8];
};
static_assert(sizeof(MarkWorldVertex) == 44);

struct MarkWorldSurface {
  const Material* material;
  uint32_t firstVertex;
  uint32_t firstIndex;
  uint16_t triCount;
  uint8_t surfaceType;
  uint8_t markAllowed;
  uint16_t value;
  uint32_t layerRecordStart;  // byte offset of its first vertex's layer record
};

struct MarkStaticModel {
  float origin[3];
  float axis[3][3];
  float scale;
  const XModel* model;
  uint16_t lightingSlot;  // 1: never marked
  uint16_t lightSet;
  uint8_t flagsByte;
};

struct MarkWorld {
  uint32_t surfaceCount;
  const SurfaceBounds* surfaceBounds;
  const MarkWorldSurface* surfaces;
  const MarkWorldVertex* verts;
  const uint16_t* indices;
  const uint8_t* layerRecords;
  uint32_t smodelCount;
  const StaticModelBounds* smodelBounds;
  const MarkStaticModel* smodels;
};
// The world marks are cut from (null: none in use, and no mark is made).
void R_SetMarkWorld(const MarkWorld* world);
const MarkWorld* R_GetMarkWorld();

// A material as marks read it.
struct MarkTextureSlot {
  uint32_t nameHash;
  float params[4];
};
struct MarkMaterialConst {
  uint32_t nameHash;
  uint8_t kind;
  uint64_t value;
};
struct MarkMaterialInfo {
  uint8_t flags;  // bits 0 and 2: never marked; 1: skip type 31; 4: flagged surfaces only
  uint32_t surfaceMask;
  uint8_t baseLayer;
  uint8_t layerFormat;
  bool layered;
  uint32_t slotCount;
  const MarkTextureSlot* slots;
  uint32_t constCount;
  const MarkMaterialConst* consts;
};

// A model as marks read it: level-0 surfaces with their bone groups.
struct MarkModelSurface {
  const Material* material;
  uint8_t firstByte;  // bit 2: never marked on animated models
  uint32_t groupCount;
  const uint16_t* groupBones;  // the model's bone of each triangle group
};
struct MarkModelInfo {
  int8_t markByte;  // negative: never marked
  uint32_t surfaceCount;
  const MarkModelSurface* surfaces;
  uint32_t boneCount;
  const float (*baseMatrices)[12];  // per bone: three axis rows, then the origin
};
struct MarkModelVertex {
  float xyz[3];
  float normal[3];
};
using MarkTriangleVisitor = bool (*)(void* user, const MarkModelVertex* a, const MarkModelVertex* b,
                                     const MarkModelVertex* c);

// What marks ask of models, animation, poses and glass; tests install their own.
struct MarkServices {
  const MarkMaterialInfo* (*material)(const Material* material);
  const MarkModelInfo* (*model)(const XModel* model);
  // Visits the group's triangles inside the box; false when the visitor refused or the group
  // has no triangle tree.
  bool (*visitTriangles)(const XModel* model, uint32_t surface, uint32_t group, const float* boxMin,
                         const float* boxMax, MarkTriangleVisitor visitor, void* user);
  void (*poseTransform)(const EntityPose* pose, float axis[3][3], float origin[3]);
  // The brush model's world surfaces.
  void (*brushSurfaces)(const void* brush, uint32_t* first, uint32_t* count);
  int32_t (*dobjModels)(const void* obj, const XModel** out, int32_t max);
  // Bone matrices (axis rows, origin relative to the view origin) and the hidden-part bits of
  // the instance's level-0 bones; 0 when the pose gives none.
  uint32_t (*poseBones)(const void* obj, const EntityPose* pose, float (*out)[12], uint32_t max, uint32_t hidden[8]);
  bool (*gatherGlass)(const float* centre, float radius, uint16_t* out, int32_t max, int32_t* count);
  const Material* (*glassMaterial)(uint32_t piece);
  bool (*glassTriangles)(uint32_t piece, const float (*axis)[3], uint16_t* tris, uint32_t maxTris, float (*verts)[3],
                         uint32_t maxVerts, uint32_t* triCount, float* normal);
};
void R_SetMarkServicesForTest(const MarkServices* services);

// The layer-record tables by layer format: stride, first scale and first blend byte offsets.
uint32_t R_LayerRecordStride(uint8_t format);
uint32_t R_LayerRecordScaleOffset(uint8_t format);
uint32_t R_LayerRecordByteOffset(uint8_t format);

void R_MarkFragmentsBegin(MarkFragmentContext* ctx, int32_t kind, const float (*axis)[3], const float* viewOrigin,
                          const Material* material, bool noStaticModels, int32_t tag);
bool R_MarkAddBrushModel(MarkFragmentContext* ctx, const void* brush, const EntityPose* pose, int32_t entnum);
bool R_MarkAddDObj(MarkFragmentContext* ctx, const void* obj, const EntityPose* pose, int32_t entnum);
bool R_MarkAddSpecialDObj(MarkFragmentContext* ctx, const void* obj, const EntityPose* pose);
void R_MarkFragmentsGenerate(MarkFragmentContext* ctx, MarkBatchCallback callback, void* user, uint32_t triCapacity,
                             MarkTriangle* tris, uint32_t vertCapacity, MarkVertex* verts);

// Clipping of a polygon of up to 9 vertices of 6 floats (position and 3 carried values).
constexpr int32_t R_MARK_CLIP_MAX_VERTS = 9;
int32_t R_ClipPolygonToPlane(const float (*in)[6], int32_t count, const MarkPlane* plane, float (*out)[6]);
// True when the triangle faces away from the direction or is within about 5 degrees of edge-on.
bool R_MarkRejectTriangle(const float* a, const float* b, const float* c, const float* direction);
