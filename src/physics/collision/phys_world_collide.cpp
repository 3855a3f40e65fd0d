// One physics geometry against the map: the query built from the geometry, the leaves its
// bounds touch, their brush trees and triangle trees, and the routing of every candidate
// brush and triangle group to the routine of the query's shape.
#include <cmath>
#include <cstring>

#include "collision/cm_trace_work.h"
#include "core/math.h"
#include "database/assets/models.h"
#include "physics/collide/phys_geom.h"
#include "physics/collision/phys_world_query.h"
#include "physics/dynamics/phys_math.h"
#include "physics/phys_object.h"

namespace {

// Sizes the leaf list Phys_WorldQueryRun keeps on the stack and caps what the collector may write
// there.
constexpr int32_t kMaxLeaves = 1024;

// Boxes as centre and half-size. Touching counts as overlap: centres 10 apart with halves 4 and 6
// are not apart.
inline bool Apart(const float* c1, const float* h1, const float* c2, const float* h2) {
  for (int32_t i = 0; i < 3; ++i) {
    if (std::fabs(c1[i] - c2[i]) > h1[i] + h2[i]) return true;
  }
  return false;
}

// A brush reaches the query once from every leaf it lies in; it is collided only the first
// time, or its contacts would count several times over.
constexpr int32_t kVisitedBrushes = 512;
// Travels through the tree walk as the visitor's untyped context. One instance serves all leaves
// of a run, which is what lets visited catch a brush shared between leaves.
struct BrushWalk {
  const PhysWorldQuery* q;
  PhysContactOut* out;
  int32_t visitedCount;
  uint16_t visited[kVisitedBrushes];
};

void QueryBrushVisitor(uint32_t b, void* context) {
  auto* w = static_cast<BrushWalk*>(context);
  for (int32_t i = 0; i < w->visitedCount; ++i) {
    if (w->visited[i] == b) return;
  }
  // With the list full, further brushes are still collided but no longer remembered. The narrowing
  // loses nothing, as the walk reads brush numbers from 16-bit entries.
  if (w->visitedCount < kVisitedBrushes) w->visited[w->visitedCount++] = static_cast<uint16_t>(b);
  const ClipBrushSet* set = cm().brushSet;
  Phys_CollideQueryBrush(&set->brushBounds[b], &set->brushes[b], w->q, w->out);
}

// Descends by looping on one child and recursing on the other, so depth counts recursions, not
// levels. A positive leafBrushCount marks a leaf, zero an inner node, and a negative one an inner
// node with an extra subtree directly behind it. Child offsets are relative to the node's own
// index.
void WalkNode(int32_t world, uint32_t index, const float* centre, const float* half, bool check, int32_t contents,
              PhysBrushVisitor visitor, void* context, int32_t depth) {
  const ClipBrushSet* set = cm().brushSet;
  // The load bounds the tree's depth; this only keeps a bad tree from recursing without end.
  if (depth > 256) return;
  const TraceGlassFilterFn solid = world <= PHYSICS_WORLD_RAGDOLLS ? CM_GlassFilterClient : CM_GlassFilterGame;
  while (index < set->leafBrushNodeCount) {
    const LeafBrushNode& node = set->leafBrushNodes[index];
    // Leaves the whole subtree, so a node's contents must include every bit found on the brushes
    // below it.
    if (check && !(node.contents & contents)) return;
    if (node.leafBrushCount > 0) {
      for (int32_t i = 0; i < node.leafBrushCount; ++i) {
        const uint16_t b = node.data.leaf.brushes[i];
        if (b >= set->brushCount) continue;
        if (check && !(set->brushContents[b] & contents)) continue;
        const Bounds& bb = set->brushBounds[b];
        if (Apart(bb.midPoint, bb.halfSize, centre, half)) continue;
        const uint16_t glass = set->brushes[b].glassPieceIndex;
        // The stored index is one-based, with 0 for a brush that is not glass: 5 asks the filter
        // about piece 4. Without a filter, glass brushes are passed over.
        if (glass && !(solid && solid(glass - 1))) continue;
        visitor(b, context);
      }
      return;
    }
    // The subtree behind the node is walked whichever side of the plane the box is on.
    if (node.leafBrushCount < 0) WalkNode(world, index + 1, centre, half, check, contents, visitor, context, depth + 1);
    // A zero offset would lead back to this same node and loop without end.
    if (!node.data.children.childOffset[0] || !node.data.children.childOffset[1]) return;
    // Child 0 lies above the plane, child 1 below. With dist 100 and half 10, centre 120 gives d
    // -20 and takes child 0, centre 80 gives 20 and takes child 1, and centre 95 gives 5, so both
    // are walked.
    const float d = node.data.children.dist - centre[node.axis];
    const float h = half[node.axis];
    if (d < -h) {
      index += node.data.children.childOffset[0];
    } else if (d <= h) {
      WalkNode(world, index + node.data.children.childOffset[0], centre, half, check, contents, visitor, context,
               depth + 1);
      index += node.data.children.childOffset[1];
    } else {
      index += node.data.children.childOffset[1];
    }
  }
}

// A group whose triangles name vertices outside the map's arrays is left out whole.
bool GroupIsSound(const CollisionPartition& p) {
  const ClipMap& map = cm();
  // The sum is formed in 64 bits so that a large firstTri cannot wrap past the check.
  if (p.firstTri < 0 || static_cast<uint64_t>(p.firstTri) + p.triCount > map.triCount) return false;
  // Triangle indices are 16-bit and relative to a segment of 1024 vertices: segment 3 with index
  // 20 is vertex 3092.
  const uint32_t base = static_cast<uint32_t>(p.firstVertSegment) * 1024u;
  const uint16_t* idx = map.triIndices + 3 * static_cast<size_t>(p.firstTri);
  for (int32_t i = 0; i < 3 * p.triCount; ++i) {
    if (base + idx[i] >= map.vertCount) return false;
  }
  return true;
}

// Takes a childless tree node, whose u is a partition number; on a node with children the same
// field is the first child's index.
void QueryPartition(const CollisionAabbNode& node, PhysWorldQuery* q, PhysContactOut* out) {
  const ClipMap& map = cm();
  if (node.u < 0 || static_cast<uint32_t>(node.u) >= map.partitionCount) return;
  if (q->stampTable) {
    // Several nodes and leaves can lead to one partition; a stamp equal to this run's number means
    // its contacts are already in. This relies on the number differing from stamps left by earlier
    // walks. The stamp is set before the soundness check, so a rejected group is not examined
    // again.
    if (q->stampTable[node.u] == q->checkStamp) return;
    q->stampTable[node.u] = q->checkStamp;
  }
  const CollisionPartition& p = map.partitions[node.u];
  if (!GroupIsSound(p)) return;
  const ClipBrushSet* set = map.brushSet;
  // An unknown material yields flags of 0; the triangles are still collided.
  const uint32_t flags = set && node.materialIndex < set->materialCount
                             ? static_cast<uint32_t>(set->materials[node.materialIndex].surfaceFlags)
                             : 0u;
  const float (*verts)[3] = map.verts + static_cast<size_t>(p.firstVertSegment) * 1024u;
  Phys_CollideQueryTriangles(map.triIndices + 3 * static_cast<size_t>(p.firstTri), verts, p.triCount, q, flags, out);
}

// Material contents are tested at the leaf's root nodes, while below them the walk goes by boxes
// alone. A root that fails therefore drops its entire tree.
void QueryLeafTerrain(const ClipLeaf& leaf, PhysWorldQuery* q, PhysContactOut* out) {
  const ClipMap& map = cm();
  const ClipBrushSet* set = map.brushSet;
  // Pending child ranges; the walk goes on after a full stack by recursing on the range.
  struct Range {
    uint32_t first;
    uint32_t count;
  };
  // A local struct cannot capture the enclosing variables, so it carries the query and output
  // itself; a member function is used because the walk may have to recurse.
  struct Walker {
    PhysWorldQuery* q;
    PhysContactOut* out;
    void Walk(uint32_t first, uint32_t count, int32_t depth) {
      const ClipMap& m = cm();
      Range stack[64];
      int32_t top = 0;
      stack[top++] = {first, count};
      while (top) {
        const Range r = stack[--top];
        for (uint32_t i = 0; i < r.count; ++i) {
          const uint32_t n = r.first + i;
          // The range is consecutive, so everything after the first index out of range is out as
          // well.
          if (n >= m.aabbTreeCount) break;
          const CollisionAabbNode& node = m.aabbTrees[n];
          if (Apart(node.midPoint, node.halfSize, q->boundsCentre, q->boundsHalf)) continue;
          if (!node.childCount) {
            QueryPartition(node, q, out);
          } else if (node.u >= 0) {
            if (top < 64) {
              stack[top++] = {static_cast<uint32_t>(node.u), node.childCount};
            } else if (depth < 64) {
              // The recursive call starts with its own empty stack of 64 ranges.
              Walk(static_cast<uint32_t>(node.u), node.childCount, depth + 1);
            }
          }
        }
      }
    }
  } walker{q, out};
  for (uint32_t i = 0; i < leaf.collAabbCount; ++i) {
    const uint32_t root = static_cast<uint32_t>(leaf.firstCollAabbIndex) + i;
    if (root >= map.aabbTreeCount) break;
    const CollisionAabbNode& node = map.aabbTrees[root];
    if (!set || node.materialIndex >= set->materialCount || !(set->materials[node.materialIndex].contents & q->contents)) {
      continue;
    }
    // The root goes in as a range of one, so it gets the same box test as its descendants.
    walker.Walk(root, 1, 0);
  }
}

// World-aligned box round a rotated one: each world axis sums the absolute reach of the three
// shape axes. Halves (10, 2, 1) turned 90 degrees about z become (2, 10, 1). Origin, axis and size
// must be set beforehand.
void SetBoxBounds(PhysWorldQuery* q, float* centre, float* half) {
  for (int32_t i = 0; i < 3; ++i) {
    centre[i] = q->origin[i];
    half[i] = 0.0f;
    for (int32_t k = 0; k < 3; ++k) half[i] += std::fabs(q->axis[k][i]) * q->shape.size[k];
  }
  // Thin means a smallest full side under 4 units: a half-size of 1.9 qualifies, 2 does not.
  q->thin = 2.0f * std::fmin(q->shape.size[0], std::fmin(q->shape.size[1], q->shape.size[2])) < 4.0f;
}

// Differs from the box version in that the record's midpoint may lie away from the shape's origin,
// so it is rotated into the world and added to the centre.
void SetModelBounds(PhysWorldQuery* q, const Bounds* record, float* centre, float* half) {
  for (int32_t i = 0; i < 3; ++i) {
    centre[i] = q->origin[i];
    half[i] = 0.0f;
    for (int32_t k = 0; k < 3; ++k) {
      centre[i] += record->midPoint[k] * q->axis[k][i];
      half[i] += std::fabs(q->axis[k][i]) * record->halfSize[k];
    }
  }
  const float* h = record->halfSize;
  q->thin = 2.0f * std::fmin(h[0], std::fmin(h[1], h[2])) < 4.0f;
}

// A collision map's brush geometry is laid out as the map's brushes are: its brush record is
// read as one, with its bounds beside it.
static_assert(sizeof(PhysCollmapBrush) == sizeof(ClipBrush) && offsetof(PhysCollmapBrush, sides) == offsetof(ClipBrush, sides) &&
                  offsetof(PhysCollmapBrush, baseAdjacentSide) == offsetof(ClipBrush, baseAdjacentSide) &&
                  offsetof(PhysCollmapBrush, data24) == offsetof(ClipBrush, axialMaterialNum),
              "collision-map brush read as a map brush");
// The sides are stepped through as an array of the map's type, so the element size has to agree as
// well as the plane's place.
static_assert(sizeof(ClipBrushSide) == 16 && offsetof(ClipBrushSide, plane) == 0, "collision-map side read as a map side");

}  // namespace

