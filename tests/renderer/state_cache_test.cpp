// The device state cache against the recording device: the device hears only of changes, and
// sampler and resource ranges go out in one call per stage.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/render_device_fake.h"
#include "database/assets/materials.h"
#include "renderer/backend/r_immediate.h"
#include "renderer/backend/r_loading_hooks.h"
#include "renderer/backend/r_render_targets.h"
#include "renderer/backend/r_state_cache.h"
#include "renderer/scene/r_world.h"

namespace {

using Calls = std::vector<std::string>;

// Each test starts with a new constant source and a new state cache wired to the recording device.
// Tests call the R_ functions and compare the text log in fake_.calls with the exact calls and
// order they want, so an extra or missing device call fails as surely as a wrong one.
class StateCache : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.Install();
    source_ = std::make_unique<CodeConstantSource>();
    state_ = std::make_unique<DeviceStateCache>();
    R_InitCodeConstantSource(source_.get(), R_GetDefaultCodeConstants(), 0);
    // The named samplers have to be in the global table before the reset below, because the reset
    // binds sampler 1 to the slots and the log prints objects by name.
    for (int32_t i = 0; i < 4; ++i) r_dx.objects256[i] = &fake_.NewObject("sampler " + std::to_string(i))->base;
    state_->context = fake_.context();
    R_ResetDeviceState(state_.get());
    // The reset has filled the log by now; clearing it lets a test compare the whole log with its
    // own calls.
    fake_.calls.clear();
  }
  // The sampler table and the index ring are globals that outlive the fixture, so the pointers the
  // tests put there are taken out again.
  void TearDown() override {
    for (DeviceObject*& o : r_dx.objects256) o = nullptr;
    *R_GetDynamicIndexRing() = {};
  }
  DrawContext Context() { return {source_.get(), state_.get()}; }
  // Makes an image with nothing but a named view. Each image has its own allocation, so the
  // returned pointer stays good when the vector grows.
  RenderImage* Image(const std::string& name) {
    images_.push_back(std::make_unique<RenderImage>());
    images_.back()->view = &fake_.NewObject(name)->base;
    return images_.back().get();
  }

  FakeRenderDevice fake_;
  std::unique_ptr<CodeConstantSource> source_;
  std::unique_ptr<DeviceStateCache> state_;
  std::vector<std::unique_ptr<RenderImage>> images_;
};

TEST_F(StateCache, ResetPutsTheContextInItsDefaults) {
  // SetUp has already reset this cache once. The full list is wanted again here, so a reset sends
  // its defaults without comparing them with what is cached.
  fake_.calls.clear();
  R_ResetDeviceState(state_.get());
  const Calls want = {"setRasterizerState null",
                      "setBlendState null 1 1 1 1 0xffffffff",
                      "setDepthStencilState null 0",
                      "setPrimitiveTopology 4",
                      "setShader 0 null",
                      "setShader 1 null",
                      "setShader 2 null",
                      "setShader 3 null"};
  // 8 fixed calls, 3 sampler calls and 2 constant buffer calls make 13. This is an ASSERT because
  // the checks below index the log up to entry 12.
  ASSERT_EQ(fake_.calls.size(), want.size() + 5) << ::testing::PrintToString(fake_.calls);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(fake_.calls[i], want[i]);
  for (int stage : {0, 2, 3}) {
    std::string samplers = "setSamplers " + std::to_string(stage) + " 0 16";
    for (int i = 0; i < 16; ++i) samplers += " sampler 1";
    // Stages 0, 2 and 3 land in entries 8, 9 and 10; stage 1 gets no samplers, hence the uneven
    // index.
    EXPECT_EQ(fake_.calls[8 + (stage == 0 ? 0 : stage - 1)], samplers);
  }
  // The numbers are the stage, the first slot and the slot count: stage 1, slot 5, one buffer.
  EXPECT_EQ(fake_.calls[11], "setConstantBuffers 1 5 1 null") << "the scene's hull buffer (none yet)";
  EXPECT_EQ(fake_.calls[12], "setConstantBuffers 0 6 2 null null");

  // The cached streams start unknown, so the first unbind reaches the device once for all three.
  R_UnbindDrawState(state_.get());
  EXPECT_EQ(fake_.CallsStartingWith("setVertexBuffers"), Calls{"setVertexBuffers 0 3 null/0/0 null/0/0 null/0/0"});
  fake_.calls.clear();
  R_UnbindDrawState(state_.get());
  EXPECT_TRUE(fake_.calls.empty()) << ::testing::PrintToString(fake_.calls);
}

