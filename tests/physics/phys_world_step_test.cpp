// The world step's time bookkeeping, drag, impacts and resting on a floor; object operations
// against their formulas; the pooled joints.
#include <cmath>
#include <vector>

#include "physics/phys_object_fixture.h"

namespace {

using physobj::PhysLayerTest;

// ---------------------------------------------------------------- time bookkeeping

TEST_F(PhysLayerTest, GameFrameStoresItsStepLength) {
  // 1/60 s is 16.67 ms, so the expected 17 shows that the stored length is rounded to the nearest
  // millisecond, not cut off. Force code further down divides by this value, as in 1000 / 17.
  Phys_RunWorldFrame(PHYSICS_WORLD_ENTITIES, 1.0f / 60.0f);
  EXPECT_EQ(Phys_GetWorldStepMs(PHYSICS_WORLD_ENTITIES), 17);
  Phys_RunWorldFrame(PHYSICS_WORLD_VEHICLES, 0.05f);
  EXPECT_EQ(Phys_GetWorldStepMs(PHYSICS_WORLD_VEHICLES), 50);
}

// A frame with no bodies skips the stepping, so the step length stays at 0, yet the regions must
// still go. Otherwise they would pile up in an idle world and act on the first body created there
// later.
TEST_F(PhysLayerTest, EmptyWorldStillClearsItsJitterRegions) {
  const float origin[3] = {0, 0, 0};
  Phys_AddJitterRegion(PHYSICS_WORLD_ENTITIES, origin, 10, 20, 1, 2);
  EXPECT_EQ(Phys_GetWorldState(PHYSICS_WORLD_ENTITIES)->jitterRegionCount, 1);
  Phys_RunWorldFrame(PHYSICS_WORLD_ENTITIES, 1.0f / 60.0f);
  EXPECT_EQ(Phys_GetWorldState(PHYSICS_WORLD_ENTITIES)->jitterRegionCount, 0);
  EXPECT_FLOAT_EQ(Phys_GetWorld(PHYSICS_WORLD_ENTITIES)->stepSeconds, 0.0f);  // never prepared
}

// The job covers the gap to its target in two equal steps. A target of 20 needs two steps of 17 ms
// and overshoots to 34, while 50 and 100 stretch the step to 25 and 50 ms so that two still
// suffice.
TEST_F(PhysLayerTest, JobCatchesUpInAtMostTwoSteps) {
  struct Case {
    int32_t target;
    int32_t simTime;
    float lastStep;
    // Where the target lies between timeBase and simTime. Overshooting to 34 for a target of 20
    // gives 20 / 34, and landing exactly on the target gives 1.
    float lerpFrac;
  };
  const Case cases[] = {
      {20, 34, 0.017f, 20.0f / 34.0f},
      {50, 50, 0.025f, 1.0f},
      {100, 100, 0.05f, 1.0f},
  };
  for (const Case& c : cases) {
    // The numbers in each row count from time 0, so the world has to be back at its start before
    // the next body is created. Two 25 ms steps to reach 50 would not come out of a clock still
    // standing at 34.
    Phys_RegisterDvars();
    PhysWorldState* s = Phys_GetWorldState(PHYSICS_WORLD_DYNAMIC);
    Create(PHYSICS_WORLD_DYNAMIC, 0, 0, 100);
    const PhysJob job = {0, PHYSICS_WORLD_DYNAMIC, c.target};
    Phys_RunWorldJob(&job);
    EXPECT_EQ(s->simTime, c.simTime) << c.target;
    EXPECT_EQ(s->timeBase, 0) << c.target;
    EXPECT_NEAR(Phys_GetWorld(PHYSICS_WORLD_DYNAMIC)->stepSeconds, c.lastStep, 1e-6f) << c.target;
    EXPECT_FLOAT_EQ(s->lerpFrac, c.lerpFrac) << c.target;
  }
}

TEST_F(PhysLayerTest, JobAtItsTargetMovesNothing) {
  PhysWorldState* s = Phys_GetWorldState(PHYSICS_WORLD_DYNAMIC);
  PhysBody* b = Create(PHYSICS_WORLD_DYNAMIC, 0, 0, 100);
  // 34 is exactly two steps of 17 ms, so the first job ends on its target with no overshoot and
  // the fraction is 1.
  const PhysJob first = {0, PHYSICS_WORLD_DYNAMIC, 34};
  Phys_RunWorldJob(&first);
  const float z = b->position[2];
  EXPECT_LT(z, 100.0f);
  // A second job for the time already reached must not step again. The height is compared because
  // an extra step would let gravity pull the body further down even if the clock looked right.
  const PhysJob again = {1, PHYSICS_WORLD_DYNAMIC, 34};
  Phys_RunWorldJob(&again);
  EXPECT_FLOAT_EQ(b->position[2], z);
  EXPECT_EQ(s->simTime, 34);
  EXPECT_EQ(s->timeBase, 0);
  EXPECT_FLOAT_EQ(s->lerpFrac, 1.0f);
}

TEST_F(PhysLayerTest, ResetWorldTime) {
  struct Case {
    int32_t base, sim;
    float frac;
    int32_t t;
    int32_t base2, sim2;
    float frac2;
  };
  const Case cases[] = {
      {100, 200, 1.0f, 150, 100, 200, 0.5f},  // inside the interval: only the fraction moves back
      {100, 200, 0.2f, 150, 100, 200, 0.2f},  // the stored fraction is already earlier
      {100, 200, 1.0f, 50, 50, 50, 1.0f},     // before the interval: start again at t
      {100, 100, 1.0f, 50, 50, 50, 1.0f},     // empty interval
  };
  for (const Case& c : cases) {
    PhysWorldState* s = Phys_GetWorldState(PHYSICS_WORLD_EFFECTS);
    s->timeBase = c.base;
    s->simTime = c.sim;
    s->lerpFrac = c.frac;
    // The new fraction is (t - base) / (sim - base), here (150 - 100) / (200 - 100) = 0.5, and it
    // is taken only when smaller than the stored one, which is why the second row keeps 0.2. A
    // time before the base sets both ends to t and the fraction to 1, which also avoids dividing
    // by an empty interval.
    Phys_ResetWorldTime(PHYSICS_WORLD_EFFECTS, c.t);
    EXPECT_EQ(s->timeBase, c.base2) << c.t;
    EXPECT_EQ(s->simTime, c.sim2) << c.t;
    EXPECT_FLOAT_EQ(s->lerpFrac, c.frac2) << c.t;
  }
}

// The target is 17 ms in every row, but the step grows with the number of bodies, and by a
// different rule for each world: 50 bodies in world 0 give 67 ms, while 60 in world 2 give only
// 34.
TEST_F(PhysLayerTest, ManyMovingBodiesLengthenTheWorkerStep) {
  struct Case {
    int32_t world;
    int32_t bodies;
    int32_t stepMs;
  };
  const Case cases[] = {{0, 41, 42}, {1, 32, 17}, {0, 50, 67}, {2, 60, 34}};
  for (const Case& c : cases) {
    Phys_RegisterDvars();
    // The bodies are set one unit apart along x. The assertion ends the test if a body cannot be
    // created, since the step length would then be judged for the wrong count.
    for (int32_t i = 0; i < c.bodies; ++i) ASSERT_NE(Create(c.world, static_cast<float>(i), 0, 0), nullptr);
    const PhysJob job = {0, c.world, 17};
    Phys_RunWorldJob(&job);
    EXPECT_EQ(Phys_GetWorldStepMs(c.world), c.stepMs) << c.world << " " << c.bodies;
  }
}

// ---------------------------------------------------------------- drag

TEST_F(PhysLayerTest, DragDampsEnabledBodies) {
  PhysBody* b = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 0);
  Phys_BodySetLinearVelocity(b, 100, 0, 0);
  Phys_BodySetAngularVelocity(b, 0, 0, 2);
  // The return value tells whether drag was applied. The factor is 1 - step x coefficient: 1 -
  // 0.05 x 0.03 = 0.9985 leaves 99.85 of the linear speed, and 1 - 0.05 x 0.5 = 0.975 leaves 1.95
  // of the spin.
  EXPECT_EQ(Phys_ApplyDrag(PHYSICS_WORLD_ENTITIES, b, 0.05f), 1);
  EXPECT_FLOAT_EQ(b->linearVelocity[0], 100.0f * (1.0f - 0.05f * 0.03f));
  EXPECT_FLOAT_EQ(b->angularVelocity[2], 2.0f * (1.0f - 0.05f * 0.5f));

