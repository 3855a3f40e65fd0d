// Drone following: the route over a small path-node graph with a ladder pair, the direct line
// to a near visible player, and the hold point that avoids a wall.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai_nav/path_data_builder.h"
#include "common/fixture_resets.h"
#include "database/assets/world.h"
#include "game/world/g_glass.h"
#include "vehicle_fixture.h"
#include "vehicles/veh_drone.h"
#include "vehicles/veh_heli.h"

namespace vehtest {
namespace {

bool NothingBlocks(const float*, const float*, const Bounds*, int32_t) { return false; }

class VehicleDrone : public VehicleFixture {
 protected:
  void SetUp() override {
    VehicleFixture::SetUp();
    // The hold's wander draws from the game's generator: every test starts it afresh.
    QzTest_RestartGameRandom();
    PathNode_SetTraceFunction(NothingBlocks);
    player_ = &g_entities[0];
    player_->isLive = 1;
    player_->health = 100;
    player_->gameClient = &g_clients[0];
    player_->entityState.entityNum = 0;
    g_clients[0].playerState = PlayerState{};
  }
  void TearDown() override {
    PathNode_LevelShutdown();
    PathNode_SetTraceFunction(nullptr);
    player_->gameClient = nullptr;
    player_->isLive = 0;
    QzTest_RestartGameRandom();
    VehicleFixture::TearDown();
  }
  VehicleInstance* SpawnDrone(float x, float y, float z) {
    gentity* ent = G_Spawn();
    const float origin[3] = {x, y, z};
    G_SetEntityOrigin(ent, origin);
    VEH_SpawnHelicopter(ent, nullptr, "heli", "defaultvehicle");
    VehicleInstance* veh = ent->vehicleInstance;
    veh->moveMode = VEH_MOVE_GOAL;
    veh->scriptSpeed = 300.0f;
    veh->scriptAccel = 200.0f;
    veh->scriptDecel = 100.0f;
    VEH_HeliSyncFromVehicle(veh);
    return veh;
  }
  void PlacePlayer(float x, float y, float z, float yaw = 0.0f) {
    const float p[3] = {x, y, z}, a[3] = {0, yaw, 0};
    Math_Vec3Copy(p, g_clients[0].playerState.position);
    G_SetEntityOrigin(player_, p);
    G_SetEntityAngles(player_, a);
  }
  gentity* player_ = nullptr;
};

TEST_F(VehicleDrone, TheRouteSkipsTheNearFirstNodeAndClimbsTheLadderStraightUp) {
  PathDataBuilder graph(R"(
    node 1 0 0 0
    node 1 200 0 0 animscript=ladder_up
    node 18 250 0 200
    node 1 400 0 200
    link2 0 1
    link2 1 2
    link2 2 3
  )");
  graph.StartLevel();
  VehicleInstance* veh = SpawnDrone(0, 0, 300);
  PlacePlayer(400, 0, 200);
  const float offset[3] = {0, 0, 50};
  ASSERT_TRUE(VEH_DroneFollowPlayer(veh, player_, offset));
  const DroneRouteState* r = VEH_DroneState(veh);
  ASSERT_EQ(r->dronePathCount, 3);
  const float expected[3][3] = {{200, 0, 0}, {200, 0, 200}, {400, 0, 200}};
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(r->dronePath[i][k], expected[i][k]) << i << " " << k;
  EXPECT_EQ(r->dronePathIndex, 0);
  EXPECT_EQ(veh->heli.state, HELI_GOAL_MOVING);
  EXPECT_EQ(veh->droneFollow, 1);
}

TEST_F(VehicleDrone, ARouteTakesALadderTraversalAndReleasesItsPathUse) {
  // The way up is only the ladder from node 1 to node 2.
  PathDataBuilder graph(R"(
    node 1 0 0 0
    node 17 200 0 0 target=ladder animscript=ladder_up
    node 18 250 0 200 targetname=ladder
    node 1 400 0 200
    link2 0 1
    link 1 2
    link2 2 3
  )");
  graph.StartLevel();
  VehicleInstance* veh = SpawnDrone(0, 0, 300);
  PlacePlayer(400, 0, 200);
  const float offset[3] = {0, 0, 50};
  ASSERT_TRUE(VEH_DroneFollowPlayer(veh, player_, offset));
  const DroneRouteState* r = VEH_DroneState(veh);
  ASSERT_EQ(r->dronePathCount, 3);
  EXPECT_FLOAT_EQ(r->dronePath[1][0], 200.0f);
  EXPECT_FLOAT_EQ(r->dronePath[1][2], 200.0f);
  EXPECT_EQ(graph.Node(1)->pathUseCount, 0);
}

TEST_F(VehicleDrone, WithoutARouteAFarPlayerLeavesTheDroneHolding) {
  VehicleInstance* veh = SpawnDrone(0, 0, 300);
  PlacePlayer(-1500, 0, 0);
  const float offset[3] = {0, 0, 50};
  EXPECT_FALSE(VEH_DroneFollowPlayer(veh, player_, offset));
  EXPECT_EQ(VEH_DroneState(veh)->dronePathIndex, DRONE_MAX_PATH);
  for (int32_t i = 0; i < 20; ++i) VEH_HeliGoalFrame(veh);
  EXPECT_EQ(VEH_DroneState(veh)->droneNav, DRONE_NAV_NONE);
  EXPECT_LT(Math_Vec3Distance(veh->origin, veh->prevOrigin), 5.0f);
}

TEST_F(VehicleDrone, ANearVisiblePlayerIsApproachedOnAStraightLine) {
  VehicleInstance* veh = SpawnDrone(0, 0, 300);
  PlacePlayer(200, 0, 0);
  const float offset[3] = {0, 0, 50};
  VEH_DroneFollowPlayer(veh, player_, offset);
  VEH_HeliGoalFrame(veh);
  const DroneRouteState* r = VEH_DroneState(veh);
  EXPECT_EQ(r->droneNav, DRONE_NAV_DIRECT);
  EXPECT_FLOAT_EQ(r->droneDirectPoint[0], 200.0f);
  EXPECT_FLOAT_EQ(r->droneDirectPoint[2], 50.0f);
  for (int32_t i = 0; i < 200 && veh->heli.state != HELI_GOAL_REACHED; ++i) VEH_HeliGoalFrame(veh);
  EXPECT_EQ(veh->heli.state, HELI_GOAL_REACHED);
  EXPECT_LT(Math_Vec3Distance(veh->origin, r->droneDirectPoint), 30.0f);
}

TEST_F(VehicleDrone, AShortcutAboveTheNextWaypointRemembersTheClearSpotAndLiftsTheLegOverABlockedWay) {
  // The player is beyond the wall at x = 600, too far for a direct line.
  PlacePlayer(900, 0, 0);
  VehicleInstance* veh = SpawnDrone(400, 0, 100);
  const float offset[3] = {0, 0, 50};
  VEH_DroneFollowPlayer(veh, player_, offset);
  DroneRouteState* r = VEH_DroneState(veh);
  // On a route toward waypoint 0; waypoint 1 lies behind the wall.
  const float waypoints[2][3] = {{550, 0, 20}, {800, 0, 20}};
  std::memcpy(r->dronePath, waypoints, sizeof(waypoints));
  r->dronePathCount = 2;
  r->dronePathIndex = 0;
  r->droneNav = DRONE_NAV_ROUTE;
  Math_Vec3Set(r->droneRoute[0], 450, 0, 100);
  r->droneRouteCount = 1;
  r->droneRouteIndex = 0;
  r->droneRecheckFrames = 0;
  Math_Vec3Set(r->droneLastClear, 0, 0, 500);

  VEH_HeliGoalFrame(veh);
  // The point 50 above waypoint 0 is in sight: the route becomes that one leg.
  EXPECT_EQ(r->dronePathIndex, 1);
  EXPECT_EQ(r->droneRouteCount, 1);
  EXPECT_EQ(r->droneRouteFinal, 1);
  EXPECT_FLOAT_EQ(r->droneLastClear[0], 400.0f);
  EXPECT_FLOAT_EQ(r->droneLastClear[2], 100.0f);
  // The level way from it to waypoint 1 runs into the wall, so the leg rises to 60 above
  // waypoint 0.
  EXPECT_FLOAT_EQ(r->droneRoute[0][0], 550.0f);
  EXPECT_FLOAT_EQ(r->droneRoute[0][2], 80.0f);
}

TEST_F(VehicleDrone, FlyingThroughAWindowShattersItsGlass) {
  std::string text = kMap;
  text.replace(text.find("entity classname worldspawn"), std::string::npos,
               "material glass 0x900000 0x10\nbox 300 -200 0 304 200 400 mat glass glass 1\n"
               "entity classname worldspawn\n");
  CmsMap map;
  std::string error;
  ASSERT_TRUE(CMS_BuildFromText(text, &map, &error)) << error;
  image_.reset();
  image_ = CMS_InstallImage(map);
  std::vector<GlassPieceState> states(1);
  GlassData data{};
  data.pieceStates = states.data();
  data.pieceCount = 1;
  G_LoadGlassData("drone_glass", &data);

  VehicleInstance* veh = SpawnDrone(280, 0, 100);
  Math_Vec3Set(veh->heli.velocity, 600, 0, 0);
  veh->heli.speed = 600.0f;
  veh->heli.maxSpeed = 600.0f;
  const float point[3] = {400, 0, 100};
  VEH_DroneMoveStep(veh, point, false, 12.0f);
  EXPECT_GT(veh->heli.origin[0], 304.0f);
  EXPECT_GE(G_GlassPieceState(0), GLASS_DESTROYED);
  G_FreeGlass();
}

TEST_F(VehicleDrone, TheHoldPointTakesTheSideAwayFromAWall) {
  // The player faces +y beside the wall at x = 600: the right-hand hold point lies in it.
  PlacePlayer(550, 0, 0, 90.0f);
  VehicleInstance* veh = SpawnDrone(480, -50, 60);
  const float offset[3] = {100, 50, 60};
  VEH_DroneFollowPlayer(veh, player_, offset);
  veh->heli.state = HELI_GOAL_REACHED;
  float largestX = 0.0f, meanX = 0.0f, meanY = 0.0f;
  for (int32_t i = 0; i < 400; ++i) {
    VEH_HeliGoalFrame(veh);
    largestX = std::fmax(largestX, veh->origin[0]);
    if (i >= 100) {
      meanX += veh->origin[0] / 300.0f;
      meanY += veh->origin[1] / 300.0f;
    }
  }
  // It sways around the left-hand point (450, -50) at hover speed.
  EXPECT_NEAR(meanX, 450.0f, 6.0f);
  EXPECT_NEAR(meanY, -50.0f, 4.0f);
  EXPECT_LT(largestX, 500.0f);
  EXPECT_EQ(veh->heli.state, HELI_GOAL_REACHED);
  EXPECT_EQ(veh->heli.droneLost, 0);
}

TEST_F(VehicleDrone, ADeadTargetLeavesTheDroneHoldingInPlace) {
  PlacePlayer(100, 0, 0);
  VehicleInstance* veh = SpawnDrone(0, 0, 100);
  const float offset[3] = {0, 0, 50};
  VEH_DroneFollowPlayer(veh, player_, offset);
  veh->heli.state = HELI_GOAL_REACHED;
  player_->health = 0;
  const float start[3] = {veh->origin[0], veh->origin[1], veh->origin[2]};
  for (int32_t i = 0; i < 100; ++i) VEH_HeliGoalFrame(veh);
  EXPECT_EQ(veh->heli.droneLost, 1);
  // Only the small wander moves it.
  EXPECT_LT(Math_Vec3Distance(veh->origin, start), 30.0f);
}

// The braking need is (f - 20)^2 / (2 |dh|) x 0.05 for a horizontal speed f and a horizontal
// way dh; it is taken off the speed when it exceeds 1.3 x the change the step makes anyway
// plus 1. Forced in hold mode, for direct flight and near a route's end; otherwise only
// within 24 units and from 20 u/s.
TEST_F(VehicleDrone, TheMoveStepBrakesHorizontallyToStopAtItsPoint) {
  struct Case {
    const char* what;
    bool hold;
    int32_t nav;
    uint8_t final;
    int32_t waypointsLeft;
    int32_t stopAtGoal;
    float d[3], v[3], dv[3];
    float expected[3];
  };
  const Case cases[] = {
      // 80^2 / 20 x 0.05 = 16 of 100.
      {"hold, 10 away", true, DRONE_NAV_NONE, 0, 0, 1, {10, 0, 5}, {100, 0, 0}, {0, 0, 3}, {-16, 0, 3}},
      // 80^2 / 200 x 0.05 = 1.6 > 1.
      {"hold, 100 away", true, DRONE_NAV_NONE, 0, 0, 1, {0, 100, 0}, {0, 100, 0}, {0, 0, 0}, {0, -1.6f, 0}},
      // The step slows by 10 anyway: 1.6 is not above 1.3 x 10 + 1.
      {"already slowing", true, DRONE_NAV_NONE, 0, 0, 1, {100, 0, 0}, {100, 0, 0}, {-10, 0, 0}, {-10, 0, 0}},
      // 16 of 100 at 10 away, but the step slows by 12: 16 is not above 1.3 x 12 + 1 = 16.6.
      {"slowing nearly enough", true, DRONE_NAV_NONE, 0, 0, 1, {10, 0, 0}, {100, 0, 0}, {-12, 0, 0}, {-12, 0, 0}},
      {"slow already", true, DRONE_NAV_NONE, 0, 0, 1, {10, 0, 0}, {19, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {"at the point", true, DRONE_NAV_NONE, 0, 0, 1, {0.5f, 0, 0}, {100, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {"no stop at goal", true, DRONE_NAV_NONE, 0, 0, 0, {10, 0, 0}, {100, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {"direct flight far", false, DRONE_NAV_DIRECT, 0, 0, 1, {0, 100, 0}, {0, 100, 0}, {0, 0, 0}, {0, -1.6f, 0}},
      {"route not final", false, DRONE_NAV_ROUTE, 0, 9, 1, {0, 100, 0}, {0, 100, 0}, {0, 0, 0}, {0, -1.6f, 0}},
      {"route near its end", false, DRONE_NAV_ROUTE, 1, 2, 1, {0, 100, 0}, {0, 100, 0}, {0, 0, 0}, {0, -1.6f, 0}},
      // A final route with waypoints to go brakes only close to its point.
      {"final route far", false, DRONE_NAV_ROUTE, 1, 3, 1, {0, 100, 0}, {0, 100, 0}, {0, 0, 0}, {0, 0, 0}},
      {"final route near", false, DRONE_NAV_ROUTE, 1, 3, 1, {10, 0, 0}, {100, 0, 0}, {0, 0, 0}, {-16, 0, 0}},
      // 80^2 / 48 x 0.05 = 6.667 at 24 units, the last that counts as near; 25 is not.
      {"final route 24 away", false, DRONE_NAV_ROUTE, 1, 3, 1, {24, 0, 0}, {100, 0, 0}, {0, 0, 0}, {-6.6667f, 0, 0}},
      {"final route 25 away", false, DRONE_NAV_ROUTE, 1, 3, 1, {25, 0, 0}, {100, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {"final route near, slow", false, DRONE_NAV_ROUTE, 1, 3, 1, {10, 0, 0}, {15, 0, 0}, {0, 0, 0}, {0, 0, 0}},
  };
  VehicleInstance* veh = SpawnDrone(0, 0, 300);
  DroneRouteState* r = VEH_DroneState(veh);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    veh->heli.stopAtGoal = c.stopAtGoal;
    r->droneNav = c.nav;
    r->droneRouteFinal = c.final;
    r->dronePathCount = 10;
    r->dronePathIndex = 10 - c.waypointsLeft;
    Math_Vec3Copy(c.v, veh->heli.velocity);
    float dv[3];
    Math_Vec3Copy(c.dv, dv);
    VEH_DroneBrake(veh, c.d, c.hold, dv);
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(dv[i], c.expected[i], 1e-3f) << i;
  }
}

// The redirect keeps the speed s: the horizontal velocity becomes 0.4 of itself and 0.6 of s
// toward the point, the vertical 0.6 of itself and 0.4 of s toward it.
TEST_F(VehicleDrone, ARedirectBendsTheVelocityTowardTheNewPoint) {
  VehicleInstance* veh = SpawnDrone(0, 0, 300);
  Math_Vec3Set(veh->heli.velocity, 30, 0, 40);  // s = 50
  const float point[3] = {0, 300, 300};       // straight along +y
  VEH_DroneRedirect(veh, point);
  EXPECT_NEAR(veh->heli.velocity[0], 12.0f, 1e-3f);
  EXPECT_NEAR(veh->heli.velocity[1], 30.0f, 1e-3f);
  EXPECT_NEAR(veh->heli.velocity[2], 24.0f, 1e-3f);
}

// With a hover radius of 30 a holding drone plans anew only for a player more than 90 units
// away horizontally (height does not count).
TEST_F(VehicleDrone, AHoldingDroneReplansOnlyBeyondThreeHoverRadii) {
  PathDataBuilder graph(R"(
    node 1 0 0 0
    node 1 200 0 0
    node 1 400 0 0
    link2 0 1
    link2 1 2
  )");
  graph.StartLevel();
  struct Case {
    float playerX, playerZ;
    int32_t state;
  };
  // Standing just above the ground, as a player does.
  const Case cases[] = {{80, 1, HELI_GOAL_REACHED}, {89, 300, HELI_GOAL_REACHED}, {95, 1, HELI_GOAL_MOVING}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.playerX);
    // Between the graph's first two nodes: a new plan runs from the one to the other.
    VehicleInstance* veh = SpawnDrone(55, 0, 60);
    PlacePlayer(55, 0, 0);
    const float offset[3] = {0, 0, 50};
    VEH_DroneFollowPlayer(veh, player_, offset);
    veh->heli.state = HELI_GOAL_REACHED;
    veh->heli.hoverRadius = 30.0f;
    PlacePlayer(55 + c.playerX, 0, c.playerZ);
    VEH_DroneHold(veh);
    EXPECT_EQ(veh->heli.state, c.state);
  }
}

}  // namespace
}  // namespace vehtest
