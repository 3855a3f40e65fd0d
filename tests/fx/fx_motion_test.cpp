// Element motion: closed-form velocity graphs, gravity, collision slices with bounce, rest and
// death, impact and path effects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/error_trap.h"
#include "core/math.h"
#include "fx/fx_motion.h"
#include "fx/fx_random.h"
#include "fx/fx_runtime.h"
#include "fx/fx_system.h"
#include "fx_test_defs.h"

namespace {

// One recorded sweep. The end points are copied because the trace gets only pointers, and the
// tests read the values after the move has returned.
struct TraceCall {
  float start[3];
  float end[3];
};
std::vector<TraceCall> g_traces;
// At this depth no test motion reaches the floor, so every trace runs free until a test raises it.
float g_floorZ = -1e9f;
float g_floorNormalZ = 1.0f;
int32_t g_surfaceFlags = 0;

// A horizontal floor at g_floorZ, hit from above only.
void FloorTrace(TraceResult* result, const float* start, const float* end, const Bounds*, int32_t) {
  TraceCall call;
  std::memcpy(call.start, start, sizeof(call.start));
  std::memcpy(call.end, end, sizeof(call.end));
  g_traces.push_back(call);
  CM_ResetTraceResult(result);
  // The start test includes the floor itself, so an element lying exactly on it and moving down
  // still hits, with fraction 0. A sweep that ends exactly on the floor does not hit.
  if (start[2] >= g_floorZ && end[2] < g_floorZ) {
    // The hit condition puts the end strictly below the start, so the divisor is never zero. A
    // fall from 1 to -4 over a floor at 0 gives 1 / 5 = 0.2, which is 10 ms of a 50 ms slice.
    result->fraction = (start[2] - g_floorZ) / (start[2] - end[2]);
    const float nz = g_floorNormalZ;
    // Keeps the normal at unit length: a z of 0.8 gives (0.6, 0, 0.8). Only the normal tilts; the
    // hit height stays g_floorZ wherever the element is in x and y.
    result->normal[0] = std::sqrt(1.0f - nz * nz);
    result->normal[2] = nz;
    result->surfaceFlags = g_surfaceFlags;
  }
}

// A copy of the request fields the tests compare, so the results stay readable whatever later
// happens to the system's request slots.
struct PendingRequest {
  const FxEffectDef* def;
  float origin[3];
  int32_t msec;
  float quat[4] = {0, 0, 0, 1};
};

// 24 floats per velocity sample: local velocity, local position, world velocity, world
// position, each as base then amplitude.
struct VelocityGraph {
  std::vector<float> samples;
  // World velocities per interval boundary with the cumulative positions that go with them.
  explicit VelocityGraph(const std::vector<float>& worldVz) {
    // Zeros leave the local graph and all amplitudes empty, so the random part adds nothing and
    // the result depends on world z alone.
    samples.assign(worldVz.size() * 24, 0.0f);
    float cumulative = 0.0f;
    for (size_t k = 0; k < worldVz.size(); ++k) {
      // World velocity starts at float 12 and world position at 18, base before amplitude, so base
      // z is at 14 and 20.
      samples[k * 24 + 14] = worldVz[k];
      samples[k * 24 + 20] = cumulative;
      // Trapezoid rule, in units of one interval: velocities 0, 0.3, -0.1, 0.2 give positions 0,
      // 0.15, 0.25, 0.3. The last sample has no following interval to add.
      if (k + 1 < worldVz.size()) cumulative += (worldVz[k] + worldVz[k + 1]) * 0.5f;
    }
  }
};

class FxMotionTest : public testing::Test {
 protected:
  void SetUp() override {
    FX_InitSystemForTest(0);
    system_ = FX_GetSystem(0);
    FX_SetTraceForTest(FloorTrace);
    g_traces.clear();
    g_floorZ = -1e9f;
    g_floorNormalZ = 1.0f;
    g_surfaceFlags = 0;
    // Starts every effect field at zero. The parent is then set apart, because handles are used as
    // array indices and 0 would name a real slot.
    std::memset(static_cast<void*>(&effect_), 0, sizeof(effect_));
    effect_.def = &fx_.def;
    effect_.parent = FX_HANDLE_NONE;
    FX_IdentityFrame(&effect_.frame);
    // All three frames start equal, so a test that moves one of them can tell which one the code
    // used.
    effect_.framePrev = effect_.frame;
    effect_.spawnFrame = effect_.frame;
  }
  // The trace hook and the impact table are set outside the fixture object, so they are cleared
  // here to keep them from reaching the next test.
  void TearDown() override {
    FX_SetTraceForTest(nullptr);
    FX_SetSurfaceImpactTable(nullptr);
    FX_ShutdownSystemForTest(0);
  }

