#pragma once
// What physics needs of the game: the glass contact handler of the game-entity world and the
// level models' physics shapes.
#include <cstdint>

void G_GlassPhysContact(const float* position, const float* normal);

struct Bounds;
struct PhysCollmap;
// The physics collision map of a level model, or null.
const PhysCollmap* G_ModelPhysCollmap(int32_t modelIndex);
// A level model's bounds; false when it has none.
bool G_GetModelBounds(int32_t modelIndex, Bounds* out);
