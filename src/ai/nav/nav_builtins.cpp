// The path-node script builtins: node lookups by field, nodes around a point, the nearest
// node, links, visibility, routes, zones and their walks, marks, sky openness, exit nodes and
// the stance methods. Every misuse is a script error and changes nothing.
#include <cmath>
#include <cstring>
#include <vector>

#include "ai/bots/bot_map_marks.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/ai_predict.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/path_search.h"
#include "ai/nav/sentient.h"
#include "core/strings.h"
#include "game/builtins/gscr_handlers.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_fields.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_string.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "server/sv_game_services.h"

namespace {

// Lets scripts query and mark path nodes. Each builtin checks its arguments through the Arg
// helpers, which raise the script error themselves, so a caller just returns when one fails. It
// then runs a node query, a route search or a walk over links, and hands back a node, a number or
// an array. Zone walks gather a set of zones first and then return every ordinary node lying in
// them. Finding no result is mostly not an error: the builtin simply returns no value or an empty
// array.
constexpr int32_t kGatherMax = 256;
constexpr int32_t kInsideMax = 257;
constexpr int32_t kNearestRadius = 192;
constexpr int32_t kNearestCandidates = 64;
constexpr int32_t kTeamNeutral = 3;

// Returning false lets a helper write "return Fail()" or "condition || Fail()" and pass the
// failure on in one step.
bool Fail() {
  Scr_RaiseError();
  return false;
}

// A path-node argument: an object of class 2 naming a spawned node.
bool ArgNode(int32_t i, pathnode** out) {
  const ScrValue* v = i < Scr_ArgCount() ? Scr_ArgValue(i) : nullptr;
  if (!v || v->type != SCR_OBJECT || Scr_GetObjectKind(v->u.objectValue) != SCR_KIND_ENTITY) return Fail();
  const uint32_t ref = Scr_ObjectToEntityRef(v->u.objectValue);
  // The class sits in the upper 16 bits and the node index in the lower 16: class 2 with index 37
  // is 0x00020025.
  if ((ref >> 16) != SCR_CLASS_PATHNODE) return Fail();
  const int32_t index = static_cast<int32_t>(ref & 0xffffu);
  if (index >= PathNode_GetSpawnedCount()) return Fail();
  *out = PathNode_FromIndex(index);
  return *out != nullptr || Fail();
}

void ReturnNode(const pathnode* node) { Scr_ReturnEntityRef(PathNode_GetIndex(node), SCR_CLASS_PATHNODE); }

void ReturnNodeArray(const std::vector<const pathnode*>& nodes) {
  // The array is made even for an empty list, so scripts get an empty array rather than no value.
  Scr_ReturnNewArray();
  for (const pathnode* n : nodes) {
    ReturnNode(n);
    Scr_AppendToReturnedArray();
  }
}

void WorldOrigin(const pathnode* node, float* out) { PathNode_GetOrigin(node, out); }

bool HasZones() { return PathNode_GetZoneCount() > 0; }

bool ArgZone(int32_t i, int32_t* zone) {
  // On a map without zones every zone argument is an error, whatever its number.
  if (!HasZones() || i >= Scr_ArgCount()) return Fail();
  *zone = Scr_ArgInt(i);
  return (*zone >= 0 && *zone < PathNode_GetZoneCount()) || Fail();
}

// A zone argument whose zone node exists: a map with fewer node entities than its path data
// lacks the last zone nodes.
bool ArgZoneNode(int32_t i, pathnode** node) {
  int32_t zone;
  if (!ArgZone(i, &zone)) return false;
  *node = PathNode_GetZoneNode(zone);
  return *node != nullptr || Fail();
}

// "Cover" names the cover set, another type name that type; an unknown name every type.
int32_t TypeMaskFromArg(int32_t i) {
  // -2 has every bit set except bit 0, so it admits all types but type 0. That is also why the
  // name search starts at 1.
  if (i >= Scr_ArgCount()) return -2;
  const char* name = Scr_ArgText(i);
  if (I_CompareNoCase(name, "Cover") == 0) return static_cast<int32_t>(PATH_TYPES_COVER);
  for (int32_t t = 1; t < NODE_TYPE_COUNT; ++t)
    if (I_CompareNoCase(name, PathNode_TypeName(static_cast<uint16_t>(t))) == 0) return 1 << t;
  return -2;
}

void NodesInRadius(bool sorted) {
  if (Scr_ArgCount() < 3) {
    Fail();
    return;
  }
  float origin[3];
  Scr_ArgVector(0, origin);
  const float radius = Scr_ArgFloat(1);
  const float minRadius = Scr_ArgFloat(2);
  const float maxHeight = Scr_ArgCount() > 3 ? Scr_ArgFloat(3) : 512.0f;
  const int32_t typeMask = TypeMaskFromArg(4);
  static NodeQueryHit hits[kGatherMax];
  // The limit of kGatherMax applies before the link and minimum radius filters below, so dropped
  // hits still use up room.
  int32_t count = PathNode_GetNodesInRadius(origin, nullptr, radius, maxHeight, hits, kGatherMax, typeMask);
  if (sorted) PathNode_SortHits(hits, count);
  std::vector<const pathnode*> out;
  for (int32_t i = 0; i < count; ++i) {
    const pathnode* n = hits[i].node;
    if (n->activeLinkCount <= 0) continue;
    // Only horizontal distance counts, and a node exactly at the minimum stays: offsets of 60 and
    // 80 with a minimum of 100 compare 10000 with 10000.
    if (minRadius != 0.0f) {
      float o[3];
      WorldOrigin(n, o);
      const float dx = o[0] - origin[0], dy = o[1] - origin[1];
      if (dx * dx + dy * dy < minRadius * minRadius) continue;
    }
    out.push_back(n);
  }
  ReturnNodeArray(out);
}

// Searches within kNearestRadius for any type but 0, trying up to kNearestCandidates hits. Callers
// must be ready for null.
pathnode* AcceptedNearest(const float* origin) {
  PathNodeQuery q{};
  q.origin = origin;
  q.clipMask = PATH_DEFAULT_CLIP_MASK;
  q.typeMask = -2;
  q.radius = static_cast<float>(kNearestRadius);
  q.entityNum = NoEntityNumber;
  q.allowCrouchBox = q.allowProneBox = q.deferUnusable = 1;
  static NodeQueryHit hits[kNearestCandidates];
  int32_t count = 0;
  return PathNode_QueryNearest(&q, hits, kNearestCandidates, &count);
}

// The waypoint nodes of a route, start first; false when there is none.
bool Route(pathnode* start, pathnode* goal, int32_t clipMask, std::vector<const pathnode*>* out) {
  static AIPath path;
  // The record is static and keeps the previous route, so it is reset before each search.
  AIPath_InitRecord(&path);
  path.team = kTeamNeutral;
  path.clipMask = static_cast<uint32_t>(clipMask);
  float from[3], to[3];
  WorldOrigin(start, from);
  WorldOrigin(goal, to);
  AIPathQuery q = AIPathQuery_Neutral();
  q.path = &path;
  q.startPos = from;
  q.goalPos = to;
  q.startNode = start;
  q.goalNode = goal;
  q.allowTraversals = q.allowJumps = q.allowLadders = 1;
  if (!AIPath_RunQuery(&q) || !AIPath_HasPath(&path)) return false;
  // Waypoints are stored goal first, hence the backward loop. Those with a negative node number
  // stand for no node and are left out.
  for (int32_t i = path.count - 1; i >= 0; --i)
    if (path.waypoints[i].node >= 0) out->push_back(PathNode_FromIndex(path.waypoints[i].node));
  return true;
}

// The ordinary nodes whose zone is marked.
void ReturnNodesOfZones(const std::vector<bool>& zones) {
  std::vector<const pathnode*> out;
  const int32_t ordinary = PathNode_GetOrdinaryCount();
  for (int32_t i = 0; i < ordinary; ++i) {
    const pathnode* n = PathNode_FromIndex(i);
    const int32_t z = PathNode_GetZone(n);
    // The upper bound also drops nodes without a zone, whose value 255 would lie past the end of a
    // smaller set.
    if (z >= 0 && z < static_cast<int32_t>(zones.size()) && zones[z]) out.push_back(n);
  }
  ReturnNodeArray(out);
}

bool LinkActive(const pathlink& l) { return l.disconnectCount == 0; }

pathnode* LinkTarget(const pathlink& l) { return PathNode_FromIndex(l.nodeNum); }

// Breadth-first walk over active links: the list grows while it is being read, and each node is
// entered once. Nodes come up in order of hops, so the first arrival always leaves the largest
// remaining budget.
void ZoneWalk(pathnode* start, int32_t hops) {
  const int32_t zoneCount = PathNode_GetZoneCount();
  std::vector<bool> inSet(static_cast<size_t>(zoneCount), false);
  std::vector<bool> reached(static_cast<size_t>(PathNode_GetSpawnedCount()), false);
  std::vector<std::pair<pathnode*, int32_t>> list;
  list.emplace_back(start, hops);
  reached[static_cast<size_t>(PathNode_GetIndex(start))] = true;
  for (size_t k = 0; k < list.size(); ++k) {
    // Node and budget are copied out because emplace_back below may move the list's storage.
    pathnode* n = list[k].first;
    const int32_t budget = list[k].second;
    const int32_t z = PathNode_GetZone(n);
    if (z >= 0 && z < zoneCount) inSet[static_cast<size_t>(z)] = true;
    // With 2 hops the start has budget 2, its neighbours 1 and theirs 0; these last still add
    // their zones but are not expanded. Zero hops gives the start's zone alone, and a negative
    // count lifts the limit.
    if (hops >= 0 && budget <= 0) continue;
    for (int32_t l = 0; l < n->totalLinkCount; ++l) {
      if (!LinkActive(n->links[l])) continue;
      pathnode* t = LinkTarget(n->links[l]);
      if (!t || reached[static_cast<size_t>(PathNode_GetIndex(t))]) continue;
      reached[static_cast<size_t>(PathNode_GetIndex(t))] = true;
      list.emplace_back(t, budget - 1);
    }
  }
  ReturnNodesOfZones(inSet);
}

// Unlike the hop walk, the distance walk follows disconnected links too.
void DistanceWalk(pathnode* start, float distance, bool includeBoundary) {
  const int32_t zoneCount = PathNode_GetZoneCount();
  std::vector<bool> inSet(static_cast<size_t>(zoneCount), false);
  std::vector<bool> reached(static_cast<size_t>(PathNode_GetSpawnedCount()), false);
  std::vector<std::pair<pathnode*, float>> list;
  list.emplace_back(start, distance);
  reached[static_cast<size_t>(PathNode_GetIndex(start))] = true;
  for (size_t k = 0; k < list.size(); ++k) {
    pathnode* n = list[k].first;
    const float budget = list[k].second;
    const int32_t z = PathNode_GetZone(n);
    // The budget is the distance left. Starting with 300, a link of 120 leaves 180 and a further
    // one of 200 leaves -20: that last node isn't expanded, and its zone counts only with
    // includeBoundary. A starting distance of 0 without it gives an empty set.
    if ((includeBoundary || budget > 0.0f) && z >= 0 && z < zoneCount) inSet[static_cast<size_t>(z)] = true;
    if (budget <= 0.0f) continue;
    for (int32_t l = 0; l < n->totalLinkCount; ++l) {
      pathnode* t = LinkTarget(n->links[l]);
      if (!t || reached[static_cast<size_t>(PathNode_GetIndex(t))]) continue;
      reached[static_cast<size_t>(PathNode_GetIndex(t))] = true;
      list.emplace_back(t, budget - n->links[l].dist);
    }
  }
  ReturnNodesOfZones(inSet);
}

// The bits match those of PathNode_GetAllowedStances. Unlike the other argument helpers, this one
// raises no error itself for an unknown word.
bool ArgStance(int32_t i, int32_t* bit) {
  const char* name = Scr_ArgText(i);
  if (I_CompareNoCase(name, "stand") == 0) *bit = 1;
  else if (I_CompareNoCase(name, "crouch") == 0) *bit = 2;
  else if (I_CompareNoCase(name, "prone") == 0) *bit = 4;
  else return false;
  return true;
}

// Makes the same class and index checks as ArgNode, but on the reference of the object the method
// was called on.
bool MethodNode(uint32_t ref, pathnode** out) {
  if ((ref >> 16) != SCR_CLASS_PATHNODE) return Fail();
  const int32_t index = static_cast<int32_t>(ref & 0xffffu);
  if (index >= PathNode_GetSpawnedCount()) return Fail();
  *out = PathNode_FromIndex(index);
  return *out != nullptr || Fail();
}

void FindByField(bool all) {
  if (Scr_ArgCount() < 2) {
    Fail();
    return;
  }
  const ScrStringId value = Scr_ArgStringId(0);
  const int32_t offset = PathNode_ScriptStringFieldOffset(Scr_ArgText(1));
  // -2 is an error in both forms, while -1 is one only when an array is wanted; the single form
  // then returns no value.
  if (offset == -2 || (offset == -1 && all)) {
    Fail();
    return;
  }
  if (offset < 0) return;
  std::vector<const pathnode*> found;
  const int32_t spawned = PathNode_GetSpawnedCount();
  for (int32_t i = 0; i < spawned; ++i) {
    const pathnode* n = PathNode_FromIndex(i);
    uint32_t field;
    // The field is found by byte offset, so it is copied out instead of being read through a cast
    // pointer.
    std::memcpy(&field, reinterpret_cast<const uint8_t*>(n) + offset, sizeof(field));
    // An unset field is 0 and never matches, not even a search value of 0.
    if (field && field == value) found.push_back(n);
  }
  if (all) {
    ReturnNodeArray(found);
    return;
  }
  // The single form expects at most one match: several are an error, none returns no value.
  if (found.size() > 1) {
    Fail();
    return;
  }
  if (found.size() == 1) ReturnNode(found[0]);
}

}  // namespace

