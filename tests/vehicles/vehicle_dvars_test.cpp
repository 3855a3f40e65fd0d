// The vehicle settings: the camera mode, ranges and flag words, and the one dvar behind both
// definitions of the helicopter's yaw rate.
#include <cfloat>
#include <cstring>

#include "common/error_trap.h"
#include "core/dvar.h"
#include "vehicle_fixture.h"
#include "vehicles/veh_dvars.h"

namespace {

class VehicleDvars : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    vehtest::ResetVehicleDvars();
    const int32_t before = Dvar_GetCount();
    VEH_DefineDvars();
    added_ = Dvar_GetCount() - before;
  }
  void TearDown() override {
    vehtest::ResetVehicleDvars();
    ErrorTrapFixture::TearDown();
  }
  int32_t added_ = 0;
};

TEST_F(VehicleDvars, EightyDefinitionsMakeSeventyNineSettings) { EXPECT_EQ(added_, 79); }

TEST_F(VehicleDvars, SettingsHaveTheirDefaultsRangesAndFlags) {
  struct Case {
    const char* name;
    DvarType type;
    double value;
    double min;
    double max;
    uint32_t flags;
  };
  const Case cases[] = {
      {"veh_aiOverSteerScale", DVAR_TYPE_FLOAT, 1, 0, FLT_MAX, 0x84},
      {"vehHelicopterMaxSpeed", DVAR_TYPE_FLOAT, 150, 0.01f, FLT_MAX, 0xC4},
      {"vehHelicopterMaxYawRate", DVAR_TYPE_FLOAT, 120, 0.01f, FLT_MAX, 0xC4},
      {"vehHelicopterRightStickDeadzone", DVAR_TYPE_FLOAT, 0.3f, 0.01f, 1, 0xC4},
      {"vehHelicopterPitchOffset", DVAR_TYPE_FLOAT, 0, -180, 180, 0xC4},
      {"vehHelicopterJitterJerkyness", DVAR_TYPE_FLOAT, 0.3f, 0.0001f, FLT_MAX, 0xC4},
      {"vehSubmarineMinVelNoRestore", DVAR_TYPE_FLOAT, 5, 0, 1000, 0xC4},
      {"vehSubmarineControls", DVAR_TYPE_INT, 0, 0, 2, 0xC4},
      {"vehSubmarineBodyRelRotation", DVAR_TYPE_INT, 1, 0, 7, 0xC4},
      {"vehSubmarineHorizControlGamma", DVAR_TYPE_FLOAT, 1, 0, 4, 0x84},
      {"vehUGVRollTrack", DVAR_TYPE_FLOAT, 6, 0, 100, 0xC4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Dvar* dvar = Dvar_Find(c.name);
    ASSERT_NE(dvar, nullptr);
    EXPECT_EQ(dvar->type, c.type);
    EXPECT_EQ(dvar->flags, c.flags);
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
  const Dvar* scale = Dvar_Find("vehHelicopterScaleMovement");
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(scale->type, DVAR_TYPE_BOOL);
  EXPECT_EQ(scale->current.enabled, 1);
}

TEST_F(VehicleDvars, TheCameraModeStartsInThirdPerson) {
  ASSERT_NE(vehCam_mode, nullptr);
  EXPECT_EQ(vehCam_mode->type, DVAR_TYPE_ENUM);
  EXPECT_EQ(vehCam_mode->current.integer, 1);
  ASSERT_EQ(vehCam_mode->domain.enumeration.stringCount, 3);
  EXPECT_STREQ(vehCam_mode->domain.enumeration.strings[1], "third_person");
  EXPECT_EQ(vehCam_mode->flags, 0x4u);
}

TEST_F(VehicleDvars, BothYawRateDefinitionsShareOneValue) {
  EXPECT_EQ(vehHelicopterMaxYawRate, Dvar_Find("vehHelicopterMaxYawRate"));
  Dvar_SetFloat(vehHelicopterMaxYawRate, 75.0f);
  EXPECT_FLOAT_EQ(VEH_DvarFloat(vehHelicopterMaxYawRate, 0.0f), 75.0f);
}

}  // namespace
