#pragma once
// The game's glass pieces as the traces' glass filter sees them.
#include <cstdint>

// True while that glass piece is present and not destroyed.
bool G_GlassPieceIsSolid(int32_t glassIndex);