  // The ragdoll world follows its own rule: linear speed is left alone and the spin is scaled by
  // 0.99, so 2 becomes 1.98.
  PhysBody* rag = Create(PHYSICS_WORLD_RAGDOLLS, 0, 0, 0);
  Phys_BodySetLinearVelocity(rag, 100, 0, 0);
  Phys_BodySetAngularVelocity(rag, 0, 0, 2);
  Phys_ApplyDrag(PHYSICS_WORLD_RAGDOLLS, rag, 0.05f);
  EXPECT_FLOAT_EQ(rag->linearVelocity[0], 100.0f);
  EXPECT_FLOAT_EQ(rag->angularVelocity[2], 2.0f * 0.99f);

  // With this coefficient the plain factor would be 1 - 0.05 x 100 = -4, so it has to be held at 0
  // and the body stops dead.
  SetFloat("phys_dragLinear", 100.0f);  // never reverses a velocity
  Phys_ApplyDrag(PHYSICS_WORLD_ENTITIES, b, 0.05f);
  EXPECT_FLOAT_EQ(b->linearVelocity[0], 0.0f);

  // The coefficient is still 100 here, so drag applied by mistake would bring the speed to 0.
  // Finding 5 unchanged proves that a disabled body is skipped.
  Phys_BodySetLinearVelocity(b, 5, 0, 0);
  Phys_BodyDisable(b);
  EXPECT_EQ(Phys_ApplyDrag(PHYSICS_WORLD_ENTITIES, b, 0.05f), 0);
  EXPECT_FLOAT_EQ(b->linearVelocity[0], 5.0f);
}

// ---------------------------------------------------------------- resting on the floor

struct ImpactLog {
  // The hook is a plain function with no user pointer, so its log has to be static. It therefore
  // outlives a single test, and a test must clear it before use.
  static std::vector<float>& Impulses() {
    static std::vector<float> impulses;
    return impulses;
  }
  // The checks run inside the callback, so they cover every impact reported and not just the
  // hardest. They expect the floor's surface flags and a normal that points almost straight up.
  static void Hook(PhysBody*, const float*, const float* normal, float impulse, int32_t both, uint32_t flags) {
    EXPECT_EQ(both, 0);
    EXPECT_EQ(flags, physobj::kFloorSurface);
    EXPECT_GT(normal[2], 0.99f);
    Impulses().push_back(impulse);
  }
};

