// The player animation script at run time: the condition values of each player, the search
// for the first matching item, move-type and event scripts, the rule that writes a legs or
// torso animation into the player state, animation queries and the entity's animation word.
#include <cmath>
#include <initializer_list>

#include "core/error.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_random.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_kind.h"

namespace {

// Decides how the matcher compares a condition. The listed ones hold a 64-bit set over two words,
// where one shared bit is enough to match; the others hold a plain number that must be equal. A
// condition written with BG_SetConditionBit must be listed here, or the matcher would compare its
// low word for equality.
bool IsBitSetCondition(int32_t condition) {
  switch (condition) {
    case ANIM_COND_PLAYERANIMTYPE:
    case ANIM_COND_WEAPONCLASS:
    case ANIM_COND_MOVETYPE:
    case ANIM_COND_NEXTWEAPON:
    case ANIM_COND_PLAYERANIMTYPEPRIMARY:
    case ANIM_COND_MANTLE_STATE:
      return true;
    default:
      return false;
  }
}

// Fetched anew on each use. The script players and BG_IsSpeedScaledMovingAnim test it for null,
// while the other direct users index straight into it.
AnimScriptData* Data() { return BG_GetAnimScriptData(); }

int32_t AnimOf(int32_t word) { return word & ~ANIM_TOGGLEBIT; }
// The toggle bit flips on each write, so restarting the animation that is already playing still
// changes the word. The anim passed in must not carry the bit itself.
int32_t Toggled(int32_t word, int32_t anim) { return ((word & ANIM_TOGGLEBIT) ^ ANIM_TOGGLEBIT) | anim; }

// Gives the new legs animation a timer that starts it at the phase the old one had reached, so a
// stride carries on across the change. Timers count ten units per duration unit plus a tail of
// 500. With old duration 1000, new duration 500 and timer 5500, elapsed is 0.5, phase is 0.5 and
// the result is 0.5 * 5000 + 500 = 3000. It reads the timer still in the player state, so it must
// run before that is overwritten.
int32_t SyncedTimer(const PlayerState* ps, int32_t oldAnim, int32_t newAnim) {
  const int32_t g = BG_GetAnimationForIndex(oldAnim)->duration;
  const int32_t n = BG_GetAnimationForIndex(newAnim)->duration;
  // An old animation without length has no phase, and this avoids dividing by it; the new one gets
  // its full timer.
  if (g == 0) return n * 10 + 500;
  const float elapsed = static_cast<float>(g * 10 + 500 - ps->lowerAnimTimer) * 0.0001f;
  const float phase = elapsed / (static_cast<float>(g) * 0.001f);
  const int32_t t = static_cast<int32_t>((1.0f - phase) * static_cast<float>(n * 10) + 0.5f) + 500;
  // A short old animation that has run out can give a phase well above 1: old duration 100 with
  // timer 0 gives 1.5, and a new duration of 1000 then yields about -4500, clamped to 0.
  return t < 0 ? 0 : t;
}

bool SharesSyncGroup(int32_t oldAnim, int32_t newAnim) {
  // Group 0 means no group, so two ungrouped animations do not count as sharing one.
  const uint8_t group = BG_GetAnimationForIndex(newAnim)->syncGroup;
  return group && BG_GetAnimationForIndex(oldAnim)->syncGroup == group;
}

// The torso rule: only while the torso is free or forced.
void SetTorso(PlayerState* ps, int32_t anim, int32_t timer, bool transition, bool keepSame, bool force) {
  if (ps->upperAnimTimer >= ANIM_TIMER_BUSY && !force) return;
  if (keepSame && AnimOf(ps->upperAnim) == anim) {
    // The same looped animation only has its timer renewed; the word stays as it is, so the loop
    // is not restarted.
    if ((BG_GetAnimationForIndex(anim)->flags & PANIMFLAG_LOOPED) && transition) ps->upperAnimTimer = timer;
    return;
  }
  ps->upperAnim = Toggled(ps->upperAnim, anim);
  // Without a transition the torso timer keeps its old value, unlike the legs timer, which
  // BG_SetPlayerAnim resets to 0.
  if (transition) ps->upperAnimTimer = timer;
}

ClientAnimInfo* InfoFor(const PlayerState* ps) { return BG_GetClientAnimInfo(ps->entityNumber); }

void ClearTorsoIf(PlayerState* ps, uint32_t flag) {
  const int32_t anim = AnimOf(ps->upperAnim);
  if (anim && (BG_GetAnimationForIndex(anim)->flags & flag)) BG_ClearTorsoAnim(ps);
}

}  // namespace

