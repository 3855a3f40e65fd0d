// Trigger hulls (a box cut by slabs) against capsules at rest and in motion, trigger contents at
// a point, and the brush contents at a point of the world or of an inline model.
#include <cmath>
#include <cstdint>

#include "collision/cm_trace_work.h"
#include "core/math.h"

namespace {

// Decides whether a capsule, at rest or moving, meets a trigger hull, and which contents lie at a
// point. Capsule queries reduce the shape to a centre, a radius, a half-segment and half the
// movement, relative to the trigger's origin, then reject hulls by box before testing their slabs.
// Moving capsules narrow a time interval slab by slab and touch the hull if some of it remains.
// Point queries need no shape and test bounds and planes directly, after a walk down the trees for
// world and model brushes.
struct TriggerTestShape {
  float centre[3];
  float half[3];
  float radius;
  float halfSegment;
  float halfDelta[3];
};

// The slab's reach against the capsule: its support along the direction plus the slab.
float SlabReach(const float* n, const TriggerTestShape& s, float slabHalf) {
  return std::fabs(n[2]) * s.halfSegment + s.radius + slabHalf;
}

bool BoxesOverlap(const TriggerHull& hull, const TriggerTestShape& s) {
  for (int i = 0; i < 3; ++i) {
    if (!(std::fabs(hull.bounds.midPoint[i] - s.centre[i]) < hull.bounds.halfSize[i] + s.half[i])) return false;
  }
  return true;
}

void ThroughAxis(const float* n, const Axis3 axis, float* out) {
  // Gives the direction's component along each of the three axes.
  for (int i = 0; i < 3; ++i) out[i] = CM_Dot(n, axis[i]);
}

// Stationary tests; `touching` lets equality count as contact.
bool Within(float distance, float reach, bool touching) { return touching ? distance <= reach : distance < reach; }

bool HullHoldsStationary(const TriggerSet& set, const TriggerHull& hull, const TriggerTestShape& s, const Axis3* axis,
                         bool touching) {
  // The box test comes first because it is cheap and rules out a hull before its slabs are read.
  if (!BoxesOverlap(hull, s)) return false;
  for (uint32_t k = 0; k < hull.slabCount; ++k) {
    const TriggerSlab& slab = set.slabs[hull.firstSlab + k];
    float n[3] = {slab.dir[0], slab.dir[1], slab.dir[2]};
    if (axis) ThroughAxis(slab.dir, *axis, n);
    if (!Within(std::fabs(CM_Dot(n, s.centre) - slab.midPoint), SlabReach(n, s, slab.halfSize), touching)) return false;
  }
  if (axis) {
    for (int i = 0; i < 3; ++i) {
      const float* a = (*axis)[i];
      const float reach = std::fabs(a[2]) * s.halfSegment + s.radius + hull.bounds.halfSize[i];
      if (!Within(std::fabs(CM_Dot(s.centre, a) - hull.bounds.midPoint[i]), reach, touching)) return false;
    }
  }
  return true;
}

// An interval end kept as a ratio with a non-negative denominator.
struct Ratio {
  float num;
  float den;
};
// Compares by cross-multiplying, which keeps its sense only while both denominators are
// non-negative: 1/2 < 2/3 becomes 3 < 4. A zero denominator acts as plus or minus infinity
// according to the numerator's sign.
bool Less(const Ratio& a, const Ratio& b) { return a.num * b.den < b.num * a.den; }

void ClipSlabInterval(const float* n, float mid, float half, const TriggerTestShape& s, Ratio* enter, Ratio* exit) {
  const float b = SlabReach(n, s, half);
  const float k = CM_Dot(n, s.halfDelta);
  // Turning the slab to face the movement makes the entry time the smaller one and the denominator
  // non-negative.
  const float sign = k >= 0.0f ? 1.0f : -1.0f;
  const float a = (mid - CM_Dot(n, s.centre)) * sign;
  const float absK = std::fabs(k);
  // Times at which the capsule enters and leaves the slab: a 2, b 1 and absK 4 give 1/4 to 3/4.
  // Without movement along n the denominator is 0, so a capsule outside the slab gets an empty
  // interval and one inside leaves the interval as it was.
  const Ratio in{a - b, absK}, out{a + b, absK};
  if (Less(*enter, in)) *enter = in;
  if (Less(out, *exit)) *exit = out;
}

bool HullHoldsSwept(const TriggerSet& set, const TriggerHull& hull, const TriggerTestShape& s, const Axis3* axis) {
  if (!BoxesOverlap(hull, s)) return false;
  // Time runs from -1 at the start of the movement to 1 at its end, with 0 at the shape's centre.
  Ratio enter{-1.0f, 1.0f}, exit{1.0f, 1.0f};
  for (int i = 0; i < 3; ++i) {
    float n[3] = {0.0f, 0.0f, 0.0f};
    n[i] = 1.0f;
    const float* dir = axis ? (*axis)[i] : n;
    ClipSlabInterval(dir, hull.bounds.midPoint[i], hull.bounds.halfSize[i], s, &enter, &exit);
  }
  // The three box directions alone can empty the interval, which saves the slab loop.
  if (!Less(enter, exit)) return false;
  for (uint32_t k = 0; k < hull.slabCount; ++k) {
    const TriggerSlab& slab = set.slabs[hull.firstSlab + k];
    float n[3] = {slab.dir[0], slab.dir[1], slab.dir[2]};
    if (axis) ThroughAxis(slab.dir, *axis, n);
    ClipSlabInterval(n, slab.midPoint, slab.halfSize, s, &enter, &exit);
  }
  return Less(enter, exit);
}

}  // namespace

