// The server row's trace with option byte 0: the pass entity's own brush model alone, as the
// movement's way out of a mover is found.
#include <gtest/gtest.h>

#include "collision/cm_test_support.h"
#include "common/fixture_resets.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/world/g_entity.h"
#include "script/scr_string.h"

namespace {

constexpr const char* kMap = R"(
name maps/mp/side_trace.d3dbsp
world -512 -512 -128 512 512 512
material concrete 0x200000 1
material metal 0x500000 1
box -512 -512 -128 512 512 0 mat concrete
model -4 -64 0 4 64 128 mat metal
entity classname worldspawn
)";

class EntitySideTrace : public cmtest::MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    QzTest_FreshScriptStrings();
    Install(kMap);
    level = {};
    G_ResetEntityPool(0);
    G_InstallEntitySideCallbacks();
  }
  void TearDown() override {
    g_entitySideCallbacks[PMOVE_SIDE_SERVER] = EntitySideCallbacks{};
    G_ResetEntityPool(0);
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    MapFixture::TearDown();
    QzTest_FreshScriptStrings();
  }
};

TEST_F(EntitySideTrace, OptionByteZeroTracesThePassEntitysModelAlone) {
  gentity* mover = G_Spawn();
  mover->world.shape = WORLD_SHAPE_INLINE;
  mover->world.modelIndex = 1;
  const float origin[3] = {100, 0, 0};
  G_SetEntityOrigin(mover, origin);
  const Bounds box = cmtest::Box(2, 2, 2);
  struct Case {
    float point[3];
    bool startSolid;
  } cases[] = {
      {{100, 0, 64}, true},     // inside the mover's model where it stands
      {{0, 0, 64}, false},      // where the model would be without the entity's origin
      {{300, 0, -64}, false},   // inside the world's ground, which this trace does not see
  };
  const uint8_t options[3] = {1, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point[0]);
    TraceResult r;
    g_entitySideCallbacks[PMOVE_SIDE_SERVER].trace(&r, c.point, c.point, &box, G_EntityNumber(mover), -1, options);
    EXPECT_EQ(r.startSolid != 0, c.startSolid);
  }
}

}  // namespace
