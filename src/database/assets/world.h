#pragma once
// Header records of the map's world, collision and entity assets. Only the size and the name's place are
// fixed so far; the remaining bytes are filled in with the record layouts.
#include <cstddef>
#include <cstdint>

// col_map_mp header: the collision model's record.
#include "collision/cm_map.h"

// com_map header.
struct ComWorld {
  const char* name;
  int32_t isInUse;  // cleared when the map's world is released
  uint8_t layoutPending[28];
};
static_assert(offsetof(ComWorld, isInUse) == 8, "com_map in-use word");
static_assert(sizeof(ComWorld) == 40, "com_map header size");
static_assert(offsetof(ComWorld, name) == 0, "com_map name place");

// glass_map header.
struct GlassWorld {
  const char* name;
  uint8_t layoutPending[8];
};
static_assert(sizeof(GlassWorld) == 16, "glass_map header size");
static_assert(offsetof(GlassWorld, name) == 0, "glass_map name place");

// aipaths header: the navigation graph's own records.
#include "ai/nav/path_data.h"

// vehicle_track header.
struct VehicleTrack {
  const char* name;
  uint8_t layoutPending[16];
};
static_assert(sizeof(VehicleTrack) == 24, "vehicle_track header size");
static_assert(offsetof(VehicleTrack, name) == 0, "vehicle_track name place");

// map_ents header.
struct MapEnts {
  const char* name;
  uint8_t layoutPending[248];
};
static_assert(sizeof(MapEnts) == 256, "map_ents header size");
static_assert(offsetof(MapEnts, name) == 0, "map_ents name place");

// fx_map header.
struct FxWorld {
  const char* name;
  uint8_t layoutPending[168];
};
static_assert(sizeof(FxWorld) == 176, "fx_map header size");
static_assert(offsetof(FxWorld, name) == 0, "fx_map name place");

// gfx_map header.
struct GfxWorld {
  const char* name;
  uint8_t layoutPending[2528];
};
static_assert(sizeof(GfxWorld) == 2536, "gfx_map header size");
static_assert(offsetof(GfxWorld, name) == 0, "gfx_map name place");

// addon_map_ents header.
struct AddonMapEnts {
  const char* name;
  uint8_t layoutPending[96];
};
static_assert(sizeof(AddonMapEnts) == 104, "addon_map_ents header size");
static_assert(offsetof(AddonMapEnts, name) == 0, "addon_map_ents name place");
