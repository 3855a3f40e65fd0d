// The vehicle script methods and the vehicle spawners. Every misuse is a script error without
// text; after one the method does nothing more, except where it stores a fallback value.
#include "vehicles/veh_methods.h"

#include <cmath>
#include <cstring>

#include "ai/nav/ai_ent_handle.h"
#include "collision/cm_trace.h"
#include "core/math.h"
#include "game/builtins/gscr_args.h"
#include "game/players/p_game_client.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_spread.h"
#include "game/shared/weapons/bg_weapon_timing.h"
#include "game/shared/bg_events.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_hit_locations.h"
#include "game/world/g_random.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_trace.h"
#include "game/world/g_bullet.h"
#include "game/world/g_level.h"
#include "game/world/g_weapon_fire.h"
#include "game/world/g_weapon_names.h"
#include "game/world/missiles/g_missile_spawn.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_vm.h"
#include "game/world/g_configstrings.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"
#include "vehicles/veh_defs.h"
#include "vehicles/veh_drone.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_heli.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_kinematic.h"
#include "vehicles/veh_path.h"
#include "vehicles/veh_script.h"
#include "vehicles/veh_seats.h"
#include "vehicles/veh_weapons.h"

// Of the common core (its header clashes with the collision one's surface constant).
const char* Com_SurfaceTypeName(int32_t type);

namespace {

// Carries out the script calls made on vehicle entities and turns spawner entities into vehicles.
// A handler gets an entity number, resolves it through Vehicle, Heli or Physics, reads its
// arguments by index and then answers a query or changes the VehicleInstance: speed and move mode,
// script speeds, path cursor, goal or turret target. Some calls build on earlier ones: a
// helicopter goal or follow needs script speeds set before it, and a path start without a node
// needs a cursor already on the path. Physics handlers pass their request straight to the physics
// vehicle.
constexpr float kFromMph = 17.6f;
// One mile per hour is 63360 inches in 3600 seconds, so 17.6 inches per second; this is the
// inverse. A script speed of 10 is kept as 176 and read back as 10.
constexpr float kToMph = 0.056818184f;
constexpr int32_t kFlag20 = 0x20;
constexpr uint32_t kInVehicle = 0x200000;
constexpr int32_t kSeatlessLink = 0x2000000;
constexpr uint32_t kTargetedFlag = 0x400;

// Scr_RaiseError comes back to its caller, so a check that fails has to leave the method by its
// own return, or store a fallback and go on.
bool Fail() {
  Scr_RaiseError();
  return false;
}

bool IsScriptVehicleClass(const gentity* ent) {
  const char* text = ScrStr_ToText(ent->code_classname);
  return text && std::strcmp(text, "script_vehicle") == 0;
}

// The entity check every method runs first.
VehicleInstance* Vehicle(uint32_t ref) {
  gentity* ent = G_EntityByNumberChecked(ref);
  if (!ent) return nullptr;
  // A spawner carries the same classname as a vehicle, so the kind is tested too; the instance
  // test covers an entity of that class without vehicle state.
  if (ent->entityState.kind == ET_VEHICLE_SPAWNER || !IsScriptVehicleClass(ent) || !ent->vehicleInstance) {
    Fail();
    return nullptr;
  }
  return ent->vehicleInstance;
}

// Vehicle has raised its own error when it gives null, so only a wrong type raises one here.
// Callers just return on null.
VehicleInstance* Heli(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (veh && VEH_DefOf(veh)->type != VEH_HELICOPTER) {
    Fail();
    return nullptr;
  }
  return veh;
}

// For methods that hand physVehicle on: a vehicle moved without physics has none, and is refused
// here so the callers need no test of their own.
VehicleInstance* Physics(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (veh && !veh->physVehicle) {
    Fail();
    return nullptr;
  }
  return veh;
}

// The name must go on after the prefix: "alt_" alone has four characters and is not an alternate
// weapon, "alt_x" is.
bool IsAltWeaponName(const char* name) {
  return std::strncmp(name, "none", 4) != 0 && std::strlen(name) > 4 && std::strncmp(name, "alt_", 4) == 0;
}

// Fails when the def's slot has no bone on this model, when the tag name is not a known string, or
// when the entity gives no transform. The outputs are usable only after a true result.
bool TagTransform(gentity* ent, int32_t slot, float axis[3][3], float* origin) {
  if (ent->vehicleInstance->tagBones[slot] < 0) return false;
  const ScrStringId tag = ScrStr_FindText(g_vehTagNames[slot]);
  return tag && G_EntityTagTransform(ent, tag, axis, origin);
}

// The new reference is taken before the old one is dropped. In the other order, storing the string
// a field already holds could free it in between. Zero means no string and is not counted.
void SetString(ScrStringId* field, ScrStringId value) {
  if (value) ScrStr_AddRef(value);
  if (*field) ScrStr_Release(*field);
  *field = value;
}

// The spawner's script-visible entity fields and its script variables.
void CopySpawnerFields(gentity* from, gentity* to) {
  SetString(&to->code_classname, from->code_classname);
  SetString(&to->classname, from->classname);
  SetString(&to->target, from->target);
  SetString(&to->targetname, from->targetname);
  SetString(&to->script_linkname, from->script_linkname);
  G_SetEntityOrigin(to, from->world.origin);
  G_SetEntityAngles(to, from->world.angles);
  // The model goes over by name, not by index, so that the setter does its own work for the new
  // entity; an index without a name leaves the model alone.
  if (const ScrStringId model = G_ModelNameForIndex(from->model)) G_SetEntityModelName(to, ScrStr_ToText(model));
  to->spawnflags = from->spawnflags;
  to->health = from->health;
  to->dmg = from->dmg;
  to->birthtime = from->birthtime;
  Math_Vec3Copy(from->kindData.slideVelocity, to->kindData.slideVelocity);
  Scr_CopyEntityFields(G_EntityNumber(from), G_EntityNumber(to), SCR_CLASS_ENTITY);
}

// An argument passed as undefined counts as left out, so a script can skip one in the middle and
// still give a later one.
bool Given(int32_t i) { return i < Scr_ArgCount() && Scr_ArgType(i) != SCR_UNDEFINED; }

gentity* ArgEntity(int32_t i) { return i < Scr_ArgCount() ? G_EntityFromScriptValue(Scr_ArgValue(i)) : nullptr; }

// Raises the error itself for a missing argument, a non-entity or an entity without a client, so
// callers only return on null.
gentity* ArgPlayer(int32_t i) {
  gentity* ent = ArgEntity(i);
  if (!ent || !ent->gameClient) {
    Fail();
    return nullptr;
  }
  return ent;
}

PlayerState* StateOf(gentity* player) {
  return player && player->gameClient ? &player->gameClient->playerState : nullptr;
}

void ReturnEntity(const gentity* ent) { Scr_ReturnEntityRef(G_EntityNumber(ent), SCR_CLASS_ENTITY); }

// Takes speed, acceleration and deceleration in miles per hour. With (30, 15) it stores 528 and
// 264, and a deceleration of 132, half the acceleration. Bad values raise an error but are
// replaced, so the three fields are usable afterwards in either case.
void SetScriptSpeed(VehicleInstance* veh) {
  veh->speedMode = 1;
  float speed = Scr_ArgFloat(0) * kFromMph;
  if (speed < 0.0f) {
    Fail();
    speed = 0.0f;
  }
  veh->scriptSpeed = speed;
  // Without the argument the acceleration of an earlier call stays, and is still checked below: on
  // a vehicle that never had one, the call raises an error and falls back to one mile per hour per
  // second.
  if (Given(1)) veh->scriptAccel = Scr_ArgFloat(1) * kFromMph;
  // Written as a negated comparison so that zero, negative values and NaN are all caught.
  if (!(veh->scriptAccel > 0.0f)) {
    Fail();
    veh->scriptAccel = kFromMph;
  }
  // A helicopter told to speed up gets no more acceleration than its wanted speed. From rest with
  // (10, 20) the speed is 176 and the acceleration drops from 352 to 176. This precedes the
  // deceleration, whose default then becomes 88.
  if (VEH_DefOf(veh)->type == VEH_HELICOPTER && veh->scriptSpeed > veh->speed && veh->scriptSpeed < veh->scriptAccel)
    veh->scriptAccel = veh->scriptSpeed;
  if (Given(2)) {
    veh->scriptDecel = Scr_ArgFloat(2) * kFromMph;
    if (!(veh->scriptDecel > 0.0f)) {
      Fail();
      veh->scriptDecel = kFromMph;
    }
  } else {
    veh->scriptDecel = veh->scriptAccel / 2.0f;
  }
}

// Zero in any of the three means the script has not set speeds yet; the goal and follow methods
// refuse to start then.
bool ScriptGoalSpeedsSet(const VehicleInstance* veh) {
  return veh->scriptSpeed != 0.0f && veh->scriptAccel != 0.0f && veh->scriptDecel != 0.0f;
}

void ReturnNodePlacement(VehicleInstance* veh, int32_t node) {
  // A copy of the record placed on the node; the vehicle itself stays.
  VehicleInstance copy = *veh;
  // The node must be a valid index, as the record is used without a test; the caller has refused
  // negative ones.
  const VehicleNode* n = VEH_GetNode(node);
  Math_Vec3Copy(n->origin, copy.origin);
  Math_Vec3Copy(n->angles, copy.angles);
  // With transmission 1 the vehicle faces against the node's direction, so a node yaw of 90 gives
  // 270. The sum is not wrapped.
  if (copy.transmission == 1) copy.angles[1] += 180.0f;
  VEH_UpdateWheelHeights(veh->entity, &copy);
  const int32_t type = VEH_DefOf(veh)->type;
  // Wheeled and turning vehicles are settled on the ground at the node, so the result can differ
  // from the node's own origin and angles.
  if (type == VEH_WHEELED || type == VEH_TURN_IN_PLACE) VEH_FollowGround(veh->entity, &copy, false);
  // Each value is put as the return value and then moved into the array, which ends up as origin
  // at 0 and angles at 1.
  Scr_ReturnNewArray();
  Scr_ReturnVector(copy.origin);
  Scr_AppendToReturnedArray();
  Scr_ReturnVector(copy.angles);
  Scr_AppendToReturnedArray();
}

}  // namespace

