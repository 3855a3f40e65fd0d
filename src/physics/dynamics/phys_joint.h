/*
 * Defines the joint records and the calls that initialise, attach and query them for the solver. A
 * joint is linked into its world's list and, through its two nodes, into its bodies' lists, so it
 * must stay at one address while linked. Initialise first, then attach, then set anchors and axes,
 * because those are stored relative to the bodies' pose at that moment. In each step the row count
 * is requested before the rows, since counting also settles limit states that row writing reads.
 */
#pragma once
// Joints and contact joints: attachment to bodies, parameters, and the constraint rows each
// kind writes for the solver.
#include <cstddef>
#include <cstdint>

#include "physics/collide/phys_contact.h"
#include "physics/dynamics/phys_world.h"

// Selects the derived struct a PhysJoint pointer is cast to. The casts are unchecked, so the kind
// must agree with the record behind it.
enum PhysJointKind : int32_t {
  PHYS_JOINT_BALL = 1,
  PHYS_JOINT_HINGE = 2,
  PHYS_JOINT_CONTACT = 4,
  PHYS_JOINT_UPRIGHT = 5,
  PHYS_JOINT_PATH = 6,
  PHYS_JOINT_AMOTOR = 10,
};

// The record belongs to a contact group, and Phys_JointDestroy ignores it.
constexpr uint32_t PHYS_JOINT_IN_GROUP = 0x1;
// The joint was attached with a null first body, so the second one was moved to node 0.
constexpr uint32_t PHYS_JOINT_REVERSED = 0x2;

// One link in a body's joint list. Node 1 hangs in the first body's list and node 0 in the
// second's.
struct PhysJointNode {
  PhysJoint* joint;
  PhysBody* body;  // the body at the other end, as seen from the list holding this node
  // Position in the island being solved, or -1 for no body; set anew for each island before
  // solving.
  int32_t bodyIndex;
  PhysJointNode* next;
};

struct PhysJoint {
  PhysJoint* next;
  // Address of the pointer leading here: the world's firstJoint or the previous joint's next.
  PhysJoint** prevLink;
  void* owner;
  // Island search mark: 0 is unvisited, -1 is collected.
  int32_t tag;
  PhysWorld* world;
  int32_t kind;
  uint32_t flags;
  PhysJointNode nodes[2];
};

// A motor and a pair of stops sharing one row. The motor is on while maxForce is above zero. The
// limit fields are written while rows are counted and read when they are filled in.
struct PhysLimitMotor {
  float velocity;
  float maxForce;
  // The stops are in radians. Equal stops lock the axis.
  float loStop;
  float hiStop;
  // From 0 to 1; scales the motor force when it drives away from a stop it is resting on.
  float fudgeFactor;
  float normalCfm;
  float stopErp;
  float stopCfm;
  float bounce;
  int32_t limitState;  // 0 free, 1 at the low stop, 2 at the high stop
  // Angle minus the stop that was hit: zero or negative at the low stop, zero or positive at the
  // high one. Not refreshed while the axis is free.
  float limitError;
};

// For an angular motor, add 256 times the axis index to these values.
enum PhysJointParam : int32_t {
  PHYS_PARAM_LO_STOP = 0,
  PHYS_PARAM_HI_STOP = 1,
  PHYS_PARAM_VELOCITY = 2,
  PHYS_PARAM_MAX_FORCE = 3,
  PHYS_PARAM_FUDGE_FACTOR = 4,
  PHYS_PARAM_BOUNCE = 5,
  PHYS_PARAM_NORMAL_CFM = 6,
  PHYS_PARAM_STOP_ERP = 7,
  PHYS_PARAM_STOP_CFM = 8,
};

// Contact surface mode bits.
constexpr uint32_t PHYS_CONTACT_MU2 = 0x1;
constexpr uint32_t PHYS_CONTACT_FDIR1 = 0x2;
constexpr uint32_t PHYS_CONTACT_BOUNCE = 0x4;
constexpr uint32_t PHYS_CONTACT_SOFT_ERP = 0x8;
constexpr uint32_t PHYS_CONTACT_SOFT_CFM = 0x10;
constexpr uint32_t PHYS_CONTACT_MOTION1 = 0x20;
constexpr uint32_t PHYS_CONTACT_MOTION2 = 0x40;
constexpr uint32_t PHYS_CONTACT_SLIP1 = 0x80;
constexpr uint32_t PHYS_CONTACT_SLIP2 = 0x100;
constexpr uint32_t PHYS_CONTACT_UNLIMITED_CORRECTION = 0x200;
constexpr uint32_t PHYS_CONTACT_NO_NORMAL = 0x400;
// Points the friction row's index at row 0, the contact's normal row. Has no effect with
// PHYS_CONTACT_NO_NORMAL.
constexpr uint32_t PHYS_CONTACT_FRICTION_SCALED1 = 0x1000;
constexpr uint32_t PHYS_CONTACT_FRICTION_SCALED2 = 0x2000;
// Takes precedence if both ignore bits are set.
constexpr uint32_t PHYS_CONTACT_IGNORE_BODY2 = 0x4000;
constexpr uint32_t PHYS_CONTACT_IGNORE_BODY1 = 0x8000;

