// One island's solve and integration, and the integration of one body.
#include "physics/dynamics/phys_step.h"

#include <cmath>
#include <cstring>

namespace {

// Row lanes 7 and 11 hold body indices as raw integer bits inside a float array. Copying the bytes
// keeps the bit pattern exact and avoids the undefined behaviour of reading a float through an
// int32_t pointer.
void SetLaneInt(float* lane, int32_t value) { std::memcpy(lane, &value, sizeof(value)); }
int32_t LaneInt(const float* lane) {
  int32_t v;
  std::memcpy(&v, lane, sizeof(v));
  return v;
}

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Takes the squared length its callers already have, so the root is paid for only when a limit is
// exceeded. lengthSq must be above zero, which holds here because both callers have just found it
// greater than a squared limit.
void ScaleTo(float* v, float lengthSq, float target) {
  const float s = target / std::sqrt(lengthSq);
  for (int32_t i = 0; i < 3; ++i) v[i] *= s;
}

}  // namespace

// Solves one island in a fixed order: world-space inertia and applied forces, constraint rows, the
// velocity change from the solved rows, the velocity change from forces, speed limits, and last
// the new poses. The rows predict the effect of force and torque, so both must be complete before
// the rows are built. stepSeconds must not be zero, because its reciprocal scales the rows.
void Phys_QuickStepIsland(PhysWorld* world, PhysBody** bodies, int32_t bodyCount, PhysJoint** joints,
                          int32_t jointCount, float stepSeconds) {
  // The per-body arrays below live on the stack with this fixed size, so the count is cut before
  // it can index them.
  if (bodyCount > PHYS_ISLAND_MAX_BODIES) bodyCount = PHYS_ISLAND_MAX_BODIES;
  const float h = stepSeconds;
  const float stepRate = 1.0f / h;
  float inertia[PHYS_ISLAND_MAX_BODIES][12];
  float invInertia[PHYS_ISLAND_MAX_BODIES][12];

  for (int32_t i = 0; i < bodyCount; ++i) {
    PhysBody* b = bodies[i];
    float t[12];
    // R * I * transpose(R) turns the body-frame tensor into world axes for the current rotation.
    // The inverse tensor gets the same treatment, so the solver can work wholly in world space.
    Phys_Multiply333(t, b->rotation, b->mass.inertia);
    Phys_MultiplyTransposed333(inertia[i], t, b->rotation);
    Phys_Multiply333(t, b->rotation, b->invInertia);
    Phys_MultiplyTransposed333(invInertia[i], t, b->rotation);
    // Gyroscopic term.
    float iw[3], g[3];
    // The torque loses w x (I * w), the term that comes from a spinning body whose inertia differs
    // between axes. It is zero when w lies along a principal axis.
    Phys_RotateVec(iw, inertia[i], b->angularVelocity);
    Phys_Cross3(g, b->angularVelocity, iw);
    for (int32_t k = 0; k < 3; ++k) b->torque[k] -= g[k];
  }
  for (int32_t i = 0; i < bodyCount; ++i) {
    PhysBody* b = bodies[i];
    if (b->flags & PHYS_BODY_NO_GRAVITY) continue;
    for (int32_t k = 0; k < 3; ++k) b->force[k] += b->mass.mass * world->gravity[k];
  }

  int32_t rowCounts[PHYS_ISLAND_MAX_JOINTS + 1];
  int32_t rowOffsets[PHYS_ISLAND_MAX_JOINTS + 1];
  if (jointCount > PHYS_ISLAND_MAX_JOINTS) jointCount = PHYS_ISLAND_MAX_JOINTS;
  int32_t m = 0;
  for (int32_t j = 0; j < jointCount; ++j) {
    // A joint whose rows do not fit gets none at all, while a later smaller one may still fit: at
    // m = 574 a joint of 3 rows is skipped, but one of 2 fills the store to 576.
    int32_t n = Phys_JointGetRowCount(joints[j]);
    // The row store is fixed: rows past it are dropped rather than written out of bounds.
    if (m + n > PHYS_MAX_ROWS) n = 0;
    rowCounts[j] = n;
    rowOffsets[j] = m;
    m += n;
  }

  if (m > 0) {
    float c[PHYS_MAX_ROWS];
    float cfm[PHYS_MAX_ROWS];
    int32_t frictionIndex[PHYS_MAX_ROWS];
    PhysConstraintRow* rows = world->rows;
    std::memset(rows, 0, sizeof(PhysConstraintRow) * static_cast<size_t>(m));
    for (int32_t i = 0; i < m; ++i) {
      c[i] = 0.0f;
      cfm[i] = world->cfm;
      // Rows start unbounded and without a friction link, so a joint writes only the limits and
      // links that it needs.
      rows[i].f[32] = -PHYS_FLOAT_MAX;
      rows[i].f[33] = PHYS_FLOAT_MAX;
      frictionIndex[i] = -1;
    }
    for (int32_t j = 0; j < jointCount; ++j) {
      if (!rowCounts[j]) continue;
      const int32_t first = rowOffsets[j];
      PhysConstraintRow* row = &rows[first];
      // The writer points at the joint's first row. A joint reaches its later rows by stepping the
      // Jacobian and limit pointers by PHYS_ROW_FLOATS, while rhs, cfm and frictionIndex are
      // packed arrays with one entry per row.
      PhysRowWriter w;
      w.stepRate = stepRate;
      w.erp = world->erp;
      w.j1Linear = &row->f[0];
      w.j1Angular = &row->f[4];
      w.j2Linear = &row->f[8];
      w.j2Angular = &row->f[12];
      w.rowStride = PHYS_ROW_FLOATS;
      w.rhs = &c[first];
      w.cfm = &cfm[first];
      w.lo = &row->f[32];
      w.hi = &row->f[33];
      w.bodyMask = reinterpret_cast<int32_t*>(&row->f[31]);
      w.frictionIndex = &frictionIndex[first];
      Phys_JointGetRows(joints[j], world, &w);
      // Joints number friction links from their own first row, and the solver needs island-wide
      // numbers: with first = 6, a link to local row 0 becomes 6. Negative entries mean no link
      // and stay as they are.
      for (int32_t r = 0; r < rowCounts[j]; ++r)
        if (frictionIndex[first + r] >= 0) frictionIndex[first + r] += first;
    }
    for (int32_t j = 0; j < jointCount; ++j) {
      for (int32_t r = 0; r < rowCounts[j]; ++r) {
        float* f = rows[rowOffsets[j] + r].f;
        // Lanes 7 and 11 are the spare fourth lanes of the Jacobian groups. They are filled after
        // Phys_JointGetRows, so the indices replace whatever a joint left there.
        SetLaneInt(&f[7], joints[j]->nodes[0].bodyIndex);
        SetLaneInt(&f[11], joints[j]->nodes[1].bodyIndex);
      }
    }
    float tmp[PHYS_ISLAND_MAX_BODIES][8];
    for (int32_t i = 0; i < bodyCount; ++i) {
      PhysBody* b = bodies[i];
      float it[3];
      Phys_RotateVec(it, invInertia[i], b->torque);
      for (int32_t k = 0; k < 3; ++k) {
        // The acceleration that would carry the current velocity plus the applied force over one
        // step, with linear parts in lanes 0-2 and angular parts in lanes 4-6.
        tmp[i][k] = stepRate * b->linearVelocity[k] + b->invMass * b->force[k];
        tmp[i][4 + k] = stepRate * b->angularVelocity[k] + it[k];
      }
    }
    for (int32_t i = 0; i < m; ++i) {
      float* f = rows[i].f;
      const int32_t b1 = LaneInt(&f[7]);
      const int32_t b2 = LaneInt(&f[11]);
      float sum = Dot3(&f[0], tmp[b1]) + Dot3(&f[4], tmp[b1] + 4);
      // A negative second index means that the row has no second body. The first index is used
      // unchecked, so a joint with rows must have an island body in node 0.
      if (b2 >= 0) sum += Dot3(&f[8], tmp[b2]) + Dot3(&f[12], tmp[b2] + 4);
      // The right side is c / h - J * (v / h + invM * force). With h = 0.02, c = 0, no force and a
      // speed of 2 along the row, it is -100; an acceleration of that size times h removes exactly
      // the 2.
      f[34] = stepRate * c[i] - sum;
      cfm[i] = stepRate * cfm[i];
    }
    PhysBodyAccum fc[PHYS_ISLAND_MAX_BODIES];
    Phys_SolveRows(m, bodyCount, rows, bodies, invInertia, fc, cfm, frictionIndex, world, world->rowOrder);
    for (int32_t i = 0; i < bodyCount; ++i) {
      PhysBody* b = bodies[i];
      for (int32_t k = 0; k < 3; ++k) {
        b->linearVelocity[k] += h * fc[i].f[k];
        b->angularVelocity[k] += h * fc[i].f[4 + k];
      }
    }
  }

  for (int32_t i = 0; i < bodyCount; ++i) {
    PhysBody* b = bodies[i];
    for (int32_t k = 0; k < 3; ++k) {
      // The constraint part is already in the velocity, so force and torque are added here in
      // full. The torque field is overwritten with torque * h, so after this loop it no longer
      // holds a torque.
      b->linearVelocity[k] += h * b->invMass * b->force[k];
      b->torque[k] *= h;
    }
    float dw[3];
    Phys_RotateVec(dw, invInertia[i], b->torque);
    for (int32_t k = 0; k < 3; ++k) b->angularVelocity[k] += dw[k];
  }

  const float W = world->maxAngularSpeed;
  for (int32_t i = 0; i < bodyCount; ++i) {
    PhysBody* b = bodies[i];
    // A body can lower the default limit but not raise it: 0 or 60 both give 40, while 20 gives
    // 20.
    float maxAng = b->maxAngularSpeed > 0.0f && b->maxAngularSpeed < PHYS_DEFAULT_MAX_ANGULAR_SPEED
                       ? b->maxAngularSpeed
                       : PHYS_DEFAULT_MAX_ANGULAR_SPEED;
    const float maxLin = b->maxLinearSpeed > 0.0f && b->maxLinearSpeed < PHYS_DEFAULT_MAX_LINEAR_SPEED
                             ? b->maxLinearSpeed
                             : PHYS_DEFAULT_MAX_LINEAR_SPEED;
    // The world limit can lower the body's limit further. A world limit of 1 or less counts as 1,
    // so the target of maxAng - 1 below becomes zero and not negative.
    if (W < maxAng) maxAng = W;
    if (W <= 1.0f) maxAng = 1.0f;
    const float w2 = Dot3(b->angularVelocity, b->angularVelocity);
    if (w2 > maxAng * maxAng) ScaleTo(b->angularVelocity, w2, maxAng - 1.0f);
    // Too fast a body lands 100 under its limit and not on it: with a limit of 500, a speed of 800
    // becomes 400.
    const float v2 = Dot3(b->linearVelocity, b->linearVelocity);
    // Small limits stop the body; they never turn it round.
    if (v2 > maxLin * maxLin) ScaleTo(b->linearVelocity, v2, std::fmax(maxLin - 100.0f, 0.0f));
  }

  for (int32_t i = 0; i < bodyCount; ++i) {
    Phys_IntegrateBody(bodies[i], h);
    // Being stepped as part of an island wakes a body, even if it was disabled before.
    bodies[i]->flags &= ~PHYS_BODY_DISABLED;
  }
}