// ---- Conditions ----

void BG_SetConditionBit(ClientAnimInfo* ci, int32_t condition, int32_t bit) {
  // A bit outside 0..63 stores an empty set, which cannot match any script item on that condition.
  // Bit 35 stores 0 in the first word and 8 in the second.
  const uint64_t v = bit >= 0 && bit < 64 ? 1ull << bit : 0;
  ci->conditions[condition][0] = static_cast<uint32_t>(v);
  ci->conditions[condition][1] = static_cast<uint32_t>(v >> 32);
}

void BG_SetConditionValue(ClientAnimInfo* ci, int32_t condition, uint64_t value) {
  ci->conditions[condition][0] = static_cast<uint32_t>(value);
  ci->conditions[condition][1] = static_cast<uint32_t>(value >> 32);
}

int32_t BG_GetConditionValue(const ClientAnimInfo* ci, int32_t condition) {
  // Only the low word comes back, so this suits plain values; a bit set with bit 32 or higher
  // reads as 0.
  return static_cast<int32_t>(ci->conditions[condition][0]);
}

namespace {
void SetValue(ClientAnimInfo* ci, int32_t condition, int32_t value) {
  BG_SetConditionValue(ci, condition, static_cast<uint64_t>(static_cast<int64_t>(value)));
}
}  // namespace

// Refreshes the conditions that follow from the player state and the current command. The move
// type, strafing and next weapon conditions are not touched here and keep what was last written.
void BG_UpdateConditionsFromPlayerState(PlayerMoveContext* pm) {
  const PlayerState* ps = pm->player;
  ClientAnimInfo* ci = InfoFor(ps);
  if (!ci) return;
  const uint32_t weapon = ps->currentWeapon;
  const bool alt = BG_PlayerFlagBit14(ps);
  const int32_t animType = BG_GetWeaponPlayerAnimType(weapon, alt);
  BG_SetConditionBit(ci, ANIM_COND_PLAYERANIMTYPE, animType);
  BG_SetConditionBit(ci, ANIM_COND_WEAPONCLASS, BG_GetWeaponClass(weapon, alt));
  // The turret view flag wins over the turret mode flags, so a player with both gets 2.
  SetValue(ci, ANIM_COND_MOUNTED, (ps->entityFlags & PS_EFLAG_TURRET_VIEW) ? 2 : (ps->entityFlags & PS_EFLAG_TURRET_MODES) ? 1 : 0);
  SetValue(ci, ANIM_COND_FIRING, (pm->command.buttonBits & 0x1) ? 1 : 0);
  SetValue(ci, ANIM_COND_WEAPON_POSITION, (ps->moveFlags & MOVEF_SIGHTS) ? 1 : 0);
  SetValue(ci, ANIM_COND_AKIMBO, ps->dualWieldActive == 1 ? 1 : 0);
  BG_SetConditionBit(ci, ANIM_COND_PLAYERANIMTYPEPRIMARY, animType);
  SetValue(ci, ANIM_COND_FEMALE, ci->gender);
}

void BG_SetNextWeaponConditions(const PlayerState* ps, uint32_t weapon, bool dualWield) {
  ClientAnimInfo* ci = InfoFor(ps);
  if (!ci) return;
  // The next weapon is always looked up in its non-alternate form.
  BG_SetConditionBit(ci, ANIM_COND_NEXTWEAPON, BG_GetWeaponPlayerAnimType(weapon, false));
  SetValue(ci, ANIM_COND_NEXTWEAPON_AKIMBO, dualWield ? 1 : 0);
}

void BG_SetRaisedWeaponConditions(const PlayerState* ps, uint32_t weapon, bool alt) {
  ClientAnimInfo* ci = InfoFor(ps);
  if (!ci) return;
  const int32_t animType = BG_GetWeaponPlayerAnimType(weapon, alt);
  BG_SetConditionBit(ci, ANIM_COND_PLAYERANIMTYPE, animType);
  BG_SetConditionBit(ci, ANIM_COND_PLAYERANIMTYPEPRIMARY, animType);
  BG_SetConditionBit(ci, ANIM_COND_WEAPONCLASS, BG_GetWeaponClass(weapon, alt));
}