// One count is three world frames of 1/60 s, which makes 0.05 s. RunFrames(100) is therefore five
// seconds and RunFrames(10) half a second.
void RunFrames(int32_t frames) {
  for (int32_t f = 0; f < frames; ++f) {
    for (int32_t i = 0; i < 3; ++i) Phys_RunWorldFrame(PHYSICS_WORLD_ENTITIES, 1.0f / 60.0f);
  }
}

TEST_F(PhysLayerTest, DroppedBoxLandsReportsItsImpactAndSleeps) {
  // Clear the log before the hook is set, so that the counts below hold only this box's impacts.
  ImpactLog::Impulses().clear();
  Phys_SetImpactHook(PHYSICS_WORLD_ENTITIES, ImpactLog::Hook);
  // The box starts with its centre at 60 and has a half size of 8, so it falls 52 units and should
  // come to rest with its centre at 8.
  PhysBody* box = CreateBox(PHYSICS_WORLD_ENTITIES, 0, 0, 60, 8, 10.0f);
  ASSERT_NE(box, nullptr);
  RunFrames(100);  // five seconds
  EXPECT_NEAR(box->position[2], 8.0f, 1.0f);
  EXPECT_NEAR(box->position[0], 0.0f, 0.5f);
  EXPECT_FALSE(Phys_BodyIsEnabled(box));
  // One hard landing; whatever follows while settling is small.
  ASSERT_FALSE(ImpactLog::Impulses().empty());
  int32_t hard = 0;
  float biggest = 0.0f;
  for (float j : ImpactLog::Impulses()) {
    if (j > 100.0f) ++hard;
    biggest = std::fmax(biggest, j);
  }
  EXPECT_EQ(hard, 1);
  // Falling 52 units: about sqrt(2 x 800 x 52) = 288 units/s onto a corner, whose effective
  // inverse mass is 1/10 + 128 / (10 x 512 / 12) = 0.4.
  EXPECT_GT(biggest, 600.0f);
  // 288 / 0.4 = 720, which the two bounds enclose with room for the discrete steps. In the
  // formula, 128 is 8^2 + 8^2, the squared lever from the centre to a corner, and 512 is 16^2 +
  // 16^2 from the full edge lengths.
  EXPECT_LT(biggest, 800.0f);
}

TEST_F(PhysLayerTest, PushedBoxSlidesAndStops) {
  PhysBody* box = CreateBox(PHYSICS_WORLD_ENTITIES, 0, 0, 8, 8, 10.0f);
  // Let the box settle first, so that the start position is not shifted by the first contacts with
  // the floor.
  RunFrames(10);
  const float start = box->position[0];
  const float impulse[3] = {2000.0f, 0, 0};
  // 2000 on a mass of 10 is a change of 200 units/s. It acts at the centre of mass, so the push
  // itself adds no spin.
  Phys_ApplyImpulse(PHYSICS_WORLD_ENTITIES, box, box->position, impulse);
  RunFrames(5);
  EXPECT_GT(box->position[0], start + 5.0f);
  // Three seconds for friction to stop the slide. The next half second then has to leave x within
  // 0.01, which tells a stopped box from one that is merely slow.
  RunFrames(60);
  const float stopped = box->position[0];
  RunFrames(10);
  EXPECT_NEAR(box->position[0], stopped, 0.01f);
  EXPECT_NEAR(box->position[2], 8.0f, 1.0f);
}

TEST_F(PhysLayerTest, PairCollisionBetweenObjects) {
  // Pair collision is a setting of the world and has to be on before the frames run, since the
  // upper box is held up only by the lower one.
  Phys_GetWorldState(PHYSICS_WORLD_ENTITIES)->collideObjectPairs = 1;
  PhysBody* low = CreateBox(PHYSICS_WORLD_ENTITIES, 0, 0, 8, 8, 10.0f);
  PhysBody* high = CreateBox(PHYSICS_WORLD_ENTITIES, 0, 0, 30, 8, 10.0f);
  RunFrames(60);
  EXPECT_NEAR(low->position[2], 8.0f, 1.0f);
  // The lower box's top is at 16, so the upper centre rests at 16 + 8 = 24. The tolerance is wider
  // than for the lower box because the errors of two contacts add up.
  EXPECT_NEAR(high->position[2], 24.0f, 1.5f);
}

// ---------------------------------------------------------------- object operations

TEST_F(PhysLayerTest, ImpulseIsSpreadOverOneStep) {
  // The impulse is stored as a force that gives the same push over one step: 17 / 0.017 s = 1000.
  // The step length must therefore be set first. Acting at the centre it gives no torque, and it
  // must wake a disabled body, or the force would have no effect.
  PhysBody* b = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 0);
  Phys_SetWorldStepMs(PHYSICS_WORLD_ENTITIES, 17);
  Phys_BodyDisable(b);
  const float impulse[3] = {0, 0, 17};
  Phys_ApplyImpulse(PHYSICS_WORLD_ENTITIES, b, b->position, impulse);
  EXPECT_FLOAT_EQ(b->force[2], 1000.0f);
  EXPECT_FLOAT_EQ(b->torque[0], 0.0f);
  EXPECT_TRUE(Phys_BodyIsEnabled(b));
}

