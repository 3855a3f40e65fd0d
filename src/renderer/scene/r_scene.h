#pragma once
// What the frontend's culling and emission commands share: the world's visibility data, the
// visibility sets, the draw regions of a view and the frame's pools. The server never builds a
// frame, so none of these commands is ever queued there.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "renderer/scene/r_entity_surfaces.h"

struct Material;
struct XModel;

constexpr int32_t R_VIS_SET_COUNT = 21;      // 0 camera, 1-2 sun partitions, 3-11 and 12-20 cached
constexpr int32_t R_VIS_SET_TABLE_SIZE = 42;  // static-model arrays 0-20, surface arrays 21-41
constexpr int32_t R_REGION_COUNT = 64;
constexpr int32_t R_REGION_LIST_COUNT = 48;  // regions 48-63 use the records of 0-15
constexpr int32_t R_CULL_MAX_PLANES = 16;

// Visibility bits: element n is bit 31 - n % 32 of word n / 32.
inline uint32_t R_VisBit(uint32_t n) { return 0x80000000u >> (n & 31); }
inline bool R_VisTest(const uint32_t* bits, uint32_t n) { return (bits[n >> 5] & R_VisBit(n)) != 0; }
// Caster bits are numbered the other way: bit n & 31 of word n >> 5.
inline bool R_CasterTest(const uint32_t* bits, uint32_t n) { return (bits[n >> 5] >> (n & 31)) & 1u; }

// A point p is inside when normal . p + dist > 0.
struct CullPlane {
  float normal[3];
  float dist;
};
static_assert(sizeof(CullPlane) == 16);

struct StaticModelBounds {
  float centre[3];
  float halfSize[3];
  uint8_t rest[12];
};
static_assert(sizeof(StaticModelBounds) == 36);

struct SurfaceBounds {
  float centre[3];
  float halfSize[3];
  uint8_t rest[4];
};
static_assert(sizeof(SurfaceBounds) == 28);

// Children of a node are contiguous, at childOffset bytes from the node. A node's lists cover its
// whole subtree.
struct CullTreeNode {
  float centre[3];
  float halfSize[3];
  uint16_t childCount;
  uint16_t surfaceCount;
  uint32_t firstSurface;  // into the cull tree's surface index list
  uint16_t smodelCount;
  const uint16_t* smodels;
  int32_t childOffset;
};
static_assert(sizeof(CullTreeNode) == 56 && offsetof(CullTreeNode, smodels) == 40 &&
              offsetof(CullTreeNode, childOffset) == 48);

struct WorldSurface {
  uint32_t word0;
  uint32_t vertexLayout;
  uint32_t word8;
  uint16_t half12;
  uint16_t triCount;
  uint32_t firstIndex;
  uint8_t bytes20[4];
  Material* material;
  uint32_t vertexBuffer;
  uint8_t bytes36[4];
};
static_assert(sizeof(WorldSurface) == 40 && offsetof(WorldSurface, triCount) == 14 &&
              offsetof(WorldSurface, vertexBuffer) == 32);

struct SurfSortKey {
  uint64_t low;
  uint64_t high;
};
static_assert(sizeof(SurfSortKey) == 16);

constexpr uint16_t SMODEL_FLAG_NO_SHADOW = 0x10;
constexpr uint16_t SMODEL_FLAG_REACTIVE_MOTION = 0x400;
constexpr uint16_t SMODEL_FLAG_NEVER_CACHED = 0x800;

struct StaticModelInst {
  float origin[3];
  float axis[3][3];
  float scale;
  uint8_t pad52[4];
  XModel* model;
  uint8_t lighting[60];     // read by the lighting cache
  uint32_t instanceWord;    // instanceable only when 0
  int32_t instanceWord2;    // instanceable only when -1
  uint16_t lightingSlot;
  uint16_t cullDist;        // 0: never distance-culled
  uint16_t flags;           // SMODEL_FLAG_*
  uint16_t lightSet;
  uint8_t probe;
  uint8_t refSurface;       // a surface of level 0: its material is the reference material
  uint8_t shadowOptMask;
  uint8_t pad143;
};
static_assert(sizeof(StaticModelInst) == 144 && offsetof(StaticModelInst, model) == 56 &&
              offsetof(StaticModelInst, lightingSlot) == 132 && offsetof(StaticModelInst, shadowOptMask) == 142);

