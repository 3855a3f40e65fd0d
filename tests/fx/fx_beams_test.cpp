// Beams: clipping at the near plane, the strip and its caps, colour and width ramps, jitter;
// post-light volumes: the prism, its arguments and the skipped degenerate one.
#include <gtest/gtest.h>

#include <cmath>

#include "core/dvar.h"
#include "fx/fx_beams.h"
#include "fx/fx_draw_kinds.h"
#include "fx_draw_scene.h"

namespace {

class FxBeamTest : public FxDrawScene {
 protected:
  void SetUp() override {
    FxDrawScene::SetUp();
    system_->camera.tanHalfFov[0] = system_->camera.tanHalfFov[1] = 1.0f;
    effect_ = AddEffect({});
    BeginContext(effect_, &context_);
  }
  void TearDown() override {
    EndContext();
    FxDrawScene::TearDown();
  }
  FxBeam Beam(float x0, float z0, float x1, float z1, uint8_t mode, uint8_t segments) {
    FxBeam b{};
    b.flag = mode;
    b.start[0] = x0, b.start[2] = z0;
    b.end[0] = x1, b.end[2] = z1;
    float colors[5][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 1, 1}};
    std::memcpy(b.block, colors, sizeof(colors));
    b.speed = 2.0f;  // width
    b.material = &material_;
    b.segments = segments;
    return b;
  }
  void Draw(const FxBeam* beams, int32_t count) {
    FX_DrawBeamList(&region_, &system_->camera, system_->camera.axis[0], beams, count);
  }
  const float* Arg(uint32_t n) const { return fake().args[n]; }
  Material material_ = MakeMaterial("beam");
  FxEffect* effect_ = nullptr;
  FxElemDrawContext context_;
};

void ExpectAt(const CodeMeshVertex& v, float x, float y, float z, const char* what) {
  EXPECT_NEAR(v.position[0], x, 1e-3f) << what;
  EXPECT_NEAR(v.position[1], y, 1e-3f) << what;
  EXPECT_NEAR(v.position[2], z, 1e-3f) << what;
}

TEST_F(FxBeamTest, RampBeamStripCapsAndArguments) {
  FxBeam beam = Beam(100, -10, 100, 10, 1, 1);
  beam.extra = 4.0f;  // end width
  Draw(&beam, 1);
  ASSERT_EQ(fake().surfs.size(), 1u);
  EXPECT_EQ(fake().surfs[0].name, "Beam");
  EXPECT_EQ(fake().surfs[0].indexCount, 12u);
  EXPECT_EQ(fake().surfs[0].argCount, 2);
  const uint16_t want[12] = {0, 2, 1, 2, 4, 1, 1, 4, 3, 3, 4, 5};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(fake().indices[i], want[i]) << i;
  // Up the screen: P = +z; across it U = P x forward = +y.
  ExpectAt(fake().Vertex(0), 100, 0, -12, "start cap");
  ExpectAt(fake().Vertex(1), 100, -2, -10, "start left");
  ExpectAt(fake().Vertex(2), 100, 2, -10, "start right");
  ExpectAt(fake().Vertex(3), 100, -4, 10, "end left, the end width");
  ExpectAt(fake().Vertex(4), 100, 4, 10, "end right");
  ExpectAt(fake().Vertex(5), 100, 0, 14, "end cap");
  EXPECT_FLOAT_EQ(fake().Vertex(3).color[1], 1.0f);  // the second colour at the end
  EXPECT_EQ(fake().Vertex(0).normal, 0x3FFE7F7Fu);
  EXPECT_EQ(fake().Vertex(0).tangent, 0x3F7F7FFEu);
  EXPECT_EQ(fake().Vertex(0).position[3], 1.0f);
  // The plane through the start facing along the beam, and the start itself.
  EXPECT_NEAR(Arg(0)[2], 1.0f, 1e-6f);
  EXPECT_NEAR(Arg(0)[3], 10.0f, 1e-5f);
  EXPECT_FLOAT_EQ(Arg(1)[0], 100.0f);
  EXPECT_FLOAT_EQ(Arg(1)[3], 1.0f);
}

