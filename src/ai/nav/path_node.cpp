// The live path-node graph over the loaded path data.
#include "ai/nav/path_node.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/bots/bot_path_data.h"
#include "ai/nav/bad_place.h"
#include "ai/nav/ai_sight_lines.h"
#include "ai/nav/nav_pending.h"
#include "core/error.h"
#include "core/math.h"
#include "game/shared/bg_rules.h"
#include "game/world/g_entity.h"
#include "game/world/g_spawn.h"
#include "game/world/g_spawn_vars.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_object_helpers.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"

namespace {

// Indexed by the type value, so the order must follow PathNodeType: entry 17 is "Begin" and entry
// 30 "Jump Attack". Adding a type means adding its name at the same position.
const char* const kTypeNames[NODE_TYPE_COUNT] = {
    "Error",         "Path",           "Cover Stand",  "Cover Crouch",   "Cover Crouch Window", "Cover Prone",
    "Cover Right",   "Cover Left",     "Cover Multi",  "Ambush",         "Exposed",             "Conceal Stand",
    "Conceal Crouch", "Conceal Prone", "Door",         "Door Interior",  "Scripted",            "Begin",
    "End",           "Turret",         "Guard",        "Path 3D",        "Cover Up 3D",         "Cover Right 3D",
    "Cover Left 3D", "Exposed 3D",     "Scripted 3D",  "Begin 3D",       "End 3D",              "Jump",
    "Jump Attack"};

// Bounds both the soundness walk and the descent in PathNode_ResolveParents.
constexpr int32_t kMaxTreeDepth = 64;
// Parent resolution uses 16 bits of the parent field for the entity number.
constexpr uint32_t kParentEntityMask = 0xffff;

// Set only once FindBadRecords has passed, so the other functions index nodes, links and trees
// without checking them again.
PathData* s_data;
// Nodes 0 to s_spawned - 1 are live. Lookups stop here rather than at nodeCount, which hides
// records that have not been spawned yet.
int32_t s_spawned;
int32_t s_overflow;
PathNodeArrays s_arrays;
// s_arrays.visRowIndex points into this buffer, so checking the arrays again changes what holders
// of that pointer read.
int16_t s_rowIndex[PATH_NODE_MAX];
// Parent names as stored, kept for every later level start on the same data.
const PathData* s_parentNamesOf;
// PathNode_ResolveParents overwrites node.parent with an entity number, so without this copy a
// second level start could not look the names up again.
uint32_t s_parentNames[PATH_NODE_MAX];

// True when every record reachable from root is within its count and every listed node exists.
bool TreeIsSound(const PathNodeTree* root, uint32_t records, uint32_t nodeCount) {
  // A missing tree is valid; the code that walks trees has to accept a null root.
  if (!root) return true;
  // Children may follow the counted array inline, so the count alone does not bound the walk;
  // the depth limit catches cycles and the cap catches shared subtrees.
  const uint32_t cap = records > 4u * PATH_NODE_MAX ? records : 4u * PATH_NODE_MAX;
  uint32_t visited = 0;
  struct Step {
    const PathNodeTree* tree;
    int32_t depth;
  };
  // The walk is depth first, so a record popped at depth d leaves at most d siblings waiting.
  // Pushing two children at depth 64 then fills exactly 66 slots.
  Step stack[kMaxTreeDepth + 2];
  int32_t top = 0;
  stack[top++] = {root, 0};
  while (top > 0) {
    Step s = stack[--top];
    if (++visited > cap || s.depth > kMaxTreeDepth) return false;
    // A negative axis marks a leaf holding node indices; 0 to 2 is a split that must have both
    // children.
    if (s.tree->axis < 0) {
      if (s.tree->count < 0 || (s.tree->count > 0 && !s.tree->nodeIndices)) return false;
      for (int32_t i = 0; i < s.tree->count; ++i)
        if (s.tree->nodeIndices[i] >= nodeCount) return false;
      continue;
    }
    if (s.tree->axis > 2 || !s.tree->low || !s.tree->high || top + 2 > kMaxTreeDepth + 2) return false;
    stack[top++] = {s.tree->high, s.depth + 1};
    stack[top++] = {s.tree->low, s.depth + 1};
  }
  return true;
}

// The first inconsistency of the nodes, links or trees, or null.
const char* FindBadRecords(const PathData* d) {
  if (d->nodeCount > static_cast<uint32_t>(PATH_NODE_MAX)) return "too many nodes";
  if (d->nodeCount > 0 && !d->nodes) return "missing node records";
  // The zone nodes are the last zoneCount records. This keeps nodeCount - zoneCount, which is
  // unsigned, from wrapping in the zone lookups.
  if (d->zoneCount > d->nodeCount) return "more zones than nodes";
  for (uint32_t i = 0; i < d->nodeCount; ++i) {
    const pathnode& n = d->nodes[i];
    if (n.totalLinkCount > 0 && !n.links) return "node without its links";
    // Runs over totalLinkCount, not the active count, because disconnected links stay in the array
    // and can be connected again.
    for (uint32_t k = 0; k < n.totalLinkCount; ++k)
      if (n.links[k].nodeNum >= d->nodeCount) return "link to a node out of range";
    // -1 means no claim group; other values must be valid node indices.
    for (int16_t g : n.claimGroup)
      if (g != -1 && (g < 0 || static_cast<uint32_t>(g) >= d->nodeCount)) return "claim group out of range";
  }
  if (!TreeIsSound(d->tree, d->treeRecordCount, d->nodeCount)) return "node tree out of range";
  if (d->parentTreeCount > 0 && !d->parentTrees) return "missing parent trees";
  for (uint32_t i = 0; i < d->parentTreeCount; ++i) {
    const PathNodeParentTree& t = d->parentTrees[i];
    if (!TreeIsSound(t.root, t.recordCount, d->nodeCount)) return "parent tree out of range";
  }
  return nullptr;
}

// Arrays below 4 bytes, or too small for the node count, are absent.
const uint8_t* Sized(const uint8_t* data, uint32_t bytes, uint64_t needed) {
  if (!data || bytes < 4 || bytes < needed) return nullptr;
  return data;
}

// The arrays are optional: one that fails its check just leaves its view null, whereas bad nodes,
// links or trees reject the whole graph in PathNode_Init.
void CheckArrays(const PathData* d) {
  s_arrays = {};
  const uint64_t n = d->nodeCount;
  // 33 bytes per node, then one sky bit per node rounded up to whole bytes. 10 nodes need 330 + 2
  // = 332 bytes, with the sky bits starting at byte 330.
  if (const uint8_t* e = Sized(d->exposure, d->exposureBytes, n * 33 + (n + 7) / 8)) {
    s_arrays.exposure = e;
    s_arrays.skyBits = e + n * 33;
  }
  s_arrays.zones = Sized(d->zones, d->zoneBytes, n);
  // One bit for each unordered pair of nodes: 10 nodes make 45 pairs, which take 6 bytes.
  s_arrays.visPairs = Sized(d->visPairs, d->visPairBytes, (n * (n > 0 ? n - 1 : 0) / 2 + 7) / 8);
  if (const uint8_t* v = Sized(d->visRows, d->visRowBytes, n * 2)) {
    const uint64_t rowBytes = n / 8 + 1;
    bool sound = true;
    for (uint64_t i = 0; i < n && sound; ++i) {
      std::memcpy(&s_rowIndex[i], v + i * 2, 2);
      // A negative index means the node has no row. Otherwise its row must end inside the data:
      // with 100 nodes a row is 13 bytes, so row 2 needs 200 + 3 * 13 = 239 bytes. One row out of
      // bounds drops the whole table.
      if (s_rowIndex[i] >= 0 && n * 2 + (static_cast<uint64_t>(s_rowIndex[i]) + 1) * rowBytes > d->visRowBytes)
        sound = false;
    }
    if (sound) {
      s_arrays.visRowIndex = s_rowIndex;
      s_arrays.visRows = v + n * 2;
      s_arrays.visRowBytes = d->visRowBytes;
    }
  }
}

// Every link connected, its team marks cleared, the links in target order.
void PathNode_ResetLinks(pathnode* node) {
  // With the active count equal to the total, the disconnected part at the end of the array is
  // empty, so one sort over all links restores the order both parts must keep.
  node->activeLinkCount = static_cast<int16_t>(node->totalLinkCount);
  // Every link starts connected: no disconnection record survives a level start.
  for (uint32_t k = 0; k < node->totalLinkCount; ++k) {
    std::memset(node->links[k].badPlaceCount, 0, 3);
    node->links[k].disconnectCount = 0;
  }
  std::stable_sort(node->links, node->links + node->totalLinkCount, PathNode_CompareLinks);
}

// Clears run-time state by byte offset, leaving bytes 0 to 79 and 124 to 127 as loaded. A change
// to the layout of pathnode must be carried over to these ranges.
void ResetNode(pathnode* node) {
  auto* bytes = reinterpret_cast<uint8_t*>(node);
  std::memset(bytes + 80, 0, 124 - 80);
  std::memset(bytes + 128, 0, 176 - 128);
  // This and the link reset come after the clears, so neither value can be wiped by them.
  node->reserved104 = 0xffff;
  PathNode_ResetLinks(node);
}

bool IsJumpTypeValue(uint16_t type) { return type == NODE_JUMP || type == NODE_JUMP_ATTACK; }

constexpr uint32_t kKeyAngles = 0x2f;

// Node script objects exist once the script runtime has made the class maps and loaded the
// key types; before that a node carries no script-only fields.
bool NodeObjectsReady() {
  return g_scrClasses[SCR_CLASS_PATHNODE].entityMap != 0 && Scr_GetKeyTypeTable() != nullptr;
}

// The spawn keys that are not native node fields become fields of the node's script object.
void PathNode_SetSpawnKeyFields(int32_t index) {
  // Returning here leaves the node usable; it only goes without its script fields.
  if (!NodeObjectsReady()) return;
  for (int32_t i = 0; i < g_spawnVars.count && i < MAX_SPAWN_VARS; ++i) {
    const SpawnVar& var = g_spawnVars.vars[i];
    if (PathNode_IsNativeFieldId(var.key) || !var.value) continue;
    int32_t type = 0;
    if (!Scr_LookupFieldType(var.key, &type)) continue;
    // Vector keys are refused with a script error, and the loop goes on to the remaining keys.
    if (type == SCR_VECTOR) {
      Scr_RaiseError();
      continue;
    }
    if (const uint32_t field = G_SpawnVarToScriptField(var.key, var.value))
      Scr_SetEntityFieldFromStack(index, SCR_CLASS_PATHNODE, field);
  }
}

// 3D cover and exposed nodes keep their spawn angles relative to the node's yaw.
void SetScriptAngles(int32_t index, const pathnode* node) {
  if (!NodeObjectsReady()) return;
  const char* text = nullptr;
  if (!G_SpawnVarLookup(&g_spawnVars, kKeyAngles, nullptr, &text) || !text) return;
  int32_t type = 0;
  const uint32_t field = Scr_LookupFieldType(ScrStr_Canonical("script_angles"), &type);
  if (!field) return;
  // Components missing from the text stay 0, since sscanf leaves unmatched outputs alone.
  float a[3] = {0, 0, 0};
  std::sscanf(text, "%f %f %f", &a[0], &a[1], &a[2]);
  // Only the yaw is made relative: "10 135 0" on a node with yaw 90 gives 10 45 0. The result is
  // not wrapped, so 10 on a node with yaw 350 gives -340.
  const float v[3] = {std::floor(a[0]), std::floor(a[1] - node->angles[0]), std::floor(a[2])};
  Scr_ReturnVector(v);
  Scr_SetEntityFieldFromStack(index, SCR_CLASS_PATHNODE, field);
}

}  // namespace