  FxElemDef* Def() { return &fx_.elems[0]; }

  // An update of the element from msec from to msec to; the element was born at 0.
  FxElemUpdate Update(int32_t from, int32_t to, float lifespan = 1000.0f) {
    FxElemUpdate u{};
    u.effect = &effect_;
    u.def = Def();
    // 255 marks an element that has not come to rest. Other values are the rest time as a share of
    // the lifespan in 255ths.
    u.restTime = 255;
    u.seed = 0;
    u.lifespan = lifespan;
    u.invLifespan = 1.0f / lifespan;
    u.msecBegin = 0;
    u.deathTime = static_cast<int32_t>(lifespan);
    u.msecFrom = from;
    u.msecTo = to;
    // Origin and carry are pointers into the fixture. A move writes its result there, and a second
    // update built in the same test goes on from it.
    u.origin = origin_;
    u.velocityCarry = carry_;
    return u;
  }

  std::vector<PendingRequest> Pending() {
    std::vector<PendingRequest> out;
    // The list head is in the low 16 bits of the word, with 0xffff for an empty list. The newest
    // request comes first, so inserting at the front returns them oldest first.
    for (int32_t i = system_->pendingHeadWord & 0xffff; i != 0xffff && i >= 0;) {
      const FxSpawnRequest& r = system_->requests[i];
      PendingRequest p{r.def, {r.origin[0], r.origin[1], r.origin[2]}, r.msec};
      std::memcpy(p.quat, r.quat, sizeof(p.quat));
      out.insert(out.begin(), p);
      i = r.next < 0 ? 0xffff : r.next;
    }
    return out;
  }

