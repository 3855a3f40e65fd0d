// Placeholders for players and the script builtins, which are not built yet.
#include "game/players/p_services.h"


#include "game/players/p_client.h"


#include "game/players/p_actor_services.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/world/g_entity.h"

// not built yet: the client and agent records keep no riding fields, so nobody rides.
bool G_GetActorRideInfo(const gentity*, ActorRideInfo*) { return false; }


// not built yet: the think's steering of a remote-controlled missile by the command. The player
// state has no word for the controlled missile, the missile no guidance word, and the methods
// that start and stop remote control are placeholders themselves, so nothing is ever steered.
