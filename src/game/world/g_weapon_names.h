#pragma once
// What the shared rules need of the game's weapon names.
#include <cstdint>

// The packed weapon of a full weapon name (base name, attachments, camouflage and scope
// words); 0 for "none" or an unknown name.
uint32_t G_WeaponIndexFromName(const char* name);
