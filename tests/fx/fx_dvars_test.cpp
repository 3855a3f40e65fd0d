// The effect and glass settings: each one's type, default, range and flags after registration,
// and that a value just outside the range is refused.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <string>

#include "core/dvar.h"
#include "core/dvar_test_fixture.h"
#include "fx/fx_dvars.h"

namespace {

// Registers the effect and glass settings and holds them against literal expectations. The first
// test walks kSettings and compares each row with the registered Dvar; the second sends text
// through the setter at and just past the range edges. Both call FX_RegisterDvars first, since the
// lookups by name and the fx_ and glass_ handles depend on it.
class FxDvarsTest : public DvarFixture {};

// One float-based row serves several types, so integers are stored as floats and cast back when
// compared. Fields that a type has no use for are 0 and are not checked.
struct Setting {
  const char* name;
  DvarType type;
  float x, y;  // default (bool and int too); y only for vec2
  float min, max;
  uint32_t flags;
};

constexpr DvarType B = DVAR_TYPE_BOOL, I = DVAR_TYPE_INT, F = DVAR_TYPE_FLOAT, V2 = DVAR_TYPE_FLOAT_2,
                   E = DVAR_TYPE_ENUM, S = DVAR_TYPE_STRING;

// The maximum 2147483647 is not exact as a float and rounds up to 2147483648; the integer check
// below allows for this. A minimum of FLT_MIN, as for glass_shattered_scale, is the smallest
// normal positive float, so it admits small scales but not zero.
const Setting kSettings[] = {
    {"fx_enable", B, 1, 0, 0, 0, 4},
    {"fx_draw", B, 1, 0, 0, 0, 4},
    {"fx_draw_spotLight", B, 1, 0, 0, 0, 4},
    {"fx_draw_omniLight", B, 1, 0, 0, 0, 4},
    {"fx_cull_elem_spawn", B, 1, 0, 0, 0, 0},
    {"fx_cull_elem_draw", B, 1, 0, 0, 0, 0},
    {"fx_marks", B, 1, 0, 0, 0, 0},
    {"fx_marks_smodels", B, 1, 0, 0, 0, 0},
    {"fx_marks_ents", B, 1, 0, 0, 0, 0},
    {"fx_marks_nearlimit", I, 5, 0, 0, 1000, 0},
    {"fx_freeze", B, 0, 0, 0, 0, 4},
    {"fx_debugBolt", F, 0, 0, 0, 1000, 4},
    {"fx_count", B, 0, 0, 0, 0, 4},
    {"fx_visMinTraceDist", F, 80, 0, 0, 1000, 4},
    {"fx_profileSort", E, 0, 0, 0, 0, 4},
    {"fx_profileSkip", I, 0, 0, 0, 1000, 4},
    {"fx_profileFilter", S, 0, 0, 0, 0, 4},
    {"fx_profileFilterElemCountZero", B, 0, 0, 0, 0, 4},
    {"fx_profile", I, 0, 0, 0, 1, 4},
    {"fx_mark_profile", I, 0, 0, 0, 1, 4},
    {"fx_drawClouds", B, 1, 0, 0, 0, 4},
    {"fx_deferelem", B, 1, 0, 0, 0, 4},
    {"fx_draw_simd", B, 1, 0, 0, 0, 4},
    {"fx_killEffectOnRewind", B, 0, 0, 0, 0, 4},
    {"fx_alphaThreshold", I, 0, 0, 0, 256, 0x44},
    {"glass_break", B, 1, 0, 0, 0, 4},
    {"glass_edge_angle", V2, 5, 10, 0, 90, 4},
    {"glass_fall_ratio", V2, 1.5f, 3, 0, 100, 4},
    {"glass_fall_delay", V2, 0.2f, 0.9f, 0, 30, 4},
    {"glass_fx_chance", F, 0.25f, 0, 0, 1, 4},
    {"glass_hinge_friction", F, 50, 0, 0, 10000, 4},
    {"glass_max_pieces_per_frame", I, 100, 0, 1, 2147483647.0f, 4},
    {"glass_max_shatter_fx_per_frame", I, 6, 0, 1, 2147483647.0f, 4},
    {"glass_shard_maxsize", F, 300, 0, 1, FLT_MAX, 4},
    {"glass_fringe_maxsize", F, 150, 0, 0, 10000, 4},
    {"glass_fringe_maxcoverage", F, 0.2f, 0, 0, 1, 4},
    {"glass_trace_interval", I, 100, 0, 1, 2147483647.0f, 4},
    {"glass_physics_chance", F, 0.15f, 0, 0, 1, 4},
    {"glass_physics_maxdist", F, 512, 0, 0, FLT_MAX, 4},
    {"glass_shattered_scale", F, 48, 0, FLT_MIN, FLT_MAX, 4},
    {"glass_crack_pattern_scale", F, 1, 0, 0, FLT_MAX, 4},
    {"glass_fall_gravity", F, 800, 0, -FLT_MAX, FLT_MAX, 4},
    {"glass_linear_vel", V2, 200, 400, 0, 10000, 4},
    {"glass_angular_vel", V2, 5, 35, 0, 180, 4},
};

TEST_F(FxDvarsTest, EverySettingHasItsTypeDefaultRangeAndFlags) {
  // Counting the difference keeps settings that were registered earlier out of the result. The 44
  // matches the rows of kSettings, so a new setting needs both a row and a new total; without the
  // total a setting missing from the table would go unnoticed.
  const int32_t before = Dvar_GetCount();
  FX_RegisterDvars();
  EXPECT_EQ(Dvar_GetCount() - before, 44);
  for (const Setting& s : kSettings) {
    SCOPED_TRACE(s.name);
    const Dvar* d = Dvar_FindByName(s.name);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, s.type);
    EXPECT_EQ(d->flags, s.flags);
    switch (s.type) {
      case DVAR_TYPE_BOOL:
        EXPECT_EQ(d->current.enabled, s.x);
        break;
      case DVAR_TYPE_INT:
        EXPECT_EQ(d->current.integer, static_cast<int32_t>(s.x));
        EXPECT_EQ(d->domain.integer.min, static_cast<int32_t>(s.min));
        // Casting 2147483648.0f to int32_t would be undefined, so a maximum above 2e9 is compared
        // with INT32_MAX instead.
        EXPECT_EQ(d->domain.integer.max, s.max > 2e9f ? INT32_MAX : static_cast<int32_t>(s.max));
        break;
      case DVAR_TYPE_FLOAT:
      case DVAR_TYPE_FLOAT_2:
        // Exact comparison works because the table's values are floats too, with no arithmetic in
        // between.
        EXPECT_EQ(d->current.vector[0], s.x);
        if (s.type == DVAR_TYPE_FLOAT_2) {
          EXPECT_EQ(d->current.vector[1], s.y);
        }
        // Both components of a two-part setting share one range.
        EXPECT_EQ(d->domain.value.min, s.min);
        EXPECT_EQ(d->domain.value.max, s.max);
        break;
      // Enums and strings have no numeric value to compare in the loop; the profile sort and
      // filter are checked by text after it.
      default:
        break;
    }
  }
  EXPECT_STREQ(Dvar_EnumToString(fx_profileSort), "cost");
  EXPECT_EQ(fx_profileSort->domain.enumeration.stringCount, 4);
  EXPECT_STREQ(fx_profileFilter->current.string, "");
  // The handles kept for the readers are the registered settings.
  EXPECT_EQ(fx_cull_elem_spawn, Dvar_FindByName("fx_cull_elem_spawn"));
  EXPECT_EQ(glass_trace_interval, Dvar_FindByName("glass_trace_interval"));
  EXPECT_EQ(glass_fall_gravity, Dvar_FindByName("glass_fall_gravity"));
}

