// Ragdoll slots, their state table and the body, joint and pose work each state does.
#include "physics/ragdoll/ragdoll.h"

#include <cmath>
#include <cstring>

#include "anim/bone_mask.h"
#include "anim/skeleton.h"
#include "anim/xmodel.h"
#include "core/math.h"
#include "physics/dynamics/phys_math.h"
#include "physics/dynamics/phys_world.h"
#include "physics/phys_object.h"
#include "physics/phys_pose.h"
#include "ui/cg_trace_services.h"
#include "ui/client/cg_pose.h"

namespace {

constexpr int32_t kWorld = PHYSICS_WORLD_RAGDOLLS;
// What a bone segment must not cross: what the client's traces and the ragdoll world collide with.
constexpr int32_t kWorldContents = 0x280E491;
// An animated follower further than this from its ragdoll bone is taken as broken and put at rest.
constexpr float kFollowerMaxOffset = 400.0f;

// A slot is taken while its handle is above 0, and loops over this table skip the others. A
// ragdoll in the free state still holds its handle and so its slot, until Ragdoll_Release clears
// it.
Ragdoll g_ragdolls[RAGDOLL_MAX_RAGDOLLS];
// Definitions are read through defIndex while a ragdoll runs: masses, joint friction and blend
// times come from here each time they are used. Only the counts, parent indices and skeleton bones
// are copied into the ragdoll, so changing an entry in use alters live ragdolls.
RagdollDef g_defs[RAGDOLL_MAX_DEFS];
RagdollSettings g_settings = {1.0f, 4, 0.01f, 200, 60, 8, 50.0f, {0.5f, 0.5f}, {1.0f, 1.0f}};
int32_t g_nextHandleSerial;

EntityPose* ClientPose(int32_t localClient, int32_t entity) { return CG_GetEntityPose(localClient, entity); }
bool ClientFindBone(const DObj* model, ScrStringId name, uint8_t* bone) {
  *bone = 255;
  return DObj_FindBoneByName(model, name, bone);
}
// Returns the animated skeleton. With physicsDriven cleared, Ragdoll_ApplyToSkeleton returns at
// once if the read reaches it, so the matrices hold the animation and not the last ragdoll pose.
// The flag is saved and put back because it may already have been 0.
DObjBoneMatrix* ClientSkeleton(EntityPose* pose, DObj* model, const uint32_t* mask) {
  // The ragdoll must not feed itself while its skeleton is read.
  const uint8_t driven = pose->physicsDriven;
  pose->physicsDriven = 0;
  DObj_LockSkeleton(model);
  DObjBoneMatrix* m = CG_GetPoseSkeleton(pose, model, mask);
  DObj_UnlockSkeleton(model);
  pose->physicsDriven = driven;
  CG_PoseMarkSkinAttempted(pose);
  return m;
}
const float* ClientOriginOffset(int32_t localClient) { return CG_GetSkeletonOriginOffset(localClient); }

const RagdollSkeletonSource kClientSource = {ClientPose,     DObj_GetForClientEntity,  ClientFindBone,
                                             ClientSkeleton, ClientOriginOffset,       DObj_GetSkeletonMatrices,
                                             DObj_GetBoneBasePose};
RagdollSkeletonSource g_source = kClientSource;

bool Finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// A flipped bone frame is turned half a turn about its local z axis: q * (0, 0, 1, 0).
void Ragdoll_AdjustBoneRotation(const RagdollBoneDef& def, const float* in, float* out) {
  if (!def.flip) {
    std::memcpy(out, in, sizeof(float) * 4);
    return;
  }
  // Quaternions are x, y, z, w. The half turn reverses the local x and y axes and keeps z.
  // Identity (0, 0, 0, 1) becomes (0, 0, 1, 0), and a second pass gives (0, 0, 0, -1), the same
  // rotation as the start, so this one function serves both directions.
  const float x = in[0], y = in[1], z = in[2], w = in[3];
  out[0] = y;
  out[1] = -x;
  out[2] = w;
  out[3] = -z;
}

void NormaliseQuat(float* q) {
  const float len2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  // Written as a negated comparison so that NaN fails it too. A zero, NaN or infinite quaternion
  // becomes the identity, which lets callers build an axis without a check of their own.
  if (!(len2 > 1e-12f) || !std::isfinite(len2)) {
    q[0] = q[1] = q[2] = 0.0f;
    q[3] = 1.0f;
    return;
  }
  const float inv = 1.0f / std::sqrt(len2);
  for (int32_t i = 0; i < 4; ++i) q[i] *= inv;
}

void QuatAxis(const float* quat, Axis3 axis) {
  float q[4];
  std::memcpy(q, quat, sizeof(q));
  NormaliseQuat(q);
  Math_UnitQuatToAxis(q, axis);
}

// Frame b relative to frame a: b's position in a's frame and b's rotation after a's.
void RelativeFrame(const float* aPos, const Axis3 aAxis, const float* bPos, const Axis3 bAxis, float* pos,
                   float* quat) {
  const float d[3] = {bPos[0] - aPos[0], bPos[1] - aPos[1], bPos[2] - aPos[2]};
  Math_AxisWorldToLocal(d, aAxis, pos);
  Axis3 aInv, rel;
  Math_AxisTranspose(aAxis, aInv);
  Math_AxisMultiply(bAxis, aInv, rel);
  Math_AxisToQuat(rel, quat);
  NormaliseQuat(quat);
}

// The inverse of RelativeFrame: a relative frame put back onto frame a.
void ComposeFrame(const float* aPos, const Axis3 aAxis, const float* pos, const float* quat, float* outPos,
                  float* outQuat) {
  float d[3];
  Math_AxisLocalToWorld(pos, aAxis, d);
  for (int32_t k = 0; k < 3; ++k) outPos[k] = aPos[k] + d[k];
  Axis3 rel, world;
  QuatAxis(quat, rel);
  Math_AxisMultiply(rel, aAxis, world);
  Math_AxisToQuat(world, outQuat);
  NormaliseQuat(outQuat);
}

DObj* ModelOf(const Ragdoll* r) { return g_source.getModel ? g_source.getModel(r->entity) : nullptr; }
EntityPose* PoseOf(const Ragdoll* r) { return g_source.getPose ? g_source.getPose(r->localClient, r->entity) : nullptr; }

// Index 255 means not found and is rejected even when the lookup reports success, so a resolved
// bone is at most 254.
bool ResolveBone(const DObj* model, ScrStringId name, uint8_t* bone) {
  *bone = 255;
  return g_source.findBone(model, name, bone) && *bone != 255;
}

// Only tests the names and stores nothing; Ragdoll_LeaveBinding does the storing. It is asked
// again before a frozen ragdoll is woken, as the entity's model may be gone or different by then.
bool Ragdoll_BonesResolvable(const Ragdoll* r) {
  const RagdollDef* def = Ragdoll_GetDef(r);
  DObj* model = ModelOf(r);
  if (!def || !model) return false;
  uint8_t bone;
  for (int32_t i = 0; i < r->boneCount; ++i) {
    if (!ResolveBone(model, def->bones[i].boneName, &bone)) return false;
    if (def->bones[i].endBoneName && !ResolveBone(model, def->bones[i].endBoneName, &bone)) return false;
  }
  for (int32_t i = 0; i < r->followerCount; ++i)
    if (!ResolveBone(model, def->followers[i].boneName, &bone)) return false;
  return true;
}

// The animated skeleton of the ragdoll's bones (and end bones), or null.
DObjBoneMatrix* ReadSkeleton(Ragdoll* r) {
  DObj* model = ModelOf(r);
  EntityPose* pose = PoseOf(r);
  if (!model || !pose) return nullptr;
  // Eight 32-bit words give 256 bits, one for each value a uint8_t bone index can take.
  uint32_t mask[8] = {};
  for (int32_t i = 0; i < r->boneCount; ++i) {
    BoneMask_Set(mask, r->bones[i].skeletonBone);
    // An endSkeletonBone of 0 stands for no end bone.
    if (r->bones[i].endSkeletonBone) BoneMask_Set(mask, r->bones[i].endSkeletonBone);
  }
  for (int32_t i = 0; i < r->followerCount; ++i) BoneMask_Set(mask, r->followers[i].skeletonBone);
  return g_source.readSkeleton(pose, model, mask);
}

// Ragdoll positions are in world space while skeleton matrices are relative to the client's origin
// offset. The offset is added here and taken off again in Ragdoll_ApplyToSkeleton; the two must
// stay opposite.
void WorldPosition(const Ragdoll* r, const DObjBoneMatrix& m, float* out) {
  const float* offset = g_source.originOffset ? g_source.originOffset(r->localClient) : nullptr;
  for (int32_t i = 0; i < 3; ++i) out[i] = m.trans[i] + (offset ? offset[i] : 0.0f);
}

// Fills the bone entries first and the follower entries after them, at boneCount + i, which is the
// layout the other pose code relies on. On failure the ragdoll has already been freed and wiped,
// so the caller must stop using its bones and counts.
bool Ragdoll_CapturePose(Ragdoll* r, RagdollPose* pose) {
  DObjBoneMatrix* m = ReadSkeleton(r);
  if (!m) {
    Ragdoll_SetState(r, RAGDOLL_FREE);
    return false;
  }
  for (int32_t i = 0; i < r->boneCount; ++i) {
    RagdollPoseEntry& e = pose->entries[i];
    const DObjBoneMatrix& b = m[r->bones[i].skeletonBone];
    std::memcpy(e.quat, b.quat, sizeof(e.quat));
    NormaliseQuat(e.quat);
    WorldPosition(r, b, e.position);
  }
  // Followers ride rigidly on their ragdoll bone, as captured.
  for (int32_t i = 0; i < r->followerCount; ++i) {
    RagdollPoseEntry& e = pose->entries[r->boneCount + i];
    const DObjBoneMatrix& b = m[r->followers[i].skeletonBone];
    std::memcpy(e.quat, b.quat, sizeof(e.quat));
    NormaliseQuat(e.quat);
    WorldPosition(r, b, e.position);
  }
  return true;
}

// Each follower's base pose relative to its ragdoll bone's base pose: where it ends up resting.
void Ragdoll_ComputeFollowerRest(Ragdoll* r, const DObj* model) {
  for (int32_t i = 0; i < RAGDOLL_MAX_FOLLOWERS; ++i) {
    // A rest frame is seven floats: position in 0 to 2, quaternion in 3 to 6. Setting index 6, the
    // w part, to 1 over zeroes gives the identity, which is what a follower keeps when its base
    // pose is skipped below.
    std::memset(r->followerRest[i], 0, sizeof(r->followerRest[i]));
    r->followerRest[i][6] = 1.0f;
  }
  for (int32_t i = 0; i < r->followerCount; ++i) {
    DObjBoneMatrix bone, follower;
    g_source.basePose(model, r->bones[r->followers[i].ragdollBone].skeletonBone, &bone);
    g_source.basePose(model, r->followers[i].skeletonBone, &follower);
    Axis3 boneAxis, followerAxis;
    QuatAxis(bone.quat, boneAxis);
    QuatAxis(follower.quat, followerAxis);
    float pos[3], quat[4];
    RelativeFrame(bone.trans, boneAxis, follower.trans, followerAxis, pos, quat);
    // A damaged base pose leaves the follower on its bone.
    if (!Finite3(pos) || !std::isfinite(quat[0] + quat[1] + quat[2] + quat[3])) continue;
    std::memcpy(r->followerRest[i], pos, sizeof(pos));
    std::memcpy(r->followerRest[i] + 3, quat, sizeof(quat));
  }
}

// Puts each follower on its ragdoll bone's entry: at first where the animation holds it, moving
// to its rest offset over its blend time.
bool Ragdoll_UpdateFollowerBones(Ragdoll* r, RagdollPose* pose) {
  DObj* model = ModelOf(r);
  EntityPose* entityPose = PoseOf(r);
  DObjBoneMatrix* m = nullptr;
  if (model && entityPose) {
    uint32_t mask[8] = {};
    for (int32_t i = 0; i < r->followerCount; ++i) {
      BoneMask_Set(mask, r->followers[i].skeletonBone);
      BoneMask_Set(mask, r->bones[r->followers[i].ragdollBone].skeletonBone);
    }
    m = g_source.readSkeleton(entityPose, model, mask);
  }
  if (!m) {
    Ragdoll_SetState(r, RAGDOLL_FREE);
    return false;
  }
  const RagdollDef* def = Ragdoll_GetDef(r);
  for (int32_t i = 0; i < r->followerCount; ++i) {
    const int32_t rb = r->followers[i].ragdollBone;
    const int32_t blendFrames = def->followers[i].blendFrames;
    // With blendFrames below 1 the follower goes straight to its rest offset. Otherwise the weight
    // grows with the frames spent in the state: 5 of 20 frames gives 0.25, and from frame 20 on it
    // stays at 1.
    float blend = 1.0f;
    if (blendFrames >= 1) {
      blend = static_cast<float>(r->stateFrames) / static_cast<float>(blendFrames);
      blend = blend < 0.0f ? 0.0f : (blend > 1.0f ? 1.0f : blend);
    }
    const DObjBoneMatrix& boneMatrix = m[r->bones[rb].skeletonBone];
    const DObjBoneMatrix& followerMatrix = m[r->followers[i].skeletonBone];
    Axis3 boneAxis, followerAxis;
    QuatAxis(boneMatrix.quat, boneAxis);
    QuatAxis(followerMatrix.quat, followerAxis);
    float pos[3], quat[4];
    RelativeFrame(boneMatrix.trans, boneAxis, followerMatrix.trans, followerAxis, pos, quat);
    const float* rest = r->followerRest[i];
    const float len2 = pos[0] * pos[0] + pos[1] * pos[1] + pos[2] * pos[2];
    // The negated comparison also catches a NaN distance. The broken offset is replaced outright,
    // not blended, because mixing even a little of it in would carry the bad values into the
    // result.
    if (!(len2 <= kFollowerMaxOffset * kFollowerMaxOffset) || !std::isfinite(quat[0] + quat[1] + quat[2] + quat[3])) {
      std::memcpy(pos, rest, sizeof(pos));
      std::memcpy(quat, rest + 3, sizeof(quat));
    } else {
      for (int32_t k = 0; k < 3; ++k) pos[k] += (rest[k] - pos[k]) * blend;
      float blended[4];
      Math_QuatNlerp(quat, rest + 3, blend, blended);
      std::memcpy(quat, blended, sizeof(quat));
    }
    const RagdollPoseEntry& bone = pose->entries[rb];
    Axis3 entryAxis;
    QuatAxis(bone.quat, entryAxis);
    RagdollPoseEntry& e = pose->entries[r->boneCount + i];
    ComposeFrame(bone.position, entryAxis, pos, quat, e.position, e.quat);
  }
  return true;
}

// Computes the mass-weighted centre of the bodies and hands it to each of them as a shared
// reference point. A body of mass 3 at x = 0 and one of mass 1 at x = 4 give x = 1. Movement of
// this centre between frames is what Ragdoll_IsMoving judges.
bool Ragdoll_StoreCentre(Ragdoll* r) {
  const RagdollDef* def = Ragdoll_GetDef(r);
  float sum[3] = {0, 0, 0};
  float mass = 0.0f;
  for (int32_t i = 0; i < r->boneCount; ++i) {
    if (!r->bones[i].body) continue;
    float p[3];
    Phys_GetObjectPosition(r->bones[i].body, p);
    for (int32_t k = 0; k < 3; ++k) sum[k] += p[k] * def->bones[i].mass;
    mass += def->bones[i].mass;
  }
  // Without bodies or total mass the division below has no meaning, so the ragdoll is freed.
  // EnterBuilding relies on the false result to avoid moving a freed ragdoll on to simulating.
  if (mass <= 1e-6f) {
    Ragdoll_SetState(r, RAGDOLL_FREE);
    return false;
  }
  for (int32_t k = 0; k < 3; ++k) r->centre[k] = sum[k] / mass;
  for (int32_t i = 0; i < r->boneCount; ++i)
    if (r->bones[i].body) Phys_SetObjectReferencePoint(r->bones[i].body, r->centre);
  return true;
}

// Walks all the slots and not just jointCount, so a partly built ragdoll is cleaned up too.
// Pointers are nulled after use, which makes a second call do nothing.
void Ragdoll_DestroyJoints(Ragdoll* r) {
  for (RagdollJointSlot& s : r->jointSlots) {
    if (s.joint) Phys_DestroyJoint(s.joint);
    if (s.limit) Phys_DestroyJoint(s.limit);
    s.joint = s.limit = nullptr;
  }
}

void Ragdoll_DestroyBodies(Ragdoll* r) {
  for (RagdollBone& b : r->bones) {
    if (b.body) Phys_DestroyObject(kWorld, b.body);
    b.body = nullptr;
  }
}

void Ragdoll_DestroyPhysics(Ragdoll* r) {
  // Joints go first because they refer to the bodies; destroying the bodies first would leave
  // joints attached to bodies that no longer exist.
  Ragdoll_DestroyJoints(r);
  Ragdoll_DestroyBodies(r);
}

// A bone's frame in the model's base pose, placed by the entity's origin and angles.
bool Ragdoll_BoneWorldPose(const DObj* model, const EntityPose* entityPose, uint8_t bone, float* pos, Axis3 axis) {
  DObjBoneMatrix base;
  g_source.basePose(model, bone, &base);
  Axis3 entityAxis, local;
  Math_AnglesToAxisFast(entityPose->angles, entityAxis);
  QuatAxis(base.quat, local);
  Math_AxisMultiply(local, entityAxis, axis);
  float d[3];
  Math_AxisLocalToWorld(base.trans, entityAxis, d);
  for (int32_t k = 0; k < 3; ++k) pos[k] = entityPose->origin[k] + d[k];
  return Finite3(pos);
}

// Makes one body in the model's base pose, not in its animated pose; Ragdoll_SetBodyPoses moves it
// later. The body's origin is where the bone starts and its shape lies along the local x axis. A
// body made before a later step fails is left for the caller to destroy.
bool Ragdoll_CreateBoneBody(Ragdoll* r, const RagdollBoneDef& def, int32_t slot) {
  const DObj* model = ModelOf(r);
  const EntityPose* entityPose = PoseOf(r);
  if (!model || !entityPose) return false;
  RagdollBone& bone = r->bones[slot];
  if (!ResolveBone(model, def.boneName, &bone.skeletonBone)) return false;
  bone.endSkeletonBone = 0;
  if (def.endBoneName && !ResolveBone(model, def.endBoneName, &bone.endSkeletonBone)) return false;
  float start[3], end[3];
  Axis3 boneAxis;
  if (!Ragdoll_BoneWorldPose(model, entityPose, bone.skeletonBone, start, boneAxis)) return false;
  // Without an end bone the end stays on the start, so the length is 0 and the shape gets its size
  // from the radius alone.
  std::memcpy(end, start, sizeof(end));
  if (bone.endSkeletonBone) {
    Axis3 endAxis;
    Ragdoll_BoneWorldPose(model, entityPose, bone.endSkeletonBone, end, endAxis);
    float dir[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
    const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    // Pushes the end along the bone by lengthExtension: a bone of length 10 with an extension of 2
    // ends at 12. Two bones on the same spot give no direction, so the division is skipped.
    if (len > 1e-6f)
      for (int32_t k = 0; k < 3; ++k) end[k] += dir[k] / len * def.lengthExtension;
  }
  if (!Finite3(start) || !Finite3(end)) return false;
  float baseQuat[4], quat[4];
  Math_AxisToQuat(boneAxis, baseQuat);
  NormaliseQuat(baseQuat);
  Ragdoll_AdjustBoneRotation(def, baseQuat, quat);
  const float zero[3] = {0, 0, 0};
  const float mass = def.mass > 0.0f && std::isfinite(def.mass) ? def.mass : 1.0f;
  PhysObjectParams params = {"ragdoll_bone", 128, mass, 0.0f, def.friction};
  bone.body = Phys_CreateObject(kWorld, start, quat, zero, &params);
  if (!bone.body) return false;
  const float length =
      std::sqrt((end[0] - start[0]) * (end[0] - start[0]) + (end[1] - start[1]) * (end[1] - start[1]) +
                (end[2] - start[2]) * (end[2] - start[2]));
  // Kept for Ragdoll_BonesClearOfWorld, which rebuilds the segment from the body's x axis and this
  // length.
  bone.length = length;
  const float radius = def.radius > 0.0f ? def.radius : 1.0f;
  // The body's origin is the bone's start, so the shape is moved half its length along local x to
  // cover the bone.
  const float centre[3] = {length * 0.5f, 0.0f, 0.0f};
  if (def.shape == RAGDOLL_SHAPE_BOX) {
    // The half length is at least the radius, so a very short bone still gets a box with volume.
    // Length 4 and radius 3 give half sizes of 3, 3, 3, while length 10 gives 5, 3, 3.
    const float half[3] = {length * 0.5f > radius ? length * 0.5f : radius, radius, radius};
    Phys_AddBoxGeom(kWorld, bone.body, centre, half, true);
  } else if (def.shape == RAGDOLL_SHAPE_CYLINDER) {
    Phys_AddCylinderGeom(kWorld, bone.body, 0, radius, length * 0.5f, centre, true);
  } else if (def.shape == RAGDOLL_SHAPE_CAPSULE) {
    Phys_AddCapsuleGeom(kWorld, bone.body, 0, radius, length * 0.5f, centre, true);
  }
  return true;
}

// The ragdoll world collides with what the client's traces see and puts still bodies to sleep.
void PrepareWorld() {
  PhysWorldState* s = Phys_GetWorldState(kWorld);
  // The same value as kWorldContents. The two must agree, or Ragdoll_BonesClearOfWorld would test
  // a starting pose against other solids than those the bodies then collide with.
  s->contentsMask = 0x280E491;
  s->gravityDir[0] = 0.0f;
  s->gravityDir[1] = 0.0f;
  s->gravityDir[2] = -1.0f;
  Phys_SetContactPairHook(kWorld, nullptr);
  // Bodies at rest go to sleep as in the other worlds, so a ragdoll whose bodies all sleep
  // freezes before its settle time.
  PhysWorld* world = Phys_GetWorld(kWorld);
  Phys_WorldSetAutoDisableFlag(world, 1);
  Phys_WorldSetAutoDisableSteps(world, 0);
}

bool Ragdoll_CreateBodies(Ragdoll* r) {
  PrepareWorld();
  const RagdollDef* def = Ragdoll_GetDef(r);
  for (int32_t i = 0; i < r->boneCount; ++i)
    if (!Ragdoll_CreateBoneBody(r, def->bones[i], i)) return false;
  return true;
}

void WorldAxis(const PhysBody* body, const float* local, float* out) {
  float axis[3][3];
  Phys_GetObjectAxis(body, axis);
  for (int32_t k = 0; k < 3; ++k) out[k] = local[0] * axis[0][k] + local[1] * axis[1][k] + local[2] * axis[2][k];
}

// A joint definition without axes gets one free axis about z, limited to a quarter turn either way.
RagdollJointDef CompletedJointDef(const RagdollJointDef& jd) {
  RagdollJointDef d = jd;
  if (d.axisCount <= 0) {
    d.axisCount = 1;
    d.axes[0][0] = 0.0f;
    d.axes[0][1] = 0.0f;
    d.axes[0][2] = 1.0f;
    d.minAngles[0] = -1.5707964f;
    d.maxAngles[0] = 1.5707964f;
    d.friction[0] = 0.0f;
  }
  if (d.axisCount > 3) d.axisCount = 3;
  return d;
}

// The angular limit's three rows: friction (times the given scale) and stops; rows past the
// definition's axes are free (no stops, no friction), not held at zero.
void LimitRows(const RagdollJointDef& d, float frictionScale, float* forces, float* lo, float* hi) {
  for (int32_t a = 0; a < 3; ++a) {
    forces[a] = a < d.axisCount ? d.friction[a] * frictionScale : 0.0f;
    lo[a] = a < d.axisCount ? d.minAngles[a] : -PHYS_FLOAT_MAX;
    hi[a] = a < d.axisCount ? d.maxAngles[a] : PHYS_FLOAT_MAX;
  }
}

// Joint friction is the definition's friction times this.
constexpr float kJointFrictionScale = 15.0f;

// Reads the anchor and axes from the child body's present transform, so it must run while the
// bodies still stand in the base pose, before Ragdoll_SetBodyPoses. What it made is stored in the
// slot even when a later step fails, so that Ragdoll_DestroyJoints finds it.
bool Ragdoll_CreateJoint(Ragdoll* r, const RagdollJointDef& jd, int32_t slot) {
  if (jd.bone >= r->boneCount) return false;
  PhysBody* child = r->bones[jd.bone].body;
  if (!child) return false;
  const int32_t parentIndex = r->bones[jd.bone].parentIndex;
  // A root bone has parentIndex -1 and gives a null parent here.
  PhysBody* parent = parentIndex >= 0 && parentIndex < r->boneCount ? r->bones[parentIndex].body : nullptr;
  const RagdollJointDef d = CompletedJointDef(jd);
  // The joint sits where the child bone starts, its object origin.
  float anchor[3], childAxis[3][3];
  Phys_GetObjectOriginAndAxis(child, anchor, childAxis);
  float axes[3][3] = {};
  for (int32_t a = 0; a < d.axisCount; ++a) WorldAxis(child, d.axes[a], axes[a]);
  RagdollJointSlot& s = r->jointSlots[slot];
  if (d.kind == RAGDOLL_JOINT_HINGE) {
    // The target velocity is 0, so the motor force only resists turning and acts as friction.
    s.joint = Phys_CreateHingeJoint(kWorld, parent, child, anchor, axes[0], 0.0f,
                                    d.friction[0] * kJointFrictionScale, d.minAngles[0], d.maxAngles[0]);
    return s.joint != nullptr;
  }
  if (d.kind == RAGDOLL_JOINT_BALL) {
    // A ball joint needs two objects: the joint holds the anchor points together, and the angular
    // motor in s.limit supplies the stops and the friction. If the motor can't be made, the whole
    // ragdoll build fails.
    s.joint = Phys_CreateBallJoint(kWorld, parent, child, anchor);
    if (!s.joint) return false;
    // The motor takes axis 0 and axis 2; with fewer axes the missing one is a perpendicular.
    float motorAxes[3][3] = {};
    std::memcpy(motorAxes[0], axes[0], sizeof(motorAxes[0]));
    if (d.axisCount >= 3) {
      std::memcpy(motorAxes[2], axes[2], sizeof(motorAxes[2]));
    } else {
      float second[3], third[3];
      Math_PerpendicularBasis(axes[0], second, third);
      std::memcpy(motorAxes[2], third, sizeof(motorAxes[2]));
    }
    const float velocities[3] = {0, 0, 0};
    float forces[3], lo[3], hi[3];
    LimitRows(d, kJointFrictionScale, forces, lo, hi);
    s.limit = Phys_CreateAngularMotorJoint(kWorld, parent, child, motorAxes, velocities, forces, lo, hi);
    return s.limit != nullptr;
  }
  return false;
}

bool Ragdoll_CreateJoints(Ragdoll* r) {
  const RagdollDef* def = Ragdoll_GetDef(r);
  for (int32_t i = 0; i < r->jointCount; ++i)
    if (!Ragdoll_CreateJoint(r, def->joints[i], i)) return false;
  return true;
}

// Bodies then joints; what was made is destroyed again when either fails.
bool Ragdoll_CreatePhysics(Ragdoll* r) {
  if (Ragdoll_CreateBodies(r) && Ragdoll_CreateJoints(r)) return true;
  Ragdoll_DestroyPhysics(r);
  return false;
}

// Moves the bodies to a captured pose, turning skeleton rotations into body rotations through the
// flip. Joints must exist already, because their anchors and axes are taken from the base pose the
// bodies leave here.
void Ragdoll_SetBodyPoses(Ragdoll* r, const RagdollPose* pose) {
  const RagdollDef* def = Ragdoll_GetDef(r);
  for (int32_t i = 0; i < r->boneCount; ++i) {
    if (!r->bones[i].body) continue;
    float q[4];
    Ragdoll_AdjustBoneRotation(def->bones[i], pose->entries[i].quat, q);
    NormaliseQuat(q);
    float axis[3][3];
    Math_QuatToAxis(q, axis);
    Phys_SetObjectTransform(r->bones[i].body, pose->entries[i].position, axis);
  }
}

// Writes the simulated transforms over the given pose. Outside building and simulating there are
// no bodies to read, so it leaves the pose as it is. The follower update at the end may free the
// ragdoll, so the caller has to look at the state afterwards.
void Ragdoll_ReadBodies(Ragdoll* r, RagdollPose* pose) {
  if (r->state != RAGDOLL_BUILDING && r->state != RAGDOLL_SIMULATING) return;
  const RagdollDef* def = Ragdoll_GetDef(r);
  for (int32_t i = 0; i < r->boneCount; ++i) {
    if (!r->bones[i].body) continue;
    float origin[3], axis[3][3], q[4];
    Phys_GetObjectOriginAndAxis(r->bones[i].body, origin, axis);
    Math_AxisToQuat(axis, q);
    NormaliseQuat(q);
    // The flip is its own inverse up to sign.
    Ragdoll_AdjustBoneRotation(def->bones[i], q, pose->entries[i].quat);
    // If the origin is not finite, the last good position stays in the pose.
    if (Finite3(origin)) std::memcpy(pose->entries[i].position, origin, sizeof(origin));
  }
  Ragdoll_UpdateFollowerBones(r, pose);
}

// Gives the bodies the motion the animation had between the two captures, so the ragdoll carries
// on from it. The interval is in milliseconds: a bone that moved 2 units in 50 ms gets rate 20 and
// a speed of 40 units a second. With no interval the bodies' velocities are left alone.
void Ragdoll_VelocitiesFromPoses(Ragdoll* r) {
  if (r->captureInterval <= 0) return;
  const float rate = 1000.0f / static_cast<float>(r->captureInterval);
  const RagdollPose* cur = Ragdoll_GetCurrentPose(r);
  const RagdollPose* prev = Ragdoll_GetPreviousPose(r);
  for (int32_t i = 0; i < r->boneCount; ++i) {
    PhysBody* body = r->bones[i].body;
    if (!body) continue;
    float v[3];
    for (int32_t k = 0; k < 3; ++k) v[k] = (cur->entries[i].position[k] - prev->entries[i].position[k]) * rate;
    float p[4];
    std::memcpy(p, prev->entries[i].quat, sizeof(p));
    const float* c = cur->entries[i].quat;
    // A quaternion and its negative are the same rotation. Without matching signs the delta could
    // describe the long way round, and a turn of 10 degrees would be read as one of 350.
    if (p[0] * c[0] + p[1] * c[1] + p[2] * c[2] + p[3] * c[3] < 0.0f)
      for (float& x : p) x = -x;
    // delta = c * conj(p): the world-space rotation from the previous to the current pose.
    const float d[4] = {
        c[3] * -p[0] + c[0] * p[3] + c[1] * -p[2] - c[2] * -p[1],
        c[3] * -p[1] + c[1] * p[3] + c[2] * -p[0] - c[0] * -p[2],
        c[3] * -p[2] + c[2] * p[3] + c[0] * -p[1] - c[1] * -p[0],
        c[3] * p[3] - c[0] * -p[0] - c[1] * -p[1] - c[2] * -p[2],
    };
    // Rounding can push w just past 1, which would make the square root below NaN. As w is the
    // cosine of half the angle, the angle is twice its arc cosine and s is the sine that scales
    // the axis.
    const float w = d[3] > 1.0f ? 1.0f : (d[3] < -1.0f ? -1.0f : d[3]);
    const float angle = 2.0f * Math_AcosChecked(w);
    const float s = std::sqrt(1.0f - w * w);
    float omega[3] = {0, 0, 0};
    // With almost no rotation the axis is undefined, so omega stays zero instead of dividing by a
    // tiny sine.
    if (std::fabs(s) > 1e-6f)
      for (int32_t k = 0; k < 3; ++k) omega[k] = d[k] / s * angle * rate * g_settings.angularScale;
    if (Finite3(v)) Phys_SetObjectLinearVelocity(body, v);
    if (Finite3(omega)) Phys_SetObjectAngularVelocity(body, omega);
  }
}

// Shares the impulse vector out as linear velocities: about 0.2 of it to the bone chosen by
// impulseMode and 0.8 split over the rest. With 11 bones each of the other ten gets 0.08. An
// impulseBone that matches no bone leaves all of them with the smaller share.
void Ragdoll_VelocitiesFromImpulse(Ragdoll* r) {
  const RagdollDef* def = Ragdoll_GetDef(r);
  const int32_t mode = r->impulseMode >= 0 && r->impulseMode < 4 ? r->impulseMode : 0;
  const int32_t direct = def->impulseBone[mode];
  const float zero[3] = {0, 0, 0};
  for (int32_t i = 0; i < r->boneCount; ++i) {
    if (!r->bones[i].body) continue;
    Phys_SetObjectAngularVelocity(r->bones[i].body, zero);
    const float share = i == direct ? 0.19999999f : (r->boneCount > 1 ? 0.8f / (r->boneCount - 1) : 0.0f);
    const float v[3] = {r->impulseDirection[0] * share, r->impulseDirection[1] * share, r->impulseDirection[2] * share};
    Phys_SetObjectLinearVelocity(r->bones[i].body, v);
  }
}

bool Ragdoll_IsMoving(const Ragdoll* r) {
  // A centre of exactly zero is taken as not yet recorded, so the ragdoll counts as moving and
  // can't settle on it.
  if (r->previousCentre[0] == 0.0f && r->previousCentre[1] == 0.0f && r->previousCentre[2] == 0.0f) return true;
  const float d2 =
      r->centreDelta[0] * r->centreDelta[0] + r->centreDelta[1] * r->centreDelta[1] + r->centreDelta[2] * r->centreDelta[2];
  // Compares a squared distance per frame, with no root taken. A settleSpeed of 0.01 therefore
  // means a movement of 0.1 units in a frame.
  return d2 >= g_settings.settleSpeed;
}

// A centre that still moves rules out settling, however long the state has lasted. Once it is
// still, either enough frames have passed or all bodies must be asleep.
bool Ragdoll_IsSettled(const Ragdoll* r) {
  if (Ragdoll_IsMoving(r)) return false;
  if (r->stateFrames > g_settings.settleFrames) return true;
  for (int32_t i = 0; i < r->boneCount; ++i)
    if (r->bones[i].body && !Phys_IsObjectDisabled(r->bones[i].body)) return false;
  return true;
}

// Pulls separated joints together over several passes, since closing one joint can open its
// neighbour. It stops early once the worst separation reported in a pass is 0.1 or less.
void Ragdoll_RelaxJoints(Ragdoll* r) {
  for (int32_t pass = 0; pass < g_settings.relaxIterations; ++pass) {
    float worst = 0.0f;
    for (const RagdollJointSlot& s : r->jointSlots)
      if (s.joint) {
        const float sep = Phys_PullJointTogether(s.joint);
        if (sep > worst) worst = sep;
      }
    if (!(worst > 0.1f)) break;
  }
}

// Joint friction falls from its full value to a tenth over the fade frames, so a fresh ragdoll
// holds its shape and a settling one goes limp.
void Ragdoll_FadeJoints(Ragdoll* r) {
  const RagdollDef* def = Ragdoll_GetDef(r);
  float x = g_settings.fadeFrames > 0
                ? 1.0f - static_cast<float>(r->stateFrames) / static_cast<float>(g_settings.fadeFrames)
                : 0.0f;
  // Past the fade frames the friction stays at its floor rather than rising again.
  x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
  // The square makes friction drop quickly at first and level out near the floor. With 60 fade
  // frames, frame 0 gives 1.0, frame 30 gives 0.5 * 0.5 * 0.9 + 0.1 = 0.325, and frame 60 gives
  // 0.1.
  x = x * x * 0.9f + 0.1f;
  const float velocities[3] = {0, 0, 0};
  for (int32_t i = 0; i < r->jointCount; ++i) {
    const RagdollJointDef d = CompletedJointDef(def->joints[i]);
    const RagdollJointSlot& s = r->jointSlots[i];
    if (d.kind == RAGDOLL_JOINT_HINGE && s.joint) {
      Phys_SetHingeParams(kWorld, s.joint, 0.0f, x * d.friction[0] * kJointFrictionScale, d.minAngles[0],
                          d.maxAngles[0]);
    } else if (d.kind == RAGDOLL_JOINT_BALL && s.limit) {
      float forces[3], lo[3], hi[3];
      LimitRows(d, x * kJointFrictionScale, forces, lo, hi);
      Phys_SetAngularMotorParams(kWorld, s.limit, velocities, forces, lo, hi);
    }
  }
}

// Point traces both ways: a segment starting in solid is clear when its end is not; one that
// stops on the way is clear when the way back meets nothing.
bool SegmentClear(const float* from, const float* to) {
  // Empty bounds make this a point trace, so only the bone's centre line is tested and not its
  // radius.
  const Bounds point = {};
  TraceResult forward;
  CM_ResetTraceResult(&forward);
  CG_TraceWithEntityFilter(&forward, from, to, &point, kWorldContents, nullptr);
  if (forward.fraction >= 1.0f) return true;
  TraceResult back;
  CM_ResetTraceResult(&back);
  CG_TraceWithEntityFilter(&back, to, from, &point, kWorldContents, nullptr);
  // When the start is in solid, only the far end decides. A bone starting inside a wall and ending
  // in open space passes; one with both ends inside fails.
  if (forward.startSolid) return !back.startSolid;
  return back.fraction >= 1.0f;
}

// Every bone body's segment, and where a bone branches the way from its middle to each child,
// must be out of the world.
bool Ragdoll_BonesClearOfWorld(const Ragdoll* r) {
  for (int32_t i = 0; i < r->boneCount; ++i) {
    const RagdollBone& bone = r->bones[i];
    if (!bone.body) continue;
    float start[3];
    Axis3 axis;
    Phys_GetObjectOriginAndAxis(bone.body, start, axis);
    // Bodies are built along their local x axis, so row 0 of the axis points from the bone's start
    // to its end.
    const float* dir = axis[0];
    int32_t children[6];
    int32_t childCount = 0;
    for (int32_t c = 0; c < r->boneCount && childCount < 6; ++c)
      if (c != i && r->bones[c].parentIndex == i && r->bones[c].body) children[childCount++] = c;
    // With a single child the bone's own segment is taken as enough. From two children on, such as
    // a torso with arms and legs, child bones may start well off that segment, so the ways to them
    // are traced as well. At most six children are looked at.
    if (childCount >= 2) {
      float mid[3];
      for (int32_t k = 0; k < 3; ++k) mid[k] = start[k] + dir[k] * bone.length * 0.5f;
      for (int32_t c = 0; c < childCount; ++c) {
        float childStart[3];
        Axis3 childAxis;
        Phys_GetObjectOriginAndAxis(r->bones[children[c]].body, childStart, childAxis);
        if (!SegmentClear(mid, childStart)) return false;
      }
    }
    float end[3];
    for (int32_t k = 0; k < 3; ++k) end[k] = start[k] + dir[k] * bone.length;
    if (!SegmentClear(start, end)) return false;
  }
  return true;
}

// ---- the state table

bool Ragdoll_EnterFree(Ragdoll* r, int32_t, int32_t) {
  Ragdoll_DestroyPhysics(r);
  const int32_t handle = r->handle, localClient = r->localClient;
  const uint8_t kept = r->kept;
  std::memset(r, 0, sizeof(*r));
  r->handle = handle;
  r->localClient = localClient;
  r->kept = kept;
  return true;
}

bool Ragdoll_LeaveFree(Ragdoll* r, int32_t, int32_t) {
  const RagdollDef* def = Ragdoll_GetDef(r);
  if (!def) return false;
  auto clamp = [](int32_t v, int32_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
  r->boneCount = clamp(def->boneCount, RAGDOLL_MAX_BONES);
  r->followerCount = clamp(def->followerCount, RAGDOLL_MAX_FOLLOWERS);
  // Bones and followers share one entry array, so followers that don't fit behind the bones are
  // dropped.
  if (r->boneCount + r->followerCount > RAGDOLL_POSE_ENTRIES) r->followerCount = RAGDOLL_POSE_ENTRIES - r->boneCount;
  // Only the first joints fit the joint slots.
  r->jointCount = clamp(def->jointCount, RAGDOLL_MAX_JOINTS);
  return true;
}

// Resolves the names into the indices that later states use without checking again. A false result
// keeps the ragdoll in binding, where the next frame tries again. Going back to free needs none of
// this.
bool Ragdoll_LeaveBinding(Ragdoll* r, int32_t, int32_t to) {
  if (to == RAGDOLL_FREE) return true;
  const RagdollDef* def = Ragdoll_GetDef(r);
  DObj* model = ModelOf(r);
  if (!model) return false;
  for (int32_t i = 0; i < r->boneCount; ++i) {
    const int32_t parent = def->bones[i].parentIndex;
    // A parent must come earlier, so joints and followers never index past the bones.
    r->bones[i].parentIndex = parent >= 0 && parent < i ? parent : -1;
    if (!ResolveBone(model, def->bones[i].boneName, &r->bones[i].skeletonBone)) return false;
    r->bones[i].endSkeletonBone = 0;
    if (def->bones[i].endBoneName && !ResolveBone(model, def->bones[i].endBoneName, &r->bones[i].endSkeletonBone))
      return false;
  }
  for (int32_t i = 0; i < r->followerCount; ++i) {
    const int32_t rb = def->followers[i].ragdollBone;
    // An index outside the bones falls back to bone 0, so the follower still has a frame to ride
    // on.
    r->followers[i].ragdollBone = rb >= 0 && rb < r->boneCount ? rb : 0;
    if (!ResolveBone(model, def->followers[i].boneName, &r->followers[i].skeletonBone)) return false;
  }
  Ragdoll_ComputeFollowerRest(r, model);
  return true;
}

// Gives the model time to appear: it tries on the frames where stateCounter is 0 to 3 and frees
// the ragdoll on the fifth.
void Ragdoll_FrameBinding(Ragdoll* r) {
  if (r->stateCounter > 3) Ragdoll_SetState(r, RAGDOLL_FREE);
  else if (Ragdoll_BonesResolvable(r)) Ragdoll_SetState(r, RAGDOLL_CAPTURING);
}

// Takes two captures on successive frames. The selector flips before each, so the second leaves
// the first intact as the previous pose, and Ragdoll_VelocitiesFromPoses can take the difference.
void Ragdoll_FrameCapturing(Ragdoll* r) {
  r->poseSelector ^= 1;
  if (r->stateCounter <= 0) {
    Ragdoll_CapturePose(r, Ragdoll_GetCurrentPose(r));
    return;
  }
  r->captureInterval = static_cast<int32_t>(static_cast<float>(r->stateFrames) * g_settings.frameMs);
  if (Ragdoll_CapturePose(r, Ragdoll_GetCurrentPose(r))) Ragdoll_SetState(r, RAGDOLL_BUILDING);
}

// Does the whole build in one call, in a fixed order: bodies and joints in the base pose, then the
// captured pose, then velocities, and only then the clearance test on the final placement. It
// moves the state on itself, so the ragdoll leaves building before the outer Ragdoll_SetState
// returns.
bool Ragdoll_EnterBuilding(Ragdoll* r, int32_t, int32_t) {
  if (!Ragdoll_CreateBodies(r)) {
    Ragdoll_DestroyBodies(r);
    Ragdoll_SetState(r, RAGDOLL_FREE);
    return false;
  }
  if (!Ragdoll_CreateJoints(r)) {
    Ragdoll_DestroyPhysics(r);
    Ragdoll_SetState(r, RAGDOLL_FREE);
    return false;
  }
  Ragdoll_SetBodyPoses(r, Ragdoll_GetCurrentPose(r));
  if (r->impulseMode) Ragdoll_VelocitiesFromImpulse(r);
  else Ragdoll_VelocitiesFromPoses(r);
  // Bones that start across solid geometry would be shot out of it or stay caught; such a
  // ragdoll is freed instead.
  const bool clear = Ragdoll_BonesClearOfWorld(r);
  // Both calls free the ragdoll when they fail, and the short circuit then keeps it from being
  // moved on to simulating.
  if (Ragdoll_UpdateFollowerBones(r, Ragdoll_GetCurrentPose(r)) && Ragdoll_StoreCentre(r))
    Ragdoll_SetState(r, clear ? RAGDOLL_SIMULATING : RAGDOLL_FREE);
  return true;
}

bool Ragdoll_EnterSimulating(Ragdoll*, int32_t, int32_t) { return true; }

void Ragdoll_FrameSimulating(Ragdoll* r) {
  if (Ragdoll_IsSettled(r)) {
    Ragdoll_SetState(r, RAGDOLL_FROZEN);
  } else {
    Ragdoll_RelaxJoints(r);
    Ragdoll_ReadBodies(r, Ragdoll_GetCurrentPose(r));
    // Reading the skeleton for the followers may have freed the ragdoll.
    if (r->state != RAGDOLL_SIMULATING) return;
    Ragdoll_FadeJoints(r);
    Ragdoll_StoreCentre(r);
  }
  // The delta is judged at the start of the next frame. Ragdoll_Frame saved previousCentre before
  // this handler ran, so this is the movement of one frame.
  for (int32_t k = 0; k < 3; ++k) r->centreDelta[k] = r->centre[k] - r->previousCentre[k];
}

// Only the physics goes. The poses stay, so Ragdoll_ApplyToSkeleton keeps showing the ragdoll as
// it came to rest, and waking it can start from there.
bool Ragdoll_EnterFrozen(Ragdoll* r, int32_t, int32_t) {
  Ragdoll_DestroyPhysics(r);
  return true;
}

// Rebuilds the physics when a frozen ragdoll wakes. Refusing here keeps it frozen with its pose
// intact. The ragdoll itself isn't in the count yet, since its state is still frozen while this
// runs.
bool Ragdoll_LeaveFrozen(Ragdoll* r, int32_t, int32_t to) {
  if (to == RAGDOLL_FREE || to == RAGDOLL_BINDING) return true;
  if (!Ragdoll_BonesResolvable(r) || Ragdoll_CountSimulating() >= g_settings.maxSimulating) return false;
  if (!Ragdoll_CreatePhysics(r)) return false;
  Ragdoll_SetBodyPoses(r, Ragdoll_GetCurrentPose(r));
  return true;
}

void Ragdoll_FrameWaiting(Ragdoll* r) {
  // Sets the state directly, so neither the enter callback nor the counter reset of
  // Ragdoll_SetState runs.
  if (ModelOf(r)) r->state = RAGDOLL_FROZEN;
}

struct StateCallbacks {
  bool (*enter)(Ragdoll*, int32_t, int32_t);
  bool (*leave)(Ragdoll*, int32_t, int32_t);
  void (*frame)(Ragdoll*);
};
// Indexed by state, so the rows must stay in the order of the state values: free, binding,
// capturing, building, simulating, frozen, waiting. A ragdoll normally goes down the rows to
// frozen, and an explosion takes it back to simulating. A null entry means nothing to do and no
// objection.
const StateCallbacks kStates[7] = {
    {Ragdoll_EnterFree, Ragdoll_LeaveFree, nullptr},     {nullptr, Ragdoll_LeaveBinding, Ragdoll_FrameBinding},
    {nullptr, nullptr, Ragdoll_FrameCapturing},  {Ragdoll_EnterBuilding, nullptr, nullptr},
    {Ragdoll_EnterSimulating, nullptr, Ragdoll_FrameSimulating}, {Ragdoll_EnterFrozen, Ragdoll_LeaveFrozen, nullptr},
    {nullptr, nullptr, Ragdoll_FrameWaiting},
};

}  // namespace

RagdollSettings* Ragdoll_GetSettings() { return &g_settings; }
RagdollDef* Ragdoll_GetDefTable() { return g_defs; }

// The source is copied, so the caller needn't keep it; null restores the client's. getModel,
// getPose, originOffset and skeletonBuffer may be null, but findBone, readSkeleton and basePose
// are called unchecked and must be set.
void Ragdoll_SetSkeletonSource(const RagdollSkeletonSource* source) { g_source = source ? *source : kClientSource; }

// The leave callback runs with the old state still set and may refuse the change; enter runs with
// the new one. Callbacks may change the state again, so a true result doesn't mean the ragdoll is
// in the state asked for: entering building normally ends in simulating. Callers that go on using
// the ragdoll check r->state.
bool Ragdoll_SetState(Ragdoll* r, int32_t state) {
  if (state < 0 || state > RAGDOLL_WAITING) return false;
  const int32_t old = r->state;
  if (old == state) return true;
  if (kStates[old].leave && !kStates[old].leave(r, old, state)) return false;
  r->state = state;
  if (kStates[state].enter && !kStates[state].enter(r, old, state)) {
    // Goes back only if enter left the state alone. An enter that freed the ragdoll has wiped it,
    // and restoring the old state would revive an empty one.
    if (r->state == state) r->state = old;
    return false;
  }
  r->stateFrames = 0;
  r->stateCounter = 0;
  return true;
}

Ragdoll* Ragdoll_Get(int32_t handle) {
  for (Ragdoll& r : g_ragdolls)
    if (r.handle > 0 && r.handle == handle) return &r;
  return nullptr;
}

const RagdollDef* Ragdoll_GetDef(const Ragdoll* r) {
  return r->defIndex >= 0 && r->defIndex < RAGDOLL_MAX_DEFS ? &g_defs[r->defIndex] : nullptr;
}
DObj* Ragdoll_GetDObj(const Ragdoll* r) { return ModelOf(r); }
EntityPose* Ragdoll_GetEntityPose(const Ragdoll* r) { return PoseOf(r); }
RagdollPose* Ragdoll_GetCurrentPose(Ragdoll* r) { return &r->poses[r->poseSelector & 1]; }
// The two poses swap roles when poseSelector flips, which happens only while capturing.
RagdollPose* Ragdoll_GetPreviousPose(Ragdoll* r) { return &r->poses[(r->poseSelector & 1) ^ 1]; }

int32_t Ragdoll_CountSimulating() {
  int32_t n = 0;
  for (const Ragdoll& r : g_ragdolls)
    if (r.handle > 0 && (r.state == RAGDOLL_BUILDING || r.state == RAGDOLL_SIMULATING)) ++n;
  return n;
}

int32_t Ragdoll_Start(int32_t defIndex, int32_t localClient, int32_t entity) {
  if (defIndex < 0 || defIndex >= RAGDOLL_MAX_DEFS || g_defs[defIndex].boneCount <= 0) return 0;
  for (int32_t i = 0; i < RAGDOLL_MAX_RAGDOLLS; ++i) {
    Ragdoll& r = g_ragdolls[i];
    if (r.handle > 0) continue;
    std::memset(&r, 0, sizeof(r));
    // Handles stay unique across reuse; the low bits name the slot.
    g_nextHandleSerial = (g_nextHandleSerial + 1) & 0xFFFF;
    // Six bits hold the slot and the rest the serial, so serial 3 in slot 5 gives (192 | 5) + 1 =
    // 198. Adding 1 keeps the handle above 0, the value for none. More than 64 slots would need a
    // wider shift, or the index would run into the serial.
    r.handle = (g_nextHandleSerial << 6 | i) + 1;
    r.defIndex = defIndex;
    r.entity = entity;
    r.localClient = localClient;
    if (!Ragdoll_SetState(&r, RAGDOLL_BINDING)) {
      r.handle = 0;
      return 0;
    }
    return r.handle;
  }
  return 0;
}

void Ragdoll_Release(int32_t handle) {
  Ragdoll* r = Ragdoll_Get(handle);
  if (!r) return;
  Ragdoll_SetState(r, RAGDOLL_FREE);
  // Ragdoll_SetState returns early for a ragdoll that is already free, so this doesn't depend on
  // its enter callback having run. After a normal change to free the pointers are null and nothing
  // happens. The wipe then clears the handle and opens the slot.
  Ragdoll_DestroyPhysics(r);
  std::memset(r, 0, sizeof(*r));
}

void Ragdoll_Frame() {
  for (Ragdoll& r : g_ragdolls) {
    if (r.handle <= 0) continue;
    // Must come before the state handler, which may store a new centre; after it, the delta would
    // come out as zero.
    std::memcpy(r.previousCentre, r.centre, sizeof(r.centre));
    const int32_t state = r.state;
    if (kStates[state].frame) kStates[state].frame(&r);
    // A state entered this frame starts counting from the next one.
    if (r.handle <= 0 || r.state != state) continue;
    ++r.stateFrames;
    ++r.stateCounter;
  }
}

void Ragdoll_Shutdown() {
  for (Ragdoll& r : g_ragdolls)
    if (r.handle > 0) Ragdoll_Release(r.handle);
}

// Copies the ragdoll's current pose into the model's skeleton buffer. States before building have
// no finished pose to show, so the animation is left in place. Frozen ragdolls are written too,
// without any physics behind them.
void Ragdoll_ApplyToSkeleton(EntityPose* pose, DObj* model, const uint32_t* mask) {
  if (!pose || !model || !pose->physicsDriven) return;
  // The second handle wins when it is set; the first is only the fallback.
  const int32_t handle = pose->physicsHandles[1] ? pose->physicsHandles[1] : pose->physicsHandles[0];
  Ragdoll* r = Ragdoll_Get(handle);
  if (!r || r->state < RAGDOLL_BUILDING) return;
  DObjBoneMatrix* m = g_source.skeletonBuffer ? g_source.skeletonBuffer(model) : nullptr;
  if (!m) return;
  const float* offset = g_source.originOffset ? g_source.originOffset(r->localClient) : nullptr;
  const RagdollPose* p = Ragdoll_GetCurrentPose(r);
  auto write = [&](uint8_t bone, const RagdollPoseEntry& e) {
    // A null mask writes all the ragdoll's bones and followers.
    if (mask && !BoneMask_Test(mask, bone)) return;
    DObjBoneMatrix& b = m[bone];
    std::memcpy(b.quat, e.quat, sizeof(b.quat));
    const float len2 = e.quat[0] * e.quat[0] + e.quat[1] * e.quat[1] + e.quat[2] * e.quat[2] + e.quat[3] * e.quat[3];
    if (len2 <= 1e-6f) {
      b.quat[0] = b.quat[1] = b.quat[2] = 0.0f;
      b.quat[3] = 1.0f;
      b.transWeight = 2.0f;
    } else {
      // The factor 2 / |q|² is what turning a quaternion into a matrix needs when its length isn't
      // exactly 1. A unit quaternion gives 2, the value also used for the identity above.
      b.transWeight = 2.0f / len2;
    }
    for (int32_t k = 0; k < 3; ++k) b.trans[k] = e.position[k] - (offset ? offset[k] : 0.0f);
  };
  for (int32_t i = 0; i < r->boneCount; ++i) write(r->bones[i].skeletonBone, p->entries[i]);
  for (int32_t i = 0; i < r->followerCount; ++i) write(r->followers[i].skeletonBone, p->entries[r->boneCount + i]);
}

void Ragdoll_ApplyExplosion(int32_t localClient, bool flat, const float* centre, float innerRadius, float outerRadius,
                            const float* direction, float strength, bool alternative) {
  if (innerRadius > outerRadius || innerRadius < 0.0f || outerRadius == 0.0f || localClient != 0) return;
  if (!centre || !std::isfinite(strength) || !Finite3(centre)) return;
  const int32_t pair = alternative ? 1 : 0;
  const float upBias = g_settings.explosionUpBias[pair];
  const float scale = g_settings.explosionScale[pair];
  const float outer2 = outerRadius * outerRadius, inner2 = innerRadius * innerRadius;
  // Strength falls linearly in squared distance between the radii. With radii 100 and 200, a body
  // at 150 gets (40000 - 22500) / 30000, about 0.58 of the strength. Equal radii leave no band to
  // fall over, so 0 only avoids the division.
  const float fall = outer2 > inner2 ? 1.0f / (outer2 - inner2) : 0.0f;
  const bool given = direction && (direction[0] != 0.0f || direction[1] != 0.0f || direction[2] != 0.0f);
  auto normalise = [](float* v) {
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 1e-6f)
      for (int32_t k = 0; k < 3; ++k) v[k] /= len;
  };
  for (Ragdoll& r : g_ragdolls) {
    if (r.handle <= 0 || r.state < RAGDOLL_SIMULATING || r.boneCount <= 0) continue;
    const float* root = Ragdoll_GetCurrentPose(&r)->entries[0].position;
    const float dz = flat ? 0.0f : root[2] - centre[2];
    const float rd2 = (root[0] - centre[0]) * (root[0] - centre[0]) + (root[1] - centre[1]) * (root[1] - centre[1]) + dz * dz;
    if (rd2 > outer2) continue;
    // A frozen ragdoll has no bodies to push, so it is woken first. If that is refused, for
    // example because too many are simulating, the blast passes it by.
    if (r.state == RAGDOLL_FROZEN && !Ragdoll_SetState(&r, RAGDOLL_SIMULATING)) continue;
    // Restarts what counts on stateFrames: the settle time, the joint friction fade and the
    // followers' blend.
    r.stateFrames = 0;
    for (int32_t i = 0; i < r.boneCount; ++i) {
      PhysBody* body = r.bones[i].body;
      if (!body) continue;
      float point[3];
      Phys_GetObjectPosition(body, point);
      // Moves the point of application by up to a unit on each axis, so the push is slightly off
      // and the bodies also turn.
      for (float& v : point) v += Math_RandomFloatRange(-1.0f, 1.0f);
      float d[3] = {point[0] - centre[0], point[1] - centre[1], point[2] - centre[2]};
      // A flat blast picks ragdolls in the plane; each body's share goes by its true distance.
      const float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      if (d2 >= outer2) continue;
      if (flat) d[2] = 0.0f;
      const float magnitude = d2 <= inner2 ? strength : (outer2 - d2) * fall * strength;
      float dir[3];
      for (int32_t k = 0; k < 3; ++k) dir[k] = given ? direction[k] : d[k];
      normalise(dir);
      // The upward bias is added to a unit vector, so its effect doesn't depend on distance; the
      // second normalise brings the length back to 1 before the strength is applied.
      dir[2] += upBias;
      normalise(dir);
      // Divided by the number of bones, so that a ragdoll with many bones isn't thrown harder in
      // total than one with few.
      const float k = magnitude * scale / static_cast<float>(r.boneCount);
      const float impulse[3] = {dir[0] * k, dir[1] * k, dir[2] * k};
      if (Finite3(impulse)) Phys_ApplyImpulse(kWorld, body, point, impulse);
    }
  }
}

void Phys_ApplyPhysicsPose(EntityPose* pose, DObj* model, const uint32_t* mask) {
  Ragdoll_ApplyToSkeleton(pose, model, mask);
}
