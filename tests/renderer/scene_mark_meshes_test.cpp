// Mark meshes: the writing pass, the vertex and index reservations with their limits, the two
// mark lists, their sort-band order when a view takes them, and the backend's grouping.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/render_device_fake.h"
#include "database/assets/materials.h"
#include "renderer/backend/r_device.h"
#include "renderer/backend/r_mesh_setup.h"
#include "renderer/scene/r_mark_meshes.h"
#include "renderer/scene/r_material_fields.h"
#include "renderer/scene/r_scene.h"
#include "renderer/scene/r_scene_ents.h"

namespace {

// Runs each test against the mark pool with its mapped pointers aimed at the fixture's own
// buffers, so reservations hand out addresses the tests can compare. The pool entry is global, so
// SetUp saves it whole and TearDown puts it back.
class MarkMeshes : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.Install();
    pool_ = &R_GetFrameMeshPools()[R_MARK_POOL];
    saved_ = *pool_;
    pool_->mappedVertices = vertices_.data();
    pool_->mappedIndices = indices_.data();
    R_ResetMarkMeshFrame();
    R_ResetSceneWarningCounts();
    R_SetMarkSortBands(nullptr, 0, 0);
  }
  void TearDown() override {
    // A second begin is refused while a pass is open, so a test that ends inside a pass, as the
    // first two do, has it closed here.
    if (R_GetMarkMeshState()->open.load()) R_EndMarkVertexWrites();
    R_ResetMarkMeshFrame();
    *pool_ = saved_;
    r_dx.deviceLost = 0;
    fake_.Uninstall();
  }
  // A material whose sort index is s (sort-key bits 30..42).
  Material* MaterialWithSort(uint32_t s) {
    // Held by pointer so that a material's address stays valid when the vector grows.
    materials_.push_back(std::make_unique<Material>());
    // The field is 13 bits wide, so s must stay at or below 8191 or it would spill into bit 43.
    // The key is copied as bytes because data8 is a raw byte array.
    const uint64_t key = static_cast<uint64_t>(s) << 30;
    std::memcpy(materials_.back()->data8 + 8, &key, 8);
    return materials_.back().get();
  }
  // Puts the same number into the material's sort index and the info value, so a test can
  // recognise a mesh by either. It reserves no vertices or indices: all meshes share the same 6
  // indices, and only the room in the lists can run out. A pass must already be open.
  void Add(uint32_t sort, uint8_t kind = 2, uint8_t flags = 0) {
    MarkMeshInfo info{};
    info.kind = kind;
    info.flags = flags;
    info.value = static_cast<uint16_t>(sort);
    const float origin[3] = {1, 2, 3};
    R_AddMarkMeshDrawSurf(MaterialWithSort(sort), &info, indices_.data(), 6, origin, 0.0f);
  }

  FakeRenderDevice fake_;
  DynamicMeshPool* pool_ = nullptr;
  DynamicMeshPool saved_{};
  // Sized to the full limits, so the largest reservation still lies inside the buffers.
  std::vector<uint8_t> vertices_ = std::vector<uint8_t>(R_MARK_VERTEX_LIMIT * R_MARK_VERTEX_SIZE);
  std::vector<uint16_t> indices_ = std::vector<uint16_t>(R_MARK_INDEX_LIMIT);
  std::vector<std::unique_ptr<Material>> materials_;
};

TEST_F(MarkMeshes, OnePassAtATimeAndNoneWhileTheDeviceIsLost) {
  r_dx.deviceLost = 1;
  EXPECT_FALSE(R_BeginMarkVertexWrites());
  r_dx.deviceLost = 0;
  // Succeeding here also shows that the begin refused above did not leave a pass open.
  ASSERT_TRUE(R_BeginMarkVertexWrites());
  EXPECT_FALSE(R_BeginMarkVertexWrites());
  R_EndMarkVertexWrites();
  EXPECT_TRUE(R_BeginMarkVertexWrites());
}

