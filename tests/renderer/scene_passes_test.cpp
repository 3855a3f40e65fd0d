// The scene visibility merge, the camera and shadow passes through a recording seam, effect
// model admission, light culling and reflection probes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/fixture_resets.h"
#include "anim/dobj.h"
#include "core/dvar.h"
#include "core/dvar_test_fixture.h"
#include "database/assets/models.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/scene/r_cells.h"
#include "renderer/scene/r_entity_surfaces.h"
#include "renderer/scene/r_scene_ents.h"
#include "renderer/scene/r_fx_services.h"
#include "renderer/scene/r_light_cache.h"
#include "renderer/scene/r_scene.h"
#include "renderer/scene/r_scene_passes.h"
#include "ui/client/cg_pose.h"

namespace {

// The recording lambdas capture nothing, so what they log and what they answer lives in globals.
// The constructor of Scene sets all three back, which keeps one test from leaking into the next.
std::vector<std::string> g_log;
// What the prepare step reports is SCENE_ENT_PREPARED plus the number of surfaces, here two. Plain
// SCENE_ENT_PREPARED means that there is nothing to draw.
int32_t g_prepared = SCENE_ENT_PREPARED + 2;
// The answer of all three lighting services at once: scene model, entity, and model with
// placement.
bool g_lightOk = true;

void Log(const std::string& s) { g_log.push_back(s); }
// Appends a surface with the given key and zero data and moves `end` on. A full output stays as it
// is and gives nullptr; the callers here ignore the result.
SceneDrawSurf* Emit(DrawSurfOutput* out, uint64_t key) {
  if (out->end >= out->limit) return nullptr;
  *out->end = {key, 0};
  return out->end++;
}

// The entries are matched to the members of ScenePassServices by position, so their order must
// follow that struct. Camera services write keys built from their input and shadow services write
// 1 to 5 by kind of thing, so a test can read from the keys who emitted what and in which order.
// Sorting is the renderer's own.
const ScenePassServices kRecording = {
    [](SceneEntity*) {
      Log("prepare");
      return g_prepared;
    },
    [](SceneModel*) { return g_lightOk; },
    [](SceneEntity*, uint32_t flags, uint8_t* b, uint16_t* v) {
      *b = 3;
      *v = static_cast<uint16_t>(flags);
      // Handing the flags back as the lighting value lets the camera test see which flag bits were
      // passed in.
      return g_lightOk;
    },
    [](const XModel*, const ScenePlacement* p, uint8_t* b, uint16_t* v) {
      *b = 5;
      *v = static_cast<uint16_t>(p->origin[0]);
      return g_lightOk;
    },
    [](const XModel*, const ScenePlacement* p, uint8_t, uint16_t, uint32_t special, uint32_t field,
       DrawSurfOutput* outputs) {
      // One surface into output slot 0 and one into slot 7, keyed by the placement.
      Emit(&outputs[0], static_cast<uint64_t>(p->origin[0]));
      // Special 1 with field 2 gives 1012, so both arguments can be read from one key.
      Emit(&outputs[7], 1000 + special * 10 + field);
    },
    [](const SceneBrush* b, DrawSurfOutput* outputs) { Emit(&outputs[4], 500 + b->reflectionProbe); },
    [](uint32_t i, DrawSurfOutput* outputs) { Emit(&outputs[1], 700 + i); },
    [](SceneEntity*, DrawSurfOutput* out) { Emit(out, 1); },
    [](const SceneModel*, DrawSurfOutput* out) { Emit(out, 2); },
    [](uint32_t, DrawSurfOutput* out) { Emit(out, 3); },
    [](const SceneBrush*, DrawSurfOutput* out) { Emit(out, 4); },
    [](uint32_t, DrawSurfOutput* out) { Emit(out, 5); },
    [](const SceneBrush*) { return false; },
    [](uint32_t dyn, uint32_t light) { return dyn == light; },
    [](uint32_t) { return true; },
    [](const SceneBrush*, uint32_t light) { return light == 9; },
    R_SortDrawSurfs,
};

// A small scene with the recording services installed. It registers itself in global renderer
// state, so one at a time is the rule. Storage is fixed at 4 entities, 8 models, 2 brushes and 8
// surfaces per list; a test that adds more must enlarge it.
struct Scene {
  std::unique_ptr<SceneVisibility> vis = std::make_unique<SceneVisibility>();
  SceneEntity entities[4]{};
  SceneModel models[8]{};
  SceneBrush brushes[2]{};
  uint32_t tested[128] = {};
  uint8_t cell[3][4096] = {};
  uint8_t spot[4][4096] = {};
  SceneDrawSurf storage[R_SCENE_DRAW_LISTS][8] = {};
  SceneSurfacePool pool;
  alignas(16) uint8_t poolBytes[256] = {};
  Scene() {
    vis->entities = entities;
    vis->entityCount = 4;
    vis->models = models;
    vis->brushes = brushes;
    vis->cellTested = tested;
    // Three views and four spots: the merge turns them into rows 0-2 and 3-6 of the visibility
    // tables.
    for (int v = 0; v < 3; ++v) vis->cellResults[v] = cell[v];
    for (int s = 0; s < 4; ++s) vis->spotResults[s] = spot[s];
    for (int l = 0; l < R_SCENE_DRAW_LISTS; ++l) vis->lists[l] = {storage[l], 8, 0};
    for (uint32_t i = 0; i < 4; ++i) {
      // The slot sits above the low 7 bits of the word. Entity i takes slot 10 + i, so the word of
      // entity 0 is 10 * 128 = 1280.
      entities[i].slotWord = (10 + i) << 7;
      entities[i].state = SCENE_ENT_SKELETON_DONE;
    }
    pool.data = poolBytes;
    pool.capacity = sizeof poolBytes;
    R_GetEntitySurfaceFrame()->surfaces = &pool;
    R_SetScenePassServicesForTest(&kRecording);
    g_log.clear();
    g_prepared = SCENE_ENT_PREPARED + 2;
    g_lightOk = true;
  }
  ~Scene() {
    // Puts the renderer's own services back. The frame state is cleared with them, since it points
    // at the pool inside this object.
    R_SetScenePassServicesForTest(nullptr);
    *R_GetEntitySurfaceFrame() = EntitySurfaceFrame{};
  }
  // Marks a slot as cell-tested. Bits run from the top of each word: slot 10 is bit 21 of word 0
  // and slot 31 is bit 0.
  void Tested(uint32_t slot) { tested[slot / 32] |= 1u << (31 - slot % 32); }
  // Returns the keys in list order, so a comparison checks the order as well as the content.
  std::vector<uint64_t> Keys(int list) const {
    std::vector<uint64_t> out;
    for (uint32_t i = 0; i < vis->lists[list].count; ++i) out.push_back(vis->lists[list].base[i].key);
    return out;
  }
};

TEST(ScenePasses, MergeRowsOfEntities) {
  Scene s;
  // 0: cell-tested, seen by view 1 only; 1: untested, so visible everywhere but prepared at once;
  // 2: untested but excluded from view 0 by its flags; 3: nothing to do (state 0).
  s.Tested(10);
  // Slot 10 is entity 0. View 1 leads to row 1 and spot 2 to row 3 + 2 = 5.
  s.cell[1][10] = 1;
  s.spot[2][10] = 1;
  s.entities[2].renderFlags = 0x20;
  s.vis->viewExclusion[0] = 0x20;
  s.entities[3].state = SCENE_ENT_NOTHING;
  // The pairs are {first, count} for entities, models and brushes, and {0, 0} leaves a kind out.
  // The {1, 1} further down is entity 1 alone.
  R_MergeSceneVisibility(s.vis.get(), {0, 4}, {0, 0}, {0, 0});
  struct Want {
    uint32_t ent;
    uint8_t rows[7];
  };
  // Being untested counts as visible in rows 0-2 and not in the spot rows 3-6, as entity 1 shows.
  // The flag 0x20 costs entity 2 row 0 and nothing else.
  for (const Want& w : {Want{0, {0, 1, 0, 0, 0, 1, 0}}, Want{1, {1, 1, 1, 0, 0, 0, 0}}, Want{2, {0, 1, 1, 0, 0, 0, 0}},
                        Want{3, {0, 0, 0, 0, 0, 0, 0}}})
    for (int r = 0; r < 7; ++r) EXPECT_EQ(s.vis->entityRows[r][w.ent], w.rows[r]) << "entity " << w.ent << " row " << r;
  // These are entities 1 and 2. Entity 0 was cell-tested and entity 3 has nothing to do.
  EXPECT_EQ(g_log.size(), 2u) << "the untested visible ones are prepared";

  // Prepared to nothing: every row of it goes.
  g_prepared = SCENE_ENT_PREPARED;
  R_MergeSceneVisibility(s.vis.get(), {1, 1}, {0, 0}, {0, 0});
  for (int r = 0; r < 7; ++r) EXPECT_EQ(s.vis->entityRows[r][1], 0) << r;
}

// The count returned here must show up in the entity's state as SCENE_ENT_PREPARED + 2.
int32_t TwoSurfaces(SceneEntity*, void*) { return 2; }
void* NoSkeleton(SceneEntity*, EntityPose**, bool) { return nullptr; }
void NoQueue(const DpvsEntCmd*) {}
void NoMark(EntityPose*) {}

TEST(ScenePasses, AnUntestedVisibleEntityIsPreparedByTheRenderersOwnSteps) {
  Scene s;
  // Takes the recording services out again, so the merge runs the renderer's own prepare step.
  // Just the entity services beneath it are replaced.
  R_SetScenePassServicesForTest(nullptr);
  const SceneEntityServices surfaces{NoSkeleton, TwoSurfaces, NoQueue, NoMark, NoMark};
  // `surfaces` is a local, so the pointer to it is withdrawn at the end of the test. The checks in
  // between are EXPECTs, which do not return early and skip that.
  R_SetSceneEntityServicesForTest(&surfaces);
  // 0: its skeleton was built this frame, so its two surfaces are prepared and it stays;
  // 1: no animated model, so nothing can be prepared and it leaves every row.
  DObj obj{};
  DObjBoneMatrix bones[1]{};
  obj.boneMatrices = bones;
  s.entities[0].dobj = &obj;
  s.entities[1].dobj = nullptr;
  R_MergeSceneVisibility(s.vis.get(), {0, 2}, {0, 0}, {0, 0});
  EXPECT_EQ(s.entities[0].state.load(), SCENE_ENT_PREPARED + 2);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(s.vis->entityRows[r][0], 1) << r;
  for (int r = 0; r < 7; ++r) EXPECT_EQ(s.vis->entityRows[r][1], 0) << r;
  R_SetSceneEntityServicesForTest(nullptr);
}

TEST(ScenePasses, MergeRowsOfModelsAndBrushes) {
  Scene s;
  s.vis->modelCount = 2;
  s.models[0].packed = 20 << 7;
  // This slot is the one R_AddEffectSceneModel gives its models. Their visibility is taken from
  // `viewBytes` and not from the cell results: 1 is visible, 2 is tested and outside.
  s.models[1].packed = R_EFFECT_MODEL_SLOT << 7;
  s.models[1].viewBytes[0] = 2;
  s.models[1].viewBytes[1] = 1;
  // Not zero, so that the clearing after failed lighting can be seen.
  s.vis->modelExtra[0][1] = 9;
  s.vis->brushCount = 2;
  s.brushes[0].slotWord = 30 << 7;
  s.brushes[1].slotWord = 31 << 7;
  s.Tested(31);  // brush 1: tested and not seen
  R_MergeSceneVisibility(s.vis.get(), {0, 0}, {0, 2}, {0, 2});
  EXPECT_EQ(s.vis->modelRows[0][0], 1);
  EXPECT_EQ(s.vis->modelRows[0][1], 2) << "an effect model keeps its admission bytes";
  EXPECT_EQ(s.vis->modelRows[1][1], 1);
  EXPECT_EQ(s.vis->brushRows[0][0], 1);
  EXPECT_EQ(s.vis->brushRows[0][1], 0);
  // One record takes 52 bytes here; a record for brush 1 would raise the sum.
  EXPECT_EQ(s.pool.usedBytes.load(), 28u + 24) << "only the visible brush gets its pool record";

  // A view that excludes an effect model's flags leaves it out of that view's row only.
  s.models[1].flags = 0x800;
  s.vis->viewExclusion[1] = 0x800;
  R_MergeSceneVisibility(s.vis.get(), {0, 0}, {1, 1}, {0, 0});
  EXPECT_EQ(s.vis->modelRows[0][1], 2);
  EXPECT_EQ(s.vis->modelRows[1][1], 0) << "excluded from sun partition 0";
  // Undone so that the zeros checked next come from the failed lighting and not from the
  // exclusion.
  s.models[1].flags = 0;
  s.vis->viewExclusion[1] = 0;

  // Lighting fails: rows 0-3 and the extra bytes go. The pool is full: the brush is marked failed.
  g_lightOk = false;
  // A pool left at its defaults has 16 bytes, less than the 52 the brush's record took above.
  SceneSurfacePool full;
  R_GetEntitySurfaceFrame()->surfaces = &full;
  R_MergeSceneVisibility(s.vis.get(), {0, 0}, {0, 2}, {0, 2});
  EXPECT_EQ(s.vis->modelRows[0][0], 0);
  EXPECT_EQ(s.vis->modelRows[1][1], 0);
  EXPECT_EQ(s.vis->modelExtra[0][1], 0);
  EXPECT_EQ(s.vis->brushRows[0][0], 0);
  // Brush bits run from the top, so brush 0 is bit 31. Brush 1 is not visible, asks for no record
  // and stays unmarked.
  EXPECT_EQ(s.vis->failedBrushBits[0], 1u << 31);
}

TEST(ScenePasses, CameraPassFillsItsListsThroughTheSlotTable) {
  Scene s;
  s.vis->modelCount = 3;
  for (int i = 0; i < 3; ++i) {
    // Origins 30, 20 and 10 become the keys in list 0. They are handed in descending, so the
    // ascending result shows that sorting took place.
    s.models[i].placement.origin[0] = static_cast<float>(30 - 10 * i);
    // Flags 0x801 on model 2 come through as special 1 and field 2, hence key 1012. Model 0 has no
    // flags and gives 1000.
    s.models[i].flags = static_cast<uint16_t>(i == 2 ? (1 | 0x800) : 0);
    s.vis->modelRows[0][i] = 1;
  }
  s.vis->modelRows[0][1] = 2;  // tested and outside: skipped
  s.vis->entityRows[0][0] = 1;
  // The entity has 0xC1 and the lighting service is to receive 0x81: bit 0x40 is masked off.
  s.entities[0].renderFlags = 0x81 | 0x40;
  s.vis->brushCount = 1;
  s.vis->brushRows[0][0] = 1;
  s.vis->lists[0].count = 1;  // what is already there stays first, then everything is sorted
  s.storage[0][0].key = 15;
  // The five pairs are {first, count} again. Entities, models and brushes stand in first, second
  // and fourth place; the other two are empty here.
  AddSceneEntCmd cmd{s.vis.get(), 1, {0, 4}, {0, 3}, {0, 0}, {0, 1}, {0, 0}, 0};
  R_AddSceneEntsCamera(&cmd);
  EXPECT_EQ(s.entities[0].lightingByte, 3);
  EXPECT_EQ(s.entities[0].lightingValue, 0x81) << "the two lighting choices of the flags";
  // 15 was there before; 30 and 10 were appended after it. Model 1 would have given 20, but its
  // row value 2 keeps it out.
  EXPECT_EQ(s.Keys(0), (std::vector<uint64_t>{10, 15, 30}));
  EXPECT_EQ(s.Keys(11), (std::vector<uint64_t>{1000, 1012})) << "slot 7 is list 11; special and field";
  EXPECT_EQ(s.Keys(4), (std::vector<uint64_t>{500}));
  EXPECT_EQ(s.models[0].lightingByte, 5);
  for (int l : {5, 6, 7, 8, 9, 10}) EXPECT_EQ(s.vis->lists[l].count, 0u) << l;

  // A lighting failure drops the thing from the camera row.
  g_lightOk = false;
  // List 0 is emptied by hand, so its count tells what the second pass adds.
  s.vis->lists[0].count = 0;
  R_AddSceneEntsCamera(&cmd);
  EXPECT_EQ(s.vis->modelRows[0][0], 0);
  EXPECT_EQ(s.vis->entityRows[0][0], 0);
  EXPECT_EQ(s.vis->lists[0].count, 0u);
}

// A shadow pass reads one row of the merged tables: row 1 + p for sun partition p and row 3 + s
// for spot s. The tests fill the rows directly, without a merge.
TEST(ScenePasses, ShadowPassesAppendInKindOrder) {
  Scene s;
  s.vis->modelCount = 1;
  s.vis->entityRows[4][1] = 1;  // spot 1
  s.vis->modelRows[4][0] = 1;
  // Twelve of them, so that index 9 exists. The recording service accepts the one whose index
  // equals the light number.
  s.vis->dynModelCount = 12;
  s.vis->brushCount = 2;
  // Bit 30 is brush 1, counted from the top. The recording service lets light 9 reach both
  // brushes, so without this mark key 4 would appear twice.
  s.vis->failedBrushBits[0] = 1u << 30;  // brush 1 failed
  R_AddSceneEntsSpot(s.vis.get(), 1, 9, 6);
  EXPECT_EQ(s.Keys(6), (std::vector<uint64_t>{1, 2, 3, 4})) << "entity, model, dyn model 9, brush 0 lit by light 9";
  s.vis->entityRows[1][0] = 1;
  R_AddSceneEntsSun(s.vis.get(), 0, 7);
  // Sun partition 0 reads row 1, where entity 0 is the one thing marked.
  EXPECT_EQ(s.Keys(7), (std::vector<uint64_t>{1}));
  R_AddSceneEntsSun(s.vis.get(), 2, 7);  // no such partition
  R_AddSceneEntsSpot(s.vis.get(), 0, 9, 12);  // no such list
}

// A model of radius 10 with two levels, ending at distances 100 and 400, and a view whose three
// plane sets are alike.
class EffectModels : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    Dvar_DefineBool("sys_smp_allowed", false, DVAR_WRITEPROTECTED, "");
    R_RegisterRendererDvarsOnce();
    model_.radius = 10;
    model_.numLods = 2;
    model_.lodInfo[0].dist = 100;
    model_.lodInfo[1].dist = 400;
    // Scale factors of 1 let the distances in the tests be compared directly with those of the
    // levels.
    scene_.vis->effectLodScale = 1;
    scene_.vis->effectDistanceScale = 1;
    // Every set keeps x > 0.
    for (int v = 0; v < 3; ++v) {
      view_.planes[v][0] = {{1, 0, 0}, 0};
      view_.count[v] = 1;
    }
  }
  void TearDown() override {
    QzTest_ForgetRendererSettings();
    DvarFixture::TearDown();
  }
  XModel model_{};
  Scene scene_;
  ClientViewPlanes view_{};
};

