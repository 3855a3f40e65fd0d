// The 2D primitive writers: what each puts into the immediate batch, and when the batch is drawn
// and restarted, against the recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/render_device_fake.h"
#include "database/assets/materials.h"
#include "renderer/backend/r_2d_writers.h"
#include "renderer/backend/r_code_constants.h"
#include "renderer/backend/r_immediate.h"
#include "renderer/backend/r_material_pass.h"
#include "renderer/backend/r_state_cache.h"

namespace {

using Calls = std::vector<std::string>;

// A material whose technique 2 (and 5) has one pass without arguments.
struct FlatMaterial {
  // The pointers set here lead to members of this same object, so a FlatMaterial must stay where
  // it was built: a copy would still point into the original.
  explicit FlatMaterial(FakeRenderDevice& fake) {
    technique.passCount = 1;
    technique.passes[0].vertexDecl = &decl;
    technique.passes[0].vertexShader = &vs;
    decl.layouts[0] = &fake.NewObject("layout")->base;
    set.techniques[2] = &technique;
    // Both numbers share one technique, so a batch that goes from 2 to 5 changes nothing but the
    // number.
    set.techniques[5] = &technique;
    material.techniqueSet = &set;
  }
  MaterialTechnique technique{};
  TechniqueSet set{};
  VertexDecl decl{};
  VertexShader vs{};
  Material material{};
};

// The batch, rings, screen, material table and state cache that the writers use are globals. SetUp
// points them at objects of this test and TearDown clears them, so no test sees another's
// leftovers.
class Writers2D : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.Install();
    R_SetUpImmediateDrawContext();
    vertices_ = fake_.NewObject("vertex ring", 4096);
    // Backing bytes for the ring: some tests read vertices from here after the batch has been
    // drawn.
    vertices_->memory.resize(4096);
    indices_ = fake_.NewObject("index ring", 1024);
    indices_->memory.resize(1024);
    *R_GetDynamicVertexRing() = {&vertices_->base, 0, 4096};
    *R_GetDynamicIndexRing() = {&indices_->base, 0, 512};
    *R_Get2DScreen() = {640, 480, 1.0f};
    a_ = std::make_unique<FlatMaterial>(fake_);
    b_ = std::make_unique<FlatMaterial>(fake_);
    *R_Get2DMaterials() = {&a_->material, {&a_->material, &b_->material}, &b_->material};
    // Setup may have recorded calls of its own; the tests compare whole call lists, so they start
    // from an empty one.
    fake_.calls.clear();
  }
  void TearDown() override {
    // Leaves the current material first, while the rings and materials that the batch may refer to
    // are still in place.
    RB_BeginImmediateBatch(nullptr, 0);
    *R_GetImmediateBatch() = ImmediateBatch{};
    *R_GetDynamicVertexRing() = {};
    *R_GetDynamicIndexRing() = {};
    *R_Get2DMaterials() = {};
    // The cache outlives the test, and its entries would describe a device that is gone.
    std::memset(R_GetImmediateDrawContext().state, 0, sizeof(DeviceStateCache));
  }
  // Counts from the start of the current batch, not of the ring: once a batch restarts, V(0) is
  // the first vertex written since.
  static const Vertex2D& V(uint32_t i) {
    return *reinterpret_cast<const Vertex2D*>(R_GetImmediateBatch()->vertices[i]);
  }
  static std::vector<uint16_t> Indices() {
    const ImmediateBatch* b = R_GetImmediateBatch();
    return std::vector<uint16_t>(b->indices, b->indices + b->indexCount);
  }
  // Keeps only the draws, so the expected lists need not name other device calls.
  Calls Draws() const { return fake_.CallsStartingWith("drawIndexed"); }

  FakeRenderDevice fake_;
  FakeRenderDevice::Object* vertices_;
  FakeRenderDevice::Object* indices_;
  std::unique_ptr<FlatMaterial> a_, b_;
};

