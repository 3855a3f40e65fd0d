// Face polygons rebuilt from a brush's planes and adjacency, polygon and segment clipping,
// contacts from a clipped incident face, and the triangle helpers.
#include <cmath>
#include <cstring>

#include "physics/collision/phys_world_query.h"
#include "physics/dynamics/phys_math.h"

namespace {

// Plain comparisons: the inputs are finite, and these sit in the inner loops.
inline float Min(float a, float b) { return b < a ? b : a; }
inline float Max(float a, float b) { return b > a ? b : a; }

inline float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void Sub(float* out, const float* a, const float* b) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  out[2] = a[2] - b[2];
}
inline float DistSq(const float* a, const float* b) {
  float d[3];
  Sub(d, a, b);
  return Dot(d, d);
}
inline void Copy(float* out, const float* a) { std::memcpy(out, a, sizeof(float) * 3); }
// The sign tells the side: positive is in front of the plane, which for a brush face means outside
// the brush. The value is a true distance only for a unit normal; the planes from Phys_EdgePlane
// are not normalised, so there only its sign and ratios count.
inline float PlaneDist(const PhysPlane* p, const float* v) { return Dot(p->normal, v) - p->dist; }

// Faces 0 to 5 are the box faces and the sides follow from 6. For a box face the low bit picks the
// side and the rest the axis, so face 5 reads [1][2], the high z face. Phys_BrushAxialPlanes lays
// its planes out in the same order, and the two must stay in step.
void FaceAdjacency(const ClipBrush* brush, int32_t face, int32_t* count, int32_t* first) {
  if (face < 6) {
    *count = brush->edgeCount[face & 1][face >> 1];
    *first = brush->firstAdjacentSideOffsets[face & 1][face >> 1];
  } else {
    const ClipBrushSide& s = brush->sides[face - 6];
    *count = s.edgeCount;
    *first = s.firstAdjacentSideOffset;
  }
}

// The axis of a plane whose normal is a unit axis, else -1.
inline int32_t AxialAxis(const PhysPlane& p) {
  for (int32_t i = 0; i < 3; ++i) {
    // The comparison is exact on purpose of the shortcut in IntersectPlanes: a normal that is only
    // nearly axial gives -1 and goes through the general form.
    if ((p.normal[i] == 1.0f || p.normal[i] == -1.0f) && p.normal[(i + 1) % 3] == 0.0f && p.normal[(i + 2) % 3] == 0.0f) {
      return i;
    }
  }
  return -1;
}

// The point where three planes meet; false when they meet in no single point. ia, ib, ic are
// the planes' axes when their normals are unit axes (else -1).
bool IntersectPlanes(const PhysPlane& a, const PhysPlane& b, const PhysPlane& c, int32_t ia, int32_t ib, int32_t ic,
                     float* out) {
  // Three faces of a box meet where each plane sets its own coordinate: the general form
  // below gives exactly this, at a fraction of the cost.
  if (ia >= 0 && ib >= 0 && ic >= 0) {
    // Two planes on the same axis are parallel or the same plane, so there is no single point.
    if (ia == ib || ib == ic || ia == ic) return false;
    // The normal's component is 1 or -1, so multiplying by it solves the plane for the coordinate:
    // normal -1 with dist 5 means -x = 5, and x = -5.
    out[ia] = a.dist * a.normal[ia];
    out[ib] = b.dist * b.normal[ib];
    out[ic] = c.dist * c.normal[ic];
    return true;
  }
  float bc[3], ca[3], ab[3];
  Phys_Cross3(bc, b.normal, c.normal);
  Phys_Cross3(ca, c.normal, a.normal);
  Phys_Cross3(ab, a.normal, b.normal);
  const float det = Dot(a.normal, bc);
  // For unit normals this catches planes that are almost parallel to each other or to a common
  // line, where the division would throw the point far away.
  if (std::fabs(det) < 0.001f) return false;
  for (int32_t i = 0; i < 3; ++i) out[i] = (a.dist * bc[i] + b.dist * ca[i] + c.dist * ab[i]) / det;
  return true;
}

