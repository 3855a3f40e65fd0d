// Dynamic mesh pools and quads, without a device and against the recording device.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

#include "common/error_trap.h"
#include "common/render_device_fake.h"
#include "core/threads.h"
#include "renderer/backend/r_2d_writers.h"
#include "renderer/backend/r_loading_hooks.h"
#include "renderer/backend/r_mesh_setup.h"
#include "renderer/scene/r_device_lock.h"
#include "renderer/scene/r_device_objects.h"
#include "renderer/scene/r_dynamic_mesh.h"

namespace {

// Room for the given number of quads: 6 indices and R_QUAD_BYTES each, with R_QUAD_VERTEX_SIZE as
// the stride. The buffers and mapped pointers start null, so the first map has to create the
// vertex buffer.
DynamicMeshPool QuadPool(int32_t quads) {
  DynamicMeshPool pool{};
  pool.indexCapacity = 6 * quads;
  pool.capacity = R_QUAD_BYTES * quads;
  pool.stride = R_QUAD_VERTEX_SIZE;
  return pool;
}

float FloatAt(const uint8_t* at) {
  float v;
  std::memcpy(&v, at, 4);
  return v;
}

class DynamicMesh : public ErrorTrapFixture {
 protected:
  void TearDown() override {
    // Has to run while the fake device is still installed, since the buffers being released are
    // its objects.
    if (R_HasDevice()) R_ShutdownDynamicMesh();
    fake_.Uninstall();
    ErrorTrapFixture::TearDown();
  }
  FakeRenderDevice fake_;
};

TEST_F(DynamicMesh, WithoutADeviceNothingIsWrittenAndTheCountersMove) {
  DynamicMeshPool pool = QuadPool(4);
  R_MapDynamicMesh(&pool);
  EXPECT_EQ(pool.mappedVertices, nullptr);
  EXPECT_EQ(R_GetDynamicMeshElement(&pool, 1), nullptr);
  R_FillQuadIndices(&pool, 3);
  // The counters move although nothing is mapped: 3 quads are 3 * 6 = 18 indices and 3 * 128 = 384
  // bytes.
  EXPECT_EQ(pool.indexCount, 18);
  EXPECT_EQ(pool.usedBytes, 384);
  R_WriteQuadMesh(&pool, 0, 0, 1, 1, 0, 0, 1, 1, 0xFFFFFFFFu);
  R_WriteQuadAt(&pool, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0xFFFFFFFFu);
  // After the two writes the counters stand at one quad, 6 indices and 128 bytes. They neither add
  // to the 18 and 384 of the fill nor grow to two quads for the write at place 1.
  EXPECT_EQ(pool.indexCount, 6);
  EXPECT_EQ(pool.usedBytes, 128);
  EXPECT_EQ(pool.vertexBuffer, nullptr);
  R_InitDynamicMesh();
  EXPECT_EQ(R_GetDeferredContextCount(), 0);
}

// Atomic because the main thread counts while the worker polls it to decide when to let go of the
// lock.
std::atomic<int32_t> g_pumps{0};
void CountPump() { g_pumps.fetch_add(1); }

// On the main thread, mapping and unmapping wait for the device lock without starving the
// window messages.
TEST_F(DynamicMesh, TheMainThreadPumpsMessagesWhileAWorkerHoldsTheLock) {
  ASSERT_TRUE(Sys_OnMainThread());
  fake_.Install();
  DynamicMeshPool pool = QuadPool(1);
  g_pumps = 0;
  R_SetDeviceLockPumpForTest(CountPump);
  for (bool map : {true, false}) {
    SCOPED_TRACE(map ? "map" : "unmap");
    // A baseline for each round, so that pumps from the map round cannot satisfy the unmap round.
    const int32_t before = g_pumps.load();
    std::atomic<bool> held{false};
    std::thread worker([&] {
      R_AcquireDeviceLock();
      held = true;
      // A wait that never pumps fails the test below rather than hanging it.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (g_pumps.load() < before + 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      R_ReleaseDeviceLock();
    });
    while (!held.load()) std::this_thread::yield();
    if (map) R_MapDynamicMesh(&pool);
    else R_UnmapDynamicMesh(&pool);
    worker.join();
    // Two pumps, not one, show that the wait keeps pumping in a loop instead of doing it once and
    // then blocking.
    EXPECT_GE(g_pumps.load(), before + 2);
    // The rounds depend on their order: the unmap round starts from the mapping that the first
    // round left behind.
    EXPECT_EQ(pool.mappedVertices != nullptr, map);
    EXPECT_EQ(R_GetDeviceLockDepth(), 0);
  }
  R_SetDeviceLockPumpForTest(nullptr);
}

TEST_F(DynamicMesh, PoolsMapInDiscardThenNoOverwriteAndQuadsUseTheIndexPattern) {
  fake_.Install();
  DynamicMeshPool pool = QuadPool(2);
  // The index buffer is made by hand so that its bytes can be read back: 2 quads * 6 indices * 2
  // bytes = 24. The vertex buffer stays null, which is why a createBuffer of 256 bytes comes first
  // in the log.
  FakeRenderDevice::Object* indices = fake_.NewObject("indices", 24);
  indices->memory.resize(24);
  pool.indexBuffer = &indices->base;
  R_FillQuadIndices(&pool, 2);
  EXPECT_EQ(fake_.calls, (std::vector<std::string>{"createBuffer 256 usage 2 bind 1 cpu 0x10000",
                                                   "map buffer 256 4", "map indices 4", "unmap indices",
                                                   "unmap buffer 256"}));
  std::vector<uint16_t> written(12);
  std::memcpy(written.data(), indices->memory.data(), 24);
  // Each quad repeats the pattern 3 0 2 2 0 1 with its first vertex added, so the second quad is
  // the same six numbers plus 4.
  EXPECT_EQ(written, (std::vector<uint16_t>{3, 0, 2, 2, 0, 1, 7, 4, 6, 6, 4, 5}));
  EXPECT_EQ(pool.indexCount, 12);
  EXPECT_EQ(pool.usedBytes, 256);

  fake_.calls.clear();
  R_MapDynamicMesh(&pool);  // bytes are in use: no overwrite
  R_MapDynamicMesh(&pool);  // already mapped: nothing
  EXPECT_EQ(fake_.calls, (std::vector<std::string>{"map buffer 256 5", "map indices 5"}));
  R_WriteQuadAt(&pool, 1, 10, 20, 30, 40, 0, 0, 1, 1, 0xFF00FF00u);
  // Elements are vertices: quad 1 begins at vertex 1 * 4 = 4.
  const uint8_t* quad = R_GetDynamicMeshElement(&pool, 4);
  EXPECT_EQ(FloatAt(quad), 10.0f);
  EXPECT_EQ(FloatAt(quad + R_QUAD_VERTEX_SIZE), 40.0f);                      // x + w
  EXPECT_EQ(FloatAt(quad + 2 * R_QUAD_VERTEX_SIZE + 4), 60.0f);              // y + h
  EXPECT_EQ(FloatAt(quad + 3 * R_QUAD_VERTEX_SIZE + 24), 1.0f);              // t1
  // Every vertex is the immediate batch's 2D vertex: z 0, w 1, colour, s, t, the fixed normal.
  Vertex2D expected[4];
  R_Write2DVertex(&expected[0], 10, 20, 0, 0, 0xFF00FF00u);
  R_Write2DVertex(&expected[1], 40, 20, 1, 0, 0xFF00FF00u);
  R_Write2DVertex(&expected[2], 40, 60, 1, 1, 0xFF00FF00u);
  R_Write2DVertex(&expected[3], 10, 60, 0, 1, 0xFF00FF00u);
  for (int32_t v = 0; v < 4; ++v) {
    SCOPED_TRACE(v);
    Vertex2D got;
    std::memcpy(&got, quad + v * R_QUAD_VERTEX_SIZE, sizeof got);
    // A byte comparison, so a difference in any field of the vertex shows, including those not
    // checked one by one above.
    EXPECT_EQ(std::memcmp(&got, &expected[v], sizeof got), 0);
    EXPECT_EQ(got.normal, R_2D_NORMAL);
  }
  R_UnmapDynamicMesh(&pool);
  EXPECT_EQ(pool.mappedVertices, nullptr);
  // This pool is local and not one of the frame pools, so the test itself gives back the vertex
  // buffer that mapping created.
  R_ReleaseDeviceObjectSlot(&pool.vertexBuffer);
}

// 100 bytes at stride 20 hold 5 elements, so 2 and then 3 fit exactly and the sixth fails, still
// moving usedBytes to 120. The huge requests are 2147483640 bytes each; added to 120 that would
// pass INT32_MAX, so the sum has to be clamped.
TEST_F(DynamicMesh, ReservationsFailPastTheCapacityWithoutWrapping) {
  DynamicMeshPool pool{};
  pool.capacity = 100;
  pool.stride = 20;
  int32_t first = -1;
  EXPECT_TRUE(R_ReserveDynamicMeshElements(&pool, 2, &first));
  EXPECT_EQ(first, 0);
  EXPECT_TRUE(R_ReserveDynamicMeshElements(&pool, 3, &first));
  EXPECT_EQ(first, 2);
  EXPECT_FALSE(R_ReserveDynamicMeshElements(&pool, 1, &first));
  EXPECT_EQ(pool.usedBytes, 120) << "the failed reservation stays";
  EXPECT_FALSE(R_ReserveDynamicMeshElements(&pool, INT32_MAX / 20, &first));
  EXPECT_FALSE(R_ReserveDynamicMeshElements(&pool, INT32_MAX / 20, &first));
  EXPECT_GT(pool.usedBytes, pool.capacity) << "saturated, never wrapped";
}

TEST_F(DynamicMesh, TheSetUpMakesPoolsContextsAndQuads) {
  fake_.Install(320, 200);
  R_InitDynamicMesh();
  EXPECT_EQ(R_GetDeferredContextCount(), R_DEFERRED_CONTEXTS);
  const DynamicMeshPool* frame = R_GetFrameMeshPools();
  const int32_t capacities[R_FRAME_MESH_POOLS] = {768, 6144, 12288, 5632, 9216, 737280};
  for (int32_t i = 0; i < R_FRAME_MESH_POOLS; ++i) EXPECT_EQ(frame[i].capacity, capacities[i]) << i;
  EXPECT_EQ(frame[5].indexCapacity, 0) << "the spark pool has vertices only";
  const QuadMesh* screen = R_GetFullScreenQuad(5);
  EXPECT_EQ(screen->w, 320.0f);
  EXPECT_EQ(screen->h, 200.0f);
  EXPECT_EQ(screen->pool.indexCount, 6);
  std::vector<std::string> maps = fake_.CallsStartingWith("map ");
  ASSERT_FALSE(maps.empty());
  EXPECT_EQ(maps[0], "map buffer 128 4");
  R_ShutdownDynamicMesh();
  EXPECT_EQ(R_GetDeferredContextCount(), 0);
  // Looks at the objects whose names begin with "buffer" and expects no references left on them
  // after the shutdown.
  for (const auto& o : fake_.objects())
    if (o->name.rfind("buffer", 0) == 0) {
      EXPECT_EQ(o->refs, 0) << o->name;
    }
}

}  // namespace