// Sets the vehicle down at a place in steps that build on each other: placement, wheel heights,
// ground following, and the physics body last, so that the body gets the settled position. The
// velocity field of the instance is left as it was.
void VEH_Teleport(VehicleInstance* veh, const float* origin, const float* angles) {
  gentity* ent = veh->entity;
  // The bit is flipped rather than set, so two teleports in a row each change the state.
  ent->entityState.stateFlags ^= 0x2;
  Math_Vec3Copy(origin, veh->origin);
  Math_Vec3Copy(angles, veh->angles);
  VEH_SetEntityPlacement(ent, veh->origin, veh->angles);
  // The previous placement is made equal to the new one, so the jump does not look like movement
  // between two frames.
  Math_Vec3Copy(veh->origin, veh->prevOrigin);
  Math_Vec3Copy(veh->angles, veh->prevAngles);
  VEH_UpdateWheelHeights(ent, veh);
  const int32_t type = VEH_DefOf(veh)->type;
  if (type == VEH_WHEELED || type == VEH_TURN_IN_PLACE) {
    // Following the ground may change origin and angles again, so the entity placement and the
    // previous values are written a second time below.
    VEH_FollowGround(ent, veh, false);
    VEH_SetEntityPlacement(ent, veh->origin, veh->angles);
    Math_Vec3Copy(veh->origin, veh->prevOrigin);
    Math_Vec3Copy(veh->angles, veh->prevAngles);
  }
  if (veh->physVehicle) {
    const float zero[3] = {0, 0, 0};
    // The two zero vectors make the body start at the new place without its earlier motion.
    PhysVeh_Teleport(veh->physVehicle, veh->origin, veh->angles, zero, zero);
  }
}

void VehicleTeleport(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  float origin[3], angles[3];
  Scr_ArgVector(0, origin);
  Scr_ArgVector(1, angles);
  VEH_Teleport(veh, origin, angles);
  // A vehicle on a path also needs its cursor moved, or the cursor would still hold the old place.
  // It is copied from the instance, not from the arguments, because the teleport may have settled
  // it on the ground.
  if (veh->moveMode == VEH_MOVE_PATH_CONSTRAINED || veh->moveMode == VEH_MOVE_PATH_FOLLOW) {
    Math_Vec3Copy(veh->origin, veh->pathCursor.position);
    Math_Vec3Copy(veh->angles, veh->pathCursor.angles);
  }
}

void VehicleTeleportToNode(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  const int32_t node = VEH_ScriptArgVehicleNode(0);
  if (node < 0) return;
  // This puts the cursor on the node before the vehicle moves; the teleport then takes its place
  // from the cursor.
  if (!VEH_PathStartAt(&veh->pathCursor, node)) {
    Fail();
    return;
  }
  float angles[3];
  Math_Vec3Copy(veh->pathCursor.angles, angles);
  // Only the vehicle's yaw is turned; the cursor keeps the direction of the path.
  if (veh->transmission == 1) angles[1] += 180.0f;
  VEH_Teleport(veh, veh->pathCursor.position, angles);
}

// Tells where the vehicle would stand at a node without moving it. Nodes with the notify flag are
// refused.
void VehicleGetNodePlacement(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  const int32_t node = VEH_ScriptArgVehicleNode(0);
  if (node < 0) return;
  if (VEH_GetNode(node)->flags & VEH_NODE_NOTIFY) {
    Fail();
    return;
  }
  ReturnNodePlacement(veh, node);
}

