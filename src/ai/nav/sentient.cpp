// The level's sentient records: allocation under the non-client cap, attach, free with the
// release steps of the other subsystems, team iteration, enemies and the cached nearest node.
#include "ai/nav/sentient.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/bots/agent_services.h"
#include "ai/bots/ai_state_services.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/nav_pending.h"
#include "ai/nav/node_claim.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "anim/xanim.h"
#include "core/math.h"
#include "core/print.h"
#include "game/g_notify.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_events.h"
#include "game/players/p_actor_services.h"
#include "game/shared/player_state.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_history_state.h"
#include "game/world/g_tag_link.h"
#include "server/sv_local.h"
#include "vehicles/veh_services.h"
#include "game/world/g_script_constants.h"

// Ties entities to teams, enemies and path nodes through a fixed array of records, where inUse
// tells a taken slot from a free one. Sentient_Alloc hands out a blank record, Sentient_Attach
// binds it to an entity, and Sentient_Free undoes the links before giving the slot back.
// attackerCount is shared state: taking or dropping an enemy changes the count in the enemy's
// record, so it has to move together with targetEnt. Position queries choose between AI, player,
// vehicle and plain entity sources, and the nearest node is computed on demand and cached until
// invalidated.
Sentient g_sentients[SENTIENT_COUNT];

namespace {

constexpr int32_t kNoEntity = ENTITY_COUNT - 1;
// Centred 36 above the feet with a half height of 36, so it spans 0 to 72 and is 30 wide.
constexpr Bounds kStandBox = {{0, 0, 36}, {15, 15, 36}};

int32_t EntityNumber(const gentity* ent) { return ent ? ent->entityState.entityNum : kNoEntity; }

// Undoes both directions: what s holds on others, then what the other records hold on s. It needs
// s->ent and the entity's sentientRec still in place, because the others compare against that
// entity and lower attackerCount through it.
void Detach(Sentient* s) {
  if (gentity* enemy = EntHandle_Get(&s->targetEnt)) {
    if (enemy->sentientRec) --enemy->sentientRec->attackerCount;
    s->iEnemyNotifyTime = 0;
    EntHandle_Set(&s->targetEnt, nullptr);
  } else if (s->ai) {
    AI_ClearThreatUpdateFlag(s->ai);
  }
  if (s->claimedNode) Sentient_ReleaseClaim(s, 0);
  s->eTeam = 0;
  for (Sentient& o : g_sentients)
    if (o.inUse && &o != s) Sentient_ForgetSentient(&o, s);
}

}  // namespace

// Clears just the in-use marks and runs none of the release steps of Sentient_Free. The stale
// bytes stay until Sentient_Alloc wipes the slot.
void Sentient_InitAll() {
  for (Sentient& s : g_sentients) s.inUse = 0;
  ThreatBias_ResetGroups();
  // A new game is in team mode until its script says otherwise.
  aiTeamModeFFA = 0;
}

// Returns a zeroed record with no entity yet, or null when the cap or the array leaves no room.
// SENTIENT_CLIENT_LIKE skips the cap and is limited by the array alone.
Sentient* Sentient_Alloc(int32_t kind) {
  if (kind == SENTIENT_NON_CLIENT || kind == SENTIENT_EXPENDABLE) {
    int32_t plain = 0;
    // A record counts toward the cap when it has neither an AI state nor a client entity, so one
    // that is not attached yet counts as well.
    for (const Sentient& s : g_sentients)
      if (s.inUse && !s.ai && (!s.ent || !s.ent->gameClient)) ++plain;
    if (plain >= SENTIENT_NON_CLIENT_MAX) {
      Sentient* victim = nullptr;
      // The victim is the expendable record with the lowest index, not the oldest: with
      // expendables at 7 and 30, record 7 goes.
      for (Sentient& s : g_sentients)
        if (s.inUse && (s.flags & SENTIENT_FLAG_EXPENDABLE)) {
          victim = &s;
          break;
        }
      if (!victim) return nullptr;
      Sentient_Free(victim);
    }
  }
  for (Sentient& s : g_sentients) {
    if (s.inUse) continue;
    s = {};
    s.inUse = 1;
    if (kind == SENTIENT_EXPENDABLE) s.flags |= SENTIENT_FLAG_EXPENDABLE;
    return &s;
  }
  return nullptr;
}

