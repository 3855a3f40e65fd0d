// Triangle partitions: the capsule's position test against triangles, its swept test (the facing
// end sphere against faces, edges and vertices, the capsule's side against the partition
// borders) and the ray test, reached through the bounding-box trees of the leaves.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "collision/cm_trace_work.h"

namespace {

// Tests a capsule, sphere or ray against the triangles of collision partitions, either at rest or
// along the trace's movement. Each entry point first compares a tree root's material with the
// trace contents, then descends through nodes the trace can reach to partitions, which are claimed
// so that one shared by several nodes is not tested twice. Swept tests share one result and accept
// a contact only if it improves on the fraction so far or the shape already starts in contact. The
// entry point then adds the root's material to the hit, since the lower steps do not know it.
constexpr int32_t kTreeStackSize = 64;

struct Triangle {
  const float* v[3];
};

// Indices are 16 bits wide and relative to the partition's vertex base, which counts in steps of
// 1024. With firstVertSegment 2, index 5 selects vertex 2053.
Triangle TriangleOf(const CollisionPartition& part, int32_t t) {
  const ClipMap& map = cm();
  const uint16_t* idx = map.triIndices + 3 * t;
  const uint32_t base = 1024u * part.firstVertSegment;
  return Triangle{{map.verts[base + idx[0]], map.verts[base + idx[1]], map.verts[base + idx[2]]}};
}

// Edge flags are packed eight to a byte, lowest bit first: edge bit 11 is bit 3 of byte 1.
bool EdgeWalkable(uint32_t bit) { return (cm().triEdgeIsWalkable[bit >> 3] >> (bit & 7)) & 1; }

const ClipMaterial& NodeMaterial(const CollisionAabbNode& node) { return cm().brushSetData.materials[node.materialIndex]; }

// True the first time this trace meets the partition.
bool ClaimPartition(TraceWork* tw, int32_t partition) {
  int32_t* stamps = tw->threadInfo.partitionStamps;
  // Without a stamp array nothing is remembered, so a partition reached twice is tested twice.
  if (!stamps) return true;
  // A stamp equal to the current count means this trace has already been here. The count has to
  // differ from one trace to the next, or partitions stamped earlier would be skipped.
  if (stamps[partition] == tw->threadInfo.checkCount) return false;
  stamps[partition] = tw->threadInfo.checkCount;
  return true;
}

void SetWorldHit(TraceResult* result) {
  result->hitType = TRACE_HITTYPE_ENTITY;
  result->hitId = ENTITYNUM_WORLD;
}

float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// Solves for the weights u and v of x along the two edges from v[0]. Points on the border count as
// inside. The distance from the plane is not checked, so callers pass points that already lie on
// it.
bool InsideTriangle(const float* x, const Triangle& tri) {
  float e1[3], e2[3], w[3];
  CM_Sub(tri.v[1], tri.v[0], e1);
  CM_Sub(tri.v[2], tri.v[0], e2);
  CM_Sub(x, tri.v[0], w);
  const float d00 = CM_Dot(e1, e1), d01 = CM_Dot(e1, e2), d11 = CM_Dot(e2, e2);
  const float d20 = CM_Dot(w, e1), d21 = CM_Dot(w, e2);
  const float denom = d00 * d11 - d01 * d01;
  // A zero denominator means the triangle has no area and the weights are undefined.
  if (denom == 0.0f) return false;
  const float u = (d11 * d20 - d01 * d21) / denom;
  const float v = (d00 * d21 - d01 * d20) / denom;
  return u >= 0.0f && v >= 0.0f && u + v <= 1.0f;
}

}  // namespace

