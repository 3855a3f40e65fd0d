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

// aipaths header.
struct PathData {
  const char* name;
  uint8_t layoutPending[128];
};
static_assert(sizeof(PathData) == 136, "aipaths header size");
static_assert(offsetof(PathData, name) == 0, "aipaths name place");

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

// One intact pane of breakable glass; the game's glass piece id is its index.
struct GlassPane {
  float quat[4];
  float origin[3];
  uint8_t data28[28];  // texture mapping of the mesh builder
};
static_assert(sizeof(GlassPane) == 56, "glass pane");

// The level's breakable glass, embedded in its fx_map.
struct GlassSystem {
  int32_t time;
  int32_t prevTime;
  uint32_t defCount;  // 112-byte glass kinds at +48
  uint32_t pieceLimit;  // poses, pieces and motions at +56, +64, +72
  uint32_t pieceWordCount;  // 32-bit words of the active mask at +88
  uint32_t paneCount;  // panes at +136
  uint32_t cellCount;
  uint8_t data28[20];
  uint8_t* defs;
  uint8_t* poses;
  uint8_t* pieces;
  uint8_t* motions;
  uint8_t* lightingHandles;
  uint32_t* activeMask;
  uint32_t* cellMasks;
  uint8_t* visClasses;
  float* linkedPositions;
  float* thickness;
  uint16_t* panePieces;
  GlassPane* panes;
  uint8_t* outlinePoints;
  uint8_t data152[16];
};
static_assert(sizeof(GlassSystem) == 168, "glass system");
static_assert(offsetof(GlassSystem, paneCount) == 20 && offsetof(GlassSystem, defs) == 48 &&
                  offsetof(GlassSystem, activeMask) == 88 && offsetof(GlassSystem, panes) == 128 + 8,
              "glass system fields");

// fx_map header.
struct FxWorld {
  const char* name;
  GlassSystem glassSys;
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
