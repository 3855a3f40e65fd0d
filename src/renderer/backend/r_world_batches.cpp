/*
 * Decodes packed lists of world surface runs and static-model groups and issues indexed draws for
 * them. The RB_ entry points only pick flags for two shared bodies, one for runs and one for
 * models, and each body moves the list's next pointer past its batch. Both read the world through
 * one global pointer that has to be set beforehand; with none set, nothing is drawn. The lit forms
 * set samplers first, collect probe and lightmap images while drawing, and write them to the pixel
 * slots of the state cache at the end.
 */
#include "renderer/backend/r_world_batches.h"

#include <algorithm>
#include <cstring>

#include "core/dvar.h"
#include "database/assets/materials.h"
#include "database/assets/models.h"
#include "renderer/backend/r_constant_buffers.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/backend/r_material_pass.h"
#include "renderer/backend/r_services.h"
#include "renderer/backend/r_sublist_ops.h"
#include "renderer/backend/r_tessellation.h"
#include "renderer/backend/r_vertex_streams.h"
#include "renderer/scene/r_marks.h"
#include "renderer/scene/r_scene.h"
#include "renderer/scene/r_smodel_lighting.h"

namespace {
// Borrowed and possibly null. SurfaceRecord, InstanceAt and TessellationLevel use it unchecked, so
// their callers test it first.
const WorldRenderData* g_world;

constexpr uint32_t kMapDiscard = 4;
constexpr int32_t kStageVertex = 0;
constexpr int32_t kWarningStaticModelMode = 61;
constexpr uint32_t kInstancesPerDraw = 128;  // the per-instance constant buffers' room
// Where the pass keeps its static-model mode (a byte its argument fields leave free).
constexpr size_t kPassStaticModelModeOffset = 54;

// Copies the bytes because list and record fields need not be aligned for their type: group
// records start at multiples of 4 and may begin with a pointer.
template <typename T>
T Read(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The world surface fields the runs read.
struct RunSurface {
  uint32_t layerOffset;
  uint32_t firstVertex;
  float tessScale;
  uint16_t triCount;
  uint32_t firstIndex;
  uint8_t lightmap;
  uint8_t probe;
};
RunSurface SurfaceFields(const uint8_t* p) {
  return {Read<uint32_t>(p), Read<uint32_t>(p + 4), Read<float>(p + 8), Read<uint16_t>(p + 14),
          Read<uint32_t>(p + 16), p[32], p[33]};
}
// Records are 40 bytes apart. There is no range check here; the caller compares the index with
// surfaceCount.
const uint8_t* SurfaceRecord(uint32_t index) { return g_world->surfaces + static_cast<size_t>(index) * 40; }

// In the lit forms bit 1 stands for the probe image in pixel slot 1, and bits 2 and 4 for the
// lightmap images in slots 2 and 3. No pass gives 0, hence no samplers and no images.
uint8_t PassFlags(const DeviceStateCache* s) { return s->pass ? R_GetPassArguments(s->pass).flags : 0; }

RenderImage* ImageAt(RenderImage* const* images, uint32_t count, uint32_t index) {
  return images && index < count ? images[index] : nullptr;
}

// The samplers the lit forms' pass flags ask for, sent at once.
void SetLitSamplers(DeviceStateCache* s, uint8_t flags) {
  if (flags & 1) {
    const bool bilinear = r_texFilterProbeBilinear && r_texFilterProbeBilinear->current.enabled;
    R_SetPixelSampler(s, 1, bilinear ? 106 : 114);
  }
  if (flags & 2) R_SetPixelSampler(s, 2, 98);
  if (flags & 4) R_SetPixelSampler(s, 3, 98);
  if (flags & 7) R_FlushSamplersAndResources(s);
}

// The lit forms track the images of pixel slots 1..3 and leave the last ones in the cache.
struct TrackedImages {
  RenderImage* images[3] = {};
  void Start(const DeviceStateCache* s) {
    for (int32_t i = 0; i < 3; ++i) images[i] = s->resources[STATE_STAGE_PIXEL][1 + i];
  }
  void Store(DeviceStateCache* s, int32_t slots) const {
    for (int32_t i = 0; i < slots; ++i) s->resources[STATE_STAGE_PIXEL][1 + i] = images[i];
  }
};

void BindIndexBuffer(DeviceStateCache* s, DeviceObject* buffer) { R_BindIndexBuffer16(s, buffer); }

// Sends the stream without comparing, but records it in the cache, so that a later
// R_SetVertexStream0 notices the leftover stream 2 and clears it.
void SetStream2(DeviceStateCache* s, DeviceObject* buffer, uint32_t offset, uint32_t stride) {
  s->streamBuffers[2] = buffer;
  s->streamOffsets[2] = offset;
  s->streamStrides[2] = stride;
  s->context->functions->setVertexBuffers(s->context, 2, 1, &s->streamBuffers[2], &s->streamStrides[2],
                                          &s->streamOffsets[2]);
}

// Takes the highest level of the surfaces first..last, both included, because the whole run goes
// out as one draw. A zero factor, a zero limit or missing bounds give 0, which means an ordinary
// draw.
int32_t TessellationLevel(const CodeConstantSource* src, uint32_t first, uint32_t last) {
  const float factor = r_tessellationFactor ? r_tessellationFactor->current.value : 60.0f;
  const int32_t limit = r_subdomainLimit ? r_subdomainLimit->current.integer : 3;
  if (factor == 0.0f || limit == 0 || !g_world->surfaceBounds) return 0;
  int32_t level = 0;
  for (uint32_t i = first; i <= last; ++i) {
    // Bounds records are 28 bytes apart, of which the first six floats are used.
    const float* box = reinterpret_cast<const float*>(g_world->surfaceBounds + static_cast<size_t>(i) * 28);
    float b[6];
    std::memcpy(b, box, sizeof b);
    level = std::max(level, R_GetTessellationLevelForBox(src->input.viewProjection.m, src->input.projection.m,
                                                         src->input.origin, b, SurfaceFields(SurfaceRecord(i)).tessScale));
  }
  return level;
}

// Each run is two 32-bit words: the low 16 bits of the first hold the surface count minus one, the
// second holds the first surface. Words 3 and 10 thus mean surfaces 10 to 13. Bit 0x10000 marks
// the start of another batch, so it is tested only after the first run has been taken.
void DrawRuns(SubListBounds* b, DrawContext c, bool lit) {
  if (!g_world || !g_world->surfaces) {
    R_SkipWorldRunBatch(b);
    return;
  }
  DeviceStateCache* s = c.state;
  const uint8_t flags = PassFlags(s);
  TrackedImages tracked;
  if (lit) {
    SetLitSamplers(s, flags);
    tracked.Start(s);
  }
  const bool tessellated = s->pass && s->pass->hullShader;
  bool bound = false;
  uint32_t boundVertex = 0;
  uint16_t lighting = 0xFF20;
  const uint8_t* p = b->next;
  do {
    const uint32_t first = Read<uint32_t>(p + 4);
    const uint32_t last = first + (Read<uint32_t>(p) & 0xFFFF);
    // The advance comes before the range check because continue jumps to the loop condition, which
    // must already look at the following run. The test last < first in that check catches a sum
    // that wrapped past 32 bits.
    p += 8;
    // A run past the world's surfaces is stepped over rather than read out of bounds.
    if (last >= g_world->surfaceCount || last < first) continue;
    const RunSurface f = SurfaceFields(SurfaceRecord(first));
    const RunSurface l = SurfaceFields(SurfaceRecord(last));
    if (!bound || f.firstVertex != boundVertex) {
      R_SetWorldSurfaceStreams(s, SurfaceRecord(first));
      bound = true;
      boundVertex = f.firstVertex;
    }
    if (lit) {
      // Both indices are packed to detect a change with one compare: lightmap 3 and probe 2 give
      // 0x0203.
      const uint16_t value = static_cast<uint16_t>(f.lightmap | f.probe << 8);
      if (value != lighting) {
        lighting = value;
        tracked.images[0] = (flags & 1) ? ImageAt(g_world->probeImages, g_world->probeCount, f.probe) : nullptr;
        tracked.images[1] = (flags & 2) ? ImageAt(g_world->lightmaps2, g_world->lightmapCount, f.lightmap) : nullptr;
        tracked.images[2] = (flags & 4) ? ImageAt(g_world->lightmaps3, g_world->lightmapCount, f.lightmap) : nullptr;
      }
    }
    // Draws everything from the first surface's first index to the end of the last one's. With
    // first indices 300 and 360 and 10 triangles in the last, that is (360 + 30 - 300) / 3 = 30
    // triangles. The surfaces of a run must therefore lie in ascending, gapless index order.
    const DrawRecord draw{(l.firstIndex + 3u * l.triCount - f.firstIndex) / 3u, f.firstIndex, 0};
    const int32_t level = tessellated ? TessellationLevel(c.source, first, last) : 0;
    if (level > 0)
      R_DrawIndexedPrimsInstanced(s, &draw, static_cast<uint32_t>(R_GetInstanceCountForLevel(level)));
    else
      R_DrawIndexedPrims(s, &draw);
  } while (p < b->end && !(Read<uint32_t>(p) & 0x10000));
  // Leaves the list at the run that opens the next batch, or at its end.
  b->next = p;
  if (lit) tracked.Store(s, 3);
}

// The fields of a static-model instance the draws read: the lighting block holds the lighting
// value at its start, the per-vertex lighting buffer at 24 and the lightmap index at 56.
const float* InstanceLightingValue(const StaticModelInst* inst) { return reinterpret_cast<const float*>(inst->lighting); }
DeviceObject* InstanceVertexLighting(const StaticModelInst* inst) { return Read<DeviceObject*>(inst->lighting + 24); }
uint32_t InstanceLightmap(const StaticModelInst* inst) { return Read<uint32_t>(inst->lighting + 56); }

// The scaled axes become the columns of the upper 3 x 3 part and the origin the fourth column,
// with 0 0 0 1 as the last row. With scale 2, an axis[0] of (1, 0, 0) puts 2 in out[0].
void WriteInstanceMatrix(float* out, const StaticModelInst* inst) {
  const float sc = inst->scale;
  for (int32_t r = 0; r < 3; ++r) {
    out[4 * r + 0] = inst->axis[0][r] * sc;
    out[4 * r + 1] = inst->axis[1][r] * sc;
    out[4 * r + 2] = inst->axis[2][r] * sc;
    out[4 * r + 3] = inst->origin[r];
  }
  out[12] = out[13] = out[14] = 0.0f;
  out[15] = 1.0f;
}

// A model surface's lightmap-coordinate stream: a record whose device buffer sits at its byte 24.
DeviceObject* LightmapStream(const XSurface* surf) {
  const uint8_t* record = Read<const uint8_t*>(reinterpret_cast<const uint8_t*>(surf) + 64);
  return record ? Read<DeviceObject*>(record + 24) : nullptr;
}
uint32_t FirstLightingColourVertex(const XSurface* surf) {
  return Read<uint32_t>(reinterpret_cast<const uint8_t*>(surf) + 160);
}

struct Group {
  const XSurface* surface;
  uint32_t count;
  const uint8_t* instances;
};
// The upper 12 bits of the word locate the record in units of 4 bytes, the low 4 bits pick the
// surface: 0x0123 means byte 72 and surface 3. A record holds the surface pointer, a 16-bit
// instance count at byte 8 and the 16-bit instance indices from byte 10.
bool GroupAt(const SubListBounds* b, uint16_t word, Group* out) {
  if (!b->records) return false;
  const uint8_t* record = b->records + static_cast<size_t>(word >> 4) * 4;
  const XSurface* surfaces = Read<const XSurface*>(record);
  if (!surfaces) return false;
  *out = {surfaces + (word & 0xF), Read<uint16_t>(record + 8), record + 10};
  return true;
}
// Returns null for an index past the world's models; *index is set either way.
const StaticModelInst* InstanceAt(const Group& g, uint32_t i, uint16_t* index) {
  *index = Read<uint16_t>(g.instances + 2 * i);
  return *index < g_world->smodelCount ? &g_world->smodels[*index] : nullptr;
}

// Fills the shared buffers with up to 128 instances, draws them and repeats, so 300 instances
// sharing a probe take draws of 128, 128 and 44. Mode 1 adds lighting atlas coordinates per
// instance and mode 3 a 16-byte lighting value; mode 2 needs the matrices alone.
void DrawInstancedGroup(DrawContext c, const Group& g, int32_t mode, uint8_t flags, TrackedImages* tracked) {
  DeviceStateCache* s = c.state;
  RenderContext* ctx = s->context;
  DeviceObject* const* shared = R_GetSharedConstantBuffers();
  DeviceObject* matrices = shared[0];
  DeviceObject* extra = (mode == 1 || mode == 3) ? shared[1] : nullptr;
  const bool probes = mode == 1 && (flags & 1);
  uint32_t i = 0;
  while (i < g.count) {
    float* m = static_cast<float*>(ctx->functions->map(ctx, matrices, kMapDiscard));
    float* e = extra ? static_cast<float*>(ctx->functions->map(ctx, extra, kMapDiscard)) : nullptr;
    uint32_t n = 0;
    RenderImage* probe = nullptr;
    while (m && (!extra || e) && i < g.count && n < kInstancesPerDraw) {
      uint16_t index;
      const StaticModelInst* inst = InstanceAt(g, i, &index);
      if (!inst) {
        // Only i moves on, so a bad index leaves no hole in the buffers.
        ++i;
        continue;
      }
      if (probes) {
        RenderImage* image = ImageAt(g_world->probeImages, g_world->probeCount, inst->probe);
        // One draw can use only one probe. An instance with another probe ends the batch without
        // being consumed and becomes the first of the next one.
        if (n == 0)
          probe = image;
        else if (image != probe)
          break;
      }
      WriteInstanceMatrix(m + 16 * n, inst);
      if (mode == 1) R_GetLightingAtlasCoords(inst->lightingSlot, e + 4 * n);
      if (mode == 3) std::memcpy(e + 4 * n, InstanceLightingValue(inst), 16);
      ++n;
      ++i;
    }
    // Whichever buffer was mapped is unmapped before the return below. That return also ends the
    // outer loop, which could not progress while i stays put.
    if (m) ctx->functions->unmap(ctx, matrices);
    if (e) ctx->functions->unmap(ctx, extra);
    // A buffer that cannot be mapped ends the group.
    if (!m || (extra && !e)) return;
    if (n == 0) continue;
    if (probes) tracked->images[0] = probe;
    ctx->functions->drawIndexedInstanced(ctx, 3u * g.surface->triCount, n, 0, 0, 0);
  }
  if (mode == 1 && !(flags & 1)) tracked->images[0] = nullptr;
}

// One draw per instance, with the matrix constants taken from a ready buffer that the world keeps
// per model index. Mode 4 feeds stream 2 from the instance's vertex lighting, mode 5 from the
// surface's lightmap coordinates.
void DrawPerInstanceGroup(DrawContext c, const Group& g, int32_t mode, uint8_t flags, TrackedImages* tracked) {
  DeviceStateCache* s = c.state;
  RenderContext* ctx = s->context;
  if (mode == 5) SetStream2(s, LightmapStream(g.surface), 0, 8);
  DeviceObject* const* constants = mode == 3 ? g_world->smodelBuffersB : g_world->smodelBuffersA;
  for (uint32_t i = 0; i < g.count; ++i) {
    uint16_t index;
    const StaticModelInst* inst = InstanceAt(g, i, &index);
    if (!inst) continue;
    // Instances flagged 0x400 have their own lighting buffer, found through a slot table; a slot
    // past the buffer count binds null.
    if (mode <= 3 && (inst->flags & 0x400) && g_world->instanceLightingBuffers && g_world->instanceLightingSlot) {
      const uint16_t slot = g_world->instanceLightingSlot[index];
      DeviceObject* own = slot < g_world->instanceLightingBufferCount ? g_world->instanceLightingBuffers[slot] : nullptr;
      ctx->functions->setConstantBuffers(ctx, kStageVertex, 9, 1, &own);
    }
    // The colours take 20 bytes per vertex, so a surface whose first colour vertex is 50 starts at
    // byte 1000.
    if (mode == 4) SetStream2(s, InstanceVertexLighting(inst), FirstLightingColourVertex(g.surface) * 20u, 20);
    RenderImage* probe = (flags & 1) ? ImageAt(g_world->probeImages, g_world->probeCount, inst->probe) : nullptr;
    if (mode == 1 || mode == 4) tracked->images[0] = probe;
    if (mode == 5) {
      const uint32_t lightmap = InstanceLightmap(inst);
      tracked->images[0] = probe;
      tracked->images[1] = (flags & 2) ? ImageAt(g_world->lightmaps2, g_world->lightmapCount, lightmap) : nullptr;
      tracked->images[2] = (flags & 4) ? ImageAt(g_world->lightmaps3, g_world->lightmapCount, lightmap) : nullptr;
    }
    DeviceObject* buffer = constants ? constants[index] : nullptr;
    ctx->functions->setConstantBuffers(ctx, kStageVertex, 0, 1, &buffer);
    // The bind above bypassed the cache, so its entry is cleared rather than left naming a buffer
    // that is no longer bound.
    s->groupBuffersVertexPixel[0] = nullptr;
    const DrawRecord draw{g.surface->triCount, 0, 0};
    R_DrawIndexedPrims(s, &draw);
  }
  if (mode == 4 || mode == 5) SetStream2(s, nullptr, 0, 0);
}

// Byte 6 of the 8-byte header holds the group count minus one, and a 16-bit word per group
// follows. A value of 2 means three groups, so the batch is 14 bytes long.
void DrawStaticModels(SubListBounds* b, DrawContext c, bool lit, bool instanced) {
  const uint8_t* header = b->next;
  const uint32_t groups = header[6] + 1u;
  const uint8_t* words = header + 8;
  // Set before the early return so that the list advances even without a world. The clamp to the
  // end also bounds the group loop, which drops words that would lie past it.
  b->next = std::min(b->end, words + 2 * groups);
  if (!g_world || !g_world->smodels) return;
  DeviceStateCache* s = c.state;
  const uint8_t flags = PassFlags(s);
  TrackedImages tracked;
  if (lit) {
    for (int32_t r = 0; r < 8; ++r) s->constantKeys[r] = 0;
    SetLitSamplers(s, flags);
    tracked.Start(s);
  }
  const int32_t mode = s->pass ? R_PassStaticModelMode(s->pass) : 0;
  if (mode == 0 && s->techniqueType != R_TECHNIQUE_FORCED) {
    const char* material = s->material && s->material->name ? s->material->name : "";
    const char* technique = s->technique && s->technique->name ? s->technique->name : "";
    const char* shader =
        s->pass && s->pass->vertexShader && s->pass->vertexShader->name ? s->pass->vertexShader->name : "";
    R_ReportLimitWarning(kWarningStaticModelMode, material, technique, shader);
  }
  // Other modes, including a missing pass, still walk the groups and bind stream 0 but draw
  // nothing.
  const bool drawn = instanced ? mode >= 1 && mode <= 3 : mode >= 1 && mode <= 5;
  for (uint32_t k = 0; k < groups && words + 2 * (k + 1) <= b->next; ++k) {
    Group g;
    if (!GroupAt(b, Read<uint16_t>(words + 2 * k), &g)) continue;
    // Has to precede the group's draw, since it clears stream 2, which modes 4 and 5 fill
    // afterwards.
    R_SetVertexStream0(s, g.surface->vb0, 0, 32);
    if (!drawn) continue;
    BindIndexBuffer(s, g.surface->indexBuffer);
    if (instanced)
      DrawInstancedGroup(c, g, mode, flags, &tracked);
    else
      DrawPerInstanceGroup(c, g, mode, flags, &tracked);
  }
  if (lit) tracked.Store(s, instanced ? 1 : 3);
}
}  // namespace

// Keeps the pointer, not a copy: the data must outlive the draws that use it.
void R_SetWorldRenderData(const WorldRenderData* data) { g_world = data; }
const WorldRenderData* R_GetWorldRenderData() { return g_world; }

uint8_t R_PassStaticModelMode(const MaterialPass* pass) {
  return reinterpret_cast<const uint8_t*>(pass)[kPassStaticModelModeOffset];
}
void R_SetPassStaticModelMode(MaterialPass* pass, uint8_t mode) {
  reinterpret_cast<uint8_t*>(pass)[kPassStaticModelModeOffset] = mode;
}

// Kinds 7 to 239 carry layer data and map to 1 to 233 for the stride lookup; the rest give 0,
// meaning no second stream.
uint32_t R_LayerRecordStrideForVertexKind(int32_t vertexKind) {
  if (vertexKind <= 6 || vertexKind > 6 + 233) return 0;
  return R_LayerRecordStride(static_cast<uint8_t>(vertexKind - 6));
}

// The vertex kind must already be in the cache, as it decides whether the layer stream is bound.
// The first vertex is applied as a byte offset, for instance 100 * 44 = 4400.
void R_SetWorldSurfaceStreams(DeviceStateCache* s, const uint8_t* surface) {
  const RunSurface f = SurfaceFields(surface);
  DeviceObject* vertices = g_world ? g_world->vertexBuffer : nullptr;
  const uint32_t stride = R_LayerRecordStrideForVertexKind(s->vertexKind);
  if (stride != 0)
    R_SetVertexStreams01(s, vertices, f.firstVertex * 44u, 44, g_world ? g_world->layerVertexBuffer : nullptr,
                         f.layerOffset, stride);
  else
    R_SetVertexStream0(s, vertices, f.firstVertex * 44u, 44);
}

void RB_DrawWorldRuns(SubListBounds* runs, DrawContext c) { DrawRuns(runs, c, false); }
void RB_DrawLitWorldRuns(SubListBounds* runs, DrawContext c) { DrawRuns(runs, c, true); }
void RB_DrawInstancedStaticModels(SubListBounds* b, DrawContext c) { DrawStaticModels(b, c, false, true); }
void RB_DrawLitInstancedStaticModels(SubListBounds* b, DrawContext c) { DrawStaticModels(b, c, true, true); }
void RB_DrawStaticModels(SubListBounds* b, DrawContext c) { DrawStaticModels(b, c, false, false); }
void RB_DrawLitStaticModels(SubListBounds* b, DrawContext c) { DrawStaticModels(b, c, true, false); }

void R_BindIndexBuffer16(DeviceStateCache* s, DeviceObject* buffer) {
  if (s->indexBuffer == buffer) return;
  s->indexBuffer = buffer;
  s->context->functions->setIndexBuffer(s->context, buffer, R_FORMAT_R16_UINT, 0);
}

RenderImage* R_WorldProbeImage(uint32_t index) {
  const WorldRenderData* w = R_GetWorldRenderData();
  return w && w->probeImages && index < w->probeCount ? w->probeImages[index] : nullptr;
}

// Each of the two images is resolved on its own, and an override beats the indexed pair. With only
// the first override set and an index past the pair count, the result is that override and null.
void R_SetWorldImagePairByIndex(DrawContext c, uint32_t index) {
  const WorldRenderData* w = R_GetWorldRenderData();
  RenderImage* pair[2] = {nullptr, nullptr};
  for (int32_t i = 0; w && i < 2; ++i)
    pair[i] = w->overrideImages[i] ? w->overrideImages[i]
                                   : (w->imagePairs && index < w->imagePairCount ? w->imagePairs[index][i] : nullptr);
  R_SetWorldImagePair(c, pair[0], pair[1]);
}