void GScr_Function0B7() { FindByField(false); }
void GScr_Function0B8() { FindByField(true); }

void GScr_Function0B9() {
  std::vector<const pathnode*> out;
  const int32_t ordinary = PathNode_GetOrdinaryCount();
  for (int32_t i = 0; i < ordinary; ++i) out.push_back(PathNode_FromIndex(i));
  ReturnNodeArray(out);
}

void GScr_Function0BA() { NodesInRadius(false); }
void GScr_Function0BB() { NodesInRadius(true); }

void GScr_Function0BC() {
  if (Scr_ArgCount() < 1) {
    Fail();
    return;
  }
  float origin[3];
  Scr_ArgVector(0, origin);
  if (const pathnode* n = AcceptedNearest(origin)) ReturnNode(n);
}

void GScr_Function1FF() {
  pathnode* node;
  if (!ArgNode(0, &node)) return;
  std::vector<const pathnode*> out;
  // Disconnected links are listed too, as LinkActive is not asked here.
  for (int32_t l = 0; l < node->totalLinkCount; ++l)
    if (const pathnode* t = LinkTarget(node->links[l])) out.push_back(t);
  ReturnNodeArray(out);
}

void GScr_Function1ED() {
  if (Scr_ArgCount() < 1) {
    Fail();
    return;
  }
  gentity* ent = G_ScriptArgEntity(0);
  if (!ent) return;
  std::vector<const pathnode*> out;
  const int32_t ordinary = PathNode_GetOrdinaryCount();
  // The scan stops once kInsideMax nodes are found, in index order, so later ones are left out.
  for (int32_t i = 0; i < ordinary && static_cast<int32_t>(out.size()) < kInsideMax; ++i) {
    const pathnode* n = PathNode_FromIndex(i);
    float o[3];
    WorldOrigin(n, o);
    if (SV_PointTouchesEntity(o, &ent->world)) out.push_back(n);
  }
  ReturnNodeArray(out);
}

