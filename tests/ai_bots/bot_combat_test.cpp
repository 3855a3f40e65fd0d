// The bot's weapon choice, fire timing, reload thresholds and grenade arcs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ai/bots/bot_aim.h"
#include "ai/bots/bot_difficulty.h"
#include "ai/bots/bot_fire.h"
#include "ai/bots/bot_grenade.h"
#include "ai/bots/bot_think.h"
#include "ai/bots/bot_view.h"
#include "ai/bots/bot_weapons.h"
#include "ai/nav/ai_perception.h"
#include "core/math.h"
#include "game/shared/bg_dvars.h"
#include "game/shared/user_cmd.h"
#include "database/assets/vehicle_def.h"
#include "database/assets/weapons.h"
#include "ai_bots/bot_fixture.h"
#include "ai_bots/bot_weapon_table.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "game/world/g_random.h"
#include "vehicles/veh_defs.h"
#include "vehicles/veh_instance.h"

namespace {

// Places of the profile floats the tests set.
constexpr int32_t kMinFireTime = 5, kMaxFireTime = 6, kMinGrace = 7, kMaxGrace = 8, kReactionTime = 14,
                  kIntelligentReload = 51;
constexpr uint32_t kQuickPistolSwitch = 0x40;

class BotCombat : public BotFixture {
 protected:
  void SetUp() override {
    BotFixture::SetUp();
    weapons_ = std::make_unique<BotWeaponTable>();
    self_ = Client(1, 1, CLIENT_BOT);
    ai_ = &g_botClientAI[1];
    ps_ = ai_->brain.ps;
    ai_->profile.params.values[kIntelligentReload] = 1.0f;
  }
  void TearDown() override {
    weapons_.reset();
    Bot_SetThrowTraceFunction(nullptr);
    BotFixture::TearDown();
  }
  void Param(int32_t at, float v) { ai_->profile.params.values[at] = v; }
  // An enemy bot in view for a while.
  gentity* SeenEnemy(const float* at) {
    gentity* e = Client(2, 2, CLIENT_BOT, at);
    Sentient_SetEnemy(self_->sentientRec, e, false);
    SentientInfo* info = AI_GetSentientInfo(ai_, e->sentientRec);
    info->visible = 1;
    info->visibleSinceTime = level.time - 5000;
    info->lastVisibleTime = info->lastSightingTime = info->lastNoticeTime = level.time;
    return e;
  }

