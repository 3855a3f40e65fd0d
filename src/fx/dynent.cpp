// Dynamic props: the type table, the 2D split trees, linking, model swaps, damage, physics
// objects, hinges and scripted launches. Runs on the client game's thread only.
#include "fx/dynent.h"

#include <cmath>
#include <cstring>

#include "anim/xmodel.h"
#include "anim/xmodel_static_trace.h"
#include "collision/cm_map.h"
#include "collision/cm_trace.h"
#include "core/threads.h"
#include "database/assets/models.h"
#include "physics/phys_object.h"
#include "physics/phys_preset.h"
#include "renderer/scene/r_fx_services.h"
#include "renderer/scene/r_primary_lights.h"

namespace {

// Keeps the level's dynamic props findable and carries them through model swaps, damage and
// launches. Definitions, poses and client state are parallel arrays of the collision map, so one
// index names a prop in each; tree t serves list t % 2. A swap or launch changes that state, then
// DynEnt_Relink turns model and pose into a world box and DynEnt_Link files the prop at a node
// whose contents mask covers all that is held at and below it. Linking does nothing until the tree
// has its nodes and entries.
constexpr DynEntTypeInfo kTypeInfo[DYNENT_TYPE_COUNT] = {
    {"invalid", 0, 0, 0, 0, 0},        {"clutter", 1, 0, 1, 0, 0},         {"destruct", 1, 0, 1, 1, 0},
    {"hinge", 1, 0, 1, 0, 0},          {"scriptableinst", 1, 0, 0, 1, 0},  {"scriptablephys", 1, 0, 1, 0, 1},
    {"linked", 1, 0, 0, 0, 0},         {"linked_noshadow", 1, 0, 0, 0, 0},
};

constexpr float kMinSplitExtent = 512.0f;
constexpr float kRadToDeg = 57.2957763671875f;
constexpr float kLaunchJitter = 3.0f;
constexpr float kExplosionStrength = 12500.0f;
constexpr float kLaunchSpeed = 1000.0f;

DynEntTree s_trees[DYNENT_TREE_COUNT];

DynEntColl* Entry(DynEntTree* tree, uint32_t index) { return &tree->entries[index]; }

uint32_t EntryContents(int32_t tree, uint32_t index) {
  const DynEntClient* client = DynEnt_GetClient(tree % DYNENT_LIST_COUNT, index);
  return client ? client->contents : 0;
}

// Keeps a node's list in ascending index order. Links hold index + 1 so that 0 can end the list:
// with props 2 and 7 held as 3 and 8, inserting 4 stops at 8 and stores 5 before it.
void InsertSorted(DynEntTree* tree, uint16_t node, uint32_t index) {
  uint16_t* link = &tree->nodes[node].firstEntry;
  while (*link && *link - 1u < index) link = &Entry(tree, *link - 1u)->next;
  Entry(tree, index)->next = *link;
  *link = static_cast<uint16_t>(index + 1);
  Entry(tree, index)->node = node;
}

// Leaves the entry's node field as it was; the caller must clear it or insert the entry elsewhere.
void RemoveFromNode(DynEntTree* tree, uint16_t node, uint32_t index) {
  uint16_t* link = &tree->nodes[node].firstEntry;
  while (*link && *link - 1u != index) link = &Entry(tree, *link - 1u)->next;
  if (*link) *link = Entry(tree, index)->next;
  Entry(tree, index)->next = 0;
}

// Takes a node off the free list and splits the region in the middle of its longer side, y on a
// tie. Returns 0, the null node, when that side is 512 or less or no node is free. The caller sets
// the parent.
uint16_t AllocNode(DynEntTree* tree, const float* mins, const float* maxs) {
  const float ex = maxs[0] - mins[0];
  const float ey = maxs[1] - mins[1];
  const uint16_t axis = ey >= ex ? 1 : 0;
  if ((axis ? ey : ex) <= kMinSplitExtent) return 0;
  const uint16_t n = tree->freeHead;
  if (!n || n >= tree->nodeCount) return 0;
  DynEntTreeNode* node = &tree->nodes[n];
  // On a free node, parent is the next free one, so it must be read before the record is cleared.
  tree->freeHead = node->parent;
  std::memset(static_cast<void*>(node), 0, sizeof(*node));
  node->axis = axis;
  node->split = (mins[axis] + maxs[axis]) * 0.5f;
  return n;
}

// Moves the props of node n that lie wholly on one side of its split one level down, creating a
// child when needed. Props that touch or straddle the split stay.
void PushDown(DynEntTree* tree, int32_t treeIndex, uint16_t n, const float* mins, const float* maxs) {
  DynEntTreeNode* node = &tree->nodes[n];
  if (node->axis > 1) return;
  const uint16_t a = node->axis;
  for (uint16_t link = node->firstEntry; link;) {
    const uint32_t e = link - 1u;
    DynEntColl* entry = Entry(tree, e);
    // Read the next link first: moving the entry rewrites its next field.
    link = entry->next;
    uint16_t* slot;
    if (node->split < entry->mins[a])
      slot = &node->upper;
    else if (node->split > entry->maxs[a])
      slot = &node->lower;
    else
      continue;
    if (!*slot) {
      const uint16_t child = AllocNode(tree, mins, maxs);
      // Without a child the prop simply stays in n, which is still a correct place, only a coarser
      // one.
      if (!child) continue;
      node = &tree->nodes[n];  // the same storage; reread after the allocation
      *slot = child;
      tree->nodes[child].parent = n;
    }
    const uint16_t child = *slot;
    RemoveFromNode(tree, n, e);
    InsertSorted(tree, child, e);
    tree->nodes[child].contents |= EntryContents(treeIndex, e);
  }
}

// DynEnt_Count is 0 when a record array is missing, so this check also guards the getters against
// null arrays.
bool ValidIndex(int32_t list, uint32_t index) { return list >= 0 && list < DYNENT_LIST_COUNT && index < DynEnt_Count(list); }

void QuatConjugate(const float* q, float* out) { out[0] = -q[0], out[1] = -q[1], out[2] = -q[2], out[3] = q[3]; }

// Hamilton product a * b of (x, y, z, w) quaternions.
void QuatMultiply(const float* a, const float* b, float* out) {
  // Built in a local so that out may be the same array as a or b.
  float r[4];
  r[0] = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
  r[1] = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
  r[2] = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
  r[3] = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
  std::memcpy(out, r, sizeof(r));
}

// Maps 0 to -1 and COM_RAND_MAX to 1.
float RandomUnit() { return static_cast<float>(Com_Rand()) / static_cast<float>(COM_RAND_MAX) * 2.0f - 1.0f; }

}  // namespace

