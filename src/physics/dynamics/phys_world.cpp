// World settings and rigid bodies.
#include "physics/dynamics/phys_world.h"

#include <cmath>
#include <cstring>

#include "physics/collide/phys_geom.h"
#include "physics/dynamics/phys_joint.h"

PhysWorld g_physWorlds[PHYS_WORLD_COUNT];

// Gives the world empty lists and default tuning. Bodies and joints still linked are forgotten,
// not destroyed, so empty a used world first. stepSeconds, layerValue, worldIndex and
// maxAngularSpeed keep their earlier values.
void Phys_WorldInit(PhysWorld* world) {
  world->firstBody = nullptr;
  world->firstJoint = nullptr;
  world->bodyCount = 0;
  world->jointCount = 0;
  for (float& g : world->gravity) g = 0.0f;
  world->erp = 0.2f;
  world->cfm = 1e-5f;
  world->iterations = 20;
  world->sorRelaxation = 1.3f;
  world->contactMaxCorrectingVel = PHYS_FLOAT_MAX;
  world->contactSurfaceLayer = 0.0f;
  // Both thresholds are squared speeds, so 1e-6 stands for a speed of 0.001.
  world->autoDisable.linearThreshold = 1e-6f;
  world->autoDisable.angularThreshold = 1e-6f;
  world->autoDisable.idleTime = 0.0f;
  world->autoDisable.idleSteps = 10;
  world->autoDisableFlag = 0;
}

void Phys_WorldSetGravity(PhysWorld* world, float x, float y, float z) {
  world->gravity[0] = x;
  world->gravity[1] = y;
  world->gravity[2] = z;
}
void Phys_WorldSetErp(PhysWorld* world, float erp) { world->erp = erp; }
void Phys_WorldSetCfm(PhysWorld* world, float cfm) { world->cfm = cfm; }
void Phys_WorldSetIterations(PhysWorld* world, int32_t iterations) { world->iterations = iterations; }
void Phys_WorldSetContactMaxCorrectingVel(PhysWorld* world, float vel) { world->contactMaxCorrectingVel = vel; }
void Phys_WorldSetContactSurfaceLayer(PhysWorld* world, float depth) { world->contactSurfaceLayer = depth; }
// Takes a plain speed and stores its square: 0.5 becomes 0.25. Bodies copy the auto-disable
// settings in Phys_BodyInit, so a change here does not reach the copies of bodies that already
// exist.
void Phys_WorldSetAutoDisableLinearThreshold(PhysWorld* world, float speed) {
  world->autoDisable.linearThreshold = speed * speed;
}
void Phys_WorldSetAutoDisableAngularThreshold(PhysWorld* world, float speed) {
  world->autoDisable.angularThreshold = speed * speed;
}
void Phys_WorldSetAutoDisableTime(PhysWorld* world, float seconds) { world->autoDisable.idleTime = seconds; }
void Phys_WorldSetAutoDisableSteps(PhysWorld* world, int32_t steps) { world->autoDisable.idleSteps = steps; }
// Decides whether bodies initialised from now on start with PHYS_BODY_AUTO_DISABLE; the flag of
// existing bodies stays as it is.
void Phys_WorldSetAutoDisableFlag(PhysWorld* world, int32_t on) { world->autoDisableFlag = on ? 1 : 0; }
void Phys_WorldSetMaxAngularSpeed(PhysWorld* world, float speed) { world->maxAngularSpeed = speed; }

// Hands the world's bodies to the caller's destroy function and then detaches the grouped joints
// that remain. The callback may free the body it is given but must leave the next one alive,
// because the walk has already saved it.
void Phys_WorldDestroyContents(PhysWorld* world, void (*destroyBody)(PhysBody* body)) {
  for (PhysBody* b = world->firstBody; b;) {
    PhysBody* next = b->next;
    destroyBody(b);
    b = next;
  }
  // Grouped contact joints may still name freed bodies: cut them loose so emptying the group
  // later touches nothing.
  for (PhysJoint* j = world->firstJoint; j; j = j->next) {
    // Joints outside a group are left alone here; they keep their world and their nodes.
    if (!(j->flags & PHYS_JOINT_IN_GROUP)) continue;
    j->world = nullptr;
    for (PhysJointNode& n : j->nodes) {
      n.body = nullptr;
      n.next = nullptr;
    }
  }
}

