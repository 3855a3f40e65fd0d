// Spark surfaces and their mesh pool, the spot-shadow entity command, the shadow lists' set-up,
// the sphere cull and the tessellation levels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/fixture_resets.h"
#include "common/render_device_fake.h"
#include "core/dvar.h"
#include "core/dvar_test_fixture.h"
#include "core/worker_jobs.h"
#include "database/assets/materials.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/backend/r_mesh_setup.h"
#include "renderer/backend/r_shadow_lists.h"
#include "renderer/backend/r_sparks.h"
#include "renderer/backend/r_tessellation.h"
#include "renderer/scene/r_code_mesh.h"
#include "renderer/scene/r_material_fields.h"
#include "renderer/scene/r_scene.h"
#include "renderer/scene/r_scene_additions.h"
#include "renderer/scene/r_scene_ents.h"

namespace {

// Every test starts with an empty spark frame, zero warning counts and technique type 5, the one
// slot that techniques_ fills. Warning counts are cleared only in SetUp, so within a test they
// keep adding up across calls of R_ResetSparkFrame.
class Sparks : public ::testing::Test {
 protected:
  void SetUp() override {
    R_ResetSparkFrame();
    R_ResetSceneWarningCounts();
    R_SetCodeMeshTechniqueType(5);
    techniques_ = std::make_unique<TechniqueSet>();
    // The slot only has to be non-null. The address is the fixture's own and no real technique, so
    // nothing may read through it.
    techniques_->techniques[5] = reinterpret_cast<MaterialTechnique*>(this);
    R_SetSparkSortBounds(0, 0);
  }
  void TearDown() override {
    R_ResetSparkFrame();
    R_SetCodeMeshTechniqueType(0);
  }
  Material* WithSort(uint32_t s, bool technique = true) {
    materials_.push_back(std::make_unique<Material>());
    Material* m = materials_.back().get();
    // The sort index starts at bit 30 of a 64-bit key. The cast has to come before the shift,
    // since an index of 4 or more no longer fits 32 bits afterwards: 200 << 30 needs 38.
    const uint64_t key = static_cast<uint64_t>(s) << 30;
    std::memcpy(m->data8 + 8, &key, 8);
    m->techniqueSet = technique ? techniques_.get() : nullptr;
    m->name = "spark";
    return m;
  }
  std::unique_ptr<TechniqueSet> techniques_;
  // Held by pointer so that the addresses WithSort hands out stay valid when the vector grows.
  std::vector<std::unique_ptr<Material>> materials_;
};

TEST_F(Sparks, TheSixtyFifthSurfaceIsRefused) {
  const uint32_t args[20] = {7};
  // The 9 ends up as a triCount of 3, three indices to a triangle, and the 11 is stored unchanged
  // as value.
  for (int i = 0; i < 65; ++i) R_AddSparkSurf(WithSort(3), this, 9, 11, args);
  const SparkState* st = R_GetSparkState();
  // The counter also counts the refused surface, so it can run past the number stored. Whoever
  // walks the surfaces must cap it, as the sort below does by returning 64 although it is allowed
  // 100.
  EXPECT_EQ(st->count.load(), 65u);
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_SPARK_SURFS), 1u);
  EXPECT_EQ(st->surfs[0].triCount, 3u);
  EXPECT_EQ(st->surfs[0].value, 11u);
  EXPECT_EQ(st->surfs[0].args[0], 7u);
  SparkSortEntry out[R_MAX_SPARK_SURFS + 8];
  EXPECT_EQ(R_SortSparkSurfaces(out, 100), 64u);
  // Without the code-mesh technique: warning 30 and no slot taken.
  R_ResetSparkFrame();
  R_AddSparkSurf(WithSort(3, false), this, 9, 0, nullptr);
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_SPARK_MATERIAL), 1u);
  EXPECT_EQ(R_GetSparkState()->count.load(), 0u);
  // A material whose flags byte has bit 1 is refused the same way; other flags are not.
  Material* flagged = WithSort(3);
  flagged->data8[MATERIAL_FLAGS_OFFSET - 8] = 0x2;
  R_AddSparkSurf(flagged, this, 9, 0, nullptr);
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_SPARK_MATERIAL), 2u);
  EXPECT_EQ(R_GetSparkState()->count.load(), 0u);
  Material* other = WithSort(3);
  // Sets bits 0, 2 and 4 and leaves bit 1 clear, so the surface takes a slot and the warning count
  // stays at 2.
  other->data8[MATERIAL_FLAGS_OFFSET - 8] = 0x1 | 0x4 | 0x10;
  R_AddSparkSurf(other, this, 9, 0, nullptr);
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_SPARK_MATERIAL), 2u);
  EXPECT_EQ(R_GetSparkState()->count.load(), 1u);
}

