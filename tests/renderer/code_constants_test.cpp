// The code-constant source: lazy matrix variants against an independent reference, the
// versions that make each recompute, 2D transforms, the projection override and viewports.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cfloat>
#include <memory>

#include "renderer/backend/r_code_constants.h"

namespace {

using M4 = Eigen::Matrix<double, 4, 4, Eigen::RowMajor>;

// The source computes a variant when one of its rows is asked for, so the first row read does the
// work and the other three check that the stored result stays in step. Values are widened to
// double for comparison with the reference.
M4 Read(CodeConstantSource* s, int32_t group, int32_t variant) {
  M4 m;
  for (int r = 0; r < 4; ++r) {
    const float* row = R_GetCodeMatrix(s, R_CodeMatrixIndex(group, variant), r);
    for (int c = 0; c < 4; ++c) m(r, c) = row[c];
  }
  return m;
}
// The tolerance grows with the largest expected entry: for the view matrix, whose largest entry is
// 40, it is 1e-4 * 41 = 0.0041, and for an identity matrix 0.0002. Single-precision results can
// therefore be held against double-precision references of different magnitude.
void ExpectNear(const M4& got, const M4& want, const char* what) {
  EXPECT_LT((got - want).cwiseAbs().maxCoeff(), 1e-4 * (1.0 + want.cwiseAbs().maxCoeff())) << what << "\n"
                                                                                         << got << "\n vs\n"
                                                                                         << want;
}
// Copies row to row without transposing, so both sides share one convention; only the precision
// drops to float.
CodeMatrix FromEigen(const M4& m) {
  CodeMatrix out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.m[r][c] = static_cast<float>(m(r, c));
  return out;
}

// An invertible view (rotation and translation) and a perspective-like projection.
M4 View() {
  // The translation sits in the fourth row, so points are row vectors multiplied from the left,
  // and products read left to right: view first, then projection.
  M4 m;
  m << 0, 0, 1, 0,  //
      -1, 0, 0, 0,  //
      0, 1, 0, 0,   //
      12, -3, 40, 1;
  return m;
}
M4 Projection() {
  // Clip w takes view z, and the depth term is the constant at row 3, column 2: a point at z = 2
  // lands at depth 0.5 / 2 = 0.25. That constant is the entry the override test expects to be
  // replaced.
  M4 m;
  m << 1.2, 0, 0, 0,  //
      0, 2.1, 0, 0,   //
      0, 0, 0, 1,     //
      0, 0, 0.5, 0;
  return m;
}

class CodeConstants : public ::testing::Test {
 protected:
  // The scene must be complete before the source is prepared for the view, and the source must be
  // initialised before that.
  void SetUp() override {
    source_ = std::make_unique<CodeConstantSource>();
    scene_ = std::make_unique<CodeSourceScene>();
    scene_->view.view = FromEigen(View());
    scene_->view.projection = FromEigen(Projection());
    scene_->view.viewProjection = FromEigen(View() * Projection());
    // The origin is not zero and differs on each axis, so a matrix that skips the origin shift, or
    // mixes up its axes, cannot match.
    scene_->view.origin[0] = 100;
    scene_->view.origin[1] = 200;
    scene_->view.origin[2] = 300;
    // Differs from the 0.5 in Projection(), so the overridden and plain matrices can be told
    // apart.
    scene_->view.projectionOverride = 0.25f;
    R_InitCodeConstantSource(source_.get(), R_GetDefaultCodeConstants(), 1);
    const CodeViewInfo info{};
    R_PrepareSourceForView(source_.get(), &info, scene_.get());
  }
  // The viewport scale is set without naming a source, so it outlives the fixture and has to go
  // back to 1 for the tests that follow.
  void TearDown() override { R_SetViewportScale(1.0f); }
  std::unique_ptr<CodeConstantSource> source_;
  std::unique_ptr<CodeSourceScene> scene_;
};

TEST_F(CodeConstants, InitialisedRegistersAndFlags) {
  CodeConstantSource* s = source_.get();
  EXPECT_EQ(s->maxSamplerFilter, 7);
  EXPECT_EQ(s->sceneFlag, 1);
  // FLT_MAX in x with 0 in w is the reset pattern, and version 0 goes with it.
  EXPECT_EQ(s->constants[0][0], FLT_MAX);
  EXPECT_EQ(s->constants[0][3], 0.0f);
  EXPECT_EQ(s->constantVersions[200], 0) << "the shared default block resets every register";

  // A caller's own block keeps its class-2 registers from 125 on, at version 1.
  static float base[R_CODE_CONSTANT_COUNT * 4 + R_CODE_CONSTANT_EXTRA_BYTES / 4];
  // Each register carries its own index in x, so a kept register shows its value and also that it
  // came from the right place.
  for (int32_t i = 0; i < R_CODE_CONSTANT_COUNT; ++i) base[4 * i] = static_cast<float>(i);
  auto own = std::make_unique<CodeConstantSource>();
  R_InitCodeConstantSource(own.get(), base, 0);
  struct Case {
    int32_t index;
    bool kept;
  };
  // The cases sit on both sides of the rule: 124 is just below the first kept index, while 255 and
  // 265 lie above it and are reset all the same, so the index alone does not decide.
  for (const Case& c : {Case{124, false}, Case{125, true}, Case{255, false}, Case{257, true}, Case{265, false},
                        Case{275, true}, Case{30, false}}) {
    EXPECT_EQ(own->constants[c.index][0], c.kept ? static_cast<float>(c.index) : FLT_MAX) << c.index;
    EXPECT_EQ(own->constantVersions[c.index], c.kept ? 1 : 0) << c.index;
  }
}

// The expected values come from Eigen in double precision, and inverses are computed there from
// the plain matrix, independently of how the source derives its variants.
TEST_F(CodeConstants, VariantsMatchTheReference) {
  CodeConstantSource* s = source_.get();
  const M4 view = View(), proj = Projection();
  ExpectNear(Read(s, CODE_MATRIX_VIEW, CODE_MATRIX_PLAIN), view, "view");
  ExpectNear(Read(s, CODE_MATRIX_VIEW, CODE_MATRIX_INVERSE), view.inverse(), "inverse view");
  ExpectNear(Read(s, CODE_MATRIX_VIEW, CODE_MATRIX_TRANSPOSE), view.transpose(), "transpose view");
  ExpectNear(Read(s, CODE_MATRIX_VIEW, CODE_MATRIX_INVERSE_TRANSPOSE), view.inverse().transpose(), "inverse transpose");
  ExpectNear(Read(s, CODE_MATRIX_PROJECTION, CODE_MATRIX_INVERSE_TRANSPOSE), proj.inverse().transpose(), "projection");

  // World sets: world-view and world-view-projection take the world relative to the view origin.
  const ScaledPlacement placement{{0.0f, 0.0f, 0.38268343f, 0.9238795f}, {150.0f, 180.0f, 330.0f}, 2.0f};
  // The quaternion is a turn of 45 degrees about z (sin 22.5 = 0.38268), with scale 2.
  R_SetWorldFromScaledPlacement(s, &placement, 1);
  const M4 world = Read(s, CODE_MATRIX_WORLD_0 + 3, CODE_MATRIX_PLAIN);
  EXPECT_NEAR(world(3, 0), 150.0, 1e-4);
  // A turn about z leaves no z part in the first row, so x and y alone give the squared scale, 2 *
  // 2 = 4.
  EXPECT_NEAR(world(0, 0) * world(0, 0) + world(0, 1) * world(0, 1), 4.0, 1e-4) << "scaled rows";
  // The plain world matrix keeps the absolute position; only the products use the shifted one,
  // here (50, -20, 30).
  M4 relative = world;
  relative(3, 0) -= 100;
  relative(3, 1) -= 200;
  relative(3, 2) -= 300;
  ExpectNear(Read(s, CODE_MATRIX_WORLD_0 + 4, CODE_MATRIX_PLAIN), relative * view, "world-view");
  ExpectNear(Read(s, CODE_MATRIX_WORLD_0 + 5, CODE_MATRIX_INVERSE), (relative * view * proj).inverse(), "wvp inverse");

  // Input matrices are re-based at the view origin in use.
  M4 input = M4::Identity();
  // The shear makes the multiplication order visible: translate * input puts 3 * 100 + 200 = 500
  // at row 3, column 1, where the opposite order would leave 200.
  input(0, 1) = 3;
  const CodeMatrix in = FromEigen(input);
  R_SetInputMatrix(s, &in, 2);
  M4 translate = M4::Identity();
  translate(3, 0) = 100;
  translate(3, 1) = 200;
  translate(3, 2) = 300;
  ExpectNear(Read(s, CODE_MATRIX_INPUT_0 + 2, CODE_MATRIX_PLAIN), translate * input, "input group");
}

TEST_F(CodeConstants, VersionsDecideWhatIsRecomputed) {
  CodeConstantSource* s = source_.get();
  const int32_t transpose = R_CodeMatrixIndex(CODE_MATRIX_VIEW, CODE_MATRIX_TRANSPOSE);
  // The first read computes the transpose and stores it as current for the view's version.
  R_GetCodeMatrix(s, transpose, 0);
  // Poison the stored transpose: a second read must not compute it again.
  s->matrices[transpose - R_CODE_MATRIX_FIRST].m[0][0] = 42.0f;
  EXPECT_EQ(R_GetCodeMatrix(s, transpose, 0)[0], 42.0f);

  // The inverse comes from the current inverse transpose, by transposing it.
  const int32_t inverseTranspose = R_CodeMatrixIndex(CODE_MATRIX_VIEW, CODE_MATRIX_INVERSE_TRANSPOSE);
  R_GetCodeMatrix(s, inverseTranspose, 0);
  // Row 1, column 0 here is row 0, column 1 of the inverse, so the planted 7 shows up there only
  // if the inverse is taken from this stored matrix.
  s->matrices[inverseTranspose - R_CODE_MATRIX_FIRST].m[1][0] = 7.0f;
  EXPECT_EQ(R_GetCodeMatrix(s, R_CodeMatrixIndex(CODE_MATRIX_VIEW, CODE_MATRIX_INVERSE), 0)[1], 7.0f);

  // 3D again changes nothing; a new view version recomputes.
  const uint16_t before = s->groupVersions[CODE_MATRIX_VIEW];
  // Preparing the source for the view has already put it in 3D mode, so the version stays and the
  // planted 42 survives.
  R_SetSource3D(s);
  EXPECT_EQ(s->groupVersions[CODE_MATRIX_VIEW], before);
  EXPECT_EQ(R_GetCodeMatrix(s, transpose, 0)[0], 42.0f);
  // This call raises the view's version by one, which makes the stored transpose stale; the next
  // read overwrites the planted value.
  R_SetIdentityWorld(s);
  EXPECT_EQ(s->groupVersions[CODE_MATRIX_VIEW], before + 1);
  ExpectNear(Read(s, CODE_MATRIX_VIEW, CODE_MATRIX_TRANSPOSE), View().transpose(), "recomputed");

  // The placement matrix is rebuilt only for a different placement.
  const ScaledPlacement p{{0, 0, 0, 1}, {1, 2, 3}, 1};
  R_SetPlacementMatrix(s, &p);
  const uint16_t placed = s->groupVersions[CODE_MATRIX_PLACEMENT];
  // The placement has the same contents as before, so the group keeps its version and matrices
  // derived from it stay valid.
  R_SetPlacementMatrix(s, &p);
  EXPECT_EQ(s->groupVersions[CODE_MATRIX_PLACEMENT], placed);
}

TEST_F(CodeConstants, ProjectionOverrideTogglesBackAndForth) {
  CodeConstantSource* s = source_.get();
  // The override negates w of this register while it is on, so w needs a nonzero start. The
  // versions are copied only after this write, which leaves the toggles as the only changes
  // counted.
  R_SetCodeConstant(s, R_CODE_CONSTANT_PROJECTION_SIGN, 0, 0, 0, 3.0f);
  uint16_t groups[R_CODE_MATRIX_GROUPS];
  std::copy(s->groupVersions, s->groupVersions + R_CODE_MATRIX_GROUPS, groups);
  const uint16_t constant = s->constantVersions[R_CODE_CONSTANT_PROJECTION_SIGN];

  R_SetProjectionOverride(s, true);
  EXPECT_EQ(s->constants[R_CODE_CONSTANT_PROJECTION_SIGN][3], -3.0f);
  M4 overridden = Projection();
  overridden(3, 2) = 0.25;
  ExpectNear(Read(s, CODE_MATRIX_PROJECTION, CODE_MATRIX_PLAIN), overridden, "override");
  ExpectNear(Read(s, CODE_MATRIX_VIEW_PROJECTION, CODE_MATRIX_PLAIN), View() * overridden, "view x override");
  R_SetProjectionOverride(s, true);  // no change: nothing moves
  // Switching off negates the register again, 3 to -3 to 3, and puts the scene's own projection
  // back.
  R_SetProjectionOverride(s, false);
  EXPECT_EQ(s->constants[R_CODE_CONSTANT_PROJECTION_SIGN][3], 3.0f);
  // Two real toggles give two version steps; the repeated call in between adds none.
  EXPECT_EQ(s->constantVersions[R_CODE_CONSTANT_PROJECTION_SIGN], constant + 2);
  for (int32_t g = 0; g < R_CODE_MATRIX_GROUPS; ++g) {
    // Both toggles raise these five groups, so they end two versions up even though the projection
    // is back to its start. The other groups must not move, or their matrices would be recomputed
    // for nothing.
    const bool moved = g == 1 || g == 2 || g == 11 || g == 14 || g == 17;
    EXPECT_EQ(s->groupVersions[g], moved ? groups[g] + 2 : groups[g]) << g;
  }
  ExpectNear(Read(s, CODE_MATRIX_PROJECTION, CODE_MATRIX_PLAIN), Projection(), "restored");
}

TEST_F(CodeConstants, TwoDimensionalTransformsAndViewports) {
  CodeConstantSource* s = source_.get();
  R_SetSourceViewport(s, 0, 0, 1280, 720);
  EXPECT_TRUE(s->stateFlags & CODE_SOURCE_VIEWPORT_DIRTY);
  R_SetViewportScale(0.5f);
  // The scaled rectangle stays centred: half of 1280 is 640, leaving (1280 - 640) / 2 = 320 on the
  // left, and likewise 180 at the top.
  CodeRect r = R_ComputeSourceViewport(s);
  EXPECT_EQ(r.x, 320);
  EXPECT_EQ(r.y, 180);
  EXPECT_EQ(r.width, 640);
  EXPECT_EQ(r.height, 360);
  // 1280 * 0.0001 is 0.128, which would round down to an empty viewport without the lower limit.
  R_SetViewportScale(0.0001f);
  r = R_ComputeSourceViewport(s);
  EXPECT_EQ(r.width, 1) << "never below one pixel";

  R_SetViewportScale(1.0f);
  R_SetSource2D(s);
  EXPECT_EQ(s->viewportMode, CODE_VIEWPORT_2D);
  // A pixel corner maps to clip space: (0, 0) -> (-1, 1), (1280, 720) -> (1, -1).
  const M4 vp = Read(s, CODE_MATRIX_VIEW_PROJECTION, CODE_MATRIX_PLAIN);
  // The far corner gives 2 * 1280 / 1280 - 1 = 1 in x and 1 - 2 * 720 / 720 = -1 in y, as y runs
  // downwards in pixels and upwards in clip space.
  const Eigen::RowVector4d corner = Eigen::RowVector4d(1280, 720, 0, 1) * vp;
  EXPECT_NEAR(corner[0], 1.0, 1e-6);
  EXPECT_NEAR(corner[1], -1.0, 1e-6);
  const Eigen::RowVector4d origin = Eigen::RowVector4d(0, 0, 0, 1) * vp;
  EXPECT_NEAR(origin[0], -1.0, 1e-6);
  EXPECT_NEAR(origin[1], 1.0, 1e-6);
  ExpectNear(Read(s, CODE_MATRIX_WORLD_0, CODE_MATRIX_PLAIN), M4::Identity(), "identity world");
  // The scale does not apply in 2D mode.
  R_SetViewportScale(0.5f);
  // In 3D mode the same scale gave 640 above.
  EXPECT_EQ(R_ComputeSourceViewport(s).width, 1280);
}

}  // namespace
