#pragma once
// Bots and test clients: connection through the connect path and entry into the game.
#include <cstdint>

// The new client's number (its game entity), or -1.
int32_t SV_AddTestClient(const char* nameFormat, int32_t a, int32_t b, int32_t c);
int32_t SV_AddBot(int32_t squadSide, bool forceTestClient, int32_t squadIndex, int32_t entityNum);
// The bot userinfo prefix alone (no name, qport or characters).
void SV_BuildBotUserinfo(char* buffer, int32_t size);
bool SV_IsClientStatsReady(int32_t clientNum);
// 1 when the bot or test client was sent its game state and entered the game, else 0.
int32_t SV_ResendGameStateToBot(int32_t clientNum);
// Every bot slot the history state restored re-enters the game with the state it had: bots
// have no peer that would reconnect them.
void SV_ReadmitRestoredBots();
// The server-wide bot counter (the next bot's number).
uint16_t SV_GetBotCounter();
