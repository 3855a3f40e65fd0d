// Brushes: the plane-tree walk down to leaves, each leaf's brush tree, and the capsule against
// one brush as a swept trace, a position test and a sight test.
#include <algorithm>
#include <cmath>

#include "collision/cm_trace_work.h"

namespace {

// Distances closer together than this count as a move parallel to the plane, because dividing by
// so small a difference would give useless fractions.
constexpr float kParallelEpsilon = 4.76837158203125e-07f;  // 2^-21
constexpr int32_t kMaxPositionLeaves = 1024;

// All four components are blended, so p[3], the fraction along the whole move, stays in step with
// the position. The walks rely on that when they compare p[3] with the best hit so far.
TracePoint Lerp(const TracePoint& a, const TracePoint& b, float f) {
  TracePoint out;
  for (int i = 0; i < 4; ++i) out.p[i] = a.p[i] + f * (b.p[i] - a.p[i]);
  return out;
}

// The split of a segment (distances t1, t2 to a plane, offset h) into a near part ending at
// f1 and a far part starting at f2, and the side the start lies on.
void SplitSegment(float t1, float t2, float h, int* side, float* f1, float* f2) {
  const float d = std::fabs(t2 - t1);
  // With t1 = 10, t2 = -10 and h = 2 the start is on side 0, d is 20, f1 is 0.6 and f2 is 0.4. The
  // two parts overlap by the band around the plane, so a brush near the split is met from both
  // sides. In the parallel case both parts cover the whole segment. f2 goes negative when the
  // start is already inside the band, so callers clamp it to 0.
  if (d > kParallelEpsilon) {
    *side = (t2 - t1 >= 0.0f) ? 1 : 0;
    const float s = *side ? -t1 : t1;
    *f1 = std::min((s + h) / d, 1.0f);
    *f2 = (s - h) / d;
  } else {
    *side = 0;
    *f1 = 1.0f;
    *f2 = 0.0f;
  }
}

const LeafBrushNode* Nodes(const TraceWork* tw) { return tw->brushSet->leafBrushNodes; }

// Distance from the capsule's centre to its furthest point along n: the half axis projected on the
// normal, plus the radius. Adding it to a plane's distance lets the brush tests treat the capsule
// as a point.
float SideSupport(const TraceWork* tw, const float* n) {
  return std::fabs(CM_Dot(n, tw->offset)) + tw->radius;
}

// A separating-axis test of the whole move against the box grown by radiusOffset. It ignores the
// best fraction so far and the brush's own sides, so false means just that the brush needs the
// full test.
bool SegmentMissesBrushBounds(const TraceWork* tw, const Bounds& b) {
  const float* s = tw->extents.start;
  const float* e = tw->extents.end;
  float half[3], c[3], D[3], absD[3];
  for (int i = 0; i < 3; ++i) {
    half[i] = b.halfSize[i] + tw->radiusOffset[i];
    const float lo = std::min(s[i], e[i]);
    const float hi = std::max(s[i], e[i]);
    if (hi < b.midPoint[i] - half[i] || lo > b.midPoint[i] + half[i]) return true;
    c[i] = s[i] - b.midPoint[i];
    D[i] = e[i] - s[i];
    absD[i] = std::fabs(D[i]);
  }
  // The cross products of the move with the box axes, one coordinate pair at a time. With half
  // sizes 1 and 1, c = (-3, 0) and D = (4, 4), the reach is 4 + 4 = 8 and the offset is |4 * -3 -
  // 0 * 4| = 12, so the move passes the corner although both of its axis ranges overlap the box.
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    if (absD[j] * half[i] + half[j] * absD[i] < std::fabs(D[j] * c[i] - c[j] * D[i])) return true;
  }
  return false;
}

void TraceBrushList(TraceWork* tw, const uint16_t* brushes, int32_t count, TraceResult* result) {
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t b = brushes[i];
    if (SegmentMissesBrushBounds(tw, tw->brushSet->brushBounds[b])) continue;
    CM_TraceBrush(tw, b, result);
  }
}

