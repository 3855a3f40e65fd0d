#pragma once
// Renderer backend steps around asset changes and zone loads (the unbind steps of the immediate
// context come with r_immediate.h). The server has no render device, so each does nothing.
#include <cstdint>

#include "renderer/backend/r_immediate.h"

bool R_HasDevice();
void R_FinishDeviceWork();
// The image's mip reduction from its category and the renderer's reduction levels.
void R_SetImagePicmip(void* image, uint8_t* mipReduction);
