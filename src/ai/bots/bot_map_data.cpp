// The bots' per-map data: kept in fixed tables sized for the graph's limits and live from the
// link of the map's path data to the unload of its zones.
#include "ai/bots/bot_map_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_goal.h"
#include "ai/bots/bot_map_marks.h"
#include "ai/bots/bot_move_helpers.h"
#include "ai/bots/bot_path_data.h"
#include "ai/bots/bot_think.h"
#include "ai/bots/bot_view.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/sentient.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/math.h"
#include "game/shared/player_state.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_module_services.h"
#include "game/world/g_random.h"
#include "server/sv_client.h"
#include "server/sv_local.h"

namespace {

// Holds one static block of per-map bot data, fills it from the path graph and answers queries
// about nodes, zones, map edges and flagged entities. Bot_AllocPathData zeroes the block and sets
// live, and Bot_InitMapNodeData must follow it, since zone shares and traversal classes are stored
// only while live is set. Bot_ResetMapDataForGame later clears what changes during play and keeps
// what was derived from the graph. SV_BotFindNodeRandom combines the node box with the zone
// counters to pick a destination, and the archive functions carry the few values that can't be
// rebuilt from the graph.
constexpr int32_t kNoEntity = ENTITY_COUNT - 1;
constexpr int32_t kCandidateMax = PATH_NODE_MAX;  // every ordinary node of a valid graph fits
constexpr int32_t kAcceptedMax = 2000;
// Bits of pathnode::botFlags, kept on the graph's nodes and not in MapData, so clearing s_map
// leaves them as they are.
constexpr uint16_t kMarkedBit = 0x1, kNoIncomingBit = 0x2;

struct MapData {
  bool live;  // the map's path data is linked
  BotZoneRecord zones[PATH_NODE_MAX];
  // Two nodes share a byte, the even index in the low nibble: node 5 sits in the high nibble of
  // byte 2. Because 0 means none, a nibble can name bit indexes 0 to 14.
  uint8_t nodeClass[PATH_NODE_MAX / 2 + 1];  // traversal kind bit index + 1 per node, 0 none
  uint8_t enclosed[PATH_NODE_MAX / 8];
  bool enclosedBuilt;
  BotMoveMark moveMarks[SENTIENT_COUNT];
  // kNoEntity marks a free slot, so every memset of s_map has to be followed by ClearFlagged.
  int32_t flagged[BOT_FLAGGED_ENTITY_MAX];
  float center[3];
  float halfSize[3];
  float planes[4][4];  // normal, distance
};
MapData s_map;

// Zero without live path data, which turns each zone loop into a no-op and makes Bot_GetZoneRecord
// return null. The cap keeps indexes inside the zones table.
int32_t ZoneCount() { return s_map.live ? std::min(PathNode_GetZoneCount(), PATH_NODE_MAX) : 0; }
int32_t OrdinaryCount() { return std::min(PathNode_GetOrdinaryCount(), PATH_NODE_MAX); }

void ClearFlagged() {
  for (int32_t& e : s_map.flagged) e = kNoEntity;
}

// Scripts may flag entities before any path data is loaded; zero would name entity 0.
struct FlaggedStartEmpty {
  FlaggedStartEmpty() { ClearFlagged(); }
} s_flaggedStartEmpty;

// Each row holds an outward normal n and a distance d with dot(n, p) = d on that side of the box.
// With centre x 100 and half size 300 the box spans -200 to 400: row 0 stores -1 and 200, row 1
// stores 1 and 400.
void BuildPlanes() {
  const float* c = s_map.center;
  const float* h = s_map.halfSize;
  const float p[4][4] = {{-1, 0, 0, h[0] - c[0]}, {1, 0, 0, h[0] + c[0]}, {0, -1, 0, h[1] - c[1]}, {0, 1, 0, h[1] + c[1]}};
  std::memcpy(s_map.planes, p, sizeof(p));
}

[[noreturn]] void Malformed(const char* what) {
  Com_RaiseError(ERR_DROP, "malformed bot map data archive: %s", what);
  throw std::runtime_error(what);  // a drop error does not return
}

}  // namespace