// Walks one leaf's brush tree. A positive leafBrushCount marks a list of brushes, zero a plain
// split, and a negative count a split that has a further subtree at index + 1. Child offsets are
// relative to the current index. The near child is walked by recursion and the far one by the
// loop, so near hits shorten result->fraction before the far part is looked at.
void TraceLeafBrushNode(TraceWork* tw, int32_t index, TracePoint p1, const TracePoint& p2, TraceResult* result) {
  const LeafBrushNode* nodes = Nodes(tw);
  for (;;) {
    const LeafBrushNode& node = nodes[index];
    if (!(node.contents & tw->contents)) return;
    if (node.leafBrushCount > 0) {
      TraceBrushList(tw, node.data.leaf.brushes, node.leafBrushCount, result);
      return;
    }
    // The subtree at index + 1 is not divided by this split, so it gets the whole remaining
    // segment before any side is chosen.
    if (node.leafBrushCount < 0) TraceLeafBrushNode(tw, index + 1, p1, p2, result);
    const int a = node.axis;
    // Half width of the band around the split in which both children must be walked: the mover's
    // half size plus the backoff, less the node's range.
    const float h = tw->size[a] + CM_TRACE_BACKOFF - node.data.children.range;
    const float t1 = p1.p[a] - node.data.children.dist;
    const float t2 = p2.p[a] - node.data.children.dist;
    if (std::min(t1, t2) >= h) {
      index += node.data.children.childOffset[0];
      continue;
    }
    if (std::max(t1, t2) <= -h) {
      index += node.data.children.childOffset[1];
      continue;
    }
    // What is left of the segment starts at or beyond the best hit, so nothing below this node can
    // improve on it.
    if (p1.p[3] >= result->fraction) return;
    int side;
    float f1, f2;
    SplitSegment(t1, t2, h, &side, &f1, &f2);
    TraceLeafBrushNode(tw, index + node.data.children.childOffset[side], p1, Lerp(p1, p2, f1), result);
    // With t1 = 1, t2 = -9 and h = 4, f2 is -0.3. Without the clamp the far part would start
    // behind the segment's own start.
    p1 = Lerp(p1, p2, std::max(f2, 0.0f));
    index += node.data.children.childOffset[1 - side];
  }
}

}  // namespace

