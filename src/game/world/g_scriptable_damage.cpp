// Scriptable part states: damage with overflow into the next states, forced states, the server
// events a state runs on entry, its timers, and the script notifies of hits and changes.
#include <cstring>

#include "ai/nav/bad_place.h"
#include "core/error.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_random.h"
#include "game/shared/weapons/bg_weapon_damage.h"
#include "game/shared/weapons/bg_weapon_projectile.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "ai/bots/bot_map_marks.h"
#include "game/world/g_damage.h"
#include "game/world/g_radius_damage.h"
#include "game/world/g_weapon_names.h"
#include "vehicles/veh_weapons.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_scriptable.h"
#include "script/scr_vm.h"

namespace {

// True for the explosive kinds, which Scriptable_ApplyDamage spreads over every part of the
// instance. Any other kind goes to one hit part and is shared through the base.
bool IsAllPartsMeansOfDeath(int32_t mod) {
  return mod == MOD_EXPLOSIVE_BULLET || mod == MOD_GRENADE || mod == MOD_GRENADE_SPLASH || mod == MOD_PROJECTILE ||
         mod == MOD_PROJECTILE_SPLASH || mod == MOD_EXPLOSIVE;
}

// The int the event keeps at a runtime-data offset; null when the definition's offset lies
// outside its runtime data, so a damaged asset cannot reach past the buffer.
int32_t* RuntimeInt(ScriptableInstance* in, uint32_t offset) {
  // The whole int has to fit. With 8 bytes of runtime data, offset 4 passes and offset 5 gives
  // null, so callers must test the pointer before reading or writing.
  if (offset + sizeof(int32_t) > in->def->collision57) return nullptr;
  return Scriptable_GetRuntimeData(in, static_cast<int32_t>(offset));
}

// Copies the bytes instead of dereferencing, so the read doesn't depend on how the offset is
// aligned inside the runtime buffer. WriteInt is its counterpart.
int32_t ReadInt(const int32_t* at) {
  int32_t v;
  std::memcpy(&v, at, sizeof(v));
  return v;
}
void WriteInt(int32_t* at, int32_t v) { std::memcpy(at, &v, sizeof(v)); }

// Null when the instance's entity number lies outside the entity table. DamageNotify and
// KeepEarliestThink both test for this.
gentity* EntityOf(const ScriptableInstance* in) {
  return in->entityNumber < ENTITY_COUNT ? &g_entities[in->entityNumber] : nullptr;
}

// A think time only moves earlier.
void KeepEarliestThink(gentity* ent, int32_t t) {
  // A nextThinkTime of 0 counts as not set, so any time replaces it. With 5000 already set, 4200
  // moves it forward, while 6000 leaves it alone.
  if (ent && (ent->nextThinkTime == 0 || ent->nextThinkTime >= t)) ent->nextThinkTime = t;
}

// Looks the state up at the moment of the call. The result therefore changes as soon as the part's
// state number is written, which is why LeaveState has to run before that write and EnterState
// after it.
const ScriptableStateDef* StateOf(const ScriptablePartContext* c) {
  return Scriptable_GetCurrentState(c->instance, c->part);
}

// The byte after a periodic-damage event's due time: its bad place's index + 1 (0 none).
uint8_t* BadPlaceByte(ScriptableInstance* in, const ScriptableEventDef& ev) {
  // The due time takes four bytes, so the marker is the fifth. It is a single byte, so comparing
  // its own offset with the runtime size is enough.
  const uint32_t at = ev.data.periodicDamage.dueOffset + 4u;
  return at < in->def->collision57 ? in->runtimeData + at : nullptr;
}

// Covers a full circle around the instance and records the new bad place in the event's marker
// byte, so that LeaveState can find it again. If there is no room for the marker, no bad place is
// made; if adding fails, the marker becomes 0.
void AddBadPlace(const ScriptableEventDef& ev, const ScriptablePartContext* c) {
  uint8_t* slot = BadPlaceByte(c->instance, ev);
  if (!slot) return;
  BadPlaceArc arc{};
  for (int32_t i = 0; i < 3; ++i) arc.origin[i] = c->instance->origin[i];
  arc.radius = ev.data.periodicDamage.badPlaceRadius;
  arc.halfHeight = 32.0f;  // 64 high, centred on the instance
  arc.yawStart = 0.0f;
  arc.yawEnd = 360.0f;
  int32_t index = -1;
  *slot = BadPlace_AddArcWithIndex(0, 0, 6, BAD_PLACE_FILTER_OWNED, &arc, &index) && index >= 0
              ? static_cast<uint8_t>(index + 1)
              : 0;
}

// Deletes the bad places that the current state's periodic-damage events put down. It must run
// while the part still holds the old state number; called later, it would search the new state's
// events and leave the old places standing.
void LeaveState(const ScriptablePartContext* c) {
  const ScriptableStateDef* state = StateOf(c);
  for (int32_t e = 0; e < state->eventCount; ++e) {
    const ScriptableEventDef& ev = state->events[e];
    if (ev.kind != SCRIPTABLE_EVENT_PERIODIC_DAMAGE || !ev.data.periodicDamage.badPlaceRadius) continue;
    uint8_t* slot = BadPlaceByte(c->instance, ev);
    // A marker of 0 means this event has no bad place. The marker is cleared after deletion, so a
    // second pass can't delete an index that may since belong to another place.
    if (!slot || !*slot) continue;
    // The stored value is one above the index: marker 1 deletes index 0.
    BadPlace_DeleteByIndex(*slot - 1);
    *slot = 0;
  }
}

// Runs the events of the state the part has just been given, so state and health must be written
// first. The seed mixes instance index and level time, so two instances that change in the same
// frame start from different seeds.
void EnterState(const ScriptablePartContext* c) {
  uint32_t seed = static_cast<uint32_t>(c->index + level.time);
  BG_RandomStep(&seed);
  G_RunScriptableStateEvents(c, seed);
}

// Pushes exactly one value on either path, undefined when there is no weapon or no name. The
// notifies rely on this, because they pass a fixed argument count.
void PushWeaponName(uint32_t weapon) {
  char name[1024];
  if ((weapon & 0xFF) == 0 || !BG_GetWeaponName(weapon, name, sizeof(name)) || !name[0]) Scr_ReturnUndefined();
  else Scr_ReturnText(name);
}

// Sends "state_changed" with six values, and "death" with three. Each count has to match the
// pushes before it, so an added or removed push needs its count changed too.
void NotifyStateChanged(ScriptableInstance* in, gentity* ent, gentity* attacker, int32_t oldState, int32_t newState,
                        uint32_t weapon, int32_t mod) {
  PushWeaponName(weapon);
  Scr_ReturnStringId(G_MeansOfDeathName(mod));
  G_ScriptPushEntityOrUndefined(attacker);
  const ScriptablePartDef* base = &in->def->parts[0];
  // The name comes from the base part's present state, whichever part was hit. A state without a
  // name pushes undefined, which keeps the count at six.
  const ScrStringId baseName = base->states[in->partStates[0].state].name;
  if (baseName) Scr_ReturnStringId(baseName);
  else Scr_ReturnUndefined();
  Scr_ReturnInt(newState);
  Scr_ReturnInt(oldState);
  g_damageScriptCalls.notifyEntity(ent, ScrStr_FromTextUser1("state_changed"), 6);
  if (newState + 1 >= base->stateCount) {
    PushWeaponName(weapon);
    Scr_ReturnStringId(G_MeansOfDeathName(mod));
    G_ScriptPushEntityOrUndefined(attacker);
    g_damageScriptCalls.notifyEntity(ent, ScrStr_FromTextUser1("death"), 3);
  }
}

// Tells script about damage to a part, and about the state change when old and new state differ.
// Instances without a targetname or an entity stay silent.
void DamageNotify(const ScriptablePartContext* c, int32_t amount, int32_t oldState, int32_t newState) {
  ScriptableInstance* in = c->instance;
  gentity* ent = EntityOf(in);
  if (!in->targetname || !ent) return;
  const ScriptableDamage* d = c->damage;
  if (d) {
    // An attacker number outside the entity table becomes null here instead of indexing past the
    // table.
    gentity* attacker = d->attacker >= 0 && d->attacker < ENTITY_COUNT ? &g_entities[d->attacker] : nullptr;
    float dir[3];
    // Undoes the subtraction in G_DamageScriptable, which stored the source as point minus
    // direction. For radius damage the source is the blast origin, so this is the vector from the
    // blast to the hit point.
    for (int32_t i = 0; i < 3; ++i) dir[i] = d->point[i] - d->sourcePoint[i];
    G_NotifyDamage(ScrStr_FromTextUser1("damage"), ent, attacker, dir, d->point, amount, d->meansOfDeath, d->word1,
                   d->word2, d->hitTag, d->weapon, d->alternate);
    if (oldState != newState) NotifyStateChanged(in, ent, attacker, oldState, newState, d->weapon, d->meansOfDeath);
    return;
  }
  // Damage with no hit record behind it, such as a periodic tick run without one, names the entity
  // as its own attacker, with no direction, weapon or means of death.
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  G_NotifyDamage(ScrStr_FromTextUser1("damage"), ent, ent, zero, in->origin, amount, 0, 0, 0, 0, 0, false);
  if (oldState != newState) NotifyStateChanged(in, ent, ent, oldState, newState, 0, 0);
}

// A hit carries kind bits and source bits, and the state must accept at least one of each. A
// bullet from a player is refused by a state that takes bullets but lacks the player source bit.
bool Accepts(const ScriptableStateDef* state, uint32_t k) {
  return (k & state->damageMask & SCRIPTABLE_DAMAGE_KIND_MASK) && (k & state->damageMask & SCRIPTABLE_DAMAGE_SOURCE_MASK);
}

uint32_t SourceBit(const ScriptableDamage* d) {
  // The one source bit a hit carries: a player slot, another player or agent entity, anything else.
  if (d->attacker >= 0 && d->attacker < ENTITY_CLIENT_COUNT) return 0x08;
  if (d->attacker >= 0 && d->attacker < ENTITY_COUNT) {
    // The entity is read only after the range test above, so a negative or too large attacker
    // number falls through to 0x20.
    const int32_t kind = g_entities[d->attacker].entityState.kind;
    if (kind == ET_PLAYER || kind == ET_AGENT) return 0x10;
  }
  return 0x20;
}

// Scales the hit for one part, truncates it and raises it to at least 1. Damage 30 at a share of
// 128 is 30 * 128 / 255 = 15.06, so 15; damage 1 at the same share would be 0 and becomes 1.
bool DamagePartScaled(ScriptableInstance* in, int32_t index, const ScriptableDamage* d, int32_t part, float f) {
  int32_t amount = static_cast<int32_t>(static_cast<float>(d->damage) * f);
  if (amount < 1) amount = 1;
  // Everything that isn't melee counts as a bullet here, since Scriptable_ApplyDamage has already
  // taken out the explosive kinds.
  const uint32_t kind = d->meansOfDeath == MOD_MELEE ? SCRIPTABLE_DAMAGE_MELEE : SCRIPTABLE_DAMAGE_BULLET;
  ScriptablePartContext c{index, in, part, d};
  return Scriptable_DamagePart(&c, kind | SourceBit(d), amount);
}

// Finds the part whose current state carries the hit tag. No tag, a single part or no match all
// fall back to part 0, the base.
int32_t FindHitPart(const ScriptableInstance* in, const ScriptableDamage* d) {
  if (!d->hitTag || in->def->partCount == 1) return 0;
  const char* tag = ScrStr_ToText(d->hitTag);
  // These two tags mean the base, and are tested before the search so that another part carrying
  // the same tag can't claim the hit.
  if (tag && (std::strcmp(tag, "tag_body") == 0 || std::strcmp(tag, "body_animate_jnt") == 0)) return 0;
  // Tags belong to states, not parts, so the same tag can lead to a different part after a state
  // change. The lowest part number wins a tie.
  for (int32_t p = 0; p < in->def->partCount; ++p)
    if (Scriptable_GetCurrentState(in, p)->tag == d->hitTag) return p;
  return 0;
}

// Sets the first tick one full interval after now, so entering the state does no periodic damage
// at once. The time is returned even when the runtime data has no slot for it.
int32_t StartPeriodicTimer(const ScriptableEventDef* ev, const ScriptablePartContext* c, int32_t now) {
  int32_t* due = RuntimeInt(c->instance, ev->data.periodicDamage.dueOffset);
  const int32_t t = now + ev->data.periodicDamage.intervalMs;
  if (due) WriteInt(due, t);
  return t;
}

// True when the timer fired and the state changed; next gets the part's next due time.
bool CheckPeriodicDamage(const ScriptableEventDef* ev, const ScriptablePartContext* c, int32_t* next) {
  int32_t* due = RuntimeInt(c->instance, ev->data.periodicDamage.dueOffset);
  if (!due) return false;
  bool changed = false;
  if (level.time >= ReadInt(due)) {
    // Advances from the old due time, not from the current time, so late checks don't stretch the
    // rhythm: due 1000, interval 500, checked at 1030 gives 1500. It is written before the damage,
    // because the damage may enter a new state that starts its own timers in the runtime data.
    WriteInt(due, ReadInt(due) + ev->data.periodicDamage.intervalMs);
    // 63 sets the low six bits, which include all three source bits, so the tick isn't refused for
    // where it came from.
    changed = Scriptable_DamagePart(c, 63, ev->data.periodicDamage.damage);
  }
  *next = ReadInt(due);
  return changed;
}

bool CheckTimedTransition(const ScriptableEventDef* ev, const ScriptablePartContext* c, int32_t* next) {
  ScriptableInstance* in = c->instance;
  const ScriptablePartDef* part = &in->def->parts[c->part];
  int32_t* due = RuntimeInt(in, ev->data.timedTransition.dueOffset);
  int32_t* lateness = RuntimeInt(in, part->latenessOffset);
  int32_t* earliest = RuntimeInt(in, part->earliestOffset);
  if (!due || !lateness || !earliest) return false;
  const int32_t d = ReadInt(due);
  bool fired = false;
  // A due time of -1 is spent. When a state has several timed transitions, the one whose due time
  // equals the part's earliest fires and the others wait; a target outside the part's states never
  // fires.
  if (d >= 0 && level.time >= d && d == ReadInt(earliest) && ev->data.timedTransition.targetState < part->stateCount) {
    // These three writes must come before EnterState, whose timers read the lateness and compare
    // themselves with the earliest time. Due 1000 checked at 1040 stores 40, and a new delay of
    // 500 then ends at 1040 + 500 - 40 = 1500, provided the new state's smallest delay is above
    // 40.
    WriteInt(lateness, level.time - d);
    WriteInt(due, -1);
    WriteInt(earliest, -1);
    LeaveState(c);
    ScriptablePartState* s = &in->partStates[c->part];
    s->state = ev->data.timedTransition.targetState;
    // A timed change starts the new state at its full health; damage already taken in the old one
    // isn't carried over.
    s->health = part->states[s->state].health;
    EnterState(c);
    fired = true;
  }
  *next = ReadInt(earliest);
  return fired;
}

}  // namespace

