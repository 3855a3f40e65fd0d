// Weapon and ammo pickup: walking over an item takes its ammunition, using it takes the weapon
// (swapping out the current primary when the player carries two). One arming of the item's
// touch byte allows one pickup.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/dvar.h"
#include "core/math.h"
#include "core/strings.h"
#include "game/players/p_client_life.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_item_pickup.h"
#include "game/shared/bg_player_queries.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_ammo.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/world/g_entity.h"
#include "game/world/g_main.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_settings.h"
#include "game/world/g_tag_link.h"
#include "game/world/g_trace.h"
#include "game/world/items/g_item_ammo.h"
#include "game/world/items/g_item_motion.h"
#include "game/world/items/g_item_pickup.h"
#include "game/world/items/g_weapon_item.h"
#include "script/scr_vm.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"

namespace {

// Hands an item's ammunition, or the weapon itself, to a player. G_ItemTouch arms the item and
// enters G_PickupWeaponItem, which disarms it, checks the player and chooses a path: ammunition
// goes through G_PickupAmmo to G_TakeItemAmmo, a weapon through G_PickupWeapon to G_GiveItemWeapon
// and G_TransferItemAmmo. Each path reports two things separately: the event says that something
// was picked up, the return value that the item is used up. The item is released last, after
// scripts and events have been served.
void Notify(gentity* ent, const char* name, int32_t argCount) {
  if (!ScrStr_FindText(name)) G_ScrConstString(name);
  G_NotifyByName(ent, name, argCount);
}

// "trigger" with the player and the weapon dropped in exchange (undefined for none).
void NotifyTrigger(gentity* item, gentity* player, gentity* dropped) {
  // Script arguments are pushed last one first, so the player arrives as the first.
  G_ScriptPushEntityOrUndefined(dropped);
  G_ScriptPushEntity(player);
  Notify(item, "trigger", 2);
}

int32_t InventoryKind(uint32_t weapon) { return BG_WeaponDefValue<int32_t>(weapon, false, wd::kInventoryType); }

// Clip-only weapons have no stock to add to, so their records are passed over, except for
// grenades.
bool TakesRecord(uint32_t w) { return w && (!BG_WeaponClipOnly(w, false) || BG_GetWeaponType(w, false) == WEAPTYPE_GRENADE); }

bool AltOf(int32_t record, uint32_t w) {
  // The first record is for the main mode whatever its weapon is.
  return record == 1 && (BG_WeaponHasAltToggle(w) || InventoryKind(w) == WEAPINVENTORY_ALTMODE);
}

// Gives up `got` from the stock first, then the clip, then the left clip.
void Spend(ItemAmmoRecord* r, int32_t got) {
  for (int32_t* part : {&r->stock, &r->clip, &r->leftClip}) {
    // Negative parts count as empty, so a clip marked -1 keeps its mark. Giving up 25 from a stock
    // of 20 and a clip of 10 leaves 0 and 5.
    const int32_t take = std::min(got, std::max(0, *part));
    *part -= take;
    got -= take;
  }
}

void ReleaseTaken(gentity* item) {
  // Sent while the entity still exists, so that scripts waiting on it are told.
  if (item->entityState.kind == ET_MISSILE) Notify(item, "death", 0);
  G_ReleaseEntity(item);
}

bool Holds(const PlayerState* ps, uint32_t weapon) { return weapon && BG_GetWeaponSlotState(ps, weapon); }

void GiveWeapon(PlayerState* ps, uint32_t weapon, bool dual) {
  BG_GivePlayerWeapon(ps, weapon);
  // The slot is looked up after the weapon is given, since a new weapon has none before.
  if (WeaponSlotState* slot = BG_GetWeaponSlotState(ps, weapon)) slot->dualWield = dual ? 1 : 0;
}

// Places the dropped weapon where the picked model lay, clear of the ground.
void PlaceSwappedWeapon(gentity* item, gentity* dropped, uint32_t picked) {
  float angles[3];
  Math_Vec3Copy(item->world.angles, angles);
  float f[3], left[3], u[3];
  Math_AnglesToVectors(angles, f, left, u);
  // Shields lie pitched and other weapons rolled, as G_OrientItemToGround leaves them, so the
  // angles are converted when one takes the place of the other.
  if (BG_IsWeaponRiotShield(picked, false) && -left[2] < 0.707f)
    angles[0] += 90.0f;
  else if (BG_IsWeaponRiotShield(dropped->entityState.weapon, false))
    angles[0] -= 90.0f;
  G_SetEntityAngles(dropped, angles);
  float c1[3], h1[3], c2[3], h2[3];
  G_GetItemModelBounds(item, picked, c1, h1);
  G_GetItemModelBounds(dropped, dropped->entityState.weapon, c2, h2);
  float start[3];
  // Makes the centres of both models coincide: with the item at height 10 and centres at 2 and 5,
  // the dropped origin is 7, and 7 + 5 equals 10 + 2.
  for (int32_t i = 0; i < 3; ++i) start[i] = item->world.origin[i] + c1[i] - c2[i];
  // A cube of the model's half height, at least 1, stands in for the full box, so a long barrel
  // does not catch on nearby walls.
  const float g = std::max(h2[2], 1.0f);
  const Bounds box{{c2[0], c2[1], c2[2]}, {g, g, g}};
  const int32_t mask = dropped->moveClipMask ? static_cast<int32_t>(dropped->moveClipMask) : 0x491;
  const gentity* owner = EntHandle_Get(&dropped->ownerHandle);
  const int32_t pass = owner ? G_EntityNumber(owner) : NoEntityNumber;
  float result[3];
  Math_Vec3Copy(start, result);
  // The first trace looks for space above, the second comes down from there to the picked model's
  // underside. A half height of 3 gives a lift of at most 4 units.
  float up[3] = {start[0], start[1], start[2] + g + 1.0f};
  TraceResult tr;
  G_TraceWorld(&tr, start, up, &box, pass, mask);
  // Starting inside something solid, the weapon keeps the unadjusted start position.
  if (!tr.startSolid) {
    float top[3];
    for (int32_t i = 0; i < 3; ++i) top[i] = start[i] + (up[i] - start[i]) * tr.fraction;
    float low[3] = {start[0], start[1], start[2] - h1[2]};
    G_TraceWorld(&tr, top, low, &box, pass, mask);
    for (int32_t i = 0; i < 3; ++i) result[i] = top[i] + (low[i] - top[i]) * tr.fraction;
  }
  G_SetEntityOrigin(dropped, result);
}

}  // namespace

