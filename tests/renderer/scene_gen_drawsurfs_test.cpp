// The "gen drawsurfs" job: its four stages in order, the draw jobs it queues (only when the
// backend records on workers), the merged-array limit and the final pass mode.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/fixture_resets.h"
#include "core/dvar.h"
#include "core/dvar_test_fixture.h"
#include "core/worker.h"
#include "database/assets/world.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/scene/r_gen_drawsurfs.h"
#include "renderer/scene/r_scene_additions.h"
#include "renderer/scene/r_fx_services.h"
#include "renderer/scene/r_world.h"
#include "database/assets/materials.h"
#include <cstring>

namespace {

// The fake services append each call to g_log as text, so a test can compare the order of a whole
// run with one list of strings. Draw jobs leave their list number in g_draws, and stages that the
// job queues again land in g_requeued, from which Run executes them on the same thread. The
// services are plain function pointers with no user data, so the results have to live in globals,
// which SetUp clears for each test.
std::vector<std::string> g_log;
std::vector<int32_t> g_draws;
std::vector<GenDrawJob> g_requeued;
// The answer Marked gives to the job. When false, the shadow and sun lists are left out.
bool g_marked = true;

void Log(std::string s) { g_log.push_back(std::move(s)); }
void AddSceneEnts(GenDrawScene*, uint32_t e, uint32_t m) { Log("add scene ent " + std::to_string(e) + " " + std::to_string(m)); }
void CopyCursors(GenDrawScene*) { Log("copy cursors"); }
void Collect(uint32_t group, uint32_t capacity, GenDrawScene*) {
  Log("collect " + std::to_string(group) + " " + std::to_string(capacity));
}
void PrepareLights(GenDrawScene*) { Log("light tests"); }
void EndSkinned() { Log("end skinned"); }
void Issue(uint32_t flags) { Log("issue " + std::to_string(flags)); }
void StageDone(int32_t s) { Log("stage " + std::to_string(s) + " done"); }
void Refresh() { Log("refresh lighting"); }
void Marks(int32_t client) { Log("marks " + std::to_string(client)); }
bool Marked(GenDrawScene*) { return g_marked; }
void ShadowLists(GenDrawScene*) { Log("shadow lists"); }
void SpotLists(GenDrawScene*) { Log("spot lists"); }
void SunLists(GenDrawScene*) { Log("sun lists"); }
void Split(GenDrawScene*, int32_t list, int32_t pieces) { Log("split " + std::to_string(list) + " " + std::to_string(pieces)); }
void Decals(GenDrawScene*, int32_t which) { Log("decals " + std::to_string(which)); }
void Clouds(GenDrawScene*) { Log("clouds"); }
void Prims(GenDrawScene*) { Log("final prims"); }
uint32_t FirstBits(const GenDrawScene*) { return 5; }
// Copies the job instead of keeping the pointer, so the entry stays usable after the caller's job
// is gone or has changed.
void Requeue(const GenDrawJob* job) { g_requeued.push_back(*job); }

// Filled by position, so the order must match the members of GenDrawServices. Many of these
// functions share one signature, such as Clouds and Prims: swapping two of them still compiles and
// shows only as wrong log lines.
const GenDrawServices kServices = {AddSceneEnts, CopyCursors, Collect,   PrepareLights, EndSkinned, Issue,  StageDone,
                                   Refresh,      Marks,       Marked,    ShadowLists,   SpotLists,  SunLists, Split,
                                   Decals,       Clouds,      Prims,     FirstBits,     Requeue};

// Must return void, because ASSERT_EQ leaves the function with a plain return. A wrong kind thus
// stops here, before cmd is cast to a draw job.
void QueueDraw(int32_t kind, const void* cmd) {
  ASSERT_EQ(kind, WRKCMD_DRAW);
  g_draws.push_back(static_cast<const DrawJobCmd*>(cmd)->list);
}

class GenDrawSurfs : public DvarFixture {
 protected:
  void SetUp() override {
    // The base fixture is set up first and torn down last, so the renderer settings are registered
    // after it and forgotten before it.
    DvarFixture::SetUp();
    R_RegisterRendererDvarsOnce();
    R_SetGenDrawServicesForTest(&kServices);
    R_SetDrawJobQueueForTest(QueueDraw);
    g_log.clear();
    g_draws.clear();
    g_requeued.clear();
    g_marked = true;
    scene_ = std::make_unique<GenDrawScene>();
    R_ResetSceneAdditions();
    R_ResetSceneWarningCounts();
    *R_GetGenDrawStateWords() = {};
  }
  void TearDown() override {
    R_SetGenDrawServicesForTest(nullptr);
    R_SetDrawJobQueueForTest(nullptr);
    R_ResetSceneAdditions();
    *R_GetGenDrawStateWords() = {};
    QzTest_ForgetRendererSettings();
    DvarFixture::TearDown();
  }
  // Runs the job from stage 0, and every stage it queues again.
  void Run(int32_t viewIndex) {
    GenDrawJob job{0, &params_, nullptr, &lights_, scene_.get(), viewIndex, 0};
    R_GenDrawSurfsJob(&job);
    for (size_t i = 0; i < g_requeued.size(); ++i) R_GenDrawSurfsJob(&g_requeued[i]);
  }
  static void Workers(bool smp, bool cmdbuf) {
    Dvar_SetBool(r_smp_backend, smp);
    Dvar_SetBool(r_cmdbuf_worker, cmdbuf);
  }
  GenDrawParams params_{7, {}, 0, 0, 0, 2, {}};
  DynLightScene lights_{};
  std::unique_ptr<GenDrawScene> scene_;
};

TEST_F(GenDrawSurfs, TheFourStagesRunInOrder) {
  Workers(false, false);
  // Two different counts, so that the log line "add scene ent 3 4" shows which one reaches which
  // argument.
  lights_.entityCount = 3;
  lights_.modelCount = 4;
  Run(1);
  // Three requeues make four stages: stages 0 to 2 each queue the next one, and stage 3 queues
  // nothing.
  ASSERT_EQ(g_requeued.size(), 3u);
  for (int32_t s = 0; s < 3; ++s) EXPECT_EQ(g_requeued[s].stage, s + 1);
  // The whole log is compared, so a call too many fails as surely as a missing one. "copy cursors"
  // belongs in it twice, before the collect and again before the decals.
  const std::vector<std::string> expected = {
      "add scene ent 3 4", "copy cursors", "collect 0 1024", "shadow lists", "sun lists", "spot lists", "end skinned",
      "issue 7", "stage 1 done", "refresh lighting", "split 1 12", "marks 2", "copy cursors", "decals 0", "decals 1",
      "stage 2 done", "decals 2", "clouds", "final prims", "stage 3 done"};
  EXPECT_EQ(g_log, expected);
  // With the backend not on workers nothing is queued.
  EXPECT_TRUE(g_draws.empty());
}

TEST_F(GenDrawSurfs, DrawJobsOnlyWithBothSettings) {
  struct Case {
    bool smp, cmdbuf;
    bool any;
  };
  const Case cases[] = {{true, false, false}, {false, true, false}, {true, true, true}};
  for (const Case& c : cases) {
    Workers(c.smp, c.cmdbuf);
    g_draws.clear();
    g_requeued.clear();
    Run(0);
    EXPECT_EQ(!g_draws.empty(), c.any) << c.smp << c.cmdbuf;
  }
  // The lists of the late, main and final stages, in that order; 17 only for a fixed target.
  std::vector<int32_t> expected = {16, 48};
  for (int32_t l = 49; l <= 60; ++l) expected.push_back(l);
  for (int32_t l : {61, 62, 63, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 18, 14, 15, 21}) expected.push_back(l);
  // g_draws is cleared for each case, so it now holds the lists of the last one, the case with
  // both settings on. That case has to stay last in the table.
  EXPECT_EQ(g_draws, expected);
  // QueueDraw only notes the list number and runs nothing, so both flags are as the queueing left
  // them.
  EXPECT_EQ(scene_->lists[21].queued, 1);
  EXPECT_EQ(scene_->lists[21].pending, 1);
  // Skipped lists, and the fixed-target list.
  scene_->skip[48] = scene_->skip[49] = scene_->skip[62] = 1;
  params_.fixedTarget = 1;
  g_draws.clear();
  g_requeued.clear();
  Run(0);
  EXPECT_EQ(std::count(g_draws.begin(), g_draws.end(), 48), 0);
  // No skip flag was set for 55: it is left out because of the flag on 49.
  EXPECT_EQ(std::count(g_draws.begin(), g_draws.end(), 55), 0);
  EXPECT_EQ(std::count(g_draws.begin(), g_draws.end(), 62), 0);
  EXPECT_EQ(std::count(g_draws.begin(), g_draws.end(), 17), 1);
}

TEST_F(GenDrawSurfs, ViewOneQueuesTheSunListsWhenAskedTo) {
  Workers(true, true);
  Dvar_SetBool(r_sunshadowmap_cmdbuf_worker, true);
  scene_->drawsCasters = 1;
  // The counts decide how many lists follow each partition's first one: 2 gives 19, then 30 and
  // 31; 1 gives 20, then 39.
  scene_->partitionCounts[0] = 2;
  scene_->partitionCounts[1] = 1;
  Run(1);
  // Only the first five are compared, since the sun lists are queued ahead of all the others.
  const std::vector<int32_t> sun(g_draws.begin(), g_draws.begin() + 5);
  EXPECT_EQ(sun, (std::vector<int32_t>{19, 30, 31, 20, 39}));
  // No marked index: no shadow or sun lists, but the spot lists still.
  g_marked = false;
  g_log.clear();
  g_requeued.clear();
  Run(1);
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "sun lists"), 0);
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "spot lists"), 1);
}

