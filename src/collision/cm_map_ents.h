#pragma once
// The entity data (map_ents asset) that the loaded collision map refers to.
struct MapEnts;

// The current map's entity data, or null while no collision map is loaded.
const MapEnts* CM_GetMapEnts();
