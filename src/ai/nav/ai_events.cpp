// The AI event table and its listeners.
#include "ai/nav/ai_events.h"

#include "core/strings.h"
#include "script/scr_builtin.h"

const AIEventDef g_aiEventDefs[AI_EVENT_KIND_COUNT] = {
    {nullptr, 0, 0, 0, false, false, nullptr},
    {nullptr, 0, 0, 0, false, false, nullptr},
    {"footstep", 256, 256, 0, true, false, nullptr},
    {"footstepwalk", 128, 128, 0, true, false, nullptr},
    {"footstepsprint", 400, 256, 0, true, false, nullptr},
    {"new_enemy", 1024, 256, 0, false, false, "enemy"},
    {"pain", 512, 256, 0, false, true, nullptr},
    {"death", 1024, 256, 0, false, true, "death"},
    {"explosion", 1024, 1024, 0, false, false, "explode"},
    {"grenade_ping", 512, 256, 0, false, false, "grenade danger"},
    {"projectile_ping", 128, 128, 0, false, false, "grenade danger"},
    {"gunshot", 2048, 400, 0, false, false, "gunshot"},
    {"gunshot_team", 2048, 256, 0, false, false, "gunshot_teammate"},
    {"silenced_shot", 128, 128, 0, false, false, "silenced_shot"},
    {nullptr, 0, 0, 0, false, false, nullptr},
    {nullptr, 0, 0, 0, false, false, nullptr},
    {"bullet", 256, 256, 45, false, false, "bulletwhizby"},
    {"blockfriendlies", 256, 256, 45, false, false, "blockfriendlies"},
    {"projectile_impact", 256, 256, 45, false, false, "projectile_impact"},
    {nullptr, 0, 0, 0, false, false, nullptr},
    {nullptr, 0, 0, 0, false, true, nullptr},
    {"badplacearc", 256, 0, 0, false, true, nullptr},
    {nullptr, 0, 0, 0, false, true, nullptr},
    {nullptr, 0, 0, 0, false, true, nullptr},
    {"badplacevolume", 256, 0, 0, false, true, nullptr},
    {nullptr, 0, 0, 0, false, true, nullptr},
    {nullptr, 0, 0, 0, false, true, nullptr},
    {"badplaceglobal", 0, 0, 0, false, true, nullptr},
    {nullptr, 0, 0, 0, false, true, nullptr},
};

namespace {
AIEventListener s_listeners[AI_EVENT_LISTENER_MAX];
int32_t s_listenerCount;

int32_t FindEntry(int32_t entityNum) {
  for (int32_t i = 0; i < s_listenerCount; ++i)
    if (s_listeners[i].entityNum == entityNum) return i;
  return -1;
}

void RemoveEntry(int32_t i) {
  --s_listenerCount;
  s_listeners[i] = s_listeners[s_listenerCount];
  s_listeners[s_listenerCount] = {2047, 0};
}
}  // namespace

int32_t AIEvent_KindFromNotifyName(const char* name) {
  if (!name) return -1;
  for (int32_t k = 0; k < AI_EVENT_KIND_COUNT; ++k)
    if (g_aiEventDefs[k].notifyName && I_CompareNoCase(g_aiEventDefs[k].notifyName, name) == 0) return k;
  return -1;
}

void AIEvent_AddListener(int32_t entityNum, int32_t kind) {
  if (kind < 0 || kind >= AI_EVENT_KIND_COUNT) return;
  int32_t i = FindEntry(entityNum);
  if (i < 0) {
    // A full table takes no new listener; the event is simply not heard.
    if (s_listenerCount >= AI_EVENT_LISTENER_MAX) return;
    i = s_listenerCount++;
    s_listeners[i] = {entityNum, 0};
  }
  s_listeners[i].mask |= 1u << kind;
}

void AIEvent_AddListenerByName(int32_t entityNum, const char* name) {
  const int32_t kind = AIEvent_KindFromNotifyName(name);
  if (kind < 0) {
    Scr_RaiseError();
    return;
  }
  AIEvent_AddListener(entityNum, kind);
}

void AIEvent_RemoveListener(int32_t entityNum, int32_t kind) {
  const int32_t i = FindEntry(entityNum);
  if (i < 0 || kind < 0 || kind >= AI_EVENT_KIND_COUNT) return;
  s_listeners[i].mask &= ~(1u << kind);
  if (s_listeners[i].mask == 0) RemoveEntry(i);
}

void AIEvent_RemoveListenerByName(int32_t entityNum, const char* name) {
  const int32_t kind = AIEvent_KindFromNotifyName(name);
  if (kind < 0) {
    Scr_RaiseError();
    return;
  }
  AIEvent_RemoveListener(entityNum, kind);
}