TEST_F(GenDrawSurfs, TheMergedArrayHoldsOneSurface) {
  const SceneDrawSurf surfs[2] = {{1, 2}, {3, 4}};
  // Both start at 99, which no append here would store, so an untouched value can be told from a
  // written one.
  uint32_t first = 99, count = 99;
  R_AppendDrawSurfs(surfs, 2, &first, &count);
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_MAX_DRAWSURFS), 1u);
  EXPECT_EQ(count, 99u);
  // The refused pair took no room: this single surface still gets index 0. It is surfs[1], hence
  // the key 3 below.
  R_AppendDrawSurfs(surfs + 1, 1, &first, &count);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(R_GetSceneAdditions()->merged[0].key, 3u);
  // The one place is now taken, so even a single surface is refused and adds a second warning.
  R_AppendDrawSurfs(surfs, 1, &first, &count);
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_MAX_DRAWSURFS), 2u);
  EXPECT_EQ(R_GetSceneAdditions()->mergedCount.load(), 1u);
}

TEST_F(GenDrawSurfs, ParticleCloudsStopAtThirtyTwo) {
  auto material = std::make_unique<Material>();
  const uint64_t key = 0x123ull << 30;
  // The sort key sits at byte 8 of the material's raw data. Its bits from 30 up, 0x123 here, come
  // back in the low bits of the cloud's sort word.
  std::memcpy(material->data8 + 8, &key, 8);
  for (int i = 0; i < 30; ++i) ASSERT_NE(R_AllocParticleCloud(material.get(), 13), nullptr);
  // Three more would make 33 of 32. The request fails as a whole: the count stays at 30 and the
  // last two slots are not partly used.
  EXPECT_EQ(R_AllocParticleClouds3(material.get(), 14), nullptr);
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_PARTICLE_CLOUDS), 1u);
  EXPECT_EQ(R_GetSceneAdditions()->cloudCount.load(), 30);
  // The effects' reservation takes one or three; the slot's sort word names it.
  EXPECT_EQ(R_ReserveParticleClouds(1, material.get(), 14), R_GetParticleCloud(30));
  // Slot 30 in bits 16 and up, the material's 0x123 below, and the 14 from the call in the top
  // byte: 0x0E1E0123.
  EXPECT_EQ(R_GetSceneAdditions()->cloudSortWords[30], 30u << 16 | 0x123u | 14u << 24);
  EXPECT_EQ(R_ReserveParticleClouds(2, material.get(), 14), nullptr);
}

