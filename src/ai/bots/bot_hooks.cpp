// Hooks through which the shared AI code, the game's damage, missile and script code and the
// movement code reach the bot brain.
#include "ai/bots/bot_hooks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/bots/agent_services.h"
#include "ai/bots/ai_state.h"
#include "ai/bots/bot_awareness.h"
#include "ai/bots/bot_builtins.h"
#include "ai/bots/bot_clients.h"
#include "ai/bots/bot_difficulty.h"
#include "ai/bots/bot_goal.h"
#include "ai/bots/bot_memory.h"
#include "ai/bots/bot_movement.h"
#include "ai/bots/bot_path_request.h"
#include "ai/bots/bot_script_calls.h"
#include "ai/bots/bot_think.h"
#include "ai/bots/bot_view.h"
#include "ai/bots/bot_weapons.h"
#include "ai/nav/ai_events.h"
#include "ai/nav/ai_helpers.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/bad_place.h"
#include "ai/nav/nav_pending.h"
#include "ai/nav/path_node.h"
#include "ai/nav/sentient.h"
#include "collision/cm_trace.h"
#include "core/math.h"
#include "game/players/p_actor_services.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_player_queries.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_sights.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_glass.h"
#include "game/world/g_level.h"
#include "game/world/g_random.h"
#include "game/world/g_trace.h"
#include "game/world/g_tag_link.h"
#include "vehicles/veh_instance.h"
#include "script/scr_string.h"

