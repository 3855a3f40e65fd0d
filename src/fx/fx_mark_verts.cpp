// Drawing the stored marks: index runs of one draw key per mark mesh surface, and the vertices
// in the format of the mark's owner kind.
#include "fx/fx_mark_verts.h"

#include <cmath>
#include <cstring>

#include "core/math.h"
#include "core/threads.h"
#include "fx/fx_dvars.h"
#include "fx/fx_renderer.h"
#include "fx/fx_scene_services.h"
#include "fx/fx_sprites.h"
#include "fx/fx_system.h"
#include "fx/glass_draw.h"

namespace {

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The result is built in a local array first, so out may be the same array as a or b.
void Cross(const float* a, const float* b, float* out) {
  const float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  std::memcpy(out, r, sizeof(r));
}

// The stride has to match what the vertex writers produce for the same kind, since FX_DrawMark
// reserves vertex memory with it. Bone, brush and glass marks fall into the default, the compact
// format.
uint32_t StrideOf(uint8_t kind) {
  switch (kind) {
    case FX_MARK_WORLD:
    case FX_MARK_ENTITY_MODEL:
      return sizeof(FxMarkVertexA);
    case FX_MARK_WORLD_ALT:
      return sizeof(FxMarkVertexB);
    default:
      return sizeof(FxMarkVertexC);
  }
}

// The plane normals point into the view. A sphere is outside once its centre lies a full radius or
// more behind any plane: with radius 8, a distance of -8 is rejected and -7 is kept. At most six
// planes are tested.
bool SphereOutside(const FxCamera* camera, const float* origin, float radius) {
  const int32_t planes = camera->planeCount > 6 ? 6 : camera->planeCount;
  for (int32_t i = 0; i < planes; ++i)
    if (Dot3(camera->frustum[i].normal, origin) - camera->frustum[i].dist <= -radius) return true;
  return false;
}

// Projects the point onto the texture axis and onto the direction perpendicular to it and the
// normal. The mark's origin maps to 0.5, and one radius either way to 0 or 1: with radius 16, a
// point 8 units along the axis gets 0.5 + 8 / 32 = 0.75. The point must be in the same space as
// the mark's origin, and the radius must not be zero.
void TexCoords(const FxMark* m, const float* p, const float* n, float* st) {
  float d[3] = {p[0] - m->origin[0], p[1] - m->origin[1], p[2] - m->origin[2]};
  float b[3];
  Cross(m->texAxis, n, b);
  const float k = 0.5f / m->radius;
  st[0] = 0.5f + Dot3(d, m->texAxis) * k;
  st[1] = 0.5f + Dot3(d, b) * k;
}

// Bits count from the top of each word: bit 0 is 0x80000000 of word 0, and bit 33 is 0x40000000 of
// word 1.
bool BitSet(const uint32_t* bits, uint32_t b) { return (bits[b >> 5] & (0x80000000u >> (b & 31))) != 0; }

// A 3x4 placement: three axis rows, then the origin.
void Compose(const float* first, const float* then, float* out) {
  float r[12];
  // Points are row vectors, so the result applies first and then the second placement. Swapping
  // the arguments gives a different placement.
  for (int32_t j = 0; j < 3; ++j)
    for (int32_t i = 0; i < 3; ++i)
      r[3 * j + i] = first[3 * j] * then[i] + first[3 * j + 1] * then[3 + i] + first[3 * j + 2] * then[6 + i];
  // The origin of the first placement is carried through the second like any other point.
  for (int32_t i = 0; i < 3; ++i)
    r[9 + i] = then[9 + i] + first[9] * then[i] + first[10] * then[3 + i] + first[11] * then[6 + i];
  std::memcpy(out, r, sizeof(r));
}

// Inverts through cofactors and the determinant, so scaled axes work as well as pure rotations. On
// failure out is left untouched.
bool Invert(const float* m, float* out) {
  const float* a = m;
  const float c00 = a[4] * a[8] - a[5] * a[7], c01 = a[5] * a[6] - a[3] * a[8], c02 = a[3] * a[7] - a[4] * a[6];
  const float det = a[0] * c00 + a[1] * c01 + a[2] * c02;
  // Written as a negated comparison so that a determinant that is not a number is rejected too,
  // along with one close to zero.
  if (!(std::fabs(det) > 1e-12f)) return false;
  const float k = 1.0f / det;
  float r[12] = {c00 * k,
                 (a[2] * a[7] - a[1] * a[8]) * k,
                 (a[1] * a[5] - a[2] * a[4]) * k,
                 c01 * k,
                 (a[0] * a[8] - a[2] * a[6]) * k,
                 (a[2] * a[3] - a[0] * a[5]) * k,
                 c02 * k,
                 (a[1] * a[6] - a[0] * a[7]) * k,
                 (a[0] * a[4] - a[1] * a[3]) * k,
                 0.0f,
                 0.0f,
                 0.0f};
  // The inverse origin is the negated old origin turned by the inverse axes, so the old origin
  // maps back to zero.
  for (int32_t i = 0; i < 3; ++i) r[9 + i] = -(m[9] * r[i] + m[10] * r[3 + i] + m[11] * r[6 + i]);
  std::memcpy(out, r, sizeof(r));
  return true;
}

}  // namespace

