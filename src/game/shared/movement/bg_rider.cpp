// Body-position checks for the riders of movers.
#include "game/shared/movement/bg_rider.h"

#include <algorithm>
#include <cmath>

#include "core/math.h"
#include "game/shared/movement/bg_mantle.h"
#include "game/shared/movement/bg_pmove.h"

namespace {

// Sizes the blocker arrays and also limits the passes. Each pass stores at most one blocker, so
// the arrays cannot overflow.
constexpr int32_t kMaxBlockers = 3;

// Traces the query's box with its content mask through the callbacks of its side, so client and
// server run the same code against their own worlds.
void SideTrace(const BodyPositionQuery* q, TraceResult* r, const float* start, const float* end, int32_t pass,
               bool modelOnly = false) {
  uint8_t options[3] = {static_cast<uint8_t>(modelOnly ? 1 : 0),
                        static_cast<uint8_t>((q->player->statusFlags & PS_STATUS_TRACE_OPTION) ? 1 : 0), 0};
  g_entitySideCallbacks[q->side].trace(r, start, end, &q->box, pass, q->contentMask, options);
}

// Traces against the mover's model alone, at a pose the caller chooses. That lets a caller test
// the old origin together with the new angles.
void ModelTrace(const BodyPositionQuery* q, TraceResult* r, const float* start, const float* end, const float* origin,
                const float* angles, const uint8_t* flags = nullptr) {
  CM_TraceInlineModelAt(r, start, end, &q->box, static_cast<ClipHandle>(q->moverModel), q->contentMask, origin, angles,
                        flags);
}

void EndPoint(const float* start, const float* end, float fraction, float* out) {
  for (int32_t i = 0; i < 3; ++i) out[i] = start[i] + (end[i] - start[i]) * fraction;
}

// The point in the mover's old frame placed back into its new frame.
void RigidTransform(const BodyPositionQuery* q, const float* point, float* out) {
  Axis3 oldAxis, newAxis;
  Math_AnglesToAxis(q->moverOldAngles, oldAxis);
  Math_AnglesToAxis(q->moverAngles, newAxis);
  float rel[3], local[3], world[3];
  Math_Vec3Sub(point, q->moverOldOrigin, rel);
  Math_AxisWorldToLocal(rel, oldAxis, local);
  Math_AxisLocalToWorld(local, newAxis, world);
  Math_Vec3Add(q->moverOrigin, world, out);
}

bool Mantling(const PlayerState* ps) { return (ps->moveFlags & MOVEF_MANTLE) != 0; }

}  // namespace

// Traces 0.002 units away from the rider's origin and looks only at startSolid. The result is
// therefore an entity the box already overlaps at the point, never one it would merely run into.
int32_t BG_PointBlockingEntity(BodyPositionQuery* q, const float* point, int32_t passEntity, TraceResult* out) {
  float d[3];
  Math_Vec3Sub(point, q->riderOrigin, d);
  Math_Vec3Normalize(d);
  float end[3];
  Math_Vec3MA(point, 0.002f, d, end);
  TraceResult r;
  SideTrace(q, &r, point, end, passEntity);
  if (out) *out = r;
  return r.startSolid ? CM_TraceHitEntityNum(&r) : ENTITYNUM_NONE;
}