// Finds the nearest points of the two infinite lines, then clamps them to the segments. Parallel
// lines have no unique answer, so s starts at 0 and t is derived from it.
float CM_SegmentSegmentDistanceSq(const float* p, const float* d1, const float* q, const float* d2) {
  float r[3];
  CM_Sub(p, q, r);
  const float a = CM_Dot(d1, d1), b = CM_Dot(d1, d2), e = CM_Dot(d2, d2);
  const float c = CM_Dot(d1, r), f = CM_Dot(d2, r);
  const float denom = a * e - b * b;
  float s = denom != 0.0f ? Clamp01((b * f - c * e) / denom) : 0.0f;
  float t = e != 0.0f ? (b * s + f) / e : 0.0f;
  // Clamping t moves the nearest point on the first segment, so s must be solved again. For p
  // (0,0,0), d1 (2,0,0), q (3,1,0), d2 (0,2,0), t goes from -0.5 to 0, s becomes 1 and the squared
  // distance is 2.
  if (t < 0.0f || t > 1.0f) {
    t = Clamp01(t);
    s = a != 0.0f ? Clamp01((b * t - c) / a) : 0.0f;
  }
  float diff[3];
  for (int i = 0; i < 3; ++i) diff[i] = r[i] + s * d1[i] - t * d2[i];
  return CM_Dot(diff, diff);
}

// The caller supplies a, b and c as the dot products e0·e0, e0·e1 and e1·e1. The signs of s and t,
// and their sum against det, tell which region p projects into: the face, an edge or a corner.
void CM_ClosestPointOnTriangle(const float* p, const float* v0, const float* e0, const float* e1, float a, float b,
                               float c, float* out) {
  // Region method over the triangle v0 + s e0 + t e1.
  float diff[3];
  CM_Sub(v0, p, diff);
  const float d = CM_Dot(e0, diff), e = CM_Dot(e1, diff);
  const float det = std::fabs(a * c - b * b);
  // Both weights are still multiplied by det here, so the region is chosen without a division.
  // Only the face case divides.
  float s = b * e - c * d, t = b * d - a * e;
  if (s + t <= det) {
    if (s < 0.0f) {
      if (t < 0.0f) {
        if (d < 0.0f) {
          t = 0.0f;
          s = -d >= a ? 1.0f : -d / a;
        } else {
          s = 0.0f;
          t = e >= 0.0f ? 0.0f : (-e >= c ? 1.0f : -e / c);
        }
      } else {
        s = 0.0f;
        t = e >= 0.0f ? 0.0f : (-e >= c ? 1.0f : -e / c);
      }
    } else if (t < 0.0f) {
      t = 0.0f;
      s = d >= 0.0f ? 0.0f : (-d >= a ? 1.0f : -d / a);
    } else if (det > 0.0f) {
      s /= det;
      t /= det;
    } else {
      s = t = 0.0f;
    }
  } else if (s < 0.0f) {
    // This region borders two edges as well as a corner. Comparing the slopes decides whether the
    // nearest point is on the edge s + t = 1 or on the edge s = 0.
    const float tmp0 = b + d, tmp1 = c + e;
    if (tmp1 > tmp0) {
      const float num = tmp1 - tmp0, den = a - 2.0f * b + c;
      s = num >= den ? 1.0f : num / den;
      t = 1.0f - s;
    } else {
      s = 0.0f;
      t = tmp1 <= 0.0f ? 1.0f : (e >= 0.0f ? 0.0f : -e / c);
    }
  } else if (t < 0.0f) {
    const float tmp0 = b + e, tmp1 = a + d;
    if (tmp1 > tmp0) {
      const float num = tmp1 - tmp0, den = a - 2.0f * b + c;
      t = num >= den ? 1.0f : num / den;
      s = 1.0f - t;
    } else {
      t = 0.0f;
      s = tmp1 <= 0.0f ? 1.0f : (d >= 0.0f ? 0.0f : -d / a);
    }
  } else {
    // Beyond the edge opposite v0 the weights sum to 1, so only s is solved for and clamped, and t
    // follows from it.
    const float num = c + e - b - d;
    if (num <= 0.0f) {
      s = 0.0f;
    } else {
      const float den = a - 2.0f * b + c;
      s = num >= den ? 1.0f : num / den;
    }
    t = 1.0f - s;
  }
  for (int i = 0; i < 3; ++i) out[i] = v0[i] + s * e0[i] + t * e1[i];
}

float CM_PointTriangleDistanceSq(const float* p, const float* v0, const float* v1, const float* v2) {
  float e0[3], e1[3], closest[3], diff[3];
  CM_Sub(v1, v0, e0);
  CM_Sub(v2, v0, e1);
  CM_ClosestPointOnTriangle(p, v0, e0, e1, CM_Dot(e0, e0), CM_Dot(e0, e1), CM_Dot(e1, e1), closest);
  CM_Sub(p, closest, diff);
  return CM_Dot(diff, diff);
}

