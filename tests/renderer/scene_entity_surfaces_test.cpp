// Surface records of animated entities (hidden, rigid with per-bone transforms, skinned), the
// scene-surface pool with its 16-byte limit, and the pool records of brush and scene models.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "anim/dobj.h"
#include "database/assets/models.h"
#include "renderer/scene/r_entity_surfaces.h"
#include "renderer/scene/r_scene.h"
#include "renderer/scene/r_scene_ents.h"

namespace {

void SetBone(uint32_t* mask, uint32_t bone) { mask[bone / 32] |= 1u << (31 - bone % 32); }
bool HasBone(const uint32_t* mask, uint32_t bone) { return (mask[bone / 32] >> (31 - bone % 32)) & 1; }

XSurface Surface(uint8_t flags, uint16_t verts, uint32_t maskBone, std::vector<XRigidVertList>* lists) {
  XSurface s{};
  s.flags = flags;
  s.vertCount = verts;
  uint32_t mask[8] = {};
  SetBone(mask, maskBone);
  std::memcpy(reinterpret_cast<uint8_t*>(&s) + 164, mask, sizeof mask);
  if (lists) {
    s.vertList = lists->data();
    s.vertListCount = static_cast<uint8_t>(lists->size());
  }
  return s;
}
XRigidVertList BoneEntry(uint16_t bone, uint16_t a, uint16_t b) {
  XRigidVertList list{};
  const uint16_t words[3] = {bone, a, b};
  std::memcpy(list.data0, words, sizeof words);
  return list;
}

// Three models: A (bones 0-1; a skinned and a rigid surface), B (bones 2-4; skipped by its
// level), C (bone 5; one rigid surface at its level 1).
struct Instance {
  std::vector<XRigidVertList> listA{BoneEntry(1, 7, 8)};
  std::vector<XRigidVertList> listC{BoneEntry(0, 3, 4)};
  XSurface surfacesA[2];
  XSurface surfacesC[1];
  DObjBoneMatrix baseA[2] = {{{0, 0, 0, 1}, {0, 0, 0}, 2}, {{0, 0, 0, 1}, {1, 0, 0}, 2}};
  DObjBoneMatrix baseC[1] = {{{0, 0, 0, 1}, {0, 0, 0}, 2}};
  XModel a{}, b{}, c{};
  uint8_t models[3 * sizeof(XModel*) + 3] = {};
  DObjBoneMatrix bones[6] = {};
  DObj obj{};
  SceneEntity ent{};
  Instance() {
    surfacesA[0] = Surface(4, 10, 0, nullptr);
    surfacesA[1] = Surface(0, 6, 1, &listA);
    surfacesC[0] = Surface(0, 6, 0, &listC);
    a.numBones = 2;
    a.lodInfo[0].numsurfs = 2;
    a.lodInfo[0].surfs = surfacesA;
    a.baseMat = reinterpret_cast<uint8_t*>(baseA);
    b.numBones = 3;
    c.numBones = 1;
    c.lodInfo[1].numsurfs = 1;
    c.lodInfo[1].surfs = surfacesC;
    c.baseMat = reinterpret_cast<uint8_t*>(baseC);
    XModel* list[3] = {&a, &b, &c};
    std::memcpy(models, list, sizeof list);
    obj.models = models;
    obj.modelCount = 3;
    obj.boneCount = 6;
    for (DObjBoneMatrix& m : bones) m = {{0, 0, 0, 1}, {0, 0, 0}, 2};
    // Bone 1: a quarter turn about z, moved 10 along x.
    bones[1] = {{0, 0, std::sqrt(0.5f), std::sqrt(0.5f)}, {10, 0, 0}, 2};
    obj.boneMatrices = bones;
    ent.dobj = &obj;
    ent.surfaceState.levels[0] = 0;
    ent.surfaceState.levels[1] = -1;
    ent.surfaceState.levels[2] = 1;
  }
};

std::vector<SkinModelCmd> g_queued;
void Queue(const SkinModelCmd* cmd) { g_queued.push_back(*cmd); }

class EntitySurfaces : public ::testing::Test {
 protected:
  void SetUp() override {
    g_queued.clear();
    R_ResetSceneWarningCounts();
    R_SetSkinModelQueueForTest(&Queue);
    pool_.data = poolBytes_;
    pool_.capacity = sizeof poolBytes_;
    cache_.exists = true;
    cache_.usedBytes = 64;
    cache_.capacityBytes = 4096;
    cache_.frame = 5;
    EntitySurfaceFrame* frame = R_GetEntitySurfaceFrame();
    *frame = EntitySurfaceFrame{&pool_, &cache_, nullptr, nullptr, {1, 2, 3}, 9, false};
  }
  void TearDown() override {
    R_SetSkinModelQueueForTest(nullptr);
    *R_GetEntitySurfaceFrame() = EntitySurfaceFrame{};
  }
  int32_t Header(uint32_t at) const {
    int32_t h;
    std::memcpy(&h, poolBytes_ + at, 4);
    return h;
  }
  template <typename T>
  T Field(uint32_t at) const {
    T v;
    std::memcpy(&v, poolBytes_ + at, sizeof v);
    return v;
  }

