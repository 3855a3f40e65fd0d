// The batch routines of the geometry sub-lists: each brings the recording state into the form its
// geometry needs (topology, vertex kind, world placement, depth range, argument groups, index
// buffer) and then draws the batch.
#include <cstring>

#include "database/assets/materials.h"
#include "database/assets/models.h"
#include "renderer/backend/r_batches.h"
#include "renderer/backend/r_cached_surfaces.h"
#include "renderer/backend/r_tessellation.h"
#include "renderer/backend/r_vertex_streams.h"
#include "renderer/backend/r_material_pass.h"
#include "renderer/backend/r_world_batches.h"

namespace {
// Copies the bytes out instead of casting the pointer, so the record fields read below need no
// alignment and break no aliasing rule.
template <typename T>
T Read(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Bits of the draw key that must agree within one batch. The plain mask covers bit 24 and bits 30
// to 63, so the entry number (0 to 15), the probe index (16 to 23) and bits 25 to 29 may change
// from record to record. The lit mask also holds bits 25 to 29 fixed.
constexpr uint64_t kPlainMask = (1ull << 24) | (~0ull << 30);
constexpr uint64_t kLitMask = ~0ull << 24;

// World surfaces: 6, plus the technique set's layer count when the technique asks for layers.
int32_t WorldVertexKind(const DeviceStateCache* s) {
  // A missing material, technique set or technique falls back to kind 6. With the layer flag set
  // and a layer count of 2, the result is 8.
  const TechniqueSet* set = s->material ? s->material->techniqueSet : nullptr;
  if (set && s->technique && (s->technique->flags & 8)) return 6 + set->data10[0];
  return 6;
}

// The binding is remembered in the state cache, so repeated batches cost one comparison. Without a
// world the buffer is null, and that null is bound like any other change.
void BindWorldIndexBuffer(DeviceStateCache* s) {
  const WorldRenderData* w = R_GetWorldRenderData();
  DeviceObject* buffer = w ? w->indexBuffer : nullptr;
  if (s->indexBuffer == buffer) return;
  s->indexBuffer = buffer;
  s->context->functions->setIndexBuffer(s->context, buffer, R_FORMAT_R16_UINT, 0);
}

// The static models' vertex kind by the pass's lighting mode.
int32_t StaticModelVertexKind(const DeviceStateCache* s) {
  // Without a pass the mode counts as 0, which gives the plain kind 1.
  const int32_t mode = s->pass ? R_PassStaticModelMode(s->pass) : 0;
  if (mode == 4) return R_StaticModelVertexKindForLighting(1);
  if (mode == 5) return R_StaticModelVertexKindForLightmap(1);
  return 1;
}

// Depth-range kind 1 for a record that asks for the projection override, unless the technique
// flag byte is set.
void LightingDepthRange(DrawContext c, bool override) {
  const int32_t kind = override && c.state->techniqueFlags == 0 ? 1 : 0;
  if (c.state->depthRangeKind != kind) R_SetDepthRange(c.state, kind);
}

void SetModelLighting(CodeConstantSource* src, const ObjectLighting& l) {
  R_SetModelLightingValue(src, l.value);
  R_SetModelLightingId(src, l.id);
}

// The low 16 bits of the key count units of 4 bytes, not whole entries: 0x12 leads to byte 72 of
// the scene data. Null comes back when there is no frame or no scene data, whatever the word, so
// one successful call shows that later calls in the same batch succeed too.
const uint8_t* SceneEntry(uint64_t objectWord) {
  const BackendFrameData* f = R_GetBackendFrameData();
  return f && f->sceneData ? f->sceneData + 4 * static_cast<size_t>(objectWord & 0xFFFF) : nullptr;
}

RenderImage* ProbeImage(uint32_t index) { return R_WorldProbeImage(index); }

void SetImagePair(DrawContext c, uint32_t index) { R_SetWorldImagePairByIndex(c, index); }

void BindModelIndexBuffer(DeviceStateCache* s, DeviceObject* buffer) { R_BindIndexBuffer16(s, buffer); }

// Shared set-up of both static model batches. Forgetting the last world placement matters because
// other routines compare that pointer to decide whether the world matrix must be loaded again; a
// leftover pointer would let them skip a load that is needed.
void PrepareStaticModels(const BatchDrawArgs* args, int32_t vertexKind) {
  const DrawContext c = args->context;
  R_SetStableArgs(c);
  c.source->lastWorldPlacement[0] = nullptr;
  R_SetProjectionOverride(c.source, false);
  RB_SetVertexKind(c.state, vertexKind);
  RB_SetDefaultDepthRange(c);
  R_SetPerObjectArgs(c);
}
}  // namespace

void RB_DrawWorldRunBatch(const BatchDrawArgs* args, SubListBounds* bounds, int32_t) {
  const DrawContext c = args->context;
  DeviceStateCache* s = c.state;
  // A pass with a hull shader takes its input as patches of three control points, so the same
  // index data is drawn under a different topology.
  R_SetPrimitiveTopology(s, s->pass && s->pass->hullShader ? R_TOPOLOGY_PATCH_3 : R_TOPOLOGY_TRIANGLE_LIST);
  R_SetStableArgs(c);
  RB_SetIdentityPlacement(c.source);
  R_SetProjectionOverride(c.source, false);
  RB_SetVertexKind(s, WorldVertexKind(s));
  RB_SetDefaultDepthRange(c);
  BindWorldIndexBuffer(s);
  R_SetPerObjectArgs(c);
  R_SetPerPrimArgs(c);
  if (args->techniqueType == R_TECHNIQUE_LIT)
    RB_DrawLitWorldRuns(bounds, c);
  else
    RB_DrawWorldRuns(bounds, c);
  // The static, cached and skinned model routines here set no topology themselves, so the patch
  // topology must not outlast this batch.
  R_SetPrimitiveTopology(s, R_TOPOLOGY_TRIANGLE_LIST);
}

void RB_DrawStaticModelBatch(const BatchDrawArgs* args, SubListBounds* bounds) {
  PrepareStaticModels(args, StaticModelVertexKind(args->context.state));
  if (args->techniqueType == R_TECHNIQUE_LIT)
    RB_DrawLitStaticModels(bounds, args->context);
  else
    RB_DrawStaticModels(bounds, args->context);
}

void RB_DrawInstancedStaticModelBatch(const BatchDrawArgs* args, SubListBounds* bounds) {
  // Unlike the non-instanced batch, the vertex kind is fixed at 1 and does not follow the lighting
  // mode of the pass.
  PrepareStaticModels(args, 1);
  if (args->techniqueType == R_TECHNIQUE_LIT)
    RB_DrawLitInstancedStaticModels(bounds, args->context);
  else
    RB_DrawInstancedStaticModels(bounds, args->context);
}

// Geometry whose vertices are already in world space.
static const ScaledPlacement kIdentityPlacement = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, 1.0f};

