// Missile flight: one move per frame, then the fuse.
#include "game/world/missiles/g_missile_flight.h"

#include <cmath>

#include "core/math.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_rules.h"
#include "game/shared/bg_trajectory.h"
#include "game/shared/weapons/bg_weapon_damage.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_missile.h"
#include "game/shared/weapons/bg_weapon_projectile.h"
#include "game/world/g_antilag.h"
#include "game/world/g_combat_services.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_run.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_glass.h"
#include "game/world/g_run_services.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_trace.h"
#include "game/world/missiles/g_missile.h"
#include "game/world/missiles/g_missile_attractors.h"
#include "game/world/missiles/g_missile_guidance.h"
#include "game/world/missiles/g_missile_impact.h"
#include "game/world/missiles/g_platform_carry.h"
#include "game/world/missiles/g_missile_prediction.h"
#include "game/world/missiles/g_missile_spawn.h"
#include "script/scr_vm.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"
#include "vehicles/veh_weapons.h"

namespace {

// Moves a missile once per frame, resolves what it runs into, and then lets its think run.
// G_RunMissile is the entry; G_MoveMissile asks G_MissileNextPosition for the wanted end point,
// traces to it, handles water, glass and ground, and passes remaining contacts to G_MissileImpact.
// The position trajectory is the shared state: its type decides whether a position is evaluated
// from time or stepped from the base, and several steps here switch it. Impact, interception and
// other calls can end the missile, so FlightOver is tested after them before the entity is used
// again.
constexpr float kRestProbe = 4.635f;
constexpr float kProbeUp = 0.135f;
constexpr float kProbeDown = 1.5f;
constexpr float kMinMove = 0.001f;
constexpr float kSplashDeltaZ = 30.0f;
constexpr float kGlassBreakSpeedSq = 360000.0f;  // 600 units/s
// Without this bit in the control word the controller's other bits are ignored.
constexpr uint32_t kControlling = 0x100000;
constexpr uint32_t kBoostButton = 0x1;
constexpr float kRemoteCruise = 2000.0f;
constexpr float kRemoteBoost = 6000.0f;
constexpr int32_t kClipNoRemote = 0x800;

uint32_t WeaponOf(const gentity* ent, bool* alt) {
  *alt = ent->entityState.weaponAlternate != 0;
  return ent->entityState.weapon;
}

// fmax comes first, then fmin, per axis; a point inside the world is unchanged.
void ClampIntoWorld(float* p) {
  float mins[3], maxs[3];
  SV_GetWorldBounds(mins, maxs);
  for (int32_t i = 0; i < 3; ++i) p[i] = std::fmin(std::fmax(p[i], mins[i]), maxs[i]);
}

// A probe with the clip mask; one that starts in solid reports fraction 0 and the normal back
// toward its start.
void Probe(TraceResult* tr, const gentity* ent, const float* start, const float* end) {
  G_MissileTrace(tr, start, end, G_MissilePassEntity(ent), static_cast<int32_t>(ent->moveClipMask));
}

// Reports a water crossing as a bounce event on a separate entity, since the missile itself flies
// on. The surface word tells it from a bounce on solid ground.
void SplashEvent(gentity* ent, const TraceResult* tr, const float* at) {
  gentity* ev = G_SpawnEventEntity(at, EV_GRENADE_BOUNCE);
  ev->entityState.typeWords[0] = Math_DirToNormalIndex(tr->normal);
  ev->entityState.typeWords[MISSILE_WORD_SURFACE] = G_TraceSurfaceType(tr);
  ev->entityState.typeWords[MISSILE_WORD_OWNER] = G_EntityNumber(ent);
  ev->entityState.weapon = ent->entityState.weapon;
  ev->entityState.weaponAlternate = ent->entityState.weaponAlternate;
}

// Freed, exploded, turned into something else, or waiting to be freed after its event.
bool FlightOver(const gentity* ent) {
  return !ent->isLive || ent->entityState.kind != ET_MISSILE || ent->releaseAfterEvent;
}

}  // namespace

// Traces skip the owner so that a missile does not hit whoever launched it; with no owner left it
// skips itself.
int32_t G_MissilePassEntity(const gentity* missile) {
  const gentity* owner = EntHandle_Get(&missile->ownerHandle);
  return owner ? G_EntityNumber(owner) : G_EntityNumber(missile);
}

