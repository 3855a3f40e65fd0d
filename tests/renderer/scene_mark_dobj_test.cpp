// What marks read of an animated instance: its models, and the bones of its pose at the first
// level of detail as axis rows and origin, with the parts it hides.
#include <gtest/gtest.h>

#include <cstring>

#include "anim/dobj.h"
#include "anim/xmodel.h"
#include "database/assets/models.h"
#include "renderer/scene/r_entity_skeleton.h"
#include "renderer/scene/r_mark_pending.h"

namespace {

DObjBoneMatrix g_bones[3];
bool g_fail;
uint32_t g_maskSeen[8];
bool g_lockedWhileAsked;

DObjBoneMatrix* FakeSkeleton(EntityPose*, DObj* obj, const uint32_t* mask) {
  std::memcpy(g_maskSeen, mask, sizeof(g_maskSeen));
  g_lockedWhileAsked = obj->skeletonLock.load() != 0;
  return g_fail ? nullptr : g_bones;
}

DObjBoneMatrix Bone(float qz, float qw, float x, float y, float z) {
  DObjBoneMatrix b{};
  b.quat[2] = qz, b.quat[3] = qw;
  b.trans[0] = x, b.trans[1] = y, b.trans[2] = z;
  b.transWeight = 2.0f / (qz * qz + qw * qw);
  return b;
}

struct MarkDObj : ::testing::Test {
  XModel model{};
  XModel second{};
  uint8_t models[18] = {};
  DObj obj{};
  EntityPose* pose = reinterpret_cast<EntityPose*>(&obj);  // only passed through

  void SetUp() override {
    model.numBones = 2;
    model.numLods = 2;
    model.lodInfo[0].numsurfs = 1;
    model.lodInfo[0].partBits[0] = 1u << 31;                 // its bone 0 at level 0
    model.lodInfo[1].partBits[0] = (1u << 31) | (1u << 30);  // both at level 1
    second.numBones = 1;
    second.numLods = 1;
    second.lodInfo[0].numsurfs = 1;
    second.lodInfo[0].partBits[0] = 1u << 31;
    XModel* a = &model;
    XModel* b = &second;
    std::memcpy(models, &a, 8);
    std::memcpy(models + 8, &b, 8);
    obj.modelCount = 2;
    obj.boneCount = 3;
    obj.models = models;
    obj.hiddenParts[0] = 1u << 29;  // bone 2
    g_bones[0] = Bone(0, 1, 10, 0, 0);
    g_bones[1] = Bone(0, 1, 0, 0, 0);
    g_bones[2] = Bone(0.70710678f, 0.70710678f, 0, 0, 5);  // a quarter turn about z
    g_fail = false;
    g_lockedWhileAsked = false;
    R_SetPoseSkeletonForTest(FakeSkeleton);
  }
  void TearDown() override { R_SetPoseSkeletonForTest(nullptr); }
};

TEST_F(MarkDObj, ModelsComeInOrderUpToTheCallersRoom) {
  const XModel* out[4] = {};
  EXPECT_EQ(R_MarkDObjModels(&obj, out, 4), 2);
  EXPECT_EQ(out[0], &model);
  EXPECT_EQ(out[1], &second);
  EXPECT_EQ(R_MarkDObjModels(&obj, out, 1), 1);
  EXPECT_EQ(R_MarkDObjModels(nullptr, out, 4), 0);
}

TEST_F(MarkDObj, BonesOfTheFirstLevelAreAxisRowsAndOriginUnderTheLock) {
  float bones[4][12];
  uint32_t hidden[8];
  ASSERT_EQ(R_MarkPoseBones(&obj, pose, bones, 4, hidden), 3u);
  // Level 0 of each model, placed at the model's first bone: bones 0 and 2.
  EXPECT_EQ(g_maskSeen[0], (1u << 31) | (1u << 29));
  EXPECT_TRUE(g_lockedWhileAsked);
  EXPECT_EQ(obj.skeletonLock.load(), 0u);  // given back
  EXPECT_FLOAT_EQ(bones[0][0], 1.0f);
  EXPECT_FLOAT_EQ(bones[0][9], 10.0f);
  // The quarter turn: x goes to y, y to -x.
  EXPECT_NEAR(bones[2][0], 0.0f, 1e-6f);
  EXPECT_NEAR(bones[2][1], 1.0f, 1e-6f);
  EXPECT_NEAR(bones[2][3], -1.0f, 1e-6f);
  EXPECT_NEAR(bones[2][8], 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(bones[2][11], 5.0f);
  EXPECT_EQ(hidden[0], 1u << 29);
  EXPECT_EQ(R_MarkPoseBones(&obj, pose, bones, 2, hidden), 2u);  // no more than the room
}

TEST_F(MarkDObj, APoseWithoutBonesOrAnInstanceWithoutModelsGivesNone) {
  float bones[4][12];
  uint32_t hidden[8];
  g_fail = true;
  EXPECT_EQ(R_MarkPoseBones(&obj, pose, bones, 4, hidden), 0u);
  EXPECT_EQ(hidden[0], 0u);
  EXPECT_EQ(obj.skeletonLock.load(), 0u);
  g_fail = false;
  EXPECT_EQ(R_MarkPoseBones(&obj, nullptr, bones, 4, hidden), 0u);
  obj.modelCount = 0;
  EXPECT_EQ(R_MarkPoseBones(&obj, pose, bones, 4, hidden), 0u);
}

}  // namespace