TEST_F(Writers2D, ThreePicturesDrawAsTwoQuadsThenOne) {
  for (int i = 0; i < 3; ++i) R_Add2DRect(&a_->material, 10.0f * i, 0, 8, 8, 0, 0, 1, 1, 0xFF0000FFu);
  EXPECT_EQ(Draws(), Calls{"drawIndexed 12 0 0"}) << "the third quad restarts the batch";
  // The indices begin at 0 again in the restarted batch. The two triangles share the diagonal from
  // vertex 0 to vertex 2.
  EXPECT_EQ(Indices(), (std::vector<uint16_t>{3, 0, 2, 2, 0, 1}));
  // Vertex 1 is the right end of the third picture's top edge: x = 20 + 8 = 28.
  EXPECT_EQ(V(1).xyzw[0], 28.0f);
  EXPECT_EQ(V(1).st[0], 1.0f);
  EXPECT_EQ(V(1).normal, R_2D_NORMAL);
  EXPECT_EQ(V(1).xyzw[3], 1.0f);
  RB_FlushImmediateBatch();
  // The second draw starts at index 12, directly behind the twelve of the first draw.
  EXPECT_EQ(Draws(), (Calls{"drawIndexed 12 0 0", "drawIndexed 6 12 0"}));

  // Only the technique number changes: the pending quad is drawn first.
  fake_.calls.clear();
  R_Add2DRect(&a_->material, 0, 0, 1, 1, 0, 0, 1, 1, 0);
  RB_BeginImmediateBatch(&a_->material, 5);
  EXPECT_EQ(Draws().size(), 1u);
  EXPECT_EQ(R_GetImmediateBatch()->vertexCount, 0u);
}

// Picture corners run (x, y), (x + w, y), (x + w, y + h), (x, y + h). The swapped form advances t
// along x and s along y. The rotated form takes cosine, then sine, and turns about the first
// corner: for a quarter turn, offset (4, 2) becomes (-2, 4), so (10, 20) leads to (8, 24).
TEST_F(Writers2D, QuadShapesTable) {
  struct Case {
    const char* what;
    std::function<void()> write;
    float want[4][4];  // x, y, s, t per vertex
  };
  const float corners[4][2] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
  const std::vector<Case> cases = {
      {"picture", [&] { R_Add2DRect(&a_->material, 10, 20, 4, 2, 0.1f, 0.2f, 0.3f, 0.4f, 7); },
       {{10, 20, 0.1f, 0.2f}, {14, 20, 0.3f, 0.2f}, {14, 22, 0.3f, 0.4f}, {10, 22, 0.1f, 0.4f}}},
      {"swapped", [&] { R_Add2DRectSwappedST(&a_->material, 10, 20, 4, 2, 0.1f, 0.2f, 0.3f, 0.4f, 7); },
       {{10, 20, 0.1f, 0.2f}, {14, 20, 0.1f, 0.4f}, {14, 22, 0.3f, 0.4f}, {10, 22, 0.3f, 0.2f}}},
      {"rotated by 0", [&] { R_Add2DRotatedQuad(&a_->material, 10, 20, 4, 2, 0.1f, 0.2f, 0.3f, 0.4f, 1, 0, 7); },
       {{10, 20, 0.1f, 0.2f}, {14, 20, 0.3f, 0.2f}, {14, 22, 0.3f, 0.4f}, {10, 22, 0.1f, 0.4f}}},
      {"rotated a quarter", [&] { R_Add2DRotatedQuad(&a_->material, 10, 20, 4, 2, 0, 0, 1, 1, 0, 1, 7); },
       {{10, 20, 0, 0}, {10, 24, 1, 0}, {8, 24, 1, 1}, {8, 20, 0, 1}}},
      {"corners", [&] { R_Add2DQuadCorners(&a_->material, corners, 7); },
       {{1, 2, 0, 0}, {3, 4, 1, 0}, {5, 6, 1, 1}, {7, 8, 0, 1}}},
  };
  for (const Case& c : cases) {
    c.write();
    for (uint32_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(V(i).xyzw[0], c.want[i][0], 1e-5) << c.what << " " << i;
      EXPECT_NEAR(V(i).xyzw[1], c.want[i][1], 1e-5) << c.what << " " << i;
      EXPECT_NEAR(V(i).st[0], c.want[i][2], 1e-6) << c.what << " " << i;
      EXPECT_NEAR(V(i).st[1], c.want[i][3], 1e-6) << c.what << " " << i;
      EXPECT_EQ(V(i).colour, 7u);
    }
    // Empties the batch so that the next case's quad is again vertices 0 to 3.
    RB_FlushImmediateBatch();
  }
  // With aspect 2 the quarter turn gives y = 4 x 2 = 8 for vertex 1 and x = -2 / 2 = -1 for vertex
  // 3. SetUp puts the aspect back to 1.
  R_Get2DScreen()->aspect = 2.0f;
  EXPECT_EQ(R_Add2DRotatedQuad(&a_->material, 0, 0, 4, 2, 0, 0, 1, 1, 0, 1, 7), 3u);
  EXPECT_NEAR(V(1).xyzw[1], 8.0f, 1e-6) << "w sin a";
  EXPECT_NEAR(V(3).xyzw[0], -1.0f, 1e-6) << "-h sin / a";
}