void Bot_AllocPathData() {
  std::memset(&s_map, 0, sizeof(s_map));
  ClearFlagged();
  // Has to come after the memset, which clears the flag too.
  s_map.live = true;
}

void Bot_FreePathData() {
  std::memset(&s_map, 0, sizeof(s_map));
  ClearFlagged();
}

void Bot_InitMapNodeData() {
  // The box starts as a single point at the world origin, so the finished box contains that origin
  // as well as all ordinary nodes.
  std::memset(s_map.center, 0, sizeof(s_map.center));
  std::memset(s_map.halfSize, 0, sizeof(s_map.halfSize));
  Bot_BuildEnclosedNodeBits();
  std::memset(s_map.nodeClass, 0, sizeof(s_map.nodeClass));
  const int32_t n = OrdinaryCount();
  for (int32_t i = 0; i < n; ++i) {
    const pathnode* node = PathNode_FromIndex(i);
    float p[3];
    PathNode_GetOrigin(node, p);
    float lo[3], hi[3];
    for (int32_t k = 0; k < 3; ++k) {
      // Grows one axis to take in the node. From centre 0 and half 0, a node at 100 gives 0 to 100
      // (centre 50, half 50); a node at -50 then gives -50 to 100 (centre 25, half 75).
      lo[k] = std::min(s_map.center[k] - s_map.halfSize[k], p[k]);
      hi[k] = std::max(s_map.center[k] + s_map.halfSize[k], p[k]);
      s_map.center[k] = (hi[k] + lo[k]) * 0.5f;
      s_map.halfSize[k] = s_map.center[k] - lo[k];
    }
    const uint32_t kinds = Bot_GetNodeTraversalKinds(node) & BOT_TRAVERSAL_KINDS;
    // The zero test also guards __builtin_ctz, whose result is undefined for 0.
    if (kinds != 0 && s_map.live) {
      // Just the lowest kind bit is kept: kinds 0b1100 gives index 2, stored as 3, which
      // Bot_GetNodeTraversalClass turns back into 0b0100.
      const uint8_t v = static_cast<uint8_t>(__builtin_ctz(kinds) + 1);
      s_map.nodeClass[i / 2] = static_cast<uint8_t>(s_map.nodeClass[i / 2] | (i % 2 ? v << 4 : v));
    }
  }
  const int32_t z = ZoneCount();
  for (int32_t i = 0; i < z; ++i) s_map.zones[i].indoorShare = PathNode_GetZoneIndoorShare(i);
  // The planes are computed from the box, so this must wait until the node loop has finished
  // growing it.
  BuildPlanes();
  // The first map start of a level gives it its size, which the exit-node spread goes by.
  if (Math_Vec3Length(level.mapSize) < 0.1f) Bot_GetMapSize(nullptr, level.mapSize);
}

// A node counts as enclosed when its traffic is below 10 and no line through it is exposed at both
// ends. Four yaws are enough because each is tested together with its opposite, covering eight
// directions.
void Bot_BuildEnclosedNodeBits() {
  std::memset(s_map.enclosed, 0, sizeof(s_map.enclosed));
  const int32_t n = OrdinaryCount();
  for (int32_t i = 0; i < n; ++i) {
    const pathnode* node = PathNode_FromIndex(i);
    // Leaves the bit clear, so a node with this much traffic is never reported as enclosed.
    if (PathNode_GetTraffic(node) >= 10) continue;
    bool open = false;
    for (float yaw : {0.0f, 45.0f, 90.0f, 135.0f}) {
      const int32_t a = PathNode_GetExposureToward(node, yaw, 1);
      const int32_t b = PathNode_GetExposureToward(node, yaw - 180.0f, 1);
      // The smaller side decides: exposures 6 and 3 don't open the node, 5 and 4 do.
      if (std::min(a, b) >= 4) {
        open = true;
        break;
      }
    }
    // Node 13 is bit 5 of byte 1.
    if (!open) s_map.enclosed[i / 8] = static_cast<uint8_t>(s_map.enclosed[i / 8] | (1u << (i % 8)));
  }
  s_map.enclosedBuilt = true;
}

