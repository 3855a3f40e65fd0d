// Scene entity skeletons: the used-bone mask of the drawn levels, world bounds merged from the
// bones' boxes, one builder among racing workers, the failure state, and skinning once a frame.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "anim/dobj.h"
#include "core/worker_jobs.h"
#include "database/assets/models.h"
#include "renderer/scene/r_entity_skeleton.h"
#include "renderer/scene/r_scene_ents.h"

namespace {

// Atomic because several workers may bump it at once. The plain globals below have no lock: g_fail
// is set before threads start, and g_maskSeen has a single writer only while one worker builds.
std::atomic<int> g_skeletonCalls;
DObjBoneMatrix g_bones[3];
bool g_fail;
uint32_t g_maskSeen[8];

DObjBoneMatrix* FakeSkeleton(EntityPose*, DObj*, const uint32_t* mask) {
  ++g_skeletonCalls;
  std::memcpy(g_maskSeen, mask, sizeof(g_maskSeen));
  // Give the other workers time to arrive while this one builds.
  for (int i = 0; i < 2000; ++i) std::this_thread::yield();
  return g_fail ? nullptr : g_bones;
}

std::atomic<int> g_surfacePreps;
int32_t FakeSurfaces(SceneEntity*, void*) {
  ++g_surfacePreps;
  return 2;
}
void NoQueue(const DpvsEntCmd*) {}
void NoMark(EntityPose*) {}

// Only rotation about z is possible, as quat x and y stay zero. transWeight is 2 divided by the
// squared quaternion length, so both unit rotations used here give 2.
DObjBoneMatrix Bone(float qz, float qw, float x, float y, float z) {
  DObjBoneMatrix b{};
  b.quat[2] = qz, b.quat[3] = qw;
  b.trans[0] = x, b.trans[1] = y, b.trans[2] = z;
  b.transWeight = 2.0f / (qz * qz + qw * qw);
  return b;
}

struct SkeletonFixture : ::testing::Test {
  XModel model{};
  // 28 bytes per bone. SetUp fills the first 24 with six floats, box centre then half size, and
  // leaves the last 4 zero.
  uint8_t boneInfo[3 * 28] = {};
  // An 8-byte model pointer followed by one byte per model, so one model takes 9 bytes and two
  // take 18. The pointer is copied in with memcpy because a byte array promises no pointer
  // alignment.
  uint8_t models[9] = {};
  DObj obj{};
  SceneEntity ent{};

