// Scripted radius damage, from the level or from an entity, the script's player filter for it,
// and glass radius damage.
#include <cstring>

#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_handlers.h"
#include "game/builtins/gscr_radius_damage.h"
#include "game/shared/bg_events.h"
#include "game/world/g_entity.h"
#include "game/world/g_glass.h"
#include "game/world/g_hit_locations.h"
#include "game/world/g_radius_damage.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_weapon_names.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"

namespace {

// Level and entity blasts share one routine: it reads and checks the script's arguments, applies
// the damage, then spawns an event entity carrying the numbers. The script's player filter waits
// in one global and is copied to the active one just for the blast. Glass damage checks its
// numbers alike but spawns no event here.
constexpr float kDamageLimit = 2147483648.0f;

// An argument passed as undefined counts as left out, so a script can skip the attacker and still
// name a weapon.
bool Given(int32_t i) { return Scr_ArgCount() > i && Scr_ArgType(i) != SCR_UNDEFINED; }

// NaN fails both comparisons. The limit is 2 to the power 31, so a value that passes fits int32_t
// in the event words.
bool DamageInRange(float damage) { return damage >= 0.0f && damage < kDamageLimit; }

// Clears the active player filter however the damage call ends.
struct ActiveFilter {
  ActiveFilter() { g_radiusDamageExcludeClients = g_radiusDamageScriptExclusion; }
  ~ActiveFilter() { g_radiusDamageExcludeClients = 0; }
};

}  // namespace

gentity* GScr_RadiusDamageFromArgs(gentity* inflictor) {
  float origin[3] = {};
  Scr_ArgVector(0, origin);
  const float range = Scr_ArgFloat(1);
  const float maxDamage = Scr_ArgFloat(2);
  const float minDamage = Scr_ArgFloat(3);
  // Written as a negated >= so that a NaN range is refused as well.
  if (!(range >= 0.0f) || !DamageInRange(maxDamage) || !DamageInRange(minDamage)) {
    Scr_RaiseError();
    return nullptr;
  }
  gentity* attacker = &g_entities[WorldEntityNumber];
  if (Given(4)) {
    attacker = G_EntityByNumberChecked(Scr_ArgEntityRef(4));
    if (!attacker) return nullptr;
  }
  const int32_t meansOfDeath = Given(5) ? G_MeansOfDeathFromScriptArg(5) : MOD_EXPLOSIVE;
  uint32_t weapon = 0;
  bool alternate = false;
  if (Given(6)) {
    const char* name = Scr_ArgText(6);
    alternate = std::strncmp(name, "alt_", 4) == 0;
    // A name that names no weapon is weapon 0, as a missing one is.
    weapon = G_WeaponIndexFromName(name);
  }
  {
    // The block ends before the event entity is spawned, so the filter covers the damage call
    // alone.
    ActiveFilter filter;
    G_RadiusDamage(origin, inflictor, attacker, maxDamage, minDamage, range, -1.0f, nullptr, inflictor, meansOfDeath,
                   weapon, alternate);
  }
  gentity* ev = G_SpawnEventEntity(origin, EV_RADIUSDAMAGE);
  ev->entityState.typeWords[RADIUS_DAMAGE_WORD_RANGE] = static_cast<int32_t>(range);
  ev->entityState.typeWords[RADIUS_DAMAGE_WORD_MAX] = static_cast<int32_t>(maxDamage);
  ev->entityState.typeWords[RADIUS_DAMAGE_WORD_MIN] = static_cast<int32_t>(minDamage);
  ev->entityState.typeWords[RADIUS_DAMAGE_WORD_MEANS] = meansOfDeath & 0xFF;
  return ev;
}

void GScr_RadiusDamage() { GScr_RadiusDamageFromArgs(nullptr); }

void GScr_EntRadiusDamage(uint32_t entityRef) {
  gentity* self = G_EntityByNumberChecked(entityRef);
  if (!self) return;
  GScr_RadiusDamageFromArgs(self);
}

// The value stays for later blasts until the script sets another.
void GScr_SetRadiusDamageSkipsPlayers() { g_radiusDamageScriptExclusion = Scr_ArgInt(0); }

void GScr_GlassRadiusDamage() {
  float origin[3] = {};
  Scr_ArgVector(0, origin);
  const float range = Scr_ArgFloat(1);
  const float centre = Scr_ArgFloat(2);
  const float edge = Scr_ArgFloat(3);
  if (!(range >= 0.0f) || !DamageInRange(centre) || !DamageInRange(edge)) return Scr_RaiseError();
  G_GlassRadiusDamage(origin, range, -1.0f, nullptr, centre, edge);
}