// Clips the move to the brush as an interval from enter to leave, first by the bounding box's
// faces and then by the extra sides. leave starts at the best fraction so far, so a brush entered
// later than that is dropped. result stays untouched until the brush is known to block, which lets
// the early returns leave earlier hits intact.
void CM_TraceBrush(TraceWork* tw, uint32_t b, TraceResult* result) {
  const ClipBrushSet& set = *tw->brushSet;
  const int32_t contents = set.brushContents[b];
  if (!(contents & tw->contents)) return;
  const ClipBrush& brush = set.brushes[b];
  const Bounds& bounds = set.brushBounds[b];
  float enter = 0.0f;
  float leave = result->fraction;
  int32_t entryAxis = -1, entrySide = -1;
  float entrySign = 1.0f;
  // Stays true until the move is seen to end outside some face. It matters just when no entry face
  // is found, where it tells a move wholly inside the brush from one that starts inside and gets
  // out.
  bool allSolid = true;
  const TraceExtents& ex = tw->extents;
  for (int i = 0; i < 3; ++i) {
    // Without travel on this axis there is no crossing to compute: the move either overlaps the
    // slab throughout or misses it. Merely touching counts as a miss.
    if (tw->deltaZero[i]) {
      if (std::fabs(ex.midPoint[i] - bounds.midPoint[i]) - (bounds.halfSize[i] + tw->radiusOffset[i]) >= 0.0f) return;
      continue;
    }
    const float s = CM_Sign(tw->delta[i]);
    // u is how far the move's midpoint lies past the box centre in the direction of travel, and v
    // is half the travel less the grown half size. For a move from 0 to 100 and a grown box from
    // 50 to 70, u is -10 and v is 40. u + v = 30 gives an exit at (100 - 30) / 100 = 0.7, and v -
    // u = 50 gives an entry just under 0.5 after the backoff.
    const float u = (ex.midPoint[i] - bounds.midPoint[i]) * s;
    const float v = ex.halfDeltaAbs[i] - tw->radiusOffset[i] - bounds.halfSize[i];
    if (u + v > 0.0f) {
      const float t = (2.0f * ex.halfDeltaAbs[i] - (u + v)) * ex.invDeltaAbs[i];
      if (enter >= t) return;
      allSolid = false;
      leave = std::min(leave, t);
    }
    if (v - u > 0.0f) {
      const float t = (v - u - CM_TRACE_BACKOFF) * ex.invDeltaAbs[i];
      if (t >= leave) return;
      if (t > enter) {
        enter = t;
        entryAxis = i;
        entrySide = -1;
        entrySign = s;
      } else if (entryAxis < 0 && entrySide < 0) {
        entryAxis = i;
        entrySign = s;
      }
    }
  }
  for (uint32_t k = 0; k < brush.numSides; ++k) {
    const ClipPlane* plane = brush.sides[k].plane;
    const float e = SideSupport(tw, plane->normal) + plane->dist;
    const float D = CM_Dot(plane->normal, ex.start) - e;
    const float E = CM_Dot(plane->normal, ex.end) - e;
    if (D > 0.0f) {
      // The start is outside this side. The brush is missed if the move does not approach the
      // plane, or if it ends at least the backoff in front of it. Past this line D - E is
      // positive, so the division below is sound.
      if (E >= std::min(D, CM_TRACE_BACKOFF)) return;
      if (E > 0.0f) allSolid = false;
      // The same as comparing the entry fraction with enter, but without dividing until the side
      // is known to win. A winning side clears entryAxis, so at most one of entryAxis and
      // entrySide is set at the end.
      if (D - CM_TRACE_BACKOFF > (D - E) * enter) {
        enter = (D - CM_TRACE_BACKOFF) / (D - E);
        if (enter >= leave) return;
        entrySide = static_cast<int32_t>(k);
        entryAxis = -1;
      } else if (entryAxis < 0 && entrySide < 0) {
        entrySide = static_cast<int32_t>(k);
      }
    } else if (E > 0.0f) {
      // The move starts behind this side and ends in front of it, so it leaves here. D = -5 and E
      // = 15 give leave = -5 / -20 = 0.25. Both D and D - E are negative or zero here, which is
      // why the comparison reads reversed.
      if (D > (D - E) * leave) {
        leave = D / (D - E);
        if (enter >= leave) return;
      }
      allSolid = false;
    }
  }
  // Glass is asked about once the geometry says the brush is hit, and may still let the move
  // through. It must come before the first write to result.
  if (brush.glassPieceIndex && !CM_GlassBlocks(tw, brush.glassPieceIndex)) return;
  result->contents = contents;
  if (entryAxis >= 0 || entrySide >= 0) {
    result->fraction = enter;
    uint16_t material;
    if (entrySide >= 0) {
      const ClipBrushSide& side = brush.sides[entrySide];
      for (int i = 0; i < 3; ++i) result->normal[i] = side.plane->normal[i];
      material = side.materialNum;
    } else {
      for (int i = 0; i < 3; ++i) result->normal[i] = 0.0f;
      // A box face's normal points against the travel on its axis. The material row follows the
      // same sign: 0 when moving up the axis, 1 when moving down it.
      result->normal[entryAxis] = -entrySign;
      material = brush.axialMaterialNum[entrySign < 0.0f ? 1 : 0][entryAxis];
    }
    result->surfaceFlags = set.materials[material].surfaceFlags;
    result->walkable = 0;
    if (brush.glassPieceIndex) {
      result->hitType = TRACE_HITTYPE_GLASS;
      result->hitId = brush.glassPieceIndex;
    } else {
      result->hitType = TRACE_HITTYPE_ENTITY;
      result->hitId = ENTITYNUM_WORLD;
    }
    return;
  }
  // No entry face was found, so the move began inside the brush. If it also gets out, the fraction
  // is left alone and later brushes can still supply the hit.
  result->startSolid = 1;
  if (allSolid) {
    result->allSolid = 1;
    result->fraction = 0.0f;
    result->surfaceFlags = 0;
    result->hitType = TRACE_HITTYPE_ENTITY;
    result->hitId = ENTITYNUM_WORLD;
  }
}

void CM_TraceLeafBrushes(TraceWork* tw, const ClipLeaf* leaf, TraceResult* result) {
  Bounds widened = leaf->bounds;
  for (int i = 0; i < 3; ++i) widened.halfSize[i] += tw->radiusOffset[i];
  if (CM_TraceMissesBounds(&tw->extents, &widened, result->fraction)) return;
  const TracePoint p1{{tw->extents.start[0], tw->extents.start[1], tw->extents.start[2], 0.0f}};
  const TracePoint p2{{tw->extents.end[0], tw->extents.end[1], tw->extents.end[2], result->fraction}};
  TraceLeafBrushNode(tw, leaf->leafBrushNode, p1, p2, result);
}

