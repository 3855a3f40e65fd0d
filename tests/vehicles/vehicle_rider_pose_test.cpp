// A player who drives a vehicle through his player state: the vehicle takes the pose of the
// state's vehicle fields (and is left alone when that pose has not changed), a goal that is
// passed or near is dropped with "goal_reached" to the scripts, and a vehicle that has lost its
// record lets the player go.
#include <string>
#include <vector>

#include "game/players/p_client_life.h"
#include "game/shared/bg_events.h"
#include "game/shared/vehicles/bg_vehicle.h"
#include "game/world/g_script_constants.h"
#include "script/vm_test_support.h"
#include "server/sv_world.h"
#include "vehicle_fixture.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_services.h"

namespace {

using vehtest::VehicleFixture;

// Entity slot 0 and client 0 are wired together by hand as a live player. A test names a vehicle
// in his state with Ride, writes a pose with SetMotion, and lets one G_ClientVehicleThink call
// carry that pose to the vehicle.
class RiderPose : public VehicleFixture {
 protected:
  void SetUp() override {
    VehicleFixture::SetUp();
    player_ = &g_entities[0];
    player_->isLive = 1;
    player_->gameClient = &g_clients[0];
    player_->entityState.entityNum = 0;
    player_->entityState.kind = ET_PLAYER;
    g_clients[0].playerState = PlayerState{};
    g_clients[0].playerState.entityNumber = 0;
    // The cleared state holds 0 here, which is a real entity number (the player's own), so "no
    // vehicle" and "no goal" have to be written out.
    g_clients[0].playerState.vehicleEnt = NoEntityNumber;
    g_clients[0].playerState.vehicleTargetEnt = NoEntityNumber;
  }
  void TearDown() override {
    // The player's ties are undone before the base fixture takes the entities down, because
    // g_entities and g_clients are globals that outlast the test.
    EntHandle_Set(&player_->ownerHandle, nullptr);
    player_->gameClient = nullptr;
    player_->isLive = 0;
    VehicleFixture::TearDown();
  }
  static PlayerState& State() { return g_clients[0].playerState; }
  // The player drives the vehicle through his state, as the player method sets it up.
  void Ride(gentity* vehicle) {
    // The tie has two halves: the state names the vehicle by number and the vehicle's owner handle
    // names the player. The player's own owner handle stays unset, unlike in a seat.
    State().vehicleEnt = G_EntityNumber(vehicle);
    EntHandle_Set(&vehicle->ownerHandle, player_);
  }
  // Writes the state only; the vehicle stays where it is until the next G_ClientVehicleThink.
  static void SetMotion(float x, float y, float z, float yaw, float vx, float vy, float vz) {
    PlayerState& ps = State();
    ps.vehicleOrigin[0] = x;
    ps.vehicleOrigin[1] = y;
    ps.vehicleOrigin[2] = z;
    ps.vehicleAngles[0] = 0.0f;
    ps.vehicleAngles[1] = yaw;
    ps.vehicleAngles[2] = 0.0f;
    ps.vehicleMove[0] = vx;
    ps.vehicleMove[1] = vy;
    ps.vehicleMove[2] = vz;
  }
  // A plain entity standing at the point, to be a goal.
  static gentity* Marker(float x, float y, float z) {
    // The entity has no vehicle record, so tests also use it as a vehicle whose record is gone.
    gentity* e = G_Spawn();
    const float p[3] = {x, y, z};
    G_SetEntityOrigin(e, p);
    return e;
  }
  gentity* player_ = nullptr;
};

TEST_F(RiderPose, TheVehicleTakesTheRidersPoseIntoEntityAndRecord) {
  gentity* heli = Spawn("heli", "defaultvehicle", 0, 0, 100);
  VehicleInstance* veh = heli->vehicleInstance;
  Ride(heli);
  // Each origin axis and the yaw differ from the spawn placement, so a component that was not
  // copied shows up.
  SetMotion(120, -40, 300, 75, 30, 0, -5);
  State().vehicleFlags = 0x5;
  G_ClientVehicleThink(player_);

  const float origin[3] = {120, -40, 300}, angles[3] = {0, 75, 0}, velocity[3] = {30, 0, -5};
  // The pose has to reach three places: the world placement, the bases of the entity's
  // trajectories, and the record. The velocity is checked in the record alone.
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(heli->world.origin[i], origin[i]) << i;
    EXPECT_FLOAT_EQ(heli->entityState.positionTrajectory.base[i], origin[i]) << i;
    EXPECT_FLOAT_EQ(heli->world.angles[i], angles[i]) << i;
    EXPECT_FLOAT_EQ(heli->entityState.angleTrajectory.base[i], angles[i]) << i;
    EXPECT_FLOAT_EQ(veh->origin[i], origin[i]) << i;
    EXPECT_FLOAT_EQ(veh->angles[i], angles[i]) << i;
    EXPECT_FLOAT_EQ(veh->velocity[i], velocity[i]) << i;
  }
  EXPECT_EQ(heli->entityState.positionTrajectory.type, 1);
  EXPECT_EQ(heli->entityState.angleTrajectory.type, 1);
  EXPECT_EQ(heli->entityState.typeWords[VEH_ES_FLAGS], 0x5);
  EXPECT_TRUE(heli->world.linked);
  EXPECT_EQ(State().vehicleEnt, G_EntityNumber(heli));
  EXPECT_EQ(EntHandle_Get(&heli->ownerHandle), player_);
}

