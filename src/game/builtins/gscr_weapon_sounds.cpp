// Level functions about weapons (flash tag, explosion radius), sounds placed in the world and
// obituaries.
#include <cstring>

#include "core/strings.h"
#include "database/asset_hash.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_effects.h"
#include "game/builtins/gscr_handlers.h"
#include "game/shared/bg_events.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_projectile.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_hit_locations.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_weapon_names.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"

namespace {

// Type words of the obituary event entity.
constexpr int32_t kObituaryWordVictim = 0;
constexpr int32_t kObituaryWordAttacker = 2;
constexpr int32_t kObituaryWordIcon = 3;
// Obituary icons past the weapons: this base plus the means of death.
constexpr int32_t kObituaryMeansIconBase = 160;

bool IsAlternateName(const char* name) {
  return std::strncmp(name, "none", 4) != 0 && std::strlen(name) > 4 && std::strncmp(name, "alt_", 4) == 0;
}

// The weapon of a name argument; a name that is no weapon is a script error (false).
bool ArgWeapon(int32_t i, uint32_t* weapon, bool* alternate) {
  const char* name = Scr_ArgText(i);
  *alternate = IsAlternateName(name);
  *weapon = G_WeaponIndexFromName(name);
  if ((*weapon & 0xFF) == 0 && I_CompareNoCase(name, "none") != 0) {
    Scr_RaiseError();
    return false;
  }
  return true;
}

bool MeansShowsItsOwnIcon(int32_t meansOfDeath, uint32_t weapon, bool alternate) {
  switch (meansOfDeath) {
    case MOD_MELEE: return !BG_IsWeaponRiotShield(weapon, alternate);
    case MOD_HEAD_SHOT:
    case MOD_CRUSH:
    case MOD_FALLING:
    case MOD_SUICIDE: return true;
    case MOD_IMPACT: return BG_GetWeaponClass(weapon, alternate) != WEAPCLASS_THROWINGKNIFE;
    default: return false;
  }
}

}  // namespace

void GScr_GetWeaponFlashTag() {
  uint32_t weapon;
  bool alternate;
  if (!ArgWeapon(0, &weapon, &alternate)) return;
  Scr_ReturnStringId(BG_GetWeaponFlashTag(weapon, alternate));
}

void GScr_GetWeaponExplosionRadius() {
  const char* name = Scr_ArgText(0);
  const bool alternate = IsAlternateName(name);
  const uint32_t weapon = G_WeaponIndexFromName(name);
  GScr_CheckWeaponName(weapon, alternate, name);
  Scr_ReturnInt(BG_GetWeaponExplosionRadius(weapon, alternate));
}

void GScr_PlaySoundAtPosition() {
  if (Scr_ArgCount() != 2) return Scr_RaiseError();
  float position[3] = {};
  Scr_ArgVector(0, position);
  G_PlaySoundAtPosition(position, Scr_ArgText(1));
}

void GScr_Obituary() {
  gentity* victim = G_EntityByNumberChecked(Scr_ArgEntityRef(0));
  if (!victim) return;
  int32_t attacker = WorldEntityNumber;
  if (Scr_ArgType(1) == SCR_OBJECT && Scr_ArgObjectKind(1) == SCR_KIND_ENTITY) {
    const gentity* ent = G_EntityByNumberChecked(Scr_ArgEntityRef(1));
    if (!ent) return;
    attacker = G_EntityNumber(ent);
  }
  uint32_t weapon;
  bool alternate;
  if (!ArgWeapon(2, &weapon, &alternate)) return;
  const int32_t meansOfDeath = G_MeansOfDeathFromScriptArg(3);
  const int32_t icon = MeansShowsItsOwnIcon(meansOfDeath, weapon, alternate) ? kObituaryMeansIconBase + meansOfDeath
                                                                           : static_cast<int32_t>(weapon & 0xFF);
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  gentity* ev = G_SpawnEventEntity(origin, EV_OBITUARY);
  ev->entityState.typeWords[kObituaryWordVictim] = G_EntityNumber(victim);
  ev->entityState.typeWords[kObituaryWordAttacker] = attacker;
  ev->entityState.typeWords[kObituaryWordIcon] = icon;
}
