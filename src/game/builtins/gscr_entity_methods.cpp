// Methods on any game entity (or on entities of a named kind): flag switches, visibility to
// clients and per-client mark groups, deletion, damage, sight, sounds, ownership, triggers,
// missiles and scriptables.
#include <cmath>
#include <cstring>

#include "ai/nav/ai_ent_handle.h"
#include "core/math.h"
#include "database/asset_hash.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_effects.h"
#include "game/builtins/gscr_handlers.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_marks.h"
#include "game/world/g_hit_locations.h"
#include "game/world/g_level.h"
#include "game/world/g_main.h"
#include "game/world/g_radius_damage.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_scriptable.h"
#include "game/world/missiles/g_missile.h"
#include "game/world/missiles/g_missile_explode.h"
#include "script/scr_builtin.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"

namespace {

// An entity flag that only code may clear: such entities refuse the visibility switches.
constexpr uint32_t kEntityFlagCodeOwned = 0x20000000u;
// Goes with hiddenFromClients[0]: hiding from all sets this bit and fills that mask, and showing
// to all clears both.
constexpr uint32_t kEntityFlagHiddenFromAll = 0x20u;
// Applies to moveClipMask. GScr_EntSetFlag400 uses the same number for an unrelated bit in the
// entity flags.
constexpr uint32_t kClipMissileFlag = 0x400u;
constexpr int32_t kSightContents = 0x802011;
// Not a subset of the mask above: the two share only bit 0x1, and this one adds 0x800.
constexpr int32_t kSightContentsSolid = 0x801;
constexpr int32_t kHitLocationHead = 2;
// Mark values run from 0 to this number inclusive.
constexpr int32_t kMarkValueMax = 6;

// Null means the method should stop at once. The methods here add no script error of their own for
// it.
gentity* Self(uint32_t entityRef) { return G_EntityByNumberChecked(entityRef); }

// A player's entity flags live in its player state.
uint32_t* EntityFlags(gentity* ent) {
  // Hands out the address, so a change lands in the word that counts. For a player,
  // entityState.stateFlags is left alone by these switches.
  return ent->gameClient ? &ent->gameClient->playerState.entityFlags : &ent->entityState.stateFlags;
}

// Changes one bit and keeps the rest. Code-owned entities are accepted here; only showing, hiding
// and deleting refuse them.
void SetEntityFlag(uint32_t entityRef, uint32_t bit, bool on) {
  gentity* ent = Self(entityRef);
  if (!ent) return;
  uint32_t* flags = EntityFlags(ent);
  *flags = on ? (*flags | bit) : (*flags & ~bit);
}

// The classname is a string id. Zero means the entity has none, and then no name matches. The
// comparison is exact, including case.
bool HasClassname(const gentity* ent, const char* name) {
  return ent->classname && std::strcmp(ScrStr_ToText(ent->classname), name) == 0;
}

// Self when it has the classname, else a script error.
gentity* SelfOfClass(uint32_t entityRef, const char* name) {
  gentity* ent = Self(entityRef);
  if (!ent) return nullptr;
  if (HasClassname(ent, name)) return ent;
  Scr_RaiseError();
  return nullptr;
}

// A null classname accepts an entity of any class. gameFlags is a separate word from the one
// EntityFlags picks, and it sits on the entity itself for players too.
void SetGameFlagOfClass(uint32_t entityRef, const char* classname, uint32_t bit, bool on) {
  gentity* ent = classname ? SelfOfClass(entityRef, classname) : Self(entityRef);
  if (!ent) return;
  ent->gameFlags = on ? (ent->gameFlags | bit) : (ent->gameFlags & ~bit);
}

// The bit of a player argument.
bool ArgPlayerBit(int32_t i, uint32_t* bit) {
  gentity* player = G_EntityByNumberChecked(Scr_ArgEntityRef(i));
  if (!player) return false;
  // The number becomes a shift in a 32-bit mask, so 32 and above must be refused before the shift.
  // Player 5 gives 0x20 and player 31 gives 0x80000000. *bit is written only on success.
  const int32_t number = G_EntityNumber(player);
  if (!player->gameClient || number >= 32) {
    Scr_RaiseError();
    return false;
  }
  *bit = 1u << number;
  return true;
}

// Accepts 0 to kMarkValueMax. The value is stored even when it is refused, so callers must look at
// the result first.
bool ArgMarkValue(int32_t i, int32_t* value) {
  *value = Scr_ArgInt(i);
  if (*value < 0 || *value > kMarkValueMax) {
    Scr_RaiseError();
    return false;
  }
  return true;
}

// Callers run this before reading arguments, so a call with the wrong count changes no marks and
// adds no sound event.
bool ExactArgs(int32_t n) {
  if (Scr_ArgCount() == n) return true;
  Scr_RaiseError();
  return false;
}

const float* EntityPosition(const gentity* ent) {
  return ent->gameClient ? ent->gameClient->playerState.position : ent->world.origin;
}

// An alias that can be played: it exists and has a number (0 when refused by a script error).
int32_t ArgPlayableAlias(int32_t i) {
  const char* alias = Scr_ArgText(i);
  // The asset test comes first, so G_SoundAliasIndex is asked only about names that exist. Its 0
  // for an alias without an index falls into the same error as a missing asset.
  const int32_t index = DB_AssetExists(ASSET_TYPE_SOUND, alias) ? G_SoundAliasIndex(alias) : 0;
  if (index == 0) Scr_RaiseError();
  return index;
}

// Argument 0 is the point looked from or to, and argument 1 an optional entity to ignore. A failed
// self lookup gives 0, which the callers still return to the script.
float SightFraction(uint32_t entityRef, int32_t mask) {
  gentity* self = Self(entityRef);
  if (!self) return 0.0f;
  float point[3] = {};
  Scr_ArgVector(0, point);
  gentity* ignore = nullptr;
  // Leaving the argument out and passing undefined mean the same: nothing is ignored. The count is
  // tested first so that a missing argument is not asked for its type.
  if (Scr_ArgCount() > 1 && Scr_ArgType(1) != SCR_UNDEFINED) ignore = G_EntityByNumberChecked(Scr_ArgEntityRef(1));
  return G_DamageVisibility(self, ignore, point, -1.0f, nullptr, mask);
}

}  // namespace

