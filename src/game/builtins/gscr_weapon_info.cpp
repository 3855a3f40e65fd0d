// Weapon names from script turned into packed values, and the questions the scripts ask of the
// weapon definitions behind them; the ammo of a player's weapon and of a weapon item.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "database/assets/models.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_handlers.h"
#include "game/shared/bg_events.h"
#include "game/shared/weapons/bg_weapon_ammo.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_script_values.h"
#include "game/shared/weapons/bg_weapon_sights.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/shared/weapons/bg_weapon_timing.h"
#include "game/world/g_entity.h"
#include "game/world/g_weapon_names.h"
#include "game/world/items/g_weapon_item.h"
#include "script/scr_builtin.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "ui/client/cg_client_state.h"

namespace {

// Upper limit on the tags read from a definition; a shorter list ends at its first zero id.
constexpr int32_t kHiddenTagCount = 32;

// A weapon argument as the script gave it. Whether the alternate mode is meant is kept apart from
// the packed value, and both are needed to ask about a weapon.
struct NamedWeapon {
  const char* name;
  uint32_t weapon;
  bool alt;
};

bool IsAltName(const char* name) {
  // The prefix must be lower case and followed by something: "alt_x" counts as an alternate name,
  // "alt_" alone and "ALT_x" do not.
  return strncasecmp(name, "none", 4) != 0 && std::strlen(name) > 4 && std::strncmp(name, "alt_", 4) == 0;
}

NamedWeapon ArgWeapon() {
  NamedWeapon w;
  w.name = Scr_ArgText(0);
  // No error is raised here for a packed value with index 0. Handlers choose how strict to be
  // through StrictWeapon or LooseWeapon, or test the index themselves.
  w.weapon = G_WeaponIndexFromName(w.name);
  w.alt = IsAltName(w.name);
  return w;
}

// The full name must be the name given (or "none" for no weapon).
bool StrictWeapon(NamedWeapon* w) {
  *w = ArgWeapon();
  const uint32_t before = Scr_GetScriptErrorCount();
  // A value whose weapon index is 0 is checked as plain 0, so its other bits play no part. The
  // checker reports only by raising an error, which is why the error count is compared before and
  // after.
  GScr_CheckWeaponName(BG_PackedWeaponIndex(w->weapon) ? w->weapon : 0, w->alt, w->name);
  return Scr_GetScriptErrorCount() == before;
}

// No weapon is accepted only as "none" or the empty name, and then answers nothing.
bool LooseWeapon(NamedWeapon* w) {
  *w = ArgWeapon();
  if (BG_PackedWeaponIndex(w->weapon) != 0) return true;
  // "none" is accepted in any case. The result is false both for no weapon and after the error, so
  // a caller can only stop or give its answer for no weapon.
  if (w->name[0] && strcasecmp(w->name, "none") != 0) Scr_RaiseError();
  return false;
}

const char* TypeName(int32_t type) {
  static const char* const kNames[] = {"none", "bullet", "grenade", "projectile", "riotshield"};
  // The range test keeps an unexpected type from reading past the table: 3 gives "projectile" and
  // 7 gives "none".
  return type >= 0 && type < 5 ? kNames[type] : "none";
}

const char* ClassName(int32_t weaponClass) {
  static const char* const kNames[] = {"rifle",  "sniper",         "mg",     "smg",           "spread",     "pistol",
                                       "grenade", "rocketlauncher", "turret", "throwingknife", "non-player", "item"};
  return weaponClass >= 0 && weaponClass < 12 ? kNames[weaponClass] : "none";
}

const char* InventoryName(int32_t type) {
  static const char* const kNames[] = {"primary", "offhand", "item", "altmode", "exclusive", "scavenger"};
  return type >= 0 && type < 6 ? kNames[type] : "none";
}

}  // namespace