TEST_F(RiderPose, AnUnchangedPoseIsNotPlacedAgain) {
  gentity* heli = Spawn("heli", "defaultvehicle", 0, 0, 100);
  Ride(heli);
  SetMotion(50, 60, 200, 10, 0, 0, 0);
  G_ClientVehicleThink(player_);
  ASSERT_TRUE(heli->world.linked);
  // Unlinked behind the placement's back: only a new placement links it again.
  SV_UnlinkWorldEntity(&heli->world);
  G_ClientVehicleThink(player_);
  EXPECT_FALSE(heli->world.linked);
  // One changed component is enough: the yaw goes from 10 to 11 while the origin stays the same.
  State().vehicleAngles[1] = 11.0f;
  G_ClientVehicleThink(player_);
  EXPECT_TRUE(heli->world.linked);
  EXPECT_FLOAT_EQ(heli->world.angles[1], 11.0f);
}

TEST_F(RiderPose, AfterTheRideTheVehicleGoesOnFromWhereTheRiderLeftIt) {
  gentity* jeep = Spawn("jeep", "veh_jeep", 0, 0, 0);
  Ride(jeep);
  SetMotion(300, 200, 0, 90, 0, 0, 0);
  G_ClientVehicleThink(player_);
  // The ride ends; the vehicle's own think places it from its record.
  State().vehicleEnt = NoEntityNumber;
  EntHandle_Set(&jeep->ownerHandle, nullptr);
  VEH_Think(jeep);
  // These values can only come from the record, so the ride must have written the pose there too.
  // Had it moved just the entity, the think would put the jeep back at its spawn point.
  EXPECT_FLOAT_EQ(jeep->world.origin[0], 300.0f);
  EXPECT_FLOAT_EQ(jeep->world.origin[1], 200.0f);
  EXPECT_FLOAT_EQ(jeep->world.angles[1], 90.0f);
}

TEST_F(RiderPose, OnlyAnEntitysOwnRecordTakesAPose) {
  gentity* plain = Marker(5, 5, 5);
  gentity* jeep = Spawn("jeep", "veh_jeep", 0, 0, 0);
  const float origin[3] = {100, 100, 100}, angles[3] = {0, 45, 0}, velocity[3] = {1, 2, 3};
  Vehicle_SetPoseFromPlayerState(plain, origin, angles, velocity);
  EXPECT_FLOAT_EQ(plain->world.origin[0], 5.0f);
  // A record that has moved on to another entity is not this entity's.
  plain->vehicleInstance = jeep->vehicleInstance;
  Vehicle_SetPoseFromPlayerState(plain, origin, angles, velocity);
  // The borrowed record is taken off again so that the jeep alone refers to it when the fixture is
  // torn down.
  plain->vehicleInstance = nullptr;
  EXPECT_FLOAT_EQ(plain->world.origin[0], 5.0f);
  // The refused call must leave the record alone as well as the entity: the jeep's still holds its
  // spawn origin.
  EXPECT_FLOAT_EQ(jeep->vehicleInstance->origin[0], 0.0f);
}

TEST_F(RiderPose, TheGoalIsReachedWhenPassedOrNear) {
  gentity* goal = Marker(1000, 0, 100);
  // The goal stands at (1000, 0, 100) and each case is at height 100, so the distance lies in the
  // plane. Nearer than 50 units counts as reached: x = 951 leaves 49 and passes, x = 950 leaves
  // exactly 50 and does not. Farther out, only the speed away from the goal decides, with a limit
  // between 2 and 2.3; flying across has no such speed.
  const struct {
    const char* what;
    float x, y, vx, vy;
    bool goal;
    bool reached;
  } cases[] = {
      {"far and flying to it", 0, 0, 200, 0, true, false},
      {"far and still", 0, 0, 0, 0, true, false},
      {"far and flying away fast", 0, 0, -200, 0, true, true},
      {"far and drifting away below the speed", 0, 0, -2, 0, true, false},
      {"far and drifting away just above it", 0, 0, -2.3f, 0, true, true},
      {"far and flying across it", 0, 0, 0, 200, true, false},
      {"49 units short", 951, 0, 0, 0, true, true},
      {"50 units short", 950, 0, 0, 0, true, false},
      {"within 50 units to the side", 1000, 30, 0, 0, true, true},
      {"no goal, though at its place", 1000, 0, 0, 0, false, false},
  };
  for (const auto& c : cases) {
    SetMotion(c.x, c.y, 100, 0, c.vx, c.vy, 0);
    State().vehicleTargetEnt = c.goal ? G_EntityNumber(goal) : NoEntityNumber;
    // The check reads the state alone: no vehicle is being ridden here.
    EXPECT_EQ(G_VehicleGoalReached(&State()), c.reached) << c.what;
  }
}

