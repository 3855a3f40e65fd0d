// A cylinder against one world brush (its best face, and every facing face for thin ones) and
// against one triangle group: a separating-axis search per face polygon whose winning axis
// decides how the contacts are made.
#include <cmath>
#include <cstring>

#include "core/math.h"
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
inline float Length(const float* v) { return std::sqrt(Dot(v, v)); }

// h is half the height, measured from the centre c to each cap along a. row is kept because
// CapContacts needs another row of the query's axes as a direction across the cap.
struct Cylinder {
  float c[3];
  float a[3];
  float r;
  float h;
  int32_t row;
};

void SetupCylinder(const PhysWorldQuery* q, Cylinder* cy) {
  cy->row = q->cylinderAxis >= 1 && q->cylinderAxis <= 3 ? q->cylinderAxis - 1 : 2;
  for (int32_t i = 0; i < 3; ++i) {
    cy->c[i] = q->origin[i];
    cy->a[i] = q->axis[cy->row][i];
  }
  cy->r = q->shape.size[0];
  cy->h = q->shape.size[2];
}

// best is the smallest overlap depth so far, so lower wins. u is the unit axis, turned to point
// against the face normal, and id records which feature made it, which decides the kind of
// contact.
struct CylSearch {
  float best;
  int32_t id;
  float u[3];
};

// Returns false when the projections on axis are apart. The axis must have unit length, or the
// cylinder's extent and the recorded depth would be wrong.
bool TestAxis(const PhysPlane* plane, const PhysFacePolygon* poly, const Cylinder* cy, const float* axis, float tolerance,
              CylSearch* st, int32_t id, bool noRecord) {
  float u[3] = {axis[0], axis[1], axis[2]};
  if (Dot(u, plane->normal) > 0.0f) {
    for (float& v : u) v = -v;
  }
  // Clamped to 1 because rounding could otherwise make the square root's argument negative.
  const float g = Min(std::fabs(Dot(u, cy->a)), 1.0f);
  // Half extent of a cylinder along u. Along its own axis g is 1 and the extent is h; straight
  // across it is r.
  const float e = std::sqrt(1.0f - g * g) * cy->r + g * cy->h;
  const float uc = Dot(u, cy->c);
  float lo = PHYS_FLOAT_MAX, hi = -PHYS_FLOAT_MAX;
  for (int32_t i = 0; i < poly->count; ++i) {
    const float d = Dot(u, poly->points[i]) - uc;
    lo = Min(lo, d);
    hi = Max(hi, d);
  }
  if (e < lo || hi < -e) return false;
  // The depth is measured to the polygon's near side: extent 36 with the nearest point at 30 gives
  // 6. A later axis must be better by more than tolerance, and one marked noRecord can still
  // separate but not win.
  if (!noRecord && st->best > (e - lo) + tolerance) {
    st->best = e - lo;
    st->id = id;
    std::memcpy(st->u, u, sizeof(u));
  }
  return true;
}

// Tries the axis between a cap's rim and a polygon edge, with P as the cap's centre. An edge that
// gives no usable axis returns true, which skips the candidate without claiming a separation.
bool TestRimEdgeAxis(const PhysPlane* plane, const PhysFacePolygon* poly, const float* S, const float* E, const Cylinder* cy,
                     const float* P, CylSearch* st, int32_t id) {
  const float len = Length(E);
  if (len < 1e-5f) return true;
  const float En[3] = {E[0] / len, E[1] / len, E[2] / len};
  const float aE = Dot(cy->a, En);
  // An edge parallel to the cap's plane never crosses it, and the division below would blow up.
  if (std::fabs(aE) < 1e-5f) return true;
  float m[3];
  Phys_Cross3(m, En, plane->normal);
  if (Dot(m, cy->c) > Dot(m, S) && Dot(m, cy->a) > 0.0f) return true;
  float PS[3];
  Sub(PS, P, S);
  // Distance along the edge to the cap's plane. If the cap lies 6 further along the axis than S
  // and aE is 0.5, the crossing is 12 from S.
  const float t = Dot(cy->a, PS) / aE;
  float X[3], PX[3], tmp[3], axis[3];
  for (int32_t i = 0; i < 3; ++i) X[i] = S[i] + En[i] * t;
  Sub(PX, P, X);
  // The first product is the rim's tangent in the direction of the crossing point, and its product
  // with the edge is perpendicular to both.
  Phys_Cross3(tmp, PX, cy->a);
  Phys_Cross3(axis, tmp, En);
  const float al = Length(axis);
  if (al < 1e-5f) return true;
  for (float& v : axis) v /= al;
  // The tolerance of 1 favours the simpler axes already tried: a rim axis must be shallower by
  // more than a full unit.
  return TestAxis(plane, poly, cy, axis, 1.0f, st, id, false);
}