// Melee and explosive bullets have damage values of their own and return early. For the other
// blast kinds the inner explosion damage is added, so a direct 20 with an inner 140 gives 160; the
// outer value is fetched but not used.
int32_t Scriptable_GetWeaponDamage(uint32_t weapon, bool alternate, int32_t mod) {
  if (mod == MOD_MELEE) return BG_GetWeaponMeleeDamage(weapon, alternate);
  if (mod == MOD_EXPLOSIVE_BULLET) return static_cast<int32_t>(BG_GetBulletExplosionDamage(weapon, alternate));
  int32_t damage = BG_GetWeaponDamage(weapon, alternate);
  // An explosive's blast counts as well as its direct hit.
  if (mod == MOD_GRENADE || mod == MOD_GRENADE_SPLASH || mod == MOD_PROJECTILE || mod == MOD_PROJECTILE_SPLASH ||
      mod == MOD_EXPLOSIVE) {
    int32_t inner = 0, outer = 0;
    BG_GetWeaponExplosionDamage(weapon, alternate, &inner, &outer);
    damage += inner;
  }
  return damage;
}

// Builds the hit record for an entity bound to a scriptable and hands it to
// Scriptable_ApplyDamage. Entities without an instance, or instances without a definition, are
// ignored. The caller passes no amount: it is worked out from weapon and means of death.
void G_DamageScriptable(gentity* targ, gentity* inflictor, gentity* attacker, const float* point, const float* dir,
                        int32_t mod, uint32_t weapon, bool alternate, ScrStringId hitTag, int32_t word1,
                        int32_t word2) {
  uint32_t index;
  if (!G_GetEntityScriptableIndex(targ, &index)) return;
  ScriptableInstance* in = &g_scriptables.instances[index];
  if (!in->def) return;
  ScriptableDamage d{};
  d.target = G_EntityNumber(targ);
  d.inflictor = inflictor ? G_EntityNumber(inflictor) : WorldEntityNumber;
  d.attacker = attacker ? G_EntityNumber(attacker) : WorldEntityNumber;
  uint32_t inflictorIndex;
  // Records whether the inflictor is itself a scriptable, which Scriptable_ApplyDamage uses to
  // stop explosive hits from chaining.
  d.inflictorInstance = G_GetEntityScriptableIndex(inflictor, &inflictorIndex) ? inflictorIndex : SCRIPTABLE_NO_INSTANCE;
  for (int32_t i = 0; i < 3; ++i) {
    // Without a hit point the instance's origin is used; without a direction the source equals the
    // point, and the notify later reports a zero direction.
    d.point[i] = point ? point[i] : in->origin[i];
    d.sourcePoint[i] = d.point[i] - (dir ? dir[i] : 0.0f);
  }
  d.hitTag = hitTag;
  d.damage = Scriptable_GetWeaponDamage(weapon, alternate, mod);
  d.meansOfDeath = mod;
  d.weapon = weapon;
  d.alternate = alternate;
  d.word1 = word1;
  d.word2 = word2;
  // The owner is set before the damage, because the hit may enter a state that explodes at once,
  // and G_ScriptableExplode credits the instance's owner.
  if (attacker) G_SetScriptableOwner(static_cast<int32_t>(index), attacker);
  Scriptable_ApplyDamage(in, static_cast<int32_t>(index), &d);
}