void GScr_GetWeaponModelName() {
  NamedWeapon w;
  // This handler answers with an empty text where others using LooseWeapon return nothing.
  if (!LooseWeapon(&w)) {
    Scr_ReturnText("");
    return;
  }
  uint32_t slot = Scr_ArgCount() == 2 ? static_cast<uint32_t>(Scr_ArgInt(1)) : 0u;
  const WeaponDef* def = BG_GetWeaponDef(w.weapon, w.alt);
  // The slot is unsigned, so a negative argument becomes a huge number and fails the same test as
  // one above 63. Both cases, and a slot without a model, fall back to slot 0.
  if (slot > 63 || !BG_WeaponDefWorldModel(def, static_cast<int32_t>(slot))) slot = 0;
  const XModel* model = BG_WeaponDefWorldModel(def, static_cast<int32_t>(slot));
  // Slot 0 may itself have no model, or a model without a name, and then the answer is an empty
  // text.
  Scr_ReturnText(model && model->name ? model->name : "");
}

void GScr_GetWeaponDisplayText() {
  NamedWeapon w;
  if (!LooseWeapon(&w)) return;
  char text[1024];
  Scr_ReturnText(CG_GetWeaponDisplayName(w.weapon, w.alt, text, sizeof(text)));
}

void GScr_GetWeaponBaseName() {
  NamedWeapon w;
  if (!LooseWeapon(&w)) return;
  const char* name = BG_GetWeaponInternalName(w.weapon, w.alt);
  Scr_ReturnText(name ? name : "");
}

void GScr_GetWeaponAttachments() {
  NamedWeapon w;
  if (!LooseWeapon(&w)) return;
  WeaponOverrideList list;
  BG_CollectWeaponAttachments(w.weapon, &list);
  Scr_ReturnNewArray();
  for (const AttachmentDef* a : list.places) {
    // Empty places are skipped, so the returned array has no gaps and an index in it does not tell
    // which place an attachment came from.
    if (!a || !a->name) continue;
    Scr_ReturnText(a->name);
    Scr_AppendToReturnedArray();
  }
}

void GScr_GetWeaponCamoName() {
  NamedWeapon w;
  if (!LooseWeapon(&w)) return;
  char text[16];
  // Camo numbers are padded to two digits, so 3 gives "camo03"; scope numbers in the next handler
  // are not, so 3 gives "scope3".
  std::snprintf(text, sizeof(text), "camo%02d", BG_PackedCamo(w.weapon));
  Scr_ReturnText(text);
}

void GScr_GetWeaponScopeName() {
  NamedWeapon w;
  if (!LooseWeapon(&w)) return;
  char text[16];
  std::snprintf(text, sizeof(text), "scope%d", BG_PackedScopeVariant(w.weapon));
  Scr_ReturnText(text);
}

void GScr_GetWeaponHiddenTags() {
  NamedWeapon w;
  if (!LooseWeapon(&w)) return;
  const WeaponCompleteDef* cd = BG_GetWeaponCompleteDef(w.weapon, w.alt);
  const ScrStringId* tags = cd ? BG_RecordValue<const ScrStringId*>(cd, wcd::kHideTags) : nullptr;
  Scr_ReturnNewArray();
  // A missing definition or tag list yields an empty array. The count is tested before the
  // element, so a full list of 32 needs no closing zero.
  for (int32_t i = 0; tags && i < kHiddenTagCount && tags[i]; ++i) {
    Scr_ReturnStringId(tags[i]);
    Scr_AppendToReturnedArray();
  }
}

void GScr_GetWeaponFireTime() {
  NamedWeapon w;
  if (!StrictWeapon(&w)) return;
  int32_t fireTime = 0;
  int32_t fireDelay = 0;
  BG_GetWeaponFireTime(nullptr, w.weapon, w.alt, BG_WeaponHasAkimbo(w.weapon), &fireTime, &fireDelay);
  // The fire time is in milliseconds and scripts get seconds, so 150 becomes 0.15. The delay is
  // fetched only because the call fills in both.
  Scr_ReturnFloat(static_cast<float>(fireTime) * 0.001f);
}

void GScr_GetWeaponClipSize() {
  NamedWeapon w;
  if (StrictWeapon(&w)) Scr_ReturnInt(BG_GetWeaponClipSize(nullptr, w.weapon, w.alt));
}

