// Code-mesh regions: ownership, reservation limits and the 16-bit window, surfaces and merges.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "database/assets/materials.h"
#include "renderer/scene/r_code_mesh.h"
#include "renderer/scene/r_scene.h"

namespace {

struct TestMaterial {
  Material m{};
  TechniqueSet set{};
  explicit TestMaterial(uint32_t sortIndex, bool effectTechnique = true) {
    const uint64_t key = static_cast<uint64_t>(sortIndex) << 30;
    std::memcpy(reinterpret_cast<uint8_t*>(&m) + 16, &key, sizeof key);
    m.name = "mat";
    m.techniqueSet = &set;
    if (effectTechnique) set.techniques[0] = reinterpret_cast<MaterialTechnique*>(&set);
  }
};

class CodeMesh : public ::testing::Test {
 protected:
  // Technique type 0 matches the slot that TestMaterial fills, so its materials count as having an
  // effect technique unless told otherwise.
  void SetUp() override {
    R_ResetCodeMeshFrame();
    R_ResetSceneWarningCounts();
    R_SetCodeMeshTechniqueType(0);
  }
};

TEST_F(CodeMesh, OwnerClaimAndRelease) {
  CodeMeshRegion a{}, b{};
  ASSERT_TRUE(R_BeginCodeMeshRegion(7, CODE_MESH_TRANS, &a));
  // A region has one owner at a time, so a second claim fails while 7 holds it, yet another region
  // can still be claimed.
  EXPECT_FALSE(R_BeginCodeMeshRegion(8, CODE_MESH_TRANS, &b));
  EXPECT_TRUE(R_BeginCodeMeshRegion(8, CODE_MESH_DECAL, &b));
  CodeMeshPlacement p{};
  ASSERT_TRUE(R_ReserveCodeMesh(&p, &a, 4, 6, 1));
  R_EndCodeMeshRegion(&a);
  R_EndCodeMeshRegion(&b);
  // The next owner carries on from the counts written back.
  ASSERT_TRUE(R_BeginCodeMeshRegion(8, CODE_MESH_TRANS, &b));
  EXPECT_EQ(b.vertCount, 4u);
  // The new claim starts its vertex window at the current count, so its index offsets begin at 0
  // again.
  EXPECT_EQ(b.vertBase, 4u);
  EXPECT_EQ(b.indexCount, 6u);
  EXPECT_EQ(b.argCount, 1u);
  EXPECT_EQ(R_GetCodeMeshFrameCounts(CODE_MESH_TRANS)->vertBytes, 4u * 48u);
  R_EndCodeMeshRegion(&b);
  EXPECT_FALSE(R_BeginCodeMeshRegion(1, 3, &b));
}

struct LimitCase {
  int32_t region;
  uint32_t verts, indices, args;
  int32_t vertWarning, indexWarning, argWarning;
};

// The checks run in the order vertices, indices, arguments and stop at the first failure, so each
// refused call raises just one warning. A refused reservation must leave all three counts alone.
TEST_F(CodeMesh, ReservationLimitsPerRegion) {
  const LimitCase cases[] = {
      {CODE_MESH_DECAL, 16, 24, 1, 42, 41, 43},
      {CODE_MESH_TRANS, 128, 192, 32, 45, 44, 46},
      {CODE_MESH_EMISSIVE, 256, 384, 256, 39, 38, 40},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.region);
    R_ResetCodeMeshFrame();
    R_ResetSceneWarningCounts();
    CodeMeshRegion r{};
    ASSERT_TRUE(R_BeginCodeMeshRegion(1, c.region, &r));
    CodeMeshPlacement p{};
    // One over each limit in the order the checks run; nothing advances.
    EXPECT_FALSE(R_ReserveCodeMesh(&p, &r, c.verts + 1, c.indices + 1, c.args + 1));
    EXPECT_EQ(R_GetSceneWarningCount(c.vertWarning), 1u);
    EXPECT_EQ(R_GetSceneWarningCount(c.indexWarning), 0u);
    EXPECT_FALSE(R_ReserveCodeMesh(&p, &r, c.verts, c.indices + 1, c.args + 1));
    EXPECT_EQ(R_GetSceneWarningCount(c.indexWarning), 1u);
    EXPECT_FALSE(R_ReserveCodeMesh(&p, &r, c.verts, c.indices, c.args + 1));
    EXPECT_EQ(R_GetSceneWarningCount(c.argWarning), 1u);
    EXPECT_EQ(r.vertCount + r.indexCount + r.argCount, 0u);
    // Exactly up to the limits succeeds, then a single vertex more fails.
    EXPECT_TRUE(R_ReserveCodeMesh(&p, &r, c.verts, c.indices, c.args));
    EXPECT_EQ(p.indices, r.indices);
    EXPECT_FALSE(R_ReserveCodeMesh(&p, &r, 1, 0, 0));
    // The second vertex warning comes from this call; the first came from the oversized request at
    // the top of the loop.
    EXPECT_EQ(R_GetSceneWarningCount(c.vertWarning), 2u);
    uint16_t* idx = nullptr;
    EXPECT_FALSE(R_ReserveCodeMeshIndices(&r, 1, &idx));
    uint32_t base;
    uint16_t offset;
    EXPECT_FALSE(R_ReserveCodeMeshVerts(&r, 1, &base, &offset));
    EXPECT_EQ(r.vertCount, c.verts);
    R_EndCodeMeshRegion(&r);
  }
}