void Phys_QuickStep(PhysWorld* world, float stepSeconds) { Phys_ProcessIslands(world, stepSeconds); }

// ---------------------------------------------------------------- bodies

void Phys_BodyInit(PhysBody* body, PhysWorld* world) {
  // Zero is a meaningful start for the rest of the record: no geoms or joints, no forces, no
  // motion, and speed limits of 0, which select the defaults.
  std::memset(body, 0, sizeof(*body));
  body->world = world;
  body->mass.mass = 1.0f;
  Phys_MatrixSetIdentity(body->mass.inertia);
  Phys_MatrixSetIdentity(body->invInertia);
  body->invMass = 1.0f;
  // The scalar part comes first, so 1, 0, 0, 0 is no rotation and matches the identity matrix set
  // below.
  body->quaternion[0] = 1.0f;
  Phys_MatrixSetIdentity(body->rotation);
  // Pushes the body at the head of the list. The old head's back link must move to this body's
  // next field before firstBody is overwritten, or removing that old head later would write to the
  // wrong pointer.
  body->next = world->firstBody;
  if (body->next) body->next->prevLink = &body->next;
  body->prevLink = &world->firstBody;
  world->firstBody = body;
  ++world->bodyCount;
  // The body gets its own copy and can be tuned apart from the world. The countdowns below are
  // loaded from this copy, so they must come after it.
  body->autoDisable = world->autoDisable;
  if (world->autoDisableFlag) body->flags |= PHYS_BODY_AUTO_DISABLE;
  else body->flags &= ~PHYS_BODY_AUTO_DISABLE;
  body->idleStepsLeft = body->autoDisable.idleSteps;
  body->idleTimeLeft = body->autoDisable.idleTime;
}

void Phys_BodyDestroyGeoms(PhysBody* body) {
  for (PhysGeom* g = body->firstGeom; g;) {
    // The link is read first because the geom may no longer be usable once it is destroyed.
    PhysGeom* next = g->bodyNext;
    Phys_GeomDestroy(g);
    g = next;
  }
}

// Takes the body out of everything that refers to it: geoms, then joints, then the world's list.
// The record itself is not freed here. Attached joints survive in a detached state.
void Phys_BodyDestroy(PhysBody* body) {
  Phys_BodyDestroyGeoms(body);
  for (PhysJointNode* n = body->firstJointNode; n;) {
    PhysJointNode* next = n->next;
    PhysJoint* j = n->joint;
    // The joint's other node carries this body; the node in our list carries the other one.
    PhysJointNode* mine = n == &j->nodes[0] ? &j->nodes[1] : &j->nodes[0];
    // This body's entry in the joint is cleared before the detach, so Phys_JointDetach finds no
    // body on this side and the list being walked here is left to this loop.
    mine->body = nullptr;
    n->next = nullptr;
    Phys_JointDetach(j);
    n = next;
  }
  body->firstJointNode = nullptr;
  // A null back link means that the body is in no list, so a second call neither unlinks again nor
  // lowers bodyCount twice.
  if (body->prevLink) {
    *body->prevLink = body->next;
    if (body->next) body->next->prevLink = body->prevLink;
    --body->world->bodyCount;
  }
  body->next = nullptr;
  body->prevLink = nullptr;
}

namespace {
// The collision side has to hear about a pose set from outside. The setters call this last, when
// position and rotation already hold their new values.
void MarkGeomsMoved(PhysBody* body) {
  for (PhysGeom* g = body->firstGeom; g; g = g->bodyNext) Phys_GeomMoved(g);
}
}  // namespace

void Phys_BodySetPosition(PhysBody* body, float x, float y, float z) {
  body->position[0] = x;
  body->position[1] = y;
  body->position[2] = z;
  MarkGeomsMoved(body);
}

// The quaternion is stored as given and is not normalised here, so pass one of unit length.
void Phys_BodySetQuaternion(PhysBody* body, const float* q) {
  for (int32_t i = 0; i < 4; ++i) body->quaternion[i] = q[i];
  Phys_QuatToRotation(body->rotation, body->quaternion);
  MarkGeomsMoved(body);
}

