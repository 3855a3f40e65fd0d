// The missile and turret values of a weapon definition written by the fastfile writer and read
// back through the real database: each lands where the rules read it, the bounce tables by
// surface type, and no value spills into its neighbour.
#include "game/shared/weapons/bg_weapon_missile.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "vehicles/veh_contact.h"
#include "vehicles/veh_weapons.h"
#include "weapon_fixture.h"

using namespace weapontest;

namespace {

// Fills in one weapon description field by field, loads it through the fixture, registers it by
// name and reads the same values back, through the shared getters where the rules use them and
// through plain record offsets for the turret fields. The numbers are picked to differ, so a value
// taken from another field's place fails its check. A second weapon sets nothing and must read
// zeros, even when asked for a bounce it has no table for.
class WeaponMissileValues : public WeaponFixture {};

TEST_F(WeaponMissileValues, EachValueReadsBackFromItsPlace) {
  FFWWeaponDescription w = Weapon("javelin_mp");
  FFW_PutI32(&w.def, FFW_WEAPDEF_GUIDANCE_TYPE, 3);
  FFW_PutF32(&w.def, FFW_WEAPDEF_STEERING_ACCELERATION, 2500.0f);
  FFW_PutF32(&w.def, FFW_WEAPDEF_ACCELERATION_TIME, 0.4f);
  FFW_PutI32(&w.def, FFW_WEAPDEF_STICKINESS, 5);
  FFW_PutI32(&w.def, FFW_WEAPDEF_EXPLOSION_KIND, 6);
  FFW_PutF32(&w.def, FFW_WEAPDEF_RICOCHET_CHANCE, 0.25f);
  FFW_PutI32(&w.def, FFW_WEAPDEF_FLASH_INNER_RADIUS, 150);
  FFW_PutF32(&w.def, FFW_WEAPDEF_DRIFT_ACCELERATION, 35.0f);
  FFW_PutI32(&w.def, FFW_WEAPDEF_WANDER + 8, 700);  // the drift's neighbour keeps its own value
  FFW_PutU8(&w.def, FFW_WEAPDEF_STICKS_TO_VEHICLES, 1);
  FFW_PutU8(&w.def, FFW_WEAPDEF_TIMED_DETONATION, 1);
  FFW_PutU8(&w.def, FFW_WEAPDEF_ALWAYS_BREAKS_GLASS, 1);
  FFW_PutI32(&w.def, FFW_WEAPDEF_TURRET_STANCE, 2);
  FFW_PutF32(&w.def, FFW_WEAPDEF_TURRET_SWEEP + 8, 1.5f);  // sweep pause
  FFW_PutU8(&w.def, FFW_WEAPDEF_TURRET_SPIN_UP, 1);
  // 31 entries make 0 to 30 the surface types in range. Entry 9 differs from the 0.5 filling, so a
  // lookup shifted by one place fails there, and entry 30 checks the end of the table.
  w.parallelBounce.assign(31, 0.5f);
  w.parallelBounce[9] = 0.1f;  // glass
  w.perpendicularBounce = {0.2f, 0.3f};
  w.turretFiringLoopSound = "turret_fire_loop";
  w.turretSweepLoopSound = "turret_sweep_loop";
  // The braces copy the description, so each field has to be set before this call; a later write
  // to w would not reach the database.
  Load({w});
  const uint32_t p = Packed(Register("javelin_mp"));
  EXPECT_EQ(BG_GetWeaponGuidanceType(p, false), 3);
  EXPECT_FLOAT_EQ(BG_GetWeaponSteeringAcceleration(p, false), 2500.0f);
  EXPECT_FLOAT_EQ(BG_GetWeaponAccelerationTime(p, false), 0.4f);
  EXPECT_EQ(BG_GetWeaponStickiness(p, false), 5);
  // Both stick getters must find the one stored 5, while the missile kind below must find 6, so
  // mixing up the two fields cannot pass.
  EXPECT_EQ(BG_GetWeaponStickKind(p), 5);    // as the vehicles ask for it
  EXPECT_EQ(BG_GetWeaponMissileKind(p), 6);
  EXPECT_FLOAT_EQ(BG_GetWeaponRicochetChance(p, false), 0.25f);
  EXPECT_EQ(BG_GetWeaponFlashInnerRadius(p, false), 150);
  EXPECT_FLOAT_EQ(BG_GetWeaponDriftAcceleration(p, false), 35.0f);
  EXPECT_TRUE(BG_WeaponSticksToVehicles(p, false));
  // Only the flag for vehicles was set to 1; a write that spilled into these flags would turn them
  // true.
  EXPECT_FALSE(BG_WeaponSticksToPlayers(p, false));
  EXPECT_FALSE(BG_WeaponSticksToTurrets(p, false));
  EXPECT_TRUE(BG_WeaponTimedDetonation(p, false));
  EXPECT_TRUE(BG_WeaponAlwaysBreaksGlass(p, false));
  EXPECT_FALSE(BG_WeaponRolls(p, false));
  EXPECT_FALSE(BG_WeaponSpinsWhenThrown(p, false));
  EXPECT_FLOAT_EQ(BG_GetWeaponParallelBounce(p, false, 9), 0.1f);
  EXPECT_FLOAT_EQ(BG_GetWeaponParallelBounce(p, false, 30), 0.5f);
  EXPECT_FLOAT_EQ(BG_GetWeaponPerpendicularBounce(p, false, 1), 0.3f);
  EXPECT_FLOAT_EQ(BG_GetWeaponPerpendicularBounce(p, false, 2), 0.0f);  // past the given entries
  EXPECT_EQ(BG_GetWeaponParallelBounce(p, false, 31), 0.0f);            // no such surface type
  EXPECT_EQ(BG_GetWeaponParallelBounce(p, false, -1), 0.0f);
  const WeaponDef* def = BG_GetWeaponDef(p, false);
  EXPECT_EQ(BG_RecordValue<int32_t>(def, wd::kTurretStance), 2);
  EXPECT_FLOAT_EQ(BG_RecordValue<float>(def, wd::kTurretSweep + 8), 1.5f);
  EXPECT_EQ(BG_RecordValue<uint8_t>(def, wd::kTurretSpinUp), 1);
  // Looks up the 700 put at FFW_WEAPDEF_WANDER + 8 by its plain byte offset in the loaded record.
  EXPECT_EQ(BG_RecordValue<int32_t>(def, 2176), 700);
  EXPECT_STREQ(BG_RecordText(def, wd::kTurretFiringLoopSound), "turret_fire_loop");
  // EXPECT_STREQ fails when just one side is null, so an unset sound must read as an empty string.
  EXPECT_STREQ(BG_RecordText(def, wd::kTurretFireEndSound), "");
  EXPECT_STREQ(BG_RecordText(def, wd::kTurretSweepLoopSound), "turret_sweep_loop");
}

TEST_F(WeaponMissileValues, AWeaponWithoutTablesOrValuesReadsZero) {
  Load({Weapon("plain_mp")});
  const uint32_t p = Packed(Register("plain_mp"));
  EXPECT_EQ(BG_GetWeaponGuidanceType(p, false), 0);
  EXPECT_EQ(BG_GetWeaponAccelerationTime(p, false), 0.0f);
  // 5 is a surface type in range, so this zero covers the missing table, unlike index 31 above.
  EXPECT_EQ(BG_GetWeaponParallelBounce(p, false, 5), 0.0f);
  EXPECT_FALSE(BG_WeaponTimedDetonation(p, false));
}

}  // namespace