// ---------------------------------------------------------------- flags

void GScr_EntClearFlag400(uint32_t entityRef) { SetEntityFlag(entityRef, 0x400u, false); }
void GScr_EntSetFlag400(uint32_t entityRef) { SetEntityFlag(entityRef, 0x400u, true); }
void GScr_EntSetFlag10(uint32_t entityRef) { SetEntityFlag(entityRef, 0x10u, true); }
void GScr_EntClearFlag10(uint32_t entityRef) { SetEntityFlag(entityRef, 0x10u, false); }
void GScr_EntSetFlag10000(uint32_t entityRef) { SetEntityFlag(entityRef, 0x10000u, true); }
void GScr_EntClearFlag10000(uint32_t entityRef) { SetEntityFlag(entityRef, 0x10000u, false); }

// Flips the bit on each call, so two calls restore the old state. The other flags stay as they
// are.
void GScr_EntToggleFlag2(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  if (ent) *EntityFlags(ent) ^= 0x2u;
}

void GScr_EntShowToAll(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  if (!ent) return;
  uint32_t* flags = EntityFlags(ent);
  // Refused before either the flag or the client mask is touched, so the two cannot end up
  // disagreeing.
  if (*flags & kEntityFlagCodeOwned) return Scr_RaiseError();
  *flags &= ~kEntityFlagHiddenFromAll;
  // Clears one bit per client, so any hiding from single clients recorded in this word is undone
  // as well.
  ent->hiddenFromClients[0] = 0;
}

void GScr_EntHideFromAll(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  if (!ent) return;
  uint32_t* flags = EntityFlags(ent);
  if (*flags & kEntityFlagCodeOwned) return Scr_RaiseError();
  *flags |= kEntityFlagHiddenFromAll;
  // All 32 client bits are set, which replaces whatever mixture of hidden and shown clients the
  // word held.
  ent->hiddenFromClients[0] = ~0u;
}

// The null classname makes this work on any entity, while the four switches below insist on a
// script model or a damage trigger.
void GScr_EntSetGameFlag2000000(uint32_t entityRef) { SetGameFlagOfClass(entityRef, nullptr, 0x2000000u, true); }
void GScr_ScriptModelSetFlag100000(uint32_t entityRef) { SetGameFlagOfClass(entityRef, "script_model", 0x100000u, true); }
void GScr_ScriptModelClearFlag100000(uint32_t entityRef) {
  SetGameFlagOfClass(entityRef, "script_model", 0x100000u, false);
}
void GScr_DamageTriggerSetFlag80(uint32_t entityRef) { SetGameFlagOfClass(entityRef, "trigger_damage", 0x80u, true); }
void GScr_DamageTriggerClearFlag80(uint32_t entityRef) {
  SetGameFlagOfClass(entityRef, "trigger_damage", 0x80u, false);
}

