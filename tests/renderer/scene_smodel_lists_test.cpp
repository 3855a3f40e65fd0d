// Static-model LOD choice, buckets, draw records, groups and delayed materials decoded back from
// the camera command's lists, with each of its warnings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "database/assets/models.h"
#include "renderer/scene/r_smodel_lighting.h"
#include "renderer/scene/r_smodel_lists.h"
#include "scene_test_world.h"

namespace {

struct Group {
  uint64_t key;
  std::vector<uint16_t> values;
  bool operator==(const Group&) const = default;
};
void PrintTo(const Group& g, std::ostream* os) {
  *os << "{" << std::hex << g.key << std::dec << ":";
  for (uint16_t v : g.values) *os << " " << v;
  *os << "}";
}

std::vector<Group> DecodeGroups(const uint8_t* p, uint32_t bytes) {
  std::vector<Group> out;
  const uint8_t* end = p + bytes;
  while (p < end) {
    uint8_t header[8];
    std::memcpy(header, p, 8);
    const uint32_t count = header[6] + 1u;
    header[6] = 0;
    Group g;
    std::memcpy(&g.key, header, 8);
    for (uint32_t i = 0; i < count; ++i) {
      uint16_t v;
      std::memcpy(&v, p + 8 + 2 * i, 2);
      g.values.push_back(v);
    }
    p += 8 + 2 * count;
    out.push_back(g);
  }
  EXPECT_EQ(p, end);
  return out;
}

uint64_t Key(uint64_t sortIndex, uint64_t lightSet, uint64_t probe) {
  return sortIndex << 32 | lightSet << 16 | probe << 8;
}

TEST(SceneSmodelLists, AppendGroupsAndRoom) {
  uint8_t area[64];
  SmodelList list;
  SmodelDelayedEntry delayed[1];
  list = SmodelList{~0ull, nullptr, 0, area, area, area + sizeof area, delayed, 0, 1, ~0ull};
  R_ResetSceneWarningCounts();
  for (uint16_t v = 0; v < 17; ++v) R_SmodelListAppend(&list, Key(7, 1, 2), v);
  R_SmodelListAppend(&list, Key(8, 1, 2), 99);
  R_SmodelListClose(&list);
  std::vector<uint16_t> sixteen;
  for (uint16_t v = 0; v < 16; ++v) sixteen.push_back(v);
  const std::vector<Group> expected = {{Key(7, 1, 2), sixteen}, {Key(7, 1, 2), {16}}, {Key(8, 1, 2), {99}}};
  EXPECT_EQ(DecodeGroups(area, static_cast<uint32_t>(list.pos - area)), expected);
  // 40 + 10 + 10 bytes used: a new group needs 10, a further value of the same group 2.
  R_SmodelListAppend(&list, Key(9, 0, 0), 1);
  EXPECT_EQ(R_GetSceneWarningCount(17), 1u);
  EXPECT_EQ(list.groupHeader, nullptr);
  R_SmodelListAppend(&list, Key(8, 1, 2), 5);  // the group was forgotten: a new header does not fit
  EXPECT_EQ(R_GetSceneWarningCount(17), 2u);
}

class SmodelCamera : public ::testing::Test {
 protected:
  static constexpr uint32_t kModels = 300;
  SceneTestWorld w{1, kModels};
  XModel model{};
  XModel skipModel{};
  Material* handles[3];

  void SetUp() override {
    // Two levels: 0 below 100 units, 1 below 1000 (then culled); surfaces: sort 5 (the reference
    // material, kind 0), sort 3 (kind 1), sort 9 (kind 8: not in camera lists).
    for (int i = 0; i < 3; ++i) handles[i] = w.MaterialAt(i == 0 ? 5 : i == 1 ? 3 : 9);
    w.SetMaterialDrawList(5, 0);
    w.SetMaterialDrawList(3, 1);
    w.SetMaterialDrawList(9, 8);
    model.numLods = 2;
    model.lodInfo[0] = {100.0f, 3, 0, nullptr, {}, nullptr};
    model.lodInfo[1] = {1000.0f, 1, 0, nullptr, {}, nullptr};
    model.materialHandles = handles;
    skipModel = model;
    skipModel.flags = XMODEL_FLAG_DEFAULT_SURFACES;
    w.frame->lod = {{0, 0, 0}, 1.0f, 0.0f, 1.0f};
    R_SetSmodelLightingAllocForTest(nullptr);
    // Room in the lighting atlas for every model placed here.
    *R_GetStaticModelLighting() = StaticModelLighting{};
    R_GetStaticModelLighting()->capacity = 4096;
    R_GetStaticModelLighting()->nextFreshSlot = 1;
  }
  void TearDown() override {
    R_SetSmodelLightingAllocForTest(nullptr);
    *R_GetStaticModelLighting() = StaticModelLighting{0, 1};
  }

