// Box slide and step moves over a collision map from the writer: free moves, starts in solid,
// the crease of two walls, a third wall, and steps climbed or refused.
#include <gtest/gtest.h>

#include <cmath>

#include "collision/cm_test_support.h"
#include "common/fixture_resets.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_slide_move.h"
#include "server/sv_world.h"
#include "script/scr_string.h"

namespace {

// Floor at z 0; a wall east at x 200; a wall north at y 200; a 17-unit step and a 30-unit
// ledge further west; a low ceiling 60 units up beyond them; south of the mover a wall turned
// 30 degrees that meets the east wall at (200, -500) in a 60-degree corner opening south.
constexpr const char* kMap = R"(
name maps/mp/slide.d3dbsp
world -1024 -1024 -128 1024 1024 512
material concrete 0x200000 1
box -1024 -1024 -128 1024 1024 0 mat concrete
box 200 -1024 0 260 1024 256 mat concrete
box -1024 200 0 1024 260 256 mat concrete
box -400 -100 0 -300 -20 17 mat concrete
box -400 20 0 -300 100 30 mat concrete
box -700 -100 60 -600 100 100 mat concrete
rbox 98.4 -524 128 150 30 128 0 30 0 mat concrete
entity classname worldspawn
)";

void Clip(const float* in, const float* normal, float* out) {
  float d = in[0] * normal[0] + in[1] * normal[1] + in[2] * normal[2];
  for (int32_t i = 0; i < 3; ++i) out[i] = in[i] - normal[i] * d;
}

class SlideMove : public cmtest::MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    QzTest_FreshScriptStrings();
    Install(kMap);
    level = {};
    G_ResetEntityPool(0);
  }
  void TearDown() override {
    // An entity a test linked leaves the world's sectors before the pool wipes its record;
    // otherwise a later suite walks the stale link.
    for (int32_t n = 0; n < ENTITY_COUNT; ++n)
      if (g_entities[n].world.linked) SV_UnlinkWorldEntity(&g_entities[n].world);
    G_ResetEntityPool(0);
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    MapFixture::TearDown();
    QzTest_FreshScriptStrings();
  }
  SlideMoveRecord Record(float seconds) {
    SlideMoveRecord m{};
    m.frameTime = seconds;
    m.origin = origin;
    m.velocity = velocity;
    m.bounds = &box;
    m.stuckFlag = &stuck;
    m.groundNormal = up;
    m.passEntity = NoEntityNumber;
    m.clipMask = 1;
    m.clipVelocity = Clip;
    return m;
  }
  float origin[3] = {0, 0, 16.25f};
  float velocity[3] = {0, 0, 0};
  float up[3] = {0, 0, 1};
  uint8_t stuck = 0;
  Bounds box = cmtest::Box(16, 16, 16);
};

TEST_F(SlideMove, FreeMoveIsNotBlocked) {
  velocity[0] = 100;
  SlideMoveRecord m = Record(0.5f);
  EXPECT_FALSE(G_BoxSlideMove(&m));
  EXPECT_EQ(m.hitEntity, NoEntityNumber);
  EXPECT_NEAR(origin[0], 50.0f, 0.01f);
}

TEST_F(SlideMove, StartInSolidStopsAndFlags) {
  origin[2] = -40.0f;
  velocity[0] = 100;
  velocity[2] = 50;
  SlideMoveRecord m = Record(0.5f);
  EXPECT_TRUE(G_BoxSlideMove(&m));
  EXPECT_EQ(stuck, 1);
  EXPECT_EQ(velocity[2], 0.0f);
  stuck = 0;
  velocity[2] = 50;
  m.keepVerticalOnStuck = 1;
  EXPECT_TRUE(G_BoxSlideMove(&m));
  EXPECT_EQ(velocity[2], 50.0f);
}

