// Release of the device objects kept in asset records and world data, the material lookups and
// the technique queries, over records built in the test.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "common/error_trap.h"
#include "database/asset_types.h"
#include "database/assets/materials.h"
#include "database/assets/models.h"
#include "database/assets/world.h"
#include "renderer/scene/r_asset_data.h"
#include "renderer/scene/r_device_objects.h"
#include "renderer/scene/r_light_cache.h"
#include "renderer/scene/r_scene.h"
#include "renderer/scene/r_smodel_lighting.h"
#include "renderer/scene/r_world.h"

namespace {

// Device objects that log their releases by id.
std::vector<int32_t> g_released;

// ReleaseLogged casts a DeviceObject pointer straight back to this struct, so base has to remain
// the first member.
struct LoggedObject {
  DeviceObject base;
  int32_t id;
};
// Only logs the id and frees nothing, so a second release of the same object would show up as a
// repeated id instead of a crash. Every object given kLogged must really be a LoggedObject.
void ReleaseLogged(DeviceObject* object) { g_released.push_back(reinterpret_cast<LoggedObject*>(object)->id); }
const DeviceObjectFunctions kLogged = {&ReleaseLogged};

// Gives tests device objects whose release can be observed. The fixture owns the objects through
// objects_, records hold plain pointers to them, and the order of ids in g_released is the order
// of the release calls.
class AssetRelease : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    // The log is a global shared by the tests, so ids left by an earlier one would break the exact
    // comparisons.
    g_released.clear();
  }
  void TearDown() override {
    // A test may have registered a world that is a local of its body and is gone by now, so the
    // pointer is dropped before the base teardown runs.
    R_SetWorldInUseForTest(nullptr);
    ErrorTrapFixture::TearDown();
  }
  // Each object has its own heap allocation, so the returned address stays valid when objects_
  // grows.
  DeviceObject* Object(int32_t id) {
    objects_.push_back(std::make_unique<LoggedObject>(LoggedObject{{&kLogged}, id}));
    return &objects_.back()->base;
  }
  std::vector<std::unique_ptr<LoggedObject>> objects_;
};

TEST_F(AssetRelease, ModelSurfacesRowReleasesTenObjectsPerSurfaceInOrder) {
  XSurface surfaces[2] = {};
  for (int32_t s = 0; s < 2; ++s) {
    // Listed in the order the handler is expected to release them, not grouped by kind:
    // indexBufferView comes last, well after indexBuffer. The position in this list becomes the
    // last digit of the id.
    DeviceObject** slots[] = {&surfaces[s].vb0,          &surfaces[s].vb0View,          &surfaces[s].indexBuffer,
                              &surfaces[s].vbLmap,       &surfaces[s].vbLmapView,       &surfaces[s].tensionAccumBuffer,
                              &surfaces[s].tensionAccumView, &surfaces[s].tensionDataBuffer,
                              &surfaces[s].tensionDataView,  &surfaces[s].indexBufferView};
    // Surface 0 gets ids 0 to 9 and surface 1 gets 100 to 109, except that its vbLmap is null. Id
    // 103 therefore never exists, and the handler has to step over the gap and go on with 104.
    for (int32_t i = 0; i < 10; ++i) *slots[i] = (s == 1 && i == 3) ? nullptr : Object(100 * s + i);
  }
  XModelSurfs surfs{};
  surfs.surfs = surfaces;
  surfs.numsurfs = 2;
  XAssetHeader header;
  header.modelSurfs = &surfs;
  DB_XAssetReleaseFuncs[ASSET_TYPE_XMODELSURFS](header);
  std::vector<int32_t> expected;
  for (int32_t s = 0; s < 2; ++s)
    for (int32_t i = 0; i < 10; ++i)
      if (!(s == 1 && i == 3)) expected.push_back(100 * s + i);
  EXPECT_EQ(g_released, expected);
  EXPECT_EQ(surfaces[0].indexBufferView, nullptr);
  EXPECT_EQ(surfaces[1].vb0, nullptr);

  g_released.clear();
  DB_XAssetReleaseFuncs[ASSET_TYPE_XMODELSURFS](header);  // all cleared: nothing twice
  surfs.numsurfs = 0;
  // A live object sits in surface 0 while the count is zero, so a handler that ignored numsurfs
  // would log 7.
  surfaces[0].vb0 = Object(7);
  DB_XAssetReleaseFuncs[ASSET_TYPE_XMODELSURFS](header);  // no surfaces: nothing visited
  EXPECT_TRUE(g_released.empty());
}