namespace {

// These are bit positions that HasPerk splits into a word and a bit, not masks.
constexpr int32_t kPerkDetectExplosive = 5, kPerkColdBlooded = 36, kPerkSpyGame = 42, kPerkNoScopeOutline = 52;
constexpr uint32_t kMarkFlag = 0x10000000u, kAIEntityFlag = 0x2000000u;
constexpr uint32_t kTurning = 0x10;
constexpr uint32_t kAimedIn = 0x100;  // player state's other flags
// Kind numbers, not bits. Bot_FindMemoryEvent takes a mask, so its callers shift 1 by them, while
// the add, has and update calls take the number as it is.
constexpr int32_t kMemoryDeath = 1, kMemoryKnownEnemy = 2, kMemoryAvoidLocation = 3, kMemoryAvoidRadiusLos = 4;

float Param(const AIState* ai, BotDifficultyParamName name) { return Bot_GetDifficultyParam(ai, name); }

// Perks are packed 32 to a word: perk 36 is word 1, bit 4. Clients and agents both count; an
// entity without a player state has no perks.
bool HasPerk(const gentity* ent, int32_t perk) {
  const PlayerState* ps = ent ? G_EntityClientOrAgent(ent) : nullptr;
  return ps && (ps->perks[perk >> 5] & (1u << (perk & 31)));
}

// Squared to spare the root, so callers compare with squared limits: 250000 stands for 500 units.
float DistSq(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// Returns a pointer into this bot's own table, or null for a null sentient or an index outside it.
// Callers must test the result before use.
BotSentientInfo* BotInfo(AIState* ai, const Sentient* s) {
  const int32_t i = s ? Sentient_GetIndex(s) : -1;
  return i >= 0 && i < SENTIENT_COUNT ? &ai->brain.botSentientInfo[i] : nullptr;
}

// The flag alone is not enough: the entity number must also be in range and the entity live, since
// callers index g_entities with it right after.
bool SeatedOnLinked(const AIState* ai) {
  const PlayerState* ps = ai->brain.ps;
  return ps && (ps->statusFlags & 0x4u) && ps->vehicleEnt >= 0 && ps->vehicleEnt < ENTITY_COUNT - 1 &&
         g_entities[ps->vehicleEnt].isLive;
}

// A helicopter whose script turned bot aim on and then off again is no target for bots.
bool HelicopterRefusesBots(const Sentient* s) {
  // Accepts the helicopter itself or something linked directly to it, such as a gunner. Just one
  // link is followed, so a deeper chain is not recognised. Both script fields must be nonzero; aim
  // that was never turned on refuses nothing.
  const gentity* e = s ? s->ent : nullptr;
  if (!e) return false;
  const gentity* heli = e->entityState.kind == ET_HELICOPTER ? e : nullptr;
  if (!heli && e->tagLink && e->tagLink->parent && e->tagLink->parent->entityState.kind == ET_HELICOPTER)
    heli = e->tagLink->parent;
  const VehicleInstance* v = heli ? heli->vehicleInstance : nullptr;
  return v && v->botAimSet != 0 && v->botAimCleared != 0;
}

// The roll that lets a bot take on a helicopter or a piece of equipment, at most once per 5 s.
bool TargetRoll(AIState* ai, BotSentientInfo& b, BotDifficultyParamName chance) {
  // A won roll sets bit 0 and is not repeated while that bit stands; a lost one holds until more
  // than 5000 ms have passed. A roll time of 0 means no roll yet. The record is per target, so
  // each target is rolled for separately.
  if (!(b.vehicleBits & 1u) && (b.vehicleRollTime == 0 || level.time - b.vehicleRollTime > 5000)) {
    b.vehicleRollTime = level.time;
    if (G_RandomFloat() <= Param(ai, chance))
      b.vehicleBits |= 1u;
    else
      b.vehicleBits &= ~1u;
  }
  return (b.vehicleBits & 1u) != 0;
}

// There is one danger slot per bot and this overwrites it. Bot_AvoidThreat first checks whether
// the old danger still matters; Bot_OnMissileFired replaces it at once. The cached words and
// position are cleared along with the entity, so nothing of the previous danger is left in them.
void SetPathDanger(BotBrain& b, int32_t entity, float radius, int32_t durationMs) {
  b.pathEnemyEntity = entity;
  b.track.pathEnemyRadius = radius;
  b.pathEnemyUntil = level.time + durationMs;
  b.pathWords[0] = b.pathWords[1] = 0;
  b.track.pathEnemyPos[0] = 0.0f;
}

}  // namespace

// Bots without strategy ignore map-wide bad places.
bool Bot_BadPlaceKindApplies(const AIState* ai, int32_t kind) {
  return kind != BAD_PLACE_GLOBAL || Bot_GetDifficultyParam(ai, "strategyLevel") > 0.0f;
}

float Bot_GetSightConeCos(AIState* ai, const gentity* ent) {
  if (!ent || !ai->head.entity) return ai->head.viewConeCos;
  const float d = DistSq(ent->world.origin, ai->head.entity->world.origin);
  if (d < 10000.0f) return 0.25f;
  if (d < 22500.0f) return 0.5f;
  return ai->head.viewConeCos;
}

// Tests against the bot's own cone, without the close-range widening of Bot_GetSightConeCos.
bool Bot_IsInViewCone(AIState* ai, gentity* ent) {
  return Bot_IsAimedAt(ai, ent, ai->head.viewConeCos, nullptr, nullptr);
}

bool Bot_IsTargetOutlined(AIState* ai, const gentity* ent) {
  const PlayerState* ps = ai->brain.ps;
  if (!ent || !ps) return false;
  const PlayerState* tps = G_EntityClientOrAgent(ent);
  // Aimed in through a sight that shows players: everyone but the cold-blooded stands out.
  if (tps && !BG_PlayerStateFlag10Set(ps)) {
    bool sighted = (ps->statusFlags & kAimedIn) != 0;
    // A sight that is still being raised counts from 1 percent on, provided the active weapon is
    // in the tables and its sight has the toggle flag. The table check comes before the weapon
    // lookup.
    if (!sighted && ps->adsFraction > 0.01f) {
      const uint32_t w = BG_GetPlayerActiveWeapon(ps);
      sighted = BG_PackedWeaponIndex(w) != 0 && BG_IsPackedWeaponInTables(w) &&
                BG_GetWeaponSightToggleFlag(ps, w, BG_PlayerAltMode(ps));
    }
    // This answer is final: through such a sight a cold-blooded target is not outlined even if it
    // carries a mark.
    if (sighted) return !HasPerk(ent, kPerkColdBlooded);
  }
  if (tps && HasPerk(ent, kPerkNoScopeOutline)) return false;
  // Clients and agents hold the mark flag in their player state, other entities in the entity
  // state. The flag is a cheap first test; the low three bits of the mark then decide for this
  // particular viewer.
  const uint32_t flags = tps ? tps->entityFlags : ent->entityState.stateFlags;
  if (!(flags & kMarkFlag)) return false;
  return (Bot_GetTargetMark(ai->brain.ps, ent) & 7) != 0;
}

bool Bot_IsUsingMountedWeapon(const gentity* ent) {
  const AIState* ai = ent ? Bot_GetAIState(ent) : nullptr;
  return ai && Bot_IsOnZoomTurret(ai);
}

// Adds one step of points to the score this bot holds for the target. Bot_UpdateSightScore calls
// it once per threat interval and treats the target as noticed when the score reaches the
// threshold. Exposure, motion, a central position in view, nearness and recent notice speed it up;
// turning and shock slow it down.
void Bot_AdvanceSightScore(const Sentient* self, const Sentient* s) {
  AIState* ai = self ? self->ai : nullptr;
  BotSentientInfo* b = ai ? BotInfo(ai, s) : nullptr;
  if (!b || !s->ent) return;
  const int32_t now = level.time;
  // Each step renews this time, so it measures the gap since the last step, not the age of the
  // score. After more than 5 s without a step the score starts over and the threshold is worked
  // out anew: a sight time of 400 gives 2340, or 2925 with perk 42 on the target.
  if (b->sightScoreStartTime == 0 || now - b->sightScoreStartTime > 5000) {
    b->sightScore = 0.0f;
    float t = std::trunc(Param(ai, "averageEnemySightTime"));
    if (HasPerk(s->ent, kPerkSpyGame)) t += 100.0f;
    b->sightThreshold = t * 5.85f;
  }
  // A full score is held, not raised, but its time is still renewed so that it does not lapse
  // while the target keeps being checked.
  if (b->sightScore >= b->sightThreshold) {
    b->sightScoreStartTime = now;
    return;
  }
  float m = 0.9f;
  const gentity* e = s->ent;
  bool high = false, low = false;
  if (const PlayerState* tps = G_EntityClientOrAgent(e)) {
    // Stance picks the points worth tracing: standing tests 40 and 11 units above the origin,
    // crouching just the lower one, prone neither. A standing target with both visible brings m
    // from 0.9 to 3.0.
    if (!(tps->moveFlags & MOVEF_PRONE)) {
      low = true;
      high = !(tps->moveFlags & MOVEF_CROUCH);
    }
  } else {
    low = e->entityState.kind == ET_TURRET;
  }
  if (high) {
    const float p[3] = {e->world.origin[0], e->world.origin[1], e->world.origin[2] + 40.0f};
    if (AI_CanSeeTarget(ai, p, e)) m += 1.1f;
  }
  if (low) {
    const float p[3] = {e->world.origin[0], e->world.origin[1], e->world.origin[2] + 11.0f};
    if (AI_CanSeeTarget(ai, p, e)) m += 1.0f;
  }
  float v[3];
  Sentient_GetVelocity(s, v);
  // The limit is a squared speed, so anything above roughly 3.2 units per second counts as moving.
  if (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > 10.0f) m += 0.85f;
  float eye[3], sight[3], f[3];
  Sentient_GetEyePosition(self, eye);
  Sentient_GetSightPosition(s, sight);
  float u[3] = {sight[0] - eye[0], sight[1] - eye[1], sight[2] - eye[2]};
  const float dist = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  if (dist > 0.0f)
    for (float& k : u) k /= dist;
  AI_GetViewForward(ai, f);
  const float fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  if (fl > 0.0f)
    for (float& k : f) k /= fl;
  // The inner angle is an eighth of the field of view. The bonus runs from 0 at the cone's edge to
  // 1 inside that angle: with a field of 80 degrees and an edge cosine of 0.5, c1 is 0.985, and a
  // dot product of 0.742 earns about 0.5. Equal cosines are skipped to avoid dividing by zero.
  const float c1 = std::cos(Bot_GetViewFov(ai) * 0.25f * 0.017453292f * 0.5f);
  const float c0 = Bot_GetSightConeCos(ai, e);
  if (c1 != c0) m += std::clamp((f[0] * u[0] + f[1] * u[1] + f[2] * u[2] - c0) / (c1 - c0), 0.0f, 1.0f);
  const SentientInfo* info = AI_GetSentientInfo(ai, s);
  if (info && info->lastNoticeTime != 0 && now - info->lastNoticeTime < 4000)
    m += now - info->lastNoticeTime < 1000 ? 10.0f : 5.0f;
  // Nearness counts strongly at first and then fades: about +3.96 at 100 units, zero near 2800,
  // and a small penalty of less than 0.33 beyond that.
  if (dist > 0.0f) m += 964.25006f / (dist + 125.0f) - 0.33f;
  const BotMemoryEvent* death = Bot_FindMemoryEvent(ai, 1u << kMemoryDeath, 0, 0);
  const AIPredictedNodes& mp = ai->brain.movePrediction;
  const BotMemoryEvent* known = Bot_FindMemoryEvent(ai, 1u << kMemoryKnownEnemy, 0, 0);
  const float* o = e->world.origin;
  // Once, for the first of the three places the target is near.
  if ((death && DistSq(o, death->position) < 250000.0f) ||
      (mp.liveCount > 0 && DistSq(o, mp.subjectPos) < 250000.0f) ||
      (known && now - known->time < 15000 && DistSq(o, known->position) < 250000.0f))
    m += 10.0f;
  if (ai->brain.brainFlags & kTurning) m -= Param(ai, "turnAroundPenalty");
  float vision = 0.0f;
  if (Bot_GetShockEffects(ai, &vision, nullptr)) m -= 10.0f * vision;
  // Scales the finished sum, penalties included, so it has to follow every addition and
  // subtraction above.
  if (Bot_IsCamping(ai)) m *= 1.5f;
  // Multiplying by the interval makes the score grow with time and not with the number of steps.
  // With m at 3, a scale of 1 and a 50 ms interval, a step adds 150, so a threshold of 2340 is
  // reached on the 16th step, after some 800 ms.
  b->sightScore += m * ai->brain.awarenessScale * static_cast<float>(AI_GetThreatUpdateInterval(ai));
  b->sightScoreStartTime = now;
}

// May be called as often as wanted: the score moves once per threat interval and calls in between
// answer from the stored values. The step comes before the comparison because the first one also
// sets the threshold, which a fresh record lacks.
bool Bot_UpdateSightScore(const Sentient* self, const Sentient* s) {
  AIState* ai = self ? self->ai : nullptr;
  BotSentientInfo* b = ai ? BotInfo(ai, s) : nullptr;
  if (!b) return false;
  if (level.time >= b->sightScoreTime) {
    Bot_AdvanceSightScore(self, s);
    b->sightScoreTime = level.time + AI_GetThreatUpdateInterval(ai);
  }
  return b->sightScore >= b->sightThreshold;
}

bool Bot_CanConsiderTarget(AIState* ai, gentity* ent) {
  if (!ent || ent->entityState.kind == ET_INVISIBLE) return false;
  // Blindness is tested before everything else, so it hides vehicles and marked targets as well. A
  // visionBlinded of 0 or less switches the test off.
  const float blinded = Param(ai, "visionBlinded");
  float vision = 0.0f;
  if (Bot_GetShockEffects(ai, &vision, nullptr) && blinded > 0.0f && vision >= blinded) return false;
  // Vehicles are settled here and skip the sight score; so do outlined or marked targets on the
  // next line.
  if (Bot_IsVehicleTarget(ent)) return !(ent->sentientRec && HelicopterRefusesBots(ent->sentientRec));
  if (Bot_IsTargetOutlined(ai, ent) || Bot_IsTargetMarked(ai, ent)) return true;
  const int32_t kind = ent->entityState.kind;
  // Missiles and script movers must pass the notice roll before they may gather a sight score.
  // Players, turrets and agents go straight to the score, and any other kind is refused.
  const bool hardware = (kind == ET_MISSILE || kind == ET_SCRIPTMOVER) && Bot_RollHardwareNotice(ai, ent);
  if (hardware || kind == ET_PLAYER || kind == ET_TURRET || kind == ET_AGENT)
    return ent->sentientRec && ai->head.sentient && Bot_UpdateSightScore(ai->head.sentient, ent->sentientRec);
  return false;
}

// Returns 0 for a notice to be ignored, which is decided before any record is written. Otherwise
// it returns 1, even when no direction could be learned, and stores the yaw the notice suggests.
int32_t Bot_OnNoticeSentient(gentity* ent, const Sentient* s, int32_t kind) {
  AIState* ai = Bot_GetAIState(ent);
  if (!ai || !s || !s->ent) return 1;
  if (kind == 25 && ai->brain.ps && BG_PlayerStateFlag10Set(ai->brain.ps)) return 0;
  if (pathnode* node = Sentient_GetNearestNode(const_cast<Sentient*>(s)))
    if (Bot_ShouldIgnoreNotice(ai, s, s->ent->world.origin, node, kind)) return 0;
  SentientInfo* info = AI_GetSentientInfo(ai, s);
  BotSentientInfo* b = BotInfo(ai, s);
  if (!info || !b) return 1;
  const int32_t now = level.time;
  // A gap of 4 s or more since the last notice begins a new visible span. The notice time itself
  // is not written here.
  if (now - info->lastNoticeTime >= 4000) b->visibleSinceTime = now;
  float d[3] = {0.0f, 0.0f, 0.0f};
  // Seen means visible within the last second and in view for at least the reaction time; a brief
  // glimpse does not reveal which way the target faces.
  const bool seen = info->lastVisibleTime != 0 && now - info->lastVisibleTime < 1000 &&
                    static_cast<float>(now - info->visibleSinceTime) >= Param(ai, "reactionTime");
  if (seen && s->ent->entityState.kind != ET_VEHICLE && !Sentient_IsInHelicopter(s)) {
    // A target in sight gives its own facing. For kind 12 the direction runs from the target
    // towards the bot instead, as if it faced the bot.
    Sentient_GetYawForward(s, d);
  } else if (kind == 12 && ai->head.entity) {
    const float* a = s->ent->world.origin;
    const float* o = ai->head.entity->world.origin;
    const float v[3] = {o[0] - a[0], o[1] - a[1], o[2] - a[2]};
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 0.0f)
      for (int32_t k = 0; k < 3; ++k) d[k] = v[k] / len;
  } else {
    return 1;
  }
  b->noticeDirYaw = Math_VecToYaw(d);
  // The opposite yaw is renewed just when the previous direction is more than 10 s old, so a run
  // of notices keeps the one from its start. A first yaw of 90 stores 270, and a turn to 120 a
  // second later leaves it there. The test must precede the update of noticeDirTime.
  if (now - b->noticeDirTime > 10000) b->noticeDirYawBack = b->noticeDirYaw + 180.0f;
  b->noticeDirTime = now;
  return 1;
}

