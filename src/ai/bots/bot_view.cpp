// The geometric helpers through which the bot sees and aims.
#include "ai/bots/bot_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_awareness.h"
#include "ai/bots/bot_difficulty.h"
#include "ai/bots/bot_movement.h"
#include "ai/bots/bot_think.h"
#include "ai/bots/bot_weapons.h"
#include "ai/nav/ai_helpers.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/sentient.h"
#include "game/players/p_player_words.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_rules.h"
#include "game/shared/bg_shock.h"
#include "game/shared/bg_trajectory.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/player_state.h"
#include "game/shared/user_cmd.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_kick.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_level.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_tag_link.h"
#include "database/assets/vehicle_def.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_services.h"

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr uint32_t kSeatedFlag = 0x4;  // the player state's seat flag

float Param(const AIState* ai, BotDifficultyParamName name) { return Bot_GetDifficultyParam(ai, name); }

// A zero vector is left as it is, so later dot products with it give 0 instead of dividing by
// zero.
void Normalize(float* v, int32_t n) {
  float len = 0.0f;
  for (int32_t i = 0; i < n; ++i) len += v[i] * v[i];
  len = std::sqrt(len);
  if (len <= 0.0f) return;
  for (int32_t i = 0; i < n; ++i) v[i] /= len;
}

float ViewHeight(const PlayerState* ps) { return ps ? ps->eyeHeight : 0.0f; }

}  // namespace

// Returns degrees. The zoom turret and the vehicle seat give their values directly; a view on foot
// goes through the aim, third-person and widening steps below.
float Bot_GetViewFov(const AIState* ai) {
  if (Bot_IsOnZoomTurret(ai)) return 15.0f;
  const PlayerState* ps = ai->brain.ps;
  if (!ps) return 160.0f;
  // A seat that does not keep the rider's own view sees with the vehicle's field of view. The
  // definition lays out no turret view, so a turret seat keeps the view of a player on foot.
  if (Bot_IsInVehicleSeat(ai) && !Bot_VehicleSeatKeepsView(ai))
    if (const VehicleDef* def = VEH_EntityDef(&g_entities[ps->vehicleEnt]))
      if (!def->turretWeapon) return def->viewFov;
  const float f = std::clamp(ps->adsFraction, 0.0f, 1.0f);
  float base = ps->moveType == MOVE_FROZEN ? 90.0f : 65.0f;
  if (ps->moveType != MOVE_FROZEN && Bot_IsZoomed(ai)) {
    // Aiming in narrows the view toward the sight's zoom; a sniper's scope to a quarter of it.
    const uint32_t w = BG_GetPlayerActiveWeapon(ps);
    // The cap at 65 means that aiming in cannot widen the view beyond the hip view.
    float z = std::min(Bot_GetZoomFov(ps, w), 65.0f);
    if (Bot_GetWeaponClass(ps, w) == WEAPCLASS_SNIPER && Bot_WeaponHasScopeView(ps, w)) z *= 0.25f;
    // Blends by how far the weapon is raised: halfway to a 40-degree sight gives 32.5 + 20 = 52.5.
    base = (1.0f - f) * 65.0f + f * z;
  }
  if (BG_UsesThirdPersonView(ps)) base *= 0.9f;
  // Widens the angle through the tangent of its half, as for a wider screen: 65 becomes about 77
  // degrees and 90 about 103.
  const float fov = 2.0f * std::atan(std::tan(base * kDegToRad * 0.5f) * 1.2566371f) * 57.295776f;
  return std::clamp(fov, 1.0f, 170.0f);
}

