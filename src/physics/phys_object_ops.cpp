// Reading and steering physics objects: transforms, velocities, mass, sleep, forces,
// impulses, bullet hits, jitter regions and the world hooks.
#include <cmath>
#include <cstring>

#include "core/error.h"
#include "core/math.h"
#include "physics/collide/phys_space.h"
#include "physics/phys_object.h"
#include "physics/phys_settings.h"

namespace {

// Reads and moves simulated bodies, whose stored position is the centre of mass, while callers
// mostly think in model origins. The info record's originOffset links the two: getters add it
// along the body's axes, setters take it away again. Code that teleports a body also rewrites the
// previous pose and the sweep point, so that interpolation and sweeps do not start from the old
// place. Pushes end in Phys_AddForceAtPos or Phys_AddRelTorque, which wake the body first, and
// impulses become forces through the world's step length. The last functions write the per-world
// state: jitter regions, hooks and the contents mask.
void BodyAxis(const PhysBody* body, float (*axis)[3]) {
  const float* R = body->rotation;
  for (int32_t k = 0; k < 3; ++k) {
    // Row k of the axis is column k of the rotation, whose rows lie four floats apart: axis[1][2]
    // comes from R[9].
    for (int32_t i = 0; i < 3; ++i) axis[k][i] = R[i * 4 + k];
  }
}

// position + sum of v[i] x axis row i.
void AxisWeighted(const float (*axis)[3], const float* position, const float* v, float* out) {
  for (int32_t i = 0; i < 3; ++i) out[i] = position[i] + v[0] * axis[0][i] + v[1] * axis[1][i] + v[2] * axis[2][i];
}

void AxisToQuatXyzw(const float (*axis)[3], float* q) { Math_AxisToQuat(axis, q); }

// Scales v to unit length and returns the length it had: {3, 0, 4} becomes {0.6, 0, 0.8} and
// returns 5. A zero vector stays as it is and returns 0.
float Normalize(float* v) {
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len > 0.0f) {
    for (int32_t i = 0; i < 3; ++i) v[i] /= len;
  }
  return len;
}

}  // namespace

void Phys_GetObjectPosition(const PhysBody* body, float* out) {
  for (int32_t i = 0; i < 3; ++i) out[i] = body->position[i];
}

void Phys_GetObjectAxis(const PhysBody* body, float (*axis)[3]) { BodyAxis(body, axis); }

// The origin is the centre of mass plus the offset turned by the body's axes. Unrotated at (10, 0,
// 0) with an offset of (0, 0, -2), the origin is (10, 0, -2).
void Phys_GetObjectOriginAndAxis(const PhysBody* body, float* origin, float (*axis)[3]) {
  BodyAxis(body, axis);
  AxisWeighted(axis, body->position, Phys_GetObjectInfo(body)->originOffset, origin);
}

// The same sum for a pose the caller supplies; the body gives only its offset, so its own position
// and rotation play no part.
void Phys_ObjectOriginFromAxis(const PhysBody* body, const float (*axis)[3], const float* position, float* origin) {
  AxisWeighted(axis, position, Phys_GetObjectInfo(body)->originOffset, origin);
}

// Runs the other way, from a wanted origin to the centre of mass, using the rotation the body has
// now.
void Phys_OriginToBodyPosition(const PhysBody* body, const float* origin, float* out) {
  float r[3];
  Phys_RotateVec(r, body->rotation, Phys_GetObjectInfo(body)->originOffset);
  for (int32_t i = 0; i < 3; ++i) out[i] = origin[i] - r[i];
}

// Blends the pose kept in the info record with the body's present one by the world's lerp
// fraction, which is also returned. Each end is turned into an origin with its own axes before
// blending. With origins at 10 and 14 and a fraction of 0.25, the result is 11.
float Phys_GetInterpolatedTransform(int32_t world, const PhysBody* body, float* origin, float* quatXyzw) {
  const float f = Phys_LoadLerpFrac(Phys_GetWorldState(world));
  const PhysObjectInfo* info = Phys_GetObjectInfo(body);
  float prev[3], cur[3], axis[3][3];
  AxisWeighted(info->prevAxis, info->prevPosition, info->originOffset, prev);
  BodyAxis(body, axis);
  AxisWeighted(axis, body->position, info->originOffset, cur);
  for (int32_t i = 0; i < 3; ++i) origin[i] = prev[i] + (cur[i] - prev[i]) * f;
  float q0[4], q1[4];
  AxisToQuatXyzw(info->prevAxis, q0);
  AxisToQuatXyzw(axis, q1);
  // A quaternion and its negative are the same rotation, so the blend takes the shorter way round.
  // A straight blend of two unit quaternions can come out shorter than 1, hence the normalize
  // after it.
  Math_QuatLerpShortest(q0, q1, f, quatXyzw);
  Math_QuatNormalize(quatXyzw);
  return f;
}

