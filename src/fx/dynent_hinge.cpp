// The global pool of hinge records, taken in index order.
#include "fx/dynent_hinge.h"

#include <cstring>

#include "core/math.h"
#include "ui/cg_entity_pose.h"

namespace {

// Keeps a fixed pool of hinge records and hands out the first free one, zeroed and filled with its
// starting angle and orientation. Impulses add to a record's angular velocity, while its
// quaternion and its definition's pivot give the world position of its mass point.
DynEntHinge s_hinges[DYNENT_HINGE_COUNT];

constexpr float kRadiansPerDegree = 0.017453292f;

}  // namespace

DynEntHinge* DynEnt_GetHinge(int32_t index) {
  return index >= 0 && index < DYNENT_HINGE_COUNT ? &s_hinges[index] : nullptr;
}

DynEntHinge* DynEnt_AllocHinge(const DynEntHingeDef* def, const PhysPreset* preset, const float* massPoint,
                               float angleDegrees) {
  for (DynEntHinge& hinge : s_hinges) {
    if (hinge.inUse) continue;
    std::memset(static_cast<void*>(&hinge), 0, sizeof(hinge));
    hinge.def = def;
    hinge.preset = preset;
    std::memcpy(hinge.massPoint, massPoint, sizeof(hinge.massPoint));
    hinge.angle = angleDegrees;
    hinge.lastUpdateTime = CG_GetClientTimeSeconds();
    hinge.inUse = 1;
    Math_AxisAngleToQuat(angleDegrees * kRadiansPerDegree, def->axis, hinge.quat);
    return &hinge;
  }
  return nullptr;
}

// Clears just the mark; the other fields keep their old values until DynEnt_AllocHinge takes the
// record again and zeroes it.
void DynEnt_FreeHinge(DynEntHinge* hinge) { hinge->inUse = 0; }

float DynEnt_AddHingeImpulse(DynEntHinge* hinge, const float* point, const float* impulse) {
  const float* pivot = hinge->def->pivot;
  float r[3] = {point[0] - pivot[0], point[1] - pivot[1], point[2] - pivot[2]};
  float torque[3];
  Math_Vec3Cross(r, impulse, torque);
  const float* axis = hinge->def->axis;
  // Only the torque along the hinge axis counts: with axis (0, 0, 1), r (2, 0, 0) and impulse (0,
  // 3, 0) the velocity grows by 6.
  hinge->angularVel += axis[0] * torque[0] + axis[1] * torque[1] + axis[2] * torque[2];
  return hinge->angularVel;
}

void DynEnt_GetHingeMassPoint(const DynEntHinge* hinge, float* out) {
  float rotated[3];
  Math_QuatRotatePoint(hinge->quat, hinge->massPoint, rotated);
  const float* pivot = hinge->def->pivot;
  for (int32_t i = 0; i < 3; ++i) out[i] = rotated[i] + pivot[i];
}
