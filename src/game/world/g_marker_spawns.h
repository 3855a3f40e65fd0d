#pragma once
// Script markers and lights placed by the map, and the colour packing they use.
#include <cstdint>

// Each channel to 0..255, rounded to nearest.
void G_PackColor(const float* color, uint8_t* out);
// SP_InfoNotNull and SP_Light are the spawn table's; see g_entity_services.h.
