#pragma once
// Submarine flight: the control step (bytes: pitch axis, yaw and roll axis, thrust, buoyancy)
// giving the local acceleration (forward, right, up) and the angular acceleration (pitch, yaw,
// roll), and the probes that push the hull away from geometry within the box size.
#include <cstdint>

struct gentity;

void VEH_SubmarineControls(gentity* ent, const int8_t* bytes, float* accel, float* angularAccel);
void VEH_SubmarineProbes(gentity* ent, float half, float* accel, float* angularAccel);
