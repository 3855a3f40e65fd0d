#pragma once
// The device globals, the device check after each message pump, the lost-device reset with its
// swap-chain re-creation and the release of device objects. The server creates no device:
// `device` stays null and every entry returns at its first test.
#include <cstdint>

#include "platform/render_device.h"

constexpr int32_t R_MAX_SWAP_CHAINS = 4;

struct SwapChainRecord {
  RenderSwapChain* swapChain;
  DeviceObject* backBuffer;
  int32_t width;
  int32_t height;
};

struct SwapChainTable {
  int32_t count;
  SwapChainRecord records[R_MAX_SWAP_CHAINS];
};

// Display flags that switch render targets off.
constexpr uint8_t DISPLAY_NO_SMAA = 2;
constexpr uint8_t DISPLAY_NO_VELOCITY = 4;
constexpr uint8_t DISPLAY_NO_SSAO = 8;

struct DisplayState {
  int32_t renderWidth;
  int32_t renderHeight;
  int32_t backBufferWidth;
  int32_t backBufferHeight;
  uint8_t flags;
  uint16_t smallShadowMapSize;
  uint16_t largeShadowMapSize;
  int32_t refreshNumerator;
  int32_t refreshDenominator;
};

// Written by device creation (outside this program); read by the renderer.
struct RenderDeviceGlobals {
  RenderDevice* device;
  RenderContext* immediateContext;
  RenderFactory* dxgiFactory;
  uint8_t deviceLost;
  uint8_t minimalResources;
  SwapChainTable swapChains;
  void* outputWindow;
  DisplayState displayState;
  DeviceObject* objects32[32];
  DeviceObject* objects256[256];
  DeviceObject* singleObject;
};
extern RenderDeviceGlobals r_dx;

bool R_CheckDevice();
bool R_HasDevice();
bool R_ResetDevice();
void R_RecreateSwapChain();
void R_ReleaseDeviceObjects(int32_t frame, bool keepDevice);
// The system text of a code, or "(error 0x%x)"; one buffer that the next call overwrites.
const char* R_GetSystemErrorText(uint32_t code);
void R_ReleaseImageObjects();
void R_RecreateImageObjects();
float R_GetImageContentGeneration();
bool R_SetSliSyncHint(RenderDevice* device, DeviceObject* resource);
bool R_ClearSliSyncHint(RenderDevice* device, DeviceObject* resource);