void Bot_UpdateEye(gentity* ent) {
  AIState* ai = Bot_GetAIState(ent);
  const PlayerState* ps = ai ? ai->brain.ps : nullptr;
  if (!ps || ai->brain.eyeUpdateTime == level.time) return;
  // Set first: the seat's view origin may ask for this eye again.
  ai->brain.eyeUpdateTime = level.time;
  AIStateHead& h = ai->head;
  float* angles = ai->brain.eyeAngles;
  float fwd[3], right[3], up[3];
  if (SeatedOnLinked(ai) && ai->head.sentient) {
    // A seated bot looks the way its seat faces unless the seat leaves it its own view.
    gentity* seat = &g_entities[ps->vehicleEnt];
    // The player's view angles are the starting value and stay if the seat keeps its own view.
    // Otherwise they are replaced by the first source that works: tag_player, then tag_origin,
    // then the seat entity's angles.
    Math_Vec3Copy(ps->viewAngles, angles);
    if (!Bot_VehicleSeatKeepsView(ai)) {
      // The player state keeps no seat tag index (nor a seat word), so the seat's tag is found
      // by the common names.
      float axis[3][3], origin[3];
      if (G_EntityTagTransform(seat, ScrStr_FromText("tag_player", 1), axis, origin) ||
          G_EntityTagTransform(seat, ScrStr_FromText("tag_origin", 1), axis, origin))
        Math_AxisToAngles(axis, angles);
      else
        Math_Vec3Copy(seat->world.angles, angles);
    }
    Math_AnglesToVectors(angles, fwd, right, up);
    Math_Vec3Copy(fwd, h.viewForward);
    float eye[3];
    Sentient_GetVehicleViewOrigin(ai->head.sentient, eye);
    Math_Vec3Copy(eye, h.eyePos);
    return;
  }
  G_GetPlayerEyePosition(ps, h.eyePos);
  // The view turns with the entity whose angles the player's view follows (a moving platform).
  BG_GetPlayerViewVectors(ps, fwd, right, up);
  Math_Vec3Copy(fwd, h.viewForward);
  Axis3 axis;
  Math_Vec3Copy(fwd, axis[0]);
  // The second axis row points left, hence the negated right vector; without it the angles would
  // be taken from a mirrored frame.
  Math_Vec3Scale(right, -1.0f, axis[1]);
  Math_Vec3Copy(up, axis[2]);
  Math_AxisToAngles(axis, angles);
}

