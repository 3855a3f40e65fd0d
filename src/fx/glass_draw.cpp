// Glass drawing jobs: cell classification, the lit draw list sorted farthest first, the piece
// meshes (faces on the viewer's side and the edges facing it), and the decal face mesh.
#include "fx/glass_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/math.h"
#include "fx/fx_renderer.h"
#include "fx/fx_sprites.h"
#include "fx/glass_panes.h"
#include "fx/glass_shatter.h"
#include "renderer/backend/r_services.h"

namespace {

// Turns glass pieces into renderer meshes in three stages that share the glass system and one draw
// list. The cell job writes a visibility class per piece, the light job gathers the active pieces
// with a nonzero class into the list and sorts them, and the mesh stage reserves buffer space,
// builds each piece and empties the list. Each stage reads what the one before it wrote, so they
// have to run in that order. The decal mesh stands apart from the list but reads the outline data
// and face triangles through the same helpers.
GlassSystem* s_testSystem;

// A system set by the test hook wins over the loaded level; without either the result is null,
// which callers have to check.
GlassSystem* DrawSystem() {
  if (s_testSystem) return s_testSystem;
  FxWorld* world = Glass_GetLoadedWorld();
  return world ? &world->glassSys : nullptr;
}

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Cross(const float* a, const float* b, float* out) {
  // The result is built in a local array first, so out may be the same array as a or b.
  const float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  std::memcpy(out, r, sizeof(r));
}

void Normalize(float* v) {
  const float l = std::sqrt(Dot3(v, v));
  // A zero vector is left as it is, which avoids a division by zero.
  if (l > 0.0f)
    for (int32_t i = 0; i < 3; ++i) v[i] /= l;
}

// Overlays one outline entry at the start of every inner loop or crack group. The count covers the
// points that follow, without the header itself, and a link of 255 means no link.
struct GroupHeader {
  uint16_t count;
  uint8_t link0;
  uint8_t link1;
};

GroupHeader Header(const GlassOutlinePoint* entry) {
  GroupHeader h;
  std::memcpy(&h, entry, sizeof(h));
  return h;
}

// The sections of a piece's outline data.
struct PieceData {
  const GlassOutlinePoint* outline;
  uint32_t n;
  const GlassOutlinePoint* inner;
  // Counts entries, headers included, so it is larger than the number of points in the loops.
  uint32_t innerEntries;
  const GlassOutlinePoint* cracks;
  uint32_t crackEntries;
  const uint8_t* triList;
  uint32_t triListBytes;
};

// The sections lie back to back: outline, inner loops, cracks, triangle list. With 4 outline
// points, 5 inner entries, 3 crack entries and a triListCount of 2, the cracks start at entry 9
// and the triangle list at entry 12 with 8 bytes. Only pointers are formed here; SectionsFit has
// to pass before they are read.
PieceData Sections(const GlassPiece* piece, const GlassOutlinePoint* data) {
  PieceData d;
  d.outline = data;
  d.n = piece->outlinePointCount;
  d.inner = data + d.n;
  d.innerEntries = piece->innerLoopCount;
  d.cracks = d.inner + d.innerEntries;
  d.crackEntries = piece->crackCount;
  d.triList = reinterpret_cast<const uint8_t*>(d.cracks + d.crackEntries);
  d.triListBytes = static_cast<uint32_t>(piece->triListCount) * 4u;
  return d;
}

// The piece's outline, inner loops, cracks and triangle list lie inside the level's outline
// array. Zone data is outside input: a piece whose sections run past it is not drawn.
bool SectionsFit(const GlassSystem* s, const GlassPiece& piece) {
  if (!s->outlinePoints) return false;
  // triListCount is in outline entries, not bytes, so it is added like the other counts.
  const uint32_t end = static_cast<uint32_t>(piece.firstOutlinePoint) + piece.outlinePointCount +
                       piece.innerLoopCount + piece.crackCount + piece.triListCount;
  return end <= s->outlinePointCount;
}

struct Frame {
  float origin[3];
  float axis[2][3];  // scaled by 1/32
  float normal[3];
};

// Outline coordinates are in 1/32 units, so the two in-plane axes carry that scale: an x of 64
// moves a point 2 units. The normal is not scaled, because thickness is applied along it in world
// units.
Frame PieceFrame(const GlassPiecePose* pose) {
  Frame f;
  Axis3 axis;
  Math_QuatToAxis(pose->quat, axis);
  std::memcpy(f.origin, pose->origin, sizeof(f.origin));
  for (int32_t i = 0; i < 3; ++i) {
    f.axis[0][i] = axis[0][i] / 32.0f;
    f.axis[1][i] = axis[1][i] / 32.0f;
    f.normal[i] = axis[2][i];
  }
  return f;
}

void PointAt(const Frame& f, const GlassOutlinePoint& p, float* out) {
  for (int32_t i = 0; i < 3; ++i) out[i] = f.origin[i] + p.x * f.axis[0][i] + p.y * f.axis[1][i];
}

// Fans of the triangle list (first vertex, further ones, 255), or one fan over the outline.
template <typename Emit>
void FaceTriangles(const PieceData& d, Emit emit) {
  // The bytes 0 1 2 3 255 255 give the triangles (0,1,2) and (0,2,3). The second 255 stands where
  // a new fan would start and ends the list, so padding with 255 is harmless.
  if (d.triListBytes) {
    uint32_t i = 0;
    while (i < d.triListBytes && d.triList[i] != 255) {
      const uint8_t first = d.triList[i++];
      // A fan with a single vertex ends the whole list, not just that fan.
      if (i >= d.triListBytes || d.triList[i] == 255) break;
      uint8_t prev = d.triList[i++];
      while (i < d.triListBytes && d.triList[i] != 255) {
        const uint8_t next = d.triList[i++];
        emit(first, prev, next);
        prev = next;
      }
      ++i;  // the fan's 255
    }
    return;
  }
  // Written as k + 1 < n so that an empty outline does not wrap around; fewer than three points
  // emit nothing.
  for (uint32_t k = 1; k + 1 < d.n; ++k) emit(0, k, k + 1);
}

}  // namespace