void AIEvent_RemoveEntityListener(int32_t entityNum) {
  const int32_t i = FindEntry(entityNum);
  if (i >= 0) RemoveEntry(i);
}

void AIEvent_ClearListeners() {
  for (AIEventListener& l : s_listeners) l = {2047, 0};
  s_listenerCount = 0;
}

int32_t AIEvent_ListenerCount() { return s_listenerCount; }

const AIEventListener* AIEvent_GetListener(int32_t index) {
  return index >= 0 && index < s_listenerCount ? &s_listeners[index] : nullptr;
}

#include <cstring>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_clients.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/nav_pending.h"
#include "ai/nav/sentient.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"

namespace {

bool NoticedRecently(AIState* ai, const Sentient* s) {
  const SentientInfo* info = AI_GetSentientInfo(ai, s);
  return info && info->lastNoticeTime != 0 && level.time - info->lastNoticeTime < 2000;
}

bool ListenerTakes(const AIEventListener& l, int32_t kind, int32_t mask) {
  if (!(l.mask & (1u << kind)) || l.entityNum < 0 || l.entityNum >= ENTITY_COUNT) return false;
  const Sentient* s = g_entities[l.entityNum].sentientRec;
  return !s || (s->eTeam >= 0 && s->eTeam < 32 && (mask & (1 << s->eTeam)));
}

}  // namespace

void AIEvent_Broadcast(gentity* originator, int32_t kind, int32_t mask, const float* position) {
  if (kind < 0 || kind >= AI_EVENT_KIND_COUNT) return;
  const AIEventDef& def = g_aiEventDefs[kind];
  if (mask == 0) {
    if (!originator || !originator->sentientRec) return;
    mask = AI_EnemyTeamMask(originator->sentientRec->eTeam);
    if (!mask) return;
  }
  for (int32_t i = 0; i < s_listenerCount; ++i) {
    const AIEventListener l = s_listeners[i];
    if (!ListenerTakes(l, kind, mask)) continue;
    gentity* ent = &g_entities[l.entityNum];
    if (ent == originator && !def.notifySelf) continue;
    AIState* ai = Bot_GetAIState(ent);
    float limit = def.radius;
    if (ai && ai->head.useAltViewCone && ai->head.sentient &&
        EntHandle_Get(&ai->head.sentient->targetEnt) != originator)
      limit = def.engagedRadius;
    float limitSq = limit * limit;
    if (def.hearingScaled && ai && kind >= 2 && kind <= 4 && ai->head.closeDistSq[kind - 2] != 0.0f)
      limitSq = ai->head.closeDistSq[kind - 2];
    const float* o = ent->world.origin;
    const float d[3] = {o[0] - position[0], o[1] - position[1], o[2] - position[2]};
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > limitSq) continue;
    if (ai && ent->sentientRec && ent->health > 0 && Bot_IsBotEntity(ent)) AIEvent_Receive(ai, originator, kind, position);
  }
}

void AIEvent_BroadcastToTeam(const Sentient* s, int32_t kind) {
  if (!s || !s->ent || s->eTeam < 0 || s->eTeam >= 32) return;
  AIEvent_Broadcast(s->ent, kind, 1 << s->eTeam, s->ent->world.origin);
}

void AIEvent_BroadcastNewEnemy(const Sentient* s) { AIEvent_BroadcastToTeam(s, 5); }

void AIEvent_Receive(AIState* ai, gentity* originator, int32_t kind, const float*) {
  Sentient* s = originator ? originator->sentientRec : nullptr;
  if (!s) return;
  switch (kind) {
    case 2:
    case 3:
    case 4:
      if (!NoticedRecently(ai, s)) AI_NoticeSentient(ai, s, kind - 2);
      break;
    case 5:
      if (const gentity* e = EntHandle_Get(&s->targetEnt))
        if (e->sentientRec) AI_NoticeSentient(ai, e->sentientRec, 3);
      break;
    case 6:
    case 7:
      if (const gentity* a = EntHandle_Get(&s->lastAttacker))
        if (a->sentientRec) {
          if (kind == 6) AI_MarkSentientSighted(ai, a->sentientRec);
          AI_NoticeSentient(ai, a->sentientRec, kind == 6 ? 4 : 5);
        }
      break;
    case 11:
    case 13:
      if (!NoticedRecently(ai, s)) AI_NoticeSentient(ai, s, kind == 11 ? 9 : 11);
      break;
    default:
      break;
  }
}