void GScr_TriggerSetTeam(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  if (!ent) return;
  // Only these two classes are accepted; any other trigger is a script error.
  if (!HasClassname(ent, "trigger_use") && !HasClassname(ent, "trigger_use_touch")) return Scr_RaiseError();
  const char* team = Scr_ArgText(0);
  // The names are matched exactly. "none" stores 0, and any other text is a script error that
  // leaves the previous team in place.
  if (std::strcmp(team, "allies") == 0) ent->useTeam = TEAM_ALLIES;
  else if (std::strcmp(team, "axis") == 0) ent->useTeam = TEAM_AXIS;
  else if (std::strcmp(team, "none") == 0) ent->useTeam = 0;
  else Scr_RaiseError();
}

// ---------------------------------------------------------------- per-client mark groups

void GScr_EntSetMaskGroupClient(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  // Expects the player, the mark value and an on/off number. The count is checked before the first
  // of them is read.
  if (!ent || !ExactArgs(3)) return;
  uint32_t bit;
  int32_t value;
  // The value is read only once the player is accepted, so a bad player leads to a single error.
  // No mark changes unless both pass.
  if (!ArgPlayerBit(0, &bit) || !ArgMarkValue(1, &value)) return;
  G_SetEntityMarks(ent, bit, value, Scr_ArgInt(2) != 0);
}

void GScr_EntSetMaskGroupClients(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  if (!ent || !ExactArgs(3)) return;
  // Unlike the single-client method, this takes a whole mask from argument 0, so one call can mark
  // several clients with the same value.
  const uint32_t mask = GScr_ArgClientMask(0);
  int32_t value;
  if (!ArgMarkValue(1, &value)) return;
  G_SetEntityMarks(ent, mask, value, Scr_ArgInt(2) != 0);
}

void GScr_EntSetMaskGroupAll(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  // There is no player argument here, so the value moves to argument 0 and the switch to argument
  // 1.
  if (!ent || !ExactArgs(2)) return;
  int32_t value;
  if (!ArgMarkValue(0, &value)) return;
  G_SetEntityMarks(ent, ~0u, value, Scr_ArgInt(1) != 0);
}

void GScr_EntRemoveMaskGroupClient(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  if (!ent || !ExactArgs(1)) return;
  uint32_t bit;
  // Takes no mark value: the call names only the clients to clear.
  if (ArgPlayerBit(0, &bit)) G_ClearEntityMarks(ent, bit);
}

void GScr_EntRemoveMaskGroupClients(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  if (!ent || !ExactArgs(1)) return;
  G_ClearEntityMarks(ent, GScr_ArgClientMask(0));
}

void GScr_EntRemoveMaskGroupAll(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  // Needs no arguments and does not check for extra ones, unlike the two removals above.
  if (ent) G_ClearEntityMarks(ent, ~0u);
}

// ---------------------------------------------------------------- life, damage and sight

void GScr_EntDelete(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  if (!ent) return;
  // Releasing the entity whose think is running would pull its record from under the frame.
  if (ent->gameClient || G_EntityNumber(ent) == level.currentEntityNum ||
      (ent->entityState.stateFlags & kEntityFlagCodeOwned))
    return Scr_RaiseError();
  // The notify goes out before the release, so that scripts waiting for "death" are told while the
  // entity still exists.
  G_NotifyByName(ent, "death", 0);
  G_ReleaseEntity(ent);
}

void GScr_EntGetOrigin(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  // Reads world.origin for players too, whereas damage directions use the player state's position
  // through EntityPosition.
  if (ent) Scr_ReturnVector(ent->world.origin);
}

void GScr_EntGetNumber(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  if (ent) Scr_ReturnInt(G_EntityNumber(ent));
}