// Rewrites the query's kind, shape, axes, origin and thin flag for each part and runs a separate
// world walk for it; world, contents and sweep point stay as the caller set them. Contacts of all
// parts gather in one output, so the return value is the running total.
int32_t Phys_CollideCollmapWithWorld(PhysGeom* geom, PhysWorldQuery* q, PhysContactOut* out) {
  const auto* d = static_cast<const PhysCollmapGeomData*>(Phys_GeomClassData(geom));
  const auto* collmap = static_cast<const PhysCollmap*>(d->shapeList);
  if (!collmap || !collmap->parts) return out->count;
  const float* R = geom->rotation;
  const float* p = geom->position;
  float bodyAxis[3][3];
  for (int32_t j = 0; j < 3; ++j) {
    // The rotation is stored in rows of four with the body's axes as columns; this turns them into
    // rows. The z of axis 1 comes from R[9].
    for (int32_t i = 0; i < 3; ++i) bodyAxis[j][i] = R[i * 4 + j];
  }
  float offset[3];
  Phys_RotateVec(offset, R, d->centreOffset);
  for (uint32_t n = 0; n < collmap->count && out->count < out->max; ++n) {
    const PhysCollmapPart& part = collmap->parts[n];
    float centre[3], half[3];
    PhysQueryBrush brush;
    q->thin = 0;
    if (part.geometry) {
      const PhysCollmapGeometry& g = *part.geometry;
      std::memcpy(brush.bounds.midPoint, g.boundsMidPoint, sizeof(brush.bounds.midPoint));
      std::memcpy(brush.bounds.halfSize, g.boundsHalfSize, sizeof(brush.bounds.halfSize));
      brush.brush = reinterpret_cast<const ClipBrush*>(&g.brush);
      q->kind = PHYS_QUERY_BRUSH;
      // Points at a local of this loop pass, so the pointer holds just until the run at the end of
      // the pass; the next part sets the shape anew.
      q->shape.brush = &brush;
      std::memcpy(q->axis, bodyAxis, sizeof(bodyAxis));
      // The body's position corresponds to centreOffset in model space, so stepping back by the
      // rotated offset gives the model's origin, which brush coordinates are relative to.
      for (int32_t i = 0; i < 3; ++i) q->origin[i] = p[i] - offset[i];
      SetModelBounds(q, &brush.bounds, centre, half);
    } else {
      Math_AxisMultiply(part.orientation, bodyAxis, q->axis);
      float local[3], world[3];
      // Unrotated, with part centre x 5, offset x 2 and body at x 100, the part lands at 103. The
      // brush branch agrees: its origin is 98, and a point at 5 is again 103.
      for (int32_t i = 0; i < 3; ++i) local[i] = part.centre[i] - d->centreOffset[i];
      Phys_RotateVec(world, R, local);
      for (int32_t i = 0; i < 3; ++i) {
        q->origin[i] = world[i] + p[i];
        q->shape.size[i] = part.sizes[i];
      }
      // Every shape type other than 1 is handled as a cylinder.
      if (part.shapeType == 1) {
        q->kind = PHYS_QUERY_BOX;
        SetBoxBounds(q, centre, half);
      } else {
        // A cylinder along the part's x axis: radius, radius, half length.
        q->kind = PHYS_QUERY_CYLINDER;
        q->cylinderAxis = 1;
        // The rim is sqrt(r*r + h*h) from the centre, which is at most the larger of the two times
        // the square root of 2, so this cube holds the cylinder at any rotation. Radius 3 and half
        // length 4 reach 5, inside 5.66.
        const float h = std::fmax(part.sizes[0], part.sizes[2]) * 1.414214f;
        for (int32_t i = 0; i < 3; ++i) {
          centre[i] = q->origin[i];
          half[i] = h;
        }
        q->thin = 2.0f * std::fmin(part.sizes[0], part.sizes[2]) < 4.0f;
      }
    }
    Phys_WorldQueryRun(q, out, centre, half);
  }
  return out->count;
}