// Drops just the built flag. Bot_IsNodeEnclosed does not look at it and keeps answering from the
// existing bits until Bot_BuildEnclosedNodeBits runs again.
void Bot_MarkEnclosedNodesStale() { s_map.enclosedBuilt = false; }

bool Bot_IsNodeEnclosed(const pathnode* node) {
  const int32_t i = node ? PathNode_GetIndex(node) : -1;
  return i >= 0 && i < PATH_NODE_MAX && (s_map.enclosed[i / 8] & (1u << (i % 8))) != 0;
}

uint32_t Bot_GetNodeTraversalClass(const pathnode* node) {
  if (!node) return 0;
  const int32_t i = PathNode_GetIndex(node);
  // Nodes outside the table, or any node while no path data is live, are computed on the spot.
  // That result may carry several kind bits, while a stored class has at most one.
  if (!s_map.live || i < 0 || i >= OrdinaryCount()) return Bot_GetNodeTraversalKinds(node);
  const uint8_t v = static_cast<uint8_t>(i % 2 ? s_map.nodeClass[i / 2] >> 4 : s_map.nodeClass[i / 2] & 0xf);
  return v ? 1u << (v - 1) : 0;
}

// Clears what the previous game left behind: the bots' memory rings, zone values and team
// counters, and the move marks. The indoor shares, traversal classes and node box stay, since they
// depend on the graph alone.
void Bot_ResetMapDataForGame() {
  for (int32_t i = 0; i < 18; ++i) {
    if (svs.clients[i].botKind != CLIENT_BOT) continue;
    BotProfile& p = g_botClientAI[i].profile;
    std::memset(p.memoryEvents, 0, sizeof(p.memoryEvents));
    p.memoryWriteIndex = 0;
  }
  // Walks the whole table and not ZoneCount(), so records past the current count are reset too.
  for (BotZoneRecord& z : s_map.zones) {
    z.value = 0;
    std::memset(z.teams, 0, sizeof(z.teams));
  }
  std::memset(s_map.moveMarks, 0, sizeof(s_map.moveMarks));
  Bot_MarkNodesWithoutIncomingLinks(nullptr);
}

void Bot_ShutdownGame() {
  for (int32_t i = 0; i < 18; ++i) {
    const ServerClient& c = svs.clients[i];
    // Slots at or below CS_ZOMBIE and human clients are passed over; the AI state is looked at
    // only for bots in use.
    if (c.state <= CS_ZOMBIE || c.botKind != CLIENT_BOT) continue;
    if (AIPath_HasPath(&g_botClientAI[i].head.path)) Bot_StopPath(&g_botClientAI[i]);
  }
  s_map.enclosedBuilt = false;
  aiGameTypeIndex = -1;
}

// The game module's level start and end.
void Bot_InitLevel() { Bot_ResetMapDataForGame(); }
void Bot_LevelShutdown() { Bot_ShutdownGame(); }

bool Bot_EnclosedNodeBitsBuilt() { return s_map.enclosedBuilt; }

BotZoneRecord* Bot_GetZoneRecord(int32_t zone) {
  return zone >= 0 && zone < ZoneCount() ? &s_map.zones[zone] : nullptr;
}

int32_t Bot_GetZoneRecordCount() { return ZoneCount(); }

float Bot_GetZoneIndoorShare(int32_t zone) {
  const BotZoneRecord* z = Bot_GetZoneRecord(zone);
  return z ? z->indoorShare : 0.0f;
}