// Each corner is the meeting point of the face's own plane and two neighbours that follow each
// other in the adjacency list, so that list must run around the face in order. A neighbour adds at
// most one point, which is why checking its count against capacity once, before the loop, is
// enough. On a failed check the polygon stays empty.
template <typename PlaneOf>
void BuildPolygon(const ClipBrush* brush, int32_t face, PhysFacePolygon* poly, int32_t capacity, PlaneOf planeOf) {
  poly->count = 0;
  int32_t count, first;
  FaceAdjacency(brush, face, &count, &first);
  if (count < 3 || count > capacity || !brush->baseAdjacentSide) return;
  const uint8_t* adj = brush->baseAdjacentSide + first;
  const int32_t faces = brush->numSides + 6;
  for (int32_t i = 0; i < count; ++i) {
    // planeOf indexes the brush's sides or a plane array with this number, so the whole list is
    // checked before the first plane is fetched.
    if (adj[i] >= faces) return;
  }
  const PhysPlane self = planeOf(face);
  const int32_t selfAxis = AxialAxis(self);
  // Starting from the last neighbour makes the first corner the one between the last and the
  // first, which closes the loop.
  PhysPlane prev = planeOf(adj[count - 1]);
  int32_t prevAxis = AxialAxis(prev);
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    const PhysPlane cur = planeOf(adj[i]);
    const int32_t curAxis = AxialAxis(cur);
    float p[3];
    // A corner less than one unit from the last kept one is merged into it. This keeps the edges
    // long enough for Phys_EdgePlane and Phys_PolygonWinding to get a direction from them.
    if (IntersectPlanes(self, prev, cur, selfAxis, prevAxis, curAxis, p) &&
        (n == 0 || DistSq(p, poly->points[n - 1]) >= 1.0f)) {
      Copy(poly->points[n++], p);
    }
    // This moves on even when the corner was dropped, so that the next corner still comes from two
    // adjacent neighbours.
    prev = cur;
    prevAxis = curAxis;
  }
  // The loop compares each point with the one before it only; the last and first points are
  // neighbours too.
  if (n > 1 && DistSq(poly->points[n - 1], poly->points[0]) < 1.0f) --n;
  poly->count = n < 3 ? 0 : n;
}

// a + (b - a) (d - n.a) / n.(b - a); false (point untouched) when the edge runs along the plane.
bool Crossing(const float* a, const float* b, const PhysPlane* plane, float* out) {
  float e[3];
  Sub(e, b, a);
  const float den = Dot(plane->normal, e);
  if (den == 0.0f) return false;
  // With a at x = 0, b at x = 10 and the plane x = 4, den is 10 and t is 0.4, which puts the point
  // at x = 4.
  const float t = (plane->dist - Dot(plane->normal, a)) / den;
  for (int32_t i = 0; i < 3; ++i) out[i] = a[i] + e[i] * t;
  return true;
}

}  // namespace

// The result says whether there is room for another contact, not whether this one was stored: with
// max 4, the fourth contact is written and the call returns false.
bool Phys_AddContact(PhysContactOut* out, float depth, const float* normal, const float* position, uint32_t surfaceFlags) {
  if (out->count >= out->max) return false;
  PhysContact* c = Phys_ContactAt(out->contacts, out->count, out->stride);
  Copy(c->position, position);
  Copy(c->normal, normal);
  c->depth = depth;
  c->surfaceFlags = surfaceFlags;
  ++out->count;
  return out->count < out->max;
}

uint32_t Phys_BrushFaceSurfaceFlags(const ClipBrush* brush, int32_t face) {
  const ClipBrushSet* set = cm().brushSet;
  if (!set || !set->materials) return 0;
  const uint32_t m = face < 6 ? brush->axialMaterialNum[face & 1][face >> 1] : brush->sides[face - 6].materialNum;
  return m < set->materialCount ? static_cast<uint32_t>(set->materials[m].surfaceFlags) : 0u;
}

