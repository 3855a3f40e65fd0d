// AI state records: where they live, how they are found, brain set-up and reset, the
// expensive-work token and the archive blocks.
#include "ai/bots/ai_state.h"

#include <cmath>
#include <cstring>

#include "ai/nav/ai_events.h"
#include "ai/bots/agent.h"
#include "ai/bots/ai_state_services.h"
#include "ai/nav/nav_pending.h"
#include "ai/nav/node_claim.h"
#include "ai/nav/path_node.h"
#include "ai/nav/sentient.h"
#include "core/error.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/world/g_entity.h"
#include "server/sv_client.h"
#include "server/sv_local.h"

AIState g_botClientAI[18];
AIState g_agentAI[AI_AGENT_STATE_COUNT];
int32_t expensiveAICursor;
bool fullPathSearchDone;

static_assert(sizeof(AIStateHead) + sizeof(BotBrain) <= AI_BRAIN_BLOCK);

AIPath* AI_GetPath(AIState* ai) { return ai ? &ai->head.path : nullptr; }

int32_t AI_EntityNumber(const AIState* ai) {
  return ai->head.entity ? static_cast<int32_t>(ai->head.entity - g_entities) : ENTITY_COUNT - 1;
}

AIState* Agent_GetAIStateBySlot(int32_t slot) {
  return slot >= 0 && slot < AI_AGENT_STATE_COUNT ? &g_agentAI[slot] : nullptr;
}

AIState* Bot_GetClientAIState(const ServerClient* client) {
  const int32_t n = SV_ClientNum(client);
  return n >= 0 && n < 18 ? &g_botClientAI[n] : nullptr;
}

AIState* Bot_GetAIState(const gentity* ent) {
  if (!ent) return nullptr;
  const int32_t n = static_cast<int32_t>(ent - g_entities);
  if (n >= 0 && n < svs.clientCount && n < 18) {
    if (svs.clients[n].botKind == CLIENT_BOT) return &g_botClientAI[n];
    return nullptr;
  }
  if (ent->agentRec) return Agent_GetAIStateBySlot(n - AI_FIRST_AGENT_ENTITY);
  return nullptr;
}

float Bot_GetViewFov(const AIState*) { return 160.0f; }

void Bot_InitBrain(AIState* ai, gentity* ent) {
  ai->agentAIMark = 0;
  EntHandle_SetSentient(&ai->head.watchedSentient, -1);
  for (AIEntityWatch& w : ai->head.watches) EntHandle_Set(&w.ent, nullptr);
  std::memset(static_cast<void*>(ai), 0, AI_BRAIN_BLOCK);
  AIStateHead& h = ai->head;
  BotBrain& b = ai->brain;
  h.entity = ent;
  const int32_t n = static_cast<int32_t>(ent - g_entities);
  if (ent->gameClient) {
    b.ps = &ent->gameClient->playerState;
    b.cmd = n >= 0 && n < svs.clientCount ? &svs.clients[n].lastCmd : nullptr;
  } else if (ent->agentRec) {
    b.ps = &ent->agentRec->ps;
    b.cmd = &ent->agentRec->cmd;
  }
  if (Sentient* s = ent->sentientRec) {
    h.sentient = s;
    s->ai = ai;
    Sentient_SetEnemy(s, nullptr, true);
    Sentient_InvalidateNearestNode(s);
    EntHandle_Set(&s->scriptTargetEnt, nullptr);
    s->scriptTargetHasTagEye = 0;
    s->entityTargetThread = 0.0f;
  }
  h.farDistSq = 262144.0f;
  const float cone = std::cos(0.5f * Bot_GetViewFov(ai) * 0.017453292f);
  h.viewConeCos = h.viewConeCosAlt = cone;
  h.maxSightDistSq = 67108864.0f;
  h.sightRetestMs = 100;
  h.ignoreCloseFoliage = 1;
  h.lookDistSq = 262144.0f;
  h.threatMemoryMs = 20000;
  h.closeDistSq[0] = 16384.0f;
  h.closeDistSq[1] = 4096.0f;
  h.closeDistSq[2] = 40000.0f;
  h.badPlaceAwareness = 0.75f;
  for (int32_t& w : b.stanceWords) w = 0x7fffffff;
  b.stanceOverride = 7;
  b.aimTarget = -1;
  b.threatValue = AI_TIME_NEVER;
  for (int32_t i = 0; i < SENTIENT_COUNT; ++i) {
    h.sentientInfo[i].noticeKind = AI_NOTICE_NONE;
    h.sentientInfo[i].lastKnownGround = ENTITY_COUNT - 1;
    b.botSentientInfo[i].lastSeenTime = AI_TIME_NEVER;
  }
  b.awarenessScale = 1.0f;
  b.pathEnemyEntity = ENTITY_COUNT - 1;
  b.pathWords[0] = b.pathWords[1] = -1;
  b.meleeTarget = ENTITY_COUNT - 1;
  b.weaponWishTime = -1000;
}