  FxSystem* system_ = nullptr;
  TestEffectDef fx_{{0}};
  FxEffect effect_;
  float origin_[3] = {0, 0, 0};
  float carry_[3] = {0, 0, 0};
};

TEST_F(FxMotionTest, ClosedFormGraphMatchesSteppedIntegrationOfItsVelocity) {
  VelocityGraph graph({0.0f, 0.3f, -0.1f, 0.2f});
  Def()->flags = FX_ELEM_HAS_VELOCITY_GRAPH_WORLD;
  Def()->velIntervalCount = 3;
  Def()->velSamples = reinterpret_cast<uint8_t*>(graph.samples.data());
  const float L = 900.0f;
  FxElemUpdate u = Update(0, 900, L);
  Math_AxisIdentity(u.orientation.axis);

  // The whole life in one call, then in 7 uneven pieces: the same end point.
  float local[3] = {0, 0, 0}, whole[3];
  FX_IntegrateVelocityGraph(&u, 0.0f, 1.0f, local, whole);
  // The graph's interval boundaries lie at 1/3 and 2/3 of the life. Some pieces stay inside an
  // interval and others, such as 0.2 to 0.34 and 0.66 to 0.9, cross a boundary, so both paths are
  // summed.
  const float cuts[] = {0.0f, 0.05f, 0.2f, 0.34f, 0.5f, 0.66f, 0.9f, 1.0f};
  float piecewise = 0.0f;
  for (int i = 0; i + 1 < 8; ++i) {
    float w[3];
    FX_IntegrateVelocityGraph(&u, cuts[i], cuts[i + 1], local, w);
    piecewise += w[2];
  }
  // Against the velocity the element reports, summed per millisecond.
  float stepped = 0.0f;
  const float zero[3] = {0, 0, 0};
  for (int ms = 0; ms < 900; ++ms) {
    float v[3];
    // Sampling in the middle of each millisecond keeps the sum close to the integral. It is still
    // an approximation, hence the wider tolerance below.
    FX_GetElemVelocity(Def(), 0, L, static_cast<float>(ms) + 0.5f, &u.orientation, zero, v);
    stepped += v[2] * 0.001f;
  }
  EXPECT_NEAR(whole[2], piecewise, 1e-3f);
  EXPECT_NEAR(whole[2], stepped, 0.02f);
  // Guards against all three results agreeing only because the graph was never read.
  EXPECT_NE(whole[2], 0.0f);
}

TEST_F(FxMotionTest, GravityStepsGiveTheExactFall) {
  Def()->flags = FX_ELEM_HAS_GRAVITY;
  Def()->gravity = {1.0f, 0.0f};
  FxElemUpdate u = Update(0, 1000, 2000.0f);
  Math_AxisIdentity(u.orientation.axis);
  carry_[0] = 10.0f;
  for (int t = 0; t < 1000; t += 100) {
    FX_MoveWithGravity(&u, t, t + 100);
    // The move leaves its result in worldPos, so it is turned back into the stored origin before
    // the next step. The first 100 ms fall 4 units and the second 12, reaching 400 after ten.
    // Adding velocity once per step would give 360 or 440 instead.
    FX_OrientationToLocal(&u.orientation, u.worldPos, origin_);
  }
  EXPECT_NEAR(origin_[2], -400.0f, 1e-2f);  // 800 units/s^2 for one second
  EXPECT_NEAR(origin_[0], 10.0f, 1e-4f);
  EXPECT_NEAR(carry_[2], -800.0f, 1e-3f);
}

TEST_F(FxMotionTest, CollisionRunsInFiftyMillisecondSlices) {
  Def()->flags = FX_ELEM_USE_COLLISION;
  carry_[0] = 100.0f;
  FxElemUpdate u = Update(0, 120);
  ASSERT_TRUE(FX_MoveElem(system_, &u));
  // 120 ms split into 50, 50 and 20. At 100 units per second the slices end at 5, 10 and 12.
  ASSERT_EQ(g_traces.size(), 3u);
  EXPECT_FLOAT_EQ(g_traces[0].end[0], 5.0f);
  EXPECT_FLOAT_EQ(g_traces[1].end[0], 10.0f);
  EXPECT_FLOAT_EQ(g_traces[2].end[0], 12.0f);
  EXPECT_FLOAT_EQ(u.worldPos[0], 12.0f);
  EXPECT_FLOAT_EQ(origin_[0], 12.0f);
}

TEST_F(FxMotionTest, FallOntoFloorBouncesWithTheReflectionFactor) {
  Def()->flags = FX_ELEM_USE_COLLISION;
  // The second number is the random amplitude; zero makes the factor exactly 0.5 for any seed.
  Def()->reflectionFactor = {0.5f, 0.0f};
  g_floorZ = 0.0f;
  origin_[2] = 1.0f;
  carry_[2] = -100.0f;
  FxElemUpdate u = Update(0, 50);
  ASSERT_TRUE(FX_MoveElem(system_, &u));
  EXPECT_NEAR(carry_[2], 50.0f, 1e-3f);
  // Hit after 10 ms, then 40 ms upwards at 50 units per second.
  EXPECT_NEAR(origin_[2], 2.0f, 1e-3f);
  EXPECT_EQ(u.onGround, 0);  // the last trace of the step met nothing
  EXPECT_EQ(u.restTime, 255);
}

TEST_F(FxMotionTest, SlowHitOnASlopeAtTheSliceStartComesToRest) {
  Def()->flags = FX_ELEM_USE_COLLISION;
  Def()->reflectionFactor = {0.5f, 0.0f};
  g_floorZ = 0.0f;
  g_floorNormalZ = 0.8f;
  // The origin is still 0, exactly on the floor, so the first trace hits with fraction 0 and no
  // travel.
  carry_[2] = -1.5f;  // reflected at half speed: below 1 unit per second
  FxElemUpdate u = Update(100, 200);
  ASSERT_TRUE(FX_MoveElem(system_, &u));
  // The stored value is rounded to a 255th of the lifespan: 25.755 - 0.25 rounds up to 26, which
  // stands for about 102 ms.
  EXPECT_EQ(u.restTime, 26);  // ceil(101 * 255 / 1000 - 0.25)
  EXPECT_FLOAT_EQ(carry_[2], 0.0f);
  EXPECT_FLOAT_EQ(u.worldPos[2], 0.0f);
  // Resting: the next step keeps its place and traces nothing.
  g_traces.clear();
  FxElemUpdate next = Update(200, 300);
  // A new update record starts as not resting, so the rest time has to be carried over by hand.
  // Otherwise the element would be traced again.
  next.restTime = u.restTime;
  ASSERT_TRUE(FX_MoveElem(system_, &next));
  EXPECT_TRUE(g_traces.empty());
  EXPECT_FLOAT_EQ(next.worldPos[2], 0.0f);
}

TEST_F(FxMotionTest, DieOnImpactEndsTheElementAndSpawnsItsImpactEffect) {
  TestEffectDef impact({0});
  Def()->flags = FX_ELEM_USE_COLLISION | FX_ELEM_DIE_ON_IMPACT;
  Def()->effectOnImpact = &impact.def;
  g_floorZ = 0.0f;
  origin_[2] = 2.0f;
  carry_[2] = -100.0f;
  FxElemUpdate u = Update(0, 50);
  // False reports that the element ended during the move.
  EXPECT_FALSE(FX_MoveElem(system_, &u));
  std::vector<PendingRequest> pending = Pending();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].def, &impact.def);
  EXPECT_NEAR(pending[0].origin[2], 0.0f, 1e-4f);
  // 2 units at 100 units per second take 20 ms. The effect is stamped with the moment of the hit,
  // not with the end of the update at 50.
  EXPECT_EQ(pending[0].msec, 20);
}

