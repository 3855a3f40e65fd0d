// Device buffers through the device interface, the dynamic buffer records, the particle cloud
// tables and the run finders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "common/error_trap.h"
#include "core/math.h"
#include "common/render_device_fake.h"
#include "platform/render_device.h"
#include "renderer/backend/r_loading_hooks.h"
#include "renderer/scene/r_device_helpers.h"
#include "renderer/scene/r_material_fields.h"

namespace {

// Releases of the g_objects below. It is shared by the whole file, so SetUp sets it back to 0
// before each test.
int g_releases;
void CountRelease(DeviceObject*) { ++g_releases; }
const DeviceObjectFunctions kCounting = {CountRelease};
// Static objects whose release function just counts, so they can be released repeatedly or serve
// as recognisable non-null pointers.
DeviceObject g_objects[4] = {{&kCounting}, {&kCounting}, {&kCounting}, {&kCounting}};

class SceneDeviceHelpers : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    g_releases = 0;
  }
};

TEST_F(SceneDeviceHelpers, NullDeviceCreatesNothing) {
  const RenderBufferDesc desc = {64, 0, 1, 0, 0, 0};
  // Starts non-null so that the check below proves the failed call wrote null to it.
  DeviceObject* buffer = &g_objects[0];
  EXPECT_FALSE(R_CreateDeviceBuffer(&desc, nullptr, &buffer));
  EXPECT_EQ(buffer, nullptr);
  DeviceObject* list = &g_objects[0];
  EXPECT_FALSE(R_FinishCommandList(nullptr, &list));
  EXPECT_EQ(list, nullptr);
  R_InitDynamicBuffers();
  EXPECT_EQ(R_GetDynamicConstantBuffers()[0], nullptr);
  // The sizes are recorded even without a device; the buffers themselves stay null.
  EXPECT_EQ(R_GetDynamicBuffers()[0].size, R_DYNAMIC_BUFFER_BYTES);
  EXPECT_EQ(R_GetDynamicBuffers()[4].size, R_DYNAMIC_BUFFER_BYTES);
  EXPECT_EQ(R_GetDynamicBuffers()[1].buffer, nullptr);
  const uint32_t counts[3] = {10, 0, 7};
  R_CreateDynamicBuffers(counts);
  R_ReleaseDynamicBuffers(false);
  // buffer and list pointed at g_objects[0] before the calls: the old pointer was overwritten, not
  // released.
  EXPECT_EQ(g_releases, 0);
}

TEST_F(SceneDeviceHelpers, OutOfMemoryEndsTheProcessWithCode27) {
  FakeRenderDevice fake;
  fake.Install();
  fake.createBufferResult = RENDER_E_OUTOFMEMORY;
  const RenderBufferDesc desc = {64, 0, 1, 0, 0, 0};
  DeviceObject* buffer = nullptr;
  // The call is expected to end in a fatal error, which QzTest_FatalMessage catches and returns as
  // text, so the exit code is looked for in the message.
  const std::string message = QzTest_FatalMessage([&] { R_CreateDeviceBuffer(&desc, nullptr, &buffer); });
  EXPECT_NE(message.find("(27)"), std::string::npos) << message;
}

TEST_F(SceneDeviceHelpers, ReleasesAndDynamicBuffers) {
  DeviceObject* none = nullptr;
  R_ReleaseShaderObject(&none);  // a null shader object: nothing
  R_ReleaseObject(&none);
  EXPECT_EQ(g_releases, 0);
  DeviceObject* one = &g_objects[1];
  R_ReleaseShaderObject(&one);
  EXPECT_EQ(g_releases, 1);
  EXPECT_EQ(one, nullptr);

  FakeRenderDevice fake;
  fake.Install();
  R_InitDynamicBuffers();
  DeviceObject* constants[2] = {R_GetDynamicConstantBuffers()[0], R_GetDynamicConstantBuffers()[1]};
  ASSERT_NE(constants[0], nullptr);
  ASSERT_NE(constants[1], nullptr);
  *R_GetDeferredCommandObject() = &g_objects[3];
  // The release of g_objects[1] above has already been counted. Starting again from 0 makes the
  // later count of 1 belong to the deferred command object alone.
  g_releases = 0;
  // With true the constant buffers go but the deferred command object stays; the call with false
  // below releases that as well. The fake's buffers count their own releases, so g_releases does
  // not see them.
  R_ReleaseDynamicBuffers(true);
  EXPECT_EQ(FakeRenderDevice::Of(constants[0])->releases, 1);
  EXPECT_EQ(FakeRenderDevice::Of(constants[1])->releases, 1);
  EXPECT_EQ(*R_GetDeferredCommandObject(), &g_objects[3]) << "kept";
  R_ReleaseDynamicBuffers(false);
  EXPECT_EQ(g_releases, 1);
  EXPECT_EQ(*R_GetDeferredCommandObject(), nullptr);
  DeviceObject* list = nullptr;
  EXPECT_TRUE(R_FinishCommandList(fake.context(), &list));
  EXPECT_EQ(fake.CallsStartingWith("finishCommandList"), std::vector<std::string>{"finishCommandList 0"});
  EXPECT_EQ(FakeRenderDevice::Of(list)->name, "command list");
  R_SetDeviceStateCacheForTest(2, &g_objects[0]);
  R_ClearDeviceStateCache();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(R_GetDeviceStateCache()[i], nullptr);
}