void G_MissileTrace(TraceResult* result, const float* start, const float* end, int32_t passEntity,
                    int32_t contentMask) {
  G_TraceWorldPoint(result, start, end, passEntity, contentMask, nullptr);
  // Callers look at fraction and normal, so a start in solid is turned into an immediate hit
  // facing back along the move. A zero-length trace has no direction, and its normal becomes
  // straight up.
  if (result->startSolid) {
    result->fraction = 0.0f;
    float back[3];
    Math_Vec3Sub(start, end, back);
    if (Math_Vec3Normalize(back) == 0.0f) Math_Vec3Set(back, 0.0f, 0.0f, 1.0f);
    Math_Vec3Copy(back, result->normal);
  }
}

// Replaces the trace with what lies behind a damageable entity or a breakable pane. If the
// obstacle cannot be passed the trace is left alone and the hit stands. With predicting set no
// damage is dealt and glass is put back afterwards, so a forecast leaves the world as it was. One
// obstacle is passed per call.
void G_MissilePassThrough(TraceResult* trace, gentity* missile, const float* start, const float* end,
                          int32_t damage, bool predicting, bool alwaysBreak) {
  const int32_t pass = G_MissilePassEntity(missile);
  const int32_t mask = static_cast<int32_t>(missile->moveClipMask);
  const Trajectory& pos = missile->entityState.positionTrajectory;
  const uint16_t hit = CM_TraceHitEntityNum(trace);
  if (hit < WorldEntityNumber) {
    gentity* other = &g_entities[hit];
    if (!other->damageable || damage == 0 || G_ScriptableOwnsEntity(other)) return;
    float velocity[3];
    BG_EvaluateTrajectoryDelta(&pos, level.time, velocity);
    if (Math_Vec3Length(velocity) < 1.0f) return;
    if (!predicting) {
      bool alt;
      const uint32_t weapon = WeaponOf(missile, &alt);
      G_DamageEntity(other, missile, EntHandle_Get(&missile->ownerHandle), velocity, missile->world.origin, damage, 0,
                     MOD_IMPACT, weapon, alt, trace->partClass, trace->modelIndex, trace->boneName, 0);
    }
    // The entity may have been freed by the damage; its contents are restored either way.
    const int32_t contents = other->world.contents;
    // With no contents the entity cannot stop the second trace. They have to be put back right
    // after it, or the entity would stay passable.
    other->world.contents = 0;
    G_MissileTrace(trace, start, end, pass, mask);
    other->world.contents = contents;
    return;
  }
  const uint16_t glass = CM_TraceHitGlassId(trace);
  if (glass == 0) return;
  float velocity[3];
  float speedSq;
  if (pos.type == 1) {
    Math_Vec3Sub(end, start, velocity);
    // For type 1 the speed comes from this frame's move, 0.0025 being 0.05 seconds squared. A move
    // of 30 units gives 900 / 0.0025 = 360000, which just reaches the breaking speed.
    speedSq = Math_Vec3LengthSq(velocity) / 0.0025f;
  } else {
    BG_EvaluateTrajectoryDelta(&pos, level.time, velocity);
    speedSq = Math_Vec3LengthSq(velocity);
  }
  if (speedSq < kGlassBreakSpeedSq && !alwaysBreak) return;
  // Glass ids in a trace start at 1, with 0 for no glass, while pieces count from 0.
  const uint32_t piece = glass - 1u;
  if (!G_GlassIsValidPiece(piece)) return;
  uint16_t saved = 0;
  if (predicting) {
    saved = G_GlassForceDestroyed(piece);
  } else {
    float at[3], dir[3];
    G_MissileLerp(start, end, trace->fraction, at);
    Math_Vec3NormalizeTo(velocity, dir);
    G_GlassDestroyPiece(piece, at, dir);
  }
  G_MissileTrace(trace, start, end, pass, mask);
  // Must follow the trace, which needs the pane gone.
  if (predicting) G_GlassSetDamage(piece, saved);
}