TEST_F(FxMotionTest, ImpactEffectFacesAlongTheNormalWithThePerpendicularPair) {
  TestEffectDef impact({0});
  Def()->flags = FX_ELEM_USE_COLLISION | FX_ELEM_DIE_ON_IMPACT;
  Def()->effectOnImpact = &impact.def;
  g_floorZ = 0.0f;
  g_floorNormalZ = 0.8f;  // a slope: normal (0.6, 0, 0.8)
  origin_[2] = 2.0f;
  carry_[2] = -100.0f;
  FxElemUpdate u = Update(0, 50);
  EXPECT_FALSE(FX_MoveElem(system_, &u));
  std::vector<PendingRequest> pending = Pending();
  ASSERT_EQ(pending.size(), 1u);
  Axis3 axis;
  // Turns the queued rotation back into axes; row 0 is the direction the effect faces.
  Math_QuatToAxis(pending[0].quat, axis);
  const float normal[3] = {0.6f, 0.0f, 0.8f};
  float second[3], third[3];
  Math_PerpendicularPair(normal, second, third);
  // This loop only shows agreement with the helper. The hand-worked values after it would also
  // catch a fault in the helper itself.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(axis[0][i], normal[i], 1e-4f);
    EXPECT_NEAR(axis[1][i], second[i], 1e-4f);
    EXPECT_NEAR(axis[2][i], third[i], 1e-4f);
  }
  // Worked by hand: up is the perpendicular (0, 1, 0), left = up x normal.
  EXPECT_NEAR(axis[1][0], 0.8f, 1e-4f);
  EXPECT_NEAR(axis[1][2], -0.6f, 1e-4f);
  EXPECT_NEAR(axis[2][1], 1.0f, 1e-4f);
}

TEST_F(FxMotionTest, BoltedWithoutABoneEveryRunModeTurnsWithTheGivenFrame) {
  const float angles[3] = {0, 90, 0};
  FxFrame frame;
  FX_IdentityFrame(&frame);
  Math_AnglesToQuat(angles, frame.quat);
  FxCamera camera{};
  // Camera and orientation are left unturned, so a mode that followed either of them would give
  // the identity and not the 90 degree turn of the frame.
  Math_AxisIdentity(camera.axis);
  FxOrientation orientation{};
  Math_AxisIdentity(orientation.axis);
  effect_.effectFlags = FX_EFFECT_BOLTED_TO_ENTITY;
  for (uint32_t mode : {FX_ELEM_RUN_WORLD, FX_ELEM_RUN_RELATIVE_TO_SPAWN, FX_ELEM_RUN_RELATIVE_TO_OFFSET,
                        FX_ELEM_RUN_RELATIVE_TO_CAMERA}) {
    Def()->flags = mode;
    float quat[4];
    FX_GetRunOrientationQuat(&effect_, Def(), &frame, &orientation, quat, &camera);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(quat[i], frame.quat[i]) << mode;
  }
  // Not bolted, the offset frame keeps its own axis.
  effect_.effectFlags = 0;
  Def()->flags = FX_ELEM_RUN_RELATIVE_TO_OFFSET;
  float quat[4];
  FX_GetRunOrientationQuat(&effect_, Def(), &frame, &orientation, quat, &camera);
  // A w of 1 is the identity rotation; the turned frame would have given about 0.707.
  EXPECT_FLOAT_EQ(quat[3], 1.0f);
}