// Works from cheap to costly: the segment crossing the face, an end sphere resting on the face,
// then the three edges. All distance comparisons are strict, so a gap of exactly the radius is no
// contact.
bool CM_CapsuleTouchesTriangle(const float* a, const float* b, float radiusSq, const float* v0, const float* v1,
                               const float* v2) {
  const Triangle tri{{v0, v1, v2}};
  float e1[3], e2[3], n[3], wa[3], wb[3];
  CM_Sub(v1, v0, e1);
  CM_Sub(v2, v0, e2);
  CM_Cross(e1, e2, n);
  CM_Sub(a, v0, wa);
  CM_Sub(b, v0, wb);
  const float sA = CM_Dot(n, wa), sB = CM_Dot(n, wb);
  const float nn = CM_Dot(n, n);
  // sA and sB are plane distances multiplied by the length of n, so the squared radius is scaled
  // by nn to match and no root is needed. With a normal of length 10 and radius 2, R is 400; sA 15
  // means a true distance of 1.5, and 225 < 400 passes.
  const float R = nn * radiusSq;
  if (sA * sB < 0.0f) {
    float x[3];
    // The share of the way from a to b at which the plane is crossed: sA 3 and sB -1 give 0.75.
    const float f = sA / (sA - sB);
    for (int i = 0; i < 3; ++i) x[i] = a[i] + f * (b[i] - a[i]);
    // A crossing outside the triangle proves nothing yet, because the capsule may still reach an
    // edge.
    if (InsideTriangle(x, tri)) return true;
  } else if (!(sA * sA < R) && !(sB * sB < R)) {
    // Both ends are on one side and at least a radius away, so no part of the capsule can reach
    // the plane.
    return false;
  }
  // A triangle without area has no plane to project onto and goes straight to the edge tests.
  if (nn > 0.0f) {
    const float* ends[2] = {a, b};
    const float dists[2] = {sA, sB};
    for (int k = 0; k < 2; ++k) {
      if (!(dists[k] * dists[k] < R)) continue;
      float proj[3];
      for (int i = 0; i < 3; ++i) proj[i] = ends[k][i] - (dists[k] / nn) * n[i];
      if (InsideTriangle(proj, tri)) return true;
    }
  }
  float seg[3], e12[3];
  CM_Sub(b, a, seg);
  CM_Sub(v2, v1, e12);
  return CM_SegmentSegmentDistanceSq(a, seg, v0, e1) < radiusSq || CM_SegmentSegmentDistanceSq(a, seg, v0, e2) < radiusSq ||
         CM_SegmentSegmentDistanceSq(a, seg, v1, e12) < radiusSq;
}

namespace {

// ---------------------------------------------------------------- position test

void PositionTestPartition(TraceWork* tw, int32_t partition, TraceResult* result) {
  // Claiming comes before any triangle work, as neighbouring leaves can lead to the same
  // partition.
  if (!ClaimPartition(tw, partition)) return;
  const CollisionPartition& part = cm().partitions[partition];
  const float* s0 = tw->extents.start;
  const float h = tw->offset[2];
  const float r = tw->radius;
  for (int32_t i = 0; i < part.triCount && !result->startSolid; ++i) {
    const Triangle tri = TriangleOf(part, part.firstTri + i);
    bool contact;
    // A zero half-segment means the capsule is a sphere, for which one point distance per triangle
    // is enough.
    if (h != 0.0f) {
      const float top[3] = {s0[0], s0[1], s0[2] + h};
      const float bottom[3] = {s0[0], s0[1], s0[2] - h};
      contact = CM_CapsuleTouchesTriangle(top, bottom, r * r, tri.v[0], tri.v[1], tri.v[2]);
    } else {
      contact = CM_PointTriangleDistanceSq(s0, tri.v[0], tri.v[1], tri.v[2]) < r * r;
    }
    if (contact) {
      SetWorldHit(result);
      // CM_PositionTestLeafTriangles looks at allSolid to know that a material must be recorded,
      // while the loops here stop on startSolid, so both are set together.
      result->allSolid = 1;
      result->startSolid = 1;
      result->fraction = 0.0f;
    }
  }
}

void PositionTestNode(TraceWork* tw, const CollisionAabbNode& node, TraceResult* result) {
  if (CM_TraceMissesNode(tw, node.midPoint, node.halfSize)) return;
  // The meaning of u depends on childCount: with children it is the index of the first child node,
  // without them it is a partition number.
  if (node.childCount) {
    for (uint32_t c = 0; c < node.childCount && !result->startSolid; ++c) {
      PositionTestNode(tw, cm().aabbTrees[node.u + c], result);
    }
  } else {
    PositionTestPartition(tw, node.u, result);
  }
}

}  // namespace

