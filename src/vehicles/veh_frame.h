#pragma once
// The vehicle frame: the handler table by type and move mode, the per-frame pass, the physics
// sub-step, the vehicle entity callbacks and the steps they share.
#include <cstdint>

struct gentity;
struct DObj;
struct VehicleInstance;
struct PhysBody;

using VehicleHandler = void (*)(VehicleInstance* veh);
constexpr int32_t VEH_HANDLER_SLOTS = 7;
extern const VehicleHandler VehicleTypeHandlers[9][VEH_HANDLER_SLOTS];
// The slot a move mode runs (6 idle for any mode outside 1..5).
int32_t VEH_HandlerSlot(int32_t moveMode);
void Com_EmptyHandler(VehicleInstance* veh);

void VEH_RunFrame();
// Puts the record's path cursor and motion block back to the copy taken when its turn began.
void VEH_RestoreFrameScratch(VehicleInstance* veh);
void VEH_PhysicsSubstep(float step);

void VEH_PathConstrainedFrame(VehicleInstance* veh);
void VEH_PathFollowFrame(VehicleInstance* veh);
void VEH_GoalDriveFrame(VehicleInstance* veh);
void VEH_PlayerDriveFrame(VehicleInstance* veh);
void VEH_IdleFrame(VehicleInstance* veh);
void VEH_StopMotion(VehicleInstance* veh);
void VEH_SetEntityPlacement(gentity* ent, const float* origin, const float* angles);
void VEH_UpdateCameraToggle(VehicleInstance* veh);
void VEH_UpdateKinematics(VehicleInstance* veh);
void VEH_UpdateBodyTilt(VehicleInstance* veh);
void VEH_UpdateSteerYaw(gentity* ent);
void VEH_SendWheelEvents(gentity* ent);
void VEH_UpdateBoatBounce(VehicleInstance* veh, float step);
void VEH_BoatSway(VehicleInstance* veh, float* restPitch, float* restRoll);
void VEH_StopOnVehicleOverlap(gentity* ent);
void VEH_NotifyWorldCollision(gentity* ent);

// Entity callbacks of the vehicle row.
void VEH_Think(gentity* ent);
void VEH_Touch(gentity* ent, gentity* other, int32_t touched);
void VEH_Use(gentity* ent, gentity* other, gentity* activator);
void VEH_Pain(gentity* ent, gentity* attacker, int32_t damage, const float* point, int32_t meansOfDeath,
              const float* direction, int32_t hitLocation, uint32_t weapon, bool alternate);
void VEH_Die(gentity* ent, gentity* inflictor, gentity* attacker, int32_t damage, int32_t meansOfDeath,
             uint32_t weapon, bool alternate, const float* direction, int32_t hitLocation, int32_t timeOffset);
void VEH_Controller(gentity* ent, uint32_t* boneMask);

// Kinematic movement.
void VEH_KinematicPlayerDrive(VehicleInstance* veh);
// Physics driving.
void VEH_PhysPlayerDrive(VehicleInstance* veh);
void VEH_PhysPathFollow(VehicleInstance* veh);
void VEH_PhysIdle(VehicleInstance* veh);
void VEH_PhysDriveToward(VehicleInstance* veh, const float* goal, float steerBias, float throttle, float reverse,
                         float brake);
// Seats.
void VEH_UnlinkPlayer(VehicleInstance* veh);
// Weapons and damage.
void VEH_UpdateTurretFire(VehicleInstance* veh);
void VEH_UpdateTurretAim(VehicleInstance* veh);
// Contact.
void VEH_TouchEntities(gentity* ent);

// Spawners (the script side's).
void VEH_SetupSpawner(gentity* ent, const char* defName);
