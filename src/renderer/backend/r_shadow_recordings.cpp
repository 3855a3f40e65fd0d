// The depth-only recordings of the shadow kinds: cached spot-shadow slots and the sun cascades
// with their tiles. A tile or slot keeps its world geometry in a cache target; a frame either
// redraws that cache or copies it back as rectangles and draws only the moving geometry on top.
#include <algorithm>

#include "renderer/backend/r_draw_lists.h"
#include "renderer/backend/r_mesh_setup.h"
#include "renderer/backend/r_sublist_ops.h"

namespace {
const Material* g_copyMaterial;
const Material* g_clearMaterial;

constexpr uint32_t kClearColourDepth = 5;
constexpr float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int32_t kSmallShadowMap = 22;
constexpr int32_t kLargeShadowMap = 21;
constexpr int32_t kShadowModeWord = 8;

void InitShadowSource(CodeConstantSource* src, const ViewDrawData* view) {
  R_InitCodeConstantSource(src, view->baseConstants ? view->baseConstants : R_GetDefaultCodeConstants(), 0);
  src->maxSamplerFilter = 2;
}

void DepthRangeNone(DeviceStateCache* s) {
  if (s->depthRangeKind != -1) R_SetDepthRange(s, -1);
}

// The source's viewport computed, applied as viewport and scissor, and marked clean.
void ApplyViewport(DrawContext c) {
  const CodeRect viewport = R_ComputeSourceViewport(c.source);
  R_SetViewportAndScissor(c.state, &viewport, &viewport);
  R_ClearSourceViewportDirty(c.source);
}

void Target(DrawContext c, int32_t target) {
  R_SetSourceRenderTarget(c.source, target);
  R_BindRenderTarget(c, target);
  DepthRangeNone(c.state);
}

void Clear(DeviceStateCache* s) { R_ClearTargets(s, kClearColourDepth, kZero, 0.0f, 0); }

struct SpotData {
  int32_t index;
  int32_t group;
  int32_t cacheSwitch;
  const CachedShadowSlot* slot;
  const SurfaceList* list;
  const ViewShadowData* shadow;
};

void DrawCachedShadowSlot(const void* user, DrawContext c) {
  const auto* d = static_cast<const SpotData*>(user);
  const CachedShadowSlot* slot = d->slot;
  if (d->cacheSwitch != 0 && d->group == 1)
    RB_RestoreAndRefreshShadowCache(c, slot, d->list, d->shadow->parity, d->index);
  Target(c, slot->target);
  if (d->cacheSwitch == 0 && slot->clear) Clear(c.state);
  // With a cached world part only the restore and refresh steps draw.
  if (slot->world && d->group == 1) return;
  c.source->renderTargetMode = kShadowModeWord;
  R_DrawSequentialFull(c, d->list, R_SimpleMergeOps());
  c.source->renderTargetMode = 0;
}

struct CascadeData {
  int32_t cascade;
  const SunCascade* record;
  const SurfaceList* list;
  int32_t size;
  int32_t target;
  const ViewShadowData* shadow;
  int32_t clearByQuad;
  bool cacheCopy;
};

int32_t SunQuadIndex(uint32_t parity, int32_t cascade, int32_t tile) {
  return (static_cast<int32_t>(parity & 1) * 2 + cascade) * 9 + tile;
}

void DrawPartitionEntryCopies(const ViewShadowData* shadow, DrawContext c, int32_t cascade) {
  const SunCascade& k = shadow->cascades[cascade];
  for (uint32_t i = 0; i < std::min<uint32_t>(k.tileCount, 9); ++i) {
    QuadMesh* quad = R_GetLargeQuadMesh(SunQuadIndex(shadow->parity, cascade, static_cast<int32_t>(i)));
    const CodeRect& r = k.tiles[i].rect;
    R_SetQuadMesh(quad, static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                  static_cast<float>(r.height), 0.0f, 0.0f, 1.0f, 1.0f, kWhite);
    R_DrawQuadMesh(c, g_copyMaterial, &quad->pool);
  }
}

void DrawShadowPartition(const void* user, DrawContext c) {
  const auto* d = static_cast<const CascadeData*>(user);
  R_BindRenderTarget(c, d->target);
  CodeRect scissor = d->record->rect;
  scissor.y += d->cascade * d->size;
  if (d->cacheCopy) {
    R_SetSource2D(c.source);
    R_SetViewportAndScissor(c.state, &c.source->viewport, &scissor);
    R_ClearSourceViewportDirty(c.source);
    DrawPartitionEntryCopies(d->shadow, c, d->cascade);
    R_SetSource3D(c.source);
  } else if (d->clearByQuad) {
    R_DrawQuadMesh(c, g_clearMaterial, &R_GetShadowClearQuad(d->target == kLargeShadowMap)->pool);
    R_SetSource3D(c.source);
  } else if (d->cascade == 0) {
    Clear(c.state);
  }
  R_CommitViewportAndScissor(c, &scissor);
  DepthRangeNone(c.state);
  R_DrawSequentialFull(c, d->list, R_SimpleMergeOps());
  R_ResetScissor(c.state);
}

struct TileData {
  int32_t cascade;
  int32_t tile;
  const SurfaceList* list;
  const ViewShadowData* shadow;
};

// A tile target in 3D with the whole target as its viewport.
void TileTarget(DrawContext c, int32_t target) {
  Target(c, target);
  R_SetSource3D(c.source);
  ApplyViewport(c);
}

void DrawPartitionList(const void* user, DrawContext c) {
  const auto* d = static_cast<const TileData*>(user);
  const SunShadowTile& t = d->shadow->cascades[d->cascade].tiles[d->tile];
  const int32_t slot = t.view ? t.view->cacheSlot : 0;
  const int32_t worldOnly = (d->cascade == 0 ? 104 : 174) + slot;
  const int32_t full = (d->cascade == 0 ? 244 : 314) + slot;
  const SubListOps* ops = R_SimpleMergeOps();
  if (t.refresh) {
    TileTarget(c, worldOnly);
    Clear(c.state);
    R_DrawSequentialWorld(c, d->list, ops);
    TileTarget(c, full);
    Clear(c.state);
    R_DrawSequentialWorld(c, d->list, ops);
    R_DrawSequentialNonWorld(c, d->list, ops);
    return;
  }
  if (t.rectCount == 0) return;
  DynamicMeshPool* pool = R_GetLargeQuadPool(SunQuadIndex(d->shadow->parity, d->cascade, d->tile));
  const uint32_t count = std::min(t.rectCount, R_SUN_TILE_RECTS);
  const float w = static_cast<float>(t.rect.width), h = static_cast<float>(t.rect.height);
  R_MapDynamicMeshOf(pool);
  for (uint32_t i = 0; i < count; ++i) {
    const float x0 = t.rects[i][0], x1 = t.rects[i][1], y0 = t.rects[i][2], y1 = t.rects[i][3];
    R_WriteQuadAt(pool, static_cast<int32_t>(i), x0, y0, x1 - x0, y1 - y0, x0 / w, y0 / h, x1 / w, y1 / h, kWhite);
  }
  R_UnmapDynamicMeshOf(pool);
  TileTarget(c, full);
  R_DrawDynamicQuads(c, g_copyMaterial, pool, static_cast<int32_t>(count));
  const CodeRect whole = R_ComputeSourceViewport(c.source);
  R_SetViewportAndScissor(c.state, &whole, &whole);
  R_SetSource3D(c.source);
  R_DrawSequentialNonWorld(c, d->list, ops);
}
}  // namespace

