// Placeholders for players and the script builtins, which are not built yet.
#include "game/players/p_services.h"

// not built yet: no customisation tables are loaded.
void Cust_Init() {}

// not built yet
void GScr_ReleasePlayerDataString() {}

#include "game/players/cust_team.h"

// not built yet: the customisation module's team test, which needs no tables.
bool Cust_IsAxisTeam(int32_t team) { return team == 1; }

#include "game/players/cc_map_refresh.h"

// not built yet: no customisation choices.
void CC_ArmMapRefresh() {}
// not built yet
void CC_RefreshForMap(const char* mapName) {}

#include "game/players/cust_checksum.h"

// not built yet: the customisation tables are not loaded, so none is folded in.
int32_t Cust_GetChecksumTables(const StringTable* tables[4]) {
  for (int32_t i = 0; i < 4; ++i) tables[i] = nullptr;
  return 0;
}

#include "game/players/p_client.h"


#include "game/players/cust_selection.h"

// not built yet: the customisation tables are never loaded.
bool Cust_AreTablesLoaded() { return false; }
// not built yet: without the customisation tables there is nothing to hold a selection against.
bool Cust_IsValidSelection(int32_t, int32_t, int32_t) { return true; }
// not built yet: every choice resolves to part 0 of each kind.
void Cust_ResolveSelection(CustSelection* out, int32_t, int32_t, int32_t) { *out = {}; }
// not built yet
void Cust_PickRandomSelection(CustSelection* out, uint32_t) { *out = {}; }
// not built yet: no part names without tables.
bool Cust_GetDefaultPartName(int32_t, char* buffer, int32_t length) {
  if (length > 0) buffer[0] = 0;
  return false;
}

#include "game/world/g_run_services.h"

// not built yet: a client entity has no per-frame step.
void G_RunClient(gentity*) {}

#include "game/players/p_actor_services.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/world/g_entity.h"

// not built yet: the client and agent records keep no riding fields, so nobody rides.
bool G_GetActorRideInfo(const gentity*, ActorRideInfo*) { return false; }
// not built yet: turrets are not used, so the eye is the movement rules' eye.
void G_GetPlayerEyePosition(const PlayerState* ps, float* out) { BG_GetPlayerEyePosition(ps, out, level.time); }

