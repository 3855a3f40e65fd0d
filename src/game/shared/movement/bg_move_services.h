#pragma once
// What the movement driver, the ground trace, the moves and the stance check ask of the other
// movement, animation and weapon rules.
#include <cstdint>

struct PlayerMoveContext;
struct PlayerMoveLocals;
struct PlayerState;
struct UserCmd;

// Animation script (conditions, events, the legs timers) and the legs yaw.
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/anim/bg_body_angles.h"

// View angles, lean and turret view of a step.
void BG_ComputeViewAngles(PlayerMoveContext* pm, PlayerMoveLocals* pml);

// The four arc values of a turret weapon (false when it has none) and the sight transition
// rates of a weapon per ms (false keeps the callers' defaults).
bool BG_GetTurretArcs(int32_t turretWeapon, float* arcs);
bool BG_GetWeaponAdsTransitionRates(const PlayerState* ps, uint32_t weapon, float* inRate, float* outRate);
// The third-person view.
bool BG_UsesThirdPersonView(const PlayerState* ps);
// The player's equipment sound type (set by script) and a weapon's; 15 is none.
int32_t BG_GetPlayerEquipmentSoundType(const PlayerState* ps);
int32_t BG_GetWeaponEquipmentSoundType(uint32_t weapon);

// Aiming down sights.
bool BG_IsAdsViewFlagActive(const PlayerState* ps);
bool BG_CanProneInterruptWeapon(PlayerState* ps);
void BG_ResetAds(PlayerState* ps);
void BG_UpdateAdsFlag(PlayerMoveContext* pm);
void BG_UpdateAdsFraction(PlayerMoveContext* pm, int32_t msec);
// Aim spread.
void BG_UpdateSpreadScale(PlayerMoveContext* pm, PlayerMoveLocals* pml);

// Weapons: the step, the hands, the definition values movement reads.
void BG_RunWeapons(PlayerMoveContext* pm, PlayerMoveLocals* pml);
void BG_ClearBothHands(PlayerState* ps);
bool BG_WeaponDefFreezesMovement(uint32_t weapon, bool alternate);
bool BG_WeaponBlocksProne(uint32_t weapon);
// The two move speed scales of the current weapon; false when no weapon is held.
bool BG_GetWeaponMoveSpeedScales(const PlayerState* ps, float* scales);
// The sprint duration scale of a weapon definition (the sprint time is 4000 ms times it).
float BG_GetWeaponSprintDurationScale(uint32_t weapon, bool alternate);
// Whether the shock slot of a shocked player slows movement.
bool BG_ShockSlowsMovement(const PlayerState* ps);

// The weapon side of a mantle: every hand in the mantle state for the duration with the
// weapon animation given, and whether a shot limit stops firing.
void BG_StartMantleWeapon(PlayerState* ps, int32_t duration, int32_t weaponAnim);

// Sprint and slide.
bool BG_IsFiringWithAmmo(const PlayerState* ps, const UserCmd* cmd);
void BG_RunSprintState(PlayerMoveContext* pm, PlayerMoveLocals* pml);
void BG_CheckSlide(PlayerMoveContext* pm, PlayerMoveLocals* pml);
void BG_ClearSlide(PlayerMoveContext* pm);
float BG_SlideFrictionScale(PlayerMoveContext* pm);

// Melee charge.
void BG_FetchMeleeChargeTarget(PlayerMoveContext* pm);
void BG_UpdateMeleeCharge(PlayerMoveContext* pm, PlayerMoveLocals* pml);
void BG_ChargeFriction(PlayerMoveContext* pm, PlayerMoveLocals* pml);

// Jump and landing.
void BG_ClearJumpState(PlayerState* ps);
void BG_ResolveLanding(PlayerMoveContext* pm, PlayerMoveLocals* pml);
float BG_JumpSlowdownScale(PlayerState* ps);
void BG_ApplyJumpLanding(PlayerMoveContext* pm, PlayerMoveLocals* pml);
bool BG_TryJump(PlayerMoveContext* pm, PlayerMoveLocals* pml);
// Both take the slide-and-step's own start, which a mover push or an all-solid correction may
// have moved away from the move step's start.
float BG_JumpStepHeight(const PlayerMoveContext* pm, const float* start);
void BG_ClampJumpRise(PlayerMoveContext* pm, const float* start);
void BG_StartProneSlowdown(PlayerMoveContext* pm);

// Ladders.
void BG_TryGrabLadder(PlayerMoveContext* pm, PlayerMoveLocals* pml);
void BG_MoveOnLadder(PlayerMoveContext* pm, PlayerMoveLocals* pml);

// Mantles.
void BG_MantleClearStepFlags(PlayerMoveContext* pm);
void BG_CheckMantle(PlayerMoveContext* pm, PlayerMoveLocals* pml, uint32_t savedMoveFlags, const int32_t* savedSprint);
void BG_MantleCancel(PlayerMoveContext* pm);
void BG_MantleMove(PlayerMoveContext* pm, PlayerMoveLocals* pml);

// Riding a vehicle.
void BG_VehicleMove(PlayerMoveContext* pm, PlayerMoveLocals* pml);

// Footsteps and movement sounds.
void BG_AdvanceStepCycle(PlayerMoveContext* pm, PlayerMoveLocals* pml);
void BG_CheckFoliageSound(PlayerMoveContext* pm, PlayerMoveLocals* pml);
bool BG_FootstepsAudible(const PlayerState* ps);
// A footfall between the two cycles raises its footstep event; the airborne and ground events
// both need `allowed`.
void BG_CheckFootstep(PlayerMoveContext* pm, PlayerMoveLocals* pml, int32_t oldCycle, int32_t newCycle, bool allowed);

// The owner word of an agent's entity record (ENTITYNUM_NONE when it has none).
int32_t G_AgentEntityOwner(const void* entityRecord);