// Marks are counted, so overlapping areas can be removed one by one: after two adds and one
// removal a node has count 1 and keeps its bit. A removal has to repeat the point and radius of
// its add to reach the same nodes.
void Bot_MarkNodesNearPoint(const float* point, float radius, bool add) {
  const pathnode* anchor = PathNode_FindNearest(point, 0x820015, nullptr);
  if (!anchor) anchor = PathNode_FindNearestWithin(point, 256.0f);
  if (!anchor) return;
  static NodeQueryHit hits[PATH_QUERY_MAX_HITS];
  const int32_t n = PathNode_GetNodesInRadiusNoHeight(point, radius, hits, PATH_QUERY_MAX_HITS, -1);
  for (int32_t i = 0; i < n; ++i) {
    pathnode* node = hits[i].node;
    // Limits the mark to nodes seen from the anchor, so nodes in range behind a wall are left out.
    if (!PathNode_CanSee(anchor, node)) continue;
    if (add) {
      ++node->markCount;
      node->botFlags |= kMarkedBit;
    } else {
      // Stops at zero, so a removal without a matching add can't wrap the count.
      if (node->markCount > 0) --node->markCount;
      if (node->markCount == 0) node->botFlags &= ~kMarkedBit;
    }
  }
}

// Works by elimination: first assume that no node is linked to, then clear the bit on every node
// some link points at. For a single node, just the nodes within 256 units are searched for links
// to it.
void Bot_MarkNodesWithoutIncomingLinks(const pathnode* node) {
  if (sv.runState == 0 || level.numEntities == 0 || !PathNode_GetData()) return;
  static NodeQueryHit hits[512];
  int32_t n = 0;
  const int32_t ordinary = OrdinaryCount();
  if (node) {
    float o[3];
    PathNode_GetOrigin(node, o);
    n = PathNode_GetNodesInRadius(o, nullptr, 256.0f, 256.0f, hits, 512, -1);
    const_cast<pathnode*>(node)->botFlags |= kNoIncomingBit;
  } else {
    for (int32_t i = 0; i < ordinary; ++i) PathNode_FromIndex(i)->botFlags |= kNoIncomingBit;
    n = ordinary;
  }
  const int32_t spawned = PathNode_GetSpawnedCount();
  for (int32_t i = 0; i < n; ++i) {
    const pathnode* p = node ? hits[i].node : PathNode_FromIndex(i);
    // A node's own links say nothing about whether others lead to it. With node null this never
    // matches, so the whole graph is walked.
    if (p == node) continue;
    for (int32_t l = 0; l < p->totalLinkCount; ++l)
      if (p->links[l].nodeNum < spawned) PathNode_FromIndex(p->links[l].nodeNum)->botFlags &= ~kNoIncomingBit;
  }
}

void Bot_TrackSentientMove(const Sentient* s) {
  if (!s_map.live || !s || !s->ent) return;
  BotMoveMark& m = s_map.moveMarks[Sentient_GetIndex(s)];
  const float* o = s->ent->world.origin;
  const float d[3] = {o[0] - m.position[0], o[1] - m.position[1], o[2] - m.position[2]};
  // 90000 is 300 squared. The mark moves only when the sentient gets more than 300 units from it,
  // so pacing 250 units back and forth keeps the old time and counts as staying put.
  if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= 90000.0f) return;
  Math_Vec3Copy(o, m.position);
  m.time = level.time;
}

int32_t Bot_GetSentientMoveMarkTime(const Sentient* s) {
  // Without the map's data nobody counts as standing still.
  if (!s_map.live || !s) return level.time;
  return s_map.moveMarks[Sentient_GetIndex(s)].time;
}

