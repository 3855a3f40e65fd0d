#pragma once
// Dynamic props of the level: their records beside the collision map, the type table, the 2D
// split trees that index them, and the operations that move, swap, damage and launch them.
#include <cstddef>
#include <cstdint>

#include "core/math.h"
#include "fx/dynent_hinge.h"

struct XModel;
struct PhysPreset;
struct PhysBody;
struct FxEffectDef;

enum DynEntType : uint32_t {
  DYNENT_TYPE_INVALID = 0,
  DYNENT_TYPE_CLUTTER = 1,
  DYNENT_TYPE_DESTRUCT = 2,
  DYNENT_TYPE_HINGE = 3,
  DYNENT_TYPE_SCRIPTABLEINST = 4,
  DYNENT_TYPE_SCRIPTABLEPHYS = 5,
  DYNENT_TYPE_LINKED = 6,
  DYNENT_TYPE_LINKED_NOSHADOW = 7,
  DYNENT_TYPE_COUNT = 8,
};

struct DynEntTypeInfo {
  const char* name;
  uint8_t valid;
  uint8_t blocksTraces;
  uint8_t physicsDriven;
  uint8_t damageable;
  uint8_t scriptedPhysics;
};

// The stream places these records on 4-byte boundaries only: their declared alignment is 4,
// so that every access through them is well defined.
#pragma pack(push, 4)

// A hinge definition: what the hinge records read, then its limits and further parameters.
struct DynEntHingeDefRecord {
  DynEntHingeDef hinge;  // pivot, axis
  float minAngle;
  float maxAngle;
  float params[3];
};
static_assert(sizeof(DynEntHingeDefRecord) == 44, "dynent hinge definition");

struct DynEntDef {
  uint32_t type;  // DynEntType
  float quat[4];
  float origin[3];
  const XModel* model;
  uint16_t brushModel;  // list 1: the inline model traces clip against
  int16_t physBrushModel;  // 0: none
  uint16_t scriptableIndex;
  uint8_t pad46[2];
  const FxEffectDef* destroyFx;
  const PhysPreset* physPreset;
  const DynEntHingeDefRecord* hinge;
  const void* data72;  // a 28-byte record the operations here do not read
  float massCentre[3];
  uint32_t contents;
  uint8_t data96[24];
};
static_assert(sizeof(DynEntDef) == 120, "dynent definition");
static_assert(offsetof(DynEntDef, model) == 32 && offsetof(DynEntDef, destroyFx) == 48 &&
                  offsetof(DynEntDef, physPreset) == 56 && offsetof(DynEntDef, hinge) == 64 &&
                  offsetof(DynEntDef, data72) == 72,
              "dynent definition fields");

struct DynEntPose {
  float quat[4];
  float origin[3];
  float radius;
};
static_assert(sizeof(DynEntPose) == 32, "dynent pose");

// DynEntClient::flags
constexpr uint16_t DYNENT_ACTIVE = 0x1;
constexpr uint16_t DYNENT_LAUNCHED = 0x2;
constexpr uint16_t DYNENT_LINKED = 0x4;

struct DynEntClient {
  PhysBody* physObject;
  uint16_t flags;
  uint16_t health;
  uint8_t pad12[4];
  DynEntHinge* hinge;
  const XModel* model;
  uint32_t contents;
  uint8_t pad36[4];
};
static_assert(sizeof(DynEntClient) == 40, "dynent client state");

struct DynEntColl {
  uint16_t node;  // 0: not linked
  uint16_t next;  // 1 + the next dynent of the node's list, 0 at the end
  float mins[2];
  float maxs[2];
};
static_assert(sizeof(DynEntColl) == 20, "dynent tree entry");

#pragma pack(pop)

struct DynEntTreeNode {
  float split;
  uint16_t axis;  // 0 x, 1 y, 2 a split 2D queries cannot use
  uint16_t parent;  // the next free node while on the free list
  uint16_t upper;
  uint16_t lower;
  uint32_t contents;
  uint16_t firstEntry;  // 1 + the first dynent held, 0 none
};

constexpr int32_t DYNENT_TREE_COUNT = 4;
constexpr int32_t DYNENT_LIST_COUNT = 2;

struct DynEntTree {
  float centre[3];
  float halfSize[3];
  uint16_t freeHead;
  DynEntTreeNode* nodes;  // 0 is the null node, 1 the root
  uint16_t nodeCount;
  DynEntColl* entries;  // tree 0 and 1: the collision map's arrays
};

const DynEntTypeInfo* DynEnt_GetTypeInfo(uint32_t type);
// Whether any row of the type table clips traces; with none, a trace through the trees can stop
// at nothing and need not walk them.
bool DynEnt_AnyTypeBlocksTraces();
DynEntTree* DynEnt_GetTree(int32_t tree);
DynEntTreeNode* DynEnt_GetNode(int32_t tree, uint16_t node);
// Whether the list has records and its tree was built.
bool DynEnt_TreeReady(int32_t tree);
uint32_t DynEnt_Count(int32_t list);
DynEntDef* DynEnt_GetDef(int32_t list, uint32_t index);
DynEntPose* DynEnt_GetPose(int32_t list, uint32_t index);
DynEntClient* DynEnt_GetClient(int32_t list, uint32_t index);

// Builds an empty tree over a region with the given node storage (node 1 the root, the rest
// free); the collision map's entries of the tree's list are cleared. What a level loader does.
void DynEnt_BuildTree(int32_t tree, const float* centre, const float* halfSize, DynEntTreeNode* nodes,
                      uint16_t nodeCount);
void DynEnt_ResetTrees();

void DynEnt_Link(int32_t tree, uint32_t index, const float* mins, const float* maxs);
void DynEnt_Unlink(int32_t tree, uint32_t index);
void DynEnt_Relink(uint32_t index);
void DynEnt_SetModel(int32_t localClient, uint32_t index, const XModel* model);
void DynEnt_Damage(int32_t localClient, uint32_t index, int32_t source, int32_t list, const float* point,
                   const float* direction, int32_t damage, int32_t kind);
PhysBody* DynEnt_CreatePhysObject(const DynEntDef* def, const DynEntPose* pose);
int32_t DynEnt_AddPhysGeometry(const DynEntDef* def, PhysBody* body, int32_t flag);
void DynEnt_StartHinge(const DynEntDef* def, const DynEntPose* pose, DynEntClient* client);
void DynEnt_LaunchScriptablePhys(int32_t localClient, const XModel* model, const float* position, const Axis3 axis,
                                 const float* direction, float scale, bool explosive);
