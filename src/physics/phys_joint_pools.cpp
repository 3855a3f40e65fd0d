// Ball, hinge and angular-motor joints from static pools, tuned by the joint settings, and
// the joint kinds built in storage the caller owns.
#include <cstring>
#include <initializer_list>

#include "physics/phys_object.h"
#include "physics/phys_settings.h"

namespace {

// Keeps fixed arrays of joint slots, one per pooled kind, each with a free list threaded through
// its unused slots. A create call takes a slot, has the joint initialised in its world, attaches
// the bodies and then sets anchors, axes and limits. Phys_DestroyJoint finds the owning pool from
// the address alone, so joints in caller storage pass through the same call and their memory stays
// with the caller. Phys_InitJointPools has to run before the first pooled joint is created,
// because the pools start out empty.
struct JointPool {
  uint8_t* storage;
  int32_t slotSize;
  int32_t slots;
  int32_t head;  // -1: empty
};

alignas(16) uint8_t s_hinges[PHYS_HINGE_POOL][240];
alignas(16) uint8_t s_balls[PHYS_BALL_POOL][144];
alignas(16) uint8_t s_amotors[PHYS_AMOTOR_POOL][344];
// Each slot size repeats the second dimension of its array and has to change together with it.
JointPool s_hingePool = {&s_hinges[0][0], 240, PHYS_HINGE_POOL, -1};
JointPool s_ballPool = {&s_balls[0][0], 144, PHYS_BALL_POOL, -1};
JointPool s_amotorPool = {&s_amotors[0][0], 344, PHYS_AMOTOR_POOL, -1};

// A free slot keeps the index of the next free one in its first four bytes.
int32_t NextFree(const JointPool* pool, int32_t slot) {
  int32_t next;
  std::memcpy(&next, pool->storage + static_cast<size_t>(slot) * pool->slotSize, sizeof(next));
  return next;
}

// The wipe comes first because the link lives in the same bytes. The slot must not already be
// free: pushing the current head again would link it to itself.
void PushFree(JointPool* pool, int32_t slot) {
  uint8_t* p = pool->storage + static_cast<size_t>(slot) * pool->slotSize;
  std::memset(p, 0, static_cast<size_t>(pool->slotSize));
  std::memcpy(p, &pool->head, sizeof(pool->head));
  pool->head = slot;
}

// Pushing from the last slot down leaves slot 0 on top, so slots are handed out in rising order at
// first.
void InitPool(JointPool* pool) {
  pool->head = -1;
  for (int32_t i = pool->slots; i-- > 0;) PushFree(pool, i);
}

int32_t TakeSlot(JointPool* pool) {
  const int32_t slot = pool->head;
  if (slot < 0) return -1;
  pool->head = NextFree(pool, slot);
  return slot;
}

void* SlotAddress(const JointPool* pool, int32_t slot) {
  return pool->storage + static_cast<size_t>(slot) * pool->slotSize;
}

// The pool whose storage holds the address, with the slot index; null for caller storage.
JointPool* PoolOf(const void* address, int32_t* slot) {
  for (JointPool* pool : {&s_hingePool, &s_ballPool, &s_amotorPool}) {
    const auto* p = static_cast<const uint8_t*>(address);
    const uint8_t* end = pool->storage + static_cast<size_t>(pool->slots) * pool->slotSize;
    if (p < pool->storage || p >= end) continue;
    *slot = static_cast<int32_t>((p - pool->storage) / pool->slotSize);
    return pool;
  }
  return nullptr;
}

// A slot from the pool made into a joint of the kind; the slot goes back when the world is
// at its joint limit, so no slot is ever lost.
PhysJoint* CreatePooled(JointPool* pool, int32_t world, int32_t kind) {
  const int32_t slot = TakeSlot(pool);
  if (slot < 0) return nullptr;
  void* address = SlotAddress(pool, slot);
  // Removes the free-list link left in the first four bytes before the joint is initialised there.
  std::memset(address, 0, static_cast<size_t>(pool->slotSize));
  PhysJoint* joint = Phys_JointInit(static_cast<PhysJoint*>(address), Phys_GetWorld(world), kind);
  if (!joint) PushFree(pool, slot);
  return joint;
}

}  // namespace