TEST_F(CodeMesh, PlacementsAndWindowMove) {
  CodeMeshRegion r{};
  ASSERT_TRUE(R_BeginCodeMeshRegion(1, CODE_MESH_EMISSIVE, &r));
  CodeMeshPlacement p{};
  ASSERT_TRUE(R_ReserveCodeMesh(&p, &r, 4, 6, 2));
  // The second placement starts where the first ended: 4 vertices, 6 indices and 2 arguments in,
  // with the base still 0.
  ASSERT_TRUE(R_ReserveCodeMesh(&p, &r, 4, 6, 1));
  EXPECT_EQ(p.vertBase, 0u);
  EXPECT_EQ(p.indexOffset, 4u);
  EXPECT_EQ(p.argOffset, 2u);
  EXPECT_EQ(p.indices, r.indices + 6);
  EXPECT_EQ(R_GetCodeMeshVerts(&r, 3), r.verts + 3 * 48);
  EXPECT_EQ(R_GetCodeMeshArgs(&r, 2), r.args + 2 * 16);
  // Giving back vertices makes the next reservation reuse them.
  R_ReleaseCodeMeshVerts(&r, 2);
  uint32_t base;
  uint16_t offset;
  ASSERT_TRUE(R_ReserveCodeMeshVerts(&r, 2, &base, &offset));
  // Eight vertices were reserved and two given back, so the next one starts at 6.
  EXPECT_EQ(offset, 6u);
  // Never below the base that handed-out indices count from.
  const uint32_t savedBase = r.vertBase;
  // Releasing 5 of 8 would leave 3, but the count stops at the base of 6.
  r.vertBase = 6;
  R_ReleaseCodeMeshVerts(&r, 5);
  EXPECT_EQ(r.vertCount, 6u);
  r.vertBase = savedBase;
  // A span reaching 0x10000 vertices above the base starts a new base at the current count.
  // (The window only matters past this build's buffer sizes, so the counts are set by hand.)
  r.vertLimit = 0x20000;
  // 0xFFF0 + 0x0F is 0xFFFF and still fits the window. One vertex more would reach 0x10000, so the
  // base moves up to 0xFFFF and the offset restarts at 0; the three vertices after it begin at
  // offset 1.
  r.vertCount = 0xFFF0;
  ASSERT_TRUE(R_ReserveCodeMesh(&p, &r, 0x0F, 0, 0));
  EXPECT_EQ(p.vertBase, 0u);
  EXPECT_EQ(p.indexOffset, 0xFFF0);
  ASSERT_TRUE(R_ReserveCodeMesh(&p, &r, 1, 0, 0));
  EXPECT_EQ(p.vertBase, 0xFFFFu);
  EXPECT_EQ(p.indexOffset, 0u);
  ASSERT_TRUE(R_ReserveCodeMeshVerts(&r, 3, &base, &offset));
  EXPECT_EQ(base, 0xFFFFu);
  EXPECT_EQ(offset, 1u);
  // Ending the region writes its counts back, so the values set by hand are cleared first.
  r.vertCount = 0;
  r.vertBase = 0;
  R_EndCodeMeshRegion(&r);
}

