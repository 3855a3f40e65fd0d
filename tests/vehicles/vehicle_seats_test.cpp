// Entering and leaving the seat, the refusals, and the use callback's quiet refusals.
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/bots/agent.h"
#include "common/error_trap.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_events.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/players/p_client_life.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_tag_link.h"
#include "game/world/g_use.h"
#include "script/scr_vm.h"
#include "script/script.h"
#include "vehicle_fixture.h"
#include "vehicles/veh_dvars.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_heli.h"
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

// Entering by type: a wheeled vehicle's or a helicopter's rider is moved onto the seat tag
// (0, 10, 40 in the vehicle's frame); a boat's keeps his place and looks straight along the
// seat; either way a turret aimed at him lets go and his view is centred on the seat's yaw.
TEST_F(VehicleSeats, TheTypeDecidesWhetherTheRiderIsMovedOrHisViewReset) {
  const struct {
    const char* def;
    bool moved;
  } cases[] = {{"jeep", true}, {"heli", true}, {"boat", false}};
  float x = -600.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.def);
    gentity* vehicle = Spawn(c.def, "veh_jeep", x += 300.0f, 50, 0);
    vehicle->world.angles[1] = 90.0f;
    VEH_SetEntityPlacement(vehicle, vehicle->world.origin, vehicle->world.angles);
    G_InitEntityModel(vehicle, true);
    VehicleInstance* veh = vehicle->vehicleInstance;
    veh->targetActive = 1;
    veh->targetEnt = 0;
    gentity* p = Player(0);
    Math_Vec3Set(p->world.origin, 0.0f, -300.0f, 0.0f);
    State(0).position[0] = 0.0f;
    State(0).position[1] = -300.0f;
    State(0).position[2] = 0.0f;
    Math_Vec3Set(State(0).viewAngles, 10.0f, 45.0f, 5.0f);
    VEH_Use(vehicle, p, p);
    ASSERT_EQ(EntHandle_Get(&vehicle->ownerHandle), p);
    if (c.moved) {
      // Turned 90 degrees: the seat's 10 to the left lies at -10 along x.
      EXPECT_NEAR(State(0).position[0], x - 10.0f, 0.01f);
      EXPECT_NEAR(State(0).position[1], 50.0f, 0.01f);
      EXPECT_NEAR(State(0).position[2], 41.0f, 0.01f);  // a moved player stands 1 above the point
    } else {
      EXPECT_NEAR(State(0).viewAngles[0], 0.0f, 0.01f);
      EXPECT_NEAR(State(0).viewAngles[1], 0.0f, 0.01f);
      EXPECT_NEAR(State(0).viewAngles[2], 0.0f, 0.01f);
    }
    EXPECT_EQ(veh->targetActive, 0);
    EXPECT_EQ(veh->targetEnt, NoEntityNumber);
    EXPECT_NEAR(State(0).viewLimitCenter[1], 90.0f, 0.01f);
    VEH_Use(vehicle, p, p);
    ASSERT_FALSE(EntHandle_IsSet(&vehicle->ownerHandle));
  }
}

// Leaving a helicopter whose model has no exit tag puts the rider on top of its move box: the
// box is a cube of half size 50 about the origin.
TEST_F(VehicleSeats, LeavingWithoutAnExitTagPutsTheRiderOnTopOfTheMoveBox) {
  vehtest::ResetVehicleDvars();
  VEH_DefineDvars();
  gentity* heli = G_Spawn();
  const float origin[3] = {200.0f, -100.0f, 300.0f};
  G_SetEntityOrigin(heli, origin);
  VEH_SpawnHelicopter(heli, nullptr, "heli", "veh_nodetach");
  ASSERT_LT(heli->vehicleInstance->tagBones[VEH_SLOT_DETACH], 0);
  gentity* p = Player(0);
  VEH_Use(heli, p, p);
  ASSERT_EQ(EntHandle_Get(&heli->ownerHandle), p);
  Math_Vec3Set(State(0).viewAngles, 12.0f, 33.0f, 7.0f);
  VEH_Use(heli, p, p);
  EXPECT_NEAR(State(0).position[0], 200.0f, 0.01f);
  EXPECT_NEAR(State(0).position[1], -100.0f, 0.01f);
  EXPECT_NEAR(State(0).position[2], 351.0f, 0.01f);  // 1 above the point, as every move of a player
  EXPECT_NEAR(State(0).viewAngles[0], 12.0f, 0.01f);
  EXPECT_NEAR(State(0).viewAngles[1], 33.0f, 0.01f);
  EXPECT_NEAR(State(0).viewAngles[2], 0.0f, 0.01f) << "the roll is dropped";
  vehtest::ResetVehicleDvars();
}

