#pragma once
// Sentients: the AI-visible side of players, agents and entities that scripts make relevant to
// AI. 66 records per level, at most 24 of them without a client or AI state.
#include <cstdint>

#include "ai/nav/ai_ent_handle.h"
#include "ai/nav/path_data.h"

struct gentity;
struct AIState;

enum SentientKind : int32_t {
  SENTIENT_CLIENT_LIKE = 1,
  SENTIENT_NON_CLIENT = 2,
  SENTIENT_EXPENDABLE = 3,
};

constexpr int32_t SENTIENT_NON_CLIENT_MAX = 24;
constexpr uint8_t SENTIENT_FLAG_EXPENDABLE = 0x1;
constexpr uint8_t SENTIENT_FLAG_IGNORE_FOLIAGE_SIGHTING = 0x2;

struct Sentient {
  gentity* ent;
  AIState* ai;
  int32_t eTeam;
  int32_t iThreatBias;
  int32_t iThreatBiasGroupIndex;
  uint8_t bIgnoreMe;
  uint8_t bIgnoreAll;
  uint8_t originChanged;
  float oldOrigin[3];
  float maxVisibleDist;
  float surprisedByMeDistSq;
  int32_t iEnemyNotifyTime;
  int32_t attackerCount;
  EntHandle lastAttacker;
  EntHandle synchedMeleeEnt;
  EntHandle targetEnt;
  EntHandle scriptTargetEnt;
  float entityTargetThread;
  int32_t attacker[4];
  float attackerAccuracy;
  uint8_t ignoreRandomBulletDamage;
  uint8_t doDamageToAll;
  uint8_t turrentInvulnerability;
  uint8_t scriptTargetHasTagEye;
  pathnode* claimedNode;
  pathnode* prevClaimedNode;
  pathnode* nearestNode;
  uint8_t bNearestNodeValid;
  uint8_t bNearestNodeBad;
  uint8_t bOnlyGoodNearestNodes;
  uint8_t inUse;
  uint8_t flags;
  int32_t banNodeTime;
};

extern Sentient g_sentients[SENTIENT_COUNT];

void Sentient_InitAll();
Sentient* Sentient_Alloc(int32_t kind);
void Sentient_Attach(Sentient* s, gentity* ent, int32_t team);
void Sentient_Free(Sentient* s);
int32_t Sentient_GetIndex(const Sentient* s);
int32_t Sentient_GetTeam(const Sentient* s);
void Sentient_SetTeam(Sentient* s, int32_t team);
Sentient* Sentient_FirstInTeamMask(int32_t mask);
Sentient* Sentient_NextInTeamMask(const Sentient* s, int32_t mask);
pathnode* Sentient_GetNearestNode(Sentient* s);
void Sentient_InvalidateNearestNode(Sentient* s);
bool Sentient_NearestNodeRecheckDue(Sentient* s, bool moved);
void Sentient_SetEnemy(Sentient* s, gentity* enemy, bool notify);
void Sentient_GetOrigin(const Sentient* s, float* out);
void Sentient_GetYawForward(const Sentient* s, float* out);
void Sentient_ForgetSentient(Sentient* s, const Sentient* other);
// What s's AI state keeps of other: its knowledge, the enemy, the target words naming it.
void AI_ForgetSentientEverywhere(Sentient* s, const Sentient* other);
// The sentient a handle names, or null.
Sentient* Sentient_FromHandle(const SentientHandle* handle);
// The AI state's maximum sight distance squared; only sentients with an AI state have one.
float Sentient_GetMaxSightDistSq(const Sentient* s);
void Sentient_SetMaxSightDistSq(Sentient* s, float value);
// The script field tables: row names, for tools and tests.
int32_t PathNode_FieldCount();
int32_t Sentient_FieldCount();
const char* PathNode_FieldName(int32_t row);
// Byte offset of a node field of script-string type; -1 for no such field, -2 for another type.
int32_t PathNode_ScriptStringFieldOffset(const char* name);
const char* Sentient_FieldName(int32_t row);
bool Sentient_IsInHelicopter(const Sentient* s);
void Sentient_GetVelocity(const Sentient* s, float* out);
// The nearest client or agent in the horizontal direction that blocks a move of maxDist.
gentity* Sentient_FindBlockingEntity(const Sentient* s, const float* dir, float maxDist, const gentity* ignore,
                                     bool skipSameDirection);
void Sentient_GetEyePosition(const Sentient* s, float* out);
// Where others see it from: a rider's raised origin, else its eye.
void Sentient_GetSightPosition(const Sentient* s, float* out);
// Where s believes the entity is: the last known position once it has been out of sight for
// longer than minAgeMs, else its true origin.
void Sentient_GetBelievedPosition(const Sentient* s, const gentity* ent, int32_t minAgeMs, float* out);
void Sentient_GetBelievedPositionNow(const Sentient* s, const gentity* ent, float* out);
// The sentient of the vehicle whose seat the sentient holds, or null.
Sentient* Sentient_GetVehicleSentient(const Sentient* s);
// Where a sentient riding a vehicle or turret looks from; its eye when it rides nothing.
void Sentient_GetVehicleViewOrigin(const Sentient* s, float* out);
// A horizontal direction around the blocker that a straight move can take; dir is kept when
// neither side is free.
bool Sentient_FindSidestep(const Sentient* s, const gentity* blocker, float* dir);
