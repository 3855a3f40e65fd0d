// Placeholders for the shared game rules, which are not built yet.
#include "game/shared/bg_weapon_defs.h"

// not built yet: there is no weapon definition table to empty.
void BG_ClearWeaponDefs() {}

#include "game/shared/bg_db_services.h"

// not built yet: there are no weapon tables.
void BG_RefreshWeaponAssets() {}
// not built yet: no bots.
bool BG_ShouldLoadBotData() { return false; }
// not built yet
bool BG_BotsFireteamMode() { return false; }
// not built yet
bool BG_BotsOrAgentsEnabled() { return false; }

#include "game/shared/bg_net_dvars.h"

// not built yet: the game rules define no networked dvars.
void BG_RegisterNetworkedDvars() {}

#include "game/shared/bg_server_services.h"

// not built yet: every weapon is allowed.
bool BG_IsWeaponAvailableForClient(int32_t clientNum, int32_t weapon) { return true; }
// not built yet: no shared tables are loaded, so the checksum is that of nothing.
uint32_t BG_ComputeDataChecksum() { return 0; }
// not built yet: no bots take part.
bool BG_BotsEnabled() { return false; }
// not built yet: no agents take part.
bool BG_AgentsEnabled() { return false; }
