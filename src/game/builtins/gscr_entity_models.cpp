// Entity models from script: the main model, models attached at tags, hidden parts, tag and
// local-point positions in the world, and animation and model queries.
#include <cstring>

#include "ai/bots/agent.h"
#include "anim/dobj.h"
#include "anim/xanim.h"
#include "anim/xmodel.h"
#include "core/math.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_entity_models.h"
#include "game/builtins/gscr_handlers.h"
#include "game/players/p_game_client.h"
#include "game/players/p_player_words.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_level.h"
#include "script/scr_animtree.h"
#include "script/scr_builtin.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "server/sv_game_services.h"

namespace {

// A bit in the second flags word of the player state, set while a shield is attached.
constexpr uint32_t kRiotShieldInUse = 0x100;
// The bone searches return this when nothing matches, so 254 is the highest index a match can
// have.
constexpr uint8_t kNoBone = 255;
// Start value for the "find after" searches, which makes them begin at the first bone.
constexpr uint8_t kBeforeFirstBone = 254;
// Eight words of 32 bits give one hidden bit for each of 256 bone indices.
constexpr int32_t kHiddenWords = 8;

// One frame's last tag query: scripts often ask a tag's origin and then its angles.
struct TagQueryCache {
  // -1 matches no entity number, so an empty cache is never taken for a hit.
  int32_t entityNumber = -1;
  int32_t time = 0;
  ScrStringId tag = 0;
  float axis[3][3] = {};
  float origin[3] = {};
};
// Holds a single result, so asking about another tag or entity replaces it. The tag is a counted
// string id, which is why it is changed through ScrStr_SetField.
TagQueryCache s_tagQuery;

gentity* SelfEntity(uint32_t self) { return G_EntityByNumberChecked(self); }

// The player state whose riot-shield bit belongs to the entity (client first), or null.
PlayerState* ShieldState(gentity* ent) {
  // Raises the error itself, so callers only need to stop on null. They must check the entity
  // before calling.
  PlayerState* ps = G_EntityClientOrAgent(ent);
  if (!ps) Scr_RaiseError();
  return ps;
}
// An agent's record is preferred over a client's. Tag 0 clears the field. ScrStr_SetField is used
// because string ids are reference counted.
void SetShieldTag(gentity* ent, ScrStringId tag) {
  if (ent->agentRec) ScrStr_SetField(&ent->agentRec->riotShieldTag, tag);
  else if (ent->gameClient) ScrStr_SetField(&ent->gameClient->frame.riotShieldTag, tag);
}
// Reads the word, changes the one bit and writes it back, so the other flags in it survive. The
// detour through unsigned keeps the bit operations off the signed word.
void SetShieldBit(PlayerState* ps, bool on) {
  const uint32_t flags = static_cast<uint32_t>(PS_Word(ps, PS_SECOND_FLAGS_OFFSET));
  PS_SetWord(ps, PS_SECOND_FLAGS_OFFSET, static_cast<int32_t>(on ? flags | kRiotShieldInUse : flags & ~kRiotShieldInUse));
}

// The optional lower-cased tag argument (the model's root without one).
ScrStringId TagArg(int32_t i) { return Scr_ArgCount() > i ? Scr_ArgLowerStringId(i) : 0; }

// Attaches from the arguments (model, tag, ignore collision); false after a script error.
bool AttachFromArgs(gentity* ent, ScrStringId* tagOut) {
  const char* model = Scr_ArgText(0);
  const ScrStringId tag = TagArg(1);
  const bool ignoreCollision = Scr_ArgCount() > 2 && Scr_ArgInt(2) != 0;
  // The same model at the same tag is taken off again and refused.
  if (G_EntityDetachModel(ent, model, tag) || !G_EntityAttachModel(ent, model, tag, ignoreCollision)) {
    Scr_RaiseError();
    return false;
  }
  if (tagOut) *tagOut = tag;
  return true;
}

// Counts up to the first empty slot, so it relies on the filled slots lying together at the front.
int32_t AttachedCount(const gentity* ent) {
  int32_t n = 0;
  while (n < ENTITY_ATTACH_COUNT && ent->attachModels[n]) ++n;
  return n;
}

// The filled slot of argument 0, or -1 after a script error.
int32_t SlotArg(const gentity* ent) {
  // The unsigned cast lets one comparison catch both ends: -1 becomes 4294967295 and fails the
  // range test. The range is tested before the slot is read.
  const uint32_t slot = static_cast<uint32_t>(Scr_ArgInt(0));
  if (slot >= static_cast<uint32_t>(ENTITY_ATTACH_COUNT) || !ent->attachModels[slot]) {
    Scr_RaiseError();
    return -1;
  }
  return static_cast<int32_t>(slot);
}

// Raises the script error itself when the entity has no animated object, so callers just return on
// null.
DObj* EntityDObj(const gentity* ent) {
  DObj* obj = DObj_GetForEntity(ent);
  if (!obj) Scr_RaiseError();
  return obj;
}

// The mask is kept in two places, on the object and on the entity. Both are written here so that
// they stay equal; changing parts elsewhere should go through this.
void ApplyHidden(gentity* ent, DObj* obj, const uint32_t* mask) {
  DObj_SetHiddenParts(obj, mask);
  G_SetEntityPartMask(ent, mask);
}

void SetBoneBit(uint32_t* mask, uint8_t bone, bool hidden) {
  // Bones count from the top bit of each word downwards: bone 0 is 0x80000000 in word 0, and bone
  // 33 is 0x40000000 in word 1.
  const uint32_t bit = 0x80000000u >> (bone % 32);
  if (hidden) mask[bone / 32] |= bit;
  else mask[bone / 32] &= ~bit;
}

void HideOrShowPart(uint32_t self, bool hide) {
  gentity* ent = SelfEntity(self);
  if (!ent) return;
  DObj* obj = EntityDObj(ent);
  if (!obj) return;
  const ScrStringId tag = Scr_ArgLowerStringId(0);
  // When several bones share the name, only the last one is changed; a model name in argument 1
  // narrows the search to that model. GScr_EntityHidePartAllInstances covers them all.
  const uint8_t bone = Scr_ArgCount() > 1 ? DObj_FindBoneLastInModel(obj, Scr_ArgText(1), tag) : DObj_FindBoneLast(obj, tag);
  if (bone == kNoBone) {
    Scr_RaiseError();
    return;
  }
  uint32_t mask[kHiddenWords];
  // Starts from the present mask, so parts hidden earlier stay hidden when only one bit changes.
  DObj_GetHiddenParts(obj, mask);
  SetBoneBit(mask, bone, hide);
  ApplyHidden(ent, obj, mask);
}

// The tag's world transform, computed once per entity, tag and level time.
bool TagTransform(uint32_t self, const TagQueryCache** out) {
  gentity* ent = SelfEntity(self);
  if (!ent) return false;
  const ScrStringId tag = Scr_ArgLowerStringId(0);
  const int32_t number = G_EntityNumber(ent);
  // All three keys must match for a hit. A hit skips the query altogether, so within one level
  // time the stored transform is returned until another query replaces it or G_ClearTagQueryCache
  // is called.
  if (s_tagQuery.entityNumber != number || s_tagQuery.time != level.time || s_tagQuery.tag != tag) {
    // Computed into locals first, so a failed query leaves the cached result and its keys intact.
    float axis[3][3], origin[3];
    if (!DObj_GetForEntity(ent) || !G_EntityTagTransform(ent, tag, axis, origin)) {
      Scr_RaiseError();
      return false;
    }
    s_tagQuery.entityNumber = number;
    s_tagQuery.time = level.time;
    ScrStr_SetField(&s_tagQuery.tag, tag);
    std::memcpy(s_tagQuery.axis, axis, sizeof(axis));
    std::memcpy(s_tagQuery.origin, origin, sizeof(origin));
  }
  *out = &s_tagQuery;
  return true;
}

// The primitive animation of argument 0: its set and index, or null after a script error.
const XAnimSet* PrimitiveAnim(int32_t* index) {
  // The value packs two numbers: the animation set in the upper 16 bits and the entry in the lower
  // 16. For example 0x00030005 is entry 5 of set 3.
  const uint32_t value = Scr_ArgAnim(0);
  const XAnimSet* set = Scr_GetAnimTreeAnims(static_cast<int32_t>(value >> 16));
  *index = static_cast<int32_t>(value & 0xFFFF);
  // The set is tested before its count, and the index before the entry is examined. Only primitive
  // entries pass, which AnimOf relies on when it reads parts.animation. On null the index must not
  // be used.
  if (!set || *index >= set->count || !XAnim_IsPrimitive(set, *index)) {
    Scr_RaiseError();
    return nullptr;
  }
  return set;
}

const XAnim* AnimOf(const XAnimSet* set, int32_t index) { return set->entries[index].parts.animation; }

}  // namespace

