#pragma once
// What the zone-memory allocator asks of the zone loader: which thread loads, whether a
// transient zone is loading (its memory comes from the transient pools) and which end of a
// region the zone being loaded takes its memory from (0 low, 1 high).
#include <cstddef>
#include <cstdint>

bool DB_IsDatabaseThread();
bool DB_IsLoadingTransientZone();
void* DB_AllocTransientZoneMemory(size_t size, size_t alignment);
int32_t DB_GetCurrentZoneAllocKind();
