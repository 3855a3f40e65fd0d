// Glass drawing: classification, the lit draw list sorted farthest first, piece mesh counts,
// the sixteen-surface limit, faces and edges by where the viewer is, and the decal face mesh.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fx/fx_mark_verts.h"
#include "fx/fx_scene_services.h"
#include "fx/fx_sprites.h"
#include "fx/glass_draw.h"
#include "fx_draw_scene.h"
#include "renderer/backend/r_limit_warnings.h"

namespace {

// Square pieces of 10 units (320 in 1/32 units), one unit thick, lying in z = 0 around x.
struct GlassFixture {
  static constexpr uint32_t kPieces = 32;
  GlassSystem system{};
  GlassDef def{};
  float texture[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  GlassPiecePose poses[kPieces] = {};
  GlassPiece pieces[kPieces] = {};
  uint32_t active = 0;
  uint8_t classes[kPieces] = {};
  uint8_t handles[1] = {0};
  float thickness[kPieces] = {};
  GlassPane panes[1] = {};
  GlassOutlinePoint outline[4] = {{0, 0}, {0, 320}, {320, 320}, {320, 0}};
  Material material = MakeMaterial("glass"), shattered = MakeMaterial("glass_shattered");
  GlassFixture() {
    def.thickness = 1.0f;
    def.textureMatrix = texture;
    def.color = 0xffffffffu;
    def.material = &material;
    def.shatteredMaterial = &shattered;
    system.defCount = 1;
    system.defs = &def;
    system.pieceLimit = kPieces;
    system.pieceWordCount = 1;
    system.poses = poses;
    system.pieces = pieces;
    system.activeMask = &active;
    system.visClasses = classes;
    system.lightingHandles = handles;
    system.lightingPaneCount = 1;
    system.panes = panes;
    system.thickness = thickness;
    system.outlinePoints = outline;
    system.outlinePointCount = 4;
    for (uint32_t i = 0; i < kPieces; ++i) {
      poses[i].quat[3] = 1.0f;
      poses[i].radius = 10.0f;
      pieces[i].outlinePointCount = 4;
      thickness[i] = 1.0f;
    }
  }
  void Activate(uint32_t piece, float x, uint8_t cls) {
    active |= 0x80000000u >> piece;
    poses[piece].origin[0] = x;
    classes[piece] = cls;
  }
};

class GlassDrawTest : public FxDrawScene {
 protected:
  void SetUp() override {
    FxDrawScene::SetUp();
    Glass_SetDrawSystemForTest(&glass_.system);
    R_ResetLimitWarningsForTest();
    R_SetFrameCountForTest(1);
    R_RegisterWarningDvars();
  }
  void TearDown() override {
    Glass_SetDrawSystemForTest(nullptr);
    R_ResetLimitWarningsForTest();
    r_warningRepeatDelay = nullptr;
    FxDrawScene::TearDown();
  }
  GlassFixture glass_;
};

TEST_F(GlassDrawTest, ClassificationByWhereTheViewIs) {
  const float behind[1][4] = {{0.0f, 0.0f, 1.0f, -100.0f}};  // keeps only z >= 100
  struct Case {
    const char* name;
    float view[3];
    bool plane;
    uint8_t cls;
  } cases[] = {
      {"close and oblique", {5, 5, 50}, false, GLASS_VIS_BOTH},
      {"edge-on", {50, 0, 0}, false, GLASS_VIS_EDGES},
      {"face-on and far", {0, 0, 200}, false, GLASS_VIS_FACES},
      {"too far to see", {5000, 0, 0}, false, GLASS_VIS_NONE},
      {"behind a plane", {5, 5, 50}, true, GLASS_VIS_NONE},
      {"at the piece", {0, 0, 0}, false, GLASS_VIS_BOTH},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Glass_ClassifyPiece(&glass_.poses[0], 1.0f, c.view, c.plane ? 1 : 0, behind), c.cls) << c.name;
}

TEST_F(GlassDrawTest, CellJobClassifiesOnlyUnclassifiedLinkedPieces) {
  uint32_t cellMask[2] = {0xC0000000u, 0};  // cell 0 holds pieces 0 and 1
  glass_.system.cellMasks = cellMask;
  glass_.system.cellCount = 2;
  glass_.classes[1] = GLASS_VIS_EDGES;  // already classified by another cell
  GlassCellCmd cmd{};
  cmd.cell = 0;
  cmd.viewOrigin[2] = 200.0f;
  Glass_CellVisibilityJob(&cmd);
  EXPECT_EQ(glass_.classes[0], GLASS_VIS_FACES);
  EXPECT_EQ(glass_.classes[1], GLASS_VIS_EDGES);
  EXPECT_EQ(glass_.classes[2], GLASS_VIS_NONE);
}

TEST_F(GlassDrawTest, LightAndSortFarthestFirst) {
  glass_.Activate(0, 10.0f, GLASS_VIS_FACES);
  glass_.Activate(1, 300.0f, GLASS_VIS_FACES);
  glass_.Activate(2, 50.0f, GLASS_VIS_FACES);
  glass_.Activate(3, 70.0f, GLASS_VIS_NONE);  // active but not seen
  fake().lightingHandle = 7;
  static GlassDrawList list;
  uint32_t lighting[1] = {0};
  list.lighting = lighting;
  GlassLightCmd cmd{};
  cmd.list = &list;
  Glass_LightAndSortJob(&cmd);
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(list.entries[0].piece, 1);
  EXPECT_EQ(list.entries[1].piece, 2);
  EXPECT_EQ(list.entries[2].piece, 0);
  EXPECT_FLOAT_EQ(list.entries[2].distanceSq, 100.0f);
  EXPECT_EQ(glass_.handles[0], 7);
  EXPECT_EQ(lighting[0], 0x1234u);
}

TEST_F(GlassDrawTest, PieceGeometryCounts) {
  struct Case {
    uint8_t cls;
    uint32_t verts, indices;
  } cases[] = {{GLASS_VIS_FACES, 4, 6}, {GLASS_VIS_EDGES, 10, 24}, {GLASS_VIS_BOTH, 14, 30}};
  for (const Case& c : cases) {
    const GlassGeometryCount n = Glass_CountPieceGeometry(&glass_.pieces[0], glass_.outline, c.cls);
    EXPECT_EQ(n.verts, c.verts) << int(c.cls);
    EXPECT_EQ(n.indices, c.indices) << int(c.cls);
  }
}

TEST_F(GlassDrawTest, SixteenSurfacesTheNearestKept) {
  static GlassDrawList list;
  uint32_t lighting[1] = {5};
  list.lighting = lighting;
  glass_.handles[0] = 1;
  list.count = 17;
  for (int i = 0; i < 17; ++i) list.entries[i] = {static_cast<uint16_t>(i), GLASS_VIS_FACES, 0, 1000.0f - i};
  for (uint32_t i = 0; i < 17; ++i) glass_.poses[i].origin[0] = static_cast<float>(i) * 20.0f;
  GlassVertsCmd cmd{};
  cmd.list = &list;
  cmd.system = &glass_.system;
  cmd.view.origin[2] = 50.0f;
  const uint32_t before = R_GetComposedWarningCount();
  Glass_VertsJob(&cmd);
  EXPECT_EQ(R_GetComposedWarningCount(), before + 1);
  ASSERT_EQ(fake().glassSurfs.size(), 16u);
  EXPECT_EQ(fake().glassSurfs[0].piece, 1u);  // the farthest was dropped
  EXPECT_EQ(fake().glassSurfs[0].material, &glass_.material);
  EXPECT_EQ(fake().glassSurfs[0].count, 6u);
  EXPECT_EQ(fake().glassSurfs[0].record, 5u);
  EXPECT_TRUE(fake().glassSurfs[0].isStatic);
  EXPECT_EQ(list.count, 0);
}

TEST_F(GlassDrawTest, FacesOnTheViewersSideEdgesFacingIt) {
  static GlassDrawList list;
  glass_.handles[0] = 1;
  GlassVertsCmd cmd{};
  cmd.list = &list;
  cmd.system = &glass_.system;
  // Above the piece: one face, lifted to the viewer's side; seen from below, the other side.
  for (const float z : {50.0f, -50.0f}) {
    fake().Reset();
    list.count = 1;
    list.entries[0] = {0, GLASS_VIS_FACES, 0, 1.0f};
    cmd.view.origin[0] = 5.0f, cmd.view.origin[1] = 5.0f, cmd.view.origin[2] = z;
    Glass_VertsJob(&cmd);
    ASSERT_EQ(fake().glassSurfs.size(), 1u) << z;
    const GlassVertex* v = reinterpret_cast<const GlassVertex*>(fake().glassVerts);
    EXPECT_FLOAT_EQ(v[0].position[2], z > 0 ? 1.0f : -1.0f);
    EXPECT_FLOAT_EQ(v[2].position[0], 10.0f);
  }
  // Within the slab, edge-on: no faces, only the edges that face the view.
  fake().Reset();
  list.count = 1;
  list.entries[0] = {0, GLASS_VIS_BOTH, 0, 1.0f};
  cmd.view.origin[0] = 30.0f, cmd.view.origin[1] = 5.0f, cmd.view.origin[2] = 0.5f;
  Glass_VertsJob(&cmd);
  ASSERT_EQ(fake().glassSurfs.size(), 1u);
  EXPECT_EQ(fake().glassSurfs[0].count, 6u);  // the one edge at x = 10 faces the view
  EXPECT_GT(fake().glassReleasedVerts, 0u);  // the face's room given back
}

// The slab a piece is drawn as is its kind's thickness; the per-piece value only culls and
// bounds it.
TEST_F(GlassDrawTest, FacesAndEdgesTakeTheKindsThickness) {
  static GlassDrawList list;
  glass_.handles[0] = 1;
  glass_.thickness[0] = 0.25f;
  GlassVertsCmd cmd{};
  cmd.list = &list;
  cmd.system = &glass_.system;
  list.count = 1;
  list.entries[0] = {0, GLASS_VIS_FACES, 0, 1.0f};
  cmd.view.origin[0] = 5.0f, cmd.view.origin[1] = 5.0f, cmd.view.origin[2] = 50.0f;
  Glass_VertsJob(&cmd);
  ASSERT_EQ(fake().glassSurfs.size(), 1u);
  EXPECT_FLOAT_EQ(reinterpret_cast<const GlassVertex*>(fake().glassVerts)[0].position[2], 1.0f);
  // Half a unit off the plane is inside the kind's slab: edges only, a full unit each way.
  fake().Reset();
  list.count = 1;
  list.entries[0] = {0, GLASS_VIS_BOTH, 0, 1.0f};
  cmd.view.origin[0] = 30.0f, cmd.view.origin[1] = 5.0f, cmd.view.origin[2] = 0.5f;
  Glass_VertsJob(&cmd);
  ASSERT_EQ(fake().glassSurfs.size(), 1u);
  EXPECT_EQ(fake().glassSurfs[0].count, 6u);
  const GlassVertex* v = reinterpret_cast<const GlassVertex*>(fake().glassVerts);
  EXPECT_FLOAT_EQ(v[0].position[2], -1.0f);
  EXPECT_FLOAT_EQ(v[1].position[2], 1.0f);
}

// Inner loops (holes) and cracks have side walls of their own; seen from within the slab, only
// the walls facing the view are drawn, consecutive ones sharing their corner.
TEST_F(GlassDrawTest, HoleAndCrackWallsFacingTheViewAreDrawn) {
  auto header = [](int16_t count, uint8_t link0, uint8_t link1) {
    return GlassOutlinePoint{count, static_cast<int16_t>(link0 | (link1 << 8))};
  };
  const GlassOutlinePoint square[4] = {{0, 0}, {0, 320}, {320, 320}, {320, 0}};
  struct Case {
    const char* name;
    std::vector<GlassOutlinePoint> inner, cracks;
    float viewX, viewY;
    uint32_t indices;  // 0: no surface
  } cases[] = {
      // A square hole seen from its middle: its four walls (five corner pairs), no outline wall.
      {"hole", {header(4, 255, 255), {100, 100}, {220, 100}, {220, 220}, {100, 220}}, {}, 5.0f, 5.0f, 24},
      // A hole reached from outline corner 0: the link wall lies edge-on to this view, so is not drawn.
      {"linked hole", {header(4, 0, 255), {100, 100}, {220, 100}, {220, 220}, {100, 220}}, {}, 5.0f, 5.0f, 24},
      // A crack from corner 0 through one point to corner 2, seen from its upper left.
      {"crack", {}, {header(1, 0, 2), {160, 100}}, 2.0f, 8.0f, 12},
      // Groups claiming more points than the piece holds draw nothing of theirs.
      {"overlong", {header(50, 255, 255), {100, 100}}, {header(9, 0, 2), {160, 100}}, 5.0f, 5.0f, 0},
  };
  static GlassDrawList list;
  glass_.handles[0] = 1;
  GlassVertsCmd cmd{};
  cmd.list = &list;
  cmd.system = &glass_.system;
  for (const Case& c : cases) {
    std::vector<GlassOutlinePoint> data(square, square + 4);
    data.insert(data.end(), c.inner.begin(), c.inner.end());
    data.insert(data.end(), c.cracks.begin(), c.cracks.end());
    glass_.system.outlinePoints = data.data();
    glass_.system.outlinePointCount = static_cast<uint32_t>(data.size());
    glass_.pieces[0].innerLoopCount = static_cast<uint8_t>(c.inner.size());
    glass_.pieces[0].crackCount = static_cast<uint8_t>(c.cracks.size());
    fake().Reset();
    list.count = 1;
    list.entries[0] = {0, GLASS_VIS_EDGES, 0, 1.0f};
    cmd.view.origin[0] = c.viewX, cmd.view.origin[1] = c.viewY, cmd.view.origin[2] = 0.5f;
    Glass_VertsJob(&cmd);
    if (!c.indices) {
      EXPECT_TRUE(fake().glassSurfs.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(fake().glassSurfs.size(), 1u) << c.name;
    EXPECT_EQ(fake().glassSurfs[0].count, c.indices) << c.name;
  }
  glass_.system.outlinePoints = glass_.outline;
  glass_.system.outlinePointCount = 4;
  glass_.pieces[0].innerLoopCount = glass_.pieces[0].crackCount = 0;
}

TEST_F(GlassDrawTest, WithoutLightingNoSurface) {
  static GlassDrawList list;
  list.count = 1;
  list.entries[0] = {0, GLASS_VIS_FACES, 0, 1.0f};
  GlassVertsCmd cmd{};
  cmd.list = &list;
  cmd.system = &glass_.system;
  cmd.view.origin[2] = 50.0f;
  Glass_VertsJob(&cmd);
  EXPECT_TRUE(fake().glassSurfs.empty());
  EXPECT_EQ(fake().glassVertCount, 4u);  // built all the same
}

TEST_F(GlassDrawTest, MarkGeometryAndItsCapacity) {
  EXPECT_EQ(Glass_GetPieceMaterial(0), &glass_.material);
  EXPECT_EQ(Glass_GetPieceMaterial(99), nullptr);
  uint16_t indices[12];
  float positions[8][3];
  uint32_t indexCount = 2, positionCount = 1;
  float normal[3];
  const float up[3] = {0, 0, 1};
  EXPECT_FALSE(Glass_BuildMarkGeometry(0, up, indices, 12, positions, 4, &indexCount, &positionCount, normal));
  EXPECT_EQ(indexCount, 2u);  // restored
  EXPECT_EQ(positionCount, 1u);
  ASSERT_TRUE(Glass_BuildMarkGeometry(0, up, indices, 12, positions, 8, &indexCount, &positionCount, normal));
  EXPECT_EQ(positionCount, 5u);
  EXPECT_EQ(indexCount, 8u);
  EXPECT_FLOAT_EQ(normal[2], 1.0f);
  EXPECT_FLOAT_EQ(positions[3][0], 10.0f);
  EXPECT_EQ(indices[2], 1 + 0);
  EXPECT_EQ(indices[3], 1 + 1);
  const float down[3] = {0, 0, -1};
  indexCount = 0, positionCount = 0;
  ASSERT_TRUE(Glass_BuildMarkGeometry(0, down, indices, 12, positions, 8, &indexCount, &positionCount, normal));
  EXPECT_EQ(indices[1], 2);  // the other winding
  EXPECT_EQ(indices[2], 1);
}

}  // namespace

namespace {

TEST_F(GlassDrawTest, GlassMarksDrawOnTheViewersSide) {
  FX_InitMarks();
  FxMarkFragmentTri tri{};
  tri.key.kind = FX_MARK_GLASS;
  tri.key.owner = 0;
  tri.verts[1] = 1, tri.verts[2] = 2;
  FxMarkVertex verts[3] = {};
  for (auto& v : verts) v.normal[2] = 1.0f;
  verts[1].position[0] = 1.0f;
  verts[2].position[1] = 1.0f;
  FxMarkQuery q{};
  q.radius = 2.0f;
  q.axis[0][0] = 1.0f;
  int owner = 0;
  ASSERT_TRUE(FX_AddMark(&tri, 1, 3, verts, &owner, &q));
  for (const float z : {10.0f, -10.0f}) {
    fake().Reset();
    const float view[3] = {0.0f, 0.0f, z};
    FX_GenerateGlassMarkVerts(0, view);
    ASSERT_EQ(fake().markSurfs.size(), 1u) << z;
    EXPECT_EQ(fake().markSurfs[0].key.sortA, 9);  // the piece's overrides
    EXPECT_FLOAT_EQ(fake().markSurfs[0].radius, 0.0f);
    const FxMarkVertexC* c = reinterpret_cast<const FxMarkVertexC*>(fake().markVerts);
    EXPECT_FLOAT_EQ(c[0].position[2], z > 0 ? 1.0f : -1.0f);  // offset by the thickness
    const float n[3] = {0.0f, 0.0f, z > 0 ? 1.0f : -1.0f};
    EXPECT_EQ(c[0].normal, FX_PackUnitVec(n));
  }
  fake().Reset();
  fake().glassPieceActive = false;
  const float view[3] = {0.0f, 0.0f, 10.0f};
  FX_GenerateGlassMarkVerts(0, view);
  EXPECT_TRUE(fake().markSurfs.empty());

  // The renderer's once-a-client call draws them from the effects camera, and only while the
  // client's effects system is set up.
  for (const bool initialised : {false, true}) {
    fake().Reset();
    FxSystem* system = FX_GetSystem(0);
    const uint32_t saved = system->flags;
    system->flags = initialised ? (saved | FX_SYSTEM_INITIALISED) : (saved & ~FX_SYSTEM_INITIALISED);
    system->camera.origin[0] = 0.0f, system->camera.origin[1] = 0.0f, system->camera.origin[2] = -10.0f;
    FX_GenerateMarkDrawSurfs(0);
    FX_GenerateMarkDrawSurfs(1);  // no such client
    system->flags = saved;
    ASSERT_EQ(fake().markSurfs.size(), initialised ? 1u : 0u) << initialised;
    if (initialised) {
      const FxMarkVertexC* c = reinterpret_cast<const FxMarkVertexC*>(fake().markVerts);
      EXPECT_FLOAT_EQ(c[0].position[2], -1.0f);  // seen from below
    }
  }
}

// A piece whose sections would run past the level's outline array is neither drawn nor gives
// a face for marks; the pieces after it still do.
TEST_F(GlassDrawTest, APieceWhoseDataRunsPastTheOutlineArrayIsSkipped) {
  static GlassDrawList list;
  glass_.handles[0] = 1;
  glass_.pieces[0].firstOutlinePoint = 1;  // points 1..4 of an array of 4
  GlassVertsCmd cmd{};
  cmd.list = &list;
  cmd.system = &glass_.system;
  list.count = 2;
  list.entries[0] = {0, GLASS_VIS_FACES, 0, 2.0f};
  list.entries[1] = {1, GLASS_VIS_FACES, 0, 1.0f};
  cmd.view.origin[0] = 5.0f, cmd.view.origin[1] = 5.0f, cmd.view.origin[2] = 50.0f;
  Glass_VertsJob(&cmd);
  ASSERT_EQ(fake().glassSurfs.size(), 1u);
  EXPECT_EQ(fake().glassSurfs[0].piece, 1u);
  uint16_t indices[12];
  float positions[8][3];
  uint32_t indexCount = 0, positionCount = 0;
  float normal[3];
  const float up[3] = {0, 0, 1};
  EXPECT_TRUE(Glass_BuildMarkGeometry(0, up, indices, 12, positions, 8, &indexCount, &positionCount, normal));
  EXPECT_EQ(positionCount, 0u);
  EXPECT_EQ(indexCount, 0u);
}

// The face a mark is cut from: its points and fans, wound for the side the mark comes from; a
// triangle list naming points the piece does not have adds no triangle.
TEST_F(GlassDrawTest, MarkGeometryKeepsToThePiecesOwnPoints) {
  GlassOutlinePoint data[5] = {{0, 0}, {0, 320}, {320, 320}, {320, 0}, {}};
  const uint8_t list[4] = {0, 1, 9, 255};  // one fan naming point 9
  std::memcpy(&data[4], list, sizeof list);
  glass_.system.outlinePoints = data;
  glass_.system.outlinePointCount = 5;
  glass_.pieces[0].triListCount = 1;
  uint16_t indices[12];
  float positions[8][3];
  uint32_t indexCount = 0, positionCount = 0;
  float normal[3];
  const float up[3] = {0, 0, 1};
  ASSERT_TRUE(Glass_BuildMarkGeometry(0, up, indices, 12, positions, 8, &indexCount, &positionCount, normal));
  EXPECT_EQ(positionCount, 4u);
  EXPECT_EQ(indexCount, 0u);
  glass_.pieces[0].triListCount = 0;  // the fan over the outline
  indexCount = positionCount = 0;
  ASSERT_TRUE(Glass_BuildMarkGeometry(0, up, indices, 12, positions, 8, &indexCount, &positionCount, normal));
  EXPECT_EQ(indexCount, 6u);
  glass_.system.outlinePoints = glass_.outline;
  glass_.system.outlinePointCount = 4;
}

}  // namespace