// The visibility part of the renderer world, in the world's own order.
struct WorldDpvs {
  uint32_t smodelCount;
  uint32_t count2;
  uint32_t litBegin, litEnd;
  uint32_t decalBegin, decalEnd;
  uint32_t transBegin, transEnd;
  uint32_t unread32[3];
  uint32_t sunCasterEnd;    // the range starts at litBegin
  uint32_t smodelWords;     // words of each static-model bit array
  uint32_t pad52;
  uint32_t* smodelVis[3];
  uint32_t* surfaceVis[3];
  const uint32_t* surfaceClassBits;
  void* unreadArrays[2];
  const uint32_t* cullTreeSurfaces;
  const StaticModelBounds* smodelBounds;
  const WorldSurface* surfaces;
  const SurfaceBounds* surfaceBounds;
  StaticModelInst* smodelInsts;
  const SurfSortKey* sortKeys;
  const uint32_t* sunCasterBits;
  int32_t shadowOptLevels;
  uint32_t shadowOptRowWords;
  const uint32_t* shadowOptRows;  // null when the world has none
  void* smodelLighting[2];
};
static_assert(sizeof(WorldDpvs) == 216 && offsetof(WorldDpvs, smodelVis) == 56 &&
              offsetof(WorldDpvs, cullTreeSurfaces) == 128 && offsetof(WorldDpvs, shadowOptLevels) == 184);

struct VisSetTable {
  uint32_t* sets[R_VIS_SET_TABLE_SIZE];
};

// A primary light's shadow casters.
struct ShadowCasterRecord {
  uint16_t surfaceCount;
  uint16_t smodelCount;
  uint8_t pad4[4];
  const uint32_t* surfaces;
  const uint16_t* smodels;
};
static_assert(sizeof(ShadowCasterRecord) == 24);

// Four ascending light indices and their count (1..4); record 0 is never a valid set.
struct LightSetRecord {
  uint16_t lights[4];
  uint8_t count;
  uint8_t pad9;
};
static_assert(sizeof(LightSetRecord) == 10);

struct LightVolumePlane {
  float normal[3];
  float dist;
  float halfWidth;
};
struct LightVolume {
  float centre[9];      // along x, y, z, x+y, x-y, x+z, x-z, y+z, y-z
  float halfExtent[9];
  uint32_t planeCount;
  const LightVolumePlane* planes;
};
struct LightVolumes {
  uint32_t count;
  const LightVolume* volumes;
};

// The world as the frontend reads it.
struct SceneWorld {
  WorldDpvs* dpvs;
  VisSetTable* visSets;
  const ShadowCasterRecord* casters;     // per primary light
  const ShadowCasterRecord* castersOpt;  // null when the world has no optimised table
  int32_t shadowOptLevelLimit;
  uint32_t firstSingleLight;  // light number of the first index past the light-set records
  uint32_t lightSetCount;     // the level's light-set table
  const LightSetRecord* lightSets;
  const struct ReflectionProbeSet* probes;  // the world's reflection probes (null: none)
};

// The region names, plus "other" at index 64.
extern const char* const g_drawRegionNames[R_REGION_COUNT + 1];

struct SurfaceRunSlot {
  uint32_t wordCount;
  uint32_t* words;
};
struct SmodelListSlot {
  uint32_t byteCount;
  const uint8_t* list;
  const uint8_t* drawPool;
};
struct RegionDrawList {
  SurfaceRunSlot runs[2];
  SmodelListSlot smodels[2];
};

struct SceneView;
// The record a region draws from: regions 48-63 share those of 0-15.
RegionDrawList* R_RegionDrawList(SceneView* view, int32_t region);

struct SceneView {
  uint32_t flags;  // bit 0: heat-map mode
  uint32_t spotShadowCache;
  uint32_t cachedSun;
  uint8_t shadowOptLevel;
  uint8_t shadowOptEnable;
  RegionDrawList regions[R_REGION_LIST_COUNT];
};

constexpr uint32_t R_SURFACE_RUN_POOL_WORDS = 128;
constexpr uint32_t R_SMODEL_LIST_POOL_BYTES = 262144;
constexpr uint32_t R_SMODEL_DRAW_POOL_BYTES = 262144;
constexpr int32_t R_SPOT_COUNT = 4;
constexpr int32_t R_SPOT_DIRTY_RECTS = 1024;
constexpr int32_t R_SUN_COUNT = 2;
constexpr int32_t R_SUN_CACHED_PARTITIONS = 9;
constexpr int32_t R_SUN_CHANGE_RECTS = 1024;
constexpr int32_t R_MAX_LIGHTS = 1024;
constexpr int32_t R_REACTIVE_MOTION_SLOTS = 1;
constexpr int32_t R_MAX_STATIC_MODELS = 65536;

struct SpotCacheState {
  float viewProj[4][4];  // row vectors: clip = (p, 1) x viewProj
  float origin[3];
  float width, height;
  uint8_t enabled, fullRedraw, dirty, pad;
  uint32_t dirtyCount;
  float dirtyRects[R_SPOT_DIRTY_RECTS][4];  // x0, x1, y0, y1 in texels
};

