// Placeholders for the shared game rules, which are not built yet.
#include "game/shared/bg_weapon_defs.h"

// not built yet: there is no weapon definition table to empty.
void BG_ClearWeaponDefs() {}
