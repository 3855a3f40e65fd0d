// The attachment override rules.
#include "game/shared/weapons/bg_weapon_overrides.h"

#include "game/shared/bg_dvars.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_registry.h"

namespace {

// First empty place, else the fourth is replaced.
void Place(WeaponOverrideList* list, AttachmentDef* a) {
  // Callers pass lookup results unchecked, so a missing attachment takes up no place.
  if (!a) return;
  for (AttachmentDef*& p : list->places) {
    if (!p) {
      p = a;
      return;
    }
  }
  // With five attachments A to E the list ends as A, B, C, E: D is lost and the last one placed
  // stays.
  list->places[3] = a;
}

int32_t ClassOverride(const AttachmentDef* a) { return a ? BG_RecordValue<int32_t>(a, ad::kWeaponClassOverride) : 0; }
int32_t TypeOverride(const AttachmentDef* a) { return a ? BG_RecordValue<int32_t>(a, ad::kWeaponTypeOverride) : 0; }
bool SharesAmmo(const AttachmentDef* a) { return a && BG_RecordValue<uint8_t>(a, ad::kSharesAmmo) != 0; }
int32_t AltWeaponIndex(const WeaponCompleteDef* cd) { return BG_CompleteDefAltWeaponIndex(cd); }

// Attachment ids: scope k -> k, alt-mode k -> 8k, other j -> 32 << j.
int32_t CollectIds(uint32_t p, int32_t ids[4]) {
  int32_t count = 0;
  // Keeps at most four ids in the same way as Place(): a fifth id overwrites the last.
  auto add = [&](int32_t id) {
    if (count < 4) ids[count++] = id;
    else ids[3] = id;
  };
  if (int32_t s = BG_PackedScope(p)) add(s);
  if (int32_t a = BG_PackedAltMode(p)) add(8 * a);
  for (int32_t j = 0; j < 8; ++j) {
    // For example, scope 2, alt mode 1 and bit 3 of the mask give the ids 2, 8 and 256.
    if (BG_PackedOtherMask(p) & (1u << j)) add(32 << j);
  }
  return count;
}

bool HasId(const int32_t* ids, int32_t count, int32_t id) {
  for (int32_t i = 0; i < count; ++i) {
    if (ids[i] == id) return true;
  }
  return false;
}

}  // namespace

int32_t BG_CollectAttachmentIds(uint32_t weapon, int32_t ids[4]) { return CollectIds(weapon, ids); }

// Lists the attachments that affect the weapon in the given mode. The order is scope, others from
// the lowest bit up, then alt mode, and it matters: BG_OverrideFlag and BG_FindModeBlock stop at
// the first one that answers.
void BG_GetWeaponOverrideList(uint32_t weapon, bool alt, WeaponOverrideList* list) {
  *list = {};
  const int32_t index = BG_PackedWeaponIndex(weapon);
  if (index == 0) return;
  const WeaponCompleteDef* cd = bg_weaponRegistry.completeDefs[index];
  AttachmentDef* b = BG_GetAltModeAttachment(weapon);
  // Asking for alt mode is not enough; the weapon must also have one, from an attachment with a
  // class override or from a separate alt weapon.
  const bool altActive = alt && ((b && ClassOverride(b) != 0) || AltWeaponIndex(cd) != 0);
  if (b && ClassOverride(b) != 0 && altActive && !SharesAmmo(b)) {
    list->places[0] = b;  // a weapon of its own replaces every other attachment
    return;
  }
  Place(list, BG_GetScopeAttachment(weapon));
  // Only the set bits of the mask name attachments; most weapons carry none.
  for (uint32_t mask = BG_PackedOtherMask(weapon); mask; mask &= mask - 1)
    Place(list, BG_GetOtherAttachment(weapon, __builtin_ctz(mask)));
  if (!b) return;
  // Without a class override the attachment is an ordinary one and counts in both modes.
  if (ClassOverride(b) == 0) {
    Place(list, b);
    return;
  }
  // An attachment that is a weapon of its own affects the host weapon only if it has
  // secondary-mode data or shares its ammo in active alt mode. Scales of 1 and 0 both mean no
  // change.
  const float secondaryScale = BG_RecordValue<float>(b, ad::kSecondaryModeScale);
  if (BG_RecordPointer<const uint8_t>(b,
      ad::kSecondaryModeBlock) || (secondaryScale != 1.0f && secondaryScale != 0.0f) ||
      (SharesAmmo(b) && altActive))
    Place(list, b);
}

