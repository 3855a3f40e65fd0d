// Box-box contacts: separating-axis test over the fifteen axes of two oriented boxes, then
// the incident face clipped against the reference face.
#include <cmath>

#include "physics/collide/phys_contact.h"
#include "physics/collide/phys_space.h"
#include "physics/dynamics/phys_math.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

// Clips a quadrilateral against the rectangle |x| < h0, |y| < h1; at most 8 points out.
int32_t ClipQuadToRect(const float* h, const float* quad, float* out) {
  // The two buffers take turns as source and target, because each of the four passes reads the
  // polygon that the pass before it wrote. Each holds eight points of two floats.
  float buf[2][16];
  const float* in = quad;
  int32_t inCount = 4;
  int32_t n = 0;
  float* dst = buf[0];
  for (int32_t k = 0; k < 2; ++k) {
    for (float sign = -1.0f; sign <= 1.0f; sign += 2.0f) {
      n = 0;
      for (int32_t i = 0; i < inCount && n < 8; ++i) {
        const float* p = in + i * 2;
        const float* q = in + ((i + 1) % inCount) * 2;
        // Mirroring by sign lets one comparison serve both opposite sides of the rectangle. A
        // point exactly on the border counts as outside.
        const bool pIn = sign * p[k] < h[k];
        const bool qIn = sign * q[k] < h[k];
        if (pIn) {
          dst[n * 2] = p[0];
          dst[n * 2 + 1] = p[1];
          ++n;
          // The buffer is full here, and storing a crossing as well would write past its sixteen
          // floats.
          if (n >= 8) break;
        }
        // The edge crosses the border, so the crossing point is added by interpolation. The ends
        // lie on different sides, so q[k] - p[k] is not zero. With h[k] = 1 and an edge running
        // from 0 to 2, the factor is (1 - 0) / (2 - 0) = 0.5.
        if (pIn != qIn) {
          const int32_t o = 1 - k;
          dst[n * 2 + o] = p[o] + (q[o] - p[o]) * ((sign * h[k] - p[k]) / (q[k] - p[k]));
          dst[n * 2 + k] = sign * h[k];
          ++n;
        }
      }
      in = dst;
      inCount = n;
      dst = dst == buf[0] ? buf[1] : buf[0];
      if (inCount == 0) return 0;
    }
  }
  for (int32_t i = 0; i < n * 2; ++i) out[i] = in[i];
  return n;
}

}  // namespace

// Chooses m of the n points so that they spread evenly by angle around the polygon's centre, and
// writes their indices to out with i0 first. Needs 1 <= m <= n <= 8, as the local arrays have
// eight entries and each round uses up one index.
void Phys_CullContactPoints(int32_t n, const float* p, int32_t m, int32_t i0, int32_t* out) {
  float cx, cy;
  if (n == 1) {
    cx = p[0];
    cy = p[1];
  } else if (n == 2) {
    cx = 0.5f * (p[0] + p[2]);
    cy = 0.5f * (p[1] + p[3]);
  } else {
    float a = 0.0f, sx = 0.0f, sy = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
      const float* u = p + i * 2;
      const float* v = p + ((i + 1) % n) * 2;
      const float q = u[0] * v[1] - v[0] * u[1];
      a += q;
      sx += q * (u[0] + v[0]);
      sy += q * (u[1] + v[1]);
    }
    // a is twice the signed area, so dividing by 3a gives the centroid for either winding. The
    // unit square from the origin gives a = 2 and sx = 3, hence cx = 3 / 6 = 0.5.
    if (a != 0.0f && std::isfinite(a)) {
      const float k = 1.0f / (3.0f * a);
      cx = sx * k;
      cy = sy * k;
    } else {
      // Points on one line have no area centroid: their mean serves.
      cx = cy = 0.0f;
      for (int32_t i = 0; i < n; ++i) {
        cx += p[i * 2];
        cy += p[i * 2 + 1];
      }
      cx /= static_cast<float>(n);
      cy /= static_cast<float>(n);
    }
  }
  float angle[8];
  for (int32_t i = 0; i < n; ++i) angle[i] = std::atan2(p[i * 2 + 1] - cy, p[i * 2] - cx);
  bool avail[8];
  for (int32_t i = 0; i < n; ++i) avail[i] = true;
  avail[i0] = false;
  out[0] = i0;
  for (int32_t j = 1; j < m; ++j) {
    float a = angle[i0] + static_cast<float>(j) * (kTwoPi / static_cast<float>(m));
    // Brings the target back into the range of atan2. With m = 4 and a start at 0 degrees the
    // targets are 90, 180 and 270, the last becoming -90.
    if (a > kPi) a -= kTwoPi;
    float best = 1e9f;
    int32_t pick = -1;
    for (int32_t i = 0; i < n; ++i) {
      if (!avail[i]) continue;
      float diff = std::fabs(angle[i] - a);
      // Measures the short way round: angles 3.0 and -3.0 differ by about 0.28, not 6.
      if (diff > kPi) diff = kTwoPi - diff;
      if (diff < best) {
        best = diff;
        pick = i;
      }
    }
    // Never leave an index unset, even when the angles are not comparable.
    if (pick < 0)
      for (int32_t i = 0; i < n && pick < 0; ++i)
        if (avail[i]) pick = i;
    avail[pick] = false;
    out[j] = pick;
  }
}