void Glass_SetDrawSystemForTest(GlassSystem* system) { s_testSystem = system; }
GlassSystem* Glass_GetDrawSystem() { return DrawSystem(); }

uint16_t Glass_FloatToHalf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof(u));
  // Keeps the float's exponent and top ten mantissa bits, and moves the exponent to the half's
  // range. For 1.0 this gives -0x400, whose low 14 bits are 0x3C00, the half for 1.0. Lower
  // mantissa bits are cut off, not rounded.
  int32_t v = static_cast<int32_t>((u >> 13) & 0x3FFFFu) - 0x20000;
  // Without the clamp, exponents outside the half's range would wrap into unrelated values; very
  // small inputs end as zero with their sign.
  v = v < -0x4000 ? -0x4000 : (v > 0x3FFF ? 0x3FFF : v);
  // The sign and the highest exponent bit have the same places in the upper half of the float, so
  // they are copied from there.
  return static_cast<uint16_t>((static_cast<uint32_t>(v) & 0x3FFFu) | ((u >> 16) & 0xC000u));
}

// Treats the piece as a disc with a thickness and works on squared values throughout, which spares
// the square roots. The plane normals have to be unit length and point into the visible side.
uint8_t Glass_ClassifyPiece(const GlassPiecePose* pose, float thickness, const float* o, uint32_t planeCount,
                            const float (*planes)[4]) {
  Axis3 axis;
  Math_QuatToAxis(pose->quat, axis);
  const float* n = axis[2];
  const float* p = pose->origin;
  const float d[3] = {p[0] - o[0], p[1] - o[1], p[2] - o[2]};
  const float e = Dot3(d, d);
  const float f = pose->radius * pose->radius - thickness * thickness;
  // Drops pieces too small for their distance: with no thickness the limit is about 377 times the
  // radius, so a radius of 10 vanishes beyond roughly 3770 units.
  if (e * 7.046154e-6f > f) return GLASS_VIS_NONE;
  for (uint32_t i = 0; i < planeCount; ++i) {
    const float* m = planes[i];
    const float u = Dot3(m, n);
    const float r = std::fabs(u) * thickness + (Dot3(m, p) + m[3]);
    // The disc reaches less far towards a plane the more it lies parallel to it. With f = 100 and
    // a face at right angles to the plane (u = 0), the piece is culled once its centre is more
    // than 10 behind; with u = 1 only the thickness counts. r * |r| keeps the sign of r in the
    // squared comparison.
    if (f * u * u - f > r * std::fabs(r)) return GLASS_VIS_NONE;
  }
  // The viewer is at or inside the piece's bounds, where the size estimates below do not hold, so
  // everything is drawn.
  if (e - f <= 1.0f) return GLASS_VIS_BOTH;
  const float A = (e - f) * 0.0013272297f;
  const float h = std::fabs(Dot3(n, d));
  // h is the viewer's distance from the piece's plane. Radius 10, thickness 1 and distance 100
  // give A = 13.1: seen straight on, h is 100 and only the faces remain; seen from the side, h is
  // 0 and only the edges do. A piece failing both size tests is dropped.
  if (A * A > (e - h * h) * thickness * thickness) return A <= pose->radius * h ? GLASS_VIS_FACES : GLASS_VIS_NONE;
  return A > pose->radius * h ? GLASS_VIS_EDGES : GLASS_VIS_BOTH;
}

