// Placeholders for bots and agents, which are not built yet.
#include "ai/bots/ai_state.h"
#include "ai/bots/bot_aim.h"
#include "ai/bots/bot_think.h"

// not built yet (B03, view helpers): no bot uses a mounted weapon.
bool Bot_IsOnZoomTurret(const AIState*) { return false; }

#include "ai/bots/bot_awareness.h"


// not built yet (shared rules): the player state keeps no reveal mask.
uint32_t Bot_GetRevealMask(const PlayerState*) { return 0; }

