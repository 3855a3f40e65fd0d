#pragma once
// AI events: the event table and the listener table.
#include <cstdint>

constexpr int32_t AI_EVENT_KIND_COUNT = 29;
constexpr int32_t AI_EVENT_LISTENER_MAX = 50;

struct AIEventDef {
  const char* name;
  float radius;
  float engagedRadius;
  float height;
  bool hearingScaled;
  bool notifySelf;
  const char* notifyName;
};

struct AIEventListener {
  int32_t entityNum;
  uint32_t mask;
};

extern const AIEventDef g_aiEventDefs[AI_EVENT_KIND_COUNT];

// The kind of a table row name, or -1.
int32_t AIEvent_KindFromName(const char* name);
// The lowest kind whose notify name matches, or -1.
int32_t AIEvent_KindFromNotifyName(const char* name);
void AIEvent_AddListener(int32_t entityNum, int32_t kind);
// An unknown notify name is a script error.
void AIEvent_AddListenerByName(int32_t entityNum, const char* name);
void AIEvent_RemoveListener(int32_t entityNum, int32_t kind);
void AIEvent_RemoveListenerByName(int32_t entityNum, const char* name);
void AIEvent_RemoveEntity(int32_t entityNum);
void AIEvent_ClearListeners();
int32_t AIEvent_ListenerCount();
const AIEventListener* AIEvent_GetListener(int32_t index);

struct AIState;
struct Sentient;
struct gentity;

// Team mask 0: the originator's default enemy mask.
void AIEvent_Broadcast(gentity* originator, int32_t kind, int32_t teamMask, const float* position);
// The broadcast of the footstep rows: each AI listener hears within its own hearing radius.
void AIEvent_BroadcastHearingScaled(gentity* originator, int32_t kind, int32_t teamMask, const float* position);
// Listener table walk: entries after index (from the start for -1) that take the kind and whose
// sentient, when they have one, is of a team in the mask; -1 at the end.
int32_t AIEvent_FirstListener(int32_t kind, int32_t mask);
int32_t AIEvent_NextListener(int32_t index, int32_t kind, int32_t mask);
gentity* AIEvent_ListenerEntity(int32_t index);
void AIEvent_BroadcastToTeam(const Sentient* s, int32_t kind);
void AIEvent_Receive(AIState* ai, gentity* originator, int32_t kind, const float* position);
void AIEvent_BroadcastAlongLine(gentity* originator, int32_t kind, int32_t teamMask, const float* start,
                                const float* end);
void AIEvent_ReceiveLine(AIState* ai, gentity* originator, int32_t kind, const float* start, const float* end,
                         const float* closest);
// Takes over the other AI's newer knowledge of e, and tells the other AI with "known_event".
void AI_ShareSentientInfo(AIState* ai, AIState* other, const Sentient* e, int32_t kind);
