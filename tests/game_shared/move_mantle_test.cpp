// Mantles onto and over ledges, with mantle animations of linear root motion and notes.
#include <cmath>
#include <cstring>

#include "common/error_trap.h"
#include "core/math.h"
#include "game/shared/bg_perks.h"
#include "game/shared/movement/bg_mantle.h"
#include "move_rules_fixture.h"

namespace {

// Up animations (1..7): 1000 ms, 16 forward and the row's height up, contact at 0.4 and land at
// 0.8. Over animations (8..14): 1600 ms (the climb and the vault), 24 forward and 18 down.
int32_t FakeLength(int32_t anim) { return anim <= 7 ? 1000 : 1600; }
float FakeNote(int32_t anim, const char* note) {
  if (anim <= 7 && std::strcmp(note, "contact") == 0) return 0.4f;
  if (anim <= 7 && std::strcmp(note, "land") == 0) return 0.8f;
  if (anim > 7 && std::strcmp(note, "falling") == 0) return 0.9f;
  return -1.0f;
}
void FakeRoot(int32_t anim, float fraction, float* out) {
  if (anim <= 7) {
    const float height = 64.0f - 8.0f * static_cast<float>(anim - 1);
    out[0] = 16.0f * fraction;
    out[1] = 0.0f;
    out[2] = height * fraction;
  } else {
    out[0] = 24.0f * fraction;
    out[1] = 0.0f;
    out[2] = -18.0f * fraction;
  }
}
const MantleAnimSource kFake = {&FakeLength, &FakeNote, &FakeRoot};

constexpr int32_t kLedgeContents = 0x1000001;
constexpr int32_t kMantleOnto = 0x2000000;

class Mantles : public MoveRulesTest {
 protected:
  void SetUp() override {
    MoveRulesTest::SetUp();
    BG_MantleSetAnimSource(&kFake);
    world.AddFloor(0);
    ps->jumpStartTime = -10000;
  }
  void TearDown() override {
    BG_MantleClearAnimSet();
    MoveRulesTest::TearDown();
  }
  MoveBrush& AddLedge(float height, float depth = 200.0f) {
    MoveBrush& b = world.AddBox(30, -64, -64, 30 + depth, 64, height, kLedgeContents);
    b.surfaceFlags = kMantleOnto;
    return b;
  }
  // Runs until the mantle ends; the number of steps it took.
  int32_t RunMantle(uint32_t buttons) {
    int32_t steps = 0;
    while ((ps->moveFlags & MOVEF_MANTLE) && steps < 100) {
      Run(50, 127, 0, buttons);
      ++steps;
    }
    return steps;
  }
};

TEST_F(Mantles, UpOntoLedgesOfSeveralHeights) {
  struct Case {
    float height;
    int32_t row;
  } cases[] = {{24.0f, 5}, {40.0f, 3}, {52.0f, 1}, {56.0f, 1}, {20.0f, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    world.brushes.resize(1);
    AddLedge(c.height);
    ps = MakeRestingPlayer();
    ps->jumpStartTime = -10000;
    events.clear();
    last = UserCmd{};
    Run(50, 127, 0, BUTTON_JUMP);
    ASSERT_TRUE(ps->moveFlags & MOVEF_MANTLE);
    const MantleState* ms = BG_GetMantleState(ps.get());
    EXPECT_EQ(ms->row, c.row);
    EXPECT_FALSE(ms->flags & MANTLE_FLAG_OVER);
    EXPECT_TRUE(ms->flags & MANTLE_FLAG_STAND_FITS);
    ASSERT_NE(Find(EV_MANTLE), nullptr);
    EXPECT_EQ(Find(EV_MANTLE)->parameter & 0xF, c.row + 1) << "the up animation's number";
    EXPECT_TRUE(ps->entityFlags & PS_EFLAG_MANTLING);
    // The start sits whole quanta away from the landing point.
    EXPECT_LE(ms->ledgeDistXY, 63);
    EXPECT_LE(ms->ledgeDistZ, 63);
    EXPECT_NEAR(std::fabs(ms->startOrigin[2] - (c.height + 0.125f)), ms->ledgeDistZ * MANTLE_QUANTUM, 1e-3f);
    const float landX = ms->startOrigin[0] + ms->ledgeDistXY * MANTLE_QUANTUM;
    RunMantle(0);
    EXPECT_FALSE(ps->moveFlags & MOVEF_MANTLE);
    EXPECT_FALSE(ps->entityFlags & PS_EFLAG_MANTLING);
    EXPECT_TRUE(BG_GetMantleState(ps.get())->flags & MANTLE_FLAG_FINISHED);
    EXPECT_NE(Find(EV_STANCE_FORCE_STAND), nullptr);
    EXPECT_GT(ps->position[0], 30.0f);
    EXPECT_NEAR(ps->position[0], landX, 20.0f);  // walked on for the step after the end
    EXPECT_NEAR(ps->position[2], c.height + 0.125f, 0.01f);
  }
}

TEST_F(Mantles, EndsExactlyAtTheLedgeAtTheAnimationsEnd) {
  AddLedge(40.0f);
  Run(50, 127, 0, BUTTON_JUMP);
  ASSERT_TRUE(ps->moveFlags & MOVEF_MANTLE);
  const MantleState* ms = BG_GetMantleState(ps.get());
  float delta[3];
  BG_MantleGetDelta(ms, 1000, delta);
  const float end[3] = {ms->startOrigin[0] + delta[0], ms->startOrigin[1] + delta[1], ms->startOrigin[2] + delta[2]};
  EXPECT_NEAR(end[2], 40.125f, 1e-3f);
  // Halfway through the climb is halfway along the stretched root motion.
  float half[3];
  BG_MantleGetDelta(ms, 500, half);
  EXPECT_NEAR(half[0], delta[0] * 0.5f, 1e-3f);
  EXPECT_NEAR(half[2], delta[2] * 0.5f, 1e-3f);
  // The speed step follows the forward move: 115 units/s gives step 5, 7/6 playback.
  EXPECT_EQ(ms->speedStep, 5);
  const int32_t steps = RunMantle(0);
  EXPECT_EQ(steps, 18);  // ceil(1000 ms / (7/6) / 50 ms)
}

TEST_F(Mantles, NoMantleWithoutTheJumpButtonOrTooFar) {
  AddLedge(40.0f);
  RunFor(3, 127, 0);
  EXPECT_FALSE(ps->moveFlags & MOVEF_MANTLE);
  EXPECT_TRUE(BG_GetMantleState(ps.get())->flags & MANTLE_FLAG_LEDGE_NEAR) << "the ledge was seen";
  world.brushes.resize(1);
  AddLedge(90.0f);  // above the highest probe
  ps = MakeRestingPlayer();
  last = UserCmd{};
  Run(50, 127, 0, BUTTON_JUMP);
  EXPECT_FALSE(ps->moveFlags & MOVEF_MANTLE);
}

TEST_F(Mantles, SprintingVaultsOverAThinWallAndKeepsSprinting) {
  AddLedge(40.0f, 16.0f);
  RunFor(4, 127, 0, BUTTON_SPRINT);
  ps->position[0] = 0.0f;
  ASSERT_TRUE(BG_IsSprinting(ps.get()));
  Run(50, 127, 0, BUTTON_SPRINT | BUTTON_JUMP);
  ASSERT_TRUE(ps->moveFlags & MOVEF_MANTLE);
  const MantleState* ms = BG_GetMantleState(ps.get());
  EXPECT_TRUE(ms->flags & MANTLE_FLAG_OVER);
  EXPECT_FALSE(ms->flags & MANTLE_FLAG_FALLING);
  EXPECT_EQ(Find(EV_MANTLE)->parameter & 0xF, ms->row + 8) << "the over animation's number";
  RunMantle(BUTTON_SPRINT);
  EXPECT_FALSE(ps->moveFlags & MOVEF_MANTLE);
  EXPECT_GT(ps->position[0], 46.0f + 15.0f) << "landed beyond the wall";
  EXPECT_LT(ps->position[2], 5.0f);
  EXPECT_EQ(BG_GetMantleState(ps.get())->endKind, 3);
  EXPECT_TRUE(ps->moveFlags & MOVEF_SPRINT);
}

TEST_F(Mantles, InTheAirTheLedgeMustBeWithinSixteen) {
  AddLedge(40.0f);
  struct Case {
    float x;  // the face is at 30
    bool mantles;
  } cases[] = {{14.0f, true}, {10.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    ps = MakeRestingPlayer();
    ps->jumpStartTime = -10000;
    ps->position[0] = c.x;
    ps->position[2] = 10.0f;
    ps->groundEntity = ENTITYNUM_NONE;
    last = UserCmd{};
    Run(50, 127, 0, BUTTON_JUMP);
    EXPECT_EQ((ps->moveFlags & MOVEF_MANTLE) != 0, c.mantles);
    if (c.mantles) {
      EXPECT_EQ(BG_GetMantleState(ps.get())->row, 4);
    }
  }
}

// Beyond 54.9 units a player on the ground mantles only when his speed along the view brings
// him to the face within a second: (distance + 8) / speed at most 1.
TEST_F(Mantles, AFarLedgeOnTheGroundNeedsTheSpeedToReachItWithinASecond) {
  AddLedge(40.0f);
  struct Case {
    float from;  // distance of the start position from the face
    int8_t forward;
    bool mantles;
  } cases[] = {
      {75.0f, 127, true},   // about 66 away after the step at 190 units/s: 74 / 190
      {75.0f, 30, false},   // slow: more than a second, though less than two
      {75.0f, 0, false},    // standing still
      {45.0f, 30, true},    // within 54.9 the speed does not matter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " " << int(c.forward));
    ps = MakeRestingPlayer();
    ps->jumpStartTime = -10000;
    ps->position[0] = -400.0f;
    last = UserCmd{};
    RunFor(30, c.forward, 0);  // up to the steady speed, far from the ledge
    ps->position[0] = 30.0f - c.from;
    const float speed = ps->velocity[0];
    BG_MantleRequest(ps.get());
    Run(50, c.forward, 0);
    EXPECT_EQ((ps->moveFlags & MOVEF_MANTLE) != 0, c.mantles) << "speed " << speed;
  }
}

// Without the button or the request, the automatic-mantle perk starts a mantle when the player
// moves toward the ledge, or pushes forward while standing against it.
TEST_F(Mantles, TheAutomaticMantlePerkStartsWhenMovingOrPushingTowardTheLedge) {
  AddLedge(40.0f);
  const int32_t perk = BG_PerkIndexForName("specialty_automantle");
  ASSERT_GE(perk, 0);
  struct Case {
    bool perk;
    float x;
    int8_t forward;
    bool mantles;
  } cases[] = {
      {true, 0.0f, 127, true},
      {true, 0.0f, 0, false},
      {false, 0.0f, 127, false},
      {true, 30.0f - 15.0f - MoveWorld::kBackOff, 127, true},  // against the face
      {false, 30.0f - 15.0f - MoveWorld::kBackOff, 127, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.perk << " " << c.x << " " << int(c.forward));
    ps = MakeRestingPlayer();
    ps->jumpStartTime = -10000;
    ps->position[0] = c.x;
    if (c.perk) ps->perks[perk / 32] |= 1u << (perk % 32);
    last = UserCmd{};
    Run(50, c.forward, 0);
    EXPECT_EQ((ps->moveFlags & MOVEF_MANTLE) != 0, c.mantles) << "velocity " << ps->velocity[0];
  }
}

// A vault whose far side drops further than the over animation leaves the player falling;
// the falling mantle marks the net flags and ends the sprint.
TEST_F(Mantles, AVaultWithNothingBelowTheFarSideIsAFallingMantleThatEndsTheSprint) {
  world.brushes.clear();
  world.AddBox(-4096, -4096, -64, 46, 4096, 0);  // the floor ends at the wall's far side
  AddLedge(40.0f, 16.0f);
  RunFor(4, 127, 0, BUTTON_SPRINT);
  ps->position[0] = 0.0f;
  ASSERT_TRUE(BG_IsSprinting(ps.get()));
  Run(50, 127, 0, BUTTON_SPRINT | BUTTON_JUMP);
  ASSERT_TRUE(ps->moveFlags & MOVEF_MANTLE);
  const MantleState* ms = BG_GetMantleState(ps.get());
  EXPECT_TRUE(ms->flags & MANTLE_FLAG_OVER);
  EXPECT_TRUE(ms->flags & MANTLE_FLAG_FALLING);
  EXPECT_EQ(ms->netFlags, 0x3);
  EXPECT_FALSE(BG_IsSprinting(ps.get()));
}

// The over landing's height is blended by the down trace's fraction a second time: with the far
// floor at 21.625 the landing box from B (ledge 40.125 + 5) stops at 21.75 after 23.375 of 47.
TEST_F(Mantles, AnOverLandingTakesTheTwiceBlendedHeightOfTheDownTrace) {
  world.brushes.clear();
  world.AddBox(-4096, -4096, -64, 46, 4096, 0);
  world.AddBox(46, -4096, -64, 4096, 4096, 21.625f);
  AddLedge(40.0f, 16.0f);
  RunFor(4, 127, 0, BUTTON_SPRINT);
  ps->position[0] = 0.0f;
  Run(50, 127, 0, BUTTON_SPRINT | BUTTON_JUMP);
  ASSERT_TRUE(ps->moveFlags & MOVEF_MANTLE);
  const MantleState* ms = BG_GetMantleState(ps.get());
  ASSERT_TRUE(ms->flags & MANTLE_FLAG_OVER);
  EXPECT_FALSE(ms->flags & MANTLE_FLAG_FALLING);
  float delta[3];
  BG_MantleGetDelta(ms, 1600, delta);
  const float f = 23.375f / 47.0f;
  EXPECT_NEAR(ms->startOrigin[2] + delta[2], 45.125f + (21.875f - 45.125f) * f, 1e-3f);
}

// The face must turn toward the view by at most 60 degrees; the mantle then runs along the view.
TEST_F(Mantles, TheLedgeFaceMustLieWithinSixtyDegreesOfTheView) {
  MoveBrush& ledge = world.AddBox(30, -400, -64, 230, 400, 40, kLedgeContents);
  ledge.surfaceFlags = kMantleOnto;
  struct Case {
    float yaw;
    bool mantles;
  } cases[] = {{0.0f, true}, {50.0f, true}, {-58.0f, true}, {63.0f, false}, {-65.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaw);
    ps = MakeRestingPlayer();
    ps->jumpStartTime = -10000;
    ps->position[0] = 10.0f;  // 20 from the face: within 54.9 along every view tested
    last = UserCmd{};
    BG_MantleRequest(ps.get());
    Run(50, 0, 0, 0, c.yaw);
    ASSERT_EQ((ps->moveFlags & MOVEF_MANTLE) != 0, c.mantles);
    if (c.mantles) {
      EXPECT_NEAR(Math_AngleDiff180(BG_GetMantleState(ps.get())->yaw, c.yaw), 0.0f, 0.01f);
    }
  }
}

// The entity under the landing point becomes the player's mover when it is one; a mover he
// stood on is released when he climbs onto something else.
TEST_F(Mantles, TheLedgeUnderTheLandingBecomesTheMover) {
  struct Case {
    uint16_t ledgeEntity;
    int32_t moverBefore;
    int32_t moverAfter;
  } cases[] = {{60, ENTITYNUM_NONE, 60}, {2046, 70, ENTITYNUM_NONE}, {2046, ENTITYNUM_NONE, ENTITYNUM_NONE},
               {2045, 2046, 2045}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ledgeEntity);
    world.brushes.resize(1);
    AddLedge(40.0f).entity = c.ledgeEntity;
    ps = MakeRestingPlayer();
    ps->jumpStartTime = -10000;
    ps->moverEnt = c.moverBefore;
    ps->statusFlags |= PS_STATUS_MOVER_PUSHED;
    last = UserCmd{};
    BG_MantleRequest(ps.get());
    Run(50, 0, 0);
    ASSERT_TRUE(ps->moveFlags & MOVEF_MANTLE);
    EXPECT_EQ(ps->moverEnt, c.moverAfter);
    EXPECT_FALSE(ps->statusFlags & PS_STATUS_MOVER_PUSHED);
  }
}

// A ceiling over the ledge that leaves room for the landing box but not for a standing player:
// the mantle marks the crouch at its end and does not force the stand.
TEST_F(Mantles, ALowCeilingOverTheLedgeMarksACrouchAtTheEnd) {
  AddLedge(40.0f);
  world.AddBox(30, -64, 100, 230, 64, 200);  // 60 above the ledge: the landing box's 50 fit, 70 do not
  Run(50, 127, 0, BUTTON_JUMP);
  ASSERT_TRUE(ps->moveFlags & MOVEF_MANTLE);
  const MantleState* ms = BG_GetMantleState(ps.get());
  EXPECT_TRUE(ms->flags & MANTLE_FLAG_CROUCH_AT_END);
  EXPECT_FALSE(ms->flags & MANTLE_FLAG_STAND_FITS);
  RunMantle(0);
  EXPECT_FALSE(ps->moveFlags & MOVEF_MANTLE);
  EXPECT_EQ(Find(EV_STANCE_FORCE_STAND), nullptr);
}

TEST(MantleRows, NearestHeightWithTiesToTheHigher) {
  struct Case {
    float rise;
    int32_t row;
  } cases[] = {{64, 0}, {60, 0}, {59.9f, 1}, {44, 2}, {36, 3}, {20, 5}, {19.9f, 6}, {16, 6}, {5, 6}, {100, 0}};
  for (const Case& c : cases) EXPECT_EQ(BG_MantleHeightRow(10.0f, 10.0f + c.rise), c.row) << c.rise;
}

TEST(MantleQuantize, DistancesAreWholeStepsOfAtMost63) {
  struct Case {
    float a[3];
    float b[3];
    int32_t n, m;
  } cases[] = {
      {{0, 0, 0}, {10, 0, 10}, 5, 5},
      {{0, 0, 0}, {0, 300, -300}, 63, 63},
      {{5, 5, 5}, {5, 5, 5}, 0, 0},
  };
  for (Case c : cases) {
    int32_t n = -1, m = -1;
    const float z = BG_MantleQuantize(c.a, c.b, &n, &m);
    EXPECT_EQ(n, c.n);
    EXPECT_EQ(m, c.m);
    EXPECT_FLOAT_EQ(z, m * MANTLE_QUANTUM);
    EXPECT_NEAR(std::hypot(c.b[0] - c.a[0], c.b[1] - c.a[1]), n * MANTLE_QUANTUM, 1e-3f);
  }
}

TEST(MantleView, LookingAwaySnapsBackToTheLimit) {
  struct Case {
    float viewYaw;
    float expectYaw;
  } cases[] = {{30, 30}, {80, 60}, {150, 60}, {-100, 300}};
  for (const Case& c : cases) {
    auto ps = MakeRestingPlayer();
    ps->moveFlags |= MOVEF_MANTLE;
    MantleState* ms = BG_GetMantleState(ps.get());
    ms->yaw = 0.0f;
    ms->startPitch = 255;
    ms->startTime = 0;
    ps->viewAngles[1] = c.viewYaw;
    UserCmd cmd{};
    cmd.time = 10000;
    BG_MantleClampViewYaw(ps.get(), &cmd, false);
    EXPECT_NEAR(Math_AngleWrap360(ps->viewAngles[1]), Math_AngleWrap360(c.expectYaw), 1e-3f) << c.viewYaw;
  }
}

TEST(MantleAnims, AnOverAnimationWithTheWrongDropIsRefused) {
  static const MantleAnimSource bad = {
      &FakeLength, &FakeNote, [](int32_t anim, float fraction, float* out) {
        FakeRoot(anim, fraction, out);
        if (anim > 7) out[2] = -30.0f * fraction;
      }};
  EXPECT_TRUE(QzTest_Unwound([&] { BG_MantleSetAnimSource(&bad); }));
  EXPECT_EQ(std::string(Com_GetErrorMessage()),
            ERR_LITERAL "Mantle anim [mp_mantle_64_over] has Z translation -30.000000, should be -18.000000\n");
  Com_ResetErrorStateForTest();
  BG_MantleClearAnimSet();
}

}  // namespace