// Goes through a normalised quaternion and rebuilds the matrix from it, so both forms describe the
// same rotation. The stored matrix can therefore differ slightly from R when R is not a pure
// rotation.
void Phys_BodySetRotation(PhysBody* body, const float* R) {
  float q[4];
  Phys_MatrixToQuat(q, R);
  Phys_NormalizeQuat(q);
  for (int32_t i = 0; i < 4; ++i) body->quaternion[i] = q[i];
  Phys_QuatToRotation(body->rotation, body->quaternion);
  MarkGeomsMoved(body);
}

void Phys_BodySetLinearVelocity(PhysBody* body, float x, float y, float z) {
  body->linearVelocity[0] = x;
  body->linearVelocity[1] = y;
  body->linearVelocity[2] = z;
}

void Phys_BodySetAngularVelocity(PhysBody* body, float x, float y, float z) {
  body->angularVelocity[0] = x;
  body->angularVelocity[1] = y;
  body->angularVelocity[2] = z;
}

const float* Phys_BodyGetPosition(const PhysBody* body) { return body->position; }
const float* Phys_BodyGetQuaternion(const PhysBody* body) { return body->quaternion; }
const float* Phys_BodyGetRotation(const PhysBody* body) { return body->rotation; }
const float* Phys_BodyGetLinearVelocity(const PhysBody* body) { return body->linearVelocity; }
void* Phys_BodyGetOwner(const PhysBody* body) { return body->owner; }
void Phys_BodyGetMass(const PhysBody* body, PhysMass* out) { *out = body->mass; }

// Mass and inertia must change through here, because the step uses the inverses derived below and
// not just the record itself.
void Phys_BodySetMass(PhysBody* body, const PhysMass* mass) {
  body->mass = *mass;
  // A tensor that cannot be inverted gets the identity as its inverse, so the body still turns
  // under torque with finite results.
  if (!Phys_InvertInertia(body->mass.inertia, body->invInertia)) Phys_MatrixSetIdentity(body->invInertia);
  // A zero, negative or non-finite mass would give an infinite or meaningless inverse mass
  // that poisons the whole island: the body gets the smallest mass instead.
  if (!(body->mass.mass >= PHYS_MIN_MASS) || !std::isfinite(body->mass.mass)) body->mass.mass = PHYS_MIN_MASS;
  // With the minimum mass of 0.001 enforced above, the inverse cannot go much beyond 1000.
  body->invMass = 1.0f / body->mass.mass;
}

// The point is in world space, and position serves as the centre of mass. The offset crossed with
// the force gives the torque: 10 along z applied 2 units out on x adds -20 about y.
void Phys_BodyAddForceAtPos(PhysBody* body, float fx, float fy, float fz, float px, float py, float pz) {
  const float f[3] = {fx, fy, fz};
  const float r[3] = {px - body->position[0], py - body->position[1], pz - body->position[2]};
  float t[3];
  Phys_Cross3(t, r, f);
  for (int32_t i = 0; i < 3; ++i) {
    body->force[i] += f[i];
    body->torque[i] += t[i];
  }
}

// The vector is given in body axes and turned into world axes, in which forces are summed. It adds
// no torque, so it acts through the centre.
void Phys_BodyAddRelForce(PhysBody* body, float x, float y, float z) {
  const float v[3] = {x, y, z};
  float w[3];
  Phys_RotateVec(w, body->rotation, v);
  for (int32_t i = 0; i < 3; ++i) body->force[i] += w[i];
}

void Phys_BodyAddRelTorque(PhysBody* body, float x, float y, float z) {
  const float v[3] = {x, y, z};
  float w[3];
  Phys_RotateVec(w, body->rotation, v);
  for (int32_t i = 0; i < 3; ++i) body->torque[i] += w[i];
}

// Velocity of a world-space point as if fixed to the body: the linear velocity plus w x r.
void Phys_BodyGetPointVelocity(const PhysBody* body, const float* point, float* out) {
  const float r[3] = {point[0] - body->position[0], point[1] - body->position[1], point[2] - body->position[2]};
  float c[3];
  Phys_Cross3(c, body->angularVelocity, r);
  for (int32_t i = 0; i < 3; ++i) out[i] = body->linearVelocity[i] + c[i];
}