// Unlike BG_GetWeaponOverrideList this ignores the mode and puts the alt-mode attachment first, so
// the two lists are not interchangeable.
void BG_CollectWeaponAttachments(uint32_t weapon, WeaponOverrideList* list) {
  *list = {};
  if (BG_PackedWeaponIndex(weapon) == 0) return;
  Place(list, BG_GetAltModeAttachment(weapon));
  Place(list, BG_GetScopeAttachment(weapon));
  for (int32_t j = 0; j < 8; ++j) Place(list, BG_GetOtherAttachment(weapon, j));
}

bool BG_WeaponHasAltToggle(uint32_t weapon) {
  const int32_t index = BG_PackedWeaponIndex(weapon);
  if (index == 0) return false;
  if (ClassOverride(BG_GetAltModeAttachment(weapon)) != 0) return true;
  return AltWeaponIndex(bg_weaponRegistry.completeDefs[index]) != 0;
}

uint32_t BG_GetWeaponAltWeapon(uint32_t weapon) {
  const WeaponCompleteDef* cd = bg_weaponRegistry.completeDefs[BG_PackedWeaponIndex(weapon)];
  const int32_t altIndex = AltWeaponIndex(cd);
  const WeaponDef* def = bg_weaponRegistry.defs[BG_PackedWeaponIndex(weapon)];
  // With no separate alt weapon, an attachment with a class override makes the weapon its own
  // alternate, so the same packed value is returned. 0 means there is none.
  if (BG_PackedWeaponIndex(weapon) != 0 && altIndex == 0 && def && !BG_DefFlag(def, wd::kNoAttachments))
    return ClassOverride(BG_GetAltModeAttachment(weapon)) != 0 ? weapon : 0;
  return static_cast<uint32_t>(altIndex);
}

bool BG_AttachmentSharesAmmo(uint32_t weapon) {
  WeaponOverrideList list;
  BG_CollectWeaponAttachments(weapon, &list);
  for (const AttachmentDef* a : list.places) {
    if (SharesAmmo(a)) return true;
  }
  return false;
}

int32_t BG_IsUnderbarrelGrenadeLauncher(uint32_t weapon) {
  const AttachmentDef* b = BG_GetAltModeAttachment(weapon);
  return b && ClassOverride(b) == WEAPCLASS_GRENADE && TypeOverride(b) == WEAPTYPE_PROJECTILE;
}
// Both overrides must match: the spread class alone is not enough without the WEAPTYPE_NONE type.
int32_t BG_IsUnderbarrelShotgun(uint32_t weapon) {
  const AttachmentDef* b = BG_GetAltModeAttachment(weapon);
  return b && ClassOverride(b) == WEAPCLASS_SPREAD && TypeOverride(b) == WEAPTYPE_NONE;
}
int32_t BG_WeaponHasSpecialAltAttachment(uint32_t weapon) {
  return BG_IsUnderbarrelGrenadeLauncher(weapon) || BG_IsUnderbarrelShotgun(weapon);
}
// True for an alt-mode attachment that is neither the launcher nor the shotgun.
int32_t BG_HasOtherAltModeAttachment(uint32_t weapon) {
  return BG_GetAltModeAttachment(weapon) && !BG_WeaponHasSpecialAltAttachment(weapon);
}

// Reads 15 entries, so the array passed in must have at least that many.
int32_t BG_PlayerHasUnderbarrelWeapon(const uint32_t* heldWeapons) {
  for (int32_t i = 0; i < 15; ++i) {
    if (BG_PackedWeaponIndex(heldWeapons[i]) != 0 && BG_WeaponHasSpecialAltAttachment(heldWeapons[i])) return 1;
  }
  return 0;
}

