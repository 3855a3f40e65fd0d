// Missile hits: duds, bounces, rolls, rests, sticks and impact explosions.
#include "game/world/missiles/g_missile_impact.h"

#include <cmath>

#include "core/math.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_rules.h"
#include "game/shared/bg_trajectory.h"
#include "game/shared/weapons/bg_weapon_damage.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_missile.h"
#include "game/shared/weapons/bg_weapon_projectile.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_combat_services.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_hit_locations.h"
#include "game/world/g_radius_damage.h"
#include "game/world/g_random.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_settings.h"
#include "game/world/g_tag_link.h"
#include "game/world/g_trace.h"
#include "game/world/missiles/g_missile.h"
#include "game/world/missiles/g_missile_flight.h"
#include "game/world/missiles/g_platform_carry.h"
#include "game/world/missiles/g_missile_spawn.h"
#include "core/dvar.h"
#include "script/scr_vm.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"
#include "vehicles/veh_weapons.h"

namespace {

// Settles what becomes of a missile whose trace hit something. G_MissileImpact picks the damage
// and its cause, lets G_BounceMissile handle missiles that do not go off on contact, and then
// damages the struck entity. A bounced missile is finished there; otherwise it is moved to the
// blast point, raises its explosion event, notifies scripts and deals splash damage.
// G_BounceMissile rewrites the trajectory's velocity, and the stick and rest helpers work from
// that reflected velocity, not the incoming one. The surface type travels in the entity's type
// words.
constexpr float kFloorZ = 0.7f;
constexpr float kRestSpeed = 20.0f;
constexpr uint32_t kNoStickMover = 0x100000;
constexpr uint32_t kPlatformNoRelativeEvents = 0x80000;
constexpr int32_t kAxisPitch = 0;
constexpr int32_t kAxisRoll = 2;
constexpr int32_t kAIEventBulletImpact = 16;
constexpr int32_t kAIEventProjectileImpact = 18;
constexpr uint32_t kEventRelative = 0x1;
constexpr int32_t kShieldDflags = 0x20;
constexpr int32_t kShieldBonusDflags = 0x60;

uint32_t WeaponOf(const gentity* ent, bool* alt) {
  *alt = ent->entityState.weaponAlternate != 0;
  return ent->entityState.weapon;
}

// Brings an angle into -180 up to but not including 180: 270 becomes -90, and 180 becomes -180.
float Norm180(float a) { return a - 360.0f * std::floor((a + 180.0f) / 360.0f); }

// Null covers the world as well as no hit at all, so callers test the pointer before they look at
// the kind.
gentity* HitEntity(const TraceResult* tr) {
  const uint16_t n = CM_TraceHitEntityNum(tr);
  return n < WorldEntityNumber ? &g_entities[n] : nullptr;
}

bool IsCharacter(const gentity* e) { return e && (e->entityState.kind == ET_PLAYER || e->entityState.kind == ET_AGENT); }
bool IsVehicle(const gentity* e) {
  return e && (e->entityState.kind == ET_VEHICLE || e->entityState.kind == ET_HELICOPTER);
}

void PushEntityOrUndefinedNumber(uint16_t number) {
  if (number < WorldEntityNumber) G_ScriptPushEntityOrUndefined(&g_entities[number]);
  else Scr_ReturnUndefined();
}

// The argCount arguments must have been pushed beforehand.
void Notify(gentity* ent, const char* text, int32_t* cache, int32_t argCount) {
  G_EntityNotify(ent, G_MissileConstant(text, cache), argCount);
}

void ClampIntoWorld(float* p) {
  float mins[3], maxs[3];
  SV_GetWorldBounds(mins, maxs);
  for (int32_t i = 0; i < 3; ++i) p[i] = std::fmin(std::fmax(p[i], mins[i]), maxs[i]);
}

// The angles at the impact time, as the orientation functions start from them.
void ImpactAngles(const gentity* m, int32_t impactTime, float* angles) {
  BG_EvaluateTrajectory(&m->entityState.angleTrajectory, impactTime, angles);
}

// Writes only out[2], and only after reading angles, so both may be the same array. The roll is
// measured from the axes of the given angles, including any roll they already have.
void RollFromNormal(const float* angles, const float* normal, float* out) {
  float forward[3], right[3], up[3];
  Math_AnglesToVectors(angles, forward, right, up);
  out[2] = std::atan2(Math_Vec3Dot(normal, right), Math_Vec3Dot(normal, up)) * MATH_RAD2DEG;
}

}  // namespace

int32_t G_MissileSplashMeansOfDeath(const gentity* missile) {
  // A row outside the table falls back to row 0 instead of reading past the end.
  const int32_t row = missile->handlerRow < ENT_HANDLER_COUNT ? missile->handlerRow : 0;
  int32_t mod = g_entityHandlers[row].splashMeansOfDeath;
  bool alt;
  const uint32_t weapon = WeaponOf(missile, &alt);
  if (mod == MOD_GRENADE_SPLASH && BG_GetWeaponExplosionKind(weapon, alt) == MISSILE_EXPLODE_GRENADE_LIKE)
    mod = MOD_EXPLOSIVE;
  return mod;
}

