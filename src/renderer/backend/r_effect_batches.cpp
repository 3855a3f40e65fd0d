// The batch routines of the effect sub-lists: code meshes, marks, glass, particle clouds and
// sparks. Entries whose indices lie back to back in their pool are drawn with one call.
#include <algorithm>
#include <cstring>

#include "core/dvar.h"
#include "core/math.h"
#include "database/assets/materials.h"
#include "renderer/backend/r_batches.h"
#include "renderer/backend/r_cached_surfaces.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/backend/r_material_pass.h"
#include "renderer/backend/r_mesh_setup.h"
#include "renderer/backend/r_tessellation.h"
#include "renderer/backend/r_vertex_streams.h"
#include "renderer/backend/r_world_batches.h"
#include "renderer/scene/r_scene.h"

namespace {
template <typename T>
T Read(const uint8_t* p) {
  // The entries are raw bytes; copying avoids any demand on their alignment or type.
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

constexpr int32_t kPoolGlass = 3, kPoolMark = 4, kPoolSpark = 5;
constexpr uint32_t kMapDiscard = 4;
constexpr int32_t kStagePixel = 3;
constexpr int32_t kVertexKindCodeMesh = 5;
constexpr int32_t kVertexKindGlass = 1;
constexpr int32_t kVertexKindParticles = 241;

// Shared by the code mesh, glass and spark batches. Marks repeat these steps themselves because
// their topology and vertex kind depend on the first entry, and clouds bring their own placement.
void Begin(DrawContext c, int32_t vertexKind) {
  R_SetStableArgs(c);
  RB_SetIdentityPlacement(c.source);
  R_SetProjectionOverride(c.source, false);
  RB_SetVertexKind(c.state, vertexKind);
  RB_SetDefaultDepthRange(c);
}

// A run of triangles back to back in a pool's index storage.
struct Range {
  const uint8_t* start = nullptr;
  uint32_t triangles = 0;
  int32_t baseVertex = 0;
  // A triangle takes three 16-bit indices, 6 bytes: a range of 10 triangles at 0x1000 continues at
  // 0x103C. The initial null start with no triangles matches no real address, so the first entry
  // opens a range.
  bool Continues(const uint8_t* address) const { return address == start + 6 * static_cast<size_t>(triangles); }
};

DrawRecord RangeDraw(const DynamicMeshPool* pool, const Range& r) {
  const uintptr_t base = reinterpret_cast<uintptr_t>(pool->mappedIndices);
  const uintptr_t at = reinterpret_cast<uintptr_t>(r.start);
  // The byte distance halved is the first index: a range 120 bytes into the pool starts at index
  // 60.
  return {r.triangles, static_cast<uint32_t>((at - base) / 2), r.baseVertex};
}

// Draws with the arguments currently set, so callers flush before they change any state that
// belongs to the next range.
void Flush(DeviceStateCache* s, const DynamicMeshPool* pool, Range* r) {
  if (r->triangles == 0) return;
  const DrawRecord draw = RangeDraw(pool, *r);
  R_DrawIndexedPrims(s, &draw);
  r->triangles = 0;
}

RenderImage* ProbeImage(uint32_t index) { return R_WorldProbeImage(index); }

void SetImagePair(DrawContext c, uint32_t index) { R_SetWorldImagePairByIndex(c, index); }

void BindIndexBuffer(DeviceStateCache* s, DeviceObject* buffer) { R_BindIndexBuffer16(s, buffer); }

// The mark's parameter entries: an image and four values each.
constexpr size_t kMarkParamSize = 24;
// The position in this table and in kMarkConstantKeys is the number of the mark's parameter entry,
// so both must keep the same order.
constexpr uint32_t kMarkTextureKeys[8] = {0x62F1F09A, 0x62F1F099, 0x62F1F098, 0x62F1F09F,
                                          0x62F1F09E, 0x62F1F09D, 0x62F1F09C, 0x62F1F093};
constexpr uint32_t kMarkConstantKeys[8] = {0xB6006D1B, 0xB6006D18, 0xB6006D19, 0xB6006D1E,
                                           0xB6006D1F, 0xB6006D1C, 0xB6006D1D, 0xB6006D12};
constexpr uint8_t kMarkKindDisplaced = 1;

// Compares all eight entries, the first 192 bytes of a mark, by image pointer and by the four
// values at byte 8. Bytes 4 to 7 belong to the pointer on a 64-bit build.
bool MarkParamsEqual(const uint8_t* a, const uint8_t* b) {
  for (int32_t i = 0; i < 8; ++i) {
    const uint8_t* pa = a + kMarkParamSize * i;
    const uint8_t* pb = b + kMarkParamSize * i;
    float va[4], vb[4];
    std::memcpy(va, pa + 8, 16);
    std::memcpy(vb, pb + 8, 16);
    if (Read<const void*>(pa) != Read<const void*>(pb) || !Math_Vec4Equal(va, vb)) return false;
  }
  return true;
}

bool TessellationOn() {
  // Missing dvars count as 60 and 3, which leaves tessellation on.
  const float factor = r_tessellationFactor ? r_tessellationFactor->current.value : 60.0f;
  const int32_t limit = r_subdomainLimit ? r_subdomainLimit->current.integer : 3;
  return factor != 0.0f && limit != 0;
}
}  // namespace

void R_BindLightGroupConstants(int32_t group, DeviceStateCache* s) {
  const BackendFrameData* f = R_GetBackendFrameData();
  if (!f || !f->lightGroups || !f->lightGroupBuffer || group < 0 || static_cast<uint32_t>(group) >= f->lightGroupCount)
    return;
  RenderContext* ctx = s->context;
  // A group record is a count followed by 16 light numbers, 68 bytes in all; the count is limited
  // to 16 to stay inside it.
  const uint8_t* record = f->lightGroups + 68 * static_cast<size_t>(group);
  const uint32_t count = std::min<uint32_t>(Read<uint32_t>(record), 16);
  auto* out = static_cast<uint8_t*>(ctx->functions->map(ctx, f->lightGroupBuffer, kMapDiscard));
  if (!out) return;
  uint32_t written = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t light = Read<uint32_t>(record + 4 + 4 * i);
    // A light number past the frame's constants is left out rather than read past them.
    if (!f->lightConstants || light >= f->lightConstantCount) continue;
    // Accepted lights are packed without gaps: if the second of three is left out, the third lands
    // at byte 48 and the count becomes 2.
    std::memcpy(out + 48 * written++, f->lightConstants + 48 * static_cast<size_t>(light), 48);
  }
  const float lights = static_cast<float>(written);
  // The count takes the place of the fourth float of the first light. It is written after the
  // loop, which would otherwise overwrite it, and also when no light was accepted.
  std::memcpy(out + 12, &lights, 4);
  ctx->functions->unmap(ctx, f->lightGroupBuffer);
  DeviceObject* buffer = f->lightGroupBuffer;
  ctx->functions->setConstantBuffers(ctx, kStagePixel, 10, 1, &buffer);
}

