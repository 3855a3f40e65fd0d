// Vehicle definitions: the slot table filled from the vehicle config strings, torque curves,
// and the riding movement's per-slot view of a definition.
#include "vehicles/veh_defs.h"

#include <cstdio>
#include <cstring>

#include "core/error.h"
#include "core/dvar.h"
#include "database/asset_hash.h"
#include "database/assets/weapons.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/player_state.h"
#include "game/shared/vehicles/bg_vehicle.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_weapon_names.h"
#include "net/net_const_strings.h"
#include "server/sv_local.h"
#include "vehicles/veh_instance.h"

VehicleDef* g_vehicleDefs[VEH_DEF_SLOT_COUNT];
GraphFloat g_vehicleTorqueCurves[VEH_DEF_SLOT_COUNT];

namespace {

VehicleMoveDef s_moveDefs[VEH_DEF_SLOT_COUNT];

void RaiseNonPrecached(const char* name) {
  Com_RaiseError(ERR_DROP, "\x1fNon-precached vehicle '%s' (net const strings are enforced)", name ? name : "");
}

}  // namespace

bool VEH_TorqueCurvePath(const char* curveName, char* out, int32_t size) {
  if (!curveName || !curveName[0]) return false;
  // The name comes from a data file: it must stay below the vehicle folder.
  if (curveName[0] == '/' || curveName[0] == '\\' || std::strchr(curveName, ':') || std::strstr(curveName, ".."))
    return false;
  const int32_t n = std::snprintf(out, static_cast<size_t>(size), "vehicle/%s", curveName);
  return n > 0 && n < size;
}

const VehicleDef* VEH_RegisterDef(const char* name, int32_t slot) {
  VehicleDef* def = DB_FindAssetHeader(ASSET_TYPE_VEHICLE, name, 1).vehDef;
  if (!def) return nullptr;
  if (def->turretWeapon && def->turretWeapon->name) G_WeaponIndexFromName(def->turretWeapon->name);
  if (def->phys.physicsEnabled && slot >= 0 && slot < VEH_DEF_SLOT_COUNT) {
    char path[256];
    // A name that is not plain counts as a missing curve: the loader's own error.
    if (!VEH_TorqueCurvePath(def->phys.curveName, path, sizeof(path))) std::snprintf(path, sizeof(path), "vehicle/");
    GraphFloat_Load(&g_vehicleTorqueCurves[slot], path, VEH_TORQUE_CURVE_SCALE);
  }
  return def;
}

int32_t VEH_RegisterDefByName(const char* name) {
  const int32_t slot = G_VehicleDefIndex(name);
  if (!slot) RaiseNonPrecached(name);
  if (!g_vehicleDefs[slot]) g_vehicleDefs[slot] = const_cast<VehicleDef*>(VEH_RegisterDef(name, slot));
  return slot;
}

void VEH_RegisterPrecachedDef(int32_t, const char* name) { VEH_RegisterDefByName(name); }

VehicleDef* VEH_GetDefByIndex(int32_t slot) {
  // An instance without a definition carries -1.
  return slot >= 0 && slot < VEH_DEF_SLOT_COUNT ? g_vehicleDefs[slot] : nullptr;
}

void VEH_ClearDefTable() {
  for (VehicleDef*& def : g_vehicleDefs) def = nullptr;
}

void VEH_RebuildDefTable() {
  for (int32_t slot = 1; slot < VEH_DEF_SLOT_COUNT; ++slot) {
    char name[64];
    SV_GetConfigstring(VEH_CONFIGSTRING_BASE + slot, name, sizeof(name));
    g_vehicleDefs[slot] = name[0] ? const_cast<VehicleDef*>(VEH_RegisterDef(name, slot)) : nullptr;
  }
}

bool VEH_HasTurretWeapon(const gentity* vehicle) {
  const VehicleDef* def = VEH_EntityDef(vehicle);
  return def && def->turretWeapon;
}

int32_t VEH_UsesCameraTag(const gentity* vehicle) {
  const VehicleDef* def = VEH_EntityDef(vehicle);
  return def ? def->viewFromCameraTag : 0;
}

