// Missile attractors and repulsors.
#include "game/world/missiles/g_missile_attractors.h"

#include <cmath>
#include <cstring>

#include "core/math.h"
#include "game/shared/weapons/bg_weapon_projectile.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_fields.h"
#include "game/world/missiles/g_missile.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"

// Keeps a fixed table of points and entities that pull rockets in or push them away. The script
// create builtins share one routine that takes the first free slot and returns its index, which is
// later the argument for deletion. The flight code calls G_MissileApplyAttractors, which sums the
// pushes of the records in use and turns the rocket's velocity while keeping its speed. Records
// hold plain entity numbers, so G_ClearMissileAttractorsOfEntity has to drop them when an entity
// goes away.
MissileAttractor g_missileAttractors[MISSILE_ATTRACTOR_COUNT];

namespace {

constexpr float kStep = 0.05f;
constexpr float kTwoOverPi = 0.63662028f;
constexpr float kTiny = 1e-5f;

// Script arguments: 0 the entity or point, 1 strength, 2 radius, 3 an optional parent filter. The
// record is built aside and stored last, so a refused argument leaves the slot free.
void Create(bool attractor, bool onEntity) {
  int32_t slot = 0;
  while (slot < MISSILE_ATTRACTOR_COUNT && g_missileAttractors[slot].inUse) ++slot;
  if (slot == MISSILE_ATTRACTOR_COUNT) {
    Scr_RaiseError();
    return;
  }
  MissileAttractor record{};
  record.isAttractor = attractor ? 1 : 0;
  if (onEntity) {
    gentity* ent = G_ScriptArgEntity(0);
    if (!ent) return;
    record.entity = G_EntityNumber(ent);
    ent->gameFlags |= GFL_MISSILE_ATTRACTOR;
  } else {
    if (Scr_ArgType(0) != SCR_VECTOR) {
      Scr_RaiseError();
      return;
    }
    record.entity = NoEntityNumber;
    Scr_ArgVector(0, record.point);
  }
  record.strength = Scr_ArgFloat(1);
  record.radius = Scr_ArgFloat(2);
  // Written as a negation so that NaN is refused too; the radius is a divisor in
  // G_MissileApplyAttractors.
  if (!(record.radius > 0.0f)) {
    Scr_RaiseError();
    return;
  }
  record.ownerFilter = NoEntityNumber;
  if (Scr_ArgCount() >= 4) {
    gentity* owner = G_ScriptArgEntity(3);
    if (!owner) return;
    record.ownerFilter = G_EntityNumber(owner);
  }
  record.inUse = 1;
  g_missileAttractors[slot] = record;
  Scr_ReturnInt(slot);
}

}  // namespace

void G_ResetMissileAttractors() { std::memset(g_missileAttractors, 0, sizeof(g_missileAttractors)); }

// Numbers index g_entities directly, so a record left behind would act for whatever entity took
// the number next.
void G_ClearMissileAttractorsOfEntity(const gentity* ent) {
  const int32_t n = G_EntityNumber(ent);
  for (MissileAttractor& a : g_missileAttractors)
    if (a.inUse && (a.entity == n || a.ownerFilter == n)) a = MissileAttractor{};
}

void GScr_MissileCreateAttractorEnt() { Create(true, true); }
void GScr_MissileCreateAttractorOrigin() { Create(true, false); }
void GScr_MissileCreateRepulsorEnt() { Create(false, true); }
void GScr_MissileCreateRepulsorOrigin() { Create(false, false); }

void GScr_MissileDeleteAttractor() {
  const int32_t slot = Scr_ArgInt(0);
  // A negative index is refused like one past the table.
  if (slot < 0 || slot >= MISSILE_ATTRACTOR_COUNT) {
    Scr_RaiseError();
    return;
  }
  g_missileAttractors[slot] = MissileAttractor{};
}

void G_MissileApplyAttractors(gentity* missile) {
  Trajectory& pos = missile->entityState.positionTrajectory;
  float* v = pos.delta;
  const float speed = Math_Vec3Length(v);
  if (speed < kTiny) return;
  float d[3];
  Math_Vec3Scale(v, 1.0f / speed, d);
  const gentity* parent = G_MissileParent(missile);
  int32_t projectileSpeed = 0, upSpeed = 0;
  BG_GetWeaponProjectileSpeed(missile->entityState.weapon, missile->entityState.weaponAlternate != 0,
                              &projectileSpeed, &upSpeed);
  float sum[3] = {0.0f, 0.0f, 0.0f};
  for (const MissileAttractor& a : g_missileAttractors) {
    if (!a.inUse) continue;
    if (a.ownerFilter != NoEntityNumber && (!parent || G_EntityNumber(parent) != a.ownerFilter)) continue;
    const float* target = a.entity == NoEntityNumber ? a.point : g_entities[a.entity].world.origin;
    float rel[3];
    Math_Vec3Sub(target, pos.base, rel);
    const float c = Math_Vec3Dot(rel, d);
    // c is the distance to the target along the flight line; a target abreast or behind has no
    // effect, and h / c below stays finite.
    if (c <= 0.0f) continue;
    float q[3];
    // q is the sideways offset from the flight line to the target. For a repulsor dead ahead n
    // stays straight down, which its negative weight turns into a push upward.
    Math_Vec3MA(rel, -c, d, q);
    float h = Math_Vec3Length(q);
    float n[3] = {0.0f, 0.0f, -1.0f};
    if (h < kTiny) {
      if (a.isAttractor) continue;
    } else {
      Math_Vec3Scale(q, 1.0f / h, n);
    }
    if (!a.isAttractor && n[2] > 0.0f) {
      // Repulsors never push a missile downward.
      Math_Vec3Set(n, 0.0f, 0.0f, -1.0f);
      h = 0.0f;
    }
    const float dist = Math_Vec3Length(rel);
    if (dist > a.radius) continue;
    const float angle = std::atan(h / c) * kTwoOverPi;
    // With dist 500, radius 1000, strength 400 and h equal to c, angle is 0.5: an attractor weighs
    // 100, a repulsor -100. Pull grows as the target lies further to the side, push as it lies
    // nearer dead ahead.
    float w = (1.0f - dist / a.radius) * a.strength * (a.isAttractor ? angle : angle - 1.0f);
    if (a.isAttractor) {
      // 20 undoes kStep, so at projectile speed the sideways change is at most speed * h / c, just
      // enough to point at the target without swinging past it.
      const float cap = static_cast<float>(projectileSpeed) * h / c * 20.0f;
      if (w > cap) w = cap;
    }
    Math_Vec3MA(sum, w, n, sum);
  }
  if (sum[0] == 0.0f && sum[1] == 0.0f && sum[2] == 0.0f) return;
  Math_Vec3MA(v, kStep, sum, v);
  const float now = Math_Vec3Length(v);
  if (now > 0.0f) Math_Vec3Scale(v, speed / now, v);
  Math_VecToAngles(v, missile->entityState.angleTrajectory.base);
  // Type 2 is evaluated from a base that stays put, while type 1 steps the base each frame, so the
  // base must first be brought to the current position.
  if (pos.type == 2) Math_Vec3Copy(missile->world.origin, pos.base);
  pos.type = 1;
  missile->entityState.angleTrajectory.type = 1;
}