int32_t Bot_RegisterFlaggedEntity(const gentity* ent) {
  const int32_t number = G_EntityNumber(ent);
  // Listed once: a free slot before the entity's own must not take it a second time.
  for (int32_t slot : s_map.flagged)
    if (slot == number) return 1;
  for (int32_t& slot : s_map.flagged) {
    // A slot whose entity is no longer live is reused, so the table doesn't fill up with entities
    // that went away without being unregistered.
    if (slot == kNoEntity || !g_entities[slot].isLive) {
      slot = number;
      return 1;
    }
  }
  return 0;
}

int32_t Bot_UnregisterFlaggedEntity(const gentity* ent) {
  const int32_t number = G_EntityNumber(ent);
  for (int32_t& slot : s_map.flagged)
    if (slot == number) {
      slot = kNoEntity;
      return 1;
    }
  return 0;
}

int32_t Bot_GetFlaggedEntity(int32_t slot) {
  // An index out of range gives the same answer as a free slot.
  return slot >= 0 && slot < BOT_FLAGGED_ENTITY_MAX ? s_map.flagged[slot] : kNoEntity;
}

// Returns a node index, or -1 when there is no entity or no candidate. One pass over the graph
// gathers four choices, tried in this order: a node ahead, a far node, any accepted node, any
// candidate. The radius is written even when the search fails.
int32_t SV_BotFindNodeRandom(AIState* ai, float* radius, const float* yaw) {
  if (radius) *radius = 128.0f;
  if (!ai->head.entity) return -1;
  const float* me = ai->head.entity->world.origin;
  // Far means beyond the larger horizontal half size: on a 4000 by 2400 box, more than 2000 units
  // away.
  const float span = std::max(s_map.halfSize[0], s_map.halfSize[1]);
  const float distMinSq = span * span;
  const int32_t n = OrdinaryCount();
  // Teams other than 1 and 2 read the first block rather than outside the record.
  const int32_t team = ai->head.sentient ? ai->head.sentient->eTeam : 0;
  const int32_t t = std::clamp(team - 1, 0, 1);
  float facing[2] = {0.0f, 0.0f};
  {
    float angles[3] = {0.0f, yaw ? *yaw : (ai->brain.ps ? ai->brain.ps->viewAngles[1] : 0.0f), 0.0f};
    float f[3], r[3], u[3];
    Math_AnglesToVectors(angles, f, r, u);
    facing[0] = f[0];
    facing[1] = f[1];
    Math_Vec2Normalize(facing);
  }
  // The usable zones: every zone may be named, so the set covers the graph's limit.
  static uint8_t zoneBits[PATH_NODE_MAX / 8];
  // Starts with every zone usable and clears bits below, so zone numbers past the count stay
  // allowed.
  std::memset(zoneBits, 0xff, sizeof(zoneBits));
  const int32_t zones = ZoneCount();
  const bool occupancy = zones > 0 && !aiTeamModeFFA;
  int32_t low = 0x7fffffff, high = 0;
  if (occupancy)
    for (int32_t z = 0; z < zones; ++z) {
      const uint8_t* c = s_map.zones[z].teams[t];
      // low ends as the smallest number of teammates in or heading for a zone, high as the largest
      // enemy interest. Both steer the pick towards the least crowded zones that enemies care
      // about.
      low = std::min(low, c[BOT_ZONE_MEMBERS] + c[BOT_ZONE_PATHS]);
      high = std::max<int32_t>(high, c[BOT_ZONE_ENEMY_INTEREST]);
    }
  bool zonesUsable = zones == 0;
  for (int32_t z = 0; z < zones; ++z) {
    const uint8_t* c = s_map.zones[z].teams[t];
    bool drop = PathNode_ZoneNodeHasFlag8(z);
    // With crowd sums 2, 0 and 1 just the second zone survives. If some zone has enemy interest,
    // zones without it go as well, which may leave none; zonesUsable then stays false and the
    // filter is told not to go by the zones.
    if (occupancy && (c[BOT_ZONE_MEMBERS] + c[BOT_ZONE_PATHS] > low || (high > 0 && c[BOT_ZONE_ENEMY_INTEREST] == 0)))
      drop = true;
    if (drop)
      zoneBits[z / 8] = static_cast<uint8_t>(zoneBits[z / 8] & ~(1u << (z % 8)));
    else
      zonesUsable = true;
  }
  static uint16_t candidates[kCandidateMax];
  static uint16_t accepted[kAcceptedMax];
  int32_t candidateCount = 0, acceptedCount = 0;
  int32_t far = -1, ahead = -1, farCount = 1, aheadCount = 1;
  for (int32_t k = 0; k < n; ++k) {
    const pathnode* node = PathNode_FromIndex(k);
    // Leaves out nodes with the linked flag, nodes attached to a parent and nodes a sentient owns.
    if (PathNode_TestLinkedFlag2(node) || PathNode_GetParent(node) || Sentient_FromHandle(&node->owner)) continue;
    float p[3];
    PathNode_GetOrigin(node, p);
    if (std::fabs(p[2] - me[2]) > 5000.0f) continue;
    if (candidateCount >= kCandidateMax) {
      const char* map = Dvar_FindByName("mapname") ? Dvar_GetStringByName("mapname") : "";
      Com_RaiseError(ERR_DROP, "ERROR: SV_BotFindNodeRandom() %d valid nodes exceeded in %s.", kCandidateMax, map);
      return -1;
    }
    // Recorded before the filter runs, so a node it refuses can still serve as the last resort.
    candidates[candidateCount++] = static_cast<uint16_t>(k);
    if (Bot_RandomNodeFilter(ai, node, zoneBits, zonesUsable && zones > 0)) continue;
    if (acceptedCount >= kAcceptedMax) {
      const char* map = Dvar_FindByName("mapname") ? Dvar_GetStringByName("mapname") : "";
      Com_RaiseError(ERR_DROP, "ERROR: SV_BotFindNodeRandom() %d valid nodes exceeded in %s.", kAcceptedMax, map);
      return -1;
    }
    accepted[acceptedCount++] = static_cast<uint16_t>(k);
    const float r = G_RandomFloat();
    const float d[3] = {p[0] - me[0], p[1] - me[1], p[2] - me[2]};
    const float dSq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // The first far node is taken when r is at most 1. After that a replacement needs r up to 1/2,
    // and once one has succeeded, 1/3, since the count grows only on a replacement. The same r
    // serves the ahead test below.
    if (dSq > distMinSq && r <= 1.0f / static_cast<float>(farCount)) {
      far = k;
      ++farCount;
    }
    // 640000 is 800 squared.
    if (dSq > 640000.0f && r <= 1.0f / static_cast<float>(aheadCount)) {
      float h[2] = {d[0], d[1]};
      Math_Vec2Normalize(h);
      // Both vectors are unit length, so 0.5 is the cosine of 60 degrees: the node must lie within
      // 60 degrees of the facing on either side.
      if (h[0] * facing[0] + h[1] * facing[1] > 0.5f) {
        ahead = k;
        ++aheadCount;
      }
    }
  }
  if (ahead >= 0) return ahead;
  if (far >= 0) return far;
  if (acceptedCount > 0) return accepted[G_RandomIntRange(0, acceptedCount)];
  if (candidateCount > 0) return candidates[G_RandomIntRange(0, candidateCount)];
  return -1;
}

