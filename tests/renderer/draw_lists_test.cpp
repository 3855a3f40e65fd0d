// Draw-list recording: the kinds of a view recorded by two threads at once, each into the deferred
// context of its slot, with the set-up of the kind table and one finished command list per kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/fixture_resets.h"
#include "common/render_device_fake.h"
#include "core/dvar_test_fixture.h"
#include "database/assets/materials.h"
#include "renderer/backend/r_cached_surfaces.h"
#include "renderer/backend/r_device.h"
#include "renderer/backend/r_draw_lists.h"
#include "renderer/backend/r_dvars.h"
#include "core/worker.h"
#include "renderer/backend/r_mesh_setup.h"
#include "renderer/backend/r_sublist_ops.h"
#include "renderer/backend/r_world_batches.h"

namespace {

// A deferred context of its own per slot: it records its calls in its own list, so recordings on
// different threads never share one.
struct RecordingContext {
  // base has to stay the first member: Log and the finish entry of kRecording cast the
  // RenderContext pointer they get straight back to the RecordingContext around it.
  RenderContext base;
  std::vector<std::string> calls;
  // Its address is what the finish entry hands out, so a test can tell by comparing pointers which
  // context a slot's command list came from.
  DeviceObject commandList{};
};
void Log(RenderContext* c, std::string text) { reinterpret_cast<RecordingContext*>(c)->calls.push_back(std::move(text)); }

// The entries are matched to the function table by position, so a function added to or moved in
// RenderContextFunctions needs the same change here. Topology, viewport, scissor, indexed draws
// and the finish leave a line in the log; the others just return, and the getter for views hands
// back nulls.
const RenderContextFunctions kRecording = {
    [](RenderContext*, DeviceObject*, uint32_t) -> void* { return nullptr; },
    [](RenderContext*, DeviceObject*) {},
    [](RenderContext*) {},
    [](RenderContext*, DeviceObject*) {},
    [](RenderContext*, DeviceObject*, void*, uint32_t, uint32_t) { return RENDER_OK; },
    [](RenderContext*) {},
    [](RenderContext*, DeviceObject*, DeviceObject*) {},
    [](RenderContext*, DeviceObject*) {},
    [](RenderContext*, int32_t, DeviceObject*) {},
    [](RenderContext*, DeviceObject*) {},
    [](RenderContext* c, int32_t t) { Log(c, "topology " + std::to_string(t)); },
    [](RenderContext*, DeviceObject*) {},
    [](RenderContext*, DeviceObject*, uint32_t) {},
    [](RenderContext*, DeviceObject*, const float*, uint32_t) {},
    [](RenderContext* c, const RenderViewport* v) {
      Log(c, "viewport " + std::to_string(static_cast<int>(v->width)) + "x" + std::to_string(static_cast<int>(v->height)));
    },
    [](RenderContext* c, const RenderRect* r) {
      // Logs edges, not a size: the fixture's scissor of 8, 4 with 300 by 180 is expected in the
      // log as "scissor 8 4 308 184".
      Log(c, "scissor " + std::to_string(r->left) + " " + std::to_string(r->top) + " " + std::to_string(r->right) + " " +
                 std::to_string(r->bottom));
    },
    [](RenderContext*, uint32_t, DeviceObject* const*, DeviceObject*) {},
    [](RenderContext*, DeviceObject** v, DeviceObject** d) {
      *v = nullptr;
      *d = nullptr;
    },
    [](RenderContext*, int32_t, uint32_t, uint32_t, DeviceObject* const*) {},
    [](RenderContext*, int32_t, uint32_t, uint32_t, DeviceObject* const*) {},
    [](RenderContext*, int32_t, uint32_t, uint32_t, DeviceObject* const*) {},
    [](RenderContext*, DeviceObject*, uint32_t, uint32_t) {},
    [](RenderContext*, uint32_t, uint32_t, DeviceObject* const*, const uint32_t*, const uint32_t*) {},
    [](RenderContext* c, uint32_t n, uint32_t, int32_t) { Log(c, "drawIndexed " + std::to_string(n)); },
    [](RenderContext*, uint32_t, uint32_t, uint32_t, int32_t, uint32_t) {},
    [](RenderContext*, DeviceObject*, const float*) {},
    [](RenderContext*, DeviceObject*, uint32_t, float, uint8_t) {},
    [](RenderContext* c, int32_t restore, DeviceObject** out) {
      Log(c, "finishCommandList " + std::to_string(restore));
      *out = &reinterpret_cast<RecordingContext*>(c)->commandList;
      return RENDER_OK;
    },
    [](RenderContext*, DeviceObject*, DeviceObject*, uint32_t) {},
};

// What each recording had set up when its merge began.
struct RecordedSetUp {
  int32_t binding;  // pair 0 or 1, or 3 for a single target
  int32_t target;
  int32_t variant;
  bool earlyDepth;
  uint8_t sceneFlag;
};
// Guards g_setUps, because both recording threads insert into the same map through Observe.
std::mutex g_mutex;
std::map<int32_t, RecordedSetUp> g_setUps;
// Runs on the recording thread. The values are copied out of the context first and the lock is
// held just for the insert; a kind recorded twice would overwrite its earlier entry.
void Observe(int32_t kind, DrawContext c) {
  const RecordedSetUp s{c.state->renderTargetBinding, c.state->renderTarget, c.source->depthStencilVariant,
                (c.source->stateFlags & CODE_SOURCE_EARLY_DEPTH) != 0, c.source->sceneFlag};
  std::lock_guard<std::mutex> lock(g_mutex);
  g_setUps[kind] = s;
}

// The technique services are plain function pointers with no user data, so they reach the
// fixture's material through this global. SetUp has to fill it before anything is recorded.
const Material* g_material;
const Material* BySort(uint32_t) { return g_material; }
bool NoDefaultDepth(const Material*) { return false; }
uint8_t FirstPass(const Material*, int32_t) { return 0; }
bool PassDraws(const Material*, uint32_t) { return true; }
const TechniqueServices kServices = {BySort, NoDefaultDepth, FirstPass, PassDraws, nullptr, false};

// Wires one material, one particle cloud per list and one recording context per slot into the
// renderer's global state. TearDown takes the global pointers out again, since they refer to
// members that die with the fixture.
class DrawLists : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    R_RegisterRendererDvarsOnce();
    fake_.Install();
    // One material whose every technique has one pass that can take particle vertices.
    for (DeviceObject*& l : decl_.layouts) l = &layout_;
    // The array starts zeroed because make_unique value-initialises it, so just the pass count and
    // the vertex declaration have to be set. The extra bytes leave room behind the struct for the
    // pass data.
    technique_ = std::make_unique<uint8_t[]>(sizeof(MaterialTechnique) + 72);
    auto* t = reinterpret_cast<MaterialTechnique*>(technique_.get());
    t->passCount = 1;
    t->passes[0].vertexDecl = &decl_;
    material_.techniqueSet = &set_;
    // Whatever technique type a kind picks, it finds this one technique, so no list drops out for
    // want of a pass.
    for (MaterialTechnique*& slot : set_.techniques) slot = t;
    g_material = &material_;
    R_SetTechniqueServicesForTest(&kServices);
    // Every list draws one particle cloud (sub-list 9, which only the full merge takes).
    std::memset(clouds_, 0, sizeof clouds_);
    frame_ = {};
    frame_.clouds = clouds_;
    R_SetBackendFrameData(&frame_);
    view_ = std::make_unique<ViewDrawData>();
    view_->viewport = {0, 0, 320, 200};
    view_->scissor = {8, 4, 300, 180};
    // Kinds 49 to 60 expect target 5 in the rows below, which shows that their target is taken
    // from the view.
    view_->mainRenderTarget = 5;
    view_->skipDepthA = 1;
    for (SurfaceList& l : view_->lists) {
      l.data[SUBLIST_WORDS] = &cloudWord_;
      l.count[SUBLIST_WORDS] = 1;
      l.batch.techniqueType = 4;
    }
    scene_ = std::make_unique<GenDrawScene>();
    // The scene holds a bare pointer; view_ owns the draw data and must outlive the recordings.
    scene_->drawData = view_.get();
    slots_ = R_GetDrawListSlots();
    for (int32_t k = 0; k < R_DRAW_LIST_KINDS; ++k) {
      contexts_[k].base.functions = &kRecording;
      slots_[k].context = &contexts_[k].base;
    }
    // The map is a file global, so entries from an earlier test would otherwise count as recorded
    // kinds here.
    g_setUps.clear();
    R_SetDrawListObserverForTest(Observe);
  }
  void TearDown() override {
    // The slots are renderer globals that point into contexts_; clearing them leaves no pointer to
    // a destroyed fixture.
    for (int32_t k = 0; k < R_DRAW_LIST_KINDS; ++k) slots_[k] = {};
    R_SetDrawListObserverForTest(nullptr);
    R_SetBackendFrameData(nullptr);
    R_SetTechniqueServicesForTest(nullptr);
    fake_.Uninstall();
    QzTest_ForgetRendererSettings();
    DvarFixture::TearDown();
  }
  // Both ends are inclusive. The job lives on the stack, which works because R_RecordDrawList is
  // called directly on the calling thread and not queued.
  void RecordKinds(int32_t first, int32_t last) {
    for (int32_t k = first; k <= last; ++k) {
      const DrawJobCmd job{nullptr, scene_.get(), k, 0};
      R_RecordDrawList(&job);
    }
  }
  FakeRenderDevice fake_;
  VertexDecl decl_{};
  DeviceObject layout_{};
  std::unique_ptr<uint8_t[]> technique_;
  TechniqueSet set_{};
  Material material_{};
  uint8_t clouds_[80 * 32];
  BackendFrameData frame_{};
  // The upper half of the word picks the cloud slot, here 0. That record is all zero, meaning a
  // single cloud with shift 0, which draws the 6144 indices the tests count.
  const uint32_t cloudWord_ = 0x00000007;
  std::unique_ptr<ViewDrawData> view_;
  std::unique_ptr<GenDrawScene> scene_;
  DrawListSlot* slots_ = nullptr;
  RecordingContext contexts_[R_DRAW_LIST_KINDS];
};

