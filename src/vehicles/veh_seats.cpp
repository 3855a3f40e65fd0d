// Player seats: entering and leaving the seat, the seatless controller link and remote
// control, the checks, and the eye and view points of riders.
#include "vehicles/veh_seats.h"

#include <cmath>
#include <cstring>

#include "ai/bots/agent.h"
#include "core/error.h"
#include "core/math.h"
#include "game/players/p_client_life.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_rules.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_tag_link.h"
#include "game/world/g_trace.h"
#include "script/scr_vm.h"
#include "server/sv_world.h"
#include "vehicles/veh_defs.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_script.h"
#include "vehicles/veh_seat_views.h"

namespace {

// Seats a player in a vehicle, lets him out again, and works out where his eye and view sit.
// VEH_Use and VEH_EnterSeat lead through the quiet test VEH_CanPlayerEnter into VEH_LinkPlayer,
// which attaches the body to tag_player and records the pairing on both sides: owner handles, the
// in-vehicle flags and the player's useEnt. VEH_UnlinkPlayerFrom undoes that pairing, and also
// ends the seatless link, which joins the two by owner handles without attaching the body. The
// view functions start from the seat or camera tag, and the aim marker is traced from the point
// they give.
constexpr uint32_t kInVehicle = 0x200000;
// Three bits, tested together for non-zero, so one of them is enough to count as using a turret.
constexpr uint32_t kUsingTurret = 0x3800;
constexpr uint32_t kMayNotEnter = 0x800;
constexpr int32_t kSeatlessLink = 0x2000000;
// Equal in value to kInVehicle but tested in world.contents, a different word, so the two
// constants must not be swapped or merged.
constexpr int32_t kUsableContents = 0x200000;
constexpr uint32_t kRemoteClipBit = 0x10000;

PlayerState* StateOf(const gentity* player) { return player ? G_EntityClientOrAgent(player) : nullptr; }

ScrStringId TagId(const char* tag) { return ScrStr_FindText(tag); }

// The world transform of a named tag; false when the vehicle has no such tag.
bool TagTransform(gentity* vehicle, const char* tag, float axis[3][3], float* origin) {
  // An id of 0 means the tag's text is not a known script string; the transform is then not asked
  // for, and axis and origin must not be read after a false result.
  const ScrStringId id = TagId(tag);
  return id && G_EntityTagTransform(vehicle, id, axis, origin);
}

// The callers carry on as if the failed condition held, for example by dereferencing a player just
// tested for null, so they rely on this error not returning to them.
void Refuse(const char* message) { Com_RaiseError(ERR_DROP, "\x1f%s", message); }

// Drops the vehicle's target when it is the player now taking control, so that the vehicle does
// not keep aiming at its own driver. Another target stays as it is.
void ClearTurretTargetOn(VehicleInstance* veh, const gentity* player) {
  if (!veh->targetActive || veh->targetEnt != player->entityState.entityNum) return;
  veh->targetActive = 0;
  veh->targetEnt = NoEntityNumber;
  EntHandle_Set(&veh->targetHandle, nullptr);
}

// The argument is pushed after the name is known to exist. Returning later, between push and
// notify, would leave a value on the script stack that no notify consumes.
void PushPlayerNotify(gentity* vehicle, const char* name, gentity* player) {
  const ScrStringId id = ScrStr_FindText(name);
  if (!id) return;
  G_ScriptPushEntityOrUndefined(player);
  g_vehScriptCalls.notify(vehicle, id, 1);
}

}  // namespace

gentity* VEH_Owner(const gentity* vehicle) { return vehicle ? EntHandle_Get(&vehicle->ownerHandle) : nullptr; }
gentity* VEH_RemoteController(const gentity* vehicle) {
  return vehicle ? EntHandle_Get(&vehicle->kindData.occupant) : nullptr;
}
// A remote controller wins over the owner, so a vehicle with someone in its seat still obeys the
// player steering it from outside.
gentity* VEH_Driver(const gentity* vehicle) {
  gentity* remote = VEH_RemoteController(vehicle);
  return remote ? remote : VEH_Owner(vehicle);
}

