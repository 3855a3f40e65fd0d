#pragma once
// The game module's settings: the general, debug and fog, game type limit and server
// settings. The handles live for the process, so a module start that registers nothing goes
// on using the handles of the earlier registration.
#include <cstdint>

#include "core/dvar.h"

extern const Dvar* g_gametype;
extern const Dvar* g_hardcore;
extern const Dvar* xblive_competitionmatch;
extern const Dvar* g_knockback;
extern const Dvar* g_maxDroppedWeapons;
extern const Dvar* g_playerCollisionEjectSpeed;
extern const Dvar* g_dropForwardSpeed;
extern const Dvar* g_dropUpSpeedBase;
extern const Dvar* g_dropUpSpeedRand;
extern const Dvar* g_dropHorzSpeedRand;
extern const Dvar* g_clonePlayerMaxVelocity;
extern const Dvar* g_listEntity;
extern const Dvar* g_voiceChatTalkingDuration;
extern const Dvar* player_throwbackInnerRadius;
extern const Dvar* player_throwbackOuterRadius;
extern const Dvar* player_useRadius;
extern const Dvar* player_MGUseRadius;
extern const Dvar* g_minGrenadeDamageSpeed;
extern const Dvar* g_useholdtime;
extern const Dvar* g_useholdspawndelay;
extern const Dvar* g_earthquakeEnable;
extern const Dvar* g_mantleBlockTimeBuffer;
extern const Dvar* scr_team_fftype;
extern const Dvar* shieldBlastDamageProtection_30;
extern const Dvar* shieldBlastDamageProtection_60;
extern const Dvar* shieldBlastDamageProtection_120;
extern const Dvar* shieldBlastDamageProtection_180;
extern const Dvar* player_stunWhiteFlash;

extern const Dvar* radius_damage_debug;
extern const Dvar* pickupPrints;
extern const Dvar* g_fogColorReadOnly;
extern const Dvar* g_fogColorIntensityReadOnly;
extern const Dvar* g_fogStartDistReadOnly;
extern const Dvar* g_fogHalfDistReadOnly;
extern const Dvar* g_fogMaxOpacityReadOnly;
extern const Dvar* g_sunFogEnabledReadOnly;
extern const Dvar* g_sunFogColorReadOnly;
extern const Dvar* g_sunFogColorIntensityReadOnly;
extern const Dvar* g_sunFogDirReadOnly;
extern const Dvar* g_sunFogBeginFadeAngleReadOnly;
extern const Dvar* g_sunFogEndFadeAngleReadOnly;
extern const Dvar* g_sunFogScaleReadOnly;

extern const Dvar* g_scoreLimit;
extern const Dvar* g_roundLimit;

extern const Dvar* sv_maxclients;
extern const Dvar* g_password;
extern const Dvar* g_banIPs;
extern const Dvar* g_inactivity;
extern const Dvar* g_deadChat;

void G_RegisterDvars();
void G_RegisterDebugDvars();
// Defines the score and round limits of the game type that g_gametype names now.
void G_RegisterGametypeLimitDvars();
// G_RegisterServerDvars is declared with the core's game services.

// The description a game setting was defined with, or null for a name the game module does
// not define (dvars keep no text of their own).
const char* G_GameSettingDescription(const char* name);