// Runs each setter twice with the same value: the first call must give exactly the listed device
// calls, the second none.
TEST_F(StateCache, SettersReachTheDeviceOnlyOnAChange) {
  VertexShader vs{"vs", &fake_.NewObject("vs")->base, {}};
  PixelShader ps{"ps", &fake_.NewObject("ps")->base, {}};
  HullShader hs{"hs", &fake_.NewObject("hs")->base, {}};
  DomainShader ds{"ds", &fake_.NewObject("ds")->base, {}};
  // Given as position and size, but sent as edges: 1 + 30 = 31 and 2 + 40 = 42.
  const CodeRect scissor{1, 2, 30, 40};
  struct Case {
    const char* what;
    std::function<void()> set;
    Calls first;
  };
  // The cases share one cache and run in order, so the scissor reset starts from the rectangle the
  // case before it has set.
  const std::vector<Case> cases = {
      {"topology", [&] { R_SetPrimitiveTopology(state_.get(), R_TOPOLOGY_LINE_LIST); }, {"setPrimitiveTopology 2"}},
      {"vertex shader", [&] { R_SetVertexShader(state_.get(), &vs); }, {"setShader 0 vs"}},
      {"pixel shader", [&] { R_SetPixelShader(state_.get(), &ps); }, {"setShader 3 ps"}},
      {"tessellation", [&] { R_SetTessellationShaders(state_.get(), &hs, &ds); }, {"setShader 1 hs", "setShader 2 ds"}},
      {"scissor", [&] { R_SetScissor(state_.get(), &scissor); }, {"setScissorRect 1 2 31 42"}},
      {"scissor reset", [&] { R_ResetScissor(state_.get()); }, {"setScissorRect 0 0 8192 8192"}},
  };
  for (const Case& c : cases) {
    fake_.calls.clear();
    c.set();
    EXPECT_EQ(fake_.calls, c.first) << c.what;
    // Without this second clear the repeat would be judged together with the calls of the first
    // set.
    fake_.calls.clear();
    c.set();
    EXPECT_TRUE(fake_.calls.empty()) << c.what << ": " << ::testing::PrintToString(fake_.calls);
  }
}

// The slot setters only note a change. The flush then sends, per stage, one range from the lowest
// to the highest changed slot, including the unchanged slots between them.
TEST_F(StateCache, SamplersAndResourcesFlushAsRanges) {
  RenderImage* a = Image("a");
  RenderImage* b = Image("b");
  RenderImage noView{};
  R_FlushSamplersAndResources(state_.get());
  EXPECT_TRUE(fake_.calls.empty()) << "empty ranges send nothing";

  R_SetPixelResource(state_.get(), 3, a);
  R_SetPixelResource(state_.get(), 7, b);
  R_SetPixelResource(state_.get(), 5, &noView);  // no view: stored as null, no change
  R_SetVertexSampler(state_.get(), 2, 3);
  R_SetVertexSampler(state_.get(), 0, 1);  // already 1: no change
  R_FlushSamplersAndResources(state_.get());
  // Pixel slots 3 and 7 changed, so the range starts at 3 and has 7 - 3 + 1 = 5 entries, with
  // nulls for 4 to 6. Vertex slot 0 did not change, so the sampler range is slot 2 alone.
  EXPECT_EQ(fake_.calls, (Calls{"setSamplers 0 2 1 sampler 3", "setShaderResources 3 3 5 a null null null b"}));

  // An image that becomes a target leaves its slots at once.
  R_SetDomainResource(state_.get(), 9, a);
  R_FlushSamplersAndResources(state_.get());
  fake_.calls.clear();
  R_UnbindImage(state_.get(), a);
  // The image sat in domain slot 9 and pixel slot 3. Each is nulled by its own call, with no flush
  // in between.
  EXPECT_EQ(fake_.calls, (Calls{"setShaderResources 2 9 1 null", "setShaderResources 3 3 1 null"}));
  fake_.calls.clear();
  R_ClearPixelResources(state_.get());
  R_FlushSamplersAndResources(state_.get());
  EXPECT_EQ(fake_.calls, (Calls{"setShaderResources 3 7 1 null"})) << "only the slot still set";
}

