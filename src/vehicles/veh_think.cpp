// The vehicle entity callbacks: the think that turns the motion of the frame pass into entity
// state, running over what the vehicle touches, and the bone controller.
#include <cmath>

#include "anim/dobj.h"
#include "anim/skeleton.h"
#include "core/math.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_constants.h"
#include "vehicles/veh_defs.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_seats.h"

namespace {

// Publishes each vehicle's motion as entity state on a 50 ms think, and applies the consequences
// for whatever it hits. VEH_Think first refreshes the instance from physics when there is a
// physics vehicle, then places the entity, hands its velocity to the owner and runs touch, turret,
// tilt and wheel steps. VEH_Touch turns contact into crush damage based on velocity and direction.
// VEH_Controller reads body and gun angles back from entity state to pose the bones.
constexpr uint32_t kRunOverFlag = 0x1;

// The owner drives through his player state: the riding movement moves the vehicle.
bool DrivenThroughPlayerState(const gentity* ent) {
  const gentity* owner = VEH_Owner(ent);
  return owner && owner->gameClient && owner->gameClient->playerState.vehicleEnt == ent->entityState.entityNum;
}

// Needs a non-null physics vehicle and definition, which VEH_Think checks. Kinematics are updated
// before the getters copy placement, local velocity and acceleration into the instance, and the
// steps below work on those copies.
void ThinkPhysics(VehicleInstance* veh, const VehicleDef* def) {
  gentity* ent = veh->entity;
  PhysVehicle* pv = veh->physVehicle;
  PhysVeh_UpdateKinematics(pv, 20.0f);
  const bool path = veh->moveMode == VEH_MOVE_PATH_CONSTRAINED || veh->moveMode == VEH_MOVE_PATH_FOLLOW;
  PhysVeh_GetPlacement(pv, veh->origin, veh->angles, veh->velocity, !path);
  PhysVeh_GetLocalVelocity(pv, veh->localVelocity);
  PhysVeh_GetLocalAccel(pv, veh->localAccel);
  // Here the angular velocity is the wrapped angle change since prevAngles, not divided by time.
  if (def->type == VEH_TURN_IN_PLACE && def->cameraRelativeControl)
    Math_AnglesDiff180(veh->angles, veh->prevAngles, veh->angularVelocity);
  if (def->type == VEH_BOAT && veh->moveMode == VEH_MOVE_PATH_CONSTRAINED) veh->localVelocity[1] = -veh->localVelocity[1];
  // Speed is the size of the forward component alone, so a sideways slide reads as zero. Values
  // under 1.76 snap to 0, which keeps a resting vehicle from reporting small jitter as motion.
  veh->speed = std::fabs(veh->localVelocity[0]);
  if (veh->speed < 1.76f) veh->speed = 0.0f;
  const VehicleSoundEvent& collision = def->eventSounds[VEH_SOUND_COLLISION];
  if (collision.sound && veh->maxImpact > 0.0f) {
    // The event carries strength as 0 to 255. An impact of 50 against a reference of 200 gives
    // 0.25, sent as 63; a reference of zero means full strength and avoids the division.
    float f = collision.value != 0.0f ? veh->maxImpact / collision.value : 1.0f;
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    G_AddEntityEvent(ent, EV_VEHICLE_COLLISION, static_cast<int32_t>(f * 255.0f));
  }
  if (!PhysVeh_OnGround(pv)) ent->entityState.typeWords[VEH_ES_FLAGS] |= VEHF_AIRBORNE_WORD;
  if (veh->moveMode == VEH_MOVE_PATH_FOLLOW) {
    // The path cursor follows the origin or the pivot point, depending on path direction and
    // driven axles. It needs the placement fetched above.
    float point[3];
    if (veh->pathDir == 1 || def->phys.driveAxles == 1)
      Math_Vec3Copy(veh->origin, point);
    else
      PhysVeh_GetPivotPoint(pv, point);
    VEH_PathCursorProject(veh, point);
  }
  PhysVeh_EndFrame(pv);
}

}  // namespace

// Each return past the instance check rearms the think 50 ms ahead; without that the entity would
// stop being updated. An entity with no instance is not rearmed.
void VEH_Think(gentity* ent) {
  VehicleInstance* veh = ent->vehicleInstance;
  if (!veh) return;
  if (DrivenThroughPlayerState(ent)) {
    VEH_UpdateCameraToggle(veh);
    // Keeps thinking so that the vehicle runs again once that drive ends.
    ent->nextThinkTime = level.time + 50;
    return;
  }
  const VehicleDef* def = VEH_DefOf(veh);
  if (!def) {
    // A slot emptied under a live record (a rebuild after a load): the vehicle stands still.
    ent->nextThinkTime = level.time + 50;
    return;
  }
  // Cleared before ThinkPhysics, which sets it again while off the ground, so the bit describes
  // this think alone.
  ent->entityState.typeWords[VEH_ES_FLAGS] &= ~VEHF_AIRBORNE_WORD;
  if (veh->physVehicle)
    ThinkPhysics(veh, def);
  else if (veh->moveMode == VEH_MOVE_PATH_CONSTRAINED)
    veh->speed = veh->pathSpeed;
  // Must follow ThinkPhysics, which has just replaced the origin and angles used here.
  VEH_SetEntityPlacement(ent, veh->origin, veh->angles);
  if (def->type != VEH_STATIC && !veh->physVehicle &&
      (veh->moveMode == VEH_MOVE_PATH_CONSTRAINED || veh->moveMode == VEH_MOVE_PATH_FOLLOW))
    VEH_StopOnVehicleOverlap(ent);
  if (def->type == VEH_HELICOPTER && veh->moveMode == VEH_MOVE_GOAL) VEH_NotifyWorldCollision(ent);
  if (gentity* owner = VEH_Owner(ent)) {
    // A player linked by script keeps his own velocity.
    const bool keepsOwn = owner->gameClient && (owner->gameClient->frame.controlFlags & 0x4);
    PlayerState* ps = G_EntityClientOrAgent(owner);
    if (ps && !keepsOwn) Math_Vec3Copy(veh->velocity, ps->velocity);
  }
  VEH_TouchEntities(ent);
  // VEH_UpdateTurretFire returns early without a driver or the needed bones, so an old blocked
  // state would persist without this reset.
  veh->barrelBlocked = 0;
  // Runs before the aim step because it writes the target position and active flag that
  // VEH_UpdateTurretAim reads in the same think.
  VEH_UpdateTurretFire(veh);
  VEH_UpdateTurretAim(veh);
  VEH_UpdateBodyTilt(veh);
  VEH_UpdateSteerYaw(ent);
  VEH_SendWheelEvents(ent);
  // Sent as whole thousandths: a travel of 0.25 becomes 250.
  ent->entityState.typeWords[VEH_ES_SUSPENSION_TRAVEL] = static_cast<int32_t>(def->suspensionTravel * 1000.0f);
  ent->nextThinkTime = level.time + 50;
}