void R_SetShadowMaterials(const Material* copy, const Material* clear) {
  g_copyMaterial = copy;
  g_clearMaterial = clear;
}

void RB_RestoreAndRefreshShadowCache(DrawContext c, const CachedShadowSlot* slot, const SurfaceList* list,
                                     uint32_t parity, int32_t index) {
  CodeConstantSource* src = c.source;
  const SubListOps* ops = R_SimpleMergeOps();
  if (slot->restore) {
    const int32_t saved = src->viewportMode;
    src->viewportMode = CODE_VIEWPORT_NOT_APPLIED;
    ApplyViewport(c);
    Target(c, 88 + slot->cache);
    if (slot->tileCount != 0) {
      DynamicMeshPool* pool = R_GetQuadBatchPool(static_cast<int32_t>(parity & 1) * 4 + index);
      const float e = slot->target == kSmallShadowMap ? 2.0f : 1.0f;
      const float w = static_cast<float>(slot->viewport.width) * e, h = static_cast<float>(slot->viewport.height) * e;
      const uint32_t count = std::min(slot->tileCount, R_SHADOW_CACHE_TILES);
      R_MapDynamicMeshOf(pool);
      for (uint32_t i = 0; i < count; ++i) {
        const float* t = slot->tiles[i];
        R_WriteQuadAt(pool, static_cast<int32_t>(i), t[0], t[2], t[1] - t[0], t[3] - t[2], t[0] / w, t[2] / h,
                      t[1] / w, t[3] / h, kWhite);
      }
      R_UnmapDynamicMeshOf(pool);
      R_DrawDynamicQuads(c, g_copyMaterial, pool, static_cast<int32_t>(count));
    }
    const CodeRect viewport = R_ComputeSourceViewport(src);
    R_SetScissor(c.state, &viewport);
    ApplyViewport(c);
    R_SetSource3D(src);
    if (slot->world) R_DrawSequentialNonWorld(c, list, ops);
    src->viewportMode = saved;
    ApplyViewport(c);
  }
  if (slot->refresh) {
    const int32_t saved = src->viewportMode;
    src->viewportMode = CODE_VIEWPORT_NOT_APPLIED;
    if (slot->world) {
      Target(c, 72 + slot->cache);
      Clear(c.state);
      R_DrawSequentialWorld(c, list, ops);
    }
    Target(c, 88 + slot->cache);
    Clear(c.state);
    if (slot->world) {
      R_DrawSequentialWorld(c, list, ops);
      R_DrawSequentialNonWorld(c, list, ops);
    }
    src->viewportMode = saved;
  }
}

