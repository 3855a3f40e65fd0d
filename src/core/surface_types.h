#pragma once
// Surface types: the material kinds of the world (bullets, footsteps and effects use them).
#include <cstdint>

constexpr int32_t SURF_TYPE_COUNT = 30;  // numbered 1..30; 0 is "default"
constexpr int32_t SURF_TYPE_SHIFT = 20;  // the type number's place in the surface flags

struct SurfaceTypeInfo {
  const char* name;
  uint32_t special;       // 1 for foliage, glass and water
  uint32_t surfaceFlags;  // the type number << 20
  uint32_t contents;      // foliage 0x2, glass 0x10, water 0x20
  uint32_t unused;
};
static_assert(sizeof(SurfaceTypeInfo) == 24, "surface type row");

// Row i describes type i + 1.
extern const SurfaceTypeInfo g_surfaceTypes[SURF_TYPE_COUNT];

// "default" for any type outside 1..30.
const char* Com_SurfaceTypeName(int32_t type);
// 0 for "default", -1 for a name not in the table (case ignored).
int32_t Com_SurfaceTypeFromName(const char* name);
