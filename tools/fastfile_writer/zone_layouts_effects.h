#pragma once
// Described layouts of effects, impact and surface effect tables, tracers, vector fields and
// particle simulation animations (see zone_layouts_common.h).
#include <cstddef>

constexpr size_t FFW_FX_SIZE = 64;
constexpr size_t FFW_FX_ELEMENT_SIZE = 312;
constexpr size_t FFW_FX_TRAIL_SIZE = 48;    // extension of element type 3
constexpr size_t FFW_FX_SPARK_SIZE = 112;   // extension of element type 4
constexpr size_t FFW_IMPACTFX_SIZE = 16;
constexpr size_t FFW_IMPACTFX_TABLE_SIZE = 4560;  // 15 rows of 38 effect references
constexpr size_t FFW_SURFACEFX_SIZE = 16;
constexpr size_t FFW_SURFACEFX_TABLE_SIZE = 1488;  // 6 rows of 31 effect references
constexpr size_t FFW_TRACER_SIZE = 120;
constexpr size_t FFW_VECTORFIELD_SIZE = 80;
constexpr size_t FFW_PARTICLESIMANIMATION_SIZE = 96;