void BG_SetWeaponPositionCondition(const PlayerState* ps, bool aimed) {
  if (ClientAnimInfo* ci = InfoFor(ps)) SetValue(ci, ANIM_COND_WEAPON_POSITION, aimed ? 1 : 0);
}

// Returns 0 for mostly forward or backward movement, 1 for left and 2 for right. The share is the
// cosine of the angle to the forward axis, so sideways begins 60 degrees off it: right 127 with
// forward 127 gives 0.71 and returns 0, right 127 alone gives 0 and returns 2. Without any input
// the share is 0 and the result is 1.
int32_t BG_GetStrafeDirection(const PlayerMoveContext* pm) {
  const float right = static_cast<float>(pm->command.moveRight);
  const float forward = static_cast<float>(pm->command.moveForward);
  const float length = std::sqrt(right * right + forward * forward);
  const float share = length > 0.0f ? forward / length : 0.0f;
  if (share > 0.5f || share < -0.5f) return 0;
  return right <= 0.0f ? 1 : 2;
}

// Items are tried in script order and the first whose conditions all hold wins. An item without
// conditions matches everything, so items placed after it are never reached.
AnimScriptItem* BG_FindMatchingScriptItem(const ClientAnimInfo* ci, const AnimScript* script) {
  for (int32_t i = 0; i < script->numItems; ++i) {
    AnimScriptItem* item = script->items[i];
    bool match = true;
    for (int32_t c = 0; c < item->numConditions && match; ++c) {
      const AnimScriptCondition& cond = item->conditions[c];
      const uint32_t* have = ci->conditions[cond.index];
      // One common bit in either word is enough: a script value of 6 accepts a player holding 2.
      // Plain conditions compare the low word only.
      if (IsBitSetCondition(cond.index)) match = ((have[0] & cond.value[0]) | (have[1] & cond.value[1])) != 0;
      else match = cond.value[0] == have[0];
    }
    if (match) return item;
  }
  return nullptr;
}

bool BG_FindAnimScriptItem(int32_t clientNumber, int32_t state, int32_t moveType) {
  const ClientAnimInfo* ci = BG_GetClientAnimInfo(clientNumber);
  if (!ci) return false;
  const AnimScriptItem* item = BG_FindMatchingScriptItem(ci, &Data()->scripts[state][moveType]);
  // A matching item without commands counts as not found, as there would be nothing to play.
  return item && item->numCommands > 0;
}

// The first transition with this trigger decides; 0 means the move type has none.
int32_t BG_GetAnimCompleteTarget(int32_t state, int32_t moveType) {
  const AnimScript& script = Data()->scripts[state][moveType];
  for (int32_t i = 0; i < script.numTransitions; ++i)
    if (script.transitions[i]->trigger == ANIM_TRANS_ANIM_COMPLETE) return script.transitions[i]->target;
  return 0;
}

// ---- Playing ----

int32_t BG_SetPlayerAnim(PlayerState* ps, int32_t anim, int32_t bodyPart, int32_t duration, bool transition,
                         bool keepSame, bool force, bool interrupt, int32_t idleTurn) {
  const AnimScriptData* data = Data();
  const PlayerAnimation* a = BG_GetAnimationForIndex(anim);
  const bool legs = bodyPart == ANIM_BP_LEGS || bodyPart == ANIM_BP_BOTH;
  // An idle with a turn set is replaced by the left or right turn from that set. Set numbers start
  // at 1, as 0 means no set, hence the subtraction.
  if (legs && (a->flags & PANIMFLAG_IDLE) && a->turnSet && idleTurn) {
    anim = data->turnSets[a->turnSet - 1][ps->idleTurnLeft ? 0 : 1];
    // Mode 2 restarts the turn even when the same turn animation is already on the legs.
    if (idleTurn == 2) keepSame = false;
    a = BG_GetAnimationForIndex(anim);
  }
  if (duration == 0) duration = a->duration + 50;
  if (legs) {
    // Busy legs refuse the whole request, so a command for both parts leaves the torso untouched
    // as well.
    if (ps->lowerAnimTimer >= ANIM_TIMER_BUSY && !force && !interrupt) return -1;
    if (keepSame && AnimOf(ps->lowerAnim) == anim) {
      if ((a->flags & PANIMFLAG_LOOPED) && transition) ps->lowerAnimTimer = duration * 10;
    } else {
      // The old animation and its timer are needed for the synced timer, so the timer is worked
      // out before the word is replaced.
      const int32_t old = AnimOf(ps->lowerAnim);
      if (!transition) ps->lowerAnimTimer = 0;
      else ps->lowerAnimTimer = SharesSyncGroup(old, anim) ? SyncedTimer(ps, old, anim) : duration * 10;
      ps->lowerAnim = Toggled(ps->lowerAnim, anim);
    }
    // A full-body animation lives in the legs word; the torso is set to 0 so that no torso
    // animation stays over it. The interrupt flag is not passed on, so a busy torso yields only to
    // force.
    if (bodyPart == ANIM_BP_BOTH) SetTorso(ps, 0, duration * 10, transition, keepSame, force);
    return duration;
  }
  if (bodyPart == ANIM_BP_TORSO) SetTorso(ps, anim, duration * 10, transition, keepSame, force);
  return duration;
}