TEST(FxImpactTable, RowsByNameWithoutTheirFolders) {
  struct Case {
    const char* name;
    int32_t row;
  } cases[] = {
      {"shellejects/20mm_resting", 0},     {"fx/shellejects/rifle_resting", 3},
      {"FX/VFX/ShellEjects/Shotgun_Resting", 5}, {"vfx/shellejects/pistol_resting", 2},
      {"vfx/fx/shellejects/pistol_resting", -1}, {"shellejects/rifle", -1},
      {"", -1},
  };
  // The cases fix the matching rules: letter case is ignored, and "fx/" may come before "vfx/" but
  // not after it. A partial or empty name finds no row and gives -1.
  for (const Case& c : cases) EXPECT_EQ(FX_FindImpactTableRow(c.name), c.row) << c.name;
}

// Adds an error trap to the motion fixture, so that a drop error unwinds into the test. Teardown
// clears the error state and the trap before the base fixture shuts the system down.
class FxSurfaceImpactTest : public FxMotionTest {
 protected:
  void SetUp() override {
    FxMotionTest::SetUp();
    Sys_SetErrorTrap(&QzTest_ThrowSysError);
  }
  void TearDown() override {
    Com_ResetErrorStateForTest();
    Sys_SetErrorTrap(nullptr);
    FxMotionTest::TearDown();
  }
};

TEST_F(FxSurfaceImpactTest, SurfaceTypeChoosesTheRowsEffect) {
  TestEffectDef impact({0});
  impact.def.name = "fx/shellejects/rifle_resting";
  TestEffectDef chosen({0});
  std::vector<FxEffectDef*> table(FX_IMPACT_TABLE_ROWS * FX_SURFACE_TYPES_PER_ROW, nullptr);
  // The table is flat, one run of surface types per row. Row 3 belongs to rifle_resting, and
  // column 7 is the surface type set in the trace flags below.
  table[3 * FX_SURFACE_TYPES_PER_ROW + 7] = &chosen.def;
  FX_SetSurfaceImpactTable(table.data());
  Def()->flags = FX_ELEM_USE_COLLISION | FX_ELEM_DIE_ON_IMPACT | FX_ELEM_IMPACT_BY_SURFACE;
  Def()->effectOnImpact = &impact.def;
  g_floorZ = 0.0f;
  // The surface type sits in the trace's surface flags from bit 20 upwards.
  g_surfaceFlags = 7 << 20;
  origin_[2] = 2.0f;
  carry_[2] = -100.0f;
  FxElemUpdate u = Update(0, 50);
  EXPECT_FALSE(FX_MoveElem(system_, &u));
  std::vector<PendingRequest> pending = Pending();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].def, &chosen.def);

  // An empty entry spawns nothing.
  g_surfaceFlags = 8 << 20;
  // The first move changed origin and carry through the update's pointers, so both must be set
  // again for the same fall.
  origin_[2] = 2.0f;
  carry_[2] = -100.0f;
  FxElemUpdate again = Update(0, 50);
  EXPECT_FALSE(FX_MoveElem(system_, &again));
  // The one request is still that of the first move, since nothing processes the queue in between.
  // The element's own impact effect does not step in for the empty entry.
  EXPECT_EQ(Pending().size(), 1u);
}

TEST_F(FxSurfaceImpactTest, UnknownImpactEffectIsADropError) {
  TestEffectDef impact({0});
  impact.def.name = "fx/impacts/dirt";
  Def()->flags = FX_ELEM_USE_COLLISION | FX_ELEM_DIE_ON_IMPACT | FX_ELEM_IMPACT_BY_SURFACE;
  Def()->effectOnImpact = &impact.def;
  g_floorZ = 0.0f;
  origin_[2] = 2.0f;
  carry_[2] = -100.0f;
  FxElemUpdate u = Update(0, 50);
  // The error is raised inside the move, which therefore does not return normally; the helper
  // reports that the unwinding took place.
  EXPECT_TRUE(QzTest_Unwound([&] { FX_MoveElem(system_, &u); }));
  EXPECT_NE(std::string(Com_GetErrorMessage()).find("Surface effect type not found for impact effect fx/impacts/dirt"),
            std::string::npos);
  EXPECT_EQ(Com_GetErrorKind(), ERR_DROP);
}

