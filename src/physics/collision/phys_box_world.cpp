// A box against one world brush (the least separated face pair, clipped either way, and the
// extra faces of thin boxes) and against one triangle group (the box-triangle collider).
#include <cmath>

#include "physics/collision/phys_world_query.h"
#include "physics/dynamics/phys_math.h"

namespace {

// Plain comparisons: the inputs are finite, and these sit in the inner loops.
inline float Min(float a, float b) { return b < a ? b : a; }

inline float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Half the box's width along n. shape.size holds half sizes: for an unrotated box of 1, 2, 3 and n
// = (0.6, 0.8, 0) the result is 0.6 + 1.6 = 2.2.
float BoxExtent(const PhysWorldQuery* q, const float* n) {
  return q->shape.size[0] * std::fabs(Dot(n, q->axis[0])) + q->shape.size[1] * std::fabs(Dot(n, q->axis[1])) +
         q->shape.size[2] * std::fabs(Dot(n, q->axis[2]));
}

// The four corners of the box face on axis b with the given sign, in quad order.
void BoxFaceQuad(const PhysWorldQuery* q, int32_t b, bool negative, float (*quad)[3]) {
  const float* H = q->shape.size;
  // The two other axes in cyclic order. The quad starts at the corner positive on both, then steps
  // back along b1, back along b2 and forward along b1, which closes the loop.
  const int32_t b1 = (b + 1) % 3, b2 = (b + 2) % 3;
  for (int32_t i = 0; i < 3; ++i) {
    float p = q->origin[i];
    for (int32_t j = 0; j < 3; ++j) p += (j == b && negative ? -1.0f : 1.0f) * H[j] * q->axis[j][i];
    quad[0][i] = p;
    quad[1][i] = quad[0][i] - 2.0f * H[b1] * q->axis[b1][i];
    quad[2][i] = quad[1][i] - 2.0f * H[b2] * q->axis[b2][i];
    quad[3][i] = quad[2][i] + 2.0f * H[b1] * q->axis[b1][i];
  }
}

void EmitBoxFaceOnBrushFace(const ClipBrush* brush, int32_t face, const PhysPlane* ref, const PhysFacePolygon* refPoly,
                            const PhysWorldQuery* q, PhysContactOut* out) {
  // Contact normals point from the box towards the brush, so the brush face's outward normal is
  // negated. The opposite emitter passes the box face's outward normal for the same direction.
  const float normal[3] = {-ref->normal[0], -ref->normal[1], -ref->normal[2]};
  int32_t axis;
  bool negative;
  Phys_BoxMostOpposedFace(q, ref->normal, &axis, &negative);
  float quad[4][3];
  BoxFaceQuad(q, axis, negative, quad);
  const PhysFacePolygon inc = {quad, 4};
  Phys_EmitClippedFaceContacts(ref, refPoly, &inc, Phys_BrushFaceSurfaceFlags(brush, face), out, normal);
}

void EmitBrushFaceOnBoxFace(const PhysWorldQuery* q, int32_t a, bool negative, const PhysPlane* inc,
                            const PhysFacePolygon* incPoly, uint32_t surfaceFlags, PhysContactOut* out,
                            const float* normal) {
  // The polygon is copied into buf below, so one with more points than fit gives no contacts.
  if (incPoly->count > PHYS_POLY_BUFFER) return;
  const float* H = q->shape.size;
  const int32_t e = (a + 1) % 3, f = (a + 2) % 3;
  float corners[4][3];
  for (int32_t i = 0; i < 3; ++i) {
    float s = 0.0f;
    for (int32_t j = 0; j < 3; ++j) s += (j == a && negative ? -1.0f : 1.0f) * H[j] * q->axis[j][i];
    corners[0][i] = q->origin[i] + s;
    corners[1][i] = corners[0][i] - 2.0f * H[e] * q->axis[e][i];
    corners[2][i] = corners[1][i] - 2.0f * H[f] * q->axis[f][i];
    corners[3][i] = corners[0][i] - 2.0f * H[f] * q->axis[f][i];
  }
  // Projects the box face's corners onto the brush face's plane, so the clip edges and the polygon
  // they cut lie in one plane.
  for (auto& c : corners) {
    const float d = Dot(inc->normal, c) - inc->dist;
    for (int32_t i = 0; i < 3; ++i) c[i] -= inc->normal[i] * d;
  }
  float buf[PHYS_POLY_BUFFER][3];
  for (int32_t i = 0; i < incPoly->count; ++i) {
    for (int32_t k = 0; k < 3; ++k) buf[i][k] = incPoly->points[i][k];
  }
  int32_t n = incPoly->count;
  // The corners run in the same axis order for both signs of a face, so their turning direction
  // about inc->normal varies and has to be measured before the edge planes are built. A result of
  // 2 ends without contacts.
  const int32_t winding = Phys_PolygonWinding(inc->normal, corners, 4);
  if (winding == 2) return;
  for (int32_t i = 0; i < 4; ++i) {
    PhysPlane edge;
    // An edge that gives no plane is passed over, and the other edges still clip.
    if (!Phys_EdgePlane(inc->normal, corners[i], corners[(i + 1) % 4], winding == 1, &edge)) continue;
    n = Phys_ClipPolygonToPlane(buf, n, PHYS_POLY_BUFFER, &edge);
    if (n < 3) return;
  }
  const float sign = negative ? -1.0f : 1.0f;
  PhysPlane ref = {{sign * q->axis[a][0], sign * q->axis[a][1], sign * q->axis[a][2]}, 0.0f};
  // The face lies H[a] out from the centre along its own normal. With the centre at x = 10, a half
  // size of 2 and the negative face, dist is -10 + 2 = -8, the plane x = 8.
  ref.dist = Dot(ref.normal, q->origin) + H[a];
  n = Phys_ClipPolygonToPlane(buf, n, PHYS_POLY_BUFFER, &ref);
  if (n < 3) return;
  for (int32_t i = 0; i < n && out->count < out->max; ++i) {
    // Depth is measured inwards from the box face, so a point outside it has a negative depth;
    // those at -0.5 or lower are dropped.
    const float depth = ref.dist - Dot(ref.normal, buf[i]);
    if (depth > -0.5f) Phys_AddContact(out, depth, normal, buf[i], surfaceFlags);
  }
}

}  // namespace

