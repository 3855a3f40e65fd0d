// The bot's fire, melee and special-attack decisions: bursts, pauses and aim delays from the
// profile, the fire cone, corner fire and jumps, knife throws and the melee reaction.
#include "ai/bots/bot_fire.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_awareness.h"
#include "ai/bots/bot_difficulty.h"
#include "ai/bots/bot_goal.h"
#include "ai/bots/bot_think.h"
#include "ai/bots/bot_view.h"
#include "ai/bots/bot_weapons.h"
#include "ai/bots/bot_vocab.h"
#include "ai/nav/ai_events.h"
#include "ai/nav/ai_helpers.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/sentient.h"
#include "game/shared/bg_events.h"
#include "game/shared/player_state.h"
#include "game/shared/user_cmd.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_random.h"
#include "game/world/g_trace.h"

namespace {

// The world trace sweeps a box; a point trace sweeps an empty one.
const Bounds kPointBox{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};

// The name is resolved at compile time, so a misspelt parameter fails the build instead of reading
// a wrong value.
float Param(const AIState* ai, BotDifficultyParamName name) { return Bot_GetDifficultyParam(ai, name); }
// Truncates toward zero, so a table value of 0.9 reads as 0.
int32_t IParam(const AIState* ai, BotDifficultyParamName name) { return static_cast<int32_t>(Param(ai, name)); }
bool Flag(const AIState* ai, uint32_t bit) { return (ai->profile.params.flags & bit) != 0; }
// These bits have to match the masks in BOT_DIFFICULTY_PARAM_TABLE.
constexpr uint32_t kAllowGrenades = 0x1, kAdsAllowed = 0x2, kAdsDelayIn = 0x4, kAdsDelayOut = 0x8,
                   kAdsDelayFullAuto = 0x10, kMeleeReactAllowed = 0x80;

int32_t HandState(const PlayerState* ps) { return ps->weaponHands[Bot_GetActiveHand(ps)].state; }
bool InRange(int32_t s, int32_t lo, int32_t hi) { return s >= lo && s <= hi; }

bool TwoGuns(const PlayerState* ps, uint32_t w) {
  const WeaponSlotState* slot = BG_PackedWeaponIndex(w) ? BG_GetWeaponSlotState(ps, w) : nullptr;
  return slot && slot->dualWield;
}

// The result depends on the player's current alt mode, which Bot_DecideSpecialAttack uses by
// switching that mode on briefly. No weapon gives 0.
int32_t FireType(const PlayerState* ps, uint32_t w) {
  return BG_PackedWeaponIndex(w) ? BG_GetWeaponFireType(w, BG_PlayerAltMode(ps)) : 0;
}

bool HipFireRecent(const AIState* ai) {
  // A time of 0 means no hip fire is on record; otherwise it counts as recent for 500 ms.
  return ai->brain.hipFireTime > 0 && level.time - ai->brain.hipFireTime < 500;
}

bool IsMissileOrMover(const gentity* e) {
  return e && (e->entityState.kind == ET_MISSILE || e->entityState.kind == ET_SCRIPTMOVER);
}

const SentientInfo* EnemyInfo(AIState* ai) {
  const Sentient* s = AI_GetEnemySentient(ai);
  return s ? AI_GetSentientInfo(ai, s) : nullptr;
}

// Needs a recent sighting and an enemy in view for at least the reaction time. At time 5000 with
// ms 1000 and a reaction time of 300, last seen at 4800 and visible since 4600 passes: 200 is
// under 1000 and 400 is at least 300.
bool EnemySeenWithin(AIState* ai, int32_t ms) {
  const SentientInfo* info = EnemyInfo(ai);
  return info && info->lastVisibleTime != 0 && level.time - info->lastVisibleTime < ms &&
         level.time - info->visibleSinceTime >= IParam(ai, "reactionTime");
}

bool ActiveHasAmmo(const PlayerState* ps) { return Bot_GetWeaponAmmo(ps, BG_GetPlayerActiveWeapon(ps)) > 0; }

bool CanHoldBreathWeapon(const PlayerState* ps) { return Bot_CanHoldBreath(ps); }

}  // namespace