// Writes the record's side of the link and leaves ent->sentientRec alone. s->ai has to be set
// beforehand if the team is to reach the AI's path, since Sentient_SetTeam forwards it just once,
// at this call.
void Sentient_Attach(Sentient* s, gentity* ent, int32_t team) {
  s->ent = ent;
  Sentient_SetTeam(s, team);
  s->maxVisibleDist = 20000.0f;
  s->attackerAccuracy = 1.0f;
  s->iThreatBias = 0;
  s->iThreatBiasGroupIndex = 0;
  s->prevClaimedNode = nullptr;
  std::memcpy(s->oldOrigin, ent->world.origin, sizeof(s->oldOrigin));
}

void Sentient_ClearAnimTree(gentity* ent) {
  const ClientAnimInfo* ci = BG_GetClientAnimInfo(G_EntityNumber(ent));
  if (ci && ci->animTree) XAnimTree_Clear(ci->animTree);
}

void Sentient_Free(Sentient* s) {
  Com_PrintToChannel(15, "Sentient %d freed\n", Sentient_GetIndex(s));
  gentity* ent = s->ent;
  if (ent && (ent->entityState.kind == ET_PLAYER || ent->entityState.kind == ET_AGENT)) Sentient_ClearAnimTree(ent);
  if (ent) G_ClearEntityReferences(ent);
  Detach(s);
  // The entity may already point at a different record, which must keep its link.
  if (ent && ent->sentientRec == s) ent->sentientRec = nullptr;
  EntHandle_ClearAllForSentient(Sentient_GetIndex(s));
  // The record's handles leave their lists before its bytes can be reused.
  G_ReleaseSentientSaveFields(s);
  // Comes last so that Sentient_Alloc cannot pick the slot while the steps above still read it.
  s->inUse = 0;
}

int32_t Sentient_GetIndex(const Sentient* s) { return static_cast<int32_t>(s - g_sentients); }

int32_t Sentient_GetTeam(const Sentient* s) { return s->eTeam; }

void Sentient_SetTeam(Sentient* s, int32_t team) {
  s->eTeam = team;
  if (s->ai) AI_SetPathTeam(s->ai, team);
}

// Walks the records in index order; null starts at the first. Bit n of the mask selects team n, so
// mask 6 visits teams 1 and 2. Just the address of s is used, so a loop may free s before asking
// for the next one.
Sentient* Sentient_NextInTeamMask(const Sentient* s, int32_t mask) {
  for (int32_t i = s ? Sentient_GetIndex(s) + 1 : 0; i < SENTIENT_COUNT; ++i) {
    Sentient& o = g_sentients[i];
    // The range test keeps the shift valid and off the sign bit.
    if (o.inUse && o.eTeam >= 0 && o.eTeam < 31 && (mask & (1 << o.eTeam))) return &o;
  }
  return nullptr;
}

Sentient* Sentient_FirstInTeamMask(int32_t mask) { return Sentient_NextInTeamMask(nullptr, mask); }

namespace {

// From the open sky near a helicopter: the first node open to the sky in a mostly outdoor zone.
void HelicopterNearestNode(Sentient* s) {
  // Assume failure first: if no node qualifies, the flag stays set and nearestNode keeps its
  // earlier value.
  s->bNearestNodeBad = 1;
  NodeQueryHit hits[256];
  // The radius grows in steps of 500 until a ring returns nodes, and that ring alone is examined.
  // With none at 500 and some at 1000, the search ends at 1000 whether or not one of them
  // qualifies.
  for (float radius = 500.0f; radius <= 3500.0f; radius += 500.0f) {
    const int32_t n = PathNode_GetNodesInRadius(s->ent->world.origin, nullptr, radius, radius + 3000.0f, hits, 256, -2);
    if (n == 0) continue;
    PathNode_SortHits(hits, n);
    for (int32_t i = 0; i < n; ++i) {
      pathnode* node = hits[i].node;
      const int32_t zone = PathNode_GetZone(node);
      // Zone 255 is ruled out before the indoor share is looked up by zone number.
      if (PathNode_IsOpenToSky(node) && zone != 255 && PathNode_GetZoneIndoorShare(zone) < 0.25f) {
        s->nearestNode = node;
        s->bNearestNodeBad = 0;
        break;
      }
    }
    break;
  }
  // Set on failure too, so the costly search is not repeated until the cache is invalidated.
  s->bNearestNodeValid = 1;
}

}  // namespace

