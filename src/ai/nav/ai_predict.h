#pragma once
// Spreads over the path-node graph: where a lost subject may be now (up to 128 weighted
// candidates, refined as the AI looks around) and the exit nodes around a point.
#include <cstdint>

struct AIState;
struct pathnode;

constexpr int32_t AI_PREDICTED_MAX = 128;

struct AIPredictedNodes {
  float subjectPos[3];
  pathnode* startNode;
  uint16_t originalCount;
  uint16_t liveCount;
  int32_t chosenNode;  // -1 none
  float giveUpRatio;
  float nearSpeedScale;
  float farSpeedScale;
  int32_t revisitLooked;
  // bits 0-13 node index, 14-26 weight (1..8191), 27-31 look count (7: remove)
  uint32_t entries[AI_PREDICTED_MAX];
};

inline int32_t AIPredicted_Node(uint32_t e) { return static_cast<int32_t>(e & 0x3fffu); }
inline int32_t AIPredicted_Weight(uint32_t e) { return static_cast<int32_t>((e >> 14) & 0x1fffu); }
inline int32_t AIPredicted_Looks(uint32_t e) { return static_cast<int32_t>(e >> 27); }

void AI_PredictReachableNodes(AIPredictedNodes* rec, const float* moveDir, float speed, int32_t timeMs, AIState* ai,
                              bool awayFromAI, bool revisitLooked);
pathnode* AI_GetBestPredictedNode(const AIPredictedNodes* rec);
// The node index chosen to search next, or -1.
int32_t AI_RefinePredictedNodes(AIPredictedNodes* rec, AIState* ai, bool useView, bool choose);
bool AI_IsCandidateObservable(AIState* ai, const pathnode* candidate, const pathnode* node);
// Node pointers of the exits around the point; returns how many were written.
int32_t AI_FindExitNodes(const float* point, pathnode** out, int32_t max);
// The steps of the exit search: the node the spread starts from (none: no exits), the spread
// to distance r, and the listing of one exit (returns the new count).
pathnode* AI_FindSpreadStartNode(const float* point, float maxDist);
int32_t AI_SpreadForExitNodes(pathnode* start, float r, pathnode** out, int32_t max);
int32_t AI_AddExitNode(pathnode* exit, pathnode** out, int32_t count);