// Works in two passes: the pass arguments give the domain texture slot of each parameter entry,
// then the material's constants choose the image and values for those slots. Nothing happens for a
// mark that is not displaced or without a current pass.
void R_SetMarkDisplacementArgs(const uint8_t* mark, DrawContext c) {
  if (mark[226] != kMarkKindDisplaced || !c.state->pass) return;
  DeviceStateCache* s = c.state;
  const PassArguments p = R_GetPassArguments(s->pass);
  int32_t slots[8];
  // Minus one marks an entry for which the pass has no domain texture; its constant is skipped
  // further down.
  for (int32_t& slot : slots) slot = -1;
  // The arguments searched follow the first two groups: with counts 3, 2 and 4 they are numbers 5
  // to 8.
  const int32_t first = p.counts[0] + p.counts[1];
  for (int32_t i = 0; p.args && i < p.counts[2]; ++i) {
    const ShaderArgument& arg = p.args[first + i];
    if (arg.kind != SHADER_ARG_MATERIAL_TEXTURE || !(arg.stageMask & SHADER_ARG_DOMAIN)) continue;
    for (int32_t k = 0; k < 8; ++k) {
      if (arg.value != kMarkTextureKeys[k] || arg.destination >= R_STATE_RESOURCE_SLOTS) continue;
      // Clearing here means that the early returns below leave the slot empty and not with the
      // previous mark's image.
      R_ClearDomainResourceNow(s, arg.destination);
      slots[k] = arg.destination;
    }
  }
  const MaterialPassFields f = s->material ? R_GetMaterialPassFields(s->material) : MaterialPassFields{};
  if (!f.hasConstantBuffers || !f.constantBuffers || !f.constantBufferIndex) return;
  const uint8_t recordIndex = f.constantBufferIndex[s->techniqueType];
  // 255 marks a technique without a constant buffer record.
  if (recordIndex == 255) return;
  const MaterialConstantBuffers& record = f.constantBuffers[recordIndex];
  RenderContext* ctx = s->context;
  DeviceObject* vertexBuffer = record.buffers[0];
  uint8_t* mapped = nullptr;
  if (record.literalSize != 0 && record.literal && vertexBuffer) {
    mapped = static_cast<uint8_t*>(ctx->functions->map(ctx, vertexBuffer, kMapDiscard));
    // A discarding map does not keep the old contents, so all literals are copied first and the
    // mark's values are then written over their places.
    if (mapped) std::memcpy(mapped, record.literal, record.literalSize);
  }
  // Each displacement constant of the material takes its parameter entry's image and values,
  // else the first entry's image, else none.
  RenderImage* firstImage = Read<RenderImage*>(mark);
  for (int32_t i = 0; f.constants && i < f.constantCount; ++i) {
    const uint32_t key = Read<uint32_t>(f.constants + 32 * static_cast<size_t>(i));
    int32_t entry = -1;
    for (int32_t k = 0; k < 8; ++k)
      if (key == kMarkConstantKeys[k]) entry = k;
    if (entry < 0 || slots[entry] < 0) continue;
    const uint8_t* param = mark + kMarkParamSize * static_cast<size_t>(entry);
    RenderImage* image = Read<RenderImage*>(param);
    if (image) {
      R_SetDomainResource(s, slots[entry], image);
      // An offset of 0xFFFF means the constant has no place in the buffer; its image is bound all
      // the same and only the values are left out.
      const uint16_t offset = record.constantOffsets ? record.constantOffsets[i] : 0xFFFF;
      // An offset past the literal data would write outside the buffer it fills.
      if (mapped && offset != 0xFFFF && offset + 16u <= record.literalSize) std::memcpy(mapped + offset, param + 8, 16);
    } else if (firstImage) {
      R_SetDomainResource(s, slots[entry], firstImage);
    } else {
      R_ClearDomainResourceNow(s, slots[entry]);
    }
  }
  if (mapped) ctx->functions->unmap(ctx, vertexBuffer);
}

