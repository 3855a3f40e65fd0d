// Row counts and constraint rows of each joint kind.
#include <cmath>
#include <initializer_list>

#include "core/math.h"
#include "physics/dynamics/phys_joint.h"

namespace {

constexpr float kPi = 3.14159265f;

// Addresses row r of the writer's output. Jacobians, bounds and masks are rowStride apart, while
// rhs, cfm and friction indices are packed: with a stride of 16, lo(2) is element 32 but rhs(2) is
// element 2.
struct Rows {
  const PhysRowWriter* w;
  float* j1l(int32_t r) const { return w->j1Linear + r * w->rowStride; }
  float* j1a(int32_t r) const { return w->j1Angular + r * w->rowStride; }
  float* j2l(int32_t r) const { return w->j2Linear + r * w->rowStride; }
  float* j2a(int32_t r) const { return w->j2Angular + r * w->rowStride; }
  float& lo(int32_t r) const { return w->lo[r * w->rowStride]; }
  float& hi(int32_t r) const { return w->hi[r * w->rowStride]; }
  int32_t& mask(int32_t r) const { return w->bodyMask[r * w->rowStride]; }
  float& rhs(int32_t r) const { return w->rhs[r]; }
  float& cfm(int32_t r) const { return w->cfm[r]; }
  int32_t& friction(int32_t r) const { return w->frictionIndex[r]; }
};

void Set3(float* out, const float* v) {
  out[0] = v[0];
  out[1] = v[1];
  out[2] = v[2];
}
// Works element by element, so input and output may be the same array, as ContactRows relies on.
void SetNeg3(float* out, const float* v) {
  out[0] = -v[0];
  out[1] = -v[1];
  out[2] = -v[2];
}

// The row code uses this without a null check; the public entry points return early when node 0
// has no body.
PhysBody* Body1(const PhysJoint* j) { return j->nodes[0].body; }
PhysBody* Body2(const PhysJoint* j) { return j->nodes[1].body; }

// ---------------------------------------------------------------- limit and motor

// Returns 1 when a row was added at row r.
int32_t LimitMotorAddRow(PhysLimitMotor* lm, PhysJoint* joint, const Rows& rows, int32_t r, const float* axis,
                         bool rotational) {
  const bool limited = lm->limitState != 0;
  bool powered = lm->maxForce > 0.0f;
  // HingeRowCount and AMotorRowCount count a row under this same condition. The two must stay in
  // step, or rows would shift or overrun the space reserved.
  if (!powered && !limited) return 0;
  PhysBody* b1 = Body1(joint);
  PhysBody* b2 = Body2(joint);
  float* J1 = rotational ? rows.j1a(r) : rows.j1l(r);
  float* J2 = rotational ? rows.j2a(r) : rows.j2l(r);
  // Opposite signs make the row measure the first body's velocity along the axis relative to the
  // second's.
  Set3(J1, axis);
  if (b2) SetNeg3(J2, axis);
  float ltd[3] = {0.0f, 0.0f, 0.0f};
  // The forces on the two bodies act at the midpoint between them, so each needs a matching
  // torque. Lever arm and force both change sign for the second body, which is why the same vector
  // goes to both.
  if (!rotational && b2) {
    const float c[3] = {0.5f * (b2->position[0] - b1->position[0]), 0.5f * (b2->position[1] - b1->position[1]),
                        0.5f * (b2->position[2] - b1->position[2])};
    Phys_Cross3(ltd, c, axis);
    Set3(rows.j1a(r), ltd);
    Set3(rows.j2a(r), ltd);
  }
  // Equal stops hold the axis rigidly, so the motor has nothing to drive.
  if (limited && lm->loStop == lm->hiStop) powered = false;
  if (powered) {
    rows.cfm(r) = lm->normalCfm;
    if (!limited) {
      rows.rhs(r) = lm->velocity;
      rows.lo(r) = -lm->maxForce;
      rows.hi(r) = lm->maxForce;
    } else {
      // At a stop the single row is needed for the limit, so the motor is applied as a plain force
      // instead. With maxForce 10, velocity 2, fudge factor 0.5 and the low stop, fm goes from -10
      // to -5, and the first body is pushed by 5 along the axis. At zero velocity the force
      // presses into the stop.
      float fm = lm->maxForce;
      if (lm->velocity > 0.0f || (lm->velocity == 0.0f && lm->limitState == 2)) fm = -fm;
      if ((lm->limitState == 1 && lm->velocity > 0.0f) || (lm->limitState == 2 && lm->velocity < 0.0f))
        fm *= lm->fudgeFactor;
      for (int32_t i = 0; i < 3; ++i) {
        if (rotational) {
          b1->torque[i] -= fm * axis[i];
          if (b2) b2->torque[i] += fm * axis[i];
        } else {
          b1->force[i] -= fm * axis[i];
          b1->torque[i] -= fm * ltd[i];
          if (b2) {
            b2->force[i] += fm * axis[i];
            b2->torque[i] -= fm * ltd[i];
          }
        }
      }
    }
  }
  // Overwrites the rhs and cfm a motor may have set, because the limit owns the row.
  if (limited) {
    // Turns the overshoot into a correcting velocity: stopErp 0.2, stepRate 60 and an error of
    // -0.1 give 1.2, back towards the allowed range.
    rows.rhs(r) = -lm->stopErp * rows.w->stepRate * lm->limitError;
    rows.cfm(r) = lm->stopCfm;
    if (lm->loStop == lm->hiStop) {
      rows.lo(r) = -PHYS_FLOAT_MAX;
      rows.hi(r) = PHYS_FLOAT_MAX;
    } else if (lm->limitState == 1) {
      // One-sided bounds let a stop push back but never pull: positive only at the low stop,
      // negative only at the high one.
      rows.lo(r) = 0.0f;
      rows.hi(r) = PHYS_FLOAT_MAX;
    } else {
      rows.lo(r) = -PHYS_FLOAT_MAX;
      rows.hi(r) = 0.0f;
    }
    // The rebound applies only when moving into the stop and only if it beats the correction. At
    // the low stop, bounce 0.5 and s of -4 give 2, which replaces an rhs of 1.2.
    if (lm->bounce > 0.0f) {
      float s;
      if (rotational) {
        s = Phys_Dot3(axis, b1->angularVelocity);
        if (b2) s -= Phys_Dot3(axis, b2->angularVelocity);
      } else {
        s = Phys_Dot3(axis, b1->linearVelocity);
        if (b2) s -= Phys_Dot3(axis, b2->linearVelocity);
      }
      if (lm->limitState == 1) {
        if (s < 0.0f) {
          const float nv = -lm->bounce * s;
          if (nv > rows.rhs(r)) rows.rhs(r) = nv;
        }
      } else if (s > 0.0f) {
        const float nv = -lm->bounce * s;
        if (nv < rows.rhs(r)) rows.rhs(r) = nv;
      }
    }
  }
  return 1;
}

// Sets the limit state from an angle; 1 when the axis is at a stop.
int32_t TestLimit(PhysLimitMotor* lm, float angle) {
  // The comparisons include the stop itself, so with equal stops every ordinary angle counts as
  // limited, on one side or the other.
  if (angle <= lm->loStop) {
    lm->limitState = 1;
    lm->limitError = angle - lm->loStop;
    return 1;
  }
  if (angle >= lm->hiStop) {
    lm->limitState = 2;
    lm->limitError = angle - lm->hiStop;
    return 1;
  }
  lm->limitState = 0;
  return 0;
}

// ---------------------------------------------------------------- ball and hinge

void BallRows(PhysJoint* joint, const Rows& rows, const float* anchor1, const float* anchor2) {
  PhysBody* b1 = Body1(joint);
  PhysBody* b2 = Body2(joint);
  // Converts a position error into the velocity that removes the erp fraction of it in one step.
  // At 60 steps a second and erp 0.2 the factor is 12, so a gap of 0.01 asks for 0.12.
  const float k = rows.w->stepRate * rows.w->erp;
  float a1[3];
  Phys_RotateVec(a1, b1->rotation, anchor1);
  // The three rows hold the anchor points' relative velocity on x, y and z. Only nonzero entries
  // are written and the bounds are left alone, so the caller must have cleared the Jacobian and
  // set default bounds.
  for (int32_t r = 0; r < 3; ++r) rows.j1l(r)[r] = 1.0f;
  // J1a = -[a1]x
  rows.j1a(0)[1] = a1[2];
  rows.j1a(0)[2] = -a1[1];
  rows.j1a(1)[0] = -a1[2];
  rows.j1a(1)[2] = a1[0];
  rows.j1a(2)[0] = a1[1];
  rows.j1a(2)[1] = -a1[0];
  if (b2) {
    float a2[3];
    Phys_RotateVec(a2, b2->rotation, anchor2);
    for (int32_t r = 0; r < 3; ++r) rows.j2l(r)[r] = -1.0f;
    // J2a = [a2]x
    rows.j2a(0)[1] = -a2[2];
    rows.j2a(0)[2] = a2[1];
    rows.j2a(1)[0] = a2[2];
    rows.j2a(1)[2] = -a2[0];
    rows.j2a(2)[0] = -a2[1];
    rows.j2a(2)[1] = a2[0];
    for (int32_t r = 0; r < 3; ++r) rows.rhs(r) = k * (a2[r] + b2->position[r] - a1[r] - b1->position[r]);
  } else {
    // The second anchor is already a world point here, so no rotation or position is added.
    for (int32_t r = 0; r < 3; ++r) rows.rhs(r) = k * (anchor2[r] - a1[r] - b1->position[r]);
  }
}

float HingeAngle(const PhysHingeJoint* j) {
  const PhysBody* b1 = Body1(j);
  const PhysBody* b2 = Body2(j);
  float qrel[4];
  // Relative rotation of the bodies with the stored zero pose taken out, so it is the identity at
  // that pose.
  if (b2) {
    float t[4];
    Phys_QuatMultiplyConjA(t, b1->quaternion, b2->quaternion);
    Phys_QuatMultiplyConjB(qrel, t, j->relativeRotation);
  } else {
    Phys_QuatMultiplyConjAB(qrel, b1->quaternion, j->relativeRotation);
  }
  // The vector part's length is the sine of half the angle and qrel[0] its cosine.
  const float s = std::sqrt(qrel[1] * qrel[1] + qrel[2] * qrel[2] + qrel[3] * qrel[3]);
  float theta;
  // A quaternion and its negative mean the same rotation. Testing the vector part against the
  // hinge axis picks the one that turns about the positive axis, which gives the angle its sign.
  if (Phys_Dot3(qrel + 1, j->axis1) >= 0.0f) theta = 2.0f * std::atan2(s, qrel[0]);
  else theta = 2.0f * std::atan2(s, -qrel[0]);
  // The angle so far lies between 0 and a full turn; for example 5.0 becomes about -1.28.
  if (theta > kPi) theta -= 2.0f * kPi;
  // qrel turns the second body relative to the first, while the hinge angle counts the first
  // relative to the second.
  return -theta;
}

// Besides counting, stores limit state and error for HingeRows, so it must run first with the
// bodies in the same pose. Motor and limit share the sixth row, so having both still gives 6.
int32_t HingeRowCount(PhysHingeJoint* j) {
  PhysLimitMotor* lm = &j->limitMotor;
  int32_t rows = lm->maxForce > 0.0f ? 6 : 5;
  // The angle stays within half a turn either way, so stops wholly outside that range cannot be
  // reached and the test is skipped. Stops in the wrong order count as no limit.
  if ((lm->loStop >= -kPi || lm->hiStop <= kPi) && lm->loStop <= lm->hiStop) {
    if (TestLimit(lm, HingeAngle(j))) rows = 6;
  } else {
    // A limit state left from earlier stops would add a row that was not counted.
    lm->limitState = 0;
  }
  return rows;
}

// Rows 0 to 2 hold the anchors together, rows 3 and 4 keep the axes aligned, and row 5 is the
// motor or limit if one was counted.
void HingeRows(PhysHingeJoint* j, const Rows& rows) {
  BallRows(j, rows, j->anchor1, j->anchor2);
  PhysBody* b1 = Body1(j);
  PhysBody* b2 = Body2(j);
  const float k = rows.w->stepRate * rows.w->erp;
  float ax1[3], p[3], q[3];
  Phys_RotateVec(ax1, b1->rotation, j->axis1);
  // p and q are perpendicular to the hinge axis. Relative turning about them is blocked, which
  // leaves only the hinge's own rotation free.
  Phys_PlaneSpace(ax1, p, q);
  Set3(rows.j1a(3), p);
  Set3(rows.j1a(4), q);
  if (b2) {
    SetNeg3(rows.j2a(3), p);
    SetNeg3(rows.j2a(4), q);
  }
  float ax2[3];
  if (b2) Phys_RotateVec(ax2, b2->rotation, j->axis2);
  else Set3(ax2, j->axis2);
  float b[3];
  // The cross product grows with the angle between the two axes and points along the rotation that
  // brings them together; its parts along p and q become the corrections.
  Phys_Cross3(b, ax1, ax2);
  rows.rhs(3) = k * Phys_Dot3(b, p);
  rows.rhs(4) = k * Phys_Dot3(b, q);
  LimitMotorAddRow(&j->limitMotor, j, rows, 5, ax1, true);
}

// ---------------------------------------------------------------- contact

int32_t ContactRowCount(PhysContactJoint* j) {
  // Negative friction values are clamped in the stored surface, so ContactRows makes the same
  // choices later. With a normal row, mu 0.8 gives 3 rows without PHYS_CONTACT_MU2, but 2 with it
  // if mu2 is 0.
  PhysContactSurface& s = j->surface;
  int32_t n = (s.mode & PHYS_CONTACT_NO_NORMAL) ? 0 : 1;
  if (s.mu < 0.0f) s.mu = 0.0f;
  if (s.mode & PHYS_CONTACT_MU2) {
    if (s.mu > 0.0f) ++n;
    if (s.mu2 < 0.0f) s.mu2 = 0.0f;
    if (s.mu2 > 0.0f) ++n;
  } else if (s.mu > 0.0f) {
    n += 2;
  }
  j->rowCount = n;
  return n;
}

void ContactRows(PhysContactJoint* j, PhysWorld* world, const Rows& rows) {
  const PhysContactSurface& s = j->surface;
  PhysBody* b1 = Body1(j);
  PhysBody* b2 = Body2(j);
  float n[3];
  Set3(n, j->contact.normal);
  // The only body came in as the second argument and was moved to node 0, so the normal must be
  // turned round to act on it from the right side.
  if (j->flags & PHYS_JOINT_REVERSED) SetNeg3(n, n);
  float c1[3], c2[3] = {0.0f, 0.0f, 0.0f};
  for (int32_t i = 0; i < 3; ++i) {
    c1[i] = j->contact.position[i] - b1->position[i];
    if (b2) c2[i] = j->contact.position[i] - b2->position[i];
  }
  const int32_t mask = (s.mode & PHYS_CONTACT_IGNORE_BODY2) ? 1 : (s.mode & PHYS_CONTACT_IGNORE_BODY1) ? 2 : 0;
  const bool hasNormal = !(s.mode & PHYS_CONTACT_NO_NORMAL);
  int32_t r = 0;
  // Writes one friction row at r and moves on. rhs and cfm are touched only when motion or slip is
  // enabled; otherwise the caller's defaults remain.
  auto frictionRow = [&](const float* t, float mu, bool hasMotion, float motion, bool hasSlip, float slip,
                         bool scaled) {
    Set3(rows.j1l(r), t);
    float ct[3];
    Phys_Cross3(ct, c1, t);
    Set3(rows.j1a(r), ct);
    if (b2) {
      SetNeg3(rows.j2l(r), t);
      Phys_Cross3(ct, c2, t);
      SetNeg3(rows.j2a(r), ct);
    }
    if (hasMotion) rows.rhs(r) = motion;
    rows.lo(r) = -mu;
    rows.hi(r) = mu;
    if (hasSlip) rows.cfm(r) = slip;
    // Index 0 means the contact's own normal row, so this makes sense only if that row exists.
    if (scaled && hasNormal) rows.friction(r) = 0;
    rows.mask(r) = mask;
    ++r;
  };
  if (hasNormal) {
    Set3(rows.j1l(0), n);
    float cn[3];
    Phys_Cross3(cn, c1, n);
    Set3(rows.j1a(0), cn);
    if (b2) {
      SetNeg3(rows.j2l(0), n);
      Phys_Cross3(cn, c2, n);
      SetNeg3(rows.j2a(0), cn);
    }
    const float e = (s.mode & PHYS_CONTACT_SOFT_ERP) ? s.softErp : rows.w->erp;
    // Overlap up to the surface layer is tolerated, which keeps resting contacts from flickering.
    // Depth 0.05 with a layer of 0.01, erp 0.2 and stepRate 60 gives 0.2 * 60 * 0.04 = 0.48.
    float depth = j->contact.depth - world->contactSurfaceLayer;
    if (depth < 0.0f) depth = 0.0f;
    float rhs = e * rows.w->stepRate * depth;
    // The cap stops deep overlaps from throwing bodies apart.
    if (!(s.mode & PHYS_CONTACT_UNLIMITED_CORRECTION) && rhs > world->contactMaxCorrectingVel)
      rhs = world->contactMaxCorrectingVel;
    if (s.mode & PHYS_CONTACT_SOFT_CFM) rows.cfm(0) = s.softCfm;
    if (s.mode & PHYS_CONTACT_BOUNCE) {
      // Reads back the Jacobian entries written above, so this must come after them. The result is
      // negative while the bodies approach.
      float outgoing = Phys_Dot3(rows.j1l(0), b1->linearVelocity) + Phys_Dot3(rows.j1a(0), b1->angularVelocity);
      if (b2)
        outgoing += Phys_Dot3(rows.j2l(0), b2->linearVelocity) + Phys_Dot3(rows.j2a(0), b2->angularVelocity);
      // With outgoing -3, bounceVelocity 1 and bounce 0.5 the rebound is 1.5, used only if it
      // exceeds the depth correction.
      if (s.bounceVelocity >= 0.0f && -outgoing > s.bounceVelocity) {
        const float nv = -s.bounce * outgoing;
        if (nv > rhs) rhs = nv;
      }
    }
    rows.rhs(0) = rhs;
    // A contact can push but not pull.
    rows.lo(0) = 0.0f;
    rows.hi(0) = PHYS_FLOAT_MAX;
    rows.mask(0) = mask;
    r = 1;
  }
  float t1[3], t2[3];
  // The given direction is used for the first friction row and the second is made perpendicular to
  // it; otherwise any two directions across the normal will do.
  if (s.mode & PHYS_CONTACT_FDIR1) {
    Set3(t1, j->frictionDir1);
    Phys_Cross3(t2, n, t1);
  } else {
    Phys_PlaneSpace(n, t1, t2);
  }
  const float mu2 = (s.mode & PHYS_CONTACT_MU2) ? s.mu2 : s.mu;
  if (s.mu > 0.0f)
    frictionRow(t1, s.mu, s.mode & PHYS_CONTACT_MOTION1, s.motion1, s.mode & PHYS_CONTACT_SLIP1, s.slip1,
                s.mode & PHYS_CONTACT_FRICTION_SCALED1);
  if (mu2 > 0.0f)
    frictionRow(t2, mu2, s.mode & PHYS_CONTACT_MOTION2, s.motion2, s.mode & PHYS_CONTACT_SLIP2, s.slip2,
                s.mode & PHYS_CONTACT_FRICTION_SCALED2);
}

// ---------------------------------------------------------------- upright

int32_t UprightRowCount(PhysUprightJoint* j) {
  int32_t n = 0;
  // UprightRows must test the same five values in a matching way, since each one above zero takes
  // a row there.
  for (float v : {j->dampingX, j->dampingY, j->dampingZ, j->rollStrength, j->pitchStrength})
    if (v > 0.0f) ++n;
  j->rowCount = n;
  return n;
}

void UprightRows(PhysUprightJoint* j, const Rows& rows) {
  PhysBody* b = Body1(j);
  float X[3], Y[3], Z[3];
  Phys_RotationColumn(X, b->rotation, 0);
  Phys_RotationColumn(Y, b->rotation, 1);
  Phys_RotationColumn(Z, b->rotation, 2);
  const float* axes[3] = {X, Y, Z};
  const float damping[3] = {j->dampingX, j->dampingY, j->dampingZ};
  int32_t r = 0;
  for (int32_t k = 0; k < 3; ++k) {
    if (!(damping[k] > 0.0f)) continue;
    Set3(rows.j1a(r), axes[k]);
    rows.lo(r) = -PHYS_FLOAT_MAX;
    rows.hi(r) = PHYS_FLOAT_MAX;
    // The row asks for zero spin about the axis but is softened by cfm, so a larger damping value
    // gives a firmer brake.
    rows.cfm(r) = 1.0f / damping[k];
    rows.rhs(r) = 0.0f;
    ++r;
  }
  // The body's z axis points below the horizon. Pitch and roll then use full strength instead of
  // scaling with the error.
  const bool upsideDown = Z[2] < 0.0f;
  if (j->pitchStrength > 0.0f) {
    float u;
    if (upsideDown) {
      u = 1.0f;
    } else {
      float s = -X[2];
      // Rounding can leave the component slightly outside -1 to 1, where asin returns NaN.
      s = s < -1.0f ? -1.0f : s > 1.0f ? 1.0f : s;
      // Strength grows with the pitch error: 0.5 radians gives about 0.32.
      u = std::fabs((std::asin(s) - j->targetPitch) * 0.63661975f);
    }
    Set3(rows.j1a(r), Y);
    // The horizontal direction at right angles to the body's y axis, used as the level reference
    // for its x axis.
    const float w[3] = {Y[1], -Y[0], 0.0f};
    // With the y axis nearly vertical this reference vanishes and the angle means nothing. Zero
    // bounds disable the row, but it still takes its place because it was counted.
    if (std::sqrt(w[0] * w[0] + w[1] * w[1]) < 0.001f) {
      rows.lo(r) = 0.0f;
      rows.hi(r) = 0.0f;
    } else {
      u *= j->pitchStrength;
      float wy[3];
      Phys_Cross3(wy, w, Y);
      float D = std::atan2(Phys_Dot3(X, wy), Phys_Dot3(X, w));
      // Outside the dead zone the row may only push back towards level, helped by a direct torque.
      // With a zone of 0.1, D of 0.5 gives an rhs of 16 * 0.4 = 6.4, and D of -0.5 gives -6.4 with
      // the torque reversed.
      if (std::fabs(D) >= j->pitchDeadZone) {
        if (D > 0.0f) {
          rows.lo(r) = 0.0f;
          rows.hi(r) = PHYS_FLOAT_MAX;
          D -= j->pitchDeadZone;
        } else {
          rows.lo(r) = -PHYS_FLOAT_MAX;
          rows.hi(r) = 0.0f;
          u = -u;
          D += j->pitchDeadZone;
        }
        rows.rhs(r) = 16.0f * D;
        for (int32_t i = 0; i < 3; ++i) b->torque[i] += u * Y[i];
        rows.cfm(r) = 0.0001f * b->invMass;
      } else {
        // Inside the dead zone the row is a motor limited to u that steers towards the target
        // pitch.
        rows.lo(r) = -u;
        rows.hi(r) = u;
        rows.cfm(r) = 0.0f;
        rows.rhs(r) = 20.0f * (D + j->targetPitch);
      }
    }
    ++r;
  }
  if (j->rollStrength > 0.0f) {
    // Roll follows the same scheme about the x axis, with strength growing as the y axis tilts
    // from the horizontal.
    float u = upsideDown ? 1.0f : std::fabs(Y[2]);
    Set3(rows.j1a(r), X);
    const float w[3] = {-X[1], X[0], 0.0f};
    if (std::sqrt(w[0] * w[0] + w[1] * w[1]) < 0.001f) {
      rows.lo(r) = 0.0f;
      rows.hi(r) = 0.0f;
    } else {
      u *= j->rollStrength;
      float xw[3];
      Phys_Cross3(xw, X, w);
      float D = -std::atan2(Phys_Dot3(Y, xw), Phys_Dot3(Y, w));
      if (std::fabs(D) >= j->rollDeadZone) {
        if (D > 0.0f) {
          rows.lo(r) = 0.0f;
          rows.hi(r) = PHYS_FLOAT_MAX;
          D -= j->rollDeadZone;
        } else {
          rows.lo(r) = -PHYS_FLOAT_MAX;
          rows.hi(r) = 0.0f;
          u = -u;
          D += j->rollDeadZone;
        }
        rows.rhs(r) = 16.0f * D;
        for (int32_t i = 0; i < 3; ++i) b->torque[i] += u * X[i];
        rows.cfm(r) = 0.0001f * b->invMass;
      } else {
        rows.lo(r) = -u;
        rows.hi(r) = u;
        rows.cfm(r) = 0.0f;
        // With the drive on, the body is turned back to level. Otherwise only one sign of force is
        // allowed: the row resists further leaning but leaves the body free to return.
        if (j->rollDrive) {
          rows.rhs(r) = 20.0f * D;
        } else {
          rows.rhs(r) = 0.0f;
          if (D < 0.0f) rows.hi(r) = 0.0f;
          else rows.lo(r) = 0.0f;
        }
      }
    }
    ++r;
  }
}

// ---------------------------------------------------------------- path

void PathRows(PhysPathJoint* j, const Rows& rows) {
  PhysBody* b = Body1(j);
  const float stepRate = rows.w->stepRate;
  const float a = j->gain * stepRate;
  const float steps = static_cast<float>(j->stepsLeft);
  rows.j1l(0)[0] = 1.0f;
  // Compares the body with where it should be now, not with the end point. Target 100, velocity
  // 10, 30 steps left and stepRate 60 put it at 95; a body at 94 with a gain of 0.1 gets 1 * 6 +
  // 10 = 16.
  rows.rhs(0) = (j->targetX - b->position[0] - steps * j->velocityX / stepRate) * a + j->velocityX;
  rows.j1l(1)[1] = 1.0f;
  rows.rhs(1) = (j->targetY - b->position[1] - steps * j->velocityY / stepRate) * a + j->velocityY;
  float X[3];
  Phys_RotationColumn(X, b->rotation, 0);
  float angles[3];
  Math_VecToAngles(X, angles);
  const float yaw = angles[1];
  rows.j1a(2)[2] = 1.0f;
  // The yaw error in whole turns, so that the next line can wrap it by rounding.
  const float e = (j->targetYaw - (steps * j->yawRate / stepRate + yaw)) / 360.0f;
  // Takes the shorter way round: an error of 350 degrees becomes -10. The sum is in degrees per
  // second and is converted to radians last.
  rows.rhs(2) = ((e - std::floor(e + 0.5f)) * 360.0f * a + j->yawRate) * (kPi / 180.0f);
  for (int32_t r = 0; r < 3; ++r) rows.cfm(r) = j->cfm;
  // Below zero the expected position runs on past the target at the same velocity.
  --j->stepsLeft;
}

// ---------------------------------------------------------------- angular motor

void AMotorGlobalAxes(const PhysAMotorJoint* j, float (*ax)[3]) {
  const PhysBody* b1 = Body1(j);
  const PhysBody* b2 = Body2(j);
  // In Euler mode the outer axes follow one body each, or the world when there is no second body,
  // and the middle one is perpendicular to both. If the outer two line up, their cross product
  // vanishes and the middle axis has no direction.
  if (j->mode == 1) {
    Phys_RotateVec(ax[0], b1->rotation, j->axes[0]);
    if (b2) Phys_RotateVec(ax[2], b2->rotation, j->axes[2]);
    else Set3(ax[2], j->axes[2]);
    Phys_Cross3(ax[1], ax[2], ax[0]);
    Phys_Normalize3(ax[1]);
    return;
  }
  // Fills only the axes in use, so callers pass a zeroed array.
  for (int32_t i = 0; i < j->axisCount; ++i) {
    if (j->axisFrame[i] == 1) Phys_RotateVec(ax[i], b1->rotation, j->axes[i]);
    else if (j->axisFrame[i] == 2 && b2) Phys_RotateVec(ax[i], b2->rotation, j->axes[i]);
    else Set3(ax[i], j->axes[i]);
  }
}

void AMotorAngles(const PhysAMotorJoint* j, float (*ax)[3], float* angle) {
  angle[0] = angle[1] = angle[2] = 0.0f;
  // Only Euler mode measures angles; user mode reports zero for each axis.
  if (j->mode != 1) return;
  const PhysBody* b1 = Body1(j);
  const PhysBody* b2 = Body2(j);
  float ref1[3], ref2[3];
  Phys_RotateVec(ref1, b1->rotation, j->reference1);
  if (b2) Phys_RotateVec(ref2, b2->rotation, j->reference2);
  else Set3(ref2, j->reference2);
  float c[3];
  // Measures how far the third axis has turned about the first since the references were captured;
  // at that pose the two coincide and the angle is 0.
  Phys_Cross3(c, ax[0], ref1);
  angle[0] = -std::atan2(Phys_Dot3(ax[2], c), Phys_Dot3(ax[2], ref1));
  Phys_Cross3(c, ax[0], ax[1]);
  // Zero while the first and third axes are perpendicular.
  angle[1] = -std::atan2(Phys_Dot3(ax[2], ax[0]), Phys_Dot3(ax[2], c));
  Phys_Cross3(c, ax[1], ax[2]);
  angle[2] = -std::atan2(Phys_Dot3(ref2, ax[1]), Phys_Dot3(ref2, c));
}

// Records each axis's limit state for AMotorRows while counting. An axis that is both limited and
// powered still takes one row.
int32_t AMotorRowCount(PhysAMotorJoint* j) {
  float ax[3][3] = {};
  AMotorGlobalAxes(j, ax);
  float angle[3];
  AMotorAngles(j, ax, angle);
  int32_t n = 0;
  for (int32_t i = 0; i < j->axisCount; ++i) {
    if (TestLimit(&j->limitMotors[i], angle[i])) ++n;
    else if (j->limitMotors[i].maxForce > 0.0f) ++n;
  }
  return n;
}

void AMotorRows(PhysAMotorJoint* j, const Rows& rows) {
  float ax[3][3] = {};
  AMotorGlobalAxes(j, ax);
  float rowAxis[3][3];
  if (j->mode == 1) {
    // Each row direction is perpendicular to the other two axes, so driving one Euler angle does
    // not work against the others.
    Phys_Cross3(rowAxis[0], ax[1], ax[2]);
    Set3(rowAxis[1], ax[1]);
    Phys_Cross3(rowAxis[2], ax[0], ax[1]);
  } else {
    for (int32_t i = 0; i < 3; ++i) Set3(rowAxis[i], ax[i]);
  }
  int32_t r = 0;
  // r moves on only when a row was written, which keeps the rows packed and equal in number to the
  // count.
  for (int32_t i = 0; i < j->axisCount; ++i) r += LimitMotorAddRow(&j->limitMotors[i], j, rows, r, rowAxis[i], true);
}

}  // namespace