// The scene target is shared by the whole program, so it is saved here and put back in the last
// line. Keep the checks as EXPECT: a failing ASSERT would return early and skip the restore.
TEST_F(StateCache, RenderTargetsAndViewports) {
  RenderTarget* target = R_GetRenderTarget(R_RENDERTARGET_SCENE);
  const RenderTarget saved = *target;
  target->renderTargetView = &fake_.NewObject("scene rtv")->base;
  target->depthStencilView = &fake_.NewObject("scene dsv")->base;
  target->width = 320;
  target->height = 200;

  R_BindRenderTarget(Context(), R_RENDER_TARGET_NONE);
  EXPECT_TRUE(fake_.calls.empty()) << "385 binds nothing";
  R_BindRenderTarget(Context(), R_RENDERTARGET_SCENE);
  R_BindRenderTarget(Context(), R_RENDERTARGET_SCENE);
  // The view names contain spaces: this reads as one target, "scene rtv", with depth view "scene
  // dsv". Two binds give one call, since the second changes nothing.
  EXPECT_EQ(fake_.calls, Calls{"setRenderTargets 1 scene rtv dsv scene dsv"});
  EXPECT_TRUE(source_->stateFlags & CODE_SOURCE_VIEWPORT_DIRTY);

  fake_.calls.clear();
  source_->renderTargetPairs[1][0] = R_RENDER_TARGET_NONE;
  source_->renderTargetPairs[1][1] = R_RENDER_TARGET_NONE;
  R_BindRenderTargetPair(Context(), 1);
  // Unlike the single bind above, a pair with no target on either side does reach the device and
  // unbinds what was there.
  EXPECT_EQ(fake_.calls, Calls{"setRenderTargets 1 null dsv null"});
  fake_.calls.clear();
  source_->renderTargetPairs[2][0] = R_RENDER_TARGET_NONE;
  source_->renderTargetPairs[2][1] = R_RENDERTARGET_SCENE;
  R_BindRenderTargetPair(Context(), 2);
  // The first half of the pair is empty but keeps its place as null; the depth view comes from the
  // second half.
  EXPECT_EQ(fake_.calls, Calls{"setRenderTargets 2 null scene rtv dsv scene dsv"});

  // The viewport follows the source only when it is marked dirty.
  fake_.calls.clear();
  R_SetSourceViewport(source_.get(), 10, 20, 300, 150);
  R_CommitViewport(Context());
  R_CommitViewport(Context());
  // The scissor follows the viewport as edges: 10 + 300 = 310 and 20 + 150 = 170. The second
  // commit finds the dirty mark gone and sends nothing.
  EXPECT_EQ(fake_.calls, (Calls{"setViewport 10 20 300 150 depth 0 1", "setScissorRect 10 20 310 170"}));
  fake_.calls.clear();
  R_SetDepthRange(state_.get(), 0);
  R_SetDepthRange(state_.get(), 3);
  R_SetDepthRange(state_.get(), 9);
  // Range changes resend the committed rectangle with another far depth: 0.984375 for range 0, 0
  // for range 3 and 1 for range 9.
  EXPECT_EQ(fake_.calls, (Calls{"setViewport 10 20 300 150 depth 0 0.984375", "setViewport 10 20 300 150 depth 0 0",
                                "setViewport 10 20 300 150 depth 0 1"}));
  *target = saved;
}