// Moves the player from the current move type towards the requested one through the script's
// transitions, then plays the command found there. Returns 1 when the legs request was accepted, 0
// when nothing was asked of the legs or they were busy, and -1 when the player is dead or no
// command was found.
int32_t BG_PlayMoveTypeScript(PlayerState* ps, int32_t state, int32_t moveType, bool force, int32_t idleTurn) {
  if (ps->moveType >= MOVE_DEAD) return -1;
  AnimScriptData* data = Data();
  ClientAnimInfo* ci = InfoFor(ps);
  if (!data || !ci) return -1;
  const int32_t current = ps->animMoveType;
  int32_t f = moveType;
  const AnimScript* script = &data->scripts[state][current];
  if (const AnimScriptItem* item = BG_FindMatchingScriptItem(ci, script); item && item->numCommands) {
    // The entity number picks the variant, so a player gets the same one on each call while
    // different players can differ.
    const AnimScriptCommand& playing = item->commands[ps->entityNumber % item->numCommands];
    for (int32_t i = 0; i < script->numTransitions; ++i) {
      const AnimTransition* t = script->transitions[i];
      bool fires = false;
      switch (t->trigger) {
        case ANIM_TRANS_MOVETYPE:
          fires = t->moveType == f;
          break;
        case ANIM_TRANS_MOVETYPE_NOT_STRAFING:
          fires = t->moveType == f && BG_GetConditionValue(ci, ANIM_COND_STRAFING) == 0;
          break;
        case ANIM_TRANS_ANIM_COMPLETE:
          // The legs timer has dropped below the busy limit, so the running animation counts as
          // finished.
          fires = ps->lowerAnimTimer < ANIM_TIMER_BUSY;
          break;
        default:
          // Other triggers fire once the legs show something other than the command of the current
          // move type.
          fires = AnimOf(ps->lowerAnim) != playing.animIndex;
          break;
      }
      if (!fires) continue;
      // Target 0 stands for the requested move type. A result equal to the current type does not
      // end the search: later transitions are then tested against this new value of f.
      f = t->target ? t->target : moveType;
      if (f != current) break;
    }
  }
  // Must come before the search below, since items may test the move type.
  BG_SetConditionBit(ci, ANIM_COND_MOVETYPE, f);
  const AnimScript* target = &data->scripts[state][f];
  const AnimScriptItem* item = BG_FindMatchingScriptItem(ci, target);
  if (!item || !item->numCommands) return -1;
  const AnimScriptCommand* command = &item->commands[ps->entityNumber % item->numCommands];
  // A skipped move type passes on to its completion target, or to the requested type if it has
  // none. This is done once; a second skip only records the move type and returns 0.
  if (command->bodyPart == ANIM_BP_SKIP) {
    const int32_t next = BG_GetAnimCompleteTarget(state, f);
    f = next ? next : moveType;
    target = &data->scripts[state][f];
    item = BG_FindMatchingScriptItem(ci, target);
    if (!item || !item->numCommands) return -1;
    command = &item->commands[ps->entityNumber % item->numCommands];
  }
  // Lets the new animation replace busy legs when the current move type is a fixed one. The
  // exception is a choose-once script that stays on its own type, which must play out its timer.
  const bool interrupt =
      !force && current >= ANIM_MOVETYPE_FIXED && !((target->flags & ANIMSCRIPT_CHOOSE_ONCE) && f == current);
  // Cleared before the new animation is set, so a torso command from this script is not wiped by
  // it.
  if ((target->flags & ANIMSCRIPT_INTERRUPT_TORSO) && f != current) BG_ClearTorsoAnim(ps);
  ps->animMoveType = f;
  if (command->bodyPart == ANIM_BP_UNUSED || command->bodyPart == ANIM_BP_SKIP) return 0;
  // Only fixed move types arm the timers. Other types leave the legs timer at 0 when they start an
  // animation, so the next call can replace it at once.
  const int32_t r = BG_SetPlayerAnim(ps, command->animIndex, command->bodyPart, command->duration + 50,
                                     f >= ANIM_MOVETYPE_FIXED, true, force, interrupt, idleTurn);
  if (command->bodyPart == ANIM_BP_TORSO) return 0;
  return r != -1 ? 1 : 0;
}