int32_t CM_CapsuleTouchesTrigger(const Bounds* box, uint32_t triggerModel, const float* origin, const float* angles) {
  TriggerTestShape s{};
  CM_Sub(box->midPoint, origin, s.centre);
  s.radius = box->halfSize[0];
  // The capsule's height includes its round ends: a box half-size of (15, 15, 35) gives radius 15
  // and half-segment 20.
  s.halfSegment = box->halfSize[2] - box->halfSize[0];
  Axis3 axis;
  const bool rotated = !((angles[0] == 0.0f && angles[2] == 0.0f) || s.halfSegment == 0.0f);
  if (rotated) {
    Math_AnglesToAxisFast(angles, axis);
    // The extent of a tilted capsule along an axis is the segment's share in that direction plus
    // the radius.
    for (int i = 0; i < 3; ++i) s.half[i] = std::fabs(axis[2][i]) * s.halfSegment + s.radius;
  } else {
    s.half[0] = s.half[1] = s.radius;
    s.half[2] = s.halfSegment + s.radius;
  }
  const TriggerModel* model = CM_GetTriggerModel(triggerModel);
  const TriggerSet* set = CM_GetTriggerSet(triggerModel);
  for (uint32_t h = 0; h < model->hullCount; ++h) {
    if (HullHoldsStationary(*set, set->hulls[model->firstHull + h], s, rotated ? &axis : nullptr, false)) return 1;
  }
  return 0;
}

int32_t CM_SweepTouchesTrigger(const float* start, const float* end, const Bounds* traceBounds, uint32_t triggerModel,
                               int32_t contentMask, const float* origin, const float* angles) {
  const TriggerModel* model = CM_GetTriggerModel(triggerModel);
  // The model's contents are checked before any geometry, and each hull's own contents again in
  // the loop.
  if (!(model->contents & contentMask)) return 0;
  float p1[3], p2[3];
  for (int i = 0; i < 3; ++i) {
    p1[i] = start[i] + traceBounds->midPoint[i] - origin[i];
    p2[i] = end[i] + traceBounds->midPoint[i] - origin[i];
  }
  TriggerTestShape s{};
  s.radius = traceBounds->halfSize[0];
  s.halfSegment = traceBounds->halfSize[2] - traceBounds->halfSize[0];
  const bool anyAngle = angles[0] != 0.0f || angles[1] != 0.0f || angles[2] != 0.0f;
  Axis3 axis;
  if (anyAngle) {
    Math_AnglesToAxisFast(angles, axis);
    Math_AxisWorldToLocal(p1, axis, p1);
    Math_AxisWorldToLocal(p2, axis, p2);
  }
  for (int i = 0; i < 3; ++i) {
    s.centre[i] = (p1[i] + p2[i]) * 0.5f;
    // Half the movement, measured from the middle: going from 0 to 10 gives centre 5 and
    // half-movement 5.
    s.halfDelta[i] = s.centre[i] - p1[i];
  }
  // A sphere has the same extent under any rotation, and a turn in angles[1] alone does not select
  // the rotated tests either.
  const bool rotated = anyAngle && s.halfSegment != 0.0f && (angles[0] != 0.0f || angles[2] != 0.0f);
  if (rotated) {
    for (int i = 0; i < 3; ++i) {
      // Adding half the movement makes the box cover the whole sweep, so the box test cannot
      // reject a hull that is met midway.
      s.half[i] = std::fabs(s.halfDelta[i]) + std::fabs(axis[2][i]) * s.halfSegment + s.radius;
    }
  } else {
    s.half[0] = std::fabs(s.halfDelta[0]) + s.radius;
    s.half[1] = std::fabs(s.halfDelta[1]) + s.radius;
    s.half[2] = std::fabs(s.halfDelta[2]) + s.halfSegment + s.radius;
  }
  const bool swept = CM_Dot(s.halfDelta, s.halfDelta) != 0.0f;
  const TriggerSet* set = CM_GetTriggerSet(triggerModel);
  for (uint32_t h = 0; h < model->hullCount; ++h) {
    const TriggerHull& hull = set->hulls[model->firstHull + h];
    if (!(hull.contents & contentMask)) continue;
    const Axis3* hullAxis = rotated ? &axis : nullptr;
    // A sweep without movement has no interval to narrow and uses the stationary test, with
    // equality accepted for the slabs.
    const bool contact = swept ? HullHoldsSwept(*set, hull, s, hullAxis) : HullHoldsStationary(*set, hull, s, hullAxis, true);
    if (contact) return 1;
  }
  return 0;
}

