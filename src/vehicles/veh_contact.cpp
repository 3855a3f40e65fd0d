// Vehicle contact: touches in the volume a vehicle swept this frame, carrying what rides on it,
// pushing what it runs into and crushing what it cannot move.
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "collision/cm_world_sectors.h"
#include "core/math.h"
#include "game/players/p_game_client.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_events.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_tag_link.h"
#include "game/world/g_trace.h"
#include "script/scr_vm.h"
#include "server/sv_game_services.h"
#include "vehicles/veh_contact.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_script.h"

namespace {

// Once the vehicle has its new pose, VEH_TouchEntities gathers the entities around the path from
// prevOrigin to origin. Riders go straight to VEH_PushEntity; the others need a touch test first,
// then get script notifies and touch handlers, and clients and agents may be pushed as well. A
// push works out where the entity would be if it were fixed to the vehicle, then traces it towards
// that place. The previous and current poses in VehicleInstance must both still be intact at this
// point, since all carrying is derived from their difference.
bool LinkedTo(const gentity* child, const gentity* parent) {
  return child->tagLink && child->tagLink->parent == parent;
}

// The entity's own ground entity (a missile's is where it came to rest).
int32_t GroundOf(const gentity* ent) { return BG_EntityWordValue(&ent->entityState, ES_WORD_GROUND); }

// Riding: on the vehicle by the entity's ground entity or its player state's.
bool RidesOn(const gentity* ent, int32_t vehicleNum) {
  if (GroundOf(ent) == vehicleNum) return true;
  const PlayerState* ps = G_EntityClientOrAgent(ent);
  return ps && ps->groundEntity == vehicleNum;
}

// Rotation of the frame: carries a point relative to the previous pose into the current one.
void FrameRotation(const VehicleInstance* veh, Axis3 out) {
  // With a yaw going from 0 to 90 degrees, before is the identity and out equals now, so an offset
  // of (10, 0, 0) turns into (0, 10, 0).
  Axis3 now, before, beforeT;
  Math_AnglesToAxis(veh->angles, now);
  Math_AnglesToAxis(veh->prevAngles, before);
  Math_AxisTranspose(before, beforeT);
  // Row-vector axes: a world direction d maps to d * before^T * now.
  Math_AxisMultiply(beforeT, now, out);
}

void Rotate(const Axis3 r, const float* in, float* out) {
  // The result is gathered in o first because callers may pass the same vector as in and out.
  float o[3];
  for (int32_t j = 0; j < 3; ++j) o[j] = in[0] * r[0][j] + in[1] * r[1][j] + in[2] * r[2][j];
  Math_Vec3Copy(o, out);
}

// The offset is taken from the previous origin and added to the current one, which applies both
// turn and travel. If the vehicle goes from (0, 0, 0) to (50, 0, 0) while yawing from 0 to 90, a
// point at (10, 0, 0) lands at (50, 10, 0).
void CarriedPoint(const VehicleInstance* veh, const Axis3 r, const float* point, float* out) {
  float rel[3];
  Math_Vec3Sub(point, veh->prevOrigin, rel);
  Rotate(r, rel, out);
  Math_Vec3Add(out, veh->origin, out);
}

// Turns the three axes and converts back, because adding angle differences goes wrong once pitch
// and roll mix with yaw.
void CarriedAngles(const Axis3 r, const float* angles, float* out) {
  Axis3 axis, turned;
  Math_AnglesToAxis(angles, axis);
  for (int32_t i = 0; i < 3; ++i) Rotate(r, axis[i], turned[i]);
  Math_AxisToAngles(turned, out);
}

// The argument must be pushed before the notify, which is told to expect one.
void TouchNotify(gentity* target, gentity* argument) {
  const ScrStringId touch = ScrStr_FindText("touch");
  if (!touch) return;
  G_ScriptPushEntity(argument);
  g_vehScriptCalls.notify(target, touch, 1);
}

// Makes the footprint independent of yaw and the box at least as tall as it is wide: half sizes
// {10, 30, 5} become {30, 30, 30}, and {10, 30, 50} become {30, 30, 50}.
Bounds SquareBox(const Bounds& in) {
  Bounds box = in;
  const float h = std::fmax(in.halfSize[0], in.halfSize[1]);
  box.halfSize[0] = box.halfSize[1] = h;
  if (box.halfSize[2] < h) box.halfSize[2] = h;
  return box;
}

}  // namespace

