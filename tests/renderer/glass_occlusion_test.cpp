// Glass meshes (reservations and their limits, the two surface lists, grouping by key) and the
// occlusion-query table (allocation, visibility fade, release).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/render_device_fake.h"
#include "renderer/backend/r_glass_meshes.h"
#include "renderer/backend/r_mesh_setup.h"
#include "renderer/backend/r_occlusion_queries.h"
#include "renderer/scene/r_scene.h"

namespace {

// Points the glass pool's mapped vertex and index pointers at plain vectors sized to the limits,
// so reservations land in ordinary memory and returned addresses can be compared with the start of
// each vector.
class Glass : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.Install();
    pool_ = &R_GetFrameMeshPools()[R_GLASS_POOL];
    // The pool is shared by the whole process. TearDown writes this copy back, otherwise the pool
    // would keep pointers into vectors that die with the fixture.
    saved_ = *pool_;
    pool_->mappedVertices = vertices_.data();
    pool_->mappedIndices = indices_.data();
    R_ResetGlassMeshFrame();
    R_ResetSceneWarningCounts();
  }
  void TearDown() override {
    R_ResetGlassMeshFrame();
    *pool_ = saved_;
    fake_.Uninstall();
  }
  // A key record whose draw key (at byte 16) has the sort value s in bits 30..42.
  static std::vector<uint8_t> KeyRecord(uint32_t s) {
    std::vector<uint8_t> r(24, 0);
    // The sixteen ones start at bit 43, directly above the 13-bit sort value, so code that forgets
    // to mask the value picks them up and fails the key checks.
    const uint64_t key = static_cast<uint64_t>(s) << 30 | 0xFFFFull << 43;
    std::memcpy(r.data() + 16, &key, 8);
    return r;
  }
  FakeRenderDevice fake_;
  DynamicMeshPool* pool_ = nullptr;
  DynamicMeshPool saved_{};
  std::vector<uint8_t> vertices_ = std::vector<uint8_t>(R_GLASS_VERTEX_LIMIT * R_GLASS_VERTEX_SIZE);
  std::vector<uint16_t> indices_ = std::vector<uint16_t>(R_GLASS_INDEX_LIMIT);
};

TEST_F(Glass, ReservationsUpToTheLimits) {
  ASSERT_TRUE(R_BeginGlassMeshes());
  uint16_t first = 0;
  EXPECT_TRUE(R_AllocGlassVertices(170, &first));
  EXPECT_TRUE(R_AllocGlassVertices(6, &first));
  EXPECT_EQ(first, 170);
  // 170 + 6 fills all 176 vertices. The refused request must take nothing, so the count stays at
  // 176.
  EXPECT_FALSE(R_AllocGlassVertices(1, &first));
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_GLASS_VERTS), 1u);
  EXPECT_EQ(R_GetGlassMeshState()->vertexCount, 176u);
  EXPECT_EQ(R_GetGlassVertex(3), vertices_.data() + 3 * 32);
  uint16_t* at = nullptr;
  // Refused whole: the two reservations of 6 that follow start at index 0 and index 6, as if this
  // one had never been made.
  EXPECT_FALSE(R_AllocGlassIndices(385, &at));
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_GLASS_INDICES), 1u);
  EXPECT_TRUE(R_AllocGlassIndices(6, &at));
  EXPECT_TRUE(R_AllocGlassIndices(6, &at));
  EXPECT_EQ(at, indices_.data() + 6);
  // Giving back the last ones, and the counts carry into the next pass of the frame.
  R_FreeGlassVertices(6);
  // Frees take only a count and shorten the end: 176 - 6 leaves 170 vertices and 12 - 6 leaves 6
  // indices, where the next pass goes on.
  R_FreeGlassIndices(6);
  R_EndGlassMeshes();
  ASSERT_TRUE(R_BeginGlassMeshes());
  EXPECT_EQ(R_GetGlassMeshState()->vertexCount, 170u);
  EXPECT_TRUE(R_AllocGlassIndices(1, &at));
  EXPECT_EQ(at, indices_.data() + 6);
}