// Has two forms. With a node the cursor is placed there; without one, the cursor must already be
// on a node, as after an attach, or the call is an error.
void VehicleStartPath(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  if (Scr_ArgCount() > 0) {
    const int32_t node = VEH_ScriptArgVehicleNode(0);
    if (node < 0) return;
    if (!VEH_PathStartAt(&veh->pathCursor, node)) {
      Fail();
      return;
    }
    // The start call puts the cursor at the node. Position and angles are set back to the
    // vehicle's, so it drives on from where it stands instead of jumping to the node.
    Math_Vec3Copy(veh->origin, veh->pathCursor.position);
    Math_Vec3Copy(veh->angles, veh->pathCursor.angles);
  } else if (veh->pathCursor.node < 0) {
    Fail();
    return;
  }
  VEH_PathClearEnd(&veh->pathCursor);
  veh->pathSpeed = veh->speed;
  // With a physics body and a path type other than 1 the vehicle is driven along the path,
  // starting at full throttle with the brake off. Otherwise its movement is bound to the path.
  if (veh->pathType != 1 && veh->physVehicle) {
    veh->moveMode = VEH_MOVE_PATH_FOLLOW;
    veh->throttle = 1.0f;
    veh->brake = 0.0f;
  } else {
    veh->moveMode = VEH_MOVE_PATH_CONSTRAINED;
  }
}

// Places the cursor between two nodes but starts nothing: the move mode stays until the path is
// started without an argument.
void VehicleAttachPath(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  const int32_t a = VEH_ScriptArgVehicleNode(0);
  if (a < 0) return;
  const int32_t b = VEH_ScriptArgVehicleNode(1);
  if (b < 0) return;
  VEH_PathAttach(&veh->pathCursor, a, b);
}

void VehicleSetWaitSpeed(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  const float mph = Scr_ArgFloat(0);
  // A negative speed leaves the old wait speed in place, unlike SetScriptSpeed, which stores a
  // fallback.
  if (mph < 0.0f) {
    Fail();
    return;
  }
  veh->waitSpeed = mph * kFromMph;
}

void VehicleDoDamage(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  gentity* world = &g_entities[WorldEntityNumber];
  gentity* inflictor = ArgEntity(0);
  gentity* attacker = ArgEntity(1);
  // Damage without an inflictor or attacker is put down to the world entity, so the damage code
  // gets an entity for both.
  if (!inflictor) inflictor = world;
  if (!attacker) attacker = world;
  const int32_t damage = Scr_ArgInt(2);
  const int32_t dflags = Scr_ArgInt(3);
  const int32_t meansOfDeath = G_MeansOfDeathFromScriptArg(4);
  const char* weaponName = Scr_ArgText(5);
  float point[3], dir[3];
  Scr_ArgVector(6, point);
  Scr_ArgVector(7, dir);
  const int32_t hitLocation = G_HitLocationFromString(Scr_ArgStringId(8));
  const int32_t valueA = Scr_ArgInt(9);
  const int32_t valueB = Scr_ArgInt(10);
  ScrStringId part = Scr_ArgStringIdOrNone(11);
  // An empty part name counts as no part.
  if (part && ScrStr_ToText(part) && !ScrStr_ToText(part)[0]) part = 0;
  // Zero or negative damage ends the call quietly, before the weapon name is checked, so a bad
  // name raises no error then.
  if (damage <= 0) return;
  const uint32_t weapon = G_WeaponIndexFromName(weaponName);
  // Index 0 means no weapon and is accepted only for the name "none"; with another name it means
  // the weapon was not found.
  if ((!weapon && std::strcmp(weaponName, "none") != 0) || valueB < 0) {
    Fail();
    return;
  }
  VEH_DamageVehicle(veh->entity, inflictor, attacker, dir, point, damage, dflags, meansOfDeath, weapon,
                    IsAltWeaponName(weaponName), hitLocation, valueB, part);
  (void)valueA;
}

void VehicleSetSpeed(uint32_t ref) {
  if (VehicleInstance* veh = Vehicle(ref)) SetScriptSpeed(veh);
}

// Like the plain speed call, but the vehicle has the speed at once: current speed, path speed and
// velocity are all set, so no acceleration phase follows from the old values.
void VehicleSetSpeedNow(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  SetScriptSpeed(veh);
  veh->speed = veh->pathSpeed = veh->scriptSpeed;
  const gentity* ent = veh->entity;
  float dir[3];
  // A helicopter under way to a goal gets its velocity toward that goal. If it is exactly there,
  // no direction exists and the facing is used, as for other vehicles.
  if (VEH_DefOf(veh)->type == VEH_HELICOPTER && veh->moveMode == VEH_MOVE_GOAL &&
      Math_Vec3DistanceSq(veh->heli.goal, ent->world.origin) != 0.0f) {
    Math_Vec3Sub(veh->heli.goal, ent->world.origin, dir);
    Math_Vec3Normalize(dir);
  } else {
    Math_AnglesToVectors(ent->world.angles, dir, nullptr, nullptr);
  }
  Math_Vec3Scale(dir, veh->scriptSpeed, veh->velocity);
  // The physics body keeps its own velocity and has to be told separately.
  if (veh->physVehicle) PhysVeh_SetVelocity(veh->physVehicle, veh->velocity);
}

void VehicleRotateToYaw(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  const VehicleDef* def = VEH_DefOf(veh);
  // Only a vehicle that can turn in place, and is bound to a path, may do this. The call only
  // records the wish: flag, target yaw and acceleration.
  if (def->type != VEH_TURN_IN_PLACE || veh->moveMode != VEH_MOVE_PATH_CONSTRAINED) {
    Fail();
    return;
  }
  const float accel = Scr_ArgCount() > 1 ? Scr_ArgFloat(1) : def->maxYawAccel;
  if (accel < 0.0f) {
    Fail();
    return;
  }
  veh->rotatingToYaw = 1;
  // Brings the yaw into the half-turn range, so 270 is stored as -90.
  veh->targetYaw = Math_AngleDiff180(Scr_ArgFloat(0), 0.0f);
  veh->yawAccel = accel;
}