void GScr_EntUseBy(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  if (!ent) return;
  gentity* activator = G_EntityByNumberChecked(Scr_ArgEntityRef(0));
  if (!activator) return;
  // The pushed activator is the one parameter that the count of 1 in the notify stands for, so the
  // two lines must stay together and in this order.
  G_ScriptPushEntity(activator);
  G_NotifyByName(ent, "trigger", 1);
  // The notify may have run scripts that released either entity.
  if (!ent->isLive || !activator->isLive) return;
  // The row is looked up after the notify, so it reflects any change the scripts made to the
  // entity. Rows without an onUse are skipped; the notify alone is then the whole effect.
  const EntityHandler& handler = g_entityHandlers[ent->handlerRow];
  if (handler.onUse) handler.onUse(ent, activator, activator);
}

void GScr_EntDoDamage(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  if (!ent) return;
  const int32_t n = Scr_ArgCount();
  // The arguments are damage and point, then optionally attacker, inflictor and means of death.
  if (n < 2 || n > 5) return Scr_RaiseError();
  const float damage = Scr_ArgFloat(0);
  float point[3] = {};
  Scr_ArgVector(1, point);
  // A NaN or infinite coordinate would spread into the direction computed below.
  for (float v : point)
    if (!std::isfinite(v)) return Scr_RaiseError();
  gentity* attacker = nullptr;
  gentity* inflictor = nullptr;
  // A missing or undefined attacker stays null and the damage goes on. One that is given but
  // cannot be resolved ends the call with no damage done. The inflictor follows the same rule.
  if (n > 2 && Scr_ArgType(2) != SCR_UNDEFINED && !(attacker = G_EntityByNumberChecked(Scr_ArgEntityRef(2)))) return;
  if (n > 3 && Scr_ArgType(3) != SCR_UNDEFINED && !(inflictor = G_EntityByNumberChecked(Scr_ArgEntityRef(3)))) return;
  const int32_t meansOfDeath = n > 4 ? G_MeansOfDeathFromScriptArg(4) : MOD_UNKNOWN;
  float dir[3];
  // The direction runs from the point towards the entity: a point at (0, 0, 0) and an entity at
  // (100, 0, 0) give (1, 0, 0). If the two coincide the length is 0 and a null direction is passed
  // on.
  Math_Vec3Sub(EntityPosition(ent), point, dir);
  const bool hasDir = Math_Vec3Normalize(dir) != 0.0f;
  // Must come before the cast below, since converting NaN or infinity to an integer is undefined.
  // The cast drops the fraction, so 12.9 deals 12.
  if (!std::isfinite(damage)) return Scr_RaiseError();
  G_DamageEntity(ent, inflictor, attacker, hasDir ? dir : nullptr, point, static_cast<int32_t>(damage), 0,
                 meansOfDeath, 0, false, kHitLocationHead, 0, 0, 0);
  // Says only that the damage call was reached, not how much damage was done.
  Scr_ReturnInt(1);
}

// The point and the ignored entity are read the same way by both sight methods; they differ only
// in the contents mask.
void GScr_EntSightFraction(uint32_t entityRef) { Scr_ReturnFloat(SightFraction(entityRef, kSightContents)); }
void GScr_EntSightFractionSolid(uint32_t entityRef) { Scr_ReturnFloat(SightFraction(entityRef, kSightContentsSolid)); }

// ---------------------------------------------------------------- missiles

void GScr_MissileDetonate(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  if (!ent) return;
  // A weapon whose low byte is 0 is refused before its type is looked up.
  const uint32_t weapon = ent->entityState.weapon;
  const bool alternate = ent->entityState.weaponAlternate != 0;
  if (ent->entityState.kind != ET_MISSILE || (weapon & 0xFF) == 0 ||
      BG_GetWeaponType(weapon, alternate) != WEAPTYPE_GRENADE)
    return Scr_RaiseError();
  // Three cases: with no argument the missile keeps its present parent, with undefined the world
  // becomes the parent, and otherwise the given player or agent does.
  if (Scr_ArgCount() > 0) {
    gentity* attacker = &g_entities[WorldEntityNumber];
    if (Scr_ArgType(0) != SCR_UNDEFINED) {
      attacker = G_EntityByNumberChecked(Scr_ArgEntityRef(0));
      if (!attacker) return;
      // Only players and agents can take the credit. The refusal comes before the handle is set,
      // so the missile keeps its old parent and does not explode.
      if (!attacker->gameClient && !attacker->agentRec) return Scr_RaiseError();
    }
    // The missile's parent: the blast credits it and notifies it.
    EntHandle_Set(&ent->sourceEntity, attacker);
  }
  // Runs the explosion directly within this script call, so the parent has to be in place by now.
  G_ExplodeMissileThink(ent);
}