void CM_PositionTestLeafTriangles(TraceWork* tw, const ClipLeaf* leaf, TraceResult* result) {
  for (uint32_t i = 0; i < leaf->collAabbCount; ++i) {
    const CollisionAabbNode& node = cm().aabbTrees[leaf->firstCollAabbIndex + i];
    const ClipMaterial& material = NodeMaterial(node);
    // Only the root's material is compared. Nodes below it are tested without a material check of
    // their own, and a hit takes the root's flags and contents.
    if (!(material.contents & tw->contents)) continue;
    PositionTestNode(tw, node, result);
    if (result->allSolid) {
      result->surfaceFlags = material.surfaceFlags;
      result->contents = material.contents;
      return;
    }
  }
}

// ---------------------------------------------------------------- swept tests

namespace {

float Length(const float* v) { return std::sqrt(CM_Dot(v, v)); }

}  // namespace

// 0 hit, 1 miss, 2 nearest to the edge start, 3 beyond the edge end.
int32_t CM_TraceSphereEdge(TraceWork* tw, const float* s, const float* e0, const float* reversed, TraceResult* result) {
  const float r = tw->radius;
  // Contact is placed slightly outside the true radius. R decides when the sphere stops, and r
  // decides whether it began in solid.
  const float R = r + CM_TRACE_BACKOFF;
  const float* d = tw->delta;
  float m[3], w[3];
  CM_Cross(reversed, d, m);
  CM_Sub(s, e0, w);
  const float k = CM_Dot(m, w);
  const float mm = CM_Dot(m, m);
  // k over the length of m is the closest distance between the path and the edge's line, so a
  // value at or below zero means the sphere never comes within R. Movement parallel to the edge
  // makes m zero and also leaves here, which protects the divisions by mm below.
  const float disc = R * R * mm - k * k;
  if (disc <= 0.0f) return 1;
  const float u = CM_Dot(reversed, reversed);
  float wxd[3];
  CM_Cross(w, reversed, wxd);
  const float p = CM_Dot(wxd, m);
  const float root = std::sqrt(u * disc);
  // p / mm is the time of closest approach and root / mm half the time spent within R. A negative
  // exit time puts the whole contact behind the start.
  if ((p + root) / mm < 0.0f) return 1;
  const float v = (p - root) / mm;
  if (result->fraction <= v) return 1;
  // The start is already within R of the edge's line, so the contact, if it lies on the edge, is
  // at fraction 0.
  if (v < 0.0f) {
    const float A = -CM_Dot(reversed, w);
    if (A <= 0.0f) return 2;
    if (A >= u) return 3;
    float e[3];
    for (int i = 0; i < 3; ++i) e[i] = w[i] + (A / u) * reversed[i];
    // A sphere that is leaving the edge is let go, so that it does not stick to it.
    if (CM_Dot(d, e) >= 0.0f) return 1;
    float len = Length(e);
    if (len == 0.0f) len = 1.0f;
    for (int i = 0; i < 3; ++i) result->normal[i] = e[i] / len;
    result->fraction = 0.0f;
    // The same distance test at the start, now with r in place of R: starting inside the backoff
    // margin alone is a hit but not a solid start.
    result->startSolid = ((r * r * mm - k * k) * u > p * p) ? 1 : 0;
  } else {
    float at[3];
    for (int i = 0; i < 3; ++i) at[i] = w[i] + v * d[i];
    // Position along the edge times its length. For an edge of length 10, u is 100, and A 30 means
    // three tenths of the way from its start. Outside 0 to u the caller has to try a corner.
    const float A = -CM_Dot(reversed, at);
    if (A <= 0.0f) return 2;
    if (A >= u) return 3;
    // At contact the vector from the edge to the sphere's centre is R long, so dividing by R gives
    // a unit normal.
    for (int i = 0; i < 3; ++i) result->normal[i] = (at[i] + (A / u) * reversed[i]) / R;
    result->fraction = v;
  }
  SetWorldHit(result);
  return 0;
}