// Tries up to four starting heights and traces each down to the same target. The array out may be
// the same as point, because point is last read before the final result is written; after a
// failure out holds the point unchanged.
bool BG_DropBodyToFloor(BodyPositionQuery* q, const float* point, float* out, int32_t passEntity, const float* direction) {
  float u[3] = {0.0f, 0.0f, 1.0f};
  if (direction) Math_Vec3Copy(direction, u);
  else BG_GetMoverUpAxis(q->player, q->side, u);
  Math_Vec3Copy(point, out);
  // An airborne body that overlaps nothing stays where it is and is not pulled to a floor.
  if (q->airborne && BG_PointBlockingEntity(q, point, passEntity, nullptr) == ENTITYNUM_NONE) return true;
  float step[3];
  // With a factor of 0.05 the starts lie 0, 5, 10 and 15 units from the point, up the axis on the
  // server and down it on the client.
  Math_Vec3Scale(u, q->dropStepFactor * 100.0f * (q->side == PMOVE_SIDE_SERVER ? 1.0f : -1.0f), step);
  float e[3];
  // The target stays 10 units below the original point, so a server start raised by 15 traces 25
  // units.
  Math_Vec3MA(point, -10.0f, u, e);
  float qpt[3];
  Math_Vec3Copy(point, qpt);
  for (int32_t attempt = 0; attempt < 4; ++attempt) {
    if (attempt > 0) Math_Vec3Add(qpt, step, qpt);
    if (BG_PointBlockingEntity(q, qpt, passEntity, nullptr) != ENTITYNUM_NONE) continue;
    TraceResult r;
    SideTrace(q, &r, qpt, e, passEntity);
    if (r.startSolid) continue;
    const float* from = qpt;
    const float* to = e;
    float stopped[3], projected[3];
    // A surface this steep is not a floor. The rest of the drop is projected onto its plane and
    // traced again from the contact point, so the body slides down along it.
    if (r.fraction < 1.0f && r.normal[2] < 0.3f) {
      EndPoint(qpt, e, r.fraction, stopped);
      float rest[3];
      Math_Vec3Sub(e, stopped, rest);
      Math_Vec3MA(e, -Math_Vec3Dot(r.normal, rest), r.normal, projected);
      SideTrace(q, &r, stopped, projected, passEntity);
      if (r.startSolid) continue;
      from = stopped;
      to = projected;
    }
    // A trace that runs free leaves out at the original point: without a floor within reach the
    // body is not lowered.
    if (r.fraction < 1.0f) EndPoint(from, to, r.fraction, out);
    return true;
  }
  return false;
}

