// Stance changes allowed and blocked, view height transitions, the prone body fit, and the
// ground trace's special cases.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "game/shared/bg_events.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/movement/bg_prone_fit.h"
#include "move_world.h"

namespace {

// A player already crouched or prone, his view at its height.
void LowerTo(PlayerState* ps, int32_t height) {
  const bool prone = height == VIEW_HEIGHT_PRONE;
  ps->moveFlags |= prone ? MOVEF_PRONE : MOVEF_CROUCH;
  ps->entityFlags |= prone ? PS_EFLAG_PRONE : PS_EFLAG_CROUCHING;
  ps->eyeHeightGoal = height;
  ps->eyeHeight = static_cast<float>(height);
}

class Stance : public ::testing::Test {
 protected:
  void SetUp() override {
    world.Install();
    world.AddFloor(0);
    ps = MakeRestingPlayer();
  }
  void TearDown() override { MoveWorld::Uninstall(); }

  void Run(uint32_t buttons, int8_t forward = 0, int32_t msec = 50) {
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps.get(), msec, forward, 0, buttons);
    pm.proneUpperPitch = upperPitch;
    pm.proneLowerPitch = lowerPitch;
    BG_PlayerMove(&pm);
    upperPitch = pm.proneUpperPitch;
    lowerPitch = pm.proneLowerPitch;
    box = pm.box;
  }
  void MakeProne() {
    ps->moveFlags |= MOVEF_PRONE;
    ps->entityFlags |= PS_EFLAG_PRONE;
    ps->eyeHeightGoal = VIEW_HEIGHT_PRONE;
    ps->eyeHeight = VIEW_HEIGHT_PRONE;
  }
  // The events raised since the sequence stood at `from`.
  std::vector<std::pair<int32_t, int32_t>> EventsSince(int32_t from) const {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t s = from; s != ps->events.sequence; s = (s + 1) & 0xff)
      out.push_back({ps->events.events[s & 3].event, ps->events.events[s & 3].parameter});
    return out;
  }

  MoveWorld world;
  std::unique_ptr<PlayerState> ps;
  float upperPitch = 0, lowerPitch = 0;
  Bounds box{};
};

TEST_F(Stance, CrouchAndStandWithTheirBoxes) {
  Run(BUTTON_CROUCH);
  EXPECT_EQ(ps->eyeHeightGoal, VIEW_HEIGHT_CROUCH);
  EXPECT_EQ(ps->moveFlags & (MOVEF_CROUCH | MOVEF_PRONE), MOVEF_CROUCH);
  EXPECT_EQ(ps->entityFlags & 0xc, PS_EFLAG_CROUCHING);
  EXPECT_EQ(box.midPoint[2], 25.0f);
  EXPECT_EQ(box.halfSize[2], 25.0f);
  EXPECT_NE(ps->eyeBlendStart, 0);
  EXPECT_EQ(ps->eyeHeight, 55.0f) << "the transition starts at this step's time";
  Run(BUTTON_CROUCH);
  EXPECT_LT(ps->eyeHeight, 55.0f);
  EXPECT_GT(ps->eyeHeight, 40.0f);
  for (int i = 0; i < 3; ++i) Run(BUTTON_CROUCH);
  EXPECT_EQ(ps->eyeHeight, 40.0f) << "the 200 ms standing-to-crouch transition has ended";
  EXPECT_EQ(ps->eyeBlendStart, 0);
  Run(0);
  EXPECT_EQ(ps->eyeHeightGoal, 55);
  EXPECT_EQ(ps->moveFlags & (MOVEF_CROUCH | MOVEF_PRONE), 0u);
  EXPECT_EQ(box.halfSize[2], 35.0f);
}

TEST_F(Stance, LowCeilingKeepsACrouchedPlayerDown) {
  world.AddBox(-512, -512, 60, 512, 512, 200);  // standing needs 70, crouching 50
  ps->moveFlags |= MOVEF_CROUCH;
  ps->entityFlags |= PS_EFLAG_CROUCHING;
  ps->eyeHeightGoal = VIEW_HEIGHT_CROUCH;
  ps->eyeHeight = VIEW_HEIGHT_CROUCH;
  int32_t seq = ps->events.sequence;
  Run(0);
  EXPECT_EQ(ps->eyeHeightGoal, VIEW_HEIGHT_CROUCH);
  auto events = EventsSince(seq);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], std::make_pair(static_cast<int32_t>(EV_STANCE_FORCE_CROUCH), 1));
  // Button 0x1000 silences the forced-stance event.
  seq = ps->events.sequence;
  Run(BUTTON_NO_FORCED_STANCE);
  EXPECT_TRUE(EventsSince(seq).empty());
}