// Apart from mode and mu, each value counts only while its mode bit is set.
struct PhysContactSurface {
  uint32_t mode;
  float mu;
  float mu2;
  float bounce;
  // The approach speed must exceed this before the contact bounces; a negative value turns
  // bouncing off.
  float bounceVelocity;
  float softErp;
  float softCfm;
  float motion1;
  float motion2;
  float slip1;
  float slip2;
};
static_assert(sizeof(PhysContactSurface) == 11 * 4, "contact surface is 11 words");

struct PhysBallJoint : PhysJoint {
  float anchor1[4];
  float anchor2[4];
};

struct PhysHingeJoint : PhysJoint {
  float anchor1[4];
  float anchor2[4];
  float axis1[4];
  float axis2[4];
  float relativeRotation[4];
  PhysLimitMotor limitMotor;
};

struct PhysContactJoint : PhysJoint {
  int32_t rowCount;
  PhysContactSurface surface;
  PhysContact contact;
  float frictionDir1[4];
};

// Keeps a single body upright against the world. Each damping or strength above zero costs one
// row; angles are in radians.
struct PhysUprightJoint : PhysJoint {
  int32_t rowCount;
  float dampingX;
  float dampingY;
  float dampingZ;
  float rollStrength;
  float pitchStrength;
  uint8_t rollDrive;
  float targetPitch;
  float rollDeadZone;
  float pitchDeadZone;
};

struct PhysPathJoint : PhysJoint {
  // Lowered each time the rows are written, so they must be requested once per step.
  int32_t stepsLeft;
  float targetX;
  float targetY;
  float velocityX;
  float velocityY;
  float targetYaw;  // degrees
  float yawRate;    // degrees per second
  float cfm;
  float gain;
  uint8_t enabled;
};

struct PhysAMotorJoint : PhysJoint {
  int32_t axisCount;
  int32_t mode;  // 0 user, 1 Euler
  int32_t axisFrame[3];  // 0 world, 1 first body, 2 second body
  float axes[3][4];
  PhysLimitMotor limitMotors[3];
  // The third axis in the first body's frame, captured at the zero pose.
  float reference1[4];
  float reference2[4];
};

// The object layer's joint pools have slots of these sizes.
static_assert(sizeof(PhysBallJoint) <= 144, "ball joint fits its pool slot");
static_assert(sizeof(PhysHingeJoint) <= 240, "hinge joint fits its pool slot");
static_assert(sizeof(PhysAMotorJoint) <= 344, "angular motor fits its pool slot");

struct PhysContactJointGroup {
  uint32_t count;
  uint32_t capacity;
  PhysContactJoint* buffer;
};

// The per-world contact groups (capacities 400, 1000, 700, 100, 100).
extern PhysContactJointGroup g_physContactGroups[PHYS_WORLD_COUNT];

// What a joint's row writer fills: the first row's Jacobian blocks, bounds and mask at
// rowStride floats per row, and per-row right-hand sides, cfm and friction indices.
struct PhysRowWriter {
  float stepRate;
  float erp;
  float* j1Linear;
  float* j1Angular;
  float* j2Linear;
  float* j2Angular;
  int32_t rowStride;
  float* rhs;
  float* cfm;
  float* lo;
  float* hi;
  int32_t* bodyMask;
  int32_t* frictionIndex;
};

PhysJoint* Phys_JointInit(PhysJoint* joint, PhysWorld* world, int32_t kind);
PhysContactJoint* Phys_ContactGroupAdd(PhysWorld* world, PhysContactJointGroup* group, const PhysContactSurface* surface,
                                       const PhysContact* contact);
void Phys_ContactGroupEmpty(PhysContactJointGroup* group);
void Phys_ContactGroupClear(PhysContactJointGroup* group);
void Phys_JointAttach(PhysJoint* joint, PhysBody* body1, PhysBody* body2);
void Phys_JointDetach(PhysJoint* joint);
void Phys_JointDestroy(PhysJoint* joint);
int32_t Phys_JointGetRowCount(PhysJoint* joint);
void Phys_JointGetRows(PhysJoint* joint, PhysWorld* world, const PhysRowWriter* writer);

void Phys_BallSetAnchor(PhysJoint* joint, const float* point);
void Phys_HingeSetAnchor(PhysJoint* joint, const float* point);
void Phys_HingeSetAxis(PhysJoint* joint, const float* axis);
void Phys_HingeSetParam(PhysJoint* joint, int32_t param, float value);
float Phys_HingeGetAngle(const PhysJoint* joint);
void Phys_AMotorSetMode(PhysJoint* joint, int32_t mode);
void Phys_AMotorSetNumAxes(PhysJoint* joint, int32_t count);
void Phys_AMotorSetAxis(PhysJoint* joint, int32_t axis, int32_t frame, const float* direction);
void Phys_AMotorSetParam(PhysJoint* joint, int32_t param, float value);
void Phys_ContactSetFrictionDir(PhysJoint* joint, const float* direction);
void Phys_JointGetAnchor(const PhysJoint* joint, float* out);
void Phys_JointGetAnchor2(const PhysJoint* joint, float* out);