// Draws the run of 32-byte entries that share the first one's key and light group, then moves
// b->next past it so that the caller goes on with the next batch. The light group is bound once,
// which is why a change of group ends the run.
void RB_DrawCodeMeshBatch(const BatchDrawArgs* args, SubListBounds* b) {
  const DrawContext c = args->context;
  DeviceStateCache* s = c.state;
  Begin(c, kVertexKindCodeMesh);
  const uint8_t* p = b->next;
  const uint64_t key = Read<uint64_t>(p);
  const int32_t group = Read<int32_t>(p + 28);
  if (group >= 0) R_BindLightGroupConstants(group, s);
  const uint32_t poolIndex = args->block ? args->block->codeMeshPool : 0;
  // Only pools 0 to 2 are accepted here, as 3 to 5 belong to glass, marks and sparks; any other
  // number falls back to pool 0.
  const DynamicMeshPool* pool = &R_GetFrameMeshPools()[poolIndex < 3 ? poolIndex : 0];
  R_SetSurfaceIndexBuffer(s, pool, 0);
  Range r;
  while (p < b->end && Read<uint64_t>(p) == key && Read<int32_t>(p + 28) == group) {
    const uint8_t* address = Read<const uint8_t*>(p + 16);
    const int32_t base = Read<int32_t>(p + 12);
    // A non-zero value at byte 26 forces a new range even where the indices continue. The pending
    // range is flushed before the object arguments are set, so it is drawn with its own.
    if (Read<uint16_t>(p + 26) != 0 || !r.Continues(address) || base != r.baseVertex) {
      Flush(s, pool, &r);
      r.start = address;
      r.baseVertex = base;
      R_SetPerObjectArgs(c);
      R_SetPerPrimArgs(c);
    }
    r.triangles += static_cast<uint32_t>(Read<int32_t>(p + 8));
    p += 32;
  }
  Flush(s, pool, &r);
  b->next = p;
}

