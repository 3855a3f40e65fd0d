// Skeletons of client entity poses: the frame skeleton checks, the pose controllers by pose
// type, the entity's world placement, and the bone queries built on them.
#include <cmath>
#include <cstring>

#include "anim/bone_mask.h"
#include "anim/dobj.h"
#include "anim/skeleton.h"
#include "core/error.h"
#include "physics/phys_pose.h"
#include "ui/cg_entity_pose.h"
#include "ui/client/cg_pose.h"
#include "ui/client/cl_state.h"

namespace {

// A packed value of 16384 gives 90 degrees, and the signed fields cover -180 up to just below 180.
constexpr float kPackedAngle = 360.0f / 65536.0f;
constexpr float kRadToDeg = 57.29578f;
constexpr float kHalfDegToRad = 0.008726646f;
constexpr float kZero[3] = {0.0f, 0.0f, 0.0f};

float s_skeletonOriginOffset[3];

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The rotation rows of a bone record with its stored scale s = 2/|q|^2.
void RecordAxis(const float* q, float s, Axis3 axis) {
  // A unit quaternion has s = 2. For a yaw of 90 degrees, q = (0, 0, 0.7071, 0.7071), the first
  // row becomes (0, 1, 0): forward now points along y.
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  axis[0][0] = 1.0f - s * (y * y + z * z);
  axis[0][1] = s * (x * y + w * z);
  axis[0][2] = s * (x * z - w * y);
  axis[1][0] = s * (x * y - w * z);
  axis[1][1] = 1.0f - s * (x * x + z * z);
  axis[1][2] = s * (y * z + w * x);
  axis[2][0] = s * (x * z + w * y);
  axis[2][1] = s * (y * z - w * x);
  axis[2][2] = 1.0f - s * (x * x + y * y);
}

void LocalToWorld(const Axis3 axis, const float* origin, const float* local, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = origin[i] + local[0] * axis[0][i] + local[1] * axis[1][i] + local[2] * axis[2][i];
}

// Dot products with the rows undo LocalToWorld only while the axis is orthonormal; a scaled axis
// would need a real inverse.
void WorldToLocal(const Axis3 axis, const float* origin, const float* world, float* out) {
  const float d[3] = {world[0] - origin[0], world[1] - origin[1], world[2] - origin[2]};
  for (int i = 0; i < 3; ++i) out[i] = Dot(d, axis[i]);
}

// Wraps into -180 up to but not including 180: 350 becomes -10, and 180 becomes -180.
float NormaliseDegrees(float t) { return (t / 360.0f - std::floor(t / 360.0f + 0.5f)) * 360.0f; }

void SetBone(DObj* model, const uint32_t* mask, uint8_t bone, float pitch, float yaw, float roll) {
  const float angles[3] = {pitch, yaw, roll};
  DObj_SetLocalBoneIfRequested(model, mask, bone, angles, kZero);
}

bool Claimable(DObj* model, const uint32_t* mask, uint8_t bone) {
  // The index test comes first, so an unset bone number never reaches the mark call. A true result
  // means the caller now owns the bone and must write its pose.
  return bone < BONE_INDEX_UNSET && DObj_MarkBoneSet(model, mask, bone);
}

// The offset of a bone's base position carried into the world (raised by `lift` along the
// entity's up axis) and back into the entity frame.
void BaseOffset(const Axis3 axis, const float* origin, const float* base, float lift, float* out) {
  float world[3];
  LocalToWorld(axis, origin, base, world);
  for (int i = 0; i < 3; ++i) world[i] += axis[2][i] * lift;
  WorldToLocal(axis, origin, world, out);
  // Subtracting the base leaves only the movement. With an orthonormal axis and a lift of 10 the
  // result is (0, 0, 10) apart from rounding, whatever the entity's origin.
  for (int i = 0; i < 3; ++i) out[i] -= base[i];
}

// The x column of the bone's base rotation.
void BaseXColumn(const DObjBoneMatrix& base, float* out) {
  Axis3 axis;
  Math_QuatToAxis(base.quat, axis);
  for (int i = 0; i < 3; ++i) out[i] = axis[i][0];
}

void ApplyWheels(const CgVehiclePose& v, DObj* model, const uint32_t* mask, const Axis3 axis, const float* origin,
                 const DObjBoneMatrix* bases) {
  const float h = v.suspensionHeight;
  const float wheelYaw = v.angles[4] * kPackedAngle;
  for (int32_t i = 0; i < 6; ++i) {
    const uint8_t bone = v.layout.wheels.bones[i];
    if (!Claimable(model, mask, bone)) continue;
    // The fraction scales a travel of h + 40, and the lower bound keeps the lift, 40 - t, within h
    // either way. With h = 10, a fraction of 65535 gives t = 50 and a lift of -10; a fraction of 0
    // is raised to t = 30 and gives a lift of 10.
    float t = (h + 40.0f) * static_cast<float>(v.layout.wheels.fractions[i]) / 65535.0f;
    if (t < 40.0f - h) t = 40.0f - h;
    float offset[3];
    BaseOffset(axis, origin, bases[bone].trans, 40.0f - t, offset);
    const float angles[3] = {0.0f, wheelYaw, 0.0f};
    // Only the first two wheels steer. The others, and all of them at zero yaw, pass null instead
    // of angles.
    DObj_SetLocalBonePose(model, offset, i < 2 && wheelYaw != 0.0f ? angles : nullptr, bone);
  }
}

void ApplyTracks(const CgVehiclePose& v, DObj* model, const uint32_t* mask, const Axis3 axis, const float* origin,
                 const DObjBoneMatrix* bases) {
  float u[3];
  // Maps 0..65535 onto -1..1. Zero has no exact code: 32767 and 32768 land just to either side of
  // it.
  for (int i = 0; i < 3; ++i) u[i] = static_cast<float>(v.layout.tracks.axis[i]) / 65535.0f * 2.0f - 1.0f;
  const float flat[3] = {u[0], u[1], 0.0f};
  const float a5 = v.layout.tracks.angles[0] * kPackedAngle;
  const float a6 = v.layout.tracks.angles[1] * kPackedAngle;
  for (int32_t g = 0; g < 4; ++g) {
    // Each group stores its bones as c, b, a, while the code below handles them as a, b, c. Each
    // bone is claimed on its own, so one that is absent or already set does not stop the other
    // two.
    const uint8_t c = v.layout.tracks.bones[3 * g];
    const uint8_t b = v.layout.tracks.bones[3 * g + 1];
    const uint8_t a = v.layout.tracks.bones[3 * g + 2];
    float offset[3];
    float column[3];
    if (Claimable(model, mask, a)) {
      BaseOffset(axis, origin, bases[a].trans, 0.0f, offset);
      const float angles[3] = {0.0f, a6, 0.0f};
      DObj_SetLocalBonePose(model, offset, angles, a);
    }
    if (Claimable(model, mask, b)) {
      BaseOffset(axis, origin, bases[b].trans, 0.0f, offset);
      BaseXColumn(bases[b], column);
      // The pitch is a5 scaled by how far the flat direction lies along the column, so it fades to
      // zero when they are perpendicular and changes sign when they oppose.
      const float angles[3] = {Dot(column, flat) * a5, 0.0f, 0.0f};
      DObj_SetLocalBonePose(model, offset, angles, b);
    }
    if (Claimable(model, mask, c)) {
      BaseOffset(axis, origin, bases[c].trans, 0.0f, offset);
      Axis3 baseAxis;
      Math_QuatToAxis(bases[c].quat, baseAxis);
      float angles[3];
      // This bone starts from its base angles and changes only the roll, whereas the other two
      // pass their new angles alone.
      Math_AxisToAngles(baseAxis, angles);
      BaseXColumn(bases[c], column);
      float k = Dot(column, flat) + u[2];
      // The sum can leave the range because two terms are added: 0.8 + 0.6 = 1.4 is cut to 1, so
      // the roll never changes by more than a5.
      k = k < -1.0f ? -1.0f : (k > 1.0f ? 1.0f : k);
      angles[2] -= a5 * k;
      DObj_SetLocalBonePose(model, offset, angles, c);
    }
  }
}

// Builds the bones of the mask: controllers, placement, physics, then the animation.
void BuildBones(EntityPose* pose, DObj* model, uint32_t* mask) {
  // The controllers must come first: they claim and write their bones, and the skeleton
  // calculation then works from those.
  CG_ApplyPoseControllers(pose, model, mask);
  DObj_CalcSkeleton(model, mask);
}

}  // namespace