// Looks through the held weapons, not just the current one, so callers must still check that the
// active weapon has the attachment. A missing dvar counts as enabled.
int32_t BG_UnderbarrelOffhandAvailable(const PlayerState* ps, uint32_t buttons) {
  const bool enabled = !bg_underbarrelWeaponEnabled || bg_underbarrelWeaponEnabled->current.enabled;
  if (enabled && (buttons & 0x4000)) return BG_PlayerHasUnderbarrelWeapon(ps->heldWeapons);
  return 0;
}

// An attachment that has the group replaces the default even with 0, and the search stops at the
// first nonzero value. With default 1, a lone 0 gives 0, while 0 followed by 2 gives 2.
uint8_t BG_OverrideFlag(const WeaponOverrideList& list, size_t groupAt, size_t valueAt, uint8_t defValue) {
  uint8_t result = defValue;
  for (const AttachmentDef* a : list.places) {
    if (!a) continue;
    const uint8_t* g = BG_RecordPointer<const uint8_t>(a, groupAt);
    if (!g) continue;
    result = g[valueAt];
    if (result) break;
  }
  return result;
}

float BG_OverrideScale(const WeaponOverrideList& list, size_t scaleAt) {
  float scale = 1.0f;
  for (const AttachmentDef* a : list.places) {
    if (!a) continue;
    const float s = BG_RecordValue<float>(a, scaleAt);
    // Zero means the attachment sets no scale; multiplying by it would wipe out the others. Scales
    // of 0.8, 0 and 0.5 give 0.4.
    if (s != 0.0f) scale *= s;
  }
  return scale;
}

float BG_ModeBlockScale(const WeaponOverrideList& list, bool alt) {
  float scale = 1.0f;
  for (const AttachmentDef* a : list.places) {
    if (!a) continue;
    // An attachment that shares ammo has two modes and uses its primary values only in alt mode.
    // One that does not share ammo uses them in both.
    if (!SharesAmmo(a) || alt) {
      const float s = BG_RecordValue<float>(a, ad::kPrimaryModeScale);
      // The secondary scale counts only when there is no secondary block.
      if (s > 0.0f) scale *= s;
    } else if (!BG_RecordPointer<const uint8_t>(a, ad::kSecondaryModeBlock)) {
      const float s = BG_RecordValue<float>(a, ad::kSecondaryModeScale);
      if (s != 1.0f && s != 0.0f) scale *= s;
    }
  }
  return scale;
}

const uint8_t* BG_SelectModeBlock(const PlayerState* ps, const AttachmentDef* a, bool alt) {
  if (!a) return nullptr;
  const uint8_t* primary = BG_RecordPointer<const uint8_t>(a, ad::kPrimaryModeBlock);
  const uint8_t* secondary = BG_RecordPointer<const uint8_t>(a, ad::kSecondaryModeBlock);
  const uint8_t* sight = BG_RecordPointer<const uint8_t>(a, ad::kSightGroup);
  // Needs a player to read the toggle from; without one the choice falls through to the ammo rule
  // at the end.
  if (ps && sight && sight[wsp::kSwitchable]) {
    // A switchable sight follows the slot's sight toggle.
    const uint32_t w = ps->currentWeapon;
    if (BG_PackedWeaponIndex(w) == 0) return secondary;
    for (int32_t i = 0; i < 15; ++i) {
      if (ps->heldWeapons[i] == w) return ps->weaponSlots[i].attachmentSightToggle ? primary : secondary;
    }
    // The current weapon is not in a held slot, so there is no toggle to read and the sight counts
    // as off.
    return secondary;
  }
  return (!SharesAmmo(a) || alt) ? primary : secondary;
}

const uint8_t* BG_FindModeBlock(const PlayerState* ps, uint32_t weapon, bool alt, bool skipSights) {
  bool mode = alt;
  // With this mode bit set, an underbarrel shotgun is treated as being in its primary mode, both
  // for the list and for the block choice.
  if (ps && alt && (ps->weaponModeBits & 0x80000) && BG_IsUnderbarrelShotgun(weapon)) mode = false;
  WeaponOverrideList list;
  BG_GetWeaponOverrideList(weapon, mode, &list);
  for (const AttachmentDef* a : list.places) {
    // Attachment type 0 is what skipSights leaves out, here and in BG_GetAdsSpreadScale.
    if (!a || (skipSights && BG_RecordValue<int32_t>(a, ad::kAttachmentType) == 0)) continue;
    if (const uint8_t* block = BG_SelectModeBlock(ps, a, mode)) return block;
  }
  return nullptr;
}

