// Placeholders for the shared game rules, which are not built yet.
#include "core/math.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/movement/bg_pmove.h"

// not built yet: weapon definitions carry no player anim type, so every weapon reads type 0.
int32_t BG_GetWeaponPlayerAnimType(uint32_t, bool) { return 0; }

// not built yet: the view takes the command's angles plus the offsets, without view limits,
// lean or turret view.
void BG_UpdateViewAngles(PlayerMoveContext* pm, PlayerMoveLocals*) {
  PlayerState* ps = pm->player;
  if (ps->moveType == MOVE_FROZEN) return;
  for (int32_t i = 0; i < 3; ++i)
    ps->viewAngles[i] = static_cast<float>(pm->command.aimAngles[i] & 0xFFFF) * (360.0f / 65536.0f) +
                        ps->angleOffsets[i];
}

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

// not built yet: no sprint or slide.
bool BG_IsFiringWithAmmo(const PlayerState*) { return false; }
// not built yet
void BG_RunSprintState(PlayerMoveContext*, PlayerMoveLocals*) {}
// not built yet
void BG_CheckSlide(PlayerMoveContext*, PlayerMoveLocals*) {}
// not built yet
void BG_ClearSlide(PlayerMoveContext*) {}
// not built yet
float BG_SlideFrictionScale(const PlayerMoveContext*) { return 1.0f; }

// not built yet: no melee charge.
void BG_FetchMeleeChargeTarget(PlayerMoveContext*) {}
// not built yet
void BG_UpdateMeleeCharge(PlayerMoveContext*, PlayerMoveLocals*) {}
// not built yet
void BG_ApplyChargeFriction(PlayerMoveContext*, PlayerMoveLocals*) {}

// not built yet: no jumps or landings.
void BG_ClearJumpState(PlayerState*) {}
// not built yet
void BG_CrashLand(PlayerMoveContext*, PlayerMoveLocals*) {}
// not built yet
float BG_JumpSlowdownScale(const PlayerState*) { return 1.0f; }
// not built yet
void BG_JumpLanding(PlayerMoveContext*, PlayerMoveLocals*) {}
// not built yet
bool BG_TryJump(PlayerMoveContext*, PlayerMoveLocals*) { return false; }
// not built yet: a jump never steps.
float BG_JumpStepHeight(PlayerMoveContext*, PlayerMoveLocals*) { return 0.0f; }
// not built yet
void BG_ClampJumpRise(PlayerMoveContext*, PlayerMoveLocals*) {}
// not built yet
void BG_StartProneSlowdown(PlayerMoveContext*) {}

// not built yet: no ladders.
void BG_CheckLadder(PlayerMoveContext*, PlayerMoveLocals*) {}
// not built yet
void BG_LadderMove(PlayerMoveContext*, PlayerMoveLocals*) {}

// not built yet: no mantles.
void BG_MantleClearStepFlags(PlayerMoveContext*) {}
// not built yet
void BG_CheckMantle(PlayerMoveContext*, PlayerMoveLocals*, uint32_t, const int32_t*) {}
// not built yet
void BG_MantleCancel(PlayerMoveContext*) {}
// not built yet
void BG_MantleMove(PlayerMoveContext*, PlayerMoveLocals*) {}

// not built yet: vehicles are not ridden.
void BG_VehicleMove(PlayerMoveContext*, PlayerMoveLocals*) {}

// not built yet: no footsteps or movement sounds.
void BG_Footsteps(PlayerMoveContext*, PlayerMoveLocals*) {}
// not built yet
void BG_FoliageSounds(PlayerMoveContext*, PlayerMoveLocals*) {}
// not built yet
bool BG_FootstepsAudible(const PlayerState*) { return false; }
// not built yet
void BG_FootstepCheck(PlayerMoveContext*, PlayerMoveLocals*, int32_t, int32_t) {}

#include "game/shared/bg_server_services.h"

// not built yet: every weapon is allowed.
bool BG_IsWeaponAvailableForClient(int32_t clientNum, int32_t weapon) { return true; }

#include "game/shared/bg_melee.h"
#include "game/shared/player_state.h"

// not built yet: no weapon animations, so a charge runs while its movement flag is set.
bool BG_IsMeleeChargeInProgress(const PlayerState* ps, int32_t) { return (ps->moveFlags & MOVEF_MELEE_CHARGE) != 0; }
// not built yet: no tag callbacks for characters.
bool BG_GetCharacterNeckPosition(int32_t, int32_t, float*) { return false; }