// Moves the pose by the velocities already updated for this step. The quaternion is the master
// form of the orientation, and the matrix is rebuilt from it at the end.
void Phys_IntegrateBody(PhysBody* body, float stepSeconds) {
  const float h = stepSeconds;
  for (int32_t k = 0; k < 3; ++k) body->position[k] += h * body->linearVelocity[k];
  const float* w = body->angularVelocity;
  if (body->flags & PHYS_BODY_FINITE_ROTATION) {
    // The finite mode turns by the exact angle |w| * h. A quaternion carries half the angle, so
    // |w| = 2 and h = 0.5 give theta = 0.5 for a turn of one radian.
    const float hh = h * 0.5f;
    const float theta = std::sqrt(Dot3(w, w)) * hh;
    float s;
    // Near zero sin(theta) / theta would become 0 / 0, so the series 1 - theta^2 / 6 takes its
    // place.
    if (std::fabs(static_cast<double>(theta)) < 0.0001) s = hh * (1.0f - theta * theta * 0.16666667f);
    else s = hh * std::sin(theta) / theta;
    const float q[4] = {std::cos(theta), w[0] * s, w[1] * s, w[2] * s};
    float r[4];
    Phys_QuatMultiply(r, q, body->quaternion);
    for (int32_t k = 0; k < 4; ++k) body->quaternion[k] = r[k];
  } else {
    // The cheaper mode adds the quaternion's rate of change times h, which is accurate for small
    // turns only and lets the length drift.
    float dq[4];
    Phys_AngularVelocityToQuatRate(dq, w, body->quaternion);
    for (int32_t k = 0; k < 4; ++k) body->quaternion[k] += h * dq[k];
  }
  // The length must be restored before the matrix is built, or the error would carry over into the
  // rotation.
  Phys_NormalizeQuat(body->quaternion);
  Phys_QuatToRotation(body->rotation, body->quaternion);
}