TEST_F(CodeMesh, SurfaceLimitsAndRecords) {
  TestMaterial mat(77);
  const uint16_t indices[6] = {};
  struct Case {
    int32_t region;
    uint32_t limit;
    int32_t warning;
  } cases[] = {{CODE_MESH_DECAL, 4, 23}, {CODE_MESH_TRANS, 32, 24}, {CODE_MESH_EMISSIVE, 32, 22}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.region);
    CodeMeshRegion r{};
    ASSERT_TRUE(R_BeginCodeMeshRegion(1, c.region, &r));
    // The loop adds one surface more than the limit; the last is dropped with a single warning.
    for (uint32_t i = 0; i <= c.limit; ++i)
      R_AddCodeMeshDrawSurf(&r, {&mat.m, 12, indices, 6, 3, 2, "fx", static_cast<int32_t>(i)});
    EXPECT_EQ(r.surfCount, c.limit);
    EXPECT_EQ(R_GetSceneWarningCount(c.warning), 1u);
    R_EndCodeMeshRegion(&r);
    EXPECT_EQ(R_GetCodeMeshFrameCounts(c.region)->surfCount, c.limit);
    // Surface 1 was added with 1 as its last field, which comes back as the reactive source. Six
    // indices make two triangles.
    const CodeMeshDrawSurf& s = R_GetCodeMeshFrameSurfs(c.region)[1];
    EXPECT_EQ(s.key[0], 77u);
    EXPECT_EQ(s.key[1], 9u << 16);
    EXPECT_EQ(s.triCount, 2u);
    EXPECT_EQ(s.vertexBase, 12u);
    // The record keeps the caller's pointer and not a copy, so the indices must outlive the
    // surface.
    EXPECT_EQ(s.indices, indices);
    EXPECT_EQ(s.argIndex, 3);
    EXPECT_EQ(s.argCount, 2);
    EXPECT_EQ(s.reactiveSource, 1);
  }
}

TEST_F(CodeMesh, EmissiveNeedsEffectTechnique) {
  TestMaterial plain(5, false);
  CodeMeshRegion r{};
  for (int32_t region : {CODE_MESH_TRANS, CODE_MESH_EMISSIVE}) {
    ASSERT_TRUE(R_BeginCodeMeshRegion(1, region, &r));
    // The warnings are compared as a difference, so whatever the counter held before does not
    // matter.
    const uint32_t before = R_GetNonEffectMaterialWarnings();
    R_AddCodeMeshDrawSurf(&r, {&plain.m, 0, nullptr, 3, 0, 0, "fx", -1});
    const bool emissive = region == CODE_MESH_EMISSIVE;
    EXPECT_EQ(r.surfCount, emissive ? 0u : 1u);
    EXPECT_EQ(R_GetNonEffectMaterialWarnings() - before, emissive ? 1u : 0u);
    R_EndCodeMeshRegion(&r);
  }
  // A material with no technique set at all must be turned away as well, without following the
  // null pointer.
  plain.m.techniqueSet = nullptr;
  ASSERT_TRUE(R_BeginCodeMeshRegion(1, CODE_MESH_EMISSIVE, &r));
  R_AddCodeMeshDrawSurf(&r, {&plain.m, 0, nullptr, 3, 0, 0, "fx", -1});
  EXPECT_EQ(r.surfCount, 0u);
  R_EndCodeMeshRegion(&r);
}

