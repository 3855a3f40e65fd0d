// The device check, the lost-device reset and the constant buffers and rasterizer states,
// with no device (the server's case) and against the recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/render_device_fake.h"
#include "core/dvar.h"
#include "core/dvar_test_fixture.h"
#include "core/win/console.h"
#include "database/assets/materials.h"
#include "renderer/backend/r_constant_buffers.h"
#include "renderer/backend/r_device.h"
#include "renderer/backend/r_db_services.h"
#include "renderer/backend/r_device_handoff.h"
#include "renderer/backend/r_loading_hooks.h"
#include "renderer/scene/r_device_sync.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/backend/r_immediate.h"
#include "renderer/backend/r_render_targets.h"
#include "renderer/scene/r_device_helpers.h"
#include "renderer/scene/r_world.h"

namespace {

// Starts every test with the renderer's dvars registered and no device; a test that wants one
// installs the recording device, whose call list then shows what the renderer sent and in which
// order. Renderer state such as r_dx is global, so whatever a test changes there must be put back
// by the test or by TearDown.
class Device : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    Dvar_DefineBool("sys_smp_allowed", false, DVAR_WRITEPROTECTED, "");
    // Cleared here and again in TearDown, so that no test starts with a pointer left by an earlier
    // one.
    r_loadForRenderer = nullptr;
    R_RegisterRendererDvarsOnce();
  }
  void TearDown() override {
    // The device's shutdown: nothing the renderer holds may outlive the recording device.
    if (R_HasDevice()) R_ReleaseDeviceObjects(0, false);
    // Comes after the release above, which still needs the recording device to receive its calls.
    fake_.Uninstall();
    // Slot 1 of each of the three constant buffer lists is emptied first, then the permanent
    // arrays are attached again, so the next test finds no buffers of this device there.
    for (int32_t list = 0; list < 3; ++list) *R_GetZoneDeviceSlot(list, 1) = {};
    R_AttachPermanentConstantBufferArrays();
    r_loadForRenderer = nullptr;
    DvarFixture::TearDown();
  }
  // As device creation sets them (some are read-only to the console).
  static void Set(const char* name, int32_t value) {
    // The name must belong to a registered dvar, because the result is used straight away.
    const Dvar* dvar = Dvar_Find(name);
    // The setter has to match the dvar's type. A bool takes any nonzero value as true, an enum
    // takes the index of its entry, and everything else is set as an integer, so this helper is
    // not meant for float or string dvars.
    if (dvar->type == DVAR_TYPE_BOOL) {
      Dvar_SetBoolWithSource(dvar, value != 0, DVAR_SOURCE_INTERNAL);
    } else if (dvar->type == DVAR_TYPE_ENUM) {
      Dvar_SetWithSource(dvar, DvarValue{.integer = value}, DVAR_SOURCE_INTERNAL);
    } else {
      Dvar_SetIntWithSource(dvar, value, DVAR_SOURCE_INTERNAL);
    }
  }
  FakeRenderDevice fake_;
};

TEST_F(Device, WithoutADeviceNothingRuns) {
  r_dx.deviceLost = 1;  // looked at only when a device exists
  EXPECT_FALSE(R_HasDevice());
  EXPECT_FALSE(R_CheckDevice());
  EXPECT_FALSE(Sys_PumpMessages());
  // Still set, which shows that the check returned before it looked at the flag.
  EXPECT_EQ(r_dx.deviceLost, 1);
  // The flag is global and would make the next test's device look lost.
  r_dx.deviceLost = 0;
  EXPECT_TRUE(fake_.calls.empty());
}

TEST_F(Device, ADeviceThatIsNotLostIsLeftAlone) {
  fake_.Install();
  EXPECT_TRUE(R_CheckDevice());
  // Pumping messages includes the device check and passes its answer on, which is why it returned
  // false without a device and returns true here.
  EXPECT_TRUE(Sys_PumpMessages());
  EXPECT_TRUE(fake_.calls.empty());
}

TEST_F(Device, ALostDeviceOffTheMainThreadWaitsForTheMainThread) {
  fake_.Install();
  r_dx.deviceLost = 1;
  // Starts as true, so the false below can only come from the call. The join makes the write
  // visible before it is read.
  bool checked = true;
  std::thread([&] { checked = R_CheckDevice(); }).join();
  EXPECT_FALSE(checked);
  // The flag must stay set: the main thread finds the loss through it and does the reset there.
  EXPECT_EQ(r_dx.deviceLost, 1);
  EXPECT_TRUE(fake_.calls.empty());
}

