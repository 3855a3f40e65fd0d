#pragma once
// The client game's settings, which the server registers with the team presentation settings
// so that both sides list the same networked dvars; the team names and the unlock table.
#include <cstdint>

// The shared game code calls CG_RegisterDvars with 0x14 and CG_RegisterHudDvars with 0x8C.
void CG_RegisterDvars(uint32_t flags);
void CG_RegisterHudDvars(uint32_t flags);

const char* CG_GetTeamName(int32_t team);

constexpr int32_t CG_MAX_UNLOCK_ROWS = 2560;
constexpr int32_t CG_MAX_NEW_UNLOCKS = 16;
struct CgUnlockState {
  uint8_t unlocked[CG_MAX_UNLOCK_ROWS / 8];  // bit i: bit i % 8 of byte i / 8
  uint8_t initialised;
  uint8_t checkPending;
  int32_t controller;
  int32_t activeController;
  bool hasPlayerData;
  int32_t newUnlocks[CG_MAX_NEW_UNLOCKS];
  int32_t newUnlockCount;
};
void CG_InitUnlockTable(int32_t controller);
void CG_CheckNewUnlocks(int32_t controller);
const CgUnlockState* CG_GetUnlockState();

// The client game's state: nothing on the server fills it, so every answer is zero.
struct CgGameState {
  int32_t stateWord;
  int32_t countdownStart;
  int32_t countdownDuration;
  int32_t time;
  int32_t entityCount;
  int32_t countdownMode;  // the client's countdown mode setting
};
struct CgErrorPopup {
  char text[256];
};
const CgGameState* CG_GetGameState();
// The same record for the client code that advances it.
CgGameState* CG_GetMutableGameState();
bool CG_GetStateFlag7();
bool CG_HasStateFlags(int32_t mask);
int32_t CG_GetRemainingCountdown();
bool CG_IsEntityIndexInSnapshot(int32_t index);
CgErrorPopup* CG_GetErrorPopupData();