TEST_F(Glass, SurfacesFillTheirRecordAndStopAtSixteen) {
  const auto key = KeyRecord(0x155);
  for (int i = 0; i < 10; ++i) R_AddGlassSurface(key.data(), 7, 3, 9, indices_.data(), 12, 5, true, false);
  for (int i = 0; i < 6; ++i) R_AddGlassSurface(key.data(), 7, 3, 9, indices_.data(), 12, 5, false, true);
  // The limit of sixteen is shared by both lists: 10 + 6 are stored, so this one is dropped with a
  // warning and countB stays at 6. The last argument picks the second list.
  R_AddGlassSurface(key.data(), 7, 3, 9, indices_.data(), 12, 5, false, true);
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_GLASS_SURFACES), 1u);
  const GlassMeshState* st = R_GetGlassMeshState();
  EXPECT_EQ(st->countA.load(), 10u);
  EXPECT_EQ(st->countB.load(), 6u);
  const GlassSurface& s = st->listA[0];
  // The mask is wider than the 13-bit sort value, so this also proves that the ones above it in
  // the draw key were cut off.
  EXPECT_EQ(s.keyLow & 0x1FFFF, 0x155u);
  EXPECT_EQ(s.lightSet, 7);
  EXPECT_EQ(s.vertexKind, 0x0A);
  EXPECT_EQ(s.reflectionProbe, 3);
  // 12 indices make 4 triangles.
  EXPECT_EQ(s.triCount, 4);
  EXPECT_EQ(s.indices, indices_.data());
  EXPECT_EQ(s.lightingSlot, 9);
  // The entry is chosen by the seventh argument, 5, and packs the probe 3 from bit 8 and the
  // lighting slot 9 from bit 16, giving 0x90301.
  EXPECT_EQ(st->table[5], 1u | 3u << 8 | 9u << 16);
}

TEST_F(Glass, GroupingByKeyKeepsInputOrderWithinAKey) {
  auto records = [](std::vector<uint32_t> keys) {
    std::vector<GlassSurface> r(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      r[i].keyLow = keys[i] | 0x4000u;  // bits above the key are not compared
      // The triangle count serves as a tag for the input position, so the output order can be read
      // back from the records.
      r[i].triCount = static_cast<uint16_t>(i);
    }
    return r;
  };
  struct Case {
    std::vector<uint32_t> keys;
    std::vector<uint16_t> order;
  };
  const Case cases[] = {
      {{5, 3, 5, 3}, {1, 3, 0, 2}},
      {{128}, {0}},
      {{}, {}},
      {{9, 9, 2, 9, 2, 1}, {5, 2, 4, 0, 1, 3}},
  };
  // For keys 9, 9, 2, 9, 2, 1 the smallest key sits at position 5, then key 2 at 2 and 4, then key
  // 9 at 0, 1 and 3. The empty case must return 0 and write nothing that is read.
  for (const Case& c : cases) {
    const auto in = records(c.keys);
    GlassSurface out[16];
    const uint32_t n = R_GroupSurfacesByKey(in.data(), static_cast<uint32_t>(in.size()), out);
    std::vector<uint16_t> got;
    for (uint32_t i = 0; i < n; ++i) got.push_back(out[i].triCount);
    EXPECT_EQ(got, c.order);
  }
}

TEST_F(Glass, TheViewTakesEachListGrouped) {
  for (uint32_t s : {4u, 2u, 4u}) {
    const auto key = KeyRecord(s);
    R_AddGlassSurface(key.data(), 0, 0, 1, nullptr, 3, 0, false, false);
  }
  GlassViewList view{};
  EXPECT_EQ(R_SortGlassSurfacesA(&view, 2), 2u);  // the first two only
  EXPECT_EQ(view.records[0].keyLow & 0x3FFF, 2u);
  // The list is emptied even though the third surface did not fit into the view.
  EXPECT_EQ(R_GetGlassMeshState()->countA.load(), 0u);
  EXPECT_EQ(R_SortGlassSurfacesB(&view, 16), 0u);
}