// One offset serves every local client. Placement subtracts it from the translations and the bone
// queries add it back, so a change between the two would shift the positions returned.
float* CG_GetSkeletonOriginOffset(int32_t) { return s_skeletonOriginOffset; }

void CG_GetEntityAxisAndOrigin(int32_t localClient, int32_t entityNumber, Axis3 axis, float* origin) {
  if (entityNumber >= 0 && entityNumber < CG_MAX_ENTITIES) {
    const EntityPose* pose = CG_GetEntityPose(localClient, entityNumber);
    Math_AnglesToAxisFast(pose->angles, axis);
    std::memcpy(origin, pose->origin, sizeof(pose->origin));
    return;
  }
  // The local view is not kept on the server: its axis is the identity at the origin.
  std::memset(axis, 0, sizeof(Axis3));
  axis[0][0] = axis[1][1] = axis[2][2] = 1.0f;
  std::memset(origin, 0, 3 * sizeof(float));
}

// Returns 1 only if the bone is ready. With a stale stamp it also gives the model a new matrix
// buffer for this frame, so a 0 tells the caller to build the bone into the buffer now attached.
int32_t CL_CheckSkeletonBone(DObj* model, uint32_t bone) {
  const int32_t stamp = CL_GetFrameStamp();
  if (DObj_IsSkeletonCurrent(model, stamp)) return DObj_IsBoneCalculated(model, bone) ? 1 : 0;
  auto* buffer = static_cast<DObjBoneMatrix*>(CL_AllocFrameBoneMemory(static_cast<uint32_t>(DObj_GetBoneMatrixBytes(model))));
  if (!buffer) {
    Com_RaiseError(ERR_FATAL, "TOO MANY ANIMATED BONES - check if the total game bone count can be reduced");
    return 0;
  }
  DObj_SetSkeleton(model, buffer, stamp);
  return 0;
}

