#pragma once
// Player seats: who drives a vehicle, entering and leaving, and the views of riders.
#include <cstdint>

struct gentity;
struct UserCmd;
struct VehicleInstance;

// The entity's remote controller, else its owner; null when nobody drives.
gentity* VEH_Driver(const gentity* vehicle);
gentity* VEH_Owner(const gentity* vehicle);
gentity* VEH_RemoteController(const gentity* vehicle);
// The current command of a client or agent driver (null for other entities).
const UserCmd* VEH_CurrentCmd(const gentity* player);
// The driver's view angles.
const float* VEH_ViewAngles(const gentity* player);
// The client flags word that blocks driving input (0xc00) and turret fire.
uint32_t VEH_DriverBlockFlags(const gentity* player);

bool VEH_CanPlayerEnter(const gentity* vehicle, const gentity* player);
// Seats the player as the vehicle's driver; false when a check refuses.
bool VEH_EnterSeat(gentity* vehicle, gentity* player);
void VEH_LeaveSeat(gentity* vehicle);
void VEH_UnlinkPlayer(VehicleInstance* veh);

struct GameClient;
void VEH_LinkCommonChecks(gentity* vehicle, gentity* player);
void VEH_LinkPlayer(gentity* vehicle, gentity* player);
void VEH_LinkPlayerNoSeat(gentity* vehicle, gentity* player);
void VEH_BeginRemoteControl(gentity* vehicle);
void VEH_EndRemoteControl(gentity* vehicle);
void VEH_UnlinkPlayerFrom(gentity* vehicle, gentity* player);
gentity* VEH_GetUsableVehicleOfPlayer(const gentity* player);
bool VEH_CanPlayerUse(const gentity* vehicle, const gentity* player);
void VEH_GetSeatEyePoint(gentity* vehicle, float* out);
struct PlayerState;
void VEH_GetDriverViewOrigin(const GameClient* client, float* out);
void VEH_GetDriverViewOrigin(const PlayerState* ps, float* out);
// The player-state link word naming the player's aim marker entity (0 or 2047: none).
constexpr int32_t PS_LINK_AIM_MARKER_ENT = 6;
// Places the player's aim marker entity where the driver's view meets the world.
void VEH_UpdateAimMarker(GameClient* client, int32_t markerEntity);