TEST_F(MarkMeshes, ReservationsStopAtTheLimits) {
  ASSERT_TRUE(R_BeginMarkVertexWrites());
  struct Step {
    uint32_t verts, indices;
    bool ok;
    int32_t warning;  // -1 none
    uint16_t first;
  };
  // The steps run in order and share one pass. A refused request takes nothing: after 60 vertices,
  // 5 more do not fit, yet 4 do and start at 60, which makes 64. Likewise 90 indices and 7 are
  // refused at 97, while 6 reach exactly 96.
  const Step steps[] = {
      {60, 90, true, -1, 0},  {5, 0, false, R_WARN_MARK_VERTS, 0},   {0, 7, false, R_WARN_MARK_INDICES, 0},
      {4, 6, true, -1, 60},   {1, 0, false, R_WARN_MARK_VERTS, 0},
  };
  for (const Step& s : steps) {
    // Cleared for each step, so a count of 1 belongs to this request alone.
    R_ResetSceneWarningCounts();
    uint16_t first = 0xFFFF;
    uint16_t* at = nullptr;
    EXPECT_EQ(R_AllocMarkVerts(s.verts, &first, s.indices, &at), s.ok) << s.verts << "/" << s.indices;
    if (s.ok) {
      EXPECT_EQ(first, s.first);
    }
    if (s.warning >= 0) {
      EXPECT_EQ(R_GetSceneWarningCount(s.warning), 1u);
    }
  }
  // The counts carry over to the next pass of the frame, and 97 indices never fit.
  R_EndMarkVertexWrites();
  EXPECT_EQ(R_GetMarkMeshState()->publishedVertexBytes.load(), 64 * R_MARK_VERTEX_SIZE);
  // The steps used up all 96 indices. Only after this reset can a request for 96 succeed and start
  // at the beginning of the buffer.
  R_ResetMarkMeshFrame();
  ASSERT_TRUE(R_BeginMarkVertexWrites());
  uint16_t* at = nullptr;
  EXPECT_FALSE(R_AllocMarkIndices(97, &at));
  EXPECT_TRUE(R_AllocMarkIndices(96, &at));
  EXPECT_EQ(at, indices_.data());
  EXPECT_EQ(R_GetMarkVertex(2), vertices_.data() + 2 * R_MARK_VERTEX_SIZE);
  EXPECT_EQ(R_NextMarkVertex(R_GetMarkVertex(2)), R_GetMarkVertex(3));
}

TEST_F(MarkMeshes, TheSeventeenthMeshOfAListIsDropped) {
  ASSERT_TRUE(R_BeginMarkVertexWrites());
  // All 17 go to the first list, which holds 16, so exactly one warning is counted.
  for (int i = 0; i < 17; ++i) Add(5);
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_MARK_SURFS), 1u);
  Add(6, 4, 0x80);  // the second list still has room
  R_EndMarkVertexWrites();
  const MarkMeshState* st = R_GetMarkMeshState();
  EXPECT_EQ(st->publishedCount[0].load(), 16u);
  EXPECT_EQ(st->publishedCount[1].load(), 1u);
  const MarkMeshRecord& r = st->lists[1][0];
  EXPECT_EQ(r.sortWord, 6u);
  // The low 16 bits are the info value, 6. The flags sit from bit 16 up, so 0x80 becomes 0x800000,
  // next to the 0x0B0000 that the unflagged mesh below carries too.
  EXPECT_EQ(r.infoWord, 6u | 0x0B0000u | 0x800000u);
  // 6 indices make 2 triangles.
  EXPECT_EQ(r.triCount, 2);
  EXPECT_EQ(r.kind, 4);
  EXPECT_EQ(st->lists[0][0].infoWord, 5u | 0x0B0000u);
}

TEST_F(MarkMeshes, SortBandsOrderTheTakenList) {
  const uint16_t bands[3] = {10, 20, 0};
  struct Case {
    uint32_t band;
    std::vector<uint32_t> in, out;
  };
  // The input is the same in both cases, so only the chosen band changes the order: 15 and 12 keep
  // their given order for band 0 and come out as 12, 15 for band 1.
  const Case cases[] = {
      // Below 10 sorted, [10, 20) as given, [20, 128) sorted, 200 dropped.
      {0, {30, 15, 5, 12, 200, 3, 25}, {3, 5, 15, 12, 25, 30}},
      // a = b = 20: all below 20 sorted, then the rest sorted.
      {1, {30, 15, 5, 12, 200, 3, 25}, {3, 5, 12, 15, 25, 30}},
  };
  for (const Case& c : cases) {
    R_SetMarkSortBands(bands, 3, c.band);
    R_ResetMarkMeshFrame();
    ASSERT_TRUE(R_BeginMarkVertexWrites());
    for (uint32_t s : c.in) Add(s);
    R_EndMarkVertexWrites();
    MarkViewList view{};
    R_TakeMarkSurfs(&view, 16);
    std::vector<uint32_t> got;
    for (uint32_t i = 0; i < view.count; ++i) got.push_back(view.records[i].sortWord);
    EXPECT_EQ(got, c.out) << c.band;
    // Taking the list also empties it, so a second view would not get the same marks again.
    EXPECT_EQ(R_GetMarkMeshState()->publishedCount[0].load(), 0u);
  }
  // The limit cuts the published list before sorting.
  R_SetMarkSortBands(nullptr, 0, 0);
  ASSERT_TRUE(R_BeginMarkVertexWrites());
  for (uint32_t s : {9u, 8u, 7u}) Add(s);
  R_EndMarkVertexWrites();
  MarkViewList view{};
  R_TakeMarkSurfs(&view, 2);
  ASSERT_EQ(view.count, 2u);
  // Of 9, 8, 7 the limit keeps 9 and 8, which are then sorted to 8, 9. Sorting before the cut
  // would have put 7 first.
  EXPECT_EQ(view.records[0].sortWord, 8u);
}

