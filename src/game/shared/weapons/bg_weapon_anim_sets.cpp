// Weapon animation tables and small weapon helpers.
#include "game/shared/weapons/bg_weapon_anim_sets.h"

#include "collision/cm_trace.h"
#include "game/shared/bg_events.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_slots.h"

namespace {

// Fills a weapon's two animation tables and answers small questions about weapon events, offhand
// weapons and the player state. The builder takes its entries from one of four sources: nothing
// without a complete definition, the dual lists, the plain lists of a weapon without attachments,
// or the plain list patched by the best matching attachment overrides. The functions after it do
// not depend on the tables being built, except for the one that hands out the tables already held
// in the player state.
constexpr size_t kDefDualAnimsRight = 64, kDefDualAnimsLeft = 72;  // references to 124 animations
constexpr size_t kOverrideAnim = 8, kOverrideAnimAlt = 16;
// Slots the alternate table takes from the first when it has none of its own.
constexpr int32_t kAltCopySlots[] = {91, 90, 31, 32, 33};

const void* const* AnimList(const void* record, size_t at) { return BG_RecordPointer<const void* const>(record, at); }

// A null list clears the table. All 124 places are written either way, so a caller's array keeps
// no pointer from the weapon built before.
void CopyList(const void* const* from, const void** to) {
  for (int32_t i = 0; i < WEAPON_ANIM_TABLE_SIZE; ++i) to[i] = from ? from[i] : nullptr;
}

bool Holds(const int32_t* ids, int32_t count, int32_t id) {
  for (int32_t i = 0; i < count; ++i) {
    if (ids[i] == id) return true;
  }
  return false;
}

}  // namespace

bool BG_BuildWeaponAnimTables(uint32_t weapon, bool dual, const void* tableA[WEAPON_ANIM_TABLE_SIZE],
                              const void* tableB[WEAPON_ANIM_TABLE_SIZE]) {
  const WeaponCompleteDef* cd = bg_weaponRegistry.completeDefs[BG_PackedWeaponIndex(weapon)];
  if (!cd) {
    CopyList(nullptr, tableA);
    CopyList(nullptr, tableB);
    return false;
  }
  const WeaponDef* def = cd->weapDef;
  // The dual lists win over attachments: once they are taken, no override entry is looked at.
  if (dual && BG_WeaponDefHasDualAnims(def)) {
    CopyList(AnimList(def, kDefDualAnimsRight), tableA);
    CopyList(AnimList(def, kDefDualAnimsLeft), tableB);
    return false;
  }
  int32_t ids[4];
  const int32_t count = BG_CollectAttachmentIds(weapon, ids);
  const void* const* names = AnimList(cd, wcd::kAnimNames);
  if (count == 0) {
    CopyList(names, tableA);
    CopyList(AnimList(BG_GetWeaponCompleteDef(weapon, true), wcd::kAnimNames), tableB);
    return false;
  }
  // Both tables start from the same list here, so a slot that no override wins plays the same
  // animation in both. Without attachments the second table comes from the alternate definition
  // instead.
  CopyList(names, tableA);
  CopyList(names, tableB);
  const uint8_t* entries = BG_RecordPointer<const uint8_t>(cd, wcd::kAnimOverrides);
  const uint32_t n = entries ? BG_RecordValue<uint32_t>(cd, wcd::kAnimOverrideCount) : 0;
  int32_t best[WEAPON_ANIM_TABLE_SIZE] = {};
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* e = entries + i * wao::kSize;
    const int32_t slot = BG_RecordValue<int32_t>(e, wao::kSlot);
    // The slot comes from the record and indexes three arrays of 124, so an entry outside 0..123
    // is passed over.
    if (slot < 0 || slot >= WEAPON_ANIM_TABLE_SIZE) continue;
    const int32_t a = BG_RecordValue<uint16_t>(e, wao::kIdA), b = BG_RecordValue<uint16_t>(e, wao::kIdB);
    // The first id is matched against the empty places too, so a 0 entry scores on a weapon
    // with fewer than four attachments.
    const int32_t score = (Holds(ids, count, a) || (a == 0 && count < 4)) + (b != 0 && Holds(ids, count, b));
    // A replacement needs a strictly higher score, so a score of 0 changes nothing and the earlier
    // entry keeps a tie. With attachments 5 and 9, an entry (5, 0) scores 1 and a later (5, 9)
    // scores 2 and replaces it. The winner writes both tables, even where its pointer is null.
    if (score > best[slot]) {
      best[slot] = score;
      tableA[slot] = BG_RecordValue<const void*>(e, kOverrideAnim);
      tableB[slot] = BG_RecordValue<const void*>(e, kOverrideAnimAlt);
    }
  }
  if (BG_WeaponHasAltToggle(weapon)) {
    for (int32_t slot : kAltCopySlots) {
      if (!tableB[slot]) tableB[slot] = tableA[slot];
    }
  }
  return true;
}

