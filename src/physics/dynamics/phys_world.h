/*
 * Keeps the state of a rigid-body simulation in plain records that free functions change. A world
 * heads linked lists of its bodies and joints and owns the constraint rows its islands are solved
 * in. Phys_WorldInit must run before Phys_BodyInit, which links a body into the world and copies
 * its auto-disable settings. Forces and torques gather in the body until Phys_QuickStep passes the
 * world to the island code, which turns them into velocities and then into a new pose. Inverse
 * mass, inverse inertia and the rotation matrix are derived values, so change their sources
 * through the setters, which keep them in agreement.
 */
#pragma once
// Physics worlds, rigid bodies and mass records of the rigid-body engine.
#include <cstdint>

#include "physics/dynamics/phys_math.h"

struct PhysGeom;
struct PhysJoint;
struct PhysJointNode;
struct PhysBody;

constexpr int32_t PHYS_WORLD_COUNT = 5;
constexpr int32_t PHYS_MAX_BODIES = 504;
constexpr int32_t PHYS_MAX_JOINTS = 1024;
// Sizes both the row store and the order array of a world. An island that needs more rows leaves
// out the joints that do not fit.
constexpr int32_t PHYS_MAX_ROWS = 576;
// Also the stride between rows for joints that write through a PhysRowWriter, so it has to match
// the row record exactly.
constexpr int32_t PHYS_ROW_FLOATS = 36;

// Body flags.
constexpr uint32_t PHYS_BODY_FINITE_ROTATION = 0x1;
// Set only together with PHYS_BODY_FINITE_ROTATION, and only when the body has a non-zero axis.
constexpr uint32_t PHYS_BODY_FINITE_ROTATION_AXIS = 0x2;
// Not permanent: the island step clears it on the bodies that it moves.
constexpr uint32_t PHYS_BODY_DISABLED = 0x4;
constexpr uint32_t PHYS_BODY_NO_GRAVITY = 0x8;
constexpr uint32_t PHYS_BODY_AUTO_DISABLE = 0x10;
constexpr uint32_t PHYS_BODY_TOUCHED = 0x20;
constexpr uint32_t PHYS_BODY_SOFT_CONTACTS = 0x40;
constexpr uint32_t PHYS_BODY_SURFACE_CONTACTS = 0x80;

// Default per-body speed limits of the velocity clamp.
constexpr float PHYS_DEFAULT_MAX_LINEAR_SPEED = 1000000.0f;
// Also a ceiling, since a larger per-body value falls back to this one.
constexpr float PHYS_DEFAULT_MAX_ANGULAR_SPEED = 40.0f;
// A body never gets less mass than this: its inverse mass stays finite.
constexpr float PHYS_MIN_MASS = 0.001f;

// One constraint row of the solver, nine groups of four floats (see the solver for the lanes).
struct alignas(16) PhysConstraintRow {
  // Lanes 0-2 and 4-6 hold the linear and angular Jacobian of the first body, 8-10 and 12-14 those
  // of the second. Lanes 7 and 11 hold the body indices as integer bits, 31 the body mask, 32 and
  // 33 the lower and upper limit, and 34 the right side.
  float f[PHYS_ROW_FLOATS];
};
// 144 bytes is nine times 16, so the rows of an array stay 16-byte aligned without padding and the
// float stride stays true.
static_assert(sizeof(PhysConstraintRow) == 36 * 4, "constraint row layout");

// Used both as a world's template and as a body's own copy. The thresholds are kept squared so
// that they compare with a squared speed without a root.
struct PhysAutoDisable {
  float linearThreshold;   // squared linear speed
  float angularThreshold;  // squared angular speed
  float idleTime;          // seconds
  int32_t idleSteps;
};

struct PhysMass {
  float mass;
  float centre[4];  // always zero here
  // Given in body axes; the island step rotates it into world axes for each solve.
  float inertia[12];
};