// Tests two cones from the entity's origin, one on the flat and one in full 3D, and the point must
// lie in both.
bool Bot_IsPointInView(AIState* ai, const float* point) {
  const gentity* self = ai->head.entity;
  if (!self) return false;
  float d[3] = {point[0] - self->world.origin[0], point[1] - self->world.origin[1], point[2] - self->world.origin[2]};
  Normalize(d, 3);
  float h[2] = {d[0], d[1]};
  Normalize(h, 2);
  float v[3];
  AI_GetViewForward(ai, v);
  float vh[2] = {v[0], v[1]};
  Normalize(vh, 2);
  float limit = ai->head.viewConeCos;
  // An enemy closer than 55 units widens a positive limit, from 0.8 to 0.7 for example. This holds
  // for whatever point is asked about, not just the enemy's.
  if (ai->brain.enemyDist * ai->brain.enemyDist < 3025.0f) limit *= 0.875f;
  // The 3D limit is 0.1 looser, which leaves more room for height differences: 0.5 on the flat
  // goes with 0.4 here.
  return vh[0] * h[0] + vh[1] * h[1] > limit && v[0] * d[0] + v[1] * d[1] + v[2] * d[2] > limit - 0.1f;
}

// Extends the position along the bot's current velocity. A targetLeadBias of 2 looks 100 ms ahead,
// which is 20 units at a speed of 200; without a player state the velocity is zero.
void Bot_PredictOwnPosition(const AIState* ai, const float* position, float* out) {
  const PlayerState* ps = ai->brain.ps;
  Trajectory tr{};
  tr.type = 2;  // linear
  tr.startTime = level.time;
  std::memcpy(tr.base, position, sizeof(tr.base));
  if (ps) std::memcpy(tr.delta, ps->velocity, sizeof(tr.delta));
  const float ahead = Param(ai, "targetLeadBias") * 50.0f;
  const int32_t at = level.time + static_cast<int32_t>(ahead);
  BG_EvaluateTrajectory(&tr, at, out);
}

// Changes point in place, so it must already hold the base aim position. Several cases return
// early and leave it there.
void Bot_AdjustAimPoint(AIState* ai, gentity* ent, float* point) {
  if (!ent) return;
  const PlayerState* tps = G_EntityClientOrAgent(ent);
  if (!tps) {
    // Vehicles, turrets and devices may mark where bots should aim on their model.
    if (!G_EntityTagOrigin(ent, G_ScrConstString("tag_ai_aim_target"), point) && ent->sentientRec)
      Sentient_GetSightPosition(ent->sentientRec, point);
    // While shield fighting, the height found above is replaced by the bot's own view height over
    // the aim base.
    if (Bot_IsShieldFighting(ai)) point[2] = ai->brain.aimBase[2] + ViewHeight(ai->brain.ps);
    return;
  }
  // A target with its riot shield out keeps the base point, unless the bot has its own shield out
  // too.
  if (Bot_HasRiotShieldOut(ent) && !Bot_HasRiotShieldOut(ai->head.entity)) return;
  // A rocket goes in at the target's feet, where its blast reaches.
  const PlayerState* ps = ai->brain.ps;
  if (ps && Bot_GetWeaponClass(ps, BG_GetPlayerActiveWeapon(ps)) == WEAPCLASS_ROCKETLAUNCHER) return;
  if (!ent->sentientRec) return;
  float sight[3];
  Sentient_GetSightPosition(ent->sentientRec, sight);
  // The shift runs along the line from the target's origin to its sight position, so it follows
  // the body's real posture.
  float off[3] = {sight[0] - ent->world.origin[0], sight[1] - ent->world.origin[1], sight[2] - ent->world.origin[2]};
  const float len = std::sqrt(off[0] * off[0] + off[1] * off[1] + off[2] * off[2]);
  Normalize(off, 3);
  float d = 0.0f;
  // d says how much of the height bias to ignore: 0 out of reach, a third in reach, two thirds
  // when the bot is crouched or prone with the enemy inside meleeDist. A leaning target adds
  // another third.
  if (Bot_IsEnemyInReach(ai))
    d = ps && (ps->moveFlags & (MOVEF_PRONE | MOVEF_CROUCH)) && Param(ai, "meleeDist") > ai->brain.enemyDist ? 0.66666f
                                                                                                             : 0.33333f;
  if (std::fabs(tps->leanAmount) > 0.25f) d += 0.33333f;
  d = std::clamp(d, 0.0f, 1.0f);
  // At d = 1 the aim rises by the full length, at d = 0 by the share the bias leaves. With bias
  // 0.4, d a third and length 60, the rise is (0.4 + 0.333) * 60 = 44.
  const float scale = ((1.0f - ai->brain.aimHeightBias) * (1.0f - d) + d) * len;
  for (int32_t i = 0; i < 3; ++i) point[i] += off[i] * scale;
}

