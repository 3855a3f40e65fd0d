// Boxes proven clear of the world: brushes, terrain and contents masks, and that no point
// trace kept inside a box called clear ever hits anything.
#include <gtest/gtest.h>

#include "collision/cm_test_support.h"

namespace {

using cmtest::Box;
using cmtest::Vec3;

constexpr int32_t kWater = 0x20;

// A floor slab, a crate on it, a turned block, a pool of water, a glass pane and a ramp of
// triangles.
const char* const kClearMap = R"(
name maps/mp/clear.d3dbsp
world -1024 -1024 -256 1024 1024 512
material concrete 0x200000 1
material water 0x1500000 0x20
material pane 0x300000 0x10
material ground 0x400000 1
box -1024 -1024 -256 1024 1024 0 mat concrete
box -64 -64 0 64 64 128 mat concrete
rbox 300 300 48 48 48 48 0 30 0 mat concrete
box -600 -600 0 -400 -400 40 mat water
box 400 -300 0 404 -100 128 mat pane glass 1
glassgroup pane 1
floor 600 200 0  900 200 150  900 500 150  600 500 0 mat ground walkable 1
)";

class BoxClearTest : public cmtest::MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    Install(kClearMap);
  }
};

TEST_F(BoxClearTest, ABoxIsClearOnlyWhenNothingInTheMaskReachesIntoIt) {
  struct Case {
    const char* what;
    Bounds box;
    int32_t mask;
    bool clear;
  };
  const Case cases[] = {
      {"open air above the crate", Box(10, 10, 10, 0, 0, 200), CONTENTS_SOLID, true},
      {"resting on the crate's top", Box(10, 10, 10, 0, 0, 138), CONTENTS_SOLID, false},
      {"half a unit above the crate", Box(10, 10, 10, 0, 0, 138.5f), CONTENTS_SOLID, true},
      {"inside the crate", Box(1, 1, 1, 0, 0, 64), CONTENTS_SOLID, false},
      {"beside the crate, within its height", Box(4, 4, 4, 70, 0, 64), CONTENTS_SOLID, true},
      {"one unit over the floor", Box(4, 4, 4, 500, 500, 5), CONTENTS_SOLID, true},
      {"touching the floor", Box(4, 4, 4, 500, 500, 4), CONTENTS_SOLID, false},
      {"in the corner of the turned block's bounds", Box(2, 2, 2, 250, 250, 48), CONTENTS_SOLID, false},
      {"in the pool, solid only", Box(8, 8, 8, -500, -500, 20), CONTENTS_SOLID, true},
      {"in the pool, water too", Box(8, 8, 8, -500, -500, 20), CONTENTS_SOLID | kWater, false},
      {"against the glass pane", Box(2, 2, 2, 405, -200, 60), CONTENTS_ALL, false},
      {"over the ramp's top", Box(8, 8, 8, 850, 350, 170), CONTENTS_ALL, true},
      {"on the ramp", Box(8, 8, 8, 750, 350, 80), CONTENTS_ALL, false},
      {"nothing in the mask", Box(8, 8, 8, 0, 0, 64), 0, true},
  };
  for (const Case& c : cases) EXPECT_EQ(CM_BoxClearOfWorld(&c.box, c.mask), c.clear) << c.what;
}

TEST_F(BoxClearTest, NoPointTraceInsideAClearBoxHitsAnything) {
  // Boxes over a grid of the map at several heights and sizes; every clear one is crossed by
  // its diagonals and a vertical through its centre.
  int32_t clear = 0, blocked = 0;
  for (float size : {2.0f, 9.0f, 40.0f}) {
    for (float x = -700.0f; x <= 950.0f; x += 37.0f) {
      for (float y = -700.0f; y <= 600.0f; y += 41.0f) {
        for (float z : {1.2f, 6.0f, 30.0f, 70.0f, 135.0f, 160.0f}) {
          const Bounds box = Box(size, size, size * 0.5f, x, y, z);
          if (!CM_BoxClearOfWorld(&box, CONTENTS_ALL)) {
            ++blocked;
            continue;
          }
          ++clear;
          const float* c = box.midPoint;
          const float* h = box.halfSize;
          const Vec3 segments[][2] = {
              {{{c[0] - h[0], c[1] - h[1], c[2] - h[2]}}, {{c[0] + h[0], c[1] + h[1], c[2] + h[2]}}},
              {{{c[0] + h[0], c[1] - h[1], c[2] + h[2]}}, {{c[0] - h[0], c[1] + h[1], c[2] - h[2]}}},
              {{{c[0], c[1], c[2] + h[2]}}, {{c[0], c[1], c[2] - h[2]}}},
          };
          for (const auto& s : segments) {
            const TraceResult r = World(s[0], s[1]);
            ASSERT_EQ(r.fraction, 1.0f) << x << " " << y << " " << z << " size " << size;
            ASSERT_FALSE(r.startSolid) << x << " " << y << " " << z << " size " << size;
          }
        }
      }
    }
  }
  // The sweep meets both kinds of boxes.
  EXPECT_GT(clear, 100);
  EXPECT_GT(blocked, 100);
}

TEST_F(BoxClearTest, AStaticModelWithoutContentsLeavesABoxClear) {
  Install(std::string(kClearMap) + "static props/crate 0 -400 0 1 16 16 16\n");
  const Bounds onIt = Box(4, 4, 4, 0, -400, 8);
  EXPECT_TRUE(CM_BoxClearOfStaticModels(&onIt, CONTENTS_ALL));
}

}  // namespace