void VehicleGetSpeedMph(uint32_t ref) {
  if (VehicleInstance* veh = Vehicle(ref)) Scr_ReturnFloat(veh->speed * kToMph);
}
void VehicleGetVelocity(uint32_t ref) {
  if (VehicleInstance* veh = Vehicle(ref)) Scr_ReturnVector(veh->velocity);
}
void VehicleGetBodyVelocity(uint32_t ref) {
  if (VehicleInstance* veh = Vehicle(ref)) Scr_ReturnVector(veh->localVelocity);
}
// Gives the steering as a fraction of the def's largest angle: 15 of 30 degrees gives 0.5. A def
// without steering gives 0, which also avoids a division by zero.
void VehicleGetSteering(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  const float maxSteer = VEH_DefOf(veh)->maxSteerAngle;
  Scr_ReturnFloat(maxSteer > 0.0f ? VEH_GetStateFloat(veh->entity, VEH_ES_STEER_YAW) / maxSteer : 0.0f);
}
void VehicleGetThrottle(uint32_t ref) {
  if (VehicleInstance* veh = Vehicle(ref)) Scr_ReturnFloat(veh->throttle);
}
void VehicleSetEntityFlag20(uint32_t ref) {
  if (VehicleInstance* veh = Vehicle(ref)) veh->entity->entityState.typeWords[VEH_ES_FLAGS] |= kFlag20;
}
void VehicleClearEntityFlag20(uint32_t ref) {
  if (VehicleInstance* veh = Vehicle(ref)) veh->entity->entityState.typeWords[VEH_ES_FLAGS] &= ~kFlag20;
}
void VehicleGetGoalSpeedMph(uint32_t ref) {
  if (VehicleInstance* veh = Vehicle(ref)) Scr_ReturnFloat(veh->scriptSpeed * kToMph);
}
void VehicleSetAccel(uint32_t ref) {
  if (VehicleInstance* veh = Vehicle(ref)) veh->scriptAccel = Scr_ArgFloat(0) * kFromMph;
}
void VehicleSetDecel(uint32_t ref) {
  if (VehicleInstance* veh = Vehicle(ref)) veh->scriptDecel = Scr_ArgFloat(0) * kFromMph;
}
// Switches to speed mode 2 with a new acceleration; the script speed stays stored. Zero is
// accepted, a negative value changes nothing.
void VehicleResumeSpeed(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  const float accel = Scr_ArgFloat(0);
  if (accel < 0.0f) {
    Fail();
    return;
  }
  veh->speedMode = 2;
  veh->scriptAccel = accel * kFromMph;
}

void HeliSetYawSpeed(uint32_t ref) {
  VehicleInstance* veh = Heli(ref);
  if (!veh) return;
  const float speed = Scr_ArgFloat(0), accel = Scr_ArgFloat(1);
  // Deceleration defaults to the acceleration but must be above zero, so (90, 0) is refused while
  // (90, 0, 10) passes.
  const float decel = Scr_ArgCount() > 2 ? Scr_ArgFloat(2) : accel;
  const float overshoot = Scr_ArgCount() > 3 ? Scr_ArgFloat(3) : 0.1f;
  if (overshoot < 0.0f || overshoot > 1.0f || speed < 0.0f || accel < 0.0f || decel <= 0.0f) {
    Fail();
    return;
  }
  VEH_HeliSetYawProfile(&veh->heli, speed, accel, decel, overshoot);
}

void HeliSetTurningAbility(uint32_t ref) {
  if (VehicleInstance* veh = Vehicle(ref)) VEH_HeliSetTurningAbility(&veh->heli, Scr_ArgText(0));
}

void HeliSetMaxTilt(uint32_t ref) {
  VehicleInstance* veh = Heli(ref);
  if (!veh) return;
  const float pitch = Scr_ArgFloat(0), roll = Scr_ArgFloat(1);
  if (pitch < 0.0f || roll < 0.0f) {
    Fail();
    return;
  }
  veh->heli.maxPitch = pitch;
  veh->heli.maxRoll = roll;
}

void HeliSetFullTiltSpeed(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  float mph = Scr_ArgFloat(0);
  // Anything below 1 raises an error but still sets 1, so the tilt code gets a speed of at least
  // one mile per hour.
  if (mph < 1.0f) {
    Fail();
    mph = 1.0f;
  }
  VEH_HeliSetFullTiltSpeed(&veh->heli, mph);
}

void HeliSetTurnBrake(uint32_t ref) {
  if (VehicleInstance* veh = Vehicle(ref)) veh->heli.turnBrake = Scr_ArgFloat(0);
}

void HeliSetHoverJitter(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  HeliJitter& j = veh->hoverJitter;
  Scr_ArgVector(0, j.amplitude);
  // The script gives seconds, the record holds milliseconds: left out, the periods are 500 and
  // 1000.
  j.minPeriodMs = static_cast<int32_t>((Scr_ArgCount() > 1 ? Scr_ArgFloat(1) : 0.5f) * 1000.0f);
  j.maxPeriodMs = static_cast<int32_t>((Scr_ArgCount() > 2 ? Scr_ArgFloat(2) : 1.0f) * 1000.0f);
  // Drops the change time that was worked out under the earlier settings.
  j.nextChangeTime = 0;
}

// The radius is required; a speed or acceleration left out keeps its earlier value.
void HeliSetHover(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  veh->heli.hoverRadius = Scr_ArgFloat(0);
  if (Scr_ArgCount() > 1) veh->heli.hoverSpeed = Scr_ArgFloat(1);
  if (Scr_ArgCount() > 2) veh->heli.hoverAccel = Scr_ArgFloat(2);
}

// Pushes the vehicle away from a point. All arguments are checked before the recoil is applied, so
// a refused call has no effect.
void VehicleJolt(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  float point[3], dir[3];
  Scr_ArgVector(0, point);
  const float strength = Scr_ArgFloat(1);
  float factor = 0.0f, accel = 0.0f;
  if (Scr_ArgCount() >= 3) {
    factor = Scr_ArgFloat(2);
    accel = Scr_ArgFloat(3) * kFromMph;
    if (factor < 0.0f || factor > 1.0f || accel < 0.0f) {
      Fail();
      return;
    }
  }
  // The direction runs from the point to the vehicle: a point at the world's origin and a vehicle
  // at (100, 0, 0) give (1, 0, 0). The distance has no effect on the strength.
  Math_Vec3Sub(veh->entity->world.origin, point, dir);
  Math_Vec3Normalize(dir);
  VEH_ApplyRecoil(veh->entity, dir, strength, factor, accel);
}

void VehicleFree(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  // A vehicle that has an owner cannot be freed; the rider must be unlinked first.
  if (VEH_Owner(veh->entity)) {
    Fail();
    return;
  }
  VEH_FreeInstance(veh->entity);
}

void VehicleGetWheelSurface(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  const int32_t type = VEH_DefOf(veh)->type;
  if (type == VEH_PATH_ONLY || type == VEH_STATIC || type == VEH_HELICOPTER) {
    Fail();
    return;
  }
  static const char* const kWheels[] = {"front_left", "front_right", "back_left", "back_right", "middle_left",
                                        "middle_right"};
  const char* name = Scr_ArgText(0);
  int32_t wheel = -1;
  for (int32_t i = 0; i < 6; ++i)
    if (std::strcmp(name, kWheels[i]) == 0) wheel = i;
  // A wheeled vehicle has only the first four names; the middle pair is for the other types. After
  // the error the answer is still given, for the front left wheel.
  if (wheel < 0 || (type == VEH_WHEELED && wheel >= 4)) {
    Fail();
    wheel = 0;
  }
  const int32_t surface = veh->wheelSurface[wheel];
  // Surface 0 is answered as "none" instead of being looked up.
  Scr_ReturnText(surface ? Com_SurfaceTypeName(surface) : "none");
}