// Fades a new mark in: alpha climbs from 0 to the stored value over fade * 125 units of system
// time. With fade 4 and alpha 200, an age of 125 gives 125 * 200 / 500 = 50. A zero fade, an age
// below zero or a finished fade gives the stored colour.
uint32_t FX_MarkColor(const FxMarkSystem* system, const FxMark* mark) {
  const uint32_t f = mark->fade;
  const int32_t e = system->time - mark->created;
  if (f == 0 || e < 0 || e >= static_cast<int32_t>(f * 125)) return mark->color;
  const uint32_t alpha = mark->color >> 24;
  return (mark->color & 0x00ffffffu) | ((static_cast<uint32_t>(e) * alpha / (f * 125)) << 24);
}

// Writes the indices of one mark and cuts them into runs of equal key. Finished runs go to the
// renderer here; the last one is left in run for the caller to add. Returns the position after the
// last index written.
uint16_t* FX_EmitMarkIndices(FxMarkSystem* system, const FxMark* mark, uint32_t firstVertex, uint16_t* indices,
                             FxMarkRun* run) {
  // A key of all ones should match no group, so the first group opens a run. Its count is still
  // zero then, and no empty surface is added.
  std::memset(&run->key, 0xff, sizeof(run->key));
  run->indices = indices;
  run->count = 0;
  uint16_t* out = indices;
  int32_t left = mark->triCount;
  const FxRendererServices* r = FX_Renderer();
  for (int32_t g = mark->firstTri; g != FX_MARK_NONE && left > 0; g = system->tris[g].next) {
    const FxMarkTriGroup& group = system->tris[g];
    FxMarkKey key = group.key;
    // Zero, 255 and zero are the values that leave the group's own owner, byte and data in place.
    // The overrides are applied before the comparison, so groups that differ only in an overridden
    // field share one run.
    if (run->ownerOverride) key.owner = run->ownerOverride;
    if (run->byteOverride != 255) key.sortA = run->byteOverride;
    if (run->valueOverride) std::memcpy(key.data, &run->valueOverride, sizeof(run->valueOverride));
    if (std::memcmp(&key, &run->key, sizeof(key)) != 0) {
      if (run->count)
        r->addMarkSurf(mark->material, &run->key, run->indices, run->count, mark->origin, mark->radius);
      run->indices = out;
      run->count = 0;
      run->key = key;
    }
    for (int32_t t = 0; t < group.count && left > 0; ++t, --left) {
      // Triangles store vertex numbers relative to the mark. With firstVertex 100, the triangle 0,
      // 1, 2 becomes 100, 101, 102.
      for (int32_t k = 0; k < 3; ++k) *out++ = static_cast<uint16_t>(firstVertex + group.tris[t][k]);
      run->count += 3;
    }
  }
  return out;
}