void Bot_SetLastSeenTime(const Sentient* self, const Sentient* s, int32_t value) {
  if (BotSentientInfo* b = self && self->ai ? BotInfo(self->ai, s) : nullptr) b->lastSeenTime = value;
}

// The remembered threat wins while its prediction is live and the best new score is strictly
// lower; a tie goes to the new one.
bool Bot_KeepsRememberedThreat(const AIState* ai, int32_t bestScore) {
  return ai->brain.movePrediction.liveCount > 0 && bestScore < ai->brain.threatValue;
}

// Gives two answers: the return value says whether the bot may fight the candidate, avoid whether
// it should keep clear of it. They can differ: a helicopter that a bot without a launcher declines
// returns 0 with avoid at 1, the value Bot_AvoidThreat takes.
int32_t Bot_IsThreatCandidate(const Sentient* self, const Sentient* c, int32_t* avoid) {
  *avoid = 0;
  AIState* ai = self ? self->ai : nullptr;
  if (!ai || !c || !c->ent || !self->ent) return 0;
  const gentity* ce = c->ent;
  if (std::fabs(ce->world.origin[2] - self->ent->world.origin[2]) > 5000.0f) return 0;
  BotSentientInfo* b = BotInfo(ai, c);
  if (!b) return 0;
  const int32_t kind = ce->entityState.kind;
  bool checked = false;
  if (Sentient_IsInHelicopter(c)) {
    // A bot seated on a vehicle takes the helicopter at once, without the node, weapon and roll
    // tests that a bot on foot must pass.
    if (SeatedOnLinked(ai)) {
      *avoid = 1;
      return 1;
    }
    if (HelicopterRefusesBots(c) || !Bot_GetEntityNode(ai, ce)) return 0;
    const PlayerState* ps = ai->brain.ps;
    const WeaponDef* def = ps ? Bot_GetWeaponDef(ps, BG_GetPlayerActiveWeapon(ps)) : nullptr;
    // A lock-on weapon in hand serves as well as a usable launcher. Without either, the bot needs
    // another usable weapon and a won targetVehicleChance roll.
    const bool launcher = Bot_HasUsableWeapon(ai, 8, 128) ||
                          (def && BG_RecordValue<int32_t>(def, wd::kLockMode) == 1);
    if (!launcher) {
      *avoid = 1;
      if (!Bot_HasUsableWeapon(ai, 0, 5) || !TargetRoll(ai, *b, "targetVehicleChance")) return 0;
    }
    checked = true;
  }
  if (!checked && (kind == ET_MISSILE || kind == ET_SCRIPTMOVER)) {
    // Hardware closer than 64 units is no candidate, and a seeHardwareChance of 0 rules it out at
    // any distance.
    if (Param(ai, "seeHardwareChance") <= 0.0f || DistSq(ce->world.origin, self->ent->world.origin) < 4096.0f)
      return 0;
    if (!HasPerk(self->ent, kPerkDetectExplosive)) {
      const BotGoal& g = ai->brain.goal;
      bool nearGoal = false;
      // Hardware within 300 units of the current goal is accepted without a roll, unless it is
      // expendable. The goal position is copied first because a goal on a moving node is stored in
      // that node's space and must be turned into world space without altering the goal.
      if (g.priority != 0 && !(c->flags & SENTIENT_FLAG_EXPENDABLE)) {
        float at[3];
        std::memcpy(at, g.position, sizeof(at));
        if (g.parentNode) PathNode_LocalToWorld(g.parentNode, at);
        nearGoal = DistSq(ce->world.origin, at) < 90000.0f;
      }
      if (!nearGoal) {
        *avoid = (c->flags & SENTIENT_FLAG_EXPENDABLE) ? 0 : 1;
        if (g.priority >= BOT_GOAL_OBJECTIVE || !TargetRoll(ai, *b, "targetHardwareChance")) return 0;
      }
    }
  }
  const uint32_t flags = ce->gameClient || ce->agentRec ? (G_EntityClientOrAgent(ce) ? G_EntityClientOrAgent(ce)->entityFlags : 0)
                                                       : ce->entityState.stateFlags;
  // An entity with this flag is a candidate just for a bot that has a gun for it and ammunition in
  // its active weapon.
  if (flags & kAIEntityFlag) {
    const PlayerState* ps = ai->brain.ps;
    if (!ps || Bot_GetEnemyGunWeapon(self->ent) == 0 || Bot_GetWeaponAmmo(ps, Bot_GetActiveWeapon(ps)) <= 0) return 0;
  }
  *avoid = 1;
  return 1;
}

