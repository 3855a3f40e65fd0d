#pragma once
// Navigation steps that later work provides; their placeholders are in pending.cpp.
#include <cstdint>

struct pathnode;

// Undoes every node-pair disconnection (link disconnection).
void PathNode_ReconnectAllNodePairs();
// Removes every bad place and its link marks.
void BadPlace_RemoveAll();

struct AIPath;
struct SentientHandle;

// The path record's team, content mask and jitter range, and its owner entity.
int32_t AIPath_GetTeam(const AIPath* path);
int32_t AIPath_GetClipMask(const AIPath* path);
int32_t AIPath_GetJitterRange(const AIPath* path);
void AIPath_SetOwnerEntity(AIPath* path, int32_t entityNum);
// Turns the finished search into the path's waypoints; 0 when it needs a refused traversal.
int32_t AIPath_BuildFromSearch(AIPath* path, const float* startPos, const float* goalPos, pathnode* startNode,
                               pathnode* goalNode, int32_t exactGoal, int32_t allowTraversals,
                               int32_t randomizePenalties);
// Entity number of the sentient a handle names, 2047 when none.
int32_t Sentient_HandleEntityNumber(const SentientHandle* handle);