// Runs all candidate axes and stops at the first that separates. Ids run in blocks that
// Phys_CylinderFaceContacts decodes: 1 face, 2 cylinder axis, then k edges, k vertices and 2k
// rims. For k = 4 these are edges 3 to 6, vertices 7 to 10 and rims 11 to 18, so both functions
// must change together.
bool PolygonAxes(const PhysPlane* plane, const PhysFacePolygon* poly, const Cylinder* cy, CylSearch* st) {
  const int32_t k = poly->count;
  const float* n = plane->normal;
  const float negN[3] = {-n[0], -n[1], -n[2]};
  if (!TestAxis(plane, poly, cy, negN, 0.0f, st, 1, false)) return false;
  if (!TestAxis(plane, poly, cy, cy->a, 0.0f, st, 2, false)) return false;
  // When the cylinder's axis lies almost in the face's plane, its product with an edge nearly
  // repeats the face normal, so the edge axes are left out.
  if (std::fabs(Dot(n, cy->a)) > 0.02f) {
    for (int32_t j = 0; j < k; ++j) {
      float E[3], cj[3];
      Sub(E, poly->points[(j + 1) % k], poly->points[j]);
      Phys_Cross3(cj, cy->a, E);
      // TestAxis would flip the axis too, but the inward test below needs the final direction
      // already.
      if (Dot(n, cj) > 0.0f) {
        for (float& v : cj) v = -v;
      }
      const float len = Length(cj);
      if (!(len > 1e-5f)) continue;
      for (float& v : cj) v /= len;
      float En[3];
      Phys_Cross3(En, E, n);
      // E x n is the edge's reference side. An axis that points away from it may separate but is
      // not recorded as an edge contact.
      if (!TestAxis(plane, poly, cy, cj, 0.0f, st, 3 + j, !(Dot(En, cj) >= 0.0f))) return false;
    }
  }
  for (int32_t j = 0; j < k; ++j) {
    float w[3];
    Sub(w, poly->points[j], cy->c);
    const float along = Dot(w, cy->a);
    // Removing the part along the axis leaves the shortest direction from the axis line to the
    // vertex. It vanishes for a vertex on the axis, which is skipped.
    for (int32_t i = 0; i < 3; ++i) w[i] -= cy->a[i] * along;
    const float len = Length(w);
    if (!(len > 1e-5f)) continue;
    for (float& v : w) v /= len;
    if (!TestAxis(plane, poly, cy, w, 0.0f, st, k + 3 + j, false)) return false;
  }
  float top[3], bottom[3];
  for (int32_t i = 0; i < 3; ++i) {
    top[i] = cy->c[i] + cy->h * cy->a[i];
    bottom[i] = cy->c[i] - cy->h * cy->a[i];
  }
  for (int32_t j = 0; j < k; ++j) {
    float E[3];
    Sub(E, poly->points[(j + 1) % k], poly->points[j]);
    if (!TestRimEdgeAxis(plane, poly, poly->points[j], E, cy, top, st, 2 * k + 3 + 2 * j)) return false;
    if (!TestRimEdgeAxis(plane, poly, poly->points[j], E, cy, bottom, st, 2 * k + 4 + 2 * j)) return false;
  }
  return true;
}

// Takes the line on the cylinder's side that reaches furthest along u, clips it to the prism over
// the face and adds its ends. If u runs along the cylinder's axis there is no such line and
// nothing is added.
void SideContacts(const PhysPlane* plane, const PhysFacePolygon* poly, const Cylinder* cy, const float* u,
                  uint32_t flags, PhysContactOut* out) {
  const float au = Dot(cy->a, u);
  float w[3];
  for (int32_t i = 0; i < 3; ++i) w[i] = u[i] - cy->a[i] * au;
  const float len = Length(w);
  if (len < 1e-5f) return;
  float p[3], q[3];
  for (int32_t i = 0; i < 3; ++i) {
    const float base = cy->c[i] + cy->r * w[i] / len;
    p[i] = base + cy->h * cy->a[i];
    q[i] = base - cy->h * cy->a[i];
  }
  if (!Phys_ClipSegmentToFacePrism(plane, poly->points, poly->count, p, q)) return;
  const float* ends[2] = {p, q};
  for (const float* e : ends) {
    const float depth = plane->dist - Dot(plane->normal, e);
    // An end up to half a unit in front of the face is still added, with a negative depth: -0.3 is
    // kept, -0.6 is not.
    if (depth >= -0.5f && !Phys_AddContact(out, depth, u, e, flags)) return;
  }
}