void Phys_GetObjectLinearVelocity(const PhysBody* body, float* out) {
  for (int32_t i = 0; i < 3; ++i) out[i] = body->linearVelocity[i];
}
void Phys_GetObjectAngularVelocity(const PhysBody* body, float* out) {
  for (int32_t i = 0; i < 3; ++i) out[i] = body->angularVelocity[i];
}
bool Phys_IsObjectDisabled(const PhysBody* body) { return !Phys_BodyIsEnabled(body); }

// Counts from the head of the world's list, so the index holds only while the list does not
// change. A body that is not in the list yields the list's length.
uint32_t Phys_GetObjectIndex(const PhysBody* body) {
  uint32_t index = 0;
  for (const PhysBody* b = body->world->firstBody; b && b != body; b = b->next) ++index;
  return index;
}

PhysBody* Phys_GetObjectByIndex(int32_t world, uint32_t index) {
  PhysWorld* w = Phys_GetWorld(world);
  const uint32_t count = static_cast<uint32_t>(w->bodyCount);
  if (index >= count) {
    Com_RaiseError(ERR_DROP, "Phys obj index out of range (%i).  Does not index %i.", static_cast<int32_t>(index),
                   static_cast<int32_t>(count));
    return nullptr;
  }
  uint32_t at = 0;
  PhysBody* b = w->firstBody;
  for (; b && at < index; b = b->next) ++at;
  // The list can end before the index is reached if it is shorter than bodyCount says; the first
  // check cannot see that.
  if (!b) {
    Com_RaiseError(ERR_DROP,
                   "Physics body not found for index %i, (lastindex %i) Number of bodies the world thinks it has: %i",
                   static_cast<int32_t>(index), static_cast<int32_t>(at), static_cast<int32_t>(count));
    return nullptr;
  }
  return b;
}

// Teleports the body so that its model origin lands on the given point. The centre of mass is
// found by adding the negated offset along the new axes, not along the body's old ones.
void Phys_SetObjectTransform(PhysBody* body, const float* origin, const float (*axis)[3]) {
  PhysObjectInfo* info = Phys_GetObjectInfo(body);
  const float com[3] = {-info->originOffset[0], -info->originOffset[1], -info->originOffset[2]};
  float position[3];
  AxisWeighted(axis, origin, com, position);
  // With the previous pose equal to the new one, Phys_GetInterpolatedTransform gives the new place
  // at any fraction instead of a slide from the old one.
  for (int32_t i = 0; i < 3; ++i) info->prevPosition[i] = position[i];
  std::memcpy(info->prevAxis, axis, sizeof(info->prevAxis));
  Phys_BodySetPosition(body, position[0], position[1], position[2]);
  float R[12];
  for (int32_t r = 0; r < 3; ++r) {
    // Undoes BodyAxis: axis rows go back into rotation columns, and the fourth float of each row
    // is zero.
    for (int32_t k = 0; k < 3; ++k) R[r * 4 + k] = axis[k][r];
    R[r * 4 + 3] = 0.0f;
  }
  Phys_BodySetRotation(body, R);
  Phys_ResetSweepPoint(body, position, axis);
}

void Phys_SetObjectLinearVelocity(PhysBody* body, const float* v) { Phys_BodySetLinearVelocity(body, v[0], v[1], v[2]); }
void Phys_SetObjectAngularVelocity(PhysBody* body, const float* w) {
  Phys_BodySetAngularVelocity(body, w[0], w[1], w[2]);
}
// The three rates are reordered, not converted: {1, 2, 3} is set as (3, 1, 2) about x, y and z.
void Phys_SetObjectAngularVelocityFromAngles(PhysBody* body, const float* a) {
  Phys_BodySetAngularVelocity(body, a[2], a[0], a[1]);
}