TEST_F(SlideMove, SlidesAlongAWall) {
  origin[0] = 150;
  velocity[0] = 100;
  velocity[1] = 100;
  SlideMoveRecord m = Record(0.5f);
  EXPECT_TRUE(G_BoxSlideMove(&m));
  EXPECT_EQ(m.hitEntity, WorldEntityNumber);
  EXPECT_LE(origin[0], 184.0f + 0.01f);
  EXPECT_GT(origin[1], 45.0f);
  EXPECT_NEAR(velocity[0], 0.0f, 1e-3f);
}

// The first trace names what the move ran into; what a later bump meets does not replace it.
TEST_F(SlideMove, TheEntityHitIsTheFirstTracesOnly) {
  gentity* block = G_Spawn();
  block->world.box = Bounds{{0.0f, 0.0f, 32.0f}, {50.0f, 20.0f, 32.0f}};
  block->world.contents = 1;
  const float at[3] = {150.0f, -380.0f, 0.0f};
  G_SetEntityOrigin(block, at);
  SV_LinkWorldEntity(&block->world);
  struct Case {
    const char* what;
    float x, y, vx, vy;
    uint16_t hit;
  } cases[] = {
      {"the east wall, then the block", 150, -300, 100, -100, WorldEntityNumber},
      {"the block alone", 150, -320, 0, -100, static_cast<uint16_t>(G_EntityNumber(block))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    origin[0] = c.x;
    origin[1] = c.y;
    origin[2] = 16.25f;
    velocity[0] = c.vx;
    velocity[1] = c.vy;
    velocity[2] = 0;
    SlideMoveRecord m = Record(1.0f);
    EXPECT_TRUE(G_BoxSlideMove(&m));
    EXPECT_EQ(m.hitEntity, c.hit);
    // Stopped by the block either way (an entity's box collides as an upright capsule).
    EXPECT_GT(origin[1], -360.0f);
    EXPECT_LT(origin[1], -330.0f);
  }
}

TEST_F(SlideMove, CornerOfTwoWallsStops) {
  origin[0] = 170;
  origin[1] = 170;
  velocity[0] = 100;
  velocity[1] = 100;
  SlideMoveRecord m = Record(1.0f);
  EXPECT_TRUE(G_BoxSlideMove(&m));
  EXPECT_LE(origin[0], 184.0f + 0.01f);
  EXPECT_LE(origin[1], 184.0f + 0.01f);
  EXPECT_NEAR(velocity[0], 0.0f, 1e-3f);
  EXPECT_NEAR(velocity[1], 0.0f, 1e-3f);
}

// Gravity takes the mean of the start and end vertical speeds over the move and leaves the end
// speed; a landing keeps the horizontal speed and loses the vertical one against the floor.
TEST_F(SlideMove, GravityMovesByTheMeanSpeedAndLeavesTheEndSpeed) {
  struct Case {
    const char* what;
    float seconds, vx, vz;
    bool blocked;
    float x, z, endVx, endVz;
  } cases[] = {
      {"free fall", 0.5f, 0, 0, false, 0, 100, 0, -400},
      {"thrown up", 0.5f, 0, 200, false, 0, 200, 0, -200},
      {"landing", 1.0f, 100, 0, true, 100, 16, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    origin[0] = origin[1] = 0;
    origin[2] = 200;
    velocity[0] = c.vx;
    velocity[1] = 0;
    velocity[2] = c.vz;
    SlideMoveRecord m = Record(c.seconds);
    m.applyGravity = 1;
    EXPECT_EQ(G_BoxSlideMove(&m), c.blocked);
    EXPECT_NEAR(origin[0], c.x, 0.01f);
    EXPECT_NEAR(origin[2], c.z, 0.2f);
    EXPECT_NEAR(velocity[0], c.endVx, 1e-3f);
    EXPECT_NEAR(velocity[2], c.endVz, 1e-3f);
  }
}

// Into a corner narrower than a right angle the two clips alone would still push into the first
// wall: the mover keeps only what runs along the corner's vertical crease and rises by it.
TEST_F(SlideMove, ANarrowCornerLeavesTheSpeedAlongItsCrease) {
  origin[0] = 170;
  origin[1] = -600;
  velocity[0] = 40;
  velocity[1] = 100;
  velocity[2] = 60;
  SlideMoveRecord m = Record(1.0f);
  EXPECT_TRUE(G_BoxSlideMove(&m));
  EXPECT_NEAR(velocity[0], 0.0f, 1e-3f);
  EXPECT_NEAR(velocity[1], 0.0f, 1e-3f);
  EXPECT_NEAR(velocity[2], 60.0f, 1e-3f);
  EXPECT_NEAR(origin[2], 16.25f + 60.0f, 0.05f);
  // The box stands in the corner: against the east wall, and from the turned wall's face
  // (0.5 x - 0.866 y = 533) no farther than the box reaches along its normal (16 to 21.9).
  EXPECT_NEAR(origin[0], 184.0f, 0.2f);
  const float fromFace = 0.5f * origin[0] - 0.8660254f * origin[1] - 533.0f;
  EXPECT_GT(fromFace, 15.9f);
  EXPECT_LT(fromFace, 22.0f);
}

// Straight up into a ceiling over the ground plane, with a clip that overbounces as the
// vehicles' does: the ground and the ceiling meet in no line, so the mover stops there.
TEST_F(SlideMove, RisingIntoACeilingOverTheGroundPlaneStops) {
  origin[0] = -650;
  velocity[2] = 100;
  SlideMoveRecord m = Record(0.5f);
  m.hasGroundPlane = 1;
  m.clipVelocity = [](const float* in, const float* normal, float* out) {
    float d = in[0] * normal[0] + in[1] * normal[1] + in[2] * normal[2];
    d = d < 0.0f ? d * 1.01f : d / 1.01f;
    for (int32_t i = 0; i < 3; ++i) out[i] = in[i] - normal[i] * d;
  };
  EXPECT_TRUE(G_BoxSlideMove(&m));
  EXPECT_NEAR(origin[2], 44.0f, 1.0f);
  EXPECT_NEAR(velocity[2], 0.0f, 1e-3f);
}

TEST_F(SlideMove, StepsUpSeventeenButNotThirty) {
  origin[0] = -260;
  origin[1] = -60;
  velocity[0] = -200;
  SlideMoveRecord m = Record(0.5f);
  G_BoxStepSlideMove(&m);
  EXPECT_LT(origin[0], -300.0f);
  EXPECT_NEAR(origin[2], 16.25f + 17.0f, 0.5f);

  origin[0] = -260;
  origin[1] = 60;
  origin[2] = 16.25f;
  velocity[0] = -200;
  velocity[1] = velocity[2] = 0;
  m = Record(0.5f);
  G_BoxStepSlideMove(&m);
  EXPECT_GE(origin[0], -284.0f - 0.01f);
  EXPECT_NEAR(origin[2], 16.25f, 0.5f);
}

TEST_F(SlideMove, NoStepWhileRisingOffTheGround) {
  // Against the 30-unit ledge with its box bottom 24 units up: no ground within 18 below.
  origin[0] = -280;
  origin[1] = 60;
  origin[2] = 40.0f;
  velocity[0] = -200;
  velocity[2] = 10;
  SlideMoveRecord m = Record(0.05f);
  G_BoxStepSlideMove(&m);
  EXPECT_GE(origin[0], -284.0f - 0.01f);
  EXPECT_LT(origin[2], 42.0f);
  // Level or falling onto it instead, the same move climbs: only a rise stops the step.
  for (float vz : {0.0f, -10.0f}) {
    SCOPED_TRACE(vz);
    origin[0] = -280;
    origin[2] = 40.0f;
    velocity[0] = -200;
    velocity[1] = 0;
    velocity[2] = vz;
    m = Record(0.05f);
    G_BoxStepSlideMove(&m);
    EXPECT_LT(origin[0], -284.0f);
  }
}

}  // namespace