void VehicleGetDriver(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  if (const gentity* driver = VEH_Owner(veh->entity)) ReturnEntity(driver);
}

// The checks all come before the first write, so a refused call leaves the current movement
// running.
void HeliFollowPlayer(uint32_t ref) {
  VehicleInstance* veh = Heli(ref);
  if (!veh) return;
  if (Scr_ArgCount() != 2) {
    Fail();
    return;
  }
  gentity* player = ArgPlayer(0);
  if (!player) return;
  if (!ScriptGoalSpeedsSet(veh)) {
    Fail();
    return;
  }
  float offset[3];
  Scr_ArgVector(1, offset);
  veh->speedMode = 1;
  veh->moveMode = VEH_MOVE_GOAL;
  // The helicopter state takes over the vehicle's present values first, so that the follow starts
  // from where the vehicle is.
  VEH_HeliSyncFromVehicle(veh);
  VEH_DroneFollowPlayer(veh, player, offset);
}

void VehicleSetLabels(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  const ScrStringId label = Scr_ArgStringId(0);
  // The new label is referenced before the old one is released, so setting the same label again
  // cannot free it. The second label is handled alike, and stays unchanged when not given.
  ScrStr_AddRef(label);
  if (veh->scriptLabel) ScrStr_Release(veh->scriptLabel);
  veh->scriptLabel = label;
  if (Scr_ArgCount() > 1) {
    const ScrStringId localized = Scr_ArgLocalizedId(1);
    ScrStr_AddRef(localized);
    if (veh->scriptLabelLocalized) ScrStr_Release(veh->scriptLabelLocalized);
    veh->scriptLabelLocalized = localized;
  }
}

void VehicleSetTeam(uint32_t ref) {
  if (VehicleInstance* veh = Vehicle(ref)) veh->team = G_TeamFromScriptString(Scr_ArgStringId(0));
}

void HeliSetNearGoalDistance(uint32_t ref) {
  if (VehicleInstance* veh = Vehicle(ref)) veh->heli.nearGoalDist = Scr_ArgFloat(0);
}

void HeliSetGoal(uint32_t ref) {
  VehicleInstance* veh = Heli(ref);
  if (!veh) return;
  if (!ScriptGoalSpeedsSet(veh)) {
    Fail();
    return;
  }
  float point[3];
  Scr_ArgVector(0, point);
  const bool stop = Scr_ArgCount() > 1 && Scr_ArgInt(1) != 0;
  veh->speedMode = 1;
  veh->moveMode = VEH_MOVE_GOAL;
  // Ends a player follow started earlier, which would otherwise compete with the new goal.
  veh->droneFollow = 0;
  VEH_HeliSetGoal(&veh->heli, point, stop);
}

void HeliSetGoalYaw(uint32_t ref) {
  if (VehicleInstance* veh = Heli(ref)) VEH_HeliSetGoalYaw(&veh->heli, Scr_ArgFloat(0));
}
void HeliClearGoalYaw(uint32_t ref) {
  if (VehicleInstance* veh = Heli(ref)) VEH_HeliClearGoalYaw(&veh->heli);
}
void HeliSetTargetYaw(uint32_t ref) {
  if (VehicleInstance* veh = Heli(ref)) VEH_HeliSetTargetYaw(&veh->heli, Scr_ArgFloat(0));
}
void HeliClearTargetYaw(uint32_t ref) {
  if (VehicleInstance* veh = Heli(ref)) VEH_HeliClearTargetYaw(&veh->heli);
}

// Sets a goal with optional speeds and yaw in one call. Each option has a flag that tells a given
// value from one left out, so a speed of 0 is not mistaken for no speed.
void HeliSetGoalEx(uint32_t ref) {
  VehicleInstance* veh = Heli(ref);
  if (!veh) return;
  HeliGoalOptions o = {};
  Scr_ArgVector(0, o.point);
  if ((o.hasSpeed = Given(1))) o.speed = Scr_ArgFloat(1);
  if ((o.hasAccel = Given(2))) o.accel = Scr_ArgFloat(2);
  if ((o.hasDecel = Given(3))) o.decel = Scr_ArgFloat(3);
  // Yaw mode is 1 when argument 4 is given and not zero, and 2 when it is given as zero. Argument
  // 5 counts only if 4 is left out, and by being there, not by its value. With neither, the mode
  // stays 0.
  if (Given(4)) o.yawMode = Scr_ArgInt(4) != 0 ? 1 : 2;
  else if (Given(5)) o.yawMode = 2;
  o.yaw = Scr_ArgFloat(6);
  if ((o.hasFullTiltSpeed = Given(7))) o.fullTiltSpeed = Scr_ArgFloat(7);
  // A nonzero value in any of the arguments 8 to 12 asks for a stop at the goal.
  for (int32_t i = 8; i <= 12; ++i)
    if (Given(i) && Scr_ArgInt(i) != 0) o.stop = true;
  // Must precede the goal call: the options are laid over the values taken from the vehicle.
  VEH_HeliSyncFromVehicle(veh);
  veh->speedMode = 1;
  veh->moveMode = VEH_MOVE_GOAL;
  VEH_HeliSetGoalEx(&veh->heli, o);
  // Copies the resulting limits back, so that script getters and the speed checks of later goal
  // calls see what the helicopter really uses.
  veh->scriptSpeed = veh->heli.maxSpeed;
  veh->scriptAccel = veh->heli.maxAccel;
  veh->scriptDecel = veh->heli.maxDecel;
}

void VehicleAimTurretAtPos(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  if (veh->moveMode == VEH_MOVE_PLAYER || veh->entity->health <= 0) {
    Fail();
    return;
  }
  veh->targetActive = 1;
  // No entity number marks the target as a fixed point. The two aim methods each clear the other's
  // data, so an old target cannot mix with the new one.
  veh->targetEnt = NoEntityNumber;
  Scr_ArgVector(0, veh->targetPos);
  Math_Vec3Set(veh->targetOffset, 0, 0, 0);
}

void VehicleAimTurretAtEntity(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  gentity* target = ArgEntity(0);
  if (veh->entity->health <= 0 || !target) {
    Fail();
    return;
  }
  veh->targetActive = 1;
  veh->targetEnt = G_EntityNumber(target);
  // Marks the target entity itself; clearing the turret's aim does not take this flag away.
  target->gameFlags |= kTargetedFlag;
  if (Scr_ArgCount() > 1) Scr_ArgVector(1, veh->targetOffset);
  else Math_Vec3Set(veh->targetOffset, 0, 0, 0);
  Math_Vec3Set(veh->targetPos, 0, 0, 0);
}

