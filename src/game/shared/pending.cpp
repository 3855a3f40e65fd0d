// Placeholders for shared game rules that are not built yet: the least neutral behaviour.
#include "game/shared/weapons/bg_weapon_hud.h"

// not built yet: the weapon slot, which is sent to the clients, has no place for the thermal
// flag, so no weapon has its thermal view on.
bool BG_IsThermalViewActive(uint32_t weapon, const PlayerState* ps) { return false; }

// not built yet: the aimed sway scale of an aim mode (a mode block's adsSwayScale). No sway step
// says where it applies, and the weapon record's layout has no place for the weapon's own value.

// not built yet: a turret weapon's can-aim flag and its sights' time. The weapon record has no
// place for either (its turret fields hold no aiming values), so a gunner on a turret or a
// vehicle turret has no sights: ADS is refused there and the fraction stays 0.