// The pointer leads into the live client or agent record and is no copy, so its contents change
// when that record's command does.
const UserCmd* VEH_CurrentCmd(const gentity* player) {
  if (!player) return nullptr;
  if (player->gameClient) return &player->gameClient->session.currentCmd;
  if (player->agentRec) return &player->agentRec->cmd;
  return nullptr;
}

const float* VEH_ViewAngles(const gentity* player) {
  const PlayerState* ps = StateOf(player);
  return ps ? ps->viewAngles : nullptr;
}

uint32_t VEH_DriverBlockFlags(const gentity* player) {
  const PlayerState* ps = StateOf(player);
  return ps ? ps->moveFlags : 0;
}

// Tests the conditions that VEH_LinkCommonChecks raises errors for, but answers false instead.
// VEH_EnterSeat relies on this to refuse an ordinary player without dropping the game; a condition
// added there belongs here too.
bool VEH_CanPlayerEnter(const gentity* vehicle, const gentity* player) {
  const PlayerState* ps = StateOf(player);
  if (!ps || !vehicle->vehicleInstance) return false;
  if (ps->entityFlags & kInVehicle) return false;
  if (EntHandle_IsSet(&player->ownerHandle) || EntHandle_IsSet(&vehicle->ownerHandle)) return false;
  return vehicle->vehicleInstance->tagBones[VEH_SLOT_PLAYER] >= 0;
}

// The raising counterpart of VEH_CanPlayerEnter, run by both ways of linking before they change
// any state. The vehicle must have an instance. A player entity without player state skips the
// flag tests but still has its owner handle checked.
void VEH_LinkCommonChecks(gentity* vehicle, gentity* player) {
  PlayerState* ps = StateOf(player);
  if (ps && (ps->entityFlags & kInVehicle)) Refuse("VEH_LinkCommonChecks: Player is already using a vehicle\n");
  if (EntHandle_IsSet(&player->ownerHandle)) Refuse("VEH_LinkCommonChecks: Player already has an owner\n");
  if (EntHandle_IsSet(&vehicle->ownerHandle)) Refuse("VEH_LinkCommonChecks: Vehicle already has an owner\n");
  if (vehicle->vehicleInstance->tagBones[VEH_SLOT_PLAYER] < 0)
    Refuse("VEH_LinkCommonChecks: Trying to use vehicle without a bone [tag_player]\n");
  // A player on a turret is taken off it before he gets a vehicle. useEnt is range-checked first
  // because it indexes the entity array, and it must be read now, since VEH_LinkPlayer overwrites
  // it with the vehicle's number.
  if (ps && (ps->entityFlags & kUsingTurret) && ps->useEnt >= 0 && ps->useEnt < ENTITY_COUNT)
    G_TurretReleaseOwner(&g_entities[ps->useEnt]);
}