TEST_F(Writers2D, TrianglesLinesAndPoints) {
  R_DrawFullScreenTriangle(&a_->material, 0, 0, 1, 1, 9);
  EXPECT_EQ(Draws(), Calls{"drawIndexed 3 0 0"});
  EXPECT_EQ(R_GetImmediateDrawContext().source->viewportMode, CODE_VIEWPORT_2D);
  // A vertex takes 32 bytes, so this is the triangle's second one, read from the ring because the
  // triangle is already drawn.
  const float* far = reinterpret_cast<const Vertex2D*>(vertices_->memory.data() + 32)->xyzw;
  EXPECT_EQ(far[0], 1280.0f) << "twice the screen width";

  // A horizontal segment widens by half a pixel each side; lines use the primitive material.
  const LineSegment line{{0, 0, 3}, 1, {10, 0, 3}, 2};
  R_Add2DLines(1, &line);
  EXPECT_EQ(R_GetImmediateBatch()->material, &a_->material);
  const float want[4][2] = {{0, 0.5f}, {10, 0.5f}, {10, -0.5f}, {0, -0.5f}};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(V(i).xyzw[0], want[i][0], 1e-6) << i;
    EXPECT_NEAR(V(i).xyzw[1], want[i][1], 1e-6) << i;
    EXPECT_EQ(V(i).xyzw[2], 3.0f);
  }
  // Vertices 1 and 2 belong to the segment's end and 0 and 3 to its start, so each end keeps its
  // own colour.
  EXPECT_EQ(V(1).colour, 2u);
  EXPECT_EQ(V(3).colour, 1u);
  // Vertices 1 and 3 trade places compared with a picture's indices. The line's corners run the
  // other way round, from +0.5 to -0.5 in y, so this order keeps the same winding.
  EXPECT_EQ(Indices(), (std::vector<uint16_t>{1, 0, 2, 2, 0, 3}));
  const LineSegment dot{{4, 4, 0}, 1, {4, 4, 0}, 1};
  R_Add2DLines(1, &dot);  // zero length: no widening, no division by zero
  // The dot is the second quad in this batch, so its first vertex is number 4.
  EXPECT_EQ(V(4).xyzw[0], 4.0f);

  RB_FlushImmediateBatch();
  const Point2D point{{20, 30, 0}, 5};
  // Size 4 reaches 2 to each side of the centre: x from 20 - 2 = 18, y up to 30 + 2 = 32.
  R_Add2DPoints(1, 4, &point);
  EXPECT_EQ(V(0).xyzw[0], 18.0f);
  EXPECT_EQ(V(1).xyzw[1], 32.0f);
  EXPECT_EQ(V(3).st[0], 1.0f);
}

