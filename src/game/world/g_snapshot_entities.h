#pragma once
// The server's view of the game's entities for its snapshots.
#include <cstdint>

struct GameSnapshotEntity;

// One past the highest entity number handed out this level.
int32_t G_GetEntityCount();
// False when no entity in use has the number.
bool G_GetSnapshotEntity(int32_t num, GameSnapshotEntity* out);
