// The device state cache.
#include "renderer/backend/r_state_cache.h"
#include "renderer/backend/r_vertex_streams.h"

#include <cstring>
#include <initializer_list>

#include "database/assets/materials.h"
#include "renderer/backend/r_device.h"
#include "renderer/backend/r_loading_hooks.h"
#include "renderer/backend/r_render_targets.h"
#include "renderer/scene/r_device_helpers.h"
#include "renderer/scene/r_dynamic_mesh.h"
#include "renderer/scene/r_world.h"

namespace {
constexpr uint32_t kMapDiscard = 4;
constexpr uint32_t kMapNoOverwrite = 5;
constexpr int32_t kDeviceStage[3] = {0, 2, 3};  // table stage -> device stage
constexpr int32_t kStageVertex = 0, kStageHull = 1, kStageDomain = 2, kStagePixel = 3;
const CodeRect kFullScissor = {0, 0, 8192, 8192};

// Never dereferenced: a marker only.
alignas(8) uint8_t s_unknownObject;
DynamicRing s_indexRing;
DynamicRing s_vertexRing;
DeviceObject* s_sceneHullBuffer;

const RenderContextFunctions* F(const DeviceStateCache* s) { return s->context->functions; }

bool SameRect(const CodeRect& a, const CodeRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

DeviceObject* ViewOf(const RenderImage* image) { return image ? image->view : nullptr; }

void SendViewport(DeviceStateCache* s) {
  const RenderViewport v = {static_cast<float>(s->viewport.x),     static_cast<float>(s->viewport.y),
                            static_cast<float>(s->viewport.width), static_cast<float>(s->viewport.height),
                            s->minDepth,                           s->maxDepth};
  F(s)->setViewport(s->context, &v);
}
void SendScissor(DeviceStateCache* s) {
  const RenderRect r = {s->scissor.x, s->scissor.y, s->scissor.x + s->scissor.width, s->scissor.y + s->scissor.height};
  F(s)->setScissorRect(s->context, &r);
}

void WidenSamplers(DeviceStateCache* s, int32_t stage, int32_t slot) {
  if (slot < s->samplerFirst[stage]) s->samplerFirst[stage] = slot;
  if (slot > s->samplerLast[stage]) s->samplerLast[stage] = slot;
}
void WidenResources(DeviceStateCache* s, int32_t stage, int32_t slot) {
  if (slot < s->resourceFirst[stage]) s->resourceFirst[stage] = slot;
  if (slot > s->resourceLast[stage]) s->resourceLast[stage] = slot;
}
void EmptyRanges(DeviceStateCache* s) {
  for (int32_t stage = 0; stage < 3; ++stage) {
    s->samplerFirst[stage] = R_STATE_SAMPLER_SLOTS;
    s->samplerLast[stage] = -1;
    s->resourceFirst[stage] = R_STATE_RESOURCE_SLOTS;
    s->resourceLast[stage] = -1;
  }
}

void SetSampler(DeviceStateCache* s, int32_t stage, int32_t slot, uint8_t sampler) {
  if (s->samplers[stage][slot] == sampler) return;
  s->samplers[stage][slot] = sampler;
  WidenSamplers(s, stage, slot);
}
void SetResource(DeviceStateCache* s, int32_t stage, int32_t slot, RenderImage* image) {
  if (s->resources[stage][slot] == image) return;
  s->resources[stage][slot] = image;
  WidenResources(s, stage, slot);
}
void ClearResources(DeviceStateCache* s, int32_t stage) {
  for (int32_t slot = 0; slot < R_STATE_RESOURCE_SLOTS; ++slot) SetResource(s, stage, slot, nullptr);
}

// Binds target i with the chosen view, unless the same views are bound already.
void BindTargetViews(DeviceStateCache* s, int32_t index) {
  const RenderTarget* target = index != R_RENDER_TARGET_NONE ? R_GetRenderTarget(index) : nullptr;
  if (!target) return;
  const uint32_t f = target->format;
  const bool alternative = s->altViewRequested && f != 10 && f != 26 && f != 54;
  DeviceObject* view = alternative ? target->secondView : target->renderTargetView;
  const RenderTarget* inUse = s->renderTargetBinding == R_RENDER_TARGET_BINDING_SINGLE && s->renderTarget != R_RENDER_TARGET_NONE
                                  ? R_GetRenderTarget(s->renderTarget)
                                  : nullptr;
  if (inUse) {
    DeviceObject* inUseView = s->altViewInUse ? inUse->secondView : inUse->renderTargetView;
    if (inUse->depthStencilView == target->depthStencilView && inUseView == view) return;
  }
  s->altViewInUse = alternative;
  F(s)->setRenderTargets(s->context, 1, &view, target->depthStencilView);
}

// Updates the alternative-view request from bit 6 of w0; a single target is bound again on a change.
void UpdateAltViewRequest(DeviceStateCache* s, uint32_t w0) {
  if (s->renderTargetBinding != R_RENDER_TARGET_BINDING_SINGLE) {
    s->altViewRequested = 0;
    return;
  }
  const uint8_t wanted = (w0 >> 6) & 1;
  if (wanted == s->altViewRequested) return;
  s->altViewRequested = wanted;
  BindTargetViews(s, s->renderTarget);
}

void DropAltViewBit(DeviceStateCache* s) {
  if (!(s->stateBits[0] & 0x40)) return;
  s->stateBits[0] &= ~0x40u;
  UpdateAltViewRequest(s, 0);
}

void* MapRing(DynamicRing* ring, uint32_t byteOffset) {
  RenderContext* immediate = r_dx.immediateContext;
  if (!immediate || !ring->buffer) return nullptr;
  uint8_t* base = static_cast<uint8_t*>(
      immediate->functions->map(immediate, ring->buffer, byteOffset == 0 ? kMapDiscard : kMapNoOverwrite));
  return base ? base + byteOffset : nullptr;
}
void UnmapRing(DynamicRing* ring) {
  RenderContext* immediate = r_dx.immediateContext;
  if (immediate && ring->buffer) immediate->functions->unmap(immediate, ring->buffer);
}
}  // namespace

DeviceObject* R_UnknownDeviceObject() { return reinterpret_cast<DeviceObject*>(&s_unknownObject); }
DynamicRing* R_GetDynamicIndexRing() { return &s_indexRing; }
DynamicRing* R_GetDynamicVertexRing() { return &s_vertexRing; }

void R_SetHullConstantBuffer(uint32_t slot, DeviceObject* buffer) {
  s_sceneHullBuffer = buffer;
  RenderContext* immediate = r_dx.immediateContext;
  if (r_dx.device && immediate) immediate->functions->setConstantBuffers(immediate, kStageHull, slot, 1, &buffer);
}

void R_RunDrawWithState(DrawCallback callback, const void* user, CodeConstantSource* source,
                        const CodeViewInfo* viewInfo, const CodeSourceScene* scene, RenderContext* const* contextSlot) {
  if (!r_dx.device) return;
  R_PrepareSourceForView(source, viewInfo, scene);
  RenderContext* context = *contextSlot;
  const bool immediate = context == r_dx.immediateContext;
  if (immediate) R_AcquireDeviceLock();
  static thread_local DeviceStateCache state;  // one drawing per thread at a time
  state.context = context;
  R_ResetDeviceState(&state);
  for (uint64_t& key : state.constantKeys) key = R_UNKNOWN_KEY;
  callback(user, DrawContext{source, &state});
  R_UnbindDrawState(&state);
  if (immediate) R_ReleaseDeviceLock();
}

void R_ResetDeviceState(DeviceStateCache* s) {
  RenderContext* context = s->context;
  std::memset(s, 0, sizeof *s);
  s->context = context;
  for (float& f : s->blendFactor) f = 1.0f;
  s->sampleMask = 0xFFFFFFFFu;
  s->depthRangeKind = -1;
  s->maxDepth = 1.0f;
  s->minDepth = 0.0f;
  s->renderTarget = R_RENDER_TARGET_NONE;
  s->renderTargetBinding = R_RENDER_TARGET_BINDING_SINGLE;
  s->topology = R_TOPOLOGY_TRIANGLE_LIST;
  s->inputLayout = R_UnknownDeviceObject();
  for (DeviceObject*& b : s->streamBuffers) b = R_UnknownDeviceObject();
  s->scissor = kFullScissor;
  s->pixelShader = reinterpret_cast<const PixelShader*>(&s_unknownObject);
  EmptyRanges(s);
  for (auto& stage : s->samplers) std::memset(stage, 1, sizeof stage);
  if (!context) return;
  const RenderContextFunctions* f = context->functions;
  f->setRasterizerState(context, nullptr);
  f->setBlendState(context, nullptr, s->blendFactor, s->sampleMask);
  f->setDepthStencilState(context, nullptr, 0);
  f->setPrimitiveTopology(context, R_TOPOLOGY_TRIANGLE_LIST);
  for (int32_t stage : {kStageVertex, kStageHull, kStageDomain, kStagePixel}) f->setShader(context, stage, nullptr);
  DeviceObject* samplers[R_STATE_SAMPLER_SLOTS];
  for (DeviceObject*& sampler : samplers) sampler = r_dx.objects256[1];
  for (int32_t stage : kDeviceStage) f->setSamplers(context, stage, 0, R_STATE_SAMPLER_SLOTS, samplers);
  DeviceObject* hull = s_sceneHullBuffer;
  f->setConstantBuffers(context, kStageHull, 5, 1, &hull);
  DeviceObject* const* vertexBuffers = R_GetDynamicConstantBuffers();
  f->setConstantBuffers(context, kStageVertex, 6, 2, vertexBuffers);
}

void R_UnbindDrawState(DeviceStateCache* s) {
  if (s->indexBuffer) {
    F(s)->setIndexBuffer(s->context, nullptr, R_FORMAT_R16_UINT, 0);
    s->indexBuffer = nullptr;
  }
  DeviceObject* const none[3] = {nullptr, nullptr, nullptr};
  const uint32_t zero[3] = {0, 0, 0};
  R_SetVertexStreams(s, none, zero, zero);
  R_ClearVertexResources(s);
  R_ClearDomainResources(s);
  R_ClearPixelResources(s);
  R_FlushSamplersAndResources(s);
}

void R_SetPrimitiveTopology(DeviceStateCache* s, int32_t topology) {
  if (s->topology == topology) return;
  s->topology = topology;
  F(s)->setPrimitiveTopology(s->context, topology);
}

void R_SetVertexShader(DeviceStateCache* s, const VertexShader* shader) {
  if (s->vertexShader == shader) return;
  s->vertexShader = shader;
  F(s)->setShader(s->context, kStageVertex, shader ? shader->object : nullptr);
}

void R_SetPixelShader(DeviceStateCache* s, const PixelShader* shader) {
  if (s->pixelShader == shader) return;
  s->pixelShader = shader;
  F(s)->setShader(s->context, kStagePixel, shader ? shader->object : nullptr);
}

void R_SetTessellationShaders(DeviceStateCache* s, const HullShader* hull, const DomainShader* domain) {
  if (s->hullShader == hull && s->domainShader == domain) return;
  s->hullShader = hull;
  s->domainShader = domain;
  F(s)->setShader(s->context, kStageHull, hull ? hull->object : nullptr);
  F(s)->setShader(s->context, kStageDomain, domain ? domain->object : nullptr);
}

void R_ApplyStateBits(DrawContext c, uint32_t w0, uint32_t w1, uint32_t w2, const PassStateRecord* record) {
  DeviceStateCache* s = c.state;
  const uint32_t d0 = w0 ^ s->stateBits[0];
  const uint32_t d1 = w1 ^ s->stateBits[1];
  const uint32_t d2 = (w2 ^ s->stateBits[2]) & 0x0F7FF7FFu;
  if (d0 & 0x40) UpdateAltViewRequest(s, w0);
  if ((d0 & 0x38) || (d1 & 0x30)) {
    DeviceObject* rasterizer = R_GetRasterizerStates()[record->rasterizer & 31];
    F(s)->setRasterizerState(s->context, rasterizer);
    s->rasterizerState = rasterizer;
  }
  if ((d1 & ~0x30u) || (d0 & 0xFF00) || c.source->depthStencilVariant != s->depthStencilVariant) {
    int32_t variant = c.source->depthStencilVariant;
    if ((w1 & 1) && variant < 3) variant += 5;
    s->depthStencilVariant = variant;
    const ZoneDeviceSlot* list = R_GetZoneDeviceSlot(ZONE_LIST_DEPTH_STENCIL, record->zoneSlot);
    const uint8_t entry = record->depthStencil[variant & 7];
    DeviceObject* object = list->objects && entry < list->count ? list->objects[entry] : nullptr;
    if ((d0 & 0xFF00) || object != s->depthStencilState) {
      F(s)->setDepthStencilState(s->context, object, (w0 >> 8) & 0xFF);
      s->depthStencilState = object;
    }
  }
  if (d2) {
    const ZoneDeviceSlot* list = R_GetZoneDeviceSlot(ZONE_LIST_BLEND, record->zoneSlot);
    DeviceObject* object = list->objects && record->blend < list->count ? list->objects[record->blend] : nullptr;
    F(s)->setBlendState(s->context, object, s->blendFactor, s->sampleMask);
    s->blendState = object;
  }
  s->stateBits[0] = w0;
  s->stateBits[1] = w1;
  s->stateBits[2] = w2;
}

void R_SetDepthRange(DeviceStateCache* s, int32_t kind) {
  static const float kRanges[5][2] = {{1.0f, 0.0f}, {0.984375f, 0.0f}, {1.0f, 0.984375f}, {1.0f, 1.0f}, {0.0f, 0.0f}};
  const float* range = kind >= -1 && kind <= 3 ? kRanges[kind + 1] : kRanges[0];
  s->depthRangeKind = kind;
  s->maxDepth = range[0];
  s->minDepth = range[1];
  SendViewport(s);
}

void R_SetViewportAndScissor(DeviceStateCache* s, const CodeRect* viewport, const CodeRect* scissor) {
  if (SameRect(s->viewport, *viewport) && SameRect(s->scissor, *scissor)) return;
  s->viewport = *viewport;
  SendViewport(s);
  s->scissor = *scissor;
  SendScissor(s);
}

void R_SetScissor(DeviceStateCache* s, const CodeRect* rect) {
  if (SameRect(s->scissor, *rect)) return;
  s->scissor = *rect;
  SendScissor(s);
}

void R_ResetScissor(DeviceStateCache* s) { R_SetScissor(s, &kFullScissor); }

void R_CommitViewport(DrawContext c) {
  R_SetSource3D(c.source);
  if (!(c.source->stateFlags & CODE_SOURCE_VIEWPORT_DIRTY)) return;
  DeviceStateCache* s = c.state;
  const CodeRect viewport = R_ComputeSourceViewport(c.source);
  if (!(SameRect(viewport, s->viewport) && SameRect(viewport, s->scissor))) {
    s->viewport = viewport;
    SendViewport(s);
    if (!SameRect(s->scissor, viewport)) {
      s->scissor = viewport;
      SendScissor(s);
    }
  }
  R_ClearSourceViewportDirty(c.source);
}

void R_CommitViewportAndScissor(DrawContext c, const CodeRect* scissor) {
  R_CommitViewport(c);
  R_SetScissor(c.state, scissor);
}

void R_BindRenderTarget(DrawContext c, int32_t index) {
  DeviceStateCache* s = c.state;
  if (s->renderTarget == index) return;
  DropAltViewBit(s);
  const RenderTarget* target = R_GetRenderTarget(index);
  if (target && target->image) R_UnbindImage(s, target->image);
  BindTargetViews(s, index);
  s->renderTarget = index;
  s->renderTargetBinding = R_RENDER_TARGET_BINDING_SINGLE;
  c.source->viewportMode = CODE_VIEWPORT_NOT_APPLIED;
  c.source->stateFlags |= CODE_SOURCE_VIEWPORT_DIRTY;
}

void R_BindRenderTargetPair(DrawContext c, int32_t pair) {
  DeviceStateCache* s = c.state;
  if (s->renderTargetBinding == pair) return;
  DropAltViewBit(s);
  const int32_t* ids = c.source->renderTargetPairs[pair & 3];
  for (int32_t i = 0; i < 2; ++i) {
    const RenderTarget* target = ids[i] != R_RENDER_TARGET_NONE ? R_GetRenderTarget(ids[i]) : nullptr;
    if (target && target->image) R_UnbindImage(s, target->image);
  }
  s->altViewInUse = 0;
  DeviceObject* views[2] = {nullptr, nullptr};
  DeviceObject* depth = nullptr;
  uint32_t count = 1;
  for (int32_t i = 0; i < 2; ++i) {
    s->pairTargets[i] = ids[i];
    const RenderTarget* target = ids[i] != R_RENDER_TARGET_NONE ? R_GetRenderTarget(ids[i]) : nullptr;
    if (!target) continue;
    views[i] = target->renderTargetView;
    if (target->depthStencilView) depth = target->depthStencilView;
    count = static_cast<uint32_t>(i + 1);
  }
  F(s)->setRenderTargets(s->context, count, views, depth);
  s->renderTarget = R_RENDER_TARGET_NONE;
  s->renderTargetBinding = pair;
  c.source->viewportMode = CODE_VIEWPORT_NOT_APPLIED;
  c.source->stateFlags |= CODE_SOURCE_VIEWPORT_DIRTY;
}

void R_SetVertexSampler(DeviceStateCache* s, int32_t slot, uint8_t sampler) { SetSampler(s, STATE_STAGE_VERTEX, slot, sampler); }
void R_SetDomainSampler(DeviceStateCache* s, int32_t slot, uint8_t sampler) { SetSampler(s, STATE_STAGE_DOMAIN, slot, sampler); }
void R_SetPixelSampler(DeviceStateCache* s, int32_t slot, uint8_t sampler) { SetSampler(s, STATE_STAGE_PIXEL, slot, sampler); }
void R_SetVertexResource(DeviceStateCache* s, int32_t slot, RenderImage* image) { SetResource(s, STATE_STAGE_VERTEX, slot, image); }
void R_SetDomainResource(DeviceStateCache* s, int32_t slot, RenderImage* image) { SetResource(s, STATE_STAGE_DOMAIN, slot, image); }
void R_SetPixelResource(DeviceStateCache* s, int32_t slot, RenderImage* image) {
  SetResource(s, STATE_STAGE_PIXEL, slot, image && image->view ? image : nullptr);
}

void R_FlushSamplersAndResources(DeviceStateCache* s) {
  for (int32_t stage = 0; stage < 3; ++stage) {
    if (s->samplerLast[stage] >= s->samplerFirst[stage]) {
      DeviceObject* objects[R_STATE_SAMPLER_SLOTS];
      const int32_t first = s->samplerFirst[stage], count = s->samplerLast[stage] - first + 1;
      for (int32_t i = 0; i < count; ++i) objects[i] = r_dx.objects256[s->samplers[stage][first + i]];
      F(s)->setSamplers(s->context, kDeviceStage[stage], static_cast<uint32_t>(first), static_cast<uint32_t>(count),
                        objects);
      s->samplerFirst[stage] = R_STATE_SAMPLER_SLOTS;
      s->samplerLast[stage] = -1;
    }
    if (s->resourceLast[stage] >= s->resourceFirst[stage]) {
      DeviceObject* views[R_STATE_RESOURCE_SLOTS];
      const int32_t first = s->resourceFirst[stage], count = s->resourceLast[stage] - first + 1;
      for (int32_t i = 0; i < count; ++i) views[i] = ViewOf(s->resources[stage][first + i]);
      F(s)->setShaderResources(s->context, kDeviceStage[stage], static_cast<uint32_t>(first),
                               static_cast<uint32_t>(count), views);
      s->resourceFirst[stage] = R_STATE_RESOURCE_SLOTS;
      s->resourceLast[stage] = -1;
    }
  }
}

void R_UnbindImage(DeviceStateCache* s, const RenderImage* image) {
  DeviceObject* none = nullptr;
  for (int32_t stage = 0; stage < 3; ++stage) {
    for (int32_t slot = 0; slot < R_STATE_RESOURCE_SLOTS; ++slot) {
      if (s->resources[stage][slot] != image) continue;
      s->resources[stage][slot] = nullptr;
      F(s)->setShaderResources(s->context, kDeviceStage[stage], static_cast<uint32_t>(slot), 1, &none);
    }
  }
  R_FlushSamplersAndResources(s);
}

void R_ClearVertexResources(DeviceStateCache* s) { ClearResources(s, STATE_STAGE_VERTEX); }
void R_ClearDomainResources(DeviceStateCache* s) { ClearResources(s, STATE_STAGE_DOMAIN); }
void R_ClearPixelResources(DeviceStateCache* s) { ClearResources(s, STATE_STAGE_PIXEL); }

void R_ClearDomainResourceNow(DeviceStateCache* s, int32_t slot) {
  if (!s->resources[STATE_STAGE_DOMAIN][slot]) return;
  s->resources[STATE_STAGE_DOMAIN][slot] = nullptr;
  DeviceObject* none = nullptr;
  F(s)->setShaderResources(s->context, kStageDomain, static_cast<uint32_t>(slot), 1, &none);
}

void R_SetSurfaceIndexBuffer(DeviceStateCache* s, const DynamicMeshPool* pool, int32_t) {
  if (s->indexBuffer != pool->indexBuffer) {
    s->indexBuffer = pool->indexBuffer;
    F(s)->setIndexBuffer(s->context, pool->indexBuffer, R_FORMAT_R16_UINT, 0);
  }
  R_SetVertexStream0(s, pool->vertexBuffer, 0, static_cast<uint32_t>(pool->stride));
}

void R_SetVertexStreams(DeviceStateCache* s, DeviceObject* const buffers[3], const uint32_t offsets[3],
                        const uint32_t strides[3]) {
  int32_t first = 3, last = -1;
  for (int32_t i = 0; i < 3; ++i) {
    if (s->streamBuffers[i] == buffers[i] && s->streamOffsets[i] == offsets[i] && s->streamStrides[i] == strides[i])
      continue;
    s->streamBuffers[i] = buffers[i];
    s->streamOffsets[i] = offsets[i];
    s->streamStrides[i] = strides[i];
    if (i < first) first = i;
    last = i;
  }
  if (last < first) return;
  F(s)->setVertexBuffers(s->context, static_cast<uint32_t>(first), static_cast<uint32_t>(last - first + 1),
                         s->streamBuffers + first, s->streamStrides + first, s->streamOffsets + first);
}

uint32_t R_AppendDynamicIndices(DeviceStateCache* s, const uint16_t* indices, uint32_t triangleCount) {
  DynamicRing* ring = &s_indexRing;
  const uint32_t count = 3 * triangleCount;
  if (ring->used + count > ring->capacity) ring->used = 0;
  const uint32_t first = ring->used;
  if (void* at = MapRing(ring, 2 * first)) {
    std::memcpy(at, indices, 2 * count);
    UnmapRing(ring);
  }
  if (ring->buffer != s->indexBuffer) {
    s->indexBuffer = ring->buffer;
    F(s)->setIndexBuffer(s->context, ring->buffer, R_FORMAT_R16_UINT, 0);
  }
  ring->used += count;
  return first;
}

uint32_t R_AppendDynamicVertices(DeviceStateCache*, const void* data, uint32_t vertexSize, uint32_t vertexCount) {
  DynamicRing* ring = &s_vertexRing;
  const uint32_t bytes = vertexSize * vertexCount;
  const uint32_t offset = ring->used;
  if (void* at = MapRing(ring, offset)) {
    std::memcpy(at, data, bytes);
    UnmapRing(ring);
  }
  ring->used += bytes;
  return offset;
}

uint32_t R_DrawIndexCount(int32_t topology, uint32_t primitiveCount) {
  switch (topology) {
    case R_TOPOLOGY_LINE_LIST:
      return 2 * primitiveCount;
    case R_TOPOLOGY_TRIANGLE_LIST:
    case R_TOPOLOGY_PATCH_3:
      return 3 * primitiveCount;
    case R_TOPOLOGY_PATCH_16:
      return 16 * primitiveCount;
    default:
      return 0;
  }
}

void R_DrawIndexedPrims(DeviceStateCache* s, const DrawRecord* draw) {
  F(s)->drawIndexed(s->context, R_DrawIndexCount(s->topology, draw->primitiveCount), draw->startIndex,
                    draw->baseVertex);
}

void R_DrawIndexedPrimsInstanced(DeviceStateCache* s, const DrawRecord* draw, uint32_t instanceCount) {
  F(s)->drawIndexedInstanced(s->context, R_DrawIndexCount(s->topology, draw->primitiveCount), instanceCount,
                             draw->startIndex, draw->baseVertex, 0);
}

void R_ClearTargets(DeviceStateCache* s, uint32_t flags, const float* colour, float depth, uint8_t stencil) {
  DeviceObject* view = nullptr;
  DeviceObject* depthStencil = nullptr;
  F(s)->getRenderTargets(s->context, &view, &depthStencil);
  if ((flags & 4) && view) F(s)->clearRenderTargetView(s->context, view, colour);
  if ((flags & 3) && depthStencil) F(s)->clearDepthStencilView(s->context, depthStencil, flags & 3, depth, stencil);
  if (view) R_ReleaseDeviceObject(view);
  if (depthStencil) R_ReleaseDeviceObject(depthStencil);
}
