#pragma once
// Script objects as the server uses them for its client slots.
#include <cstdint>

// A new script array object; 0 when none could be made.
uint16_t Scr_AllocArray();
void Scr_ReleaseObject(uint16_t id);
