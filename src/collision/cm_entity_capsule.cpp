// Entities without a brush model collide as upright capsules of radius min(half.x, half.z); the
// trace's own shape here is a capsule of radius half.x and half-segment half.z - half.x.
#include <algorithm>
#include <cmath>

#include "collision/cm_trace.h"
#include "collision/cm_trace_work.h"
#include "core/math.h"

namespace {

// Sweeps one upright capsule against another in the entity's own space, either filling a trace
// result or answering only whether they touch. SetupEntityClip brings the trace into that space
// and fills one work record, which the later steps only read. A trace that does not move gets a
// plain overlap test. A moving one is tried against the end sphere it faces, then the cylinder
// between the ends, then an end sphere it passes on its way out. Normals found in a rotated space
// are turned back to world space before walkability is judged.
struct EntityClipWork {
  float start[3];
  float end[3];
  float radius;       // trace capsule
  float halfSegment;  // trace capsule, may be negative
  float delta[3];
  float deltaLenSq;
  float midPoint[3];
  // Half extents of the box around the whole sweep, centred on midPoint; used only for the early
  // rejection.
  float sweptHalf[3];
  // The entity capsule.
  float centre[3];
  float half[3];
  float entityRadius;
  float entityHalfSegment;
  int32_t contents;
};

bool AnglesZero(const float* a) { return a[0] == 0.0f && a[1] == 0.0f && a[2] == 0.0f; }

// Returns whether the frame was rotated (axis then filled).
bool SetupEntityClip(EntityClipWork* w, const float* start, const float* end, const Bounds* traceBounds,
                     const Bounds* entityBounds, int32_t contents, const float* origin, const float* angles,
                     Axis3 axis) {
  // Only the origin is subtracted, so the entity capsule stays at its bounds' midpoint, which need
  // not be zero.
  for (int i = 0; i < 3; ++i) {
    w->start[i] = start[i] + traceBounds->midPoint[i] - origin[i];
    w->end[i] = end[i] + traceBounds->midPoint[i] - origin[i];
  }
  const bool rotated = !AnglesZero(angles);
  // Only the two end points are turned; both capsules then stand along the entity's own z. Without
  // rotation axis stays unfilled, so a caller must check the return value before reading it.
  if (rotated) {
    Math_AnglesToAxisFast(angles, axis);
    Math_AxisWorldToLocal(w->start, axis, w->start);
    Math_AxisWorldToLocal(w->end, axis, w->end);
  }
  w->radius = traceBounds->halfSize[0];
  w->halfSegment = traceBounds->halfSize[2] - traceBounds->halfSize[0];
  CM_Sub(w->end, w->start, w->delta);
  w->deltaLenSq = CM_Dot(w->delta, w->delta);
  for (int i = 0; i < 3; ++i) {
    w->midPoint[i] = (w->start[i] + w->end[i]) * 0.5f;
    w->sweptHalf[i] = std::fabs(w->start[i] - w->midPoint[i]) + w->radius;
    w->centre[i] = entityBounds->midPoint[i];
    w->half[i] = entityBounds->halfSize[i];
  }
  // Radius plus half-segment gives halfSize[2], also when the half-segment is negative: half sizes
  // 15 across and 10 up give 15 - 5 = 10.
  w->sweptHalf[2] += w->halfSegment;
  // Taking the smaller half size keeps the entity's half-segment from going negative: 15 across
  // and 10 up give radius 10 and half-segment 0, a sphere.
  w->entityRadius = std::min(entityBounds->halfSize[0], entityBounds->halfSize[2]);
  w->entityHalfSegment = entityBounds->halfSize[2] - w->entityRadius;
  w->contents = contents;
  return rotated;
}

void SetContact(const EntityClipWork* w, const float* normal, float fraction, TraceResult* result) {
  result->fraction = fraction;
  result->normal[0] = normal[0];
  result->normal[1] = normal[1];
  result->normal[2] = normal[2];
  result->contents = w->contents;
  result->surfaceFlags = 0;
  result->walkable = 0;
}

// Normalises the first n components and leaves the others of out alone. A zero vector, as when the
// start lies on the centre, stays zero instead of being divided by zero.
void Normalise(const float* v, int n, float* out) {
  float sq = 0.0f;
  for (int i = 0; i < n; ++i) sq += v[i] * v[i];
  float len = std::sqrt(sq);
  if (len == 0.0f) len = 1.0f;
  for (int i = 0; i < n; ++i) out[i] = v[i] / len;
}

// Tests the start position only. Two upright segments are nearest either at a pair of ends or,
// where their heights overlap, straight across. The comparison is strict, so shapes that just
// touch do not overlap here, while the moving tests count distance R as contact.
bool CapsulesOverlap(const EntityClipWork* w) {
  const float R = w->entityRadius + w->radius;
  const float dx = w->start[0] - w->centre[0], dy = w->start[1] - w->centre[1];
  const float q = dx * dx + dy * dy;
  const float entityEnds[2] = {w->centre[2] + w->entityHalfSegment, w->centre[2] - w->entityHalfSegment};
  const float traceEnds[2] = {w->start[2] + w->halfSegment, w->start[2] - w->halfSegment};
  bool overlap = false;
  for (float e : entityEnds) {
    for (float t : traceEnds) {
      const float gap = e - t;
      if (R * R > q + gap * gap) overlap = true;
    }
  }
  // The heights overlap when the centres are no further apart than the two half-segments together;
  // then the horizontal distance alone decides.
  if (w->halfSegment + w->entityHalfSegment >= std::fabs(w->start[2] - w->centre[2]) && R * R > q) overlap = true;
  return overlap;
}

void CapsuleOverlapsCapsule(const EntityClipWork* w, TraceResult* result) {
  if (!CapsulesOverlap(w)) return;
  result->allSolid = 1;
  result->startSolid = 1;
  result->fraction = 0.0f;
  result->surfaceFlags = 0;
}

// A sphere swept from p1 to p2 against a sphere at c; true on contact.
bool ClipCapsuleSpheres(const EntityClipWork* w, const float* p1, const float* p2, const float* c, TraceResult* result) {
  const float R = w->entityRadius + w->radius;
  float v[3], n[3];
  CM_Sub(p1, c, v);
  const float vv = CM_Dot(v, v);
  Normalise(v, 3, n);
  // Already in contact at the start: the fraction becomes 0 whatever the result held. If the end
  // is inside as well, so is the whole path, since a sphere is convex.
  if (vv <= R * R) {
    SetContact(w, n, 0.0f, result);
    result->startSolid = 1;
    float e[3];
    CM_Sub(p2, c, e);
    if (CM_Dot(e, e) <= R * R) result->allSolid = 1;
    return true;
  }
  // A path moving away from the centre or square to it cannot come nearer. Past this test f is
  // negative, so the division by it below is defined.
  const float f = CM_Dot(v, w->delta);
  if (f >= 0.0f) return false;
  const float disc = f * f - w->deltaLenSq * (vv - R * R);
  if (disc < 0.0f) return false;
  // The smaller root of |v + t * delta| = R, pulled along by the backoff turned into a fraction of
  // the path. With v = (10,0,0), R = 4 and delta = (-12,0,0): f = -120, disc = 14400 - 144 * 84 =
  // 2304, so the root is (120 - 48) / 144 = 0.5 and the backoff term is CM_TRACE_BACKOFF / -12.
  const float t = (-f - std::sqrt(disc)) / w->deltaLenSq + CM_TRACE_BACKOFF * std::sqrt(vv) / f;
  if (!(t < result->fraction)) return false;
  SetContact(w, n, std::max(t, 0.0f), result);
  return true;
}

// The same quadratic in x and y only, followed by a height check. The cylinder spans only the
// heights where the two segments face each other; contacts beyond reach are left to the end
// spheres.
bool ClipCapsuleCylinder(const EntityClipWork* w, TraceResult* result) {
  const float R = w->entityRadius + w->radius;
  const float reach = w->entityHalfSegment + w->halfSegment;
  const float v[2] = {w->start[0] - w->centre[0], w->start[1] - w->centre[1]};
  const float vv = v[0] * v[0] + v[1] * v[1];
  float n[3] = {0.0f, 0.0f, 0.0f};
  Normalise(v, 2, n);
  if (vv <= R * R) {
    if (std::fabs(w->start[2] - w->centre[2]) > reach) return false;
    SetContact(w, n, 0.0f, result);
    result->startSolid = 1;
    // All solid only when the end lies in the cylinder too, across as well as up.
    const float e[2] = {w->end[0] - w->centre[0], w->end[1] - w->centre[1]};
    if (reach >= std::fabs(w->end[2] - w->centre[2]) && e[0] * e[0] + e[1] * e[1] <= R * R) result->allSolid = 1;
    return true;
  }
  const float f = w->delta[0] * v[0] + w->delta[1] * v[1];
  // A purely vertical path has f = 0 and leaves here, which also keeps dd from being zero in the
  // division below.
  if (f >= 0.0f) return false;
  const float dd = w->delta[0] * w->delta[0] + w->delta[1] * w->delta[1];
  const float disc = f * f - dd * (vv - R * R);
  if (disc < 0.0f) return false;
  const float A = CM_TRACE_BACKOFF * std::sqrt(vv) / f;
  const float t = (-f - std::sqrt(disc)) / dd + A;
  if (!(t < result->fraction)) return false;
  // The height is taken at t - A, the contact before the backoff, so the backoff cannot move a hit
  // across the cylinder's end.
  if (std::fabs((t - A) * w->delta[2] + w->start[2] - w->centre[2]) > reach) return false;
  SetContact(w, n, std::max(t, 0.0f), result);
  return true;
}

void ClipCapsuleToCapsule(const EntityClipWork* w, TraceResult* result) {
  for (int i = 0; i < 3; ++i) {
    // Boxes at least one unit apart on a single axis cannot meet, so the result stays as it was.
    if (std::fabs(w->midPoint[i] - w->centre[i]) >= w->half[i] + w->sweptHalf[i] + 1.0f) return;
  }
  const float h = w->halfSegment;
  const float b1[3] = {w->start[0], w->start[1], w->start[2] - h};
  const float t1[3] = {w->start[0], w->start[1], w->start[2] + h};
  const float b2[3] = {w->end[0], w->end[1], w->end[2] - h};
  const float t2[3] = {w->end[0], w->end[1], w->end[2] + h};
  const float et[3] = {w->centre[0], w->centre[1], w->centre[2] + w->entityHalfSegment};
  const float eb[3] = {w->centre[0], w->centre[1], w->centre[2] - w->entityHalfSegment};
  // The trace's lower sphere starts above the entity's upper one, so those two can meet first. The
  // test runs on a copy because it writes its contact at once, and that contact may still be
  // refused.
  if (b1[2] > et[2]) {
    TraceResult trial = *result;
    if (ClipCapsuleSpheres(w, b1, b2, et, &trial)) {
      const float D = trial.fraction;
      // Accepted only if the lower sphere's centre is still at or above the segment's top at
      // contact. Once it is below, the side is what gets hit, and the cylinder test decides.
      if (et[2] <= (1.0f - D) * b1[2] + D * b2[2]) {
        *result = trial;
        return;
      }
    }
    // Starting above and not descending, the trace can never come level with the cylinder.
    if (!(w->delta[2] < 0.0f)) return;
  } else if (t1[2] < eb[2]) {
    TraceResult trial = *result;
    if (ClipCapsuleSpheres(w, t1, t2, eb, &trial)) {
      const float D = trial.fraction;
      if (eb[2] >= (1.0f - D) * t1[2] + D * t2[2]) {
        *result = trial;
        return;
      }
    }
    if (!(w->delta[2] > 0.0f)) return;
  }
  if (ClipCapsuleCylinder(w, result)) return;
  // A rising trace can start beside the entity, miss the cylinder and still touch the upper end as
  // it leaves. The check on b1 keeps out a trace that started above, whose sphere was already
  // tried.
  if (et[2] < b2[2]) {
    if (et[2] >= b1[2]) ClipCapsuleSpheres(w, b1, b2, et, result);
  } else if (eb[2] > t2[2] && eb[2] <= t1[2]) {
    ClipCapsuleSpheres(w, t1, t2, eb, result);
  }
}

// The boolean twins of the clip: contact as soon as the shapes overlap or meet before the end.
bool SightCapsuleSpheres(const EntityClipWork* w, const float* p1, const float* c) {
  const float R = w->entityRadius + w->radius;
  float v[3];
  CM_Sub(p1, c, v);
  const float vv = CM_Dot(v, v);
  if (vv <= R * R) return true;
  const float f = CM_Dot(v, w->delta);
  if (f >= 0.0f) return false;
  const float disc = f * f - w->deltaLenSq * (vv - R * R);
  if (disc < 0.0f) return false;
  // Contact counts only before the end of the path, there being no earlier hit to compare with.
  return (-f - std::sqrt(disc)) / w->deltaLenSq + CM_TRACE_BACKOFF * std::sqrt(vv) / f < 1.0f;
}

bool SightCapsuleCylinder(const EntityClipWork* w) {
  const float R = w->entityRadius + w->radius;
  const float reach = w->entityHalfSegment + w->halfSegment;
  const float v[2] = {w->start[0] - w->centre[0], w->start[1] - w->centre[1]};
  const float vv = v[0] * v[0] + v[1] * v[1];
  if (vv <= R * R) return std::fabs(w->start[2] - w->centre[2]) <= reach;
  const float f = w->delta[0] * v[0] + w->delta[1] * v[1];
  if (f >= 0.0f) return false;
  const float dd = w->delta[0] * w->delta[0] + w->delta[1] * w->delta[1];
  const float disc = f * f - dd * (vv - R * R);
  if (disc < 0.0f) return false;
  const float A = CM_TRACE_BACKOFF * std::sqrt(vv) / f;
  const float t = (-f - std::sqrt(disc)) / dd + A;
  return t < 1.0f && std::fabs((t - A) * w->delta[2] + w->start[2] - w->centre[2]) <= reach;
}

bool SightCapsuleToCapsule(const EntityClipWork* w) {
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(w->midPoint[i] - w->centre[i]) >= w->half[i] + w->sweptHalf[i] + 1.0f) return false;
  }
  const float h = w->halfSegment;
  const float b1[3] = {w->start[0], w->start[1], w->start[2] - h};
  const float t1[3] = {w->start[0], w->start[1], w->start[2] + h};
  const float b2z = w->end[2] - h, t2z = w->end[2] + h;
  const float et[3] = {w->centre[0], w->centre[1], w->centre[2] + w->entityHalfSegment};
  const float eb[3] = {w->centre[0], w->centre[1], w->centre[2] - w->entityHalfSegment};
  if (b1[2] > et[2]) {
    // No height check is needed here, unlike in the clip: any contact answers the question,
    // whichever part is hit.
    if (SightCapsuleSpheres(w, b1, et)) return true;
    if (!(w->delta[2] < 0.0f)) return false;
  } else if (t1[2] < eb[2]) {
    if (SightCapsuleSpheres(w, t1, eb)) return true;
    if (!(w->delta[2] > 0.0f)) return false;
  }
  if (SightCapsuleCylinder(w)) return true;
  if (et[2] < b2z) return et[2] >= b1[2] && SightCapsuleSpheres(w, b1, et);
  if (eb[2] > t2z && eb[2] <= t1[2]) return SightCapsuleSpheres(w, t1, eb);
  return false;
}

}  // namespace