// The edges of each bounded range are accepted; a step past either edge keeps the last value.
TEST_F(FxDvarsTest, ValuesOutsideTheRangeAreRefused) {
  FX_RegisterDvars();
  // No 32-bit integer is larger than 2147483647, so the too-high text for glass_trace_interval is
  // the most negative number, the value that one step past the maximum would wrap to. For
  // glass_edge_angle one bad component is enough: "-1 5" and "5 91" are refused whole, although
  // the 5 fits.
  struct Case {
    const char* name;
    const char* low;
    const char* tooLow;
    const char* high;
    const char* tooHigh;
  } cases[] = {
      {"fx_alphaThreshold", "0", "-1", "256", "257"},
      {"fx_marks_nearlimit", "0", "-1", "1000", "1001"},
      {"fx_profile", "0", "-1", "1", "2"},
      {"glass_trace_interval", "1", "0", "2147483647", "-2147483648"},
      {"fx_visMinTraceDist", "0", "-0.5", "1000", "1000.5"},
      {"glass_fringe_maxcoverage", "0", "-0.01", "1", "1.01"},
      {"glass_edge_angle", "0 0", "-1 5", "90 90", "5 91"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Dvar* d = Dvar_FindByName(c.name);
    ASSERT_NE(d, nullptr);
    Dvar_SetFromText(d, c.low);
    // The text is copied into a string, so the later conversions cannot change what it is compared
    // with.
    const std::string low = Dvar_CurrentToString(d);
    Dvar_SetFromText(d, c.tooLow);
    EXPECT_EQ(Dvar_CurrentToString(d), low);
    Dvar_SetFromText(d, c.high);
    const std::string high = Dvar_CurrentToString(d);
    // Without this a setting that ignored all input would pass both refusal checks.
    EXPECT_NE(high, low);
    Dvar_SetFromText(d, c.tooHigh);
    EXPECT_EQ(Dvar_CurrentToString(d), high);
  }
  // A text that names no sort order falls back to the default.
  Dvar_SetFromText(fx_profileSort, "age");
  EXPECT_STREQ(Dvar_EnumToString(fx_profileSort), "age");
  Dvar_SetFromText(fx_profileSort, "fastest");
  EXPECT_STREQ(Dvar_EnumToString(fx_profileSort), "cost");
}

}  // namespace
