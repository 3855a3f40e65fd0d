// Showing and hiding the parts of a weapon model for its attachments.
#include "game/shared/weapons/bg_weapon_model_parts.h"

#include "anim/bone_mask.h"
#include "anim/dobj.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"

namespace {

// Upper bound on the hide tag list; a zero tag ends it sooner.
constexpr int32_t kHideTagsMax = 32;
// Index of a byte in the scope's aim group, where nonzero hides the rail.
constexpr size_t kAimGroupHidesRail = 6;

// The tag names are script strings of the models' bones: a name no model carries finds nothing.
ScrStringId Tag(const char* name) { return ScrStr_FindLowercase(name); }

// Changes only the caller's mask. A tag the model lacks leaves it untouched.
void MarkTagAndChildren(ScrStringId tag, const DObj* obj, uint32_t* hiddenParts, int32_t model, bool hide) {
  uint8_t bone = BONE_INDEX_UNSET;
  if (!DObj_FindBoneForTag(obj, tag, model, &bone)) return;
  // The walk below a bone starts with the bone itself.
  uint8_t cursor = BONE_INDEX_UNSET;
  // The cursor starts unset and each call moves it to the next bone, until none is left below the
  // tag.
  while (DObj_FindNextDescendantBone(obj, bone, &cursor)) {
    if (hide) BoneMask_Set(hiddenParts, cursor);
    else BoneMask_Clear(hiddenParts, cursor);
  }
}

// Applies show and hide marks to the instance's own mask.
struct PartEdit {
  DObj* obj;
  int32_t model;
  // Eight 32-bit words give 256 bits, enough for any uint8_t bone index.
  uint32_t mask[8];
  // The mask is read here and written back by the destructor, so edits reach the model only when
  // the scope ends. Two of these alive on one object would overwrite each other's changes.
  PartEdit(DObj* o, int32_t m) : obj(o), model(m) { DObj_GetHiddenParts(o, mask); }
  ~PartEdit() { DObj_SetHiddenParts(obj, mask); }
  // A copy would write its own mask back a second time.
  PartEdit(const PartEdit&) = delete;
  PartEdit& operator=(const PartEdit&) = delete;
  void Show(const char* name) { BG_ShowTagAndChildren(Tag(name), obj, mask, model); }
  void Hide(const char* name) { BG_HideTagAndChildren(Tag(name), obj, mask, model); }
  void Set(const char* name, bool hide) { hide ? Hide(name) : Show(name); }
};

}  // namespace

// The object itself is not changed: the caller writes the mask back with DObj_SetHiddenParts.
void BG_ShowTagAndChildren(ScrStringId tag, const DObj* obj, uint32_t* hiddenParts, int32_t model) {
  MarkTagAndChildren(tag, obj, hiddenParts, model, false);
}

void BG_HideTagAndChildren(ScrStringId tag, const DObj* obj, uint32_t* hiddenParts, int32_t model) {
  MarkTagAndChildren(tag, obj, hiddenParts, model, true);
}

void BG_SetSightParts(DObj* obj, int32_t model, bool hideRail) {
  PartEdit parts(obj, model);
  parts.Show("tag_sight_off");
  parts.Hide("tag_sight_on");
  parts.Set("tag_rail", hideRail);
}

// Takes the list from the normal mode's complete definition and writes the mask once, after all
// tags are marked.
void BG_HideWeaponHideTags(DObj* obj, uint32_t weapon, int32_t model) {
  const WeaponCompleteDef* cd = BG_GetWeaponCompleteDef(weapon, false);
  const uint32_t* tags = cd ? BG_RecordPointer<const uint32_t>(cd, wcd::kHideTags) : nullptr;
  if (!tags) return;
  uint32_t mask[8];
  DObj_GetHiddenParts(obj, mask);
  for (int32_t i = 0; i < kHideTagsMax && tags[i]; ++i) BG_HideTagAndChildren(tags[i], obj, mask, model);
  DObj_SetHiddenParts(obj, mask);
}

void BG_UpdateWeaponModelParts(uint32_t weapon, DObj* obj, int32_t model) {
  const int32_t index = BG_PackedWeaponIndex(weapon);
  // Checked before the index is used on completeDefs.
  if (index == 0 || index >= BG_GetWeaponCount()) return;
  const WeaponCompleteDef* cd = bg_weaponRegistry.completeDefs[index];
  if (!cd || BG_CompleteDefAltWeaponIndex(cd) != 0) return;
  const WeaponDef* def = cd->weapDef;
  if (!def || BG_DefFlag(def, wd::kNoAttachments)) return;
  const bool altMode = BG_WeaponHasAltToggle(weapon);
  if (const AttachmentDef* scope = BG_GetScopeAttachment(weapon)) {
    const uint8_t* aim = BG_RecordPointer<const uint8_t>(scope, ad::kAimGroup);
    // A scope without an aim group keeps the rail visible.
    BG_SetSightParts(obj, model, aim && aim[kAimGroupHidesRail]);
  } else {
    const AttachmentDef* altAttachment = altMode ? BG_GetAltModeAttachment(weapon) : nullptr;
    const bool folded = altAttachment && BG_RecordValue<uint8_t>(altAttachment, ad::kShowsFoldedSights);
    PartEdit parts(obj, model);
    // Folded shows "tag_sight_off" and the rail and hides "tag_sight_on"; otherwise all three are
    // the other way round.
    parts.Set("tag_sight_off", !folded);
    parts.Set("tag_sight_on", folded);
    parts.Set("tag_rail", !folded);
  }
  // Created after the sight edits have gone out of scope, so it starts from the mask they wrote.
  PartEdit parts(obj, model);
  // An underbarrel weapon of its own takes the foregrip's place.
  bool grip = !altMode;
  if (!grip) {
    WeaponOverrideList list;
    BG_CollectWeaponAttachments(weapon, &list);
    // With an alternate mode, one attachment that shares ammo is enough to keep the foregrip and
    // bipods shown.
    for (const AttachmentDef* a : list.places) grip = grip || (a && BG_RecordValue<uint8_t>(a, ad::kSharesAmmo));
  }
  parts.Set("tag_foregrip", !grip);
  parts.Set("tag_bipods", !grip);
  parts.Set("tag_tip", BG_WeaponIsSilenced(weapon, false));
}
