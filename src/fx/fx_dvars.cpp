// The effect and shattered-glass settings. Most are only registered on the server: the code
// that would read them draws, and the server draws nothing.
#include "fx/fx_dvars.h"

#include <cfloat>
#include <cstdint>

// The handles start null, as namespace-scope pointers do, and stay so until FX_RegisterDvars fills
// them. Code that may run before then has to test the pointer first, as FX_SpawnElem does with
// fx_cull_elem_spawn.
const Dvar* fx_enable;
const Dvar* fx_draw;
const Dvar* fx_draw_spotLight;
const Dvar* fx_draw_omniLight;
// Read by FX_SpawnElem before it takes an element slot. Switched off, or not yet registered, it
// lets elements spawn without the visibility test.
const Dvar* fx_cull_elem_spawn;
const Dvar* fx_cull_elem_draw;
const Dvar* fx_marks;
const Dvar* fx_marks_smodels;
const Dvar* fx_marks_ents;
const Dvar* fx_marks_nearlimit;
const Dvar* fx_freeze;
const Dvar* fx_debugBolt;
const Dvar* fx_count;
const Dvar* fx_visMinTraceDist;
const Dvar* fx_profileSort;
const Dvar* fx_profileSkip;
const Dvar* fx_profileFilter;
const Dvar* fx_profileFilterElemCountZero;
const Dvar* fx_profile;
const Dvar* fx_mark_profile;
const Dvar* fx_drawClouds;
const Dvar* fx_deferelem;
const Dvar* fx_draw_simd;
const Dvar* fx_killEffectOnRewind;
const Dvar* fx_alphaThreshold;

// The glass handles are filled by RegisterGlassDvars, after the effect handles. Those defined with
// Dvar_DefineVec2 hold a pair, which their help text treats as the low and high end of a range.
const Dvar* glass_break;
const Dvar* glass_edge_angle;
const Dvar* glass_fall_ratio;
const Dvar* glass_fall_delay;
const Dvar* glass_fx_chance;
const Dvar* glass_hinge_friction;
const Dvar* glass_max_pieces_per_frame;
const Dvar* glass_max_shatter_fx_per_frame;
const Dvar* glass_shard_maxsize;
const Dvar* glass_fringe_maxsize;
const Dvar* glass_fringe_maxcoverage;
const Dvar* glass_trace_interval;
const Dvar* glass_physics_chance;
const Dvar* glass_physics_maxdist;
const Dvar* glass_shattered_scale;
const Dvar* glass_crack_pattern_scale;
const Dvar* glass_fall_gravity;
const Dvar* glass_linear_vel;
const Dvar* glass_angular_vel;

