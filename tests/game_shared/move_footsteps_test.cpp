// Footsteps by surface, pace and stance; foliage sounds; packed movement sound parameters.
#include "game/shared/weapons/bg_weapon_hands.h"
#include "move_rules_fixture.h"

namespace {

using Footsteps = MoveRulesTest;

// Runs whole movement steps over a floor of the given surface and then looks through the raised
// events, so the pace comes out of real acceleration and not from a speed set by hand.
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
    // The world outlives a case; without this the floor of an earlier case would stay at the same
    // height with its own surface flags.
    world.brushes.clear();
    world.AddFloor(0).surfaceFlags = c.surface;
    ps = MakeRestingPlayer();
    ps->jumpStartTime = -10000;
    // Events pile up across runs, so a footstep left from the case before would satisfy or spoil
    // the searches below.
    events.clear();
    last = UserCmd{};
    RunFor(40, c.forward, 0, c.buttons);
    // Each kind is looked for in every case: the expected one must be there and the others absent.
    // With -1 no kind matches, so the case passes only in silence.
    const int32_t kinds[] = {EV_FOOTSTEP_RUN, EV_FOOTSTEP_SPRINT, EV_FOOTSTEP_WALK, EV_FOOTSTEP_PRONE};
    for (int32_t kind : kinds) {
      if (kind == c.event) {
        ASSERT_NE(Find(kind), nullptr);
        // The low five bits carry the surface material, the four above them the equipment sound
        // type. For a player without one that is 15, all four bits set.
        EXPECT_EQ(Find(kind)->parameter & 0x1F, 7);
        EXPECT_EQ((Find(kind)->parameter >> 5) & 0xF, EQUIPMENT_SOUND_NONE);
      } else {
        EXPECT_EQ(Find(kind), nullptr) << kind;
      }
    }
  }
}

// Calls the check directly with the cycle position before and after a step. The rows place one
// footfall within 50 to 70 and the other within 180 to 200; the wrap from 250 to 10 raises none.
TEST_F(Footsteps, TwoFootfallsPerCycle) {
  world.AddFloor(0).surfaceFlags = MaterialSurface(1);
  PlayerMoveContext pm;
  MakeMoveContext(&pm, ps.get(), 50, 127, 0, 0);
  // A material of 0 would silence every row, so a non-zero one is needed to see the footfalls at
  // all.
  pm.groundMaterial = 1;
  pm.moveSpeed = 190.0f;
  PlayerMoveLocals pml{};
  struct Case {
    int32_t from, to;
    bool allowed, step;
  } cases[] = {{50, 70, true, true},    {70, 180, true, false}, {180, 200, true, true}, {200, 255, true, false},
               {250, 10, true, false},  {50, 70, false, false}, {180, 200, false, false}};
  for (const Case& c : cases) {
    // The player is shared by all rows and the sequence keeps growing, so each row compares with
    // the value just before its own call.
    const int32_t before = ps->events.sequence;
    BG_CheckFootstep(&pm, &pml, c.from, c.to, c.allowed);
    EXPECT_EQ(ps->events.sequence != before, c.step) << c.from << ".." << c.to << (c.allowed ? "" : " not allowed");
  }
}

