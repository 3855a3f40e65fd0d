// A convex brush placed by the query's frame (one brush of a model's collision list, or each
// brush of an inline brush model) against one world brush and against one triangle group.
#include <cmath>
#include <cstring>

#include "physics/collision/phys_world_query.h"
#include "physics/dynamics/phys_math.h"

namespace {

inline float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The brush's planes moved into world space, indexed by face, and its face polygons.
struct PlacedBrush {
  // Loops index these arrays up to numSides + 6, so a brush's face count must fit
  // PHYS_MAX_BRUSH_FACES. Phys_CollideBrushBrush runs Phys_BrushIsSound on both brushes before it
  // places one.
  PhysPlane planes[PHYS_MAX_BRUSH_FACES];
  PhysFacePolygon polys[PHYS_MAX_BRUSH_FACES];
  // Storage shared by the face polygons, packed back to back. Each polys[f].points refers into
  // this array, so a copied PlacedBrush would still refer to the original's points.
  float points[PHYS_POLY_BUFFER][3];
  int32_t total;
};

// Rotates the normal by summing the axis rows weighted by its local components, then shifts the
// distance by the origin's share along the new normal. With identity axes, normal (1,0,0), dist 8
// and origin (100,0,0), the placed dist is 108.
void PlacePlane(const PhysPlane& local, const PhysWorldQuery* q, PhysPlane* out) {
  for (int32_t i = 0; i < 3; ++i) {
    out->normal[i] = local.normal[0] * q->axis[0][i] + local.normal[1] * q->axis[1][i] + local.normal[2] * q->axis[2][i];
  }
  out->dist = local.dist + Dot(out->normal, q->origin);
}

void PlaceBrush(const Bounds* bounds, const ClipBrush* brush, const PhysWorldQuery* q, PlacedBrush* pb) {
  PhysPlane axial[6];
  Phys_BrushAxialPlanes(bounds, axial);
  const int32_t faces = brush->numSides + 6;
  // The planes are all placed before any polygon is built, because the polygon builder is handed
  // the whole plane array for each face.
  for (int32_t f = 0; f < faces; ++f) {
    PhysPlane local;
    Phys_BrushFacePlane(brush, axial, f, &local);
    PlacePlane(local, q, &pb->planes[f]);
  }
  pb->total = 0;
  for (int32_t f = 0; f < faces; ++f) {
    pb->polys[f].points = pb->points + pb->total;
    // Each face may use only what its predecessors left of the buffer, and total then advances by
    // the count actually built. total ends as the number of valid entries in points, which the
    // separation test reads as one point cloud.
    Phys_BuildFacePolygonFromPlanes(brush, pb->planes, f, &pb->polys[f], PHYS_POLY_BUFFER - pb->total);
    pb->total += pb->polys[f].count;
  }
}

// Uses the world face as the reference and clips against it the placed face that opposes it most.
// The contact normal is the world plane's normal negated, so it points from the placed brush into
// the world, the same sense as the placed-face branch of Phys_CollideBrushBrush.
void EmitWorldFaceContacts(const ClipBrush* world, int32_t face, const PhysPlane* plane, const PhysFacePolygon* worldPolys,
                           const ClipBrush* placed, const PlacedBrush* pb, PhysContactOut* out) {
  const float normal[3] = {-plane->normal[0], -plane->normal[1], -plane->normal[2]};
  // A dot product of unit normals cannot exceed 1, so 2.0 lets the first face that has a polygon
  // win. inc stays -1 only when no placed face has one.
  float best = 2.0f;
  int32_t inc = -1;
  for (int32_t f = 0; f < placed->numSides + 6; ++f) {
    if (!pb->polys[f].count) continue;
    const float d = Dot(pb->planes[f].normal, plane->normal);
    if (d < best) {
      best = d;
      inc = f;
    }
  }
  if (inc < 0) return;
  Phys_EmitClippedFaceContacts(plane, &worldPolys[face], &pb->polys[inc], Phys_BrushFaceSurfaceFlags(world, face), out,
                               normal);
}

// Whether anything of a world face lies inside the placed brush.
bool FaceInsidePlaced(const PhysFacePolygon* poly, const ClipBrush* placed, const PlacedBrush* pb) {
  // The clipping works in this copy because the world polygons are still needed afterwards for
  // emitting contacts.
  float buf[PHYS_POLY_BUFFER][3];
  std::memcpy(buf, poly->points, sizeof(float) * 3 * poly->count);
  int32_t n = poly->count;
  for (int32_t f = 0; f < placed->numSides + 6 && n; ++f) n = Phys_ClipPolygonToPlane(buf, n, PHYS_POLY_BUFFER, &pb->planes[f]);
  return n > 0;
}

// Works in the brush's own space: brush planes against the triangle, then the triangle's plane
// against the brush's corners. Any non-negative separation ends the test, so mere touching gives
// no contact. Of the overlapping axes, the one closest to zero supplies the reference face.
// Edge-against-edge axes are not tried.
void CollideLocalBrushTriangle(const Bounds* bounds, const ClipBrush* brush, const float (*tri)[3], uint32_t surfaceFlags,
                               PhysContactOut* out) {
  PhysPlane axial[6];
  Phys_BrushAxialPlanes(bounds, axial);
  const int32_t faces = brush->numSides + 6;
  float best = -PHYS_FLOAT_MAX;
  int32_t bestFace = -1;
  PhysPlane bestPlane{};
  for (int32_t f = 0; f < faces; ++f) {
    PhysPlane p;
    Phys_BrushFacePlane(brush, axial, f, &p);
    const float t = Phys_TriangleFaceSeparation(&p, tri);
    if (t >= 0.0f) return;
    // A face without edges can still prove separation above, but it has no polygon to clip against
    // and so cannot become the reference.
    if (Phys_BrushFaceEdgeCount(brush, f) && t > best) {
      best = t;
      bestFace = f;
      bestPlane = p;
    }
  }
  PhysFacePolygon polys[PHYS_MAX_BRUSH_FACES];
  float points[PHYS_POLY_BUFFER][3];
  const int32_t total = Phys_BuildBrushFacePolygons(bounds, brush, polys, PHYS_POLY_BUFFER, points);
  if (!total) return;
  PhysPlane triPlane;
  Phys_TrianglePlane(tri, &triPlane);
  const float t = Phys_PointsMinPlaneDistance(points, total, &triPlane);
  if (t >= 0.0f) return;
  float triPoints[3][3];
  std::memcpy(triPoints, tri, sizeof(triPoints));
  const PhysFacePolygon triPoly = {triPoints, 3};
  // Separations are negative here, so the larger one is the shallower overlap: best -2 against t
  // -5 picks the brush face. A tie, or a winning face whose polygon came out empty, falls through
  // to the triangle's plane.
  if (best > t && bestFace >= 0 && polys[bestFace].count) {
    Phys_EmitClippedFaceContacts(&bestPlane, &polys[bestFace], &triPoly, surfaceFlags, out, bestPlane.normal);
    return;
  }
  PhysPlane incPlane;
  const int32_t inc = Phys_BrushMostOpposedFace(triPlane.normal, bounds, brush, polys, &incPlane);
  if (inc < 0) return;
  // Negated so that the normal points from the brush into the triangle, as the brush face's
  // outward normal does in the branch above.
  const float normal[3] = {-triPlane.normal[0], -triPlane.normal[1], -triPlane.normal[2]};
  Phys_EmitClippedFaceContacts(&triPlane, &triPoly, &polys[inc], surfaceFlags, out, normal);
}

// Takes the triangle into brush space, collides there, and moves the resulting contacts back. The
// transform is rigid, so depths need no change.
void CollideBrushTriangle(const Bounds* bounds, const ClipBrush* brush, const float* w0, const float* w1, const float* w2,
                          const PhysWorldQuery* q, uint32_t surfaceFlags, PhysContactOut* out) {
  const float* w[3] = {w0, w1, w2};
  float local[3][3];
  for (int32_t v = 0; v < 3; ++v) {
    const float rel[3] = {w[v][0] - q->origin[0], w[v][1] - q->origin[1], w[v][2] - q->origin[2]};
    // Dotting with each axis row applies the inverse rotation, which holds only while the rows are
    // orthonormal.
    for (int32_t j = 0; j < 3; ++j) local[v][j] = Dot(q->axis[j], rel);
  }
  // Contacts before this index were added by earlier calls and are already in world space;
  // transforming them again would misplace them.
  const int32_t first = out->count;
  CollideLocalBrushTriangle(bounds, brush, local, surfaceFlags, out);
  for (int32_t i = first; i < out->count; ++i) {
    PhysContact& c = out->contacts[i];
    float p[3], n[3];
    for (int32_t k = 0; k < 3; ++k) {
      p[k] = q->origin[k] + c.position[0] * q->axis[0][k] + c.position[1] * q->axis[1][k] + c.position[2] * q->axis[2][k];
      n[k] = c.normal[0] * q->axis[0][k] + c.normal[1] * q->axis[1][k] + c.normal[2] * q->axis[2][k];
    }
    std::memcpy(c.position, p, sizeof(p));
    std::memcpy(c.normal, n, sizeof(n));
  }
}

// One context serves both visitors. The brush visitor reads bounds and brush, the triangle visitor
// reads tris, verts, triCount and surfaceFlags, and the callers leave the other group null or
// zero.
struct ModelVisit {
  const Bounds* bounds;
  const ClipBrush* brush;
  const uint16_t* tris;
  const float (*verts)[3];
  int32_t triCount;
  uint32_t surfaceFlags;
  const PhysWorldQuery* q;
  PhysContactOut* out;
};

void Phys_BrushModelBrushVisitor(uint32_t b, void* context) {
  auto* v = static_cast<ModelVisit*>(context);
  // A visitor returns nothing and so cannot end the walk through its result; once the output is
  // full, each further visit leaves here cheaply.
  if (v->out->count >= v->out->max) return;
  const ClipBrushSet* set = cm().brushSet;
  // The model's brush is passed as the placed one, since q's frame belongs to the model; the
  // visiting brush is passed as the world brush.
  Phys_CollideBrushBrush(&set->brushBounds[b], &set->brushes[b], v->bounds, v->brush, v->q, v->out);
}

void Phys_BrushModelTriangleVisitor(uint32_t b, void* context) {
  auto* v = static_cast<ModelVisit*>(context);
  const ClipBrushSet* set = cm().brushSet;
  Phys_CollideBrushTriangles(&set->brushBounds[b], &set->brushes[b], v->tris, v->verts, v->triCount, v->q,
                             v->surfaceFlags, v->out);
}

void WalkModel(const PhysWorldQuery* q, PhysBrushVisitor visitor, ModelVisit* v) {
  const ClipModel* model = q->shape.model;
  const ClipBrushSet* set = cm().brushSet;
  // A missing model or brush set, an empty node array or a node index out of range all mean there
  // is nothing to collide. The negative test comes before the cast to unsigned.
  if (!model || !set || !set->leafBrushNodeCount || model->leaf.leafBrushNode < 0 ||
      static_cast<uint32_t>(model->leaf.leafBrushNode) >= set->leafBrushNodeCount) {
    return;
  }
  const float centre[3] = {0.0f, 0.0f, 0.0f};
  // The half sizes are effectively unlimited, so the box passed to the walk excludes nothing by
  // position; rejection is left to the pair tests.
  const float half[3] = {PHYS_FLOAT_MAX, PHYS_FLOAT_MAX, PHYS_FLOAT_MAX};
  Phys_WalkBrushTree(q->world, model->leaf.leafBrushNode, centre, half, false, 0, visitor, v);
}

}  // namespace

