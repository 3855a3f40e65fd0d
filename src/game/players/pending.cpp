// Placeholders for players and the script builtins, which are not built yet.
#include "game/players/p_services.h"

// not built yet: no customisation tables are loaded.
void Cust_Init() {}

// not built yet
void GScr_ReleasePlayerDataString() {}
