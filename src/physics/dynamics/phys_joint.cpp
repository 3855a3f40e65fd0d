// Joint records: initialisation, attachment, contact groups and parameters.
#include "physics/dynamics/phys_joint.h"

#include <cstring>

namespace {

// Fixed storage behind g_physContactGroups. Each array size must match the capacity given in that
// table, which is what Phys_ContactGroupAdd checks against.
PhysContactJoint s_contacts0[400];
PhysContactJoint s_contacts1[1000];
PhysContactJoint s_contacts2[700];
PhysContactJoint s_contacts3[100];
PhysContactJoint s_contacts4[100];

// Starts with no motor and stops too far out to be reached, so a fresh record adds no row. The cfm
// and erp values are copied from the world here; later changes to the world do not reach the
// joint.
void InitLimitMotor(PhysLimitMotor* lm, const PhysWorld* world) {
  lm->velocity = 0.0f;
  lm->maxForce = 0.0f;
  lm->loStop = -PHYS_FLOAT_MAX;
  lm->hiStop = PHYS_FLOAT_MAX;
  lm->fudgeFactor = 1.0f;
  lm->normalCfm = world->cfm;
  lm->stopErp = world->erp;
  lm->stopCfm = world->cfm;
  lm->bounce = 0.0f;
  lm->limitState = 0;
  lm->limitError = 0.0f;
}

void SetLimitMotorParam(PhysLimitMotor* lm, int32_t param, float value) {
  switch (param) {
    case PHYS_PARAM_LO_STOP: lm->loStop = value; break;
    case PHYS_PARAM_HI_STOP: lm->hiStop = value; break;
    case PHYS_PARAM_VELOCITY: lm->velocity = value; break;
    // A negative force is ignored and the old value stays. Zero is accepted and switches the motor
    // off.
    case PHYS_PARAM_MAX_FORCE:
      if (value >= 0.0f) lm->maxForce = value;
      break;
    case PHYS_PARAM_FUDGE_FACTOR:
      if (value >= 0.0f && value <= 1.0f) lm->fudgeFactor = value;
      break;
    case PHYS_PARAM_BOUNCE: lm->bounce = value; break;
    case PHYS_PARAM_NORMAL_CFM: lm->normalCfm = value; break;
    case PHYS_PARAM_STOP_ERP: lm->stopErp = value; break;
    case PHYS_PARAM_STOP_CFM: lm->stopCfm = value; break;
    default: break;
  }
}

void InitKindData(PhysJoint* joint) {
  switch (joint->kind) {
    case PHYS_JOINT_BALL: {
      auto* j = static_cast<PhysBallJoint*>(joint);
      std::memset(j->anchor1, 0, sizeof(j->anchor1));
      std::memset(j->anchor2, 0, sizeof(j->anchor2));
      break;
    }
    case PHYS_JOINT_HINGE: {
      auto* j = static_cast<PhysHingeJoint*>(joint);
      std::memset(j->anchor1, 0, sizeof(j->anchor1));
      std::memset(j->anchor2, 0, sizeof(j->anchor2));
      std::memset(j->axis1, 0, sizeof(j->axis1));
      std::memset(j->axis2, 0, sizeof(j->axis2));
      // Unit x axes give the hinge a usable direction before Phys_HingeSetAxis is called.
      j->axis1[0] = j->axis2[0] = 1.0f;
      std::memset(j->relativeRotation, 0, sizeof(j->relativeRotation));
      InitLimitMotor(&j->limitMotor, joint->world);
      break;
    }
    case PHYS_JOINT_AMOTOR: {
      auto* j = static_cast<PhysAMotorJoint*>(joint);
      j->axisCount = 0;
      j->mode = 0;
      for (int32_t i = 0; i < 3; ++i) {
        j->axisFrame[i] = 0;
        std::memset(j->axes[i], 0, sizeof(j->axes[i]));
        InitLimitMotor(&j->limitMotors[i], joint->world);
      }
      std::memset(j->reference1, 0, sizeof(j->reference1));
      std::memset(j->reference2, 0, sizeof(j->reference2));
      break;
    }
    default:
      // Contact data is copied in by the group; upright and path records come cleared.
      break;
  }
}

// Pushes the joint on the front of the world's list and leaves both nodes unattached. World and
// kind must be set before InitKindData, which switches on the kind and reads the world's cfm and
// erp.
void InitHeader(PhysJoint* joint, PhysWorld* world, int32_t kind) {
  joint->owner = nullptr;
  joint->tag = 0;
  joint->flags = 0;
  joint->world = world;
  for (PhysJointNode& n : joint->nodes) {
    n.joint = joint;
    n.body = nullptr;
    n.bodyIndex = -1;
    n.next = nullptr;
  }
  joint->next = world->firstJoint;
  // The old head is now reached through this joint's next pointer, so its back link has to follow.
  if (joint->next) joint->next->prevLink = &joint->next;
  joint->prevLink = &world->firstJoint;
  world->firstJoint = joint;
  ++world->jointCount;
  joint->kind = kind;
  InitKindData(joint);
}

// Searches by joint rather than by node address, because the node in a body's list is the one that
// names the opposite body. Removes one node per call and does nothing if there is no match.
void UnlinkNode(PhysBody* body, const PhysJoint* joint) {
  for (PhysJointNode** link = &body->firstJointNode; *link; link = &(*link)->next) {
    if ((*link)->joint == joint) {
      *link = (*link)->next;
      return;
    }
  }
}

// prevLink is the address of whichever pointer leads here, so the list head needs no special case.
// The joint's world must still be set, as its count is lowered.
void UnlinkFromWorld(PhysJoint* joint) {
  if (joint->prevLink) *joint->prevLink = joint->next;
  if (joint->next) joint->next->prevLink = joint->prevLink;
  joint->next = nullptr;
  joint->prevLink = nullptr;
  --joint->world->jointCount;
}

// Anchors and axes are stored in the bodies' frames.
void StoreAnchor(PhysJoint* joint, float* anchor1, float* anchor2, const float* point) {
  PhysBody* b1 = joint->nodes[0].body;
  // Without a first body there is no frame to store into, and the old anchors stay. Joints must be
  // attached before anchors are set.
  if (!b1) return;
  // With an unrotated body at (10, 0, 0), the point (12, 0, 0) is stored as (2, 0, 0) and moves
  // with the body from then on.
  const float d1[3] = {point[0] - b1->position[0], point[1] - b1->position[1], point[2] - b1->position[2]};
  Phys_UnrotateVec(anchor1, b1->rotation, d1);
  PhysBody* b2 = joint->nodes[1].body;
  if (b2) {
    const float d2[3] = {point[0] - b2->position[0], point[1] - b2->position[1], point[2] - b2->position[2]};
    Phys_UnrotateVec(anchor2, b2->rotation, d2);
  } else {
    // With no second body the anchor stays in world coordinates and serves as a fixed point.
    for (int32_t i = 0; i < 3; ++i) anchor2[i] = point[i];
  }
}

// Records the present relative orientation as the hinge's zero angle, which HingeAngle later
// measures against.
void StoreRelativeRotation(PhysHingeJoint* j) {
  PhysBody* b1 = j->nodes[0].body;
  PhysBody* b2 = j->nodes[1].body;
  if (!b1) return;
  if (b2) {
    Phys_QuatMultiplyConjA(j->relativeRotation, b1->quaternion, b2->quaternion);
  } else {
    // The conjugate of the first body's quaternion, which is what the two-body product gives when
    // the other side has no rotation.
    j->relativeRotation[0] = b1->quaternion[0];
    for (int32_t i = 1; i < 4; ++i) j->relativeRotation[i] = -b1->quaternion[i];
  }
}

// Undoes StoreAnchor for an attached body: rotate into world space first, then add the position.
void AnchorWorld(const PhysBody* body, const float* anchor, float* out) {
  Phys_RotateVec(out, body->rotation, anchor);
  for (int32_t i = 0; i < 3; ++i) out[i] += body->position[i];
}

// Takes the current pose as the zero of the Euler angles. Each reference is the other body's axis
// seen from this side: the third axis in the first body's frame, the first axis in the second
// body's frame. It has to run again whenever an axis changes.
void AMotorComputeReferences(PhysAMotorJoint* j) {
  PhysBody* b1 = j->nodes[0].body;
  PhysBody* b2 = j->nodes[1].body;
  if (!b1) return;
  if (b2) {
    float t[3];
    Phys_RotateVec(t, b2->rotation, j->axes[2]);
    Phys_UnrotateVec(j->reference1, b1->rotation, t);
    Phys_RotateVec(t, b1->rotation, j->axes[0]);
    Phys_UnrotateVec(j->reference2, b2->rotation, t);
  } else {
    Phys_UnrotateVec(j->reference1, b1->rotation, j->axes[2]);
    Phys_RotateVec(j->reference2, b1->rotation, j->axes[0]);
  }
}

}  // namespace

