// Technique selection from a batch's material key and technique type, and the light-set state
// of the code-constant source.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "common/fixture_resets.h"
#include "core/dvar.h"
#include "core/dvar_test_fixture.h"
#include "database/assets/materials.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/backend/r_technique.h"
#include "renderer/scene/r_scene.h"

namespace {

// Owns the materials of one test with their sets and techniques. The service functions reach it
// through g_world, which is valid only between SetUp and TearDown.
struct World {
  std::vector<std::unique_ptr<Material>> materials;
  std::vector<std::unique_ptr<TechniqueSet>> sets;
  std::vector<std::unique_ptr<uint8_t[]>> techniques;
  Material* depthMaterial = nullptr;
  std::map<const Material*, bool> defaultDepth;
};
World* g_world;

const Material* BySort(uint32_t s) { return s < g_world->materials.size() ? g_world->materials[s].get() : nullptr; }
// The map's operator[] adds a missing material as false, so a test lists only those that use the
// default depth material.
bool DefaultDepth(const Material* m) { return g_world->defaultDepth[m]; }
uint8_t FirstPass(const Material*, int32_t) { return 0; }
bool PassDraws(const Material*, uint32_t) { return true; }
TechniqueServices g_services = {BySort, DefaultDepth, FirstPass, PassDraws, nullptr, false};

class Techniques : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    R_RegisterRendererDvarsOnce();
    g_world = &world_;
    // g_services is a global that one test changes, so the default depth material is cleared for
    // each test.
    g_services.defaultDepthMaterial = nullptr;
    R_SetTechniqueServicesForTest(&g_services);
    source_ = std::make_unique<CodeConstantSource>();
    state_ = std::make_unique<DeviceStateCache>();
    lights_.litTechniques = litTable_;
    lights_.litTechniqueCount = 16;
    source_->viewLights = &lights_;
    // Each of the 16 light sets leads to technique 12, so a result of 12 for type 7 shows that the
    // choice went through this table.
    for (uint16_t& t : litTable_) t = 12;
  }
  void TearDown() override {
    R_SetTechniqueServicesForTest(nullptr);
    // Also serves the derived light-set fixture, whose records are members and would otherwise be
    // pointed to after they are gone.
    R_SetTechniqueLightSets(nullptr, 0, 0);
    g_world = nullptr;
    QzTest_ForgetRendererSettings();
    DvarFixture::TearDown();
  }
  // A material (sort index = its number) with techniques {number: (flags, passes)}; depth mode
  // in sort-key bits 46..47.
  uint32_t AddMaterial(std::map<int32_t, std::pair<uint16_t, uint16_t>> techniques, uint32_t depthMode = 1) {
    world_.materials.push_back(std::make_unique<Material>());
    world_.sets.push_back(std::make_unique<TechniqueSet>());
    Material* m = world_.materials.back().get();
    const uint64_t key = static_cast<uint64_t>(depthMode) << 46;
    // The sort key is the 64-bit word 8 bytes into data8.
    std::memcpy(m->data8 + 8, &key, 8);
    m->techniqueSet = world_.sets.back().get();
    for (auto& [n, fp] : techniques) {
      world_.techniques.push_back(std::make_unique<uint8_t[]>(sizeof(MaterialTechnique) + 72));
      auto* t = reinterpret_cast<MaterialTechnique*>(world_.techniques.back().get());
      t->flags = fp.first;
      t->passCount = fp.second;
      m->techniqueSet->techniques[n] = t;
    }
    return static_cast<uint32_t>(world_.materials.size() - 1);
  }
  // Builds the batch key with the material in the low bits, the light set from bit 32 and the kind
  // from bit 48, and returns the chosen technique or -1 when the batch is refused.
  int32_t Select(uint32_t material, int32_t type, uint32_t kind, uint64_t bits = 0, uint32_t lightSet = 0) {
    const uint64_t key = material | bits | static_cast<uint64_t>(lightSet) << 32 | static_cast<uint64_t>(kind) << 48;
    const BatchBlock block{type, &lighting_, {}, 0};
    const BatchDrawArgs args{{source_.get(), state_.get()}, &block, type};
    // Cleared first, so that the check below proves a refused batch left the cached material
    // alone.
    state_->material = nullptr;
    if (!R_SelectBatchTechnique(&args, key)) {
      EXPECT_EQ(state_->material, nullptr);
      return -1;
    }
    return state_->techniqueType;
  }

  World world_;
  std::unique_ptr<CodeConstantSource> source_;
  std::unique_ptr<DeviceStateCache> state_;
  ViewLightData lights_{};
  uint16_t litTable_[16];
  LightingParams lighting_{1};
};