void Bot_AvoidThreat(int32_t avoid, const Sentient* self, const Sentient* c) {
  AIState* ai = self ? self->ai : nullptr;
  if (!avoid || !ai || !c || !c->ent || !self->ent) return;
  BotBrain& b = ai->brain;
  const int32_t now = level.time;
  const bool heli = Sentient_IsInHelicopter(c);
  const int32_t kind = heli ? kMemoryAvoidLocation : kMemoryAvoidRadiusLos;
  const int32_t number = G_EntityNumber(c->ent);
  // An event for the same entity from the last 10 s is moved instead of duplicated, and the path
  // is left alone. Just a new event asks for a repath, which keeps a lasting threat from forcing
  // one on every call.
  if (Bot_HasMemoryEvent(ai, kind, number, nullptr, now, now - 10000)) {
    Bot_UpdateMemoryEventPositions(ai, kind, number, 1, now, now - 10000);
  } else {
    Bot_AddMemoryEvent(ai, kind, 0, c->ent->world.origin, self->ent->world.origin, number);
    ai->head.path.flags |= AIPATH_REPATH_REQUESTED;
  }
  // A danger that is still running is kept while its entity is a live missile or a living
  // sentient, so the helicopter below cannot displace it.
  if (now <= b.pathEnemyUntil && b.pathEnemyEntity >= 0 && b.pathEnemyEntity < ENTITY_COUNT) {
    const gentity* p = &g_entities[b.pathEnemyEntity];
    if (p->isLive && (p->entityState.kind == ET_MISSILE || (p->health > 0 && p->sentientRec))) return;
  }
  if (heli && Bot_CanSeeSentient(ai, c) && Bot_IsEntityFacingMe(ai, c->ent)) SetPathDanger(b, number, 500.0f, 5000);
}