TEST_F(Writers2D, ProjectedModeAndThreeDimensionalLines) {
  CodeViewMatrices view{};
  for (int i = 0; i < 4; ++i) view.viewProjection.m[i][i] = 1.0f;
  view.viewProjection.m[2][3] = 1.0f;  // w = z
  view.viewProjection.m[3][3] = 0.0f;
  // Positions are written relative to this origin: x = 100 and 110 come out as 0 and 10 below.
  view.origin[0] = 100;
  R_SetBackendView(&view);
  CodeConstantSource* source = R_GetImmediateDrawContext().source;
  const uint16_t before = source->groupVersions[CODE_MATRIX_VIEW];
  R_SetProjected2DMode();
  // The repeated call must leave the group version alone, since the mode is already set.
  R_SetProjected2DMode();
  EXPECT_EQ(source->viewportMode, CODE_VIEWPORT_PROJECTED);
  EXPECT_EQ(source->groupVersions[CODE_MATRIX_VIEW], before + 1) << "the view block is copied once";
  EXPECT_EQ(source->input.origin[0], 100.0f);

  // A segment along x at depth 2 (w = 2): widened in y by width / height x w.
  const LineSegment line{{100, 0, 2}, 1, {110, 0, 2}, 1};
  R_Get2DScreen()->width = 100;
  R_Get2DScreen()->height = 200;
  fake_.calls.clear();
  R_Add3DLines(1, 4.0f, &line, true);
  EXPECT_EQ(Draws(), Calls{"drawIndexed 6 0 0"}) << "drawn at once";
  const Vertex2D* written = reinterpret_cast<const Vertex2D*>(vertices_->memory.data());
  EXPECT_NEAR(written[0].xyzw[0], 0.0f, 1e-6);
  // Line width 4 over screen height 200, times w = 2, gives 0.04. Dividing by w leaves 0.02, which
  // is 2 of the 200 pixels on each side of the line. The sign is left open because either side may
  // come first.
  EXPECT_NEAR(std::fabs(written[0].xyzw[1]), 4.0f / 200 * 2, 1e-6);
  EXPECT_EQ(written[0].xyzw[3], 2.0f);
  EXPECT_NEAR(written[1].xyzw[0], 10.0f, 1e-6);
}

TEST_F(Writers2D, PolygonsPackNormalsAndStayWithinTheBatch) {
  const float up[3] = {0, 0, 1}, down[3] = {0, 0, -2}, half[3] = {0.5f, -0.5f, 0};
  // Each component maps -1..1 to 0..1023 and drops the fraction, x in the lowest ten bits; the top
  // two bits are set. 0 gives 511, and -2 is held at 0.
  EXPECT_EQ(R_PackNormal1010102(up), 0xC0000000u | (511u << 0) | (511u << 10) | (1023u << 20));
  EXPECT_EQ(R_PackNormal1010102(down), 0xC0000000u | (511u << 0) | (511u << 10));
  // The vector is not normalised first: 0.5 gives 1.5 x 511.5 = 767.25, so 767, and -0.5 gives
  // 255.75, so 255.
  EXPECT_EQ(R_PackNormal1010102(half), 0xC0000000u | (767u << 0) | (255u << 10) | (511u << 20));

  const float positions[3][4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  const float normals[3][3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  const uint32_t colours[3] = {1, 2, 3};
  const float s[3] = {0, 1, 0}, t[3] = {0, 0, 1};
  const uint16_t tri[3] = {0, 1, 2};
  R_Add2DPolygon(&b_->material, 2, 2, 3, tri, 3, positions, normals, colours, s, t);
  // No flush comes before this check: the polygon writer draws by itself.
  EXPECT_EQ(Draws(), Calls{"drawIndexed 3 0 0"});
  const Vertex2D* written = reinterpret_cast<const Vertex2D*>(vertices_->memory.data());
  EXPECT_EQ(written[2].normal, R_PackNormal1010102(up));
  EXPECT_EQ(written[1].colour, 2u);

  fake_.calls.clear();
  float many[20][4] = {};
  float manyNormals[20][3] = {};
  uint32_t manyColours[20] = {};
  float manyST[20] = {};
  uint16_t manyIndices[20] = {};
  // One call passes 20 before the index array, the other after it, so either count alone must be
  // enough to refuse the polygon. The arrays hold 20 entries each, which covers both calls.
  R_Add2DPolygon(&b_->material, 2, 2, 3, manyIndices, 20, many, manyNormals, manyColours, manyST, manyST);
  R_Add2DPolygon(&b_->material, 2, 2, 20, manyIndices, 3, many, manyNormals, manyColours, manyST, manyST);
  // Since an accepted polygon is drawn at once, an empty list means refused, not still pending.
  EXPECT_TRUE(Draws().empty()) << "too large for the batch: nothing drawn";
}

}  // namespace