float BG_GetAdsSpreadScale(uint32_t weapon, bool alt, bool skipSights) {
  WeaponOverrideList list;
  BG_GetWeaponOverrideList(weapon, alt, &list);
  if (skipSights) {
    // Clears places in the local list only; the gaps are harmless because BG_ModeBlockScale skips
    // null entries.
    for (AttachmentDef*& a : list.places) {
      if (a && BG_RecordValue<int32_t>(a, ad::kAttachmentType) == 0) a = nullptr;
    }
  }
  return BG_ModeBlockScale(list, alt);
}

const uint8_t* BG_FindAdsSpreadBlock(const PlayerState* ps, uint32_t weapon, bool alt, bool skipSights) {
  return BG_FindModeBlock(ps, weapon, alt, skipSights);
}

// Finds the animation time that best fits the fitted attachments. The result 0 can be a real time
// or no match, so callers that care must pass found.
int32_t BG_GetWeaponAnimTimeOverride(uint32_t weapon, bool alt, int32_t slot, bool* found) {
  if (found) *found = false;
  int32_t ids[4];
  const int32_t count = CollectIds(weapon, ids);
  if (count == 0) return 0;
  const WeaponCompleteDef* cd = BG_GetWeaponCompleteDef(weapon, alt);
  if (!cd) return 0;
  const uint8_t* entries = BG_RecordPointer<const uint8_t>(cd, wcd::kAnimOverrides);
  const uint32_t n = BG_RecordValue<uint32_t>(cd, wcd::kAnimOverrideCount);
  if (!entries) return 0;
  const uint8_t* best = nullptr;
  int32_t bestScore = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* e = entries + i * wao::kSize;
    if (BG_RecordValue<int32_t>(e, wao::kSlot) != slot) continue;
    const int32_t a = BG_RecordValue<uint16_t>(e, wao::kIdA), b = BG_RecordValue<uint16_t>(e, wao::kIdB);
    // One point for each id of the entry that is fitted. With ids 2 and 8, an entry for 2 alone
    // scores 1 and an entry for 2 and 8 scores 2 and wins.
    const int32_t score = (a != 0 && HasId(ids, count, a)) + (b != 0 && HasId(ids, count, b));
    // The strict comparison keeps the earlier entry on a tie and rejects entries that score 0.
    if (score > bestScore) {
      bestScore = score;
      best = e;
      if (found) *found = true;
    }
  }
  if (!best) return 0;
  return BG_RecordValue<int32_t>(best, alt ? wao::kAltTime : wao::kTime);
}

// Applies to alt mode only. The first entry whose id is fitted wins, so table order matters, and
// the outputs are left untouched when false is returned.
bool BG_GetWeaponComboValues(uint32_t weapon, bool alt, int32_t* value1, int32_t* value2, int32_t* value3) {
  if (!alt) return false;
  int32_t ids[4];
  const int32_t count = CollectIds(weapon, ids);
  if (count == 0) return false;
  const WeaponCompleteDef* cd = BG_GetWeaponCompleteDef(weapon, alt);
  if (!cd) return false;
  const uint8_t* entries = BG_RecordPointer<const uint8_t>(cd, wcd::kComboValues);
  const uint32_t n = BG_RecordValue<uint32_t>(cd, wcd::kComboValueCount);
  if (!entries || n == 0) return false;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* e = entries + i * wcv::kSize;
    if (!HasId(ids, count, BG_RecordValue<int32_t>(e, wcv::kId))) continue;
    *value1 = BG_RecordValue<int32_t>(e, wcv::kValues);
    *value2 = BG_RecordValue<int32_t>(e, wcv::kValues + 4);
    *value3 = BG_RecordValue<int32_t>(e, wcv::kValues + 8);
    return true;
  }
  return false;
}