TEST_F(StateCache, StateBitsPickTheStateObjects) {
  DeviceObject* rasterizer = &fake_.NewObject("rasterizer 5")->base;
  R_GetRasterizerStates()[5] = rasterizer;
  ZoneDeviceSlot* depth = R_GetZoneDeviceSlot(ZONE_LIST_DEPTH_STENCIL, 7);
  ZoneDeviceSlot* blend = R_GetZoneDeviceSlot(ZONE_LIST_BLEND, 7);
  const ZoneDeviceSlot savedDepth = *depth, savedBlend = *blend;
  // The zone slots will point at these local arrays, so they must be restored before the test
  // returns or they would be left pointing into a dead stack frame.
  DeviceObject* depthObjects[8];
  for (int i = 0; i < 8; ++i) depthObjects[i] = &fake_.NewObject("depth " + std::to_string(i))->base;
  DeviceObject* blendObjects[2] = {&fake_.NewObject("blend 0")->base, &fake_.NewObject("blend 1")->base};
  *depth = {8, depthObjects};
  *blend = {2, blendObjects};
  // The eight depth entries map each variant to itself, so the name of the bound depth object
  // tells which variant was picked.
  PassStateRecord record{7, {0, 1, 2, 3, 4, 5, 6, 7}, 1, 5, 0};

  R_ApplyStateBits(Context(), 0x0308, 0, 1, &record);
  EXPECT_EQ(fake_.calls, (Calls{"setRasterizerState rasterizer 5", "setDepthStencilState depth 0 3",
                                "setBlendState blend 1 1 1 1 1 0xffffffff"}));
  fake_.calls.clear();
  R_ApplyStateBits(Context(), 0x0308, 0, 1, &record);
  EXPECT_TRUE(fake_.calls.empty());
  // w1 bit 0 moves a low variant up by 5; bits of w2 outside the mask do not count.
  source_->depthStencilVariant = 1;
  R_ApplyStateBits(Context(), 0x0308, 1, 1 | 0x00800000, &record);
  // Variant 1 + 5 = 6. The rasterizer and blend objects stay as they were, so only the depth call
  // goes out.
  EXPECT_EQ(fake_.calls, Calls{"setDepthStencilState depth 6 3"});
  *depth = savedDepth;
  *blend = savedBlend;
  R_GetRasterizerStates()[5] = nullptr;
}

TEST_F(StateCache, DrawsAndDynamicAppends) {
  struct Case {
    int32_t topology;
    uint32_t primitives;
    uint32_t indices;
  };
  // Indices per primitive are 2 for lines, 3 for triangles and 3-point patches, and 16 for
  // 16-point patches; topology 1 yields 0.
  for (const Case& c : {Case{R_TOPOLOGY_LINE_LIST, 10, 20}, Case{R_TOPOLOGY_TRIANGLE_LIST, 10, 30},
                        Case{R_TOPOLOGY_PATCH_3, 10, 30}, Case{R_TOPOLOGY_PATCH_16, 10, 160}, Case{1, 10, 0}})
    EXPECT_EQ(R_DrawIndexCount(c.topology, c.primitives), c.indices) << c.topology;
  // Written straight into the cache, with no device call: the draws take their index count from
  // it, 10 primitives * 16 = 160.
  state_->topology = R_TOPOLOGY_PATCH_16;
  const DrawRecord draw{10, 6, -2};
  R_DrawIndexedPrims(state_.get(), &draw);
  R_DrawIndexedPrimsInstanced(state_.get(), &draw, 3);
  EXPECT_EQ(fake_.calls, (Calls{"drawIndexed 160 6 -2", "drawIndexedInstanced 160 3 6 -2 0"}));

  FakeRenderDevice::Object* buffer = fake_.NewObject("indices", 24);
  // 24 bytes hold 12 16-bit indices, the capacity given to the ring below.
  buffer->memory.resize(24);
  *R_GetDynamicIndexRing() = {&buffer->base, 0, 12};
  const uint16_t tri[6] = {1, 2, 3, 4, 5, 6};
  fake_.calls.clear();
  EXPECT_EQ(R_AppendDynamicIndices(state_.get(), tri, 2), 0u);
  EXPECT_EQ(R_AppendDynamicIndices(state_.get(), tri, 1), 6u);
  // 6 + 3 = 9 indices are used and 6 more would need 15 of 12, so the write goes back to offset 0.
  EXPECT_EQ(R_AppendDynamicIndices(state_.get(), tri, 2), 0u) << "restarts at the beginning";
  // Writes at the start of the buffer map with mode 4, the one behind earlier data with mode 5.
  // The index buffer is bound by the first append and not again.
  EXPECT_EQ(fake_.calls, (Calls{"map indices 4", "unmap indices", "setIndexBuffer indices 57 0", "map indices 5",
                                "unmap indices", "map indices 4", "unmap indices"}));
  const uint16_t* written = reinterpret_cast<const uint16_t*>(buffer->memory.data());
  // The third append covered elements 0 to 5, so 6 to 8 still hold the single triangle of the
  // second.
  EXPECT_EQ(written[6], 1);
  EXPECT_EQ(written[8], 3);
}

