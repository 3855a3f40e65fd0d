// The vehicle node table: nodes spawn from the map's "info_vehicle_node" entities, link into
// chains once the level has spawned, and serve as read-only script objects.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/error.h"
#include "core/math.h"
#include "core/strings.h"
#include "game/world/g_script_field_services.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_spawn.h"
#include "game/world/g_spawn_vars.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_object_helpers.h"
#include "script/scr_string.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "vehicles/veh_path.h"
#include "vehicles/veh_services.h"

// Records below g_vehicleNodeCount are in use. A node's position in the table is its identity:
// next, prev and notifyNode hold such indices, and script objects use the same number.
VehicleNode g_vehicleNodes[VEH_MAX_NODES];
int16_t g_vehicleNodeCount;

// The row number doubles as the script field id, and kFixedIds runs parallel to these rows, so a
// row can't be moved or inserted alone. Type and offset must agree with the member, because the
// accessors cast raw memory by them.
const VehicleNodeField g_vehicleNodeFields[VEH_NODE_FIELD_COUNT] = {
    {"targetname", SF_SCRIPT_STRING, offsetof(VehicleNode, targetname)},
    {"target", SF_SCRIPT_STRING, offsetof(VehicleNode, target)},
    {"script_linkname", SF_SCRIPT_STRING, offsetof(VehicleNode, script_linkname)},
    {"script_noteworthy", SF_SCRIPT_STRING, offsetof(VehicleNode, script_noteworthy)},
    {"origin", SF_VECTOR, offsetof(VehicleNode, origin)},
    {"angles", SF_VECTOR, offsetof(VehicleNode, angles)},
    {"speed", SF_FLOAT, offsetof(VehicleNode, speed)},
    {"lookahead", SF_FLOAT, offsetof(VehicleNode, lookahead)},
};

namespace {

// Marker for angles that the map left out. It is compared for exact equality, so it has to be
// written and tested as this same float.
constexpr float kNotGiven = 3.14159265358979f;
constexpr float kFromMph = 17.6f;

float Wrap(float a) { return Math_AngleDiff180(a, 0.0f); }

template <class T>
T* At(VehicleNode* node, uint32_t offset) {
  return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(node) + offset);
}

// Setting a field on a node object needs both the class's entity map and the key type table;
// before they exist, SetScriptKey drops the key silently.
bool NodeObjectsReady() {
  return g_scrClasses[SCR_CLASS_VEHICLENODE].entityMap != 0 && Scr_GetKeyTypeTable() != nullptr;
}

// Parses a key's text by the row's type; the types the table does not use are read too.
void ParseKey(VehicleNode* node, uint32_t type, uint32_t offset, const char* text) {
  switch (type) {
    case SF_SCRIPT_STRING: {
      uint32_t* slot = At<uint32_t>(node, offset);
      // A key given twice would otherwise leak the reference held by the first value.
      if (*slot) ScrStr_Release(*slot);
      *slot = G_NewString(text);
      break;
    }
    case SF_VECTOR: {
      float* v = At<float>(node, offset);
      // Zeroed first because sscanf leaves unread components alone: "10 20" gives 10, 20, 0.
      v[0] = v[1] = v[2] = 0.0f;
      std::sscanf(text, "%f %f %f", &v[0], &v[1], &v[2]);
      break;
    }
    case SF_FLOAT: *At<float>(node, offset) = static_cast<float>(std::atof(text)); break;
    case SF_INT: *At<int32_t>(node, offset) = std::atoi(text); break;
    case SF_SHORT: *At<int16_t>(node, offset) = static_cast<int16_t>(std::atoi(text)); break;
    case SF_BYTE: *At<uint8_t>(node, offset) = static_cast<uint8_t>(std::atoi(text)); break;
    // Three angles are read but only the middle one is kept, so "0 450 0" stores 90.
    case SF_YAW: {
      float a[3] = {0, 0, 0};
      std::sscanf(text, "%f %f %f", &a[0], &a[1], &a[2]);
      *At<float>(node, offset) = Math_AngleWrap360(a[1]);
      break;
    }
    default: break;
  }
}