// Finds the brush face with the least negative separation and returns false once a plane parts the
// two. Faces 0 to 5 are the sides of the bounds, 6 + i is brush side i. A true result can still
// carry face -1, for instance when the box centre lies inside the brush.
bool Phys_BoxBrushSeparation(const Bounds* bounds, const ClipBrush* brush, const PhysWorldQuery* q, PhysPlane* plane,
                             int32_t* face, float* separation) {
  float best = -PHYS_FLOAT_MAX;
  *face = -1;
  *plane = PhysPlane{{0.0f, 0.0f, 0.0f}, 0.0f};
  const float* H = q->shape.size;
  for (int32_t a = 0; a < 3; ++a) {
    const float delta = q->origin[a] - bounds->midPoint[a];
    float s = std::fabs(delta) - bounds->halfSize[a];
    // A face is considered only when the box centre is in front of it.
    if (!(s > 0.0f)) continue;
    // With the centre at 10, bounds from -4 to 4 and a box extent of 7, the gap is 6 - 7 = -1, an
    // overlap. An extent of 5 leaves 1, and the pair is apart.
    s -= H[0] * std::fabs(q->axis[0][a]) + H[1] * std::fabs(q->axis[1][a]) + H[2] * std::fabs(q->axis[2][a]);
    if (s >= 0.0f) return false;
    const int32_t f = delta >= 0.0f ? 2 * a + 1 : 2 * a;
    // A face without edges can still prove separation above, but has no polygon to clip against
    // and so is not chosen.
    if (Phys_BrushFaceEdgeCount(brush, f) && s > best) {
      best = s;
      // For a midpoint of 10, a half size of 4 and the low side, the normal is -1 and dist 4 - 10
      // = -6, which is the plane x = 6.
      const float sign = delta >= 0.0f ? 1.0f : -1.0f;
      *plane = PhysPlane{{0.0f, 0.0f, 0.0f}, bounds->halfSize[a] + sign * bounds->midPoint[a]};
      plane->normal[a] = sign;
      *face = f;
    }
  }
  for (int32_t i = 0; i < brush->numSides; ++i) {
    const ClipPlane* p = brush->sides[i].plane;
    float s = Dot(p->normal, q->origin) - p->dist;
    if (!(s > 0.0f)) continue;
    s -= BoxExtent(q, p->normal);
    if (s >= 0.0f) return false;
    if (brush->sides[i].edgeCount && s > best) {
      best = s;
      *plane = PhysPlane{{p->normal[0], p->normal[1], p->normal[2]}, p->dist};
      *face = 6 + i;
    }
  }
  *separation = best;
  return true;
}

