// The effects' marks in the renderer: their fragment clipping, their mark mesh geometry and draw
// surfaces, through the one conversion of r_fx_marks.h.
#include "renderer/scene/r_fx_marks.h"

#include <cstring>

#include "anim/dobj.h"
#include "core/threads.h"
#include "fx/fx_dvars.h"
#include "fx/fx_mark_verts.h"
#include "fx/fx_sprites.h"
#include "fx/fx_system.h"
#include "renderer/scene/r_fx_services.h"
#include "ui/client/cg_pose.h"

static_assert(sizeof(FxMarkKey) == sizeof(MarkSurfaceInfo), "one record in two layouts");
static_assert(sizeof(MarkLayerRecord) == sizeof(MarkMeshParam) &&
                  sizeof(MarkSurfaceInfo::layers) == sizeof(MarkMeshInfo::params),
              "layer records are the mesh parameters");
static_assert(sizeof(FxMarkKey::data) == 2 + sizeof(MarkSurfaceInfo::layers), "light set, then the layers");

namespace {
constexpr size_t kLayersAt = 2;  // in the key's data: after the light set

bool Enabled(const Dvar* d) { return d && d->current.enabled; }
}  // namespace

void R_MarkKeyFromSurfaceInfo(const MarkSurfaceInfo* info, FxMarkKey* key) {
  key->kind = info->source;
  key->bone = info->subIndex;
  key->owner = info->sourceIndex;
  key->sortA = info->flags;
  key->sortB = info->surfaceType;
  // The light set takes the first two bytes of the key's data and the layers follow directly, the
  // layout the asserts above hold in place. R_MarkMeshInfoFromKey reads it back the same way.
  std::memcpy(key->data, &info->value, sizeof info->value);
  std::memcpy(key->data + kLayersAt, info->layers, sizeof info->layers);
}

void R_MarkMeshInfoFromKey(const FxMarkKey* key, MarkMeshInfo* info) {
  *info = {};
  info->kind = key->kind;
  info->flags = key->sortA;
  // The top bit of an animated mark's bone byte is repeated in the flags. BatchOwner tests the
  // same bit to choose the special object.
  if (key->kind == MARK_SOURCE_ANIMATED && (key->bone & 0x80)) info->flags |= 0x80;
  std::memcpy(&info->value, key->data, sizeof info->value);
  std::memcpy(info->params, key->data + kLayersAt, sizeof info->params);
  info->bytes[0] = key->sortB;
  info->bytes[1] = key->bone;
  info->copied = key->owner;
}

void R_FxMarkVertexFromFragment(const MarkVertex* in, FxMarkVertex* out) {
  *out = {};
  std::memcpy(out->position, in->xyz, sizeof out->position);
  std::memcpy(out->normal, in->normal, sizeof out->normal);
  // Only the first layer's scale and coordinates are carried over by name; the blend data fills
  // whatever is left of out->data.
  out->w = in->layerScale[0];
  std::memcpy(out->texCoord, in->texCoord, sizeof out->texCoord);
  std::memcpy(out->data, in->layerCoord[0], sizeof in->layerCoord[0]);
  std::memcpy(out->data + sizeof in->layerCoord[0], in->layerBlend, sizeof out->data - sizeof in->layerCoord[0]);
}