TEST_F(Device, TheResetReleasesThenRebuildsInOrder) {
  fake_.Install(800, 600);
  // Makes the reset leave full screen before it releases the swap chain, which DXGI requires.
  fake_.fullscreen = 1;
  // One poll that is not ready makes the first drain ask twice. The setting is used up there, so
  // the drain at the end of the reset asks only once.
  fake_.queryNotReadyPolls = 1;
  auto* tableObject = fake_.NewObject("table object");
  r_dx.objects256[3] = &tableObject->base;
  auto* kept = fake_.NewObject("kept object");
  r_dx.objects32[0] = &kept->base;
  // The scene's buffer records and cloud tables are made again: start them from nothing.
  Set("r_SkinnedCacheSize", 3);
  CloudTables* clouds = const_cast<CloudTables*>(R_GetCloudTables());
  // With the indices zeroed, the pattern checked at the end can only have been written by the
  // reset.
  std::memset(clouds->quadIndices, 0, sizeof clouds->quadIndices);
  r_dx.deviceLost = 1;
  R_SetFrameCountersForTest(7, 5, 5);
  // The answer is false even when the reset succeeds, because the device was lost when asked;
  // success shows in the cleared flag.
  EXPECT_FALSE(R_CheckDevice());
  EXPECT_EQ(r_dx.deviceLost, 0);
  const FrameCounters counters = R_GetFrameCounters();
  // The closing drain leaves no frame issued but not completed.
  EXPECT_EQ(counters.completed, counters.issued);

  // The order matters throughout: the old swap chain goes before a new one is made, and the GPU is
  // drained before objects it may still use are released.
  std::vector<std::string> expected = {
      // The swap chain leaves full screen and goes with its back buffer.
      "getFullscreenState", "setFullscreenState 0", "release back buffer", "release swap chain",
      // The GPU is drained under the fence (its query not ready once).
      "end fence query", "getData fence query", "getData fence query",
      // A reset keeps the 32-entry table and releases the 256-entry one.
      "release table object",
      "createSwapChain 800x600 refresh 60/1 format 28 samples 1 usage 0x20 buffers 2 windowed 1 effect 0 flags 2",
      "makeWindowAssociation 1",
      // The patch subdivision table, bound to the hull stage, then the two shared buffers.
      "createBuffer 49152 usage 1 bind 4 cpu 0x0", "setConstantBuffers 1 5 1 buffer 49152",
      "createBuffer 8192 usage 2 bind 4 cpu 0x10000", "createBuffer 2048 usage 2 bind 4 cpu 0x10000"};
  // The 32 states are matched by the start of their call only; their exact descriptions have a
  // test of their own, TheRasterizerStatesFollowTheirBits.
  for (int32_t i = 0; i < 32; ++i) expected.push_back("");  // the rasterizer states, checked below
  // Then the render targets, from the swap chain's back buffer on.
  expected.push_back("getBuffer 0");
  // Guards the indexing below and leaves room for the three closing calls, so a short call list is
  // printed instead of read past its end.
  ASSERT_GT(fake_.calls.size(), expected.size() + 3) << ::testing::PrintToString(fake_.calls);
  for (size_t i = 0; i < expected.size(); ++i) {
    if (expected[i].empty()) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(fake_.calls[i].rfind("createRasterizerState", 0), 0u) << i << ": " << fake_.calls[i];
    } else {
      EXPECT_EQ(fake_.calls[i], expected[i]) << i;
    }
  }
  // Last: the kept per-primitive buffer, the immediate context's defaults with the frame buffer
  // bound, then the reset's own drain.
  const auto kept80 = std::find(fake_.calls.begin(), fake_.calls.end(), "createBuffer 80 usage 2 bind 4 cpu 0x10000");
  ASSERT_NE(kept80, fake_.calls.end());
  // A distance of 1 means that the context defaults begin directly after the 80-byte buffer, with
  // nothing created in between.
  EXPECT_EQ(std::find(kept80, fake_.calls.end(), "setRasterizerState null") - kept80, 1);
  const std::vector<std::string> tail(fake_.calls.end() - 3, fake_.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"setRenderTargets 1 rtv 28 dsv null", "end fence query",
                                            "getData fence query"}));
  EXPECT_EQ(kept->releases, 0);
  EXPECT_EQ(r_dx.objects32[0], &kept->base);
  EXPECT_EQ(r_dx.objects256[3], nullptr);
  const DynamicBufferRecord* buffers = R_GetDynamicBuffers();
  EXPECT_EQ(buffers[0].size, R_DYNAMIC_BUFFER_BYTES);
  // Only the three middle buffers follow the dvar; the first and the last have a fixed size.
  for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(buffers[i].size, 3u * 32u) << i;
  EXPECT_EQ(buffers[4].size, R_DYNAMIC_BUFFER_BYTES);
  // Entries 6 to 11 are the second quad. Its vertices start at 4 * 1 = 4, and its two triangles, 4
  // 5 6 and 6 5 7, share the edge between 5 and 6.
  EXPECT_EQ(std::vector<uint16_t>(clouds->quadIndices + 6, clouds->quadIndices + 12),
            (std::vector<uint16_t>{4, 5, 6, 6, 5, 7}));
}