TEST_F(Sparks, SortBandsOrderTheSparks) {
  struct Case {
    uint16_t lower, upper;
    std::vector<uint32_t> in, out;
  };
  // Indices below the lower bound come first in ascending order, those between the bounds follow
  // in descending order, and those above the upper bound come last, ascending again. With 10 and
  // 20 that gives 3 5 5, then 15 12, then 25 30. Equal bounds leave no middle band, so 12 comes
  // before 15. The 200 is left out of both results.
  const Case cases[] = {
      {10, 20, {30, 15, 5, 12, 200, 3, 25, 5}, {3, 5, 5, 15, 12, 25, 30}},
      {20, 20, {30, 15, 5, 12, 200, 3, 25}, {3, 5, 12, 15, 25, 30}},
  };
  for (const Case& c : cases) {
    R_ResetSparkFrame();
    R_SetSparkSortBounds(c.lower, c.upper);
    for (uint32_t s : c.in) R_AddSparkSurf(WithSort(s), this, 3, s, nullptr);
    SparkSortEntry out[R_MAX_SPARK_SURFS];
    const uint32_t n = R_SortSparkSurfaces(out, 64);
    std::vector<uint32_t> got;
    for (uint32_t i = 0; i < n; ++i) got.push_back(out[i].sortIndex);
    EXPECT_EQ(got, c.out);
  }
  // Equal indices keep their order: slots 1 then 7 for the two 5s.
  R_ResetSparkFrame();
  R_SetSparkSortBounds(10, 20);
  for (uint32_t s : {30u, 5u, 5u}) R_AddSparkSurf(WithSort(s), this, 3, s, nullptr);
  SparkSortEntry out[4];
  R_SortSparkSurfaces(out, 64);
  // The 30 was added first and took slot 0, so the two 5s hold slots 1 and 2 and must come out in
  // that order.
  EXPECT_EQ(out[0].slot, 1);
  EXPECT_EQ(out[1].slot, 2);
}

TEST_F(Sparks, TheMeshPoolMapsOnTheFirstBeginAndRefusesPastItsSize) {
  FakeRenderDevice fake;
  fake.Install();
  DynamicMeshPool* pool = &R_GetFrameMeshPools()[R_SPARK_POOL];
  // The pool belongs to the renderer's shared frame pools, so its old contents are put back before
  // the fake device and its buffer go away.
  const DynamicMeshPool saved = *pool;
  *pool = {};
  // Capacity is in bytes: 200 at a stride of 20 leaves room for ten vertices.
  pool->capacity = 200;
  pool->stride = 20;
  std::vector<uint8_t> storage(200);
  FakeRenderDevice::Object* buffer = fake.NewObject("spark buffer", 200);
  buffer->memory.resize(200);
  pool->vertexBuffer = &buffer->base;
  fake.calls.clear();
  R_BeginSparkMesh();
  R_BeginSparkMesh();
  R_EndSparkMesh();
  R_EndSparkMesh();
  // Begin and End nest. Only the outer Begin maps the buffer, the inner one just raises
  // beginCount, and two Ends bring it back to 0.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"map spark buffer 4"}));
  EXPECT_EQ(R_GetSparkState()->beginCount, 0);
  int32_t first = -1;
  EXPECT_TRUE(R_ReserveSparkMeshVertices(6, &first));
  // The second reservation starts where the first ended, at vertex 6, which lies 6 * 20 = 120
  // bytes into the buffer. It also fills the pool exactly, so one more vertex is refused with a
  // warning.
  EXPECT_TRUE(R_ReserveSparkMeshVertices(4, &first));
  EXPECT_EQ(first, 6);
  EXPECT_EQ(R_GetSparkMeshVertex(6), buffer->memory.data() + 120);
  EXPECT_FALSE(R_ReserveSparkMeshVertices(1, &first));
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_SPARK_VERTS), 1u);
  *pool = saved;
  fake.Uninstall();
}