TEST_F(Stance, ReleasingProneUnderCeilings) {
  struct Case {
    float ceiling;
    int32_t goal;
    bool forcedProne;
  } cases[] = {{200, 40, false}, {60, 40, false}, {40, 11, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ceiling);
    world.brushes.clear();
    world.AddFloor(0);
    world.AddBox(-512, -512, c.ceiling, 512, 512, c.ceiling + 100);
    ps = MakeRestingPlayer();
    MakeProne();
    int32_t seq = ps->events.sequence;
    Run(0);
    // From prone the player always rises to crouch first.
    EXPECT_EQ(ps->eyeHeightGoal, c.goal);
    auto events = EventsSince(seq);
    bool forced = false;
    for (auto& e : events) forced |= e == std::make_pair(static_cast<int32_t>(EV_STANCE_FORCE_PRONE), 1);
    EXPECT_EQ(forced, c.forcedProne);
  }
}

TEST_F(Stance, GoingProneCrouchesFirst) {
  Run(BUTTON_PRONE);
  EXPECT_EQ(ps->eyeHeightGoal, VIEW_HEIGHT_CROUCH);
  EXPECT_EQ(ps->moveFlags & (MOVEF_CROUCH | MOVEF_PRONE), MOVEF_CROUCH);
  int32_t steps = 1;
  while (ps->eyeHeightGoal != VIEW_HEIGHT_PRONE && steps < 10) {
    Run(BUTTON_PRONE);
    ++steps;
  }
  // The transition ends in the fifth step (200 ms); the sixth sets prone.
  EXPECT_EQ(steps, 6);
  EXPECT_EQ(ps->moveFlags & (MOVEF_CROUCH | MOVEF_PRONE), MOVEF_PRONE);
  EXPECT_EQ(ps->entityFlags & 0xc, PS_EFLAG_PRONE);
  EXPECT_EQ(box.halfSize[2], 15.0f);
  for (int i = 0; i < 9; ++i) Run(BUTTON_PRONE);
  EXPECT_EQ(ps->eyeHeight, 11.0f);
  EXPECT_NEAR(ps->proneBodyYaw, 0.0f, 0.001f);
}

TEST_F(Stance, ProneRefusedWithAWallBehind) {
  world.AddBox(-40, -512, 0, -20, 512, 200);  // 20 units behind, under radius + 2
  int32_t seq = ps->events.sequence;
  Run(BUTTON_PRONE);
  EXPECT_EQ(ps->eyeHeightGoal, 55);
  auto events = EventsSince(seq);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], std::make_pair(static_cast<int32_t>(EV_STANCE_FORCE_STAND), 3));
}

TEST_F(Stance, SpectatorsAndTheDead) {
  ps->moveType = MOVE_SPECTATE;
  Run(BUTTON_CROUCH);
  EXPECT_EQ(ps->eyeHeightGoal, 0);
  EXPECT_EQ(ps->eyeHeight, 0.0f);
  EXPECT_EQ(box.halfSize[0], 8.0f);
  EXPECT_EQ(box.halfSize[2], 12.0f);
  EXPECT_EQ(ps->moveFlags & (MOVEF_CROUCH | MOVEF_PRONE), 0u);
  ps = MakeRestingPlayer();
  MakeProne();
  ps->moveType = MOVE_DEAD;
  Run(BUTTON_PRONE);
  EXPECT_EQ(ps->eyeHeightGoal, VIEW_HEIGHT_DEAD);
  EXPECT_EQ(box.halfSize[2], 35.0f);
}

TEST_F(Stance, SprintForcesAStand) {
  ps->moveFlags |= MOVEF_CROUCH | MOVEF_SPRINT;
  ps->eyeHeightGoal = VIEW_HEIGHT_CROUCH;
  ps->eyeHeight = VIEW_HEIGHT_CROUCH;
  int32_t seq = ps->events.sequence;
  Run(BUTTON_CROUCH);
  EXPECT_EQ(ps->eyeHeightGoal, 55);
  auto events = EventsSince(seq);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].first, EV_STANCE_FORCE_STAND);
}