// Approximates the cap nearer the face by an octagon and clips that against the face polygon.
void CapContacts(const PhysPlane* plane, const PhysFacePolygon* poly, const PhysWorldQuery* q, const Cylinder* cy,
                 uint32_t flags, PhysContactOut* out) {
  const float* n = plane->normal;
  float a[3] = {cy->a[0], cy->a[1], cy->a[2]};
  if (Dot(a, n) > 0.0f) {
    for (float& v : a) v = -v;
  }
  const float normal[3] = {-n[0], -n[1], -n[2]};
  const float an = Dot(a, n);
  float R[3];
  // The direction across the cap that descends fastest towards the face. It vanishes when the cap
  // is parallel to the face; any direction across the cap will do then, and the next axis row is
  // perpendicular to the cylinder's.
  for (int32_t i = 0; i < 3; ++i) R[i] = a[i] * an - n[i];
  if (Dot(R, R) < 1e-10f) {
    std::memcpy(R, q->axis[(cy->row + 1) % 3], sizeof(R));
  } else {
    const float len = Length(R);
    for (float& v : R) v /= len;
  }
  float T[3];
  Phys_Cross3(T, R, a);
  constexpr float kS = 0.70710677f;
  // The third entry is R itself, so the deepest rim point is exactly a corner of the octagon.
  const float cs[8][2] = {{1, 0}, {kS, kS}, {0, 1}, {-kS, kS}, {-1, 0}, {-kS, -kS}, {0, -1}, {kS, -kS}};
  float outline[8][3];
  for (int32_t j = 0; j < 8; ++j) {
    for (int32_t i = 0; i < 3; ++i) {
      outline[j][i] = cy->c[i] + cy->h * a[i] + cy->r * (cs[j][0] * T[i] + cs[j][1] * R[i]);
    }
  }
  const PhysFacePolygon inc = {outline, 8};
  Phys_EmitClippedFaceContacts(plane, poly, &inc, flags, out, normal);
}

// The part of segment s0-s1 inside the cylinder's infinite side surface.
int32_t ClipSegmentToCylinder(const float* s0, const float* s1, const Cylinder* cy, float* entry, float* exit) {
  float D[3], w[3], Dxa[3], wxa[3];
  Sub(D, s1, s0);
  Sub(w, s0, cy->c);
  Phys_Cross3(Dxa, D, cy->a);
  Phys_Cross3(wxa, w, cy->a);
  const float A = Dot(Dxa, Dxa);
  // A segment that is very short across the axis would make the divisions below unstable.
  if (A < 0.001f) return 0;
  const float B = 2.0f * Dot(wxa, Dxa);
  const float C = Dot(wxa, wxa) - cy->r * cy->r;
  const float disc = B * B - 4.0f * A * C;
  if (disc < 0.0f) return 0;
  const float root = std::sqrt(disc);
  const float t1 = (-B - root) * 0.5f / A;
  if (t1 > 1.0f) return 0;
  const float t2 = (root - B) * 0.5f / A;
  if (t2 < 0.0f) return 0;
  // Crossings outside the segment are replaced by its own ends.
  for (int32_t i = 0; i < 3; ++i) {
    entry[i] = t1 > 0.0f ? s0[i] + D[i] * t1 : s0[i];
    exit[i] = t2 < 1.0f ? s0[i] + D[i] * t2 : s1[i];
  }
  return 2;
}

