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
// Pending render work after a load: the count still pending, 0 when none.
int32_t R_ProcessPendingWork();
void R_ResetPendingWorkCounters();
void R_AllowBackendPendingWork(int32_t allow);
// The image's mip reduction from its category and the renderer's reduction levels.
void R_SetImagePicmip(void* image, uint8_t* mipReduction);
