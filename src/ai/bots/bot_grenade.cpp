// Grenade throws: a target point, the solved arc checked clear at five pitches, cooking until
// the fuse matches the flight, and throwing a held grenade back.
#include "ai/bots/bot_grenade.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_awareness.h"
#include "ai/bots/bot_difficulty.h"
#include "ai/bots/bot_goal.h"
#include "ai/bots/bot_view.h"
#include "ai/bots/bot_weapons.h"
#include "ai/bots/bot_vocab.h"
#include "ai/nav/ai_helpers.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/path_node.h"
#include "ai/nav/sentient.h"
#include "core/math.h"
#include "game/shared/player_state.h"
#include "game/shared/user_cmd.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_random.h"
#include "server/sv_world.h"

namespace {

// Runs a grenade throw over several thinks, with Bot_DecideGrenade as the entry. It first carries
// on a throw under way, then asks whether a new one should start. A throw needs its steps in
// order: a target point, the solved pitch, flight time and launch velocity, then the path check
// that reads them. All of it lives in the brain, with grenadeBits holding the phase. The throw is
// made by holding the button and then leaving it out of the command.
constexpr uint32_t kLethalThrow = 0x1, kTacticalThrow = 0x2, kScriptTarget = 0x4, kFromEnemy = 0x8, kPathClear = 0x10,
                   kPressed = 0x20;

bool DefaultThrowTrace(const float* start, const float* end, float halfSize, int32_t passEntity, int32_t mask) {
  // A half size of zero passes no box, which makes the trace a plain line.
  const Bounds box{{0.0f, 0.0f, 0.0f}, {halfSize, halfSize, halfSize}};
  return SV_TraceClearWithEntities(start, end, halfSize > 0.0f ? &box : nullptr, passEntity, ENTITY_COUNT - 1, mask,
                                   0, nullptr, false) != 0;
}
// Path checks go through this pointer, so a replacement trace affects all of them. It is never
// null, because the setter puts the default back when given null.
BotThrowTraceFn s_throwTrace = DefaultThrowTrace;

float Param(const AIState* ai, BotDifficultyParamName name) { return Bot_GetDifficultyParam(ai, name); }
int32_t Now() { return level.time; }
int32_t HandState(const PlayerState* ps) { return ps->weaponHands[Bot_GetActiveHand(ps)].state; }
// Both ends are included.
bool InRange(int32_t s, int32_t lo, int32_t hi) { return s >= lo && s <= hi; }

float DistSq(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

void Eye(AIState* ai, float* out) {
  if (ai->head.sentient) Sentient_GetEyePosition(ai->head.sentient, out);
  else std::memcpy(out, ai->head.entity->world.origin, 3 * sizeof(float));
}

bool EnemyVisibleRecently(AIState* ai) {
  const Sentient* s = AI_GetEnemySentient(ai);
  const SentientInfo* info = s ? AI_GetSentientInfo(ai, s) : nullptr;
  // A last visible time of zero means never seen. Otherwise the sighting must be under a second
  // old and have begun at least the reaction time ago.
  return info && info->lastVisibleTime != 0 && Now() - info->lastVisibleTime < 1000 &&
         Now() - info->visibleSinceTime >= static_cast<int32_t>(Param(ai, "reactionTime"));
}

bool SolveTo(AIState* ai, const float* target) {
  BotBrain& b = ai->brain;
  const float* o = ai->head.entity->world.origin;
  // Distance is measured flat from the entity's origin, while height is taken from the eye. A
  // target 300 by 400 units away gives 500 whatever its height.
  const float a = std::sqrt((target[0] - o[0]) * (target[0] - o[0]) + (target[1] - o[1]) * (target[1] - o[1]));
  float eye[3];
  Eye(ai, eye);
  // Success or failure is returned, and the pitch, flight time and launch velocity go straight
  // into the brain for the path check and the release time.
  return Bot_SolveGrenadeThrow(ai, a, target[2] - eye[2], b.ps->viewAngles, b.grenadeWeapon, &b.throwPitch,
                               &b.flightTime, b.launchVelocity);
}

}  // namespace

void Bot_SetThrowTraceFunction(BotThrowTraceFn fn) { s_throwTrace = fn ? fn : DefaultThrowTrace; }

// The start bits cover the think that begins a throw. After they are cleared, the hand's state or
// the launcher's fire block has to show that the throw goes on.
bool Bot_IsThrowingGrenade(AIState* ai) {
  const BotBrain& b = ai->brain;
  if (b.grenadeBits & (kLethalThrow | kTacticalThrow)) return true;
  const PlayerState* ps = b.ps;
  if (!ps) return false;
  const uint32_t w = BG_GetPlayerActiveWeapon(ps);
  // A start time of zero sets no limit. Otherwise the grenade state counts only for half the
  // reaction time, so 400 gives 200 ms.
  if (InRange(HandState(ps), 16, 22) && Bot_GetWeaponClass(ps, w) == WEAPCLASS_GRENADE &&
      (b.grenadeStartTime == 0 || static_cast<float>(Now() - b.grenadeStartTime) < 0.5f * Param(ai, "reactionTime")))
    return true;
  return Now() <= b.fireBlockUntil && Bot_UnderbarrelIsGrenadeLauncher(ps);
}

void Bot_ClearScriptGrenadeTarget(AIState* ai) {
  BotBrain& b = ai->brain;
  b.grenadeBits &= ~kScriptTarget;
  std::memset(b.scriptGrenadeTarget, 0, sizeof(b.scriptGrenadeTarget));
  // Zeroing the aim time also lifts the wait that Bot_ShouldThrowGrenade applies while that time
  // lies ahead.
  b.scriptGrenadeAimUntil = b.scriptGrenadeSetTime = 0;
  b.scriptGrenadeKind = 0;
}

bool Bot_MayLookAround(AIState* ai) {
  const BotBrain& b = ai->brain;
  // A look of priority 5 or more overrides a visible enemy, a throw and a sprint.
  if (b.lookPriority >= 5) return true;
  return !(Bot_CanSeeEnemy(ai) || Bot_IsThrowingGrenade(ai) || (b.ps && (b.ps->moveFlags & MOVEF_SPRINT)) ||
           (b.brainFlags & 0x200u));
}

// The grenade target outranks the script's target, which outranks a look point. All zeros means
// there is nothing to face.
void Bot_GetFacePoint(AIState* ai, float* out) {
  const BotBrain& b = ai->brain;
  const float* src = nullptr;
  if (Bot_IsThrowingGrenade(ai)) src = b.grenadeTarget;
  else if (b.grenadeBits & kScriptTarget) src = b.scriptGrenadeTarget;
  else if (Now() < b.lookUntil && Bot_MayLookAround(ai)) src = b.lookPoint;
  if (src) std::memcpy(out, src, 3 * sizeof(float));
  else out[0] = out[1] = out[2] = 0.0f;
}

// Gives the time until which the button is held. Without cooking that is now, which means release
// at once unless the fire block is still running.
int32_t Bot_GrenadeReleaseTime(AIState* ai) {
  BotBrain& b = ai->brain;
  int32_t t = Now();
  gentity* e = AI_GetEnemyEntity(ai);
  // Cooking is allowed only if the enemy cannot hit back: none present, out of sight, looking
  // elsewhere, or holding a riot shield.
  const bool unwatched = !e || !Bot_CanSeeEnemy(ai) || !Bot_IsEntityFacingMe(ai, e) || Bot_HasRiotShieldOut(e);
  // The throw is under way as long as the grenade is held, not only while its start bits
  // stand: the decision clears those on every think of the throw before it asks for this time.
  if (unwatched && Bot_IsThrowingGrenade(ai) && Bot_CanCookGrenade(b.ps, b.grenadeWeapon)) {
    // A negative precision turns cooking off.
    const float precision = Param(ai, "grenadeCookPrecision");
    // The fuse should run out as the grenade lands, less the precision margin. A start at 10000
    // with a fuse of 4000, a flight of 1500 and a precision of 200 gives 12300.
    if (b.throwStartTime > 0 && precision >= 0.0f)
      t = b.throwStartTime + Bot_GetGrenadeFuseTime(b.ps, b.grenadeWeapon) - b.flightTime -
          static_cast<int32_t>(precision);
  }
  return std::max(t, b.fireBlockUntil);
}

// Reads the launch velocity, pitch and flight time that SolveTo stored, so it must follow a
// successful solve for the same target.
bool Bot_CheckThrowPath(AIState* ai) {
  BotBrain& b = ai->brain;
  const float* o = ai->head.entity->world.origin;
  // A script target closer than 100 units or a weapon that is not throwable passes without a
  // trace.
  if (((b.grenadeBits & kScriptTarget) && DistSq(b.grenadeTarget, o) < 10000.0f) ||
      !Bot_IsThrowable(b.ps, b.grenadeWeapon)) {
    b.grenadeBits |= kPathClear;
    b.throwPitchOffset = 0.0f;
    return true;
  }
  // Traces run at most once every 350 ms. In between, the last verdict stands.
  if (Now() - b.lastThrowTrace < 350) return (b.grenadeBits & kPathClear) != 0;
  b.lastThrowTrace = Now();
  float eye[3];
  Eye(ai, eye);
  const float v = std::sqrt(Math_Vec3Dot(b.launchVelocity, b.launchVelocity));
  float h[2] = {b.launchVelocity[0], b.launchVelocity[1]};
  Math_Vec2Normalize(h);
  static const float kFactors[5] = {0.0f, -0.3f, 0.3f, -0.6f, 0.6f};
  for (float factor : kFactors) {
    // Each try scales the solved pitch, the plain one first. A pitch of -40 is tried as -40, -28,
    // -52, -16 and -64.
    const float p = b.throwPitch * (1.0f + factor);
    // A negative pitch points up, so the sign is turned for the vertical part: -30 gives 0.5.
    float dir[3] = {h[0], h[1], std::sin(-p * 0.017453292f)};
    Math_Vec3Normalize(dir);
    // The high point is put at half the flight time. A speed of 800 and a flight of 2000 ms place
    // it 800 units ahead.
    const float reach = v * (static_cast<float>(b.flightTime) / 1000.0f * 0.5f);
    // The vertical speed is squared, so the high point is never below the eye. 400 units per
    // second gives a rise of 100.
    const float rise = (dir[2] * v) * (dir[2] * v) / 1600.0f;
    const float apex[3] = {eye[0] + h[0] * reach, eye[1] + h[1] * reach, eye[2] + rise};
    const int32_t self = AI_EntityNumber(ai);
    // The arc is checked as two straight legs: a small box from the eye to the high point, then a
    // line from there to the target.
    if (s_throwTrace(eye, apex, 2.0f, self, 0x80a081) && s_throwTrace(apex, b.grenadeTarget, 0.0f, self, 0x80a081)) {
      b.grenadeBits |= kPathClear;
      // Despite its name this holds the whole pitch that passed, not a difference from the solved
      // one.
      b.throwPitchOffset = p;
      return true;
    }
  }
  // Clearing the bit makes the calls within the next 350 ms report the failure too.
  b.grenadeBits &= ~kPathClear;
  b.throwPitchOffset = 0.0f;
  return false;
}

bool Bot_PickGrenadeTargetNode(AIState* ai, const float* point, float* out) { return Bot_PickGrenadeNode(ai, point, out); }

bool Bot_FindGrenadeAimPoint(AIState* ai, uint32_t weapon, const float* point) {
  BotBrain& b = ai->brain;
  // One search per half second, counted from the last attempt whether or not it succeeded.
  if (Now() - b.grenadeSearchTime < 500) return false;
  b.grenadeSearchTime = Now();
  float aim[3];
  // A grenade that can be cooked is aimed 32 units above the point itself. Any other needs a node
  // picked near the point, and without one the search fails.
  if (Bot_CanCookGrenade(b.ps, weapon)) {
    aim[0] = point[0];
    aim[1] = point[1];
    aim[2] = point[2] + 32.0f;
  } else if (!Bot_PickGrenadeTargetNode(ai, point, aim)) {
    return false;
  }
  float eye[3];
  Eye(ai, eye);
  float back[3] = {eye[0] - aim[0], eye[1] - aim[1], eye[2] - aim[2]};
  const float len = Math_Vec3Normalize(back);
  // The aim is drawn up to 30 units towards the eye, and never past it. A target 500 units off
  // ends up 470 off.
  const float pull = std::min(30.0f, len);
  for (int32_t i = 0; i < 3; ++i) aim[i] += back[i] * pull;
  if (!AI_CanSeePoint(ai, eye, aim, AI_EntityNumber(ai), false)) return false;
  // Written only on success, so a refresh that fails in mid-throw leaves the earlier target in
  // place.
  std::memcpy(b.grenadeTarget, aim, sizeof(aim));
  return true;
}

bool Bot_GetGrenadeTargetAtEnemy(AIState* ai, uint32_t, float* out) {
  BotBrain& b = ai->brain;
  gentity* e = AI_GetEnemyEntity(ai);
  if (!e || !Bot_EnemyVisiblePastReaction(ai) || e->health <= 0) return false;
  if (e->sentientRec && Sentient_IsInHelicopter(e->sentientRec)) return false;
  const int32_t enemyTeam = e->sentientRec ? e->sentientRec->eTeam : 0;
  // The complement of the enemy's own hostile teams is its side, so this finds the enemy's
  // companions. The mask is 0 in free-for-all.
  const int32_t allies = aiTeamModeFFA ? 0 : ~AI_EnemyTeamMask(enemyTeam);
  gentity* buddy = Bot_FindNearestCombatant(e, e->world.origin, false, allies);
  // A companion more than 256 units from the enemy does not count.
  if (buddy && DistSq(buddy->world.origin, e->world.origin) > 65536.0f) buddy = nullptr;
  const PlayerState* ps = b.ps;
  const uint32_t active = BG_GetPlayerActiveWeapon(ps);
  // Hip fire in the last half second with rounds left in the clip means the bot is in a gunfight,
  // and the throw is put off.
  if (Bot_GetWeaponClipAmmo(ps, active, Bot_GetActiveHand(ps)) > 0 && b.hipFireTime > 0 &&
      Now() - b.hipFireTime < 500)
    return false;
  const bool ub = Bot_UnderbarrelIsGrenadeLauncher(ps);
  const bool buddySeen = buddy && buddy->sentientRec && Bot_CanSeeSentient(ai, buddy->sentientRec);
  const bool watched = Bot_IsEntityFacingMe(ai, e) || (buddySeen && Bot_IsEntityFacingMe(ai, buddy));
  const PlayerState* eps = G_EntityClientOrAgent(e);
  const bool visible = Bot_CanSeeEnemy(ai);
  const bool special = eps && Bot_HasRiotShieldOut(e) && (eps->controlFlags & 0x4u) && visible;
  // A hand throw is refused while the enemy or its seen companion faces the bot. An underbarrel
  // launcher is exempt, as is the riot shield case above.
  if (!special && watched && !ub) return false;
  float point[3];
  if (!Bot_GetEnemyTargetPosition(ai, e, point) || DistSq(point, ai->head.entity->world.origin) >= 4000000.0f)
    return false;
  // An enemy out of sight is accepted outright. A visible one needs a further reason below: a
  // small random chance when out of reach, a target with the no-steer flag, a seen companion, or a
  // launcher.
  bool accept = special || !visible;
  if (!accept) {
    accept = (!Bot_IsEnemyInReach(ai) && G_RandomFloat() < 0.1f) ||
             (eps && (eps->moveFlags & MOVEF_NO_STEER) && Bot_GetWeaponType(ps, active) != WEAPTYPE_PROJECTILE) ||
             buddySeen || ub;
  }
  if (!accept) return false;
  std::memcpy(out, point, sizeof(point));
  return true;
}

bool Bot_GetGrenadeTargetAtObjective(AIState* ai, uint32_t, float* out) {
  const BotBrain& b = ai->brain;
  if (b.goal.priority != 4 || !(b.botFlags & Bot_FlagBit(BOT_FLAG_GRENADE_OBJECTIVES))) return false;
  // The goal is kept in the frame of the platform its node rides.
  float goal[3] = {b.goal.position[0], b.goal.position[1], b.goal.position[2]};
  if (b.goal.parentNode) PathNode_LocalToWorld(b.goal.parentNode, goal);
  const float d = DistSq(goal, ai->head.entity->world.origin);
  // Objectives from just over 500 to just under 2000 units away qualify.
  if (d <= 250000.0f || d >= 4000000.0f) return false;
  std::memcpy(out, goal, 3 * sizeof(float));
  return true;
}

bool Bot_ShouldThrowGrenade(AIState* ai) {
  BotBrain& b = ai->brain;
  const PlayerState* ps = b.ps;
  if (!ps || Now() <= b.fireBlockUntil || !(ai->profile.params.flags & 0x1u) ||
      (ps->moveFlags & (MOVEF_MANTLE | MOVEF_LADDER)) || b.traversalFlags != 0 || Now() < b.scriptGrenadeAimUntil)
    return false;
  // A script target skips all that follows: the cooldown, the bad place alert, the hand state, the
  // zoom test and the target search.
  if (b.grenadeBits & kScriptTarget) return true;
  if (Now() < b.nextGrenadeCheck || ai->head.badPlaceAlert) return false;
  int32_t cls = 0;
  uint32_t w = 0;
  if (!Bot_FindGrenade(ai, ps, &cls, &w)) return false;
  const int32_t s = HandState(ps);
  if (!(s == WS_IDLE || InRange(s, 8, 12))) return false;
  const bool ub = Bot_UnderbarrelIsGrenadeLauncher(ps);
  if (Bot_IsZoomed(ai) && !ub) return false;
  float point[3];
  if (Bot_GetGrenadeTargetAtEnemy(ai, w, point) && Bot_FindGrenadeAimPoint(ai, w, point)) {
    // This bit makes Bot_DecideGrenade follow the enemy with the aim during the throw. An
    // objective's target stays fixed, so the other branch clears it.
    b.grenadeBits |= kFromEnemy;
    return true;
  }
  if (Bot_GetGrenadeTargetAtObjective(ai, w, point) && Bot_FindGrenadeAimPoint(ai, w, point)) {
    b.grenadeBits &= ~kFromEnemy;
    return true;
  }
  return false;
}

bool Bot_DecideGrenade(AIState* ai, UserCmd* cmd) {
  BotBrain& b = ai->brain;
  PlayerState* ps = b.ps;
  if (!ps) return false;
  const bool ub = Bot_UnderbarrelIsGrenadeLauncher(ps);
  if (Bot_IsThrowingGrenade(ai)) {
    // The bot stands still for the throw when the enemy has not been seen lately, unless a script
    // chose the target.
    if (!(b.grenadeBits & kScriptTarget) && !EnemyVisibleRecently(ai)) cmd->moveForward = cmd->moveRight = 0;
    b.brainFlags &= ~0x10u;
    // The start bits last one think. From here the hand state or the fire block carries the throw.
    b.grenadeBits &= ~(kLethalThrow | kTacticalThrow);
    b.nextGrenadeCheck = Now() + 2000;
    // Renewed on each think of the throw, which also makes Bot_ShouldThrowGrenade refuse below, so
    // no second throw begins before this one is over.
    b.scriptGrenadeAimUntil = Now() + 500;
    gentity* e = AI_GetEnemyEntity(ai);
    float p[3];
    if ((b.grenadeBits & kFromEnemy) && e && Bot_GetEnemyTargetPosition(ai, e, p) &&
        DistSq(p, ai->head.entity->world.origin) < 4000000.0f)
      Bot_FindGrenadeAimPoint(ai, b.grenadeWeapon, p);
    if (SolveTo(ai, b.grenadeTarget)) Bot_CheckThrowPath(ai);
    else b.throwStartTime = 0;
    const uint32_t button = Bot_GetOffhandButton(ps, b.grenadeWeapon);
    if (!ub) {
      // An enemy that turns to face the bot ends the cooking early in the same way.
      if (e && Bot_IsEntityFacingMe(ai, e) && !Bot_HasRiotShieldOut(e)) b.throwStartTime = 0;
      // Holding the button keeps the grenade in hand. The first think at or past the release time
      // leaves it out, and that lets go.
      if (Now() < Bot_GrenadeReleaseTime(ai)) {
        cmd->buttonBits |= button;
        b.grenadeBits |= kPressed;
      }
    } else if (!(b.grenadeBits & kPressed)) {
      // A launcher fires on one press, which waits until the hand is out of these states. The
      // pressed bit prevents a second one.
      const int32_t s = HandState(ps);
      if (!(s == WS_SHOOT || s == WS_CYCLE || InRange(s, 13, 15))) {
        cmd->buttonBits |= button;
        b.grenadeBits |= kPressed;
      }
    }
  }
  if (b.grenadeBits & kScriptTarget) {
    if (Now() > b.scriptGrenadeAimUntil || Now() - std::max(b.scriptGrenadeAimUntil, b.scriptGrenadeSetTime) > 500)
      Bot_ClearScriptGrenadeTarget(ai);
  }
  if (!Bot_ShouldThrowGrenade(ai)) return false;
  if (b.grenadeBits & kScriptTarget) std::memcpy(b.grenadeTarget, b.scriptGrenadeTarget, sizeof(b.grenadeTarget));
  int32_t cls = 0;
  // The weapon is chosen again here, because a script target reaches this point without any check
  // that a grenade is available.
  if (!Bot_FindGrenade(ai, ps, &cls, &b.grenadeWeapon)) {
    b.nextGrenadeCheck = Now() + 2000;
    Bot_ClearScriptGrenadeTarget(ai);
    return false;
  }
  // The solve has to come first, as the path check reads its results. On failure no start bit is
  // set, and a later think may try again.
  if (SolveTo(ai, b.grenadeTarget) && Bot_CheckThrowPath(ai)) {
    b.grenadeBits &= ~kPressed;
    b.throwStartTime = Now();
    b.grenadeBits |= (cls == 1 || cls == 4 || cls == 5) ? kLethalThrow : kTacticalThrow;
    b.grenadeStartTime = 0;
    if (!ub) {
      cmd->buttonBits |= Bot_GetOffhandButton(ps, b.grenadeWeapon);
      b.grenadeBits |= kPressed;
    } else {
      // The launcher is not pressed on this think. The 250 ms block makes Bot_IsThrowingGrenade
      // report a throw, so a following think within it gives the press.
      b.fireBlockUntil = Now() + 250;
    }
    return true;
  }
  return false;
}

bool Bot_ThrowHeldGrenade(AIState* ai, PlayerState* ps, UserCmd* cmd) {
  // Nothing is done unless a fuse is running, nor during a mantle or a traversal.
  if (ps->fuseTimeLeft <= 0 || (ps->moveFlags & MOVEF_MANTLE) || ai->brain.traversalFlags != 0) return false;
  // The draw is made anew on each call, so the longer the grenade is held, the likelier it is that
  // the fuse time gets zeroed and the throw dropped.
  if (G_RandomFloat() < 0.1f) {
    ps->fuseTimeLeft = 0;
    return false;
  }
  // These bits are taken out first, so the command does not carry them together with the one set
  // next.
  cmd->buttonBits &= ~(0x1u | 0x80000u | 0x2u);
  cmd->buttonBits |= 0x4000u;
  return true;
}
