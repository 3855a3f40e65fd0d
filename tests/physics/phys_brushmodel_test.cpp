// The brush-model geometry: bounds from the inline model's radius about the model's origin.
#include <gtest/gtest.h>

#include "collision/cm_test_support.h"
#include "physics/phys_test_support.h"

namespace {

class PhysBrushModelTest : public cmtest::MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    Install(R"(
name maps/mp/physmodel.d3dbsp
world -1024 -1024 -512 1024 1024 512
model -16 -16 -16 16 16 16
)");
    phystest::RegisterGeomClasses();
  }
  phystest::Sim sim_;
};

TEST_F(PhysBrushModelTest, BoundsAreACubeOfTheModelRadiusAboutTheModelOrigin) {
  struct Case {
    uint16_t model;
    float radius;
  } cases[] = {{1, 27.712812f}, {7, 0.0f}};  // model 7 does not exist: nothing is read for it
  for (const Case& c : cases) {
    PhysBody* b = sim_.AddBody(100, 0, 0);
    float q[4];
    phystest::AxisAngleQuat(q, 1, 0, 0, 1.5707964f);
    Phys_BodySetQuaternion(b, q);
    PhysUserGeom* g = Phys_InitUserGeom(sim_.NextSlot(), PHYS_GEOM_BRUSHMODEL, sim_.space(), b);
    PhysBrushModelGeomData d = {};
    d.inlineModel = c.model;
    d.centreOffset[2] = 8.0f;  // the body's reference point lies 8 above the model origin
    std::memcpy(Phys_GeomClassData(g), &d, sizeof(d));
    Phys_GeomComputeBounds(g);
    // Turned 90 degrees about x, the offset points along world y: the origin is at (100, 8, 0).
    const float origin[3] = {100, 8, 0};
    for (int32_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(g->bounds[k * 2], origin[k] - c.radius, 1e-3f) << c.model << " " << k;
      EXPECT_NEAR(g->bounds[k * 2 + 1], origin[k] + c.radius, 1e-3f) << c.model << " " << k;
    }
  }
}

}  // namespace