// An out-of-range type gets row 0, so the result is never null and callers read it unchecked.
const DynEntTypeInfo* DynEnt_GetTypeInfo(uint32_t type) { return &kTypeInfo[type < DYNENT_TYPE_COUNT ? type : 0]; }

bool DynEnt_AnyTypeBlocksTraces() {
  static constexpr bool kAny = [] {
    for (const DynEntTypeInfo& info : kTypeInfo)
      if (info.blocksTraces) return true;
    return false;
  }();
  return kAny;
}

DynEntTree* DynEnt_GetTree(int32_t tree) { return tree >= 0 && tree < DYNENT_TREE_COUNT ? &s_trees[tree] : nullptr; }

DynEntTreeNode* DynEnt_GetNode(int32_t tree, uint16_t node) {
  DynEntTree* t = DynEnt_GetTree(tree);
  return t && t->nodes && node < t->nodeCount ? &t->nodes[node] : nullptr;
}

bool DynEnt_TreeReady(int32_t tree) {
  const DynEntTree* t = DynEnt_GetTree(tree);
  return t && t->nodes && t->nodeCount > 1 && t->entries && DynEnt_Count(tree % DYNENT_LIST_COUNT) > 0;
}

// Gives 0 unless the definitions, poses and clients are all present, so a loop up to this count
// gets non-null records from the getters.
uint32_t DynEnt_Count(int32_t list) {
  if (list < 0 || list >= DYNENT_LIST_COUNT) return 0;
  const ClipMap& map = cm();
  if (!map.dynEntDefs[list] || !map.dynEntPoses[list] || !map.dynEntClients[list]) return 0;
  return map.dynEntCount[list];
}

DynEntDef* DynEnt_GetDef(int32_t list, uint32_t index) { return ValidIndex(list, index) ? &cm().dynEntDefs[list][index] : nullptr; }
DynEntPose* DynEnt_GetPose(int32_t list, uint32_t index) {
  return ValidIndex(list, index) ? &cm().dynEntPoses[list][index] : nullptr;
}
DynEntClient* DynEnt_GetClient(int32_t list, uint32_t index) {
  return ValidIndex(list, index) ? &cm().dynEntClients[list][index] : nullptr;
}

