// Scene things in a cell: the model, entity and box slots against the cell's planes, and an
// entity prepared exactly once when workers race for it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "anim/dobj.h"
#include "anim/skeleton.h"
#include "database/assets/models.h"
#include "renderer/scene/r_cells.h"
#include "renderer/scene/r_scene_ents.h"

namespace {

std::atomic<int> g_skeletonBuilds, g_surfacePreps, g_queued, g_skinned, g_attempted;
int g_skeletonToken;

// Builds the skeleton under the state word as the real one does: 0 -> 1 -> 2, others wait.
void* FakeSkeleton(SceneEntity* ent, EntityPose**, bool) {
  int32_t expected = SCENE_ENT_NOTHING;
  if (ent->state.compare_exchange_strong(expected, SCENE_ENT_SKELETON_BUSY)) {
    ++g_skeletonBuilds;
    std::this_thread::yield();
    ent->state.store(SCENE_ENT_SKELETON_DONE);
    return &g_skeletonToken;
  }
  while (ent->state.load() == SCENE_ENT_SKELETON_BUSY) std::this_thread::yield();
  return ent->state.load() == SCENE_ENT_PREPARED ? nullptr : &g_skeletonToken;
}
int32_t FakeSurfaces(SceneEntity*, void*) {
  ++g_surfacePreps;
  return 5;
}
void FakeQueue(const DpvsEntCmd* cmd) {
  ++g_queued;
  R_DpvsEnt(cmd);
}
const SceneEntityServices kFake{FakeSkeleton, FakeSurfaces, FakeQueue, [](EntityPose*) { ++g_skinned; },
                                [](EntityPose*) { ++g_attempted; }};

// One cell (everything in front of x = -100 is cell 0, behind is outside).
struct SceneFixture {
  std::vector<uint16_t> nodes = {2, 4, 1, 0, 0, 0};
  CellNodePlane plane{{1, 0, 0}, -100, 0, {}};
  static constexpr uint32_t kSlots = 8;
  uint32_t rows[2]{};  // scene row of cell 0, then its row in the second table
  uint8_t bytes[CELL_VIEW_COUNT][kSlots]{};
  CellWorld w{};
  uint16_t entityOf[kSlots], modelOf[kSlots];
  uint64_t entries[kSlots]{};
  SceneEntity ents[2]{};
  float models[2][32]{};
  float boxes[kSlots][6]{};
  SceneSlots slots{};
  EntityPose* fakePose = reinterpret_cast<EntityPose*>(&g_skeletonToken);