constexpr uint64_t kAlternate = 1ull << 14;
constexpr uint64_t kForced = 1ull << 16;

// Each row gives one key and type and the technique it must end in. The rows share one source and
// cache, and none of them may set a code constant, because the last check depends on the state
// before and after that.
TEST_F(Techniques, KeyAndTypeChooseTheTechnique) {
  // No flags and one pass: a technique that can be drawn with no further condition.
  const std::pair<uint16_t, uint16_t> plain{0, 1};
  // Technique 20 is there with a pass, but its flag 0x1 makes the selection refuse it.
  const uint32_t a = AddMaterial({{0, plain}, {1, plain}, {103, plain}, {104, plain}, {206, plain}, {12, plain},
                                  {99, plain}, {115, plain}, {100, plain}, {101, plain}, {20, {0x1, 1}}});
  const uint32_t b = AddMaterial({{0, plain}, {103, plain}, {1, plain}}, 2);  // never in depth passes
  const uint32_t c = AddMaterial({{0, {0, 0}}, {2, {0x10, 1}}});              // depth without passes
  struct Case {
    uint32_t material;
    int32_t type;
    uint32_t kind;
    uint64_t bits;
    uint32_t lightSet;
    int32_t expected;  // -1: refused
  };
  // Kind 5 adds 103 to the type, so 0 becomes 103 and 1 becomes 104, and the alternate bit adds
  // 206. Type 7 goes through the light table to 12, kind 3 moves that to 12 + 103 = 115, and the
  // forced bit gives 99 instead. Type 33 has no technique in material a and is refused.
  const Case cases[] = {
      {a, 0, 0, 0, 0, 0},          {a, 0, 5, 0, 0, 103},        {a, 0, 0, kAlternate, 0, 206},
      // 103 + 206 lies past the technique table: the alternate is never found there.
      {a, 0, 5, kAlternate, 0, 103},
      {b, 0, 0, 0, 0, -1},         {b, 1, 0, 0, 0, 1}, {a, 1, 5, 0, 0, 104},
      {a, 100, 8, 0, 0, 101},      {a, 100, 0, 0, 0, 100},      {a, 7, 0, 0, 2, 12},
      {a, 7, 0, kForced, 2, 99},   {a, 7, 3, 0, 2, 115},        {a, 12, 0, 0, 0, 12},
      {a, 12, 0, kForced, 0, 99},  {a, 20, 0, 0, 0, -1},        {a, 33, 0, 0, 0, -1},
      {c, 0, 0, 0, 0, -1},         {c, 2, 0, 0, 0, -1},
  };
  for (const Case& k : cases)
    EXPECT_EQ(Select(k.material, k.type, k.kind, k.bits, k.lightSet), k.expected)
        << "material " << k.material << " type " << k.type << " kind " << k.kind << " bits " << k.bits;
  // Technique 2 that needs code constants draws once one of them has been set.
  source_->constantVersions[45] = 1;
  EXPECT_EQ(Select(c, 2, 0), 2);
}