// Node storage stays with the caller and must outlast the tree. The list's records should be in
// place beforehand: with a count of 0 the entries stay null and DynEnt_TreeReady stays false.
void DynEnt_BuildTree(int32_t tree, const float* centre, const float* halfSize, DynEntTreeNode* nodes,
                      uint16_t nodeCount) {
  DynEntTree* t = DynEnt_GetTree(tree);
  if (!t || nodeCount < 2) return;
  std::memset(static_cast<void*>(t), 0, sizeof(*t));
  std::memcpy(t->centre, centre, sizeof(t->centre));
  std::memcpy(t->halfSize, halfSize, sizeof(t->halfSize));
  std::memset(static_cast<void*>(nodes), 0, sizeof(DynEntTreeNode) * nodeCount);
  t->nodes = nodes;
  t->nodeCount = nodeCount;
  const float mins[2] = {centre[0] - halfSize[0], centre[1] - halfSize[1]};
  const float maxs[2] = {centre[0] + halfSize[0], centre[1] + halfSize[1]};
  nodes[1].axis = maxs[1] - mins[1] >= maxs[0] - mins[0] ? 1 : 0;
  nodes[1].split = (mins[nodes[1].axis] + maxs[nodes[1].axis]) * 0.5f;
  // Chains the spare nodes through parent: with 5 nodes, 2 leads to 3, 3 to 4, and 4 ends the list
  // with 0.
  for (uint16_t n = 2; n < nodeCount; ++n) nodes[n].parent = n + 1 < nodeCount ? static_cast<uint16_t>(n + 1) : 0;
  t->freeHead = nodeCount > 2 ? 2 : 0;
  const int32_t list = tree % DYNENT_LIST_COUNT;
  // Only trees 0 and 1 get entries here. Clearing them sets each node to 0, which marks every prop
  // as not linked.
  if (tree < DYNENT_LIST_COUNT && DynEnt_Count(list)) {
    t->entries = cm().dynEntColls[list];
    if (t->entries) std::memset(static_cast<void*>(t->entries), 0, sizeof(DynEntColl) * DynEnt_Count(list));
  }
}

void DynEnt_ResetTrees() { std::memset(static_cast<void*>(s_trees), 0, sizeof(s_trees)); }

// Walks down from the root to the deepest existing node that holds the box on one side of each
// split above it, and adds the prop's contents to each mask on the way. Also serves props that are
// linked already and have moved.
void DynEnt_Link(int32_t treeIndex, uint32_t index, const float* mins, const float* maxs) {
  DynEntTree* tree = DynEnt_GetTree(treeIndex);
  const int32_t list = treeIndex % DYNENT_LIST_COUNT;
  DynEntClient* client = DynEnt_GetClient(list, index);
  const DynEntDef* def = DynEnt_GetDef(list, index);
  if (!tree || !DynEnt_TreeReady(treeIndex) || !client || !def) return;
  const uint32_t c = client->contents;
  if (c == 0 && (def->type == DYNENT_TYPE_LINKED || def->type == DYNENT_TYPE_LINKED_NOSHADOW)) return;
  DynEntColl* entry = Entry(tree, index);
  for (int32_t attempt = 0; attempt < 2; ++attempt) {
    float rmin[2] = {tree->centre[0] - tree->halfSize[0], tree->centre[1] - tree->halfSize[1]};
    float rmax[2] = {tree->centre[0] + tree->halfSize[0], tree->centre[1] + tree->halfSize[1]};
    uint16_t n = 1;
    for (;;) {
      DynEntTreeNode* node = &tree->nodes[n];
      node->contents |= c;
      if (node->axis > 1) break;
      const uint16_t a = node->axis;
      uint16_t child;
      // The tests are strict: with a split at 100, a box from 100 to 150 stays here, while one
      // from 101 to 150 goes to the upper side.
      if (node->split < mins[a]) {
        rmin[a] = node->split;
        child = node->upper;
      } else if (node->split > maxs[a]) {
        rmax[a] = node->split;
        child = node->lower;
      } else {
        // Already at the right node, so only the stored box needs refreshing.
        if (entry->node == n) {
          entry->mins[0] = mins[0], entry->mins[1] = mins[1], entry->maxs[0] = maxs[0], entry->maxs[1] = maxs[1];
          client->flags |= DYNENT_LINKED;
          return;
        }
        break;
      }
      if (!child) break;
      n = child;
    }
    // The prop sits at another node. Unlinking may free nodes on the path just walked and rebuild
    // their masks, so the walk starts over; the entry's node is then 0, and the second pass
    // inserts it.
    if (entry->node && entry->node != n) {
      DynEnt_Unlink(treeIndex, index);
      continue;
    }
    if (!entry->node) InsertSorted(tree, n, index);
    entry->mins[0] = mins[0], entry->mins[1] = mins[1], entry->maxs[0] = maxs[0], entry->maxs[1] = maxs[1];
    // Must follow the box update, since PushDown sorts by the stored boxes, this prop's included.
    PushDown(tree, treeIndex, n, rmin, rmax);
    client->flags |= DYNENT_LINKED;
    return;
  }
}