// Walks the edges and gathers the corners inside the cylinder and the points where edges cross its
// side. The curved boundary itself is not sampled, so a polygon that surrounds the cylinder
// without an edge crossing it yields no points.
int32_t ClipPolygonToCylinder(const PhysFacePolygon* poly, const Cylinder* cy, float (*out)[3], int32_t capacity) {
  auto inside = [&](const float* p) {
    float d[3], x[3];
    Sub(d, p, cy->c);
    Phys_Cross3(x, d, cy->a);
    return Dot(x, x) <= cy->r * cy->r;
  };
  int32_t n = 0;
  auto emit = [&](const float* p) {
    // Points beyond the capacity are dropped silently.
    if (n < capacity) std::memcpy(out[n++], p, sizeof(float) * 3);
  };
  const int32_t k = poly->count;
  for (int32_t j = 0, prev = k - 1; j < k; prev = j++) {
    const float* a = poly->points[prev];
    const float* b = poly->points[j];
    const bool ina = inside(a), inb = inside(b);
    float entry[3], exit[3];
    if (ina && inb) {
      emit(b);
    } else if (ina) {
      if (ClipSegmentToCylinder(a, b, cy, entry, exit)) emit(exit);
    } else if (inb) {
      if (ClipSegmentToCylinder(a, b, cy, entry, exit)) emit(entry);
      emit(b);
    } else if (ClipSegmentToCylinder(a, b, cy, entry, exit)) {
      emit(entry);
      emit(exit);
    }
  }
  return n;
}

// Contacts for a face pushing against a cap along the cylinder's axis. Their positions are points
// of the clipped polygon rather than of the cylinder.
void AxisContacts(const PhysPlane* plane, const PhysFacePolygon* poly, const Cylinder* cy, uint32_t flags,
                  PhysContactOut* out) {
  float points[PHYS_POLY_BUFFER][3];
  const int32_t n = ClipPolygonToCylinder(poly, cy, points, PHYS_POLY_BUFFER);
  const float an = Dot(cy->a, plane->normal);
  const float ac = Dot(cy->a, cy->c);
  const float negA[3] = {-cy->a[0], -cy->a[1], -cy->a[2]};
  for (int32_t i = 0; i < n; ++i) {
    const float g = Dot(cy->a, points[i]) - ac;
    // The sign of an tells which cap faces the polygon. g is a point's height from the centre, so
    // with h 36 a point at 30 is 6 deep; points beyond the cap are ignored.
    if (an < 0.0f && g <= cy->h) {
      if (!Phys_AddContact(out, cy->h - g, cy->a, points[i], flags)) return;
    } else if (an >= 0.0f && g >= -cy->h) {
      if (!Phys_AddContact(out, cy->h + g, negA, points[i], flags)) return;
    }
  }
}

// Finds the two points where a circle around P meets a plane, by following the direction R that
// descends fastest to it. Returns 0 if the circle is parallel to the plane or does not reach it.
int32_t CircleCrossesPlane(const PhysPlane* plane, const float* P, const float* axis, float r, float (*pts)[3]) {
  float a[3] = {axis[0], axis[1], axis[2]};
  if (Dot(a, plane->normal) > 0.0f) {
    for (float& v : a) v = -v;
  }
  const float an = Dot(a, plane->normal);
  float R[3];
  for (int32_t i = 0; i < 3; ++i) R[i] = a[i] * an - plane->normal[i];
  if (Dot(R, R) < 1e-10f) return 0;
  const float len = Length(R);
  for (float& v : R) v /= len;
  const float dc = Dot(plane->normal, P) - plane->dist;
  float rim[3];
  for (int32_t i = 0; i < 3; ++i) rim[i] = P[i] + r * R[i];
  const float dr = Dot(plane->normal, rim) - plane->dist;
  if (!(dc > dr)) return 0;
  // Distance along R from the centre to the plane, by similar triangles, then half the chord by
  // Pythagoras. With r 5, dc 3 and dr -2, v is 3, w is 16 and the points lie 4 to each side.
  const float v = dc * r / (dc - dr);
  const float w = r * r - v * v;
  if (w <= 0.0f) return 0;
  float side[3];
  Phys_Cross3(side, R, a);
  const float s = std::sqrt(w);
  for (int32_t i = 0; i < 3; ++i) {
    pts[0][i] = P[i] + v * R[i] + s * side[i];
    pts[1][i] = P[i] + v * R[i] - s * side[i];
  }
  return 2;
}

