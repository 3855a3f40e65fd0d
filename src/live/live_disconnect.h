#pragma once
// Leaving the online service, online errors, the online-data flags and the Live layer's
// waiting popups.
#include <cstdint>

// Online-data error flags.
constexpr uint32_t LIVE_DATA_OFFLINE = 0x1;
constexpr uint32_t LIVE_DATA_NETWORK_UNAVAILABLE = 0x2;
constexpr uint32_t LIVE_DATA_PLAYLISTS = 0x4;
constexpr uint32_t LIVE_DATA_PATCH = 0x8;
constexpr uint32_t LIVE_DATA_SERVER_TIME = 0x10;
constexpr uint32_t LIVE_DATA_PLAYER_DATA = 0x20;
constexpr uint32_t LIVE_DATA_MOTD = 0x40;
constexpr uint32_t LIVE_DATA_CHALLENGES = 0x80;
constexpr uint32_t LIVE_DATA_SOCIAL_CONFIG = 0x100;
constexpr uint32_t LIVE_DATA_REGION = 0x200;
constexpr uint32_t LIVE_DATA_CONTENT_PACKS = 0x1000;
constexpr uint32_t LIVE_DATA_BLOCKING_MASK = 0xDB7C;

enum LivePopup : int32_t {
  LIVE_POPUP_NONE = 0,
  LIVE_POPUP_ACCEPTING_INVITE = 1,
  LIVE_POPUP_GETTING_DATA = 2,
  LIVE_POPUP_CONNECTING = 3,
};

void Live_ShutdownService(int32_t controller);
void Live_ReportError(int32_t kind, const char* text);
bool Live_IsOnlineUnavailable();
uint32_t Live_GetOnlineDataErrorFlags(int32_t controller);
int32_t Live_UpdateDisconnectWait();
bool Live_ShouldDisconnect(int32_t controller, int32_t elapsedMs);
void Live_UpdatePopups();
void Live_UpdateOnlineDataWait(int32_t controller);
void Live_RefreshDataPopups();
void Live_ResetDisconnectWait();
// Asks for the disconnect wait of the controller (state 1).
void Live_RequestDisconnectWait(int32_t controller);
int32_t Live_GetDisconnectWaitState();
bool Live_IsClientDisconnected();
bool Live_IsAnyControllerActive();
void Live_HandleLobbyTextMessage(int32_t controller, const char* text);
int32_t Live_GetTime();
bool Live_IsServerRunning();
// Whole seconds before the next connect attempt: 2^n plus up to as much again at random,
// capped by the limit.
uint32_t Live_ConnectRetryDelaySeconds(uint32_t attempt, uint32_t limit);