// A list alone is not enough: its entry 1, the one BG_GetHandWeaponAnim falls back to, must be set
// as well.
bool BG_WeaponDefHasDualAnims(const WeaponDef* def) {
  const void* const* right = def ? AnimList(def, kDefDualAnimsRight) : nullptr;
  return right && right[1];
}

const void* const (*BG_GetWeaponAnimTables(const PlayerState* ps, int32_t))[WEAPON_ANIM_TABLE_SIZE] {
  return ps->weaponAnimTables;
}

bool BG_IsLeftHandWeaponEvent(int32_t event) {
  switch (event) {
    case EV_FIRE_WEAPON_LEFT:
    case EV_FIRE_WEAPON_LASTSHOT_LEFT:
    case EV_EJECT_BRASS_LEFT:
    case EV_HITCLIENT_FIRE_WEAPON_LEFT:
    case EV_HITCLIENT_FIRE_WEAPON_LASTSHOT_LEFT:
    case EV_SV_FIRE_WEAPON_LEFT:
    case EV_SV_FIRE_WEAPON_LASTSHOT_LEFT: return true;
    default: return false;
  }
}

int32_t BG_GetBulletHitClientEvent(int32_t meansOfDeath) {
  switch (meansOfDeath) {
    case 1:
    case 9: return EV_BULLET_HIT_CLIENT_SMALL;
    case 2: return EV_BULLET_HIT_CLIENT_LARGE;
    case 3: return EV_BULLET_HIT_CLIENT_EXPLODE;
    default: return 0;
  }
}

// The index is checked against the weapon count before the registry is read. Index 0, no weapon,
// counts as true.
bool BG_WeaponIsOffhandOrNone(uint32_t weapon) {
  const int32_t index = BG_PackedWeaponIndex(weapon);
  if (index >= BG_GetWeaponCount()) return false;
  if (index == 0) return true;
  const int32_t c = BG_RecordValue<int32_t>(bg_weaponRegistry.defs[index], wd::kOffhandClass);
  return c >= 1 && c <= 5;
}

// A weapon that holds no slot in the player state is ignored. The hand is not range-checked and
// must be a valid index.
void BG_SetRechamberPending(PlayerState* ps, uint32_t weapon, int32_t hand) {
  if (BG_PackedWeaponIndex(weapon) == 0) return;
  if (WeaponSlotState* s = BG_GetWeaponSlotState(ps, weapon)) s->rechamberPending[hand] = 1;
}

void BG_ClearRechamberPending(PlayerState* ps, uint32_t weapon, int32_t hand) {
  if (BG_PackedWeaponIndex(weapon) == 0) return;
  if (WeaponSlotState* s = BG_GetWeaponSlotState(ps, weapon)) s->rechamberPending[hand] = 0;
}

bool BG_UnderbarrelOffhandAllowed(const PlayerState* ps) {
  return (ps->statusFlags & 0x4000) && !(ps->moveFlags & (MOVEF_LADDER | MOVEF_SPAWN_HOLD | MOVEF_FROZEN)) &&
         !(ps->weaponModeBits & (0x80 | 0x800 | 0x1000)) && !(ps->entityFlags & (0x800 | 0x1000 | 0x2000 | 0x200000)) &&
         ps->vehicleEnt == ENTITYNUM_NONE;
}

bool BG_HasThrowbackGrenade(const PlayerState* ps) { return ps->returnGrenadeOwner != ENTITYNUM_NONE; }