TEST_F(SceneDeviceHelpers, CloudTables) {
  // A fixed seed keeps the random points the same from run to run.
  Com_SeedRand(12345);
  R_BuildCloudTables();
  EXPECT_EQ(R_GetDeviceLockDepth(), 0) << "the lock is given back";
  const CloudTables* t = R_GetCloudTables();
  std::set<int> cells;
  // Below any squared length, so the first point passes the order check.
  float previous = -1;
  for (int c = 0; c < R_CLOUD_POINT_COUNT; ++c) {
    const float* p = t->quads[c].v[0].xyz;
    // On the grid of 8 x 8 x 16 cells over [-1, 1]; a draw of 32767 lands on a cell's far edge.
    const int i = std::min(7, static_cast<int>(std::floor((p[0] + 1) * 4)));
    const int j = std::min(7, static_cast<int>(std::floor((p[1] + 1) * 4)));
    const int k = std::min(15, static_cast<int>(std::floor((p[2] + 1) * 8)));
    for (int a = 0; a < 3; ++a) {
      EXPECT_GE(p[a], -1.0f);
      EXPECT_LE(p[a], 1.0f);
    }
    // A distinct number for each cell, up to 896 + 112 + 15 = 1023, so a set of 1024 entries means
    // that no cell was left empty.
    cells.insert(128 * i + 16 * j + k);
    const float len = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
    // The points are ordered by distance from the centre, nearest first.
    EXPECT_GE(len, previous);
    previous = len;
    // The strip table is sorted the same way; every vertex of a record holds the point.
    EXPECT_EQ(std::memcmp(t->strips[c].v[7].xyz, p, 12), 0);
    EXPECT_EQ(std::memcmp(t->quads[c].v[3].xyz, p, 12), 0);
  }
  EXPECT_EQ(cells.size(), 1024u) << "one point per cell";
  EXPECT_EQ(t->quads[0].v[1].uv[0], 1.0f);
  EXPECT_EQ(t->quads[0].v[2].uv[1], 1.0f);
  EXPECT_FLOAT_EQ(t->strips[0].v[4].uv[1], 0.6667f);
  // A quad has 4 vertices and 6 indices, so quad 5 starts at vertex 20 and index 30. Its two
  // triangles share the edge from 21 to 22.
  const uint16_t quad5[6] = {20, 21, 22, 22, 21, 23};
  EXPECT_EQ(std::memcmp(t->quadIndices + 30, quad5, sizeof quad5), 0);
  // A strip has 8 vertices and 18 indices: the last index of strip 2, at 53, names its last
  // vertex, 23.
  EXPECT_EQ(t->stripIndices[18 * 2 + 17], 8 * 2 + 7);
  EXPECT_EQ(t->stripIndices[18 * 2 + 7], 8 * 2 + 4);
}

TEST_F(SceneDeviceHelpers, RunFinders) {
  // Raw bytes stand in for materials, with just the sort key and the technique word filled in.
  // They are aligned to 8 because the finder reads them through a Material pointer.
  alignas(8) uint8_t materials[3][720] = {};
  auto setMaterial = [&](int m, uint64_t sortIndex, uint16_t technique) {
    // The sort index sits in the key from bit 30 upwards.
    const uint64_t key = sortIndex << 30;
    std::memcpy(materials[m] + MATERIAL_SORT_KEY_OFFSET, &key, 8);
    std::memcpy(materials[m] + MATERIAL_TECHNIQUE_WORD_OFFSET, &technique, 2);
  };
  setMaterial(0, 4, 7);
  setMaterial(1, 4, 7);  // same key as material 0
  setMaterial(2, 4, 8);
  auto mat = [&](int i) { return reinterpret_cast<const Material*>(materials[i]); };
  // Bit 16 of a surface's key marks it visible, and the kind starts at bit 17.
  const uint32_t visible = 1u << 16;
  const DrawRunSurface surfaces[] = {
      {visible | (2u << 17), 0, mat(0)},
      {visible | (4u << 17), 0, mat(1)},  // kind 4 carries the same flag as kind 2
      {0, 0, mat(2)},                     // invisible: passed over whatever its key
      {visible | (2u << 17), 0, mat(1)},
      {visible | (3u << 17), 0, mat(1)},  // kind 3: flag clear, a new run
  };
  // The run passes over a different material pointer with equal fields and over the invisible
  // surface, and stops at kind 3.
  EXPECT_EQ(R_FindDrawRunEnd(surfaces, surfaces + 5), surfaces + 4);
  EXPECT_EQ(R_FindDrawRunEnd(surfaces + 4, surfaces + 5), surfaces + 5);
  const DrawRunSurface other[] = {{visible, 0, mat(0)}, {visible | (5u << 24), 0, mat(0)}, {visible, 0, mat(2)}};
  EXPECT_EQ(R_FindDrawRunEnd(other, other + 3), other + 1) << "the top byte differs";
  // An empty range returns its own end.
  EXPECT_EQ(R_FindDrawRunEnd(other + 1, other + 1), other + 1);

  // The first three words differ in bits 16 to 23 alone and form one run; the fourth has another
  // top byte and ends it. The last word equals the first but is not adjacent to that run, so it
  // does not join it.
  const uint32_t words[] = {0x12345678u, 0x12AB5678u, 0x12005678u, 0x13345678u, 0x12345678u};
  EXPECT_EQ(R_FindKeyRunEnd(words, words + 5), words + 3);
  EXPECT_EQ(R_FindKeyRunEnd(words + 3, words + 5), words + 4);
}

}  // namespace