int32_t Bot_NextFireTime(AIState* ai, int32_t fireType, int32_t weaponClass, bool twoGuns) {
  // With no fire type nothing is drawn and the stored time comes back unchanged.
  if (fireType == 0) return ai->brain.nextFireTime;
  float t = static_cast<float>(G_RandomIntRange(IParam(ai, "minFireTime"), IParam(ai, "maxFireTime")));
  // The two reductions multiply: a draw of 400 becomes 225 for a pair of pistols. A draw of 300
  // would give 168, which the floor below raises to 200 ms.
  if (weaponClass == WEAPCLASS_PISTOL) t *= 0.75f;
  if (twoGuns) t *= 0.75f;
  return level.time + std::max(static_cast<int32_t>(t), 200);
}

// Passes the shot through a series of gates and presses the trigger only if all of them open. A
// false result can still leave the hold-breath button set in cmd, because that is decided before
// the last gates.
bool Bot_DecideFire(AIState* ai, PlayerState* ps, UserCmd* cmd) {
  BotBrain& b = ai->brain;
  const int32_t now = level.time;
  const uint32_t w = BG_GetPlayerActiveWeapon(ps);
  const int32_t hand = Bot_GetActiveHand(ps);
  const int32_t s = ps->weaponHands[hand].state;
  const bool twoGuns = TwoGuns(ps, w);
  const int32_t fireType = FireType(ps, w);
  const bool full = fireType == WEAPON_FIRETYPE_FULLAUTO;
  const bool scoped = Bot_WeaponHasScopeView(ps, w);
  // Each call that wants the sights renews this time, so aiming survives lapses of up to 500 ms.
  if (Bot_WantsAds(ai, ps)) b.openViewTime = now;
  const bool aiming =
      Bot_CanAds(ai) && (now < b.scriptAdsUntil || (b.openViewTime > 0 && now - b.openViewTime <= 500));
  const int32_t minGrace = IParam(ai, "minGraceDelayFireTime");
  // A minimum of 0 switches the random pauses off altogether.
  if (minGrace != 0) {
    if (now > b.nextBurstPause) {
      const int32_t maxGrace = IParam(ai, "maxGraceDelayFireTime");
      b.burstPauseUntil = now + G_RandomIntRange(minGrace, maxGrace);
      // The next pause is timed from the end of this one, so the two cannot overlap. With limits
      // 100 and 300 at time 1000, draws of 200 and 400 hold fire until 1200 and allow the next
      // pause after 1600.
      b.nextBurstPause = b.burstPauseUntil + G_RandomIntRange(minGrace, 2 * maxGrace);
    }
    if (now <= b.burstPauseUntil) return false;
  }
  // Set by Bot_DecideSpecialAttack, so that the gun stays quiet around a special attack.
  if (now <= b.fireBlockUntil) return false;
  bool delay = !twoGuns;
  // Full-auto weapons ignore the interval between shots; the pauses above are what breaks up their
  // fire.
  if (!full && now < b.nextFireTime) return false;
  if (full && !Flag(ai, kAdsDelayFullAuto)) delay = false;
  // While the bot keeps firing at a dead target, no aim delay applies and any running one is
  // dropped.
  if (now < b.fireAtDeadUntil) {
    b.adsDelayStart = 0;
    delay = false;
  } else if (delay) {
    const bool in = aiming && ps->adsFraction < 1.0f;
    const bool out = !aiming && ps->adsFraction > 0.0f && ps->adsFraction < 1.0f;
    // The start is renewed on each call during the move into or out of the sights, so the delay
    // really counts from the end of that move.
    if ((in && Flag(ai, kAdsDelayIn)) || (out && Flag(ai, kAdsDelayOut))) b.adsDelayStart = now;
  }
  const int32_t delayMs = scoped ? IParam(ai, "adsDelayFireTimeScoped") : IParam(ai, "adsDelayFireTime");
  if (CanHoldBreathWeapon(ps) && ps->adsFraction == 1.0f) {
    // The chance is rolled once per time at full aim and kept until the sights leave it. Rolling
    // on each call would make the breath flicker.
    if (!b.holdBreathRolled) {
      b.holdBreath = G_RandomFloat() <= Param(ai, "holdBreathChance") ? 1 : 0;
      b.holdBreathRolled = 1;
    }
    if (b.holdBreath) cmd->buttonBits |= 0x2000u;
  } else if (ps->adsFraction != 1.0f) {
    b.holdBreathRolled = 0;
  }
  // With a start of 5000 and a delay of 200, firing is possible from 5201.
  if (delay && now - b.adsDelayStart <= delayMs) return false;
  if (!(s == WS_IDLE || s == WS_SHOOT || BG_IsSprintState(s))) return false;
  const WeaponDef* def = Bot_GetWeaponDef(ps, w);
  // Weapons with this property wait until the player state shows the firing flag.
  if (def && BG_RecordValue<uint8_t>(def, wd::kNeedsFireReady) && !(ps->entityFlags & PS_EFLAG_FIRING)) return false;
  if (!twoGuns) {
    // One gun uses button 0x1. A pair uses 0x1 and 0x80000: both together in full-auto, otherwise
    // one at a time.
    cmd->buttonBits |= 0x1u;
  } else if (full) {
    cmd->buttonBits |= 0x1u | 0x80000u;
  } else if (Bot_GetWeaponClipAmmo(ps, w, 0) == 0) {
    cmd->buttonBits |= 0x1u;
  } else if (Bot_GetWeaponClipAmmo(ps, w, 1) == 0) {
    cmd->buttonBits |= 0x80000u;
  } else if (b.brainFlags & 0x200000u) {
    cmd->buttonBits |= 0x1u;
    b.brainFlags &= ~0x200000u;
  } else {
    cmd->buttonBits |= 0x80000u;
    b.brainFlags |= 0x200000u;
  }
  AIEvent_BroadcastToTeam(ai->head.sentient, 12);
  // Stored only after a shot is decided, so calls that were held back do not push the next shot
  // further away.
  b.nextFireTime = Bot_NextFireTime(ai, fireType, Bot_GetWeaponClass(ps, w), twoGuns);
  b.lastFireTime = now;
  return true;
}