void CM_TraceSphereVertex(TraceWork* tw, bool walkable, const float* s, const float* vertex, TraceResult* result) {
  const float* d = tw->delta;
  float e[3];
  CM_Sub(s, vertex, e);
  const float c = CM_Dot(d, e);
  // No approach towards the vertex means no hit. It also covers a trace without movement, so
  // deltaLenSq cannot be zero below.
  if (c >= 0.0f) return;
  const float r = tw->radius;
  const float R = r + CM_TRACE_BACKOFF;
  const float ee = CM_Dot(e, e);
  if (ee <= R * R) {
    float len = std::sqrt(ee);
    if (len == 0.0f) len = 1.0f;
    for (int i = 0; i < 3; ++i) result->normal[i] = e[i] / len;
    result->walkable = walkable;
    result->fraction = 0.0f;
    if (ee < r * r) result->startSolid = 1;
    SetWorldHit(result);
    return;
  }
  const float disc = c * c - tw->deltaLenSq * (ee - R * R);
  // Drops misses, whose disc is negative, together with very shallow grazes, so the root below is
  // taken of a non-negative number.
  if (c * c * 0.001f > disc) return;
  const float t = (-std::sqrt(disc) - c) / tw->deltaLenSq;
  if (result->fraction <= t) return;
  float n[3];
  for (int i = 0; i < 3; ++i) n[i] = (e[i] + t * d[i]) / R;
  // One Newton step pulls the normal back to unit length without a root: length 1.01 gives the
  // factor 0.98995 and a new length of about 0.99985.
  const float refine = (3.0f - CM_Dot(n, n)) * 0.5f;
  for (int i = 0; i < 3; ++i) result->normal[i] = n[i] * refine;
  result->fraction = t;
  result->walkable = walkable;
  SetWorldHit(result);
}