// Rebuilding the lists wipes the slots, so no pooled joint may still be in use.
void Phys_InitJointPools() {
  InitPool(&s_hingePool);
  InitPool(&s_ballPool);
  InitPool(&s_amotorPool);
}

int32_t Phys_FreeJointSlots(int32_t kind) {
  JointPool* pool = kind == PHYS_JOINT_HINGE ? &s_hingePool : kind == PHYS_JOINT_BALL ? &s_ballPool : &s_amotorPool;
  int32_t n = 0;
  // The bound on n ends the walk even if the links formed a loop; the result would then be one
  // more than the number of slots.
  for (int32_t s = pool->head; s >= 0 && n <= pool->slots; s = NextFree(pool, s)) ++n;
  return n;
}

PhysJoint* Phys_CreateBallJoint(int32_t world, PhysBody* body1, PhysBody* body2, const float* anchor) {
  PhysJoint* joint = CreatePooled(&s_ballPool, world, PHYS_JOINT_BALL);
  if (!joint) return nullptr;
  // The anchor call receives only the joint and a point, so the bodies must be attached first for
  // the anchor to be related to them.
  Phys_JointAttach(joint, body1, body2);
  Phys_BallSetAnchor(joint, anchor);
  return joint;
}

PhysJoint* Phys_CreateHingeJoint(int32_t world, PhysBody* body1, PhysBody* body2, const float* anchor,
                                 const float* axis, float velocity, float maxForce, float lowStop, float highStop) {
  PhysJoint* joint = CreatePooled(&s_hingePool, world, PHYS_JOINT_HINGE);
  if (!joint) return nullptr;
  Phys_JointAttach(joint, body1, body2);
  Phys_HingeSetAnchor(joint, anchor);
  Phys_HingeSetAxis(joint, axis);
  Phys_SetHingeParams(world, joint, velocity, maxForce, lowStop, highStop);
  return joint;
}

PhysJoint* Phys_CreateAngularMotorJoint(int32_t world, PhysBody* body1, PhysBody* body2, const float (*axes)[3],
                                        const float* velocities, const float* maxForces, const float* lowStops,
                                        const float* highStops) {
  PhysJoint* joint = CreatePooled(&s_amotorPool, world, PHYS_JOINT_AMOTOR);
  if (!joint) return nullptr;
  Phys_JointAttach(joint, body1, body2);
  Phys_AMotorSetMode(joint, 1);
  Phys_AMotorSetNumAxes(joint, 3);
  // Each axis is tied to its own body, or to frame 0 when that side is null. Only axes[2] and
  // axes[0] are passed on; axes[1] is not read.
  Phys_AMotorSetAxis(joint, 2, body2 ? 2 : 0, axes[2]);
  Phys_AMotorSetAxis(joint, 0, body1 ? 1 : 0, axes[0]);
  Phys_SetAngularMotorParams(world, joint, velocities, maxForces, lowStops, highStops);
  return joint;
}

// The storage must be large enough for the joint and outlive it. The result is null when the joint
// cannot be initialised.
PhysJoint* Phys_CreateJointKind5(int32_t world, PhysBody* body, void* storage) {
  PhysJoint* joint = Phys_JointInit(static_cast<PhysJoint*>(storage), Phys_GetWorld(world), PHYS_JOINT_UPRIGHT);
  if (joint) Phys_JointAttach(joint, body, nullptr);
  return joint;
}

PhysJoint* Phys_CreateJointKind6(int32_t world, PhysBody* body, void* storage) {
  PhysJoint* joint = Phys_JointInit(static_cast<PhysJoint*>(storage), Phys_GetWorld(world), PHYS_JOINT_PATH);
  if (joint) Phys_JointAttach(joint, body, nullptr);
  return joint;
}

void Phys_DestroyJoint(PhysJoint* joint) {
  Phys_JointDestroy(joint);
  int32_t slot = -1;
  // Freeing comes after the destroy because it wipes the slot. Only the address is used here, not
  // the joint's contents.
  if (JointPool* pool = PoolOf(joint, &slot)) PushFree(pool, slot);
}

