// Timed missile explosions.
#include "game/world/missiles/g_missile_explode.h"

#include <cmath>

#include "core/math.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_trajectory.h"
#include "game/shared/weapons/bg_weapon_missile.h"
#include "game/shared/weapons/bg_weapon_offhand.h"
#include "game/shared/weapons/bg_weapon_projectile.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_run.h"
#include "game/world/g_radius_damage.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_trace.h"
#include "game/world/missiles/g_missile.h"
#include "game/world/missiles/g_missile_flight.h"
#include "game/world/missiles/g_missile_impact.h"
#include "game/world/missiles/g_missile_spawn.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"
#include "vehicles/veh_weapons.h"

namespace {

// Ends a missile's life with its explosion, either from its think or because a vehicle's
// protection destroyed it. Both ways lead to the four-argument G_ExplodeMissile, which fixes the
// final origin, notifies scripts, spawns a separate entity to carry the visible event, deals
// radius damage and flash, and then releases the missile. The event needs its own entity because
// the missile is gone when the function returns. Smoke is the exception at both ends: it waits for
// the grenade to land, and its event entity can linger.
constexpr int32_t kOffhandSmoke = 2;

// A weapon without a definition yields 0, which differs from kOffhandSmoke, so it explodes without
// waiting to land.
int32_t OffhandClass(uint32_t weapon, bool alt) {
  const WeaponDef* def = BG_GetWeaponDef(weapon, alt);
  return def ? BG_RecordValue<int32_t>(def, wd::kOffhandClass) : 0;
}

}  // namespace

void G_ExplodeMissileThink(gentity* missile) { G_ExplodeMissile(missile, false, nullptr, nullptr); }

// A vehicle's protection destroyed the missile.
void G_ExplodeMissile(gentity* missile, const float* dir, gentity* destroyer) {
  // The record lives on this stack frame; the callee reads it before returning and keeps no
  // pointer to it.
  const int32_t record[1] = {destroyer ? G_EntityNumber(destroyer) : NoEntityNumber};
  G_ExplodeMissile(missile, true, dir, record);
}

// Clears the bit that G_ExplodeMissile sets on lingering smoke, whose think time is one
// millisecond after the explosion.
void G_LingeringExplosionThink(gentity* ent) { ent->entityState.stateFlags &= ~ESF_LINGER_FIRST_FRAME; }

void G_MissileMarkForParent(gentity* missile, int32_t mark) {
  if (missile->entityState.kind != ET_MISSILE) {
    Scr_RaiseError();
    return;
  }
  if (mark != 0) {
    missile->entityState.stateFlags |= ESF_MISSILE_MARKED;
    // The handle stores the entity number plus one, so one is taken off to get the plain number.
    // Unmarking leaves this word as it was.
    missile->entityState.typeWords[MISSILE_WORD_OWNER] = static_cast<int32_t>(missile->sourceEntity.number) - 1;
  } else {
    missile->entityState.stateFlags &= ~ESF_MISSILE_MARKED;
  }
}

