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