// Works in two stages: first it finds a place while ignoring the mover, then it pushes the body
// out of the mover if they overlap. The point is written only on success, so a caller can go on
// from the old value after a failure.
bool BG_SettleBodyPosition(BodyPositionQuery* q, float* point) {
  const float up[3] = {0.0f, 0.0f, 1.0f};
  const int32_t rider = q->player->entityNumber;
  float dropped[3];
  // The mover is the pass entity here, so a failed drop means that something else is in the way,
  // and the branch steps sideways around it.
  if (!BG_DropBodyToFloor(q, point, dropped, q->moverNumber, up)) {
    float origins[kMaxBlockers][3];
    float halfX[kMaxBlockers];
    int32_t count = 0;
    float candidate[3];
    Math_Vec3Copy(point, candidate);
    for (int32_t pass = 0; pass < kMaxBlockers; ++pass) {
      const int32_t blocker = BG_PointBlockingEntity(q, candidate, q->moverNumber, nullptr);
      if (blocker == ENTITYNUM_NONE) continue;
      auto slot = g_entitySideCallbacks[q->side].entityTransform;
      EntityTransform t{};
      t.kind = 1;
      // Without the blocker's transform no way out can be computed, so a missing callback or a
      // failed call ends the attempt.
      if (!slot || !slot(q->side == PMOVE_SIDE_CLIENT ? rider : -1, blocker, &t)) return false;
      // Stays set even if a later pass finds room, which tells the caller that an entity was met.
      q->blockedByEntity = 1;
      Math_Vec3Copy(t.origin, origins[count]);
      halfX[count] = t.collisionModel ? static_cast<const Bounds*>(t.collisionModel)->halfSize[0] : 0.0f;
      // Blockers of earlier passes are kept, so a new step also takes account of those already
      // left. One met in two passes is stored twice and weighs double in the average.
      ++count;
      // The blocker overlapping most, and the way out from all of them.
      int32_t worst = 0;
      float worstOverlap = -1e30f, r = 0.0f, o = 0.0f;
      float average[3] = {0.0f, 0.0f, 0.0f};
      for (int32_t i = 0; i < count; ++i) {
        // The overlap is the sum of both half widths minus the horizontal distance: 15 + 15 at a
        // distance of 20 overlaps by 10.
        const float ri = halfX[i] + q->box.halfSize[0];
        const float oi = std::hypot(candidate[0] - origins[i][0], candidate[1] - origins[i][1]);
        if (ri - oi > worstOverlap) {
          worstOverlap = ri - oi;
          worst = i;
          r = ri;
          o = oi;
        }
        Math_Vec3Add(average, origins[i], average);
      }
      Math_Vec3Scale(average, 1.0f / static_cast<float>(count), average);
      // The vector a leads away from the average of the blockers and b towards the one overlapping
      // most. Both are level, so the side step keeps the height.
      float a[3] = {candidate[0] - average[0], candidate[1] - average[1], 0.0f};
      float b[3] = {origins[worst][0] - candidate[0], origins[worst][1] - candidate[1], 0.0f};
      Math_Vec3Normalize(a);
      Math_Vec3Normalize(b);
      const float ab = a[0] * b[0] + a[1] * b[1];
      // With one blocker a and b are opposite and the overlap is the whole way out: 10 units plus
      // the 0.125 margin bring a distance of 20 to 30.125.
      float c = worstOverlap;
      if (std::fabs(ab) <= 0.999f && r > 0.0f) {
        const float angle = std::acos(ab);
        const float sinA = std::sin(angle);
        // The law of sines gives the distance along a at which the worst blocker is r away. For o
        // 20, r 30 and a right angle it is about 22.4. The test above avoids dividing by a sine
        // near zero, and the clamp keeps asin in its domain when o exceeds r.
        c = r * std::sin(MATH_PI - angle - std::asin(std::clamp(sinA * o / r, -1.0f, 1.0f))) / sinA;
      }
      float next[3] = {candidate[0] + a[0] * (c + 0.125f), candidate[1] + a[1] * (c + 0.125f), candidate[2]};
      // Now only the rider is passed over, so the mover counts as an obstacle again and success
      // needs no further check.
      if (BG_DropBodyToFloor(q, next, dropped, rider, up)) {
        Math_Vec3Copy(dropped, point);
        return true;
      }
      Math_Vec3Copy(next, candidate);
    }
    return false;
  }
  // The first drop ignored the mover, so the place found may lie inside it; this test includes it.
  if (BG_PointBlockingEntity(q, dropped, rider, nullptr) != ENTITYNUM_NONE) {
    float push[3];
    if (!BG_TraceMoverAtPoint(q->player, q->side, dropped, &q->box, q->contentMask, push)) return false;
    // Refuses a push of nearly half the box or more on any axis: for a half size of 15 the limit
    // is 14.875.
    for (int32_t i = 0; i < 3; ++i)
      if (std::fabs(push[i]) > q->box.halfSize[i] - 0.125f) return false;
    float dir[3];
    const float length = Math_Vec3NormalizeTo(push, dir);
    float moved[3];
    Math_Vec3MA(dropped, length + 0.001f, dir, moved);
    // Drop along the direction perpendicular to the push and to its horizontal perpendicular.
    float side[3] = {-dir[1], dir[0], 0.0f};
    Math_Vec3Normalize(side);
    float downAxis[3];
    Math_Vec3Cross(dir, side, downAxis);
    // A purely vertical push has no horizontal perpendicular, so the cross product is zero and
    // plain up takes its place.
    if (Math_Vec3Normalize(downAxis) == 0.0f) Math_Vec3Set(downAxis, 0.0f, 0.0f, 1.0f);
    // BG_DropBodyToFloor expects an up direction and drops against it, so the axis must not point
    // down.
    if (downAxis[2] < 0.0f) Math_Vec3Scale(downAxis, -1.0f, downAxis);
    if (!BG_DropBodyToFloor(q, moved, dropped, rider, downAxis)) return false;
  }
  Math_Vec3Copy(dropped, point);
  return true;
}