// Checks the pointers and adjacency numbers that the polygon builders follow without looking, such
// as a side's plane in Phys_BrushFacePlane.
bool Phys_BrushIsSound(const ClipBrush* brush) {
  const int32_t faces = brush->numSides + 6;
  if (faces > PHYS_MAX_BRUSH_FACES || (brush->numSides && !brush->sides)) return false;
  for (int32_t f = 0; f < faces; ++f) {
    if (f >= 6 && !brush->sides[f - 6].plane) return false;
    int32_t count, first;
    FaceAdjacency(brush, f, &count, &first);
    // A face without edges reads no adjacency, so a brush whose faces all have none passes even
    // with a null list.
    if (!count) continue;
    if (!brush->baseAdjacentSide) return false;
    for (int32_t i = 0; i < count; ++i) {
      if (brush->baseAdjacentSide[first + i] >= faces) return false;
    }
  }
  return true;
}

// Writes low then high for each axis, with normals pointing out of the box. For midpoint 10 and
// half size 4 the low plane is -x = -6, or x = 6, and the high plane is x = 14.
void Phys_BrushAxialPlanes(const Bounds* b, PhysPlane* planes) {
  for (int32_t a = 0; a < 3; ++a) {
    PhysPlane& lo = planes[2 * a];
    PhysPlane& hi = planes[2 * a + 1];
    lo = PhysPlane{{0.0f, 0.0f, 0.0f}, b->halfSize[a] - b->midPoint[a]};
    hi = PhysPlane{{0.0f, 0.0f, 0.0f}, b->midPoint[a] + b->halfSize[a]};
    lo.normal[a] = -1.0f;
    hi.normal[a] = 1.0f;
  }
}

// axial holds the six planes from Phys_BrushAxialPlanes for this brush's bounds; it is read only
// for faces below 6.
void Phys_BrushFacePlane(const ClipBrush* brush, const PhysPlane* axial, int32_t face, PhysPlane* out) {
  if (face < 6) {
    *out = axial[face];
    return;
  }
  const ClipPlane* p = brush->sides[face - 6].plane;
  *out = PhysPlane{{p->normal[0], p->normal[1], p->normal[2]}, p->dist};
}

int32_t Phys_BrushFaceEdgeCount(const ClipBrush* brush, int32_t face) {
  int32_t count, first;
  FaceAdjacency(brush, face, &count, &first);
  return count;
}

void Phys_BuildBrushFacePolygon(const ClipBrush* brush, int32_t face, PhysFacePolygon* poly, int32_t capacity,
                                const PhysPlane* axial) {
  BuildPolygon(brush, face, poly, capacity, [&](int32_t f) {
    PhysPlane p;
    Phys_BrushFacePlane(brush, axial, f, &p);
    return p;
  });
}

// planes is indexed by face number, box faces first, and needs all numSides + 6 entries, because a
// face's neighbours can be any of them.
void Phys_BuildFacePolygonFromPlanes(const ClipBrush* brush, const PhysPlane* planes, int32_t face,
                                     PhysFacePolygon* poly, int32_t capacity) {
  BuildPolygon(brush, face, poly, capacity, [&](int32_t f) { return planes[f]; });
}

// Polygons are packed into buffer back to back and an empty face takes no room. The face cache
// copies the points as one block and finds each face again by adding up the counts, so this
// packing must not change.
int32_t Phys_RebuildBrushFacePolygons(const Bounds* bounds, const ClipBrush* brush, PhysFacePolygon* polys,
                                      int32_t capacity, float (*buffer)[3]) {
  PhysPlane axial[6];
  Phys_BrushAxialPlanes(bounds, axial);
  int32_t used = 0;
  for (int32_t f = 0; f < brush->numSides + 6; ++f) {
    polys[f].points = buffer + used;
    // Each face gets only the room that is left. One with more edges than that comes out empty,
    // while a later, smaller face may still fit.
    Phys_BuildBrushFacePolygon(brush, f, &polys[f], capacity - used, axial);
    used += polys[f].count;
  }
  return used;
}

