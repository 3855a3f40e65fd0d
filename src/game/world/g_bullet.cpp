// Instant-hit bullets: spread, traces, penetration, damage over distance, shield ricochets,
// explosive bullets and the impact events.
#include "game/world/g_bullet.h"

#include <cmath>
#include <cstring>

#include "ai/nav/sentient.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/math.h"
#include "core/startup.h"
#include "game/players/p_entity_services.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_perks.h"
#include "game/shared/bg_random.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_ammo.h"
#include "game/shared/weapons/bg_weapon_damage.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_missile.h"
#include "game/world/g_antilag.h"
#include "game/world/g_combat_services.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity.h"
#include "game/world/g_glass.h"
#include "game/world/g_radius_damage.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_tag_link.h"
#include "game/world/g_trace.h"

// flat: every body part alike; rifle: the head first, down to the feet.
const uint8_t g_hitPriorityFlat[22] = {1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 201, 3, 3};
const uint8_t g_hitPriorityRifle[22] = {1, 9, 9, 9, 8, 7, 6, 6, 6, 6, 5, 5, 4, 4, 4, 4, 3, 3, 0, 201, 9, 3};

namespace {

constexpr int32_t kMissRange = 8192;
// Share of the spread angle given to the inner ring of pellets; the outer ring takes the rest.
constexpr float kInnerBand = 0.33f;
constexpr float kExitStep = 0.01f;
// Square of 30 units, compared with squared distances.
constexpr float kFarExitSq = 900.0f;
constexpr int32_t kShooterSeenFlag = 0x4;
constexpr int32_t kSurfaceSkyBit = 0x4;
constexpr int32_t kSurfaceNone = 0x100;
constexpr uint32_t kUsesTurret = 0x2000;
constexpr int32_t kEventFlagSoft = 32;
constexpr int32_t kEventFlagAgent = 0x40;
constexpr int32_t kDflagsExitImpact = 4;
constexpr int32_t kDflagsPenetrated = 8;
constexpr int32_t kDflagsImpactFlag = 0x2;

bool CoopMode() { return Com_GetGameMode() == GAME_MODE_ALIENS; }

// Gives two zero words for a null entity or one without a player state, so callers can index the
// result without a test.
const uint32_t* PerksOf(const gentity* ent) {
  static const uint32_t kNone[2] = {0, 0};
  const PlayerState* ps = ent ? G_EntityClientOrAgent(ent) : nullptr;
  return ps ? ps->perks : kNone;
}

int32_t SurfaceTypeOf(int32_t surfaceFlags) {
  // This flag wins over whatever type bits are set.
  if (surfaceFlags & kSurfaceNone) return 0;
  return (surfaceFlags & SURF_TYPE_MASK) >> SURF_TYPE_SHIFT;
}

bool IsCharacterType(int32_t kind) {
  return kind == ET_PLAYER || kind == ET_PLAYER_CORPSE || kind == ET_AGENT || kind == ET_AGENT_CORPSE;
}

bool OnSameTeam(const gentity* a, const gentity* b) {
  if (!a || !b || !a->gameClient || !b->gameClient) return false;
  const int32_t team = G_GetClientTeam(a->gameClient);
  // Team 0 never counts as a shared team, so two players without a team are opponents here.
  return team != 0 && team == G_GetClientTeam(b->gameClient);
}

float PenetrationDepth(const gentity* shooter, uint32_t weapon, bool alternate, int32_t surfaceType) {
  float depth = BG_GetBulletPenetrationDepth(weapon, alternate, surfaceType);
  if (PerksOf(shooter)[0] & PERK_BULLET_PENETRATION_BIT) {
    // The perk doubles the depth when its dvar is missing: 10 becomes 20. A depth of 0 stays 0, so
    // the perk opens no surface that stops bullets outright.
    const Dvar* m = g_perkDvars.bulletPenetrationMultiplier;
    depth *= m ? m->current.value : 2.0f;
  }
  return depth;
}

// Trace ids count from 1 and 0 means no glass, so id 5 is piece 4. On a null return index is left
// untouched.
gentity* GlassPieceHit(const BulletHit* hit, uint32_t* index) {
  const uint16_t id = CM_TraceHitGlassId(&hit->trace);
  if (!id) return nullptr;
  *index = id - 1u;
  return &g_entities[WorldEntityNumber];
}

// Does nothing when the hit is not glass, so callers may pass it other hits too. Negative damage
// becomes 0 before the unsigned conversion, which would turn it into a huge number.
void DamageGlassHit(const BulletRecord* bullet, const BulletHit* hit, uint32_t weapon, bool alternate,
                    gentity* shooter) {
  uint32_t index = 0;
  if (!GlassPieceHit(hit, &index)) return;
  const int32_t damage = G_BulletDamage(bullet, hit, weapon, alternate, shooter);
  G_GlassDamagePiece(index, damage > 0 ? static_cast<uint32_t>(damage) : 0u, hit->position, bullet->dir);
}

// Picks what G_BulletHit names as the source of the damage: the turret in use first, then the
// vehicle, otherwise the shooter itself.
gentity* InflictorOf(gentity* shooter) {
  const PlayerState* ps = G_EntityClientOrAgent(shooter);
  if (ps) {
    if ((ps->entityFlags & kUsesTurret) && ps->turretEnt >= 0 && ps->turretEnt < ENTITY_COUNT)
      return &g_entities[ps->turretEnt];
    if (ps->vehicleEnt >= ENTITY_CLIENT_COUNT && ps->vehicleEnt < WorldEntityNumber)
      return &g_entities[ps->vehicleEnt];
  }
  return shooter;
}

// Teams 1 and 2 map to bits 2 and 4, and 6 is both. Removing the own bit leaves the other side:
// for team 1, 6 without 2 is 4. Without a team nothing is removed and both sides remain.
int32_t TeamBit(const gentity* ent) {
  const int32_t team = G_GetEntityTeam(ent);
  return team == 1 ? 2 : team == 2 ? 4 : 0;
}

void AIBulletEvents(const BulletRecord* bullet, const float* hitPosition, uint32_t weapon, bool alternate,
                    gentity* shooter) {
  if (!shooter->sentientRec) return;
  const int32_t mask = 6 & ~TeamBit(shooter);
  // The shot itself is reported only at full strength. A bullet already weakened by a wall or a
  // body reports just its line of flight.
  if (bullet->damageScale == 1.0f)
    G_AIPointEvent(shooter, 0, mask, bullet->start, BG_WeaponIsSilenced(weapon, alternate) ? "silenced_shot" : "gunshot");
  float from[3];
  Math_Vec3Copy(bullet->start, from);
  // For a player the line begins 200 units behind the start point, so it also covers the space at
  // the shooter's back.
  if (shooter->gameClient) Math_Vec3MA(from, -200.0f, bullet->dir, from);
  G_AILineEvent(shooter, G_BulletLineEventMask(shooter), from, hitPosition, "bullet");
}

gentity* BulletEvent(int32_t event, const float* at, const float* normal, uint32_t weapon, bool alternate) {
  gentity* ev = G_SpawnEventEntity(at, event);
  ev->entityState.weapon = weapon;
  ev->entityState.weaponAlternate = alternate ? 1 : 0;
  ev->entityState.typeWords[BULLET_EVENT_WORD_PARAM] = Math_DirToNormalIndex(normal);
  return ev;
}

}  // namespace