class Occlusion : public ::testing::Test {
 protected:
  void SetUp() override {
    // Forgetting must come before the init, because a repeated init leaves the table as it is and
    // slots from an earlier test would stay in use.
    R_ForgetOcclusionQueriesForTest();
    R_InitOcclusionQueries();
    R_ResetSceneWarningCounts();
  }
  void TearDown() override {
    R_ForgetOcclusionQueriesForTest();
    R_InitOcclusionQueries();
    fake_.Uninstall();
  }
  FakeRenderDevice fake_;
};

TEST_F(Occlusion, SlotsRunOutAtThirtyTwoAndFreedOnesComeBack) {
  const float origin[3] = {1, 2, 3};
  // Odd slots get an origin and even ones none, which the checks on slots 1 and 0 rely on.
  for (uint16_t i = 0; i < 32; ++i) EXPECT_EQ(R_AllocOcclusionQuery(100 + i, i % 2 ? origin : nullptr, 4, 8.0f), i);
  EXPECT_EQ(R_AllocOcclusionQuery(1, nullptr, 0, 1.0f), R_OCCLUSION_NONE);
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_OCCLUSION_QUERIES), 1u);
  const OcclusionQuery* q = R_GetOcclusionQuery(1);
  EXPECT_EQ(q->hasOrigin, 1);
  EXPECT_FLOAT_EQ(q->origin[2], 3.0f);
  EXPECT_EQ(q->owner, 101);
  EXPECT_EQ(q->issueIndex, -1);
  EXPECT_EQ(R_GetOcclusionQuery(0)->hasOrigin, 0);
  R_FreeOcclusionQuery(7);
  // The table was full, so the slot just freed is the only one that can be handed out.
  EXPECT_EQ(R_AllocOcclusionQuery(5, nullptr, 0, 1.0f), 7);
  // The kept slot is freed once.
  R_SetKeptOcclusionQuery(9);
  R_ReleaseKeptOcclusionQuery();
  EXPECT_EQ(R_GetOcclusionQuery(9)->inUse, 0);
  R_ReleaseKeptOcclusionQuery();
  // The table is set up once per process.
  R_InitOcclusionQueries();
  EXPECT_EQ(R_GetOcclusionQuery(0)->inUse, 1);
  const float moved[3] = {4, 5, 6};
  R_SetOcclusionQueryOrigin(0, moved);
  EXPECT_EQ(R_GetOcclusionQuery(0)->hasOrigin, 1);
  EXPECT_FLOAT_EQ(R_GetOcclusionVisibility(0), 0.0f);
}

TEST_F(Occlusion, VisibilityFades) {
  struct Case {
    float current, target, in, out, elapsed, expected;
  };
  const Case cases[] = {
      {0, 1, 500, 500, 100, 0.2f}, {1, 0, 500, 0, 100, 0.0f},   {0.9f, 1, 500, 500, 100, 1.0f},
      {1, 0, 500, 500, 100, 0.8f}, {0, 1, 0, 500, 100, 1.0f},    {0.5f, 0.5f, 1, 1, 100, 0.5f},
      {0.1f, 0, 0, 500, 100, 0.0f},
  };
  // The step is elapsed time over the duration for the direction: 0 rises by 100 / 500 to 0.2, and
  // 0.9 would reach 1.1 but stops at the target 1. A duration of zero jumps straight to the
  // target.
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(R_StepVisibilityFade(c.current, c.target, c.in, c.out, c.elapsed), c.expected)
        << c.current << " -> " << c.target;
}

TEST_F(Occlusion, TheResetReleasesEveryDeviceQuery) {
  fake_.Install();
  OcclusionQuery* q = R_GetOcclusionQuery(3);
  // Entries 0 and 3 are filled with a gap between them, so the release has to pass over empty
  // entries instead of stopping at the first.
  q->queries[0] = &fake_.NewObject("query a")->base;
  q->queries[3] = &fake_.NewObject("query b")->base;
  fake_.calls.clear();
  R_ReleaseOcclusionQueries();
  EXPECT_EQ(fake_.calls, (std::vector<std::string>{"release query a", "release query b"}));
  // Cleared pointers keep a later release from releasing the same device object twice.
  EXPECT_EQ(q->queries[0], nullptr);
  EXPECT_EQ(q->queries[3], nullptr);
}

}  // namespace