void Bot_OnEnemyKilled(gentity* dead) {
  if (!dead || !dead->sentientRec) return;
  const int32_t now = level.time;
  for (int32_t n = 0; n < AI_SLOT_COUNT; ++n) {
    gentity* B = &g_entities[n];
    // An agent under the agent AI keeps other words where the bot brain keeps these.
    if (B == dead || !Bot_IsBotEntity(B) || !Bot_IsActiveCombatant(B) || B->health <= 0) continue;
    AIState* ai = Bot_GetAIState(B);
    // Bots that were targeting someone else are left untouched.
    if (!ai || !ai->head.sentient || EntHandle_Get(&ai->head.sentient->targetEnt) != dead) continue;
    SentientInfo* I = AI_GetSentientInfo(ai, dead->sentientRec);
    if (!I) continue;
    BotBrain& b = ai->brain;
    // The lingering look and fire are for a bot in the middle of the fight: it fired within 500 ms
    // and saw the target within 250 ms. Others go straight to forgetting the enemy.
    if (Bot_CanSeeEnemy(ai) && now - b.lastFireTime < 500 && I->lastVisibleTime != 0 && now - I->lastVisibleTime < 250) {
      float known[3];
      AI_SentientInfoGetLastKnownPos(I, known);  // relative to the mover it stood on
      const float dist = std::sqrt(DistSq(B->world.origin, known));
      // A running look of priority 6 or more is left alone. The point lies along the present view
      // at the enemy's distance, so the bot holds its aim instead of following the body.
      if (b.lookPriority < 6 || now >= b.lookUntil) {
        float eye[3], fwd[3];
        Sentient_GetEyePosition(ai->head.sentient, eye);
        AI_GetViewForward(ai, fwd);
        b.lookPriority = 5;
        b.lookUntil = now + static_cast<int32_t>(Param(ai, "lookAtDeadTime"));
        for (int32_t k = 0; k < 3; ++k) b.lookPoint[k] = eye[k] + fwd[k] * dist;
        b.traversalFlags &= ~1u;
      }
      b.fireAtDeadUntil = now + static_cast<int32_t>(Param(ai, "fireAtDeadTime"));
    }
    // Comes last because the tests above read the bot's current enemy and what it knows about it.
    Bot_ForgetEnemy(ai);
  }
}