void VehicleClearTurretAim(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  // With a player driving, the active flag is left alone and only the script's target data goes.
  if (veh->moveMode != VEH_MOVE_PLAYER) veh->targetActive = 0;
  veh->targetEnt = NoEntityNumber;
  Math_Vec3Set(veh->targetPos, 0, 0, 0);
  Math_Vec3Set(veh->targetOffset, 0, 0, 0);
}

// Tells whether a point lies within the turret's arcs and, on request, in free line from the
// barrel. The angle is measured at the barrel but relative to the turret base, since the arcs
// belong to the base.
void VehicleCanTurretTarget(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  gentity* ent = veh->entity;
  float barrel[3], barrelAxis[3][3];
  if (!TagTransform(ent, VEH_SLOT_BARREL, barrelAxis, barrel)) {
    Fail();
    return;
  }
  float point[3];
  Scr_ArgVector(0, point);
  float baseAxis[3][3], baseOrigin[3];
  // Without a turret base tag the vehicle's own axes take its place, while a missing barrel tag is
  // an error.
  if (!TagTransform(ent, VEH_SLOT_TURRET_BASE, baseAxis, baseOrigin)) Math_AnglesToAxis(veh->angles, baseAxis);
  float d[3], local[3], angles[3];
  Math_Vec3Sub(point, barrel, d);
  Math_AxisWorldToLocal(d, baseAxis, local);
  Math_VecToAngles(local, angles);
  // Angles are brought to the half-turn range before the comparison: 350 becomes -10, which fits a
  // right arc of 15.
  const float pitch = Math_AngleDiff180(angles[0], 0.0f), yaw = Math_AngleDiff180(angles[1], 0.0f);
  const VehicleDef* def = VEH_DefOf(veh);
  // Up and right are the negative sides. With a top arc of 30 and a bottom arc of 10, pitch may
  // run from -30 to 10.
  bool ok = pitch >= -def->turretTopArc && pitch <= def->turretBottomArc && yaw >= -def->turretRightArc &&
            yaw <= def->turretLeftArc;
  if (ok && Given(1) && Scr_ArgInt(1) != 0) {
    const gentity* ignore = ArgEntity(2);
    const Bounds pointBox = {{0, 0, 0}, {0, 0, 0}};
    int32_t word = 0;
    // The trace runs only if the arcs allow the shot. It is a thin line, as the box has no size,
    // and leaves out the vehicle and the entity the script names; a result of 0 means nothing is
    // in the way.
    ok = SV_TraceWorldAndEntities(&word, barrel, point, &pointBox, G_EntityNumber(ent),
                                  ignore ? G_EntityNumber(ignore) : NoEntityNumber, 0x801) == 0;
  }
  Scr_ReturnInt(ok ? 1 : 0);
}

void VehicleSetLookAtEntity(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  gentity* target = ArgEntity(0);
  // A player-driven or dead vehicle cannot get a look-at target. Clearing one has no such
  // condition.
  if (veh->moveMode == VEH_MOVE_PLAYER || veh->entity->health <= 0 || !target) {
    Fail();
    return;
  }
  EntHandle_Set(&veh->targetHandle, target);
}

void VehicleClearLookAtEntity(uint32_t ref) {
  if (VehicleInstance* veh = Vehicle(ref)) EntHandle_Set(&veh->targetHandle, nullptr);
}

void VehicleSetTurretWeapon(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  const int32_t weapon = BG_WeaponIndexForName(Scr_ArgText(0));
  // An unknown weapon name clears the weapon, and firing then raises an error.
  veh->entity->entityState.weapon = weapon > 0 ? static_cast<uint32_t>(weapon) : 0u;
}

// A barrel's bone: the tag the script names, else the flash tag of the barrel; -1 when missing.
static int32_t BarrelBone(VehicleInstance* veh, int32_t barrel) {
  if (Scr_ArgCount() > 0 && Scr_ArgType(0) == SCR_STRING) {
    const char* name = Scr_ArgText(0);
    // An empty name falls back to the flash tag, but a name that is not found gives -1, so a
    // misspelled tag does not fire from somewhere else.
    if (name && name[0]) {
      const ScrStringId tag = ScrStr_FindText(name);
      return tag ? SV_DObjGetBoneIndex(&veh->entity->world, tag) : -1;
    }
  }
  return veh->tagBones[VEH_SLOT_FLASH + barrel];
}

// The shot's direction turned toward the point, each of pitch and yaw by at most the limit.
static void TurnShotToward(WeaponFireParams* fire, const float* point, float limit) {
  float to[3], shot[3], wanted[3], angles[3];
  Math_VecToAngles(fire->forward, shot);
  Math_Vec3Sub(point, fire->muzzle, to);
  Math_VecToAngles(to, wanted);
  for (int32_t i = 0; i < 2; ++i) {
    // The difference takes the short way round: from a yaw of 350 to 10 it is 20, not -340. With a
    // limit of 5 the shot then goes out at 355.
    float d = Math_AngleDiff180(wanted[i], shot[i]);
    d = d > limit ? limit : d < -limit ? -limit : d;
    angles[i] = shot[i] + d;
  }
  angles[2] = 0.0f;
  // All three axes are rebuilt with no roll, so they stay at right angles after the turn.
  Math_AnglesToVectors(angles, fire->forward, fire->right, fire->up);
}

