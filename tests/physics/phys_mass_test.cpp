// Mass records against their closed forms, the shared helpers, and mass setting on a body.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "physics/dynamics/phys_world.h"

namespace {

// Compares mass records with hand-worked values, then exercises the vector, quaternion and matrix
// helpers, and last the inverse mass and inertia a body derives from its record. The helper tests
// need only local data, while the body tests get a fresh world and body from a fixture. Matrices
// are three rows of four floats, the fourth being padding.
constexpr float kPi = 3.14159265f;

struct MassCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything and must repeat
  // their numbers.
  void (*fill)(PhysMass*);
  float mass;
  float diag[3];
};

TEST(PhysMass, HelpersMatchTheirClosedForms) {
  // The straight part: pi r^2 times length times density. The two round ends together form one
  // sphere, which is the next mass.
  const float capsuleM1 = kPi * 4.0f * 3.0f * 2.0f;        // r 2, length 3, density 2
  const float capsuleM2 = (4.0f / 3.0f) * kPi * 8.0f * 2.0f;
  // With r = 2 and length 3, the straight part uses l^2/12 + r^2/4 = 0.75 + 1. The ends use 0.4
  // r^2 = 1.6, 0.375 r l = 2.25 and l^2/4 = 2.25.
  const float capsuleSide = capsuleM1 * (9.0f / 12.0f + 1.0f) + capsuleM2 * (1.6f + 0.375f * 2.0f * 3.0f + 2.25f);
  const float capsuleAxis = (capsuleM1 / 2.0f + 0.4f * capsuleM2) * 4.0f;
  // The box takes full side lengths: 12/12 x (2^2 + 3^2) = 13 about x. The sphere gives 0.4 x 5 x
  // 2^2 = 8. The capsule with a given total is the density result scaled by the ratio of the
  // masses.
  const MassCase cases[] = {
      {"box", [](PhysMass* m) { Phys_MassSetBoxTotal(m, 12.0f, 1.0f, 2.0f, 3.0f); }, 12.0f, {13.0f, 10.0f, 5.0f}},
      {"sphere", [](PhysMass* m) { Phys_MassSetSphereTotal(m, 5.0f, 2.0f); }, 5.0f, {8.0f, 8.0f, 8.0f}},
      // axis y: the axis entry m r^2 / 2, the others m (l^2/12 + r^2/4)
      {"cylinder", [](PhysMass* m) { Phys_MassSetCylinderTotal(m, 6.0f, 2, 2.0f, 6.0f); }, 6.0f, {24.0f, 12.0f, 24.0f}},
      {"capsule", [](PhysMass* m) { Phys_MassSetCapsule(m, 2.0f, 3, 2.0f, 3.0f); }, capsuleM1 + capsuleM2,
       {capsuleSide, capsuleSide, capsuleAxis}},
      {"capsule total",
       [](PhysMass* m) { Phys_MassSetCapsuleTotal(m, 10.0f, 3, 2.0f, 3.0f); }, 10.0f,
       {capsuleSide * 10.0f / (capsuleM1 + capsuleM2), capsuleSide * 10.0f / (capsuleM1 + capsuleM2),
        capsuleAxis * 10.0f / (capsuleM1 + capsuleM2)}},
      // values of 0 or less count as 100
      {"preset", [](PhysMass* m) {
         // The values are multiplied by the mass of 2: 0 and -1 each become 100 and give 200,
         // while 5 gives 10.
         const float values[3] = {0.0f, -1.0f, 5.0f};
         const float products[3] = {0.0f, 0.0f, 0.0f};
         Phys_MassSetPresetInertia(m, 2.0f, values, products);
       }, 2.0f, {200.0f, 200.0f, 10.0f}},
  };
  for (const MassCase& c : cases) {
    SCOPED_TRACE(c.name);
    PhysMass m;
    m.inertia[1] = 99.0f;  // every setter clears the record first
    c.fill(&m);
    EXPECT_NEAR(m.mass, c.mass, 1e-4f * c.mass);
    // Steps of 5 walk the diagonal of a matrix with four floats to a row: entries 0, 5 and 10.
    for (int32_t k = 0; k < 3; ++k) EXPECT_NEAR(m.inertia[k * 5], c.diag[k], 1e-4f * c.diag[k]);
    EXPECT_EQ(m.inertia[1], 0.0f);
    EXPECT_EQ(m.centre[0], 0.0f);
  }
}

