// The entity handler table, one row per kind of entity; row 0, plain entities and use
// triggers, has no callbacks.
#include "game/world/g_entity_handlers.h"

#include "game/builtins/gscr_corpses.h"
#include "game/builtins/gscr_mover.h"
#include "game/players/p_client_life.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_scriptable.h"
#include "game/world/items/g_item_motion.h"
#include "game/world/items/g_item_pickup.h"
#include "game/world/items/g_weapon_item.h"
#include "game/world/g_triggers.h"
#include "game/world/g_turret.h"
#include "game/world/missiles/g_missile_explode.h"
#include "vehicles/veh_frame.h"

namespace {

// Gives G_ReleaseEntity the void signature that the think slot needs, dropping its result.
void ReleaseOnThink(gentity* self) { G_ReleaseEntity(self); }

// As in the other builders, `row{}` sets every slot to null or zero first, so whatever is not
// assigned counts as absent to callers.
EntityHandler WithMeansOfDeath(int32_t direct, int32_t splash) {
  EntityHandler row{};
  row.meansOfDeath = direct;
  row.splashMeansOfDeath = splash;
  return row;
}

EntityHandler DiesAs(void (*die)(gentity*, gentity*, gentity*, int32_t, int32_t, uint32_t, bool, const float*, int32_t,
                                 int32_t)) {
  EntityHandler row{};
  row.onDeath = die;
  return row;
}

// Either callback may be null. The hurt trigger relies on this: its off row has only the toggle,
// and its on row has the same toggle plus the touch callback.
EntityHandler Trigger(void (*touch)(gentity*, gentity*, int32_t), void (*use)(gentity*, gentity*, gentity*)) {
  EntityHandler row{};
  row.onTouch = touch;
  row.onUse = use;
  return row;
}

// Pain and death are separate slots, so the trigger needs a callback in both to react to damage
// whether or not it is fatal.
EntityHandler DamageTrigger() {
  EntityHandler row{};
  row.onUse = G_TriggerDamageUse;
  row.onPain = G_TriggerDamagePainHandler;
  row.onDeath = G_TriggerDamageDie;
  return row;
}

EntityHandler ThinksAs(void (*think)(gentity*)) {
  EntityHandler row{};
  row.onThink = think;
  return row;
}

// Starts from the row with the two causes of death and adds the think callback, so one row holds
// both when the explosion runs.
EntityHandler Explodes(int32_t direct, int32_t splash) {
  EntityHandler row = WithMeansOfDeath(direct, splash);
  row.onThink = G_ExplodeMissileThink;
  return row;
}

// A live grenade is also an item: picking it up is how it is thrown back.
EntityHandler Grenade() {
  EntityHandler row = Explodes(MOD_GRENADE, MOD_GRENADE_SPLASH);
  row.onTouch = G_ItemTouch;
  return row;
}

// Weapon items: picked up by touch and by use.
EntityHandler ItemRow(void (*think)(gentity*)) {
  // `think` may be null, as in the plain item row, which then reacts to touch but never thinks.
  EntityHandler row{};
  row.onThink = think;
  row.onTouch = G_ItemTouch;
  return row;
}

// Takes the row by value and returns the changed copy, so it can extend any other builder's row or
// an empty one.
EntityHandler WithController(EntityHandler row, void (*control)(gentity*, uint32_t*)) {
  row.onBoneControl = control;
  return row;
}

EntityHandler Vehicle() {
  EntityHandler row{};
  row.onThink = VEH_Think;
  row.onTouch = VEH_Touch;
  row.onUse = VEH_Use;
  row.onPain = VEH_Pain;
  row.onDeath = VEH_Die;
  row.onBoneControl = VEH_Controller;
  return row;
}

// The two turret rows differ only in their think callback; use and bone control are shared.
EntityHandler Turret(void (*think)(gentity*)) {
  EntityHandler row{};
  row.onThink = think;
  row.onUse = G_TurretUse;
  row.onBoneControl = G_TurretController;
  return row;
}

EntityHandler ScriptMover() {
  EntityHandler row{};
  row.onReached = Mover_Reached;
  return row;
}

EntityHandler FreeOnThink() {
  EntityHandler row{};
  row.onThink = ReleaseOnThink;
  return row;
}

}  // namespace

// Rows are matched to EntityHandlerRow by position alone, so a new kind must be inserted at the
// same place in both. A row left out shifts all later ones and leaves the last one empty, without
// a compile error. Rows 10 to 12 are the player with death and controller, with death only, and
// with controller only; rows 22 and 23 are the agent with and without death.
EntityHandler g_entityHandlers[ENT_HANDLER_COUNT] = {
    {},
    Trigger(G_TriggerTouch, nullptr),
    Trigger(nullptr, G_TriggerHurtToggle),
    Trigger(G_TriggerHurtTouch, G_TriggerHurtToggle),
    DamageTrigger(),
    ScriptMover(), ScriptMover(),
    Grenade(),
    ThinksAs(G_LingeringExplosionThink),
    Explodes(MOD_PROJECTILE, MOD_PROJECTILE_SPLASH),
    WithController(DiesAs(G_PlayerDie), G_PlayerController), DiesAs(G_PlayerDie),
    WithController({}, G_PlayerController), ThinksAs(G_CloneCorpseThink), Turret(G_TurretFirstThink),
    Turret(G_TurretThink),
    ItemRow(G_DroppedWeaponThink), ItemRow(G_ItemDropToFloorThink), ItemRow(nullptr), ScriptMover(),
    FreeOnThink(),
    Vehicle(), WithController(DiesAs(G_AgentDie), G_CorpseController), WithController({}, G_CorpseController),
    ThinksAs(G_ScriptableThink),
};