TEST_F(Device, ReleasingTheDeviceFreesTheSceneObjectsAndForgetsTheParticleBuffers) {
  fake_.Install();
  auto* staticObject = fake_.NewObject("scene static");
  auto* particles = fake_.NewObject("particle vertices");
  DeviceObject** statics = R_GetSceneStaticObjects();
  statics[5] = &staticObject->base;
  // The renderer only borrows the particle buffers: it drops the pointer and leaves the reference
  // count alone, since a release here would take a reference that belongs to someone else.
  R_GetParticleBufferRefs()->vertices2 = &particles->base;
  // A reset keeps the scene's static objects; both forms forget the particle buffers unreleased.
  R_ReleaseDeviceObjects(0, true);
  EXPECT_EQ(staticObject->releases, 0);
  EXPECT_EQ(statics[5], &staticObject->base);
  EXPECT_EQ(R_GetParticleBufferRefs()->vertices2, nullptr);
  EXPECT_EQ(particles->releases, 0);
  // The reference is planted again, in another field this time, because the first call has already
  // cleared the one above.
  R_GetParticleBufferRefs()->indices1 = &particles->base;
  R_ReleaseDeviceObjects(0, false);
  // Only the full release gives up the scene's objects. It must also clear the entry, or the third
  // call below would release the object a second time.
  EXPECT_EQ(staticObject->releases, 1);
  EXPECT_EQ(statics[5], nullptr);
  EXPECT_EQ(R_GetParticleBufferRefs()->indices1, nullptr);
  EXPECT_EQ(particles->releases, 0);
  R_ReleaseDeviceObjects(0, false);  // nothing left to release twice
  EXPECT_EQ(staticObject->releases, 1);
}

TEST_F(Device, ASwapChainThatCannotBeMadeEndsTheProcess) {
  fake_.Install();
  // The constant does not fit a signed 32-bit integer, hence the cast. The result is negative,
  // which is how an HRESULT reports failure.
  fake_.createSwapChainResult = static_cast<int32_t>(0x887A0001u);
  r_dx.deviceLost = 1;
  std::string fatal;
  // The inner call yields the text of the fatal error and the outer one collects what is printed
  // meanwhile, so both can be checked although the reset never returns normally.
  std::string out = Output([&] { fatal = QzTest_FatalMessage([] { R_CheckDevice(); }); });
  EXPECT_FALSE(fatal.empty());
  // A code without a known text falls back to "(error 0x...)", and the message adds parentheses of
  // its own, hence the doubled pair.
  EXPECT_NE(out.find("Couldn't reset a lost Direct3D device - IDXGIFactory::CreateSwapChain returned 0x887a0001 "
                     "((error 0x887a0001))"),
            std::string::npos)
      << out;
  // The reset stops at the failure: the next step, which needs the new swap chain, is never
  // reached.
  EXPECT_TRUE(fake_.CallsStartingWith("makeWindowAssociation").empty());
}

TEST_F(Device, TheContextIsFlushedAndTheGpuDrainedBeforeAssetsChange) {
  R_SyncDeviceContext();  // no device: nothing
  R_FinishDeviceWork();
  fake_.Install();
  R_SyncDeviceContext();
  EXPECT_EQ(fake_.calls, (std::vector<std::string>{"flush"}));
  EXPECT_EQ(R_GetDeviceLockOwner(), -1) << "the lock is given back";
  // Without this the flush would still be in the list compared below.
  fake_.calls.clear();
  // Two polls that are not ready and one that is make three getData calls after a single end.
  fake_.queryNotReadyPolls = 2;
  R_FinishDeviceWork();
  EXPECT_EQ(fake_.calls, (std::vector<std::string>{"end fence query", "getData fence query", "getData fence query",
                                                   "getData fence query"}));
}

