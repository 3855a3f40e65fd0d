#pragma once
// Questions about the kind of match being played, answered from the current match rules, the
// private-match setting and the co-operative mode chosen at start-up.
#include <cstdint>

#include "game/shared/bg_shock.h"

bool BG_BotsEnabled();
bool BG_BotsOrAgentsEnabled();
bool BG_ShouldLoadBotData();
bool BG_BotsFireteamMode();
bool BG_AgentsEnabled();
bool BG_IsPrivateMatch();
int32_t BG_GetBotsConnectType();
// teamPosition is 0 or 1.
int32_t BG_GetBotsDifficulty(int32_t teamPosition);
int32_t BG_GetBotsTeamSetting(int32_t teamPosition);
// 60 in the co-operative mode, 55 otherwise.
int32_t BG_GetStandingViewHeight();

// Writes into the current match rules; a team position other than 0 or 1 is ignored.
void BG_SetMatchRulesBotConnectType(int32_t value);
void BG_SetMatchRulesBotDifficulty(int32_t position, int32_t value);

// One parameter record per shellshock kind the level names (the kind's configstring slot),
// filled when the kind's file is loaded; null for a slot out of range.
constexpr int32_t SHELLSHOCK_SLOT_COUNT = 16;
ShellshockParams* BG_GetShellshockParams(int32_t slot);
