#pragma once
// What the missile code needs of the rules of missiles carried by moving platforms.
#include "collision/cm_trace.h"

struct gentity;

// Carries the missile with the platform it rides.
void G_FollowMovingPlatform(gentity* missile);
// Refreshes the platform the missile lies on; attach also links it.
void G_FindPlatformBelow(gentity* missile, bool attach);
// True when the trace stopped on a script mover or a vehicle.
bool G_TraceHitMovingPlatform(const TraceResult* trace);