void G_ExplodeMissile(gentity* m, bool trophy, const float* dirPoint, const int32_t* record) {
  const bool alt = m->entityState.weaponAlternate != 0;
  const uint32_t weapon = m->entityState.weapon;
  MissileEntity* me = G_Missile(m);
  static int32_t deathAt = -1, explodeAt = -1;
  if (OffhandClass(weapon, alt) == kOffhandSmoke && m->entityState.typeWords[MISSILE_WORD_GROUND] == NoEntityNumber) {
    // Smoke goes off only once the grenade has landed.
    if (level.time - me->spawnTime <= MISSILE_SMOKE_WAIT_MS) {
      m->nextThinkTime = 50;
      return;
    }
    // A smoke grenade still airborne after more than 60000 ms goes away with just the death
    // notify: no explode notify, event entity or damage.
    G_EntityNotify(m, G_MissileConstant("death", &deathAt), 0);
    G_ReleaseEntity(m);
    return;
  }
  float origin[3], mins[3], maxs[3];
  BG_EvaluateTrajectory(&m->entityState.positionTrajectory, level.time, origin);
  SV_GetWorldBounds(mins, maxs);
  // Clamped to the world first, then cut to whole units toward zero: 10.7 becomes 10 and -10.7
  // becomes -10.
  for (int32_t i = 0; i < 3; ++i) origin[i] = std::trunc(std::fmin(std::fmax(origin[i], mins[i]), maxs[i]));
  G_SetEntityOrigin(m, origin);
  const bool inWater = (SV_PointContentsWithEntities(origin, WORLD_NO_ENTITY, CONTENTS_WATER) & CONTENTS_WATER) != 0;
  bool surface = true;
  float surfacePoint[3], surfaceNormal[3] = {0.0f, 0.0f, 1.0f};
  if (inWater) {
    float from[3];
    Math_Vec3Copy(origin, from);
    // Looks for the water surface by tracing down from 60 units above. If the start is already
    // under water or nothing is hit, no event entity is spawned, but the notifies, damage and
    // flash still happen.
    from[2] += 60.0f;
    TraceResult water;
    G_TraceWorldPoint(&water, from, origin, G_EntityNumber(m), CONTENTS_WATER, nullptr);
    surface = !water.startSolid && water.fraction < 1.0f;
    if (surface) {
      G_MissileLerp(from, origin, water.fraction, surfacePoint);
      Math_Vec3Copy(water.normal, surfaceNormal);
    }
  }
  m->entityState.stateFlags |= ESF_MISSILE_EXPLODED;
  // This vector is the one argument counted by the notify below, so nothing else may be pushed in
  // between.
  Scr_ReturnVector(origin);
  G_EntityNotify(m, G_MissileConstant("explode", &explodeAt), 1);
  const float radius = static_cast<float>(BG_GetWeaponExplosionRadius(weapon, alt));
  int32_t inner = 0, outer = 0;
  BG_GetWeaponExplosionDamage(weapon, alt, &inner, &outer);
  const int32_t kind = BG_GetWeaponExplosionKind(weapon, alt);
  // Stays null when the blast is too deep under water to show at the surface; the link near the
  // end tests for that.
  gentity* x = nullptr;
  if (surface) {
    x = G_Spawn();
    x->entityState.kind = ET_GENERAL;
    x->world.type = ET_GENERAL;
    x->entityState.stateFlags = ESF_MISSILE_EXPLODED;
    x->world.contents = 0;
    x->entityState.weapon = weapon;
    x->entityState.weaponAlternate = m->entityState.weaponAlternate;
    float dir[3];
    TraceResult tr;
    CM_ResetTraceResult(&tr);
    if (inWater) {
      G_SetEntityOrigin(x, surfacePoint);
      x->entityState.typeWords[MISSILE_WORD_SURFACE] = SURF_TYPE_WATER;
      Math_Vec3Copy(surfaceNormal, dir);
    } else {
      G_SetEntityOrigin(x, origin);
      float to[3];
      // A sticking missile at rest probes 16 units into the surface it sits on: with a wall normal
      // of (1, 0, 0) it traces toward -x. Otherwise the probe goes straight down. The trace
      // supplies the surface type and, by default, the effect's direction.
      if (G_MissileAlwaysSticks(weapon, alt) &&
          m->entityState.typeWords[MISSILE_WORD_GROUND] != NoEntityNumber) {
        Math_Vec3MA(origin, -16.0f, me->restNormal, to);
      } else {
        Math_Vec3Copy(origin, to);
        to[2] -= 16.0f;
      }
      G_MissileTrace(&tr, origin, to, G_MissilePassEntity(m), static_cast<int32_t>(m->moveClipMask));
      if (BG_WeaponExplosionFacesUp(weapon, alt)) {
        Math_Vec3Set(dir, 0.0f, 0.0f, 1.0f);
      } else if (BG_WeaponExplosionAlongTravel(weapon, alt)) {
        Math_AnglesToVectors(m->world.angles, dir, nullptr, nullptr);
      } else {
        Math_Vec3Copy(tr.normal, dir);
      }
      x->entityState.typeWords[MISSILE_WORD_SURFACE] = G_TraceSurfaceType(&tr);
    }
    const int32_t param = Math_DirToNormalIndex(dir);
    // In water tr was merely reset and not traced, so no trace is passed on.
    const TraceResult* eventTrace = inWater ? nullptr : &tr;
    // The trophy event takes precedence over the weapon's explosion kind. It changes just the
    // event and owner word; the damage and flash below do not depend on it.
    if (trophy) {
      float trophyDir[3] = {0.0f, 0.0f, 1.0f};
      if (dirPoint) Math_Vec3Copy(dirPoint, trophyDir);
      G_AddEntityEvent(x, EV_TROPHY_EXPLODE, Math_DirToNormalIndex(trophyDir));
      x->entityState.typeWords[MISSILE_WORD_OWNER] = record ? record[0] : NoEntityNumber;
    } else if (kind == MISSILE_EXPLODE_ROCKET) {
      G_AddEntityEvent(x, EV_ROCKET_EXPLODE, param);
    } else if (kind == MISSILE_EXPLODE_FLASHBANG) {
      G_AddMissileEvent(x, eventTrace, EV_FLASHBANG_EXPLODE, param, false, m);
    } else if (kind == MISSILE_EXPLODE_GRENADE || kind == MISSILE_EXPLODE_GRENADE_LIKE) {
      G_AddMissileEvent(x, eventTrace, EV_GRENADE_EXPLODE, param, false, m);
    } else {
      G_AddMissileEvent(x, eventTrace, EV_CUSTOM_EXPLODE, param, false, m);
      x->entityState.typeWords[MISSILE_WORD_LAUNCH_TIME] = level.time;
    }
    // Lingering smoke outlives its event: it expires 61000 ms from now and thinks one millisecond
    // from now to drop the first-frame bit. Other event entities are released once their event is
    // done.
    if (kind == MISSILE_EXPLODE_SMOKE && BG_GetWeaponLingeringEffect(weapon, alt)) {
      x->entityState.stateFlags |= ESF_EXPIRES | ESF_LINGER_FIRST_FRAME;
      x->entityState.typeWords[MISSILE_WORD_LAUNCH_TIME] = level.time;
      x->handlerRow = ENT_HANDLER_FLAG_RESET;
      G_EntityExpiryTime(x) = level.time + MISSILE_LINGER_MS;
      x->nextThinkTime = level.time + 1;
      Math_Vec3Round(x->entityState.positionTrajectory.base);
    } else {
      G_ReleaseAfterEvent(x);
    }
  }
  gentity* parent = G_MissileParent(m);
  if (inner != 0) {
    const float cone = BG_GetWeaponExplosionConeAngle(weapon, alt);
    // The cone is passed on as a cosine: 60 degrees gives 0.5. From 180 degrees up it is held at
    // -1, the lowest cosine, since the cosine would rise again beyond that.
    const float coneCos = cone >= 180.0f ? -1.0f : std::cos(cone * 0.0174532924f);
    float forward[3];
    Math_AnglesToVectors(m->world.angles, forward, nullptr, nullptr);
    G_RadiusDamage(m->world.origin, m, parent, static_cast<float>(inner), static_cast<float>(outer), radius, coneCos,
                   forward, m, G_MissileSplashMeansOfDeath(m), weapon, alt);
  }
  if (kind == MISSILE_EXPLODE_FLASHBANG)
    G_FlashbangEntities(m->world.origin, radius, static_cast<float>(BG_GetWeaponFlashInnerRadius(weapon, alt)), parent,
                        me->throwerWord);
  // Linked after its fields are set and after the radius damage has run.
  if (x) SV_LinkWorldEntity(&x->world);
  // The notify has to come before the release, while the entity still exists to be notified.
  G_EntityNotify(m, G_MissileConstant("death", &deathAt), 0);
  G_ReleaseEntity(m);
}