// Releases the held tag string and makes the next query compute afresh. The entity number of -1
// alone is enough to prevent a hit.
void G_ClearTagQueryCache() {
  ScrStr_SetField(&s_tagQuery.tag, 0);
  s_tagQuery.entityNumber = -1;
}

void GScr_EntitySetModel(uint32_t self) {
  gentity* ent = SelfEntity(self);
  if (!ent) return;
  G_SetEntityModelName(ent, Scr_ArgText(0));
  const DObj* obj = DObj_GetForEntity(ent);
  // An object that still has models while the entity's own model index is 0 is refused, and the
  // model is then not initialised again.
  if (obj && DObj_GetModelCount(obj) > 0 && ent->model == 0) {
    Scr_RaiseError();
    return;
  }
  G_InitEntityModel(ent, true);
}

void GScr_EntityAttachModel(uint32_t self) {
  if (gentity* ent = SelfEntity(self)) AttachFromArgs(ent, nullptr);
}

void GScr_PlayerAttachRiotShield(uint32_t self) {
  gentity* ent = SelfEntity(self);
  PlayerState* ps = ent ? ShieldState(ent) : nullptr;
  ScrStringId tag = 0;
  // The bit and tag are set only after the attach succeeds, so a refused attach does not mark the
  // shield as in use.
  if (!ps || !AttachFromArgs(ent, &tag)) return;
  SetShieldBit(ps, true);
  SetShieldTag(ent, tag);
}

