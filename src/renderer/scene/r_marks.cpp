/*
 * Cuts a mark's box-shaped volume against the scene's triangles and hands the clipped pieces to a
 * callback as batches of vertices and triangles. Callers fill the origin, radius and candidate
 * lists of a MarkFragmentContext, call R_MarkFragmentsBegin to derive the planes, queue brushes or
 * animated objects, then call R_MarkFragmentsGenerate. Kind 0 visits world surfaces and brush
 * models; other kinds visit static models, animated objects and glass. The stages share the
 * context's output buffers and its current info, which is copied into each triangle written, and
 * EndBatch rewinds the buffers after the callback. When a polygon does not fit, generation stops
 * and the unfinished batch is not delivered.
 */
#include "renderer/scene/r_marks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/common_misc.h"
#include "core/math.h"
#include "renderer/scene/r_dyn_lights.h"

namespace {
// Borrowed from the caller of R_SetMarkWorld, so it must stay valid while marks are made. When it
// is null, R_MarkFragmentsGenerate returns before any stage runs.
const MarkWorld* s_world;

// The layer-record rows the world data defines (formats 0..15 and 233); the formats between
// have no layer data here.
constexpr uint8_t kStride[16] = {0, 8, 12, 16, 12, 16, 20, 16, 20, 24, 28, 20, 24, 28, 32, 24};
constexpr uint8_t kScaleOffset[16] = {0, 8, 8, 8, 12, 12, 12, 16, 16, 16, 16, 20, 20, 20, 20, 24};
constexpr uint8_t kByteOffset[16] = {0, 8, 8, 12, 12, 12, 16, 16, 16, 20, 24, 20, 20, 24, 28, 24};

// Indexed by layer number, in step with kLayerConstHashes: SetupLayers matches material slots
// against this table and material constants against the other, so both must keep the same order.
constexpr uint32_t kLayerSlotHashes[9] = {0xBFB26FEA, 0xB6006D1B, 0xB6006D18, 0xB6006D19, 0xB6006D1E,
                                          0xB6006D1F, 0xB6006D1C, 0xB6006D1D, 0xB6006D12};
constexpr uint32_t kLayerConstHashes[9] = {0x48D1074B, 0x62F1F09A, 0x62F1F099, 0x62F1F098, 0x62F1F09F,
                                           0x62F1F09E, 0x62F1F09D, 0x62F1F09C, 0x62F1F093};
constexpr int32_t kLayerKinds = 9;
constexpr uint8_t kLayerConstKind = 13;

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// The out array must not overlap a or b, because it is written while they are still being read.
void Cross(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// Affine frames: world = local[0] * m[0..2] + local[1] * m[3..5] + local[2] * m[6..8] + m[9..11].
void ToWorld(const float* m, const float* local, float* out) {
  for (int32_t k = 0; k < 3; ++k) out[k] = local[0] * m[k] + local[1] * m[3 + k] + local[2] * m[6 + k] + m[9 + k];
}
void DirToWorld(const float* m, const float* local, float* out) {
  for (int32_t k = 0; k < 3; ++k) out[k] = local[0] * m[k] + local[1] * m[3 + k] + local[2] * m[6 + k];
}
// a then b.
void Compose(const float* a, const float* b, float* out) {
  // The result is built in a temporary, so out may be the same array as a or b.
  float r[12];
  for (int32_t row = 0; row < 3; ++row) DirToWorld(b, a + 3 * row, r + 3 * row);
  ToWorld(b, a + 9, r + 9);
  std::memcpy(out, r, sizeof r);
}
// Inverts an affine frame through cofactors. It returns false and leaves out untouched when the
// axes are nearly dependent, so callers must test the result before using out.
bool Invert(const float* m, float* out) {
  const float* x = m;
  const float* y = m + 3;
  const float* z = m + 6;
  float c0[3], c1[3], c2[3];
  Cross(y, z, c0);
  Cross(z, x, c1);
  Cross(x, y, c2);
  const float det = Dot(x, c0);
  if (std::fabs(det) < 1e-20f) return false;
  const float inv = 1.0f / det;
  // Rows of the inverse of the row matrix [x; y; z] are the columns of the cofactors.
  float r[12];
  for (int32_t k = 0; k < 3; ++k) {
    r[3 * k + 0] = c0[k] * inv;
    r[3 * k + 1] = c1[k] * inv;
    r[3 * k + 2] = c2[k] * inv;
  }
  // From world = local * R + t follows local = world * inverse(R) - t * inverse(R), so the new
  // translation is the old one rotated by the inverse and negated. DirToWorld reads only the first
  // nine values, which are already set here.
  float t[3];
  DirToWorld(r, m + 9, t);
  r[9] = -t[0], r[10] = -t[1], r[11] = -t[2];
  std::memcpy(out, r, sizeof r);
  return true;
}
// A world plane in the local frame of m.
MarkPlane PlaneToLocal(const float* m, const MarkPlane& p) {
  // Substituting the affine frame into normal . world = dist gives these terms without needing an
  // inverse. The normal is not renormalised, so a local point has the same plane distance as its
  // world point and the clipper's half-unit tolerance still means world units.
  MarkPlane out;
  for (int32_t k = 0; k < 3; ++k) out.normal[k] = Dot(p.normal, m + 3 * k);
  out.dist = p.dist - Dot(p.normal, m + 9);
  return out;
}

const MarkServices* DefaultServices();
const MarkServices* s_services;
// The table set for tests wins while it is set; setting null returns to the built-in functions.
const MarkServices* Services() { return s_services ? s_services : DefaultServices(); }

bool MaterialMarkable(const MarkFragmentContext* ctx, const Material* surfaceMaterial) {
  const MarkMaterialInfo* surf = Services()->material(surfaceMaterial);
  const MarkMaterialInfo* mark = Services()->material(ctx->material);
  if (!surf || !mark) return false;
  if (surf->flags & 0x05) return false;
  // The surface must have every mask bit the mark asks for. A mark mask of 6 accepts a surface
  // mask of 7, but not 4, since 6 & 4 is 4. A mark mask of 0 accepts all masks.
  return (mark->surfaceMask & surf->surfaceMask) == mark->surfaceMask;
}

// The batch ends: the callback sees it when it holds anything.
void EndBatch(MarkFragmentContext* ctx, const float* origin, const float* axis1) {
  // The next batch is written over the same buffers from index 0, so the callback must use or copy
  // the data before it returns.
  if (ctx->triCount && ctx->vertCount && ctx->callback)
    ctx->callback(ctx->user, ctx->triCount, ctx->tris, ctx->vertCount, ctx->verts, origin, axis1);
  ctx->triCount = 0;
  ctx->vertCount = 0;
  ctx->layerFound = false;
}

// Neutral values for slots that no layer fills: scale 1, coordinates 0, blend 0. The vertex buffer
// is reused between batches and would otherwise show older values.
void ClearLayers(MarkVertex* v) {
  for (int32_t s = 0; s < R_MARK_LAYERS; ++s) {
    v->layerScale[s] = 1.0f;
    v->layerCoord[s][0] = v->layerCoord[s][1] = 0.0f;
    v->layerBlend[s] = 0;
  }
}

// Clips the triangle to the six planes; the polygon's count (0 when nothing is left).
int32_t ClipTriangle(const float* a, const float* b, const float* c, const MarkPlane* planes,
                     float (*poly)[6]) {
  // Each row is a position followed by the weights of the three source corners. Corner i starts
  // with weight 1 for itself, and clipping interpolates all six numbers, so each output vertex
  // knows how to mix any attribute of the source triangle. The extra row is room the clipper may
  // write before it caps its count.
  float work[2][R_MARK_CLIP_MAX_VERTS + 1][6] = {};
  const float* corners[3] = {a, b, c};
  for (int32_t i = 0; i < 3; ++i) {
    for (int32_t k = 0; k < 3; ++k) work[0][i][k] = corners[i][k];
    work[0][i][3 + i] = 1.0f;
  }
  int32_t n = 3;
  int32_t cur = 0;
  // The two buffers swap roles after each plane, since the clipper cannot write over its input.
  // The loop stops early once nothing is left.
  for (int32_t p = 0; p < 6 && n > 0; ++p) {
    n = R_ClipPolygonToPlane(work[cur], n, &planes[p], work[cur ^ 1]);
    cur ^= 1;
  }
  for (int32_t i = 0; i < n; ++i) std::memcpy(poly[i], work[cur][i], sizeof poly[i]);
  return n;
}

// Space for a polygon of n vertices: n vertices and three slots per new triangle.
bool HasSpace(const MarkFragmentContext* ctx, int32_t n) {
  // Callers must have dropped polygons with n below 3, because n - 2 is converted to unsigned and
  // would wrap for n = 1. A pentagon asks for 5 vertices and 9 triangle slots.
  return ctx->vertCount + static_cast<uint32_t>(n) <= ctx->vertCapacity &&
         ctx->triCount + 3u * static_cast<uint32_t>(n - 2) <= ctx->triCapacity;
}

// Writes the triangles of a polygon whose vertices are already in place at base.
void WriteTriangles(MarkFragmentContext* ctx, uint32_t base, int32_t n) {
  // Makes a fan around the first vertex, which relies on the clipped polygon being convex. With
  // base 10 and n 5 the triangles are (11, 12, 10), (12, 13, 10) and (13, 14, 10).
  for (int32_t k = 2; k < n; ++k) {
    MarkTriangle& t = ctx->tris[ctx->triCount++];
    t.indices[0] = static_cast<uint16_t>(base + k - 1);
    t.indices[1] = static_cast<uint16_t>(base + k);
    t.indices[2] = static_cast<uint16_t>(base);
    // The info is copied, so later changes to the context's info do not reach triangles already
    // written.
    t.info = ctx->info;
  }
  // Vertices count as part of the batch only from here; until then the caller has just filled the
  // space beyond vertCount.
  ctx->vertCount = base + static_cast<uint32_t>(n);
}

// A layer present on a surface, in layer order, with where its values come from.
struct PresentLayer {
  int32_t layer;
  // Points into the material's slot data and is not owned.
  const float* params;
  int32_t slot;     // output layer slot
  int32_t fromRecord;  // -1: the base vertex; else the order among record-read layers
};

// A result with count 0 means the surface is written without layer values.
struct LayerSetup {
  int32_t m;  // matched constants
  int32_t count;
  PresentLayer layers[kLayerKinds];
};

void LayerValues(const MarkWorld* w, const MarkWorldSurface* surf, const MarkMaterialInfo* mat, uint32_t vertex,
                 const PresentLayer& L, float* coord, float* scale, float* blend) {
  const MarkWorldVertex& v = w->verts[vertex];
  // The base layer lives in the world vertex itself. Its blend comes from the fourth component of
  // the packed normal, brought to the 0..255 range that record blends have.
  if (L.fromRecord < 0) {
    coord[0] = v.baseTexCoord[0], coord[1] = v.baseTexCoord[1];
    *scale = std::fabs(v.baseScale);
    float n[3];
    float fourth = 0.0f;
    Com_DecodePackedNormal(v.packedNormal, n, &fourth);
    *blend = fourth * 255.0f;
    return;
  }
  // These defaults stay wherever the record has no such field or the format has no records at all.
  coord[0] = coord[1] = 0.0f;
  *scale = 1.0f;
  *blend = 0.0f;
  const uint8_t f = mat->layerFormat;
  const uint32_t stride = R_LayerRecordStride(f);
  if (!w->layerRecords || stride == 0) return;
  // Records are numbered from the surface's first vertex, while vertex is an index into the whole
  // world array.
  const uint8_t* rec = w->layerRecords + surf->layerRecordStart + (vertex - surf->firstVertex) * stride;
  // Only what lies within the vertex's record is read.
  const uint32_t coordAt = 8u * static_cast<uint32_t>(L.layer - 1);
  // Layer 1 has its coordinates at byte 0, layer 2 at byte 8, and so on. Layer 0 has none in the
  // record, and the test on the layer also keeps the wrapped offset it would produce from being
  // used.
  if (L.layer >= 1 && coordAt + 8 <= stride) std::memcpy(coord, rec + coordAt, 8);
  // Scales and blend bytes are numbered by order among record-read layers, not by layer number.
  // Where the scale offset equals the stride, as in format 1 with 8 and 8, the test fails and the
  // default scale of 1 remains.
  const uint32_t scaleAt = R_LayerRecordScaleOffset(f) + 4u * static_cast<uint32_t>(L.fromRecord);
  if (scaleAt + 4 <= stride) std::memcpy(scale, rec + scaleAt, 4);
  const uint32_t byteAt = R_LayerRecordByteOffset(f) + static_cast<uint32_t>(L.fromRecord);
  if (byteAt + 1 <= stride) *blend = rec[byteAt];
}

// Finds which layers a material has and assigns each an output slot, and also writes the layer
// records and the layered source into the context's info. The info must therefore be prepared
// before the call, and triangles written after it pick up the result.
LayerSetup SetupLayers(MarkFragmentContext* ctx, const MarkMaterialInfo* mat) {
  LayerSetup ls{};
  if (!mat || !mat->layered) return ls;
  // A layer counts as present when a slot with its hash exists; the first match wins if several
  // slots share the hash.
  const float* slotParams[kLayerKinds] = {};
  for (uint32_t i = 0; i < mat->slotCount; ++i)
    for (int32_t L = 0; L < kLayerKinds; ++L)
      if (mat->slots[i].nameHash == kLayerSlotHashes[L] && !slotParams[L]) slotParams[L] = mat->slots[i].params;
  bool any = false;
  for (int32_t L = 0; L < kLayerKinds; ++L) any = any || slotParams[L];
  if (any && !ctx->layerFound) {
    // The batch becomes a layered one, including what it already holds.
    ctx->layerFound = true;
    ctx->info.source = MARK_SOURCE_LAYERED;
    for (uint32_t t = 0; t < ctx->triCount; ++t) ctx->tris[t].info.source = MARK_SOURCE_LAYERED;
  } else if (any) {
    ctx->info.source = MARK_SOURCE_LAYERED;
  }
  uint64_t values[kLayerKinds] = {};
  // Stopping at R_MARK_LAYERS matches keeps m, and with it the slot numbers taken modulo m, within
  // the output arrays.
  for (uint32_t i = 0; i < mat->constCount && ls.m < R_MARK_LAYERS; ++i) {
    if (mat->consts[i].kind != kLayerConstKind) continue;
    for (int32_t L = 0; L < kLayerKinds; ++L) {
      if (mat->consts[i].nameHash != kLayerConstHashes[L]) continue;
      values[L] = mat->consts[i].value;
      ++ls.m;
      break;
    }
  }
  // Without matched constants there is no slot count, and the modulo below would divide by zero.
  if (ls.m == 0) return ls;
  // The slots are a rotation that starts at the material's base layer. With m = 3 and baseLayer 1,
  // three present layers get slots 1, 2 and 0; baseLayer 3 counts as 0 and gives 0, 1 and 2.
  const int32_t base = mat->baseLayer == ls.m ? 0 : mat->baseLayer;
  int32_t e = 0;
  int32_t fromRecord = 0;
  for (int32_t L = 0; L < kLayerKinds; ++L) {
    if (!slotParams[L]) continue;
    PresentLayer& p = ls.layers[ls.count++];
    p.layer = L;
    p.params = slotParams[L];
    p.slot = (base + e) % ls.m;
    // Only the first present layer can come from the base vertex, and it does so when it is layer
    // 0 or the format is 0. For a nonzero format, layers 0, 2, 3 give -1, 0, 1, while layers 1, 2
    // give 0, 1.
    p.fromRecord = (e == 0 && (mat->layerFormat == 0 || L == 0)) ? -1 : fromRecord++;
    MarkLayerRecord& r = ctx->info.layers[p.slot];
    r.value = values[L];
    std::memcpy(r.params, p.params, sizeof r.params);
    ++e;
  }
  return ls;
}

// Clips one surface's triangles and appends them to the current batch. Planes and direction must
// be in the space of the surface's vertices: world space for the world, the brush's own frame for
// a brush model. It returns false only when the output is full; a skipped surface returns true.
bool R_MarkWorldSurface(MarkFragmentContext* ctx, const MarkWorldSurface* surf, const MarkPlane* planes,
                      const float* direction) {
  const MarkWorld* w = s_world;
  if (ctx->skipType31 && surf->surfaceType == 31) return true;
  // Slots this surface does not set must not keep the previous surface's layer values.
  std::memset(ctx->info.layers, 0, sizeof ctx->info.layers);
  ctx->info.surfaceType = surf->surfaceType;
  ctx->info.flags = surf->markAllowed;
  ctx->info.value = surf->value;
  const MarkMaterialInfo* mat = Services()->material(surf->material);
  const LayerSetup ls = SetupLayers(ctx, mat);
  const uint32_t batchVerts = ctx->vertCount;
  for (uint32_t t = 0; t < surf->triCount; ++t) {
    uint32_t vi[3];
    // Stored indices are relative to the surface's first vertex.
    for (int32_t k = 0; k < 3; ++k) vi[k] = surf->firstVertex + w->indices[surf->firstIndex + 3 * t + k];
    const MarkWorldVertex* src[3] = {&w->verts[vi[0]], &w->verts[vi[1]], &w->verts[vi[2]]};
    if (R_MarkRejectTriangle(src[0]->xyz, src[1]->xyz, src[2]->xyz, direction)) continue;
    float poly[R_MARK_CLIP_MAX_VERTS][6];
    const int32_t n = ClipTriangle(src[0]->xyz, src[1]->xyz, src[2]->xyz, planes, poly);
    if (n < 3) continue;
    // Checked before any write, so a polygon goes in whole or not at all.
    if (!HasSpace(ctx, n)) return false;
    float normals[3][3];
    for (int32_t k = 0; k < 3; ++k) Com_DecodePackedNormal(src[k]->packedNormal, normals[k], nullptr);
    // Per source vertex and present layer: coordinates, scale and blend byte.
    float coord[3][kLayerKinds][2], scale[3][kLayerKinds], blend[3][kLayerKinds];
    float totals[3] = {0.0f, 0.0f, 0.0f};
    for (int32_t k = 0; k < 3; ++k)
      for (int32_t l = 0; l < ls.count; ++l) {
        LayerValues(w, surf, mat, vi[k], ls.layers[l], coord[k][l], &scale[k][l], &blend[k][l]);
        // The fourth parameter reduces a layer's share of the coverage: at 0.25, a blend of 255
        // adds 0.75 and a blend of 0 adds nothing. The sum may pass 1 and is clamped where it is
        // used.
        const float opacity = std::clamp(1.0f - ls.layers[l].params[3], 0.0f, 1.0f);
        totals[k] += opacity * blend[k][l] / 255.0f;
      }
    const uint32_t base = ctx->vertCount;
    for (int32_t i = 0; i < n; ++i) {
      // The three corner weights follow the position in each polygon row.
      const float* wt = poly[i] + 3;
      MarkVertex& v = ctx->verts[base + i];
      std::memcpy(v.xyz, poly[i], sizeof v.xyz);
      float nrm[3] = {0.0f, 0.0f, 0.0f};
      for (int32_t c = 0; c < 2; ++c)
        v.texCoord[c] = wt[0] * src[0]->texCoord[c] + wt[1] * src[1]->texCoord[c] + wt[2] * src[2]->texCoord[c];
      for (int32_t c = 0; c < 3; ++c) nrm[c] = wt[0] * normals[0][c] + wt[1] * normals[1][c] + wt[2] * normals[2][c];
      // A weighted sum of unit normals is shorter than 1 unless they agree, so it is brought back
      // to unit length.
      Math_Vec3Normalize(nrm);
      std::memcpy(v.normal, nrm, sizeof v.normal);
      ClearLayers(&v);
      for (int32_t l = 0; l < ls.count; ++l) {
        const int32_t s = ls.layers[l].slot;
        float b = 0.0f;
        // The sums must start at 0, not at the neutral scale of 1 from ClearLayers. If two layers
        // share a slot, the later one replaces the earlier.
        v.layerScale[s] = 0.0f;
        v.layerCoord[s][0] = v.layerCoord[s][1] = 0.0f;
        for (int32_t k = 0; k < 3; ++k) {
          v.layerCoord[s][0] += wt[k] * coord[k][l][0];
          v.layerCoord[s][1] += wt[k] * coord[k][l][1];
          v.layerScale[s] += wt[k] * scale[k][l];
          b += wt[k] * blend[k][l];
        }
        v.layerBlend[s] = static_cast<uint8_t>(std::clamp(std::lround(b), 0l, 255l));
      }
      if (ls.count > 0) {
        // Pulled toward the surface by how much the layers cover it.
        const float P = std::clamp(wt[0] * totals[0] + wt[1] * totals[1] + wt[2] * totals[2], 0.0f, 1.0f);
        float pull[3] = {0.0f, 0.0f, 0.0f};
        for (int32_t k = 0; k < 3; ++k) {
          const float d[3] = {v.xyz[0] - src[k]->xyz[0], v.xyz[1] - src[k]->xyz[1], v.xyz[2] - src[k]->xyz[2]};
          // This is the height of the new vertex over corner k's tangent plane, times that
          // corner's weight. It is 0 at the corner itself, and across a flat triangle whose
          // normals are perpendicular to it, so only curved surfaces move.
          const float X = Dot(d, normals[k]) * wt[k];
          for (int32_t c = 0; c < 3; ++c) pull[c] += X * normals[k][c];
        }
        // Applied after all three corners are summed, because each height must be measured from
        // the unmoved clipped position.
        for (int32_t c = 0; c < 3; ++c) v.xyz[c] -= 0.75f * P * pull[c];
      }
    }
    WriteTriangles(ctx, base, n);
  }
  // A layered surface that wrote nothing into an empty batch takes its layered mark back, so
  // unlayered surfaces that follow are not stored as layered.
  if (ctx->info.source == MARK_SOURCE_LAYERED && ctx->vertCount == batchVerts && batchVerts == 0) {
    ctx->info.source = MARK_SOURCE_WORLD;
    ctx->layerFound = false;
  }
  return true;
}

// Gathers the candidate surfaces touching the mark's sphere, filters them by material, and puts
// all of them into one batch. A null candidate set gives no surfaces.
bool MarkWorldSurfaces(MarkFragmentContext* ctx) {
  const MarkWorld* w = s_world;
  ctx->info = {};
  const LightSphere sphere{{ctx->origin[0], ctx->origin[1], ctx->origin[2]}, ctx->radius, ctx->radiusSq};
  uint32_t surfs[R_MARK_MAX_WORLD_SURFS];
  // The filter passed below is a lambda without captures, so the context travels through the user
  // pointer.
  struct Filter {
    MarkFragmentContext* ctx;
  } filter{ctx};
  const uint32_t n = ctx->candidateSurfaces
                         ? R_GatherWorldSurfacesInSphere(
                               &sphere, ctx->candidateSurfaces, w->surfaceCount, w->surfaceBounds,
                               [](uint32_t s, const void* user) {
                                 const MarkFragmentContext* c = static_cast<const Filter*>(user)->ctx;
                                 return MaterialMarkable(c, s_world->surfaces[s].material);
                               },
                               &filter, surfs, R_MARK_MAX_WORLD_SURFS)
                         : 0;
  for (uint32_t i = 0; i < n; ++i) {
    const MarkWorldSurface* surf = &w->surfaces[surfs[i]];
    if (ctx->flaggedOnly && !surf->markAllowed) continue;
    if (!R_MarkWorldSurface(ctx, surf, ctx->planes, ctx->axis[0])) return false;
  }
  EndBatch(ctx, ctx->origin, ctx->axis[1]);
  return true;
}

// Emits one batch per queued brush, in the brush's own space. The planes and direction are moved
// into that space once, which avoids transforming every vertex.
bool MarkBrushModels(MarkFragmentContext* ctx) {
  for (int32_t b = 0; b < ctx->brushCount; ++b) {
    const MarkEntity& e = ctx->brushes[b];
    ctx->info = {};
    ctx->info.source = MARK_SOURCE_BRUSH;
    ctx->info.sourceIndex = static_cast<uint16_t>(e.entnum);
    float m[12];
    float axis[3][3], origin[3];
    Services()->poseTransform(e.pose, axis, origin);
    std::memcpy(m, axis, sizeof axis);
    std::memcpy(m + 9, origin, sizeof origin);
    MarkPlane local[6];
    for (int32_t p = 0; p < 6; ++p) local[p] = PlaneToLocal(m, ctx->planes[p]);
    float dir[3];
    // Dotting with the axis rows undoes the rotation, which is exact for perpendicular unit rows.
    for (int32_t k = 0; k < 3; ++k) dir[k] = Dot(ctx->axis[0], m + 3 * k);
    uint32_t first = 0, count = 0;
    Services()->brushSurfaces(e.obj, &first, &count);
    for (uint32_t s = first; s < first + count && s < s_world->surfaceCount; ++s) {
      const MarkWorldSurface* surf = &s_world->surfaces[s];
      if (!MaterialMarkable(ctx, surf->material)) continue;
      if (!R_MarkWorldSurface(ctx, surf, local, dir)) return false;
    }
    float inv[12];
    // If the pose cannot be inverted, the callback receives zeros for the origin and axis.
    float lo[3] = {0, 0, 0}, la[3] = {0, 0, 0};
    if (Invert(m, inv)) {
      ToWorld(inv, ctx->origin, lo);
      DirToWorld(inv, ctx->axis[1], la);
    }
    EndBatch(ctx, lo, la);
  }
  return true;
}

// What a model's triangle visit writes with.
struct ModelVisit {
  MarkFragmentContext* ctx;
  const float* toWorld;  // null: positions stay in the visited frame
  const MarkPlane* planes;
  const float* direction;
  const float* normalAxis;  // null: the weighted normal as it is
  // Set when the output ran out, so the caller can tell that from a visit that ended normally.
  bool full;
};

// Visitor for one model or glass triangle: rejects, clips and appends it. Returning true asks for
// the next triangle, also after a rejected one; false means the output is full.
bool WriteModelTriangle(void* user, const MarkModelVertex* a, const MarkModelVertex* b, const MarkModelVertex* c) {
  ModelVisit* mv = static_cast<ModelVisit*>(user);
  MarkFragmentContext* ctx = mv->ctx;
  const MarkModelVertex* src[3] = {a, b, c};
  float pos[3][3];
  for (int32_t k = 0; k < 3; ++k) {
    if (mv->toWorld)
      ToWorld(mv->toWorld, src[k]->xyz, pos[k]);
    else
      std::memcpy(pos[k], src[k]->xyz, sizeof pos[k]);
  }
  if (R_MarkRejectTriangle(pos[0], pos[1], pos[2], mv->direction)) return true;
  float poly[R_MARK_CLIP_MAX_VERTS][6];
  const int32_t n = ClipTriangle(pos[0], pos[1], pos[2], mv->planes, poly);
  if (n < 3) return true;
  if (!HasSpace(ctx, n)) {
    mv->full = true;
    return false;
  }
  const uint32_t base = ctx->vertCount;
  for (int32_t i = 0; i < n; ++i) {
    const float* wt = poly[i] + 3;
    MarkVertex& v = ctx->verts[base + i];
    std::memcpy(v.xyz, poly[i], sizeof v.xyz);
    v.texCoord[0] = v.texCoord[1] = 0.0f;
    float nrm[3];
    for (int32_t k = 0; k < 3; ++k)
      nrm[k] = wt[0] * src[0]->normal[k] + wt[1] * src[1]->normal[k] + wt[2] * src[2]->normal[k];
    if (mv->normalAxis)
      DirToWorld(mv->normalAxis, nrm, v.normal);
    else
      std::memcpy(v.normal, nrm, sizeof v.normal);
    ClearLayers(&v);
  }
  WriteTriangles(ctx, base, n);
  return true;
}

// Writes static model triangles in world space, one batch per model instance. Surfaces of one
// instance share a batch, and each triangle's own info tells them apart.
bool MarkStaticModels(MarkFragmentContext* ctx) {
  for (int32_t i = 0; i < ctx->smodelCount; ++i) {
    const uint16_t index = ctx->smodels[i];
    const MarkStaticModel& sm = s_world->smodels[index];
    const MarkModelInfo* info = Services()->model(sm.model);
    if (!info || info->markByte < 0) continue;
    // The instance matrix: scaled axis rows and the origin.
    float m[12];
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t k = 0; k < 3; ++k) m[3 * r + k] = sm.axis[r][k] * sm.scale;
    std::memcpy(m + 9, sm.origin, sizeof sm.origin);
    // Normals are turned by the unscaled axis, so the instance scale does not change their length.
    // The translation part stays unset because DirToWorld does not read it.
    float unit[12];
    std::memcpy(unit, sm.axis, sizeof sm.axis);
    // Guards the divisions below against a zero scale.
    const float scale = sm.scale != 0.0f ? sm.scale : 1.0f;
    float centre[3];
    const float d[3] = {ctx->origin[0] - sm.origin[0], ctx->origin[1] - sm.origin[1], ctx->origin[2] - sm.origin[2]};
    // The mark's bounds go into the model's unscaled space, where the triangle visit takes its
    // box. For an unrotated model at x = 100 with scale 2, a mark at x = 110 with radius 8 has
    // centre 5 and half size 4.
    for (int32_t k = 0; k < 3; ++k) centre[k] = Dot(d, sm.axis[k]) / scale;
    const float half = ctx->radius / scale;
    const float boxMin[3] = {centre[0] - half, centre[1] - half, centre[2] - half};
    const float boxMax[3] = {centre[0] + half, centre[1] + half, centre[2] + half};
    const uint32_t surfaces = std::min<uint32_t>(info->surfaceCount, 257);
    for (uint32_t s = 0; s < surfaces; ++s) {
      const MarkModelSurface& surf = info->surfaces[s];
      if (!MaterialMarkable(ctx, surf.material)) continue;
      ctx->info = {};
      ctx->info.source = MARK_SOURCE_STATIC_MODEL;
      ctx->info.surfaceType = 31;
      ctx->info.sourceIndex = index;
      ctx->info.subIndex = static_cast<uint8_t>(s);
      ctx->info.flags = sm.flagsByte;
      ctx->info.value = sm.lightSet;
      for (uint32_t g = 0; g < surf.groupCount; ++g) {
        ModelVisit mv{ctx, m, ctx->planes, ctx->axis[0], unit, false};
        if (!Services()->visitTriangles(sm.model, s, g, boxMin, boxMax, WriteModelTriangle, &mv) || mv.full)
          return false;
      }
    }
    EndBatch(ctx, ctx->origin, ctx->axis[1]);
  }
  return true;
}

bool HiddenBone(const uint32_t* hidden, uint32_t bone) {
  // Bits run from the top of each word: bone 0 is 0x80000000 of word 0, and bone 33 is 0x40000000
  // of word 1. The eight words cover 256 bones, so higher numbers count as not hidden and are
  // never looked up.
  return bone < 256 && (hidden[bone >> 5] & (0x80000000u >> (bone & 31)));
}

constexpr uint32_t kMaxBones = 256;

// Marks an animated object one bone group at a time. Vertices stay in the model's base pose space
// and the planes are brought to them, so the stored mark does not depend on the current pose. Each
// group ends its own batch because the local origin and axis handed to the callback differ per
// bone.
bool MarkAnimated(MarkFragmentContext* ctx, const MarkEntity& e, bool special) {
  // Kept per thread because 256 bones of 48 bytes, 12288 bytes in all, are a lot for the stack.
  // The next call on the same thread overwrites it.
  static thread_local float bones[kMaxBones][12];
  uint32_t hidden[8] = {};
  const uint32_t boneCount = Services()->poseBones(e.obj, e.pose, bones, kMaxBones, hidden);
  if (boneCount == 0) return true;
  const XModel* models[32];
  const int32_t modelCount = Services()->dobjModels(e.obj, models, 32);
  uint32_t boneOffset = 0;
  for (int32_t mi = 0; mi < modelCount; ++mi) {
    const MarkModelInfo* info = Services()->model(models[mi]);
    if (!info) continue;
    const uint32_t first = boneOffset;
    // Advanced before the markByte test, so a model that takes no marks still uses up its bone
    // range and the following models find their own bones.
    boneOffset += info->boneCount;
    if (info->markByte < 0) continue;
    for (uint32_t s = 0; s < info->surfaceCount; ++s) {
      const MarkModelSurface& surf = info->surfaces[s];
      if (!MaterialMarkable(ctx, surf.material) || (surf.firstByte & 0x04)) continue;
      for (uint32_t g = 0; g < surf.groupCount; ++g) {
        const uint32_t localBone = surf.groupBones[g];
        const uint32_t bone = first + localBone;
        // The first two tests keep the index inside the posed bones and inside this model's base
        // matrices.
        if (bone >= boneCount || localBone >= info->boneCount || HiddenBone(hidden, bone)) continue;
        ctx->info = {};
        ctx->info.source = MARK_SOURCE_ANIMATED;
        // For animated sources this field carries the bone number in the whole object. It fits,
        // since at most 256 bones are requested.
        ctx->info.surfaceType = static_cast<uint8_t>(bone);
        ctx->info.sourceIndex = static_cast<uint16_t>(special ? (ctx->tag & 0xFF) : e.entnum);
        // The special object's values start at 128 and leave 32 model numbers for each of four tag
        // values: tag 6 with model 1 gives 128 + 64 + 1 = 193. Ordinary objects store just the
        // model number, below 32.
        ctx->info.subIndex = static_cast<uint8_t>(special ? 128 + 32 * (ctx->tag % 4) + mi : mi);
        // Model space to world: the inverse base pose, then the bone (moved off the view origin).
        float boneWorld[12];
        std::memcpy(boneWorld, bones[bone], sizeof boneWorld);
        // The posed bones are relative to the view origin, while the mark's origin and planes are
        // in world space.
        for (int32_t k = 0; k < 3; ++k) boneWorld[9 + k] += ctx->viewOrigin[k];
        float invBase[12];
        if (!info->baseMatrices || !Invert(info->baseMatrices[localBone], invBase)) continue;
        float T[12], Tinv[12];
        Compose(invBase, boneWorld, T);
        if (!Invert(T, Tinv)) continue;
        MarkPlane local[6];
        for (int32_t p = 0; p < 6; ++p) local[p] = PlaneToLocal(T, ctx->planes[p]);
        float dir[3];
        for (int32_t k = 0; k < 3; ++k) dir[k] = Dot(ctx->axis[0], T + 3 * k);
        // The local origin and axis are scratch fields of the context, overwritten for each bone
        // group and passed on when the batch ends.
        ToWorld(Tinv, ctx->origin, ctx->localOrigin);
        DirToWorld(Tinv, ctx->axis[1], ctx->localAxis1);
        const float boxMin[3] = {ctx->localOrigin[0] - ctx->radius, ctx->localOrigin[1] - ctx->radius,
                                 ctx->localOrigin[2] - ctx->radius};
        const float boxMax[3] = {ctx->localOrigin[0] + ctx->radius, ctx->localOrigin[1] + ctx->radius,
                                 ctx->localOrigin[2] + ctx->radius};
        ModelVisit mv{ctx, nullptr, local, dir, nullptr, false};
        if (!Services()->visitTriangles(models[mi], s, g, boxMin, boxMax, WriteModelTriangle, &mv) || mv.full)
          return false;
        EndBatch(ctx, ctx->localOrigin, ctx->localAxis1);
      }
    }
  }
  return true;
}

// Clips the faces of nearby glass pieces in world space, one batch per piece. A failed gather or
// face build ends the stage.
bool MarkGlass(MarkFragmentContext* ctx) {
  uint16_t pieces[R_MARK_MAX_GLASS_PIECES];
  int32_t count = 0;
  if (!Services()->gatherGlass(ctx->origin, ctx->radius, pieces, R_MARK_MAX_GLASS_PIECES, &count)) return false;
  count = std::clamp(count, 0, R_MARK_MAX_GLASS_PIECES);
  for (int32_t i = 0; i < count; ++i) {
    if (!MaterialMarkable(ctx, Services()->glassMaterial(pieces[i]))) continue;
    uint16_t tris[R_MARK_GLASS_TRIS * 3];
    float verts[R_MARK_GLASS_VERTS][3];
    uint32_t triCount = 0;
    float normal[3] = {0, 0, 0};
    if (!Services()->glassTriangles(pieces[i], ctx->axis, tris, R_MARK_GLASS_TRIS, verts, R_MARK_GLASS_VERTS,
                                    &triCount, normal))
      return false;
    ctx->info = {};
    ctx->info.source = MARK_SOURCE_GLASS;
    ctx->info.sourceIndex = pieces[i];
    for (uint32_t t = 0; t < std::min(triCount, R_MARK_GLASS_TRIS); ++t) {
      MarkModelVertex v[3];
      bool valid = true;
      for (int32_t k = 0; k < 3; ++k) {
        const uint16_t vi = tris[3 * t + k];
        // A triangle with an index outside the vertex buffer is skipped; the piece's other
        // triangles are still written.
        valid = valid && vi < R_MARK_GLASS_VERTS;
        if (!valid) break;
        std::memcpy(v[k].xyz, verts[vi], sizeof v[k].xyz);
        // All corners take the piece's one face normal, so the clipped vertices have it too.
        std::memcpy(v[k].normal, normal, sizeof normal);
      }
      if (!valid) continue;
      ModelVisit mv{ctx, nullptr, ctx->planes, ctx->axis[0], nullptr, false};
      // A false result here can only mean full output, so the visit's full flag needs no separate
      // test.
      if (!WriteModelTriangle(&mv, &v[0], &v[1], &v[2])) return false;
    }
    EndBatch(ctx, ctx->origin, ctx->axis[1]);
  }
  return true;
}
}  // namespace

