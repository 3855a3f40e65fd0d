/*
 * Hands out room for per-frame vertices, indices, shader arguments and draw surfaces from fixed
 * static buffers, one set per region. A producer claims a region with R_BeginCodeMeshRegion, which
 * copies the shared counts into its CodeMeshRegion. The reserve calls then move only those private
 * cursors, and R_EndCodeMeshRegion writes them back and frees the region. R_MergeCodeMeshSurfs
 * later copies the surfaces, ordered by sort index, into a view's list and empties the region's
 * surface count. R_ResetCodeMeshFrame clears the counts and owners for the next frame.
 */
#include "renderer/scene/r_code_mesh.h"

#include <atomic>
#include <cstring>

#include "database/assets/materials.h"
#include "renderer/backend/r_services.h"
#include "renderer/scene/r_material_fields.h"
#include "renderer/scene/r_scene.h"

namespace {
struct RegionLimits {
  uint32_t surfs, verts, indices, args;
  int32_t surfWarning, vertWarning, indexWarning, argWarning;
};
// Indexed by region: decal, trans, emissive. The kMax sizes below are the largest value of each
// column, so raising a limit here past them would let a reserve run off the end of the RegionStore
// arrays.
constexpr RegionLimits kLimits[CODE_MESH_REGION_COUNT] = {
    {4, 16, 24, 1, 23, 42, 41, 43},
    {32, 128, 192, 32, 24, 45, 44, 46},
    {32, 256, 384, 256, 22, 39, 38, 40},
};
constexpr uint32_t kMaxVerts = 256, kMaxIndices = 384, kMaxArgs = 256, kMaxSurfs = 32;

struct RegionStore {
  alignas(16) uint8_t verts[kMaxVerts * CODE_MESH_VERTEX_SIZE];
  uint16_t indices[kMaxIndices];
  alignas(16) uint8_t args[kMaxArgs * CODE_MESH_ARG_SIZE];
  CodeMeshDrawSurf surfs[kMaxSurfs];
  CodeMeshFrameCounts counts;
  // 0 means free, which is why R_BeginCodeMeshRegion refuses 0 as an owner.
  std::atomic<uint32_t> owner;
};
RegionStore s_regions[CODE_MESH_REGION_COUNT];
int32_t s_techniqueType;
std::atomic<uint32_t> s_nonEffectWarnings;

// A 16-bit index cannot reach past the base by 0x10000: move the base to the first new vertex.
uint16_t Rebase(CodeMeshRegion* rec, uint32_t verts) {
  // Must run before vertCount grows, since both the test and the returned offset use the first new
  // vertex. With vertBase 100 and vertCount 104 the offset is 4, so the producer's local index 2
  // is stored as 6 and reaches vertex 106.
  if (rec->vertCount + verts - rec->vertBase >= 0x10000) rec->vertBase = rec->vertCount;
  return static_cast<uint16_t>(rec->vertCount - rec->vertBase);
}

// An emissive surface passes only if its material has a technique in the slot chosen by
// R_SetCodeMeshTechniqueType. A type outside the slot range refuses every material.
bool HasEffectTechnique(const Material* m) {
  const TechniqueSet* set = m->techniqueSet;
  if (!set || s_techniqueType < 0 || s_techniqueType >= TECHNIQUE_SET_SLOT_COUNT) return false;
  return set->techniques[s_techniqueType] != nullptr;
}

// Sort index below, inside and above the view's range: below and above go in ascending order
// (stable), the range keeps its incoming order.
template <typename T, typename KeyOf>
uint32_t ThreePartOrder(const T* src, uint32_t count, uint32_t a, uint32_t b, T* dest, KeyOf key) {
  // With the range [3, 8), keys 5, 9, 2, 7, 1 come out as 1, 2, 5, 7, 9. Each key falls in exactly
  // one part, so n ends equal to count and dest needs room for count elements.
  uint32_t n = 0;
  auto sortedPart = [&](auto in) {
    // Insertion sort may not move elements in front of this point, where the earlier parts are
    // already final.
    const uint32_t first = n;
    for (uint32_t i = 0; i < count; ++i) {
      if (!in(key(src[i]))) continue;
      uint32_t j = n++;
      // The strict comparison stops at an equal key, which keeps equal keys in their incoming
      // order.
      while (j > first && key(dest[j - 1]) > key(src[i])) {
        dest[j] = dest[j - 1];
        --j;
      }
      dest[j] = src[i];
    }
  };
  sortedPart([a](uint32_t k) { return k < a; });
  // If b is below a, nothing matches here. The last pass also asks for k >= a because keys between
  // b and a were already written by the first pass and would otherwise appear twice.
  for (uint32_t i = 0; i < count; ++i)
    if (key(src[i]) >= a && key(src[i]) < b) dest[n++] = src[i];
  // Everything from b up: a surface past the range is still drawn, never dropped.
  sortedPart([a, b](uint32_t k) { return k >= b && k >= a; });
  return n;
}
}  // namespace