TEST_F(GenDrawSurfs, FinalPassModeAndReferenceLight) {
  Workers(false, false);
  uint32_t bits[1] = {1u << 4};
  lights_.worldLightCount = 4;
  lights_.frameLightBits = bits;
  struct Case {
    int32_t word;
    uint8_t extra;
    bool spotFlag;
    uint32_t dynLights;
    int32_t mode;
  };
  // With word 3 and one dynamic light the mode is 5 without extra, 6 with extra and the spot flag,
  // and 4 with extra but no flag. With no dynamic light, or with word 2, the mode is the word
  // itself.
  const Case cases[] = {{3, 0, true, 1, 5}, {3, 1, true, 1, 6}, {3, 1, false, 1, 4},
                        {3, 0, true, 0, 3}, {2, 1, true, 1, 2}};
  for (const Case& c : cases) {
    *R_GetGenDrawStateWords() = {0, c.word, c.extra};
    scene_->spotLightFlag = c.spotFlag;
    scene_->dynLightCount = c.dynLights;
    R_QueueFinalList(scene_.get(), &lights_);
    EXPECT_EQ(scene_->finalPassMode, c.mode) << c.word << " " << int(c.extra);
  }
  scene_->wantsReferenceLight = 1;
  // Only bit 4 is set in the frame's light bits. Light 5 counts as used and light 6 does not, so
  // light numbers run one above their bits.
  R_SetReferenceLightForTest(5);
  R_QueueFinalList(scene_.get(), &lights_);
  EXPECT_EQ(scene_->usesReferenceLight, 1);
  R_SetReferenceLightForTest(6);
  R_QueueFinalList(scene_.get(), &lights_);
  EXPECT_EQ(scene_->usesReferenceLight, 0);
}

TEST_F(GenDrawSurfs, ChosenLightsAreCollectedAndSubmitted) {
  Workers(false, false);
  std::unique_ptr<GfxMap> map = std::make_unique<GfxMap>();
  R_SetWorldInUseForTest(map.get());
  const float o[3] = {0, 0, 0};
  R_AddEffectOmniLight(o, 10.0f, 1, 1, 1);
  R_GetDynLightState()->frameLightLimit = 2;
  Run(0);
  EXPECT_EQ(scene_->dynLightCount, 1u);
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "light tests"), 1);
  EXPECT_EQ(R_GetDynLightState()->records[0].kindCode, 90);  // submitted in the main stage
  // The world was handed over as a raw pointer, so it is cleared before map is freed at the end of
  // the test.
  R_SetWorldInUseForTest(nullptr);
}

}  // namespace