// Narrows a result that is already filled in: a contact along the path counts only if it comes
// before result->fraction, so one result can be passed over several entities.
void CM_ClipTraceToBoxAt(TraceResult* result, const float* start, const float* end, const Bounds* traceBounds,
                         const Bounds* entityBounds, int32_t contents, const float* origin, const float* angles) {
  EntityClipWork w;
  Axis3 axis;
  const bool rotated = SetupEntityClip(&w, start, end, traceBounds, entityBounds, contents, origin, angles, axis);
  const float before = result->fraction;
  // Besides picking the overlap test, this keeps a zero deltaLenSq out of the sphere test's
  // division.
  if (w.deltaLenSq == 0.0f) {
    CapsuleOverlapsCapsule(&w, result);
    return;
  }
  ClipCapsuleToCapsule(&w, result);
  // A lower fraction means this clip wrote a normal in entity space. It must be turned before the
  // next line, which judges the world's up direction.
  if (rotated && result->fraction < before) Math_AxisLocalToWorld(result->normal, axis, result->normal);
  if (!result->walkable && !result->startSolid) result->walkable = result->normal[2] >= 0.7f;
}

void CM_TraceBoxAt(TraceResult* result, const float* start, const float* end, const Bounds* traceBounds,
                   const Bounds* entityBounds, int32_t contents, const float* origin, const float* angles) {
  CM_ResetTraceResult(result);
  CM_ClipTraceToBoxAt(result, start, end, traceBounds, entityBounds, contents, origin, angles);
}