void VEH_LinkPlayer(gentity* vehicle, gentity* player) {
  VehicleInstance* veh = vehicle->vehicleInstance;
  const VehicleDef* def = VEH_DefOf(veh);
  VEH_LinkCommonChecks(vehicle, player);
  float axis[3][3], origin[3];
  // Without a usable tag transform the vehicle's own placement stands in for the seat, so axis and
  // origin are set in either case.
  if (!TagTransform(vehicle, "tag_player", axis, origin)) {
    Math_AnglesToAxis(vehicle->world.angles, axis);
    Math_Vec3Copy(vehicle->world.origin, origin);
  }
  // The centre of the view limits is the direction of the barrel if the vehicle has one, else that
  // of the seat. Roll is cleared, so a vehicle standing on a slope does not tilt the centre.
  float refAxis[3][3], refOrigin[3], ref[3];
  if (veh->tagBones[VEH_SLOT_BARREL] >= 0 && TagTransform(vehicle, "tag_barrel", refAxis, refOrigin))
    Math_AxisToAngles(refAxis, ref);
  else
    Math_AxisToAngles(axis, ref);
  ref[2] = 0.0f;
  // For these three types the view is set to zero angles and the player is not moved here; for the
  // others he is moved to the seat and keeps his view. Agents have no game client and skip both.
  if (def->type == VEH_BOAT || def->type == VEH_FREE_VIEW || def->type == VEH_SUBMARINE) {
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    if (player->gameClient) G_SetPlayerViewAngles(player, zero);
  } else if (player->gameClient) {
    G_SetPlayerOrigin(player, origin, false);
  }
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  // Both offsets are zero, so the body sits exactly on the tag with the tag's rotation.
  if (!G_EntityLinkToWithOffset(player, vehicle, TagId("tag_player"), zero, zero))
    Refuse("VEH_LinkPlayer: Cannot link to vehicle bone [tag_player]\n");
  ClearTurretTargetOn(veh, player);
  // Just an idle vehicle is handed to the player. One in another move mode keeps it, and the
  // matching test on leaving then leaves that mode alone as well.
  if (veh->moveMode == VEH_MOVE_IDLE) veh->moveMode = VEH_MOVE_PLAYER;
  vehicle->entityState.stateFlags |= kInVehicle;
  // The two handles point at each other and must be set and cleared as a pair: entering is refused
  // while either is set, and leaving checks that the player's handle names this vehicle.
  EntHandle_Set(&vehicle->ownerHandle, player);
  EntHandle_Set(&player->ownerHandle, vehicle);
  if (PlayerState* ps = StateOf(player)) {
    ps->entityFlags |= kInVehicle;
    ps->useEnt = vehicle->entityState.entityNum;
  }
  if (GameClient* client = player->gameClient) {
    // The seat link's own options, whatever an earlier script link left: the body on the seat
    // tag itself (not the eye, no collision move, the tag's rotation counts) and the view never
    // pinned to the tag. A physics-only vehicle turns the rider's view by the seat's turn since
    // the last frame (from no turn at first); on the others the link angles stay on the seat tag
    // and the view follows the seat only by the vehicle's own view follow.
    std::memset(client->frame.linkOptions, 0, sizeof(client->frame.linkOptions));
    client->playerState.controlFlags &= ~PLAYER_LINK_VIEW_LOCKED;
    client->frame.linkTagQuatValid = 0;
    if (def->type == VEH_PHYSICS_ONLY) {
      client->frame.linkViewFraction = 1.0f;
    } else {
      client->frame.linkOptions[2] = 1;
      client->frame.linkViewFraction = 0.0f;
    }
    // The limits are initialised and reset before their centre is set from ref.
    G_InitPlayerViewClamp(client);
    G_ResetPlayerViewClamp(&client->frame.viewClamp);
    VEH_SetViewClampCenter(client, ref);
  }
  PushPlayerNotify(vehicle, "vehicle_mount", player);
}

// Joins the two by owner handles while the body stays where it is. The player's own in-vehicle
// flag is not set, so VEH_Use does not treat him as seated, and his set owner handle makes
// VEH_CanPlayerEnter refuse him another vehicle. kSeatlessLink tells VEH_UnlinkPlayerFrom which
// way to undo this.
void VEH_LinkPlayerNoSeat(gentity* vehicle, gentity* player) {
  VehicleInstance* veh = vehicle->vehicleInstance;
  VEH_LinkCommonChecks(vehicle, player);
  vehicle->entityState.typeWords[VEH_ES_FLAGS] |= kSeatlessLink;
  ClearTurretTargetOn(veh, player);
  vehicle->entityState.stateFlags |= kInVehicle;
  EntHandle_Set(&vehicle->ownerHandle, player);
  EntHandle_Set(&player->ownerHandle, vehicle);
}

// Clears one bit of the clip mask while a player steers from outside; the mask given at spawn,
// 0x810211, becomes 0x800211. VEH_EndRemoteControl puts the bit back whatever the mask held
// before, and sets the mode to idle, not to an earlier mode.
void VEH_BeginRemoteControl(gentity* vehicle) {
  if (!vehicle->vehicleInstance) return;
  vehicle->vehicleInstance->moveMode = VEH_MOVE_PLAYER;
  vehicle->moveClipMask &= ~kRemoteClipBit;
}