TEST_F(Techniques, DepthMaterialsAndOverrides) {
  // Depth mode 0 together with the default-depth mark makes the depth pass swap the material:
  // technique 0 is still chosen, but the cached material is the shared depth one.
  const uint32_t a = AddMaterial({{0, {0, 1}}}, 0);
  const uint32_t depth = AddMaterial({{0, {0, 1}}, {103, {0, 1}}});
  world_.defaultDepth[world_.materials[a].get()] = true;
  // Set after the services were registered; this works because they are held by pointer.
  g_services.defaultDepthMaterial = world_.materials[depth].get();
  EXPECT_EQ(Select(a, 0, 0), 0);
  EXPECT_EQ(state_->material, world_.materials[depth].get());
  // Technique flag 0x20 turns the projection override on.
  const uint32_t o = AddMaterial({{12, {0x20, 1}}});
  EXPECT_EQ(Select(o, 12, 0), 12);
  EXPECT_EQ(state_->techniqueFlags, 1);
  EXPECT_EQ(source_->flags & 1u, 1u);
}

// Adds light sets, lights and shadow records to the technique fixture. Lights 3 and 11 are marked
// as shadowed; the other lights used here are not, so each test can pick a set with or without
// shadows. The matrices differ in their first element, which shows what record a slot was filled
// from.
class LightSets : public Techniques {
 protected:
  void SetUp() override {
    Techniques::SetUp();
    // The lights of the set, four at most, then how many are used.
    records_[1] = {{3, 0, 0, 0}, 1, 0};
    records_[2] = {{3, 5, 0, 0}, 2, 0};
    records_[3] = {{1, 2, 4, 0}, 3, 0};
    records_[4] = {{0, 0, 0, 0}, 0, 0};
    // Five records cover ids 0 to 4. Ids from 5 on stand for single lights counted from 10, so id
    // 6 is 10 + (6 - 5) = 11.
    R_SetTechniqueLightSets(records_, 5, 10);  // id 6 is light 11
    shadowed_[0] = 1u << 3 | 1u << 11;
    // Light 3 is of kind 0 and uses shadow record 1. Light 11 is of kind 1 and has no record
    // index, so it falls to the fixed shadow.
    lightRecords_[3] = {0, 1};
    lightRecords_[11] = {1, -1};
    for (int i = 0; i < 2; ++i) shadowRecs_[i].matrix[0][0] = 100.0f + i;
    fixed_.matrix[0][0] = 7.0f;
    lights_.shadowedLights = shadowed_;
    lights_.lights = lightRecords_;
    lights_.lightCount = 16;
    lights_.shadows = shadowRecs_;
    lights_.shadowCount = 2;
    lights_.fixedShadow = &fixed_;
    // -1 means no light is bound, so the first shadowed light counts as a change, even light 0.
    for (int32_t& b : source_->boundShadowLight) b = -1;
  }
  // The group's version rises when the slot's matrix is set or dropped; an equal number before and
  // after means the slot was left alone.
  uint16_t Version(int32_t slot) const { return source_->groupVersions[CODE_MATRIX_INPUT_0 + slot]; }
  LightSetRecord records_[5] = {};
  uint32_t shadowed_[1] = {};
  LightRecord lightRecords_[16] = {};
  ShadowRecord shadowRecs_[2] = {};
  ShadowRecord fixed_{};
};

