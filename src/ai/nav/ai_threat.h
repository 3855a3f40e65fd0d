#pragma once
// Friendliness, threat scores and the enemy choice, and the threat bias groups.
#include <cstdint>

struct AIState;
struct Sentient;

constexpr int32_t THREAT_BIAS_GROUP_MAX = 16;
constexpr int32_t ThreatBiasIgnore = INT32_MIN;

struct ThreatBiasGroups {
  int32_t names[THREAT_BIAS_GROUP_MAX];  // script string ids; 0 for the default group
  int32_t biases[THREAT_BIAS_GROUP_MAX][THREAT_BIAS_GROUP_MAX];
  int32_t count;
};
static_assert(sizeof(ThreatBiasGroups) == 1092);

extern ThreatBiasGroups g_threatBiasGroups;
// Set by the team-mode script function: every team is an enemy in "ffa".
extern int32_t aiTeamModeFFA;

// The teams an AI of the team counts as enemies.
int32_t AI_EnemyTeamMask(int32_t team);
bool Sentient_IsFriendlyTo(const Sentient* a, const Sentient* b);
int32_t AI_GetThreatUpdateInterval(const AIState* ai);
void AI_UpdateThreats(AIState* ai);
int32_t AI_ScoreThreat(AIState* ai, const Sentient* c, float dist);
struct PlayerState;
// Shell-shocked with the flash kind, and still in it.
bool G_IsInShellshockKind1(const PlayerState* ps);
bool AI_IsThreatRecent(const AIState* ai, const Sentient* c, bool isEnemy);
int32_t AI_AttackerThreatTerm(const AIState* ai, const Sentient* c, bool isEnemy);
bool AI_IsIgnoredThreat(const Sentient* a, const Sentient* b);

void ThreatBias_Init();
void ThreatBias_Clear();
void ThreatBias_AddGroup(int32_t name);
int32_t AI_FindThreatBiasGroup(int32_t name);
int32_t ThreatBias_Get(int32_t a, int32_t b);
void ThreatBias_Set(int32_t a, int32_t b, int32_t value);
void ThreatBias_SetIgnore(int32_t a, int32_t b);
void ThreatBias_SetAgainstAll(int32_t a, int32_t value);
