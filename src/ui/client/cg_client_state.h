#pragma once
// The client game's view of the local player: the predicted player state, the client game
// record, and the queries menus, scripts and the shared rules ask of them. No client game runs
// in this program, so nothing fills these records and every query gives its zero answer.
#include <cstdint>

#include "game/shared/player_state.h"

// The predicted player state, and the HUD words of it that the shared record does not lay out.
struct CgPredictedState {
  PlayerState ps;
  uint32_t immunityFlags;  // 0x4000: immune to radar jamming and EMP
  int32_t radarJammed;
  int32_t radarMode;  // 1: radar on
  int32_t lockTargetEntity;
  float lockTargetPoint[3];
  int32_t killcamEntity;  // 2047 none
  int32_t heatTimeOffset;
};
CgPredictedState* CG_GetPredictedState(int32_t localClient);

constexpr int32_t CG_MAX_CLIENT_INFOS = 18;
struct CgSplashSlot {
  int32_t row;  // of "mp/splashTable.csv"
  int32_t parameter;
};

// The parts of the client game record the queries read.
struct CgClientGame {
  int32_t killcam;
  int32_t killcamKind;
  uint8_t missileCam;
  uint8_t gameActive;
  float radarJamIntensity;
  float radarJamFade;
  int32_t zoomSelector;  // which of a weapon's two zoom portions applies
  int32_t gameEndTime;   // client game time at which the match ends
  int32_t stuckWarningTime;
  float weaponNameFade;
  float compassFade;
  char gametype[64];     // game type of the running game
  uint8_t gametypeValid;
  int32_t perks[9];      // the local player's perk of each slot, 0 none
  int32_t clientNum;     // the local player's client number
  struct {
    uint8_t valid;
    int32_t team;
  } clientInfo[CG_MAX_CLIENT_INFOS];
  int32_t teamScores[4];
  CgSplashSlot splashes[7];
  int32_t spectatingThird;
  float crosshairTraceDistance;
};
CgClientGame* CG_GetClientGame(int32_t localClient);
// The client game's time in milliseconds (the game state's clock).
int32_t CG_GetClientGameTime(int32_t localClient);

int32_t CG_IsGameActive();
int32_t CG_IsRadarJamImmune();
float CG_GetAdsFraction();
bool CG_IsMissileCamActive();
bool CG_IsRadarJammed();
float CG_GetRadarJamIntensity();
bool CG_IsEmpJammed();
bool CG_IsRadarEnabled();
int32_t CG_KillcamHidesWeapon();
const char* CG_GetCurrentWeaponName(char* buffer, int32_t size);
bool CG_IsReloading();
bool CG_IsAdsJavelin();
int32_t CG_IsWeaponHeatActive(int32_t localClient);
int32_t CG_IsWeaponOverheated();
float CG_GetWeaponHeat();
bool CG_HasScopeOverlay(int32_t localClient);
bool CG_IsScoped(int32_t localClient);
bool CG_IsScopedThermal(int32_t localClient);
float CG_GetAdsZoomFraction(const PlayerState* ps, uint32_t weapon);
bool CG_IsWeaponLocking();
int32_t CG_IsWeaponLocked();
int32_t CG_IsWeaponAttackTop();
int32_t CG_IsWeaponAttackDirect();
int32_t CG_IsWeaponLockTooClose();
bool CG_WeaponLockBlink(float ratePerSecond);
float CG_GetWeaponLockScreenPosX(int32_t localClient);
float CG_GetWeaponLockScreenPosY(int32_t localClient);
void CG_ComputeWeaponLockScreenPos(int32_t localClient, const CgPredictedState* state, float* x, float* y);

// The weapon the player uses through a turret, a used entity or a vehicle; 0 for none.
int32_t CG_GetWeaponInUse(const PlayerState* ps, int32_t localClient);
// The vehicle code's queries, in their least form: the ridden entity's pose.
uint32_t CG_GetVehicleWeapon(int32_t localClient);
bool CG_IsUsingVehicle();
bool CG_IsVehicleWeaponActive(int32_t localClient);

// The display name of a weapon with its attachments and alternate mode.
char* CG_GetWeaponDisplayName(uint32_t weapon, bool alternate, char* buffer, int32_t size);
// The client's localised display names; the client's weapon set-up fills them (none here).
struct CgWeaponDisplayNames {
  const char* weapon[160];
  const char* alternate[160];
  const char* attachment[96];
  const char* combinedAttachments;
};
CgWeaponDisplayNames* CG_GetWeaponDisplayNames();

// The client's configuration strings: never received here, so each reads as the empty text
// unless the net-constant strings claim its index.
const char* CL_GetConfigString(int32_t index);
// Stores a received configuration string; false when the index is outside the table or the
// string data is full.
bool CL_SetConfigString(int32_t index, const char* text);
void CL_ClearConfigStrings();

// The client row of the shared rules' entity callbacks and the movement table's trace slot.
void CG_InstallEntitySideCallbacks();

// HUD checks of menu expressions.
struct CgActionSlot {
  uint8_t override;
  int32_t type;  // 1 weapon, 2 alternate mode, 3 always
  uint32_t weapon;
};
constexpr int32_t CG_ACTION_SLOTS = 4;
CgActionSlot* CG_GetActionSlots(int32_t localClient);
bool CG_IsActionSlotUsable(int32_t localClient, int32_t slot);
uint32_t CG_GetCurrentWeapon(const PlayerState* ps);
bool CG_GetScopeFraction(const PlayerState* ps, float* out);
