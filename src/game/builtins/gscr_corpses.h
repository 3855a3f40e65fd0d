#pragma once
// Whether a corpse hangs in the air, and the downward trace the corpse and platform code share.
#include <cstdint>

struct gentity;
struct TraceResult;

// A point trace from just above the entity's origin down by `distance`, skipping the entity;
// true with the hit point when it met something and neither started nor stayed in solid.
bool G_TraceDownForPlatform(const gentity* ent, TraceResult* trace, float distance, float* point);
// False when the corpse rides a tag, has settled, or has walkable ground within 200 units.
bool G_CorpseIsAirborne(const gentity* ent);
// Think of a body clone whose life ran out: it no longer blocks movement.
void G_CloneCorpseThink(gentity* clone);
