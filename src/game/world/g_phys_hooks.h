#pragma once
// What physics needs of the game: the glass contact handler of the game-entity world.

void G_GlassPhysContact(const float* position, const float* normal);