// Takes the prop out of its node, returns nodes left empty to the free list, then rebuilds the
// masks above. A prop that is not linked is left alone.
void DynEnt_Unlink(int32_t treeIndex, uint32_t index) {
  DynEntTree* tree = DynEnt_GetTree(treeIndex);
  DynEntClient* client = DynEnt_GetClient(treeIndex % DYNENT_LIST_COUNT, index);
  if (!tree || !DynEnt_TreeReady(treeIndex) || !client) return;
  DynEntColl* entry = Entry(tree, index);
  uint16_t n = entry->node;
  if (!n || n >= tree->nodeCount) return;
  RemoveFromNode(tree, n, index);
  entry->node = 0;
  for (;;) {
    DynEntTreeNode* node = &tree->nodes[n];
    if (node->firstEntry || node->upper || node->lower) break;
    node->contents = 0;
    const uint16_t parent = node->parent;
    // The root has parent 0 and so is never freed, even when empty.
    if (!parent) break;
    node->parent = tree->freeHead;
    tree->freeHead = n;
    DynEntTreeNode* up = &tree->nodes[parent];
    if (up->upper == n) up->upper = 0;
    if (up->lower == n) up->lower = 0;
    n = parent;
  }
  // Linking only adds bits, so the masks are rebuilt here from what remains. Going from n up to
  // the root lets each node read children that are already up to date.
  for (uint16_t m = n; m; m = tree->nodes[m].parent) {
    DynEntTreeNode* node = &tree->nodes[m];
    uint32_t contents = 0;
    if (node->upper) contents |= tree->nodes[node->upper].contents;
    if (node->lower) contents |= tree->nodes[node->lower].contents;
    for (uint16_t link = node->firstEntry; link; link = Entry(tree, link - 1u)->next)
      contents |= EntryContents(treeIndex, link - 1u);
    node->contents = contents;
  }
  client->flags &= static_cast<uint16_t>(~DYNENT_LINKED);
}

// Call after a change of model or pose: it refreshes the radius, the tree link and the
// primary-light link from both. It handles list 0 only and does nothing without a model.
void DynEnt_Relink(uint32_t index) {
  DynEntPose* pose = DynEnt_GetPose(0, index);
  DynEntClient* client = DynEnt_GetClient(0, index);
  if (!pose || !client || !client->model) return;
  pose->radius = XModel_GetRadius(client->model);
  Bounds bounds;
  XModel_GetBounds(client->model, &bounds);
  Axis3 axis;
  Math_QuatToAxis(pose->quat, axis);
  float centre[3], half[3];
  Math_AxisLocalToWorld(bounds.midPoint, axis, centre);
  Math_Vec3Add(pose->origin, centre, centre);
  // Adding the absolute axis parts gives the smallest upright box around the turned one: half
  // sizes 10, 4, 2 turned 90 degrees about z become 4, 10, 2.
  for (int32_t i = 0; i < 3; ++i)
    half[i] = std::fabs(axis[0][i]) * bounds.halfSize[0] + std::fabs(axis[1][i]) * bounds.halfSize[1] +
              std::fabs(axis[2][i]) * bounds.halfSize[2];
  const float mins[2] = {centre[0] - half[0], centre[1] - half[1]};
  const float maxs[2] = {centre[0] + half[0], centre[1] + half[1]};
  DynEnt_Link(0, index, mins, maxs);
  const float box[6] = {centre[0], centre[1], centre[2], half[0], half[1], half[2]};
  R_LinkDynEntToPrimaryLights(index, 0, box);
}