namespace {

void TraceRayTriangle(TraceWork* tw, const Triangle& tri, TraceResult* result) {
  float a[3], b[3], n[3];
  CM_Sub(tri.v[0], tri.v[2], a);
  CM_Sub(tri.v[0], tri.v[1], b);
  CM_Cross(a, b, n);
  const float* d = tw->delta;
  const float rr = CM_Dot(d, n);
  // Only faces turned against the movement can be hit. It also rejects a triangle without area,
  // whose normal is zero.
  if (rr >= 0.0f) return;
  float w[3];
  CM_Sub(tri.v[0], tw->extents.start, w);
  const float t = CM_Dot(w, n);
  // t is the hit fraction multiplied by the negative rr, which reverses the comparisons. With rr
  // -8 and a fraction of 0.5 the limit is -4, so t -2 passes and becomes fraction 0.25. A positive
  // t lies behind the start.
  if (t > 0.0f || t <= rr * result->fraction) return;
  float c[3];
  CM_Cross(d, w, c);
  const float c01 = CM_Dot(c, b), c02 = CM_Dot(c, a);
  // The edge weights are scaled by rr too, so both must lie between rr and 0 once c02 is negated,
  // and so must their sum. Points on an edge count as hits.
  if (!(c01 <= 0.0f && rr <= c01 && c02 >= 0.0f && rr <= c01 - c02)) return;
  float len = Length(n);
  if (len == 0.0f) len = 1.0f;
  for (int i = 0; i < 3; ++i) result->normal[i] = n[i] / len;
  result->walkable = 0;
  SetWorldHit(result);
  result->fraction = t / rr;
}

void TraceTriangle(TraceWork* tw, const Triangle& tri, int32_t t, TraceResult* result) {
  const float* v0 = tri.v[0];
  float a[3], b[3], N[3];
  CM_Sub(v0, tri.v[2], a);  // V0 - V2
  CM_Sub(v0, tri.v[1], b);  // V0 - V1
  CM_Cross(a, b, N);
  const float* d = tw->delta;
  const float dN = CM_Dot(d, N);
  if (dN >= 0.0f) return;
  float len = Length(N);
  if (len == 0.0f) len = 1.0f;
  float n[3];
  for (int i = 0; i < 3; ++i) n[i] = N[i] / len;
  const float h = tw->offset[2];
  const float r = tw->radius;
  float s[3] = {tw->extents.start[0], tw->extents.start[1], tw->extents.start[2]};
  // Only the end sphere that faces the triangle can meet the face first: the lower one for a
  // normal pointing up, the upper one for a normal pointing down.
  s[2] += n[2] >= 0.0f ? -h : h;
  float lead[3], x[3];
  for (int i = 0; i < 3; ++i) lead[i] = s[i] - r * n[i];
  float rel[3];
  CM_Sub(lead, v0, rel);
  const float P = CM_Dot(n, rel);
  float F;
  bool inside = false;
  // The sphere's leading point is already behind the plane. If the centre is a full radius or more
  // behind it, the triangle is passed over; otherwise the centre's projection is tested as a
  // contact at fraction 0.
  if (P < 0.0f) {
    float sv[3];
    CM_Sub(s, v0, sv);
    const float q = CM_Dot(n, sv);
    if (r * r <= q * q) return;
    for (int i = 0; i < 3; ++i) x[i] = sv[i] - q * n[i];
    F = 0.0f;
    inside = true;
  } else {
    // Time until the leading point is one backoff away from the plane. It turns negative when the
    // start is already within that margin, hence the clamp to 0 when the face hit is stored.
    F = -(P - CM_TRACE_BACKOFF) / CM_Dot(d, n);
    if (result->fraction <= F) return;
    std::memcpy(x, rel, sizeof(x));
  }
  float g[3];
  // Adding any multiple of d to x leaves this product unchanged, so the start point can stand in
  // for the point where the path meets the plane.
  CM_Cross(d, x, g);
  bool edgeRan = false;
  const float* vertex = nullptr;
  bool vertexWalkable = true;
  struct Edge {
    bool run;
    const float* start;
    const float* end;
    uint32_t bit;
  };
  const float gb = CM_Dot(g, b), ga = CM_Dot(g, a);
  const uint32_t base = 3u * static_cast<uint32_t>(t);
  // An edge runs only if the path crosses the plane outside it. Its walkable bit is counted from
  // three times the triangle number: triangle 4 uses bit 14 for v0-v1, 13 for v0-v2 and 12 for
  // v1-v2.
  const Edge edges[3] = {
      {gb < 0.0f, v0, tri.v[1], base + 2},
      {ga > 0.0f, v0, tri.v[2], base + 1},
      {dN > ga - gb, tri.v[1], tri.v[2], base},
  };
  for (const Edge& edge : edges) {
    if (!edge.run) continue;
    edgeRan = true;
    float reversed[3];
    CM_Sub(edge.start, edge.end, reversed);
    const int32_t hit = CM_TraceSphereEdge(tw, s, edge.start, reversed, result);
    if (hit == 0) {
      result->walkable = EdgeWalkable(edge.bit);
      return;
    }
    if (hit == 2 || hit == 3) {
      vertex = hit == 2 ? edge.start : edge.end;
      // When two edges both point to a corner, the later one names the vertex, and it is walkable
      // only if both edges are.
      vertexWalkable = vertexWalkable && EdgeWalkable(edge.bit);
    }
  }
  // The path lies inside all three edges, so the face itself is hit.
  if (!edgeRan) {
    std::memcpy(result->normal, n, sizeof(n));
    result->walkable = 0;
    result->fraction = std::max(F, 0.0f);
    SetWorldHit(result);
    if (inside) result->startSolid = 1;
    return;
  }
  // The corner comes last because an edge hit returns from the loop.
  if (vertex) CM_TraceSphereVertex(tw, vertexWalkable, s, vertex, result);
}

// Leaves the fraction to the caller. The normal is level because a border is treated as a wall
// seen from above.
void SideHit(const CollisionBorder& border, TraceResult* result) {
  result->walkable = 0;
  result->normal[0] = border.distEq[0];
  result->normal[1] = border.distEq[1];
  result->normal[2] = 0.0f;
  SetWorldHit(result);
}

// The border runs along (ny, -nx) on its line in the plane of x and y. With normal (1, 0),
// distance 5 and along 3 the point is (5, -3), and its height follows the slope from the border's
// start.
void BorderPoint(const CollisionBorder& border, float along, float* out) {
  const float nx = border.distEq[0], ny = border.distEq[1];
  out[0] = border.distEq[2] * nx + along * ny;
  out[1] = border.distEq[2] * ny - along * nx;
  out[2] = border.zBase + border.zSlope * (along - border.start);
}

bool BorderOverlapsCapsule(const TraceWork* tw, const CollisionBorder& border, float R, float t, float w) {
  // Half the chord that the border's line cuts from the capsule's circle: R 5 at distance 3 gives
  // 4. The border's heights at the two chord ends, kept within its length, are then compared with
  // the capsule's straight part.
  const float c = std::sqrt(std::max(R * R - t * t, 0.0f));
  const float za = border.zBase + border.zSlope * std::max(w - c, 0.0f);
  const float zc = border.zBase + border.zSlope * std::min(w + c, border.length);
  return std::fabs(za - zc) * 0.5f + tw->offset[2] > std::fabs((za + zc) * 0.5f - tw->extents.start[2]);
}

// The border's sloping top line is handled as one edge with a vertex at each end, met by the
// sphere at the chosen end of the capsule.
void TraceBorderEnd(TraceWork* tw, const CollisionBorder& border, float endOffset, TraceResult* result) {
  const float* s0 = tw->extents.start;
  const float sphere[3] = {s0[0], s0[1], s0[2] + endOffset};
  float first[3], last[3], reversed[3];
  BorderPoint(border, border.start, first);
  BorderPoint(border, border.start + border.length, last);
  CM_Sub(first, last, reversed);
  const int32_t hit = CM_TraceSphereEdge(tw, sphere, first, reversed, result);
  if (hit == 0) {
    result->walkable = 0;
  } else if (hit == 2) {
    CM_TraceSphereVertex(tw, false, sphere, first, result);
  } else if (hit == 3) {
    CM_TraceSphereVertex(tw, false, sphere, last, result);
  }
}

void TraceBorder(TraceWork* tw, const CollisionBorder& border, TraceResult* result) {
  const float r = tw->radius;
  const float R = r + CM_TRACE_BACKOFF;
  const float h = tw->offset[2];
  const float* s0 = tw->extents.start;
  const float* d = tw->delta;
  const float nx = border.distEq[0], ny = border.distEq[1];
  const float g = nx * d[0] + ny * d[1];
  if (g >= 0.0f) return;
  const float t = nx * s0[0] + ny * s0[1] - border.distEq[2];
  // Fraction at which the capsule's side is R away from the line: a start 6 units beyond R with an
  // approach of 12 gives 0.5. A contact that lies more than R of level travel behind the start is
  // dropped.
  float u = (R - t) / g;
  if (result->fraction <= u || -R > u * tw->deltaXYLen) return;
  const float w = ny * (s0[0] + u * d[0]) - nx * (s0[1] + u * d[1]) - border.start;
  float position, z;
  // The line is met beyond the border's end, so the capsule's circle is tested against that end
  // point as seen from above.
  if (w < 0.0f || w > border.length) {
    const float along = w < 0.0f ? border.start : border.start + border.length;
    float end[3];
    BorderPoint(border, along, end);
    const float e[2] = {s0[0] - end[0], s0[1] - end[1]};
    const float H = e[0] * d[0] + e[1] * d[1];
    if (H >= 0.0f) return;
    const float ee = e[0] * e[0] + e[1] * e[1];
    if (ee <= R * R) {
      if (std::fabs(end[2] - s0[2]) > h) return;
      float len = std::sqrt(ee);
      if (len == 0.0f) len = 1.0f;
      result->normal[0] = e[0] / len;
      result->normal[1] = e[1] / len;
      result->normal[2] = 0.0f;
      result->walkable = 0;
      result->fraction = 0.0f;
      if (ee < r * r) result->startSolid = 1;
      SetWorldHit(result);
      return;
    }
    const float I = tw->deltaXYLenSq;
    const float disc = H * H - I * (ee - R * R);
    if (disc < 0.0f) return;
    u = (-H - std::sqrt(disc)) / I;
    if (result->fraction <= u) return;
    position = w < 0.0f ? 0.0f : border.length;
    z = s0[2] + u * d[2];
  } else {
    z = s0[2] + u * d[2];
    if (u < 0.0f) {
      if (BorderOverlapsCapsule(tw, border, R, t, w)) {
        result->fraction = 0.0f;
        SideHit(border, result);
        return;
      }
      u = 0.0f;
    }
    position = w;
  }
  // Height of the border relative to the capsule's centre. With h 20 and r 15, a border 10 above
  // meets the straight side, one 30 above is left to the upper sphere, and one 35 or more above is
  // missed.
  const float a = border.zBase + border.zSlope * position - z;
  if (a > h) {
    if (a < h + r) TraceBorderEnd(tw, border, h, result);
    return;
  }
  if (a < -h) {
    if (a > -h - r) TraceBorderEnd(tw, border, -h, result);
    return;
  }
  result->fraction = u;
  SideHit(border, result);
}

void TracePartition(TraceWork* tw, int32_t partition, TraceResult* result) {
  if (!ClaimPartition(tw, partition)) return;
  const CollisionPartition& part = cm().partitions[partition];
  for (int32_t i = 0; i < part.triCount; ++i) {
    const int32_t t = part.firstTri + i;
    const Triangle tri = TriangleOf(part, t);
    if (tw->isPoint) {
      TraceRayTriangle(tw, tri, result);
    } else {
      TraceTriangle(tw, tri, t, result);
    }
  }
  if (tw->isPoint) return;
  // Borders concern only the capsule's straight side moving sideways. A sphere has no such side,
  // and vertical movement cannot bring it closer to a wall.
  if ((tw->delta[0] == 0.0f && tw->delta[1] == 0.0f) || tw->offset[2] == 0.0f) return;
  for (int32_t i = 0; i < part.borderCount; ++i) TraceBorder(tw, part.borders[i], result);
}

struct NodeRange {
  int32_t first;
  int32_t count;
};

// Scans sibling ranges in order, keeping the children of passing nodes on a fixed stack; a
// range that finds the stack full is walked by a nested scan with a stack of its own.
void TraceNodeRange(TraceWork* tw, NodeRange range, TraceResult* result) {
  NodeRange stack[kTreeStackSize];
  int32_t depth = 0;
  for (;;) {
    for (int32_t i = 0; i < range.count; ++i) {
      const CollisionAabbNode& node = cm().aabbTrees[range.first + i];
      if (CM_TraceMissesNode(tw, node.midPoint, node.halfSize)) continue;
      if (!node.childCount) {
        TracePartition(tw, node.u, result);
        continue;
      }
      const NodeRange children{node.u, node.childCount};
      if (depth < kTreeStackSize) {
        stack[depth++] = children;
      } else {
        TraceNodeRange(tw, children, result);
      }
    }
    if (depth == 0) return;
    // The range stored last is scanned next, so the order of visits is not the order of the nodes.
    // The result's fraction keeps the nearest hit either way.
    range = stack[--depth];
  }
}

}  // namespace

void CM_TraceAabbTree(TraceWork* tw, uint32_t treeNode, TraceResult* result) {
  const CollisionAabbNode& node = cm().aabbTrees[treeNode];
  const ClipMaterial& material = NodeMaterial(node);
  if (!(material.contents & tw->contents)) return;
  const float before = result->fraction;
  // The root is passed as a range of one, so that it is culled like the nodes below it.
  TraceNodeRange(tw, NodeRange{static_cast<int32_t>(treeNode), 1}, result);
  // The material belongs to the nearest hit, so it is replaced only when this tree has lowered the
  // fraction.
  if (result->fraction < before) {
    result->surfaceFlags = material.surfaceFlags;
    result->contents = material.contents;
  }
}