int32_t G_BulletLineEventMask(const gentity* shooter) {
  constexpr int32_t kAllTeams = -1;
  // A player's bullets are heard by the other playing team.
  if (shooter->gameClient) return 6 & ~TeamBit(shooter);
  // Turrets, agents and vehicles: everyone in a free-for-all, else the other side of their
  // sentient's team; a sentient on no side is heard by all.
  if (level.freeForAll == 1) return kAllTeams;
  const int32_t team = shooter->sentientRec ? Sentient_GetTeam(shooter->sentientRec) : 0;
  return team == 1 ? 4 : team == 2 ? 2 : kAllTeams;
}

// G_BulletRicochet asks for its chance through this pointer, so another function can be put in its
// place.
float (*g_bulletRicochetChance)(uint32_t weapon, bool alternate) = BG_GetWeaponRicochetChance;

// Gives each pellet a band of angles that G_BulletSpreadPoint draws from. In ring mode a quarter
// of the pellets, at least one, go to the inner ring. With 8 pellets, 2 inner ones get 90 degree
// sectors 180 degrees apart, and 6 outer ones get 30 degree sectors 60 degrees apart. One random
// start angle turns the whole pattern. Otherwise each pellet may land anywhere in the circle.
void G_PelletSpreads(uint32_t* seed, int32_t count, float spread, bool rings, PelletSpread* out) {
  if (rings && count > 1 && spread > 0.0f) {
    const float start = BG_RandomFloat(seed) * 360.0f;
    int32_t inner = static_cast<int32_t>(static_cast<float>(count) * 0.25f);
    if (inner < 1) inner = 1;
    const float s = 360.0f / static_cast<float>(2 * inner);
    const float outerCount = static_cast<float>(count - inner);
    // With no outer pellets the division is skipped.
    const float so = outerCount > 0.0f ? 360.0f / (2.0f * outerCount) : 0.0f;
    for (int32_t i = 0; i < count; ++i) {
      PelletSpread& p = out[i];
      if (i < inner) {
        p = {0.0f, kInnerBand * spread, start + 2.0f * static_cast<float>(i) * s, 0.0f};
        p.angleMax = p.angleMin + s;
      } else {
        p = {kInnerBand * spread, spread, start + 180.0f + 2.0f * static_cast<float>(i - inner) * so, 0.0f};
        p.angleMax = p.angleMin + so;
      }
    }
    return;
  }
  for (int32_t i = 0; i < count; ++i) out[i] = {0.0f, spread, 0.0f, 360.0f};
}