TEST_F(RiderPose, AVehicleWithoutARecordLetsItsRiderGo) {
  // The record was freed, and the slot may hold another entity since.
  const struct {
    const char* what;
    bool ownedByRider;
  } cases[] = {
      {"the freed vehicle still names the rider", true},
      {"another entity, owned by someone else, took the slot", false},
  };
  gentity* other = &g_entities[1];
  other->isLive = 1;
  other->entityState.entityNum = 1;
  for (const auto& c : cases) {
    gentity* slot = Marker(0, 0, 0);
    Ride(slot);
    // Ride has just made the player the owner, so this case replaces him.
    if (!c.ownedByRider) EntHandle_Set(&slot->ownerHandle, other);
    G_ClientVehicleThink(player_);
    EXPECT_EQ(State().vehicleEnt, NoEntityNumber) << c.what;
    // Letting go clears the owner handle only if it names this rider; another owner's claim on the
    // slot must survive.
    EXPECT_EQ(EntHandle_Get(&slot->ownerHandle), c.ownedByRider ? nullptr : other) << c.what;
    EntHandle_Set(&slot->ownerHandle, nullptr);
  }
  other->isLive = 0;
}

// A thread on the vehicle waits for "goal_reached" and records that it heard it.
constexpr const char* kGoalWatcher = R"(
function watch
  50
  83 "goal_reached"
  65
  133
  77
  83 "heard"
  27 1
  105
  52
)";

// Global because the builtin is a plain function without a context argument; SetUp empties it,
// since it outlives each test.
std::vector<std::string> g_heard;
void HeardBuiltin() { g_heard.emplace_back(Scr_ArgText(0)); }
void RegisterHeardBuiltin() { Scr_RegisterBuiltin(&HeardBuiltin, 0, 1); }

// Adds a running script system to the ride, so that a real script thread can wait on the vehicle.
class RiderGoalScript : public RiderPose {
 protected:
  void SetUp() override {
    RiderPose::SetUp();
    g_heard.clear();
    MT_ResetHints();
    Scr_InitSystem();
    Scr_CreateRootObjects();
    Scr_CreateClassMaps(SCR_CLASS_ENTITY);
    G_InitScriptConstants();
    programs_.Install();
    programs_.Add("goalwatch", kGoalWatcher);
    // Load hands back the functions by name; 0 means "watch" was not found, and the test stops
    // there.
    watch_ = programs_.Load("goalwatch", {"watch"}, &RegisterHeardBuiltin)["watch"];
    ASSERT_NE(watch_, 0u);
  }
  // The script side goes down first, while the entities its threads were started on still exist.
  void TearDown() override {
    Scr_FreeClassMaps(SCR_CLASS_ENTITY);
    Scr_ShutdownRuntime();
    Scr_FreeScripts();
    Scr_ShutdownSystem();
    programs_.Uninstall();
    RiderPose::TearDown();
  }
  ScriptPrograms programs_;
  uint32_t watch_ = 0;
};

TEST_F(RiderGoalScript, AScriptWaitingOnTheVehicleHearsTheGoalOnce) {
  gentity* heli = Spawn("heli", "defaultvehicle", 0, 0, 100);
  gentity* goal = Marker(500, 0, 100);
  Ride(heli);
  // The thread must already be waiting when the goal is reached, as a notify is not kept for later
  // listeners. Releasing the returned id does not end the thread.
  Scr_ReleaseThread(Scr_StartEntityThread(G_EntityNumber(heli), SCR_CLASS_ENTITY, watch_, 0));
  State().vehicleTargetEnt = G_EntityNumber(goal);

  SetMotion(0, 0, 100, 0, 100, 0, 0);  // on its way
  G_ClientVehicleThink(player_);
  // Gives a woken thread its turn, so an empty list means that no notify was sent.
  Scr_RunFrameWaits();
  EXPECT_TRUE(g_heard.empty());
  EXPECT_EQ(State().vehicleTargetEnt, G_EntityNumber(goal));

  // 20 units short of the goal and still flying towards it, so nearness decides and not passing.
  SetMotion(480, 0, 100, 0, 100, 0, 0);  // there
  G_ClientVehicleThink(player_);
  Scr_RunFrameWaits();
  EXPECT_EQ(g_heard, std::vector<std::string>{"heard"});
  EXPECT_EQ(State().vehicleTargetEnt, NoEntityNumber);
  // The notify must leave nothing behind on the script stack.
  EXPECT_EQ(Scr_GetStackDepth(), 0);

  // A new watcher hears nothing more: the goal is gone.
  Scr_ReleaseThread(Scr_StartEntityThread(G_EntityNumber(heli), SCR_CLASS_ENTITY, watch_, 0));
  // Pose and distance are unchanged, so only the dropped target number keeps the notify from being
  // sent again.
  G_ClientVehicleThink(player_);
  Scr_RunFrameWaits();
  EXPECT_EQ(g_heard.size(), 1u);
}

}  // namespace