// Holds fire until the aim has once come inside the cone. After that bit 0x100 is cleared and
// later calls return false without measuring, until the cone is set up again. With no enemy there
// is nothing to wait for.
bool Bot_IsAimOffTarget(AIState* ai, const PlayerState* ps, const float* point) {
  gentity* e = AI_GetEnemyEntity(ai);
  if (!e) return false;
  BotBrain& b = ai->brain;
  if (b.fireConeCos <= 0.0f || !(b.brainFlags & 0x80u)) {
    // Subtracting up to 0.02 from the cosine widens the cone a little, by a different amount at
    // each set-up.
    b.fireConeCos = Bot_GetFireConeCos(ps, BG_GetPlayerActiveWeapon(ps)) - G_RandomFloatRange(0.0f, 0.02f);
    b.brainFlags |= 0x80u | 0x100u;
  }
  if (!(b.brainFlags & 0x100u)) return false;
  float limit = b.fireConeCos;
  const float* target = point ? point : e->world.origin;
  const float* me = ai->head.entity->world.origin;
  const float d[3] = {target[0] - me[0], target[1] - me[1], target[2] - me[2]};
  // 250000 is 500 squared, which avoids a square root. Closer targets get a much wider cone: a
  // cosine of 0.98 (about 11 degrees) drops to 0.78 (about 39 degrees).
  if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < 250000.0f) limit -= 0.2f;
  if (!Bot_IsAimedAt(ai, e, limit, point, nullptr)) return true;
  b.brainFlags &= ~0x100u;
  return false;
}