// The stride alone tells the three formats apart. Fields a format lacks stay zero, and an unknown
// stride returns false with the output zeroed.
bool R_MarkMeshVertexFromFx(const uint8_t* in, uint32_t stride, MarkMeshVertex* out) {
  *out = {};
  if (stride == sizeof(FxMarkVertexC)) {
    FxMarkVertexC c;
    std::memcpy(&c, in, sizeof c);
    std::memcpy(out->position, c.position, sizeof out->position);
    out->color = c.color;
    // This format stores its texture coordinates as half floats; the other two are copied as they
    // are.
    out->st[0] = FX_HalfToFloat(c.texCoord[0]);
    out->st[1] = FX_HalfToFloat(c.texCoord[1]);
    out->normal = c.normal;
    out->tangent = c.tangent;
    return true;
  }
  if (stride != sizeof(FxMarkVertexA) && stride != sizeof(FxMarkVertexB)) return false;
  FxMarkVertexB b{};
  // The shorter format is the leading part of the longer one, so both are read through the longer
  // struct. For the shorter, b.data keeps its zeros.
  std::memcpy(&b, in, stride);
  std::memcpy(out->position, b.a.position, sizeof out->position);
  out->color = b.a.color;
  std::memcpy(out->st, b.a.st, sizeof out->st);
  std::memcpy(out->texCoord2, b.a.texCoord2, sizeof out->texCoord2);
  out->normal = b.a.normal;
  out->tangent = b.a.tangent;
  std::memcpy(out->further, b.data, sizeof out->further);
  return true;
}

// --- Clipping a mark's square for the effects ---------------------------------------------------

namespace {
constexpr uint32_t kMaxCandidateWords = 2048;  // 65,536 surfaces and as many static models
uint32_t s_candidateSurfaces[kMaxCandidateWords];
uint32_t s_candidateSmodels[kMaxCandidateWords];
// Owners of the batches that name no entity: one address per static model and glass piece.
const uint8_t s_staticOwners[65536] = {};
// Only the addresses matter; the contents are not read here.
const uint8_t s_glassOwners[65536] = {};

struct ClipState {
  const FxMarkQuery* query;
  const MarkFragmentContext* ctx;
};

// Every surface and static model is a candidate; the gathers keep those the sphere reaches.
void AllCandidates(uint32_t* bits, uint32_t count) {
  // The extra word covers a count that is not a multiple of 32: 100 items take 4 words. Bits
  // beyond the count get set as well, so they do not mark existing items.
  const uint32_t words = count / 32 + 1 < kMaxCandidateWords ? count / 32 + 1 : kMaxCandidateWords;
  std::memset(bits, 0xff, words * sizeof bits[0]);
}

// Returns an address that identifies what the mark sits on. An entity missing from the context's
// lists falls back to the context itself, so the result is not necessarily an object and must not
// be read as one without checking the source.
const void* BatchOwner(const MarkFragmentContext* ctx, const MarkSurfaceInfo& info) {
  switch (info.source) {
    case MARK_SOURCE_STATIC_MODEL:
      return &s_staticOwners[info.sourceIndex];
    case MARK_SOURCE_GLASS:
      return &s_glassOwners[info.sourceIndex];
    case MARK_SOURCE_BRUSH:
      for (int32_t i = 0; i < ctx->brushCount; ++i)
        if (ctx->brushes[i].entnum == info.sourceIndex) return ctx->brushes[i].obj;
      return ctx;
    case MARK_SOURCE_ANIMATED:
      if (info.subIndex & 0x80) return ctx->special.obj;
      for (int32_t i = 0; i < ctx->dobjCount; ++i)
        if (ctx->dobjs[i].entnum == info.sourceIndex) return ctx->dobjs[i].obj;
      return ctx;
    default:
      return s_candidateSurfaces;  // the world
  }
}

// One batch of the clipper becomes one mark of the effects, in the frame of its vertices.
void AddBatch(void* user, uint32_t triCount, MarkTriangle* tris, uint32_t vertCount, MarkVertex* verts,
              const float* origin, const float* secondAxis) {
  const ClipState* state = static_cast<const ClipState*>(user);
  // An empty or oversized batch is dropped whole, before anything is written to the fixed output
  // arrays.
  if (triCount == 0 || triCount > static_cast<uint32_t>(FX_MARK_MAX_TRIS) || vertCount == 0 ||
      vertCount > static_cast<uint32_t>(FX_MARK_MAX_VERTS))
    return;
  static thread_local FxMarkFragmentTri outTris[FX_MARK_MAX_TRIS];
  static thread_local FxMarkVertex outVerts[FX_MARK_MAX_VERTS];
  uint32_t kept = 0;
  for (uint32_t t = 0; t < triCount; ++t) {
    const uint16_t* v = tris[t].indices;
    // Triangles that point past the batch's vertices are left out and the rest close up. The
    // vertices are all converted and keep their places, so the remaining indices need no
    // renumbering.
    if (v[0] >= vertCount || v[1] >= vertCount || v[2] >= vertCount) continue;
    std::memcpy(outTris[kept].verts, v, sizeof outTris[kept].verts);
    R_MarkKeyFromSurfaceInfo(&tris[t].info, &outTris[kept].key);
    ++kept;
  }
  if (!kept) return;
  for (uint32_t i = 0; i < vertCount; ++i) R_FxMarkVertexFromFragment(&verts[i], &outVerts[i]);
  // A copy, because origin and second axis change with each batch while the caller's query stays
  // as it is for the next one.
  FxMarkQuery q = *state->query;
  std::memcpy(q.origin, origin, sizeof q.origin);
  std::memcpy(q.axis[1], secondAxis, sizeof q.axis[1]);
  FX_AddMark(outTris, static_cast<int32_t>(kept), static_cast<int32_t>(vertCount), outVerts,
             BatchOwner(state->ctx, tris[0].info), &q);
}
}  // namespace