// The current angle in radians from the stored zero pose, or 0 without a first body. Leaves the
// limit state alone.
float Phys_HingeGetAngle(const PhysJoint* joint) {
  const auto* j = static_cast<const PhysHingeJoint*>(joint);
  if (!Body1(j)) return 0.0f;
  return HingeAngle(j);
}

// Call this before Phys_JointGetRows in every step, with the bodies unmoved in between: for
// hinges, contacts and angular motors it also stores values the row code depends on.
int32_t Phys_JointGetRowCount(PhysJoint* joint) {
  // A joint without a first body constrains nothing.
  if (!joint->nodes[0].body) return 0;
  switch (joint->kind) {
    case PHYS_JOINT_BALL: return 3;
    case PHYS_JOINT_HINGE: return HingeRowCount(static_cast<PhysHingeJoint*>(joint));
    case PHYS_JOINT_CONTACT: return ContactRowCount(static_cast<PhysContactJoint*>(joint));
    case PHYS_JOINT_UPRIGHT: return UprightRowCount(static_cast<PhysUprightJoint*>(joint));
    case PHYS_JOINT_PATH: return static_cast<PhysPathJoint*>(joint)->enabled ? 3 : 0;
    case PHYS_JOINT_AMOTOR: return AMotorRowCount(static_cast<PhysAMotorJoint*>(joint));
    default: return 0;
  }
}

// The writer must point at the joint's first row and have room for as many rows as were counted. A
// kind not listed writes nothing, matching its count of 0.
void Phys_JointGetRows(PhysJoint* joint, PhysWorld* world, const PhysRowWriter* writer) {
  if (!joint->nodes[0].body) return;
  const Rows rows{writer};
  switch (joint->kind) {
    case PHYS_JOINT_BALL: {
      auto* j = static_cast<PhysBallJoint*>(joint);
      BallRows(j, rows, j->anchor1, j->anchor2);
      break;
    }
    case PHYS_JOINT_HINGE: HingeRows(static_cast<PhysHingeJoint*>(joint), rows); break;
    case PHYS_JOINT_CONTACT: ContactRows(static_cast<PhysContactJoint*>(joint), world, rows); break;
    case PHYS_JOINT_UPRIGHT: UprightRows(static_cast<PhysUprightJoint*>(joint), rows); break;
    case PHYS_JOINT_PATH: PathRows(static_cast<PhysPathJoint*>(joint), rows); break;
    case PHYS_JOINT_AMOTOR: AMotorRows(static_cast<PhysAMotorJoint*>(joint), rows); break;
    default: break;
  }
}
