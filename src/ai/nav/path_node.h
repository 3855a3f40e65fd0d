#pragma once
// The live path-node graph: level start turns the loaded path data into spawned nodes, checks
// it once, resolves parents and keeps the checked views of the optional arrays.
#include <cstdint>

#include "ai/nav/path_data.h"

struct gentity;

enum PathNodeType : uint16_t {
  NODE_ERROR = 0,
  NODE_PATH = 1,
  NODE_COVER_STAND = 2,
  NODE_EXPOSED = 10,
  NODE_BEGIN = 17,
  NODE_END = 18,
  NODE_TURRET = 19,
  NODE_PATH_3D = 21,
  NODE_COVER_UP_3D = 22,
  NODE_EXPOSED_3D = 25,
  NODE_BEGIN_3D = 27,
  NODE_END_3D = 28,
  NODE_JUMP = 29,
  NODE_JUMP_ATTACK = 30,
  NODE_TYPE_COUNT = 31,
};

constexpr uint32_t PATH_TYPES_JUMP = 0x60000000;
constexpr uint32_t PATH_TYPES_3D = 0x1fe00000;
constexpr uint32_t PATH_TYPES_COVER = 0x3c83dfc;

constexpr uint32_t PNF_GATHER_HIDDEN = 0x1;
constexpr uint32_t PNF_DONT_STAND = 0x4;
constexpr uint32_t PNF_DONT_CROUCH = 0x8;
constexpr uint32_t PNF_DONT_PRONE = 0x10;
constexpr uint32_t PNF_DIR_PENALTY = 0x20;
constexpr uint32_t PNF_NO_CLIENTS = 0x10000;
constexpr uint32_t PNF_NO_AGENT_AI = 0x20000;

// True for the canonical ids of the 12 native node fields, which spawn keys never set.
bool PathNode_IsNativeFieldId(uint32_t canonicalId);
// The type's name as scripts see it; "Error" for unknown types.
const char* PathNode_TypeName(uint16_t type);
bool PathNode_IsJumpType(const pathnode* node);

// Level start, in this order: PathNode_Init (checks the data; a drop error names the asset when
// nodes or links are inconsistent), PathNode_ResetAll, the map's "node_" entities spawn,
// PathNode_AddZoneNodes, PathNode_ResolveParents, AI_MapStart. Null data: no graph.
void PathNode_Init(PathData* data);
void PathNode_ResetAll();
void PathNode_SpawnNode();
void PathNode_AddZoneNodes();
void PathNode_ResolveParents();
void AI_MapStart();
void PathNode_LevelShutdown();

PathData* PathNode_GetData();
int32_t PathNode_GetSpawnedCount();
int32_t PathNode_GetOverflowCount();

pathnode* PathNode_FromIndex(int32_t index);
int32_t PathNode_GetIndex(const pathnode* node);
int32_t PathNode_ToNumber(const pathnode* node);
// Saved-state node number (index + 1, 0 none); beyond the spawned nodes a drop error.
pathnode* PathNode_FromNumber(int32_t number);

// The parent entity the node rides, or null.
gentity* PathNode_GetParent(const pathnode* node);
// The node's world origin: where a moving parent has taken it. Every user of a node's
// position goes through this; the local offset is never moved a second time.
void PathNode_GetOrigin(const pathnode* node, float* out);
// A point given in the frame of the node's parent, moved to the world (goal positions kept
// relative to their anchor node).
void PathNode_LocalToWorld(const pathnode* node, float* point);
void PathNode_WorldToLocal(const pathnode* node, float* point);
float PathNode_GetWorldYaw(const pathnode* node);
void PathNode_GetForward2D(const pathnode* node, float* out);
void PathNode_GetLocalAngles(const pathnode* node, float* out);
int32_t PathNode_GetAllowedStances(const pathnode* node);
bool PathNode_IsBeginNode(const pathnode* node);
bool PathNode_IsEndNode(const pathnode* node);
bool PathNode_IsBeginOrEndNode(const pathnode* node);
bool PathNode_IsUpright(const pathnode* node);
bool PathNode_TestLinkedFlag2(const pathnode* node);
// The time bot path planning last stamped the node for a team: team 1 has the first stamp,
// every other team the second.
int32_t PathNode_GetTeamPathTime(const pathnode* node, int32_t team);
void PathNode_SetTeamPathTime(pathnode* node, int32_t team, int32_t time);
pathnode* PathNode_GetNodesByType(uint32_t typeMask);
pathnode* PathNode_GetNextNodeByType(const pathnode* node, uint32_t typeMask);
bool PathNode_IsParentEntity(int32_t entityNumber);

int32_t PathNode_GetZoneCount();
int32_t PathNode_GetOrdinaryCount();
int32_t PathNode_GetZone(const pathnode* node);
pathnode* PathNode_GetZoneNode(int32_t zone);
int32_t PathNode_GetZoneIndex(const pathnode* node);
bool PathNode_ZoneNodeHasFlag8(int32_t zone);

void PathNode_ClearSearchFields();
bool PathNode_CompareLinks(const pathlink& a, const pathlink& b);

// Checked views of the optional arrays; null when absent or inconsistent with the node count.
struct PathNodeArrays {
  const uint8_t* exposure;  // nodeCount * 33 bytes, then the sky bits
  const uint8_t* skyBits;
  const int16_t* visRowIndex;  // row index per node (copied: the stored bytes may be unaligned)
  const uint8_t* visRows;
  uint32_t visRowBytes;
  const uint8_t* visPairs;
  const uint8_t* zones;
};
const PathNodeArrays& PathNode_Arrays();
// Checks the optional arrays again after their bytes were patched.
void PathNode_RecheckArrays();