void Glass_CellVisibilityJob(const void* cmd) {
  const GlassCellCmd* c = static_cast<const GlassCellCmd*>(cmd);
  GlassSystem* s = DrawSystem();
  if (!s || !s->cellMasks || !s->visClasses || c->cell >= s->cellCount) return;
  const uint32_t* mask = s->cellMasks + static_cast<size_t>(c->cell) * s->pieceWordCount;
  for (uint32_t w = 0; w < s->pieceWordCount; ++w) {
    for (uint32_t bits = mask[w]; bits;) {
      // Pieces are stored from the highest bit down: in word 1, bit 31 is piece 32 and bit 0 is
      // piece 63. Clearing the found bit lets the loop end.
      const uint32_t bit = 31u - static_cast<uint32_t>(__builtin_clz(bits));
      bits &= ~(1u << bit);
      const uint32_t piece = w * 32 + (31 - bit);
      // A piece visible through several cells keeps the first nonzero class. One that failed in an
      // earlier cell is tried again with this cell's planes.
      if (piece >= s->pieceLimit || s->visClasses[piece]) continue;
      const uint8_t cls = Glass_ClassifyPiece(&s->poses[piece], s->thickness ? s->thickness[piece] : 0.0f,
                                              c->viewOrigin, c->planeCount, c->planes);
      if (cls) s->visClasses[piece] = cls;
    }
  }
}

void Glass_LightAndSortJob(const void* cmd) {
  const GlassLightCmd* c = static_cast<const GlassLightCmd*>(cmd);
  GlassSystem* s = DrawSystem();
  GlassDrawList* list = c->list;
  if (!s || !list || !s->activeMask || !s->visClasses) return;
  // Emptied only after the checks above, so an early return leaves the old count in place.
  list->count = 0;
  const FxRendererServices* r = FX_Renderer();
  for (uint32_t w = 0; w < s->pieceWordCount && list->count < GLASS_DRAW_LIST_LIMIT; ++w) {
    // A full list stops the scan before sorting, so the pieces left out are those with the highest
    // numbers, not the farthest ones.
    for (uint32_t bits = s->activeMask[w]; bits && list->count < GLASS_DRAW_LIST_LIMIT;) {
      const uint32_t bit = 31u - static_cast<uint32_t>(__builtin_clz(bits));
      bits &= ~(1u << bit);
      const uint32_t piece = w * 32 + (31 - bit);
      if (piece >= s->pieceLimit || !s->visClasses[piece]) continue;
      const float* p = s->poses[piece].origin;
      const float d[3] = {p[0] - c->viewOrigin[0], p[1] - c->viewOrigin[1], p[2] - c->viewOrigin[2]};
      list->entries[list->count++] = {static_cast<uint16_t>(piece), s->visClasses[piece], 0, Dot3(d, d)};
      const uint16_t pane = s->pieces[piece].lightingPane;
      if (pane < s->lightingPaneCount && s->panes && s->lightingHandles && list->lighting) {
        uint8_t handle = 0;
        // Light is sampled at the pane's origin, not the piece's, so all pieces of a pane share
        // one handle and record, and each further piece writes the same slots again.
        r->lightingAtPoint(s->panes[pane].origin, &handle, &list->lighting[pane]);
        s->lightingHandles[pane] = handle;
      }
    }
  }
  // Glass_GenerateMeshes relies on this order when it keeps only the end of the list. The stable
  // sort leaves pieces at equal distance in piece order, so their order does not flicker.
  std::stable_sort(list->entries, list->entries + list->count,
                   [](const GlassDrawEntry& a, const GlassDrawEntry& b) { return a.distanceSq > b.distanceSq; });
}