// The effects' own call reaches the frame's scene once one is being built, with the element's
// instance word as the caller value; without one it adds nothing.
TEST_F(EffectModels, TheEffectsCallReachesOnlyTheSceneBeingBuilt) {
  const float quat[4] = {0, 0, 0, 1};
  const float position[3] = {50, 0, 0};
  uint16_t instance = 33;
  R_AddEffectSceneModel(&model_, quat, position, 2.0f, 0x400, &instance);
  EXPECT_EQ(scene_.vis->modelCount.load(), 0u);
  R_SetEffectModelScene(scene_.vis.get(), &view_);
  R_AddEffectSceneModel(&model_, quat, position, 2.0f, 0x400, &instance);
  // Withdrawing the scene closes it for later calls, so the last call of this test leaves the
  // count at 1.
  R_SetEffectModelScene(nullptr, nullptr);
  ASSERT_EQ(scene_.vis->modelCount.load(), 1u);
  const SceneModel& m = scene_.models[0];
  EXPECT_EQ(m.model, &model_);
  EXPECT_EQ(m.placement.origin[0], 50.0f);
  EXPECT_EQ(m.placement.scale, 2.0f);
  EXPECT_EQ(m.callerValue, 33);
  EXPECT_FLOAT_EQ(m.sphere[3], 20.0f);  // the model's radius at its scale
  R_AddEffectSceneModel(&model_, quat, position, 2.0f, 0x400, &instance);
  EXPECT_EQ(scene_.vis->modelCount.load(), 1u);
}