void DynEnt_SetModel(int32_t, uint32_t index, const XModel* model) {
  const DynEntDef* def = DynEnt_GetDef(0, index);
  DynEntClient* client = DynEnt_GetClient(0, index);
  // Physics-driven types keep their model; the swap is refused without a sign to the caller.
  if (!def || !client || !model || DynEnt_GetTypeInfo(def->type)->physicsDriven) return;
  const uint32_t contents = static_cast<uint32_t>(XModel_GetContents(model));
  // Unlink on a change of contents, because linking again at the same node would add the new bits
  // but leave the old ones in the masks. With equal contents, DynEnt_Relink moves the prop by
  // itself.
  if (contents != client->contents) {
    DynEnt_Unlink(0, index);
    R_UnlinkDynEntFromPrimaryLights(index, 0);
    client->contents = contents;
  }
  client->model = model;
  DynEnt_Relink(index);
}

void DynEnt_Damage(int32_t, uint32_t index, int32_t, int32_t list, const float*, const float*, int32_t damage,
                   int32_t) {
  const DynEntDef* def = DynEnt_GetDef(list, index);
  DynEntClient* client = DynEnt_GetClient(list, index);
  if (!def || !client) return;
  // A scriptable instance takes its damage through the scriptable code, which has no hook here.
  if (def->type == DYNENT_TYPE_SCRIPTABLEINST) return;
  // Health 100 with damage 30 leaves 70; damage equal to the health already destroys the prop.
  if (damage < client->health) {
    client->health = static_cast<uint16_t>(client->health - damage);
    return;
  }
  client->flags &= static_cast<uint16_t>(~(DYNENT_ACTIVE | DYNENT_LAUNCHED));
  client->health = 0;
  if (client->physObject) {
    Phys_DestroyObject(PHYSICS_WORLD_DYNAMIC, client->physObject);
    // Cleared so that a later hit, which at health 0 comes through here again, does not destroy
    // the body twice.
    client->physObject = nullptr;
  } else if (client->hinge) {
    DynEnt_FreeHinge(client->hinge);
    client->hinge = nullptr;
  }
  DynEnt_Unlink(list, index);
  R_UnlinkDynEntFromPrimaryLights(index, list);
}

// The caller owns the body and must check for null. A body can also come back without geometry,
// since the result of DynEnt_AddPhysGeometry is not passed on.
PhysBody* DynEnt_CreatePhysObject(const DynEntDef* def, const DynEntPose* pose) {
  PhysPresetValues values;
  Phys_GetPresetValues(def->physPreset, &values);
  const PhysObjectParams params = {def->physPreset ? def->physPreset->name : "dynent", 0, values.mass, values.bounce,
                                   values.friction};
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  PhysBody* body = Phys_CreateObject(PHYSICS_WORLD_DYNAMIC, pose->origin, pose->quat, zero, &params);
  if (body) DynEnt_AddPhysGeometry(def, body, 0);
  return body;
}

// Uses the first shape available: the model's collision map, then the physics brush model, then a
// cylinder or box around the bounds of the model or inline brush model. Returns 1 when a shape was
// requested, 0 when there was none.
int32_t DynEnt_AddPhysGeometry(const DynEntDef* def, PhysBody* body, int32_t flag) {
  const bool keep = flag != 0;
  if (def->model && def->model->physCollmap) {
    Phys_AddCollmapGeom(PHYSICS_WORLD_DYNAMIC, body, def->model->physCollmap, 1.0f, keep);
    return 1;
  }
  if (def->physBrushModel) {
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    Phys_AddBrushModelGeom(PHYSICS_WORLD_DYNAMIC, body, static_cast<uint16_t>(def->physBrushModel), def->massCentre,
                           zero, zero, keep);
    return 1;
  }
  Bounds bounds;
  if (def->model) {
    XModel_GetBounds(def->model, &bounds);
  } else {
    // A definition naming a brush model the map lacks gets no geometry.
    if (!CM_IsInlineModelIndexValid(def->brushModel)) return 0;
    CM_GetInlineModelBounds(def->brushModel, &bounds);
  }
  PhysPresetValues values;
  Phys_GetPresetValues(def->physPreset, &values);
  if (values.roundShape)
    Phys_AddCylinderGeomFromBounds(PHYSICS_WORLD_DYNAMIC, body, bounds.midPoint, bounds.halfSize, keep);
  else
    Phys_AddBoxGeom(PHYSICS_WORLD_DYNAMIC, body, bounds.midPoint, bounds.halfSize, keep);
  return 1;
}

