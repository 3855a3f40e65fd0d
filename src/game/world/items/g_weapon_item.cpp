// Weapon items: spawning from the map and from drops, the dropped-weapon slots, and the
// ammunition an item takes from its dropper or rolls at random.
#include "game/world/items/g_weapon_item.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "anim/dobj.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/math.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_perks.h"
#include "game/shared/bg_trajectory.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_ammo.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_model_parts.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_script_values.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_weapon_fire.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_random.h"
#include "game/world/g_settings.h"
#include "game/world/g_spawn_vars.h"
#include "game/world/g_trace.h"
#include "server/sv_world.h"

// Builds weapon items and decides what ammunition lies in them. Map and script items get a rolled
// amount; a weapon dropped by a player is checked, spawned, filled from the player's counts and
// only then removed from the player. Dropped weapons occupy the level's entity handles, and when
// these are full an old item gives way, preferably one far from the players. Item properties come
// from an exchangeable function, and the ammunition records lie inside the entity's per-kind
// words, so they need no allocation.
static_assert(sizeof(WeaponItem) <= sizeof(EntityKindData::words), "item fields fit the per-kind area");

namespace {

// Larger than the squared distances met in a level, so an item with no playing client to measure
// against ranks as farthest.
constexpr float kNoClientScore = 9.99998e11f;
constexpr int32_t kDefaultItemMask = 0x491;

// Without the other item values in the weapon records: every weapon may be replaced, is not
// dual-wielded from the map, drops with up to its maximum ammunition and full clips.
void DefaultItemValues(uint32_t weapon, bool alt, WeaponItemValues* out) {
  *out = {};
  out->hasWorldModel = G_GetWeaponItemWorldModel(weapon) != nullptr;
  out->replaceable = true;
  out->dropAmmoMin = 0;
  out->dropAmmoMax = BG_GetWeaponMaxAmmo(weapon, alt);
  out->clipPercentMin = out->clipPercentMax = 100;
}
// Never null: the setter puts the default back when it is given null.
WeaponItemValuesFn s_itemValues = DefaultItemValues;

int32_t InventoryKind(uint32_t weapon) {
  return BG_WeaponDefValue<int32_t>(weapon, false, wd::kInventoryType);
}

void WeaponName(uint32_t weapon, char* out, size_t size) {
  char name[256];
  BG_GetWeaponName(weapon, name, sizeof(name));
  std::snprintf(out, size, "weapon_%s", name);
}

void CheckWorldModel(const gentity* ent, uint32_t weapon) {
  WeaponItemValues v;
  G_GetWeaponItemValues(weapon, false, &v);
  if (v.hasWorldModel) return;
  char name[256];
  BG_GetWeaponName(weapon, name, sizeof(name));
  // ERR_DROP ends the running level rather than the program.
  Com_RaiseError(ERR_DROP, "\x1fNo world model loaded for entity %i with model %s", G_EntityNumber(ent), name);
}

// Shared by map items and drops, so both have the same small box, contents and kind.
void ItemShape(gentity* item, uint32_t weapon) {
  item->world.box = Bounds{{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
  item->entityState.weapon = weapon;
  item->entityState.weaponAlternate = 0;
  item->world.contents = ITEM_CONTENTS;
  item->entityState.kind = ET_ITEM;
  item->world.type = ET_ITEM;
}

bool HasPerk(const PlayerState* ps, const char* name) {
  const int32_t perk = BG_PerkIndexForName(name);
  // The perks are tested as two 32-bit words: perk 37 is bit 5 of word 1. An unknown name gives
  // false.
  return perk >= 0 && perk < 64 && ((ps->perks[perk >> 5] >> (perk & 31)) & 1u);
}

// Holds the dropper's entity number, or ITEM_NO_CLIENT when there is none to remember.
int32_t& ClientWord(gentity* item) { return item->entityState.typeWords[ITEM_CLIENT_WORD]; }

// A clip's share of the rolled total; the rest shrinks by it.
void TakeClip(int32_t* clip, int32_t* rest, int32_t roll) {
  // With 20 rounds and a roll of 12, the first clip gets 12 and leaves 8; a second roll of 12 then
  // gets just those 8.
  if (roll < *rest) {
    *clip = roll;
    *rest -= roll;
  } else {
    *clip = *rest;
    *rest = 0;
  }
}

}  // namespace

// A view into the entity's own storage, valid as long as the entity is; the assertion at the top
// ensures that it fits.
WeaponItem* G_WeaponItem(gentity* ent) { return reinterpret_cast<WeaponItem*>(ent->kindData.words); }

const XModel* G_GetWeaponItemWorldModel(uint32_t weapon) {
  const WeaponDef* def = BG_GetWeaponDef(weapon, false);
  // No definition field tells which variants may fall back, so every variant without its own
  // model shows variant 0's.
  if (const XModel* own = BG_WeaponDefWorldModel(def, BG_PackedCamo(weapon))) return own;
  return BG_WeaponDefWorldModel(def, 0);
}

bool G_CreateItemEntityModel(gentity* ent) {
  if (const XModel* model = G_GetWeaponItemWorldModel(ent->entityState.weapon)) {
    // The entry takes a non-const pointer, hence the cast. Without a model the entity simply gets
    // no DObj, and the result is still true.
    const DObjModelEntry entry{const_cast<XModel*>(model), 0, 0};
    DObj_CreateForEntity(&entry, 1, nullptr, G_EntityNumber(ent));
  }
  return true;
}

void G_SetWeaponItemValuesSource(WeaponItemValuesFn fn) { s_itemValues = fn ? fn : DefaultItemValues; }
void G_GetWeaponItemValues(uint32_t weapon, bool alt, WeaponItemValues* out) { s_itemValues(weapon, alt, out); }

void G_SpawnWeaponItem(gentity* ent, uint32_t weapon) {
  G_WeaponItem(ent)->itemWeapon = weapon;
  CheckWorldModel(ent, weapon);
  ItemShape(ent, weapon);
  // The roll reads the dual-wield spawn flag, so the spawn flags must be set before this function
  // is called.
  G_SetItemRandomAmmo(ent, weapon);
  ent->gameFlags |= GFL_WEAPON_ITEM;
  ClientWord(ent) = ITEM_NO_CLIENT;
  // During a map spawn the item is not dropped here: the handler row and the think time schedule
  // that for 100 ms later.
  if (g_spawnVars.valid) {
    G_SetEntityAngles(ent, ent->world.angles);
    ent->handlerRow = ENT_HANDLER_WEAPON_ITEM_DROP;
    ent->nextThinkTime = level.time + 100;
  } else {
    ent->handlerRow = ENT_HANDLER_ITEM;
    float angles[3];
    Math_Vec3Copy(ent->world.angles, angles);
    if (!(ent->spawnflags & ITEM_SPAWN_SUSPENDED)) {
      // Marks the item as having no ground, so G_RunItem starts its fall on the first frame it
      // runs.
      ent->entityState.typeWords[ITEM_GROUND_WORD] = NoEntityNumber;
      angles[2] += 90.0f;
    }
    G_SetEntityAngles(ent, angles);
    float origin[3];
    Math_Vec3Copy(ent->world.origin, origin);
    G_SetEntityOrigin(ent, origin);
  }
  G_InitEntityModel(ent, true);
}

void G_SetupWeaponItem(gentity* ent, uint32_t weapon) { G_SpawnWeaponItem(ent, weapon); }

int32_t G_TakeDroppedWeaponSlot() {
  // At least two slots and at most as many as there are handles; 16 when the setting does not
  // exist.
  const int32_t count = std::clamp(g_maxDroppedWeapons ? g_maxDroppedWeapons->current.integer : 16, 2,
                                   LEVEL_ENTITY_HANDLES);
  for (int32_t i = 0; i < count; ++i)
    if (!EntHandle_IsSet(&level.levelEntityHandles[i])) return i;
  int32_t chosen = -1;
  float best = -1.0f;
  for (int32_t i = 0; i < count; ++i) {
    gentity* item = EntHandle_Get(&level.levelEntityHandles[i]);
    // Releasing this item would pull it away from the pickup that caused the drop.
    if (item->gameFlags & GFL_PICKUP_IN_PROGRESS) continue;
    WeaponItemValues v;
    G_GetWeaponItemValues(item->entityState.weapon, false, &v);
    if (!v.replaceable) continue;
    float score = kNoClientScore;
    // An item at most 50 ms old gets the lowest score, so weapons dropped together do not replace
    // one another while an older one is available.
    if (item->birthtime >= level.time - 50) {
      score = 0.0f;
    } else {
      for (int32_t c = 0; c < ENTITY_CLIENT_COUNT; ++c) {
        const gentity* p = &g_entities[c];
        if (!p->isLive || !p->gameClient || p->gameClient->session.connectState != CON_CONNECTED ||
            p->gameClient->session.sessionState != 0)
          continue;
        // The score is the squared distance to the nearest playing client, and the highest score
        // loses its slot: of two items whose nearest players are 300 and 900 units away, 90000
        // against 810000, the second goes.
        score = std::min(score, Math_Vec3DistanceSq(p->world.origin, item->world.origin));
      }
    }
    if (score > best) {
      // The start value of -1 lets even a score of 0 be chosen.
      best = score;
      chosen = i;
    }
  }
  if (chosen < 0) {
    // Every item was spared: the lowest slot that does not hold the item being picked up.
    for (int32_t i = 0; i < count && chosen < 0; ++i)
      if (!(EntHandle_Get(&level.levelEntityHandles[i])->gameFlags & GFL_PICKUP_IN_PROGRESS)) chosen = i;
    if (chosen < 0) chosen = 0;
  }
  gentity* victim = EntHandle_Get(&level.levelEntityHandles[chosen]);
  // An item being picked up loses its slot but is not released; the pickup does that itself.
  if (victim && !(victim->gameFlags & GFL_PICKUP_IN_PROGRESS)) G_ReleaseEntity(victim);
  EntHandle_Set(&level.levelEntityHandles[chosen], nullptr);
  return chosen;
}

gentity* G_SpawnDroppedWeapon(uint32_t weapon, gentity* dropper) {
  gentity* item = G_Spawn();
  // The new item enters the slot after the choice, so it cannot be chosen as its own victim.
  const int32_t slot = G_TakeDroppedWeaponSlot();
  EntHandle_Set(&level.levelEntityHandles[slot], item);
  ItemShape(item, weapon);
  char classname[300];
  WeaponName(weapon, classname, sizeof(classname));
  G_SetStringField(&item->classname, classname);
  G_SetStringField(&item->code_classname, classname);
  G_WeaponItem(item)->itemWeapon = weapon;
  // Kept until G_DroppedWeaponThink clears it.
  ClientWord(item) = G_EntityNumber(dropper);
  CheckWorldModel(item, weapon);
  item->handlerRow = ENT_HANDLER_WEAPON_ITEM_TIMED;
  item->gameFlags = GFL_WEAPON_ITEM;
  item->nextThinkTime = level.time + 1000;
  G_InitEntityModel(item, true);
  // The server's model shows what the weapon's attachments show: traces and tags see it.
  if (DObj* obj = DObj_GetForEntityNum(G_EntityNumber(item))) {
    BG_HideWeaponHideTags(obj, weapon, 0);
    BG_UpdateWeaponModelParts(weapon, obj, 0);
  }
  return item;
}

gentity* G_DropPlayerWeapon(gentity* ent, uint32_t weapon) {
  PlayerState* ps = G_EntityClientOrAgent(ent);
  if (ps) {
    // A weapon the player does not hold cannot be dropped, so no item appears.
    if (!weapon || !BG_GetWeaponSlotState(ps, weapon)) return nullptr;
    const bool clipOnly = BG_WeaponClipOnly(weapon, false);
    // A clip-only weapon also needs rounds in its right clip, since that is all it has to pass on.
    if (!G_PlayerWeaponHasAmmoToDrop(ent, weapon, false) ||
        (clipOnly && BG_GetPlayerClipAmmo(ps, weapon, false, 0) <= 0)) {
      // Empty weapons vanish.
      G_RemoveWeaponFromPlayer(ps, weapon);
      return nullptr;
    }
  }
  gentity* item = G_SpawnDroppedWeapon(weapon, ent);
  if (ent->gameClient && BG_IsWeaponRiotShield(weapon, false)) G_AddEntityEvent(ent, EV_DROP_CLIENT_SHIELD, 0);
  if (ps) {
    // The order matters: the counts are read from the player, so the weapon must still be held
    // while the item is filled.
    G_FillItemAmmoFromPlayer(ent, item, weapon);
    G_RemoveWeaponFromPlayer(ps, weapon);
  } else {
    // A dropper without a player state has no counts to copy, so the item is rolled like a map
    // item.
    G_SetItemRandomAmmo(item, weapon);
  }
  return item;
}

void G_FillItemAmmoFromPlayer(gentity* dropper, gentity* item, uint32_t weapon) {
  const PlayerState* ps = G_EntityClientOrAgent(dropper);
  WeaponItem* wi = G_WeaponItem(item);
  ItemAmmoRecord& r0 = wi->ammo[0];
  const WeaponSlotState* slot = BG_GetWeaponSlotState(ps, weapon);
  r0.weapon = weapon;
  r0.stock = G_GetDroppedStockAmmo(dropper, weapon, false);
  r0.dualWield = slot ? slot->dualWield : 0;
  r0.clip = BG_GetPlayerClipAmmo(ps, weapon, false, 0);
  // A left clip is recorded only for a dual-wielded weapon.
  r0.leftClip = r0.dualWield ? BG_GetPlayerClipAmmo(ps, weapon, false, 1) : 0;
  // Weapon 0 in the second record makes the pickup code skip it when there is no alt mode.
  wi->ammo[1] = {};
  if (!BG_WeaponHasAltToggle(weapon)) return;
  ItemAmmoRecord& r1 = wi->ammo[1];
  const uint32_t alt = BG_GetWeaponAltWeapon(weapon);
  // The alt mode may be a weapon of its own or the same weapon in its other mode.
  r1.weapon = alt ? alt : weapon;
  r1.stock = G_GetDroppedStockAmmo(dropper, r1.weapon, true);
  r1.clip = BG_GetPlayerClipAmmo(ps, r1.weapon, true, 0);
}

int32_t G_GetDroppedStockAmmo(gentity* dropper, uint32_t weapon, bool alt) {
  const PlayerState* ps = G_EntityClientOrAgent(dropper);
  // For a reserve of 120 when the remaining weapons may hold 90, 30 are dropped; when they may
  // hold 150, none are.
  if (!ps) return 0;
  // What the remaining weapons of the same ammunition can use stays with the dropper.
  return std::max(0, BG_GetReserveAmmo(ps, weapon, alt) - BG_GetPlayerMaxAmmo(ps, weapon, alt, weapon));
}

bool G_PlayerWeaponHasAmmoToDrop(gentity* dropper, uint32_t weapon, bool alt) {
  const PlayerState* ps = G_EntityClientOrAgent(dropper);
  if (!ps) return false;
  // One round in a clip is enough, even when the whole stock stays with the dropper.
  return BG_GetClipTotal(ps, weapon, alt) >= 1 || G_GetDroppedStockAmmo(dropper, weapon, alt) > 0;
}

int32_t G_RollDroppedClipAmmo(uint32_t weapon) {
  const int32_t size = BG_GetWeaponClipSize(nullptr, weapon, false);
  // A single-round clip is full without a roll, so a low percentage cannot round it down to empty.
  if (size == 1) return 1;
  WeaponItemValues v;
  G_GetWeaponItemValues(weapon, false, &v);
  int32_t p = v.clipPercentMax;
  // Both ends of the range are possible because of the + 1; equal ends use the maximum without
  // drawing a random number.
  if (v.clipPercentMax > v.clipPercentMin)
    p = v.clipPercentMin + static_cast<int32_t>(static_cast<uint32_t>(G_Random()) %
                                                static_cast<uint32_t>(v.clipPercentMax - v.clipPercentMin + 1));
  // Adding 0.5 rounds to the nearest: a clip of 25 at 50 percent gives 12.5 + 0.5, so 13.
  return static_cast<int32_t>(static_cast<float>(size) * (static_cast<float>(p) / 100.0f) + 0.5f);
}

int32_t G_RollItemAmmoRecord(gentity* item, uint32_t weapon, int32_t record) {
  const bool alt = record == 1;
  // The caller clears the record first: clips are written only when the roll is above zero, and
  // would otherwise keep old values.
  ItemAmmoRecord& r = G_WeaponItem(item)->ammo[record];
  WeaponItemValues v;
  G_GetWeaponItemValues(weapon, alt, &v);
  if (v.dualWieldAllowed && !v.dualWieldExcluded && (item->spawnflags & ITEM_SPAWN_DUAL_WIELD)) r.dualWield = 1;
  // The limits may come in either order. Both are included, so 0 to 90 draws from 91 values; a
  // negative upper limit means no ammunition.
  const int32_t lo = std::min(v.dropAmmoMin, v.dropAmmoMax), hi = std::max(v.dropAmmoMin, v.dropAmmoMax);
  int32_t rest = 0;
  if (hi >= 0)
    rest = lo + static_cast<int32_t>(static_cast<uint32_t>(G_Random()) % static_cast<uint32_t>(hi - lo + 1));
  // Saved before the clips take their share: a roll of 50 with a clip share of 30 leaves 20 in
  // stock, but returns 50.
  const int32_t total = rest;
  if (rest > 0) {
    TakeClip(&r.clip, &rest, G_RollDroppedClipAmmo(weapon));
    if (r.dualWield) TakeClip(&r.leftClip, &rest, G_RollDroppedClipAmmo(weapon));
  }
  r.stock = rest;
  r.weapon = weapon;
  return total;
}

int32_t G_SetItemRandomAmmo(gentity* item, uint32_t weapon) {
  WeaponItem* wi = G_WeaponItem(item);
  wi->ammo[0] = {};
  int32_t total = G_RollItemAmmoRecord(item, weapon, 0);
  wi->ammo[1] = {};
  if (BG_WeaponHasAltToggle(weapon)) {
    const uint32_t altWeapon = BG_GetWeaponAltWeapon(weapon);
    const WeaponDef* d = BG_GetWeaponDef(altWeapon ? altWeapon : weapon, true);
    // An alt mode with a shared cap gets no roll of its own, and its record stays empty.
    if (!d || BG_RecordValue<int32_t>(d, wd::kSharedAmmoCapIndex) < 0) total += G_RollItemAmmoRecord(item, weapon, 1);
  }
  return total;
}

void G_GetItemDropPlacement(gentity* ent, const char* tag, gentity* item, float axis[3][3], float* origin) {
  const ScrStringId tagName = tag ? ScrStr_FindText(tag) : 0;
  float tagOrigin[3];
  // Without a usable tag the item starts at the entity's origin, raised by half the height of its
  // box, with the entity's angles.
  if (!tagName || !G_EntityTagTransform(ent, tagName, axis, tagOrigin)) {
    Math_Vec3Copy(ent->world.origin, origin);
    origin[2] += ent->world.box.halfSize[2];
    Math_AnglesToAxis(ent->world.angles, axis);
    return;
  }
  float start[3];
  Math_Vec3Add(ent->world.origin, ent->world.box.midPoint, start);
  Bounds box{{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
  int32_t mask = kDefaultItemMask;
  if (item) {
    box = item->world.box;
    if (item->moveClipMask) mask = static_cast<int32_t>(item->moveClipMask);
  }
  TraceResult tr;
  // A hand can reach through a wall. Tracing from the body's centre stops the item on the near
  // side: at a fraction of 0.5 it is placed halfway to the tag. The axis stays that of the tag.
  G_TraceWorld(&tr, start, tagOrigin, &box, G_EntityNumber(ent), mask);
  for (int32_t i = 0; i < 3; ++i) origin[i] = start[i] + (tagOrigin[i] - start[i]) * tr.fraction;
}

void G_PlaceDroppedItemAtTag(gentity* ent, const char* tag, gentity* item) {
  Axis3 axis;
  float origin[3], angles[3];
  G_GetItemDropPlacement(ent, tag, item, axis, origin);
  Math_AxisToAngles(axis, angles);
  G_SetEntityOrigin(item, origin);
  G_SetEntityAngles(item, angles);
  // Starts the fall but leaves the speed alone; G_SetItemDropVelocity sets that.
  item->entityState.positionTrajectory.type = TRAJ_GRAVITY;
  item->entityState.positionTrajectory.startTime = level.time;
}

void G_SetItemDropVelocity(gentity* ent, gentity* item) {
  float forward[3], right[3], up[3];
  // Only the yaw counts, so looking up or down does not change how far the item is thrown.
  const float yawOnly[3] = {0.0f, ent->world.angles[1], 0.0f};
  Math_AnglesToVectors(yawOnly, forward, right, up);
  float v[3];
  Math_Vec3Scale(forward, g_dropForwardSpeed->current.value, v);
  // The upward speed has a fixed base plus a random part, while the sideways parts are purely
  // random and added to the forward speed.
  v[2] += G_CRandomFloat() * g_dropUpSpeedRand->current.value + g_dropUpSpeedBase->current.value;
  v[0] += G_CRandomFloat() * g_dropHorzSpeedRand->current.value;
  v[1] += G_CRandomFloat() * g_dropHorzSpeedRand->current.value;
  Trajectory& t = item->entityState.positionTrajectory;
  Math_Vec3Copy(v, t.delta);
  t.type = TRAJ_GRAVITY;
  t.startTime = level.time;
}

gentity* G_DropScavengerBag(gentity* ent, uint32_t weapon) {
  gentity* item = G_SpawnDroppedWeapon(weapon, ent);
  // The bag is hidden from the wrong players at once, without waiting for its first think. No
  // ammunition is rolled for it.
  G_SetScavengerBagVisibility(item);
  G_PlaceDroppedItemAtTag(ent, "tag_weapon_right", item);
  G_SetItemDropVelocity(ent, item);
  return item;
}

void G_SetScavengerBagVisibility(gentity* item) {
  uint32_t mask = 0;
  for (int32_t c = 0; c < ENTITY_CLIENT_COUNT; ++c) {
    const GameClient* client = g_entities[c].gameClient;
    // A set bit hides the bag, so slots without a client are hidden as well. If only clients 1 and
    // 2 lack the perk, the mask is 6.
    if (!client || !HasPerk(&client->playerState, "specialty_scavenger")) mask |= 1u << c;
  }
  item->hiddenFromClients[0] = mask;
}

void G_DroppedWeaponThink(gentity* item) {
  // From now on the item no longer remembers who dropped it.
  ClientWord(item) = ITEM_NO_CLIENT;
  if (InventoryKind(item->entityState.weapon) != WEAPINVENTORY_SCAVENGER) return;
  G_SetScavengerBagVisibility(item);
  // A scavenger bag thinks again every 50 ms, so its visibility follows players who join or change
  // perks. Other weapons get no new think time here.
  item->nextThinkTime = level.time + 50;
}
