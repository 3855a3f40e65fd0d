// The vehicle settings: the camera mode, ranges and flag words, and the one dvar behind both
// definitions of the helicopter's yaw rate.
#include <cfloat>
#include <cstring>

#include "common/error_trap.h"
#include "core/dvar.h"
#include "vehicle_fixture.h"
#include "vehicles/veh_dvars.h"

namespace {

// Checks what VEH_DefineDvars registers: how many settings it adds, and the type, default, range
// and flag word of each. The fixture clears the vehicle settings, counts the registry, runs the
// definitions and keeps the difference, so each test starts from freshly made defaults. Two
// table-driven loops then look the settings up by name, one for numbers and one for switches,
// while the camera mode and the helicopter yaw rate are checked through their global pointers. A
// setting that is added, removed or retuned has to be changed in these tables too, and in the
// expected total.
class VehicleDvars : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    vehtest::ResetVehicleDvars();
    // Counted after the reset and just before the definitions, so entries registered earlier by
    // other code stay out of the difference. A vehicle setting still registered at this point
    // would not be counted as new, and the total would come out too low.
    const int32_t before = Dvar_GetCount();
    VEH_DefineDvars();
    added_ = Dvar_GetCount() - before;
  }
  void TearDown() override {
    // Runs before the base teardown, mirroring the setup order. One test changes a value (the yaw
    // rate, to 75), and the reset keeps that from reaching whatever runs next.
    vehtest::ResetVehicleDvars();
    ErrorTrapFixture::TearDown();
  }
  // How many registry entries the definitions created, which is not the number of define calls:
  // defining a name a second time adds nothing.
  int32_t added_ = 0;
};

// The total matches the tables below: 71 numeric rows, 7 switches and the camera mode make 79. The
// eightieth definition repeats vehHelicopterMaxYawRate and so finds its entry already there.
TEST_F(VehicleDvars, EightyDefinitionsMakeSeventyNineSettings) { EXPECT_EQ(added_, 79); }

