// Client animated models of entity poses, their skeletons with the pose controllers and the
// entity placement, over small models written by the fastfile writer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "anim/anim_fixture.h"
#include "common/error_trap.h"
#include "fx/fx_system.h"
#include "ui/cg_entity_pose.h"
#include "ui/client/cg_pose.h"
#include "ui/client/cl_state.h"

namespace {

using animtest::Bone;
using animtest::Model;

// Checks the animated models hung on entity poses: when they are made, kept or freed, where their
// bones land in the world, and what the turret, vehicle and bone controllers write. A test fills a
// pose with Pose and gives it a model with ModelFor. It then either asks for a finished bone
// through BoneAt, or calls Attach and runs one controller directly on the raw bone records. Bone
// memory is shared by the models of a frame and handed out anew after CL_BeginFrameBones, so
// records belong to the current frame.
constexpr float kTol = 1e-3f;

class PoseModels : public animtest::AnimFixture {
 protected:
  void SetUp() override {
    AnimFixture::SetUp();
    // Each bone names its parent by index and its offset from that parent, so j_shoulder stands at
    // (0, 5, 18) in the model. Controllers use these indexes: 1 is the spine, 2 the shoulder, 3
    // the wheel. The animation "void" must be loaded for the turret test, where it fills the
    // places of absent animations.
    LoadAssets({Model("figure", {Bone("tag_origin", -1, {0, 0, 0}), Bone("j_spine", 0, {0, 0, 10}),
                                 Bone("j_shoulder", 1, {0, 5, 8}), Bone("tag_wheel", 0, {20, 10, 4})}),
                Model("crate", {Bone("tag_origin", -1, {0, 0, 0})})},
               {animtest::StillAnim("void", 2, false)});
    Clear();
    CL_BeginFrameBones();
  }
  void TearDown() override {
    // Models go before the poses are wiped: freeing one also works on the pose, whose animTree it
    // clears, and a wiped pose would have lost that pointer.
    for (int32_t e = 0; e < 8; ++e) CG_FreeEntityDObj(0, e);
    Clear();
    AnimFixture::TearDown();
  }
  static void Clear() {
    for (int32_t e = 0; e < 8; ++e) *CG_GetEntityPose(0, e) = EntityPose{};
    // The offset is global and outlives the models, so a test that moves it would shift the stored
    // bone positions of later tests.
    float* offset = CG_GetSkeletonOriginOffset(0);
    offset[0] = offset[1] = offset[2] = 0.0f;
  }
  // Sets the type in both places that hold it, poseType and state.kind. Controller data and the
  // physics reference keep their earlier values, so tests that reuse an entity reset those
  // themselves.
  static EntityPose* Pose(int32_t entity, uint8_t type, std::array<float, 3> origin = {0, 0, 0},
                          std::array<float, 3> angles = {0, 0, 0}) {
    EntityPose* pose = CG_GetEntityPose(0, entity);
    pose->poseType = type;
    pose->state.entityNum = entity;
    pose->state.kind = type;
    pose->recordFlags = 1;
    std::memcpy(pose->origin, origin.data(), sizeof(pose->origin));
    std::memcpy(pose->angles, angles.data(), sizeof(pose->angles));
    return pose;
  }
  // The kind is passed separately from the pose's type and defaults to 0; turret and vehicle
  // models must ask for theirs.
  static DObj* ModelFor(int32_t entity, const char* name = "figure", int32_t kind = 0) {
    bool created = false;
    return CG_UpdateEntityDObj(0, entity, kind, FindModel(name), &created);
  }
  // Runs the full calculation, controllers and placement included. A bone that is not found marks
  // the test as failed but does not stop it.
  static std::array<float, 3> BoneAt(int32_t entity, const char* bone) {
    std::array<float, 3> out{};
    EXPECT_EQ(CG_GetEntityBonePosition(0, entity, ScrStr_FindText(bone), out.data()), 1) << bone;
    return out;
  }
  // A frame buffer attached to the model, so that controllers can write bone records.
  static DObjBoneMatrix* Attach(DObj* obj) {
    // Zero means that the buffer is attached but the bone is not yet calculated, which is the
    // state a controller needs; a calculated skeleton would answer 1.
    EXPECT_EQ(CL_CheckSkeletonBone(obj, 0), 0);
    return DObj_GetSkeletonMatrices(obj);
  }
  static void ExpectRecordAngles(const DObjBoneMatrix& m, float pitch, float yaw, float roll) {
    // The expected angles pass through DObj_AnglesToBoneQuat, so this checks which angles a
    // controller chose and not the conversion itself.
    float q[4];
    const float angles[3] = {pitch, yaw, roll};
    DObj_AnglesToBoneQuat(q, angles);
    // q and -q are the same rotation.
    const float sign = q[0] * m.quat[0] + q[1] * m.quat[1] + q[2] * m.quat[2] + q[3] * m.quat[3] < 0 ? -1.0f : 1.0f;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(m.quat[i], sign * q[i], kTol) << pitch << " " << yaw << " " << roll;
  }
};

TEST_F(PoseModels, AModelIsKeptForTheSameKindAndModelAndReplacedOrFreedOtherwise) {
  Pose(3, CG_ET_SCRIPTMOVER);
  bool created = false;
  DObj* first = CG_UpdateEntityDObj(0, 3, 0, FindModel("figure"), &created);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(created);
  EXPECT_EQ(CG_GetEntityLastKnownPosition(0, 3)[0], 131072.0f);
  EXPECT_EQ(DObj_GetForClientEntity(3), first);

  EXPECT_EQ(CG_UpdateEntityDObj(0, 3, 0, FindModel("figure"), &created), first);
  // The flag still held true from the first call, so false shows that it is written when the model
  // is kept, too.
  EXPECT_FALSE(created);

  // A physics reference of all ones means none: it is not destroyed, and stays as it was.
  CG_GetEntityPose(0, 3)->physicsObject = ~0ull;
  DObj* second = CG_UpdateEntityDObj(0, 3, 0, FindModel("crate"), &created);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(created);
  // Looks at the model inside and does not compare with first, because that object has been freed
  // and its memory may serve the new one.
  EXPECT_EQ(DObj_GetModel(second, 0), FindModel("crate"));
  EXPECT_EQ(CG_GetEntityPose(0, 3)->physicsObject, ~0ull);

  // Passing no model is how a model is removed: the entity lookup and the cache both forget it.
  EXPECT_EQ(CG_UpdateEntityDObj(0, 3, 0, nullptr, &created), nullptr);
  EXPECT_FALSE(created);
  EXPECT_EQ(DObj_GetForClientEntity(3), nullptr);
  EXPECT_EQ(CG_GetEntityModelCache(0, 3)->model, nullptr);
}

TEST_F(PoseModels, BonesArePlacedByThePoseAndStoredAgainstTheSkeletonOffset) {
  Pose(1, CG_ET_SCRIPTMOVER, {100, 0, 0}, {0, 90, 0});
  ModelFor(1);
  // Points at the live offset, so it reads 10 after the next line although it was taken earlier.
  const float* offset = CG_GetSkeletonOriginOffset(0);
  CG_GetSkeletonOriginOffset(0)[0] = 10.0f;
  // Yaw 90 turns the model's +y to world -x.
  std::array<float, 3> spine = BoneAt(1, "j_spine");
  EXPECT_VEC3_NEAR(spine, 100, 0, 10, kTol);
  std::array<float, 3> shoulder = BoneAt(1, "j_shoulder");
  EXPECT_VEC3_NEAR(shoulder, 95, 0, 18, kTol);
  // Index 2 is j_shoulder. Records are stored less the skeleton offset, here 95 - 10 = 85, and the
  // world queries add the offset back.
  const DObjBoneMatrix* stored = &DObj_GetSkeletonMatrices(DObj_GetForClientEntity(1))[2];
  EXPECT_NEAR(stored->trans[0], 95 - offset[0], kTol);

  Axis3 axis;
  float origin[3];
  ASSERT_EQ(CG_DObjGetBoneWorldMatrix(CG_GetEntityPose(0, 1), DObj_GetForClientEntity(1), 2, axis, origin), 1);
  // The rows are the bone's own axes in the world: after yaw 90 its x points along world y and its
  // y along world -x.
  EXPECT_VEC3_NEAR(axis[0], 0, 1, 0, kTol);
  EXPECT_VEC3_NEAR(axis[1], -1, 0, 0, kTol);
  EXPECT_VEC3_NEAR(axis[2], 0, 0, 1, kTol);
  EXPECT_VEC3_NEAR(origin, 95, 0, 18, kTol);
  // The figure has bones 0 to 3, so 4 is the first index past the end and is refused.
  EXPECT_EQ(CG_DObjGetBoneWorldMatrix(CG_GetEntityPose(0, 1), DObj_GetForClientEntity(1), 4, axis, origin), 0);

  // The effects ask the same frame by entity and bone index.
  Axis3 effectAxis;
  float effectOrigin[3];
  ASSERT_TRUE(CG_GetEntityBoneFrame(0, 1, 2, effectOrigin, effectAxis));
  EXPECT_VEC3_NEAR(effectOrigin, 95, 0, 18, kTol);
  EXPECT_VEC3_NEAR(effectAxis[0], 0, 1, 0, kTol);
  FxOrientation named{};
  ASSERT_TRUE(CG_GetEntityBoneOrientation(0, 1, ScrStr_FindText("j_shoulder"), &named));
  EXPECT_VEC3_NEAR(named.origin, 95, 0, 18, kTol);
  EXPECT_FALSE(CG_GetEntityBoneOrientation(0, 1, ScrStr_FindText("no_such_bone"), &named));
}

TEST_F(PoseModels, AnInactivePoseOrAMissingBoneGivesThePoseOrigin) {
  EntityPose* pose = Pose(2, CG_ET_SCRIPTMOVER, {7, 8, 9});
  ModelFor(2);
  float out[3];
  EXPECT_EQ(CG_GetEntityBonePosition(0, 2, ScrStr_FindText("no_such_bone"), out), 0);
  // j_spine does exist in the model, so the failure below comes from the inactive record alone.
  // The origin is handed back unchanged, hence the zero tolerance.
  pose->recordFlags = 0;
  EXPECT_EQ(CG_GetEntityBonePosition(0, 2, ScrStr_FindText("j_spine"), out), 0);
  EXPECT_VEC3_NEAR(out, 7, 8, 9, 0.0f);
  float angles[3];
  Axis3 axis;
  EXPECT_FALSE(CG_GetEntityFrame(0, 2, out, angles));
  EXPECT_FALSE(CG_GetEntityBoneFrame(0, 2, 1, out, axis));
  pose->recordFlags = 1;
  EXPECT_TRUE(CG_GetEntityFrame(0, 2, out, angles));
  // This pose is active but was never given a model, which separates that failure from the
  // inactive one above.
  Pose(3, CG_ET_SCRIPTMOVER);
  EXPECT_FALSE(CG_GetEntityBoneFrame(0, 3, 1, out, axis)) << "no model";
}

TEST_F(PoseModels, BoneControlsTurnBonesAndTheRootBeforeThePlacement) {
  EntityPose* pose = Pose(4, CG_ET_PLAYER, {100, 0, 0});
  ModelFor(4);
  CgBoneControlData data{};
  // Index 1 of the angles is yaw. The shoulder's offset from the spine, (0, 5, 8), becomes (-5, 0,
  // 8); with the spine at height 13 it ends at (95, 0, 21).
  data.boneAngles[0][1] = 90.0f;  // the spine turns its children
  data.rootTranslation[2] = 3.0f;
  // The first slot drives bone 1 and 255 marks a slot without a bone. The pose keeps a pointer to
  // data, so data must live until the last bone is read.
  pose->controller.bones = CgBoneController{&data, {1, 255, 255, 255}, CG_CONTROL_BONES};
  // The root's own translation is carried by the placement: 3 units up at the pose origin.
  EXPECT_VEC3_NEAR(BoneAt(4, "tag_origin"), 100, 0, 3, kTol);
  EXPECT_VEC3_NEAR(BoneAt(4, "j_spine"), 100, 0, 13, kTol);
  EXPECT_VEC3_NEAR(BoneAt(4, "j_shoulder"), 95, 0, 21, kTol);
}

TEST_F(PoseModels, RootPitchWritesTheRootAsAPitchAboutY) {
  EntityPose* pose = Pose(5, CG_ET_AGENT);
  DObj* obj = ModelFor(5);
  CgBoneControlData data{};
  data.rootAngles[0] = 90.0f;
  pose->controller.bones = CgBoneController{&data, {255, 255, 255, 255}, CG_CONTROL_ROOT_PITCH};
  DObjBoneMatrix* m = Attach(obj);
  uint32_t mask[8] = {};
  BoneMask_Set(mask, 0);
  CG_ApplyRootPitch(&pose->controller.bones, obj, mask);
  // A quaternion holds half the angle: 90 degrees of pitch gives the sine and cosine of 45
  // degrees, 0.7853982 radians, in the y and w parts.
  EXPECT_NEAR(m[0].quat[1], std::sin(0.7853982f), kTol);
  EXPECT_NEAR(m[0].quat[3], std::cos(0.7853982f), kTol);
  // Claimed once: a second controller cannot write it again this frame.
  data.rootAngles[0] = 0.0f;
  // Had the record been written again, the new pitch of 0 would bring the y part down to 0.
  CG_ApplyRootPitch(&pose->controller.bones, obj, mask);
  EXPECT_NEAR(m[0].quat[1], std::sin(0.7853982f), kTol);
}

TEST_F(PoseModels, TurretBonesFollowTheAimModes) {
  // Less the pose's yaw of 20 this yaw is 330, which is normalised to -30. The pose stores a
  // pointer to the array, so it is declared outside the loop.
  const float pointed[3] = {0.0f, 350.0f, 0.0f};
  struct Case {
    const char* name;
    uint8_t byDirection;
    uint8_t fromTarget;
    float pitch, yaw;  // the target's angles or the two floats
    uint8_t yawBone;
    float poseYaw;
    float wantPitch, wantYaw;  // on the pitch bone
    float wantYawBone;
  };
  const Case cases[] = {
      // Pitches come out in 0..360: 45 degrees up is 315.
      {"up and to the right", 1, 0, -45, -60, 255, 0, 315, 300, 0},
      {"down, against a turned turret", 1, 0, 30, 100, 255, 40, 30, 60, 0},
      {"a direction ahead and left", 1, 0, 0, 30, 255, 0, 0, 30, 0},
      {"target angles less the pose's, normalised", 0, 1, 0, 0, 255, 20, 0, -30, 0},
      {"two floats as they are", 0, 0, 12, 34, 255, 0, 12, 34, 0},
      {"a yaw bone takes the yaw", 0, 0, 12, 34, 2, 0, 12, 0, 34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this ModelFor would return the model of the previous case, whose bones are already
    // claimed, and the controller could not write them again.
    for (int32_t e = 0; e < 8; ++e) CG_FreeEntityDObj(0, e);
    EntityPose* pose = Pose(6, CG_ET_TURRET, {0, 0, 0}, {0, c.poseYaw, 0});
    DObj* obj = ModelFor(6);
    CgTurretPose& t = pose->controller.turret;
    t = CgTurretPose{};
    t.aimByDirection = c.byDirection;
    t.anglesFromTarget = c.fromTarget;
    // Either the pointer or the pair of floats is filled, matching the flag that tells the
    // controller which one to read.
    if (c.fromTarget) {
      t.target.targetAngles = pointed;
    } else {
      t.target.pitchYaw[0] = c.pitch;
      t.target.pitchYaw[1] = c.yaw;
    }
    // Index 1 carries the pitch, and also the yaw as long as no yaw bone is named; 255 leaves the
    // second slot empty. The barrel bone is merely a free index here.
    t.pitchBones[0] = 1;
    t.pitchBones[1] = 255;
    t.yawBone = c.yawBone;
    t.barrelBone = 3;
    t.barrelPitch = 5.0f;
    t.spinBone = 255;
    DObjBoneMatrix* m = Attach(obj);
    uint32_t mask[8];
    // All bits set asks for every bone, so the mask holds no write back.
    std::memset(mask, 0xFF, sizeof(mask));
    CG_ApplyTurretPose(pose, obj, mask);
    ExpectRecordAngles(m[1], c.wantPitch, c.wantYaw, 0);
    ExpectRecordAngles(m[3], 5, 0, 0);
    // 255 means no yaw bone and would index far past the four records.
    if (c.yawBone != 255) ExpectRecordAngles(m[c.yawBone], 0, c.wantYawBone, 0);
  }
}

TEST_F(PoseModels, WheelsSitByTheirFractionAndTheSuspension) {
  struct Case {
    float height;
    uint16_t fraction;
    float wantZ;
  };
  // t = max((h + 40) x fraction / 65535, 40 - h); the wheel moves by 40 - t.
  const Case cases[] = {{0, 0, 0}, {10, 65535, -10}, {-20, 0, -20}, {0, 32768, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    for (int32_t e = 0; e < 8; ++e) CG_FreeEntityDObj(0, e);
    // The pose is moved and turned on purpose: the expected records show no trace of it, since
    // they are relative to the model and placement comes later.
    EntityPose* pose = Pose(7, CG_ET_VEHICLE, {50, 60, 70}, {0, 45, 0});
    DObj* obj = ModelFor(7, "figure", CG_ET_VEHICLE);
    CgVehiclePose& v = pose->controller.vehicle;
    v = CgVehiclePose{};
    v.suspensionHeight = c.height;
    v.angles[4] = 16384;  // 90 degrees on the first two wheels
    v.layoutKind = 0;
    // Unused wheels need 255, because a zeroed slot would name bone 0, the root.
    std::memset(v.layout.wheels.bones, 255, sizeof(v.layout.wheels.bones));
    v.layout.wheels.bones[0] = 3;
    v.layout.wheels.fractions[0] = c.fraction;
    v.bodyBones[0] = v.bodyBones[1] = v.bodyBones[2] = 255;
    DObjBoneMatrix* m = Attach(obj);
    uint32_t mask[8];
    std::memset(mask, 0xFF, sizeof(mask));
    CG_ApplyVehiclePose(pose, obj, mask);
    EXPECT_VEC3_NEAR(m[3].trans, 0, 0, c.wantZ, kTol);
    ExpectRecordAngles(m[3], 0, 90, 0);
  }
}

TEST_F(PoseModels, TheTurretAnimSetIsBuiltOncePerWeapon) {
  CgTurretAnimSet record{};
  XAnimSet* set = CG_GetTurretAnimSet(5, &record);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->count, 2008);
  // Entry 0 is the parent node, and its two children follow at entries 1 and 2.
  EXPECT_EQ(set->entries[0].childCount, 2);
  EXPECT_EQ(set->entries[0].parts.node.firstChild, 1);
  // A weapon without those animations gets the empty animation in both places.
  EXPECT_EQ(set->entries[1].parts.animation, FindAnim("void"));
  EXPECT_EQ(set->entries[2].parts.animation, FindAnim("void"));
  // Blanks one entry as a marker: a rebuild would put "void" back, so it stays null for the same
  // weapon and is filled again for weapon 6.
  set->entries[1].parts.animation = nullptr;
  EXPECT_EQ(CG_GetTurretAnimSet(5, &record), set);
  EXPECT_EQ(set->entries[1].parts.animation, nullptr) << "the same weapon rebuilds nothing";
  CG_GetTurretAnimSet(6, &record);
  EXPECT_EQ(set->entries[1].parts.animation, FindAnim("void"));

  // A turret's model gets a script-owned tree over its entity's anim set.
  EntityPose* pose = Pose(2, CG_ET_TURRET);
  // Has to be set before the model is made, since creation takes the weapon from the pose and
  // records it in the cache.
  pose->turretWeapon = 7;
  DObj* obj = ModelFor(2, "crate", CG_ET_TURRET);
  ASSERT_NE(obj, nullptr);
  ASSERT_NE(pose->animTree, nullptr);
  EXPECT_EQ(obj->tree, pose->animTree);
  EXPECT_EQ(CG_GetEntityModelCache(0, 2)->turret.weapon, 7);
  CG_FreeEntityDObj(0, 2);
  EXPECT_EQ(pose->animTree, nullptr);
}

TEST_F(PoseModels, TheFrameSkeletonCheckAttachesABufferOnceAFrame) {
  Pose(1, CG_ET_SCRIPTMOVER);
  DObj* obj = ModelFor(1);
  // Usage is compared with this starting value, so memory taken earlier in the frame does not
  // matter.
  const uint32_t before = CL_GetFrameBoneBytesUsed();
  EXPECT_EQ(CL_CheckSkeletonBone(obj, 1), 0);
  // Four bones of 32 bytes each, 128 in all. The second check adds nothing because the buffer is
  // already attached.
  EXPECT_EQ(CL_GetFrameBoneBytesUsed() - before, 4u * 32u);
  EXPECT_EQ(CL_CheckSkeletonBone(obj, 1), 0) << "attached, not calculated";
  EXPECT_EQ(CL_GetFrameBoneBytesUsed() - before, 4u * 32u);
  float out[3];
  CG_GetEntityBonePosition(0, 1, ScrStr_FindText("j_spine"), out);
  // Asking for the position calculated the bone, so the same check now answers 1.
  EXPECT_EQ(CL_CheckSkeletonBone(obj, 1), 1);
  CL_BeginFrameBones();
  EXPECT_EQ(CL_CheckSkeletonBone(obj, 1), 0) << "a new frame starts over";

  // A frame whose bone buffer is used up ends the program.
  CL_BeginFrameBones();
  // Takes blocks until one is refused. Less than 4096 bytes can remain, and the test relies on
  // that being too little for the skeleton's 128.
  while (CL_AllocFrameBoneMemory(4096)) {
  }
  // The trap lets the fatal error return here with its message. Afterwards the error state, the
  // trap and the used-up bone memory are all put back, or later tests would inherit them.
  Sys_SetErrorTrap(&QzTest_ThrowSysError);
  EXPECT_NE(QzTest_FatalMessage([&] { CL_CheckSkeletonBone(obj, 1); }).find("TOO MANY ANIMATED BONES"),
            std::string::npos);
  Com_ResetErrorStateForTest();
  Sys_SetErrorTrap(nullptr);
  CL_BeginFrameBones();
}

}  // namespace
