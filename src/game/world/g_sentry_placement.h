#pragma once
// Where a carried sentry can be put down in front of its player, and the box of a placed one.
#include <cstdint>

#include "core/math.h"

struct Dvar;
struct GameClient;
struct gentity;

// The settings, registered at game start.
void G_RegisterSentryPlacementDvars();

// Trace choice 0 is the client-side trace, 1 the game's world trace.
constexpr int32_t SENTRY_TRACE_CLIENT = 0;
constexpr int32_t SENTRY_TRACE_GAME = 1;

// groundEntity: when given, receives the general entity the sentry would stand on (2047 the
// world). radius < 0: the setting's radius.
bool G_PlayerCanPlaceSentry(const GameClient* client, float* origin, float* angles, int32_t* groundEntity,
                            float radius);
bool G_SentryPlacementTest(int32_t traceChoice, int32_t passEntity, const float* playerOrigin, const float* eye,
                           const float* viewAngles, float* origin, float* angles, int32_t* groundEntity, float radius);
// Settles the four feet of a sentry at origin with the given axis (forward, left, up); true
// when at most one foot is off the ground. Moves origin and turns the axis either way.
bool G_SentryFeetTest(int32_t traceChoice, int32_t passEntity, float* origin, Axis3 axis);
void G_TurretSetPlacementBox(gentity* ent);
