// The player model build: weapons shown, rebuild conditions, the model list under its bone
// limit, and the hidden bones of the part mask, the weapons' hide tags and their attachment parts.
#include "game/shared/anim/bg_player_model.h"

#include <cstring>

#include "anim/bone_mask.h"
#include "anim/dobj.h"
#include "anim/xanim.h"
#include "database/assets/models.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_events.h"
#include "game/shared/entity_state.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_model_parts.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "script/scr_string.h"

namespace {

// A list ends at its first zero name or after 32 names, so a full list needs no terminator.
constexpr int32_t kHideTagsMax = 32;

// Hides every bone of models [first, end) named in the weapon's hide-tag list.
void HideWeaponTags(uint32_t weapon, const DObjModelEntry* list, int32_t first, int32_t end, int32_t boneBase,
                    uint32_t* hidden) {
  // A weapon with no definition or no tag list adds nothing, and bits already set in hidden stay
  // set.
  const WeaponCompleteDef* def = BG_GetWeaponCompleteDef(weapon, false);
  if (!def) return;
  const uint32_t* tags = BG_RecordPointer<const uint32_t>(def, wcd::kHideTags);
  if (!tags) return;
  // Mask bits number the bones through the whole model list, so base moves on by each model's bone
  // count. With boneBase 100 and a first model of 20 bones, bone 3 of the second model is bit 123.
  int32_t base = boneBase;
  for (int32_t m = first; m < end; ++m) {
    const XModel* model = list[m].model;
    for (int32_t b = 0; b < model->numBones; ++b) {
      for (int32_t t = 0; t < kHideTagsMax && tags[t]; ++t)
        if (model->boneNames[b] == tags[t]) BoneMask_Set(hidden, static_cast<uint32_t>(base + b));
    }
    base += model->numBones;
  }
}

// Gives the number of the first bone of model index within the combined skeleton. The entries
// before index must be filled in.
int32_t BonesBefore(const DObjModelEntry* list, int32_t index) {
  int32_t n = 0;
  for (int32_t i = 0; i < index; ++i) n += list[i].model->numBones;
  return n;
}

void FreeModel(int32_t entity, int32_t clientNumber) {
  const BgContext* context = BG_GetContext();
  if (context && context->models.freeModel) context->models.freeModel(entity, clientNumber);
}

}  // namespace

// Rebuilds the instance only when the early test finds a difference; otherwise the present one
// stays. A rebuild frees the old instance, gathers body, part and weapon models in that order,
// cuts the list to the bone limit, then creates and masks the new one.
void BG_UpdatePlayerModel(int32_t clientNumber, DObj* obj, const EntityState* es, ClientAnimInfo* ci,
                          uint32_t ignoreCollisionMask, uint32_t hands, uint32_t second, uint32_t back) {
  const BgContext* context = BG_GetContext();
  const BgModelCallbacks& cb = context->models;
  const int32_t entity = es->entityNum;
  // A one-shot request, served before the early returns so that it takes effect even when nothing
  // is rebuilt.
  if (ci->clearTree) {
    if (obj) DObj_ClearAnimTree(obj);
    ci->clearTree = 0;
  }
  if (!ci->modelValid || !ci->modelName[0]) {
    FreeModel(entity, clientNumber);
    return;
  }
  const bool corpse = es->kind == ET_PLAYER_CORPSE || es->kind == ET_AGENT_CORPSE;
  // Off the server thread a corpse keeps the mask stored at its last build. The comparison below
  // then finds it equal to itself, so only the weapon or rebuildModel can cause a rebuild.
  const uint32_t* mask = !context->serverThread && corpse ? ci->storedPartMask : es->partMask;
  uint32_t partMask[8];
  std::memcpy(partMask, mask, sizeof(partMask));
  // Only hands and the part mask are compared. A change of second or back alone takes effect
  // through rebuildModel.
  if (obj && hands == ci->weaponAttached && std::memcmp(partMask, ci->storedPartMask, sizeof(partMask)) == 0 &&
      !ci->rebuildModel)
    return;
  DObjModelEntry list[PLAYER_MODEL_MAX_MODELS];
  int32_t count = cb.bodyModels ? cb.bodyModels(es, ci, list, PLAYER_MODEL_MAX_MODELS) : 0;
  // The first model must exist and fit the limit by itself, since the cut below could otherwise
  // leave an empty list.
  if (count <= 0 || !list[0].model || list[0].model->numBones > PLAYER_MODEL_MAX_BONES) {
    FreeModel(entity, clientNumber);
    return;
  }
  if (obj) FreeModel(entity, clientNumber);
  for (int32_t slot = 0; slot < 6 && count < PLAYER_MODEL_MAX_MODELS; ++slot) {
    const ClientPartModel& part = ci->partModels[slot];
    if (!part.present || !part.modelName[0] || !cb.findModel) continue;
    XModel* model = cb.findModel(part.modelName);
    if (!model) continue;
    // Bit number slot of the mask becomes the entry's flag: a mask of 0x4 gives 1 for slot 2 and 0
    // for the others. An empty tag name gives tag 0.
    list[count++] = {model, part.tagName[0] ? ScrStr_FindLowercase(part.tagName) : 0,
                     static_cast<uint8_t>((ignoreCollisionMask >> slot) & 1u)};
  }
  // BG_SelectHandsWeaponModel reads this back to keep the same weapon in the hands.
  ci->weaponAttached = hands;
  int32_t handsStart = -1;
  int32_t secondStart = -1;
  if (cb.weaponModels)
    count = cb.weaponModels(hands, second, back, list, count, PLAYER_MODEL_MAX_MODELS, &handsStart, &secondStart);
  // The bone limit drops the last models first, so the body is kept.
  int32_t bones = 0;
  // Bone counts of 100, 60 and 110 run to 100, 160 and 270; the third passes 254, so count becomes
  // 2. Everything after the cut goes too, even a model that would fit.
  for (int32_t i = 0; i < count; ++i) {
    bones += list[i].model->numBones;
    if (bones > PLAYER_MODEL_MAX_BONES) {
      count = i;
      break;
    }
  }
  // A start at or past the cut names a dropped model, so that weapon gets no hide tags and no
  // attachment update.
  if (handsStart >= count) handsStart = -1;
  if (secondStart >= count) secondStart = -1;
  // The tag bits go into a copy. partMask must stay as it came in, because it is stored for the
  // next comparison.
  uint32_t hidden[8];
  std::memcpy(hidden, partMask, sizeof(hidden));
  if (handsStart >= 0) {
    // A weapon's models run up to the other weapon's start if that lies later, else to the end of
    // the list. Starts 3 and 5 with count 8 give 3 to 4 and 5 to 7.
    const int32_t end = secondStart > handsStart ? secondStart : count;
    HideWeaponTags(hands, list, handsStart, end, BonesBefore(list, handsStart), hidden);
  }
  if (secondStart >= 0) {
    const int32_t end = handsStart > secondStart ? handsStart : count;
    HideWeaponTags(second, list, secondStart, end, BonesBefore(list, secondStart), hidden);
  }
  DObj* created = cb.createModel ? cb.createModel(entity, clientNumber, list, count) : nullptr;
  if (created) {
    if (ci->hideRocket) {
      const ScrStringId rocket = ScrStr_FindLowercase("tag_rocket");
      uint8_t bone = BONE_INDEX_UNSET;  // BONE_INDEX_NONE would answer "absent" without a look
      if (rocket && DObj_FindBoneByName(created, rocket, &bone)) BoneMask_Set(hidden, bone);
    }
    DObj_SetHiddenParts(created, hidden);
    // Sights, rail, grip and muzzle follow each weapon's attachments, over the hide tags.
    if (handsStart >= 0) BG_UpdateWeaponModelParts(hands, created, handsStart);
    if (secondStart >= 0) BG_UpdateWeaponModelParts(second, created, secondStart);
  }
  // Stored even if creation failed; a later call with a null obj still goes past the early return
  // and tries again.
  std::memcpy(ci->storedPartMask, partMask, sizeof(partMask));
  ci->rebuildModel = 0;
}