// The threads take the disjoint ranges 0 to 31 and 32 to 63, so no slot or context is touched by
// both. The ranges and the rows are written out for 64 kinds; a new kind needs both extended.
TEST_F(DrawLists, TwoThreadsRecordEveryKindIntoItsOwnSlot) {
  for (int32_t k = 0; k < R_DRAW_LIST_KINDS; ++k) {
    // No frontend queues anything in this test, so both pending marks are set by hand. The checks
    // below then show that recording clears the slot's mark as well as the scene list's.
    slots_[k].pending = 1;
    scene_->lists[k].pending = 1;
  }
  std::thread a([&] { RecordKinds(0, 31); });
  std::thread b([&] { RecordKinds(32, 63); });
  a.join();
  b.join();

  constexpr int32_t kSingle = 3;
  struct Row {
    int32_t first, last;
    bool recorded;
    int32_t binding, target, variant;
    bool early;
    bool drawsCloud;  // the full merge takes sub-list 9
  };
  // Skip flag A is set: variant 5 for lists 0, 13 and 18, the early-depth bit for 14 and 15, and
  // no depth pre-pass of lists 0, 13, 14 and 15.
  const Row rows[] = {
      {0, 0, true, 0, -1, 5, false, true},      {1, 12, true, 0, -1, 0, false, false},
      {13, 13, true, 0, -1, 5, false, true},    {14, 14, true, 0, -1, 0, true, true},
      {15, 15, true, 1, -1, 0, true, true},     {16, 16, true, 0, -1, 4, false, true},
      {17, 17, true, kSingle, 62, 3, false, true}, {18, 18, true, 0, -1, 5, false, true},
      {19, 20, false, 0, 0, 0, false, false},   {21, 21, true, 1, -1, 0, false, true},
      {22, 47, false, 0, 0, 0, false, false},   {48, 48, false, 0, 0, 0, false, false},
      {49, 60, true, kSingle, 5, 0, false, false}, {61, 63, false, 0, 0, 0, false, false},
  };
  // Rows are inclusive ranges, and together they run from 0 to 63 without a gap. The target is
  // compared for single-target rows alone, so the -1 and 0 in the others are fillers.
  for (const Row& r : rows) {
    for (int32_t k = r.first; k <= r.last; ++k) {
      SCOPED_TRACE(k);
      const DrawListSlot& slot = slots_[k];
      const std::vector<std::string>& calls = contexts_[k].calls;
      EXPECT_EQ(slot.pending, 0u);
      EXPECT_EQ(scene_->lists[k].pending, 0);
      // Pointer identity proves that the list was finished on the slot's own context and not on a
      // neighbour's.
      EXPECT_EQ(slot.commandList, &contexts_[k].commandList);
      ASSERT_FALSE(calls.empty());
      // The finish must be the last call and happen exactly once: anything logged after it would
      // not be part of the command list.
      EXPECT_EQ(calls.back(), "finishCommandList 0");
      EXPECT_EQ(std::count(calls.begin(), calls.end(), "finishCommandList 0"), 1);
      const auto found = g_setUps.find(k);
      ASSERT_EQ(found != g_setUps.end(), r.recorded);
      if (!r.recorded) {
        // A kind with nothing to record still finishes its list, so the slot gets a command list
        // and its pending mark is cleared. That finish is the one call expected.
        EXPECT_EQ(calls.size(), 1u);
        continue;
      }
      const RecordedSetUp& s = found->second;
      EXPECT_EQ(s.binding, r.binding);
      if (r.binding == kSingle) {
        EXPECT_EQ(s.target, r.target);
      }
      EXPECT_EQ(s.variant, r.variant);
      EXPECT_EQ(s.earlyDepth, r.early);
      EXPECT_EQ(s.sceneFlag, 1);
      // The view's scissor for the merge, then the full scissor again.
      EXPECT_NE(std::find(calls.begin(), calls.end(), "scissor 8 4 308 184"), calls.end());
      // SetUp gave every list a cloud, so a count of zero for kinds 1 to 12 and 49 to 60 shows
      // that their merge passes sub-list 9 by, not that the list was empty.
      EXPECT_EQ(std::count(calls.begin(), calls.end(), "drawIndexed 6144"), r.drawsCloud ? 1 : 0);
    }
  }
}