TEST_F(FxMotionTest, PathEmissionSpacesEffectsAndCarriesTheRemainder) {
  TestEffectDef emitted({0});
  Def()->effectEmitted = &emitted.def;
  Def()->emitDist = {10.0f, 0.0f};
  FxElemUpdate u = Update(0, 35);
  FxFrame from, to;
  FX_IdentityFrame(&from);
  FX_IdentityFrame(&to);
  to.origin[0] = 35.0f;
  // 35 units at a spacing of 10 emit at 10, 20 and 30. The 5 units left over are half a spacing,
  // returned as 128 of 256.
  EXPECT_EQ(FX_EmitEffectsAlongPath(system_, &u, 0, &from, &to), 128);
  std::vector<PendingRequest> pending = Pending();
  ASSERT_EQ(pending.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(pending[i].origin[0], 10.0f * (i + 1), 1e-4f);
    // The path takes 35 ms for 35 units, so each emission is stamped with the time at which its
    // point is passed.
    EXPECT_EQ(pending[i].msec, 10 * (i + 1));
  }
  // The carried half segment makes the next emission come 5 units into the next move.
  FxFrame further = to;
  further.origin[0] = 50.0f;
  // Emissions fall at 40 and 50. The second lies exactly on the end of the path and still counts,
  // so no remainder is left.
  EXPECT_EQ(FX_EmitEffectsAlongPath(system_, &u, 128, &to, &further), 0);
  pending = Pending();
  // The queue was not emptied, so the first three requests are still ahead of the two new ones.
  ASSERT_EQ(pending.size(), 5u);
  EXPECT_NEAR(pending[3].origin[0], 40.0f, 1e-4f);
  EXPECT_NEAR(pending[4].origin[0], 50.0f, 1e-4f);
}

TEST_F(FxMotionTest, PathEmissionWithoutSpacingEmitsNothing) {
  TestEffectDef emitted({0});
  Def()->effectEmitted = &emitted.def;
  FxElemUpdate u = Update(0, 35);
  FxFrame from, to;
  FX_IdentityFrame(&from);
  FX_IdentityFrame(&to);
  to.origin[0] = 35.0f;
  // With no spacing set there is nothing to divide the path by; the carried remainder comes back
  // unchanged.
  EXPECT_EQ(FX_EmitEffectsAlongPath(system_, &u, 7, &from, &to), 7);
  EXPECT_TRUE(Pending().empty());
}

TEST_F(FxMotionTest, RunModesPlaceTheOrientation) {
  // Each reference is moved along a different axis, spawn in x, effect in y and camera in z, so
  // the resulting origin shows which one a mode used.
  effect_.spawnFrame.origin[0] = 5.0f;
  effect_.frame.origin[1] = 7.0f;
  FxCamera camera{};
  camera.origin[2] = 9.0f;
  Math_AxisIdentity(camera.axis);
  struct Case {
    uint32_t mode;
    float origin[3];
  } cases[] = {
      {FX_ELEM_RUN_WORLD, {0, 0, 0}},
      {FX_ELEM_RUN_RELATIVE_TO_SPAWN, {5, 0, 0}},
      {FX_ELEM_RUN_RELATIVE_TO_EFFECT, {0, 7, 0}},
      {FX_ELEM_RUN_RELATIVE_TO_OFFSET, {5, 0, 0}},
      {FX_ELEM_RUN_RELATIVE_TO_CAMERA, {0, 0, 9}},
  };
  for (const Case& c : cases) {
    Def()->flags = c.mode;
    FxOrientation o;
    FX_GetElemOrientation(Def(), &effect_, &effect_.frame, 0, &o, &camera);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(o.origin[i], c.origin[i]) << c.mode;
  }
  // The offset frame without an offset looks along x.
  Def()->flags = FX_ELEM_RUN_RELATIVE_TO_OFFSET;
  FxOrientation o;
  FX_GetElemOrientation(Def(), &effect_, &effect_.frame, 0, &o, &camera);
  EXPECT_FLOAT_EQ(o.axis[0][0], 1.0f);
  EXPECT_FLOAT_EQ(o.axis[1][1], 1.0f);
  EXPECT_FLOAT_EQ(o.axis[2][2], 1.0f);
  // Bolted without a bone, the spawn frame gives way to the effect's frame.
  effect_.effectFlags = FX_EFFECT_BOLTED_TO_ENTITY;
  Def()->flags = FX_ELEM_RUN_RELATIVE_TO_SPAWN;
  FX_GetElemOrientation(Def(), &effect_, &effect_.frame, 0, &o, &camera);
  // 7 is the y of the effect's current frame; the spawn frame would have left it at 0.
  EXPECT_FLOAT_EQ(o.origin[1], 7.0f);
}

