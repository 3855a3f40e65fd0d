/*
 * Walks a cursor through the hashed names of the expected zones. A matching begin only marks the
 * zone, and the end that follows moves the cursor on; transient, dev_, patch and localized zones
 * leave the cursor where it is.
 */
#include "database/db_zones_tracking.h"

#include "core/strings.h"
#include "database/db_queue.h"
#include "database/db_thread.h"
#include "database/zone_table.h"

namespace {
// The map zones' name hashes, then at least one entry that is no zone.
constexpr int32_t kMaxTracked = 32;
uint32_t s_hashes[kMaxTracked + 1];
int32_t s_zoneEntries;  // entries that are zones
int32_t s_position = kMaxTracked + 1;  // never begun: inactive
bool s_matched;
}  // namespace

void DB_BeginLoadTracking(const XZoneInfo* zones, int32_t count) {
  s_zoneEntries = 0;
  for (int32_t i = 0; i < count && s_zoneEntries < kMaxTracked; ++i) {
    if (zones[i].name) s_hashes[s_zoneEntries++] = DB_HashZoneName(zones[i].name);
  }
  s_position = 0;
  s_matched = false;
}

void DB_TrackZoneBegin(const char* name, uint32_t flags) {
  s_matched = false;
  if (flags & DB_ZONE_TRANSIENT) return;
  if (I_CompareNoCaseN(name, "dev_", 4) == 0 || DB_IsPatchZoneName(name) || DB_IsLocalizedZoneName(name)) return;
  if (s_position < s_zoneEntries && DB_HashZoneName(name) == s_hashes[s_position]) {
    s_matched = true;
    return;
  }
  s_position = kMaxTracked + 1;
}

void DB_TrackZoneEnd() {
  if (s_matched) ++s_position;
  s_matched = false;
}

// With three entries, position 3 means all were matched and tracking is still active; the next
// ordinary zone has no entry to match and sets 33.
bool DB_IsLoadTrackingInactive() { return s_position > s_zoneEntries; }