void VEH_Touch(gentity* ent, gentity* other, int32_t) {
  VehicleInstance* veh = ent->vehicleInstance;
  if (!veh || !other) return;
  const VehicleDef* def = VEH_DefOf(veh);
  const int32_t kind = other->entityState.kind;
  if (kind != ET_PLAYER && kind != ET_SCRIPTMOVER && kind != ET_AGENT) return;
  // The negated comparison also turns away a NaN damage value. Linked entities are left alone, so
  // something attached to a tag is not crushed.
  if (!other->damageable || other->tagLink || !(def->touchDamage > 0.0f)) return;
  const float speed = Math_Vec3Length(veh->velocity);
  // Guards the division that makes the direction a unit vector.
  if (speed < 0.001f) return;
  float dir[3];
  Math_Vec3Scale(veh->velocity, 1.0f / speed, dir);
  int32_t damage = 0;
  if (kind == ET_SCRIPTMOVER) {
    damage = 999999;
  } else {
    const PlayerState* ps = G_EntityClientOrAgent(other);
    const int32_t ground = ps ? ps->groundEntity : NoEntityNumber;
    // Someone standing on this vehicle or on no ground at all is spared. A target without player
    // state takes the same exit, through the NoEntityNumber default.
    if (ground == ent->entityState.entityNum || ground == NoEntityNumber) return;
    if (other->gameClient && (other->gameClient->playerState.moveFlags & kRunOverFlag)) {
      damage = 999999;
    } else {
      float to[3] = {other->world.origin[0] - veh->origin[0], other->world.origin[1] - veh->origin[1], 0.0f};
      Math_Vec2Normalize(to);
      // Against the whole velocity direction: climbing or falling at the player hits less square.
      const float d = to[0] * dir[0] + to[1] * dir[1];
      // Contact counts within about 37 degrees of the direction of travel, since cos 37 is close
      // to 0.8.
      if (d < 0.8f) return;
      const float scale = def->touchDamageSpeed > 0.0f ? std::fmin(veh->speed / def->touchDamageSpeed, 1.0f) : 1.0f;
      // Damage rises from 0 at d = 0.8 to full at d = 1. With d = 0.9, speed 100, reference speed
      // 200 and touch damage 100, it is about 0.5 * 0.5 * 100 = 25 before truncation. A result
      // that truncates to 0 deals nothing.
      damage = static_cast<int32_t>((d - 0.8f) / 0.2f * scale * def->touchDamage);
      if (damage <= 0) return;
    }
  }
  // The scripts' damage callback gets the level time of the hit.
  G_DamageEntity(other, ent, ent, dir, other->world.origin, damage, 0, MOD_CRUSH, 0, false, 0, 0, 0, level.time);
}

// Body gets pitch and roll, turret gets yaw, barrel gets pitch, each as a local rotation without
// translation. A negative bone index means the model lacks that tag and must be caught before the
// cast to unsigned.
void VEH_Controller(gentity* ent, uint32_t* boneMask) {
  VehicleInstance* veh = ent->vehicleInstance;
  DObj* obj = DObj_GetForEntity(ent);
  if (!veh || !obj) return;
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  const float body[3] = {VEH_GetStateFloat(ent, VEH_ES_BODY_PITCH), 0.0f, VEH_GetStateFloat(ent, VEH_ES_BODY_ROLL)};
  const float turret[3] = {0.0f, VEH_GetStateFloat(ent, VEH_ES_GUN_YAW), 0.0f};
  const float barrel[3] = {VEH_GetStateFloat(ent, VEH_ES_GUN_PITCH), 0.0f, 0.0f};
  if (veh->tagBones[VEH_SLOT_BODY] >= 0)
    DObj_SetLocalBoneIfRequested(obj, boneMask, static_cast<uint32_t>(veh->tagBones[VEH_SLOT_BODY]), body, zero);
  if (veh->tagBones[VEH_SLOT_TURRET] >= 0)
    DObj_SetLocalBoneIfRequested(obj, boneMask, static_cast<uint32_t>(veh->tagBones[VEH_SLOT_TURRET]), turret, zero);
  if (veh->tagBones[VEH_SLOT_BARREL] >= 0)
    DObj_SetLocalBoneIfRequested(obj, boneMask, static_cast<uint32_t>(veh->tagBones[VEH_SLOT_BARREL]), barrel, zero);
}