// The compiled ids of the names that have one (entity texts give keys by them), 0 for names
// known only by their run-time id.
constexpr uint32_t kFixedIds[VEH_NODE_FIELD_COUNT] = {642, 640, 504, 506, 430, 47, 0, 0};
constexpr uint32_t kKeyClassname = 97;

// The last two rows, speed and lookahead, have no compiled id and take the one found for their
// name at run time.
uint32_t CanonicalOf(int32_t row) {
  return kFixedIds[row] ? kFixedIds[row] : ScrStr_Canonical(g_vehicleNodeFields[row].name);
}

// A key given by name has a run-time id; only such keys need the name table.
bool KeyIs(uint32_t key, uint32_t fixedId, const char* name) {
  // The test for a nonzero fixedId keeps a key of 0 from matching the rows whose entry is 0.
  if (fixedId && key == fixedId) return true;
  return key >= SCR_FIRST_RUNTIME_CANONICAL && key == ScrStr_Canonical(name);
}

const VehicleNodeField* FieldOfKey(uint32_t key) {
  for (int32_t row = 0; row < VEH_NODE_FIELD_COUNT; ++row)
    if (KeyIs(key, kFixedIds[row], g_vehicleNodeFields[row].name)) return &g_vehicleNodeFields[row];
  return nullptr;
}

// Other keys the key type table knows become script fields of the node's object.
void SetScriptKey(int32_t index, const SpawnVar& var) {
  if (!NodeObjectsReady()) return;
  int32_t type = 0;
  const uint32_t field = Scr_LookupFieldType(var.key, &type);
  if (!field) return;
  // The value is pushed on the script stack and Scr_SetEntityFieldFromStack then takes it from
  // there. A type without a case must therefore return before that call, having pushed nothing.
  switch (type) {
    case SCR_STRING: Scr_ReturnText(var.value); break;
    case SCR_VECTOR: {
      float v[3] = {0, 0, 0};
      std::sscanf(var.value, "%f %f %f", &v[0], &v[1], &v[2]);
      Scr_ReturnVector(v);
      break;
    }
    case SCR_FLOAT: Scr_ReturnFloat(static_cast<float>(std::atof(var.value))); break;
    case SCR_INTEGER: Scr_ReturnInt(std::atoi(var.value)); break;
    default: Scr_RaiseError(); return;
  }
  Scr_SetEntityFieldFromStack(index, SCR_CLASS_VEHICLENODE, field);
}

// A walk along prev (back) or next from x for the nearest node that has a value; the length
// walked is added into distance. -1 when there is none.
template <class Has>
int32_t Walk(int32_t x, bool back, float* distance, Has has) {
  // A link's length is stored on its earlier node. Going forward it is added before the step, from
  // the node being left; going back it is added after the step, from the node just reached.
  // Meeting x again ends a closed loop, and the step limit ends a loop that x only leads into,
  // such as x to B to C to B.
  const int32_t count = g_vehicleNodeCount;
  int32_t n = x;
  for (int32_t steps = 0; steps < count; ++steps) {
    if (!back) *distance += g_vehicleNodes[n].length;
    n = back ? g_vehicleNodes[n].prev : g_vehicleNodes[n].next;
    if (n < 0 || n == x) return -1;
    if (back) *distance += g_vehicleNodes[n].length;
    if (has(g_vehicleNodes[n])) return n;
  }
  return -1;
}

// Interpolates by distance between the nearest nodes with a value on both sides. With 100 found 30
// units back and 200 found 10 units ahead, the result is 100 + 100 * 30 / 40 = 175. With a value
// on one side only that value is copied, and with none the result is 0.
template <class Get, class Has>
float ResolveScalar(int32_t x, Get get, Has has) {
  float db = 0.0f, df = 0.0f;
  const int32_t b = Walk(x, true, &db, has);
  const int32_t f = Walk(x, false, &df, has);
  if (b < 0 && f < 0) return 0.0f;
  if (f < 0) return get(g_vehicleNodes[b]);
  if (b < 0) return get(g_vehicleNodes[f]);
  // Both neighbours lie at the same place, so there is no distance to divide by.
  if (db + df <= 0.0f) return 0.0f;
  const float back = get(g_vehicleNodes[b]), fwd = get(g_vehicleNodes[f]);
  return back + (fwd - back) * db / (db + df);
}

