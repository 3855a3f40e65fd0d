#pragma once
// Zone load tracking: follows the map's expected zones as the database thread loads them,
// and ends at the first zone that is not the next one expected.
#include <cstdint>

#include "database/db_zone_changes.h"

void DB_BeginLoadTracking(const XZoneInfo* zones, int32_t count);
void DB_TrackZoneBegin(const char* name, uint32_t flags);
void DB_TrackZoneEnd();
bool DB_IsLoadTrackingInactive();
