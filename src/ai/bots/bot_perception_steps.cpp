// The think steps that turn what the world offers into what the bot knows: sensing, noticing
// in the view cone, the view cone and inaccuracy, the reaction to a new enemy, the enemy
// distance and the sorted list of enemies in view.
#include <cmath>
#include <cstring>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_awareness.h"
#include "ai/bots/bot_difficulty.h"
#include "ai/bots/bot_memory.h"
#include "ai/bots/bot_think.h"
#include "ai/bots/bot_view.h"
#include "ai/nav/ai_events.h"
#include "ai/nav/ai_helpers.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/sentient.h"
#include "core/dvar.h"
#include "game/players/p_game_client.h"
#include "game/players/p_player_words.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_player_queries.h"
#include "game/shared/player_state.h"
#include "game/shared/user_cmd.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_random.h"
#include "server/sv_client.h"
#include "server/sv_local.h"

namespace {

constexpr int32_t kEnemyTeams = 6;  // teams 1 and 2
constexpr int32_t kPerkEmpImmune = 46;

float Param(const AIState* ai, BotDifficultyParamName name) { return Bot_GetDifficultyParam(ai, name); }

float DistSq(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// The sentients a bot looks at: the other team, everybody for team 0 or in "ffa" mode.
int32_t LookMask(const AIState* ai) {
  // All bits set, so InMask passes every team from 0 to 31. Below, 4 is the bit of team 2 and 2
  // the bit of team 1; a bot without a sentient falls to the default and looks at nobody.
  if (aiTeamModeFFA) return -1;
  switch (ai->head.sentient ? ai->head.sentient->eTeam : 3) {
    case 0: return -1;
    case 1: return 4;
    case 2: return 2;
    default: return 0;
  }
}

// The range test comes first because a shift by a negative count or by 32 and more is undefined.
bool InMask(const Sentient& s, int32_t mask) { return s.eTeam >= 0 && s.eTeam < 32 && (mask & (1 << s.eTeam)); }

int32_t ClipMask(const AIState* ai) {
  return ai->head.path.clipMask ? static_cast<int32_t>(ai->head.path.clipMask) : PATH_DEFAULT_CLIP_MASK;
}

pathnode* OwnNode(AIState* ai) { return ai->head.sentient ? Sentient_GetNearestNode(ai->head.sentient) : nullptr; }

// An active client that plays its own view, or an agent entity.
bool QualifiesAsPlayer(const gentity* e) {
  // Numbers below 18 are client slots and are judged by their client; the rest go to the agent
  // test at the end. The slot is compared with clientCount before svs.clients is indexed.
  const int32_t n = G_EntityNumber(e);
  if (n >= 0 && n < 18) {
    if (n >= svs.clientCount || svs.clients[n].state < CS_ACTIVE || !e->gameClient) return false;
    // The player state must carry the slot's own number, which rules out a client whose state is
    // currently that of another player.
    const GameClient* g = e->gameClient;
    return g->session.sessionState == SESS_PLAYING && g->session.connectState == CON_CONNECTED &&
           g->playerState.entityNumber == n;
  }
  // Only an entity with an agentRec has its kind tested here; one without passes.
  return !e->agentRec || e->entityState.kind == ET_AGENT;
}

}  // namespace

void Bot_ThinkSense(AIState* ai) {
  // senseTime is set 50 to 200 ahead of the run, so runs are at least about 2050 to 2200 apart. A
  // run at 10000 that rolls 120 stores 10120 and the next one comes after 12120.
  if (level.time <= ai->brain.senseTime + 2000) return;
  const PlayerState* ps = ai->brain.ps;
  if (ps && !BG_PlayerStateFlag10Set(ps)) {
    Bot_SenseNearbyEnemies(ai);
    // The compass works unless jammed, or a hostile jammer is close and the bot is not immune.
    bool compass = PS_Word(ps, PS_RADAR_BLOCKED_OFFSET) == 0;
    if (compass && !BG_PlayerHasPerkBit(ps, kPerkEmpImmune)) {
      // A negative radar mode yields 1.0, which the range test below reads as a jammer close by. A
      // distance of 0 or less counts as no jammer.
      const float jammer = PS_Word(ps, PS_RADAR_MODE_OFFSET) >= 0 ? Bot_NearestHostileDeviceDistance(ai) : 1.0f;
      compass = !(jammer > 0.0f && jammer <= 800.0f);
    }
    if (compass) {
      Bot_NoticeNearOwnDevices(ai);
      // The bot's own devices need only a working compass; noticing everybody within 700 units
      // also needs radar or the dvar.
      if ((PS_Word(ps, PS_HAS_RADAR_OFFSET) != 0 || Dvar_GetBoolByName("bg_compassShowEnemies")) && ai->head.entity)
        Bot_NoticeSentientsNear(ai, ai->head.entity->world.origin, 700.0f, 25);
    }
  }
  // Set even when the player state ruled sensing out, so the wait applies either way.
  ai->brain.senseTime = level.time + G_RandomIntRange(50, 200);
}

void Bot_ThinkSeeSentients(AIState* ai) {
  if (level.time <= ai->brain.seeSentientsTime + 200) return;
  const gentity* self = ai->head.entity;
  const int32_t mask = LookMask(ai);
  if (self && ai->head.sentient) {
    float forward[3];
    AI_GetViewForward(ai, forward);
    // Normalised so that the dot product divided by the distance is a cosine. A zero vector is
    // left alone to avoid dividing by zero.
    const float flen = std::sqrt(forward[0] * forward[0] + forward[1] * forward[1] + forward[2] * forward[2]);
    if (flen > 0.0f)
      for (float& f : forward) f /= flen;
    // The eye must be current before the loop, since each direction below starts from it.
    AI_UpdateEye(ai);
    for (Sentient& s : g_sentients) {
      if (!s.inUse || &s == ai->head.sentient || !s.ent || !InMask(s, mask) || !Bot_IsTargetMarked(ai, s.ent)) continue;
      float sight[3];
      Sentient_GetSightPosition(&s, sight);
      float d[3] = {sight[0] - ai->head.eyePos[0], sight[1] - ai->head.eyePos[1], sight[2] - ai->head.eyePos[2]};
      const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      if (len <= 0.0f) continue;
      const float distSq = DistSq(s.ent->world.origin, self->world.origin);
      // The cone opens up at close range: a cosine of 0.25 is about 75 degrees off the view axis,
      // 0.5 is 60 degrees. A target 120 units away and 55 degrees off has a cosine of 0.57 and is
      // noticed, though it could fall outside the normal cone.
      const float cone = distSq < 100.0f * 100.0f ? 0.25f : (distSq < 150.0f * 150.0f ? 0.5f : ai->head.viewConeCos);
      if ((forward[0] * d[0] + forward[1] * d[1] + forward[2] * d[2]) / len < cone) continue;
      AI_NoticeSentient(ai, &s, 24);
      const int32_t kind = s.ent->entityState.kind;
      // For a flagged missile or mover the event doubles as a throttle: while one for this entity
      // is less than 10000 old, no second event is added and no new path is asked for.
      if ((kind == ET_MISSILE || kind == ET_SCRIPTMOVER) && (s.ent->entityState.stateFlags & 0x2000000u) &&
          !Bot_HasMemoryEvent(ai, 4, G_EntityNumber(s.ent), nullptr, level.time, level.time - 10000)) {
        Bot_AddMemoryEvent(ai, 4, 0, s.ent->world.origin, self->world.origin, G_EntityNumber(s.ent));
        ai->head.path.flags |= AIPATH_REPATH_REQUESTED;
      }
    }
  }
  ai->brain.seeSentientsTime = level.time + G_RandomIntRange(0, 100);
}

// The view cone is written before AI_UpdateSight, and the client mask is built after it, so the
// mask reflects this call's sight.
void Bot_ThinkAimError(AIState* ai, UserCmd* cmd) {
  // Half the field of view, turned into radians: a view of 80 degrees gives cos 40, about 0.77.
  const float cone = std::cos(0.5f * Bot_GetViewFov(ai) * 0.017453292f);
  ai->head.viewConeCos = ai->head.viewConeCosAlt = cone;
  AI_UpdateSight(ai);
  const bool hasEnemy = AI_GetEnemyEntity(ai) != nullptr;
  // Rolled when still 0 and then with a 5 percent chance per call, but not while there is an
  // enemy, so the error stays fixed during a fight.
  if ((ai->brain.aimInaccuracy == 0.0f || G_RandomFloat() < 0.05f) && !hasEnemy)
    ai->brain.aimInaccuracy = G_RandomFloatRange(Param(ai, "minInaccuracy"), Param(ai, "maxInaccuracy"));

  // Rebuilt from zero as one bit per client slot: a visible enemy in slot 3 sets bit 8.
  cmd->word18 = 0;
  for (int32_t n = 0; n < svs.clientCount && n < 18; ++n) {
    const gentity* e = &g_entities[n];
    if (!e->isLive || !e->sentientRec || !QualifiesAsPlayer(e) || !ai->head.sentient) continue;
    if (Sentient_IsFriendlyTo(ai->head.sentient, e->sentientRec)) continue;
    if (AI_GetSentientInfo(ai, e->sentientRec)->visible) cmd->word18 |= 1u << n;
  }

  BotBrain& b = ai->brain;
  // Bot_ThinkEnemy stores an enemy in the same field, so the kind test below is what limits this
  // look to missiles. An index out of range gives null.
  const gentity* danger = b.pathEnemyEntity >= 0 && b.pathEnemyEntity < ENTITY_COUNT ? &g_entities[b.pathEnemyEntity] : nullptr;
  if (level.time <= b.pathEnemyUntil && danger && danger->isLive && danger->entityState.kind == ET_MISSILE &&
      level.time - b.track.grenadeLookTime > 450) {
    b.track.grenadeLookTime = level.time;
    const pathnode* own = OwnNode(ai);
    const pathnode* there = PathNode_FindNearest(danger->world.origin, ClipMask(ai), nullptr);
    if (own && there && PathNode_CanSee(own, there)) {
      AI_UpdateEye(ai);
      // Points from the missile to the eye, so the look point lies 1000 units on the far side and
      // the bot turns its view away. Only the horizontal part is used, which keeps the look level.
      float dir[2] = {ai->head.eyePos[0] - danger->world.origin[0], ai->head.eyePos[1] - danger->world.origin[1]};
      const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1]);
      // The look lasts 550 and may be renewed after 450, so it can be refreshed before it runs
      // out.
      if (len > 0.0f && (b.lookPriority <= 3 || level.time > b.lookUntil)) {
        b.lookPriority = 3;
        b.lookUntil = level.time + 550;
        b.lookPoint[0] = ai->head.eyePos[0] + dir[0] / len * 1000.0f;
        b.lookPoint[1] = ai->head.eyePos[1] + dir[1] / len * 1000.0f;
        b.lookPoint[2] = ai->head.eyePos[2];
        b.traversalFlags &= ~2u;
      }
    }
  }
}