bool R_BeginCodeMeshRegion(uint32_t owner, int32_t region, CodeMeshRegion* rec) {
  if (region < 0 || region >= CODE_MESH_REGION_COUNT || owner == 0) return false;
  if (R_IsRenderDeviceLost()) return false;
  RegionStore& s = s_regions[region];
  uint32_t expected = 0;
  // Does not wait: a region in use gives false at once, even to the owner that already holds it.
  // The acquire pairs with the release store in R_EndCodeMeshRegion, so the counts read below are
  // the ones the last owner wrote.
  if (!s.owner.compare_exchange_strong(expected, owner, std::memory_order_acquire)) return false;
  const RegionLimits& l = kLimits[region];
  rec->surfCount = s.counts.surfCount;
  rec->vertCount = s.counts.vertBytes / CODE_MESH_VERTEX_SIZE;
  // Starting the base at the first free vertex gives every new owner index offsets that begin at
  // 0.
  rec->vertBase = rec->vertCount;
  rec->indexCount = s.counts.indexCount;
  rec->argCount = s.counts.argCount;
  rec->verts = s.verts;
  rec->indices = s.indices;
  rec->args = s.args;
  rec->surfs = s.surfs;
  rec->sharedSurfCount = &s.counts.surfCount;
  rec->surfLimit = l.surfs;
  rec->vertLimit = l.verts;
  rec->indexLimit = l.indices;
  rec->argLimit = l.args;
  rec->surfWarning = l.surfWarning;
  rec->vertWarning = l.vertWarning;
  rec->indexWarning = l.indexWarning;
  rec->argWarning = l.argWarning;
  rec->region = region;
  return true;
}

// All three limits are tested before any cursor moves, so a refused request leaves the region as
// it was and the producer can go on with a smaller one.
bool R_ReserveCodeMesh(CodeMeshPlacement* out, CodeMeshRegion* rec, uint32_t verts, uint32_t indices, uint32_t args) {
  if (rec->vertCount + verts > rec->vertLimit) {
    R_SceneLimitWarning(rec->vertWarning);
    return false;
  }
  if (rec->indexCount + indices > rec->indexLimit) {
    R_SceneLimitWarning(rec->indexWarning);
    return false;
  }
  if (rec->argCount + args > rec->argLimit) {
    R_SceneLimitWarning(rec->argWarning);
    return false;
  }
  out->indexOffset = Rebase(rec, verts);
  out->vertBase = rec->vertBase;
  out->argOffset = rec->argCount;
  out->indices = rec->indices + rec->indexCount;
  rec->vertCount += verts;
  rec->indexCount += indices;
  rec->argCount += args;
  return true;
}

bool R_ReserveCodeMeshIndices(CodeMeshRegion* rec, uint32_t count, uint16_t** out) {
  if (rec->indexCount + count > rec->indexLimit) {
    R_SceneLimitWarning(rec->indexWarning);
    return false;
  }
  *out = rec->indices + rec->indexCount;
  rec->indexCount += count;
  return true;
}

bool R_ReserveCodeMeshVerts(CodeMeshRegion* rec, uint32_t count, uint32_t* outBase, uint16_t* outOffset) {
  if (rec->vertCount + count > rec->vertLimit) {
    R_SceneLimitWarning(rec->vertWarning);
    return false;
  }
  *outOffset = Rebase(rec, count);
  *outBase = rec->vertBase;
  rec->vertCount += count;
  return true;
}

// Gives back vertices from the end of the region only, so it suits a producer that reserved more
// than it filled. With base 100 and count 120, releasing 30 stops at 100.
void R_ReleaseCodeMeshVerts(CodeMeshRegion* rec, uint32_t count) {
  // Never below the base: indices already handed out count from it.
  const uint32_t room = rec->vertCount - rec->vertBase;
  rec->vertCount -= count < room ? count : room;
}

// The vertex number counts from the start of the region, so a producer's local vertex i is at
// vertBase + indexOffset + i. There is no range check.
uint8_t* R_GetCodeMeshVerts(CodeMeshRegion* rec, uint32_t vertex) { return rec->verts + vertex * CODE_MESH_VERTEX_SIZE; }
uint8_t* R_GetCodeMeshArgs(CodeMeshRegion* rec, uint32_t arg) { return rec->args + arg * CODE_MESH_ARG_SIZE; }

