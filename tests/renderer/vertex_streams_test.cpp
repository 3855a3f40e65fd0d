// Vertex-stream binding: the used streams are set, the higher ones cleared, and only the changed
// range reaches the device.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/render_device_fake.h"
#include "renderer/backend/r_device.h"
#include "renderer/backend/r_vertex_streams.h"

namespace {

using Calls = std::vector<std::string>;

class VertexStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.Install();
    state_ = std::make_unique<DeviceStateCache>();
    state_->context = r_dx.immediateContext;
    a_ = &fake_.NewObject("A")->base;
    b_ = &fake_.NewObject("B")->base;
    c_ = &fake_.NewObject("C")->base;
  }
  void TearDown() override { fake_.Uninstall(); }
  // Puts the cache into a known state without a device call.
  void Cached(DeviceObject* s0, DeviceObject* s1, DeviceObject* s2) {
    DeviceObject* const b[3] = {s0, s1, s2};
    for (int i = 0; i < 3; ++i) {
      state_->streamBuffers[i] = b[i];
      state_->streamOffsets[i] = b[i] ? 16u * (i + 1) : 0;
      state_->streamStrides[i] = b[i] ? 4u : 0;
    }
    fake_.calls.clear();
  }
  FakeRenderDevice fake_;
  std::unique_ptr<DeviceStateCache> state_;
  DeviceObject *a_, *b_, *c_;
};

TEST_F(VertexStreams, OneStreamClearsTheOthers) {
  struct Case {
    const char* name;
    bool s1, s2;  // cached streams 1 and 2 bound
    bool same0;   // stream 0 already holds (A, 16, 4)
    Calls want;
  };
  const Case cases[] = {
      {"nothing changes", false, false, true, {}},
      {"stream 0 alone", false, false, false, {"setVertexBuffers 0 1 A/44/0"}},
      {"clear stream 2 only", false, true, true, {"setVertexBuffers 2 1 null/0/0"}},
      {"stream 0 and clear 1 and 2", true, true, false,
       {"setVertexBuffers 0 3 A/44/0 null/0/0 null/0/0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cached(a_, c.s1 ? b_ : nullptr, c.s2 ? c_ : nullptr);
    if (c.same0)
      R_SetVertexStream0(state_.get(), a_, 16, 4);
    else
      R_SetVertexStream0(state_.get(), a_, 0, 44);
    EXPECT_EQ(fake_.calls, c.want);
    // A repeat sends nothing.
    fake_.calls.clear();
    R_SetVertexStream0(state_.get(), state_->streamBuffers[0], state_->streamOffsets[0], state_->streamStrides[0]);
    EXPECT_TRUE(fake_.calls.empty());
  }
}

TEST_F(VertexStreams, TwoStreamsSendTheChangedRange) {
  // Only stream 1 differs: one call for slot 1; stream 2 bound before is cleared with it.
  Cached(a_, nullptr, nullptr);
  R_SetVertexStreams01(state_.get(), a_, 16, 4, b_, 8, 12);
  EXPECT_EQ(fake_.calls, (Calls{"setVertexBuffers 1 1 B/12/8"}));
  Cached(a_, b_, c_);
  R_SetVertexStreams01(state_.get(), c_, 0, 44, b_, 32, 4);
  EXPECT_EQ(fake_.calls, (Calls{"setVertexBuffers 0 3 C/44/0 B/4/32 null/0/0"}));
}

TEST(StaticModelVertexKinds, OnlyKindOneIsReplaced) {
  const int32_t kinds[] = {0, 1, 2, 5};
  const int32_t lighting[] = {0, 3, 2, 5}, lightmap[] = {0, 4, 2, 5};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(R_StaticModelVertexKindForLighting(kinds[i]), lighting[i]);
    EXPECT_EQ(R_StaticModelVertexKindForLightmap(kinds[i]), lightmap[i]);
  }
}

}  // namespace