const char* PathNode_TypeName(uint16_t type) { return type < NODE_TYPE_COUNT ? kTypeNames[type] : kTypeNames[0]; }

bool PathNode_IsJumpType(const pathnode* node) { return IsJumpTypeValue(node->type); }

// State is cleared before the checks, so null or rejected data leaves no graph and every index
// lookup returns null.
void PathNode_Init(PathData* data) {
  s_data = nullptr;
  s_spawned = 0;
  s_overflow = 0;
  s_arrays = {};
  if (!data) return;
  if (const char* bad = FindBadRecords(data)) {
    // The level cannot run on this graph; it is never walked.
    s_data = nullptr;
    Com_RaiseError(ERR_DROP, "path data %s: %s", data->name ? data->name : "?", bad);
    return;
  }
  s_data = data;
  // Needs the node count to have been checked, because it fills s_rowIndex, which has room for
  // PATH_NODE_MAX entries.
  CheckArrays(data);
  // Unresolved data holds the stored names: take them (again) for every later level start.
  if (!data->parentsResolved) {
    // Once resolved, the parent fields hold entity numbers. They are therefore copied only while
    // unresolved, and later starts on the same data use the earlier copy.
    for (uint32_t i = 0; i < data->nodeCount; ++i) s_parentNames[i] = data->nodes[i].parent;
    s_parentNamesOf = data;
  }
}

