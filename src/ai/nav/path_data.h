#pragma once
// The map's navigation graph as the "aipaths" asset stores it: the header, the node and link
// records and the k-d trees. Bytes 80-123 and 128-175 of a node are run-time state.
#include <cstddef>
#include <cstdint>

constexpr int32_t PATH_NODE_MAX = 8192;
constexpr uint16_t PATH_NODE_NONE = 0xffff;

// Safe reference to a sentient: sentient index + 1 (0 none) and its handle pool slot.
struct SentientHandle {
  uint16_t number;
  uint16_t slot;
};
static_assert(sizeof(SentientHandle) == 4);

struct pathlink {
  float dist;
  uint16_t nodeNum;
  uint8_t disconnectCount;  // connected at 0
  uint8_t stored[2];        // carried unchanged
  uint8_t badPlaceCount[3];  // marks of teams 1, 2 and 3
};
static_assert(sizeof(pathlink) == 12);
static_assert(offsetof(pathlink, nodeNum) == 4 && offsetof(pathlink, disconnectCount) == 6 &&
              offsetof(pathlink, badPlaceCount) == 9);

// An inner record (axis 0..2) splits at `split`; a leaf (axis < 0) lists `count` node indices.
struct PathNodeTree {
  int32_t axis;
  float split;
  union {
    PathNodeTree* low;
    int32_t count;
  };
  union {
    PathNodeTree* high;
    uint16_t* nodeIndices;
  };
};
static_assert(sizeof(PathNodeTree) == 24 && offsetof(PathNodeTree, low) == 8 &&
              offsetof(PathNodeTree, high) == 16);

struct PathNodeParentTree {
  uint16_t parentEntity;
  uint16_t pad;
  uint32_t recordCount;
  PathNodeTree* root;
};
static_assert(sizeof(PathNodeParentTree) == 16 && offsetof(PathNodeParentTree, root) == 8);

struct pathnode {
  uint16_t type;
  uint16_t reserved2;
  uint32_t spawnflags;
  uint32_t targetname;
  uint32_t script_linkname;
  uint32_t script_noteworthy;
  uint32_t target;
  uint32_t animscript;
  uint32_t reserved28;
  float origin[3];
  float angles[3];  // jump types: pitch, yaw, roll; others: yaw, then the facing vector
  uint32_t parent;  // stored: parent's targetname string; resolved: low 16 bits entity number
  float minusedistsq;
  int16_t claimGroup[2];
  uint16_t totalLinkCount;
  uint16_t pad70;
  pathlink* links;
  // Run-time state.
  SentientHandle owner;
  int32_t freeTime;
  int32_t teamBanTime[2];
  uint32_t reserved96;
  int16_t activeLinkCount;
  int16_t claimGroupUsers;
  uint16_t reserved104;
  uint8_t pathUseCount;
  uint8_t badPlaceTeams;
  int32_t teamPathTime[2];
  uint16_t botFlags;
  int16_t markCount;
  int32_t visitTime;  // level time a bot last stamped the node or a close neighbour (bot goals)
  uint32_t reserved124;
  // Search scratch.
  int32_t searchId;
  uint32_t pad132;
  pathnode* nextInList;
  uint64_t searchState;
  pathnode* searchParent;
  float searchCost;
  float searchGoalDist;
  float searchNodeCost;
  uint32_t pad172;
};
static_assert(sizeof(pathnode) == 176);
static_assert(offsetof(pathnode, spawnflags) == 4 && offsetof(pathnode, targetname) == 8 &&
              offsetof(pathnode, target) == 20 && offsetof(pathnode, animscript) == 24 &&
              offsetof(pathnode, origin) == 32 && offsetof(pathnode, angles) == 44 &&
              offsetof(pathnode, parent) == 56 && offsetof(pathnode, minusedistsq) == 60 &&
              offsetof(pathnode, claimGroup) == 64 && offsetof(pathnode, totalLinkCount) == 68 &&
              offsetof(pathnode, links) == 72 && offsetof(pathnode, owner) == 80 &&
              offsetof(pathnode, freeTime) == 84 && offsetof(pathnode, teamBanTime) == 88 &&
              offsetof(pathnode, activeLinkCount) == 100 && offsetof(pathnode, claimGroupUsers) == 102 &&
              offsetof(pathnode, reserved104) == 104 && offsetof(pathnode, pathUseCount) == 106 &&
              offsetof(pathnode, badPlaceTeams) == 107 && offsetof(pathnode, teamPathTime) == 108 &&
              offsetof(pathnode, botFlags) == 116 && offsetof(pathnode, markCount) == 118 &&
              offsetof(pathnode, visitTime) == 120 &&
              offsetof(pathnode, searchId) == 128 && offsetof(pathnode, nextInList) == 136 &&
              offsetof(pathnode, searchParent) == 152 && offsetof(pathnode, searchCost) == 160 &&
              offsetof(pathnode, searchGoalDist) == 164 && offsetof(pathnode, searchNodeCost) == 168);

struct PathData {
  const char* name;
  uint32_t nodeCount;  // ordinary nodes followed by zone nodes
  uint32_t pad12;
  pathnode* nodes;
  uint8_t parentsResolved;
  uint8_t pad25;
  uint16_t version;  // below 20 the parent fields are not used
  uint32_t visPairBytes;
  uint8_t* visPairs;
  uint32_t treeRecordCount;
  uint32_t pad44;
  PathNodeTree* tree;
  uint32_t parentTreeCount;
  uint32_t pad60;
  PathNodeParentTree* parentTrees;
  uint32_t exposureBytes;
  uint32_t pad76;
  uint8_t* exposure;  // 33 bytes per node, then the sky bits
  uint32_t visRowBytes;
  uint32_t pad92;
  uint8_t* visRows;  // nodeCount int16 row indices, then rows of nodeCount/8+1 bytes
  uint32_t zoneCount;
  uint32_t zoneBytes;
  uint8_t* zones;
  uint32_t sightLineBytes;
  uint32_t pad124;
  uint8_t* sightLineData;
};
static_assert(sizeof(PathData) == 136);
static_assert(offsetof(PathData, nodeCount) == 8 && offsetof(PathData, nodes) == 16 &&
              offsetof(PathData, parentsResolved) == 24 && offsetof(PathData, version) == 26 &&
              offsetof(PathData, visPairBytes) == 28 && offsetof(PathData, visPairs) == 32 &&
              offsetof(PathData, treeRecordCount) == 40 && offsetof(PathData, tree) == 48 &&
              offsetof(PathData, parentTreeCount) == 56 && offsetof(PathData, parentTrees) == 64 &&
              offsetof(PathData, exposureBytes) == 72 && offsetof(PathData, exposure) == 80 &&
              offsetof(PathData, visRowBytes) == 88 && offsetof(PathData, visRows) == 96 &&
              offsetof(PathData, zoneCount) == 104 && offsetof(PathData, zoneBytes) == 108 &&
              offsetof(PathData, zones) == 112 && offsetof(PathData, sightLineBytes) == 120 &&
              offsetof(PathData, sightLineData) == 128);
