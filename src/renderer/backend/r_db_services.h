#pragma once
// Renderer backend steps around asset changes and zone loads. The server has no render
// device, so each of them does nothing here.
#include <cstdint>

bool R_HasDevice();
void R_FinishDeviceWork();
void R_UnbindVertexShader();
void R_UnbindHullShader();
void R_UnbindDomainShader();
void R_UnbindPixelShader();
void R_UnbindInputLayout();
// The image's mip reduction from its category and the renderer's reduction levels.
void R_SetImagePicmip(void* image, uint8_t* mipReduction);