// Kind 17 is the one that expects fixed target 62 in the rows above. With r_multiGPU on, the
// observer is not reached, yet the list is finished and the pending mark cleared.
TEST_F(DrawLists, TheFixedTargetKindRecordsNothingWithSeveralGpus) {
  Dvar_SetBool(r_multiGPU, true);
  slots_[17].pending = 1;
  RecordKinds(17, 17);
  EXPECT_EQ(contexts_[17].calls, (std::vector<std::string>{"finishCommandList 0"}));
  EXPECT_EQ(slots_[17].pending, 0u);
  EXPECT_TRUE(g_setUps.empty());
}

// Jobs the frontend queues, run later on worker threads.
std::mutex g_queueMutex;
std::vector<DrawJobCmd> g_queued;
// Keeps the job by value, so recording it later does not depend on the frontend's storage. A
// failed ASSERT returns from this function alone, before the cast, so a command of another kind is
// never read as a DrawJobCmd.
void CaptureJob(int32_t kind, const void* cmd) {
  ASSERT_EQ(kind, WRKCMD_DRAW);
  std::lock_guard<std::mutex> lock(g_queueMutex);
  g_queued.push_back(*static_cast<const DrawJobCmd*>(cmd));
}

TEST_F(DrawLists, TheFrontendsLateListsRecordThroughTheMergeAndTheBatches) {
  // List 16 draws a world run of two triangles and a code mesh of four; list 0 (the depth
  // pre-pass of kind 48) the same world run.
  std::vector<uint8_t> surfaces(40, 0);
  const uint16_t tris = 2;
  // The triangle count sits at byte 14 of the surface record. Two triangles make the 6 indices of
  // the expected world draw.
  std::memcpy(&surfaces[14], &tris, 2);
  WorldRenderData world{};
  world.surfaces = surfaces.data();
  world.surfaceCount = 1;
  R_SetWorldRenderData(&world);
  const uint32_t runs[3] = {0x10000, 0, 0x10000};
  std::vector<uint16_t> indices(64, 0);
  DynamicMeshPool& pool = R_GetFrameMeshPools()[0];
  // The pool is a renderer global, borrowed for this test: its mapped index storage is replaced by
  // a local vector, so the old contents must come back before that vector goes.
  const DynamicMeshPool saved = pool;
  pool.mappedIndices = indices.data();
  uint8_t mesh[32] = {};
  const int32_t meshTris = 4;
  // A code mesh stores its first index as an address inside the pool's mapped storage, so the
  // pointer must lie in the vector set as mappedIndices. Here it is index 6, right after the six
  // indices of a two-triangle run.
  const uint16_t* first = indices.data() + 6;
  std::memcpy(mesh + 8, &meshTris, 4);
  std::memcpy(mesh + 16, &first, 8);
  const int32_t noGroup = -1;
  std::memcpy(mesh + 28, &noGroup, 4);
  // Drops the clouds that SetUp put in the lists, so that the draws seen below come from the world
  // run and the code mesh alone.
  for (SurfaceList& l : view_->lists) l = {};
  for (int32_t list : {0, 16}) {
    view_->lists[list].data[SUBLIST_WORLD_RUNS] = runs;
    view_->lists[list].count[SUBLIST_WORLD_RUNS] = 3;
  }
  view_->lists[16].data[SUBLIST_32_A] = mesh;
  view_->lists[16].count[SUBLIST_32_A] = 1;
  // With flag A set, kind 48 records nothing, as the first test shows. Cleared, it runs the depth
  // pre-pass of list 0 and draws the world run.
  view_->skipDepthA = 0;
  Dvar_SetBool(r_smp_backend, true);
  Dvar_SetBool(r_cmdbuf_worker, true);
  g_queued.clear();
  R_SetDrawJobQueueForTest(CaptureJob);
  R_QueueLateLists(scene_.get());
  R_SetDrawJobQueueForTest(nullptr);
  // 16, 48, the twelve kinds 49 to 60, and 61: 1 + 1 + 12 + 1 = 15.
  ASSERT_EQ(g_queued.size(), 15u);  // 16, 48, 49..60, 61
  // One thread takes the even entries and the other the odd ones, so no job is recorded twice. The
  // vector does not change while they run, so reading it needs no lock.
  std::thread a([&] {
    for (size_t i = 0; i < g_queued.size(); i += 2) R_RecordDrawList(&g_queued[i]);
  });
  std::thread b([&] {
    for (size_t i = 1; i < g_queued.size(); i += 2) R_RecordDrawList(&g_queued[i]);
  });
  a.join();
  b.join();
  // Comes after both joins, because the workers still read the pool's index storage and the world
  // data while recording.
  pool = saved;
  R_SetWorldRenderData(nullptr);
  auto draws = [&](int32_t k) {
    std::vector<std::string> out;
    for (const std::string& c : contexts_[k].calls)
      if (c.rfind("drawIndexed", 0) == 0) out.push_back(c);
    return out;
  };
  // The order counts too: the world run with 2 * 3 = 6 indices goes before the code mesh with 4 *
  // 3 = 12.
  EXPECT_EQ(draws(16), (std::vector<std::string>{"drawIndexed 6", "drawIndexed 12"}));
  EXPECT_EQ(draws(48), (std::vector<std::string>{"drawIndexed 6"}));
  for (int32_t k : {49, 55, 60, 61}) EXPECT_TRUE(draws(k).empty()) << k;
  for (const DrawJobCmd& job : g_queued) {
    EXPECT_EQ(slots_[job.list].pending, 0u);
    EXPECT_EQ(scene_->lists[job.list].pending, 0);
    EXPECT_EQ(contexts_[job.list].calls.back(), "finishCommandList 0");
  }
}

}  // namespace