// Adapts the general damage signature: the unnamed int is ignored, and the flags and attach slot
// travel on as the two extra words of the hit.
void G_ScriptableDamage(gentity* targ, gentity* inflictor, gentity* attacker, const float* point, const float* dir,
                        int32_t meansOfDeath, uint32_t weapon, bool alternate, ScrStringId partName, int32_t,
                        int32_t dflags, int32_t attachSlot) {
  G_DamageScriptable(targ, inflictor, attacker, point, dir, meansOfDeath, weapon, alternate, partName, dflags,
                     attachSlot);
}

// Explosive kinds hit every part with thirteen times the damage. Other kinds hit one part in full
// and pass shares on: from a side part to the base, or from the base to the side parts.
void Scriptable_ApplyDamage(ScriptableInstance* in, int32_t index, const ScriptableDamage* d) {
  const ScriptableDef* def = in->def;
  if (!def->partCount) return;
  if (IsAllPartsMeansOfDeath(d->meansOfDeath)) {
    // Scriptables that blow up do not chain through each other's every part.
    if (d->inflictorInstance != SCRIPTABLE_NO_INSTANCE) return;
    int32_t amount = static_cast<int32_t>(static_cast<float>(d->damage) * 13.0f);
    if (amount < 1) amount = 1;
    for (int32_t p = 0; p < def->partCount; ++p) {
      ScriptablePartContext c{index, in, p, d};
      Scriptable_DamagePart(&c, SCRIPTABLE_DAMAGE_SPLASH | SourceBit(d), amount);
    }
    return;
  }
  const int32_t b = FindHitPart(in, d);
  if (b != 0) {
    // The share is a byte where 255 means all of the damage. A share of 51 passes on a fifth, so a
    // hit of 100 on this part also does 20 to the base.
    const uint8_t share = Scriptable_GetCurrentState(in, b)->passToBase;
    if (share > 0) DamagePartScaled(in, index, d, 0, static_cast<float>(share) / 255.0f);
  }
  DamagePartScaled(in, index, d, b, 1.0f);
  if (b == 0) {
    for (int32_t p = 1; p < def->partCount; ++p) {
      // Here the share belongs to the receiving part's current state, so each part decides how
      // much of a base hit it takes. It is read after the base has been damaged.
      const uint8_t share = Scriptable_GetCurrentState(in, p)->passFromBase;
      if (share > 0) DamagePartScaled(in, index, d, p, static_cast<float>(share) / 255.0f);
    }
  }
}