void PathNode_ResetAll() {
  if (!s_data) return;
  for (uint32_t i = 0; i < s_data->nodeCount; ++i) ResetNode(&s_data->nodes[i]);
}

// Spawning pairs by order: the nth call takes the nth record, so the map's node entities must
// spawn in the order the records were stored. Only calls beyond PATH_NODE_MAX count as overflow;
// those beyond nodeCount are ignored.
void PathNode_SpawnNode() {
  if (s_spawned >= PATH_NODE_MAX) {
    ++s_overflow;
    return;
  }
  if (!s_data || s_spawned >= static_cast<int32_t>(s_data->nodeCount)) return;
  const int32_t index = s_spawned;
  pathnode* node = &s_data->nodes[s_spawned++];
  PathNode_SetSpawnKeyFields(index);
  // Jump nodes keep three real angles. For the others angles[0] stays the yaw in degrees while
  // angles[1] and angles[2] become its cosine and sine: yaw 90 gives about 0 and 1. Readers of
  // angles must tell the two layouts apart by type.
  if (!IsJumpTypeValue(node->type)) {
    const float yaw = node->angles[0] * MATH_DEG2RAD;
    node->angles[1] = std::cos(yaw);
    node->angles[2] = std::sin(yaw);
  }
  if (node->type == NODE_TURRET) node->reserved104 = 0xffff;
  if (node->type >= NODE_COVER_UP_3D && node->type <= NODE_EXPOSED_3D) SetScriptAngles(index, node);
}

