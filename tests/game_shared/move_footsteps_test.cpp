// Footsteps by surface, pace and stance; foliage sounds; packed movement sound parameters.
#include "game/shared/weapons/bg_weapon_hands.h"
#include "move_rules_fixture.h"

namespace {

using Footsteps = MoveRulesTest;

TEST_F(Footsteps, EventBySurfaceAndPace) {
  struct Case {
    const char* what;
    int32_t surface;
    int8_t forward;
    uint32_t buttons;
    int32_t event;  // -1 none
  } cases[] = {
      {"running on material 7", MaterialSurface(7), 127, 0, EV_FOOTSTEP_RUN},
      {"sprinting", MaterialSurface(7), 127, BUTTON_SPRINT, EV_FOOTSTEP_SPRINT},
      {"quiet below 70 units/s", MaterialSurface(7), 40, 0, -1},
      {"slow walk at 90", MaterialSurface(7), 60, 0, EV_FOOTSTEP_WALK},
      {"no material", MaterialSurface(7) | 0x2000, 127, 0, -1},
      {"material 0", 0, 127, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world.brushes.clear();
    world.AddFloor(0).surfaceFlags = c.surface;
    ps = MakeRestingPlayer();
    ps->jumpStartTime = -10000;
    events.clear();
    last = UserCmd{};
    RunFor(40, c.forward, 0, c.buttons);
    const int32_t kinds[] = {EV_FOOTSTEP_RUN, EV_FOOTSTEP_SPRINT, EV_FOOTSTEP_WALK, EV_FOOTSTEP_PRONE};
    for (int32_t kind : kinds) {
      if (kind == c.event) {
        ASSERT_NE(Find(kind), nullptr);
        EXPECT_EQ(Find(kind)->parameter & 0x1F, 7);
        EXPECT_EQ((Find(kind)->parameter >> 5) & 0xF, EQUIPMENT_SOUND_NONE);
      } else {
        EXPECT_EQ(Find(kind), nullptr) << kind;
      }
    }
  }
}

TEST_F(Footsteps, TwoFootfallsPerCycle) {
  world.AddFloor(0).surfaceFlags = MaterialSurface(1);
  PlayerMoveContext pm;
  MakeMoveContext(&pm, ps.get(), 50, 127, 0, 0);
  pm.groundMaterial = 1;
  pm.moveSpeed = 190.0f;
  PlayerMoveLocals pml{};
  struct Case {
    int32_t from, to;
    bool allowed, step;
  } cases[] = {{50, 70, true, true},    {70, 180, true, false}, {180, 200, true, true}, {200, 255, true, false},
               {250, 10, true, false},  {50, 70, false, false}, {180, 200, false, false}};
  for (const Case& c : cases) {
    const int32_t before = ps->events.sequence;
    BG_CheckFootstep(&pm, &pml, c.from, c.to, c.allowed);
    EXPECT_EQ(ps->events.sequence != before, c.step) << c.from << ".." << c.to << (c.allowed ? "" : " not allowed");
  }
}

TEST(EquipmentSounds, TypesByNameAndPacking) {
  static const char* const names[] = {"light", "Heavy", "gear"};
  static const float loudness[] = {0.2f, 0.9f, 0.5f};
  EXPECT_EQ(BG_EquipmentSoundTypeForName("NONE"), 15);
  EXPECT_EQ(BG_EquipmentSoundTypeForName("heavy"), -1) << "no table loaded";
  static const EquipmentSoundTypes table = {3, names, loudness};
  BG_SetEquipmentSoundTypes(&table);
  EXPECT_EQ(BG_EquipmentSoundTypeForName("heavy"), 1);
  EXPECT_EQ(BG_EquipmentSoundTypeForName("GEAR"), 2);
  EXPECT_EQ(BG_EquipmentSoundTypeForName("none"), 15);
  EXPECT_EQ(BG_EquipmentSoundTypeForName("boots"), -1);
  auto ps = MakeRestingPlayer();
  BG_SetPlayerStateWord(ps.get(), PS_EQUIPMENT_SOUND_TYPE_OFFSET, 2);  // set by script
  const int32_t landing = BG_PackLandingSoundParam(ps.get(), 50, true);
  int32_t parts[4];
  BG_UnpackMovementSoundEvent(landing, parts);
  EXPECT_EQ(parts[0], 50);
  EXPECT_EQ(parts[1], 1);
  EXPECT_EQ(parts[2], 2);
  EXPECT_EQ(parts[3], 15);
  EXPECT_EQ(BG_PackMantleSoundParam(ps.get(), 0, 0, 12) & 0xFFFFF, 12);
  BG_SetEquipmentSoundTypes(nullptr);
}

TEST_F(Footsteps, FoliageRepeatsFasterAtSpeed) {
  world.AddFloor(0);
  world.AddBox(-512, -512, 0, 512, 512, 40, 0x2);  // a field of foliage
  struct Case {
    float speed;
    int32_t interval;
  } cases[] = {{180.0f, 500}, {40.0f, 1500}, {110.0f, 1000}};
  for (const Case& c : cases) {
    ps->lastFoliageSound = 0;
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps.get(), 50, 127, 0, 0);
    pm.box = {{0, 0, 35}, {15, 15, 35}};
    pm.moveSpeed = c.speed;
    PlayerMoveLocals pml{};
    pm.command.time = 100000;
    BG_CheckFoliageSound(&pm, &pml);
    ASSERT_EQ(ps->lastFoliageSound, 100000);
    pm.command.time = 100000 + c.interval;
    BG_CheckFoliageSound(&pm, &pml);
    EXPECT_EQ(ps->lastFoliageSound, 100000) << "not yet at " << c.speed;
    pm.command.time = 100000 + c.interval + 1;
    BG_CheckFoliageSound(&pm, &pml);
    EXPECT_EQ(ps->lastFoliageSound, 100000 + c.interval + 1) << c.speed;
  }
}

}  // namespace