struct PhysWorld {
  // Head of a list linked through the bodies themselves. New bodies go in front, so a walk meets
  // the newest first.
  PhysBody* firstBody;
  PhysJoint* firstJoint;
  int32_t bodyCount;
  int32_t jointCount;
  float gravity[4];
  // Handed to the joints through the row writer, which leaves its use to them.
  float erp;
  // The starting value for each row, which a joint may replace; the island step then multiplies it
  // by the step rate.
  float cfm;
  int32_t iterations;
  float sorRelaxation;
  float contactMaxCorrectingVel;
  float contactSurfaceLayer;
  PhysAutoDisable autoDisable;
  int32_t autoDisableFlag;
  float stepSeconds;
  int32_t layerValue;  // kept for the object layer
  int32_t worldIndex;
  // Can only lower a body's limit, and values of 1 or less count as 1.
  float maxAngularSpeed;
  // Scratch space shared by the islands of this world and wiped at the start of each solve that
  // has rows. Islands of one world must therefore be solved one after another.
  PhysConstraintRow rows[PHYS_MAX_ROWS];
  int32_t rowOrder[PHYS_MAX_ROWS];
};

struct PhysBody {
  PhysBody* next;
  // Address of the pointer that points at this body: the world's firstBody or the previous body's
  // next. Removal needs no special case for the head, and null means not linked.
  PhysBody** prevLink;
  void* owner;
  int32_t tag;
  PhysWorld* world;
  // The nodes in this list belong to the body's joints but name the body at the other end.
  PhysJointNode* firstJointNode;
  uint32_t flags;
  PhysGeom* firstGeom;
  PhysMass mass;
  // Inverse in body axes, replaced by the identity when the tensor has no inverse.
  float invInertia[12];
  float invMass;
  // Force and torque are sums in world axes. The island step adds gravity and the gyroscopic term
  // to them, so they do not stay as the caller left them.
  float force[4];
  float torque[4];
  float finiteRotationAxis[4];
  PhysAutoDisable autoDisable;
  float idleTimeLeft;
  int32_t idleStepsLeft;
  float position[4];
  // Scalar part first. This is the form that gets integrated, and the matrix below is rebuilt from
  // it.
  float quaternion[4];
  float rotation[12];
  float linearVelocity[4];
  float angularVelocity[4];
  float maxLinearSpeed;   // 0 = default
  float maxAngularSpeed;  // 0 = default
};
// The object layer's body pool has 384-byte slots.
static_assert(sizeof(PhysBody) <= 384, "body record fits its pool slot");

// The five world records (indexed by world number).
extern PhysWorld g_physWorlds[PHYS_WORLD_COUNT];

// World settings.
void Phys_WorldInit(PhysWorld* world);
void Phys_WorldSetGravity(PhysWorld* world, float x, float y, float z);
void Phys_WorldSetErp(PhysWorld* world, float erp);
void Phys_WorldSetCfm(PhysWorld* world, float cfm);
void Phys_WorldSetIterations(PhysWorld* world, int32_t iterations);
void Phys_WorldSetContactMaxCorrectingVel(PhysWorld* world, float vel);
void Phys_WorldSetContactSurfaceLayer(PhysWorld* world, float depth);
void Phys_WorldSetAutoDisableLinearThreshold(PhysWorld* world, float speed);
void Phys_WorldSetAutoDisableAngularThreshold(PhysWorld* world, float speed);
void Phys_WorldSetAutoDisableTime(PhysWorld* world, float seconds);
void Phys_WorldSetAutoDisableSteps(PhysWorld* world, int32_t steps);
void Phys_WorldSetAutoDisableFlag(PhysWorld* world, int32_t on);
void Phys_WorldSetMaxAngularSpeed(PhysWorld* world, float speed);
void Phys_WorldDestroyContents(PhysWorld* world, void (*destroyBody)(PhysBody* body));
void Phys_QuickStep(PhysWorld* world, float stepSeconds);

