// Placeholders for the shared game rules, which are not built yet.
#include "core/math.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/movement/bg_pmove.h"

// not built yet: no weapon definitions.
bool BG_WeaponDefFreezesMovement(uint32_t, bool) { return false; }
// not built yet: weapon definitions carry no sprint duration scale; every weapon reads 1 (4 s).
float BG_GetWeaponSprintDurationScale(uint32_t, bool) { return 1.0f; }
// not built yet: weapon definitions carry no turret arcs.
bool BG_GetTurretArcs(int32_t, float*) { return false; }
// not built yet: no view bob.
float BG_GetVerticalBobFactor(const PlayerState*, float, float) { return 0.0f; }
// not built yet
float BG_GetHorizontalBobFactor(const PlayerState*, float, float) { return 0.0f; }
// not built yet: the weapons' equipment sound types are not kept.
int32_t BG_GetWeaponEquipmentSoundType(uint32_t) { return 15; }

#include "game/shared/bg_server_services.h"

// not built yet: every weapon is allowed.
bool BG_IsWeaponAvailableForClient(int32_t clientNum, int32_t weapon) { return true; }

#include "game/shared/weapons/bg_weapon_melee_calls.h"