// The script's unlink names what is wrong; the seatless link and the drive through the player
// state end without those checks.
TEST_F(VehicleSeats, TheUnlinkChecksAndItsTwoLinksWithoutASeat) {
  gentity* jeep = Spawn("jeep", "veh_jeep");
  gentity* other = Spawn("jeep", "veh_jeep", 400, 0, 0);
  EXPECT_FALSE(Com_RunWithRecovery([&] { VEH_UnlinkPlayerFrom(jeep, Player(0)); }));
  EXPECT_STREQ(Com_GetErrorMessage(), ERR_LITERAL "VEH_UnlinkPlayer: Player doesn't have an owner\n");
  Com_ResetErrorStateForTest();
  VEH_Use(other, Player(0), Player(0));
  EXPECT_FALSE(Com_RunWithRecovery([&] { VEH_UnlinkPlayerFrom(jeep, Player(0)); }));
  EXPECT_STREQ(Com_GetErrorMessage(), ERR_LITERAL "VEH_UnlinkPlayer: Vehicle is not player's owner\n");
  Com_ResetErrorStateForTest();
  State(0).entityFlags &= ~0x200000u;
  EXPECT_FALSE(Com_RunWithRecovery([&] { VEH_UnlinkPlayerFrom(other, Player(0)); }));
  EXPECT_STREQ(Com_GetErrorMessage(), ERR_LITERAL "VEH_UnlinkPlayer: Player is not using a vehicle\n");
  Com_ResetErrorStateForTest();

  // Seatless: the flags word marks it and the unlink only lets go.
  VEH_LinkPlayerNoSeat(jeep, Player(1));
  EXPECT_NE(jeep->entityState.typeWords[VEH_ES_FLAGS] & 0x2000000, 0);
  EXPECT_NE(jeep->entityState.stateFlags & 0x200000u, 0u);
  EXPECT_EQ(EntHandle_Get(&Player(1)->ownerHandle), jeep);
  EXPECT_EQ(State(1).entityFlags & 0x200000u, 0u) << "the player is not seated";
  VEH_UnlinkPlayerFrom(jeep, Player(1));
  EXPECT_EQ(jeep->entityState.typeWords[VEH_ES_FLAGS] & 0x2000000, 0);
  EXPECT_FALSE(EntHandle_IsSet(&jeep->ownerHandle));
  EXPECT_FALSE(EntHandle_IsSet(&Player(1)->ownerHandle));

  // Driven through the player state: the vehicle lets go and the state names no vehicle.
  EntHandle_Set(&jeep->ownerHandle, Player(1));
  State(1).vehicleEnt = G_EntityNumber(jeep);
  VEH_UnlinkPlayerFrom(jeep, Player(1));
  EXPECT_FALSE(EntHandle_IsSet(&jeep->ownerHandle));
  EXPECT_EQ(State(1).vehicleEnt, NoEntityNumber);
  EXPECT_TRUE(NotifyNames().size() == 1u) << "only the first seat's mount was told";
}

