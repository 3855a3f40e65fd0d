// Shots the scripts fire from anywhere to anywhere: a bullet, a rocket or a launched grenade
// of a named weapon, credited to a player or agent when one is given.
#include <cmath>
#include <cstdint>

#include "ai/nav/ai_ent_handle.h"
#include "core/math.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_handlers.h"
#include "game/shared/bg_events.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_bullet.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_weapon_fire.h"
#include "game/world/g_weapon_names.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_vm.h"

namespace {

constexpr int32_t kWorldEntity = 2046;

// The shot along dir from start, with the axes the fire code spreads around.
void AimFire(const float* start, const float* dir, uint32_t weapon, WeaponFireParams* fire) {
  float angles[3];
  Math_VecToAngles(dir, angles);
  Math_AnglesToVectors(angles, fire->forward, fire->right, fire->up);
  Math_Vec3Copy(dir, fire->forward);
  Math_Vec3Copy(start, fire->muzzle);
  Math_Vec3Copy(dir, fire->fireCodeVector);
  fire->weapon = weapon;
  fire->alternate = 0;
  fire->def = BG_GetWeaponDef(weapon, false);
}

}  // namespace

void GScr_MagicBullet() {
  if (Scr_ArgCount() < 3) return Scr_RaiseError();
  const uint32_t weapon = G_WeaponIndexFromName(Scr_ArgText(0));
  float start[3], end[3];
  Scr_ArgVector(1, start);
  Scr_ArgVector(2, end);
  gentity* owner = nullptr;
  if (Scr_ArgCount() > 3) {
    owner = G_EntityByNumberChecked(Scr_ArgEntityRef(3));
    if (!owner) return;
    if (!G_EntityHasClientOrAgent(owner)) return Scr_RaiseError();
  }
  if (weapon == 0) return Scr_RaiseError();
  float dir[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  Math_Vec3Normalize(dir);
  WeaponFireParams fire{};
  AimFire(start, dir, weapon, &fire);
  gentity* shooter = owner ? owner : &g_entities[kWorldEntity];
  gentity* missile = nullptr;
  switch (BG_GetWeaponType(weapon, false)) {
    case WEAPTYPE_BULLET:
      G_FireBulletWeapon(shooter, 0.0f, &fire, owner, false, level.time);
      Scr_ReturnUndefined();
      break;
    case WEAPTYPE_PROJECTILE: {
      const WeaponClass cls = BG_GetWeaponClass(weapon, false);
      if (cls == WEAPCLASS_GRENADE) {
        missile = G_FireGrenadeProjectile(shooter, weapon, &fire);
      } else if (cls < WEAPCLASS_GRENADE || cls == WEAPCLASS_ROCKETLAUNCHER) {
        missile = G_FireRocketProjectile(shooter, weapon, 0.0f, &fire, nullptr, nullptr, false);
      } else {
        return Scr_RaiseError();
      }
      if (!missile) {
        Scr_ReturnUndefined();
        break;
      }
      if (owner) {
        EntHandle_Set(&missile->ownerHandle, owner);
        EntHandle_Set(&missile->sourceEntity, owner);
      }
      Scr_ReturnEntityRef(G_EntityNumber(missile), SCR_CLASS_ENTITY);
      break;
    }
    default:  // thrown grenades, shields and nothing at all cannot be fired from here
      return Scr_RaiseError();
  }
  gentity* ev = G_SpawnEventEntity(start, EV_FIRE_WEAPON);
  ev->entityState.weapon = weapon;
}