// Brushes go before terrain, so that the terrain trees are tested against the fraction already
// shortened by them. At fraction 0 nothing can be nearer, hence the early returns.
void CM_TraceLeaf(TraceWork* tw, const ClipLeaf* leaf, TraceResult* result) {
  if (result->fraction == 0.0f) return;
  if (leaf->brushContents & tw->contents) {
    CM_TraceLeafBrushes(tw, leaf, result);
    if (result->fraction == 0.0f) return;
  }
  if (leaf->terrainContents & tw->contents) {
    for (uint32_t i = 0; i < leaf->collAabbCount && result->fraction != 0.0f; ++i) {
      CM_TraceAabbTree(tw, leaf->firstCollAabbIndex + i, result);
    }
  }
}

namespace {
// Distances of two walk points to a plane and the walk's offset for it.
void PlaneDistances(const TraceWork* tw, const ClipPlane* plane, const TracePoint& p1, const TracePoint& p2, float* t1,
                    float* t2, float* h) {
  // Plane types below 3 are used as an axis index: one coordinate replaces the dot product and the
  // mover's half size on that axis is the offset. Other planes use the bounding radius, which
  // holds for whatever direction the normal has.
  if (plane->type < 3) {
    *t1 = p1.p[plane->type] - plane->dist;
    *t2 = p2.p[plane->type] - plane->dist;
    *h = tw->size[plane->type] + CM_TRACE_BACKOFF;
  } else {
    *t1 = CM_Dot(plane->normal, p1.p) - plane->dist;
    *t2 = CM_Dot(plane->normal, p2.p) - plane->dist;
    *h = tw->isPoint ? CM_TRACE_BACKOFF : tw->boundingRadius + CM_TRACE_BACKOFF;
  }
}
}  // namespace

// Walks the map's plane tree, near side first. Negative node numbers are leaves, stored as -1 -
// leaf: -1 is leaf 0 and -5 is leaf 4. p1 is a copy because the loop moves it forward past each
// split, while the end stays fixed.
void CM_TraceTreeNode(TraceWork* tw, int32_t node, const TracePoint& start, const TracePoint& end, TraceResult* result) {
  TracePoint p1 = start;
  const TracePoint& p2 = end;
  const ClipMap& map = cm();
  while (node >= 0) {
    const ClipNode& n = map.nodes[node];
    float t1, t2, h;
    PlaneDistances(tw, n.plane, p1, p2, &t1, &t2, &h);
    if (std::min(t1, t2) >= h) {
      node = n.children[0];
      continue;
    }
    if (std::max(t1, t2) <= -h) {
      node = n.children[1];
      continue;
    }
    if (p1.p[3] >= result->fraction) return;
    int side;
    float f1, f2;
    SplitSegment(t1, t2, h, &side, &f1, &f2);
    CM_TraceTreeNode(tw, n.children[side], p1, Lerp(p1, p2, f1), result);
    p1 = Lerp(p1, p2, std::max(f2, 0.0f));
    node = n.children[1 - side];
  }
  CM_TraceLeaf(tw, &map.leafs[-1 - node], result);
}

// ---------------------------------------------------------------- position tests