// Draws consecutive 32-byte entries with one key. In the lit technique a new lighting slot also
// splits the draw, because atlas coordinates and probe hold for a whole draw call.
void RB_DrawGlassBatch(const BatchDrawArgs* args, SubListBounds* b) {
  const DrawContext c = args->context;
  DeviceStateCache* s = c.state;
  Begin(c, kVertexKindGlass);
  const DynamicMeshPool* pool = &R_GetFrameMeshPools()[kPoolGlass];
  R_SetSurfaceIndexBuffer(s, pool, 0);
  const bool lit = args->techniqueType == R_TECHNIQUE_LIT;
  if (!lit) R_SetPerObjectArgs(c);
  const uint8_t* p = b->next;
  const uint64_t key = Read<uint64_t>(p);
  uint16_t slot = 0;
  Range r;
  while (p < b->end && Read<uint64_t>(p) == key) {
    const uint8_t* address = Read<const uint8_t*>(p + 16);
    const uint16_t entrySlot = Read<uint16_t>(p + 24);
    if (lit && entrySlot != slot) {
      R_SetPerPrimArgs(c);
      // Draws what was gathered under the old slot before the lighting below changes; for the
      // first entry there is nothing to draw yet.
      Flush(s, pool, &r);
      slot = entrySlot;
      R_SetLightingAtlasCoords(c.source, slot);
      R_SetReflectionProbe(c, ProbeImage(p[9]));
      R_SetPerObjectArgs(c);
    }
    if (!r.Continues(address)) {
      R_SetPerPrimArgs(c);
      Flush(s, pool, &r);
      r.start = address;
    }
    r.triangles += Read<uint16_t>(p + 10);
    p += 32;
  }
  R_SetPerPrimArgs(c);
  // The last range has no successor to trigger its draw.
  Flush(s, pool, &r);
  b->next = p;
}