// Plays one random command of the event's matching item. Returns the command's duration plus 50
// when the legs took a new animation and -1 otherwise, so -1 also covers a torso animation that
// did start.
int32_t BG_AnimScriptEventChoice(PlayerState* ps, int32_t event, bool keepSame, bool force, uint32_t* seed) {
  if (event != ANIM_ET_DEATH && ps->moveType >= MOVE_DEAD) return -1;
  AnimScriptData* data = Data();
  ClientAnimInfo* ci = InfoFor(ps);
  if (!data || !ci) return -1;
  const AnimScript& script = data->eventScripts[event];
  if (!script.numItems) return -1;
  const AnimScriptItem* item = BG_FindMatchingScriptItem(ci, &script);
  if (!item || !item->numCommands) return -1;
  // Callers outside a movement step (a death, a mantle's fall) have no step seed: the pick
  // then follows the player's command time, as a step's seed does.
  uint32_t commandSeed = static_cast<uint32_t>(ps->lastCommandTime);
  if (!seed) seed = &commandSeed;
  // The pick is random per event, unlike move-type scripts, where the entity number fixes it.
  const AnimScriptCommand& command = item->commands[BG_RandomRaw(seed) % item->numCommands];
  if (command.bodyPart == ANIM_BP_UNUSED || command.bodyPart == ANIM_BP_SKIP) return -1;
  const int32_t anim = command.animIndex;
  const PlayerAnimation* a = BG_GetAnimationForIndex(anim);
  int32_t d = command.duration + 50;
  if (d == 0) d = a->duration + 50;
  if (command.bodyPart == ANIM_BP_TORSO) {
    SetTorso(ps, anim, d * 10, true, keepSame, force);
    return -1;
  }
  if (ps->lowerAnimTimer >= ANIM_TIMER_BUSY && !force) return -1;
  if (keepSame && AnimOf(ps->lowerAnim) == anim) {
    if (a->flags & PANIMFLAG_LOOPED) ps->lowerAnimTimer = d * 10;
    return -1;
  }
  const int32_t old = AnimOf(ps->lowerAnim);
  ps->lowerAnimTimer = SharesSyncGroup(old, anim) ? SyncedTimer(ps, old, anim) : d * 10;
  ps->lowerAnim = Toggled(ps->lowerAnim, anim);
  if (command.bodyPart == ANIM_BP_BOTH) SetTorso(ps, 0, d * 10, true, keepSame, force);
  // The event has just replaced the legs of a fixed move type, so the player is moved on to that
  // type's completion target, looked up in state 0, or to 0 if there is none.
  if (command.duration + 50 != -1 && ps->animMoveType >= ANIM_MOVETYPE_FIXED)
    ps->animMoveType = BG_GetAnimCompleteTarget(0, ps->animMoveType);
  return command.duration + 50;
}

// ---- Torso clears ----

void BG_ClearTorsoAnim(PlayerState* ps) {
  // An empty torso is left alone, since writing it again would flip the toggle bit and look like a
  // new animation.
  if (AnimOf(ps->upperAnim) == 0) return;
  ps->upperAnim = Toggled(ps->upperAnim, 0);
}