void VEH_EndRemoteControl(gentity* vehicle) {
  if (!vehicle->vehicleInstance) return;
  vehicle->vehicleInstance->moveMode = VEH_MOVE_IDLE;
  vehicle->moveClipMask |= kRemoteClipBit;
}

// Ends one of three kinds of pairing, tested in this order: the seatless link, a rider whose
// player state names the vehicle in vehicleEnt, and the seat made by VEH_LinkPlayer. The first two
// return early because no body was attached by this code, so there is no exit point or dismount
// notify. A null player is accepted for the seatless link alone.
void VEH_UnlinkPlayerFrom(gentity* vehicle, gentity* player) {
  VehicleInstance* veh = vehicle->vehicleInstance;
  int32_t& flags = vehicle->entityState.typeWords[VEH_ES_FLAGS];
  if (flags & kSeatlessLink) {
    flags &= ~kSeatlessLink;
    EntHandle_Set(&vehicle->ownerHandle, nullptr);
    if (player) EntHandle_Set(&player->ownerHandle, nullptr);
    return;
  }
  PlayerState* ps = StateOf(player);
  if (ps && ps->vehicleEnt == vehicle->entityState.entityNum) {
    EntHandle_Set(&vehicle->ownerHandle, nullptr);
    ps->vehicleEnt = NoEntityNumber;
    return;
  }
  if (!player || !EntHandle_IsSet(&player->ownerHandle)) Refuse("VEH_UnlinkPlayer: Player doesn't have an owner\n");
  if (EntHandle_Get(&player->ownerHandle) != vehicle) Refuse("VEH_UnlinkPlayer: Vehicle is not player's owner\n");
  if (!ps || !(ps->entityFlags & kInVehicle)) Refuse("VEH_UnlinkPlayer: Player is not using a vehicle\n");
  // The body is detached before it is moved, since a linked entity takes its place from its
  // parent.
  G_EntityUnlinkIfLinked(player);
  float exitPoint[3];
  float axis[3][3];
  // The exit is tag_detach if the model has it. Otherwise it is the vehicle's origin raised by
  // moveBounds[2] + moveBounds[5]; values of 30 and 40 put the player 70 units above the origin.
  if (!(veh->tagBones[VEH_SLOT_DETACH] >= 0 && TagTransform(vehicle, "tag_detach", axis, exitPoint))) {
    Math_Vec3Copy(vehicle->world.origin, exitPoint);
    exitPoint[2] += veh->moveBounds[2] + veh->moveBounds[5];
  }
  if (veh->moveMode == VEH_MOVE_PLAYER) veh->moveMode = VEH_MOVE_IDLE;
  if (player->gameClient) {
    G_SetPlayerOrigin(player, exitPoint, false);
    // Pitch and yaw are kept so that he goes on looking the same way; roll picked up from the
    // vehicle is dropped.
    const float view[3] = {ps->viewAngles[0], ps->viewAngles[1], 0.0f};
    G_SetPlayerViewAngles(player, view);
  } else {
    G_SetEntityOrigin(player, exitPoint);
  }
  vehicle->world.angles[0] = 0.0f;
  vehicle->entityState.stateFlags &= ~kInVehicle;
  EntHandle_Set(&vehicle->ownerHandle, nullptr);
  EntHandle_Set(&player->ownerHandle, nullptr);
  // ps cannot be null here, as the check for the in-vehicle flag above has already refused that
  // case.
  ps->entityFlags &= ~kInVehicle;
  if (player->gameClient) player->gameClient->frame.linkViewFraction = 0.0f;
  ps->useEnt = NoEntityNumber;
  PushPlayerNotify(vehicle, "vehicle_dismount", player);
}

// Does nothing when the vehicle has no owner, so repeated calls do not reach the errors in
// VEH_UnlinkPlayerFrom.
void VEH_UnlinkPlayer(VehicleInstance* veh) {
  gentity* vehicle = veh->entity;
  gentity* owner = VEH_Owner(vehicle);
  if (!owner) return;
  VEH_UnlinkPlayerFrom(vehicle, owner);
}

bool VEH_EnterSeat(gentity* vehicle, gentity* player) {
  if (!VEH_CanPlayerEnter(vehicle, player)) return false;
  VEH_LinkPlayer(vehicle, player);
  return true;
}