// The kind also tells which member of the shape union is valid, so the two must be set together. A
// full output skips the brush before any geometry work.
void Phys_CollideQueryBrush(const Bounds* bounds, const ClipBrush* brush, const PhysWorldQuery* q, PhysContactOut* out) {
  if (out->count >= out->max) return;
  switch (q->kind) {
    case PHYS_QUERY_BOX:
      Phys_CollideBoxBrush(bounds, brush, q, out);
      break;
    case PHYS_QUERY_BRUSHMODEL:
      Phys_CollideBrushModelBrush(bounds, brush, q, out);
      break;
    case PHYS_QUERY_BRUSH:
      if (q->shape.brush) Phys_CollideBrushBrush(&q->shape.brush->bounds, q->shape.brush->brush, bounds, brush, q, out);
      break;
    case PHYS_QUERY_CYLINDER:
      Phys_CollideCylinderBrush(bounds, brush, q, out);
      break;
    case PHYS_QUERY_CAPSULE:
      Phys_CollideCapsuleBrush(bounds, brush, q, out);
      break;
    case PHYS_QUERY_SHARD:
      Phys_CollideShardBrush(bounds, brush, q, out);
      break;
    default:
      break;
  }
}

// Same routing as for brushes; a kind added to one switch needs its case in the other, or that
// shape passes through triangles or brushes without contacts.
void Phys_CollideQueryTriangles(const uint16_t* tris, const float (*verts)[3], int32_t triCount, const PhysWorldQuery* q,
                                uint32_t surfaceFlags, PhysContactOut* out) {
  switch (q->kind) {
    case PHYS_QUERY_BOX:
      Phys_CollideBoxTriangles(tris, verts, triCount, q, surfaceFlags, out);
      break;
    case PHYS_QUERY_BRUSHMODEL:
      Phys_CollideBrushModelTriangles(tris, verts, triCount, q, surfaceFlags, out);
      break;
    case PHYS_QUERY_BRUSH:
      if (q->shape.brush) {
        Phys_CollideBrushTriangles(&q->shape.brush->bounds, q->shape.brush->brush, tris, verts, triCount, q,
                                   surfaceFlags, out);
      }
      break;
    case PHYS_QUERY_CYLINDER:
      Phys_CollideCylinderTriangles(tris, verts, triCount, q, surfaceFlags, out);
      break;
    case PHYS_QUERY_CAPSULE:
      Phys_CollideCapsuleTriangles(tris, verts, triCount, q, surfaceFlags, out);
      break;
    case PHYS_QUERY_SHARD:
      Phys_CollideShardTriangles(tris, verts, triCount, q, surfaceFlags, out);
      break;
    default:
      break;
  }
}