void VehicleFireTurret(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  gentity* ent = veh->entity;
  const uint32_t weapon = ent->entityState.weapon;
  if (ent->health <= 0 || !weapon) {
    Fail();
    return;
  }
  const float spread = BG_GetWeaponAdsSpread(nullptr, weapon, false);
  const int32_t type = BG_GetWeaponType(weapon, false);
  // Only bullet and projectile weapons can be fired from a turret; the loop below relies on it and
  // treats what is not a bullet as a rocket.
  if (type != WEAPTYPE_BULLET && type != WEAPTYPE_PROJECTILE) {
    Fail();
    return;
  }
  const VehicleDef* def = VEH_DefOf(veh);
  // Path-only vehicles and helicopters take no recoil. The others are pushed against the barrel's
  // forward axis and so need a barrel bone.
  if (def->type != VEH_PATH_ONLY && def->type != VEH_HELICOPTER) {
    if (veh->tagBones[VEH_SLOT_BARREL] < 0) {
      Fail();
      return;
    }
    float axis[3][3], origin[3], back[3];
    G_EntityBoneTransform(ent, veh->tagBones[VEH_SLOT_BARREL], axis, origin);
    Math_Vec3Scale(axis[0], -1.0f, back);
    const float strength = Scr_ArgCount() > 3 && Given(3) ? Scr_ArgFloat(3) : 1.0f;
    VEH_ApplyRecoil(ent, back, strength, 0.0f, 0.0f);
  }
  int32_t barrels[2] = {0, -1};
  int32_t event = EV_SV_FIRE_WEAPON;
  // A quad barrel fires in pairs when no tag is given: barrels 0 and 1, then 2 and 3 on the next
  // shot, each pair with its own event. If a tag is named, one shot leaves from there.
  if (!Given(0) && def->quadBarrel) {
    const bool second = veh->barrelToggle != 0;
    barrels[0] = second ? 2 : 0;
    barrels[1] = second ? 3 : 1;
    event = second ? EV_FIRE_QUADBARREL_2 : EV_FIRE_QUADBARREL_1;
  }
  int32_t bones[2] = {-1, -1};
  // The bones are looked up before the first shot, so a missing one cannot leave a pair half
  // fired.
  for (int32_t i = 0; i < 2; ++i) {
    if (barrels[i] < 0) continue;
    bones[i] = BarrelBone(veh, barrels[i]);
    if (bones[i] < 0) {
      Fail();
      return;
    }
  }
  // The shot is turned toward the target point only for an owned vehicle firing a single barrel
  // that is not blocked, with no entity as target. Pairs go straight along their bones.
  const bool corrected = VEH_Owner(ent) && barrels[1] < 0 && !veh->barrelBlocked && veh->targetEnt == NoEntityNumber;
  const float limit = BG_WeaponDefValue<float>(weapon, false, wd::kVehicleTurretAimLimit);
  int32_t result = -1;
  gentity* missile = nullptr;
  for (int32_t bone : bones) {
    if (bone < 0) continue;
    WeaponFireParams fire{};
    float axis[3][3];
    G_EntityBoneTransform(ent, bone, axis, fire.muzzle);
    Math_Vec3Copy(axis[0], fire.forward);
    Math_Vec3Copy(axis[1], fire.right);
    Math_Vec3Copy(axis[2], fire.up);
    fire.weapon = weapon;
    if (corrected) TurnShotToward(&fire, veh->targetPos, limit);
    if (type == WEAPTYPE_BULLET) {
      result = G_FireBulletWeapon(ent, spread, &fire, ent, false, level.time);
    } else {
      RocketLaunchParams guidance{};
      // With a target entity the rocket is guided, with an optional offset on it; without one it
      // gets no guidance record.
      gentity* target = Given(1) ? ArgEntity(1) : nullptr;
      if (target) {
        guidance.targetEntity = target;
        guidance.guided = 1;
        if (Given(2)) Scr_ArgVector(2, guidance.targetOffset);
      }
      missile = G_FireRocketProjectile(ent, weapon, spread, &fire, veh->velocity, target ? &guidance : nullptr, false);
    }
  }
  // Only the plain event is exchanged: a bullet with a result other than -1 uses the hit variant,
  // the rest the ordinary one. The quad barrel events stay, as they tell which pair fired.
  if (event == EV_SV_FIRE_WEAPON && type == WEAPTYPE_BULLET && result != -1) event = EV_HITCLIENT_FIRE_WEAPON;
  else if (event == EV_SV_FIRE_WEAPON) event = EV_FIRE_WEAPON;
  G_AddEntityEvent(ent, event, result == -1 ? 0 : result);
  char name[64];
  VEH_NotifyText(ent, "weapon_fired", BG_GetWeaponName(weapon, name, sizeof(name)));
  int32_t fireTime = 0, delay = 0;
  BG_GetWeaponFireTime(nullptr, weapon, false, false, &fireTime, &delay);
  // This is the value VehicleTurretReady tests; it is stored here but not checked, so a script
  // that wants the pause must ask first.
  veh->turretCooldown = fireTime;
  // Flipped on each shot, also for other vehicles, but read only for quad barrels.
  veh->barrelToggle = !veh->barrelToggle;
  // Only rockets give a return value; if two were launched, it is the last one.
  if (missile) ReturnEntity(missile);
}

void VehicleUse(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  gentity* player = ArgPlayer(0);
  if (!player) return;
  // The seat's refusals are script errors here, so no script ends the match through them.
  const PlayerState* ps = StateOf(player);
  // Refused if the player already rides or has an owner, if the vehicle has an owner, or if its
  // model lacks the player tag.
  if ((ps && (ps->entityFlags & kInVehicle)) || EntHandle_IsSet(&player->ownerHandle) ||
      EntHandle_IsSet(&veh->entity->ownerHandle) || veh->tagBones[VEH_SLOT_PLAYER] < 0) {
    Fail();
    return;
  }
  VEH_LinkPlayerNoSeat(veh->entity, player);
}

void VehicleUnlinkPlayer(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  gentity* player = ArgPlayer(0);
  if (!player) return;
  gentity* vehicle = veh->entity;
  const PlayerState* ps = StateOf(player);
  const bool seatless = (vehicle->entityState.typeWords[VEH_ES_FLAGS] & kSeatlessLink) != 0;
  const bool remote = ps && ps->vehicleEnt == vehicle->entityState.entityNum;
  // One of three ties is enough: the vehicle carries the seatless flag, the player state names
  // this vehicle, or the player is owned by it and flagged as riding. A player tied to another
  // vehicle only is refused.
  if (!seatless && !remote &&
      (EntHandle_Get(&player->ownerHandle) != vehicle || !ps || !(ps->entityFlags & kInVehicle))) {
    Fail();
    return;
  }
  VEH_UnlinkPlayerFrom(vehicle, player);
}

void VehicleTurretReady(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  // The answer exists only while a player drives; in other move modes the question is an error.
  if (veh->moveMode != VEH_MOVE_PLAYER) {
    Fail();
    return;
  }
  Scr_ReturnInt(veh->turretCooldown <= 0 ? 1 : 0);
}

void VehicleDriveTo(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  float point[3];
  Scr_ArgVector(0, point);
  const float speed = Scr_ArgFloat(1);
  // Checked before the first write, so a negative speed leaves the current goal and mode
  // untouched.
  if (speed < 0.0f) {
    Fail();
    return;
  }
  Math_Vec3Copy(point, veh->goalPos);
  veh->speedMode = 1;
  veh->scriptSpeed = speed * kFromMph;
  veh->moveMode = VEH_MOVE_GOAL;
}

