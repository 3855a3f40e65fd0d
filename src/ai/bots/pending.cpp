// Placeholders for bots and agents, which are not built yet.
#include "ai/bots/ai_state.h"
#include "ai/bots/bot_aim.h"
#include "ai/bots/bot_think.h"

// not built yet (B03, view helpers): no bot uses a mounted weapon.
bool Bot_IsOnZoomTurret(const AIState*) { return false; }
// not built yet: the player rules have no melee-target routine, so no target is chosen.
void Bot_ThinkMeleeTarget(AIState*, UserCmd*) {}

#include "ai/bots/bot_awareness.h"

// not built yet: the perception keeps no record of a sound heard without a source, so the
// bot ignores it.
void Bot_HearSound(gentity*, const float*, float, float) {}

// not built yet (shared weapon rules): weapon definitions carry no enemy-sense property.
bool Bot_WeaponSensesEnemies(const PlayerState*) { return false; }
// not built yet (shared rules): the player state keeps no target marks.
int32_t Bot_GetTargetMark(const PlayerState*, int32_t) { return 0; }
// not built yet (shared rules): the player state keeps no reveal mask.
uint32_t Bot_GetRevealMask(const PlayerState*) { return 0; }

#include "ai/bots/bot_movement.h"

// not built yet (vehicles): no vehicle seat leaves the rider its own view.
bool Bot_VehicleSeatKeepsView(const AIState*) { return false; }