int32_t BG_ClearTorsoDropWeaponAnim(PlayerState* ps) {
  const int32_t anim = AnimOf(ps->upperAnim);
  if (anim && (BG_GetAnimationForIndex(anim)->flags & PANIMFLAG_DROP_WEAPON)) {
    BG_ClearTorsoAnim(ps);
    return ps->upperAnim;
  }
  return anim;
}

void BG_ClearTorsoPrepareThrowAnim(PlayerState* ps) { ClearTorsoIf(ps, PANIMFLAG_PREPARE_THROW); }
void BG_ClearTorsoReloadAnim(PlayerState* ps) { ClearTorsoIf(ps, PANIMFLAG_RELOAD); }

// ---- Queries ----

const PlayerAnimation* BG_GetAnimationForIndex(int32_t anim) {
  const AnimScriptData* data = Data();
  // The toggle bit is removed first, so words straight from the player state can be passed in.
  anim = AnimOf(anim);
  if (!data || anim < 0 || static_cast<uint32_t>(anim) >= data->numAnimations)
    Com_RaiseError(ERR_DROP, ERR_LITERAL "BG_GetAnimationForIndex: index out of bounds");
  return &data->animations[anim];
}

// Returns the highest move type in the mask: 20, with bits 2 and 4 set, gives 4.
int32_t BG_GetAnimMoveType(int32_t anim) {
  const uint64_t mask = BG_GetAnimationForIndex(anim)->moveTypeMask;
  // Bit 0 alone and an empty mask both give 0; this also ensures the loop below finds a bit and
  // ends.
  if (mask < 2) return 0;
  int32_t top = 63;
  while (!(mask >> top & 1)) --top;
  return top;
}

namespace {
bool MaskHasAny(int32_t anim, std::initializer_list<int32_t> moveTypes) {
  const uint64_t mask = BG_GetAnimationForIndex(anim)->moveTypeMask;
  for (int32_t m : moveTypes)
    if (mask >> m & 1) return true;
  return false;
}
bool HasFlag(int32_t anim, uint32_t flag) { return (BG_GetAnimationForIndex(anim)->flags & flag) != 0; }
}  // namespace

bool BG_IsCrouchAnim(int32_t anim) {
  return MaskHasAny(anim, {ANIM_MT_IDLECR, ANIM_MT_WALKCR, ANIM_MT_WALKCRBK, ANIM_MT_RUNCR, ANIM_MT_RUNCRBK});
}
bool BG_IsProneAnim(int32_t anim) { return MaskHasAny(anim, {ANIM_MT_IDLEPRONE, ANIM_MT_WALKPRONE, ANIM_MT_WALKPRONEBK}); }
bool BG_IsWalkAnim(int32_t anim) { return MaskHasAny(anim, {ANIM_MT_WALK, ANIM_MT_WALKBK}); }
bool BG_IsUpperActionAnim(int32_t anim) { return HasFlag(anim, PANIMFLAG_UPPER_ACTION); }
bool BG_IsRootMotionAnim(int32_t anim) { return HasFlag(anim, PANIMFLAG_ROOT_MOTION); }
bool BG_IsTransitionAnim(int32_t anim) { return HasFlag(anim, PANIMFLAG_TRANSITION); }
bool BG_IsSynchronizedAnim(int32_t anim) { return HasFlag(anim, PANIMFLAG_SYNCHRONIZED); }
bool BG_IsSpeedScaledMovingAnim(int32_t anim) {
  // Movement runs before any animation set is loaded (and in tools without one).
  if (!Data()) return false;
  const PlayerAnimation* a = BG_GetAnimationForIndex(anim);
  return a->moveSpeed != 0.0f && (a->flags & PANIMFLAG_TRANSITION) && (a->flags & PANIMFLAG_SPEED_SCALED);
}