PhysContactJointGroup g_physContactGroups[PHYS_WORLD_COUNT] = {
    {0, 400, s_contacts0}, {0, 1000, s_contacts1}, {0, 700, s_contacts2}, {0, 100, s_contacts3}, {0, 100, s_contacts4},
};

// Fills storage supplied by the caller. Returns null, with the record untouched, when the world
// already holds its maximum of joints.
PhysJoint* Phys_JointInit(PhysJoint* joint, PhysWorld* world, int32_t kind) {
  if (world->jointCount >= PHYS_MAX_JOINTS) return nullptr;
  InitHeader(joint, world, kind);
  return joint;
}

// Takes the next free slot and copies surface and contact into it. The joint is linked to the
// world but to no body yet, so the caller still attaches it. A surface with PHYS_CONTACT_FDIR1
// also needs Phys_ContactSetFrictionDir, since the direction is not written here.
PhysContactJoint* Phys_ContactGroupAdd(PhysWorld* world, PhysContactJointGroup* group, const PhysContactSurface* surface,
                                       const PhysContact* contact) {
  if (world->jointCount >= PHYS_MAX_JOINTS || group->count >= group->capacity) return nullptr;
  PhysContactJoint* j = &group->buffer[group->count++];
  InitHeader(j, world, PHYS_JOINT_CONTACT);
  j->flags |= PHYS_JOINT_IN_GROUP;
  j->surface = *surface;
  j->contact = *contact;
  return j;
}

