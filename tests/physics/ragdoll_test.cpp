// Ragdolls of a small built skeleton in the ragdoll world on the sample arena: binding,
// capture, building, falling to rest on the floor, freezing, writing the pose back, release.
#include <array>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "anim/bone_mask.h"
#include "anim/xmodel.h"
#include "core/math.h"
#include "collision/cm_map.h"
#include "collision_map_writer/cm_map_image.h"
#include "core/hunk.h"
#include "physics/dynamics/phys_joint.h"
#include "physics/phys_object_fixture.h"
#include "physics/phys_pose.h"
#include "physics/ragdoll/ragdoll.h"
#include "ui/client/cg_pose.h"

namespace {

// A skeleton of five bones: 0 the model root, 1 pelvis, 2 knee, 3 foot, 4 toe; names 11..14
// map to bones 1..4 and every other name is missing.
constexpr int32_t kBones = 5;
struct FakeSkeleton {
  DObjBoneMatrix animated[kBones];  // what the animation gives, world space
  DObjBoneMatrix buffer[kBones];    // the skeleton the pose code fills
  DObjBoneMatrix base[kBones];      // the model's base pose, model space
  EntityPose pose;
  bool hasModel = true;
  bool hasSkeleton = true;
  int32_t reads = 0;
} g_skel;
DObj* const kModel = reinterpret_cast<DObj*>(&g_skel);

EntityPose* FakePose(int32_t, int32_t) { return &g_skel.pose; }
DObj* FakeModel(int32_t) { return g_skel.hasModel ? kModel : nullptr; }
bool FakeFindBone(const DObj*, ScrStringId name, uint8_t* bone) {
  if (name < 11 || name > 14) return false;
  *bone = static_cast<uint8_t>(name - 10);
  return true;
}
DObjBoneMatrix* FakeRead(EntityPose*, DObj*, const uint32_t*) {
  ++g_skel.reads;
  return g_skel.hasSkeleton ? g_skel.animated : nullptr;
}
const float* FakeOffset(int32_t) { return nullptr; }
DObjBoneMatrix* FakeBuffer(const DObj*) { return g_skel.buffer; }
void FakeBase(const DObj*, uint8_t bone, DObjBoneMatrix* out) { *out = g_skel.base[bone]; }
const RagdollSkeletonSource kFake = {FakePose, FakeModel, FakeFindBone, FakeRead, FakeOffset, FakeBuffer, FakeBase};

// A leg lying level along +x at height z, its pelvis at (x, y): by default over open floor.
void LayLeg(float z, float x = -800.0f, float y = -200.0f, DObjBoneMatrix* bones = g_skel.animated,
            float spacing = 20.0f) {
  for (int32_t b = 0; b < kBones; ++b) {
    DObjBoneMatrix& m = bones[b];
    m = {};
    m.quat[3] = 1.0f;
    m.transWeight = 2.0f;
    m.trans[0] = x + spacing * static_cast<float>(b - 1);
    m.trans[1] = y;
    m.trans[2] = z;
  }
}

// Where entry sits in the frame of entry "of": position and forward axis.
void RelativeTo(const RagdollPoseEntry& of, const RagdollPoseEntry& entry, float* pos, float* forward) {
  const float inv[4] = {-of.quat[0], -of.quat[1], -of.quat[2], of.quat[3]};
  const float d[3] = {entry.position[0] - of.position[0], entry.position[1] - of.position[1],
                      entry.position[2] - of.position[2]};
  Math_QuatRotatePoint(inv, d, pos);
  float f[3];
  Math_QuatToForward(entry.quat, f);
  Math_QuatRotatePoint(inv, f, forward);
}

RagdollDef LegDef() {
  RagdollDef d = {};
  d.boneCount = 3;
  for (int32_t i = 0; i < 3; ++i) {
    RagdollBoneDef& b = d.bones[i];
    b.boneName = static_cast<ScrStringId>(11 + i);
    b.endBoneName = static_cast<ScrStringId>(12 + i);
    b.radius = 3.0f;
    b.mass = 4.0f;
    b.friction = 0.8f;
    b.parentIndex = i - 1;
    b.shape = RAGDOLL_SHAPE_CAPSULE;
  }
  d.jointCount = 2;
  d.joints[0].bone = 1;
  d.joints[0].kind = RAGDOLL_JOINT_HINGE;
  d.joints[0].axisCount = 1;
  d.joints[0].axes[0][1] = 1.0f;
  d.joints[0].minAngles[0] = -1.0f;
  d.joints[0].maxAngles[0] = 1.0f;
  d.joints[0].friction[0] = 0.1f;
  d.joints[1].bone = 2;
  d.joints[1].kind = RAGDOLL_JOINT_BALL;  // axisCount 0: one default axis
  return d;
}

class RagdollTest : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    Dvar_Shutdown();
    Cmd_Shutdown();
    Cmd_Init();
    Dvar_Init();
    Dvar_AllowCreation();
    Phys_RegisterDvars();
    Phys_InitServerWorlds();
    if (!g_hunk.base) Hunk_Init();
    std::ifstream in(std::string(QZ_SOURCE_DIR) + "/content/maps/mp_stadium.map");
    std::stringstream text;
    text << in.rdbuf();
    CmsMap map;
    std::string error;
    ASSERT_TRUE(CMS_BuildFromText(text.str(), &map, &error)) << error;
    image_ = CMS_InstallImage(map);
    g_skel = FakeSkeleton{};
    LayLeg(60.0f);
    std::copy(std::begin(g_skel.animated), std::end(g_skel.animated), std::begin(g_skel.base));
    Ragdoll_SetSkeletonSource(&kFake);
    Ragdoll_GetDefTable()[0] = LegDef();
    settings_ = *Ragdoll_GetSettings();
    freeBodies_ = Phys_FreeBodySlots(PHYSICS_WORLD_RAGDOLLS);
  }
  void TearDown() override {
    Ragdoll_Shutdown();
    EXPECT_EQ(Phys_FreeBodySlots(PHYSICS_WORLD_RAGDOLLS), freeBodies_) << "bodies left behind";
    Ragdoll_SetSkeletonSource(nullptr);
    *Ragdoll_GetSettings() = settings_;
    Phys_ShutdownServerWorlds(false);
    image_.reset();
    Dvar_Shutdown();
    ErrorTrapFixture::TearDown();
  }
  // One client frame: the ragdoll driver, then the ragdoll world's step.
  static void Frame() {
    Ragdoll_Frame();
    Phys_RunWorldFrame(PHYSICS_WORLD_RAGDOLLS, 0.05f);
  }
  static int32_t RunUntil(Ragdoll* r, int32_t state, int32_t maxFrames) {
    for (int32_t f = 0; f < maxFrames; ++f) {
      if (r->state == state) return f;
      Frame();
    }
    return -1;
  }

  CmsImageHandle image_;
  RagdollSettings settings_ = {};
  int32_t freeBodies_ = 0;
};

