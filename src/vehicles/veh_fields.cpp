// The vehicle entity fields: speeds in miles per hour, the transmission, path direction and
// path type as words, and the physics vehicle's top speed, brake and throttle.
#include <cstring>

#include "game/world/g_entity.h"
#include "game/world/g_script_field_services.h"
#include "game/world/g_script_fields.h"
#include "script/scr_builtin.h"
#include "script/scr_object_helpers.h"
#include "script/scr_objects.h"
#include "vehicles/veh_instance.h"

namespace {

// One mile per hour is 17.6 inches per second, and this is 1 / 17.6: a stored speed of 176 reads
// as 10 mph.
constexpr float kToMph = 0.056818184f;
// The inverse, for values coming from scripts: 60 mph is stored as 1056.
constexpr float kFromMph = 17.6f;

// A row's position is its identity: registration and the switches in VEH_ReadField and
// VEH_WriteField use the row number, so reordering the table means renumbering both switches.
struct VehicleFieldRow {
  uint16_t id;  // the field id scripts use: 0x8000 + row
  const char* name;
};
// Ids with (id >> 13) & 7 = 4 are routed to this table by the entity field code.
constexpr VehicleFieldRow VehicleFieldTable[] = {
    {0x8000, "veh_speed"},    {0x8001, "veh_pathspeed"}, {0x8002, "veh_transmission"}, {0x8003, "veh_pathdir"},
    {0x8004, "veh_pathtype"}, {0x8005, "veh_topspeed"},  {0x8006, "veh_brake"},        {0x8007, "veh_throttle"},
};
constexpr int32_t kFieldCount = 8;
// Adding a row without raising kFieldCount stops the build instead of leaving the field
// unregistered.
static_assert(sizeof(VehicleFieldTable) / sizeof(VehicleFieldTable[0]) == kFieldCount);
// Checks the routing bits on the first row: 0x8000 >> 13 is 4. The other ids differ only in their
// low three bits, so they share it.
static_assert(((VehicleFieldTable[0].id >> 13) & 7) == 4);

ScrValue Word(const char* text) { return Scr_MakeString(ScrStr_FromText(text, 0)); }

// The text of a string value, or null for other values.
const char* TextOf(const ScrValue* value) {
  return value->type == SCR_STRING ? ScrStr_ToText(value->u.stringValue) : nullptr;
}

// Accepts floats and integers only. On false, out is left untouched, so callers must test the
// result before using the number.
bool NumberOf(const ScrValue* value, float* out) {
  if (value->type == SCR_FLOAT) *out = value->u.floatValue;
  else if (value->type == SCR_INTEGER) *out = static_cast<float>(value->u.intValue);
  else return false;
  return true;
}

// "forward" 0, "reverse" 1, -1 for any other value.
int32_t Direction(const ScrValue* value) {
  // The comparison is case-sensitive, so "Forward" gives -1 just as a number does.
  const char* text = TextOf(value);
  if (!text) return -1;
  if (std::strcmp(text, "forward") == 0) return 0;
  if (std::strcmp(text, "reverse") == 0) return 1;
  return -1;
}

}  // namespace

void VEH_RegisterFields() {
  for (int32_t row = 0; row < kFieldCount; ++row)
    Scr_AddClassField(SOC_ENTITY, ScrStr_FromTextUser1(VehicleFieldTable[row].name),
                      ScrStr_Canonical(VehicleFieldTable[row].name),
                      static_cast<int32_t>(static_cast<uint32_t>(row) | FIELD_CLASS_VEHICLE));
}

// Starting from undefined means an unknown row reads as undefined and raises no error.
void VEH_ReadField(VehicleInstance* veh, int32_t row, ScrValue* out) {
  *out = Scr_MakeUndefined();
  switch (row) {
    case 0: *out = Scr_MakeFloat(veh->speed * kToMph); break;
    case 1: *out = Scr_MakeFloat(veh->pathSpeed * kToMph); break;
    case 2: *out = Word(veh->transmission ? "reverse" : "forward"); break;
    case 3: *out = Word(veh->pathDir ? "reverse" : "forward"); break;
    case 4: *out = Word(veh->pathType ? "constrained" : "follow"); break;
    // Without a physics vehicle the top speed reads as 0, although writing it is an error.
    case 5: *out = Scr_MakeFloat(veh->physVehicle ? PhysVeh_GetTopSpeed(veh->physVehicle) * kToMph : 0.0f); break;
    case 6: *out = Scr_MakeFloat(veh->brake); break;
    case 7: *out = Scr_MakeFloat(veh->throttle); break;
    default: break;
  }
}

// Each case checks its value before storing it, and a refused write raises a script error and
// returns with the record unchanged.
void VEH_WriteField(VehicleInstance* veh, int32_t row, const ScrValue* value) {
  float number = 0.0f;
  switch (row) {
    case 2:
    case 3: {
      const int32_t d = Direction(value);
      if (d < 0) {
        Scr_RaiseError();
        return;
      }
      (row == 2 ? veh->transmission : veh->pathDir) = d;
      return;
    }
    case 4: {
      const char* text = TextOf(value);
      if (text && std::strcmp(text, "constrained") == 0) {
        veh->pathType = 1;
        // The mode changes only if the vehicle is following a path now; in other modes just the
        // path type is remembered.
        if (veh->moveMode == VEH_MOVE_PATH_FOLLOW) veh->moveMode = VEH_MOVE_PATH_CONSTRAINED;
        return;
      }
      // "follow" is driven by physics, so it is refused without a physics vehicle, while
      // "constrained" is accepted either way.
      if (text && std::strcmp(text, "follow") == 0 && veh->physVehicle) {
        veh->pathType = 0;
        if (veh->moveMode == VEH_MOVE_PATH_CONSTRAINED) {
          veh->moveMode = VEH_MOVE_PATH_FOLLOW;
          // A vehicle released from the constrained mode starts with full throttle and no brake,
          // so an earlier brake value cannot hold it.
          veh->throttle = 1.0f;
          veh->brake = 0.0f;
        }
        return;
      }
      Scr_RaiseError();
      return;
    }
    case 5:
      // NumberOf has to run before the range test, which reads the number it fills in.
      if (!veh->physVehicle || !NumberOf(value, &number) || number < 0.0f) {
        Scr_RaiseError();
        return;
      }
      PhysVeh_SetTopSpeed(veh->physVehicle, number * kFromMph);
      return;
    case 6:
      // Both ends of 0 to 1 are allowed, and an integer 1 is stored as 1.0.
      if (!veh->physVehicle || !NumberOf(value, &number) || number < 0.0f || number > 1.0f) {
        Scr_RaiseError();
        return;
      }
      veh->brake = number;
      return;
    case 7:
      // Throttle can be set only while following a path, and unlike the brake it has no upper
      // limit.
      if (!veh->physVehicle || veh->moveMode != VEH_MOVE_PATH_FOLLOW || !NumberOf(value, &number) || number < 0.0f) {
        Scr_RaiseError();
        return;
      }
      veh->throttle = number;
      return;
    default:
      // The speeds are read-only.
      Scr_RaiseError();
      return;
  }
}