TEST_F(AssetRelease, MaterialShaderAndDeclRowsReleaseTheirObjects) {
  MaterialTechniqueData records[2] = {};
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t i = 0; i < 4; ++i) records[r].resources[i] = Object(10 * r + i);
  Material material{};
  material.techniqueData = records;
  material.techniqueDataCount = 2;
  XAssetHeader header;
  header.material = &material;
  DB_XAssetReleaseFuncs[ASSET_TYPE_MATERIAL](header);
  EXPECT_EQ(g_released, (std::vector<int32_t>{0, 1, 2, 3, 10, 11, 12, 13}));
  for (const auto& r : records)
    for (DeviceObject* o : r.resources) EXPECT_EQ(o, nullptr);

  g_released.clear();
  records[0].resources[0] = Object(99);
  material.techniqueDataCount = 0;  // no record is visited
  DB_XAssetReleaseFuncs[ASSET_TYPE_MATERIAL](header);
  EXPECT_TRUE(g_released.empty());

  ComputeShader cs{};
  VertexShader vs{};
  HullShader hs{};
  DomainShader ds{};
  PixelShader ps{};
  // Pairs each shader type with its record and the address of that record's object field, so one
  // loop can fill, release and check all five types.
  struct {
    XAssetType type;
    void* shader;
    DeviceObject** object;
  } shaders[] = {{ASSET_TYPE_COMPUTESHADER, &cs, &cs.object},
                 {ASSET_TYPE_VERTEXSHADER, &vs, &vs.object},
                 {ASSET_TYPE_HULLSHADER, &hs, &hs.object},
                 {ASSET_TYPE_DOMAINSHADER, &ds, &ds.object},
                 {ASSET_TYPE_PIXELSHADER, &ps, &ps.object}};
  int32_t id = 200;
  for (auto& s : shaders) {
    *s.object = Object(id);
    header.data = s.shader;
    DB_XAssetReleaseFuncs[s.type](header);
    // The log is not cleared between types, so only its last entry is compared. The ids run from
    // 200 for the compute shader to 204 for the pixel shader.
    EXPECT_EQ(g_released.back(), id++) << s.type;
    EXPECT_EQ(*s.object, nullptr);
  }

  g_released.clear();
  auto decl = std::make_unique<VertexDecl>();
  std::memset(decl.get(), 0, sizeof(VertexDecl));
  // Filling just the first and last layouts shows that the handler covers the whole array and
  // passes over the null entries between them.
  decl->layouts[0] = Object(300);
  decl->layouts[VERTEX_DECL_LAYOUT_COUNT - 1] = Object(301);
  header.vertexDecl = decl.get();
  DB_XAssetReleaseFuncs[ASSET_TYPE_VERTEXDECL](header);
  EXPECT_EQ(g_released, (std::vector<int32_t>{300, 301}));
  EXPECT_EQ(decl->layouts[VERTEX_DECL_LAYOUT_COUNT - 1], nullptr);
}

TEST_F(AssetRelease, StaticModelBuffersOfTheWorldInUse) {
  StaticModelLighting* lighting = R_GetStaticModelLighting();
  // The lighting state and the slot counter outlive this test, so both are saved here and put back
  // at the end.
  const StaticModelLighting savedLighting = *lighting;
  const int32_t savedSlot = R_GetModelLightCacheObjects()->nextStaticModelSlot;
  R_GetModelLightCacheObjects()->nextStaticModelSlot = 9;
  lighting->nextFreshSlot = 9;
  R_ReleaseStaticModelBuffers();  // no world: nothing, not even the counter
  EXPECT_EQ(R_GetModelLightCacheObjects()->nextStaticModelSlot, 9);
  EXPECT_EQ(lighting->nextFreshSlot, 9u);

  auto world = std::make_unique<GfxMap>();
  std::memset(world.get(), 0, sizeof(GfxMap));
  DeviceObject* first[2] = {Object(1), nullptr};
  DeviceObject* second[2] = {Object(2), Object(3)};
  auto* bytes = reinterpret_cast<uint8_t*>(world.get());
  uint32_t count = 2;
  DeviceObject** a = first;
  DeviceObject** b = second;
  // The fields are written by byte offset: a 4-byte model count at 2208, then the two array
  // pointers at 2408 and 2416. The pointers lead to the local arrays, which is why the cleared
  // entries can be checked there afterwards.
  std::memcpy(bytes + 2208, &count, 4);
  std::memcpy(bytes + 2208 + 200, &a, 8);
  std::memcpy(bytes + 2208 + 208, &b, 8);
  R_SetWorldInUseForTest(world.get());
  R_ReleaseStaticModelBuffers();
  // Model 0 gives 1 and then 2; model 1 has null in the first array and gives only 3.
  EXPECT_EQ(g_released, (std::vector<int32_t>{1, 2, 3}));  // per model: first array, then second
  EXPECT_EQ(R_GetModelLightCacheObjects()->nextStaticModelSlot, 1);
  EXPECT_EQ(first[0], nullptr);
  EXPECT_EQ(second[1], nullptr);

  // The next static model to be lit takes slot 1 again, not one past the torn-down world's.
  lighting->capacity = 16;
  StaticModelInst inst{};
  EXPECT_TRUE(R_AllocStaticModelLightingSlot(&inst, 0));
  EXPECT_EQ(inst.lightingSlot, 2);  // slot 1, stored + 1
  *lighting = savedLighting;
  R_GetModelLightCacheObjects()->nextStaticModelSlot = savedSlot;
}