bool Sentient_IsInHelicopter(const Sentient* s) {
  if (!s->ent) return false;
  if (s->ent->entityState.kind == ET_HELICOPTER) return true;
  const TagLink* link = s->ent->tagLink;
  return link && link->parent && link->parent->entityState.kind == ET_HELICOPTER;
}

// s->ent must be set. A bot's eye comes from its AI state, another client's or agent's from its
// player state, and whatever remains uses the entity's own eye.
void Sentient_GetEyePosition(const Sentient* s, float* out) {
  const gentity* ent = s->ent;
  const int32_t n = EntityNumber(ent);
  const bool agent = Agent_IsAgentEntityNum(n);
  const bool botBrain = agent ? Agent_IsBotBrainAgentNum(n) : (ent->gameClient && s->ai);
  if (botBrain && s->ai) {
    AI_GetEyePosition(s->ai, ent, out);
    return;
  }
  if (const PlayerState* ps = (agent || ent->gameClient) ? G_EntityClientOrAgent(ent) : nullptr) {
    G_GetPlayerEyePosition(ps, out);
    return;
  }
  G_EntityEyePosition(ent, out);
}

void Sentient_GetSightPosition(const Sentient* s, float* out) {
  ActorRideInfo ride{};
  if (G_GetActorRideInfo(s->ent, &ride) && (ride.flags & 2) && ride.linkedEntity != kNoEntity) {
    Math_Vec3Copy(s->ent->world.origin, out);
    out[2] += ride.viewHeight;
    return;
  }
  Sentient_GetEyePosition(s, out);
}

void Sentient_GetBelievedPosition(const Sentient* s, const gentity* ent, int32_t minAgeMs, float* out) {
  SentientNotice notice{};
  // A remembered position needs a past sighting that is strictly older than the limit. At time
  // 5000 with a last notice at 4000, a limit of 500 gives the remembered position and a limit of
  // 1000 the true origin.
  if (ent->sentientRec && s->ai && AI_GetSentientNotice(s->ai, ent->sentientRec, &notice) && !notice.visible &&
      notice.lastNoticeTime > 0 && level.time - notice.lastNoticeTime > minAgeMs) {
    Math_Vec3Copy(notice.lastKnownPos, out);
    return;
  }
  Math_Vec3Copy(ent->world.origin, out);
}

void Sentient_GetBelievedPositionNow(const Sentient* s, const gentity* ent, float* out) {
  Sentient_GetBelievedPosition(s, ent, 0, out);
}

Sentient* Sentient_GetVehicleSentient(const Sentient* s) {
  ActorRideInfo ride{};
  if (!s->ent || !G_GetActorRideInfo(s->ent, &ride)) return nullptr;
  // Rejects the no-entity number and values outside the range before they index g_entities.
  if (ride.seatEntity < 0 || ride.seatEntity >= kNoEntity) return nullptr;
  return g_entities[ride.seatEntity].sentientRec;
}