TEST_F(Device, SystemErrorTextsAndMultiGpuHints) {
  // The fallback for a code the system has no text for: the number in lower-case hexadecimal.
  EXPECT_STREQ(R_GetSystemErrorText(0xDEADBEEFu), "(error 0xdeadbeef)");
  fake_.Install();
  DeviceObject* target = &fake_.NewObject("target")->base;
  // The first row meets every condition. Each of the others breaks exactly one, in this order:
  // multi-GPU switched off, an AMD card present, no NVIDIA card, a GPU count of zero, and a shared
  // handle that cannot be had.
  struct Case {
    int32_t nvidia;
    int32_t count;
    int32_t amd;
    int32_t multi;
    int32_t handleResult;
    bool set;
  } cases[] = {
      {1, 2, 0, 1, RENDER_OK, true},  {1, 2, 0, 0, RENDER_OK, false}, {1, 2, 1, 1, RENDER_OK, false},
      {0, 2, 0, 1, RENDER_OK, false}, {1, 0, 0, 1, RENDER_OK, false}, {1, 2, 0, 1, -1, false},
  };
  for (const Case& c : cases) {
    Set("r_nvidiaGPU", c.nvidia);
    Set("r_nvidiaGPUCount", c.count);
    Set("r_amdGPU", c.amd);
    Set("r_multiGPU", c.multi);
    fake_.objectHandleResult = c.handleResult;
    fake_.calls.clear();
    EXPECT_EQ(R_SetSliSyncHint(fake_.device(), target), c.set) << c.nvidia << c.count << c.amd << c.multi;
    if (c.set) {
      // Reading the last call of an empty list is undefined, so the test must stop here if nothing
      // was sent.
      ASSERT_FALSE(fake_.calls.empty());
      EXPECT_EQ(fake_.calls.back(), "setResourceHint 1 1 1");
      // Set and clear send the same hint and differ only in the last value, 1 or 0.
      EXPECT_TRUE(R_ClearSliSyncHint(fake_.device(), target));
      EXPECT_EQ(fake_.calls.back(), "setResourceHint 1 1 0");
    }
  }
  EXPECT_FALSE(R_SetSliSyncHint(fake_.device(), nullptr));
}

TEST_F(Device, ConstantBuffersAreSharedBySizeAndKind) {
  fake_.Install();
  R_InitConstantBuffers();
  // Drops the buffers made by the initialisation, so that only those made on request are counted.
  fake_.calls.clear();
  // Size 0 means no buffer and creates nothing, yet it answers 0, the same index the first real
  // size gets below. The index alone therefore does not tell whether a buffer exists.
  EXPECT_EQ(R_FindOrCreateConstantBuffer(CONSTANT_BUFFER_PER_OBJECT, 0), 0);
  EXPECT_EQ(R_GetPerPrimitiveConstantBuffer(0), nullptr);
  EXPECT_TRUE(fake_.calls.empty());

  // Indices are given out in order of first use: 64 bytes gets 0, 96 gets 1, and asking for 64
  // again finds 0. The stable kind starts at 0 in its own list, so four requests make three
  // buffers.
  EXPECT_EQ(R_FindOrCreateConstantBuffer(CONSTANT_BUFFER_PER_OBJECT, 64), 0);
  EXPECT_EQ(R_FindOrCreateConstantBuffer(CONSTANT_BUFFER_PER_OBJECT, 96), 1);
  EXPECT_EQ(R_FindOrCreateConstantBuffer(CONSTANT_BUFFER_PER_OBJECT, 64), 0);
  EXPECT_EQ(R_FindOrCreateConstantBuffer(CONSTANT_BUFFER_STABLE, 64), 0) << "each kind has its own list";
  EXPECT_EQ(fake_.CallsStartingWith("createBuffer").size(), 3u);

  // A size only a zone holds is taken over with a reference of its own.
  FakeRenderDevice::Object* zoneBuffer = fake_.NewObject("zone buffer", 48);
  DeviceObject* zoneArray[1] = {&zoneBuffer->base};
  *R_GetZoneDeviceSlot(CONSTANT_BUFFER_PER_OBJECT, 5) = {1, zoneArray};
  fake_.calls.clear();
  // The size follows 64 and 96 in the list, hence index 2. The only call is an addref: the zone's
  // buffer is reused and none is created.
  EXPECT_EQ(R_FindOrCreateConstantBuffer(CONSTANT_BUFFER_PER_OBJECT, 48), 2);
  EXPECT_EQ(fake_.calls, (std::vector<std::string>{"addref zone buffer"}));
  // Two references exist by now, the zone's and the shared list's. This drops the zone's, so
  // unloading a zone does not take the buffer from others that use the same size.
  R_ReleaseZoneConstantBuffers(5);
  EXPECT_EQ(zoneBuffer->refs, 1) << "slot 0 keeps it alive";

  // Drops the last reference and clears the pointers to the lists, so nothing can reach the freed
  // buffers afterwards.
  R_ReleaseConstantBuffers();
  EXPECT_EQ(zoneBuffer->refs, 0);
  EXPECT_EQ(R_GetZoneDeviceSlot(CONSTANT_BUFFER_PER_OBJECT, 0)->objects, nullptr);
  EXPECT_EQ(R_GetSharedConstantBuffers()[0], nullptr);
  // Covers the buffers the device itself created; the zone's buffer has a different name and was
  // checked above.
  for (const auto& o : fake_.objects())
    if (o->name.rfind("buffer ", 0) == 0) {
      EXPECT_EQ(o->refs, 0) << o->name;
    }
}

