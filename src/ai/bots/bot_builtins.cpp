// Bot script builtins.
#include "ai/bots/bot_builtins.h"

#include "ai/bots/ai_state.h"
#include "ai/nav/ai_ent_handle.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/sentient.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"

namespace {
constexpr int32_t kNoticeAttacked = 18;
}

void Bot_SetAttacker(AIState* ai, gentity* e) {
  if (!ai || !e || !ai->head.sentient) return;
  const int32_t n = G_EntityNumber(e);
  if (n >= 2046 || !e->isLive || !e->sentientRec) return;
  EntHandle_Set(&ai->head.sentient->lastAttacker, e);
  ai->head.sentientInfo[Sentient_GetIndex(e->sentientRec)].lastSightingTime = level.time;
  AI_NoticeSentient(ai, e->sentientRec, kNoticeAttacked);
}