// Drops the points strictly between first and last, going forward and wrapping past the end. Of
// six points, first 1 and last 4 drop 2 and 3; first 4 and last 1 drop 5 and 0.
int32_t Phys_PolygonDropRun(float (*points)[3], int32_t count, int32_t first, int32_t last) {
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    const bool between = first < last ? (i > first && i < last) : (i > first || i < last);
    if (between) continue;
    // kept never passes i, so the copy cannot overwrite a point that is still to be read.
    if (kept != i) Copy(points[kept], points[i]);
    ++kept;
  }
  return kept;
}

// Cuts the polygon in place and returns the new count, 0 when nothing is left. Points on the plane
// count as inside. The polygon must be convex, so that the points outside form a single run around
// the loop.
int32_t Phys_ClipPolygonToPlane(float (*points)[3], int32_t count, int32_t capacity, const PhysPlane* plane) {
  if (count <= 0) return 0;
  int32_t inside = 0;
  for (int32_t i = 0; i < count; ++i) inside += plane->dist >= Dot(plane->normal, points[i]);
  if (inside == 0) return 0;
  if (inside == count) return count;
  auto in = [&](int32_t i) { return plane->dist >= Dot(plane->normal, points[(i + count) % count]); };
  // g is the first point outside and l the first one inside again; f and e are the points just
  // before them. In a square with points 1 and 2 outside, g = 1, l = 3, f = 0 and e = 2.
  int32_t g = 0, l = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (in(i - 1) && !in(i)) g = i;
    if (!in(i - 1) && in(i)) l = i;
  }
  const int32_t f = (g + count - 1) % count;
  const int32_t e = (l + count - 1) % count;
  if (e != g) {
    // Two or more points are outside: the two ends of the run slide along their edges onto the
    // plane, and the points between them are dropped. The square above keeps four points.
    float cg[3], ce[3];
    const bool hasG = Crossing(points[f], points[g], plane, cg);
    const bool hasE = Crossing(points[l], points[e], plane, ce);
    if (hasG) Copy(points[g], cg);
    if (hasE) Copy(points[e], ce);
    return Phys_PolygonDropRun(points, count, g, e);
  }
  // One point outside: the polygon gains a point. One that would overflow its buffer is
  // dropped whole rather than written past the end.
  if (count >= capacity) return 0;
  // Both crossings are worked out before anything moves, because the shift below can move l and
  // the last copy replaces g.
  float inserted[3], replaced[3];
  if (!Crossing(points[l], points[g], plane, inserted)) Copy(inserted, points[g]);
  const bool hasG = Crossing(points[f], points[g], plane, replaced);
  // The point outside becomes two, first the crossing on the edge from f, then the one on the edge
  // to l, which keeps the winding. A triangle with one corner cut off becomes four points.
  for (int32_t i = count; i > g + 1; --i) Copy(points[i], points[i - 1]);
  Copy(points[g + 1], inserted);
  if (hasG) Copy(points[g], replaced);
  return count + 1;
}

// Returns 0 when the points turn the way of normal, 1 when they turn against it and 2 when no
// direction can be told. The first edge is compared with each later one until the cross product is
// long enough, which steps over points in line with that edge.
int32_t Phys_PolygonWinding(const float* normal, const float (*points)[3], int32_t count) {
  if (count < 3) return 2;
  float e1[3];
  Sub(e1, points[1], points[0]);
  for (int32_t i = 2; i < count; ++i) {
    float e2[3], c[3];
    Sub(e2, points[i], points[i - 1]);
    Phys_Cross3(c, e1, e2);
    if (Dot(c, c) > 0.01f) return Dot(c, normal) < 0.0f ? 1 : 0;
  }
  return 2;
}

// Builds the plane through an edge, at right angles to the face and facing out of the polygon;
// reversed is for winding 1. An edge along +x at the bottom of a polygon facing +z gives a normal
// along -y. The normal keeps the edge's length, so dist is scaled with it.
bool Phys_EdgePlane(const float* normal, const float* start, const float* end, bool reversed, PhysPlane* out) {
  float e[3];
  Sub(e, end, start);
  if (Dot(e, e) < 0.1f) return false;
  if (reversed) {
    Phys_Cross3(out->normal, normal, e);
  } else {
    Phys_Cross3(out->normal, e, normal);
  }
  if (Dot(out->normal, out->normal) < 0.1f) return false;
  out->dist = Dot(out->normal, start);
  return true;
}

