// Box against triangles: a separating-axis test over 13 axes per triangle, the contact of the
// best axis, and always the box face clipped against the triangle's own face.
#include <cmath>

#include "physics/collide/phys_boxtri.h"
#include "physics/dynamics/phys_math.h"

namespace {

// Collides an oriented box with a list of triangles and writes contacts whose normals point from
// the box into the triangle. For each triangle the test leaves the edges, the unit normal and the
// preferred axis in the shared state, and the clip step reads them back, so it must follow a test
// that returned 1 for the same three vertices. Clipping cuts the triangle by the box's planes, or
// a box face by the triangle's planes. Contacts of successive triangles pile up in one buffer
// until its limit is reached.
void Sub(float* out, const float* a, const float* b) {
  for (int32_t i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}

// The negated comparison also catches NaN. On false the vector is left as it was.
bool NormalizeChecked(float* v) {
  const float l = std::sqrt(Phys_Dot3(v, v));
  if (!(l > 0.0f)) return false;
  for (int32_t i = 0; i < 3; ++i) v[i] /= l;
  return true;
}

// Once maxContacts is reached further points are dropped silently, so the points emitted first are
// the ones kept.
void Emit(PhysBoxTriangleState* st, const float* position, const float* normal, float depth) {
  if (st->written >= st->maxContacts) return;
  PhysContact* c = Phys_ContactAt(st->contacts, st->written, st->stride);
  for (int32_t i = 0; i < 3; ++i) {
    c->position[i] = position[i];
    c->normal[i] = normal[i];
  }
  c->depth = depth;
  ++st->written;
}

// Half the box's extent along the axis. The result scales with the axis length, so it can be
// compared with projections on the same axis even when that is not a unit vector.
float BoxRadius(const PhysBoxTriangleState* st, const float* axis) {
  float r = 0.0f;
  for (int32_t k = 0; k < 3; ++k) {
    float a[3];
    Phys_RotationColumn(a, st->rotation, k);
    r += st->halfSizes[k] * std::fabs(Phys_Dot3(a, axis));
  }
  return r;
}

// f0 gets the index of the largest magnitude, f1 and f2 the other two in rising order. A tie with
// axis 2 goes to 2, and a tie between 0 and 1 alone goes to 0: (1, 1, 0) gives 0, (1, 1, 1) gives
// 2.
void TieRuleOthers(const float* m, int32_t* f0, int32_t* f1, int32_t* f2) {
  const float a0 = std::fabs(m[0]), a1 = std::fabs(m[1]), a2 = std::fabs(m[2]);
  if (a1 > a0) *f0 = a1 > a2 ? 1 : 2;
  else *f0 = a0 > a2 ? 0 : 2;
  *f1 = *f0 == 0 ? 1 : 0;
  *f2 = *f0 == 2 ? 1 : 2;
}

// A plane adds at most one point to a convex polygon: a triangle cut by five planes or a quad cut
// by four reaches 8, which fits.
struct Poly {
  float p[PHYS_BOX_TRI_MAX_POINTS][3];
  int32_t n;
};

void ClipBy(Poly* poly, const float* normal, float offset) {
  PhysClipPlane plane = {{normal[0], normal[1], normal[2]}, offset};
  // The clipper reads its input while it writes, so the result needs a polygon of its own.
  Poly out;
  Phys_ClipPolygonToPlane(poly->p, poly->n, out.p, &out.n, PHYS_BOX_TRI_MAX_POINTS, &plane);
  *poly = out;
}

}  // namespace

void Phys_ClipPolygonToPlane(const float (*in)[3], int32_t count, float (*out)[3], int32_t* countOut,
                             int32_t capacity, const PhysClipPlane* plane) {
  int32_t n = 0;
  if (count > 0) {
    // Starting from the last point covers the closing edge. The output therefore begins with that
    // point if it is kept.
    const float* prev = in[count - 1];
    float dPrev = Phys_Dot3(plane->normal, prev) + plane->offset;
    for (int32_t i = 0; i < count && n < capacity; ++i) {
      const float* cur = in[i];
      const float dCur = Phys_Dot3(plane->normal, cur) + plane->offset;
      if (dPrev >= 0.0f) {
        for (int32_t k = 0; k < 3; ++k) out[n][k] = prev[k];
        ++n;
      }
      // Both signs must be strict: a point exactly on the plane is already written once as a kept
      // point, and the divisor below cannot be zero. Distances 1 and -3 give t = 0.25, a quarter
      // of the way from prev to cur.
      if (((dPrev > 0.0f && dCur < 0.0f) || (dPrev < 0.0f && dCur > 0.0f)) && n < capacity) {
        const float t = dPrev / (dPrev - dCur);
        for (int32_t k = 0; k < 3; ++k) out[n][k] = prev[k] - (prev[k] - cur[k]) * t;
        ++n;
      }
      prev = cur;
      dPrev = dCur;
    }
  }
  *countOut = n;
}

int32_t Phys_BoxTriangleTest(PhysBoxTriangleState* st, const float* t0, const float* t1, const float* t2) {
  st->bestDepth = PHYS_FLOAT_MAX;
  st->bestCode = 0;
  st->bestNormal[0] = st->bestNormal[1] = st->bestNormal[2] = 0.0f;
  Sub(st->e0, t1, t0);
  Sub(st->e1, t2, t0);
  // This is t2 - t1, the edge opposite t0.
  Sub(st->e2, st->e1, st->e0);
  // Slivers give no contact.
  if (Phys_Dot3(st->e0, st->e0) < 0.01f || Phys_Dot3(st->e1, st->e1) < 0.01f || Phys_Dot3(st->e2, st->e2) < 0.01f)
    return 0;
  Phys_Cross3(st->n, st->e0, st->e1);
  const float nl = std::sqrt(Phys_Dot3(st->n, st->n));
  // Long edges can still be nearly collinear. The length is twice the triangle's area, and leaving
  // here keeps the division below away from zero.
  if (nl < 0.01f) return 0;
  for (float& c : st->n) c /= nl;

  float w[3];
  Sub(w, t0, st->position);
  // A box centre behind the plane still collides while its last recorded centre is in front.
  if (Phys_Dot3(st->n, w) >= 0.0f && st->referencePoint) {
    float r[3];
    Sub(r, st->referencePoint, t0);
    if (Phys_Dot3(st->n, r) < 0.0f) return 0;
  }

  // Code 1: the triangle normal.
  {
    // With the centre 1 in front of the plane and a radius of 1.5, the depth is -1 + 1.5 = 0.5. A
    // negative depth means the whole box is in front.
    const float depth = Phys_Dot3(st->n, w) + BoxRadius(st, st->n);
    if (depth < 0.0f) return 0;
    if (st->bestDepth > depth) {
      st->bestDepth = depth;
      for (int32_t k = 0; k < 3; ++k) st->bestNormal[k] = -st->n[k];
      st->bestCode = 1;
    }
  }
  const float* tri[3] = {t0, t1, t2};
  float rel[3][3];
  // Relative to the box centre the box spans -h to h on each of its axes, so one number describes
  // its interval.
  for (int32_t v = 0; v < 3; ++v) Sub(rel[v], tri[v], st->position);

  // Codes 2 to 4: the box axes.
  for (int32_t k = 0; k < 3; ++k) {
    float a[3];
    Phys_RotationColumn(a, st->rotation, k);
    const float p0 = Phys_Dot3(a, rel[0]), p1 = Phys_Dot3(a, rel[1]), p2 = Phys_Dot3(a, rel[2]);
    const float mn = std::fmin(p0, std::fmin(p1, p2));
    const float mx = std::fmax(p0, std::fmax(p1, p2));
    const float h = st->halfSizes[k];
    if (h - mn < 0.0f || mx + h < 0.0f) return 0;
    float depth;
    float sign;
    // The side is chosen by the triangle's normal, not by the smaller overlap, so the contact
    // normal never points along n and the box is pushed out at the front. With h = 1, mx = -0.7
    // and the axis along n, the depth is 0.3 and the normal is the reversed axis.
    if (Phys_Dot3(a, st->n) > 0.0f) {
      depth = mx + h;
      sign = -1.0f;
    } else {
      depth = h - mn;
      sign = 1.0f;
    }
    if (depth < st->bestDepth) {
      st->bestDepth = depth;
      for (int32_t c = 0; c < 3; ++c) st->bestNormal[c] = sign * a[c];
      st->bestCode = 2 + k;
    }
  }

  // Codes 5 to 13: box axis x triangle edge; the edge's own two vertices project alike.
  const float* edges[3] = {st->e0, st->e1, st->e2};
  const int32_t other[3] = {2, 1, 0};  // a vertex off each edge (the first end is vertex 0 or 1)
  const int32_t onEdge[3] = {0, 0, 1};
  for (int32_t i = 0; i < 3; ++i) {
    float a[3];
    Phys_RotationColumn(a, st->rotation, i);
    for (int32_t j = 0; j < 3; ++j) {
      float L[3];
      Phys_Cross3(L, a, edges[j]);
      const float len = std::sqrt(Phys_Dot3(L, L));
      // A box axis parallel to the edge gives a zero cross product, which is no axis to test.
      if (!(len > 0.0f)) continue;
      const float pa = Phys_Dot3(L, rel[onEdge[j]]);
      const float pb = Phys_Dot3(L, rel[other[j]]);
      const float mn = std::fmin(pa, pb);
      const float mx = std::fmax(pa, pb);
      const float r = BoxRadius(st, L);
      if (r - mn < 0.0f || mx + r < 0.0f) return 0;
      float depth;
      float sign;
      if (Phys_Dot3(L, st->n) > 0.0f) {
        depth = mx + r;
        sign = -1.0f;
      } else {
        depth = r - mn;
        sign = 1.0f;
      }
      // The overlap test works on the unnormalised axis because both sides scale alike. The depth
      // must be divided by the length before it is compared with those of unit axes.
      depth /= len;
      // Edge axes must be clearly better than what was found so far.
      if (1.5f * depth < st->bestDepth) {
        st->bestDepth = depth;
        for (int32_t c = 0; c < 3; ++c) st->bestNormal[c] = sign * L[c] / len;
        // The clip step decodes this: axis 1 with edge 2 gives 10, and 10 - 5 = 5 yields 5 / 3 = 1
        // and 5 % 3 = 2.
        st->bestCode = 5 + 3 * i + j;
      }
    }
  }
  return 1;
}

void Phys_BoxTriangleClip(PhysBoxTriangleState* st, const float* t0, const float* t1, const float* t2) {
  // Code 1 enters neither branch below; its contacts come from the triangle face section at the
  // end.
  const int32_t d = st->bestCode;
  const float* h = st->halfSizes;
  float axes[3][3];
  for (int32_t k = 0; k < 3; ++k) Phys_RotationColumn(axes[k], st->rotation, k);

  if (d >= 5 && d <= 13) {
    float pa[3] = {st->position[0], st->position[1], st->position[2]};
    for (int32_t k = 0; k < 3; ++k) {
      // Picks the box corner furthest along the normal. The edge's own axis is perpendicular to
      // the normal, so either sign there still gives a point on the same edge line.
      const float s = Phys_Dot3(st->bestNormal, axes[k]) > 0.0f ? 1.0f : -1.0f;
      for (int32_t c = 0; c < 3; ++c) pa[c] += s * h[k] * axes[k][c];
    }
    const int32_t e = (d - 5) % 3;
    const float* pb = e == 0 ? t0 : e == 1 ? t2 : t1;
    float ub[3];
    const float* edge = e == 0 ? st->e0 : e == 1 ? st->e1 : st->e2;
    for (int32_t c = 0; c < 3; ++c) ub[c] = edge[c];
    NormalizeChecked(ub);
    const float* ua = axes[(d - 5) / 3];
    float w[3];
    Sub(w, pb, pa);
    const float cc = Phys_Dot3(ua, ub);
    const float q1 = Phys_Dot3(ua, w);
    const float q2 = -Phys_Dot3(ub, w);
    const float den = 1.0f - cc * cc;
    float alpha = 0.0f, beta = 0.0f;
    // Closest points of the two edge lines. Perpendicular edges have cc = 0, so alpha is q1 and
    // beta is q2. Parallel lines keep both at zero, and the midpoint of pa and pb is used.
    if (den > 0.0f) {
      alpha = (q1 + cc * q2) / den;
      beta = (cc * q1 + q2) / den;
    }
    float pos[3];
    for (int32_t c = 0; c < 3; ++c) pos[c] = 0.5f * ((pa[c] + alpha * ua[c]) + (pb[c] + beta * ub[c]));
    Emit(st, pos, st->bestNormal, st->bestDepth);
  } else if (d >= 2 && d <= 4) {
    const int32_t i0 = d - 2;
    const int32_t i1 = i0 == 0 ? 1 : 0;
    const int32_t i2 = i0 == 2 ? 1 : 2;
    Poly poly;
    poly.n = 3;
    Sub(poly.p[0], t0, st->position);
    Sub(poly.p[1], t1, st->position);
    Sub(poly.p[2], t2, st->position);
    const float nbn[3] = {-st->bestNormal[0], -st->bestNormal[1], -st->bestNormal[2]};
    // Keeps the part of the triangle that lies below the touched box face; the next four planes
    // are the sides around that face.
    ClipBy(&poly, nbn, h[i0]);
    const float na1[3] = {-axes[i1][0], -axes[i1][1], -axes[i1][2]};
    const float na2[3] = {-axes[i2][0], -axes[i2][1], -axes[i2][2]};
    ClipBy(&poly, axes[i1], h[i1]);
    ClipBy(&poly, na1, h[i1]);
    ClipBy(&poly, axes[i2], h[i2]);
    ClipBy(&poly, na2, h[i2]);
    for (int32_t j = 0; j < poly.n; ++j) {
      // A point at 0.75 under a face at 1 gives t = -0.25 and depth 0.25. The clamp stops rounding
      // from making a depth negative.
      float t = Phys_Dot3(st->bestNormal, poly.p[j]) - h[i0];
      if (t > 0.0f) t = 0.0f;
      float pos[3];
      for (int32_t c = 0; c < 3; ++c) pos[c] = poly.p[j][c] + st->position[c];
      Emit(st, pos, st->bestNormal, -t);
    }
  }

  // The triangle as reference face, always: the box face most against its normal, clipped.
  float m[3];
  for (int32_t k = 0; k < 3; ++k) m[k] = Phys_Dot3(axes[k], st->n);
  int32_t f0, f1, f2;
  TieRuleOthers(m, &f0, &f1, &f2);
  float centre[3];
  // Takes the face whose outward direction opposes n: for n along +z and an unrotated box that is
  // the bottom face.
  const float s0 = m[f0] > 0.0f ? -h[f0] : h[f0];
  for (int32_t c = 0; c < 3; ++c) centre[c] = st->position[c] - t0[c] + s0 * axes[f0][c];
  Poly poly;
  poly.n = 4;
  // Neighbouring corners differ in one sign, so the quad runs around its rim; the clipper treats
  // consecutive points as edges.
  const float sgn[4][2] = {{1, -1}, {-1, -1}, {-1, 1}, {1, 1}};
  for (int32_t j = 0; j < 4; ++j)
    for (int32_t c = 0; c < 3; ++c)
      poly.p[j][c] = centre[c] + sgn[j][0] * h[f1] * axes[f1][c] + sgn[j][1] * h[f2] * axes[f2][c];
  const float nn[3] = {-st->n[0], -st->n[1], -st->n[2]};
  ClipBy(&poly, nn, 0.0f);
  float d10[3], d21[3], d02[3], g[3];
  Sub(d10, t1, t0);
  Sub(d21, t2, t1);
  Sub(d02, t0, t2);
  // The normal crossed with an edge points into the triangle. Points are relative to t0, so the
  // planes of the two edges through t0 have offset zero.
  Phys_Cross3(g, st->n, d10);
  NormalizeChecked(g);
  ClipBy(&poly, g, 0.0f);
  Phys_Cross3(g, st->n, d21);
  NormalizeChecked(g);
  float t0t2[3];
  Sub(t0t2, t0, t2);
  // This edge does not pass through t0, so its plane needs an offset, taken with the same
  // normalised g that the distances use.
  ClipBy(&poly, g, Phys_Dot3(t0t2, g));
  Phys_Cross3(g, st->n, d02);
  NormalizeChecked(g);
  ClipBy(&poly, g, 0.0f);
  for (int32_t j = 0; j < poly.n; ++j) {
    float t = Phys_Dot3(st->n, poly.p[j]);
    if (t > 0.0f) t = 0.0f;
    float pos[3];
    for (int32_t c = 0; c < 3; ++c) pos[c] = poly.p[j][c] + t0[c];
    Emit(st, pos, nn, -t);
  }
}

int32_t Phys_BoxTriangleContacts(const uint16_t* indices, const float* vertices, int32_t triangleCount,
                                 const float* boxRotation, const float* boxPosition, const float* halfSizes,
                                 const float* referencePoint, int32_t maxContacts, PhysContact* contacts,
                                 int32_t stride) {
  PhysBoxTriangleState st = {};
  for (int32_t i = 0; i < 12; ++i) st.rotation[i] = boxRotation[i];
  for (int32_t i = 0; i < 3; ++i) {
    st.position[i] = boxPosition[i];
    st.halfSizes[i] = halfSizes[i];
  }
  st.maxContacts = maxContacts;
  st.contacts = contacts;
  st.stride = stride;
  st.referencePoint = referencePoint;
  st.written = 0;
  // The state is shared by the triangles, and the test resets its per-triangle fields. A full
  // buffer ends the loop, so triangles early in the list win.
  for (int32_t t = 0; t < triangleCount && st.written < st.maxContacts; ++t) {
    const float* a = vertices + static_cast<intptr_t>(indices[t * 3]) * 3;
    const float* b = vertices + static_cast<intptr_t>(indices[t * 3 + 1]) * 3;
    const float* c = vertices + static_cast<intptr_t>(indices[t * 3 + 2]) * 3;
    // The engine's triangles wind the other way: T0 = C, T1 = B, T2 = A.
    if (Phys_BoxTriangleTest(&st, c, b, a)) Phys_BoxTriangleClip(&st, c, b, a);
  }
  return st.written;
}