TEST(PhysMass, AdjustScalesInertiaAndInertiaAlongReadsTheTensor) {
  PhysMass m;
  Phys_MassSetParameters(&m, 2.0f, 0, 0, 0, 4.0f, 6.0f, 8.0f, 1.0f, 0.0f, 0.0f);
  // The mass goes from 2 to 5, so each inertia entry grows by 2.5: 4 to 10, 6 to 15, and the
  // off-diagonal 1 to 2.5 in both mirrored places.
  Phys_MassAdjust(&m, 5.0f);
  EXPECT_FLOAT_EQ(m.mass, 5.0f);
  EXPECT_FLOAT_EQ(m.inertia[0], 10.0f);
  EXPECT_FLOAT_EQ(m.inertia[1], 2.5f);
  EXPECT_FLOAT_EQ(m.inertia[4], 2.5f);
  const float v[3] = {1.0f, 1.0f, 0.0f};
  EXPECT_FLOAT_EQ(Phys_MassInertiaAlong(&m, v), 10.0f + 15.0f + 2.0f * 2.5f);
}

// A zero vector becomes the x axis. The squares of 1e-30 and 1e30 do not fit in a float, so those
// rows fail if the length is taken in floats without scaling first.
TEST(PhysMath, NormalizeTakesTheLargestComponentFirst) {
  struct Case {
    float in[3];
    float out[3];
  } cases[] = {
      {{0, 0, 0}, {1, 0, 0}},
      {{0, -2, 0}, {0, -1, 0}},
      {{3, 0, -4}, {0.6f, 0, -0.8f}},
      {{1e-30f, 1e-30f, 0}, {0.70710677f, 0.70710677f, 0}},
      {{-1e30f, 0, 1e30f}, {-0.70710677f, 0, 0.70710677f}},
      {{0, 3, -3}, {0, 0.70710677f, -0.70710677f}},
  };
  for (const Case& c : cases) {
    float v[3] = {c.in[0], c.in[1], c.in[2]};
    Phys_Normalize3(v);
    for (int32_t k = 0; k < 3; ++k) EXPECT_NEAR(v[k], c.out[k], 1e-6f) << c.in[0] << " " << c.in[1] << " " << c.in[2];
  }
}

TEST(PhysMath, MatrixAndQuaternionRoundTrip) {
  // One rotation for each leading component of the conversion.
  const float quats[][4] = {{0.9f, 0.1f, 0.3f, 0.2f}, {0.1f, 0.9f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.9f, 0.3f},
                            {0.1f, 0.3f, 0.2f, 0.9f}};
  for (const auto& q0 : quats) {
    float q[4] = {q0[0], q0[1], q0[2], q0[3]};
    // The listed values are not of unit length, and the comparison below needs a unit quaternion.
    Phys_NormalizeQuat(q);
    float R[12] = {};
    Phys_QuatToRotation(R, q);
    float back[4];
    Phys_MatrixToQuat(back, R);
    // q and -q describe the same rotation, so the result is flipped to the side of the input
    // before comparing.
    const float sign = back[0] * q[0] + back[1] * q[1] + back[2] * q[2] + back[3] * q[3] < 0.0f ? -1.0f : 1.0f;
    for (int32_t k = 0; k < 4; ++k) EXPECT_NEAR(sign * back[k], q[k], 1e-5f);
  }
  float z[4] = {0, 0, 0, 0};
  Phys_NormalizeQuat(z);
  EXPECT_EQ(z[0], 1.0f);
}