void G_NotifyGrenadeDanger(gentity* missile) {
  bool alt;
  const uint32_t weapon = WeaponOf(missile, &alt);
  const float r = static_cast<float>(BG_GetWeaponExplosionRadius(weapon, alt));
  char name[1024];
  for (int32_t n = 0; n < level.maxClients && n < ENTITY_CLIENT_COUNT; ++n) {
    gentity* e = &g_entities[n];
    if (!e->isLive || !e->gameClient) continue;
    // Compares squares and measures to the client's box, not its origin. The script arguments are
    // pushed only after this test, so a skipped client leaves none behind.
    if (!(G_DistanceSqToEntityBox(missile->world.origin, e) < r * r)) continue;
    static int32_t dangerAt = -1;
    Scr_ReturnText(BG_GetWeaponName(weapon, name, sizeof(name)));
    G_ScriptPushEntityOrUndefined(G_MissileParent(missile));
    G_ScriptPushEntityOrUndefined(missile);
    Notify(e, "grenade danger", &dangerAt, 3);
  }
}

// Tells which projectiles end on contact though the weapon does not explode on impact. Flesh
// counts only when no other surface flag is set; elsewhere the hit must be fast and within about
// 45 degrees of head-on.
bool G_ProjectileStopsOnImpact(gentity* missile, const TraceResult* trace) {
  bool alt;
  const uint32_t weapon = WeaponOf(missile, &alt);
  if (BG_GetWeaponType(weapon, alt) != WEAPTYPE_PROJECTILE) return false;
  if (trace->surfaceFlags == (SURF_TYPE_FLESH << 20)) return true;
  // The moment of contact inside the frame: from 1000 to 1050 with fraction 0.4 it is 1020.
  const int32_t t = level.previousTime + static_cast<int32_t>((level.time - level.previousTime) * trace->fraction);
  float v[3];
  BG_EvaluateTrajectoryDelta(&missile->entityState.positionTrajectory, t, v);
  const float speed = Math_Vec3Length(v);
  // Also keeps the division below away from zero.
  if (speed < 500.0f) return false;
  return -Math_Vec3Dot(v, trace->normal) / speed > 0.707f;
}

// The velocity given here is the one after the bounce. For a character the weapon's player setting
// decides alone; vehicles and turrets need their setting and must then still pass the stickiness
// rules below.
bool G_MissileCanStick(uint32_t weapon, bool alt, const TraceResult* trace, const float* velocity) {
  const gentity* hit = HitEntity(trace);
  if (IsCharacter(hit)) return BG_WeaponSticksToPlayers(weapon, alt);
  if (IsVehicle(hit) && !BG_WeaponSticksToVehicles(weapon, alt)) return false;
  if (hit && hit->entityState.kind == ET_TURRET && !BG_WeaponSticksToTurrets(weapon, alt)) return false;
  if (hit && hit->entityState.kind == ET_SCRIPTMOVER && (hit->gameFlags & kNoStickMover)) return false;
  const float speed = Math_Vec3Length(velocity);
  // A normal above 0.7 means a slope of less than about 45 degrees.
  const bool floor = trace->normal[2] > kFloorZ;
  switch (BG_GetWeaponStickiness(weapon, alt)) {
    case 0:
      return floor && speed < kRestSpeed;
    case 1:
    case 2:
      return true;
    case 3:
    case 4:
    case 6:
      return floor;
    case 5: {
      float d[3];
      Math_Vec3NormalizeTo(velocity, d);
      // After reflection, a direction close to the normal means the missile came in steeply, so it
      // digs in even on a wall.
      return (floor && speed < kRestSpeed) || Math_Vec3Dot(d, trace->normal) > 0.7f;
    }
    default:
      return false;
  }
}

// Taking the normal part away once leaves a slide, twice a mirror image. Velocity (300, 0, -400)
// on a floor becomes (300, 0, 0) for a rolling weapon and (300, 0, 400) otherwise. The returned
// value is negative when moving into the surface.
float G_ReflectMissileVelocity(const float* v, const float* normal, uint32_t weapon, bool alt, float* delta) {
  const float d = Math_Vec3Dot(v, normal);
  const float b = BG_WeaponRolls(weapon, alt) ? -d : -2.0f * d;
  Math_Vec3MA(v, b, normal, delta);
  return d;
}

// Returns true only for a rolling weapon that now rolls; speed and direction are written in that
// case alone. A missile at rest or already leaving the surface keeps its velocity.
bool G_ApplyMissileSurfaceBounce(const float* v, float d, const float* normal, int32_t s, uint32_t weapon, bool alt,
                                 float* delta, float* speed, float* direction) {
  const float vl = Math_Vec3Length(v);
  if (vl == 0.0f || d > 0.0f) return false;
  const float par = BG_GetWeaponParallelBounce(weapon, alt, s);
  const float perp = BG_GetWeaponPerpendicularBounce(weapon, alt, s);
  if (!BG_WeaponRolls(weapon, alt)) {
    // Blends the two factors by how head-on the hit was. With parallel 0.6, perpendicular 0.3 and
    // a ratio of 0.8 the speed is multiplied by 0.36.
    Math_Vec3Scale(delta, par + (perp - par) * (-d / vl), delta);
    return false;
  }
  const float e = Math_Vec3Length(delta);
  // Friction takes 40 percent above 100 units per second and 1 percent below. The speed handed
  // back is the one before this loss.
  Math_Vec3Scale(delta, 1.0f - (e > 100.0f ? 0.4f : 0.01f), delta);
  if (std::fabs(d) < 25.0f) {
    *speed = e;
    Math_Vec3NormalizeTo(delta, direction);
    return true;
  }
  // Puts back part of the normal speed that the slide removed. With perpendicular 0.2 a floor
  // returns 0.2, while a wall returns 0.3, since l is 1 there. Hitting a floor at 400 thus gives
  // 80 upward.
  const float l = 1.0f - (1.0f - perp) * normal[2];
  Math_Vec3MA(delta, -(std::fmin(l, std::fmax(perp, 0.3f)) * d), normal, delta);
  return false;
}

