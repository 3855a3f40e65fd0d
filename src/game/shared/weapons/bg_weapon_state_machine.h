/*
 * Declares the functions that step a player's weapon hands through the states of
 * bg_weapon_states.h. They leave their results in the PlayerState, as hand states, timers,
 * animations and flag bits, so one function hands work to the next through that state. A weapon
 * change shows the pattern: BG_CheckWeaponChange reads the command, BG_BeginWeaponChange puts the
 * hands into a lowering state with a timer, BG_FinishWeaponChange installs the new weapon and
 * starts its raise, and BG_FinishRaise sets the hands idle. Calling a later stage early skips the
 * timers and flags that the earlier one sets up.
 */
#pragma once
// The per-hand weapon state machine run at the end of every player move: timers, the hand
// step, the timeout dispatch, and the firing, reloading, switching, offhand, melee and aiming
// actions that move the hands between states.
#include <cstdint>

#include "game/shared/weapons/bg_weapon_states.h"

// Only pointers to these types appear below, so forward declarations are enough; code that reads
// their fields has to include the full definitions itself.
struct PlayerMoveContext;
struct PlayerMoveLocals;
struct PlayerState;
struct WeaponDef;

// The frame.
void BG_RunWeapons(PlayerMoveContext* pm, PlayerMoveLocals* pml);
void BG_RunHandWeapon(PlayerMoveContext* pm, PlayerMoveLocals* pml, int32_t delayExpired, int32_t hand);
int32_t BG_RunWeaponStateTimeout(PlayerMoveContext* pm, PlayerMoveLocals* pml, int32_t delayExpired, int32_t hand);
int32_t BG_UpdateHandTimers(PlayerMoveContext* pm, PlayerMoveLocals* pml, int32_t hand);
int32_t BG_ScaleWeaponMsec(const PlayerState* ps, int32_t msec, int32_t hand, uint32_t weapon);
// The switch test asks this for hand 0: a melee, offhand or blocked state that would otherwise
// refuse a weapon change lets it through once the animation is interruptible.
bool BG_HandAnimInterruptible(const PlayerState* ps, int32_t hand, int32_t side);
// The "interruptible" notetrack's fraction of an animation request's animation (0 without one).
float BG_GetFireInterruptibleFraction(const PlayerState* ps, int32_t hand, bool alt, int32_t animIndex, int32_t side);
// A time cut at the "interruptible" note (rounded); without the note the whole time holds.
int32_t BG_TimeToInterruptible(const PlayerState* ps, int32_t hand, bool alt, int32_t animIndex, int32_t side,
                               int32_t time);
void BG_SetHandReady(PlayerState* ps, int32_t hand);
void BG_ResetHandState(PlayerState* ps, int32_t hand);
void BG_SetHandAnim(PlayerState* ps, int32_t anim, int32_t hand);
// Writes the animation with the restart toggle flipped (nothing while dead).
void BG_WriteHandAnim(PlayerState* ps, int32_t anim, int32_t hand);
void BG_ClearHandAnim(PlayerState* ps, int32_t hand);
void BG_ClearBothHands(PlayerState* ps);
// In a weapon change this runs after currentWeapon is written and before BG_StartRaise; the
// re-raise of a half-lowered weapon keeps the same order.
void BG_RefreshWeaponAnimTables(PlayerState* ps, int32_t side);
void BG_CheckWeaponAnimTables(PlayerMoveContext* pm);
uint32_t BG_GetFireButtonMask(const PlayerState* ps, uint32_t weapon, int32_t hand);
bool BG_HandIsDualWielded(const PlayerState* ps);

