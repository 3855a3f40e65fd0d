// The effects' spark streaks through the frame's spark mesh: vertex reservations in its pool and
// one spark surface per fountain.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/render_device_fake.h"
#include "database/assets/materials.h"
#include "renderer/backend/r_mesh_setup.h"
#include "renderer/backend/r_sparks.h"
#include "renderer/scene/r_code_mesh.h"
#include "renderer/scene/r_fx_services.h"
#include "renderer/scene/r_scene.h"

namespace {

// Points the frame's spark pool at a forty-vertex buffer on the fake device, so a reservation can
// be checked as a plain address in that memory. The pool, the spark state and the warning counts
// outlive a single test, so SetUp saves the pool and resets the rest, and TearDown puts the saved
// pool back. Technique type 5 is made current and material_ has a technique at that index, which
// is what lets the spark pass take it; a material with no technique set is turned away.
class EffectSparks : public ::testing::Test {
 protected:
  void SetUp() override {
    R_ResetSparkFrame();
    R_ResetSceneWarningCounts();
    R_SetCodeMeshTechniqueType(5);
    // Any non-null pointer marks type 5 as present. The object behind it is the fixture itself, so
    // it must not be read as a technique.
    techniques_.techniques[5] = reinterpret_cast<MaterialTechnique*>(this);
    material_.techniqueSet = &techniques_;
    material_.name = "fx_spark";
    fake_.Install();
    pool_ = &R_GetFrameMeshPools()[R_SPARK_POOL];
    saved_ = *pool_;
    *pool_ = {};
    pool_->capacity = 20 * 40;  // forty spark vertices
    pool_->stride = 20;
    buffer_ = fake_.NewObject("spark buffer", 20 * 40);
    buffer_->memory.resize(20 * 40);
    pool_->vertexBuffer = &buffer_->base;
  }
  void TearDown() override {
    *pool_ = saved_;
    fake_.Uninstall();
    R_ResetSparkFrame();
    R_SetCodeMeshTechniqueType(0);
  }
  FakeRenderDevice fake_;
  FakeRenderDevice::Object* buffer_ = nullptr;
  DynamicMeshPool* pool_ = nullptr;
  DynamicMeshPool saved_{};
  TechniqueSet techniques_{};
  Material material_{};
};

TEST_F(EffectSparks, ReservationsComeFromTheSparkPoolInOrderUntilItIsFull) {
  uint32_t base = 99;
  uint8_t* first = R_ReserveDynamicVerts(16, 20, &base);
  EXPECT_EQ(first, buffer_->memory.data());
  EXPECT_EQ(base, 0u);
  uint8_t* second = R_ReserveDynamicVerts(16, 20, &base);
  EXPECT_EQ(second, buffer_->memory.data() + 16 * 20);
  EXPECT_EQ(base, 16u);
  EXPECT_EQ(R_ReserveDynamicVerts(16, 20, &base), nullptr);  // 48 of 40
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_SPARK_VERTS), 1u);
  EXPECT_EQ(R_GetSparkState()->beginCount, 0);  // every begin ended
}

TEST_F(EffectSparks, AReservationOfAnotherVertexLayoutOrOfNothingIsRefused) {
  struct Case {
    // The last case overflows: 0x80000000 x 20 is 10 x 2^32, which wraps to 0 in 32 bits and would
    // seem to fit any pool.
    uint32_t count, stride;
  } cases[] = {{8, 24}, {8, 0}, {0, 20}, {0x80000000u, 20}};
  for (const Case& c : cases) {
    // Starts at 7 so that the 0 expected below proves a refusal writes base too.
    uint32_t base = 7;
    EXPECT_EQ(R_ReserveDynamicVerts(c.count, c.stride, &base), nullptr) << c.count << " " << c.stride;
    EXPECT_EQ(base, 0u);
  }
  uint32_t base = 0;
  EXPECT_EQ(R_ReserveDynamicVerts(40, 20, &base), buffer_->memory.data());  // nothing was taken
}

TEST_F(EffectSparks, AFountainsStreaksBecomeOneSparkSurfaceOfTheirTriangles) {
  R_AddSparkSurf(&material_, 16u, 3u);
  R_AddSparkSurf(&material_, 0u, 0u);  // nothing drawn: no surface
  const SparkState* st = R_GetSparkState();
  ASSERT_EQ(st->count.load(), 1u);
  EXPECT_EQ(st->surfs[0].triCount, 18u);  // three quads of two triangles per spark
  EXPECT_EQ(st->surfs[0].value, 16u);
  EXPECT_EQ(st->surfs[0].mesh, pool_);
  // A material the spark pass cannot draw takes no slot.
  Material plain{};
  plain.name = "plain";
  R_AddSparkSurf(&plain, 0u, 1u);
  EXPECT_EQ(st->count.load(), 1u);
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_SPARK_MATERIAL), 1u);
}

}  // namespace