void R_RecordCachedShadowSlot(const ViewDrawData* view, const SurfaceList* list, int32_t index, DrawListSlot* slot,
                              int32_t group) {
  if (!view->shadow || index < 0 || index > 3) return;
  thread_local CodeConstantSource source;
  const CachedShadowSlot* spot = &view->shadow->spots[index];
  InitShadowSource(&source, view);
  R_SetSourceRenderTarget(&source, spot->target);
  R_SetSourceViewport(&source, &spot->viewport);
  const SpotData data{index, group, view->spotCacheSwitch, spot, list, view->shadow};
  R_RunDrawWithState(DrawCachedShadowSlot, &data, &source, &spot->viewInfo, view->scene, &slot->context);
}

void R_RecordShadowPartitionList(const ViewDrawData* view, const SurfaceList* list, int32_t cascade,
                                 DrawListSlot* slot) {
  if (!view->shadow || cascade < 0 || cascade > 1) return;
  thread_local CodeConstantSource source;
  InitShadowSource(&source, view);
  R_SetSourceRenderTarget(&source, view->cascadeMapTarget);
  R_SetSourceViewport(&source, 0, cascade * view->cascadeSize, view->cascadeSize, view->cascadeSize);
  const SunCascade* record = &view->shadow->cascades[cascade];
  // Both cascades copy only while cascade 0 has tiles.
  const bool copy = view->cacheCopy != 0 && view->shadow->cascades[0].tileCount != 0;
  const CascadeData data{cascade, record, list, view->cascadeSize, view->cascadeMapTarget, view->shadow,
                         view->clearByQuad, copy};
  R_RunDrawWithState(DrawShadowPartition, &data, &source, &record->viewInfo, view->scene, &slot->context);
}

void R_RecordPartitionList(const ViewDrawData* view, const SurfaceList* list, int32_t cascade, int32_t tile,
                           DrawListSlot* slot) {
  if (!view->shadow || cascade < 0 || cascade > 1 || tile < 0 || tile > 8) return;
  const SunShadowTile& t = view->shadow->cascades[cascade].tiles[tile];
  if (!t.view) return;
  thread_local CodeConstantSource source;
  InitShadowSource(&source, view);
  R_SetSourceViewport(&source, 0, 0, view->shadowMapSize / 2, view->shadowMapSize / 2);
  const TileData data{cascade, tile, list, view->shadow};
  R_RunDrawWithState(DrawPartitionList, &data, &source, &t.view->viewInfo, view->scene, &slot->context);
}