void GScr_Function1EE() {
  pathnode *a, *b;
  if (Scr_ArgCount() < 2) {
    Fail();
    return;
  }
  if (!ArgNode(0, &a) || !ArgNode(1, &b)) return;
  // A non-zero third argument picks PathNode_CanSee in place of PathNode_CanSeePair.
  const bool rows = Scr_ArgCount() > 2 && Scr_ArgInt(2) != 0;
  Scr_ReturnInt((rows ? PathNode_CanSee(a, b) : PathNode_CanSeePair(a, b)) ? 1 : 0);
}

void GScr_Function1EF() {
  pathnode *start, *goal;
  if (Scr_ArgCount() < 2) {
    Fail();
    return;
  }
  if (!ArgNode(0, &start) || !ArgNode(1, &goal)) return;
  std::vector<const pathnode*> route;
  if (Route(start, goal, PATH_DEFAULT_CLIP_MASK, &route)) ReturnNodeArray(route);
}

void GScr_Function1F0() { Scr_ReturnInt(PathNode_GetZoneCount()); }

void GScr_Function1F1() {
  if (!HasZones() || Scr_ArgCount() < 1) {
    Fail();
    return;
  }
  float origin[3];
  Scr_ArgVector(0, origin);
  const pathnode* n = AcceptedNearest(origin);
  // A point with no accepted node close by falls back to a wider search of 2000 units.
  if (!n) n = PathNode_FindNearestWithin(origin, 2000.0f);
  if (!n) return;
  const int32_t z = PathNode_GetZone(n);
  // 255 means the node has no zone, and the script then gets no value.
  if (z != 255) Scr_ReturnInt(z);
}

