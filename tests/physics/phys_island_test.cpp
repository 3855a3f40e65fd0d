// Islands and sleep: the joint limit of an island, waking through joints, auto-disable.
#include <gtest/gtest.h>

#include <vector>

#include "physics/phys_test_support.h"

namespace {

using phystest::Sim;

// A chain of joints+1 bodies joined by ball joints, with no gravity and every body drifting.
struct Chain {
  explicit Chain(int32_t joints) : sim(joints + 2), balls(static_cast<size_t>(joints)) {
    Phys_WorldSetGravity(sim.world(), 0, 0, 0);
    for (int32_t i = 0; i <= joints; ++i) {
      PhysBody* b = sim.AddBody(static_cast<float>(i) * 10.0f, 0, 0);
      Phys_BodySetLinearVelocity(b, 0, 0, 5.0f);
      bodies.push_back(b);
    }
    for (int32_t i = 0; i < joints; ++i) {
      PhysBallJoint* j = &balls[static_cast<size_t>(i)];
      Phys_JointInit(j, sim.world(), PHYS_JOINT_BALL);
      Phys_JointAttach(j, bodies[static_cast<size_t>(i)], bodies[static_cast<size_t>(i) + 1]);
      const float mid[3] = {static_cast<float>(i) * 10.0f + 5.0f, 0, 0};
      Phys_BallSetAnchor(j, mid);
    }
  }
  Sim sim;
  std::vector<PhysBallJoint> balls;
  std::vector<PhysBody*> bodies;
};

TEST(PhysIslands, An95JointIslandIsSolvedAnd96JointsSleepWhole) {
  struct Case {
    int32_t joints;
    bool solved;
  } cases[] = {{95, true}, {96, false}};
  for (const Case& c : cases) {
    Chain chain(c.joints);
    chain.sim.Step();
    int32_t asleep = 0;
    for (PhysBody* b : chain.bodies) asleep += Phys_BodyIsEnabled(b) ? 0 : 1;
    EXPECT_EQ(asleep, c.solved ? 0 : c.joints + 1) << c.joints;
    // A solved island moved; a sleeping one stayed where it was.
    EXPECT_EQ(chain.bodies.back()->position[2] > 0.0f, c.solved) << c.joints;
  }
}

TEST(PhysIslands, SleepingBodiesStayAsleepUnlessJoinedToAnAwakeOne) {
  Sim sim;
  PhysBody* sleeper = sim.AddBody(0, 0, 0);
  PhysBody* lone = sim.AddBody(50, 0, 0);
  PhysBody* awake = sim.AddBody(10, 0, 0);
  Phys_BodyDisable(sleeper);
  Phys_BodyDisable(lone);
  sim.Step();
  EXPECT_FALSE(Phys_BodyIsEnabled(sleeper));
  EXPECT_EQ(sleeper->position[2], 0.0f);
  EXPECT_TRUE(Phys_BodyIsEnabled(awake));

  PhysBallJoint j = {};
  Phys_JointInit(&j, sim.world(), PHYS_JOINT_BALL);
  Phys_JointAttach(&j, sleeper, awake);
  const float mid[3] = {5, 0, 0};
  Phys_BallSetAnchor(&j, mid);
  sim.Step();
  EXPECT_TRUE(Phys_BodyIsEnabled(sleeper));
  EXPECT_LT(sleeper->position[2], 0.0f);  // solved with the awake body in the same step
  EXPECT_FALSE(Phys_BodyIsEnabled(lone));
  Phys_JointDestroy(&j);
}

TEST(PhysIslands, AnIdleBodySleepsOneStepAfterItsIdleSteps) {
  Sim sim;
  Phys_WorldSetGravity(sim.world(), 0, 0, 0);
  Phys_WorldSetAutoDisableFlag(sim.world(), 1);
  Phys_WorldSetAutoDisableSteps(sim.world(), 10);
  PhysBody* idle = sim.AddBody(0, 0, 0);
  PhysBody* moving = sim.AddBody(100, 0, 0);
  Phys_BodySetLinearVelocity(idle, 0, 0, 1e-4f);  // below the threshold speed of 1e-3
  Phys_BodySetLinearVelocity(moving, 0, 0, 1.0f);
  for (int32_t i = 0; i < 10; ++i) sim.Step();
  EXPECT_TRUE(Phys_BodyIsEnabled(idle));
  sim.Step();
  EXPECT_FALSE(Phys_BodyIsEnabled(idle));
  EXPECT_EQ(idle->linearVelocity[2], 0.0f);
  EXPECT_TRUE(Phys_BodyIsEnabled(moving));
  // Setting a velocity does not wake it; enabling does, with fresh countdowns.
  Phys_BodySetAngularVelocity(idle, 0, 0, 1.0f);
  EXPECT_FALSE(Phys_BodyIsEnabled(idle));
  Phys_BodyEnable(idle);
  EXPECT_EQ(idle->idleStepsLeft, 10);
}

}  // namespace