// Fires at, or jumps for, the corner where a hidden enemy is expected. Returns true only when a
// shot was decided; a jump alone returns false.
bool Bot_DecideCornerFire(AIState* ai, UserCmd* cmd) {
  if (Param(ai, "cornerJumpChance") <= 0.0f && Param(ai, "cornerFireChance") <= 0.0f) return false;
  BotBrain& b = ai->brain;
  gentity* e = AI_GetEnemyEntity(ai);
  const Sentient* es = AI_GetEnemySentient(ai);
  const pathnode* mine = ai->head.sentient ? Sentient_GetNearestNode(ai->head.sentient) : nullptr;
  const pathnode* theirs = es ? Sentient_GetNearestNode(const_cast<Sentient*>(es)) : nullptr;
  const bool cornerWanted = (b.brainFlags & 0x400u) || (b.brainFlags & 0x200u);
  // Once the enemy is visible or the two nodes lose sight of each other, the kept fire decision is
  // dropped, so it cannot resume later by itself.
  if (!e || !cornerWanted || Bot_CanSeeEnemy(ai) || !mine || !theirs || !PathNode_CanSee(mine, theirs)) {
    b.brainFlags &= ~0x400u;
    return false;
  }
  PlayerState* ps = b.ps;
  const float target[3] = {b.enemyCornerPos[0], b.enemyCornerPos[1], b.enemyCornerPos[2] + 64.0f};
  // The chances are rolled at most once every 1500 ms. Bit 0x400 carries the fire decision between
  // rolls, so full-auto fire can continue over many calls.
  if (level.time - b.lastCornerCheck >= 1500) {
    const bool jump = Bot_CanJumpOutOfCorner(ai) && G_RandomFloat() < Param(ai, "cornerJumpChance");
    const bool fire = FireType(ps, BG_GetPlayerActiveWeapon(ps)) == WEAPON_FIRETYPE_FULLAUTO &&
                      G_RandomFloat() < Param(ai, "cornerFireChance");
    b.brainFlags &= ~0x400u;
    if (jump || fire) {
      float eye[3];
      Sentient_GetEyePosition(ai->head.sentient, eye);
      TraceResult tr{};
      G_TraceWorld(&tr, eye, target, &kPointBox, AI_EntityNumber(ai), 0x2805801);
      // A trace that stops partway still counts; only one blocked right at the eye cancels the
      // action.
      if (tr.fraction > 0.0f) {
        // The jump is queued in pendingPresses instead of being written to this call's cmd.
        if (jump) b.pendingPresses |= 0x10u;
        if (fire) b.brainFlags |= 0x400u;
      }
    }
    // Stamped even when both rolls fail, otherwise a failed chance would be rolled again on the
    // next call.
    b.lastCornerCheck = level.time;
  }
  if (b.brainFlags & 0x400u) {
    if (!Bot_IsAimOffTarget(ai, ps, target) && Bot_DecideFire(ai, ps, cmd)) return true;
  }
  return false;
}

bool Bot_CanMeleeReact(AIState* ai) {
  const PlayerState* ps = ai->brain.ps;
  if (!ps) return false;
  // Shield fighters and bots without ammo may react even if the difficulty does not allow it.
  if (!Bot_IsShieldFighting(ai) && !Flag(ai, kMeleeReactAllowed) && ActiveHasAmmo(ps)) return false;
  gentity* e = AI_GetEnemyEntity(ai);
  const SentientInfo* info = EnemyInfo(ai);
  if (!e || !info || !EnemySeenWithin(ai, 1000)) return false;
  float eye[3];
  if (e->sentientRec) Sentient_GetEyePosition(e->sentientRec, eye);
  else std::memcpy(eye, e->world.origin, sizeof(eye));
  if (!Bot_IsAimedAt(ai, e, ai->head.viewConeCos, eye, nullptr)) return false;
  // This comes on top of the general reaction time that EnemySeenWithin has already required.
  return level.time - info->visibleSinceTime >= IParam(ai, "meleeReactionTime");
}