// Takes the records that follow the spawned ones, so it must run after the map's nodes.
// PathNode_GetZoneNode finds zones at the end of the array: with 100 nodes and 4 zones, zone 0 is
// node 96.
void PathNode_AddZoneNodes() {
  if (!s_data) return;
  for (uint32_t z = 0; z < s_data->zoneCount; ++z) {
    if (s_spawned >= PATH_NODE_MAX || s_spawned >= static_cast<int32_t>(s_data->nodeCount)) break;
    ResetNode(&s_data->nodes[s_spawned++]);
  }
}

void PathNode_ResolveParents() {
  if (!s_data) return;
  PathData* d = s_data;
  const bool haveNames = s_parentNamesOf == d;
  // Data resolved earlier whose names were not kept holds only entity numbers, and those cannot be
  // looked up as names.
  if (d->parentsResolved && !haveNames) return;
  for (uint32_t i = 0; i < d->nodeCount; ++i) {
    pathnode& node = d->nodes[i];
    if (d->version < 20) {
      node.parent = 0;
      continue;
    }
    const uint32_t name = haveNames ? s_parentNames[i] : node.parent;
    if (name == 0) {
      node.parent = 0;
      continue;
    }
    int32_t found = -1;
    // The lowest-numbered entity with the name wins. Entities must already have their targetname
    // when this runs.
    for (int32_t e = 0; e < level.numEntities && e < ENTITY_COUNT && found < 0; ++e)
      if (g_entities[e].targetname == name) found = e;
    if (found < 0) {
      const char* text = ScrStr_ToText(name);
      Com_RaiseError(ERR_FATAL, "Could not find parent %s", text ? text : "");
      return;
    }
    node.parent = static_cast<uint32_t>(found);
  }
  // A single node speaks for each tree: the first in the leaf reached by following the low
  // children. If that leaf is empty, parentEntity stays 0.
  for (uint32_t t = 0; t < d->parentTreeCount; ++t) {
    PathNodeParentTree& pt = d->parentTrees[t];
    pt.parentEntity = 0;
    const PathNodeTree* tree = pt.root;
    for (int32_t depth = 0; tree && tree->axis >= 0 && depth <= kMaxTreeDepth; ++depth) tree = tree->low;
    if (tree && tree->axis < 0 && tree->count > 0)
      pt.parentEntity = static_cast<uint16_t>(d->nodes[tree->nodeIndices[0]].parent & kParentEntityMask);
  }
  // Set last, because PathNode_GetParent and PathNode_IsParentEntity trust the parent numbers only
  // when this is set.
  d->parentsResolved = 1;
}

