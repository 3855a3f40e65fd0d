// The ground placement test of a player method: its six values and its answer on the level's
// floor, against its wall and with a ground normal it may not accept.
#include <cmath>

#include "game/shared/bg_events.h"
#include "vehicle_fixture.h"
#include "vehicles/veh_services.h"

namespace {

using vehtest::VehicleFixture;

class GroundPlacement : public VehicleFixture {
 protected:
  void SetUp() override {
    VehicleFixture::SetUp();
    player_ = &g_entities[0];
    player_->isLive = 1;
    player_->gameClient = &g_clients[0];
    player_->entityState.entityNum = 0;
    player_->entityState.kind = ET_PLAYER;
    g_clients[0].playerState = PlayerState{};
    g_clients[0].playerState.eyeHeight = 60.0f;
  }
  void TearDown() override {
    player_->gameClient = nullptr;
    player_->isLive = 0;
    VehicleFixture::TearDown();
  }
  void Stand(float x, float yaw) {
    player_->world.origin[0] = x;
    player_->world.origin[1] = 0.0f;
    player_->world.origin[2] = 0.0f;
    g_clients[0].playerState.viewAngles[1] = yaw;
  }
  gentity* player_ = nullptr;
};

TEST_F(GroundPlacement, TheSixValuesPlaceOnTheFloorAheadOrRefuse) {
  const struct {
    const char* what;
    float x, yaw;
    float values[6];  // radius, box height, ahead, raise, drop, least normal z
    int32_t result;
    float originX;
  } cases[] = {
      {"open floor ahead", 0, 0, {16, 16, 64, 20, 60, 0.7f}, 1, 64},
      {"open floor behind", 0, 180, {16, 16, 64, 20, 60, 0.7f}, 1, -64},
      {"without a drop the box only has to fit", 0, 0, {16, 16, 64, 20, 0, 0.7f}, 1, 64},
      {"inside the wall", 550, 0, {16, 16, 80, 20, 60, 0.7f}, 0, 0},
      {"a level floor is not level enough for more than up", 0, 0, {16, 16, 64, 20, 60, 1.01f}, 0, 0},
  };
  for (const auto& c : cases) {
    Stand(c.x, c.yaw);
    float origin[3] = {}, angles[3] = {};
    EXPECT_EQ(G_PlayerGroundPlacementTest(player_, c.values, origin, angles), c.result) << c.what;
    if (!c.result) continue;
    EXPECT_NEAR(origin[0], c.originX, 0.01f) << c.what;
    EXPECT_NEAR(origin[1], 0.0f, 0.01f) << c.what;
    EXPECT_NEAR(angles[0], 0.0f, 0.01f) << c.what;
    EXPECT_NEAR(angles[2], 0.0f, 0.01f) << c.what;
  }
}

}  // namespace