namespace {

// Tests whether the mover overlaps the brush where it stands. When result->positionTest is set,
// result->normal receives a push-out vector whose length is the depth plus the backoff, not a unit
// normal.
void PositionTestBrush(TraceWork* tw, uint32_t b, TraceResult* result) {
  const ClipBrushSet& set = *tw->brushSet;
  const int32_t contents = set.brushContents[b];
  if (!(contents & tw->contents)) return;
  const Bounds& bounds = set.brushBounds[b];
  const Bounds& swept = tw->sweptBounds;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(swept.midPoint[i] - bounds.midPoint[i]) >= swept.halfSize[i] + bounds.halfSize[i]) return;
  }
  const ClipBrush& brush = set.brushes[b];
  const float* start = tw->extents.start;
  for (uint32_t k = 0; k < brush.numSides; ++k) {
    const ClipPlane* plane = brush.sides[k].plane;
    if (CM_Dot(plane->normal, start) - (SideSupport(tw, plane->normal) + plane->dist) > 0.0f) return;
  }
  if (brush.glassPieceIndex && !CM_GlassBlocks(tw, brush.glassPieceIndex)) return;
  result->allSolid = 1;
  result->startSolid = 1;
  result->fraction = 0.0f;
  result->surfaceFlags = 0;
  result->contents = contents;
  result->hitType = TRACE_HITTYPE_ENTITY;
  result->hitId = ENTITYNUM_WORLD;
  if (!result->positionTest) return;
  // The smallest push out of the brush: its box faces first, then its sides.
  float delta[3], over[3];
  for (int i = 0; i < 3; ++i) {
    delta[i] = swept.midPoint[i] - bounds.midPoint[i];
    over[i] = swept.halfSize[i] + bounds.halfSize[i] - std::fabs(delta[i]);
  }
  float best;
  float* out = result->normal;
  out[0] = out[1] = out[2] = 0.0f;
  // Picks the axis with the least overlap. Overlaps of 5, 3 and 8 choose y with a depth of 3, and
  // the push points from the brush's centre towards the mover. Equal x and y overlaps go to x, and
  // z wins just when it is strictly the smallest.
  if (over[2] < std::min(over[0], over[1])) {
    best = over[2];
    out[2] = (over[2] + CM_TRACE_BACKOFF) * CM_Sign(delta[2]);
  } else if (over[0] > over[1]) {
    best = over[1];
    out[1] = (over[1] + CM_TRACE_BACKOFF) * CM_Sign(delta[1]);
  } else {
    best = over[0];
    out[0] = (over[0] + CM_TRACE_BACKOFF) * CM_Sign(delta[0]);
  }
  for (uint32_t k = 0; k < brush.numSides; ++k) {
    const ClipPlane* plane = brush.sides[k].plane;
    // This is the side distance tested above with its sign turned, so it is not negative here. A
    // side replaces the box face when its push is strictly shorter.
    const float depth = SideSupport(tw, plane->normal) + plane->dist - CM_Dot(plane->normal, start);
    if (depth < best) {
      best = depth;
      for (int i = 0; i < 3; ++i) out[i] = plane->normal[i] * (depth + CM_TRACE_BACKOFF);
    }
  }
}

void PositionTestLeafBrushNode(TraceWork* tw, int32_t index, TraceResult* result) {
  const LeafBrushNode* nodes = Nodes(tw);
  for (;;) {
    const LeafBrushNode& node = nodes[index];
    if (!(node.contents & tw->contents)) return;
    if (node.leafBrushCount > 0) {
      for (int32_t i = 0; i < node.leafBrushCount && !result->allSolid; ++i) {
        PositionTestBrush(tw, node.data.leaf.brushes[i], result);
      }
      return;
    }
    if (node.leafBrushCount < 0) {
      PositionTestLeafBrushNode(tw, index + 1, result);
      if (result->allSolid) return;
    }
    const int a = node.axis;
    const float c = tw->sweptBounds.midPoint[a];
    const float h = tw->sweptBounds.halfSize[a];
    const float dist = node.data.children.dist;
    // The standing box is compared with the split directly. With dist 100, centre 120 and half
    // size 16, the box spans 104 to 136 and goes to child 0 alone. A box that reaches the plane
    // visits both children, stopping once one of them reports solid.
    if (dist < c - h) {
      index += node.data.children.childOffset[0];
    } else if (dist <= c + h) {
      PositionTestLeafBrushNode(tw, index + node.data.children.childOffset[0], result);
      if (result->allSolid) return;
      index += node.data.children.childOffset[1];
    } else {
      index += node.data.children.childOffset[1];
    }
  }
}

void CollectLeaves(const Bounds* box, int32_t node, uint16_t* list, int32_t capacity, int32_t* count, bool* overflow) {
  const ClipMap& map = cm();
  while (node >= 0) {
    const ClipNode& n = map.nodes[node];
    const float* normal = n.plane->normal;
    const float e = CM_Dot(normal, box->midPoint) - n.plane->dist;
    // The box's half extent along the normal, less a small tolerance: a box that just touches the
    // plane, or crosses it by under 0.001, goes to one side instead of both.
    const float c = std::fabs(normal[0]) * box->halfSize[0] + std::fabs(normal[1]) * box->halfSize[1] +
                    std::fabs(normal[2]) * box->halfSize[2] - 0.001f;
    if (e > c) {
      node = n.children[0];
    } else if (e < -c) {
      node = n.children[1];
    } else {
      CollectLeaves(box, n.children[0], list, capacity, count, overflow);
      node = n.children[1];
    }
  }
  // Once the list is full, further leaves are dropped and flagged, and those already gathered stay
  // valid.
  if (*count < capacity) {
    list[(*count)++] = static_cast<uint16_t>(-1 - node);
  } else {
    *overflow = true;
  }
}

}  // namespace