// The command's calls, as the seam sees them.
std::vector<std::string> g_calls;
// What Prepare returns as the entity's skeleton; a case sets it to null to play an entity without
// a model.
const void* g_skeleton;
// The pose gets an arbitrary non-null address. The stubs below ignore it, and nothing may read
// through it.
const void* Prepare(SceneEntity*, EntityPose** pose) {
  *pose = reinterpret_cast<EntityPose*>(&g_calls);
  return g_skeleton;
}
void Attempted(EntityPose*) { g_calls.push_back("attempted"); }
void Skinned(EntityPose*) { g_calls.push_back("skinned"); }
void SkinOnce(SceneEntity*, EntityPose*, const void*) { g_calls.push_back("skin once"); }
// Logs a call as its name and number, such as "world 0" or "draw 22", so a test can compare the
// whole order of calls at once.
void Geometry(const char* what, int32_t slot) { g_calls.push_back(std::string(what) + " " + std::to_string(slot)); }
void SelectLods(ShadowListContext*, int32_t s, int32_t) { Geometry("lods", s); }
void AddWorld(ShadowListContext*, int32_t s, int32_t) { Geometry("world", s); }
void AddModels(ShadowListContext*, int32_t s, int32_t) { Geometry("models", s); }
void AddModelsLods(ShadowListContext*, int32_t s, int32_t) { Geometry("models with lods", s); }
void AddEnts(int32_t s, int32_t) { Geometry("ents", s); }
void QueueDraw(ShadowListContext*, int32_t list) { Geometry("draw", list); }
// The entries are matched by position. SelectLods, AddWorld, AddModels and AddModelsLods share one
// signature, as do Attempted and Skinned, so swapping two of them would still compile and only
// show up as wrong names in g_calls.
const ShadowListServices kServices = {SelectLods, AddWorld, AddModels, AddModelsLods, AddEnts,
                                      QueueDraw,  Prepare,  Attempted, Skinned,       SkinOnce};

class Shadows : public ::testing::Test {
 protected:
  void SetUp() override {
    R_SetShadowListServicesForTest(&kServices);
    g_calls.clear();
    g_skeleton = this;
    R_ResetSceneAdditions();
  }
  void TearDown() override {
    R_SetShadowListServicesForTest(nullptr);
    R_ResetSceneAdditions();
  }
};

TEST_F(Shadows, SpotShadowEntitiesInsideTheConeAreMarked) {
  auto vis = std::make_unique<SceneVisibility>();
  const SpotShadowLight light{{0, 0, 0}, {1, 0, 0}, 0.9f, 1, vis.get()};
  SceneEntity ent{};
  // The entity number sits above the low seven bits, so this is entity 12, the column checked in
  // entityRows.
  ent.slotWord = 12u << 7;
  ent.boxHalfSize[0] = ent.boxHalfSize[1] = ent.boxHalfSize[2] = 1.0f;
  struct Case {
    float centre[3];
    bool skeleton;
    std::vector<std::string> calls;
    uint8_t marked;
  };
  const Case cases[] = {
      {{50, 0, 0}, true, {"skinned", "skin once"}, 1},
      {{0, 50, 0}, true, {"attempted"}, 0},  // outside the cone
      {{-50, 0, 0}, true, {"attempted"}, 0},  // behind the apex
      {{50, 0, 0}, false, {"attempted"}, 0},  // no model
  };
  for (const Case& c : cases) {
    g_calls.clear();
    // The first case leaves a 1 here, which would hide whether the later ones mark the entity
    // themselves.
    vis->entityRows[4][12] = 0;
    std::memcpy(ent.boxCentre, c.centre, sizeof c.centre);
    g_skeleton = c.skeleton ? this : nullptr;
    const SpotShadowEntCmd cmd{&ent, &light};
    R_SpotShadowEntJob(&cmd);
    EXPECT_EQ(g_calls, c.calls) << c.centre[0] << "," << c.centre[1];
    EXPECT_EQ(vis->entityRows[4][12], c.marked);
  }
}

TEST_F(Shadows, SpotAndSunListsAreFilledAndQueued) {
  DrawListRecord lists[R_DRAW_LISTS] = {};
  ShadowListContext ctx{};
  ctx.lists = lists;
  ctx.splitFlag = true;
  ctx.spotCount = 2;
  ctx.spots[0] = {true, true, {1, 2, 3}, {0, 1}, {nullptr, 0}, {nullptr, 0}, 7};
  ctx.spots[1] = {false, false, {4, 5, 6}, {0, 0}, {nullptr, 0}, {nullptr, 0}, 8};
  R_SetupSpotShadowLists(&ctx);
  // Light k draws into list 22 + k and its cached copy into 26 + k. Light 0 has both flags set and
  // gets its geometry and both draws; light 1 has neither and only queues list 23.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"lods 0", "world 0", "models with lods 0", "ents 0", "draw 22", "draw 26",
                                               "draw 23"}));
  EXPECT_EQ(lists[22].batch.techniqueType, 1);
  EXPECT_FLOAT_EQ(lists[22].batch.lighting[2], 3.0f);
  EXPECT_EQ(lists[22].batch.lightingSource, &ctx);
  EXPECT_EQ(lists[27].batch.techniqueType, 0);  // light 1 has no cached list
  ctx.splitFlag = false;
  ctx.spots[1].passes = true;
  g_calls.clear();
  R_SetupSpotShadowLists(&ctx);
  // Without splitFlag the separate LOD step disappears and the models are added by the plain call.
  EXPECT_EQ(g_calls[0], "world 0");
  EXPECT_EQ(g_calls[1], "models 0");

  ctx.perLightCopies = true;
  // The per-light lists start at 30 for the first count and at 39 for the second. Counts of 2 and
  // 1 therefore set up 30, 31 and 39, while 32 and 40 keep the zeros they were initialised with.
  ctx.sunLightCount[0] = 2;
  ctx.sunLightCount[1] = 1;
  // A leftover value, to show that the sun set-up overwrites the lighting with zero.
  lists[31].batch.lighting[0] = 9.0f;
  R_SetupSunShadowLists(&ctx);
  for (int32_t l : {19, 20, 30, 31, 39}) EXPECT_EQ(lists[l].batch.techniqueType, 1) << l;
  EXPECT_FLOAT_EQ(lists[31].batch.lighting[0], 0.0f);
  EXPECT_EQ(lists[32].batch.techniqueType, 0);
  EXPECT_EQ(lists[40].batch.techniqueType, 0);
}