void G_BulletSpreadPoint(uint32_t* seed, float minSpread, float maxSpread, float angleMin, float angleMax,
                         const WeaponFireParams* params, float range, float* end, float* dir) {
  // Spread angles become radii at the end of the range: 5 degrees at 8192 units is about 717
  // units.
  const float rMin = std::tan(minSpread * MATH_DEG2RAD) * range;
  const float rMax = std::tan(maxSpread * MATH_DEG2RAD) * range;
  const float angle = Math_AngleWrap360(BG_RandomFloat(seed) * (angleMax - angleMin) + angleMin) * MATH_DEG2RAD;
  // Drawn after the angle; swapping the two draws would change the result for a given seed. The
  // radius is linear in t, so shots gather towards the centre.
  const float t = BG_RandomFloat(seed);
  const float radius = rMin + (rMax - rMin) * t;
  const float x = radius * std::cos(angle), y = radius * std::sin(angle);
  for (int32_t i = 0; i < 3; ++i)
    end[i] = params->muzzle[i] + params->forward[i] * range + params->right[i] * x + params->up[i] * y;
  // The direction follows the scattered end point, not the aim, and later steps move the bullet
  // along it.
  Math_Vec3Sub(end, params->muzzle, dir);
  Math_Vec3Normalize(dir);
}

int32_t G_FireBulletWeapon(gentity* shooter, float spread, const WeaponFireParams* params, gentity* ignore,
                           bool secondHand, int32_t fireTime) {
  return G_FireBullets(shooter, spread, params, ignore, secondHand, fireTime, false);
}

namespace {
// Number of the last client or agent struck directly by an explosive bullet, or -1.
// G_ExplodeBullet sets it and G_FireBullets returns it.
int32_t g_explodedClient = -1;
}

int32_t G_FireBullets(gentity* shooter, float spread, const WeaponFireParams* params, gentity* ignore,
                      bool secondHand, int32_t fireTime, bool noRicochet) {
  AntilagState antilag;
  // The pellets all trace against this one rewound world, which is put back once after the loop. A
  // return in between would leave players in the past.
  G_AntilagRewind(fireTime, &antilag);
  const uint32_t weapon = params->weapon;
  const bool alternate = params->alternate != 0;
  const uint32_t* perks = PerksOf(shooter);
  const PlayerState* ps = G_EntityClientOrAgent(shooter);
  const bool spreadRules = BG_BulletUsesSpreadRules(perks, weapon, alternate);
  float far = 0.0f, near = 0.0f;
  if (ps) BG_GetWeaponDamageRanges(ps, weapon, alternate, &far, &near);
  else BG_GetWeaponDamageRangesRaw(nullptr, weapon, alternate, &far, &near);
  int32_t count = 1;
  float range = static_cast<float>(kMissRange);
  if (spreadRules) {
    count = BG_GetWeaponShotCount(weapon, alternate);
    // Spread weapons trace only as far as the range where their damage reaches its minimum, the
    // others the full miss range.
    range = far;
  } else if (CoopMode() && BG_GetWeaponClass(weapon, alternate) == WEAPCLASS_SPREAD) {
    range = far;
  }
  if (count < 1) count = 1;
  // 64 is the size of the spreads array below.
  if (count > 64) count = 64;
  // The seed depends only on the fire time and the hand, so the same shot scatters the same way
  // each time. The offset of 10 keeps two guns fired in the same millisecond from sharing a
  // pattern.
  uint32_t seed = static_cast<uint32_t>(fireTime + (secondHand ? 10 : 0));
  BG_RandomStep(&seed);
  PelletSpread spreads[64];
  G_PelletSpreads(&seed, count, spread, spreadRules, spreads);
  const int32_t ignoreNum = ignore ? G_EntityNumber(ignore) : WorldEntityNumber;
  const bool penetrates = BG_BulletCanPenetrate(perks, weapon, alternate);
  const int32_t meansOfDeath = BG_GetBulletMeansOfDeath(perks, weapon, alternate);
  // A ricochet calls this function again from inside the loop, so the outer shot's result is kept
  // aside and starts fresh for the inner one.
  const int32_t saved = g_explodedClient;
  g_explodedClient = -1;
  for (int32_t i = 0; i < count; ++i) {
    BulletRecord bullet{};
    bullet.ignoreNum = bullet.passNum = ignoreNum;
    bullet.damageScale = 1.0f;
    bullet.meansOfDeath = meansOfDeath;
    bullet.noRicochet = noRicochet ? 1 : 0;
    Math_Vec3Copy(params->muzzle, bullet.origin);
    Math_Vec3Copy(params->muzzle, bullet.start);
    const PelletSpread& p = spreads[i];
    G_BulletSpreadPoint(&seed, p.minSpread, p.maxSpread, p.angleMin, p.angleMax, params, range, bullet.end,
                        bullet.dir);
    if (penetrates) G_FireBulletPenetrate(&seed, &bullet, weapon, alternate, shooter, fireTime);
    else G_FireBulletSimple(&seed, &bullet, weapon, alternate, shooter, fireTime);
  }
  const int32_t exploded = g_explodedClient;
  g_explodedClient = saved;
  G_AntilagRestore(&antilag);
  return exploded;
}