TEST_F(PhysLayerTest, BulletImpacts) {
  Phys_SetWorldStepMs(PHYSICS_WORLD_ENTITIES, 17);
  const float mass = 10.0f, speed = 100.0f, scale = 2.0f;
  const float dir[3] = {1, 0, 0};
  // The push does not follow the bullet exactly: 0.5 is added to the upward component and the
  // result is normalised. For a shot along x, d is (1, 0, 0.5) / 1.118.
  const float len = std::sqrt(1.0f + 0.25f);
  const float d[3] = {1.0f / len, 0, 0.5f / len};

  // Through the centre of mass: no spin term.
  PhysBody* b = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 0, mass);
  Phys_ApplyBulletImpact(PHYSICS_WORLD_ENTITIES, b, b->position, dir, speed, scale);
  // With these numbers j = 10 x 2 x 100 / 10.5 = 190.5. Over a 17 ms step that is a force of about
  // 11205 along d.
  const float j = mass * scale * speed / (mass + 0.5f);
  for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(b->force[i], d[i] * j * 1000.0f / 17.0f, 1e-2f) << i;

  // Already moving that fast along the push: nothing.
  PhysBody* fast = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 0, mass);
  // The velocity has a component of exactly 100 along d, equal to the bullet speed, so no speed
  // difference is left to pass on.
  Phys_BodySetLinearVelocity(fast, d[0] * speed, d[1] * speed, d[2] * speed);
  Phys_ApplyBulletImpact(PHYSICS_WORLD_ENTITIES, fast, fast->position, dir, speed, scale);
  EXPECT_FLOAT_EQ(fast->force[0], 0.0f);

  // Off centre: the lever takes part of the impulse and adds torque.
  PhysBody* off = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 0, mass);
  const float hit[3] = {0, 2, 0};
  Phys_ApplyBulletImpact(PHYSICS_WORLD_ENTITIES, off, hit, dir, speed, scale);
  const float forceLen = std::sqrt(Phys_Dot3(off->force, off->force));
  EXPECT_GT(forceLen, 0.0f);
  EXPECT_LT(forceLen, j * 1000.0f / 17.0f);
  EXPECT_GT(std::fabs(off->torque[2]), 0.0f);
  // Worked through: the point moves out by the spin scale, the lever L = |r x d| = r, and the
  // body (a unit sphere of mass 10) has I = 4 about every axis: J = m k C / (m + 0.5 + L^2 m 0.5 / I).
  const float ry = 2.0f * (1.0f + phys_bulletSpinScale->current.value);
  // With a spin scale of 0, ry would be 2 and the last term 4 x 10 x 0.5 / 4 = 5, so the impulse
  // would be 2000 / 15.5 = 129 against 190.5 through the centre. The scale is read from the
  // setting, so the check holds for other values too.
  const float jOff = mass * scale * speed / (mass + 0.5f + ry * ry * mass * 0.5f / 4.0f);
  const float k = jOff * 1000.0f / 17.0f;
  for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(off->force[i], d[i] * k, k * 1e-4f) << i;
  // Torque r x F with r = (0, ry, 0).
  EXPECT_NEAR(off->torque[0], ry * d[2] * k, k * ry * 1e-4f);
  EXPECT_NEAR(off->torque[2], -ry * d[0] * k, k * ry * 1e-4f);
}

TEST_F(PhysLayerTest, AngularVelocityFromAngleRates) {
  PhysBody* b = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 0);
  const float rates[3] = {10, 20, 30};
  Phys_SetObjectAngularVelocityFromAngles(b, rates);
  float w[3];
  Phys_GetObjectAngularVelocity(b, w);
  // The components change places: the third rate turns about x, the first about y and the second
  // about z.
  EXPECT_FLOAT_EQ(w[0], 30.0f);
  EXPECT_FLOAT_EQ(w[1], 10.0f);
  EXPECT_FLOAT_EQ(w[2], 20.0f);
}

TEST_F(PhysLayerTest, SixthJitterRegionReplacesTheFifth) {
  PhysBody* far = Create(PHYSICS_WORLD_ENTITIES, 500, 0, 0);
  PhysBody* near = Create(PHYSICS_WORLD_ENTITIES, 3, 4, 0);
  Phys_BodyDisable(far);
  Phys_BodyDisable(near);
  for (int32_t i = 0; i < 6; ++i) {
    // Only the height tells the regions apart, so the origin's z shows which call filled a slot.
    // Slot 4 ends up with 5, from the last call, while slot 0 keeps 0.
    const float origin[3] = {0, 0, static_cast<float>(i)};
    Phys_AddJitterRegion(PHYSICS_WORLD_ENTITIES, origin, 2, 5, 1, 2);
  }
  const PhysWorldState* s = Phys_GetWorldState(PHYSICS_WORLD_ENTITIES);
  EXPECT_EQ(s->jitterRegionCount, 5);
  EXPECT_FLOAT_EQ(s->jitterRegions[0].origin[2], 0.0f);
  EXPECT_FLOAT_EQ(s->jitterRegions[4].origin[2], 5.0f);
  EXPECT_FLOAT_EQ(s->jitterRegions[4].outerRadiusSq, 25.0f);
  // (3, 4, 0) is 5 away from the first region's origin, so the limit is inclusive. The other
  // regions lie higher and do not reach it: the second is already sqrt(26) away.
  EXPECT_TRUE(Phys_BodyIsEnabled(near));  // exactly on the outer radius
  EXPECT_FALSE(Phys_BodyIsEnabled(far));
}