DObjBoneMatrix* CG_GetPoseSkeleton(EntityPose* pose, DObj* model, const uint32_t* boneMask) {
  DObjBoneMatrix* matrices = nullptr;
  if (CL_GetSkeletonMatrices(model, boneMask, &matrices)) return matrices;
  uint32_t mask[8];
  // The caller's mask stays untouched; the copy is widened by the ancestors, since a bone's world
  // matrix is composed from its parents.
  std::memcpy(mask, boneMask, sizeof(mask));
  DObj_AddAncestorBones(model, mask);
  BuildBones(pose, model, mask);
  return DObj_GetSkeletonMatrices(model);
}

DObjBoneMatrix* CG_GetPoseSkeletonPartial(EntityPose* pose, DObj* model, const uint32_t* boneMask) {
  // This path fills the remaining bones from the base pose and plays no animation, so a model with
  // an anim tree is refused with null.
  if (model->tree) return nullptr;
  DObjBoneMatrix* matrices = nullptr;
  if (CL_GetSkeletonMatrices(model, boneMask, &matrices)) return matrices;
  uint32_t mask[8];
  std::memcpy(mask, boneMask, sizeof(mask));
  DObj_AddAncestorBones(model, mask);
  CG_ApplyPoseControllers(pose, model, mask);
  DObj_CalcSkeletonBasePose(model, mask);
  return DObj_GetSkeletonMatrices(model);
}

void CG_EnsurePoseBone(EntityPose* pose, DObj* model, uint32_t bone) {
  // Takes the skeleton lock itself, unlike CG_GetPoseSkeleton. Check and build share one hold, so
  // the bone cannot be built by another lock holder between them.
  DObj_LockSkeleton(model);
  if (!CL_CheckSkeletonBone(model, bone)) {
    uint32_t mask[8];
    DObj_GetBoneChainMask(model, bone, mask);
    BuildBones(pose, model, mask);
  }
  DObj_UnlockSkeleton(model);
}

DObjBoneMatrix* CG_GetPoseBoneMatrix(EntityPose* pose, DObj* model, uint32_t boneName) {
  uint8_t bone = BONE_INDEX_UNSET;
  if (!DObj_FindBoneByName(model, static_cast<ScrStringId>(boneName), &bone)) return nullptr;
  CG_EnsurePoseBone(pose, model, bone);
  DObjBoneMatrix* matrices = DObj_GetSkeletonMatrices(model);
  return matrices ? &matrices[bone] : nullptr;
}

