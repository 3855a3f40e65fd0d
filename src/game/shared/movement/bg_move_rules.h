#pragma once
// Jumps and landings, ladders, sprint and slide, melee charge, view angles and vectors, and
// footsteps: the operations other rules and the game call beside the movement step's hooks.
#include <cstdint>

#include "game/shared/movement/bg_pmove.h"

// Jump and landing.
constexpr float BG_JUMP_HEIGHT = 39.0f;
float BG_GetMaxJumpRise();
void BG_StartJump(PlayerMoveContext* pm, PlayerMoveLocals* pml, float height);
void BG_LadderJump(PlayerState* ps, PlayerMoveLocals* pml);
bool BG_ReachedMaxJumpRise(const PlayerState* ps);
// The step timer of a player or agent move: counts down and moves the flinch request into the
// locals.
void BG_CountDownMoveTimer(PlayerState* ps, PlayerMoveLocals* pml);

// Ladders.
void BG_LadderSteps(PlayerMoveContext* pm, PlayerMoveLocals* pml);

// Sprint and slide.
bool BG_IsSprinting(const PlayerState* ps);
bool BG_CanStartSprint(PlayerMoveContext* pm);
void BG_EndSprint(PlayerState* ps, PlayerMoveContext* pm);
int32_t BG_GetSprintTimeLeft(const PlayerState* ps, int32_t time);
bool BG_HasStandingRoom(const PlayerState* ps, PlayerMoveContext* pm);
bool BG_CanStartSlide(const PlayerState* ps, const PlayerMoveContext* pm, const PlayerMoveLocals* pml);
bool BG_SpeedAlongView(const PlayerState* ps);
void BG_EndSlide(PlayerMoveContext* pm);
bool BG_SlideBlocksWeapon(const PlayerMoveContext* pm);
int32_t BG_GetMaxSprintTime(const PlayerState* ps);

// Melee charge (the hooks of the step are in the move services).
struct UserCmd;
// The melee command carries the target and the distance parameter.
bool BG_CanMeleeCharge(const PlayerMoveContext* pm, const PlayerMoveLocals* pml, const UserCmd* melee);
void BG_BeginMeleeCharge(PlayerMoveContext* pm, const PlayerMoveLocals* pml, const UserCmd* melee);
bool BG_GetChargeTarget(const PlayerMoveContext* pm, float* origin, float* velocity);
void BG_ClearMeleeCharge(PlayerState* ps);
float BG_ChargeYaw(const PlayerMoveContext* pm);

// View angles and limits.
void BG_ApplyCommandAngles(PlayerState* ps, const UserCmd* cmd);
void BG_ApplyCommandAnglesFree(PlayerState* ps, const UserCmd* cmd);
bool BG_HasViewLimits(const PlayerState* ps);
void BG_ClampViewToLimits(PlayerState* ps, float oldYaw);
void BG_ComputeLean(PlayerMoveContext* pm, PlayerState* ps, float msec, const UserCmd* cmd);
void BG_QuatMultiply(const float* a, const float* b, float* out);

// View vectors and the eye.
void BG_GetPlayerViewVectors(const PlayerState* ps, float* forward, float* right, float* up);
void BG_GetPlayerEyePosition(const PlayerState* ps, float* out, int32_t time);

// Footsteps and movement sounds.
constexpr int32_t EQUIPMENT_SOUND_NONE = 15;
int32_t BG_LoudestEquipmentSound(const PlayerState* ps);
int32_t BG_EquipmentSoundTypeForName(const char* name);
int32_t BG_PackStepSoundParam(const PlayerState* ps, int32_t value);
int32_t BG_PackLandingSoundParam(const PlayerState* ps, int32_t damage, bool soft);
int32_t BG_PackMantleSoundParam(const PlayerState* ps, int32_t first, int32_t second, int32_t third);
void BG_UnpackMovementSoundEvent(int32_t parameter, int32_t* out);
float BG_StepCycleSpeed(const PlayerMoveContext* pm, bool walkingPace, bool sprint);

// The equipment sound types of "soundaliases/equipment_snd.def": names and one loudness per
// type. The game start installs them; null when not loaded.
struct EquipmentSoundTypes {
  int32_t count;
  const char* const* names;
  const float* loudness;
};
void BG_SetEquipmentSoundTypes(const EquipmentSoundTypes* types);