void AI_MapStart() {
  if (BG_BotsOrAgentsEnabled()) Bot_InitMapNodeData();
}

// Pairs, bad places and sight lines are released while the graph is still reachable, and the
// script objects while s_spawned still counts them. After that PathNode_FromIndex returns null.
void PathNode_LevelShutdown() {
  PathNode_ReconnectAllPairs();
  BadPlace_RemoveAll();
  AISightLines_Clear();
  for (int32_t i = 0; i < s_spawned; ++i) Scr_FreeEntityObject(i, SCR_CLASS_PATHNODE);
  s_spawned = 0;
  s_data = nullptr;
  s_arrays = {};
}

PathData* PathNode_GetData() { return s_data; }
int32_t PathNode_GetSpawnedCount() { return s_spawned; }
int32_t PathNode_GetOverflowCount() { return s_overflow; }

pathnode* PathNode_FromIndex(int32_t index) {
  if (!s_data || index < 0 || index >= s_spawned) return nullptr;
  return &s_data->nodes[index];
}

// Plain pointer arithmetic: the node must be non-null and belong to the loaded graph.
int32_t PathNode_GetIndex(const pathnode* node) { return static_cast<int32_t>(node - s_data->nodes); }

int32_t PathNode_ToNumber(const pathnode* node) { return node ? PathNode_GetIndex(node) + 1 : 0; }

// Numbers are one above the index: 1 is node 0 and s_spawned is the last live node.
pathnode* PathNode_FromNumber(int32_t number) {
  if (number == 0) return nullptr;
  if (number < 0 || number > s_spawned) {
    Com_RaiseError(ERR_DROP, "Path_LoadNode: node out of range (%i)", number);
    return nullptr;
  }
  return &s_data->nodes[number - 1];
}

gentity* PathNode_GetParent(const pathnode* node) {
  if (!s_data || !s_data->parentsResolved || s_data->version < 20) return nullptr;
  // Entity number 0 stands for no parent, matching what PathNode_ResolveParents stores for nodes
  // without a name.
  const uint32_t e = node->parent & kParentEntityMask;
  if (e == 0 || e >= static_cast<uint32_t>(ENTITY_COUNT)) return nullptr;
  return &g_entities[e];
}

void PathNode_LocalToWorld(const pathnode* node, float* p) {
  const gentity* parent = PathNode_GetParent(node);
  if (!parent) return;
  Axis3 axis;
  Math_AnglesToAxis(parent->world.angles, axis);
  // Built in a separate array because each output component reads all three inputs. With the
  // parent at (100, 0, 0) and axis[0] = (0, 1, 0), the local point (10, 0, 0) becomes (100, 10,
  // 0). Without a parent the point is left unchanged.
  float out[3];
  for (int32_t i = 0; i < 3; ++i)
    out[i] = parent->world.origin[i] + p[0] * axis[0][i] + p[1] * axis[1][i] + p[2] * axis[2][i];
  std::memcpy(p, out, sizeof(out));
}