void GScr_EntityDetachModel(uint32_t self) {
  gentity* ent = SelfEntity(self);
  if (!ent) return;
  const char* model = Scr_ArgText(0);
  if (!G_EntityDetachModel(ent, model, TagArg(1))) Scr_RaiseError();
}

void GScr_PlayerDetachRiotShield(uint32_t self) {
  gentity* ent = SelfEntity(self);
  PlayerState* ps = ent ? ShieldState(ent) : nullptr;
  if (!ps) return;
  // The bit and tag are dropped before the detach is tried, so they are gone even when the model
  // is not found and the error is raised.
  SetShieldBit(ps, false);
  SetShieldTag(ent, 0);
  const char* model = Scr_ArgText(0);
  if (!G_EntityDetachModel(ent, model, TagArg(1))) Scr_RaiseError();
}

void GScr_PlayerMoveRiotShield(uint32_t self) {
  gentity* ent = SelfEntity(self);
  // Only checks that the entity has a player state. The in-use bit is not changed by a move.
  if (!ent || !ShieldState(ent)) return;
  const char* model = Scr_ArgText(0);
  const ScrStringId oldTag = Scr_ArgLowerStringId(1);
  const ScrStringId newTag = Scr_ArgLowerStringId(2);
  if (!G_EntityRetagModel(ent, model, oldTag, newTag)) {
    Scr_RaiseError();
    return;
  }
  // Recorded only after the model has really moved; a failed move keeps the old tag.
  SetShieldTag(ent, newTag);
}

void GScr_EntityDetachAllModels(uint32_t self) {
  gentity* ent = SelfEntity(self);
  if (!ent) return;
  // Entities without a player state are welcome here, so this asks directly instead of using
  // ShieldState, which would raise an error.
  if (PlayerState* ps = G_EntityClientOrAgent(ent)) {
    SetShieldBit(ps, false);
    SetShieldTag(ent, 0);
  }
  G_EntityDetachAll(ent);
}

