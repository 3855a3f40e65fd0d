#pragma once
// The two corpse rings: 8 player corpse slots (entities 42..49) and 8 agent corpse slots
// (entities 50..57). Each slot names the entity it holds (-1 none) and keeps the animation
// tree or data of the body it shows.
#include <cstdint>

struct XAnimTree;

constexpr int32_t CORPSE_SLOT_COUNT = 8;

struct PlayerCorpseSlot {
  int32_t entityNumber;  // -1 none
  XAnimTree* animTree;
};

struct AgentCorpseSlot {
  int32_t entityNumber;  // -1 none
  void* animData;
};

extern PlayerCorpseSlot g_playerCorpseSlots[CORPSE_SLOT_COUNT];
extern AgentCorpseSlot g_agentCorpseSlots[CORPSE_SLOT_COUNT];
