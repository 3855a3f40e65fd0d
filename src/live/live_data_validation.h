#pragma once
// Checks of a player's persistent data changed from outside the game against a backup taken
// before the change, and the infraction rows of leaderboard 5001.
#include <cstdint>

constexpr uint32_t LIVE_INFRACTION_LEADERBOARD = 5001;

enum LiveChangeCheckBit : int32_t {
  LIVE_CHECK_XP_MULTIPLIER = 0x1,
  LIVE_CHECK_XP_MULTIPLIER_TIME = 0x2,
  LIVE_CHECK_POINTS = 0x4,
  LIVE_CHECK_UNLOCK_POINTS = 0x8,
};

// The backup of a controller's player data (taken before a merge).
uint8_t* LiveStorage_GetPlayerDataBackup(int32_t controller);
void LiveStorage_SetPlayerDataBackupValid(int32_t controller, bool valid);

void LiveStorage_VerifyIntegratedPlayerData(int32_t controller);
void LiveStorage_CheckPlayerDataChanges(int32_t controller, const uint8_t* backup, const uint8_t* current);
int32_t LiveStorage_CheckXpChanges(const uint8_t* backup, const uint8_t* current);
int32_t LiveStorage_CheckUnlockPoints(const uint8_t* backup, const uint8_t* current);
bool LiveStorage_CheckChallengeConsistency(int32_t controller, const uint8_t* backup, const uint8_t* current);
bool LiveStorage_ReportRejectedClassBlob(int32_t controller);
void LiveStorage_ReportMatchInfractions(int32_t controller, const uint8_t* matchData);
void LiveStorage_BumpValidationTracker(int32_t controller, int32_t index, int32_t value);

// The check state of the last run: infraction count, points increase, unlock-points value.
int32_t LiveStorage_GetInfractionCount();
int32_t LiveStorage_GetPointsIncrease();
int32_t LiveStorage_GetUnlockPointsExcess();
void LiveStorage_ResetValidationForTest();