TEST_F(RagdollTest, FallsSettlesOnTheFloorFreezesAndDrivesTheSkeleton) {
  const int32_t h = Ragdoll_Start(0, 0, 5);
  ASSERT_GT(h, 0);
  Ragdoll* r = Ragdoll_Get(h);
  ASSERT_NE(r, nullptr);
  ASSERT_GE(RunUntil(r, RAGDOLL_SIMULATING, 10), 0);
  EXPECT_EQ(Ragdoll_CountSimulating(), 1);
  EXPECT_EQ(Phys_FreeBodySlots(PHYSICS_WORLD_RAGDOLLS), freeBodies_ - 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(r->bones[i].length, 20.0f, 1e-3f) << i;

  ASSERT_GE(RunUntil(r, RAGDOLL_FROZEN, 400), 0) << "never settled";
  EXPECT_EQ(Ragdoll_CountSimulating(), 0);
  EXPECT_EQ(Phys_FreeBodySlots(PHYSICS_WORLD_RAGDOLLS), freeBodies_) << "frozen ragdoll keeps no bodies";

  const RagdollPose* pose = Ragdoll_GetCurrentPose(r);
  for (int32_t i = 0; i < 3; ++i) {
    const RagdollPoseEntry& e = pose->entries[i];
    for (float v : e.position) ASSERT_TRUE(std::isfinite(v));
    EXPECT_GT(e.position[2], 0.5f) << "bone " << i << " sank into the floor";
    EXPECT_LT(e.position[2], 12.0f) << "bone " << i << " did not come down";
    const float q2 = e.quat[0] * e.quat[0] + e.quat[1] * e.quat[1] + e.quat[2] * e.quat[2] + e.quat[3] * e.quat[3];
    EXPECT_NEAR(q2, 1.0f, 1e-3f);
  }
  // The joints keep each bone's start near where its parent ends.
  for (int32_t i = 1; i < 3; ++i) {
    const RagdollPoseEntry& parent = pose->entries[i - 1];
    float x[3];
    Math_QuatRotatePoint(parent.quat, std::array<float, 3>{20.0f, 0.0f, 0.0f}.data(), x);
    float gap2 = 0.0f;
    for (int32_t k = 0; k < 3; ++k) {
      const float d = parent.position[k] + x[k] - pose->entries[i].position[k];
      gap2 += d * d;
    }
    EXPECT_LT(std::sqrt(gap2), 3.0f) << "joint " << i << " came apart";
  }

  // The pose code hands over its skeleton; the ragdoll writes only the bones in the mask.
  g_skel.pose.physicsDriven = 1;
  g_skel.pose.physicsHandles[0] = h;
  for (DObjBoneMatrix& m : g_skel.buffer) m = {};
  uint32_t mask[8] = {};
  BoneMask_Set(mask, 1);
  BoneMask_Set(mask, 3);
  Phys_ApplyPhysicsPose(&g_skel.pose, kModel, mask);
  for (int32_t b = 1; b <= 3; ++b) {
    const DObjBoneMatrix& m = g_skel.buffer[b];
    if (b == 2) {
      EXPECT_EQ(m.transWeight, 0.0f) << "bone outside the mask written";
      continue;
    }
    EXPECT_NEAR(m.transWeight, 2.0f, 1e-3f);
    for (int32_t k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(m.trans[k], pose->entries[b - 1].position[k]);
  }

  Ragdoll_Release(h);
  EXPECT_EQ(Ragdoll_Get(h), nullptr);
  for (DObjBoneMatrix& m : g_skel.buffer) m = {};
  Phys_ApplyPhysicsPose(&g_skel.pose, kModel, mask);
  EXPECT_EQ(g_skel.buffer[1].transWeight, 0.0f) << "released ragdoll still drives the skeleton";
}

TEST_F(RagdollTest, ReleasedWhileSimulatingFreesItsBodiesAndJoints) {
  const int32_t hinges = Phys_FreeJointSlots(PHYS_JOINT_HINGE);
  const int32_t h = Ragdoll_Start(0, 0, 5);
  Ragdoll* r = Ragdoll_Get(h);
  ASSERT_NE(r, nullptr);
  ASSERT_GE(RunUntil(r, RAGDOLL_SIMULATING, 10), 0);
  EXPECT_EQ(Phys_FreeJointSlots(PHYS_JOINT_HINGE), hinges - 1);
  Frame();
  Ragdoll_Release(h);
  EXPECT_EQ(Phys_FreeBodySlots(PHYSICS_WORLD_RAGDOLLS), freeBodies_);
  EXPECT_EQ(Phys_FreeJointSlots(PHYS_JOINT_HINGE), hinges);
  EXPECT_EQ(Ragdoll_CountSimulating(), 0);
  // The slot is reused with a new handle; the old one names nothing.
  const int32_t again = Ragdoll_Start(0, 0, 6);
  EXPECT_GT(again, 0);
  EXPECT_NE(again, h);
  EXPECT_EQ(Ragdoll_Get(h), nullptr);
}

TEST_F(RagdollTest, AMovingCaptureGivesTheBodiesItsVelocity) {
  const int32_t h = Ragdoll_Start(0, 0, 5);
  Ragdoll* r = Ragdoll_Get(h);
  ASSERT_NE(r, nullptr);
  // Capturing: the first frame holds one pose, the next (one frame later) the second.
  for (int32_t f = 0; f < 10 && r->state != RAGDOLL_SIMULATING; ++f) {
    if (r->state == RAGDOLL_CAPTURING) LayLeg(60.0f + 10.0f * static_cast<float>(r->stateCounter));
    Frame();
  }
  ASSERT_EQ(r->state, RAGDOLL_SIMULATING);
  ASSERT_GT(r->captureInterval, 0);
  float v[3];
  Phys_GetObjectLinearVelocity(r->bones[0].body, v);
  // 10 units up in one 50 ms frame, less one step of gravity (800 x 0.05).
  EXPECT_NEAR(v[2], 200.0f - 40.0f, 5.0f);
  EXPECT_NEAR(v[0], 0.0f, 5.0f);
}

TEST_F(RagdollTest, UnusableSkeletonsFreeTheRagdoll) {
  const struct {
    const char* name;
    ScrStringId badName;  // replaces bone 1's name when non-zero
    bool hasSkeleton;
    int32_t freedBy;  // frames
  } cases[] = {
      {"a bone the model lacks", 99, true, 1},
      {"no skeleton to capture", 0, false, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RagdollDef d = LegDef();
    if (c.badName) d.bones[1].endBoneName = c.badName;
    Ragdoll_GetDefTable()[0] = d;
    g_skel.hasSkeleton = c.hasSkeleton;
    const int32_t h = Ragdoll_Start(0, 0, 5);
    Ragdoll* r = Ragdoll_Get(h);
    ASSERT_NE(r, nullptr);
    if (c.badName) {
      // Frames 1 to 4 see the counter at 0 to 3; the fifth sees it past 3.
      for (int32_t f = 0; f < 4; ++f) Frame();
      EXPECT_EQ(r->state, RAGDOLL_BINDING) << "binding waits a few frames for the model";
    }
    for (int32_t f = 0; f < c.freedBy; ++f) Frame();
    EXPECT_EQ(r->state, RAGDOLL_FREE);
    EXPECT_EQ(Phys_FreeBodySlots(PHYSICS_WORLD_RAGDOLLS), freeBodies_);
    Ragdoll_Release(h);
  }
}

TEST_F(RagdollTest, BadDefinitionsAreRefusedOrClamped) {
  EXPECT_EQ(Ragdoll_Start(-1, 0, 5), 0);
  EXPECT_EQ(Ragdoll_Start(RAGDOLL_MAX_DEFS, 0, 5), 0);
  RagdollDef d = LegDef();
  d.boneCount = 0;
  Ragdoll_GetDefTable()[1] = d;
  EXPECT_EQ(Ragdoll_Start(1, 0, 5), 0);
  // More joints than the joint slots: the first 16 are used.
  d = LegDef();
  d.jointCount = RAGDOLL_MAX_JOINT_DEFS;
  for (int32_t j = 2; j < RAGDOLL_MAX_JOINT_DEFS; ++j) d.joints[j] = d.joints[0];
  d.bones[2].parentIndex = 7;  // a parent past the bones is taken as none
  Ragdoll_GetDefTable()[1] = d;
  const int32_t h = Ragdoll_Start(1, 0, 5);
  Ragdoll* r = Ragdoll_Get(h);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->jointCount, RAGDOLL_MAX_JOINTS);
  ASSERT_GE(RunUntil(r, RAGDOLL_SIMULATING, 10), 0);
  EXPECT_EQ(r->bones[2].parentIndex, -1);
  for (int32_t f = 0; f < 40; ++f) Frame();
  for (int32_t i = 0; i < 3; ++i)
    for (float v : Ragdoll_GetCurrentPose(r)->entries[i].position) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(RagdollTest, ExplosionsPushNearbyBodiesAndWakeFrozenRagdolls) {
  const int32_t h = Ragdoll_Start(0, 0, 5);
  Ragdoll* r = Ragdoll_Get(h);
  ASSERT_NE(r, nullptr);
  ASSERT_GE(RunUntil(r, RAGDOLL_SIMULATING, 10), 0);
  const float up[3] = {0.0f, 0.0f, 1.0f};
  const struct {
    const char* name;
    int32_t localClient;
    float centreDx, centreDz;  // from the root bone
    float inner, outer;
    bool flat;
    bool pushed;
  } cases[] = {
      {"inner radius past the outer", 0, 0, 0, 300, 200, false, false},
      {"outer radius of zero", 0, 0, 0, 0, 0, false, false},
      {"negative inner radius", 0, 0, 0, -1, 200, false, false},
      {"another local client", 1, 0, 0, 50, 200, false, false},
      {"beyond the outer radius", 0, 500, 0, 50, 200, false, false},
      {"inside the inner radius", 0, 0, 0, 100, 200, false, true},
      // A flat blast picks ragdolls in the horizontal plane, but each body's share goes by
      // its true distance: far below, nothing reaches it.
      {"flat, far below the bodies", 0, 0, -250, 50, 200, true, false},
      {"flat, within reach below", 0, 0, -40, 50, 200, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const float* root = Ragdoll_GetCurrentPose(r)->entries[0].position;
    const float centre[3] = {root[0] + c.centreDx, root[1], root[2] + c.centreDz};
    float before[3], after[3];
    Phys_GetObjectLinearVelocity(r->bones[0].body, before);
    Ragdoll_ApplyExplosion(c.localClient, c.flat, centre, c.inner, c.outer, up, 10000.0f, false);
    // The push acts through the next step: about 800 units/s for a 4-unit mass, against
    // gravity's 40 per step.
    Phys_RunWorldFrame(PHYSICS_WORLD_RAGDOLLS, 0.05f);
    Phys_GetObjectLinearVelocity(r->bones[0].body, after);
    if (c.pushed) EXPECT_GT(after[2] - before[2], 300.0f);
    else EXPECT_LT(after[2] - before[2], 100.0f);
  }

  // A fresh ragdoll for the wake, so how the pushed one lands does not matter.
  Ragdoll_Release(h);
  const int32_t h2 = Ragdoll_Start(0, 0, 5);
  r = Ragdoll_Get(h2);
  ASSERT_NE(r, nullptr);
  ASSERT_GE(RunUntil(r, RAGDOLL_FROZEN, 400), 0);
  const float* root = Ragdoll_GetCurrentPose(r)->entries[0].position;
  const float centre[3] = {root[0], root[1], root[2]};
  Ragdoll_ApplyExplosion(0, true, centre, 100.0f, 200.0f, nullptr, 1000.0f, true);
  EXPECT_EQ(r->state, RAGDOLL_SIMULATING) << "a frozen ragdoll wakes";
  ASSERT_NE(r->bones[0].body, nullptr);
  EXPECT_EQ(Phys_FreeBodySlots(PHYSICS_WORLD_RAGDOLLS), freeBodies_ - 3);
  for (int32_t f = 0; f < 20; ++f) Frame();
  for (int32_t i = 0; i < 3; ++i)
    for (float v : Ragdoll_GetCurrentPose(r)->entries[i].position) ASSERT_TRUE(std::isfinite(v));
}

// An explosion wakes a frozen ragdoll only while fewer ragdolls than the limit simulate and
// its skeleton still has every bone it names; a refused wake keeps it frozen, without bodies.
TEST_F(RagdollTest, AFrozenRagdollWakesOnlyUnderTheLimitAndWithItsBones) {
  RagdollDef d = LegDef();
  d.bones[2].endBoneName = 0;  // the toe is a follower of the foot
  d.bones[2].lengthExtension = 0.0f;
  d.followerCount = 1;
  d.followers[0] = {14, 2, 0};
  Ragdoll_GetDefTable()[0] = d;
  const int32_t h = Ragdoll_Start(0, 0, 5);
  Ragdoll* r = Ragdoll_Get(h);
  ASSERT_NE(r, nullptr);
  ASSERT_GE(RunUntil(r, RAGDOLL_FROZEN, 400), 0);
  const float* root = Ragdoll_GetCurrentPose(r)->entries[0].position;
  const float centre[3] = {root[0], root[1], root[2]};
  const auto blast = [&] { Ragdoll_ApplyExplosion(0, true, centre, 100.0f, 200.0f, nullptr, 1000.0f, true); };
  const struct {
    const char* name;
    int32_t maxSimulating;  // with none simulating
    ScrStringId endBone1;   // bone 1's end bone name in the definition
    ScrStringId follower;   // the follower's bone name
    bool wakes;
  } cases[] = {
      {"a limit of none", 0, 13, 14, false},
      {"a bone the model no longer has", 4, 99, 14, false},
      {"a follower the model no longer has", 4, 13, 99, false},
      {"room and every bone", 1, 13, 14, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(r->state, RAGDOLL_FROZEN);
    Ragdoll_GetSettings()->maxSimulating = c.maxSimulating;
    Ragdoll_GetDefTable()[0].bones[1].endBoneName = c.endBone1;
    Ragdoll_GetDefTable()[0].followers[0].boneName = c.follower;
    blast();
    EXPECT_EQ(r->state, c.wakes ? RAGDOLL_SIMULATING : RAGDOLL_FROZEN);
    EXPECT_EQ(Phys_FreeBodySlots(PHYSICS_WORLD_RAGDOLLS), freeBodies_ - (c.wakes ? 3 : 0));
  }
}

TEST_F(RagdollTest, BonesAcrossTheWorldFreeTheRagdollAfterBuilding) {
  const struct {
    const char* name;
    float x, y, z;  // the pelvis
    bool simulates;
  } cases[] = {
      {"over open floor", -800.0f, -200.0f, 60.0f, true},
      {"lying inside a crate", -190.0f, -170.0f, 30.0f, false},
      {"through a glass pane", 590.0f, 300.0f, 60.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayLeg(c.z, c.x, c.y);
    const int32_t h = Ragdoll_Start(0, 0, 5);
    Ragdoll* r = Ragdoll_Get(h);
    ASSERT_NE(r, nullptr);
    for (int32_t f = 0; f < 10 && r->state != RAGDOLL_SIMULATING && r->state != RAGDOLL_FREE; ++f) Frame();
    if (c.simulates) {
      EXPECT_EQ(r->state, RAGDOLL_SIMULATING);
    } else {
      EXPECT_EQ(r->state, RAGDOLL_FREE);
      EXPECT_EQ(Phys_FreeBodySlots(PHYSICS_WORLD_RAGDOLLS), freeBodies_) << "bodies of a freed ragdoll kept";
      EXPECT_EQ(Ragdoll_CountSimulating(), 0);
    }
    Ragdoll_Release(h);
  }
}

TEST_F(RagdollTest, BodiesTakeTheirLengthFromTheBasePose) {
  // The base pose is longer than the animated one, turned by the entity's angles; the first
  // bone reaches past its end bone.
  LayLeg(0.0f, 0.0f, 0.0f, g_skel.base, 30.0f);
  g_skel.pose.angles[1] = 90.0f;
  g_skel.pose.origin[0] = 500.0f;
  RagdollDef d = LegDef();
  d.bones[0].lengthExtension = 5.0f;
  Ragdoll_GetDefTable()[0] = d;
  const int32_t h = Ragdoll_Start(0, 0, 5);
  Ragdoll* r = Ragdoll_Get(h);
  ASSERT_NE(r, nullptr);
  ASSERT_GE(RunUntil(r, RAGDOLL_SIMULATING, 10), 0);
  const float expected[3] = {35.0f, 30.0f, 30.0f};
  for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(r->bones[i].length, expected[i], 1e-3f) << i;
  // ...and are then placed on the animated pose (one world step ago), far from the base pose.
  float p[3];
  float axis[3][3];
  Phys_GetObjectOriginAndAxis(r->bones[1].body, p, axis);
  EXPECT_NEAR(p[0], g_skel.animated[2].trans[0], 2.0f);
  EXPECT_NEAR(p[1], g_skel.animated[2].trans[1], 2.0f);
}

TEST_F(RagdollTest, FollowersBlendFromTheAnimationToTheirRestOffset) {
  const struct {
    const char* name;
    int32_t blendFrames;
    float animatedOffset[3];  // the toe from the foot, in the animation
    float baseYaw;            // the toe's turn in the base pose, degrees
    float after1[3], after6[3], after16[3];
  } cases[] = {
      {"blends over its time", 10, {0, 0, 10}, 0, {0, 0, 10}, {10, 0, 5}, {20, 0, 0}},
      {"no blend time: at rest at once", 0, {0, 0, 10}, 90, {20, 0, 0}, {20, 0, 0}, {20, 0, 0}},
      {"torn far away: at rest at once", 10, {500, 0, 0}, 0, {20, 0, 0}, {20, 0, 0}, {20, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayLeg(60.0f);
    std::copy(std::begin(g_skel.animated), std::end(g_skel.animated), std::begin(g_skel.base));
    const float half = c.baseYaw * 3.14159265f / 360.0f;
    g_skel.base[4].quat[2] = std::sin(half);
    g_skel.base[4].quat[3] = std::cos(half);
    for (int32_t k = 0; k < 3; ++k) g_skel.animated[4].trans[k] = g_skel.animated[3].trans[k] + c.animatedOffset[k];
    RagdollDef d = LegDef();
    d.bones[2].endBoneName = 0;  // the toe is only a follower here
    d.bones[2].lengthExtension = 0.0f;
    d.followerCount = 1;
    d.followers[0] = {14, 2, c.blendFrames};
    Ragdoll_GetDefTable()[0] = d;
    const int32_t h = Ragdoll_Start(0, 0, 5);
    Ragdoll* r = Ragdoll_Get(h);
    ASSERT_NE(r, nullptr);
    ASSERT_GE(RunUntil(r, RAGDOLL_SIMULATING, 10), 0);
    const struct {
      int32_t frames;
      const float* offset;
    } checks[] = {{1, c.after1}, {5, c.after6}, {10, c.after16}};
    for (const auto& check : checks) {
      for (int32_t f = 0; f < check.frames; ++f) Frame();
      ASSERT_EQ(r->state, RAGDOLL_SIMULATING);
      const RagdollPose* pose = Ragdoll_GetCurrentPose(r);
      float pos[3], forward[3];
      RelativeTo(pose->entries[2], pose->entries[3], pos, forward);
      for (int32_t k = 0; k < 3; ++k) EXPECT_NEAR(pos[k], check.offset[k], 0.05f) << "after " << check.frames;
    }
    // At rest the toe keeps its base-pose turn against the foot.
    const RagdollPose* pose = Ragdoll_GetCurrentPose(r);
    float pos[3], forward[3];
    RelativeTo(pose->entries[2], pose->entries[3], pos, forward);
    const float yaw = c.baseYaw * 3.14159265f / 180.0f;
    EXPECT_NEAR(forward[0], std::cos(yaw), 1e-3f);
    EXPECT_NEAR(forward[1], std::sin(yaw), 1e-3f);
    Ragdoll_Release(h);
  }
}

TEST_F(RagdollTest, JointFrictionFadesToAFloorAndStaysThere) {
  Ragdoll_GetSettings()->fadeFrames = 10;
  RagdollDef d = LegDef();
  d.joints[1].axisCount = 2;  // the ball joint's limit: two axes with friction
  d.joints[1].axes[0][2] = 1.0f;
  d.joints[1].axes[1][1] = 1.0f;
  d.joints[1].friction[0] = 0.2f;
  d.joints[1].friction[1] = 0.4f;
  Ragdoll_GetDefTable()[0] = d;
  const int32_t h = Ragdoll_Start(0, 0, 5);
  Ragdoll* r = Ragdoll_Get(h);
  ASSERT_NE(r, nullptr);
  ASSERT_GE(RunUntil(r, RAGDOLL_SIMULATING, 10), 0);
  const struct {
    int32_t frames;  // simulating frames run so far
    float factor;    // of the full joint friction
  } cases[] = {
      {1, 1.0f},                          // frame 0 of the fade
      {6, 0.5f * 0.5f * 0.9f + 0.1f},     // frame 5: half way
      {11, 0.1f},                         // frame 10: the floor
      {21, 0.1f},                         // long past it: still the floor
  };
  int32_t run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    for (; run < c.frames; ++run) Frame();
    ASSERT_EQ(r->state, RAGDOLL_SIMULATING);
    const auto* hinge = static_cast<const PhysHingeJoint*>(r->jointSlots[0].joint);
    const auto* limit = static_cast<const PhysAMotorJoint*>(r->jointSlots[1].limit);
    ASSERT_NE(hinge, nullptr);
    ASSERT_NE(limit, nullptr);
    EXPECT_NEAR(hinge->limitMotor.maxForce, c.factor * 0.1f * 15.0f, 1e-4f);
    EXPECT_NEAR(hinge->limitMotor.loStop, -1.0f, 1e-6f) << "limits kept";
    EXPECT_NEAR(limit->limitMotors[0].maxForce, c.factor * 0.2f * 15.0f, 1e-4f);
    EXPECT_NEAR(limit->limitMotors[2].maxForce, 0.0f, 1e-6f);
  }
  Ragdoll_Release(h);
}

TEST_F(RagdollTest, ABranchingBoneChecksTheWayFromItsMiddleToEachChild) {
  // A pelvis (bone 1, reaching to bone 4) west of the glass pane at x 600..604, with two
  // children hanging from its middle: one to the north, one at the second child's place.
  const struct {
    const char* name;
    float secondChild[3];
    int32_t boneCount;
    bool simulates;
  } cases[] = {
      {"second child on the near side", {590, 350, 60}, 3, true},
      {"second child beyond the pane", {610, 300, 60}, 3, false},
      // With one child there is no branch: the way from the middle is not looked at.
      {"an only child beyond the pane", {610, 300, 60}, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayLeg(60.0f, 575.0f, 300.0f);
    const float at[kBones][3] = {{0, 0, 0}, {575, 300, 60}, {585, 250, 60}, {0, 0, 0}, {595, 300, 60}};
    // An only child is bone 1 (skeleton bone 2), put where the second child would be.
    const int32_t placed = c.boneCount == 2 ? 2 : 3;
    for (int32_t b = 0; b < kBones; ++b)
      for (int32_t k = 0; k < 3; ++k) g_skel.animated[b].trans[k] = b == placed ? c.secondChild[k] : at[b][k];
    std::copy(std::begin(g_skel.animated), std::end(g_skel.animated), std::begin(g_skel.base));
    RagdollDef d = LegDef();
    d.bones[0].endBoneName = 14;
    for (int32_t i = 1; i < 3; ++i) {
      d.bones[i].endBoneName = 0;
      d.bones[i].parentIndex = 0;
      d.bones[i].shape = 0;
    }
    d.jointCount = 0;
    d.boneCount = c.boneCount;
    Ragdoll_GetDefTable()[0] = d;
    const int32_t h = Ragdoll_Start(0, 0, 5);
    Ragdoll* r = Ragdoll_Get(h);
    ASSERT_NE(r, nullptr);
    for (int32_t f = 0; f < 10 && r->state != RAGDOLL_SIMULATING && r->state != RAGDOLL_FREE; ++f) Frame();
    EXPECT_EQ(r->state, c.simulates ? RAGDOLL_SIMULATING : RAGDOLL_FREE);
    Ragdoll_Release(h);
  }
}

TEST_F(RagdollTest, BodiesAllAsleepFreezeTheRagdollBeforeItsSettleTime) {
  Ragdoll_GetSettings()->settleFrames = 100000;
  const int32_t h = Ragdoll_Start(0, 0, 5);
  Ragdoll* r = Ragdoll_Get(h);
  ASSERT_NE(r, nullptr);
  ASSERT_GE(RunUntil(r, RAGDOLL_SIMULATING, 10), 0);
  ASSERT_GE(RunUntil(r, RAGDOLL_FROZEN, 600), 0) << "never fell asleep";
  // The frozen pose is the last one read and keeps driving the skeleton.
  const RagdollPoseEntry e = Ragdoll_GetCurrentPose(r)->entries[0];
  EXPECT_LT(e.position[2], 12.0f);
  g_skel.pose.physicsDriven = 1;
  g_skel.pose.physicsHandles[0] = h;
  Phys_ApplyPhysicsPose(&g_skel.pose, kModel, nullptr);
  for (int32_t k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(g_skel.buffer[1].trans[k], e.position[k]);
  // The second handle field, when set, names the ragdoll, whatever the first holds.
  for (DObjBoneMatrix& m : g_skel.buffer) m = {};
  g_skel.pose.physicsHandles[0] = h + 1000;
  g_skel.pose.physicsHandles[1] = h;
  Phys_ApplyPhysicsPose(&g_skel.pose, kModel, nullptr);
  EXPECT_FLOAT_EQ(g_skel.buffer[1].trans[0], e.position[0]) << "the second handle was not used";
  // A quaternion of squared length 1e-6 or less is written as the identity.
  RagdollPoseEntry& entry = Ragdoll_GetCurrentPose(r)->entries[0];
  const float tiny[4] = {0.0003f, 0.0f, 0.0f, 0.0f};
  std::memcpy(entry.quat, tiny, sizeof(tiny));
  Phys_ApplyPhysicsPose(&g_skel.pose, kModel, nullptr);
  EXPECT_EQ(g_skel.buffer[1].quat[0], 0.0f);
  EXPECT_EQ(g_skel.buffer[1].quat[3], 1.0f);
  EXPECT_EQ(g_skel.buffer[1].transWeight, 2.0f);
  Ragdoll_Release(h);
}

// A build pushed by an impulse: the definition's bone for the mode takes a fifth of it, the
// others share the rest; nothing spins.
TEST_F(RagdollTest, AnImpulseStartGivesOneBoneAFifthAndTheOthersTheRest) {
  RagdollDef d = LegDef();
  d.impulseBone[1] = 2;
  Ragdoll_GetDefTable()[0] = d;
  const int32_t h = Ragdoll_Start(0, 0, 5);
  Ragdoll* r = Ragdoll_Get(h);
  ASSERT_NE(r, nullptr);
  r->impulseMode = 1;
  r->impulseDirection[0] = 1000.0f;
  for (int32_t f = 0; f < 10 && r->state != RAGDOLL_SIMULATING; ++f) Ragdoll_Frame();
  ASSERT_EQ(r->state, RAGDOLL_SIMULATING);
  const float expected[3] = {400.0f, 400.0f, 200.0f};
  for (int32_t i = 0; i < 3; ++i) {
    float v[3], w[3];
    Phys_GetObjectLinearVelocity(r->bones[i].body, v);
    Phys_GetObjectAngularVelocity(r->bones[i].body, w);
    EXPECT_NEAR(v[0], expected[i], 1e-2f) << i;
    EXPECT_NEAR(v[2], 0.0f, 1e-4f) << i;
    EXPECT_NEAR(w[0] * w[0] + w[1] * w[1] + w[2] * w[2], 0.0f, 1e-6f) << i;
  }
  Ragdoll_Release(h);
}

// One bone high in the air, so an explosion's push shows in its velocity alone: full strength
// inside the inner radius, falling off to none at the outer, bent up by the chosen pair's bias.
TEST_F(RagdollTest, AnExplosionsPushFallsOffWithDistanceAndIsBentUpByItsBias) {
  LayLeg(400.0f);
  RagdollDef d = LegDef();
  d.boneCount = 1;
  d.jointCount = 0;
  Ragdoll_GetDefTable()[0] = d;
  RagdollSettings& set = *Ragdoll_GetSettings();
  set.explosionScale[0] = 1.0f;
  set.explosionScale[1] = 2.0f;
  set.explosionUpBias[0] = 0.0f;
  set.explosionUpBias[1] = 1.0f;
  const float east[3] = {1, 0, 0};
  const struct {
    const char* name;
    float dx;  // the centre's offset along x from the body
    float inner;
    const float* direction;
    bool alternative;
    float dvx, dvz;  // velocity change of the 4-unit mass, before gravity
  } cases[] = {
      // 400 x 1 / 4.
      {"inside the inner radius", 0, 10, east, false, 100.0f, 0.0f},
      // 45 out of 40..50: (2500 - 2025) / 900 of the strength, outward.
      {"between the radii", -45, 40, nullptr, false, 52.78f, 0.0f},
      // The second pair: twice the scale, and bent up to 45 degrees.
      {"the alternative settings", 0, 10, east, true, 141.42f, 141.42f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t h = Ragdoll_Start(0, 0, 5);
    Ragdoll* r = Ragdoll_Get(h);
    ASSERT_NE(r, nullptr);
    for (int32_t f = 0; f < 10 && r->state != RAGDOLL_SIMULATING; ++f) Ragdoll_Frame();
    ASSERT_EQ(r->state, RAGDOLL_SIMULATING);
    // An impulse is handed to the world as a force over its step; one frame first makes that
    // step the 50 ms the frames below run.
    Phys_RunWorldFrame(PHYSICS_WORLD_RAGDOLLS, 0.05f);
    float p[3], before[3], after[3];
    Phys_GetObjectPosition(r->bones[0].body, p);
    const float centre[3] = {p[0] + c.dx, p[1], p[2]};
    Phys_GetObjectLinearVelocity(r->bones[0].body, before);
    Ragdoll_ApplyExplosion(0, false, centre, c.inner, 50.0f, c.direction, 400.0f, c.alternative);
    Phys_RunWorldFrame(PHYSICS_WORLD_RAGDOLLS, 0.05f);
    Phys_GetObjectLinearVelocity(r->bones[0].body, after);
    // The push point lies up to a unit off on each axis, which moves its distance a little.
    EXPECT_NEAR(after[0] - before[0], c.dvx, c.dvx * 0.12f + 1.0f);
    EXPECT_NEAR(after[2] - before[2] + 40.0f, c.dvz, c.dvz * 0.06f + 4.0f);
    Ragdoll_Release(h);
  }
}

TEST_F(RagdollTest, ABallJointLimitsOnlyTheAxesItsDefinitionGives) {
  // Two bones high in the air joined by a ball joint with the default single axis (z): a twist
  // of the child about its own length (x) is not limited.
  LayLeg(400.0f);
  RagdollDef d = LegDef();
  d.boneCount = 2;
  d.jointCount = 1;
  d.joints[0] = {};
  d.joints[0].bone = 1;
  d.joints[0].kind = RAGDOLL_JOINT_BALL;
  Ragdoll_GetDefTable()[0] = d;
  const int32_t h = Ragdoll_Start(0, 0, 5);
  Ragdoll* r = Ragdoll_Get(h);
  ASSERT_NE(r, nullptr);
  ASSERT_GE(RunUntil(r, RAGDOLL_SIMULATING, 10), 0);
  const float twist[3] = {4.0f, 0.0f, 0.0f};
  Phys_SetObjectAngularVelocity(r->bones[1].body, twist);
  for (int32_t f = 0; f < 6; ++f) Frame();
  ASSERT_EQ(r->state, RAGDOLL_SIMULATING);
  float spin[3];
  Phys_GetObjectAngularVelocity(r->bones[1].body, spin);
  EXPECT_GT(spin[0], 3.0f) << "a spin faster than 1 radian per second was stopped";
  // The child's left axis against the parent's, about the bone's length.
  float parent[3][3], child[3][3], o[3];
  Phys_GetObjectOriginAndAxis(r->bones[0].body, o, parent);
  Phys_GetObjectOriginAndAxis(r->bones[1].body, o, child);
  const float c = child[1][0] * parent[1][0] + child[1][1] * parent[1][1] + child[1][2] * parent[1][2];
  const float s = child[1][0] * parent[2][0] + child[1][1] * parent[2][1] + child[1][2] * parent[2][2];
  EXPECT_GT(std::fabs(std::atan2(s, c)), 0.5f) << "the twist was held";
  Ragdoll_Release(h);
}

}  // namespace
