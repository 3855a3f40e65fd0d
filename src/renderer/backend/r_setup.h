#pragma once
// Renderer set-up steps that start-up and error recovery run (the server has no device).
#include <cstdint>

void R_SetShadowMapsSuspended(int32_t suspended);
void R_ResetAfterError(int32_t takeDevice);