TEST_F(FxBeamTest, NearPlaneClipsOrSkips) {
  struct Case {
    const char* name;
    float x0, z0, x1, z1;
    bool drawn;
    float startX;
  } cases[] = {
      {"in front", 50, -10, 100, 10, true, 50.0f},
      {"crossing the near plane", -50, -10, 100, 10, true, FX_BEAM_NEAR},
      {"behind", -100, -10, -50, 10, false, 0.0f},
      {"end-on", 50, 0, 100, 0, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake().surfs.clear();
    FxBeam beam = Beam(c.x0, c.z0, c.x1, c.z1, 1, 1);
    beam.extra = 2.0f;
    Draw(&beam, 1);
    ASSERT_EQ(fake().surfs.size(), c.drawn ? 1u : 0u);
    if (c.drawn) {
      EXPECT_NEAR(Arg(fake().surfs[0].argIndex + 1)[0], c.startX, 1e-3f);
    }
  }
}

// With the renderer's near-plane setting registered, a beam crossing it is cut there.
TEST_F(FxBeamTest, TheRenderersNearPlaneCutsACrossingBeam) {
  Dvar_DefineFloat("r_znear", 4.0f, 0.001f, 1e9f, 0x44, "");
  EXPECT_FLOAT_EQ(FX_BeamNearDistance(), 4.0f);
  FxBeam beam = Beam(-50, -10, 100, 10, 1, 1);
  beam.extra = 2.0f;
  Draw(&beam, 1);
  ASSERT_EQ(fake().surfs.size(), 1u);
  EXPECT_NEAR(Arg(fake().surfs[0].argIndex + 1)[0], 4.0f, 1e-3f);
}

TEST_F(FxBeamTest, JitterCyclesThroughEightDirections) {
  FxBeam beam = Beam(100, -40, 100, 40, 0, 8);
  beam.extra = 3.0f;  // amplitude
  Draw(&beam, 1);
  ASSERT_EQ(fake().surfs.size(), 1u);
  EXPECT_EQ(fake().surfs[0].indexCount, 54u);
  const float dirs[8][2] = {{0, 1}, {0.71f, 0.71f}, {1, 0}, {0.71f, -0.71f}, {0, -1}, {-0.71f, -0.71f}, {-1, 0}, {-0.71f, 0.71f}};
  for (uint32_t l = 0; l <= 8; ++l) {
    const CodeMeshVertex& a = fake().Vertex(1 + 2 * l);
    const CodeMeshVertex& b = fake().Vertex(2 + 2 * l);
    const float y = (a.position[1] + b.position[1]) * 0.5f;  // along U
    const float z = (a.position[2] + b.position[2]) * 0.5f;  // along P
    EXPECT_NEAR(y, 3.0f * dirs[l % 8][0], 1e-3f) << l;
    EXPECT_NEAR(z, -40.0f + 10.0f * static_cast<float>(l) + 3.0f * dirs[l % 8][1], 1e-3f) << l;
  }
  // Five colour points: 0.5 of the way is the third colour exactly.
  EXPECT_FLOAT_EQ(fake().Vertex(1 + 2 * 4).color[2], 1.0f);
}

TEST_F(FxBeamTest, AFailedReservationEndsThePass) {
  FxBeam beams[2] = {Beam(100, -10, 100, 10, 1, 1), Beam(100, -10, 100, 10, 1, 1)};
  region_.vertLimit = fake().vertLimit = 8;  // room for one beam of 6 vertices
  Draw(beams, 2);
  EXPECT_EQ(fake().surfs.size(), 1u);
}

TEST_F(FxBeamTest, PostLightVolumesArePrisms) {
  static FxPostLightList list;
  list.count = 2;
  list.volumes[0] = {{0, 0, 0}, {0, 0, 0}, 5.0f, {255, 0, 0, 255}, &material_};  // coincident ends
  list.volumes[1] = {{10, 0, 0}, {30, 0, 0}, 5.0f, {255, 51, 0, 255}, &material_};
  system_->camera.origin[0] = 4.0f;
  FX_DrawPostLightVolumes(&region_, system_, &list);
  ASSERT_EQ(fake().surfs.size(), 1u);
  EXPECT_EQ(fake().surfs[0].name, "PostLight");
  EXPECT_EQ(fake().surfs[0].indexCount, 84u);
  EXPECT_FLOAT_EQ(Arg(0)[0], 6.0f);  // from the view origin
  EXPECT_FLOAT_EQ(Arg(0)[3], 0.2f);
  EXPECT_FLOAT_EQ(Arg(1)[0], 20.0f);
  EXPECT_FLOAT_EQ(Arg(1)[3], 1.0f / 400.0f);
  for (uint32_t j = 0; j < 8; ++j) {
    const CodeMeshVertex& a = fake().Vertex(j);
    const CodeMeshVertex& b = fake().Vertex(8 + j);
    EXPECT_NEAR(a.position[0], 5.0f, 1e-4f) << j;  // pushed back by the radius
    EXPECT_NEAR(b.position[0], 35.0f, 1e-4f) << j;
    EXPECT_NEAR(std::hypot(a.position[1], a.position[2]), 5.0f * 1.4142135f, 1e-3f) << j;
    EXPECT_NEAR(a.color[1], 0.2f, 1e-6f);
  }
  // Every index stays inside the 16 vertices and the first side is (0, 1, 8).
  for (int i = 0; i < 84; ++i) EXPECT_LT(fake().indices[i], 16) << i;
  EXPECT_EQ(fake().indices[0], 0);
  EXPECT_EQ(fake().indices[1], 1);
  EXPECT_EQ(fake().indices[2], 8);
}

}  // namespace
