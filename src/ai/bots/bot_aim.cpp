// The delayed aim model and the choice of where to look. The bot tracks its enemy with a
// position and velocity that hold on to the old motion for its aim-response time after a
// turn, leads by its lead bias and wobbles by a shrinking offset; its view turns toward the
// chosen look target at its turn rates.
#include "ai/bots/bot_aim.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_awareness.h"
#include "ai/bots/bot_difficulty.h"
#include "ai/bots/bot_fire.h"
#include "ai/bots/bot_goal.h"
#include "ai/bots/bot_grenade.h"
#include "ai/bots/bot_hooks.h"
#include "ai/bots/bot_movement.h"
#include "ai/bots/bot_path_request.h"
#include "ai/bots/bot_think.h"
#include "ai/bots/bot_weapons.h"
#include "ai/bots/bot_view.h"
#include "ai/bots/bot_vocab.h"
#include "ai/nav/ai_helpers.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/sentient.h"
#include "anim/melee_lock.h"
#include "database/assets/vehicle_def.h"
#include "core/math.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_trajectory.h"
#include "game/shared/player_state.h"
#include "game/shared/user_cmd.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_random.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_seat_views.h"

namespace {

constexpr float kRadToDeg = 57.295776f;
constexpr float kDegToRad = 0.017453292f;
constexpr uint32_t kGrenadeScriptTarget = 0x4;  // grenade bits: a script gave the target
constexpr uint32_t kFaceGoalYaw = 0x4;          // brain flags: the goal asks for a facing
constexpr uint32_t kNoOwnLooks = 0x800;         // player flags: no looks of the bot's own choosing
constexpr uint32_t kSeatViewSet = 0x40000;      // brain flags: the seated view is set up

constexpr int32_t kPerkBulletAccuracy = 0;
constexpr int32_t kPerkRadarJuggernaut = 50;
constexpr uint32_t kMonsterClipMask = 0x2820015u;

float Param(const AIState* ai, BotDifficultyParamName name) { return Bot_GetDifficultyParam(ai, name); }

bool HasPerk(const gentity* ent, int32_t perk) {
  // A null entity, or one for which no player state comes back, counts as having no perk, so
  // callers can pass an enemy of any kind.
  const PlayerState* ps = ent ? G_EntityClientOrAgent(ent) : nullptr;
  return ps && BG_PlayerHasPerkBit(ps, perk);
}

// Weapon states 8 to 12 of the active hand: no aim offsets are rolled through them.
bool HandBusy(const PlayerState* ps) {
  if (!ps) return false;
  const int32_t s = ps->weaponHands[Bot_GetActiveHand(ps)].state;
  return s >= 8 && s <= 12;
}

// At the end of its path, or with none to follow.
bool AtDestination(const AIState* ai) { return !AIPath_HasPath(&ai->head.path) || Bot_IsNearPathEnd(ai, 0.0f); }

// The solved throw pitch, once the release is near.
bool ThrowPitchNear(AIState* ai, float* pitch) {
  // More than 750 ms before the release this returns false and leaves the pitch as it was, so the
  // caller keeps its straight look at the target. A nonzero throwPitchOffset replaces throwPitch
  // rather than adding to it; 0 means there is none.
  if (Bot_GrenadeReleaseTime(ai) - level.time > 750) return false;
  *pitch = ai->brain.throwPitchOffset != 0.0f ? ai->brain.throwPitchOffset : ai->brain.throwPitch;
  return true;
}

float Length(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

float Wrap180(float a) {
  // Gives a value from -180 up to but not including 180. 190 becomes fmod(370, 360) = 10 and then
  // -170; -190 becomes -10, is lifted to 350 and ends as 170. The lift is needed because fmod
  // keeps the sign of its first argument.
  a = std::fmod(a + 180.0f, 360.0f);
  if (a < 0.0f) a += 360.0f;
  return a - 180.0f;
}

// Pitch and yaw of the direction from a to b (pitch down positive, as view angles are).
void AnglesTo(const float* from, const float* to, float* out) {
  const float d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
  const float flat = std::sqrt(d[0] * d[0] + d[1] * d[1]);
  // A point 100 units ahead and 100 up gives a pitch of -45. Straight overhead gives -90 with a
  // yaw of 0, and two equal points give 0 for both.
  out[0] = flat > 0.0f || d[2] != 0.0f ? -std::atan2(d[2], flat) * kRadToDeg : 0.0f;
  out[1] = flat > 0.0f ? std::atan2(d[1], d[0]) * kRadToDeg : 0.0f;
  out[2] = 0.0f;
}

float ViewHeight(const AIState* ai) { return ai->brain.ps ? ai->brain.ps->eyeHeight : 0.0f; }

// The bot's eye extrapolated by its velocity over the lead time.
void ExtrapolatedEye(const AIState* ai, float* out) {
  const gentity* self = ai->head.entity;
  // The lead bias counts whole steps of 50 ms, with any fraction cut off: 3.7 gives 3 steps, or
  // 0.15 s, so a bot moving at 200 units per second has its eye placed 30 units ahead.
  // Bot_ThinkAim leads the enemy by the same time, which keeps both ends of the aim line at one
  // moment.
  const float ahead = static_cast<float>(static_cast<int32_t>(Param(ai, "targetLeadBias")) * 50) * 0.001f;
  const float* v = ai->brain.ps ? ai->brain.ps->velocity : nullptr;
  for (int32_t i = 0; i < 3; ++i) out[i] = self->world.origin[i] + (v ? v[i] * ahead : 0.0f);
  out[2] += ViewHeight(ai);
}

bool IsSniper(const AIState* ai) {
  const PlayerState* ps = ai->brain.ps;
  return ps && Bot_GetWeaponClass(ps, BG_GetPlayerActiveWeapon(ps)) == WEAPCLASS_SNIPER;
}

float Inaccuracy(const AIState* ai) {
  return ai->brain.aimInaccuracy * (IsSniper(ai) ? Param(ai, "sniperInaccuracyScale") : 1.0f);
}

void UpdateAimOffset(AIState* ai, bool allowed) {
  BotAimTrack& t = ai->brain.track;
  // While offsets are not allowed the scale is held at its full size and the offset at zero, so
  // each new engagement starts with the widest error. From there every roll shrinks the scale to
  // 0.8 of itself: an inaccuracy of 0.5 gives 20, then 16, then 12.8 units.
  if (!allowed) {
    t.aimOffsetScale = Inaccuracy(ai) * 40.0f;
    std::memset(ai->brain.aimOffset, 0, sizeof(ai->brain.aimOffset));
  }
  const gentity* e = AI_GetEnemyEntity(ai);
  const PlayerState* eps = e ? G_EntityClientOrAgent(e) : nullptr;
  if (!allowed || level.time < t.nextAimOffsetTime || !eps || !ai->brain.ps) return;
  AI_UpdateEye(ai);
  float d[3];
  // aimBase follows the enemy's origin, so the enemy's own eye height is added below to get the
  // direction from eye to eye.
  for (int32_t i = 0; i < 3; ++i) d[i] = ai->brain.aimBase[i] - ai->head.eyePos[i];
  d[2] += eps->eyeHeight;
  const float len = Length(d);
  if (len <= 0.0f) return;
  Axis3 axis;
  Math_AnglesToAxis(ai->brain.ps->viewAngles, axis);
  const float* forward = axis[0];
  // The second axis points left, so it is negated to get right.
  const float right[3] = {-axis[1][0], -axis[1][1], -axis[1][2]};
  const float* up = axis[2];
  // A cosine of 0.7 is about 45 degrees. With the enemy further off the view than that, nothing is
  // rolled and the previous offset stays.
  if ((forward[0] * d[0] + forward[1] * d[1] + forward[2] * d[2]) / len <= 0.7f) return;
  // The error is capped at a quarter of the distance, so at 40 units it can't pass 10 however
  // large the scale is.
  float h = std::min(t.aimOffsetScale, len * 0.25f);
  if (ai->brain.hipFireTime > 0 && level.time - ai->brain.hipFireTime < 500) h *= 0.5f;
  const float m = h * 0.25f;
  const float side = right[0] * d[0] + right[1] * d[1] + right[2] * d[2];
  // The range is lopsided towards the side the target already lies on. With h at 20 and the target
  // to the left, the roll runs from -20 to 5, so the bot tends to swing past its target rather
  // than stop short of it.
  const float ts = side < 0.0f ? G_RandomFloatRange(-h, m) : G_RandomFloatRange(-m, h);
  for (int32_t i = 0; i < 3; ++i) ai->brain.aimOffset[i] = right[i] * ts;
  const float vert = up[0] * d[0] + up[1] * d[1] + up[2] * d[2];
  // This replaces the height the loop above wrote, so the vertical error comes from its own roll,
  // at half the sideways size.
  ai->brain.aimOffset[2] = 0.5f * (vert < 0.0f ? G_RandomFloatRange(-h, m) : G_RandomFloatRange(-m, h));
  t.aimOffsetScale *= 0.8f;
  t.nextAimOffsetTime = level.time + G_RandomIntRange(250, 350);
}

bool UpdateHipFireRange(AIState* ai) {
  const float range = Param(ai, "fireFromHipDist") * (HasPerk(ai->head.entity, kPerkBulletAccuracy) ? 2.0f : 1.0f);
  // Bot_ThinkAim makes use of the time stamp, not of the returned value. It calls this after
  // UpdateAimOffset, so the halved offset for hip fire starts one think after the enemy comes
  // within range.
  if (AI_GetEnemyEntity(ai) && ai->brain.enemyDist <= range) ai->brain.hipFireTime = level.time;
  return ai->brain.hipFireTime > 0 && level.time - ai->brain.hipFireTime < 500;
}

bool LookAtRequest(AIState* ai, int32_t minPriority, float* out) {
  const BotBrain& b = ai->brain;
  // Bot_ChooseLookAngles calls this with 5, 3 and 0 in turn, which slots one stored request
  // between the bot's own looks according to its priority. A request still holds at the very time
  // in lookUntil.
  if (b.lookPriority < minPriority || level.time > b.lookUntil || !Bot_MayLookAround(ai)) return false;
  float eye[3];
  ExtrapolatedEye(ai, eye);
  AnglesTo(eye, b.lookPoint, out);
  // Requests of priority 5 and up are looked at exactly; lower ones get the wandering look offset
  // on top.
  if (b.lookPriority <= 4) {
    Bot_UpdateLookJitter(ai, false, out);
    out[0] += b.track.lookOffset[0];
    out[1] += b.track.lookOffset[1];
  }
  return true;
}

bool LookAtEnemy(AIState* ai, float* out) {
  gentity* e = AI_GetEnemyEntity(ai);
  if (!e || !e->sentientRec) return false;
  const SentientInfo* info = AI_GetSentientInfo(ai, e->sentientRec);
  // A time of 0 means the enemy was never seen. Otherwise the bot keeps aiming for up to a second
  // after losing sight, following the motion that Bot_ThinkAim goes on predicting.
  if (info->lastVisibleTime == 0 || level.time - info->lastVisibleTime >= 1000) return false;
  // The reaction delay runs from the start of the current sighting: with a reaction time of 300 ms
  // and an enemy visible since 1000, the bot turns to it from 1300 on.
  if (static_cast<float>(level.time - info->visibleSinceTime) < Param(ai, "reactionTime")) return false;
  float eye[3], target[3];
  ExtrapolatedEye(ai, eye);
  // The target is built up in order: the led position from Bot_ThinkAim, the adjustment for this
  // enemy, then the random offset. Bot_ThinkAim must therefore have run for this enemy first.
  std::memcpy(target, ai->brain.aimBase, sizeof(target));
  Bot_AdjustAimPoint(ai, e, target);
  for (int32_t i = 0; i < 3; ++i) target[i] += ai->brain.aimOffset[i];
  AnglesTo(eye, target, out);
  float pitch;
  if (Bot_IsThrowingGrenade(ai) && ThrowPitchNear(ai, &pitch)) out[0] = pitch;
  return true;
}

bool LookAtEnemyCorner(AIState* ai, float* out) {
  gentity* e = AI_GetEnemyEntity(ai);
  const BotBrain& b = ai->brain;
  const bool aerial = ai->brain.aerialTargetNode >= 0 && AtDestination(ai);
  // The corner must belong to the enemy now being tracked and have been confirmed by
  // Bot_UpdateEnemyCornerPos within the last 500 ms. A bot standing at its spot against a
  // helicopter is excused from the age limit.
  if (!e || G_EntityNumber(e) != b.aimTarget || (level.time - b.track.cornerLookTime >= 500 && !aerial)) return false;
  const gentity* self = ai->head.entity;
  float point[3];
  const float dx = b.enemyCornerPos[0] - self->world.origin[0], dy = b.enemyCornerPos[1] - self->world.origin[1],
              dz = b.enemyCornerPos[2] - self->world.origin[2];
  // Beyond 250 units the bot watches the corner. Closer in, it looks at the enemy's last known
  // position, or at the real origin when the enemy has no sentient record.
  if (dx * dx + dy * dy + dz * dz > 250.0f * 250.0f) {
    std::memcpy(point, b.enemyCornerPos, sizeof(point));
  } else if (e->sentientRec) {
    const SentientInfo* info = AI_GetSentientInfo(ai, e->sentientRec);
    if (!ai->head.useAltViewCone && info->lastVisibleTime >= info->lastNoticeTime) return false;
    AI_SentientInfoGetLastKnownPos(info, point);
  } else {
    std::memcpy(point, e->world.origin, sizeof(point));
  }
  point[2] += 64.0f;
  float target[3], eye[3];
  Bot_GetAimEndpoints(ai, e, target, eye);
  AnglesTo(eye, point, out);
  Bot_UpdateLookJitter(ai, false, out);
  out[0] += b.track.lookOffset[0];
  out[1] += b.track.lookOffset[1];
  // Bot_UpdateEnemyCornerPos clears this flag at the start of each choice, so it is set only while
  // the corner look is the one chosen.
  ai->brain.brainFlags |= 0x200u;
  return true;
}

bool LookAlongPath(AIState* ai, float* out) {
  const AIPath* p = &ai->head.path;
  if (AtDestination(ai)) return false;
  float dir[3];
  AIPath_GetLookDirWorld(p, dir);
  // A zero direction has no angles, so the look is declined and the next one in the chooser gets
  // its turn.
  if (dir[0] == 0.0f && dir[1] == 0.0f && dir[2] == 0.0f) return false;
  const float zero[3] = {0, 0, 0};
  AnglesTo(zero, dir, out);
  return true;
}

bool LookAtEnemyDirect(AIState* ai, float* out) {
  const gentity* e = AI_GetEnemyEntity(ai);
  // Meant for a bot with no path to follow: it faces the enemy's origin whether it sees the enemy
  // or not, with no lead on its own eye.
  if (AIPath_HasPath(&ai->head.path) || !e) return false;
  float eye[3];
  std::memcpy(eye, ai->head.entity->world.origin, sizeof(eye));
  eye[2] += ViewHeight(ai);
  AnglesTo(eye, e->world.origin, out);
  return true;
}

}  // namespace

void Bot_ThinkAim(AIState* ai) {
  // Keeps the tracked motion of the enemy up to date, projects it forward into aimBase, then rolls
  // the aim offset; LookAtEnemy later adds the two. While the enemy is visible the track is
  // refreshed from its real motion, and once it is lost trackMode decides how the last motion
  // carries on.
  BotBrain& b = ai->brain;
  BotAimTrack& t = b.track;
  gentity* e = AI_GetEnemyEntity(ai);
  bool allowed = Bot_CanSeeEnemy(ai) && !HandBusy(b.ps) && !Bot_IsThrowingGrenade(ai);
  const int32_t enemyNum = e ? G_EntityNumber(e) : -1;
  // A changed or missing enemy also forbids the offset for this think, which makes UpdateAimOffset
  // go back to its full scale.
  if (!e || enemyNum != b.aimTarget) {
    b.brainFlags &= ~(0x80u | 0x400000u);
    allowed = false;
  }
  if (e) {
    const bool newTarget = enemyNum != b.aimTarget;
    // The 0x10000 flag is cleared only here, so a target once marked as heavy stays marked until
    // the bot turns to another enemy.
    if (newTarget) {
      b.brainFlags &= ~0x10000u;
      b.threatValue = AI_TIME_NEVER;
      t.nextCornerTime = 0;
      b.lastFireTime = 0;
      if (e->entityState.kind == ET_TURRET) b.brainFlags |= 0x10000u;
    }
    const bool rider = e->sentientRec && Sentient_IsInHelicopter(e->sentientRec);
    if (e->entityState.kind == ET_VEHICLE || rider || HasPerk(e, kPerkRadarJuggernaut)) {
      b.brainFlags |= 0x10000u;
      // A heavy target facing the bot is a danger its paths keep clear of for a while.
      if (Bot_CanSeeEnemy(ai) && Bot_IsEntityFacingMe(ai, e) && level.time >= b.pathEnemyUntil - 500 &&
          !Bot_WeaponVehicleOrLockMode(ai)) {
        b.pathEnemyEntity = enemyNum;
        t.pathEnemyRadius = rider ? 800.0f : 400.0f;
        b.pathEnemyUntil = level.time + 2000;
        std::memset(t.pathEnemyPos, 0, sizeof(t.pathEnemyPos));
      }
    }
    b.lastAimTime = level.time;
    b.aimTarget = enemyNum;
    const SentientInfo* info = e->sentientRec ? AI_GetSentientInfo(ai, e->sentientRec) : nullptr;
    if (info && info->visible) {
      // After a change of target, a spell in another track mode or a gap of over a second, the
      // stored motion is stale and tracking starts afresh from the enemy's real position.
      const bool reacquired = newTarget || t.trackMode != 0 || level.time - t.aimUpdateTime > 1000;
      t.trackMode = 0;
      float v[3];
      Sentient_GetVelocity(e->sentientRec, v);
      // Until predictUntil passes, changes in the enemy's motion go unnoticed; this is the bot's
      // delay in following a turn.
      if (reacquired || level.time >= t.predictUntil) {
        const float la = Length(t.aimVel), lv = Length(v);
        bool changed = reacquired;
        // A turn is noticed when the cosine between the tracked and real velocity falls below 0.1,
        // about 84 degrees or more. Near standstill there is no direction to compare, and the
        // speed test also prevents a division by zero.
        if (!changed && la > 0.001f && lv > 0.001f)
          changed = (t.aimVel[0] * v[0] + t.aimVel[1] * v[1] + t.aimVel[2] * v[2]) / (la * lv) < 0.1f;
        if (changed) {
          std::memcpy(t.predictPos, e->world.origin, sizeof(t.predictPos));
          std::memcpy(t.predictVel, v, sizeof(t.predictVel));
          std::memcpy(t.aimVel, v, sizeof(t.aimVel));
          const int32_t lo = static_cast<int32_t>(Param(ai, "minAimResponse"));
          const int32_t hi = static_cast<int32_t>(Param(ai, "maxAimResponse"));
          // The random range is used only when it isn't empty; otherwise the minimum response time
          // applies as it is.
          t.predictUntil = level.time + (hi > lo ? G_RandomIntRange(lo, hi) : lo);
        }
      }
      if (level.time < t.predictUntil) {
        // On reacquiring, the last update may be long past or still 0, and the elapsed time would
        // throw the prediction far off. The lead time stands in for it: a bias of 2 gives 0.1 s.
        const float dt = reacquired ? Param(ai, "targetLeadBias") * 0.05f
                                    : static_cast<float>(level.time - t.aimUpdateTime) / 1000.0f;
        for (int32_t i = 0; i < 3; ++i) t.predictPos[i] += t.predictVel[i] * dt;
        std::memcpy(t.aimPos, t.predictPos, sizeof(t.aimPos));
      } else {
        std::memcpy(t.aimPos, e->world.origin, sizeof(t.aimPos));
        std::memcpy(t.aimVel, v, sizeof(t.aimVel));
      }
      t.aimUpdateTime = level.time;
    } else if (t.trackMode == 0) {
      // Reached once per loss of sight, because the mode leaves 0 here. Below strategy level 1 the
      // aim holds still; from level 1 on it keeps moving in 75 percent of cases, moves briefly in
      // 15 and holds still in 10.
      t.trackMode = 1;
      if (Param(ai, "strategyLevel") >= 1.0f) {
        const float r = G_RandomFloat();
        if (r < 0.75f) t.trackMode = 2;
        else if (r < 0.9f) t.trackMode = 3;
      }
    }
  } else {
    b.aimTarget = -1;
    // Without an enemy the value sinks by 4 each think. The lowest value that passes the test is
    // 0x80000006, which becomes 0x80000002, so the subtraction can't overflow.
    if (b.threatValue > static_cast<int32_t>(0x80000005u)) {
      if (b.ps && static_cast<int32_t>(b.ps->statusFlags) > 0) b.threatValue = AI_TIME_NEVER;
      else b.threatValue -= 4;
    }
  }
  // Throwing freezes the track, and since the mode is then not 0, the next think that sees the
  // enemy counts as reacquiring it.
  if (Bot_IsThrowingGrenade(ai)) t.trackMode = 1;
  if (t.aimUpdateTime != 0) {
    Trajectory tr{};
    tr.type = t.trackMode == 1 ? 0 : 2;
    tr.startTime = t.aimUpdateTime;
    std::memcpy(tr.base, t.aimPos, sizeof(tr.base));
    // The tracked speed is scaled up and down by the inaccuracy: at 0.1 it varies between 0.9 and
    // 1.1 of its size. The sine takes milliseconds as radians, so successive thinks land on
    // scattered phases instead of a smooth wave.
    const float wobble = 1.0f + Inaccuracy(ai) * std::sin(static_cast<float>(level.time));
    for (int32_t i = 0; i < 3; ++i) tr.delta[i] = t.aimVel[i] * wobble;
    // The motion runs from the last update, not from now. An enemy last tracked 300 ms ago at 200
    // units per second, with a bias of 2, is placed 80 units past aimPos, before the wobble.
    BG_EvaluateTrajectory(&tr, level.time + static_cast<int32_t>(Param(ai, "targetLeadBias")) * 50, b.aimBase);
    // The brief continuation ends after 250 ms. The point reached becomes the new base before the
    // mode changes to holding still; otherwise the aim would jump back to where the enemy was last
    // tracked.
    if (t.trackMode == 3 && level.time - t.aimUpdateTime > 250) {
      std::memcpy(t.aimPos, b.aimBase, sizeof(t.aimPos));
      t.trackMode = 1;
    }
  }
  UpdateAimOffset(ai, allowed);
  UpdateHipFireRange(ai);
  // Worked out anew each think, so the flag goes away as soon as an enemy turns to face the bot
  // and no charge is called for.
  b.brainFlags &= ~0x20000u;
  if ((b.botFlags & Bot_FlagBit(BOT_FLAG_PREFER_MELEE)) && (!e || !Bot_IsEntityFacingMe(ai, e) || Bot_ShouldMeleeCharge(ai)))
    b.brainFlags |= 0x20000u;
}

namespace {
// A seated bot turns no faster per think than the vehicle lets its riders' views turn. The
// definition lays out one rate per axis for every rider; one of 0 or less (as in definitions that
// set none) limits nothing.
float LimitBySeatRate(const AIState* ai, float current, float turned, float VehicleDef::*rate) {
  if (!Bot_IsInVehicleSeat(ai)) return turned;
  const VehicleDef* def = VEH_EntityDef(&g_entities[ai->brain.ps->vehicleEnt]);
  if (!def || def->*rate <= 0.0f) return turned;
  // One think is taken as 0.05 s, so a rate of 90 degrees per second allows 4.5 degrees. The
  // difference is wrapped first, so going from 179 to -179 counts as 2 degrees and not 358.
  const float most = 0.05f * def->*rate;
  return current + std::clamp(Wrap180(turned - current), -most, most);
}
}  // namespace

float Bot_TurnPitch(AIState* ai, float current, float desired, bool zoomed) {
  const float rate = zoomed ? Param(ai, "pitchSpeedAds") : Param(ai, "pitchSpeed");
  // The bot's own turn comes first and the seat limit after it, so the seat can only shorten the
  // step.
  return LimitBySeatRate(ai, current, Math_AngleDecayToward(desired, current, rate, 0.05f), &VehicleDef::viewPitchRate);
}

float Bot_TurnYaw(AIState* ai, float current, float desired, bool zoomed) {
  float rate = zoomed ? Param(ai, "yawSpeedAds") : Param(ai, "yawSpeed");
  const float e = std::fabs(Wrap180(desired - current));
  // The flag marks a bot that still has 50 degrees or more to turn.
  if (e >= 50.0f) ai->brain.brainFlags |= 0x10u;
  else ai->brain.brainFlags &= ~0x10u;
  // Very wide turns go slower: at 120 degrees a rate of 9 loses two thirds and becomes 3. At 180
  // degrees nothing would be left, so a floor of 1 keeps the bot turning.
  if (e >= 100.0f) rate = std::max(rate - e / 180.0f * rate, 1.0f);
  return LimitBySeatRate(ai, current, Math_AngleDecayToward(desired, current, rate, 0.05f), &VehicleDef::viewYawRate);
}

void Bot_UpdateEnemyCornerPos(AIState* ai) {
  // Finds a spot in view near where the enemy was last known to be and keeps enemyCornerPos on it
  // or close by. When no such spot is found the old corner and its time stay, and
  // LookAtEnemyCorner lets them lapse.
  BotBrain& b = ai->brain;
  b.brainFlags &= ~0x200u;
  gentity* e = AI_GetEnemyEntity(ai);
  const gentity* self = ai->head.entity;
  if (!e || !self) return;
  float p[3];
  int32_t t = level.time;
  const pathnode* n = nullptr;
  if (e->sentientRec) {
    // Position and time come from what the bot knows, not from where the enemy really is. An enemy
    // without a sentient record is taken at its real origin with the present time, so it never
    // fails the age test below.
    const SentientInfo* info = AI_GetSentientInfo(ai, e->sentientRec);
    AI_SentientInfoGetLastKnownPos(info, p);
    t = info->lastNoticeTime;
    n = info->nearestNodeAtNotice ? info->nearestNodeAtNotice : Sentient_GetNearestNode(e->sentientRec);
  } else {
    std::memcpy(p, e->world.origin, sizeof(p));
  }
  float c[3];
  bool flag;
  if (e->sentientRec && Sentient_IsInHelicopter(e->sentientRec)) {
    // No node lies under a helicopter: its rider is looked for where it was, while the
    // periodic update saw it.
    std::memcpy(c, p, sizeof(c));
    flag = (b.botSentientInfo[Sentient_GetIndex(e->sentientRec)].vehicleBits & 2u) != 0;
  } else {
    if (!n) n = PathNode_FindNearest(p, PATH_DEFAULT_CLIP_MASK, nullptr);
    flag = Bot_CanSeeNodeOrNeighbour(ai, n, c);
  }
  if (level.time - t >= 3000 || !flag) return;
  const float d[3] = {c[0] - self->world.origin[0], c[1] - self->world.origin[1], c[2] - self->world.origin[2]};
  const float dist = Length(d);
  if (dist > 500.0f) {
    // The radius covers half the bot's view angle at this distance, plus 50 units: 90 degrees at
    // 1000 units gives 1050.
    const float w = std::tan(0.5f * Param(ai, "awareViewAngle") * kDegToRad) * dist + 50.0f;
    const float o[3] = {b.enemyCornerPos[0] - c[0], b.enemyCornerPos[1] - c[1], b.enemyCornerPos[2] - c[2]};
    // The old corner is kept while it lies within the radius of the new spot, so the view doesn't
    // flit about. A new one is picked at most once in 300 to 399 ms.
    if (Length(o) > w && level.time >= b.track.nextCornerTime) {
      // One static buffer serves every call, so its contents hold only until the next one.
      static NodeQueryHit hits[256];
      int32_t count = PathNode_GetNodesInRadius(c, nullptr, w, w * 0.5f, hits, 256, -2);
      // The weighted pick below relies on the nodes being ordered from nearest to farthest.
      std::sort(hits, hits + count, [](const NodeQueryHit& a, const NodeQueryHit& h) { return a.distSq < h.distSq; });
      if (count == 0) {
        std::memcpy(b.enemyCornerPos, c, sizeof(c));
      } else {
        // The square root of an even roll favours the later, farther nodes. With 4 nodes the roll
        // is 0 to 15 and indices 0 to 3 come up 1, 3, 5 and 7 times in 16. The unsigned casts keep
        // the remainder from going negative, and the minimum keeps the index inside the list.
        const uint32_t r = static_cast<uint32_t>(G_Random()) % static_cast<uint32_t>(count * count);
        const int32_t pick = std::min(static_cast<int32_t>(std::sqrt(static_cast<float>(r))), count - 1);
        PathNode_GetOrigin(hits[pick].node, b.enemyCornerPos);
      }
      b.track.nextCornerTime = level.time + 300 + G_Random() % 100;
    }
  } else {
    std::memcpy(b.enemyCornerPos, c, sizeof(c));
  }
  // Stamped even when the old corner was kept, since this is what holds LookAtEnemyCorner's 500 ms
  // window open.
  b.track.cornerLookTime = level.time;
}

namespace {

// During a traversal the bot looks the way it leads: from its start node to its end node.
bool LookAlongTraversal(AIState* ai, float* out) {
  const BotBrain& b = ai->brain;
  // Any of the low five flags means a traversal is on. Both node indices are checked against the
  // spawned count before use, as -1 stands for none.
  if (!(b.traversalFlags & 31u) || b.traversalStartNode < 0 || b.traversalStartNode >= PathNode_GetSpawnedCount())
    return false;
  const pathnode* s = PathNode_FromIndex(b.traversalStartNode);
  const pathnode* e = b.traversalEndNode >= 0 && b.traversalEndNode < PathNode_GetSpawnedCount()
                          ? PathNode_FromIndex(b.traversalEndNode)
                          : nullptr;
  if (!e) {
    // Only the yaw is written here; the pitch stays at the 0 that Bot_ChooseLookAngles put there.
    // The same yaw serves when both nodes lie on one vertical line, where no direction exists.
    out[1] = PathNode_GetWorldYaw(s);
    return true;
  }
  float a[3], c[3];
  PathNode_GetOrigin(s, a);
  PathNode_GetOrigin(e, c);
  const float d[2] = {c[0] - a[0], c[1] - a[1]};
  out[1] = d[0] == 0.0f && d[1] == 0.0f ? PathNode_GetWorldYaw(s) : Math_VecToYaw(d);
  return true;
}

// While a throw is planned or under way the bot faces its grenade target; close to the release
// it raises its view to the solved throw pitch.
bool LookAtGrenadeTarget(AIState* ai, float* out) {
  BotBrain& b = ai->brain;
  if (!Bot_IsThrowingGrenade(ai) && !(b.grenadeBits & kGrenadeScriptTarget)) return false;
  float from[3];
  ExtrapolatedEye(ai, from);
  // Takes off the height that ExtrapolatedEye added, so the angles are measured from the bot's
  // predicted origin.
  from[2] -= ViewHeight(ai);
  AnglesTo(from, b.grenadeTarget, out);
  float pitch;
  if (ThrowPitchNear(ai, &pitch)) out[0] = pitch;
  return true;
}

// Settled at a goal node that asks for a facing, the bot turns to it.
bool LookAtGoalYaw(AIState* ai, float* out) {
  BotBrain& b = ai->brain;
  if (!(b.brainFlags & kFaceGoalYaw) || b.goal.priority == BOT_GOAL_NONE || !AIPath_HasPath(&ai->head.path) ||
      !Bot_IsAtGoalNode(ai))
    return false;
  Bot_UpdateLookJitter(ai, false, out);
  // There is no target point to look at, so the pitch is the wandering offset alone and the yaw
  // swings around the goal's facing.
  out[0] = b.track.lookOffset[0];
  out[1] = b.goal.lookYaw + b.track.lookOffset[1];
  return true;
}

}  // namespace

void Bot_ChooseLookAngles(AIState* ai, float* out) {
  // The first look that accepts wins, so the order of the calls is the order of importance: melee
  // charge, traversal, urgent request, grenade, enemy, and then the lesser ones. Each look returns
  // false to pass the choice on.
  out[0] = out[1] = out[2] = 0.0f;
  // Must come before the looks, because LookAtEnemyCorner depends on the corner and time stamp
  // refreshed here.
  Bot_UpdateEnemyCornerPos(ai);
  const BotMeleeTargetState& melee = ai->brain.melee;
  if (melee.state == MELEE_LOCK_CHARGING) {
    // A charging melee lock turns the bot toward its target.
    if (ai->brain.ps) std::memcpy(out, ai->brain.ps->viewAngles, 3 * sizeof(float));
    out[0] = melee.currentPitch;
    out[1] = melee.currentYaw;
    return;
  }
  if (Bot_IsBlinded(ai)) return;
  if (LookAlongTraversal(ai, out)) {
    // Clearing lookUntil drops a waiting request, so it doesn't pull the view aside once the
    // traversal is over.
    ai->brain.lookUntil = 0;
    return;
  }
  if (LookAtRequest(ai, 5, out)) return;
  if (Bot_IsInVehicleSeat(ai)) return;
  if (LookAtGrenadeTarget(ai, out)) {
    ai->brain.lookUntil = 0;
    return;
  }
  if (LookAtEnemy(ai, out) || LookAtRequest(ai, 3, out) || LookAtEnemyCorner(ai, out) || LookAtRequest(ai, 0, out))
    return;
  // Here even a request of the lowest priority was declined, either because it ran out or because
  // the bot may not look around; it is dropped and won't come back later.
  ai->brain.lookUntil = 0;
  const bool ownLooks = !ai->brain.ps || !(ai->brain.ps->statusFlags & kNoOwnLooks);
  if (ownLooks && (LookAtEnemyDirect(ai, out) || LookAlongPath(ai, out) || LookAtGoalYaw(ai, out))) return;
  // With nothing to look at, the present view is the wish, so the bot stays turned as it is.
  if (ai->brain.ps) std::memcpy(out, ai->brain.ps->viewAngles, 3 * sizeof(float));
}

namespace {
// On a seat that turns its rider's view, the view starts from the seat's (the seat tag's angles
// and the definition's offsets) and stays within the seat's clamps; a helicopter rider has the
// set-up done at once.
void ApplySeatView(AIState* ai, float* angles) {
  BotBrain& b = ai->brain;
  const VehicleDef* def = Bot_IsInVehicleSeat(ai) && !Bot_VehicleSeatKeepsView(ai)
                              ? VEH_EntityDef(&g_entities[b.ps->vehicleEnt])
                              : nullptr;
  if (def) {
    Bot_UpdateEye(ai->head.entity);  // takes the seat tag's angles for such a seat
    float seat[3];
    std::memcpy(seat, b.eyeAngles, sizeof(seat));
    // The view is placed on the seat's angles once per ride; later thinks only clamp it. Leaving
    // the seat clears the flag, so the next ride starts with the placing again.
    if (!(b.brainFlags & kSeatViewSet)) {
      angles[0] = seat[0] + def->seatViewAngleOffset[0];
      angles[1] = seat[1] + def->seatViewAngleOffset[1];
      b.brainFlags |= kSeatViewSet;
    }
    VEH_ClampViewToSeat(angles, seat, def, angles);
  } else if (ai->head.sentient && Sentient_IsInHelicopter(ai->head.sentient)) {
    b.brainFlags |= kSeatViewSet;
  } else {
    b.brainFlags &= ~kSeatViewSet;
  }
}
}  // namespace

void Bot_UpdateView(AIState* ai, UserCmd* cmd) {
  PlayerState* ps = ai->brain.ps;
  if (!ps || !ai->head.entity || (ai->brain.botFlags & Bot_FlagBit(BOT_FLAG_DISABLE_ROTATION)) ||
      Bot_IsOnZoomTurret(ai))
    return;
  // The path is brought up to date before the look is chosen, since LookAlongPath takes its
  // direction from it. Bots in the air, at their destination or barred from moving skip this.
  if (!(ai->brain.botFlags & Bot_FlagBit(BOT_FLAG_DISABLE_MOVEMENT)) && ps->groundEntity != NoEntityNumber &&
      !AtDestination(ai)) {
    AIPath& path = ai->head.path;
    // The monster mask applies to this one update; the path's own mask is put back so later users
    // of the path find it unchanged.
    const uint32_t mask = path.clipMask;
    if (ai->brain.botFlags & Bot_FlagBit(BOT_FLAG_PATH_MONSTER_CLIP)) path.clipMask = kMonsterClipMask;
    AIPath_UpdateSimple(&path, ai->head.entity->world.origin, false, false, false, nullptr);
    path.clipMask = mask;
  }
  float desired[3];
  Bot_ChooseLookAngles(ai, desired);
  const bool zoomed = Bot_IsZoomed(ai);
  const float pitch = Bot_TurnPitch(ai, ps->viewAngles[0], desired[0], zoomed);
  const float yaw = Bot_TurnYaw(ai, ps->viewAngles[1], desired[1], zoomed);
  float angles[3] = {pitch, yaw, 0.0f};
  ApplySeatView(ai, angles);
  // The command holds each angle as 16 bits for a full circle, relative to the player's angle
  // offsets. With an offset of 0, 90 degrees becomes 16384, and -90 becomes -16384, which the mask
  // turns into 49152.
  for (int32_t i = 0; i < 3; ++i)
    cmd->aimAngles[i] =
        static_cast<int32_t>(std::lround((angles[i] - ps->angleOffsets[i]) * 65536.0f / 360.0f)) & 0xffff;
  // A linked player keeps the roll its link gives it.
  if (ps->moveType == MOVE_LINKED)
    cmd->aimAngles[2] = static_cast<int32_t>(std::lround(ps->angleOffsets[2] * 65536.0f / 360.0f)) & 0xffff;
  // Runs last because the loop above assigns the command's angles outright and would wipe out
  // deltas applied earlier.
  Bot_ApplyViewDeltas(ai, cmd);
}
