// The device check, the lost-device reset and the release of device objects. Without a device
// (always on the server) the check returns false at once and nothing else here runs.
#include "renderer/backend/r_device.h"

#include <cstring>

#include "core/dvar.h"
#include "core/error.h"
#include "core/print.h"
#include "core/strings.h"
#include "core/threads.h"
#include "core/worker.h"
#include "database/asset_enum.h"
#include "database/db_thread.h"
#include "renderer/backend/r_constant_buffers.h"
#include "renderer/backend/r_db_services.h"
#include "renderer/backend/r_device_handoff.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/backend/r_immediate.h"
#include "renderer/backend/r_loading_hooks.h"
#include "renderer/backend/r_mesh_setup.h"
#include "renderer/backend/r_occlusion_queries.h"
#include "renderer/backend/r_render_targets.h"
#include "renderer/backend/r_services.h"
#include "renderer/scene/r_asset_data.h"
#include "renderer/scene/r_color_tables.h"
#include "renderer/scene/r_device_helpers.h"
#include "renderer/scene/r_device_objects.h"
#include "renderer/scene/r_device_sync.h"
#include "renderer/scene/r_frame_scratch.h"
#include "renderer/scene/r_light_cache.h"
#include "renderer/scene/r_world.h"

// Holds the global device record and brings rendering back after a device loss. R_CheckDevice
// notices the loss and, on the main thread, stops the draw jobs and calls R_ResetDevice, which
// releases asset objects, has R_RecreateSwapChain replace the swap chain and what hangs on it, and
// then recreates the asset objects. The device itself survives this; R_ReleaseDeviceObjects takes
// a flag that tells a reset from a full release. A failed swap chain call ends the process instead
// of returning.
RenderDeviceGlobals r_dx;

namespace {
char s_errorText[1024];
float s_imageContentGeneration;
bool s_resetting;  // main thread only

constexpr uint32_t kSliHintCategory = 1;
constexpr uint32_t kSliContentSyncHint = 1;

void NoImageWork(XAssetHeader, void*) {}

bool Enabled(const Dvar* dvar) { return dvar && dvar->current.enabled; }
int32_t Integer(const Dvar* dvar) { return dvar ? dvar->current.integer : 0; }

bool SetSliHint(RenderDevice* device, DeviceObject* resource, uint32_t value) {
  // The hint applies to a multi-GPU set-up with the first vendor setting on and the second off. If
  // a condition or a device call fails, the result is false and the caller can go on without the
  // hint.
  if (!Enabled(r_nvidiaGPU) || Integer(r_nvidiaGPUCount) == 0 || Enabled(r_amdGPU)) return false;
  if (!Enabled(r_multiGPU) || !device || !resource) return false;
  void* handle = nullptr;
  if (device->functions->getObjectHandleForResource(device, resource, &handle) < 0) return false;
  return device->functions->setResourceHint(device, handle, kSliHintCategory, kSliContentSyncHint, &value) >= 0;
}

[[noreturn]] void ResetFailed(const char* call, int32_t result) {
  char text[1024];
  Com_FormatInto(text, sizeof text, "Couldn't reset a lost Direct3D device - IDXGIFactory::%s returned 0x%08x (%s)", call,
                 static_cast<uint32_t>(result), R_GetSystemErrorText(static_cast<uint32_t>(result)));
  // Shown on the console before the exit, where it would otherwise reach no output.
  Com_PrintErrorToConsole(CON_CHANNEL_ERROR, "%s\n", text);
  Sys_DirectXInitError();
}
}  // namespace

bool R_HasDevice() { return r_dx.device != nullptr; }

bool R_IsRenderDeviceLost() { return r_dx.deviceLost != 0; }