bool Bot_ShouldMeleeCharge(AIState* ai) {
  const PlayerState* ps = ai->brain.ps;
  gentity* e = AI_GetEnemyEntity(ai);
  if (!ps || !e || !Bot_EnemyVisiblePastReaction(ai) || !Bot_CanMeleeReact(ai) || IsMissileOrMover(e)) return false;
  // Without ammo the bot charges at any distance, before the perk and shield tests can stop it.
  if (!ActiveHasAmmo(ps)) return true;
  const PlayerState* eps = G_EntityClientOrAgent(e);
  if (eps && BG_PlayerHasPerkBit(eps, 50)) return false;  // "specialty_radarjuggernaut"
  if (Bot_HasRiotShieldOut(e)) return false;
  if (ai->brain.enemyDist < Param(ai, "meleeChargeDist")) return true;
  // Beyond charge distance, only a sniper who has just fired from the hip still closes in.
  return Bot_GetWeaponClass(ps, BG_GetPlayerActiveWeapon(ps)) == WEAPCLASS_SNIPER && HipFireRecent(ai);
}

// True means melee is the choice on this call, even if the button was not pressed. When melee is
// not chosen, a press already in cmd is taken out.
bool Bot_DecideMelee(AIState* ai, PlayerState* ps, UserCmd* cmd) {
  gentity* e = AI_GetEnemyEntity(ai);
  const int32_t s = HandState(ps);
  if (Bot_CanSeeEnemy(ai) && Bot_CanMeleeReact(ai) && !IsMissileOrMover(e) && !InRange(s, 1, 7) &&
      !InRange(s, 13, 15) && Param(ai, "meleeDist") > ai->brain.enemyDist) {
    const uint32_t w = BG_GetPlayerActiveWeapon(ps);
    // An empty clip or a shield presses at once. Otherwise each call has a 75 percent chance,
    // which varies the timing of the strike.
    if (Bot_GetWeaponClipAmmo(ps, w, Bot_GetActiveHand(ps)) == 0 || G_RandomFloat() < 0.75f ||
        Bot_IsShieldFighting(ai))
      cmd->buttonBits |= 0x4u;
    return true;
  }
  cmd->buttonBits &= ~0x4u;
  return false;
}

bool Bot_CanFightNow(AIState* ai) {
  const PlayerState* ps = ai->brain.ps;
  if (!ps || (ps->moveFlags & MOVEF_SLIDE) || !Bot_CanSeeEnemy(ai)) return false;
  gentity* e = AI_GetEnemyEntity(ai);
  if (!e) return false;
  // An enemy facing the bot is judged by weapon range with a factor of 1.5, one looking away by
  // the reach test.
  if (Bot_IsEntityFacingMe(ai, e) ? !Bot_EnemyInWeaponRange(ai, 1.5f) : !Bot_IsEnemyInReach(ai)) return false;
  return e->health > 0 && ActiveHasAmmo(ps) && !Bot_IsShieldFighting(ai);
}