TEST_F(PhysLayerTest, JitterJoltsLightBodiesUpward) {
  PhysBody* light = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 0, 20.0f);
  PhysBody* heavy = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 0, 400.0f);
  Phys_SetWorldStepMs(PHYSICS_WORLD_ENTITIES, 17);
  const float origin[3] = {0, 0, 0};
  // Both amounts are 1, so the jolt has a single expected value, and the contact at the origin is
  // well inside the inner radius.
  Phys_AddJitterRegion(PHYSICS_WORLD_ENTITIES, origin, 10, 20, 1, 1);
  PhysContact up = physobj::MakeContact(0, 0, 0, 0, 0, 1);
  Phys_ApplyJitterToContact(PHYSICS_WORLD_ENTITIES, &up, light, nullptr, false);
  Phys_ApplyJitterToContact(PHYSICS_WORLD_ENTITIES, &up, heavy, nullptr, false);
  const float e = 1.0f - 0.001f;  // (20 / 200)^3
  // sqrt(2 x 800 x 1) = 40 is the speed needed to rise one unit against gravity. Scaled by e =
  // 0.999 and divided by the inverse mass 1/20 it is an impulse of 799.2, then spread over the 17
  // ms step like any other.
  const float expected = std::sqrt(2.0f * 800.0f) * e / (1.0f / 20.0f) * 1000.0f / 17.0f;
  EXPECT_NEAR(light->force[2], expected, expected * 1e-4f);
  EXPECT_FLOAT_EQ(heavy->force[2], 0.0f);  // past the jitter mass
  // A soft contact is deepened instead.
  PhysContact soft = physobj::MakeContact(0, 0, 0, 0, 0, 1, 0.5f);
  Phys_ApplyJitterToContact(PHYSICS_WORLD_ENTITIES, &soft, light, nullptr, true);
  EXPECT_NEAR(soft.depth, 0.5f + e, 1e-5f);
  // A wall contact is left alone; the limit is a normal z of 0.7.
  PhysContact wall = physobj::MakeContact(0, 0, 0, 1, 0, 0, 0.5f);
  Phys_ApplyJitterToContact(PHYSICS_WORLD_ENTITIES, &wall, light, nullptr, true);
  EXPECT_FLOAT_EQ(wall.depth, 0.5f);
  // 0.69 and 0.75 sit on either side of the limit: the first contact keeps its depth, the second
  // gains e just as level ground does.
  PhysContact steep = physobj::MakeContact(0, 0, 0, 0.7141428f, 0, 0.69f, 0.5f);
  Phys_ApplyJitterToContact(PHYSICS_WORLD_ENTITIES, &steep, light, nullptr, true);
  EXPECT_FLOAT_EQ(steep.depth, 0.5f);
  PhysContact slope = physobj::MakeContact(0, 0, 0, 0.6614378f, 0, 0.75f, 0.5f);
  Phys_ApplyJitterToContact(PHYSICS_WORLD_ENTITIES, &slope, light, nullptr, true);
  EXPECT_NEAR(slope.depth, 0.5f + e, 1e-5f);
}

TEST_F(PhysLayerTest, ObjectByIndexCountsFromTheNewest) {
  PhysBody* older = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 0);
  PhysBody* newer = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 0);
  // New bodies go to the head of the list, so an index is not a stable handle: creating a body
  // moves the older ones up by one.
  EXPECT_EQ(Phys_GetObjectByIndex(PHYSICS_WORLD_ENTITIES, 0), newer);
  EXPECT_EQ(Phys_GetObjectByIndex(PHYSICS_WORLD_ENTITIES, 1), older);
  EXPECT_EQ(Phys_GetObjectIndex(older), 1u);
  EXPECT_TRUE(QzTest_Unwound([] { Phys_GetObjectByIndex(PHYSICS_WORLD_ENTITIES, 2); }));
  EXPECT_STREQ(Com_GetErrorMessage(), "Phys obj index out of range (2).  Does not index 2.");
  // Clear the first error, so that the message checked below can only come from the second call.
  Com_ResetErrorStateForTest();
  // The count says more than the list holds.
  Phys_GetWorld(PHYSICS_WORLD_ENTITIES)->bodyCount = 5;
  // With the count raised to 5, index 3 passes the range check, and the walk runs off the end of
  // the list after two bodies. That is the second, separate error.
  EXPECT_TRUE(QzTest_Unwound([] { Phys_GetObjectByIndex(PHYSICS_WORLD_ENTITIES, 3); }));
  EXPECT_STREQ(Com_GetErrorMessage(),
               "Physics body not found for index 3, (lastindex 2) Number of bodies the world thinks it has: 5");
  // Put the count back to the two bodies that really exist before the fixture tears the world
  // down.
  Phys_GetWorld(PHYSICS_WORLD_ENTITIES)->bodyCount = 2;
}