void Sentient_GetVehicleViewOrigin(const Sentient* s, float* out) {
  ActorRideInfo ride{};
  gentity* e = nullptr;
  if (s->ent && G_GetActorRideInfo(s->ent, &ride) && ride.linkedEntity >= 0 && ride.linkedEntity < kNoEntity)
    e = &g_entities[ride.linkedEntity];
  if (!e) {
    Sentient_GetEyePosition(s, out);
    return;
  }
  bool tagged = false;
  if (ride.seatEntity != kNoEntity) {
    // Tried in order of preference; the first tag the model has wins, and a missing one just moves
    // on to the next.
    for (const char* tag : {"tag_camera", "tag_player", "tag_origin"}) {
      float axis[3][3], origin[3];
      if (!G_EntityTagTransform(e, G_ScrConstString(tag), axis, origin)) continue;
      float offset[3];
      VEH_GetCameraOffset(e, offset);
      // The camera offset is in the tag's own axes, so it is rotated into the world before being
      // added.
      for (int32_t k = 0; k < 3; ++k)
        out[k] = origin[k] + offset[0] * axis[0][k] + offset[1] * axis[1][k] + offset[2] * axis[2][k];
      tagged = true;
      break;
    }
  } else {
    // Without a seat entity the tag name comes from a configstring. An index out of range yields
    // 0, which skips straight to tag_origin.
    const uint32_t seatTag = ride.attachIndex >= 0 && ride.attachIndex < CS_FAMILY_ATTACH_TAG_COUNT
                                 ? SV_GetConfigstringId(CS_FAMILY_ATTACH_TAG + ride.attachIndex)
                                 : 0;
    tagged = (seatTag && G_EntityTagOrigin(e, seatTag, out)) ||
             G_EntityTagOrigin(e, G_ScrConstString("tag_origin"), out);
  }
  if (!tagged) Math_Vec3Copy(e->world.origin, out);
  if (e->entityState.kind == ET_HELICOPTER || e->entityState.kind == ET_VEHICLE) {
    float aim[3];
    // On success the turret's aim origin replaces whatever the tags gave; on failure that result
    // stands.
    if (VEH_GetTurretAimOrigin(e, s->ai, aim)) Math_Vec3Copy(aim, out);
  }
}

// Expects dir to be of unit length in the horizontal plane, since the sideways offset is scaled by
// it.
bool Sentient_FindSidestep(const Sentient* s, const gentity* blocker, float* dir) {
  const float* self = s->ent->world.origin;
  float v[3];
  G_GetEntityVelocity(0, EntityNumber(blocker), v);
  float ahead[3];
  Math_Vec3Copy(blocker->world.origin, ahead);
  const float vh = std::sqrt(v[0] * v[0] + v[1] * v[1]);
  if (vh > 0.0f) {
    // Moves the blocker ahead by a tenth of its full speed along its horizontal heading. Velocity
    // (30, 0, 40) has length 50, so it is placed 5 units further along x.
    const float scale = Math_Vec3Length(v) / 10.0f / vh;
    ahead[0] += v[0] * scale;
    ahead[1] += v[1] * scale;
  }
  // Both half widths plus a fifth as clearance: 15 and 15 give 36.
  const float offset = (s->ent->world.box.halfSize[0] + blocker->world.box.halfSize[0]) * 1.2f;
  // Positive when the blocker will be to the left of dir, which makes the right side the first
  // choice; zero also goes right.
  const float cross = dir[0] * (ahead[1] - self[1]) - dir[1] * (ahead[0] - self[0]);
  // Pass on the side away from where the blocker is or is heading.
  const float side = cross < 0.0f ? -1.0f : 1.0f;
  const float right[2] = {dir[1], -dir[0]};
  float speed[3];
  Sentient_GetVelocity(s, speed);
  // Half a second of travel at the current speed, but at least 80 units so a slow or standing
  // sentient still tests a useful distance.
  const float probe = std::max(Math_Vec3Length(speed) * 0.5f, 80.0f);
  const AIPath* path = s->ai ? AI_GetPath(s->ai) : nullptr;
  const int32_t mask = path ? AIPath_GetClipMask(path) : PATH_DEFAULT_CLIP_MASK;
  for (const float k : {side, -side}) {
    float a[3] = {blocker->world.origin[0] + right[0] * offset * k - self[0],
                  blocker->world.origin[1] + right[1] * offset * k - self[1], 0.0f};
    const float len = std::sqrt(a[0] * a[0] + a[1] * a[1]);
    if (len <= 0.0f) continue;
    a[0] /= len;
    a[1] /= len;
    const float to[3] = {self[0] + a[0] * probe, self[1] + a[1] * probe, self[2]};
    // dir is written on success alone, so the caller's direction survives when both sides are
    // blocked.
    if (AI_StraightMoveTest(self, to, EntityNumber(s->ent), mask, nullptr, nullptr, false, nullptr)) {
      dir[0] = a[0];
      dir[1] = a[1];
      dir[2] = 0.0f;
      return true;
    }
  }
  return false;
}

void Sentient_GetVelocity(const Sentient* s, float* out) {
  out[0] = out[1] = out[2] = 0.0f;
  if (s->ent && (s->ent->gameClient || s->ent->agentRec)) G_GetEntityVelocity(0, EntityNumber(s->ent), out);
}

