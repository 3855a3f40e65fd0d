#pragma once
// Described layouts of map entities, addon map entities, collision maps, com maps, glass
// maps, AI paths, vehicle tracks, effect maps and world graphics (see zone_layouts_common.h).
#include <cstddef>

constexpr size_t FFW_MAP_ENTS_SIZE = 256;
constexpr size_t FFW_MAP_ENTS_TRIGGERS_SIZE = 48;   // map_ents/1, embedded
constexpr size_t FFW_MAP_ENTS_CLIENT_SIZE = 136;    // map_ents/2, embedded at +72
constexpr size_t FFW_MAP_ENTS_SPAWN_SIZE = 40;
constexpr size_t FFW_MAP_ENTS_SPLINE_SIZE = 16;
constexpr size_t FFW_MAP_ENTS_SPLINE_POINT_SIZE = 72;
constexpr size_t FFW_ADDON_MAP_ENTS_SIZE = 104;
constexpr size_t FFW_ADDON_COLLISION_SIZE = 128;    // addon_map_ents/1
constexpr size_t FFW_ADDON_MODEL_SIZE = 80;
constexpr size_t FFW_ADDON_NODE_SIZE = 48;          // addon_map_ents/6
constexpr size_t FFW_COL_MAP_MP_SIZE = 640;
constexpr size_t FFW_COL_MAP_MODEL_SIZE = 120;      // col_map_mp/6
constexpr size_t FFW_COL_MAP_SCRIPTABLE_SIZE = 120; // col_map_mp/8
constexpr size_t FFW_COM_MAP_SIZE = 40;
constexpr size_t FFW_GLASS_MAP_SIZE = 16;
constexpr size_t FFW_AIPATHS_SIZE = 136;
constexpr size_t FFW_AIPATHS_NODE_SIZE = 176;
constexpr size_t FFW_AIPATHS_TREE_SIZE = 24;
constexpr size_t FFW_VEHICLE_TRACK_SIZE = 24;
constexpr size_t FFW_VEHICLE_TRACK_SEGMENT_SIZE = 72;
constexpr size_t FFW_FX_MAP_SIZE = 176;
constexpr size_t FFW_FX_MAP_ENTRY_SIZE = 112;
constexpr size_t FFW_GFX_MAP_SIZE = 2536;