// A separating-axis test over the face normals of both brushes, done in world space. The face with
// the least overlap becomes the reference and the other brush's most opposed face is clipped to
// it. For thin queries, further world faces may then add contacts of their own.
void Phys_CollideBrushBrush(const Bounds* placedBounds, const ClipBrush* placed, const Bounds* worldBounds,
                            const ClipBrush* world, const PhysWorldQuery* q, PhysContactOut* out) {
  if (!Phys_BrushIsSound(placed) || !Phys_BrushIsSound(world)) return;
  PlacedBrush pb;
  PlaceBrush(placedBounds, placed, q, &pb);
  if (!pb.total) return;

  PhysPlane axial[6];
  Phys_BrushAxialPlanes(worldBounds, axial);
  const int32_t worldFaces = world->numSides + 6;
  float worldBest = -PHYS_FLOAT_MAX;
  int32_t worldFace = -1;
  PhysPlane worldPlane{};
  for (int32_t f = 0; f < worldFaces; ++f) {
    PhysPlane p;
    Phys_BrushFacePlane(world, axial, f, &p);
    const float s = Phys_PointsMinPlaneDistance(pb.points, pb.total, &p);
    // One world face with all placed points on or in front of it is enough to separate the
    // brushes.
    if (s >= 0.0f) return;
    if (Phys_BrushFaceEdgeCount(world, f) && s > worldBest) {
      worldBest = s;
      worldFace = f;
      worldPlane = p;
    }
  }
  PhysFacePolygon worldPolys[PHYS_MAX_BRUSH_FACES];
  float worldPoints[PHYS_POLY_BUFFER][3];
  const int32_t worldTotal = Phys_BuildBrushFacePolygons(worldBounds, world, worldPolys, PHYS_POLY_BUFFER, worldPoints);
  if (!worldTotal) return;
  PhysPlane placedPlane;
  int32_t placedFace;
  float placedBest;
  if (!Phys_FindLeastSeparatedFace(worldPoints, worldTotal, placed, pb.planes, &placedPlane, &placedFace, &placedBest)) {
    return;
  }
  const bool worldUsable = worldFace >= 0 && worldPolys[worldFace].count;
  const bool placedUsable = placedFace >= 0 && pb.polys[placedFace].count;
  // Remembers which world face has already taken part, as reference or as incident face, so that
  // the thin pass below does not emit it twice. It is -1 if no opposed face was found.
  int32_t producer = -1;
  // The shallower overlap wins: worldBest -1 against placedBest -3 uses the world face. Equal
  // values go to the placed face, unless that has no polygon.
  if (worldUsable && (worldBest > placedBest || !placedUsable)) {
    EmitWorldFaceContacts(world, worldFace, &worldPlane, worldPolys, placed, &pb, out);
    producer = worldFace;
  } else if (placedUsable) {
    PhysPlane incPlane;
    const int32_t inc = Phys_BrushMostOpposedFace(placedPlane.normal, worldBounds, world, worldPolys, &incPlane);
    if (inc >= 0) {
      Phys_EmitClippedFaceContacts(&placedPlane, &pb.polys[placedFace], &worldPolys[inc],
                                   Phys_BrushFaceSurfaceFlags(world, inc), out, placedPlane.normal);
    }
    producer = inc;
  } else {
    return;
  }

  if (!q->thin) return;
  // Axial faces are numbered in pairs, 2a for the low side and 2a + 1 for the high side. A face
  // qualifies when the origin lies beyond it: midpoint 0, half size 16 and origin -20 select the
  // low face, as -16 > -20. The origin cannot be beyond both sides of one axis.
  for (int32_t a = 0; a < 3; ++a) {
    const int32_t lo = 2 * a, hi = 2 * a + 1;
    int32_t face = -1;
    if (worldPolys[lo].count && worldBounds->midPoint[a] - worldBounds->halfSize[a] > q->origin[a]) {
      face = lo;
    } else if (worldPolys[hi].count && worldBounds->midPoint[a] + worldBounds->halfSize[a] < q->origin[a]) {
      face = hi;
    }
    if (face >= 0 && face != producer && FaceInsidePlaced(&worldPolys[face], placed, &pb)) {
      EmitWorldFaceContacts(world, face, &axial[face], worldPolys, placed, &pb, out);
    }
  }
  // Faces from 6 on are the brush's own sides; the same origin-in-front rule is tested against
  // their planes.
  for (int32_t f = 6; f < worldFaces; ++f) {
    if (f == producer || !worldPolys[f].count) continue;
    PhysPlane p;
    Phys_BrushFacePlane(world, axial, f, &p);
    if (Dot(p.normal, q->origin) > p.dist && FaceInsidePlaced(&worldPolys[f], placed, &pb)) {
      EmitWorldFaceContacts(world, f, &p, worldPolys, placed, &pb, out);
    }
  }
}