void RB_SetIdentityPlacement(CodeConstantSource* src) {
  // The address of the one static placement serves as its identity, so no floats are compared.
  // This works as long as whoever loads another world matrix also changes or clears the remembered
  // pointer.
  if (src->lastWorldPlacement[0] == &kIdentityPlacement) return;
  R_SetWorldFromPlacement(src, &kIdentityPlacement, kIdentityPlacement.scale, 0);
}

void RB_SetDefaultDepthRange(DrawContext c) {
  // Kind 0 applies while the scene flag is set, otherwise -1. The range is sent again just when
  // the kind differs from the one in the state cache.
  const int32_t kind = c.source->sceneFlag ? 0 : -1;
  if (c.state->depthRangeKind != kind) R_SetDepthRange(c.state, kind);
}

void RB_SetVertexKind(DeviceStateCache* s, int32_t kind) {
  s->vertexKind = kind;
  // Runs even if the kind is the same as before; there is no early exit here as there is for the
  // depth range.
  R_SetVertexShaderAndLayout(s);
}

// Expands a quaternion (x, y, z, w) and an origin into a 4x4 matrix with the translation in its
// last four floats. The quaternion must have unit length, since nothing normalizes it, and no
// scale is applied. For a quarter turn about z, q = (0, 0, 0.7071, 0.7071), zz and wz are both 1,
// so the first row becomes (0, 1, 0, 0): the x axis turns into y.
void R_SetPreviousPlacementMatrix(CodeConstantSource* src, const float* q, const float* o) {
  const float x2 = 2 * q[0], y2 = 2 * q[1], z2 = 2 * q[2];
  const float xx = q[0] * x2, yy = q[1] * y2, zz = q[2] * z2, xy = q[0] * y2, xz = q[0] * z2, yz = q[1] * z2;
  const float wx = q[3] * x2, wy = q[3] * y2, wz = q[3] * z2;
  const float m[16] = {1 - (yy + zz), xy + wz, xz - wy, 0, xy - wz, 1 - (xx + zz), yz + wx, 0,
                       xz + wy,       yz - wx, 1 - (xx + yy), 0, o[0], o[1], o[2], 1};
  std::memcpy(R_GetPlacementMatrixForWrite(src), m, sizeof m);
}