TEST_F(CodeMesh, MergeOrdersAroundTheViewRange) {
  // 300 lies past the 128 the range table covers: it is still drawn, last.
  const uint32_t keys[] = {50, 3, 20, 1, 15, 300, 3, 12, 40};
  std::vector<TestMaterial> mats;
  // Each material points at its own technique set, so a reallocation that moved the elements would
  // leave those pointers dangling.
  mats.reserve(9);
  for (uint32_t k : keys) mats.emplace_back(k);
  CodeMeshRegion r{};
  ASSERT_TRUE(R_BeginCodeMeshRegion(1, CODE_MESH_TRANS, &r));
  // The vertex base is set to the loop index, which marks each surface so that its place in the
  // output can be traced.
  for (uint32_t i = 0; i < 9; ++i) R_AddCodeMeshDrawSurf(&r, {&mats[i].m, i, nullptr, 3, 0, 0, "fx", -1});
  R_EndCodeMeshRegion(&r);
  CodeMeshDrawSurf out[32];
  CodeMeshSurfList list{0, out, 10, 30};
  R_MergeCodeMeshSurfs(&list, CODE_MESH_TRANS);
  ASSERT_EQ(list.count, 9u);
  // Below the range ascending and stable, inside in incoming order, above ascending.
  const uint32_t wantKeys[] = {1, 3, 3, 20, 15, 12, 40, 50, 300};
  // The two surfaces with key 3 keep their order, 1 before 6. Keys 20, 15 and 12 lie within 10 to
  // 30 and stay as they came: 2, 4, 7.
  const uint32_t wantBase[] = {3, 1, 6, 2, 4, 7, 8, 0, 5};
  for (uint32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(out[i].key[0], wantKeys[i]) << i;
    EXPECT_EQ(out[i].vertexBase, wantBase[i]) << i;
  }
  // Merging uses up the frame's surfaces, so a second merge would find none.
  EXPECT_EQ(R_GetCodeMeshFrameCounts(CODE_MESH_TRANS)->surfCount, 0u);
}

TEST_F(CodeMesh, KeyWordMergeAndRuns) {
  // Length 13 advances the walk by one word, 14 by three.
  const uint32_t words[] = {R_DrawSurfKeyWord(0, 40, 13), R_DrawSurfKeyWord(1, 5, 14), 0xDEAD, 0xBEEF,
                            R_DrawSurfKeyWord(2, 20, 13), R_DrawSurfKeyWord(3, 2, 13)};
  uint32_t out[8];
  // The walk reads words 0, 1, 4 and 5; the length of 14 in word 1 skips the two filler words. Key
  // 2 and key 5 sort below the range, 20 is inside and 40 above.
  const uint32_t n = R_MergeDrawSurfKeys(words, 6, 10, 30, out);
  ASSERT_EQ(n, 4u);
  EXPECT_EQ(out[0], words[5]);
  EXPECT_EQ(out[1], words[1]);
  EXPECT_EQ(out[2], words[4]);
  EXPECT_EQ(out[3], words[0]);
  // The first argument is cut to 8 bits, so 0x1FF becomes 0xFF and cannot spill into the length
  // stored from bit 24.
  EXPECT_EQ(R_DrawSurfKeyWord(0x1FF, 7, 13), (0xFFu << 16) | 7u | (13u << 24));
  // A length that would not move the walk ends it instead of looping.
  const uint32_t stuck[] = {R_DrawSurfKeyWord(0, 9, 12), R_DrawSurfKeyWord(1, 1, 13)};
  // The first key is still written before the walk stops, and the second word is never reached.
  EXPECT_EQ(R_MergeDrawSurfKeys(stuck, 2, 0, 100, out), 1u);
  const uint32_t run[] = {0x0D000005, 0x0D120005, 0x0D340005, 0x0D000006};
  // Bits 16 to 23 do not break a run: the first three words differ only there, while the fourth
  // has 6 in place of 5.
  EXPECT_EQ(R_DrawSurfRunLength(run, 4), 3u);
  EXPECT_EQ(R_DrawSurfRunLength(run, 0), 0u);
}

}  // namespace
