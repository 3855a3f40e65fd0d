#pragma once
// Loading a map's collision data at map spawn.
#include <cstdint>

// Loads the collision map named by the map path ("maps/mp/%s.d3dbsp"); its checksum goes
// to checksum.
void CM_LoadMap(const char* name, int32_t* checksum);
