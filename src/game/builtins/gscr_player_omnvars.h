#pragma once
// How far a client has streamed one of the level's entries.
#include <cstdint>

struct CollisionStreamEntry;

// 1 when entry `index` is ready on the client, 0.5 while pending, else 0. The client's masks
// hold one bit per entry of the run of equal names that `current` belongs to; an entry of
// another run, or an index outside the list, is 0.
float G_StreamEntryFraction(const CollisionStreamEntry* entries, int32_t count, int32_t index, int32_t current,
                            uint32_t readyMask, uint32_t pendingMask);