// The return value never exceeds capacity, so a full list alone does not show whether leaves were
// dropped; overflow does. A map without nodes yields an empty list.
int32_t CM_CollectLeavesInBox(const Bounds* box, uint16_t* list, int32_t capacity, bool* overflow) {
  int32_t count = 0;
  *overflow = false;
  if (cm().numNodes) CollectLeaves(box, 0, list, capacity, &count, overflow);
  return count;
}

namespace {

// Boxes that share just a face count as touching, unlike in the position test, where contact is
// not overlap.
bool BoxesTouch(const Bounds& a, const Bounds& b) {
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(a.midPoint[i] - b.midPoint[i]) > a.halfSize[i] + b.halfSize[i]) return false;
  }
  return true;
}

// Every brush under the node, whatever side of its splits: a leaf's brush tree is small.
bool LeafBrushNodeClear(const ClipBrushSet& set, int32_t index, const Bounds& box, int32_t contentMask) {
  const LeafBrushNode& node = set.leafBrushNodes[index];
  if (!(node.contents & contentMask)) return true;
  if (node.leafBrushCount > 0) {
    for (int32_t i = 0; i < node.leafBrushCount; ++i) {
      const uint16_t b = node.data.leaf.brushes[i];
      if ((set.brushContents[b] & contentMask) && BoxesTouch(set.brushBounds[b], box)) return false;
    }
    return true;
  }
  if (node.leafBrushCount < 0 && !LeafBrushNodeClear(set, index + 1, box, contentMask)) return false;
  return LeafBrushNodeClear(set, index + node.data.children.childOffset[0], box, contentMask) &&
         LeafBrushNodeClear(set, index + node.data.children.childOffset[1], box, contentMask);
}

}  // namespace

// A cautious test on bounding boxes alone. True means no matching brush or terrain box found
// touches the box; false may also come from a brush whose sides would have cleared it.
bool CM_BoxClearOfWorld(const Bounds* box, int32_t contentMask) {
  const ClipMap& map = cm();
  if (!map.numNodes) return true;
  constexpr int32_t kMaxLeaves = 64;
  uint16_t leaves[kMaxLeaves];
  bool overflow = false;
  const int32_t count = CM_CollectLeavesInBox(box, leaves, kMaxLeaves, &overflow);
  // Leaves beyond the list were not looked at, so the box cannot be called clear.
  if (overflow) return false;
  const ClipBrushSet& set = map.brushSetData;
  for (int32_t i = 0; i < count; ++i) {
    const ClipLeaf& leaf = map.leafs[leaves[i]];
    if ((leaf.brushContents & contentMask) && BoxesTouch(leaf.bounds, *box) &&
        !LeafBrushNodeClear(set, leaf.leafBrushNode, *box, contentMask)) {
      return false;
    }
    if (leaf.terrainContents & contentMask) {
      for (uint32_t k = 0; k < leaf.collAabbCount; ++k) {
        const CollisionAabbNode& node = map.aabbTrees[leaf.firstCollAabbIndex + k];
        // A negative half size would shrink the reach in BoxesTouch, so the magnitude is taken.
        const Bounds nodeBounds{{node.midPoint[0], node.midPoint[1], node.midPoint[2]},
                                {std::fabs(node.halfSize[0]), std::fabs(node.halfSize[1]),
                                 std::fabs(node.halfSize[2])}};
        if (BoxesTouch(nodeBounds, *box)) return false;
      }
    }
  }
  return true;
}