// Cuts the cap's rim with the plane through the edge that contains u, keeps the part between S and
// T, and adds the ends that lie past the edge.
void RimEdgeContacts(const float* S, const float* T, const Cylinder* cy, const float* u, uint32_t flags,
                     PhysContactOut* out) {
  float E[3];
  Sub(E, T, S);
  const float len = Length(E);
  if (len < 1e-5f) return;
  for (float& v : E) v /= len;
  PhysPlane edgePlane;
  Phys_Cross3(edgePlane.normal, E, u);
  const float nl = Length(edgePlane.normal);
  if (!(nl > 0.0f)) return;
  for (float& v : edgePlane.normal) v /= nl;
  edgePlane.dist = Dot(edgePlane.normal, S);
  // Picks the cap on the side u points to, so the caller need not say whether the top or the
  // bottom rim won.
  const float sign = Dot(cy->a, u) >= 0.0f ? 1.0f : -1.0f;
  float P[3];
  for (int32_t i = 0; i < 3; ++i) P[i] = cy->c[i] + sign * cy->h * cy->a[i];
  float pts[2][3];
  if (!CircleCrossesPlane(&edgePlane, P, cy->a, cy->r, pts)) return;
  const PhysPlane toEnd = {{E[0], E[1], E[2]}, Dot(E, T)};
  const PhysPlane fromStart = {{-E[0], -E[1], -E[2]}, -Dot(E, S)};
  if (!Phys_ClipSegmentToPlane(pts[0], pts[1], &toEnd) || !Phys_ClipSegmentToPlane(pts[0], pts[1], &fromStart)) return;
  // u was built perpendicular to this edge, so one value stands for its whole length.
  const float uS = Dot(u, S);
  for (const auto& p : pts) {
    const float depth = Dot(u, p) - uS;
    if (depth >= 0.0f && !Phys_AddContact(out, depth, u, p, flags)) return;
  }
}

}  // namespace

// Distance from the plane to the cylinder's nearest point, negative on overlap: an upright
// cylinder with h 36 whose centre is 40 above a floor gives 4.
float Phys_CylinderPlaneSeparation(const PhysPlane* plane, const PhysWorldQuery* q) {
  Cylinder cy;
  SetupCylinder(q, &cy);
  const float dc = Dot(plane->normal, cy.c) - plane->dist;
  // With centre and sweep point both behind the plane, the lowest value makes the face neither
  // separate nor win in Phys_CollideCylinderBrush, whose comparison is strict.
  if (dc < 0.0f && Dot(plane->normal, q->sweepPoint) - plane->dist < 0.0f) return -PHYS_FLOAT_MAX;
  const float e = Min(std::fabs(Dot(plane->normal, cy.a)), 1.0f);
  return dc - e * cy.h - std::sqrt(1.0f - e * e) * cy.r;
}

void Phys_CylinderFaceContacts(const PhysPlane* plane, const PhysFacePolygon* poly, const PhysWorldQuery* q,
                               uint32_t surfaceFlags, PhysContactOut* out) {
  if (poly->count < 3 || out->count >= out->max) return;
  Cylinder cy;
  SetupCylinder(q, &cy);
  // Faces are one-sided: nothing is added when both points are on or behind the plane.
  if (Dot(plane->normal, cy.c) - plane->dist <= 0.0f && Dot(plane->normal, q->sweepPoint) - plane->dist <= 0.0f) return;
  CylSearch st = {PHYS_FLOAT_MAX, 0, {0.0f, 0.0f, 0.0f}};
  if (!PolygonAxes(plane, poly, &cy, &st)) return;
  const int32_t k = poly->count;
  const int32_t id = st.id;
  if (id == 1) {
    // 0.9 is the cosine of about 26 degrees. Tilted further than that from the face normal, the
    // cylinder rests on its side line, otherwise on its cap.
    if (std::fabs(Dot(st.u, cy.a)) < 0.9f) {
      SideContacts(plane, poly, &cy, st.u, surfaceFlags, out);
    } else {
      CapContacts(plane, poly, q, &cy, surfaceFlags, out);
    }
  } else if (id == 2) {
    AxisContacts(plane, poly, &cy, surfaceFlags, out);
  } else if (id >= 3 && id < k + 3) {
    const int32_t j = id - 3;
    float E[3];
    Sub(E, poly->points[(j + 1) % k], poly->points[j]);
    float s, t;
    // The contact is placed on the edge's line at its closest approach to the cylinder's axis.
    Math_LineLineClosestParams(cy.c, cy.a, poly->points[j], E, &s, &t);
    float p[3];
    for (int32_t i = 0; i < 3; ++i) p[i] = poly->points[j][i] + t * E[i];
    Phys_AddContact(out, st.best, st.u, p, surfaceFlags);
  } else if (id >= k + 3 && id < 2 * k + 3) {
    Phys_AddContact(out, st.best, st.u, poly->points[id - k - 3], surfaceFlags);
  } else if (id >= 2 * k + 3) {
    // The halving folds each edge's top and bottom ids together: with k = 4, ids 13 and 14 both
    // give edge 1.
    const int32_t j = (id - 2 * k - 3) / 2;
    RimEdgeContacts(poly->points[j], poly->points[(j + 1) % k], &cy, st.u, surfaceFlags, out);
  }
}