bool G_BulletTrace(BulletRecord* bullet, uint32_t weapon, bool alternate, gentity* shooter, BulletHit* hit,
                   int32_t previousSurface) {
  const bool rifleTable = !CoopMode() && BG_WeaponFiresRifleBullets(weapon, alternate);
  G_TraceWorldPointNoStaticModels(&hit->trace, bullet->start, bullet->end, bullet->passNum, BULLET_CONTENTS,
                                  rifleTable ? g_hitPriorityRifle : g_hitPriorityFlat);
  const uint16_t num = CM_TraceHitEntityNum(&hit->trace);
  // The world and no entity both become null, so later code tests hitEntity to tell an entity from
  // plain map geometry.
  hit->hitEntity = num == ENTITYNUM_WORLD || num == ENTITYNUM_NONE ? nullptr : &g_entities[num];
  for (int32_t i = 0; i < 3; ++i)
    hit->position[i] = bullet->start[i] + (bullet->end[i] - bullet->start[i]) * hit->trace.fraction;
  int32_t surface = SurfaceTypeOf(hit->trace.surfaceFlags);
  if (hit->hitEntity) {
    // A shield counts as riot shield whatever the trace reported. A character's own surface is
    // used only when the trace gave no type.
    if (hit->trace.partClass == HITLOC_SHIELD) {
      surface = SURF_TYPE_RIOTSHIELD;
    } else if (IsCharacterType(hit->hitEntity->entityState.kind) && !(hit->trace.surfaceFlags & SURF_TYPE_MASK)) {
      // State word 34: the character's own surface.
      surface = hit->hitEntity->entityState.typeWords[34 - 21];
    }
  }
  // An ignored hit deals no damage and the bullet goes on. This covers players hitting themselves,
  // unless the control flag is set or they ride a vehicle, and a turret hitting the entity it is
  // mounted on.
  hit->ignored = 0;
  if (hit->hitEntity && hit->hitEntity == shooter && shooter->gameClient) {
    const PlayerState* ps = &shooter->gameClient->playerState;
    const bool riding = ps->vehicleEnt >= ENTITY_CLIENT_COUNT && ps->vehicleEnt != NoEntityNumber;
    if (!(ps->controlFlags & kShooterSeenFlag) && !riding) hit->ignored = 1;
  }
  if (hit->hitEntity && shooter && shooter->entityState.kind == ET_TURRET && shooter->tagLink &&
      shooter->tagLink->parent == hit->hitEntity)
    hit->ignored = 1;
  // An unknown surface takes over the type of the one before, so G_FireBulletPenetrate still gets
  // a usable depth.
  if (surface == 0 && previousSurface > 0) surface = previousSurface;
  hit->surfaceType = surface;
  return hit->trace.fraction < 1.0f;
}

int32_t G_BulletDamage(const BulletRecord* bullet, const BulletHit* hit, uint32_t weapon, bool alternate,
                       gentity* shooter) {
  const int32_t base = BG_GetWeaponDamage(weapon, alternate);
  const int32_t min = BG_GetWeaponMinDamage(weapon, alternate);
  float value = static_cast<float>(base);
  if (base != min) {
    // Measured from origin, which keeps the muzzle position, because start moves forward each time
    // the bullet passes a surface.
    const float d = Math_Vec3Distance(bullet->origin, hit->position);
    float far = 0.0f, near = 0.0f;
    const PlayerState* ps = shooter ? G_EntityClientOrAgent(shooter) : nullptr;
    if (ps) BG_GetWeaponDamageRanges(ps, weapon, alternate, &far, &near);
    else BG_GetWeaponDamageRangesRaw(nullptr, weapon, alternate, &far, &near);
    if (d < near) {
      value = static_cast<float>(base);
    } else if (d < far) {
      // Reached only when near is below far, so the division cannot be by zero. With damage 40
      // falling to 20 between 500 and 1500 units, a hit at 1000 gives f 0.5 and 30 damage; a
      // damageScale of 0.5 then makes it 15.
      const float f = (d - near) / (far - near);
      value = static_cast<float>(static_cast<int32_t>((1.0f - f) * static_cast<float>(base) +
                                                      f * static_cast<float>(min)));
    } else {
      value = static_cast<float>(min);
    }
  }
  return static_cast<int32_t>(value * bullet->damageScale);
}