// Resets the brain for the next life but carries both sentient tables across, so what the bot knew
// about others survives its death. The broadcast goes out before the reset. The buffers are static
// and shared by all calls, so this must not be entered again while it runs.
void Bot_OnClientDied(int32_t slot) {
  if (slot < 0 || slot >= 18) return;
  AIState* ai = &g_botClientAI[slot];
  if (ai->head.sentient) AIEvent_BroadcastToTeam(ai->head.sentient, 7);
  static BotSentientInfo botInfo[SENTIENT_COUNT];
  static SentientInfo info[SENTIENT_COUNT];
  std::memcpy(botInfo, ai->brain.botSentientInfo, sizeof(botInfo));
  std::memcpy(info, ai->head.sentientInfo, sizeof(info));
  Bot_ResetBrain(ai);
  std::memcpy(ai->brain.botSentientInfo, botInfo, sizeof(botInfo));
  std::memcpy(ai->head.sentientInfo, info, sizeof(info));
}

// The whole record returns to its defaults, so the sight score and any won target roll have to be
// earned again.
void Bot_ClearSentientRecord(const Sentient* self, const Sentient* s) {
  if (BotSentientInfo* b = self && self->ai ? BotInfo(self->ai, s) : nullptr) *b = BotSentientInfo{};
}

void Bot_ForgetEverything(gentity* ent) {
  AIState* ai = ent ? Bot_GetAIState(ent) : nullptr;
  if (!ai) return;
  Bot_DropEnemy(ai);
  Bot_ClearGoal(ai);
  Bot_AbandonPath(ent);
  // The events and their write index are cleared together, so new events fill the table from its
  // start.
  std::memset(static_cast<void*>(ai->profile.memoryEvents), 0, sizeof(ai->profile.memoryEvents));
  ai->profile.memoryWriteIndex = 0;
  for (const Sentient& s : g_sentients)
    if (s.inUse && (s.eTeam == 1 || s.eTeam == 2)) AI_ForgetSentient(ai, &s);
  // The cached nearest node belongs to the place the bot left (it is called for a teleport).
  if (Sentient* self = ai->head.sentient) Sentient_InvalidateNearestNode(self);
}

void Bot_NoticeSentientsNearPoint(gentity* ent, const float* point, float radius, int32_t kind) {
  if (AIState* ai = Bot_GetAIState(ent)) Bot_NoticeSentientsNear(ai, point, radius, kind);
}

void Bot_OnGrenadeDanger(AIState* ai, gentity* projectile, const float* position) {
  if (ai && ai->head.entity) Bot_AddDangerArcBadPlace(ai->head.entity, projectile, position, 300.0f, 500);
}

void Bot_OnMissileFired(gentity* ent, gentity* missile) {
  AIState* ai = Bot_GetAIState(ent);
  if (!ai || !missile) return;
  BotBrain& b = ai->brain;
  // Set for any missile the bot fires, whatever its class; the danger below is for offhand class 3
  // alone, which makes the bot's own throw something to path around for 10 s.
  b.grenadeStartTime = level.time;
  const PlayerState* ps = b.ps;
  const WeaponDef* def = ps ? Bot_GetWeaponDef(ps, missile->entityState.weapon) : nullptr;
  if (def && BG_RecordValue<int32_t>(def, wd::kOffhandClass) == 3) {
    SetPathDanger(b, G_EntityNumber(missile), 300.0f, 10000);
    b.track.grenadeLookTime = level.time + 1000;
  }
}