TEST_F(AssetRelease, LightingCacheObjectsAreForgottenNotReleased) {
  ModelLightCacheObjects* cache = R_GetModelLightCacheObjects();
  // The fixture still owns these objects, so dropping the cache's pointers without a release leaks
  // nothing here.
  cache->deviceObjects[0] = Object(1);
  cache->deviceObjects[2] = Object(2);
  int atlas = 0;
  cache->atlas = &atlas;
  R_ForgetLightingCacheObjects();
  EXPECT_TRUE(g_released.empty());
  for (DeviceObject* o : cache->deviceObjects) EXPECT_EQ(o, nullptr);
  EXPECT_EQ(cache->atlas, nullptr);
}

TEST(MaterialQueries, DefaultMaterialTest) {
  // Only the addresses of these ints matter. They stand in for a technique set and tables, so the
  // comparison must work on the pointers and never read through them.
  int set = 0, a = 0, b = 0, other = 0;
  Material defaultMaterial{};
  defaultMaterial.techniqueSet = reinterpret_cast<TechniqueSet*>(&set);
  defaultMaterial.tableA = &a;
  defaultMaterial.tableB = &b;
  struct Case {
    const void* set;
    const void* a;
    const void* b;
    // Each false case changes exactly one of the three pointers, so a mismatch in any one is
    // enough to make a material not the default.
    bool isDefault;
  } cases[] = {{&set, &a, &b, true}, {&other, &a, &b, false}, {&set, &other, &b, false}, {&set, &a, &other, false}};
  R_SetDefaultMaterial(&defaultMaterial);
  for (const Case& c : cases) {
    Material m{};
    m.techniqueSet = static_cast<TechniqueSet*>(const_cast<void*>(c.set));
    m.tableA = c.a;
    m.tableB = c.b;
    EXPECT_EQ(R_IsDefaultMaterial(&m), c.isDefault);
  }
  // An empty name gives the default record itself: no lookup is made.
  EXPECT_EQ(R_FindMaterialOrDefault(""), &defaultMaterial);
  R_SetDefaultMaterial(nullptr);
  EXPECT_EQ(R_FindMaterialOrDefault(""), nullptr);
  // With no default set, null counts as the default material.
  EXPECT_TRUE(R_IsDefaultMaterial(nullptr));
  EXPECT_FALSE(R_IsDefaultMaterial(&defaultMaterial)) << "no default set: a real record is not it";
}

TEST(MaterialQueries, EmptyMaterialsAndTessellationPasses) {
  auto set = std::make_unique<TechniqueSet>();
  std::memset(set.get(), 0, sizeof(TechniqueSet));
  MaterialTechnique technique{};
  Material material{};
  EXPECT_TRUE(R_MaterialIsEmpty(&material)) << "no technique set";
  material.techniqueSet = set.get();
  EXPECT_TRUE(R_MaterialIsEmpty(&material));
  // Slot 2 is the one tried here that leaves a material empty; a technique in any of the others,
  // including the last, makes it non-empty.
  struct Case {
    int32_t slot;
    bool empty;
  } cases[] = {{2, true}, {0, false}, {1, false}, {3, false}, {TECHNIQUE_SET_SLOT_COUNT - 1, false}};
  for (const Case& c : cases) {
    set->techniques[c.slot] = &technique;
    EXPECT_EQ(R_MaterialIsEmpty(&material), c.empty) << "slot " << c.slot;
    // Cleared again so that each case sees a single occupied slot.
    set->techniques[c.slot] = nullptr;
  }

  // Three passes in one buffer: the technique's own pass and two after it.
  std::vector<uint8_t> storage(sizeof(MaterialTechnique) + 2 * sizeof(MaterialPass));
  auto* withPasses = reinterpret_cast<MaterialTechnique*>(storage.data());
  EXPECT_FALSE(R_TechniqueHasTessellationPass(withPasses)) << "no passes";
  withPasses->passCount = 3;
  // Kind 2 is not a tessellation pass, while kind 1, set below on the last pass, is.
  withPasses->passes[1].passKind = 2;
  EXPECT_FALSE(R_TechniqueHasTessellationPass(withPasses));
  withPasses->passes[2].passKind = 1;
  EXPECT_TRUE(R_TechniqueHasTessellationPass(withPasses));
  withPasses->passCount = 2;  // the tessellation pass lies past the count
  EXPECT_FALSE(R_TechniqueHasTessellationPass(withPasses));
}

TEST(MaterialQueries, MaterialsChangedWordStaysZeroOnceAnyRecordMoved) {
  // The word persists between tests, so it is reset before and after. It reads 1 until a change is
  // marked, and reading it does not alter it, hence the paired checks.
  R_ResetMaterialsChangedForTest();
  EXPECT_EQ(R_CheckMaterialsChanged(), 1);
  EXPECT_EQ(R_CheckMaterialsChanged(), 1);
  R_MarkMaterialsChanged();
  EXPECT_EQ(R_CheckMaterialsChanged(), 0);
  EXPECT_EQ(R_CheckMaterialsChanged(), 0);
  R_ResetMaterialsChangedForTest();
}

}  // namespace
