#pragma once
// Best-first route search over the path-node graph with the bot, agent and path-length cost
// policies.
#include <cstdint>

#include "ai/nav/path_data.h"

struct AIPath;

struct AIPathQuery {
  AIPath* path;
  const float* startPos;
  const float* goalPos;
  pathnode* startNode;
  pathnode* goalNode;
  int32_t allowTraversals;
  int32_t allowJumps;
  int32_t allowLadders;
  int32_t randomizePenalties;
  int32_t entityNum;  // 2047: no mover
  float badPlacePenalty;  // 1.0 or more: links in a bad place of the mover's team are never used
  int32_t exposureLayers;
  pathnode* interestNodes[5];
  float interestDirs[5][3];
  float interestMinDot[5];
  float interestWeights[5];
  float interestRangeSq[5];
  float nodeFlagWeight;
  float totalExposureWeight;
  float peakExposureWeight;
  float trafficWeight;
  const uint16_t* zoneCosts;
  int32_t zoneCount;
  float recencyWeight;
  float centerPos[3];
  float centerWeight;
  float centerRadius;
  float traversalScale;
};

// All zero but no mover and bad places never used.
AIPathQuery AIPathQuery_Neutral();

int32_t AIPath_RunQuery(AIPathQuery* query);
int32_t AIPath_RunAgentQuery(AIPathQuery* query);
// Route length between two points, -1 when there is none within maxDist of the start.
float AIPath_GetPathDistance(const float* from, const float* to, float maxDist);
int32_t AIPathQuery_ResolveEndNodes(AIPathQuery* query);
int32_t AIPathQuery_GetJitterRange(const AIPathQuery* query);

bool PathNode_IsUsableBy(const pathnode* node, int32_t entityNum);
bool PathNode_IsClaimedByOther(int32_t entityNum, const pathnode* node);
bool PathNode_IsTraversalSource(const pathnode* node);
bool PathNode_IsTraversalDest(const pathnode* node);
// The id of the latest search; a node was reached by it when its searchId matches.
int32_t AIPath_GetSearchId();
