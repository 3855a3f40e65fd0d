#pragma once
// What the runtime reads of the loaded programs and anim trees.
#include <cstdint>

// The running checksum of the loaded programs.
uint32_t Scr_GetProgramChecksum();
// The display name of an animation value (anim tree index << 16 | animation index).
const char* Scr_GetAnimDisplayName(uint32_t anim);