void VEH_MoveEntityTo(gentity* other, gentity*, const float* position, const float* angles, const float (*rotation)[3]) {
  Math_Vec3Copy(position, other->world.origin);
  Math_Vec3Copy(position, other->entityState.positionTrajectory.base);
  if (other->gameClient) {
    // The entity state of a client is rebuilt from its player state, so the position has to be
    // written there first. Its angles are left alone.
    PlayerState* ps = &other->gameClient->playerState;
    Math_Vec3Copy(position, ps->position);
    BG_PlayerStateToEntityState(ps, &other->entityState, true);
  } else {
    Math_Vec3Copy(angles, other->world.angles);
    Math_Vec3Copy(angles, other->entityState.angleTrajectory.base);
  }
  if (other->entityState.kind == ET_MISSILE) Rotate(rotation, other->entityState.positionTrajectory.delta,
                                                     other->entityState.positionTrajectory.delta);
  // Linking comes last so that the entity is filed under its new position.
  SV_LinkWorldEntity(&other->world);
}

// Moves the missile rigidly with the vehicle and without a trace, so nothing can block it.
void VEH_CarryMissile(gentity* vehicle, gentity* missile, const float*) {
  const VehicleInstance* veh = vehicle->vehicleInstance;
  Axis3 r;
  FrameRotation(veh, r);
  float point[3], angles[3];
  CarriedPoint(veh, r, missile->world.origin, point);
  CarriedAngles(r, missile->world.angles, angles);
  Math_Vec3Copy(point, missile->world.origin);
  Math_Vec3Copy(point, missile->entityState.positionTrajectory.base);
  Math_Vec3Copy(angles, missile->world.angles);
  Math_Vec3Copy(angles, missile->entityState.angleTrajectory.base);
  SV_LinkWorldEntity(&missile->world);
}

// Returns false only when no acceptable place was found, and a non-client, non-agent entity then
// stays where it was. Clients and agents are handed to G_PushRiderWithMover.
bool VEH_PushEntityAlong(gentity* other, gentity* vehicle, const float* delta, const float* angleDelta) {
  if (other->gameClient || other->agentRec) return G_PushRiderWithMover(other, vehicle, delta, angleDelta);
  const VehicleInstance* veh = vehicle->vehicleInstance;
  Axis3 r;
  FrameRotation(veh, r);
  float target[3], angles[3];
  CarriedPoint(veh, r, other->world.origin, target);
  CarriedAngles(r, other->world.angles, angles);
  const Bounds box = SquareBox(other->world.box);
  gentity* unlinked = nullptr;
  // The entity taken out of the world for the traces is the missile's owner if it has one,
  // otherwise the pushed entity itself. It is relinked below whether or not the push succeeds.
  gentity* owner = other->entityState.kind == ET_MISSILE ? EntHandle_Get(&other->ownerHandle) : nullptr;
  gentity* blocker = owner ? owner : other;
  if (blocker->world.linked) {
    unlinked = blocker;
    SV_UnlinkWorldEntity(&unlinked->world);
  }
  const int32_t mask = other->moveClipMask ? static_cast<int32_t>(other->moveClipMask) : 0x811;
  float point[3];
  Math_Vec3Copy(other->world.origin, point);
  bool ok = false;
  // Each try heads for the same target from wherever the last one ended. A blocked entity is
  // raised by up to 18 units to get over the obstacle; a lift fraction of 0.5 raises it by 9.
  for (int32_t tries = 0; tries < 10; ++tries) {
    TraceResult tr;
    G_TraceWorld(&tr, point, target, &box, vehicle->entityState.entityNum, mask);
    float next[3];
    for (int32_t i = 0; i < 3; ++i) next[i] = point[i] + (target[i] - point[i]) * tr.fraction;
    Math_Vec3Copy(next, point);
    if (tr.fraction >= 1.0f) {
      ok = true;
      break;
    }
    Bounds here = box;
    Math_Vec3Add(here.midPoint, point, here.midPoint);
    // Stopping short is good enough once the entity is out of the vehicle's way.
    if (!SV_CylinderTouchesEntity(&here, &vehicle->world)) {
      ok = true;
      break;
    }
    const float up[3] = {point[0], point[1], point[2] + 18.0f};
    TraceResult lift;
    G_TraceWorld(&lift, point, up, &box, vehicle->entityState.entityNum, mask);
    if (!(lift.fraction > 0.0f) || tries == 9) break;
    point[2] += 18.0f * lift.fraction;
  }
  if (ok) VEH_MoveEntityTo(other, vehicle, point, angles, r);
  if (unlinked) SV_LinkWorldEntity(&unlinked->world);
  return ok;
}