// Turns one axis toward the slope. At rest it lies flat on whichever side is nearer; in a bounce
// it snaps when within 45 degrees, goes a quarter of the way below 80, and is left alone beyond
// that. The result goes to world.angles, so the caller has to pass it on.
void G_MissileRestAngles(gentity* m, const float* normal, int32_t impactTime, bool rest, int32_t axis) {
  Trajectory& ang = m->entityState.angleTrajectory;
  float angles[3];
  ImpactAngles(m, impactTime, angles);
  if (normal[2] > 0.1f) {
    const float slope = Math_SlopeAngleAlongYaw(angles[1], normal);
    const float diff = Norm180(slope - angles[axis]);
    if (!rest) {
      Math_Vec3Copy(angles, ang.base);
      ang.startTime = impactTime;
      float rate = ang.delta[axis] * (G_RandomFloat() * 0.3f + 0.85f);
      // Landing nearly flat reverses the spin; landing on edge lets it tumble on.
      if (std::fabs(diff) < 80.0f) rate = -rate;
      ang.delta[axis] = rate;
    }
    float a = Norm180(angles[axis]);
    // More than 90 degrees over means upside down: 170 on a slope of 10 settles at 190.
    if (rest || std::fabs(diff) < 45.0f) a = std::fabs(a) > 90.0f ? slope + 180.0f : slope;
    else if (std::fabs(diff) < 80.0f) a += diff * 0.25f;
    angles[axis] = Math_AngleWrap360(a);
  } else if (!rest) {
    ang.delta[axis] = Math_AngleWrap360(ang.delta[axis] + static_cast<float>((G_Random() & 127) - 63));
  }
  Math_Vec3Copy(angles, m->world.angles);
}

void G_MissileStickAnglesOnSurface(gentity* m, const float* normal, int32_t impactTime) {
  float angles[3], projected[3];
  ImpactAngles(m, impactTime, angles);
  Math_ProjectAnglesOnPlane(angles, normal, projected);
  RollFromNormal(projected, normal, projected);
  Math_Vec3Copy(projected, m->world.angles);
}

void G_MissileStickAnglesOnSlope(gentity* m, const float* normal, int32_t impactTime) {
  float angles[3];
  ImpactAngles(m, impactTime, angles);
  angles[0] = Math_SlopeAngleAlongYaw(angles[1], normal);
  // Cleared first because RollFromNormal measures from the current roll; the old one would
  // otherwise distort the result.
  angles[2] = 0.0f;
  RollFromNormal(angles, normal, angles);
  Math_Vec3Copy(angles, m->world.angles);
}

// Either lays the missile on its side, for a shallow or spent hit on a floor, or plants it in the
// surface. The return value tells the caller which, and so replaces the result it had assumed. A
// character the weapon sticks to gets it planted regardless of the normal.
int32_t G_MissileStickAnglesEmbedded(gentity* m, const TraceResult* trace, const float* velocity,
                                     int32_t impactTime) {
  bool alt;
  const uint32_t weapon = WeaponOf(m, &alt);
  const float* normal = trace->normal;
  const float speed = Math_Vec3Length(velocity);
  float dir[3];
  Math_Vec3NormalizeTo(velocity, dir);
  const bool character = IsCharacter(HitEntity(trace)) && BG_WeaponSticksToPlayers(weapon, alt);
  if (!character && normal[2] > kFloorZ && (speed < kRestSpeed || Math_Vec3Dot(dir, normal) < 0.7f)) {
    G_MissileStickAnglesOnSurface(m, normal, impactTime);
    m->world.origin[2] -= 1.0f;
    m->world.angles[2] += 90.0f;
    return MISSILE_BOUNCE_REST;
  }
  float angles[3];
  ImpactAngles(m, impactTime, angles);
  // Pitch follows the surface, 0 for a wall, 90 for a floor and -90 for a ceiling, with up to 15
  // degrees of scatter. Yaw stays as it was in flight.
  angles[0] = std::atan2(normal[2], std::sqrt(normal[0] * normal[0] + normal[1] * normal[1])) * MATH_RAD2DEG +
              (G_RandomFloat() * 30.0f - 15.0f);
  Math_Vec3Copy(angles, m->world.angles);
  float forward[3];
  Math_AnglesToVectors(angles, forward, nullptr, nullptr);
  // Sinks the origin behind the surface and then slides it along the new forward axis.
  Math_Vec3MA(m->world.origin, -1.5f, normal, m->world.origin);
  Math_Vec3MA(m->world.origin, 4.5f, forward, m->world.origin);
  return MISSILE_BOUNCE_STICK;
}