TEST_F(VehicleDvars, SettingsHaveTheirDefaultsRangesAndFlags) {
  struct Case {
    const char* name;
    DvarType type;
    // Double lets one row type serve both integer and float settings. It holds every float
    // exactly, FLT_MAX included, so 0.01f widened here and cast back for the comparison is the
    // same float again.
    double value;
    double min;
    double max;
    uint32_t flags;
  };
  // Every number and flag word of the settings tables (the camera mode has a test of its own).
  const Case cases[] = {
      {"veh_aiOverSteerScale", DVAR_TYPE_FLOAT, 1, 0, FLT_MAX, 0x84},
      {"vehHelicopterMaxSpeed", DVAR_TYPE_FLOAT, 150, 0.01f, FLT_MAX, 0xC4},
      {"vehHelicopterMaxSpeedVertical", DVAR_TYPE_FLOAT, 65, 0.01f, FLT_MAX, 0xC4},
      {"vehHelicopterMaxAccel", DVAR_TYPE_FLOAT, 45, 0.01f, FLT_MAX, 0xC4},
      {"vehHelicopterMaxAccelVertical", DVAR_TYPE_FLOAT, 30, 0.01f, FLT_MAX, 0xC4},
      {"vehHelicopterMaxYawRate", DVAR_TYPE_FLOAT, 120, 0.01f, FLT_MAX, 0xC4},
      {"vehHelicopterMaxYawAccel", DVAR_TYPE_FLOAT, 90, 0.01f, FLT_MAX, 0xC4},
      {"vehHelicopterMaxPitch", DVAR_TYPE_FLOAT, 35, 0.01f, FLT_MAX, 0xC4},
      {"vehHelicopterMaxRoll", DVAR_TYPE_FLOAT, 35, 0.01f, FLT_MAX, 0xC4},
      {"vehHelicopterLookaheadTime", DVAR_TYPE_FLOAT, 1, 0.01f, FLT_MAX, 0xC4},
      {"vehHelicopterHoverSpeedThreshold", DVAR_TYPE_FLOAT, 400, 0.01f, FLT_MAX, 0x84},
      {"vehHelicopterRightStickDeadzone", DVAR_TYPE_FLOAT, 0.3f, 0.01f, 1, 0xC4},
      {"vehHelicopterStrafeDeadzone", DVAR_TYPE_FLOAT, 0.3f, 0.01f, 1, 0x84},
      {"vehHelicopterPitchOffset", DVAR_TYPE_FLOAT, 0, -180, 180, 0xC4},
      {"vehHelicopterDecelerationFwd", DVAR_TYPE_FLOAT, 0.5f, 0, FLT_MAX, 0xC4},
      {"vehHelicopterDecelerationSide", DVAR_TYPE_FLOAT, 1, 0, FLT_MAX, 0xC4},
      {"vehHelicopterDecelerationUp", DVAR_TYPE_FLOAT, 1.5f, 0, FLT_MAX, 0xC4},
      {"vehHelicopterYawOnLeftStick", DVAR_TYPE_FLOAT, 5, 0, FLT_MAX, 0xC4},
      {"vehHelicopterTiltSpeed", DVAR_TYPE_FLOAT, 1.2f, 0.01f, FLT_MAX, 0xC4},
      {"vehHelicopterTiltFromAcceleration", DVAR_TYPE_FLOAT, 2, 0.01f, FLT_MAX, 0xC4},
      {"vehHelicopterTiltFromDeceleration", DVAR_TYPE_FLOAT, 2, 0, FLT_MAX, 0xC4},
      {"vehHelicopterTiltFromVelocity", DVAR_TYPE_FLOAT, 1, 0, FLT_MAX, 0xC4},
      {"vehHelicopterTiltFromControllerAxes", DVAR_TYPE_FLOAT, 0, 0, FLT_MAX, 0xC4},
      {"vehHelicopterTiltFromFwdAndYaw", DVAR_TYPE_FLOAT, 0, 0, FLT_MAX, 0xC4},
      {"vehHelicopterTiltFromFwdAndYaw_VelAtMaxTilt", DVAR_TYPE_FLOAT, 1, 0, FLT_MAX, 0xC4},
      {"vehHelicopterJitterJerkyness", DVAR_TYPE_FLOAT, 0.3f, 0.0001f, FLT_MAX, 0xC4},
      {"vehHelicopterTiltMomentum", DVAR_TYPE_FLOAT, 0.4f, 0.0001f, FLT_MAX, 0xC4},
      {"vehHelicopterBoundsRadius", DVAR_TYPE_FLOAT, 50, 0.0001f, FLT_MAX, 0xC4},
      {"vehSubmarineYawDampening", DVAR_TYPE_FLOAT, 0.95f, 0.0001f, 1, 0xC4},
      {"vehSubmarinePitchDampening", DVAR_TYPE_FLOAT, 0.9f, 0.0001f, 1, 0xC4},
      {"vehSubmarineRollDampening", DVAR_TYPE_FLOAT, 0.9f, 0.0001f, 1, 0xC4},
      {"vehSubmarinePitchRestore", DVAR_TYPE_FLOAT, 0.99f, 0.0001f, 1, 0xC4},
      {"vehSubmarineRollRestore", DVAR_TYPE_FLOAT, 0.95f, 0.0001f, 1, 0xC4},
      {"vehSubmarineMinVelNoRestore", DVAR_TYPE_FLOAT, 5, 0, 1000, 0xC4},
      {"vehSubmarineForwardDampening", DVAR_TYPE_FLOAT, 0.95f, 0.0001f, 1, 0xC4},
      {"vehSubmarineLateralDampening", DVAR_TYPE_FLOAT, 0.95f, 0.0001f, 1, 0xC4},
      {"vehSubmarineMaxUpPitch", DVAR_TYPE_FLOAT, 30, 0, 90, 0xC4},
      {"vehSubmarineMaxDownPitch", DVAR_TYPE_FLOAT, 30, 0, 90, 0xC4},
      {"vehSubmarineMaxRoll", DVAR_TYPE_FLOAT, 10, 0, 90, 0xC4},
      {"vehSubmarineMaxForwardAccel", DVAR_TYPE_FLOAT, 200, 0, FLT_MAX, 0xC4},
      {"vehSubmarineMaxReverseAccel", DVAR_TYPE_FLOAT, 20, 0, FLT_MAX, 0xC4},
      {"vehSubmarineMinForwardVel", DVAR_TYPE_FLOAT, 0, 0, FLT_MAX, 0xC4},
      {"vehSubmarineMaxForwardVel", DVAR_TYPE_FLOAT, 200, 0, FLT_MAX, 0xC4},
      {"vehSubmarineMaxReverseVel", DVAR_TYPE_FLOAT, 20, 0, FLT_MAX, 0xC4},
      {"vehSubmarineMaxLateralVel", DVAR_TYPE_FLOAT, 20, 0, FLT_MAX, 0xC4},
      {"vehSubmarineMaxPositiveBuoyancy", DVAR_TYPE_FLOAT, 40, 0, FLT_MAX, 0xC4},
      {"vehSubmarineMaxNegativeBuoyancy", DVAR_TYPE_FLOAT, 40, 0, FLT_MAX, 0xC4},
      {"vehSubmarineStoppedVel", DVAR_TYPE_FLOAT, 0.4f, 0, FLT_MAX, 0xC4},
      {"vehSubmarineMaxForwardPitchAccel", DVAR_TYPE_FLOAT, 10, 0, FLT_MAX, 0xC4},
      {"vehSubmarineMaxForwardYawAccel", DVAR_TYPE_FLOAT, 10, 0, FLT_MAX, 0xC4},
      {"vehSubmarineMaxReversePitchAccel", DVAR_TYPE_FLOAT, 5, 0, FLT_MAX, 0xC4},
      {"vehSubmarineMaxReverseYawAccel", DVAR_TYPE_FLOAT, 5, 0, FLT_MAX, 0xC4},
      {"vehSubmarineMaxStoppedPitchAccel", DVAR_TYPE_FLOAT, 3, 0, FLT_MAX, 0xC4},
      {"vehSubmarineMaxStoppedYawAccel", DVAR_TYPE_FLOAT, 3, 0, FLT_MAX, 0xC4},
      {"vehSubmarineMaxRollAccel", DVAR_TYPE_FLOAT, 3, 0, FLT_MAX, 0xC4},
      {"vehSubmarineControls", DVAR_TYPE_INT, 0, 0, 2, 0xC4},
      {"vehSubmarineSideProbeMinDist", DVAR_TYPE_FLOAT, 24, 0, FLT_MAX, 0x84},
      {"vehSubmarineSideProbeMaxDist", DVAR_TYPE_FLOAT, 90, 0, FLT_MAX, 0x84},
      {"vehSubmarineFwdProbeTime", DVAR_TYPE_FLOAT, 1.25f, 0, FLT_MAX, 0x84},
      {"vehSubmarineSideCollMaxAngAccel", DVAR_TYPE_FLOAT, 500, 0, FLT_MAX, 0x84},
      {"vehSubmarineSideCollMaxAccel", DVAR_TYPE_FLOAT, 1000, 0, FLT_MAX, 0x84},
      {"vehSubmarineFwdCollMaxAngAccel", DVAR_TYPE_FLOAT, 200, 0, FLT_MAX, 0x84},
      {"vehSubmarineFwdCollMaxAccel", DVAR_TYPE_FLOAT, 100, 0, FLT_MAX, 0x84},
      {"vehSubmarineMaxFwdVelRef", DVAR_TYPE_FLOAT, 500, 0, FLT_MAX, 0x84},
      {"vehSubmarineHorizControlGamma", DVAR_TYPE_FLOAT, 1, 0, 4, 0x84},
      {"vehSubmarineVertControlGamma", DVAR_TYPE_FLOAT, 1, 0, 4, 0x84},
      {"vehSubmarineBodyRelRotation", DVAR_TYPE_INT, 1, 0, 7, 0xC4},
      {"vehSubmarineRollDrivenYaw", DVAR_TYPE_FLOAT, 0, 0, FLT_MAX, 0xC4},
      {"vehUGVWheelInfluence", DVAR_TYPE_FLOAT, 0.3f, 0, 1, 0xC4},
      {"vehUGVPitchTrack", DVAR_TYPE_FLOAT, 6, 0, 100, 0xC4},
      {"vehUGVRollTrack", DVAR_TYPE_FLOAT, 6, 0, 100, 0xC4},
  };
  // Expected values are compared field by field, so one run reports every wrong field of a
  // setting. The trace adds the setting's name to each failure, since the line number alone would
  // not tell the rows apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Dvar* dvar = Dvar_Find(c.name);
    // A missing name has to end the test here, because the checks below dereference the pointer.
    // The rows after it then go unchecked until the name is found.
    ASSERT_NE(dvar, nullptr);
    EXPECT_EQ(dvar->type, c.type);
    EXPECT_EQ(dvar->flags, c.flags);
    // The row's type picks which member of the value and of the domain is read.
    // vehSubmarineControls, for example, is compared as the integers 0, 0 and 2, while
    // vehUGVPitchTrack is compared as the floats 6, 0 and 100.
    if (c.type == DVAR_TYPE_INT) {
      EXPECT_EQ(dvar->current.integer, static_cast<int32_t>(c.value));
      EXPECT_EQ(dvar->domain.integer.min, static_cast<int32_t>(c.min));
      EXPECT_EQ(dvar->domain.integer.max, static_cast<int32_t>(c.max));
    } else {
      EXPECT_FLOAT_EQ(dvar->current.value, static_cast<float>(c.value));
      EXPECT_FLOAT_EQ(dvar->domain.value.min, static_cast<float>(c.min));
      EXPECT_FLOAT_EQ(dvar->domain.value.max, static_cast<float>(c.max));
    }
  }
  // Switches have no minimum or maximum, so they get a smaller table, and the type is checked as a
  // constant instead of per row.
  const struct {
    const char* name;
    bool value;
    uint32_t flags;
  } switches[] = {
      {"vehHelicopterScaleMovement", true, 0x84},
      {"vehHelicopterSoftCollisions", false, 0xC4},
      {"vehHelicopterInvertUpDown", false, 0xC4},
      {"vehHelicopterHeadSwayDontSwayTheTurret", true, 0xC4},
      {"vehDroneDebugDrawPath", false, 0xC4},
      {"vehSubmarineInvertUpDown", false, 0xC4},
      {"vehSubmarineAllowInSolid", false, 0xC4},
  };
  for (const auto& c : switches) {
    SCOPED_TRACE(c.name);
    const Dvar* dvar = Dvar_Find(c.name);
    ASSERT_NE(dvar, nullptr);
    EXPECT_EQ(dvar->type, DVAR_TYPE_BOOL);
    // The stored value is reduced to true or false first, so any nonzero value counts as on.
    EXPECT_EQ(dvar->current.enabled != 0, c.value);
    EXPECT_EQ(dvar->flags, c.flags);
  }
}