// Moves the centre of mass to offset, measured from the model origin in body axes. Shape offsets
// are relative to the centre, so they shift the opposite way: with the centre going from z 0 to z
// 2, a shape at z 5 is now at z 3. Without keepPosition the body moves by the same 2, and the
// shapes stay put in the world; with it the body stays and the shapes shift.
void Phys_SetObjectCenterOfMass(PhysBody* body, const float* offset, bool keepPosition) {
  PhysObjectInfo* info = Phys_GetObjectInfo(body);
  // The old centre has to be read before the next line overwrites the offset it comes from.
  const float c0[3] = {-info->originOffset[0], -info->originOffset[1], -info->originOffset[2]};
  for (int32_t i = 0; i < 3; ++i) info->originOffset[i] = -offset[i];
  const float delta[3] = {c0[0] - offset[0], c0[1] - offset[1], c0[2] - offset[2]};
  for (PhysGeom* g = body->firstGeom; g; g = g->bodyNext) {
    if (g->type != PHYS_GEOM_TRANSFORM) continue;
    auto* t = static_cast<PhysGeomTransform*>(g);
    float o[3];
    Phys_TransformGetOffset(t, o);
    for (int32_t i = 0; i < 3; ++i) o[i] += delta[i];
    Phys_TransformSetOffset(t, o);
    Phys_GeomMoved(t);
  }
  if (keepPosition) return;
  float move[3];
  const float back[3] = {-delta[0], -delta[1], -delta[2]};
  // The negated delta is the new centre minus the old one in body axes; the body's position needs
  // it in world axes.
  Phys_RotateVec(move, body->rotation, back);
  float p[3];
  for (int32_t i = 0; i < 3; ++i) p[i] = body->position[i] + move[i];
  Phys_BodySetPosition(body, p[0], p[1], p[2]);
  // Only the position is rewritten, as the rotation does not change here.
  for (int32_t i = 0; i < 3; ++i) info->prevPosition[i] = p[i];
  if (body->firstGeom) {
    float axis[3][3];
    BodyAxis(body, axis);
    Phys_ResetSweepPoint(body, p, axis);
  }
}

// Keeps the body's mass and replaces how it is spread. heightScale touches only the height of the
// centre: a z of 10 with a scale of 0.5 becomes 5.
void Phys_SetObjectMassFromInertia(PhysBody* body, const PhysInertiaRecord* inertia, float heightScale,
                                   bool keepPosition) {
  PhysMass m;
  Phys_BodyGetMass(body, &m);
  PhysMass next;
  Phys_MassSetPresetInertia(&next, m.mass, inertia->diag, inertia->products);
  Phys_BodySetMass(body, &next);
  const float centre[3] = {inertia->centre[0], inertia->centre[1], inertia->centre[2] * heightScale};
  Phys_SetObjectCenterOfMass(body, centre, keepPosition);
}

void Phys_SetObjectFastSleep(PhysBody* body) {
  Phys_BodySetAutoDisableLinearThreshold(body, phys_autoDisableFastLinear->current.value);
  // The setting is in degrees per second and the body wants radians: 270 becomes about 4.71.
  Phys_BodySetAutoDisableAngularThreshold(body, phys_autoDisableFastAngular->current.value * 0.017453292f);
  Phys_BodySetAutoDisableTime(body, phys_autoDisableFastTime->current.value);
}

// Only clears the flag; a body that is already asleep is not woken.
void Phys_ClearAutoSleep(PhysBody* body) { body->flags &= ~PHYS_BODY_AUTO_DISABLE; }
void Phys_SetObjectBreaksGlass(PhysBody* body) { body->flags |= PHYS_BODY_SURFACE_CONTACTS; }
void Phys_SetObjectMaxLinearSpeed(PhysBody* body, float speed) { body->maxLinearSpeed = speed; }
void Phys_SetObjectMaxAngularSpeed(PhysBody* body, float speed) { body->maxAngularSpeed = speed; }
void Phys_SetObjectReferencePoint(PhysBody* body, const float* point) {
  for (int32_t i = 0; i < 3; ++i) Phys_GetObjectInfo(body)->referencePoint[i] = point[i];
}
void Phys_SetObjectFriction(PhysBody* body, float friction) { Phys_GetObjectInfo(body)->friction = friction; }
void Phys_SetObjectOwnerData(PhysBody* body, int32_t word) { Phys_GetObjectInfo(body)->ownerData = word; }

void Phys_AddForceAtPos(PhysBody* body, const float* position, const float* force) {
  Phys_BodyEnable(body);
  Phys_BodyAddForceAtPos(body, force[0], force[1], force[2], position[0], position[1], position[2]);
}

void Phys_AddRelTorque(PhysBody* body, const float* torque) {
  Phys_BodyEnable(body);
  Phys_BodyAddRelTorque(body, torque[0], torque[1], torque[2]);
}

// Divides the impulse by the step length to get a force that acts for one step. With a 20 ms step
// the scale is 50, so an impulse of 4 becomes a force of 200, and 200 over 0.02 s is 4 again. The
// step length must not be zero.
void Phys_ApplyImpulse(int32_t world, PhysBody* body, const float* position, const float* impulse) {
  const float scale = 1000.0f / static_cast<float>(Phys_GetWorldStepMs(world));
  const float force[3] = {impulse[0] * scale, impulse[1] * scale, impulse[2] * scale};
  Phys_AddForceAtPos(body, position, force);
}