// Returns 1 when the path touches the capsule and 0 when it is clear. No normal or contents are
// reported, hence the zero contents and the unused rotation flag.
int32_t CM_SightBoxAt(const float* start, const float* end, const Bounds* traceBounds, const Bounds* entityBounds,
                      const float* origin, const float* angles) {
  EntityClipWork w;
  Axis3 axis;
  SetupEntityClip(&w, start, end, traceBounds, entityBounds, 0, origin, angles, axis);
  // A trace that does not move asks only whether it overlaps, as its clip does.
  if (w.deltaLenSq == 0.0f) return CapsulesOverlap(&w) ? 1 : 0;
  return SightCapsuleToCapsule(&w) ? 1 : 0;
}

// Works in a local copy, so out may be the same array as point.
void CM_PointToEntitySpace(const float* point, const float* origin, const float* angles, float* out) {
  float p[3];
  CM_Sub(point, origin, p);
  if (!AnglesZero(angles)) {
    Axis3 axis;
    Math_AnglesToAxisFast(angles, axis);
    Math_AxisWorldToLocal(p, axis, p);
  }
  out[0] = p[0];
  out[1] = p[1];
  out[2] = p[2];
}

// Expects the point in entity space. The height beyond the segment counts as dz: with half sizes
// 15 and 36 the half-segment is 21, so a point 30 above the centre has dz = 9 and is inside up to
// 12 across.
int32_t CM_PointInEntityCapsule(const Bounds* entityBounds, int32_t contents, const float* point) {
  const float radius = std::min(entityBounds->halfSize[0], entityBounds->halfSize[2]);
  const float halfSegment = entityBounds->halfSize[2] - radius;
  const float dx = point[0] - entityBounds->midPoint[0];
  const float dy = point[1] - entityBounds->midPoint[1];
  const float dz = std::max(std::fabs(point[2] - entityBounds->midPoint[2]) - halfSegment, 0.0f);
  return dx * dx + dy * dy + dz * dz <= radius * radius ? contents : 0;
}
