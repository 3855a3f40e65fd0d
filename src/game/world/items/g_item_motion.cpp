// Item motion. A resting item probes one unit down every frame, so that it falls again as soon
// as its ground goes away.
#include "game/world/items/g_item_motion.h"

#include <cmath>

#include "anim/dobj.h"
#include "collision/cm_trace.h"
#include "core/math.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_trajectory.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_run.h"
#include "game/world/g_tag_link.h"
#include "game/world/g_trace.h"
#include "game/world/items/g_weapon_item.h"
#include "game/world/missiles/g_platform_carry.h"
#include "database/assets/models.h"
#include "physics/phys_preset.h"
#include "physics/phys_object.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"

namespace {

// Moves items from their first drop until they rest. G_RunItem is the per-frame entry: it follows
// a platform first, otherwise lets a physics object drive the item, and falls back to the
// trajectory when neither handles the frame. The ground word links the steps: it names what the
// item lies on, and NoEntityNumber there starts a new fall. An item's physics object hangs on its
// physObject field, which is cleared whenever the object is destroyed.
constexpr int32_t kDefaultMask = 0x491;
constexpr int32_t kPhysicsWorld = 4;
constexpr uint32_t kDropContents = 0x80000000u;
constexpr float kMaxPhysicsSpeed = 200.0f;

int32_t MaskOf(const gentity* item) { return item->moveClipMask ? static_cast<int32_t>(item->moveClipMask) : kDefaultMask; }

int32_t OwnerPass(const gentity* item) {
  // The item's traces pass over its owner, so a weapon just dropped does not collide with the one
  // who dropped it.
  const gentity* owner = EntHandle_Get(&item->ownerHandle);
  return owner ? G_EntityNumber(owner) : NoEntityNumber;
}

int32_t& GroundWord(gentity* item) { return item->entityState.typeWords[ITEM_GROUND_WORD]; }

void SetGround(gentity* item, int32_t hit) {
  GroundWord(item) = hit;
  // The range check keeps numbers outside the entity array from being used as an index.
  if (hit >= 0 && hit < ENTITY_COUNT) g_entities[hit].gameFlags |= GFL_STATE_REFERENCED;
}

// The axis (left x n, n x f, n) from the forward vector of the angles, as angles.
void AnglesOnPlane(const float* angles, const float* n, float* out) {
  float f[3], r[3], u[3];
  Math_AnglesToVectors(angles, f, r, u);
  float left[3], forward[3];
  // This keeps the heading and drops the tilt against the plane: on level ground, a forward of
  // (0.6, 0, -0.8) gives left (0, 1, 0) and forward (1, 0, 0).
  Math_Vec3Cross(n, f, left);
  Math_Vec3Normalize(left);
  Math_Vec3Cross(left, n, forward);
  Math_Vec3Normalize(forward);
  Axis3 axis;
  Math_Vec3Copy(forward, axis[0]);
  Math_Vec3Copy(left, axis[1]);
  Math_Vec3Copy(n, axis[2]);
  Math_AxisToAngles(axis, out);
}

bool InDropVolume(const float* point) {
  // The tested bit is the sign bit of a 32-bit integer, hence the casts to unsigned around the
  // call.
  return (static_cast<uint32_t>(SV_PointContentsWithEntities(point, NoEntityNumber, static_cast<int32_t>(kDropContents))) &
          kDropContents) != 0;
}

// G_RunItem must not restart a fall that is under way: setting the start time anew each frame
// would keep the item from gaining speed.
bool IsFalling(int32_t type) { return type == TRAJ_GRAVITY || type == 12; }

}  // namespace

