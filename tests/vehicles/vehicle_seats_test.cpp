// Entering and leaving the seat, the refusals, and the use callback's quiet refusals.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/bots/agent.h"
#include "common/error_trap.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_events.h"
#include "game/players/p_client_life.h"
#include "game/world/g_use.h"
#include "script/scr_vm.h"
#include "script/script.h"
#include "vehicle_fixture.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_seats.h"
#include "vehicles/veh_services.h"

namespace {

using VehicleSeats = vehtest::VehiclePlayersFixture;

TEST_F(VehicleSeats, EnteringSeatsTheDriverAndLeavingPutsHimAtTheExitTag) {
  gentity* jeep = Spawn("jeep", "veh_jeep", 100, 0, 0);
  VehicleInstance* veh = jeep->vehicleInstance;
  gentity* p = Player(0);
  VEH_Use(jeep, p, p);
  EXPECT_EQ(EntHandle_Get(&jeep->ownerHandle), p);
  EXPECT_EQ(EntHandle_Get(&p->ownerHandle), jeep);
  EXPECT_NE(State(0).entityFlags & 0x200000u, 0u);
  EXPECT_NE(jeep->entityState.stateFlags & 0x200000u, 0u);
  EXPECT_EQ(State(0).useEnt, G_EntityNumber(jeep));
  EXPECT_EQ(veh->moveMode, VEH_MOVE_PLAYER);  // an idle vehicle becomes driven
  EXPECT_EQ(NotifyNames(), std::vector<std::string>{"vehicle_mount"});

  Client(0).frame.linkViewFraction = 1.0f;  // as a script link left it
  VEH_Use(jeep, p, p);
  EXPECT_FALSE(EntHandle_IsSet(&jeep->ownerHandle));
  EXPECT_FALSE(EntHandle_IsSet(&p->ownerHandle));
  EXPECT_EQ(State(0).entityFlags & 0x200000u, 0u);
  EXPECT_EQ(State(0).useEnt, NoEntityNumber);
  EXPECT_EQ(Client(0).frame.linkViewFraction, 0.0f);
  EXPECT_EQ(veh->moveMode, VEH_MOVE_IDLE);
  // tag_detach lies at (0, 70, 10) in the vehicle's frame.
  EXPECT_NEAR(p->world.origin[0], 100.0f, 0.01f);
  EXPECT_NEAR(p->world.origin[1], 70.0f, 0.01f);
  EXPECT_EQ(NotifyNames(), (std::vector<std::string>{"vehicle_mount", "vehicle_dismount"}));
}

// A seated driver presses use to get out: the press itself uses the vehicle, with no use target
// and no hold.
TEST_F(VehicleSeats, ASeatedDriversUsePressLeavesTheVehicle) {
  Scr_InitVariables();
  Scr_InitSystem();
  Scr_CreateRootObjects();
  ASSERT_TRUE(Scr_IsRunning());
  gentity* jeep = Spawn("jeep", "veh_jeep", 100, 0, 0);
  gentity* p = Player(0);
  VEH_Use(jeep, p, p);
  ASSERT_EQ(EntHandle_Get(&jeep->ownerHandle), p);
  ClientFrameState& f = p->gameClient->frame;
  f.previousButtons = 0;
  f.heldButtons = f.newButtons = BUTTON_USE_RELOAD;
  G_PlayerUseThink(p);
  EXPECT_FALSE(EntHandle_IsSet(&jeep->ownerHandle));
  EXPECT_FALSE(EntHandle_IsSet(&p->ownerHandle));
  EXPECT_EQ(State(0).entityFlags & 0x200000u, 0u);
  // The press was the vehicle's, not a reload's.
  EXPECT_EQ(State(0).weaponModeBits & 1u, 0u);
  Scr_ShutdownRuntime();
  Scr_ShutdownSystem();
  Scr_InitVariables();
}

TEST_F(VehicleSeats, AVehicleDrivenByScriptKeepsItsMoveMode) {
  gentity* jeep = Spawn("jeep", "veh_jeep");
  jeep->vehicleInstance->moveMode = VEH_MOVE_PATH_CONSTRAINED;
  VEH_LinkPlayer(jeep, Player(0));
  EXPECT_EQ(jeep->vehicleInstance->moveMode, VEH_MOVE_PATH_CONSTRAINED);
}

TEST_F(VehicleSeats, TheUseKeyRefusesQuietlyWhereTheScriptLinkRaises) {
  gentity* jeep = Spawn("jeep", "veh_jeep");
  VEH_Use(jeep, Player(0), Player(0));
  ASSERT_EQ(EntHandle_Get(&jeep->ownerHandle), Player(0));
  // A second player: no seat, no error, the driver stays.
  VEH_Use(jeep, Player(1), Player(1));
  EXPECT_EQ(EntHandle_Get(&jeep->ownerHandle), Player(0));
  EXPECT_FALSE(EntHandle_IsSet(&Player(1)->ownerHandle));
  EXPECT_FALSE(Com_IsErrorActive());
  // A player forbidden to enter.
  gentity* other = Spawn("jeep", "veh_jeep", 400, 0, 0);
  State(1).controlFlags |= 0x800;
  VEH_Use(other, Player(1), Player(1));
  EXPECT_FALSE(EntHandle_IsSet(&other->ownerHandle));
  State(1).controlFlags = 0;
  // The direct link names what stands in the way.
  struct Case {
    gentity* vehicle;
    gentity* player;
    const char* message;
  };
  const Case cases[] = {
      {jeep, Player(1), ERR_LITERAL "VEH_LinkCommonChecks: Vehicle already has an owner\n"},
      {other, Player(0), ERR_LITERAL "VEH_LinkCommonChecks: Player is already using a vehicle\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_FALSE(Com_RunWithRecovery([&] { VEH_LinkPlayer(c.vehicle, c.player); }));
    EXPECT_STREQ(Com_GetErrorMessage(), c.message);
    Com_ResetErrorStateForTest();
  }
}

TEST_F(VehicleSeats, UseHintsAreOfferedOnlyForAFreeStandingUsableVehicle) {
  gentity* jeep = Spawn("jeep", "veh_jeep");
  gentity* locked = Spawn("jeep", "veh_jeep", 400, 0, 0, 0);
  EXPECT_TRUE(VEH_CanPlayerUse(jeep, Player(0)));
  EXPECT_FALSE(VEH_CanPlayerUse(locked, Player(0)));  // not usable: spawn flag 1 clear
  jeep->vehicleInstance->speed = 2.0f;
  EXPECT_FALSE(VEH_CanPlayerUse(jeep, Player(0)));
  jeep->vehicleInstance->speed = 0.0f;
  jeep->health = 0;
  EXPECT_FALSE(VEH_CanPlayerUse(jeep, Player(0)));
}

TEST_F(VehicleSeats, ASeatKeepsTheRidersOwnViewOnlyWhenTheViewFollowsItOnNoAxis) {
  gentity* jeep = Spawn("jeep", "veh_jeep");
  VehicleDef* def = VEH_GetDefByIndex(jeep->vehicleInstance->defIndex);
  ASSERT_NE(def, nullptr);
  float saved[3];
  std::memcpy(saved, def->viewFollowScale, sizeof(saved));
  struct Case {
    float follow[3];
    bool keeps;
  } cases[] = {{{0, 0, 0}, true}, {{0, 0.5f, 0}, false}, {{1, 0, 0}, false}, {{0, 0, 0.1f}, false}};
  for (const Case& c : cases) {
    std::memcpy(def->viewFollowScale, c.follow, sizeof(c.follow));
    EXPECT_EQ(VEH_SeatKeepsRiderView(jeep), c.keeps) << c.follow[0] << " " << c.follow[1] << " " << c.follow[2];
  }
  // Only helicopters and vehicles have seats with a view of their own.
  std::memset(def->viewFollowScale, 0, sizeof(def->viewFollowScale));
  const int32_t kind = jeep->entityState.kind;
  jeep->entityState.kind = ET_SCRIPTMOVER;
  EXPECT_FALSE(VEH_SeatKeepsRiderView(jeep));
  jeep->entityState.kind = kind;
  EXPECT_FALSE(VEH_SeatKeepsRiderView(Player(0)));
  std::memcpy(def->viewFollowScale, saved, sizeof(saved));
}

// The think hands the vehicle's velocity to its seated driver, unless a script link holds him.
TEST_F(VehicleSeats, TheThinkGivesTheDriverTheVehiclesVelocity) {
  gentity* jeep = Spawn("jeep", "veh_jeep");
  VEH_LinkPlayer(jeep, Player(0));
  const struct {
    const char* what;
    uint32_t control;
    float expectedX;
  } cases[] = {{"seated", 0, 120.0f}, {"held by a script link", 0x4, 0.0f}};
  for (const auto& c : cases) {
    Math_Vec3Set(State(0).velocity, 0, 0, 0);
    Client(0).frame.controlFlags = c.control;
    Math_Vec3Set(jeep->vehicleInstance->velocity, 120, 0, 0);
    VEH_Think(jeep);
    EXPECT_FLOAT_EQ(State(0).velocity[0], c.expectedX) << c.what;
  }
  Client(0).frame.controlFlags = 0;
  VEH_UnlinkPlayerFrom(jeep, Player(0));
  // An agent at the wheel gets it too.
  gentity* bot = &g_entities[ENTITY_FIRST_AGENT];
  auto agent = std::make_unique<Agent>();
  bot->isLive = 1;
  bot->agentRec = agent.get();
  bot->entityState.entityNum = ENTITY_FIRST_AGENT;
  EntHandle_Set(&jeep->ownerHandle, bot);
  VEH_Think(jeep);
  EXPECT_FLOAT_EQ(agent->ps.velocity[0], 120.0f);
  EntHandle_Set(&jeep->ownerHandle, nullptr);
  bot->agentRec = nullptr;
  bot->isLive = 0;
}

TEST_F(VehicleSeats, ADeadDriverIsUnseatedByTheFramePass) {
  gentity* jeep = Spawn("jeep", "veh_jeep");
  VEH_LinkPlayer(jeep, Player(0));
  Player(0)->health = 0;
  VEH_RunFrame();
  EXPECT_FALSE(EntHandle_IsSet(&jeep->ownerHandle));
  EXPECT_EQ(State(0).entityFlags & 0x200000u, 0u);
}

}  // namespace