// Picks the box face whose outward normal points most against dir. For an unrotated box and dir
// (0, 0, 1), axis 0 scores 0 first, then the negative face of axis 2 wins with -1.
void Phys_BoxMostOpposedFace(const PhysWorldQuery* q, const float* dir, int32_t* axis, bool* negative) {
  float best = 1.0f;
  *axis = 0;
  *negative = false;
  for (int32_t k = 0; k < 3; ++k) {
    const float d = Dot(q->axis[k], dir);
    if (d < best) {
      best = d;
      *axis = k;
      *negative = false;
    }
    if (-d < best) {
      best = -d;
      *axis = k;
      *negative = true;
    }
  }
}

// Compares the shallowest brush face with the shallowest box face, takes the better one as
// reference and clips the other body's opposing face against it. Only face normals are tried as
// separating axes here.
void Phys_CollideBoxBrush(const Bounds* bounds, const ClipBrush* brush, const PhysWorldQuery* q, PhysContactOut* out) {
  PhysPlane brushPlane;
  int32_t brushFace;
  float brushSep;
  if (!Phys_BrushIsSound(brush) || !Phys_BoxBrushSeparation(bounds, brush, q, &brushPlane, &brushFace, &brushSep)) return;
  PhysPlane axial[6];
  Phys_BrushAxialPlanes(bounds, axial);
  PhysFacePolygon polys[PHYS_MAX_BRUSH_FACES];
  float buffer[PHYS_POLY_BUFFER][3];
  const int32_t faces = brush->numSides + 6;
  const int32_t total = Phys_BuildBrushFacePolygons(bounds, brush, polys, PHYS_POLY_BUFFER, buffer);
  if (!total) return;

  // Box-face separations: positive faces of axes 0, 1, 2 at 0, 2, 4, negative ones after each.
  // Kept in scalars: an indexed array here makes each point wait on the last one's store.
  const float* H = q->shape.size;
  // Each value is the lowest distance of a brush point from that box face. Starting at 0 means
  // that points all beyond a face leave it at 0, which ends the function below. With a half size
  // of 2, points at 3 and 5 leave 0, while one at 1.5 gives -0.5.
  float lo0 = 0.0f, lo1 = 0.0f, lo2 = 0.0f, hi0 = 0.0f, hi1 = 0.0f, hi2 = 0.0f;
  for (int32_t i = 0; i < total; ++i) {
    const float rel[3] = {buffer[i][0] - q->origin[0], buffer[i][1] - q->origin[1], buffer[i][2] - q->origin[2]};
    const float x0 = Dot(q->axis[0], rel), x1 = Dot(q->axis[1], rel), x2 = Dot(q->axis[2], rel);
    lo0 = Min(lo0, x0 - H[0]);
    hi0 = Min(hi0, -H[0] - x0);
    lo1 = Min(lo1, x1 - H[1]);
    hi1 = Min(hi1, -H[1] - x1);
    lo2 = Min(lo2, x2 - H[2]);
    hi2 = Min(hi2, -H[2] - x2);
  }
  const float v[6] = {lo0, hi0, lo1, hi1, lo2, hi2};
  int32_t win = 0;
  for (int32_t i = 0; i < 6; ++i) {
    if (v[i] >= 0.0f) return;
    if (v[i] > v[win]) win = i;
  }

  // Remembers which brush face has made contacts, so the thin-box pass does not emit it twice.
  int32_t producer = -1;
  // The brush face wins ties. With no brush face chosen, or an empty polygon for it, the box face
  // becomes the reference.
  if (v[win] <= brushSep && brushFace != -1 && polys[brushFace].count) {
    EmitBoxFaceOnBrushFace(brush, brushFace, &brushPlane, &polys[brushFace], q, out);
    producer = brushFace;
  } else {
    // Undoes the ordering of v: a win of 3 is the negative face of axis 1.
    const int32_t k = win / 2;
    const bool negative = win & 1;
    const float sign = negative ? -1.0f : 1.0f;
    const float n[3] = {sign * q->axis[k][0], sign * q->axis[k][1], sign * q->axis[k][2]};
    PhysPlane incPlane;
    const int32_t inc = Phys_BrushMostOpposedFace(n, bounds, brush, polys, &incPlane);
    if (inc >= 0) {
      EmitBrushFaceOnBoxFace(q, k, negative, &incPlane, &polys[inc], Phys_BrushFaceSurfaceFlags(brush, inc), out, n);
    }
    producer = inc;
  }

  if (!q->thin) return;
  for (int32_t a = 0; a < 3; ++a) {
    const int32_t lo = 2 * a, hi = 2 * a + 1;
    // Takes the side of the bounds that the box centre lies beyond: for bounds from -4 to 4 and a
    // centre at -6, the low side.
    if (polys[lo].count && bounds->midPoint[a] - bounds->halfSize[a] > q->origin[a]) {
      if (lo != producer && Phys_PolygonOverlapsBox(&polys[lo], q)) EmitBoxFaceOnBrushFace(brush, lo, &axial[lo], &polys[lo], q, out);
    } else if (polys[hi].count && bounds->midPoint[a] + bounds->halfSize[a] < q->origin[a]) {
      if (hi != producer && Phys_PolygonOverlapsBox(&polys[hi], q)) EmitBoxFaceOnBrushFace(brush, hi, &axial[hi], &polys[hi], q, out);
    }
  }
  for (int32_t f = 6; f < faces; ++f) {
    if (f == producer || !polys[f].count) continue;
    PhysPlane p;
    Phys_BrushFacePlane(brush, axial, f, &p);
    if (Dot(p.normal, q->origin) > p.dist && Phys_PolygonOverlapsBox(&polys[f], q)) {
      EmitBoxFaceOnBrushFace(brush, f, &p, &polys[f], q, out);
    }
  }
}