void GScr_EntityGetAttachedModelCount(uint32_t self) {
  if (const gentity* ent = SelfEntity(self)) Scr_ReturnInt(AttachedCount(ent));
}

void GScr_EntityGetAttachedModelName(uint32_t self) {
  const gentity* ent = SelfEntity(self);
  // A missing entity and a bad slot both come out as -1, so one test below covers them.
  const int32_t slot = ent ? SlotArg(ent) : -1;
  if (slot >= 0) Scr_ReturnStringId(G_ModelNameForIndex(ent->attachModels[slot]));
}

void GScr_EntityGetAttachedTagName(uint32_t self) {
  const gentity* ent = SelfEntity(self);
  const int32_t slot = ent ? SlotArg(ent) : -1;
  if (slot < 0) return;
  // Tag 0 means the model hangs at the root; the script gets an empty string for it.
  if (ent->attachTags[slot]) Scr_ReturnStringId(ent->attachTags[slot]);
  else Scr_ReturnText("");
}

void GScr_EntityGetAttachedIgnoreCollision(uint32_t self) {
  const gentity* ent = SelfEntity(self);
  const int32_t slot = ent ? SlotArg(ent) : -1;
  // One bit per slot: with a field of 0b100, slot 2 returns 1 and the others 0.
  if (slot >= 0) Scr_ReturnInt((ent->attachIgnoreCollision >> slot) & 1);
}

void GScr_EntityHidePart(uint32_t self) { HideOrShowPart(self, true); }
void GScr_EntityShowPart(uint32_t self) { HideOrShowPart(self, false); }

void GScr_EntityHidePartAllInstances(uint32_t self) {
  gentity* ent = SelfEntity(self);
  if (!ent) return;
  DObj* obj = EntityDObj(ent);
  if (!obj) return;
  const ScrStringId tag = Scr_ArgLowerStringId(0);
  const char* model = Scr_ArgCount() > 1 ? Scr_ArgText(1) : nullptr;
  uint32_t mask[kHiddenWords];
  DObj_GetHiddenParts(obj, mask);
  bool found = false;
  for (uint8_t bone = kBeforeFirstBone;;) {
    // Each search continues after the bone just found, so the walk moves forward through all
    // matches until kNoBone ends it.
    bone = model ? DObj_FindBoneAfterInModel(obj, model, tag, bone) : DObj_FindBoneAfter(obj, tag, bone);
    if (bone == kNoBone) break;
    SetBoneBit(mask, bone, true);
    found = true;
  }
  // The mask is only a local copy up to here, so an unknown part name leaves the entity unchanged.
  if (!found) {
    Scr_RaiseError();
    return;
  }
  ApplyHidden(ent, obj, mask);
}

void GScr_EntityHideAllParts(uint32_t self) {
  gentity* ent = SelfEntity(self);
  DObj* obj = ent ? EntityDObj(ent) : nullptr;
  if (!obj) return;
  uint32_t mask[kHiddenWords];
  // Sets every bit, including those beyond the bones the object has.
  std::memset(mask, 0xFF, sizeof(mask));
  ApplyHidden(ent, obj, mask);
}

void GScr_EntityShowAllParts(uint32_t self) {
  gentity* ent = SelfEntity(self);
  DObj* obj = ent ? EntityDObj(ent) : nullptr;
  if (!obj) return;
  const uint32_t mask[kHiddenWords] = {};
  ApplyHidden(ent, obj, mask);
}

void GScr_EntityGetTagOrigin(uint32_t self) {
  const TagQueryCache* tag = nullptr;
  if (TagTransform(self, &tag)) Scr_ReturnVector(tag->origin);
}

void GScr_EntityGetTagAngles(uint32_t self) {
  const TagQueryCache* tag = nullptr;
  if (!TagTransform(self, &tag)) return;
  float angles[3];
  // The cache stores the axis, so asking for origin and then angles costs one tag query and this
  // conversion.
  Math_AxisToAngles(tag->axis, angles);
  Scr_ReturnVector(angles);
}