gentity* Sentient_FindBlockingEntity(const Sentient* s, const float* dirIn, float maxDist, const gentity* ignore,
                                     bool skipSameDirection) {
  float dir[2] = {dirIn[0], dirIn[1]};
  const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1]);
  if (len <= 0.0f) return nullptr;
  dir[0] /= len;
  dir[1] /= len;
  const gentity* self = s->ent;
  const gentity* enemy = EntHandle_Get(&s->targetEnt);
  gentity* best = nullptr;
  // Shrinks with each accepted candidate. The comparison is strict, so an entity exactly at
  // maxDist does not block and the lower entity number wins a tie.
  float bestForward = maxDist;
  for (int32_t i = 0; i < ENTITY_FIRST_AGENT + ENTITY_AGENT_COUNT; ++i) {
    gentity* other = &g_entities[i];
    if (!other->isLive || other == self || other == ignore || other == enemy) continue;
    if (other->entityState.kind == ET_INVISIBLE || other->health < 1) continue;
    if (std::fabs(other->world.origin[2] - self->world.origin[2]) > 36.0f) continue;
    const float dx = other->world.origin[0] - self->world.origin[0];
    const float dy = other->world.origin[1] - self->world.origin[1];
    const float forward = dx * dir[0] + dy * dir[1];
    // Up to 10 units behind still counts, which covers bodies that already overlap.
    if (forward < -10.0f || forward > maxDist || !(forward < bestForward)) continue;
    if (skipSameDirection && (other->gameClient || other->agentRec)) {
      float v[3] = {0, 0, 0};
      G_GetEntityVelocity(0, i, v);
      const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1]);
      // Skips those moving within about 45 degrees of dir, as they are clearing the way
      // themselves.
      if (speed > 0.0f && (v[0] * dir[0] + v[1] * dir[1]) / speed > 0.7f) continue;
    }
    // Sideways distance from the line of travel. Two bodies of half width 15 block each other up
    // to 33 units apart.
    const float lateral = dy * dir[0] - dx * dir[1];
    if (std::fabs(lateral) > self->world.box.halfSize[0] + other->world.box.halfSize[0] + 3.0f) continue;
    best = other;
    bestForward = forward;
  }
  return best;
}

// Answers from the cache while it is valid. A helicopter search marks the cache valid itself, so
// the ordinary query below does not run after it.
pathnode* Sentient_GetNearestNode(Sentient* s) {
  if (Sentient_IsInHelicopter(s) && !s->bNearestNodeValid) HelicopterNearestNode(s);
  if (s->bNearestNodeValid) return s->nearestNode;
  PathNodeQuery q{};
  q.origin = s->ent->world.origin;
  q.radius = 192.0f;
  q.typeMask = -2;
  q.clipMask = s->ent->moveClipMask ? static_cast<int32_t>(s->ent->moveClipMask) : PATH_DEFAULT_CLIP_MASK;
  q.box = &kStandBox;
  q.entityNum = EntityNumber(s->ent);
  q.allowCrouchBox = q.allowProneBox = q.deferUnusable = 1;
  NodeQueryHit hits[64];
  int32_t count = 0;
  if (pathnode* node = PathNode_QueryNearest(&q, hits, 64, &count)) {
    s->nearestNode = node;
    s->bNearestNodeBad = 0;
  } else {
    // No usable node was found, so the first hit stands in and is flagged bad. With
    // bOnlyGoodNearestNodes set, a node already held is kept instead.
    if (count > 0 && (!s->bOnlyGoodNearestNodes || !s->nearestNode)) s->nearestNode = hits[0].node;
    s->bNearestNodeBad = 1;
  }
  s->bNearestNodeValid = 1;
  return s->nearestNode;
}

void Sentient_InvalidateNearestNode(Sentient* s) { s->bNearestNodeValid = 0; }

bool Sentient_NearestNodeRecheckDue(Sentient* s, bool moved) {
  if (moved) s->originChanged = 1;
  // Spreads the rechecks over a second by entity number: entity 3 is due at times 850, 1850 and so
  // on. Movement reported in between stays recorded in originChanged until that moment.
  if ((EntityNumber(s->ent) * 50 + level.time) % 1000 != 0) return false;
  if (s->originChanged) {
    s->originChanged = 0;
    return true;
  }
  // One that has not moved still needs a new node when it has none or its node has lost its active
  // links.
  return !s->nearestNode || s->nearestNode->activeLinkCount == 0;
}

