// Hand inverse kinematics: the IK weight from the playing animations and their notes, the
// bones the pre-pass adds, and the solve that brings the wrist onto the target.
#include "anim/hand_ik.h"
#include "anim_fixture.h"

using namespace animtest;

namespace {

// The track names its bone and sets nothing else, since the tests need to know only which bone an
// animation touches. The flags and the notes decide the weight.
FFWAnimDescription Reach(const char* name, uint8_t ikFlags, std::vector<FFWAnimNote> notes, const char* bone) {
  FFWAnimDescription a;
  a.name = name;
  a.frameCount = 30;
  a.ikFlags = ikFlags;
  a.notes = std::move(notes);
  FFWAnimBoneTrack t;
  t.bone = bone;
  a.bones = {t};
  return a;
}

// A prop hung on the spine that carries the IK target at (0, 4.8, 6.4) from the shoulder.
FFWModelDescription Prop(std::array<float, 3> target) {
  return Model("prop", {Bone("tag_origin", -1, {0, 0, 0}), Bone("tag_ik_target", 0, target)});
}

class HandIKTest : public AnimFixture {
 protected:
  void SetUp() override {
    AnimFixture::SetUp();
    // The spine stands at z 10, so the near target poses at (0, 9.8, 24.4). From the shoulder at
    // (0, 5, 18) that is (0, 4.8, 6.4), a distance of 8. The far one is 20 straight up.
    LoadAssets({BodyModel(), Prop({0, 9.8f, 14.4f}), Model("far", {Bone("tag_origin", -1, {0, 0, 0}),
                                                                    Bone("tag_ik_target", 0, {0, 5, 28})})},
               {Reach("reach", 1, {{"ik_in_start_left_hand", 0.2f}, {"ik_in_end_left_hand", 0.4f}}, "j_shoulder_le"),
                Reach("grip", 1, {}, "j_elbow_le"), Reach("plain", 0, {}, "j_shoulder_le"),
                Reach("legs", 1, {}, "j_spine")});
    XAnim_InitHandIK();
  }
  void TearDown() override {
    XAnim_ClearHandIK();
    AnimFixture::TearDown();
  }
};

TEST_F(HandIKTest, TheWeightFollowsTheInAndOutNotes) {
  struct Case {
    // The in notes at 0.2 and 0.4 bound a linear rise: 0.3 is halfway and gives 0.5. Up to and
    // including 0.2 the weight is 0, and with no out note it stays 1 after 0.4.
    float time;
    float value;
  } cases[] = {{0.3f, 0.5f}, {0.1f, 0.0f}, {0.6f, 1.0f}, {0.2f, 0.0f}};
  for (const Case& c : cases) {
    DObj* obj = Create(1, {{"body", ""}, {"prop", "j_spine"}}, TreeOf({"reach"}));
    Play(obj, 1, c.time, 1.0f);
    XAnimHandIKState state;
    uint32_t mask[8] = {};
    DObj_PrepareHandIK(obj, &state, mask);
    EXPECT_TRUE(state.enabled);
    EXPECT_NEAR(state.weight, c.value, 1e-6f) << c.time;
    // The tree is cleared while the instance can still be reached through obj, and entity 1 is
    // then free for the next round.
    XAnimTree_Clear(obj->tree);
    DObj_FreeForEntityNum(1);
  }
}

// An animation that moves only the spine is left out of the average, while one on the arm without
// the IK flag counts as zero. At weights of 0.5 each, grip with legs is 0.5 / 0.5 = 1, grip with
// plain is 0.5 / 1 = 0.5, and plain with legs is 0.
TEST_F(HandIKTest, ABlendCountsOnlyTheAnimationsThatTouchTheArm) {
  struct Case {
    const char* first;
    const char* second;
    float value;
  } cases[] = {{"grip", "legs", 1.0f}, {"grip", "plain", 0.5f}, {"plain", "legs", 0.0f}};
  for (const Case& c : cases) {
    DObj* obj = Create(1, {{"body", ""}, {"prop", "j_spine"}}, TreeOf({c.first, c.second}));
    Play(obj, 1, 0.5f, 0.5f);
    Play(obj, 2, 0.5f, 0.5f);
    XAnimHandIKState state;
    uint32_t mask[8] = {};
    DObj_PrepareHandIK(obj, &state, mask);
    EXPECT_NEAR(state.weight, c.value, 1e-6f) << c.first << " " << c.second;
    XAnimTree_Clear(obj->tree);
    DObj_FreeForEntityNum(1);
  }
}

TEST_F(HandIKTest, WithoutATargetNothingHappens) {
  // The same animation drives the solve in the reach test, so the missing target bone is the only
  // thing that turns IK off here.
  DObj* obj = Create(1, {{"body", ""}}, TreeOf({"grip"}));
  Play(obj, 1, 0.5f, 1.0f);
  XAnimHandIKState state;
  uint32_t mask[8] = {};
  // One bit is set beforehand to show that the pre-pass neither adds bones nor clears the
  // caller's.
  BoneMask_Set(mask, 4);
  DObj_PrepareHandIK(obj, &state, mask);
  EXPECT_FALSE(state.enabled);
  EXPECT_EQ(mask[0], BoneBit(4));
  const DObjBoneMatrix* m = CalcAll(obj);
  // The wrist stays at its rest place, 10 out from the shoulder with the arm straight.
  EXPECT_VEC3_NEAR(m[6].trans, 0, 15, 18, 1e-5f);
}

TEST_F(HandIKTest, TheWristReachesATargetInReachAndStopsAtTheElbowLimitBeyond) {
  struct Case {
    const char* prop;
    std::array<float, 3> target;
    float reach;  // distance from the shoulder to the wrist after the solve
  } cases[] = {{"prop", {0, 9.8f, 24.4f}, 8.0f},
               // 20 units away: the elbow opens to 160 degrees only
               {"far", {0, 5, 38}, std::sqrt(50.0f - 50.0f * std::cos(2.7925267f))}};
  // Upper arm and forearm are 5 long each. By the law of cosines an elbow at 160 degrees leaves
  // sqrt(50 + 46.98), about 9.85, between shoulder and wrist. That is the most the far case can
  // reach, while the near target at 8 is met exactly.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prop);
    DObj* obj = Create(1, {{"body", ""}, {c.prop, "j_spine"}}, TreeOf({"grip"}));
    Play(obj, 1, 0.5f, 1.0f);
    const DObjBoneMatrix* m = CalcAll(obj);
    // The posed shoulder, from which all distances are measured; the check below confirms that the
    // solve didn't move it.
    const float S[3] = {0, 5, 18};
    float toTarget[3], toWrist[3], toElbow[3];
    for (int k = 0; k < 3; ++k) {
      toTarget[k] = c.target[k] - S[k];
      toWrist[k] = m[6].trans[k] - S[k];
      toElbow[k] = m[5].trans[k] - S[k];
    }
    EXPECT_VEC3_NEAR(m[4].trans, 0, 5, 18, 1e-4f);  // the shoulder stays
    const float lt = std::sqrt(toTarget[0] * toTarget[0] + toTarget[1] * toTarget[1] + toTarget[2] * toTarget[2]);
    const float lw = std::sqrt(toWrist[0] * toWrist[0] + toWrist[1] * toWrist[1] + toWrist[2] * toWrist[2]);
    const float le = std::sqrt(toElbow[0] * toElbow[0] + toElbow[1] * toElbow[1] + toElbow[2] * toElbow[2]);
    // The solve may only turn the bones, so the elbow must still be one upper arm's length from
    // the shoulder.
    EXPECT_NEAR(le, 5.0f, 0.02f);
    EXPECT_NEAR(lw, c.reach, 0.05f);
    // On the line to the target.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(toWrist[k] / lw, toTarget[k] / lt, 0.01f) << k;
    // The finger moved with the hand.
    float finger[3];
    for (int k = 0; k < 3; ++k) finger[k] = m[7].trans[k] - m[6].trans[k];
    EXPECT_NEAR(std::sqrt(finger[0] * finger[0] + finger[1] * finger[1] + finger[2] * finger[2]), 1.0f, 0.01f);
    XAnimTree_Clear(obj->tree);
    DObj_FreeForEntityNum(1);
  }
}

}  // namespace
