#pragma once
// Node claims: a sentient holds one node and its claim group; released nodes cool down, and
// nodes can be closed to one team for a while.
#include <cstdint>

#include "ai/nav/path_data.h"

struct Sentient;

bool PathNode_IsClaimedBy(const pathnode* node, const Sentient* s);
Sentient* PathNode_GetClaimer(const pathnode* node, int32_t slot);
bool PathNode_CanClaim(pathnode* node, Sentient* s);
bool PathNode_IsFreeFor(const pathnode* node, const Sentient* s);
void PathNode_Claim(Sentient* s, pathnode* node);
void Sentient_ReleaseClaim(Sentient* s, int32_t banMs);
void Sentient_ReleaseClaimedNode(Sentient* s);
void PathNode_BanForTeam(pathnode* node, int32_t team, int32_t ms);
void PathNode_BanForSentientTeam(Sentient* s, pathnode* node);
void Sentient_RememberClaimedNode(Sentient* s);
void Sentient_BanNeighbourNodes(Sentient* s);