class Tessellation : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    R_RegisterRendererDvarsOnce();
  }
  void TearDown() override {
    QzTest_ForgetRendererSettings();
    DvarFixture::TearDown();
  }
};

TEST_F(Tessellation, SpheresOutsideAnyPlane) {
  // Both normals point inward, so the kept region is x >= 0 and y >= 0. A sphere is outside once
  // it lies wholly behind one plane: x = -0.5 with radius 1 still reaches in, y = -3 does not.
  // With no planes nothing is outside.
  const TessPlane planes[2] = {{{1, 0, 0}, 0}, {{0, 1, 0}, 0}};
  const float inside[3] = {1, 1, 0}, near[3] = {-0.5f, 1, 0}, outside[3] = {1, -3, 0};
  EXPECT_FALSE(R_SphereOutsidePlanes(planes, 2, inside, 1.0f));
  EXPECT_FALSE(R_SphereOutsidePlanes(planes, 2, near, 1.0f));
  EXPECT_TRUE(R_SphereOutsidePlanes(planes, 2, outside, 1.0f));
  EXPECT_FALSE(R_SphereOutsidePlanes(planes, 0, outside, 1.0f));
  // Levels 0 to 2 give (level + 1) squared, but level 3 gives 12 and not 16.
  const int32_t counts[4] = {1, 4, 9, 12};
  for (int32_t level = 0; level < 4; ++level) EXPECT_EQ(R_GetInstanceCountForLevel(level), counts[level]);
}

TEST_F(Tessellation, LevelsFromTheNearestDepth) {
  // w is the box's nearest depth along z; s = 64 so that the level is 60 / w by default.
  float m[4][4] = {};
  m[2][3] = 1.0f;
  float size[4][4] = {};
  size[1][1] = 64.0f;
  size[2][3] = 1.0f;
  const float eye[3] = {0, 0, 0};
  struct Case {
    float z, half;
    int32_t level;
  };
  // The nearest depth is z - half and the level is cut down to a whole number: 60 / 39 gives 1, 60
  // / 200 gives 0 and 60 / 20 just reaches 3. A depth near zero or behind the eye gives the
  // highest level. The sphere uses half as its radius and must agree with the box.
  const Case cases[] = {{1.0005f, 1.0f, 3}, {40.0f, 1.0f, 1}, {200.0f, 0.0f, 0}, {-5.0f, 1.0f, 3}, {21.0f, 1.0f, 3}};
  for (const Case& c : cases) {
    const float box[6] = {0, 0, c.z, c.half, c.half, c.half};
    EXPECT_EQ(R_GetTessellationLevelForBox(m, size, eye, box, 1.0f), c.level) << c.z;
    const float centre[3] = {0, 0, c.z};
    EXPECT_EQ(R_GetTessellationLevelForSphere(m, size, eye, centre, c.half, 1.0f), c.level) << c.z;
  }
  // The nearest depth below is 1, which would give 60, so the result of 1 comes from this limit
  // alone.
  Dvar_SetInt(r_subdomainLimit, 1);
  const float box[6] = {0, 0, 2, 1, 1, 1};
  EXPECT_EQ(R_GetTessellationLevelForBox(m, size, eye, box, 1.0f), 1);
  // The placed box: turned a quarter about y, the box's long x side becomes depth.
  Dvar_SetInt(r_subdomainLimit, 3);
  const float s = std::sqrt(0.5f);
  // A quaternion with w last, then the position. The turned box reaches 19 towards the eye, so its
  // nearest depth is 40 - 19 = 21 and 60 / 21 gives level 2. Unturned it would be 39 and level 1.
  const float placement[7] = {0, s, 0, s, 0, 0, 40};
  const float longBox[6] = {0, 0, 0, 19, 1, 1};
  EXPECT_EQ(R_GetTessellationLevelForPlacedBox(placement, m, size, eye, longBox, 1.0f), 2);
}

}  // namespace