// Entries: static-model index; level (bits 12-15, 15 = not drawn) with x0; changed flag (bit 15)
// with x1; y0; y1.
struct SunCacheEntry {
  uint16_t smodel;
  uint16_t levelX0;
  uint16_t changedX1;
  uint16_t y0;
  uint16_t y1;
};
static_assert(sizeof(SunCacheEntry) == 10);
struct SunCacheTable {
  float basis[4][4];
  float origin[4];
  uint16_t entryCount;
  uint32_t capacity;  // at least the world's static-model count
  SunCacheEntry* entries;
};
struct SunPartitionCache {
  SunCacheTable* table;
  uint8_t rebuild;
  uint8_t overflow;  // more change rectangles than fit: everything drawn is listed
  uint32_t changeCount;
  uint16_t changeRects[R_SUN_CHANGE_RECTS][4];
};

struct LodParams {
  float origin[3];
  float scale;
  float bias;
  float distScale;
};

// A light's static-model lists (lit pass, and its shadow set for lights of the shadowing kind).
struct LightDrawLists {
  SmodelListSlot lit[2];
  SmodelListSlot shadow[2];
};

// The front end's per-frame record: the hand-off words the render-thread hand-off reads and
// writes, then the scene's pools and lists.
struct FrameData {
  uint32_t handoffFlags;
  uint8_t useRenderThread;
  uint8_t stageDone[3];
  uint8_t syncRequested;
  uint32_t issuedFrame;
  const uint32_t* markedIndexBits;  // index bit set: bit i mod 32 of word i / 32
  std::atomic<uint32_t> runPoolUsed;
  uint32_t runPool[R_SURFACE_RUN_POOL_WORDS];
  std::atomic<uint32_t> smodelListUsed;
  uint8_t smodelListPool[R_SMODEL_LIST_POOL_BYTES];
  std::atomic<uint32_t> smodelDrawUsed;
  alignas(8) uint8_t smodelDrawPool[R_SMODEL_DRAW_POOL_BYTES];
  std::atomic<uint32_t> usedLightBits[R_MAX_LIGHTS / 32];
  LodParams lod;
  int32_t surfaceClassMode;  // 0, 1 or 2
  uint32_t sunShadowMode;
  int32_t sunShadowMapSize;  // the sun shadow-map resolution value
  uint32_t defaultShadowSortIndex;
  uint32_t cachedPartitionCount[R_SUN_COUNT];
  uint8_t partitionUpdate[R_SUN_COUNT][R_SUN_CACHED_PARTITIONS];
  SunPartitionCache sunCache[R_SUN_COUNT][R_SUN_CACHED_PARTITIONS];
  SpotCacheState spots[R_SPOT_COUNT];
  uint8_t* spotLevels[R_SPOT_COUNT];  // per caster of the spot's list, kept between frames
  LightDrawLists lights[R_MAX_LIGHTS];
  uint8_t shadowingLight[R_MAX_LIGHTS];
  uint32_t reactiveSlotsUsed;
  float reactiveOutputs[R_REACTIVE_MOTION_SLOTS * 64][4];
  uint16_t reactiveSlotOf[R_MAX_STATIC_MODELS];
  // The scene-surface pool: the build's 16 bytes unless a test gives it room.
  SceneSurfacePool sceneSurfaces;
};

// The world and frame the commands work on (the frame set-up sets them).
SceneWorld* R_GetSceneWorld();
FrameData* R_GetFrameData();
void R_SetSceneWorld(SceneWorld* world);
void R_SetFrameData(FrameData* frame);
// Clears the pools, counters and used-light bits of a frame.
void R_ResetFramePools(FrameData* frame);
// Marks the lights of a light-set index in the used-light bits.
void R_MarkLightSetLights(FrameData* frame, const SceneWorld* world, uint32_t lightSet);

// The limit warnings of the scene commands go through here to the rate-limited warning service;
// the count of each kind reported is kept (tests read it).
void R_SceneLimitWarning(int32_t kind, int32_t arg = 0);
// The same for the warnings whose text names a routine and a number.
void R_SceneLimitWarningText(int32_t kind, const char* text, int32_t arg);
// The same for the warnings whose text names two things.
void R_SceneLimitWarningNames(int32_t kind, const char* first, const char* second);
uint32_t R_GetSceneWarningCount(int32_t kind);
void R_ResetSceneWarningCounts();

// Tests: fixed values for the settings the scene commands read (r_useShadowGeomOpt,
// sm_fastSunShadow, r_smodelInstancedRenderer, r_smodelInstancedThreshold); null goes back to
// the settings.
struct SceneSwitches {
  bool useShadowGeomOpt;
  bool fastSunShadow;
  bool instancedRenderer;
  int32_t instancedThreshold;
};
void R_SetSceneSwitchesForTest(const SceneSwitches* switches);
const SceneSwitches* R_GetSceneSwitchesForTest();
