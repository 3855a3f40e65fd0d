// Placeholders for the shared game rules, which are not built yet.
#include "game/shared/bg_weapon_defs.h"

// not built yet: there is no weapon definition table to empty.
void BG_ClearWeaponDefs() {}

#include "game/shared/bg_db_services.h"

// not built yet: there are no weapon tables.
void BG_RefreshWeaponAssets() {}

#include "game/shared/bg_net_dvars.h"

// not built yet: the game rules define no networked dvars.
void BG_RegisterNetworkedDvars() {}