// Entry point for any visitor. The same brush can be reported more than once across calls for
// different leaves, so a visitor that minds must filter, as QueryBrushVisitor does. With
// checkContents false the contents tests are skipped, but the box and glass tests still apply.
void Phys_WalkBrushTree(int32_t world, int32_t node, const float* centre, const float* half, bool checkContents,
                        int32_t contents, PhysBrushVisitor visitor, void* context) {
  const ClipBrushSet* set = cm().brushSet;
  if (!set || !set->leafBrushNodes || node < 0) return;
  WalkNode(world, static_cast<uint32_t>(node), centre, half, checkContents, contents, visitor, context, 0);
}

// Expects world, contents, kind, shape, origin and axis to be filled in; the remaining walk fields
// are derived here. Bounds are passed separately because each shape computes them in its own way.
int32_t Phys_WorldQueryRun(PhysWorldQuery* q, PhysContactOut* out, const float* boundsCentre, const float* boundsHalf) {
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t c = 0; c < 3; ++c) q->axisT[r][c] = q->axis[c][r];
  }
  for (int32_t i = 0; i < 3; ++i) {
    q->boundsCentre[i] = boundsCentre[i];
    // One unit of margin on every side widens the search: a half-size of 5 is walked as 6. The
    // radius below is taken from the widened box.
    q->boundsHalf[i] = boundsHalf[i] + 1.0f;
  }
  q->boundsRadius = std::sqrt(q->boundsHalf[0] * q->boundsHalf[0] + q->boundsHalf[1] * q->boundsHalf[1] +
                              q->boundsHalf[2] * q->boundsHalf[2]);
  const ClipMap& map = cm();
  // Early exits return the count so far, not 0, since earlier parts of a collision list may
  // already have added contacts.
  if (!map.brushSet || !map.numNodes) return out->count;
  Bounds box;
  std::memcpy(box.midPoint, q->boundsCentre, sizeof(box.midPoint));
  std::memcpy(box.halfSize, q->boundsHalf, sizeof(box.halfSize));
  uint16_t leaves[kMaxLeaves];
  bool overflow = false;
  const int32_t n = CM_CollectLeavesInBox(&box, leaves, kMaxLeaves, &overflow);
  if (!n) return out->count;
  TraceThreadRecord record;
  CM_BeginTraceThreadRecord(&record);
  // Must come before the leaves are walked: QueryPartition compares against this number and skips
  // its duplicate check when the table is null.
  q->checkStamp = record.checkCount;
  q->stampTable = record.partitionStamps;
  BrushWalk walk;
  walk.q = q;
  walk.out = out;
  walk.visitedCount = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (leaves[i] >= map.numLeafs) continue;
    const ClipLeaf& leaf = map.leafs[leaves[i]];
    // A leaf only touching the query's bounds is left out.
    bool apart = false;
    for (int32_t k = 0; k < 3; ++k) {
      apart = apart || std::fabs(q->boundsCentre[k] - leaf.bounds.midPoint[k]) >= q->boundsHalf[k] + leaf.bounds.halfSize[k];
    }
    if ((leaf.brushContents & q->contents) && !apart) {
      Phys_WalkBrushTree(q->world, leaf.leafBrushNode, q->boundsCentre, q->boundsHalf, true, q->contents,
                         QueryBrushVisitor, &walk);
    }
    // Not subject to the leaf-bounds test above; the terrain walk checks each tree node's box
    // against the query itself.
    if (leaf.terrainContents & q->contents) QueryLeafTerrain(leaf, q, out);
  }
  return out->count;
}