// Cuts the incident polygon with a plane through each reference edge, then with the reference
// plane itself, so what is left lies over the reference face and at or behind it. The work is done
// on the copy in out; incPoints is not changed.
int32_t Phys_ClipPolygonToFacePrism(const PhysPlane* ref, const float (*refPoints)[3], int32_t refCount,
                                    const float (*incPoints)[3], int32_t incCount, float (*out)[3], int32_t capacity) {
  if (incCount > capacity || incCount < 3) return 0;
  std::memcpy(out, incPoints, sizeof(float) * 3 * incCount);
  int32_t n = incCount;
  const int32_t winding = Phys_PolygonWinding(ref->normal, refPoints, refCount);
  if (winding == 2) return 0;
  int32_t prev = refCount - 1;
  for (int32_t cur = 0; cur < refCount; prev = cur++) {
    PhysPlane edge;
    // An edge too short to give a plane is skipped, so it cuts nothing off.
    if (!Phys_EdgePlane(ref->normal, refPoints[prev], refPoints[cur], winding == 1, &edge)) continue;
    n = Phys_ClipPolygonToPlane(out, n, capacity, &edge);
    if (n < 3) return 0;
  }
  n = Phys_ClipPolygonToPlane(out, n, capacity, ref);
  return n < 3 ? 0 : n;
}

// Returns the number of points left, 2 or 0, and moves the end in front of the plane onto it.
int32_t Phys_ClipSegmentToPlane(float* a, float* b, const PhysPlane* plane) {
  const float da = PlaneDist(plane, a);
  const float db = PlaneDist(plane, b);
  if (da <= 0.0f && db <= 0.0f) return 2;
  if (da > 0.0f && db > 0.0f) return 0;
  if (da <= 0.0f) {
    // The two distances lie on different sides of zero, so the divisor is not zero. With da = -2
    // and db = 6, t is 0.25 and b ends a quarter of the way from a.
    const float t = da / (da - db);
    for (int32_t i = 0; i < 3; ++i) b[i] = a[i] + (b[i] - a[i]) * t;
  } else {
    const float t = db / (db - da);
    for (int32_t i = 0; i < 3; ++i) a[i] = b[i] + (a[i] - b[i]) * t;
  }
  return 2;
}

// The segment form of Phys_ClipPolygonToFacePrism. a and b are cut in place, so they may have
// moved even when the result is 0.
int32_t Phys_ClipSegmentToFacePrism(const PhysPlane* ref, const float (*points)[3], int32_t count, float* a, float* b) {
  const int32_t winding = Phys_PolygonWinding(ref->normal, points, count);
  if (winding == 2) return 0;
  for (int32_t i = 0; i < count; ++i) {
    PhysPlane edge;
    if (!Phys_EdgePlane(ref->normal, points[i], points[(i + 1) % count], winding == 1, &edge)) continue;
    if (!Phys_ClipSegmentToPlane(a, b, &edge)) return 0;
  }
  return Phys_ClipSegmentToPlane(a, b, ref);
}

// Cuts a copy of the polygon with the box's six planes, taken along the box's own axes; whatever
// survives lies in the box. An empty polygon does not overlap.
bool Phys_PolygonOverlapsBox(const PhysFacePolygon* poly, const PhysWorldQuery* q) {
  if (poly->count > PHYS_POLY_BUFFER) return false;
  float buf[PHYS_POLY_BUFFER][3];
  std::memcpy(buf, poly->points, sizeof(float) * 3 * poly->count);
  int32_t n = poly->count;
  for (int32_t a = 0; a < 3; ++a) {
    const float* axis = q->axis[a];
    const float o = Dot(axis, q->origin);
    const float h = q->shape.size[a];
    const PhysPlane hi = {{axis[0], axis[1], axis[2]}, o + h};
    // The low side is written as a plane facing the other way: with o = 10 and h = 4, hi keeps
    // values up to 14 and lo keeps -value up to -6, so 6 and above.
    const PhysPlane lo = {{-axis[0], -axis[1], -axis[2]}, h - o};
    n = Phys_ClipPolygonToPlane(buf, n, PHYS_POLY_BUFFER, &hi);
    if (!n) return false;
    n = Phys_ClipPolygonToPlane(buf, n, PHYS_POLY_BUFFER, &lo);
    if (!n) return false;
  }
  return true;
}