void GScr_Function1F2() {
  pathnode* start;
  if (!ArgZoneNode(0, &start)) return;
  // Leaving out the hop count means 0, which returns only the nodes of the start's own zone.
  const int32_t hops = Scr_ArgCount() > 1 ? Scr_ArgInt(1) : 0;
  ZoneWalk(start, hops);
}

void GScr_Function1F3() {
  pathnode *a, *b;
  if (Scr_ArgCount() < 2) {
    Fail();
    return;
  }
  if (!ArgZoneNode(0, &a) || !ArgZoneNode(1, &b)) return;
  std::vector<const pathnode*> route;
  // This route runs with a clip mask of 0 where the node route uses PATH_DEFAULT_CLIP_MASK. No
  // route returns no value.
  if (!Route(a, b, 0, &route)) return;
  Scr_ReturnNewArray();
  for (const pathnode* n : route) {
    // One entry per waypoint node, so a route through zones 3, 3 and 5 returns all three numbers
    // with the repeat kept.
    Scr_ReturnInt(PathNode_GetZone(n));
    Scr_AppendToReturnedArray();
  }
}

void GScr_Function1F4() {
  pathnode* node;
  if (!ArgZoneNode(0, &node)) return;
  float o[3];
  WorldOrigin(node, o);
  Scr_ReturnVector(o);
}