TEST_F(FxMotionTest, SpawnOriginIsStoredInTheRunModesFrame) {
  Def()->spawnOrigin[0] = {2.0f, 0.0f};
  Def()->flags = FX_ELEM_SPAWN_IN_LOCAL_AXES | FX_ELEM_RUN_RELATIVE_TO_EFFECT;
  FxFrame frame;
  FX_IdentityFrame(&frame);
  frame.origin[2] = 4.0f;
  Axis3 yawed = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};  // turned 90 degrees
  Math_AxisToQuat(yawed, frame.quat);
  float stored[3];
  // The frame's forward points along world y, so the world point is (0, 2, 4). Stored relative to
  // the effect it is (2, 0, 0) again.
  FX_GetElemSpawnOrigin(&effect_, Def(), &frame, 0, stored);
  EXPECT_NEAR(stored[0], 2.0f, 1e-5f);  // two units along the frame's forward
  EXPECT_NEAR(stored[1], 0.0f, 1e-5f);
  Def()->flags = FX_ELEM_SPAWN_IN_LOCAL_AXES;  // world space keeps the world point
  FX_GetElemSpawnOrigin(&effect_, Def(), &frame, 0, stored);
  EXPECT_NEAR(stored[0], 0.0f, 1e-5f);
  EXPECT_NEAR(stored[1], 2.0f, 1e-5f);
  EXPECT_NEAR(stored[2], 4.0f, 1e-5f);
}

TEST(FxFrames, ComposeThenInvertGivesBackThePoint) {
  FxFrame a, b;
  const float angles[3] = {10, 70, -20};
  const float angles2[3] = {-35, 5, 50};
  Math_AnglesToQuat(angles, a.quat);
  Math_AnglesToQuat(angles2, b.quat);
  Math_Vec3Set(a.origin, 1, 2, 3);
  Math_Vec3Set(b.origin, -4, 6, 0.5f);
  const float p[3] = {3, -1, 2};
  FxFrame ab, inverse;
  // The composed frame applies the first argument and then the second. The rotations are about
  // mixed axes, so the reverse order would give a different point.
  FX_ComposeFrames(&a, &b, &ab);
  float viaA[3], viaBoth[3], expected[3], back[3];
  FX_FrameTransformPoint(&a, p, viaA);
  FX_FrameTransformPoint(&b, viaA, expected);
  FX_FrameTransformPoint(&ab, p, viaBoth);
  FX_InvertFrame(&ab, &inverse);
  FX_FrameTransformPoint(&inverse, viaBoth, back);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(viaBoth[i], expected[i], 1e-4f);
    EXPECT_NEAR(back[i], p[i], 1e-4f);
  }
}

TEST(FxModelPose, RotationEasesOutAfterRest) {
  FxElem elem{};
  elem.restTime = 255;
  EXPECT_FLOAT_EQ(FX_GetModelElemPoseAge(&elem, 1000.0f, 700.0f), 700.0f);
  elem.restTime = 51;  // rests at 200 ms
  EXPECT_FLOAT_EQ(FX_GetModelElemPoseAge(&elem, 1000.0f, 150.0f), 150.0f);
  // From rest on, the age is rest + t - t * t / 600, with t the time since rest. Here t is 60, so
  // the age is 254.
  EXPECT_FLOAT_EQ(FX_GetModelElemPoseAge(&elem, 1000.0f, 260.0f), 260.0f - 3600.0f / 600.0f);
  // The easing ends after 300 ms, when the rate has fallen to zero: 200 + 300 - 150 = 350, and the
  // pose holds there.
  EXPECT_FLOAT_EQ(FX_GetModelElemPoseAge(&elem, 1000.0f, 900.0f), 350.0f);
}

}  // namespace