// Depth is measured against ref, but the contacts carry the caller's normal, which may differ from
// it. The positions are the clipped incident points, not moved onto the reference face.
void Phys_EmitClippedFaceContacts(const PhysPlane* ref, const PhysFacePolygon* refPoly, const PhysFacePolygon* incPoly,
                                  uint32_t surfaceFlags, PhysContactOut* out, const float* normal) {
  float buf[PHYS_POLY_BUFFER][3];
  const int32_t n =
      Phys_ClipPolygonToFacePrism(ref, refPoly->points, refPoly->count, incPoly->points, incPoly->count, buf, PHYS_POLY_BUFFER);
  for (int32_t i = 0; i < n; ++i) {
    const float depth = ref->dist - Dot(ref->normal, buf[i]);
    if (depth > -0.5f && out->count < out->max && !Phys_AddContact(out, depth, normal, buf[i], surfaceFlags)) return;
    if (out->count >= out->max) return;
  }
}

// Negative when at least one point is behind the plane. With no points the result is
// PHYS_FLOAT_MAX, which reads as fully separated.
float Phys_PointsMinPlaneDistance(const float (*points)[3], int32_t count, const PhysPlane* plane) {
  float best = PHYS_FLOAT_MAX;
  for (int32_t i = 0; i < count; ++i) best = Min(best, PlaneDist(plane, points[i]));
  return best;
}

// Looks for the face the points reach least deep behind: of -8, -3 and -5 it picks -3. A face with
// all points on or in front of it separates the two, and the function returns false without
// setting planeOut or faceOut.
bool Phys_FindLeastSeparatedFace(const float (*points)[3], int32_t count, const ClipBrush* brush,
                                 const PhysPlane* planes, PhysPlane* planeOut, int32_t* faceOut, float* valueOut) {
  float best = -PHYS_FLOAT_MAX;
  int32_t index = -1;
  for (int32_t f = 0; f < brush->numSides + 6; ++f) {
    const float s = Phys_PointsMinPlaneDistance(points, count, &planes[f]);
    if (s >= 0.0f) {
      *valueOut = 0.0f;
      return false;
    }
    // A face without edges can still separate above, but is not chosen as the contact face. If no
    // face has edges, faceOut is -1 and planeOut is left as it was.
    if (Phys_BrushFaceEdgeCount(brush, f) && s > best) {
      best = s;
      index = f;
    }
  }
  if (index >= 0) *planeOut = planes[index];
  *faceOut = index;
  *valueOut = best;
  return true;
}

// The normal is edge 0-2 crossed with edge 0-1, so the front is the side from which the points run
// clockwise. Phys_SphereTouchesTriangle and Phys_TriangleFaceSeparation use the same order. A
// triangle without area gets a zero normal and dist 0.
void Phys_TrianglePlane(const float (*tri)[3], PhysPlane* out) {
  float a[3], b[3];
  Sub(a, tri[2], tri[0]);
  Sub(b, tri[1], tri[0]);
  Phys_Cross3(out->normal, a, b);
  const float len = std::sqrt(Dot(out->normal, out->normal));
  if (len > 0.0f) {
    for (float& v : out->normal) v /= len;
  }
  out->dist = Dot(out->normal, tri[0]);
}