// A given speed of 0 counts as a value here, while the look-ahead below must be above 0 to count.
float VEH_ResolveNodeSpeed(int32_t x) {
  return ResolveScalar(
      x, [](const VehicleNode& v) { return v.speed; }, [](const VehicleNode& v) { return v.speed >= 0.0f; });
}

float VEH_ResolveNodeLookahead(int32_t x) {
  return ResolveScalar(
      x, [](const VehicleNode& v) { return v.lookahead; }, [](const VehicleNode& v) { return v.lookahead > 0.0f; });
}

// Works like ResolveScalar but turns the short way round: from 170 to -170 the difference wraps to
// 20, so halfway is 180 and not 0. The caller wraps the result. Plain nodes with a next link have
// taken their link's direction by then, so they serve as neighbours too.
void VEH_ResolveNodeAngles(int32_t x) {
  VehicleNode& node = g_vehicleNodes[x];
  float db = 0.0f, df = 0.0f;
  auto has = [](const VehicleNode& n) { return VEH_NodeAnglesGiven(&n); };
  const int32_t b = Walk(x, true, &db, has);
  const int32_t f = Walk(x, false, &df, has);
  if (b < 0 && f < 0) {
    Math_Vec3Set(node.angles, 0, 0, 0);
  } else if (b < 0 || f < 0) {
    Math_Vec3Copy(g_vehicleNodes[b < 0 ? f : b].angles, node.angles);
  } else if (db + df <= 0.0f) {
    Math_Vec3Set(node.angles, 0, 0, 0);
  } else {
    const float* back = g_vehicleNodes[b].angles;
    const float* fwd = g_vehicleNodes[f].angles;
    for (int32_t i = 0; i < 3; ++i) node.angles[i] = back[i] + Wrap(fwd[i] - back[i]) * db / (db + df);
  }
}

// Names are compared as string ids and the lowest index wins. A name of 0 matches nothing, which
// keeps unnamed nodes from linking to one another.
int32_t FindByName(uint32_t name, int32_t except) {
  if (!name) return -1;
  for (int32_t i = 0; i < g_vehicleNodeCount; ++i)
    if (i != except && g_vehicleNodes[i].targetname == name) return i;
  return -1;
}

}  // namespace

VehicleNode* VEH_GetNode(int32_t index) {
  return index >= 0 && index < g_vehicleNodeCount ? &g_vehicleNodes[index] : nullptr;
}

// Overwrites the string ids without releasing them, so a record that holds references must give
// them up first. The negative speed and look-ahead mean "not given" until linking fills them in.
void VEH_ResetNodeRecord(VehicleNode* node) {
  std::memset(node, 0, sizeof(*node));
  node->index = -1;
  node->speed = node->lookahead = -1.0f;
  Math_Vec3Set(node->angles, kNotGiven, kNotGiven, kNotGiven);
  node->next = node->prev = node->notifyNode = -1;
}

// One component that differs from the marker is enough to count as given.
bool VEH_NodeAnglesGiven(const VehicleNode* node) {
  return !(node->angles[0] == kNotGiven && node->angles[1] == kNotGiven && node->angles[2] == kNotGiven);
}

int32_t VEH_GetNodeCount() { return g_vehicleNodeCount; }

// Only the count is reset; strings and script objects are released by VEH_ShutdownNodes.
void VEH_InitNodes() { g_vehicleNodeCount = 0; }