#include "core/math.h"
#include "fx/glass_draw.h"
#include "fx/glass_shatter.h"
#include "renderer/scene/r_mark_pending.h"
#include "ui/client/cg_pose.h"

void R_MarkPoseTransform(const EntityPose* pose, float axis[3][3], float origin[3]) {
  float angles[3];
  CG_GetPoseAngles(pose, angles);
  CG_GetPoseOrigin(pose, origin);
  Math_AnglesToAxisFast(angles, axis);
}

namespace {
// A piece's face for a mark, wound for the side the mark is projected from.
bool GlassMarkTriangles(uint32_t piece, const float (*axis)[3], uint16_t* tris, uint32_t maxTris, float (*verts)[3],
                        uint32_t maxVerts, uint32_t* triCount, float* normal) {
  // The builder counts indices while the services count triangles, so the limit is multiplied by 3
  // going in and the result divided by 3 coming out.
  uint32_t indexCount = 0, positionCount = 0;
  if (!Glass_BuildMarkGeometry(piece, axis[0], tris, maxTris * 3, verts, maxVerts, &indexCount, &positionCount, normal))
    return false;
  *triCount = indexCount / 3;
  return true;
}

const MarkServices* DefaultServices() {
  // The initialisers are matched to the fields by position, so their order must follow the
  // declaration of MarkServices.
  static const MarkServices services = {
      R_MarkMaterialInfo,     R_MarkModelInfo,    R_MarkVisitModelTriangles, R_MarkPoseTransform,
      R_MarkBrushSurfaces,    R_MarkDObjModels,   R_MarkPoseBones,           Glass_FindPiecesInSphere,
      Glass_GetPieceMaterial, GlassMarkTriangles,
  };
  return &services;
}
}  // namespace