bool CG_GetPoseBonePosition(EntityPose* pose, DObj* model, uint32_t boneName, float* out) {
  const DObjBoneMatrix* m = CG_GetPoseBoneMatrix(pose, model, boneName);
  // A missing bone leaves out unwritten, so callers must test the result before using it.
  if (!m) return false;
  const float* offset = CG_GetSkeletonOriginOffset(0);
  for (int i = 0; i < 3; ++i) out[i] = m->trans[i] + offset[i];
  return true;
}

int32_t CG_DObjGetBoneWorldMatrix(EntityPose* pose, DObj* model, int32_t bone, Axis3 axis, float* origin) {
  if (bone < 0 || bone >= DObj_GetBoneCount(model)) return 0;
  CG_EnsurePoseBone(pose, model, static_cast<uint32_t>(bone));
  const DObjBoneMatrix* matrices = DObj_GetSkeletonMatrices(model);
  if (!matrices) return 0;
  const DObjBoneMatrix& m = matrices[bone];
  // The record's transWeight is the scale 2/|q|^2 here, so the quaternion need not be unit length.
  RecordAxis(m.quat, m.transWeight, axis);
  const float* offset = CG_GetSkeletonOriginOffset(0);
  for (int i = 0; i < 3; ++i) origin[i] = m.trans[i] + offset[i];
  return 1;
}

int32_t CG_GetEntityBonePosition(int32_t localClient, int32_t entityNumber, uint32_t boneName, float* out) {
  EntityPose* pose = CG_GetEntityPose(localClient, entityNumber);
  // The range test guards the model lookup: numbers from 2048 on have a pose but no entity slot,
  // and take the origin fallback below.
  DObj* model = entityNumber >= 0 && entityNumber < CG_MAX_ENTITIES && (pose->recordFlags & 1)
                    ? DObj_GetForClientEntity(entityNumber)
                    : nullptr;
  // A 0 from here means the model lacks the bone and out is unchanged; without a model, 0 comes
  // with the pose origin in out.
  if (model) return CG_GetPoseBonePosition(pose, model, boneName, out) ? 1 : 0;
  std::memcpy(out, pose->origin, sizeof(pose->origin));
  return 0;
}

void CG_ApplyPoseControllers(EntityPose* pose, DObj* model, const uint32_t* mask) {
  uint32_t captured[8];
  // This must be read before the controllers run. If a controller claims root bone 0 now, its bit
  // is still clear in captured, so the placement composes with it. Read afterwards, the bit would
  // be set and the bone would stay in entity space. Roots set by an earlier call are in captured
  // and are not placed twice.
  DObj_GetSetBones(model, captured);
  switch (pose->poseType) {
    case CG_ET_PLAYER:
    case CG_ET_AGENT: {
      const CgBoneController& c = pose->controller.bones;
      if (!c.data) break;
      if (c.kind == CG_CONTROL_BONES) CG_ApplyPoseBoneControls(&c, model, mask);
      else if (c.kind == CG_CONTROL_ROOT_PITCH) CG_ApplyRootPitch(&c, model, mask);
      break;
    }
    case CG_ET_TURRET:
      CG_ApplyTurretPose(pose, model, mask);
      break;
    case CG_ET_HELICOPTER:
    case CG_ET_VEHICLE:
      CG_ApplyVehiclePose(pose, model, mask);
      break;
    default:
      break;
  }
  CG_ApplyEntityPlacement(pose, model, captured);
  // Physics runs after the placement and needs at least one nonzero handle.
  if (pose->physicsDriven && (pose->physicsHandles[0] || pose->physicsHandles[1]))
    Phys_ApplyPhysicsPose(pose, model, mask);
}

void CG_ApplyPoseBoneControls(const CgBoneController* controller, DObj* model, const uint32_t* mask) {
  const CgBoneControlData* data = controller->data;
  if (!data) return;
  for (int32_t i = 0; i < 4; ++i) DObj_SetRootFrameBoneAngles(model, mask, controller->bones[i], data->boneAngles[i]);
  DObj_SetLocalBoneIfRequested(model, mask, 0, data->rootAngles, data->rootTranslation);
}