// The step cycle of one step: int(speed / cycle speed x rate x msec), run speed 190, no weapon.
// Standing at 55 is walking pace (rate 0.305 over 190 x 0.4); at 61 running (0.335 over 190).
// A standing sprint counts from 185 (0.5 over 190 x 1.4); below it, the running rate. A crouched
// player without a stance button steps at the crouched rate 0.34 over 190 x 0.65; backward at
// 0.36.
TEST_F(Footsteps, TheStepCycleAdvancesBySpeedPaceAndStance) {
  struct Case {
    const char* what;
    float speed;
    uint32_t moveFlags;
    int32_t height;  // the target view height: the stance
    int8_t forward;
    int32_t msec;
    // The fraction is cut off, not rounded: 170 / 190 x 0.335 x 50 = 14.99 gives 14.
    int32_t cycle;
  } cases[] = {
      {"running", 190, 0, 55, 127, 50, 16},                  // 16.75
      {"walking pace at 55", 55, 0, 55, 127, 50, 11},        // 11.04
      {"running pace at 61", 61, 0, 55, 127, 50, 5},         // 5.38
      {"sprint at 200", 200, MOVEF_SPRINT, 55, 127, 50, 18},  // 18.80
      {"sprint at 170 steps as a run", 170, MOVEF_SPRINT, 55, 127, 50, 14},  // 14.99
      {"crouched, no stance button", 100, MOVEF_CROUCH, 40, 127, 200, 55},   // 55.06
      {"backward", 190, MOVEF_BACKPEDAL, 55, -127, 50, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ps = MakeRestingPlayer();
    // The speed reaches the step cycle through the player's velocity, while the direct footstep
    // checks set pm.moveSpeed instead.
    ps->velocity[0] = c.speed;
    ps->moveFlags = c.moveFlags;
    ps->eyeHeightGoal = c.height;
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps.get(), c.msec, c.forward, 0, 0);
    PlayerMoveLocals pml{};
    // No full movement step runs here, so the step's length, in both units, and the ground flags
    // have to be filled in by hand.
    pml.stepMsec = c.msec;
    pml.stepSeconds = static_cast<float>(c.msec) * 0.001f;
    pml.onGround = pml.nearGround = 1;
    BG_AdvanceStepCycle(&pm, &pml);
    EXPECT_EQ(ps->stepCycle, c.cycle);
  }
}

// The rows at 105 and 115 enclose the change from walking to running. Crouching or aiming keeps
// the walking sound even at 150, and a ladder allows footsteps without ground.
TEST_F(Footsteps, TheFootfallsEventFollowsStanceAimSpeedAndGround) {
  struct Case {
    const char* what;
    float speed;
    uint32_t moveFlags;
    int32_t height;
    // 2046 stands for the floor and 2047 for no ground.
    int32_t groundEntity, material;
    bool sprinting;
    int32_t event;  // -1 none
  } cases[] = {
      {"running at 115", 115, 0, 55, 2046, 3, false, EV_FOOTSTEP_RUN},
      {"walking at 105", 105, 0, 55, 2046, 3, false, EV_FOOTSTEP_WALK},
      {"crouched", 150, MOVEF_CROUCH, 40, 2046, 3, false, EV_FOOTSTEP_WALK},
      {"aiming", 150, MOVEF_SLOW_AIM, 55, 2046, 3, false, EV_FOOTSTEP_WALK},
      {"prone", 150, MOVEF_PRONE, 11, 2046, 3, false, EV_FOOTSTEP_PRONE},
      {"sprinting", 200, MOVEF_SPRINT, 55, 2046, 3, true, EV_FOOTSTEP_SPRINT},
      {"no material", 150, 0, 55, 2046, 0, false, -1},
      {"airborne on a ladder", 150, MOVEF_LADDER, 55, 2047, 3, false, EV_FOOTSTEP_RUN},
      {"airborne", 150, 0, 55, 2047, 3, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ps = MakeRestingPlayer();
    ps->moveFlags = c.moveFlags;
    ps->eyeHeightGoal = c.height;
    ps->groundEntity = c.groundEntity;
    if (c.sprinting) ps->sprint.sprintBegan = 900;
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps.get(), 50, 127, 0, 0);
    pm.groundMaterial = c.material;
    pm.moveSpeed = c.speed;
    PlayerMoveLocals pml{};
    const int32_t before = ps->events.sequence;
    // 60 to 70 crosses the first footfall of the cycle, so a silent row is silent because of its
    // state and not its cycle position.
    BG_CheckFootstep(&pm, &pml, 60, 70, true);
    // The events sit in a ring of four, and a new one goes into the slot given by the sequence
    // before the call: from 6 it lands in slot 2.
    const int32_t event = ps->events.sequence == before ? -1 : ps->events.events[before & 3].event;
    EXPECT_EQ(event, c.event);
    if (event != -1) {
      EXPECT_EQ(ps->events.events[before & 3].parameter & 0x1F, c.material);
    }
  }
}

