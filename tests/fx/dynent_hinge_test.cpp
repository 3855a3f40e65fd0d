// Hinge records: the pool of 64, the impulse about the hinge axis and the mass point.
#include <gtest/gtest.h>

#include <vector>

#include "fx/dynent_hinge.h"
#include "ui/cg_dvars.h"

namespace {

class DynEntHingeTest : public testing::Test {
 protected:
  // The hinge pool is shared between tests, so every slot is freed by index here, used or not. A
  // test that stops at a failed ASSERT therefore leaves no record behind for the next one.
  void TearDown() override {
    for (int32_t i = 0; i < DYNENT_HINGE_COUNT; ++i) DynEnt_FreeHinge(DynEnt_GetHinge(i));
  }
  // Pivot at x = 5 with +z as the axis; the expected values in the cases below follow from these
  // two vectors.
  DynEntHingeDef def_{{5, 0, 0}, {0, 0, 1}};
  const float zero_[3] = {0, 0, 0};
};

TEST_F(DynEntHingeTest, ThePoolHoldsSixtyFourAndReusesAFreedRecordCleared) {
  std::vector<DynEntHinge*> hinges;
  for (int32_t i = 0; i < DYNENT_HINGE_COUNT; ++i) {
    DynEntHinge* hinge = DynEnt_AllocHinge(&def_, nullptr, zero_, 0.0f);
    // Slots come out in index order only because the pool starts empty.
    ASSERT_EQ(hinge, DynEnt_GetHinge(i));
    hinges.push_back(hinge);
  }
  EXPECT_EQ(DynEnt_AllocHinge(&def_, nullptr, zero_, 0.0f), nullptr);
  const float point[3] = {6, 0, 0}, impulse[3] = {0, 2, 0};
  // Gives the record a turn of 2 (arm (1,0,0) cross (0,2,0)), so the later zero check proves that
  // the old velocity was cleared.
  DynEnt_AddHingeImpulse(hinges[10], point, impulse);
  DynEnt_FreeHinge(hinges[10]);
  // With the pool otherwise full, slot 10 is the only one that can be returned.
  DynEntHinge* again = DynEnt_AllocHinge(&def_, nullptr, zero_, 30.0f);
  ASSERT_EQ(again, hinges[10]);
  EXPECT_EQ(again->angularVel, 0.0f);
  EXPECT_EQ(again->angle, 30.0f);
  EXPECT_EQ(again->def, &def_);
}

TEST_F(DynEntHingeTest, ANewHingeKeepsTheClientTimeInSeconds) {
  // The game clock counts milliseconds, so 2500 must be stored as 2.5.
  CG_GetMutableGameState()->time = 2500;
  DynEntHinge* hinge = DynEnt_AllocHinge(&def_, nullptr, zero_, 0.0f);
  ASSERT_NE(hinge, nullptr);
  EXPECT_FLOAT_EQ(hinge->lastUpdateTime, 2.5f);
  *CG_GetMutableGameState() = CgGameState{};
}

TEST_F(DynEntHingeTest, AnImpulseTurnsTheHingeOnlyAboutItsAxis) {
  struct Case {
    float point[3];
    float impulse[3];
    float added;
  } cases[] = {
      {{5, 0, 0}, {3, 4, 5}, 0},   // at the pivot
      {{6, 0, 0}, {0, 1, 0}, 1},   // one unit out, pushed sideways
      {{6, 0, 0}, {0, -1, 0}, -1},
      {{5, 2, 0}, {1, 0, 0}, -2},
      {{6, 0, 0}, {1, 0, 7}, 0},   // along the arm or the axis: no turn
  };
  for (const Case& c : cases) {
    DynEntHinge* hinge = DynEnt_AllocHinge(&def_, nullptr, zero_, 0.0f);
    ASSERT_NE(hinge, nullptr);
    // The added velocity is the axis component of (point - pivot) cross impulse. For point (5,2,0)
    // and impulse (1,0,0) the arm is (0,2,0), which gives 0*0 - 2*1 = -2.
    EXPECT_FLOAT_EQ(DynEnt_AddHingeImpulse(hinge, c.point, c.impulse), c.added);
    EXPECT_FLOAT_EQ(DynEnt_AddHingeImpulse(hinge, c.point, c.impulse), 2 * c.added);  // pushes add up
    DynEnt_FreeHinge(hinge);
  }
}

TEST_F(DynEntHingeTest, TheMassPointTurnsWithTheAngleAroundThePivot) {
  const float mass[3] = {1, 0, 0};
  struct Case {
    float angle;
    float expected[3];
  } cases[] = {{0, {6, 0, 0}}, {90, {5, 1, 0}}, {180, {4, 0, 0}}, {-90, {5, -1, 0}}};
  for (const Case& c : cases) {
    // The mass point is an offset from the pivot, and angles are in degrees: at 90 the offset
    // (1,0,0) becomes (0,1,0), which lands on (5,1,0).
    DynEntHinge* hinge = DynEnt_AllocHinge(&def_, nullptr, mass, c.angle);
    ASSERT_NE(hinge, nullptr);
    float point[3];
    DynEnt_GetHingeMassPoint(hinge, point);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(point[i], c.expected[i], 1e-5f) << c.angle;
    DynEnt_FreeHinge(hinge);
  }
}

}  // namespace