void Bot_OnLinkDisconnected(const pathnode* node, int32_t link) {
  if (!node || link < 0 || link >= node->totalLinkCount) return;
  const int32_t a = PathNode_GetIndex(node), c = node->links[link].nodeNum;
  if (a < 0 || a >= 4096 || c >= 4096) return;
  for (int32_t n = 0; n < AI_SLOT_COUNT; ++n) {
    gentity* B = &g_entities[n];
    if (!Bot_IsBotEntity(B) || !Bot_IsActiveCombatant(B)) continue;
    AIState* ai = Bot_GetAIState(B);
    if (!ai) continue;
    // One bit per node, up to 4096: node 70 is word 2, bit 6. With both ends marked the bot is
    // asked for a new path, even if its route does not use this very link.
    const uint32_t* m = ai->brain.pathNodeMarks;
    if ((m[a >> 5] & (1u << (a & 31))) && (m[c >> 5] & (1u << (c & 31)))) ai->head.path.flags |= AIPATH_REPATH_REQUESTED;
  }
}

// Records a wish and switches nothing itself. Zero withdraws the wish; any other value must equal
// a held weapon exactly, or the earlier wish stays and 0 is returned.
int32_t Bot_RequestWeapon(gentity* ent, uint32_t weapon) {
  AIState* ai = Bot_GetAIState(ent);
  const PlayerState* ps = ai ? ai->brain.ps : nullptr;
  if (!ps) return 0;
  if (weapon == 0) {
    ai->brain.weaponSwitchRequest = 0;
    return 1;
  }
  if ((weapon & 0xff) == 0) return 0;
  for (uint32_t w : ps->heldWeapons)
    if (w == weapon) {
      ai->brain.weaponSwitchRequest = weapon;
      return 1;
    }
  return 0;
}

// Replaces a kick that is still pending instead of adding to it. Dead clients and slots outside 0
// to 17 are ignored.
void Bot_SetPendingKick(int32_t client, const float* kick) {
  if (client < 0 || client >= 18 || g_entities[client].health <= 0) return;
  Math_Vec3Copy(kick, g_botClientAI[client].brain.viewKickPending);
}

// Sets one of two push flags and clears neither. The state is returned even when set is 0, so the
// call also serves as a lookup.
AIState* Bot_MarkPushed(int32_t client, int32_t set, int32_t which) {
  if (client < 0 || client >= 18) return nullptr;
  AIState* ai = &g_botClientAI[client];
  if (set) ai->brain.brainFlags |= which ? 0x40u : 0x20u;
  return ai;
}

bool AI_SmashGlassAhead(gentity* ent, const float* direction, const Bounds* bounds) {
  if (!ent) return false;
  const float* o = ent->world.origin;
  // With a unit direction the sweep reaches just 0.1 units ahead, so it finds glass the entity is
  // already touching. Null bounds trace a point.
  const float end[3] = {o[0] + 0.1f * direction[0], o[1] + 0.1f * direction[1], o[2] + 0.1f * direction[2]};
  const Bounds point{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
  TraceResult tr{};
  G_TraceWorld(&tr, o, end, bounds ? bounds : &point, G_EntityNumber(ent), 0x10);
  // The id counts from one so that 0 can mean no glass; id 1 is piece 0 in the damage call below.
  const uint16_t glass = CM_TraceHitGlassId(&tr);
  if (glass == 0) return false;
  const float hit[3] = {o[0] + tr.fraction * (end[0] - o[0]), o[1] + tr.fraction * (end[1] - o[1]),
                        o[2] + tr.fraction * (end[2] - o[2])};
  // Normalizing works in place, so it is done on a copy of the caller's vector.
  float dir[3] = {direction[0], direction[1], direction[2]};
  Math_Vec3Normalize(dir);
  G_GlassDamagePiece(static_cast<uint32_t>(glass - 1), 100000, hit, dir);
  return true;
}

// The game's entry points into the hooks above.

// A death: the bots that fought the dead entity react to it.
void AI_OnActorDeath(gentity* self, gentity*, int32_t) { Bot_OnEnemyKilled(self); }

// Turns the entity into the client slot that Bot_OnClientDied checks, so a bot numbered 18 or
// above is ignored there.
void Bot_OnDeath(gentity* bot) { Bot_OnClientDied(G_EntityNumber(bot)); }

void Bot_MarkBumped(int32_t clientNum, bool flag, bool flag2) { Bot_MarkPushed(clientNum, flag ? 1 : 0, flag2 ? 1 : 0); }

bool Bot_SetWantedWeapon(gentity* ent, uint32_t weapon, bool) { return Bot_RequestWeapon(ent, weapon) != 0; }