void G_BulletImpactEvents(const BulletRecord* bullet, const BulletHit* hit, uint32_t weapon, bool alternate,
                          gentity* shooter, int32_t dflags) {
  (void)shooter;
  (void)dflags;
  gentity* victim = hit->hitEntity;
  // Hits on the world or on plain entities raise no event here.
  if (!victim || hit->ignored || !G_EntityHasClientOrAgent(victim)) return;
  const int32_t loc = hit->trace.partClass;
  const int32_t victimNum = G_EntityNumber(victim);
  const int32_t agentFlag = victim->agentRec ? kEventFlagAgent : 0;
  // The shooter word carries ignoreNum, which is the world's number when the shot was fired
  // without an entity to ignore.
  auto fill = [&](gentity* ev, int32_t flags, int32_t surface) {
    ev->entityState.typeWords[BULLET_EVENT_WORD_FLAGS] = flags | agentFlag;
    ev->entityState.typeWords[BULLET_EVENT_WORD_SHOOTER] = bullet->ignoreNum;
    ev->entityState.typeWords[BULLET_EVENT_WORD_VICTIM] = victimNum;
    ev->entityState.typeWords[BULLET_EVENT_WORD_SURFACE] = surface;
  };
  if (loc == HITLOC_SHIELD) {
    fill(BulletEvent(EV_BULLET_HIT_SHIELD, hit->position, hit->trace.normal, weapon, alternate), 0,
         SURF_TYPE_RIOTSHIELD);
    // Built by hand because its parameter word holds the hit direction relative to the shield
    // instead of a normal index.
    gentity* ev = G_SpawnEventEntity(hit->position, EV_BULLET_HIT_CLIENT_SHIELD);
    ev->entityState.weapon = weapon;
    ev->entityState.weaponAlternate = alternate ? 1 : 0;
    ev->entityState.typeWords[BULLET_EVENT_WORD_PARAM] = G_RiotShieldHitDirection(victim, bullet->dir);
    fill(ev, 0, SURF_TYPE_RIOTSHIELD);
    if (victimNum < ENTITY_CLIENT_COUNT) ev->hiddenFromClients[victimNum >> 5] |= 1u << (victimNum & 31);
  } else if (loc == HITLOC_ARMOR) {
    fill(BulletEvent(EV_BULLET_HIT_SHIELD, hit->position, hit->trace.normal, weapon, alternate), 0,
         SURF_TYPE_RIOTSHIELD);
  } else if (loc == HITLOC_SOFT) {
    fill(BulletEvent(EV_BULLET_HIT, hit->position, hit->trace.normal, weapon, alternate), kEventFlagSoft,
         SURF_TYPE_FLESH);
  }
}

void G_BulletMiss(const BulletRecord* bullet, const BulletHit* hit, uint32_t weapon, bool alternate,
                  gentity* shooter) {
  G_BulletImpactEvents(bullet, hit, weapon, alternate, shooter, 0);
  // After a miss the line event runs to the end of the trace. A null shooter is accepted here,
  // unlike in G_BulletHit.
  if (shooter) AIBulletEvents(bullet, bullet->end, weapon, alternate, shooter);
}