TEST_F(Device, ThePoolEndsAtItsLimit) {
  fake_.Install();
  R_InitConstantBuffers();
  // Each multiple of 16 is a new size, so the loop fills every entry of the list.
  for (uint32_t size = 16; size <= 16 * R_CONSTANT_BUFFER_CONFIGURATIONS; size += 16)
    R_FindOrCreateConstantBuffer(CONSTANT_BUFFER_PER_OBJECT, size);
  // 8 is not among the sizes used, so it cannot be shared and needs an entry beyond the limit,
  // which is fatal.
  EXPECT_EQ(QzTest_FatalMessage([] { R_FindOrCreateConstantBuffer(CONSTANT_BUFFER_PER_OBJECT, 8); }),
            "Out of per object constant buffer size configurations");
  R_ReleaseConstantBuffers();
}

TEST_F(Device, TheRasterizerStatesFollowTheirBits) {
  fake_.Install();
  R_CreateRasterizerStates();
  const std::vector<std::string> states = fake_.CallsStartingWith("createRasterizerState");
  // The cases index this list by state number, so its length has to be certain first.
  ASSERT_EQ(states.size(), 32u);
  // The number is a set of bit fields: the low two bits choose the culling, the next two the depth
  // offset, and 16 selects wireframe. So 18 is 16 + 2, wireframe with back faces culled, and 12 is
  // 3 * 4, the offset for shadow maps.
  struct Case {
    int32_t number;
    const char* desc;
  } cases[] = {
      {0, "createRasterizerState fill 3 cull 1 bias 0 slope 0 clamp -0 clip 1 scissor 1"},
      {2, "createRasterizerState fill 3 cull 3 bias 0 slope 0 clamp -0 clip 1 scissor 1"},
      {18, "createRasterizerState fill 2 cull 3 bias 0 slope 0 clamp -0 clip 1 scissor 1"},  // wireframe, back
      {19, "createRasterizerState fill 2 cull 2 bias 0 slope 0 clamp -0 clip 1 scissor 1"},  // front faces culled
      {4, "createRasterizerState fill 3 cull 1 bias 1 slope 1 clamp -0 clip 1 scissor 1"},    // decal offset 1
      {8, "createRasterizerState fill 3 cull 1 bias 2 slope 2 clamp -0 clip 1 scissor 1"},    // decal offset 2
      {12, "createRasterizerState fill 3 cull 1 bias -128 slope -2 clamp -0 clip 1 scissor 1"},  // shadow maps
  };
  for (const Case& c : cases) EXPECT_EQ(states[static_cast<size_t>(c.number)], c.desc) << c.number;
  for (int32_t i = 0; i < 32; ++i) EXPECT_NE(R_GetRasterizerStates()[i], nullptr);
  R_ReleasePermanentStateObjects();
  EXPECT_EQ(fake_.CallsStartingWith("release rasterizer state").size(), 32u);
}