void VEH_SpawnVehicleNode() {
  // Checked before the slot is taken, since an index of VEH_MAX_NODES would lie past the table.
  if (g_vehicleNodeCount >= VEH_MAX_NODES)
    Com_RaiseError(ERR_DROP, "\x1f" "ERROR: Hit max vehicle path node count [%d]\n", VEH_MAX_NODES);
  const int32_t index = g_vehicleNodeCount;
  VehicleNode* node = &g_vehicleNodes[index];
  VEH_ResetNodeRecord(node);
  node->index = static_cast<int16_t>(index);
  ++g_vehicleNodeCount;
  const char* classname = "";
  for (int32_t i = 0; i < g_spawnVars.count && i < MAX_SPAWN_VARS; ++i) {
    const SpawnVar& var = g_spawnVars.vars[i];
    if (!var.value) continue;
    // The classname is only remembered here and turned into flags after the loop, so the order of
    // the keys doesn't matter.
    if (KeyIs(var.key, kKeyClassname, "classname")) classname = var.value;
    if (const VehicleNodeField* f = FieldOfKey(var.key)) ParseKey(node, f->type, f->offset, var.value);
    else SetScriptKey(index, var);
  }
  if (I_MatchesPrefixWord(classname, "info_vehicle_node_rotate")) node->flags |= VEH_NODE_ROTATE;
  if (I_MatchesPrefixWord(classname, "info_vehicle_node_notify")) node->flags |= VEH_NODE_NOTIFY;
  if (!node->targetname)
    Com_RaiseError(ERR_DROP, "\x1f" "ERROR: Vehicle path node( %f, %f, %f ) found with no name\n", node->origin[0],
                   node->origin[1], node->origin[2]);
  // Converts a given speed only, so a speed of 10 is stored as 176 while the -1 of a missing one
  // stays as it is for linking to recognise.
  if (node->speed >= 0.0f) node->speed *= kFromMph;
}

