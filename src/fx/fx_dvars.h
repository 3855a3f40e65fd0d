/*
 * Shares the setting handles between the code that registers them and the code that reads them.
 * FX_RegisterDvars fills the pointers once, and readers then look at the current value through
 * them, so a changed setting takes effect at the next read. Until that call the pointers are null.
 */
#pragma once
// The effect and shattered-glass settings, registered with the renderer's settings.
#include "core/dvar.h"

// The pointers themselves are not const, only the settings they point to, so readers must not
// assign to them.
extern const Dvar* fx_enable;
extern const Dvar* fx_draw;
extern const Dvar* fx_draw_spotLight;
extern const Dvar* fx_draw_omniLight;
extern const Dvar* fx_cull_elem_spawn;
extern const Dvar* fx_cull_elem_draw;
extern const Dvar* fx_marks;
extern const Dvar* fx_marks_smodels;
extern const Dvar* fx_marks_ents;
extern const Dvar* fx_marks_nearlimit;
extern const Dvar* fx_freeze;
extern const Dvar* fx_debugBolt;
extern const Dvar* fx_count;
extern const Dvar* fx_visMinTraceDist;
extern const Dvar* fx_profileSort;
extern const Dvar* fx_profileSkip;
extern const Dvar* fx_profileFilter;
extern const Dvar* fx_profileFilterElemCountZero;
extern const Dvar* fx_profile;
extern const Dvar* fx_mark_profile;
extern const Dvar* fx_drawClouds;
extern const Dvar* fx_deferelem;
extern const Dvar* fx_draw_simd;
extern const Dvar* fx_killEffectOnRewind;
extern const Dvar* fx_alphaThreshold;

// Vec2 settings such as glass_edge_angle and glass_fall_ratio hold two numbers, so read both
// components.
extern const Dvar* glass_break;
extern const Dvar* glass_edge_angle;
extern const Dvar* glass_fall_ratio;
extern const Dvar* glass_fall_delay;
extern const Dvar* glass_fx_chance;
extern const Dvar* glass_hinge_friction;
extern const Dvar* glass_max_pieces_per_frame;
extern const Dvar* glass_max_shatter_fx_per_frame;
extern const Dvar* glass_shard_maxsize;
extern const Dvar* glass_fringe_maxsize;
extern const Dvar* glass_fringe_maxcoverage;
extern const Dvar* glass_trace_interval;
extern const Dvar* glass_physics_chance;
extern const Dvar* glass_physics_maxdist;
extern const Dvar* glass_shattered_scale;
extern const Dvar* glass_crack_pattern_scale;
extern const Dvar* glass_fall_gravity;
extern const Dvar* glass_linear_vel;
extern const Dvar* glass_angular_vel;

// Defines every effect setting, then every glass setting, keeping each handle.
void FX_RegisterDvars();