float Bot_DistanceToMapEdge(AIState* ai, const float* point, float* nearest, float* normal) {
  const float* p = point ? point : (ai && ai->head.entity ? ai->head.entity->world.origin : nullptr);
  // With neither a point nor an entity the result is 0 and the outputs are left unwritten.
  if (!p) return 0.0f;
  int32_t best = 0;
  float bestDist = 0.0f;
  for (int32_t i = 0; i < 4; ++i) {
    const float* pl = s_map.planes[i];
    // The normals have no z part, so height does not matter. In a box spanning x -200 to 400, a
    // point at x 350 is 550 from the first plane and 50 from the second.
    const float d = std::fabs(pl[3] - (pl[0] * p[0] + pl[1] * p[1] + pl[2] * p[2]));
    if (i == 0 || d < bestDist) {
      best = i;
      bestDist = d;
    }
  }
  const float* pl = s_map.planes[best];
  if (nearest)
    for (int32_t k = 0; k < 3; ++k) nearest[k] = p[k] + pl[k] * bestDist;
  if (normal) Math_Vec3Copy(pl, normal);
  return bestDist;
}

// Writes the full extent on each axis and returns the height.
float Bot_GetMapSize(AIState*, float* out) {
  for (int32_t k = 0; k < 3; ++k) out[k] = 2.0f * s_map.halfSize[k];
  return out[2];
}