void BG_SelectHandsWeaponModel(int32_t clientNumber, DObj* obj, const EntityState* es, ClientAnimInfo* ci,
                               uint32_t ignoreCollisionMask) {
  const uint32_t w = es->weapon;
  const uint32_t o = static_cast<uint32_t>(BG_EntityWordValue(es, ES_WORD_OFFHAND));
  const uint32_t s = static_cast<uint32_t>(BG_EntityWordValue(es, ES_WORD_SECOND_PRIMARY));
  uint32_t hands = w;
  uint32_t second = s;
  uint32_t back = 0;
  if (o) {
    // For these two types the hands keep the weapon already attached and second takes the other
    // one. With s 7 and o 9, attached 7 gives second 9, and attached 9 gives second 7.
    const int32_t type = BG_GetWeaponPlayerAnimType(w, false);
    if (type == 23 || type == 27) {
      hands = ci->weaponAttached;
      second = ci->weaponAttached == s ? o : s;
    } else {
      const int32_t offhandType = BG_GetWeaponPlayerAnimType(o, false);
      // These offhand types go on the back while w stays in the hands; any other offhand weapon
      // replaces w there.
      if (offhandType == 9 || offhandType == 17) {
        back = o;
      } else {
        hands = o;
      }
    }
  }
  // Comes last because it overrides the choices above, including a swapped second.
  if ((es->stateFlags & PS_EFLAG_TURRET_MODES) && !(es->stateFlags & PS_EFLAG_TURRET_VIEW)) {
    hands = 0;
    back = 0;
    second = s;
  }
  BG_UpdatePlayerModel(clientNumber, obj, es, ci, ignoreCollisionMask, hands, second, back);
}

// Hands and back stay empty, but the word at ES_WORD_MOVER is still passed as the second weapon.
void BG_UpdatePlayerModelNoWeapons(int32_t clientNumber, DObj* obj, const EntityState* es, ClientAnimInfo* ci) {
  BG_UpdatePlayerModel(clientNumber, obj, es, ci, 0, 0, static_cast<uint32_t>(BG_EntityWordValue(es, ES_WORD_MOVER)),
                       0);
}

void BG_FreePlayerModel(int32_t entityNumber, int32_t clientNumber) {
  if (DObj* obj = DObj_GetForEntityNum(entityNumber)) DObj_ClearAnimTree(obj);
  FreeModel(entityNumber, clientNumber);
}