// The leaf's bounds gate the brush test and not the terrain one, which still runs when the boxes
// are apart, unless a brush was already solid.
void CM_PositionTestLeaf(TraceWork* tw, const ClipLeaf* leaf, TraceResult* result) {
  if (leaf->brushContents & tw->contents) {
    bool apart = false;
    for (int i = 0; i < 3; ++i) {
      if (std::fabs(tw->sweptBounds.midPoint[i] - leaf->bounds.midPoint[i]) >=
          tw->sweptBounds.halfSize[i] + leaf->bounds.halfSize[i]) {
        apart = true;
      }
    }
    if (!apart) PositionTestLeafBrushNode(tw, leaf->leafBrushNode, result);
    if (result->allSolid) return;
  }
  if (leaf->terrainContents & tw->contents) CM_PositionTestLeafTriangles(tw, leaf, result);
}

void CM_PositionTestWorld(TraceWork* tw, TraceResult* result) {
  if (result->allSolid) return;
  Bounds box;
  for (int i = 0; i < 3; ++i) {
    box.midPoint[i] = tw->extents.start[i];
    box.halfSize[i] = tw->size[i] + 1.0f;
  }
  uint16_t leaves[kMaxPositionLeaves];
  bool overflow;
  const int32_t count = CM_CollectLeavesInBox(&box, leaves, kMaxPositionLeaves, &overflow);
  // Must be set before the leaf tests, which read brushes, bounds and the brush tree through
  // tw->brushSet.
  tw->brushSet = &cm().brushSetData;
  for (int32_t i = 0; i < count && !result->allSolid; ++i) CM_PositionTestLeaf(tw, &cm().leafs[leaves[i]], result);
}

// ---------------------------------------------------------------- sight tests

int32_t CM_SightBrush(TraceWork* tw, uint32_t b) {
  // Returns 0 when the line is clear of this brush, the brush number plus 1 when a brush of the
  // map's own set blocks it, and -1 for one of another set. The added 1 keeps brush 0 apart from
  // "clear".
  const ClipBrushSet& set = *tw->brushSet;
  if (!(set.brushContents[b] & tw->contents)) return 0;
  const Bounds& bounds = set.brushBounds[b];
  const TraceExtents& ex = tw->extents;
  float lo = 0.0f, hi = 1.0f;
  for (int i = 0; i < 3; ++i) {
    const float s = CM_Sign(tw->delta[i]);
    const float u = (ex.midPoint[i] - bounds.midPoint[i]) * s;
    const float v = ex.halfDeltaAbs[i] - tw->radiusOffset[i] - bounds.halfSize[i];
    if (u + v > 0.0f) {
      const float t = (2.0f * ex.halfDeltaAbs[i] - (u + v)) * ex.invDeltaAbs[i];
      if (lo >= t) return 0;
      hi = std::min(hi, t);
    }
    if (v - u > 0.0f) {
      // Compares the entry with hi by multiplying instead of dividing: the brush is missed if it
      // is entered no earlier than it is left.
      if (2.0f * ex.halfDeltaAbs[i] * hi <= v - u - CM_TRACE_BACKOFF) return 0;
      lo = std::max(lo, (v - u - CM_TRACE_BACKOFF) * ex.invDeltaAbs[i]);
    }
  }
  const ClipBrush& brush = set.brushes[b];
  for (uint32_t k = 0; k < brush.numSides; ++k) {
    const ClipPlane* plane = brush.sides[k].plane;
    const float e = std::fabs(tw->offset[2] * plane->normal[2]) + tw->radius + plane->dist;
    const float D = CM_Dot(plane->normal, ex.start) - e;
    const float E = CM_Dot(plane->normal, ex.end) - e;
    if (D > 0.0f) {
      if (E > 0.0f) return 0;
      // Sides narrow the same interval: D = 5 and E = -15 raise lo to 0.25. The brush blocks if
      // some stretch between lo and hi remains after the last side.
      lo = std::max(lo, D / (D - E));
    } else if (E > 0.0f) {
      hi = std::min(hi, D / (D - E));
    }
    if (lo >= hi) return 0;
  }
  if (brush.glassPieceIndex && !CM_GlassBlocks(tw, brush.glassPieceIndex)) return 0;
  return tw->brushSet == &cm().brushSetData ? static_cast<int32_t>(b) + 1 : -1;
}

namespace {

int32_t SightBrushList(TraceWork* tw, const uint16_t* brushes, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (const int32_t code = CM_SightBrush(tw, brushes[i])) return code;
  }
  return 0;
}