namespace {

constexpr uint32_t kCheat = DVAR_CHEAT;
// Used by fx_alphaThreshold alone, which carries the extra flag on top of the cheat flag.
constexpr uint32_t kCheatFlag40 = DVAR_CHEAT | DVAR_FLAG_40;
// Upper bound for integer settings that need a minimum but no practical maximum.
constexpr int32_t kIntMax = INT32_MAX;

// Kept for the dvar's life: the enum dvar refers to the list.
const char* const kProfileSortNames[] = {"cost", "name", "age", "active elem count", nullptr};

// The arguments run name, default, then minimum and maximum where the type has them, then flags
// and help text. The name is what a user types, so changing one breaks configurations that set it,
// while the handle can be renamed freely within the code.
void RegisterEffectDvars() {
  fx_enable = Dvar_DefineBool("fx_enable", true, kCheat, "Toggles all effects processing");
  fx_draw = Dvar_DefineBool("fx_draw", true, kCheat, "Toggles drawing of effects after processing");
  fx_draw_spotLight = Dvar_DefineBool("fx_draw_spotLight", true, kCheat, "Toggles drawing of effects after processing");
  fx_draw_omniLight = Dvar_DefineBool("fx_draw_omniLight", true, kCheat, "Toggles drawing of effects after processing");
  // The two culling settings and the mark settings below pass flags of 0, so unlike their
  // neighbours they are not cheat protected.
  fx_cull_elem_spawn = Dvar_DefineBool("fx_cull_elem_spawn", true, 0, "Culls effect elems for spawning");
  fx_cull_elem_draw = Dvar_DefineBool("fx_cull_elem_draw", true, 0, "Culls effect elems for drawing");
  fx_marks = Dvar_DefineBool("fx_marks", true, 0, "Toggles whether bullet hits leave marks");
  fx_marks_smodels =
      Dvar_DefineBool("fx_marks_smodels", true, 0, "Toggles whether bullet hits leave marks on static models");
  fx_marks_ents = Dvar_DefineBool("fx_marks_ents", true, 0, "Toggles whether bullet hits leave marks on entities");
  // The minimum of 0 has to stay reachable, because 0 means unlimited and not "no decals".
  fx_marks_nearlimit =
      Dvar_DefineInt("fx_marks_nearlimit", 5, 0, 1000, 0,
                     "Sets limit of number of decals that can exist at the same location (0 for unlimited)");
  fx_freeze = Dvar_DefineBool("fx_freeze", false, kCheat, "Freeze effects");
  fx_debugBolt = Dvar_DefineFloat("fx_debugBolt", 0.0f, 0.0f, 1000.0f, kCheat, "Debug effects bolt");
  fx_count = Dvar_DefineBool("fx_count", false, kCheat, "Debug effects count");
  fx_visMinTraceDist =
      Dvar_DefineFloat("fx_visMinTraceDist", 80.0f, 0.0f, 1000.0f, kCheat, "Minimum visibility trace size");
  // The default is an index into kProfileSortNames, so 0 selects "cost". A new name goes before
  // the closing nullptr, and reordering the names changes what a stored index selects.
  fx_profileSort =
      Dvar_DefineEnum("fx_profileSort", kProfileSortNames, 0, kCheat, "Choose sort criteria for FX profiling");
  fx_profileSkip = Dvar_DefineInt("fx_profileSkip", 0, 0, 1000, kCheat,
                                  "Skip the first n lines in FX profile (to see ones off bottom of screen)");
  fx_profileFilter =
      Dvar_DefineString("fx_profileFilter", "", kCheat, "Only show effects with this as a substring in FX profile");
  fx_profileFilterElemCountZero = Dvar_DefineBool("fx_profileFilterElemCountZero", false, kCheat,
                                                  "Do not include FX that have a zero element count");
  // Clients are counted from 1 here, so the default of 0 names none of them, and the maximum of 1
  // admits the first local client alone. The same holds for fx_mark_profile.
  fx_profile = Dvar_DefineInt("fx_profile", 0, 0, 1, kCheat,
                              "Turn on FX profiling (specify which local client, with '1' being the first.)");
  fx_mark_profile =
      Dvar_DefineInt("fx_mark_profile", 0, 0, 1, kCheat,
                     "Turn on FX profiling for marks (specify which local client, with '1' being the first.)");
  fx_drawClouds = Dvar_DefineBool("fx_drawClouds", true, kCheat, "Toggles the drawing of particle clouds");
  fx_deferelem = Dvar_DefineBool("fx_deferelem", true, kCheat,
                                 "Toggles deferred processing of elements instead of effects");
  fx_draw_simd = Dvar_DefineBool("fx_draw_simd", true, kCheat, "Draw effects using SIMD / Vector code.");
  fx_killEffectOnRewind = Dvar_DefineBool(
      "fx_killEffectOnRewind", false, kCheat,
      "Causes effects that have been marked for a soft kill (fade out) to be killed immediately on a rewind.");
  // The test is "below", so 0 hides nothing. The maximum is 256 and not 255 so that even a full
  // 8-bit alpha of 255 can fall below the threshold.
  fx_alphaThreshold = Dvar_DefineInt(
      "fx_alphaThreshold", 0, 0, 256, kCheatFlag40,
      "Don't draw billboard sprites, oriented sprites or tails with alpha below this threshold (0-256).");
}

// For the pair settings the first two numbers are the default pair, and the next two are one
// minimum and maximum shared by both components. Nothing here makes the first component stay below
// the second.
void RegisterGlassDvars() {
  glass_break = Dvar_DefineBool("glass_break", true, kCheat, "Toggle whether or not glass breaks when shot");
  // The default range is 5 to 10, and each end may be set anywhere from 0 to 90.
  glass_edge_angle =
      Dvar_DefineVec2("glass_edge_angle", 5.0f, 10.0f, 0.0f, 90.0f, kCheat,
                      "Sets the range of angle deflections used by new glass pieces on a supported edge");
  // By the help text, a piece of area 16 on a supporting edge of length 4 has the ratio 16 / (4 *
  // 4) = 1, under the default minimum of 1.5, so it stays up. With area 32 the ratio is 2, inside
  // the range.
  glass_fall_ratio =
      Dvar_DefineVec2("glass_fall_ratio", 1.5f, 3.0f, 0.0f, 100.0f, kCheat,
                      "Ratio of piece area to supporting edge length squared.  Below the min, the piece never falls.");
  // Tied to glass_fall_ratio, which decides how heavy a piece counts as, so tune the two together.
  glass_fall_delay = Dvar_DefineVec2(
      "glass_fall_delay", 0.2f, 0.9f, 0.0f, 30.0f, kCheat,
      "Sets how long a heavy piece supported by a single edge waits before falling, based on glass_fall_ratio");
  glass_fx_chance = Dvar_DefineFloat("glass_fx_chance", 0.25f, 0.0f, 1.0f, kCheat,
                                     "Chance to play an effect on a small piece of glass when it hits the ground");
  glass_hinge_friction = Dvar_DefineFloat("glass_hinge_friction", 50.0f, 0.0f, 10000.0f, kCheat,
                                          "Friction used by moving glass pieces when joined like a hinge to a frame");
  // The minimum of 1 means the setting cannot be used to stop piece creation altogether. The same
  // goes for the shatter effect limit below.
  glass_max_pieces_per_frame =
      Dvar_DefineInt("glass_max_pieces_per_frame", 100, 1, kIntMax, kCheat,
                     "Maximum number of pieces to create in one frame. This is a guideline and not a hard limit.");
  glass_max_shatter_fx_per_frame = Dvar_DefineInt(
      "glass_max_shatter_fx_per_frame", 6, 1, kIntMax, kCheat,
      "Maximum number of shatter effects to play in one frame This is a guideline and not a hard limit.");
  // The minimum area of 1 keeps the splitting limit above zero, whereas the fringe limit below may
  // be set to 0.
  glass_shard_maxsize = Dvar_DefineFloat("glass_shard_maxsize", 300.0f, 1.0f, FLT_MAX, kCheat,
                                         "The maximum area for a flying piece of glass when shattering. Pieces larger "
                                         "than this will be broken into smaller ones");
  glass_fringe_maxsize = Dvar_DefineFloat("glass_fringe_maxsize", 150.0f, 0.0f, 10000.0f, kCheat,
                                          "The maximum area for an edge piece of glass when shattering. Pieces larger "
                                          "than this will be broken into smaller ones");
  glass_fringe_maxcoverage =
      Dvar_DefineFloat("glass_fringe_maxcoverage", 0.2f, 0.0f, 1.0f, kCheat,
                       "The maximum portion of the original piece of glass that is allowed to remain after the glass "
                       "shatters");
  // A minimum of 1 millisecond keeps the interval positive.
  glass_trace_interval = Dvar_DefineInt("glass_trace_interval", 100, 1, kIntMax, kCheat,
                                        "The length of time, in milliseconds, between glass piece traces");
  glass_physics_chance = Dvar_DefineFloat("glass_physics_chance", 0.15f, 0.0f, 1.0f, kCheat,
                                          "The chance for a given shard of glass to use physics");
  glass_physics_maxdist = Dvar_DefineFloat("glass_physics_maxdist", 512.0f, 0.0f, FLT_MAX, kCheat,
                                           "The maximum distance of a glass piece from the player to do physics");
  // FLT_MIN is the smallest positive normal float, not the most negative one, so this range keeps
  // the scale above zero.
  glass_shattered_scale = Dvar_DefineFloat("glass_shattered_scale", 48.0f, FLT_MIN, FLT_MAX, kCheat,
                                           "The scale of the shattered glass material");
  glass_crack_pattern_scale = Dvar_DefineFloat("glass_crack_pattern_scale", 1.0f, 0.0f, FLT_MAX, kCheat,
                                               "The scale applied to the radius used for the crack pattern");
  // The lower bound is -FLT_MAX because negative gravity is allowed. FLT_MIN in its place would
  // shut out zero and every negative value.
  glass_fall_gravity =
      Dvar_DefineFloat("glass_fall_gravity", 800.0f, -FLT_MAX, FLT_MAX, kCheat, "Gravity for falling pieces of glass");
  glass_linear_vel = Dvar_DefineVec2("glass_linear_vel", 200.0f, 400.0f, 0.0f, 10000.0f, kCheat,
                                     "Sets the range of linear velocities used by new glass pieces");
  glass_angular_vel = Dvar_DefineVec2("glass_angular_vel", 5.0f, 35.0f, 0.0f, 180.0f, kCheat,
                                      "Sets the range of angular velocities used by new glass pieces");
}

}  // namespace

// Has to run before any code that reads a handle without testing it. The two groups do not depend
// on each other, so their order is free.
void FX_RegisterDvars() {
  RegisterEffectDvars();
  RegisterGlassDvars();
}