void GScr_EntityLocalToWorld(uint32_t self) {
  const gentity* ent = SelfEntity(self);
  if (!ent) return;
  float local[3];
  Scr_ArgVector(0, local);
  float axis[3][3];
  // The axis rows are the entity's local directions in the world. With an origin of (100, 0, 0)
  // and a first row of (0, 1, 0), the local point (10, 0, 0) becomes (100, 10, 0). No scale is
  // applied.
  Math_AnglesToAxisFast(ent->world.angles, axis);
  float out[3];
  for (int32_t k = 0; k < 3; ++k)
    out[k] = ent->world.origin[k] + local[0] * axis[0][k] + local[1] * axis[1][k] + local[2] * axis[2][k];
  Scr_ReturnVector(out);
}

void GScr_EntityBoxPoint(uint32_t self) {
  const gentity* ent = SelfEntity(self);
  if (!ent) return;
  const float a = Scr_ArgFloat(0);
  const float b = Scr_ArgFloat(1);
  const float c = Scr_ArgFloat(2);
  float out[3];
  G_EntityBoxPointToWorld(ent, a, b, c, out);
  Scr_ReturnVector(out);
}

void GScr_GetAnimLength() {
  int32_t index = 0;
  if (const XAnimSet* set = PrimitiveAnim(&index)) Scr_ReturnFloat(XAnim_GetLengthSeconds(set, index));
}

void GScr_AnimHasNotetrack() {
  int32_t index = 0;
  const XAnimSet* set = PrimitiveAnim(&index);
  if (!set) return;
  const ScrStringId name = Scr_ArgStringId(1);
  const XAnim* anim = AnimOf(set, index);
  int32_t has = 0;
  // The conditions in the loop header make an animation without notes, or a missing one, answer 0.
  // A note counts only if its time is not negative.
  for (int32_t i = 0; anim && anim->notify && i < anim->notifyCount; ++i)
    if (anim->notify[i].name == name && anim->notify[i].time >= 0.0f) has = 1;
  Scr_ReturnInt(has);
}

void GScr_GetNotetrackTimes() {
  int32_t index = 0;
  const XAnimSet* set = PrimitiveAnim(&index);
  if (!set) return;
  const ScrStringId name = Scr_ArgStringId(1);
  ScrStr_AddRef(name);  // the arguments go when the array is pushed
  const XAnim* anim = AnimOf(set, index);
  // Pushed before the loop, so an animation without a matching note returns an empty array. Each
  // time is then returned and appended in turn, in the order of the notes.
  Scr_ReturnNewArray();
  for (int32_t i = 0; anim && anim->notify && i < anim->notifyCount; ++i) {
    if (anim->notify[i].name != name) continue;
    Scr_ReturnFloat(anim->notify[i].time);
    Scr_AppendToReturnedArray();
  }
  // Balances the AddRef above. There is no return between the two, and a new one would have to
  // release the name as well.
  ScrStr_Release(name);
}

void GScr_GetModelBoneCount() {
  if (Scr_ArgCount() != 1) {
    Scr_RaiseError();
    return;
  }
  const XModel* model = SV_RegisterXModel(Scr_ArgText(0));
  // A model that cannot be registered counts as 0 bones and is not an error, unlike in
  // GScr_GetModelBoneName.
  Scr_ReturnInt(model ? model->numBones : 0);
}

void GScr_GetModelBoneName() {
  if (Scr_ArgCount() != 2) {
    Scr_RaiseError();
    return;
  }
  const XModel* model = SV_RegisterXModel(Scr_ArgText(0));
  // A negative bone number becomes a huge unsigned one and fails the range test below. That test
  // runs before the name is looked up, so only valid indices reach XModel_BoneName.
  const uint32_t bone = static_cast<uint32_t>(Scr_ArgInt(1));
  if (!model || bone >= model->numBones || !XModel_BoneName(model, static_cast<int32_t>(bone))) {
    Scr_RaiseError();
    return;
  }
  Scr_ReturnStringId(XModel_BoneName(model, static_cast<int32_t>(bone)));
}
