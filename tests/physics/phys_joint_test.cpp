// Joints: row counts and the rows each kind writes, attachment, destruction and contact groups.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "physics/phys_test_support.h"

namespace {

// Builds each kind of joint on a small world of three bodies, asks it for its row count and then
// for its rows, and compares what it wrote with worked-out values. RowBuffer plays the solver's
// part: it holds rows with default contents, so a test can tell a written row from an untouched
// one. The count has to be asked for first, because for a hinge it also settles which stop is
// active. The last tests leave the rows aside and follow the links between world, bodies, joints
// and contact groups as these are destroyed or run full. This constant stands for an unlimited
// force in a row's limits.
constexpr float kMax = PHYS_FLOAT_MAX;
// Steps per second. A row's target speed is erp * rate * error, so with an erp of 0.2 an error of
// 1.5 gives 0.2 * 60 * 1.5 = 18.
constexpr float kRate = 60.0f;

// Rows prepared as the island solve prepares them, and the writer pointing at them.
struct RowBuffer {
  // Within a row, floats 0 to 15 hold four groups of coefficients: linear and angular for the
  // first body, then the same for the second. Slot 31 holds the body mask, 32 the low limit and 33
  // the high limit. Eight rows are enough for the joints tested here, which write six at most.
  PhysConstraintRow rows[8];
  float rhs[8];
  float cfm[8];
  int32_t friction[8];
  // Points into this object's own arrays, so a RowBuffer must be used where it was built: a copy's
  // writer would still fill the original.
  PhysRowWriter w;

  // Sets the defaults a joint may rely on: zero coefficients, no force limits, zero target speed,
  // the world's cfm and no friction link. A joint then needs to write only what differs.
  explicit RowBuffer(const PhysWorld* world) {
    // Has to come before the loop, since it clears whole rows, limits included.
    std::memset(rows, 0, sizeof(rows));
    for (int32_t i = 0; i < 8; ++i) {
      rows[i].f[32] = -kMax;
      rows[i].f[33] = kMax;
      rhs[i] = 0.0f;
      cfm[i] = world->cfm;
      // -1 means that the row's limits are not tied to another row; a scaled friction row stores
      // the index of its normal row here.
      friction[i] = -1;
    }
    // The pointers aim at row 0, and PHYS_ROW_FLOATS is the step to the same slot in the next row.
    // The rhs, cfm and friction arrays hold one entry per row instead.
    w = {kRate, world->erp, &rows[0].f[0], &rows[0].f[4], &rows[0].f[8], &rows[0].f[12], PHYS_ROW_FLOATS, rhs, cfm,
         &rows[0].f[32], &rows[0].f[33], reinterpret_cast<int32_t*>(&rows[0].f[31]), friction};
  }
  float lo(int32_t r) const { return rows[r].f[32]; }
  float hi(int32_t r) const { return rows[r].f[33]; }
  const float* j1l(int32_t r) const { return &rows[r].f[0]; }
  const float* j1a(int32_t r) const { return &rows[r].f[4]; }
  const float* j2l(int32_t r) const { return &rows[r].f[8]; }
  // The mask is an integer kept in a float slot, so its bits are copied out; reading the slot as a
  // float would give a meaningless number.
  int32_t mask(int32_t r) const {
    int32_t m;
    std::memcpy(&m, &rows[r].f[31], sizeof(m));
    return m;
  }
  // Looks only at the sixteen coefficients and the two limits. Called on the first row past a
  // joint's count, it shows that the joint wrote no more rows than it announced.
  bool RowEmpty(int32_t r) const {
    for (int32_t k = 0; k < 16; ++k)
      if (rows[r].f[k] != 0.0f) return false;
    return rows[r].f[32] == -kMax && rows[r].f[33] == kMax;
  }
};

// Gives each test a new world with three bodies. The table-driven tests call SetUp again for each
// case, so that no joint, torque or world setting carries over.
class PhysJointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Replaces the whole world, which also drops its list of joints. Hinges from an earlier case
    // lived in that loop pass and were never destroyed, so the old list must not be used again.
    world_.reset(new PhysWorld{});
    Phys_WorldInit(world_.get());
    for (PhysBody& b : bodies_) Phys_BodyInit(&b, world_.get());
  }
  // A hinge on body 0 and the world about world z, the body then turned by angle about z.
  void MakeHinge(PhysHingeJoint* h, float angle) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(Phys_JointInit(h, world_.get(), PHYS_JOINT_HINGE));
    Phys_JointAttach(h, &bodies_[0], nullptr);
    const float anchor[3] = {0, 0, 0};
    const float axis[3] = {0, 0, 1};
    Phys_HingeSetAnchor(h, anchor);
    // The axis is set while the body is still unturned, which makes that pose angle zero. Turning
    // the body afterwards is what gives the hinge the requested angle.
    Phys_HingeSetAxis(h, axis);
    float q[4];
    phystest::AxisAngleQuat(q, 0, 0, 1, angle);
    Phys_BodySetQuaternion(&bodies_[0], q);
  }
  std::unique_ptr<PhysWorld> world_;
  PhysBody bodies_[3];
};