// What decides the stance before the buttons do: a sprint, a keep-velocity link, a turret's
// stance modes, last stand and death. Heights outside 11, 40 and standing move at 180 a second
// (9 in a 50 ms step).
TEST_F(Stance, TheSituationDecidesTheStanceBeforeTheButtons) {
  constexpr uint32_t kCrouchSprintPerk = 0x2000;  // second perk word
  struct Case {
    const char* name;
    void (*setup)(PlayerState*);
    uint32_t buttons;
    int32_t steps;
    int32_t goal;
    uint32_t stanceFlags, entityBits;
    int32_t event;      // the first event raised, 0 none
    float eye = -1.0f;  // the view height after the steps, when checked
  } cases[] = {
      {"sprinting crouched stands", [](PlayerState* p) { LowerTo(p, VIEW_HEIGHT_CROUCH); p->moveFlags |= MOVEF_SPRINT; },
       BUTTON_CROUCH, 1, 55, 0, 0, EV_STANCE_FORCE_STAND},
      {"sprinting crouched with the crouch-sprint perk stays down",
       [](PlayerState* p) {
         LowerTo(p, VIEW_HEIGHT_CROUCH);
         p->moveFlags |= MOVEF_SPRINT;
         p->perks[1] = kCrouchSprintPerk;
       },
       BUTTON_CROUCH, 1, 40, MOVEF_CROUCH, PS_EFLAG_CROUCHING, 0},
      {"sprinting prone with the crouch-sprint perk crouches",
       [](PlayerState* p) {
         LowerTo(p, VIEW_HEIGHT_PRONE);
         p->moveFlags |= MOVEF_SPRINT;
         p->perks[1] = kCrouchSprintPerk;
       },
       BUTTON_PRONE, 1, 40, MOVEF_CROUCH, PS_EFLAG_CROUCHING, EV_STANCE_FORCE_CROUCH},
      {"a keep-velocity link stands a crouched player",
       [](PlayerState* p) {
         LowerTo(p, VIEW_HEIGHT_CROUCH);
         p->entityFlags |= PS_EFLAG_KEEP_VELOCITY;
       },
       BUTTON_CROUCH, 1, 55, 0, 0, EV_STANCE_FORCE_STAND},
      {"a turret's prone mode lays him down", [](PlayerState* p) { p->entityFlags |= 0x800; }, 0, 20, 11, MOVEF_PRONE,
       PS_EFLAG_PRONE, 0, 11.0f},
      {"a turret's crouch mode", [](PlayerState* p) { p->entityFlags |= 0x1000; }, 0, 20, 40, MOVEF_CROUCH,
       PS_EFLAG_CROUCHING, 0, 40.0f},
      {"both turret modes stand", [](PlayerState* p) { LowerTo(p, VIEW_HEIGHT_CROUCH); p->entityFlags |= 0x1800; }, BUTTON_CROUCH,
       20, 55, 0, 0, 0, 55.0f},
      {"last stand", [](PlayerState* p) { p->statusFlags |= 0x800; }, 0, 1, 22, MOVEF_PRONE, PS_EFLAG_PRONE, 0, 46.0f},
      {"last stand after its fall", [](PlayerState* p) { p->statusFlags |= 0x800; }, BUTTON_CROUCH, 20, 22,
       MOVEF_PRONE, PS_EFLAG_PRONE, 0, 22.0f},
      {"dead", [](PlayerState* p) { p->moveType = MOVE_DEAD; }, 0, 1, 8, 0, 0, 0, 46.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ps = MakeRestingPlayer();
    c.setup(ps.get());
    const int32_t seq = ps->events.sequence;
    for (int32_t i = 0; i < c.steps; ++i) Run(c.buttons);
    EXPECT_EQ(ps->eyeHeightGoal, c.goal);
    EXPECT_EQ(ps->moveFlags & (MOVEF_PRONE | MOVEF_CROUCH), c.stanceFlags);
    EXPECT_EQ(ps->entityFlags & 0xc, c.entityBits);
    auto events = EventsSince(seq);
    EXPECT_EQ(events.empty() ? 0 : events[0].first, c.event);
    if (c.eye >= 0.0f) {
      EXPECT_FLOAT_EQ(ps->eyeHeight, c.eye);
    }
  }
}

// On flat ground the prone body's pitch and the chest's return to 0 at 70 degrees a second.
TEST_F(Stance, TheProneBodyAndChestPitchesFollowTheGroundAtSeventyDegreesASecond) {
  MakeProne();
  ps->proneBodyPitch = 20.0f;
  ps->proneChestPitch = -10.0f;
  Run(BUTTON_PRONE);
  EXPECT_FLOAT_EQ(ps->proneBodyPitch, 16.5f);
  EXPECT_FLOAT_EQ(ps->proneChestPitch, -6.5f);
  Run(BUTTON_PRONE, 0, 100);
  EXPECT_FLOAT_EQ(ps->proneBodyPitch, 9.5f);
  EXPECT_FLOAT_EQ(ps->proneChestPitch, 0.0f);
}

TEST(ViewHeightCurve, PointsBetweenPointsAndPastTheEnd) {
  struct Case {
    float percent;
    int32_t curve;
    float height;
  } cases[] = {
      {0, 0, 55},  {30, 0, 51},  {55, 0, 47},  {100, 0, 40}, {101, 0, 55},  // standing 55 to crouch
      {80, 1, 44}, {50, 4, 15},  {47.5f, 4, 15.5f}, {100, 4, 11},        // 60 to crouch, crouch to prone
      {70, 5, 31.5625f}, {0, 5, 11}, {99, 3, 59.5f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(BG_ViewHeightCurveLerp(c.percent, c.curve), c.height) << c.percent;
}

TEST_F(Stance, ReversedTransitionContinuesFromTheMirroredPercent) {
  PlayerMoveContext pm;
  MakeMoveContext(&pm, ps.get(), 0, 0, 0, 0);
  PlayerMoveLocals pml{};
  pml.stepSeconds = 0.05f;
  // Crouch to prone at 30 percent, when the target turns back to crouch.
  ps->lastCommandTime = 10000;
  ps->eyeBlendStart = 10000 - 120;
  ps->eyeBlendGoal = VIEW_HEIGHT_PRONE;
  ps->eyeBlendDownward = 1;
  ps->eyeHeight = 25.0f;
  ps->eyeHeightGoal = VIEW_HEIGHT_CROUCH;
  BG_BlendViewHeight(&pm, &pml);
  EXPECT_EQ(ps->eyeBlendGoal, VIEW_HEIGHT_CROUCH);
  EXPECT_EQ(ps->eyeBlendDownward, 0);
  EXPECT_EQ(ps->eyeBlendStart, 10000 - 280);
  // This step still moved the eye along the running curve (crouch to prone at 30 percent);
  // the next one continues from 70 percent of the prone-to-crouch curve.
  EXPECT_FLOAT_EQ(ps->eyeHeight, 33.0f - 8.0f * 8.0f / 12.0f);
  ps->lastCommandTime += 40;  // 80 percent
  BG_BlendViewHeight(&pm, &pml);
  EXPECT_FLOAT_EQ(ps->eyeHeight, 31.0f + 3.0f * 13.0f / 16.0f);
}

TEST_F(Stance, FadeProneAnglesWithoutAStep) {
  struct Case {
    int32_t goal;
    float pitch;
    float faded;
  } cases[] = {{55, 30, 0}, {40, -12, 0}, {11, 370, 10}, {22, -200, 160}};
  for (const Case& c : cases) {
    ps->eyeHeightGoal = c.goal;
    ps->eyeBlendStart = 0;
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps.get(), 0, 0, 0, 0);
    pm.proneUpperPitch = c.pitch;
    pm.proneLowerPitch = c.pitch;
    int32_t traces = world.traceCount;
    BG_PlayerMove(&pm);
    EXPECT_EQ(world.traceCount, traces) << "no step runs";
    EXPECT_NEAR(pm.proneUpperPitch, c.faded, 0.001f) << c.goal;
    EXPECT_NEAR(pm.proneLowerPitch, c.faded, 0.001f) << c.goal;
  }
}

// While a stance change runs, the kept prone pitches fade by how far it has come: 400 ms into
// prone or up into a crouch, 200 ms down into a crouch or into any other height; going up, what
// is left of it.
TEST_F(Stance, FadeProneAnglesFollowARunningStanceChange) {
  struct Case {
    int32_t goal, blendGoal;
    bool downward;
    int32_t ago;
    float faded;
  } cases[] = {
      {11, 11, true, 100, 10},  {11, 40, true, 100, 20},  {22, 40, false, 100, 30},
      {22, 55, false, 150, 10}, {11, 11, true, 600, 40},  {22, 22, true, 100, 20},
      {11, 11, false, 500, 0},  {11, 40, true, -50, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.goal << " " << c.blendGoal << " " << c.downward << " " << c.ago);
    ps->eyeHeightGoal = c.goal;
    ps->eyeBlendGoal = c.blendGoal;
    ps->eyeBlendDownward = c.downward;
    ps->eyeBlendStart = ps->lastCommandTime - c.ago;
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps.get(), 0, 0, 0, 0);
    pm.proneUpperPitch = 40;
    pm.proneLowerPitch = -320;  // 40 once wrapped
    BG_PlayerMove(&pm);
    EXPECT_NEAR(pm.proneUpperPitch, c.faded, 0.001f);
    EXPECT_NEAR(pm.proneLowerPitch, c.faded, 0.001f);
  }
}

class ProneFit : public ::testing::Test {
 protected:
  void SetUp() override { world.Install(); }
  void TearDown() override { MoveWorld::Uninstall(); }
  bool Fit(bool onGround, bool reverse, float* torso, float* waist, float yaw = 0.0f, bool spotClear = false) {
    const float origin[3] = {0, 0, MoveWorld::kBackOff};
    return BG_CheckProneFit(0, origin, 15, 30, yaw, torso, waist, spotClear, onGround, true, PMOVE_SIDE_SERVER, false, 50,
                            reverse, nullptr);
  }
  MoveWorld world;
};

TEST_F(ProneFit, FlatFloorFitsFlat) {
  world.AddFloor(0);
  float torso = 99, waist = 99;
  EXPECT_TRUE(Fit(true, true, &torso, &waist));
  EXPECT_NEAR(torso, 0.0f, 0.01f);
  EXPECT_NEAR(waist, 0.0f, 0.01f);
}

TEST_F(ProneFit, NothingBelowInTheAirFitsWithZeroPitches) {
  float torso = 99, waist = 99;
  EXPECT_TRUE(Fit(false, true, &torso, &waist));
  EXPECT_EQ(torso, 0.0f);
  EXPECT_EQ(waist, 0.0f);
  // On the ground the same emptiness does not fit.
  EXPECT_FALSE(Fit(true, true, nullptr, nullptr));
}

TEST_F(ProneFit, WallsBehindAndInFront) {
  world.AddFloor(0);
  world.AddBox(-40, -512, 0, -16.5f, 512, 200);  // behind at yaw 0, nearer than radius + 2 to the body
  EXPECT_FALSE(Fit(true, true, nullptr, nullptr));
  EXPECT_TRUE(Fit(true, false, nullptr, nullptr)) << "reversed, the body lies in front";
  EXPECT_TRUE(Fit(true, true, nullptr, nullptr, 180.0f)) << "facing the wall the body lies away from it";
}

// A low wall behind: the body's trace at knee height stops on it, and the trace raised by 22 would
// pass over it; nearer than radius + 2 the body is refused before that second trace is tried.
TEST_F(ProneFit, ALowWallNearerThanRadiusPlusTwoRefusesTheBody) {
  world.AddFloor(0);
  world.AddBox(-40, -512, 0, -16.5f, 512, 20);  // body trace stops at reach 16.5
  world.traceCount = 0;
  EXPECT_FALSE(Fit(true, true, nullptr, nullptr));
  EXPECT_EQ(world.traceCount, 2);  // the spot's box and the body: refused there
  world.brushes.back().planes[0] = {{1, 0, 0, -17.5f}};  // reach 17.5: the raised trace is tried
  world.traceCount = 0;
  Fit(true, true, nullptr, nullptr);
  EXPECT_GT(world.traceCount, 2);
}

TEST_F(ProneFit, SteepGroundUnderTheKnees) {
  world.AddFloor(0);
  // A 53-degree face under the knees behind the origin, rising toward -x but below the body.
  MoveBrush ramp;
  ramp.planes = {{{0.8f, 0, 0.6f, -9.6f}}, {{-1, 0, 0, 24}}, {{0, 1, 0, 512}}, {{0, -1, 0, 512}}, {{0, 0, -1, 100}}};
  float torso = 99;
  EXPECT_TRUE(Fit(true, true, &torso, nullptr, 0.0f, true));
  world.brushes.push_back(ramp);
  EXPECT_FALSE(Fit(true, true, &torso, nullptr, 0.0f, true));
  // A gentle rise under the knees (normal z 0.9) still fits, the torso pitched by it.
  world.brushes.back().planes[0] = {{0.436f, 0, 0.9f, -0.436f * 12.0f}};
  EXPECT_TRUE(Fit(true, true, &torso, nullptr, 0.0f, true));
  // Reversed (body behind), the pitch is that of (origin - knees): down toward the origin.
  EXPECT_GT(torso, 1.0f) << "the knees rest higher than the origin";
}

// A world whose zero-length traces are solid except at one chosen point.
struct UnstickWorld {
  static inline float open[3];
  static inline std::vector<std::array<float, 3>> probes;
  static void Trace(TraceResult* r, const float* start, const float* end, const Bounds*, int32_t, int32_t,
                    const uint8_t*) {
    MoveWorld::ResetResult(r);
    bool zero = start[0] == end[0] && start[1] == end[1] && start[2] == end[2];
    bool atOpen = std::fabs(start[0] - open[0]) < 1e-4f && std::fabs(start[1] - open[1]) < 1e-4f &&
                  std::fabs(start[2] - open[2]) < 1e-4f;
    if (zero) probes.push_back({start[0], start[1], start[2]});
    if (!atOpen) MoveWorld::MarkAllSolid(r, 1, 2046);
  }
};

TEST(GroundTrace, UnstickTriesTheOffsetsInOrder) {
  for (int32_t k : {0, 4, 9, 25}) {
    auto ps = MakeRestingPlayer();
    ps->position[0] = 100;
    ps->position[2] = 50;
    for (int i = 0; i < 3; ++i) UnstickWorld::open[i] = ps->position[i] + OffsetTable26[k][i];
    UnstickWorld::probes.clear();
    g_entitySideCallbacks[PMOVE_SIDE_SERVER] = EntitySideCallbacks{};
    g_entitySideCallbacks[PMOVE_SIDE_SERVER].trace = &UnstickWorld::Trace;
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps.get(), 50, 0, 0, 0);
    pm.box = {{0, 0, 35}, {15, 15, 35}};
    PlayerMoveLocals pml{};
    TraceResult result;
    ASSERT_TRUE(BG_UnstickFromSolid(&pm, &pml, &result, 1.0f)) << k;
    ASSERT_EQ(UnstickWorld::probes.size(), static_cast<size_t>(k + 1));
    for (int32_t i = 0; i <= k; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_EQ(UnstickWorld::probes[i][j], (j == 0 ? 100 : j == 2 ? 50 : 0) + OffsetTable26[i][j]);
    // The 1.25-unit trace down from the open point is clear: the player ends 1.25 below it.
    EXPECT_FLOAT_EQ(ps->position[2], UnstickWorld::open[2] - 1.25f);
    g_entitySideCallbacks[PMOVE_SIDE_SERVER] = EntitySideCallbacks{};
  }
}

class GroundKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    world.Install();
    g_entitySideCallbacks[PMOVE_SIDE_SERVER].entityRecord = &Record;
  }
  void TearDown() override { MoveWorld::Uninstall(); }
  static const void* Record(int32_t, int32_t entity) { return entity == 100 ? &s_entity : nullptr; }
  static inline EntityState s_entity{};
  MoveWorld world;
};