void G_ExplodeBullet(const BulletRecord* bullet, const BulletHit* hit, uint32_t weapon, bool alternate,
                     gentity* inflictor, gentity* shooter) {
  gentity* victim = hit->hitEntity;
  // Recorded before the kind test, so the caller learns of the victim even when no blast follows.
  if (victim && G_EntityHasClientOrAgent(victim)) g_explodedClient = G_EntityNumber(victim);
  const int32_t kind = shooter ? shooter->entityState.kind : -1;
  if (kind != ET_PLAYER && kind != ET_HELICOPTER && kind != ET_AGENT) {
    Com_RaiseError(ERR_DROP, "\x1f" "Explosive bullets are not supported for entities of type '%s'.",
                   BG_GetEntityTypeName(kind));
    return;
  }
  const float h = -Math_Vec3Dot(bullet->dir, hit->trace.normal);
  // Backs the centre off along the flight path so that it sits 0.25 units clear of the surface.
  // Head-on, h is 1 and the step 0.25; at h 0.5 it is 0.5. Grazing hits below 0.125 are held at 2,
  // where an unlimited step would run far back.
  const float back = h < 0.125f ? 2.0f : 0.25f / h;
  float centre[3];
  Math_Vec3MA(hit->position, -back, bullet->dir, centre);
  // The entity struck directly is left out of the blast, since G_BulletHit has already passed it
  // the bullet's own damage.
  gentity* ignore = victim && victim->damageable ? victim : nullptr;
  G_RadiusDamage(centre, inflictor, shooter, BG_GetBulletExplosionDamage(weapon, alternate), 0.0f,
                 BG_GetBulletExplosionRadius(weapon, alternate), -1.0f, nullptr, ignore, bullet->meansOfDeath,
                 weapon, alternate);
  if (victim && victim->vehicleInstance)
    G_VehiclePushFromDamage(victim, bullet->dir, MOD_EXPLOSIVE_BULLET, 1.0f, centre);
}

bool G_BulletRicochet(uint32_t* seed, gentity* holder, gentity* shooter, uint32_t weapon, bool alternate,
                      const float* hitPosition, const float axes[3][3], const float* dir, int32_t fireTime) {
  (void)shooter;
  if (BG_GetWeaponType(weapon, alternate) != WEAPTYPE_BULLET) return false;
  if (BG_WeaponFiresExplosiveBullets(PerksOf(shooter), weapon, alternate)) return false;
  if (BG_GetWeaponClass(weapon, alternate) == WEAPCLASS_SPREAD) return false;
  // Half of the weapon's chance is used. The random number is drawn only for weapons that can
  // ricochet, so the others leave the seed as it was.
  const float chance = g_bulletRicochetChance(weapon, alternate) * 0.5f;
  if (chance < BG_RandomFloat(seed)) return false;
  // A bullet travelling the same way as the shield's forward axis came from behind and does not
  // bounce.
  if (Math_Vec3Dot(dir, axes[0]) > 0.0f) return false;
  float d[3];
  Math_Vec3Copy(dir, d);
  // Turns a falling bullet upwards, but little: a z of -0.2 would become 0.3 and is held at 0.1,
  // while -0.8 becomes -0.3.
  if (d[2] < 0.0f) {
    d[2] += 0.5f;
    if (d[2] > 0.1f) d[2] = 0.1f;
    Math_Vec3Normalize(d);
  }
  float n[3], c[3], out[3];
  Math_Vec3Scale(axes[0], -1.0f, n);
  Math_Vec3Cross(d, n, c);
  // The second cross product puts out in the shield's plane, at right angles to its normal. If d
  // runs along the normal the product is zero, there is no direction to take, and the bullet does
  // not bounce.
  Math_Vec3Cross(c, n, out);
  if (Math_Vec3Normalize(out) == 0.0f) return false;
  WeaponFireParams params{};
  Math_Vec3Copy(out, params.forward);
  Math_PerpendicularPair(out, params.up, params.right);
  Math_Vec3Copy(hitPosition, params.muzzle);
  params.weapon = weapon;
  params.alternate = alternate ? 1 : 0;
  // The holder is now both shooter and ignored entity, so the bounced bullet starts without
  // striking the holder. The last argument forbids another bounce, which ends the recursion after
  // one level.
  G_FireBullets(holder, 0.0f, &params, holder, false, fireTime, true);
  gentity* ev = G_SpawnEventEntity(hitPosition, EV_FIRE_RICOCHET);
  ev->entityState.weapon = weapon;
  ev->entityState.weaponAlternate = alternate ? 1 : 0;
  ev->entityState.typeWords[BULLET_EVENT_WORD_PARAM] = Math_DirToNormalIndex(out);
  EntHandle_Set(&ev->ownerHandle, holder);
  return true;
}

// Returns whether the bullet may go on. A bullet that already bounced, or a shield not held by a
// player or agent, gives true. Otherwise the shield stops the bullet, whether or not the ricochet
// comes off.
bool G_BulletHitShield(uint32_t* seed, BulletRecord* bullet, BulletHit* hit, uint32_t weapon, bool alternate,
                       gentity* shooter, int32_t fireTime) {
  gentity* holder = hit->hitEntity;
  if (bullet->noRicochet || !holder ||
      (holder->entityState.kind != ET_PLAYER && holder->entityState.kind != ET_AGENT))
    return true;
  float axes[3][3];
  if (G_RiotShieldAxes(holder, axes))
    G_BulletRicochet(seed, holder, shooter, weapon, alternate, hit->position, axes, bullet->dir, fireTime);
  return false;
}