TEST_F(EffectModels, AdmissionByPlanesLevelAndLimits) {
  // Distance 50 is within the first level's 100, so level 0 is expected.
  const ScenePlacement near{{0, 0, 0, 1}, {50, 0, 0}, 1};
  ASSERT_TRUE(R_AddEffectSceneModel(scene_.vis.get(), &view_, &model_, &near, 0x401, 77));
  const SceneModel& m = scene_.models[0];
  EXPECT_EQ(R_SceneModelSlot(&m), R_EFFECT_MODEL_SLOT);
  EXPECT_EQ(m.level, 0);
  EXPECT_EQ(m.callerValue, 77);
  // The lighting point lies 4 above the placement, whose z is 0.
  EXPECT_EQ(m.lightingOrigin[2], 4.0f);
  EXPECT_EQ(m.viewBytes[0], 1);
  // The word carries the slot above bit 6 and the special record's number in bits 0-6. Bit 0 of
  // the flags 0x401 is what asks for such a record.
  EXPECT_EQ(m.packed & 0x7F, 0u) << "the first special record";

  struct Case {
    const char* what;
    ScenePlacement placement;
    bool added;
  };
  // The sphere has to reach past the plane at x = 0: -9 + 10 = 1 passes, -10 + 10 = 0 does not,
  // and at scale 2 -10 + 20 = 10 passes again. Distance 500 is beyond the last level's 400, while
  // 300 lies between 100 and 400.
  const std::vector<Case> cases = {
      {"sphere just reaching into every set", {{0, 0, 0, 1}, {-9, 0, 0}, 1}, true},
      {"outside all three sets, though near", {{0, 0, 0, 1}, {-10, 0, 0}, 1}, false},
      {"scaled up, the sphere reaches in", {{0, 0, 0, 1}, {-10, 0, 0}, 2}, true},
      {"farther than the last level", {{0, 0, 0, 1}, {500, 0, 0}, 1}, false},
      {"the last level", {{0, 0, 0, 1}, {300, 0, 0}, 1}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(R_AddEffectSceneModel(scene_.vis.get(), &view_, &model_, &c.placement, 0, 0), c.added) << c.what;
  // Rejected calls take no index: `near` is model 0 and the accepted cases are 1, 2 and 3, the
  // last of them at distance 300.
  EXPECT_EQ(scene_.models[3].level, 1);

  // Sets the count to the limit by hand. A model with flag 1 then finds no special record and is
  // refused as a whole, and the count is back at the limit afterwards.
  scene_.vis->specialCount = R_SPECIAL_MODELS;
  R_ResetSceneWarningCounts();
  EXPECT_FALSE(R_AddEffectSceneModel(scene_.vis.get(), &view_, &model_, &near, 1, 0));
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_SPECIAL_MODELS), 1u);
  EXPECT_EQ(scene_.vis->specialCount.load(), static_cast<uint32_t>(R_SPECIAL_MODELS));
}