// A script deletes the vehicle a player sits in: he is no longer in a vehicle, so he may take
// another seat.
TEST_F(VehicleSeats, DeletingAnOccupiedVehicleFreesItsRider) {
  gentity* jeep = Spawn("jeep", "veh_jeep");
  gentity* other = Spawn("jeep", "veh_jeep", 400, 0, 0);
  gentity* p = Player(0);
  VEH_Use(jeep, p, p);
  ASSERT_NE(State(0).entityFlags & 0x200000u, 0u);
  G_ReleaseEntity(jeep);
  EXPECT_EQ(State(0).entityFlags & 0x200000u, 0u);
  EXPECT_EQ(State(0).useEnt, NoEntityNumber);
  EXPECT_FALSE(EntHandle_IsSet(&p->ownerHandle));
  EXPECT_TRUE(VEH_CanPlayerEnter(other, p));
  VEH_Use(other, p, p);
  EXPECT_EQ(EntHandle_Get(&other->ownerHandle), p);

  // While he sits in it, a use target near the seat takes the used-entity number; that target
  // going leaves him seated, and the vehicle going still frees him.
  gentity* target = G_Spawn();
  State(0).useEnt = G_EntityNumber(target);
  G_ReleaseEntity(target);
  EXPECT_NE(State(0).entityFlags & 0x200000u, 0u);
  EXPECT_EQ(EntHandle_Get(&p->ownerHandle), other);
  State(0).useEnt = G_EntityNumber(G_Spawn());
  G_ReleaseEntity(other);
  EXPECT_EQ(State(0).entityFlags & 0x200000u, 0u);
  EXPECT_FALSE(EntHandle_IsSet(&p->ownerHandle));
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

// What a rider notices of the seat link, whatever an earlier script link left in his link state
// (every option byte set, the view locked to the tag and following its turn in full): each frame
// he sits on the seat tag (not at the vehicle's origin, not with his eye on it); his own aim is
// never pinned to the seat, whose turn it follows only for a vehicle driven through physics.
class VehicleSeatLink : public vehtest::VehiclePlayersFixture {
 protected:
  // The vehicle turned and placed for the next frame, then the rider's per-frame link update.
  void TurnAndUpdate(gentity* vehicle, float pitch, float yaw) {
    const float angles[3] = {pitch, yaw, 0.0f};
    VEH_SetEntityPlacement(vehicle, vehicle->world.origin, angles);
    level.time += 50;
    G_UpdateLinkedPlayer(Player(0));
  }
  void Seat(float* out) {
    float axis[3][3];
    ASSERT_TRUE(G_EntityTagTransform(jeep_, ScrStr_FindText("tag_player"), axis, out));
  }
  void LeaveScriptLinkState() {
    std::memset(Client(0).frame.linkOptions, 1, sizeof(Client(0).frame.linkOptions));
    Client(0).frame.linkViewFraction = 1.0f;
    Client(0).frame.linkTagQuatValid = 1;
    Math_AnglesToQuat(std::array<float, 3>{0.0f, -120.0f, 0.0f}.data(), Client(0).frame.linkTagQuat);
    State(0).controlFlags = PLAYER_LINK_VIEW_LOCKED;
    State(0).eyeHeight = 60.0f;
  }
  void Aim(float pitch, float yaw) {
    const float aim[3] = {pitch, yaw, 0.0f};
    G_SetPlayerViewAngles(Player(0), aim);
  }
  gentity* jeep_ = nullptr;
};

TEST_F(VehicleSeatLink, TheRiderSitsOnTheSeatTagAndKeepsHisOwnAim) {
  jeep_ = Spawn("jeep", "veh_jeep", 100, 0, 0);
  LeaveScriptLinkState();
  VEH_LinkPlayer(jeep_, Player(0));
  Aim(-10.0f, 30.0f);
  TurnAndUpdate(jeep_, 20.0f, 90.0f);
  float seat[3];
  Seat(seat);
  ASSERT_GT(std::fabs(seat[0] - 100.0f) + std::fabs(seat[2]), 10.0f) << "the seat is away from the origin";
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(Player(0)->world.origin[i], seat[i], 0.01f) << i;
    EXPECT_NEAR(State(0).position[i], seat[i], 0.01f) << i;
  }
  EXPECT_NEAR(State(0).viewAngles[0], -10.0f, 0.01f);
  EXPECT_NEAR(State(0).viewAngles[1], 30.0f, 0.01f);
  // The view limits centre on the seat as it turns.
  EXPECT_NEAR(State(0).viewLimitCenter[0], 20.0f, 0.01f);
  EXPECT_NEAR(State(0).viewLimitCenter[1], 90.0f, 0.01f);
  TurnAndUpdate(jeep_, 0.0f, 135.0f);
  EXPECT_NEAR(State(0).viewAngles[0], -10.0f, 0.01f) << "the link does not turn his view";
  EXPECT_NEAR(State(0).viewAngles[1], 30.0f, 0.01f);
  EXPECT_NEAR(State(0).viewLimitCenter[1], 135.0f, 0.01f);
}

TEST_F(VehicleSeatLink, APhysicsOnlyRidersViewTurnsWithTheSeatFromHisOwnAim) {
  jeep_ = Spawn("jeep", "veh_jeep", 100, 0, 0);
  vehtest::DefOverride physicsOnly(jeep_->vehicleInstance->defIndex);
  physicsOnly.def.type = VEH_PHYSICS_ONLY;
  LeaveScriptLinkState();
  Client(0).frame.linkViewFraction = 0.0f;  // as an unlink left it
  VEH_LinkPlayer(jeep_, Player(0));
  Aim(-10.0f, 30.0f);
  TurnAndUpdate(jeep_, 0.0f, 0.0f);
  EXPECT_NEAR(State(0).viewAngles[1], 30.0f, 0.01f) << "the first frame has no turn";
  EXPECT_NEAR(State(0).viewAngles[0], -10.0f, 0.01f);
  TurnAndUpdate(jeep_, 0.0f, 45.0f);
  EXPECT_NEAR(State(0).viewAngles[1], 75.0f, 0.01f);
  EXPECT_NEAR(State(0).viewAngles[0], -10.0f, 0.05f);
  float seat[3];
  Seat(seat);
  for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(Player(0)->world.origin[i], seat[i], 0.01f) << i;
}

