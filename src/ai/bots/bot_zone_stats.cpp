// The zone statistics: a full recount per frame over the AI entity slots, the planned-path
// counter between recounts, and walks over the zone nodes for predicted enemies and searches.
#include "ai/bots/bot_zone_stats.h"

#include <algorithm>
#include <cstring>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_clients.h"
#include "ai/bots/bot_goal.h"
#include "ai/bots/bot_map_data.h"
#include "ai/bots/bot_think.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/path_node.h"
#include "ai/nav/sentient.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"

namespace {

// 32 bytes give 256 bits, one for each value a zone byte can hold. Zone 77 lands in byte 9, bit 5.
constexpr int32_t kZoneSetBytes = 32;  // zone indices are bytes

// Totals for one team block during a recount. claimWeight counts the block's members plus the
// zones whose value names the block, so it equals unseenCount only when no member was noticed and
// no zone is held. originSum adds up zone node origins, not the members' own positions.
struct Scratch {
  int32_t memberCount;
  int32_t unseenCount;
  int32_t claimWeight;
  float originSum[3];
};

// Zones a node's zone byte may name: below the record count and not the "none" byte.
int32_t Zones() { return std::min(Bot_GetZoneRecordCount(), BOT_NO_ZONE); }

// Nothing is checked here, so callers must have validated zone, block and kind. The pointer leads
// into the live record, and writes through it change the counters directly.
uint8_t* Counter(int32_t zone, int32_t block, int32_t kind) {
  return &Bot_GetZoneRecord(zone)->teams[block][kind];
}

// Team 1 maps to block 0, and team 2 or above to block 1. Team 0 would give -1, which is why
// callers rule out zero before they index with the result.
int32_t BlockOfTeam(int32_t team) { return std::min(team - 1, 1); }

// A null node and a zone byte at or above Zones() both become BOT_NO_ZONE, so callers need a
// single test before indexing a record.
int32_t NodeZone(const pathnode* node) {
  if (!node) return BOT_NO_ZONE;
  const int32_t z = PathNode_GetZone(node);
  return z < Zones() ? z : BOT_NO_ZONE;
}

// The zone a zone node stands for, or BOT_NO_ZONE for any other node.
int32_t ZoneOfZoneNode(const pathnode* node) {
  const int32_t z = PathNode_GetZoneIndex(node);
  return z >= 0 && z < Zones() ? z : BOT_NO_ZONE;
}

// Both walks keep their queue and marks in these node fields, so each must reset them first and
// neither may run inside the other. The prediction passes -1 as its "not reached" mark because 0
// is a valid used-up budget there; Bot_FindZone passes 0 and marks visits in searchNodeCost
// instead.
void ClearZoneNodeSearch(int32_t searchId) {
  const int32_t zones = Bot_GetZoneRecordCount();
  for (int32_t z = 0; z < zones; ++z) {
    pathnode* n = PathNode_GetZoneNode(z);
    if (!n) continue;
    n->searchId = searchId;
    n->nextInList = nullptr;
    n->searchState = 0;
    n->searchParent = nullptr;
    n->searchCost = n->searchGoalDist = n->searchNodeCost = 0.0f;
  }
}

void AddZone(uint8_t* set, int32_t z) { set[z / 8] = static_cast<uint8_t>(set[z / 8] | (1u << (z % 8))); }
bool HasZone(const uint8_t* set, int32_t z) { return (set[z / 8] & (1u << (z % 8))) != 0; }

void ZoneNodeOrigin(int32_t zone, float* out) {
  const pathnode* n = PathNode_GetZoneNode(zone);
  if (n)
    PathNode_GetOrigin(n, out);
  else
    out[0] = out[1] = out[2] = 0.0f;
}

}  // namespace

