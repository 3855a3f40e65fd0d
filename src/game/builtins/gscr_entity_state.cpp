// Entity state builtins: contents and solidity, use hints, entity-state flag bits, the loop
// sound, a vehicle's collision cylinder, a script mover's reference entity, a primary light's
// value and the target of a guided missile.
#include <bit>
#include <cmath>
#include <cstdint>
#include <strings.h>

#include "core/math.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_entity_state.h"
#include "game/builtins/gscr_handlers.h"
#include "game/builtins/gscr_mover.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_script_messages.h"
#include "game/world/g_scriptable.h"
#include "game/world/g_triggers.h"
#include "game/world/missiles/g_missile.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"
#include "server/sv_world.h"

namespace {

constexpr int32_t kUsableContents = 0x200000;
constexpr uint32_t kStateFlag14 = 0x4000;
constexpr uint32_t kStateFlag24 = 0x1000000;
constexpr uint32_t kStateFlag29 = 0x20000000;
constexpr int32_t kHintTypeWord = ES_MOVER_HINT_TYPE_WORD;
constexpr int32_t kHintStringWord = ES_MOVER_HINT_STRING_WORD;
// typeWords begins at word 21 of the entity state, so word 22 is index 22 - 21 = 1. The light's
// value and the missile's flight mode share that index, and the entity's kind decides which of
// them it holds. The kind must therefore be checked before the word is read or written.
constexpr int32_t kLightValueWord = 22 - 21;
constexpr int32_t kFlightModeWord = 22 - 21;
constexpr int32_t kMissileFlag100 = 0x100;

// Names are compared as string ids, not as text. An id of 0 means the entity has no such name, and
// it matches nothing.
bool IsClass(ScrStringId field, const char* name) { return field && field == G_ScrConstString(name); }

bool IsUseTrigger(const gentity* ent) {
  return IsClass(ent->code_classname, "trigger_use") || IsClass(ent->code_classname, "trigger_use_touch");
}

// Each builtin here that changes the contents or the collision box calls this after the change, so
// that the world does not go on using the old values.
void Link(gentity* ent) { SV_LinkWorldEntity(&ent->world); }

// The arguments joined into one text, as messages are.
void JoinedArgs(char* out, size_t size) { G_BuildMessageFromScriptArgs(0, Scr_ArgCount() - 1, out, size); }

// A rocket that scripts may steer: a missile named "rocket" whose weapon is no grenade.
gentity* GuidedRocket(uint32_t entityRef) {
  // A null result tells the caller to stop without changing anything. For a wrong kind, a wrong
  // class or a grenade weapon the script error has been raised by then, so the caller must not
  // raise another.
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return nullptr;
  if (ent->entityState.kind != ET_MISSILE || !IsClass(ent->code_classname, "rocket") ||
      BG_GetWeaponClass(ent->entityState.weapon, ent->entityState.weaponAlternate != 0) == WEAPCLASS_GRENADE) {
    Scr_RaiseError();
    return nullptr;
  }
  return ent;
}

// Wider than GuidedRocket: an entity of the missile kind passes whatever its class name or weapon,
// grenades included. Its callers only switch a flag bit and need no target.
gentity* Missile(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return nullptr;
  if (ent->entityState.kind != ET_MISSILE) {
    Scr_RaiseError();
    return nullptr;
  }
  return ent;
}

void SetGuidedMissileDirect(uint32_t entityRef, int32_t direct) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return;
  // The flight mode can be chosen only while MISSILE_HAS_TARGET is set. The two target setters
  // below set that flag and GScr_MissileClearTarget takes it away, so a script has to give the
  // target before the mode.
  if (ent->entityState.kind != ET_MISSILE || !IsClass(ent->classname, "rocket") ||
      BG_GetWeaponClass(ent->entityState.weapon, ent->entityState.weaponAlternate != 0) == WEAPCLASS_GRENADE ||
      !(G_Missile(ent)->flags & MISSILE_HAS_TARGET))
    return Scr_RaiseError();
  ent->entityState.typeWords[kFlightModeWord] = direct;
}

}  // namespace

bool G_EntityUseOnlyWhenLookedAt(const gentity* ent) {
  // The class is tested first because kindData means different things for different kinds; a
  // missile, for example, keeps its target handle there. GScr_TriggerRequireLookAt makes the same
  // test before it writes the word.
  return IsUseTrigger(ent) && ent->kindData.words[TRIGGER_WORD_LOOK_AT] != 0;
}