// True means that the device can be used now. The call that performs a reset still returns false,
// so its caller skips the work once and the next check succeeds.
bool R_CheckDevice() {
  if (!r_dx.device) return false;
  if (!r_dx.deviceLost) return true;
  // Other threads just get false until the main thread has done the reset.
  if (!Sys_OnMainThread()) return false;
  // The reset's own waits pump messages, which come back here while the flag is still set.
  if (s_resetting) return false;
  struct ResetScope {
    ResetScope() { s_resetting = true; }
    // Clears the flag on return, after the remote updates have resumed.
    ~ResetScope() { s_resetting = false; }
  } scope;
  // Draw jobs record with the device objects that the reset is about to release.
  Worker_WaitAllButPhysicsAndDraw();
  Worker_WaitForKind(WRKCMD_DRAW);
  R_EndSkinnedVertexWrites();
  // R_ResetDevice suspends again on its own; each level hands back the depth it received, so the
  // inner resume restores this outer state.
  int32_t depth = R_SuspendRemoteScreenUpdates();
  R_TakeRenderDeviceOwnership();
  // The reset runs even when the flag was cleared meanwhile.
  r_dx.deviceLost = 1;
  R_ResetDevice();
  R_ResumeRemoteScreenUpdates(depth);
  return false;
}

bool R_ResetDevice() {
  int32_t depth = R_SuspendRemoteScreenUpdates();
  R_TakeRenderDeviceOwnership();
  // Waits for loads in progress before the database is suspended, so that no zone is halfway
  // through when its objects are released.
  DB_WaitUntilZonesLoaded();
  R_TakeRenderDeviceOwnership();
  DB_SuspendDatabaseThread();  // the database stops loading until the resume
  R_ResetLightCache();
  // Released before the swap chain is replaced and recreated after it in the reverse order:
  // images, shaders, world, then world, shaders, images.
  R_ReleaseImageObjects();
  R_ReleaseShaderAndDeclObjects();
  R_ReleaseWorldDeviceObjects(true);
  R_RecreateSwapChain();
  R_RecreateWorldDeviceObjects();
  R_RecreateShaderAndDeclObjects();
  R_RecreateImageObjects();
  DB_ResumeDatabaseThread();
  R_ResumeRemoteScreenUpdates(depth);
  R_FinishGpuWork();
  return true;
}

void R_RecreateSwapChain() {
  R_ReleaseDeviceObjects(0, true);
  // The release clears the record's object pointers but leaves its width and height, which size
  // the new swap chain.
  SwapChainRecord& first = r_dx.swapChains.records[0];
  RenderSwapChainDesc desc{};
  desc.width = static_cast<uint32_t>(first.width);
  desc.height = static_cast<uint32_t>(first.height);
  desc.refreshNumerator = static_cast<uint32_t>(r_dx.displayState.refreshNumerator);
  desc.refreshDenominator = static_cast<uint32_t>(r_dx.displayState.refreshDenominator);
  desc.format = 28;
  desc.sampleCount = 1;
  desc.sampleQuality = 0;
  desc.bufferUsage = 0x20;
  desc.bufferCount = 2;
  desc.outputWindow = r_dx.outputWindow;
  desc.windowed = 1;
  desc.swapEffect = 0;
  desc.flags = 2;
  RenderFactory* factory = r_dx.dxgiFactory;
  int32_t result = factory->functions->createSwapChain(factory, r_dx.device, &desc, &first.swapChain);
  if (result < 0) ResetFailed("CreateSwapChain", result);
  result = factory->functions->makeWindowAssociation(factory, r_dx.outputWindow, 1);
  if (result < 0) ResetFailed("MakeWindowAssociation", result);
  // Cleared once both factory calls have succeeded, so that the set-up below already sees a
  // working device.
  r_dx.deviceLost = 0;

  R_InitConstantBuffers();
  R_CreateRasterizerStates();
  R_CreateRenderTargets();
  R_InitOcclusionQueries();
  // The same condition guards the shutdown in R_ReleaseDeviceObjects; the two must stay matched.
  if (!r_dx.minimalResources) R_InitDynamicMesh();
  R_InitSceneDynamicBuffers();
  R_KeepPerPrimConstantBuffer();
  R_CreateDefaultDepthImage();
  R_InitDaltonize();
  R_CreateRandomRotationImage();
  if (!r_dx.minimalResources) R_BuildCloudTables();

  R_ClearGpuFencePending();
  R_SetUpImmediateDrawContext();
}