// Only neighbours are joined: the last 3 forms a group of its own because a 4 stands between it
// and the first two. Each call moves the iterator past the whole group, which is what ends the
// loop.
TEST_F(MarkMeshes, EqualSortWordsAreOneGroup) {
  MarkMeshRecord records[4] = {};
  records[0].sortWord = records[1].sortWord = 3;
  records[2].sortWord = 4;
  records[3].sortWord = 3;
  MarkSortIterator it{records, records + 4};
  std::vector<uint32_t> groups;
  while (it.next < it.end) groups.push_back(R_NextMarkSortGroup(&it));
  EXPECT_EQ(groups, (std::vector<uint32_t>{3, 4, 3}));
}

// The effects' marking as it is called.
std::vector<std::string> g_marked;
void MarkEntity(void*, const void*, int32_t e, uint32_t*, uint32_t, uint8_t, uint16_t, const void*) {
  g_marked.push_back("entity " + std::to_string(e));
}
void MarkOwn(void*, const void*, int32_t e, uint32_t*, uint32_t, uint8_t, uint16_t, const void*) {
  g_marked.push_back("own " + std::to_string(e));
}
void MarkStatic(void*, const void*, uint32_t m, uint32_t*, const float*) {
  g_marked.push_back("static " + std::to_string(m));
}
void MarkBrush(void*, uint32_t b, uint32_t*) { g_marked.push_back("brush " + std::to_string(b)); }

// Entity 1 has slot 9, above the limit of 5, but is still marked because it is the job's own, and
// through the separate service. Static model 1 has value 9 and is skipped, static model 2 has no
// model, and brush 1 is not visible. Entity 3 is ruled out both by its visibility byte and by the
// job's bound of 3.
TEST_F(MarkMeshes, MarksGoOntoTheVisibleModelsBelowTheLimit) {
  SceneEntity ents[4] = {};
  const uint32_t slots[4] = {1, 9, 1, 1};
  MarkVisibleEntity visible[4] = {};
  for (int i = 0; i < 4; ++i) {
    // The slot number lies above the low 7 bits of the word, so slot 9 is stored as 1152.
    ents[i].slotWord = slots[i] << 7;
    visible[i].ent = &ents[i];
  }
  const uint8_t entVis[4] = {1, 1, 1, 0};  // 3 not visible
  int model = 0;
  const void* models[3] = {&model, &model, nullptr};
  const uint16_t smValues[3] = {1, 9, 1};
  const float placements[3][8] = {};
  // Visibility bits count from the top: index 0 is bit 31, so the three highest bits cover models
  // 0 to 2.
  const uint32_t smVis[1] = {0xE0000000u};  // 0, 1, 2
  const uint16_t brushValues[2] = {2, 1};
  const uint32_t brushVis[1] = {0x80000000u};  // 0 only
  const MarkVisibleScene scene{visible, entVis, 4, smVis, 3, models, smValues, placements, brushVis, 2, brushValues};
  const MarkJob job{1, 3, 5};  // entity 1 is the job's own; entities below 3; limit 5
  const MarkModelServices services{MarkEntity, MarkOwn, MarkStatic, MarkBrush};
  // The record is a global and outlives a test, so it is emptied before the call.
  g_marked.clear();
  R_MarkVisibleModels(nullptr, &job, nullptr, &scene, &services);
  // The order matters as well: entities first, then static models, then brush models.
  EXPECT_EQ(g_marked, (std::vector<std::string>{"entity 0", "own 1", "entity 2", "static 0", "brush 0"}));
}

}  // namespace
