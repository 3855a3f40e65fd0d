// Placeholders for bots and agents, which are not built yet.
#include "ai/bots/ai_state.h"
#include "ai/bots/bot_awareness.h"
#include "ai/bots/bot_think.h"

// not built yet: no record lays out the turret entity's zoom flag, so no bot is on a zooming
// turret.
bool Bot_IsOnZoomTurret(const AIState*) { return false; }

// not built yet: a rider of a vehicle seat with a turret would see with the turret view's two
// fields of view, blended by the aim-down-sights fraction; the vehicle definition lays out no
// turret view, so such a rider sees as on foot (the view helpers fall through to that).

// not built yet: the player state lays out no reveal mask, so nobody is revealed through one.
uint32_t Bot_GetRevealMask(const PlayerState*) { return 0; }

// not built yet: the ground probe that tilts a four-legged agent's body along the slope ahead;
// no description gives its trace or how the two body angles follow from it, so a four-legged
// agent's body angles stay as they are.

// not built yet: an animation-aligned move of an agent linked to a parent keeps its alignment
// origin and axis in the world, as the start gives them; no description says in which frame
// they are kept while the parent moves, so the move does not follow a moving parent.