// Returns true only when the state changed. A hit that exceeds the health is carried through as
// many following states as it can break.
bool Scriptable_DamagePart(const ScriptablePartContext* c, uint32_t k, int32_t a) {
  ScriptableInstance* in = c->instance;
  const ScriptablePartDef* part = &in->def->parts[c->part];
  ScriptablePartState* s = &in->partStates[c->part];
  // Health 0 marks a state that damage can't move, so the hit is dropped without a notify.
  if (s->health == 0 || !Accepts(StateOf(c), k)) return false;
  const int32_t o = s->state;
  int32_t d = s->health - a;
  if (d > 0) {
    s->health = static_cast<int16_t>(d);
    DamageNotify(c, a, o, o);
    return false;
  }
  // While d is zero or below, it is damage still to be spent. Health 50 hit by 120 leaves -70; a
  // next state of 40 brings it to -30 and is passed, and one of 100 ends with health 70. This
  // assumes each state passed accepts the hit.
  while (d <= 0) {
    LeaveState(c);
    s->state = static_cast<uint8_t>(s->state + 1);
    const int32_t h = part->states[s->state].health;
    // Health is written before EnterState, so events running on entry see the finished state and
    // health.
    s->health = static_cast<int16_t>(h != 0 && d + h > 0 ? d + h : 0);
    EnterState(c);
    // The last state has nowhere to go on to, so the loop ends here even with damage left over.
    if (s->state + 1 >= part->stateCount) break;
    if (Accepts(&part->states[s->state], k)) {
      // A state of health 0 uses up the overflow: d becomes 0, the state's events have run, and
      // the next state starts with its full health.
      d = h != 0 ? d + h : 0;
    } else {
      // The overflow is dropped; a state of health 0 is passed through.
      s->health = static_cast<int16_t>(h);
      d = h;
    }
  }
  if (c->part != 0) G_ScriptableUpdateHiddenParts(c);
  // One notify covers the whole hit, with the first and the final state, even if several were
  // crossed.
  DamageNotify(c, a, o, s->state);
  G_ScriptableMarkReplicated(c);
  return true;
}