void G_ItemDropToFloorThink(gentity* item) {
  item->handlerRow = ENT_HANDLER_ITEM;
  if (item->spawnflags & ITEM_SPAWN_SUSPENDED) {
    // A suspended item stays where it was placed, with no search for ground.
    G_SetEntityOrigin(item, item->world.origin);
    SV_LinkWorldEntity(&item->world);
    return;
  }
  const Bounds box{{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
  float start[3], end[3];
  Math_Vec3Copy(item->world.origin, start);
  Math_Vec3Copy(start, end);
  end[2] -= 4096.0f;
  TraceResult tr;
  G_TraceWorld(&tr, start, end, &box, G_EntityNumber(item), MaskOf(item));
  if (tr.startSolid) {
    // Placed inside the ground: start below the top of it.
    start[2] -= 15.0f;
    // The end point stays where it was; only the start has moved down.
    G_TraceWorld(&tr, start, end, &box, G_EntityNumber(item), MaskOf(item));
  }
  SetGround(item, CM_TraceHitEntityNum(&tr));
  float origin[3];
  for (int32_t i = 0; i < 3; ++i) origin[i] = start[i] + (end[i] - start[i]) * tr.fraction;
  G_SetEntityOrigin(item, origin);
  // Only a hit supplies a plane to lie on.
  if (tr.fraction < 1.0f) {
    float angles[3];
    AnglesOnPlane(item->world.angles, tr.normal, angles);
    // The quarter roll lays the weapon on its side.
    angles[2] += 90.0f;
    G_SetEntityAngles(item, angles);
  }
  SV_LinkWorldEntity(&item->world);
}

void G_OrientItemToGround(gentity* item, const TraceResult* trace) {
  float angles[3];
  AnglesOnPlane(item->world.angles, trace->normal, angles);
  // A riot shield is pitched onto its face, while other items are rolled onto their side.
  if (item->entityState.kind == ET_ITEM && BG_IsWeaponRiotShield(item->entityState.weapon, false))
    angles[0] -= 90.0f;
  else
    angles[2] += 90.0f;
  G_SetEntityAngles(item, angles);
}

void G_RunItem(gentity* item) {
  if (!G_FollowMovingPlatform(item) && G_RunItemPhysics(item)) return;
  Trajectory& t = item->entityState.positionTrajectory;
  const int32_t ground = GroundWord(item);
  const bool groundMoves =
      ground >= 0 && ground < ENTITY_COUNT && g_entities[ground].entityState.positionTrajectory.type != TRAJ_STATIONARY;
  // Besides an item without ground, one whose ground has a moving trajectory starts to fall, so it
  // does not hang in the air when that ground leaves. Suspended items are exempt.
  if ((ground == NoEntityNumber || groundMoves) && !IsFalling(t.type) && !(item->spawnflags & ITEM_SPAWN_SUSPENDED)) {
    t.type = TRAJ_GRAVITY;
    t.startTime = level.time;
    Math_Vec3Copy(item->world.origin, t.base);
    // The fall starts from rest.
    Math_Vec3Set(t.delta, 0.0f, 0.0f, 0.0f);
  }
  // Nothing to move: an item on a tag follows its parent, so only its think runs.
  if (t.type == TRAJ_STATIONARY || item->tagLink) {
    G_RunEntityThink(item);
    return;
  }
  float p[3];
  BG_EvaluateTrajectory(&t, level.time + 50, p);
  // A move shorter than about 0.3 units would make a trace too short to find the ground, so it is
  // lengthened downwards.
  if (Math_Vec3DistanceSq(p, item->world.origin) < 0.1f) p[2] -= 1.0f;
  float origin[3];
  Math_Vec3Copy(item->world.origin, origin);
  TraceResult tr;
  G_TraceWorld(&tr, origin, p, &item->world.box, OwnerPass(item), MaskOf(item));
  float end[3];
  if (tr.fraction == 1.0f) {
    Math_Vec3Copy(p, item->world.origin);
  } else {
    for (int32_t i = 0; i < 3; ++i) end[i] = origin[i] + (p[i] - origin[i]) * tr.fraction;
    if (!tr.startSolid && tr.fraction < 0.01f && tr.normal[2] < 0.5f) {
      // A steep face at once: slide along it.
      float d[3];
      Math_Vec3Sub(p, origin, d);
      // Pushes the target one unit clear of the plane: with normal (1, 0, 0) and a move of (-5, 0,
      // -10), s is 6 and the move becomes (1, 0, -10).
      const float s = 1.0f - Math_Vec3Dot(tr.normal, d);
      Math_Vec3MA(p, s, tr.normal, p);
      TraceResult slide;
      // The slide has its own result, so the rest check further down still judges the first face.
      G_TraceWorld(&slide, end, p, &item->world.box, OwnerPass(item), MaskOf(item));
      float from[3];
      Math_Vec3Copy(end, from);
      for (int32_t i = 0; i < 3; ++i) end[i] = from[i] + (p[i] - from[i]) * slide.fraction;
    }
    t.type = TRAJ_LINEAR_FOR_DURATION;
    t.startTime = level.time;
    t.duration = 50;
    Math_Vec3Copy(origin, t.base);
    // The step must finish in 50 ms, a twentieth of a second: 2 units make a speed of 40 units per
    // second.
    for (int32_t i = 0; i < 3; ++i) t.delta[i] = (end[i] - origin[i]) * 20.0f;
    Math_Vec3Copy(end, item->world.origin);
  }
  SV_LinkWorldEntity(&item->world);
  G_RunEntityThink(item);
  // The think may have released the item, so it is checked before further use. An unobstructed
  // move also leaves here, which is why end is set wherever it is read below.
  if (!item->isLive || !(tr.fraction < 0.01f)) return;
  if (tr.normal[2] > 0.0f && !InDropVolume(item->world.origin)) {
    G_OrientItemToGround(item, &tr);
    Math_Vec3Copy(end, item->world.origin);
    const int32_t kind = item->entityState.kind;
    // Corpses run through here too, but are not linked to the platform.
    if (G_TraceHitMovingPlatform(&tr) && kind != ET_PLAYER_CORPSE && kind != ET_AGENT_CORPSE) {
      EntHandle_Set(&item->carrierEntity, nullptr);
      G_EntityLinkToKeepTransform(item, &g_entities[tr.hitId], 0);
    }
    t.duration = 50;
    // With ground on record, G_RunItem no longer starts a fall unless that ground moves.
    SetGround(item, CM_TraceHitEntityNum(&tr));
    SV_LinkWorldEntity(&item->world);
  } else {
    // A ceiling, a wall or a drop volume: the item is lost.
    G_ReleaseEntity(item);
  }
}

void G_ItemStartPhysics(gentity* item, const PhysPreset* preset) {
  Axis3 axis;
  Math_AnglesToAxis(item->world.angles, axis);
  // Set before the call, because the fallback in G_ItemStartPhysicsAt replaces both types.
  item->entityState.positionTrajectory.type = 1;
  item->entityState.angleTrajectory.type = 1;
  G_ItemStartPhysicsAt(item, item->world.origin, axis, item->entityState.positionTrajectory.delta, preset);
}

void G_ItemStartPhysicsAt(gentity* item, const float* origin, const float axis[3][3], const float* velocity,
                          const PhysPreset* preset) {
  const DObj* obj = DObj_GetForEntityNum(G_EntityNumber(item));
  const XModel* model = obj && DObj_GetModelCount(obj) > 0 ? DObj_GetRootModel(obj) : nullptr;
  if (model && model->physCollmap) {
    // A thrown item tumbles, it does not fly off: its start speed is capped.
    float v[3];
    Math_Vec3Copy(velocity, v);
    const float lengthSq = Math_Vec3Dot(v, v);
    // Scaling keeps the direction: (300, 400, 0) has length 500 and becomes (120, 160, 0).
    if (lengthSq > kMaxPhysicsSpeed * kMaxPhysicsSpeed) Math_Vec3Scale(v, kMaxPhysicsSpeed / std::sqrt(lengthSq), v);
    PhysPresetValues values;
    // A preset from the caller wins over the model's own.
    Phys_GetPresetValues(preset ? preset : model->physPreset, &values);
    const PhysObjectParams params = {"item", 0, values.mass, values.bounce, values.friction};
    if (PhysBody* body = Phys_CreateObjectWithAxis(kPhysicsWorld, origin, axis, v, &params)) {
      Phys_SetDObjGeom(kPhysicsWorld, body, obj, false);
      // Stored plus one, so that entity 0 differs from an empty value.
      Phys_SetObjectOwnerData(body, G_EntityNumber(item) + 1);
      item->physObject = body;
      return;
    }
  }
  // No collision data, or no room for another object: the item falls on its gravity trajectory.
  item->entityState.positionTrajectory.type = TRAJ_GRAVITY;
  item->entityState.positionTrajectory.startTime = level.time;
  item->entityState.angleTrajectory.type = TRAJ_STATIONARY;
}

bool G_RunItemPhysics(gentity* item) {
  if (item->entityState.kind != ET_ITEM || !item->physObject) return false;
  PhysBody* body = static_cast<PhysBody*>(item->physObject);
  const Trajectory& t = item->entityState.positionTrajectory;
  // During the first 50 ms of a linear move the trajectory places the item, and the body's
  // position is not copied.
  if (!(t.type == TRAJ_LINEAR_FOR_DURATION && level.time - t.startTime <= 50)) {
    // Through the trajectory bases too: they are what the snapshots send and where the
    // normal run puts the item once the object is gone.
    Axis3 axis;
    float origin[3], angles[3];
    Phys_GetObjectOriginAndAxis(body, origin, axis);
    Math_AxisToAngles(axis, angles);
    G_SetEntityOrigin(item, origin);
    G_SetEntityAngles(item, angles);
    SV_LinkWorldEntity(&item->world);
  }
  // A disabled body has come to rest. It is destroyed and the pointer cleared before any release
  // of the item, so it cannot be destroyed twice.
  if (Phys_IsObjectDisabled(body)) {
    Phys_DestroyObject(kPhysicsWorld, body);
    item->physObject = nullptr;
    if (InDropVolume(item->world.origin)) {
      G_ReleaseEntity(item);
      return true;
    }
    // Keeps G_RunItem, which carries on with this frame after the false result, from starting a
    // gravity fall.
    item->spawnflags |= ITEM_SPAWN_SUSPENDED;
    return false;
  }
  item->entityState.positionTrajectory.type = 1;
  item->entityState.angleTrajectory.type = 1;
  // Returning true skips the rest of G_RunItem, so the think has to run here.
  G_RunEntityThink(item);
  return true;
}

void G_GetItemModelBounds(gentity* item, uint32_t, float* centre, float* half) {
  // Stays zero for an item without a model, which gives a zero centre and size.
  Bounds local{};
  if (SV_EntityHasDObj(&item->world)) SV_GetEntityModelBounds(&item->world, &local);
  Axis3 r;
  Math_AnglesToAxis(item->world.angles, r);
  for (int32_t i = 0; i < 3; ++i) {
    centre[i] = 0.0f;
    if (half) half[i] = 0.0f;
    for (int32_t j = 0; j < 3; ++j) {
      centre[i] += r[j][i] * local.midPoint[j];
      // Absolute values make the box enclose the turned one: half sizes (10, 2, 1) at a yaw of 90
      // degrees become (2, 10, 1). The centre is relative to the item's origin.
      if (half) half[i] += std::fabs(r[j][i]) * local.halfSize[j];
    }
  }
}

void G_DestroyEntityPhysicsObject(gentity* ent) {
  if (!ent->physObject) return;
  Phys_DestroyObject(kPhysicsWorld, static_cast<PhysBody*>(ent->physObject));
  ent->physObject = nullptr;
}