// Here the point is an offset in body axes, so rotating it gives r directly and the position is
// not needed. With no rotation, a spin of 3 about z and a point 2 out on x add 6 along y.
void Phys_BodyGetRelPointVelocity(const PhysBody* body, const float* localPoint, float* out) {
  float r[3];
  Phys_RotateVec(r, body->rotation, localPoint);
  float c[3];
  Phys_Cross3(c, body->angularVelocity, r);
  for (int32_t i = 0; i < 3; ++i) out[i] = body->linearVelocity[i] + c[i];
}

// Reloads both countdowns, so a woken body has to be idle for the full period again before it can
// fall asleep.
void Phys_BodyEnable(PhysBody* body) {
  body->flags &= ~PHYS_BODY_DISABLED;
  body->idleStepsLeft = body->autoDisable.idleSteps;
  body->idleTimeLeft = body->autoDisable.idleTime;
}
// Sets the flag and nothing else: velocities and forces stay. Phys_QuickStepIsland clears it again
// if the body is stepped in an island.
void Phys_BodyDisable(PhysBody* body) { body->flags |= PHYS_BODY_DISABLED; }
int32_t Phys_BodyIsEnabled(const PhysBody* body) { return (body->flags & PHYS_BODY_DISABLED) ? 0 : 1; }

void Phys_BodySetFiniteRotationMode(PhysBody* body, int32_t mode) {
  // Both flags are cleared first, so leaving the mode also drops the axis flag. The axis is tested
  // at the time of the call, and changing it later needs another call.
  body->flags &= ~(PHYS_BODY_FINITE_ROTATION | PHYS_BODY_FINITE_ROTATION_AXIS);
  if (!mode) return;
  body->flags |= PHYS_BODY_FINITE_ROTATION;
  const float* a = body->finiteRotationAxis;
  if (a[0] != 0.0f || a[1] != 0.0f || a[2] != 0.0f) body->flags |= PHYS_BODY_FINITE_ROTATION_AXIS;
}

void Phys_BodySetAutoDisableLinearThreshold(PhysBody* body, float speed) {
  body->autoDisable.linearThreshold = speed * speed;
}
void Phys_BodySetAutoDisableAngularThreshold(PhysBody* body, float speed) {
  body->autoDisable.angularThreshold = speed * speed;
}
// Leaves idleTimeLeft as it is; Phys_BodyEnable loads the new value into it.
void Phys_BodySetAutoDisableTime(PhysBody* body, float seconds) { body->autoDisable.idleTime = seconds; }

namespace {
void SetFlag(PhysBody* body, uint32_t flag, int32_t on) {
  if (on) body->flags |= flag;
  else body->flags &= ~flag;
}
}  // namespace

void Phys_BodySetTouched(PhysBody* body, int32_t on) { SetFlag(body, PHYS_BODY_TOUCHED, on); }
int32_t Phys_BodyIsTouched(const PhysBody* body) { return (body->flags & PHYS_BODY_TOUCHED) ? 1 : 0; }
void Phys_BodySetSoftContacts(PhysBody* body, int32_t on) { SetFlag(body, PHYS_BODY_SOFT_CONTACTS, on); }
int32_t Phys_BodyHasSoftContacts(const PhysBody* body) { return (body->flags & PHYS_BODY_SOFT_CONTACTS) ? 1 : 0; }
int32_t Phys_BodyReportsSurfaceContacts(const PhysBody* body) {
  return (body->flags & PHYS_BODY_SURFACE_CONTACTS) ? 1 : 0;
}

// A node in a body's list carries the body at the other end, so one walk finds the direct links to
// other. Joints of jointKind are passed over, and the result is 1 as soon as a joint of another
// kind links the two. A null other matches joints with no body at the far end.
int32_t Phys_BodiesConnectedExcluding(const PhysBody* body, const PhysBody* other, int32_t jointKind) {
  for (const PhysJointNode* n = body->firstJointNode; n; n = n->next) {
    if (n->body == other && n->joint->kind != jointKind) return 1;
  }
  return 0;
}
