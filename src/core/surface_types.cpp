// The table of surface types.
#include "core/surface_types.h"

#include "core/strings.h"

// Puts the type number in the flags from bit 20 up: number 5 becomes 0x500000.
#define SURF(n, name) {name, 0, (n) << SURF_TYPE_SHIFT, 0, 0}
#define SURF_SPECIAL(n, name, contents) {name, 1, (n) << SURF_TYPE_SHIFT, contents, 0}

// Rows must stay in number order without gaps, because Com_SurfaceTypeName finds a row by position
// while Com_SurfaceTypeFromName reads the number from its flags.
const SurfaceTypeInfo g_surfaceTypes[SURF_TYPE_COUNT] = {
    SURF(1, "bark"),
    SURF(2, "brick"),
    SURF(3, "carpet"),
    SURF(4, "cloth"),
    SURF(5, "concrete"),
    SURF(6, "dirt"),
    SURF(7, "flesh"),
    SURF_SPECIAL(8, "foliage", 0x2),
    SURF_SPECIAL(9, "glass", 0x10),
    SURF(10, "grass"),
    SURF(11, "gravel"),
    SURF(12, "ice"),
    SURF(13, "metal"),
    SURF(14, "metal_grate"),
    SURF(15, "mud"),
    SURF(16, "paper"),
    SURF(17, "plaster"),
    SURF(18, "rock"),
    SURF(19, "sand"),
    SURF(20, "snow"),
    SURF_SPECIAL(21, "water", 0x20),
    SURF(22, "wood"),
    SURF(23, "asphalt"),
    SURF(24, "ceramic"),
    SURF(25, "plastic"),
    SURF(26, "rubber"),
    SURF(27, "fruit"),
    SURF(28, "paintedmetal"),
    SURF(29, "riotshield"),
    SURF(30, "slush"),
};

#undef SURF
#undef SURF_SPECIAL

// The range check comes before the index: 0 would read row -1 and 31 would read past the last row.
const char* Com_SurfaceTypeName(int32_t type) {
  if (type < 1 || type > SURF_TYPE_COUNT) return "default";
  return g_surfaceTypes[type - 1].name;
}

// "default" has no row, so it is tested first. The five-bit mask holds 0 to 31, enough for 30
// types; "glass" gives 0x900000 >> 20 = 9.
int32_t Com_SurfaceTypeFromName(const char* name) {
  if (!name) return -1;
  if (!I_CompareNoCase(name, "default")) return 0;
  for (const SurfaceTypeInfo& row : g_surfaceTypes)
    if (!I_CompareNoCase(name, row.name)) return static_cast<int32_t>((row.surfaceFlags >> SURF_TYPE_SHIFT) & 0x1F);
  return -1;
}