// Draws marks of 232 bytes that share a key, and for displaced marks also the parameters. Entries
// join one range while their indices are adjacent and, when lit, their lighting word is equal. The
// first entry is taken unconditionally, so b->next must point at a whole entry.
void RB_DrawMarkMeshBatch(const BatchDrawArgs* args, SubListBounds* b) {
  const DrawContext c = args->context;
  DeviceStateCache* s = c.state;
  CodeConstantSource* src = c.source;
  const uint8_t* first = b->next;
  const uint8_t firstKind = first[226];
  R_SetPrimitiveTopology(s, s->pass && s->pass->hullShader ? R_TOPOLOGY_PATCH_3 : R_TOPOLOGY_TRIANGLE_LIST);
  R_SetStableArgs(c);
  RB_SetIdentityPlacement(src);
  R_SetProjectionOverride(src, false);
  RB_SetVertexKind(s, firstKind == 2 || firstKind == 4 || firstKind == 5 ? 1 : 240);
  RB_SetDefaultDepthRange(c);
  const DynamicMeshPool* pool = &R_GetFrameMeshPools()[kPoolMark];
  R_SetSurfaceIndexBuffer(s, pool, 0);
  const uint64_t key = Read<uint64_t>(first + 208);
  // Set once from the first mark, which holds for the batch because the loop stops at a displaced
  // mark with other parameters.
  R_SetMarkDisplacementArgs(first, c);
  const bool lit = args->techniqueType == R_TECHNIQUE_LIT;
  const bool tessellation = TessellationOn();
  // If the first lighting word happens to equal this start value, objectPending still gets the
  // object arguments set before the first draw.
  uint32_t lighting = 0xFF1F;
  bool objectPending = true;
  // The highest tessellation level wanted by a mark of the current range; 0 draws without
  // instancing. It goes back to 0 with each instanced draw, so it does not leak into the next
  // range.
  int32_t level = 0;
  Range r;
  auto flush = [&] {
    if (r.triangles == 0) return;
    R_SetPerPrimArgs(c);
    const DrawRecord draw = RangeDraw(pool, r);
    if (level > 0) {
      R_DrawIndexedPrimsInstanced(s, &draw, static_cast<uint32_t>(R_GetInstanceCountForLevel(level)));
      level = 0;
    } else {
      R_DrawIndexedPrims(s, &draw);
    }
    r.triangles = 0;
  };
  const uint8_t* e = first;
  for (;;) {
    const uint32_t word = Read<uint32_t>(e + 228);
    const uint8_t kind = e[226];
    if (lit && word != lighting) {
      lighting = word;
      flush();
      // The word packs an object number or lighting slot in the high half, the probe in bits 8 to
      // 15 and the image pair in the low byte. 0x00120503 gives 18, probe 5 and pair 3, though
      // kinds 2, 4 and 5 use the high half in place of the pair.
      const uint32_t high = word >> 16;
      if (kind == 2) {
        const WorldRenderData* w = R_GetWorldRenderData();
        if (w && w->smodels && high < w->smodelCount) R_SetLightingAtlasCoords(src, w->smodels[high].lightingSlot);
      } else if (kind == 4 || kind == 5) {
        R_SetLightingAtlasCoords(src, high);
      } else {
        SetImagePair(c, word & 0xFF);
      }
      R_SetReflectionProbe(c, ProbeImage((word >> 8) & 0xFF));
      R_SetPerObjectArgs(c);
      objectPending = false;
    } else if (objectPending) {
      R_SetPerObjectArgs(c);
      objectPending = false;
    }
    const uint8_t* address = Read<const uint8_t*>(e + 216);
    if (!r.Continues(address)) {
      flush();
      r.start = address;
    }
    r.triangles += Read<uint16_t>(e + 224);
    if (s->topology == R_TOPOLOGY_PATCH_3 && kind == kMarkKindDisplaced && tessellation) {
      float centre[3];
      std::memcpy(centre, e + 192, 12);
      const float scalar = Read<float>(e + 204);
      // One draw has one level, so the most demanding mark decides for its whole range. This runs
      // after the flush above, so the level counts for the range that the mark was added to.
      level = std::max(level, R_GetTessellationLevelForSphere(src->input.viewProjection.m, src->input.projection.m,
                                                              src->input.origin, centre, 2.0f * scalar, scalar));
    }
    e += 232;
    // The end is tested before the key is read, as e may already be past the last entry.
    if (e >= b->end || Read<uint64_t>(e + 208) != key) break;
    const bool nextDisplaced = e[226] == kMarkKindDisplaced;
    if (nextDisplaced != (firstKind == kMarkKindDisplaced)) break;
    if (nextDisplaced && !MarkParamsEqual(e, first)) break;
  }
  flush();
  b->next = e;
  // Later batches such as glass do not set a topology themselves and would inherit the patch list.
  R_SetPrimitiveTopology(s, R_TOPOLOGY_TRIANGLE_LIST);
}