// A hinge has five fixed rows, and a motor or an active stop adds a sixth. A stop row can push
// only back towards the allowed range, so one of its limits is zero. With crossed stops, the angle
// 1.0 lies above the high stop of -0.5 and still adds no row.
TEST_F(PhysJointTest, HingeRowsAtAndOffItsStops) {
  struct Case {
    const char* name;
    float lo, hi, maxForce, angle;
    int32_t rows, state;
    float rowLo, rowHi;
  } cases[] = {
      {"no stops", -kMax, kMax, 0.0f, 2.0f, 5, 0, 0, 0},
      {"no stops, motor", -kMax, kMax, 10.0f, 2.0f, 6, 0, -10.0f, 10.0f},
      {"between the stops", -0.5f, 0.5f, 0.0f, 0.2f, 5, 0, 0, 0},
      {"past the high stop", -0.5f, 0.5f, 0.0f, 1.0f, 6, 2, -kMax, 0.0f},
      {"past the low stop", -0.5f, 0.5f, 0.0f, -1.0f, 6, 1, 0.0f, kMax},
      {"stops crossed: never tested", 0.5f, -0.5f, 0.0f, 1.0f, 5, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture has already run this once; running it again gives each case unturned bodies and
    // an empty world.
    SetUp();
    PhysHingeJoint h = {};
    MakeHinge(&h, c.angle);
    EXPECT_NEAR(Phys_HingeGetAngle(&h), c.angle, 1e-5f);
    Phys_HingeSetParam(&h, PHYS_PARAM_LO_STOP, c.lo);
    Phys_HingeSetParam(&h, PHYS_PARAM_HI_STOP, c.hi);
    Phys_HingeSetParam(&h, PHYS_PARAM_MAX_FORCE, c.maxForce);
    ASSERT_EQ(Phys_JointGetRowCount(&h), c.rows);
    // The state is 1 at the low stop, 2 at the high stop and 0 between them. It is read after the
    // row count, the call that updates it.
    EXPECT_EQ(h.limitMotor.limitState, c.state);
    RowBuffer buf(world_.get());
    Phys_JointGetRows(&h, world_.get(), &buf.w);
    // Index 5 is the sixth row, which a hinge with five rows must leave alone.
    if (c.rows == 5) {
      EXPECT_TRUE(buf.RowEmpty(5));
      continue;
    }
    EXPECT_FLOAT_EQ(buf.j1a(5)[2], 1.0f);  // the limit/motor row acts about the hinge axis
    EXPECT_EQ(buf.lo(5), c.rowLo);
    EXPECT_EQ(buf.hi(5), c.rowHi);
    if (c.state) {
      // The error is how far the angle is past the stop, and the row drives it back. Past the high
      // stop it is 1.0 - 0.5 = 0.5, giving -0.2 * 60 * 0.5 = -6; past the low stop it is -0.5,
      // giving +6.
      const float error = c.angle - (c.state == 1 ? c.lo : c.hi);
      EXPECT_NEAR(buf.rhs[5], -world_->erp * kRate * error, 1e-4f);
    }
  }
}

// The first count leaves the state at 2, since the angle 1.0 is past the stop at 0.5. The second
// count must reset it, or the row writer would still act on the old stop.
TEST_F(PhysJointTest, AHingeWhoseStopsAreRemovedForgetsItsStop) {
  PhysHingeJoint h = {};
  MakeHinge(&h, 1.0f);
  Phys_HingeSetParam(&h, PHYS_PARAM_HI_STOP, 0.5f);
  ASSERT_EQ(Phys_JointGetRowCount(&h), 6);
  ASSERT_EQ(h.limitMotor.limitState, 2);
  // Stops widened past the half turns: the angle is no longer tested, and no uncounted row is written.
  Phys_HingeSetParam(&h, PHYS_PARAM_HI_STOP, kMax);
  EXPECT_EQ(Phys_JointGetRowCount(&h), 5);
  RowBuffer buf(world_.get());
  Phys_JointGetRows(&h, world_.get(), &buf.w);
  EXPECT_TRUE(buf.RowEmpty(5));
}

// The sixth row is taken by the stop, so the motor's force of 7 is put on the bodies as torque
// instead, with opposite signs on the two. Asking for rows can therefore change the bodies as well
// as the buffer.
TEST_F(PhysJointTest, APoweredHingeHeldAtItsHighStopPushesWithFullForce) {
  PhysHingeJoint h = {};
  ASSERT_TRUE(Phys_JointInit(&h, world_.get(), PHYS_JOINT_HINGE));
  Phys_JointAttach(&h, &bodies_[0], &bodies_[1]);
  const float axis[3] = {0, 0, 1};
  Phys_HingeSetAxis(&h, axis);
  float q[4];
  phystest::AxisAngleQuat(q, 0, 0, 1, -1.0f);  // the second body turned back: angle +1
  Phys_BodySetQuaternion(&bodies_[1], q);
  Phys_HingeSetParam(&h, PHYS_PARAM_HI_STOP, 0.5f);
  Phys_HingeSetParam(&h, PHYS_PARAM_MAX_FORCE, 7.0f);
  ASSERT_EQ(Phys_JointGetRowCount(&h), 6);
  ASSERT_EQ(h.limitMotor.limitState, 2);
  RowBuffer buf(world_.get());
  Phys_JointGetRows(&h, world_.get(), &buf.w);
  EXPECT_FLOAT_EQ(bodies_[0].torque[2], 7.0f);
  EXPECT_FLOAT_EQ(bodies_[1].torque[2], -7.0f);
  // The motor does not loosen the stop: the row may still push only back from it.
  EXPECT_EQ(buf.hi(5), 0.0f);
}

// The normal gives one row unless it is switched off. Friction gives two rows from mu alone, or
// one for each positive value when PHYS_CONTACT_MU2 lets mu2 set the second direction. Scaled
// friction names row 0, the normal row, as its partner, and -1 when there is no such row.
TEST_F(PhysJointTest, ContactRowsWithAndWithoutFriction) {
  struct Case {
    const char* name;
    uint32_t mode;
    float mu, mu2;
    int32_t rows;
    float frictionBound;  // of the last row
    int32_t frictionIndex;  // of the last row
  } cases[] = {
      {"normal only", 0, 0.0f, 0.0f, 1, 0, -1},
      {"negative mu counts as none", 0, -1.0f, 0.0f, 1, 0, -1},
      {"two friction rows", 0, 0.5f, 0.0f, 3, 0.5f, -1},
      {"second direction only", PHYS_CONTACT_MU2, 0.0f, 0.5f, 2, 0.5f, -1},
      {"no normal, no friction", PHYS_CONTACT_NO_NORMAL, 0.0f, 0.0f, 0, 0, -1},
      {"scaled friction", PHYS_CONTACT_FRICTION_SCALED2, 0.5f, 0.0f, 3, 0.5f, 0},
      {"scaled friction without a normal row", PHYS_CONTACT_FRICTION_SCALED1 | PHYS_CONTACT_NO_NORMAL, 0.5f, 0.0f, 2,
       0.5f, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    PhysContactJoint j = {};
    PhysContactSurface s = {};
    s.mode = c.mode;
    s.mu = c.mu;
    s.mu2 = c.mu2;
    const PhysContact contact = {{0, 0, -1}, {0, 0, 1}, 0.25f, 0};
    // Nothing used, room for one, and j itself as the storage. Adding a contact hands out that
    // record, which is why the returned pointer must be &j.
    PhysContactJointGroup group = {0, 1, &j};
    ASSERT_EQ(Phys_ContactGroupAdd(world_.get(), &group, &s, &contact), &j);
    Phys_JointAttach(&j, &bodies_[0], nullptr);
    ASSERT_EQ(Phys_JointGetRowCount(&j), c.rows);
    RowBuffer buf(world_.get());
    Phys_JointGetRows(&j, world_.get(), &buf.w);
    EXPECT_TRUE(buf.RowEmpty(c.rows));
    if (!(c.mode & PHYS_CONTACT_NO_NORMAL) && c.rows > 0) {
      EXPECT_FLOAT_EQ(buf.j1l(0)[2], 1.0f);
      // With the default erp of 0.2 and a depth of 0.25 this is 0.2 * 60 * 0.25 = 3. The zero low
      // limit lets the contact push but not pull.
      EXPECT_FLOAT_EQ(buf.rhs[0], world_->erp * kRate * 0.25f);
      EXPECT_EQ(buf.lo(0), 0.0f);
      EXPECT_EQ(buf.hi(0), kMax);
    }
    if (c.frictionBound > 0.0f) {
      EXPECT_EQ(buf.lo(c.rows - 1), -c.frictionBound);
      EXPECT_EQ(buf.hi(c.rows - 1), c.frictionBound);
      EXPECT_FLOAT_EQ(buf.j1l(c.rows - 1)[2], 0.0f);  // friction lies in the contact plane
      EXPECT_EQ(buf.friction[c.rows - 1], c.frictionIndex);
    }
    // Takes the joint out of the world while world and bodies still exist; the record ends with
    // this pass of the loop, and the next SetUp replaces the world.
    Phys_ContactGroupEmpty(&group);
  }
}

// The target speed comes from the depth beyond the surface layer of 0.5, capped at 20. Depth 2
// gives 0.2 * 60 * 1.5 = 18, under the cap; depth 100 gives 0.2 * 60 * 99.5 = 1194 and is cut to
// 20. The soft case lifts the cap and uses its own erp: 0.5 * 60 * 99.5 = 2985.
TEST_F(PhysJointTest, ContactNormalRowSettingsAndBodyMasks) {
  struct Case {
    const char* name;
    uint32_t mode;
    float depth;
    float rhs;
    float cfm;
    // PHYS_CONTACT_IGNORE_BODY1 alone gives 2. With both ignore flags set the result is 1, so the
    // flag for the second body wins.
    int32_t mask;
  } cases[] = {
      // the surface layer is tolerated; correction is capped by the world's maximum
      {"world erp", 0, 2.0f, 0.2f * kRate * 1.5f, 1e-5f, 0},
      {"inside the surface layer", 0, 0.25f, 0.0f, 1e-5f, 0},
      {"capped", 0, 100.0f, 20.0f, 1e-5f, 0},
      {"soft", PHYS_CONTACT_SOFT_ERP | PHYS_CONTACT_SOFT_CFM | PHYS_CONTACT_UNLIMITED_CORRECTION, 100.0f,
       0.5f * kRate * 99.5f, 0.01f, 0},
      {"second body ignores", PHYS_CONTACT_IGNORE_BODY2 | PHYS_CONTACT_IGNORE_BODY1, 2.0f, 0.2f * kRate * 1.5f, 1e-5f,
       1},
      {"first body ignores", PHYS_CONTACT_IGNORE_BODY1, 2.0f, 0.2f * kRate * 1.5f, 1e-5f, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // These settings belong to the world, so they have to follow SetUp, which has just replaced
    // it.
    Phys_WorldSetContactSurfaceLayer(world_.get(), 0.5f);
    Phys_WorldSetContactMaxCorrectingVel(world_.get(), 20.0f);
    PhysContactJoint j = {};
    PhysContactSurface s = {};
    s.mode = c.mode;
    // Filled in for each case, but used only with the matching mode flags. The other cases must
    // still show the world's 0.2 and 1e-5.
    s.softErp = 0.5f;
    s.softCfm = 0.01f;
    const PhysContact contact = {{0, 0, -1}, {0, 0, 1}, c.depth, 0};
    PhysContactJointGroup group = {0, 1, &j};
    ASSERT_TRUE(Phys_ContactGroupAdd(world_.get(), &group, &s, &contact));
    Phys_JointAttach(&j, &bodies_[0], &bodies_[1]);
    ASSERT_EQ(Phys_JointGetRowCount(&j), 1);
    RowBuffer buf(world_.get());
    Phys_JointGetRows(&j, world_.get(), &buf.w);
    EXPECT_NEAR(buf.rhs[0], c.rhs, 1e-3f);
    EXPECT_FLOAT_EQ(buf.cfm[0], c.cfm);
    EXPECT_EQ(buf.mask(0), c.mask);
    EXPECT_FLOAT_EQ(buf.j2l(0)[2], -1.0f);
    Phys_ContactGroupEmpty(&group);
  }
}

// A joint keeps its only body in the first node. When the body is given second, the two are
// swapped and the joint is marked reversed, and the normal must change sign so that the push on
// the body keeps its direction.
TEST_F(PhysJointTest, AReversedContactFlipsItsNormal) {
  PhysContactJoint j = {};
  PhysContactSurface s = {};
  const PhysContact contact = {{0, 0, 0}, {0, 0, 1}, 0.1f, 0};
  PhysContactJointGroup group = {0, 1, &j};
  ASSERT_TRUE(Phys_ContactGroupAdd(world_.get(), &group, &s, &contact));
  Phys_JointAttach(&j, nullptr, &bodies_[0]);
  EXPECT_TRUE(j.flags & PHYS_JOINT_REVERSED);
  EXPECT_EQ(j.nodes[0].body, &bodies_[0]);
  ASSERT_EQ(Phys_JointGetRowCount(&j), 1);
  RowBuffer buf(world_.get());
  Phys_JointGetRows(&j, world_.get(), &buf.w);
  EXPECT_FLOAT_EQ(buf.j1l(0)[2], -1.0f);
  Phys_ContactGroupEmpty(&group);
}

// Row 0 is damping, and the other two act on pitch and roll. The torque must reach the full pitch
// strength of 3 about the body's y axis and the full roll strength of 5 about its x axis.
TEST_F(PhysJointTest, UprightRowsOnAnUpsideDownBodyUseFullStrength) {
  PhysUprightJoint u = {};
  // Set before Phys_JointInit, which has to leave these fields as they are: the cfm of 0.5
  // expected in row 0 is 1 / 2.0 from here.
  u.dampingX = 2.0f;
  u.pitchStrength = 3.0f;
  u.rollStrength = 5.0f;
  ASSERT_TRUE(Phys_JointInit(&u, world_.get(), PHYS_JOINT_UPRIGHT));
  Phys_JointAttach(&u, &bodies_[0], nullptr);
  // Upside down (turned half round about x), then pitched and rolled a little.
  float a[4], b[4], q[4];
  phystest::AxisAngleQuat(a, 1, 0, 0, 2.8f);
  phystest::AxisAngleQuat(b, 0, 1, 0, 0.3f);
  Phys_QuatMultiply(q, a, b);
  Phys_BodySetQuaternion(&bodies_[0], q);
  ASSERT_EQ(Phys_JointGetRowCount(&u), 3);
  RowBuffer buf(world_.get());
  Phys_JointGetRows(&u, world_.get(), &buf.w);
  EXPECT_FLOAT_EQ(buf.cfm[0], 0.5f);  // damping row: cfm = 1 / damping
  const float* R = bodies_[0].rotation;
  // The rotation is stored in rows of four floats, so the body's x axis in world space is the
  // first column, at 0, 4 and 8, and its y axis the second.
  const float X[3] = {R[0], R[4], R[8]};
  const float Y[3] = {R[1], R[5], R[9]};
  EXPECT_NEAR(std::fabs(Phys_Dot3(bodies_[0].torque, Y)), 3.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(Phys_Dot3(bodies_[0].torque, X)), 5.0f, 1e-4f);
  // Pitch and roll are one-sided: one limit of each row is zero, so the row can act in a single
  // direction.
  for (int32_t r = 1; r < 3; ++r) EXPECT_TRUE(buf.lo(r) == 0.0f || buf.hi(r) == 0.0f) << r;
}

// The three rows steer x, y and yaw. Position rows aim at error * gain * rate plus the target
// velocity; the yaw error is taken in degrees, wrapped to the shorter way round, and turned into
// radians.
TEST_F(PhysJointTest, PathRowsSteerTowardsTheTargetAndWrapTheYaw) {
  PhysPathJoint p = {};
  ASSERT_TRUE(Phys_JointInit(&p, world_.get(), PHYS_JOINT_PATH));
  Phys_JointAttach(&p, &bodies_[0], nullptr);
  EXPECT_EQ(Phys_JointGetRowCount(&p), 0);  // switched off
  p.enabled = 1;
  p.gain = 0.5f;
  p.cfm = 0.01f;
  p.targetX = 110.0f;
  p.targetY = 20.0f;
  p.velocityX = 30.0f;
  p.targetYaw = 350.0f;
  // The body starts 10 units short of the target in x and exactly on it in y, so the second row
  // must come out as zero.
  Phys_BodySetPosition(&bodies_[0], 100, 20, 0);
  float q[4];
  phystest::AxisAngleQuat(q, 0, 0, 1, 10.0f * 3.14159265f / 180.0f);  // facing yaw 10
  Phys_BodySetQuaternion(&bodies_[0], q);
  ASSERT_EQ(Phys_JointGetRowCount(&p), 3);
  RowBuffer buf(world_.get());
  Phys_JointGetRows(&p, world_.get(), &buf.w);
  // 0.5 * 60 = 30, so the first row expects 10 * 30 + 30 = 330.
  const float a = 0.5f * kRate;
  EXPECT_NEAR(buf.rhs[0], 10.0f * a + 30.0f, 1e-3f);
  EXPECT_NEAR(buf.rhs[1], 0.0f, 1e-3f);
  // 350 against 10 is 20 degrees clockwise, not 340 counter-clockwise.
  EXPECT_NEAR(buf.rhs[2], -20.0f * a * 3.14159265f / 180.0f, 1e-3f);
  EXPECT_FLOAT_EQ(buf.j1a(2)[2], 1.0f);
  EXPECT_FLOAT_EQ(buf.cfm[2], 0.01f);
  EXPECT_EQ(p.stepsLeft, -1);
}

// Axis 0 runs a motor and axis 1 is locked. The motor row has a target speed of 2 and limits of
// plus and minus 5; the locked row has no force limit either way, as it must hold the angle
// exactly.
TEST_F(PhysJointTest, AngularMotorRowsForMotorsAndLockedAxes) {
  PhysAMotorJoint m = {};
  ASSERT_TRUE(Phys_JointInit(&m, world_.get(), PHYS_JOINT_AMOTOR));
  Phys_JointAttach(&m, &bodies_[0], &bodies_[1]);
  Phys_AMotorSetNumAxes(&m, 2);
  const float z[3] = {0, 0, 1};
  // Twice unit length on purpose: the row must contain the normalised axis.
  const float x[3] = {2, 0, 0};
  Phys_AMotorSetAxis(&m, 0, 1, z);
  Phys_AMotorSetAxis(&m, 1, 0, x);
  // A plain parameter number addresses axis 0, and adding 256 to it addresses axis 1.
  Phys_AMotorSetParam(&m, PHYS_PARAM_MAX_FORCE, 5.0f);
  Phys_AMotorSetParam(&m, PHYS_PARAM_VELOCITY, 2.0f);
  // Axis 1 locked: equal stops at the current (user mode: zero) angle.
  Phys_AMotorSetParam(&m, 256 + PHYS_PARAM_LO_STOP, 0.0f);
  Phys_AMotorSetParam(&m, 256 + PHYS_PARAM_HI_STOP, 0.0f);
  ASSERT_EQ(Phys_JointGetRowCount(&m), 2);
  RowBuffer buf(world_.get());
  Phys_JointGetRows(&m, world_.get(), &buf.w);
  EXPECT_FLOAT_EQ(buf.j1a(0)[2], 1.0f);
  EXPECT_FLOAT_EQ(buf.rhs[0], 2.0f);
  EXPECT_EQ(buf.lo(0), -5.0f);
  EXPECT_EQ(buf.hi(0), 5.0f);
  EXPECT_FLOAT_EQ(buf.j1a(1)[0], 1.0f);  // normalised
  EXPECT_EQ(buf.lo(1), -kMax);
  EXPECT_EQ(buf.hi(1), kMax);
  EXPECT_TRUE(buf.RowEmpty(2));
}

// Destroying one body detaches the joint from both, so the surviving body keeps no link to it. The
// joint itself stays in the world's list until it is destroyed separately, which has to work
// without bodies.
TEST_F(PhysJointTest, DestroyingABodyLeavesItsJointInTheWorldWithoutBodies) {
  PhysBallJoint j = {};
  ASSERT_TRUE(Phys_JointInit(&j, world_.get(), PHYS_JOINT_BALL));
  Phys_JointAttach(&j, &bodies_[0], &bodies_[1]);
  EXPECT_EQ(Phys_BodiesConnectedExcluding(&bodies_[0], &bodies_[1], PHYS_JOINT_CONTACT), 1);
  // The ball joint is the only link between the two bodies, so leaving that type out makes them
  // count as unconnected.
  EXPECT_EQ(Phys_BodiesConnectedExcluding(&bodies_[0], &bodies_[1], PHYS_JOINT_BALL), 0);
  Phys_BodyDestroy(&bodies_[0]);
  EXPECT_EQ(j.nodes[0].body, nullptr);
  EXPECT_EQ(j.nodes[1].body, nullptr);
  EXPECT_EQ(bodies_[1].firstJointNode, nullptr);
  EXPECT_EQ(world_->jointCount, 1);
  EXPECT_EQ(world_->firstJoint, &j);
  EXPECT_EQ(world_->bodyCount, 2);
  Phys_JointDestroy(&j);
  EXPECT_EQ(world_->jointCount, 0);
  EXPECT_EQ(world_->firstJoint, nullptr);
}

TEST_F(PhysJointTest, ContactGroupsStopAtTheirCapacityAndAtTheWorldsJointLimit) {
  // One record more than the world allows joints, so that in the second half the world's limit is
  // reached before the group's capacity.
  std::unique_ptr<PhysContactJoint[]> records(new PhysContactJoint[PHYS_MAX_JOINTS + 1]);
  PhysContactJointGroup group = {0, 3, records.get()};
  const PhysContactSurface s = {};
  const PhysContact c = {};
  for (int32_t i = 0; i < 3; ++i) {
    PhysContactJoint* j = Phys_ContactGroupAdd(world_.get(), &group, &s, &c);
    ASSERT_TRUE(j);
    // Attached so that emptying the group has body links to undo; the checks on firstJointNode
    // below depend on it.
    Phys_JointAttach(j, &bodies_[0], &bodies_[1]);
  }
  // The refused contact must leave the world unchanged, hence still three joints.
  EXPECT_EQ(Phys_ContactGroupAdd(world_.get(), &group, &s, &c), nullptr);
  EXPECT_EQ(world_->jointCount, 3);
  Phys_ContactGroupEmpty(&group);
  EXPECT_EQ(world_->jointCount, 0);
  EXPECT_EQ(world_->firstJoint, nullptr);
  EXPECT_EQ(bodies_[0].firstJointNode, nullptr);
  EXPECT_EQ(bodies_[1].firstJointNode, nullptr);

  group.capacity = PHYS_MAX_JOINTS + 1;
  for (int32_t i = 0; i < PHYS_MAX_JOINTS; ++i) ASSERT_TRUE(Phys_ContactGroupAdd(world_.get(), &group, &s, &c));
  EXPECT_EQ(Phys_ContactGroupAdd(world_.get(), &group, &s, &c), nullptr);
  PhysBallJoint ball = {};
  // The limit is the world's own, so a joint made outside any group is refused too.
  EXPECT_EQ(Phys_JointInit(&ball, world_.get(), PHYS_JOINT_BALL), nullptr);
  Phys_ContactGroupEmpty(&group);
  EXPECT_EQ(world_->jointCount, 0);
}

// When the world is cleared first, its joints are marked by a null world. Emptying the group
// afterwards must heed that mark and not follow the joint's old links to its bodies.
TEST_F(PhysJointTest, ClearedWorldContentsLeaveGroupedContactsSafeToEmpty) {
  PhysContactJoint records[2] = {};
  PhysContactJointGroup group = {0, 2, records};
  const PhysContactSurface s = {};
  const PhysContact c = {};
  Phys_JointAttach(Phys_ContactGroupAdd(world_.get(), &group, &s, &c), &bodies_[0], &bodies_[1]);
  Phys_WorldDestroyContents(world_.get(), [](PhysBody* b) {
    Phys_BodyDestroy(b);
    // Overwriting the record makes any later use of it show up. It has to come after
    // Phys_BodyDestroy, which still needs the record's links.
    std::memset(b, 0xdd, sizeof(*b));  // the record goes back to its pool
  });
  EXPECT_EQ(records[0].world, nullptr);
  Phys_ContactGroupEmpty(&group);  // touches no freed body
  EXPECT_EQ(group.count, 0u);
}

}  // namespace