// The same descent as the trace, but the first blocker ends it. No best fraction is kept, so there
// is no cut-off by p[3], and the code returned need not belong to the nearest brush.
int32_t SightLeafBrushNode(TraceWork* tw, int32_t index, TracePoint p1, const TracePoint& p2) {
  const LeafBrushNode* nodes = Nodes(tw);
  for (;;) {
    const LeafBrushNode& node = nodes[index];
    if (!(node.contents & tw->contents)) return 0;
    if (node.leafBrushCount > 0) return SightBrushList(tw, node.data.leaf.brushes, node.leafBrushCount);
    if (node.leafBrushCount < 0) {
      if (const int32_t code = SightLeafBrushNode(tw, index + 1, p1, p2)) return code;
    }
    const int a = node.axis;
    const float h = tw->size[a] + CM_TRACE_BACKOFF - node.data.children.range;
    const float t1 = p1.p[a] - node.data.children.dist;
    const float t2 = p2.p[a] - node.data.children.dist;
    if (std::min(t1, t2) >= h) {
      index += node.data.children.childOffset[0];
      continue;
    }
    if (std::max(t1, t2) <= -h) {
      index += node.data.children.childOffset[1];
      continue;
    }
    int side;
    float f1, f2;
    SplitSegment(t1, t2, h, &side, &f1, &f2);
    if (const int32_t code = SightLeafBrushNode(tw, index + node.data.children.childOffset[side], p1, Lerp(p1, p2, f1))) {
      return code;
    }
    p1 = Lerp(p1, p2, std::max(f2, 0.0f));
    index += node.data.children.childOffset[1 - side];
  }
}

}  // namespace

int32_t CM_SightLeafBrushes(TraceWork* tw, const ClipLeaf* leaf) {
  const TracePoint p1{{tw->extents.start[0], tw->extents.start[1], tw->extents.start[2], 0.0f}};
  const TracePoint p2{{tw->extents.end[0], tw->extents.end[1], tw->extents.end[2], 1.0f}};
  return SightLeafBrushNode(tw, leaf->leafBrushNode, p1, p2);
}

namespace {

int32_t SightLeaf(TraceWork* tw, const ClipLeaf* leaf) {
  if (leaf->brushContents & tw->contents) {
    Bounds widened = leaf->bounds;
    for (int i = 0; i < 3; ++i) widened.halfSize[i] += tw->size[i];
    if (!CM_TraceMissesBounds(&tw->extents, &widened, 1.0f)) {
      if (const int32_t code = CM_SightLeafBrushes(tw, leaf)) return code;
    }
  }
  if (leaf->terrainContents & tw->contents) {
    for (uint32_t i = 0; i < leaf->collAabbCount; ++i) {
      TraceResult local;
      CM_ResetTraceResult(&local);
      CM_TraceAabbTree(tw, leaf->firstCollAabbIndex + i, &local);
      if (local.fraction < 1.0f) {
        if (tw->brushSet != &cm().brushSetData) return -1;
        // Terrain codes follow the brush codes. With 500 brushes, whose codes are 1 to 500, a
        // first tree index of 20 and i = 3 the result is 524.
        return static_cast<int32_t>(tw->brushSet->brushCount) + leaf->firstCollAabbIndex + static_cast<int32_t>(i) + 1;
      }
    }
  }
  return 0;
}

}  // namespace

// Returns the first blocking code met, or 0 once all leaves the line reaches are clear. The near
// part is searched first, and its code ends the walk before the far part is visited.
int32_t CM_SightTreeNode(TraceWork* tw, int32_t node, const TracePoint& start, const TracePoint& end) {
  TracePoint p1 = start;
  const TracePoint& p2 = end;
  const ClipMap& map = cm();
  while (node >= 0) {
    const ClipNode& n = map.nodes[node];
    float t1, t2, h;
    PlaneDistances(tw, n.plane, p1, p2, &t1, &t2, &h);
    if (std::min(t1, t2) >= h) {
      node = n.children[0];
      continue;
    }
    if (std::max(t1, t2) <= -h) {
      node = n.children[1];
      continue;
    }
    int side;
    float f1, f2;
    SplitSegment(t1, t2, h, &side, &f1, &f2);
    if (const int32_t code = CM_SightTreeNode(tw, n.children[side], p1, Lerp(p1, p2, f1))) return code;
    p1 = Lerp(p1, p2, std::max(f2, 0.0f));
    node = n.children[1 - side];
  }
  return SightLeaf(tw, &map.leafs[-1 - node]);
}