// Forces a state and adds its health to the carried value, which can be negative: -30 carried into
// a state of 100 gives 70. A state of health 0 clears the carry. The state number isn't checked
// here, so the caller must pass one the part has.
void Scriptable_SetPartState(const ScriptablePartContext* c, int32_t state, int32_t* carried) {
  ScriptableInstance* in = c->instance;
  ScriptablePartState* s = &in->partStates[c->part];
  LeaveState(c);
  s->state = static_cast<uint8_t>(state);
  const int32_t h = in->def->parts[c->part].states[state].health;
  if (h != 0) {
    *carried += h;
    s->health = static_cast<int16_t>(*carried > 0 ? *carried : 0);
  } else {
    *carried = 0;
    s->health = 0;
  }
  EnterState(c);
}

bool G_SetScriptablePartState(gentity* ent, ScrStringId partName, ScrStringId stateName) {
  uint32_t index;
  if (!G_GetEntityScriptableIndex(ent, &index)) return false;
  ScriptableInstance* in = &g_scriptables.instances[index];
  if (!in->def) return false;
  const int32_t part = Scriptable_FindPart(in, partName);
  // Script can set only parts within the replicated count; others are refused like an unknown
  // name.
  if (part < 0 || part >= in->def->replicatedPartCount || part >= in->def->partCount) return false;
  const int32_t state = Scriptable_FindState(in, part, stateName);
  if (state < 0 || state >= in->def->parts[part].stateCount) return false;
  // Already being in the state is a success, but its events and timers aren't started again.
  if (in->partStates[part].state == state) return true;
  ScriptablePartContext c{static_cast<int32_t>(index), in, part, nullptr};
  int32_t carried = 0;
  Scriptable_SetPartState(&c, state, &carried);
  G_ScriptableMarkReplicated(&c);
  return true;
}

