// Placeholders for players and the script builtins, which are not built yet.
#include "game/players/p_services.h"


#include "game/players/p_client.h"


#include "game/players/p_actor_services.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/world/g_entity.h"

// not built yet: the client and agent records keep no riding fields, so nobody rides.
bool G_GetActorRideInfo(const gentity*, ActorRideInfo*) { return false; }

