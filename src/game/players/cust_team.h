#pragma once
// Teams as the character customisation sees them.
#include <cstdint>

// True for team 1.
bool Cust_IsAxisTeam(int32_t team);