void R_SetMarkWorld(const MarkWorld* world) { s_world = world; }
const MarkWorld* R_GetMarkWorld() { return s_world; }
void R_SetMarkServicesForTest(const MarkServices* services) { s_services = services; }

// Unknown formats give a stride of 0, which LayerValues takes as having no record and answers with
// default values.
uint32_t R_LayerRecordStride(uint8_t f) { return f < 16 ? kStride[f] : f == 233 ? 120 : 0; }
uint32_t R_LayerRecordScaleOffset(uint8_t f) { return f < 16 ? kScaleOffset[f] : f == 233 ? 84 : 0; }
uint32_t R_LayerRecordByteOffset(uint8_t f) { return f < 16 ? kByteOffset[f] : f == 233 ? 112 : 0; }

// Keeps the part of a convex polygon on the side the normal points to. The in and out arrays must
// be different, and out needs R_MARK_CLIP_MAX_VERTS + 1 rows.
int32_t R_ClipPolygonToPlane(const float (*in)[6], int32_t count, const MarkPlane* plane, float (*out)[6]) {
  float dist[R_MARK_CLIP_MAX_VERTS + 1];
  int32_t side[R_MARK_CLIP_MAX_VERTS + 1];
  count = std::min(count, R_MARK_CLIP_MAX_VERTS + 1);
  bool front = false, behind = false;
  for (int32_t i = 0; i < count; ++i) {
    dist[i] = Dot(plane->normal, in[i]) - plane->dist;
    // Points within half a unit of the plane count as on it. They are kept where they are, which
    // avoids tiny slivers, so a result may reach up to half a unit past the plane.
    side[i] = dist[i] > 0.5f ? 1 : dist[i] < -0.5f ? -1 : 0;
    front = front || side[i] == 1;
    behind = behind || side[i] == -1;
  }
  // A polygon with no vertex clearly in front is dropped, including one that lies in the plane.
  if (!front) return 0;
  if (!behind) {
    for (int32_t i = 0; i < count; ++i) std::memcpy(out[i], in[i], sizeof out[i]);
    return count;
  }
  int32_t n = 0;
  for (int32_t i = 0; i < count && n <= R_MARK_CLIP_MAX_VERTS; ++i) {
    if (side[i] >= 0) std::memcpy(out[n++], in[i], sizeof out[0]);
    const int32_t j = (i + 1) % count;
    // Only an edge running from clearly in front to clearly behind, or back, gets a new vertex. If
    // one end is on the plane, that end is already the cut.
    if (side[i] != 0 && side[j] != 0 && side[j] != side[i] && n <= R_MARK_CLIP_MAX_VERTS) {
      // Distances of 3 and -1 give t = 0.75, three quarters of the way to the next vertex. The
      // signs differ, so the divisor is never 0.
      const float t = dist[i] / (dist[i] - dist[j]);
      for (int32_t k = 0; k < 6; ++k) out[n][k] = in[i][k] + t * (in[j][k] - in[i][k]);
      ++n;
    }
  }
  return std::min(n, R_MARK_CLIP_MAX_VERTS);
}