// Adds delta once for each zone the path touches, however many waypoints lie in it: waypoints
// after the first in zones 3, 3, 7, 3 change the counters of 3 and 7 once each. A negative delta
// takes a path back out, and the clamp at 0 keeps the byte from wrapping to 255 when a recount has
// already cleared it.
void Bot_CountPathZones(AIState* ai, int32_t delta) {
  const int32_t zones = Zones();
  const AIPath& p = ai->head.path;
  if (zones == 0 || aiTeamModeFFA || !AIPath_HasPath(&p) || !ai->head.sentient) return;
  const int32_t team = ai->head.sentient->eTeam;
  if (team != 1 && team != 2) return;
  const int32_t b = BlockOfTeam(team);
  uint8_t seen[kZoneSetBytes] = {};
  const int32_t count = std::min<int32_t>(p.count, AI_PATH_MAX_WAYPOINTS);
  for (int32_t i = 1; i < count; ++i) {
    const int32_t node = p.waypoints[i].node;
    if (node < 0 || node >= PathNode_GetSpawnedCount()) continue;
    const int32_t z = NodeZone(PathNode_FromIndex(node));
    if (z == BOT_NO_ZONE || HasZone(seen, z)) continue;
    AddZone(seen, z);
    uint8_t* c = Counter(z, b, BOT_ZONE_PATHS);
    *c = static_cast<uint8_t>(std::max(*c + delta, 0));
  }
}

int32_t Bot_GetZonePathCount(int32_t zone, int32_t team) {
  if (zone < 0 || zone >= Zones() || (team != 1 && team != 2)) return 0;
  return *Counter(zone, BlockOfTeam(team), BOT_ZONE_PATHS);
}

// Spreads a budget d of unseen enemies outward from zone a over zone links and adds what reaches
// each zone to block b's interest counter. It starts only where block c holds the zone, where b
// already knows of enemies, or at the chosen zone e. With d = 6 and a start of three links, each
// neighbour receives 3; a neighbour with four links then passes on 0 and the spread ends there.
void Bot_SpreadEnemyPrediction(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
  BotZoneRecord* za = Bot_GetZoneRecord(a);
  if (!za || b < 0 || b > 1) return;
  const bool held = za->value != 0 && BlockOfTeam(za->value) == c;
  if (!held && za->teams[b][BOT_ZONE_KNOWN_ENEMIES] == 0 && a != e) return;
  ClearZoneNodeSearch(-1);
  pathnode* s = PathNode_GetZoneNode(a);
  if (!s) return;
  s->searchId = d;
  pathnode* head = s;
  pathnode* tail = s;
  const int32_t spawned = PathNode_GetSpawnedCount();
  // nextInList serves as the queue: the loop appends at the tail while it reads from the head, so
  // zones are handled in order of link distance.
  for (pathnode* r = head; r; r = r->nextInList) {
    const int32_t n = std::min<int32_t>(r->activeLinkCount, r->totalLinkCount);
    const int32_t g = r->searchId;
    if (n > 0 && g > 0) {
      int32_t h = std::max(g - n, 0);
      // A held or chosen start hands on at least 1 even when it has more links than budget. With d
      // = 2 and five links the share would be 0 and the prediction would never leave the zone.
      if (r == s && (a == e || held)) h = std::max(h, 1);
      for (int32_t l = 0; l < n; ++l) {
        if (r->links[l].nodeNum >= spawned) continue;
        pathnode* x = PathNode_FromIndex(r->links[l].nodeNum);
        const int32_t xz = ZoneOfZoneNode(x);
        // Only zone nodes carry the walk; a link out of the zone graph is not followed.
        if (xz == BOT_NO_ZONE || x->searchId != -1 || Bot_GetZoneRecord(xz)->teams[b][BOT_ZONE_MEMBERS] != 0)
          continue;
        x->searchId = h;
        tail->nextInList = x;
        tail = x;
      }
    }
    const int32_t z = ZoneOfZoneNode(r);
    if (z == BOT_NO_ZONE) continue;
    // The cap bounds what several walks can pile up in one zone: with 1 known enemy and d = 3 the
    // counter stops at 4.
    uint8_t* predict = Counter(z, b, BOT_ZONE_ENEMY_INTEREST);
    const int32_t known = *Counter(z, b, BOT_ZONE_KNOWN_ENEMIES);
    *predict = static_cast<uint8_t>(std::min(*predict + r->searchId, known + d));
  }
}