TEST_F(LightSets, SlotsTakeTheShadowMatricesOfTheirLights) {
  R_SetLightSet(source_.get(), 1, false, false, &lighting_);
  // Set 1 holds light 3, whose shadow record 1 has 100 + 1 in its first element.
  EXPECT_FLOAT_EQ(source_->inputMatrices[0].m[0][0], 101.0f);
  EXPECT_EQ(source_->boundShadowLight[0], 3);
  const uint16_t v = Version(0);
  // The same set again, then with a changed light-scale flag: the slot already holds light 3.
  R_SetLightSet(source_.get(), 1, false, false, &lighting_);
  R_SetLightSet(source_.get(), 1, true, false, &lighting_);
  EXPECT_EQ(Version(0), v);
  // The new flag has to reach lightFlags although the matrix was not bound again.
  EXPECT_EQ(source_->lightFlags & 0x2, 0x2);
  // A single light past the table, of kind 1: the fixed shadow record.
  R_SetLightSet(source_.get(), 6, true, false, &lighting_);
  EXPECT_FLOAT_EQ(source_->inputMatrices[0].m[0][0], 7.0f);
  EXPECT_EQ(source_->lastLightCount, 1u);
  // Without the shadow switch no matrix is bound.
  const LightingParams off{0};
  R_SetLightSet(source_.get(), 2, true, false, &off);
  // Still 11 from the call before: with shadows off the slot is not touched, while the list of
  // last lights does move on to 3 and 5.
  EXPECT_EQ(source_->boundShadowLight[0], 11);
  EXPECT_EQ(source_->lastLights[0], 3);
  EXPECT_EQ(source_->lastLights[1], 5);
  EXPECT_EQ(source_->lastLights[2], 0);
  // Three lights, none shadowed: every slot's group is raised, the fourth too.
  const uint16_t before[4] = {Version(0), Version(1), Version(2), Version(3)};
  // Lights 1, 2 and 4 are not in the shadow mask, so the slots are dropped, not filled.
  R_SetLightSet(source_.get(), 3, true, false, &lighting_);
  for (int32_t s = 0; s < 4; ++s) EXPECT_EQ(Version(s), before[s] + 1) << s;
  // Light set 0 changes nothing.
  R_SetLightSet(source_.get(), 0, false, true, &lighting_);
  // Still 3, from the call before.
  EXPECT_EQ(source_->lastLightSet, 3u);
}

TEST_F(LightSets, SharedLights) {
  struct Case {
    uint32_t a, b;
    bool shared;
  };
  // Equal ids count as shared without a look at the lights, so the empty set 4 shares with itself
  // but not with set 1. Sets 1 and 2 both hold light 3, and the answer is the same in either
  // order.
  const Case cases[] = {{4, 4, true}, {1, 2, true}, {1, 3, false}, {0, 1, false}, {4, 1, false}, {2, 1, true}};
  for (const Case& c : cases) EXPECT_EQ(R_LightSetsShareLight(c.a, c.b), c.shared) << c.a << "," << c.b;
}

TEST_F(Techniques, SetIfChangedAndTheVendorPath) {
  EXPECT_TRUE(R_SetModelLightingValue(source_.get(), 0.5f));
  EXPECT_FALSE(R_SetModelLightingValue(source_.get(), 0.5f));
  // NaN is not equal to itself, so setting it counts as a change each time, even twice in a row.
  EXPECT_TRUE(R_SetModelLightingValue(source_.get(), std::nanf("")));
  EXPECT_TRUE(R_SetModelLightingValue(source_.get(), std::nanf("")));
  EXPECT_TRUE(R_SetModelLightingId(source_.get(), 3));
  EXPECT_FALSE(R_SetModelLightingId(source_.get(), 3));
  struct Case {
    bool nvidia;
    int32_t count;
    bool amd;
    bool path;
  };
  // The path needs its vendor flag, a GPU count of at least 1 and the other vendor's flag off;
  // each of the last three rows breaks one of these.
  const Case cases[] = {{true, 1, false, true}, {true, 0, false, false}, {false, 1, false, false}, {true, 2, true, false}};
  for (const Case& c : cases) {
    // All three dvars are set for each row, so nothing carries over from the row before.
    Dvar_SetBoolWithSource(r_nvidiaGPU, c.nvidia, DVAR_SOURCE_INTERNAL);
    Dvar_SetIntWithSource(r_nvidiaGPUCount, c.count, DVAR_SOURCE_INTERNAL);
    Dvar_SetBoolWithSource(r_amdGPU, c.amd, DVAR_SOURCE_INTERNAL);
    EXPECT_EQ(R_UseNvidiaPath(), c.path);
  }
}

}  // namespace
