// Script movers as the scripts drive them: the phases a planned move or rotation runs through
// and where each ends, the completion notifies of the mover run at the frame the move ends,
// the method arguments refused, and the spawn functions of the three mover classnames.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "builtin_call.h"
#include "core/math.h"
#include "game/builtins/gscr_field_setters.h"
#include "game/builtins/gscr_handlers.h"
#include "game/builtins/gscr_mover.h"
#include "game/shared/bg_trajectory.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/missiles/g_mover.h"
#include "mover_world_fixture.h"
#include "script/scr_builtin.h"
#include "script/scr_vm_state.h"
#include "script/script_test_support.h"

namespace {

using movertest::MoverWorld;

class ScriptMovers : public MoverWorld {
 protected:
  // A script brush model of inline model 1 at the origin, as the level spawn makes one.
  static gentity* BrushMover(const float* origin, const char* classname = "script_brushmodel") {
    gentity* m = Mover(1, origin);
    m->classname = G_ScrConstString(classname);
    SP_ScriptBrushModel(m);
    return m;
  }
  // Calls a method on the entity with the arguments in script order; the script errors raised.
  static uint32_t Call(void (*method)(uint32_t), gentity* self, std::vector<ScrValue> args,
                       std::string* result = nullptr) {
    ScrValue* base = g_vm.top;
    for (auto it = args.rbegin(); it != args.rend(); ++it) Scr_PushChecked(*it);
    g_vm.argCount = static_cast<int32_t>(args.size());
    const uint32_t before = Scr_GetScriptErrorCount();
    method(static_cast<uint32_t>(G_EntityNumber(self)));
    const uint32_t errors = Scr_GetScriptErrorCount() - before;
    if (result) *result = g_vm.argCount == 0 && g_vm.top > base ? SvDescribe(*g_vm.top) : "none";
    while (g_vm.top > base) Scr_Release(*g_vm.top--);
    g_vm.argCount = 0;
    return errors;
  }
  static ScrValue V(float x, float y, float z) { return SvVector(x, y, z); }
  static ScrValue F(float x) { return SvFloat(x); }
  // Runs mover frames until `name` is notified to the mover or the frame limit; the level time
  // of that frame, or -1.
  int32_t RunUntil(gentity* m, const std::string& name, int32_t frames = 200) {
    const std::string entry = std::to_string(G_EntityNumber(m)) + " " + name;
    for (int32_t i = 0; i < frames; ++i) {
      NextFrame();
      G_RunMover(m);
      if (Logged(entry)) return level.time;
    }
    return -1;
  }
};

struct PhaseCase {
  const char* name;
  float total, accel, decel;
  float distance;  // along x from 0
  std::vector<int32_t> phases;
  float topSpeed;
};

// Each phase is stepped at its end; the value a phase ends at is where the next one starts,
// and the last ends on the destination.
TEST_F(ScriptMovers, PlannedMovesRunTheirPhasesToTheDestination) {
  const PhaseCase cases[] = {
      {"cruise only", 2.0f, 0.0f, 0.0f, 100.0f, {3}, 0.0f},
      {"all three", 4.0f, 1.0f, 1.0f, 120.0f, {7, 3, 8}, 40.0f},
      {"no cruise", 2.0f, 1.0f, 1.0f, 100.0f, {7, 8}, 100.0f},
      {"cruise and decelerate", 2.0f, 0.0f, 1.0f, 90.0f, {3, 8}, 60.0f},
      {"accelerate and cruise", 2.0f, 1.0f, 0.0f, 90.0f, {7, 3}, 60.0f},
      {"nowhere to go", 3.0f, 1.0f, 1.0f, 0.0f, {7, 3, 8}, 0.0f},
  };
  for (const PhaseCase& c : cases) {
    SCOPED_TRACE(c.name);
    level.time = 5000;
    Trajectory tr{};
    MoverMoveState state{};
    float current[3] = {0.0f, 0.0f, 0.0f};
    const float destination[3] = {c.distance, 0.0f, 0.0f};
    Mover_PlanMove(&tr, destination, c.total, c.accel, c.decel, current, &state);
    EXPECT_EQ(current[0], 0.0f);
    if (c.accel > 0.0f || c.decel > 0.0f) {
      EXPECT_FLOAT_EQ(state.topSpeed, c.topSpeed);
    }
    std::vector<int32_t> phases;
    int32_t done = 0;
    for (int32_t step = 0; step < 5 && !done; ++step) {
      phases.push_back(tr.type);
      level.time = tr.startTime + tr.duration;
      float end[3];
      BG_EvaluateTrajectory(&tr, level.time, end);
      done = Mover_AdvancePhase(&tr, current, &state);
      float start[3];
      BG_EvaluateTrajectory(&tr, level.time, start);
      EXPECT_NEAR(start[0], end[0], 1e-3f) << "after phase " << step;
    }
    EXPECT_EQ(done, 1);
    EXPECT_EQ(phases, c.phases);
    EXPECT_EQ(tr.type, TRAJ_STATIONARY);
    EXPECT_EQ(tr.base[0], c.distance);
  }
}

TEST_F(ScriptMovers, TheAccelerationPhaseEndsWhereTheCruiseBegins) {
  Trajectory tr{};
  MoverMoveState state{};
  float current[3] = {10.0f, 0.0f, 0.0f};
  const float destination[3] = {130.0f, 0.0f, 0.0f};
  Mover_PlanMove(&tr, destination, 4.0f, 1.0f, 1.0f, current, &state);
  // Speed 2L / (2T - A - D) = 40; half of it over the first second.
  EXPECT_EQ(tr.type, TRAJ_ACCELERATE);
  EXPECT_EQ(tr.duration, 1000);
  EXPECT_FLOAT_EQ(state.cruiseStart[0], 30.0f);
  EXPECT_FLOAT_EQ(state.decelStart[0], 110.0f);
  EXPECT_FLOAT_EQ(state.cruiseTime, 2.0f);
  float half[3];
  BG_EvaluateTrajectory(&tr, level.time + 500, half);
  EXPECT_FLOAT_EQ(half[0], 15.0f);
}

TEST_F(ScriptMovers, AMoveStartedAtTimeZeroStartsAMillisecondLater) {
  level.time = 0;
  Trajectory tr{};
  MoverMoveState state{};
  float current[3] = {0.0f, 0.0f, 0.0f};
  const float destination[3] = {0.0f, 0.0f, 50.0f};
  Mover_PlanMove(&tr, destination, 1.0f, 0.0f, 0.0f, current, &state);
  EXPECT_EQ(tr.startTime, 1);
  EXPECT_EQ(tr.duration, 999);
  // A millisecond's move keeps its one millisecond.
  tr = Trajectory{};
  Mover_PlanMove(&tr, destination, 0.001f, 0.0f, 0.0f, current, &state);
  EXPECT_EQ(tr.startTime, 1);
  EXPECT_EQ(tr.duration, 1);
}

// A short move (T - 0.001 at most 0.05) takes its distance from the value the caller passed and
// only then looks where the running trajectory is; a longer one looks first.
TEST_F(ScriptMovers, AShortReplanTakesItsDistanceFromThePassedValue) {
  const struct {
    float time;
    float endX;  // where the new plan ends
  } cases[] = {{0.05f, 110.0f}, {0.2f, 100.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    level.time = 1000;
    Trajectory tr{};
    tr.type = TRAJ_LINEAR;
    tr.startTime = 500;
    tr.delta[0] = 20.0f;  // 10 units along by now
    MoverMoveState state{};
    float current[3] = {0.0f, 0.0f, 0.0f};  // the caller's value lags the trajectory
    const float destination[3] = {100.0f, 0.0f, 0.0f};
    Mover_PlanMove(&tr, destination, c.time, 0.0f, 0.0f, current, &state);
    EXPECT_FLOAT_EQ(tr.base[0], 10.0f);
    EXPECT_NEAR(tr.base[0] + tr.delta[0] * static_cast<float>(tr.duration) * 0.001f, c.endX, 1e-3f);
  }
}

// An acceleration of 10 ms is above the 2 ms that count as none: the move starts accelerating.
TEST_F(ScriptMovers, AShortAccelerationStillAccelerates) {
  level.time = 1000;
  Trajectory tr{};
  MoverMoveState state{};
  float current[3] = {0.0f, 0.0f, 0.0f};
  const float destination[3] = {0.0f, 100.0f, 0.0f};
  Mover_PlanMove(&tr, destination, 1.0f, 0.01f, 0.0f, current, &state);
  EXPECT_EQ(tr.type, TRAJ_ACCELERATE);
  EXPECT_EQ(tr.duration, 10);
}

TEST_F(ScriptMovers, ARotationAtAVelocityEndsWhereItsPhasesLeadIt) {
  struct Case {
    float accel, decel, endYaw;
    int32_t firstType;
  } cases[] = {{0.0f, 0.0f, 180.0f, 3}, {0.5f, 0.5f, 135.0f, 7}, {0.0f, 1.0f, 135.0f, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endYaw + c.accel);
    Trajectory tr{};
    MoverMoveState state{};
    float angles[3] = {0.0f, 0.0f, 0.0f};
    const float velocity[3] = {0.0f, 90.0f, 0.0f};
    Mover_PlanVelocityRotation(&tr, velocity, 2.0f, c.accel, c.decel, angles, &state);
    EXPECT_EQ(tr.type, c.firstType);
    EXPECT_FLOAT_EQ(state.endPoint[1], c.endYaw);
    for (int32_t step = 0; step < 4 && tr.type != TRAJ_STATIONARY; ++step) {
      level.time = tr.startTime + tr.duration;
      Mover_AdvancePhase(&tr, angles, &state);
    }
    EXPECT_EQ(tr.type, TRAJ_STATIONARY);
    EXPECT_FLOAT_EQ(tr.base[1], c.endYaw);
  }
}

TEST_F(ScriptMovers, AMoveNotifiesMoveDoneAtTheFrameItEndsAndStopsOnTheDestination) {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  gentity* m = BrushMover(origin);
  // 0.33 s: the move ends between two frames and is reported at the later one.
  EXPECT_EQ(Call(GScr_MoverMoveTo, m, {V(0, 0, 64), F(0.33f)}), 0u);
  const int32_t start = level.time;
  EXPECT_EQ(RunUntil(m, "movedone"), start + 350);
  EXPECT_EQ(m->world.origin[2], 64.0f);
  EXPECT_EQ(m->entityState.positionTrajectory.type, TRAJ_STATIONARY);
  EXPECT_FALSE(Logged(std::to_string(G_EntityNumber(m)) + " rotatedone"));
}

TEST_F(ScriptMovers, AFinishedRotationIsWrappedAndNotifiesRotateDone) {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  gentity* m = BrushMover(origin);
  EXPECT_EQ(Call(GScr_MoverRotateBy, m, {V(190, 370, 0), F(1.0f), F(0.25f), F(0.25f)}), 0u);
  EXPECT_NE(RunUntil(m, "rotatedone"), -1);
  EXPECT_NEAR(m->world.angles[0], -170.0f, 1e-3f);
  EXPECT_NEAR(m->world.angles[1], 10.0f, 1e-3f);
  EXPECT_NEAR(m->world.angles[2], 0.0f, 1e-3f);
}

TEST_F(ScriptMovers, RotateToTurnsTheShortWay) {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  const struct {
    float from, to, end, turn;
  } cases[] = {{350.0f, 10.0f, 370.0f, 20.0f}, {10.0f, 350.0f, -10.0f, -20.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    gentity* m = BrushMover(origin);
    const float from[3] = {0.0f, c.from, 0.0f};
    G_SetEntityAngles(m, from);
    EXPECT_EQ(Call(GScr_MoverRotateTo, m, {V(0, c.to, 0), F(1.0f)}), 0u);
    EXPECT_NEAR(G_MoverAngleState(m)->endPoint[1], c.end, 1e-3f);
    EXPECT_NEAR(m->entityState.angleTrajectory.delta[1], c.turn, 1e-3f);
  }
}

TEST_F(ScriptMovers, TimedMoveArgumentsAreCheckedBeforeAnythingMoves) {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  gentity* m = BrushMover(origin);
  struct Case {
    const char* name;
    std::vector<ScrValue> args;
    uint32_t errors;
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {"no time", {V(0, 0, 10), F(0.0f)}, 1},
      {"negative time", {V(0, 0, 10), F(-1.0f)}, 1},
      {"negative acceleration", {V(0, 0, 10), F(1.0f), F(-0.1f)}, 1},
      {"negative deceleration", {V(0, 0, 10), F(1.0f), F(0.0f), F(-0.1f)}, 1},
      {"phases longer than the move", {V(0, 0, 10), F(1.0f), F(0.6f), F(0.6f)}, 1},
      {"no point", {F(1.0f), F(1.0f)}, 1},
      {"a point of no number", {V(nan, 0, 10), F(1.0f)}, 1},
      {"a time of no number", {V(0, 0, 10), F(nan)}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Call(GScr_MoverMoveTo, m, c.args), c.errors);
    EXPECT_EQ(m->entityState.positionTrajectory.type, TRAJ_STATIONARY);
  }
  // Acceleration and deceleration just over the time stretch it instead.
  EXPECT_EQ(Call(GScr_MoverMoveTo, m, {V(0, 0, 10), F(1.0f), F(0.5f), F(0.5000002f)}), 0u);
  EXPECT_EQ(m->entityState.positionTrajectory.type, TRAJ_ACCELERATE);
  EXPECT_GT(G_MoverPosState(m)->cruiseTime, 0.0f);

  // Only the mover classnames take mover methods.
  gentity* plain = G_Spawn();
  plain->classname = G_ScrConstString("info_notnull");
  EXPECT_EQ(Call(GScr_MoverMoveZ, plain, {F(10.0f), F(1.0f)}), 1u);
  EXPECT_EQ(plain->entityState.positionTrajectory.type, TRAJ_STATIONARY);
}

TEST_F(ScriptMovers, SolidityFreeMotionSineAndPhysicsRefusals) {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  gentity* door = BrushMover(origin);
  gentity* marker = G_Spawn();
  marker->classname = G_ScrConstString("script_origin");
  SP_ScriptOrigin(marker);
  EXPECT_EQ(marker->world.serverFlags & LINKF_NEVER_SENT, LINKF_NEVER_SENT);

  EXPECT_EQ(Call(GScr_MoverNotSolid, door, {}), 0u);
  EXPECT_EQ(door->world.contents, 0);
  EXPECT_EQ(door->entityState.stateFlags & 1u, 1u);
  EXPECT_EQ(Call(GScr_MoverSolid, door, {}), 0u);
  EXPECT_EQ(door->world.contents, 1);
  EXPECT_EQ(door->entityState.stateFlags & 1u, 0u);
  marker->world.contents = 7;
  EXPECT_EQ(Call(GScr_MoverSolid, marker, {}), 0u);
  EXPECT_EQ(Call(GScr_MoverNotSolid, marker, {}), 0u);
  EXPECT_EQ(marker->world.contents, 7);

  // Free motion times the position from now; the angles keep the times of their last form.
  door->entityState.angleTrajectory.startTime = 250;
  door->entityState.angleTrajectory.duration = 0;
  EXPECT_EQ(Call(GScr_MoverStartFreeMotion, door, {V(1, 0, 0), V(0, 5, 0)}), 0u);
  EXPECT_EQ(door->entityState.positionTrajectory.type, 9);
  EXPECT_EQ(door->entityState.positionTrajectory.startTime, level.time);
  EXPECT_EQ(door->entityState.positionTrajectory.duration, 2147483647);
  EXPECT_EQ(door->entityState.angleTrajectory.type, 9);
  EXPECT_EQ(door->entityState.angleTrajectory.startTime, 250);
  EXPECT_EQ(door->entityState.angleTrajectory.duration, 0);
  EXPECT_EQ(door->entityState.angleTrajectory.delta[1], 5.0f);
  EXPECT_EQ(door->world.contents, 0);
  EXPECT_EQ(Call(GScr_MoverStartFreeMotion, door, {}), 1u);

  // A sine of no period would divide by zero on the clients.
  EXPECT_EQ(Call(GScr_MoverStartSineRotation, marker, {V(0, 0, 1), F(10.0f), F(0.0f), F(0.0f)}), 1u);
  EXPECT_EQ(Call(GScr_MoverStartSineRotation, marker, {V(0, 0, 1), F(10.0f), F(2.0f)}), 1u);
  EXPECT_EQ(marker->entityState.angleTrajectory.type, TRAJ_STATIONARY);
  EXPECT_EQ(Call(GScr_MoverStartSineRotation, marker, {V(3, 3, 0), F(10.0f), F(2.0f), F(0.5f)}), 0u);
  const Trajectory& sine = marker->entityState.angleTrajectory;
  EXPECT_EQ(sine.type, TRAJ_SINE);
  EXPECT_EQ(sine.duration, 2000);
  EXPECT_EQ(sine.startTime, level.time + 500);
  // Pitch swings about the forward part of the axis, roll about the left part, reversed.
  EXPECT_NEAR(sine.delta[0], 7.0710678f, 1e-4f);
  EXPECT_NEAR(sine.delta[2], -7.0710678f, 1e-4f);

  // No physics object: the getters and limits are refused rather than read through nothing.
  for (void (*method)(uint32_t) : {GScr_MoverGetPhysicsLinearVelocity, GScr_MoverGetPhysicsSpeed,
                                   GScr_MoverGetPhysicsAngularVelocity, GScr_MoverGetPhysicsAngularSpeed,
                                   GScr_MoverSetPhysicsMaxLinearSpeed, GScr_MoverSetPhysicsMaxAngularSpeed})
    EXPECT_EQ(Call(method, door, {}), 1u);
  // A brush model is no script model: it cannot be launched or take a brush model.
  EXPECT_EQ(Call(GScr_MoverPhysicsLaunch, door, {}), 1u);
  EXPECT_EQ(Call(GScr_MoverCloneBrushModel, door, {builtintest::Ent(door)}), 1u);
}

TEST_F(ScriptMovers, InstantLocalTurnsAboutTheMoversOwnAxes) {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  gentity* m = BrushMover(origin);
  const float facingEast[3] = {0.0f, 90.0f, 0.0f};
  G_SetEntityAngles(m, facingEast);
  EXPECT_EQ(Call(GScr_MoverAddYaw, m, {F(45.0f)}), 0u);
  EXPECT_NEAR(m->world.angles[1], 135.0f, 1e-3f);
  EXPECT_EQ(Call(GScr_MoverAddPitch, m, {F(30.0f)}), 0u);
  EXPECT_NEAR(m->world.angles[0], 30.0f, 1e-3f);
  EXPECT_NEAR(m->world.angles[1], 135.0f, 1e-3f);
  EXPECT_EQ(m->entityState.angleTrajectory.type, TRAJ_STATIONARY);
  EXPECT_EQ(m->entityState.angleTrajectory.base[0], m->world.angles[0]);
  EXPECT_EQ(Call(GScr_MoverAddRoll, m, {F(10.0f), F(1.0f)}), 1u);
}

TEST_F(ScriptMovers, TheSlideVelocityBelongsToASlidingMover) {
  const float origin[3] = {0.0f, 0.0f, 100.0f};
  gentity* m = BrushMover(origin);
  ScrValue read;
  G_GetSlideVelocityField(m, 0x211, &read);
  EXPECT_EQ(SvDescribe(read), "vector (0, 0, 0)");
  Scr_Release(read);
  const uint32_t before = Scr_GetScriptErrorCount();
  const ScrValue push = V(5, 0, 0);
  G_SetSlideVelocityField(m, 0x211, &push);
  EXPECT_EQ(Scr_GetScriptErrorCount() - before, 1u);
  Scr_Release(push);

  EXPECT_EQ(Call(GScr_MoverStartSlide, m, {V(1, 2, 3), F(4.0f), V(30, 0, 0)}), 0u);
  EXPECT_EQ(m->gameFlags & GFL_SLIDING_MOVER, GFL_SLIDING_MOVER);
  G_GetSlideVelocityField(m, 0x211, &read);
  EXPECT_EQ(SvDescribe(read), "vector (30, 0, 0)");
  Scr_Release(read);
  // Stopped, it stays where the slide took it, for the clients too.
  const float slid[3] = {40.0f, 0.0f, 100.0f};
  Math_Vec3Copy(slid, m->world.origin);
  EXPECT_EQ(Call(GScr_MoverStopSlide, m, {}), 0u);
  EXPECT_EQ(m->gameFlags & GFL_SLIDING_MOVER, 0u);
  EXPECT_EQ(m->entityState.positionTrajectory.type, TRAJ_STATIONARY);
  EXPECT_EQ(m->entityState.positionTrajectory.base[0], 40.0f);
  // A move ends a slide.
  EXPECT_EQ(Call(GScr_MoverStartSlide, m, {V(1, 2, 3), F(4.0f), V(30, 0, 0)}), 0u);
  EXPECT_EQ(Call(GScr_MoverMoveX, m, {F(10.0f), F(1.0f)}), 0u);
  EXPECT_EQ(m->gameFlags & GFL_SLIDING_MOVER, 0u);
}

TEST_F(ScriptMovers, BrushModelSpawnsMakeMoversOrReleaseTheEntity) {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  // Spawnflag value 2 (bit 1) marks a door that cuts the AI paths from the start.
  const struct {
    int32_t spawnflags;
    uint32_t pathFlags;
  } cases[] = {{0, 0}, {1, 0}, {2, 0x18000000u}, {3, 0x18000000u}, {4, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spawnflags);
    gentity* door = Mover(1, origin);
    door->classname = G_ScrConstString("script_brushmodel");
    door->spawnflags = c.spawnflags;
    SP_ScriptBrushModel(door);
    EXPECT_TRUE(door->isLive);
    EXPECT_EQ(door->entityState.kind, ET_SCRIPTMOVER);
    EXPECT_EQ(door->handlerRow, ENT_HANDLER_MOVER);
    EXPECT_EQ(door->entityState.typeWords[ES_MOVER_GROUND_WORD], NoEntityNumber);
    EXPECT_EQ(door->gameFlags & 0x18000020u, 0x20u | c.pathFlags);
    EXPECT_TRUE(door->world.linked);
  }

  gentity* broken = G_Spawn();
  broken->world.shape = WORLD_SHAPE_INLINE;
  broken->world.modelIndex = 99;
  SP_ScriptBrushModel(broken);
  EXPECT_FALSE(broken->isLive);
}

TEST_F(ScriptMovers, AScriptModelThatTakesABrushModelSendsItsNumberInTheModelWord) {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  gentity* door = BrushMover(origin);
  gentity* model = G_Spawn();
  model->classname = G_ScrConstString("script_model");
  SP_ScriptModel(model);
  model->entityState.typeWords[ES_MODEL_WORD] = 0;
  EXPECT_EQ(Call(GScr_MoverCloneBrushModel, model, {builtintest::Ent(door)}), 0u);
  EXPECT_EQ(model->world.shape, WORLD_SHAPE_INLINE);
  EXPECT_EQ(model->world.modelIndex, 1);
  EXPECT_EQ(model->entityState.typeWords[ES_MODEL_WORD], 1);
  // It keeps its own contents beside the brush model's.
  EXPECT_EQ(model->world.contents, door->world.contents | 0x2080);
}

// A script model is solid as a model (0x2080) and keeps its networked solid bit either way; any
// entity, mover or not, takes the damage settings.
TEST_F(ScriptMovers, ScriptModelSolidityAndTheDamageSettings) {
  gentity* model = G_Spawn();
  model->classname = G_ScrConstString("script_model");
  SP_ScriptModel(model);
  EXPECT_EQ(Call(GScr_MoverNotSolid, model, {}), 0u);
  EXPECT_EQ(model->world.contents, 0);
  EXPECT_EQ(model->entityState.stateFlags & 1u, 0u);
  EXPECT_EQ(Call(GScr_MoverSolid, model, {}), 0u);
  EXPECT_EQ(model->world.contents, 0x2080);
  EXPECT_EQ(model->entityState.stateFlags & 1u, 0u);

  gentity* plain = G_Spawn();
  EXPECT_EQ(Call(GScr_MoverAllowRadiusDamage, plain, {SvInt(0)}), 0u);
  EXPECT_EQ(plain->gameFlags & 0x10u, 0x10u);
  EXPECT_EQ(Call(GScr_MoverAllowRadiusDamage, plain, {SvInt(3)}), 0u);
  EXPECT_EQ(plain->gameFlags & 0x10u, 0u);
  EXPECT_EQ(Call(GScr_MoverAllowRadiusDamage, plain, {}), 1u);
  EXPECT_EQ(Call(GScr_MoverSetDamageable, plain, {SvInt(0x102)}), 0u);
  EXPECT_EQ(plain->damageable, 2);  // the low byte
  EXPECT_EQ(Call(GScr_MoverSetDamageable, plain, {SvInt(1), SvInt(1)}), 1u);
}

}  // namespace
