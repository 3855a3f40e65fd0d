// Flares in the flare mesh (screen placement, fades, mirroring) and particle simulation
// animations (sampling, quads, back-to-front order and its limit).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fx/fx_draw_kinds.h"
#include "fx/fx_flares.h"
#include "fx/fx_pass_cmds.h"
#include "fx_draw_scene.h"

namespace {

// Draws flares and particle simulation animations into a fake renderer and checks the vertices,
// indices and surfaces it recorded. The scene helpers place definitions, effects and elements
// straight into the system, and DrawAll sets the draw time and generates the geometry for all of
// them. Half-angle tangents of 1 make a screen position simply the sideways offset divided by
// depth. The fake and the scene keep their contents between draws, so tests that draw several
// cases clear both in between. The curve and sampling functions are also called directly.
class FxFlareTest : public FxDrawScene {
 protected:
  void SetUp() override {
    FxDrawScene::SetUp();
    system_->camera.tanHalfFov[0] = system_->camera.tanHalfFov[1] = 1.0f;
  }
  void DrawAll(int32_t msec) {
    system_->msecDraw = msec;
    FxVertsCmd cmd{};
    cmd.system = system_;
    FX_GenerateVerts(&cmd);
  }
};

TEST(FxFlareMath, CurvesAndTheFastInverseRoot) {
  const float curve[3] = {0.0f, 1.0f, 0.5f};
  struct Case {
    float x, v;
  } cases[] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {1.5f, 0.75f}, {-3.0f, -3.0f}, {5.0f, -1.0f}};
  // The count is the number of intervals, so the curve has one point more. Outside the curve the
  // end intervals are extended, not clamped: -3 follows the first slope to -3, and 5 follows the
  // last, 1 + (5 - 1) * -0.5 = -1.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(FX_FlareCurve(2, curve, c.x), c.v) << c.x;
  EXPECT_NEAR(FX_FastInvSqrt(4.0f), 0.5f, 1e-3f);
  EXPECT_NEAR(FX_FastInvSqrt(100.0f), 0.1f, 2e-4f);  // one Newton step: within 0.2%
}