// Returns the number of contacts written, 0 when the boxes are apart. The sides are half lengths,
// and the rotations are rows of four floats with the box axes in their columns. The normal points
// from box 1 towards box 2. The code is 1 to 3 for a face axis of box 1, 4 to 6 for one of box 2,
// and 7 to 15 for an edge pair.
int32_t Phys_BoxBoxTest(const float* p1, const float* R1, const float* side1, const float* p2, const float* R2,
                        const float* side2, float* normal, float* depth, int32_t* code, int32_t maxContacts,
                        PhysContact* contacts, int32_t stride) {
  const float d[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
  float pp[3];  // d in box 1's axes
  Phys_UnrotateVec(pp, R1, d);
  const float* A = side1;
  const float* B = side2;
  float R[3][3], Q[3][3];
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 3; ++j) {
      // R[i][j] is the dot product of axis i of box 1 and axis j of box 2, so it turns box 2
      // vectors into box 1's axes.
      R[i][j] = R1[i] * R2[j] + R1[4 + i] * R2[4 + j] + R1[8 + i] * R2[8 + j];
      Q[i][j] = std::fabs(R[i][j]);
    }

  // Overlap makes s negative, so the largest s marks the axis with the shallowest penetration.
  float best = -PHYS_FLOAT_MAX;
  int32_t bestCode = 0;
  bool invert = false;
  float nLocal[3] = {};  // an edge normal in box 1's axes

  // Face axes of box 1 and of box 2.
  for (int32_t i = 0; i < 3; ++i) {
    const float p = pp[i];
    // r is the sum of both boxes' reaches along this axis. Aligned boxes with half lengths 1 and
    // centres 1.5 apart give s = 1.5 - 2 = -0.5.
    const float r = A[i] + B[0] * Q[i][0] + B[1] * Q[i][1] + B[2] * Q[i][2];
    const float s = std::fabs(p) - r;
    // A gap on a single axis proves that the boxes are apart.
    if (s > 0.0f) return 0;
    if (s > best) {
      best = s;
      bestCode = 1 + i;
      invert = p < 0.0f;
    }
  }
  for (int32_t j = 0; j < 3; ++j) {
    const float p = pp[0] * R[0][j] + pp[1] * R[1][j] + pp[2] * R[2][j];
    const float r = A[0] * Q[0][j] + A[1] * Q[1][j] + A[2] * Q[2][j] + B[j];
    const float s = std::fabs(p) - r;
    if (s > 0.0f) return 0;
    if (s > best) {
      best = s;
      bestCode = 4 + j;
      invert = p < 0.0f;
    }
  }
  // Edge axes a_i x b_j, in box 1's axes: e_i x column j of R.
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t i1 = (i + 1) % 3;
    const int32_t i2 = (i + 2) % 3;
    for (int32_t j = 0; j < 3; ++j) {
      const int32_t j1 = (j + 1) % 3;
      const int32_t j2 = (j + 2) % 3;
      float L[3];
      L[i] = 0.0f;
      L[i1] = -R[i2][j];
      L[i2] = R[i1][j];
      const float p = pp[i1] * L[i1] + pp[i2] * L[i2];
      const float r = A[i1] * Q[i2][j] + A[i2] * Q[i1][j] + B[j1] * Q[i][j2] + B[j2] * Q[i][j1];
      const float s = std::fabs(p) - r;
      if (s > 0.0f) return 0;
      // L is not a unit vector: its length is the sine of the angle between the edges. The sign of
      // s is valid without scaling, but comparing it with the face depths needs the division.
      const float len = std::sqrt(L[i1] * L[i1] + L[i2] * L[i2]);
      if (!(len > 0.0f)) continue;  // parallel edges
      const float sn = s / len;
      // An edge axis must be about 5% better to replace a face axis.
      if (1.05f * sn > best) {
        // With a best of -0.20, an edge at -0.195 scales to about -0.205 and loses, while one at
        // -0.19 scales to -0.1995 and wins. The unscaled value is kept, as it becomes the depth.
        best = sn;
        bestCode = 7 + 3 * i + j;
        invert = p < 0.0f;
        for (int32_t k = 0; k < 3; ++k) nLocal[k] = L[k] / len;
      }
    }
  }
  // No axis was accepted, which happens when NaN input makes every comparison false.
  if (!bestCode) return 0;

  float n[3];
  if (bestCode <= 3) {
    Phys_RotationColumn(n, R1, bestCode - 1);
  } else if (bestCode <= 6) {
    Phys_RotationColumn(n, R2, bestCode - 4);
  } else {
    Phys_RotateVec(n, R1, nLocal);
  }
  // Turns the axis so that it points from box 1 to box 2, whichever box it came from.
  if (invert)
    for (float& c : n) c = -c;
  for (int32_t k = 0; k < 3; ++k) normal[k] = n[k];
  *depth = -best;
  *code = bestCode;

  if (bestCode >= 7) {
    // pa and pb start at the centres and move half a length along each axis towards the other box,
    // which ends on a corner of the touching edge.
    float pa[3] = {p1[0], p1[1], p1[2]};
    float pb[3] = {p2[0], p2[1], p2[2]};
    for (int32_t k = 0; k < 3; ++k) {
      float a[3], b[3];
      Phys_RotationColumn(a, R1, k);
      Phys_RotationColumn(b, R2, k);
      const float sa = Phys_Dot3(n, a) > 0.0f ? 1.0f : -1.0f;
      const float sb = Phys_Dot3(n, b) > 0.0f ? -1.0f : 1.0f;
      for (int32_t c = 0; c < 3; ++c) {
        pa[c] += sa * A[k] * a[c];
        pb[c] += sb * B[k] * b[c];
      }
    }
    float ua[3], ub[3];
    // Undoes 7 + 3 * i + j: code 12 gives 5 / 3 = 1 and 5 % 3 = 2, so axis 1 of box 1 and axis 2
    // of box 2.
    Phys_RotationColumn(ua, R1, (bestCode - 7) / 3);
    Phys_RotationColumn(ub, R2, (bestCode - 7) % 3);
    const float w[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
    const float c = Phys_Dot3(ua, ub);
    const float q1 = Phys_Dot3(ua, w);
    const float q2 = -Phys_Dot3(ub, w);
    const float e = 1.0f - c * c;
    float alpha = 0.0f, beta = 0.0f;
    // Solves for the closest points of the two edge lines. Nearly parallel lines make e vanish, so
    // the corners themselves are used then.
    if (e > 0.0001f) {
      alpha = (q1 + c * q2) / e;
      beta = (c * q1 + q2) / e;
    }
    PhysContact* out = contacts;
    for (int32_t k = 0; k < 3; ++k) out->position[k] = 0.5f * ((pa[k] + alpha * ua[k]) + (pb[k] + beta * ub[k]));
    out->depth = -best;
    return 1;
  }

  // Face contact: P holds the reference face, Q the incident one.
  const float *pP, *RP, *hP, *pQ, *RQ, *hQ;
  float nr[3];
  if (bestCode <= 3) {
    pP = p1, RP = R1, hP = A, pQ = p2, RQ = R2, hQ = B;
    for (int32_t k = 0; k < 3; ++k) nr[k] = n[k];
  } else {
    pP = p2, RP = R2, hP = B, pQ = p1, RQ = R1, hQ = A;
    // nr must point out of the reference box, and n points into box 2.
    for (int32_t k = 0; k < 3; ++k) nr[k] = -n[k];
  }
  float m[3];
  // The incident face is the one whose axis lines up best with nr, found as the largest component
  // in that box's own axes.
  Phys_UnrotateVec(m, RQ, nr);
  const float am[3] = {std::fabs(m[0]), std::fabs(m[1]), std::fabs(m[2])};
  int32_t lanr;
  if (am[1] > am[0]) lanr = am[1] > am[2] ? 1 : 2;
  else lanr = am[0] > am[2] ? 0 : 2;
  float qAxis[3];
  Phys_RotationColumn(qAxis, RQ, lanr);
  float centre[3];
  for (int32_t k = 0; k < 3; ++k) {
    // Takes the side facing against nr, so the centre lies on the face turned to the reference
    // box. It is relative to pP.
    const float off = m[lanr] < 0.0f ? hQ[lanr] * qAxis[k] : -hQ[lanr] * qAxis[k];
    centre[k] = (pQ[k] - pP[k]) + off;
  }
  const int32_t codeN = bestCode <= 3 ? bestCode - 1 : bestCode - 4;
  // Picks the two remaining axes in ascending order: 0 gives 1 and 2, 1 gives 0 and 2, 2 gives 0
  // and 1.
  const int32_t code1 = codeN == 0 ? 1 : 0;
  const int32_t code2 = codeN == 2 ? 1 : 2;
  const int32_t inc1 = lanr == 0 ? 1 : 0;
  const int32_t inc2 = lanr == 2 ? 1 : 2;
  float u1[3], u2[3], qa1[3], qa2[3];
  Phys_RotationColumn(u1, RP, code1);
  Phys_RotationColumn(u2, RP, code2);
  Phys_RotationColumn(qa1, RQ, inc1);
  Phys_RotationColumn(qa2, RQ, inc2);
  const float c1 = Phys_Dot3(centre, u1);
  const float c2 = Phys_Dot3(centre, u2);
  const float m11 = Phys_Dot3(u1, qa1), m12 = Phys_Dot3(u1, qa2);
  const float m21 = Phys_Dot3(u2, qa1), m22 = Phys_Dot3(u2, qa2);
  const float k1 = m11 * hQ[inc1], k2 = m21 * hQ[inc1];
  const float k3 = m12 * hQ[inc2], k4 = m22 * hQ[inc2];
  // The corners go round the face in order, because the clipper treats neighbours as edges.
  const float quad[8] = {c1 - k1 - k3, c2 - k2 - k4, c1 - k1 + k3, c2 - k2 + k4,
                         c1 + k1 + k3, c2 + k2 + k4, c1 + k1 - k3, c2 + k2 - k4};
  const float rect[2] = {hP[code1], hP[code2]};
  float ret[16];
  const int32_t nClip = ClipQuadToRect(rect, quad, ret);
  if (nClip < 1) return 0;

  // The inverse of this 2x2 matrix takes clipped points back to the incident face's axes. A zero
  // determinant means the face projects to a line.
  const float det = m11 * m22 - m12 * m21;
  if (det == 0.0f) return 0;
  const float inv = 1.0f / det;
  const float im11 = m22 * inv, im12 = -m12 * inv, im21 = -m21 * inv, im22 = m11 * inv;
  float point[8][3];
  float dep[8];
  float kept2d[16];
  int32_t kept = 0;
  for (int32_t j = 0; j < nClip; ++j) {
    const float x = ret[j * 2] - c1;
    const float y = ret[j * 2 + 1] - c2;
    const float k = im11 * x + im12 * y;
    const float l = im21 * x + im22 * y;
    float pt[3];
    for (int32_t c = 0; c < 3; ++c) pt[c] = centre[c] + k * qa1[c] + l * qa2[c];
    // Depth below the reference face; points above it are dropped.
    const float dd = hP[codeN] - Phys_Dot3(nr, pt);
    if (dd >= 0.0f) {
      for (int32_t c = 0; c < 3; ++c) point[kept][c] = pt[c];
      dep[kept] = dd;
      kept2d[kept * 2] = ret[j * 2];
      kept2d[kept * 2 + 1] = ret[j * 2 + 1];
      ++kept;
    }
  }
  if (kept < 1) return 0;
  int32_t limit = maxContacts < kept ? maxContacts : kept;
  // At least one contact is written even for a limit of 0, so the caller's buffer needs room for
  // one.
  if (limit < 1) limit = 1;
  if (kept <= limit) {
    for (int32_t j = 0; j < kept; ++j) {
      PhysContact* out = Phys_ContactAt(contacts, j, stride);
      for (int32_t c = 0; c < 3; ++c) out->position[c] = point[j][c] + pP[c];
      out->depth = dep[j];
    }
    return kept;
  }
  // The deepest point seeds the selection, so reducing the count does not lose it.
  int32_t deepest = 0;
  for (int32_t j = 1; j < kept; ++j)
    if (dep[j] > dep[deepest]) deepest = j;
  int32_t chosen[8];
  Phys_CullContactPoints(kept, kept2d, limit, deepest, chosen);
  for (int32_t j = 0; j < limit; ++j) {
    PhysContact* out = Phys_ContactAt(contacts, j, stride);
    for (int32_t c = 0; c < 3; ++c) out->position[c] = point[chosen[j]][c] + pP[c];
    out->depth = dep[chosen[j]];
  }
  return limit;
}