void VEH_LeaveSeat(gentity* vehicle) {
  if (vehicle->vehicleInstance) VEH_UnlinkPlayer(vehicle->vehicleInstance);
}

// The use key works for clients, not agents, and toggles: a seated player gets out, another one
// gets in. The result of VEH_EnterSeat is dropped, so a taken seat simply has no effect.
void VEH_Use(gentity* vehicle, gentity* other, gentity*) {
  if (!other || !other->gameClient || !vehicle->vehicleInstance) return;
  const PlayerState* ps = &other->gameClient->playerState;
  if (ps->entityFlags & kInVehicle) {
    // Only the seated driver leaves through the use key; anyone else is refused quietly.
    if (EntHandle_Get(&other->ownerHandle) == vehicle) VEH_UnlinkPlayerFrom(vehicle, other);
    return;
  }
  if (ps->controlFlags & kMayNotEnter) return;
  VEH_EnterSeat(vehicle, other);
}

// Goes by the player's in-vehicle flag, so the controller of a seatless link gets null even though
// his owner handle names the vehicle.
gentity* VEH_GetUsableVehicleOfPlayer(const gentity* player) {
  const PlayerState* ps = StateOf(player);
  if (!ps || !(ps->entityFlags & kInVehicle)) return nullptr;
  gentity* vehicle = EntHandle_Get(&player->ownerHandle);
  if (!vehicle || !vehicle->vehicleInstance || !(vehicle->world.contents & kUsableContents)) return nullptr;
  return vehicle;
}

bool VEH_CanPlayerUse(const gentity* vehicle, const gentity* player) {
  if (!player->gameClient || !vehicle->vehicleInstance) return false;
  const PlayerState* ps = &player->gameClient->playerState;
  if ((ps->entityFlags & kInVehicle) || (ps->controlFlags & kMayNotEnter)) return false;
  if (EntHandle_IsSet(&player->ownerHandle) || EntHandle_IsSet(&vehicle->ownerHandle)) return false;
  // A speed of exactly 1 still passes and 1.5 does not; health 0 counts as destroyed.
  if (vehicle->vehicleInstance->speed > 1.0f || vehicle->health < 1) return false;
  return (vehicle->world.contents & kUsableContents) != 0;
}

// Gives the seat tag, or the vehicle's origin without one, unless the definition views from the
// camera tag. In that case tag_camera is used as it stands, and a model lacking it gets an eye
// built up from the seat.
void VEH_GetSeatEyePoint(gentity* vehicle, float* out) {
  const VehicleDef* def = VEH_EntityDef(vehicle);
  float axis[3][3], origin[3];
  if (!def || !def->viewFromCameraTag) {
    if (TagTransform(vehicle, "tag_player", axis, origin))
      Math_Vec3Copy(origin, out);
    else
      Math_Vec3Copy(vehicle->world.origin, out);
    return;
  }
  if (TagTransform(vehicle, "tag_camera", axis, origin)) {
    Math_Vec3Copy(origin, out);
    return;
  }
  if (!TagTransform(vehicle, "tag_player", axis, origin)) {
    Math_AnglesToAxis(vehicle->world.angles, axis);
    Math_Vec3Copy(vehicle->world.origin, origin);
  }
  // The standing view height goes along the seat's up axis, not the world's, so the eye leans with
  // the vehicle. With a height of 60 and an eyeOffset of (10, 0, 5), a level, unturned seat at the
  // origin gives (10, 0, 65).
  Math_Vec3MA(origin, static_cast<float>(BG_GetStandingViewHeight()), axis[2], origin);
  for (int32_t i = 0; i < 3; ++i)
    out[i] = origin[i] + axis[0][i] * def->eyeOffset[0] + axis[1][i] * def->eyeOffset[1] +
             axis[2][i] * def->eyeOffset[2];
}

void VEH_GetDriverViewOrigin(const GameClient* client, float* out) {
  VEH_GetDriverViewOrigin(&client->playerState, out);
}