// Turns a fresh memory of a camping killer into sentient info, and closes the memory once the
// place has been looked at or the killer is known or dead.
void Bot_ReactToKillerMemory(AIState* ai) {
  constexpr uint8_t kCamper = 1, kDied = 2, kInvestigated = 4;
  for (int32_t i = 0; i < BOT_MEMORY_EVENT_COUNT; ++i) {
    BotMemoryEvent& m = ai->profile.memoryEvents[i];
    // Time 0 marks an empty slot; only events of kind 1 from the last 30000 count.
    if (m.time == 0 || m.kind != 1 || level.time - m.time > 30000) continue;
    if (m.entity < 0 || m.entity >= level.numEntities) continue;
    const gentity* killer = &g_entities[m.entity];
    if (!killer->isLive || killer->health <= 0) {
      // Both bits are set so that the memory stays closed even if the entity is alive again on a
      // later pass.
      m.flags |= kDied | kInvestigated;
      continue;
    }
    if ((m.flags & kInvestigated) || !(m.flags & kCamper) || !killer->sentientRec) continue;
    SentientInfo* info = AI_GetSentientInfo(ai, killer->sentientRec);
    // Taken before the info is filled in below, so that the remembered position does not itself
    // count as having noticed the killer.
    const bool known = info->noticeKind != AI_NOTICE_NONE;
    if (!known) {
      info->lastNoticeTime = level.time;
      AI_SentientInfoSetLastKnownPos(info, killer->sentientRec, m.position);
      // A node already there is kept; one is searched for only when the info has none.
      if (!info->nearestNodeAtNotice) info->nearestNodeAtNotice = PathNode_FindNearest(m.position, ClipMask(ai), nullptr);
    }
    const pathnode* own = OwnNode(ai);
    bool seen = false;
    // The place counts as seen when its node is visible from the bot's own node and also lies in
    // the view. Until then the memory stays open and the info is filled again on the next pass.
    if (info->nearestNodeAtNotice && own && PathNode_CanSee(info->nearestNodeAtNotice, own)) {
      float o[3];
      PathNode_GetOrigin(info->nearestNodeAtNotice, o);
      seen = Bot_IsPointInView(ai, o);
    }
    if (known || !info->nearestNodeAtNotice || seen) m.flags |= kInvestigated;
  }
}