// Gives an upper bound for the reservation, as edges turned away from the viewer are counted too.
// Edge vertices are counted in pairs: four outline points with both classes need 4 + 2 * 5 = 14
// vertices and 3 * 2 + 6 * 4 = 30 indices. It has to stay in step with BuildPiece, which writes
// nothing beyond these numbers.
GlassGeometryCount Glass_CountPieceGeometry(const GlassPiece* piece, const GlassOutlinePoint* outline, uint8_t visClass) {
  const PieceData d = Sections(piece, outline);
  // The outline needs one pair more than it has edges, because its closing edge does not reuse the
  // very first pair.
  uint32_t fv = d.n, ft = d.n >= 2 ? d.n - 2 : 0, ev = d.n + 1, et = d.n;
  for (uint32_t o = 0; o < d.innerEntries;) {
    const GroupHeader h = Header(&d.inner[o]);
    const uint32_t l = h.link0 != 255;
    fv += h.count;
    ft += h.count - l + 2;
    // A link adds one edge from the outline to the loop, and with it one more pair.
    ev += h.count + 1 + l;
    et += h.count + l;
    o += 1 + h.count;
  }
  for (uint32_t o = 0; o < d.crackEntries;) {
    const GroupHeader h = Header(&d.cracks[o]);
    const uint32_t hc = h.count + (h.link0 != 255) + (h.link1 != 255);
    ev += 2 * hc - 2;
    et += hc - 1;
    o += 1 + h.count;
  }
  GlassGeometryCount c = {0, 0};
  if (visClass & GLASS_VIS_FACES) c.verts += fv, c.indices += 3 * ft;
  if (visClass & GLASS_VIS_EDGES) c.verts += 2 * ev, c.indices += 3 * 2 * et;
  // Rounded up to even, as in DrawPiece, so that a single triangle reserves 4 indices.
  c.indices = (c.indices + 1) & ~1u;
  return c;
}

// Gives the definition's normal material even for a shattered piece; the choice between the two
// materials is made in DrawPiece.
const Material* Glass_GetPieceMaterial(uint32_t piece) {
  GlassSystem* s = DrawSystem();
  if (!s || piece >= s->pieceLimit || !s->pieces || !s->defs) return nullptr;
  const uint8_t def = s->pieces[piece].defIndex;
  return def < s->defCount ? s->defs[def].material : nullptr;
}

namespace {

struct Builder {
  GlassVertex* verts;
  uint32_t vertCount;
  // The reservation's place in the shared vertex buffer. verts starts at the reservation itself,
  // so only the indices have this added.
  uint32_t firstVertex;
  uint16_t* indices;
  uint32_t indexCount;
  // What was reserved: the piece's data is zone data, and a group that claims more points than
  // it was counted with must not write past the reservation.
  uint32_t vertCapacity;
  uint32_t indexCapacity;
  // Asked before a group of writes, so that an edge is written whole or not at all.
  bool Room(uint32_t verts, uint32_t tris) const {
    return vertCount + verts <= vertCapacity && indexCount + 3 * tris <= indexCapacity;
  }
  void Tri(uint32_t a, uint32_t b, uint32_t c) {
    if (indexCount + 3 > indexCapacity) return;
    indices[indexCount++] = static_cast<uint16_t>(firstVertex + a);
    indices[indexCount++] = static_cast<uint16_t>(firstVertex + b);
    indices[indexCount++] = static_cast<uint16_t>(firstVertex + c);
  }
};

// Side quads of edges that face the view; consecutive visible edges share their common corner's
// pair of vertices.
struct EdgeWriter {
  Builder* b;
  const Frame* f;
  const GlassDef* def;
  float thickness;
  const float* view;
  // The key of the corner where the last written edge ended, or -1 when there is nothing to share.
  int32_t lastKey = -1;
  uint32_t lastPair = 0;