void RB_DrawBrushModelSurfaces(const BatchDrawArgs* args, SubListBounds* b) {
  const DrawContext c = args->context;
  DeviceStateCache* s = c.state;
  CodeConstantSource* src = c.source;
  const WorldRenderData* w = R_GetWorldRenderData();
  // Asking for entry 0 tests whether scene data exists at all. The loop below relies on this and
  // reads through its entry pointers without another check.
  if (!w || !w->surfaces || !SceneEntry(0)) {
    R_SkipDrawSurfBatch(b);
    return;
  }
  R_SetProjectionOverride(src, false);
  const bool tessellated = s->pass && s->pass->hullShader;
  R_SetPrimitiveTopology(s, tessellated ? R_TOPOLOGY_PATCH_3 : R_TOPOLOGY_TRIANGLE_LIST);
  R_SetStableArgs(c);
  RB_SetVertexKind(s, WorldVertexKind(s));
  RB_SetDefaultDepthRange(c);
  const bool lit = args->techniqueType == R_TECHNIQUE_LIT;
  // For lit batches this waits until the loop has chosen the image pair and the reflection probe
  // of the first record.
  if (!lit) R_SetPerObjectArgs(c);
  BindWorldIndexBuffer(s);
  // The first record is read before any comparison with the end, so the caller must pass at least
  // one. A record is 16 bytes: the draw key, then a second word that must stay equal through the
  // batch.
  const uint8_t* cur = b->next;
  const uint64_t k0 = Read<uint64_t>(cur), d0 = Read<uint64_t>(cur + 8);
  uint64_t prevK = 0, prevD = 0;
  bool first = true;
  for (;;) {
    const uint64_t k = Read<uint64_t>(cur), d = Read<uint64_t>(cur + 8);
    const uint8_t* e = SceneEntry(k);
    const ScaledPlacement* placement = Read<const ScaledPlacement*>(e);
    const uint8_t* surface = Read<const uint8_t*>(e + 8);
    // Lit state is reloaded for the first record and whenever anything above the entry number
    // changes. Key 0x07030012 selects image pair 3 (bits 25 to 29) and probe 3 (bits 16 to 23); a
    // following 0x07030024 differs just in its entry number and keeps both.
    if (lit && (first || d != prevD || (k & ~0xFFFFull) != (prevK & ~0xFFFFull))) {
      SetImagePair(c, static_cast<uint32_t>(k >> 25) & 31);
      R_SetReflectionProbe(c, ProbeImage(static_cast<uint32_t>(k >> 16) & 0xFF));
      R_SetPerObjectArgs(c);
    }
    first = false;
    prevK = k;
    prevD = d;
    // Surface records are 40 bytes, so one that starts 120 bytes into the array has index 3. A
    // null surface gets the surface count as its index, which fails the range test below.
    const size_t index = surface ? static_cast<size_t>(surface - w->surfaces) / 40 : w->surfaceCount;
    // An entry without a placement or naming no surface of the world is stepped over.
    if (placement && index < w->surfaceCount) {
      // Neighbouring surfaces that share a placement pointer load the world matrix once. The scale
      // passed is 1, not the one stored in the placement.
      if (placement != src->lastWorldPlacement[0]) R_SetWorldFromPlacement(src, placement, 1.0f, 0);
      if (args->techniqueType == R_TECHNIQUE_SPECIAL) {
        const float* previous = Read<const float*>(e + 16);
        // The earlier placement is stored as four quaternion floats followed by three origin
        // floats, hence the offset of 4.
        if (previous) R_SetPreviousPlacementMatrix(src, previous, previous + 4);
      }
      R_SetWorldSurfaceStreams(s, surface);
      R_SetPerPrimArgs(c);
      const DrawRecord draw{Read<uint16_t>(surface + 14), Read<uint32_t>(surface + 16), 0};
      int32_t level = 0;
      // Bounds records are 28 bytes apart and the first six floats form the box, so surface 3
      // reads from byte 84. Without a hull shader or bounds the level stays 0 and the plain draw
      // is used.
      if (tessellated && w->surfaceBounds) {
        float box[6];
        std::memcpy(box, w->surfaceBounds + 28 * index, sizeof box);
        R_GetWorldMatrixForWrite(src, 0);
        level = R_GetTessellationLevelForPlacedBox(placement->quat, src->input.viewProjection.m,
                                                   src->input.projection.m, src->input.origin, box,
                                                   Read<float>(surface + 8));
      }
      if (level > 0)
        R_DrawIndexedPrimsInstanced(s, &draw, static_cast<uint32_t>(R_GetInstanceCountForLevel(level)));
      else
        R_DrawIndexedPrims(s, &draw);
    }
    cur += 16;
    // The end test comes first, so nothing is read past the list. A new probe or image pair does
    // not end the batch, because the loop reloads those itself when lit.
    if (cur >= b->end || Read<uint64_t>(cur + 8) != d0 || ((Read<uint64_t>(cur) ^ k0) & kPlainMask)) break;
  }
  // The caller's position moves to the first record not drawn, where the next batch starts.
  b->next = cur;
  R_SetPrimitiveTopology(s, R_TOPOLOGY_TRIANGLE_LIST);
}