bool Bot_GetMapEdgePlanes(float (*planes)[3]) {
  if (!s_map.live) return false;
  for (int32_t i = 0; i < 4; ++i) {
    // Packs each plane as x, y and distance, dropping the zero z. The caller must provide four
    // rows.
    planes[i][0] = s_map.planes[i][0];
    planes[i][1] = s_map.planes[i][1];
    planes[i][2] = s_map.planes[i][3];
  }
  return true;
}

bool Bot_GetNodeBoundsCenter(float* centre, float* radius) {
  if (!s_map.live) return false;
  Math_Vec3Copy(s_map.center, centre);
  *radius = std::min(s_map.halfSize[0], s_map.halfSize[1]);
  return true;
}

// With 10 zones the size is 1056 + 20 + 256 = 1332 bytes; without live path data it is the 256
// bytes of the flagged list.
int32_t Bot_MapDataArchiveSize() {
  if (!s_map.live) return BOT_FLAGGED_ENTITY_MAX * 4;
  return BOT_MOVE_MARK_BYTES + 2 * ZoneCount() + BOT_FLAGGED_ENTITY_MAX * 4;
}

void Bot_WriteMapDataArchive(uint8_t* out) {
  if (s_map.live) {
    std::memcpy(out, s_map.moveMarks, BOT_MOVE_MARK_BYTES);
    out += BOT_MOVE_MARK_BYTES;
    for (int32_t z = 0; z < ZoneCount(); ++z) {
      // Copies just the 2-byte value; team counters and indoor share are not archived.
      std::memcpy(out, &s_map.zones[z].value, 2);
      out += 2;
    }
  }
  std::memcpy(out, s_map.flagged, sizeof(s_map.flagged));
}

void Bot_ReadMapDataArchive(const uint8_t* in, int32_t size) {
  // The size depends on the zone count, so the map's path data must be linked before reading, as
  // it was when writing.
  if (size != Bot_MapDataArchiveSize()) Malformed("block size");
  const uint8_t* flaggedBytes = in + (s_map.live ? BOT_MOVE_MARK_BYTES + 2 * ZoneCount() : 0);
  int32_t flagged[BOT_FLAGGED_ENTITY_MAX];
  std::memcpy(flagged, flaggedBytes, sizeof(flagged));
  // Checked on a local copy before anything in s_map changes, so a malformed block leaves the
  // current state whole. kNoEntity is ENTITY_COUNT - 1 and passes as a free slot.
  for (int32_t e : flagged)
    if (e < 0 || e >= ENTITY_COUNT) Malformed("entity number");
  if (s_map.live) {
    std::memcpy(s_map.moveMarks, in, BOT_MOVE_MARK_BYTES);
    const uint8_t* z = in + BOT_MOVE_MARK_BYTES;
    for (int32_t i = 0; i < ZoneCount(); ++i, z += 2) std::memcpy(&s_map.zones[i].value, z, 2);
  }
  std::memcpy(s_map.flagged, flagged, sizeof(flagged));
}