// Writes the vertices of a mark drawn without a matrix. Each link of the chain holds two vertices
// and vertCount ends the walk, so with 5 vertices the second one of the third link is ignored.
void FX_WriteMarkVerts(const FxMarkSystem* system, const FxMark* mark, uint8_t* out) {
  const uint32_t color = FX_MarkColor(system, mark);
  const uint32_t tangent = FX_PackUnitVec(mark->texAxis);
  int32_t v = 0;
  for (int32_t g = mark->firstVert; g != FX_MARK_NONE && v < mark->vertCount; g = system->verts[g].next) {
    for (int32_t k = 0; k < 2 && v < mark->vertCount; ++k, ++v) {
      const FxMarkVertex& in = system->verts[g].verts[k];
      float st[2];
      TexCoords(mark, in.position, in.normal, st);
      if (mark->key.kind == FX_MARK_BRUSH) {
        FxMarkVertexC c{};
        std::memcpy(c.position, in.position, sizeof(in.position));
        c.position[3] = -1.0f;
        c.color = color;
        c.texCoord[0] = FX_FloatToHalf(st[0]);
        c.texCoord[1] = FX_FloatToHalf(st[1]);
        c.normal = FX_PackUnitVec(in.normal);
        c.tangent = tangent;
        std::memcpy(out, &c, sizeof(c));
        out += sizeof(c);
        continue;
      }
      // The larger format begins with the smaller one, so one record is filled for both and only
      // the bytes that belong to the kind are copied.
      FxMarkVertexB b{};
      std::memcpy(b.a.position, in.position, sizeof(in.position));
      b.a.position[3] = mark->key.kind == FX_MARK_WORLD_ALT ? -in.w : -1.0f;
      b.a.color = color;
      b.a.st[0] = st[0], b.a.st[1] = st[1];
      b.a.texCoord2[0] = in.texCoord[0], b.a.texCoord2[1] = in.texCoord[1];
      b.a.normal = FX_PackUnitVec(in.normal);
      b.a.tangent = tangent;
      std::memcpy(b.data, in.data, sizeof(b.data));
      const uint32_t size = mark->key.kind == FX_MARK_WORLD_ALT ? sizeof(FxMarkVertexB) : sizeof(FxMarkVertexA);
      std::memcpy(out, &b, size);
      out += size;
    }
  }
}

// Places the vertices with the given axes and origin. The rows of matrix are the axes, so a
// position is the origin plus each coordinate times its row.
void FX_WriteModelMarkVerts(const FxMarkSystem* system, const FxMark* mark, uint8_t* out, const float (*matrix)[3],
                            const float* origin) {
  const uint32_t color = FX_MarkColor(system, mark);
  float axis[3];
  for (int32_t i = 0; i < 3; ++i)
    axis[i] = matrix[0][i] * mark->texAxis[0] + matrix[1][i] * mark->texAxis[1] + matrix[2][i] * mark->texAxis[2];
  const uint32_t tangent = FX_PackUnitVec(axis);
  int32_t v = 0;
  for (int32_t g = mark->firstVert; g != FX_MARK_NONE && v < mark->vertCount; g = system->verts[g].next) {
    for (int32_t k = 0; k < 2 && v < mark->vertCount; ++k, ++v) {
      const FxMarkVertex& in = system->verts[g].verts[k];
      float st[2];
      // Uses the untransformed position and normal, because the mark's origin and texture axis are
      // stored in that space too. The image therefore stays fixed to the model as it moves.
      TexCoords(mark, in.position, in.normal, st);
      float p[3], n[3];
      for (int32_t i = 0; i < 3; ++i) {
        p[i] = origin[i] + matrix[0][i] * in.position[0] + matrix[1][i] * in.position[1] + matrix[2][i] * in.position[2];
        n[i] = matrix[0][i] * in.normal[0] + matrix[1][i] * in.normal[1] + matrix[2][i] * in.normal[2];
      }
      if (mark->key.kind == FX_MARK_BONE) {
        // Bone marks take the compact format.
        FxMarkVertexC c{};
        std::memcpy(c.position, p, sizeof(p));
        c.position[3] = -1.0f;
        c.color = color;
        c.texCoord[0] = FX_FloatToHalf(st[0]);
        c.texCoord[1] = FX_FloatToHalf(st[1]);
        c.normal = FX_PackUnitVec(n);
        c.tangent = tangent;
        std::memcpy(out, &c, sizeof(c));
        out += sizeof(c);
        continue;
      }
      FxMarkVertexA a{};
      std::memcpy(a.position, p, sizeof(p));
      a.position[3] = -1.0f;
      a.color = color;
      a.st[0] = st[0], a.st[1] = st[1];
      a.texCoord2[0] = in.texCoord[0], a.texCoord2[1] = in.texCoord[1];
      a.normal = FX_PackUnitVec(n);
      a.tangent = tangent;
      std::memcpy(out, &a, sizeof(a));
      out += sizeof(a);
    }
  }
}