void GScr_MissileSetClipFlag400(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  if (!ent) return;
  if (ent->entityState.kind != ET_MISSILE || Scr_ArgCount() > 1) return Scr_RaiseError();
  // Only an explicit 0 clears the flag. Calling with no argument sets it, as does any other
  // number.
  if (Scr_ArgCount() == 1 && Scr_ArgInt(0) == 0) ent->moveClipMask &= ~kClipMissileFlag;
  else ent->moveClipMask |= kClipMissileFlag;
}

// ---------------------------------------------------------------- sounds and ownership

void GScr_EntStopSounds(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  if (!ent) return;
  // Kinds from ET_EVENTS upwards are event entities, which cannot take a further event here.
  if (ent->entityState.kind >= ET_EVENTS) return Scr_RaiseError();
  // Cleared before the event is added, because the stop request travels to the clients on this
  // entity. The cast keeps the inverted mask within the byte-wide field.
  ent->world.serverFlags &= static_cast<uint8_t>(~LINKF_NEVER_SENT);
  G_AddEntityEvent(ent, EV_STOPSOUNDS, 0);
}

void GScr_EntPlaySound(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  if (!ent || !ExactArgs(1)) return;
  const int32_t index = ArgPlayableAlias(0);
  // Index 0 means ArgPlayableAlias has already raised the error, so nothing more is raised here.
  if (index) G_AddEntityEvent(ent, EV_SOUND_ALIAS, index);
}

void GScr_EntPlaySoundAtOrigin(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  if (!ent) return;
  // The alias plays before a wrong argument count is refused.
  G_PlaySoundAtPosition(ent->world.origin, Scr_ArgText(0));
  ExactArgs(1);
}

void GScr_EntSetOwner(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  if (!ent) return;
  if (ent->gameClient) return Scr_RaiseError();
  // Undefined is the way to remove an owner; it is handled before the entity test below, which
  // would refuse it.
  if (Scr_ArgType(0) == SCR_UNDEFINED) return EntHandle_Set(&ent->ownerHandle, nullptr);
  // The kind is tested only once the argument is known to be an object, and the entity reference
  // is read only after both tests pass.
  if (Scr_ArgType(0) != SCR_OBJECT || Scr_ArgObjectKind(0) != SCR_KIND_ENTITY) return Scr_RaiseError();
  gentity* owner = G_EntityByNumberChecked(Scr_ArgEntityRef(0));
  if (owner) EntHandle_Set(&ent->ownerHandle, owner);
}

// ---------------------------------------------------------------- scriptables

void GScr_EntSetScriptableOwner(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  if (!ent) return;
  uint32_t index = 0;
  // The scriptable is found by entity number. An entity without one is an error, raised before the
  // owner argument is read.
  if (!G_ScriptableForEntity(G_EntityNumber(ent), &index)) return Scr_RaiseError();
  gentity* owner = G_EntityByNumberChecked(Scr_ArgEntityRef(0));
  // This owner belongs to the scriptable and is separate from the ownerHandle that
  // GScr_EntSetOwner sets.
  if (owner) G_SetScriptableOwner(static_cast<int32_t>(index), owner);
}

void GScr_EntSetScriptablePartState(uint32_t entityRef) {
  gentity* ent = Self(entityRef);
  if (!ent) return;
  const ScrStringId part = Scr_ArgStringId(0);
  const ScrStringId state = Scr_ArgStringId(1);
  // Each name must be a nonzero id with at least one character. The ids are tested first, so id 0
  // is never turned into text.
  if (!part || !state || !*ScrStr_ToText(part) || !*ScrStr_ToText(state)) return Scr_RaiseError();
  uint32_t index = 0;
  if (!G_ScriptableForEntity(G_EntityNumber(ent), &index)) return Scr_RaiseError();
  if (G_SetScriptablePartState(ent, part, state)) return;
  // A nonzero third argument lets the script try a part or state that may not exist: the failure
  // then passes silently. It does not excuse empty names or an entity without a scriptable, which
  // are refused above.
  if (Scr_ArgCount() > 2 && Scr_ArgInt(2) != 0) return;
  Scr_RaiseError();
}

// ---------------------------------------------------------------- retired methods

void GScr_EntStubErrorA(uint32_t) { Scr_RaiseError(); }
// Keeps the signature of an entity method but ignores the entity: every call is a script error.
void GScr_EntStubErrorB(uint32_t) { Scr_RaiseError(); }
