// The entity handler table. Rows whose callbacks belong to kinds not built yet stay empty
// until those kinds fill them in.
#include "game/world/g_entity_handlers.h"

#include "game/world/g_entity.h"

namespace {

constexpr int32_t MOD_GRENADE = 4;
constexpr int32_t MOD_GRENADE_SPLASH = 5;
constexpr int32_t MOD_PROJECTILE = 6;
constexpr int32_t MOD_PROJECTILE_SPLASH = 7;

void ReleaseOnThink(gentity* self) { G_ReleaseEntity(self); }

EntityHandler MeansOfDeath(int32_t direct, int32_t splash) {
  EntityHandler row{};
  row.meansOfDeath = direct;
  row.splashMeansOfDeath = splash;
  return row;
}

EntityHandler FreeOnThink() {
  EntityHandler row{};
  row.onThink = ReleaseOnThink;
  return row;
}

}  // namespace

EntityHandler g_entityHandlers[ENT_HANDLER_COUNT] = {
    {}, {}, {}, {}, {}, {}, {},
    MeansOfDeath(MOD_GRENADE, MOD_GRENADE_SPLASH),
    {},
    MeansOfDeath(MOD_PROJECTILE, MOD_PROJECTILE_SPLASH),
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    FreeOnThink(),
    {}, {}, {}, {},
};