void FX_WriteGlassMarkVerts(const FxMarkSystem* system, const FxMark* mark, uint8_t* out, float side,
                            const float* offset) {
  const uint32_t color = FX_MarkColor(system, mark);
  const uint32_t tangent = FX_PackUnitVec(mark->texAxis);
  int32_t v = 0;
  for (int32_t g = mark->firstVert; g != FX_MARK_NONE && v < mark->vertCount; g = system->verts[g].next) {
    for (int32_t k = 0; k < 2 && v < mark->vertCount; ++k, ++v) {
      const FxMarkVertex& in = system->verts[g].verts[k];
      float st[2];
      // The stored normal goes in here, not the one turned by side. The texture coordinates are
      // therefore the same whichever face is drawn.
      TexCoords(mark, in.position, in.normal, st);
      FxMarkVertexC c{};
      for (int32_t i = 0; i < 3; ++i) c.position[i] = in.position[i] + offset[i];
      c.position[3] = -1.0f;
      c.color = color;
      c.texCoord[0] = FX_FloatToHalf(st[0]);
      c.texCoord[1] = FX_FloatToHalf(st[1]);
      const float n[3] = {in.normal[0] * side, in.normal[1] * side, in.normal[2] * side};
      c.normal = FX_PackUnitVec(n);
      c.tangent = tangent;
      std::memcpy(out, &c, sizeof(c));
      out += sizeof(c);
    }
  }
}

// Reserves memory for one mark, writes its indices and vertices and adds its surfaces. When the
// reservation fails, the mark is freed and false is returned. Callers must have read the mark's
// next link beforehand, and they stop walking the list on false.
bool FX_DrawMark(FxMarkJob* job, int32_t index, const float (*matrix)[3], const float* placement, bool worldSpace) {
  FxMarkSystem* system = job->system;
  FxMark* mark = &system->marks[index];
  const uint32_t n = mark->triCount;
  const uint32_t T = job->indexTotal;
  // Indices are reserved in pairs, so this counts only the slots beyond those the job already has.
  // One triangle at T = 0 reserves 4 slots and uses 3. Another at T = 3 reserves 2 and takes over
  // the slot left open, which makes 3 again. This relies on the reservations of a job following
  // one another in memory.
  const uint32_t slots = ((T + 3 * n + 1) & ~1u) - ((T + 1) & ~1u);
  uint32_t first = 0;
  uint8_t* verts = nullptr;
  uint16_t* indices = nullptr;
  if (!FX_Renderer()->reserveMarks(mark->vertCount, StrideOf(mark->key.kind), slots, &first, &verts, &indices)) {
    Sys_EnterCritSect(CRITSECT_FX_DRAW);
    FX_FreeMark(index);
    Sys_LeaveCritSect(CRITSECT_FX_DRAW);
    return false;
  }
  if (T & 1u) --indices;  // the pair the last mark left open
  job->indexTotal = T + 3 * n;
  mark->lastDrawn = system->time;
  // A copy is taken because FX_EmitMarkIndices changes the run, while the overrides of the job
  // must hold for the next mark.
  FxMarkRun run = job->overrides;
  uint16_t* end = FX_EmitMarkIndices(system, mark, first, indices, &run);
  // With an odd total one reserved slot is still unwritten. Either the next mark fills it or
  // FX_FinishMarkJob does.
  job->pending = (job->indexTotal & 1u) ? end : nullptr;
  static const float zero[3] = {0.0f, 0.0f, 0.0f};
  if (run.count)
    FX_Renderer()->addMarkSurf(mark->material, &run.key, run.indices, run.count, worldSpace ? mark->origin : zero,
                               worldSpace ? mark->radius : 0.0f);
  if (mark->key.kind == FX_MARK_GLASS)
    FX_WriteGlassMarkVerts(system, mark, verts, job->glassSide, job->glassOffset);
  else if (matrix)
    FX_WriteModelMarkVerts(system, mark, verts, matrix, placement);
  else
    FX_WriteMarkVerts(system, mark, verts);
  return true;
}