TEST_F(Device, RenderTargetsFollowTheDisplaySizes) {
  fake_.Install(640, 480);
  R_CreateRenderTargets();
  // Screen targets are fractions of 640x480, rounded down: a twentieth gives 32x24, a quarter
  // 160x120, and mip 3 an eighth, 80x60. The last temporary is mip 2 + 5 = 7, a division by 128,
  // which gives 5x3 from 3.75. Shadow maps, the picture-in-picture scene and the luminance target
  // have sizes of their own.
  struct Case {
    int32_t id;
    uint32_t width, height, format;
    bool depth;
  } cases[] = {
      {R_RENDERTARGET_FRAME_BUFFER, 640, 480, 28, false},
      {R_RENDERTARGET_SCENE, 640, 480, 10, true},
      {R_RENDERTARGET_SCENE_NODEPTH, 640, 480, 10, false},
      {R_RENDERTARGET_SCENE_VELOCITY_PASS0, 32, 24, 26, false},
      {R_RENDERTARGET_SHADOWMAP_LARGE, 1024, 2048, 20, true},
      {R_RENDERTARGET_SHADOWMAP_SMALL, 256, 1024, 20, true},
      {R_RENDERTARGET_POST_EFFECT_0, 160, 120, 28, false},
      {R_RENDERTARGET_HDR_SCENE_MIP0 + 3, 80, 60, 10, false},
      {R_RENDERTARGET_HDR_SCENE_R11G11B10_MIP2_TEMP + 5, 5, 3, 26, false},
      {R_RENDERTARGET_PIP_FINAL_SCENE, 512, 512, 28, true},
      {R_RENDERTARGET_SCENE_LUMINANCE, 1, 1, 54, false},
  };
  for (const Case& c : cases) {
    const RenderTarget* t = R_GetRenderTarget(c.id);
    EXPECT_EQ(t->width, c.width) << c.id;
    EXPECT_EQ(t->height, c.height) << c.id;
    EXPECT_EQ(t->format, c.format) << c.id;
    EXPECT_EQ(t->depthStencilView != nullptr, c.depth) << c.id;
  }
  // The frame buffer's second view is its sRGB format; the back buffer is given back.
  EXPECT_EQ(FakeRenderDevice::Of(R_GetRenderTarget(R_RENDERTARGET_FRAME_BUFFER)->secondView)->format, 29u);
  EXPECT_EQ(R_GetRenderTarget(R_RENDERTARGET_CACHED_SPOT_0)->renderTargetView, nullptr) << "prebuilt shadows are off";

  R_ReleaseRenderTargets();
  // Each view handed out during creation must be given back, depth views included.
  for (const auto& o : fake_.objects())
    if (o->name.rfind("rtv", 0) == 0 || o->name.rfind("dsv", 0) == 0) {
      EXPECT_EQ(o->refs, 0) << o->name;
    }
}

TEST_F(Device, RenderTargetsOfATinyDisplayAndMinimalResources) {
  // With one pixel a quarter rounds down to 0, so the post effect target relies on a lower limit
  // of 1.
  fake_.Install(1, 1);
  R_CreateRenderTargets();
  EXPECT_EQ(R_GetRenderTarget(R_RENDERTARGET_SCENE)->width, 1u);
  EXPECT_EQ(R_GetRenderTarget(R_RENDERTARGET_POST_EFFECT_0)->width, 1u);
  EXPECT_EQ(R_GetRenderTarget(R_RENDERTARGET_SCENE_VELOCITY_PASS0)->width, 0u) << "not clamped";
  R_ReleaseRenderTargets();

  r_dx.minimalResources = 1;
  R_CreateRenderTargets();
  // Minimal resources still include the scene target but leave out the resolved copy.
  EXPECT_NE(R_GetRenderTarget(R_RENDERTARGET_SCENE)->renderTargetView, nullptr);
  EXPECT_EQ(R_GetRenderTarget(R_RENDERTARGET_RESOLVED_SCENE)->renderTargetView, nullptr);
  R_ReleaseRenderTargets();
  // The setting is global and would otherwise shrink the targets created next, here and in later
  // tests.
  r_dx.minimalResources = 0;

  // Prebuilt spot shadows are cached only without multi-GPU.
  Set("r_usePrebuiltSpotShadow", 1);
  // With both dvars on, multi-GPU wins and no cached shadow target is made. Every creation is
  // paired with a release before the settings change, so the next one starts from empty targets.
  Set("r_multiGPU", 1);
  R_CreateRenderTargets();
  EXPECT_EQ(R_GetRenderTarget(R_RENDERTARGET_CACHED_SPOT_0)->renderTargetView, nullptr);
  R_ReleaseRenderTargets();
  Set("r_multiGPU", 0);
  R_CreateRenderTargets();
  EXPECT_NE(R_GetRenderTarget(R_RENDERTARGET_CACHED_SPOT_0)->depthStencilView, nullptr);
  EXPECT_TRUE(R_SpotShadowCacheCreated());
  R_ReleaseRenderTargets();
}

}  // namespace

