#pragma once
// Test support for models and animation: models and animations described as bones and tracks,
// written into a zone by the fastfile writer and loaded through the real database; fresh anim
// info and instance pools per test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "anim/anim_records.h"
#include "anim/dobj.h"
#include "anim/skeleton.h"
#include "anim/xanim.h"
#include "database/asset_hash.h"
#include "database/fastfile_test_builder.h"
#include "fastfile_writer/zone_anim_builder.h"
#include "fastfile_writer/zone_layouts_common.h"
#include "fastfile_writer/zone_stream_writer.h"

namespace animtest {

constexpr float kSqrtHalf = 0.70710678f;

inline FFWModelBone Bone(const char* name, int32_t parent, std::array<float, 3> t,
                         std::array<float, 4> q = {0.0f, 0.0f, 0.0f, 1.0f}) {
  FFWModelBone b;
  b.name = name;
  b.parent = parent;
  b.translation = t;
  b.rotation = q;
  return b;
}

inline FFWModelBone WithHitBox(FFWModelBone b, uint8_t partClass, std::array<float, 3> mid, std::array<float, 3> half) {
  b.partClass = partClass;
  b.hitBox = true;
  b.hitMid = mid;
  b.hitHalf = half;
  return b;
}

inline FFWModelDescription Model(const char* name, std::vector<FFWModelBone> bones, float radius = 10.0f) {
  FFWModelDescription m;
  m.name = name;
  m.bones = std::move(bones);
  m.radius = radius;
  FFWModelLod lod;
  for (size_t i = 0; i < m.bones.size(); ++i) lod.bones.push_back(static_cast<int32_t>(i));
  m.lods.push_back(lod);
  return m;
}

// The skinned body of the tests: a spine, a neck and head, a left arm with a hand and a weapon tag.
inline FFWModelDescription BodyModel() {
  return Model("body", {Bone("tag_origin", -1, {0, 0, 0}),
                        WithHitBox(Bone("j_spine", 0, {0, 0, 10}), 4, {0, 0, 5}, {4, 4, 5}),
                        Bone("j_neck", 1, {0, 0, 10}, {0, 0, kSqrtHalf, kSqrtHalf}),
                        WithHitBox(Bone("j_head", 2, {0, 0, 5}), 8, {0, 0, 2}, {2, 2, 2}),
                        Bone("j_shoulder_le", 1, {0, 5, 8}),
                        Bone("j_elbow_le", 4, {0, 5, 0}),
                        Bone("j_wrist_le", 5, {0, 5, 0}),
                        Bone("j_finger_le", 6, {0, 1, 0}),
                        Bone("tag_weapon", 6, {1, 0, 0})});
}

// A head repeating the body's neck and head bones (merged by name), with a jaw.
inline FFWModelDescription HeadModel() {
  return Model("head", {Bone("j_neck", -1, {0, 0, 0}), Bone("j_head", 0, {0, 0, 5}), Bone("j_jaw", 1, {1, 0, 0})}, 3.0f);
}

inline FFWModelDescription WeaponModel() {
  return Model("weapon", {Bone("tag_origin", -1, {0, 0, 0}), Bone("tag_flash", 0, {10, 0, 0})}, 12.0f);
}

// An animation that moves no bone (its spine has an empty track), at 30 frames a second.
inline FFWAnimDescription StillAnim(const char* name, uint16_t frames, bool looping) {
  FFWAnimDescription a;
  a.name = name;
  a.frameCount = frames;
  a.frameRate = 30.0f;
  a.flags = looping ? XANIM_FLAG_LOOPING : 0;
  FFWAnimBoneTrack t;
  t.bone = "j_spine";
  t.rotation = FFW_ROT_NONE;
  t.translation = FFW_POS_NONE;
  a.bones = {t};
  return a;
}

class AnimFixture : public fftest::FastFileFixture {
 protected:
  void SetUp() override {
    FastFileFixture::SetUp();
    Sys_SetDatabaseIdle(true);
    XAnimInfo_InitPool();
    DObj_CreateEmptyDuplicateInfo();
    DObj_ResetAll();
  }

  void TearDown() override {
    for (XAnimTree* t : trees_) XAnimTree_Clear(t);
    for (int32_t e : entities_) DObj_FreeForEntityNum(e);
    DObj_ResetAll();
    DObj_ReleaseEmptyDuplicateInfo();
    XAnimInfo_ReleaseEndName();
    FastFileFixture::TearDown();
  }

