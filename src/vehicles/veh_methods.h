/*
 * Declares what the script system and the rest of the game call on vehicles: plain C++ helpers
 * that work on instances and entities, script methods, and free script functions. The methods
 * share one signature, a packed reference in and nothing out, so arguments and results have to
 * travel by way of the script machine and not through the C++ call. The free functions act on no
 * object and so take no reference. A spawner is an ordinary entity whose words carry its state
 * between VEH_MakeSpawner and VEH_SpawnFromSpawner, so the word indices below are a contract
 * between the two.
 */
#pragma once
// The vehicle script methods (known to scripts by id only) and the vehicle spawners.
#include <cstdint>

#include "script/scr_string.h"

// Forward declarations are enough because only pointers to these types appear here; code that
// reads their members needs the full headers.
struct gentity;
struct VehicleInstance;

// A spawner keeps its last spawn time and its definition slot in its entity words.
constexpr int32_t VEH_SPAWNER_WORD_SPARE = 0;
// A spawn time kept on the entity is what lets a second request in the same frame be told from the
// first.
constexpr int32_t VEH_SPAWNER_WORD_LAST_SPAWN = 1;
// Holds a slot number and not the name that VEH_MakeSpawner receives.
constexpr int32_t VEH_SPAWNER_WORD_DEF = 2;

void VEH_Teleport(VehicleInstance* veh, const float* origin, const float* angles);
void VEH_MakeSpawner(gentity* ent, const char* defName);
// The new vehicle, or null when the spawner already spawned in this frame.
gentity* VEH_SpawnFromSpawner(gentity* spawner, ScrStringId targetname, gentity* owner);

// From here to VehicleSetBotAim the signature stays the same, so the methods can sit in one table
// of function pointers.
void VehicleTeleport(uint32_t ref);
void VehicleTeleportToNode(uint32_t ref);
void VehicleGetNodePlacement(uint32_t ref);
void VehicleStartPath(uint32_t ref);
void VehicleAttachPath(uint32_t ref);
void VehicleSetWaitSpeed(uint32_t ref);
void VehicleDoDamage(uint32_t ref);
void VehicleSetSpeed(uint32_t ref);
void VehicleSetSpeedNow(uint32_t ref);
void VehicleRotateToYaw(uint32_t ref);
void VehicleGetSpeedMph(uint32_t ref);
void VehicleGetVelocity(uint32_t ref);
void VehicleGetBodyVelocity(uint32_t ref);
void VehicleGetSteering(uint32_t ref);
void VehicleGetThrottle(uint32_t ref);
void VehicleSetEntityFlag20(uint32_t ref);
void VehicleClearEntityFlag20(uint32_t ref);
void VehicleGetGoalSpeedMph(uint32_t ref);
void VehicleSetAccel(uint32_t ref);
void VehicleSetDecel(uint32_t ref);
void VehicleResumeSpeed(uint32_t ref);
void HeliSetYawSpeed(uint32_t ref);
void HeliSetTurningAbility(uint32_t ref);
void HeliSetMaxTilt(uint32_t ref);
void HeliSetFullTiltSpeed(uint32_t ref);
void HeliSetTurnBrake(uint32_t ref);
void HeliSetHoverJitter(uint32_t ref);
void HeliSetHover(uint32_t ref);
void VehicleJolt(uint32_t ref);
void VehicleFree(uint32_t ref);
void VehicleGetWheelSurface(uint32_t ref);
void VehicleGetDriver(uint32_t ref);
void HeliFollowPlayer(uint32_t ref);
void VehicleSetLabels(uint32_t ref);
void VehicleSetTeam(uint32_t ref);
void HeliSetNearGoalDistance(uint32_t ref);
void HeliSetGoal(uint32_t ref);
void HeliSetGoalYaw(uint32_t ref);
void HeliClearGoalYaw(uint32_t ref);
void HeliSetTargetYaw(uint32_t ref);
void HeliClearTargetYaw(uint32_t ref);
void HeliSetGoalEx(uint32_t ref);
void VehicleAimTurretAtPos(uint32_t ref);
void VehicleAimTurretAtEntity(uint32_t ref);
void VehicleClearTurretAim(uint32_t ref);
void VehicleCanTurretTarget(uint32_t ref);
void VehicleSetLookAtEntity(uint32_t ref);
void VehicleClearLookAtEntity(uint32_t ref);
void VehicleSetTurretWeapon(uint32_t ref);
void VehicleFireTurret(uint32_t ref);
void VehicleUse(uint32_t ref);
void VehicleUnlinkPlayer(uint32_t ref);
void VehicleTurretReady(uint32_t ref);
void VehicleDriveTo(uint32_t ref);
void VehicleSpawnFromSpawner(uint32_t ref);
void VehicleIsPhysics(uint32_t ref);
void VehicleDetachPhysics(uint32_t ref);
void VehicleLaunch(uint32_t ref);
void VehicleSetPhysicsHold(uint32_t ref);
void VehicleClearPhysicsHold(uint32_t ref);
void VehicleSetForwardSpeed(uint32_t ref);
void VehicleSetPlanarVelocity(uint32_t ref);
void VehicleSetBotAim(uint32_t ref);

// The vehicle functions.
void GetVehicleNodeByKey();
void GetVehicleNodeArrayByKey();
void GetAllVehicleNodes();
void GetVehicleCount();
void PrecacheVehicleDef();
void SpawnScriptVehicle();
void GetVehicleArray();
void GetVehicleSpawnerArray();
void GScr_SpawnHelicopter();
