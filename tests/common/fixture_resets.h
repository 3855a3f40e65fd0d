#pragma once
// Test support: what a fixture forgets before it resets a table that other records point into.
// Tests of one program share a process and run in any order, so a record left naming the
// strings of a reset table, or the weapons of an unloaded zone, is released or read by a
// later test as if it were its own.
#include <cstring>

#include "collision/cm_world_sectors.h"
#include "core/dvar.h"
#include "game/shared/bg_dvars.h"
#include "game/shared/weapons/bg_weapon_damage.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_hit_locations.h"
#include "game/world/g_random.h"
#include "game/world/g_services.h"
#include "game/world/g_settings.h"
#include "physics/phys_services.h"
#include "renderer/backend/r_dvars.h"
#include "script/scr_string.h"
#include "server/sv_local.h"

// Empties the weapon registry, its entries too: clearing it only drops the count, and a later
// test's weapon index would still find the weapons of a zone that is gone. The penetration
// depths a game start loaded go as well: a later test that sets only the surfaces it shoots
// through would find the others still letting bullets through.
inline void QzTest_ForgetWeapons() {
  bg_penetrationTable = {};
  BG_ClearWeaponRegistry();
  for (int32_t i = 0; i < MAX_WEAPONS; ++i) {
    bg_weaponRegistry.completeDefs[i] = nullptr;
    bg_weaponRegistry.defs[i] = nullptr;
  }
}

// Empties the world sectors and every entity's link into them: clearing the sectors alone
// leaves an earlier test's entity link naming a sector, and an entity of that number linked
// later is then missing from the sectors (traces go through it).
inline void QzTest_ClearWorldSectors() {
  CM_ClearWorldSectors();
  for (uint32_t e = 0; e < CM_SECTOR_LINK_COUNT; ++e) *CM_GetSectorLink(e) = SectorLink{};
}

// Resets the script string table after forgetting, without releasing, the string ids that the
// server's configstrings and the hit-location names keep: they name the table being reset.
inline void QzTest_FreshScriptStrings() {
  std::memset(sv.configstrings, 0, sizeof(sv.configstrings));
  sv.emptyMarker = 0;
  G_FreeHitLocationTable();
  ScrStr_InitTable();
}

// Forgets the game module's setting handles. A registry reset leaves them naming slots that
// later settings take (a use radius read from a physics setting) or that still hold an earlier
// test's value (a knockback of 250); forgotten, they read the built-in defaults until the next
// registration, as in a fresh process.
inline void QzTest_ForgetGameSettings() {
  for (const Dvar** handle : {
           &g_gametype,
           &g_hardcore,
           &xblive_competitionmatch,
           &g_knockback,
           &g_maxDroppedWeapons,
           &g_playerCollisionEjectSpeed,
           &g_dropForwardSpeed,
           &g_dropUpSpeedBase,
           &g_dropUpSpeedRand,
           &g_dropHorzSpeedRand,
           &g_clonePlayerMaxVelocity,
           &g_listEntity,
           &g_voiceChatTalkingDuration,
           &player_throwbackInnerRadius,
           &player_throwbackOuterRadius,
           &player_useRadius,
           &player_MGUseRadius,
           &g_minGrenadeDamageSpeed,
           &g_useholdtime,
           &g_useholdspawndelay,
           &g_earthquakeEnable,
           &g_mantleBlockTimeBuffer,
           &scr_team_fftype,
           &shieldBlastDamageProtection_30,
           &shieldBlastDamageProtection_60,
           &shieldBlastDamageProtection_120,
           &shieldBlastDamageProtection_180,
           &player_stunWhiteFlash,
           &radius_damage_debug,
           &pickupPrints,
           &g_fogColorReadOnly,
           &g_fogColorIntensityReadOnly,
           &g_fogStartDistReadOnly,
           &g_fogHalfDistReadOnly,
           &g_fogMaxOpacityReadOnly,
           &g_sunFogEnabledReadOnly,
           &g_sunFogColorReadOnly,
           &g_sunFogColorIntensityReadOnly,
           &g_sunFogDirReadOnly,
           &g_sunFogBeginFadeAngleReadOnly,
           &g_sunFogEndFadeAngleReadOnly,
           &g_sunFogScaleReadOnly,
           &g_scoreLimit,
           &g_roundLimit,
           &sv_maxclients,
           &g_password,
           &g_banIPs,
           &g_inactivity,
           &g_deadChat,
           &bg_swingSpeed,
           &bg_idleSwingSpeed,
           &bg_torsoSwingSpeed,
           &bg_bulletExplDmgFactor,
           &bg_bulletExplRadius,
           &bg_alienBulletExplRadius,
           &player_breath_snd_lerp,
           &player_breath_snd_delay,
           &useTagFlashSilenced,
           &bg_shieldHitEncodeWidthWorld,
           &bg_shieldHitEncodeHeightWorld,
           &bg_shieldHitEncodeWidthVM,
           &bg_shieldHitEncodeHeightVM,
           &missileRemoteSteerPitchRange,
           &missileRemoteSteerPitchRate,
           &missileRemoteSteerYawRate,
           &bg_underbarrelWeaponEnabled,
           &camera_thirdPerson,
       })
    *handle = nullptr;
}

// Empties the settings registry and forgets the game module's handles into it. The texts of the
// settings live among the script strings, and a fixture's string reset may have left them naming
// a table that is gone: they are forgotten, not released, or the registry's reset would release
// whichever later strings took their place.
inline void QzTest_FreshSettings() {
  Dvar_ForEach(
      [](const Dvar* d, void*) {
        Dvar* dvar = const_cast<Dvar*>(d);
        if (dvar->type == DVAR_TYPE_STRING) dvar->current.string = dvar->latched.string = dvar->reset.string = nullptr;
        dvar->flags &= ~static_cast<uint32_t>(DVAR_EXTERNAL);  // its copied name goes unreleased too
      },
      nullptr);
  Dvar_Shutdown();
  QzTest_ForgetGameSettings();
  Dvar_Init();
  Dvar_AllowCreation();
}

// Registers the settings that a game start and its frames read through setting pointers, as
// start-up does: an earlier test's registry reset may have left those pointers naming slots
// that other settings took since (a frame would read, say, a physics step count of millions).
inline void QzTest_RegisterGameSettings() {
  G_RegisterServerDvars();
  Phys_RegisterDvars();
}

// Puts the game's generator back where a fresh process has it: a test's blow or spread drawn
// from it would otherwise depend on how many draws the tests before it made (a melee blow of 0).
inline void QzTest_RestartGameRandom() { *G_GetRandomSeed() = G_RANDOM_INITIAL_SEED; }


// Forgets that the renderer's settings were registered. The registration runs once, marked by
// its load setting; a registry reset leaves the mark set, so a later fixture's registration is
// skipped and its setting handles still name the old slots, with the values an earlier test put
// there (several GPUs, a fast light check).
inline void QzTest_ForgetRendererSettings() { r_loadForRenderer = nullptr; }