// Chooses between an underbarrel launcher and a thrown knife. True means the attack is in progress
// or wanted, even when no button is pressed on this call.
bool Bot_DecideSpecialAttack(AIState* ai, PlayerState* ps, UserCmd* cmd) {
  gentity* e = AI_GetEnemyEntity(ai);
  if (!e || !Flag(ai, kAllowGrenades) || !EnemySeenWithin(ai, 50)) return false;
  BotBrain& b = ai->brain;
  const uint32_t active = BG_GetPlayerActiveWeapon(ps);
  int32_t cls, fireType;
  bool twoGuns = TwoGuns(ps, active);
  if (Bot_UnderbarrelIsGrenadeLauncher(ps) && BG_PackedWeaponIndex(active) && BG_WeaponHasSpecialAltAttachment(active)) {
    if (Bot_IsShieldFighting(ai)) return false;
    const uint32_t saved = ps->weaponModeBits;
    // Alt mode is switched on only so that the queries below describe the launcher. The saved bits
    // must go back before any return, or the player would really be left in alt mode.
    ps->weaponModeBits |= WMB_ALT_MODE;
    const bool ok = Bot_CanFightNow(ai) && Bot_GetWeaponClipAmmo(ps, active, Bot_GetActiveHand(ps)) > 0;
    cls = Bot_GetWeaponClass(ps, active);
    fireType = FireType(ps, active);
    ps->weaponModeBits = saved;
    if (!ok || cls > WEAPCLASS_PISTOL) return false;
  } else {
    if (Bot_IsShieldFighting(ai) && !(b.botFlags & Bot_FlagBit(BOT_FLAG_THROW_KNIFE_MELEE))) return false;
    int32_t offClass = 0;
    uint32_t knife = 0;
    if (!Bot_FindLethal(ps, &offClass, &knife) || offClass != 4) return false;
    // A cosine of 0.96 is about 16 degrees, so the knife needs a fairly exact aim within 500
    // units.
    if (!Bot_IsAimedAt(ai, e, 0.96f, nullptr, nullptr) || b.enemyDist > 500.0f) return false;
    // Limits the roll to one per 200 ms; rolled on every call, even a small chance would soon
    // succeed.
    if (level.time - b.lastSpecialCheck < 200) return false;
    b.lastSpecialCheck = level.time;
    // The chance matters only while a loaded gun is the alternative; without one the throw goes
    // ahead.
    if (Bot_IsGunWeapon(ps, active) && ActiveHasAmmo(ps) && !(G_RandomFloat() < Param(ai, "throwKnifeChance")))
      return false;
    cls = Bot_GetWeaponClass(ps, knife);
    // Any value but 0 makes Bot_NextFireTime draw a new delay instead of returning the old one.
    fireType = 1;
    twoGuns = false;
  }
  if (Bot_IsAimOffTarget(ai, ps, nullptr)) return false;
  // Set before the hand is checked, so normal fire is held back even while the attack waits for
  // its turn.
  b.fireBlockUntil = level.time + IParam(ai, "maxFireTime");
  const int32_t s = HandState(ps);
  if (s == WS_SHOOT || s == WS_CYCLE || InRange(s, 13, 15)) return true;
  if (level.time >= b.nextFireTime) {
    cmd->buttonBits |= 0x4000u;
    b.nextFireTime = Bot_NextFireTime(ai, fireType, cls, twoGuns);
  }
  return true;
}

bool Bot_WantsAds(AIState* ai, const PlayerState* ps) {
  if (!ps || (ps->weaponModeBits & WMB_ADS_DISABLED)) return false;
  const uint32_t w = BG_GetPlayerActiveWeapon(ps);
  // Camping bots and snipers may aim even when the difficulty does not allow it.
  if (!Bot_IsCamping(ai) && !Flag(ai, kAdsAllowed) && Bot_GetWeaponClass(ps, w) != WEAPCLASS_SNIPER) return false;
  if (TwoGuns(ps, w) || (ai->brain.brainFlags & 0x10u) || !Bot_WeaponUsesAds(ps, w) || Bot_ShouldMeleeCharge(ai) ||
      Bot_IsShieldFighting(ai))
    return false;
  gentity* e = AI_GetEnemyEntity(ai);
  if (Bot_IsHoldingPosition(ai) || e) {
    // An enemy looking elsewhere is worth aiming at even right after hip fire; one facing the bot
    // leaves the choice to the test below.
    if (!e || !Bot_IsEntityFacingMe(ai, e)) return true;
  }
  return !HipFireRecent(ai);
}

// A shield fighter counts as low whatever its stance bits say, so callers that need a real stance
// test the bits themselves.
bool Bot_IsInLowStance(AIState* ai) {
  if (Bot_IsShieldFighting(ai)) return true;
  if (Bot_IsCamping(ai) || !(ai->brain.stanceBits & 3u)) return false;
  return !(IsMissileOrMover(AI_GetEnemyEntity(ai)) && Bot_IsEnemyInReach(ai));
}

bool Bot_CanJumpOutOfCorner(AIState* ai) {
  const PlayerState* ps = ai->brain.ps;
  if (!ps || !Bot_IsInLowStance(ai)) return false;
  const int32_t c = Bot_GetWeaponClass(ps, BG_GetPlayerActiveWeapon(ps));
  // Bit 1 is tested again because Bot_IsInLowStance is also true for shield fighters without it.
  return (c == WEAPCLASS_SMG || c == WEAPCLASS_PISTOL) && (ai->brain.stanceBits & 1u);
}