// With keepDevice set, the lighting cache, scene statics, fence query, occlusion queries, the
// 32-entry object table and the single object stay. Swap chains, buffers, states, render targets
// and the 256-entry table go in both cases.
void R_ReleaseDeviceObjects(int32_t, bool keepDevice) {
  for (int32_t i = 0; i < r_dx.swapChains.count && i < R_MAX_SWAP_CHAINS; ++i) {
    SwapChainRecord& record = r_dx.swapChains.records[i];
    if (record.swapChain) {
      int32_t fullscreen = 0;
      // DXGI requires a swap chain to leave fullscreen before it is released.
      if (record.swapChain->functions->getFullscreenState(record.swapChain, &fullscreen) >= 0 && fullscreen)
        record.swapChain->functions->setFullscreenState(record.swapChain, 0);
    }
    R_ReleaseDeviceObjectSlot(&record.backBuffer);
    if (record.swapChain) record.swapChain->functions->release(record.swapChain);
    record.swapChain = nullptr;
  }
  R_ReleaseConstantBuffers();
  R_ReleasePermanentStateObjects();
  R_ReleaseRenderTargets();
  if (!keepDevice) {
    R_ForgetLightingCacheObjects();
    R_ReleaseSceneStaticObjects();
  }
  R_ForgetDefaultDepthImage();
  R_ForgetDaltonizeImage();
  R_ForgetRandomRotationImage();
  R_ClearSceneBufferRefs();
  if (!r_dx.minimalResources) R_ShutdownDynamicMesh();
  DeviceObject** fence = R_GetGpuFenceQuery();
  // The GPU is given time to finish while the query still exists; the query itself goes only in a
  // full release.
  if (*fence) {
    R_AcquireDeviceLock();
    R_FinishGpuWork();
    R_ReleaseDeviceLock();
    if (!keepDevice) R_ReleaseDeviceObjectSlot(fence);
  }
  if (!keepDevice)
    for (DeviceObject*& object : r_dx.objects32) R_ReleaseDeviceObjectSlot(&object);
  if (!r_dx.minimalResources && !keepDevice) {
    R_ReleaseKeptOcclusionQuery();
    R_ReleaseOcclusionQueries();
  }
  if (!keepDevice) R_ReleaseDeviceObjectSlot(&r_dx.singleObject);
  for (DeviceObject*& object : r_dx.objects256) R_ReleaseDeviceObjectSlot(&object);
  R_ForgetPerPrimConstantBuffer();
  R_ReleaseSceneDeviceObject();
}

const char* R_GetSystemErrorText(uint32_t code) {
  // There is no system message table for these codes here.
  Com_FormatInto(s_errorText, sizeof s_errorText, "(error 0x%x)", code);
  return s_errorText;
}

void R_ReleaseImageObjects() {
  Com_ForEachAssetOfKind(ASSET_TYPE_IMAGE, NoImageWork, nullptr);
  // Grows by 1 with each release, so code that kept an earlier value can tell that the images have
  // been released since.
  s_imageContentGeneration += 1.0f;
}

void R_RecreateImageObjects() { Com_ForEachAssetOfKind(ASSET_TYPE_IMAGE, NoImageWork, nullptr); }

float R_GetImageContentGeneration() { return s_imageContentGeneration; }

void R_SyncDeviceContext() {
  if (!r_dx.device || !r_dx.immediateContext) return;
  R_AcquireDeviceLock();
  // Submits the queued commands without waiting for the GPU to run them; R_FinishDeviceWork is the
  // call that waits.
  r_dx.immediateContext->functions->flush(r_dx.immediateContext);
  R_ReleaseDeviceLock();
}

void R_FinishDeviceWork() {
  if (!r_dx.device) return;
  R_LockGpuFence();
  // Two waits are needed: the first lets an earlier fence complete before the query is issued
  // again, the second waits for the new fence, which follows the work submitted so far. The lock
  // is held throughout so that both waits and the issue stay together.
  R_WaitForGpuFence();
  R_IssueGpuFence();
  R_WaitForGpuFence();
  R_UnlockGpuFence();
}

bool R_SetSliSyncHint(RenderDevice* device, DeviceObject* resource) { return SetSliHint(device, resource, 1); }
bool R_ClearSliSyncHint(RenderDevice* device, DeviceObject* resource) { return SetSliHint(device, resource, 0); }