TEST_F(FxFlareTest, FlaresSitOnTheScreenWithTheirFades) {
  float half[2] = {0.0f, 1.0f}, one[2] = {1.0f, 1.0f};
  // The plain flare is 50 to the right and 25 up at depth 100, which gives (0.5, 0.25); a
  // screenScale of -1 puts it on the opposite side. Its distance is sqrt(100^2 + 50^2 + 25^2) =
  // sqrt(13125), so the cosine to the view axis is 100 / sqrt(13125), about 0.873. For the screen
  // curves x = 0.5 lies at (0.5 + 1) / 2 = 0.75 of the width, and the constant y curve leaves that
  // alpha as it is.
  struct Case {
    const char* name;
    float position[3];
    float screenScale;
    int32_t flags;
    bool drawn;
    float centre[2];
    float alpha;
  } cases[] = {
      {"plain", {100, -50, 25}, 1.0f, 0, true, {0.5f, 0.25f}, 1.0f},
      {"mirrored", {100, -50, 25}, -1.0f, 0, true, {-0.5f, -0.25f}, 1.0f},
      {"in the view plane", {0, -50, 25}, 1.0f, 0, false, {}, 0.0f},
      {"behind", {-10, -50, 25}, 1.0f, 0, false, {}, 0.0f},
      {"view angle fade", {100, -50, 25}, 1.0f, 0x2, true, {0.5f, 0.25f}, 100.0f / std::sqrt(13125.0f)},
      {"screen curves", {100, -50, 25}, 1.0f, 0x4, true, {0.5f, 0.25f}, 0.75f},
      {"own direction", {100, -50, 25}, 1.0f, 0x8, true, {0.5f, 0.25f}, 100.0f / std::sqrt(13125.0f)},
      {"own direction switched off", {100, -50, 25}, 1.0f, 0x18, true, {0.5f, 0.25f}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake().Reset();
    // Starting the system anew drops the last case's effect but also the camera from SetUp, so
    // axes, tangents and light factors are set again, and nextElem_ returns to the first element.
    FX_InitSystemForTest(0);
    system_->camera.axis[0][0] = system_->camera.axis[1][1] = system_->camera.axis[2][2] = 1.0f;
    system_->camera.tanHalfFov[0] = system_->camera.tanHalfFov[1] = 1.0f;
    system_->lightFactors[0] = system_->lightFactors[1] = 1.0f;
    nextElem_ = 0;
    Material m = MakeMaterial("flare");
    DrawVisuals vis(10.0f);
    FxFlareDef flare{};
    flare.screenScale = c.screenScale;
    flare.flags = c.flags;
    flare.widthBias = 1.0f;
    flare.direction[0] = -1.0f;  // facing back down the view axis
    // One interval each, so two points per curve, as the arrays above have.
    flare.curveCounts[0] = flare.curveCounts[1] = flare.curveCounts[2] = flare.curveCounts[3] = 1;
    flare.curves[0] = half;  // screen x: 0 at the left edge, 1 at the right
    flare.curves[1] = one;
    flare.curves[2] = half;  // direction alpha: the cosine itself
    flare.curves[3] = one;
    FxElemDef* def = AddDef(4, &m, &vis);
    // The definition keeps only the address, so the flare and its curves must live until DrawAll
    // has returned.
    def->extended = reinterpret_cast<uint8_t*>(&flare);
    FxEffect* effect = AddEffect({def});
    AddElem(effect, 0, 0, c.position[0], c.position[1], c.position[2]);
    DrawAll(10);
    // The mesh is opened and closed once even when the flare is rejected; only the list of drawn
    // flares stays empty.
    EXPECT_EQ(fake().flareBegins, 1);
    EXPECT_EQ(fake().flareEnds, 1);
    ASSERT_EQ(fake().flares.size(), c.drawn ? 1u : 0u);
    if (!c.drawn) continue;
    EXPECT_EQ(fake().flares[0].material, &m);
    EXPECT_EQ(fake().flares[0].indexCount, 6u);
    // Half size 10 at depth 100 with unit tangents: 0.1 on screen; corners centre + q, - r, - q, + r.
    const float corners[4][2] = {{0.1f, 0.1f}, {0.1f, -0.1f}, {-0.1f, -0.1f}, {-0.1f, 0.1f}};
    for (uint32_t k = 0; k < 4; ++k) {
      const CodeMeshVertex& v = fake().FlareVertex(k);
      EXPECT_NEAR(v.position[0], c.centre[0] + corners[k][0], 1e-4f) << k;
      EXPECT_NEAR(v.position[1], c.centre[1] + corners[k][1], 1e-4f) << k;
      EXPECT_EQ(v.position[2], 1.0f);
      EXPECT_NEAR(v.color[3], c.alpha, 2e-3f);
    }
    EXPECT_FLOAT_EQ(FX_HalfToFloat(fake().FlareVertex(0).texCoord[0]), 1.0f);  // u_hi, v_lo
    EXPECT_FLOAT_EQ(FX_HalfToFloat(fake().FlareVertex(0).texCoord[1]), 0.0f);
  }
}

// A simulation of 10 frames per second over one second with the particles given for frame 1.
struct SimAsset {
  // The asset points into the vectors and members below. A SimAsset must therefore stay where it
  // was built, and its vectors must not grow, or those addresses go stale.
  ParticleSimAnimation asset{};
  std::vector<ParticleSimParticle> particles;
  std::vector<ParticleSimFrame> frames;
  float colors[2][4] = {{1, 0, 0, 1}, {0, 0, 1, 1}};
  Material material = MakeMaterial("sim");
  explicit SimAsset(std::vector<ParticleSimParticle> frameOne, bool sort) : particles(std::move(frameOne)) {
    // Each frame is a first particle and a count. All but frame 1 are empty, so a draw outside it
    // has no particles.
    frames.assign(10, ParticleSimFrame{0, 0});
    frames[1] = {0, static_cast<uint32_t>(particles.size())};
    asset.name = "sim";
    asset.material = &material;
    asset.frameRate = 10.0f;
    asset.duration = 1.0f;
    asset.frameCount = 10;
    // Positions are stored in 16 bits over this scale: 65535 stands for 100 units.
    for (float& s : asset.positionScale) s = 100.0f;
    asset.sizeScale = asset.size2Scale = 1.0f;
    asset.sortBackToFront = sort;
    asset.stateCount = 2;
    asset.particleCount = static_cast<uint32_t>(particles.size());
    asset.particles = reinterpret_cast<uint8_t*>(particles.data());
    asset.frames = reinterpret_cast<uint8_t*>(frames.data());
    asset.states = reinterpret_cast<uint8_t*>(colors);
  }
};

ParticleSimParticle Particle(uint16_t x, uint16_t nextX) {
  ParticleSimParticle p{};
  // Holds the place in this frame and in the next; a draw between the two blends them. Equal
  // values make a particle that stands still.
  p.position[0] = x;
  p.nextPosition[0] = nextX;
  p.size = p.nextSize = p.size2 = p.nextSize2 = 65535;
  // Indexes into the asset's colour states: from red in state 0 to blue in state 1.
  p.colorA = 0;
  p.colorB = 1;
  return p;
}

TEST_F(FxFlareTest, SimParticleSamplingBlendsTheFrames) {
  SimAsset sim({Particle(0, 65535)}, false);
  ParticleSimParticle p = sim.particles[0];
  p.rotation = 16384;  // a quarter turn
  p.rotationRate = 32767;  // pi per frame
  p.startTime = 32768;
  // Halfway through the frame x is 50, and the turn is half of pi on top of the starting quarter
  // turn. The time is half a frame of 0.1 s plus a start of about 0.5 s, and red and blue are
  // mixed in equal parts.
  const FxSimParticleSample s = FX_SampleSimParticle(&sim.asset, &p, 0.5f);
  EXPECT_NEAR(s.position[0], 50.0f, 1e-3f);
  EXPECT_FLOAT_EQ(s.size, 1.0f);
  EXPECT_NEAR(s.rotation, 3.14159265f * 0.5f + 16384.0f / 65535.0f * 6.2831853f, 1e-4f);
  EXPECT_NEAR(s.time, 0.5f / 10.0f + 32768.0f / 65535.0f, 1e-5f);
  EXPECT_FLOAT_EQ(s.color[0], 0.5f);
  EXPECT_FLOAT_EQ(s.color[2], 0.5f);
}

TEST_F(FxFlareTest, SimParticlesDrawBackToFront) {
  for (const bool sort : {false, true}) {
    SCOPED_TRACE(sort ? "sorted" : "in order");
    fake().Reset();
    SimAsset sim({Particle(0, 65535), Particle(65535, 65535)}, sort);
    DrawVisuals vis(10.0f);
    // For this kind of element the visual is the animation asset, which brings its own material;
    // the cast only gets it through AddDef's parameter.
    FxElemDef* def = AddDef(5, reinterpret_cast<const Material*>(&sim.asset), &vis);
    FxEffect* effect = AddEffect({def});
    AddElem(effect, 0, 0, 100.0f, 0.0f, 0.0f);
    DrawAll(150);  // frame 1, halfway to frame 2
    ASSERT_EQ(fake().surfs.size(), 1u);
    EXPECT_EQ(fake().surfs[0].name, "ParticleSimAnimation");
    EXPECT_EQ(fake().surfs[0].material, &sim.material);
    EXPECT_EQ(fake().surfs[0].indexCount, 12u);
    // Particle 0 halfway to x = 100, plus the element's offset; camera-facing.
    EXPECT_NEAR(fake().Vertex(0).position[0], 150.0f, 1e-3f);
    EXPECT_NEAR(fake().Vertex(0).position[1], 10.0f, 1e-3f);
    EXPECT_NEAR(fake().Vertex(0).position[2], -10.0f, 1e-3f);
    EXPECT_NEAR(fake().Vertex(0).color[0], 0.5f, 1e-5f);
    EXPECT_NEAR(fake().Vertex(4).position[0], 200.0f, 1e-3f);
    // Sorting changes the order of the indices only. Each particle keeps its four vertices, so the
    // quad of particle 1 starts at vertex 4, and with six indices per quad the second one starts
    // at index 6.
    EXPECT_EQ(fake().indices[0], sort ? 4 : 0);  // the farther particle first when sorted
    EXPECT_EQ(fake().indices[6], sort ? 0 : 4);
    // Empties the scene for the next round, whose draw must not reach this round's effect: its
    // asset and visuals end with the loop body.
    system_->lastActive = 0;
    nextElem_ = 0;
  }
}

TEST_F(FxFlareTest, TooManyParticlesStayUnsortedAndOldElementsDrawNothing) {
  std::vector<ParticleSimParticle> many;
  for (int i = 0; i < 161; ++i) many.push_back(Particle(static_cast<uint16_t>(65535 - i), static_cast<uint16_t>(65535 - i)));
  SimAsset sim(many, true);
  // Room for all quads: 161 * 4 = 644 vertices and 161 * 6 = 966 indices. Otherwise the draw could
  // fail for lack of space and not show the sorting limit.
  fake().vertLimit = 1024;
  fake().indexLimit = 2048;
  DrawVisuals vis(1.0f);
  FxElemDef* def = AddDef(5, reinterpret_cast<const Material*>(&sim.asset), &vis);
  // The element is still alive at 1000 ms, so the empty second draw is due to the asset's duration
  // of one second and not to the element's life.
  def->lifeSpanMsec = {5000, 0};
  FxEffect* effect = AddEffect({def});
  AddElem(effect, 0, 0, 0.0f, 0.0f, 0.0f);
  DrawAll(150);
  ASSERT_EQ(fake().surfs.size(), 1u);
  EXPECT_EQ(sim.asset.sortBackToFront, 0);  // for every later frame too
  EXPECT_EQ(fake().indices[0], 0);
  fake().Reset();
  DrawAll(1000);  // at the asset's duration
  EXPECT_TRUE(fake().surfs.empty());
}

TEST_F(FxFlareTest, SimFrameOutsideTheAssetDrawsNothing) {
  SimAsset sim({Particle(0, 0)}, false);
  sim.frames[1] = {0, 5};  // more particles than the asset holds
  DrawVisuals vis(1.0f);
  FxEffect* effect = AddEffect({AddDef(5, reinterpret_cast<const Material*>(&sim.asset), &vis)});
  AddElem(effect, 0, 0, 0.0f, 0.0f, 0.0f);
  // This time falls in frame 1. The whole frame is refused, including the one particle that does
  // exist.
  DrawAll(150);
  EXPECT_TRUE(fake().surfs.empty());
}

}  // namespace