// The order matters. The counters are cleared first because everything after only adds to them,
// then every entity is counted, and only then are predictions spread, since they read the finished
// member and known counters. The clearing also happens in free-for-all, where the counters then
// stay 0.
void Bot_UpdateZoneStats() {
  const int32_t zones = Zones();
  const int32_t records = Bot_GetZoneRecordCount();
  for (int32_t z = 0; z < records; ++z)
    if (BotZoneRecord* r = Bot_GetZoneRecord(z)) std::memset(r->teams, 0, sizeof(r->teams));
  if (zones == 0 || aiTeamModeFFA) return;
  Scratch scratch[2] = {};
  for (int32_t n = 0; n < AI_SLOT_COUNT; ++n) {
    gentity* M = &g_entities[n];
    if (!Bot_IsActiveCombatant(M) || (M->entityState.stateFlags & 4u) || !M->sentientRec) continue;
    Sentient* m = M->sentientRec;
    if (m->eTeam != 1 && m->eTeam != 2) continue;
    const int32_t Z = NodeZone(Sentient_GetNearestNode(m));
    if (Z == BOT_NO_ZONE) continue;
    const int32_t t = BlockOfTeam(m->eTeam), o = 1 - t;
    scratch[t].claimWeight += 1;
    scratch[t].memberCount += 1;
    float zo[3];
    ZoneNodeOrigin(Z, zo);
    for (int32_t k = 0; k < 3; ++k) scratch[t].originSum[k] += zo[k];
    // A dead entity still weighs in the scratch totals above, but only a living one shows up in
    // the member and enemy counters.
    if (M->health > 0) {
      *Counter(Z, t, BOT_ZONE_MEMBERS) += 1;
      *Counter(Z, o, BOT_ZONE_ENEMIES) += 1;
    }
    // Collects the zones where opponents recently noticed M. Being a set, it counts M once per
    // zone however many opponents saw it there, though M may count in several zones if their
    // notices differ.
    uint8_t known[kZoneSetBytes] = {};
    bool any = false;
    for (Sentient* S = Sentient_FirstInTeamMask(6); S; S = Sentient_NextInTeamMask(S, 6)) {
      if (!S->ai || Sentient_IsFriendlyTo(m, S)) continue;
      const SentientInfo* I = AI_GetSentientInfo(S->ai, m);
      const int32_t Y = I ? NodeZone(I->nearestNodeAtNotice) : BOT_NO_ZONE;
      if (Y == BOT_NO_ZONE) continue;
      const int32_t window = *Counter(Y, t, BOT_ZONE_MEMBERS) > 0 ? 2000 : 10000;
      if (level.time - I->lastNoticeTime < window) {
        AddZone(known, Y);
        any = true;
      }
    }
    for (int32_t Y = 0; Y < zones && any; ++Y)
      if (HasZone(known, Y)) {
        *Counter(Y, o, BOT_ZONE_KNOWN_ENEMIES) += 1;
        *Counter(Y, o, BOT_ZONE_ENEMY_INTEREST) += 1;
      }
    if (!any) scratch[t].unseenCount += 1;
    // The clearing above wiped the path counters too, so each bot's current path is counted in
    // again here.
    if (Bot_IsBotEntity(M))
      if (AIState* ai = Bot_GetAIState(M)) Bot_CountPathZones(ai, 1);
  }
  for (int32_t z = 0; z < zones; ++z) {
    const uint16_t v = Bot_GetZoneRecord(z)->value;
    if (v != 0) scratch[std::min(v - 1, 1)].claimWeight += 1;
  }
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t o = 1 - i;
    // Interest restarts from the known enemies, and the spreading below adds the predicted ones on
    // top.
    for (int32_t z = 0; z < zones; ++z) *Counter(z, i, BOT_ZONE_ENEMY_INTEREST) = *Counter(z, i, BOT_ZONE_KNOWN_ENEMIES);
    const int32_t h = scratch[o].unseenCount;
    if (h == 0) continue;
    int32_t e = -1;
    // With no member of block o noticed and no zone held by it, there is nothing to start a
    // prediction from. The code then picks the zone farthest from the centre of block i's members
    // that has no living member of i. Three unseen members and no held zone give 3 == 3; one held
    // zone makes it 3 against 4, and the walk starts from that zone instead.
    if (h == scratch[o].claimWeight && scratch[i].memberCount > 0) {
      float centre[3];
      for (int32_t k = 0; k < 3; ++k) centre[k] = scratch[i].originSum[k] / static_cast<float>(scratch[i].memberCount);
      float best = 0.0f;
      for (int32_t z = 0; z < zones; ++z) {
        if (*Counter(z, i, BOT_ZONE_MEMBERS) != 0) continue;
        float p[3];
        ZoneNodeOrigin(z, p);
        const float d[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
        const float dSq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        if (dSq > best) {
          best = dSq;
          e = z;
        }
      }
    }
    // Every zone is offered as a start, and the function itself turns away those that do not
    // qualify. With e still -1 no zone matches the chosen start.
    for (int32_t j = 0; j < zones; ++j) Bot_SpreadEnemyPrediction(j, i, o, h, e);
  }
}