// Takes p as given, with no origin or angles applied. Each hull that holds the point adds its
// contents bits, and a point exactly on a face is outside.
int32_t CM_TriggerContentsAtPoint(uint32_t triggerModel, const float* p) {
  const TriggerModel* model = CM_GetTriggerModel(triggerModel);
  const TriggerSet* set = CM_GetTriggerSet(triggerModel);
  int32_t contents = 0;
  for (uint32_t h = 0; h < model->hullCount; ++h) {
    const TriggerHull& hull = set->hulls[model->firstHull + h];
    bool inside = true;
    for (int i = 0; i < 3 && inside; ++i) {
      inside = std::fabs(p[i] - hull.bounds.midPoint[i]) < hull.bounds.halfSize[i];
    }
    for (uint32_t k = 0; k < hull.slabCount && inside; ++k) {
      const TriggerSlab& slab = set->slabs[hull.firstSlab + k];
      inside = std::fabs(CM_Dot(slab.dir, p) - slab.midPoint) < slab.halfSize;
    }
    if (inside) contents |= hull.contents;
  }
  return contents;
}

namespace {

int32_t PointContentsLeafBrushNode(const ClipBrushSet& set, int32_t index, const float* p) {
  int32_t contents = 0;
  for (;;) {
    const LeafBrushNode& node = set.leafBrushNodes[index];
    // The count's sign selects the node's kind: positive is a leaf with brushes, zero only splits,
    // and negative splits but also has a subtree at index + 1 that must be searched on both sides.
    if (node.leafBrushCount > 0) {
      for (int32_t i = 0; i < node.leafBrushCount; ++i) {
        const uint16_t b = node.data.leaf.brushes[i];
        const Bounds& bounds = set.brushBounds[b];
        bool inside = true;
        // The bounds stand for the brush's box faces, and the side planes cut it further. Points
        // on a face count as inside in both tests.
        for (int k = 0; k < 3 && inside; ++k) inside = std::fabs(p[k] - bounds.midPoint[k]) <= bounds.halfSize[k];
        const ClipBrush& brush = set.brushes[b];
        for (uint32_t s = 0; s < brush.numSides && inside; ++s) {
          const ClipPlane* plane = brush.sides[s].plane;
          inside = CM_Dot(plane->normal, p) <= plane->dist;
        }
        if (inside) contents |= set.brushContents[b];
      }
      return contents;
    }
    if (node.leafBrushCount < 0) contents |= PointContentsLeafBrushNode(set, index + 1, p);
    // Child offsets are relative to the current node. A point exactly on the split takes offset 1:
    // with dist 64, a coordinate of 64 goes to 1 and 65 to 0.
    index += node.data.children.childOffset[node.data.children.dist >= p[node.axis] ? 1 : 0];
  }
}

}  // namespace

int32_t CM_PointContents(ClipHandle model, const float* p) {
  const ClipMap& map = cm();
  const ClipLeaf* leaf;
  const ClipBrushSet* set;
  if (model != 0) {
    const ClipModel& m = map.cmodels[model];
    leaf = &m.leaf;
    // A model without a brush set of its own uses the map's.
    set = m.brushSet ? m.brushSet : &map.brushSetData;
  } else {
    if (!map.numNodes) return 0;
    int32_t node = 0;
    // Negative numbers stand for leaves: -1 is leaf 0 and -5 is leaf 4.
    while (node >= 0) {
      const ClipNode& n = map.nodes[node];
      const ClipPlane* plane = n.plane;
      // For plane types 0 to 2 the type is also the axis, so one coordinate replaces the dot
      // product.
      const float d = plane->type < 3 ? p[plane->type] : CM_Dot(plane->normal, p);
      node = n.children[d >= plane->dist ? 0 : 1];
    }
    leaf = &map.leafs[-1 - node];
    set = &map.brushSetData;
  }
  // Index 0 means the leaf has no brushes.
  if (leaf->leafBrushNode == 0) return 0;
  for (int i = 0; i < 3; ++i) {
    if (!(std::fabs(p[i] - leaf->bounds.midPoint[i]) < leaf->bounds.halfSize[i])) return 0;
  }
  return PointContentsLeafBrushNode(*set, leaf->leafBrushNode, p);
}
