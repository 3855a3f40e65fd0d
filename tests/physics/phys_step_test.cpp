// The world step end to end: free fall, resting and sliding contact, a hinged pendulum, the
// velocity clamp, and determinism of the seeded row shuffle and of both solver forms.
#include <gtest/gtest.h>

#include <cstring>

#include "physics/phys_test_support.h"

namespace {

using phystest::kGravity;
using phystest::kStep;
using phystest::Sim;

TEST(PhysStep, ABoxFallsUnderGravityBySemiImplicitEuler) {
  Sim sim;
  PhysBody* b = sim.AddBox(0, 0, 1000, 10, 10, 10);
  const int32_t n = 30;
  for (int32_t i = 0; i < n; ++i) sim.Step();
  // v_n = -g h n; z_n = z0 - g h^2 n (n + 1) / 2
  EXPECT_NEAR(b->linearVelocity[2], -kGravity * kStep * n, 1e-2f);
  EXPECT_NEAR(b->position[2], 1000.0f - kGravity * kStep * kStep * n * (n + 1) / 2.0f, 1e-2f);
  EXPECT_EQ(b->position[0], 0.0f);
}

TEST(PhysStep, ABoxComesToRestOnAStaticBox) {
  Sim sim;
  sim.AddStaticBox(0, 0, -50, 400, 400, 100);  // top face at z = 0
  PhysBody* b = sim.AddBox(0, 0, 20, 10, 10, 10, 5.0f);
  for (int32_t i = 0; i < 240; ++i) sim.Step();
  EXPECT_NEAR(b->position[2], 5.0f, 0.5f);
  EXPECT_NEAR(b->position[0], 0.0f, 0.1f);
  EXPECT_LT(std::fabs(b->linearVelocity[2]), 1.0f);
  // Still flat: the box's z axis points up.
  EXPECT_NEAR(b->rotation[10], 1.0f, 1e-3f);
}

TEST(PhysStep, FrictionBringsASlidingBoxToAStop) {
  struct Case {
    float mu;
    float v0;
  } cases[] = {{0.5f, 200.0f}, {1.0f, 300.0f}};
  for (const Case& c : cases) {
    Sim sim;
    sim.SetFriction(c.mu);
    sim.AddStaticBox(0, 0, -50, 4000, 4000, 100);
    PhysBody* b = sim.AddBox(0, 0, 5, 10, 10, 10, 2.0f);
    for (int32_t i = 0; i < 30; ++i) sim.Step();  // settle
    const float x0 = b->position[0];
    Phys_BodySetLinearVelocity(b, c.v0, 0, 0);
    for (int32_t i = 0; i < 180; ++i) sim.Step();
    EXPECT_LT(std::fabs(b->linearVelocity[0]), 1.0f) << c.mu;
    // Coulomb friction: the box slides v0^2 / (2 mu g).
    const float expected = c.v0 * c.v0 / (2.0f * c.mu * kGravity);
    EXPECT_NEAR(b->position[0] - x0, expected, 0.25f * expected) << c.mu;
  }
}

TEST(PhysStep, AHingedPendulumKeepsItsLength) {
  // A rod 100 long hinged at one end: its centre keeps 50 from the hinge (within 2%: the
  // velocity-level constraint strays a little each step and the error reduction pulls it back).
  Sim sim;
  PhysBody* rod = sim.AddBody(50, 0, 0);
  PhysMass m;
  Phys_MassSetBoxTotal(&m, 2.0f, 100, 4, 4);
  Phys_BodySetMass(rod, &m);
  PhysHingeJoint hinge = {};
  ASSERT_TRUE(Phys_JointInit(&hinge, sim.world(), PHYS_JOINT_HINGE));
  Phys_JointAttach(&hinge, rod, nullptr);
  const float anchor[3] = {0, 0, 0};
  const float axis[3] = {0, 1, 0};
  Phys_HingeSetAnchor(&hinge, anchor);
  Phys_HingeSetAxis(&hinge, axis);
  float lowest = 0.0f;
  for (int32_t i = 0; i < 240; ++i) {
    sim.Step();
    ASSERT_NEAR(phystest::Distance(rod->position, anchor), 50.0f, 1.0f) << i;
    ASSERT_NEAR(rod->position[1], 0.0f, 0.01f);
    if (rod->position[2] < lowest) lowest = rod->position[2];
  }
  // It really swung: through the bottom of its arc.
  EXPECT_LT(lowest, -49.0f);
  // And it stayed on its hinge axis: the rod's y axis still points along world y.
  EXPECT_NEAR(rod->rotation[5], 1.0f, 1e-3f);
}

TEST(PhysStep, TheVelocityClampLimitsSpinAndSpeed) {
  struct Case {
    float worldMaxAng;
    float bodyMaxLin;
    float spin;
    float speed;
    float spinAfter;
    float speedAfter;
  } cases[] = {
      {15.0f, 0.0f, 50.0f, 10.0f, 14.0f, 10.0f},
      {0.0f, 0.0f, 50.0f, 10.0f, 0.0f, 10.0f},
      {100.0f, 0.0f, 50.0f, 2000000.0f, 39.0f, 999900.0f},
      {100.0f, 500.0f, 0.0f, 600.0f, 0.0f, 400.0f},
      // A limit below 100 stops the body instead of turning it round.
      {100.0f, 50.0f, 0.0f, 600.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    Sim sim;
    Phys_WorldSetGravity(sim.world(), 0, 0, 0);
    Phys_WorldSetMaxAngularSpeed(sim.world(), c.worldMaxAng);
    PhysBody* b = sim.AddBody(0, 0, 0);
    b->maxLinearSpeed = c.bodyMaxLin;
    Phys_BodySetAngularVelocity(b, 0, 0, c.spin);
    Phys_BodySetLinearVelocity(b, c.speed, 0, 0);
    sim.Step();
    EXPECT_NEAR(b->angularVelocity[2], c.spinAfter, 1e-3f) << c.worldMaxAng << " " << c.spin;
    EXPECT_NEAR(b->linearVelocity[0], c.speedAfter, 1e-2f * (1.0f + c.speedAfter)) << c.speed;
  }
}

// A pile of boxes settling on a floor: many contacts, friction rows and shuffles, in islands
// of many bodies and of one.
struct PileState {
  std::vector<float> values;
};

PileState RunPile(int32_t steps, PhysSolverForm form) {
  const PhysSolverForm saved = Phys_GetSolverForm();
  Phys_SetSolverForm(form);
  Sim sim;
  sim.AddStaticBox(0, 0, -50, 2000, 2000, 100);
  std::vector<PhysBody*> boxes;
  for (int32_t i = 0; i < 12; ++i) {
    PhysBody* b = sim.AddBox(static_cast<float>(i % 3) * 11.0f, static_cast<float>(i / 3 % 2) * 3.0f,
                             6.0f + static_cast<float>(i) * 10.5f, 10, 10, 10);
    float q[4];
    phystest::AxisAngleQuat(q, 0, 0, 1, 0.1f * static_cast<float>(i));
    Phys_BodySetQuaternion(b, q);
    boxes.push_back(b);
  }
  // And a box on its own, spinning as it lands: an island of one body.
  PhysBody* lone = sim.AddBox(500, 0, 20, 10, 10, 10);
  Phys_BodySetAngularVelocity(lone, 1.0f, 2.0f, 3.0f);
  boxes.push_back(lone);
  for (int32_t i = 0; i < steps; ++i) sim.Step();
  PileState s;
  for (PhysBody* b : boxes) {
    s.values.insert(s.values.end(), b->position, b->position + 3);
    s.values.insert(s.values.end(), b->quaternion, b->quaternion + 4);
    s.values.insert(s.values.end(), b->linearVelocity, b->linearVelocity + 3);
  }
  Phys_SetSolverForm(saved);
  return s;
}

bool SameBits(const PileState& a, const PileState& b) {
  return a.values.size() == b.values.size() &&
         std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(float)) == 0;
}

TEST(PhysStep, TheSeededShuffleGivesIdenticalResultsRunToRun) {
  const PileState first = RunPile(90, PHYS_SOLVER_SCALAR);
  const PileState second = RunPile(90, PHYS_SOLVER_SCALAR);
  EXPECT_TRUE(SameBits(first, second));
  for (float v : first.values) EXPECT_TRUE(std::isfinite(v));
}

TEST(PhysStep, BothSolverFormsGiveTheSameBodiesBitForBit) {
  const PileState scalar = RunPile(90, PHYS_SOLVER_SCALAR);
  const PileState vector = RunPile(90, PHYS_SOLVER_SSE2);
  EXPECT_TRUE(SameBits(scalar, vector));
}

TEST(PhysStep, AnEmptyWorldAndAJointlessIslandStillStep) {
  Sim sim;
  Phys_QuickStep(sim.world(), kStep);  // no bodies: nothing to do
  PhysBody* b = sim.AddBody(0, 0, 0);
  Phys_BodySetAngularVelocity(b, 0, 0, 3.0f);
  sim.Step();
  EXPECT_LT(b->position[2], 0.0f);  // gravity and position integration
  EXPECT_NEAR(b->quaternion[3], std::sin(1.5f * kStep), 1e-4f);
}

// A contact between the world and body, or between two bodies, added straight to the group.
PhysContactJoint* AddContact(Sim* sim, PhysBody* b1, PhysBody* b2, const float* point, const float* normal,
                             const PhysContactSurface& surface) {
  PhysContact c = {{point[0], point[1], point[2]}, {normal[0], normal[1], normal[2]}, 0.0f, 0};
  PhysContactJoint* j = Phys_ContactGroupAdd(sim->world(), sim->group(), &surface, &c);
  Phys_JointAttach(j, b1, b2);
  return j;
}

TEST(PhysStep, ABodyIgnoringAContactKeepsItsVelocityWhileTheOtherAnswers) {
  Sim sim;
  Phys_WorldSetGravity(sim.world(), 0, 0, 0);
  PhysBody* b1 = sim.AddBody(0, 0, 0);
  PhysBody* b2 = sim.AddBody(0, 0, 1);
  Phys_BodySetLinearVelocity(b1, 0, 0, 10);
  Phys_BodySetLinearVelocity(b2, 0, 0, -10);
  PhysContactSurface s = {};
  s.mode = PHYS_CONTACT_IGNORE_BODY2;
  const float point[3] = {0, 0, 0.5f};
  const float down[3] = {0, 0, -1};  // from the second body towards the first
  AddContact(&sim, b1, b2, point, down, s);
  sim.Step();
  EXPECT_EQ(b2->linearVelocity[2], -10.0f);
  // The first body alone takes up the closing speed of both.
  EXPECT_NEAR(b1->linearVelocity[2], -10.0f, 0.05f);
}

TEST(PhysStep, FrictionScaledByANormalImpulseOfZeroDoesNothing) {
  struct Case {
    uint32_t mode;
    bool slowed;
  } cases[] = {{PHYS_CONTACT_FRICTION_SCALED1 | PHYS_CONTACT_FRICTION_SCALED2, false}, {0, true}};
  for (const Case& c : cases) {
    Sim sim;
    Phys_WorldSetGravity(sim.world(), 0, 0, 0);
    PhysBody* b = sim.AddBody(0, 0, 0);
    Phys_BodySetLinearVelocity(b, 50, 0, 10);  // sliding and leaving the ground
    PhysContactSurface s = {};
    s.mode = c.mode;
    s.mu = 1.0f;
    const float point[3] = {0, 0, -1};
    const float up[3] = {0, 0, 1};
    AddContact(&sim, b, nullptr, point, up, s);
    sim.Step();
    EXPECT_EQ(b->linearVelocity[0] < 50.0f, c.slowed) << c.mode;
    EXPECT_FLOAT_EQ(b->linearVelocity[2], 10.0f);
  }
}

TEST(PhysStep, TheRowsAreShuffledBeforeEveryEighthIteration) {
  auto orderAfter = [](int32_t iterations) {
    Sim sim;
    Phys_WorldSetGravity(sim.world(), 0, 0, 0);
    Phys_WorldSetIterations(sim.world(), iterations);
    PhysBody* b = sim.AddBody(0, 0, 0);
    PhysContactSurface s = {};
    s.mode = PHYS_CONTACT_FRICTION_SCALED1 | PHYS_CONTACT_FRICTION_SCALED2;
    s.mu = 1.0f;
    const float up[3] = {0, 0, 1};
    for (int32_t i = 0; i < 4; ++i) {
      const float point[3] = {i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, -1.0f};
      AddContact(&sim, b, nullptr, point, up, s);
    }
    sim.Step();
    return std::vector<int32_t>(sim.world()->rowOrder, sim.world()->rowOrder + 12);
  };
  // Normal rows first in increasing order, then the friction rows from the end backwards.
  const std::vector<int32_t> initial = {0, 3, 6, 9, 11, 10, 8, 7, 5, 4, 2, 1};
  EXPECT_EQ(orderAfter(1), initial);
  EXPECT_EQ(orderAfter(7), initial);
  const std::vector<int32_t> once = orderAfter(8);
  EXPECT_NE(once, initial);
  EXPECT_EQ(orderAfter(15), once);
  EXPECT_NE(orderAfter(16), once);
}

}  // namespace