float BG_GetAnimPlaybackRate(float speed, int32_t anim, float elapsed) {
  const PlayerAnimation* a = BG_GetAnimationForIndex(anim);
  // Animations that neither loop nor scale with speed play at their own rate.
  if (!(a->flags & (PANIMFLAG_LOOPED | PANIMFLAG_SPEED_SCALED))) return 1.0f;
  if (a->moveSpeed == 0.0f) return 1.0f;
  float rate = speed / a->moveSpeed;
  // During its first 0.15 seconds a speed-scaled animation is not slowed: speed 50 on a move speed
  // of 100 gives 1 rather than 0.5.
  if ((a->flags & PANIMFLAG_SPEED_SCALED) && elapsed < 0.15f && rate < 1.0f) rate = 1.0f;
  const bool climb = (a->flags & PANIMFLAG_CLIMB_MOVES) != 0;
  // Climbing may come to a full stop, so 0.005 becomes 0. Other slow rates are raised to 0.1, so
  // the animation keeps moving.
  if (rate < 0.1f) rate = climb && rate < 0.01f ? 0.0f : 0.1f;
  // Slow animations may be sped up more than fast ones. The cap falls evenly from 3 at move speed
  // 20 to 2 at 150, so 85 gives 2.5, without a jump at either end.
  if (rate > 2.0f) {
    float cap;
    if (climb) cap = 4.0f;
    else if (a->moveSpeed > 150.0f) cap = 2.0f;
    else if (a->moveSpeed < 20.0f) cap = 3.0f;
    else cap = 3.0f - (a->moveSpeed - 20.0f) / 130.0f;
    if (rate > cap) rate = cap;
  }
  return rate;
}

// Turns a legs timer back into elapsed seconds, the reverse of how timers are set: duration 1000
// with timer 5500 gives 0.5. It needs an armed timer, as a timer of 0 reads as past the end.
float BG_GetLegsAnimElapsed(int32_t timer, int32_t anim) {
  const PlayerAnimation* a = BG_GetAnimationForIndex(anim);
  return static_cast<float>(a->duration * 10 - timer + 500) * 0.0001f;
}

// ---- The entity's animation word ----

namespace {
int32_t& AnimWord(EntityState* es) { return es->words51[1]; }
int32_t AnimWord(const EntityState* es) { return es->words51[1]; }
}  // namespace

// Packs both animations into one word: torso index in bits 1 to 8, its toggle in bit 9, legs index
// in bits 10 to 19 and its toggle in bit 20. Compact indices are used because the fields are
// narrow: up to 255 for the torso and 1023 for the legs.
void BG_PackPlayerAnimsIntoEntity(const PlayerState* ps, EntityState* es) {
  const AnimScriptData* data = Data();
  const int32_t legs = AnimOf(ps->lowerAnim);
  const int32_t torso = AnimOf(ps->upperAnim);
  const int32_t legsCompact = legs < MAX_PLAYER_ANIMATIONS ? data->animToLegsCompact[legs] : -1;
  const int32_t torsoCompact = torso < MAX_PLAYER_ANIMATIONS ? data->animToTorsoCompact[torso] : -1;
  uint32_t word = static_cast<uint32_t>(AnimWord(es));
  // Only the animation fields are cleared; bit 0 and the bits above 20 keep their values.
  word &= ~(0x3FFu << 10 | 1u << 20 | 0xFFu << 1 | 1u << 9);
  // An animation without a compact index is sent as 0. Legs index 5 with the toggle set adds 5120
  // + 1048576.
  word |= static_cast<uint32_t>(legsCompact < 0 ? 0 : legsCompact) << 10;
  if (ps->lowerAnim & ANIM_TOGGLEBIT) word |= 1u << 20;
  word |= static_cast<uint32_t>(torsoCompact < 0 ? 0 : torsoCompact) << 1;
  if (ps->upperAnim & ANIM_TOGGLEBIT) word |= 1u << 9;
  AnimWord(es) = static_cast<int32_t>(word);
}

// Undoes the packing, giving an animation word in the player state's form with the toggle bit
// restored. An unmapped compact index reads as animation 0.
int32_t BG_GetEntityLegsAnim(const EntityState* es) {
  const uint32_t word = static_cast<uint32_t>(AnimWord(es));
  const int32_t anim = Data()->legsCompactToAnim[word >> 10 & 0x3FF];
  return (anim < 0 ? 0 : anim) | ((word >> 20 & 1) ? ANIM_TOGGLEBIT : 0);
}

int32_t BG_GetEntityTorsoAnim(const EntityState* es) {
  const uint32_t word = static_cast<uint32_t>(AnimWord(es));
  // The mask and shifts must stay in step with those in BG_PackPlayerAnimsIntoEntity.
  const int32_t anim = Data()->torsoCompactToAnim[word >> 1 & 0xFF];
  return (anim < 0 ? 0 : anim) | ((word >> 9 & 1) ? ANIM_TOGGLEBIT : 0);
}
