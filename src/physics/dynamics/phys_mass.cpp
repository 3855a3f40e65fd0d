// Mass records and their closed forms.
#include <cmath>
#include <cstring>

#include "physics/dynamics/phys_world.h"

namespace {
constexpr float kPi = 3.14159265f;

// The matrix is 3 rows of 4 floats, so its diagonal sits at 0, 5 and 10. Other entries keep their
// values, which is why callers zero the record first.
void SetDiagonal(PhysMass* m, float i11, float i22, float i33) {
  m->inertia[0] = i11;
  m->inertia[5] = i22;
  m->inertia[10] = i33;
}
}  // namespace

void Phys_MassSetZero(PhysMass* m) { std::memset(m, 0, sizeof(*m)); }

void Phys_MassSetParameters(PhysMass* m, float mass, float cx, float cy, float cz, float i11, float i22, float i33,
                            float i12, float i13, float i23) {
  Phys_MassSetZero(m);
  m->mass = mass;
  m->centre[0] = cx;
  m->centre[1] = cy;
  m->centre[2] = cz;
  SetDiagonal(m, i11, i22, i33);
  m->inertia[1] = m->inertia[4] = i12;
  m->inertia[2] = m->inertia[8] = i13;
  m->inertia[6] = m->inertia[9] = i23;
}

// Axis values and products are per unit of mass. An axis value that is zero, negative or NaN
// becomes 100: mass 2 with values 3, 0, -1 gives a diagonal of 6, 200, 200.
void Phys_MassSetPresetInertia(PhysMass* m, float mass, const float* axisValues, const float* products) {
  float d[3];
  for (int32_t k = 0; k < 3; ++k) d[k] = mass * (axisValues[k] > 0.0f ? axisValues[k] : 100.0f);
  Phys_MassSetParameters(m, mass, 0.0f, 0.0f, 0.0f, d[0], d[1], d[2], mass * products[0], mass * products[1],
                         mass * products[2]);
}

void Phys_MassSetBoxTotal(PhysMass* m, float mass, float lx, float ly, float lz) {
  Phys_MassSetZero(m);
  m->mass = mass;
  // Sides are full lengths: mass 12 with sides 1, 2, 3 gives k = 1 and a diagonal of 13, 10, 5.
  const float k = mass / 12.0f;
  SetDiagonal(m, k * (ly * ly + lz * lz), k * (lx * lx + lz * lz), k * (lx * lx + ly * ly));
}

void Phys_MassSetSphereTotal(PhysMass* m, float mass, float radius) {
  Phys_MassSetZero(m);
  m->mass = mass;
  const float i = 0.4f * mass * radius * radius;
  SetDiagonal(m, i, i, i);
}

void Phys_MassSetCylinderTotal(PhysMass* m, float mass, int32_t axis, float radius, float length) {
  Phys_MassSetZero(m);
  m->mass = mass;
  const float r2 = radius * radius;
  const float i = mass * (length * length / 12.0f + r2 / 4.0f);
  SetDiagonal(m, i, i, i);
  // axis must be 1, 2 or 3, mapping to entry 0, 5 or 10. It replaces one of the equal values just
  // set, so it must follow SetDiagonal.
  m->inertia[(axis - 1) * 5] = mass * r2 / 2.0f;
}

void Phys_MassSetCapsule(PhysMass* m, float density, int32_t axis, float radius, float length) {
  Phys_MassSetZero(m);
  const float r2 = radius * radius;
  const float m1 = kPi * r2 * length * density;
  // Both caps together form one full sphere; length covers just the cylinder between them.
  const float m2 = (4.0f / 3.0f) * kPi * r2 * radius * density;
  m->mass = m1 + m2;
  const float i = m1 * (length * length / 12.0f + r2 / 4.0f) +
                  m2 * (0.4f * r2 + 0.375f * radius * length + 0.25f * length * length);
  SetDiagonal(m, i, i, i);
  m->inertia[(axis - 1) * 5] = (m1 / 2.0f + 0.4f * m2) * r2;
}

void Phys_MassSetCapsuleTotal(PhysMass* m, float mass, int32_t axis, float radius, float length) {
  // Inertia is linear in density, so a unit density serves until the rescale.
  Phys_MassSetCapsule(m, 1.0f, axis, radius, length);
  Phys_MassAdjust(m, mass);
}

// Needs a nonzero current mass. The centre stays, as it does not depend on the total.
void Phys_MassAdjust(PhysMass* m, float newMass) {
  const float scale = newMass / m->mass;
  for (float& v : m->inertia) v *= scale;
  m->mass = newMass;
}

float Phys_MassInertiaAlong(const PhysMass* m, const float* v) {
  float iv[3];
  Phys_RotateVec(iv, m->inertia, v);
  return Phys_Dot3(v, iv);
}
