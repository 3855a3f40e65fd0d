#pragma once
// Questions about the kind of match being played, answered from the current match rules, the
// private-match setting and the co-operative mode chosen at start-up.
#include <cstdint>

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