// Sets the velocity anew from the facing and a chosen speed, so sideways motion is dropped, then
// steps the base itself.
void G_SteerRemoteMissile(gentity* ent, float* out) {
  MissileEntity* m = G_Missile(ent);
  Trajectory& pos = ent->entityState.positionTrajectory;
  ent->moveClipMask &= ~static_cast<uint32_t>(kClipNoRemote);
  uint32_t control = G_RemoteMissileControlWord(G_MissileRemoteController(ent));
  if (!(control & kControlling)) control = 0;
  float forward[3];
  Math_AnglesToVectors(ent->entityState.angleTrajectory.base, forward, nullptr, nullptr);
  const float s = Math_Vec3Dot(forward, pos.delta);
  float speed;
  if ((m->flags & MISSILE_BOOST_ARMED) && !(m->flags & MISSILE_BOOST_USED) && (control & kBoostButton)) {
    // The boost is spent when it gains more than 500, that is from a forward speed below 5500. The
    // next call then takes the other branch, and the speed sinks from 6000 by 25 per call back to
    // cruise.
    if (kRemoteBoost - s > 500.0f) {
      m->flags |= MISSILE_BOOST_USED;
      G_AddEntityEvent(ent, EV_MISSILE_REMOTE_BOOST, 0);
    }
    speed = kRemoteBoost;
  } else {
    // The boost is armed once the button has been let go after the launch.
    if ((m->flags & MISSILE_LAUNCHED) && (control & kControlling) && !(control & kBoostButton))
      m->flags |= MISSILE_BOOST_ARMED;
    // Gains up to 100 per call below cruise and loses up to 25 above it, without crossing 2000:
    // 1500 becomes 1600, 1950 becomes 2000, 2010 becomes 2000.
    if (kRemoteCruise - s > 0.001f) speed = std::fmin(s + 100.0f, kRemoteCruise);
    else if (kRemoteCruise - s < 0.001f) speed = std::fmax(s - 25.0f, kRemoteCruise);
    else speed = s;
  }
  Math_Vec3Scale(forward, speed, pos.delta);
  Math_Vec3MA(pos.base, MISSILE_STEP, pos.delta, pos.base);
  Math_Vec3Copy(pos.base, out);
}

void G_MissileNextPosition(gentity* ent, float* out) {
  Trajectory& pos = ent->entityState.positionTrajectory;
  const MissileEntity* m = G_Missile(ent);
  // Past its launch time, a rocket whose type is not 2 is stepped from its base, so that each
  // frame can bend its velocity. The rest follow their trajectory by time alone.
  if (ent->entityState.typeWords[MISSILE_WORD_LAUNCH_TIME] >= level.time || pos.type == 2 ||
      ent->handlerRow != ENT_HANDLER_ROCKET) {
    BG_EvaluateTrajectory(&pos, level.time, out);
    return;
  }
  if (m->flags & MISSILE_REMOTE) {
    G_SteerRemoteMissile(ent, out);
    return;
  }
  bool alt;
  const uint32_t weapon = WeaponOf(ent, &alt);
  const float accelTime = BG_GetWeaponAccelerationTime(weapon, alt);
  if (accelTime > 0.0f) {
    int32_t speedInt = 0, up = 0;
    BG_GetWeaponProjectileSpeed(weapon, alt, &speedInt, &up);
    const float speed = static_cast<float>(speedInt);
    float forward[3];
    Math_AnglesToVectors(ent->world.angles, forward, nullptr, nullptr);
    const float s = Math_Vec3Dot(pos.delta, forward);
    // Below full speed the forward speed grows by an equal share per step; at or above it the
    // excess is removed exactly. With a speed of 1000, a forward speed of 1010 gets -10. The test
    // on accelTime keeps the division valid.
    const float added = s >= speed ? speed - s : speed / accelTime * MISSILE_STEP;
    Math_Vec3MA(pos.delta, added, forward, pos.delta);
  }
  if (BG_GetWeaponDriftAcceleration(weapon, alt) > 0.0f) Math_Vec3MA(pos.delta, MISSILE_STEP, m->driftVelocity, pos.delta);
  // Guidance runs before the base is stepped, so a change it makes to the velocity or the attack
  // phase counts in this frame.
  G_GuideMissile(ent);
  if (BG_GetWeaponGuidanceType(weapon, alt) == 3 && G_Missile(ent)->topAttackPhase == 0) {
    BG_EvaluateTrajectory(&pos, level.time, out);
  } else {
    Math_Vec3MA(pos.base, MISSILE_STEP, pos.delta, pos.base);
    Math_Vec3Copy(pos.base, out);
  }
  if (ent->entityState.angleTrajectory.type == 1 && G_MissileAccelerationDone(ent)) {
    float angles[3];
    Math_VecToAngles(pos.delta, angles);
    G_SetEntityAngles(ent, angles);
    // Set again after G_SetEntityAngles so that the test above still holds next frame and the nose
    // keeps following the velocity.
    ent->entityState.angleTrajectory.type = 1;
  }
}