  SceneFixture() {
    w.cellCount = 1;
    w.nodes = nodes.data();
    w.nodeValueCount = static_cast<uint32_t>(nodes.size());
    w.planes = &plane;
    w.planeCount = 1;
    w.rows[CELL_KIND_SCENE] = rows;
    w.rowWords[CELL_KIND_SCENE] = 1;
    w.thingCount[CELL_KIND_SCENE] = kSlots;
    for (int v = 0; v < CELL_VIEW_COUNT; ++v) w.viewBytes[CELL_KIND_SCENE][v] = bytes[v];
    for (uint32_t i = 0; i < kSlots; ++i) entityOf[i] = modelOf[i] = 0xFFFF;
    slots = {kSlots, entityOf, modelOf, entries, ents, reinterpret_cast<const uint8_t*>(models)};
    R_SetCellWorld(&w);
    R_SetSceneSlots(&slots);
    R_SetSceneEntityServicesForTest(&kFake);
    g_skeletonBuilds = g_surfacePreps = g_queued = g_skinned = g_attempted = 0;
  }
  ~SceneFixture() {
    R_SetCellWorld(nullptr);
    R_SetSceneSlots(nullptr);
    R_SetSceneEntityServicesForTest(nullptr);
  }
  void Radius(uint32_t slot, float r) { std::memcpy(&entries[slot], &r, sizeof r); }
  void Link(uint32_t slot, int table) { rows[table] |= R_VisBit(slot); }
  void Entity(uint32_t slot, uint16_t index, float x, float half) {
    SceneEntity& e = ents[index];
    entityOf[slot] = index;
    e.sphereCentre[0] = e.boxCentre[0] = x;
    for (float& h : e.boxHalfSize) h = half;
    e.slotWord = slot << 7;
    e.pose = fakePose;
    Radius(slot, half);
    Link(slot, 0);
  }
};

TEST(SceneEnts, CellSlotsAgainstPlanes) {
  SceneFixture f;
  // Planes: x > 0 (box test only, h = 1) and y < 50.
  const CullPlane planes[2] = {{{1, 0, 0}, 0}, {{0, -1, 0}, 50}};
  f.modelOf[0] = 0;  // a scene model inside
  f.models[0][0] = -5;  // x fails plane 0, but the sphere tests start at plane 1
  f.Radius(0, 1);
  f.Link(0, 0);
  f.modelOf[1] = 1;  // a scene model beyond y = 50
  f.models[1][1] = 60;
  f.Radius(1, 1);
  f.Link(1, 0);
  f.Link(2, 0);       // a slot with neither: skipped
  f.Entity(3, 0, 10, 2);    // an entity inside
  f.Entity(4, 1, -10, 2);   // an entity outside plane 0's box test
  f.boxes[5][0] = 5;        // a boxed thing of the second table, inside
  f.boxes[5][3] = f.boxes[5][4] = f.boxes[5][5] = 1;
  const float* box = f.boxes[5];
  std::memcpy(&f.entries[5], &box, sizeof box);
  f.Link(5, 1);
  f.bytes[1][6] = 1;  // already marked: untouched
  f.Link(6, 0);
  CellSceneEntCmd cmd{planes, 0, 2, 1, 1};
  R_CellSceneEnts(&cmd);
  const uint8_t want[8] = {1, 0, 0, 1, 0, 1, 1, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(f.bytes[1][i], want[i]) << i;
  // The entity's skeleton was not built yet: it went through the queue, was prepared once.
  EXPECT_EQ(g_queued.load(), 1);
  EXPECT_EQ(g_surfacePreps.load(), 1);
  EXPECT_EQ(f.ents[0].state.load(), SCENE_ENT_PREPARED + 5);
  EXPECT_EQ(g_skinned.load(), 1);
  // The next view finds it prepared and marks it at once.
  CellSceneEntCmd next{planes, 0, 2, 1, 2};
  R_CellSceneEnts(&next);
  EXPECT_EQ(f.bytes[2][3], 1);
  EXPECT_EQ(g_queued.load(), 1);
  EXPECT_EQ(g_surfacePreps.load(), 1);
  // Bad commands are ignored.
  CellSceneEntCmd bad{planes, 5, 2, 1, 0};
  R_CellSceneEnts(&bad);
  bad = {planes, 0, 2, 1, 9};
  R_CellSceneEnts(&bad);
}

TEST(SceneEnts, DpvsEntBoxMustReachTheCell) {
  SceneFixture f;
  f.Entity(3, 0, -150, 2);  // inside the planes, but behind x = -100: outside the world's cell
  DpvsEntCmd cmd{&f.ents[0], nullptr, 0, 0, f.bytes[0]};
  R_DpvsEnt(&cmd);
  EXPECT_EQ(f.bytes[0][3], 0);
  EXPECT_EQ(g_attempted.load(), 1);
  EXPECT_EQ(g_surfacePreps.load(), 0);
  // Without a skeleton the entity has nothing to draw.
  R_SetSceneEntityServicesForTest(nullptr);
  f.Entity(4, 1, 10, 2);
  f.ents[1].pose = nullptr;
  DpvsEntCmd none{&f.ents[1], nullptr, 0, 0, f.bytes[0]};
  R_DpvsEnt(&none);
  EXPECT_EQ(f.bytes[0][4], 0);
  EXPECT_EQ(f.ents[1].state.load(), SCENE_ENT_PREPARED);
}

TEST(SceneEnts, RacingWorkersPrepareOnce) {
  for (int round = 0; round < 20; ++round) {
    SceneFixture f;
    f.Entity(2, 0, 10, 2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
      threads.emplace_back([&f, t] {
        DpvsEntCmd cmd{&f.ents[0], nullptr, 0, 0, f.bytes[t % CELL_VIEW_COUNT]};
        R_DpvsEnt(&cmd);
      });
    for (auto& th : threads) th.join();
    EXPECT_EQ(g_skeletonBuilds.load(), 1);
    EXPECT_EQ(g_surfacePreps.load(), 1);
    EXPECT_EQ(f.ents[0].state.load(), SCENE_ENT_PREPARED + 5);
    for (int v = 0; v < CELL_VIEW_COUNT; ++v) EXPECT_EQ(f.bytes[v][2], 1);
  }
}

TEST(SceneEnts, PreparingSurfacesKeepsTheFramesSkeletonForLaterUse) {
  SceneFixture f;
  XModel model{};
  model.name = "kept";
  model.numBones = 1;
  model.numRootBones = 1;
  const DObjModelEntry entry = {&model, 0, 0};
  DObj* obj = DObj_CreateForClientEntity(&entry, 1, nullptr, 11);
  ASSERT_NE(obj, nullptr);
  DObjBoneMatrix bones[1]{};
  obj->boneMatrices = bones;
  obj->frameStamp = 7;
  f.ents[0].dobj = obj;
  f.ents[0].state = SCENE_ENT_SKELETON_DONE;
  EXPECT_EQ(R_SkinEntityOnce(&f.ents[0], nullptr, bones), SCENE_ENT_PREPARED + 5);
  EXPECT_EQ(DObj_GetCachedSkeleton(obj, 8, 1), bones) << "the skeleton of frame 7 is still good at frame 8";
  obj->boneMatrices = nullptr;
  obj->frameStamp = 0;
  DObj_FreeForClientEntity(11);
}

}  // namespace