// Decides whether staying low pays off against a visible enemy. A hand that is switching weapons
// settles it at once; otherwise the enemy must face the bot and be within three quarters of its
// weapon range, so 750 units for a range of 1000.
bool Bot_ShouldHoldLowStance(AIState* ai) {
  const PlayerState* ps = ai->brain.ps;
  gentity* e = AI_GetEnemyEntity(ai);
  if (!ps || !Bot_IsInLowStance(ai) || !e || !Bot_CanSeeEnemy(ai)) return false;
  if (Bot_IsHandSwitching(ai)) return true;
  if (!Bot_IsEntityFacingMe(ai, e)) return false;
  const uint32_t w = BG_GetPlayerActiveWeapon(ps);
  const float d = ai->brain.enemyDist;
  if (d > 0.75f * Bot_GetWeaponRange(ps, w)) return false;
  if (Bot_GetWeaponClass(ps, w) == WEAPCLASS_SNIPER && !HipFireRecent(ai)) return false;
  if (Bot_IsZoomed(ai) && 1.25f * Bot_GetWeaponShortRange(ps, w) > d) return true;
  const PlayerState* eps = G_EntityClientOrAgent(e);
  if (!eps) return true;
  // Stay low only if the enemy's own weapon reaches this far; an enemy without a player state is
  // assumed to reach.
  return !(Bot_GetWeaponRange(eps, BG_GetPlayerActiveWeapon(eps)) < d);
}

bool Bot_PrimaryOfClassUsable(AIState* ai, uint32_t classMask) {
  const PlayerState* ps = ai->brain.ps;
  if (!ps || classMask == 0) return false;
  const uint32_t w = Bot_FindPrimaryOfClass(ps, WEAPINVENTORY_PRIMARY, classMask);
  if (w == 0 || Bot_GetWeaponAmmo(ps, w) <= 0) return false;
  // Recent hip fire accepts any loaded match, skipping the pistol, goal and range tests below.
  if (HipFireRecent(ai)) return true;
  if (Bot_GetWeaponClass(ps, w) == WEAPCLASS_PISTOL) return false;
  if (Bot_IsAtGoal(ai) && level.time - ai->brain.lastAtGoalTime >= 150) return false;
  if (!AI_GetEnemyEntity(ai)) return true;
  if (Bot_CanSeeEnemy(ai) && Bot_GetWeaponRange(ps, w) < ai->brain.enemyDist) return false;
  return true;
}

// The previous command counts too, so the bot is still firing on the call in which it lets go. The
// second trigger matters only with two guns.
bool Bot_IsFiring(const AIState* ai, const UserCmd* cmd) {
  const UserCmd* prev = ai->brain.cmd;
  if ((cmd->buttonBits & 1u) || (prev && (prev->buttonBits & 1u))) return true;
  const PlayerState* ps = ai->brain.ps;
  if (!ps || !TwoGuns(ps, BG_GetPlayerActiveWeapon(ps))) return false;
  return (cmd->buttonBits & 0x80000u) || (prev && (prev->buttonBits & 0x80000u));
}

bool Bot_IsFireHeld(const AIState* ai) { return level.time < ai->brain.fireAtDeadUntil; }

bool Bot_IsHandSwitching(const AIState* ai) {
  const PlayerState* ps = ai->brain.ps;
  // States 8 to 12 of the active hand count as switching.
  return ps && InRange(HandState(ps), 8, 12);
}

bool Bot_CarriesRiotShield(const PlayerState* ps) {
  // Looks through all held weapons, not just the one in hand, and checks that each is in the
  // tables before asking about its type.
  for (uint32_t w : ps->heldWeapons)
    if (BG_PackedWeaponIndex(w) && BG_IsPackedWeaponInTables(w) && BG_IsWeaponRiotShield(w, false)) return true;
  return false;
}