void VEH_PushEntity(gentity* vehicle, gentity* other, const float*, const float* delta, const float* angleDelta) {
  if (other->tagLink) return;
  // Both limits are squared lengths, so movement and turn must each stay below about 0.03 for the
  // frame to count as still.
  if (Math_Vec3LengthSq(delta) < 0.001f && Math_Vec3LengthSq(angleDelta) < 0.001f) return;
  if (other->entityState.kind == ET_MISSILE) {
    const int32_t stick = BG_GetWeaponStickKind(other->entityState.weapon);
    if (GroundOf(other) == vehicle->entityState.entityNum && (stick == 1 || stick == 2 || stick == 5)) {
      VEH_CarryMissile(vehicle, other, delta);
      return;
    }
  }
  if (VEH_PushEntityAlong(other, vehicle, delta, angleDelta)) return;
  // Reached only when the push failed; an entity that cannot take damage simply stays put.
  if (other->damageable) {
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    // The death callback gets the level time of the crush.
    G_DamageEntity(other, vehicle, vehicle, zero, other->world.origin, 999999, 0, MOD_CRUSH, 0, false, 0, 0, 0,
                   level.time);
  }
}

void VEH_TouchEntities(gentity* ent) {
  VehicleInstance* veh = ent->vehicleInstance;
  float dir[3];
  Math_Vec3Copy(veh->velocity, dir);
  Math_Vec3Normalize(dir);
  const Bounds& own = ent->world.box;
  float extent[3];
  // The length of these extents is a radius around the origin that holds the box however the
  // vehicle is turned.
  for (int32_t i = 0; i < 3; ++i) extent[i] = std::fabs(own.midPoint[i]) + own.halfSize[i];
  const float m = Math_Vec3Length(extent);
  float delta[3], angleDelta[3];
  Math_Vec3Sub(veh->origin, veh->prevOrigin, delta);
  Math_AnglesDiff180(veh->angles, veh->prevAngles, angleDelta);
  // Moving from x = 0 to x = 40 with a radius of 100 gives midpoint 20 and half size 120, which
  // spans -100 to 140.
  Bounds swept;
  for (int32_t i = 0; i < 3; ++i) {
    swept.midPoint[i] = veh->prevOrigin[i] + delta[i] * 0.5f;
    swept.halfSize[i] = std::fabs(delta[i] * 0.5f) + m;
  }
  // The query fills at most ENTITY_COUNT entries, which leaves room for every client to be
  // appended.
  static uint16_t list[ENTITY_COUNT + ENTITY_CLIENT_COUNT];
  int32_t count = CM_FindEntitiesInBox(&swept, list, ENTITY_COUNT, 0x2002081);
  // Clients standing on a non-client entity (the vehicle itself among them) ride even outside the box.
  for (int32_t c = 0; c < ENTITY_CLIENT_COUNT; ++c) {
    const gentity* client = &g_entities[c];
    if (!client->isLive || !client->gameClient) continue;
    const int32_t ground = client->gameClient->playerState.groundEntity;
    if (ground < ENTITY_CLIENT_COUNT || ground >= WorldEntityNumber) continue;
    bool listed = false;
    for (int32_t k = 0; k < count && !listed; ++k) listed = list[k] == c;
    if (!listed) list[count++] = static_cast<uint16_t>(c);
  }
  const int32_t self = ent->entityState.entityNum;
  const ScrStringId scriptModel = ScrStr_FindText("script_model");
  for (int32_t k = 0; k < count; ++k) {
    if (list[k] == self) continue;
    gentity* other = &g_entities[list[k]];
    if (!other->isLive || LinkedTo(other, ent)) continue;
    const int32_t kind = other->entityState.kind;
    if (kind != ET_PLAYER && kind != ET_MISSILE && kind != ET_SCRIPTMOVER && kind != ET_AGENT) continue;
    // Riders skip the touch test and the touch callbacks. A client added above for standing on
    // some other entity still has to pass the test.
    if (RidesOn(other, self)) {
      VEH_PushEntity(ent, other, dir, delta, angleDelta);
      continue;
    }
    Bounds volume = other->world.box;
    // The check for a nonzero string keeps entities without a classname from matching when the
    // text is not found.
    if (scriptModel && other->classname == scriptModel) {
      if (const DObj* obj = DObj_GetForEntity(other)) DObj_GetRootModelBounds(obj, &volume);
    }
    Math_Vec3Add(volume.midPoint, other->world.origin, volume.midPoint);
    volume = SquareBox(volume);
    if (!SV_CylinderTouchesEntity(&volume, &ent->world)) continue;
    if (Scr_IsRunning()) {
      TouchNotify(other, ent);
      TouchNotify(ent, other);
    }
    if (auto touch = g_entityHandlers[other->handlerRow % ENT_HANDLER_COUNT].onTouch) touch(other, ent, 1);
    if (auto touch = g_entityHandlers[ent->handlerRow % ENT_HANDLER_COUNT].onTouch) touch(ent, other, 1);
    if (!ent->vehicleInstance) return;  // a touch callback may have freed the vehicle
    // Missiles and script movers that do not ride get the touch callbacks but no push.
    if (veh->pushEntities && (other->gameClient || other->agentRec)) VEH_PushEntity(ent, other, dir, delta, angleDelta);
  }
}