void GScr_Function1F5() {
  pathnode* node;
  if (!HasZones()) {
    Fail();
    return;
  }
  if (!ArgNode(0, &node)) return;
  const int32_t z = PathNode_GetZone(node);
  if (z != 255) Scr_ReturnInt(z);
}

void GScr_Function1F6() {
  pathnode* start;
  if (!ArgZoneNode(0, &start)) return;
  if (Scr_ArgCount() < 2) {
    Fail();
    return;
  }
  const float distance = Scr_ArgFloat(1);
  const bool boundary = Scr_ArgCount() > 2 && Scr_ArgInt(2) != 0;
  DistanceWalk(start, distance, boundary);
}

void GScr_Function1F7() {
  pathnode* node;
  if (!ArgZoneNode(0, &node)) return;
  ReturnNode(node);
}

void GScr_Function1F9() {
  if (Scr_ArgCount() < 3) {
    Fail();
    return;
  }
  float origin[3];
  Scr_ArgVector(0, origin);
  const float radius = Scr_ArgFloat(1);
  if (radius <= 0.0f) {
    Fail();
    return;
  }
  Bot_MarkNodesNearPoint(origin, radius, Scr_ArgInt(2) != 0);
}

void GScr_Function1FA() {
  if (Scr_ArgCount() < 2) {
    Fail();
    return;
  }
  gentity* ent = G_ScriptArgEntity(0);
  if (!ent) return;
  const bool add = Scr_ArgInt(1) != 0;
  const Bounds& box = ent->world.box;
  float mins[3], maxs[3], centre[3];
  for (int32_t i = 0; i < 3; ++i) {
    // The box is widened by 128 units on each side, relative to the entity's origin. With midpoint
    // 0, half size 64 and the entity at 1000, nodes from 808 to 1192 count as inside.
    mins[i] = box.midPoint[i] - box.halfSize[i] - 128.0f;
    maxs[i] = box.midPoint[i] + box.halfSize[i] + 128.0f;
    centre[i] = ent->world.origin[i];
  }
  const float dx = maxs[0] - mins[0], dy = maxs[1] - mins[1];
  static NodeQueryHit hits[kGatherMax];
  // The circle is only a coarse first pass, and the box test below decides. The mask of -1 lets in
  // type 0 as well, unlike the -2 used elsewhere.
  const int32_t count = PathNode_GetNodesInRadius(centre, nullptr, std::sqrt(dx * dx + dy * dy) + 257.0f,
                                                  2.0f * maxs[2] + 257.0f, hits, kGatherMax, -1);
  for (int32_t i = 0; i < count; ++i) {
    pathnode* n = hits[i].node;
    float o[3];
    WorldOrigin(n, o);
    bool inside = true;
    for (int32_t k = 0; k < 3 && inside; ++k)
      inside = o[k] >= centre[k] + mins[k] && o[k] <= centre[k] + maxs[k];
    if (!inside) continue;
    // The count lets overlapping marks share a node: after two adds and one removal it is 1 and
    // bit 0 of botFlags stays set. Only the last removal clears the bit, and a node with no marks
    // is left alone.
    if (add) {
      ++n->markCount;
      n->botFlags |= 1u;
    } else if (n->markCount > 0 && --n->markCount == 0) {
      n->botFlags &= static_cast<uint16_t>(~1u);
    }
  }
}