// Adapts two box geoms to the test by halving their full lengths, then completes each contact it
// returns.
int32_t Phys_BoxBoxCollider(PhysGeom* g1, PhysGeom* g2, int32_t flags, PhysContact* contacts, int32_t stride) {
  const float* l1 = static_cast<PhysBoxGeom*>(g1)->lengths;
  const float* l2 = static_cast<PhysBoxGeom*>(g2)->lengths;
  const float h1[3] = {0.5f * l1[0], 0.5f * l1[1], 0.5f * l1[2]};
  const float h2[3] = {0.5f * l2[0], 0.5f * l2[1], 0.5f * l2[2]};
  float normal[3];
  float depth;
  int32_t code;
  const int32_t n = Phys_BoxBoxTest(g1->position, g1->rotation, h1, g2->position, g2->rotation, h2, normal, &depth,
                                    &code, flags & PHYS_CONTACT_COUNT_MASK, contacts, stride);
  for (int32_t i = 0; i < n; ++i) {
    PhysContact* c = Phys_ContactAt(contacts, i, stride);
    // The test's normal runs from g1 to g2; the stored one is reversed and points towards g1.
    for (int32_t k = 0; k < 3; ++k) c->normal[k] = -normal[k];
    c->surfaceFlags = 0;
  }
  return n;
}
