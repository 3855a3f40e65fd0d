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

#include "game/players/p_omnvar_storage.h"

// not built yet: no client has a game record.
OmnvarEntry* G_GetClientOmnvarValues(int32_t clientNum) { return nullptr; }

#include "game/players/cust_checksum.h"

// not built yet: the customisation tables are not loaded, so none is folded in.
int32_t Cust_GetChecksumTables(const StringTable* tables[4]) {
  for (int32_t i = 0; i < 4; ++i) tables[i] = nullptr;
  return 0;
}

#include "game/players/p_client.h"

// not built yet: the game module loads nothing.
void G_InitGameModule(int32_t serverTime, int32_t systemTime, int32_t restarting, int32_t a, int32_t restoring) {}
// not built yet
void G_ShutdownGameModule(int32_t freeAll) {}
// not built yet: the world does not move.
void G_RunLevelFrame(int32_t serverTime) {}
// not built yet: every client is accepted.
const char* ClientConnect(int32_t clientNum, uint16_t scriptObject) { return nullptr; }
// not built yet
void G_ClientBegin(int32_t clientNum) {}
// not built yet: a restored client re-enters like any other.
void G_ClientRestoreBegin(int32_t clientNum) {}
// not built yet: the game knows no client commands.
void G_ClientCommand(int32_t clientNum) {}
// not built yet
void G_ClientStoreCommandTime(int32_t clientNum, int32_t commandTime) {}
// not built yet: user commands move nothing.
void G_ClientThink(int32_t clientNum, const UserCmd* cmd) {}
// not built yet
void G_UserinfoChanged(int32_t clientNum) {}
// not built yet
void G_ClientDisconnect(int32_t clientNum, const char* reason) {}
// not built yet: there are no player states.
PlayerState* G_GetClientPlayerState(int32_t clientNum) { return nullptr; }
// not built yet
bool G_IsNormalPlayer(int32_t clientNum) { return false; }
// not built yet
void G_ReportInvalidWeapon(int32_t clientNum, int32_t weapon) {}
// not built yet
int32_t G_GetClientScore(int32_t clientNum) { return 0; }
// not built yet
int32_t G_GetClientDeaths(int32_t clientNum) { return 0; }

#include "game/players/cust_selection.h"

// not built yet: the customisation tables are never loaded.
bool Cust_AreTablesLoaded() { return false; }
// not built yet: without the customisation tables there is nothing to hold a selection against.
bool Cust_IsValidSelection(int32_t, int32_t, int32_t) { return true; }
// not built yet: every choice resolves to part 0 of each kind.
void Cust_ResolveSelection(CustSelection* out, int32_t, int32_t, int32_t) { *out = {}; }
// not built yet
void Cust_PickRandomSelection(CustSelection* out, uint32_t) { *out = {}; }
// not built yet: no session customisation.
void G_GetClientCustomization(int32_t, CustSelection* out) { *out = {}; }
// not built yet
int32_t G_GetClientSessionTeam(int32_t) { return 0; }
// not built yet
int32_t G_GetClientArchiveTime(int32_t) { return 0; }
// not built yet: no part names without tables.
bool Cust_GetDefaultPartName(int32_t, char* buffer, int32_t length) {
  if (length > 0) buffer[0] = 0;
  return false;
}

// not built yet: no client has a session record to keep a voice mask in.
void G_AddClientVoiceMask(int32_t clientNum, uint32_t mask) {}
// not built yet
void G_RemoveClientVoiceMask(int32_t clientNum, uint32_t mask) {}
// not built yet
void G_SetClientHearMask(int32_t clientNum, uint32_t mask) {}

#include "game/players/p_client_field_services.h"

// not built yet: a client's team goes to nothing beyond its record.
void G_UpdateClientTeamInfo(int32_t) {}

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

#include "game/players/g_string_table.h"

// not built yet: no table answers.
const char* G_StringTableLookup(const char* table, int32_t keyColumn, const char* key, int32_t resultColumn) {
  return "";
}