// Carries out one hit and returns true when the bullet may travel on. Reports to the AI and damage
// to triggers cover the path up to the hit, so they come before the ignored test; damage and
// explosions come after it. The shooter must not be null.
bool G_BulletHit(uint32_t* seed, BulletRecord* bullet, BulletHit* hit, uint32_t weapon, bool alternate,
                 gentity* shooter, int32_t dflags, int32_t fireTime, bool impactEvents) {
  if (shooter->sentientRec) AIBulletEvents(bullet, hit->position, weapon, alternate, shooter);
  gentity* inflictor = InflictorOf(shooter);
  const int32_t damage = G_BulletDamage(bullet, hit, weapon, alternate, shooter);
  G_DamageTriggersAlongSegment(shooter, bullet->start, hit->position, damage, bullet->meansOfDeath);
  if (impactEvents) G_BulletImpactEvents(bullet, hit, weapon, alternate, shooter, dflags);
  if (hit->ignored) return true;
  bool result = true;
  gentity* target = hit->hitEntity;
  // Milliseconds between the shot and now, handed on with the damage because the trace ran against
  // the past.
  const int32_t timeOffset = level.time - fireTime;
  if (target) {
    if (hit->trace.partClass == HITLOC_SHIELD) {
      result = G_BulletHitShield(seed, bullet, hit, weapon, alternate, shooter, fireTime);
      if (G_EntityHasClientOrAgent(target))
        G_DamageShieldedPlayer(target, shooter, shooter, bullet->dir, hit->position, damage, dflags,
                               bullet->meansOfDeath, weapon, alternate, timeOffset);
    } else if (target->damageable) {
      if (BG_WeaponBulletImpactFlag(weapon, alternate)) dflags |= kDflagsImpactFlag;
      G_DamageEntity(target, inflictor, shooter, bullet->dir, hit->position, damage, dflags, bullet->meansOfDeath,
                     weapon, alternate, hit->trace.partClass, hit->trace.modelIndex, hit->trace.boneName,
                     timeOffset);
      // Armor takes the damage but ends the bullet's flight.
      result = hit->trace.partClass != HITLOC_ARMOR;
    }
  }
  // Glass does not set off an explosive bullet, which flies on through it; other hits do, and end
  // it.
  if (bullet->meansOfDeath == MOD_EXPLOSIVE_BULLET && !(hit->trace.contents & CONTENTS_GLASS)) {
    G_ExplodeBullet(bullet, hit, weapon, alternate, inflictor, shooter);
    result = false;
  }
  return result;
}

// Flies a bullet that cannot penetrate walls. It still passes glass, ignored hits and, with rifle
// bullets, enemy players, up to a fixed number of traces.
void G_FireBulletSimple(uint32_t* seed, BulletRecord* bullet, uint32_t weapon, bool alternate, gentity* shooter,
                        int32_t fireTime) {
  BulletHit hit{};
  for (int32_t n = 0; n < BULLET_MAX_SIMPLE_TRACES; ++n) {
    if (!G_BulletTrace(bullet, weapon, alternate, shooter, &hit, 0)) {
      G_BulletMiss(bullet, &hit, weapon, alternate, shooter);
      return;
    }
    if (!G_BulletHit(seed, bullet, &hit, weapon, alternate, shooter, 0, fireTime, true)) return;
    if (hit.trace.contents & CONTENTS_GLASS) {
      DamageGlassHit(bullet, &hit, weapon, alternate, shooter);
      if (!BG_BulletAdvancePastSurface(bullet, &hit.trace, BULLET_SURFACE_STEP)) return;
      continue;
    }
    if (!hit.hitEntity || !hit.hitEntity->damageable) return;
    if (!hit.ignored) {
      // Only a rifle bullet that struck a player of another side goes on, at half strength: 40
      // damage, then 20, then 10. Agents have no gameClient and stop it.
      if (!BG_WeaponFiresRifleBullets(weapon, alternate) || !hit.hitEntity->gameClient ||
          OnSameTeam(hit.hitEntity, shooter))
        return;
      bullet->damageScale *= 0.5f;
    }
    BG_BulletAdvancePastSurface(bullet, &hit.trace, 0.0f);
  }
}