// Bodies.
void Phys_BodyInit(PhysBody* body, PhysWorld* world);
void Phys_BodyDestroy(PhysBody* body);
void Phys_BodyDestroyGeoms(PhysBody* body);
void Phys_BodySetPosition(PhysBody* body, float x, float y, float z);
void Phys_BodySetQuaternion(PhysBody* body, const float* q);
void Phys_BodySetRotation(PhysBody* body, const float* R);
void Phys_BodySetLinearVelocity(PhysBody* body, float x, float y, float z);
void Phys_BodySetAngularVelocity(PhysBody* body, float x, float y, float z);
// The getters that return a pointer give the body's own storage, so the values change with the
// next step or setter and are valid only while the body lives. Copy them to keep a snapshot.
const float* Phys_BodyGetPosition(const PhysBody* body);
const float* Phys_BodyGetQuaternion(const PhysBody* body);
const float* Phys_BodyGetRotation(const PhysBody* body);
const float* Phys_BodyGetLinearVelocity(const PhysBody* body);
void* Phys_BodyGetOwner(const PhysBody* body);
void Phys_BodyGetMass(const PhysBody* body, PhysMass* out);
// Replaces the unit mass and identity inertia from Phys_BodyInit. The record is copied, so the
// caller may reuse it.
void Phys_BodySetMass(PhysBody* body, const PhysMass* mass);
void Phys_BodyAddForceAtPos(PhysBody* body, float fx, float fy, float fz, float px, float py, float pz);
void Phys_BodyAddRelForce(PhysBody* body, float x, float y, float z);
void Phys_BodyAddRelTorque(PhysBody* body, float x, float y, float z);
void Phys_BodyGetPointVelocity(const PhysBody* body, const float* point, float* out);
void Phys_BodyGetRelPointVelocity(const PhysBody* body, const float* localPoint, float* out);
void Phys_BodyEnable(PhysBody* body);
void Phys_BodyDisable(PhysBody* body);
int32_t Phys_BodyIsEnabled(const PhysBody* body);
void Phys_BodySetFiniteRotationMode(PhysBody* body, int32_t mode);
void Phys_BodySetAutoDisableLinearThreshold(PhysBody* body, float speed);
void Phys_BodySetAutoDisableAngularThreshold(PhysBody* body, float speed);
void Phys_BodySetAutoDisableTime(PhysBody* body, float seconds);
void Phys_BodySetTouched(PhysBody* body, int32_t on);
int32_t Phys_BodyIsTouched(const PhysBody* body);
void Phys_BodySetSoftContacts(PhysBody* body, int32_t on);
int32_t Phys_BodyHasSoftContacts(const PhysBody* body);
int32_t Phys_BodyReportsSurfaceContacts(const PhysBody* body);
int32_t Phys_BodiesConnectedExcluding(const PhysBody* body, const PhysBody* other, int32_t jointKind);

// Mass records; every "set" clears the record first.
void Phys_MassSetZero(PhysMass* m);
void Phys_MassSetParameters(PhysMass* m, float mass, float cx, float cy, float cz, float i11, float i22, float i33,
                            float i12, float i13, float i23);
void Phys_MassSetPresetInertia(PhysMass* m, float mass, const float* axisValues, const float* products);
void Phys_MassSetBoxTotal(PhysMass* m, float mass, float lx, float ly, float lz);
void Phys_MassSetSphereTotal(PhysMass* m, float mass, float radius);
void Phys_MassSetCylinderTotal(PhysMass* m, float mass, int32_t axis, float radius, float length);
void Phys_MassSetCapsule(PhysMass* m, float density, int32_t axis, float radius, float length);
void Phys_MassSetCapsuleTotal(PhysMass* m, float mass, int32_t axis, float radius, float length);
void Phys_MassAdjust(PhysMass* m, float newMass);
float Phys_MassInertiaAlong(const PhysMass* m, const float* v);

// Step islands and auto-disable.
void Phys_AutoDisableBodies(PhysWorld* world, float stepSeconds);
void Phys_ProcessIslands(PhysWorld* world, float stepSeconds);
