// Script movers and their push: blocked movers keep moving, standers kept through their mover
// number, the touch notify between brush movers, two ends reached in one frame; the rider
// table and rider placement; missiles and items carried by platforms.
#include <gtest/gtest.h>

#include "ai/bots/agent.h"
#include "ai/bots/ai_state.h"
#include "ai/nav/path_node.h"
#include "ai_nav/path_data_builder.h"
#include "core/dvar.h"
#include "core/math.h"
#include "game/shared/player_state.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_tag_link.h"
#include "game/world/missiles/g_missile.h"
#include "game/world/missiles/g_mover.h"
#include "game/world/missiles/g_mover_riders.h"
#include "game/world/missiles/g_platform_carry.h"
#include "physics/phys_object.h"
#include "vehicles/veh_contact.h"
#include "vehicles/veh_instance.h"
#include "mover_world_fixture.h"

namespace {

using movertest::MoverWorld;

// Lives at file scope because the handler table stores a plain function pointer, so CountReached
// has no test object to write to. Movers::SetUp sets it back to zero, which keeps a count from
// leaking into the next test.
int32_t g_reachedCalls = 0;
void CountReached(gentity*) { ++g_reachedCalls; }

// Swaps the onReached callback in the global mover row for CountReached while a test runs. A mover
// is counted only if its handlerRow names that row, so a test that reads g_reachedCalls has to set
// it.
class Movers : public MoverWorld {
 protected:
  void SetUp() override {
    MoverWorld::SetUp();
    // The whole row is copied before onReached is overwritten. g_entityHandlers is global, so a
    // row left changed would still call CountReached in later tests.
    saved_ = g_entityHandlers[ENT_HANDLER_MOVER];
    g_entityHandlers[ENT_HANDLER_MOVER].onReached = CountReached;
    g_reachedCalls = 0;
  }
  void TearDown() override {
    // The row goes back before the base class takes the world down, the reverse of the order in
    // SetUp.
    g_entityHandlers[ENT_HANDLER_MOVER] = saved_;
    MoverWorld::TearDown();
  }
  EntityHandler saved_{};
};

// Nothing in the way shortens a scripted move. Four frames of 50 ms at 400 units a second are 80
// units, so the origin ends at 330, beyond the wall's face at x 300.
TEST_F(Movers, AMoverDrivenIntoAWallKeepsMoving) {
  const float start[3] = {250.0f, 0.0f, 0.0f};
  gentity* m = Mover(1, start);
  const float velocity[3] = {400.0f, 0.0f, 0.0f};
  Drive(m, velocity);
  for (int32_t f = 0; f < 4; ++f) {
    NextFrame();
    G_RunMover(m);
  }
  EXPECT_FLOAT_EQ(m->world.origin[0], 250.0f + 400.0f * 0.2f);
}

// The player stands 500 units away, where no box query around the mover could find him. The record
// can therefore only come from moverEnt, which is set by hand before the push.
TEST_F(Movers, AStanderIsKeptThroughItsMoverNumberEvenOutsideTheBox) {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  gentity* m = Mover(1, origin);
  const float far[3] = {-500.0f, 0.0f, 0.0f};
  gentity* p = Player(3, far);
  g_clients[3].playerState.moverEnt = G_EntityNumber(m);
  const float move[3] = {0.0f, 10.0f, 0.0f}, zero[3] = {0.0f, 0.0f, 0.0f};
  // Calling the push directly needs no trajectory and no frame: the move and the rotation are
  // given as this frame's steps.
  G_MoverPush(m, move, zero);
  EXPECT_EQ(g_riderRecords[3].mover, G_EntityNumber(m));
  EXPECT_FLOAT_EQ(g_riderRecords[3].move[1], 10.0f);
  // He is recorded as a stander and not as someone shoved, so the pushed flag stays clear.
  // ASwingingDoorPushesAPlayerOnTheSideItSwingsTo shows the opposite case.
  EXPECT_EQ(g_clients[3].playerState.statusFlags & PS_STATUS_MOVER_PUSHED, 0u);
  (void)p;
}

// The sibling and the stranger share origin b, 60 units along y and still within the platform's
// reach of 64. What separates them is the parent link, so a missing notify for the sibling comes
// from the common parent and not from distance.
TEST_F(Movers, TouchingPlatformSparesBrushMoversOfTheSameParent) {
  const float a[3] = {0.0f, 0.0f, 0.0f}, b[3] = {0.0f, 60.0f, 0.0f};
  gentity* parent = G_Spawn();
  parent->entityState.kind = ET_SCRIPTMOVER;
  SV_LinkWorldEntity(&parent->world);
  gentity* first = Mover(1, a);
  gentity* second = Mover(1, b);
  gentity* stranger = Mover(2, b);
  // Brush movers are candidates through contents of the push query.
  for (gentity* e : {second, stranger}) {
    e->world.contents = 0x4001;
    SV_LinkWorldEntity(&e->world);
  }
  ASSERT_TRUE(G_EntityLinkToKeepTransform(first, parent, 0));
  ASSERT_TRUE(G_EntityLinkToKeepTransform(second, parent, 0));
  // Set by hand because G_MoverPush is called without a run before it. The touch notify depends on
  // this flag, as the second half of the test shows by clearing it.
  first->gameFlags |= GFL_MOVED_THIS_FRAME;
  const float move[3] = {0.0f, 1.0f, 0.0f}, zero[3] = {0.0f, 0.0f, 0.0f};
  G_MoverPush(first, move, zero);
  // A logged notify reads as the receiver's entity number, the event name, then the argument's
  // type. The receiver here is the touched mover, not the one that moves.
  const std::string toStranger = std::to_string(G_EntityNumber(stranger)) + " touching_platform <entity>";
  const std::string toSibling = std::to_string(G_EntityNumber(second)) + " touching_platform <entity>";
  EXPECT_TRUE(Logged(toStranger));
  EXPECT_FALSE(Logged(toSibling));

  // A mover that did not move in its previous run touches nobody.
  log().clear();
  // Same push, same neighbours, only the flag differs. The log was emptied first, so the check
  // covers notifies of any kind and not just touching_platform.
  first->gameFlags &= ~GFL_MOVED_THIS_FRAME;
  G_MoverPush(first, move, zero);
  EXPECT_TRUE(log().empty());
}

TEST_F(Movers, BothEndsReachedInOneFrameCallReachedTwice) {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  gentity* m = Mover(1, origin);
  // Without this row the mover would not reach CountReached, and both counts below would say
  // nothing about the trajectories.
  m->handlerRow = ENT_HANDLER_MOVER;
  const float velocity[3] = {0.0f, 0.0f, 20.0f};
  Drive(m, velocity, 100);
  // The turn is given the same start and the same 100 ms as the move. After one 50 ms frame
  // neither has ended and the count is 0; after the second both end together.
  Trajectory& a = m->entityState.angleTrajectory;
  a.type = 3;
  a.startTime = level.time;
  a.duration = 100;
  a.delta[1] = 90.0f;
  NextFrame();
  G_RunMover(m);
  EXPECT_EQ(g_reachedCalls, 0);
  NextFrame();
  G_RunMover(m);
  // Two and not one: the end of the position trajectory and the end of the angle trajectory each
  // make their own call, even within a single run.
  EXPECT_EQ(g_reachedCalls, 2);
}

// The item is 1 unit to each side of z 18, so its underside is at 17, just over the platform's top
// at 16. The push moves the mover by 5 but leaves the item where it was; carrying items is the
// work of G_FollowMovingPlatform, tested under Carried.
TEST_F(Movers, AnItemOnTheMoverIsCollectedButNotMovedByThePush) {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  gentity* m = Mover(1, origin);
  gentity* item = G_Spawn();
  item->entityState.kind = ET_ITEM;
  item->world.contents = 0x100;
  item->world.box = Bounds{{0, 0, 0}, {1, 1, 1}};
  const float on[3] = {0.0f, 0.0f, 18.0f};
  G_SetEntityOrigin(item, on);
  item->entityState.typeWords[32 - 21] = G_EntityNumber(m);
  SV_LinkWorldEntity(&item->world);
  const float move[3] = {5.0f, 0.0f, 0.0f}, zero[3] = {0.0f, 0.0f, 0.0f};
  G_MoverPush(m, move, zero);
  EXPECT_FLOAT_EQ(item->world.origin[0], 0.0f);
  // The item must still be linked into the world after the push, or later queries would no longer
  // find it.
  EXPECT_TRUE(item->world.linked);
  EXPECT_FLOAT_EQ(m->world.origin[0], 5.0f);
}

// A linked mover has no trajectory of its own to read a speed from, so its rate is worked out from
// the distance covered. The parent is shifted by 2 units, and 2 units in 50 ms give 40 units a
// second.
TEST_F(Movers, TheMoverRatesOfAFrameAreWrittenForStationaryForms) {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  gentity* parent = Mover(2, origin);
  gentity* m = Mover(1, origin);
  ASSERT_TRUE(G_EntityLinkToKeepTransform(m, parent, 0));
  parent->world.origin[0] = 2.0f;
  NextFrame();
  G_RunMover(m);
  EXPECT_FLOAT_EQ(m->world.origin[0], 2.0f);
  EXPECT_FLOAT_EQ(m->entityState.positionTrajectory.delta[0], 40.0f);
}

TEST_F(Movers, ASwingingDoorPushesAPlayerOnTheSideItSwingsTo) {
  // The door's bounds lie off its hinge: the push box has to turn with the door.
  const float hinge[3] = {0.0f, 0.0f, 0.0f};
  gentity* door = Mover(3, hinge);
  const float open[3] = {0.0f, 80.0f, 0.0f};
  G_SetEntityAngles(door, open);
  SV_LinkWorldEntity(&door->world);
  Trajectory& a = door->entityState.angleTrajectory;
  a.type = 2;
  a.startTime = level.time;
  // The base has to match the yaw the door already has, since the trajectory is evaluated from it:
  // 80 degrees plus 100 a second for 50 ms gives the expected 85. A base of 0 would put the door
  // at 5.
  a.base[1] = 80.0f;
  a.delta[1] = 100.0f;
  // Beside the slab's middle, on the side it closes towards, clear of the hinge.
  const float feet[3] = {-10.0f, 40.0f, 0.0f};
  Player(3, feet);
  NextFrame();
  G_RunMover(door);
  EXPECT_NEAR(door->world.angles[1], 85.0f, 1e-3f);
  EXPECT_EQ(g_riderRecords[3].mover, G_EntityNumber(door));
  EXPECT_FLOAT_EQ(g_riderRecords[3].rotation[1], 5.0f);
  // Unlike a stander, a player hit from the side gets the pushed flag, which later decides whether
  // he turns with the mover.
  EXPECT_NE(g_clients[3].playerState.statusFlags & PS_STATUS_MOVER_PUSHED, 0u);
}

TEST_F(Movers, AFastMoverPushesWhatLiesAlongItsWholeMove) {
  // 2000 units a second: 100 units in the frame, far past the block's own size.
  const float start[3] = {0.0f, 0.0f, 0.0f};
  gentity* m = Mover(2, start);
  const float velocity[3] = {2000.0f, 0.0f, 0.0f};
  Drive(m, velocity);
  const float feet[3] = {80.0f, 0.0f, 0.0f};
  Player(4, feet);
  NextFrame();
  G_RunMover(m);
  EXPECT_FLOAT_EQ(m->world.origin[0], 100.0f);
  EXPECT_EQ(g_riderRecords[4].mover, G_EntityNumber(m));
  // The record holds the mover's full step of 100, not just the part left after it reached the
  // player at x 80.
  EXPECT_FLOAT_EQ(g_riderRecords[4].move[0], 100.0f);
}

TEST_F(Movers, ASlidingMoverSlidesPastItsOwnChildrenAndStopsAtAWall) {
  const float start[3] = {200.0f, 0.0f, 1.0f};
  gentity* m = Mover(2, start);
  // What the slide start sets (its own test is in the script mover tests).
  m->gameFlags |= GFL_SLIDING_MOVER;
  m->entityState.positionTrajectory.type = 1;
  const float velocity[3] = {400.0f, 0.0f, 0.0f};
  // A slider takes its speed from slideVelocity, so Drive is not used here as it is for movers on
  // a trajectory.
  Math_Vec3Copy(velocity, m->kindData.slideVelocity);
  // A slab in the way, too tall to step over, linked to the slider: it must not stop it.
  const float ahead[3] = {215.0f, 0.0f, 1.0f};
  gentity* child = Mover(3, ahead);
  child->world.contents = 0x10;
  SV_LinkWorldEntity(&child->world);
  ASSERT_TRUE(G_EntityLinkToKeepTransform(child, m, 0));
  NextFrame();
  G_RunMover(m);
  // The origin passes the child's origin at 215 in this one frame, which it could not do if the
  // child counted as an obstacle.
  EXPECT_NEAR(m->world.origin[0], 220.0f, 1e-3f);  // 400 units a second for 50 ms
  EXPECT_NEAR(m->world.origin[2], 1.0f, 1e-3f);
  EXPECT_TRUE(m->world.linked);
  // Ten more frames at 20 units each would take it to 420. The wall allows 300 less the block's 8,
  // so the origin has to end just short of 292.
  for (int32_t f = 0; f < 10; ++f) {
    NextFrame();
    G_RunMover(m);
  }
  // The wall's face is at x 300; the block is 8 units to either side of its origin.
  EXPECT_LE(m->world.origin[0], 292.0f);
  EXPECT_GT(m->world.origin[0], 291.0f);
}

// Checks the flag that TouchingPlatformSparesBrushMoversOfTheSameParent sets by hand, here through
// whole runs of G_RunEntity. A touch depends on the run before, so each case needs two. The second
// case has a trajectory with no speed: being on one is not enough, the mover must have changed
// place.
TEST_F(Movers, ABrushMoverTouchesOnlyAfterARunItMovedIn) {
  struct Case {
    const char* name;
    float speed;
    bool touchesInSecondRun;
  };
  const Case cases[] = {{"moving", 20.0f, true}, {"standing on a trajectory", 0.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetEntities();
    log().clear();
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    gentity* m = Mover(1, origin);
    m->world.contents = 0x1;
    SV_LinkWorldEntity(&m->world);
    const float velocity[3] = {c.speed, 0.0f, 0.0f};
    Drive(m, velocity);
    gentity* item = G_Spawn();
    item->entityState.kind = ET_ITEM;
    item->world.contents = 0x100;
    item->world.box = Bounds{{0, 0, 0}, {1, 1, 1}};
    // With a half size of 1 the item's underside is exactly at the platform's top of 16, so the
    // two touch from the start. At 20 units a second the mover shifts by 1 unit a frame and stays
    // under it.
    const float on[3] = {0.0f, 0.0f, 17.0f};
    G_SetEntityOrigin(item, on);
    SV_LinkWorldEntity(&item->world);
    const std::string touched = std::to_string(G_EntityNumber(item)) + " touching_platform <entity>";
    NextFrame();
    G_RunEntity(m);
    EXPECT_FALSE(Logged(touched)) << "the first run had no earlier move";
    NextFrame();
    G_RunEntity(m);
    // The log is not cleared between the two runs. The check after the first run has shown that
    // the line was absent, so finding it here means the second run wrote it.
    EXPECT_EQ(Logged(touched), c.touchesInSecondRun);
  }
}

TEST_F(Movers, APhysicsMoverFallingOntoAPlatformLandsOnItAndRidesIt) {
  // Creation of dvars is allowed first, then the physics dvars are registered, then the worlds are
  // made. The worlds are shut down at the end of the test, after each case has got rid of its
  // body.
  Dvar_AllowCreation();
  Phys_RegisterDvars();
  Phys_InitServerWorlds();
  struct Case {
    const char* name;
    float x;
    bool lands;
  };
  // Over the gap a platform; at x 0 the world's floor, which is no platform to land on.
  const Case cases[] = {{"over the platform", 800.0f, true}, {"over the world's floor", 0.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetEntities();
    log().clear();
    const float base[3] = {800.0f, 0.0f, 0.0f};
    gentity* platform = Mover(1, base);  // its top at z 16
    const float above[3] = {c.x, 0.0f, 40.0f};
    gentity* m = Mover(2, above);
    // The mover is yawed before the fall so that the landing can be seen to keep this angle.
    const float yawed[3] = {0.0f, 30.0f, 0.0f};
    G_SetEntityAngles(m, yawed);
    SV_LinkWorldEntity(&m->world);
    // The body has fallen to 20: the landing trace reaches 8 further, past the platform's top.
    const float bodyAt[3] = {c.x, 0.0f, 20.0f};
    const float quat[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float still[3] = {0.0f, 0.0f, 0.0f};
    PhysObjectParams params = {"mover", 0, 10.0f, 0.0f, 0.8f};
    PhysBody* body = Phys_CreateObject(PHYSICS_WORLD_ENTITIES, bodyAt, quat, still, &params);
    ASSERT_NE(body, nullptr);
    const float centre[3] = {0.0f, 0.0f, 0.0f}, half[3] = {8.0f, 8.0f, 8.0f};
    Phys_AddBoxGeom(PHYSICS_WORLD_ENTITIES, body, centre, half, false);
    m->physObject = body;
    // With a body attached and these types set, the run takes the mover's place from the body. In
    // the case that does not land, the trajectory base therefore ends at the body's z 20 and not
    // at the entity's 40.
    m->entityState.positionTrajectory.type = 1;
    m->entityState.angleTrajectory.type = 1;
    NextFrame();
    G_RunMover(m);
    const std::string finished = std::to_string(G_EntityNumber(m)) + " physics_finished";
    if (c.lands) {
      // Landing ends the simulation: the body is gone from the mover, the script hears
      // physics_finished, and a link to the platform takes over the motion.
      EXPECT_EQ(m->physObject, nullptr);
      EXPECT_TRUE(Logged(finished));
      ASSERT_NE(m->tagLink, nullptr);
      EXPECT_EQ(m->tagLink->parent, platform);
      // On the platform's top, raised by the block's half height; only the yaw kept.
      EXPECT_NEAR(m->world.origin[2], 16.0f + 8.0f, 0.25f);
      EXPECT_FLOAT_EQ(m->world.origin[0], 800.0f);
      EXPECT_FLOAT_EQ(m->world.angles[1], 30.0f);
      EXPECT_EQ(m->entityState.positionTrajectory.type, 0);  // stationary
    } else {
      EXPECT_EQ(m->tagLink, nullptr);
      EXPECT_FLOAT_EQ(m->entityState.positionTrajectory.base[2], 20.0f);  // the body's place
    }
    // Only a mover that did not land still has its body here. It must be destroyed while the
    // physics world exists, and the pointer cleared so that the entity does not keep a dead body.
    // A landed mover has its link undone instead, before the next case resets the entities.
    if (m->physObject) {
      Phys_DestroyObject(PHYSICS_WORLD_ENTITIES, static_cast<PhysBody*>(m->physObject));
      m->physObject = nullptr;
    }
    if (m->tagLink) G_EntityUnlinkFromTag(m);
  }
  Phys_ShutdownServerWorlds(false);
}

// ---------------------------------------------------------------- riders

class Riders : public MoverWorld {};

// A player has one mover number, so two movers may compete for him. A mover that is moving keeps
// him; one at rest gives him up to the mover that pushes.
TEST_F(Riders, RecordingKeepsARiderWithTheMoverThatCarriesIt) {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  gentity* own = Mover(1, origin);
  gentity* other = Mover(2, origin);
  struct Case {
    const char* name;
    bool ownMoving;
    bool mantling;
    bool startsOnOwn;
    int32_t mover;  // expected moverEnt after the push of `other`
    bool recorded;
    bool pushed;
  };
  // Mantling alters the result in two ways. Without a mover he is left out altogether, with no
  // number and no record. On a still mover he changes over and is recorded, but without the pushed
  // flag.
  const Case cases[] = {
      {"own mover moving", true, false, true, G_EntityNumber(own), false, false},
      {"own mover still", false, false, true, G_EntityNumber(other), true, true},
      {"no mover", false, false, false, G_EntityNumber(other), true, true},
      {"mantling without a mover", false, true, false, NoEntityNumber, false, false},
      {"mantling on a still mover", false, true, true, G_EntityNumber(other), true, false},
  };
  const float feet[3] = {0.0f, 0.0f, 16.0f};
  gentity* p = Player(2, feet);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same player serves all the cases, so the rider table and his state are put back each
    // time; otherwise a record from the case before would pass for a new one.
    G_ClearRiders();
    PlayerState& ps = g_clients[2].playerState;
    ps.statusFlags = 0;
    ps.moveFlags = c.mantling ? static_cast<uint32_t>(MOVEF_MANTLE) : 0u;
    ps.moverEnt = c.startsOnOwn ? G_EntityNumber(own) : NoEntityNumber;
    // Whether the player's own mover counts as moving is read from its trajectory rate, so the
    // rate alone is set and the mover stays in place.
    own->entityState.positionTrajectory.delta[0] = c.ownMoving ? 10.0f : 0.0f;
    const float move[3] = {1.0f, 0.0f, 0.0f}, zero[3] = {0.0f, 0.0f, 0.0f};
    G_RecordRider(p, other, move, zero);
    EXPECT_EQ(ps.moverEnt, c.mover);
    EXPECT_EQ(g_riderRecords[2].mover, c.recorded ? G_EntityNumber(other) : NoEntityNumber);
    EXPECT_EQ((ps.statusFlags & PS_STATUS_MOVER_PUSHED) != 0, c.pushed);
  }
}

// The flag is set before the push and decides how G_MoveRiders treats the rider. He stands at the
// mover's centre, so the turn of 10 degrees adds no sideways shift and shows up only in his view
// offset: 10 for a stander, 0 for a pushed rider.
TEST_F(Riders, AStandingRiderMovesAndTurnsWithTheMoverAPushedOneOnlyMoves) {
  for (const bool pushed : {false, true}) {
    SCOPED_TRACE(pushed ? "pushed" : "standing");
    ResetEntities();
    G_ClearRiders();
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    gentity* m = Mover(1, origin);
    // The platform's top is at 16; the extra eighth of a unit keeps the feet just clear of it, so
    // that the player does not start inside the solid.
    const float feet[3] = {0.0f, 0.0f, 16.125f};
    gentity* p = Player(1, feet);
    PlayerState& ps = g_clients[1].playerState;
    ps.angleOffsets[1] = 0.0f;
    ps.statusFlags = pushed ? PS_STATUS_MOVER_PUSHED : 0;
    ps.groundEntity = G_EntityNumber(m);
    ps.moverEnt = G_EntityNumber(m);
    const float move[3] = {8.0f, 0.0f, 0.0f}, rotation[3] = {0.0f, 10.0f, 0.0f};
    G_MoverPush(m, move, rotation);
    ASSERT_EQ(g_riderRecords[1].mover, G_EntityNumber(m));
    G_MoveRiders();
    EXPECT_GT(p->world.origin[0], 4.0f);
    EXPECT_FLOAT_EQ(ps.position[0], p->world.origin[0]);
    EXPECT_FLOAT_EQ(ps.angleOffsets[1], pushed ? 0.0f : 10.0f);
    // Placing a rider uses up its record. The next frame starts without one unless a mover records
    // him again.
    EXPECT_EQ(g_riderRecords[1].mover, NoEntityNumber);
  }
}

// An agent rides a mover only while its path leads on over the mover's own nodes; a pushed
// agent is shoved, never carried; a player always rides.
TEST_F(Riders, AnAgentRidesOnlyWhileItsNextPathPointRidesAMovingParent) {
  // Nodes 0 and 1 belong to the lift, nodes 2 and 3 do not. Node 1 is where the agent stands.
  PathDataBuilder graph(R"(
    node 1 32 0 16 parent=lift
    node 1 0 0 16 parent=lift
    node 1 900 0 0
    node 1 800 0 0
  )");
  struct Case {
    const char* name;
    std::vector<int32_t> path;  // node of each waypoint, goal first
    bool pushed;
    bool carried;
  };
  // With the goal first, the last entry is the node the agent is at and the one before it is the
  // next point. Path {0, 1} leads from node 1 to node 0 on the lift; {2, 1} leads off it. A path
  // of a single entry has no next point, so there is no ride.
  const Case cases[] = {
      {"next point on the lift", {0, 1}, false, true},
      {"next point off the lift", {2, 1}, false, false},
      {"no path", {}, false, false},
      {"at the end of its path", {1}, false, false},
      {"pushed, next point on the lift", {0, 1}, true, false},
  };
  constexpr int32_t kSlot = 2;
  const int32_t n = AI_FIRST_AGENT_ENTITY + kSlot;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetEntities();
    G_ClearRiders();
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    gentity* m = Mover(1, origin);
    // The name must be on the mover before StartLevel, which ties the nodes to their parent
    // through it. Each case resets the entities, so the tie has to be made again; the assert
    // catches a graph without its lift, which would make the agent refuse for the wrong reason.
    m->targetname = ScrStr_FromText("lift", 1);
    graph.StartLevel();
    ASSERT_EQ(PathNode_GetParent(graph.Node(0)), m);
    const float feet[3] = {0.0f, 0.0f, 16.125f};
    // Built by hand, since Player sets up a client. The entity number, the agent record and the AI
    // state must all belong to the same slot, because the rider code goes from one to the other.
    gentity* a = &g_entities[n];  // an agent with a player's body
    a->isLive = 1;
    a->entityState.entityNum = n;
    a->entityState.kind = ET_AGENT;
    a->world.number = n;
    a->world.type = ET_AGENT;
    a->world.box = Bounds{{0.0f, 0.0f, 35.0f}, {15.0f, 15.0f, 35.0f}};
    a->world.contents = CONTENTS_PLAYER_BODY;
    a->moveClipMask = 0x2810011;
    a->health = 100;
    a->agentRec = &g_agents[kSlot];
    G_SetEntityOrigin(a, feet);
    SV_LinkWorldEntity(&a->world);
    PlayerState& ps = g_agents[kSlot].ps;
    ps = PlayerState{};
    ps.entityNumber = n;
    ps.groundEntity = G_EntityNumber(m);
    ps.moverEnt = G_EntityNumber(m);
    ps.statusFlags = c.pushed ? PS_STATUS_MOVER_PUSHED : 0;
    for (int32_t i = 0; i < 3; ++i) ps.position[i] = feet[i];
    AIPath& path = g_agentAI[kSlot].head.path;
    path = AIPath{};
    path.count = static_cast<uint8_t>(c.path.size());
    for (size_t w = 0; w < c.path.size(); ++w) path.waypoints[w].node = c.path[w];
    const float move[3] = {8.0f, 0.0f, 0.0f}, rotation[3] = {0.0f, 0.0f, 0.0f};
    G_MoverPush(m, move, rotation);
    // The push records the agent in every case, even when he will not ride. The choice is made
    // later, in G_MoveRiders.
    ASSERT_EQ(g_riderRecords[n].mover, G_EntityNumber(m));
    G_MoveRiders();
    EXPECT_FLOAT_EQ(a->world.origin[0], c.carried ? 8.0f : 0.0f);
    EXPECT_EQ(Agent_MayRideMover(a), c.carried);
    // This entity did not come from G_Spawn, and the agent tables are global, so the test takes
    // back by hand what it filled in.
    a->agentRec = nullptr;
    a->isLive = 0;
    SV_UnlinkWorldEntity(&a->world);
    path = AIPath{};
  }
  const float feet[3] = {0.0f, 0.0f, 16.125f};
  EXPECT_TRUE(Agent_MayRideMover(Player(1, feet)));
  PathNode_LevelShutdown();
}

// A vehicle passes its push on through G_PushRiderWithMover, which only notes the rider: the mover
// number and the pushed flag are set at once, the place changes in G_MoveRiders. Starting without
// a mover shows that both come from this call.
TEST_F(Riders, AVehiclesPushCarriesAPlayerAsAPushedRiderPlacedWithTheOthers) {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  gentity* vehicle = Mover(1, origin);
  const float feet[3] = {-40.0f, 0.0f, 16.125f};
  gentity* p = Player(3, feet);
  PlayerState& ps = g_clients[3].playerState;
  ps.moverEnt = NoEntityNumber;
  ps.angleOffsets[1] = 0.0f;
  G_ClearRiders();
  const float move[3] = {6.0f, 0.0f, 0.0f}, rotation[3] = {0.0f, 10.0f, 0.0f};
  EXPECT_TRUE(G_PushRiderWithMover(p, vehicle, move, rotation));
  // Nothing moves until the riders are placed.
  EXPECT_FLOAT_EQ(p->world.origin[0], -40.0f);
  EXPECT_EQ(ps.moverEnt, G_EntityNumber(vehicle));
  EXPECT_NE(ps.statusFlags & PS_STATUS_MOVER_PUSHED, 0u);
  G_MoveRiders();
  EXPECT_GT(p->world.origin[0], -40.0f);
  EXPECT_FLOAT_EQ(ps.position[0], p->world.origin[0]);
  EXPECT_FLOAT_EQ(ps.angleOffsets[1], 0.0f);  // pushed, not standing on it: the view keeps its yaw
}

// A player stuck against a blocker is reported twice, to the mover and to the player, or not at
// all. Either a ghost move type or an invisible blocker is enough to silence both.
TEST_F(Riders, UnresolvedCollisionGoesToBothUnlessGhostOrInvisibleBlocker) {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  gentity* m = Mover(1, origin);
  gentity* invisible = Mover(2, origin);
  invisible->entityState.kind = ET_INVISIBLE;
  gentity* solid = Mover(2, origin);
  const float feet[3] = {0.0f, 0.0f, 0.0f};
  gentity* p = Player(4, feet);
  struct Case {
    int32_t moveType;
    gentity* blocker;
    bool reported;
  };
  const Case cases[] = {{MOVE_NORMAL, solid, true}, {MOVE_GHOST_FAST, solid, false}, {MOVE_NORMAL, invisible, false}};
  for (const Case& c : cases) {
    log().clear();
    g_clients[4].playerState.moveType = c.moveType;
    G_NotifyUnresolvedCollision(m, p, G_EntityNumber(c.blocker));
    const bool toMover = Logged(std::to_string(G_EntityNumber(m)) + " unresolved_collision <entity>");
    // The player's entity number equals his client slot, hence the plain 4.
    const bool toRider = Logged("4 unresolved_collision <entity>");
    EXPECT_EQ(toMover, c.reported);
    EXPECT_EQ(toRider, c.reported);
  }
}

// No push comes first, so there is no rider record: the stuck check goes by moverEnt alone. With
// his feet at z -20 the player's body runs through the platform, whose top is at 16. On a ladder
// the same overlap is not reported.
TEST_F(Riders, ARiderInsideTheMoverIsReportedStuck) {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  gentity* m = Mover(1, origin);
  const float inside[3] = {0.0f, 0.0f, -20.0f};
  gentity* p = Player(5, inside);
  g_clients[5].playerState.moverEnt = G_EntityNumber(m);
  G_MoveRiders();
  EXPECT_TRUE(Logged("5 unresolved_collision <entity>"));
  log().clear();
  g_clients[5].playerState.moveFlags = MOVEF_LADDER;
  G_MoveRiders();
  EXPECT_TRUE(log().empty());
  (void)p;
}

TEST_F(Riders, ADeadPlayerNeverRidesAndAStanderTakesTheMoverBelow) {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  gentity* m = Mover(1, origin);
  const float feet[3] = {0.0f, 0.0f, 16.125f};
  gentity* p = Player(6, feet);
  PlayerState& ps = g_clients[6].playerState;
  ps.moverEnt = G_EntityNumber(m);
  G_UpdateActorPlatform(p, 1);
  EXPECT_EQ(ps.moverEnt, G_EntityNumber(m));
  // Only the move type and the flag change between the two calls, and the platform is still under
  // him. Losing the mover is therefore due to his death, which clears the pushed flag as well.
  ps.moveType = MOVE_DEAD;
  ps.statusFlags |= PS_STATUS_MOVER_PUSHED;
  G_UpdateActorPlatform(p, 1);
  EXPECT_EQ(ps.moverEnt, NoEntityNumber);
  EXPECT_EQ(ps.statusFlags & PS_STATUS_MOVER_PUSHED, 0u);
}

TEST_F(Riders, WalkingOffTheEdgeKeepsRidingWhileTheWalkTouchesTheModel) {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  gentity* m = Mover(1, origin);
  struct Case {
    float x;
    int8_t forward;
    bool keeps;
  };
  // Facing +x, off the platform's edge at x 64, with a box 15 wide: still overlapping the edge,
  // walking back to it, standing still, and too far away.
  const Case cases[] = {{75.0f, 127, true}, {84.0f, -127, true}, {75.0f, 0, false}, {120.0f, 127, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    const float feet[3] = {c.x, 0.0f, 8.0f};
    gentity* p = Player(7, feet);
    PlayerState& ps = g_clients[7].playerState;
    ps.moverEnt = G_EntityNumber(m);
    ps.statusFlags = PS_STATUS_MOVER_PUSHED;
    // Without a ground entity the ride cannot be kept by standing; it rests on the walk test
    // alone.
    ps.groundEntity = NoEntityNumber;
    g_clients[7].session.currentCmd.moveForward = c.forward;
    G_UpdateActorPlatform(p, 0);
    EXPECT_EQ(ps.moverEnt, c.keeps ? G_EntityNumber(m) : NoEntityNumber);
  }
}

// A platform without an inline model (a vehicle without a collmap, a script model) gives a
// walker nothing to touch: the world around him does not stand in for its model.
TEST_F(Riders, WalkingNearAPlatformWithoutAnInlineModelEndsTheRide) {
  gentity* m = G_Spawn();
  m->entityState.kind = ET_VEHICLE;
  m->world.type = ET_VEHICLE;
  // A plain box shape, so there is no inline model for the walk to be tested against. The player
  // walks at x 200, far from the 16 unit box, with only the world near him.
  m->world.shape = WORLD_SHAPE_BOX;
  m->world.box = Bounds{{0.0f, 0.0f, 0.0f}, {16.0f, 16.0f, 16.0f}};
  const float origin[3] = {0.0f, 0.0f, 40.0f};  // the floor lies 40 below it
  G_SetEntityOrigin(m, origin);
  SV_LinkWorldEntity(&m->world);
  const float feet[3] = {200.0f, 0.0f, 8.0f};
  gentity* p = Player(7, feet);
  PlayerState& ps = g_clients[7].playerState;
  ps.moverEnt = G_EntityNumber(m);
  ps.statusFlags = PS_STATUS_MOVER_PUSHED;
  g_clients[7].session.currentCmd.moveForward = 127;
  G_UpdateActorPlatform(p, 0);
  EXPECT_EQ(ps.moverEnt, NoEntityNumber);
}

// ---------------------------------------------------------------- carried missiles and items

class Carried : public MoverWorld {
 protected:
  // Puts an entity at a place with its carrier handle already set, as if it had come to rest on
  // the platform. The platform may be null, which leaves the entity without a carrier.
  gentity* Resting(int32_t kind, const float* at, gentity* platform) {
    gentity* e = G_Spawn();
    e->entityState.kind = kind;
    G_SetEntityOrigin(e, at);
    EntHandle_Set(&e->carrierEntity, platform);
    SV_LinkWorldEntity(&e->world);
    return e;
  }
};

TEST_F(Carried, AGrenadeMovesWithItsMoverUntilAWallStopsIt) {
  const float origin[3] = {200.0f, 0.0f, 0.0f};
  gentity* m = Mover(1, origin);
  // G_FollowMovingPlatform works from the carrier's rates and expects the carrier to have moved
  // already. The tests therefore set the rate and shift the origin by the matching step
  // themselves: 200 units a second is 10 in 50 ms.
  m->entityState.positionTrajectory.delta[0] = 200.0f;  // 10 units a frame
  const float at[3] = {250.0f, 0.0f, 17.0f};
  gentity* g = Resting(ET_MISSILE, at, m);
  m->world.origin[0] += 10.0f;
  EXPECT_EQ(G_FollowMovingPlatform(g), 1);
  EXPECT_NEAR(g->world.origin[0], 260.0f, 1e-3f);
  // The trajectory base has to follow the origin, or evaluating the trajectory would put the
  // grenade back at 250.
  EXPECT_NEAR(g->entityState.positionTrajectory.base[0], 260.0f, 1e-3f);
  // Four more frames carry it into the wall at x 300.
  int32_t carried = 1;
  for (int32_t f = 0; f < 5 && carried; ++f) {
    m->world.origin[0] += 10.0f;
    carried = G_FollowMovingPlatform(g);
  }
  EXPECT_EQ(carried, 0);
  EXPECT_LE(g->world.origin[0], 300.0f);
  // A grenade stopped by a wall loses its carrier, so the mover goes on without it and does not
  // pick it up again in the next frame.
  EXPECT_FALSE(EntHandle_IsSet(&g->carrierEntity));
}

TEST_F(Carried, ARotatingPlatformTurnsAGrenadeAroundItsOrigin) {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  gentity* m = Mover(1, origin);
  m->entityState.angleTrajectory.delta[1] = 1800.0f;  // 90 degrees a frame
  m->world.angles[1] = 90.0f;                          // already turned this frame
  const float at[3] = {40.0f, 0.0f, 17.0f};
  gentity* grenade = Resting(ET_MISSILE, at, m);
  // The grenade is 40 units out along x, and a quarter turn about the platform's origin brings it
  // from (40, 0) to (0, 40).
  EXPECT_EQ(G_FollowMovingPlatform(grenade), 1);
  EXPECT_NEAR(grenade->world.origin[0], 0.0f, 1e-3f);
  EXPECT_NEAR(grenade->world.origin[1], 40.0f, 1e-3f);
  // A platform at rest carries nothing and keeps its passenger's handle.
  m->entityState.angleTrajectory.delta[1] = 0.0f;
  gentity* still = Resting(ET_MISSILE, at, m);
  // Zero has two meanings, told apart by the handle: here it is kept, so the ride resumes when the
  // platform moves again, while a wall or a landing clears it.
  EXPECT_EQ(G_FollowMovingPlatform(still), 0);
  EXPECT_TRUE(EntHandle_IsSet(&still->carrierEntity));
}

// A vehicle's motion is its vehicle record's velocity and angular velocity: its entity state's
// trajectories only hold its placement, with no rates.
TEST_F(Carried, AGrenadeOnADrivingVehicleRidesWithItsVelocityAndTurn) {
  struct Case {
    float velocityX;
    float yawRate;
    float turnedYaw;
    float x, y;
  };
  // 10 units a frame along x; 90 degrees a frame about the vehicle's origin.
  const Case cases[] = {{200.0f, 0.0f, 0.0f, 260.0f, 0.0f}, {0.0f, 1800.0f, 90.0f, 200.0f, 50.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yawRate);
    const float origin[3] = {200.0f, 0.0f, 0.0f};
    gentity* v = Mover(1, origin);
    v->entityState.kind = ET_VEHICLE;
    v->world.type = ET_VEHICLE;
    VehicleInstance vehicle{};
    vehicle.entity = v;
    vehicle.velocity[0] = c.velocityX;
    vehicle.angularVelocity[1] = c.yawRate;
    v->vehicleInstance = &vehicle;
    // The vehicle has already moved this frame.
    v->world.origin[0] += c.velocityX * 0.05f;
    v->world.angles[1] = c.turnedYaw;
    const float at[3] = {250.0f, 0.0f, 17.0f};
    gentity* g = Resting(ET_MISSILE, at, v);
    EXPECT_EQ(G_FollowMovingPlatform(g), 1);
    EXPECT_NEAR(g->world.origin[0], c.x, 1e-3f);
    EXPECT_NEAR(g->world.origin[1], c.y, 1e-3f);
    EXPECT_TRUE(EntHandle_IsSet(&g->carrierEntity));
    // The vehicle record is a local of this loop, so the entity must let go of it before the
    // iteration ends. Both entities are released too, to keep them out of the next case.
    v->vehicleInstance = nullptr;
    G_ReleaseEntity(g);
    G_ReleaseEntity(v);
  }
}

// Around x 700 there is no floor below, so the probe finds nothing to land on and the item stays
// with its carrier.
TEST_F(Carried, AnItemOverAGapKeepsRidingAndSettlesOnTheFloor) {
  const float origin[3] = {700.0f, 0.0f, 0.0f};
  gentity* m = Mover(1, origin);
  m->entityState.positionTrajectory.delta[1] = 100.0f;
  const float over[3] = {700.0f, 0.0f, 17.0f};
  gentity* item = Resting(ET_ITEM, over, m);
  EXPECT_EQ(G_FollowMovingPlatform(item), 1);
  EXPECT_TRUE(EntHandle_IsSet(&item->carrierEntity));

  // Over the floor, 5 units above it: the probe finds the world and the item lands.
  const float low[3] = {0.0f, 0.0f, -12.0f};
  gentity* floorMover = Mover(2, low);
  // The carrier needs a rate here: a platform at rest also returns 0, and the result would then
  // not show a landing.
  floorMover->entityState.positionTrajectory.delta[1] = 100.0f;
  const float above[3] = {100.0f, 0.0f, 5.0f};
  gentity* landing = Resting(ET_ITEM, above, floorMover);
  EXPECT_EQ(G_FollowMovingPlatform(landing), 0);
  EXPECT_NEAR(landing->world.origin[2], 0.0f, 0.2f);
  EXPECT_FALSE(EntHandle_IsSet(&landing->carrierEntity));
}

// The search only sets the carrier handle when attach is 0 and leaves the entity at z 150. With
// attach it moves the entity down to the top at 100 plus 16 and links it; the link then replaces
// the handle, which is cleared.
TEST_F(Carried, FindingThePlatformBelow) {
  const float origin[3] = {0.0f, 0.0f, 100.0f};
  gentity* m = Mover(1, origin);
  const float above[3] = {0.0f, 0.0f, 150.0f};
  gentity* e = Resting(ET_ITEM, above, nullptr);
  EXPECT_EQ(G_FindPlatformBelow(e, 0), 1);
  EXPECT_EQ(EntHandle_Get(&e->carrierEntity), m);

  // With attach the entity sits on the platform, linked to it.
  EXPECT_EQ(G_FindPlatformBelow(e, 1), 1);
  EXPECT_NEAR(e->world.origin[2], 116.0f, 0.2f);
  ASSERT_NE(e->tagLink, nullptr);
  EXPECT_EQ(e->tagLink->parent, m);
  EXPECT_FALSE(EntHandle_IsSet(&e->carrierEntity));

  // Over the plain floor the handle is cleared.
  const float floor[3] = {-500.0f, 0.0f, 10.0f};
  // Starts with the mover as its carrier, although that one is 500 units away, so that the
  // clearing of an old handle can be seen.
  gentity* f = Resting(ET_ITEM, floor, m);
  EXPECT_EQ(G_FindPlatformBelow(f, 0), 0);
  EXPECT_FALSE(EntHandle_IsSet(&f->carrierEntity));
}

}  // namespace