void Phys_ContactGroupEmpty(PhysContactJointGroup* group) {
  // The index is unsigned, so it is tested before it is lowered: a count of 3 visits 2, 1, 0 and
  // stops without wrapping.
  for (uint32_t i = group->count; i-- > 0;) {
    PhysContactJoint* j = &group->buffer[i];
    if (!j->world) continue;
    Phys_JointDetach(j);
    UnlinkFromWorld(j);
    // Marks the slot as released, which the check above relies on.
    j->world = nullptr;
  }
  group->count = 0;
}

// Resets the count only. Unlike Phys_ContactGroupEmpty it unlinks nothing, so the joints must
// already be out of the world and body lists before their slots are used again.
void Phys_ContactGroupClear(PhysContactJointGroup* group) { group->count = 0; }

// Attaches to one or two bodies, dropping earlier attachments first. A lone body ends up in node 0
// whichever argument it came in: for (null, B), B goes to node 0 and PHYS_JOINT_REVERSED is set,
// so that contact normals and anchor getters can allow for the swap.
void Phys_JointAttach(PhysJoint* joint, PhysBody* body1, PhysBody* body2) {
  if (joint->nodes[0].body || joint->nodes[1].body) Phys_JointDetach(joint);
  if (!body1) {
    body1 = body2;
    body2 = nullptr;
    joint->flags |= PHYS_JOINT_REVERSED;
  } else {
    joint->flags &= ~PHYS_JOINT_REVERSED;
  }
  joint->nodes[0].body = body1;
  joint->nodes[1].body = body2;
  if (body1) {
    // Nodes are linked crosswise: the first body's list gets node 1, which names the second body.
    // Walking a body's list therefore yields its neighbours directly, as the island search does.
    joint->nodes[1].next = body1->firstJointNode;
    body1->firstJointNode = &joint->nodes[1];
  }
  if (body2) {
    joint->nodes[0].next = body2->firstJointNode;
    body2->firstJointNode = &joint->nodes[0];
  }
}

