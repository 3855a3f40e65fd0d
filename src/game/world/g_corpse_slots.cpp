// The corpse rings' slots, empty until a body takes one.
#include "game/world/g_corpse_slots.h"

PlayerCorpseSlot g_playerCorpseSlots[CORPSE_SLOT_COUNT] = {{-1, nullptr, {}, {}, 0, 0, 0}, {-1, nullptr, {}, {}, 0, 0, 0},
                                                           {-1, nullptr, {}, {}, 0, 0, 0}, {-1, nullptr, {}, {}, 0, 0, 0},
                                                           {-1, nullptr, {}, {}, 0, 0, 0}, {-1, nullptr, {}, {}, 0, 0, 0},
                                                           {-1, nullptr, {}, {}, 0, 0, 0}, {-1, nullptr, {}, {}, 0, 0, 0}};
AgentCorpseSlot g_agentCorpseSlots[CORPSE_SLOT_COUNT] = {{-1, nullptr, {}, {}, 0, 0, 0, 0}, {-1, nullptr, {}, {}, 0, 0, 0, 0},
                                                         {-1, nullptr, {}, {}, 0, 0, 0, 0}, {-1, nullptr, {}, {}, 0, 0, 0, 0},
                                                         {-1, nullptr, {}, {}, 0, 0, 0, 0}, {-1, nullptr, {}, {}, 0, 0, 0, 0},
                                                         {-1, nullptr, {}, {}, 0, 0, 0, 0}, {-1, nullptr, {}, {}, 0, 0, 0, 0}};