// Makes the entity a mere record for later spawns: without contents or clip mask it blocks
// nothing, and its kind keeps the vehicle methods from accepting it.
void VEH_MakeSpawner(gentity* ent, const char* defName) {
  ent->entityState.kind = ET_VEHICLE_SPAWNER;
  ent->world.type = ET_VEHICLE_SPAWNER;
  ent->world.serverFlags = 1;
  ent->world.contents = 0;
  ent->moveClipMask = 0;
  ent->kindData.words[VEH_SPAWNER_WORD_SPARE] = 0;
  // Must lie below the first level time: with -1 a spawn at time 0 is allowed, with 0 it would be
  // refused.
  ent->kindData.words[VEH_SPAWNER_WORD_LAST_SPAWN] = -1;
  ent->kindData.words[VEH_SPAWNER_WORD_DEF] = VEH_RegisterDefByName(defName);
}

void VEH_SetupSpawner(gentity* ent, const char* defName) { VEH_MakeSpawner(ent, defName); }

// Builds a vehicle from the spawner's data and tells the spawner's scripts. A second call in the
// same frame gives null, which callers must expect.
gentity* VEH_SpawnFromSpawner(gentity* spawner, ScrStringId targetname, gentity* owner) {
  int32_t& last = spawner->kindData.words[VEH_SPAWNER_WORD_LAST_SPAWN];
  if (last >= level.time) return nullptr;  // at most one vehicle per spawner per frame
  last = level.time;
  gentity* ent = G_Spawn();
  CopySpawnerFields(spawner, ent);
  ent->spawnflags &= ~2;
  // The copy brought the spawner's own targetname with a reference, which is given back before the
  // name of the new vehicle takes its place. With no name given, the vehicle has none.
  if (ent->targetname) ScrStr_Release(ent->targetname);
  ent->targetname = targetname;
  if (targetname) ScrStr_AddRef(targetname);
  // The mask keeps the index inside the table, which holds only while the slot count is a power of
  // two.
  const VehicleDef* def = g_vehicleDefs[spawner->kindData.words[VEH_SPAWNER_WORD_DEF] & (VEH_DEF_SLOT_COUNT - 1)];
  VEH_InitVehicle(ent, def ? def->name : nullptr, owner, false);
  if (const ScrStringId spawned = ScrStr_FindText("spawned")) {
    // The vehicle is pushed as the one argument of the notify, so it has to come directly before
    // it.
    Scr_ReturnEntityRef(G_EntityNumber(ent), SCR_CLASS_ENTITY);
    g_vehScriptCalls.notify(spawner, spawned, 1);
  }
  return ent;
}

void VehicleSpawnFromSpawner(uint32_t ref) {
  gentity* spawner = G_EntityByNumberChecked(ref);
  if (!spawner) return;
  // The reverse of the check in Vehicle: here the kind must be the spawner's, and no instance is
  // needed.
  if (spawner->entityState.kind != ET_VEHICLE_SPAWNER || !IsScriptVehicleClass(spawner)) {
    Fail();
    return;
  }
  const ScrStringId name = Given(0) ? Scr_ArgStringId(0) : 0;
  gentity* owner = nullptr;
  // The owner may be left out, but if given it must be a player; otherwise nothing is spawned.
  if (Given(1) && !(owner = ArgPlayer(1))) return;
  if (gentity* vehicle = VEH_SpawnFromSpawner(spawner, name, owner)) ReturnEntity(vehicle);
}

void VehicleIsPhysics(uint32_t ref) {
  if (VehicleInstance* veh = Vehicle(ref)) Scr_ReturnInt(VEH_DefOf(veh)->phys.physicsEnabled);
}

void VehicleDetachPhysics(uint32_t ref) {
  VehicleInstance* veh = Physics(ref);
  if (!veh) return;
  if (Given(0) && Scr_ArgInt(0) != 0) PhysVeh_DetachAndLaunch(veh->physVehicle);
  else PhysVeh_Detach(veh->physVehicle);
  // One of two flag bits is chosen at random and added to the entity's flags.
  veh->entity->entityState.typeWords[VEH_ES_FLAGS] |= (G_Random() & 1) ? 0x4000000 : 0x8000000;
  // Once detached, the body moves by physics alone, so path, goal and player movement end here.
  veh->moveMode = VEH_MOVE_IDLE;
}

// Has two forms. With fewer than three arguments the vehicle is detached and pushed, with a radius
// of 0 if none is given. With a third, the force acts at that point and the second argument is not
// read.
void VehicleLaunch(uint32_t ref) {
  VehicleInstance* veh = Physics(ref);
  if (!veh) return;
  float force[3];
  Scr_ArgVector(0, force);
  Math_Vec3Scale(force, kFromMph, force);
  if (Scr_ArgCount() < 3) {
    const float radius = Scr_ArgCount() > 1 ? Scr_ArgFloat(1) : 0.0f;
    PhysVeh_DetachAndPush(veh->physVehicle, force, radius);
  } else {
    float point[3];
    Scr_ArgVector(2, point);
    PhysVeh_ApplyImpulseAt(veh->physVehicle, point, force);
  }
}

void VehicleSetPhysicsHold(uint32_t ref) {
  VehicleInstance* veh = Physics(ref);
  if (!veh) return;
  // A detached vehicle cannot be held, while releasing a hold has no such test.
  if (PhysVeh_IsDetached(veh->physVehicle)) {
    Fail();
    return;
  }
  PhysVeh_SetHold(veh->physVehicle);
}

void VehicleClearPhysicsHold(uint32_t ref) {
  if (VehicleInstance* veh = Physics(ref)) PhysVeh_ClearHold(veh->physVehicle);
}

void VehicleSetForwardSpeed(uint32_t ref) {
  VehicleInstance* veh = Physics(ref);
  if (!veh) return;
  float mph = Scr_ArgFloat(0);
  if (mph < 0.0f) {
    Fail();
    // After the error the call still goes on with 0, so a negative speed stops the forward motion.
    mph = 0.0f;
  }
  PhysVeh_SetForwardSpeed(veh->physVehicle, mph * kFromMph);
}

void VehicleSetPlanarVelocity(uint32_t ref) {
  VehicleInstance* veh = Physics(ref);
  if (!veh) return;
  const float yaw = Scr_ArgFloat(0) * MATH_DEG2RAD;
  float mph = Scr_ArgFloat(1);
  if (mph < 0.0f) {
    Fail();
    mph = 0.0f;
  }
  const float speed = mph * kFromMph;
  // Yaw is in degrees and turned to radians above: a yaw of 90 at 10 miles per hour gives about 0
  // in x and 176 in y.
  PhysVeh_SetPlanarVelocity(veh->physVehicle, std::cos(yaw) * speed, std::sin(yaw) * speed);
}

void VehicleSetBotAim(uint32_t ref) {
  VehicleInstance* veh = Vehicle(ref);
  if (!veh) return;
  if (Scr_ArgInt(0) > 0) {
    veh->botAimSet = 1;
    veh->botAimCleared = 0;
  } else {
    // Clearing only raises the second flag and leaves botAimSet as it is; setting again lowers it.
    veh->botAimCleared = 1;
  }
}
