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