// Refusing a surface does not return the vertices, indices or arguments reserved for it; they stay
// used until the frame is reset.
void R_AddCodeMeshDrawSurf(CodeMeshRegion* rec, const CodeMeshRequest& req) {
  const char* materialName = req.material && req.material->name ? req.material->name : "";
  if (rec->region == CODE_MESH_EMISSIVE && !HasEffectTechnique(req.material)) {
    // Its text takes two names, so it goes straight to the report; the count is kept here.
    s_nonEffectWarnings.fetch_add(1, std::memory_order_relaxed);
    R_ReportLimitWarning(R_WARN_NON_EFFECT_MATERIAL, materialName, req.name ? req.name : "");
    return;
  }
  if (rec->surfCount >= rec->surfLimit) {
    R_SceneLimitWarning(rec->surfWarning, static_cast<int32_t>(rec->surfCount));
    return;
  }
  CodeMeshDrawSurf& s = rec->surfs[rec->surfCount++];
  // Only 13 bits of the sort index are kept; R_MergeCodeMeshSurfs orders by this word.
  s.key[0] = R_MaterialSortIndex(req.material) & 0x1FFFu;
  s.key[1] = CODE_MESH_SURF_KIND << 16;
  s.triCount = req.indexCount / 3;
  s.vertexBase = req.vertBase;
  s.indices = req.indices;
  s.argIndex = req.argIndex;
  s.argCount = req.argCount;
  s.reactiveSource = req.reactiveSource;
}

void R_EndCodeMeshRegion(CodeMeshRegion* rec) {
  RegionStore& s = s_regions[rec->region];
  *rec->sharedSurfCount = rec->surfCount;
  s.counts.vertBytes = rec->vertCount * CODE_MESH_VERTEX_SIZE;
  s.counts.indexCount = rec->indexCount;
  s.counts.argCount = rec->argCount;
  // Must come last: once the owner is 0 another thread may begin the region, and the release makes
  // the counts stored above visible to it.
  s.owner.store(0, std::memory_order_release);
}

// Does not look at the owner, so the region's producers must have ended before this runs.
void R_MergeCodeMeshSurfs(CodeMeshSurfList* dest, int32_t region) {
  if (region < 0 || region >= CODE_MESH_REGION_COUNT) return;
  RegionStore& s = s_regions[region];
  dest->count = ThreePartOrder(s.surfs, s.counts.surfCount, dest->rangeBegin, dest->rangeEnd, dest->surfs,
                               [](const CodeMeshDrawSurf& d) { return d.key[0] & 0x3FFFu; });
  // Only the surface count goes back to 0. The copied surfaces still refer to the region's
  // vertices, indices and arguments, so those counts must stay until the frame is reset.
  s.counts.surfCount = 0;
}

uint32_t R_MergeDrawSurfKeys(const uint32_t* words, uint32_t count, uint32_t rangeBegin, uint32_t rangeEnd,
                             uint32_t* dest) {
  // Gather the record heads first; a length that would not move the walk forward ends it.
  static thread_local uint32_t heads[4096];
  uint32_t headCount = 0;
  for (uint32_t i = 0; i < count && headCount < 4096;) {
    heads[headCount++] = words[i];
    // The top byte L gives the record's length as 2 * L - 25 words: 13 gives 1 and 20 gives 15. It
    // is signed because an L of 12 or less goes negative; that record's head is still kept, but
    // the walk ends there.
    const int32_t step = 2 * static_cast<int32_t>(words[i] >> 24) - 25;
    if (step < 1) break;
    i += static_cast<uint32_t>(step);
  }
  return ThreePartOrder(heads, headCount, rangeBegin, rangeEnd, dest, [](uint32_t w) { return w & 0xFFFFu; });
}

// The mask leaves out bits 16-23, so words differing only there form one run: 0x0D010005 and
// 0x0D020005 match, and 0x0D030006 ends the run at 2. An empty list gives 0 without reading
// words[0].
uint32_t R_DrawSurfRunLength(const uint32_t* words, uint32_t count) {
  uint32_t n = 0;
  while (n < count && (words[n] & 0xFF00FFFFu) == (words[0] & 0xFF00FFFFu)) ++n;
  return n;
}

const CodeMeshFrameCounts* R_GetCodeMeshFrameCounts(int32_t region) { return &s_regions[region].counts; }
const CodeMeshDrawSurf* R_GetCodeMeshFrameSurfs(int32_t region) { return s_regions[region].surfs; }

// Frees regions whatever their owner, so no producer may be between begin and end. The technique
// type and the warning count carry over.
void R_ResetCodeMeshFrame() {
  for (RegionStore& s : s_regions) {
    s.counts = {};
    s.owner.store(0, std::memory_order_relaxed);
  }
}

void R_SetCodeMeshTechniqueType(int32_t type) { s_techniqueType = type; }
int32_t R_GetCodeMeshTechniqueType() { return s_techniqueType; }
uint32_t R_GetNonEffectMaterialWarnings() { return s_nonEffectWarnings.load(std::memory_order_relaxed); }
