// Player methods that put a held weapon in hand at once, and that drop a weapon or a
// scavenger bag into the world.
#include <cstring>

#include "ai/nav/ai_ent_handle.h"
#include "game/builtins/gscr_handlers.h"
#include "game/builtins/gscr_player_resolve.h"
#include "game/players/p_game_client.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_script_values.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/shared/weapons/bg_weapon_state_machine.h"
#include "game/world/g_entity.h"
#include "game/world/g_weapon_fire.h"
#include "game/world/g_weapon_names.h"
#include "game/world/items/g_item_motion.h"
#include "game/world/items/g_weapon_item.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"

namespace {

// The weapon flag that an alternate mode other than an offhand one clears.
constexpr uint32_t kAltModeWeaponFlag = 0x2;
// Entities a dropped item can ride: neither a player, an agent nor the world.
constexpr int32_t kFirstGroundEntity = 58;
constexpr int32_t kLastGroundEntity = 2045;

int32_t InventoryType(uint32_t weapon, bool alt) {
  return BG_WeaponDefValue<int32_t>(weapon, alt, wd::kInventoryType);
}

void ReturnEntityOrNothing(const gentity* ent) {
  if (ent) Scr_ReturnEntityRef(G_EntityNumber(ent), 0);
}

}  // namespace

void GScr_PlayerSetWeaponImmediate(uint32_t entityRef) {
  gentity* ent = GScr_PlayerEntityOf(entityRef);
  PlayerState* ps = G_EntityClientOrAgent(ent);
  const ScrWeaponArg arg = GScr_ArgWeapon(0);
  WeaponSlotState* slot = GScr_PlayerHoldsWeapon(ps, arg.weapon) ? BG_GetWeaponSlotState(ps, arg.weapon) : nullptr;
  if (!slot) {
    Scr_RaiseError();
    return;
  }
  ps->currentWeapon = arg.weapon;
  // The hand's timers, so the ready state below is not cut short by a running action.
  ps->weaponHands[0].stateTimer = 0;
  ps->weaponHands[0].delayTimer = 0;
  if (arg.alternate && BG_GetWeaponAltWeapon(arg.weapon) && InventoryType(arg.weapon, true) != WEAPINVENTORY_OFFHAND)
    ps->weaponModeBits &= ~kAltModeWeaponFlag;
  ps->dualWieldActive = slot->dualWield;
  slot->raisedBefore = 0;
  slot->altMode = arg.alternate ? 1 : 0;
  BG_SetHandReady(ps, 0);
  if (ent->gameClient) G_SendWeaponSwitchCommand(G_EntityNumber(ent), arg.weapon);
}

void GScr_PlayerDropWeapon(uint32_t entityRef) {
  gentity* ent = GScr_PlayerEntityOf(entityRef);
  PlayerState* ps = G_EntityClientOrAgent(ent);
  const char* name = Scr_ArgText(0);
  const bool alternate = G_IsAltWeaponName(name);
  const uint32_t weapon = G_WeaponIndexFromName(name);
  if ((weapon & 0xFF) == 0) return;  // no such weapon: nothing dropped, undefined returned
  if (InventoryType(weapon, alternate) == WEAPINVENTORY_ALTMODE) {
    Scr_RaiseError();
    return;
  }
  gentity* item = G_DropPlayerWeapon(ent, weapon);
  if (!item) return;
  G_PlaceDroppedItemAtTag(ent, "tag_weapon_right", item);
  G_SetItemDropVelocity(ent, item);
  const int32_t ground = ps->groundEntity;
  // Dropped on a moving platform: the item rides it while it falls.
  if (ground >= kFirstGroundEntity && ground <= kLastGroundEntity && g_entities[ground].isLive)
    EntHandle_Set(&item->carrierEntity, &g_entities[ground]);
  else
    G_ItemStartPhysics(item, nullptr);
  ReturnEntityOrNothing(item);
}

void GScr_PlayerDropScavengerItem(uint32_t entityRef) {
  gentity* ent = GScr_PlayerEntityOf(entityRef);
  const uint32_t weapon = G_WeaponIndexFromName(Scr_ArgText(0));
  if ((weapon & 0xFF) == 0 || InventoryType(weapon, false) != WEAPINVENTORY_SCAVENGER) {
    Scr_RaiseError();
    return;
  }
  ReturnEntityOrNothing(G_DropScavengerBag(ent, weapon));
}