void Phys_CollideBrushTriangles(const Bounds* bounds, const ClipBrush* brush, const uint16_t* tris,
                                const float (*verts)[3], int32_t triCount, const PhysWorldQuery* q,
                                uint32_t surfaceFlags, PhysContactOut* out) {
  // Contacts are moved back to world space in whole records; another stride is not supported.
  if (out->stride != PHYS_WORLD_CONTACT_STRIDE || !Phys_BrushIsSound(brush)) return;
  for (int32_t t = 0; t < triCount; ++t) {
    // Tested for each triangle because one triangle can add several contacts; the visitor above
    // relies on this check too.
    if (out->count >= out->max) return;
    const float* w0 = verts[tris[3 * t]];
    const float* w1 = verts[tris[3 * t + 1]];
    const float* w2 = verts[tris[3 * t + 2]];
    PhysPlane plane;
    // Cheap rejection by bounding sphere, which also fills in the triangle's plane for the next
    // test.
    if (!Phys_SphereTouchesTriangle(w0, w1, w2, q->origin, q->boundsRadius, &plane)) continue;
    // Triangles are one-sided: a sweep point on or behind the plane skips the triangle. The
    // negated comparison also skips a plane that came out as NaN.
    if (!(Dot(plane.normal, q->sweepPoint) - plane.dist > 0.0f)) continue;
    CollideBrushTriangle(bounds, brush, w0, w1, w2, q, surfaceFlags, out);
  }
}

void Phys_CollideBrushModelBrush(const Bounds* bounds, const ClipBrush* brush, const PhysWorldQuery* q,
                                 PhysContactOut* out) {
  // Here the given brush stands in the world and q places the model's brushes, so the triangle
  // fields stay empty.
  ModelVisit v = {bounds, brush, nullptr, nullptr, 0, 0, q, out};
  WalkModel(q, Phys_BrushModelBrushVisitor, &v);
}

void Phys_CollideBrushModelTriangles(const uint16_t* tris, const float (*verts)[3], int32_t triCount,
                                     const PhysWorldQuery* q, uint32_t surfaceFlags, PhysContactOut* out) {
  if (out->count >= out->max) return;
  ModelVisit v = {nullptr, nullptr, tris, verts, triCount, surfaceFlags, q, out};
  WalkModel(q, Phys_BrushModelTriangleVisitor, &v);
}
