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

// On the ramp, which rises half a unit for each unit toward -x, facing down it: the box rests
// against the slope's higher side, the origin takes the highest corner, and the ground normal
// (0.447, 0, 0.894) pitches the placement 26.57 degrees down; a least normal z above 0.894
// refuses it, and so does a box whose lower corner lies more than 20 below the box's height
// (radius plus box height on this slope).
TEST_F(GroundPlacement, OnASlopeTheHighestCornerAndTheGroundNormalPlaceIt) {
  const struct {
    const char* what;
    float values[6];
    int32_t result;
  } cases[] = {
      {"a slope steep enough for the least normal", {8, 4, 64, 20, 60, 0.85f}, 1},
      {"a least normal steeper than the slope", {8, 4, 64, 20, 60, 0.9f}, 0},
      {"a corner 22 below the box's height spreads too far", {12, 10, 64, 20, 60, 0.85f}, 0},
  };
  for (const auto& c : cases) {
    player_->world.origin[0] = -500.0f;
    player_->world.origin[1] = 0.0f;
    player_->world.origin[2] = 150.0f;
    g_clients[0].playerState.viewAngles[1] = 0.0f;
    float origin[3] = {}, angles[3] = {};
    EXPECT_EQ(G_PlayerGroundPlacementTest(player_, c.values, origin, angles), c.result) << c.what;
    if (!c.result) continue;
    EXPECT_NEAR(origin[0], -436.0f, 0.01f) << c.what;
    EXPECT_NEAR(origin[2], 122.0f, 0.25f) << c.what;  // the traces stop just short
    EXPECT_NEAR(angles[0], 26.565f, 0.05f) << c.what;
    EXPECT_NEAR(angles[2], 0.0f, 0.05f) << c.what;
  }
}

// Another player whose own point ahead lies within two radii of ours (our point is raised)
// takes the place; one farther off does not.
TEST_F(GroundPlacement, AnotherPlayersPlaceAheadTakesTheSpot) {
  gentity* other = &g_entities[1];
  other->isLive = 1;
  other->gameClient = &g_clients[1];
  other->entityState.entityNum = 1;
  other->world.number = 1;
  other->entityState.kind = ET_PLAYER;
  g_clients[1].playerState = PlayerState{};
  other->world.contents = 0x2000000;
  other->world.box.halfSize[0] = other->world.box.halfSize[1] = 15.0f;
  other->world.box.halfSize[2] = 35.0f;
  const float values[6] = {16, 16, 64, 20, 60, 0.7f};
  const struct {
    float y;
    int32_t result;
  } cases[] = {{10, 0}, {-24, 0}, {40, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.y);
    Math_Vec3Set(other->world.origin, 0.0f, c.y, 0.0f);
    Math_Vec3Set(other->world.box.midPoint, 0.0f, 0.0f, 35.0f);
    SV_LinkWorldEntity(&other->world);
    Stand(0, 0);
    float origin[3] = {}, angles[3] = {};
    EXPECT_EQ(G_PlayerGroundPlacementTest(player_, values, origin, angles), c.result);
    SV_UnlinkWorldEntity(&other->world);
  }
  other->gameClient = nullptr;
  other->isLive = 0;
}

}  // namespace
