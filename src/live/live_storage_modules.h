#pragma once
// What live storage needs of the other online modules (social configuration, squads, online
// data popups, challenges) and what its own files share.
#include <cstdint>

void Live_OnSocialConfigFetchFailed(int32_t controller);
void Live_ApplyFetchedSocialConfig(int32_t controller);
// Reads the own squad rating row while squad ratings are on.
void Squad_CheckOwnRating(int32_t controller);
void Live_RefreshDataPopups();
void LiveStorage_ResetChallengeIds(int32_t controller);
void LiveStorage_UpdateChallenges(int32_t controller);

// The stats-initialisation record of a controller.
void LiveStorage_BeginStatsInit(int32_t controller, int32_t slot);
void LiveStorage_EndStatsInit(int32_t controller);
// The challenge-refresh flag of the stats-initialisation record.
void LiveStorage_SetChallengeRefreshFlag(int32_t controller, bool due);
bool LiveStorage_GetChallengeRefreshFlag(int32_t controller);