void GScr_Function1FB() {
  pathnode* node;
  if (!ArgNode(0, &node)) return;
  Scr_ReturnInt(PathNode_IsOpenToSky(node) ? 1 : 0);
}

void GScr_Function1FC() {
  if (Scr_ArgCount() < 1) {
    Fail();
    return;
  }
  float origin[3];
  Scr_ArgVector(0, origin);
  pathnode* exits[32];
  const int32_t count = AI_FindExitNodes(origin, exits, 32);
  // Exits are capped at 32 by the local array, and a count of 0 returns an empty array.
  std::vector<const pathnode*> out(exits, exits + count);
  ReturnNodeArray(out);
}

void GScr_Method8031(uint32_t ref) {
  pathnode* node;
  if (!MethodNode(ref, &node)) return;
  const int32_t stances = PathNode_GetAllowedStances(node);
  // The tallest allowed stance wins: a mask of 6 allows crouch and prone and returns "crouch". A
  // node allowing none of the three raises an error.
  if (stances & 1) Scr_ReturnText("stand");
  else if (stances & 2) Scr_ReturnText("crouch");
  else if (stances & 4) Scr_ReturnText("prone");
  else Fail();
}

void GScr_Method8032(uint32_t ref) {
  pathnode* node;
  if (!MethodNode(ref, &node)) return;
  int32_t bit = 0;
  if (Scr_ArgCount() < 1) {
    Fail();
    return;
  }
  // An unknown stance word ends the call here with no value returned.
  if (!ArgStance(0, &bit)) return;
  Scr_ReturnInt((PathNode_GetAllowedStances(node) & bit) ? 1 : 0);
}