// The passes depend on their order: links by name first, then notify nodes are taken out, then
// lengths and directions are measured over the final links, and only then are missing values
// interpolated over those lengths.
void VEH_LinkVehicleNodes() {
  const int32_t count = g_vehicleNodeCount;
  for (int32_t i = 0; i < count; ++i) {
    VehicleNode& n = g_vehicleNodes[i];
    n.next = n.prev = n.notifyNode = -1;
    if (n.target) {
      const int32_t next = FindByName(n.target, -1);
      // The first node with the name decides. When that is this node itself there is no next link,
      // even if a second node has the same name.
      n.next = static_cast<int16_t>(next == i ? -1 : next);
      // Remembered now, because the next pass replaces this link with the one beyond the notify
      // node.
      if (n.next >= 0 && (g_vehicleNodes[n.next].flags & VEH_NODE_NOTIFY)) n.notifyNode = n.next;
    }
    // Where several nodes target this one, prev is the one with the lowest index, so next and prev
    // needn't mirror each other where chains join.
    for (int32_t j = 0; j < count && n.targetname; ++j)
      if (j != i && g_vehicleNodes[j].target == n.targetname) {
        n.prev = static_cast<int16_t>(j);
        break;
      }
  }
  // Notify nodes leave the chain; the node before one remembers it.
  for (int32_t i = 0; i < count; ++i) {
    const VehicleNode& n = g_vehicleNodes[i];
    if (!(n.flags & VEH_NODE_NOTIFY)) continue;
    // For A, notify node X, B: A's next becomes B and B's prev becomes A, while A's notifyNode
    // still names X.
    if (n.prev >= 0) g_vehicleNodes[n.prev].next = n.next;
    if (n.next >= 0) g_vehicleNodes[n.next].prev = n.prev;
  }
  for (int32_t i = 0; i < count; ++i) {
    VehicleNode& n = g_vehicleNodes[i];
    if ((n.flags & VEH_NODE_NOTIFY) || n.next < 0) continue;
    float d[3];
    Math_Vec3Sub(g_vehicleNodes[n.next].origin, n.origin, d);
    // Two nodes at the same place give a length of 0, which the path cursor treats as the end of
    // the chain.
    n.length = Math_Vec3NormalizeTo(d, n.dir);
    // Plain nodes face along their link without roll, replacing angles from the map; rotate nodes
    // keep their own.
    if (!(n.flags & VEH_NODE_ROTATE)) {
      Math_VecToAngles(n.dir, n.angles);
      n.angles[2] = 0.0f;
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    VehicleNode& n = g_vehicleNodes[i];
    if ((n.flags & VEH_NODE_NOTIFY) && !VEH_NodeAnglesGiven(&n)) {
      Math_Vec3Set(n.angles, 0, 0, 0);
      continue;
    }
    // Runs in table order, so a value filled in for one node counts as given for the nodes after
    // it. A chain without a single speed resolves to 0, and the test below then cuts the link.
    if (n.speed < 0.0f) n.speed = VEH_ResolveNodeSpeed(i);
    if (n.lookahead < 0.0f) n.lookahead = VEH_ResolveNodeLookahead(i);
    if ((n.flags & VEH_NODE_ROTATE) && !VEH_NodeAnglesGiven(&n)) VEH_ResolveNodeAngles(i);
    for (float& a : n.angles) a = Wrap(a);
    // Only the map's chain ends get the least speed: a node that stops its chain keeps its 0,
    // so the vehicle slows to a stop on it.
    const bool chainEnd = n.next < 0;
    // Only the forward link is cut; the following node keeps its prev link to this one.
    if (n.speed <= 0.0f || n.lookahead <= 0.0f) n.next = -1;
    if (chainEnd) {
      if (!(n.speed > 0.0f)) n.speed = 1.0f;
      if (!(n.lookahead > 0.0f)) n.lookahead = 1.0f;
    }
  }
}

void VEH_StartNodes() { VEH_LinkVehicleNodes(); }

void VEH_ReleaseVehicleNodeObjects() {
  if (!g_scrClasses[SCR_CLASS_VEHICLENODE].entityMap) return;
  for (int32_t i = 0; i < g_vehicleNodeCount; ++i) Scr_FreeEntityObject(i, SCR_CLASS_VEHICLENODE);
}

// Objects go first and the count last, because both loops rely on the count. Clearing each string
// id after its release keeps it from being released again.
void VEH_ShutdownNodes() {
  VEH_ReleaseVehicleNodeObjects();
  for (int32_t i = 0; i < g_vehicleNodeCount; ++i) {
    VehicleNode& n = g_vehicleNodes[i];
    for (uint32_t* s : {&n.targetname, &n.target, &n.script_linkname, &n.script_noteworthy})
      if (*s) {
        ScrStr_Release(*s);
        *s = 0;
      }
  }
  g_vehicleNodeCount = 0;
}

// Registers the row number as the field id, the same number that VEH_ReadNodeField gets back.
void VEH_RegisterVehicleNodeFields() {
  for (int32_t row = 0; row < VEH_NODE_FIELD_COUNT; ++row)
    Scr_AddClassField(SOC_VEHICLENODE, ScrStr_FromTextUser1(g_vehicleNodeFields[row].name), CanonicalOf(row), row);
}

// The result is undefined unless both the node and the row exist, so a bad index yields undefined
// instead of reading outside the tables.
void VEH_ReadNodeField(int32_t index, int32_t row, ScrValue* out) {
  *out = Scr_MakeUndefined();
  const VehicleNode* node = VEH_GetNode(index);
  if (!node || row < 0 || row >= VEH_NODE_FIELD_COUNT) return;
  G_ScriptPushTypedField(node, g_vehicleNodeFields[row].type, g_vehicleNodeFields[row].offset, out);
}

// A missing argument, a value that is no entity object, an object of another class and an index
// past the count all raise a script error and give -1, so callers must be ready for -1.
int32_t VEH_ScriptArgVehicleNode(int32_t arg) {
  const ScrValue* v = arg < Scr_ArgCount() ? Scr_ArgValue(arg) : nullptr;
  if (v && v->type == SCR_OBJECT && Scr_GetObjectKind(v->u.objectValue) == SCR_KIND_ENTITY) {
    const uint32_t ref = Scr_ObjectToEntityRef(v->u.objectValue);
    // The reference packs the class in the high 16 bits and the index in the low 16: 0x00030005
    // would be entry 5 of class 3.
    const int32_t index = static_cast<int32_t>(ref & 0xffffu);
    if ((ref >> 16) == SCR_CLASS_VEHICLENODE && VEH_GetNode(index)) return index;
  }
  Scr_RaiseError();
  return -1;
}