void GScr_EntitySetContents(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return;
  const int32_t contents = Scr_ArgInt(0);
  // The whole mask is replaced, not single bits. The old mask is taken before the write and
  // returned, so a script can put it back later.
  const int32_t previous = ent->world.contents;
  ent->world.contents = contents;
  Link(ent);
  Scr_ReturnInt(previous);
}

void GScr_EntityMakeSolid(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return;
  const int32_t kind = ent->entityState.kind;
  // Players and agents are refused before anything changes. For a vehicle, spawn flag 1 goes along
  // with the contents bit, and GScr_EntityMakeNotSolid takes both off again.
  if (kind == ET_PLAYER || kind == ET_AGENT) return Scr_RaiseError();
  if (ent->vehicleInstance) ent->spawnflags |= 1;
  ent->world.contents |= kUsableContents;
  // A hint type of 0 becomes 1, the number GScr_EntitySetHintType stores for HINT_NOICON. A type
  // chosen earlier is kept, -1 included, and GScr_EntityMakeNotSolid leaves the type in place.
  if (ent->entityState.typeWords[kHintTypeWord] == 0) ent->entityState.typeWords[kHintTypeWord] = 1;
  Link(ent);
}

void GScr_EntityMakeNotSolid(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return;
  if (ent->vehicleInstance) ent->spawnflags &= ~1;
  ent->world.contents &= ~kUsableContents;
  Link(ent);
}

void GScr_EntitySetHintType(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return;
  const int32_t kind = ent->entityState.kind;
  if (kind == ET_MISSILE || kind == ET_PLAYER || kind == ET_AGENT) return Scr_RaiseError();
  const char* name = Scr_ArgText(0);
  if (!name) return Scr_RaiseError();
  // HINT_INHERIT is only for use triggers and is stored as -1. On another entity the name goes on
  // to the table below, matches nothing there and ends in a script error.
  if (IsUseTrigger(ent) && !strcasecmp(name, "HINT_INHERIT")) {
    ent->entityState.typeWords[kHintTypeWord] = -1;
    return;
  }
  // The order fixes the stored number, which is the index plus one because 0 stands for no type
  // yet: HINT_HEALTH at index 2 is stored as 3. Moving an entry would change the meaning of the
  // numbers other code reads.
  static const char* const kHints[] = {"HINT_NOICON", "HINT_ACTIVATE", "HINT_HEALTH", "HINT_FRIENDLY"};
  for (int32_t i = 0; i < 4; ++i) {
    if (!strcasecmp(name, kHints[i])) {
      ent->entityState.typeWords[kHintTypeWord] = i + 1;
      return;
    }
  }
  Scr_RaiseError();
}

void GScr_EntitySetHintString(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return;
  const int32_t kind = ent->entityState.kind;
  if (!IsUseTrigger(ent) && kind != ET_TURRET && kind != ET_SCRIPTMOVER) return Scr_RaiseError();
  // An empty string as first argument clears the hint at once, and no text is joined or looked up.
  // The type is tested first, so the first character is read only from a plain string.
  if (Scr_ArgType(0) == SCR_STRING && Scr_ArgText(0)[0] == 0) {
    ent->entityState.typeWords[kHintStringWord] = 0;
    return;
  }
  char text[1024];
  JoinedArgs(text, sizeof(text));
  ent->entityState.typeWords[kHintStringWord] = G_HintStringIndex(text) & 0xFF;
}

void GScr_PlayerForceHintString(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return;
  if (!ent->gameClient) return Scr_RaiseError();
  char text[1024];
  JoinedArgs(text, sizeof(text));
  const int32_t index = G_HintStringIndex(text);
  // Without an index nothing is written, so a hint forced earlier stays as it was.
  if (!index) return;
  ent->gameClient->frame.forcedHintType = 1;
  ent->gameClient->frame.forcedHintString = static_cast<float>(index);
}

void GScr_TriggerRequireLookAt(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return;
  if (!IsUseTrigger(ent)) return Scr_RaiseError();
  ent->kindData.words[TRIGGER_WORD_LOOK_AT] = 1;
}

