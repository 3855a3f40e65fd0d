/*
 * Declares the shared rule settings as pointers that stay null until the registration functions
 * below have filled them, so those must run before code reads a setting.
 */
#pragma once
// The shared rules' settings.
#include "core/dvar.h"

extern const Dvar* bg_swingSpeed;
extern const Dvar* bg_idleSwingSpeed;
extern const Dvar* bg_torsoSwingSpeed;
extern const Dvar* bg_bulletExplDmgFactor;
extern const Dvar* bg_bulletExplRadius;
extern const Dvar* bg_alienBulletExplRadius;
extern const Dvar* player_breath_snd_lerp;
extern const Dvar* player_breath_snd_delay;
extern const Dvar* useTagFlashSilenced;
extern const Dvar* bg_shieldHitEncodeWidthWorld;
extern const Dvar* bg_shieldHitEncodeHeightWorld;
extern const Dvar* bg_shieldHitEncodeWidthVM;
extern const Dvar* bg_shieldHitEncodeHeightVM;
extern const Dvar* missileRemoteSteerPitchRange;
extern const Dvar* missileRemoteSteerPitchRate;
extern const Dvar* missileRemoteSteerYawRate;
extern const Dvar* bg_underbarrelWeaponEnabled;
// Registered with the team settings.
extern const Dvar* camera_thirdPerson;

void BG_RegisterDvars();
// BG_RegisterDvars doesn't call this, so camera_thirdPerson needs its own registration call before
// it is read.
void BG_RegisterTeamDvars();
