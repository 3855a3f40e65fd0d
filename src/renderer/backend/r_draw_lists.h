#pragma once
// Draw-list recording: each "draw" worker job records one of a view's 64 list kinds into the
// deferred context of its slot (render target, viewport, scene flag and depth-stencil variant
// from the kind's row, then one of the merges) and finishes it into a command list.
#include <cstdint>

#include "renderer/backend/r_merge.h"

constexpr int32_t R_DRAW_LIST_KINDS = 64;
constexpr int32_t R_VIEW_SURFACE_LISTS = 48;
constexpr int32_t R_FIXED_TARGET = 62;

struct DrawListSlot {
  RenderContext* context;   // the slot's deferred context
  DeviceObject* commandList;  // what the finished recording left
  uint32_t pending;
};
// The part of the renderer's shared frame data the recordings write: one slot per kind. A slot
// without a context of its own records into the device set-up's deferred context of its kind.
DrawListSlot* R_GetDrawListSlots();

// A spot light's cached shadow: its target, viewport and view, what this frame does with the
// cache (clear, draw the moving geometry only, refresh, restore), the cache number and the tiles
// (x0, x1, y0, y1 in pixels of the cache image) that a restore copies.
constexpr uint32_t R_SHADOW_CACHE_TILES = 64;
struct CachedShadowSlot {
  int32_t target;
  CodeRect viewport;
  CodeViewInfo viewInfo;
  int32_t clear;
  int32_t world;
  int32_t refresh;
  int32_t restore;
  int32_t cache;
  uint32_t tileCount;
  float tiles[R_SHADOW_CACHE_TILES][4];
};

// A sun-shadow tile: its view and cache slot, whether its world part is redrawn this frame, the
// cached rectangles (x0, x1, y0, y1 texels) copied back otherwise, and its place in the cascade map.
constexpr uint32_t R_SUN_TILE_RECTS = 64;
struct SunTileView {
  CodeViewInfo viewInfo;
  uint16_t cacheSlot;
};
struct SunShadowTile {
  const SunTileView* view;
  uint8_t refresh;
  uint32_t rectCount;
  uint16_t rects[R_SUN_TILE_RECTS][4];
  CodeRect rect;
};
struct SunCascade {
  CodeRect rect;
  CodeViewInfo viewInfo;
  uint32_t tileCount;
  SunShadowTile tiles[9];
};
struct ViewShadowData {
  uint32_t parity;  // which half of the double-buffered quads this frame writes
  CachedShadowSlot spots[4];
  SunCascade cascades[2];
};

// What a view hands its recordings.
struct ViewDrawData {
  CodeRect viewport;
  CodeRect scissor;
  CodeViewInfo viewInfo;           // the view parameters every recording prepares its source from
  const CodeSourceScene* scene;
  const float* baseConstants;      // what each recording's code-constant source starts from
  uint8_t skipDepthA;              // no depth pre-pass of lists 0, 13, 14 and 15
  uint8_t skipDepthB;              // no depth pre-pass of lists 1 to 12
  uint8_t fixedTarget;
  int32_t mainRenderTarget;
  const MergeView* mergeView;      // the light-scissored lists' view
  const ViewShadowData* shadow;
  int32_t spotCacheSwitch;         // cached spot shadows of group 1
  int32_t cascadeMapTarget;
  int32_t cascadeSize;
  int32_t clearByQuad;
  int32_t cacheCopy;
  uint16_t shadowMapSize;
  SurfaceList lists[R_VIEW_SURFACE_LISTS];
};

// The "draw" job: the queue's record names the frontend data, the view's scene record (whose
// draw data the kind is recorded from) and the kind. The slot's and the scene list's pending
// flags are cleared once the command list is finished.
void R_RecordDrawList(const void* job);
// FinishCommandList on the slot's deferred context, without restoring state; the list goes
// into the slot.
void R_FinishDeferredCommandList(DrawListSlot* slot);

// Tests: called in every recording once its targets, viewport and scissor are set.
void R_SetDrawListObserverForTest(void (*observer)(int32_t kind, DrawContext context));

// The shadow recordings' two materials: the copy from a cache and the clear by a quad.
void R_SetShadowMaterials(const Material* copy, const Material* clear);

// The recording set-ups of the scene and depth pre-pass kinds.
void R_RecordMainList(const ViewDrawData* view, const SurfaceList* list, DrawListSlot* slot, int32_t kind);
// Kinds 22..29: cached spot-shadow slots of group 0 (22..25) and group 1 (26..29).
void R_RecordCachedShadowSlot(const ViewDrawData* view, const SurfaceList* list, int32_t index, DrawListSlot* slot,
                              int32_t group);
void RB_RestoreAndRefreshShadowCache(DrawContext context, const CachedShadowSlot* slot, const SurfaceList* list,
                                     uint32_t parity, int32_t index);
// Kinds 19, 20: the sun cascades; 30..47: their tiles.
void R_RecordShadowPartitionList(const ViewDrawData* view, const SurfaceList* list, int32_t cascade, DrawListSlot* slot);
void R_RecordPartitionList(const ViewDrawData* view, const SurfaceList* list, int32_t cascade, int32_t tile,
                           DrawListSlot* slot);
