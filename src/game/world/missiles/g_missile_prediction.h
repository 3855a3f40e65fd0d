#pragma once
// Warnings the AI gets of missiles in flight, and where and when a frag grenade will come to
// rest, found by stepping a copy of its path through the flight's collision and bounce rules.
#include <cstdint>

#include "collision/cm_trace.h"

struct gentity;
struct Trajectory;

constexpr int32_t AI_EVENT_GRENADE_PING = 9;
constexpr int32_t AI_EVENT_PROJECTILE_PING = 10;
constexpr int32_t GRENADE_PING_INTERVAL_MS = 250;

void G_BroadcastMissileDanger(gentity* missile);
void G_UpdateGrenadeLandingPrediction(gentity* missile);
// 0 when nothing can be predicted, else a time (see the flight rules).
int32_t G_PredictMissileLanding(gentity* missile, int32_t horizon, float* position, bool bounce, int32_t* time);
void G_PredictMissileBounce(gentity* missile, Trajectory* path, const TraceResult* trace, int32_t t,
                            int32_t impactTime, const float* prev, const float* hit);