// Recovers the hinge's present angle by comparing the pose with the definition's rest orientation,
// then allocates a hinge with that angle and the rest centre of mass relative to the pivot.
void DynEnt_StartHinge(const DynEntDef* def, const DynEntPose* pose, DynEntClient* client) {
  if (!def->hinge) return;
  const DynEntHingeDefRecord* hinge = def->hinge;
  float conj[4], r[4];
  QuatConjugate(def->quat, conj);
  QuatMultiply(pose->quat, conj, r);
  // Rounding can push w slightly past 1, where acos would give NaN.
  const float w = r[3] < -1.0f ? -1.0f : (r[3] > 1.0f ? 1.0f : r[3]);
  float angle = 2.0f * std::acos(w) * kRadToDeg;
  // acos carries no direction; the rotation's vector part does. Pointing against the hinge axis
  // means a negative turn.
  if (r[0] * hinge->hinge.axis[0] + r[1] * hinge->hinge.axis[1] + r[2] * hinge->hinge.axis[2] < 0.0f) angle = -angle;
  // A bounded number of turns: the angle of a unit quaternion is within one turn of the range.
  for (int32_t i = 0; i < 4 && angle > hinge->maxAngle + 1.0f; ++i) angle -= 360.0f;
  // Together the loops pick the equivalent angle near the limits: with limits -90 and 90, 300
  // becomes -60. The one-degree slack leaves 90.5 alone instead of wrapping it to -269.5.
  for (int32_t i = 0; i < 4 && angle < hinge->minAngle - 1.0f; ++i) angle += 360.0f;
  float local[3];
  if (def->model && def->model->physCollmap) {
    PhysInertiaRecord inertia;
    Phys_GetCollmapInertia(def->model->physCollmap, &inertia);
    Math_Vec3Copy(inertia.centre, local);
  } else if (def->model) {
    Bounds bounds;
    XModel_GetBounds(def->model, &bounds);
    Math_Vec3Copy(bounds.midPoint, local);
  } else {
    Math_Vec3Copy(def->massCentre, local);
  }
  float world[3];
  Math_QuatRotatePoint(def->quat, local, world);
  float massPoint[3];
  // Uses the rest pose, not the current one, because the angle passed below already carries the
  // turn since then.
  for (int32_t i = 0; i < 3; ++i) massPoint[i] = world[i] + def->origin[i] - hinge->hinge.pivot[i];
  client->hinge = DynEnt_AllocHinge(&hinge->hinge, def->physPreset, massPoint, angle);
}

// Launches the first inactive scripted-physics prop in list 0 whose definition has this model, one
// per call. When none is left, nothing happens.
void DynEnt_LaunchScriptablePhys(int32_t, const XModel* model, const float* position, const Axis3 axis,
                                 const float* direction, float scale, bool explosive) {
  const uint32_t count = DynEnt_Count(0);
  for (uint32_t i = 0; i < count; ++i) {
    const DynEntDef* def = DynEnt_GetDef(0, i);
    DynEntClient* client = DynEnt_GetClient(0, i);
    if (def->type != DYNENT_TYPE_SCRIPTABLEPHYS || (client->flags & DYNENT_ACTIVE) || def->model != model) continue;
    client->flags |= DYNENT_ACTIVE | DYNENT_LAUNCHED;
    DynEntPose* pose = DynEnt_GetPose(0, i);
    Math_Vec3Copy(position, pose->origin);
    Math_AxisToQuat(axis, pose->quat);
    // The pose must be complete by now: both the relink and the new body start from it.
    DynEnt_Relink(i);
    client->physObject = DynEnt_CreatePhysObject(def, pose);
    if (!client->physObject) return;
    PhysPresetValues values;
    Phys_GetPresetValues(def->physPreset, &values);
    // Held from reading the position to applying the push, so both act on the same state of the
    // body.
    Sys_EnterCritSect(CRITSECT_PHYSICS);
    if (explosive) {
      float at[3];
      Phys_GetObjectPosition(client->physObject, at);
      // Shifts the point of the push by up to 3 units either way on each axis, so that equal
      // launches do not tumble alike.
      for (float& c : at) c += RandomUnit() * kLaunchJitter;
      float impulse[3];
      // With scale 1 and a preset force scale of 2, the impulse is direction times 25000.
      Math_Vec3Scale(direction, scale * values.explosiveForceScale * kExplosionStrength, impulse);
      Phys_ApplyImpulse(PHYSICS_WORLD_DYNAMIC, client->physObject, at, impulse);
    } else {
      Phys_ApplyBulletImpact(PHYSICS_WORLD_DYNAMIC, client->physObject, pose->origin, direction, kLaunchSpeed,
                             scale * values.bulletForceScale);
    }
    Sys_LeaveCritSect(CRITSECT_PHYSICS);
    return;
  }
}