TEST_F(VehicleDvars, TheCameraModeStartsInThirdPerson) {
  ASSERT_NE(vehCam_mode, nullptr);
  EXPECT_EQ(vehCam_mode->type, DVAR_TYPE_ENUM);
  // The current value of an enum setting is an index into its list of strings, so 1 selects the
  // entry compared below.
  EXPECT_EQ(vehCam_mode->current.integer, 1);
  // Must hold before strings[1] is read, hence an assertion that stops the test. It also pins the
  // list at three modes, so adding one means updating this number.
  ASSERT_EQ(vehCam_mode->domain.enumeration.stringCount, 3);
  EXPECT_STREQ(vehCam_mode->domain.enumeration.strings[1], "third_person");
  // The whole word is compared: unlike the table settings, which carry 0x84 or 0xC4, this one has
  // neither the 0x80 nor the 0x40 bit.
  EXPECT_EQ(vehCam_mode->flags, 0x4u);
}

TEST_F(VehicleDvars, BothYawRateDefinitionsShareOneValue) {
  // Compares addresses, not values: the global must point at the very entry the registry returns
  // for the name. Two separate entries with equal defaults would fail here.
  EXPECT_EQ(vehHelicopterMaxYawRate, Dvar_Find("vehHelicopterMaxYawRate"));
  Dvar_SetFloat(vehHelicopterMaxYawRate, 75.0f);
  // 75 differs both from the default of 120 and from the 0 passed as second argument, so the check
  // passes only if the written value is what comes back.
  EXPECT_FLOAT_EQ(VEH_DvarFloat(vehHelicopterMaxYawRate, 0.0f), 75.0f);
}

}  // namespace