// Goes from the cheapest test to the dearest: the triangle's bounds, its plane, then its three
// edges. Lengths are compared squared, so a root is taken only for a hit, and out is written only
// then.
bool Phys_SphereTouchesTriangle(const float* w0, const float* w1, const float* w2, const float* centre, float radius,
                                PhysPlane* out) {
  const float r2 = radius * radius;
  float excess = 0.0f;
  for (int32_t i = 0; i < 3; ++i) {
    const float lo = Min(w0[i], Min(w1[i], w2[i]));
    const float hi = Max(w0[i], Max(w1[i], w2[i]));
    // The distance from the centre to the bounds on this axis, 0 when within them: for lo 0, hi 4
    // and centre 7 it is |7 - 2| - 2 = 3.
    const float d = Max(0.0f, std::fabs(centre[i] - (lo + hi) * 0.5f) - (hi - lo) * 0.5f);
    excess += d * d;
  }
  if (excess > r2) return false;
  float a[3], b[3], n[3], rel[3];
  Sub(a, w2, w0);
  Sub(b, w1, w0);
  Phys_Cross3(n, a, b);
  Sub(rel, centre, w0);
  const float nn = Dot(n, n);
  const float h = Dot(n, rel);
  // h is the plane distance times the length of n, so both sides carry that length squared. A
  // triangle without area has h and nn at 0 and is turned down here.
  if (h * h >= nn * r2) return false;
  // from[k] is a point on edge k. The edges run in the order that makes n cross edge point into
  // the triangle, so a negative product below means the centre is outside that edge.
  const float* from[3] = {w0, w0, w1};
  float edges[3][3];
  Sub(edges[0], w0, w1);
  Sub(edges[1], w2, w0);
  Sub(edges[2], w1, w2);
  for (int32_t k = 0; k < 3; ++k) {
    float m[3], d[3];
    Phys_Cross3(m, n, edges[k]);
    Sub(d, centre, from[k]);
    const float s = Min(0.0f, Dot(m, d));
    if (s * s >= Dot(m, m) * r2) return false;
  }
  const float len = std::sqrt(nn);
  for (int32_t i = 0; i < 3; ++i) out->normal[i] = len > 0.0f ? n[i] / len : 0.0f;
  out->dist = Dot(out->normal, w0);
  return true;
}

float Phys_TriangleFaceSeparation(const PhysPlane* face, const float (*tri)[3]) {
  const float s = Min(Phys_PointsMinPlaneDistance(tri, 3, face), PHYS_FLOAT_MAX);
  if (s < 0.0f) {
    float e1[3], e2[3], c[3];
    Sub(e1, tri[1], tri[0]);
    Sub(e2, tri[2], tri[0]);
    Phys_Cross3(c, e2, e1);
    // The face's plane cuts or contains the triangle, and the triangle faces the same way as the
    // face. The lowest value makes this face lose to others when the greatest separation is
    // sought. Tiny triangles, whose direction is unreliable, keep their measured value.
    if (Dot(e1, e1) > 0.01f && Dot(e2, e2) > 0.01f && Dot(c, c) > 0.01f && Dot(c, face->normal) > 0.0f) {
      return -PHYS_FLOAT_MAX;
    }
  }
  return s;
}

// Picks the face whose normal points most against dir: for dir (0, 0, -1) that is an upward face,
// at -1. Faces with an empty polygon are skipped, since there would be nothing to clip against.
int32_t Phys_BrushMostOpposedFace(const float* dir, const Bounds* bounds, const ClipBrush* brush,
                                  const PhysFacePolygon* polys, PhysPlane* planeOut) {
  PhysPlane axial[6];
  Phys_BrushAxialPlanes(bounds, axial);
  // A face must point against dir by more than this to count. If none does, the result is -1 and
  // planeOut is not written.
  float best = -0.1f;
  int32_t index = -1;
  for (int32_t f = 0; f < brush->numSides + 6; ++f) {
    if (polys[f].count <= 0) continue;
    PhysPlane p;
    Phys_BrushFacePlane(brush, axial, f, &p);
    const float d = Dot(p.normal, dir);
    if (d < best) {
      best = d;
      index = f;
      *planeOut = p;
    }
  }
  return index;
}