// Sets up the static context, adds the owner entity's model where allowed and runs the clipper,
// which hands each batch to AddBatch. The context is cleared on every call so that objects and
// counts of the previous mark do not carry over. Without a world the candidate pointers stay null.
void R_ClipMarkFragments(const FxMarkQuery* query, int32_t pass, const Material* material) {
  if (!query || (pass != 0 && pass != 1)) return;
  static MarkFragmentContext ctx;
  static MarkTriangle tris[FX_MARK_MAX_TRIS];
  static MarkVertex verts[FX_MARK_MAX_VERTS];
  // Callers hold critical section 4; these buffers are its.
  ctx = {};
  std::memcpy(ctx.origin, query->origin, sizeof ctx.origin);
  ctx.radius = query->radius;
  ctx.radiusSq = query->radiusSq;
  const MarkWorld* world = R_GetMarkWorld();
  if (world) {
    AllCandidates(s_candidateSurfaces, world->surfaceCount);
    AllCandidates(s_candidateSmodels, world->smodelCount);
    ctx.candidateSurfaces = s_candidateSurfaces;
    ctx.candidateSmodels = s_candidateSmodels;
  }
  const FxSystem* system = FX_GetSystem(0);
  const float* viewOrigin = system->camera.origin;
  R_MarkFragmentsBegin(&ctx, pass, query->axis, viewOrigin, material, !Enabled(fx_marks_smodels),
                       query->specialClass);
  const int32_t owner = query->ownerEntity;
  // Entity models are clipped only in pass 1, and only for a query that is not special and names
  // an owner. The bound also leaves out the last number below the limit.
  if (pass == 1 && Enabled(fx_marks_ents) && !query->special && owner >= 0 && owner < FX_MARK_ENTITY_LIMIT - 1) {
    const EntityPose* pose = CG_GetActiveEntityPose(0, owner, true);
    if (const DObj* obj = pose ? DObj_GetForClientEntity(owner) : nullptr) R_MarkAddDObj(&ctx, obj, pose, owner);
  }
  // Lives on this stack frame, so the callbacks that receive it have to finish before
  // R_MarkFragmentsGenerate returns.
  ClipState state{query, &ctx};
  R_MarkFragmentsGenerate(&ctx, AddBatch, &state, FX_MARK_MAX_TRIS, tris, FX_MARK_MAX_VERTS, verts);
}

// --- Mark mesh geometry of the effects ---------------------------------------------------------