void G_PickupLogName(const gentity* player, char* out, size_t size) {
  // A name longer than the buffer is cut. The player must have a game client, which
  // G_PickupWeaponItem checks before it calls here.
  std::snprintf(out, size, "%s", player->gameClient->session.netInfo.name);
  I_StripColorCodes(out);
  // A name must not split the log line into more fields or lines.
  for (char* c = out; *c; ++c)
    if (*c == ';' || *c == '\n' || *c == '\r') *c = ' ';
}

void G_ItemTouch(gentity* item, gentity* other, int32_t ammoOnly) {
  // Without this G_PickupWeaponItem returns at once.
  item->useState = 1;
  G_PickupWeaponItem(item, other, ammoOnly != 0);
}

void G_SendAmmoPickupMessage(gentity* player, uint32_t weapon) {
  char name[256];
  BG_GetWeaponName(weapon, name, sizeof(name));
  char text[512];
  std::snprintf(text, sizeof(text), "%c \"%s\x1e%s\"", 'f',
                BG_WeaponClipOnly(weapon, false) ? "GAME_PICKUP_CLIPONLY_AMMO" : "GAME_PICKUP_AMMO", name);
  SV_SendGameServerCommand(G_EntityNumber(player), true, text);
}

bool G_TakeItemAmmo(gentity* item, gentity* player, bool holds, int32_t* event, bool quiet) {
  // A live grenade or a thrown knife is touched through the item row too, but its per-kind
  // fields are its flight: it carries no ammunition records to take from.
  if (item->entityState.kind != ET_ITEM) return false;
  PlayerState* ps = &player->gameClient->playerState;
  WeaponItem* wi = G_WeaponItem(item);
  bool taken = false;
  for (int32_t record = 0; record < 2; ++record) {
    ItemAmmoRecord& r = wi->ammo[record];
    const uint32_t w = r.weapon;
    if (!TakesRecord(w)) continue;
    const bool alt = AltOf(record, w);
    int32_t amount = r.stock;
    // -1 marks a clip the item does not carry; it takes nothing away.
    if (holds) amount += std::max(0, r.clip) + std::max(0, r.leftClip);
    const int32_t got = G_GivePlayerAmmo(ps, w, alt, amount, false);
    // Nothing fitted, so the record stays as it is and the other one is still tried.
    if (!got) continue;
    taken = true;
    if (!quiet && pickupPrints && pickupPrints->current.enabled) G_SendAmmoPickupMessage(player, w);
    // Only what the player really received leaves the record.
    Spend(&r, got);
  }
  // A quiet call leaves the caller's event untouched.
  if (!quiet && taken) *event = EV_ITEM_PICKUP;
  // Ammunition that only went to other weapons of the same ammunition leaves the item.
  return holds && taken;
}

