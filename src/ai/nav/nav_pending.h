#pragma once
// Steps the sentients, bad places and link disconnections ask of the rest of the AI.
#include <cstdint>

struct pathnode;

// Undoes every node-pair disconnection (link disconnection).
void PathNode_ReconnectAllPairs();

struct AIState;
struct Sentient;
struct gentity;

// AI state and perception hooks of the sentients.
void AI_ClearThreatUpdateFlag(AIState* ai);
void AI_SetPathTeam(AIState* ai, int32_t team);
void AI_ForgetSentient(AIState* ai, const Sentient* other);
void ThreatBias_ResetGroups();
// Broadcasts the new-enemy AI event to the sentient's own team.
void AIEvent_BroadcastNewEnemy(const Sentient* s);
void Sentient_ClearAnimTree(gentity* ent);

struct BadPlaceArc;

// AI-side reactions to bad places.
void AI_CutPathAtBadPlace(AIState* ai, int32_t kind);
void AI_RecheckBadPlaceState(AIState* ai);
void AIEvent_BroadcastInArc(int32_t event, int32_t teams, const BadPlaceArc* arc);
void AIEvent_BroadcastInVolume(int32_t event, int32_t teams, const gentity* ent, float radius);
void AIEvent_BroadcastGlobal(int32_t event, int32_t teams, int32_t filter);
float AI_GetMaxSightDistSq(const AIState* ai);
// The eye position perception keeps for a bot client or bot-brain agent.
void AI_GetEyePosition(const AIState* ai, const gentity* ent, float* out);
// What the AI knows of another sentient: false when it keeps nothing about it.
struct SentientNotice {
  bool visible;
  int32_t lastNoticeTime;
  float lastKnownPos[3];  // in world space
};
bool AI_GetSentientNotice(const AIState* ai, const Sentient* other, SentientNotice* out);
void AI_SetMaxSightDistSq(AIState* ai, float value);