void PathNode_WorldToLocal(const pathnode* node, float* p) {
  const gentity* parent = PathNode_GetParent(node);
  if (!parent) return;
  Axis3 axis;
  Math_AnglesToAxis(parent->world.angles, axis);
  // The offset is taken before p is overwritten. Projecting it on each axis undoes
  // PathNode_LocalToWorld, as the axes are perpendicular unit vectors.
  const float d[3] = {p[0] - parent->world.origin[0], p[1] - parent->world.origin[1], p[2] - parent->world.origin[2]};
  for (int32_t i = 0; i < 3; ++i) p[i] = d[0] * axis[i][0] + d[1] * axis[i][1] + d[2] * axis[i][2];
}

void PathNode_GetOrigin(const pathnode* node, float* out) {
  std::memcpy(out, node->origin, sizeof(node->origin));
  PathNode_LocalToWorld(node, out);
}

float PathNode_GetWorldYaw(const pathnode* node) {
  // Jump nodes have their yaw in angles[1], where other nodes store a cosine.
  const float yaw = PathNode_IsJumpType(node) ? node->angles[1] : node->angles[0];
  const gentity* parent = PathNode_GetParent(node);
  if (!parent) return yaw;
  const float x = yaw + parent->world.angles[1];
  // Wraps to -180 up to but not including 180: 170 + 30 = 200 becomes -160. A node without a
  // parent returns its stored yaw unwrapped.
  return x - 360.0f * std::floor(x / 360.0f + 0.5f);
}

void PathNode_GetForward2D(const pathnode* node, float* out) {
  if (PathNode_IsJumpType(node)) {
    float forward[3];
    Math_AnglesToVectors(node->angles, forward, nullptr, nullptr);
    // Flattens the direction and scales it back to unit length; a direction with no horizontal
    // part gives (0, 0) instead of dividing by zero.
    const float len = std::sqrt(forward[0] * forward[0] + forward[1] * forward[1]);
    out[0] = len > 0.0f ? forward[0] / len : 0.0f;
    out[1] = len > 0.0f ? forward[1] / len : 0.0f;
    return;
  }
  // The stored cosine and sine describe the yaw relative to the parent, so on a parented node they
  // have to be worked out again from the world yaw.
  if (PathNode_GetParent(node)) {
    const float yaw = PathNode_GetWorldYaw(node) * MATH_DEG2RAD;
    out[0] = std::cos(yaw);
    out[1] = std::sin(yaw);
    return;
  }
  out[0] = node->angles[1];
  out[1] = node->angles[2];
}

void PathNode_GetLocalAngles(const pathnode* node, float* out) {
  if (PathNode_IsJumpType(node)) {
    std::memcpy(out, node->angles, sizeof(node->angles));
    return;
  }
  // Returning node->angles here would pass the cosine and sine off as yaw and roll.
  out[0] = 0.0f;
  out[1] = node->angles[0];
  out[2] = 0.0f;
}

int32_t PathNode_GetAllowedStances(const pathnode* node) {
  // Bit 1 is stand, 2 crouch and 4 prone. The two flags shifted down by 2 line up with the first
  // two bits, so setting both gives 7 - 3 = 4, prone only.
  int32_t stances = 7 - static_cast<int32_t>((node->spawnflags & (PNF_DONT_STAND | PNF_DONT_CROUCH)) >> 2);
  if (node->spawnflags & PNF_DONT_PRONE) stances &= ~4;
  return stances;
}

bool PathNode_IsBeginNode(const pathnode* n) { return n->type == NODE_BEGIN || n->type == NODE_BEGIN_3D; }
bool PathNode_IsEndNode(const pathnode* n) { return n->type == NODE_END || n->type == NODE_END_3D; }
bool PathNode_IsBeginOrEndNode(const pathnode* n) { return PathNode_IsBeginNode(n) || PathNode_IsEndNode(n); }

bool PathNode_IsUpright(const pathnode* node) {
  float angles[3];
  PathNode_GetLocalAngles(node, angles);
  float up[3];
  Math_AnglesToVectors(angles, nullptr, nullptr, up);
  // Allows a tilt of about 31 degrees. Only jump nodes can fail, since the others have no pitch or
  // roll here, and the parent's tilt is not counted.
  return up[2] > 0.85f;
}