// Tries the table's offsets in order and takes the first spot that is free. newOrigin serves as
// the base for all of them and changes only on success.
bool BG_FindFreeSpotNearby(BodyPositionQuery* q) {
  const int32_t rider = q->player->entityNumber;
  for (const float* offset : OffsetTable26) {
    float p[3];
    Math_Vec3Add(q->newOrigin, offset, p);
    if (BG_PointBlockingEntity(q, p, rider, nullptr) != ENTITYNUM_NONE) continue;
    // Lowers the chosen spot by up to 1.25 units, or until it touches something.
    float below[3] = {p[0], p[1], p[2] - 1.25f};
    TraceResult r;
    SideTrace(q, &r, p, below, rider);
    if (r.startSolid) continue;
    EndPoint(p, below, r.fraction, q->newOrigin);
    return true;
  }
  if (q->side == PMOVE_SIDE_SERVER) q->blockingEntity = BG_PointBlockingEntity(q, q->newOrigin, rider, nullptr);
  return false;
}

// Finds the direction in which the mover's surface pushes the rider. A miss yields the fallback
// and a clean hit the surface normal. A start inside the model needs a second trace of no length,
// whose normal is normalized here.
void BG_TraceRiderPath(BodyPositionQuery* q, const float* start, const float* modelOrigin, const float* modelAngles,
                       const float* fallback, float* direction) {
  TraceResult r;
  ModelTrace(q, &r, start, modelOrigin, modelOrigin, modelAngles);
  if (r.fraction == 1.0f) {
    Math_Vec3Copy(fallback, direction);
    return;
  }
  if (!r.startSolid) {
    Math_Vec3Copy(r.normal, direction);
    return;
  }
  const uint8_t test[3] = {1, 0, 0};
  ModelTrace(q, &r, start, start, modelOrigin, modelAngles, test);
  if (!r.startSolid) {
    Math_Vec3Copy(fallback, direction);
    return;
  }
  Math_Vec3NormalizeTo(r.normal, direction);
}

// Moves the rider by only that part of the mover's move that points along the touched face, so the
// rider can slip sideways instead of being carried. A failed settle resets newOrigin to the
// rider's origin, which is where the free spot search then starts.
bool BG_SlideRiderAlongMover(BodyPositionQuery* q) {
  float turned[3];
  Math_Vec3Sub(q->moverOldAngles, q->moverAngles, turned);
  float p[3];
  if (Math_Vec3LengthSq(turned) > 1e-6f) {
    float d[3] = {q->riderOrigin[0] - q->moverOldOrigin[0], q->riderOrigin[1] - q->moverOldOrigin[1], 0.0f};
    // Starts twice as far from the mover's old axis as the rider and ends 20 units inward of the
    // rider. At a distance of 30 the trace runs from 60 to 10 and stops at the turned face.
    float from[3] = {q->riderOrigin[0] + d[0], q->riderOrigin[1] + d[1], q->riderOrigin[2]};
    Math_Vec3Normalize(d);
    float to[3];
    Math_Vec3MA(q->riderOrigin, -20.0f, d, to);
    TraceResult r;
    ModelTrace(q, &r, from, to, q->moverOldOrigin, q->moverAngles);
    if (!r.startSolid && r.fraction < 1.0f) EndPoint(from, to, r.fraction, p);
    else RigidTransform(q, q->riderOrigin, p);
  } else {
    Math_Vec3Copy(q->riderOrigin, p);
  }
  float m[3];
  Math_Vec3Sub(q->moverOrigin, q->moverOldOrigin, m);
  float n[3];
  // The server measures the face after the turn, from the adjusted position; the client uses the
  // old angles and the rider's original position.
  if (q->side == PMOVE_SIDE_SERVER) BG_TraceRiderPath(q, p, q->moverOldOrigin, q->moverAngles, m, n);
  else BG_TraceRiderPath(q, q->riderOrigin, q->moverOldOrigin, q->moverOldAngles, m, n);
  n[2] = 0.0f;
  Math_Vec3Normalize(n);
  // For a move of (10, 0) and a normal of (0.6, 0.8) this is 6, so the rider shifts by (3.6, 4.8).
  // The height is left to the settling step.
  const float along = m[0] * n[0] + m[1] * n[1];
  Math_Vec3Set(q->newOrigin, p[0] + n[0] * along, p[1] + n[1] * along, p[2]);
  if (BG_SettleBodyPosition(q, q->newOrigin)) return true;
  Math_Vec3Copy(q->riderOrigin, q->newOrigin);
  return false;
}