// Measures how far the struck point falls short of targetSpeed along the bullet's direction, turns
// that into an impulse weighed by mass and inertia, and applies it as a force for one step.
void Phys_ApplyBulletImpact(int32_t world, PhysBody* body, const float* hitPoint, const float* direction,
                            float targetSpeed, float scale) {
  // The bias is added before normalizing, so it tilts the push: (1, 0, 0) with a bias of 0.5
  // becomes about (0.89, 0, 0.45).
  float d[3] = {direction[0], direction[1], direction[2] + phys_bulletUpBias->current.value};
  Normalize(d);
  const float spin = phys_bulletSpinScale->current.value;
  float p[3], r[3];
  for (int32_t i = 0; i < 3; ++i) {
    // Moves the point of attack away from the centre of mass. With a scale of 3, an arm of 2 units
    // becomes 8, so the same push spins the body harder.
    p[i] = hitPoint[i] + (hitPoint[i] - body->position[i]) * spin;
    r[i] = p[i] - body->position[i];
  }
  float c = targetSpeed - Phys_Dot3(body->linearVelocity, d);
  float a[3];
  Phys_Cross3(a, r, d);
  // The direction has unit length, so the cross product's length is the lever arm, and what
  // remains in a is the unit axis of the spin. An arm of 0.1 or less counts as a hit through the
  // centre.
  float lever = Normalize(a);
  float inertia = 0.0f;
  if (lever > 0.1f) {
    PhysMass m;
    Phys_BodyGetMass(body, &m);
    float rotated[3];
    // The moment about a world axis: the body's inertia is kept in its own axes.
    Phys_UnrotateVec(rotated, body->rotation, a);
    inertia = Phys_MassInertiaAlong(&m, rotated);
    // Spin already carries the struck point along the direction at this speed, so it counts
    // towards the target.
    c -= Phys_Dot3(body->angularVelocity, a) * lever;
  } else {
    lever = 0.0f;
  }
  // A point that already moves fast enough gets no push, and the body is not woken.
  if (c <= 0.0f) return;
  PhysMass m;
  Phys_BodyGetMass(body, &m);
  const float mass = m.mass;
  // The impulse grows with mass but levels off: at scale 1, a shortfall of 100 and no lever, mass
  // 0.5 gets 50 and mass 10 about 95. The inertia term lowers the impulse of an off-centre hit.
  const float j = inertia > 0.0f ? mass * scale * c / (mass + 0.5f + lever * lever * mass * 0.5f / inertia)
                                 : mass * scale * c / (mass + 0.5f);
  const float k = j * (1000.0f / static_cast<float>(Phys_GetWorldStepMs(world)));
  const float force[3] = {d[0] * k, d[1] * k, d[2] * k};
  Phys_AddForceAtPos(body, p, force);
}

// Adds a region and wakes the bodies it covers, as sleeping ones would not react. When the table
// is full, the last region is overwritten and the count stays.
void Phys_AddJitterRegion(int32_t world, const float* origin, float innerRadius, float outerRadius, float minJitter,
                          float maxJitter) {
  PhysWorldState* s = Phys_GetWorldState(world);
  int32_t slot = s->jitterRegionCount;
  if (slot < 0) slot = 0;
  if (slot >= PHYS_MAX_JITTER_REGIONS) slot = PHYS_MAX_JITTER_REGIONS - 1;
  else s->jitterRegionCount = slot + 1;
  PhysJitterRegion& r = s->jitterRegions[slot];
  for (int32_t i = 0; i < 3; ++i) r.origin[i] = origin[i];
  r.innerRadiusSq = innerRadius * innerRadius;
  r.outerRadiusSq = outerRadius * outerRadius;
  r.innerRadius = innerRadius;
  r.outerRadius = outerRadius;
  r.minJitter = minJitter;
  r.maxJitter = maxJitter;
  for (PhysBody* b = Phys_GetWorld(world)->firstBody; b; b = b->next) {
    const float dx = b->position[0] - origin[0];
    const float dy = b->position[1] - origin[1];
    // Height is left out: the region acts as an upright cylinder. With an outer radius of 100, a
    // body 60 and 80 away in x and y lies just on the edge and is woken.
    if (dx * dx + dy * dy <= r.outerRadiusSq) Phys_BodyEnable(b);
  }
}

// Each world has one slot, so a new hook replaces the last. Loading an archive sets this slot
// again for the vehicles' and entities' worlds.
void Phys_SetImpactHook(int32_t world, PhysImpactHookFn hook) { Phys_GetWorldState(world)->impactHook = hook; }
void Phys_SetContactPairHook(int32_t world, PhysContactPairHookFn hook) {
  Phys_GetWorldState(world)->contactPairHook = hook;
}
// The mask lies in the world state block, so loading an archive replaces it with the saved one.
void Phys_SetWorldContentsMask(int32_t world, int32_t mask) { Phys_GetWorldState(world)->contentsMask = mask; }
int32_t Phys_GetWorldContentsMask(int32_t world) { return Phys_GetWorldState(world)->contentsMask; }

