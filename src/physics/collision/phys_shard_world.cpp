// A glass shard, a flat convex plate, against one world brush (top, bottom and side quads under
// the face-normal scheme) and against one triangle group (as a flat cylinder).
#include <cmath>
#include <cstring>

#include "physics/collision/phys_world_query.h"
#include "physics/dynamics/phys_math.h"

namespace {

// Plain comparisons: the inputs are finite, and these sit in the inner loops.
inline float Min(float a, float b) { return b < a ? b : a; }

inline float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Plate planes: 0 top, 1 bottom, 2 + j the side of the edge from vertex j - 1 to vertex j.
void PlatePlanes(const float (*v)[3], int32_t k, const float* N, float c, PhysPlane* planes, const float* origin) {
  // With N (0, 0, 1), origin z 10 and c 0.5, the top plane gets dist 10.5 and the bottom one
  // normal (0, 0, -1) with dist -9.5, which is the level z = 9.5.
  planes[0] = PhysPlane{{N[0], N[1], N[2]}, Dot(N, origin) + c};
  planes[1] = PhysPlane{{-N[0], -N[1], -N[2]}, -Dot(N, origin) + c};
  for (int32_t j = 0; j < k; ++j) {
    const float* a = v[(j + k - 1) % k];
    const float* b = v[j];
    const float e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    PhysPlane& p = planes[2 + j];
    Phys_Cross3(p.normal, N, e);
    const float len = std::sqrt(Dot(p.normal, p.normal));
    // Coincident vertices give a zero cross product; dividing by its length would put NaN in the
    // plane.
    if (len > 0.0f) {
      for (float& x : p.normal) x /= len;
    }
    p.dist = Dot(p.normal, b);
  }
}

}  // namespace

// Keeps the vertices whose mask bit is set and packs them without gaps: mask 0xD0000000 has bits
// 31, 30 and 28, so outline vertices 0, 1 and 3 become verts 0 to 2. The caller's buffer needs
// room for 32.
int32_t Phys_ShardVertices(const PhysWorldQuery* q, float (*verts)[3]) {
  const GlassShardShape* s = q->shape.shard;
  if (!s || !s->outlines || !s->outlines->pieces || !s->outlines->pieceOutlines || !s->outlines->verts ||
      s->pieceIndex < 0 || !s->vertexMask) {
    return 0;
  }
  uint16_t firstVert;
  // The record is a byte table, hence the copy instead of a typed read; the index is widened
  // before the multiply so the offset cannot overflow 32 bits.
  std::memcpy(&firstVert, s->outlines->pieceOutlines + static_cast<intptr_t>(s->pieceIndex) * 32, sizeof(firstVert));
  int32_t k = 0;
  for (int32_t bit = 31; bit >= 0; --bit) {
    if (!(s->vertexMask & (1u << bit))) continue;
    const int16_t* xy = s->outlines->verts[firstVert + (31 - bit)];
    const float x = xy[0] / 32.0f, y = xy[1] / 32.0f;
    // The outline lies in the plane of axes 0 and 1 through the origin, so these are mid-plane
    // points; callers add the thickness along axis 2.
    for (int32_t i = 0; i < 3; ++i) verts[k][i] = q->origin[i] + x * q->axis[0][i] + y * q->axis[1][i];
    ++k;
  }
  return k;
}

// Face numbers match PlatePlanes, so a winning plane's index can be passed straight in. A side
// face writes four points, even for a triangular plate.
int32_t Phys_BuildShardFacePolygon(int32_t face, const float (*plate)[3], int32_t k, const float* normal,
                                   float halfThickness, float (*out)[3]) {
  auto put = [&](int32_t slot, const float* v, float sign) {
    for (int32_t i = 0; i < 3; ++i) out[slot][i] = v[i] + sign * halfThickness * normal[i];
  };
  if (face == 0) {
    for (int32_t j = 0; j < k; ++j) put(j, plate[j], 1.0f);
    return k;
  }
  if (face == 1) {
    // Reversed order makes the bottom wind the same way as the top when each is seen from outside.
    for (int32_t j = 0; j < k; ++j) put(j, plate[k - 1 - j], -1.0f);
    return k;
  }
  const int32_t j = face - 2;
  const float* a = plate[(j + k - 1) % k];
  const float* b = plate[j];
  put(0, a, -1.0f);
  put(1, b, -1.0f);
  put(2, b, 1.0f);
  put(3, a, 1.0f);
  return 4;
}

