// The bot brain's tests of what it knows about enemies.
#include "ai/bots/bot_awareness.h"

#include <cmath>
#include <cstring>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_clients.h"
#include "ai/bots/bot_difficulty.h"
#include "ai/bots/bot_map_data.h"
#include "ai/bots/bot_memory.h"
#include "ai/bots/bot_think.h"
#include "ai/bots/bot_view.h"
#include "ai/nav/ai_helpers.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/ai_predict.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/bad_place.h"
#include "ai/nav/nav_pending.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/sentient.h"
#include "core/math.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_player_queries.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_marks.h"
#include "game/world/g_level.h"
#include "game/world/g_random.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_tag_link.h"
#include "ai/bots/agent_services.h"
#include "script/scr_vm.h"
#include "server/sv_client.h"
#include "server/sv_local.h"

namespace {

// These perk numbers are bit positions in the player state's perks array, 32 to a word. HasPerk
// turns 39 into word 1 (39 >> 5), bit 7 (39 & 31).
constexpr int32_t kPerkDetectExplosive = 5;
constexpr int32_t kPerkGpsJammer = 25;
constexpr int32_t kPerkHeartbreaker = 39;
constexpr int32_t kPerkRadarBlip = 48;
constexpr int32_t kPerkRadarArrow = 49;
constexpr int32_t kPerkRadarJuggernaut = 50;
constexpr int32_t kPerkNoScopeOutline = 52;
constexpr uint32_t kMarkFlag = 0x10000000u;
constexpr uint32_t kRevealFlag = 0x4000000u;

// An entity with no client or agent player state has no perks, so null and plain entities give
// false.
bool HasPerk(const gentity* ent, int32_t perk) {
  const PlayerState* ps = ent ? G_EntityClientOrAgent(ent) : nullptr;
  return ps && (ps->perks[perk >> 5] & (1u << (perk & 31)));
}

float Param(const AIState* ai, BotDifficultyParamName name) { return Bot_GetDifficultyParam(ai, name); }

// The same index addresses both the perception records in sentientInfo and the bot's own records
// in botSentientInfo.
int32_t InfoIndex(const Sentient* s) { return Sentient_GetIndex(s); }

const float* Origin(const gentity* e) { return e->world.origin; }

// Squared distance: compare it with a squared radius, or take the root as
// Bot_NearestHostileDeviceDistance does.
float DistSq(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// A path that has no clip mask set falls back to the default one, so node searches never run with
// mask 0.
int32_t ClipMask(const AIState* ai) {
  const uint32_t mask = ai->head.path.clipMask;
  return mask ? static_cast<int32_t>(mask) : PATH_DEFAULT_CLIP_MASK;
}

// The bot's nearest path node, or null without a sentient. The node sight tests below take null as
// "cannot see".
pathnode* OwnNode(AIState* ai) { return ai->head.sentient ? Sentient_GetNearestNode(ai->head.sentient) : nullptr; }

}  // namespace

// Two tests on the perception record: the target was visible within the last second, and its
// current visibility began at least reactionTime ago. At time 10000 with lastVisibleTime 9500,
// visibleSinceTime 9000 and a reaction time of 400, the ages are 500 and 1000, so the result is
// true. A zero lastVisibleTime means never seen.
bool Bot_CanSeeSentient(AIState* ai, const Sentient* s) {
  const SentientInfo* info = s ? AI_GetSentientInfo(ai, s) : nullptr;
  if (!info || info->lastVisibleTime == 0 || level.time - info->lastVisibleTime >= 1000) return false;
  return static_cast<float>(level.time - info->visibleSinceTime) >= Param(ai, "reactionTime");
}

bool Bot_CanSeeEnemy(AIState* ai) { return Bot_CanSeeSentient(ai, AI_GetEnemySentient(ai)); }

// Reads visibleSinceTime from the bot's own record, not the perception record, and does not ask
// whether the enemy is still visible. Use Bot_CanSeeEnemy where that matters.
bool Bot_EnemyVisiblePastReaction(AIState* ai) {
  const Sentient* e = AI_GetEnemySentient(ai);
  if (!e) return false;
  const BotSentientInfo& b = ai->brain.botSentientInfo[InfoIndex(e)];
  return static_cast<float>(level.time - b.visibleSinceTime) >= Param(ai, "reactionTime");
}

// Looser than Bot_CanSeeEnemy: it ignores reaction time and accepts a sighting up to three seconds
// old. Bot_SetAttacker stamps lastSightingTime too, so being attacked counts as a sighting here.
bool Bot_EnemySightingRecent(AIState* ai) {
  const Sentient* e = AI_GetEnemySentient(ai);
  const SentientInfo* info = e ? AI_GetSentientInfo(ai, e) : nullptr;
  return info && level.time - info->lastSightingTime < 3000;
}

// Needs a record whose last notice is more than 30 seconds old. An entity without a record gives
// false, so false does not mean that the bot knows about it.
bool Bot_IsSentientForgotten(AIState* ai, const gentity* ent) {
  const SentientInfo* info = ent && ent->sentientRec ? AI_GetSentientInfo(ai, ent->sentientRec) : nullptr;
  return info && level.time - info->lastNoticeTime > 30000;
}

// Sight here is node to node: the node nearest the bot against the node nearest the point. It is
// coarse, and false when either end has no node.
bool Bot_CanSeeNodeOfPoint(AIState* ai, const float* point) {
  const pathnode* own = OwnNode(ai);
  const pathnode* there = PathNode_FindNearest(point, ClipMask(ai), nullptr);
  return own && there && PathNode_CanSee(own, there);
}

bool Bot_CanSeeNodeOfSentient(AIState* ai, Sentient* s) {
  const pathnode* own = OwnNode(ai);
  const pathnode* there = s ? Sentient_GetNearestNode(s) : nullptr;
  return own && there && PathNode_CanSee(own, there);
}

// Tries the node itself, then the nodes it links to. outPoint must not be null and is written only
// on true, with the origin of the node that was seen, which may be a neighbour.
bool Bot_CanSeeNodeOrNeighbour(AIState* ai, const pathnode* node, float* outPoint) {
  const pathnode* own = OwnNode(ai);
  if (!own || !node) return false;
  if (PathNode_CanSee(own, node)) {
    PathNode_GetOrigin(node, outPoint);
    return true;
  }
  // The first visible neighbour wins, counting from the last link down, so the point returned is
  // not necessarily the closest one.
  for (int32_t l = node->totalLinkCount - 1; l >= 0; --l) {
    const pathnode* nb = PathNode_FromIndex(node->links[l].nodeNum);
    if (nb && PathNode_CanSee(own, nb)) {
      PathNode_GetOrigin(nb, outPoint);
      return true;
    }
  }
  return false;
}

// A null node is looked up from the point first. The scratch buffer lets callers that want just
// the answer pass a null outPoint.
bool Bot_CanSeePointArea(AIState* ai, const float* point, const pathnode* node, float* outPoint) {
  if (!node) node = PathNode_FindNearest(point, ClipMask(ai), nullptr);
  float scratch[3];
  return Bot_CanSeeNodeOrNeighbour(ai, node, outPoint ? outPoint : scratch);
}

// Combines a rough sight test with the angle between the entity's forward axis and the line from
// the bot to it. With the bot at the origin and the entity at (100, 0, 0) looking along -x, the
// dot product is -1 and the result is true.
bool Bot_IsEntityFacingMe(AIState* ai, gentity* ent) {
  const gentity* self = ai->head.entity;
  if (!ent || !self) return false;
  Sentient* s = ent->sentientRec;
  bool sight;
  // The sight source depends on the target: the node nearest its origin when it has no sentient, a
  // stored bit for a sentient in a helicopter, and the sentient's nearest node otherwise.
  if (!s) sight = Bot_CanSeeNodeOfPoint(ai, Origin(ent));
  else if (Sentient_IsInHelicopter(s)) sight = (ai->brain.botSentientInfo[InfoIndex(s)].vehicleBits & 2u) != 0;
  else sight = Bot_CanSeeNodeOfSentient(ai, s);
  if (!sight) return false;
  const float* angles = ent->world.angles;
  if (ent->entityState.kind == ET_VEHICLE || (s && Sentient_IsInHelicopter(s))) {
    // For a vehicle, the owner's view angles replace the hull's angles while the owner's player
    // state names a vehicle, so "facing" follows the person aiming.
    const gentity* owner = EntHandle_Get(&ent->ownerHandle);
    const PlayerState* ops = owner ? G_EntityClientOrAgent(owner) : nullptr;
    if (ops && ops->vehicleEnt != NoEntityNumber && ops->vehicleEnt >= 0) angles = ops->viewAngles;
  }
  Axis3 axis;
  Math_AnglesToAxis(angles, axis);
  const float* forward = axis[0];
  float to[3] = {Origin(ent)[0] - Origin(self)[0], Origin(ent)[1] - Origin(self)[1], Origin(ent)[2] - Origin(self)[2]};
  const float len = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
  // Two entities at the same point have no direction between them; leaving here also avoids a
  // division by zero.
  if (len <= 0.0f) return false;
  // The vector runs from the bot to the entity, so facing the bot gives a negative dot product.
  // The limit of -0.1 accepts anything up to about 84 degrees off a direct look.
  return (forward[0] * to[0] + forward[1] * to[1] + forward[2] * to[2]) / len < -0.1f;
}

bool Bot_IsEnemyFacingMe(AIState* ai) { return Bot_IsEntityFacingMe(ai, AI_GetEnemyEntity(ai)); }

bool Bot_HasRiotShieldOut(const gentity* ent) {
  const PlayerState* ps = ent ? G_EntityClientOrAgent(ent) : nullptr;
  return ps && BG_IsWeaponRiotShield(ps->currentWeapon, (ps->weaponModeBits & 0x4000u) != 0);
}

// True for a shield in the bot's own hands or for the brain flag, but not against helicopters,
// missiles or script movers. The enemy's own shield is not tested here.
bool Bot_IsShieldFighting(AIState* ai) {
  const gentity* e = AI_GetEnemyEntity(ai);
  if (!e || (e->sentientRec && Sentient_IsInHelicopter(e->sentientRec))) return false;
  if (e->entityState.kind == ET_MISSILE || e->entityState.kind == ET_SCRIPTMOVER) return false;
  if (Bot_HasRiotShieldOut(ai->head.entity)) return true;
  return (ai->brain.brainFlags & 0x20000u) != 0;
}

// A sentient gives its remembered position and notice time, or 0 without a record. An entity
// without a sentient counts as known right now, at its real origin. On a 0 return out may be
// unwritten.
int32_t Bot_GetLastKnownPosition(AIState* ai, const gentity* ent, float* out) {
  if (ent && ent->sentientRec) {
    const SentientInfo* info = AI_GetSentientInfo(ai, ent->sentientRec);
    if (!info) return 0;
    if (out) AI_SentientInfoGetLastKnownPos(info, out);
    return info->lastNoticeTime;
  }
  if (ent && out) std::memcpy(out, Origin(ent), 3 * sizeof(float));
  return ent ? level.time : 0;
}

// Accepts knowledge up to 2.5 seconds old. out is written only on true and must not be null.
bool Bot_GetEnemyTargetPosition(AIState* ai, const gentity* ent, float* out) {
  float pos[3];
  const int32_t time = Bot_GetLastKnownPosition(ai, ent, pos);
  if (time == 0 || level.time - time > 2500) return false;
  const AIPredictedNodes& mp = ai->brain.movePrediction;
  // For the current enemy while it is out of sight, the best predicted node replaces the
  // remembered position, so the bot aims at where the enemy may have gone.
  if (mp.liveCount > 0 && ent == AI_GetEnemyEntity(ai) && !Bot_CanSeeEnemy(ai))
    if (const pathnode* best = AI_GetBestPredictedNode(&mp)) PathNode_GetOrigin(best, pos);
  std::memcpy(out, pos, sizeof(pos));
  return true;
}

// Compares the enemy's lastSeenTime with the newest one among the other hostile sentients of teams
// 1 and 2. Enemy 20000 against newest other 16000 gives 4000, over the limit of 3000, so true.
bool Bot_EnemyLastSeenLongAfterOthers(AIState* ai) {
  const Sentient* e = AI_GetEnemySentient(ai);
  if (!e || !ai->head.sentient) return false;
  const int32_t enemySeen = ai->brain.botSentientInfo[InfoIndex(e)].lastSeenTime;
  int32_t latest = AI_TIME_NEVER;
  for (const Sentient& s : g_sentients) {
    if (!s.inUse || &s == e || &s == ai->head.sentient || (s.eTeam != 1 && s.eTeam != 2)) continue;
    if (Sentient_IsFriendlyTo(ai->head.sentient, &s)) continue;
    latest = std::max(latest, ai->brain.botSentientInfo[InfoIndex(&s)].lastSeenTime);
  }
  // Widened to 64 bits because latest may still hold the "never" marker, and the difference must
  // not overflow.
  return static_cast<int64_t>(enemySeen) - latest > 3000;
}

// The record is forgotten before the enemy is cleared, because the enemy has to be read while it
// is still set.
void Bot_DropEnemy(AIState* ai) {
  if (Sentient* e = AI_GetEnemySentient(ai)) AI_ForgetSentient(ai, e);
  if (ai->head.sentient) Sentient_SetEnemy(ai->head.sentient, nullptr, true);
}

// Scores the threat before dropping, since the enemy is gone afterwards. The score is stored only
// for an enemy out of sight, at least 500 units away and not in a helicopter; otherwise
// threatValue keeps its old value.
void Bot_ForgetEnemy(AIState* ai) {
  Sentient* e = AI_GetEnemySentient(ai);
  if (e && !Bot_CanSeeEnemy(ai) && ai->brain.enemyDist >= 500.0f && !Sentient_IsInHelicopter(e))
    ai->brain.threatValue = AI_ScoreThreat(ai, e, ai->brain.enemyDist);
  Bot_DropEnemy(ai);
}

void Bot_EndEnemySearch(AIState* ai) {
  gentity* e = AI_GetEnemyEntity(ai);
  if (!e) return;
  const Sentient* s = e->sentientRec;
  BotSentientInfo* b = s ? &ai->brain.botSentientInfo[InfoIndex(s)] : nullptr;
  const int32_t known = s ? AI_GetSentientInfo(ai, s)->lastNoticeTime : level.time;
  // Announces once per piece of knowledge: after the stamp below, a further call does nothing
  // until the enemy is noticed again at a later time. The stamp is set even when the script notify
  // could not be sent.
  if (b && b->lastAnnouncedTime < known) {
    if (ai->head.entity && Scr_IsRunning()) G_EntityNotify(ai->head.entity, G_ScrConstString("search_end"), 0);
    b->lastAnnouncedTime = level.time;
  }
}

// Marks a full circle around the point as a bad place for the entity's team, for hostile devices
// and for the entity's own. The owner comes from the owner handle or, failing that, from the
// parent the device is attached to; without an owner that has a sentient nothing is added.
void Bot_AddDangerArcBadPlace(gentity* ent, gentity* source, const float* point, float radius, int32_t durationMs) {
  if (!ent || !ent->sentientRec || !source) return;
  const gentity* owner = EntHandle_Get(&source->ownerHandle);
  if (!owner && source->tagLink) owner = source->tagLink->parent;
  const Sentient* os = owner ? owner->sentientRec : nullptr;
  const Sentient* mine = ent->sentientRec;
  // The thrower is friendly to itself, so its own device needs this exception to get past the
  // friendly test below.
  const bool ownThrow = os == mine && !source->sentientRec;
  if (!os || (!ownThrow && Sentient_IsFriendlyTo(os, mine))) return;
  // The team becomes a bit in the mask below, so numbers outside 0 to 7 are refused before the
  // shift.
  if (mine->eTeam < 0 || mine->eTeam > 7) return;
  const BadPlaceArc arc{{point[0], point[1], point[2]}, radius, 64.0f, 0.0f, 360.0f};
  BadPlace_AddArc(0, durationMs, 1 << mine->eTeam, 0, &arc);
}

// Notices each active hostile combatant of teams 1 and 2 within the radius, with no sight test.
// The jammer perk hides a target from kind 25 alone, the kind Bot_NoticeNearOwnDevices passes.
void Bot_NoticeSentientsNear(AIState* ai, const float* point, float radius, int32_t kind) {
  const Sentient* self = ai->head.sentient;
  if (!self) return;
  for (Sentient& s : g_sentients) {
    if (!s.inUse || (s.eTeam != 1 && s.eTeam != 2) || !Bot_IsActiveCombatant(s.ent)) continue;
    if (Sentient_IsFriendlyTo(self, &s) || DistSq(Origin(s.ent), point) > radius * radius) continue;
    if (kind == 25 && HasPerk(s.ent, kPerkGpsJammer)) continue;
    AI_NoticeSentient(ai, &s, kind);
  }
}

namespace {

constexpr uint32_t kOwnDeviceFlag = 0x2000000u, kHostileDeviceFlag = 0x400000u;

// A flagged entity's flags and owner: a player or agent is its own owner and keeps its flags in
// its player state.
struct FlaggedDevice {
  gentity* ent;
  uint32_t flags;
  const gentity* owner;
};

// Walks the flagged-entity list; false at the end. Free slots are passed over, not taken as the
// end: an entry taken off the list leaves a hole that later entries sit behind.
bool NextFlaggedDevice(int32_t* slot, FlaggedDevice* out) {
  while (*slot < BOT_FLAGGED_ENTITY_MAX) {
    // The slot moves on before the entry is judged, so a skipped entry is not read again and the
    // next call resumes behind the one returned.
    const int32_t n = Bot_GetFlaggedEntity((*slot)++);
    if (n < 0 || n >= ENTITY_COUNT - 1) continue;
    gentity* e = &g_entities[n];
    if (!e->isLive) continue;
    if (const PlayerState* ps = G_EntityClientOrAgent(e)) {
      *out = {e, ps->entityFlags, e};
    } else {
      *out = {e, e->entityState.stateFlags, EntHandle_Get(&e->ownerHandle)};
    }
    return true;
  }
  return false;
}

}  // namespace

// Since a player or agent counts as its own owner, a bot that carries the flag itself is one of
// these devices too.
void Bot_NoticeNearOwnDevices(AIState* ai) {
  if (!ai->head.entity) return;
  FlaggedDevice d;
  for (int32_t slot = 0; NextFlaggedDevice(&slot, &d);)
    if ((d.flags & kOwnDeviceFlag) && d.owner == ai->head.entity)
      Bot_NoticeSentientsNear(ai, Origin(d.ent), 700.0f, 25);
}

float Bot_NearestHostileDeviceDistance(AIState* ai) {
  const Sentient* self = ai->head.sentient;
  if (!self || !ai->head.entity) return 0.0f;
  float best = -1.0f;
  FlaggedDevice d;
  for (int32_t slot = 0; NextFlaggedDevice(&slot, &d);) {
    if (!(d.flags & kHostileDeviceFlag) || !d.owner || !d.owner->sentientRec) continue;
    if (Sentient_IsFriendlyTo(self, d.owner->sentientRec)) continue;
    const float dist = std::sqrt(DistSq(Origin(d.ent), Origin(ai->head.entity)));
    if (best < 0.0f || dist < best) best = dist;
  }
  // The small addition keeps a device at distance 0 apart from the 0 that means none was found.
  return best < 0.0f ? 0.0f : best + 0.001f;
}

// Works only with a heartbeat sensor on the current weapon. It notices enemies on the flat plane,
// ignoring height and walls: up to 7000 units away (49000000 is 7000 squared) and within 70
// degrees either side of the view yaw. A target 60 degrees off has cosine 0.5, above the limit of
// 0.342, and is noticed; at 80 degrees, 0.174 is not.
void Bot_SenseNearbyEnemies(AIState* ai) {
  const gentity* self = ai->head.entity;
  const PlayerState* ps = ai->brain.ps;
  if (!self || !ps || !ai->head.sentient || BG_PlayerStateFlag10Set(ps)) return;
  if (!BG_WeaponHasHeartbeatSensor(ps->currentWeapon, (ps->weaponModeBits & 0x4000u) != 0)) return;
  const float coneLimit = std::cos(70.0f * 0.017453292f);
  // In free-for-all every team is hostile, the bot's own included, so the loop has to leave the
  // bot out by pointer.
  const int32_t mask = aiTeamModeFFA ? ~0 : AI_EnemyTeamMask(ai->head.sentient->eTeam);
  const float yaw = ps->viewAngles[1] * 0.017453292f;
  const float forward[2] = {std::cos(yaw), std::sin(yaw)};
  for (Sentient& s : g_sentients) {
    if (!s.inUse || &s == ai->head.sentient || s.eTeam < 0 || s.eTeam > 31 || !(mask & (1 << s.eTeam))) continue;
    if (!s.ent || (!s.ent->gameClient && !s.ent->agentRec) || HasPerk(s.ent, kPerkHeartbreaker)) continue;
    const float d[2] = {Origin(s.ent)[0] - Origin(self)[0], Origin(s.ent)[1] - Origin(self)[1]};
    const float lenSq = d[0] * d[0] + d[1] * d[1];
    const float len = std::sqrt(lenSq);
    if (len <= 0.0f || lenSq > 49000000.0f) continue;
    if ((d[0] * forward[0] + d[1] * forward[1]) / len >= coneLimit) AI_NoticeSentient(ai, &s, 14);
  }
}

// Two separate routes: a nearby missile or script mover for a bot with the explosive-detecting
// perk, or a mark that the bot's player state holds for the target. The outline perk on the target
// blocks the second route.
bool Bot_IsTargetMarked(AIState* ai, const gentity* ent) {
  const gentity* self = ai->head.entity;
  if (!ent || !self) return false;
  const int32_t kind = ent->entityState.kind;
  if ((kind == ET_MISSILE || kind == ET_SCRIPTMOVER) && DistSq(Origin(ent), Origin(self)) <= 720.0f * 720.0f &&
      HasPerk(self, kPerkDetectExplosive))
    return true;
  const PlayerState* tps = G_EntityClientOrAgent(ent);
  if (tps && HasPerk(ent, kPerkNoScopeOutline)) return false;
  const uint32_t flags = tps ? tps->entityFlags : ent->entityState.stateFlags;
  if (!(flags & kMarkFlag) || !ai->brain.ps) return false;
  const int32_t mark = Bot_GetTargetMark(ai->brain.ps, ent);
  // Bits 0 to 2 hold the value and bit 3 the flag. Entry 2 counts as marked; 10 (value 2 with the
  // flag) and 8 (the flag alone) do not.
  return (mark & 7) != 0 && (mark & 8) == 0;
}

int32_t Bot_GetTargetMark(const PlayerState* ps, const gentity* target) {
  const int32_t set = ps && target ? G_GetEntityMarkSet(target) : -1;
  if (set < 0) return 0;
  const uint8_t* bits = G_PlayerMarkBits(ps);
  return G_GetMarkValue(bits, set) | (G_GetMarkFlag(bits, set) ? 8 : 0);
}

// A radar perk on the target or a helicopter reveals it to any observer, even a null one. The
// reveal mask is consulted after these and needs the observer's player state.
bool Bot_IsTargetRevealed(const AIState* observer, const gentity* target) {
  if (!target) return false;
  if (HasPerk(target, kPerkRadarBlip) || HasPerk(target, kPerkRadarArrow) || HasPerk(target, kPerkRadarJuggernaut))
    return true;
  if (target->sentientRec && Sentient_IsInHelicopter(target->sentientRec)) return true;
  // The observer's player state through its entity: an agent under the animation-class AI
  // keeps other words where the bot brain keeps its player-state pointer.
  const PlayerState* ops = observer && observer->head.entity ? G_EntityClientOrAgent(observer->head.entity) : nullptr;
  if (!ops || !(ops->entityFlags & kRevealFlag)) return false;
  // The mask is one 32-bit word: targets past its bits are never revealed through it.
  const int32_t n = G_EntityNumber(target);
  // The range test must come before the shift, because shifting a 32-bit value by 32 or more is
  // undefined.
  return n >= 0 && n < 32 && (Bot_GetRevealMask(ops) & (1u << n));
}

// Anything with a half size over 12 on some axis is noticed without a roll. A smaller sentient is
// rolled for at most once a second, and a success sets a bit that later calls return directly.
bool Bot_RollHardwareNotice(AIState* ai, const gentity* ent) {
  for (float h : ent->world.box.halfSize)
    if (h > 12.0f) return true;
  if (!ent->sentientRec) return false;
  BotSentientInfo& b = ai->brain.botSentientInfo[InfoIndex(ent->sentientRec)];
  if (!(b.hardwareBits & 1u) && (b.hardwareRollTime == 0 || level.time - b.hardwareRollTime > 1000)) {
    b.hardwareRollTime = level.time;
    if (G_RandomFloat() <= Param(ai, "seeHardwareChance")) b.hardwareBits |= 1u;
  }
  return (b.hardwareBits & 1u) != 0;
}

// Returns true when the bot should not react to a notice. The order matters: deafness blocks
// hearing even for the current enemy, while the later filters apply to other sentients alone.
bool Bot_ShouldIgnoreNotice(AIState* ai, const Sentient* s, const float* position, const pathnode* node, int32_t kind) {
  const bool hearing = kind == 0 || kind == 1 || kind == 2 || (kind >= 9 && kind <= 13) || kind == 6;
  const bool nearThreat = kind == 6 || kind == 9 || kind == 10;
  const gentity* self = ai->head.entity;
  if (!self) return false;
  const bool close = DistSq(position, Origin(self)) <= 500.0f * 500.0f;
  // The stamp is set even if the notice is ignored further down, and it starts the quiet period
  // tested below.
  if (nearThreat && close) ai->brain.attackIntentTime = level.time;
  if (hearing) {
    const float deaf = Param(ai, "hearingDeaf");
    if (deaf > 0.0f && deaf <= Bot_GetShockEffect(ai, BOT_SHOCK_CONCUSSION)) return true;
    if (ai->brain.awarenessScale <= 0.0f) return true;
  }
  if (s == AI_GetEnemySentient(ai)) return false;
  // For a while after attack intent, ordinary sounds from others are dropped. The window shrinks
  // as awareness grows: scale 2 gives 250 ms, scale 0.5 gives 1000 ms. A zero scale has already
  // returned above, so the division is sound for hearing kinds.
  if (hearing && !nearThreat &&
      static_cast<float>(level.time - ai->brain.attackIntentTime) <= 500.0f / ai->brain.awarenessScale)
    return true;
  if ((s->ent && s->ent->gameClient) || s->ai) {
    if (close || Bot_CanSeePointArea(ai, position, node, nullptr)) return false;
    // A distant player or AI out of sight is left to the two living combatants of the non-enemy
    // teams nearest to it. The bot reacts if it is one of them, so a whole team does not turn
    // toward one event.
    gentity* nearest[2];
    const int32_t mask = ~AI_EnemyTeamMask(ai->head.sentient ? ai->head.sentient->eTeam : 0);
    const int32_t count = Bot_FindCombatants(nullptr, position, 0.0f, false, false, false, mask, nearest, 2);
    for (int32_t i = 0; i < count; ++i)
      if (nearest[i] == self) return false;
    return true;
  }
  return false;
}

bool Bot_IsActiveSentientEntity(const gentity* ent) {
  if (!ent || !ent->isLive || !ent->sentientRec) return false;
  const int32_t n = G_EntityNumber(ent);
  // Numbers below 18 are client slots, which must be connected and in the playing state. Other
  // entities pass unless they have an agent record without the agent entity kind.
  if (n >= 0 && n < 18) {
    if (n >= svs.clientCount || svs.clients[n].state < CS_ACTIVE) return false;
    return ent->gameClient && ent->gameClient->session.sessionState == SESS_PLAYING;
  }
  return !ent->agentRec || ent->entityState.kind == ET_AGENT;
}

// The last test fails when the player state carries the number of an entity other than the
// client's own.
bool Bot_IsClientPlaying(const ServerClient* client) {
  const gentity* ent = client ? static_cast<const gentity*>(client->entity) : nullptr;
  const GameClient* g = ent ? ent->gameClient : nullptr;
  return g && client->state >= CS_ACTIVE && g->session.sessionState == SESS_PLAYING &&
         g->session.connectState == CON_CONNECTED && g->playerState.entityNumber == G_EntityNumber(ent);
}

bool Bot_IsVehicleTarget(const gentity* ent) {
  return ent && (ent->entityState.kind == ET_VEHICLE || (ent->sentientRec && Sentient_IsInHelicopter(ent->sentientRec)));
}

// Writes up to capacity living combatants to out, the nearest ones when more match, and returns
// the count. The list is not sorted by distance. A maxDist of 0 means no limit, and seenOnly finds
// nothing when ent has no AI state to look through.
int32_t Bot_FindCombatants(gentity* ent, const float* point, float maxDist, bool botsOnly, bool exclude, bool seenOnly,
                           int32_t teamMask, gentity** out, int32_t capacity) {
  AIState* viewer = ent ? Bot_GetAIState(ent) : nullptr;
  float held[64];
  int32_t count = 0;
  if (capacity > 64) capacity = 64;
  for (int32_t n = 0; n < AI_SLOT_COUNT; ++n) {
    gentity* e = &g_entities[n];
    if (!Bot_IsActiveCombatant(e) || e->health <= 0) continue;
    if (e->agentRec && !Agent_IsBotBrainAgentNum(n)) continue;
    const int32_t team = e->sentientRec->eTeam;
    if (team < 0 || team > 31 || !(teamMask & (1 << team))) continue;
    if (botsOnly && !Bot_IsBotEntity(e)) continue;
    if (exclude && e == ent) continue;
    if (seenOnly && (!viewer || !AI_IsPointInViewCone(viewer, Origin(e)) || !Bot_CanSeeNodeOfSentient(viewer, e->sentientRec)))
      continue;
    const float d = DistSq(Origin(e), point);
    if (maxDist > 0.0f && d > maxDist * maxDist) continue;
    if (count < capacity) {
      out[count] = e;
      held[count++] = d;
      continue;
    }
    // The list is full, so a closer candidate replaces the farthest one held. With squared
    // distances 100 and 900 held, a new 400 replaces the 900, while a new 1000 is dropped.
    int32_t worst = -1;
    for (int32_t k = 0; k < count; ++k)
      if (held[k] > d && (worst < 0 || held[k] > held[worst])) worst = k;
    if (worst >= 0) {
      out[worst] = e;
      held[worst] = d;
    }
  }
  return count;
}

// The searching entity itself is left out, and distance is not limited.
gentity* Bot_FindNearestCombatant(gentity* ent, const float* point, bool botsOnly, int32_t teamMask) {
  gentity* out = nullptr;
  return Bot_FindCombatants(ent, point, 0.0f, botsOnly, true, false, teamMask, &out, 1) ? out : nullptr;
}

bool Bot_HasCombatantNear(AIState* ai, float distance, bool alliesOnly) {
  gentity* self = ai->head.entity;
  if (!self) return false;
  // Bits 1 and 2: the teams numbered 1 and 2. In free-for-all nobody is an ally, so an allies-only
  // search uses mask 0 and finds nothing.
  int32_t mask = 6;
  if (alliesOnly) mask = aiTeamModeFFA ? 0 : ~AI_EnemyTeamMask(ai->head.sentient ? ai->head.sentient->eTeam : 0);
  gentity* out = nullptr;
  // botsOnly is set, so human players nearby do not count.
  return Bot_FindCombatants(self, Origin(self), distance, true, true, false, mask, &out, 1) > 0;
}