void CG_ApplyRootPitch(const CgBoneController* controller, DObj* model, const uint32_t* mask) {
  // The matrices are tested before the mark, so bone 0 is not claimed when there is nowhere to
  // write it.
  if (!controller->data || !DObj_GetSkeletonMatrices(model) || !DObj_MarkBoneSet(model, mask, 0)) return;
  // A quaternion takes half the angle: a pitch of 60 degrees gives y = sin 30 = 0.5 and w = cos 30
  // = 0.866.
  const float half = controller->data->rootAngles[0] * kHalfDegToRad;
  DObjBoneMatrix* m = &DObj_GetSkeletonMatrices(model)[0];
  m->quat[0] = 0.0f;
  m->quat[1] = std::sin(half);
  m->quat[2] = 0.0f;
  m->quat[3] = std::cos(half);
  DObjBoneMatrix_SetTranslation(m, kZero);
}

void CG_ApplyTurretPose(const EntityPose* pose, DObj* model, const uint32_t* mask) {
  const CgTurretPose& t = pose->controller.turret;
  float a;
  float b;
  if (t.aimByDirection) {
    float target[3] = {0.0f, 0.0f, 0.0f};
    if (t.anglesFromTarget) {
      // Only pitch and yaw are copied, so roll stays zero. The flag also says which union member
      // is valid; reading the other would treat a pointer as angles or the reverse.
      if (t.target.targetAngles) std::memcpy(target, t.target.targetAngles, 2 * sizeof(float));
    } else {
      target[0] = t.target.pitchYaw[0];
      target[1] = t.target.pitchYaw[1];
    }
    Axis3 aim;
    Axis3 own;
    Math_AnglesToAxisFast(target, aim);
    Math_AnglesToAxisFast(pose->angles, own);
    // Projecting the aim's forward row on the entity's own axes accounts for its full tilt, roll
    // included, which the plain subtraction further down does not.
    const float x = Dot(aim[0], own[0]);
    const float y = Dot(aim[0], own[1]);
    const float z = Dot(aim[0], own[2]);
    // Straight up or down leaves yaw undefined, so it is fixed at 0. Positive pitch looks down, so
    // upward is 270.
    if (x == 0.0f && y == 0.0f) {
      a = z <= 0.0f ? 90.0f : 270.0f;
      b = 0.0f;
    } else {
      // With the entity at yaw 90 and the aim at yaw 0, x = 0 and y = -1, so b is -90 and is
      // wrapped to 270.
      b = std::atan2(y, x) * kRadToDeg;
      a = -std::atan2(z, std::sqrt(x * x + y * y)) * kRadToDeg;
      if (b < 0.0f) b += 360.0f;
      if (a < 0.0f) a += 360.0f;
    }
  } else if (t.anglesFromTarget) {
    const float* target = t.target.targetAngles;
    a = target ? NormaliseDegrees(target[0] - pose->angles[0]) : 0.0f;
    // The wrap picks the short way round: target 10 with entity 350 gives -340, which becomes 20.
    b = target ? NormaliseDegrees(target[1] - pose->angles[1]) : 0.0f;
  } else {
    a = t.target.pitchYaw[0];
    b = t.target.pitchYaw[1];
  }
  if (t.yawBone != BONE_INDEX_NONE) {
    SetBone(model, mask, t.yawBone, 0.0f, b, 0.0f);
    // The yaw bone has taken the yaw; clearing it keeps the pitch bones from turning by it again.
    b = 0.0f;
  }
  SetBone(model, mask, t.pitchBones[0], a, b, 0.0f);
  SetBone(model, mask, t.pitchBones[1], a, b, 0.0f);
  SetBone(model, mask, t.barrelBone, t.barrelPitch, 0.0f, 0.0f);
  SetBone(model, mask, t.spinBone, 0.0f, 0.0f, t.spinRoll);
}

void CG_ApplyVehiclePose(const EntityPose* pose, DObj* model, const uint32_t* mask) {
  const CgVehiclePose& v = pose->controller.vehicle;
  float angles[5];
  for (int i = 0; i < 5; ++i) angles[i] = v.angles[i] * kPackedAngle;
  const float roll = pose->poseType == CG_ET_HELICOPTER ? v.body3Roll : 0.0f;
  SetBone(model, mask, v.bodyBones[0], angles[0], 0.0f, angles[2]);
  SetBone(model, mask, v.bodyBones[1], 0.0f, angles[1], 0.0f);
  SetBone(model, mask, v.bodyBones[2], angles[3], 0.0f, roll);
  Axis3 axis;
  Math_AnglesToAxisFast(pose->angles, axis);
  const DObjBoneMatrix* bases = XModel_GetBaseMatrices(DObj_GetModel(model, 0));
  // Wheels and tracks are offsets from base positions, so without those the vehicle keeps only the
  // body bones set above.
  if (!bases) return;
  // The layout kind decides which union member is read; any other value moves neither wheels nor
  // tracks.
  if (v.layoutKind == 0) ApplyWheels(v, model, mask, axis, pose->origin, bases);
  else if (v.layoutKind == 1) ApplyTracks(v, model, mask, axis, pose->origin, bases);
}

