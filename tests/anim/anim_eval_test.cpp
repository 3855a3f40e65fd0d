// Animations written by the fastfile writer, loaded through the database and played on an
// instance: decoded keys, blends of two animations and the resulting bone matrices, checked
// against poses computed by hand.
#include "anim_fixture.h"

using namespace animtest;

namespace {

constexpr int16_t kOne = 32767;
constexpr int16_t kHalf = 23170;  // 32767 * sin 45

FFWAnimBoneTrack FixedPose(const char* bone, std::array<int16_t, 4> q, std::array<float, 3> t) {
  FFWAnimBoneTrack b;
  b.bone = bone;
  b.rotation = FFW_ROT_FULL_FIXED;
  b.rotations = {q};
  b.translation = FFW_POS_FIXED;
  b.translations = {t};
  return b;
}

FFWAnimDescription Anim(const char* name, uint16_t frames, std::vector<FFWAnimBoneTrack> bones) {
  FFWAnimDescription a;
  a.name = name;
  a.frameCount = frames;
  a.bones = std::move(bones);
  return a;
}

// Keys at frames 0, 10, 20, 30: identity, identity, 90 degrees about z twice; the spine slides
// from 0 to 30 along x in 8-bit keys; the neck turns by a keyed yaw; a bone the body lacks.
FFWAnimDescription Walk() {
  FFWAnimBoneTrack spine;
  spine.bone = "j_spine";
  spine.rotation = FFW_ROT_FULL_KEYED;
  spine.rotationFrames = {0, 10, 20, 30};
  spine.rotations = {{0, 0, 0, kOne}, {0, 0, 0, kOne}, {0, 0, kHalf, kHalf}, {0, 0, kHalf, kHalf}};
  spine.translation = FFW_POS_BYTE_KEYED;
  spine.translationFrames = {0, 30};
  spine.translations = {{0, 0, 0}, {30, 0, 0}};
  FFWAnimBoneTrack neck;
  neck.bone = "j_neck";
  neck.rotation = FFW_ROT_YAW_KEYED;
  neck.rotationFrames = {0, 30};
  neck.rotations = {{0, 0, 0, kOne}, {0, 0, kOne, 0}};
  neck.translation = FFW_POS_NONE;
  FFWAnimBoneTrack missing;
  missing.bone = "j_tail";
  missing.rotation = FFW_ROT_YAW_FIXED;
  missing.rotations = {{0, 0, kOne, 0}};
  missing.translation = FFW_POS_FIXED;
  missing.translations = {{9, 9, 9}};
  return Anim("walk", 30, {spine, neck, missing});
}

// 300 frames: the spine's 100 intervals (keys every 3 frames, z = 100 per key) go through the
// large-index stream and its coarse table; the root rises and falls in 16-bit keys.
FFWAnimDescription Long() {
  FFWAnimBoneTrack spine;
  spine.bone = "j_spine";
  spine.rotation = FFW_ROT_FULL_KEYED;
  for (uint16_t k = 0; k <= 100; ++k) {
    spine.rotationFrames.push_back(static_cast<uint16_t>(3 * k));
    spine.rotations.push_back({0, 0, static_cast<int16_t>(100 * k), kOne});
  }
  FFWAnimBoneTrack root;
  root.bone = "tag_origin";
  root.rotation = FFW_ROT_NONE;
  root.translation = FFW_POS_WORD_KEYED;
  root.translationFrames = {0, 100, 300};
  root.translations = {{0, 0, 0}, {0, 0, 655.35f}, {0, 0, 0}};
  return Anim("long", 300, {spine, root});
}

// A layer: the spine turned 90 degrees about z (yaw only) and moved one unit along x.
FFWAnimDescription Nudge() {
  FFWAnimBoneTrack spine;
  spine.bone = "j_spine";
  spine.rotation = FFW_ROT_YAW_FIXED;
  spine.rotations = {{0, 0, kHalf, kHalf}};
  spine.translation = FFW_POS_FIXED;
  spine.translations = {{1, 0, 0}};
  return Anim("nudge", 30, {spine});
}

class AnimEvalTest : public AnimFixture {
 protected:
  void SetUp() override {
    AnimFixture::SetUp();
    LoadAssets({BodyModel()},
               {Walk(), Long(), Anim("pose_a", 30, {FixedPose("j_spine", {0, 0, 0, kOne}, {2, 0, 0})}), Nudge(),
                Anim("pose_b", 30, {FixedPose("j_spine", {0, 0, kHalf, kHalf}, {4, 0, 0})})});
  }
};

TEST_F(AnimEvalTest, KeyedTracksDecodeAtTheirTimes) {
  struct Case {
    const char* anim;
    float time;
    uint32_t bone;
    std::array<float, 4> quat;  // model space (the parents are unrotated)
    std::array<float, 3> trans;
  } cases[] = {
      // frame 15: rotation interval 1 half-way, translation half-way over 8-bit keys
      {"walk", 0.5f, 1, {0, 0, 0.5f * kHalf / 32767.0f, 0.5f + 0.5f * kHalf / 32767.0f}, {15, 0, 10}},
      {"walk", 0.0f, 1, {0, 0, 0, 1}, {0, 0, 10}},
      // time 1 takes the last key of every track
      {"walk", 1.0f, 1, {0, 0, kHalf / 32767.0f, kHalf / 32767.0f}, {30, 0, 10}},
      // word indices with the coarse table: frame 150 is key 50, frame 151.5 half-way to 51
      // (the root rises to 655.35 at frame 100 and comes down by frame 300, in 16-bit keys)
      {"long", 0.5f, 1, {0, 0, 5000 / 32767.0f, 1}, {0, 0, 10 + 655.35f * 0.75f}},
      {"long", 0.505f, 1, {0, 0, 5050 / 32767.0f, 1}, {0, 0, 10 + 655.35f * (1 - 51.5f / 200)}},
      {"long", 0.9f, 1, {0, 0, 9000 / 32767.0f, 1}, {0, 0, 10 + 655.35f * 0.15f}},
      {"long", 50.0f / 300.0f, 0, {0, 0, 0, 1}, {0, 0, 327.675f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.anim) + " at " + std::to_string(c.time));
    DObj* obj = Create(1, {{"body", ""}}, TreeOf({c.anim}));
    Play(obj, 1, c.time, 1.0f);
    const DObjBoneMatrix& m = CalcAll(obj)[c.bone];
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(m.quat[k], c.quat[k], 2e-5f) << k;
    EXPECT_VEC3_NEAR(m.trans, c.trans[0], c.trans[1], c.trans[2], 2e-3f);
    XAnimTree_Clear(obj->tree);
    DObj_FreeForEntityNum(1);
  }
}

TEST_F(AnimEvalTest, TwoAnimationsBlendByWeightIntoTheSkeleton) {
  // pose_a: spine unrotated, offset (2, 0, 0); pose_b: spine 90 degrees about z, offset (4, 0, 0).
  struct Case {
    float wa, wb;
    float offset;  // blended x offset of the spine
    float angle;   // blended turn of the spine about z, degrees
  } cases[] = {{1, 1, 3, 45}, {3, 1, 2.5f, 2 * std::atan2(0.25f * kSqrtHalf, 0.75f + 0.25f * kSqrtHalf) * 57.29578f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wa);
    DObj* obj = Create(1, {{"body", ""}}, TreeOf({"pose_a", "pose_b"}));
    Play(obj, 1, 0.0f, c.wa);
    Play(obj, 2, 0.0f, c.wb);
    const DObjBoneMatrix* m = CalcAll(obj);
    const float a = c.angle / 57.29578f;
    // The spine: base (0, 0, 10) plus the blended offset, turned by the blended angle.
    EXPECT_VEC3_NEAR(m[1].trans, c.offset, 0, 10, 1e-4f);
    const auto x = Apply(m[1], {1, 0, 0});
    EXPECT_VEC3_NEAR(x, c.offset + std::cos(a), std::sin(a), 10, 1e-4f);
    // The neck is not animated: its rest pose (90 degrees about z) on top of the spine.
    EXPECT_VEC3_NEAR(m[2].trans, c.offset, 0, 20, 1e-4f);
    const auto nx = Apply(m[2], {1, 0, 0});
    EXPECT_VEC3_NEAR(nx, c.offset + std::cos(a + 1.5707964f), std::sin(a + 1.5707964f), 20, 1e-4f);
    // The shoulder hangs off the spine at (0, 5, 8).
    EXPECT_VEC3_NEAR(m[4].trans, c.offset - 5 * std::sin(a), 5 * std::cos(a), 18, 1e-4f);
    XAnimTree_Clear(obj->tree);
    DObj_FreeForEntityNum(1);
  }
}

TEST_F(AnimEvalTest, TheRootBlendKeepsTheTranslationWeightAndTheQuaternionSum) {
  DObj* obj = Create(1, {{"body", ""}}, TreeOf({"pose_a", "pose_b"}));
  Play(obj, 1, 0.0f, 1.0f);
  Play(obj, 2, 0.0f, 1.0f);
  std::vector<DObjBoneMatrix> buffer(obj->boneCount);
  DObj_SetSkeleton(obj, buffer.data(), 7);
  uint32_t mask[8] = {};
  BoneMask_Set(mask, 1);
  XAnimWorkArea work;
  XAnim_CalcLocalPoses(obj, mask, &work);
  EXPECT_VEC3_NEAR(buffer[1].trans, 3, 0, 0, 1e-5f);
  EXPECT_FLOAT_EQ(buffer[1].transWeight, 2.0f);
  EXPECT_NEAR(buffer[1].quat[2], 0.5f * kHalf / 32767.0f, 1e-6f);
  EXPECT_NEAR(buffer[1].quat[3], 0.5f * (1.0f + kHalf / 32767.0f), 1e-6f);
  // Bones already set are left alone: a second pass writes nothing.
  buffer[1].trans[0] = 99.0f;
  XAnim_CalcLocalPoses(obj, mask, &work);
  EXPECT_EQ(buffer[1].trans[0], 99.0f);
}

TEST_F(AnimEvalTest, BonesTheAnimationDoesNotDriveTakeTheRestPoseAndAbsentBonesAreDropped) {
  DObj* obj = Create(1, {{"body", ""}}, TreeOf({"walk"}));
  XAnimInfo* info = Play(obj, 1, 0.5f, 1.0f);
  const uint8_t* map = Anim_RecordBytes(info->boneMap);
  const XAnim* walk = FindAnim("walk");
  ASSERT_EQ(map[32], walk->boneCount);
  int32_t missing = 0;
  for (int32_t i = 0; i < walk->boneCount; ++i) {
    if (map[33 + i] == XANIM_BONE_MISSING) {
      ++missing;
      EXPECT_STREQ(ScrStr_ToText(walk->names[i]), "j_tail");
    }
  }
  EXPECT_EQ(missing, 1);
  const DObjBoneMatrix* m = CalcAll(obj);
  // The elbow keeps its bind place relative to the shoulder, which keeps its own.
  const float a = 22.5f / 57.29578f * 2;  // the spine's turn at frame 15
  EXPECT_VEC3_NEAR(m[5].trans, 15 - 10 * std::sin(a), 10 * std::cos(a), 18, 1e-3f);
}
TEST_F(AnimEvalTest, AnAnimationWhoseStreamsAreCutShortStopsDecodingInsideThem) {
  // The walk's short stream holds the neck's interval count, then the spine's; keep only the first.
  XAnim damaged = *FindAnim("walk");
  damaged.dataShortCount = 1;
  XAnimTree* tree = TreeOf({"walk"});
  tree->anims->entries[1].parts.animation = &damaged;
  DObj* obj = Create(1, {{"body", ""}}, tree);
  Play(obj, 1, 0.5f, 1.0f);
  const DObjBoneMatrix* m = CalcAll(obj);
  // The spine took nothing: cleared to the identity at its bind place.
  EXPECT_VEC3_NEAR(m[1].trans, 0, 0, 10, 1e-5f);
  EXPECT_EQ(m[1].quat[3], 1.0f);
  EXPECT_EQ(m[1].quat[2], 0.0f);
}

TEST_F(AnimEvalTest, AnAdditiveLayerAddsItsWeightedShareOnTopOfTheBase) {
  // root: pose_a (1) and an additive node (2) over the nudge (3).
  sets_.emplace_back(XAnimSet_Size(4), 0);
  auto* set = reinterpret_cast<XAnimSet*>(sets_.back().data());
  set->count = 4;
  XAnim_SetPrimitive(set, 3, "nudge");
  XAnim_SetBlendNode(set, 2, "layer", 3, 1, XANIM_NODE_ADDITIVE);
  XAnim_SetPrimitive(set, 1, "pose_a");
  XAnim_SetBlendNode(set, 0, "root", 1, 2, 0);
  struct Case {
    float baseWeight, layerWeight;
    float offset, angle;  // the spine's x offset and turn about z (degrees)
  } cases[] = {{1, 0.5f, 2.5f, 45}, {1, 1, 3, 90}, {1, 0, 2, 0},
               // only the layer weighted: the node gives nothing, the spine keeps its bind pose
               {0, 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layerWeight);
    XAnimTree* tree = NewTree(set);
    DObj* obj = Create(1, {{"body", ""}}, tree);
    Play(obj, 1, 0.0f, c.baseWeight);
    XAnimInfo* layer = XAnimInfo_Get(XAnimInfo_GetOrCreateNode(obj, 2));
    layer->state.weight = c.layerWeight;
    Play(obj, 3, 0.0f, 1.0f);
    const DObjBoneMatrix* m = CalcAll(obj);
    const float a = c.angle / 57.29578f;
    EXPECT_VEC3_NEAR(m[1].trans, c.offset, 0, 10, 1e-4f);
    const auto x = Apply(m[1], {1, 0, 0});
    EXPECT_VEC3_NEAR(x, c.offset + std::cos(a), std::sin(a), 10, 1e-4f);
    XAnimTree_Clear(tree);
    DObj_FreeForEntityNum(1);
  }
}

}  // namespace