// The new-enemy broadcast is held back for a second. An enemy taken at 5000 is due at 6000: a
// notifying call at 5400 with the same enemy sends nothing, one at 6050 sends it, and a switch
// before then sends it at once, while targetEnt still names the old enemy.
void Sentient_SetEnemy(Sentient* s, gentity* enemy, bool notify) {
  if (gentity* old = EntHandle_Get(&s->targetEnt)) {
    if (notify && s->iEnemyNotifyTime != 0 && level.time >= s->iEnemyNotifyTime) {
      AIEvent_BroadcastNewEnemy(s);
      s->iEnemyNotifyTime = 0;
    }
    // Leaves before the counts are touched; otherwise setting the same enemy again would disturb
    // attackerCount.
    if (old == enemy) return;
    if (old->sentientRec) {
      if (notify && s->iEnemyNotifyTime != 0) {
        AIEvent_BroadcastNewEnemy(s);
        s->iEnemyNotifyTime = 0;
      }
      --old->sentientRec->attackerCount;
    }
  } else if (!enemy) {
    if (s->ai) AI_ClearThreatUpdateFlag(s->ai);
    return;
  }
  if (enemy && enemy->sentientRec) {
    ++enemy->sentientRec->attackerCount;
    s->iEnemyNotifyTime = level.time + 1000;
  } else {
    s->iEnemyNotifyTime = 0;
  }
  EntHandle_Set(&s->targetEnt, enemy);
  // Also raised when the enemy is cleared to null.
  if (notify && s->ent) G_NotifyEntityCommand(EntityNumber(s->ent), G_ScrConstString("enemy"));
}

void Sentient_GetOrigin(const Sentient* s, float* out) { std::memcpy(out, s->ent->world.origin, 12); }

void Sentient_GetYawForward(const Sentient* s, float* out) {
  const float yaw = s->ent->world.angles[1] * MATH_DEG2RAD;
  out[0] = std::cos(yaw);
  out[1] = std::sin(yaw);
  out[2] = 0.0f;
}

// s->ai must not be null. Dropping the enemy goes through Sentient_SetEnemy so that the attacker
// count and a pending broadcast are settled too.
void AI_ForgetSentientEverywhere(Sentient* s, const Sentient* other) {
  const int32_t otherNumber = EntityNumber(other->ent);
  AI_ForgetSentient(s->ai, other);
  if (other->ent && EntHandle_Get(&s->targetEnt) == other->ent) Sentient_SetEnemy(s, nullptr, true);
  // The entity state's target word names it no more; a grenade it threw that this one
  // holds now counts as the world's.
  if (s->ent && other->ent && s->ent->entityState.typeWords[ES_REFERENCED_ENTITY_WORD] == otherNumber)
    s->ent->entityState.typeWords[ES_REFERENCED_ENTITY_WORD] = kNoEntity;
  PlayerState* ps = s->ent && other->ent ? G_EntityClientOrAgent(s->ent) : nullptr;
  if (ps && ps->returnGrenadeOwner == otherNumber) ps->returnGrenadeOwner = WorldEntityNumber;
}

void Sentient_ForgetSentient(Sentient* s, const Sentient* other) {
  const int32_t otherNumber = EntityNumber(other->ent);
  if (s->ai) AI_ForgetSentientEverywhere(s, other);
  // Runs with or without an AI state, as attacker numbers are kept in the record itself.
  for (int32_t& a : s->attacker)
    if (a == otherNumber) a = 0;
}

Sentient* Sentient_FromHandle(const SentientHandle* handle) {
  // A negative index means the handle names no sentient.
  const int32_t i = EntHandle_GetSentientIndex(handle);
  return i >= 0 ? &g_sentients[i] : nullptr;
}

float Sentient_GetMaxSightDistSq(const Sentient* s) { return s->ai ? AI_GetMaxSightDistSq(s->ai) : 0.0f; }

void Sentient_SetMaxSightDistSq(Sentient* s, float value) {
  if (s->ai) AI_SetMaxSightDistSq(s->ai, value);
}