TEST_F(PhysLayerTest, CentreOfMassWithAndWithoutKeepingThePosition) {
  const float offset[3] = {0, 0, 4};
  PhysBody* kept = Create(PHYSICS_WORLD_ENTITIES, 10, 0, 0);
  // With true the body position stays and the origin gives way: 0 - 4 = -4. With false, further
  // down, the origin stays at 0 and the body position moves to 4.
  Phys_SetObjectCenterOfMass(kept, offset, true);
  float origin[3], axis[3][3];
  Phys_GetObjectOriginAndAxis(kept, origin, axis);
  EXPECT_FLOAT_EQ(kept->position[2], 0.0f);
  EXPECT_FLOAT_EQ(origin[2], -4.0f);

  PhysBody* moved = Create(PHYSICS_WORLD_ENTITIES, 10, 0, 0);
  Phys_SetObjectCenterOfMass(moved, offset, false);
  Phys_GetObjectOriginAndAxis(moved, origin, axis);
  EXPECT_FLOAT_EQ(moved->position[2], 4.0f);
  EXPECT_FLOAT_EQ(origin[2], 0.0f);
  EXPECT_FLOAT_EQ(origin[0], 10.0f);
  float back[3];
  // The inverse of reading the origin: adding the offset again gives 0 + 4, the body position.
  Phys_OriginToBodyPosition(moved, origin, back);
  EXPECT_FLOAT_EQ(back[2], 4.0f);
}

TEST_F(PhysLayerTest, InterpolatedTransformFollowsTheFraction) {
  PhysBody* b = Create(PHYSICS_WORLD_EFFECTS, 0, 0, 0);
  const float axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const float start[3] = {0, 0, 0};
  // This sets the pose that the interpolation starts from. The two body setters below change only
  // the current pose, which leaves a gap to blend across.
  Phys_SetObjectTransform(b, start, axis);
  Phys_BodySetPosition(b, 10, 0, 0);
  const float q[4] = {0, 0, 0.38268343f, 0.9238795f};  // 45 degrees about z, x-y-z-w
  // The body setter takes w first, while the interpolated result comes back with w last, so the
  // components have to be reordered here.
  const float qw[4] = {q[3], q[0], q[1], q[2]};
  Phys_BodySetQuaternion(b, qw);
  Phys_GetWorldState(PHYSICS_WORLD_EFFECTS)->lerpFrac = 0.5f;
  float origin[3], out[4];
  EXPECT_FLOAT_EQ(Phys_GetInterpolatedTransform(PHYSICS_WORLD_EFFECTS, b, origin, out), 0.5f);
  EXPECT_FLOAT_EQ(origin[0], 5.0f);
  // Half of 45 degrees about z.
  EXPECT_NEAR(out[2], std::sin(0.19634954f), 1e-4f);
  // Half of 45 degrees is 22.5 degrees or 0.3927 radians, and a quaternion holds half the angle,
  // hence 0.19635.
  EXPECT_NEAR(out[3], std::cos(0.19634954f), 1e-4f);
}

// ---------------------------------------------------------------- pooled joints

TEST_F(PhysLayerTest, BallPoolRunsOutAndReusesTheFreedSlot) {
  PhysBody* a = Create(PHYSICS_WORLD_RAGDOLLS, 0, 0, 0);
  PhysBody* b = Create(PHYSICS_WORLD_RAGDOLLS, 1, 0, 0);
  const float anchor[3] = {0.5f, 0, 0};
  std::vector<PhysJoint*> joints;
  for (int32_t i = 0; i < PHYS_BALL_POOL; ++i) {
    joints.push_back(Phys_CreateBallJoint(PHYSICS_WORLD_RAGDOLLS, a, b, anchor));
    ASSERT_NE(joints.back(), nullptr) << i;
  }
  // An exhausted pool returns null instead of raising an error, and it must not borrow from the
  // hinges, whose pool is still full.
  EXPECT_EQ(Phys_CreateBallJoint(PHYSICS_WORLD_RAGDOLLS, a, b, anchor), nullptr);
  EXPECT_EQ(Phys_FreeJointSlots(PHYS_JOINT_HINGE), PHYS_HINGE_POOL);
  Phys_DestroyJoint(joints[17]);
  EXPECT_EQ(Phys_GetWorld(PHYSICS_WORLD_RAGDOLLS)->jointCount, PHYS_BALL_POOL - 1);
  // Only one slot is free at this point, so the new joint has to get the address of the one just
  // destroyed.
  EXPECT_EQ(Phys_CreateBallJoint(PHYSICS_WORLD_RAGDOLLS, a, b, anchor), joints[17]);
}

TEST_F(PhysLayerTest, WorldAtItsJointLimitKeepsThePoolWhole) {
  PhysBody* a = Create(PHYSICS_WORLD_RAGDOLLS, 0, 0, 0);
  const float anchor[3] = {0, 0, 0};
  const float axis[3] = {0, 0, 1};
  PhysWorld* w = Phys_GetWorld(PHYSICS_WORLD_RAGDOLLS);
  // The limit is faked through the count alone, with no joints in the list. Both creations must
  // fail without keeping a pool slot, or repeated failures would drain the pools.
  w->jointCount = PHYS_MAX_JOINTS;
  EXPECT_EQ(Phys_CreateHingeJoint(PHYSICS_WORLD_RAGDOLLS, a, nullptr, anchor, axis, 0, 0, -1, 1), nullptr);
  EXPECT_EQ(Phys_CreateBallJoint(PHYSICS_WORLD_RAGDOLLS, a, nullptr, anchor), nullptr);
  EXPECT_EQ(Phys_FreeJointSlots(PHYS_JOINT_HINGE), PHYS_HINGE_POOL);
  EXPECT_EQ(Phys_FreeJointSlots(PHYS_JOINT_BALL), PHYS_BALL_POOL);
  // Back to the true number, since no joint was created.
  w->jointCount = 0;
}