void Phys_JointDetach(PhysJoint* joint) {
  for (PhysJointNode& n : joint->nodes)
    if (n.body) UnlinkNode(n.body, joint);
  // Cleared only after both unlinks. Node 0 sits in the second body's list, so wiping its next
  // pointer too early would cut off the rest of that list.
  for (PhysJointNode& n : joint->nodes) {
    n.body = nullptr;
    n.next = nullptr;
  }
}

// Unlinks the joint but does not free its storage. Group contacts are left alone, because
// Phys_ContactGroupEmpty releases them.
void Phys_JointDestroy(PhysJoint* joint) {
  if (joint->flags & PHYS_JOINT_IN_GROUP) return;
  Phys_JointDetach(joint);
  if (joint->world) UnlinkFromWorld(joint);
}

// ---------------------------------------------------------------- setters and getters

void Phys_BallSetAnchor(PhysJoint* joint, const float* point) {
  // The setters cast without checking the kind, so the caller must pass a joint of the matching
  // one.
  auto* j = static_cast<PhysBallJoint*>(joint);
  StoreAnchor(j, j->anchor1, j->anchor2, point);
}

// Also makes the current pose the new zero angle, so the stops count from the pose at the last
// anchor or axis call.
void Phys_HingeSetAnchor(PhysJoint* joint, const float* point) {
  auto* j = static_cast<PhysHingeJoint*>(joint);
  StoreAnchor(j, j->anchor1, j->anchor2, point);
  StoreRelativeRotation(j);
}

// Stores one world direction in both bodies' frames, so the two copies agree now. HingeRows later
// treats any difference between them as error to correct.
void Phys_HingeSetAxis(PhysJoint* joint, const float* axis) {
  auto* j = static_cast<PhysHingeJoint*>(joint);
  PhysBody* b1 = j->nodes[0].body;
  if (!b1) return;
  float a[3] = {axis[0], axis[1], axis[2]};
  Phys_Normalize3(a);
  Phys_UnrotateVec(j->axis1, b1->rotation, a);
  PhysBody* b2 = j->nodes[1].body;
  if (b2) Phys_UnrotateVec(j->axis2, b2->rotation, a);
  else
    for (int32_t i = 0; i < 3; ++i) j->axis2[i] = a[i];
  StoreRelativeRotation(j);
}

void Phys_HingeSetParam(PhysJoint* joint, int32_t param, float value) {
  SetLimitMotorParam(&static_cast<PhysHingeJoint*>(joint)->limitMotor, param, value);
}

// Mode 1 forces three axes and captures references from the current pose, so the bodies should be
// attached beforehand.
void Phys_AMotorSetMode(PhysJoint* joint, int32_t mode) {
  auto* j = static_cast<PhysAMotorJoint*>(joint);
  j->mode = mode;
  if (mode == 1) {
    j->axisCount = 3;
    AMotorComputeReferences(j);
  }
}