void GScr_EntitySetStateFlag24(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return;
  // A client's bit is kept in its player state, that of other entities in the entity state.
  // GScr_EntityClearStateFlag24 has to make the same choice, or it would clear a word that was
  // never set.
  if (ent->gameClient)
    ent->gameClient->playerState.entityFlags |= kStateFlag24;
  else
    ent->entityState.stateFlags |= kStateFlag24;
}

void GScr_EntityClearStateFlag24(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return;
  if (ent->gameClient)
    ent->gameClient->playerState.entityFlags &= ~kStateFlag24;
  else
    ent->entityState.stateFlags &= ~kStateFlag24;
}

void GScr_EntitySetStateFlag29(uint32_t entityRef) {
  if (gentity* ent = G_EntityByNumberChecked(entityRef)) ent->entityState.stateFlags |= kStateFlag29;
}

namespace {
gentity* VehicleLike(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return nullptr;
  const int32_t kind = ent->entityState.kind;
  // Besides helicopters and vehicles, an entity of another kind passes if its world shape is
  // inline. The error is raised only when all three tests fail.
  if (kind != ET_HELICOPTER && kind != ET_VEHICLE && ent->world.shape != WORLD_SHAPE_INLINE) {
    Scr_RaiseError();
    return nullptr;
  }
  return ent;
}
}  // namespace

void GScr_VehicleSetStateFlag14(uint32_t entityRef) {
  if (gentity* ent = VehicleLike(entityRef)) ent->entityState.stateFlags |= kStateFlag14;
}

void GScr_VehicleClearStateFlag14(uint32_t entityRef) {
  if (gentity* ent = VehicleLike(entityRef)) ent->entityState.stateFlags &= ~kStateFlag14;
}

void GScr_EntityStopLoopSound(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return;
  // The never-sent flag is cleared on stopping as well as on starting a sound; stopping does not
  // bring back a flag that GScr_EntPlayLoopSound took off. The cast is there because ~ works on an
  // int.
  ent->world.serverFlags &= static_cast<uint8_t>(~LINKF_NEVER_SENT);
  ent->entityState.typeWords[ES_LOOP_SOUND_WORD] = 0;
}

// Only a looping sound the level registered plays; any other name changes nothing.
void GScr_EntPlayLoopSound(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return;
  const int32_t index = G_LoopingSoundIndex(Scr_ArgText(0));
  if (index == 0) return;
  ent->world.serverFlags &= static_cast<uint8_t>(~LINKF_NEVER_SENT);
  ent->entityState.typeWords[ES_LOOP_SOUND_WORD] = index;
}

void GScr_VehicleSetCollisionCylinder(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return;
  if (!ent->vehicleInstance || Scr_ArgCount() < 3) return Scr_RaiseError();
  const float radius = Scr_ArgFloat(0), centre = Scr_ArgFloat(1), half = Scr_ArgFloat(2);
  // All three numbers are checked before the radius or the box is touched, so a NaN or an infinity
  // leaves both as they were.
  if (!std::isfinite(radius) || !std::isfinite(centre) || !std::isfinite(half)) return Scr_RaiseError();
  G_SetVehicleCollisionRadius(ent, radius);
  // The box is a midpoint followed by half sizes. Radius 60, centre 40 and half 40 give x and y
  // from -60 to 60 and z from 0 to 80, relative to the entity.
  ent->world.box = Bounds{{0.0f, 0.0f, centre}, {radius, radius, half}};
  Link(ent);
}

void GScr_EntityAssignToMover(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return;
  gentity* mover = G_ScriptArgEntity(0);
  if (!mover) return;
  // The mover is the argument, and the entity the builtin is called on becomes its reference. A
  // mover whose scriptable index word is not 0 is refused.
  if (mover->entityState.kind != ET_SCRIPTMOVER || mover->entityState.typeWords[ES_WORD_SCRIPTABLE_INDEX - 21] != 0)
    return Scr_RaiseError();
  mover->entityState.typeWords[ES_MOVER_GROUND_WORD] = G_EntityNumber(ent);
}

void GScr_LightGetValue(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return;
  if (ent->entityState.kind != ET_PRIMARY_LIGHT) return Scr_RaiseError();
  // The integer word holds the bits of the float, not its rounded value: 1.0 is kept as
  // 0x3F800000. GScr_LightSetValue writes the same form, so both sides must use bit_cast.
  Scr_ReturnFloat(std::bit_cast<float>(ent->entityState.typeWords[kLightValueWord]));
}