  void Break() { lastKey = -1; }
  // Writes the corner on the minus side of the slab, then on the plus side; the triangles in Edge
  // depend on that order. Room is not checked here, so the caller must have done it.
  uint32_t Pair(const float* p, const float* side) {
    const uint32_t first = b->vertCount;
    for (int32_t sgn = -1; sgn <= 1; sgn += 2) {
      GlassVertex& v = b->verts[b->vertCount++];
      for (int32_t i = 0; i < 3; ++i) v.position[i] = p[i] + static_cast<float>(sgn) * thickness * f->normal[i];
      v.bitangentSign = 1.0f;
      v.color = def->color;
      v.texCoord[0] = v.texCoord[1] = 0;
      v.normal = FX_PackUnitVec(side);
      v.tangent = FX_PackUnitVec(f->normal);
    }
    return first;
  }
  void Edge(const GlassOutlinePoint& pa, int32_t keyA, const GlassOutlinePoint& pb, int32_t keyB) {
    float a[3], bpt[3];
    PointAt(*f, pa, a);
    PointAt(*f, pb, bpt);
    float ab[3] = {bpt[0] - a[0], bpt[1] - a[1], bpt[2] - a[2]}, side[3];
    // Points to the left of the edge's direction as seen from the tip of the normal: normal +z and
    // an edge along +x give +y. The order of the end points therefore decides from which side the
    // edge is seen.
    Cross(f->normal, ab, side);
    const float toView[3] = {view[0] - a[0], view[1] - a[1], view[2] - a[2]};
    // An edge of zero length has a zero side vector and is dropped here too, before it reaches
    // Normalize.
    if (!(Dot3(toView, side) > 0.0f)) return;
    // A skipped edge leaves lastKey unchanged, so the next one does not match it and starts a new
    // pair. A shared pair keeps the normal of the edge that first wrote it.
    const bool shared = lastKey == keyA;
    if (!b->Room(shared ? 2 : 4, 2)) return;
    Normalize(side);
    const uint32_t start = shared ? lastPair : Pair(a, side);
    const uint32_t end = Pair(bpt, side);
    b->Tri(start, start + 1, end + 1);
    b->Tri(start, end + 1, end);
    lastKey = keyB;
    lastPair = end;
  }
};

void BuildPiece(Builder* b, const GlassSystem* s, uint32_t pieceIndex, const GlassView* view, uint8_t visClass) {
  const GlassPiece& piece = s->pieces[pieceIndex];
  const GlassDef& def = s->defs[piece.defIndex];
  const Frame f = PieceFrame(&s->poses[pieceIndex]);
  const PieceData d = Sections(&piece, s->outlinePoints + piece.firstOutlinePoint);
  // The kind's thickness shapes the slab; the per-piece value is for culling, bounds and marks.
  const float thickness = def.thickness;
  float T[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  if (def.textureMatrix) std::memcpy(T, def.textureMatrix, sizeof(T));
  if ((piece.flags & GLASS_PIECE_SHATTERED) && def.material != def.shatteredMaterial &&
      view->shatteredTextureScale != 0.0f) {
    // Replaces the definition's matrix with an even scale. A shatteredTextureScale of 2 gives k =
    // 1/64, so 64 outline units, or 2 world units, span the texture once.
    const float k = 0.03125f / view->shatteredTextureScale;
    T[0] = k, T[1] = 0.0f, T[2] = 0.0f, T[3] = k;
  }
  const float* o = view->origin;
  if (visClass & GLASS_VIS_EDGES) {
    EdgeWriter w{b, &f, &def, thickness, o};
    // Outline edges not held by the frame.
    for (uint32_t k = 0; k < d.n; ++k) {
      // The highest bit belongs to edge 0; from edge 32 on the bits are used again from the top.
      if (piece.edgeMask & (0x80000000u >> (k % 32))) continue;
      const uint32_t next = (k + 1) % d.n;
      w.Edge(d.outline[k], static_cast<int32_t>(k), d.outline[next], static_cast<int32_t>(next));
    }
    // Inner loops, closed, and reached from the outline point their first link names; cracks run
    // from the outline point of their first link through their points to that of their second.
    // Points are keyed by their place in the piece's data so that runs share only true corners.
    auto linked = [&](uint8_t link) { return link != 255 && link < d.n; };
    // Outline points take the keys 0 to n - 1, inner entries follow from n, and cracks come after
    // those.
    const uint32_t innerBase = d.n, crackBase = d.n + d.innerEntries;
    for (uint32_t oo = 0; oo < d.innerEntries;) {
      const GroupHeader h = Header(&d.inner[oo]);
      const uint32_t first = oo + 1, count = h.count;
      oo += 1 + count;
      if (count == 0 || first + count > d.innerEntries) break;  // a group running past the data
      const auto key = [&](uint32_t k) { return static_cast<int32_t>(innerBase + first + k); };
      w.Break();
      // Ends on the key of the loop's first point, so the loop's first edge can share that pair.
      if (linked(h.link0)) w.Edge(d.outline[h.link0], h.link0, d.inner[first], key(0));
      for (uint32_t k = 0; k < count; ++k) {
        const uint32_t next = (k + 1) % count;
        w.Edge(d.inner[first + k], key(k), d.inner[first + next], key(next));
      }
    }
    for (uint32_t oo = 0; oo < d.crackEntries;) {
      const GroupHeader h = Header(&d.cracks[oo]);
      const uint32_t first = oo + 1, count = h.count;
      oo += 1 + count;
      if (first + count > d.crackEntries) break;
      const auto key = [&](uint32_t k) { return static_cast<int32_t>(crackBase + first + k); };
      w.Break();
      // A crack without points of its own runs straight between two outline points, so both links
      // are needed.
      if (count == 0) {
        if (linked(h.link0) && linked(h.link1)) w.Edge(d.outline[h.link0], h.link0, d.outline[h.link1], h.link1);
        continue;
      }
      if (linked(h.link0)) w.Edge(d.outline[h.link0], h.link0, d.cracks[first], key(0));
      for (uint32_t k = 0; k + 1 < count; ++k) w.Edge(d.cracks[first + k], key(k), d.cracks[first + k + 1], key(k + 1));
      if (linked(h.link1)) w.Edge(d.cracks[first + count - 1], key(count - 1), d.outline[h.link1], h.link1);
    }
  }
  if (!(visClass & GLASS_VIS_FACES)) return;
  const float toPiece[3] = {f.origin[0] - o[0], f.origin[1] - o[1], f.origin[2] - o[2]};
  const float e = Dot3(toPiece, f.normal);
  if (thickness >= std::fabs(e)) return;  // the view is inside the slab
  // Moves the face to the viewer's side of the slab: with the piece ahead along its normal, e is
  // positive and the offset is negative, back towards the viewer.
  const float offset = e > 0.0f ? -thickness : thickness;
  // A negative determinant means that the texture matrix mirrors, which flips the bitangent.
  const float base = (T[0] * T[3] - T[1] * T[2]) < 0.0f ? -1.0f : 1.0f;
  // Towards the viewer is -n when the piece lies ahead along n.
  const bool towardsIsMinus = e > 0.0f;
  // The normal of opaque glass points to the viewer, that of other glass away from it.
  const bool negate = def.opaque ? towardsIsMinus : !towardsIsMinus;
  float normal[3];
  for (int32_t i = 0; i < 3; ++i) normal[i] = negate ? -f.normal[i] : f.normal[i];
  float tangent[3];
  // The world direction in which the first texture coordinate grows; Normalize removes the 1/32
  // scale of the axes.
  for (int32_t i = 0; i < 3; ++i) tangent[i] = T[0] * f.axis[0][i] + T[1] * f.axis[1][i];
  Normalize(tangent);
  const uint32_t faceFirst = b->vertCount;
  auto facePoint = [&](const GlassOutlinePoint& p) {
    if (!b->Room(1, 0)) return;
    GlassVertex& v = b->verts[b->vertCount++];
    PointAt(f, p, v.position);
    for (int32_t i = 0; i < 3; ++i) v.position[i] += offset * f.normal[i];
    v.bitangentSign = negate ? -base : base;
    v.color = def.color;
    v.texCoord[0] = Glass_FloatToHalf(T[0] * p.x + T[1] * p.y + piece.texCoord[0]);
    v.texCoord[1] = Glass_FloatToHalf(T[2] * p.x + T[3] * p.y + piece.texCoord[1]);
    v.normal = FX_PackUnitVec(normal);
    v.tangent = FX_PackUnitVec(tangent);
  };
  // The triangle list numbers the points in this order with headers left out: after 4 outline
  // points, the first inner loop starts at 4.
  for (uint32_t k = 0; k < d.n; ++k) facePoint(d.outline[k]);
  for (uint32_t oo = 0; oo < d.innerEntries;) {
    const GroupHeader h = Header(&d.inner[oo]);
    for (uint32_t k = 0; k < h.count && oo + 1 + k < d.innerEntries; ++k) facePoint(d.inner[oo + 1 + k]);
    oo += 1 + h.count;
  }
  const bool reverse = e <= 0.0f;
  const uint32_t facePoints = b->vertCount - faceFirst;
  FaceTriangles(d, [&](uint32_t a, uint32_t bb, uint32_t c) {
    if (a >= facePoints || bb >= facePoints || c >= facePoints) return;  // a list naming no point of the face
    // Swaps two corners when the viewer is on the normal's side, so the winding seen from the
    // viewer stays the same.
    if (reverse)
      b->Tri(faceFirst + a, faceFirst + c, faceFirst + bb);
    else
      b->Tri(faceFirst + a, faceFirst + bb, faceFirst + c);
  });
}

// Reserves for the worst case, builds, submits what was written and returns the rest. The bounds
// checks come before the count because counting already reads the outline data.
void DrawPiece(GlassSystem* s, const GlassDrawEntry& entry, const GlassVertsCmd* job) {
  const uint32_t pieceIndex = entry.piece;
  if (pieceIndex >= s->pieceLimit) return;
  const GlassPiece& piece = s->pieces[pieceIndex];
  if (piece.defIndex >= s->defCount || !SectionsFit(s, piece)) return;
  const FxRendererServices* r = FX_Renderer();
  const GlassGeometryCount count =
      Glass_CountPieceGeometry(&piece, s->outlinePoints + piece.firstOutlinePoint, entry.visClass);
  if (!count.verts) return;
  Builder b{};
  b.vertCapacity = count.verts;
  b.indexCapacity = count.indices;
  b.verts = reinterpret_cast<GlassVertex*>(r->reserveGlassVerts(count.verts, &b.firstVertex));
  if (!b.verts) return;
  b.indices = count.indices ? r->reserveGlassIndices(count.indices) : nullptr;
  if (count.indices && !b.indices) {
    // Without indices the vertices are of no use, so the whole vertex reservation goes back.
    r->releaseGlass(count.verts, 0);
    return;
  }
  BuildPiece(&b, s, pieceIndex, &job->view, entry.visClass);
  const GlassDef& def = s->defs[piece.defIndex];
  const uint16_t pane = piece.lightingPane;
  const uint8_t handle = s->lightingHandles && pane < s->lightingPaneCount ? s->lightingHandles[pane] : 0;
  // A light handle of 0, also used when the pane is out of range, keeps the surface from being
  // submitted.
  if (b.indexCount && handle && def.material && def.shatteredMaterial) {
    const Material* material =
        (piece.flags & GLASS_PIECE_SHATTERED) && !job->view.alternateMaterial ? def.shatteredMaterial : def.material;
    const uint32_t record = job->list->lighting && pane < s->lightingPaneCount ? job->list->lighting[pane] : 0;
    const bool isStatic = !(piece.flags & (GLASS_PIECE_MOVED | GLASS_PIECE_FALLING));
    r->addGlassSurf(material, handle, record, b.indices, b.indexCount, pieceIndex, isStatic, def.opaque);
  }
  // Rounded like the reservation, so 9 written indices keep 10 and the returned part stays even.
  const uint32_t usedIndices = (b.indexCount + 1) & ~1u;
  r->releaseGlass(count.verts - b.vertCount, count.indices - usedIndices);
}

}  // namespace

void Glass_GenerateMeshes(GlassSystem* system, GlassDrawList* list, const GlassVertsCmd* job) {
  if (!system || !list || list->count <= 0) return;
  const FxRendererServices* r = FX_Renderer();
  if (!r->beginGlassMesh()) return;
  int32_t first = 0;
  if (list->count > GLASS_SURF_LIMIT) {
    R_ReportLimitWarning(GLASS_WARNING_SURF_LIMIT);
    // The list is sorted farthest first, so the nearest pieces are kept: with 20 entries, 4 to 19
    // are drawn.
    first = list->count - GLASS_SURF_LIMIT;
  }
  for (int32_t i = first; i < list->count && i < GLASS_DRAW_LIST_LIMIT; ++i) DrawPiece(system, list->entries[i], job);
  r->endGlassMesh();
  // Empties the list once it is drawn; when beginGlassMesh refuses, the entries stay.
  list->count = 0;
}

void Glass_VertsJob(const void* cmd) {
  const GlassVertsCmd* c = static_cast<const GlassVertsCmd*>(cmd);
  // A command without a system falls back to the one the other jobs use.
  Glass_GenerateMeshes(c->system ? c->system : DrawSystem(), c->list, c);
}

bool Glass_BuildMarkGeometry(uint32_t pieceIndex, const float* side, uint16_t* indices, uint32_t indexCapacity,
                             float (*positions)[3], uint32_t positionCapacity, uint32_t* indexCount,
                             uint32_t* positionCount, float* normal) {
  GlassSystem* s = DrawSystem();
  if (!s || pieceIndex >= s->pieceLimit) return false;
  const GlassPiece& piece = s->pieces[pieceIndex];
  const Frame f = PieceFrame(&s->poses[pieceIndex]);
  const PieceData d = Sections(&piece, s->outlinePoints + piece.firstOutlinePoint);
  // The mesh is appended to what the caller already holds, so a failure has to return to these
  // counts and not to zero.
  const uint32_t savedIndices = *indexCount, savedPositions = *positionCount;
  std::memcpy(normal, f.normal, 3 * sizeof(float));
  if (!SectionsFit(s, piece)) return true;  // no face to cut a mark from
  // side picks the face to be marked, and the winding below is turned to match it.
  const bool front = Dot3(f.normal, side) >= 0.0f;
  const uint32_t base = *positionCount;
  bool ok = true;
  auto put = [&](const GlassOutlinePoint& p) {
    if (*positionCount >= positionCapacity) {
      ok = false;
      return;
    }
    // The points lie in the middle plane of the slab, without the thickness offset that drawing
    // adds.
    PointAt(f, p, positions[(*positionCount)++]);
  };
  for (uint32_t k = 0; k < d.n && ok; ++k) put(d.outline[k]);
  for (uint32_t o = 0; o < d.innerEntries && ok;) {
    const GroupHeader h = Header(&d.inner[o]);
    for (uint32_t k = 0; k < h.count && ok && o + 1 + k < d.innerEntries; ++k) put(d.inner[o + 1 + k]);
    o += 1 + h.count;
  }
  const uint32_t points = *positionCount - base;
  FaceTriangles(d, [&](uint32_t a, uint32_t b, uint32_t c) {
    if (!ok || a >= points || b >= points || c >= points) return;
    if (*indexCount + 3 > indexCapacity) {
      ok = false;
      return;
    }
    // base makes the indices count from the start of the caller's position array, not from this
    // piece.
    indices[(*indexCount)++] = static_cast<uint16_t>(base + a);
    indices[(*indexCount)++] = static_cast<uint16_t>(base + (front ? b : c));
    indices[(*indexCount)++] = static_cast<uint16_t>(base + (front ? c : b));
  });
  if (!ok) {
    *indexCount = savedIndices;
    *positionCount = savedPositions;
  }
  return ok;
}