// Firing.
bool BG_ShouldFireWeapon(PlayerMoveContext* pm, int32_t delayExpired, int32_t hand, bool clearAnim, bool allowBurst);
void BG_FireWeapon(PlayerMoveContext* pm, int32_t delayExpired, uint32_t* seed, int32_t hand);
void BG_StartFiring(PlayerState* ps, int32_t delayExpired, uint32_t* seed, int32_t hand);
int32_t BG_CheckFireAmmo(PlayerState* ps, PlayerMoveContext* pm, uint32_t* seed, int32_t hand);
void BG_AddFireEvent(PlayerState* ps, int32_t hand);
int32_t BG_GetFireAnim(const PlayerState* ps, int32_t hand);
void BG_SetFireAnim(PlayerMoveContext* pm, int32_t hand);
void BG_PlayFireAnimEvent(const WeaponDef* def, PlayerState* ps, uint32_t* seed);
bool BG_ShotLimitReached(const PlayerState* ps, uint32_t weapon, int32_t hand);
bool BG_BurstInProgress(const PlayerState* ps, int32_t hand);
void BG_LatchBurstTrigger(PlayerMoveContext* pm);
bool BG_WeaponFiresBursts(uint32_t weapon, const PlayerState* ps);
int32_t BG_UpdateRechamber(PlayerMoveContext* pm, int32_t delayExpired, int32_t hand);
void BG_FireSecondBarrel(PlayerMoveContext* pm, int32_t delayExpired, uint32_t* seed);
bool BG_IsSingleDoubleBarrel(const PlayerState* ps, uint32_t weapon);
void BG_NotifyOutOfAmmo(PlayerState* ps);
void BG_CheckDetonate(PlayerMoveContext* pm);
bool BG_GrenadeFireHeld(const PlayerMoveContext* pm);
// When true, BG_StartRaise passes its time through BG_TimeToInterruptible, so the raise timer
// covers only the part of the animation before the note.
bool BG_WeaponRaiseEndsAtInterruptible(const PlayerState* ps);

// Reloading.
void BG_CheckReload(PlayerMoveContext* pm, uint32_t* seed);
// True when the hand's state let the reload start.
bool BG_StartReload(PlayerState* ps, PlayerMoveContext* pm, uint32_t* seed, int32_t hand);
void BG_StartReloadRound(PlayerState* ps, int32_t hand);
int32_t BG_SetReloadAddDelay(PlayerState* ps, int32_t hand);
int32_t BG_ReloadTimeout(PlayerMoveContext* pm, PlayerMoveLocals* pml, int32_t delayExpired, int32_t hand);
void BG_ReloadOpenTimeout(PlayerMoveContext* pm, int32_t delayExpired, int32_t hand);
void BG_ReloadDelayStep(PlayerState* ps, int32_t hand);
void BG_AddReloadAmmo(PlayerState* ps, int32_t hand);
void BG_MoveAmmoToClip(PlayerState* ps, int32_t hand, int32_t count);
bool BG_CanReload(const PlayerState* ps, int32_t hand);
bool BG_UseEmptyReload(const PlayerState* ps, uint32_t weapon, bool alt, int32_t hand);

// Switching and raising.
void BG_CheckWeaponChange(PlayerMoveContext* pm, uint32_t* seed);
// Judges by hand 0 alone, since the second hand copies its state during a change. It writes
// nothing, so asking has no effect on the player.
bool BG_WeaponChangeAllowed(PlayerMoveContext* pm);
// A newWeapon of 0 puts the current weapon away and leaves the hands empty. Both flags are
// requests: altToggle is dropped for a weapon without an alt toggle or while sprinting, and quick
// is forced on when the new weapon is a pistol. A refused change returns silently, so a caller can
// tell only from the state of hand 0.
void BG_BeginWeaponChange(PlayerMoveContext* pm, uint32_t newWeapon, bool altToggle, bool quick, uint32_t* seed);
// Reads the selection from the command again, so the weapon that comes up is the one selected when
// the lowering ends, not the one that started it. droppingState is the lowering state the hand was
// in; only WS_LOWER_QUICK makes a difference, by allowing the quick raise.
void BG_FinishWeaponChange(PlayerMoveContext* pm, int32_t droppingState, uint32_t* seed);
// Sets up one hand, so a dual-wielding player needs a call for each. spread overwrites the
// player's spreadScale, which both hands share, so both calls should carry the same value.
void BG_StartRaise(PlayerMoveContext* pm, int32_t anim, int32_t time, float spread, bool altSwitch, int32_t hand);
// Handles both hands in one call, and may start an offhand action straight away when an
// underbarrel weapon was raised with an offhand button held.
void BG_FinishRaise(PlayerMoveContext* pm, PlayerState* ps, uint32_t* seed);
// Counts the ammo of the normal mode only. A weapon without the action flag is selectable however
// empty it is.
bool BG_WeaponUnselectableEmpty(const PlayerState* ps, uint32_t weapon);
// Does nothing unless the weapon is clip-only and has no ammo left in either clip or in reserve,
// so it can be called after any change.
void BG_DropEmptyWeapon(PlayerState* ps, uint32_t weapon, bool alt);

