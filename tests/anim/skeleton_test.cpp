// Skeleton calculation: attached and merged models, the calculated mask across requests and
// stamps, bone controllers, base poses and bone chains.
#include "anim_fixture.h"

using namespace animtest;

namespace {

class SkeletonTest : public AnimFixture {
 protected:
  void SetUp() override {
    AnimFixture::SetUp();
    // An arm whose hand tag sits at (10, 0, 0) turned 90 degrees about z, and a gun for it.
    LoadAssets({BodyModel(), HeadModel(), WeaponModel(),
                Model("arm", {Bone("j_root", -1, {0, 0, 0}), Bone("tag_hand", 0, {10, 0, 0}, {0, 0, kSqrtHalf, kSqrtHalf})}),
                Model("gun", {Bone("tag_origin", -1, {0, 0, 0}), Bone("tag_sight", 0, {0, 0, 1})})},
               {});
  }

  static void Attach(DObj* obj, std::vector<DObjBoneMatrix>* buffer, int32_t stamp) {
    buffer->assign(256, DObjBoneMatrix{});
    DObj_IsSkeletonCurrent(obj, stamp);
    DObj_SetSkeleton(obj, buffer->data(), stamp);
  }

  static void Full(const DObj* obj, uint32_t* mask) {
    BoneMask_Zero(mask);
    for (uint32_t b = 0; b < obj->boneCount; ++b) BoneMask_Set(mask, b);
  }
};

TEST_F(SkeletonTest, AnAttachedRootBoneFollowsItsParentBone) {
  DObj* obj = Create(1, {{"arm", ""}, {"gun", "tag_hand"}});
  std::vector<DObjBoneMatrix> buffer;
  Attach(obj, &buffer, 1);
  uint32_t mask[8];
  Full(obj, mask);
  const float offset[3] = {1, 0, 0};
  ASSERT_TRUE(DObj_SetLocalBoneAngles(obj, mask, 2, offset, nullptr));
  DObj_CalcSkeleton(obj, mask);
  EXPECT_VEC3_NEAR(buffer[1].trans, 10, 0, 0, 1e-5f);
  EXPECT_VEC3_NEAR(buffer[2].trans, 10, 1, 0, 1e-5f);
  // The gun's own child: one unit up from its root.
  EXPECT_VEC3_NEAR(buffer[3].trans, 10, 1, 1, 1e-5f);
  EXPECT_NEAR(buffer[2].transWeight, 2.0f, 1e-4f);  // the stored 16-bit rest rotation
}

TEST_F(SkeletonTest, ADuplicateBoneEqualsItsSourceExactly) {
  DObj* obj = Create(1, {{"body", ""}, {"head", ""}});
  const DObjBoneMatrix* m = CalcAll(obj);
  EXPECT_EQ(std::memcmp(&m[9], &m[2], sizeof m[2]), 0);
  EXPECT_EQ(std::memcmp(&m[10], &m[3], sizeof m[3]), 0);
  // The jaw hangs from the head's own copy of j_head: one unit along the neck's turned x.
  EXPECT_VEC3_NEAR(m[11].trans, 0, 1, 25, 1e-5f);
}

TEST_F(SkeletonTest, EachBoneIsCalculatedOncePerStamp) {
  DObj* obj = Create(1, {{"body", ""}});
  std::vector<DObjBoneMatrix> buffer;
  Attach(obj, &buffer, 5);
  uint32_t head[8], hand[8];
  DObj_GetBoneChainMask(obj, 3, head);
  DObj_CalcSkeleton(obj, head);
  EXPECT_TRUE(DObj_AreBonesCalculated(obj, head));
  EXPECT_FALSE(DObj_IsBoneCalculated(obj, 6));
  // A shared ancestor is not computed again by the second chain.
  buffer[1].trans[0] = 77.0f;
  DObj_GetBoneChainMask(obj, 7, hand);
  DObj_CalcSkeleton(obj, hand);
  EXPECT_EQ(buffer[1].trans[0], 77.0f);
  EXPECT_VEC3_NEAR(buffer[7].trans, 77, 16, 18, 1e-5f);
  // Everything asked is there already: nothing is touched.
  buffer[7].trans[0] = -1.0f;
  DObj_CalcSkeleton(obj, hand);
  EXPECT_EQ(buffer[7].trans[0], -1.0f);
  // A new stamp starts over, and a controller of the last frame no longer counts.
  EXPECT_TRUE(DObj_IsSkeletonCurrent(obj, 5));
  EXPECT_FALSE(DObj_IsSkeletonCurrent(obj, 6));
  uint32_t set[8];
  DObj_GetSetBones(obj, set);
  EXPECT_TRUE(BoneMask_IsZero(set));
  EXPECT_EQ(DObj_GetSkeletonMatrices(obj), nullptr);
}

TEST_F(SkeletonTest, ControllersAndTheirEdges) {
  DObj* obj = Create(1, {{"body", ""}});
  std::vector<DObjBoneMatrix> buffer;
  Attach(obj, &buffer, 1);
  uint32_t mask[8];
  Full(obj, mask);
  // A zero rotation written by hand comes out as the identity with scale 2.
  ASSERT_TRUE(DObj_MarkBoneSet(obj, mask, 0));
  buffer[0] = DObjBoneMatrix{};
  EXPECT_FALSE(DObj_MarkBoneSet(obj, mask, 0));
  EXPECT_FALSE(DObj_MarkBoneSetAndCalculated(obj, mask, 0));
  uint32_t none[8] = {};
  EXPECT_TRUE(DObj_MarkBoneSetAndCalculated(obj, none, 4));
  EXPECT_FALSE(DObj_IsBoneCalculated(obj, 4));
  // Yaw 90 on the spine turns everything above it.
  const float yaw[3] = {0, 90, 0};
  const float zero[3] = {0, 0, 0};
  DObj_SetLocalBoneIfRequested(obj, mask, 1, yaw, zero);
  DObj_SetLocalBoneIfRequested(obj, mask, 254, yaw, zero);  // ignored
  DObj_CalcSkeleton(obj, mask);
  EXPECT_EQ(buffer[0].quat[3], 1.0f);
  EXPECT_EQ(buffer[0].transWeight, 2.0f);
  EXPECT_VEC3_NEAR(buffer[4].trans, -5, 0, 18, 1e-5f);
}

TEST_F(SkeletonTest, AnglesBecomeQuaternions) {
  struct Case {
    std::array<float, 3> angles;
    std::array<float, 4> quat;
  } cases[] = {{{0, 90, 0}, {0, 0, kSqrtHalf, kSqrtHalf}},
               {{90, 0, 0}, {0, kSqrtHalf, 0, kSqrtHalf}},
               {{0, 0, 90}, {kSqrtHalf, 0, 0, kSqrtHalf}},
               {{0, 0, 0}, {0, 0, 0, 1}}};
  for (const Case& c : cases) {
    float q[4];
    DObj_AnglesToBoneQuat(q, c.angles.data());
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(q[k], c.quat[k], 1e-6f) << c.angles[0] << c.angles[1] << c.angles[2];
  }
}

TEST_F(SkeletonTest, BasePosesAndBoneChains) {
  DObj* obj = Create(1, {{"body", ""}, {"weapon", "tag_weapon"}});
  DObjBoneMatrix m;
  DObj_GetBoneBasePose(obj, 5, &m);  // a body bone: the model's table
  EXPECT_EQ(std::memcmp(&m, &XModel_GetBaseMatrices(FindModel("body"))[5], sizeof m), 0);
  DObj_GetBoneBasePose(obj, 10, &m);  // through the weapon tag
  EXPECT_VEC3_NEAR(m.trans, 11, 15, 18, 1e-5f);
  uint32_t chain[8];
  DObj_GetBoneChainMask(obj, 10, chain);
  for (uint32_t b = 0; b < 11; ++b) {
    const bool want = b == 0 || b == 1 || b == 4 || b == 5 || b == 6 || b == 8 || b == 9 || b == 10;
    EXPECT_EQ(BoneMask_Test(chain, b), want) << b;
  }
  uint32_t grown[8] = {};
  BoneMask_Set(grown, 10);
  DObj_AddAncestorBones(obj, grown);
  EXPECT_EQ(std::memcmp(grown, chain, sizeof grown), 0);
  DObj_GetBoneChainMask(obj, 11, chain);
  EXPECT_TRUE(BoneMask_IsZero(chain));
}

}  // namespace
