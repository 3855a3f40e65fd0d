// Element drawing: the shared steps and culls, sprite and tail quads, atlas frames, vertex
// packing, and the batches and order of the draw jobs, against a recording renderer.
#include <gtest/gtest.h>

#include <cmath>

#include "core/dvar.h"
#include "fx/fx_pass_cmds.h"
#include "fx/fx_sprites.h"
#include "fx_draw_scene.h"
#include "renderer/scene/r_code_mesh.h"

namespace {

// Runs effect element drawing against a recording renderer and checks the vertices, indices and
// surfaces that come out. The FxDrawTest cases fill system_ with defs, effects and elements, then
// mostly let DrawAll run the verts job and read the result from fake(). Tests of a single step
// open a FxElemDrawContext with BeginContext and call that step directly, so they can look at
// values the recorded vertices do not show. System, fake renderer, batch list and pass count are
// state shared with the drawing code, so a test that changes them midway has to restore or reset
// them before its next check.
constexpr float kEps = 2e-3f;

void ExpectVec(const float* got, float x, float y, float z, const char* what) {
  EXPECT_NEAR(got[0], x, kEps) << what;
  EXPECT_NEAR(got[1], y, kEps) << what;
  EXPECT_NEAR(got[2], z, kEps) << what;
}

// Expected directions go through the same packer as the drawn ones, so comparisons can be exact on
// the packed word instead of needing a tolerance. The packer's own output is pinned to literal
// numbers in the test below.
uint32_t Packed(float x, float y, float z) {
  const float v[3] = {x, y, z};
  return FX_PackUnitVec(v);
}

// Components from -1 to 1 spread over 0 to 1023 and the fraction is cut off: 0 lands on 511.5 and
// gives 511, 0.5 on 767.25 and gives 767, -0.5 on 255.75 and gives 255. Values outside the range
// are clamped first; otherwise 2.0 would spill into the neighbouring ten-bit field.
TEST(FxVertexPacking, UnitVectorsClampAndSetTheTopBits) {
  struct Case {
    float v[3];
    uint32_t x, y, z;
  } cases[] = {
      {{1.0f, 1.0f, 1.0f}, 1023, 1023, 1023},
      {{-1.0f, -1.0f, -1.0f}, 0, 0, 0},
      {{0.0f, 0.5f, -0.5f}, 511, 767, 255},
      {{2.0f, -3.0f, 0.0f}, 1023, 0, 511},
  };
  for (const Case& c : cases) {
    const uint32_t w = FX_PackUnitVec(c.v);
    EXPECT_EQ(w >> 30, 3u);
    EXPECT_EQ(w & 0x3ffu, c.x) << c.v[0];
    EXPECT_EQ((w >> 10) & 0x3ffu, c.y) << c.v[1];
    EXPECT_EQ((w >> 20) & 0x3ffu, c.z) << c.v[2];
  }
}

// The largest finite half is 65504 (0x7bff), so 1e6 must stop there, with its sign kept, and not
// become infinity. 1e-8 is below the smallest half above zero, about 6e-8, and becomes plain zero.
TEST(FxVertexPacking, HalfFloatsSaturateAndFlush) {
  struct Case {
    float f;
    uint16_t h;
  } cases[] = {
      {1.0f, 0x3c00}, {0.5f, 0x3800}, {0.25f, 0x3400}, {-2.0f, 0xc000}, {65504.0f, 0x7bff},
      {1e6f, 0x7bff}, {-1e6f, 0xfbff}, {1e-8f, 0x0000}, {0.0f, 0x0000}, {0.33325195f, 0x3555},
  };
  for (const Case& c : cases) EXPECT_EQ(FX_FloatToHalf(c.f), c.h) << c.f;
  // 0.75 has an exact half representation, so the trip there and back must lose nothing.
  EXPECT_FLOAT_EQ(FX_HalfToFloat(FX_FloatToHalf(0.75f)), 0.75f);
}

TEST(FxVertexPacking, AtlasNormalsCarryTheNextFrameOffsets) {
  uint32_t w[2];
  FX_PackAtlasNormals(0.5f, 0.0f, w);
  // 0.5 * 1023 = 511.5: whole part 511/1023, fraction 0.5.
  const float a = 511.0f / 1023.0f, b = 0.5f;
  // The third component only completes the vector to unit length and carries no data of its own.
  // Here it is sqrt(1 - 0.2495 - 0.25), about 0.707.
  EXPECT_EQ(w[0], Packed(a, b, std::sqrt(1.0f - a * a - b * b)));
  // A zero offset counts as a whole step: (1, 0, 0).
  EXPECT_EQ(w[1], Packed(1.0f, 0.0f, 0.0f));
  // Negative offsets are stored as the step that reaches the same place going forward in a
  // wrapping texture: -0.5 becomes 0.5, which gives the same word as above, and -0.25 becomes
  // 0.75.
  FX_PackAtlasNormals(-0.5f, -0.25f, w);
  EXPECT_EQ(w[0], Packed(a, b, std::sqrt(1.0f - a * a - b * b)));
  // 0.75 * 1023 = 767.25, so the expected word holds 767/1023 and the fraction 0.25.
  const float x = 0.75f * 1023.0f;
  const float a2 = std::floor(x) / 1023.0f, b2 = x - std::floor(x);
  EXPECT_EQ(w[1], Packed(a2, b2, std::sqrt(1.0f - a2 * a2 - b2 * b2)));
}

class FxDrawTest : public FxDrawScene {
 protected:
  // Draws every effect through the verts job's own walk.
  void DrawAll(int32_t msec) {
    // The draw time travels in the system and not in the command, so it has to be set before the
    // job runs. A negative value makes the job release its mesh without drawing.
    system_->msecDraw = msec;
    FxVertsCmd cmd{};
    cmd.system = system_;
    FX_GenerateVerts(&cmd);
  }
};

// Follows one camera-facing quad from its def to the recorded vertices. The size 10 is a half
// extent: the element at (100, 0, 0) covers -10 to 10 in y and z.
TEST_F(FxDrawTest, BillboardQuadFacesTheCameraWithItsAtlasCell) {
  Material m = MakeMaterial("sprite");
  DrawVisuals vis(10.0f);
  FxElemDef* def = AddDef(0, &m, &vis);
  def->atlas.entryCount = 4;
  def->atlas.colIndexBits = 1;
  def->atlas.rowIndexBits = 1;
  def->atlas.index = 2;  // column 0, row 1
  FxEffect* effect = AddEffect({def});
  AddElem(effect, 0, 0, 100.0f, 0.0f, 0.0f);
  DrawAll(100);
  ASSERT_EQ(fake().surfs.size(), 1u);
  EXPECT_EQ(fake().surfs[0].material, &m);
  EXPECT_EQ(fake().surfs[0].indexCount, 6u);
  EXPECT_EQ(fake().surfs[0].name, "test_fx");
  // -1 stands for no reactive source; the def here does not ask for one.
  EXPECT_EQ(fake().surfs[0].reactiveSource, -1);
  // Right is -left = -y, up is +z, the normal points back at the viewer.
  const float corners[4][3] = {{100, 10, -10}, {100, 10, 10}, {100, -10, 10}, {100, -10, -10}};
  // Texture v grows downwards, so corner 0, at the bottom left, takes the larger v. Index 2 with
  // one column bit is column 2 & 1 = 0 and row 2 >> 1 = 1, which makes the cell u 0 to 0.5 and v
  // 0.5 to 1.
  const float uv[4][2] = {{0.0f, 1.0f}, {0.0f, 0.5f}, {0.5f, 0.5f}, {0.5f, 1.0f}};
  for (uint32_t k = 0; k < 4; ++k) {
    const CodeMeshVertex& v = fake().Vertex(k);
    ExpectVec(v.position, corners[k][0], corners[k][1], corners[k][2], "corner");
    // The fourth position component holds the blend fraction when an atlas blends between frames.
    // A quad that does not blend carries -1, which no real fraction can be, and its normal and
    // tangent then hold directions.
    EXPECT_EQ(v.position[3], -1.0f);
    EXPECT_FLOAT_EQ(FX_HalfToFloat(v.texCoord[0]), uv[k][0]) << k;
    EXPECT_FLOAT_EQ(FX_HalfToFloat(v.texCoord[1]), uv[k][1]) << k;
    EXPECT_EQ(v.uLo, 0.0f);
    EXPECT_EQ(v.normal, Packed(-1.0f, 0.0f, 0.0f));
    EXPECT_EQ(v.color[3], 1.0f);
  }
  // Two triangles share the diagonal from corner 0 to corner 2; the order of the indices fixes
  // which way they wind.
  const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(fake().indices[i], indices[i]);
}

// The oriented sprite takes its plane from the effect's frame, the tail from its velocity and the
// view. Both use one material, so the test also shows that quads of different kinds share a batch.
TEST_F(FxDrawTest, OrientedSpriteAndTailTakeTheirAxes) {
  Material m = MakeMaterial("quad");
  DrawVisuals vis(10.0f);
  FxElemDef* oriented = AddDef(1, &m, &vis);
  oriented->flags = 0x80;  // relative to the effect
  FxElemDef* tail = AddDef(2, &m, &vis);
  FxEffect* effect = AddEffect({oriented, tail});
  // The effect turned 90 degrees about z: forward +y, left -x.
  const float h = std::sqrt(0.5f);
  // The quaternion is stored x, y, z, w, so equal z and w of sqrt(0.5) make a quarter turn about
  // z.
  effect->frame.quat[2] = h, effect->frame.quat[3] = h;
  effect->frame.origin[0] = 50.0f;
  AddElem(effect, 0, 0, 0.0f, 0.0f, 0.0f);
  // This def lacks the relative flag, so the tail stays at x = 100 although the effect's origin
  // has moved to x = 50.
  FxElem* t = AddElem(effect, 0, 1, 100.0f, 0.0f, 0.0f);
  t->velocityCarry[2] = 50.0f;  // straight up
  DrawAll(10);
  ASSERT_EQ(fake().surfs.size(), 1u);  // one material: one batch
  EXPECT_EQ(fake().surfs[0].indexCount, 12u);
  // Oriented: right = the frame's left (-x), up = its up (+z), at the effect's origin.
  ExpectVec(fake().Vertex(0).position, 60.0f, 0.0f, -10.0f, "oriented corner 0");
  // With right = -x, corner 2 is the centre plus right and up: 50 - 10 = 40 in x and 10 in z.
  // Corner 0 is the opposite, 50 + 10 = 60 and -10.
  ExpectVec(fake().Vertex(2).position, 40.0f, 0.0f, 10.0f, "oriented corner 2");
  EXPECT_EQ(fake().Vertex(0).normal, Packed(0.0f, 1.0f, 0.0f));
  // Tail: centred one height back along the velocity, right across the view.
  ExpectVec(fake().Vertex(4).position, 100.0f, 10.0f, -20.0f, "tail corner 0");
  // The tail's leading edge sits on the element at z = 0. Its centre is at -10, one height back,
  // so the trailing edge reaches -20.
  ExpectVec(fake().Vertex(6).position, 100.0f, -10.0f, 0.0f, "tail corner 2");
}

// With no velocity there is no direction to stretch the tail along. The quad is still emitted, but
// its corners all fall on the element's position, so it has no area and no undefined axis reaches
// the vertices.
TEST_F(FxDrawTest, TailWithoutVelocityCollapses) {
  Material m = MakeMaterial("quad");
  DrawVisuals vis(10.0f);
  FxEffect* effect = AddEffect({AddDef(2, &m, &vis)});
  AddElem(effect, 0, 0, 100.0f, 0.0f, 0.0f);
  DrawAll(10);
  ASSERT_EQ(fake().surfs.size(), 1u);
  for (uint32_t k = 0; k < 4; ++k) ExpectVec(fake().Vertex(k).position, 100.0f, 0.0f, 0.0f, "collapsed");
}

// Age and normalised time end differently. Past the end of a 1000 ms life the age holds at 990
// while normTime holds at exactly 1, so normTime cannot be recomputed as age / lifespan there. The
// unclamped value keeps growing, to 1.5 at 1500 ms.
TEST_F(FxDrawTest, LifeTimeClampsAtTheEnd) {
  Material m = MakeMaterial("quad");
  DrawVisuals vis(10.0f);
  FxElemDef* def = AddDef(0, &m, &vis);
  FxEffect* effect = AddEffect({def});
  FxElemDrawContext context;
  BeginContext(effect, &context);
  context.def = def;
  struct Case {
    int32_t msec;
    float age, t, unclamped;
  } cases[] = {{250, 250.0f, 0.25f, 0.25f}, {1000, 990.0f, 1.0f, 1.0f}, {1500, 990.0f, 1.0f, 1.5f}};
  for (const Case& c : cases) {
    context.msecDraw = c.msec;
    float unclamped = 0.0f;
    FX_SetElemLifeTime(&context, 0, &unclamped);
    EXPECT_FLOAT_EQ(context.lifespan, 1000.0f);
    EXPECT_FLOAT_EQ(context.age, c.age) << c.msec;
    EXPECT_FLOAT_EQ(context.normTime, c.t) << c.msec;
    EXPECT_FLOAT_EQ(unclamped, c.unclamped) << c.msec;
  }
  EndContext();
}

// Whether one billboard at (100, 0, 0) is drawn, per set-up.
TEST_F(FxDrawTest, CullsAndFadesDecideWhatIsDrawn) {
  // The element's distance from the eye is 100 and its radius 10. For the plane with normal -x and
  // distance -89 the signed distance is -100 + 89 = -11, beyond the radius, so it is culled; with
  // -91 it is -9 and the quad is drawn. On a byte scale alpha 0.2 and 0.3 are about 51 and 77,
  // either side of the threshold 64. Alpha 0 is not drawn even with threshold 0.
  struct Case {
    const char* name;
    float alpha;
    int32_t threshold;
    float fade[4];
    float plane[4];  // normal, distance; zero normal: no plane
    uint32_t flags;
    uint8_t viewFlag;
    bool drawn;
  } cases[] = {
      {"plain", 1.0f, 0, {}, {}, 0, 0, true},
      {"alpha 0 with threshold 0", 0.0f, 0, {}, {}, 0, 0, false},
      {"alpha under the threshold", 0.2f, 64, {}, {}, 0, 0, false},
      {"alpha over the threshold", 0.3f, 64, {}, {}, 0, 0, true},
      {"behind a plane by more than the radius", 1.0f, 0, {}, {-1, 0, 0, -89.0f}, 0, 0, false},
      {"within the radius of a plane", 1.0f, 0, {}, {-1, 0, 0, -91.0f}, 0, 0, true},
      {"faded out past the range", 1.0f, 0, {10.0f, 50.0f, 0, 0}, {}, 0, 0, false},
      {"fading out, still visible", 1.0f, 0, {50.0f, 100.0f, 0, 0}, {}, 0, 0, true},
      {"not yet faded in", 1.0f, 0, {1000.0f, 10.0f, 150.0f, 10.0f}, {}, 0, 0, false},
      {"view flag asked, not set", 1.0f, 0, {}, {}, FX_ELEM_DRAW_VIEW_FLAG_SET, 0, false},
      {"view flag asked, set", 1.0f, 0, {}, {}, FX_ELEM_DRAW_VIEW_FLAG_SET, 1, true},
      {"view flag refused, set", 1.0f, 0, {}, {}, FX_ELEM_DRAW_VIEW_FLAG_CLEAR, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake().Reset();
    // Starting the system afresh keeps one case's effects and planes out of the next. It also
    // drops the camera and light values, which is why they are set again right after.
    FX_InitSystemForTest(0);
    system_->camera.axis[0][0] = system_->camera.axis[1][1] = system_->camera.axis[2][2] = 1.0f;
    system_->lightFactors[0] = system_->lightFactors[1] = 1.0f;
    system_->camera.viewFlag = c.viewFlag;
    // A case without a plane leaves planeCount as the fresh system has it, since an all-zero plane
    // is only this table's marker.
    if (c.plane[0] != 0.0f) {
      system_->camera.planeCount = 1;
      std::memcpy(system_->camera.frustum[0].normal, c.plane, 3 * sizeof(float));
      system_->camera.frustum[0].dist = c.plane[3];
    }
    // The setting outlives the system, so it is written in each case, including those that want 0;
    // otherwise 64 would carry over into the cases that follow.
    Dvar_SetIntByName("fx_alphaThreshold", c.threshold);
    Material m = MakeMaterial("quad");
    DrawVisuals vis(10.0f, c.alpha);
    FxElemDef* def = AddDef(2, &m, &vis);  // the tail runs the distance fade
    std::memcpy(def->fadeRanges, c.fade, sizeof(c.fade));
    def->flags = c.flags;
    FxEffect* effect = AddEffect({def});
    // The fixture's element counter has to restart together with the system whose slots it hands
    // out.
    nextElem_ = 0;
    FxElem* e = AddElem(effect, 0, 0, 100.0f, 0.0f, 0.0f);
    // An upward velocity gives the tail a direction across the view; without one it would collapse
    // to a point.
    e->velocityCarry[2] = 1.0f;
    DrawAll(10);
    EXPECT_EQ(fake().surfs.size(), c.drawn ? 1u : 0u);
  }
}

// The ranges are two pairs of start and length, first for fading out, then for fading in. At
// distance 100, {50, 100} gives 1 - (100 - 50) / 100 = 0.5, and {80, 40} gives (100 - 80) / 40 =
// 0.5. A start of 1000 in the first pair keeps the fade-out from taking part.
TEST_F(FxDrawTest, DistanceFadeAndVisibilityScaleTheSampler) {
  Material m = MakeMaterial("quad");
  DrawVisuals vis(10.0f);
  FxElemDef* def = AddDef(2, &m, &vis);
  def->flags = FX_ELEM_DRAW_VISIBILITY;
  FxEffect* effect = AddEffect({def});
  effectDefs_.back()->visibilitySizeBias = 0.5f;
  effectDefs_.back()->visibilitySizeScale = 1.0f;
  effect->visibility = 0.5f;
  FxElemDrawContext context;
  BeginContext(effect, &context);
  context.def = def;
  context.position[0] = 100.0f;
  struct Case {
    float fade[4];
    float alpha;
  } cases[] = {
      {{0, 0, 0, 0}, 1.0f},  // no ranges: untouched
      {{50, 100, 0, 0}, 0.5f},  // fade-out halfway
      {{1000, 10, 80, 40}, 0.5f},  // fade-in halfway
      {{50, 100, 90, 40}, 0.25f},  // the smaller of the two
      {{120, 10, 0, 0}, 1.0f},  // before the fade-out start
  };
  for (const Case& c : cases) {
    std::memcpy(def->fadeRanges, c.fade, sizeof(c.fade));
    // The fade is written into the sampler, so the sampler is set up anew for each case. In the
    // fourth case fade-out gives 0.5 and fade-in 10 / 40 = 0.25; the result is the smaller one,
    // not their product 0.125.
    FX_SetupVisualSampler(def, effect, 0, 0.0f, &context.sampler);
    FX_DistanceFade(&context);
    EXPECT_FLOAT_EQ(context.sampler.distanceFadeAlpha, c.alpha) << c.fade[0] << " " << c.fade[2];
  }
  // The sampler takes the effect's raw visibility, 0.5, while the size is multiplied by bias plus
  // scale times visibility. These values make that factor exactly 1, so a version that scaled by
  // visibility alone would give 5 and be noticed.
  context.visState.width = context.visState.height = 10.0f;
  FX_ApplyVisibility(&context);
  EXPECT_FLOAT_EQ(context.sampler.visibility, 0.5f);
  EXPECT_FLOAT_EQ(context.visState.width, 10.0f);  // 0.5 + 1.0 * 0.5
  EndContext();
}

// The effect's visibility moves towards the renderer's probe by frame time over fade time: 25 ms
// of a 100 ms fade-in is one step of 0.25. Rising and falling have separate times.
TEST_F(FxDrawTest, EffectVisibilityEasesTowardsTheProbe) {
  Material m = MakeMaterial("quad");
  DrawVisuals vis(10.0f);
  FxEffect* effect = AddEffect({AddDef(0, &m, &vis)});
  effectDefs_.back()->visibilityFadeInMsec = 100;
  effectDefs_.back()->visibilityFadeOutMsec = 0;
  effect->lightingHandle = 3;
  effect->visibility = 0.0f;
  system_->msecFrame = 25;
  FxElemDrawContext context;
  BeginContext(effect, &context);
  fake().probe = 1.0f;
  FX_UpdateEffectVisibility(&context);
  EXPECT_FLOAT_EQ(effect->visibility, 0.25f);
  // Ten more steps would add up to 2.75, so the value must be held at the probe's 1.0.
  for (int i = 0; i < 10; ++i) FX_UpdateEffectVisibility(&context);
  EXPECT_FLOAT_EQ(effect->visibility, 1.0f);  // never past the target
  fake().probe = 0.2f;  // no fade-out time: a jump
  FX_UpdateEffectVisibility(&context);
  EXPECT_FLOAT_EQ(effect->visibility, 0.2f);
  EndContext();
}

TEST_F(FxDrawTest, AtlasFrames) {
  Material m = MakeMaterial("quad");
  DrawVisuals vis(10.0f);
  FxElemDef* def = AddDef(0, &m, &vis);
  FxEffect* effect = AddEffect({def});
  FxElem* elem = AddElem(effect, 0, 0, 0, 0, 0);
  FxElemDrawContext context;
  BeginContext(effect, &context);
  context.def = def;
  context.elem = elem;
  // An atlas row reads behaviour flags, start index, frame rate, loop count, column bits, row bits
  // and entry count. At 10 frames a second 250 ms is frame 2.5: cell 2, blend 0.5. Two loops of
  // four frames end at frame 8, so 700 ms (frame 7) is already the last cell, while 650 ms (6.5)
  // is cell 2 halfway to cell 3. Sequence 7 starts on 7 & 3 = 3. For the index-only row 500 ms is
  // frame 5, which wraps to 1 and is returned in blend with the whole texture as the cell.
  struct Case {
    const char* name;
    FxElemAtlas atlas;
    uint8_t sequence;
    float age, normTime;
    FxAtlasFrame want;
  } cases[] = {
      {"one entry", {0, 0, 0, 0, 0, 0, 1}, 0, 500.0f, 0.5f, {0, 1, 0, 1, 0, 0, 0}},
      {"fixed start", {0, 1, 0, 0, 1, 1, 4}, 0, 0.0f, 0.0f, {0.5f, 0.5f, 0, 0.5f, -0.5f, 0.5f, 0}},
      {"by frame rate", {0, 0, 10, 0, 1, 1, 4}, 0, 250.0f, 0.25f, {0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.5f}},
      {"over the life", {FX_ATLAS_PLAY_OVER_LIFE, 0, 0, 0, 2, 0, 4}, 0, 0.0f, 0.5f,
       {0.5f, 0.25f, 0, 1, 0.25f, 0, 0}},
      {"loops then stops on the last", {FX_ATLAS_LOOP_ONLY_N_TIMES, 0, 10, 2, 1, 1, 4}, 0, 700.0f, 0.7f,
       {0.5f, 0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0}},
      {"before the stop", {FX_ATLAS_LOOP_ONLY_N_TIMES, 0, 10, 2, 1, 1, 4}, 0, 650.0f, 0.65f,
       {0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.5f}},
      {"start from the sequence", {FX_ATLAS_START_SEQUENCE, 0, 0, 0, 2, 0, 4}, 7, 0.0f, 0.0f,
       {0.75f, 0.25f, 0, 1, -0.75f, 0, 0}},
      {"index only", {FX_ATLAS_INDEX_ONLY, 0, 10, 0, 1, 1, 4}, 0, 500.0f, 0.5f, {0, 1, 0, 1, 0, 0, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    def->atlas = c.atlas;
    elem->sequence = c.sequence;
    context.age = c.age;
    context.normTime = c.normTime;
    // The frame starts uninitialised, so the call has to write all seven fields, including the
    // offsets and blend of an atlas with a single entry. The next offsets are relative to the
    // current cell and turn negative where the next frame begins a new row or wraps to the first.
    FxAtlasFrame f;
    FX_AtlasFrame(&context, &f);
    EXPECT_FLOAT_EQ(f.uLo, c.want.uLo);
    EXPECT_FLOAT_EQ(f.cellWidth, c.want.cellWidth);
    EXPECT_FLOAT_EQ(f.vLo, c.want.vLo);
    EXPECT_FLOAT_EQ(f.cellHeight, c.want.cellHeight);
    EXPECT_FLOAT_EQ(f.nextU, c.want.nextU);
    EXPECT_FLOAT_EQ(f.nextV, c.want.nextV);
    EXPECT_FLOAT_EQ(f.blend, c.want.blend);
  }
  EndContext();
}

TEST_F(FxDrawTest, AtlasBlendWritesTheFractionAndOffsets) {
  Material m = MakeMaterial("quad");
  DrawVisuals vis(10.0f);
  FxElemDef* def = AddDef(0, &m, &vis);
  def->atlas = {FX_ATLAS_BLEND, 0, 10, 0, 1, 1, 4};
  FxEffect* effect = AddEffect({def});
  AddElem(effect, 0, 0, 100.0f, 0, 0);
  DrawAll(250);  // frame 2.5: frame 2 blending into frame 3
  ASSERT_EQ(fake().surfs.size(), 1u);
  // Frame 2 is column 0 and frame 3 is column 1 of the same row, so the offset is (0.5, 0). While
  // blending, these packed offsets take the place of the normal and tangent directions.
  uint32_t words[2];
  FX_PackAtlasNormals(0.5f, 0.0f, words);
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(fake().Vertex(k).position[3], 0.5f);
    EXPECT_EQ(fake().Vertex(k).normal, words[0]);
    EXPECT_EQ(fake().Vertex(k).tangent, words[1]);
    EXPECT_FLOAT_EQ(fake().Vertex(k).uLo, 0.0f);
  }
}

TEST_F(FxDrawTest, RotationTurnsTheQuad) {
  Material m = MakeMaterial("quad");
  DrawVisuals vis(10.0f);
  FxElemDef* def = AddDef(0, &m, &vis);
  // The pair is a base and a random amplitude; amplitude 0 makes the angle exactly a quarter turn
  // whatever the element's seed.
  def->initialRotation = {1.5707964f, 0.0f};
  FxEffect* effect = AddEffect({def});
  AddElem(effect, 0, 0, 100.0f, 0, 0);
  DrawAll(10);
  // A quarter turn: R = up, U = -right, so corner 0 = p - w*up + h*right.
  ExpectVec(fake().Vertex(0).position, 100.0f, -10.0f, -10.0f, "turned corner 0");
  // The tangent is the turned right axis, c * right + s * up, with right = -y and up = +z. Its
  // expected value uses the drawing code's own sine and cosine: they are close to 1 and 0 but need
  // not equal them, and the packed words are compared exactly.
  float s, c;
  FX_SinCos(1.5707964f, &s, &c);
  EXPECT_NEAR(s, 1.0f, 1e-5f);
  EXPECT_NEAR(c, 0.0f, 1e-5f);
  EXPECT_EQ(fake().Vertex(0).tangent, Packed(0.0f, -c, s));
}

// Both elements are in one list of one effect and must report the same source id, 0, while keeping
// their own position and velocity. A second id for the second element would show as a different
// source in the records.
TEST_F(FxDrawTest, ReactiveSourceTakenOncePerList) {
  Material m = MakeMaterial("quad");
  DrawVisuals vis(10.0f);
  FxElemDef* def = AddDef(0, &m, &vis);
  def->childFlags = 0x8;
  FxEffect* effect = AddEffect({def});
  AddElem(effect, 0, 0, 100.0f, 0, 0)->velocityCarry[0] = 5.0f;
  AddElem(effect, 0, 0, 120.0f, 0, 0);
  DrawAll(10);
  ASSERT_EQ(fake().reactive.size(), 2u);
  EXPECT_EQ(fake().reactive[0].source, 0);
  EXPECT_EQ(fake().reactive[1].source, 0);
  EXPECT_FLOAT_EQ(fake().reactive[0].velocity[0], 5.0f);
  EXPECT_FLOAT_EQ(fake().reactive[1].centre[0], 120.0f);
  EXPECT_FLOAT_EQ(fake().reactive[0].radius, 10.0f);
  // The effect without trails flushes its batch under its source id.
  ASSERT_EQ(fake().surfs.size(), 1u);
  EXPECT_EQ(fake().surfs[0].reactiveSource, 0);
}

// The quads arrive as a, a, b and then b from the next effect. A change of material closes a
// batch, a change of effect does not, so there are two surfaces of 12 indices, the second starting
// where the first ends.
TEST_F(FxDrawTest, ConsecutiveQuadsOfOneMaterialMergeAcrossEffects) {
  Material a = MakeMaterial("a"), b = MakeMaterial("b");
  DrawVisuals vis(10.0f);
  FxElemDef* da = AddDef(0, &a, &vis);
  FxElemDef* db = AddDef(0, &b, &vis);
  FxEffect* first = AddEffect({da, db}, "first");
  AddElem(first, 0, 0, 100, 0, 0);
  AddElem(first, 0, 0, 100, 5, 0);
  AddElem(first, 0, 1, 100, 10, 0);
  FxEffect* second = AddEffect({db}, "second");
  AddElem(second, 0, 0, 100, 15, 0);
  DrawAll(10);
  ASSERT_EQ(fake().surfs.size(), 2u);
  EXPECT_EQ(fake().surfs[0].material, &a);
  EXPECT_EQ(fake().surfs[0].indexCount, 12u);
  EXPECT_EQ(fake().surfs[0].firstIndex, 0);
  EXPECT_EQ(fake().surfs[1].material, &b);
  EXPECT_EQ(fake().surfs[1].indexCount, 12u);
  EXPECT_EQ(fake().surfs[1].firstIndex, 12);
  EXPECT_EQ(fake().surfs[1].name, "first");  // named for the effect that opened it
}

TEST_F(FxDrawTest, HiddenOwnersAndAFullBufferDrawNothing) {
  Material m = MakeMaterial("quad");
  DrawVisuals vis(10.0f);
  FxElemDef* def = AddDef(0, &m, &vis);
  FxEffect* hidden = AddEffect({def});
  hidden->status |= FX_STATUS_OWNER_NOT_IN_SCENE;
  AddElem(hidden, 0, 0, 100, 0, 0);
  FxEffect* shown = AddEffect({def});
  AddElem(shown, 0, 0, 100, 0, 0);
  AddElem(shown, 0, 0, 100, 0, 0);
  // A quad takes four vertices, so the first fits and the second would need eight. Running out has
  // to skip that quad without losing what the open batch already holds.
  fake().vertLimit = 6;  // room for one quad
  DrawAll(10);
  ASSERT_EQ(fake().surfs.size(), 1u);
  EXPECT_EQ(fake().surfs[0].indexCount, 6u);  // the second quad was skipped, the batch kept
}

// The mesh is claimed before the draw time is looked at, so the early way out must still end it:
// one begin needs one end. The flares are not begun.
TEST_F(FxDrawTest, NegativeDrawTimeReleasesWithoutDrawing) {
  Material m = MakeMaterial("quad");
  DrawVisuals vis(10.0f);
  FxEffect* effect = AddEffect({AddDef(0, &m, &vis)});
  AddElem(effect, 0, 0, 100, 0, 0);
  DrawAll(-1);
  EXPECT_EQ(fake().begins, 1);
  EXPECT_EQ(fake().ends, 1);
  EXPECT_TRUE(fake().surfs.empty());
  EXPECT_EQ(fake().flareBegins, 0);
}

TEST_F(FxDrawTest, FrozenSystemDrawsNoEffects) {
  Material m = MakeMaterial("quad");
  DrawVisuals vis(10.0f);
  FxEffect* effect = AddEffect({AddDef(0, &m, &vis)});
  AddElem(effect, 0, 0, 100, 0, 0);
  system_->flags |= FX_SYSTEM_FROZEN;
  DrawAll(10);
  EXPECT_TRUE(fake().surfs.empty());
  // Freezing skips the effects but not the closing of the mesh, which would otherwise stay
  // claimed.
  EXPECT_EQ(fake().ends, 1);
}

TEST_F(FxDrawTest, EmissiveClaimIsRefusedToASecondOwner) {
  FX_SetRendererForTest(nullptr);  // the real code-mesh regions
  // Claims and counts are global, so they are cleared before owner 7 takes the emissive mesh and
  // again at the end, leaving nothing for later tests.
  R_ResetCodeMeshFrame();
  CodeMeshRegion other;
  ASSERT_TRUE(R_BeginCodeMeshRegion(7, CODE_MESH_EMISSIVE, &other));
  Material m = MakeMaterial("quad");
  DrawVisuals vis(10.0f);
  FxEffect* effect = AddEffect({AddDef(0, &m, &vis)});
  AddElem(effect, 0, 0, 100, 0, 0);
  DrawAll(10);
  EXPECT_EQ(R_GetCodeMeshFrameCounts(CODE_MESH_EMISSIVE)->indexCount, 0u);
  // The drawing that was turned away must not end the region it never got. Owner 8 is still
  // refused, which shows that owner 7's claim survived the failed attempt.
  CodeMeshRegion again;
  EXPECT_FALSE(R_BeginCodeMeshRegion(8, CODE_MESH_EMISSIVE, &again));  // still the first owner's
  R_EndCodeMeshRegion(&other);
  R_ResetCodeMeshFrame();
}

TEST_F(FxDrawTest, ListOneIsSharedOutToTheWorkers) {
  Material m = MakeMaterial("quad");
  DrawVisuals vis(10.0f);
  FxElemDef* def = AddDef(0, &m, &vis);
  FxEffect* a = AddEffect({def});
  FxEffect* b = AddEffect({def});
  AddElem(a, 1, 0, 100, 0, 0);
  AddElem(b, 1, 0, 100, 20, 0);
  // Workers share this counter and take effects by advancing it. With two effects it ends at 3:
  // two takes that found an effect and one that found the list finished.
  int32_t next = 0, running = 1;
  FxDrawCmd cmd{};
  cmd.header.system = system_;
  cmd.nextEffect = &next;
  cmd.workersRunning = &running;
  system_->msecDraw = 10;
  FX_DrawListOneParallel(&cmd);
  // Both effects were taken; a billboard in list 1 has no code mesh to write to.
  EXPECT_EQ(next, 3);
  EXPECT_TRUE(fake().surfs.empty());
}

// While the renderer has effect drawing suspended neither the verts job nor the workers' list
// walk draws or takes an effect; otherwise a worker counts itself into the pass only while in it.
TEST_F(FxDrawTest, SuspendedDrawingDrawsNothingAndAPassCountsItsWorkersOnlyWhileInside) {
  Material m = MakeMaterial("quad");
  DrawVisuals vis(10.0f);
  FxElemDef* def = AddDef(0, &m, &vis);
  FxEffect* effect = AddEffect({def});
  AddElem(effect, 0, 0, 100, 0, 0);
  AddElem(effect, 1, 0, 100, 0, 0);
  int32_t next = 0;
  // Here workersRunning stays null, unlike in the test above, and the walk is expected to run
  // without it.
  FxDrawCmd cmd{};
  cmd.header.system = system_;
  cmd.nextEffect = &next;
  system_->msecDraw = 10;
  // Suspension is a global switch. It is lifted before the checks, so a failing assertion cannot
  // leave it on for other tests, and the second half then shows that the same command works once
  // drawing is allowed.
  R_SetEffectDrawingSuspended(true);
  DrawAll(10);
  FX_DrawListOneParallel(&cmd);
  R_SetEffectDrawingSuspended(false);
  EXPECT_EQ(fake().begins, 0);  // the code mesh was never claimed
  EXPECT_TRUE(fake().surfs.empty());
  EXPECT_EQ(next, 0);
  EXPECT_EQ(R_EffectsPassCount(), 0);
  FX_DrawListOneParallel(&cmd);
  // One effect taken and one attempt that found no more.
  EXPECT_EQ(next, 2);
  EXPECT_EQ(R_EffectsPassCount(), 0);  // begun and ended
  DrawAll(10);
  EXPECT_EQ(fake().surfs.size(), 1u);
}

TEST(FxEffectsPass, CountsNestedWorkersAndIgnoresAnUnmatchedEnd) {
  // The extra end comes first on purpose. If it took the count to -1, the two begins that follow
  // would show 1 instead of 2.
  R_EndEffectsPass();
  EXPECT_EQ(R_EffectsPassCount(), 0);
  R_BeginEffectsPass();
  R_BeginEffectsPass();
  EXPECT_EQ(R_EffectsPassCount(), 2);
  R_EndEffectsPass();
  R_EndEffectsPass();
  EXPECT_EQ(R_EffectsPassCount(), 0);
}

// The batch list on its own: flushes append, reserved slots hold the place of what comes later.
TEST_F(FxDrawTest, BatchSlotsKeepTheOrder) {
  Material a = MakeMaterial("a"), b = MakeMaterial("b"), c = MakeMaterial("c");
  FxEffect* effect = AddEffect({});
  FxElemDrawContext context;
  BeginContext(effect, &context);
  uint16_t* base = fake().indices;
  FX_BatchAddGeometry(&context, &a, 0, base, 6);
  FX_BatchFlush(&region_, system_, -1);
  // Batch a took entry 0, so the reservation is entry 1 and b goes to entry 2. Submitting up to
  // the slot therefore sends only a.
  const int32_t slot = FX_BatchReserveSlot();
  EXPECT_EQ(slot, 1);
  FX_BatchAddGeometry(&context, &b, 0, base + 6, 6);
  FX_BatchFlush(&region_, system_, -1);
  FX_BatchSubmitUpTo(&region_, slot);  // what precedes the slot
  ASSERT_EQ(fake().surfs.size(), 1u);
  FX_BatchAddGeometry(&context, &c, 0, base + 12, 6);  // drawn in the slot's turn
  // The open batch goes straight to the renderer without entering the list, which is how c comes
  // between a and b although its indices were written last.
  FX_BatchSubmitOpen(&region_, system_, -1);
  FX_BatchSubmitAll(&region_);  // then the rest, skipping the reserved slot
  ASSERT_EQ(fake().surfs.size(), 3u);
  EXPECT_EQ(fake().surfs[0].material, &a);
  EXPECT_EQ(fake().surfs[1].material, &c);
  EXPECT_EQ(fake().surfs[2].material, &b);
  // Submission order and index order differ: b is the third surface but still starts at index 6.
  EXPECT_EQ(fake().surfs[2].firstIndex, 6);
  FX_Renderer()->endCodeMesh(&region_);
}

TEST_F(FxDrawTest, AFullBatchListDropsAndRefusesSlots) {
  Material a = MakeMaterial("a");
  FxEffect* effect = AddEffect({});
  FxElemDrawContext context;
  BeginContext(effect, &context);
  // Flushing after each addition closes the batch, so equal materials cannot merge and the loop
  // asks for one entry more than the list holds. The last one is dropped.
  for (int32_t i = 0; i < FX_DRAW_BATCH_LIMIT + 1; ++i) {
    FX_BatchAddGeometry(&context, &a, static_cast<uint32_t>(i), fake().indices, 6);
    FX_BatchFlush(&region_, system_, -1);
  }
  EXPECT_EQ(FX_GetBatchList()->count, FX_DRAW_BATCH_LIMIT);
  EXPECT_EQ(FX_BatchReserveSlot(), -1);
  // The -1 of a refused reservation can be passed on as it is. There is then no place to hold, so
  // the whole list goes out.
  FX_BatchSubmitUpTo(&region_, -1);  // no slot: everything pending goes now
  EXPECT_EQ(fake().surfs.size(), static_cast<size_t>(FX_DRAW_BATCH_LIMIT));
  // Submitted entries are not sent again, so the number of surfaces stays the same.
  FX_BatchSubmitAll(&region_);
  EXPECT_EQ(fake().surfs.size(), static_cast<size_t>(FX_DRAW_BATCH_LIMIT));
  FX_Renderer()->endCodeMesh(&region_);
}

// Four ways to draw nothing: two kinds without a quad to draw, a sprite whose material is null,
// and an element that begins at 50 ms when the draw time is 10. Any surface recorded here means
// that one of these checks was passed over.
TEST_F(FxDrawTest, KindsWithoutVisualOrSlotDrawNothing) {
  Material m = MakeMaterial("quad");
  DrawVisuals vis(10.0f);
  FxElemDef* sound = AddDef(12, &m, &vis);
  FxElemDef* field = AddDef(15, &m, &vis);
  FxElemDef* none = AddDef(0, nullptr, &vis);
  FxElemDef* later = AddDef(0, &m, &vis);
  FxEffect* effect = AddEffect({sound, field, none, later});
  AddElem(effect, 0, 0, 100, 0, 0);
  AddElem(effect, 0, 1, 100, 0, 0);
  AddElem(effect, 0, 2, 100, 0, 0);
  AddElem(effect, 0, 3, 100, 0, 0)->msecBegin = 50;  // not born at the draw time
  DrawAll(10);
  EXPECT_TRUE(fake().surfs.empty());
  // The table has empty entries, so it must be tested for null before a call through it.
  EXPECT_EQ(FX_ELEM_DRAW_TABLE[3], nullptr);
}

}  // namespace