// Draws a delay for one timed transition, shortens it by the lateness of the last one, and returns
// the part's earliest due time, which the caller uses as think time.
int32_t Scriptable_StartRandomTimer(const ScriptableEventDef* ev, const ScriptablePartContext* c, int32_t now,
                                    uint32_t* seed) {
  ScriptableInstance* in = c->instance;
  const ScriptablePartDef* part = &in->def->parts[c->part];
  int32_t* due = RuntimeInt(in, ev->data.timedTransition.dueOffset);
  int32_t* lateness = RuntimeInt(in, part->latenessOffset);
  int32_t* earliest = RuntimeInt(in, part->earliestOffset);
  const int32_t delay =
      BG_RandomInt(ev->data.timedTransition.minDelayMs, ev->data.timedTransition.maxDelayMs + 1, seed);
  const ScriptableStateDef* state = StateOf(c);
  // m becomes the smallest minimum delay among the state's timed transitions, and limits the
  // correction below.
  int32_t m = 0;
  bool any = false;
  for (int32_t e = 0; e < state->eventCount; ++e) {
    if (state->events[e].kind != SCRIPTABLE_EVENT_TIMED_TRANSITION) continue;
    const int32_t mn = state->events[e].data.timedTransition.minDelayMs;
    if (!any || mn < m) m = mn;
    any = true;
  }
  int32_t t = now + delay;
  // Without a positive smallest delay there is nothing to make up for.
  if (lateness && m > 0) t -= ReadInt(lateness) % m;
  if (due) WriteInt(due, t);
  if (!earliest) return t;
  // An earliest time of 0 or below means none is pending, as after a transition has written -1.
  // Otherwise the smaller one stays.
  if (ReadInt(earliest) <= 0 || t < ReadInt(earliest)) WriteInt(earliest, t);
  return ReadInt(earliest);
}