// Rejects on the first separating face, collides with the least separated one, and for thin
// queries also with the other faces that have the origin in front.
void Phys_CollideCylinderBrush(const Bounds* bounds, const ClipBrush* brush, const PhysWorldQuery* q, PhysContactOut* out) {
  if (!Phys_BrushIsSound(brush)) return;
  PhysPlane axial[6];
  Phys_BrushAxialPlanes(bounds, axial);
  const int32_t faces = brush->numSides + 6;
  float best = -PHYS_FLOAT_MAX;
  int32_t win = -1;
  PhysPlane winPlane{};
  for (int32_t f = 0; f < faces; ++f) {
    PhysPlane p;
    Phys_BrushFacePlane(brush, axial, f, &p);
    const float s = Phys_CylinderPlaneSeparation(&p, q);
    if (s >= 0.0f) return;
    if (Phys_BrushFaceEdgeCount(brush, f) && s > best) {
      best = s;
      win = f;
      winPlane = p;
    }
  }
  float points[PHYS_POLY_BUFFER][3];
  PhysFacePolygon poly = {points, 0};
  if (win >= 0) {
    Phys_BuildCachedBrushFacePolygon(bounds, brush, win, &poly, PHYS_POLY_BUFFER, axial);
    Phys_CylinderFaceContacts(&winPlane, &poly, q, Phys_BrushFaceSurfaceFlags(brush, win), out);
  }
  if (!q->thin) return;
  // Reuses the polygon buffer of the winning face, whose contacts have already been made.
  auto faceContacts = [&](int32_t f) {
    PhysPlane p;
    Phys_BrushFacePlane(brush, axial, f, &p);
    Phys_BuildCachedBrushFacePolygon(bounds, brush, f, &poly, PHYS_POLY_BUFFER, axial);
    if (poly.count) Phys_CylinderFaceContacts(&p, &poly, q, Phys_BrushFaceSurfaceFlags(brush, f), out);
  };
  for (int32_t i = 0; i < 3; ++i) {
    const float rel = q->origin[i] - bounds->midPoint[i];
    // The low side is face 2i and the high side 2i + 1; the winning face is skipped because it has
    // already been handled.
    if (-bounds->halfSize[i] > rel) {
      if (2 * i != win) faceContacts(2 * i);
    } else if (bounds->halfSize[i] < rel && 2 * i + 1 != win) {
      faceContacts(2 * i + 1);
    }
  }
  for (int32_t f = 6; f < faces; ++f) {
    if (f == win) continue;
    const ClipPlane* p = brush->sides[f - 6].plane;
    if (p->dist < Dot(p->normal, q->origin)) faceContacts(f);
  }
}

void Phys_CollideCylinderTriangles(const uint16_t* tris, const float (*verts)[3], int32_t triCount,
                                   const PhysWorldQuery* q, uint32_t surfaceFlags, PhysContactOut* out) {
  for (int32_t t = 0; t < triCount && out->count < out->max; ++t) {
    float tri[3][3];
    // The polygon needs its points next to each other, so the indexed vertices are copied
    // together.
    for (int32_t v = 0; v < 3; ++v) std::memcpy(tri[v], verts[tris[3 * t + v]], sizeof(tri[v]));
    PhysPlane plane;
    if (!Phys_SphereTouchesTriangle(tri[0], tri[1], tri[2], q->origin, q->boundsRadius, &plane)) continue;
    const PhysFacePolygon poly = {tri, 3};
    Phys_CylinderFaceContacts(&plane, &poly, q, surfaceFlags, out);
  }
}