TEST_F(StateCache, ClearsReachOnlyBoundViews) {
  const float colour[4] = {0.5f, 0, 0, 1};
  // With no views bound the clear asks the device once and stops there.
  R_ClearTargets(state_.get(), 7, colour, 1.0f, 0);
  EXPECT_EQ(fake_.calls, Calls{"getRenderTargets"});
  FakeRenderDevice::Object* rtv = fake_.NewObject("rtv");
  FakeRenderDevice::Object* dsv = fake_.NewObject("dsv");
  fake_.boundRenderTarget = &rtv->base;
  fake_.boundDepthStencil = &dsv->base;
  fake_.calls.clear();
  R_ClearTargets(state_.get(), 5, colour, 0.25f, 3);
  // The query hands out a reference to each view, so both are released after the clears.
  EXPECT_EQ(fake_.calls, (Calls{"getRenderTargets", "clearRenderTargetView rtv 0.5 0 0 1",
                                "clearDepthStencilView dsv 1 0.25 3", "release rtv", "release dsv"}));
  EXPECT_EQ(rtv->refs, 1) << "the views' references are given back";
}

struct LockProbe {
  // Stays at -1 if the drawing is not called, which tells that apart from a run at lock depth 0.
  int32_t depth = -1;
  DeviceStateCache* state = nullptr;
};
void Probe(const void* user, DrawContext context) {
  // The callback takes its user data as const. Casting that away is allowed because both tests
  // pass a probe that is not const.
  auto* probe = const_cast<LockProbe*>(static_cast<const LockProbe*>(user));
  probe->depth = R_GetDeviceLockDepth();
  probe->state = context.state;
  R_SetPixelResource(context.state, 0, nullptr);
}

TEST_F(StateCache, ADrawingOnTheImmediateContextHoldsTheLock) {
  LockProbe probe;
  const CodeViewInfo info{};
  const CodeSourceScene scene{};
  RenderContext* slot = r_dx.immediateContext;
  R_RunDrawWithState(&Probe, &probe, source_.get(), &info, &scene, &slot);
  EXPECT_EQ(probe.depth, 1);
  EXPECT_EQ(R_GetDeviceLockDepth(), 0);
  ASSERT_NE(probe.state, nullptr);
  // Read through the pointer kept by the probe after the run has ended, so the cache handed to the
  // drawing has to outlive the call.
  EXPECT_EQ(probe.state->constantKeys[0], R_UNKNOWN_KEY);
  EXPECT_EQ(fake_.CallsStartingWith("setVertexBuffers").size(), 1u) << "unbound at the end";
}

// A plain TEST with no recording device installed. With a null context the drawing must not be
// called, and the immediate helpers must return without touching a device.
TEST(StateCacheWithoutDevice, NothingRuns) {
  LockProbe probe;
  auto source = std::make_unique<CodeConstantSource>();
  const CodeViewInfo info{};
  RenderContext* slot = nullptr;
  R_RunDrawWithState(&Probe, &probe, source.get(), &info, nullptr, &slot);
  EXPECT_EQ(probe.depth, -1);
  R_SetUpImmediateDrawContext();
  R_SetImmediatePixelShader(nullptr);
  R_UnbindVertexStreams();
  R_ResetImmediateResourceTables();
  // The immediate draw context still has a cache object; only the device context inside it is
  // null.
  EXPECT_EQ(R_GetImmediateDrawContext().state->context, nullptr);
}

}  // namespace