void FX_GenerateGlassMarkVerts(int32_t, const float* viewOrigin) {
  FxMarkSystem* marks = FX_GetMarkSystem();
  if (!fx_marks || !fx_marks->current.enabled || !viewOrigin) return;
  GlassSystem* glass = Glass_GetDrawSystem();
  const FxRendererServices* r = FX_Renderer();
  if (!glass || !r->beginMarkSurfs()) return;
  FxMarkJob job = {marks, 0, nullptr, {}};
  // The next link is copied before drawing, since a failed draw frees the mark it was given.
  for (int32_t i = marks->glassHead; i != FX_MARK_NONE;) {
    const FxMark& m = marks->marks[i];
    const int32_t next = m.next;
    const uint32_t piece = m.key.owner;
    uint8_t keyByte = 255;
    uint16_t keyValue = 0;
    // A mark whose piece is out of range or gets no state from the renderer is skipped, and the
    // walk goes on. Only a failed reservation ends it.
    if (piece < glass->pieceLimit && r->glassPieceState(piece, &keyByte, &keyValue)) {
      const GlassPiecePose& pose = glass->poses[piece];
      Axis3 axis;
      Math_QuatToAxis(pose.quat, axis);
      const float toView[3] = {viewOrigin[0] - pose.origin[0], viewOrigin[1] - pose.origin[1],
                               viewOrigin[2] - pose.origin[2]};
      // Picks the face of the pane that looks at the viewer. Seen from behind, side is -1: with a
      // thickness of 0.5 the marks shift by -0.5 along the third axis and their normals turn
      // round.
      job.glassSide = Dot3(toView, axis[2]) >= 0.0f ? 1.0f : -1.0f;
      const float thickness = glass->thickness ? glass->thickness[piece] : 0.0f;
      for (int32_t k = 0; k < 3; ++k) job.glassOffset[k] = job.glassSide * thickness * axis[2][k];
      job.overrides.ownerOverride = 0;
      job.overrides.byteOverride = keyByte;
      job.overrides.valueOverride = keyValue;
      if (!FX_DrawMark(&job, i, nullptr, nullptr, false)) break;
    }
    i = next;
  }
  // Runs after an early break too, because marks drawn before it may have left a pair open. It has
  // to come before endMarkSurfs.
  FX_FinishMarkJob(&job);
  r->endMarkSurfs();
}

void FX_GenerateMarkDrawSurfs(int32_t localClient) {
  if (localClient != 0) return;  // this program has one client's effects
  const FxSystem* system = FX_GetSystem(localClient);
  if (!(system->flags & FX_SYSTEM_INITIALISED)) return;
  FX_GenerateGlassMarkVerts(localClient, system->camera.origin);
}

void FX_FinishMarkJob(FxMarkJob* job) {
  if (job->pending) *job->pending = 0;  // the open pair gets a zero partner
  job->pending = nullptr;
}

void FX_GenerateMarkVerts(const void* cmd) {
  const FxMarkVertsCmd* c = static_cast<const FxMarkVertsCmd*>(cmd);
  if (!fx_marks || !fx_marks->current.enabled || !c->system || !c->view) return;
  const FxRendererServices* r = FX_Renderer();
  if (!r->beginMarkSurfs()) return;
  FxMarkJob job = {c->system, 0, nullptr, {}};
  for (int32_t i = c->system->worldHead; i != FX_MARK_NONE;) {
    const FxMark& m = c->system->marks[i];
    const int32_t next = m.next;
    // A culled mark does not end the loop: the draw is tried only for spheres not outside the
    // view, and only its failure breaks.
    if (!SphereOutside(c->view, m.origin, m.radius) && !FX_DrawMark(&job, i, nullptr, nullptr, true)) break;
    i = next;
  }
  FX_FinishMarkJob(&job);
  r->endMarkSurfs();
}

void FX_DrawEntityModelMarks(FxMarkJob* job, int32_t entity, const float* quat, const float* origin) {
  if (entity < 0 || entity >= FX_MARK_ENTITY_LIMIT) return;
  Axis3 axis;
  Math_QuatToAxis(quat, axis);
  for (int32_t i = job->system->entityHeads[entity]; i != FX_MARK_NONE;) {
    const int32_t next = job->system->marks[i].next;
    // The list of an entity can hold bone marks as well; those are left to
    // FX_DrawAnimatedModelMarks, which walks the same list.
    if (job->system->marks[i].key.kind == FX_MARK_ENTITY_MODEL && !FX_DrawMark(job, i, axis, origin, false)) return;
    i = next;
  }
}

