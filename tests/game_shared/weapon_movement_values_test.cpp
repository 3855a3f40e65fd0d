// The weapon definition values the movement rules read: the sprint duration scale, freezing
// the holder, a turret's arcs and the equipment sound type, by the mode rule of the registry.
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/player_state.h"
#include "move_world.h"
#include "weapon_fixture.h"

using namespace weapontest;

namespace {

class WeaponMovementValuesTest : public WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    FFWWeaponDescription rifle = Weapon("rifle");
    FFW_PutF32(&rifle.def, FFW_WEAPDEF_SPRINT_DURATION_SCALE, 0.5f);
    FFW_PutI32(&rifle.def, FFW_WEAPDEF_EQUIPMENT_SOUND_TYPE, 3);
    rifle.altWeaponName = "launcher";
    FFWWeaponDescription launcher = Weapon("launcher");
    FFW_PutF32(&launcher.def, FFW_WEAPDEF_SPRINT_DURATION_SCALE, 1.5f);
    FFW_PutU8(&launcher.def, FFW_WEAPDEF_FREEZES_MOVEMENT, 1);
    FFW_PutI32(&launcher.def, FFW_WEAPDEF_EQUIPMENT_SOUND_TYPE, 15);
    FFWWeaponDescription turret = Weapon("turret");
    const float arcs[] = {60, 45, 10, 30};
    for (int32_t i = 0; i < 4; ++i) FFW_PutF32(&turret.def, FFW_WEAPDEF_TURRET_ARCS + 4 * i, arcs[i]);
    FFWWeaponDescription marathon = Weapon("marathon");
    FFW_PutF32(&marathon.def, FFW_WEAPDEF_SPRINT_DURATION_SCALE, 5.0f);
    Load({rifle, launcher, turret, marathon});
    marathon_ = Register("marathon");
    rifle_ = Register("rifle");
    launcher_ = Register("launcher");
    turret_ = Register("turret");
    BG_RelinkWeaponDefs();  // links the alternate weapon
  }
  int32_t rifle_ = 0, launcher_ = 0, turret_ = 0, marathon_ = 0;
};

TEST_F(WeaponMovementValuesTest, DefinitionValuesByTheModeRule) {
  struct Case {
    const char* what;
    uint32_t weapon;
    bool alt;
    float sprintScale;
    bool freezes;
    int32_t equipment;
  } cases[] = {
      {"the rifle", Packed(rifle_), false, 0.5f, false, 3},
      {"the rifle's alternate weapon", Packed(rifle_), true, 1.5f, true, 3},  // the sound is the weapon's own
      {"the launcher itself", Packed(launcher_), false, 1.5f, true, 15},
      {"an index past the registered weapons", 150, false, 1.0f, false, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(BG_GetWeaponSprintDurationScale(c.weapon, c.alt), c.sprintScale);
    EXPECT_EQ(BG_WeaponDefFreezesMovement(c.weapon, c.alt), c.freezes);
    EXPECT_EQ(BG_GetWeaponEquipmentSoundType(c.weapon), c.equipment);
  }
}

TEST_F(WeaponMovementValuesTest, TurretArcsInTheirStoredOrder) {
  float arcs[4] = {-1, -1, -1, -1};
  ASSERT_TRUE(BG_GetTurretArcs(turret_, arcs));
  EXPECT_EQ(arcs[0], 60.0f);
  EXPECT_EQ(arcs[1], 45.0f);
  EXPECT_EQ(arcs[2], 10.0f);
  EXPECT_EQ(arcs[3], 30.0f);
  float untouched[4] = {-1, -1, -1, -1};
  for (int32_t weapon : {0, -3, 150}) {
    EXPECT_FALSE(BG_GetTurretArcs(weapon, untouched)) << weapon;
    EXPECT_EQ(untouched[0], -1.0f);
  }
}

// A player using a turret with its own view: the view limits' centre drifts (rate 2 per second)
// toward the centre of the turret's arcs, pitch (w3 - w2) / 2 = 10 and yaw (w0 - w1) / 2 = 7.5,
// turned about the turret's up axis by the player's view yaw (20): pitch 10, yaw 27.5.
TEST_F(WeaponMovementValuesTest, ATurretsViewCentreDriftsToItsArcsCentreTurnedByTheView) {
  static int32_t s_turretWeapon;
  s_turretWeapon = turret_;
  EntitySideCallbacks& row = g_entitySideCallbacks[PMOVE_SIDE_SERVER];
  const EntitySideCallbacks saved = row;
  row = EntitySideCallbacks{};
  row.usedEntityWeapon = [](const PlayerState*, int32_t) { return s_turretWeapon; };
  row.entityTransform = [](int32_t, int32_t entity, EntityTransform* out) {
    if (entity != 100) return false;
    *out = EntityTransform{};
    out->angles[1] = 90.0f;  // upright: the turret's own yaw does not enter
    return true;
  };
  auto ps = MakeRestingPlayer();
  ps->entityFlags = PS_EFLAG_TURRET_VIEW;
  ps->turretEnt = 100;
  ps->linkWords[4] = ENTITYNUM_NONE;
  ps->viewLimitRange[0] = ps->viewLimitRange[1] = 180.0f;  // no clamp of the view itself
  auto step = [&] {
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps.get(), 50, 0, 0, 0, 20.0f);
    PlayerMoveLocals pml{};
    pml.stepMsec = 50;
    BG_ComputeViewAngles(&pm, &pml);
    ps->lastCommandTime = pm.command.time;
  };
  // The turret view runs before the command's angles are applied: the first step turns by the
  // view yaw as it was (0), and goes a tenth of the way in 50 ms.
  step();
  EXPECT_NEAR(ps->viewLimitCenter[0], 1.0f, 0.01f);
  EXPECT_NEAR(ps->viewLimitCenter[1], 0.75f, 0.01f);
  for (int32_t i = 0; i < 200; ++i) step();
  EXPECT_NEAR(ps->viewLimitCenter[0], 10.0f, 0.01f);
  EXPECT_NEAR(ps->viewLimitCenter[1], 27.5f, 0.01f);
  row = saved;
}

TEST_F(WeaponMovementValuesTest, TheSprintLastsTheWeaponsShareOfFourSeconds) {
  PlayerState ps{};
  ps.currentWeapon = Packed(rifle_);
  EXPECT_EQ(BG_GetMaxSprintTime(&ps), 2000);
  ps.currentWeapon = 0;  // the "none" weapon's definition says 0
  EXPECT_EQ(BG_GetMaxSprintTime(&ps), 0);
  ps.currentWeapon = Packed(marathon_);  // 5 x 4000 is held to 16383
  EXPECT_EQ(BG_GetMaxSprintTime(&ps), 16383);
}

}  // namespace