TEST_F(GroundKinds, VehiclesAndBodiesAreNotGround) {
  struct Case {
    int32_t contents;
    int32_t kind;
    int32_t ground;
  } cases[] = {
      {1, ET_GENERAL, 100},
      {0x800000, ET_TURRET, 2047},
      {0x800000, ET_HELICOPTER, 2047},
      {0x800000, ET_VEHICLE, 2047},
      {0x800000, ET_PLANE, 100},
      {0x2000000, ET_PLAYER, 2047},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    world.brushes.clear();
    MoveBrush& top = world.AddBox(-64, -64, -64, 64, 64, 0, c.contents);
    top.entity = 100;
    s_entity.kind = c.kind;
    auto ps = MakeRestingPlayer();
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps.get(), 50, 0, 0, 0);
    BG_PlayerMove(&pm);
    EXPECT_EQ(ps->groundEntity, c.ground);
  }
}

// Standing on a helicopter's or a vehicle's body (here without the vehicle clip contents, so
// that it is ground) gives no jump; other entities do.
TEST_F(GroundKinds, NoJumpFromAHelicopterOrAVehicle) {
  struct Case {
    int32_t kind;
    bool jumps;
  } cases[] = {{ET_GENERAL, true}, {ET_PLANE, true}, {ET_HELICOPTER, false}, {ET_VEHICLE, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    world.brushes.clear();
    world.AddBox(-64, -64, -64, 64, 64, 0, 1).entity = 100;
    s_entity.kind = c.kind;
    auto ps = MakeRestingPlayer();
    ps->groundEntity = 100;
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps.get(), 50, 0, 0, BUTTON_JUMP);
    pm.previousCommand.buttonBits = 0;
    BG_PlayerMove(&pm);
    EXPECT_EQ(ps->velocity[2] > 100.0f, c.jumps);
  }
}

}  // namespace