// A name maps to its index in the loaded table, whatever its case; "none" is answered with 15 even
// without a table.
TEST(EquipmentSounds, TypesByNameAndPacking) {
  static const char* const names[] = {"light", "Heavy", "gear"};
  static const float loudness[] = {0.2f, 0.9f, 0.5f};
  EXPECT_EQ(BG_EquipmentSoundTypeForName("NONE"), 15);
  // Has to come before the table is set, as the table is shared state that every later lookup
  // reads.
  EXPECT_EQ(BG_EquipmentSoundTypeForName("heavy"), -1) << "no table loaded";
  static const EquipmentSoundTypes table = {3, names, loudness};
  BG_SetEquipmentSoundTypes(&table);
  EXPECT_EQ(BG_EquipmentSoundTypeForName("heavy"), 1);
  EXPECT_EQ(BG_EquipmentSoundTypeForName("GEAR"), 2);
  EXPECT_EQ(BG_EquipmentSoundTypeForName("none"), 15);
  EXPECT_EQ(BG_EquipmentSoundTypeForName("boots"), -1);
  auto ps = MakeRestingPlayer();
  // Type 2 is "gear" in the table above and comes back as parts[2] after unpacking.
  BG_SetPlayerStateWord(ps.get(), PS_EQUIPMENT_SOUND_TYPE_OFFSET, 2);  // set by script
  const int32_t landing = BG_PackLandingSoundParam(ps.get(), 50, true);
  int32_t parts[4];
  BG_UnpackMovementSoundEvent(landing, parts);
  EXPECT_EQ(parts[0], 50);
  EXPECT_EQ(parts[1], 1);
  EXPECT_EQ(parts[2], 2);
  EXPECT_EQ(parts[3], 15);
  EXPECT_EQ(BG_PackMantleSoundParam(ps.get(), 0, 0, 12) & 0xFFFFF, 12);
  // Takes the table out again, so that other tests, or a repeat of this one, start with none
  // loaded.
  BG_SetEquipmentSoundTypes(nullptr);
}

TEST_F(Footsteps, FoliageRepeatsFasterAtSpeed) {
  world.AddFloor(0);
  world.AddBox(-512, -512, 0, 512, 512, 40, 0x2);  // a field of foliage
  struct Case {
    float speed;
    // In milliseconds. The middle row fits a straight line between the others: 110 is halfway from
    // 40 to 180, and 1000 halfway from 1500 to 500.
    int32_t interval;
  } cases[] = {{180.0f, 500}, {40.0f, 1500}, {110.0f, 1000}};
  for (const Case& c : cases) {
    // With the last sound at 0 and the time at 100000, more than the longest interval has passed,
    // so the first call must play.
    ps->lastFoliageSound = 0;
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps.get(), 50, 127, 0, 0);
    // The box spans heights 0 to 70 and so overlaps the foliage, which reaches up to 40.
    pm.box = {{0, 0, 35}, {15, 15, 35}};
    pm.moveSpeed = c.speed;
    PlayerMoveLocals pml{};
    pm.command.time = 100000;
    BG_CheckFoliageSound(&pm, &pml);
    ASSERT_EQ(ps->lastFoliageSound, 100000);
    // The interval must be exceeded, not just reached: at speed 180 the sound is still held back
    // at 100500 and plays at 100501.
    pm.command.time = 100000 + c.interval;
    BG_CheckFoliageSound(&pm, &pml);
    EXPECT_EQ(ps->lastFoliageSound, 100000) << "not yet at " << c.speed;
    pm.command.time = 100000 + c.interval + 1;
    BG_CheckFoliageSound(&pm, &pml);
    EXPECT_EQ(ps->lastFoliageSound, 100000 + c.interval + 1) << c.speed;
  }
}

}  // namespace