// Flies a bullet through walls. For each surface entered, one trace forward finds the next hit and
// one trace back finds the exit face; the distance between entry and exit is the thickness that
// weakens the bullet. The first hit has to let the bullet through before the loop begins.
void G_FireBulletPenetrate(uint32_t* seed, BulletRecord* bullet, uint32_t weapon, bool alternate,
                           gentity* shooter, int32_t fireTime) {
  BulletHit hit{};
  if (!G_BulletTrace(bullet, weapon, alternate, shooter, &hit, 0)) {
    G_BulletMiss(bullet, &hit, weapon, alternate, shooter);
    return;
  }
  if (!G_BulletHit(seed, bullet, &hit, weapon, alternate, shooter, 0, fireTime, true)) return;
  for (int32_t pass = 0; pass < BULLET_MAX_PENETRATIONS; ++pass) {
    float depth = PenetrationDepth(shooter, weapon, alternate, hit.surfaceType);
    // A depth of zero marks a surface this weapon cannot enter.
    if (depth <= 0.0f) return;
    float entry[3];
    Math_Vec3Copy(hit.position, entry);
    DamageGlassHit(bullet, &hit, weapon, alternate, shooter);
    if (!BG_BulletAdvancePastSurface(bullet, &hit.trace, BULLET_SURFACE_STEP)) return;
    BulletHit next{};
    const bool forward = G_BulletTrace(bullet, weapon, alternate, shooter, &next, hit.surfaceType);
    // The bullet must not harm its own shooter after passing a wall.
    if (forward && next.hitEntity == shooter) return;
    // Trace back from the far end to find where the bullet left the surface it entered.
    BulletRecord back = *bullet;
    Math_Vec3Copy(bullet->end, back.start);
    // Ends just before the entry point, so that the way back covers the whole wall including its
    // entry face.
    Math_Vec3MA(entry, -kExitStep, bullet->dir, back.end);
    Math_Vec3Scale(bullet->dir, -1.0f, back.dir);
    BulletHit reverse{};
    if (forward) {
      // The way back starts on the next surface, seen from the other side. The turned normal and
      // zero fraction let the usual step move the trace off that surface, so it does not hit it at
      // once.
      TraceResult flipped = next.trace;
      Math_Vec3Scale(flipped.normal, -1.0f, flipped.normal);
      flipped.fraction = 0.0f;
      Math_Vec3Copy(next.position, back.start);
      BG_BulletAdvancePastSurface(&back, &flipped, kExitStep);
    } else {
      back.passNum = NoEntityNumber;
    }
    const bool reverseHit = G_BulletTrace(&back, weapon, alternate, shooter, &reverse, hit.surfaceType);
    const bool solid = (reverseHit && reverse.trace.startSolid) || (next.trace.allSolid && reverse.trace.allSolid);
    bool impacts = true;
    // No exit face was found and the trace was not inside solid matter, so no thickness is
    // charged. The next hit, if there is one, is handled at unchanged strength.
    if (!reverseHit && !solid) {
      if (!forward) return;
      // Flesh always shows its impact; other surfaces only when more than 30 units from the last
      // one, which avoids doubled events on close layers.
      impacts = next.surfaceType == SURF_TYPE_FLESH || Math_Vec3DistanceSq(next.position, hit.position) > kFarExitSq;
      if (!G_BulletHit(seed, bullet, &next, weapon, alternate, shooter, kDflagsPenetrated, fireTime, impacts))
        return;
      hit = next;
      continue;
    }
    // Inside solid matter there is no exit face, so the whole traced length counts. At least 1
    // unit is charged, so even a thin sheet costs some strength.
    float thickness = solid ? Math_Vec3Distance(back.start, back.end) : Math_Vec3Distance(entry, reverse.position);
    if (thickness < 1.0f) thickness = 1.0f;
    if (reverseHit) {
      const float exitDepth = PenetrationDepth(shooter, weapon, alternate, reverse.surfaceType);
      // The harder of the two faces decides.
      if (exitDepth < depth) depth = exitDepth;
      if (depth <= 0.0f) return;
    }
    // The loss adds up over walls: 4 units at depth 16 take a full bullet from 1 to 0.75, and 8
    // more at the same depth leave 0.25. At 0 or below the bullet is spent.
    bullet->damageScale -= thickness / depth;
    if (bullet->damageScale <= 0.0f) return;
    impacts = !solid && (reverse.surfaceType == SURF_TYPE_FLESH ||
                         Math_Vec3DistanceSq(reverse.position, next.position) > kFarExitSq);
    // The exit side gets events from the reversed record, whose direction faces the wall. There
    // are none when the bullet leaves towards the sky.
    if (impacts && !(forward && (next.trace.surfaceFlags & kSurfaceSkyBit)))
      G_BulletImpactEvents(&back, &reverse, weapon, alternate, shooter, kDflagsExitImpact);
    // Tested only now, so a bullet flying off into the open still leaves its exit impact.
    if (!forward) return;
    if (!G_BulletHit(seed, bullet, &next, weapon, alternate, shooter, kDflagsPenetrated, fireTime, impacts)) return;
    // The surface just hit becomes the one entered in the next pass.
    hit = next;
  }
}