// Needs ai->head.entity to be set. Both ends are outputs: the eye is the bot's predicted position
// plus its view height.
void Bot_GetAimEndpoints(AIState* ai, gentity* ent, float* target, float* eye) {
  const gentity* self = ai->head.entity;
  Bot_PredictOwnPosition(ai, self->world.origin, eye);
  eye[2] += ViewHeight(ai->brain.ps);
  std::memcpy(target, ai->brain.aimBase, 3 * sizeof(float));
  Bot_AdjustAimPoint(ai, ent, target);
  // The offset goes on last, so it shifts the adjusted point and does not affect the choice of
  // height.
  for (int32_t i = 0; i < 3; ++i) target[i] += ai->brain.aimOffset[i];
}

bool Bot_IsAimedAt(AIState* ai, gentity* ent, float cosLimit, const float* point, float* outDot) {
  float v[3];
  AI_GetViewForward(ai, v);
  float eye[3] = {0, 0, 0}, target[3] = {0, 0, 0};
  // The current enemy is judged with the same endpoints as the aim itself, including prediction
  // and offset; other entities are judged from eye to eye.
  if (ent && ent == AI_GetEnemyEntity(ai)) {
    Bot_GetAimEndpoints(ai, ent, target, eye);
  } else {
    if (ai->head.sentient) Sentient_GetEyePosition(ai->head.sentient, eye);
    if (ent && ent->sentientRec) Sentient_GetEyePosition(ent->sentientRec, target);
  }
  // A given point replaces the target but keeps the eye chosen above.
  if (point) std::memcpy(target, point, sizeof(target));
  float d[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  Normalize(d, 3);
  const float dot = v[0] * d[0] + v[1] * d[1] + v[2] * d[2];
  if (outDot) *outDot = dot;
  // The limit is a cosine, so a larger value is stricter: 0.99 allows about 8 degrees.
  return dot >= cosLimit;
}

void Bot_ApplyViewDeltas(AIState* ai, UserCmd* cmd) {
  float* kick = ai->brain.viewKickPending;
  float* turn = ai->brain.viewTurnPending;
  // The kick turns the view as the weapon's kick does a player's: one think's 50 ms of it,
  // slowed by the recovery of the weapon in hand.
  if (ai->brain.ps) BG_UpdateGunKickRecovery(ai->brain.ps, 50, kick, turn);
  for (int32_t i = 0; i < 3; ++i) {
    // Turns degrees into 16-bit angle units, 65536 to a full circle. Adding 0.5 before floor
    // rounds negative turns to the nearest unit too, so -1 degree gives -182.
    const int32_t units = static_cast<int32_t>(std::floor(turn[i] * 182.04445f + 0.5f));
    // The mask wraps the angle around: 10 - 182 = -172 becomes 65364.
    cmd->aimAngles[i] = (cmd->aimAngles[i] + units) & 0xffff;
    // Emptied once applied, or the same turn would be added again on the next think.
    turn[i] = 0.0f;
    kick[i] = 0.0f;
  }
}

bool Bot_IsEnemyInReach(AIState* ai) {
  // A helicopter is reached by what the gun's damage carries to, well past its plain range.
  const Sentient* e = AI_GetEnemySentient(ai);
  if (e && Sentient_IsInHelicopter(e)) return Bot_EnemyInWeaponRange(ai, 3.0f);
  // The longer of the two reaches decides: with meleeDist 60 and a weapon range of 800, an enemy
  // at 500 is in reach.
  return std::max(Param(ai, "meleeDist"), Bot_GetWeaponRange(ai)) > ai->brain.enemyDist;
}

// Either output may be null. Both are zeroed first, so a caller can read them even after a false
// result.
bool Bot_GetShockEffects(AIState* ai, float* vision, float* hearing) {
  if (vision) *vision = 0.0f;
  if (hearing) *hearing = 0.0f;
  const PlayerState* ps = ai->brain.ps;
  if (!ps || !(ps->moveFlags & MOVEF_SHOCKED)) return false;
  const int32_t start = PS_Word(ps, PS_SHOCK_START_OFFSET);
  const int32_t duration = PS_Word(ps, PS_SHOCK_DURATION_OFFSET);
  // A shock without a positive start and duration, or one whose time has run out, counts as none.
  if (duration <= 0 || start <= 0 || level.time >= start + duration) return false;
  const ShellshockParams* p = BG_GetShellshockParams(PS_Word(ps, PS_SHOCK_INDEX_OFFSET));
  if (!p) return false;
  const float remaining = static_cast<float>(start + duration - level.time);
  const int32_t kind = p->screenType;
  const float fade = static_cast<float>(p->screenBlurFadeTime);
  // The blur's strength fades out with the shock's last fade time; once it rounds to nothing
  // the shock no longer clouds the bot's sight.
  float strength = static_cast<float>(p->screenBlurBlendTime);
  // With a fade of 1000 ms and a strength of 400, 1 ms left gives 0.4, which rounds to 0 and ends
  // the effect on sight.
  if (remaining < fade) strength = std::round(remaining / fade * strength);
  if (vision && strength > 0.0f) {
    if (kind == 0) {
      *vision += 0.3f * std::min(fade > 0.0f ? remaining / fade : 1.0f, 1.0f);
    } else if (kind == 1) {
      // Each flash stays at 1 until its own fade window begins, and the stronger one counts: 500
      // ms left with fades of 1000 and 250 gives max(0.5, 1) = 1.
      const float r1 = static_cast<float>(p->screenFlashWhiteFadeTime), r2 = static_cast<float>(p->screenFlashShotFadeTime);
      *vision += std::max(std::min(r1 > 0.0f ? remaining / r1 : 1.0f, 1.0f), std::min(r2 > 0.0f ? remaining / r2 : 1.0f, 1.0f));
    }
  }
  if (p->soundEnabled && hearing) {
    const float since = static_cast<float>(level.time - start);
    const float fadeIn = static_cast<float>(p->soundFadeInTime);
    const float hold = static_cast<float>(p->soundFadeOutTime);
    if (fadeIn > 0.0f && since < fadeIn) {
      *hearing = 1.0f - since / fadeIn;
    } else {
      const float c = static_cast<float>(duration + p->soundLoopFadeTime + start) + hold - static_cast<float>(level.time);
      if (hold < c) *hearing = 1.0f;
      else if (c >= 0.0f && hold > 0.0f) *hearing = c / hold;
    }
  }
  // True says that a shock of a relevant sort is running, not that either output is above zero.
  return kind < 2 || p->soundEnabled;
}

// The result flag can be ignored here because the outputs are zero when no shock applies.
float Bot_GetShockEffect(AIState* ai, BotShockEffect which) {
  float vision = 0.0f, hearing = 0.0f;
  Bot_GetShockEffects(ai, &vision, &hearing);
  return which == BOT_SHOCK_VISION ? vision : hearing;
}

// More than a query: a true result also clears the two low grenadeBits, so calling it changes the
// bot's state.
bool Bot_IsBlinded(AIState* ai) {
  float vision = 0.0f;
  if (!Bot_GetShockEffects(ai, &vision, nullptr)) return false;
  const float blinded = Param(ai, "visionBlinded");
  // A threshold of 0 or less turns blinding off. At 0.5, a kind 0 shock cannot blind, since it
  // adds at most 0.3, while a flash at 0.8 does.
  if (blinded <= 0.0f || blinded > vision) return false;
  // A blinded bot drops the throw it was making; a script's grenade request stays.
  ai->brain.grenadeBits &= ~3u;
  return true;
}

bool Bot_IsInVehicleSeat(const AIState* ai) {
  const PlayerState* ps = ai->brain.ps;
  if (!ps || !(ps->statusFlags & kSeatedFlag)) return false;
  // The range is checked before the number is used as an index into g_entities.
  if (ps->vehicleEnt == NoEntityNumber || ps->vehicleEnt < 0 || ps->vehicleEnt >= ENTITY_COUNT) return false;
  return g_entities[ps->vehicleEnt].isLive;
}

// Does not look at the seat flag, so callers should ask Bot_IsInVehicleSeat first, as
// Bot_GetViewFov does.
bool Bot_VehicleSeatKeepsView(const AIState* ai) {
  const PlayerState* ps = ai->brain.ps;
  if (!ps || ps->vehicleEnt < 0 || ps->vehicleEnt >= NoEntityNumber) return false;
  return VEH_SeatKeepsRiderView(&g_entities[ps->vehicleEnt]);
}

bool Bot_IsHelicopterPassenger(const AIState* ai) {
  const PlayerState* ps = ai->brain.ps;
  const gentity* self = ai->head.entity;
  // The tests run left to right, so the link and its parent are known to exist before the parent's
  // kind is read.
  return ps && self && ps->moveType == MOVE_LINKED && self->tagLink && self->tagLink->parent &&
         self->tagLink->parent->entityState.kind == ET_HELICOPTER;
}

// Stores a look point with a priority and an end time, which a later request may replace.
void Bot_LookAtEntity(AIState* ai, gentity* ent, int32_t durationMs, int32_t priority) {
  if (!ent) return;
  // A running look yields to a request of equal or higher priority, and to any request once its
  // time is up.
  if (ai->brain.lookPriority > priority && level.time < ai->brain.lookUntil) return;
  float point[3];
  if (!ent->sentientRec) {
    std::memcpy(point, ent->world.origin, sizeof(point));
  } else {
    const SentientInfo* info = AI_GetSentientInfo(ai, ent->sentientRec);
    // A sentient the bot has no record of, or has not noticed for over 30 seconds, gives it
    // nothing to look at.
    if (!info || level.time - info->lastNoticeTime > 30000) return;
    AI_SentientInfoGetLastKnownPos(info, point);
    float eye[3];
    Sentient_GetEyePosition(ent->sentientRec, eye);
    // Only the eye height comes from the live entity: eyes at 160 over an origin at 100 add 60 to
    // the last known position, so the look does not give away where the target is now.
    point[2] += eye[2] - ent->world.origin[2];
  }
  ai->brain.lookPriority = priority;
  ai->brain.lookUntil = level.time + durationMs;
  std::memcpy(ai->brain.lookPoint, point, sizeof(point));
  // If this is the last bit set, Bot_ThinkTraversal will treat the bot as having no traversal.
  if (priority >= 3) ai->brain.traversalFlags &= ~1u;
}

// Each plane is a 2D normal and a distance, with the inside on the negative side. For normal (1,
// 0), distance 1000 and margin 50, x = 960 gives -40, which is above -50 and so near the edge.
bool Bot_IsNearMapEdge(const float* point, float margin) {
  float planes[4][3];
  // Without edge planes no point counts as near the edge.
  if (!Bot_GetMapEdgePlanes(planes)) return false;
  for (const float* p : planes)
    if (p[0] * point[0] + p[1] * point[1] - p[2] > -margin) return true;
  return false;
}