// The settings are read at the time of the call, so a later change reaches an existing joint only
// when this runs again.
void Phys_SetHingeParams(int32_t world, PhysJoint* joint, float velocity, float maxForce, float lowStop,
                         float highStop) {
  (void)world;
  Phys_HingeSetParam(joint, PHYS_PARAM_VELOCITY, velocity);
  Phys_HingeSetParam(joint, PHYS_PARAM_MAX_FORCE, maxForce);
  Phys_HingeSetParam(joint, PHYS_PARAM_FUDGE_FACTOR, 0.9f);
  Phys_HingeSetParam(joint, PHYS_PARAM_NORMAL_CFM, phys_joint_cfm->current.value);
  Phys_HingeSetParam(joint, PHYS_PARAM_STOP_CFM, phys_joint_stop_cfm->current.value);
  Phys_HingeSetParam(joint, PHYS_PARAM_STOP_ERP, phys_joint_stop_erp->current.value);
  Phys_HingeSetParam(joint, PHYS_PARAM_LO_STOP, lowStop);
  Phys_HingeSetParam(joint, PHYS_PARAM_HI_STOP, highStop);
}

void Phys_SetAngularMotorParams(int32_t world, PhysJoint* joint, const float* velocities, const float* maxForces,
                                const float* lowStops, const float* highStops) {
  (void)world;
  for (int32_t i = 0; i < 3; ++i) {
    // Parameters come in blocks of 256 per axis, so axis 2 starts at 512. The four arrays need
    // three entries each.
    const int32_t g = 256 * i;
    Phys_AMotorSetParam(joint, g + PHYS_PARAM_LO_STOP, lowStops[i]);
    Phys_AMotorSetParam(joint, g + PHYS_PARAM_HI_STOP, highStops[i]);
    Phys_AMotorSetParam(joint, g + PHYS_PARAM_VELOCITY, velocities[i]);
    Phys_AMotorSetParam(joint, g + PHYS_PARAM_MAX_FORCE, maxForces[i]);
    Phys_AMotorSetParam(joint, g + PHYS_PARAM_FUDGE_FACTOR, 0.9f);
    Phys_AMotorSetParam(joint, g + PHYS_PARAM_NORMAL_CFM, phys_joint_cfm->current.value);
    Phys_AMotorSetParam(joint, g + PHYS_PARAM_STOP_CFM, phys_joint_stop_cfm->current.value);
    Phys_AMotorSetParam(joint, g + PHYS_PARAM_STOP_ERP, phys_joint_stop_erp->current.value);
  }
}

// Closes the gap between the anchors by shifting positions and returns the squared gap, or 0 when
// nothing was moved. The threshold is compared with the squared distance too. A gap of 2 units
// gives 4: two bodies move 1 unit each, while a lone first body moves the full 2.
float Phys_PullJointTogether(PhysJoint* joint) {
  if (joint->kind != PHYS_JOINT_BALL && joint->kind != PHYS_JOINT_HINGE) return 0.0f;
  float a1[3], a2[3];
  Phys_JointGetAnchor(joint, a1);
  Phys_JointGetAnchor2(joint, a2);
  float d[3] = {a2[0] - a1[0], a2[1] - a1[1], a2[2] - a1[2]};
  const float dist2 = Phys_Dot3(d, d);
  if (dist2 <= phys_jointPullThreshold->current.value) return 0.0f;
  PhysBody* b1 = joint->nodes[0].body;
  PhysBody* b2 = joint->nodes[1].body;
  if (b2) {
    for (float& v : d) v *= 0.5f;
  }
  const float sign = (joint->flags & PHYS_JOINT_REVERSED) ? -1.0f : 1.0f;
  // Positions move directly: the bodies are neither woken nor given any speed.
  if (b1) {
    for (int32_t i = 0; i < 3; ++i) b1->position[i] += sign * d[i];
  }
  if (b2) {
    for (int32_t i = 0; i < 3; ++i) b2->position[i] -= sign * d[i];
  }
  for (PhysBody* b : {b1, b2}) {
    if (!b) continue;
    // The positions were written directly, so each geom of a moved body has to be told.
    for (PhysGeom* g = b->firstGeom; g; g = g->bodyNext) Phys_GeomMoved(g);
  }
  return dist2;
}
