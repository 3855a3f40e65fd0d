#pragma once
// Whether a corpse hangs in the air, and the downward trace the corpse and platform code share.
#include <cstdint>

struct gentity;
struct TraceResult;

// A point trace from just above the entity's origin down by `distance`, skipping the entity;
// true with the hit point when it met something and neither started nor stayed in solid.
bool G_TraceDownForPlatform(const gentity* ent, TraceResult* trace, float distance, float* point);
// Whether the trace met a live entity numbered from 58 up (no client or agent) below the
// world's number: something that can carry what lies on it.
bool G_IsPlatformHit(const TraceResult* trace);
// Puts the entity at the point and links it to the entity the trace hit, keeping where it is.
void G_AttachToPlatform(gentity* ent, const TraceResult* trace, const float* point);
// Links the entity to a walkable platform within 25 units below it; true when it rides one.
bool G_SettleOnPlatform(gentity* ent);
// False when the corpse rides a tag, has settled, or has walkable ground within 200 units.
bool G_CorpseIsAirborne(const gentity* ent);
// Think of a body clone whose life ran out: it no longer blocks movement.
void G_CloneCorpseThink(gentity* clone);