  StaticModelInst& Place(uint32_t n, float x, uint16_t cullDist = 0, uint16_t lightSet = 1, uint8_t probe = 2) {
    StaticModelInst& inst = w.insts[n];
    inst = StaticModelInst{};
    inst.origin[0] = x;
    inst.scale = 1.0f;
    inst.model = &model;
    inst.cullDist = cullDist;
    inst.lightSet = lightSet;
    inst.probe = probe;
    inst.instanceWord2 = 0;  // not instanceable
    w.SetSmodelVisible(0, n);
    return inst;
  }
  std::vector<Group> Region(int region, int slot) {
    const SmodelListSlot& s = w.view.regions[region].smodels[slot];
    return DecodeGroups(s.list, s.byteCount);
  }
  // The instances of the draw record a batch value names.
  std::vector<uint16_t> Record(int region, int slot, uint16_t value) {
    const uint8_t* rec = w.view.regions[region].smodels[slot].drawPool + value / 4;
    uint16_t count;
    std::memcpy(&count, rec + 8, 2);
    std::vector<uint16_t> out(count);
    std::memcpy(out.data(), rec + 10, 2 * count);
    return out;
  }
};

TEST_F(SmodelCamera, LevelsBucketsAndCulling) {
  Place(0, 50);
  Place(1, 500);
  Place(2, 5000);             // beyond the last level: culled by the model
  Place(3, 60, 50);           // beyond its cull distance
  Place(4, 70).model = &skipModel;
  Place(5, 80);
  w.SetSmodelVisible(1, 5);   // seen by a sun partition: kind 0 stays in region 0
  R_AddStaticModelsCamera(&w.view);
  for (uint32_t n : {2u, 3u, 4u}) EXPECT_FALSE(w.SmodelVisible(0, n)) << n;
  for (uint32_t n : {0u, 1u, 5u}) EXPECT_TRUE(w.SmodelVisible(0, n)) << n;

  // Region 0 (opaque): the sun-visible level-0 bucket. Region 1 (lightmap): kind 0 of buckets
  // without sun visibility: level 0 {0}, level 1 {1}. Region 14 (decal): kind 1 delayed and
  // sorted.
  auto r0 = Region(0, 0);
  ASSERT_EQ(r0.size(), 1u);
  EXPECT_EQ(r0[0].key, Key(5, 1, 2));
  EXPECT_EQ(Record(0, 0, r0[0].values[0]), std::vector<uint16_t>{5});
  auto r1 = Region(1, 0);
  ASSERT_EQ(r1.size(), 1u);
  ASSERT_EQ(r1[0].values.size(), 2u);
  EXPECT_EQ(Record(1, 0, r1[0].values[0]), std::vector<uint16_t>{0});
  EXPECT_EQ(Record(1, 0, r1[0].values[1]), std::vector<uint16_t>{1});
  EXPECT_EQ(r1[0].values[0] % 4, 0);  // surface 0 of its record
  auto decal = Region(14, 0);
  ASSERT_EQ(decal.size(), 1u);
  EXPECT_EQ(decal[0].key, Key(3, 1, 2));
  EXPECT_EQ(decal[0].values.size(), 2u);  // level 0's surface 1 of both level-0 records
  EXPECT_TRUE(Region(15, 0).empty());
  EXPECT_TRUE(Region(0, 1).empty());
}

TEST_F(SmodelCamera, FullBucketFlushesAtOnceAndKeyChangesFlush) {
  for (uint32_t n = 0; n < 129; ++n) Place(n, 10);
  Place(129, 10, 0, 7, 2);  // another light set: a new batch
  R_AddStaticModelsCamera(&w.view);
  auto r1 = Region(1, 0);
  ASSERT_EQ(r1.size(), 2u);
  EXPECT_EQ(r1[0].key, Key(5, 1, 2));
  ASSERT_EQ(r1[0].values.size(), 2u);
  EXPECT_EQ(Record(1, 0, r1[0].values[0]).size(), 128u);
  EXPECT_EQ(Record(1, 0, r1[0].values[1]), std::vector<uint16_t>{128});
  EXPECT_EQ(r1[1].key, Key(5, 7, 2));
  // The lights of both batches are marked: single lights past the (empty) table.
  EXPECT_NE(w.frame->usedLightBits[0].load() & (1u << 1), 0u);
  EXPECT_NE(w.frame->usedLightBits[0].load() & (1u << 7), 0u);
}

TEST_F(SmodelCamera, InstancingNeedsTheThreshold) {
  Place(0, 10).instanceWord2 = -1;  // alone in an instanceable bucket: below the threshold of 2
  Place(1, 500).instanceWord2 = -1;
  Place(2, 510).instanceWord2 = -1;
  R_AddStaticModelsCamera(&w.view);
  auto plain = Region(1, 0);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(Record(1, 0, plain[0].values[0]), std::vector<uint16_t>{0});
  auto instanced = Region(1, 1);
  ASSERT_EQ(instanced.size(), 1u);
  EXPECT_EQ(Record(1, 1, instanced[0].values[0]), (std::vector<uint16_t>{1, 2}));
}

TEST_F(SmodelCamera, Warnings) {
  // 15: the lighting cache refuses the instance, which loses its bit.
  Place(0, 10);
  R_SetSmodelLightingAllocForTest([](StaticModelInst*, uint32_t) { return false; });
  R_AddStaticModelsCamera(&w.view);
  EXPECT_EQ(R_GetSceneWarningCount(15), 1u);
  EXPECT_FALSE(w.SmodelVisible(0, 0));
  R_SetSmodelLightingAllocForTest(nullptr);

  // 16: the frame's draw pool is spent (at set-up and at the record); 17: its list pool is spent
  // (at set-up, at the direct append and at the delayed one).
  const struct {
    uint32_t drawUsed, listUsed;
    uint32_t w16, w17;
  } cases[] = {{R_SMODEL_DRAW_POOL_BYTES - 100, 0, 2, 0}, {0, R_SMODEL_LIST_POOL_BYTES - 1000, 0, 3}};
  for (const auto& c : cases) {
    R_ResetFramePools(w.frame.get());
    R_ResetSceneWarningCounts();
    w.view = SceneView{};
    w.frame->smodelDrawUsed = c.drawUsed;
    w.frame->smodelListUsed = c.listUsed;
    Place(0, 10);
    R_AddStaticModelsCamera(&w.view);
    EXPECT_EQ(R_GetSceneWarningCount(16), c.w16);
    EXPECT_EQ(R_GetSceneWarningCount(17), c.w17);
  }
}

TEST_F(SmodelCamera, DelayedArrayFull) {
  // 129 batches (a light set each) of one instance: 129 delayed decal surfaces in a kind-1 list
  // of 128 entries; its 1,024-byte area then holds 102 single-value groups.
  for (uint32_t n = 0; n < 129; ++n) Place(n, 10, 0, static_cast<uint16_t>(n));
  R_AddStaticModelsCamera(&w.view);
  EXPECT_EQ(R_GetSceneWarningCount(18), 1u);
  auto decal = Region(14, 0);
  EXPECT_EQ(decal.size(), 102u);
  EXPECT_EQ(R_GetSceneWarningCount(17), 128u - 102u);
  for (size_t i = 1; i < decal.size(); ++i) EXPECT_LT(decal[i - 1].key, decal[i].key);
}

}  // namespace

