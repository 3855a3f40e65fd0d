// Trails: slices and their index pattern with a test limit, the build's limit of one element,
// texture scroll, and trails drawn after the other batches of the frame.
#include <gtest/gtest.h>

#include "fx/fx_pass_cmds.h"
#include "fx/fx_draw_kinds.h"
#include "fx/fx_trails.h"
#include "fx_draw_scene.h"
#include "renderer/backend/r_limit_warnings.h"

namespace {

class FxTrailTest : public FxDrawScene {
 protected:
  void SetUp() override {
    FxDrawScene::SetUp();
    R_ResetLimitWarningsForTest();
    R_SetFrameCountForTest(1);  // a drawn frame: warnings are due
    R_RegisterWarningDvars();
    // A flat ribbon: two vertices across the first basis vector.
    verts_[0] = {{-1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}};
    verts_[1] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}};
    trailDef_ = {};
    trailDef_.repeatDist = 100.0f;
    trailDef_.vertCount = 2;
    trailDef_.verts = verts_;
    trailDef_.indCount = 2;
    trailDef_.inds = inds_;
  }
  void TearDown() override {
    FX_SetTrailElemLimitForTest(0);
    R_ResetLimitWarningsForTest();
    r_warningRepeatDelay = nullptr;
    FxDrawScene::TearDown();
  }
  FxElemDef* TrailDef(const Material* m, DrawVisuals* vis) {
    FxElemDef* def = AddDef(3, m, vis);
    def->extended = reinterpret_cast<uint8_t*>(&trailDef_);
    return def;
  }
  // A trail of the effect's definition 0 with elements at the x positions, all born at 0.
  FxTrail* AddTrail(FxEffect* effect, std::vector<float> xs, int32_t trail = 0) {
    FxTrail* t = &system_->trails[trail];
    std::memset(static_cast<void*>(t), 0, sizeof(*t));
    t->nextTrail = static_cast<int32_t>(effect->trailList);
    effect->trailList = static_cast<uint32_t>(trail);
    t->firstElem = xs.empty() ? -1 : nextTrailElem_;
    for (size_t i = 0; i < xs.size(); ++i) {
      FxTrailElem* e = &system_->trailElems[nextTrailElem_];
      std::memset(static_cast<void*>(e), 0, sizeof(*e));
      e->origin[0] = xs[i];
      e->texCoord = xs[i];
      e->sequence = static_cast<uint8_t>(i);
      e->basis[1] = 127;  // left: +y
      e->basis[5] = 127;  // up: +z
      e->drawBounds[0] = FX_NO_PREVIOUS_LIGHT;
      e->next = i + 1 < xs.size() ? nextTrailElem_ + 1 : -1;
      ++nextTrailElem_;
    }
    return t;
  }
  void DrawAll(int32_t msec) {
    system_->msecDraw = msec;
    FxVertsCmd cmd{};
    cmd.system = system_;
    FX_GenerateVerts(&cmd);
  }
  FxTrailVertex verts_[2];
  uint16_t inds_[2] = {0, 1};
  FxTrailDef trailDef_;
  int32_t nextTrailElem_ = 0;
};

TEST_F(FxTrailTest, SlicesJoinedByTheIndexPattern) {
  FX_SetTrailElemLimitForTest(4);
  Material m = MakeMaterial("trail");
  DrawVisuals vis(10.0f);
  FxEffect* effect = AddEffect({TrailDef(&m, &vis)});
  AddTrail(effect, {0.0f, 50.0f, 100.0f});
  DrawAll(100);
  ASSERT_EQ(fake().surfs.size(), 1u);
  EXPECT_EQ(fake().surfs[0].material, &m);
  EXPECT_EQ(fake().surfs[0].indexCount, 12u);  // two segments of two triangles
  const uint16_t want[12] = {0, 1, 2, 3, 2, 1, 2, 3, 4, 5, 4, 3};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(fake().indices[i], want[i]) << i;
  // Each slice spans its width across the first basis vector.
  const float xs[3] = {0.0f, 50.0f, 100.0f};
  for (uint32_t s = 0; s < 3; ++s) {
    EXPECT_NEAR(fake().Vertex(2 * s).position[0], xs[s], 1e-4f);
    EXPECT_NEAR(fake().Vertex(2 * s).position[1], -10.0f, 1e-3f);
    EXPECT_NEAR(fake().Vertex(2 * s + 1).position[1], 10.0f, 1e-3f);
    EXPECT_EQ(fake().Vertex(2 * s).tangent, 0x3F7F7FFEu);
    // u = the distance along the path over the repeat distance.
    EXPECT_NEAR(FX_HalfToFloat(fake().Vertex(2 * s).texCoord[0]), xs[s] / 100.0f, 1e-3f);
    EXPECT_FLOAT_EQ(FX_HalfToFloat(fake().Vertex(2 * s + 1).texCoord[1]), 1.0f);
  }
  EXPECT_EQ(fake().Vertex(0).color[3], 0.0f);  // the trail's first cross-section fades in
  EXPECT_EQ(fake().Vertex(2).color[3], 1.0f);
}

