// The corpse rings' slots, empty until a body takes one.
#include "game/world/g_corpse_slots.h"

PlayerCorpseSlot g_playerCorpseSlots[CORPSE_SLOT_COUNT] = {{-1, nullptr}, {-1, nullptr}, {-1, nullptr}, {-1, nullptr},
                                                           {-1, nullptr}, {-1, nullptr}, {-1, nullptr}, {-1, nullptr}};
AgentCorpseSlot g_agentCorpseSlots[CORPSE_SLOT_COUNT] = {{-1, nullptr}, {-1, nullptr}, {-1, nullptr}, {-1, nullptr},
                                                         {-1, nullptr}, {-1, nullptr}, {-1, nullptr}, {-1, nullptr}};