void Phys_AMotorSetNumAxes(PhysJoint* joint, int32_t count) {
  auto* j = static_cast<PhysAMotorJoint*>(joint);
  if (j->mode == 1) {
    j->axisCount = 3;
    return;
  }
  // Clamped to the three axes a record can hold: 5 becomes 3 and -2 becomes 0.
  j->axisCount = count < 0 ? 0 : count > 3 ? 3 : count;
}

// The direction is given in world space and stored, normalised, in the chosen frame. An axis index
// outside 0 to 2 is clamped.
void Phys_AMotorSetAxis(PhysJoint* joint, int32_t axis, int32_t frame, const float* direction) {
  auto* j = static_cast<PhysAMotorJoint*>(joint);
  const int32_t a = axis < 0 ? 0 : axis > 2 ? 2 : axis;
  PhysBody* b1 = j->nodes[0].body;
  PhysBody* b2 = j->nodes[1].body;
  if (frame == 2 && !b2) frame = 1;
  j->axisFrame[a] = frame;
  float v[3] = {direction[0], direction[1], direction[2]};
  if (frame == 1 && b1) Phys_UnrotateVec(v, b1->rotation, direction);
  else if (frame == 2 && b2) Phys_UnrotateVec(v, b2->rotation, direction);
  Phys_Normalize3(v);
  for (int32_t i = 0; i < 3; ++i) j->axes[a][i] = v[i];
  if (j->mode == 1) AMotorComputeReferences(j);
}

// The axis is packed into the parameter in steps of 256: 259 is 256 + 3, so it sets
// PHYS_PARAM_MAX_FORCE on axis 1.
void Phys_AMotorSetParam(PhysJoint* joint, int32_t param, float value) {
  auto* j = static_cast<PhysAMotorJoint*>(joint);
  const int32_t axis = param < 0 ? 0 : param >= 768 ? 2 : param / 256;
  SetLimitMotorParam(&j->limitMotors[axis], param & 0xff, value);
}

// Kept as given, without normalising. ContactRows reads it only when the surface has
// PHYS_CONTACT_FDIR1.
void Phys_ContactSetFrictionDir(PhysJoint* joint, const float* direction) {
  auto* j = static_cast<PhysContactJoint*>(joint);
  for (int32_t i = 0; i < 3; ++i) j->frictionDir1[i] = direction[i];
}

namespace {
// Both ball and hinge records start their kind data with the two anchors.
const float* Anchor1(const PhysJoint* joint) {
  // Kinds other than hinge are read as ball records, so only these two kinds may be passed.
  return joint->kind == PHYS_JOINT_HINGE ? static_cast<const PhysHingeJoint*>(joint)->anchor1
                                         : static_cast<const PhysBallJoint*>(joint)->anchor1;
}
const float* Anchor2(const PhysJoint* joint) {
  return joint->kind == PHYS_JOINT_HINGE ? static_cast<const PhysHingeJoint*>(joint)->anchor2
                                         : static_cast<const PhysBallJoint*>(joint)->anchor2;
}
// Here which is a node index. With no body at that node, the stored anchor is already in world
// space.
void AnchorOf(const PhysJoint* joint, int32_t which, float* out) {
  const PhysBody* b = joint->nodes[which].body;
  const float* a = which == 0 ? Anchor1(joint) : Anchor2(joint);
  if (b) AnchorWorld(b, a, out);
  else
    for (int32_t i = 0; i < 3; ++i) out[i] = a[i];
}
}  // namespace

// After Phys_JointAttach(j, null, B) the caller's first side is the world, whose point is held in
// anchor2. The flag swaps the two so that callers get the order they attached in.
void Phys_JointGetAnchor(const PhysJoint* joint, float* out) {
  AnchorOf(joint, (joint->flags & PHYS_JOINT_REVERSED) ? 1 : 0, out);
}

void Phys_JointGetAnchor2(const PhysJoint* joint, float* out) {
  AnchorOf(joint, (joint->flags & PHYS_JOINT_REVERSED) ? 0 : 1, out);
}