// Offhand weapons and grenades.
void BG_CheckOffhand(PlayerMoveContext* pm, uint32_t* seed);
void BG_PrepareOffhand(PlayerMoveContext* pm);
void BG_OffhandPrepared(PlayerMoveContext* pm, PlayerMoveLocals* pml, PlayerState* ps);
void BG_OffhandHeldTimeout(PlayerMoveContext* pm, PlayerMoveLocals* pml, int32_t delayExpired);
void BG_OffhandPrimedTimeout(PlayerMoveContext* pm, PlayerMoveLocals* pml, int32_t delayExpired);
void BG_ReleaseOffhand(PlayerMoveContext* pm);
void BG_FinishOffhand(PlayerMoveContext* pm, PlayerState* ps);
void BG_EndUnderbarrelOffhand(PlayerMoveContext* pm, PlayerMoveLocals* pml);
bool BG_UpdateGrenadeCook(PlayerMoveContext* pm, PlayerState* ps, int32_t msec);
void BG_CheckOffhandRelease(PlayerMoveContext* pm, PlayerMoveLocals* pml);
void BG_UpdateOffhandAnimEvents(PlayerMoveContext* pm, PlayerMoveLocals* pml, int32_t hand);
void BG_PredictTurretFire(PlayerMoveContext* pm, PlayerMoveLocals* pml);
int32_t BG_GetOffhandHeldTime(const PlayerState* ps);

// Melee.
void BG_CheckMelee(PlayerMoveContext* pm, PlayerMoveLocals* pml, int32_t delayExpired, uint32_t* seed);
void BG_MeleeLungeTimeout(PlayerMoveContext* pm, PlayerMoveLocals* pml, int32_t delayExpired, int32_t hand);
void BG_MeleeSwingTimeout(PlayerMoveContext* pm, int32_t hand);
int32_t BG_GetMeleeRecoverTime(const PlayerState* ps);

// Aiming, breath and sight toggles of the weapon step.
void BG_UpdateWeaponSights(PlayerMoveContext* pm, PlayerMoveLocals* pml);

// Sprint, slide, mantle, flinch and hit reactions.
void BG_CheckSprintWeapon(PlayerMoveContext* pm);
void BG_StartSprint(PlayerState* ps);
void BG_StartSprintHand(PlayerState* ps, int32_t hand);
void BG_StartSprintExit(PlayerMoveContext* pm, int32_t hand);
void BG_CheckSlideWeapon(PlayerMoveContext* pm);
void BG_StartSlideWeapon(PlayerState* ps);
void BG_HoldSlideWeapon(PlayerState* ps);
void BG_EndSlideWeapon(PlayerState* ps);
void BG_CheckFlinch(PlayerMoveContext* pm, uint32_t* seed);
void BG_StartFlinch(PlayerState* ps, uint32_t* seed);
void BG_EndFlinch(PlayerState* ps);
void BG_StartHitReaction(PlayerMoveContext* pm);
void BG_StartMantleWeapon(PlayerState* ps, int32_t time, int32_t anim);
bool BG_MantleAnimAtBlend(PlayerMoveContext* pm, int32_t hand);
int32_t BG_MantleTimeout(PlayerMoveContext* pm, PlayerMoveLocals* pml, int32_t hand);
int32_t BG_GetSprintOutTime(const PlayerState* ps);
