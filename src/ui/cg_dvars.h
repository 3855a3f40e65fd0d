#pragma once
// The client display settings that the server registers with the team presentation settings,
// so that both sides list the same networked dvars.
#include <cstdint>

void CG_RegisterViewDvars(uint32_t flags);
void CG_RegisterCrosshairDvars(uint32_t flags);