TEST_F(PhysLayerTest, CallerStorageJointLeavesThePoolsAlone) {
  PhysBody* a = Create(PHYSICS_WORLD_VEHICLES, 0, 0, 0);
  // The joint lives in the caller's memory, which must be large enough, aligned and valid until
  // the joint is destroyed. Destroying it takes it off the world's count and gives nothing back to
  // the pools.
  alignas(16) static uint8_t storage[sizeof(PhysUprightJoint)];
  PhysJoint* j = Phys_CreateJointKind5(PHYSICS_WORLD_VEHICLES, a, storage);
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->kind, PHYS_JOINT_UPRIGHT);
  EXPECT_EQ(j->nodes[1].body, nullptr);
  Phys_DestroyJoint(j);
  EXPECT_EQ(Phys_GetWorld(PHYSICS_WORLD_VEHICLES)->jointCount, 0);
  EXPECT_EQ(Phys_FreeJointSlots(PHYS_JOINT_BALL), PHYS_BALL_POOL);
  EXPECT_EQ(Phys_FreeJointSlots(PHYS_JOINT_HINGE), PHYS_HINGE_POOL);
  EXPECT_EQ(Phys_FreeJointSlots(PHYS_JOINT_AMOTOR), PHYS_AMOTOR_POOL);
}

TEST_F(PhysLayerTest, HingeTakesTheJointSettings) {
  // The settings are copied into the joint when it is created, so they have to be set before the
  // create call.
  SetFloat("phys_joint_cfm", 0.25f);
  SetFloat("phys_joint_stop_erp", 0.5f);
  PhysBody* a = Create(PHYSICS_WORLD_RAGDOLLS, 0, 0, 0);
  PhysBody* b = Create(PHYSICS_WORLD_RAGDOLLS, 0, 0, 2);
  const float anchor[3] = {0, 0, 1};
  const float axis[3] = {1, 0, 0};
  auto* h = static_cast<PhysHingeJoint*>(
      Phys_CreateHingeJoint(PHYSICS_WORLD_RAGDOLLS, a, b, anchor, axis, 3.0f, 40.0f, -0.5f, 0.75f));
  ASSERT_NE(h, nullptr);
  EXPECT_FLOAT_EQ(h->limitMotor.velocity, 3.0f);
  EXPECT_FLOAT_EQ(h->limitMotor.maxForce, 40.0f);
  EXPECT_FLOAT_EQ(h->limitMotor.fudgeFactor, 0.9f);
  EXPECT_FLOAT_EQ(h->limitMotor.normalCfm, 0.25f);
  EXPECT_FLOAT_EQ(h->limitMotor.stopErp, 0.5f);
  EXPECT_FLOAT_EQ(h->limitMotor.loStop, -0.5f);
  EXPECT_FLOAT_EQ(h->limitMotor.hiStop, 0.75f);
  EXPECT_EQ(Phys_FreeJointSlots(PHYS_JOINT_HINGE), PHYS_HINGE_POOL - 1);

  // The middle axis is passed as zeros. The outer two are expected in frames 1 and 2, and
  // velocity, force and stops are matched to the axes by index.
  const float axes[3][3] = {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}};
  const float v[3] = {1, 2, 3}, f[3] = {4, 5, 6}, lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
  auto* m = static_cast<PhysAMotorJoint*>(Phys_CreateAngularMotorJoint(PHYSICS_WORLD_RAGDOLLS, a, b, axes, v, f, lo, hi));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->mode, 1);
  EXPECT_EQ(m->axisFrame[0], 1);
  EXPECT_EQ(m->axisFrame[2], 2);
  EXPECT_FLOAT_EQ(m->limitMotors[2].velocity, 3.0f);
  EXPECT_FLOAT_EQ(m->limitMotors[1].maxForce, 5.0f);
  EXPECT_FLOAT_EQ(m->limitMotors[0].normalCfm, 0.25f);
}

TEST_F(PhysLayerTest, DriftingHingeIsPulledTogetherPastTheThreshold) {
  struct Case {
    float apart;
    float moved;
  };
  // The threshold lies between the two rows. Past it, the gap of 2.1 is closed by moving each body
  // half way, 1.05, and the squared gap 4.41 is returned. Below it nothing moves and 0 is
  // returned.
  const Case cases[] = {{1.9f, 0.0f}, {2.1f, 1.05f}};
  for (const Case& c : cases) {
    PhysBody* a = Create(PHYSICS_WORLD_RAGDOLLS, 0, 0, 0);
    PhysBody* b = Create(PHYSICS_WORLD_RAGDOLLS, 2, 0, 0);
    const float anchor[3] = {1, 0, 0};
    const float axis[3] = {0, 0, 1};
    PhysJoint* h = Phys_CreateHingeJoint(PHYSICS_WORLD_RAGDOLLS, a, b, anchor, axis, 0, 0, -1, 1);
    ASSERT_NE(h, nullptr);
    // Both anchors started at x = 1, so moving the second body by this much opens a gap of the
    // same size between them.
    Phys_BodySetPosition(b, 2 + c.apart, 0, 0);
    const float dist2 = Phys_PullJointTogether(h);
    EXPECT_NEAR(dist2, c.moved > 0 ? c.apart * c.apart : 0.0f, 1e-4f) << c.apart;
    EXPECT_NEAR(a->position[0], c.moved, 1e-5f) << c.apart;
    EXPECT_NEAR(b->position[0], 2 + c.apart - c.moved, 1e-5f) << c.apart;
    // The pull corrects positions only; it must not add speed to the bodies.
    EXPECT_FLOAT_EQ(a->linearVelocity[0], 0.0f);
    Phys_DestroyJoint(h);
  }
}

}  // namespace

