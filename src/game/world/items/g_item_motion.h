#pragma once
// How items move: the drop of a map item to the floor, the fall, step, slide and rest of an
// item each frame, lying flat on the ground, riding platforms, and physics-driven items.
#include <cstdint>

struct gentity;
struct TraceResult;
struct PhysPreset;

void G_RunItem(gentity* item);
void G_ItemDropToFloorThink(gentity* item);
void G_OrientItemToGround(gentity* item, const TraceResult* trace);
void G_ItemStartPhysics(gentity* item, const PhysPreset* preset);
void G_ItemStartPhysicsAt(gentity* item, const float* origin, const float axis[3][3], const float* velocity,
                          const PhysPreset* preset);
// True when it handled the item's frame.
bool G_RunItemPhysics(gentity* item);
// The weapon model's box turned by the item's angles; half may be null.
void G_GetItemModelBounds(gentity* item, uint32_t weapon, float* centre, float* half);