void G_MoveMissile(gentity* ent) {
  MissileEntity* m = G_Missile(ent);
  Trajectory& pos = ent->entityState.positionTrajectory;
  bool alt;
  const uint32_t weapon = WeaponOf(ent, &alt);
  const int32_t pass = G_MissilePassEntity(ent);
  // A local copy: the water bit added further down must not stay in the missile's own mask.
  int32_t mask = static_cast<int32_t>(ent->moveClipMask);
  G_FollowMovingPlatform(ent);
  if (BG_BotsOrAgentsEnabled()) G_BroadcastMissileDanger(ent);
  TraceResult tr;
  if (pos.type == 0 && ent->entityState.typeWords[MISSILE_WORD_GROUND] != WorldEntityNumber) {
    // A resting missile whose support has gone falls again.
    float below[3];
    // Probes a short way against the stored rest normal, so a missile stuck to a wall or ceiling
    // is tested against that surface and not the floor. One resting on the world itself skips
    // this.
    Math_Vec3MA(ent->world.origin, -kRestProbe, m->restNormal, below);
    G_MissileTrace(&tr, ent->world.origin, below, pass, mask);
    if (tr.fraction == 1.0f) {
      // The fall starts here and now with no speed; without a new start time and base, the
      // evaluation would go on from the old ones.
      pos.type = 5;
      pos.startTime = level.time;
      pos.duration = 0;
      Math_Vec3Copy(ent->world.origin, pos.base);
      Math_Vec3Set(pos.delta, 0.0f, 0.0f, 0.0f);
    }
  } else if (BG_WeaponRolls(weapon, alt) && pos.type == 1) {
    // Undoes the type 1 that a rolling weapon got from floor contact at the end of an earlier
    // move.
    pos.type = 5;
    Math_Vec3Copy(ent->world.origin, pos.base);
  }
  float oldOrigin[3], end[3];
  // Kept because the origin is overwritten below, while the distance flown and the trigger segment
  // need where the frame began.
  Math_Vec3Copy(ent->world.origin, oldOrigin);
  G_MissileNextPosition(ent, end);
  if (FlightOver(ent)) return;
  ClampIntoWorld(end);
  // The base is clamped as well, because stepped flight goes on from it next frame.
  ClampIntoWorld(pos.base);
  float dir[3];
  Math_Vec3Sub(end, ent->world.origin, dir);
  const float moveLength = Math_Vec3Normalize(dir);
  // A shorter move has no usable direction, so tracing and impact are skipped; the think at the
  // end still runs.
  if (moveLength >= kMinMove) {
    // Water is traced just for a missile outside water with a vertical speed above 30, so slow or
    // submerged ones make no splash. After a splash the trace is repeated without water to find
    // what lies beneath.
    if (std::fabs(pos.delta[2]) > kSplashDeltaZ &&
        !(SV_PointContentsWithEntities(ent->world.origin, WORLD_NO_ENTITY, CONTENTS_WATER) & CONTENTS_WATER))
      mask |= CONTENTS_WATER;
    G_MissileTrace(&tr, ent->world.origin, end, pass, mask);
    if (G_TraceSurfaceType(&tr) == SURF_TYPE_WATER && tr.fraction < 1.0f) {
      float at[3];
      G_MissileLerp(ent->world.origin, end, tr.fraction, at);
      SplashEvent(ent, &tr, at);
      mask &= ~CONTENTS_WATER;
      G_MissileTrace(&tr, ent->world.origin, end, pass, mask);
    }
    // Done before the contact is handled, so a broken pane does not count as an impact.
    if (G_TraceSurfaceType(&tr) == SURF_TYPE_GLASS && tr.fraction < 1.0f)
      G_MissilePassThrough(&tr, ent, ent->world.origin, end, BG_GetWeaponDamage(weapon, alt), false,
                           BG_WeaponAlwaysBreaksGlass(weapon, alt));
    float point[3];
    G_MissileLerp(ent->world.origin, end, tr.fraction, point);
    Math_Vec3Copy(point, ent->world.origin);
    // Keeps the missile's origin off the surface. On a contact with a floor at height 0 the probe
    // runs from 0.135 to -1.5 and hits at 0, so c is 1.5 and the origin ends 1.5 above the floor.
    // Without a contact, weapons of stickiness 0 probe straight down from where they are.
    if (ent->gameFlags & GFL_CLIPS_TO_GROUND) {
      float from[3], to[3];
      bool probe = false;
      if (tr.fraction < 1.0f) {
        Math_Vec3MA(point, kProbeUp, tr.normal, from);
        Math_Vec3MA(point, -kProbeDown, tr.normal, to);
        probe = true;
      } else if (BG_GetWeaponStickiness(weapon, alt) == 0) {
        Math_Vec3Copy(ent->world.origin, from);
        Math_Vec3Copy(ent->world.origin, to);
        from[2] += kProbeUp;
        to[2] -= kProbeDown;
        probe = true;
      }
      if (probe) {
        TraceResult ground;
        Probe(&ground, ent, from, to);
        if (ground.fraction < 1.0f) {
          float h[3], c[3];
          G_MissileLerp(from, to, ground.fraction, h);
          Math_Vec3Sub(h, to, c);
          // The probe's hit takes over as this frame's trace, so finding ground leads to an impact
          // even if the move itself was free. point becomes the contact, while the origin keeps
          // its offset.
          tr = ground;
          Math_Vec3Add(pos.base, c, pos.base);
          Math_Vec3Add(h, c, ent->world.origin);
          Math_Vec3Copy(h, point);
        }
      }
    }
    SV_LinkWorldEntity(&ent->world);
    if (BG_GetWeaponArmingDistance(weapon, alt) > 0) m->distanceTravelled += Math_Vec3Distance(oldOrigin, point);
    if (ent->handlerRow == ENT_HANDLER_GRENADE) {
      int32_t inner = 0, outer = 0;
      BG_GetWeaponExplosionDamage(weapon, alt, &inner, &outer);
      G_GrenadeDamageTriggersAlongSegment(EntHandle_Get(&ent->ownerHandle), oldOrigin, ent->world.origin, inner,
                                          MOD_GRENADE);
    } else if (BG_GetWeaponClass(weapon, alt) == WEAPCLASS_ROCKETLAUNCHER) {
      // A vehicle's protection may destroy the rocket.
      if (VEH_TryInterceptMissile(ent, end) || FlightOver(ent)) return;
    }
    if (tr.fraction < 1.0f) {
      // Sky counts as leaving the world: the missile is released with a death notify and no impact
      // or explosion.
      if (tr.surfaceFlags & SURF_FLAG_SKY) {
        static int32_t deathAt = -1;
        G_EntityNotify(ent, G_MissileConstant("death", &deathAt), 0);
        G_ReleaseEntity(ent);
        return;
      }
      G_MissileImpact(ent, &tr, dir, point);
      if (FlightOver(ent)) return;
      // A floor flatter than about 45 degrees lets a weapon that rolls go on as type 1, unless the
      // impact brought it to rest, which is type 0.
      if (BG_WeaponRolls(weapon, alt) && tr.normal[2] > 0.7f && pos.type != 0) {
        pos.type = 1;
        Math_Vec3Copy(ent->world.origin, pos.base);
      }
    } else if (pos.delta[0] != 0.0f || pos.delta[1] != 0.0f || pos.delta[2] != 0.0f) {
      // Free flight clears the ground word; smoke grenades read it to tell whether they have
      // landed.
      ent->entityState.typeWords[MISSILE_WORD_GROUND] = NoEntityNumber;
      if (BG_GetWeaponClass(weapon, alt) == WEAPCLASS_ROCKETLAUNCHER && BG_GetWeaponGuidanceType(weapon, alt) == 0) {
        // The flag turns off drift alone; attractors still apply. Both change the velocity after
        // this frame's move, so they show from the next frame on.
        if (!(ent->gameFlags & GFL_MISSILE_NO_DRIFT)) G_MissileDrift(ent);
        G_MissileApplyAttractors(ent);
      }
    }
  }
  // Runs after the move, so a fuse that ends now explodes at the new position. The early returns
  // above skip it, since the missile is then over.
  G_RunEntityThink(ent);
}

void G_RunMissile(gentity* ent) {
  // A missile linked to a tag is carried by it and does no flight of its own, but its fuse still
  // runs.
  if (ent->tagLink) {
    G_UpdateTagLink(ent);
    G_RunEntityThink(ent);
    return;
  }
  bool alt;
  const uint32_t weapon = WeaponOf(ent, &alt);
  if (BG_GetWeaponClass(weapon, alt) == WEAPCLASS_THROWINGKNIFE) {
    // A knife meets the players where its thrower saw them.
    AntilagState antilag;
    G_AntilagRewind(level.time + G_Missile(ent)->timeOffset, &antilag);
    G_MoveMissile(ent);
    // Restored before the missile's state is looked at, so the rewind is undone even when the
    // knife ended its flight in the move.
    G_AntilagRestore(&antilag);
  } else {
    G_MoveMissile(ent);
  }
  // The weapon was read before the move, so this test does not depend on what the move left in the
  // entity. Rockets do not look for a platform to ride on.
  if (!FlightOver(ent) &&
      BG_GetWeaponClass(weapon, alt) != WEAPCLASS_ROCKETLAUNCHER)
    G_FindPlatformBelow(ent, 0);
}
