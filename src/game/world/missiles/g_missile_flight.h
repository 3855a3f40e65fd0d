#pragma once
// One frame of a missile's flight: the move along its path, water surfaces, glass and entities
// that let it pass, the ground probe of grenades, and the hand-over to the impact code.
#include <cstdint>

#include "collision/cm_trace.h"

struct gentity;

constexpr int32_t CONTENTS_WATER = 0x20;
constexpr int32_t SURF_FLAG_SKY = 0x4;
constexpr int32_t SURF_TYPE_FLESH = 7;
constexpr int32_t SURF_TYPE_WATER = 21;
constexpr int32_t SURF_TYPE_RIOTSHIELD = 29;
constexpr float MISSILE_STEP = 0.05f;

inline int32_t G_TraceSurfaceType(const TraceResult* tr) { return (tr->surfaceFlags >> 20) & 0x1f; }

// The run callback of missiles.
void G_RunMissile(gentity* ent);
void G_MoveMissile(gentity* ent);
// The position the missile wants to reach this frame.
void G_MissileNextPosition(gentity* ent, float* out);
void G_SteerRemoteMissile(gentity* ent, float* out);
// A point trace; one that starts in solid reports fraction 0 and a normal from end to start.
void G_MissileTrace(TraceResult* result, const float* start, const float* end, int32_t passEntity,
                    int32_t contentMask);
// The number the missile's traces pass: its owner, else itself.
int32_t G_MissilePassEntity(const gentity* missile);
// Entities that take damage and glass let the missile through; the trace is repeated past them.
void G_MissilePassThrough(TraceResult* trace, gentity* missile, const float* start, const float* end,
                          int32_t damage, bool predicting, bool alwaysBreak);