// Goes from the least to the most intrusive placement, each step running only if the one before it
// failed. The first drop works on newOrigin in place, which a failure leaves at the rigid position
// for the settling.
bool BG_PlaceRiderAfterMove(BodyPositionQuery* q) {
  if (q->slideWithMover) return BG_SlideRiderAlongMover(q) || BG_FindFreeSpotNearby(q);
  RigidTransform(q, q->riderOrigin, q->newOrigin);
  const PlayerState* ps = q->player;
  // These riders keep the rigid position without a collision test, as a drop would pull them off
  // what holds them.
  if (Mantling(ps) || ps->moveType == MOVE_LINKED || (ps->moveFlags & MOVEF_LADDER)) return true;
  if (BG_DropBodyToFloor(q, q->newOrigin, q->newOrigin, ps->entityNumber, nullptr)) return true;
  if (BG_SettleBodyPosition(q, q->newOrigin)) return true;
  return BG_FindFreeSpotNearby(q);
}

// Reports all three angle changes through applied but turns the player only by yaw. Prone and
// mantle yaws are stored apart from the view offset, so they must turn by the same amount to stay
// aligned with it.
void BG_ApplyMoverYawToRider(PlayerState* ps, const float* angleChange, float* applied) {
  if (std::fabs(angleChange[0]) < 0.001f && std::fabs(angleChange[1]) < 0.001f && std::fabs(angleChange[2]) < 0.001f) {
    Math_Vec3Set(applied, 0.0f, 0.0f, 0.0f);
    return;
  }
  Math_Vec3Copy(angleChange, applied);
  ps->angleOffsets[1] += angleChange[1];
  if (ps->moveFlags & MOVEF_PRONE) ps->proneBodyYaw += angleChange[1];
  if (ps->moveFlags & MOVEF_MANTLE) BG_GetMantleState(ps)->yaw += angleChange[1];
}

// Rotates in place from the mover's previous orientation to its current one. The angles passed
// must already include the rotation: with yaw 90 after a turn of 90, (1, 0, 0) becomes (0, 1, 0).
void BG_RotateByMoverDelta(float* vector, const float* moverAngles, const float* moverRotation) {
  if (vector[0] == 0.0f && vector[1] == 0.0f && vector[2] == 0.0f) return;
  float oldAngles[3];
  Math_Vec3Sub(moverAngles, moverRotation, oldAngles);
  Axis3 oldAxis, newAxis;
  Math_AnglesToAxis(oldAngles, oldAxis);
  Math_AnglesToAxis(moverAngles, newAxis);
  float local[3];
  Math_AxisWorldToLocal(vector, oldAxis, local);
  Math_AxisLocalToWorld(local, newAxis, vector);
}

// Takes the mover's pose after the move and derives the old one. With the origin at (10, 0, 0), a
// move of (10, 0, 0) and a turn from yaw 0 to 90, the point (5, 0, 0) goes to (10, 5, 0).
void BG_TransformByMoverDelta(float* out, const float* point, const float* moverAngles, const float* moverRotation,
                              const float* moverOrigin, const float* moverMove) {
  float oldOrigin[3];
  Math_Vec3Sub(moverOrigin, moverMove, oldOrigin);
  float rel[3];
  Math_Vec3Sub(point, oldOrigin, rel);
  BG_RotateByMoverDelta(rel, moverAngles, moverRotation);
  Math_Vec3Add(moverOrigin, rel, out);
}