int32_t PathNode_GetTeamPathTime(const pathnode* node, int32_t team) { return node->teamPathTime[team == 1 ? 0 : 1]; }

void PathNode_SetTeamPathTime(pathnode* node, int32_t team, int32_t time) { node->teamPathTime[team == 1 ? 0 : 1] = time; }

bool PathNode_TestLinkedFlag2(const pathnode* node) {
  return node->activeLinkCount == 0 || (node->botFlags & 2) != 0;
}

// The mask has one bit per type value: types 29 and 30 together make PATH_TYPES_JUMP. The test
// against 32 keeps the shift defined for larger type values.
pathnode* PathNode_GetNodesByType(uint32_t typeMask) {
  for (int32_t i = 0; i < s_spawned; ++i)
    if (s_data->nodes[i].type < 32 && ((1u << s_data->nodes[i].type) & typeMask)) return &s_data->nodes[i];
  return nullptr;
}

// Continues the search in index order after the given node, so passing the previous result with
// the same mask visits each match once.
pathnode* PathNode_GetNextNodeByType(const pathnode* node, uint32_t typeMask) {
  for (int32_t i = PathNode_GetIndex(node) + 1; i < s_spawned; ++i)
    if (s_data->nodes[i].type < 32 && ((1u << s_data->nodes[i].type) & typeMask)) return &s_data->nodes[i];
  return nullptr;
}

bool PathNode_IsParentEntity(int32_t entityNumber) {
  if (!s_data || !s_data->parentsResolved) return false;
  for (uint32_t t = 0; t < s_data->parentTreeCount; ++t)
    if (s_data->parentTrees[t].parentEntity == entityNumber) return true;
  return false;
}

int32_t PathNode_GetZoneCount() { return s_data ? static_cast<int32_t>(s_data->zoneCount) : 0; }

// Assumes the zone nodes have been added and count among the spawned ones: 100 spawned with 4
// zones gives 96. The minimum keeps the result from going negative earlier on.
int32_t PathNode_GetOrdinaryCount() {
  return s_spawned - (s_data ? std::min<int32_t>(static_cast<int32_t>(s_data->zoneCount), s_spawned) : 0);
}

int32_t PathNode_GetZone(const pathnode* node) {
  // 255 is the answer for every node when the zone array is absent.
  return s_arrays.zones ? s_arrays.zones[PathNode_GetIndex(node)] : 255;
}

pathnode* PathNode_GetZoneNode(int32_t zone) {
  if (!s_data || zone < 0 || zone >= static_cast<int32_t>(s_data->zoneCount)) return nullptr;
  // Going through PathNode_FromIndex gives null until the zone node has been spawned.
  return PathNode_FromIndex(static_cast<int32_t>(s_data->nodeCount - s_data->zoneCount) + zone);
}

// The inverse of PathNode_GetZoneNode, without a range check: an ordinary node gives a negative
// number.
int32_t PathNode_GetZoneIndex(const pathnode* node) {
  return PathNode_GetIndex(node) - static_cast<int32_t>(s_data->nodeCount - s_data->zoneCount);
}

bool PathNode_ZoneNodeHasFlag8(int32_t zone) {
  const pathnode* node = PathNode_GetZoneNode(zone);
  return node && (node->spawnflags & 0x100) != 0;
}

// Clears bytes 128 to 175, the second range of ResetNode, so links and other run-time state
// survive. It follows the same layout and must change with it.
void PathNode_ClearSearchFields() {
  for (int32_t i = 0; i < s_spawned; ++i) std::memset(reinterpret_cast<uint8_t*>(&s_data->nodes[i]) + 128, 0, 48);
}

// Both parts of a node's link array are kept in this order, so changing it affects the code that
// moves links between them.
bool PathNode_CompareLinks(const pathlink& a, const pathlink& b) { return a.nodeNum < b.nodeNum; }

// The reference stays valid, but the views behind it change on init, recheck and shutdown, so
// pointers copied from it should not be kept across those.
const PathNodeArrays& PathNode_Arrays() { return s_arrays; }

void PathNode_RecheckArrays() {
  if (s_data) CheckArrays(s_data);
}
