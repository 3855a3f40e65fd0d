#pragma once
// What the client field setters need of the rest of the game: a changed team reaches the
// client's animation info and stream sync, and the ordered client list follows scores and teams.
#include <cstdint>

void G_UpdateClientTeamInfo(int32_t clientNum);
void G_RebuildClientOrder();