void G_MissileStickToPlatform(gentity* missile, const TraceResult* trace) {
  // Cleared before the checks, so a missile that stuck to something else keeps no old carrier.
  EntHandle_Set(&missile->carrierEntity, nullptr);
  const uint16_t n = CM_TraceHitEntityNum(trace);
  if (n < ENTITY_FIRST_GENERAL || n > 2045) return;
  gentity* mover = &g_entities[n];
  if (mover->entityState.kind != ET_SCRIPTMOVER) return;
  G_EntityLinkToKeepTransform(missile, mover, 0);
  G_AddEntityEvent(missile, EV_TRAIL_DESTROY, 0);
}

// Raises an event that stays in place on a moving platform. The platform is the one the trace hit,
// or else the parent the source is linked to. Without a suitable one it is an ordinary event.
// Without separate, e itself has its position rewritten to platform coordinates, so that suits a
// missile that is finished.
void G_AddMissileEvent(gentity* e, const TraceResult* trace, int32_t event, int32_t parameter, bool separate,
                       gentity* source) {
  gentity* p = nullptr;
  if (trace && G_TraceHitMovingPlatform(trace)) p = HitEntity(trace);
  else if (source && source->tagLink) p = source->tagLink->parent;
  if (!p || p->entityState.kind != ET_SCRIPTMOVER || (p->gameFlags & kPlatformNoRelativeEvents)) {
    G_AddEntityEvent(e, event, parameter);
    return;
  }
  gentity* carrier = e;
  // A bouncing or stuck missile still needs its own trajectory, so a spawned entity carries the
  // event and copies of the weapon and surface words.
  if (separate) {
    carrier = G_SpawnEventEntity(e->world.origin, event);
    carrier->entityState.typeWords[0] = parameter;
    carrier->entityState.weapon = e->entityState.weapon;
    carrier->entityState.weaponAlternate = e->entityState.weaponAlternate;
    carrier->entityState.typeWords[MISSILE_WORD_SURFACE] = e->entityState.typeWords[MISSILE_WORD_SURFACE];
    G_SetEntityAngles(carrier, e->world.angles);
    e->lastEventTime = level.time;
  } else {
    G_AddEntityEvent(e, event, parameter);
  }
  float world[3];
  Math_Vec3Copy(carrier->world.origin, world);
  // A source linked to the platform may not touch it exactly, so a trace from 30 units above to 30
  // below finds the surface point.
  if (source && source->tagLink) {
    float from[3], to[3];
    Math_Vec3Copy(e->world.origin, from);
    Math_Vec3Copy(e->world.origin, to);
    from[2] += 30.0f;
    to[2] -= 30.0f;
    TraceResult down;
    G_MissileTrace(&down, from, to, G_EntityNumber(e), static_cast<int32_t>(source->moveClipMask));
    if (G_TraceHitMovingPlatform(&down)) G_MissileLerp(from, to, down.fraction, world);
  }
  carrier->entityState.typeWords[MISSILE_WORD_EVENT_FLAGS] |= kEventRelative;
  carrier->entityState.typeWords[MISSILE_WORD_OWNER] = G_EntityNumber(p);
  Axis3 axis;
  Math_AnglesToAxis(p->world.angles, axis);
  // World to platform coordinates: with the platform at (100, 0, 0) facing yaw 90, the point (100,
  // 50, 0) becomes (50, 0, 0).
  float rel[3], local[3];
  Math_Vec3Sub(world, p->world.origin, rel);
  Math_AxisWorldToLocal(rel, axis, local);
  Trajectory& pos = carrier->entityState.positionTrajectory;
  Math_Vec3Copy(local, pos.base);
  Math_Vec3Copy(local, carrier->world.origin);
  // delta holds the world position here, not a velocity.
  Math_Vec3Copy(world, pos.delta);
  // The origin has just changed, so an entity already linked must be linked again at the new
  // place.
  if (carrier->world.linked) SV_LinkWorldEntity(&carrier->world);
}

void G_MissileImpactDamage(gentity* hit, gentity* missile, int32_t part, int32_t mod, const float* velocity,
                           int32_t damage, bool notBounced, bool explodesOnImpact, const TraceResult* trace,
                           const float* dir) {
  bool alt;
  const uint32_t weapon = WeaponOf(missile, &alt);
  gentity* owner = EntHandle_Get(&missile->ownerHandle);
  // A mere knock on a shield goes to the shield handling and ends there. This comes before the
  // damage test, so it happens even with no damage.
  if (part == HITLOC_SHIELD && mod == MOD_IMPACT) {
    if (hit->gameClient)
      G_DamageShieldedPlayer(hit, missile, owner, velocity, missile->world.origin, damage, 0, MOD_IMPACT, weapon, alt,
                             0);
    return;
  }
  if (damage <= 0) return;
  int32_t dflags = 0;
  if (part == HITLOC_SHIELD) {
    float axes[3][3], unit[3];
    Math_Vec3NormalizeTo(velocity, unit);
    // The shield counts only when the missile flies against its facing axis. From the other side
    // the hit is treated as one without a location.
    if (G_RiotShieldAxes(hit, axes) && Math_Vec3Dot(axes[0], unit) < 0.0f) {
      G_AddEntityEvent(hit, EV_EXPLOSIVE_IMPACT_ON_SHIELD, 0);
      dflags = BG_WeaponShieldImpactBonus(weapon, alt) ? kShieldBonusDflags : kShieldDflags;
      if (hit->gameClient)
        G_DamageShieldedPlayer(hit, missile, owner, velocity, missile->world.origin, damage, dflags, mod, weapon, alt,
                               0);
    } else {
      part = 0;
    }
  }
  float d[3];
  Math_Vec3Copy(velocity, d);
  // Damage needs some direction, so a motionless missile pushes straight up.
  if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f) d[2] = 1.0f;
  if (BG_GetWeaponType(weapon, alt) == WEAPTYPE_GRENADE && BG_GetWeaponClass(weapon, alt) != WEAPCLASS_THROWINGKNIFE &&
      g_minGrenadeDamageSpeed && Math_Vec3Length(d) < g_minGrenadeDamageSpeed->current.value)
    return;
  // A direct hit also takes the inner explosion damage: 100 plus 150 makes 250. Bounces and duds
  // do not get this.
  if (notBounced && explodesOnImpact) {
    int32_t inner = 0, outer = 0;
    BG_GetWeaponExplosionDamage(weapon, alt, &inner, &outer);
    damage += inner;
  }
  G_DamageEntity(hit, missile, owner, d, missile->world.origin, damage, dflags, mod, weapon, alt, part,
                 trace->modelIndex, trace->boneName, 0);
  if (hit->vehicleInstance) VEH_ApplyExplosionImpulse(hit->vehicleInstance, dir, mod, 1.0f, missile->world.origin);
}