  SceneSurfacePool pool_;
  alignas(16) uint8_t poolBytes_[512] = {};
  SkinningCache cache_;
};

TEST_F(EntitySurfaces, RecordsForSkinnedRigidAndHiddenSurfaces) {
  Instance in;
  SetBone(in.obj.hiddenParts, 5);  // model C's surface
  EXPECT_EQ(R_PrepareEntitySurfaces(&in.ent, &in), 3);

  // Skinned first: its header became its place in the skinning cache.
  EXPECT_EQ(Header(0), 64);
  EXPECT_EQ(Field<const XSurface*>(R_SURF_SURFACE_OFFSET), &in.surfacesA[0]);
  EXPECT_EQ(Field<const XModel*>(R_SURF_MODEL_OFFSET), &in.a);
  EXPECT_EQ(cache_.usedBytes.load(), 64u + 10 * 32);
  // Rigid: -3 - one bone entry, 84 bytes, with bone 1's transform relative to the scene origin.
  const uint32_t rigid = R_SURF_SKINNED_SIZE;
  EXPECT_EQ(Header(rigid), -4);
  EXPECT_EQ(R_SurfRecordSize(-4), 84u);
  EXPECT_EQ(Field<float>(rigid + R_SURF_RIGID_SCALE_OFFSET), 1.0f);
  RigidBoneEntry entry = Field<RigidBoneEntry>(rigid + R_SURF_RIGID_SCALE_OFFSET + 4);
  EXPECT_EQ(entry.values[0], 7);
  EXPECT_EQ(entry.values[1], 8);
  EXPECT_NEAR(entry.quat[2], std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(entry.quat[3], std::sqrt(0.5f), 1e-6);
  // The base translation (1, 0, 0) turned to (0, 1, 0), then moved by (10, 0, 0) - (1, 2, 3).
  EXPECT_NEAR(entry.trans[0], 9.0f, 1e-5);
  EXPECT_NEAR(entry.trans[1], -1.0f, 1e-5);
  EXPECT_NEAR(entry.trans[2], -3.0f, 1e-5);
  // Hidden: the header alone.
  EXPECT_EQ(Header(rigid + 84), R_SURF_HEADER_HIDDEN);
  EXPECT_EQ(pool_.usedBytes.load(), 48u + 84 + 4);

  // Bones of the surfaces drawn, not of the hidden one nor the skipped model.
  const uint32_t* used = in.ent.surfaceState.usedBones;
  EXPECT_TRUE(HasBone(used, 0));
  EXPECT_TRUE(HasBone(used, 1));
  EXPECT_FALSE(HasBone(used, 5));
  ASSERT_EQ(g_queued.size(), 1u);
  EXPECT_EQ(g_queued[0].surfaceCount, 3u);
  EXPECT_EQ(g_queued[0].records, poolBytes_);
  EXPECT_EQ(g_queued[0].skeleton, &in);

  // Unhidden, model C's surface sits past the skipped model's bones: at bone 5.
  g_queued.clear();
  std::memset(in.obj.hiddenParts, 0, sizeof in.obj.hiddenParts);
  EXPECT_EQ(R_PrepareEntitySurfaces(&in.ent, &in), 3);
  EXPECT_EQ(Header(pool_.usedBytes.load() - 84), -4);
  EXPECT_EQ(Field<uint16_t>(pool_.usedBytes.load() - 84 + R_SURF_BONE_OFFSET_OFFSET), 5);
  EXPECT_TRUE(HasBone(in.ent.surfaceState.usedBones, 5));
}

TEST_F(EntitySurfaces, TheBuildsPoolIsTooSmall) {
  Instance in;
  SceneSurfacePool builtIn;  // 16 bytes, as the build has it
  R_GetEntitySurfaceFrame()->surfaces = &builtIn;
  EXPECT_EQ(R_PrepareEntitySurfaces(&in.ent, &in), 0);
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_SCENE_SURFS), 1u);
  EXPECT_TRUE(g_queued.empty()) << "nothing to skin";
  // Later reservations of the frame are refused too, even small ones.
  EXPECT_EQ(R_ReserveSceneSurfaces(&builtIn, 4), -1);