namespace {

using physobj::PhysLayerTest;

struct HookLog {
  static int32_t& Glass() {
    static int32_t n = 0;
    return n;
  }
  static float& Impulse() {
    static float j = 0.0f;
    return j;
  }
  static void OnGlass(const float*, const float* normal) {
    EXPECT_GT(normal[2], 0.7f);
    ++Glass();
  }
  // Only the last impulse is kept, so a test sets it to 0 before a report in order to tell no call
  // from an old value.
  static void OnImpact(PhysBody*, const float*, const float*, float impulse, int32_t, uint32_t) { Impulse() = impulse; }
};

// Puts a contact straight into the world's group, one unit below the body with its normal up, so
// that impacts can be tested without running collision. The null second body stands for the fixed
// world.
PhysContactJoint* AddFloorContact(PhysBody* body, uint32_t surfaceFlags, float softCfm) {
  PhysContact c = physobj::MakeContact(body->position[0], body->position[1], body->position[2] - 1, 0, 0, 1);
  c.surfaceFlags = surfaceFlags;
  PhysContactSurface s = {};
  s.softCfm = softCfm;
  PhysContactJoint* j = Phys_ContactGroupAdd(Phys_GetWorld(PHYSICS_WORLD_ENTITIES),
                                             &g_physContactGroups[PHYSICS_WORLD_ENTITIES], &s, &c);
  Phys_JointAttach(j, body, nullptr);
  return j;
}

TEST_F(PhysLayerTest, ImpactReportsGlassAndSoftContacts) {
  HookLog::Glass() = 0;
  HookLog::Impulse() = 0.0f;
  PhysWorldState* s = Phys_GetWorldState(PHYSICS_WORLD_ENTITIES);
  s->glassContactHook = HookLog::OnGlass;
  Phys_SetImpactHook(PHYSICS_WORLD_ENTITIES, HookLog::OnImpact);
  const uint32_t glass = 9u << 20;

  // A falling body on glass, not marked to break it: an impact, no glass report.
  PhysBody* b = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 10, 10.0f);
  Phys_BodySetLinearVelocity(b, 0, 0, -50);
  // The softness decides how the contact is treated: 0.0001 still counts as hard and reports an
  // impact, while 0.02 further down counts as soft.
  AddFloorContact(b, glass, 0.0001f);
  Phys_ReportImpacts(PHYSICS_WORLD_ENTITIES);
  EXPECT_EQ(HookLog::Glass(), 0);
  // Straight down through the centre of mass: the impulse is the momentum.
  EXPECT_NEAR(HookLog::Impulse(), 500.0f, 1e-3f);

  Phys_SetObjectBreaksGlass(b);
  HookLog::Impulse() = 0.0f;
  // Reporting does not use up the contacts, so the same one is reported again and only the mark on
  // the body differs.
  Phys_ReportImpacts(PHYSICS_WORLD_ENTITIES);
  EXPECT_EQ(HookLog::Glass(), 1);
  // Remove the hard contact, or it would report its impact again and hide the silence expected of
  // the soft one.
  Phys_ContactGroupEmpty(&g_physContactGroups[PHYSICS_WORLD_ENTITIES]);

  // A soft contact reports no impact but still jitters inside a region.
  const float origin[3] = {0, 0, 0};
  Phys_SetWorldStepMs(PHYSICS_WORLD_ENTITIES, 17);
  // The body is at height 10 and its contact at 9, inside the inner radius of 10.
  Phys_AddJitterRegion(PHYSICS_WORLD_ENTITIES, origin, 10, 20, 1, 1);
  PhysContactJoint* soft = AddFloorContact(b, 0, 0.02f);
  const float depth = soft->contact.depth;
  HookLog::Impulse() = 0.0f;
  Phys_ReportImpacts(PHYSICS_WORLD_ENTITIES);
  EXPECT_FLOAT_EQ(HookLog::Impulse(), 0.0f);
  EXPECT_GT(soft->contact.depth, depth);
}

TEST_F(PhysLayerTest, PairImpactSpeed) {
  PhysBody* a = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 0, 2.0f);
  PhysBody* b = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 0, 4.0f);
  Phys_BodySetLinearVelocity(b, 0, 0, 30);
  const float point[3] = {0, 0, 0};
  const float up[3] = {0, 0, 1};
  const float down[3] = {0, 0, -1};
  // The inverse masses are 1/2 and 1/4, so the divisor is 0.25 + 0.125 = 0.375 and the result 30 /
  // 0.375 = 80. The point is at both centres, so spin plays no part. With the normal reversed the
  // bodies are separating, and the result is held at 0 instead of going negative.
  EXPECT_FLOAT_EQ(Phys_GetPairImpactSpeed(a, b, point, up), 30.0f / (0.5f * 0.5f + 0.5f * 0.25f));
  EXPECT_FLOAT_EQ(Phys_GetPairImpactSpeed(a, b, point, down), 0.0f);
}

}  // namespace
