#pragma once
// Release of the collision data that the collision model keeps for the map's clip map.
struct ClipMap;

// Clears the clip map record except its name and forgets the cached grid.
void CM_ReleaseClipMap(ClipMap** clipMap);