bool G_PickupAmmo(gentity* item, gentity* player, uint32_t weapon, int32_t* event) {
  const PlayerState* ps = &player->gameClient->playerState;
  const bool holds = Holds(ps, weapon);
  if (!holds && !BG_PlayerHasWeaponWithAmmoKey(ps, weapon, false)) return false;
  const bool taken = G_TakeItemAmmo(item, player, holds, event, false);
  // The event, not the return value, tells whether ammunition moved: a player with only a related
  // weapon takes some while the item stays.
  if (*event) NotifyTrigger(item, player, nullptr);
  return taken;
}

void G_TransferItemAmmo(gentity* item, gentity* player) {
  PlayerState* ps = &player->gameClient->playerState;
  WeaponItem* wi = G_WeaponItem(item);
  const ItemAmmoRecord& r0 = wi->ammo[0];
  const uint32_t w = r0.weapon;
  // The weapon must have been given before this call, otherwise nothing is transferred.
  if (!Holds(ps, w)) return;
  const uint64_t clipKey = BG_GetWeaponClipIndex(w, false);
  const int32_t clipSize = BG_GetWeaponClipSize(ps, w, false);
  // The clip is set, not added to, and limited to its size: 40 rounds for a clip of 30 give 30. An
  // item clip of -1 leaves the player's clip alone.
  if (r0.clip >= 0) BG_SetClipAmmo(ps, clipKey, 0, std::min(r0.clip, clipSize));
  if (r0.dualWield && r0.leftClip >= 0) BG_SetClipAmmo(ps, clipKey, 1, std::min(r0.leftClip, clipSize));
  // With no clip in the item, the grant fills the player's clip from the stock instead.
  G_GivePlayerAmmo(ps, w, false, r0.stock, r0.clip == -1);
  // An alternate mode on the host's ammunition has no record of its own to take.
  if (!BG_WeaponHasAltToggle(w) || BG_AttachmentSharesAmmo(w)) return;
  const ItemAmmoRecord& r1 = wi->ammo[1];
  if (r1.clip >= 0)
    BG_SetClipAmmo(ps, BG_GetWeaponClipIndex(w, true), 0, std::min(r1.clip, BG_GetWeaponClipSize(ps, w, true)));
  G_GivePlayerAmmo(ps, w, true, r1.stock, r1.clip == -1);
}

bool G_GiveItemWeapon(gentity* item, gentity* player, uint32_t weapon, gentity** dropped) {
  PlayerState* ps = &player->gameClient->playerState;
  *dropped = nullptr;
  const bool dual = G_WeaponItem(item)->ammo[0].dualWield != 0;
  // Only primary weapons are limited in number, so others are added without a swap.
  if (InventoryKind(weapon) != WEAPINVENTORY_PRIMARY) {
    GiveWeapon(ps, weapon, dual);
    return true;
  }
  const uint32_t current = ps->currentWeapon;
  if (current && !Holds(ps, current)) return false;
  if (BG_CountPrimaryWeapons(ps) > 1) {
    // The weapon in hand is what gets swapped out, so with two primaries carried it must be one of
    // them, or the pickup is refused.
    if (!current || InventoryKind(current) != WEAPINVENTORY_PRIMARY) return false;
    gentity* d = G_DropPlayerWeapon(player, current);
    // Null when the old weapon was empty and vanished; the new one is given all the same.
    if (d) {
      // The dropped weapon inherits the item's flags and ground, but not the suspension, which
      // would keep it from falling.
      d->spawnflags = item->spawnflags & ~ITEM_SPAWN_SUSPENDED;
      d->entityState.typeWords[ITEM_GROUND_WORD] = item->entityState.typeWords[ITEM_GROUND_WORD];
      // An item linked to a tag is replaced in its exact place, with the same link.
      if ((d->gameFlags & GFL_WEAPON_ITEM) && item->tagLink && item->tagLink->parent) {
        G_SetEntityOrigin(d, item->world.origin);
        G_SetEntityAngles(d, item->world.angles);
        G_EntityLinkToKeepTransform(d, item->tagLink->parent, item->tagLink->tagName);
      } else {
        PlaceSwappedWeapon(item, d, weapon);
        // A suspended or physics-driven item may have had no ground below, so its replacement
        // starts as a physics object.
        if (SV_EntityHasDObj(&d->world) && ((item->spawnflags & ITEM_SPAWN_SUSPENDED) || item->physObject))
          G_ItemStartPhysics(d, nullptr);
      }
      SV_LinkWorldEntity(&d->world);
      *dropped = d;
    }
  }
  // Given after the drop, so the player does not hold a third primary in between.
  GiveWeapon(ps, weapon, dual);
  return true;
}