TEST_F(EffectModels, MotionBlurBitFollowsTheSetting) {
  const ScenePlacement near{{0, 0, 0, 1}, {50, 0, 0}, 1};
  struct Case {
    int32_t mode;
    uint16_t in;
    uint16_t out;
  };
  int index = 0;
  // Mode 0 clears bit 0x200, mode 1 keeps the caller's, mode 2 sets it and mode 3 inverts it.
  for (const Case& c : {Case{0, 0x200, 0}, Case{1, 0x200, 0x200}, Case{1, 0, 0}, Case{2, 0, 0x200}, Case{3, 0x200, 0},
                        Case{3, 0, 0x200}}) {
    Dvar_SetWithSource(r_mbEnable, DvarValue{.integer = c.mode}, DVAR_SOURCE_INTERNAL);
    ASSERT_TRUE(R_AddEffectSceneModel(scene_.vis.get(), &view_, &model_, &near, c.in, 0));
    // `index` follows the accepted models. Six here and one after the loop use 7 of the 8 places
    // in Scene, so there is room for one more case.
    EXPECT_EQ(scene_.models[index++].flags & 0x200, c.out) << "mode " << c.mode << " in " << c.in;
  }
  Dvar_SetBoolWithSource(r_mbEnableA, false, DVAR_SOURCE_INTERNAL);
  ASSERT_TRUE(R_AddEffectSceneModel(scene_.vis.get(), &view_, &model_, &near, 0x200, 0));
  EXPECT_EQ(scene_.models[index].flags & 0x200, 0);
}

