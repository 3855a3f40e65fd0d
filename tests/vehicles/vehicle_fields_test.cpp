// The eight vehicle fields read and written through their rows: conversions, the words of the
// direction and path-type fields, and the refusals.
#include <string>

#include "game/world/g_script_field_services.h"
#include "physics/phys_vehicle.h"
#include "script/scr_builtin.h"
#include "script/script_test_support.h"
#include "vehicle_fixture.h"

namespace vehtest {
namespace {

class VehicleFields : public VehicleFixture {
 protected:
  // Writes the value and returns the script errors it raised.
  static uint32_t Write(VehicleInstance* veh, int32_t row, ScrValue value) {
    const uint32_t before = Scr_GetScriptErrorCount();
    VEH_WriteField(veh, row, &value);
    Scr_Release(value);
    return Scr_GetScriptErrorCount() - before;
  }
  static std::string ReadText(VehicleInstance* veh, int32_t row) {
    ScrValue v;
    VEH_ReadField(veh, row, &v);
    std::string text = v.type == SCR_STRING ? ScrStr_ToText(v.u.stringValue) : "";
    Scr_Release(v);
    return text;
  }
  static float ReadFloat(VehicleInstance* veh, int32_t row) {
    ScrValue v;
    VEH_ReadField(veh, row, &v);
    EXPECT_EQ(v.type, SCR_FLOAT);
    return v.u.floatValue;
  }
};

enum Row { kSpeed, kPathSpeed, kTransmission, kPathDir, kPathType, kTopSpeed, kBrake, kThrottle };

TEST_F(VehicleFields, ReadsConvertAndWordsRoundTrip) {
  VehicleInstance* veh = Spawn("jeep", "veh_jeep")->vehicleInstance;
  veh->speed = 176.0f;
  veh->pathSpeed = 352.0f;
  EXPECT_FLOAT_EQ(ReadFloat(veh, kSpeed), 10.0f);
  EXPECT_FLOAT_EQ(ReadFloat(veh, kPathSpeed), 20.0f);
  EXPECT_EQ(ReadFloat(veh, kTopSpeed), 0.0f);  // no physics vehicle
  EXPECT_EQ(ReadText(veh, kTransmission), "forward");
  EXPECT_EQ(Write(veh, kTransmission, SvString("reverse")), 0u);
  EXPECT_EQ(veh->transmission, 1);
  EXPECT_EQ(ReadText(veh, kTransmission), "reverse");
  EXPECT_EQ(Write(veh, kPathDir, SvString("reverse")), 0u);
  EXPECT_EQ(ReadText(veh, kPathDir), "reverse");
  EXPECT_EQ(ReadText(veh, kPathType), "follow");
  veh->moveMode = VEH_MOVE_PATH_FOLLOW;
  EXPECT_EQ(Write(veh, kPathType, SvString("constrained")), 0u);
  EXPECT_EQ(veh->pathType, 1);
  EXPECT_EQ(veh->moveMode, VEH_MOVE_PATH_CONSTRAINED);
  EXPECT_EQ(ReadText(veh, kPathType), "constrained");
}

TEST_F(VehicleFields, RefusedWritesLeaveTheRecordAlone) {
  VehicleInstance* veh = Spawn("jeep", "veh_jeep")->vehicleInstance;
  veh->speed = 176.0f;
  struct Case {
    const char* what;
    int32_t row;
    ScrValue (*value)();
  };
  const Case cases[] = {
      {"the speed is read-only", kSpeed, [] { return SvFloat(5); }},
      {"the path speed is read-only", kPathSpeed, [] { return SvFloat(5); }},
      {"an unknown direction word", kTransmission, [] { return SvString("sideways"); }},
      {"a direction that is no text", kPathDir, [] { return SvInt(1); }},
      {"follow needs a physics vehicle", kPathType, [] { return SvString("follow"); }},
      {"an unknown path type", kPathType, [] { return SvString("rail"); }},
      {"top speed needs a physics vehicle", kTopSpeed, [] { return SvFloat(10); }},
      {"brake needs a physics vehicle", kBrake, [] { return SvFloat(0.5f); }},
      {"throttle needs a physics vehicle", kThrottle, [] { return SvFloat(0.5f); }},
  };
  const VehicleInstance before = *veh;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Write(veh, c.row, c.value()), 1u);
  }
  EXPECT_EQ(std::memcmp(&before, veh, sizeof(before)), 0);
}

// On a physics vehicle: "follow" turns a constrained path into the follow mode at full throttle;
// the brake takes 0..1 only; the throttle only in the follow mode; the top speed in mph is
// capped at the definition's limit.
TEST_F(VehicleFields, APhysicsVehicleFollowsItsPathBrakesAndThrottlesWithinTheirBounds) {
  // A physics vehicle record without a body: the fields read and write only its record.
  VehicleInstance* veh = Spawn("jeep", "veh_jeep")->vehicleInstance;
  VehiclePhysDef physDef = VEH_DefOf(veh)->phys;
  physDef.tuning[PVT_SPEED_CAP] = 440.0f;  // 25 mph
  PhysVehicle phys{};
  phys.def = &physDef;
  veh->physVehicle = &phys;
  veh->pathType = 1;
  veh->moveMode = VEH_MOVE_PATH_CONSTRAINED;
  veh->throttle = 0.25f;
  veh->brake = 0.5f;
  EXPECT_EQ(Write(veh, kThrottle, SvFloat(0.5f)), 1u) << "not in the follow mode";
  EXPECT_EQ(veh->throttle, 0.25f);
  EXPECT_EQ(Write(veh, kPathType, SvString("follow")), 0u);
  EXPECT_EQ(veh->pathType, 0);
  EXPECT_EQ(veh->moveMode, VEH_MOVE_PATH_FOLLOW);
  EXPECT_EQ(veh->throttle, 1.0f);
  EXPECT_EQ(veh->brake, 0.0f);
  EXPECT_EQ(Write(veh, kThrottle, SvFloat(0.5f)), 0u);
  EXPECT_EQ(veh->throttle, 0.5f);
  EXPECT_EQ(Write(veh, kThrottle, SvFloat(-0.1f)), 1u);
  EXPECT_EQ(Write(veh, kBrake, SvFloat(1.5f)), 1u);
  EXPECT_EQ(Write(veh, kBrake, SvFloat(-0.5f)), 1u);
  EXPECT_EQ(veh->brake, 0.0f);
  EXPECT_EQ(Write(veh, kBrake, SvFloat(1.0f)), 0u);
  EXPECT_EQ(veh->brake, 1.0f);
  EXPECT_EQ(Write(veh, kTopSpeed, SvFloat(10)), 0u);
  EXPECT_FLOAT_EQ(ReadFloat(veh, kTopSpeed), 10.0f);
  EXPECT_EQ(Write(veh, kTopSpeed, SvFloat(40)), 0u);
  EXPECT_FLOAT_EQ(ReadFloat(veh, kTopSpeed), 25.0f);
  EXPECT_EQ(Write(veh, kTopSpeed, SvFloat(-1)), 1u);
  veh->physVehicle = nullptr;
}

}  // namespace
}  // namespace vehtest