void Phys_CollideBoxTriangles(const uint16_t* tris, const float (*verts)[3], int32_t triCount, const PhysWorldQuery* q,
                              uint32_t surfaceFlags, PhysContactOut* out) {
  // The collider addresses its contacts in whole records; another stride is not supported.
  if (out->stride != PHYS_WORLD_CONTACT_STRIDE || out->count >= out->max) return;
  float rotation[12] = {};
  for (int32_t r = 0; r < 3; ++r) {
    // The box axes are rows in the query but become columns here, in three rows of four with the
    // fourth column zero. The y component of axis 2 lands in rotation[6].
    for (int32_t c = 0; c < 3; ++c) rotation[r * 4 + c] = q->axis[c][r];
  }
  // Contacts from earlier calls stay untouched: with 10 of 32 used, the collider gets room for 22
  // starting at entry 10, and only the new ones receive the surface flags.
  const int32_t first = out->count;
  const int32_t written =
      Phys_BoxTriangleContacts(tris, verts[0], triCount, rotation, q->origin, q->shape.size, q->sweepPoint,
                               out->max - first, out->contacts + first, PHYS_WORLD_CONTACT_STRIDE);
  out->count += written;
  for (int32_t i = first; i < out->count; ++i) out->contacts[i].surfaceFlags = surfaceFlags;
}