// Rejects triangles facing away from f and those seen too close to edge-on. The winding matters: N
// is (a - b) x (c - b).
bool R_MarkRejectTriangle(const float* a, const float* b, const float* c, const float* f) {
  const float ab[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  const float cb[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
  float N[3];
  Cross(ab, cb, N);
  const float g = Dot(N, f);
  // Comparing squares avoids normalising N. With f of unit length it requires cos * cos of at
  // least 0.0076, which rejects normals more than about 85 degrees from f. A zero-area triangle
  // gives 0 on both sides and passes.
  return g < 0.0f || 0.0076f * Dot(N, N) > g * g;
}

// Prepares the context for one kind of target. The origin, radius, radiusSq and candidate lists
// are read here and must already be set. The queues are emptied too, so brushes and objects must
// be added after this call.
void R_MarkFragmentsBegin(MarkFragmentContext* ctx, int32_t kind, const float (*axis)[3], const float* viewOrigin,
                          const Material* material, bool noStaticModels, int32_t tag) {
  std::memcpy(ctx->axis, axis, sizeof ctx->axis);
  std::memcpy(ctx->viewOrigin, viewOrigin, sizeof ctx->viewOrigin);
  ctx->material = material;
  const MarkMaterialInfo* mat = Services()->material(material);
  // A material without info gets flags of 0 here, and MaterialMarkable later refuses its surfaces.
  const uint8_t flags = mat ? mat->flags : 0;
  ctx->skipType31 = (flags >> 1) & 1;
  ctx->flaggedOnly = (flags >> 4) & 1;
  ctx->kind = kind;
  ctx->tag = tag;
  // Each axis gives two planes facing inward. For an axis distance of 100 and radius 8, the
  // distances are 92 and -108, which keep points from 92 to 108 along that axis.
  for (int32_t k = 0; k < 3; ++k) {
    const float d = Dot(ctx->axis[k], ctx->origin);
    MarkPlane& pos = ctx->planes[2 * k];
    MarkPlane& neg = ctx->planes[2 * k + 1];
    for (int32_t c = 0; c < 3; ++c) {
      pos.normal[c] = ctx->axis[k][c];
      neg.normal[c] = -ctx->axis[k][c];
    }
    pos.dist = d - ctx->radius;
    neg.dist = -d - ctx->radius;
  }
  // Kind 0 uses only the brush queue, so the queues for the other kinds are left as they were.
  if (kind == 0) {
    ctx->brushCount = 0;
    return;
  }
  ctx->dobjCount = 0;
  ctx->specialCount = 0;
  ctx->smodelCount = 0;
  if (noStaticModels || !s_world || !ctx->candidateSmodels) return;
  const LightSphere sphere{{ctx->origin[0], ctx->origin[1], ctx->origin[2]}, ctx->radius, ctx->radiusSq};
  const uint32_t n = R_GatherStaticModelsInSphere(
      &sphere, ctx->candidateSmodels, s_world->smodelCount, s_world->smodelBounds,
      [](uint32_t m, const void*) { return s_world->smodels[m].lightingSlot != 1; }, nullptr, ctx->smodels,
      R_MARK_MAX_STATIC_MODELS);
  ctx->smodelCount = static_cast<int32_t>(n);
  // Warns whenever the list is exactly full, since a full list cannot show whether more models
  // were found.
  if (n == R_MARK_MAX_STATIC_MODELS) R_SceneLimitWarning(R_WARN_MARK_STATIC_MODELS, R_MARK_MAX_STATIC_MODELS);
}

// Returns false and adds nothing when the queue is full. Only pointers are stored, so the brush
// and pose must live until generation is done.
bool R_MarkAddBrushModel(MarkFragmentContext* ctx, const void* brush, const EntityPose* pose, int32_t entnum) {
  if (ctx->brushCount >= R_MARK_MAX_BRUSHES) return false;
  ctx->brushes[ctx->brushCount++] = {brush, pose, entnum};
  return true;
}

bool R_MarkAddDObj(MarkFragmentContext* ctx, const void* obj, const EntityPose* pose, int32_t entnum) {
  if (ctx->dobjCount >= R_MARK_MAX_DOBJS) return false;
  ctx->dobjs[ctx->dobjCount++] = {obj, pose, entnum};
  return true;
}

bool R_MarkAddSpecialDObj(MarkFragmentContext* ctx, const void* obj, const EntityPose* pose) {
  if (ctx->specialCount >= 1) return false;
  // The entity number is a placeholder: MarkAnimated identifies the special object by the
  // context's tag instead.
  ctx->special = {obj, pose, 0};
  ctx->specialCount = 1;
  return true;
}

// Runs the stages for the kind chosen in R_MarkFragmentsBegin. The buffers belong to the caller
// and are reused for each batch, and the callback may run several times or not at all.
void R_MarkFragmentsGenerate(MarkFragmentContext* ctx, MarkBatchCallback callback, void* user, uint32_t triCapacity,
                             MarkTriangle* tris, uint32_t vertCapacity, MarkVertex* verts) {
  ctx->callback = callback;
  ctx->user = user;
  ctx->triCapacity = triCapacity;
  ctx->tris = tris;
  ctx->vertCapacity = vertCapacity;
  ctx->verts = verts;
  std::memset(ctx->reserved, 0, sizeof ctx->reserved);
  ctx->triCount = 0;
  ctx->vertCount = 0;
  ctx->layerFound = false;
  if (!s_world) return;
  if (ctx->kind == 0) {
    // A false result means the output ran full, and the remaining stages are skipped.
    if (!MarkWorldSurfaces(ctx)) return;
    MarkBrushModels(ctx);
    return;
  }
  if (!MarkStaticModels(ctx)) return;
  for (int32_t i = 0; i < ctx->dobjCount; ++i)
    if (!MarkAnimated(ctx, ctx->dobjs[i], false)) return;
  if (ctx->specialCount && !MarkAnimated(ctx, ctx->special, true)) return;
  MarkGlass(ctx);
}
