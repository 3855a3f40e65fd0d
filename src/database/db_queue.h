#pragma once
// The zone queue: zone requests handed to the database thread, with the patch and language
// variants that each request brings along, and the done flag that waiters poll.
#include <cstdint>

#include "database/db_zone_changes.h"
#include "database/zone_table.h"

constexpr int32_t DB_ZONE_QUEUE_SIZE = 40;

struct XZoneQueueEntry {
  char name[DB_ZONE_NAME_SIZE];
  uint32_t flags;         // without 0x20
  uint32_t mayBeMissing;  // 1 when the request had 0x20
};

extern XZoneQueueEntry g_zoneQueue[DB_ZONE_QUEUE_SIZE];
extern volatile int32_t g_zoneQueueCount;

// Queues the zones and their variants and wakes the database thread; with wait, returns once
// the thread has taken the batch up (begun its first zone), not when it is loaded.
void DB_QueueZones(const XZoneInfo* infos, int32_t count, int32_t wait);
// Fills entries with what DB_QueueZones would queue (at most capacity); the number of
// entries, or -1 when they would not fit.
int32_t DB_BuildZoneQueue(const XZoneInfo* infos, int32_t count, XZoneQueueEntry* entries, int32_t capacity);

// The done flag: set when the database thread has taken a batch up.
void DB_SetZonesDone();
bool DB_AreZonesDone();

// The OR of the flags of every zone queued since the zones were last unloaded.
uint32_t DB_GetQueuedZoneFlags();
void DB_ClearQueuedZoneFlags(uint32_t flags);

// The name begins with the language code and '_' (case ignored).
bool DB_IsLocalizedZoneName(const char* name);
// "patch_", or for a localised name the language code, '_' and "patch_" (case ignored).
bool DB_IsPatchZoneName(const char* name);