namespace {
// What the effects wrote in their own formats this pass, turned into 144-byte records at its end.
struct PendingVerts {
  uint16_t first;
  uint16_t count;
  uint32_t stride;
  // Byte offset in s_staging; first is the place among the mark vertices where the converted run
  // goes.
  uint32_t at;
};
// Sized for the full vertex limit in the FxMarkVertexB format.
alignas(16) uint8_t s_staging[R_MARK_VERTEX_LIMIT * sizeof(FxMarkVertexB)];
uint32_t s_stagingUsed;
PendingVerts s_pending[R_MARK_VERTEX_LIMIT];
uint32_t s_pendingCount;
bool s_passOpen;

bool KnownStride(uint32_t stride) {
  return stride == sizeof(FxMarkVertexA) || stride == sizeof(FxMarkVertexB) || stride == sizeof(FxMarkVertexC);
}
}  // namespace

// When the vertex writes cannot be opened, the pass state is left alone. After true,
// R_EndMarkSurfs must follow, since it is what closes those writes.
bool R_BeginMarkSurfs() {
  if (!R_BeginMarkVertexWrites()) return false;
  s_stagingUsed = 0;
  s_pendingCount = 0;
  s_passOpen = true;
  return true;
}

// Reserves final vertices and index slots, but hands out staging memory for the vertices. The
// caller fills it in its own format before R_EndMarkSurfs converts it. Each reservation keeps its
// stride, so formats can be mixed within a pass. On false the output pointers are not written.
bool R_ReserveMarkGeometry(uint32_t verts, uint32_t stride, uint32_t indexSlots, uint32_t* firstVertex,
                           uint8_t** vertexData, uint16_t** indices) {
  if (!s_passOpen || verts == 0 || verts > R_MARK_VERTEX_LIMIT || indexSlots > R_MARK_INDEX_LIMIT ||
      !KnownStride(stride) || s_pendingCount >= R_MARK_VERTEX_LIMIT ||
      s_stagingUsed + verts * stride > sizeof s_staging)
    return false;
  uint16_t first = 0;
  uint16_t* slots = nullptr;
  // Comes after the staging checks, so no mark vertices are used up by a request that staging
  // could not hold.
  if (!R_AllocMarkVerts(verts, &first, indexSlots, &slots)) return false;
  s_pending[s_pendingCount++] = {first, static_cast<uint16_t>(verts), stride, s_stagingUsed};
  *firstVertex = first;
  *vertexData = s_staging + s_stagingUsed;
  *indices = slots;
  s_stagingUsed += verts * stride;
  return true;
}

void R_AddMarkMeshDrawSurf(const Material* material, const FxMarkKey* key, const uint16_t* indices, uint32_t count,
                           const float* origin, float radius) {
  const MarkMeshState* state = R_GetMarkMeshState();
  if (!s_passOpen || !key || !indices || !origin || count == 0 || count % 3 != 0) return;
  // The run must lie inside the indices reserved so far.
  const uint16_t* base = state->indexBase;
  // With 30 indices used, a run of 6 from slot 24 ends exactly at the limit and is accepted; a run
  // of 9 from there is refused.
  if (indices < base || indices + count > base + state->usedIndices) return;
  MarkMeshInfo info;
  R_MarkMeshInfoFromKey(key, &info);
  R_AddMarkMeshDrawSurf(material, &info, indices, count, origin, radius);
}

// Converts each pending run into its reserved vertices, and only then closes the writes. Clearing
// s_passOpen makes a second call do nothing and refuses further reservations until the next begin.
void R_EndMarkSurfs() {
  if (!s_passOpen) return;
  for (uint32_t p = 0; p < s_pendingCount; ++p) {
    const PendingVerts& pv = s_pending[p];
    uint8_t* record = R_GetMarkVertex(pv.first);
    for (uint32_t v = 0; v < pv.count; ++v, record = R_NextMarkVertex(record)) {
      MarkMeshVertex out;
      // The result needs no test: R_ReserveMarkGeometry admits only strides this conversion knows.
      R_MarkMeshVertexFromFx(s_staging + pv.at + v * pv.stride, pv.stride, &out);
      std::memcpy(record, &out, sizeof out);
    }
  }
  s_pendingCount = 0;
  s_stagingUsed = 0;
  s_passOpen = false;
  R_EndMarkVertexWrites();
}