TEST_F(FxTrailTest, TheBuildsLimitDrawsOneSliceAndWarns) {
  Material m = MakeMaterial("trail");
  DrawVisuals vis(10.0f);
  FxEffect* effect = AddEffect({TrailDef(&m, &vis)});
  AddTrail(effect, {0.0f, 50.0f});
  const uint32_t before = R_GetComposedWarningCount();
  DrawAll(100);
  EXPECT_TRUE(fake().surfs.empty());
  EXPECT_EQ(R_GetComposedWarningCount(), before + 1);
  // One cross-section written and kept: nothing given back.
  FxElemDrawContext context;
  BeginContext(effect, &context);
  context.msecDraw = 100;
  FX_DrawTrail(&context, &system_->trails[0]);
  EXPECT_EQ(region_.vertCount, 2u);
  EXPECT_EQ(region_.indexCount, 0u);
  EndContext();
}

TEST_F(FxTrailTest, UnbornAndDeadElements) {
  FX_SetTrailElemLimitForTest(4);
  Material m = MakeMaterial("trail");
  DrawVisuals vis(10.0f);
  FxEffect* effect = AddEffect({TrailDef(&m, &vis)});
  AddTrail(effect, {0.0f});
  system_->trailElems[0].msecBegin = 500;
  FxElemDrawContext context;
  BeginContext(effect, &context);
  context.msecDraw = 100;
  context.trailElemLimit = 4;
  FX_DrawTrail(&context, &system_->trails[0]);
  EXPECT_EQ(region_.vertCount, 0u);  // nothing born: nothing reserved
  // Two dead elements then one alive: the dead ones emit nothing, and a slice is cut where the
  // last dead one's life ends; the reservation not used is given back.
  AddTrail(effect, {0.0f, 50.0f, 100.0f}, 1);
  system_->trailElems[1].msecBegin = -2000;
  system_->trailElems[2].msecBegin = -1000;  // dies exactly at 0
  system_->trailElems[3].msecBegin = 0;
  context.msecDraw = 500;
  FX_DrawTrail(&context, &system_->trails[1]);
  EXPECT_EQ(region_.vertCount, 4u);  // the cut slice and the live one
  EXPECT_NEAR(fake().Vertex(0).position[0], 50.0f + 50.0f * (1.0f - 1.5f) / (0.5f - 1.5f), 1e-3f);
  EXPECT_NEAR(fake().Vertex(2).position[0], 100.0f, 1e-4f);
  EXPECT_EQ(region_.indexCount, 6u);
  EndContext();
}

TEST_F(FxTrailTest, TextureScroll) {
  Material m = MakeMaterial("trail");
  DrawVisuals vis(10.0f);
  FxElemDef* def = TrailDef(&m, &vis);
  FxEffect* effect = AddEffect({def});
  FxElemDrawContext context;
  BeginContext(effect, &context);
  context.def = &effect->def->elemDefs[0];
  struct Case {
    int32_t period;
    int32_t now;
    float distance;
    float offset;
  } cases[] = {
      {0, 250, 250.0f, -2.0f},
      {1000, 250, 250.0f, -2.25f},
      {-1000, 250, 250.0f, 1.25f - 2.0f},  // the other way
      {1000, 1250, 0.0f, -0.25f},
  };
  for (const Case& c : cases) {
    trailDef_.scrollTimeMsec = c.period;
    context.msecDraw = c.now;
    EXPECT_FLOAT_EQ(FX_TrailTexScroll(&context, c.distance), c.offset) << c.period;
  }
  EndContext();
}

TEST_F(FxTrailTest, TrailsDrawAfterThePendingBatchesInEffectOrder) {
  FX_SetTrailElemLimitForTest(4);
  Material sprite = MakeMaterial("sprite"), ribbon = MakeMaterial("trail"), late = MakeMaterial("late");
  DrawVisuals vis(10.0f);
  FxElemDef* spriteDef = AddDef(0, &sprite, &vis);
  FxElemDef* trailDef = TrailDef(&ribbon, &vis);
  FxEffect* first = AddEffect({trailDef, spriteDef}, "first");
  AddElem(first, 0, 1, 100, 0, 0);
  AddTrail(first, {0.0f, 50.0f});
  FxElemDef* lateDef = AddDef(0, &late, &vis);
  FxEffect* second = AddEffect({lateDef}, "second");
  AddElem(second, 0, 0, 100, 0, 0);
  DrawAll(100);
  // first's sprite, then its trail in its reserved place, then second's sprite.
  ASSERT_EQ(fake().surfs.size(), 3u);
  EXPECT_EQ(fake().surfs[0].material, &sprite);
  EXPECT_EQ(fake().surfs[1].material, &ribbon);
  EXPECT_EQ(fake().surfs[1].indexCount, 6u);
  EXPECT_EQ(fake().surfs[2].material, &late);
}

}  // namespace