  void SetUp() override {
    model.numBones = 3;
    model.numLods = 1;
    model.lodInfo[0].numsurfs = 2;
    // Bone b sits at bit 31 - b of its word, counted from the top: bone 2 is bit 29.
    model.lodInfo[0].partBits[0] = (1u << 31) | (1u << 29);  // bones 0 and 2
    // Bone 1 gets a huge box on purpose: if the unused bone were merged, the expected bounds would
    // be far off.
    const float boxes[3][6] = {{0, 0, 0, 1, 1, 1}, {0, 0, 0, 500, 500, 500}, {1, 0, 0, 1, 2, 3}};
    for (int b = 0; b < 3; ++b) std::memcpy(boneInfo + 28 * b, boxes[b], 24);
    model.boneInfo = boneInfo;
    XModel* m = &model;
    std::memcpy(models, &m, sizeof(m));
    obj.modelCount = 1;
    obj.boneCount = 3;
    obj.models = models;
    obj.boneMatrices = g_bones;
    ent.dobj = &obj;
    g_bones[0] = Bone(0, 1, 10, 0, 0);
    g_bones[1] = Bone(0, 1, 0, 0, 0);
    g_bones[2] = Bone(0.70710678f, 0.70710678f, 0, 0, 5);  // a quarter turn about z
    g_fail = false;
    g_skeletonCalls = 0;
    g_surfacePreps = 0;
    R_SetPoseSkeletonForTest(FakeSkeleton);
    const float zero[3] = {0, 0, 0};
    R_SetSkeletonOriginOffset(zero);
  }
  void TearDown() override {
    R_SetPoseSkeletonForTest(nullptr);
    R_SetSceneEntityServicesForTest(nullptr);
  }
};

TEST_F(SkeletonFixture, UsedBonesOfTheDrawnLevelsAtEachModelsFirstBone) {
  XModel second = model;
  second.numBones = 2;
  second.lodInfo[0].partBits[0] = 1u << 30;  // its bone 1
  second.lodInfo[0].numsurfs = 5;
  uint8_t two[18] = {};
  XModel* a = &model;
  XModel* b = &second;
  std::memcpy(two, &a, 8);
  std::memcpy(two + 8, &b, 8);
  obj.models = two;
  obj.modelCount = 2;
  // A level of -1 skips a model's surfaces but not its bones. The second model still starts at
  // bone 3, so its bone 1 lands on bit 31 - 4 = 27.
  struct {
    int8_t levels[2];
    uint32_t surfaces;
    uint32_t word0;
  } const cases[] = {
      {{0, 0}, 7, (1u << 31) | (1u << 29) | (1u << 27)},  // the second model's bone 1 is bone 4
      {{-1, 0}, 5, 1u << 27},
      {{0, 3}, 2, (1u << 31) | (1u << 29)},  // a level the model lacks draws nothing
      {{-1, -1}, 0, 0},
  };
  for (const auto& c : cases) {
    // Left uninitialised, so the checks below also show that all eight words get written, even
    // when nothing is drawn.
    uint32_t mask[8];
    EXPECT_EQ(DObj_GetUsedBoneMask(&obj, c.levels, mask), c.surfaces);
    EXPECT_EQ(mask[0], c.word0);
    for (int w = 1; w < 8; ++w) EXPECT_EQ(mask[w], 0u);
  }
}

TEST_F(SkeletonFixture, BoundsMergeTheUsedBonesBoxes) {
  EntityPose* owner = nullptr;
  EXPECT_EQ(R_PrepareSceneEntSkeleton(&ent, &owner, false), g_bones);
  EXPECT_EQ(ent.state.load(), 2);
  // Bone 0: (10, 0, 0) +- 1. Bone 2 turned: centre (0, 1, 5), half (2, 1, 3). Bone 1 is unused.
  const float centre[3] = {4.5f, 0.5f, 3.5f}, half[3] = {6.5f, 1.5f, 4.5f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(ent.boxCentre[i], centre[i], 1e-5f) << i;
    EXPECT_NEAR(ent.boxHalfSize[i], half[i], 1e-5f) << i;
  }
  EXPECT_EQ(g_maskSeen[0], (1u << 31) | (1u << 29));
  EXPECT_EQ(ent.surfaceState.usedBones[0], (1u << 31) | (1u << 29));

  // Built already: without waiting, nothing; waiting, the same bones at once.
  EXPECT_EQ(R_PrepareSceneEntSkeleton(&ent, &owner, false), nullptr);
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(R_PrepareSceneEntSkeleton(&ent, &owner, true), g_bones);
  EXPECT_EQ(g_skeletonCalls.load(), 1);
}

TEST_F(SkeletonFixture, NoSurfacesOrNoSkeletonFail) {
  EntityPose* owner;
  // With its only model skipped there are no surfaces, so the entity fails before the skeleton
  // callback is reached.
  ent.surfaceState.levels[0] = -1;
  EXPECT_EQ(R_PrepareSceneEntSkeleton(&ent, &owner, false), nullptr);
  EXPECT_EQ(ent.state.load(), 4);
  EXPECT_EQ(g_skeletonCalls.load(), 0);
  EXPECT_EQ(R_PrepareSceneEntSkeleton(&ent, &owner, true), nullptr);  // a waiter sees the failure

  // A fresh entity is needed because the first one already holds the failure state 4, which is not
  // retried.
  SceneEntity other{};
  other.dobj = &obj;
  g_fail = true;
  EXPECT_EQ(R_PrepareSceneEntSkeleton(&other, &owner, false), nullptr);
  EXPECT_EQ(other.state.load(), 4);
}

TEST_F(SkeletonFixture, RacingWorkersBuildOnceAndWaitersShareTheResult) {
  for (bool fail : {false, true}) {
    // Declared inside the loop so each pass starts from state 0. The threads hold references to it
    // and to the counters, so they must be joined before the pass ends.
    SceneEntity e{};
    e.dobj = &obj;
    g_fail = fail;
    g_skeletonCalls = 0;
    std::atomic<int> same{0}, none{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
      threads.emplace_back([&] {
        EntityPose* owner;
        void* got = R_PrepareSceneEntSkeleton(&e, &owner, true);
        if (got == g_bones) ++same;
        if (!got) ++none;
      });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(g_skeletonCalls.load(), 1) << fail;
    EXPECT_EQ(same.load(), fail ? 0 : 6) << fail;
    EXPECT_EQ(none.load(), fail ? 6 : 0) << fail;
  }
}

TEST_F(SkeletonFixture, SkinningRunsOncePerFrameUnderConcurrentCalls) {
  // The real skeleton step runs with a fake surface step, so both call counts can be checked.
  const SceneEntityServices services{R_PrepareSceneEntSkeleton, FakeSurfaces, NoQueue, NoMark, NoMark};
  R_SetSceneEntityServicesForTest(&services);
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) threads.emplace_back([&] { R_SkinSceneEnt(&ent); });
  for (auto& th : threads) th.join();
  EXPECT_EQ(g_skeletonCalls.load(), 1);
  EXPECT_EQ(g_surfacePreps.load(), 1);
  // The final state is 4 plus the surface count, here the 2 from FakeSurfaces.
  EXPECT_EQ(ent.state.load(), 4 + 2);
  R_SkinSceneEnt(&ent);  // done for this frame: nothing more
  EXPECT_EQ(g_surfacePreps.load(), 1);
}

TEST_F(SkeletonFixture, TheBoundJobBuildsWithoutWaiting) {
  BoundEntCmd cmd{&ent};
  // No thread will ever move this state on, so a job that waited for the builder would hang here.
  ent.state = 1;  // another worker is building
  R_BoundEntJob(&cmd);
  EXPECT_EQ(g_skeletonCalls.load(), 0);
  // State 0 means unclaimed, so the same command now builds. It ends at 2, skeleton built but
  // surfaces not yet prepared.
  ent.state = 0;
  R_BoundEntJob(&cmd);
  EXPECT_EQ(g_skeletonCalls.load(), 1);
  EXPECT_EQ(ent.state.load(), 2);
}

}  // namespace