void VEH_GetDriverViewOrigin(const PlayerState* ps, float* out) {
  // The range is tested before the number indexes the entities. A player who rides nothing, or an
  // entity without an instance, gets his own position. The later use of def depends on this
  // instance test.
  if (ps->vehicleEnt < 0 || ps->vehicleEnt >= ENTITY_COUNT || !g_entities[ps->vehicleEnt].vehicleInstance) {
    Math_Vec3Copy(ps->position, out);
    return;
  }
  gentity* vehicle = &g_entities[ps->vehicleEnt];
  const VehicleDef* def = VEH_EntityDef(vehicle);
  float eye[3];
  VEH_GetSeatEyePoint(vehicle, eye);
  Axis3 axis;
  Math_AnglesToAxis(vehicle->world.angles, axis);
  // This kind of view is placed by eyeOffset in the vehicle's frame and returned without a trace.
  if (def->viewFromCameraTag) {
    for (int32_t i = 0; i < 3; ++i)
      out[i] = eye[i] + axis[0][i] * def->eyeOffset[0] + axis[1][i] * def->eyeOffset[1] +
               axis[2][i] * def->eyeOffset[2];
    return;
  }
  // Selects the direction for the vertical part of cameraOffset: the vehicle's up in mode 1, the
  // up of the rider's view in mode 2, and the world's up otherwise. The other two parts follow the
  // vehicle in all modes.
  float up[3] = {0.0f, 0.0f, 1.0f};
  if (def->cameraOffsetMode == 1) {
    Math_Vec3Copy(axis[2], up);
  } else if (def->cameraOffsetMode == 2) {
    Axis3 view;
    Math_AnglesToAxis(ps->viewAngles, view);
    Math_Vec3Copy(view[2], up);
  }
  float point[3];
  for (int32_t i = 0; i < 3; ++i)
    point[i] = eye[i] + axis[0][i] * def->cameraOffset[0] + axis[1][i] * def->cameraOffset[1] +
               up[i] * def->cameraOffset[2];
  TraceResult tr;
  G_TraceWorldPoint(&tr, eye, point, ps->entityNumber, 0x2802211, nullptr);
  // The camera stops where the trace from the eye hits something, which keeps it out of walls. If
  // it should stand 200 units away and the fraction is 0.25, it ends 50 units from the eye.
  for (int32_t i = 0; i < 3; ++i) out[i] = eye[i] + (point[i] - eye[i]) * tr.fraction;
}

void VEH_UpdateAimMarker(GameClient* client, int32_t marker) {
  PlayerState* ps = &client->playerState;
  // The bounds shut out 0 and NoEntityNumber, both of which mean no marker, and also protect the
  // array index below.
  if (marker <= 0 || marker >= NoEntityNumber) return;
  gentity* ent = &g_entities[marker];
  if (!ent->isLive || ent->entityState.kind != ET_SCRIPTMOVER) return;
  float start[3], forward[3], end[3];
  VEH_GetDriverViewOrigin(client, start);
  Math_AnglesToVectors(ps->viewAngles, forward, nullptr, nullptr);
  Math_Vec3MA(start, 8192.0f, forward, end);
  TraceResult tr;
  G_TraceWorldPoint(&tr, start, end, ps->entityNumber, 0x280e831, nullptr);
  float point[3];
  // When the view starts inside something solid there is no useful hit, so the marker goes to the
  // view point itself. Otherwise the fraction scales the 8192 unit ray: 0.5 puts the marker 4096
  // units ahead.
  if (tr.startSolid || tr.allSolid)
    Math_Vec3Copy(start, point);
  else
    for (int32_t i = 0; i < 3; ++i) point[i] = start[i] + (end[i] - start[i]) * tr.fraction;
  Math_Vec3Copy(point, ent->world.origin);
  // The point is written to the trajectory as well as to the world origin, so that both agree.
  // Zero delta and times leave no motion from an earlier trajectory behind.
  Trajectory& pos = ent->entityState.positionTrajectory;
  pos.type = 1;
  pos.startTime = 0;
  pos.duration = 0;
  Math_Vec3Copy(point, pos.base);
  Math_Vec3Set(pos.delta, 0.0f, 0.0f, 0.0f);
}
