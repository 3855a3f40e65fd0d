// The entity handler table. Rows whose callbacks belong to kinds not built yet stay empty
// until those kinds fill them in.
#include "game/world/g_entity_handlers.h"

#include "game/world/g_entity.h"
#include "game/world/g_script_constants.h"

namespace {

void ReleaseOnThink(gentity* self) { G_ReleaseEntity(self); }

EntityHandler WithMeansOfDeath(int32_t direct, int32_t splash) {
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
    WithMeansOfDeath(MOD_GRENADE, MOD_GRENADE_SPLASH),
    {},
    WithMeansOfDeath(MOD_PROJECTILE, MOD_PROJECTILE_SPLASH),
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    FreeOnThink(),
    {}, {}, {}, {},
};