// Separating-axis test over the face normals of both solids: the first non-negative separation
// ends it without contacts. Otherwise the shallowest face becomes the reference, and the other
// solid's most opposed face is clipped against it.
void Phys_CollideShardBrush(const Bounds* bounds, const ClipBrush* brush, const PhysWorldQuery* q, PhysContactOut* out) {
  if (!Phys_BrushIsSound(brush)) return;
  float plate[PHYS_SHARD_MAX_VERTS][3];
  const int32_t k = Phys_ShardVertices(q, plate);
  // This also covers a missing shard, for which the count is 0, before its thickness is read
  // below.
  if (k < 3) return;
  const float* N = q->axis[2];
  const float c = q->shape.shard->halfThickness;
  PhysPlane axial[6];
  Phys_BrushAxialPlanes(bounds, axial);
  const int32_t faces = brush->numSides + 6;
  // Every brush face competes here, with or without edges.
  float best = -PHYS_FLOAT_MAX;
  int32_t brushWin = -1, plateWin = -1;
  PhysPlane winPlane{};
  for (int32_t f = 0; f < faces; ++f) {
    PhysPlane p;
    Phys_BrushFacePlane(brush, axial, f, &p);
    // Half the thickness, projected on the face normal, is folded into the offset, so mid-plane
    // vertices suffice. With the normal along N, c 0.5, dist 100 and a vertex at 100.2, the
    // separation is -0.3.
    const float off = std::fabs(Dot(p.normal, N)) * c + p.dist;
    float v = PHYS_FLOAT_MAX;
    for (int32_t j = 0; j < k; ++j) v = Min(v, Dot(p.normal, plate[j]) - off);
    if (v >= 0.0f) return;
    if (v > best) {
      best = v;
      brushWin = f;
      winPlane = p;
    }
  }
  PhysFacePolygon polys[PHYS_MAX_BRUSH_FACES];
  float points[PHYS_POLY_BUFFER][3];
  const int32_t total = Phys_BuildBrushFacePolygons(bounds, brush, polys, PHYS_POLY_BUFFER, points);
  if (!total) return;
  PhysPlane planes[PHYS_SHARD_MAX_VERTS + 2];
  PlatePlanes(plate, k, N, c, planes, q->origin);
  for (int32_t f = 0; f < k + 2; ++f) {
    const float v = Phys_PointsMinPlaneDistance(points, total, &planes[f]);
    if (v >= 0.0f) return;
    // best carries over from the brush faces, so a plate face must be strictly shallower to win; a
    // tie stays with the brush.
    if (v > best) {
      best = v;
      plateWin = f;
    }
  }
  float incPoints[PHYS_SHARD_MAX_VERTS][3];
  if (plateWin < 0 && polys[brushWin].count) {
    // Above the dot product of two unit normals, so the first face is accepted.
    float least = 2.0f;
    int32_t inc = 0;
    for (int32_t f = 0; f < k + 2; ++f) {
      const float d = Dot(planes[f].normal, winPlane.normal);
      if (d < least) {
        least = d;
        inc = f;
      }
    }
    const PhysFacePolygon incPoly = {incPoints, Phys_BuildShardFacePolygon(inc, plate, k, N, c, incPoints)};
    // Turned round so that both branches hand over a normal pointing from the shard towards the
    // brush.
    const float normal[3] = {-winPlane.normal[0], -winPlane.normal[1], -winPlane.normal[2]};
    Phys_EmitClippedFaceContacts(&winPlane, &polys[brushWin], &incPoly, Phys_BrushFaceSurfaceFlags(brush, brushWin), out,
                                 normal);
    return;
  }
  // A brush face that won but has no polygon cannot be clipped against; the plate's top stands in
  // as reference.
  const int32_t ref = plateWin < 0 ? 0 : plateWin;
  float least = 2.0f;
  int32_t inc = -1;
  PhysPlane axialPlane;
  for (int32_t f = 0; f < faces; ++f) {
    if (!polys[f].count) continue;
    Phys_BrushFacePlane(brush, axial, f, &axialPlane);
    const float d = Dot(axialPlane.normal, planes[ref].normal);
    if (d < least) {
      least = d;
      inc = f;
    }
  }
  if (inc < 0) return;
  const PhysFacePolygon refPoly = {incPoints, Phys_BuildShardFacePolygon(ref, plate, k, N, c, incPoints)};
  Phys_EmitClippedFaceContacts(&planes[ref], &refPoly, &polys[inc], Phys_BrushFaceSurfaceFlags(brush, inc), out,
                               planes[ref].normal);
}

void Phys_CollideShardTriangles(const uint16_t* tris, const float (*verts)[3], int32_t triCount,
                                const PhysWorldQuery* q, uint32_t surfaceFlags, PhysContactOut* out) {
  const GlassShardShape* s = q->shape.shard;
  if (!s || !s->outlines || !s->outlines->pieces || s->pieceIndex < 0 || !s->vertexMask) return;
  float size;
  std::memcpy(&size, s->outlines->pieces + static_cast<intptr_t>(s->pieceIndex) * 32 + 28, sizeof(size));
  // A copy is changed because size shares a union with the shard pointer, which the caller's query
  // still needs for later brushes and groups.
  PhysWorldQuery disc = *q;
  disc.kind = PHYS_QUERY_CYLINDER;
  disc.cylinderAxis = 3;
  // The record holds a diameter: 24 gives radius 12. The half-height is a fixed 0.5, whatever the
  // shard's own thickness.
  disc.shape.size[0] = size * 0.5f;
  disc.shape.size[1] = size * 0.5f;
  disc.shape.size[2] = 0.5f;
  Phys_CollideCylinderTriangles(tris, verts, triCount, &disc, surfaceFlags, out);
}
