// Placeholders for the shared game rules, which are not built yet.
#include "core/math.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/movement/bg_pmove.h"

// not built yet: weapon definitions carry no player anim type, so every weapon reads type 0.
int32_t BG_GetWeaponPlayerAnimType(uint32_t, bool) { return 0; }

// not built yet: no sights.
bool BG_IsAdsViewFlagActive(const PlayerState*) { return false; }
// not built yet
bool BG_CanProneInterruptWeapon(PlayerState*) { return true; }
// not built yet
void BG_ResetAds(PlayerState*) {}
// not built yet
void BG_UpdateAdsFlag(PlayerMoveContext*) {}
// not built yet
void BG_UpdateAdsFraction(PlayerMoveContext*, int32_t) {}
// not built yet: the spread scale stays.
void BG_UpdateSpreadScale(PlayerMoveContext*, PlayerMoveLocals*) {}

// not built yet: no weapon step.
void BG_RunWeapons(PlayerMoveContext*, PlayerMoveLocals*) {}
// not built yet
void BG_ClearBothHands(PlayerState*) {}
// not built yet: no weapon definitions.
bool BG_WeaponDefFreezesMovement(uint32_t, bool) { return false; }
// not built yet: no weapon scales movement.
bool BG_GetWeaponMoveSpeedScales(const PlayerState*, float*) { return false; }
// not built yet: no shellshock parameters.
bool BG_ShockSlowsMovement(const PlayerState*) { return false; }
// not built yet: weapon definitions carry no sprint duration scale; every weapon reads 1 (4 s).
float BG_GetWeaponSprintDurationScale(uint32_t, bool) { return 1.0f; }
// not built yet: weapon definitions carry no turret arcs.
bool BG_GetTurretArcs(int32_t, float*) { return false; }
// not built yet: no sight transition rates, so leans use their defaults.
bool BG_GetWeaponAdsTransitionRates(const PlayerState*, uint32_t, float*, float*) { return false; }
// not built yet: no third-person view and no view bob.
bool BG_UsesThirdPersonView(const PlayerState*) { return false; }
// not built yet
float BG_GetVerticalBobFactor(const PlayerState*, float, float) { return 0.0f; }
// not built yet
float BG_GetHorizontalBobFactor(const PlayerState*, float, float) { return 0.0f; }
// not built yet: the player's script-set equipment sound type and the weapons' are not kept.
int32_t BG_GetPlayerEquipmentSoundType(const PlayerState*) { return 15; }
// not built yet
int32_t BG_GetWeaponEquipmentSoundType(uint32_t) { return 15; }

// not built yet: no weapon states, so a mantle leaves the hands as they are.
void BG_StartMantleWeapon(PlayerState*, int32_t, int32_t) {}
// not built yet
bool BG_ShotLimitReached(const PlayerState*) { return false; }

// not built yet: vehicles are not ridden.
void BG_VehicleMove(PlayerMoveContext*, PlayerMoveLocals*) {}

#include "game/shared/bg_server_services.h"

// not built yet: every weapon is allowed.
bool BG_IsWeaponAvailableForClient(int32_t clientNum, int32_t weapon) { return true; }

#include "game/shared/bg_melee.h"
#include "game/shared/player_state.h"

// not built yet: no weapon animations, so a charge runs while its movement flag is set.
bool BG_IsMeleeChargeInProgress(const PlayerState* ps, int32_t) { return (ps->moveFlags & MOVEF_MELEE_CHARGE) != 0; }
// not built yet: no melee animations, so the hit point is always ahead.
bool BG_MeleeChargeBeforeHit(const PlayerState*) { return true; }
// not built yet: no tag callbacks for characters.
bool BG_GetCharacterNeckPosition(int32_t, int32_t, float*) { return false; }