void GScr_IsWeaponFullAutoBullet() {
  NamedWeapon w;
  if (!StrictWeapon(&w)) return;
  Scr_ReturnInt(BG_GetWeaponFireType(w.weapon, w.alt) == WEAPON_FIRETYPE_FULLAUTO &&
                        BG_GetWeaponType(w.weapon, w.alt) == WEAPTYPE_BULLET
                    ? 1
                    : 0);
}

void GScr_IsWeaponSemiAutoBullet() {
  NamedWeapon w;
  if (!StrictWeapon(&w)) return;
  const WeaponFireType fire = BG_GetWeaponFireType(w.weapon, w.alt);
  // Double-barrel weapons count as semi-automatic alongside single-shot ones, but only if they
  // fire bullets.
  Scr_ReturnInt((fire == WEAPON_FIRETYPE_SINGLESHOT || fire == WEAPON_FIRETYPE_DOUBLEBARREL) &&
                        BG_GetWeaponType(w.weapon, w.alt) == WEAPTYPE_BULLET
                    ? 1
                    : 0);
}

void GScr_GetWeaponBurstCount() {
  NamedWeapon w;
  if (!StrictWeapon(&w)) return;
  const WeaponFireType fire = BG_GetWeaponFireType(w.weapon, w.alt);
  // The enum value itself is returned, so the numbering of the burst types is visible to scripts.
  // Every fire type outside that range gives 0.
  Scr_ReturnInt(fire >= WEAPON_FIRETYPE_BURST2 && fire <= WEAPON_FIRETYPE_BURST4 ? fire : 0);
}

void GScr_GetWeaponTypeName() {
  NamedWeapon w;
  if (StrictWeapon(&w)) Scr_ReturnText(TypeName(BG_GetWeaponType(w.weapon, w.alt)));
}

void GScr_GetWeaponClassName() {
  const NamedWeapon w = ArgWeapon();
  // The name is not checked for spelling here: one that leads to no weapon gives "none" without an
  // error from this handler.
  if (BG_PackedWeaponIndex(w.weapon) == 0) {
    Scr_ReturnText("none");
    return;
  }
  Scr_ReturnText(ClassName(BG_GetWeaponClass(w.weapon, w.alt)));
}

void GScr_GetWeaponInventoryTypeName() {
  const NamedWeapon named = ArgWeapon();
  // An alternate name is answered from its prefix alone, before the strict check and without
  // looking at the weapon. The definition below can therefore be asked with the alternate mode
  // off.
  if (named.alt) {
    Scr_ReturnText("altmode");
    return;
  }
  NamedWeapon w;
  if (!StrictWeapon(&w)) return;
  const WeaponDef* def = BG_GetWeaponDef(w.weapon, false);
  Scr_ReturnText(def ? InventoryName(BG_RecordValue<int32_t>(def, wd::kInventoryType)) : "none");
}

void GScr_GetWeaponMaxAmmo() {
  NamedWeapon w;
  if (StrictWeapon(&w)) Scr_ReturnInt(BG_GetWeaponMaxAmmo(w.weapon, w.alt));
}

// Flag bytes A and B are the definition bytes that the first two bytes of an attachment's aim
// group replace: whether the weapon aims down its sights and whether a shot waits for the aim.
void GScr_GetWeaponFlagA() {
  NamedWeapon w;
  if (StrictWeapon(&w)) Scr_ReturnInt(BG_WeaponUsesAds(w.weapon, w.alt));
}

void GScr_GetWeaponFlagB() {
  const NamedWeapon named = ArgWeapon();
  // No weapon answers 1 here and skips the strict check, while the next handler answers 0 in that
  // case.
  if (BG_PackedWeaponIndex(named.weapon) == 0) {
    Scr_ReturnInt(1);
    return;
  }
  NamedWeapon w;
  if (StrictWeapon(&w)) Scr_ReturnInt(BG_WeaponWaitsForAds(w.weapon, w.alt));
}