void CG_ApplyEntityPlacement(const EntityPose* pose, DObj* model, const uint32_t* capturedMask) {
  // The placement goes into the root bones; every other bone hangs from them.
  const int32_t roots = DObj_GetModel(model, 0)->numRootBones;
  // If every root was set before this pass, the skeleton is already placed and nothing is done.
  bool allCaptured = true;
  for (int32_t b = 0; b < roots && allCaptured; ++b) allCaptured = BoneMask_Test(capturedMask, static_cast<uint32_t>(b));
  DObjBoneMatrix* matrices = DObj_GetSkeletonMatrices(model);
  if (allCaptured || !matrices) return;
  float q[4];
  Math_AnglesToQuat(pose->angles, q);
  const float* offset = CG_GetSkeletonOriginOffset(0);
  uint32_t all[8];
  // A full mask lets a root be claimed even if the request left it out, so a failed mark below
  // means it was already set.
  std::memset(all, 0xFF, sizeof(all));
  for (int32_t b = 0; b < roots; ++b) {
    const uint32_t bone = static_cast<uint32_t>(b);
    if (BoneMask_Test(capturedMask, bone)) continue;
    DObjBoneMatrix& m = matrices[b];
    if (DObj_MarkBoneSet(model, all, bone)) {
      std::memcpy(m.quat, q, sizeof(q));
      for (int i = 0; i < 3; ++i) m.trans[i] = pose->origin[i] - offset[i];
      m.transWeight = 0.0f;
      continue;
    }
    // A controller claimed the bone in between: place what it wrote.
    float eq[4];
    std::memcpy(eq, q, sizeof(eq));
    // Dot covers three components, so w is added by hand. A near-zero quaternion falls back to
    // identity with s = 2 instead of dividing by almost nothing.
    const float length = Dot(eq, eq) + eq[3] * eq[3];
    float s = 2.0f;
    if (length > 1e-6f) {
      s = 2.0f / length;
    } else {
      eq[0] = eq[1] = eq[2] = 0.0f;
      eq[3] = 1.0f;
    }
    float rotated[4];
    // The entity rotation goes on the left, so it applies after the controller's own rotation.
    Quat_Multiply(eq, m.quat, rotated);
    std::memcpy(m.quat, rotated, sizeof(rotated));
    Axis3 axis;
    RecordAxis(eq, s, axis);
    float moved[3];
    // The controller's translation is turned with the entity before the origin is added: (10, 0,
    // 0) at yaw 90 and origin (100, 0, 0) lands at (100, 10, 0).
    LocalToWorld(axis, pose->origin, m.trans, moved);
    for (int i = 0; i < 3; ++i) m.trans[i] = moved[i] - offset[i];
  }
}

bool CG_GetEntityFrame(int32_t localClient, int32_t entity, float* origin, float* angles) {
  // Entities below 2046 are present only while active in the snapshot.
  const EntityPose* pose = CG_GetEntityPose(localClient, entity);
  // There is no upper limit here, because numbers from 2048 on still have pose records.
  if (entity < 0 || (entity < 2046 && !(pose->recordFlags & 1))) return false;
  std::memcpy(origin, pose->origin, sizeof(pose->origin));
  std::memcpy(angles, pose->angles, sizeof(pose->angles));
  return true;
}

bool CG_GetEntityBoneFrame(int32_t localClient, int32_t entity, int32_t bone, float* origin, Axis3 axis) {
  // Unlike CG_GetEntityFrame this needs a model, so the number must be a real entity slot. Slots
  // 2046 and 2047 skip the active test but still fail without a model.
  if (entity < 0 || entity >= CG_MAX_ENTITIES) return false;
  EntityPose* pose = CG_GetEntityPose(localClient, entity);
  if (entity < 2046 && !(pose->recordFlags & 1)) return false;
  DObj* model = DObj_GetForClientEntity(entity);
  return model && CG_DObjGetBoneWorldMatrix(pose, model, bone, axis, origin) != 0;
}