void Bot_ThinkEnemy(AIState* ai) {
  // Runs before the threat update so that the info it fills in is there when the enemy is chosen.
  Bot_ReactToKillerMemory(ai);
  AI_UpdateThreats(ai);
  gentity* e = AI_GetEnemyEntity(ai);
  if (!e || !e->sentientRec) return;
  BotBrain& b = ai->brain;
  const int32_t idx = Sentient_GetIndex(e->sentientRec);
  const SentientInfo* info = AI_GetSentientInfo(ai, e->sentientRec);
  // The enemy must have been in view longer than the reaction time before the bot acts on losing
  // sight of it.
  if (static_cast<float>(level.time - b.botSentientInfo[idx].visibleSinceTime) < Param(ai, "reactionTime")) return;
  if (Bot_CanSeeEnemy(ai) || Bot_IsCamping(ai)) return;
  if (b.ps && (b.ps->moveFlags & 0x100000u)) return;
  // Only an enemy that was sighted less than 500 ago and is now hidden is of interest from here
  // on.
  if (level.time - info->lastSightingTime >= 500) return;
  if (Bot_WantsSlide(ai)) {
    // Opens the window in which Bot_ApplySlide may start a slide.
    b.slideUntil = level.time + 1000;
    return;
  }
  const pathnode* own = OwnNode(ai);
  const pathnode* theirs = Sentient_GetNearestNode(e->sentientRec);
  // pathEnemyUntil is the end of the last window, which lasts 700, so a new one starts at least
  // 2700 after the previous start.
  if (level.time - b.pathEnemyUntil > 2000 && own && theirs && PathNode_CanSee(own, theirs)) {
    b.track.pathEnemyRadius = 300.0f;
    b.pathEnemyEntity = G_EntityNumber(e);
    b.pathEnemyUntil = level.time + 700;
    std::memset(b.track.pathEnemyPos, 0, sizeof(b.track.pathEnemyPos));
  }
}