TEST(PhysMath, PlaneSpaceGivesAnOrthonormalFrame) {
  // All of unit length; otherwise the cross product of two unit vectors could not equal the
  // normal.
  const float normals[][3] = {{0, 0, 1}, {0, 0.6f, -0.8f}, {1, 0, 0}, {0.6f, 0.8f, 0}};
  for (const auto& n : normals) {
    float p[3], q[3];
    Phys_PlaneSpace(n, p, q);
    EXPECT_NEAR(Phys_Dot3(p, n), 0.0f, 1e-6f);
    EXPECT_NEAR(Phys_Dot3(q, n), 0.0f, 1e-6f);
    EXPECT_NEAR(Phys_Dot3(p, q), 0.0f, 1e-6f);
    EXPECT_NEAR(Phys_Dot3(p, p), 1.0f, 1e-6f);
    float c[3];
    Phys_Cross3(c, p, q);
    for (int32_t k = 0; k < 3; ++k) EXPECT_NEAR(c[k], n[k], 1e-6f);  // right-handed
  }
}

TEST(PhysMath, InvertInertiaSolvesAndRefusesIndefiniteMatrices) {
  float I[12] = {4, 1, 0, 0, 1, 3, 0.5f, 0, 0, 0.5f, 2, 0};
  float inv[12];
  ASSERT_EQ(Phys_InvertInertia(I, inv), 1);
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 3; ++j) {
      // Row i of the matrix times column j of the inverse must give the identity.
      const float p = I[i * 4] * inv[j] + I[i * 4 + 1] * inv[4 + j] + I[i * 4 + 2] * inv[8 + j];
      EXPECT_NEAR(p, i == j ? 1.0f : 0.0f, 1e-6f);
    }
  // The upper 2 x 2 block has determinant 1 - 4 = -3, so the matrix is not positive definite and
  // the call returns 0.
  float bad[12] = {1, 2, 0, 0, 2, 1, 0, 0, 0, 0, 1, 0};
  EXPECT_EQ(Phys_InvertInertia(bad, inv), 0);
}

class PhysBodyMass : public ::testing::Test {
 protected:
  void SetUp() override {
    // The world is made first because the body is initialised against it.
    world_.reset(new PhysWorld{});
    Phys_WorldInit(world_.get());
    Phys_BodyInit(&body_, world_.get());
  }
  std::unique_ptr<PhysWorld> world_;
  PhysBody body_;
};

TEST_F(PhysBodyMass, ZeroInertiaLeavesTheIdentityInverse) {
  PhysMass m;
  Phys_MassSetZero(&m);
  // Set after the clearing, which leaves a record with mass but no inertia to invert.
  m.mass = 3.0f;
  Phys_BodySetMass(&body_, &m);
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 3; ++j) EXPECT_EQ(body_.invInertia[i * 4 + j], i == j ? 1.0f : 0.0f);
  EXPECT_FLOAT_EQ(body_.invMass, 1.0f / 3.0f);
}

TEST_F(PhysBodyMass, ABodyWithoutAUsableMassKeepsAFiniteInverseMass) {
  const float masses[] = {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
  for (float mass : masses) {
    PhysMass m;
    Phys_MassSetSphereTotal(&m, 1.0f, 1.0f);
    // Overwrites only the mass, so the inertia stays that of a valid sphere and the bad mass is
    // the one thing tested.
    m.mass = mass;
    Phys_BodySetMass(&body_, &m);
    // Rejects NaN as well as infinity.
    EXPECT_TRUE(std::isfinite(body_.invMass)) << mass;
    EXPECT_GT(body_.invMass, 0.0f) << mass;
    EXPECT_TRUE(std::isfinite(body_.mass.mass)) << mass;
  }
}

}  // namespace
