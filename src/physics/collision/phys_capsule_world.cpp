// A capsule against one world brush (its best face as a fan of triangles) and against one
// triangle group: a separating-axis search per triangle, the pushed segment clipped to the
// triangle's prism, and a local list whose near-duplicates are merged before they are added.
#include <cmath>

#include "physics/collision/phys_world_query.h"
#include "physics/dynamics/phys_math.h"

namespace {

// Plain comparisons: the inputs are finite, and these sit in the inner loops.
inline float Min(float a, float b) { return b < a ? b : a; }
inline float Max(float a, float b) { return b > a ? b : a; }

inline float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void Sub(float* out, const float* a, const float* b) {
  for (int32_t i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}
inline void Cross(float* out, const float* a, const float* b) { Phys_Cross3(out, a, b); }

// The segment runs from p0 = c - h * a to p1 = c + h * a, and every surface point lies r away from
// it. The candidate axes and the clipping depend on which end is which.
struct CapsuleShape {
  float p0[3];
  float p1[3];
  float c[3];
  float a[3];
  float r;
  float rSq;
  float rPlusH;
  float h;
};

// State of the search over one triangle. best is the greatest separation so far, at most zero
// because a positive one ends the search. mid and half describe the triangle's projection on axis
// relative to the capsule centre, and id 0 means that nothing has been recorded.
struct AxisSearch {
  float best;
  float mid;
  int32_t id;
  float half;
  float axis[3];
};

struct LocalContact {
  float position[3];
  float normal[3];
  float depth;
  uint32_t surfaceFlags;
  int32_t keep;
};
static_assert(sizeof(LocalContact) == 36, "local contact size");
// A triangle adds at most two contacts, so sixteen triangles can fill the list; contacts beyond
// that are dropped.
constexpr int32_t kLocalContacts = 32;
struct LocalList {
  LocalContact c[kLocalContacts];
  int32_t count;
};

void SetupCapsule(const PhysWorldQuery* q, CapsuleShape* s) {
  // Axis codes 1 to 3 choose rows 0 to 2, and any other value falls back to row 2.
  const int32_t row = q->cylinderAxis >= 1 && q->cylinderAxis <= 3 ? q->cylinderAxis - 1 : 2;
  s->r = q->shape.size[0];
  s->h = q->shape.size[2];
  for (int32_t i = 0; i < 3; ++i) {
    s->c[i] = q->origin[i];
    // The direction is the negated row. With centre (0,0,40), row (0,0,1) and h 20, a is (0,0,-1),
    // p0 is (0,0,60) and p1 is (0,0,20).
    s->a[i] = -q->axis[row][i];
    s->p0[i] = s->c[i] - s->h * s->a[i];
    s->p1[i] = s->c[i] + s->h * s->a[i];
  }
  s->rSq = s->r * s->r;
  s->rPlusH = s->r + s->h;
}

// The triangle relative to the capsule centre is given as d0, d1, d2.
bool TestAxis(AxisSearch* st, const CapsuleShape* s, const float* d0, const float* d1, const float* d2, const float* u,
              int32_t id, bool noFlip) {
  const float len = std::sqrt(Dot(u, u));
  // A degenerate or very long candidate is skipped by returning true: it proves no separation and
  // cannot win.
  if (len < 1e-6f || len > 15.0f * Max(s->rPlusH, s->r)) return true;
  const float un[3] = {u[0] / len, u[1] / len, u[2] / len};
  const float p[3] = {Dot(un, d0), Dot(un, d1), Dot(un, d2)};
  const float lo = Min(p[0], Min(p[1], p[2]));
  const float hi = Max(p[0], Max(p[1], p[2]));
  const float mid = (hi + lo) * 0.5f;
  const float half = (hi - lo) * 0.5f;
  const float e = std::fabs(Dot(un, s->a)) * s->h + s->r;
  if (std::fabs(mid) > half + e) return false;
  const float sep = std::fabs(mid) - (half + e);
  // The strict comparison lets the earlier candidate keep a tie, so the order in which candidates
  // are tried matters.
  if (st->best < sep) {
    st->best = sep;
    st->mid = mid;
    st->id = id;
    st->half = half;
    for (int32_t i = 0; i < 3; ++i) st->axis[i] = un[i];
    // Turns the axis to point from the capsule to the triangle. The face normal candidate is
    // exempt and keeps its fixed direction against the plane normal, even when mid is negative.
    if (!noFlip && mid < 0.0f) {
      for (float& v : st->axis) v = -v;
      st->mid = -mid;
    }
  }
  return true;
}

// Which edges a triangle of a face's fan treats as its own: the whole triangle, a fan end
// (E0 a diagonal) or an inner fan triangle (E0 and E2 diagonals).
enum FanKind { kWhole, kFanEnd, kFanInner };

// Builds the unnormalised direction for one id; TestAxis normalises it. Edge k starts at vertex k,
// so ids in groups of three map to an edge or vertex by subtracting the group's first id: id 6 is
// edge 1 against end p1.
void CandidateAxis(int32_t id, const CapsuleShape* s, const float* const* t, const float (*E)[3], const float* n,
                   float* u) {
  float tmp[3];
  if (id == 1) {
    for (int32_t i = 0; i < 3; ++i) u[i] = -n[i];
  } else if (id <= 4) {
    Cross(u, s->a, E[id - 2]);
  } else if (id <= 7) {
    // The double cross product gives the direction perpendicular to the edge that lies in the
    // plane through the edge and the segment's end. Its sign does not matter, as TestAxis flips
    // it.
    const int32_t k = id - 5;
    float d[3];
    Sub(d, s->p1, t[k]);
    Cross(tmp, d, E[k]);
    Cross(u, tmp, E[k]);
  } else if (id <= 10) {
    const int32_t k = id - 8;
    float d[3];
    Sub(d, s->p0, t[k]);
    Cross(tmp, d, E[k]);
    Cross(u, tmp, E[k]);
  } else if (id <= 13) {
    // The same construction about the capsule's axis: the perpendicular from the axis line to a
    // vertex.
    float d[3];
    Sub(d, t[id - 11], s->p1);
    Cross(tmp, d, s->a);
    Cross(u, tmp, s->a);
  } else if (id <= 16) {
    Sub(u, t[id - 14], s->p1);
  } else {
    Sub(u, t[id - 17], s->p0);
  }
}

// Keeps the part where n.x + d >= 0, moving the outside end in place, and returns false when
// nothing is left. Note that d is added, the opposite sign to a plane's dist. With da -1 and db 3,
// t is 0.25 and a moves a quarter of the way to b.
bool ClipSegmentToHalfSpace(float* a, float* b, const float* n, float d) {
  const float da = Dot(n, a) + d;
  const float db = Dot(n, b) + d;
  if (da >= 0.0f && db >= 0.0f) return true;
  if (da < 0.0f && db < 0.0f) return false;
  // The signs differ at this point, so the divisor cannot be zero.
  const float t = da / (da - db);
  float x[3];
  for (int32_t i = 0; i < 3; ++i) x[i] = a[i] + (b[i] - a[i]) * t;
  for (int32_t i = 0; i < 3; ++i) (da < 0.0f ? a : b)[i] = x[i];
  return true;
}

// Finds the best axis for one triangle, then turns the pushed and clipped segment into up to two
// contacts. The kept side of an edge is the one n x E points to, so vertex order matters; callers
// swap the last two vertices for this reason.
void TriangleContacts(const PhysPlane* plane, const CapsuleShape* s, const float* t0, const float* t1, const float* t2,
                      uint32_t surfaceFlags, LocalList* list, FanKind kind) {
  // With the face normal last, it wins here only if strictly better than the edge and vertex axes.
  static const int32_t kWholeOrder[] = {11, 2, 3, 4, 5, 6, 7, 10, 9, 8, 12, 13, 14, 15, 16, 17, 18, 19, 1};
  // Leaves out edge 0 and vertex 0, so a diagonal inside the face cannot produce a contact axis.
  // The face normal comes first and therefore keeps ties.
  static const int32_t kFanOrder[] = {1, 3, 4, 6, 7, 9, 10, 12, 13, 15, 16, 18, 19};
  // Only edge 1 and vertex 1 belong to the face outline here; the neighbouring fan triangles cover
  // the other vertices.
  static const int32_t kInnerOrder[] = {1, 3, 6, 9, 12, 15, 18};
  const int32_t* order = kind == kWhole ? kWholeOrder : kind == kFanEnd ? kFanOrder : kInnerOrder;
  const int32_t count = kind == kWhole ? 19 : kind == kFanEnd ? 13 : 7;
  const float* t[3] = {t0, t1, t2};
  float E[3][3];
  Sub(E[0], t1, t0);
  Sub(E[1], t2, t1);
  Sub(E[2], t0, t2);
  float d[3][3];
  for (int32_t k = 0; k < 3; ++k) Sub(d[k], t[k], s->c);
  AxisSearch st = {-PHYS_FLOAT_MAX, 0.0f, 0, 0.0f, {0.0f, 0.0f, 0.0f}};
  for (int32_t i = 0; i < count; ++i) {
    float u[3];
    CandidateAxis(order[i], s, t, E, plane->normal, u);
    if (!TestAxis(&st, s, d[0], d[1], d[2], u, order[i], order[i] == 1)) return;
  }
  if (st.id == 0) return;
  // The segment pushed by the radius towards the triangle, relative to t0.
  float q1[3], q0[3];
  for (int32_t i = 0; i < 3; ++i) {
    q1[i] = s->c[i] + s->h * s->a[i] + s->r * st.axis[i] - t0[i];
    q0[i] = s->c[i] - s->h * s->a[i] + s->r * st.axis[i] - t0[i];
  }
  const float* n = plane->normal;
  const float back[3] = {-n[0], -n[1], -n[2]};
  // Only the part on or behind the triangle's plane can touch it, hence the reversed normal. The
  // points are relative to t0, which lies on the plane, so the offset is zero.
  if (!ClipSegmentToHalfSpace(q1, q0, back, 0.0f)) return;
  // Diagonals do not clip, as the face carries on beyond them.
  const bool useEdge[3] = {kind == kWhole, true, kind != kFanInner};
  const float* starts[3] = {t0, t1, t0};
  for (int32_t k = 0; k < 3; ++k) {
    if (!useEdge[k]) continue;
    float m[3], rel[3];
    Cross(m, n, E[k]);
    Sub(rel, starts[k], t0);
    // The small offset keeps a segment that runs exactly along an edge from being lost to
    // rounding.
    if (!ClipSegmentToHalfSpace(q1, q0, m, 1e-6f - Dot(m, rel))) return;
  }
  const float* ends[2] = {q1, q0};
  for (const float* e : ends) {
    float p[3], rel[3];
    for (int32_t i = 0; i < 3; ++i) p[i] = e[i] + t0[i];
    Sub(rel, p, s->c);
    // Depth is how far the pushed point passes the near side of the triangle's projection. With
    // mid 4 and half 1 the near side is at 3, so a point at 5 is 2 deep.
    const float depth = Max(0.0f, Dot(st.axis, rel) - (st.mid - st.half));
    if (list->count >= kLocalContacts) return;
    LocalContact& c = list->c[list->count++];
    for (int32_t i = 0; i < 3; ++i) {
      c.position[i] = p[i];
      c.normal[i] = st.axis[i];
    }
    c.depth = depth;
    c.surfaceFlags = surfaceFlags;
    c.keep = 1;
  }
}

// Compares each pair once and drops the shallower of two contacts that agree within 0.001 in every
// position and normal component; on equal depth the earlier goes, so one always survives. This
// also removes the doubled contact of a zero-length segment, whose ends coincide.
void MergeAndFlush(LocalList* list, PhysContactOut* out) {
  if (list->count > 1) {
    for (int32_t i = 0; i < list->count; ++i) {
      for (int32_t j = i + 1; j < list->count; ++j) {
        LocalContact& a = list->c[i];
        LocalContact& b = list->c[j];
        bool same = true;
        for (int32_t k = 0; k < 3 && same; ++k) {
          same = std::fabs(a.position[k] - b.position[k]) <= 0.001f && std::fabs(a.normal[k] - b.normal[k]) <= 0.001f;
        }
        if (!same) continue;
        if (a.depth > b.depth) {
          b.keep = 0;
        } else {
          a.keep = 0;
        }
      }
    }
  }
  for (int32_t i = 0; i < list->count; ++i) {
    const LocalContact& c = list->c[i];
    if (c.keep && !Phys_AddContact(out, c.depth, c.normal, c.position, c.surfaceFlags)) return;
  }
}

}  // namespace

void Phys_CollideCapsuleBrush(const Bounds* bounds, const ClipBrush* brush, const PhysWorldQuery* q, PhysContactOut* out) {
  if (!Phys_BrushIsSound(brush)) return;
  CapsuleShape s;
  SetupCapsule(q, &s);
  PhysPlane axial[6];
  Phys_BrushAxialPlanes(bounds, axial);
  float best = -PHYS_FLOAT_MAX;
  int32_t bestFace = -1;
  PhysPlane plane{};
  // A centre behind every face lies inside the brush; it leaves by the face nearest to it.
  float nearest = -PHYS_FLOAT_MAX;
  int32_t nearestFace = -1;
  PhysPlane nearestPlane{};
  for (int32_t f = 0; f < brush->numSides + 6; ++f) {
    PhysPlane p;
    Phys_BrushFacePlane(brush, axial, f, &p);
    float v = -PHYS_FLOAT_MAX;
    const float centre = Dot(p.normal, s.c) - p.dist;
    if (!(centre < 0.0f)) {
      // Only faces with the centre on or in front of them get a real separation, measured from the
      // nearer end less the radius. For the rest v stays at the lowest value and cannot win, which
      // is what leaves bestFace at -1 for a centre inside.
      v = Min(Dot(p.normal, s.p0) - p.dist, Dot(p.normal, s.p1) - p.dist) - s.r;
      if (v >= 0.0f) return;
    }
    // Faces without edges may separate above but are not candidates for contacts.
    if (!Phys_BrushFaceEdgeCount(brush, f)) continue;
    if (v > best) {
      best = v;
      bestFace = f;
      plane = p;
    }
    if (nearestFace < 0 || centre > nearest) {
      nearest = centre;
      nearestFace = f;
      nearestPlane = p;
    }
  }
  const bool inside = bestFace < 0;
  if (inside) {
    if (nearestFace < 0) return;
    bestFace = nearestFace;
    plane = nearestPlane;
  }
  const float dP1 = Dot(plane.normal, s.p1) - plane.dist;
  const float dP0 = Dot(plane.normal, s.p0) - plane.dist;
  if (inside) {
    // Treated as one triangle, a face the capsule has sunk through would let it leave sideways
    // or not at all; a solid is left through its face: each end pushed by the radius towards
    // the face, the part behind the face kept, each kept end as deep as it lies behind it.
    const float n[3] = {-plane.normal[0], -plane.normal[1], -plane.normal[2]};
    float q1[3], q0[3];
    for (int32_t i = 0; i < 3; ++i) {
      q1[i] = s.p1[i] + s.r * n[i];
      q0[i] = s.p0[i] + s.r * n[i];
    }
    if (!ClipSegmentToHalfSpace(q1, q0, n, plane.dist)) return;
    const uint32_t flags = Phys_BrushFaceSurfaceFlags(brush, bestFace);
    const float* ends[2] = {q1, q0};
    for (const float* e : ends) {
      if (e == q0 && !(s.h > 0.0f)) break;  // a sphere has one end
      // The radius is already in the pushed end: for a plane at height 0 facing up, an end at -5
      // with radius 2 is pushed to -7 and reports depth 7, the lift that clears the whole rounded
      // end.
      const float depth = Max(0.0f, plane.dist - Dot(plane.normal, e));
      if (!Phys_AddContact(out, depth, n, e, flags)) return;
    }
    return;
  }
  if (dP1 * dP0 > 0.0f && s.r < Min(std::fabs(dP1), std::fabs(dP0))) return;
  float points[PHYS_POLY_BUFFER][3];
  PhysFacePolygon poly = {points, 0};
  Phys_BuildCachedBrushFacePolygon(bounds, brush, bestFace, &poly, PHYS_POLY_BUFFER, axial);
  if (!poly.count) return;
  const uint32_t flags = Phys_BrushFaceSurfaceFlags(brush, bestFace);
  LocalList list;
  list.count = 0;
  const int32_t k = poly.count;
  float (*r)[3] = points;
  if (k == 3) {
    TriangleContacts(&plane, &s, r[0], r[2], r[1], flags, &list, kWhole);
  } else {
    TriangleContacts(&plane, &s, r[0], r[2], r[1], flags, &list, kFanEnd);
    // A face of five points gives (0,2,1) as an end, (0,3,2) as the inner triangle and (3,0,4) as
    // the other end. Each outline edge and vertex is then tried exactly once.
    for (int32_t j = 3; j <= k - 2; ++j) TriangleContacts(&plane, &s, r[0], r[j], r[j - 1], flags, &list, kFanInner);
    TriangleContacts(&plane, &s, r[k - 2], r[0], r[k - 1], flags, &list, kFanEnd);
  }
  MergeAndFlush(&list, out);
}

void Phys_CollideCapsuleTriangles(const uint16_t* tris, const float (*verts)[3], int32_t triCount,
                                  const PhysWorldQuery* q, uint32_t surfaceFlags, PhysContactOut* out) {
  if (out->count >= out->max) return;
  CapsuleShape s;
  SetupCapsule(q, &s);
  LocalList list;
  list.count = 0;
  for (int32_t t = 0; t < triCount; ++t) {
    const float* w0 = verts[tris[3 * t]];
    const float* w1 = verts[tris[3 * t + 1]];
    const float* w2 = verts[tris[3 * t + 2]];
    PhysPlane plane;
    if (!Phys_SphereTouchesTriangle(w0, w1, w2, q->origin, q->boundsRadius, &plane)) continue;
    const float dP1 = Dot(plane.normal, s.p1) - plane.dist;
    const float dP0 = Dot(plane.normal, s.p0) - plane.dist;
    // The capsule reaches the plane if its ends lie on different sides or the nearer end is within
    // the radius: distances 3 and 9 pass with radius 4 and are skipped with radius 2.
    if (dP1 * dP0 <= 0.0f || s.r >= Min(std::fabs(dP1), std::fabs(dP0))) {
      TriangleContacts(&plane, &s, w0, w2, w1, surfaceFlags, &list, kWhole);
    }
  }
  // Merging waits until the whole group is done, so that contacts repeated along edges shared by
  // neighbouring triangles are caught.
  MergeAndFlush(&list, out);
}