void VEH_InitLevelDefs() {
  // A level that precaches no vehicle at all has no vehicle config strings to hold the default.
  if (NCS_GetCategoryCount(NCS_CAT_VEHICLE) == 0) return;
  VEH_RegisterDefByName(VEH_DEFAULT_NAME);
  G_ModelIndex(VEH_DEFAULT_NAME);
  NCS_ForEachVehicleString([](int32_t index, const char* text, void*) { VEH_RegisterPrecachedDef(index, text); },
                           nullptr);
}

const VehicleMoveDef* VEH_GetMoveDef(int32_t slot) {
  if (slot < 0 || slot >= VEH_DEF_SLOT_COUNT) return nullptr;
  const VehicleDef* def = g_vehicleDefs[slot];
  if (!def) return nullptr;
  VehicleMoveDef& m = s_moveDefs[slot];
  m = VehicleMoveDef{};
  m.type = def->type;
  m.groundSpeed = def->topSpeed;
  m.groundAccel = def->maxAccel;
  m.turnRate = def->maxYawRate;
  m.brakeFactor = 1.0f;
  m.wheelTolerance = def->suspensionTravel;
  // The riding box: the moving vehicle's own box when one is spawned with this definition; a
  // helicopter's cube is the one its own moves trace.
  for (const VehicleInstance& veh : g_vehicleInstances) {
    if (veh.entity && veh.defIndex == slot) {
      m.boxHalfWidth = veh.entity->world.box.halfSize[1];
      m.boxHalfHeight = veh.entity->world.box.halfSize[2];
      m.collisionRadius = veh.moveBounds[3];
      break;
    }
  }
  m.maxSpeed = def->topSpeed / VEH_MPH;
  m.maxAccel = def->maxAccel / VEH_MPH;
  m.maxYawRate = def->maxYawRate;
  m.maxYawAccel = def->maxYawAccel;
  m.maxPitch = def->maxBodyPitch;
  m.maxRoll = def->maxBodyRoll;
  m.lookaheadTime = def->cameraLookahead > 0.0f ? 1.0f : 0.0f;
  m.turretWeapon = def->turretWeapon && def->turretWeapon->name
                       ? static_cast<int32_t>(G_WeaponIndexFromName(def->turretWeapon->name))
                       : 0;
  // Four positive degrees in the arcs' order: the movement clamps the yaw to [-right, left] and
  // the pitch to [-top, bottom].
  m.turretYawLimitA = def->turretLeftArc;
  m.turretYawLimitB = def->turretRightArc;
  m.turretPitchLimitA = def->turretTopArc;
  m.turretPitchLimitB = def->turretBottomArc;
  m.turretTurnRate = def->turretRotateRate;
  return &m;
}

namespace {

const VehicleInstance* RiddenRecord(const PlayerState* ps) {
  if (!ps || ps->vehicleEnt < 0 || ps->vehicleEnt >= ENTITY_COUNT) return nullptr;
  return g_entities[ps->vehicleEnt].vehicleInstance;
}

const VehicleMoveDef* RiddenDef(const PlayerState* ps) {
  const VehicleInstance* veh = RiddenRecord(ps);
  return veh ? VEH_GetMoveDef(veh->defIndex) : nullptr;
}

// Movement tag kinds 4, 5 and 6 are the barrel, the turret and the turret base.
int32_t RiddenBone(const PlayerState* ps, int32_t kind) {
  const VehicleInstance* veh = RiddenRecord(ps);
  if (!veh) return -1;
  int32_t slot = kind;
  if (kind == VEH_TAG_BARREL) slot = VEH_SLOT_BARREL;
  else if (kind == VEH_TAG_TURRET) slot = VEH_SLOT_TURRET;
  else if (kind == VEH_TAG_TURRET_BASE) slot = VEH_SLOT_TURRET_BASE;
  if (slot < 0 || slot >= VEH_SLOT_COUNT) return -1;
  return veh->tagBones[slot];
}

bool RiddenTag(const PlayerState* ps, int32_t bone, float axis[3][3], float* origin) {
  const VehicleInstance* veh = RiddenRecord(ps);
  if (!veh || bone < 0) return false;
  G_EntityBoneTransform(veh->entity, bone, axis, origin);
  return true;
}

}  // namespace

void VEH_InstallRideCallbacks() {
  VehicleSideCallbacks& row = g_vehicleSideCallbacks[PMOVE_SIDE_SERVER];
  row.vehicleDef = RiddenDef;
  row.boneIndex = RiddenBone;
  row.tagTransform = RiddenTag;
}