void GScr_LightSetValue(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return;
  if (ent->entityState.kind != ET_PRIMARY_LIGHT) return Scr_RaiseError();
  float value = Scr_ArgFloat(0);
  // The comparison is negated so that NaN fails it as well. A value just under zero is let through
  // and then becomes 0: -0.0005 is stored as 0, while -0.01 raises an error.
  if (!(value >= -0.001f) || !std::isfinite(value)) return Scr_RaiseError();
  if (value <= 0.0f) value = 0.0f;
  ent->entityState.typeWords[kLightValueWord] = std::bit_cast<int32_t>(value);
}

void GScr_EntityHasPhysicsTrajectory(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return;
  const int32_t type = ent->entityState.positionTrajectory.type;
  Scr_ReturnInt(type == 11 || type == 12 || type == 13 ? 1 : 0);
}

void GScr_MissileSetTargetEntity(uint32_t entityRef) {
  gentity* ent = GuidedRocket(entityRef);
  if (!ent) return;
  gentity* target = G_ScriptArgEntity(0);
  if (!target) return;
  float offset[3] = {0.0f, 0.0f, 0.0f};
  if (Scr_ArgCount() > 1) Scr_ArgVector(1, offset);
  MissileEntity* m = G_Missile(ent);
  // Flags left by an earlier target are cleared before the new ones are set, so a rocket whose
  // guidance had ended, or that had a target ahead, starts afresh with this entity.
  m->flags &= ~(MISSILE_TARGET_AHEAD | MISSILE_GUIDANCE_ENDED);
  m->flags |= MISSILE_HAS_TARGET | MISSILE_TARGET_ENTITY;
  EntHandle_Set(&ent->kindData.target, target);
  // targetPosition starts at the entity's present origin, while the handle keeps hold of the
  // entity itself. Without a second argument the offset is zero.
  Math_Vec3Copy(target->world.origin, m->targetPosition);
  Math_Vec3Copy(offset, m->targetOffset);
}

void GScr_MissileSetTargetPosition(uint32_t entityRef) {
  gentity* ent = GuidedRocket(entityRef);
  if (!ent) return;
  float position[3];
  // The type is checked before the rocket is changed, so a wrong argument leaves the earlier
  // target in force.
  if (Scr_ArgType(0) != SCR_VECTOR) return Scr_RaiseError();
  Scr_ArgVector(0, position);
  MissileEntity* m = G_Missile(ent);
  m->flags &= ~(MISSILE_TARGET_ENTITY | MISSILE_TARGET_AHEAD | MISSILE_GUIDANCE_ENDED);
  m->flags |= MISSILE_HAS_TARGET;
  // A fixed point and an entity exclude each other: the handle and the offset of an earlier target
  // entity are emptied together with its flag.
  EntHandle_Set(&ent->kindData.target, nullptr);
  Math_Vec3Set(m->targetOffset, 0.0f, 0.0f, 0.0f);
  Math_Vec3Copy(position, m->targetPosition);
}

void GScr_MissileClearTarget(uint32_t entityRef) {
  gentity* ent = GuidedRocket(entityRef);
  if (!ent) return;
  MissileEntity* m = G_Missile(ent);
  m->flags &= ~(MISSILE_HAS_TARGET | MISSILE_TARGET_ENTITY | MISSILE_GUIDANCE_ENDED);
  EntHandle_Set(&ent->kindData.target, nullptr);
  Math_Vec3Set(m->targetOffset, 0.0f, 0.0f, 0.0f);
  Math_Vec3Set(m->targetPosition, 0.0f, 0.0f, 0.0f);
}

void GScr_MissileSetFlyDirect(uint32_t entityRef) { SetGuidedMissileDirect(entityRef, 1); }
void GScr_MissileSetFlyDefault(uint32_t entityRef) { SetGuidedMissileDirect(entityRef, 0); }

void GScr_MissileClearFlag100(uint32_t entityRef) {
  if (gentity* ent = Missile(entityRef)) G_Missile(ent)->flags &= ~kMissileFlag100;
}

void GScr_MissileSetFlag100(uint32_t entityRef) {
  if (gentity* ent = Missile(entityRef)) G_Missile(ent)->flags |= kMissileFlag100;
}