TEST(ScenePasses, LightsCulledAgainstTheCameraSet) {
  ClientViewPlanes view{};
  view.planes[0][0] = {{1, 0, 0}, 0};
  view.count[0] = 1;
  // With the plane at x = 0, -5 + 4 = -1 is outside and -5 + 5 = 0 is not. Effect models treat
  // that 0 the other way: there it counts as outside.
  SceneCullLight lights[3] = {{{-5, 0, 0}, 4, 9}, {{-5, 0, 0}, 5, 9}, {{5, 0, 0}, 1, 9}};
  R_CullLightsForView(lights, 3, &view);
  EXPECT_EQ(lights[0].culled, 1);
  EXPECT_EQ(lights[1].culled, 0) << "touching the plane is not outside";
  EXPECT_EQ(lights[2].culled, 0);
}

TEST(ScenePasses, ReflectionProbeChoice) {
  // Probe 1 has a unit box volume around the origin; probes 2 and 3 are points, 3 excluded.
  CullPlane box[1][6] = {{{{1, 0, 0}, 1}, {{-1, 0, 0}, 1}, {{0, 1, 0}, 1}, {{0, -1, 0}, 1}, {{0, 0, 1}, 1}, {{0, 0, -1}, 1}}};
  // Probe 0 has no values of its own and so sits at the origin too, but it does not take part in
  // the choice; 0 is the answer for no probe.
  ReflectionProbe probes[4] = {{}, {{0, 0, 0}, 0, 1, box}, {{10, 0, 0}, 0, 0, nullptr}, {{20, 0, 0}, 1, 0, nullptr}};
  ReflectionProbeSet set{probes, 4, nullptr, nullptr, nullptr, nullptr};
  // At 1.6 the point has left the box, but probe 1 is still nearer, 1.6 against 8.4. At 6 probe 2
  // is nearer, 4 against 6. At 19 probe 3 is 1 away but excluded, so probe 2 wins from 9 away.
  struct Case {
    float p[3];
    uint32_t probe;
  };
  // No cell world: outside every cell, the nearest probe that is not excluded.
  for (const Case& c : {Case{{0, 0, 0}, 1}, Case{{1.5f, 0, 0}, 1}, Case{{1.6f, 0, 0}, 1}, Case{{6, 0, 0}, 2},
                        Case{{19, 0, 0}, 2}})
    EXPECT_EQ(R_PickReflectionProbe(&set, c.p), c.probe) << c.p[0];
  const float inside[3] = {1.5f, 0, 0};  // 0.5 behind the +x plane still counts
  // Moving the origin away tells volume from distance: at 1.5 probe 1 still wins although its
  // origin is now 98.5 away.
  probes[1].origin[0] = 100;
  EXPECT_EQ(R_PickReflectionProbe(&set, inside), 1u);
  const float beyond[3] = {1.51f, 0, 0};
  // Just past the tolerance, distance decides, and probe 2 is 8.49 away.
  EXPECT_EQ(R_PickReflectionProbe(&set, beyond), 2u);
  EXPECT_EQ(R_PickReflectionProbe(nullptr, inside), 0u);

  // The environment at a point is the choice among the scene world's probes; 0 without them.
  EXPECT_EQ(R_GetEnvironmentAtPoint(inside), 0u);
  SceneWorld world{};
  // The renderer keeps a pointer to this local world, so it is cleared before the test ends. A
  // world without probes still answers 0.
  R_SetSceneWorld(&world);
  EXPECT_EQ(R_GetEnvironmentAtPoint(inside), 0u);
  world.probes = &set;
  EXPECT_EQ(R_GetEnvironmentAtPoint(inside), 1u);
  EXPECT_EQ(R_GetEnvironmentAtPoint(beyond), 2u);
  // The light cache's default service must come to the same choice as the direct call.
  EXPECT_EQ(R_DefaultLightCacheServices().environmentAt(beyond), 2u);
  R_SetSceneWorld(nullptr);
}

