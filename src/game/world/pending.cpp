// Placeholders for the game world, which is not built yet.
#include "game/world/g_db_services.h"


#include "game/shared/movement/bg_move_services.h"




#include "game/world/g_entity_services.h"
#include "game/world/g_script_constants.h"


#include "game/world/g_script_field_services.h"



#include "game/world/g_spawn_vars.h"


#include "game/world/g_trace.h"

#include "game/world/g_entity.h"


#include "game/world/g_damage_services.h"

#include "game/players/p_client_life.h"


#include "game/world/g_combat_services.h"

// not built yet: no layout places the client word of remote-control buttons, and nothing makes a
// missile remote-controlled, so no client steers one.
uint32_t G_RemoteMissileControlWord(gentity*) { return 0; }


#include "vehicles/veh_contact.h"


// not built yet: the client copies' state callbacks (leave, enter, hidden parts), their service
// row (instance for an entity, radius damage, box collection, client trace) and the client event
// handlers (model, effect, sound, animation, explosion, physics launch, light, sun, rumble). They
// serve the client game, which this dedicated server never runs, so nothing here would call them;
// the copies are only allocated, released and linked (cg_scriptables.cpp).
