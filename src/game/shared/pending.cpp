// Placeholders for the shared game rules, which are not built yet.
#include "core/math.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/movement/bg_pmove.h"

// not built yet: no shellshock parameters.
bool BG_ShockSlowsMovement(const PlayerState*) { return false; }
// not built yet: no third-person view and no view bob.
bool BG_UsesThirdPersonView(const PlayerState*) { return false; }
// not built yet: the player's script-set equipment sound type and the weapons' are not kept.
int32_t BG_GetPlayerEquipmentSoundType(const PlayerState*) { return 15; }

#include "game/shared/bg_server_services.h"

// not built yet: every weapon is allowed.
bool BG_IsWeaponAvailableForClient(int32_t clientNum, int32_t weapon) { return true; }

#include "game/shared/bg_melee.h"
#include "game/shared/player_state.h"

// not built yet: no weapon animations, so a charge runs while its movement flag is set.
bool BG_IsMeleeChargeInProgress(const PlayerState* ps, int32_t) { return (ps->moveFlags & MOVEF_MELEE_CHARGE) != 0; }

#include "game/shared/weapons/bg_weapon_melee_calls.h"