void Bot_ThinkEnemyDistance(AIState* ai) {
  const gentity* e = AI_GetEnemyEntity(ai);
  // With no enemy the last distance is kept, so readers such as Bot_ChooseDive check for an enemy
  // first.
  if (e && ai->head.entity) ai->brain.enemyDist = std::sqrt(DistSq(ai->head.entity->world.origin, e->world.origin));
}

void Bot_ThinkVisibleEnemyList(AIState* ai) {
  BotBrain& b = ai->brain;
  const gentity* self = ai->head.entity;
  int32_t count = 0;
  const int32_t carried = b.melee.target;
  // The melee target's entry from the last list is moved to slot 0 and kept as it was; the other
  // old entries are dropped and found anew.
  for (int32_t i = 0; i < b.visibleEnemyCount && i < BOT_VISIBLE_ENEMY_MAX; ++i)
    if (b.visibleEnemies[i].words[0] == carried && carried != NoEntityNumber) {
      b.visibleEnemies[0] = b.visibleEnemies[i];
      count = 1;
      break;
    }
  if (!self || !ai->head.sentient) {
    b.visibleEnemyCount = count;
    return;
  }
  const float reaction = Param(ai, "reactionTime");
  for (Sentient& s : g_sentients) {
    if (!s.inUse || !s.ent || !s.ent->isLive || !InMask(s, kEnemyTeams) || count >= BOT_VISIBLE_ENEMY_MAX) continue;
    gentity* e = s.ent;
    if (!QualifiesAsPlayer(e) || e->entityState.kind == ET_INVISIBLE) continue;
    // The melee target is skipped here so that it cannot be listed twice.
    if (Sentient_IsFriendlyTo(ai->head.sentient, &s) || G_EntityNumber(e) == carried) continue;
    const SentientInfo* info = AI_GetSentientInfo(ai, &s);
    // An enemy stays listed for up to 1000 after it was last visible, provided it is still in the
    // view cone and past the reaction time.
    if (info->lastVisibleTime == 0 || level.time - info->lastVisibleTime >= 1000) continue;
    if (static_cast<float>(level.time - info->visibleSinceTime) < reaction) continue;
    float eye[3];
    Sentient_GetEyePosition(&s, eye);
    if (!Bot_IsAimedAt(ai, e, ai->head.viewConeCos, eye, nullptr)) continue;
    BotVisibleEnemy entry{};
    // Word 0 is the entity number, words 5 to 7 the adjusted aim point and word 11 the squared
    // distance.
    entry.words[0] = G_EntityNumber(e);
    float pos[3];
    std::memcpy(pos, e->world.origin, sizeof(pos));
    Bot_AdjustAimPoint(ai, e, pos);
    std::memcpy(&entry.words[5], pos, sizeof(pos));
    const float distSq = DistSq(self->world.origin, e->world.origin);
    // The float's bits are copied into the integer word, not converted; the comparison below
    // copies them back the same way.
    std::memcpy(&entry.words[11], &distSq, sizeof(distSq));
    // The new entry goes before the first one that is farther. With squared distances 100, 400 and
    // 900, a new 250 lands at index 1; an equal distance goes behind. The kept melee entry takes
    // part too and can be pushed down by a nearer enemy.
    int32_t at = count;
    for (int32_t k = 0; k < count; ++k) {
      float other;
      std::memcpy(&other, &b.visibleEnemies[k].words[11], sizeof(other));
      if (other > distSq) {
        at = k;
        break;
      }
    }
    // Shifted from the end so that no entry is overwritten before it is copied. The count test at
    // the top of the loop guarantees room for one more.
    for (int32_t k = count; k > at; --k) b.visibleEnemies[k] = b.visibleEnemies[k - 1];
    b.visibleEnemies[at] = entry;
    ++count;
  }
  b.visibleEnemyCount = count;
}