// Draws the bone marks of one list. Indices from FX_MARK_ENTITY_LIMIT upward reach the lists of
// the special classes.
void FX_DrawAnimatedModelMarks(FxMarkJob* job, int32_t list, const FxMarkSkeleton* skeleton, const float* quat,
                               const float* origin) {
  if (list < 0 || list >= FX_MARK_ENTITY_LIMIT + FX_MARK_SPECIAL_CLASSES || !skeleton) return;
  Axis3 placement;
  Math_QuatToAxis(quat, placement);
  FxMarkSystem* system = job->system;
  for (int32_t i = system->entityHeads[list]; i != FX_MARK_NONE;) {
    const FxMark& m = system->marks[i];
    const int32_t next = m.next;
    // Advances before the tests below, so that each continue moves on to the next mark.
    i = next;
    if (m.key.kind != FX_MARK_BONE) continue;
    // The low five bits of this key field select the model within the skeleton.
    const int32_t model = m.key.bone & 0x1f;
    if (model >= skeleton->modelCount || !skeleton->baseMatrices || !skeleton->baseMatrices[model]) continue;
    // The key holds the instance's bone; the model's own bones start after those of the models
    // before it.
    uint32_t first = 0;
    for (int32_t k = 0; k < model; ++k) first += skeleton->modelBoneCounts[k];
    const uint32_t bone = m.key.sortB;
    // With bone counts of 20 and 30, model 1 starts at 20, so bone 27 is its own bone 7. A bone
    // that belongs to another model is skipped, which also keeps the base matrix lookup in range.
    if (bone < first || bone - first >= skeleton->modelBoneCounts[model]) continue;
    if (skeleton->hidden && bone < 256 && BitSet(skeleton->hidden, bone)) continue;
    const int32_t index = static_cast<int32_t>(&m - system->marks);
    // Without bone matrices the mark is placed rigidly with the rotation and origin of the entity.
    if (!skeleton->bones) {
      if (!FX_DrawMark(job, index, placement, origin, false)) return;
      continue;
    }
    if (bone >= skeleton->boneCount || (skeleton->calculated && !BitSet(skeleton->calculated, bone))) continue;
    float invBase[12], T[12];
    if (!Invert(skeleton->baseMatrices[model][bone - first], invBase)) continue;
    // Takes a point from the base pose into the space of its bone and from there to the bone's
    // current place. The bone matrix has to carry the full placement, as quat and origin do not
    // enter here.
    Compose(invBase, skeleton->bones[bone], T);
    const float axis[3][3] = {{T[0], T[1], T[2]}, {T[3], T[4], T[5]}, {T[6], T[7], T[8]}};
    if (!FX_DrawMark(job, index, axis, T + 9, false)) return;
  }
}

void FX_GenerateDynMarkVerts(const void* cmd) {
  const FxDynMarkVertsCmd* c = static_cast<const FxDynMarkVertsCmd*>(cmd);
  if (!c->enable || !(c->brushes || c->entities) || !c->system) return;
  const FxRendererServices* r = FX_Renderer();
  if (!r->beginMarkSurfs()) return;
  FxMarkJob job = {c->system, 0, nullptr, {}};
  if (c->brushes && c->visibleBrushes) {
    for (int32_t i = 0; i < FX_MARK_LIMIT; ++i) {
      const FxMark& m = c->system->marks[i];
      // There is no list of brush heads to walk, so the whole array is scanned. A mark without a
      // predecessor starts a chain, and the inner loop draws the rest of it.
      if (m.lastDrawn == -1 || m.key.kind != FX_MARK_BRUSH || m.prev != FX_MARK_NONE) continue;
      // The visibility of the chain is decided once, by the owner of its first mark, with the same
      // bit order as BitSet: owner 33 tests 0x40000000 of word 1.
      if (!(c->visibleBrushes[m.key.owner / 32] & (0x80000000u >> (m.key.owner % 32)))) continue;
      bool ok = true;
      for (int32_t k = i; k != FX_MARK_NONE && ok;) {
        const int32_t next = c->system->marks[k].next;
        ok = FX_DrawMark(&job, k, nullptr, nullptr, true);
        k = next;
      }
      // Ends the brush marks only; the entities below are still tried.
      if (!ok) break;
    }
  }
  if (c->entities && c->entityList)
    for (int32_t e = 0; e < c->entityList->count; ++e) {
      const FxMarkEntity& ent = c->entityList->entities[e];
      FX_DrawEntityModelMarks(&job, ent.entity, ent.quat, ent.origin);
      FX_DrawAnimatedModelMarks(&job, ent.entity, ent.skeleton, ent.quat, ent.origin);
    }
  FX_FinishMarkJob(&job);
  r->endMarkSurfs();
}
