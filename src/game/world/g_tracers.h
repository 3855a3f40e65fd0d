#pragma once
// Tracer shots built from tracer definitions, and the lookup of a definition by name.
#include <cstddef>
#include <cstdint>

struct TracerDef;

// Places of the definition's fields inside its header.
constexpr size_t TRACER_OFS_SPEED = 16;
constexpr size_t TRACER_OFS_LENGTH = 20;
constexpr size_t TRACER_OFS_EXTRA = 24;
constexpr size_t TRACER_OFS_BLOCK = 28;  // 80 bytes
constexpr size_t TRACER_OFS_SPEED_CAP_FLAG = 108;

// flags bit 0: the scaled variant.
void CG_QueueTracerShot(const float* start, const float* end, const TracerDef* definition, uint32_t flags);
TracerDef* FindTracerDef(const char* name);