void RB_DrawParticleCloud(const BatchDrawArgs* args, SubListBounds* b) {
  const DrawContext c = args->context;
  DeviceStateCache* s = c.state;
  CodeConstantSource* src = c.source;
  const uint32_t word = Read<uint32_t>(b->next);
  // Moves on before the checks, so that a cloud skipped below is still consumed.
  b->next += 4;
  const BackendFrameData* f = R_GetBackendFrameData();
  const uint32_t slot = (word >> 16) & 0xFF;
  if (!f || !f->clouds || slot >= R_PARTICLE_CLOUD_COUNT) return;
  const uint8_t* record = f->clouds + 80 * static_cast<size_t>(slot);
  const int32_t flags = Read<int32_t>(record + 72);
  // The triple form reads the two records after its own; a cloud too near the end is one cloud.
  const bool triple = (flags & 4) && slot + 2 < R_PARTICLE_CLOUD_COUNT;
  R_SetStableArgs(c);
  R_SetProjectionOverride(src, false);
  RB_SetVertexKind(s, kVertexKindParticles);
  RB_SetDefaultDepthRange(c);
  // The low two flag bits halve the count step by step. Flags 5 give n = 512 and, as a triple,
  // 3072 triangles; flags 0 give 1024 and 2048 triangles.
  const uint32_t n = 1024u >> (flags & 3);
  BindIndexBuffer(s, f->particleBuffers[triple ? 3 : 1]);
  R_SetVertexStream0(s, f->particleBuffers[triple ? 2 : 0], 0, 20);
  for (int32_t set = 0; set < (triple ? 3 : 1); ++set) {
    const auto* placement = reinterpret_cast<const ScaledPlacement*>(record + 80 * set);
    // Compares the record's address, not its contents, to skip a placement that is already set.
    if (src->lastWorldPlacement[set] != placement) R_SetWorldFromScaledPlacement(src, placement, set);
  }
  R_SetPerObjectArgs(c);
  R_SetPerPrimArgs(c);
  const DrawRecord draw{(triple ? 6u : 2u) * n, 0, 0};
  R_DrawIndexedPrims(s, &draw);
}

// Draws each spark of one sort index with its own call, since every spark has its own vertex
// offset and triangle count. A slot out of range is passed over without ending the batch.
void RB_DrawSparkBatch(const BatchDrawArgs* args, SubListBounds* b) {
  const DrawContext c = args->context;
  DeviceStateCache* s = c.state;
  Begin(c, kVertexKindParticles);
  const BackendFrameData* f = R_GetBackendFrameData();
  const DynamicMeshPool* pool = &R_GetFrameMeshPools()[kPoolSpark];
  const uint8_t* p = b->next;
  const uint16_t sortIndex = Read<uint16_t>(p);
  while (p < b->end && Read<uint16_t>(p) == sortIndex) {
    const uint16_t slot = Read<uint16_t>(p + 2);
    // Has to come before the continue, or a skipped entry would be read again forever.
    p += 4;
    if (!f || !f->sparks || slot >= R_SPARK_COUNT) continue;
    const uint8_t* record = f->sparks + 112 * static_cast<size_t>(slot);
    BindIndexBuffer(s, f->particleBuffers[3]);
    const uint32_t stride = static_cast<uint32_t>(pool->stride);
    // The record's first vertex becomes a byte offset, so the shared index buffer can start at 0
    // for each spark: vertex 100 with a stride of 32 starts at byte 3200.
    R_SetVertexStream0(s, pool->vertexBuffer, static_cast<uint32_t>(Read<int32_t>(record + 16)) * stride, stride);
    R_SetPerObjectArgs(c);
    R_SetPerPrimArgs(c);
    const DrawRecord draw{Read<uint32_t>(record), 0, 0};
    R_DrawIndexedPrims(s, &draw);
  }
  b->next = p;
}
