// Trigger volumes placed by level designers (touch, hurt, damage and use triggers) and the
// queue of their "trigger" notifies.
#include "game/world/g_triggers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "collision/cm_world_sectors.h"
#include "core/error.h"
#include "core/math.h"
#include "game/players/p_game_client.h"
#include "game/world/g_combat_services.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_spawn_vars.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"

namespace {

// Canonical ids of the trigger spawn keys.
constexpr uint32_t kKeyRadius = 476;
constexpr uint32_t kKeyHeight = 272;
constexpr uint32_t kKeyAccumulation = 735;
constexpr uint32_t kKeyThreshold = 763;
constexpr uint32_t kKeyFireOnceDelay = 766;
constexpr uint32_t kKeyCursorHint = 742;
constexpr uint32_t kKeyHintString = 16999;

// Set in gameFlags once a fire-once trigger has fired. The code here only marks the entity and
// does not free it, so the handler that sets the bit can go on using the trigger until it returns.
constexpr uint32_t kReleaseAfterFrame = 0x8000;
// Looked up in a trigger's gameFlags by LineDamage: an explosive line reaches only the damage
// triggers that carry it.
constexpr uint32_t kExplosiveDamage = 0x80;
constexpr int32_t kDamageContents = 0x400000;

// Returns a reference, so the spawn functions and handlers both read and assign the TRIGGER_WORD_*
// slots through it.
int32_t& Word(gentity* ent, int32_t n) { return ent->kindData.words[n]; }

// Tells the two ways of spawning apart: with level spawn values the keys are read, without them
// G_SpawnTriggerRadius takes its sizes from script arguments.
bool FromLevelList() { return g_spawnVars.valid != 0; }

// Without level spawn values this returns false before any lookup and leaves *out untouched, so
// callers use the text only after a true result.
bool SpawnKey(uint32_t key, const char** out) {
  return FromLevelList() && G_SpawnVarLookup(&g_spawnVars, key, "", out);
}

// A present fire-once delay of zero or less makes the trigger fire only once.
void FireOnceDelayCheck(gentity* ent, int32_t flag) {
  const char* text = nullptr;
  // "0.5" leaves the flag clear, "0" and "-1" set it. Text that is no number reads as zero and
  // sets it too. The caller passes the flag because touch triggers test 0x40 and damage triggers
  // 0x200.
  if (SpawnKey(kKeyFireOnceDelay, &text) && std::atof(text) <= 0.0f) ent->spawnflags |= flag;
}

// Shared start of the brush triggers. It writes TRIGGER_CONTENTS and links, so a caller that wants
// other contents must assign them afterwards and link again.
void BrushSetUp(gentity* ent) {
  SV_ApplyBrushModelBounds(&ent->world);
  ent->entityState.stateFlags |= 1;
  if (ent->world.modelIndex == 0) ent->entityState.stateFlags |= 0x20;
  ent->world.contents = TRIGGER_CONTENTS;
  ent->world.serverFlags = LINKF_NEVER_SENT;
  SV_LinkWorldEntity(&ent->world);
}

// Rebuilds the contents from spawnflags: bit 8 takes the default 0x40000000 away, and bits 1, 2
// and 4 each add one more. Spawnflags 5 gives 0x40140000, spawnflags 9 gives 0x40000 alone.
void TouchContents(gentity* ent) {
  int32_t contents = (ent->spawnflags & 8) ? 0 : 0x40000000;
  if (ent->spawnflags & 1) contents |= 0x40000;
  if (ent->spawnflags & 2) contents |= 0x80000;
  if (ent->spawnflags & 4) contents |= 0x100000;
  ent->world.contents = contents;
  // For radius and disk triggers this is the only link of the spawn, so their box, shape and
  // server flags must be set before this function runs.
  SV_LinkWorldEntity(&ent->world);
}

// The message must hold three %g places, filled with the trigger's origin so that the designer can
// find it. Since SpawnKey also fails without level spawn values, a spawn from elsewhere ends in
// the same error.
float RequiredFloat(gentity* ent, uint32_t key, const char* missing) {
  const char* text = nullptr;
  if (!SpawnKey(key, &text))
    Com_RaiseError(ERR_DROP, missing, ent->world.origin[0], ent->world.origin[1], ent->world.origin[2]);
  return static_cast<float>(std::atof(text));
}

// Pushes exactly one value on either path, which the fixed argument count of the "damage" notify
// relies on.
void PushMeansOfDeath(int32_t mod) {
  ScrStringId name = G_MeansOfDeathName(mod);
  if (name) Scr_ReturnStringId(name);
  else Scr_ReturnText("MOD_UNKNOWN");
}

// Damage of a damage trigger; false when it refused the hit.
void DamagePain(gentity* trigger, gentity* attacker, int32_t damage, int32_t mod, bool filter) {
  int32_t threshold = Word(trigger, TRIGGER_WORD_THRESHOLD);
  // A threshold of zero or less means no minimum. A refused hit leaves health as it was, so weak
  // hits do not add up.
  if (threshold > 0 && damage < threshold) return;
  if (filter && !G_TriggerDamageAcceptsMod(trigger, mod)) return;
  trigger->health -= damage;
  int32_t accumulation = Word(trigger, TRIGGER_WORD_ACCUMULATION);
  // Damage taken so far is the distance below TRIGGER_DAMAGE_HEALTH. With an accumulation of 100,
  // a hit of 60 leaves 31940 and waits; a second one leaves 31880, and 120 is enough to fire. The
  // reset below then drops the 20 left over.
  if (accumulation && TRIGGER_DAMAGE_HEALTH - trigger->health < accumulation) return;
  // G_TriggerDamageUse passes -1, so a use resets the count without sending "trigger".
  if (mod != -1) G_QueueTriggerNotify(trigger, attacker);
  trigger->health = TRIGGER_DAMAGE_HEALTH;
  if (trigger->spawnflags & 0x200) trigger->gameFlags |= kReleaseAfterFrame;
}

// Gathers candidates from the box around the segment, then narrows them by class, explosive flag
// and an exact segment test before counting the hit. One line can hit several triggers.
void LineDamage(gentity* attacker, const float* origin, const float* start, const float* end, int32_t damage,
                int32_t mod, bool explosive) {
  Bounds box;
  for (int32_t i = 0; i < 3; ++i) {
    box.midPoint[i] = (start[i] + end[i]) * 0.5f;
    // fabs keeps the half size positive whichever way the line runs: from (0,0,0) to (10,-4,0) the
    // middle is (5,-2,0) and the half size (5,2,0).
    box.halfSize[i] = std::fabs(end[i] - start[i]) * 0.5f;
  }
  // One static buffer serves all calls, so its entries hold only until the next call of this
  // function.
  static uint16_t list[ENTITY_COUNT];
  int32_t count = CM_FindEntitiesInBox(&box, list, ENTITY_COUNT, kDamageContents);
  float dir[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  Math_Vec3Normalize(dir);
  ScrStringId damageClass = G_ScrConstString("trigger_damage");
  for (int32_t i = 0; i < count; ++i) {
    gentity* trigger = &g_entities[list[i]];
    if (!trigger->isLive || trigger->classname != damageClass) continue;
    if (explosive && !(trigger->gameFlags & kExplosiveDamage)) continue;
    if (!SV_EntityBlocksSegment(start, end, list[i], -1)) continue;
    // When the segment starts somewhere other than origin, a trigger already touched by the start
    // point is skipped. The point is a box with zero half size. Passing start itself as origin, or
    // null, turns this test off.
    if (!explosive && origin && std::memcmp(origin, start, 3 * sizeof(float)) != 0) {
      Bounds point{{start[0], start[1], start[2]}, {0, 0, 0}};
      if (SV_CylinderTouchesEntity(&point, &trigger->world)) continue;
    }
    if (Scr_IsRunning()) {
      PushMeansOfDeath(mod);
      const float zero[3] = {0, 0, 0};
      // Five values are pushed to match the count given to G_EntityNotify. The point goes out as a
      // zero vector, the direction as the normalised line.
      Scr_ReturnVector(zero);
      Scr_ReturnVector(dir);
      G_ScriptPushEntityOrUndefined(attacker);
      Scr_ReturnInt(damage);
      G_EntityNotify(trigger, G_ScrConstString("damage"), 5);
    }
    DamagePain(trigger, attacker, damage, mod, true);
    if (!Word(trigger, TRIGGER_WORD_ACCUMULATION)) trigger->health = TRIGGER_DAMAGE_HEALTH;
  }
}

}  // namespace

// TouchContents has to follow BrushSetUp, which would otherwise overwrite the contents built from
// spawnflags.
void G_SpawnTriggerMultiple(gentity* ent) {
  ent->handlerRow = ENT_HANDLER_TRIGGER_TOUCH;
  FireOnceDelayCheck(ent, 0x40);
  BrushSetUp(ent);
  TouchContents(ent);
}

void G_SpawnTriggerOnce(gentity* ent) {
  // The fire-once bit is set outright, so the delay key is not consulted here.
  ent->spawnflags |= 0x40;
  ent->handlerRow = ENT_HANDLER_TRIGGER_TOUCH;
  BrushSetUp(ent);
  TouchContents(ent);
}

void G_SpawnTriggerRadius(gentity* ent) {
  float radius, height;
  if (FromLevelList()) {
    radius = RequiredFloat(ent, kKeyRadius, "radius not specified for trigger_radius at (%g %g %g)");
    height = RequiredFloat(ent, kKeyHeight, "height not specified for trigger_radius at (%g %g %g)");
  } else {
    // Raised before the entity is changed, so a short argument list leaves the trigger's box and
    // handler row alone.
    if (Scr_ArgCount() < 5) {
      Scr_RaiseError();
      return;
    }
    radius = Scr_ArgFloat(3);
    height = Scr_ArgFloat(4);
  }
  ent->handlerRow = ENT_HANDLER_TRIGGER_TOUCH;
  // The middle is raised by half the height so that the volume stands on the origin: a height of
  // 100 covers 0 to 100 above it.
  ent->world.box = Bounds{{0.0f, 0.0f, height * 0.5f}, {radius, radius, height * 0.5f}};
  ent->world.shape = 1;
  ent->world.serverFlags = LINKF_NEVER_SENT;
  FireOnceDelayCheck(ent, 0x40);
  TouchContents(ent);
}

void G_SpawnTriggerDisk(gentity* ent) {
  float radius = RequiredFloat(ent, kKeyRadius, "radius not specified for trigger_disk at (%g %g %g)");
  ent->handlerRow = ENT_HANDLER_TRIGGER_TOUCH;
  // The box reaches 64 units beyond the given radius and 100000 up and down: a radius of 200 gives
  // a half size of 264.
  ent->world.box = Bounds{{0.0f, 0.0f, 0.0f}, {radius + 64.0f, radius + 64.0f, 100000.0f}};
  ent->world.shape = 2;
  ent->world.serverFlags = LINKF_NEVER_SENT;
  FireOnceDelayCheck(ent, 0x40);
  TouchContents(ent);
}

void G_SpawnTriggerHurt(gentity* ent) {
  BrushSetUp(ent);
  // A zero damage is replaced, so a hurt trigger cannot be spawned with none. Spawnflag 1 below
  // starts it switched off until G_TriggerHurtToggle turns it on.
  if (!ent->dmg) ent->dmg = 5;
  ent->world.contents = TRIGGER_CONTENTS;
  ent->handlerRow = (ent->spawnflags & 1) ? ENT_HANDLER_TRIGGER_HURT_OFF : ENT_HANDLER_TRIGGER_HURT_ON;
}

void G_SpawnTriggerDamage(gentity* ent) {
  const char* text = nullptr;
  // Both words become 0 when their key is absent, which means no minimum and firing on each
  // accepted hit.
  Word(ent, TRIGGER_WORD_ACCUMULATION) = SpawnKey(kKeyAccumulation, &text) ? std::atoi(text) : 0;
  Word(ent, TRIGGER_WORD_THRESHOLD) = SpawnKey(kKeyThreshold, &text) ? std::atoi(text) : 0;
  ent->health = TRIGGER_DAMAGE_HEALTH;
  ent->damageable = 1;
  ent->handlerRow = ENT_HANDLER_TRIGGER_DAMAGE;
  // Uses 0x200, the bit DamagePain tests, because the low spawnflags of this class are the damage
  // filters of G_TriggerDamageAcceptsMod.
  FireOnceDelayCheck(ent, 0x200);
  BrushSetUp(ent);
}

void G_SpawnTriggerUse(gentity* ent) {
  BrushSetUp(ent);
  // Replaces the contents BrushSetUp linked with, which is why the entity is linked once more at
  // the end.
  ent->world.contents = TRIGGER_USE_CONTENTS;
  Word(ent, TRIGGER_WORD_SINGLE_USER) = NoEntityNumber;
  Trajectory& t = ent->entityState.positionTrajectory;
  t = Trajectory{};
  std::memcpy(t.base, ent->world.origin, sizeof(t.base));
  ent->entityState.stateFlags |= 1;
  if (ent->world.modelIndex == 0) ent->entityState.stateFlags |= 0x20;
  ent->world.serverFlags = LINKF_NEVER_SENT;
  ent->handlerRow = ENT_HANDLER_PLAIN;
  // The hint type is the name's place in the table plus one: HINT_ACTIVATE gives 2, HINT_FRIENDLY
  // 4. HINT_INHERIT gives -1, and an unknown name keeps 1. Case is ignored.
  int32_t hintType = 1;
  const char* text = nullptr;
  if (SpawnKey(kKeyCursorHint, &text)) {
    static const char* const kHints[] = {"HINT_NOICON", "HINT_ACTIVATE", "HINT_HEALTH", "HINT_FRIENDLY"};
    if (!strcasecmp(text, "HINT_INHERIT")) hintType = -1;
    for (int32_t i = 0; i < 4; ++i)
      if (!strcasecmp(text, kHints[i])) hintType = i + 1;
  }
  ent->entityState.typeWords[0] = hintType;
  // Only the low eight bits of the index are stored; zero stands for no hint string.
  ent->entityState.typeWords[1] = SpawnKey(kKeyHintString, &text) ? (G_HintStringIndex(text) & 0xFF) : 0;
  SV_LinkWorldEntity(&ent->world);
}

void G_TriggerTouch(gentity* self, gentity* other, int32_t) {
  G_QueueTriggerNotify(self, other);
  if (self->spawnflags & 0x40) self->gameFlags |= kReleaseAfterFrame;
}

// The next-hurt time belongs to the trigger, not to the victim: once one entity has lost health,
// others touching it wait as well.
void G_TriggerHurtTouch(gentity* self, gentity* other, int32_t) {
  if (!other->damageable || level.time < Word(self, TRIGGER_WORD_NEXT_HURT)) return;
  G_QueueTriggerNotify(self, other);
  int32_t health = other->health;
  G_DamageEntity(other, self, self, nullptr, nullptr, self->dmg, 0, MOD_TRIGGER_HURT, 0, false, 0, 0, 0, 0);
  // The wait starts only when the damage changed health, so a hit that was fully absorbed can be
  // tried again on the next touch.
  if (other->health != health) Word(self, TRIGGER_WORD_NEXT_HURT) = level.time + ((self->spawnflags & 0x10) ? 1000 : 50);
  if (self->spawnflags & 0x20) self->handlerRow = ENT_HANDLER_TRIGGER_HURT_OFF;
}

// Any row other than the "on" row turns into "on".
void G_TriggerHurtToggle(gentity* self, gentity*, gentity*) {
  self->handlerRow = self->handlerRow == ENT_HANDLER_TRIGGER_HURT_ON ? ENT_HANDLER_TRIGGER_HURT_OFF
                                                                      : ENT_HANDLER_TRIGGER_HURT_ON;
}

void G_TriggerDamageUse(gentity* self, gentity*, gentity* activator) {
  // One more than the accumulation gets past that test from any count: with 100 the damage is 101.
  // The damage filter is skipped, but the threshold still applies.
  DamagePain(self, activator, Word(self, TRIGGER_WORD_ACCUMULATION) + 1, -1, false);
}

void G_TriggerDamagePainHandler(gentity* self, gentity* attacker, int32_t damage, const float*, int32_t mod,
                                const float*, int32_t, uint32_t, bool) {
  // The damage entry has already taken the hit off health; the trigger counts it once, itself.
  self->health = G_SaturateToInt(static_cast<double>(self->health) + damage);
  DamagePain(self, attacker, damage, mod, true);
  if (!Word(self, TRIGGER_WORD_ACCUMULATION)) self->health = TRIGGER_DAMAGE_HEALTH;
}

// The sum is made in 64 bits so that a huge damage cannot overflow. A full trigger hit for 40000
// arrives with -999, would be put back to 39001, and is held at 32000.
void G_TriggerDamageDie(gentity* self, gentity*, gentity* attacker, int32_t damage, int32_t mod, uint32_t, bool,
                        const float*, int32_t, int32_t) {
  // The entry cut the health off at -999 before this call, so the put-back can overshoot what the
  // trigger had; it never holds more than its full count.
  self->health = static_cast<int32_t>(
      std::min<int64_t>(static_cast<int64_t>(self->health) + damage, TRIGGER_DAMAGE_HEALTH));
  DamagePain(self, attacker, damage, mod, true);
  if (!Word(self, TRIGGER_WORD_ACCUMULATION)) self->health = TRIGGER_DAMAGE_HEALTH;
}

// Each spawnflag refuses a group of damage kinds, and several can cover one kind: 0x10 refuses
// only splash, while 4 refuses direct hits and splash of grenades and projectiles. Kinds not
// listed are accepted.
bool G_TriggerDamageAcceptsMod(const gentity* trigger, int32_t mod) {
  int32_t f = trigger->spawnflags;
  switch (mod) {
    case MOD_PISTOL_BULLET: return !(f & 1);
    case MOD_RIFLE_BULLET: return !(f & 2);
    case MOD_GRENADE:
    case MOD_PROJECTILE: return !(f & 4) && !(f & 8);
    case MOD_GRENADE_SPLASH:
    case MOD_PROJECTILE_SPLASH: return !(f & 4) && !(f & 8) && !(f & 0x10);
    case MOD_EXPLOSIVE_BULLET:
    case MOD_EXPLOSIVE: return !(f & 8);
    case MOD_MELEE: return !(f & 0x20);
    case MOD_UNKNOWN:
    case MOD_CRUSH:
    case MOD_FALLING:
    case MOD_SUICIDE:
    case MOD_TRIGGER_HURT: return !(f & 0x100);
    default: return true;
  }
}

void G_QueueTriggerNotify(gentity* trigger, gentity* activator) {
  if (!Scr_IsRunning()) return;
  // Damage without an attacker (the world's, a script's radius damage) is the world's doing.
  if (!activator) activator = &g_entities[WorldEntityNumber];
  // With the queue full the notify goes out at once instead of being dropped, so it then runs
  // ahead of those still queued.
  if (level.pendingTriggerCount >= LEVEL_TRIGGER_ACTIVATIONS) {
    G_ScriptPushEntity(activator);
    G_EntityNotify(trigger, G_ScrConstString("trigger"), 1);
    return;
  }
  TriggerActivation& a = level.pendingTriggers[level.pendingTriggerCount++];
  a.triggerNum = static_cast<uint16_t>(G_EntityNumber(trigger));
  a.activatorNum = static_cast<uint16_t>(G_EntityNumber(activator));
  // The release counts are stored beside the entity numbers because a number alone cannot tell
  // whether its slot has been reused since.
  a.triggerGeneration = trigger->releaseCount;
  a.activatorGeneration = activator->releaseCount;
}

void G_CheckHitTriggerDamage(gentity* attacker, const float* origin, const float* start, const float* end,
                             int32_t damage, int32_t mod) {
  LineDamage(attacker, origin, start, end, damage, mod, false);
}

void G_CheckExplosiveTriggerDamage(gentity* attacker, const float* start, const float* end, int32_t damage,
                                   int32_t mod) {
  LineDamage(attacker, nullptr, start, end, damage, mod, true);
}

// Passes start as the origin too, so triggers that already contain the start point are hit as
// well. A null attacker becomes the world entity.
void G_DamageTriggersAlongSegment(gentity* attacker, const float* start, const float* end, int32_t damage,
                                  int32_t meansOfDeath) {
  G_CheckHitTriggerDamage(attacker ? attacker : &g_entities[WorldEntityNumber], start, start, end, damage,
                          meansOfDeath);
}

void G_GrenadeDamageTriggersAlongSegment(gentity* attacker, const float* start, const float* end, int32_t damage,
                                         int32_t meansOfDeath) {
  G_CheckExplosiveTriggerDamage(attacker ? attacker : &g_entities[WorldEntityNumber], start, end, damage,
                                meansOfDeath);
}

// Team 0 counts as no team, so two clients on it do not share one. Null entities and entities
// without a client give false.
bool G_ClientsShareTeam(const gentity* a, const gentity* b) {
  if (!a || !b || !a->gameClient || !b->gameClient) return false;
  int32_t team = a->gameClient->session.netInfo.team;
  return team != 0 && team == b->gameClient->session.netInfo.team;
}