  // Writes the models and animations (and any other described assets, after them) into one
  // zone and loads it.
  void LoadAssets(const std::vector<FFWModelDescription>& models, const std::vector<FFWAnimDescription>& anims,
                  const std::vector<std::pair<XAssetType, FFWNode>>& others = {}) {
    FFWZone zone;
    std::string error;
    for (const FFWAnimDescription& a : anims) {
      FFWNode header;
      ASSERT_TRUE(FFW_BuildXAnim(a, &header, &error)) << error;
      ASSERT_TRUE(FFW_AddDescribedAsset(&zone, ASSET_TYPE_XANIM, header, &error)) << error;
    }
    for (const FFWModelDescription& m : models) {
      FFWNode header;
      ASSERT_TRUE(FFW_BuildXModel(m, &header, &error)) << error;
      ASSERT_TRUE(FFW_AddDescribedAsset(&zone, ASSET_TYPE_XMODEL, header, &error)) << error;
    }
    for (const auto& [type, header] : others) ASSERT_TRUE(FFW_AddDescribedAsset(&zone, type, header, &error)) << error;
    FFWLayout layout;
    ASSERT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
    stream_ = fftest::PlainStored(layout.stream);
    ASSERT_EQ(Fatal([&] { ReadFromMemory(stream_); }), "");
  }

  static XModel* FindModel(const char* name) {
    XAssetEntry* e = DB_FindXAssetEntry(ASSET_TYPE_XMODEL, name);
    return e ? static_cast<XModel*>(e->header.data) : nullptr;
  }
  static XAnim* FindAnim(const char* name) {
    XAssetEntry* e = DB_FindXAssetEntry(ASSET_TYPE_XANIM, name);
    return e ? static_cast<XAnim*>(e->header.data) : nullptr;
  }

  // An instance for entity `entity` of the named models (attach names per model, "" for none).
  DObj* Create(int32_t entity, std::vector<std::pair<const char*, const char*>> models, XAnimTree* tree = nullptr) {
    std::vector<DObjModelEntry> list;
    for (auto& [name, attach] : models) {
      XModel* m = FindModel(name);
      EXPECT_NE(m, nullptr) << name;
      list.push_back({m, *attach ? ScrStr_FromText(attach, 0) : 0, 0});
    }
    DObj* obj = DObj_CreateForEntity(list.data(), static_cast<uint16_t>(list.size()), tree, entity);
    entities_.push_back(entity);
    return obj;
  }

  // A tree over a set of the given animations below the root (entries 1..n).
  XAnimTree* TreeOf(std::vector<const char*> anims) {
    const int32_t count = static_cast<int32_t>(anims.size()) + 1;
    sets_.emplace_back(XAnimSet_Size(count), 0);
    auto* set = reinterpret_cast<XAnimSet*>(sets_.back().data());
    set->count = count;
    XAnim_SetBlendNode(set, 0, "root", 1, count - 1, 0);
    for (int32_t i = 1; i < count; ++i) XAnim_SetPrimitive(set, i, anims[static_cast<size_t>(i - 1)]);
    trees_.push_back(new XAnimTree{set, 0});
    owned_.emplace_back(trees_.back());
    return trees_.back();
  }

  // A tree over a set, cleared when the test ends.
  XAnimTree* NewTree(XAnimSet* set) {
    owned_.emplace_back(new XAnimTree{set, 0});
    trees_.push_back(owned_.back().get());
    return trees_.back();
  }

  // Starts animation `index` of the instance's tree at a time and weight.
  static XAnimInfo* Play(DObj* obj, uint16_t index, float time, float weight) {
    XAnimInfo* info = XAnimInfo_CreateForAnimRecord(obj, index, false);
    std::memset(&info->state, 0, sizeof info->state);
    info->nextNote = -1;
    info->notifyName = 0;
    info->state.time = time;
    info->state.weight = weight;
    info->state.goalWeight = weight;
    info->state.rate = 1.0f;
    return info;
  }

  // All bones of the instance, calculated into the fixture's buffer for stamp 1.
  DObjBoneMatrix* CalcAll(DObj* obj, int32_t stamp = 1) {
    DObj_IsSkeletonCurrent(obj, stamp);
    matrices_.assign(256, DObjBoneMatrix{});
    DObj_SetSkeleton(obj, matrices_.data(), stamp);
    uint32_t mask[8];
    for (int w = 0; w < 8; ++w) mask[w] = 0;
    for (uint32_t b = 0; b < obj->boneCount; ++b) BoneMask_Set(mask, b);
    DObj_CalcSkeleton(obj, mask);
    return matrices_.data();
  }

  fftest::Bytes stream_;
  std::vector<int32_t> entities_;
  std::vector<XAnimTree*> trees_;
  std::vector<std::unique_ptr<XAnimTree>> owned_;
  std::vector<std::vector<uint8_t>> sets_;
  std::vector<DObjBoneMatrix> matrices_;
};

// The point p in the bone's frame taken to model space.
inline std::array<float, 3> Apply(const DObjBoneMatrix& m, std::array<float, 3> p) {
  float r[3];
  DObjBoneMatrix_Rotate(m, p.data(), r);
  return {r[0] + m.trans[0], r[1] + m.trans[1], r[2] + m.trans[2]};
}

}  // namespace animtest

#define EXPECT_VEC3_NEAR(v, x, y, z, tol) \
  do {                                    \
    EXPECT_NEAR((v)[0], (x), (tol));      \
    EXPECT_NEAR((v)[1], (y), (tol));      \
    EXPECT_NEAR((v)[2], (z), (tol));      \
  } while (0)
