// The corpse rings' slots.
#include "game/world/g_corpse_slots.h"

PlayerCorpseSlot g_playerCorpseSlots[CORPSE_SLOT_COUNT];
AgentCorpseSlot g_agentCorpseSlots[CORPSE_SLOT_COUNT];