  std::unique_ptr<BotWeaponTable> weapons_;
  gentity* self_ = nullptr;
  AIState* ai_ = nullptr;
  PlayerState* ps_ = nullptr;
};

BotWeapon Of(int32_t type, int32_t cls, int32_t inventory = WEAPINVENTORY_PRIMARY) {
  BotWeapon w;
  w.type = type;
  w.cls = cls;
  w.inventory = inventory;
  return w;
}

TEST_F(BotCombat, TheBestScoringWeaponIsChosenAndTheEarlierSlotWinsTies) {
  struct Case {
    const char* what;
    int32_t personality;
    std::vector<BotWeapon> slots;
    std::vector<int32_t> ammo;  // rounds per slot
    int32_t current;            // slot of the current weapon, -1 none
    int32_t expected;           // slot, -1 none
  };
  const BotWeapon smg = Of(WEAPTYPE_BULLET, WEAPCLASS_SMG), rifle = Of(WEAPTYPE_BULLET, WEAPCLASS_RIFLE),
                  pistol = Of(WEAPTYPE_BULLET, WEAPCLASS_PISTOL);
  BotWeapon knife = Of(WEAPTYPE_NONE, WEAPCLASS_ITEM), grenade = Of(WEAPTYPE_GRENADE, WEAPCLASS_GRENADE),
            exclusive = Of(WEAPTYPE_BULLET, WEAPCLASS_RIFLE, WEAPINVENTORY_EXCLUSIVE);
  knife.noAmmo = true;
  const Case cases[] = {
      {"equal weapons: the earlier slot", 0, {smg, rifle}, {30, 30}, -1, 0},
      {"the current weapon's point breaks the tie", 0, {smg, rifle}, {30, 30}, 1, 1},
      {"a camper prefers the rifle to the smg", 3, {pistol, smg, rifle}, {10, 30, 30}, -1, 2},
      {"others take the smg before the rifle", 0, {pistol, smg, rifle}, {10, 30, 30}, -1, 1},
      {"an empty gun is passed over", 0, {rifle, pistol}, {0, 10}, -1, 1},
      {"only weapons without ammunition: the first of them", 0, {knife, knife}, {0, 0}, -1, 0},
      {"grenades and exclusive weapons are never held", 0, {grenade, exclusive}, {3, 30}, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BotWeaponTable table;
    std::memset(static_cast<void*>(ps_->heldWeapons), 0, sizeof(ps_->heldWeapons));
    std::memset(static_cast<void*>(ps_->clips), 0, sizeof(ps_->clips));
    std::memset(static_cast<void*>(ps_->ammo), 0, sizeof(ps_->ammo));
    ai_->profile.personality = c.personality;
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < c.slots.size(); ++i) {
      ids.push_back(table.Add(c.slots[i]));
      BotWeaponTable::Give(ps_, ids.back(), c.ammo[i], 0);
    }
    ps_->currentWeapon = c.current >= 0 ? ids[static_cast<size_t>(c.current)] : 0;
    EXPECT_EQ(Bot_ChooseWeapon(ai_, nullptr, false), c.expected >= 0 ? ids[static_cast<size_t>(c.expected)] : 0u);
  }
}

// A weapon's score out of a fight: +3 for a preferred class (rifles, machine guns, smgs and
// spread guns; a camper without a usable main weapon prefers rifles, machine guns and snipers), +3 for a bullet weapon (+1 for a projectile one), +1 for the
// weapon in hand.
TEST_F(BotCombat, AWeaponScoresByItsClassItsTypeAndBeingInHand) {
  const uint32_t rifle = weapons_->Add(Of(WEAPTYPE_BULLET, WEAPCLASS_RIFLE));
  struct Case {
    const char* what;
    int32_t type, cls, personality;
    bool withRifle, inHand;
    int32_t score;
  } cases[] = {
      {"a rifle", WEAPTYPE_BULLET, WEAPCLASS_RIFLE, 0, false, false, 6},
      {"the rifle in hand", WEAPTYPE_BULLET, WEAPCLASS_RIFLE, 0, false, true, 7},
      {"a pistol beside a main rifle", WEAPTYPE_BULLET, WEAPCLASS_PISTOL, 0, true, false, 3},
      {"a pistol as the main weapon (a pistol is never a usable main)", WEAPTYPE_BULLET, WEAPCLASS_PISTOL, 0, false,
       false, 3},
      {"a sniper rifle", WEAPTYPE_BULLET, WEAPCLASS_SNIPER, 0, false, false, 3},
      {"a sniper rifle for a camper", WEAPTYPE_BULLET, WEAPCLASS_SNIPER, 3, false, false, 6},
      {"an smg beside a camper's main rifle", WEAPTYPE_BULLET, WEAPCLASS_SMG, 3, true, false, 3},
      {"a launcher", WEAPTYPE_PROJECTILE, WEAPCLASS_ROCKETLAUNCHER, 0, false, false, 1},
  };
  for (const Case& c : cases) {
    for (uint32_t& h : ps_->heldWeapons) h = 0;
    if (c.withRifle) BotWeaponTable::Give(ps_, rifle, 10, 10);
    const uint32_t w = weapons_->Add(Of(c.type, c.cls));
    BotWeaponTable::Give(ps_, w, 10, 10);
    ai_->profile.personality = c.personality;
    ps_->currentWeapon = c.inHand ? w : 0;
    bool fallback = false;
    EXPECT_EQ(Bot_ScoreWeapon(ai_, w, ps_, nullptr, false, &fallback), c.score) << c.what;
  }
  for (uint32_t& h : ps_->heldWeapons) h = 0;
  ai_->profile.personality = 0;
}

// A seen enemy beyond three quarters of the weapon's long range stamps the long-range time (a
// rifle of near range 1000 and bot range 1000: long range 750, the bound 562.5).
TEST_F(BotCombat, ASeenEnemyBeyondThreeQuartersOfTheRangeIsAtLongRange) {
  const uint32_t rifle = weapons_->Add(Of(WEAPTYPE_BULLET, WEAPCLASS_RIFLE));
  BotWeaponTable::Give(ps_, rifle, 30, 90);
  ps_->currentWeapon = rifle;
  ASSERT_FLOAT_EQ(Bot_GetWeaponRange(ps_, rifle), 750.0f);
  const float there[3] = {600, 0, 0};
  SeenEnemy(there);
  Param(kReactionTime, 100);
  struct Case {
    float dist;
    bool longRange;
  } cases[] = {{562.0f, false}, {563.0f, true}};
  for (const Case& c : cases) {
    ai_->brain.longRangeTime = 0;
    ai_->brain.enemyDist = c.dist;
    UserCmd cmd{};
    Bot_ThinkWeaponRange(ai_, &cmd);
    EXPECT_EQ(ai_->brain.longRangeTime == level.time, c.longRange) << c.dist;
  }
}

TEST_F(BotCombat, TheShieldIsChosenOnlyWhileItIsWished) {
  BotWeapon shield = Of(WEAPTYPE_RIOTSHIELD, WEAPCLASS_ITEM);
  shield.noAmmo = true;
  const uint32_t rifle = weapons_->Add(Of(WEAPTYPE_BULLET, WEAPCLASS_RIFLE));
  const uint32_t riot = weapons_->Add(shield);
  BotWeaponTable::Give(ps_, rifle, 30, 90);
  BotWeaponTable::Give(ps_, riot, 0, 0);
  // The shield in hand: while it is wished the rifle scores nothing, else the shield does.
  ps_->currentWeapon = riot;
  ai_->brain.weaponWishTime = level.time - 200;
  EXPECT_EQ(Bot_ChooseWeapon(ai_, nullptr, false), riot);
  ai_->brain.weaponWishTime = level.time - 1000;
  EXPECT_EQ(Bot_ChooseWeapon(ai_, nullptr, false), rifle);
  // Out of a fight the shield step wishes the shield only with the bot's preference flag.
  Bot_ThinkShieldNeed(ai_);
  EXPECT_EQ(ai_->brain.weaponWishTime, level.time - 1000);
  ai_->brain.botFlags = 1u << 13;  // "prefer_shield_out"
  Bot_ThinkShieldNeed(ai_);
  EXPECT_EQ(ai_->brain.weaponWishTime, level.time);
}

TEST_F(BotCombat, AScriptRequestWinsAndIsKeptUntilServed) {
  const uint32_t rifle = weapons_->Add(Of(WEAPTYPE_BULLET, WEAPCLASS_RIFLE));
  const uint32_t pistol = weapons_->Add(Of(WEAPTYPE_BULLET, WEAPCLASS_PISTOL));
  BotWeaponTable::Give(ps_, rifle, 30, 90);
  BotWeaponTable::Give(ps_, pistol, 10, 30);
  ps_->currentWeapon = rifle;
  UserCmd cmd{};
  ai_->brain.weaponSwitchRequest = pistol;
  Bot_ThinkWeaponSwitch(ai_, &cmd);
  EXPECT_EQ(cmd.selectedWeapon, pistol);
  EXPECT_EQ(ai_->brain.weaponSwitchRequest, pistol);
  // A request for a weapon the bot does not carry is dropped for the bot's own choice.
  ai_->brain.weaponSwitchRequest = 77;
  Bot_ThinkWeaponSwitch(ai_, &cmd);
  EXPECT_EQ(cmd.selectedWeapon, rifle);
  EXPECT_EQ(ai_->brain.weaponSwitchRequest, 0u);
  // Busy hands keep the command's weapon.
  ps_->weaponHands[0].state = WS_RELOAD;
  cmd.selectedWeapon = 5;
  Bot_ThinkWeaponSwitch(ai_, &cmd);
  EXPECT_EQ(cmd.selectedWeapon, 5u);
}

// A zoom field of view and a scope flag on a weapon of the table.
uint32_t Sight(BotWeaponTable* table, int32_t cls, float zoomFov, bool scope) {
  const uint32_t w = table->Add(Of(WEAPTYPE_BULLET, cls));
  BG_SetRecordValue<float>(bg_weaponRegistry.completeDefs[w], wcd::kAdsZoomFov, zoomFov);
  BG_SetRecordValue<int32_t>(bg_weaponRegistry.defs[w], wd::kSightParams + wsp::kIsScope, scope ? 1 : 0);
  return w;
}

// The horizontal field of view of a vertical base angle at the bots' aspect.
float FovOf(float base) {
  return 2.0f * std::atan(std::tan(base * 0.017453292f * 0.5f) * 1.2566371f) * 57.295776f;
}

TEST_F(BotCombat, AimingInNarrowsTheViewToTheSightsZoomAndAScopeToAQuarterOfIt) {
  const uint32_t rifle = Sight(weapons_.get(), WEAPCLASS_RIFLE, 50.0f, true);
  const uint32_t wide = Sight(weapons_.get(), WEAPCLASS_RIFLE, 80.0f, false);
  const uint32_t sniper = Sight(weapons_.get(), WEAPCLASS_SNIPER, 40.0f, true);
  const uint32_t unscoped = Sight(weapons_.get(), WEAPCLASS_SNIPER, 40.0f, false);
  // A scoped sniper whose zoom has levels: the level's field of view, not the definition's.
  const uint32_t variable = Sight(weapons_.get(), WEAPCLASS_SNIPER, 40.0f, true);
  BG_SetRecordValue<uint8_t>(bg_weaponRegistry.defs[variable], wd::kFlags + wd::kHasVariableZoom, 1);
  BotWeaponTable::Give(ps_, variable, 5, 10);
  struct Case {
    const char* what;
    uint32_t weapon;
    bool sights;
    float ads;
    float base;
    int32_t zoomLevel = 0;
  } cases[] = {
      {"hip", rifle, false, 0.0f, 65.0f},
      {"fully aimed in", rifle, true, 1.0f, 50.0f},
      {"half way in", rifle, true, 0.5f, 57.5f},
      {"a zoom wider than the hip view", wide, true, 1.0f, 65.0f},
      {"a sniper's scope", sniper, true, 1.0f, 10.0f},
      {"a sniper without a scope", unscoped, true, 1.0f, 40.0f},
      {"a variable zoom at its widest level", variable, true, 1.0f, 25.0f * 0.25f},
      {"a variable zoom at its narrowest level", variable, true, 1.0f, 8.0f * 0.25f, 2},
  };
  for (const Case& c : cases) {
    if (c.weapon == variable) BG_GetWeaponSlotState(ps_, variable)->zoomLevel = c.zoomLevel;
    ps_->currentWeapon = c.weapon;
    ps_->moveFlags = c.sights ? MOVEF_SIGHTS : 0u;
    ps_->adsFraction = c.ads;
    EXPECT_NEAR(Bot_GetViewFov(ai_), FovOf(c.base), 0.01f) << c.what;
  }
}

// On foot a bot sees 77.4 degrees across in first person and 70.3 in third (nine tenths of the
// base angle); a frozen bot sees with a 90-degree base whatever its sights; the view never
// narrows below one degree.
TEST_F(BotCombat, TheFieldOfViewWidensForAFrozenBotAndNarrowsInThirdPerson) {
  const Dvar* const savedSetting = camera_thirdPerson;  // the registry is fresh for each test
  BG_RegisterTeamDvars();
  const uint32_t rifle = Sight(weapons_.get(), WEAPCLASS_RIFLE, 50.0f, false);
  const uint32_t pinhole = Sight(weapons_.get(), WEAPCLASS_SNIPER, 2.0f, true);
  struct Case {
    const char* what;
    bool thirdPerson;
    int32_t moveType;
    uint32_t weapon;
    bool sights;
    float ads;
    float fov;
  } cases[] = {
      {"first person", false, MOVE_NORMAL, rifle, false, 0.0f, 77.4f},
      {"third person", true, MOVE_NORMAL, rifle, false, 0.0f, 70.3f},
      {"third person, half way in", true, MOVE_NORMAL, rifle, true, 0.5f, FovOf(57.5f * 0.9f)},
      {"frozen", false, MOVE_FROZEN, rifle, false, 0.0f, FovOf(90.0f)},
      {"frozen, aimed in", false, MOVE_FROZEN, rifle, true, 1.0f, FovOf(90.0f)},
      {"a scope of half a degree", false, MOVE_NORMAL, pinhole, true, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    Dvar_SetBool(camera_thirdPerson, c.thirdPerson);
    ps_->moveType = c.moveType;
    ps_->currentWeapon = c.weapon;
    ps_->moveFlags = c.sights ? MOVEF_SIGHTS : 0u;
    ps_->adsFraction = c.ads;
    EXPECT_NEAR(Bot_GetViewFov(ai_), c.fov, 0.05f) << c.what;
  }
  Dvar_SetBool(camera_thirdPerson, false);
  camera_thirdPerson = savedSetting;
  ps_->moveType = MOVE_NORMAL;
}

// A rider sees with the vehicle's field of view unless the seat keeps the rider's own view or
// the vehicle carries a turret.
TEST_F(BotCombat, ARiderOfAVehicleSeatSeesWithTheVehiclesFieldOfView) {
  auto def = std::make_unique<VehicleDef>();
  def->viewFov = 110.0f;
  VehicleDef* const savedDef = g_vehicleDefs[0];
  const VehicleInstance savedInstance = g_vehicleInstances[0];
  g_vehicleDefs[0] = def.get();
  g_vehicleInstances[0].defIndex = 0;
  gentity* car = &g_entities[300];
  car->isLive = 1;
  car->entityState.kind = ET_VEHICLE;
  car->vehicleInstance = &g_vehicleInstances[0];
  ps_->statusFlags |= 0x4u;  // seated
  ps_->vehicleEnt = 300;
  WeaponCompleteDef turret{};
  struct Case {
    const char* what;
    float follow;
    WeaponCompleteDef* turretWeapon;
    float fov;
  } cases[] = {
      {"a seat that turns the rider's view", 1.0f, nullptr, 110.0f},
      {"a seat that keeps the rider's view", 0.0f, nullptr, FovOf(65.0f)},
      {"a turret seat", 1.0f, &turret, FovOf(65.0f)},
  };
  for (const Case& c : cases) {
    def->viewFollowScale[1] = c.follow;
    def->turretWeapon = c.turretWeapon;
    EXPECT_NEAR(Bot_GetViewFov(ai_), c.fov, 0.01f) << c.what;
  }
  def->viewFollowScale[1] = 1.0f;
  def->turretWeapon = nullptr;
  car->isLive = 0;
  EXPECT_NEAR(Bot_GetViewFov(ai_), FovOf(65.0f), 0.01f) << "a seat on a vehicle no longer in use";
  car->isLive = 1;
  ps_->statusFlags &= ~0x4u;
  EXPECT_NEAR(Bot_GetViewFov(ai_), FovOf(65.0f), 0.01f) << "off the seat";
  car->vehicleInstance = nullptr;
  car->isLive = 0;
  g_vehicleDefs[0] = savedDef;
  g_vehicleInstances[0] = savedInstance;
}

// A seated bot's view turns per think no faster than the vehicle lets its riders' views turn;
// in a vehicle that sets no rate, or a faster one, it turns at its own speeds.
TEST_F(BotCombat, ASeatedBotsViewTurnsNoFasterThanTheVehiclesRiderViewRates) {
  auto def = std::make_unique<VehicleDef>();
  VehicleDef* const savedDef = g_vehicleDefs[0];
  const VehicleInstance savedInstance = g_vehicleInstances[0];
  g_vehicleDefs[0] = def.get();
  g_vehicleInstances[0].defIndex = 0;
  gentity* car = &g_entities[300];
  car->isLive = 1;
  car->entityState.kind = ET_VEHICLE;
  car->vehicleInstance = &g_vehicleInstances[0];
  ps_->vehicleEnt = 300;
  for (const char* name : {"yawSpeed", "pitchSpeed"})
    ai_->profile.params.values[Bot_FindDifficultyParam(name)->position] = 2000.0f;
  struct Case {
    const char* what;
    float yawRate, pitchRate;
    float yaw, pitch;  // the view after one turn from (30, 90) toward (0, 0)
  } cases[] = {
      {"the vehicle's rates", 60.0f, 40.0f, 87.0f, 28.0f},
      {"a vehicle without rates", 0.0f, 0.0f, 0.0f, 0.0f},
      {"a vehicle faster than the bot", 1e6f, 1e6f, 0.0f, 0.0f},
  };
  auto commandAngle = [](int32_t word) {
    const float a = static_cast<float>(word & 0xffff) * 360.0f / 65536.0f;
    return a >= 180.0f ? a - 360.0f : a;
  };
  ps_->statusFlags |= 0x4u;  // seated
  for (const Case& c : cases) {
    def->viewYawRate = c.yawRate;
    def->viewPitchRate = c.pitchRate;
    Math_Vec3Set(ps_->viewAngles, 30.0f, 90.0f, 0.0f);
    UserCmd cmd{};
    Bot_UpdateView(ai_, &cmd);
    EXPECT_NEAR(commandAngle(cmd.aimAngles[1]), c.yaw, 0.01f) << c.what;
    EXPECT_NEAR(commandAngle(cmd.aimAngles[0]), c.pitch, 0.01f) << c.what;
  }
  ps_->statusFlags &= ~0x4u;
  Math_Vec3Set(ps_->viewAngles, 0.0f, 0.0f, 0.0f);
  car->vehicleInstance = nullptr;
  car->isLive = 0;
  g_vehicleDefs[0] = savedDef;
  g_vehicleInstances[0] = savedInstance;
}

// On a seat that turns its rider's view the bot's view starts from the seat's view (the seat's
// angles and the definition's offsets) on its first think there, and from then on turns no
// further from that view than the seat's clamps; a seat that keeps the rider's view clamps
// nothing, and a bot that mounts again starts from the seat's view again.
TEST_F(BotCombat, ASeatedBotsViewStartsFromTheSeatsViewAndStaysWithinItsClamps) {
  auto def = std::make_unique<VehicleDef>();
  VehicleDef* const savedDef = g_vehicleDefs[0];
  const VehicleInstance savedInstance = g_vehicleInstances[0];
  g_vehicleDefs[0] = def.get();
  g_vehicleInstances[0].defIndex = 0;
  def->seatViewAngleOffset[0] = -5.0f;
  def->seatViewAngleOffset[1] = 10.0f;
  def->viewPitchClamp = 20.0f;
  def->viewYawClamp = 30.0f;
  gentity* car = &g_entities[300];
  car->isLive = 1;
  car->entityState.kind = ET_VEHICLE;
  car->vehicleInstance = &g_vehicleInstances[0];
  Math_Vec3Set(car->world.angles, 40.0f, 90.0f, 0.0f);  // the seat has no tag: its angles
  for (const char* name : {"yawSpeed", "pitchSpeed"})
    ai_->profile.params.values[Bot_FindDifficultyParam(name)->position] = 2000.0f;
  auto commandAngle = [](int32_t word) {
    const float a = static_cast<float>(word & 0xffff) * 360.0f / 65536.0f;
    return a >= 180.0f ? a - 360.0f : a;
  };
  ps_->vehicleEnt = 300;
  struct Think {
    const char* what;
    bool seated;
    float follow;      // the seat's yaw follow scale (0 on every axis: the seat keeps the view)
    float pitch, yaw;  // the command's view; the bot wants (0, 0) from wherever it looks
  } thinks[] = {
      {"mounting: the seat's view", true, 1.0f, 35.0f, 100.0f},
      {"seated: held at the clamps", true, 1.0f, 15.0f, 70.0f},
      {"a seat that keeps the rider's view", true, 0.0f, 0.0f, 0.0f},
      {"off the seat", false, 1.0f, 0.0f, 0.0f},
      {"mounting again", true, 1.0f, 35.0f, 100.0f},
  };
  for (const Think& t : thinks) {
    SCOPED_TRACE(t.what);
    level.time += 50;
    def->viewFollowScale[1] = t.follow;
    if (t.seated) ps_->statusFlags |= 0x4u;
    else ps_->statusFlags &= ~0x4u;
    UserCmd cmd{};
    Bot_UpdateView(ai_, &cmd);
    EXPECT_NEAR(commandAngle(cmd.aimAngles[0]), t.pitch, 0.01f);
    EXPECT_NEAR(commandAngle(cmd.aimAngles[1]), t.yaw, 0.01f);
    // The player's movement takes the command's view.
    ps_->viewAngles[0] = commandAngle(cmd.aimAngles[0]);
    ps_->viewAngles[1] = commandAngle(cmd.aimAngles[1]);
  }
  ps_->statusFlags &= ~0x4u;
  Math_Vec3Set(ps_->viewAngles, 0.0f, 0.0f, 0.0f);
  car->vehicleInstance = nullptr;
  car->isLive = 0;
  g_vehicleDefs[0] = savedDef;
  g_vehicleInstances[0] = savedInstance;
}

TEST_F(BotCombat, ASniperWeaponScalesTheAimOffsetByTheProfilesSniperScale) {
  const uint32_t rifle = weapons_->Add(Of(WEAPTYPE_BULLET, WEAPCLASS_RIFLE));
  const uint32_t sniper = weapons_->Add(Of(WEAPTYPE_BULLET, WEAPCLASS_SNIPER));
  const BotDifficultyParamRow* row = Bot_FindDifficultyParam("sniperInaccuracyScale");
  ASSERT_NE(row, nullptr);
  ai_->profile.params.values[row->position] = 3.0f;
  for (const auto& [weapon, scale] : {std::pair{rifle, 20.0f}, std::pair{sniper, 60.0f}}) {
    ps_->currentWeapon = weapon;
    ai_->brain.aimInaccuracy = 0.5f;
    Bot_ThinkAim(ai_);  // no enemy: the offset is reset to its full size
    EXPECT_FLOAT_EQ(ai_->brain.track.aimOffsetScale, scale) << weapon;
  }
}

TEST_F(BotCombat, QueriesAnswerForTheAlternateWeaponInAlternateMode) {
  const uint32_t launcher = weapons_->Add(Of(WEAPTYPE_PROJECTILE, WEAPCLASS_ROCKETLAUNCHER));
  BotWeapon withAlt = Of(WEAPTYPE_BULLET, WEAPCLASS_RIFLE);
  withAlt.altIndex = static_cast<int32_t>(launcher);
  const uint32_t rifle = weapons_->Add(withAlt);
  const uint32_t shotgun = weapons_->Add(Of(WEAPTYPE_BULLET, WEAPCLASS_SPREAD));
  ps_->weaponModeBits = WMB_ALT_MODE;
  EXPECT_EQ(Bot_GetWeaponClass(ps_, rifle), WEAPCLASS_ROCKETLAUNCHER);
  EXPECT_EQ(Bot_GetWeaponType(ps_, rifle), WEAPTYPE_PROJECTILE);
  EXPECT_EQ(Bot_GetWeaponClass(ps_, shotgun), WEAPCLASS_SPREAD);  // no alternate: unchanged
  ps_->weaponModeBits = 0;
  EXPECT_EQ(Bot_GetWeaponClass(ps_, rifle), WEAPCLASS_RIFLE);
  EXPECT_FLOAT_EQ(Bot_GetFireConeCos(ps_, rifle), 0.97f);
  EXPECT_FLOAT_EQ(Bot_GetFireConeCos(ps_, shotgun), -1.0f);
  // The long range is the smaller of three quarters of the near damage range and twice the
  // bot range; the short range a quarter of it.
  float s = 0.0f, l = 0.0f;
  Bot_GetWeaponRanges(ps_, rifle, &s, &l);
  EXPECT_FLOAT_EQ(l, 750.0f);
  EXPECT_FLOAT_EQ(s, 187.5f);
}

// The fire cone of each weapon class; the classes without one (a shotgun's spread among them)
// fire without the cone test.
TEST_F(BotCombat, EachWeaponClassHasItsFireCone) {
  struct Case {
    int32_t cls;
    float cone;
  } cases[] = {{WEAPCLASS_RIFLE, 0.97f},  {WEAPCLASS_PISTOL, 0.97f}, {WEAPCLASS_ROCKETLAUNCHER, 0.97f},
               {WEAPCLASS_SNIPER, 0.98f}, {WEAPCLASS_MG, 0.87f},     {WEAPCLASS_TURRET, 0.87f},
               {WEAPCLASS_SMG, 0.94f},    {WEAPCLASS_SPREAD, -1.0f}, {WEAPCLASS_GRENADE, -1.0f}};
  for (const Case& c : cases) {
    const uint32_t w = weapons_->Add(Of(WEAPTYPE_BULLET, c.cls));
    EXPECT_FLOAT_EQ(Bot_GetFireConeCos(ps_, w), c.cone) << c.cls;
  }
}

// Which offhand weapons a bot throws by hand: grenades and knives, not one of class 5 thrown
// without lift, not one thrown down at 1000 or more, not a slow flagged class-3 one.
TEST_F(BotCombat, OnlyGrenadesAndKnivesThatFlyAreThrownByHand) {
  struct Case {
    const char* what;
    int32_t cls, offhand, speed, up;
    bool flag, throwable;
  } cases[] = {
      {"a grenade", WEAPCLASS_GRENADE, 1, 800, 100, false, true},
      {"a knife", WEAPCLASS_THROWINGKNIFE, 1, 800, 100, false, true},
      {"a rifle", WEAPCLASS_RIFLE, 0, 800, 100, false, false},
      {"class 5 without lift", WEAPCLASS_GRENADE, 5, 800, 0, false, false},
      {"class 5 with lift", WEAPCLASS_GRENADE, 5, 800, 1, false, true},
      {"thrown down at 999", WEAPCLASS_GRENADE, 1, 800, -999, false, true},
      {"thrown down at 1000", WEAPCLASS_GRENADE, 1, 800, -1000, false, false},
      {"slow flagged class 3", WEAPCLASS_GRENADE, 3, 600, 100, true, false},
      {"slow class 3 without the flag", WEAPCLASS_GRENADE, 3, 600, 100, false, true},
      {"fast flagged class 3", WEAPCLASS_GRENADE, 3, 601, 100, true, true},
  };
  for (const Case& c : cases) {
    BotWeapon def = Of(WEAPTYPE_GRENADE, c.cls, WEAPINVENTORY_OFFHAND);
    def.offhandClass = c.offhand;
    def.speed = c.speed;
    def.upSpeed = c.up;
    const uint32_t w = weapons_->Add(def);
    BG_SetRecordValue<uint8_t>(bg_weaponRegistry.defs[w], wd::kThrowFlag, c.flag ? 1 : 0);
    EXPECT_EQ(Bot_IsThrowable(ps_, w), c.throwable) << c.what;
  }
}

TEST_F(BotCombat, ShotIntervalsScaleForPistolsAndTwoGunsAndNeverDropBelow200) {
  struct Case {
    int32_t fireType, cls;
    bool twoGuns;
    float minTime, maxTime;
    float lo, hi;  // the interval's bounds across draws
  } cases[] = {
      {WEAPON_FIRETYPE_SINGLESHOT, WEAPCLASS_RIFLE, false, 400, 800, 400, 800},
      {WEAPON_FIRETYPE_SINGLESHOT, WEAPCLASS_PISTOL, false, 400, 800, 300, 600},
      {WEAPON_FIRETYPE_SINGLESHOT, WEAPCLASS_PISTOL, true, 400, 800, 225, 450},
      {WEAPON_FIRETYPE_BURST3, WEAPCLASS_SMG, false, 50, 100, 200, 200},
  };
  for (const Case& c : cases) {
    Param(kMinFireTime, c.minTime);
    Param(kMaxFireTime, c.maxTime);
    for (int32_t seed = 1; seed <= 200; ++seed) {
      G_SeedRandom(seed);
      const int32_t t = Bot_NextFireTime(ai_, c.fireType, c.cls, c.twoGuns) - level.time;
      ASSERT_GE(t, static_cast<int32_t>(c.lo)) << seed;
      ASSERT_LE(t, static_cast<int32_t>(c.hi)) << seed;
    }
  }
  ai_->brain.nextFireTime = 4242;
  EXPECT_EQ(Bot_NextFireTime(ai_, WEAPON_FIRETYPE_FULLAUTO, WEAPCLASS_SMG, false), 4242);
}

TEST_F(BotCombat, BurstPausesFromTheProfileHoldFireAndRecur) {
  const uint32_t smg = weapons_->Add(Of(WEAPTYPE_BULLET, WEAPCLASS_SMG));
  BotWeaponTable::Give(ps_, smg, 30, 90);
  ps_->currentWeapon = smg;
  Param(kMinGrace, 100);
  Param(kMaxGrace, 300);
  for (int32_t seed = 1; seed <= 20; ++seed) {
    G_SeedRandom(seed);
    ai_->brain.burstPauseUntil = ai_->brain.nextBurstPause = 0;
    int32_t pauses = 0;
    for (int32_t think = 0; think < 100; ++think) {
      level.time += 50;
      const int32_t before = ai_->brain.nextBurstPause;
      UserCmd cmd{};
      const bool fired = Bot_DecideFire(ai_, ps_, &cmd);
      const BotBrain& b = ai_->brain;
      if (b.nextBurstPause != before) {
        ++pauses;
        ASSERT_GE(b.burstPauseUntil - level.time, 100);
        ASSERT_LT(b.burstPauseUntil - level.time, 300);
        ASSERT_GE(b.nextBurstPause - b.burstPauseUntil, 100);
        ASSERT_LT(b.nextBurstPause - b.burstPauseUntil, 600);
      }
      ASSERT_EQ(fired, level.time > b.burstPauseUntil) << seed;
      ASSERT_EQ(fired, (cmd.buttonBits & 1u) != 0);
    }
    EXPECT_GE(pauses, 5) << seed;
  }
  // Without a grace time the bot fires on every think.
  Param(kMinGrace, 0);
  for (int32_t think = 0; think < 10; ++think) {
    level.time += 50;
    UserCmd cmd{};
    EXPECT_TRUE(Bot_DecideFire(ai_, ps_, &cmd));
  }
}

TEST_F(BotCombat, TwoGunsOfABurstWeaponAlternateTriggersAndSkipAnEmptySide) {
  BotWeapon burst = Of(WEAPTYPE_BULLET, WEAPCLASS_PISTOL);
  burst.fireType = WEAPON_FIRETYPE_BURST3;
  const uint32_t pistols = weapons_->Add(burst);
  BotWeaponTable::Give(ps_, pistols, 10, 30);
  ps_->clips[0].amounts[1] = 10;
  ps_->weaponSlots[0].dualWield = 1;
  ps_->currentWeapon = pistols;
  std::vector<uint32_t> presses;
  for (int32_t shot = 0; shot < 4; ++shot) {
    level.time += 1000;
    UserCmd cmd{};
    ASSERT_TRUE(Bot_DecideFire(ai_, ps_, &cmd));
    presses.push_back(cmd.buttonBits & 0x80001u);
  }
  EXPECT_EQ(presses, (std::vector<uint32_t>{0x80000u, 1u, 0x80000u, 1u}));
  ps_->clips[0].amounts[0] = 0;
  for (int32_t shot = 0; shot < 2; ++shot) {
    level.time += 1000;
    UserCmd cmd{};
    ASSERT_TRUE(Bot_DecideFire(ai_, ps_, &cmd));
    EXPECT_EQ(cmd.buttonBits & 0x80001u, 1u);
  }
}

TEST_F(BotCombat, ReloadsWaitForQuietTimeByHowEmptyTheClipIs) {
  struct Case {
    const char* what;
    int32_t reloadTime, clip, quietMs;
    bool reloads;
  } cases[] = {
      {"nearly empty, one quiet second", 2000, 2, 1100, true},
      {"nearly empty, not yet quiet", 2000, 2, 900, false},
      {"below the fraction, two seconds", 2000, 8, 2100, true},
      {"below the fraction, too soon", 2000, 8, 1900, false},
      {"below one and a half fractions", 2000, 12, 4100, true},
      {"below one and a half fractions, too soon", 2000, 12, 3900, false},
      {"one short of full, short reload", 2000, 29, 6100, true},
      {"one short of full, too soon", 2000, 29, 5900, false},
      {"one short of full, long reload waits eight seconds", 4000, 29, 6100, false},
      {"one short of full, long reload", 4000, 29, 8100, true},
      {"a full clip never reloads", 2000, 30, 60000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BotWeaponTable table;
    BotWeapon rifle = Of(WEAPTYPE_BULLET, WEAPCLASS_RIFLE);
    rifle.reloadTime = c.reloadTime;
    const uint32_t w = table.Add(rifle);
    std::memset(static_cast<void*>(ps_->heldWeapons), 0, sizeof(ps_->heldWeapons));
    std::memset(static_cast<void*>(ps_->clips), 0, sizeof(ps_->clips));
    std::memset(static_cast<void*>(ps_->ammo), 0, sizeof(ps_->ammo));
    BotWeaponTable::Give(ps_, w, c.clip, 90);
    ps_->currentWeapon = w;
    ai_->brain.track.aimUpdateTime = ai_->brain.track.cornerLookTime = level.time - c.quietMs;
    int32_t presses = 0;
    for (int32_t think = 0; think < 300; ++think) {
      UserCmd cmd{};
      if (Bot_DecideReload(ai_, &cmd)) {
        EXPECT_EQ(cmd.buttonBits & 0x10u, 0x10u);
        ++presses;
      }
    }
    if (c.reloads) {
      EXPECT_GT(presses, 0);
      EXPECT_LT(presses, 60);  // a 5% chance per think
    } else {
      EXPECT_EQ(presses, 0);
    }
  }
}

TEST_F(BotCombat, AnEngagedBotNeverReloadsByItself) {
  const uint32_t w = weapons_->Add(Of(WEAPTYPE_BULLET, WEAPCLASS_RIFLE));
  BotWeaponTable::Give(ps_, w, 1, 90);
  ps_->currentWeapon = w;
  Param(kReactionTime, 100);
  const float there[3] = {500, 0, 0};
  SeenEnemy(there);
  for (int32_t think = 0; think < 300; ++think) {
    UserCmd cmd{};
    ASSERT_FALSE(Bot_DecideReload(ai_, &cmd));
  }
}

TEST_F(BotCombat, AThrowArcReachesTheTargetOrIsRefused) {
  BotWeapon frag = Of(WEAPTYPE_GRENADE, WEAPCLASS_GRENADE, WEAPINVENTORY_OFFHAND);
  frag.offhandClass = 1;
  frag.speed = 800;
  const uint32_t w = weapons_->Add(frag);
  const float level0[3] = {0, 0, 0};
  struct Case {
    float a, b;
    bool solved;
  } cases[] = {{400, 0, true}, {600, 100, true}, {300, -150, true}, {0, 0, false}, {5000, 0, false}};
  for (const Case& c : cases) {
    float pitch = 0.0f, v[3];
    int32_t flight = 0;
    const bool ok = Bot_SolveGrenadeThrow(ai_, c.a, c.b, level0, w, &pitch, &flight, v);
    ASSERT_EQ(ok, c.solved) << c.a;
    if (!ok) continue;
    // With a level view the pitch change is the launch angle (up is negative pitch); the
    // launch angle puts the arc through the target.
    const float theta = -pitch * 0.017453292f;
    const float g = 800.0f, s = 800.0f;
    const float z = c.a * std::tan(theta) - g * c.a * c.a / (2.0f * s * s * std::cos(theta) * std::cos(theta));
    EXPECT_NEAR(z, c.b, 1.0f) << c.a;
    // A throw downward has no rise: its flight never counts as negative, so a cooked
    // grenade is not held past its fuse.
    EXPECT_GE(flight, 0) << c.a;
    if (c.b >= 0.0f) {
      EXPECT_GT(flight, 0) << c.a;
    }
  }
}

bool g_blockLow = false;
int32_t g_sweeps = 0;
// Blocks every arc flatter than the second variant.
bool LowArcsBlocked(const float* start, const float* end, float halfSize, int32_t, int32_t) {
  ++g_sweeps;
  if (halfSize == 0.0f) return true;
  return !(g_blockLow && end[2] - start[2] < 120.0f);
}
bool AllBlocked(const float*, const float*, float, int32_t, int32_t) { return false; }

TEST_F(BotCombat, ABlockedArcTriesTheFourOtherPitchesInOrder) {
  BotWeapon frag = Of(WEAPTYPE_GRENADE, WEAPCLASS_GRENADE, WEAPINVENTORY_OFFHAND);
  frag.offhandClass = 1;
  frag.speed = 800;
  ai_->brain.grenadeWeapon = weapons_->Add(frag);
  const float target[3] = {500, 0, 0};
  std::memcpy(ai_->brain.grenadeTarget, target, sizeof(target));
  ai_->brain.throwPitch = -30.0f;
  ai_->brain.flightTime = 900;
  const float v[3] = {600, 0, 500};
  std::memcpy(ai_->brain.launchVelocity, v, sizeof(v));
  Bot_SetThrowTraceFunction(LowArcsBlocked);
  EXPECT_TRUE(Bot_CheckThrowPath(ai_));
  EXPECT_FLOAT_EQ(ai_->brain.throwPitchOffset, -30.0f);
  // Only the steepest variant (x1.6) clears: the four before it (x1, x0.7, x1.3, x0.4) each
  // fail their first sweep, then the steepest passes both.
  g_blockLow = true;
  g_sweeps = 0;
  level.time += 400;
  EXPECT_TRUE(Bot_CheckThrowPath(ai_));
  EXPECT_NEAR(ai_->brain.throwPitchOffset, -48.0f, 0.001f);
  EXPECT_EQ(g_sweeps, 6);
  // A second check within 350 ms keeps the verdict without tracing.
  const int32_t sweeps = g_sweeps;
  level.time += 100;
  EXPECT_TRUE(Bot_CheckThrowPath(ai_));
  EXPECT_EQ(g_sweeps, sweeps);
  Bot_SetThrowTraceFunction(AllBlocked);
  level.time += 400;
  EXPECT_FALSE(Bot_CheckThrowPath(ai_));
  EXPECT_FLOAT_EQ(ai_->brain.throwPitchOffset, 0.0f);
}

// A cooked grenade is let go so that it goes off as it lands: a 3 s fuse, 800 ms of flight and
// a cook precision of 200 release it 2000 ms after the throw started; a grenade that cannot be
// cooked, or no throw under way, goes at once; a fire block holds it back further.
TEST_F(BotCombat, ACookedGrenadeIsReleasedToGoOffAsItLands) {
  BotWeapon frag = Of(WEAPTYPE_GRENADE, WEAPCLASS_GRENADE, WEAPINVENTORY_OFFHAND);
  frag.offhandClass = 1;
  frag.fuseTime = 3000;
  frag.cookable = true;
  BotWeapon flash = frag;
  flash.cookable = false;
  const uint32_t cooked = weapons_->Add(frag), plain = weapons_->Add(flash);
  const BotDifficultyParamRow* precision = Bot_FindDifficultyParam("grenadeCookPrecision");
  ASSERT_NE(precision, nullptr);
  Param(precision->position, 200.0f);
  struct Case {
    const char* what;
    uint32_t weapon, bits;
    int32_t fireBlockAfter;
    int32_t release;  // after the throw's start
  } cases[] = {
      {"a cooked throw", cooked, 0x1, 0, 2000},
      {"a grenade that cannot be cooked", plain, 0x1, 0, 0},
      {"no throw under way", cooked, 0, 0, 0},
      {"a fire block past the cook", cooked, 0x2, 2500, 2500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BotBrain& b = ai_->brain;
    BotWeaponTable::Give(ps_, c.weapon, 1, 0);
    b.grenadeWeapon = c.weapon;
    b.grenadeBits = c.bits;
    b.throwStartTime = level.time;
    b.flightTime = 800;
    b.fireBlockUntil = c.fireBlockAfter ? level.time + c.fireBlockAfter : 0;
    EXPECT_EQ(Bot_GrenadeReleaseTime(ai_), level.time + c.release);
  }
}

// The fire cone is widened by 0.2 for a target within 500 units; once met it is not checked
// again until it is rolled anew.
TEST_F(BotCombat, TheFireConeIsWiderForACloseTargetAndOnceMetStaysMet) {
  const float at[3] = {1000, 0, 0};
  gentity* e = SeenEnemy(at);
  ps_->viewAngles[1] = 20.0f;
  struct Case {
    float x;
    bool off;
  } cases[] = {{300, false}, {499, false}, {501, true}, {800, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    const float point[3] = {c.x, 0, 0};
    float dot = 0.0f;
    Bot_IsAimedAt(ai_, e, -2.0f, point, &dot);
    // A cone just narrower than the aim: met only with the close target's widening.
    ai_->brain.fireConeCos = dot + 0.1f;
    ai_->brain.brainFlags |= 0x80u | 0x100u;
    EXPECT_EQ(Bot_IsAimOffTarget(ai_, ps_, point), c.off);
    EXPECT_EQ((ai_->brain.brainFlags & 0x100u) != 0, c.off);
  }
  // Met once, by a close target: a far target off the cone no longer holds the fire back.
  const float close[3] = {300, 0, 0}, far[3] = {800, 0, 0};
  float dot = 0.0f;
  Bot_IsAimedAt(ai_, e, -2.0f, close, &dot);
  ai_->brain.fireConeCos = dot + 0.1f;
  ai_->brain.brainFlags |= 0x80u | 0x100u;
  ASSERT_FALSE(Bot_IsAimOffTarget(ai_, ps_, close));
  EXPECT_FALSE(Bot_IsAimOffTarget(ai_, ps_, far));
}

bool AllClear(const float*, const float*, float, int32_t, int32_t) { return true; }

// Over the thinks of a throw the bot keeps the offhand button down while the grenade cooks in
// its hand, and lets go so that it goes off as it lands: a 3 s fuse less the flight and the
// cook precision of 200.
TEST_F(BotCombat, ABotHoldsACookedGrenadeOverItsThinksUntilItsReleaseTime) {
  ai_->profile.params.flags |= 0x1;  // "allowGrenades"
  const BotDifficultyParamRow* precision = Bot_FindDifficultyParam("grenadeCookPrecision");
  ASSERT_NE(precision, nullptr);
  Param(precision->position, 200.0f);
  BotWeapon frag = Of(WEAPTYPE_GRENADE, WEAPCLASS_GRENADE, WEAPINVENTORY_OFFHAND);
  frag.offhandClass = 1;
  frag.speed = 800;
  frag.fuseTime = 3000;
  frag.cookable = true;
  const uint32_t w = weapons_->Add(frag);
  BotWeaponTable::Give(ps_, w, 2, 0);
  Bot_SetThrowTraceFunction(AllClear);
  BotBrain& b = ai_->brain;
  const float target[3] = {400, 0, 0};
  std::memcpy(b.scriptGrenadeTarget, target, sizeof(target));
  b.grenadeBits |= 0x4;
  b.scriptGrenadeAimUntil = b.scriptGrenadeSetTime = level.time;
  UserCmd cmd{};
  ASSERT_TRUE(Bot_DecideGrenade(ai_, &cmd));
  EXPECT_EQ(cmd.buttonBits & 0x4000u, 0x4000u);
  const int32_t start = level.time;
  const int32_t release = start + 3000 - b.flightTime - 200;
  ASSERT_GT(b.flightTime, 0);
  ASSERT_LT(release - start, 3000);
  // The press raises the grenade: it is held in the offhand until the button goes up.
  ps_->weaponModeBits |= 0x2;
  ps_->offhandWeapon = w;
  ps_->weaponHands[Bot_GetActiveHand(ps_)].state = WS_OFFHAND_HELD;
  int32_t letGo = 0;
  while (level.time < start + 3000 && letGo == 0) {
    level.time += 50;
    UserCmd think{};
    Bot_DecideGrenade(ai_, &think);
    if (!(think.buttonBits & 0x4000u)) letGo = level.time;
  }
  EXPECT_GE(letGo, release);
  EXPECT_LT(letGo, release + 50);
}

TEST_F(BotCombat, AThrowWaitsTwoSecondsAfterAFailedSearch) {
  ai_->profile.params.flags |= 0x1;  // "allowGrenades"
  BotWeapon frag = Of(WEAPTYPE_GRENADE, WEAPCLASS_GRENADE, WEAPINVENTORY_OFFHAND);
  frag.offhandClass = 1;
  frag.speed = 800;
  const uint32_t w = weapons_->Add(frag);
  BotWeaponTable::Give(ps_, w, 2, 0);
  // A script target sends the bot looking for its grenade; with none throwable it backs off.
  ai_->brain.grenadeBits |= 0x4;
  ai_->brain.scriptGrenadeAimUntil = ai_->brain.scriptGrenadeSetTime = level.time;
  ps_->heldWeapons[0] = 0;
  UserCmd cmd{};
  EXPECT_FALSE(Bot_DecideGrenade(ai_, &cmd));
  EXPECT_EQ(ai_->brain.nextGrenadeCheck, level.time + 2000);
  EXPECT_EQ(ai_->brain.grenadeBits & 0x4u, 0u);
}

}  // namespace

namespace {

TEST_F(BotCombat, ATraversalStopsFireButNotScriptPressesAndForcedFireNeedsNoEnemy) {
  const uint32_t smg = weapons_->Add(Of(WEAPTYPE_BULLET, WEAPCLASS_SMG));
  BotWeaponTable::Give(ps_, smg, 30, 90);
  ps_->currentWeapon = smg;
  BotBrain& b = ai_->brain;
  b.fireAtDeadUntil = level.time + 500;
  UserCmd cmd{};
  Bot_ThinkFire(ai_, &cmd);
  EXPECT_EQ(cmd.buttonBits & 1u, 1u);  // forced fire, no enemy at all
  struct Case {
    uint32_t presses;
    uint32_t moveFlags;
    uint32_t buttons;
  } cases[] = {
      {0x1, 0, 0x1},        // attack
      {0x2 | 0x4, 0, 0xc000},  // lethal and tactical
      {0x8, 0, 0x4},        // melee
      {0x10, 0, 0x400},     // jump
      {0x10, MOVEF_NO_JUMP, 0},  // a jump the player may not make is dropped, not kept
  };
  b.traversalFlags = 0x2;
  for (const Case& c : cases) {
    b.pendingPresses = c.presses;
    ps_->moveFlags = c.moveFlags;
    UserCmd during{};
    during.buttonBits = 0x2;  // sprint, which attack and melee presses drop
    Bot_ThinkFire(ai_, &during);
    Bot_ThinkScriptButtons(ai_, &during);
    EXPECT_EQ(during.buttonBits & ~0x2u, c.buttons) << c.presses;
    EXPECT_EQ(b.pendingPresses, 0u);
  }
  // In a traversal the range stamps are left alone.
  const float there[3] = {3000, 0, 0};
  SeenEnemy(there);
  Param(kReactionTime, 100);
  b.longRangeTime = 0;
  Bot_ThinkWeaponRange(ai_, &cmd);
  EXPECT_EQ(b.longRangeTime, 0);
  b.traversalFlags = 0;
  ai_->brain.enemyDist = 3000.0f;
  Bot_ThinkWeaponRange(ai_, &cmd);
  EXPECT_EQ(b.longRangeTime, level.time);
}

}  // namespace
