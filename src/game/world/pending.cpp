// Placeholders for the game world, which is not built yet.
#include "game/world/g_db_services.h"


#include "game/shared/movement/bg_move_services.h"




#include "game/world/g_entity_services.h"
#include "game/world/g_script_constants.h"

// not built yet: the models of agents, corpses, items, missiles and scriptable-bound entities
// are not built by their kinds, so those entities use their model fields.
bool G_CreateOtherKindEntityModel(gentity*) { return false; }

#include "game/world/g_script_field_services.h"



#include "game/world/g_spawn_vars.h"


#include "game/world/g_trace.h"

// not built yet: platform-aware traces; the plain game trace stands in, ignoring the platform.
void G_TraceWorldWithParent(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                            int32_t passEntity, int32_t contentMask, int32_t) {
  G_TraceWorld(result, start, end, bounds, passEntity, contentMask);
}

#include "game/world/g_entity.h"

// not built yet: entities have no eye tags, so the origin stands for the eye.
void G_EntityEyePosition(const gentity* ent, float* out) {
  for (int32_t i = 0; i < 3; ++i) out[i] = ent->world.origin[i];
}

#include "ui/client/cg_reactions.h"

// not built yet: the server draws no beams, so a tracer's beam goes nowhere.
void CG_AddTracerBeam(const float* start, const float* end, const void* definition, int32_t modeFlags) {}

#include "game/world/g_module_services.h"

// not built yet
void G_RunScriptablesFrame() {}
#include "game/world/g_damage_services.h"

#include "game/players/p_client_life.h"


#include "game/world/g_combat_services.h"

// not built yet: no riot shield stands between a blast and its holder.
float G_RiotShieldBlastProtection(gentity*, const float*) { return 0.0f; }
// not built yet
void G_RiotShieldTakeBlast(gentity*, float, float, float) {}
// not built yet: no shield tag, so no ricochet off a shield.
bool G_RiotShieldAxes(gentity*, float (*)[3]) { return false; }
// not built yet
int32_t G_RiotShieldHitDirection(gentity*, const float*) { return 0; }
// not built yet: no client steers a missile.
uint32_t G_RemoteMissileControlWord(gentity*) { return 0; }


#include "vehicles/veh_contact.h"

// not built yet: riders are not moved by movers or vehicles; the push counts as done, so
// nobody is crushed by it.
bool G_PushRiderWithMover(gentity*, gentity*, const float*, const float*) { return true; }

#include "game/world/g_player_dialog.h"

// not built yet: there is no announcer queue, so a queued dialog is never played.
void G_QueuePlayerDialog(gentity*, ScrStringId, int32_t, const float*, int32_t, ScrStringId, bool) {}