void Bot_StopPath(AIState* ai) {
  if (!AIPath_HasPath(&ai->head.path)) return;
  std::memset(ai->brain.pathNodeMarks, 0, sizeof(ai->brain.pathNodeMarks));
  AIPath_Clear(&ai->head.path);
}

namespace {
const char* const kEventNames[] = {"bulletwhizby", "projectile_impact", "gunshot", "gunshot_teammate",
                                   "explode",      "enemy",             "death",   "grenade danger"};
const int32_t kEventRows[] = {2, 3, 4, 21, 24, 27};
}  // namespace

void Bot_SubscribeEvents(AIState* ai) {
  if (!ai->head.entity) return;
  const int32_t n = AI_EntityNumber(ai);
  for (const char* name : kEventNames) AIEvent_AddListenerByName(n, name);
  for (int32_t row : kEventRows) AIEvent_AddListener(n, row);
}

void Bot_UnsubscribeEvents(AIState* ai) {
  if (ai->head.entity) AIEvent_RemoveEntityListener(AI_EntityNumber(ai));
}

void Bot_ResetBrain(AIState* ai) {
  Bot_StopPath(ai);
  Bot_InitBrain(ai, ai->head.entity);
  Bot_SubscribeEvents(ai);
  if (ai->head.sentient && ai->head.sentient->claimedNode) Sentient_ReleaseClaimedNode(ai->head.sentient);
}

namespace {

// Whether slot n may hold the expensive-work token.
bool IsTokenCandidate(int32_t n) {
  const gentity* ent = &g_entities[n];
  if (!ent->isLive || !ent->sentientRec) return false;
  bool botDriven = false;
  if (n < 18) {
    if (n >= svs.clientCount) return false;
    const ServerClient& c = svs.clients[n];
    const GameClient* g = ent->gameClient;
    if (c.state < CS_ACTIVE || !g || g->session.connectState != CON_CONNECTED ||
        g->session.sessionState != SESS_PLAYING ||
        g->playerState.entityNumber != n)
      return false;
    botDriven = c.botKind == CLIENT_BOT;
  } else {
    if (ent->agentRec && ent->entityState.kind != ET_AGENT) return false;
    const AIState* ai = Agent_GetAIStateBySlot(n - AI_FIRST_AGENT_ENTITY);
    botDriven = ent->agentRec && ai && ai->agentAIMark == 0;
  }
  if (ent->entityState.kind == ET_INVISIBLE) return false;
  const int32_t team = ent->sentientRec->eTeam;
  return (team == 1 || team == 2) && botDriven;
}

}  // namespace

void Bot_NextExpensiveAI(int32_t n) {
  if (n >= 0 && (fullPathSearchDone || expensiveAICursor != n)) return;
  const int32_t start = expensiveAICursor;
  for (;;) {
    ++expensiveAICursor;
    if (expensiveAICursor >= AI_SLOT_COUNT) {
      if (n >= 0) {
        expensiveAICursor = AI_SLOT_COUNT - 1;
        return;
      }
      expensiveAICursor = 0;
    }
    if (expensiveAICursor == start) return;
    if (IsTokenCandidate(expensiveAICursor)) return;
  }
}

void AI_SetPathTeam(AIState* ai, int32_t team) { ai->head.path.team = team; }