void G_RunScriptableStateEvents(const ScriptablePartContext* c, uint32_t seed) {
  ScriptableInstance* in = c->instance;
  // Taken once before the loop, so the same event list is walked to its end even if an event moves
  // the part to another state.
  const ScriptableStateDef* state = StateOf(c);
  gentity* ent = EntityOf(in);
  for (int32_t e = 0; e < state->eventCount; ++e) {
    const ScriptableEventDef* ev = &state->events[e];
    switch (ev->kind) {
      case SCRIPTABLE_EVENT_MODEL:
        in->currentModel = ev->data.model;
        G_UpdateScriptableEntityModel(c->index, in->entityNumber);
        break;
      case SCRIPTABLE_EVENT_EXPLOSION:
        G_ScriptableExplode(ev, c);
        break;
      case SCRIPTABLE_EVENT_PERIODIC_DAMAGE: {
        const int32_t t = StartPeriodicTimer(ev, c, level.time);
        if (ev->data.periodicDamage.badPlaceRadius) AddBadPlace(*ev, c);
        // The entity must think by the due time for the timer to be checked, so each started timer
        // is fed into its think time.
        KeepEarliestThink(ent, t);
        break;
      }
      case SCRIPTABLE_EVENT_TIMED_TRANSITION:
        // The seed goes in by address, so several timers in one state draw from one running
        // sequence instead of repeating the same value.
        KeepEarliestThink(ent, Scriptable_StartRandomTimer(ev, c, level.time, &seed));
        break;
      default:
        break;
    }
  }
}