// flags packs two values: the upper 16 bits are the physics world and the masked low bits the
// contact limit. Negative flags shift to a negative world and are refused. Each case below fills
// kind, shape, bounds and thin before the shared run at the end.
int32_t Phys_CollideGeomWithWorld(PhysGeom* worldGeom, PhysGeom* geom, int32_t flags, PhysContact* contacts,
                                  int32_t stride) {
  (void)worldGeom;
  PhysBody* body = geom->body;
  if (!body) return 0;
  const int32_t world = flags >> 16;
  if (world < 0 || world > PHYSICS_WORLD_ENTITIES) return 0;
  PhysWorldQuery q;
  std::memset(&q, 0, sizeof(q));
  q.world = world;
  q.contents = Phys_GetWorldState(world)->contentsMask;
  const PhysObjectInfo* info = Phys_GetObjectInfo(body);
  // Without object info the geometry's current position serves as the sweep point.
  std::memcpy(q.sweepPoint, info ? info->sweepPoint : geom->position, sizeof(q.sweepPoint));
  PhysContactOut out = {contacts, 0, flags & PHYS_CONTACT_COUNT_MASK, stride};
  // Branches off early because a collision list sets axes and origin per part.
  if (geom->type == PHYS_GEOM_COLLMAP) return Phys_CollideCollmapWithWorld(geom, &q, &out);

  const float* R = geom->rotation;
  for (int32_t j = 0; j < 3; ++j) {
    for (int32_t i = 0; i < 3; ++i) q.axis[j][i] = R[i * 4 + j];
  }
  std::memcpy(q.origin, geom->position, sizeof(q.origin));
  float centre[3], half[3];
  // Declared outside the switch because the query keeps a pointer to it until the run at the end.
  GlassShardShape shardShape;
  switch (geom->type) {
    case PHYS_GEOM_BOX: {
      const float* l = Phys_BoxGetLengths(geom);
      q.kind = PHYS_QUERY_BOX;
      // Lengths are full sides, the query wants halves: 24 becomes 12.
      for (int32_t i = 0; i < 3; ++i) q.shape.size[i] = l[i] * 0.5f;
      SetBoxBounds(&q, centre, half);
      break;
    }
    case PHYS_GEOM_BRUSHMODEL: {
      const auto* d = static_cast<const PhysBrushModelGeomData*>(Phys_GeomClassData(geom));
      // Index 0 stands for no model and gives no contacts.
      if (!d->inlineModel || !CM_IsInlineModelIndexValid(d->inlineModel)) return 0;
      const ClipModel* model = CM_GetInlineModel(d->inlineModel);
      q.kind = PHYS_QUERY_BRUSHMODEL;
      q.shape.model = model;
      float offset[3];
      Phys_RotateVec(offset, R, d->centreOffset);
      // Moves the origin from the body's position to the model's own origin, so it must precede
      // the bounds computation, which starts from it.
      for (int32_t i = 0; i < 3; ++i) q.origin[i] -= offset[i];
      SetModelBounds(&q, &model->bounds, centre, half);
      break;
    }
    case PHYS_GEOM_CYLINDER:
    case PHYS_GEOM_CAPSULE: {
      const auto* d = static_cast<const PhysShapeGeomData*>(Phys_GeomClassData(geom));
      q.kind = geom->type == PHYS_GEOM_CYLINDER ? PHYS_QUERY_CYLINDER : PHYS_QUERY_CAPSULE;
      // An axis outside 1 to 3 falls back to 3, which keeps it usable as a row number of the axis
      // matrix.
      q.cylinderAxis = d->axis >= 1 && d->axis <= 3 ? d->axis : 3;
      q.shape.size[0] = d->radius;
      q.shape.size[1] = d->radius;
      q.shape.size[2] = d->halfLength;
      // A capsule reaches farthest at its tips, radius plus half length from the centre: 3 and 4
      // give 7. The cylinder uses the same rim bound as a collision-list part.
      const float h = geom->type == PHYS_GEOM_CYLINDER ? std::fmax(d->radius, d->halfLength) * 1.414214f
                                                        : d->radius + d->halfLength;
      for (int32_t i = 0; i < 3; ++i) {
        centre[i] = q.origin[i];
        half[i] = h;
      }
      q.thin = 2.0f * std::fmin(d->radius, d->halfLength) < 4.0f;
      break;
    }
    case PHYS_GEOM_GLASS: {
      const auto* d = static_cast<const PhysGlassGeomData*>(Phys_GeomClassData(geom));
      GlassShardShape* shard = &shardShape;
      shard->outlines = static_cast<const GlassPieceOutlines*>(d->glass);
      shard->pieceIndex = d->pieceIndex;
      shard->halfThickness = d->thickness;
      std::memcpy(&shard->vertexMask, d->extra, sizeof(shard->vertexMask));
      // Checked before the piece record is read, since the index is turned into a byte offset just
      // below.
      if (!shard->outlines || !shard->outlines->pieces || !shard->vertexMask || d->pieceIndex < 0) return 0;
      float size;
      std::memcpy(&size, shard->outlines->pieces + static_cast<intptr_t>(d->pieceIndex) * 32 + 28, sizeof(size));
      q.kind = PHYS_QUERY_SHARD;
      q.shape.shard = shard;
      for (int32_t i = 0; i < 3; ++i) {
        centre[i] = q.origin[i];
        // The whole diameter is used as half-size, which leaves room for any rotation and for an
        // outline not centred on the origin: diameter 20 at x 100 spans 80 to 120.
        half[i] = size;
      }
      q.thin = 1;
      break;
    }
    default:
      return 0;
  }
  return Phys_WorldQueryRun(&q, &out, centre, half);
}