bool G_PickupWeapon(gentity* item, gentity* player, uint32_t weapon, int32_t* event) {
  PlayerState* ps = &player->gameClient->playerState;
  if (item->entityState.kind == ET_MISSILE) {
    // A thrown knife returns as one round, put into the clip at once. True is returned for other
    // missiles too, so the caller releases them.
    if (BG_GetWeaponClass(weapon, false) == WEAPCLASS_THROWINGKNIFE) G_GivePlayerAmmo(ps, weapon, false, 1, true);
    *event = EV_AMMO_PICKUP;
    NotifyTrigger(item, player, nullptr);
    return true;
  }
  // The swap may need a slot for the dropped weapon. The flag keeps G_TakeDroppedWeaponSlot from
  // releasing this item to make room.
  item->gameFlags |= GFL_PICKUP_IN_PROGRESS;
  gentity* dropped = nullptr;
  const bool given = G_GiveItemWeapon(item, player, weapon, &dropped);
  item->gameFlags &= ~GFL_PICKUP_IN_PROGRESS;
  if (!given) return false;
  *event = EV_ITEM_PICKUP;
  G_TransferItemAmmo(item, player);
  if (dropped) {
    // The weapons the player keeps absorb the dropped weapon's spare ammunition first.
    WeaponItem* di = G_WeaponItem(dropped);
    for (int32_t record = 0; record < 2; ++record) {
      ItemAmmoRecord& r = di->ammo[record];
      if (!TakesRecord(r.weapon)) continue;
      // Only the stock is offered; the clips stay in the dropped weapon. If 12 of 30 rounds are
      // accepted, 18 remain on the ground.
      const int32_t got = G_GivePlayerAmmo(ps, r.weapon, AltOf(record, r.weapon), r.stock, false);
      Spend(&r, got);
    }
  }
  NotifyTrigger(item, player, dropped);
  const bool offhandGrenade =
      BG_GetWeaponType(weapon, false) == WEAPTYPE_GRENADE && BG_WeaponDefValue<int32_t>(weapon, false, wd::kOffhandClass);
  // For other weapons the client is sent the number of the one picked up.
  if (!offhandGrenade) {
    char text[32];
    std::snprintf(text, sizeof(text), "%c %i", 'a', static_cast<int32_t>(weapon));
    SV_SendGameServerCommand(G_EntityNumber(player), true, text);
  }
  return true;
}

void G_PickupWeaponItem(gentity* item, gentity* other, bool ammoOnly) {
  if (!item->useState) return;
  // Disarmed before the checks, so a refused attempt uses up the arming too.
  item->useState = 0;
  if (!other->gameClient || other->health < 1 || g_clientSpawning) return;
  PlayerState* ps = &other->gameClient->playerState;
  const uint32_t weapon = item->entityState.weapon;
  if (!BG_CanPickupItem(&item->entityState, ps, ammoOnly)) return;
  char name[256];
  BG_GetWeaponName(weapon, name, sizeof(name));
  char player[64];
  G_PickupLogName(other, player, sizeof(player));
  // Written before the attempt, so the log also has pickups that then yield nothing.
  G_LogPrintf("Weapon;%s;%d;%s;%s\n", "", G_EntityNumber(other), player, name);
  int32_t event = 0;
  bool taken;
  // The bag's contents are left to the script; here it just counts as used up.
  if (InventoryKind(weapon) == WEAPINVENTORY_SCAVENGER) {
    G_ScriptPushEntity(other);
    Notify(item, "scavenger", 1);
    event = EV_AMMO_PICKUP;
    taken = true;
  } else {
    taken = ammoOnly ? G_PickupAmmo(item, other, weapon, &event) : G_PickupWeapon(item, other, weapon, &event);
  }
  // Notifications or the swap may have freed the item, so it is not touched again then.
  if (!item->isLive) return;
  if (!event) {
    if (taken) ReleaseTaken(item);
    return;
  }
  if (ammoOnly)
    BG_QueuePlayerEvent(event, static_cast<int32_t>(weapon), ps);
  else
    BG_QueuePlayerExternalEvent(event, static_cast<int32_t>(weapon), ps);
  // Comes last, because the event above still belongs to this pickup.
  if (taken) ReleaseTaken(item);
}