TEST(ScenePasses, SlotTable) {
  // 0xFFFF marks a slot without an entity or model. Slot 0 has entity 4, slot 1 has model 2 and
  // slot 2 has neither.
  const uint16_t entityOf[3] = {4, 0xFFFF, 0xFFFF};
  const uint16_t modelOf[3] = {0xFFFF, 2, 0xFFFF};
  SceneSlots slots{3, entityOf, modelOf, nullptr, nullptr, nullptr};
  R_SetSceneSlots(&slots);
  EXPECT_TRUE(R_SlotHasSceneEntity(0));
  EXPECT_FALSE(R_SlotHasSceneEntity(1));
  // Slot 3 lies past the count of 3 and must give false without a read beyond the tables.
  EXPECT_FALSE(R_SlotHasSceneEntity(3));
  R_SetSceneSlots(nullptr);
  EXPECT_FALSE(R_SlotHasSceneEntity(0));
}

TEST(ScenePasses, AnEntityHasASceneEntityWhenASlotDrawsItsPose) {
  // Slot 1 draws scene entity 2, whose pose is entity 7's; slot 0 is a scene model.
  SceneEntity entities[3]{};
  // Scene entity 0 has the pose of entity 9, but no slot names it, so a matching pose alone is not
  // enough.
  entities[0].pose = CG_GetEntityPose(0, 9);
  entities[2].pose = CG_GetEntityPose(0, 7);
  // The lookup goes from slot to scene entity to pose: slot 1, scene entity 2, the pose of entity
  // 7.
  const uint16_t entityOf[3] = {0xFFFF, 2, 0xFFFF};
  const uint16_t modelOf[3] = {0, 0xFFFF, 0xFFFF};
  SceneSlots slots{3, entityOf, modelOf, nullptr, entities, nullptr};
  R_SetSceneSlots(&slots);
  EXPECT_TRUE(R_EntityHasSceneEntity(0, 7));
  EXPECT_FALSE(R_EntityHasSceneEntity(0, 9));  // its scene entity is in no slot
  EXPECT_FALSE(R_EntityHasSceneEntity(0, 8));
  // The tables are locals, so they are withdrawn here; without tables the answer is false.
  R_SetSceneSlots(nullptr);
  EXPECT_FALSE(R_EntityHasSceneEntity(0, 7));
}

}  // namespace