  // Through the entity pass: the entity keeps state 4, nothing to draw.
  Instance other;
  other.ent.state = SCENE_ENT_SKELETON_DONE;
  SceneEntityServices services{nullptr, &R_PrepareEntitySurfaces, nullptr, nullptr, nullptr};
  R_SetSceneEntityServicesForTest(&services);
  EXPECT_EQ(R_SkinEntityOnce(&other.ent, nullptr, &other), SCENE_ENT_PREPARED);
  R_SetSceneEntityServicesForTest(nullptr);
}

TEST_F(EntitySurfaces, SkinningCacheFullEndsThePreparation) {
  Instance in;
  cache_.capacityBytes = 100;
  EXPECT_EQ(R_PrepareEntitySurfaces(&in.ent, &in), 0);
  EXPECT_EQ(pool_.usedBytes.load(), 0u);
  EXPECT_TRUE(g_queued.empty());
}

TEST_F(EntitySurfaces, PoolRecordsOfBrushAndSceneModels) {
  auto scenePool = std::make_unique<ScenePool>();
  R_GetEntitySurfaceFrame()->scenePool = scenePool.get();
  const float placement[7] = {0, 0, 0, 1, 5, 6, 7};
  const float previous[7] = {0, 0, 0, 1, 4, 6, 7};
  int surfaceA = 0, surfaceB = 0;
  const void* surfaces[2] = {&surfaceA, &surfaceB};
  pool_.usedBytes = 8;
  uint32_t position = 0;
  ASSERT_TRUE(R_AddSurfaceRecordToPool(surfaces, 2, placement, &position, previous));
  EXPECT_EQ(position, (8u + 28) / 4);
  EXPECT_EQ(Field<float>(8 + 16), 5.0f);
  EXPECT_EQ(Field<const void*>(8 + 28), poolBytes_ + 8);
  EXPECT_EQ(Field<const void*>(8 + 28 + 24 + 8), &surfaceB);
  const float* copied = Field<const float*>(8 + 28 + 16);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied[4], 4.0f);
  EXPECT_EQ(pool_.usedBytes.load(), 8u + 28 + 48);

  // Without a previous placement the third reference is null; with the build's pool nothing fits.
  ASSERT_TRUE(R_AddSurfaceRecordToPool(surfaces, 1, placement, &position, nullptr));
  EXPECT_EQ(Field<const void*>(position * 4 + 16), nullptr);
  SceneSurfacePool builtIn;
  R_GetEntitySurfaceFrame()->surfaces = &builtIn;
  EXPECT_FALSE(R_AddSurfaceRecordToPool(surfaces, 1, placement, &position, nullptr));
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_SCENE_SURFS), 1u);
}

}  // namespace