// Reflects the missile, then lets it roll, stick or fly on, and reports which for the caller's
// event. The order counts: the stick test compares the speed left after the surface loss, and the
// trajectory is restarted only if the missile did not stick.
int32_t G_BounceMissile(gentity* m, TraceResult* trace, const float* end) {
  bool alt;
  const uint32_t weapon = WeaponOf(m, &alt);
  MissileEntity* me = G_Missile(m);
  Trajectory& pos = m->entityState.positionTrajectory;
  const int32_t pass = G_MissilePassEntity(m);
  const int32_t mask = static_cast<int32_t>(m->moveClipMask);
  // Read before the origin moves. Under water a plain bounce or roll reports nothing, while
  // sticking still does.
  const bool inWater = SV_PointContentsWithEntities(m->world.origin, WORLD_NO_ENTITY, CONTENTS_WATER) != 0;
  const int32_t t = level.previousTime + static_cast<int32_t>((level.time - level.previousTime) * trace->fraction);
  float v[3];
  BG_EvaluateTrajectoryDelta(&pos, t, v);
  const float d = G_ReflectMissileVelocity(v, trace->normal, weapon, alt, pos.delta);
  gentity* hit = HitEntity(trace);
  const uint16_t hitNumber = CM_TraceHitEntityNum(trace);
  const bool mayStick = !(hit && hit->entityState.kind == ET_MISSILE);
  const int32_t stickiness = BG_GetWeaponStickiness(weapon, alt);
  if (mayStick && (G_MissileAlwaysSticks(weapon, alt) || trace->normal[2] > kFloorZ)) {
    m->entityState.typeWords[MISSILE_WORD_GROUND] = hitNumber;
    if (hit) hit->gameFlags |= GFL_SUPPORTS_MISSILE;
  }
  bool rolling = false;
  float speed = 0.0f, direction[3] = {0.0f, 0.0f, 0.0f};
  if (m->gameFlags & GFL_CLIPS_TO_GROUND)
    rolling = G_ApplyMissileSurfaceBounce(v, d, trace->normal, G_TraceSurfaceType(trace), weapon, alt, pos.delta,
                                          &speed, direction);
  if (rolling && BG_GetWeaponClass(weapon, alt) == WEAPCLASS_GRENADE) {
    // Now and then a rolling grenade hops at 40 percent of its speed: 200 gives 80, 300 is capped
    // at 100, and 90 gives 36, which is too little.
    if (G_RandomFloat() < 0.3f) {
      const float hop = speed * 0.4f;
      if (hop >= 100.0f) Math_Vec3MA(pos.delta, 100.0f, trace->normal, pos.delta);
      else if (hop > 40.0f) Math_Vec3MA(pos.delta, hop, trace->normal, pos.delta);
    }
    if (trace->normal[2] > kFloorZ) {
      // An uneven roll. The phase advances with speed, and the change of its sine speeds or slows
      // the grenade and shifts it sideways. From phase 0 at speed 50 it moves a fifth of a turn,
      // so w is 0.95, the speed rises by 9.5 and the shift is 0.48 units.
      const float p0 = me->rollPhase;
      float p1 = p0 + speed * 0.08f * 0.05f * 2.0f * 3.14159f;
      while (p1 > 6.28318f) p1 -= 6.28318f;
      me->rollPhase = p1;
      const float w = std::sin(p1) - std::sin(p0);
      if (speed > 0.01f) Math_Vec3Scale(pos.delta, (w * 10.0f + speed) / speed, pos.delta);
      float side[3];
      Math_Vec3Cross(direction, trace->normal, side);
      const float a = 1.0f - speed * 0.01f;
      // The sideways shift fades with speed and is gone from 100 up. It is traced, so that the
      // grenade is not pushed into a wall.
      if (a > 0.0f) {
        float to[3];
        Math_Vec3MA(m->world.origin, a * w, side, to);
        TraceResult push;
        G_MissileTrace(&push, m->world.origin, to, pass, mask);
        G_MissileLerp(m->world.origin, to, push.fraction, m->world.origin);
      }
      // Zero means no side was picked yet; once picked, the grenade keeps curving the same way.
      if (me->rollSide == 0.0f) me->rollSide = G_RandomFloat() * 2.0f - 1.0f;
      Math_Vec3MA(pos.delta, me->rollSide * 4.0f, side, pos.delta);
    }
  }
  if (mayStick && G_MissileCanStick(weapon, alt, trace, pos.delta)) {
    int32_t result = stickiness != 0 ? MISSILE_BOUNCE_STICK : MISSILE_BOUNCE_REST;
    switch (stickiness) {
      case 4:
        G_MissileStickAnglesOnSlope(m, trace->normal, t);
        break;
      case 5:
        result = G_MissileStickAnglesEmbedded(m, trace, pos.delta, t);
        break;
      case 2:
        G_MissileStickAnglesOnSurface(m, trace->normal, t);
        break;
      case 1:
        break;
      default:
        G_MissileRestAngles(m, trace->normal, t, true, BG_WeaponRandomStickAxis(weapon, alt) ? kAxisRoll : kAxisPitch);
        break;
    }
    // The angle helpers left the new pose in m->world; the setters below take it from these
    // copies.
    float origin[3], angles[3];
    Math_Vec3Copy(m->world.origin, origin);
    Math_Vec3Copy(m->world.angles, angles);
    G_SetEntityOrigin(m, origin);
    G_SetEntityAngles(m, angles);
    Math_Vec3Copy(trace->normal, me->restNormal);
    // Linking to the struck entity needs both the right kind and the weapon's setting for it; the
    // rest can only be carried by a platform.
    const bool attach = (BG_WeaponSticksToPlayers(weapon, alt) && IsCharacter(hit)) ||
                        (BG_WeaponSticksToVehicles(weapon, alt) && IsVehicle(hit)) ||
                        (BG_WeaponSticksToTurrets(weapon, alt) && hit && hit->entityState.kind == ET_TURRET);
    if (attach) G_EntityLinkToKeepTransform(m, hit, trace->boneName);
    else G_MissileStickToPlatform(m, trace);
    // Unless the weapon has a timed detonation, sticking cancels the pending think.
    if (!BG_WeaponTimedDetonation(weapon, alt)) m->nextThinkTime = 0;
    G_NotifyGrenadeDanger(m);
    static int32_t stuckAt = -1;
    PushEntityOrUndefinedNumber(hitNumber);
    Notify(m, "missile_stuck", &stuckAt, 1);
    return result;
  }
  float nudge[3], to[3];
  Math_Vec3Scale(trace->normal, 0.1f, nudge);
  // The small push clears walls and ceilings but does not lift the missile off a floor, where
  // gravity should let it settle.
  if (nudge[2] > 0.0f) nudge[2] = 0.0f;
  Math_Vec3Add(m->world.origin, nudge, to);
  TraceResult step;
  G_MissileTrace(&step, m->world.origin, to, pass, mask);
  G_MissileLerp(m->world.origin, to, step.fraction, m->world.origin);
  // Base and start time must change together, since the new velocity counts from this point and
  // moment.
  Math_Vec3Copy(m->world.origin, pos.base);
  pos.startTime = level.time;
  if (!rolling && Math_Vec3Dot(pos.delta, trace->normal) > 25.0f) {
    G_MissileRestAngles(m, trace->normal, t, false, kAxisPitch);
    Math_Vec3Copy(m->world.angles, m->entityState.angleTrajectory.base);
    m->entityState.angleTrajectory.startTime = level.time;
  }
  if (inWater) return MISSILE_BOUNCE_NONE;
  float change[3];
  Math_Vec3Sub(pos.delta, v, change);
  // Measures how much the hit changed the velocity. Falling at 400 and leaving at 144 is a change
  // of 544, a real bounce; smaller changes without rolling raise no event.
  if (Math_Vec3Length(change) > 100.0f) return MISSILE_BOUNCE_BOUNCED;
  return rolling ? MISSILE_BOUNCE_ROLL : MISSILE_BOUNCE_NONE;
}

