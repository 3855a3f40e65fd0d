#pragma once
// The live-storage layer's side of zone loads.

// At every zone load: the online services' lazily created objects.
void LiveStorage_EnsureServiceObjects();
// The UI zone group or the map-owned zones were unloaded.
void LiveStorage_ResetForZoneLoad();
