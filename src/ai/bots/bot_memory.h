#pragma once
// The ring of events each bot remembers, walked newest first within a time window.
#include <cstdint>

struct AIState;
struct BotMemoryEvent;

struct BotMemoryWalk {
  uint8_t cursor[42];  // 255 not started, 254 finished (team walk)
  uint8_t endSlot[42];
};

void Bot_AddMemoryEvent(AIState* ai, int32_t kind, int32_t value, const float* p1, const float* p2, int32_t entity);
void Bot_InitMemoryWalk(BotMemoryWalk* walk);
// A bound of 0 or less is open.
const BotMemoryEvent* Bot_NextMemoryEvent(AIState* ai, int32_t newest, int32_t oldest, BotMemoryWalk* walk);
const BotMemoryEvent* Bot_FindMemoryEvent(AIState* ai, uint32_t kindMask, uint32_t required, uint32_t excluded);
bool Bot_HasMemoryEvent(AIState* ai, int32_t kind, int32_t entity, const float* position, int32_t newest,
                        int32_t oldest);
void Bot_UpdateMemoryEventPositions(AIState* ai, int32_t kind, int32_t entity, int32_t selector, int32_t newest,
                                    int32_t oldest);
void Bot_FlagMemoryEvents(AIState* ai, int32_t newest, int32_t oldest, uint32_t kindMask, int32_t selector,
                          const float* point, float radius, uint8_t flags);
void Bot_CollectMemoryPositions(AIState* ai, int32_t newest, int32_t oldest, uint32_t kindMask, int32_t selector,
                                float (*out)[3], int32_t offset, int32_t limit, int32_t* counter, uint8_t excluded);
const BotMemoryEvent* Bot_NextTeamMemoryEvent(AIState* ai, int32_t teamMask, int32_t newest, int32_t oldest,
                                              BotMemoryWalk* walk);
// The level time of the sentient's last real move (map node data); the placeholder says now.
int32_t Bot_GetSentientMoveMarkTime(const struct Sentient* s);
// Makes the bot notice every enemy near the point with the given notice kind.
void Bot_NoticeSentientsNear(AIState* ai, const float* point, float radius, int32_t kind);