void G_MissileImpact(gentity* m, TraceResult* trace, const float* dir, const float* end) {
  bool alt;
  const uint32_t weapon = WeaponOf(m, &alt);
  MissileEntity* me = G_Missile(m);
  Trajectory& pos = m->entityState.positionTrajectory;
  const uint16_t hitNumber = CM_TraceHitEntityNum(trace);
  gentity* hit = HitEntity(trace);
  m->entityState.typeWords[MISSILE_WORD_SURFACE] = G_TraceSurfaceType(trace);
  int32_t kind = BG_GetWeaponExplosionKind(weapon, alt);
  bool impact = BG_WeaponExplodesOnImpact(weapon, alt);
  const int32_t arming = BG_GetWeaponArmingDistance(weapon, alt);
  const int32_t row = m->handlerRow < ENT_HANDLER_COUNT ? m->handlerRow : 0;
  int32_t mod = g_entityHandlers[row].meansOfDeath;
  int32_t damage;
  if (arming > 0 && me->distanceTravelled < static_cast<float>(arming)) {
    // Too short a flight to arm: the missile only knocks.
    kind = MISSILE_EXPLODE_DUD;
    impact = false;
    // Far below any arming distance, so the missile stays a dud through later bounces however far
    // it still travels.
    me->distanceTravelled = -1e10f;
    mod = MOD_IMPACT;
    damage = BG_GetWeaponDamage(weapon, alt);
  } else if (impact) {
    damage = BG_GetWeaponDamage(weapon, alt);
  } else {
    // May replace mod as well as give the damage, so the tests of mod come after it.
    damage = BG_GetWeaponDamageForDistance(nullptr, weapon, alt, m->world.origin, end, &mod);
  }
  int32_t part = trace->partClass;
  if (mod == MOD_IMPACT && part != HITLOC_SHIELD) part = 0;
  gentity* owner = EntHandle_Get(&m->ownerHandle);
  if (BG_BotsOrAgentsEnabled() && BG_GetWeaponType(weapon, alt) == WEAPTYPE_PROJECTILE && owner)
    G_AIMissileImpactEvent(owner,
                           mod == MOD_PISTOL_BULLET || mod == MOD_RIFLE_BULLET ? kAIEventBulletImpact
                                                                                : kAIEventProjectileImpact,
                           owner->entityState.positionTrajectory.base, end);
  // Taken before the bounce rewrites the trajectory, so the damage below follows the incoming
  // motion. For trajectory type 1 it is a unit vector, otherwise the full velocity.
  float velocity[3];
  if (pos.type == 1) Math_Vec3NormalizeTo(pos.delta, velocity);
  else BG_EvaluateTrajectoryDelta(&pos, level.time, velocity);
  bool bounced = false;
  if ((m->gameFlags & GFL_CLIPS_TO_GROUND) && !impact && !G_ProjectileStopsOnImpact(m, trace)) {
    // A player hit can come without surface flags; the type is put in the bits G_TraceSurfaceType
    // reads, so the bounce factors fit what was struck. The stop test has already run on the
    // unchanged flags.
    if (hit && hit->gameClient && trace->surfaceFlags == 0)
      trace->surfaceFlags = part == HITLOC_SHIELD ? (SURF_TYPE_RIOTSHIELD << 20)
                                                  : (hit->entityState.typeWords[MISSILE_WORD_SURFACE] << 20);
    const int32_t r = G_BounceMissile(m, trace, end);
    const int32_t normal = Math_DirToNormalIndex(trace->normal);
    // A trace that began in solid gives no event, as its contact point means little.
    if (r != MISSILE_BOUNCE_NONE && !trace->startSolid) {
      if (r == MISSILE_BOUNCE_BOUNCED) G_AddMissileEvent(m, trace, EV_GRENADE_BOUNCE, normal, true, m);
      else if (r == MISSILE_BOUNCE_STICK) G_AddMissileEvent(m, trace, EV_GRENADE_STICK, normal, true, m);
      else if (r == MISSILE_BOUNCE_ROLL) G_AddEntityEvent(m, EV_GRENADE_ROLL, normal);
      else if (r == MISSILE_BOUNCE_REST) G_AddMissileEvent(m, trace, EV_GRENADE_REST, normal, true, m);
    }
    // A weapon with an arming distance that has stopped moving turns into a dud and is released.
    if (arming > 0 && pos.type == 0) {
      G_AddEntityEvent(m, EV_CHANGE_TO_DUD, normal);
      G_ReleaseAfterEvent(m);
    }
    bounced = true;
  }
  // Runs for bounced missiles too, but those do not add the explosion damage.
  if (hit && hit->damageable && !(hit->entityState.kind == ET_SCRIPTMOVER && G_ScriptableOwnsEntity(hit)))
    G_MissileImpactDamage(hit, m, part, mod, velocity, damage, !bounced, impact, trace, dir);
  if (bounced) return;
  if (damage != 0) G_DamageTriggersAlongSegment(EntHandle_Get(&m->ownerHandle), m->world.origin, end, damage, mod);
  // Under water the blast happens at the surface above, or not at all.
  const bool inWater = (SV_PointContentsWithEntities(m->world.origin, WORLD_NO_ENTITY, CONTENTS_WATER) &
                        CONTENTS_WATER) != 0;
  bool surface = true;
  float at[3], normal[3];
  Math_Vec3Copy(end, at);
  Math_Vec3Copy(trace->normal, normal);
  if (inWater) {
    float from[3];
    Math_Vec3Copy(end, from);
    from[2] += 60.0f;
    TraceResult water;
    // Looks down from 60 units above the hit. With the hit 20 below the surface the fraction is
    // 0.67 and the blast moves up to the surface. A start already in water means the missile is
    // too deep.
    G_TraceWorldPoint(&water, from, end, WORLD_NO_ENTITY, CONTENTS_WATER, nullptr);
    surface = !water.startSolid && water.fraction < 1.0f;
    if (surface) {
      G_MissileLerp(from, end, water.fraction, at);
      Math_Vec3Copy(water.normal, normal);
    }
  }
  float explodeDir[3];
  // A top attack that struck its own target throws the effect straight up, ahead of the weapon's
  // travel setting and the surface normal.
  const bool topAttackHit = BG_GetWeaponGuidanceType(weapon, alt) == 3 &&
                            m->entityState.typeWords[MISSILE_WORD_FLIGHT_MODE] == 0 && (me->flags & MISSILE_HAS_TARGET) &&
                            hit && EntHandle_Get(&m->kindData.target) == hit;
  if (topAttackHit || BG_WeaponExplosionFacesUp(weapon, alt)) Math_Vec3Set(explodeDir, 0.0f, 0.0f, 1.0f);
  else if (BG_WeaponExplosionAlongTravel(weapon, alt)) Math_Vec3Copy(dir, explodeDir);
  else Math_Vec3Copy(normal, explodeDir);
  // The event is raised from the missile, so it must be at the blast point first.
  G_SetEntityOrigin(m, at);
  const int32_t explodeParam = Math_DirToNormalIndex(explodeDir);
  if (surface) {
    switch (kind) {
      case MISSILE_EXPLODE_GRENADE:
      case MISSILE_EXPLODE_GRENADE_LIKE:
        G_AddMissileEvent(m, trace, EV_GRENADE_EXPLODE, explodeParam, false, m);
        break;
      case MISSILE_EXPLODE_ROCKET:
        G_AddMissileEvent(m, trace, EV_ROCKET_EXPLODE, explodeParam, true, m);
        break;
      case MISSILE_EXPLODE_FLASHBANG:
        G_AddEntityEvent(m, EV_FLASHBANG_EXPLODE, explodeParam);
        break;
      case MISSILE_EXPLODE_CUSTOM:
        G_AddEntityEvent(m, EV_CUSTOM_EXPLODE, explodeParam);
        break;
      case MISSILE_EXPLODE_DUD:
        // A guided dud's impact points back along its flight instead of off the surface.
        if (BG_GetWeaponGuidanceType(weapon, alt) == 3) {
          float back[3];
          Math_Vec3NormalizeTo(velocity, back);
          Math_Vec3Scale(back, -1.0f, back);
          G_AddEntityEvent(m, EV_DUD_IMPACT, Math_DirToNormalIndex(back));
        } else {
          G_AddEntityEvent(m, EV_DUD_EXPLODE, explodeParam);
        }
        break;
      default:
        break;
    }
  } else {
    // Only the event differs when no surface was found; the damage below does not depend on it.
    G_AddEntityEvent(m, EV_DUD_EXPLODE, explodeParam);
  }
  m->entityState.typeWords[MISSILE_WORD_SURFACE] = inWater ? SURF_TYPE_WATER : G_TraceSurfaceType(trace);
  static int32_t deathAt = -1, explodeAt = -1, impactAt = -1;
  Notify(m, "death", &deathAt, 0);
  G_ReleaseAfterEvent(m);
  m->entityState.stateFlags ^= 0x2u;
  m->entityState.stateFlags |= 0x20u;
  int32_t inner = 0, outer = 0;
  BG_GetWeaponExplosionDamage(weapon, alt, &inner, &outer);
  const float radius = static_cast<float>(BG_GetWeaponExplosionRadius(weapon, alt));
  gentity* parent = G_MissileParent(m);
  float blast[3];
  Math_Vec3Copy(end, blast);
  if (impact) {
    // The blast point stands a little in front of the surface: straight up off a floor,
    // along the normal off a wall or ceiling.
    const float o = BG_WeaponShieldImpactBonus(weapon, alt) ? 64.0f : 2.0f;
    float end2[3];
    if (trace->normal[2] > 0.5f) {
      Math_Vec3Copy(end, end2);
      end2[2] += o;
    } else {
      Math_Vec3MA(end, o, trace->normal, end2);
    }
    // The blast goes half of the free way: 2 units in the open puts it 1 off the surface, and 64
    // with an obstacle at a quarter puts it at 8. It thus stays short of whatever is opposite.
    TraceResult off;
    G_TraceWorldPoint(&off, end, end2, G_EntityNumber(m), static_cast<int32_t>(m->moveClipMask), nullptr);
    G_MissileLerp(end, end2, off.fraction * 0.5f, blast);
    Scr_ReturnVector(blast);
    Notify(m, "explode", &explodeAt, 1);
    if (inner != 0 && parent) {
      const float cone = BG_GetWeaponExplosionConeAngle(weapon, alt);
      // From 180 degrees up the cosine is -1, which takes in every direction; a cone angle of 60
      // gives 0.5.
      const float coneCos = cone >= 180.0f ? -1.0f : std::cos(cone * 0.0174532924f);
      G_RadiusDamage(blast, m, parent, static_cast<float>(inner), static_cast<float>(outer), radius, coneCos, dir,
                     hit, G_MissileSplashMeansOfDeath(m), weapon, alt);
      char name[1024];
      PushEntityOrUndefinedNumber(hitNumber);
      Scr_ReturnInt(static_cast<int32_t>(radius));
      Scr_ReturnVector(blast);
      Scr_ReturnText(BG_GetWeaponName(weapon, name, sizeof(name)));
      // Tested after the blast, which may have hit the parent. The four arguments are already
      // pushed, so they must be dropped if nobody is notified.
      if (parent->isLive) Notify(parent, "projectile_impact", &impactAt, 4);
      else Scr_ClearPendingArgs();
    }
  }
  // Outside the impact block, so it needs no explosion on contact; the point is then the trace end
  // itself. A dud has had its kind changed and does not flash.
  if (kind == MISSILE_EXPLODE_FLASHBANG)
    G_FlashbangEntities(blast, radius, static_cast<float>(BG_GetWeaponFlashInnerRadius(weapon, alt)), parent,
                        me->throwerWord);
  // The blast point may lie past the world's edge; both positions are brought inside before the
  // entity is linked.
  ClampIntoWorld(m->world.origin);
  ClampIntoWorld(pos.base);
  SV_LinkWorldEntity(&m->world);
}
