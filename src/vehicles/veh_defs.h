#pragma once
// The level's vehicle definitions: 32 slots tied to the vehicle config strings, and the torque
// curve of each physics-driven definition.
#include <cstdint>

#include "core/graph_float.h"
#include "database/assets/vehicle_def.h"

struct gentity;
struct VehicleMoveDef;

constexpr int32_t VEH_DEF_SLOT_COUNT = 32;
constexpr int32_t VEH_CONFIGSTRING_BASE = 2124;  // slot n is config string 2124 + n
constexpr float VEH_TORQUE_CURVE_SCALE = 80.0f;
constexpr const char* VEH_DEFAULT_NAME = "defaultvehicle";

extern VehicleDef* g_vehicleDefs[VEH_DEF_SLOT_COUNT];
extern GraphFloat g_vehicleTorqueCurves[VEH_DEF_SLOT_COUNT];

const VehicleDef* VEH_RegisterDef(const char* name, int32_t slot);
int32_t VEH_RegisterDefByName(const char* name);
void VEH_RegisterPrecachedDef(int32_t configstringIndex, const char* name);
VehicleDef* VEH_GetDefByIndex(int32_t slot);
void VEH_ClearDefTable();
void VEH_RebuildDefTable();
bool VEH_HasTurretWeapon(const gentity* vehicle);
int32_t VEH_UsesCameraTag(const gentity* vehicle);
void VEH_InitLevelDefs();
// The torque-curve path of a physics name, or false when the name is not a plain relative
// name that fits the path buffer.
bool VEH_TorqueCurvePath(const char* curveName, char* out, int32_t size);
// The riding movement's view of a definition slot (null for an empty slot).
const VehicleMoveDef* VEH_GetMoveDef(int32_t slot);
// Installs the server row of the riding movement's vehicle callbacks.
void VEH_InstallRideCallbacks();