void GScr_GetWeaponFlagC() {
  const NamedWeapon w = ArgWeapon();
  Scr_ReturnInt(BG_PackedWeaponIndex(w.weapon) ? BG_GetWeaponFlagC(w.weapon, w.alt) : 0);
}

void GScr_GetWeaponScaledCount() {
  NamedWeapon w;
  if (StrictWeapon(&w)) Scr_ReturnInt(BG_GetWeaponScaledCount(w.weapon, w.alt));
}

void GScr_GetWeaponAltName() {
  const NamedWeapon named = ArgWeapon();
  // The alternate mode has no further alternate, so the answer is "none" before the name is
  // checked.
  if (named.alt) {
    Scr_ReturnText("none");
    return;
  }
  NamedWeapon w;
  if (!StrictWeapon(&w)) return;
  // The lookup is made only for a real weapon. No weapon and a weapon without an alternate both
  // end as index 0 and share the "none" below.
  const uint32_t alt = BG_PackedWeaponIndex(w.weapon) ? BG_GetWeaponAltWeapon(w.weapon) : 0;
  if (!BG_PackedWeaponIndex(alt)) {
    Scr_ReturnText("none");
    return;
  }
  char full[1024];
  BG_GetWeaponFullName(alt, true, full, sizeof(full));
  Scr_ReturnText(full);
}

void GScr_IsWeaponClipOnly() {
  const NamedWeapon w = ArgWeapon();
  // The definition is asked only when there is a weapon; otherwise the answer is 0 without a name
  // check.
  Scr_ReturnInt(BG_PackedWeaponIndex(w.weapon) && BG_WeaponClipOnly(w.weapon, w.alt) ? 1 : 0);
}

void GScr_GetWeaponSightToggleFlag() {
  NamedWeapon w;
  if (StrictWeapon(&w)) Scr_ReturnInt(BG_GetWeaponSightToggleFlag(nullptr, w.weapon, w.alt) ? 1 : 0);
}

void GScr_PlayerGetTotalAmmo(uint32_t self) {
  gentity* ent = G_EntityByNumberChecked(self);
  if (!ent) return;
  // The ammo may belong to a player or an agent; any other entity has no player state and raises
  // an error.
  const PlayerState* ps = G_EntityClientOrAgent(ent);
  if (!ps) {
    Scr_RaiseError();
    return;
  }
  NamedWeapon w;
  if (StrictWeapon(&w)) Scr_ReturnInt(BG_GetPlayerTotalAmmo(ps, w.weapon, w.alt));
}

void GScr_ItemSetWeaponAmmo(uint32_t self) {
  gentity* ent = G_EntityByNumberChecked(self);
  if (!ent) return;
  if (ent->entityState.kind != ET_ITEM) {
    Scr_RaiseError();
    return;
  }
  const int32_t count = Scr_ArgCount();
  const int32_t clip = Scr_ArgInt(0);
  const int32_t reserve = Scr_ArgInt(1);
  // Without a third argument the second clip gets the same count as the first.
  const int32_t secondClip = count >= 3 ? Scr_ArgInt(2) : clip;
  const int32_t mode = count >= 4 ? Scr_ArgInt(3) : 0;
  // The mode must be checked before it is used as an index into the item's ammo records. All
  // values are tested before anything is stored, so a bad call leaves the item as it was.
  if (clip < 0 || reserve < 0 || secondClip < 0 || (mode != 0 && mode != 1)) {
    Scr_RaiseError();
    return;
  }
  ItemAmmoRecord& record = G_WeaponItem(ent)->ammo[mode];
  // A record that holds no weapon is left alone without an error.
  if (BG_PackedWeaponIndex(record.weapon) == 0) return;
  const int32_t size = BG_GetWeaponClipSize(nullptr, record.weapon, mode != 0);
  record.stock = reserve;
  // Clips are capped at the clip size: 45 rounds for a size of 30 store 30, and the other 15 are
  // dropped, not added to the stock. The stock is stored as given, and the left clip is written
  // only for a dual-wield record.
  record.clip = std::min(size, clip);
  if (record.dualWield) record.leftClip = std::min(size, secondClip);
}