// A player in an armed vehicle aims its weapon, not his own: the shared rules' used-entity weapon
// is the vehicle's, so aiming does not slow him as aiming his own weapon would.
TEST_F(VehicleSeats, TheRiderOfAnArmedVehicleUsesItsWeaponAndAimsWithoutSlowing) {
  const EntitySideCallbacks saved = g_entitySideCallbacks[PMOVE_SIDE_SERVER];
  G_InstallEntitySideCallbacks();
  gentity* tank = Spawn("tank", "veh_jeep");
  gentity* jeep = Spawn("jeep", "veh_jeep", 400, 0, 0);
  // A helicopter armed like the tank: its definition names the gun when it spawns.
  gentity* probe = Spawn("heli", "veh_jeep", -400, 0, 0);
  VehicleDef* heliDef = VEH_GetDefByIndex(probe->vehicleInstance->defIndex);
  ASSERT_NE(heliDef, nullptr);
  const auto unarmed = heliDef->turretWeapon;
  heliDef->turretWeapon = VEH_GetDefByIndex(tank->vehicleInstance->defIndex)->turretWeapon;
  gentity* heli = Spawn("heli", "veh_jeep", 0, 400, 0);
  heliDef->turretWeapon = unarmed;
  ASSERT_EQ(heli->entityState.kind, ET_HELICOPTER);
  ASSERT_EQ(heli->entityState.weapon, tank->entityState.weapon);
  gentity* item = G_Spawn();
  item->entityState.kind = ET_ITEM;
  item->entityState.weapon = 0x0305;
  const int32_t gun = static_cast<int32_t>(tank->entityState.weapon);
  ASSERT_NE(gun, 0);
  ASSERT_EQ(jeep->entityState.weapon, 0u);
  gentity* p = Player(0);
  PlayerState& ps = State(0);
  const struct {
    const char* what;
    void (*enter)(gentity* player, gentity* tank, gentity* jeep, gentity* item, gentity* heli);
    int32_t weapon;  // 0 none, 1 the tank's gun (the helicopter carries the same)
  } cases[] = {
      {"on foot", [](gentity*, gentity*, gentity*, gentity*, gentity*) {}, 0},
      {"seated in the armed vehicle",
       [](gentity* pl, gentity* t, gentity*, gentity*, gentity*) { VEH_Use(t, pl, pl); }, 1},
      {"seated in an unarmed vehicle",
       [](gentity* pl, gentity*, gentity* j, gentity*, gentity*) { VEH_Use(j, pl, pl); }, 0},
      {"out of the armed vehicle again",
       [](gentity* pl, gentity* t, gentity*, gentity*, gentity*) {
         VEH_Use(t, pl, pl);
         VEH_Use(t, pl, pl);
       },
       0},
      {"riding the armed vehicle through his state",
       [](gentity* pl, gentity* t, gentity*, gentity*, gentity*) {
         pl->gameClient->playerState.vehicleEnt = G_EntityNumber(t);
       },
       1},
      {"seated in the armed helicopter",
       [](gentity* pl, gentity*, gentity*, gentity*, gentity* h) { VEH_Use(h, pl, pl); }, 1},
      {"flying the armed helicopter through his state",
       [](gentity* pl, gentity*, gentity*, gentity*, gentity* h) {
         pl->gameClient->playerState.vehicleEnt = G_EntityNumber(h);
       },
       1},
      {"seated, a weapon item took the used-entity number",
       [](gentity* pl, gentity* t, gentity*, gentity* it, gentity*) {
         VEH_Use(t, pl, pl);
         pl->gameClient->playerState.useEnt = G_EntityNumber(it);
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.enter(p, tank, jeep, item, heli);
    const int32_t expected = c.weapon ? gun : 0;
    EXPECT_EQ(BG_GetUsedEntityWeapon(PMOVE_SIDE_SERVER, &ps), expected);
    PlayerMoveContext pm{};
    pm.player = &ps;
    pm.side = PMOVE_SIDE_SERVER;
    pm.command.buttonBits = BUTTON_ADS;
    ps.moveFlags |= MOVEF_SIGHTS;
    BG_UpdateSlowAimFlag(&pm);
    EXPECT_EQ((ps.moveFlags & MOVEF_SLOW_AIM) != 0, expected == 0);
    // Back on foot for the next case.
    if (ps.entityFlags & 0x200000u) {
      VEH_Use(EntHandle_Get(&p->ownerHandle), p, p);
    }
    ps.vehicleEnt = NoEntityNumber;
    ps.moveFlags = 0;
  }
  g_entitySideCallbacks[PMOVE_SIDE_SERVER] = saved;
}

}  // namespace