namespace {

TEST(ImmediateContext, UnbindingClearsTheCachedShadersWithOrWithoutAContext) {
  // Not installed yet, so the first half runs without a context while the fake can still supply
  // the layout object.
  FakeRenderDevice fake;
  // Empty shaders are enough: the cache stores their addresses, and only those are compared.
  VertexShader vs{};
  PixelShader ps{};
  HullShader hs{};
  DomainShader ds{};
  DeviceObject* layout = &fake.NewObject("layout")->base;
  // This is the renderer's own immediate state, shared with whatever runs later in the process.
  DeviceStateCache* cached = R_GetImmediateDrawContext().state;
  auto fill = [&] {
    cached->vertexShader = &vs;
    cached->pixelShader = &ps;
    cached->hullShader = &hs;
    cached->domainShader = &ds;
    cached->inputLayout = layout;
  };
  fill();
  for (auto unbind : {&R_UnbindVertexShader, &R_UnbindHullShader, &R_UnbindDomainShader, &R_UnbindPixelShader,
                      &R_UnbindInputLayout})
    unbind();
  EXPECT_EQ(cached->vertexShader, nullptr);
  EXPECT_EQ(cached->pixelShader, nullptr);
  EXPECT_EQ(cached->hullShader, nullptr);
  EXPECT_EQ(cached->domainShader, nullptr);
  EXPECT_EQ(cached->inputLayout, nullptr);
  EXPECT_TRUE(fake.calls.empty()) << "no context: nothing is sent";

  fake.Install();
  // The first half cleared every entry, so the cache is filled again; otherwise there would be
  // nothing bound to take away.
  fill();
  R_UnbindDomainShader();
  R_UnbindInputLayout();
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"setShader 2 null", "setInputLayout null"}));
  EXPECT_EQ(cached->domainShader, nullptr);
  // Each function clears its own entry only, so the pixel shader stays cached.
  EXPECT_EQ(cached->pixelShader, &ps);
  // The cache still points at shaders that live on this function's stack, so it must be emptied
  // before they go out of scope.
  std::memset(cached, 0, sizeof *cached);
}

TEST(ImmediateContext, RandomRotationsAreUnitHalfFloatPairs) {
  const uint16_t* data = R_GetRandomRotationData();
  // 0.31885 and 0.94775 as 16-bit floats.
  EXPECT_EQ(data[0], 0x351Au);
  // Worked through the decoder below, 0x3B95 has exponent 14 and mantissa 917: (1 + 917 / 1024) *
  // 2^-1 = 0.94775.
  EXPECT_EQ(data[1], 0x3B95u);
  // Reads a normal half float: one sign bit, five exponent bits biased by 15, and ten mantissa
  // bits with an implied leading 1.
  auto toFloat = [](uint16_t h) {
    const int32_t exponent = (h >> 10) & 0x1F;
    const float mantissa = 1.0f + static_cast<float>(h & 0x3FF) / 1024.0f;
    const float v = std::ldexp(mantissa, exponent - 15);
    return (h & 0x8000) ? -v : v;
  };
  for (int32_t i = 0; i < 64; ++i) {
    const float c = toFloat(data[2 * i]), s = toFloat(data[2 * i + 1]);
    // Cosine and sine alternate in the table, and their squares must add up to 1. The first pair
    // gives 0.10166 + 0.89824 = 0.9999; the tolerance covers the rounding to 16 bits.
    EXPECT_NEAR(c * c + s * s, 1.0f, 4e-3f) << i;
  }
  EXPECT_TRUE(R_IsTechniqueType100(100));
  EXPECT_FALSE(R_IsTechniqueType100(99));
}

}  // namespace