// Walks the zone links breadth first, with searchId as the hops left and searchCost as the
// distance summed along the links by which a zone was first reached. With hops = 2 the neighbours
// get 1 and their neighbours 0, which are still tested but not expanded. The start zone is tested
// too, and a count of 0 lets every zone pass.
int32_t Bot_FindZone(int32_t start, int32_t b, int32_t hops, const BotZoneCondition* conditions, int32_t count) {
  const int32_t zones = Zones();
  if (zones == 0 || start < 0 || start >= zones || b < 0 || b > 1) return BOT_NO_ZONE;
  count = std::clamp(count, 0, BOT_ZONE_CONDITION_MAX);
  ClearZoneNodeSearch(0);
  pathnode* s = PathNode_GetZoneNode(start);
  if (!s) return BOT_NO_ZONE;
  s->searchId = hops;
  s->searchNodeCost = 1.0f;
  pathnode* tail = s;
  const pathnode* best = nullptr;
  float bestDist = -1.0f;
  const int32_t spawned = PathNode_GetSpawnedCount();
  for (pathnode* r = s; r; r = r->nextInList) {
    if (hops < 0 || r->searchId >= 1) {
      const int32_t n = std::min<int32_t>(r->activeLinkCount, r->totalLinkCount);
      for (int32_t l = 0; l < n; ++l) {
        if (r->links[l].nodeNum >= spawned) continue;
        pathnode* x = PathNode_FromIndex(r->links[l].nodeNum);
        if (ZoneOfZoneNode(x) == BOT_NO_ZONE || x->searchNodeCost != 0.0f) continue;
        // Marked when queued rather than when handled, so a zone linked from several others enters
        // the list once.
        x->searchNodeCost = 1.0f;
        x->searchCost = r->links[l].dist + r->searchCost;
        x->searchId = r->searchId - 1;
        tail->nextInList = x;
        tail = x;
      }
    }
    const int32_t z = ZoneOfZoneNode(r);
    if (z == BOT_NO_ZONE) continue;
    bool pass = true;
    for (int32_t i = 0; i < count && pass; ++i) {
      const BotZoneCondition& c = conditions[i];
      // A condition on an unknown counter is skipped, which amounts to being met.
      if (c.kind < 0 || c.kind >= BOT_ZONE_COUNTERS) continue;
      const int32_t v = *Counter(z, b, c.kind);
      if (c.comparison == 0) pass = v > c.value;
      else if (c.comparison == 1) pass = v < c.value;
    }
    // A bestDist of -1 means nothing has been found yet. On equal distance the zone reached later
    // replaces the earlier one.
    if (pass && (bestDist < 0.0f || bestDist >= r->searchCost)) {
      best = r;
      bestDist = r->searchCost;
    }
  }
  return best ? ZoneOfZoneNode(best) : BOT_NO_ZONE;
}

int32_t Bot_GetZoneCounter(int32_t zone, int32_t block, int32_t kind) {
  if (zone < 0 || zone >= Bot_GetZoneRecordCount() || block < 0 || block > 1 || kind < 0 || kind >= BOT_ZONE_COUNTERS)
    return 0;
  return *Counter(zone, block, kind);
}

// 0 means nobody holds the zone, 1 stands for block 0 and anything higher for block 1. The value
// outlives the recount, which clears only the team counters.
bool Bot_SetZoneValue(int32_t zone, uint16_t value) {
  BotZoneRecord* z = Bot_GetZoneRecord(zone);
  if (!z) return false;
  z->value = value;
  return true;
}