void RB_DrawCachedModelSurfaces(const BatchDrawArgs* args, SubListBounds* b) {
  const DrawContext c = args->context;
  CodeConstantSource* src = c.source;
  const uint64_t k = Read<uint64_t>(b->next);
  const uint8_t* entry = SceneEntry(k);
  const XSurface* surf = entry ? Read<const XSurface*>(entry + 40) : nullptr;
  // Just the first record is checked here; the vertex kind for the whole batch is taken from its
  // surface.
  if (!surf) {
    R_SkipDrawSurfBatch(b);
    return;
  }
  src->lastWorldPlacement[0] = nullptr;
  src->lastPlacement = nullptr;
  if (args->block && args->block->lightingRecords) {
    // Bit 24 of the key says whether the 16-bit value at byte 4 of the entry names a lighting
    // record. With the bit clear, a default-built record stands in.
    const ObjectLighting l = ((k >> 24) & 1) ? R_ObjectLightingRecord(Read<uint16_t>(entry + 4)) : ObjectLighting{};
    SetModelLighting(src, l);
    R_SetStableArgs(c);
    R_SetProjectionOverride(src, l.flags & 1);
    RB_SetVertexKind(c.state, R_GetSurfaceVertexKind(surf->flags));
    LightingDepthRange(c, l.flags & 1);
    R_SetPerObjectArgs(c);
    if (args->techniqueType == R_TECHNIQUE_LIT)
      RB_DrawLitCachedSurfaceParts(b, args);
    else
      RB_DrawCachedSurfacePartsWithRecords(b, args);
    return;
  }
  R_SetStableArgs(c);
  R_SetProjectionOverride(src, false);
  RB_SetVertexKind(c.state, R_GetSurfaceVertexKind(surf->flags));
  // Without lighting records the depth range is forced to kind -1, while the path above picks
  // between 0 and 1.
  if (c.state->depthRangeKind != -1) R_SetDepthRange(c.state, -1);
  R_SetPerObjectArgs(c);
  RB_DrawCachedSurfaceParts(b, args);
}