namespace {

TEST(SceneSmodelLists, DelayedEntriesUpToAKeyMoveSorted) {
  uint8_t area[128];
  SmodelDelayedEntry delayed[8];
  SmodelListSet set{};
  set.kindCount = 1;
  for (int inst = 0; inst < 2; ++inst)
    set.lists[0][inst] = SmodelList{~0ull, nullptr, 0, area + 64 * inst, area + 64 * inst, area + 64 * inst + 64,
                                    delayed + 4 * inst, 0, 4, ~0ull};
  SmodelList& list = set.lists[0][0];
  const uint64_t keys[] = {Key(9, 0, 0), Key(2, 0, 0), Key(5, 0, 0), Key(2, 0, 0)};
  const uint16_t values[] = {1, 7, 3, 4};
  for (int i = 0; i < 4; ++i) {
    list.delayed[i] = {static_cast<uint64_t>(values[i]) << 48, keys[i]};
    list.minDelayed = std::min(list.minDelayed, keys[i]);
  }
  list.delayedCount = 4;
  R_SmodelFlushDelayed(&set, 0, Key(5, 0, 0));
  R_SmodelListClose(&list);
  // Key 2 with values 4 then 7 (ties by value), then key 5; key 9 stays delayed.
  const std::vector<Group> expected = {{Key(2, 0, 0), {4, 7}}, {Key(5, 0, 0), {3}}};
  EXPECT_EQ(DecodeGroups(list.start, static_cast<uint32_t>(list.pos - list.start)), expected);
  ASSERT_EQ(list.delayedCount, 1u);
  EXPECT_EQ(list.minDelayed, Key(9, 0, 0));
  EXPECT_EQ(set.lists[0][1].pos, set.lists[0][1].start);
}

TEST_F(SmodelCamera, HeatMapViewKeysAndWarning) {
  // The reference material has the heat-map technique: its key's light-set and probe parts
  // become 255; an instance whose own parts are both 255 already is reported.
  alignas(8) uint8_t techniqueSet[16 + 8 * 102] = {};
  const void* technique = techniqueSet;
  std::memcpy(techniqueSet + 16 + 8 * 101, &technique, sizeof technique);
  const void* setPtr = techniqueSet;
  std::memcpy(w.MaterialBytes(5) + MATERIAL_TECHNIQUE_SET_OFFSET, &setPtr, sizeof setPtr);
  Place(0, 10, 0, 1, 2);
  Place(1, 10, 0, 255, 255);
  w.view.flags = 1;
  R_AddStaticModelsCamera(&w.view);
  auto r1 = Region(1, 0);
  ASSERT_EQ(r1.size(), 1u);
  EXPECT_EQ(r1[0].key, Key(5, 255, 255));
  EXPECT_EQ(r1[0].values.size(), 2u);
  EXPECT_EQ(R_GetSceneWarningCount(83), 1u);
  // The decal material has no such technique: its keys keep the instances' own parts.
  auto decal = Region(14, 0);
  ASSERT_EQ(decal.size(), 2u);
  EXPECT_EQ(decal[0].key, Key(3, 1, 2));
  EXPECT_EQ(decal[1].key, Key(3, 255, 255));
}

TEST(SceneRegions, NamesByIndex) {
  const struct {
    int index;
    const char* name;
  } cases[] = {{0, "opaque"},          {12, "lightmap"},         {13, "opaque1"},       {21, "emissive"},
               {25, "spot shadow 3"},  {26, "spot shadow 0 cached"}, {38, "sun 0 cached 8"}, {39, "sun 1 cached 0"},
               {48, "opaque prepass"}, {60, "lightmap prepass"}, {63, "trans prepass"}, {64, "other"}};
  for (const auto& c : cases) EXPECT_STREQ(g_drawRegionNames[c.index], c.name) << c.index;
  SceneView view{};
  EXPECT_EQ(R_RegionDrawList(&view, 47), &view.regions[47]);
  EXPECT_EQ(R_RegionDrawList(&view, 48), &view.regions[0]);
  EXPECT_EQ(R_RegionDrawList(&view, 63), &view.regions[15]);
  EXPECT_EQ(R_RegionDrawList(&view, 64), nullptr);
  EXPECT_EQ(R_RegionDrawList(&view, -1), nullptr);
}

}  // namespace
