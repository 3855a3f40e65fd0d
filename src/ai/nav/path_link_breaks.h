#pragma once
// Links disconnected at run time: by entities that block them and by scripts that cut a node
// off. Disconnected links stay in the node's link array behind the connected ones, each part
// sorted by target, and come back when the last record holding them is released.
#include <cstdint>

struct Bounds;
struct gentity;
struct pathnode;

constexpr int32_t PATH_LINK_BREAK_POOL = 2048;  // record 0 is the free list's sentinel
constexpr int32_t PATH_NODE_PAIR_MAX = 128;

struct PathLinkBreak {
  uint16_t node;
  uint16_t target;
  uint16_t prev;
  uint16_t next;
};
static_assert(sizeof(PathLinkBreak) == 8);

struct PathNodePair {
  uint16_t toNode;
  uint16_t fromNode;  // 0xffff: every nearby node
  uint16_t ringHead;
};
static_assert(sizeof(PathNodePair) == 6);

// Level start: empties the pool, the pair list and the entities' rings, the sight lines and
// the bad places.
void PathNode_InitLinkBreaks();

bool PathNode_EntityDisconnectsPaths(const gentity* ent);
void PathNode_DisconnectEntityLinks(gentity* ent);
void PathNode_ReconnectEntityLinks(gentity* ent);
// Map start: every entity flagged to disconnect at start does so.
void PathNode_DisconnectFlaggedEntities();

// from null: every node near the node.
bool PathNode_DisconnectNode(pathnode* node, pathnode* from);
bool PathNode_ReconnectNode(pathnode* node, pathnode* from);
// Level end: every node-pair entry, oldest first.
void PathNode_ReconnectAllPairs();
int32_t PathNode_GetPairCount();
const PathNodePair* PathNode_GetPair(int32_t index);
int32_t PathNode_GetFreeLinkBreakCount();

// The box sweep that decides whether an entity blocks a link. Replaceable for tests; null
// restores the server's entity test.
using PathLinkBlockFn = bool (*)(const float* from, const float* to, const Bounds* box, const gentity* ent);
void PathNode_SetLinkBlockFunction(PathLinkBlockFn fn);

// Game-state archive blocks. Writers return the bytes written (out may be null to size them).
// Readers check every count, record, node and target before changing anything; a malformed
// block is a drop error.
constexpr int32_t PATH_PAIR_ARCHIVE_MAX = 2 + PATH_NODE_PAIR_MAX * 6 + (PATH_LINK_BREAK_POOL - 1) * 8;
constexpr int32_t PATH_ENTITY_BREAK_ARCHIVE_MAX = 2 + (PATH_LINK_BREAK_POOL - 1) * 8;
int32_t PathNode_WritePairDisconnections(uint8_t* out);
void PathNode_ReadPairDisconnections(const uint8_t* in, int32_t size);
int32_t PathNode_WriteEntityLinkBreaks(const gentity* ent, uint8_t* out);
void PathNode_ReadEntityLinkBreaks(gentity* ent, const uint8_t* in, int32_t size);