void RB_DrawSkinnedModelSurfaces(const BatchDrawArgs* args, SubListBounds* b) {
  const DrawContext c = args->context;
  DeviceStateCache* s = c.state;
  CodeConstantSource* src = c.source;
  const BackendFrameData* frame = R_GetBackendFrameData();
  const uint64_t k0 = Read<uint64_t>(b->next), d0 = Read<uint64_t>(b->next + 8);
  // A non-null entry also proves that the frame data exists, so the loop can use the frame pointer
  // unchecked.
  const uint8_t* p = SceneEntry(k0);
  const XSurface* surf0 = p ? Read<const XSurface*>(p + 40) : nullptr;
  if (!surf0) {
    R_SkipDrawSurfBatch(b);
    return;
  }
  if (src->lastWorldPlacement[0] != &src->offsetPlacements[0])
    R_SetWorldFromPlacement(src, &src->offsetPlacements[0], src->offsetPlacements[0].scale, 0);
  R_SetPlacementMatrix(src, &src->offsetPlacements[1]);
  RB_SetVertexKind(s, R_GetSurfaceVertexKind(surf0->flags));
  const uint32_t a = Read<uint16_t>(p + 4);
  // Index 0 means no lighting record, so the default one is used.
  const ObjectLighting first = a ? R_ObjectLightingRecord(a) : ObjectLighting{};
  SetModelLighting(src, first);
  R_SetStableArgs(c);
  const bool records = args->block && args->block->lightingRecords;
  // Lit batches with records set lighting and per-primitive arguments again for each entry. Other
  // batches set them once, before the loop.
  const bool perEntry = records && args->techniqueType == R_TECHNIQUE_LIT;
  if (records) {
    R_SetProjectionOverride(src, first.flags & 1);
    LightingDepthRange(c, first.flags & 1);
  } else {
    R_SetProjectionOverride(src, false);
    if (s->depthRangeKind != -1) R_SetDepthRange(s, -1);
  }
  R_SetPerObjectArgs(c);
  if (!perEntry) R_SetPerPrimArgs(c);
  // The per-entry path refreshes the probe but not what bits 25 to 29 select, so those bits must
  // agree there as well.
  const uint64_t mask = perEntry ? kLitMask : kPlainMask;
  const uint8_t* cur = b->next;
  for (;;) {
    const uint64_t k = Read<uint64_t>(cur);
    const uint8_t* e = SceneEntry(k);
    const XSurface* surf = Read<const XSurface*>(e + 40);
    if (perEntry) {
      R_SetLightingAtlasCoords(src, Read<uint16_t>(e + 6));
      R_SetLightingRecordConstant(src, e + 20);
      R_SetReflectionProbe(c, ProbeImage(static_cast<uint32_t>(k >> 16) & 0xFF));
      R_SetPerPrimArgs(c);
    }
    // An entry without a surface draws nothing but is still consumed.
    if (surf) {
      BindModelIndexBuffer(s, surf->indexBuffer);
      // Skinned vertices of the frame share one buffer; the first word of the entry locates this
      // surface's share, with 32 bytes per vertex. The indices come from the model's own buffer,
      // starting at 0.
      R_SetVertexStream0(s, frame->skinnedVertices, Read<uint32_t>(e), 32);
      const DrawRecord draw{surf->triCount, 0, 0};
      R_DrawIndexedPrims(s, &draw);
    }
    cur += 16;
    if (cur >= b->end) break;
    const uint64_t nk = Read<uint64_t>(cur);
    if (Read<uint64_t>(cur + 8) != d0 || ((nk ^ k0) & mask)) break;
    if ((nk >> 24) & 1) {
      const uint32_t index = Read<uint16_t>(SceneEntry(nk) + 4);
      // Lighting was loaded from the first entry, so later ones are compared with that entry and
      // not with their predecessor. Different indices may still share a batch: with a = 5 and a
      // next index of 9, drawing goes on if the two records hold equal lighting.
      if (index != a) {
        const ObjectLighting l = R_ObjectLightingRecord(index);
        // Without records the projection flag does not take part.
        const bool same = records ? R_ObjectLightingEqual(l, first) : l.value == first.value && l.id == first.id;
        if (!same) break;
      }
    }
  }
  b->next = cur;
}