void G_ScriptableExplode(const ScriptableEventDef* ev, const ScriptablePartContext* c) {
  const auto& blast = ev->data.explosion;
  // No maximum damage means no explosion at all: the vehicle impulse and the bot nodes are skipped
  // as well.
  if (blast.maxDamage == 0) return;
  ScriptableInstance* in = c->instance;
  gentity* self = EntityOf(in);
  gentity* owner = EntHandle_Get(&in->owner);
  // The blast is credited to whoever owns the instance, and to its own entity when there is no
  // owner.
  gentity* attacker = owner ? owner : self;
  const float origin[3] = {in->origin[0], in->origin[1], in->origin[2] + 80.0f};
  const float radius = static_cast<float>(blast.radius);
  // This global filter applies just to the call below and is reset to 0 right after, so that later
  // radius damage isn't filtered by it.
  g_radiusDamageExcludeClients = g_radiusDamageScriptExclusion;
  G_RadiusDamage(origin, self, attacker, static_cast<float>(blast.maxDamage), static_cast<float>(blast.minDamage),
                 radius, 1.0f, nullptr, self, MOD_EXPLOSIVE, G_WeaponIndexFromName("destructible_toy"), false);
  g_radiusDamageExcludeClients = 0;
  VEH_ApplyRadiusImpulse(origin, 0.0f, radius * 0.99f, false, radius * 0.01f, nullptr);
  if (blast.markBotNodes) Bot_MarkNodesNearPoint(in->origin, radius, false);
}

// An explosion unmarks the bot nodes it covers, so each one that may go off marks them once at
// game start, when the level's entities are bound to their instances.
void G_MarkScriptableExplosionNodes() {
  for (int32_t e = 0; e < ENTITY_COUNT; ++e) {
    const gentity* ent = &g_entities[e];
    uint32_t index;
    if (!ent->isLive || !G_GetEntityScriptableIndex(ent, &index)) continue;
    const ScriptableInstance* in = &g_scriptables.instances[index];
    if (!in->def) continue;
    // Looks through all states, not just the current one, since a later state may hold the
    // explosion. Origin and radius match those G_ScriptableExplode uses to unmark.
    for (int32_t p = 0; p < in->def->partCount; ++p) {
      const ScriptablePartDef& part = in->def->parts[p];
      for (int32_t s = 0; s < part.stateCount; ++s)
        for (int32_t k = 0; k < part.states[s].eventCount; ++k) {
          const ScriptableEventDef& ev = part.states[s].events[k];
          if (ev.kind == SCRIPTABLE_EVENT_EXPLOSION && ev.data.explosion.markBotNodes)
            Bot_MarkNodesNearPoint(in->origin, static_cast<float>(ev.data.explosion.radius), true);
        }
    }
  }
}

void G_CheckScriptablePartTimers(const ScriptablePartContext* c) {
  const ScriptableStateDef* state = StateOf(c);
  gentity* ent = EntityOf(c->instance);
  for (int32_t e = 0; e < state->eventCount; ++e) {
    const ScriptableEventDef* ev = &state->events[e];
    // Stays 0 when the runtime data has no slot for the timer, and can come back as -1 when no
    // transition is pending; neither is scheduled.
    int32_t next = 0;
    bool changed;
    if (ev->kind == SCRIPTABLE_EVENT_PERIODIC_DAMAGE) changed = CheckPeriodicDamage(ev, c, &next);
    else if (ev->kind == SCRIPTABLE_EVENT_TIMED_TRANSITION) changed = CheckTimedTransition(ev, c, &next);
    else continue;
    // After a change the remaining events belong to the state just left, while EnterState has
    // already started the new state's timers.
    if (changed) return;
    if (next > 0) KeepEarliestThink(ent, next);
  }
}
